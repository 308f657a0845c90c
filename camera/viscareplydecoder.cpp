#include "camera/viscareplydecoder.h"

#include "camera/camerawrapper.h"

#include <array>

namespace {

quint8 at(const QByteArray& frame, int index) { return quint8(frame.at(index)); }

// Four digit bytes from `first` on; the terminator must follow them.
bool digits(const QByteArray& frame, int first, std::array<quint8, 4>& out)
{
    if (frame.size() < first + 4 + 1)
        return false;
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = at(frame, first + i);
    return true;
}

// Byte 2 of a reply that carries at least one data byte.
bool singleByte(const QByteArray& frame, quint8& out)
{
    if (frame.size() < 4)
        return false;
    out = at(frame, 2);
    return true;
}

// Shutter and iris: 90 50 0p 0q FF -> the 4-byte form, 90 50 00 00 0p 0q FF -> p * 16 + q.
bool splitValue(const QByteArray& frame, quint8& out)
{
    if (frame.size() == 7) {
        out = quint8(at(frame, 4) * 16 + at(frame, 5));
        return true;
    }
    if (frame.size() == 4) {
        out = at(frame, 2);
        return true;
    }
    return false;
}

// Luminance, contrast and hue: 90 50 v FF, or 90 50 00 00 00 v FF.
bool lastByteValue(const QByteArray& frame, quint8& out)
{
    if (frame.size() == 4) {
        out = at(frame, 2);
        return true;
    }
    if (frame.size() == 7) {
        out = at(frame, 5);
        return true;
    }
    return false;
}

// 90 50 ... FF of exactly this length, the bytes from `first` to `last` being digits 0x00..0x0F.
bool dataReply(const QByteArray& frame, int length, int first = 0, int last = -1)
{
    if (frame.size() != length || at(frame, 1) != 0x50)
        return false;
    for (int i = first; i <= last; ++i) {
        if (at(frame, i) > 0x0F)
            return false;
    }
    return true;
}

} // namespace

bool ViscaReplyDecoder::fits(COMMANDTYPE type, const QByteArray& frame)
{
    switch (type) {
    case INQ_ZOOM:
    case INQ_FOCUS:
        return dataReply(frame, 7, 2, 5);
    case INQ_PAN_TILT:
        return dataReply(frame, 11, 2, 9);
    case INQ_SHUTTER:
    case INQ_IRIS:
        return dataReply(frame, 4) || (dataReply(frame, 7, 2, 5) && at(frame, 2) == 0 && at(frame, 3) == 0);
    case INQ_BRIGHT:
    case INQ_LUMINANCE:
    case INQ_CONTRAST:
    case INQ_HUE:
        return dataReply(frame, 4) || dataReply(frame, 7);
    case INQ_AF_MODE:
    case INQ_AE_MODE:
    case INQ_WB_MODE:
        return dataReply(frame, 4);
    case DIRECT_COMMAND:
        break;
    }
    return false;
}

bool ViscaReplyDecoder::fitsAnyInquiry(const QByteArray& frame)
{
    for (int type = INQ_ZOOM; type <= INQ_WB_MODE; ++type) {
        if (fits(COMMANDTYPE(type), frame))
            return true;
    }
    return false;
}

ViscaReplyDecoder::Action ViscaReplyDecoder::classify(const QByteArray& frame, int awaitedType)
{
    if (frame.size() >= 2 && at(frame, 0) == 0x90 && (at(frame, 1) & 0xF0) == 0x60)
        return Action::ErrorReply;
    if (!isInquiryType(awaitedType) || frame.size() == 3)
        return Action::StatusOnly;
    return Action::InquiryReply;
}

bool ViscaReplyDecoder::decode(COMMANDTYPE awaitedType, const QByteArray& frame, CameraWrapper& camera)
{
    switch (awaitedType) {
    case INQ_ZOOM:
        return digits(frame, 2, camera.zoomPosition);
    case INQ_FOCUS:
        return digits(frame, 2, camera.focusPosition);
    case INQ_AF_MODE: {
        quint8 mode = 0;
        if (!singleByte(frame, mode))
            return false;
        camera.autoFocusOn = mode == 2;
        return true;
    }
    case INQ_SHUTTER:
        return splitValue(frame, camera.shutter);
    case INQ_IRIS:
        return splitValue(frame, camera.iris);
    case INQ_BRIGHT:
        return singleByte(frame, camera.bright);
    case INQ_PAN_TILT: {
        // Both positions or neither: a half-read pair would mix two moments.
        std::array<quint8, 4> pan {};
        std::array<quint8, 4> tilt {};
        if (!digits(frame, 2, pan) || !digits(frame, 6, tilt))
            return false;
        camera.panPosition = pan;
        camera.tiltPosition = tilt;
        return true;
    }
    case INQ_LUMINANCE:
        return lastByteValue(frame, camera.luminance);
    case INQ_CONTRAST:
        return lastByteValue(frame, camera.contrast);
    case INQ_HUE:
        return lastByteValue(frame, camera.hue);
    case INQ_AE_MODE:
        return singleByte(frame, camera.aeMode);
    case INQ_WB_MODE:
        return singleByte(frame, camera.wbMode);
    case DIRECT_COMMAND:
        break;
    }
    return false;
}
