#pragma once

#include <QString>

#include <optional>

// The kind of a camera; the stored "cameratype" value.
enum CAMERATYPE { IP_CAMERA = 0, USB_CAMERA = 1, ONVIF_CAMERA = 2 };

// How VISCA reaches an IP camera: a TCP stream, UDP datagrams with the 8-byte header, plain
// VISCA in UDP datagrams, or a serial line (RS-232/RS-422, cameraId is then the device path).
// Stored as "viscatransport" ("tcp", "udp", "udpraw", "serial"; absent = tcp).
enum class ViscaTransportKind { Tcp, Udp, UdpRaw, Serial };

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
    // Serial: the camera's address on its daisy chain (1-7) and the line's speed (9600 or 38400).
    int serialAddress = 1;
    qint32 serialBaud = 9600;

    // ONVIF: the camera's HTTP port (80 unless set), the user that signs requests, and the media
    // profile token (empty: the first profile with PTZ). The password never lives in the list: a
    // password handed in here is stored in the credential store; absent keeps the stored one.
    quint16 onvifPort = 80;
    QString onvifUser {};
    QString onvifProfile {};
    std::optional<QString> onvifPassword {};

    static int boundedSerialAddress(int address) { return address < 1 ? 1 : (address > 7 ? 7 : address); }
    static qint32 boundedSerialBaud(qint32 baud) { return baud == 38400 ? 38400 : 9600; }

    bool operator==(const CameraEntry& o) const
    {
        return type == o.type && cameraId == o.cameraId && cameraName == o.cameraName && deviceName == o.deviceName
            && viscaPort == o.viscaPort && httpPort == o.httpPort && rtspPort == o.rtspPort
            && viscaTransport == o.viscaTransport && viscaLocalPort == o.viscaLocalPort
            && serialAddress == o.serialAddress && serialBaud == o.serialBaud && onvifPort == o.onvifPort
            && onvifUser == o.onvifUser && onvifProfile == o.onvifProfile;
    }

    static quint16 defaultViscaPort(ViscaTransportKind kind)
    {
        switch (kind) {
        case ViscaTransportKind::Udp:
            return 52381;
        case ViscaTransportKind::UdpRaw:
            return 1259;
        case ViscaTransportKind::Serial:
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
        case ViscaTransportKind::Serial:
            return QStringLiteral("serial");
        case ViscaTransportKind::Tcp:
            break;
        }
        return QStringLiteral("tcp");
    }

    // Nothing for a name that is none of the four.
    static std::optional<ViscaTransportKind> transportFromName(const QString& name)
    {
        if (name == QLatin1String("tcp"))
            return ViscaTransportKind::Tcp;
        if (name == QLatin1String("udp"))
            return ViscaTransportKind::Udp;
        if (name == QLatin1String("udpraw"))
            return ViscaTransportKind::UdpRaw;
        if (name == QLatin1String("serial"))
            return ViscaTransportKind::Serial;
        return std::nullopt;
    }
};
