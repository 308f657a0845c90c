/*
 * Tests the assembled application: start-up effects, the notice in the main window, camera
 * selection over HTTP and two menu actions. The tests share the one application object that main()
 * creates, so settings and camera lists changed by one are still there for the next. Cameras are
 * put in place with useOneCamera(), which saves a list as the web page would and rebuilds from it.
 * Replies and state changes arrive through the event loop, so the tests let it run while they
 * wait.
 */
#include "app/camvelaapp.h"
#include "base/appsettings.h"
#include "control/camerahub.h"
#include "tests/support/freeport.h"
#include "tests/support/testenvironment.h"
#include "tests/web/rawhttpclient.h"
#include "ui/mainwindow.h"
#include "ui/noticebar.h"

#include <QAction>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

namespace {
// A camera list with one IP camera, in the given slot, and the application's cameras rebuilt from it.
bool useOneCamera(int slot, const QString& address, const QString& name)
{
    QJsonArray list;
    for (int n = 1; n <= 8; ++n) {
        list.append(QJsonObject {{QStringLiteral("camId"), n == slot ? address : QStringLiteral("0.0.0.0")},
                                 {QStringLiteral("isUsb"), false},
                                 {QStringLiteral("name"), n == slot ? name : QString()}});
    }
    // A refused list leaves the stored one as it was, so there is nothing to rebuild from and the
    // caller's QVERIFY stops the test.
    if (!camvelaApp()->saveCameraList(list))
        return false;
    camvelaApp()->rebuildCameraList();
    return true;
}
} // namespace

class TstCamvelaApp : public QObject
{
    Q_OBJECT

private slots:
    void vlcPluginPathIsReplaced();
    void startUpCreatesTheDataFolderTree();
    void componentsReachTheSettingsThroughTheApp();
    void showMessageGoesToTheNoticeWithoutABox();
    void browserSelectionFailuresGoIntoTheReply();
    void watchingEveryCameraIsAMenuChoice();
    void exitEndsTheEventLoop();
};

// The variable is read after main() has constructed the application, so the replacement has to
// happen during start-up.
void TstCamvelaApp::vlcPluginPathIsReplaced()
{
    // The test is started with VLC_PLUGIN_PATH=/somewhere/else.
    QCOMPARE(QString::fromUtf8(qgetenv("VLC_PLUGIN_PATH")), QCoreApplication::applicationDirPath() + "/plugins");
}

void TstCamvelaApp::startUpCreatesTheDataFolderTree()
{
    QVERIFY(QDir(AppSettings::dataFolder()).exists());
    QVERIFY(QDir(AppSettings::downloadsFolder()).exists());
}

void TstCamvelaApp::componentsReachTheSettingsThroughTheApp()
{
    QVERIFY(camvelaApp());
    QVERIFY(camvelaApp()->getAppSettings());
    // Holds only while no port has been stored. QTest runs the functions in the order they are
    // declared, and the browser test, which stores another port, comes later.
    QCOMPARE(camvelaApp()->getAppSettings()->getServerPortNum(), 8080);
}

void TstCamvelaApp::showMessageGoesToTheNoticeWithoutABox()
{
    // The window's notice shows it and nothing waits for the operator; a second message takes the
    // place of the first.
    NoticeBar* notice = camvelaApp()->getMainWindow()->notice();
    CamvelaApp::showMessage(QStringLiteral("Camera 3 is not answering"));
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("Camera 3 is not answering"));
    CamvelaApp::showMessage(QStringLiteral("Camera 4 is not answering"));
    QCOMPARE(notice->text(), QStringLiteral("Camera 4 is not answering"));
    // activeModalWidget() does not see a box that is not modal, so the visible top-level windows
    // are searched for message boxes too.
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY2(!qobject_cast<QMessageBox*>(w) || !w->isVisible(), qPrintable(w->objectName()));
    notice->dismiss();
    QVERIFY(!notice->isVisible());
}

