#include "web/cameraapi.h"

#include "base/appsettings.h"
#include "base/logcategories.h"
#include "camera/cameralistjson.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "control/presetcontroller.h"
#include "web/http/httpresponse.h"
#include "web/httpserverwrapper.h"
#include "web/webrouter.h"

#include <QJsonDocument>
#include <QUrl>

#include <vector>

CameraApi::CameraApi(CameraHub* hub, AppSettings* settings, QObject* parent)
    : QObject(parent)
    , m_hub(hub)
    , m_settings(settings)
{ }

void CameraApi::setCameraListOperations(CameraListSaver save, CameraListRebuilder rebuild)
{
    m_saveCameraList = std::move(save);
    m_rebuildCameraList = std::move(rebuild);
}

void CameraApi::connectTo(HttpServerWrapper* web)
{
    using W = HttpServerWrapper;
    connect(web, &W::getCameraSettings, this, &CameraApi::onGetCameraSettings);
    connect(web, &W::getCurrentCamInfo, this, &CameraApi::onGetCurrentCamInfo);
    connect(web, &W::saveCameraSettings, this, &CameraApi::onSaveCameraSettings);
    connect(web, &W::setPreset, this, &CameraApi::onSetPreset);
    connect(web, &W::recallPreset, this, &CameraApi::onRecallPreset);
    connect(web, &W::connectCam, this, &CameraApi::onConnectCam);
    connect(web, &W::controlCam, this, &CameraApi::onControlCam);
    connect(web, &W::focusAuto, this, &CameraApi::onFocusAuto);
    connect(web, &W::checkImageDownloaded, this, &CameraApi::onCheckImageDownloaded);
    connect(web, &W::stopControl, this, &CameraApi::onStopControl);
}

QString CameraApi::restoreDelimiters(QString camListJson)
{
    // Decoded whole: names with "=", "&", "+" or "%" come encoded too, and the JSON text itself
    // holds no bare "%" (the page encodes a typed one as %25).
    return QUrl::fromPercentEncoding(camListJson.toUtf8());
}

void CameraApi::onGetCameraSettings(HttpResponse* resp)
{
    std::vector<char> storage(size_t(AppSettings::MaxUsbDeviceNames) * AppSettings::UsbDeviceNameSize, '\0');
    std::vector<char*> buffers(AppSettings::MaxUsbDeviceNames);
    for (int i = 0; i < AppSettings::MaxUsbDeviceNames; ++i)
        buffers[size_t(i)] = storage.data() + size_t(i) * AppSettings::UsbDeviceNameSize;
    int count = 0;
    m_settings->listDevices(buffers.data(), count);
    QStringList usbDevices;
    for (int i = 0; i < count; ++i)
        usbDevices.append(QString::fromUtf8(buffers[size_t(i)]));

    QList<CameraWrapper*> cameras = m_hub->cameras();
    cameras.removeAll(nullptr);
    QJsonObject payload;
    CameraListJson::addCameraSettings(&payload, cameras, usbDevices);
    HttpServerWrapper::completeHttpServerRespOK(payload, resp);
}

void CameraApi::onSaveCameraSettings(HttpResponse* resp, const QString& camListJson)
{
    const QJsonDocument document = QJsonDocument::fromJson(restoreDelimiters(camListJson).toUtf8());
    qCDebug(lcWeb) << "camera list from the web:" << document.toJson(QJsonDocument::Compact);
    // Not an array: an empty one, which the store refuses.
    const QJsonArray array = document.array();
    if (!m_saveCameraList || !m_saveCameraList(array)) {
        HttpServerWrapper::completeHttpServerRespFAIL(QStringLiteral("Wrong camera settings!"), resp);
        return;
    }
    if (m_rebuildCameraList)
        m_rebuildCameraList();
    HttpServerWrapper::completeHttpServerRespOK(QJsonObject(), resp);
}

