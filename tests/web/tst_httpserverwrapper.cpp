/*
 * Sends requests to a running HttpServerWrapper and checks the status, headers and body, and which
 * handler was reached with which arguments. init() builds a fresh front before each test function
 * or data row, and recordAll() then swaps the API handlers for ones that append to m_calls, so a
 * test can tell a refusal from a call. The settings outlive a single test: what one changes is put
 * back there or by init(). Time for the password checks is m_now, which the tests move by hand.
 * Front and clients share a thread, so waiting on a client is what lets the front work.
 */
#include "base/appsettings.h"
#include "base/credentialstore.h"
#include "rawhttpclient.h"
#include "tests/support/logcapture.h"
#include "tests/support/testenvironment.h"
#include "web/cameraapi.h"
#include "web/http/httpresponse.h"
#include "web/http/httpserver.h"
#include "web/httpserverwrapper.h"
#include "web/switcherapi.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <memory>

#include <unistd.h>

namespace {
// Pages and assets from the test's own Qt resources. Their short fixed texts let the tests compare
// whole bodies.
const QString kRoot = QStringLiteral(":/tst-web/html/");

// One handler call as recordAll() saw it, after the parameters were checked and converted.
struct Call
{
    QByteArray route;
    // In the order in which the route declares its parameters, whatever their order in the query.
    QVariantList args;
};
} // namespace

// The web front over real HTTP on loopback: the route table, pages and their theme memory, assets,
// preset pictures, and the route table → handler → envelope path. Handlers here answer like the
// application's: with the envelope, naming their route in the payload.
class TestHttpServerWrapper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void routes_data();
    void routes();
    void themeIsRememberedAcrossRequests();
    void presetPictureOrThemeDefault();
    void traversalReadsNothingOutside_data();
    void traversalReadsNothingOutside();
    void envelopesOfHandlers();
    void unansweredRouteStillAnswers();
    void nestedLoopInHandlerKeepsServing();
    void startAndStop();
    void statusCodesOfTheProtocol_data();
    void statusCodesOfTheProtocol();
    void rulesRefuseOrClampBeforeTheHandler_data();
    void rulesRefuseOrClampBeforeTheHandler();
    void linksAreNeverServed();
    void guardRefusesOtherSites_data();
    void guardRefusesOtherSites();
    void keyGuardsActingRoutes_data();
    void keyGuardsActingRoutes();
    void pagesCarryTheirKey();
    void passwordOnAndOff();
    void failedAttemptsAreBoundedInTotal();
    void passwordFailsClosed();

private:
    void recordAll();
    // With the API key, as the pages send every call.
    RawHttpClient::Response get(const QByteArray& target);
    // Reads the key at each call, so it follows a renewed key or replaced settings.
    QByteArray keyHeader() const { return RawHttpClient::keyHeader(m_settings->getWebKey()); }
    // Sends the bytes on a new connection and returns everything until the server closes it.
    QByteArray exchange(const QByteArray& request);

    // Declared before the settings, and these before the front: members are destroyed in reverse,
    // so the front, which holds a plain pointer to the settings, goes first.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<HttpServerWrapper> m_web;
    QList<Call> m_calls;
    quint16 m_port = 0;
    // The password's clock: attempt windows and sessions pass when a test says so.
    qint64 m_now = 0;
};

// Runs once, ahead of all tests, so the environment, the settings and the secret file are shared
// by them.
void TestHttpServerWrapper::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
    m_settings = std::make_unique<AppSettings>();
    // Something a request must never reach.
    QFile secret(AppSettings::dataFolder() + QStringLiteral("/secret.txt"));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    // The file is flushed and closed when it goes out of scope at the end of this function.
    secret.write("SECRET");
}

void TestHttpServerWrapper::init()
{
    // A request with "?theme=" stores its choice in the settings, so each row needs the dark theme
    // set again; the expected page texts depend on it.
    m_settings->setUseDarkTheme(true);
    // keyGuardsActingRoutes() turns this off in one of its rows.
    m_settings->setWebKeyRequired(true);
    m_calls.clear();
    m_now = 0;
    // The clock is read through the member at each call, so a test passes time by assigning m_now,
    // without waiting.
    m_web = std::make_unique<HttpServerWrapper>(m_settings.get(), nullptr, [this] { return m_now; });
    m_web->setResourceRoot(kRoot);
    // Port 0 lets the system choose a free one, which serverPort() then reports.
    QVERIFY(m_web->turnOnServer(QStringLiteral("127.0.0.1"), 0));
    m_port = m_web->serverPort();
    // Routes can be added while the front is already listening; no request is served before
    // control returns to the event loop.
    recordAll();
}

void TestHttpServerWrapper::cleanup() { m_web.reset(); }

// Lets the real API classes register their routes, then registers each route again under the same
// path with a recording handler. Paths, parameter rules and the read-only mark stay as the API
// classes declared them, so the tests exercise the real table without a camera or switcher.
void TestHttpServerWrapper::recordAll()
{
    // The real route table and its rules; every handler is replaced by one that records its arguments.
    CameraApi cameraApi(nullptr, m_settings.get());
    // The API objects are local and get null collaborators. That works because the handlers they
    // register are replaced before this function returns.
    cameraApi.connectTo(m_web.get());
    SwitcherApi switcherApi(nullptr, nullptr, m_settings.get());
    switcherApi.connectTo(m_web.get());
    // A copy of the table, because addRoute() below changes the router's own while this one is
    // walked.
    const QVector<ApiRoute> routes = m_web->router().apiRoutes();
    for (ApiRoute route : routes) {
        const QByteArray path = route.path.toLatin1();
        // The path is captured by value, since the handler runs long after this loop has ended.
        route.handler = [this, path](HttpResponse* resp, const QVariantList& args) {
            m_calls.append({path, args});
            // Answers with the path in the payload, so the client can check the route on its side
            // as well as in m_calls.
            HttpServerWrapper::completeHttpServerRespOK({{QStringLiteral("route"), QLatin1String(path)}}, resp);
        };
        m_web->addRoute(route);
    }
}

RawHttpClient::Response TestHttpServerWrapper::get(const QByteArray& target)
{
    bool ok = false;
    const RawHttpClient::Response r = RawHttpClient::get(m_port, target, &ok, keyHeader());
    // QVERIFY2 leaves the enclosing function with a bare return, which would not compile here,
    // where a value is returned. Inside the lambda it records the failure, and get() still returns
    // what it has.
    [&] { QVERIFY2(ok, target.constData()); }();
    return r;
}

