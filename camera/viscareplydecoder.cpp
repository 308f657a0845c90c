/*
 * Sorts camera reply frames and turns their data bytes into status fields. classify separates
 * errors, bare status frames and inquiry answers; fits checks a frame's length and digit bytes
 * against one inquiry type, and decode copies the bytes into the matching optional of
 * CameraStatus. A reply does not name the inquiry it answers, so the awaited type decides how its
 * bytes are read. Nothing is kept between calls. decode tests lengths alone, so call fits first
 * where byte values matter.
 */
#include "camera/viscareplydecoder.h"

#include "camera/camerastatus.h"

#include <array>

namespace {

quint8 at(const QByteArray& frame, int index) { return quint8(frame.at(index)); }

// Four digit bytes from `first` on; the terminator must follow them.
bool digits(const QByteArray& frame, int first, std::optional<CameraStatus::Digits>& out)
{
    // With `first` = 2 this asks for 7 bytes: two of header, four digits, one terminator. It comes
    // before any read because QByteArray::at needs a valid index; on failure `out` keeps its old
    // value.
    if (frame.size() < first + 4 + 1)
        return false;
    CameraStatus::Digits d {};
    for (int i = 0; i < 4; ++i)
        d[size_t(i)] = at(frame, first + i);
    out = d;
    return true;
}

// Byte 2 of a reply that carries at least one data byte.
bool singleByte(const QByteArray& frame, std::optional<quint8>& out)
{
    if (frame.size() < 4)
        return false;
    out = at(frame, 2);
    return true;
}

// Shutter and iris: 90 50 0p 0q FF -> the 4-byte form, 90 50 00 00 0p 0q FF -> p * 16 + q.
bool splitValue(const QByteArray& frame, std::optional<quint8>& out)
{
    if (frame.size() == 7) {
        // Digits 01 05 give 1 * 16 + 5 = 21. Bytes 2 and 3 are not read here, which is why fits
        // insists that they are zero.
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
bool lastByteValue(const QByteArray& frame, std::optional<quint8>& out)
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
    // The length test guards the read of byte 1. With the default bounds the loop below does not
    // run, so only the length and 0x50 count.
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
    case INQ_POWER:
        return dataReply(frame, 4);
    case DIRECT_COMMAND:
        break;
    }
    return false;
}

bool ViscaReplyDecoder::fitsAnyInquiry(const QByteArray& frame)
{
    // Walks the enum by number, so the inquiry types must stay consecutive from INQ_ZOOM to
    // INQ_POWER.
    for (int type = INQ_ZOOM; type <= INQ_POWER; ++type) {
        if (fits(COMMANDTYPE(type), frame))
            return true;
    }
    return false;
}

ViscaReplyDecoder::Action ViscaReplyDecoder::classify(const QByteArray& frame, int awaitedType)
{
    // Tested before the awaited type, so an error is recognised even when nothing is awaited. 0x61
    // & 0xF0 is 0x60: the socket number in the low half does not matter.
    if (frame.size() >= 2 && at(frame, 0) == 0x90 && (at(frame, 1) & 0xF0) == 0x60)
        return Action::ErrorReply;
    // Three bytes, as in 90 41 FF, hold no data, so such a frame does not use up the awaited
    // inquiry.
    if (!isInquiryType(awaitedType) || frame.size() == 3)
        return Action::StatusOnly;
    return Action::InquiryReply;
}

bool ViscaReplyDecoder::decode(COMMANDTYPE awaitedType, const QByteArray& frame, CameraStatus& status)
{
    switch (awaitedType) {
    case INQ_ZOOM:
        return digits(frame, 2, status.zoom);
    case INQ_FOCUS:
        return digits(frame, 2, status.focus);
    case INQ_AF_MODE: {
        std::optional<quint8> mode;
        if (!singleByte(frame, mode))
            return false;
        // Mode 2 is on; any other value reads as off.
        status.autoFocusOn = *mode == 2;
        return true;
    }
    case INQ_SHUTTER:
        return splitValue(frame, status.shutter);
    case INQ_IRIS:
        return splitValue(frame, status.iris);
    case INQ_BRIGHT:
        return singleByte(frame, status.bright);
    case INQ_PAN_TILT: {
        // Both positions or neither: a half-read pair would mix two moments.
        std::optional<CameraStatus::Digits> pan;
        std::optional<CameraStatus::Digits> tilt;
        if (!digits(frame, 2, pan) || !digits(frame, 6, tilt))
            return false;
        status.pan = pan;
        status.tilt = tilt;
        return true;
    }
    case INQ_LUMINANCE:
        return lastByteValue(frame, status.luminance);
    case INQ_CONTRAST:
        return lastByteValue(frame, status.contrast);
    case INQ_HUE:
        return lastByteValue(frame, status.hue);
    case INQ_AE_MODE:
        return singleByte(frame, status.aeMode);
    case INQ_WB_MODE:
        return singleByte(frame, status.wbMode);
    case INQ_POWER: {
        // Only that the camera answers counts; nothing of the status changes.
        std::optional<quint8> power;
        return singleByte(frame, power);
    }
    case DIRECT_COMMAND:
        break;
    }
    return false;
}
