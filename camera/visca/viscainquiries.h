#pragma once

#include "camera/visca/viscacommand.h"

#include <QByteArray>

struct CameraStatus;

// One row per VISCA inquiry: the packet that asks, the shape of the reply that fits it, how the reply
// becomes status fields, and which fields a refusal leaves unknown. The packet builder, the reply
// decoder and the camera's status all read this table, so an inquiry is added in one place.
struct ViscaInquiry
{
    COMMANDTYPE type;
    // The two bytes after 81 09.
    quint8 category;
    quint8 code;
    bool (*fits)(const QByteArray& frame);
    // Writes the fields of a fitting reply; false when the frame is too short for them.
    bool (*decode)(const QByteArray& frame, CameraStatus& status);
    // Empties the fields this inquiry reports.
    void (*clear)(CameraStatus& status);
};

namespace ViscaInquiries {
// The row of a type; null for DIRECT_COMMAND and unknown values.
const ViscaInquiry* find(COMMANDTYPE type);
// The 5-byte packet of an inquiry; empty for DIRECT_COMMAND.
QByteArray packet(COMMANDTYPE type);
} // namespace ViscaInquiries