// Rows come in two kinds. An API row names a route and the arguments its handler must receive; a
// plain row leaves the route empty and gives the exact body instead. A request without a line
// break is a shorthand that routes() completes.
void TestHttpServerWrapper::routes_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    // For API routes the body is the handler's envelope; route and args say what it received.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("route");
    QTest::addColumn<QVariantList>("args");

    const QByteArray json = "application/json";
    // Images are announced with this type whatever their format; the JPEG snapshots further down
    // get it too.
    const QByteArray png = "image/apng";
    // Leaves the body column empty: routes() checks the envelope by its fields for these rows.
    auto api = [&](const char* tag, const QByteArray& target, const QByteArray& route, const QVariantList& args) {
        QTest::newRow(tag) << QByteArray("GET " + target) << 200 << json << QByteArray() << route << args;
    };
    auto plain
        = [&](const char* tag, const QByteArray& request, int status, const QByteArray& type, const QByteArray& body) {
              QTest::newRow(tag) << request << status << type << body << QByteArray() << QVariantList();
          };

    api("vmix settings", "/vmix/settings", "/vmix/settings", {});
    api("vmix status", "/vmix/status?ignored=1", "/vmix/status", {});
    // The port stands last in the query but second in the arguments, and arrives as a number: the
    // order comes from the route's rules.
    api("vmix save", "/vmix/saveReconnect?vmixIp=10.0.0.9&vmixId=admin&vmixPwd=secret&vmixPort=8088",
        "/vmix/saveReconnect", {"10.0.0.9", 8088, "admin", "secret"});
    // "%20" is decoded to a space, and the volume arrives as a floating-point number.
    api("vmix source volume", "/vmix/sourceVolume?sourceName=Camera%201&volume=55.5", "/vmix/sourceVolume",
        {"Camera 1", 55.5});
    api("vmix source muted", "/vmix/sourceMuted?sourceName=Input", "/vmix/sourceMuted", {"Input"});
    api("vmix master volume", "/vmix/masterVolume?volume=69.9", "/vmix/masterVolume", {69.9});
    api("vmix master muted", "/vmix/masterMuted", "/vmix/masterMuted", {});
    api("vmix streaming", "/vmix/toggleStreaming", "/vmix/toggleStreaming", {});
    api("vmix recording", "/vmix/toggleRecording", "/vmix/toggleRecording", {});
    api("vmix playlist", "/vmix/togglePlayList", "/vmix/togglePlayList", {});
    api("vmix transition", "/vmix/transition?transition=9", "/vmix/transition", {9});
    // A plus sign stays a plus sign; it is not read as a space, as form decoding would do.
    api("vmix preview keeps plus", "/vmix/setPreview?sourceName=a+b", "/vmix/setPreview", {"a+b"});
    api("obs status", "/obs/status", "/obs/status", {});
    api("obs settings", "/obs/settings", "/obs/settings", {});
    api("obs source volume", "/obs/sourceVolume?sourceName=Mic&volume=-12.5", "/obs/sourceVolume", {"Mic", -12.5});
    api("obs source muted", "/obs/sourceMuted?sourceName=Mic", "/obs/sourceMuted", {"Mic"});
    api("obs streaming", "/obs/toggleStreaming", "/obs/toggleStreaming", {});
    api("obs recording", "/obs/toggleRecording", "/obs/toggleRecording", {});
    api("obs transition", "/obs/transition?transition=Fade", "/obs/transition", {"Fade"});
    api("obs save", "/obs/saveReconnect?obsIp=127.0.0.5&obsPort=4444&obsPwd=pw", "/obs/saveReconnect",
        {"127.0.0.5", 4444, "pw"});
    api("cam settings", "/cam/settings", "/cam/settings", {});
    // Brackets, colons and the like stay percent-encoded while quotes and braces are decoded, so
    // the handler gets a mixed text: "%5B" and "%3A" remain, "%7B" becomes a brace. Whoever parses
    // this list has to decode the rest.
    api("cam save keeps delimiters encoded", "/cam/saveSettings?camList=%5B%7B%22a%22%3A1%7D%5D", "/cam/saveSettings",
        {"%5B{\"a\"%3A1}%5D"});
    // The name comes before the number in the arguments, and isUploadImage, which the route does
    // not declare, is dropped.
    api("cam set preset", "/cam/setPreset?presetNum=3&presetName=Stage&isUploadImage=true", "/cam/setPreset",
        {"Stage", 3});
    api("cam check image", "/cam/checkImg", "/cam/checkImg", {});
    api("cam recall", "/cam/recallPreset?presetNum=2&callSpeed=18", "/cam/recallPreset", {2, 18});
    // A piece without an equals sign does not spoil the parameters before it.
    api("cam connect with junk", "/cam/connect?camNum=2&junk", "/cam/connect", {2});
    // When a parameter is repeated, the last value counts.
    api("cam connect last wins", "/cam/connect?camNum=5&camNum=6", "/cam/connect", {6});
    // Reading stops at a piece with two equals signs. What came before is kept, so camNum is 2
    // here; in the row "connect after bad piece" camNum stands behind such a piece and counts as
    // missing.
    api("cam connect before bad piece", "/cam/connect?camNum=2&x=1=2", "/cam/connect", {2});
    api("cam control", "/cam/control?controlMethod=7&panSpeed=2&tiltSpeed=1&zoomSpeed=3&focusSpeed=1", "/cam/control",
        {7, 2, 1, 3, 1});
    api("cam stop control", "/cam/stopControl?controlMethod=4", "/cam/stopControl", {4});
    // The comparison is exact: "True" with a capital is accepted as a value but means false. It is
    // not refused as a mismatch.
    api("cam focus auto True", "/cam/focusAuto?focusAuto=True", "/cam/focusAuto", {false});
    api("cam focus auto true", "/cam/focusAuto?focusAuto=true", "/cam/focusAuto", {true});
    api("cam current info", "/cam/getCurrentCamInfo", "/cam/getCurrentCamInfo", {});

    plain("connect without query", "GET /cam/connect", 400, json, "Param mismatch");
    // Parameter names are compared with their case, so "camnum" leaves camNum missing.
    plain("connect wrong case param", "GET /cam/connect?camnum=2", 400, json, "Param mismatch");
    plain("connect after bad piece", "GET /cam/connect?x=1=2&camNum=2", 400, json, "Param mismatch");
    plain("control missing speeds", "GET /cam/control?controlMethod=1", 400, json, "Param mismatch");
    plain("focus lock has no route", "GET /cam/focusLock?focusLock=true", 404, json, "Page Not Found!");
    plain("unknown path", "GET /nothing", 404, json, "Page Not Found!");
    plain("case matters", "GET /Camera", 404, json, "Page Not Found!");
    // Paths must match exactly; a trailing slash makes another path.
    plain("trailing slash", "GET /camera/", 404, json, "Page Not Found!");
    plain("api prefix alone", "GET /cam/", 404, json, "Page Not Found!");
    // Holds line breaks, so routes() sends it as it stands, without the key. The method is refused
    // all the same, with 405.
    plain("post", "POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\nab", 405, QByteArray(), "Only 'Get' Method Allowed.");
    plain("delete", "DELETE /cam/connect?camNum=1", 405, QByteArray(), "Only 'Get' Method Allowed.");
    plain("options", "OPTIONS /", 405, QByteArray(), "Only 'Get' Method Allowed.");

    plain("page with extra param", "GET /?theme=dark&x=1", 200, "text/html", "<html>dark both page</html>\n");
    // An unknown theme makes the page itself not found; it does not fall back to the stored theme.
    plain("page other theme", "GET /?theme=blue", 404, json, "Page Not Found!");
    // A query with parameters but no theme is refused, while a query that is present but empty, as
    // in "/switcher?", counts as none.
    plain("page without theme", "GET /?foo=1", 404, json, "Page Not Found!");
    plain("page theme case", "GET /camera?theme=Dark", 404, json, "Page Not Found!");
    plain("page empty query", "GET /switcher?", 200, "text/html", "<html>dark switcher page</html>\n");
    // "%63" is the letter c: the path is decoded before it is looked up.
    plain("encoded path", "GET /%63amera", 200, "text/html", "<html>dark camera page</html>\n");

    plain("image", "GET /assets?_type=img&_name=favicon.png", 200, png, "PNG:favicon");
    plain("logo", "GET /assets?_type=img&_name=camvela-logo-light.png&_time=17", 200, png, "PNG:camvela-logo-light");
    plain("script", "GET /assets?_type=js&_name=script.js&_time=1700000000", 200, "text/javascript",
          "console.log(\"script\");\n");
    plain("style", "GET /assets?_type=css&_name=style.css", 200, "text/css", "body { color: red; }\n");
    // A missing file answers 404 with the type of its folder and an empty body. That differs from
    // an unknown "_type", which is a parameter error and answers 400 with a text.
    plain("missing image", "GET /assets?_type=img&_name=none.png", 404, png, QByteArray());
    // An empty name would point at the image folder itself.
    plain("folder is no file", "GET /assets?_type=img&_name=", 404, png, QByteArray());
    plain("dot is no file", "GET /assets?_type=css&_name=.", 404, "text/css", QByteArray());
    plain("other type", "GET /assets?_type=font&_name=x", 400, json, "Param mismatch");
    plain("type case", "GET /assets?_type=JS&_name=script.js", 400, json, "Param mismatch");
    plain("no name", "GET /assets?_type=js", 400, json, "Param mismatch");
    plain("no query", "GET /assets", 400, json, "Param mismatch");
}

// Sends one row on a connection of its own and checks the status and type, then either the exact
// body or the recorded call with its envelope.
void TestHttpServerWrapper::routes()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, route);
    QFETCH(QVariantList, args);

    RawHttpClient client;
    QVERIFY(client.connectTo(m_port));
    // No line break means a shorthand such as "GET /vmix/status": the version, the key header and
    // the closing blank line are added. The key is sent so that a row fails on what it is about
    // and not on a missing key.
    const int headEnd = request.indexOf("\r\n");
    client.send(headEnd < 0 ? request + " HTTP/1.1\r\n" + keyHeader() + "\r\n" : request);
    QVERIFY(client.waitForResponses(1));
    const RawHttpClient::Response r = client.responses().first();
    QCOMPARE(r.status, status);
    QCOMPARE(r.header("Content-Type"), contentType);

    if (route.isEmpty()) {
        QCOMPARE(r.body, body);
        // A page, an asset or a refusal must not have run a handler.
        QVERIFY(m_calls.isEmpty());
        return;
    }
    QCOMPARE(m_calls.size(), 1);
    QCOMPARE(m_calls.first().route, route);
    // Compares values after conversion by the rules, so a parameter that arrived in the wrong
    // order fails here.
    QCOMPARE(m_calls.first().args, args);
    const QJsonObject envelope = QJsonDocument::fromJson(r.body).object();
    QCOMPARE(envelope.value(QLatin1String("status")).toString(), QStringLiteral("OK"));
    QCOMPARE(envelope.value(QLatin1String("route")).toString(), QString::fromLatin1(route));
}

