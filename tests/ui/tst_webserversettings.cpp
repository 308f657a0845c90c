/*
 * Drives the real dialog inside a running CamvelaApp and checks the outcome in its widgets, in the
 * stored settings and on the live server and switcher clients. Qt Test runs the slots in the order
 * they are declared, and stored settings carry over between them, so the test of the defaults has
 * to stay ahead of those that save. Tests that need a working server enter port 0 or text that
 * becomes 0, then ask the server which port it got.
 */
#include "app/camvelaapp.h"
#include "base/appsettings.h"
#include "switcher/obswrapper.h"
#include "switcher/vmixwrapper.h"
#include "tests/support/logcapture.h"
#include "tests/support/testenvironment.h"
#include "tests/switcher/fakeobsserver.h"
#include "tests/switcher/fakevmixserver.h"
#include "tests/ui/messageboxcloser.h"
#include "tests/web/rawhttpclient.h"
#include "ui/mainwindow.h"
#include "ui/webserversettings.h"
#include "web/httpserverwrapper.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {
// Upper limit in milliseconds for waiting on the switcher clients. The waits end as soon as their
// condition holds, so a generous value costs time only when a test fails.
constexpr int timeout = 10000;
using Interface = WebServerSettings::Interface;
} // namespace
// Lets the list type travel through QVariant, which addColumn() and QFETCH need in the address
// test. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Interface>)

// The web server settings dialog on the running application: what it shows, what saving stores
// and restarts (the web server on loopback, the OBS and vMix clients against their fakes), and
// that closing it without saving changes nothing.
class TstWebServerSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void offeredAddresses_data();
    void offeredAddresses();
    void firstOpeningShowsStoredDefaults();
    void menuOpensTheDialogModally();
    void closingWithoutSavingChangesNothing();
    void storedAddressShowsAndPasswordStaysOutOfTheFile();
    void saveStoresAndRestartsTheServer();
    void unusablePortShowsTheFailure_data();
    void unusablePortShowsTheFailure();
    void switcherClientsFollowTheirBoxes();
    void apiKeyShownCopiedRenewedAndRequired();

private:
    // Looks up a child by type and object name and gives null when none matches both. Callers use
    // the result directly, so each name has to equal the dialog's own, unusual spellings such as
    // startServerUponLanchCheck included.
    template<typename T> T* find(WebServerSettings& dlg, const char* name)
    {
        return dlg.findChild<T*>(QString::fromLatin1(name));
    }
    // The machine's own addresses are not for tests: the dialog is pointed at loopback.
    void chooseLoopback(WebServerSettings& dlg);

    // Both pointers are borrowed: initTestCase() fills them from the running application and
    // nothing here deletes them.
    CamvelaApp* m_app = nullptr;
    AppSettings* m_settings = nullptr;
};

void TstWebServerSettings::initTestCase()
{
    m_app = camvelaApp();
    QVERIFY(m_app);
    m_settings = m_app->getAppSettings();
}

// Qt Test calls this before each test function and each data row, so a server or client left
// running by one cannot influence the next. Stored settings are not reset.
void TstWebServerSettings::init()
{
    m_app->stopHttpServer();
    m_app->stopObsWrapper();
    m_app->stopVMixWrapper();
}

void TstWebServerSettings::chooseLoopback(WebServerSettings& dlg)
{
    auto* nic = find<QComboBox>(dlg, "nicCmb");
    nic->addItem(QStringLiteral("127.0.0.1"));
    nic->setCurrentIndex(nic->count() - 1);
}

