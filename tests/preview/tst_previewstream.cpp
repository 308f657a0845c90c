/*
 * Drives the main window and its preview window against simulated cameras on loopback sockets,
 * then checks what the user sees, what the simulators received and what the settings stored. One
 * set of simulators, cameras, hub and window is built at the start and shared by the tests; before
 * each test or data row, init brings camera 1 back with a playing picture, so a test may end with
 * another camera selected or the stream stopped. Playback is judged from both ends: the active
 * player's state on one side, the DESCRIBE lines and playing counts of the simulators on the
 * other.
 */
#include "base/appsettings.h"
#include "camera/camerapaths.h"
#include "camera/onvif/onvifcamera.h"
#include "camera/visca/ipcamera.h"
#include "camera/visca/viscacommands.h"
#include "control/camerahub.h"
#include "preview/ffmpegpreviewplayer.h"
#include "preview/mapwidgets.h"
#include "preview/previewwin.h"
#include "tests/support/freeport.h"
#include "tests/support/logcapture.h"
#include "tests/support/simcommands.h"
#include "tests/support/testenvironment.h"
#include "tests/ui/messageboxcloser.h"
#include "tools/camsim/camerasimulator.h"
#include "tools/camsim/simonvifserver.h"
#include "ui/mainwindow.h"
#include "ui/noticebar.h"
#include "ui/statusbarpane.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>

namespace {
const QString Cam1Address = QStringLiteral("127.0.0.51");
const QString Cam2Address = QStringLiteral("127.0.0.52");
// An ONVIF camera whose stream asks for its account; the password has what a URL must escape.
const QString Cam5Address = QStringLiteral("127.0.0.53");
const QString OnvifUser = QStringLiteral("operator");
// The percent sign is followed by two digits, so unless it is escaped itself, decoding the URL
// would fold the three characters into one and give another password. The last letter is outside
// ASCII, so the encoding counts too.
const QString OnvifPassword = QStringLiteral("Pw@:/%41 #ü");
constexpr int ConnectTimeout = 10000;
// Opening a stream, or giving up on one: the player's own limit plus room for a loaded machine.
constexpr int StreamTimeout = 20000;
// What the window's status line or box says: camera number, address, stream port, then why.
// Every sampled pixel of the player area that no map widget covers is black: no video behind the map.
bool isBlack(QWidget* playerArea)
{
    // Only direct children are looked at, because their geometry() is relative to the player area
    // and so matches the pixel coordinates of the grabbed image at a device pixel ratio of 1.
    // AbsBack children are left out of the list, which keeps their pixels among those tested.
    QList<QRect> covered;
    for (QWidget* child : playerArea->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isVisible() && !qobject_cast<AbsBack*>(child))
            covered.append(child->geometry());
    }
    const QImage image = playerArea->grab().toImage();
    // A step of 7 both ways tests one pixel in 49. A picture is found that way, but a light spot
    // smaller than the step can slip through, which is why showsText does not sample.
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            const bool hidden
                = std::any_of(covered.cbegin(), covered.cend(), [x, y](const QRect& r) { return r.contains(x, y); });
            // The grey value runs from 0 to 255 and up to 16 passes as black: a pixel of (16, 16,
            // 16) gives 16 and is accepted, (17, 17, 17) is not.
            if (!hidden && qGray(image.pixel(x, y)) > 16)
                return false;
        }
    }
    return true;
}

// %2 stands twice, so one arg() with the address fills both places. arg() replaces the lowest
// marker left, so the calls must come in the order number, address, port. The reason that follows
// the colon is not compared; tests match this text with startsWith.
const QString StreamProblem = QStringLiteral("Can not open your live stream. Preview of Camera %1 '%2' (%2:%3): ");
const QString StreamAdvice = QStringLiteral(" — check the camera's stream port, then press Start");

// Some of the player area is drawn light: text over the black.
bool showsText(QWidget* playerArea)
{
    // Looks at each pixel, since the strokes of letters are thin enough to fall between samples.
    // Only values above 200 count, so dim edges of letters or a dark grey background do not pass
    // for text.
    const QImage image = playerArea->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 200)
                return true;
    return false;
}

// Distinct colours over a grid of samples: a blank or single-colour picture has one or two.
int distinctColours(const QImage& image)
{
    // The steps are a sixteenth of each side, rounded down: 640 x 360 gives steps of 40 and 22, so
    // 16 columns by 17 rows, 272 samples. Each side must be at least 16 pixels for its step to be
    // above zero; an empty image gives 0.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += image.height() / 16)
        for (int x = 0; x < image.width(); x += image.width() / 16)
            colours.insert(image.pixel(x, y));
    return colours.size();
}
} // namespace

