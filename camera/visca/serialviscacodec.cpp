/*
 * Builds the controller's broadcasts, puts an address into outgoing messages, cuts incoming bytes
 * into frames and sorts those by header. Received bytes pass through FrameSplitter::feed, then
 * classify, and a reply goes on to Sockets::firstAnswer in the 90 form classify gave it. The free
 * functions keep no state; a splitter holds one line's open frame and a Sockets one camera's busy
 * sockets, so neither can be shared.
 */
#include "camera/visca/serialviscacodec.h"

namespace SerialViscaCodec {

namespace {
constexpr quint8 Broadcast = 0x88;
constexpr quint8 Terminator = 0xFF;

quint8 at(const QByteArray& bytes, int i) { return quint8(bytes.at(i)); }
} // namespace

QByteArray addressSet() { return QByteArray::fromHex("883001ff"); }

QByteArray ifClearAll() { return QByteArray::fromHex("88010001ff"); }

QByteArray addressed(const QByteArray& message, int address)
{
    if (address < 1 || address > MaxAddress || message.size() < 3 || at(message, 0) != 0x81
        || at(message, message.size() - 1) != Terminator)
        return {};
    QByteArray out = message;
    out[0] = char(0x80 | address);
    return out;
}

Frame classify(const QByteArray& frame)
{
    Frame f;
    if (frame.size() < 3 || at(frame, frame.size() - 1) != Terminator)
        return f;
    const quint8 header = at(frame, 0);
    if (header == Broadcast) {
        if (frame.size() == 4 && at(frame, 1) == 0x30 && at(frame, 2) >= 1 && at(frame, 2) <= MaxAddress + 1) {
            f.kind = Frame::Kind::AddressSetDone;
            // One less than the number that comes back: 88 30 03 FF gives 2, and 88 30 01 FF, the
            // broadcast unchanged, gives 0.
            f.cameras = at(frame, 2) - 1;
        } else if (frame == ifClearAll()) {
            f.kind = Frame::Kind::IfClearDone;
        }
        return f;
    }
    // 81 .. 87: a message of ours that went all along the chain.
    if (header > 0x80 && header < Broadcast) {
        f.kind = Frame::Kind::Returned;
        f.address = header & 0x0F;
        return f;
    }
    // 90 .. F0 from cameras 1 .. 7.
    if ((header & 0x0F) != 0 || header < 0x90)
        return f;
    // The high nibble less 8: 0x90 gives 1, 0xA0 gives 2 and 0xF0 gives 7.
    f.address = (header >> 4) - 8;
    if (frame.size() == 3 && at(frame, 1) == 0x38) {
        f.kind = Frame::Kind::NetworkChange;
        return f;
    }
    f.kind = Frame::Kind::Reply;
    f.reply = frame;
    f.reply[0] = char(0x90);
    return f;
}

bool Sockets::firstAnswer(const QByteArray& reply)
{
    if (reply.size() < 3)
        return false;
    const quint8 type = at(reply, 1) & 0xF0;
    const int socket = at(reply, 1) & 0x0F;
    const quint16 bit = quint16(1u << socket);
    switch (type) {
    case 0x40:
        m_held |= bit;
        return true;
    case 0x50:
    case 0x60:
        // The end of a command acknowledged before; otherwise it answers a message just sent (an
        // inquiry's data, an error, or a quick command completed without an acknowledgement).
        if (socket != 0 && (m_held & bit)) {
            // After 90 41 FF, a 90 51 FF lands here and frees socket 1; a second 90 51 FF finds
            // the bit clear and counts as a first answer.
            m_held &= quint16(~bit);
            return false;
        }
        return true;
    default:
        return false;
    }
}

QList<QByteArray> FrameSplitter::feed(const QByteArray& bytes)
{
    QList<QByteArray> frames;
    for (const char c : bytes) {
        const quint8 b = quint8(c);
        if (m_frame.isEmpty()) {
            if ((b & 0x80) && b != Terminator)
                m_frame.append(c);
            else
                ++m_dropped;
            continue;
        }
        m_frame.append(c);
        if (b == Terminator) {
            frames.append(m_frame);
            m_frame.clear();
        } else if (m_frame.size() >= MaxFrameLength) {
            // The terminator is tested first, so a frame whose 32nd byte is FF is kept; otherwise
            // its 32 bytes are dropped and the next byte is tried as a start.
            m_dropped += m_frame.size();
            m_frame.clear();
        }
    }
    return frames;
}

} // namespace SerialViscaCodec