void TstWebServerSettings::offeredAddresses_data()
{
    // Each interface is written as up flag, loopback flag and address list. Made-up interfaces
    // keep the result independent of the network the test machine is on.
    QTest::addColumn<QList<Interface>>("interfaces");
    QTest::addColumn<QStringList>("offered");
    const QHostAddress lan(QStringLiteral("192.168.1.20"));
    const QHostAddress second(QStringLiteral("10.0.0.7"));
    const QHostAddress v6(QStringLiteral("fe80::1"));
    QTest::newRow("none") << QList<Interface> {} << QStringList {};
    // The IPv6 address comes first and is dropped; the two IPv4 addresses keep their relative
    // order.
    QTest::newRow("up, IPv4 only, in order")
        << QList<Interface> {{true, false, {v6, lan, second}}} << QStringList {"192.168.1.20", "10.0.0.7"};
    QTest::newRow("down and loopback offer nothing")
        << QList<Interface> {{false, false, {second}},
                             {true, true, {QHostAddress(QHostAddress::LocalHost)}},
                             {true, false, {lan}}}
        << QStringList {"192.168.1.20"};
    // The wildcard is an IPv4 address on an interface that is up, so it passes the other
    // conditions and needs an exclusion of its own.
    QTest::newRow("never the wildcard")
        << QList<Interface> {{true, false, {QHostAddress(QHostAddress::AnyIPv4), second}}} << QStringList {"10.0.0.7"};
    QTest::newRow("interfaces in order") << QList<Interface> {{true, false, {second}}, {true, false, {lan}}}
                                         << QStringList {"10.0.0.7", "192.168.1.20"};
}

void TstWebServerSettings::offeredAddresses()
{
    QFETCH(QList<Interface>, interfaces);
    QFETCH(QStringList, offered);
    QCOMPARE(WebServerSettings::candidateAddresses(interfaces), offered);
}

void TstWebServerSettings::firstOpeningShowsStoredDefaults()
{
    WebServerSettings dlg(m_settings, m_app);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Web Server Setting"));
    QCOMPARE(dlg.size(), QSize(213, 200));
    // The mask narrows the comparison to the window type and the title-bar buttons: a minimise or
    // maximise button fails it, while other flags are ignored.
    QCOMPARE(dlg.windowFlags() & (Qt::WindowType_Mask | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint),
             Qt::Dialog | Qt::WindowCloseButtonHint);
    // The doubled ampersand is how Qt writes a literal & in a button text; a single one would mark
    // a shortcut key.
    QCOMPARE(find<QPushButton>(dlg, "saveBtn")->text(), QStringLiteral("Save && restart the server"));

    // All interfaces (the stored "0.0.0.0"), loopback, then the machine's addresses; the stored one shows.
    auto* nic = find<QComboBox>(dlg, "nicCmb");
    QStringList entries;
    for (int i = 0; i < nic->count(); ++i)
        entries << nic->itemText(i);
    QCOMPARE(entries, QStringList({"All interfaces", "127.0.0.1"}) + WebServerSettings::getNetworkInterfaces());
    QCOMPARE(nic->currentIndex(), 0);
    // This entry shows a phrase but stands for an address, so the address is read from the item
    // data and not from the text.
    QCOMPARE(nic->currentData().toString(), QStringLiteral("0.0.0.0"));
    QVERIFY(find<QLineEdit>(dlg, "webPasswordEdit")->text().isEmpty());
    QCOMPARE(find<QLineEdit>(dlg, "webPasswordEdit")->echoMode(), QLineEdit::Password);
    QCOMPARE(find<QLineEdit>(dlg, "portEdit")->text(), QStringLiteral("8080"));
    QVERIFY(!find<QCheckBox>(dlg, "startServerUponLanchCheck")->isChecked());
    QVERIFY(!find<QCheckBox>(dlg, "enableOBSCtrlCheck")->isChecked());
    QVERIFY(!find<QCheckBox>(dlg, "enableVMixCtrlCheck")->isChecked());
    QCOMPARE(find<QLabel>(dlg, "serverUrlLbl")->text(),
             QStringLiteral("<a style = 'color:white' href='http://0.0.0.0:8080'>Click here to visit website</a>"));

    // Emptied first, so that text already on the clipboard cannot pass for the copied address.
    QApplication::clipboard()->clear();
    find<QPushButton>(dlg, "copyBtn")->click();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("http://0.0.0.0:8080"));
}

