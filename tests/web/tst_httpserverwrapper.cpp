#include "base/appsettings.h"
#include "rawhttpclient.h"
#include "tests/support/testenvironment.h"
#include "web/http/httpresponse.h"
#include "web/http/httpserver.h"
#include "web/httpserverwrapper.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
const QString kRoot = QStringLiteral(":/tst-web/html/");

struct Call
{
    QByteArray signal;
    QVariantList args;
};
} // namespace

// The web front over real HTTP on loopback: the route table, pages and their theme memory, assets,
// preset pictures, and the signal → handler → envelope path. Handlers here answer like the
// application's: with the envelope, naming the signal in the payload.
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

private:
    template<typename... Args> void record(void (HttpServerWrapper::*signal)(HttpResponse*, Args...), const char* name);
    void recordAll();
    RawHttpClient::Response get(const QByteArray& target);

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<HttpServerWrapper> m_web;
    QList<Call> m_calls;
    quint16 m_port = 0;
};

void TestHttpServerWrapper::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
    m_settings = std::make_unique<AppSettings>();
    // Something a request must never reach.
    QFile secret(AppSettings::dataFolder() + QStringLiteral("/secret.txt"));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("SECRET");
}

void TestHttpServerWrapper::init()
{
    m_settings->setUseDarkTheme(true);
    m_calls.clear();
    m_web = std::make_unique<HttpServerWrapper>(m_settings.get());
    m_web->setResourceRoot(kRoot);
    QVERIFY(m_web->turnOnServer(QStringLiteral("127.0.0.1"), 0));
    m_port = m_web->serverPort();
    recordAll();
}

void TestHttpServerWrapper::cleanup() { m_web.reset(); }

template<typename... Args>
void TestHttpServerWrapper::record(void (HttpServerWrapper::*signal)(HttpResponse*, Args...), const char* name)
{
    connect(m_web.get(), signal, this, [this, name](HttpResponse* resp, Args... args) {
        m_calls.append({name, QVariantList {QVariant::fromValue(args)...}});
        QJsonObject payload;
        payload.insert(QStringLiteral("signal"), QLatin1String(name));
        HttpServerWrapper::completeHttpServerRespOK(payload, resp);
    });
}

void TestHttpServerWrapper::recordAll()
{
    using W = HttpServerWrapper;
    record(&W::getVMixSettings, "getVMixSettings");
    record(&W::getVMixStatus, "getVMixStatus");
    record(&W::vmixSaveReconnect, "vmixSaveReconnect");
    record(&W::setVMixSourceVolume, "setVMixSourceVolume");
    record(&W::setVMixSourceMuted, "setVMixSourceMuted");
    record(&W::setVMixMasterVolume, "setVMixMasterVolume");
    record(&W::setVMixMasterMuted, "setVMixMasterMuted");
    record(&W::vmixToggleStreaming, "vmixToggleStreaming");
    record(&W::vmixToggleRecording, "vmixToggleRecording");
    record(&W::vmixTogglePlayList, "vmixTogglePlayList");
    record(&W::vmixApplyTransition, "vmixApplyTransition");
    record(&W::vmixSetPreview, "vmixSetPreview");
    record(&W::getObsStatus, "getObsStatus");
    record(&W::getObsSettings, "getObsSettings");
    record(&W::setObsSourceVolume, "setObsSourceVolume");
    record(&W::setObsSourceMuted, "setObsSourceMuted");
    record(&W::obsToggleStreaming, "obsToggleStreaming");
    record(&W::obsToggleRecording, "obsToggleRecording");
    record(&W::obsSetTransition, "obsSetTransition");
    record(&W::obsSaveReconnect, "obsSaveReconnect");
    record(&W::getCameraSettings, "getCameraSettings");
    record(&W::getCurrentCamInfo, "getCurrentCamInfo");
    record(&W::saveCameraSettings, "saveCameraSettings");
    record(&W::setPreset, "setPreset");
    record(&W::recallPreset, "recallPreset");
    record(&W::connectCam, "connectCam");
    record(&W::controlCam, "controlCam");
    record(&W::focusAuto, "focusAuto");
    record(&W::checkImageDownloaded, "checkImageDownloaded");
    record(&W::stopControl, "stopControl");
    record(&W::focusLock, "focusLock");
}

