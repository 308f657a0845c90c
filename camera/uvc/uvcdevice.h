#pragma once

#include <QByteArray>
#include <QString>

// A device as a backend announces it to the registry. The product name is read from the
// device each time it is asked for, so a renamed or vanished device never shows a stale name.
class UVCDevice
{
public:
    virtual ~UVCDevice() = default;

    // Stable while the device stays attached; removal notices name the device by it.
    virtual QString id() const = 0;
    // The raw product name as the platform reports it; empty when it cannot be read.
    virtual QByteArray productName() const = 0;
};
