#include "joystick/systemsdlsubsystems.h"

#include <SDL.h>

bool SystemSdlSubsystems::init(quint32 flags) { return SDL_InitSubSystem(flags) == 0; }

void SystemSdlSubsystems::quit(quint32 flags)
{
    SDL_QuitSubSystem(flags);
    // SDL keeps some process-wide state until SDL_Quit; release it once nothing is left running.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
        SDL_Quit();
}

QString SystemSdlSubsystems::lastError() const { return QString::fromUtf8(SDL_GetError()); }
