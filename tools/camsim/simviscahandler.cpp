/*
 * Answers one VISCA packet at a time on behalf of a camera model. handle checks the framing, then
 * the prefix lists that force a certain answer, then strips the first and last byte and gives the
 * body to inquiry when it starts with 09, otherwise to command. command changes the model and
 * returns whether it accepted the body, which handle turns into acknowledgement and completion or
 * a syntax error. inquiry only reads a state snapshot. Indexes in both count from the body, so
 * index 0 is the packet's second byte.
 */
#include "tools/camsim/simviscahandler.h"

#include "tools/camsim/simcameramodel.h"

#include <algorithm>
#include <initializer_list>

namespace {
// Lies outside 0 to 255, so it cannot be mistaken for a byte that a pattern expects.
constexpr int Any = -1;
// The VISCA speed ranges of a pan/tilt drive, which a strict camera enforces.
constexpr int MaxPanSpeed = 0x18;
// One less than the pan limit, so the two speeds have to be checked separately.
constexpr int MaxTiltSpeed = 0x17;

// The cast to quint8 matters: as a signed char, 0xA1 would be negative and would not equal the
// pattern's 0xA1. The index must lie inside the body.
int at(const QByteArray& body, int index) { return quint8(body.at(index)); }

// True when body has the pattern's length and bytes; Any accepts every byte.
bool matches(const QByteArray& body, std::initializer_list<int> pattern)
{
    // The length is compared first, which keeps at() in range below and lets callers index the
    // body freely after a match.
    if (body.size() != int(pattern.size()))
        return false;
    int i = 0;
    for (const int expected : pattern) {
        if (expected != Any && at(body, i) != expected)
            return false;
        ++i;
    }
    return true;
}

// Reads count one-digit bytes (0x00..0x0F), most significant first.
bool readDigits(const QByteArray& body, int from, int count, int* value)
{
    // 0F 0A reads as 0xFA. The result is stored only when all digits are good, so the caller's
    // value is unchanged on failure.
    int v = 0;
    for (int i = from; i < from + count; ++i) {
        if (at(body, i) > 0x0F)
            return false;
        v = (v << 4) | at(body, i);
    }
    *value = v;
    return true;
}

// 02 on, 03 off; -1 for anything else.
int onOff(int byte) { return byte == 0x02 ? 1 : (byte == 0x03 ? 0 : -1); }

bool startsWithAny(const QByteArray& packet, const QList<QByteArray>& prefixes)
{
    // An empty list matches nothing, so a switch that is not set has no effect.
    return std::any_of(prefixes.cbegin(), prefixes.cend(),
                       [&packet](const QByteArray& prefix) { return packet.startsWith(prefix); });
}

QByteArray frame(std::initializer_list<int> bytes)
{
    QByteArray f;
    for (const int b : bytes)
        f.append(char(b));
    return f;
}

QByteArray digitsReply(std::initializer_list<int> values)
{
    // Each value becomes four one-digit bytes, high digit first: 0x1234 goes out as 01 02 03 04.
    // Only the low 16 bits are sent, and no digit byte can be taken for the closing FF.
    QByteArray f = frame({0x90, 0x50});
    for (const int v : values) {
        for (int shift = 12; shift >= 0; shift -= 4)
            f.append(char((v >> shift) & 0x0F));
    }
    f.append(char(0xFF));
    return f;
}

struct LevelCommand
{
    int directCode; // 81 01 04 <code> 00 00 0p 0q FF
    int stepCode; // 81 01 04 <code> 00|02|03 FF: reset, up, down
    SimCameraModel::Level level;
};

// A row here gives a level both its direct and its step command; command loops over the table.
constexpr LevelCommand LevelCommands[] = {
    {0x4A, 0x0A, SimCameraModel::Level::Shutter},
    {0x4B, 0x0B, SimCameraModel::Level::Iris},
    {0x4D, 0x0D, SimCameraModel::Level::Bright},
};

struct PictureCommand
{
    int code; // 81 01 04 <code> 00 00 00 vv FF
    SimCameraModel::Level level;
};

constexpr PictureCommand PictureCommands[] = {
    {0xA1, SimCameraModel::Level::Luminance},
    {0xA2, SimCameraModel::Level::Contrast},
    {0x4F, SimCameraModel::Level::Hue},
};
} // namespace