// A theme given in one page's query is stored in the settings and then applies to the other pages
// too, in both directions.
void TestHttpServerWrapper::themeIsRememberedAcrossRequests()
{
    QCOMPARE(get("/camera?theme=light").body, QByteArray("<html>light camera page</html>\n"));
    QVERIFY(!m_settings->getUseDarkTheme());
    QCOMPARE(get("/").body, QByteArray("<html>light both page</html>\n"));
    QCOMPARE(get("/switcher").body, QByteArray("<html>light switcher page</html>\n"));
    // A refused theme changes nothing.
    QCOMPARE(get("/?theme=blue").status, 404);
    QCOMPARE(get("/camera").body, QByteArray("<html>light camera page</html>\n"));
    QCOMPARE(get("/switcher?theme=dark").body, QByteArray("<html>dark switcher page</html>\n"));
    QVERIFY(m_settings->getUseDarkTheme());
    QCOMPARE(get("/").body, QByteArray("<html>dark both page</html>\n"));
}

// Follows one lookup through its stages: the stored snapshot, then the earlier file name, then the
// default picture of the current theme.
void TestHttpServerWrapper::presetPictureOrThemeDefault()
{
    QFile snapshot(AppSettings::downloadsFolder() + QStringLiteral("/snapshot_10.0.0.5_3.jpg"));
    QVERIFY(snapshot.open(QIODevice::WriteOnly));
    snapshot.write("JPEG-3");
    snapshot.close();

    RawHttpClient::Response r = get("/assets?_type=preset&_name=10.0.0.5_3.jpg&_time=5");
    QCOMPARE(r.status, 200);
    QCOMPARE(r.header("Content-Type"), QByteArray("image/apng"));
    QCOMPARE(r.body, QByteArray("JPEG-3"));

    // No such snapshot exists. The answer is still 200 with the default picture, so a page has
    // something to show.
    r = get("/assets?_type=preset&_name=192.168.0.903.jpg");
    QCOMPARE(r.status, 200);
    QCOMPARE(r.header("Content-Type"), QByteArray("image/apng"));
    QCOMPARE(r.body, QByteArray("PNG:default"));

    // The default picture follows the stored theme, so changing the theme through a page changes
    // this answer as well.
    QCOMPARE(get("/?theme=light").status, 200);
    QCOMPARE(get("/assets?_type=preset&_name=192.168.0.903.jpg").body, QByteArray("PNG:default-light"));

    // The current name "<camera>_preset<n>.jpg"; the earlier name only while the current one is missing.
    QFile legacy(AppSettings::downloadsFolder() + QStringLiteral("/snapshot_127.0.0.101.jpg"));
    QVERIFY(legacy.open(QIODevice::WriteOnly));
    legacy.write("JPEG-legacy");
    legacy.close();
    QCOMPARE(get("/assets?_type=preset&_name=127.0.0.10_preset1.jpg").body, QByteArray("JPEG-legacy"));
    // Would join to the same earlier name, but a preset number with a leading zero is not looked
    // up, so one camera does not show another's picture.
    QCOMPARE(get("/assets?_type=preset&_name=127.0.0.1_preset01.jpg").body, QByteArray("PNG:default-light"));
    QFile current(AppSettings::downloadsFolder() + QStringLiteral("/snapshot_127.0.0.10_preset1.jpg"));
    // With both files present, the current name wins from the next request on.
    QVERIFY(current.open(QIODevice::WriteOnly));
    current.write("JPEG-current");
    current.close();
    QCOMPARE(get("/assets?_type=preset&_name=127.0.0.10_preset1.jpg").body, QByteArray("JPEG-current"));
    // The part after the slash names an existing picture, yet the name as a whole is refused:
    // nothing is cut off to make it fit.
    QCOMPARE(get("/assets?_type=preset&_name=..%2F127.0.0.10_preset1.jpg").body, QByteArray("PNG:default-light"));
}

// Tries to leave the asset folders with parent steps, encoded separators, a backslash, a zero byte
// and an absolute path. The expected bodies are exact, so any byte of another file would fail the
// row.
void TestHttpServerWrapper::traversalReadsNothingOutside_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    // Preset pictures fall back to the default picture; other folders answer 404.
    const QByteArray fallback = "PNG:default";
    QTest::newRow("preset parent") << QByteArray("/assets?_type=preset&_name=../secret.txt") << 200 << fallback;
    QTest::newRow("preset encoded slash")
        << QByteArray("/assets?_type=preset&_name=..%2Fsecret.txt") << 200 << fallback;
    QTest::newRow("preset encoded dots") << QByteArray("/assets?_type=preset&_name=%2E%2E%2F%2E%2E%2Fsecret.txt") << 200
                                         << fallback;
    QTest::newRow("preset backslash") << QByteArray("/assets?_type=preset&_name=..%5Csecret.txt") << 200 << fallback;
    QTest::newRow("preset dot dot") << QByteArray("/assets?_type=preset&_name=..") << 200 << fallback;
    QTest::newRow("preset nul") << QByteArray("/assets?_type=preset&_name=x%00/../../secret.txt") << 200 << fallback;
    QTest::newRow("preset absolute") << QByteArray("/assets?_type=preset&_name=/etc/passwd") << 200 << fallback;
    // This file exists and would be served as a style sheet; it must not be reachable by way of
    // the script folder.
    QTest::newRow("js parent") << QByteArray("/assets?_type=js&_name=../css/style.css") << 404 << QByteArray();
    QTest::newRow("js encoded parent") << QByteArray("/assets?_type=js&_name=..%2Fcss%2Fstyle.css") << 404
                                       << QByteArray();
    QTest::newRow("img dot dot") << QByteArray("/assets?_type=img&_name=%2e%2e") << 404 << QByteArray();
    QTest::newRow("css to the data folder")
        << QByteArray("/assets?_type=css&_name=..%2F..%2F..%2F..%2F..%2Fsecret.txt") << 404 << QByteArray();
    // The path is not resolved against any folder: it names no route, so it gets the same answer
    // as any unknown path.
    QTest::newRow("path traversal") << QByteArray("/assets/../../secret.txt") << 404 << QByteArray("Page Not Found!");
    QTest::newRow("encoded path traversal")
        << QByteArray("/%2e%2e/%2e%2e/secret.txt") << 404 << QByteArray("Page Not Found!");
}

void TestHttpServerWrapper::traversalReadsNothingOutside()
{
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    const RawHttpClient::Response r = get(target);
    QCOMPARE(r.status, status);
    QCOMPARE(r.body, body);
}

// Checks the envelope's bytes for a handler that refuses and for one that succeeds.
void TestHttpServerWrapper::envelopesOfHandlers()
{
    // Only this handler: no recorder answers first.
    m_web.reset();
    // A new front without recordAll(), so the route table holds just the handler added below.
    m_web = std::make_unique<HttpServerWrapper>(m_settings.get(), nullptr, [this] { return m_now; });
    QVERIFY(m_web->turnOnServer(QStringLiteral("127.0.0.1"), 0));
    m_port = m_web->serverPort();
    // The rule turns the query parameter into the handler's typed argument: a text rule gives a
    // QString.
    m_web->addRoute(QStringLiteral("/obs/transition"), {ParamRule::text(QStringLiteral("transition"))}, this,
                    [](HttpResponse* resp, const QString& name) {
                        // A refusal by the handler still answers 200; the failure is told by the
                        // envelope's status and msg.
                        if (name == QLatin1String("refuse")) {
                            HttpServerWrapper::completeHttpServerRespFAIL(QStringLiteral("Wrong camera settings!"),
                                                                          resp);
                            return;
                        }
                        QJsonObject payload;
                        // The payload brings its own status and msg. The envelope's values must
                        // win: "stale" becomes "OK" and 42 becomes an empty text, while other
                        // fields pass through.
                        payload.insert(QStringLiteral("status"), QStringLiteral("stale"));
                        payload.insert(QStringLiteral("msg"), 42);
                        payload.insert(QStringLiteral("transitions"), QJsonArray {QStringLiteral("Cut")});
                        HttpServerWrapper::completeHttpServerRespOK(payload, resp);
                    });

    RawHttpClient::Response r = get("/obs/transition?transition=refuse");
    QCOMPARE(r.status, 200);
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    QJsonObject failed;
    failed.insert(QStringLiteral("status"), QStringLiteral("FAILED"));
    failed.insert(QStringLiteral("msg"), QStringLiteral("Wrong camera settings!"));
    // QJsonObject keeps its keys sorted, so two objects with equal content give the same bytes and
    // the whole body can be compared.
    QCOMPARE(r.body, QJsonDocument(failed).toJson());

    r = get("/obs/transition?transition=Cut");
    QCOMPARE(r.status, 200);
    QJsonObject ok;
    ok.insert(QStringLiteral("status"), QStringLiteral("OK"));
    ok.insert(QStringLiteral("msg"), QString());
    ok.insert(QStringLiteral("transitions"), QJsonArray {QStringLiteral("Cut")});
    QCOMPARE(r.body, QJsonDocument(ok).toJson());
}

