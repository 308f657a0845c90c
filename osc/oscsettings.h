#pragma once

#include <QHostAddress>
#include <QString>

class AppSettings;

// The OSC input's settings, each key with its default in one table, bounded as they are read.
struct OscSettings
{
    enum class Key {
        Enabled,
        Address,
        Port,
    };
    static QString keyName(Key key);

    static constexpr quint16 DefaultPort = 9000;

    bool enabled = false;
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = DefaultPort;

    // A stored address that is not an IP address falls back to loopback, a port outside
    // 1-65535 to the default; both are logged.
    static OscSettings load(const AppSettings* settings);
    void save(AppSettings* settings) const;
    // The text as an address, or a null address when it is not one.
    static QHostAddress parseAddress(const QString& text);

    bool operator==(const OscSettings& o) const
    {
        return enabled == o.enabled && address == o.address && port == o.port;
    }
    bool operator!=(const OscSettings& o) const { return !(*this == o); }
};
