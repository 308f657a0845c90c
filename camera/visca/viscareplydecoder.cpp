/*
 * Sorts reply frames by their leading bytes and length, and leaves shape tests and decoding to the
 * inquiry's table row.
 */
#include "camera/visca/viscareplydecoder.h"

#include "camera/camerastatus.h"
#include "camera/visca/viscainquiries.h"

bool ViscaReplyDecoder::fits(COMMANDTYPE type, const QByteArray& frame)
{
    const ViscaInquiry* row = ViscaInquiries::find(type);
    return row && row->fits(frame);
}

bool ViscaReplyDecoder::fitsAnyInquiry(const QByteArray& frame)
{
    // Relies on the inquiry types being consecutive enum values from INQ_ZOOM to INQ_POWER; one
    // outside that range would not be tried.
    for (int type = INQ_ZOOM; type <= INQ_POWER; ++type) {
        if (fits(COMMANDTYPE(type), frame))
            return true;
    }
    return false;
}

ViscaReplyDecoder::Action ViscaReplyDecoder::classify(const QByteArray& frame, int awaitedType)
{
    if (frame.size() >= 2 && quint8(frame.at(0)) == 0x90 && (quint8(frame.at(1)) & 0xF0) == 0x60)
        return Action::ErrorReply;
    // Three bytes carry no data, so an acknowledgement never passes for the awaited reply.
    if (!isInquiryType(awaitedType) || frame.size() == 3)
        return Action::StatusOnly;
    return Action::InquiryReply;
}

bool ViscaReplyDecoder::decode(COMMANDTYPE awaitedType, const QByteArray& frame, CameraStatus& status)
{
    const ViscaInquiry* row = ViscaInquiries::find(awaitedType);
    return row && row->decode(frame, status);
}
