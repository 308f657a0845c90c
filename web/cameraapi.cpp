/*
 * Answers the web remote's camera requests: connectTo() registers the routes with their parameter
 * rules, and the handlers act on the hub and report success or a reason for failure. Moves and
 * preset recalls go through the command gate with the remote as origin, and runAsRemote() catches
 * a refusal so that the browser hears of it. The camera info reply is cached; signals from the
 * hub, tally and settings mark it stale and the next request rebuilds it. Discovery and connecting
 * may answer later, so they hold the response through a QPointer in case it is gone by then.
 */
#include "web/cameraapi.h"

#include "base/appsettings.h"
#include "base/logcategories.h"
#include "camera/cameralistjson.h"
#include "camera/camerawrapper.h"
#include "camera/onvif/onvifdiscovery.h"
#include "control/camerahub.h"
#include "control/camerasettingsmodel.h"
#include "control/commandgate.h"
#include "control/presetcontroller.h"
#include "control/tallycontroller.h"
#include "web/http/httpresponse.h"
#include "web/httpserverwrapper.h"
#include "web/webrouter.h"

#include <QJsonDocument>
#include <QMetaEnum>
#include <QPointer>
#include <QUrl>

#include <utility>

namespace {

// Runs a browser's command (each call names the remote as its origin) and returns why the gate
// refused it, if it did: a live camera may.
template<typename Command> QString runAsRemote(CameraHub* hub, Command command)
{
    // Only a refusal sent while command() runs is caught, so the command has to do its work before
    // it returns; of several refusals the last one is kept. The guard is declared after the string
    // and so destroyed before it, taking the connection along: a later refusal cannot write into a
    // dead local.
    QString refusal;
    QObject guard;
    QObject::connect(hub->gate(), &CommandGate::refused, &guard,
                     [&refusal](const QString& reason) { refusal = reason; });
    command();
    return refusal;
}

// An empty refusal means the gate did not object, so a refusal needs a text to be reported as one.
void reply(HttpResponse* resp, const QString& refusal)
{
    if (refusal.isEmpty())
        HttpServerWrapper::completeHttpServerRespOK(QJsonObject(), resp);
    else
        HttpServerWrapper::completeHttpServerRespFAIL(refusal, resp);
}

} // namespace

CameraApi::CameraApi(CameraHub* hub, AppSettings* settings, QObject* parent, int discoveryWindowMs)
    : QObject(parent)
    , m_hub(hub)
    , m_settings(settings)
    , m_discoveryWindowMs(discoveryWindowMs)
{
    // Everything the camera info shows: the selection and list, each slot's link, the current
    // camera's focus mode, tally, and the preset names in the settings.
    const auto stale = [this] { m_camInfoStale = true; };
    if (m_hub) {
        connect(m_hub, &CameraHub::selectionChanged, this, stale);
        connect(m_hub, &CameraHub::camerasChanged, this, stale);
        connect(m_hub, &CameraHub::capabilitiesChanged, this, stale);
        connect(m_hub, &CameraHub::linkChanged, this, stale);
        connect(m_hub, &CameraHub::cameraStateChanged, this, stale);
        connect(m_hub, &CameraHub::statusUpdated, this, stale);
        connect(m_hub->settingsModel(), &CameraSettingsModel::focusStateChanged, this, stale);
        if (m_hub->tally())
            connect(m_hub->tally(), &TallyController::tallyChanged, this, stale);
    }
    // Any written setting marks the reply stale, not just a preset name. That costs at most one
    // extra rebuild at the next request.
    if (m_settings)
        connect(m_settings, &AppSettings::valueWritten, this, stale);
}

// Both functions come from outside. Without a saver, saving a list from the web fails; without a
// rebuilder, the list is stored but the running cameras are left as they are.
void CameraApi::setCameraListOperations(CameraListSaver save, CameraListRebuilder rebuild)
{
    m_saveCameraList = std::move(save);
    m_rebuildCameraList = std::move(rebuild);
}

