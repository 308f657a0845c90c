/*
 * Ties each inquiry type to its request bytes and to the functions that test, read and clear its
 * reply. find() searches the table; packet() builds the request from the row found, and other
 * callers use the row's function pointers. The shape tests look at length, marker byte and, for
 * some types, digit ranges, while the decoders check length alone, so a frame that decodes has not
 * thereby proved that it fits.
 */
#include "camera/visca/viscainquiries.h"

#include "camera/camerastatus.h"

#include <array>
#include <optional>

namespace {

// A plain char may be signed, which would make 0x90 negative in comparisons and sums. The index
// must lie inside the frame, so callers check the size first.
quint8 at(const QByteArray& frame, int index) { return quint8(frame.at(index)); }

// Four digit bytes from `first` on; the terminator must follow them.
bool digits(const QByteArray& frame, int first, std::optional<CameraStatus::Digits>& out)
{
    // Four digits plus the terminator: reading from byte 2 needs 7 bytes, reading from byte 6
    // needs 11.
    if (frame.size() < first + 4 + 1)
        return false;
    CameraStatus::Digits d {};
    for (int i = 0; i < 4; ++i)
        d[size_t(i)] = at(frame, first + i);
    // Assigned only after all four bytes are read; a short frame leaves the old value in place.
    out = d;
    return true;
}

// Byte 2 of a reply that carries at least one data byte.
bool singleByte(const QByteArray& frame, std::optional<quint8>& out)
{
    // Two header bytes, one data byte and the terminator make 4; a 3-byte acknowledgement has
    // nothing to read.
    if (frame.size() < 4)
        return false;
    out = at(frame, 2);
    return true;
}

// Shutter and iris: 90 50 0p 0q FF -> the 4-byte form, 90 50 00 00 0p 0q FF -> p * 16 + q.
bool splitValue(const QByteArray& frame, std::optional<quint8>& out)
{
    if (frame.size() == 7) {
        // 90 50 00 00 03 0A FF gives 3 * 16 + 10 = 58. The digits are range-checked in
        // fitsSplit(), not here.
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
    // The size is compared first, so at() never reads past a short frame.
    if (frame.size() != length || at(frame, 1) != 0x50)
        return false;
    // With the default first and last the loop runs zero times, leaving only length and marker to
    // decide.
    for (int i = first; i <= last; ++i) {
        if (at(frame, i) > 0x0F)
            return false;
    }
    return true;
}

bool fitsPosition(const QByteArray& f) { return dataReply(f, 7, 2, 5); }
// Pan takes bytes 2 to 5, tilt bytes 6 to 9.
bool fitsPanTilt(const QByteArray& f) { return dataReply(f, 11, 2, 9); }
bool fitsSplit(const QByteArray& f)
{
    // splitValue() ignores bytes 2 and 3, so they must be zero: the position 90 50 01 02 03 04 FF
    // is turned away, though a position starting with two zero digits still fits.
    return dataReply(f, 4) || (dataReply(f, 7, 2, 5) && at(f, 2) == 0 && at(f, 3) == 0);
}
bool fitsLevel(const QByteArray& f) { return dataReply(f, 4) || dataReply(f, 7); }
bool fitsByte(const QByteArray& f) { return dataReply(f, 4); }

// Row order is free because find() searches by type. The declared size must match the rows: a size
// larger than the list would add zeroed rows with null functions. The lambdas capture nothing,
// which lets them convert to plain function pointers.
const std::array<ViscaInquiry, 13> Table = {{
    {INQ_ZOOM, 0x04, 0x47, fitsPosition, [](const QByteArray& f, CameraStatus& s) { return digits(f, 2, s.zoom); },
     [](CameraStatus& s) { s.zoom.reset(); }},
    {INQ_FOCUS, 0x04, 0x48, fitsPosition, [](const QByteArray& f, CameraStatus& s) { return digits(f, 2, s.focus); },
     [](CameraStatus& s) { s.focus.reset(); }},
    {INQ_AF_MODE, 0x04, 0x38, fitsByte,
     [](const QByteArray& f, CameraStatus& s) {
         // Read into a local because the status keeps a yes or no, not the mode byte: 2 gives
         // true, any other value false.
         std::optional<quint8> mode;
         if (!singleByte(f, mode))
             return false;
         s.autoFocusOn = *mode == 2;
         return true;
     },
     [](CameraStatus& s) { s.autoFocusOn.reset(); }},
    {INQ_SHUTTER, 0x04, 0x4A, fitsSplit, [](const QByteArray& f, CameraStatus& s) { return splitValue(f, s.shutter); },
     [](CameraStatus& s) { s.shutter.reset(); }},
    {INQ_IRIS, 0x04, 0x4B, fitsSplit, [](const QByteArray& f, CameraStatus& s) { return splitValue(f, s.iris); },
     [](CameraStatus& s) { s.iris.reset(); }},
    {INQ_BRIGHT, 0x04, 0x4D, fitsLevel, [](const QByteArray& f, CameraStatus& s) { return singleByte(f, s.bright); },
     [](CameraStatus& s) { s.bright.reset(); }},
    {INQ_PAN_TILT, 0x06, 0x12, fitsPanTilt,
     [](const QByteArray& f, CameraStatus& s) {
         // Both positions or neither: a half-read pair would mix two moments.
         std::optional<CameraStatus::Digits> pan;
         std::optional<CameraStatus::Digits> tilt;
         if (!digits(f, 2, pan) || !digits(f, 6, tilt))
             return false;
         s.pan = pan;
         s.tilt = tilt;
         return true;
     },
     [](CameraStatus& s) {
         s.pan.reset();
         s.tilt.reset();
     }},
    {INQ_LUMINANCE, 0x04, 0xA1, fitsLevel,
     [](const QByteArray& f, CameraStatus& s) { return lastByteValue(f, s.luminance); },
     [](CameraStatus& s) { s.luminance.reset(); }},
    {INQ_CONTRAST, 0x04, 0xA2, fitsLevel,
     [](const QByteArray& f, CameraStatus& s) { return lastByteValue(f, s.contrast); },
     [](CameraStatus& s) { s.contrast.reset(); }},
    {INQ_HUE, 0x04, 0x4F, fitsLevel, [](const QByteArray& f, CameraStatus& s) { return lastByteValue(f, s.hue); },
     [](CameraStatus& s) { s.hue.reset(); }},
    {INQ_AE_MODE, 0x04, 0x39, fitsByte, [](const QByteArray& f, CameraStatus& s) { return singleByte(f, s.aeMode); },
     [](CameraStatus& s) { s.aeMode.reset(); }},
    {INQ_WB_MODE, 0x04, 0x35, fitsByte, [](const QByteArray& f, CameraStatus& s) { return singleByte(f, s.wbMode); },
     [](CameraStatus& s) { s.wbMode.reset(); }},
    // Only that the camera answers counts; nothing of the status changes.
    {INQ_POWER, 0x04, 0x00, fitsByte,
     [](const QByteArray& f, CameraStatus&) {
         // The value is thrown away; only the success of reading it is returned.
         std::optional<quint8> power;
         return singleByte(f, power);
     },
     [](CameraStatus&) {}},
}};

} // namespace

// The pointer refers to the static table, so callers neither own it nor need to copy the row.
const ViscaInquiry* ViscaInquiries::find(COMMANDTYPE type)
{
    for (const ViscaInquiry& row : Table) {
        if (row.type == type)
            return &row;
    }
    return nullptr;
}

QByteArray ViscaInquiries::packet(COMMANDTYPE type)
{
    const ViscaInquiry* row = find(type);
    if (!row)
        return {};
    const char bytes[] = {char(0x81), char(0x09), char(row->category), char(row->code), char(0xFF)};
    // The length is passed explicitly because the power inquiry, 81 09 04 00 FF, contains a zero
    // byte at which a C string would end.
    return QByteArray(bytes, 5);
}
