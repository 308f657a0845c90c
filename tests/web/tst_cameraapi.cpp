/*
 * Sends web requests to the running application and checks each result in up to three places: the
 * answer, the state of the hub and the settings, and the packets a simulated camera received.
 * initTestCase() starts the simulators, stores them as the camera list and starts the server;
 * getJson() and connectSlot() carry most of the traffic after that. The tests share one
 * application, one server and one stored list, so what a test changes there it puts back, or the
 * next one starts from it. The last test stops the server and brings it up on another port.
 */
#include "app/camvelaapp.h"
#include "base/appsettings.h"
#include "camera/camerafactory.h"
#include "camera/cameralistjson.h"
#include "camera/camerapaths.h"
#include "camera/visca/ipcamera.h"
#include "camera/visca/viscacommands.h"
#include "control/camerahub.h"
#include "control/cameraroster.h"
#include "control/camerasettingsmodel.h"
#include "control/tallycontroller.h"
#include "tests/camera/viscacommandtable.h"
#include "tests/support/freeport.h"
#include "tests/support/logcapture.h"
#include "tests/support/recordingcamera.h"
#include "tests/support/simcommands.h"
#include "tests/support/testenvironment.h"
#include "tests/ui/messageboxcloser.h"
#include "tests/web/rawhttpclient.h"
#include "tools/camsim/camerasimulator.h"
#include "ui/mainwindow.h"
#include "web/httpserverwrapper.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QUrl>
#include <QtTest>

#include <algorithm>

