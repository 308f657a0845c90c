/*
 * Turns camera commands into VISCA byte packets and recognises packets that are already built.
 * encode() picks a builder by the command's kind, and the builders fill fixed frames through a few
 * shared helpers. The functions from isPanTiltDrive() on read finished packets by length and byte
 * position, so a change to a drive, zoom, focus or level frame must be made on both sides. Nothing
 * is sent from here.
 */
#include "camera/visca/viscacommands.h"

#include "camera/cameracommand.h"
#include "camera/visca/viscainquiries.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>

namespace {

// Only the low 8 bits of each value are kept, so 256 goes out as 00. Callers supply the whole
// frame, the closing FF included.
QByteArray packet(std::initializer_list<int> bytes)
{
    QByteArray out;
    out.reserve(int(bytes.size()));
    for (const int b : bytes)
        out.append(char(quint8(b)));
    return out;
}

// FF ends a frame, so the modulo keeps it out of the speed bytes: 254 stays, 255 becomes 0 and 256
// becomes 1.
int speedByte(int speed) { return speed % 255; }

// Same wrap as for speeds, so preset 255 addresses preset 0.
int presetByte(int presetNum) { return presetNum % 255; }

int onOffByte(bool on) { return on ? 0x02 : 0x03; }

// d1 is the pan direction and d2 the tilt direction. Both speeds are sent even when an axis stands
// still, and they are only wrapped here; withSpeedsInRange() brings them into the camera's ranges
// afterwards.
QByteArray panTilt(int panSpeed, int tiltSpeed, int d1, int d2)
{
    return packet({0x81, 0x01, 0x06, 0x01, speedByte(panSpeed), speedByte(tiltSpeed), d1, d2, 0xFF});
}

// 0p 0q: value / 16 and value % 16.
QByteArray directValue(int category, int value)
{
    // 90 goes out as 05 0A. A value from 0 to 255 gives two bytes of one hex digit each; a larger
    // one would no longer fit the first digit.
    return packet({0x81, 0x01, 0x04, category, 0x00, 0x00, value / 16, value % 16, 0xFF});
}

// Clearing, storing and recalling share this frame and differ only in the action byte: 00, 01 and
// 02.
QByteArray presetPacket(int action, int presetNum)
{
    return packet({0x81, 0x01, 0x04, 0x3F, action, presetByte(presetNum), 0xFF});
}

// The pan position comes first in the packet although the operations take the tilt first.
QByteArray limitPacket(int corner, int tiltPosition, int panPosition)
{
    // One hex digit per byte, highest first: position 0x1234 becomes 01 02 03 04. Bits above the
    // low 16 are lost.
    auto digit = [](int position, int shift) { return (position >> shift) & 0x0F; };
    // The 00 before the corner sets a limit; clearLimits() sends 01 in that place.
    return packet({0x81, 0x01, 0x06, 0x07, 0x00, corner, digit(panPosition, 12), digit(panPosition, 8),
                   digit(panPosition, 4), digit(panPosition, 0), digit(tiltPosition, 12), digit(tiltPosition, 8),
                   digit(tiltPosition, 4), digit(tiltPosition, 0), 0xFF});
}

} // namespace

// 03 holds an axis still, so a straight move has it on one axis and a diagonal on neither.
QByteArray ViscaCommands::moveTopOnce(int panSpeed, int tiltSpeed) { return panTilt(panSpeed, tiltSpeed, 0x03, 0x01); }

QByteArray ViscaCommands::moveLeftOnce(int panSpeed, int tiltSpeed) { return panTilt(panSpeed, tiltSpeed, 0x01, 0x03); }

QByteArray ViscaCommands::moveBottomOnce(int panSpeed, int tiltSpeed)
{
    return panTilt(panSpeed, tiltSpeed, 0x03, 0x02);
}

QByteArray ViscaCommands::moveRightOnce(int panSpeed, int tiltSpeed)
{
    return panTilt(panSpeed, tiltSpeed, 0x02, 0x03);
}

