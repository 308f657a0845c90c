/*
 * Renders the hub's present state as a list of OSC messages and finds which messages differ
 * between two such lists. state() builds the same addresses in the same order each time, with an
 * empty name or a fallback word where there is nothing to tell, so changes() can pair messages by
 * address. Nothing is kept between calls: the caller holds the earlier list.
 */
#include "osc/oscfeedback.h"

#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "control/presetcontroller.h"
#include "control/tallycontroller.h"

#include <QHash>

namespace OscFeedback {

// With no default in the switch, a compiler can warn when a state is added without a word. A
// number outside the enum reaches the last return.
QString stateWord(int cameraState)
{
    switch (CameraHub::CameraState(cameraState)) {
    case CameraHub::CameraState::NotConfigured:
        return QStringLiteral("not configured");
    case CameraHub::CameraState::Idle:
        return QStringLiteral("not connected");
    case CameraHub::CameraState::Connecting:
        return QStringLiteral("connecting");
    case CameraHub::CameraState::Connected:
        return QStringLiteral("connected");
    case CameraHub::CameraState::NotResponding:
        return QStringLiteral("not responding");
    case CameraHub::CameraState::Reconnecting:
        return QStringLiteral("reconnecting");
    case CameraHub::CameraState::Unreachable:
        return QStringLiteral("unreachable");
    case CameraHub::CameraState::LoginRefused:
        return QStringLiteral("login refused");
    }
    return QStringLiteral("not configured");
}

namespace {

QString tallyWord(TallyController::State state)
{
    switch (state) {
    case TallyController::State::Program:
        return QStringLiteral("program");
    case TallyController::State::Preview:
        return QStringLiteral("preview");
    case TallyController::State::None:
        break;
    }
    return QStringLiteral("off");
}

OscMessage text(const QByteArray& address, const QString& value)
{
    return OscMessage(address, {OscArgument::string(value)});
}

} // namespace

QList<OscMessage> state(const CameraHub& hub)
{
    QList<OscMessage> messages;
    messages.append(OscMessage("/camvela/selected", {OscArgument::int32(hub.currentCameraNum())}));
    const QList<CameraWrapper*> cameras = hub.cameras();
    for (int num = 1; num <= SlotCount; ++num) {
        const QByteArray slot = "/camvela/camera/" + QByteArray::number(num);
        // Slots count from 1 and the list from 0. Past the end value() gives null, so a short list
        // still fills all slots, with empty names.
        CameraWrapper* camera = cameras.value(num - 1);
        messages.append(text(slot + "/name", camera ? camera->getCameraName() : QString()));
        messages.append(text(slot + "/state", stateWord(int(hub.cameraState(num)))));
        const TallyController* tally = hub.tally();
        messages.append(text(slot + "/tally", tallyWord(tally ? tally->state(num) : TallyController::State::None)));
    }
    for (int num = 1; num <= PresetCount; ++num) {
        // With no current camera the names go out empty, which replaces those of the camera shown
        // before.
        const QString name = hub.currentCamera() ? hub.presets()->presetName(num) : QString();
        messages.append(text("/camvela/preset/" + QByteArray::number(num) + "/name", name));
    }
    return messages;
}

// The result keeps the order of `after`. An address found only in `before` is not reported, and an
// empty `before` returns everything.
QList<OscMessage> changes(const QList<OscMessage>& before, const QList<OscMessage>& after)
{
    // The pointers refer to messages inside `before`, which stays unchanged for the whole call.
    QHash<QByteArray, const OscMessage*> previous;
    for (const OscMessage& m : before)
        previous.insert(m.address(), &m);
    QList<OscMessage> changed;
    for (const OscMessage& m : after) {
        const OscMessage* old = previous.value(m.address());
        if (!old || *old != m)
            changed.append(m);
    }
    return changed;
}

} // namespace OscFeedback