namespace {

// Slots 1 to 3 are simulators on their own loopback addresses, on ports the system picks. The
// fourth stands for a camera on the standard ports: a list saved from the web carries no ports.
const QString Cam1Address = QStringLiteral("127.0.0.51");
const QString Cam2Address = QStringLiteral("127.0.0.52");
const QString Cam3Address = QStringLiteral("127.0.0.53");
const QString StandardPortAddress = QStringLiteral("127.0.0.54");
// Also bounds the waits for snapshot downloads and for stop packets, not just for connections.
constexpr int ConnectTimeout = 10000;
// Twelve inquiries 500 ms apart, then one more report.
constexpr int FillTimeout = 20000;

using Packets = QList<QByteArray>;

// The packet of a golden-table case, by the call it names.
QByteArray golden(const QString& call)
{
    for (const ViscaCommandCase& c : viscaCommandCases()) {
        if (c.name == call)
            return c.packet;
    }
    // Ends the whole run, so that a misspelt case name can't turn into an empty packet that a test
    // then compares with.
    qFatal("no golden case %s", qPrintable(call));
    return {};
}

// The numbers go in unchecked, which lets rows ask for speed 0, speed -1 or method 9. The focus
// speed comes last, and controlSendsItsPacket() relies on that: it takes a target ending in
// "panSpeed=1" for an incomplete one.
QByteArray controlQuery(int method, int pan, int tilt, int zoom, int focus)
{
    return QStringLiteral("/cam/control?controlMethod=%1&panSpeed=%2&tiltSpeed=%3&zoomSpeed=%4&focusSpeed=%5")
        .arg(method)
        .arg(pan)
        .arg(tilt)
        .arg(zoom)
        .arg(focus)
        .toLatin1();
}

// These are the keys of the save request. The settings answer calls the same things isUsbCam and
// camName, so one can't be sent back as the other without renaming.
QJsonObject saveEntry(const QString& camId, bool isUsb, const QString& name)
{
    return {{QStringLiteral("camId"), camId}, {QStringLiteral("isUsb"), isUsb}, {QStringLiteral("name"), name}};
}

// As a browser sends it: every delimiter percent-encoded.
QByteArray browserEncoded(const QJsonArray& array)
{
    // Letters, digits and the characters - . _ ~ stay as they are and everything else is encoded:
    // the opening "[{" becomes "%5B%7B".
    return QUrl::toPercentEncoding(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

// Fills the list up to the full number of slots, because a list of another length is refused. The
// loop starts at 2 as the first entry is slot 1; slot 8 becomes "Camera8" at index 7.
QJsonArray webList(const QString& firstId, const QString& firstName)
{
    QJsonArray list {saveEntry(firstId, false, firstName)};
    for (int i = 2; i <= CameraListJson::SlotCount; ++i)
        list.append(saveEntry(QStringLiteral("0.0.0.0"), false, QStringLiteral("Camera%1").arg(i)));
    return list;
}

} // namespace

// The camera API end to end: a real HTTP client on loopback, the application's handlers, the
// control layer, and simulated cameras receiving the VISCA packets.
class TstCameraApi : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these in the order declared, after initTestCase(). The order matters: the first
    // two tests expect that no camera has been chosen yet, and the last one moves the server to
    // another port.
    void initTestCase();
    void currentCamInfoWithoutCamera();
    void currentCamInfoSaysWhatTheCameraCanDo();
    void nothingGoesOutWithoutAConnection();
    void connectSelectsTheSlot_data();
    void connectSelectsTheSlot();
    void controlSendsItsPacket_data();
    void controlSendsItsPacket();
    void currentCamInfoReflectsSelectionAndNames();
    void currentCamInfoFollowsEachChangeAfterBeingAnswered();
    void liveCameraRefusesBrowserMoves();
    void checkImgIsConsumedByTheFirstAsker();
    void setPresetStoresNameAndSnapshot();
    void namesArriveAsTyped_data();
    void namesArriveAsTyped();
    void recallPresetAtTheChosenSpeed_data();
    void recallPresetAtTheChosenSpeed();
    void settingsListCamerasAndUsbDevices();
    void refusedListsChangeNothing_data();
    void refusedListsChangeNothing();
    void transportIsSavedAndReported();
    void onvifPasswordStaysOutOfTheLog();
    void savedListIsRebuiltAndWired();
    void saveWhileMovingKeepsOrStopsTheCamera();
    void pipelinedSnapshotFailuresOpenNoBox();
    void otherSitesMoveNoCamera_data();
    void otherSitesMoveNoCamera();
    void serverStartsStopsAndReportsFailure();

private:
    QJsonObject getJson(const QByteArray& target);
    // Every call here carries the API key, as the pages do.
    static QByteArray keyHeader() { return RawHttpClient::keyHeader(camvelaApp()->getAppSettings()->getWebKey()); }
    void restoreSimulatorList();
    void connectSlot(int camNum);
    CameraHub* hub() const { return camvelaApp()->getCameraHub(); }
    CameraWrapper* slot(int index) const { return camvelaApp()->getCameraList().at(index); }

    CameraSimulator sim1;
    CameraSimulator sim2;
    CameraSimulator sim3;
    // Listens only from savedListIsRebuiltAndWired() on; before that its ports are not known.
    CameraSimulator standard;
    // Stays installed once set: the settings store keeps using it for the rest of the run.
    std::unique_ptr<CameraFactory> standardPorts;
    // Collects the texts of message boxes and notices. Tests clear it just before the step they
    // want to watch, so that earlier messages don't count.
    MessageBoxCloser boxes;
    // The port the server really listens on. It has to be set again whenever the server is
    // restarted, as each request here is sent to it.
    quint16 port = 0;
};

// Any failure comes back as an object with the single key "transport": a 400 gives "failed 400",
// and no response at all gives "failed 0". A caller that compares whole objects then sees the
// reason in the test output, and refused requests can be expected in the same way as good ones.
QJsonObject TstCameraApi::getJson(const QByteArray& target)
{
    bool ok = false;
    const RawHttpClient::Response r = RawHttpClient::get(port, target, &ok, keyHeader());
    if (!ok || r.status != 200 || r.header("Content-Type") != "application/json")
        return {{QStringLiteral("transport"), QStringLiteral("failed %1").arg(r.status)}};
    return QJsonDocument::fromJson(r.body).object();
}

// Call it only once the three simulators listen, as their ports go into the entries. It brings
// back the names as well, which other tests expect, such as "Conference Room" for slot 1.
void TstCameraApi::restoreSimulatorList()
{
    QList<CameraEntry> entries;
    entries << CameraEntry {IP_CAMERA, Cam1Address, "Conference Room", Cam1Address, sim1.viscaPort(), sim1.httpPort()}
            << CameraEntry {IP_CAMERA, Cam2Address, "Stage", Cam2Address, sim2.viscaPort(), sim2.httpPort()}
            << CameraEntry {IP_CAMERA, Cam3Address, "Balcony", Cam3Address, sim3.viscaPort(), sim3.httpPort()};
    for (int i = 4; i <= CameraListJson::SlotCount; ++i)
        entries << AppSettings::placeholderEntry(i);
    // Saved first, because the rebuild works from the stored entries. Cameras that changed are
    // replaced by new objects, so fetch slot() again afterwards rather than keep an old pointer.
    camvelaApp()->getAppSettings()->saveCameraEntries(entries);
    camvelaApp()->rebuildCameraList();
}

// Takes an index from 0, as the web request does. A failed check in here leaves only this helper:
// the calling test goes on, although it is already marked as failed.
void TstCameraApi::connectSlot(int camNum)
{
    CameraWrapper* wanted = slot(camNum);
    // A camera that is already selected and connected is left alone, which saves the seconds of
    // inquiries for most tests. The pointer is compared too, so after a rebuild a new object in
    // the same slot is connected afresh.
    if (hub()->isConnected() && hub()->currentCamera() == wanted)
        return;
    QCOMPARE(getJson("/cam/connect?camNum=" + QByteArray::number(camNum)).value("status").toString(), "OK");
    QTRY_VERIFY_WITH_TIMEOUT(hub()->isConnected(), ConnectTimeout);
    QCOMPARE(hub()->currentCamera(), wanted);
    // The inquiries take about 6 seconds (12 times 500 ms), which leaves some 14 seconds to spare.
    // Returning earlier would let a test read focus or other values that the camera has not
    // reported yet.
    QTRY_COMPARE_WITH_TIMEOUT(hub()->fillState(), CameraHub::FillState::Normal, FillTimeout);
}

void TstCameraApi::initTestCase()
{
    // Zeros let the system pick the ports, so several runs don't fight over fixed ones. All three
    // must be listening before the list is written below.
    QVERIFY(sim1.listen(QHostAddress(Cam1Address), 0, 0));
    QVERIFY(sim2.listen(QHostAddress(Cam2Address), 0, 0));
    QVERIFY(sim3.listen(QHostAddress(Cam3Address), 0, 0));
    AppSettings* settings = camvelaApp()->getAppSettings();
    // Only the selected camera is connected here, so the connection counts tell the selection.
    settings->setWatchAllCameras(false);
    // The setting was changed after the application had started, so the hub is told to apply it.
    camvelaApp()->getCameraHub()->updateWatching();
    restoreSimulatorList();
    settings->setServerNIC(QStringLiteral("127.0.0.1"));
    settings->setServerPortNum(0);
    // Off by default: nothing listened at start-up.
    QVERIFY(!camvelaApp()->getHttpServer()->isListening());
    QVERIFY(camvelaApp()->startHttpServer());
    // The setting still says 0 here; only the listening server knows the port it was given.
    port = camvelaApp()->getHttpServer()->serverPort();
    QVERIFY(port != 0);
}

void TstCameraApi::currentCamInfoWithoutCamera()
{
    const QJsonObject info = getJson("/cam/getCurrentCamInfo");
    QCOMPARE(info.value("status").toString(), "OK");
    QCOMPARE(info.value("msg").toString(), "");
    // The default passed to toInt() differs from the expected value, here and in the checks below.
    // A missing key then fails the comparison instead of passing as the default.
    QCOMPARE(info.value("camIndex").toInt(0), -1);
    // Without a camera the names are generic; a chosen camera with no stored names shows "1" to
    // "9" instead.
    QCOMPARE(info.value("presets").toArray(),
             QJsonArray(
                 {"Preset1", "Preset2", "Preset3", "Preset4", "Preset5", "Preset6", "Preset7", "Preset8", "Preset9"}));
    QCOMPARE(info.value("camId").toString("x"), "");
    QVERIFY(info.value("focusAuto").isBool());
    QCOMPARE(info.value("focusAuto").toBool(true), false);
    QCOMPARE(info.value("tally").toArray(), QJsonArray({"", "", "", "", "", "", "", ""}));
    // Slot 1 holds a camera nobody chose; slot 8 none.
    const QJsonArray links = info.value("links").toArray();
    QCOMPARE(links.size(), 8);
    QCOMPARE(links.at(0).toObject(), QJsonObject({{"state", "idle"}, {"text", "Not connected"}}));
    QCOMPARE(links.at(7).toObject(), QJsonObject({{"state", "notConfigured"}, {"text", "Not configured"}}));
    QVERIFY(info.value("can").isObject());
    // Counts status, msg, camIndex, presets, camId, focusAuto, tally, links and can. A key added
    // to the answer fails here until this test covers it.
    QCOMPARE(info.size(), 9);
}

void TstCameraApi::currentCamInfoSaysWhatTheCameraCanDo()
{
    using K = CameraCommand::Kind;
    // Asks the server again on each call, so it shows the state at that moment and not an earlier
    // answer.
    const auto can = [this] { return getJson("/cam/getCurrentCamInfo").value("can").toObject(); };
    // No camera chosen: the page offers everything, as the window does.
    for (const char* key : {"panTilt", "zoom", "focus", "autoFocus", "home", "recall", "store"})
        QVERIFY2(can().value(key).toBool(false), key);

    RecordingCamera usbLike(QStringLiteral("Desk Cam"), QStringLiteral("Desk"), USB_CAMERA);
    // Clears whatever the recording camera offers by default, then adds five kinds. Manual focus
    // and auto focus are the two left out, and they are the two expected as false below.
    usbLike.caps = CameraCapabilities {};
    usbLike.caps.add({K::PanTilt, K::Home, K::Zoom, K::PresetSet, K::PresetRecall});
    const QList<CameraWrapper*> before = hub()->cameras();
    hub()->setCurrentCamera(&usbLike);
    hub()->setCameras({&usbLike});
    // The answer is taken and the hub restored before anything is compared. A failed QCOMPARE
    // returns at once, and the hub would be left pointing at a camera on this function's stack.
    const QJsonObject limited = can();
    hub()->setCurrentCamera(nullptr);
    hub()->setCameras(before);
    QCOMPARE(limited,
             (QJsonObject {{"panTilt", true},
                           {"zoom", true},
                           {"focus", false},
                           {"autoFocus", false},
                           {"home", true},
                           {"recall", true},
                           {"store", true}}));
}

void TstCameraApi::nothingGoesOutWithoutAConnection()
{
    // A camera with an open socket that the control layer does not count as connected.
    IPCamera direct(Cam1Address, "direct", Cam1Address, IPCamera::Ports {sim1.viscaPort(), sim1.httpPort()});
    // The spy has to exist before the connection starts, or a quick signal could be missed.
    QSignalSpy connected(&direct, &CameraWrapper::clientConnected);
    direct.connectCamera();
    QVERIFY(connected.wait(ConnectTimeout));
    // The camera becomes the current one only after its signal has fired, so the hub did not take
    // part in the connection. That gives the case wanted here: a current camera with a working
    // socket, while isConnected() says no.
    hub()->setCurrentCamera(&direct);
    QVERIFY(!hub()->isConnected());
    // Drops what the connection itself may have sent, so that anything found later comes from the
    // web requests.
    sim1.clearReceived();

    // All nine movements and their stops answer OK although nothing is sent: for these requests OK
    // means accepted, not carried out. Storing a preset is the exception and reports the failure.
    for (int method = 0; method <= 8; ++method) {
        QCOMPARE(getJson(controlQuery(method, 5, 5, 5, 5)).value("status").toString(), "OK");
        QCOMPARE(getJson("/cam/stopControl?controlMethod=" + QByteArray::number(method)).value("status").toString(),
                 "OK");
    }
    for (const QByteArray& target :
         {QByteArray("/cam/focusAuto?focusAuto=true"), QByteArray("/cam/focusAuto?focusAuto=false"),
          QByteArray("/cam/recallPreset?presetNum=2&callSpeed=7")})
        QCOMPARE(getJson(target).value("status").toString(), "OK");
    // A preset that was not stored must not look stored: the page keeps its dialog open.
    QCOMPARE(getJson("/cam/setPreset?presetNum=2&presetName=Desk"),
             QJsonObject({{"status", "FAILED"}, {"msg", "No camera connected"}}));

    QCOMPARE(SimCommands::commandsUpToMarker(&sim1, &direct), Packets());
    QVERIFY(!hub()->settingsModel()->isAutoFocus());
    // The stored name is still the default, which is the preset's own number.
    QCOMPARE(camvelaApp()->getAppSettings()->getPresetName(Cam1Address, 2), QStringLiteral("2"));
    QVERIFY(!sim1.httpRequests().join(QLatin1Char(' ')).contains(QLatin1String("snapshot")));
    // The hub must let go of this camera before it goes out of scope.
    hub()->setCurrentCamera(nullptr);
    direct.disconnectCamera();
}

void TstCameraApi::connectSelectsTheSlot_data()
{
    QTest::addColumn<QByteArray>("camNum");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("refused");

    // Slot 1 first, so the out-of-range rows have a current camera to keep.
    QTest::newRow("0 is slot 1") << QByteArray("0") << 0 << false;
    // Eight slots have the indexes 0 to 7, so 8 is the first one past the end. It is a proper
    // number and gets OK, while text gets a 400.
    QTest::newRow("8 does nothing") << QByteArray("8") << 0 << false;
    QTest::newRow("-1 does nothing") << QByteArray("-1") << 0 << false;
    QTest::newRow("text is refused, not read as 0") << QByteArray("two") << 0 << true;
    QTest::newRow("1 is slot 2") << QByteArray("1") << 1 << false;
    QTest::newRow("later parameters do not matter") << QByteArray("0&junk") << 0 << false;
}

void TstCameraApi::connectSelectsTheSlot()
{
    QFETCH(QByteArray, camNum);
    QFETCH(int, current);
    QFETCH(bool, refused);

    const QJsonObject answer = getJson("/cam/connect?camNum=" + camNum);
    QCOMPARE(answer,
             refused ? QJsonObject({{"transport", "failed 400"}}) : QJsonObject({{"status", "OK"}, {"msg", ""}}));
    // In the rows that do nothing, the selection made by the first row has to survive.
    QCOMPARE(hub()->currentCamera(), slot(current));
    QTRY_VERIFY_WITH_TIMEOUT(hub()->isConnected(), ConnectTimeout);
    // Indexed by the expected slot, and 1 - current is the other one: with current 1, sim2 must
    // have one connection and sim1 none. This works for slots 1 and 2 only, so a row for slot 3
    // would need a longer array.
    CameraSimulator* sims[] = {&sim1, &sim2};
    QTRY_COMPARE_WITH_TIMEOUT(sims[current]->connectionCount(), 1, ConnectTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(sims[1 - current]->connectionCount(), 0, ConnectTimeout);
}

void TstCameraApi::controlSendsItsPacket_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<Packets>("expected");

    using V = ViscaCommands;
    // The window's speeds are pan 12 and tilt 10: a stop carries them, whatever the request says.
    const QByteArray windowStop = golden("stopMoving(12, 10)");
    // A movement uses the speed of its own axis and ignores the others. Here panSpeed 1 goes out,
    // tiltSpeed 9 does not, and the tilt part of the packet is 0.
    QTest::newRow("0 pan right") << controlQuery(0, 1, 9, 6, 6) << Packets {golden("moveRightOnce(1, 0)")};
    QTest::newRow("1 pan left") << controlQuery(1, 24, 9, 6, 6) << Packets {golden("moveLeftOnce(24, 0)")};
    QTest::newRow("2 tilt up") << controlQuery(2, 9, 5, 6, 6) << Packets {golden("moveTopOnce(0, 5)")};
    QTest::newRow("3 tilt down") << controlQuery(3, 9, 20, 6, 6) << Packets {golden("moveBottomOnce(0, 20)")};
    QTest::newRow("4 home") << controlQuery(4, 9, 9, 6, 6) << Packets {golden("moveHome()")};
    // Focus and zoom pass a speed of 0 on as it is; only pan and tilt raise it to 1, as the rows
    // further down show.
    QTest::newRow("5 focus near") << controlQuery(5, 9, 9, 6, 0) << Packets {golden("focusInOnce(0)")};
    QTest::newRow("6 focus far") << controlQuery(6, 9, 9, 6, 7) << Packets {golden("focusOutOnce(7)")};
    QTest::newRow("7 zoom in") << controlQuery(7, 9, 9, 7, 6) << Packets {golden("zoomInOnce(7)")};
    QTest::newRow("8 zoom out") << controlQuery(8, 9, 9, 0, 6) << Packets {golden("zoomOutOnce(0)")};
    // A method number outside 0 to 8 is answered with OK and sends nothing, unlike a missing or
    // unreadable parameter.
    QTest::newRow("9 is no movement") << controlQuery(9, 9, 9, 6, 6) << Packets {};
    QTest::newRow("-1 is no movement") << controlQuery(-1, 9, 9, 6, 6) << Packets {};
    // A moving axis never goes out at 00, which some cameras refuse and others never end.
    QTest::newRow("pan speed 0 moves at 1") << controlQuery(0, 0, 9, 6, 6) << Packets {golden("moveRightOnce(1, 0)")};
    QTest::newRow("pan speed -1 moves at 1") << controlQuery(1, -1, 9, 6, 6) << Packets {V::moveLeftOnce(1, 0)};
    QTest::newRow("tilt speed 0 moves at 1") << controlQuery(2, 9, 0, 6, 6) << Packets {V::moveTopOnce(0, 1)};
    QTest::newRow("pan speed not a number is refused")
        << QByteArray("/cam/control?controlMethod=0&panSpeed=a&tiltSpeed=1&zoomSpeed=3&focusSpeed=1") << Packets {};
    // Parameters are found by name. With these values, reading them by position would take 1 for
    // the method and pan left instead of tilting up.
    QTest::newRow("parameters in any order")
        << QByteArray("/cam/control?focusSpeed=1&zoomSpeed=3&tiltSpeed=7&panSpeed=2&controlMethod=2")
        << Packets {V::moveTopOnce(0, 7)};
    // Even a method that uses no speed, such as home, is refused when the speed parameters are
    // missing.
    QTest::newRow("missing speed answers 400") << QByteArray("/cam/control?controlMethod=4&panSpeed=1") << Packets {};
    // One packet stops both axes, so the four pan and tilt methods share the same stop.
    for (int method = 0; method <= 3; ++method)
        QTest::addRow("stop %d with the window's speeds", method)
            << "/cam/stopControl?controlMethod=" + QByteArray::number(method) << Packets {windowStop};
    // Home is a single command with an end of its own, so there is nothing to stop.
    QTest::newRow("stop 4 does nothing") << QByteArray("/cam/stopControl?controlMethod=4") << Packets {};
    QTest::newRow("stop 5 focus") << QByteArray("/cam/stopControl?controlMethod=5")
                                  << Packets {golden("stopFocusing()")};
    QTest::newRow("stop 6 focus") << QByteArray("/cam/stopControl?controlMethod=6")
                                  << Packets {golden("stopFocusing()")};
    QTest::newRow("stop 7 zoom") << QByteArray("/cam/stopControl?controlMethod=7") << Packets {golden("stopZooming()")};
    QTest::newRow("stop 8 zoom") << QByteArray("/cam/stopControl?controlMethod=8") << Packets {golden("stopZooming()")};
    QTest::newRow("stop 9 does nothing") << QByteArray("/cam/stopControl?controlMethod=9") << Packets {};
    QTest::newRow("auto focus on") << QByteArray("/cam/focusAuto?focusAuto=true")
                                   << Packets {golden("autoFocusChange(true)")};
    // Only the exact lower-case "true" turns auto focus on; another spelling is not refused but
    // sends the off command.
    QTest::newRow("auto focus True is off")
        << QByteArray("/cam/focusAuto?focusAuto=True") << Packets {golden("autoFocusChange(false)")};
}

void TstCameraApi::liveCameraRefusesBrowserMoves()
{
    connectSlot(0);
    CameraWrapper* cam = hub()->currentCamera();
    AppSettings* settings = camvelaApp()->getAppSettings();
    settings->setTallyLockout(true);
    // The states are listed by slot, so a single entry puts slot 1 live.
    hub()->tally()->update({TallyController::State::Program}, true);
    // Runs on every way out, also when a check returns early. Without it one failure here would
    // leave camera 1 locked, and the later movement tests would fail with it.
    auto restore = qScopeGuard([&] {
        hub()->tally()->update({}, false);
        settings->setTallyLockout(false);
    });
    // Going live sends nothing by itself, which also gives the count further down an empty start.
    QCOMPARE(SimCommands::commandsUpToMarker(&sim1, cam), Packets());
    QCOMPARE(getJson("/cam/getCurrentCamInfo").value("tally").toArray().at(0).toString(), QStringLiteral("program"));

    // Moves and preset recalls are refused with the reason; a stop still goes out.
    for (const QByteArray& target :
         {controlQuery(0, 5, 5, 5, 5), QByteArray("/cam/recallPreset?presetNum=3&callSpeed=5")}) {
        // Read without getJson(), which would replace the body of any answer but a 200. This test
        // fixes the message, not the HTTP status.
        bool ok = false;
        const RawHttpClient::Response r = RawHttpClient::get(port, target, &ok, keyHeader());
        QVERIFY(ok);
        const QJsonObject answer = QJsonDocument::fromJson(r.body).object();
        QCOMPARE(answer.value("status").toString(), QStringLiteral("FAILED"));
        QCOMPARE(answer.value("msg").toString(), QStringLiteral("Camera 'Conference Room' is live: moves locked"));
    }
    QCOMPARE(getJson("/cam/stopControl?controlMethod=0").value("status").toString(), QStringLiteral("OK"));
    const Packets sent = SimCommands::commandsUpToMarker(&sim1, cam);
    QCOMPARE(sent.size(), 1);
    // Checks only the kind of packet; the speeds in a stop are covered by controlSendsItsPacket().
    QVERIFY(ViscaCommands::isPanTiltDrive(sent.at(0)));
}

void TstCameraApi::controlSendsItsPacket()
{
    QFETCH(QByteArray, target);
    QFETCH(Packets, expected);

    connectSlot(0);
    // A lock left on from elsewhere could hold the movement back, so it is taken off before each
    // row.
    hub()->settingsModel()->setPanTiltLock(false);
    // The indexes count from 0 and the speeds from 1: index 11 is pan speed 12, and index 9 below
    // is tilt speed 10. These are the numbers in the expected stop packets, so change them
    // together.
    hub()->settingsModel()->setPanSpeedIndex(11);
    hub()->settingsModel()->setTiltSpeedIndex(9);
    CameraWrapper* cam = hub()->currentCamera();
    // Setting the speeds must not send anything, and the row has to start with nothing
    // outstanding.
    QCOMPARE(SimCommands::commandsUpToMarker(&sim1, cam), Packets());

    bool ok = false;
    const RawHttpClient::Response r = RawHttpClient::get(port, target, &ok, keyHeader());
    QVERIFY(ok);
    // The two refused rows are recognised by their text, not by a column. A new row that expects a
    // 400 has to match one of these patterns, or get a column of its own.
    if (target.endsWith("panSpeed=1") || target.contains("panSpeed=a")) {
        QCOMPARE(r.status, 400);
        QCOMPARE(r.body, QByteArray("Param mismatch"));
    } else {
        QCOMPARE(r.status, 200);
        QCOMPARE(QJsonDocument::fromJson(r.body).object(), QJsonObject({{"status", "OK"}, {"msg", ""}}));
    }
    // Checked for the refused rows too: after a 400 the list must be empty.
    QCOMPARE(SimCommands::commandsUpToMarker(&sim1, cam), expected);
}

void TstCameraApi::currentCamInfoReflectsSelectionAndNames()
{
    const QString id3 = slot(2)->getCameraId();
    // Preset numbers start at 1 and the array at 0, so preset 2 appears as the second element
    // below. The name is stored before the camera is chosen and must be picked up with it.
    camvelaApp()->getAppSettings()->setPresetName(id3, 2, QStringLiteral("Stage"));
    QCOMPARE(getJson("/cam/connect?camNum=2").value("status").toString(), "OK");
    QTRY_VERIFY_WITH_TIMEOUT(hub()->isConnected(), ConnectTimeout);
    // The camera's focus mode is known only once the inquiries are through, and focusAuto is
    // checked right after this.
    QTRY_COMPARE_WITH_TIMEOUT(hub()->fillState(), CameraHub::FillState::Normal, FillTimeout);

    QJsonObject info = getJson("/cam/getCurrentCamInfo");
    QCOMPARE(info.value("camIndex").toInt(), 2);
    QCOMPARE(info.value("camId").toString(), Cam3Address);
    QCOMPARE(info.value("presets").toArray(), QJsonArray({"1", "Stage", "3", "4", "5", "6", "7", "8", "9"}));
    // The simulator starts in auto focus, as the camera reported it.
    QCOMPARE(info.value("focusAuto").toBool(false), true);

    // The camera's own report, not what was asked: turned off, read back off.
    QCOMPARE(getJson("/cam/focusAuto?focusAuto=false").value("status").toString(), "OK");
    // Each attempt makes a new request, as the value changes only when the camera has reported
    // back. The default of true keeps a missing key from passing as off.
    QTRY_COMPARE_WITH_TIMEOUT(getJson("/cam/getCurrentCamInfo").value("focusAuto").toBool(true), false, FillTimeout);
}

void TstCameraApi::currentCamInfoFollowsEachChangeAfterBeingAnswered()
{
    // The answer is kept between requests; each thing it shows, changed after an answer, is in the next.
    connectSlot(0);
    AppSettings* settings = camvelaApp()->getAppSettings();
    const QString id1 = slot(0)->getCameraId();
    const QString name5 = settings->getPresetName(id1, 5);
    // The name and the tally belong to the shared application, so both are put back even when a
    // check returns early.
    auto restore = qScopeGuard([&] {
        settings->setPresetName(id1, 5, name5);
        hub()->tally()->update({}, false);
    });
    const auto info = [this] { return getJson("/cam/getCurrentCamInfo"); };
    QJsonObject before = info();
    QCOMPARE(before.value("camIndex").toInt(), 0);
    // With nothing changed in between, two answers have to be equal in every key.
    QCOMPARE(before, info());

    // Changed straight in the settings, not through the web, so the server has to notice by itself
    // that its kept answer is out of date. Preset 5 is element 4.
    settings->setPresetName(id1, 5, QStringLiteral("Pulpit"));
    QCOMPARE(info().value("presets").toArray().at(4).toString(), QStringLiteral("Pulpit"));

    // The second state belongs to slot 2, which is element 1 of the answer. Slot 2 is not the
    // current camera: the tally covers all slots, not just the selected one.
    hub()->tally()->update({TallyController::State::None, TallyController::State::Preview}, true);
    QCOMPARE(info().value("tally").toArray().at(1).toString(), QStringLiteral("preview"));

    // Another camera: the selection, both slots' lights and the names all change.
    const QString light1 = info().value("links").toArray().at(0).toObject().value("state").toString();
    QCOMPARE(light1, QStringLiteral("connected"));
    connectSlot(1);
    const QJsonObject after = info();
    QCOMPARE(after.value("camIndex").toInt(), 1);
    QCOMPARE(after.value("camId").toString(), Cam2Address);
    // Only a difference is asked for, because the exact state of a camera just left is not the
    // point here.
    QVERIFY(after.value("links").toArray().at(0).toObject().value("state").toString() != light1);
    QCOMPARE(after.value("links").toArray().at(1).toObject().value("state").toString(), QStringLiteral("connected"));
    // Names are kept per camera, so camera 2 must not show the one given to camera 1.
    QVERIFY(after.value("presets").toArray().at(4).toString() != QStringLiteral("Pulpit"));

    // The camera's own focus report.
    const bool focus = after.value("focusAuto").toBool();
    // Asks for the opposite of the mode found, since earlier tests may have left either one.
    // Asking for the mode already set would prove nothing.
    QCOMPARE(getJson(QByteArray("/cam/focusAuto?focusAuto=") + (focus ? "false" : "true")).value("status").toString(),
             "OK");
    // The old value is the default, so an answer without the key keeps the wait going until it
    // times out.
    QTRY_COMPARE_WITH_TIMEOUT(info().value("focusAuto").toBool(focus), !focus, FillTimeout);
    // Puts the focus mode back; the answer is of no interest.
    getJson(QByteArray("/cam/focusAuto?focusAuto=") + (focus ? "true" : "false"));
}

void TstCameraApi::checkImgIsConsumedByTheFirstAsker()
{
    connectSlot(0);
    // An unread picture from an earlier test would make the later true meaningless, so this checks
    // that none is waiting.
    QCOMPARE(getJson("/cam/checkImg").value("downloaded").toBool(true), false);
    slot(0)->downloadImage(3);
    // Asking the hub directly does not use the mark up, as the request below still gets true. Only
    // the web request clears it.
    QTRY_VERIFY_WITH_TIMEOUT(hub()->didNewImgDownloaded(), ConnectTimeout);

    const QJsonObject first = getJson("/cam/checkImg");
    QCOMPARE(first, QJsonObject({{"status", "OK"}, {"msg", ""}, {"downloaded", true}}));
    QCOMPARE(getJson("/cam/checkImg").value("downloaded").toBool(true), false);
}

void TstCameraApi::setPresetStoresNameAndSnapshot()
{
    connectSlot(0);
    CameraWrapper* cam = hub()->currentCamera();
    const QString picture = getDownloadImagePath(Cam1Address, 7);
    // A picture left by an earlier run would pass the size check below even if no snapshot was
    // taken now.
    QFile::remove(picture);
    QCOMPARE(getJson("/cam/checkImg").value("downloaded").toBool(true), false);

    // Preset 7 has no button picture in the window, but the web takes a snapshot for any number.
    const QJsonObject answer = getJson("/cam/setPreset?presetNum=7&presetName=%3Cb%3EStage%20Left&isUploadImage=true");
    QCOMPARE(answer, QJsonObject({{"status", "OK"}, {"msg", ""}}));
    // Storing sends one packet; the snapshot travels over HTTP and doesn't show up here.
    QCOMPARE(SimCommands::commandsUpToMarker(&sim1, cam), Packets {ViscaCommands::setPreset(7)});
    QVERIFY(sim1.hasPreset(7));
    // The answer to setPreset comes before the download is done, so the picture has to be waited
    // for.
    QTRY_VERIFY_WITH_TIMEOUT(hub()->didNewImgDownloaded(), ConnectTimeout);
    QCOMPARE(getJson("/cam/checkImg").value("downloaded").toBool(false), true);
    QCOMPARE(getJson("/cam/checkImg").value("downloaded").toBool(true), false);

    // The name is kept and given back as the text it was.
    const QString name = QStringLiteral("<b>Stage Left");
    // The request carried %3Cb%3E and %20. They are decoded once, and the markup is neither
    // stripped nor escaped.
    QCOMPARE(camvelaApp()->getAppSettings()->getPresetName(Cam1Address, 7), name);
    QCOMPARE(getJson("/cam/getCurrentCamInfo").value("presets").toArray().at(6).toString(), name);

    // The snapshot is served back as the preset's picture.
    QVERIFY(QFileInfo(picture).size() > 0);
    // This request goes without the key header and still has to get a 200: pictures are served
    // without the key, unlike the camera calls.
    bool ok = false;
    const RawHttpClient::Response r
        = RawHttpClient::get(port, "/assets?_type=preset&_name=" + Cam1Address.toLatin1() + "_preset7.jpg", &ok);
    QVERIFY(ok);
    QCOMPARE(r.status, 200);
    QFile file(picture);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared byte for byte with the file, so the server must not convert or cut the picture.
    QCOMPARE(r.body, file.readAll());
}

void TstCameraApi::namesArriveAsTyped_data()
{
    QTest::addColumn<QString>("name");
    // The characters the query form leaves percent-encoded.
    QTest::newRow("equals and brackets") << QStringLiteral("<img src=x onerror=alert(1)>");
    // Raw in a query, the ampersand would end the value and a plus could be read as a space.
    QTest::newRow("ampersand, plus, percent") << QStringLiteral("Q&A + 50% off");
    // Sent as %2541. Decoding once gives the typed %41, while decoding twice would give the letter
    // A. An unencoded hash would start a fragment and cut the name off.
    QTest::newRow("hash and encoded-looking text") << QStringLiteral("#2 %41");
}

void TstCameraApi::namesArriveAsTyped()
{
    QFETCH(QString, name);
    // As the page sends them: everything but the unreserved characters encoded, spaces as %20.
    const QByteArray encoded = QUrl::toPercentEncoding(name);

    connectSlot(0);
    // First way in: the name as a query value of its own.
    QCOMPARE(getJson("/cam/setPreset?presetNum=5&presetName=" + encoded + "&isUploadImage=false").value("status"),
             "OK");
    QCOMPARE(SimCommands::commandsUpToMarker(&sim1, hub()->currentCamera()), Packets {ViscaCommands::setPreset(5)});
    QCOMPARE(camvelaApp()->getAppSettings()->getPresetName(Cam1Address, 5), name);
    QCOMPARE(getJson("/cam/getCurrentCamInfo").value("presets").toArray().at(4).toString(), name);

    // Second way in: the name inside JSON that is then percent-encoded, so two layers have to be
    // undone in the right order.
    const QJsonObject answer = getJson("/cam/saveSettings?camList=" + browserEncoded(webList(Cam1Address, name)));
    QCOMPARE(answer.value("status"), "OK");
    QCOMPARE(slot(0)->getCameraName(), name);
    QCOMPARE(getJson("/cam/settings").value("camList").toArray().at(0).toObject().value("camName").toString(), name);
    // The list just saved has no ports, and placeholders in slots 2 and 3, so later tests could
    // not reach their simulators.
    restoreSimulatorList();
}

void TstCameraApi::recallPresetAtTheChosenSpeed_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<Packets>("expected");

