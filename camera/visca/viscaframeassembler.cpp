/*
 * Turns arbitrary chunks of bytes into whole frames: an unfinished frame stays in the member
 * buffer until a later chunk ends it, and bytes outside a frame are skipped.
 */
#include "camera/visca/viscaframeassembler.h"

namespace {
constexpr char FrameStart = char(0x90);
constexpr char FrameEnd = char(0xFF);
} // namespace

QVector<QByteArray> ViscaFrameAssembler::feed(const char* data, int length)
{
    QVector<QByteArray> frames;
    for (int i = 0; i < length; ++i) {
        const char b = data[i];
        if (m_currentPos < 0) {
            if (b == FrameStart) {
                m_readBuffer[0] = b;
                m_currentPos = 0;
            }
            continue;
        }
        // Index 31 is the last slot, so a 33rd byte abandons the frame.
        if (m_currentPos + 1 >= MaxFrameLength) {
            // Too long to be a reply: drop it and wait for the next start byte.
            m_currentPos = -1;
            continue;
        }
        m_readBuffer[++m_currentPos] = b;
        const bool lastOfChunk = i == length - 1;
        // The look-ahead reads data[i + 1] only when that byte exists.
        if (b == FrameEnd && (lastOfChunk || data[i + 1] == FrameStart)) {
            frames.append(QByteArray(m_readBuffer, m_currentPos + 1));
            m_currentPos = -1;
        }
    }
    return frames;
}
