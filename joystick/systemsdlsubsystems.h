/*
 * A concrete SdlSubsystems, so code written against the base interface can drive it by virtual
 * calls.
 */
#pragma once

#include "joystick/sdlsubsystems.h"

class SystemSdlSubsystems : public SdlSubsystems
{
public:
    bool init(quint32 flags) override;
    void quit(quint32 flags) override;
    QString lastError() const override;
    QString devicePath(int index) const override;
};
