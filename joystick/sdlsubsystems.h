#pragma once

#include <QString>
#include <QtGlobal>

// The SDL calls that bring subsystems up and down, so tests can make SDL fail to start.
// Flags are SDL_INIT_* values.
class SdlSubsystems
{
public:
    virtual ~SdlSubsystems() = default;

    // SDL_InitSubSystem; false when SDL could not start them.
    virtual bool init(quint32 flags) = 0;
    virtual void quit(quint32 flags) = 0;
    // SDL_GetError after a failed init.
    virtual QString lastError() const = 0;
};
