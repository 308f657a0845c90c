/*
 * Stands between the HTTP server and the application. handleRequest() holds a request until the
 * credentials are settled, has admit() check it against WebGuard and the password, asks the router
 * what the path means, and then serves a file or calls an API handler. API routes not marked
 * read-only also need the key when the settings require it; pages receive that key through
 * withKey(). Held requests come back into handleRequest() from onCredentialsReady(), so they pass
 * the same checks. admit() ends the response itself whenever it turns a request away, and its
 * caller must then leave it alone.
 */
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

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

// The local names are gathered once here and handed to WebGuard with each request, so a name the
// machine gains later is not among them.
HttpServerWrapper::HttpServerWrapper(AppSettings* settings, QObject* parent, WebAuth::Clock authClock)
    : QObject(parent)
    , m_settings(settings)
    , m_server(new HttpServer(this))
    , m_router(defaultResourceRoot(), AppSettings::downloadsFolder())
    , m_auth(std::move(authClock))
    , m_ownNames(WebGuard::localNames())
{
    connect(m_server, &HttpServer::newRequest, this, &HttpServerWrapper::handleRequest);
    if (m_settings)
        connect(m_settings, &AppSettings::credentialsReady, this, &HttpServerWrapper::onCredentialsReady);
}

HttpServerWrapper::~HttpServerWrapper() = default;

void HttpServerWrapper::setResourceRoot(const QString& root) { m_router.setResourceRoot(root); }

// The range is checked before the cast, which would turn 70000 into 4464. Port 0 passes and lets
// the system choose, after which serverPort() tells the real one. The nic must be a literal
// address: QHostAddress resolves no host names, so one comes out null and is refused.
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
    const bool started = turnOnServer(m_settings->getServerNIC(), m_settings->getServerPortNum());
    // Told now rather than at the first request, which may come long after; before the store has
    // answered, once it has.
    if (started && m_settings->getWebPasswordSet() && m_settings->isWebPasswordRead())
        noteStoreUnavailable(m_settings->webPasswordState() == AppSettings::WebPasswordState::Unavailable);
    return started;
}

