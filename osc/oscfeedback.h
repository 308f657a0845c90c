#pragma once

#include "osc/oscmessage.h"

#include <QList>
#include <QString>

class CameraHub;

// The state a surface is shown, as the messages that carry it: the selected slot, each slot's
// name, link state and tally, and the current camera's preset names 1-9. Socket-free: the server
// sends all of it to a new subscriber and then what changed.
namespace OscFeedback {

constexpr int SlotCount = 8;
constexpr int PresetCount = 9;

QList<OscMessage> state(const CameraHub& hub);
// The messages of `after` that differ from those of `before` with the same address.
QList<OscMessage> changes(const QList<OscMessage>& before, const QList<OscMessage>& after);
// The words a surface shows for a slot's link.
QString stateWord(int cameraState);

} // namespace OscFeedback