void TstCamvelaApp::browserSelectionFailuresGoIntoTheReply()
{
    // Slot 2 is a camera nobody listens for; slot 3 is empty.
    QVERIFY(useOneCamera(2, QStringLiteral("127.0.0.61"), QStringLiteral("Altar")));

    const quint16 webPort = freePort();
    QVERIFY(webPort != 0);
    AppSettings* settings = camvelaApp()->getAppSettings();
    // Address and port are stored before the server is started, so that it listens where the
    // requests below are sent.
    settings->setServerNIC(QStringLiteral("127.0.0.1"));
    settings->setServerPortNum(webPort);
    QVERIFY(camvelaApp()->startHttpServer());

    // The reply comes only once the outcome is known; the client's wait runs the event loop meanwhile.
    const auto connectReply = [webPort, settings](int camNum) {
        // If the request itself fails, the result is an empty object. The status is then empty
        // too, and the comparison with FAILED reports it.
        bool ok = false;
        const RawHttpClient::Response response
            = RawHttpClient::get(webPort, "/cam/connect?camNum=" + QByteArray::number(camNum), &ok,
                                 RawHttpClient::keyHeader(settings->getWebKey()));
        return ok ? QJsonDocument::fromJson(response.body).object() : QJsonObject();
    };
    // camNum counts from 0 while useOneCamera() counts from 1, so camNum 1 selects slot 2, the
    // refused camera.
    const QJsonObject refused = connectReply(1);
    QCOMPARE(refused.value(QLatin1String("status")).toString(), QStringLiteral("FAILED"));
    const QString refusedText = refused.value(QLatin1String("msg")).toString();
    // The text must hold the name and the address with a colon behind it. The port that follows is
    // left open.
    QVERIFY2(refusedText.contains(QLatin1String("'Altar' (127.0.0.61:")), qPrintable(refusedText));
    QVERIFY(!QApplication::activeModalWidget());

    // camNum 2 is slot 3, which holds 0.0.0.0. This failure has its own wording, so an unused slot
    // is not reported as a camera that does not answer.
    const QJsonObject empty = connectReply(2);
    QCOMPARE(empty.value(QLatin1String("status")).toString(), QStringLiteral("FAILED"));
    QVERIFY(empty.value(QLatin1String("msg")).toString().contains(QLatin1String("not configured")));
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(camvelaApp()->stopHttpServer());
}

void TstCamvelaApp::watchingEveryCameraIsAMenuChoice()
{
    // Slot 4 is a camera nobody listens for; no camera is selected.
    QVERIFY(useOneCamera(4, QStringLiteral("127.0.0.64"), QStringLiteral("Gallery")));
    AppSettings* settings = camvelaApp()->getAppSettings();
    CameraHub* hub = camvelaApp()->getCameraHub();
    auto* action = camvelaApp()->getMainWindow()->findChild<QAction*>(QStringLiteral("actionWatchAllCameras"));
    QVERIFY(action && action->isCheckable());
    // The menu mark has to agree with the stored setting before anything is clicked.
    QCOMPARE(action->isChecked(), settings->getWatchAllCameras());

    using State = CameraHub::CameraState;
    // Covers both directions from a known state: off first, whatever the setting was, then on,
    // then off again.
    for (const bool on : {false, true, false}) {
        // trigger() flips the mark, so it is used only when the mark differs. If the action is
        // already off, the first round changes nothing and just checks the idle state.
        if (action->isChecked() != on)
            action->trigger();
        // The setting follows the action at once. Leaving the idle state may take a turn of the
        // event loop and is waited for, while the return to idle is expected immediately.
        QCOMPARE(settings->getWatchAllCameras(), on);
        // Watched, the camera is being tried; otherwise it just waits to be selected.
        if (on)
            QTRY_VERIFY(hub->cameraState(4) != State::Idle);
        else
            QCOMPARE(hub->cameraState(4), State::Idle);
    }
}

void TstCamvelaApp::exitEndsTheEventLoop()
{
    // Exit leaves through the event loop, so the application object's teardown still runs.
    auto* exitAction = camvelaApp()->getMainWindow()->findChild<QAction*>(QStringLiteral("actionExit"));
    QVERIFY(exitAction);
    // A quit requested before exec() has no effect in Qt, and the loop would then run on. The zero
    // timer fires only once the loop is running.
    QTimer::singleShot(0, exitAction, &QAction::trigger);
    // Zero is the exit code of an ordinary quit.
    QCOMPARE(QApplication::exec(), 0);
}

// The environment is constructed before the application and destroyed after it, so it also covers
// the application's teardown.
int main(int argc, char** argv)
{
    TestEnvironment env;
    CamvelaApp app(argc, argv);
    TstCamvelaApp tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_camvelaapp.moc"