QJsonObject CameraApi::currentCamInfo() const
{
    QJsonObject payload;
    QJsonArray presets;
    CameraWrapper* cam = m_hub->currentCamera();
    if (cam) {
        const QString id = cam->getCameraId();
        const int index = m_hub->cameras().indexOf(cam);
        payload.insert(QStringLiteral("camIndex"), index < 0 ? 0 : index);
        for (int n = 1; n <= PresetNameCount; ++n)
            presets.append(m_settings->getPresetName(id, n));
        payload.insert(QStringLiteral("camId"), id);
        payload.insert(QStringLiteral("focusAuto"), cam->autoFocusOn);
    } else {
        payload.insert(QStringLiteral("camIndex"), -1);
        for (int n = 1; n <= PresetNameCount; ++n)
            presets.append(QString(QStringLiteral("Preset") + QString::number(n)));
        payload.insert(QStringLiteral("camId"), QString());
        payload.insert(QStringLiteral("focusAuto"), false);
    }
    payload.insert(QStringLiteral("presets"), presets);
    return payload;
}

void CameraApi::onGetCurrentCamInfo(HttpResponse* resp)
{
    HttpServerWrapper::completeHttpServerRespOK(currentCamInfo(), resp);
}

void CameraApi::onSetPreset(HttpResponse* resp, const QString& presetName, int presetNum, bool isUploadImage)
{
    // No picture is ever uploaded: the snapshot comes from the camera.
    Q_UNUSED(isUploadImage)
    m_hub->presets()->setPreset(presetNum, WebRouter::formValue(presetName));
    HttpServerWrapper::completeHttpServerRespOK(QJsonObject(), resp);
}

int CameraApi::presetSpeedIndex(int presetSpeed) { return qBound(0, presetSpeed - 1, PresetSpeedCount - 1); }

void CameraApi::onRecallPreset(HttpResponse* resp, int presetNum, int presetSpeed)
{
    m_hub->setCameraPresetCallSpeed(presetSpeedIndex(presetSpeed));
    m_hub->presets()->recallPreset(presetNum);
    HttpServerWrapper::completeHttpServerRespOK(QJsonObject(), resp);
}

void CameraApi::onConnectCam(HttpResponse* resp, int camNum)
{
    // Like a click on camera button camNum + 1.
    if (camNum >= 0 && camNum < CameraSlotCount)
        m_hub->selectCamera(camNum + 1);
    HttpServerWrapper::completeHttpServerRespOK(QJsonObject(), resp);
}

void CameraApi::onControlCam(HttpResponse* resp, int controlMethod, int panSpeed, int tiltSpeed, int zoomSpeed,
                             int focusSpeed)
{
    switch (controlMethod) {
    case PanRight:
        m_hub->moveRight(panSpeed);
        break;
    case PanLeft:
        m_hub->moveLeft(panSpeed);
        break;
    case TiltUp:
        m_hub->moveTop(tiltSpeed);
        break;
    case TiltDown:
        m_hub->moveBottom(tiltSpeed);
        break;
    case Home:
        m_hub->moveHome();
        break;
    case FocusNear:
        m_hub->focusIn(focusSpeed);
        break;
    case FocusFar:
        m_hub->focusOut(focusSpeed);
        break;
    case ZoomIn:
        m_hub->zoomIn(zoomSpeed);
        break;
    case ZoomOut:
        m_hub->zoomOut(zoomSpeed);
        break;
    default:
        break;
    }
    HttpServerWrapper::completeHttpServerRespOK(QJsonObject(), resp);
}

void CameraApi::onStopControl(HttpResponse* resp, int controlMethod)
{
    switch (controlMethod) {
    case PanRight:
    case PanLeft:
    case TiltUp:
    case TiltDown:
        // With the window's own speeds, as its release does.
        m_hub->stopMoving();
        break;
    case FocusNear:
    case FocusFar:
        m_hub->stopFocusing();
        break;
    case ZoomIn:
    case ZoomOut:
        m_hub->stopZooming();
        break;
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
        m_hub->setAutoFocus(focusAuto);
    HttpServerWrapper::completeHttpServerRespOK(QJsonObject(), resp);
}

void CameraApi::onCheckImageDownloaded(HttpResponse* resp)
{
    // The first asker takes the news.
    const bool downloaded = m_hub->didNewImgDownloaded();
    if (downloaded)
        m_hub->setNewImgDownloaded(false);
    HttpServerWrapper::completeHttpServerRespOK({{QStringLiteral("downloaded"), downloaded}}, resp);
}
