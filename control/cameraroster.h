#pragma once

#include "base/cameraentry.h"
#include "camera/cameratimings.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class AppSettings;
struct CameraError;
class CameraFactory;
class CameraHub;
class CameraWrapper;
class QJsonArray;

// The cameras of the list, in slot order, and their owner: builds them from the stored list,
// rebuilds them when it changes (a slot whose camera is reached the same way keeps its camera and
// its link), retires the cameras that leave, and wires the first eight to the control layer.
class CameraRoster : public QObject
{
    Q_OBJECT

public:
    // Where a camera's failure goes besides the control layer (the window's error routing, which
    // this layer does not know).
    using ErrorHook = std::function<void(CameraWrapper* camera, const CameraError& error)>;

    // timings: every camera made gets them; a retired camera is closed a reply time-out after its stops.
    CameraRoster(AppSettings* settings, CameraHub* hub, const CameraTimings& timings = {}, QObject* parent = nullptr);
    // Deletes every camera at once, the retiring ones too: nothing waits.
    ~CameraRoster() override;

    QList<CameraWrapper*> cameras() const { return m_cameras; }
    // The factory cameras are made with: the roster's own, or one handed in (borrowed; null: the own).
    CameraFactory* factory() const { return m_factory; }
    void setFactory(CameraFactory* factory);
    // Names of the attached USB cameras.
    QStringList usbDeviceNames() const;
    void setErrorHook(ErrorHook hook) { m_errorHook = std::move(hook); }

    // New cameras for every slot from the stored list (padded with placeholders to eight), wired
    // and handed to the control layer; the old ones go through deferred deletion.
    void load();
    // After the list was stored anew: a slot whose kind, address and ports are unchanged keeps its
    // camera (a rename is taken over); a replaced or removed camera is sent its stops before its
    // link closes. Nothing happens when nothing changed; rebuilt() follows a change.
    void rebuild();
    // Wires the first eight cameras (again: a connection is never made twice) and hands the list
    // to the control layer.
    void wire();
    // Stores a list of eight cameras from the web API: a camera left in its slot on the same
    // transport keeps the ports it was stored with. False, and nothing stored, when it is malformed.
    bool saveList(const QJsonArray& array);

    // The seven reports of each camera to the control layer, as the application wires them.
    static void connectToHub(const QList<CameraWrapper*>& cameras, CameraHub* hub);

signals:
    void rebuilt();

private:
    void onCameraFailed(const CameraError& error);
    // The list as stored, padded with placeholders to eight entries.
    QList<CameraEntry> storedEntries() const;
    // Out of the list: no report of it reaches the control layer or the error hook any more.
    void unwire(CameraWrapper* camera);
    void retire(CameraWrapper* camera, bool live);

    AppSettings* m_settings;
    CameraHub* m_hub;
    CameraTimings m_timings;
    std::unique_ptr<CameraFactory> m_ownFactory;
    CameraFactory* m_factory;
    ErrorHook m_errorHook;
    QList<CameraWrapper*> m_cameras;
    // What each camera of the list was built from, to tell which slots a new list changed.
    QList<CameraEntry> m_entries;
    // Cameras out of the list whose stops are still going out.
    QList<QPointer<CameraWrapper>> m_retiring;
};
