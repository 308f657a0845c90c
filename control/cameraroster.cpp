/*
 * Keeps one camera object per entry of the stored list, with cameras and entries held in two lists
 * that run in parallel by slot. load() replaces every camera, while rebuild() compares the newly
 * stored entries with those the cameras were built from and replaces just the slots that differ.
 * Both end in wire(), which connects signals and hands the hub its new list. A camera that leaves
 * is first disconnected from hub and roster, then deleted later from the event loop. saveList()
 * writes settings alone, so the cameras follow a new list only after rebuild() or load().
 */
#include "control/cameraroster.h"

#include "base/appsettings.h"
#include "base/logcategories.h"
#include "camera/camerafactory.h"
#include "camera/cameralistjson.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "control/camerasettingsmodel.h"

#include <QTimer>

#include <utility>

namespace {

// Same camera, reached the same way: a rename alone keeps the camera object and its link.
bool sameLink(const CameraEntry& a, const CameraEntry& b)
{
    // The camera name is the field to leave out here, since rebuild() applies a rename to the live
    // object. Any other field that affects how a camera is reached has to be compared, or
    // rebuild() would keep a camera built with the old value.
    return a.type == b.type && a.cameraId == b.cameraId && a.deviceName == b.deviceName && a.viscaPort == b.viscaPort
        && a.httpPort == b.httpPort && a.rtspPort == b.rtspPort && a.viscaTransport == b.viscaTransport
        && a.viscaLocalPort == b.viscaLocalPort && a.onvifPort == b.onvifPort && a.onvifUser == b.onvifUser
        && a.onvifProfile == b.onvifProfile;
}

} // namespace