void CameraApi::connectTo(HttpServerWrapper* web)
{
    using R = ParamRule;
    // Asked for on the speeds only; the preset numbers have a range without it.
    const auto clamp = R::OutOfRange::Clamp;
    // The rules feed the handler's parameters after the response, in the same order, so a rule and
    // its parameter have to be moved together. The trailing true marks a route that changes
    // nothing.
    web->addRoute(QStringLiteral("/cam/settings"), {}, this, &CameraApi::onGetCameraSettings, true);
    web->addRoute(QStringLiteral("/cam/getCurrentCamInfo"), {}, this, &CameraApi::onGetCurrentCamInfo, true);
    web->addRoute(QStringLiteral("/cam/saveSettings"), {R::text(QStringLiteral("camList"))}, this,
                  &CameraApi::onSaveCameraSettings);
    // The page sends "isUploadImage", but no upload exists: the flag is always false.
    web->addRoute(QStringLiteral("/cam/setPreset"),
                  {R::text(QStringLiteral("presetName")), R::integer(QStringLiteral("presetNum"), 0, MaxPresetNum)},
                  this,
                  [this](HttpResponse* resp, const QString& name, int num) { onSetPreset(resp, name, num, false); });
    // Not marked as a route without effect, because its handler clears the flag it reports.
    web->addRoute(QStringLiteral("/cam/checkImg"), {}, this, &CameraApi::onCheckImageDownloaded);
    // Changes nothing, so it is no acting route; the answer waits for the probe window (about 3 s).
    web->addRoute(QStringLiteral("/cam/discover"), {}, this, &CameraApi::onDiscoverCameras, true);
    // The handler returns before there is an answer: the probe reports its finds by a signal.
    web->setAnswersLater(QStringLiteral("/cam/discover"));
    web->addRoute(QStringLiteral("/cam/recallPreset"),
                  {R::integer(QStringLiteral("presetNum"), 0, MaxPresetNum),
                   R::integer(QStringLiteral("callSpeed"), 1, PresetSpeedCount, clamp)},
                  this, &CameraApi::onRecallPreset);
    // Numbers beyond the eight slots do nothing and still answer OK.
    web->addRoute(QStringLiteral("/cam/connect"), {R::integer(QStringLiteral("camNum"))}, this,
                  &CameraApi::onConnectCam);
    // With a selector, the reply waits for the camera's link (bounded by the selection's time-out).
    web->setAnswersLater(QStringLiteral("/cam/connect"));
    web->addRoute(QStringLiteral("/cam/control"),
                  {R::integer(QStringLiteral("controlMethod")),
                   R::integer(QStringLiteral("panSpeed"), 0, MaxPanTiltSpeed, clamp),
                   R::integer(QStringLiteral("tiltSpeed"), 0, MaxPanTiltSpeed, clamp),
                   R::integer(QStringLiteral("zoomSpeed"), 0, MaxZoomFocusSpeed, clamp),
                   R::integer(QStringLiteral("focusSpeed"), 0, MaxZoomFocusSpeed, clamp)},
                  this, &CameraApi::onControlCam);
    web->addRoute(QStringLiteral("/cam/stopControl"), {R::integer(QStringLiteral("controlMethod"))}, this,
                  &CameraApi::onStopControl);
    web->addRoute(QStringLiteral("/cam/focusAuto"), {R::flag(QStringLiteral("focusAuto"))}, this,
                  &CameraApi::onFocusAuto);
}

// A name sent as "A%26B" comes out as "A&B". Encoded bytes are read as UTF-8, so "%C3%A9" becomes
// one accented letter.
QString CameraApi::restoreDelimiters(QString camListJson)
{
    // Decoded whole: names with "=", "&", "+" or "%" come encoded too, and the JSON text itself
    // holds no bare "%" (the page encodes a typed one as %25).
    return QUrl::fromPercentEncoding(camListJson.toUtf8());
}

