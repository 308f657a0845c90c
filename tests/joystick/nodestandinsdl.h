#pragma once

#include "joystick/sdlsubsystems.h"

#include <SDL.h>

// The real SDL, except that the device named deviceName reports its input on nodePath (a
// DeviceNodeStandIn): SDL's virtual devices have no node of their own. Other devices have none.
class NodeStandInSdl : public SdlSubsystems
{
public:
    NodeStandInSdl(const QString& deviceName, const QString& nodePath)
        : m_deviceName(deviceName)
        , m_nodePath(nodePath)
    { }
    bool init(quint32 flags) override { return SDL_InitSubSystem(flags) == 0; }
    void quit(quint32 flags) override { SDL_QuitSubSystem(flags); }
    QString lastError() const override { return QString::fromUtf8(SDL_GetError()); }
    QString devicePath(int index) const override
    {
        return QString::fromUtf8(SDL_JoystickNameForIndex(index)) == m_deviceName ? m_nodePath : QString();
    }

private:
    QString m_deviceName;
    QString m_nodePath;
};