SimViscaHandler::SimViscaHandler(SimCameraModel& camera)
    : m_camera(camera)
{ }

// The 90 says camera 1. A serial chain overwrites this byte with the address of the camera that
// answers.
QByteArray SimViscaHandler::ack() { return frame({0x90, 0x41, 0xFF}); }

QByteArray SimViscaHandler::completion() { return frame({0x90, 0x51, 0xFF}); }

QByteArray SimViscaHandler::syntaxError() { return frame({0x90, 0x60, 0x02, 0xFF}); }

// The low digit of 61 names the same socket 1 as the acknowledgement 41 and the completion 51.
QByteArray SimViscaHandler::notExecutable() { return frame({0x90, 0x61, 0x41, 0xFF}); }

QList<QByteArray> SimViscaHandler::handle(const QByteArray& packet, qint64 nowMs)
{
    // Three bytes are the least that leaves a body of one byte, which the test for 09 below reads.
    if (packet.size() < 3 || (quint8(packet.front()) & 0xF0) != 0x80 || quint8(packet.back()) != 0xFF)
        return {syntaxError()};
    // The four lists are tried in this order, so a prefix found in two of them gets the earlier
    // answer. None of them lets the packet reach the model.
    if (startsWithAny(packet, m_ignored))
        return {};
    if (startsWithAny(packet, m_refused))
        return {syntaxError()};
    // Accepted first and then failed, unlike the unacknowledged list below, which sends the error
    // alone.
    if (startsWithAny(packet, m_unexecutable))
        return {ack(), notExecutable()};
    if (startsWithAny(packet, m_unacknowledged))
        return {notExecutable()};
    // 81 09 04 47 FF becomes 09 04 47.
    const QByteArray body = packet.mid(1, packet.size() - 2);
    if (at(body, 0) == 0x09) {
        const QByteArray reply = inquiry(body, nowMs);
        // inquiry returns nothing for a question it does not know, and that becomes a syntax
        // error.
        return {reply.isEmpty() ? syntaxError() : reply};
    }
    // Both frames are returned at once; the completion does not wait for a movement to end.
    if (command(body, nowMs))
        return {ack(), completion()};
    return {syntaxError()};
}