QByteArray ViscaCommands::angleUpLeft(int panSpeed, int tiltSpeed) { return panTilt(panSpeed, tiltSpeed, 0x01, 0x01); }

QByteArray ViscaCommands::angleUpRight(int panSpeed, int tiltSpeed) { return panTilt(panSpeed, tiltSpeed, 0x02, 0x01); }

QByteArray ViscaCommands::angleDownRight(int panSpeed, int tiltSpeed)
{
    return panTilt(panSpeed, tiltSpeed, 0x02, 0x02);
}

QByteArray ViscaCommands::angleDownLeft(int panSpeed, int tiltSpeed)
{
    return panTilt(panSpeed, tiltSpeed, 0x01, 0x02);
}

// Both axes at 03 make the stop, whatever the speeds are; isStop() relies on this.
QByteArray ViscaCommands::stopMoving(int panSpeed, int tiltSpeed) { return panTilt(panSpeed, tiltSpeed, 0x03, 0x03); }

QByteArray ViscaCommands::moveHome() { return packet({0x81, 0x01, 0x06, 0x04, 0xFF}); }

// The speed is added to the low digit, so 5 gives 25. It has to stay within 0 to 15: 16 would give
// 30, which is zoom out at speed 0.
QByteArray ViscaCommands::zoomInOnce(int zoomSpeed) { return packet({0x81, 0x01, 0x04, 0x07, 0x20 + zoomSpeed, 0xFF}); }

QByteArray ViscaCommands::zoomOutOnce(int zoomSpeed)
{
    return packet({0x81, 0x01, 0x04, 0x07, 0x30 + zoomSpeed, 0xFF});
}

QByteArray ViscaCommands::stopZooming() { return packet({0x81, 0x01, 0x04, 0x07, 0x00, 0xFF}); }

// The direction digits are the other way round from zoom: here 30 is in and 20 is out.
QByteArray ViscaCommands::focusInOnce(int focusSpeed)
{
    return packet({0x81, 0x01, 0x04, 0x08, 0x30 + focusSpeed, 0xFF});
}

QByteArray ViscaCommands::focusOutOnce(int focusSpeed)
{
    return packet({0x81, 0x01, 0x04, 0x08, 0x20 + focusSpeed, 0xFF});
}

QByteArray ViscaCommands::stopFocusing() { return packet({0x81, 0x01, 0x04, 0x08, 0x00, 0xFF}); }

QByteArray ViscaCommands::autoFocusChange(bool on) { return packet({0x81, 0x01, 0x04, 0x38, onOffByte(on), 0xFF}); }

QByteArray ViscaCommands::setFocusLock(bool on) { return packet({0x81, 0x0A, 0x04, 0x68, onOffByte(on), 0xFF}); }

QByteArray ViscaCommands::clearPreset(int presetNum) { return presetPacket(0x00, presetNum); }

QByteArray ViscaCommands::setPreset(int presetNum) { return presetPacket(0x01, presetNum); }

QByteArray ViscaCommands::recallPreset(int presetNum) { return presetPacket(0x02, presetNum); }

QByteArray ViscaCommands::setCallPresetSpeed(int index)
{
    // Index 0 gives speed 1, 23 gives 24, and 24 wraps back to 1. The frame begins like a pan/tilt
    // drive but has 6 bytes instead of 9, which is how isPanTiltDrive() tells them apart.
    return packet({0x81, 0x01, 0x06, 0x01, index % 24 + 1, 0xFF});
}

QByteArray ViscaCommands::changeIris(int value) { return directValue(0x4B, value); }

QByteArray ViscaCommands::resetIris() { return packet({0x81, 0x01, 0x04, 0x0B, 0x00, 0xFF}); }

QByteArray ViscaCommands::changeShutter(int index)
{
    // The camera's shutter positions start at 1.
    return directValue(0x4A, index + 1);
}

