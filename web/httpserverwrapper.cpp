#include "web/httpserverwrapper.h"

#include "base/appsettings.h"
#include "base/logcategories.h"
#include "web/http/httprequest.h"
#include "web/http/httpresponse.h"
#include "web/http/httpserver.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>

HttpServerWrapper::HttpServerWrapper(AppSettings* settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_server(new HttpServer(this))
    , m_router(defaultResourceRoot(), AppSettings::downloadsFolder())
{
    connect(m_server, &HttpServer::newRequest, this, &HttpServerWrapper::handleRequest);
}

HttpServerWrapper::~HttpServerWrapper() = default;

void HttpServerWrapper::setResourceRoot(const QString& root)
{
    m_router = WebRouter(root, AppSettings::downloadsFolder());
}

bool HttpServerWrapper::turnOnServer(const QString& nic, int port)
{
    if (m_server->isListening())
        return false;
    // A stored port out of range would otherwise wrap to some other port.
    if (port < 0 || port > 65535) {
        qCWarning(lcWeb) << "not a port:" << port;
        return false;
    }
    const QHostAddress address(nic);
    if (address.isNull()) {
        qCWarning(lcWeb) << "not an address:" << nic;
        return false;
    }
    return m_server->listen(address, quint16(port));
}

void HttpServerWrapper::turnOffServer()
{
    if (m_server->isListening())
        m_server->stopListening();
}

bool HttpServerWrapper::isListening() const { return m_server->isListening(); }

quint16 HttpServerWrapper::serverPort() const { return m_server->serverPort(); }

bool HttpServerWrapper::startHttpServer()
{
    return turnOnServer(m_settings->getServerNIC(), m_settings->getServerPortNum());
}

bool HttpServerWrapper::stopHttpServer()
{
    turnOffServer();
    return true;
}

QString HttpServerWrapper::startFailureMessage()
{
    return QStringLiteral("Can not turn on Http Server. Please check NIC and port number settings.");
}

void HttpServerWrapper::handleRequest(HttpRequest* req, HttpResponse* resp)
{
    const WebRoute route = m_router.route(req->method(), req->url(), m_settings->getUseDarkTheme());
    switch (route.kind) {
    case WebRoute::Kind::MethodNotAllowed:
        resp->setStatusCode(400);
        resp->end("Only 'Get' Method Allowed.");
        break;
    case WebRoute::Kind::PageNotFound:
        endWithPageNotFound(resp);
        break;
    case WebRoute::Kind::BadRequest:
        endWithBadRequest(resp);
        break;
    case WebRoute::Kind::File:
        serveFile(resp, route);
        break;
    case WebRoute::Kind::Api:
        emitApi(resp, route);
        if (!resp->isFinished()) {
            // Handlers answer before they return; a route nobody answered must not hang its client.
            qCWarning(lcWeb) << "no handler answered" << req->url().path();
            resp->setStatusCode(500);
            resp->end();
        }
        break;
    }
}

void HttpServerWrapper::serveFile(HttpResponse* resp, const WebRoute& route)
{
    if (route.storeDarkTheme >= 0)
        m_settings->setUseDarkTheme(route.storeDarkTheme == 1);
    resp->addHeader("Content-Type", route.contentType);
    writeFile(resp, route.file, route.useDefault);
    resp->end();
}

void HttpServerWrapper::provPage(HttpResponse* resp, const QString& query, const QString& pageSuffix)
{
    const WebRoute route = m_router.page(query, pageSuffix, m_settings->getUseDarkTheme());
    if (route.kind == WebRoute::Kind::File)
        serveFile(resp, route);
    else
        endWithPageNotFound(resp);
}

void HttpServerWrapper::provAssets(HttpResponse* resp, const QString& query)
{
    const WebRoute route = m_router.asset(query);
    if (route.kind == WebRoute::Kind::File)
        serveFile(resp, route);
    else
        endWithBadRequest(resp);
}

QString HttpServerWrapper::defaultPicture() const
{
    return m_router.resourceRoot()
        + (m_settings->getUseDarkTheme() ? QStringLiteral("assets/default.png")
                                         : QStringLiteral("assets/default-light.png"));
}

bool HttpServerWrapper::writeFile(HttpResponse* resp, const QString& path, bool useDefault)
{
    // Only regular files: a folder is never listed.
    QString file = path;
    if (useDefault && !QFileInfo(file).isFile())
        file = defaultPicture();
    QFile f(file);
    if (!QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly)) {
        resp->setStatusCode(404);
        return false;
    }
    resp->setStatusCode(200);
    resp->write(f.readAll());
    return true;
}