    using V = ViscaCommands;
    // The page's speeds 1-24 are the camera's speeds 01-18 (hex), as the window's selector gives them.
    QTest::newRow("slowest") << QByteArray("presetNum=3&callSpeed=1")
                             << Packets {golden("setCallPresetSpeed(0)"), V::recallPreset(3)};
    QTest::newRow("fastest") << QByteArray("presetNum=9&callSpeed=24")
                             << Packets {golden("setCallPresetSpeed(23)"), golden("recallPreset(9)")};
    // The page counts speeds from 1 and the command from 0, so 12 becomes index 11. The parameters
    // are swapped here as well, to show that their order does not matter.
    QTest::newRow("speed 12") << QByteArray("callSpeed=12&presetNum=101")
                              << Packets {V::setCallPresetSpeed(11), V::recallPreset(101)};
    // Plain subtraction would give index -1; the result is held at 0. At the other end 99 is held
    // at 23, the last of the 24 speeds.
    QTest::newRow("0 reads as the slowest")
        << QByteArray("presetNum=2&callSpeed=0") << Packets {V::setCallPresetSpeed(0), V::recallPreset(2)};
    QTest::newRow("past the list is the fastest")
        << QByteArray("presetNum=2&callSpeed=99") << Packets {V::setCallPresetSpeed(23), V::recallPreset(2)};
}