// The preview window in the main window, playing simulated cameras' RTSP streams over loopback.
class TstPreviewStream : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void playsEitherStreamWithSnapshotsAtItsSize_data();
    void playsEitherStreamWithSnapshotsAtItsSize();
    void startWhileStreamingOpensNothingMore();
    void osdMenuSwitchesToStream1();
    void boxClickRecallsItsPresetOnlyWhileStreaming();
    void mapSnapshotsNeedAStream();
    void mapShownIsStoredPerCamera();
    void resizeRelaysTheMap();
    void streamFailureLeavesAUsableWindow_data();
    void streamFailureLeavesAUsableWindow();
    void unreachableStreamShowsTheMessage_data();
    void unreachableStreamShowsTheMessage();
    void cameraSwitchPlaysTheNewCamera();
    void opensBesideTheWindowNamedForItsCamera();
    void closeStopsAndUnchecks();
    void stopWhileIdleOnlyHidesTheMap();
    void snapDocksIntoTheMainWindow();
    void repeatedStartStopLeavesNothingBehind();
    void mapActionsNeedAConnectedCamera();
    void onvifCameraPlaysWithItsAccount();

private:
    PreviewWin* preview() const { return win->previewWindow(); }
    // Found by object name, so renaming the action in the window makes this return null. The same
    // holds for button() and the radio buttons the tests look up.
    QAction* previewAction() const { return win->findChild<QAction*>(QStringLiteral("actionPreviewWindow")); }
    QPushButton* button(const char* name) const { return win->findChild<QPushButton*>(QLatin1String(name)); }
    QString statusLine() const { return win->statusPane()->currentMessage(); }
    void connectCamera(int number);
    void openPreview();
    bool waitPlaying();
    QList<QByteArray> describes(CameraSimulator& sim) const;

    // Declared first, so it is constructed before the other members and destroyed after them.
    TestEnvironment env;
    QTemporaryDir dir;
    // These three are created in initTestCase and deleted by hand in cleanupTestCase, while the
    // simulators below are plain members and so outlive the window, the hub and the cameras that
    // talk to them.
    AppSettings* settings = nullptr;
    CameraHub* hub = nullptr;
    MainWindow* win = nullptr;
    CameraSimulator sim1;
    CameraSimulator sim2;
    CameraSimulator sim5;
    // Works on the model and clock of sim5, so it is declared after sim5 and destroyed before it.
    std::unique_ptr<SimOnvifServer> onvif5;
    QTcpServer silent; // accepts and never answers
    quint16 refusedPort = 0; // nothing listens
    // Owned by this class. The index is the camera number less one: camera 1 is cams.at(0).
    QList<CameraWrapper*> cams;
    MessageBoxCloser boxes;
};

void TstPreviewStream::initTestCase()
{
    QVERIFY(dir.isValid());
    // Port 0 lets the system choose a free port, so no fixed port has to be available. The chosen
    // numbers are read back from the simulators when the cameras are built.
    QVERIFY(sim1.listen(QHostAddress(Cam1Address), 0, 0));
    QVERIFY(sim1.listenRtsp(QHostAddress(Cam1Address), 0));
    QVERIFY(sim2.listen(QHostAddress(Cam2Address), 0, 0));
    QVERIFY(sim2.listenRtsp(QHostAddress(Cam2Address), 0));
    QVERIFY(sim5.listen(QHostAddress(Cam5Address), 0, 0));
    QVERIFY(sim5.listenRtsp(QHostAddress(Cam5Address), 0));
    SimOnvifHandler::Options onvifOptions;
    onvifOptions.user = OnvifUser;
    onvifOptions.password = OnvifPassword;
    onvif5 = std::make_unique<SimOnvifServer>(
        sim5.model(), [this] { return sim5.modelTime(); }, onvifOptions);
    QVERIFY(onvif5->listen(QHostAddress(Cam5Address), 0));
    // Must follow the listen calls of sim5, because its HTTP and RTSP ports are not known before
    // them.
    onvif5->setMediaPorts(sim5.httpPort(), sim5.rtspPort());
    // The stream asks for the same account as the ONVIF service. onvifCameraPlaysWithItsAccount
    // changes it for a while and has to put it back.
    sim5.rtsp()->setAccount(OnvifUser, OnvifPassword);
    QVERIFY(silent.listen(QHostAddress(Cam2Address), 0));
    // Asked for after the silent server has its port, so the two failing cameras point at
    // different ports of one address.
    refusedPort = freePort(QHostAddress(Cam2Address));
    QVERIFY(refusedPort != 0);

    settings = new AppSettings;
    // Snapshots go to the temporary directory, where the tests count files without meeting any
    // from elsewhere.
    settings->setSnapshotPath(dir.path());
    hub = new CameraHub(settings);
    // The stream port is a parameter of its own, so cameras 2, 3 and 4 can share sim2 for control
    // and differ only in where their stream is sought.
    auto ip = [](const QString& address, const CameraSimulator& sim, quint16 rtsp) {
        return new IPCamera(address, address, address, IPCamera::Ports {sim.viscaPort(), sim.httpPort(), rtsp});
    };
    // Cameras 3 and 4 answer VISCA but their stream cannot be had.
    cams << ip(Cam1Address, sim1, sim1.rtspPort()) << ip(Cam2Address, sim2, sim2.rtspPort())
         << ip(Cam2Address, sim2, silent.serverPort()) << ip(Cam2Address, sim2, refusedPort);
    OnvifCamera::Config onvifConfig;
    // Only the service port is given to the camera; the media ports were handed to the ONVIF
    // server above.
    onvifConfig.port = onvif5->port();
    onvifConfig.user = OnvifUser;
    onvifConfig.password = OnvifPassword;
    cams << new OnvifCamera(Cam5Address, Cam5Address, QString(), onvifConfig);
    // The signals are wired before a camera is selected, so the hub hears of the first connection.
    // connectCamera waits on the hub's state and would time out without them.
    for (CameraWrapper* camera : qAsConst(cams)) {
        connect(camera, &CameraWrapper::clientConnected, hub, &CameraHub::onCameraConnected);
        connect(camera, &CameraWrapper::clientDisconnected, hub, &CameraHub::onCameraDisconnected);
        connect(camera, &CameraWrapper::clientError, hub, &CameraHub::onCameraError);
        connect(camera, &CameraWrapper::clientStatusUpdated, hub, &CameraHub::onCameraStatusUpdated);
        connect(camera, &CameraWrapper::clientReadOneCycle, hub, &CameraHub::onCameraReadOneCycle);
    }
    hub->setCameras(cams);
    win = new MainWindow(hub);
    win->show();
    QVERIFY(QTest::qWaitForWindowExposed(win));
    connectCamera(1);
}

