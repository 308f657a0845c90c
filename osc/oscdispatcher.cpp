/*
 * Turns an OSC message into a bounded OscCommand and carries such a command out on the camera hub.
 * decode() finds the address in a table of small decoders, which clamp the arguments and give
 * nothing when one is missing or unusable. run() then switches on the command's kind; drives pass
 * through the hub's command gate marked with the OSC origin, and a refusal the gate signals
 * meanwhile becomes the returned text. Decoding uses no hub and no dispatcher object, so it can
 * run on its own.
 */
#include "osc/oscdispatcher.h"

#include "control/camerahub.h"
#include "control/camerasettingsmodel.h"
#include "control/commandgate.h"
#include "control/presetcontroller.h"
#include "osc/oscmessage.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// Float arguments carry about seven digits: 1/3 of 24 lands on 8.0000002 and still means 8.
constexpr double ShareTolerance = 1e-4;

// Clamps before rounding, so a huge or infinite value never reaches lround. Halves round away from
// zero: 2.5 becomes 3. NaN must be kept out beforehand, as OscMessage::number() does.
int whole(double value, int low, int high) { return int(std::lround(std::clamp(value, double(low), double(high)))); }

int sign(double value) { return value > 0 ? 1 : value < 0 ? -1 : 0; }

using Kind = OscCommand::Kind;

// Decodes the commands that carry one number. Out of range is no error: with the limits 1 and 8,
// 12 selects 8 and 0 selects 1.
std::optional<OscCommand> withNumber(Kind kind, const OscMessage& m, int low, int high)
{
    const std::optional<double> v = m.number(0);
    if (!v)
        return std::nullopt;
    OscCommand c;
    c.kind = kind;
    c.number = whole(*v, low, high);
    return c;
}

// Zoom and focus: the sign is the direction, the size the speed 0-7.
std::optional<OscCommand> lensDrive(Kind kind, const OscMessage& m)
{
    const std::optional<double> v = m.number(0);
    if (!v)
        return std::nullopt;
    const double velocity = std::clamp(*v, -1.0, 1.0);
    OscCommand c;
    c.kind = kind;
    c.direction = sign(velocity);
    // Zero leaves speed at 0 and means stop. listShare() counts from 1 and lens speeds from 0,
    // hence the minus one: with eight speeds, 0.5 is share 4 and so speed 3.
    if (c.direction != 0)
        c.speed = OscDispatcher::listShare(velocity, CameraHub::ZoomFocusSpeedCount) - 1;
    return c;
}

// Both axes are needed; a message with only one is dropped. Each axis is scaled to its own list,
// so 0.5 on both gives pan 12 of 24 and tilt 10 of 20.
std::optional<OscCommand> panTilt(const OscMessage& m)
{
    const std::optional<double> x = m.number(0);
    const std::optional<double> y = m.number(1);
    if (!x || !y)
        return std::nullopt;
    const double pan = std::clamp(*x, -1.0, 1.0);
    const double tilt = std::clamp(*y, -1.0, 1.0);
    OscCommand c;
    c.kind = Kind::PanTilt;
    c.panDirection = sign(pan);
    c.tiltDirection = sign(tilt);
    // An axis at rest must skip listShare(), which returns at least 1 even for zero.
    if (c.panDirection != 0)
        c.panSpeed = OscDispatcher::listShare(pan, CameraHub::PanSpeedCount);
    if (c.tiltDirection != 0)
        c.tiltSpeed = OscDispatcher::listShare(tilt, CameraHub::TiltSpeedCount);
    return c;
}

std::optional<OscCommand> home(const OscMessage& m)
{
    // A surface's button sends 1 when pressed and 0 when let go; only the press acts.
    if (m.count() > 0) {
        // The address without an argument counts as a press, while an argument that is not a
        // number drops the message.
        const std::optional<double> v = m.number(0);
        if (!v || *v == 0)
            return std::nullopt;
    }
    return OscCommand {Kind::Home};
}

using Decoder = std::optional<OscCommand> (*)(const OscMessage&);