void HttpServerWrapper::onCredentialsReady()
{
    if (m_server->isListening() && m_settings->getWebPasswordSet())
        noteStoreUnavailable(m_settings->webPasswordState() == AppSettings::WebPasswordState::Unavailable);
    // The list is emptied before the loop because handleRequest() appends to m_held again if the
    // credentials are still not settled; walking the member itself would then go wrong.
    const QList<HeldRequest> held = std::exchange(m_held, {});
    for (const HeldRequest& waiting : held) {
        // A response still there means its connection, and with it the request, is too.
        if (waiting.response && !waiting.response->isFinished())
            handleRequest(waiting.request, waiting.response);
    }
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

QString HttpServerWrapper::passwordStoreUnavailableMessage()
{
    return QStringLiteral(
        "The web remote's password cannot be read from the credential store (is the keyring locked?). "
        "The web remote refuses every request until it can: unlock the keyring and restart Camvela, "
        "or set the password again in the web server settings.");
}

// Puts the key into the page's empty meta tag, where the page's own script can find it. Only the
// first such tag is filled, and a page without one is returned unchanged. The text must match byte
// for byte, so a change to the tag in the HTML has to be made here too.
QByteArray HttpServerWrapper::withKey(QByteArray page, const QString& key)
{
    static const QByteArray empty = QByteArrayLiteral("<meta name=\"camvela-key\" content=\"\">");
    const int at = page.indexOf(empty);
    if (at < 0)
        return page;
    // The key is hex digits only: nothing in it needs escaping.
    return page.replace(at, empty.size(), "<meta name=\"camvela-key\" content=\"" + key.toLatin1() + "\">");
}

void HttpServerWrapper::noteStoreUnavailable(bool unavailable)
{
    // admit() calls this for each request it does not refuse earlier, so only a change of state is
    // logged or signalled. Ten requests during one outage give one warning and one signal.
    if (unavailable == m_storeUnavailableNoted)
        return;
    m_storeUnavailableNoted = unavailable;
    if (!unavailable) {
        qCInfo(lcWeb) << "the web remote's password can be read again";
        return;
    }
    qCWarning(lcWeb).noquote() << passwordStoreUnavailableMessage();
    emit passwordStoreUnavailable(passwordStoreUnavailableMessage());
}

// The header wins; the query is read only when the header is missing or blank. The loop does not
// stop at a match, so "key=aa&key=bb" yields bb. What was given is put in lower case before the
// comparison and the stored key is not, so that one has to be lower case already. An empty key is
// refused before comparing, so a request without one can't match a key that is not set.
bool HttpServerWrapper::keyAccepted(const HttpRequest& req)
{
    QByteArray given = req.header(keyHeader).trimmed();
    if (given.isEmpty()) {
        const QVector<QStringRef> pieces = req.query().splitRef(QLatin1Char('&'));
        for (const QStringRef& piece : pieces) {
            if (piece.startsWith(QLatin1String("key=")))
                given = piece.mid(4).toLatin1();
        }
    }
    return !given.isEmpty() && WebAuth::samePassword(QString::fromLatin1(given.toLower()), m_settings->getWebKey());
}

void HttpServerWrapper::handleRequest(HttpRequest* req, HttpResponse* resp)
{
    // The password, the key and the switcher passwords are read from the credential store in the
    // background; no request waits for them inside the event loop, nor passes unchecked.
    if (m_settings && !m_settings->credentialsSettled()) {
        // The response stays open meanwhile; onCredentialsReady() takes the request up again from
        // the start.
        m_held.append({req, resp});
        return;
    }
    const QString& path = req->path();
    if (!admit(req, resp, path))
        return;
    // The stored theme is read only for the pages that are drawn in it.
    const bool page = WebRouter::isPagePath(path);
    const bool dark = page ? m_settings->getUseDarkTheme() : true;
    // Routed before the key is looked at, because the outcome decides whether the key matters at
    // all.
    const WebRoute route = m_router.route(req->method(), path, req->query(), dark);
    // Another site can make the operator's browser send a request without reading the answer;
    // only a page of ours knows the key.
    const bool served = route.kind != WebRoute::Kind::MethodNotAllowed && route.kind != WebRoute::Kind::PageNotFound;
    // A wrong method or an unknown page leaves api null, so the client gets its 405 or 404 and not
    // a demand for the key. Bad or out-of-range parameters do not: without the key those calls get
    // the 403 and learn nothing about their arguments.
    const ApiRoute* api = served ? m_router.find(path) : nullptr;
    if (api && !api->readOnly && m_settings->getWebKeyRequired() && !keyAccepted(*req)) {
        qCDebug(lcWeb) << "refused without the API key:" << path << req->peerAddress().toString();
        const QJsonObject refusal {{QStringLiteral("status"), QStringLiteral("FAILED")},
                                   {QStringLiteral("msg"),
                                    QStringLiteral("This request needs the API key: send it in the X-Camvela-Key "
                                                   "header or the key parameter (Web Server Setting shows it)")}};
        resp->addHeader("Content-Type", "application/json");
        resp->setStatusCode(403);
        resp->end(QJsonDocument(refusal).toJson());
        return;
    }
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
        serveFile(resp, route, page);
        break;
    case WebRoute::Kind::Api:
        // A route marked answersLater may return with the response open and end it afterwards. Any
        // other route that comes back unfinished, also one with no handler set, is closed with the
        // 500 below.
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

// True means the request may go on; false means the response has already been ended. The order
// matters: WebGuard comes first, so a request it refuses never reaches the password check, and the
// store's state comes before any comparison, so an unreadable password is not taken for a missing
// one.
bool HttpServerWrapper::admit(HttpRequest* req, HttpResponse* resp, const QString& path)
{
    const QString refused = WebGuard::refusal(*req, path, m_ownNames);
    if (!refused.isEmpty()) {
        // The reason goes to the log only; the client just reads "Forbidden".
        qCDebug(lcWeb) << "refused:" << refused << req->peerAddress().toString();
        resp->addHeader("Content-Type", "text/plain");
        resp->setStatusCode(403);
        resp->end("Forbidden");
        return false;
    }

    QString password;
    const AppSettings::WebPasswordState state = m_settings->webPasswordState(&password);
    const bool loginPath = path == QLatin1String("/login");
    noteStoreUnavailable(state == AppSettings::WebPasswordState::Unavailable);
    // Only a GET of the login page is still answered with it; a POST to the same path gets the 503
    // like everything else.
    if (state == AppSettings::WebPasswordState::Unavailable) {
        // Fails closed: nothing is served unprotected while the password can't be checked.
        if (loginPath && req->method() == HttpRequest::Get) {
            serveLoginPage(resp, 200);
            return false;
        }
        resp->addHeader("Content-Type", "text/plain");
        resp->setStatusCode(503);
        resp->end(passwordStoreUnavailableMessage().toUtf8());
        return false;
    }
    // With no password set every path goes on to the router, "/login" included.
    if (state == AppSettings::WebPasswordState::None)
        return true;
    // Handled before the check below, so that one login request has its password checked once,
    // inside login().
    if (loginPath) {
        login(req, resp, password);
        return false;
    }
    // Wrong and Missing differ only in the log line; both go on to the answers after the switch.
    switch (m_auth.check(*req, password)) {
    case WebAuth::Verdict::Open:
    case WebAuth::Verdict::Allowed:
        return true;
    case WebAuth::Verdict::Throttled:
        qCDebug(lcWeb) << "password attempts paused for" << req->peerAddress().toString();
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
    if (WebRouter::isPagePath(path)) {
        // A browser gets the login page; it asks for the password without the browser's own prompt.
        serveLoginPage(resp, 401);
        return false;
    }
    // What is not a page, such as an API call from a script, gets a Basic challenge that an HTTP
    // client can answer by itself.
    resp->setStatusCode(401);
    resp->addHeader("WWW-Authenticate", "Basic realm=\"Camvela web remote\", charset=\"UTF-8\"");
    resp->addHeader("Content-Type", "text/plain");
    resp->end("Password required");
    return false;
}

// Reached from admit() only when a password is set and could be read, so the value passed in is
// the one to compare with. Each branch ends the response.
void HttpServerWrapper::login(HttpRequest* req, HttpResponse* resp, const QString& password)
{
    // GET shows the page; only POST logs in, so no link, picture or prefetch can start a session.
    if (req->method() == HttpRequest::Get) {
        serveLoginPage(resp, 200);
        return;
    }
    if (req->method() != HttpRequest::Post) {
        resp->setStatusCode(405);
        resp->addHeader("Allow", "GET, POST");
        resp->end();
        return;
    }
    switch (m_auth.check(*req, password)) {
    case WebAuth::Verdict::Open:
    case WebAuth::Verdict::Allowed:
        // HttpOnly keeps scripts from reading the session, and SameSite=Strict keeps browsers from
        // sending it with requests that other sites start. Path=/ makes it count for pages and API
        // alike. With no lifetime given, it is a session cookie to the browser.
        resp->addHeader("Set-Cookie",
                        QByteArray(WebAuth::cookieName) + '=' + m_auth.startSession()
                            + "; Path=/; HttpOnly; SameSite=Strict");
        resp->addHeader("Content-Type", "application/json");
        resp->setStatusCode(200);
        resp->end(QJsonDocument(QJsonObject {{QStringLiteral("status"), QStringLiteral("OK")}}).toJson());
        return;
    case WebAuth::Verdict::Throttled:
        qCDebug(lcWeb) << "password attempts paused for" << req->peerAddress().toString();
        resp->addHeader("Content-Type", "text/plain");
        resp->setStatusCode(429);
        resp->end("Too many attempts, try again later");
        return;
    case WebAuth::Verdict::Wrong:
        qCInfo(lcWeb) << "wrong web remote password from" << req->peerAddress().toString();
        break;
    case WebAuth::Verdict::Missing:
        break;
    }
    // No WWW-Authenticate here, unlike in admit(): it would bring up the browser's own prompt over
    // the login page.
    resp->addHeader("Content-Type", "text/plain");
    resp->setStatusCode(401);
    resp->end("Password required");
}

// The status is 200 when the login page was asked for and 401 when it stands in for another page.
void HttpServerWrapper::serveLoginPage(HttpResponse* resp, int status)
{
    QFile page(m_router.resourceRoot() + QStringLiteral("login.html"));
    resp->addHeader("Content-Type", "text/html");
    resp->setStatusCode(status);
    // If the file can't be opened, a short text takes its place and the status stays the same.
    resp->end(page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray("Password required"));
}

void HttpServerWrapper::serveFile(HttpResponse* resp, const WebRoute& route, bool page)
{
    // A negative value means the request leaves the theme alone; 1 stores dark and 0 light. It is
    // stored before any file is read, since defaultPicture() looks at the same setting.
    if (route.storeDarkTheme >= 0)
        m_settings->setUseDarkTheme(route.storeDarkTheme == 1);
    resp->addHeader("Content-Type", route.contentType);
    if (!page) {
        // writeFile() sets the status and body but does not end the response. Its result can be
        // ignored: on failure the 404 is already set and the body is still empty.
        writeFile(resp, route.file, route.useDefault);
        resp->end();
        return;
    }
    // A page carries the key: never kept by a cache, where a renewed key would not reach it.
    resp->addHeader("Cache-Control", "no-store");
    QFile file(route.file);
    if (!file.open(QIODevice::ReadOnly)) {
        resp->setStatusCode(404);
        resp->end();
        return;
    }
    resp->setStatusCode(200);
    resp->end(withKey(file.readAll(), m_settings->getWebKey()));
}

QString HttpServerWrapper::defaultPicture() const
{
    // The setting is read at each call, so a change of theme shows with the next picture.
    return m_router.resourceRoot()
        + (m_settings->getUseDarkTheme() ? QStringLiteral("assets/default.png")
                                         : QStringLiteral("assets/default-light.png"));
}

namespace {
// Resources are ours. A file from disk must be a regular file that is no link, has no other name
// and belongs to this program's user: a link, or a hard link made into the downloads folder, could
// name any file the program may read. The open file is checked again, so a swap in between fails.
bool servableFile(const QString& name, QFile* opened = nullptr)
{
    // A leading colon marks a Qt resource, which lives inside the program and is unknown to
    // lstat().
    if (name.startsWith(QLatin1Char(':'))) {
        const QFileInfo info(name);
        return info.isFile() && (!opened || opened->open(QIODevice::ReadOnly));
    }
#ifdef Q_OS_UNIX
    struct stat before
    {
    };
    const QByteArray path = QFile::encodeName(name);
    // lstat() looks at the link itself where stat() would follow it, so a symbolic link fails the
    // regular-file test. A link count of 2 means the file has another name somewhere.
    if (::lstat(path.constData(), &before) != 0 || !S_ISREG(before.st_mode) || before.st_nlink != 1
        || before.st_uid != ::getuid())
        return false;
    // Without a file to open, the answer holds only for the moment of the call.
    if (!opened)
        return true;
    struct stat after
    {
    };
    // fstat() asks about the open handle and not the name. Equal inode and device numbers show
    // that it is the file checked above, and the link count is read again in case a hard link was
    // made in between.
    if (!opened->open(QIODevice::ReadOnly) || ::fstat(opened->handle(), &after) != 0 || after.st_ino != before.st_ino
        || after.st_dev != before.st_dev || after.st_nlink != 1) {
        opened->close();
        return false;
    }
    return true;
#else
    const QFileInfo info(name);
    // isFile() follows links, so the link test is needed beside it.
    return info.isFile() && !info.isSymLink() && (!opened || opened->open(QIODevice::ReadOnly));
#endif
}
} // namespace

// Sets the status and, on success, the body; the caller ends the response. With useDefault, a file
// that is missing or may not be served is replaced by the default picture.
bool HttpServerWrapper::writeFile(HttpResponse* resp, const QString& path, bool useDefault)
{
    QString file = path;
    if (useDefault && !servableFile(file))
        file = defaultPicture();
    QFile f(file);
    // The name is checked again while opening, also for the default picture, and the data is read
    // from that same open file. If the file changed since the first look, the answer is a 404 and
    // not the default.
    if (!servableFile(file, &f)) {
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

// The payload is a copy, so the caller's object stays as it was. Any "status" or "msg" already in
// it is overwritten.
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
    // A failed command is still a 200 on the HTTP level; clients have to read "status" to tell it
    // from a success.
    resp->setStatusCode(200);
    resp->end(QJsonDocument(payload).toJson());
}