void CameraApi::onGetCameraSettings(HttpResponse* resp)
{
    // Without a lister the page simply gets no USB devices.
    const QStringList usbDevices = m_listUsbDevices ? m_listUsbDevices() : QStringList();

    QList<CameraWrapper*> cameras = m_hub->cameras();
    // Empty slots are null in the hub's list. Once they are removed, a position in this list is no
    // longer a slot number.
    cameras.removeAll(nullptr);
    QJsonObject payload;
    CameraListJson::addCameraSettings(&payload, cameras, usbDevices);
    HttpServerWrapper::completeHttpServerRespOK(payload, resp);
}

void CameraApi::onSaveCameraSettings(HttpResponse* resp, const QString& camListJson)
{
    const QJsonDocument document = QJsonDocument::fromJson(restoreDelimiters(camListJson).toUtf8());
    // Spares the copy and the masking when debug output is off.
    if (lcWeb().isDebugEnabled()) {
        // The list as it came, but never a password in the log.
        QJsonArray shown = document.array();
        // The reference points into the array, so assigning to it changes the copy made for the
        // log. The document keeps the real password, which the save below needs.
        for (QJsonValueRef entry : shown) {
            QJsonObject object = entry.toObject();
            // Masked wherever the key is present, even with an empty value, so the log does not
            // tell the two apart.
            if (object.contains(QLatin1String("onvifPassword")))
                object.insert(QStringLiteral("onvifPassword"), QStringLiteral("(set)"));
            entry = object;
        }
        qCDebug(lcWeb) << "camera list from the web:" << QJsonDocument(shown).toJson(QJsonDocument::Compact);
    }
    // Not an array: an empty one, which the store refuses.
    const QJsonArray array = document.array();
    // Taken before the save, as the comparison below needs the old list.
    const QList<CameraEntry> before = m_settings->getCameraEntries();
    // Nothing is rebuilt after a failed save, so the running cameras keep matching the stored
    // list.
    if (!m_saveCameraList || !m_saveCameraList(array)) {
        HttpServerWrapper::completeHttpServerRespFAIL(QStringLiteral("Wrong camera settings!"), resp);
        return;
    }
    // An unchanged list keeps its cameras and their links: a camera on the move is not cut off.
    if (m_rebuildCameraList && m_settings->getCameraEntries() != before)
        m_rebuildCameraList();
    HttpServerWrapper::completeHttpServerRespOK(QJsonObject(), resp);
}

// Collects what the page shows about the current camera. Both branches insert the same keys and
// the same number of presets, so the page can read them without knowing whether a camera is
// chosen.
QJsonObject CameraApi::currentCamInfo() const
{
    QJsonObject payload;
    QJsonArray presets;
    CameraWrapper* cam = m_hub->currentCamera();
    if (cam) {
        const QString id = cam->getCameraId();
        const int index = m_hub->cameras().indexOf(cam);
        // Counted from 0, like camNum in onConnectCam(): the third slot gives 2. As -1 is kept for
        // no camera, one that is not found in the list reports 0.
        payload.insert(QStringLiteral("camIndex"), index < 0 ? 0 : index);
        for (int n = 1; n <= PresetNameCount; ++n)
            presets.append(m_settings->getPresetName(id, n));
        payload.insert(QStringLiteral("camId"), id);
        // A focus mode that has not been read back yet shows as off.
        payload.insert(QStringLiteral("focusAuto"), cam->status().autoFocusOn.value_or(false));
    } else {
        payload.insert(QStringLiteral("camIndex"), -1);
        for (int n = 1; n <= PresetNameCount; ++n)
            presets.append(QString(QStringLiteral("Preset") + QString::number(n)));
        payload.insert(QStringLiteral("camId"), QString());
        payload.insert(QStringLiteral("focusAuto"), false);
    }
    payload.insert(QStringLiteral("presets"), presets);
    // What the current camera can do, so the page offers only that.
    const CameraCapabilities caps = m_hub->capabilities();
    using K = CameraCommand::Kind;
    payload.insert(QStringLiteral("can"),
                   QJsonObject {{QStringLiteral("panTilt"), caps.has(K::PanTilt)},
                                {QStringLiteral("zoom"), caps.has(K::Zoom)},
                                {QStringLiteral("focus"), caps.has(K::Focus)},
                                {QStringLiteral("autoFocus"), caps.has(K::AutoFocus)},
                                {QStringLiteral("home"), caps.has(K::Home)},
                                {QStringLiteral("recall"), caps.has(K::PresetRecall)},
                                {QStringLiteral("store"), caps.has(K::PresetSet)}});
    payload.insert(QStringLiteral("tally"), QJsonArray::fromStringList(m_hub->tally()->texts()));
    // Each slot's link, for the lights on the page's camera buttons: a key and the words the window shows.
    const QMetaEnum states = QMetaEnum::fromType<CameraHub::CameraState>();
    QJsonArray links;
    for (int n = 1; n <= CameraSlotCount; ++n) {
        const CameraHub::CameraState state = m_hub->cameraState(n);
        // The page gets the enumerator's own name with a small first letter, so renaming an
        // enumerator changes what the page receives. A value without a name gives an empty key,
        // which the check below leaves untouched.
        QString key = QString::fromLatin1(states.valueToKey(int(state)));
        if (!key.isEmpty())
            key[0] = key.at(0).toLower();
        links.append(
            QJsonObject {{QStringLiteral("state"), key}, {QStringLiteral("text"), CameraHub::cameraStateText(state)}});
    }
    payload.insert(QStringLiteral("links"), links);
    return payload;
}