void TstPreviewStream::cleanupTestCase()
{
    // Users go before what they use: the window was given the hub, and the hub the settings and
    // the cameras. After an early failure in initTestCase the pointers are still null and the list
    // may be empty, which delete and qDeleteAll accept.
    delete win;
    delete hub;
    qDeleteAll(cams);
    delete settings;
}

void TstPreviewStream::init()
{
    // The notices and box texts then belong to one test alone, which lets tests compare exact
    // counts such as one or three notices.
    boxes.clear();
    if (hub->currentCamera() != cams.at(0) || !hub->isConnected())
        connectCamera(1);
    openPreview();
}

void TstPreviewStream::connectCamera(int number)
{
    hub->selectCamera(number);
    // Both conditions are needed: the hub may be connected to the camera selected before. On a
    // timeout the macro returns from this helper only; the failure is recorded and the calling
    // test goes on.
    QTRY_VERIFY_WITH_TIMEOUT(hub->isConnected() && hub->currentCamera() == cams.at(number - 1), ConnectTimeout);
}

void TstPreviewStream::openPreview()
{
    // The action toggles, so triggering it while checked would close the window. Opening already
    // starts the stream; the click on Start below serves a window that was left open but stopped.
    if (!previewAction()->isChecked())
        previewAction()->trigger();
    if (!preview()->isLiveStreaming())
        button("startBtn")->click();
    // True as soon as a start is under way, before any picture exists. Waiting for the picture is
    // the job of waitPlaying.
    QVERIFY(preview()->isLiveStreaming());
    QVERIFY(waitPlaying());
}

bool TstPreviewStream::waitPlaying()
{
    // Runs the event loop while it polls, and allows for there being no active player yet. It
    // returns false on a timeout rather than failing, so callers wrap it in QVERIFY and the
    // failure is reported at their own line.
    return QTest::qWaitFor([this] { return preview()->activePlayer() && preview()->activePlayer()->isPlaying(); },
                           StreamTimeout);
}

QList<QByteArray> TstPreviewStream::describes(CameraSimulator& sim) const
{
    // The request list is not reset between tests, so callers look at the last entry or compare
    // with a count taken beforehand. A stream that asks for an account can need more than one
    // DESCRIBE per opening, so counts are compared only for cameras 1 and 2.
    QList<QByteArray> found;
    for (const QByteArray& line : sim.rtsp()->requests())
        if (line.startsWith("DESCRIBE"))
            found << line;
    return found;
}

void TstPreviewStream::playsEitherStreamWithSnapshotsAtItsSize_data()
{
    QTest::addColumn<bool>("hd");
    QTest::addColumn<QSize>("size");
    QTest::newRow("stream 2 (SD)") << false << QSize(640, 360);
    QTest::newRow("stream 1 (HD)") << true << QSize(1280, 720);
}