void TstCameraApi::recallPresetAtTheChosenSpeed()
{
    QFETCH(QByteArray, query);
    QFETCH(Packets, expected);

    connectSlot(0);
    CameraWrapper* cam = hub()->currentCamera();
    QCOMPARE(SimCommands::commandsUpToMarker(&sim1, cam), Packets());
    QCOMPARE(getJson("/cam/recallPreset?" + query), QJsonObject({{"status", "OK"}, {"msg", ""}}));
    // The lists are compared in order: the speed has to go out before the recall, or the move
    // would still run at the speed set earlier.
    QCOMPARE(SimCommands::commandsUpToMarker(&sim1, cam), expected);
}

void TstCameraApi::settingsListCamerasAndUsbDevices()
{
    const QJsonObject reply = getJson("/cam/settings");
    QCOMPARE(reply.value("status").toString(), "OK");
    const QJsonArray list = reply.value("camList").toArray();
    QCOMPARE(list.size(), camvelaApp()->getCameraList().size());
    // The whole object is compared, so a key that is added, such as a user name, fails the test
    // just as a missing one does.
    QCOMPARE(list.at(0).toObject(),
             QJsonObject({{"isUsbCam", false},
                          {"camId", Cam1Address},
                          {"camName", "Conference Room"},
                          {"transport", "tcp"},
                          {"protocol", "visca"}}));
    QCOMPARE(list.at(7).toObject(),
             QJsonObject({{"isUsbCam", false},
                          {"camId", "0.0.0.0"},
                          {"camName", "Camera8"},
                          {"transport", "tcp"},
                          {"protocol", "visca"}}));
    QVERIFY(reply.value("usbDevices").isArray());
    // Only the number is compared, as the devices depend on the machine that runs the test.
    QCOMPARE(reply.value("usbDevices").toArray().size(), camvelaApp()->cameraRoster()->usbDeviceNames().size());
}

