/*
 * Converts between a bare VISCA message and the same message behind its 8-byte header, with no
 * state of its own, so encode() and decode() may be called in any order.
 */
#include "camera/visca/viscaudpheader.h"

#include <QtEndian>

QByteArray ViscaUdpHeader::encode(quint16 type, quint32 sequence, const QByteArray& payload)
{
    QByteArray out(Size, Qt::Uninitialized);
    auto* bytes = reinterpret_cast<uchar*>(out.data());
    qToBigEndian<quint16>(type, bytes);
    qToBigEndian<quint16>(quint16(payload.size()), bytes + 2);
    qToBigEndian<quint32>(sequence, bytes + 4);
    out.append(payload);
    return out;
}

std::optional<ViscaUdpHeader::Datagram> ViscaUdpHeader::decode(const QByteArray& datagram)
{
    // Must come first: the reads below touch bytes 0 to 7.
    if (datagram.size() < Size)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(datagram.constData());
    Datagram out;
    out.header.type = qFromBigEndian<quint16>(bytes);
    out.header.length = qFromBigEndian<quint16>(bytes + 2);
    out.header.sequence = qFromBigEndian<quint32>(bytes + 4);
    // The length must match exactly: 11 bytes received pass only with a length field of 3, so cut
    // or padded datagrams are refused.
    if (!isKnownType(out.header.type) || out.header.length == 0 || out.header.length > MaxPayload
        || out.header.length != datagram.size() - Size)
        return std::nullopt;
    out.payload = datagram.mid(Size);
    return out;
}

bool ViscaUdpHeader::isKnownType(quint16 type)
{
    switch (type) {
    case Command:
    case Inquiry:
    case Reply:
    case Control:
    case ControlReply:
        return true;
    default:
        return false;
    }
}