void TstWebServerSettings::menuOpensTheDialogModally()
{
    auto* action = m_app->getMainWindow()->findChild<QAction*>(QStringLiteral("actionWebServerSetting"));
    QVERIFY(action);
    QString seen;
    // The modal dialog runs its own event loop inside trigger(), so the check is queued beforehand
    // and executes in that loop; closing the dialog there lets trigger() return. A failed check
    // leaves only the lambda, and the empty `seen` then fails the comparison at the end.
    QTimer::singleShot(0, this, [&seen] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        auto* dlg = qobject_cast<WebServerSettings*>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        seen = dlg->windowTitle();
        dlg->close();
    });
    action->trigger();
    QCOMPARE(seen, QStringLiteral("Web Server Setting"));
}

void TstWebServerSettings::closingWithoutSavingChangesNothing()
{
    const QString nic = m_settings->getServerNIC();
    const int port = m_settings->getServerPortNum();
    {
        // The inner scope destroys the dialog before the settings are read, so a write made during
        // destruction would be noticed too.
        WebServerSettings dlg(m_settings, m_app);
        dlg.show();
        chooseLoopback(dlg);
        find<QLineEdit>(dlg, "portEdit")->setText(QStringLiteral("9999"));
        find<QCheckBox>(dlg, "startServerUponLanchCheck")->setChecked(true);
        find<QCheckBox>(dlg, "enableOBSCtrlCheck")->setChecked(true);
        find<QCheckBox>(dlg, "enableVMixCtrlCheck")->setChecked(true);
        dlg.reject();
    }
    QCOMPARE(m_settings->getServerNIC(), nic);
    QCOMPARE(m_settings->getServerPortNum(), port);
    // These three expect "off" rather than a value read beforehand, so they hold only while no
    // earlier test saves with one of the boxes ticked.
    QVERIFY(!m_settings->getStartUponLaunch());
    QVERIFY(!m_settings->getEnableOBSCtrl());
    QVERIFY(!m_settings->getEnableVMixCtrl());
    QVERIFY(!m_app->getHttpServer()->isListening());
}

void TstWebServerSettings::storedAddressShowsAndPasswordStaysOutOfTheFile()
{
    const QString nic = m_settings->getServerNIC();
    // This address is not among the usual entries, so the combo box can show it only by taking it
    // from the settings. Whether the server can listen on it is left unchecked, since that depends
    // on the system.
    m_settings->setServerNIC(QStringLiteral("127.0.0.77"));
    {
        MessageBoxCloser boxes;
        WebServerSettings dlg(m_settings, m_app);
        auto* combo = find<QComboBox>(dlg, "nicCmb");
        QCOMPARE(combo->currentText(), QStringLiteral("127.0.0.77"));
        find<QLineEdit>(dlg, "portEdit")->setText(QStringLiteral("0"));
        find<QLineEdit>(dlg, "webPasswordEdit")->setText(QStringLiteral("remote-secret"));
        find<QPushButton>(dlg, "saveBtn")->click();
        QCOMPARE(m_settings->getServerNIC(), QStringLiteral("127.0.0.77"));
        QCOMPARE(m_settings->getWebPassword(), QStringLiteral("remote-secret"));
    }
    // QSettings may still hold changes in memory; sync() writes them out, so the search below
    // reads the current state of the file.
    m_settings->settings()->sync();
    QFile file(m_settings->settings()->fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("remote-secret"));
    // Loopback is offered and saved as its address.
    {
        WebServerSettings dlg(m_settings, m_app);
        auto* combo = find<QComboBox>(dlg, "nicCmb");
        // A new dialog still shows the password, so it was kept even though the file does not
        // contain it.
        QCOMPARE(find<QLineEdit>(dlg, "webPasswordEdit")->text(), QStringLiteral("remote-secret"));
        combo->setCurrentIndex(combo->findText(QStringLiteral("127.0.0.1")));
        // Saving the emptied field removes the password again, so it does not reach the later
        // tests.
        find<QLineEdit>(dlg, "webPasswordEdit")->clear();
        find<QPushButton>(dlg, "saveBtn")->click();
        QCOMPARE(m_settings->getServerNIC(), QStringLiteral("127.0.0.1"));
        QVERIFY(m_settings->getWebPassword().isEmpty());
    }
    // Only the address returns to its earlier value. The port stays at 0, which does not matter to
    // the later tests because they enter their own.
    m_settings->setServerNIC(nic);
    m_app->stopHttpServer();
}