RawHttpClient::Response TestHttpServerWrapper::get(const QByteArray& target)
{
    bool ok = false;
    const RawHttpClient::Response r = RawHttpClient::get(m_port, target, &ok);
    [&] { QVERIFY2(ok, target.constData()); }();
    return r;
}

void TestHttpServerWrapper::routes_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    // For API routes the body is the handler's envelope; signal and args say what it received.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QVariantList>("args");

    const QByteArray json = "application/json";
    const QByteArray png = "image/apng";
    auto api = [&](const char* tag, const QByteArray& target, const QByteArray& signal, const QVariantList& args) {
        QTest::newRow(tag) << QByteArray("GET " + target) << 200 << json << QByteArray() << signal << args;
    };
    auto plain
        = [&](const char* tag, const QByteArray& request, int status, const QByteArray& type, const QByteArray& body) {
              QTest::newRow(tag) << request << status << type << body << QByteArray() << QVariantList();
          };

    api("vmix settings", "/vmix/settings", "getVMixSettings", {});
    api("vmix status", "/vmix/status?ignored=1", "getVMixStatus", {});
    api("vmix save", "/vmix/saveReconnect?vmixIp=10.0.0.9&vmixId=admin&vmixPwd=secret&vmixPort=8088",
        "vmixSaveReconnect", {"10.0.0.9", 8088, "admin", "secret"});
    api("vmix source volume", "/vmix/sourceVolume?sourceName=Camera%201&volume=55.5", "setVMixSourceVolume",
        {"Camera 1", 55.5});
    api("vmix source muted", "/vmix/sourceMuted?sourceName=Input", "setVMixSourceMuted", {"Input"});
    api("vmix master volume", "/vmix/masterVolume?volume=69.9", "setVMixMasterVolume", {69.9});
    api("vmix master muted", "/vmix/masterMuted", "setVMixMasterMuted", {});
    api("vmix streaming", "/vmix/toggleStreaming", "vmixToggleStreaming", {});
    api("vmix recording", "/vmix/toggleRecording", "vmixToggleRecording", {});
    api("vmix playlist", "/vmix/togglePlayList", "vmixTogglePlayList", {});
    api("vmix transition", "/vmix/transition?transition=9", "vmixApplyTransition", {9});
    api("vmix preview keeps plus", "/vmix/setPreview?sourceName=a+b", "vmixSetPreview", {"a+b"});
    api("obs status", "/obs/status", "getObsStatus", {});
    api("obs settings", "/obs/settings", "getObsSettings", {});
    api("obs source volume", "/obs/sourceVolume?sourceName=Mic&volume=-12.5", "setObsSourceVolume", {"Mic", -12.5});
    api("obs source muted", "/obs/sourceMuted?sourceName=Mic", "setObsSourceMuted", {"Mic"});
    api("obs streaming", "/obs/toggleStreaming", "obsToggleStreaming", {});
    api("obs recording", "/obs/toggleRecording", "obsToggleRecording", {});
    api("obs transition", "/obs/transition?transition=Fade", "obsSetTransition", {"Fade"});
    api("obs save", "/obs/saveReconnect?obsIp=127.0.0.5&obsPort=4444&obsPwd=pw", "obsSaveReconnect",
        {"127.0.0.5", 4444, "pw"});
    api("cam settings", "/cam/settings", "getCameraSettings", {});
    api("cam save keeps delimiters encoded", "/cam/saveSettings?camList=%5B%7B%22a%22%3A1%7D%5D", "saveCameraSettings",
        {"%5B{\"a\"%3A1}%5D"});
    api("cam set preset", "/cam/setPreset?presetNum=3&presetName=Stage&isUploadImage=true", "setPreset",
        {"Stage", 3, false});
    api("cam check image", "/cam/checkImg", "checkImageDownloaded", {});
    api("cam recall", "/cam/recallPreset?presetNum=2&callSpeed=18", "recallPreset", {2, 18});
    api("cam connect with junk", "/cam/connect?camNum=2&junk", "connectCam", {2});
    api("cam connect last wins", "/cam/connect?camNum=5&camNum=6", "connectCam", {6});
    api("cam connect before bad piece", "/cam/connect?camNum=2&x=1=2", "connectCam", {2});
    api("cam control text speed", "/cam/control?controlMethod=7&panSpeed=a&tiltSpeed=1&zoomSpeed=3&focusSpeed=1",
        "controlCam", {7, 0, 1, 3, 1});
    api("cam stop control", "/cam/stopControl?controlMethod=4", "stopControl", {4});
    api("cam focus auto True", "/cam/focusAuto?focusAuto=True", "focusAuto", {false});
    api("cam focus auto true", "/cam/focusAuto?focusAuto=true", "focusAuto", {true});
    api("cam current info", "/cam/getCurrentCamInfo", "getCurrentCamInfo", {});

    plain("connect without query", "GET /cam/connect", 400, json, "Param mismatch");
    plain("connect wrong case param", "GET /cam/connect?camnum=2", 400, json, "Param mismatch");
    plain("connect after bad piece", "GET /cam/connect?x=1=2&camNum=2", 400, json, "Param mismatch");
    plain("control missing speeds", "GET /cam/control?controlMethod=1", 400, json, "Param mismatch");
    plain("focus lock has no route", "GET /cam/focusLock?focusLock=true", 404, json, "Page Not Found!");
    plain("unknown path", "GET /nothing", 404, json, "Page Not Found!");
    plain("case matters", "GET /Camera", 404, json, "Page Not Found!");
    plain("trailing slash", "GET /camera/", 404, json, "Page Not Found!");
    plain("api prefix alone", "GET /cam/", 404, json, "Page Not Found!");
    plain("post", "POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\nab", 400, QByteArray(), "Only 'Get' Method Allowed.");
    plain("delete", "DELETE /cam/connect?camNum=1", 400, QByteArray(), "Only 'Get' Method Allowed.");
    plain("options", "OPTIONS /", 400, QByteArray(), "Only 'Get' Method Allowed.");

    plain("page with extra param", "GET /?theme=dark&x=1", 200, "text/html", "<html>dark both page</html>\n");
    plain("page other theme", "GET /?theme=blue", 404, json, "Page Not Found!");
    plain("page without theme", "GET /?foo=1", 404, json, "Page Not Found!");
    plain("page theme case", "GET /camera?theme=Dark", 404, json, "Page Not Found!");
    plain("page empty query", "GET /switcher?", 200, "text/html", "<html>dark switcher page</html>\n");
    plain("encoded path", "GET /%63amera", 200, "text/html", "<html>dark camera page</html>\n");

    plain("image", "GET /assets?_type=img&_name=favicon.png", 200, png, "PNG:favicon");
    plain("logo", "GET /assets?_type=img&_name=camvela-logo-light.png&_time=17", 200, png, "PNG:camvela-logo-light");
    plain("script", "GET /assets?_type=js&_name=script.js&_time=1700000000", 200, "text/javascript",
          "console.log(\"script\");\n");
    plain("style", "GET /assets?_type=css&_name=style.css", 200, "text/css", "body { color: red; }\n");
    plain("missing image", "GET /assets?_type=img&_name=none.png", 404, png, QByteArray());
    plain("folder is no file", "GET /assets?_type=img&_name=", 404, png, QByteArray());
    plain("dot is no file", "GET /assets?_type=css&_name=.", 404, "text/css", QByteArray());
    plain("other type", "GET /assets?_type=font&_name=x", 400, json, "Param mismatch");
    plain("type case", "GET /assets?_type=JS&_name=script.js", 400, json, "Param mismatch");
    plain("no name", "GET /assets?_type=js", 400, json, "Param mismatch");
    plain("no query", "GET /assets", 400, json, "Param mismatch");
}