// The handler for "/cam/connect" stays in a loop of its own before it answers. With camNum 1 the
// loop ends when another client's request is served from within it; with camNum 2 the waiting
// client itself disappears.
void TestHttpServerWrapper::nestedLoopInHandlerKeepsServing()
{
    // A handler that opens a message box runs a nested loop: other clients are served meanwhile, and
    // its own client may vanish before it answers.
    HttpServerWrapper web(m_settings.get());
    // A second front beside the one from init(), on its own port and with its own handlers.
    QVERIFY(web.turnOnServer(QStringLiteral("127.0.0.1"), 0));
    RawHttpClient first;
    RawHttpClient other;
    RawHttpClient leaving;
    // Points at the loop that is running now and is null otherwise, so the status handler knows
    // whether there is one to end.
    QEventLoop* nested = nullptr;
    web.addRoute(QStringLiteral("/cam/connect"), {ParamRule::integer(QStringLiteral("camNum"))}, this,
                 [&](HttpResponse* resp, int camNum) {
                     QEventLoop loop;
                     nested = &loop;
                     if (camNum == 1) {
                         // Quit by the other client's request, served inside this loop.
                         QTimer::singleShot(0, &loop, [&] {
                             // Runs once the nested loop turns. The loop object is the timers'
                             // context, so a timer that has not fired is dropped together with it.
                             if (other.connectTo(web.serverPort()))
                                 other.send("GET /vmix/status HTTP/1.1\r\n" + keyHeader() + "\r\n");
                         });
                         // Ends the loop if the other client is never served; the check of the
                         // elapsed time below then fails, instead of the test hanging.
                         QTimer::singleShot(10000, &loop, &QEventLoop::quit);
                     } else {
                         // The client goes away while its request is still being handled, and the
                         // 300 ms that follow let the front notice.
                         QTimer::singleShot(0, &loop, [&] { leaving.socket().abort(); });
                         QTimer::singleShot(300, &loop, &QEventLoop::quit);
                     }
                     loop.exec();
                     // Cleared before the loop is destroyed, since a later status request would
                     // otherwise call quit() on a dead object.
                     nested = nullptr;
                     // For camNum 2 this runs after the client has gone, so resp must outlast its
                     // connection until the handler returns.
                     HttpServerWrapper::completeHttpServerRespOK(QJsonObject {{QStringLiteral("cam"), camNum}}, resp);
                 });
    web.addRoute(QStringLiteral("/vmix/status"), {}, this, [&](HttpResponse* resp) {
        // Answers first and ends the loop afterwards, so the other client has its response
        // whatever the waiting handler does next.
        HttpServerWrapper::completeHttpServerRespOK(QJsonObject(), resp);
        if (nested)
            nested->quit();
    });

    QVERIFY(first.connectTo(web.serverPort()));
    first.send("GET /cam/connect?camNum=1 HTTP/1.1\r\n" + keyHeader() + "\r\n");
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(first.waitForResponses(1));
    // Shorter than the fallback timer, so it was the other client's request that ended the loop.
    QVERIFY(elapsed.elapsed() < 10000);
    QCOMPARE(QJsonDocument::fromJson(first.responses().first().body).object().value(QLatin1String("cam")).toInt(), 1);
    QVERIFY(other.waitForResponses(1));
    QCOMPARE(other.responses().first().status, 200);

    QVERIFY(leaving.connectTo(web.serverPort()));
    leaving.send("GET /cam/connect?camNum=2 HTTP/1.1\r\n" + keyHeader() + "\r\n");
    QVERIFY(leaving.waitForClose());
    // The connections of first and other remain; the vanished client's is gone, although its
    // handler ran on after it left.
    QTRY_COMPARE(web.httpServer()->connectionCount(), 2);
    // The others are still served.
    first.send("GET /vmix/status HTTP/1.1\r\n" + keyHeader() + "\r\n");
    QVERIFY(first.waitForResponses(2));
}

// A handler that returns without answering must not leave the client waiting: the front sends 500
// in its place.
void TestHttpServerWrapper::unansweredRouteStillAnswers()
{
    HttpServerWrapper silent(m_settings.get());
    // Added before the server is turned on; routes may be registered on either side of that call.
    silent.addRoute(QStringLiteral("/cam/checkImg"), {}, this, [](HttpResponse*) {});
    QVERIFY(silent.turnOnServer(QStringLiteral("127.0.0.1"), 0));
    bool ok = false;
    const RawHttpClient::Response r = RawHttpClient::get(silent.serverPort(), "/cam/checkImg", &ok, keyHeader());
    QVERIFY(ok);
    QCOMPARE(r.status, 500);
}

// Goes through both pairs of start and stop calls. turnOnServer() takes an address and port, while
// startHttpServer() reads them from the settings.
void TestHttpServerWrapper::startAndStop()
{
    // init() started the front: a second start fails until it is stopped.
    QVERIFY(!m_web->turnOnServer(QStringLiteral("127.0.0.1"), 0));
    m_web->turnOffServer();
    QVERIFY(!m_web->isListening());
    QVERIFY(m_web->turnOnServer(QStringLiteral("127.0.0.1"), 0));
    QVERIFY(m_web->stopHttpServer());
    QVERIFY(!m_web->isListening());
    // A text that is no address makes the start fail.
    QVERIFY(!m_web->turnOnServer(QStringLiteral("not an address"), 0));

    // The stored address and port; a taken port is a failure, not a crash.
    QTcpServer taken;
    // Occupies a port, so that the start from the stored settings must fail on it.
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    m_settings->setServerNIC(QStringLiteral("127.0.0.1"));
    m_settings->setServerPortNum(taken.serverPort());
    QVERIFY(!m_web->startHttpServer());
    QVERIFY(!m_web->isListening());
    QCOMPARE(HttpServerWrapper::startFailureMessage(),
             QStringLiteral("Can not turn on Http Server. Please check NIC and port number settings."));
    // Read before close(), after which QTcpServer reports port 0.
    const quint16 port = taken.serverPort();
    taken.close();
    // The same settings work once the port is free, so the failed start left nothing behind that
    // blocks another.
    QVERIFY(m_web->startHttpServer());
    QCOMPARE(m_web->serverPort(), port);
    bool ok = false;
    // The handlers recorded in init() still answer: routes survive stopping and starting.
    QCOMPARE(RawHttpClient::get(port, "/cam/checkImg", &ok, keyHeader()).status, 200);
    QVERIFY(ok);
}

QByteArray TestHttpServerWrapper::exchange(const QByteArray& request)
{
    // Every request here ends its connection; the server runs on this thread, so the loop keeps turning.
    QTcpSocket socket;
    QByteArray answer;
    connect(&socket, &QTcpSocket::readyRead, this, [&] { answer += socket.readAll(); });
    // Set up before connecting, so that an early disconnect is not missed.
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    // QTcpSocket keeps these bytes until the connection is made, so there is no need to wait for
    // it.
    socket.write(request);
    // Returns on the disconnect or after 10 seconds; in that case the caller sees whatever had
    // arrived.
    closed.wait(10000);
    return answer + socket.readAll();
}