void TstCameraApi::refusedListsChangeNothing_data()
{
    QTest::addColumn<QByteArray>("camList");

    // A list that would be accepted as it stands. Each row below starts from a copy and breaks one
    // thing, so the refusal can only come from that.
    const QJsonArray eight = webList(StandardPortAddress, QStringLiteral("Lectern"));
    QJsonArray seven = eight;
    seven.removeLast();
    QJsonArray nine = eight;
    nine.append(saveEntry("0.0.0.0", false, "Camera9"));
    QJsonArray noName = eight;
    // The bad entry is the fifth, after four good ones. Accepting entries one by one would already
    // have changed those slots, so this shows that a list is taken whole or not at all.
    noName.replace(4, QJsonObject({{"camId", "0.0.0.0"}, {"isUsb", false}}));
    QJsonArray unknownTransport = eight;
    unknownTransport.replace(
        4, QJsonObject({{"camId", "0.0.0.0"}, {"isUsb", false}, {"name", "x"}, {"transport", "sctp"}}));
    QJsonArray numberTransport = eight;
    numberTransport.replace(4, QJsonObject({{"camId", "0.0.0.0"}, {"isUsb", false}, {"name", "x"}, {"transport", 1}}));
    // Taking the encoded brackets out of a list of one leaves a bare object. Working on the text
    // is fine here, as neither the address nor the name holds a bracket.
    QTest::newRow("object, not an array")
        << browserEncoded(QJsonArray {eight.at(0)}).replace("%5B", "").replace("%5D", "");
    QTest::newRow("seven") << browserEncoded(seven);
    QTest::newRow("nine") << browserEncoded(nine);
    QTest::newRow("an element without a name") << browserEncoded(noName);
    QTest::newRow("an unknown transport") << browserEncoded(unknownTransport);
    QTest::newRow("a transport that is not text") << browserEncoded(numberTransport);
    QTest::newRow("not JSON") << QByteArray("hello");
    QTest::newRow("empty") << QByteArray("");
}