// Requests between two changes get the same bytes without asking the hub again. Anything added to
// currentCamInfo() needs a signal in the constructor that marks the reply stale, or the page keeps
// seeing the old value.
QByteArray CameraApi::currentCamInfoReply()
{
    if (m_camInfoStale) {
        QJsonObject payload = currentCamInfo();
        // Added by hand, because onGetCurrentCamInfo() sends these bytes itself instead of going
        // through completeHttpServerRespOK().
        payload.insert(QStringLiteral("status"), QStringLiteral("OK"));
        payload.insert(QStringLiteral("msg"), QString());
        m_camInfoReply = QJsonDocument(payload).toJson();
        m_camInfoStale = false;
    }
    return m_camInfoReply;
}

void CameraApi::onGetCurrentCamInfo(HttpResponse* resp)
{
    resp->addHeader("Content-Type", "application/json");
    resp->setStatusCode(200);
    resp->end(currentCamInfoReply());
}

void CameraApi::onSetPreset(HttpResponse* resp, const QString& presetName, int presetNum, bool isUploadImage)
{
    // No picture is ever uploaded: the snapshot comes from the camera.
    Q_UNUSED(isUploadImage)
    // Told, not answered OK: a preset that was not stored must not look stored.
    if (!m_hub->connectedCamera())
        HttpServerWrapper::completeHttpServerRespFAIL(QStringLiteral("No camera connected"), resp);
    else if (!m_hub->presets()->setPreset(presetNum, WebRouter::formValue(presetName)))
        HttpServerWrapper::completeHttpServerRespFAIL(QStringLiteral("No preset %1").arg(presetNum), resp);
    else
        HttpServerWrapper::completeHttpServerRespOK(QJsonObject(), resp);
}

// Turns a speed counted from 1 into an index counted from 0: 1 gives 0 and PresetSpeedCount gives
// PresetSpeedCount - 1. Values outside land on the nearer end.
int CameraApi::presetSpeedIndex(int presetSpeed) { return qBound(0, presetSpeed - 1, PresetSpeedCount - 1); }

void CameraApi::onRecallPreset(HttpResponse* resp, int presetNum, int presetSpeed)
{
    const QString refusal = runAsRemote(m_hub, [this, presetNum, presetSpeed] {
        // Asked before anything is sent, so a locked camera does not have its call speed changed
        // for a recall that will not happen.
        if (m_hub->gate()->isMoveLocked(CameraHub::Origin::Remote))
            return;
        // Comes before the recall so that it applies to this one. It is a setting of the camera,
        // not a part of the recall command.
        m_hub->settingsModel()->setCameraPresetCallSpeed(presetSpeedIndex(presetSpeed));
        m_hub->gate()->recallPreset(CameraHub::Origin::Remote, presetNum);
    });
    reply(resp, refusal);
}

