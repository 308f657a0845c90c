#include "app/camvelaapp.h"
#include "base/appsettings.h"
#include "tests/support/testenvironment.h"
#include "tests/ui/messageboxcloser.h"
#include "tests/web/rawhttpclient.h"
#include "ui/mainwindow.h"
#include "ui/noticebar.h"
#include "web/httpserverwrapper.h"

#include <QDir>
#include <QSettings>
#include <QTcpServer>
#include <QtTest>

#include <memory>

// Start-up with the web server set to start on launch. Run twice: with the configured port free,
// and with CAMVELA_TEST_PORT_TAKEN=1, when someone else already holds it.
namespace {

bool portTaken() { return qEnvironmentVariableIntValue("CAMVELA_TEST_PORT_TAKEN") == 1; }

std::unique_ptr<QTcpServer> holder;
MessageBoxCloser* boxes = nullptr;
quint16 configuredPort = 0;

// Runs inside the application's constructor, before the settings store is opened, so the stored
// settings and the box closer are in place when start-up reads and shows them.
void prepareStartUp()
{
    holder = std::make_unique<QTcpServer>();
    if (!holder->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
        qFatal("no free port");
    configuredPort = holder->serverPort();
    if (!portTaken())
        holder->close();
    QDir().mkpath(AppSettings::dataFolder());
    QSettings ini(AppSettings::settingsFilePath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("startuponlaunch"), true);
    ini.setValue(QStringLiteral("servernic"), QStringLiteral("127.0.0.1"));
    ini.setValue(QStringLiteral("serverportnum"), configuredPort);
    ini.sync();
    boxes = new MessageBoxCloser;
}
Q_COREAPP_STARTUP_FUNCTION(prepareStartUp)

} // namespace

class TstWebStartUp : public QObject
{
    Q_OBJECT

private slots:
    void webServerFollowsTheStartUpSetting();
};

void TstWebStartUp::webServerFollowsTheStartUpSetting()
{
    HttpServerWrapper* web = camvelaApp()->getHttpServer();
    QVERIFY(web);
    // The window opens whatever became of the server.
    QVERIFY(camvelaApp()->getMainWindow());
    QVERIFY(camvelaApp()->getMainWindow()->isVisible());
    QCOMPARE(boxes->texts(), QStringList());
    if (portTaken()) {
        // Told before the window existed, shown in its notice once it does.
        const QString failure
            = QStringLiteral("Can not turn on Http Server. Please check NIC and port number settings.");
        QCOMPARE(boxes->notices(), QStringList {failure});
        QVERIFY(camvelaApp()->getMainWindow()->notice()->isVisible());
        QCOMPARE(camvelaApp()->getMainWindow()->notice()->text(), failure);
        QVERIFY(!web->isListening());
        return;
    }
    QCOMPARE(boxes->notices(), QStringList());
    QVERIFY(web->isListening());
    QCOMPARE(web->serverPort(), configuredPort);
    bool ok = false;
    const RawHttpClient::Response r = RawHttpClient::get(configuredPort, "/cam/getCurrentCamInfo", &ok);
    QVERIFY(ok);
    QCOMPARE(r.status, 200);
    QVERIFY(r.body.contains("\"camIndex\": -1"));
}

int main(int argc, char** argv)
{
    TestEnvironment env;
    CamvelaApp app(argc, argv);
    TstWebStartUp tc;
    const int result = QTest::qExec(&tc, argc, argv);
    delete boxes;
    holder.reset();
    return result;
}

#include "tst_webstartup.moc"