void TstWebServerSettings::saveStoresAndRestartsTheServer()
{
    MessageBoxCloser boxes;
    WebServerSettings dlg(m_settings, m_app);
    dlg.show();
    chooseLoopback(dlg);
    // Not a number: port 0, on which the system picks a free port.
    find<QLineEdit>(dlg, "portEdit")->setText(QStringLiteral("abc"));
    find<QPushButton>(dlg, "saveBtn")->click();

    QCOMPARE(m_settings->getServerNIC(), QStringLiteral("127.0.0.1"));
    QCOMPARE(m_settings->getServerPortNum(), 0);
    // Started although "upon launch" stays off.
    QVERIFY(!m_settings->getStartUponLaunch());
    QVERIFY(m_app->getHttpServer()->isListening());
    QCOMPARE(boxes.texts(), QStringList());
    // The link carries the stored port 0 and not the one the system picked, so the request below
    // takes the port from the server itself.
    QCOMPARE(find<QLabel>(dlg, "serverUrlLbl")->text(),
             QStringLiteral("<a style = 'color:white' href='http://127.0.0.1:0'>Click here to visit website</a>"));
    QVERIFY(dlg.isVisible());

    // The server answers the API with the switcher handlers behind it.
    bool ok = false;
    RawHttpClient::Response r = RawHttpClient::get(m_app->getHttpServer()->serverPort(), "/obs/settings", &ok);
    QVERIFY(ok);
    QCOMPARE(QJsonDocument::fromJson(r.body).object().value(QLatin1String("status")).toString(), QStringLiteral("OK"));

    // Saving again restarts it rather than failing on the running server.
    find<QLineEdit>(dlg, "portEdit")->setText(QStringLiteral("0"));
    find<QPushButton>(dlg, "saveBtn")->click();
    QVERIFY(m_app->getHttpServer()->isListening());
    QCOMPARE(boxes.texts(), QStringList());
    // The port is asked for again, since a restart on port 0 may end up on a different one.
    r = RawHttpClient::get(m_app->getHttpServer()->serverPort(), "/vmix/settings", &ok);
    QVERIFY(ok);
    QCOMPARE(r.status, 200);

    // The copy button gives the stored address.
    find<QPushButton>(dlg, "copyBtn")->click();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("http://127.0.0.1:0"));
}

void TstWebServerSettings::unusablePortShowsTheFailure_data()
{
    QTest::addColumn<QString>("port");
    // The empty value is a marker: the test replaces it with the number of a port that it occupies
    // itself.
    QTest::newRow("taken") << QString();
    QTest::newRow("beyond the port range") << QStringLiteral("70000");
    QTest::newRow("negative") << QStringLiteral("-1");
}

void TstWebServerSettings::unusablePortShowsTheFailure()
{
    QFETCH(QString, port);
    // Lives until the end of the function, so the port stays occupied through the last check.
    // listen() without a port number takes a free one.
    QTcpServer holder;
    if (port.isEmpty()) {
        QVERIFY(holder.listen(QHostAddress::LocalHost));
        port = QString::number(holder.serverPort());
    }
    MessageBoxCloser boxes;
    WebServerSettings dlg(m_settings, m_app);
    dlg.show();
    chooseLoopback(dlg);
    find<QLineEdit>(dlg, "portEdit")->setText(port);
    find<QPushButton>(dlg, "saveBtn")->click();
    // The value is stored even though the server cannot use it: 70000 is kept as 70000 and not
    // clamped to the port range.
    QCOMPARE(m_settings->getServerPortNum(), port.toInt());
    QVERIFY(!m_app->getHttpServer()->isListening());
    // The failure arrives as a notice, while the separate list behind texts() stays empty. The
    // dialog stays open, so the port can be corrected at once.
    QCOMPARE(boxes.notices(), QStringList {"Can not turn on Http Server. Please check NIC and port number settings."});
    QCOMPARE(boxes.texts(), QStringList());
    QVERIFY(dlg.isVisible());
}

