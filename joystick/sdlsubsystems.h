#pragma once

#include <QString>
#include <QtGlobal>

// The SDL calls that bring subsystems up and down, so tests can make SDL fail to start, and the
// device node behind a controller, so tests can stand in for one. Flags are SDL_INIT_* values.
class SdlSubsystems
{
public:
    virtual ~SdlSubsystems() = default;

    // SDL_InitSubSystem; false when SDL could not start them.
    virtual bool init(quint32 flags) = 0;
    virtual void quit(quint32 flags) = 0;
    // SDL_GetError after a failed init.
    virtual QString lastError() const = 0;
    // The node the system delivers SDL device number index's input on (such as /dev/input/event3),
    // where it becomes readable only when the device reports a change; empty when there is none.
    virtual QString devicePath(int index) const = 0;
};
