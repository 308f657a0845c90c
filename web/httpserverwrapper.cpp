#include "web/httpserverwrapper.h"

#include "base/appsettings.h"
#include "base/logcategories.h"
#include "web/http/httprequest.h"
#include "web/http/httpresponse.h"
#include "web/http/httpserver.h"
#include "web/webguard.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>

HttpServerWrapper::HttpServerWrapper(AppSettings* settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_server(new HttpServer(this))
    , m_router(defaultResourceRoot(), AppSettings::downloadsFolder())
    , m_ownNames(WebGuard::localNames())
{
    connect(m_server, &HttpServer::newRequest, this, &HttpServerWrapper::handleRequest);
}

HttpServerWrapper::~HttpServerWrapper() = default;

void HttpServerWrapper::setResourceRoot(const QString& root) { m_router.setResourceRoot(root); }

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
    const QString& path = req->path();
    if (!admit(req, resp, path))
        return;
    // The stored theme is read only for the pages that are drawn in it.
    const bool dark = WebRouter::isPagePath(path) ? m_settings->getUseDarkTheme() : true;
    const WebRoute route = m_router.route(req->method(), path, req->query(), dark);
    switch (route.kind) {
    case WebRoute::Kind::MethodNotAllowed:
        resp->setStatusCode(405);
        resp->addHeader("Allow", route.allow);
        resp->end("Only 'Get' Method Allowed.");
        break;
    case WebRoute::Kind::PageNotFound:
        endWithPageNotFound(resp);
        break;
    case WebRoute::Kind::BadRequest:
        endWithBadRequest(resp);
        break;
    case WebRoute::Kind::OutOfRange: {
        const QJsonObject refusal {{QStringLiteral("status"), QStringLiteral("FAILED")},
                                   {QStringLiteral("msg"), route.refusal}};
        resp->addHeader("Content-Type", "application/json");
        resp->setStatusCode(400);
        resp->end(QJsonDocument(refusal).toJson());
        break;
    }
    case WebRoute::Kind::File:
        serveFile(resp, route);
        break;
    case WebRoute::Kind::Api:
        if (route.api->handler)
            route.api->handler(resp, route.args);
        if (!resp->isFinished() && !route.api->answersLater) {
            // Handlers answer before they return; a route nobody answered must not hang its client.
            qCWarning(lcWeb) << "no handler answered" << route.api->path;
            resp->setStatusCode(500);
            resp->end();
        }
        break;
    }
}

bool HttpServerWrapper::admit(HttpRequest* req, HttpResponse* resp, const QString& path)
{
    const QString refused = WebGuard::refusal(*req, path, m_ownNames);
    if (!refused.isEmpty()) {
        qCInfo(lcWeb) << "refused:" << refused << req->peerAddress().toString();
        resp->addHeader("Content-Type", "text/plain");
        resp->setStatusCode(403);
        resp->end("Forbidden");
        return false;
    }

    const QString password = m_settings->getWebPassword();
    const bool loginPath = path == QLatin1String("/login");
    if (password.isEmpty())
        return true;
    const bool loginPage = loginPath && req->header("Authorization").isEmpty();
    const WebAuth::Verdict verdict = loginPage ? WebAuth::Verdict::Missing : m_auth.check(*req, password);
    switch (verdict) {
    case WebAuth::Verdict::Open:
        return true;
    case WebAuth::Verdict::Allowed:
        if (!loginPath)
            return true;
        // The login page proved the password: the browser keeps a session cookie from now on.
        resp->addHeader("Set-Cookie",
                        QByteArray(WebAuth::cookieName) + '=' + m_auth.startSession()
                            + "; Path=/; HttpOnly; SameSite=Strict");
        resp->addHeader("Content-Type", "application/json");
        resp->setStatusCode(200);
        resp->end(QJsonDocument(QJsonObject {{QStringLiteral("status"), QStringLiteral("OK")}}).toJson());
        return false;
    case WebAuth::Verdict::Throttled:
        qCInfo(lcWeb) << "password attempts paused for" << req->peerAddress().toString();
        resp->addHeader("Content-Type", "text/plain");
        resp->setStatusCode(429);
        resp->end("Too many attempts, try again later");
        return false;
    case WebAuth::Verdict::Wrong:
        qCInfo(lcWeb) << "wrong web remote password from" << req->peerAddress().toString();
        break;
    case WebAuth::Verdict::Missing:
        break;
    }
    resp->setStatusCode(loginPage ? 200 : 401);
    if (loginPage || WebRouter::isPagePath(path)) {
        // A browser gets the login page; it asks for the password without the browser's own prompt.
        QFile page(m_router.resourceRoot() + QStringLiteral("login.html"));
        resp->addHeader("Content-Type", "text/html");
        resp->end(page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray("Password required"));
        return false;
    }
    if (!loginPath)
        resp->addHeader("WWW-Authenticate", "Basic realm=\"Camvela web remote\", charset=\"UTF-8\"");
    resp->addHeader("Content-Type", "text/plain");
    resp->end("Password required");
    return false;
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
    // Only regular files that are not links: a folder is never listed, and a link in the downloads
    // folder could name any file the program may read.
    const auto servable = [](const QString& name) {
        const QFileInfo info(name);
        return info.isFile() && !info.isSymLink();
    };
    QString file = path;
    if (useDefault && !servable(file))
        file = defaultPicture();
    QFile f(file);
    if (!servable(file) || !f.open(QIODevice::ReadOnly)) {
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