void TstWebServerSettings::switcherClientsFollowTheirBoxes()
{
    FakeObsServer obsServer(5, QString());
    QVERIFY(obsServer.listen());
    FakeVMixServer vmixServer;
    QVERIFY(vmixServer.listen());
    vmixServer.status = "<vmix><streaming>True</streaming></vmix>";
    // init() has stopped both clients, so they learn the fakes' addresses before they first
    // connect. The fakes have to be listening by now for their port numbers to be known.
    m_app->getObsWrapper()->setObsIp(QStringLiteral("127.0.0.1"));
    m_app->getObsWrapper()->setObsPort(obsServer.port());
    m_app->getVMixWrapper()->changeVMixInfo(QStringLiteral("127.0.0.1"), vmixServer.port(), QString(), QString());
    MessageBoxCloser boxes;

    WebServerSettings dlg(m_settings, m_app);
    dlg.show();
    chooseLoopback(dlg);
    find<QLineEdit>(dlg, "portEdit")->setText(QStringLiteral("0"));
    find<QCheckBox>(dlg, "enableOBSCtrlCheck")->setChecked(true);
    find<QCheckBox>(dlg, "enableVMixCtrlCheck")->setChecked(true);
    // The spy is set up ahead of the save that starts the polling and so counts from the first
    // poll. The later comparison with statusRequests() depends on this.
    QSignalSpy vmixPolled(m_app->getVMixWrapper(), &VMixWrapper::statusPolled);
    find<QPushButton>(dlg, "saveBtn")->click();
    QVERIFY(m_settings->getEnableOBSCtrl());
    QVERIFY(m_settings->getEnableVMixCtrl());

    // Connected and polling.
    QTRY_VERIFY_WITH_TIMEOUT(m_app->getObsWrapper()->isConnected(), timeout);
    // At least two are expected because a single request could belong to connecting; the second
    // one shows repetition.
    QTRY_VERIFY_WITH_TIMEOUT(obsServer.requestTypes().count(QStringLiteral("GetInputList")) >= 2, timeout);
    QTRY_VERIFY_WITH_TIMEOUT(vmixPolled.size() >= 2, timeout);
    QVERIFY(m_app->getVMixWrapper()->getIsStreaming());

    find<QCheckBox>(dlg, "enableOBSCtrlCheck")->setChecked(false);
    find<QCheckBox>(dlg, "enableVMixCtrlCheck")->setChecked(false);
    QSignalSpy obsGone(&obsServer, &FakeObsServer::clientGone);
    find<QPushButton>(dlg, "saveBtn")->click();
    QVERIFY(!m_settings->getEnableOBSCtrl());
    QVERIFY(!m_settings->getEnableVMixCtrl());
    // Checked without waiting, because the save itself has to end the connection. The fake server
    // hears of it through its own socket, hence the wait that follows.
    QVERIFY(!m_app->getObsWrapper()->isConnected());
    QVERIFY(obsGone.wait(timeout));
    // Nothing polls any more: once the last request in flight is answered, a few poll periods pass
    // without another.
    QTRY_COMPARE_WITH_TIMEOUT(vmixPolled.size(), vmixServer.statusRequests(), timeout);
    const int obsRequests = obsServer.received.size();
    QSignalSpy vmixRequests(&vmixServer, &FakeVMixServer::requestReceived);
    // wait() returns false when the time runs out, so a passing run takes the full three poll
    // periods here.
    QVERIFY(!vmixRequests.wait(3 * VMixWrapper::pollIntervalMs));
    QCOMPARE(obsServer.received.size(), obsRequests);
    // A single connection over the whole test means that the client did not reconnect after its
    // box was cleared.
    QCOMPARE(obsServer.connectionCount(), 1);
    QCOMPARE(boxes.texts(), QStringList());
}

