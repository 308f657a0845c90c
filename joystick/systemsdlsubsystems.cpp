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

QString SystemSdlSubsystems::devicePath(int index) const
{
    // Only evdev nodes: they report changes. Pads SDL reads raw (hidraw, libusb) send reports all
    // the time, changed or not, and waking on each would cost more than the poll; SDL's virtual
    // devices have no node at all.
    const QString path = QString::fromUtf8(SDL_JoystickPathForIndex(index));
    return path.startsWith(QLatin1String("/dev/input/event")) ? path : QString();
}
