/*
 * Keeps one camera current, follows its link through reports and timers, and leaves the other
 * cameras' links to the watcher. Selecting a camera starts an attempt; the camera's reports then
 * either bring the link up through adoptOpenLink or lead to retries through firstConnectionFailed
 * and scheduleReconnect. m_link, m_attempt and m_loginRefused together describe the current
 * camera, and refreshStates must follow a change to them so that the slot states and their signal
 * keep up. After a connection the first complete status cycle fills the controls once.
 */
#include "control/camerahub.h"

#include "base/appsettings.h"
#include "base/logcategories.h"
#include "camera/camerawrapper.h"
#include "control/applog.h"
#include "control/camerasettingsmodel.h"
#include "control/camerawatcher.h"
#include "control/commandgate.h"
#include "control/presetcontroller.h"
#include "control/tallycontroller.h"
#include "control/texttables.h"

#include <QTimer>

namespace {

QString banner(const QString& word) { return QString(35, QLatin1Char('-')) + word + QString(36, QLatin1Char('-')); }

} // namespace

CameraHub::CameraHub(AppSettings* settings, QObject* parent)
    : CameraHub(settings, CameraTimings {}, parent)
{ }

// The helpers receive the hub while it is still being built. Members are initialised in
// declaration order, so a helper's constructor must not ask the hub for one declared after it,
// such as the model.
CameraHub::CameraHub(AppSettings* settings, const CameraTimings& timings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_timings(timings)
    , m_reconnectDelayMs(timings.reconnectFirstDelayMs)
    , m_reconnectTimer(new QTimer(this))
    , m_attemptTimer(new QTimer(this))
    , m_presets(new PresetController(this, settings, timings, this))
    , m_watcher(new CameraWatcher(timings, this))
    , m_tally(new TallyController(this, settings, this))
    , m_gate(new CommandGate(this))
    , m_model(new CameraSettingsModel(this))
{
    // The setting is read each time the watcher asks, so a change to it needs no new wiring.
    m_watcher->setReconnectEnabled([this] { return isReconnectEnabled(); });
    connect(m_watcher, &CameraWatcher::stateChanged, this, &CameraHub::refreshStates);
    // Registered by type so that these values can travel through queued connections.
    qRegisterMetaType<CameraHub::CameraState>();
    qRegisterMetaType<CameraError>();
    m_states.fill(CameraState::NotConfigured);
    m_reconnectTimer->setSingleShot(true);
    m_attemptTimer->setSingleShot(true);
    m_attemptTimer->setInterval(timings.reconnectAttemptTimeoutMs);
    connect(m_reconnectTimer, &QTimer::timeout, this, &CameraHub::attemptReconnect);
    // Covers an attempt that brings neither a connection nor a failure report; without it the
    // retries would stall there.
    connect(m_attemptTimer, &QTimer::timeout, this, [this] {
        qCInfo(lcApp) << "reconnection attempt timed out";
        scheduleReconnect();
    });
}

CameraHub::~CameraHub() = default;

// Slot states

CameraHub::CameraState CameraHub::cameraState(int cameraNum) const
{
    if (cameraNum < 1 || cameraNum > SlotCount)
        return CameraState::NotConfigured;
    return m_states[size_t(cameraNum - 1)];
}

// Decides in order of precedence: an empty or unconfigured slot first, then the watcher's view for
// a camera that is not current, then the current camera's link, and last its connection attempt. A
// refused login wins over Reconnecting and Unreachable, so a lost link whose retry fails on the
// password shows LoginRefused.
CameraHub::CameraState CameraHub::computeState(int cameraNum) const
{
    CameraWrapper* camera = m_cameras.value(cameraNum - 1);
    if (!camera || !camera->isConfigured())
        return CameraState::NotConfigured;
    if (camera != m_current) {
        switch (m_watcher->state(camera)) {
        case CameraWatcher::State::NotWatched:
            return CameraState::Idle;
        case CameraWatcher::State::Connecting:
            return CameraState::Connecting;
        case CameraWatcher::State::Connected:
            return CameraState::Connected;
        case CameraWatcher::State::NotResponding:
            return CameraState::NotResponding;
        case CameraWatcher::State::Reconnecting:
            return CameraState::Reconnecting;
        case CameraWatcher::State::Unreachable:
            return CameraState::Unreachable;
        case CameraWatcher::State::LoginRefused:
            return CameraState::LoginRefused;
        }
        return CameraState::Idle;
    }
    switch (m_link) {
    case Link::Connected:
        return camera->isResponding() ? CameraState::Connected : CameraState::NotResponding;
    case Link::Reconnecting:
        return m_loginRefused ? CameraState::LoginRefused : CameraState::Reconnecting;
    case Link::Disconnected:
        break;
    }
    switch (m_attempt) {
    case Attempt::Connecting:
        return CameraState::Connecting;
    case Attempt::Failed:
        return m_loginRefused ? CameraState::LoginRefused : CameraState::Unreachable;
    case Attempt::None:
        break;
    }
    return CameraState::Idle;
}

void CameraHub::refreshStates()
{
    for (int num = 1; num <= SlotCount; ++num) {
        const CameraState state = computeState(num);
        if (state == m_states[size_t(num - 1)])
            continue;
        // Stored before the signal, so a receiver that calls cameraState sees the new value, and a
        // nested refresh does not announce the same change again.
        m_states[size_t(num - 1)] = state;
        emit cameraStateChanged(num, state);
    }
}

QString CameraHub::cameraStateText(CameraState state)
{
    switch (state) {
    case CameraState::NotConfigured:
        return tr("Not configured");
    case CameraState::Idle:
        return tr("Not connected");
    case CameraState::Connecting:
        return tr("Connecting");
    case CameraState::Connected:
        return tr("Connected");
    case CameraState::NotResponding:
        return tr("Not responding");
    case CameraState::Reconnecting:
        return tr("Reconnecting");
    case CameraState::Unreachable:
        return tr("Unreachable");
    case CameraState::LoginRefused:
        return tr("User name or password refused");
    }
    return QString();
}

void CameraHub::onCameraFailed(const CameraError& error)
{
    if (!error.isLinkFailure() || !isCurrentReport())
        return;
    // Set before the branches below, because both firstConnectionFailed and scheduleReconnect
    // choose their waiting time by it.
    m_loginRefused = error.kind == CameraError::Kind::Login;
    if (m_link == Link::Disconnected && m_attempt == Attempt::Connecting)
        firstConnectionFailed();
    else if (isRetrying() && m_attemptTimer->isActive())
        scheduleReconnect();
    refreshStates();
}

void CameraHub::onCameraRespondingChanged(bool responding)
{
    // Stricter than isCurrentReport: a call that no camera's signal caused is ignored here, as is
    // a report arriving while the link is not up.
    CameraWrapper* camera = reporter();
    if (!camera || camera != m_current || m_link != Link::Connected)
        return;
    const QString who = QStringLiteral("%1 (%2)").arg(camera->getCameraName(), camera->getCameraId());
    if (responding) {
        qCInfo(lcApp).noquote() << "camera" << who << "answers again";
        log(banner(QStringLiteral("Connected")));
    } else {
        qCWarning(lcApp).noquote() << "camera" << who << "is not responding";
        log(QStringLiteral("Camera %1 is not responding").arg(who));
    }
    refreshStates();
}

// Cameras and selection

void CameraHub::setCameras(const QList<CameraWrapper*>& cameras)
{
    // Motion ends while the old list still stands, before any slot changes its camera.
    m_gate->endAllMotion(QStringLiteral("camera list rebuilt"));
    m_cameras.clear();
    for (CameraWrapper* camera : cameras) {
        // Null entries are kept, because the index in the list is the slot number minus one.
        m_cameras.append(camera);
        if (!camera)
            continue;
        connect(camera, &CameraWrapper::clientFailed, this, &CameraHub::onCameraFailed, Qt::UniqueConnection);
        connect(camera, &CameraWrapper::respondingChanged, this, &CameraHub::onCameraRespondingChanged,
                Qt::UniqueConnection);
    }
    if (m_current && !cameras.contains(m_current.data())) {
        // No pending retry may outlive the camera it was meant for.
        m_reconnectTimer->stop();
        m_attemptTimer->stop();
        m_current = nullptr;
        m_attempt = Attempt::None;
        m_link = Link::Disconnected;
        m_fill = FillState::Normal;
        emit linkChanged(m_link);
        m_presets->reloadTitles();
        m_model->forgetExposure();
    }
    updateWatching();
    refreshStates();
    emit camerasChanged();
}

// Tells whether the watcher, not the hub, should hold this camera's link. The answer depends on
// m_current, so that must be up to date first: selectCamera clears it before asking about the
// previous camera.
bool CameraHub::shouldWatch(CameraWrapper* camera) const
{
    // A USB camera is opened only while current; every networked one (VISCA, ONVIF) keeps a link.
    return camera && camera != m_current && m_settings && m_settings->getWatchAllCameras()
        && camera->getType() != USB_CAMERA && camera->isConfigured();
}

void CameraHub::updateWatching()
{
    for (CameraWrapper* camera : m_watcher->watched()) {
        // Membership is tested separately, since a camera taken out of the list may still meet
        // every condition of shouldWatch.
        if (!m_cameras.contains(camera) || !shouldWatch(camera))
            m_watcher->unwatch(camera);
    }
    for (const QPointer<CameraWrapper>& camera : m_cameras) {
        if (shouldWatch(camera.data()))
            m_watcher->watch(camera.data());
    }
    refreshStates();
}

CameraWrapper* CameraHub::linkedCamera(int cameraNum) const
{
    CameraWrapper* camera = m_cameras.value(cameraNum - 1);
    if (!camera)
        return nullptr;
    if (camera == m_current)
        return isConnected() ? camera : nullptr;
    const CameraWatcher::State s = m_watcher->state(camera);
    // NotResponding counts as linked because the link itself is still up; this matches the current
    // camera, whose m_link stays Connected while it is silent.
    return s == CameraWatcher::State::Connected || s == CameraWatcher::State::NotResponding ? camera : nullptr;
}

QList<CameraWrapper*> CameraHub::cameras() const
{
    QList<CameraWrapper*> list;
    for (const QPointer<CameraWrapper>& camera : m_cameras)
        list.append(camera.data());
    return list;
}

int CameraHub::currentCameraNum() const
{
    if (!m_current)
        return 0;
    for (int i = 0; i < m_cameras.size(); ++i) {
        if (m_cameras.at(i) == m_current)
            return i + 1;
    }
    // Reached when setCurrentCamera was given a camera that is not in the list.
    return 0;
}

void CameraHub::setCurrentCamera(CameraWrapper* camera)
{
    if (camera != m_current)
        m_model->forgetExposure();
    m_current = camera;
    m_attempt = Attempt::None;
    m_retried = false;
    m_loginRefused = false;
    m_reconnectTimer->stop();
    m_attemptTimer->stop();
    if (m_link != Link::Disconnected) {
        // The new camera and the cleared attempt are already in place, so receivers of linkChanged
        // do not see the old selection.
        m_link = Link::Disconnected;
        emit linkChanged(m_link);
    }
    m_presets->reloadTitles();
    refreshStates();
}

CameraWrapper* CameraHub::connectedCamera() const { return isConnected() ? m_current.data() : nullptr; }

CameraWrapper* CameraHub::sendingCamera() const
{
    // Blocks sending only while the views take over the camera's values. During AwaitingFirstCycle
    // commands still go out.
    return m_fill == FillState::FirstCycleComplete ? nullptr : connectedCamera();
}

bool CameraHub::isReconnectEnabled() const { return m_settings && m_settings->getAutoReconnect(); }

void CameraHub::selectCamera(int cameraNum)
{
    // An unconfigured slot would connect to this machine; the current camera stays as it is.
    CameraWrapper* next = m_cameras.value(cameraNum - 1);
    // Only a camera without a configuration is refused. An empty slot or a number outside the list
    // gives null, passes this test and ends with no camera selected.
    if (next && !next->isConfigured()) {
        qCInfo(lcApp) << "camera" << cameraNum << "is not configured";
        emit cameraNotConfigured(cameraNum);
        return;
    }
    // Whatever was driving stops before the camera it drove is let go.
    m_gate->endAllMotion(QStringLiteral("camera %1 chosen").arg(cameraNum));
    emit selectionChanged(cameraNum);
    m_reconnectTimer->stop();
    m_attemptTimer->stop();

    // The pointer is saved because dropCurrent(false) clears m_current, and the previous camera is
    // still needed to close its link or hand it to the watcher. Choosing the same camera again
    // disconnects it first, so it starts a new session.
    if (CameraWrapper* previous = m_current.data()) {
        // Let go first: the camera's report of its own disconnection, now or once its socket has
        // flushed (possibly when it is current again), is then no longer the current one's.
        if (m_link == Link::Connected)
            dropCurrent(false);
        m_current = nullptr;
        m_link = Link::Disconnected;
        // A watched camera keeps its open link; the watcher reconnects one that is down.
        if (previous == next || !shouldWatch(previous) || !previous->isLinkOpen())
            previous->disconnectCamera();
        if (previous != next && shouldWatch(previous))
            m_watcher->watch(previous);
    }

    m_current = next;
    m_link = Link::Disconnected;
    // Taken back from the watcher before the hub uses it, so that the two do not both manage one
    // link. The result tells whether that link is already open and can be adopted without
    // reconnecting.
    const bool open = m_watcher->release(next);
    if (m_current)
        m_current->setLightPolling(false);
    // Must be set before connectCamera: a failure counts as the first one only while the attempt
    // is Connecting, even if it is reported from inside that call.
    m_attempt = m_current ? Attempt::Connecting : Attempt::None;
    m_retried = false;
    m_loginRefused = false;
    m_presets->reloadTitles();
    refreshStates();
    // Nothing the previous camera said stays on show.
    m_model->forgetExposure();
    emit statusUpdated(false);
    if (!m_current)
        return;
    if (open)
        adoptOpenLink();
    else
        m_current->connectCamera();
}

// Camera reports

CameraWrapper* CameraHub::reporter() const { return qobject_cast<CameraWrapper*>(sender()); }

// A direct call has no sending camera and counts as a report of the current one. A report from
// another camera is turned away, and so is every report while no camera is current.
bool CameraHub::isCurrentReport() const
{
    CameraWrapper* from = reporter();
    return m_current && (!from || from == m_current);
}

void CameraHub::onCameraCapabilitiesChanged()
{
    if (isCurrentReport())
        emit capabilitiesChanged();
}

void CameraHub::onCameraConnected()
{
    if (!isCurrentReport())
        return;
    adoptOpenLink();
}

// The current camera's link is up: announced by the camera, or kept open by the watcher.
void CameraHub::adoptOpenLink()
{
    // Success ends both timers and resets the delay, so the next lost link starts again from the
    // shortest wait. The link and fill states are set before linkChanged is emitted, so its
    // receivers already find the camera connected and the first cycle awaited.
    m_reconnectTimer->stop();
    m_attemptTimer->stop();
    m_reconnectDelayMs = m_timings.reconnectFirstDelayMs;
    log(banner(QStringLiteral("Connected")));
    m_link = Link::Connected;
    m_attempt = Attempt::None;
    m_retried = false;
    m_loginRefused = false;
    m_model->setFocusButtonsEnabled(false);
    m_fill = FillState::AwaitingFirstCycle;
    m_model->loadSpeeds();
    emit linkChanged(m_link);
    refreshStates();
    emit deviceInfoChanged(m_current->getDeviceName(), m_current->getSerialNumber());
}

// The same report has three meanings. While first connecting it is the first failure, during a
// running retry it is a failed attempt, and on an established link it is a loss. Other cases, such
// as a disconnection reported between two attempts, change nothing.
void CameraHub::onCameraDisconnected()
{
    if (!isCurrentReport())
        return;
    if (m_link != Link::Connected) {
        if (m_attempt == Attempt::Connecting && m_link == Link::Disconnected)
            // A connection that never came up.
            firstConnectionFailed();
        else if (isRetrying() && m_attemptTimer->isActive())
            // An attempt that failed.
            scheduleReconnect();
        return;
    }
    // With reconnection off this also deselects the camera, and the operator has to choose it
    // again.
    dropCurrent(isReconnectEnabled());
}

void CameraHub::onCameraError()
{
    // The attempt timer runs only during a retry, so it marks one in progress. The first report of
    // a failure stops it, and later reports of the same failure then do nothing.
    if (isCurrentReport() && isRetrying() && m_attemptTimer->isActive())
        scheduleReconnect();
}

// A null camera gives true, so an error without a camera behind it is shown.
bool CameraHub::shouldReportError(CameraWrapper* camera) const
{
    // Watched cameras fail and retry in the background; their light tells.
    if (camera && camera != m_current && m_watcher->isWatched(camera))
        return false;
    // So does the current camera while it is tried again; its first failure was told.
    return !(camera && camera == m_current
             && (m_link == Link::Reconnecting || (m_attempt == Attempt::Failed && m_retried)));
}

void CameraHub::firstConnectionFailed()
{
    // Moving from Connecting to Failed also keeps a second report of the same failure from coming
    // here again. Failed is needed for isRetrying to hold while the link is Disconnected.
    m_attempt = Attempt::Failed;
    refreshStates();
    if (!isReconnectEnabled() || m_reconnectTimer->isActive())
        return;
    qCInfo(lcApp) << "camera" << m_current->getCameraId() << "unreachable; trying again until it answers";
    m_reconnectDelayMs = m_timings.reconnectFirstDelayMs;
    m_reconnectTimer->start(m_loginRefused ? m_timings.loginRetryDelayMs : m_reconnectDelayMs);
}

// Guards every step of the retry cycle. It is asked again when a timer fires, since the selection,
// the link or the setting may have changed during the wait.
bool CameraHub::isRetrying() const
{
    return m_current
        && (m_link == Link::Reconnecting
            || (m_link == Link::Disconnected && m_attempt == Attempt::Failed && isReconnectEnabled()));
}

// Needs a current camera when keepForReconnect is true, because its id is logged and the retries
// act on it. With false m_current is cleared, so a caller that still needs the camera must hold
// its own pointer. The signals come last, once the new state is complete.
void CameraHub::dropCurrent(bool keepForReconnect)
{
    log(banner(QStringLiteral("Disconnected")));
    m_fill = FillState::Normal;
    m_model->setFocusButtonsEnabled(false);
    if (keepForReconnect) {
        log(banner(QStringLiteral("Reconnecting")));
        qCInfo(lcApp) << "camera" << m_current->getCameraId() << "lost; reconnecting";
        m_link = Link::Reconnecting;
        m_reconnectDelayMs = m_timings.reconnectFirstDelayMs;
        m_reconnectTimer->start(m_reconnectDelayMs);
    } else {
        m_link = Link::Disconnected;
        m_attempt = Attempt::None;
        m_current = nullptr;
        m_model->forgetExposure();
    }
    emit linkChanged(m_link);
    refreshStates();
    // The lost link's values are gone from the camera; the views show that.
    emit statusUpdated(false);
}

void CameraHub::scheduleReconnect()
{
    m_attemptTimer->stop();
    // A wait already running is left alone; otherwise two reports of one failure would double the
    // delay twice.
    if (!isRetrying() || m_reconnectTimer->isActive())
        return;
    // With a first delay of 1000 and a limit of 5000, the waits are 1000, 2000, 4000, 5000 and
    // then 5000 each time. The value keeps growing during refused logins too, although the wait
    // then comes from loginRetryDelayMs.
    m_reconnectDelayMs = qMin(m_reconnectDelayMs * 2, m_timings.reconnectMaxDelayMs);
    // A refused account is not hammered: cameras lock it.
    m_reconnectTimer->start(m_loginRefused ? m_timings.loginRetryDelayMs : m_reconnectDelayMs);
}

void CameraHub::attemptReconnect()
{
    if (!isRetrying())
        return;
    qCInfo(lcApp) << "reconnecting to" << m_current->getCameraId();
    // True only when the camera has not been connected since it was chosen. After a lost link,
    // Link::Reconnecting is enough to keep errors from the operator.
    m_retried = m_link == Link::Disconnected;
    m_attemptTimer->start();
    // A fresh session: whatever the dropped one left behind goes.
    m_current->disconnectCamera();
    m_current->connectCamera();
}

void CameraHub::onCameraReadOneCycle()
{
    if (!isCurrentReport() || !isConnected())
        return;
    // Only arms the fill; the next status update carries it out. Later cycles find another state
    // and change nothing.
    if (m_fill == FillState::AwaitingFirstCycle)
        m_fill = FillState::FirstCycleComplete;
}

void CameraHub::onCameraStatusUpdated()
{
    if (!isCurrentReport() || !isConnected())
        return;
    CameraWrapper* cam = m_current.data();
    const bool fill = m_fill == FillState::FirstCycleComplete;
    // The model takes the values before statusUpdated is emitted, so views that read it find the
    // camera's values.
    if (fill)
        m_model->fillFromCamera(cam);
    // Still FirstCycleComplete while the views take the values, so nothing they do is sent back.
    emit statusUpdated(fill);
    // Back to Normal only after the receivers have run. This reopens sendingCamera and makes the
    // fill happen once per connection.
    if (fill)
        m_fill = FillState::Normal;
}

void CameraHub::onCameraNameGetFinished()
{
    if (!isCurrentReport() || !isConnected())
        return;
    emit deviceInfoChanged(m_current->getDeviceName(), m_current->getSerialNumber());
}

void CameraHub::onCameraDownloadFinished(int presetNum)
{
    // The picture of a camera no longer current belongs to none of the shown presets.
    if (!isCurrentReport())
        return;
    // Stays set until setNewImgDownloaded(false) clears it, and is set before the signal so that
    // receivers can already read it.
    m_newImgDownloaded = true;
    emit imageDownloaded(presetNum);
}

// The hub's own calls ignore the result, so a log that cannot be written does not hold up a
// connection.
bool CameraHub::log(const QString& message) { return AppLog(AppLog::defaultPath()).append(message); }

// Pan, tilt, zoom and focus

CameraCapabilities CameraHub::capabilities() const
{
    // Before any camera is chosen the window shows everything, as it always has.
    return m_current ? m_current->capabilities() : CameraCapabilities::all();
}
