// camvela-screenshot: opens the main window, optionally connects camera 1 to a given address and
// waits for its first status fill, then saves a picture of the window in the chosen view, or of
// one of its dialogs.
#include "app/camvelaapp.h"
#include "base/appsettings.h"
#include "camera/cameralistjson.h"
#include "control/camerahub.h"
#include "control/cameraroster.h"
#include "control/presetcontroller.h"
#include "preview/previewwin.h"
#include "ui/mainwindow.h"
#include "ui/pantiltlimitdlg.h"
#include "ui/presetsettingdlg.h"

#include <QAction>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

namespace {

// Both waits run on one clock started before polling: 20 s for the camera and dialog, and twice
// that, 40 s in total rather than on top, for the preview's first frame.
constexpr int FillTimeoutMs = 20000;

// Replaces the whole stored camera list: the given camera in slot 1 and placeholders in slots 2 to
// 8. A port of 0 stands for the standard one. The address doubles as the camera's id, so settings
// kept per camera are filed under it.
void pointCameraOneAt(const QString& address, quint16 httpPort, quint16 rtspPort, const QString& name)
{
    CamvelaApp* app = camvelaApp();
    QList<CameraEntry> entries;
    CameraEntry camera {IP_CAMERA, address, name, address};
    camera.httpPort = httpPort;
    camera.rtspPort = rtspPort;
    entries << camera;
    for (int slot = 2; slot <= CameraListJson::SlotCount; ++slot)
        entries << AppSettings::placeholderEntry(slot);
    // The order matters: the roster loads its cameras from the settings, so the list is saved
    // first, and the window's names are refreshed once the roster has them.
    app->getAppSettings()->saveCameraEntries(entries);
    app->cameraRoster()->load();
    app->getMainWindow()->loadMultiCameraNames();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QGuiApplication::setDesktopSettingsAware(true);
    // The whole application, window included, is built before the command line is read, because
    // the parser takes its arguments from the application object.
    CamvelaApp app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Saves a picture of the Camvela main window."));
    parser.addHelpOption();
    const QCommandLineOption fileOption(QStringLiteral("screenshot"), QStringLiteral("PNG file to write."),
                                        QStringLiteral("file"));
    const QCommandLineOption viewOption(QStringLiteral("view"), QStringLiteral("compact or advanced."),
                                        QStringLiteral("view"), QStringLiteral("advanced"));
    const QCommandLineOption cameraOption(QStringLiteral("camera"),
                                          QStringLiteral("Address of a camera (or simulator) for slot 1."),
                                          QStringLiteral("address"));
    const QCommandLineOption nameOption(QStringLiteral("name"), QStringLiteral("Name of camera 1."),
                                        QStringLiteral("name"), QStringLiteral("Stage Left"));
    const QCommandLineOption httpPortOption(QStringLiteral("http-port"), QStringLiteral("HTTP port of camera 1."),
                                            QStringLiteral("port"), QStringLiteral("80"));
    const QCommandLineOption dialogOption(QStringLiteral("dialog"),
                                          QStringLiteral("Picture a dialog instead: preset or limit."),
                                          QStringLiteral("dialog"));
    const QCommandLineOption rtspPortOption(QStringLiteral("rtsp-port"), QStringLiteral("RTSP port of camera 1."),
                                            QStringLiteral("port"), QStringLiteral("554"));
    parser.addOptions({fileOption, viewOption, cameraOption, nameOption, httpPortOption, dialogOption, rtspPortOption});
    // Ends the process itself for --help and for an unknown option, so the checks below see only
    // options that parsed.
    parser.process(app);

    QTextStream err(stderr);
    const QString view = parser.value(viewOption);
    const bool previewView = view == QLatin1String("preview");
    if (!parser.isSet(fileOption)
        || (view != QLatin1String("compact") && view != QLatin1String("advanced") && !previewView)) {
        err << "camvela-screenshot: --screenshot <file> and --view compact|advanced|preview are needed\n";
        // Exit codes: 2 for unusable arguments, 1 when the picture is missing or was taken after
        // the camera timed out, 0 otherwise.
        return 2;
    }
    const QString dialog = parser.value(dialogOption);
    if (!dialog.isEmpty() && dialog != QLatin1String("preset") && dialog != QLatin1String("limit")) {
        err << "camvela-screenshot: --dialog is preset or limit\n";
        return 2;
    }

    MainWindow* win = app.getMainWindow();
    const bool withCamera = parser.isSet(cameraOption);
    if (withCamera) {
        const quint16 httpPort = quint16(parser.value(httpPortOption).toUInt());
        const quint16 rtspPort = quint16(parser.value(rtspPortOption).toUInt());
        // The standard ports 80 and 554 are handed on as 0, which saveCameraEntries leaves out of
        // the file. Text that is no number also reads as 0 and so means the standard port.
        pointCameraOneAt(parser.value(cameraOption), httpPort == 80 ? 0 : httpPort, rtspPort == 554 ? 0 : rtspPort,
                         parser.value(nameOption));
        // Connects through the same button an operator would press. The event loop is not running
        // yet, so the outcome is picked up by the polling below.
        win->findChild<QPushButton*>(QStringLiteral("connectCam1"))->click();
    }
    if (view == QLatin1String("advanced"))
        win->showAdvancedView();
    win->findChild<QAction*>(QStringLiteral("actionStatusBar"))->trigger();

    int status = 1;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    // The dialog pictured, once the camera is ready; the main window otherwise.
    QWidget* shown = nullptr;
    bool snapshotTaken = false;
    CameraHub* hub = app.getCameraHub();
    // Connected before the preset is stored in the poll, so the snapshot's signal cannot be
    // missed. The lambdas hold references to locals of main, which is sound because app.exec()
    // returns before those go out of scope.
    QObject::connect(hub->presets(), &PresetController::snapshotReady, &app, [&] { snapshotTaken = true; });
    // Works in steps, one or more ticks each: wait for the camera, open the dialog, wait for its
    // content, then take the picture. A tick that finds its condition unmet returns and leaves the
    // rest to the next one.
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        // With a camera, wait for the first status fill so the controls show its values.
        bool ready = !withCamera || (win->isCameraConnected() && hub->fillState() == CameraHub::FillState::Normal);
        // The test for shown opens the dialog a single time; later ticks go on to wait for its
        // content.
        if (ready && !dialog.isEmpty() && !shown) {
            if (dialog == QLatin1String("preset")) {
                // A stored preset with its snapshot, as the dialog shows it.
                hub->presets()->setPreset(1, QStringLiteral("Pulpit"));
                // This dialog already exists as a child of the window and is only looked up,
                // whereas the limit dialog below is created here.
                auto* presets = win->findChild<PresetSettingDlg*>();
                win->findChild<QAction*>(QStringLiteral("actionPresetSetting"))->trigger();
                shown = presets;
            } else {
                auto* limits = new PanTiltLimitDlg(hub, win);
                limits->setAttribute(Qt::WA_DeleteOnClose);
                limits->show();
                shown = limits;
            }
            // Returning lets the event loop show and fill the dialog before a later tick looks at
            // it.
            return;
        }
        // The preset dialog waits for its picture, the limit dialog for a position report.
        if (shown && dialog == QLatin1String("preset"))
            ready = snapshotTaken;
        // A pan label still ending in FFFF counts as no position reported yet.
        if (shown && dialog == QLatin1String("limit"))
            ready = !shown->findChild<QLabel*>(QStringLiteral("panLabel"))->text().endsWith(QLatin1String("FFFF"));
        // Once the time is up the code falls through and takes the picture anyway, so there is
        // something to look at; the exit status then tells of the failure.
        if (!ready && clock.elapsed() < FillTimeoutMs)
            return;
        if (ready && previewView) {
            // The preview with its map over the live picture, once a frame has arrived.
            PreviewWin* preview = win->previewWindow();
            if (!preview->isLiveStreaming()) {
                AppSettings* settings = app.getAppSettings();
                // The preview's settings are written before its window is opened, so it can find
                // them when it comes up.
                const QString id = win->getCurrentCam()->getCameraId();
                settings->setWrapperVisibility(id, true);
                settings->setPictureInPictureVisibility(id, true);
                const char* titles[]
                    = {"Pulpit", "Choir", "Organ", "Lectern", "Altar", "Font", "Door", "Aisle", "Wide"};
                // Box numbers start at 1 and the titles at index 0, so box 9 takes titles[8],
                // "Wide". BoxCount must not grow past the nine titles listed.
                for (int n = 1; n <= PreviewWin::BoxCount; ++n)
                    settings->setCustomPresetTitle(id, n, QString::fromLatin1(titles[n - 1]));
                settings->setCenterType(id, 5, 1);
                settings->setSnapShotType(id, 9, 2);
                settings->setSnapShotColor(id, 9, QColor(40, 90, 160));
                win->findChild<QAction*>(QStringLiteral("actionPreviewWindow"))->trigger();
                preview->showNormal();
                preview->resize(1100, 680);
            }
            if (!preview->activePlayer() || !preview->activePlayer()->isPlaying()) {
                if (clock.elapsed() < 2 * FillTimeoutMs)
                    return;
                err << "camvela-screenshot: the preview showed no picture in time\n";
            }
            // Stopped before the delayed grab is scheduled; another tick would schedule a second
            // one.
            poll.stop();
            preview->boundingBoxSizeMove();
            // The second's delay gives the moved boxes time to be drawn. The preview pointer is
            // captured by value because it is local to this tick, which has returned by the time
            // the grab runs.
            QTimer::singleShot(1000, &app, [&, preview] {
                const QString file = parser.value(fileOption);
                if (preview->grab().save(file, "PNG"))
                    status = 0;
                else
                    err << "camvela-screenshot: cannot write " << file << '\n';
                app.quit();
            });
            return;
        }
        poll.stop();
        if (!ready)
            err << "camvela-screenshot: camera 1 did not connect and report in time\n";
        win->setWindowSize(0, 0);
        if (shown)
            shown->adjustSize();
        const QString file = parser.value(fileOption);
        // Grabs the dialog if one was opened, else the main window. A picture saved after a
        // timeout still gives status 1.
        if ((shown ? shown->grab() : win->grab()).save(file, "PNG"))
            status = ready ? 0 : 1;
        else
            err << "camvela-screenshot: cannot write " << file << '\n';
        app.quit();
    });
    poll.start(200);
    app.exec();
    return status;
}
