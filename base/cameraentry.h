#pragma once

#include <QString>

#include <optional>

// The kind of a camera; the stored "cameratype" value.
enum CAMERATYPE { IP_CAMERA = 0, USB_CAMERA = 1 };

// How VISCA reaches an IP camera: a TCP stream, UDP datagrams with the 8-byte header, or plain
// VISCA in UDP datagrams. Stored as "viscatransport" ("tcp", "udp", "udpraw"; absent = tcp).
enum class ViscaTransportKind { Tcp, Udp, UdpRaw };

// One camera of a list as the settings file and the web API describe it.
struct CameraEntry
{
    CAMERATYPE type = IP_CAMERA;
    QString cameraId;
    QString cameraName;
    QString deviceName;
    // 0: the camera's standard port. Set only for a camera reached through other ports (a forwarded
    // camera, or a simulator run by a user who may not open ports below 1024).
    quint16 viscaPort = 0;
    quint16 httpPort = 0;
    quint16 rtspPort = 0;
    // viscaPort 0 means this transport's standard port.
    ViscaTransportKind viscaTransport = ViscaTransportKind::Tcp;
    // UDP: the local port to send from; 0 lets the system choose (52381 for cameras that answer
    // only there).
    quint16 viscaLocalPort = 0;

    bool operator==(const CameraEntry& o) const
    {
        return type == o.type && cameraId == o.cameraId && cameraName == o.cameraName && deviceName == o.deviceName
            && viscaPort == o.viscaPort && httpPort == o.httpPort && rtspPort == o.rtspPort
            && viscaTransport == o.viscaTransport && viscaLocalPort == o.viscaLocalPort;
    }

    static quint16 defaultViscaPort(ViscaTransportKind kind)
    {
        switch (kind) {
        case ViscaTransportKind::Udp:
            return 52381;
        case ViscaTransportKind::UdpRaw:
            return 1259;
        case ViscaTransportKind::Tcp:
            break;
        }
        return 5678;
    }

    static QString transportName(ViscaTransportKind kind)
    {
        switch (kind) {
        case ViscaTransportKind::Udp:
            return QStringLiteral("udp");
        case ViscaTransportKind::UdpRaw:
            return QStringLiteral("udpraw");
        case ViscaTransportKind::Tcp:
            break;
        }
        return QStringLiteral("tcp");
    }

    // Nothing for a name that is none of the three.
    static std::optional<ViscaTransportKind> transportFromName(const QString& name)
    {
        if (name == QLatin1String("tcp"))
            return ViscaTransportKind::Tcp;
        if (name == QLatin1String("udp"))
            return ViscaTransportKind::Udp;
        if (name == QLatin1String("udpraw"))
            return ViscaTransportKind::UdpRaw;
        return std::nullopt;
    }
};