QByteArray ViscaCommands::resetShutter() { return packet({0x81, 0x01, 0x04, 0x0A, 0x00, 0xFF}); }

QByteArray ViscaCommands::changeBrightness(int value) { return directValue(0x4D, value); }

// Steps and the reset use category 0D, while absolute values use 4D.
QByteArray ViscaCommands::increaseBrightness() { return packet({0x81, 0x01, 0x04, 0x0D, 0x02, 0xFF}); }

QByteArray ViscaCommands::reduceBrightness() { return packet({0x81, 0x01, 0x04, 0x0D, 0x03, 0xFF}); }

QByteArray ViscaCommands::resetBrightness() { return packet({0x81, 0x01, 0x04, 0x0D, 0x00, 0xFF}); }

QByteArray ViscaCommands::setAeMode(int index)
{
    // The position in this table is the index the caller passes, so the order matters: index 2
    // sends 0A. An index outside the table falls back to 00.
    static constexpr int modes[] = {0x00, 0x03, 0x0A, 0x0B, 0x0D};
    const int mode = index >= 0 && index < int(std::size(modes)) ? modes[index] : 0x00;
    return packet({0x81, 0x01, 0x04, 0x39, mode, 0xFF});
}

QByteArray ViscaCommands::setWbMode(int index)
{
    // Only 4 and 5 need translating, to 05 and 10; any other index goes out as the mode byte
    // itself.
    int mode = index;
    if (index == 4)
        mode = 0x05;
    else if (index == 5)
        mode = 0x10;
    return packet({0x81, 0x01, 0x04, 0x35, mode, 0xFF});
}

QByteArray ViscaCommands::setOnePushTrigger() { return packet({0x81, 0x01, 0x04, 0x10, 0x05, 0xFF}); }

QByteArray ViscaCommands::setLuminance(int value)
{
    // The value travels in one byte, not split into two digits. Length and category position are
    // those of directValue(), so levelKind() can handle both forms.
    return packet({0x81, 0x01, 0x04, 0xA1, 0x00, 0x00, 0x00, value, 0xFF});
}

QByteArray ViscaCommands::setContrast(int value)
{
    return packet({0x81, 0x01, 0x04, 0xA2, 0x00, 0x00, 0x00, value, 0xFF});
}

QByteArray ViscaCommands::setHue(int value) { return packet({0x81, 0x01, 0x04, 0x4F, 0x00, 0x00, 0x00, value, 0xFF}); }

QByteArray ViscaCommands::imageFlip(bool on) { return packet({0x81, 0x01, 0x04, 0x66, onOffByte(on), 0xFF}); }

QByteArray ViscaCommands::imageMirror(bool on) { return packet({0x81, 0x01, 0x04, 0x61, onOffByte(on), 0xFF}); }

QByteArray ViscaCommands::osdMenuToggle()
{
    // Recalling preset 95 opens or closes the camera's menu.
    return recallPreset(95);
}

QByteArray ViscaCommands::osdMenuEnter() { return packet({0x81, 0x01, 0x06, 0x06, 0x05, 0xFF}); }

QByteArray ViscaCommands::osdMenuBack() { return packet({0x81, 0x01, 0x06, 0x06, 0x04, 0xFF}); }

QByteArray ViscaCommands::setMotionSync(bool on) { return packet({0x81, 0x0A, 0x11, 0x13, onOffByte(on), 0xFF}); }

QByteArray ViscaCommands::setUpRightLimit(int tiltPosition, int panPosition)
{
    return limitPacket(0x01, tiltPosition, panPosition);
}

QByteArray ViscaCommands::setDownLeftLimit(int tiltPosition, int panPosition)
{
    return limitPacket(0x00, tiltPosition, panPosition);
}

QByteArray ViscaCommands::clearLimits(bool upRight)
{
    // Same 15-byte layout as limitPacket(), with 7FFF as the digits of both positions.
    return packet(
        {0x81, 0x01, 0x06, 0x07, 0x01, upRight ? 0x01 : 0x00, 0x07, 0x0F, 0x0F, 0x0F, 0x07, 0x0F, 0x0F, 0x0F, 0xFF});
}