void TstCameraApi::refusedListsChangeNothing()
{
    QFETCH(QByteArray, camList);
    // The pointer is kept to show later that the very same object is still in the slot, which an
    // equal but rebuilt camera would not satisfy.
    CameraWrapper* first = slot(0);
    const QList<CameraEntry> stored = camvelaApp()->getAppSettings()->getCameraEntries();

    const QJsonObject answer = getJson("/cam/saveSettings?camList=" + camList);
    QCOMPARE(answer, QJsonObject({{"status", "FAILED"}, {"msg", "Wrong camera settings!"}}));
    QCOMPARE(slot(0), first);
    QCOMPARE(camvelaApp()->getAppSettings()->getCameraEntries(), stored);
}

void TstCameraApi::transportIsSavedAndReported()
{
    const QList<CameraEntry> before = camvelaApp()->getAppSettings()->getCameraEntries();
    // Captures the list by reference, which works because the list is declared first and so
    // outlives the guard.
    auto restore = qScopeGuard([&before] {
        camvelaApp()->getAppSettings()->saveCameraEntries(before);
        camvelaApp()->rebuildCameraList();
    });
    // These entries name no transport; slot 1 shows below that this is stored as TCP.
    QJsonArray list = webList(Cam1Address, QStringLiteral("Conference Room"));
    QJsonObject udp = saveEntry(QStringLiteral("127.0.0.58"), false, QStringLiteral("Balcony"));
    udp.insert(QStringLiteral("transport"), QStringLiteral("udp"));
    // Index 4 is slot 5 and index 5 is slot 6, both unused before, so no simulator is affected.
    list.replace(4, udp);
    QJsonObject raw = saveEntry(QStringLiteral("127.0.0.59"), false, QStringLiteral("Gallery"));
    raw.insert(QStringLiteral("transport"), QStringLiteral("udpraw"));
    list.replace(5, raw);
    QCOMPARE(getJson("/cam/saveSettings?camList=" + browserEncoded(list)).value("status").toString(), "OK");

    const QList<CameraEntry> stored = camvelaApp()->getAppSettings()->getCameraEntries();
    QCOMPARE(stored.at(0).viscaTransport, ViscaTransportKind::Tcp);
    QCOMPARE(stored.at(4).viscaTransport, ViscaTransportKind::Udp);
    QCOMPARE(stored.at(5).viscaTransport, ViscaTransportKind::UdpRaw);
    // Checked a second time through the web, since storing a kind and writing it back as text are
    // separate steps.
    const QJsonArray reported = getJson("/cam/settings").value("camList").toArray();
    QCOMPARE(reported.at(0).toObject().value("transport").toString(), "tcp");
    QCOMPARE(reported.at(4).toObject().value("transport").toString(), "udp");
    QCOMPARE(reported.at(5).toObject().value("transport").toString(), "udpraw");
}