// Works on raw answers, because a HEAD answer announces a length without sending a body. No key is
// sent, so the rows also show which check answers first.
void TestHttpServerWrapper::statusCodesOfTheProtocol_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("bodyless");
    QTest::addColumn<int>("calls");

    // Asks the server to close after one answer, which is what ends exchange().
    const QByteArray close = " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // 30 is the size of the dark camera page: 6 for the opening tag, 16 for the text, 7 for the
    // closing tag and 1 for the line feed.
    QTest::newRow("head of a page") << QByteArray("HEAD /camera" + close) << QByteArray("HTTP/1.1 200")
                                    << QByteArray("Content-Length: 30") << true << 0;
    // HEAD on a read-only route does run the handler, as GET would; just the body is held back.
    QTest::newRow("head of a status route") << QByteArray("HEAD /vmix/status" + close) << QByteArray("HTTP/1.1 200")
                                            << QByteArray("Content-Type: application/json") << true << 1;
    // An acting route refuses HEAD before its handler, so asking for headers cannot move a camera.
    // The line break in "Allow: GET" matters: with it, "Allow: GET, HEAD" would not match.
    QTest::newRow("head of an acting route")
        << QByteArray("HEAD /cam/connect?camNum=1" + close) << QByteArray("HTTP/1.1 405")
        << QByteArray("Allow: GET\r\n") << false << 0;
    QTest::newRow("post to a page") << QByteArray("POST /" + close) << QByteArray("HTTP/1.1 405")
                                    << QByteArray("Allow: GET, HEAD") << false << 0;
    QTest::newRow("put to a route") << QByteArray("PUT /cam/control" + close) << QByteArray("HTTP/1.1 405")
                                    << QByteArray("Allow: GET\r\n") << false << 0;
    // Asks for no close, so the server has to end the connection itself after a 505.
    QTest::newRow("http 2.0") << QByteArray("GET /vmix/status HTTP/2.0\r\nHost: 127.0.0.1\r\n\r\n")
                              << QByteArray("HTTP/1.1 505") << QByteArray() << false << 0;
    QTest::newRow("http 1.2") << QByteArray("GET /vmix/status HTTP/1.2\r\nHost: 127.0.0.1\r\n\r\n")
                              << QByteArray("HTTP/1.1 505") << QByteArray() << false << 0;
    // A request without a Host header is served, and the connection closes because of its version.
    QTest::newRow("http 1.0 served") << QByteArray("GET /vmix/status HTTP/1.0\r\n\r\n") << QByteArray("HTTP/1.1 200")
                                     << QByteArray() << false << 1;
    QTest::newRow("upgrade") << QByteArray("GET /vmix/status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\n"
                                           "Upgrade: websocket\r\n\r\n")
                             << QByteArray("HTTP/1.1 400") << QByteArray() << false << 0;
    // HTTP forbids a space between a header's name and its colon, and asks servers to answer 400.
    QTest::newRow("space before colon") << QByteArray("GET /vmix/status HTTP/1.1\r\nHost : 127.0.0.1\r\n\r\n")
                                        << QByteArray("HTTP/1.1 400") << QByteArray() << false << 0;
}

void TestHttpServerWrapper::statusCodesOfTheProtocol()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, statusLine);
    QFETCH(QByteArray, header);
    QFETCH(bool, bodyless);
    QFETCH(int, calls);

    const QByteArray answer = exchange(request);
    QVERIFY2(answer.startsWith(statusLine), answer.constData());
    // Rows with nothing to check here leave the header empty, and every answer contains the empty
    // text.
    QVERIFY2(answer.contains(header), answer.constData());
    const int headEnd = answer.indexOf("\r\n\r\n");
    QVERIFY(headEnd > 0);
    // The answer ends with the blank line after the headers: not one byte of a body follows.
    if (bodyless)
        QCOMPARE(answer.size(), headEnd + 4);
    QCOMPARE(m_calls.size(), calls);
}

// Rules sort a value three ways. What is not written as a plain number gives "Param mismatch"; a
// whole number outside a strict range is refused with that range; speeds and volumes outside
// theirs are moved to the nearest bound.
void TestHttpServerWrapper::rulesRefuseOrClampBeforeTheHandler_data()
{
    QTest::addColumn<QByteArray>("target");
    // Empty: refused with 400, "Param mismatch" for what is no number, else a "FAILED" envelope
    // naming the parameter's range.
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("refusal");

    const QString mismatch = QStringLiteral("Param mismatch");
    const QString presetRange = QStringLiteral("presetNum must be from 0 to 127");
    QTest::newRow("preset 127") << QByteArray("/cam/setPreset?presetNum=127&presetName=a") << QVariantList {"a", 127}
                                << QString();
    // Leading zeros are taken as decimal, so this is 7.
    QTest::newRow("preset 007") << QByteArray("/cam/setPreset?presetNum=007&presetName=a") << QVariantList {"a", 7}
                                << QString();
    QTest::newRow("preset 128") << QByteArray("/cam/setPreset?presetNum=128&presetName=a") << QVariantList()
                                << presetRange;
    QTest::newRow("preset -1") << QByteArray("/cam/setPreset?presetNum=-1&presetName=a") << QVariantList()
                               << presetRange;
    // Too large for a 32-bit integer, yet plainly a number: the refusal names the range and is not
    // a mismatch.
    QTest::newRow("preset beyond int") << QByteArray("/cam/setPreset?presetNum=99999999999&presetName=a")
                                       << QVariantList() << presetRange;
    // Not one of these may become preset 0.
    const QList<QPair<const char*, QByteArray>> notIntegers = {
        {"letters", "x"},
        {"empty", ""},
        {"NaN", "NaN"},
        {"infinity", "inf"},
        {"beyond double", "1e309"},
        {"exponent", "1e1"},
        {"hexadecimal", "0x10"},
        {"fraction", "1.9"},
        {"plus sign", "%2B1"},
        {"space", "%201"},
        {"full-width digit", "%EF%BC%91"},
        {"arabic-indic digit", "%D9%A1"},
    };
    // The values go into the query as written, so "%2B1" reaches the rule as "+1" and "%201" as a
    // space and a 1.
    for (const auto& row : notIntegers) {
        QTest::addRow("recall %s", row.first)
            << QByteArray("/cam/recallPreset?presetNum=" + row.second + "&callSpeed=1") << QVariantList() << mismatch;
    }
    // The same range applies to recalling as to storing a preset.
    QTest::newRow("recall 4000") << QByteArray("/cam/recallPreset?presetNum=4000&callSpeed=1") << QVariantList()
                                 << presetRange;
    // 99 becomes 24, the highest speed. A preset number is refused instead, since the nearest one
    // would be another position.
    QTest::newRow("recall speed clamped")
        << QByteArray("/cam/recallPreset?presetNum=4&callSpeed=99") << QVariantList {4, 24} << QString();
    QTest::newRow("recall speed not a number")
        << QByteArray("/cam/recallPreset?presetNum=4&callSpeed=fast") << QVariantList() << mismatch;
    // One row for both ends: pan 99 falls to 24, tilt -5 rises to 0, zoom 8 falls to 7 and focus 7
    // is already at its bound.
    QTest::newRow("control speeds clamped")
        << QByteArray("/cam/control?controlMethod=0&panSpeed=99&tiltSpeed=-5&zoomSpeed=8&focusSpeed=7")
        << QVariantList {0, 24, 0, 7, 7} << QString();
    QTest::newRow("control speed as text")
        << QByteArray("/cam/control?controlMethod=7&panSpeed=a&tiltSpeed=1&zoomSpeed=3&focusSpeed=1") << QVariantList()
        << mismatch;
    // One more than 2 to the power of 32; cut down to 32 bits it would become camera 1. camNum
    // accepts the full range of int, and the refusal says so.
    QTest::newRow("camera number beyond int") << QByteArray("/cam/connect?camNum=4294967297") << QVariantList()
                                              << QStringLiteral("camNum must be from -2147483648 to 2147483647");
    QTest::newRow("vmix port") << QByteArray("/vmix/saveReconnect?vmixIp=a&vmixPort=70000&vmixId=b&vmixPwd=c")
                               << QVariantList() << QStringLiteral("vmixPort must be from 0 to 65535");
    QTest::newRow("obs port") << QByteArray("/obs/saveReconnect?obsIp=a&obsPort=-1&obsPwd=c") << QVariantList()
                              << QStringLiteral("obsPort must be from 0 to 65535");
    QTest::newRow("vmix volume fraction")
        << QByteArray("/vmix/masterVolume?volume=69.9") << QVariantList {69.9} << QString();
    // 300 comes down to the upper bound of 100.
    QTest::newRow("vmix volume clamped") << QByteArray("/vmix/masterVolume?volume=300") << QVariantList {100.0}
                                         << QString();
    // An exponent is refused for decimals too, and is not clamped to 100 as a huge number.
    QTest::newRow("vmix volume exponent")
        << QByteArray("/vmix/masterVolume?volume=1e300") << QVariantList() << mismatch;
    QTest::newRow("vmix volume nan") << QByteArray("/vmix/sourceVolume?sourceName=a&volume=nan") << QVariantList()
                                     << mismatch;
    // Digits before the point may be left out, and a negative volume is valid for this route.
    QTest::newRow("obs volume negative") << QByteArray("/obs/sourceVolume?sourceName=a&volume=-.5")
                                         << QVariantList {"a", -0.5} << QString();
}

