#pragma once

#include "camera/viscacommand.h"

#include <QByteArray>

class CameraWrapper;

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

    // Writes the fields the reply to an inquiry of this type carries. A frame too short for the
    // positions it is read from, or of a length the type does not use, leaves them unchanged;
    // returns whether anything was written.
    static bool decode(COMMANDTYPE awaitedType, const QByteArray& frame, CameraWrapper& camera);
};