bool SimViscaHandler::command(const QByteArray& body, qint64 nowMs)
{
    // Pan/tilt drive and preset speed share 01 06 01; only the length tells them apart.
    if (matches(body, {0x01, 0x06, 0x01, Any, Any, Any, Any})) {
        // Each axis has its own code: 1 and 2 are the two directions and 3 is stop. Other codes
        // are refused even when speeds are not strict.
        const int panCode = at(body, 5);
        const int tiltCode = at(body, 6);
        if (panCode < 1 || panCode > 3 || tiltCode < 1 || tiltCode > 3)
            return false;
        // Without strict speeds, values outside the ranges reach the model as they came.
        const bool speedsInRange
            = at(body, 3) >= 0x01 && at(body, 3) <= MaxPanSpeed && at(body, 4) >= 0x01 && at(body, 4) <= MaxTiltSpeed;
        if (m_strictSpeeds && !speedsInRange)
            return false;
        // Codes 1 and 2 map with opposite signs on the two axes: 01 01 gives pan -1 and tilt +1,
        // and 03 03 gives 0 for both.
        const int panDirection = panCode == 1 ? -1 : (panCode == 2 ? 1 : 0);
        const int tiltDirection = tiltCode == 1 ? 1 : (tiltCode == 2 ? -1 : 0);
        m_camera.drivePanTilt(nowMs, panDirection, at(body, 3), tiltDirection, at(body, 4));
        return true;
    }
    if (matches(body, {0x01, 0x06, 0x01, Any})) {
        // This range is enforced whether or not speeds are strict.
        if (at(body, 3) < 0x01 || at(body, 3) > 0x18)
            return false;
        m_camera.setPresetSpeed(at(body, 3));
        return true;
    }
    if (matches(body, {0x01, 0x06, 0x04})) {
        m_camera.goHome(nowMs);
        return true;
    }
    if (matches(body, {0x01, 0x04, 0x07, Any}) || matches(body, {0x01, 0x04, 0x08, Any})) {
        // Zoom: 2p tele, 3p wide. Focus: 2p far, 3p near. 02/03 are the standard-speed forms.
        const bool zoom = at(body, 2) == 0x07;
        const int code = at(body, 3);
        // Direction 0 stays when no form below fits, which makes the call a stop.
        int direction = 0;
        // The speed used by the 02 and 03 forms, which carry none of their own.
        int speed = 3;
        if (code == 0x02 || code == 0x03) {
            direction = code == 0x02 ? 1 : -1;
        } else if ((code >> 4) == 0x2 || (code >> 4) == 0x3) {
            direction = (code >> 4) == 0x2 ? 1 : -1;
            // The low digit is the speed: 0x27 drives zoom towards tele at 7. It is passed on
            // without a range check.
            speed = code & 0x0F;
        }
        // Any other code (an out-of-range speed wrapped past 8 bits) stops the drive.
        if (zoom)
            m_camera.driveZoom(nowMs, direction, speed);
        else
            m_camera.driveFocus(nowMs, -direction, speed); // far lowers the position
        return true;
    }
    if (matches(body, {0x01, 0x04, 0x38, Any})) {
        const int code = at(body, 3);
        // The toggle code 10 needs the present setting, so the state is read before anything is
        // changed.
        const SimCameraState s = m_camera.state(nowMs);
        if (code == 0x10)
            m_camera.setAutoFocus(!s.autoFocus);
        else if (onOff(code) >= 0)
            m_camera.setAutoFocus(onOff(code) == 1);
        else
            return false;
        return true;
    }
    if (matches(body, {0x0A, 0x04, 0x68, Any})) {
        if (onOff(at(body, 3)) < 0)
            return false;
        m_camera.setFocusLock(nowMs, onOff(at(body, 3)) == 1);
        return true;
    }
    if (matches(body, {0x01, 0x04, 0x3F, Any, Any})) {
        const int action = at(body, 3);
        const int preset = at(body, 4);
        // Checked before the action, so a number beyond the presets is refused for clear, store
        // and recall alike.
        if (preset >= SimCameraModel::PresetCount)
            return false;
        // Only recall treats the menu preset specially; clear and store pass its number to the
        // model like any other.
        switch (action) {
        case 0x00:
            m_camera.clearPreset(preset);
            return true;
        case 0x01:
            m_camera.storePreset(nowMs, preset);
            return true;
        case 0x02:
            // The menu preset opens or closes the on-screen menu instead of moving.
            if (preset == SimCameraModel::MenuPreset)
                m_camera.toggleMenu();
            else
                m_camera.recallPreset(nowMs, preset);
            return true;
        default:
            return false;
        }
    }
    for (const LevelCommand& c : LevelCommands) {
        int value = 0;
        // Shutter 01 04 4A 00 00 01 02 sets 0x12, which is 18. A digit above 0F makes this test
        // fail, and the body then ends as a syntax error.
        if (matches(body, {0x01, 0x04, c.directCode, 0x00, 0x00, Any, Any}) && readDigits(body, 5, 2, &value)) {
            m_camera.setLevel(c.level, value);
            return true;
        }
        if (matches(body, {0x01, 0x04, c.stepCode, Any})) {
            // The step code has already matched, so an unknown value is refused here without
            // trying the other tables.
            switch (at(body, 3)) {
            case 0x00:
                m_camera.resetLevel(c.level);
                return true;
            case 0x02:
                m_camera.stepLevel(c.level, 1);
                return true;
            case 0x03:
                m_camera.stepLevel(c.level, -1);
                return true;
            default:
                return false;
            }
        }
    }
    for (const PictureCommand& c : PictureCommands) {
        if (matches(body, {0x01, 0x04, c.code, 0x00, 0x00, 0x00, Any})) {
            // The value is one whole byte, not two digits, and it goes to the model without a
            // range check here.
            m_camera.setLevel(c.level, at(body, 6));
            return true;
        }
    }
    if (matches(body, {0x01, 0x04, 0x39, Any})) {
        if (!SimCameraModel::isValidAeMode(at(body, 3)))
            return false;
        m_camera.setAeMode(at(body, 3));
        return true;
    }
    if (matches(body, {0x01, 0x04, 0x35, Any})) {
        // Modes 00 to 10 hex are let through to the model.
        if (at(body, 3) > 0x10)
            return false;
        m_camera.setWbMode(at(body, 3));
        return true;
    }
    if (matches(body, {0x01, 0x04, 0x10, 0x05})) {
        m_camera.triggerOnePush();
        return true;
    }
    if (matches(body, {0x01, 0x04, 0x66, Any}) || matches(body, {0x01, 0x04, 0x61, Any})
        || matches(body, {0x0A, 0x11, 0x13, Any})) {
        // Flip, mirror and motion sync share the on/off byte at index 3, so one check covers them.
        const int on = onOff(at(body, 3));
        if (on < 0)
            return false;
        // Index 2 tells the three apart. It is 13 for motion sync, which is why the last branch
        // needs no test.
        if (at(body, 2) == 0x66)
            m_camera.setFlip(on == 1);
        else if (at(body, 2) == 0x61)
            m_camera.setMirror(on == 1);
        else
            m_camera.setMotionSync(on == 1);
        return true;
    }
    if (matches(body, {0x01, 0x7E, 0x01, 0x0A, 0x00, Any})) {
        const int on = onOff(at(body, 5));
        if (on < 0)
            return false;
        m_camera.setTallyLamp(on == 1);
        return true;
    }
    if (matches(body, {0x01, 0x06, 0x07, Any, Any, Any, Any, Any, Any, Any, Any, Any, Any})) {
        // 00 sets, 01 clears; 0W: 01 up/right, 00 down/left; then the pan and the tilt position.
        const int action = at(body, 3);
        const int corner = at(body, 4);
        int pan = 0;
        int tilt = 0;
        // Pan takes indexes 5 to 8 and tilt 9 to 12. The digits must be valid even for a clear,
        // which does not use the positions.
        if (action > 0x01 || corner > 0x01 || !readDigits(body, 5, 4, &pan) || !readDigits(body, 9, 4, &tilt))
            return false;
        if (action == 0x00)
            m_camera.setPanTiltLimit(nowMs, corner == 0x01, pan, tilt);
        else
            m_camera.clearPanTiltLimit(nowMs, corner == 0x01);
        return true;
    }
    if (matches(body, {0x01, 0x06, 0x06, 0x05})) {
        // Whether the menu is open is not checked here; the command is acknowledged either way.
        m_camera.menuEnter();
        return true;
    }
    if (matches(body, {0x01, 0x06, 0x06, 0x04})) {
        m_camera.menuBack();
        return true;
    }
    // Reached by a body of unknown form or length; handle answers it with a syntax error.
    return false;
}