// With a selector set, onConnectCam() answers when the selector reports back; without one it
// answers at once.
void CameraApi::setCameraSelector(CameraSelector select) { m_selectCamera = std::move(select); }

// Puts the request on the waiting list and makes sure a probe is running; the answer comes from
// the finished handler. With 16 requests waiting, the next is turned away at once.
void CameraApi::onDiscoverCameras(HttpResponse* resp)
{
    // A few browsers at once share one probe; more wait for none.
    if (m_discoverWaiting.size() >= 16) {
        HttpServerWrapper::completeHttpServerRespFAIL(QStringLiteral("too many discoveries waiting"), resp);
        return;
    }
    // Added before the probe starts, so that a failed start below answers this request as well.
    m_discoverWaiting.append(QPointer<HttpResponse>(resp));
    // Created on first use and then kept. The handler is connected only here, so a second probe
    // does not answer twice.
    if (!m_discovery) {
        m_discovery = new OnvifDiscovery(this);
        connect(m_discovery, &OnvifDiscovery::finished, this, [this](const QVector<OnvifDiscovery::Found>& found) {
            QJsonArray cameras;
            for (const OnvifDiscovery::Found& f : found)
                cameras.append(QJsonObject {{QStringLiteral("address"), f.address},
                                            {QStringLiteral("port"), int(f.port)},
                                            {QStringLiteral("name"), f.name},
                                            {QStringLiteral("hardware"), f.hardware},
                                            {QStringLiteral("xaddr"), f.xaddr}});
            // Emptied before the first answer goes out, so a request arriving meanwhile joins a
            // new list and not the one being walked.
            const QList<QPointer<HttpResponse>> waiting = std::exchange(m_discoverWaiting, {});
            for (const QPointer<HttpResponse>& reply : waiting) {
                // Null when the response was destroyed while the probe ran.
                if (reply)
                    HttpServerWrapper::completeHttpServerRespOK(QJsonObject {{QStringLiteral("cameras"), cameras}},
                                                                reply);
            }
        });
    }
    // A running probe is joined, not restarted: a request that comes 2 s into a 3 s window waits
    // about 1 s more.
    if (!m_discovery->isRunning() && !m_discovery->start(m_discoveryWindowMs)) {
        // No finished signal can be expected now, so the waiting requests are answered here.
        const QList<QPointer<HttpResponse>> waiting = std::exchange(m_discoverWaiting, {});
        for (const QPointer<HttpResponse>& reply : waiting) {
            if (reply)
                HttpServerWrapper::completeHttpServerRespFAIL(QStringLiteral("discovery could not start"), reply);
        }
    }
}

// camNum counts from 0 and the hub's slots from 1: camNum 0 selects slot 1, and CameraSlotCount -
// 1 selects the last.
void CameraApi::onConnectCam(HttpResponse* resp, int camNum)
{
    if (camNum < 0 || camNum >= CameraSlotCount) {
        HttpServerWrapper::completeHttpServerRespOK(QJsonObject(), resp);
        return;
    }
    if (!m_selectCamera) {
        // Like a click on camera button camNum + 1.
        m_hub->selectCamera(camNum + 1);
        // Says only that the choice was passed on, not that the camera's link came up.
        HttpServerWrapper::completeHttpServerRespOK(QJsonObject(), resp);
        return;
    }
    // The browser learns how the connection went; the client may be gone by then.
    QPointer<HttpResponse> reply(resp);
    // Holds nothing but the QPointer, so the callback can run after this function has returned.
    m_selectCamera(camNum + 1, [reply](bool ok, const QString& message) {
        if (!reply)
            return;
        if (ok)
            HttpServerWrapper::completeHttpServerRespOK(QJsonObject(), reply);
        else
            HttpServerWrapper::completeHttpServerRespFAIL(message, reply);
    });
}

