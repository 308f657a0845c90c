#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Reads the camera's device-configuration page: lines of key=value or key="value", of which
// only the position matters (line 1 the device name, line 6 the serial number).
class DeviceConfParser
{
public:
    struct Result
    {
        std::optional<QString> deviceName;
        std::optional<QString> serialNumber;
    };

    static Result parse(const QByteArray& body);
    // Split at every line feed, empty lines kept.
    static QStringList splitLines(const QString& text);
};