void TstPreviewStream::playsEitherStreamWithSnapshotsAtItsSize()
{
    QFETCH(bool, hd);
    QFETCH(QSize, size);
    // Choosing the other stream restarts the player on its URL.
    win->findChild<QRadioButton*>(hd ? QStringLiteral("firstStream") : QStringLiteral("secondStream"))->click();
    QVERIFY(waitPlaying());
    // The space marks the end of the URL in the request line, so "/1 " cannot match a longer path
    // that merely starts with 1.
    const QByteArray path = hd ? "/1 " : "/2 ";
    QVERIFY2(describes(sim1).last().contains(QByteArray(":") + QByteArray::number(sim1.rtspPort()) + path),
             describes(sim1).last().constData());

    const QString file = dir.filePath(QStringLiteral("still.png"));
    QVERIFY(preview()->takeSnapShot(file));
    // Read back from disk, so the size compared is that of the stored file and not of the widget
    // on screen.
    const QImage still(file);
    QCOMPARE(still.size(), size);
    QVERIFY(distinctColours(still) > 4);

    // The picture reaches the screen, in the video layer and in the picture-in-picture frame.
    QTRY_VERIFY(distinctColours(preview()->videoLayer()->getBackWidget()->grab().toImage()) > 4);
    // A toggle: the second call below hides the frame again, as the next data row expects to start
    // from hidden.
    win->showHidePictureInPicture();
    QVERIFY(preview()->pictureInPicture()->isVisible());
    QTRY_VERIFY(distinctColours(preview()->pictureInPicture()->getPictureInPictureFrame()->grab().toImage()) > 4);
    win->showHidePictureInPicture();
    QVERIFY(!preview()->pictureInPicture()->isVisible());

    // The toolbar snapshot lands in the chosen folder.
    const int before = QDir(dir.path()).entryList({QStringLiteral("*.png")}).size();
    // The count is compared without waiting, so the file must exist when the click returns.
    // still.png is already part of the count before, so exactly one new name has to appear.
    button("takeSnapShotBtn")->click();
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.png")}).size(), before + 1);
}

void TstPreviewStream::startWhileStreamingOpensNothingMore()
{
    // The expected sum is one new DESCRIBE: the click on Start adds none, closing adds none and
    // opening adds one. The same player object is used again after the reopening.
    PreviewPlayer* player = preview()->activePlayer();
    const int before = describes(sim1).size();
    button("startBtn")->click();
    previewAction()->trigger(); // closes
    previewAction()->trigger(); // opens: starts once
    QVERIFY(waitPlaying());
    QCOMPARE(preview()->activePlayer(), player);
    // Polled, because the simulator learns of the closed session only some time after the window
    // has dropped it.
    QTRY_COMPARE(sim1.rtsp()->playingCount(), 1);
    QCOMPARE(describes(sim1).size(), before + 1);
}

void TstPreviewStream::osdMenuSwitchesToStream1()
{
    // Goes to stream 2 first, since an earlier test may have left stream 1 chosen and the switch
    // would then prove nothing.
    win->findChild<QRadioButton*>(QStringLiteral("secondStream"))->click();
    QVERIFY(waitPlaying());
    QVERIFY(!preview()->isSetHDStream());
    button("osdMenuBtn")->click();
    // The choice changes within the click itself, while the restarted stream needs the wait below.
    // The menu command travels to the camera separately, so its arrival is polled.
    QVERIFY(preview()->isSetHDStream());
    QVERIFY(waitPlaying());
    QVERIFY(describes(sim1).last().contains("/1 "));
    QTRY_VERIFY(sim1.state().osdMenuOpen);
}