void TstCameraApi::onvifPasswordStaysOutOfTheLog()
{
    const QList<CameraEntry> before = camvelaApp()->getAppSettings()->getCameraEntries();
    // The filter rules apply to the whole process, so they are reset together with the list.
    auto restore = qScopeGuard([&before] {
        QLoggingCategory::setFilterRules(QString());
        camvelaApp()->getAppSettings()->saveCameraEntries(before);
        camvelaApp()->rebuildCameraList();
    });
    // The list is logged when debugging the web side; its password never is.
    QLoggingCategory::setFilterRules(QStringLiteral("camvela.web.debug=true"));
    // Must be in place before the request, as only lines written from here on can be found.
    LogCapture log;
    QJsonArray list = webList(Cam1Address, QStringLiteral("Conference Room"));
    QJsonObject onvif = saveEntry(QStringLiteral("127.0.0.60"), false, QStringLiteral("Nave"));
    onvif.insert(QStringLiteral("protocol"), QStringLiteral("onvif"));
    onvif.insert(QStringLiteral("onvifUser"), QStringLiteral("admin"));
    onvif.insert(QStringLiteral("onvifPassword"), QStringLiteral("never-logged-42"));
    list.replace(6, onvif);
    QCOMPARE(getJson("/cam/saveSettings?camList=" + browserEncoded(list)).value("status").toString(), "OK");
    // These two checks give the last one its value: they show that the list really was logged and
    // captured. With logging off, the password would be absent too and prove nothing.
    QVERIFY(log.contains(QStringLiteral("camera list from the web")));
    QVERIFY(log.contains(QStringLiteral("Nave")));
    QVERIFY(!log.contains(QStringLiteral("never-logged-42")));
}

void TstCameraApi::savedListIsRebuiltAndWired()
{
    // A list saved from the web carries no ports: its cameras get the factory's defaults, which stand
    // for the standard ports here so that a normal user can run the test.
    QVERIFY(standard.listen(QHostAddress(StandardPortAddress), 0, 0));
    // Can only be made once the simulator listens, as its ports become the factory's defaults.
    standardPorts
        = std::make_unique<CameraFactory>(nullptr, IPCamera::Ports {standard.viscaPort(), standard.httpPort()});
    // The roster gets a plain pointer, so the factory is kept in a member and not in a local of
    // this test.
    camvelaApp()->cameraRoster()->setFactory(standardPorts.get());
    connectSlot(0);
    // Makes sure that there is a camera to forget; otherwise the null check after the save would
    // hold without any effect of the save.
    QVERIFY(hub()->currentCamera());

    // Saved by the web: camera 1 is now the one on the standard port, named with a space and a comma.
    const QByteArray camList = browserEncoded(webList(StandardPortAddress, QStringLiteral("Lectern, left")));
    // Makes sure the list really is encoded, or the test would not cover what a browser sends.
    QVERIFY(camList.contains("%5B") && camList.contains("%3A") && camList.contains("%2C"));
    const QJsonObject answer = getJson("/cam/saveSettings?camList=" + camList);
    QCOMPARE(answer, QJsonObject({{"status", "OK"}, {"msg", ""}}));

    // Rebuilt from the file; the window forgot its camera.
    QCOMPARE(slot(0)->getCameraId(), StandardPortAddress);
    QCOMPARE(slot(0)->getCameraName(), QStringLiteral("Lectern, left"));
    QCOMPARE(camvelaApp()->getCameraList().size(), CameraListJson::SlotCount);
    QCOMPARE(hub()->currentCamera(), nullptr);
    // The hub must hold the new objects; after a rebuild its old pointers would belong to replaced
    // cameras.
    QCOMPARE(hub()->cameras(), camvelaApp()->getCameraList());
    // The button shows the first ten characters: "Lectern," is eight, then the space and the "l".
    QCOMPARE(camvelaApp()->getMainWindow()->findChild<QPushButton*>("connectCam1")->text(),
             QStringLiteral("Lectern, l"));
    QCOMPARE(getJson("/cam/getCurrentCamInfo").value("camIndex").toInt(), -1);
    QCOMPARE(getJson("/cam/settings").value("camList").toArray().at(0).toObject().value("camName").toString(),
             QStringLiteral("Lectern, left"));

    // The new cameras are wired: their connection reaches the control layer, their commands go out.
    connectSlot(0);
    // The inquiries made while connecting are dropped, so only the command below is looked at.
    standard.clearReceived();
    QCOMPARE(getJson(controlQuery(4, 1, 1, 1, 1)).value("status").toString(), "OK");
    QCOMPARE(SimCommands::commandsUpToMarker(&standard, slot(0)), Packets {golden("moveHome()")});
    // And a background camera's error opens no box on the desktop, nor a notice.
    boxes.clear();
    // Raised by hand for slot 2 while slot 1 is the current camera, which makes it a background
    // error.
    emit slot(1)->clientError(QStringLiteral("Camera2 is not answering"));
    // Gives handlers that were queued the chance to run; without this the empty lists could just
    // mean too early.
    QCoreApplication::processEvents();
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(boxes.notices(), QStringList());

    restoreSimulatorList();
}

void TstCameraApi::saveWhileMovingKeepsOrStopsTheCamera()
{
    restoreSimulatorList();
    connectSlot(0);
    CameraWrapper* moving = slot(0);
    // Pan and zoom are both set going, so the camera has movements of two kinds to be stopped when
    // it is replaced.
    QCOMPARE(getJson(controlQuery(0, 5, 5, 1, 1)).value("status").toString(), "OK");
    QCOMPARE(getJson(controlQuery(7, 5, 5, 3, 1)).value("status").toString(), "OK");
    // Shows that the movement went out and takes those packets off the list, so the check after
    // the first save starts empty.
    QVERIFY(!SimCommands::commandsUpToMarker(&sim1, moving).isEmpty());

    // The list as the page has it, saved back unchanged: nothing is rebuilt, the camera keeps its link.
    QJsonArray list;
    // Renames the keys from the settings answer to those of the save request. Transport, protocol
    // and ports are not sent back, and the list must still count as unchanged.
    for (const QJsonValue& v : getJson("/cam/settings").value("camList").toArray()) {
        const QJsonObject c = v.toObject();
        list.append(
            saveEntry(c.value("camId").toString(), c.value("isUsbCam").toBool(), c.value("camName").toString()));
    }
    QCOMPARE(getJson("/cam/saveSettings?camList=" + browserEncoded(list)).value("status").toString(), "OK");
    QCOMPARE(slot(0), moving);
    QCOMPARE(hub()->currentCamera(), moving);
    QVERIFY(hub()->isConnected());
    // No stop may go out either: saving an unchanged list must not interrupt a movement.
    QCOMPARE(SimCommands::commandsUpToMarker(&sim1, moving), Packets());

    // Replaced: the camera gets its stops (pan/tilt, zoom, focus) before its link closes.
    list[0] = saveEntry(QStringLiteral("127.0.0.58"), false, QStringLiteral("Elsewhere"));
    QCOMPARE(getJson("/cam/saveSettings?camList=" + browserEncoded(list)).value("status").toString(), "OK");
    // The packet has four fixed bytes, two speeds and three closing bytes, nine in all. Only the
    // start and the end are compared, so a stop matches at whatever speeds it carries.
    const auto isPanTiltStop = [](const QByteArray& p) {
        return p.size() == 9 && p.startsWith(QByteArray::fromHex("81010601"))
            && p.endsWith(QByteArray::fromHex("0303ff"));
    };
    // Paced like any commands: they may reach the camera one after another.
    const auto stopped = [&] {
        // Asks the simulator alone, as the camera object that was moving has been replaced by the
        // save and must not be used any more.
        const Packets sent = SimCommands::commandsOf(sim1);
        // All three stops have to be there, in whatever order they arrive. The focus stop is
        // expected although this test did not move the focus.
        return std::any_of(sent.cbegin(), sent.cend(), isPanTiltStop)
            && sent.contains(QByteArray::fromHex("8101040700ff")) && sent.contains(QByteArray::fromHex("8101040800ff"));
    };
    QTRY_VERIFY_WITH_TIMEOUT(stopped(), ConnectTimeout);
    restoreSimulatorList();
}

