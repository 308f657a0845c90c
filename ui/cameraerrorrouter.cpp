#include "ui/cameraerrorrouter.h"

#include "base/logcategories.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "control/commandgate.h"

#include <QStatusBar>
#include <QTimer>

namespace {

// What happened and what to do, from the system's or the camera's own words.
QString advice(const CameraError& error)
{
    const QString said = error.text.toLower();
    const bool login = said.contains(QLatin1String("user name or password"));
    // Where to look: the account, or the port the picture or page comes from.
    const QString webHint = login ? QObject::tr(" — check them in Settings > Multi Cameras")
                                  : QObject::tr(" — check the camera's web port");
    QString what;
    if (login)
        what = QObject::tr("refused the user name or password");
    else if (said.contains(QLatin1String("refused")))
        what = QObject::tr("refused the connection");
    else if (said.contains(QLatin1String("timed out")) || said.contains(QLatin1String("timeout"))
             || said.contains(QLatin1String("canceled")))
        what = QObject::tr("did not answer in time");
    else if (said.contains(QLatin1String("not found")) && error.kind == CameraError::Kind::Link)
        what = QObject::tr("could not be found");
    else if (said.contains(QLatin1String("unreachable")))
        what = QObject::tr("cannot be reached");
    else if (said.contains(QLatin1String("closed")))
        what = QObject::tr("closed the connection");
    else
        what = QObject::tr("failed (%1)").arg(error.text);

    switch (error.kind) {
    case CameraError::Kind::Login:
        return QObject::tr("refused the user name or password — check them in Settings > Multi Cameras");
    case CameraError::Kind::Link:
        return what + QObject::tr(" — check the address and that the camera is on");
    case CameraError::Kind::Snapshot:
        return QObject::tr("could not send the preset picture: ") + what + webHint
            + QObject::tr("; the preset itself is stored");
    case CameraError::Kind::DeviceInfo:
        return QObject::tr("could not send its device name: ") + what + webHint
            + QObject::tr("; control works without it");
    }
    return what;
}

} // namespace

CameraErrorRouter::CameraErrorRouter(CameraHub* hub, QStatusBar* statusLine, QObject* parent)
    : QObject(parent)
    , m_hub(hub)
    , m_statusLine(statusLine)
    , m_timeout(new QTimer(this))
{
    m_timeout->setSingleShot(true);
    // A selection gets as long as one reconnection attempt.
    m_timeout->setInterval(m_hub->timings().reconnectAttemptTimeoutMs);
    connect(m_timeout, &QTimer::timeout, this, &CameraErrorRouter::onTimeout);
    connect(m_hub, &CameraHub::cameraNotConfigured, this, &CameraErrorRouter::onNotConfigured);
    connect(m_hub, &CameraHub::linkChanged, this, &CameraErrorRouter::onConnected);
    // A move refused on a live camera is told on the status line.
    connect(m_hub->gate(), &CommandGate::refused, this, &CameraErrorRouter::tell);
}

// A reply still waiting is dropped with its request: whoever asked is going away too.
CameraErrorRouter::~CameraErrorRouter() = default;

void CameraErrorRouter::selectCamera(int cameraNum, Origin origin, Done done)
{
    if (m_pending) {
        finish(false,
               describe(m_pendingNum, m_pendingCamera)
                   + tr(" was not connected: camera %1 was selected meanwhile").arg(cameraNum));
    }
    if (cameraNum < 1 || cameraNum > m_hub->cameras().size()) {
        if (done)
            done(false, notConfiguredText(cameraNum));
        return;
    }
    m_pending = true;
    m_pendingCamera = m_hub->cameras().value(cameraNum - 1);
    m_pendingNum = cameraNum;
    m_pendingOrigin = origin;
    m_pendingDone = std::move(done);
    m_selecting = true;
    m_hub->selectCamera(cameraNum);
    m_selecting = false;
    // Refused or settled inside the selection; otherwise the outcome arrives later.
    if (!m_pending)
        return;
    if (m_hub->isConnected() && m_hub->currentCamera() == m_pendingCamera) {
        finish(true, QString());
        return;
    }
    m_timeout->start();
}

void CameraErrorRouter::onNotConfigured(int cameraNum)
{
    const Origin origin = m_selecting ? m_pendingOrigin : Origin::Background;
    tellOrigin(notConfiguredText(cameraNum), origin, cameraNum);
    if (m_selecting)
        finish(false, notConfiguredText(cameraNum));
}

void CameraErrorRouter::onConnected()
{
    if (!m_hub->isConnected())
        return;
    emit cameraRecovered(m_hub->currentCameraNum());
    if (m_pending && m_pendingCamera && m_hub->currentCamera() == m_pendingCamera)
        finish(true, QString());
}

void CameraErrorRouter::onTimeout()
{
    // The camera may have left the list meanwhile; whoever asked still gets an answer.
    if (!m_pending)
        return;
    const QString text = describe(m_pendingNum, m_pendingCamera)
        + tr(" did not answer within %1 s — check the address and that the camera is on")
              .arg(qMax(1, m_timeout->interval() / 1000));
    tellOrigin(text, m_pendingOrigin, m_pendingNum);
    finish(false, text);
}

void CameraErrorRouter::report(CameraWrapper* camera, const CameraError& error)
{
    // A link tried again in the background (a watched camera, or the current one after its first
    // failure was told): its status light tells.
    if (!m_hub->shouldReportError(camera)) {
        qCInfo(lcApp).noquote() << "camera" << camera->getCameraId() << "still failing:" << error.text;
        return;
    }
    const int cameraNum = m_hub->cameras().indexOf(camera) + 1;
    const QString text = errorText(cameraNum, camera, error);
    // Only the failure of the selection under way answers it; snapshots and device pages never do.
    if (!error.isLinkFailure() || !camera || !m_pending || camera != m_pendingCamera) {
        tell(text);
        return;
    }
    tellOrigin(text, m_pendingOrigin, cameraNum);
    finish(false, text);
}

void CameraErrorRouter::finish(bool ok, const QString& message)
{
    m_timeout->stop();
    m_pending = false;
    m_pendingCamera = nullptr;
    Done done = std::move(m_pendingDone);
    m_pendingDone = nullptr;
    if (done)
        done(ok, message);
}

void CameraErrorRouter::tellOrigin(const QString& text, Origin origin, int cameraNum)
{
    tell(text);
    if (origin == Origin::Desktop)
        emit noticeRequested(text, cameraNum);
}

void CameraErrorRouter::tell(const QString& text)
{
    // The connection log keeps its banners only; the diagnostic log gets every message.
    qCWarning(lcApp).noquote() << text;
    if (m_statusLine)
        m_statusLine->showMessage(text);
    emit messageReported(text);
}

QString CameraErrorRouter::describe(int cameraNum, CameraWrapper* camera, CameraError::Kind kind)
{
    QString text = tr("Camera %1").arg(cameraNum);
    if (!camera)
        return text;
    text += QStringLiteral(" '") + camera->getCameraName() + QStringLiteral("' (");
    return text + camera->whereReached(kind) + QLatin1Char(')');
}

QString CameraErrorRouter::errorText(int cameraNum, CameraWrapper* camera, const CameraError& error)
{
    return describe(cameraNum, camera, error.kind) + QLatin1Char(' ') + advice(error);
}

QString CameraErrorRouter::notConfiguredText(int cameraNum)
{
    return tr("Camera %1 is not configured — set it up in Settings > Multi Cameras").arg(cameraNum);
}
