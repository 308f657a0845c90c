/*
 * Turns the switcher's states into stored slot states, lamp commands and preset recalls. The
 * update method compares each slot with m_states and acts only on changes, while the repeat timer
 * and a link coming up resend lamps from the same stored states. Camera numbers start at 1, but
 * m_states and the hub's camera list are indexed from 0.
 */
#include "control/tallycontroller.h"

#include "base/appsettings.h"
#include "base/logcategories.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "control/commandgate.h"

#include <QTimer>

TallyController::TallyController(CameraHub* hub, AppSettings* settings, QObject* parent)
    : QObject(parent)
    , m_hub(hub)
    , m_settings(settings)
    , m_repeat(new QTimer(this))
{
    // Queued connections can carry a State in tallyChanged only once the type is registered.
    qRegisterMetaType<TallyController::State>();
    m_states.fill(State::None);
    m_repeat->setInterval(DefaultRepeatMs);
    connect(m_repeat, &QTimer::timeout, this, &TallyController::repeatLamps);
    // A link that comes up gets its lamp right away rather than at the next repeat, and without a
    // switcher too: a lamp the camera kept from an earlier session goes off.
    connect(m_hub, &CameraHub::cameraStateChanged, this, [this](int cameraNum, CameraHub::CameraState s) {
        if (s == CameraHub::CameraState::Connected)
            sendLamp(cameraNum);
    });
}

void TallyController::setRepeatIntervalMs(int ms) { m_repeat->setInterval(ms); }

int TallyController::repeatIntervalMs() const { return m_repeat->interval(); }

TallyController::State TallyController::state(int cameraNum) const
{
    if (cameraNum < 1 || cameraNum > SlotCount)
        return State::None;
    return m_states[size_t(cameraNum - 1)];
}

QString TallyController::text(State state)
{
    switch (state) {
    case State::Program:
        return QStringLiteral("program");
    case State::Preview:
        return QStringLiteral("preview");
    case State::None:
        break;
    }
    return QString();
}

QStringList TallyController::texts() const
{
    QStringList list;
    for (State s : m_states)
        list << text(s);
    return list;
}

bool TallyController::lampEnabled(int cameraNum) const
{
    // A slot without a camera gives null here, which counts as lamp disabled.
    CameraWrapper* camera = m_hub->cameras().value(cameraNum - 1);
    return camera && m_settings && m_settings->getTallyLamp(camera->getCameraId());
}

void TallyController::sendLamp(int cameraNum)
{
    if (!lampEnabled(cameraNum))
        return;
    // The lamp is lit for program alone; preview and none both switch it off.
    if (CameraWrapper* camera = m_hub->linkedCamera(cameraNum))
        CommandGate::sendTo(camera, CameraCommand::setTallyLamp(state(cameraNum) == State::Program));
}

void TallyController::update(const QVector<State>& states, bool switcherConnected)
{
    m_switcherConnected = switcherConnected;
    for (int num = 1; num <= SlotCount; ++num) {
        // A short list is padded: with three states, slots 4 to 8 become None.
        const State next = switcherConnected ? states.value(num - 1, State::None) : State::None;
        const State previous = m_states[size_t(num - 1)];
        if (next == previous)
            continue;
        // Stored before the signal and the lamp command, because sendLamp and listeners calling
        // state() read it back.
        m_states[size_t(num - 1)] = next;
        qCInfo(lcApp) << "camera" << num << "tally" << text(next);
        emit tallyChanged(num, next);
        // Going between None and Preview leaves the lamp off, so nothing is sent. Program to
        // Preview does send, to switch it off.
        if (next == State::Program || previous == State::Program)
            sendLamp(num);
        if (next == State::Preview) {
            CameraWrapper* camera = m_hub->cameras().value(num - 1);
            const int preset = camera && m_settings ? m_settings->getTallyPreviewPreset(camera->getCameraId()) : 0;
            // Reached only on the change into preview, so a camera staying there is not recalled
            // again at each update. A setting of 0 means no recall.
            if (preset > 0)
                m_hub->gate()->recallPresetOn(CameraHub::Origin::Desktop, num, preset);
        }
    }
    // Starting a running timer would restart its interval, and frequent updates could then put the
    // repeat off indefinitely.
    if (switcherConnected && !m_repeat->isActive())
        m_repeat->start();
    else if (!switcherConnected)
        m_repeat->stop();
}

void TallyController::repeatLamps()
{
    for (int num = 1; num <= SlotCount; ++num)
        sendLamp(num);
}
