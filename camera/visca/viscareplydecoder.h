#pragma once

#include "camera/visca/viscacommand.h"

#include <QByteArray>

struct CameraStatus;

// What a reply frame means for the inquiry queue, and how an inquiry reply becomes status fields.
class ViscaReplyDecoder
{
public:
    enum class Action {
        ErrorReply, // 90 6y ...: advance the queue, no status signal
        StatusOnly, // acknowledgement, completion, or nothing awaited: status signal only
        InquiryReply, // decode, advance the queue, then the status signal
    };

    static Action classify(const QByteArray& frame, int awaitedType);

    // Whether the frame has the shape of a reply to an inquiry of this type: its length, and digit
    // bytes where the reply carries digits. Replies of other inquiries mostly have other shapes.
    static bool fits(COMMANDTYPE type, const QByteArray& frame);
    // Whether it fits any inquiry at all; a frame that fits none is a malformed reply.
    static bool fitsAnyInquiry(const QByteArray& frame);

    // Writes the fields the reply to an inquiry of this type carries. A frame too short for the
    // positions it is read from, or of a length the type does not use, leaves them unchanged;
    // returns whether anything was written.
    static bool decode(COMMANDTYPE awaitedType, const QByteArray& frame, CameraStatus& status);
};