void TestHttpServerWrapper::routes()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, signal);
    QFETCH(QVariantList, args);

    RawHttpClient client;
    QVERIFY(client.connectTo(m_port));
    const int headEnd = request.indexOf("\r\n");
    client.send(headEnd < 0 ? request + " HTTP/1.1\r\n\r\n" : request);
    QVERIFY(client.waitForResponses(1));
    const RawHttpClient::Response r = client.responses().first();
    QCOMPARE(r.status, status);
    QCOMPARE(r.header("Content-Type"), contentType);

    if (signal.isEmpty()) {
        QCOMPARE(r.body, body);
        QVERIFY(m_calls.isEmpty());
        return;
    }
    QCOMPARE(m_calls.size(), 1);
    QCOMPARE(m_calls.first().signal, signal);
    QCOMPARE(m_calls.first().args, args);
    const QJsonObject envelope = QJsonDocument::fromJson(r.body).object();
    QCOMPARE(envelope.value(QLatin1String("status")).toString(), QStringLiteral("OK"));
    QCOMPARE(envelope.value(QLatin1String("signal")).toString(), QString::fromLatin1(signal));
}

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

    r = get("/assets?_type=preset&_name=192.168.0.903.jpg");
    QCOMPARE(r.status, 200);
    QCOMPARE(r.header("Content-Type"), QByteArray("image/apng"));
    QCOMPARE(r.body, QByteArray("PNG:default"));

    QCOMPARE(get("/?theme=light").status, 200);
    QCOMPARE(get("/assets?_type=preset&_name=192.168.0.903.jpg").body, QByteArray("PNG:default-light"));
}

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
    QTest::newRow("js parent") << QByteArray("/assets?_type=js&_name=../css/style.css") << 404 << QByteArray();
    QTest::newRow("js encoded parent") << QByteArray("/assets?_type=js&_name=..%2Fcss%2Fstyle.css") << 404
                                       << QByteArray();
    QTest::newRow("img dot dot") << QByteArray("/assets?_type=img&_name=%2e%2e") << 404 << QByteArray();
    QTest::newRow("css to the data folder")
        << QByteArray("/assets?_type=css&_name=..%2F..%2F..%2F..%2F..%2Fsecret.txt") << 404 << QByteArray();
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