QByteArray ViscaCommands::setTallyLamp(bool on)
{
    return packet({0x81, 0x01, 0x7E, 0x01, 0x0A, 0x00, on ? 0x02 : 0x03, 0xFF});
}

QByteArray ViscaCommands::inquiry(COMMANDTYPE type) { return ViscaInquiries::packet(type); }

bool ViscaCommands::isPanTiltDrive(const QByteArray& packet)
{
    // The length is tested first so that at(8) stays within the packet. The cast matters where
    // char is signed: FF would read as -1 and never equal 0xFF.
    return packet.size() == 9 && packet.startsWith(QByteArray::fromRawData("\x81\x01\x06\x01", 4))
        && quint8(packet.at(8)) == 0xFF;
}

ViscaCommands::Axis ViscaCommands::axisOf(const QByteArray& packet)
{
    if (isPanTiltDrive(packet))
        return Axis::PanTilt;
    // Six bytes is the length of the zoom and focus drives and stops. Other six-byte commands,
    // such as the autofocus switch with 38, pass this test and are sorted out by the category
    // below.
    if (packet.size() != 6 || !packet.startsWith(QByteArray::fromRawData("\x81\x01\x04", 3))
        || quint8(packet.at(5)) != 0xFF)
        return Axis::None;
    switch (quint8(packet.at(3))) {
    case 0x07:
        return Axis::Zoom;
    case 0x08:
        return Axis::Focus;
    default:
        return Axis::None;
    }
}

bool ViscaCommands::isStop(const QByteArray& packet)
{
    switch (axisOf(packet)) {
    case Axis::PanTilt:
        // Both must be 03: a drive with a single 03 still moves the other axis.
        return quint8(packet.at(6)) == 0x03 && quint8(packet.at(7)) == 0x03;
    case Axis::Zoom:
    case Axis::Focus:
        return packet.at(4) == 0x00;
    case Axis::None:
        break;
    }
    return false;
}

QByteArray ViscaCommands::levelKind(const QByteArray& packet)
{
    // 81 01 04 cc 00 00 0p 0q FF; the step forms (81 01 04 0D 02 FF) change by one and never replace each other.
    static const QByteArray levels = QByteArray::fromHex("4A 4B 4D A1 A2 4F");
    // The category at byte 3 decides; the value bytes are not looked at.
    if (packet.size() != 9 || !packet.startsWith(QByteArray::fromRawData("\x81\x01\x04", 3))
        || quint8(packet.at(8)) != 0xFF || !levels.contains(packet.at(3)))
        return {};
    // Iris 10 and iris 200 both give 81 01 04 4B, so equal results mean the same level.
    return packet.left(4);
}

QByteArray ViscaCommands::withSpeedsInRange(const QByteArray& packet)
{
    // Empty means that nothing needs changing, not that the packet is bad; the caller keeps using
    // its own packet.
    if (!isPanTiltDrive(packet))
        return {};
    // Read as unsigned, or a byte from 80 up could turn negative and be raised to 1 instead of
    // lowered to the maximum.
    const int pan = quint8(packet.at(4));
    const int tilt = quint8(packet.at(5));
    // Speeds 00 and 1E become 01 and 17: pan is raised to the minimum and tilt is cut to its own
    // maximum, one below that of pan.
    const int panInRange = std::clamp(pan, 1, MaxPanSpeed);
    const int tiltInRange = std::clamp(tilt, 1, MaxTiltSpeed);
    if (pan == panInRange && tilt == tiltInRange)
        return {};
    // Changes are made in a copy; the directions and the closing FF stay as they were.
    QByteArray out = packet;
    out[4] = char(panInRange);
    out[5] = char(tiltInRange);
    return out;
}