void TestHttpServerWrapper::rulesRefuseOrClampBeforeTheHandler()
{
    QFETCH(QByteArray, target);
    QFETCH(QVariantList, args);
    QFETCH(QString, refusal);

    const RawHttpClient::Response r = get(target);
    if (!refusal.isEmpty()) {
        QCOMPARE(r.status, 400);
        QVERIFY(m_calls.isEmpty());
        // A mismatch answers with this bare text and not with an envelope, so there is no JSON to
        // read.
        if (refusal == QLatin1String("Param mismatch")) {
            QCOMPARE(r.body, QByteArray("Param mismatch"));
            return;
        }
        const QJsonObject envelope = QJsonDocument::fromJson(r.body).object();
        QCOMPARE(envelope.value(QLatin1String("status")).toString(), QStringLiteral("FAILED"));
        QCOMPARE(envelope.value(QLatin1String("msg")).toString(), refusal);
        return;
    }
    QCOMPARE(r.status, 200);
    QCOMPARE(m_calls.size(), 1);
    // After clamping: the handler gets the corrected values and cannot tell that they were
    // changed.
    QCOMPARE(m_calls.first().args, args);
}

void TestHttpServerWrapper::linksAreNeverServed()
{
    const QString downloads = AppSettings::downloadsFolder();
    // The folder must exist before links can be made in it.
    QVERIFY(QDir().mkpath(downloads));
    const QString secret = AppSettings::dataFolder() + QStringLiteral("/secret.txt");
    // A symbolic link and a hard link (another name of the same file) each stand for a missing
    // picture: the default one is served, never what they name.
    const QString symbolic = downloads + QStringLiteral("/snapshot_link.jpg");
    const QString hard = downloads + QStringLiteral("/snapshot_hard.jpg");
    // Clears leftovers, because creating either link fails when its name is already taken.
    QFile::remove(symbolic);
    QFile::remove(hard);
    QVERIFY(QFile::link(secret, symbolic));
    // Qt makes only symbolic links here, so the hard link uses the system call, which returns 0 on
    // success. encodeName() gives the path in the bytes the file system expects.
    QCOMPARE(::link(QFile::encodeName(secret).constData(), QFile::encodeName(hard).constData()), 0);
    for (const QByteArray& name : {QByteArray("link.jpg"), QByteArray("hard.jpg")}) {
        const RawHttpClient::Response r = get("/assets?_type=preset&_name=" + name);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("PNG:default"));
    }
    // The same file with one name is a picture like any other.
    QFile::remove(symbolic);
    // Has to go before the copy, since QFile::copy() does not overwrite an existing file.
    QFile::remove(hard);
    // A copy is a file of its own with a single name. It is served although the content is the
    // same, so it was the links that were refused and not the name or the bytes.
    QVERIFY(QFile::copy(secret, hard));
    QCOMPARE(get("/assets?_type=preset&_name=hard.jpg").body, QByteArray("SECRET"));
    QFile::remove(hard);
}

// Varies what a browser says about the origin of a request. API routes are refused when
// Sec-Fetch-Site or Origin points to another site, or when Host is a foreign name; requests
// without such headers, as tools send them, are served.
void TestHttpServerWrapper::guardRefusesOtherSites_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<int>("status");

    // "PORT" is replaced by guardRefusesOtherSites(), because the port is known only after init()
    // has run for the row.
    const QByteArray own = "Host: 127.0.0.1:PORT\r\n";
    const QByteArray control = "/cam/control?controlMethod=0&panSpeed=5&tiltSpeed=5&zoomSpeed=1&focusSpeed=1";
    QTest::newRow("cross-site fetch") << control
                                      << own
            + "Origin: http://evil.example\r\nSec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: cors\r\n"
                                      << 403;
    QTest::newRow("cross-site image") << QByteArray("/cam/connect?camNum=1")
                                      << own
            + "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: image\r\n"
                                      << 403;
    QTest::newRow("same-site script") << control
                                      << own
            + "Sec-Fetch-Site: same-site\r\nSec-Fetch-Mode: no-cors\r\n"
              "Sec-Fetch-Dest: script\r\n"
                                      << 403;
    // Without fetch metadata the Origin header decides alone.
    QTest::newRow("foreign origin, no fetch metadata") << control << own + "Origin: http://evil.example\r\n" << 403;
    QTest::newRow("opaque origin") << control << own + "Origin: null\r\n" << 403;
    // The port is part of an origin, so the same address on port 1 counts as another site.
    QTest::newRow("origin on another port") << control << own + "Origin: http://127.0.0.1:1\r\n" << 403;
    // The connection does reach this server, but under a name that is neither an address nor
    // localhost. A page loaded under such a name would look like the front's own to a browser.
    QTest::newRow("rebound host name") << control << QByteArray("Host: evil.example:PORT\r\n") << 403;
    // Here Origin and Host agree, so comparing the two is not enough: the host name itself must be
    // acceptable.
    QTest::newRow("rebound name, own origin")
        << control << QByteArray("Host: attacker.test\r\nOrigin: http://attacker.test\r\n") << 403;
    // Following a link is allowed for pages, as the last row shows, but an API route would act on
    // it.
    QTest::newRow("navigation to an api route")
        << control << own + "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: document\r\n"
        << 403;

    QTest::newRow("own page") << control
                              << own
            + "Origin: http://127.0.0.1:PORT\r\nSec-Fetch-Site: same-origin\r\n"
              "Sec-Fetch-Mode: cors\r\n"
                              << 200;
    QTest::newRow("plain client") << control << QByteArray() << 200;
    QTest::newRow("plain client with host") << control << own << 200;
    // Host names are compared without regard to case.
    QTest::newRow("localhost") << control << QByteArray("Host: LocalHost:PORT\r\nOrigin: http://localhost:PORT\r\n")
                               << 200;
    QTest::newRow("ipv6 literal") << control << QByteArray("Host: [::1]:PORT\r\n") << 200;
    QTest::newRow("user typed the address") << control << own + "Sec-Fetch-Site: none\r\n" << 200;
    QTest::newRow("navigation from another site")
        << QByteArray("/camera")
        << own + "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: document\r\n"
        << 200;
}

void TestHttpServerWrapper::guardRefusesOtherSites()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, headers);
    QFETCH(int, status);

    headers.replace("PORT", QByteArray::number(m_port));
    RawHttpClient client;
    QVERIFY(client.connectTo(m_port));
    // Sends the valid key in all rows, so a 403 comes from the check of the site and not from a
    // missing key.
    client.send("GET " + target + " HTTP/1.1\r\n" + headers + keyHeader() + "\r\n");
    QVERIFY(client.waitForResponses(1));
    QCOMPARE(client.responses().first().status, status);
    // Refused before any handler, even with the key: nothing reached the camera side.
    QCOMPARE(m_calls.size(), status == 200 && target.startsWith("/cam/") ? 1 : 0);
}

// The rows name a way of sending the key instead of the key itself, which keyGuardsActingRoutes()
// reads from the settings and turns into a header or a query parameter.
void TestHttpServerWrapper::keyGuardsActingRoutes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("actingServed");
    QTest::newRow("no key") << QStringLiteral("none") << false;
    QTest::newRow("wrong key") << QStringLiteral("wrong") << false;
    QTest::newRow("key cut short") << QStringLiteral("short") << false;
    QTest::newRow("empty query key") << QStringLiteral("emptyQuery") << false;
    QTest::newRow("header") << QStringLiteral("header") << true;
    QTest::newRow("query parameter") << QStringLiteral("query") << true;
    QTest::newRow("header in capitals") << QStringLiteral("upper") << true;
    QTest::newRow("not required") << QStringLiteral("off") << true;
}