void TestHttpServerWrapper::envelopesOfHandlers()
{
    // Only this handler: no recorder answers first.
    m_web.reset();
    m_web = std::make_unique<HttpServerWrapper>(m_settings.get());
    QVERIFY(m_web->turnOnServer(QStringLiteral("127.0.0.1"), 0));
    m_port = m_web->serverPort();
    connect(m_web.get(), &HttpServerWrapper::obsSetTransition, this, [](HttpResponse* resp, const QString& name) {
        if (name == QLatin1String("refuse")) {
            HttpServerWrapper::completeHttpServerRespFAIL(QStringLiteral("Wrong camera settings!"), resp);
            return;
        }
        QJsonObject payload;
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
    QCOMPARE(r.body, QJsonDocument(failed).toJson());

    r = get("/obs/transition?transition=Cut");
    QCOMPARE(r.status, 200);
    QJsonObject ok;
    ok.insert(QStringLiteral("status"), QStringLiteral("OK"));
    ok.insert(QStringLiteral("msg"), QString());
    ok.insert(QStringLiteral("transitions"), QJsonArray {QStringLiteral("Cut")});
    QCOMPARE(r.body, QJsonDocument(ok).toJson());
}

void TestHttpServerWrapper::nestedLoopInHandlerKeepsServing()
{
    // A handler that opens a message box runs a nested loop: other clients are served meanwhile, and
    // its own client may vanish before it answers.
    HttpServerWrapper web(m_settings.get());
    QVERIFY(web.turnOnServer(QStringLiteral("127.0.0.1"), 0));
    RawHttpClient first;
    RawHttpClient other;
    RawHttpClient leaving;
    QEventLoop* nested = nullptr;
    connect(&web, &HttpServerWrapper::connectCam, this, [&](HttpResponse* resp, int camNum) {
        QEventLoop loop;
        nested = &loop;
        if (camNum == 1) {
            // Quit by the other client's request, served inside this loop.
            QTimer::singleShot(0, &loop, [&] {
                if (other.connectTo(web.serverPort()))
                    other.send("GET /vmix/status HTTP/1.1\r\n\r\n");
            });
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        } else {
            QTimer::singleShot(0, &loop, [&] { leaving.socket().abort(); });
            QTimer::singleShot(300, &loop, &QEventLoop::quit);
        }
        loop.exec();
        nested = nullptr;
        HttpServerWrapper::completeHttpServerRespOK(QJsonObject {{QStringLiteral("cam"), camNum}}, resp);
    });
    connect(&web, &HttpServerWrapper::getVMixStatus, this, [&](HttpResponse* resp) {
        HttpServerWrapper::completeHttpServerRespOK(QJsonObject(), resp);
        if (nested)
            nested->quit();
    });

    QVERIFY(first.connectTo(web.serverPort()));
    first.send("GET /cam/connect?camNum=1 HTTP/1.1\r\n\r\n");
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(first.waitForResponses(1));
    QVERIFY(elapsed.elapsed() < 10000);
    QCOMPARE(QJsonDocument::fromJson(first.responses().first().body).object().value(QLatin1String("cam")).toInt(), 1);
    QVERIFY(other.waitForResponses(1));
    QCOMPARE(other.responses().first().status, 200);

    QVERIFY(leaving.connectTo(web.serverPort()));
    leaving.send("GET /cam/connect?camNum=2 HTTP/1.1\r\n\r\n");
    QVERIFY(leaving.waitForClose());
    QTRY_COMPARE(web.httpServer()->connectionCount(), 2);
    // The others are still served.
    first.send("GET /vmix/status HTTP/1.1\r\n\r\n");
    QVERIFY(first.waitForResponses(2));
}

void TestHttpServerWrapper::unansweredRouteStillAnswers()
{
    HttpServerWrapper silent(m_settings.get());
    QVERIFY(silent.turnOnServer(QStringLiteral("127.0.0.1"), 0));
    bool ok = false;
    const RawHttpClient::Response r = RawHttpClient::get(silent.serverPort(), "/cam/checkImg", &ok);
    QVERIFY(ok);
    QCOMPARE(r.status, 500);
}

void TestHttpServerWrapper::startAndStop()
{
    // init() started the front: a second start fails until it is stopped.
    QVERIFY(!m_web->turnOnServer(QStringLiteral("127.0.0.1"), 0));
    m_web->turnOffServer();
    QVERIFY(!m_web->isListening());
    QVERIFY(m_web->turnOnServer(QStringLiteral("127.0.0.1"), 0));
    QVERIFY(m_web->stopHttpServer());
    QVERIFY(!m_web->isListening());
    QVERIFY(!m_web->turnOnServer(QStringLiteral("not an address"), 0));

    // The stored address and port; a taken port is a failure, not a crash.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    m_settings->setServerNIC(QStringLiteral("127.0.0.1"));
    m_settings->setServerPortNum(taken.serverPort());
    QVERIFY(!m_web->startHttpServer());
    QVERIFY(!m_web->isListening());
    QCOMPARE(HttpServerWrapper::startFailureMessage(),
             QStringLiteral("Can not turn on Http Server. Please check NIC and port number settings."));
    const quint16 port = taken.serverPort();
    taken.close();
    QVERIFY(m_web->startHttpServer());
    QCOMPARE(m_web->serverPort(), port);
    bool ok = false;
    QCOMPARE(RawHttpClient::get(port, "/cam/checkImg", &ok).status, 200);
    QVERIFY(ok);
}

QTEST_GUILESS_MAIN(TestHttpServerWrapper)
#include "tst_httpserverwrapper.moc"