QByteArray SimViscaHandler::inquiry(const QByteArray& body, qint64 nowMs) const
{
    // One snapshot serves the whole answer, so pan and tilt belong to the same moment.
    const SimCameraState s = m_camera.state(nowMs);
    if (matches(body, {0x09, 0x06, 0x12}))
        return digitsReply({s.pan, s.tilt});
    // Apart from the pan/tilt position, the questions known here are three bytes long and start
    // with 09 04.
    if (body.size() != 3 || at(body, 1) != 0x04)
        return {};
    switch (at(body, 2)) {
    case 0x00:
        return frame({0x90, 0x50, 0x02, 0xFF}); // power on
    case 0x47:
        return digitsReply({s.zoom});
    case 0x48:
        return digitsReply({s.focus});
    case 0x38:
        // The same 02 and 03 that the autofocus command takes.
        return frame({0x90, 0x50, s.autoFocus ? 0x02 : 0x03, 0xFF});
    case 0x4A:
        // Split into two digits in the layout of the direct command: 0x12 goes out as 01 02.
        return frame({0x90, 0x50, 0x00, 0x00, s.shutter >> 4, s.shutter & 0x0F, 0xFF});
    case 0x4B:
        return frame({0x90, 0x50, 0x00, 0x00, s.iris >> 4, s.iris & 0x0F, 0xFF});
    case 0x4D:
        return frame({0x90, 0x50, s.bright, 0xFF});
    case 0xA1:
        // The value fills the last byte whole, matching the picture command's vv.
        return frame({0x90, 0x50, 0x00, 0x00, 0x00, s.luminance, 0xFF});
    case 0xA2:
        return frame({0x90, 0x50, 0x00, 0x00, 0x00, s.contrast, 0xFF});
    case 0x4F:
        return frame({0x90, 0x50, 0x00, 0x00, 0x00, s.hue, 0xFF});
    case 0x39:
        return frame({0x90, 0x50, s.aeMode, 0xFF});
    case 0x35:
        return frame({0x90, 0x50, s.wbMode, 0xFF});
    default:
        return {};
    }
}