void CameraApi::onControlCam(HttpResponse* resp, int controlMethod, int panSpeed, int tiltSpeed, int zoomSpeed,
                             int focusSpeed)
{
    // Capturing by reference works because runAsRemote() runs the command before it returns.
    const QString refusal
        = runAsRemote(m_hub, [&] { control(controlMethod, panSpeed, tiltSpeed, zoomSpeed, focusSpeed); });
    reply(resp, refusal);
}

// Starts the motion a page button stands for; it goes on until onStopControl() ends it, except for
// Home. Each method uses the speed of its own axis and ignores the other three.
void CameraApi::control(int controlMethod, int panSpeed, int tiltSpeed, int zoomSpeed, int focusSpeed)
{
    switch (controlMethod) {
    case PanRight:
        m_hub->gate()->moveRight(CameraHub::Origin::Remote, panSpeed);
        break;
    case PanLeft:
        m_hub->gate()->moveLeft(CameraHub::Origin::Remote, panSpeed);
        break;
    case TiltUp:
        m_hub->gate()->moveTop(CameraHub::Origin::Remote, tiltSpeed);
        break;
    case TiltDown:
        m_hub->gate()->moveBottom(CameraHub::Origin::Remote, tiltSpeed);
        break;
    case Home:
        m_hub->gate()->moveHome(CameraHub::Origin::Remote);
        break;
    case FocusNear:
        // Near goes with focusIn() and far with focusOut(); swapping them would turn the page's
        // focus buttons round.
        m_hub->gate()->focusIn(CameraHub::Origin::Remote, focusSpeed);
        break;
    case FocusFar:
        m_hub->gate()->focusOut(CameraHub::Origin::Remote, focusSpeed);
        break;
    case ZoomIn:
        m_hub->gate()->zoomIn(CameraHub::Origin::Remote, zoomSpeed);
        break;
    case ZoomOut:
        m_hub->gate()->zoomOut(CameraHub::Origin::Remote, zoomSpeed);
        break;
    // An unknown number sends nothing, and as nothing was refused the browser still gets OK.
    default:
        break;
    }
}

// Stops by group, so any of the four pan and tilt methods ends the whole movement, whichever
// direction started it. Stops name no origin and do not run through runAsRemote(), so the answer
// is OK in every case.
void CameraApi::onStopControl(HttpResponse* resp, int controlMethod)
{
    switch (controlMethod) {
    case PanRight:
    case PanLeft:
    case TiltUp:
    case TiltDown:
        // With the window's own speeds, as its release does.
        m_hub->gate()->stopMoving();
        break;
    case FocusNear:
    case FocusFar:
        m_hub->gate()->stopFocusing();
        break;
    case ZoomIn:
    case ZoomOut:
        m_hub->gate()->stopZooming();
        break;
    // Home ends up here too, as it has no button release to act on.
    default:
        break;
    }
    HttpServerWrapper::completeHttpServerRespOK(QJsonObject(), resp);
}

void CameraApi::onFocusAuto(HttpResponse* resp, bool focusAuto)
{
    qCDebug(lcWeb) << "auto focus from the web:" << (focusAuto ? "true" : "false");
    // As the window's own setAutoFocus: only a connected camera changes the box and is told.
    if (m_hub->isConnected())
        m_hub->settingsModel()->setAutoFocus(focusAuto);
    // Also the answer when no camera is connected and nothing was changed.
    HttpServerWrapper::completeHttpServerRespOK(QJsonObject(), resp);
}

void CameraApi::onCheckImageDownloaded(HttpResponse* resp)
{
    // The first asker takes the news.
    const bool downloaded = m_hub->didNewImgDownloaded();
    // Cleared only once it has been reported: of two pages asking after one picture, the first
    // gets true and the second false, until another picture arrives.
    if (downloaded)
        m_hub->setNewImgDownloaded(false);
    HttpServerWrapper::completeHttpServerRespOK({{QStringLiteral("downloaded"), downloaded}}, resp);
}
