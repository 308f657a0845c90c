#pragma once

#include <QByteArray>
#include <QList>

// VISCA on a serial line without the port: up to seven cameras in a daisy chain, each with its
// address in the header byte (8a to camera a, y0 back from it with y = a + 8), the controller's
// broadcasts (88 ..), and the line's bytes cut into frames.
namespace SerialViscaCodec {

constexpr int MaxAddress = 7;
// Longer than any VISCA frame; what runs longer is dropped.
constexpr int MaxFrameLength = 32;

// 88 30 01 FF: the cameras number themselves from 1 along the chain.
QByteArray addressSet();
// 88 01 00 01 FF: every camera drops what it holds.
QByteArray ifClearAll();

// The message (81 .. FF) for camera `address`; empty when either is not valid.
QByteArray addressed(const QByteArray& message, int address);

struct Frame
{
    enum class Kind {
        Reply, // from camera `address`; `reply` is the frame as a 90 .. FF reply
        NetworkChange, // y0 38 FF: the chain changed; number it again
        AddressSetDone, // 88 30 0w FF: `cameras` (w - 1) answer
        IfClearDone, // 88 01 00 01 FF came back around the chain
        Returned, // one of our messages to `address` came back: no camera took it
        Ignored, // anything else
    };
    Kind kind = Kind::Ignored;
    int address = 0;
    int cameras = 0;
    QByteArray reply;
};

Frame classify(const QByteArray& frame);

// What a camera's command sockets hold, to tell a reply answering a new message (the line is then
// free for the next) from a completion or an error of a command the camera runs already.
class Sockets
{
public:
    // `reply` is one 90 .. FF frame. Returns whether it is the first answer of a message.
    bool firstAnswer(const QByteArray& reply);
    void clear() { m_held = 0; }

private:
    quint16 m_held = 0;
};

// Cuts the line's bytes into frames: a frame starts at a byte with its high bit set and ends with
// FF. Bytes before a start and frames longer than MaxFrameLength are dropped; an open frame
// survives between chunks.
class FrameSplitter
{
public:
    QList<QByteArray> feed(const QByteArray& bytes);
    void reset() { m_frame.clear(); }
    int droppedBytes() const { return m_dropped; }

private:
    QByteArray m_frame;
    int m_dropped = 0;
};

} // namespace SerialViscaCodec