// The table is built on first use and then shared. Its lambdas capture nothing, which lets them
// convert to the same plain function pointer as the named decoders.
const QHash<QByteArray, Decoder>& decoders()
{
    static const QHash<QByteArray, Decoder> table {
        {"/camvela/camera",
         [](const OscMessage& m) { return withNumber(Kind::SelectCamera, m, 1, OscDispatcher::SlotCount); }},
        {"/camvela/pantilt", panTilt},
        {"/camvela/zoom", [](const OscMessage& m) { return lensDrive(Kind::Zoom, m); }},
        {"/camvela/focus", [](const OscMessage& m) { return lensDrive(Kind::Focus, m); }},
        {"/camvela/home", home},
        {"/camvela/autofocus", [](const OscMessage& m) { return withNumber(Kind::AutoFocus, m, 0, 1); }},
        {"/camvela/preset/recall",
         [](const OscMessage& m) {
             return withNumber(Kind::RecallPreset, m, OscDispatcher::MinPreset, OscDispatcher::MaxPreset);
         }},
        {"/camvela/preset/set",
         [](const OscMessage& m) {
             return withNumber(Kind::StorePreset, m, OscDispatcher::MinPreset, OscDispatcher::MaxPreset);
         }},
        {"/camvela/subscribe", [](const OscMessage& m) { return withNumber(Kind::Subscribe, m, 1, 65535); }},
        {"/camvela/unsubscribe", [](const OscMessage& m) { return withNumber(Kind::Unsubscribe, m, 1, 65535); }},
    };
    return table;
}

} // namespace

std::optional<OscCommand> OscDispatcher::decode(const OscMessage& message)
{
    // The lookup is an exact match, so OSC address patterns with wildcards find nothing. An
    // unknown address yields a null pointer, tested before the call.
    const Decoder decoder = decoders().value(message.address());
    return decoder ? decoder(message) : std::nullopt;
}

// The sign is ignored and the share rounded up, so the slightest push still moves: of 24 entries,
// 0.02 is 0.48 and gives 1, and 0.34 is 8.16 and gives 9. The tolerance is taken off before
// rounding, or 8.0000002 would become 9.
int OscDispatcher::listShare(double velocity, int count)
{
    const double share = std::min(std::abs(velocity), 1.0) * count;
    return std::clamp(int(std::ceil(share - ShareTolerance)), 1, count);
}

OscDispatcher::OscDispatcher(CameraHub* hub)
    : m_hub(hub)
{ }

// Setting an empty function brings back the hub's own selection.
void OscDispatcher::setCameraSelector(std::function<void(int)> select) { m_select = std::move(select); }

QString OscDispatcher::run(const OscCommand& command)
{
    QString refusal;
    // The connection ends with this object. It is declared after the text the lambda writes to, so
    // it is destroyed first and no later refusal can write to a dead variable. If several refusals
    // come during one command, the last is returned.
    QObject guard;
    QObject::connect(m_hub->gate(), &CommandGate::refused, &guard,
                     [&refusal](const QString& reason) { refusal = reason; });
    switch (command.kind) {
    case Kind::SelectCamera:
        if (m_select)
            m_select(command.number);
        else
            m_hub->selectCamera(command.number);
        break;
    case Kind::PanTilt:
        // Both axes at zero are a stop, which goes to the gate without an origin, unlike a drive.
        if (command.panDirection == 0 && command.tiltDirection == 0)
            m_hub->gate()->stopMoving();
        else
            m_hub->gate()->moveAt(CameraHub::Origin::Osc, command.panDirection, command.tiltDirection, command.panSpeed,
                                  command.tiltSpeed);
        break;
    case Kind::Zoom:
        if (command.direction > 0)
            m_hub->gate()->zoomIn(CameraHub::Origin::Osc, command.speed);
        else if (command.direction < 0)
            m_hub->gate()->zoomOut(CameraHub::Origin::Osc, command.speed);
        else
            m_hub->gate()->stopZooming();
        break;
    case Kind::Focus:
        // The camera's "out" is far.
        if (command.direction > 0)
            m_hub->gate()->focusOut(CameraHub::Origin::Osc, command.speed);
        else if (command.direction < 0)
            m_hub->gate()->focusIn(CameraHub::Origin::Osc, command.speed);
        else
            m_hub->gate()->stopFocusing();
        break;
    case Kind::Home:
        m_hub->gate()->moveHome(CameraHub::Origin::Osc);
        break;
    case Kind::AutoFocus:
        // Like a click on the box: only with a connected camera, and not while the focus is locked.
        if (m_hub->isConnected() && m_hub->settingsModel()->autoFocusAvailable())
            m_hub->settingsModel()->setAutoFocus(command.number != 0);
        break;
    case Kind::RecallPreset:
        m_hub->gate()->recallPreset(CameraHub::Origin::Osc, command.number);
        break;
    case Kind::StorePreset: {
        // As the window's Set mode: the snapshot of presets 1-6, the preset, and its values under
        // the name it has, since a surface sends no name.
        PresetController* presets = m_hub->presets();
        // The values are saved only once storeInCamera() has returned true, so a failed store
        // leaves the saved ones as they were.
        if (m_hub->isConnected() && presets->storeInCamera(command.number))
            presets->savePresetSettings(command.number, presets->presetName(command.number));
        break;
    }
    // A command carries a port but not the sender's host, so there is nothing to do for these
    // here.
    case Kind::Subscribe:
    case Kind::Unsubscribe:
        break;
    }
    return refusal;
}