// m_factory is initialised from m_ownFactory, so the header must keep declaring m_ownFactory
// first.
CameraRoster::CameraRoster(AppSettings* settings, CameraHub* hub, const CameraTimings& timings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_hub(hub)
    , m_timings(timings)
    , m_ownFactory(std::make_unique<CameraFactory>(nullptr, IPCamera::Ports {}, timings))
    , m_factory(m_ownFactory.get())
{
    m_ownFactory->setSettings(settings);
}

CameraRoster::~CameraRoster()
{
    qDeleteAll(m_cameras);
    m_cameras.clear();
    // A retiring camera may already be gone; its QPointer is then null and the delete does
    // nothing. Deleting one that still waits also cancels its closing timer, because the camera is
    // that timer's context object.
    for (const QPointer<CameraWrapper>& camera : qAsConst(m_retiring))
        delete camera.data();
    m_retiring.clear();
}

// Affects cameras created from now on; those already in the list stay. A borrowed factory must
// remain alive as long as it is set here.
void CameraRoster::setFactory(CameraFactory* factory) { m_factory = factory ? factory : m_ownFactory.get(); }

QStringList CameraRoster::usbDeviceNames() const { return m_factory->usbDeviceNames(); }

QList<CameraEntry> CameraRoster::storedEntries() const
{
    QList<CameraEntry> entries = m_settings->getCameraEntries();
    // The next slot number is the current size plus one: with six stored entries, placeholders 7
    // and 8 are added. A list longer than eight is returned whole.
    while (entries.size() < CameraListJson::SlotCount)
        entries.append(AppSettings::placeholderEntry(entries.size() + 1));
    return entries;
}

void CameraRoster::load()
{
    // Signals in flight may still name the old cameras, so they go when control returns to the loop.
    for (CameraWrapper* camera : qAsConst(m_cameras)) {
        // The old camera lives on until the event loop deletes it, so without this its late
        // signals would still reach the hub and the error hook.
        unwire(camera);
        camera->deleteLater();
    }
    m_cameras.clear();
    // Set together with m_cameras, because rebuild() looks up both by the same index.
    m_entries = storedEntries();
    for (const CameraEntry& entry : qAsConst(m_entries))
        m_cameras.append(m_factory->createCamera(entry));
    wire();
}

void CameraRoster::wire()
{
    // mid() copes with a shorter list. The limit applies to the connections; the hub receives all
    // cameras below.
    const QList<CameraWrapper*> wired = m_cameras.mid(0, CameraListJson::SlotCount);
    connectToHub(wired, m_hub);
    for (CameraWrapper* camera : wired)
        connect(camera, &CameraWrapper::clientFailed, this, &CameraRoster::onCameraFailed, Qt::UniqueConnection);
    m_hub->setCameras(m_cameras);
}

// Qt::UniqueConnection can recognise a repeat only between member functions, so a lambda used here
// would be connected again on each wire() call.
void CameraRoster::connectToHub(const QList<CameraWrapper*>& cameras, CameraHub* hub)
{
    for (CameraWrapper* camera : cameras) {
        connect(camera, &CameraWrapper::clientConnected, hub, &CameraHub::onCameraConnected, Qt::UniqueConnection);
        connect(camera, &CameraWrapper::clientDisconnected, hub, &CameraHub::onCameraDisconnected,
                Qt::UniqueConnection);
        connect(camera, &CameraWrapper::clientError, hub, &CameraHub::onCameraError, Qt::UniqueConnection);
        connect(camera, &CameraWrapper::clientStatusUpdated, hub, &CameraHub::onCameraStatusUpdated,
                Qt::UniqueConnection);
        connect(camera, &CameraWrapper::clientReadOneCycle, hub, &CameraHub::onCameraReadOneCycle,
                Qt::UniqueConnection);
        connect(camera, &CameraWrapper::clientFinishDownload, hub, &CameraHub::onCameraDownloadFinished,
                Qt::UniqueConnection);
        connect(camera, &CameraWrapper::clientFinishGetName, hub, &CameraHub::onCameraNameGetFinished,
                Qt::UniqueConnection);
        connect(camera, &CameraWrapper::capabilitiesChanged, hub, &CameraHub::onCameraCapabilitiesChanged,
                Qt::UniqueConnection);
    }
}

void CameraRoster::onCameraFailed(const CameraError& error)
{
    // sender() is null unless a signal invoked this method, so a direct call reports nothing.
    auto* camera = qobject_cast<CameraWrapper*>(sender());
    if (camera && m_errorHook)
        m_errorHook(camera, error);
}

void CameraRoster::unwire(CameraWrapper* camera)
{
    // The null signal and slot are wildcards: every connection from this camera to the hub goes,
    // including ones made outside this class.
    QObject::disconnect(camera, nullptr, m_hub, nullptr);
    QObject::disconnect(camera, nullptr, this, nullptr);
}

void CameraRoster::rebuild()
{
    const QList<CameraEntry> entries = storedEntries();
    QList<CameraWrapper*> next;
    QList<std::pair<CameraWrapper*, bool>> retired;
    // The loop below visits only the new entries, so a list that merely got shorter would go
    // unnoticed without this size check.
    bool changed = entries.size() != m_cameras.size();
    for (int i = 0; i < entries.size(); ++i) {
        // value() yields null past the end of the list, which marks a slot that had no camera
        // before.
        CameraWrapper* old = m_cameras.value(i);
        if (old && i < m_entries.size() && sameLink(m_entries.at(i), entries.at(i))) {
            if (old->getCameraName() != entries.at(i).cameraName) {
                old->setCameraName(entries.at(i).cameraName);
                changed = true;
            }
            next.append(old);
            continue;
        }
        changed = true;
        next.append(m_factory->createCamera(entries.at(i)));
        if (old) {
            // Hub slots count from 1, so index 0 asks for camera 1. The state has to be read
            // before wire() gives the hub the new list, after which the slot belongs to the
            // replacement.
            const CameraHub::CameraState state = m_hub->cameraState(i + 1);
            retired.append(
                {old, state == CameraHub::CameraState::Connected || state == CameraHub::CameraState::NotResponding});
        }
    }
    // storedEntries() returns at least eight entries, so these lie beyond the wired slots and are
    // closed without stop commands.
    for (int i = entries.size(); i < m_cameras.size(); ++i)
        retired.append({m_cameras.at(i), false});
    if (!changed) {
        qCInfo(lcApp) << "camera list unchanged: nothing rebuilt";
        return;
    }
    // The new lists are in place and known to the hub before any old camera is retired, so the
    // hub's list no longer holds a camera that is being closed.
    m_cameras = next;
    m_entries = entries;
    // Kept cameras are wired already and the current one stays current and connected.
    wire();
    for (const auto& [camera, live] : retired)
        retire(camera, live);
    emit rebuilt();
}

void CameraRoster::retire(CameraWrapper* camera, bool live)
{
    unwire(camera);
    if (!live) {
        camera->disconnectCamera();
        camera->deleteLater();
        return;
    }
    qCInfo(lcApp) << "camera" << camera->getCameraId() << "left the list: stopping it before closing its link";
    camera->send(CameraCommand::stopMoving(m_hub->settingsModel()->panSpeed(), m_hub->settingsModel()->tiltSpeed()));
    camera->send(CameraCommand::stopZooming());
    camera->send(CameraCommand::stopFocusing());
    // Until the timer fires the camera is in no other list, so this entry lets the destructor find
    // it. The timer uses the camera as context and is dropped if the camera dies first.
    m_retiring.append(camera);
    // Closed once the stops had time to be answered.
    QTimer::singleShot(m_timings.replyTimeoutMs, camera, [this, camera] {
        m_retiring.removeAll(camera);
        camera->disconnectCamera();
        camera->deleteLater();
    });
}

bool CameraRoster::saveList(const QJsonArray& array)
{
    QList<CameraEntry> entries;
    if (!CameraListJson::parseSaveArray(array, &entries)) {
        qCWarning(lcApp) << "camera list refused: it must hold eight objects with camId, isUsb and name";
        return false;
    }
    // The page knows no ports: a camera left in its slot on the same transport keeps the ports it
    // was stored with.
    const QList<CameraEntry> stored = m_settings->getCameraEntries();
    // Matching is by slot: a camera moved from slot 2 to slot 5 does not bring its ports along.
    // The stored list is not padded here, so it may be the shorter one.
    for (int i = 0; i < entries.size() && i < stored.size(); ++i) {
        if (entries[i].type == stored[i].type && entries[i].cameraId == stored[i].cameraId
            && entries[i].viscaTransport == stored[i].viscaTransport) {
            entries[i].viscaPort = stored[i].viscaPort;
            entries[i].httpPort = stored[i].httpPort;
            entries[i].rtspPort = stored[i].rtspPort;
            entries[i].viscaLocalPort = stored[i].viscaLocalPort;
        }
    }
    m_settings->saveCameraEntries(entries);
    return true;
}