void TstPreviewStream::boxClickRecallsItsPresetOnlyWhileStreaming()
{
    CameraWrapper* cam = cams.at(0);
    SimCommands::commandsUpToMarker(&sim1, cam); // what earlier tests sent
    // Box 4 belongs to camera preset 104, that is 100 plus the box number, both for storing and
    // for recalling. The lists are compared whole, so any extra command fails the test.
    win->setCustomPreset(4, QStringLiteral("Choir"));
    QCOMPARE(preview()->box(4)->boxTitle(), QStringLiteral("Choir"));
    QCOMPARE(SimCommands::commandsUpToMarker(&sim1, cam), QList<QByteArray> {ViscaCommands::setPreset(104)});
    QTRY_VERIFY(sim1.hasPreset(104));

    QTest::mouseClick(preview()->box(4), Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
    QCOMPARE(SimCommands::commandsUpToMarker(&sim1, cam), QList<QByteArray> {ViscaCommands::recallPreset(104)});

    // With the stream stopped neither the box nor the home button may send anything, hence the
    // empty list. Reading up to the marker makes the absence certain without a fixed delay.
    button("stopBtn")->click();
    QTest::mouseClick(preview()->box(4), Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
    QTest::mouseClick(button("homeBtn"), Qt::LeftButton);
    QCOMPARE(SimCommands::commandsUpToMarker(&sim1, cam), QList<QByteArray>());
}

void TstPreviewStream::mapSnapshotsNeedAStream()
{
    CameraWrapper* cam = cams.at(0);
    const QString id = cam->getCameraId();
    win->takeSnapShotForBoundingBox(2);
    const QString boxFile = buildPath(cam, QStringLiteral("_2_back.png"));
    QVERIFY(QFileInfo::exists(boxFile));
    // Accepts 640 and 1280 alike, because the test does not choose a stream and takes the one left
    // by the tests before it.
    QCOMPARE(QImage(boxFile).width() % 640, 0);
    // Type 1 goes with a stored picture; type 0 is what live video sets below and what box 3 must
    // keep after the refused snapshot.
    QCOMPARE(settings->getSnapShotType(id, 2), 1);
    QCOMPARE(settings->getSnapShot(id, 2), boxFile);
    QVERIFY(preview()->box(2)->backStyle().contains(boxFile));

    win->takeSnapShotForBackground();
    QCOMPARE(settings->getSnapShotBackgroundType(id), 1);
    QCOMPARE(settings->getSnapShotBackground(id), buildPath(cam, QStringLiteral("_back.png")));
    win->useLiveVideoForBackground();
    QCOMPARE(settings->getSnapShotBackgroundType(id), 0);

    // Box 3 is used from here on because box 2 now has a picture, and a refusal could not be told
    // from the earlier success.
    button("stopBtn")->click();
    const QString styleBefore = preview()->box(3)->backStyle();
    win->takeSnapShotForBoundingBox(3);
    QCOMPARE(
        boxes.notices(),
        QStringList {QStringLiteral("Can not take a snap shot of Camera 1 '%1' — open the preview, wait for the live "
                                    "picture, then try again")
                         .arg(Cam1Address)});
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(settings->getSnapShotType(id, 3), 0);
    QCOMPARE(preview()->box(3)->backStyle(), styleBefore);
}

void TstPreviewStream::mapShownIsStoredPerCamera()
{
    const QString id1 = cams.at(0)->getCameraId();
    // The starting value depends on the tests run before, so checks are made against it and its
    // opposite, and the toggles are paired to restore it.
    const bool before = settings->getWrapperVisibility(id1);
    win->showHideBoundingBoxes();
    QCOMPARE(settings->getWrapperVisibility(id1), !before);
    QCOMPARE(preview()->box(1)->isVisible(), !before);
    win->showHideBoundingBoxes();
    QCOMPARE(settings->getWrapperVisibility(id1), before);
    QVERIFY(preview()->videoLayer()->isVisible());

    // Shown over the live picture: the video keeps playing around the boxes, it does not go black.
    if (!before)
        win->showHideBoundingBoxes();
    QVERIFY(preview()->box(1)->isVisible());
    QVERIFY(preview()->videoLayer()->isVisible());
    QVERIFY(preview()->isLiveStreaming());
    // Polled, since a frame may not have been painted yet. isBlack leaves out the area under the
    // boxes, so light drawing on them cannot stand in for video.
    QTRY_VERIFY_WITH_TIMEOUT(!isBlack(preview()->playerWrapper()), StreamTimeout);
    if (!before)
        win->showHideBoundingBoxes();

    // Hides one box without touching the setting for the whole map. The check relies on box 9
    // being visible at the start.
    win->showHideCurrentBoundingBox(9);
    QVERIFY(!settings->getBoxVisibility(id1, 9));
    win->showHideCurrentBoundingBox(9);
    QVERIFY(settings->getBoxVisibility(id1, 9));

    // The second camera has its own value.
    connectCamera(2);
    // Nothing was clicked: selecting a connected camera while the preview is open starts its
    // stream.
    QVERIFY(waitPlaying());
    const QString id2 = cams.at(1)->getCameraId();
    QCOMPARE(id2, Cam2Address);
    const bool before2 = settings->getWrapperVisibility(id2);
    win->showHideBoundingBoxes();
    QCOMPARE(settings->getWrapperVisibility(id2), !before2);
    QCOMPARE(settings->getWrapperVisibility(id1), before);
    win->showHideBoundingBoxes();
}

void TstPreviewStream::resizeRelaysTheMap()
{
    const QString id = cams.at(0)->getCameraId();
    if (!settings->getWrapperVisibility(id))
        win->showHideBoundingBoxes();
    // Gives box 5 a stored offset so that the reset has something to clear. A null point
    // afterwards stands for the place on the grid.
    settings->setCustomPresetPosition(id, 5, QPoint(-20, 10));
    win->resetAllBoxes(); // back on the grid
    QCOMPARE(settings->getCustomPresetPosition(id, 5), QPoint());
    QVERIFY(preview()->box(5)->isVisible());

    // Leaves a maximized state first, so that the size asked for next can take effect.
    preview()->showNormal();
    preview()->resize(900, 640);
    QWidget* area = preview()->playerWrapper();
    QTRY_VERIFY(area->width() > 800);
    // The delayed pass gives the layers the new size and keeps box 5 on the centre of the grid.
    QTRY_COMPARE(preview()->videoLayer()->size(), area->size());
    QCOMPARE(preview()->backgroundLayer()->size(), area->size());
    // The position is a top left corner, so 80 and 40 are taken from the centre: an area of 880 x
    // 500 puts the box at (360, 210).
    QCOMPARE(preview()->box(5)->pos(), QPoint(area->width() / 2 - 80, area->height() / 2 - 40));
    win->showHideBoundingBoxes();
}

void TstPreviewStream::streamFailureLeavesAUsableWindow_data()
{
    QTest::addColumn<bool>("cut");
    QTest::newRow("connection cut") << true;
    QTest::newRow("stream stalls") << false;
}

void TstPreviewStream::streamFailureLeavesAUsableWindow()
{
    QFETCH(bool, cut);
    // An old message with the same wording would satisfy the check at once, above all in the
    // second data row, so the line is emptied first.
    win->statusPane()->clearMessage();
    if (cut)
        sim1.rtsp()->dropSessions();
    else
        sim1.rtsp()->setStalled(true);
    // Nobody clicked: the status line says it, no box interrupts the show.
    QTRY_VERIFY_WITH_TIMEOUT(statusLine().startsWith(StreamProblem.arg(1).arg(Cam1Address).arg(sim1.rtspPort())),
                             StreamTimeout);
    // Only the start and the end are compared, because the reason in between differs between a cut
    // and a stall.
    QVERIFY2(statusLine().endsWith(StreamAdvice), qPrintable(statusLine()));
    QVERIFY(boxes.texts().isEmpty());
    QVERIFY(!preview()->isLiveStreaming());
    QVERIFY(!preview()->box(1)->isVisible());
    // The picture area says it too, instead of going black.
    QCOMPARE(preview()->pictureMessage(), statusLine());
    QVERIFY(showsText(preview()->playerWrapper()));
    // Undone before Start is clicked, otherwise the new stream would stall as well. It changes
    // nothing in the row that cut the connection.
    sim1.rtsp()->setStalled(false);

    button("startBtn")->click();
    QVERIFY(waitPlaying());
    QTRY_VERIFY(!preview()->isPictureMessageShown());
}

void TstPreviewStream::unreachableStreamShowsTheMessage_data()
{
    QTest::addColumn<int>("camera");
    QTest::addColumn<quint16>("port");
    // The data function runs after initTestCase, so both ports are already known here.
    QTest::newRow("server never answers") << 3 << silent.serverPort();
    QTest::newRow("connection refused") << 4 << refusedPort;
}

void TstPreviewStream::unreachableStreamShowsTheMessage()
{
    QFETCH(int, camera);
    QFETCH(quint16, port);
    win->statusPane()->clearMessage();
    // This succeeds although the stream cannot be had, because control of cameras 3 and 4 goes to
    // sim2, which answers.
    connectCamera(camera);
    // Started by the connection, not by a click: the status line, no box.
    const QString problem = StreamProblem.arg(camera).arg(Cam2Address).arg(port);
    QTRY_VERIFY_WITH_TIMEOUT(statusLine().startsWith(problem), StreamTimeout);
    QVERIFY(boxes.texts().isEmpty());
    // The reason is shown where the picture would be.
    QVERIFY2(preview()->pictureMessage().startsWith(problem), qPrintable(preview()->pictureMessage()));
    QVERIFY(showsText(preview()->playerWrapper()));
    QVERIFY(!preview()->isLiveStreaming());
    // A failed stream ends playback but leaves the window open, so the action stays checked and
    // Start can be clicked at once.
    QVERIFY(previewAction()->isChecked());
    // Start clicked: the operator gets the main window's notice, and still no box.
    button("startBtn")->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.notices().size(), 1, StreamTimeout);
    QVERIFY2(boxes.notices().first().startsWith(problem), qPrintable(boxes.notices().first()));
    QCOMPARE(win->notice()->text(), boxes.notices().first());
    QVERIFY(boxes.texts().isEmpty());
}

void TstPreviewStream::cameraSwitchPlaysTheNewCamera()
{
    const int before = describes(sim2).size();
    connectCamera(2);
    QVERIFY(waitPlaying());
    // Exactly one opening: the switch must not start the stream once for the selection and again
    // for the connection.
    QCOMPARE(describes(sim2).size(), before + 1);
    QTRY_COMPARE(sim1.rtsp()->playingCount(), 0);
    // Needs no polling, unlike the old camera's count above, because waitPlaying has already seen
    // the new stream run.
    QCOMPARE(sim2.rtsp()->playingCount(), 1);
    QVERIFY(boxes.texts().isEmpty());
}

void TstPreviewStream::opensBesideTheWindowNamedForItsCamera()
{
    // The title names the camera, and follows the selection.
    QCOMPARE(preview()->windowTitle(), QStringLiteral("Preview - Camera 1 '%1'").arg(Cam1Address));
    connectCamera(2);
    QCOMPARE(preview()->windowTitle(), QStringLiteral("Preview - Camera 2 '%1'").arg(Cam2Address));
    connectCamera(1);

    // Never stored: a moderate size beside the main window, its pad in view.
    previewAction()->trigger();
    // Set while the window is closed, because closing stores the current geometry and would
    // overwrite the empty rectangle. The place off the screens further down is set in the same
    // order.
    settings->setPreviewGeometry(QRect());
    previewAction()->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(preview()));
    QVERIFY(!preview()->isMaximized());
    QCOMPARE(preview()->size(), PreviewWin::DefaultSize);
    QVERIFY(!preview()->frameGeometry().intersects(win->frameGeometry()));
    auto* pad = win->findChild<QWidget*>(QStringLiteral("groupBox_2"));
    // The pad's rectangle is built in global coordinates to match frameGeometry(), which also
    // counts the window's title bar and borders.
    QVERIFY(!preview()->frameGeometry().intersects(QRect(pad->mapToGlobal(QPoint()), pad->size())));
    QVERIFY(waitPlaying());

    // Where the operator left it, it opens again.
    const QRect moved(900, 200, 800, 520);
    preview()->setGeometry(moved);
    // The window system may apply the geometry later, so this waits before closing; otherwise the
    // old place would be stored. The screen must have room for a right edge at 1700 and a bottom
    // edge at 720.
    QTRY_COMPARE(preview()->geometry(), moved);
    previewAction()->trigger();
    QVERIFY(!preview()->isVisible());
    QCOMPARE(settings->getPreviewGeometry(), moved);
    previewAction()->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(preview()));
    QCOMPARE(preview()->geometry(), moved);

    // A place on no screen (a display since removed) is not used.
    previewAction()->trigger();
    settings->setPreviewGeometry(QRect(5000, 4000, 800, 520));
    previewAction()->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(preview()));
    QVERIFY(preview()->screen()->availableGeometry().contains(preview()->geometry()));
    QVERIFY(waitPlaying());
}

