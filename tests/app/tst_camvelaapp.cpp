#include "base/appsettings.h"
#include "app/camvelaapp.h"
#include "ui/mainwindow.h"
#include "tests/support/testenvironment.h"

#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QAction>
#include <QtTest>

class TstCamvelaApp : public QObject
{
    Q_OBJECT

private slots:
    void vlcPluginPathIsReplaced();
    void startUpCreatesTheDataFolderTree();
    void componentsReachTheSettingsThroughTheApp();
    void showMessageRunsAModalBox();
    void cameraErrorGoesToTheMessageBox();
    void exitEndsTheEventLoop();
};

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
    QCOMPARE(camvelaApp()->getAppSettings()->getServerPortNum(), 8080);
}

void TstCamvelaApp::showMessageRunsAModalBox()
{
    QString seen;
    QTimer::singleShot(0, this, [&seen] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen = box->windowTitle() + QLatin1Char('|') + box->text();
        box->accept();
    });
    CamvelaApp::showMessage(QStringLiteral("Camera 3 is not answering"));
    QCOMPARE(seen, QStringLiteral("Camvela App|Camera 3 is not answering"));
}

void TstCamvelaApp::cameraErrorGoesToTheMessageBox()
{
    QString seen;
    // Shown from the event loop, once the control layer has seen the camera's disconnection too.
    camvelaApp()->onCameraError(QStringLiteral("Connection refused"));
    QTimer::singleShot(0, this, [&seen] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen = box->text();
        box->accept();
    });
    QTRY_COMPARE(seen, QStringLiteral("Connection refused"));
}

void TstCamvelaApp::exitEndsTheEventLoop()
{
    // Exit leaves through the event loop, so the application object's teardown still runs.
    auto* exitAction = camvelaApp()->getMainWindow()->findChild<QAction*>(QStringLiteral("actionExit"));
    QVERIFY(exitAction);
    QTimer::singleShot(0, exitAction, &QAction::trigger);
    QCOMPARE(QApplication::exec(), 0);
}

int main(int argc, char** argv)
{
    TestEnvironment env;
    CamvelaApp app(argc, argv);
    TstCamvelaApp tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_camvelaapp.moc"