void TstWebServerSettings::apiKeyShownCopiedRenewedAndRequired()
{
    // Capturing starts before the dialog exists, so the log check near the end covers the dialog's
    // construction as well.
    LogCapture log;
    MessageBoxCloser boxes;
    WebServerSettings dlg(m_settings, m_app);
    dlg.show();
    chooseLoopback(dlg);
    find<QLineEdit>(dlg, "portEdit")->setText(QStringLiteral("0"));
    auto* keyEdit = find<QLineEdit>(dlg, "webKeyEdit");
    auto* required = find<QCheckBox>(dlg, "requireKeyCheck");
    const QString key = m_settings->getWebKey();
    QVERIFY(AppSettings::isWebKey(key));
    QCOMPARE(keyEdit->text(), key);
    QVERIFY(keyEdit->isReadOnly());
    QCOMPARE(required->text(), QStringLiteral("Require the API key (turn off only on a trusted network)"));
    QVERIFY(required->isChecked());
    QVERIFY(find<QLabel>(dlg, "requireKeyNote")->text().contains(QLatin1String("any web page")));

    QApplication::clipboard()->clear();
    find<QPushButton>(dlg, "copyKeyBtn")->click();
    QCOMPARE(QApplication::clipboard()->text(), key);

    // A new key at once: shown, used by the server, and the old one no longer acts.
    find<QPushButton>(dlg, "saveBtn")->click();
    // Renewing the key leaves the server on this port, so the number stays valid until the next
    // save.
    const quint16 port = m_app->getHttpServer()->serverPort();
    // This call needs the key, in contrast to the settings requests in
    // saveStoresAndRestartsTheServer(), which are answered without one.
    const QByteArray acting = "/cam/stopControl?controlMethod=0";
    bool ok = false;
    QCOMPARE(RawHttpClient::get(port, acting, &ok, RawHttpClient::keyHeader(key)).status, 200);
    find<QPushButton>(dlg, "newKeyBtn")->click();
    const QString renewed = keyEdit->text();
    QVERIFY(AppSettings::isWebKey(renewed) && renewed != key);
    // The button stores the new key by itself, with no save in between.
    QCOMPARE(m_settings->getWebKey(), renewed);
    QCOMPARE(RawHttpClient::get(port, acting, &ok, RawHttpClient::keyHeader(key)).status, 403);
    QCOMPARE(RawHttpClient::get(port, acting, &ok, RawHttpClient::keyHeader(renewed)).status, 200);

    // Unchecked and saved: key-less calls act; the file holds the choice, never the key.
    QCOMPARE(RawHttpClient::get(port, acting, &ok).status, 403);
    required->setChecked(false);
    find<QPushButton>(dlg, "saveBtn")->click();
    QVERIFY(!m_settings->getWebKeyRequired());
    // The save has restarted the server on port 0, so the earlier port number may no longer apply.
    QCOMPARE(RawHttpClient::get(m_app->getHttpServer()->serverPort(), acting, &ok).status, 200);
    m_settings->settings()->sync();
    QFile file(m_settings->settings()->fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray ini = file.readAll();
    // Finding the choice also proves that the file was written; without that, the absence of the
    // keys would show nothing.
    QVERIFY(ini.contains("webkeyrequired=false"));
    QVERIFY(!ini.contains(key.toLatin1()) && !ini.contains(renewed.toLatin1()));
    QVERIFY(!log.contains(key) && !log.contains(renewed));

    // The requirement takes effect again with the save: the same key-less call goes from 200 back
    // to 403.
    required->setChecked(true);
    find<QPushButton>(dlg, "saveBtn")->click();
    QCOMPARE(RawHttpClient::get(m_app->getHttpServer()->serverPort(), acting, &ok).status, 403);
    QCOMPARE(boxes.texts(), QStringList());
    m_app->stopHttpServer();
}

int main(int argc, char** argv)
{
    // Locals are destroyed in reverse order, so the environment outlives the application, and the
    // application outlives the test object that points into it.
    TestEnvironment env;
    CamvelaApp app(argc, argv);
    TstWebServerSettings tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_webserversettings.moc"
