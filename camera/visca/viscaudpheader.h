#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// The 8-byte header that VISCA over UDP puts before each message: payload type, payload length and
// a sequence number, all big-endian. No sockets: bytes in, values out.
struct ViscaUdpHeader
{
    static constexpr int Size = 8;
    // Longest VISCA message plus a margin; a longer payload is not a VISCA message.
    static constexpr int MaxPayload = 16;

    enum PayloadType : quint16 {
        Command = 0x0100,
        Inquiry = 0x0110,
        Reply = 0x0111,
        Control = 0x0200,
        ControlReply = 0x0201,
    };

    quint16 type = Command;
    quint16 length = 0;
    quint32 sequence = 0;

    struct Datagram;

    // Header followed by the payload.
    static QByteArray encode(quint16 type, quint32 sequence, const QByteArray& payload);
    // A datagram with a known payload type whose length field matches the bytes that follow it;
    // anything else gives nothing.
    static std::optional<Datagram> decode(const QByteArray& datagram);

    static bool isKnownType(quint16 type);
};

struct ViscaUdpHeader::Datagram
{
    ViscaUdpHeader header;
    QByteArray payload;
};
