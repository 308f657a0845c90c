#pragma once

#include <QByteArray>
#include <QVector>

// Cuts the camera's byte stream into reply frames (0x90 ... 0xFF). The open frame survives
// between chunks; a 0xFF ends a frame only at the end of a chunk or right before a 0x90.
class ViscaFrameAssembler
{
public:
    static constexpr int MaxFrameLength = 32;

    // Returns the frames completed by this chunk, oldest first.
    QVector<QByteArray> feed(const char* data, int length);
    QVector<QByteArray> feed(const QByteArray& chunk) { return feed(chunk.constData(), chunk.size()); }

    void reset() { m_currentPos = -1; }
    bool frameOpen() const { return m_currentPos >= 0; }

private:
    // Index of the last byte stored, -1 when no frame is open.
    int m_currentPos = -1;
    char m_readBuffer[MaxFrameLength] = {};
};