void TestHttpServerWrapper::keyGuardsActingRoutes()
{
    QFETCH(QString, mode);
    QFETCH(bool, actingServed);

    const QString key = m_settings->getWebKey();
    QVERIFY(AppSettings::isWebKey(key));
    // Reading the key twice gives the same one; reading does not renew it.
    QCOMPARE(m_settings->getWebKey(), key);
    m_settings->setWebKeyRequired(mode != QLatin1String("off"));
    QByteArray headers;
    QByteArray keyParam;
    if (mode == QLatin1String("header"))
        headers = RawHttpClient::keyHeader(key);
    else if (mode == QLatin1String("upper"))
        headers = RawHttpClient::keyHeader(key.toUpper());
    else if (mode == QLatin1String("wrong")) {
        QString wrong = key;
        // Changes just the first character and keeps the length, so the refusal depends on the
        // content. It picks another letter when the key already starts with "a".
        wrong[0] = key.at(0) == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
        headers = RawHttpClient::keyHeader(wrong);
    } else if (mode == QLatin1String("short"))
        headers = RawHttpClient::keyHeader(key.left(31));
    else if (mode == QLatin1String("query"))
        keyParam = "&key=" + key.toLatin1();
    else if (mode == QLatin1String("emptyQuery"))
        keyParam = "&key=";

    // Every route of the real table, with parameters its rules take: the read-only ones stay open.
    int acting = 0;
    // Walks the real table, so a newly added route is tested without a new row, and the count
    // after the loop makes its author decide whether it acts.
    for (const ApiRoute& route : m_web->router().apiRoutes()) {
        // A leading parameter no rule declares lets each real one be added with "&", and gives
        // routes without parameters a query too.
        QByteArray query = "x=1";
        for (const ParamRule& rule : route.params) {
            // A value inside the rule's range: zero, or the minimum where that is higher. For
            // camNum, whose minimum is negative, this sends 0.
            const QByteArray value = rule.type == ParamRule::Type::Text ? QByteArray("a")
                : rule.type == ParamRule::Type::Flag                    ? QByteArray("true")
                                                                        : QByteArray::number(qMax(rule.min, 0.0));
            query += '&' + rule.name.toLatin1() + '=' + value;
        }
        const QByteArray target = route.path.toLatin1() + '?' + query + keyParam;
        m_calls.clear();
        bool ok = false;
        const RawHttpClient::Response r = RawHttpClient::get(m_port, target, &ok, headers);
        QVERIFY2(ok, target.constData());
        // Read-only routes answer in every mode; the others depend on the key.
        const bool served = route.readOnly || actingServed;
        acting += route.readOnly ? 0 : 1;
        QVERIFY2(r.status == (served ? 200 : 403), target.constData());
        // The refusal must come before the handler, not merely change the status.
        QCOMPARE(m_calls.size(), served ? 1 : 0);
        if (!served) {
            const QJsonObject envelope = QJsonDocument::fromJson(r.body).object();
            QCOMPARE(envelope.value(QLatin1String("status")).toString(), QStringLiteral("FAILED"));
            QVERIFY(envelope.value(QLatin1String("msg")).toString().contains(QLatin1String("API key")));
        }
    }
    // Everything that moves a camera, drives a switcher or stores something is among them.
    QCOMPARE(acting, 24);
    // The pages and their assets never need it.
    bool ok = false;
    QCOMPARE(RawHttpClient::get(m_port, "/camera", &ok, headers).status, 200);
    QCOMPARE(RawHttpClient::get(m_port, "/assets?_type=js&_name=script.js", &ok, headers).status, 200);
}

// Pages hand the key to their script in a meta tag, so whoever loads a page can act through it. No
// key is sent when asking for the pages.
void TestHttpServerWrapper::pagesCarryTheirKey()
{
    // Uses the application's own pages; the test's pages are fixed texts without a place for the
    // key.
    m_web->setResourceRoot(HttpServerWrapper::defaultResourceRoot());
    const QString key = m_settings->getWebKey();
    const auto meta
        = [](const QString& k) -> QByteArray { return "<meta name=\"camvela-key\" content=\"" + k.toLatin1() + "\">"; };
    for (const QByteArray& page : {QByteArray("/"), QByteArray("/camera?theme=light"), QByteArray("/switcher")}) {
        bool ok = false;
        const RawHttpClient::Response r = RawHttpClient::get(m_port, page, &ok);
        QVERIFY(ok);
        QCOMPARE(r.status, 200);
        QVERIFY2(r.body.contains(meta(key)), page.constData());
        // A stored copy of a page could bring back a key that is no longer valid.
        QCOMPARE(r.header("Cache-Control"), QByteArray("no-store"));
    }
    // The script reads it from there; nothing else carries it.
    bool ok = false;
    QVERIFY(!RawHttpClient::get(m_port, "/assets?_type=js&_name=script.js", &ok).body.contains(key.toLatin1()));

    // A new key takes over at once: the next page carries it and the old one acts no more.
    const QString renewed = m_settings->renewWebKey();
    QVERIFY(AppSettings::isWebKey(renewed) && renewed != key);
    QVERIFY(RawHttpClient::get(m_port, "/", &ok).body.contains(meta(renewed)));
    // The old key is refused before the handler, so just the following request adds a call.
    QCOMPARE(RawHttpClient::get(m_port, "/cam/connect?camNum=1", &ok, RawHttpClient::keyHeader(key)).status, 403);
    QCOMPARE(RawHttpClient::get(m_port, "/cam/connect?camNum=1", &ok, RawHttpClient::keyHeader(renewed)).status, 200);
    QCOMPARE(m_calls.size(), 1);
    // It is kept: another run of the program finds the same key.
    AppSettings again;
    QCOMPARE(again.getWebKey(), renewed);
}

// Goes through the life of a password on one timeline: refusal, both ways in, the limit on
// attempts, the end of a session and a change of password. The steps build on each other, because
// attempts and sessions are counted against m_now.
void TestHttpServerWrapper::passwordOnAndOff()
{
    // Three wrong attempts per client within a window of 300, 30 for all clients together, and
    // sessions that last 1000 without use, in the units of m_now.
    m_web->setAuthLimits({3, 300, 1024, 30, 64, 1000});
    m_settings->setWebPassword(QStringLiteral("f\u00fcr-die-Show"));
    QVERIFY(m_settings->getWebPasswordSet());
    const auto send = [this](const QByteArray& request, const QByteArray& headers) -> RawHttpClient::Response {
        RawHttpClient client;
        [&] { QVERIFY(client.connectTo(m_port)); }();
        // A text with a space brings its own method, as in "POST /login"; a bare path becomes a
        // GET.
        const QByteArray line = request.contains(' ') ? request : "GET " + request;
        // The API key is sent each time, so a 401 is about the password alone.
        client.send(line + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + keyHeader() + "\r\n");
        [&] { QVERIFY(client.waitForResponses(1)); }();
        return client.responses().value(0);
    };
    const auto basic
        = [](const QString& user, const QString& password, const QByteArray& scheme = "Basic") -> QByteArray {
        // Encoded as UTF-8 before base64, which matters because the password holds a letter
        // outside ASCII.
        return "Authorization: " + scheme + ' ' + (user + QLatin1Char(':') + password).toUtf8().toBase64() + "\r\n";
    };
    const QString right = QStringLiteral("f\u00fcr-die-Show");

    // Missing or wrong: 401 before any handler; a tool learns the scheme, a browser gets the login page.
    RawHttpClient::Response r = send("/vmix/status", {});
    QCOMPARE(r.status, 401);
    QVERIFY(r.header("WWW-Authenticate").startsWith("Basic "));
    QCOMPARE(send("/camera", {}).status, 401);
    // A page leaves the header out: with it, a browser would open its own password prompt instead
    // of showing the login page.
    QCOMPARE(send("/camera", {}).header("WWW-Authenticate"), QByteArray());
    QCOMPARE(send("/vmix/status", basic("x", "wrong")).status, 401);
    QVERIFY(m_calls.isEmpty());

    // Any user name with the password, the scheme's name in any case; or the session cookie.
    QCOMPARE(send("/vmix/status", basic(QString(), right)).status, 200);
    QCOMPARE(send("/vmix/status", basic(QStringLiteral("companion"), right, "BASIC")).status, 200);
    QCOMPARE(send("/cam/checkImg", basic(QString(), right, "bAsIc")).status, 200);
    QCOMPARE(m_calls.size(), 3);
    // Only POST logs in; GET shows the page and hands out nothing, other methods are refused.
    r = send("GET /login", basic(QString(), right));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.header("Set-Cookie"), QByteArray());
    QCOMPARE(r.header("Content-Type"), QByteArray("text/html"));
    r = send("PUT /login", basic(QString(), right));
    QCOMPARE(r.status, 405);
    QCOMPARE(r.header("Set-Cookie"), QByteArray());
    r = send("POST /login", basic(QString(), right));
    QCOMPARE(r.status, 200);
    const QByteArray cookie = r.header("Set-Cookie");
    // HttpOnly keeps the cookie from scripts, and SameSite=Strict keeps a browser from sending it
    // with requests that other sites start.
    QVERIFY(cookie.startsWith("camvela_session=") && cookie.contains("HttpOnly") && cookie.contains("SameSite=Strict"));
    // Only the name and value, up to the first semicolon, go back to the server; the rest is meant
    // for the browser.
    const QByteArray session = "Cookie: " + cookie.left(cookie.indexOf(';')) + "\r\n";
    QCOMPARE(send("/camera", session).status, 200);
    QCOMPARE(send("/vmix/status", "Cookie: camvela_session=00ff\r\n").status, 401);

    // Attempts are limited per client: past the limit even the right password waits out the window.
    m_now = 300;
    QCOMPARE(send("/vmix/status", basic(QString(), "a")).status, 401);
    QCOMPARE(send("/vmix/status", basic(QString(), "b")).status, 401);
    // Attempts at the login and on other routes go into the same count.
    QCOMPARE(send("POST /login", basic(QString(), "c")).status, 401);
    QCOMPARE(send("/vmix/status", basic(QString(), right)).status, 429);
    QCOMPARE(send("POST /login", basic(QString(), right)).status, 429);
    // The session is not an attempt.
    QCOMPARE(send("/vmix/status", session).status, 200);
    // The window opened at 300 and lasts 300, so 599 is still inside it and 600 is not.
    m_now = 599;
    QCOMPARE(send("/vmix/status", basic(QString(), right)).status, 429);
    m_now = 600;
    QCOMPARE(send("/vmix/status", basic(QString(), right)).status, 200);

    // A session lapses after its time without use; use keeps it.
    m_now = 1299;
    QCOMPARE(send("/vmix/status", session).status, 200);
    m_now = 2298;
    QCOMPARE(send("/vmix/status", session).status, 200);
    m_now = 3298;
    QCOMPARE(send("/vmix/status", session).status, 401);

    // A new password ends the sessions; none turns the guard off.
    r = send("POST /login", basic(QString(), right));
    const QByteArray second = "Cookie: " + r.header("Set-Cookie").left(r.header("Set-Cookie").indexOf(';')) + "\r\n";
    QCOMPARE(send("/vmix/status", second).status, 200);
    // Takes effect in the running front, without a restart: the cookie was valid one request
    // earlier.
    m_settings->setWebPassword(QStringLiteral("another"));
    QCOMPARE(send("/vmix/status", second).status, 401);
    m_settings->setWebPassword(QString());
    QVERIFY(!m_settings->getWebPasswordSet());
    QCOMPARE(send("/vmix/status", {}).status, 200);
    // Without a password there is nothing to log in to, so the path does not exist.
    QCOMPARE(send("/login", {}).status, 404);
}