void TstPreviewStream::closeStopsAndUnchecks()
{
    // Closes the window directly and not through the action, so the action has to follow the
    // window.
    preview()->close();
    QVERIFY(!preview()->isLiveStreaming());
    QVERIFY(!previewAction()->isChecked());
    QVERIFY(win->isPreviewClosed());
    QTRY_COMPARE(sim1.rtsp()->playingCount(), 0);

    // The tv button opens it again and checks the action; a second press does nothing.
    button("tvBtn")->click();
    QVERIFY(previewAction()->isChecked());
    QVERIFY(!win->isPreviewClosed());
    QVERIFY(waitPlaying());
    button("tvBtn")->click();
    // Unlike the action, the button does not toggle: a second press neither closes the window nor
    // opens a second stream.
    QTRY_COMPARE(sim1.rtsp()->playingCount(), 1);

    // Disconnecting the camera stops the stream.
    hub->selectCamera(8);
    // Checked without waiting, so the stop has to happen within the selection itself.
    QVERIFY(!preview()->isLiveStreaming());
}

void TstPreviewStream::stopWhileIdleOnlyHidesTheMap()
{
    button("stopBtn")->click();
    QVERIFY(!preview()->isLiveStreaming());
    // The second click meets a stream already stopped and must pass without an error message.
    button("stopBtn")->click();
    QVERIFY(!preview()->isLiveStreaming());
    QVERIFY(!preview()->box(1)->isVisible());
    QVERIFY(!preview()->backgroundLayer()->isVisible());
    QVERIFY(boxes.texts().isEmpty());
}