QByteArray ViscaCommands::encode(const CameraCommand& c)
{
    using K = CameraCommand::Kind;
    using Encoder = QByteArray (*)(const CameraCommand&);
    // One entry per kind, in the order of the enum; a VISCA camera carries out every kind.
    static const std::array<Encoder, CameraCommand::KindCount> table = {
        // d1: 01 left, 02 right, 03 still; d2: 01 up, 02 down, 03 still.
        [](const CameraCommand& c) {
            // Only the signs of a and b count. With a = -1, b = 1, c = 5 and d = 3 the result is
            // 81 01 06 01 05 03 01 01 FF, up and left.
            return panTilt(c.c, c.d, c.a < 0 ? 1 : c.a > 0 ? 2 : 3, c.b > 0 ? 1 : c.b < 0 ? 2 : 3);
        },
        [](const CameraCommand&) { return moveHome(); },
        [](const CameraCommand& c) { return c.a > 0 ? zoomInOnce(c.b)
                                         : c.a < 0  ? zoomOutOnce(c.b)
                                                    : stopZooming(); },
        [](const CameraCommand& c) {
            // The sign of a picks the direction, and zero stops without using b. With a = 1 and b
            // = 2 the fifth byte is 32.
            return c.a > 0 ? focusInOnce(c.b) : c.a < 0 ? focusOutOnce(c.b) : stopFocusing();
        },
        [](const CameraCommand& c) { return autoFocusChange(c.a != 0); },
        [](const CameraCommand& c) { return setFocusLock(c.a != 0); },
        [](const CameraCommand& c) { return setPreset(c.a); },
        [](const CameraCommand& c) { return recallPreset(c.a); },
        [](const CameraCommand& c) { return clearPreset(c.a); },
        [](const CameraCommand& c) { return setCallPresetSpeed(c.a); },
        [](const CameraCommand& c) { return setAeMode(c.a); },
        [](const CameraCommand& c) { return changeShutter(c.a); },
        [](const CameraCommand&) { return resetShutter(); },
        [](const CameraCommand& c) { return changeIris(c.a); },
        [](const CameraCommand&) { return resetIris(); },
        [](const CameraCommand& c) { return changeBrightness(c.a); },
        [](const CameraCommand&) { return increaseBrightness(); },
        [](const CameraCommand&) { return reduceBrightness(); },
        [](const CameraCommand&) { return resetBrightness(); },
        [](const CameraCommand& c) { return setWbMode(c.a); },
        [](const CameraCommand&) { return setOnePushTrigger(); },
        [](const CameraCommand& c) { return setLuminance(c.a); },
        [](const CameraCommand& c) { return setContrast(c.a); },
        [](const CameraCommand& c) { return setHue(c.a); },
        [](const CameraCommand& c) { return imageFlip(c.a != 0); },
        [](const CameraCommand& c) { return imageMirror(c.a != 0); },
        [](const CameraCommand&) { return osdMenuToggle(); },
        [](const CameraCommand&) { return osdMenuEnter(); },
        [](const CameraCommand&) { return osdMenuBack(); },
        [](const CameraCommand& c) { return setMotionSync(c.a != 0); },
        [](const CameraCommand& c) { return setUpRightLimit(c.a, c.b); },
        [](const CameraCommand& c) { return setDownLeftLimit(c.a, c.b); },
        [](const CameraCommand& c) { return clearLimits(c.a != 0); },
        [](const CameraCommand& c) { return setTallyLamp(c.a != 0); },
    };
    // Compares the enum's last value with the count, not the table's contents or order. A new kind
    // needs its encoder at the matching position, because std::array fills entries left out at the
    // end with null.
    static_assert(int(K::TallyLamp) == CameraCommand::KindCount - 1, "one encoder per kind");
    // A negative kind becomes a huge unsigned number, so the one comparison below covers both
    // ends. A kind outside the table yields an empty packet.
    const size_t index = size_t(c.kind);
    return index < table.size() ? table[index](c) : QByteArray();
}