// Checks the limit per address and the limit for all addresses together, then that the memory for
// addresses cannot be used to clear a count.
void TestHttpServerWrapper::failedAttemptsAreBoundedInTotal()
{
    // Two wrong attempts per address, four in all; 200 addresses remembered at most.
    m_web->setAuthLimits({2, 60000, 200, 4, 64, 1000});
    m_settings->setWebPassword(QStringLiteral("pw"));
    const auto attempt = [this](const char* from, const QString& password) {
        RawHttpClient client;
        // Connects from the given loopback address, so the front sees separate clients.
        [&] { QVERIFY(client.connectTo(m_port, 10000, QHostAddress(QLatin1String(from)))); }();
        // Sends no API key: this route is read-only, and the password is all that is tested.
        client.send("GET /vmix/status HTTP/1.1\r\nAuthorization: Basic "
                    + (QStringLiteral(":") + password).toUtf8().toBase64() + "\r\n\r\n");
        [&] { QVERIFY(client.waitForResponses(1)); }();
        return client.responses().value(0).status;
    };
    QCOMPARE(attempt("127.0.0.2", QStringLiteral("a")), 401);
    QCOMPARE(attempt("127.0.0.2", QStringLiteral("b")), 401);
    QCOMPARE(attempt("127.0.0.2", QStringLiteral("pw")), 429);
    // Other addresses add up to the total, after which nobody is checked until the window passes.
    QCOMPARE(attempt("127.0.0.3", QStringLiteral("c")), 401);
    // The fourth wrong attempt counted, after two from the first address and one from the second.
    // The one answered 429 was not added, or this would already be refused.
    QCOMPARE(attempt("127.0.0.4", QStringLiteral("d")), 401);
    // This address made no attempt before and has the right password; it is refused because the
    // total is used up.
    QCOMPARE(attempt("127.0.0.5", QStringLiteral("pw")), 429);
    m_now += 60000;
    QCOMPARE(attempt("127.0.0.5", QStringLiteral("pw")), 200);

    // A flood from more addresses than are remembered pushes nobody out: the first one is still held.
    m_web->setAuthLimits({2, 60000, 3, 1000, 64, 1000});
    QCOMPARE(attempt("127.0.1.1", QStringLiteral("x")), 401);
    QCOMPARE(attempt("127.0.1.1", QStringLiteral("x")), 401);
    // Six further addresses, twice what is remembered, with one wrong attempt each.
    for (int i = 2; i < 8; ++i)
        QCOMPARE(attempt(qPrintable(QStringLiteral("127.0.1.%1").arg(i)), QStringLiteral("y")), 401);
    QCOMPARE(attempt("127.0.1.1", QStringLiteral("pw")), 429);
    // The settings are shared with the tests that follow, which expect no password.
    m_settings->setWebPassword(QString());
}

// When a password is set but cannot be read, the front still starts, but answers 503 instead of
// serving openly, until a password is set anew.
void TestHttpServerWrapper::passwordFailsClosed()
{
    // The file says a password is set; the credential store of a new run cannot give it: either
    // it is unreachable (the run without a session bus) or it answers that there is no entry.
    m_web.reset();
    // Clearing the password and then raising the stored flag makes the two disagree: the file says
    // there is a password while the store has none.
    m_settings->setWebPassword(QString());
    m_settings->setValue(QStringLiteral("webpasswordset"), true);
    // A new run: its store knows nothing of what this one wrote.
    m_settings.reset();
    m_settings = std::make_unique<AppSettings>();
    AppSettings* settings = m_settings.get();
    QCOMPARE(settings->webPasswordState(), AppSettings::WebPasswordState::Unavailable);
    if (qEnvironmentVariableIsSet("CAMVELA_TEST_NO_CREDENTIAL_STORE")) {
        // Unreachable indeed, not merely empty.
        CredentialStore store(AppSettings::credentialService());
        QCOMPARE(store.read(QStringLiteral("webpwd"), nullptr), CredentialStore::ReadStatus::Unavailable);
    }

    // In place before the front starts, because the message is logged during the start.
    LogCapture log;
    HttpServerWrapper web(settings);
    // Connected before the start as well, since the signal comes from within startHttpServer().
    QSignalSpy notice(&web, &HttpServerWrapper::passwordStoreUnavailable);
    settings->setServerNIC(QStringLiteral("127.0.0.1"));
    settings->setServerPortNum(0);
    // Starting succeeds in spite of the missing password: a browser can then be told what is
    // wrong.
    QVERIFY(web.startHttpServer());
    QCOMPARE(notice.count(), 1);
    QVERIFY(notice.first().at(0).toString().contains(QLatin1String("credential store")));
    QVERIFY(log.contains(QStringLiteral("cannot be read from the credential store")));
    int answered = 0;
    // The final true lets this route answer without the API key, which the last requests of this
    // test do not send.
    web.addRoute(
        QStringLiteral("/vmix/status"), {}, this,
        [&](HttpResponse* resp) {
            ++answered;
            HttpServerWrapper::completeHttpServerRespOK({}, resp);
        },
        true);

    const QString key = settings->getWebKey();
    // A page with and without a theme, an asset, a read-only and an acting route, a login and an
    // unknown path. Each carries the valid key and some password, and none gets past the 503.
    for (const QByteArray& request :
         {QByteArray("GET /"), QByteArray("GET /camera?theme=dark"), QByteArray("GET /assets?_type=js&_name=script.js"),
          QByteArray("GET /vmix/status"), QByteArray("GET /cam/connect?camNum=1"), QByteArray("POST /login"),
          QByteArray("GET /nothing")}) {
        RawHttpClient client;
        QVERIFY(client.connectTo(web.serverPort()));
        client.send(request + " HTTP/1.1\r\nAuthorization: Basic " + QByteArray(":anything").toBase64() + "\r\n"
                    + RawHttpClient::keyHeader(key) + "\r\n");
        QVERIFY(client.waitForResponses(1));
        // Prints the request on failure, since one check serves the whole list.
        QVERIFY2(client.responses().first().status == 503, request.constData());
        QVERIFY(client.responses().first().body.contains("credential store"));
    }
    // The refusals came before the handler, not merely in place of its answer.
    QCOMPARE(answered, 0);
    // Only the login page shows, so a browser learns what is wrong.
    bool ok = false;
    const RawHttpClient::Response login = RawHttpClient::get(web.serverPort(), "/login", &ok);
    QCOMPARE(login.status, 200);
    QVERIFY(login.body.startsWith("<!DOCTYPE html>"));
    // Told once, not per request.
    QCOMPARE(notice.count(), 1);

    // The operator sets the password again: it guards from then on, and nothing is open meanwhile.
    settings->setWebPassword(QStringLiteral("again"));
    // The front asks for the password at once: 401 and no longer 503, without being restarted.
    QCOMPARE(RawHttpClient::get(web.serverPort(), "/vmix/status", &ok).status, 401);
    QCOMPARE(RawHttpClient::get(web.serverPort(), "/vmix/status", &ok,
                                "Authorization: Basic " + QByteArray(":again").toBase64() + "\r\n")
                 .status,
             200);
    // One call in all, from the request with the new password.
    QCOMPARE(answered, 1);
    // Leaves the settings without a password for whatever runs next.
    settings->setWebPassword(QString());
}

QTEST_GUILESS_MAIN(TestHttpServerWrapper)
#include "tst_httpserverwrapper.moc"