void TstPreviewStream::snapDocksIntoTheMainWindow()
{
    auto* snap = preview()->findChild<QCheckBox*>(QStringLiteral("snapBox"));
    snap->click();
    QVERIFY(preview()->isSnapped());
    QVERIFY(!preview()->isWindow());
    // Docking moves the same widget under the central widget, so the stream goes on. Undocking
    // must also take it out of the layout, where indexOf gives -1 for a widget it does not hold.
    QVERIFY(win->centralWidget()->isAncestorOf(preview()));
    QVERIFY(preview()->isLiveStreaming());
    snap->click();
    QVERIFY(preview()->isWindow());
    QCOMPARE(win->centralWidget()->layout()->indexOf(preview()), -1);
    QVERIFY(waitPlaying());
}

void TstPreviewStream::repeatedStartStopLeavesNothingBehind()
{
    // Stops that land while the stream is still opening, then stops after a picture.
    for (int i = 0; i < 15; ++i) {
        // The event loop does not run between these clicks, so each stop meets a stream that has
        // just been started. The second loop waits for playback each time and so covers the other
        // case.
        button("stopBtn")->click();
        button("startBtn")->click();
    }
    QVERIFY(waitPlaying());
    for (int i = 0; i < 3; ++i) {
        button("stopBtn")->click();
        button("startBtn")->click();
        QVERIFY(waitPlaying());
    }
    QTRY_COMPARE(sim1.rtsp()->playingCount(), 1);
    button("stopBtn")->click();
    QTRY_COMPARE(sim1.rtsp()->playingCount(), 0);
    auto* player = preview()->findChild<FfmpegPreviewPlayer*>();
    QVERIFY(player);
    // Looked at only after the simulator counts no playing session; a thread still parented to the
    // player would mean that one of the starts was not cleaned up.
    QVERIFY(player->findChildren<QThread*>().isEmpty());
    QVERIFY(boxes.texts().isEmpty());
}

