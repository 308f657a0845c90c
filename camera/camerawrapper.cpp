/*
 * Holds the state cameras of every protocol share and signals it only when it changes, with plain
 * defaults for what a protocol may leave out.
 */
#include "camera/camerawrapper.h"

CameraWrapper::CameraWrapper(CAMERATYPE type, const QString& cameraId, const QString& cameraName,
                             const QString& deviceName, QObject* parent)
    : QObject(parent)
    , type(type)
    , cameraId(cameraId)
    , cameraName(cameraName)
    , deviceName(deviceName)
{ }

CameraWrapper::~CameraWrapper() = default;

void CameraWrapper::reportError(CameraError::Kind kind, const QString& text)
{
    emit clientError(text);
    emit clientFailed(CameraError {kind, text});
}

// Stored before the signal, so a slot that calls status() sees the new values.
void CameraWrapper::setStatus(const CameraStatus& status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(m_status);
}

// The flag starts as false, so a camera that never answered gives no signal when it is reported
// silent.
void CameraWrapper::setResponding(bool responding)
{
    if (responding == m_responding)
        return;
    m_responding = responding;
    emit respondingChanged(responding);
}

void CameraWrapper::downloadImage(int) { }

QString CameraWrapper::whereReached(CameraError::Kind) const { return cameraId; }

QString CameraWrapper::streamAddress(bool) const { return QString(); }

// Only remembers the choice; acting on it is left to the derived class.
void CameraWrapper::setLightPolling(bool light) { m_lightPolling = light; }
