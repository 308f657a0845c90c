#pragma once

#include "web/webauth.h"
#include "web/webrouter.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <type_traits>
#include <utility>

class AppSettings;
class HttpRequest;
class HttpResponse;
class HttpServer;

// The web server front: listens on the configured address, serves the pages, their assets and the
// preset pictures, and hands each API request to its route's handler. Before any of it, requests
// from other web sites and foreign Host names are refused, the optional password is asked for (and
// everything refused while it is set but cannot be read), and a route that acts needs the API key.
// A handler answers before it returns, through completeHttpServerRespOK or completeHttpServerRespFAIL.
class HttpServerWrapper : public QObject
{
    Q_OBJECT

public:
    // The clock times the password's attempt window and sessions; tests hand in their own.
    explicit HttpServerWrapper(AppSettings* settings, QObject* parent = nullptr, WebAuth::Clock authClock = {});
    ~HttpServerWrapper() override;

    static QString defaultResourceRoot() { return QStringLiteral(":/camvela-assets/html/"); }
    // Where pages, scripts, styles and pictures are read from; ends with "/".
    void setResourceRoot(const QString& root);

    // False when already listening or when listening fails.
    bool turnOnServer(const QString& nic, int port);
    void turnOffServer();
    bool isListening() const;
    quint16 serverPort() const;
    HttpServer* httpServer() const { return m_server; }

    // turnOnServer with the stored address and port; the caller shows startFailureMessage() on false.
    bool startHttpServer();
    // turnOffServer; always true.
    bool stopHttpServer();
    static QString startFailureMessage();
    // What the operator is told while a password is set but the credential store cannot give it.
    static QString passwordStoreUnavailableMessage();

    // Whether the last look found the password set but unreadable (at start, before anyone was
    // connected to passwordStoreUnavailable, for instance).
    bool isPasswordStoreUnavailable() const { return m_storeUnavailableNoted; }

    // The API key of acting requests: this header, or the query parameter "key".
    static constexpr const char* keyHeader = "X-Camvela-Key";
    // A page with its key in <meta name="camvela-key">, which another site cannot read.
    static QByteArray withKey(QByteArray page, const QString& key);

    bool writeFile(HttpResponse* resp, const QString& path, bool useDefault);
    static void endWithBadRequest(HttpResponse* resp);
    static void endWithPageNotFound(HttpResponse* resp);

    // The API's answer envelope: "status" "OK" and "msg" "" set in the payload, sent as JSON with 200.
    static void completeHttpServerRespOK(QJsonObject payload, HttpResponse* resp);
    // "status" "FAILED" and "msg" the given text, sent as JSON with 200.
    static void completeHttpServerRespFAIL(const QString& msg, HttpResponse* resp);

    // The route table: the camera and switcher APIs register their routes here. A handler's
    // parameters follow its rules in order (Text QString, Int int, Double double, Flag bool); a
    // route whose context is gone answers 500.
    void addRoute(const ApiRoute& route) { m_router.addRoute(route); }
    template<typename Context, typename... Args>
    void addRoute(const QString& path, const QVector<ParamRule>& params, Context* context,
                  void (Context::*slot)(HttpResponse*, Args...), bool readOnly = false)
    {
        addRoute(
            path, params, context, [context, slot](HttpResponse* r, Args... a) { (context->*slot)(r, a...); },
            readOnly);
    }
    template<typename Functor>
    void addRoute(const QString& path, const QVector<ParamRule>& params, QObject* context, Functor f,
                  bool readOnly = false)
    {
        addRoute(ApiRoute {path, params, readOnly, bind(context, std::move(f), &Functor::operator())});
    }
    // Replaces the handler of a registered route, keeping its rules; false when there is none.
    template<typename Functor> bool setHandler(const QString& path, QObject* context, Functor f)
    {
        ApiRoute* route = m_router.find(path);
        if (!route)
            return false;
        route->handler = bind(context, std::move(f), &Functor::operator());
        return true;
    }
    // The route's handler keeps its response and answers later, once what it waits on has settled.
    bool setAnswersLater(const QString& path)
    {
        ApiRoute* route = m_router.find(path);
        if (route)
            route->answersLater = true;
        return route != nullptr;
    }
    const WebRouter& router() const { return m_router; }

    // The rate limit of wrong passwords; tests pass short windows.
    void setAuthLimits(const WebAuth::Limits& limits) { m_auth.setLimits(limits); }

signals:
    // A password is set but cannot be read: every request is refused until it can. Emitted when
    // this is found (at start or on a request), not for every request.
    void passwordStoreUnavailable(const QString& message);

public slots:
    void handleRequest(HttpRequest* req, HttpResponse* resp);

private:
    template<typename F, typename R, typename C, typename... Args>
    static ApiRoute::Handler bind(QObject* context, F f, R (C::*)(HttpResponse*, Args...) const)
    {
        return bindArgs<Args...>(context, std::move(f), std::index_sequence_for<Args...>());
    }
    template<typename F, typename R, typename C, typename... Args>
    static ApiRoute::Handler bind(QObject* context, F f, R (C::*)(HttpResponse*, Args...))
    {
        return bindArgs<Args...>(context, std::move(f), std::index_sequence_for<Args...>());
    }
    template<typename... Args, typename F, std::size_t... I>
    static ApiRoute::Handler bindArgs(QObject* context, F f, std::index_sequence<I...>)
    {
        QPointer<QObject> guard(context);
        return [guard, f](HttpResponse* resp, const QVariantList& args) mutable {
            if (guard)
                f(resp, qvariant_cast<std::decay_t<Args>>(args.value(int(I)))...);
        };
    }

    // False when the request was answered here (refused, or the login exchange).
    bool admit(HttpRequest* req, HttpResponse* resp, const QString& path);
    void login(HttpRequest* req, HttpResponse* resp, const QString& password);
    void serveLoginPage(HttpResponse* resp, int status);
    bool keyAccepted(const HttpRequest& req);
    void noteStoreUnavailable(bool unavailable);
    // The credential store has answered: what it says is noted and the requests held meanwhile
    // are handled.
    void onCredentialsReady();
    void serveFile(HttpResponse* resp, const WebRoute& route, bool page = false);
    QString defaultPicture() const;

    AppSettings* m_settings;
    HttpServer* m_server;
    WebRouter m_router;
    WebAuth m_auth;
    QStringList m_ownNames;
    bool m_storeUnavailableNoted = false;
    // Requests that came before the credential store answered, held (never let in unchecked) until
    // it has; one per connection at most, and the store's time-out bounds the wait.
    struct HeldRequest
    {
        HttpRequest* request;
        QPointer<HttpResponse> response;
    };
    QList<HeldRequest> m_held;
};