void TstCameraApi::pipelinedSnapshotFailuresOpenNoBox()
{
    // Camera 2 answers VISCA, but nothing listens on its HTTP port: every snapshot download fails.
    const quint16 deadPort = freePort(QHostAddress(Cam2Address));
    // Zero would mean that no free port was found, and the test would then not cover a refused
    // download.
    QVERIFY(deadPort != 0);
    QList<CameraEntry> entries = camvelaApp()->getAppSettings()->getCameraEntries();
    // Only the HTTP port of slot 2 changes. Its VISCA port stays right, so the camera connects and
    // stores presets as usual.
    entries[1].httpPort = deadPort;
    camvelaApp()->getAppSettings()->saveCameraEntries(entries);
    camvelaApp()->rebuildCameraList();
    connectSlot(1);
    // Cleared after connecting, so that only messages caused by the requests below are counted.
    boxes.clear();

    constexpr int count = 300;
    QByteArray requests;
    // The remainder keeps preset numbers within 0 to 127: the 300 requests run through that range
    // twice and then use 0 to 43 again.
    for (int i = 0; i < count; ++i)
        requests += "GET /cam/setPreset?presetNum=" + QByteArray::number(i % 128)
            + "&presetName=p HTTP/1.1\r\nHost: 127.0.0.1\r\n" + keyHeader() + "\r\n";
    RawHttpClient client;
    QVERIFY(client.connectTo(port));
    // All requests are written on one connection before any answer is read, so failing downloads
    // pile up while the server is still answering.
    client.send(requests);
    // Has a minute instead of the usual ten seconds, since 300 answers must arrive one after
    // another.
    QVERIFY(client.waitForResponses(count, 60000));
    for (const RawHttpClient::Response& r : client.responses())
        QCOMPARE(r.status, 200);
    // Still serving, and the failures went to the log and status line, never to a box or the notice.
    QCOMPARE(getJson("/cam/getCurrentCamInfo").value("camIndex").toInt(), 1);
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(boxes.notices(), QStringList());
    // Looks for an open modal window directly, in addition to the texts that were collected.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    restoreSimulatorList();
}

void TstCameraApi::otherSitesMoveNoCamera_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<int>("status");
    // What a page of another site gets from a picture or a script it loads from the remote.
    QTest::newRow("no key") << QByteArray("NOKEY") << 403;
    // This row and the three after it carry the right key, so the 403 can only come from the
    // header they add.
    QTest::newRow("cross-site fetch") << QByteArray("Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: cors\r\n") << 403;
    QTest::newRow("cross-site image") << QByteArray("Sec-Fetch-Site: cross-site\r\nSec-Fetch-Dest: image\r\n") << 403;
    QTest::newRow("foreign origin") << QByteArray("Origin: http://evil.example\r\n") << 403;
    QTest::newRow("foreign host") << QByteArray("Host: rebound.example\r\n") << 403;
    // The same request with nothing unusual. It shows that the 403 rows are not refused for some
    // other reason, such as a wrong target.
    QTest::newRow("plain client") << QByteArray() << 200;
}

void TstCameraApi::otherSitesMoveNoCamera()
{
    QFETCH(QByteArray, headers);
    QFETCH(int, status);
    connectSlot(0);
    // The result is not needed: the call only clears away what connecting or the row before has
    // sent.
    SimCommands::commandsUpToMarker(&sim1, slot(0));

    // A row that brings its own Host line keeps it; a second one would make the request ambiguous.
    if (!headers.contains("Host:"))
        headers += "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    if (!headers.contains("NOKEY"))
        headers += keyHeader();
    // NOKEY is a mark for this test and not a header, so it must be gone before sending, but only
    // after the check above has read it.
    headers.replace("NOKEY", "");
    RawHttpClient client;
    QVERIFY(client.connectTo(port));
    // Each header ends in its own line break, so the last one here makes the blank line that ends
    // the request.
    client.send("GET " + controlQuery(4, 1, 1, 1, 1) + " HTTP/1.1\r\n" + headers + "\r\n");
    QVERIFY(client.waitForResponses(1));
    QCOMPARE(client.responses().first().status, status);
    // A refusal has to stop the command as well: an answer of 403 after the camera had moved would
    // not do.
    const Packets expected = status == 200 ? Packets {golden("moveHome()")} : Packets();
    QCOMPARE(SimCommands::commandsUpToMarker(&sim1, slot(0)), expected);
}

void TstCameraApi::serverStartsStopsAndReportsFailure()
{
    boxes.clear();
    // Already listening: refused, and said so.
    QVERIFY(!camvelaApp()->startHttpServer());
    QCOMPARE(boxes.notices(), QStringList({"Can not turn on Http Server. Please check NIC and port number settings."}));
    QCOMPARE(boxes.texts(), QStringList());
    // The refused start must leave the running server as it was.
    QVERIFY(camvelaApp()->getHttpServer()->isListening());

    QVERIFY(camvelaApp()->stopHttpServer());
    QVERIFY(!camvelaApp()->getHttpServer()->isListening());
    // Stopping a server that is already stopped counts as success.
    QVERIFY(camvelaApp()->stopHttpServer());

    // A port someone else holds.
    QTcpServer holder;
    // Keeps a port busy with an ordinary server, which makes the start fail without relying on a
    // fixed number.
    QVERIFY(holder.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    camvelaApp()->getAppSettings()->setServerPortNum(holder.serverPort());
    boxes.clear();
    QVERIFY(!camvelaApp()->startHttpServer());
    QCOMPARE(boxes.notices().size(), 1);
    QVERIFY(!camvelaApp()->getHttpServer()->isListening());

    // Read before closing, because a closed QTcpServer reports port 0.
    const quint16 freed = holder.serverPort();
    holder.close();
    QVERIFY(camvelaApp()->startHttpServer());
    QCOMPARE(camvelaApp()->getHttpServer()->serverPort(), freed);
    // Without this, getJson() would go on asking at the old port, where nothing listens now.
    port = freed;
    QCOMPARE(getJson("/cam/checkImg").value("status").toString(), "OK");
}

int main(int argc, char** argv)
{
    // Built before the application and destroyed after it, so it surrounds the application's whole
    // life.
    TestEnvironment env;
    CamvelaApp app(argc, argv);
    TstCameraApi tc;
    // The number of failed tests becomes the exit code, so 0 means that all passed.
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_cameraapi.moc"