void TstPreviewStream::mapActionsNeedAConnectedCamera()
{
    hub->selectCamera(8); // an empty slot: nothing connected
    QVERIFY(!hub->isConnected());
    const QString id = cams.at(0)->getCameraId();
    const bool shown = settings->getWrapperVisibility(id);
    win->showHideBoundingBoxes();
    win->resetAllBoxes();
    win->showCrossHair(1);
    // One notice for each of the three calls, and none of them may change the stored value of
    // camera 1.
    QCOMPARE(boxes.notices().size(), 3);
    QCOMPARE(boxes.notices().first(),
             QStringLiteral("Can not set bounding boxes' property: no camera is connected — choose a camera and wait "
                            "for its light to turn green"));
    QVERIFY(boxes.texts().isEmpty());
    QCOMPARE(settings->getWrapperVisibility(id), shown);
    QVERIFY(!preview()->isLiveStreaming());
    button("startBtn")->click(); // not controllable
    QVERIFY(!preview()->isLiveStreaming());
}

void TstPreviewStream::onvifCameraPlaysWithItsAccount()
{
    // Created before the camera connects, so that messages from the login and the opening of the
    // stream are captured too.
    LogCapture log;
    connectCamera(5);
    QVERIFY(waitPlaying());
    QTRY_VERIFY(distinctColours(preview()->videoLayer()->getBackWidget()->grab().toImage()) > 4);
    QVERIFY(describes(sim5).last().contains(QByteArray(":") + QByteArray::number(sim5.rtspPort()) + "/1 "));
    // It played because the account was given: the stream asked for it.
    QVERIFY(sim5.rtsp()->refusedCount() > 0);
    QVERIFY(boxes.texts().isEmpty());

    // A stream guarded by another password than the camera's: a stream problem like any other,
    // told on the status line and over the picture.
    const QString otherPassword = QStringLiteral("Other-Pw-9");
    sim5.rtsp()->setAccount(OnvifUser, otherPassword);
    win->statusPane()->clearMessage();
    button("stopBtn")->click();
    // Called directly because a click on Start would report the failure as a notice, as
    // unreachableStreamShowsTheMessage shows; here the status line is wanted.
    preview()->startLiveStream();
    const QString problem = QStringLiteral("Can not open your live stream. Preview of Camera 5 '%1' (%1:%2): ")
                                .arg(Cam5Address)
                                .arg(sim5.rtspPort());
    QTRY_VERIFY_WITH_TIMEOUT(statusLine().startsWith(problem), StreamTimeout);
    QVERIFY2(statusLine().endsWith(
                 QStringLiteral(" — check the camera's stream port, user name and password, then press Start")),
             qPrintable(statusLine()));
    QCOMPARE(preview()->pictureMessage(), statusLine());
    QVERIFY(!preview()->isLiveStreaming());
    QVERIFY(boxes.texts().isEmpty());
    // The simulator is shared, so its account must match the camera's again for whatever runs
    // later.
    sim5.rtsp()->setAccount(OnvifUser, OnvifPassword);

    // Neither password reached the log, whole or as it travels in a URL.
    QVERIFY(!log.messages().isEmpty());
    // The check above for a log that is not empty keeps this from passing for want of messages.
    // The middle entry is the start of the escaped form, in which the at sign becomes %40.
    for (const QString& secret : {OnvifPassword, QStringLiteral("Pw%40"), otherPassword})
        QVERIFY2(!log.contains(secret), qPrintable(secret));
}

// Supplies main() with an application object. The class is declared in a source file, so the moc
// output has to be included after it.
QTEST_MAIN(TstPreviewStream)
#include "tst_previewstream.moc"