void HttpServerWrapper::endWithBadRequest(HttpResponse* resp)
{
    resp->addHeader("Content-Type", "application/json");
    resp->setStatusCode(400);
    resp->end("Param mismatch");
}

void HttpServerWrapper::endWithPageNotFound(HttpResponse* resp)
{
    resp->addHeader("Content-Type", "application/json");
    resp->setStatusCode(404);
    resp->end("Page Not Found!");
}

void HttpServerWrapper::completeHttpServerRespOK(QJsonObject payload, HttpResponse* resp)
{
    payload.insert(QStringLiteral("status"), QStringLiteral("OK"));
    payload.insert(QStringLiteral("msg"), QString());
    resp->addHeader("Content-Type", "application/json");
    resp->setStatusCode(200);
    resp->end(QJsonDocument(payload).toJson());
}

void HttpServerWrapper::completeHttpServerRespFAIL(const QString& msg, HttpResponse* resp)
{
    QJsonObject payload;
    payload.insert(QStringLiteral("status"), QStringLiteral("FAILED"));
    payload.insert(QStringLiteral("msg"), msg);
    resp->addHeader("Content-Type", "application/json");
    resp->setStatusCode(200);
    resp->end(QJsonDocument(payload).toJson());
}

void HttpServerWrapper::emitApi(HttpResponse* resp, const WebRoute& route)
{
    const QVariantList& a = route.args;
    auto s = [&a](int i) { return a.at(i).toString(); };
    auto n = [&a](int i) { return a.at(i).toInt(); };
    auto d = [&a](int i) { return a.at(i).toDouble(); };
    switch (route.api) {
    case WebApi::GetVMixSettings:
        emit getVMixSettings(resp);
        break;
    case WebApi::GetVMixStatus:
        emit getVMixStatus(resp);
        break;
    case WebApi::VmixSaveReconnect:
        emit vmixSaveReconnect(resp, s(0), n(1), s(2), s(3));
        break;
    case WebApi::SetVMixSourceVolume:
        emit setVMixSourceVolume(resp, s(0), d(1));
        break;
    case WebApi::SetVMixSourceMuted:
        emit setVMixSourceMuted(resp, s(0));
        break;
    case WebApi::SetVMixMasterVolume:
        emit setVMixMasterVolume(resp, d(0));
        break;
    case WebApi::SetVMixMasterMuted:
        emit setVMixMasterMuted(resp);
        break;
    case WebApi::VmixToggleStreaming:
        emit vmixToggleStreaming(resp);
        break;
    case WebApi::VmixToggleRecording:
        emit vmixToggleRecording(resp);
        break;
    case WebApi::VmixTogglePlayList:
        emit vmixTogglePlayList(resp);
        break;
    case WebApi::VmixApplyTransition:
        emit vmixApplyTransition(resp, n(0));
        break;
    case WebApi::VmixSetPreview:
        emit vmixSetPreview(resp, s(0));
        break;
    case WebApi::GetObsStatus:
        emit getObsStatus(resp);
        break;
    case WebApi::GetObsSettings:
        emit getObsSettings(resp);
        break;
    case WebApi::SetObsSourceVolume:
        emit setObsSourceVolume(resp, s(0), d(1));
        break;
    case WebApi::SetObsSourceMuted:
        emit setObsSourceMuted(resp, s(0));
        break;
    case WebApi::ObsToggleStreaming:
        emit obsToggleStreaming(resp);
        break;
    case WebApi::ObsToggleRecording:
        emit obsToggleRecording(resp);
        break;
    case WebApi::ObsSetTransition:
        emit obsSetTransition(resp, s(0));
        break;
    case WebApi::ObsSaveReconnect:
        emit obsSaveReconnect(resp, s(0), n(1), s(2));
        break;
    case WebApi::GetCameraSettings:
        emit getCameraSettings(resp);
        break;
    case WebApi::SaveCameraSettings:
        emit saveCameraSettings(resp, s(0));
        break;
    case WebApi::SetPreset:
        emit setPreset(resp, s(0), n(1), a.at(2).toBool());
        break;
    case WebApi::CheckImageDownloaded:
        emit checkImageDownloaded(resp);
        break;
    case WebApi::RecallPreset:
        emit recallPreset(resp, n(0), n(1));
        break;
    case WebApi::ConnectCam:
        emit connectCam(resp, n(0));
        break;
    case WebApi::ControlCam:
        emit controlCam(resp, n(0), n(1), n(2), n(3), n(4));
        break;
    case WebApi::StopControl:
        emit stopControl(resp, n(0));
        break;
    case WebApi::FocusAuto:
        emit focusAuto(resp, a.at(0).toBool());
        break;
    case WebApi::GetCurrentCamInfo:
        emit getCurrentCamInfo(resp);
        break;
    }
}
