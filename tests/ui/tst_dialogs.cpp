/*
 * Opens the control window's dialogs through their menu actions and buttons and checks what they
 * show, what they store, and which VISCA packets reach a simulated camera. initTestCase() starts
 * the simulator and the faked USB bus once; init() then stores the same camera list before each
 * test, so a test begins with fresh cameras and no connection. A modal dialog blocks the code that
 * opens it, so DialogDriver acts on it from inside its loop and closes it. Window, settings,
 * simulator and preset dialog are shared, so some tests put back what they change.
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
#include "control/commandgate.h"
#include "control/presetcontroller.h"
#include "tests/support/simcommands.h"
#include "tests/support/testenvironment.h"
#include "tests/ui/messageboxcloser.h"
#include "tests/uvc/uvctestrig.h"
#include "tools/camsim/camerasimulator.h"
#include "ui/aboutus.h"
#include "ui/helpwin.h"
#include "ui/hotkeyhelp.h"
#include "ui/mainwindow.h"
#include "ui/multicameras.h"
#include "ui/pantiltlimitdlg.h"
#include "ui/presetsettingdlg.h"
#include "ui/xboxhelp.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QtTest>

#include <functional>

// Puts values in a camera's status as if the camera had reported them.
struct ReportedStatus : CameraWrapper
{
    // Taking the member's address through the derived struct is allowed even for a protected
    // setStatus, and the pointer still has the base class's type. It can therefore be applied to
    // any CameraWrapper; the object need not be a ReportedStatus.
    static void set(CameraWrapper* camera, const CameraStatus& status)
    {
        (camera->*(&ReportedStatus::setStatus))(status);
    }
};

namespace {

// The simulator's own loopback address. The other 127.0.0.x addresses in these tests differ from
// it, so a slot changed to one of them does not reach the simulator.
const QString Cam1Address = QStringLiteral("127.0.0.61");
// Stored for camera 1 only: nothing plays it, the list must keep it.
constexpr quint16 Cam1RtspPort = 18561;
constexpr int ConnectTimeout = 10000;
// Twelve inquiries 500 ms apart, then one more report.
constexpr int FillTimeout = 20000;
const QString UsbName = QStringLiteral("PTZ Cam");

using Packets = QList<QByteArray>;
using Digits = std::array<quint8, 4>;
using Edit = std::function<void(MultiCameras*)>;
// The packets a pad button sends on press and release, given the hub's speeds.
using PadPackets = std::function<Packets(const CameraHub*)>;

// Hands each dialog of type T to `act` as soon as it shows; `act` closes it. Modal dialogs run their
// own loop, so the test acts from inside that loop.
template<typename T> class DialogDriver : public QObject
{
public:
    explicit DialogDriver(std::function<void(T*)> act)
        : m_act(std::move(act))
    {
        qApp->installEventFilter(this);
    }
    ~DialogDriver() override { qApp->removeEventFilter(this); }
    int seen() const { return m_seen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* dlg = qobject_cast<T*>(watched)) {
                // Counted at the Show event, before act runs, so a test can tell that a dialog
                // opened even if its checks failed, or, with 0, that none did. The same dialog
                // shown twice counts twice.
                ++m_seen;
                // The dialog may be destroyed before the timer fires, or by act itself, so it is
                // held in a QPointer and tested again after act. The timer's context is the
                // driver: if the driver goes first, the call is dropped.
                QPointer<T> guarded(dlg);
                QTimer::singleShot(0, this, [this, guarded] {
                    if (guarded)
                        m_act(guarded);
                    // A failed check returns early: the dialog must not keep the test waiting.
                    if (guarded && guarded->isVisible())
                        static_cast<QDialog*>(guarded.data())->reject();
                });
            }
        }
        // The base class returns false, so the event goes on to the dialog and to other filters
        // such as MessageBoxCloser's. The driver watches and swallows nothing.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(T*)> m_act;
    int m_seen = 0;
};

// Finds an action by object name anywhere below the window. A missing name ends the whole run
// through qFatal, so callers need no null check. QVERIFY would not compile here, because it
// returns without a value.
QAction* action(MainWindow* win, const char* name)
{
    auto* a = win->findChild<QAction*>(QString::fromLatin1(name));
    if (!a)
        qFatal("no action %s", name);
    return a;
}

// The same lookup for widgets. Name and type must both match, so a widget that changed its class
// is as fatal as a missing one.
template<typename T> T* child(QWidget* parent, const char* name)
{
    T* w = parent->findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no widget %s", name);
    return w;
}

// The address is used as the id as well, which is why a test can ask for an ONVIF password by
// address. Members not listed, such as ports and transport, keep their defaults.
CameraEntry ipEntry(const QString& id, const QString& name) { return CameraEntry {IP_CAMERA, id, name, id}; }

// A USB camera has no network address; its device name fills both places instead.
CameraEntry usbEntry(const QString& device, const QString& name)
{
    return CameraEntry {USB_CAMERA, device, name, device};
}

} // namespace

// Data columns travel through QVariant, so addColumn and QFETCH need these types registered with
// the meta-type system. The macro has to stand at global scope, hence after the unnamed namespace.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(CameraEntry)
Q_DECLARE_METATYPE(Digits)
Q_DECLARE_METATYPE(PadPackets)

// The dialogs of the control window, opened from its menu, against a simulated camera on loopback
// and one faked USB camera.
class TstDialogs : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs these slots in the order declared: initTestCase() once, init() before each test
    // and again before each data row, and a _data slot ahead of the test it feeds. The window
    // outlives them, so what one test leaves in it is there for the next.
    void initTestCase();
    void init();
    void multiCameraCancelStoresNothing();
    void multiCameraShowsTheList();
    void multiCameraOkStoresAndRebuilds_data();
    void multiCameraOkStoresAndRebuilds();
    void multiCameraKeepsAStoredOnvifCamera();
    void rebuildLetsTheConnectedCameraGo();
    void unconfiguredButtonSaysSo();
    void limitDialogNeedsAConnectedCamera();
    void limitDialogShowsStoredLimits();
    void limitLabelsFollowThePosition_data();
    void limitLabelsFollowThePosition();
    void limitApplySendsItsPacket_data();
    void limitApplySendsItsPacket();
    void limitPadSpeedsAndStop();
    void limitDialogWithoutCameraSendsNothing();
    void snapshotPathCancelKeepsTheFolder_data();
    void snapshotPathCancelKeepsTheFolder();
    void snapshotPathStoresTheChoice();
    void helpDialogs_data();
    void helpDialogs();
    void helpWindowIsCreatedOnce();
    void presetDialogIsCreatedOnce();
    void presetDialogWithoutCameraKeepsWhatItShows();
    void presetDialogCallsPreset100AndItsChain();
    void presetDialogSetsPreset12();
    void presetDialogSnapshotOfAnotherPresetChangesNothing();
    void presetDialogClearsPresetAndImage();
    void presetDialogPad_data();
    void presetDialogPad();
    void presetDialogWithoutConnectionSendsNothing();
    void presetDialogLetsGoOnRebuild();

private:
    void storeList(const QList<CameraEntry>& entries);
    void connectCameraOne();
    Packets commandsUpToMarker() { return SimCommands::commandsUpToMarker(&sim1, hub()->currentCamera()); }
    CameraHub* hub() const { return win->hub(); }
    AppSettings* settings() const { return camvelaApp()->getAppSettings(); }
    // The window keeps a single preset dialog, as presetDialogIsCreatedOnce() checks, so the tests
    // share its chosen preset and its texts.
    PresetSettingDlg* presetDialog() const { return win->findChild<PresetSettingDlg*>(); }
    // Camera 1 connected, its controls filled, so restore steps may send.
    void connectAndFill();

    MainWindow* win = nullptr;
    CameraSimulator sim1;
    MessageBoxCloser boxes;
    // The factory is given a raw pointer to the rig's registry. Members are destroyed in reverse
    // order, so declaring usb before factory keeps the registry alive until the factory is gone.
    std::unique_ptr<UvcTestRig> usb;
    std::unique_ptr<CameraFactory> factory;
};

void TstDialogs::initTestCase()
{
    win = camvelaApp()->getMainWindow();
    QVERIFY(win);
    // Both ports are passed as 0 and read back in init(), so the tests rely on no fixed port
    // number.
    QVERIFY(sim1.listen(QHostAddress(Cam1Address), 0, 0));
    // One USB camera on a faked bus stands in for the attached devices.
    usb = std::make_unique<UvcTestRig>(QStringLiteral("libusb"), UsbName.toUtf8());
    // The roster gets this factory before init() first rebuilds the list, so the cameras the tests
    // work with are built on the faked USB registry.
    factory = std::make_unique<CameraFactory>(usb->registry.get());
    camvelaApp()->cameraRoster()->setFactory(factory.get());
}

// Puts the simulator in slot 1 as Stage and the faked USB camera in slot 2 as Desk; slots from 3
// on become placeholders. Tests that replaced slot 1 call this again to get the simulator back.
// The boxes are cleared last, so notices raised during the rebuild do not count as the test's own.
void TstDialogs::init()
{
    CameraEntry cam1 = ipEntry(Cam1Address, QStringLiteral("Stage"));
    cam1.viscaPort = sim1.viscaPort();
    cam1.httpPort = sim1.httpPort();
    cam1.rtspPort = Cam1RtspPort;
    storeList({cam1, usbEntry(UsbName, QStringLiteral("Desk"))});
    boxes.clear();
}

// Stores the given entries, filled up with placeholders, and leaves the window with newly built
// cameras. Slots count from 1 and list positions from 0: with two entries given, the first
// placeholder is made for 2 + 1, slot 3.
void TstDialogs::storeList(const QList<CameraEntry>& entries)
{
    QList<CameraEntry> all = entries;
    while (all.size() < CameraListJson::SlotCount)
        all << AppSettings::placeholderEntry(all.size() + 1);
    // Through an empty list first, so every test starts with new cameras and none connected.
    QList<CameraEntry> empty;
    while (empty.size() < CameraListJson::SlotCount)
        empty << AppSettings::placeholderEntry(empty.size() + 1);
    // A rebuild keeps a camera whose kind, address and ports are unchanged, so storing the final
    // list directly could leave the old, still connected camera in slot 1.
    settings()->saveCameraEntries(empty);
    camvelaApp()->rebuildCameraList();
    // This wait has to come before clearReceived(), or late packets would land in the next test.
    // On a timeout the macro returns from this helper alone: the empty list stays stored and the
    // caller goes on, already marked as failed.
    QTRY_COMPARE_WITH_TIMEOUT(sim1.connectionCount(), 0, ConnectTimeout);
    // The stops a retired camera sent are not the next test's traffic.
    sim1.clearReceived();
    settings()->saveCameraEntries(all);
    camvelaApp()->rebuildCameraList();
}

// Connects as a user does, with the button of slot 1, and relies on init() having put the
// simulator there. It returns once the hub itself reports the link, which is what the dialogs go
// by.
void TstDialogs::connectCameraOne()
{
    QTest::mouseClick(child<QPushButton>(win, "connectCam1"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(hub()->isConnected(), ConnectTimeout);
}

// The two edits stand for both effects a save can have: a new name keeps the camera, a new kind
// replaces it. After Cancel neither may have happened, so entries and camera pointers must be
// unchanged.
void TstDialogs::multiCameraCancelStoresNothing()
{
    const QList<CameraEntry> before = settings()->getCameraEntries();
    const QList<CameraWrapper*> cameras = camvelaApp()->getCameraList();
    DialogDriver<MultiCameras> driver([](MultiCameras* dlg) {
        dlg->nameEdit(1)->setText(QStringLiteral("Changed"));
        dlg->usbRadio(3)->setChecked(true);
        QTest::mouseClick(child<QPushButton>(dlg, "multiDlgCancel"), Qt::LeftButton);
    });
    // trigger() returns when the dialog's modal loop has ended, so the checks below see the final
    // state. The driver has to exist before this call, or nothing would close the dialog.
    action(win, "actionMultiCameras")->trigger();
    QCOMPARE(driver.seen(), 1);
    QCOMPARE(settings()->getCameraEntries(), before);
    QCOMPARE(camvelaApp()->getCameraList(), cameras);
    QCOMPARE(child<QPushButton>(win, "connectCam1")->text(), QStringLiteral("Stage"));
}

void TstDialogs::multiCameraShowsTheList()
{
    DialogDriver<MultiCameras> driver([](MultiCameras* dlg) {
        // A failed check leaves just this lambda, not the test function. The driver then rejects
        // the dialog, and the failure stays recorded.
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Multi Camera Setting"));
        QCOMPARE(dlg->nameEdit(1)->text(), QStringLiteral("Stage"));
        QVERIFY(dlg->ipRadio(1)->isChecked());
        QCOMPARE(dlg->addressEdit(1)->text(), Cam1Address);
        QCOMPARE(dlg->nameEdit(2)->text(), QStringLiteral("Desk"));
        QVERIFY(dlg->usbRadio(2)->isChecked());
        QCOMPARE(dlg->usbCombo(2)->currentText(), UsbName);
        QCOMPARE(dlg->addressEdit(2)->text(), QStringLiteral("0.0.0.0"));
        QCOMPARE(dlg->nameEdit(8)->text(), QStringLiteral("Camera8"));
        QCOMPARE(dlg->addressEdit(8)->text(), QStringLiteral("0.0.0.0"));
        // Every slot offers the attached USB devices.
        for (int slot = 1; slot <= MultiCameras::SlotCount; ++slot)
            QCOMPARE(dlg->usbCombo(slot)->count(), 1);
        dlg->reject();
    });
    action(win, "actionMultiCameras")->trigger();
    QCOMPARE(driver.seen(), 1);
}

// Each row edits one slot and gives the entry that must then be stored for it. The column replaced
// tells whether the slot gets a new camera object, and live whether camera 1 is connected while
// the list is saved.
void TstDialogs::multiCameraOkStoresAndRebuilds_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<CameraEntry>("stored");
    // A camera whose kind, address and ports stay is kept, renamed or not.
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("live");

    // Slot and name are captured by value, because the returned function runs long after this one
    // has ended.
    const auto rename = [](int slot, const QString& name) {
        return Edit([slot, name](MultiCameras* dlg) { dlg->nameEdit(slot)->setText(name); });
    };
    // Slot 3 starts as a placeholder, so its name stays Camera3. Index 0 is the single faked
    // device.
    QTest::newRow("IP to USB") << 3 << Edit([](MultiCameras* dlg) {
        dlg->usbRadio(3)->setChecked(true);
        dlg->usbCombo(3)->setCurrentIndex(0);
    }) << usbEntry(UsbName, QStringLiteral("Camera3"))
                               << true << false;
    QTest::newRow("USB to IP keeps the shown 0.0.0.0")
        << 2 << Edit([](MultiCameras* dlg) { dlg->ipRadio(2)->setChecked(true); })
        << ipEntry(QStringLiteral("0.0.0.0"), QStringLiteral("Desk")) << true << false;
    QTest::newRow("new address") << 4 << Edit([](MultiCameras* dlg) { dlg->addressEdit(4)->setText("127.0.0.65"); })
                                 << ipEntry(QStringLiteral("127.0.0.65"), QStringLiteral("Camera4")) << true << false;
    QTest::newRow("malformed address as typed")
        << 4 << Edit([](MultiCameras* dlg) { dlg->addressEdit(4)->setText("300.1.x"); })
        << ipEntry(QStringLiteral("300.1.x"), QStringLiteral("Camera4")) << true << false;
    const QString longName = QStringLiteral("Conference Room North");
    QTest::newRow("long name stored whole")
        << 5 << rename(5, longName) << ipEntry("0.0.0.0", longName) << false << false;
    // Quotes, semicolon, equals sign and brackets mean something in INI syntax; as part of a name
    // they must survive writing and reading back.
    const QString quotes = QStringLiteral("He said \"go\", 'now'; = [x]");
    QTest::newRow("quotes and INI syntax") << 5 << rename(5, quotes) << ipEntry("0.0.0.0", quotes) << false << false;
    // QSettings takes slashes in a key for group separators. Inside a value they have to pass
    // through unchanged.
    const QString slashes = QStringLiteral("Stage/Left\\Back");
    QTest::newRow("slashes") << 5 << rename(5, slashes) << ipEntry("0.0.0.0", slashes) << false << false;
    QString threeHundred;
    for (int i = 0; i < 30; ++i)
        threeHundred += QStringLiteral("Camera %1 ").arg(i, 1);
    threeHundred = threeHundred.left(300);
    QTest::newRow("300 characters") << 6 << rename(6, threeHundred) << ipEntry("0.0.0.0", threeHundred) << false
                                    << false;
    // Umlauts, CJK characters and an emoji that takes two UTF-16 units. The button's cut after ten
    // units falls before them all but the umlauts, leaving "Bühne Süd " with its trailing space.
    const QString nonAscii = QStringLiteral("Bühne Süd – 東京 🎥");
    QTest::newRow("non-ASCII") << 6 << rename(6, nonAscii) << ipEntry("0.0.0.0", nonAscii) << false << false;
    // An empty name is stored as empty; it does not fall back to Camera7.
    QTest::newRow("empty name") << 7 << rename(7, QString()) << ipEntry("0.0.0.0", QString()) << false << false;
    CameraEntry renamedStage = ipEntry(Cam1Address, QStringLiteral("Stage West"));
    renamedStage.viscaPort = 0; // filled in by the test: the simulator's ports
    QTest::newRow("rename keeps every port, RTSP too")
        << 1 << rename(1, QStringLiteral("Stage West")) << renamedStage << false << false;
    CameraEntry udpCamera = ipEntry(QStringLiteral("127.0.0.67"), QStringLiteral("Camera4"));
    udpCamera.viscaTransport = ViscaTransportKind::UdpRaw;
    QTest::newRow("VISCA over raw UDP") << 4 << Edit([](MultiCameras* dlg) {
        dlg->addressEdit(4)->setText("127.0.0.67");
        // This fixes the order of the combo's entries: index 2 must be stored as UdpRaw.
        dlg->transportCombo(4)->setCurrentIndex(2);
    }) << udpCamera << true << false;
    CameraEntry onvifCamera = ipEntry(QStringLiteral("127.0.0.68"), QStringLiteral("Camera3"));
    onvifCamera.type = ONVIF_CAMERA;
    onvifCamera.onvifPort = 8899;
    onvifCamera.onvifUser = QStringLiteral("admin");
    // A distinctive text, so that the test can search the raw settings file for it.
    onvifCamera.onvifPassword = QStringLiteral("never-in-the-file");
    QTest::newRow("ONVIF camera, found") << 3 << Edit([](MultiCameras* dlg) {
        // Discovery's pick goes to the first slot nobody set up: slot 3 here.
        QCOMPARE(dlg->fillFoundCamera(QStringLiteral("127.0.0.68"), 8899, QString()), 3);
        QVERIFY(dlg->onvifRadio(3)->isChecked());
        QVERIFY(!dlg->ipRadio(3)->isChecked());
        // VISCA's rows are the IP camera's.
        QVERIFY(!dlg->transportCombo(3)->isEnabled());
        QVERIFY(dlg->onvifUserEdit(3)->isEnabled());
        dlg->onvifUserEdit(3)->setText(QStringLiteral("admin"));
        dlg->onvifPasswordEdit(3)->setText(QStringLiteral("never-in-the-file"));
    }) << onvifCamera << true << false;
    CameraEntry typedOnvif = ipEntry(QStringLiteral("127.0.0.69"), QStringLiteral("Camera4"));
    typedOnvif.type = ONVIF_CAMERA;
    typedOnvif.onvifPort = 8080;
    typedOnvif.onvifUser = QStringLiteral("operator");
    QTest::newRow("ONVIF camera typed, no password") << 4 << Edit([](MultiCameras* dlg) {
        QVERIFY(!dlg->onvifPortSpin(4)->isEnabled());
        // A transport picked while the slot is still an IP camera must not end up in the ONVIF
        // entry: typedOnvif leaves its transport at the default, although index 2 stands for raw
        // UDP.
        dlg->transportCombo(4)->setCurrentIndex(2);
        QTest::mouseClick(dlg->onvifRadio(4), Qt::LeftButton);
        QVERIFY(!dlg->ipRadio(4)->isChecked());
        dlg->addressEdit(4)->setText(QStringLiteral("127.0.0.69"));
        dlg->onvifPortSpin(4)->setValue(8080);
        dlg->onvifUserEdit(4)->setText(QStringLiteral("operator"));
    }) << typedOnvif << true << false;
    // Here replaced speaks of slot 4 and live of slot 1: one camera is exchanged while another
    // keeps its link.
    QTest::newRow("live camera stays when another slot changes")
        << 4 << Edit([](MultiCameras* dlg) { dlg->addressEdit(4)->setText("127.0.0.66"); })
        << ipEntry(QStringLiteral("127.0.0.66"), QStringLiteral("Camera4")) << true << true;
}

// Runs one row and follows the edit through each place it must reach: the settings object, the
// file, the rebuilt cameras and the button in the window.
void TstDialogs::multiCameraOkStoresAndRebuilds()
{
    QFETCH(int, slot);
    QFETCH(Edit, edit);
    QFETCH(CameraEntry, stored);
    QFETCH(bool, replaced);
    QFETCH(bool, live);
    // The row for slot 1 is built without port numbers and gets them here. They are the three that
    // init() stored, so a rename has to leave them alone.
    if (slot == 1) {
        stored.viscaPort = sim1.viscaPort();
        stored.httpPort = sim1.httpPort();
        stored.rtspPort = Cam1RtspPort;
    }
    if (live)
        connectCameraOne();
    // Null unless the row is live. The pointer and the spy are set up after connecting, so the
    // signals of that connection are not counted, but a later drop or reconnect would be.
    QPointer<CameraWrapper> current = hub()->currentCamera();
    QSignalSpy links(hub(), &CameraHub::linkChanged);

    settings()->setValue(QStringLiteral("zzz_after_the_list"), QStringLiteral("kept"));
    const QList<CameraEntry> before = settings()->getCameraEntries();
    // A QPointer turns null when its camera is deleted, which is how the test tells a replaced
    // camera from a kept one. Slot 4 is list position 3.
    QPointer<CameraWrapper> old = camvelaApp()->getCameraList().at(slot - 1);
    DialogDriver<MultiCameras> driver([edit](MultiCameras* dlg) {
        edit(dlg);
        QTest::mouseClick(child<QPushButton>(dlg, "multiDlgOK"), Qt::LeftButton);
    });
    action(win, "actionMultiCameras")->trigger();
    QCOMPARE(driver.seen(), 1);

    // Starting from the old list and changing one position also checks that the save left the
    // other slots alone.
    QList<CameraEntry> expected = before;
    expected[slot - 1] = stored;
    QCOMPARE(settings()->getCameraEntries(), expected);

    // The file itself reads back the same, and what follows the list is intact.
    settings()->settings()->sync();
    QSettings file(AppSettings::settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(file.status(), QSettings::NoError);
    // Array indexes start at 0, so slot 3 is index 2. Until endArray() keys are looked up inside
    // the array, which is why the separate key is read after it.
    QCOMPARE(file.beginReadArray(QStringLiteral("cameraslist")), int(CameraListJson::SlotCount));
    file.setArrayIndex(slot - 1);
    QCOMPARE(file.value(QStringLiteral("cameraname")).toString(), stored.cameraName);
    QCOMPARE(file.value(QStringLiteral("cameraid")).toString(), stored.cameraId);
    file.endArray();
    QCOMPARE(file.value(QStringLiteral("zzz_after_the_list")).toString(), QStringLiteral("kept"));
    // An ONVIF password goes to the credential store, never to the file.
    QFile raw(AppSettings::settingsFilePath());
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(!raw.readAll().contains("never-in-the-file"));
    if (stored.type == ONVIF_CAMERA)
        QCOMPARE(settings()->onvifPassword(stored.cameraId), stored.onvifPassword.value_or(QString()));

    // A changed slot gets a new camera and the old one is released; an unchanged one keeps its
    // camera, and the live camera stays current and connected. The button shows the name cut short.
    const QList<CameraWrapper*> cameras = camvelaApp()->getCameraList();
    QCOMPARE(cameras.size(), int(CameraListJson::SlotCount));
    QCOMPARE(hub()->cameras(), cameras);
    QCOMPARE(cameras.at(slot - 1)->getCameraName(), stored.cameraName);
    QCOMPARE(cameras.at(slot - 1)->getType(), stored.type);
    QCOMPARE(cameras.at(slot - 1)->getCameraId(), stored.cameraId);
    // Without a live camera this compares null with null. With one it must be the very same
    // object, and a link that was never interrupted shows as zero linkChanged signals.
    QCOMPARE(hub()->currentCamera(), current.data());
    QCOMPARE(hub()->isConnected(), live);
    QCOMPARE(links.size(), 0);
    // The old camera may be deleted a little after the rebuild, so the test waits for that. A kept
    // camera must be the same pointer, not an equal copy.
    if (replaced)
        QTRY_VERIFY(old.isNull());
    else
        QCOMPARE(cameras.at(slot - 1), old.data());
    // Ten characters fit: "Stage West" appears whole, while "Conference Room North" is cut to
    // "Conference".
    QCOMPARE(child<QPushButton>(win, qPrintable(QStringLiteral("connectCam%1").arg(slot)))->text(),
             stored.cameraName.left(10));
}

// Presses OK in a dialog nobody edited and expects the same list and password afterwards. The risk
// lies in the password field: it opens empty, and saving that emptiness would wipe the stored
// password.
void TstDialogs::multiCameraKeepsAStoredOnvifCamera()
{
    QList<CameraEntry> entries = settings()->getCameraEntries();
    CameraEntry onvif = ipEntry(QStringLiteral("127.0.0.68"), QStringLiteral("Gallery"));
    onvif.type = ONVIF_CAMERA;
    onvif.onvifPort = 8899;
    onvif.onvifUser = QStringLiteral("admin");
    onvif.onvifPassword = QStringLiteral("kept-secret");
    entries[2] = onvif;
    storeList(entries);
    // Read back after storing, so the final comparison is between two reads of the settings and
    // not with the entry built by hand.
    const QList<CameraEntry> before = settings()->getCameraEntries();
    DialogDriver<MultiCameras> driver([](MultiCameras* dlg) {
        QVERIFY(dlg->onvifRadio(3)->isChecked());
        QCOMPARE(dlg->addressEdit(3)->text(), QStringLiteral("127.0.0.68"));
        QCOMPARE(dlg->onvifPortSpin(3)->value(), 8899);
        QCOMPARE(dlg->onvifUserEdit(3)->text(), QStringLiteral("admin"));
        // The stored password is never shown; left empty, it stays.
        QVERIFY(dlg->onvifPasswordEdit(3)->text().isEmpty());
        // The two kinds side by side: the transport is usable for the IP camera in slot 1 but not
        // for the ONVIF camera in slot 3, and slot 1 in turn has its ONVIF port disabled.
        QVERIFY(!dlg->transportCombo(3)->isEnabled());
        QVERIFY(dlg->transportCombo(1)->isEnabled());
        QVERIFY(!dlg->onvifPortSpin(1)->isEnabled());
        QTest::mouseClick(child<QPushButton>(dlg, "multiDlgOK"), Qt::LeftButton);
    });
    action(win, "actionMultiCameras")->trigger();
    QCOMPARE(driver.seen(), 1);
    QCOMPARE(settings()->getCameraEntries(), before);
    QCOMPARE(settings()->onvifPassword(QStringLiteral("127.0.0.68")), QStringLiteral("kept-secret"));
}

void TstDialogs::rebuildLetsTheConnectedCameraGo()
{
    // Saving an unchanged list rebuilds nothing: the live camera keeps its link.
    connectCameraOne();
    QPointer<CameraWrapper> live = hub()->currentCamera();
    // The simulator's own count would rise if a second link were opened beside the first.
    const int connections = sim1.connectionCount();
    QSignalSpy links(hub(), &CameraHub::linkChanged);
    DialogDriver<MultiCameras> driver([](MultiCameras* dlg) { dlg->onOKClicked(); });
    action(win, "actionMultiCameras")->trigger();
    QCOMPARE(driver.seen(), 1);
    QCOMPARE(hub()->currentCamera(), live.data());
    QVERIFY(hub()->isConnected());
    QCOMPARE(links.size(), 0);
    QCOMPARE(sim1.connectionCount(), connections);
    // A command that arrives proves that the kept link still works; the exact comparison shows
    // that no other command came with it.
    hub()->gate()->moveHome(CameraHub::Origin::Desktop);
    QCOMPARE(commandsUpToMarker(), Packets({ViscaCommands::moveHome()}));

    // Replaced while it moves: it is stopped (pan/tilt, zoom, focus) before its link closes.
    hub()->gate()->moveLeft(CameraHub::Origin::Desktop, 5);
    // Waits for real movement. Replaced any earlier, the camera might have had nothing to stop.
    QTRY_VERIFY(sim1.state().pan != 0);
    // The first driver is still alive, so both filters see this dialog. Qt asks the filter
    // installed last first, so this one queues its action ahead of the other's.
    DialogDriver<MultiCameras> replace([](MultiCameras* dlg) {
        dlg->addressEdit(1)->setText(QStringLiteral("127.0.0.64"));
        dlg->onOKClicked();
    });
    action(win, "actionMultiCameras")->trigger();
    QVERIFY(!hub()->currentCamera());
    QTRY_COMPARE_WITH_TIMEOUT(sim1.connectionCount(), 0, ConnectTimeout);
    // Read after the link has closed, when nothing more can arrive, so the stops must have been
    // sent while it was still open.
    const Packets sent = sim1.receivedPackets();
    // The list also holds what was sent before the stops, hence contains() and not an exact
    // comparison. The stop carries the speeds of the hub's model, not the 5 the move was given.
    QVERIFY2(sent.contains(
                 ViscaCommands::stopMoving(hub()->settingsModel()->panSpeed(), hub()->settingsModel()->tiltSpeed())),
             qPrintable(sent.join(' ').toHex()));
    QVERIFY(sent.contains(ViscaCommands::stopZooming()));
    QVERIFY(sent.contains(ViscaCommands::stopFocusing()));
    QTRY_VERIFY(live.isNull());
    // Compared again after the reconnect below: an equal value shows that the camera stood still
    // in between and did not drive on without a controller.
    const int stoppedAt = sim1.state().pan;

    // The simulator back in slot 1 and at home, as the other tests expect it.
    init();
    connectCameraOne();
    QCOMPARE(sim1.state().pan, stoppedAt);
    hub()->gate()->moveHome(CameraHub::Origin::Desktop);
    // The simulator keeps its position between tests, and limitDialogShowsStoredLimits() expects
    // the camera at centre, so the test waits until pan is back at 0.
    QTRY_COMPARE_WITH_TIMEOUT(sim1.state().pan, 0, ConnectTimeout);
}

// Slot 8 is a placeholder. Choosing it must raise a notice in the window, not a message box, and
// must not cost the user camera 1, which stays current and connected.
void TstDialogs::unconfiguredButtonSaysSo()
{
    connectCameraOne();
    CameraWrapper* cam1 = hub()->currentCamera();
    QTest::mouseClick(child<QPushButton>(win, "connectCam8"), Qt::LeftButton);
    QCOMPARE(boxes.notices(),
             QStringList {QStringLiteral("Camera 8 is not configured — set it up in Settings > Multi Cameras")});
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(hub()->currentCamera(), cam1);
    QVERIFY(hub()->isConnected());
}

// No dialog is expected here. The driver is present all the same: if one did open, it would be
// closed at once and counted, so its modal loop could not hold up the test.
void TstDialogs::limitDialogNeedsAConnectedCamera()
{
    QVERIFY(!hub()->isConnected());
    DialogDriver<PanTiltLimitDlg> driver([](PanTiltLimitDlg* dlg) { dlg->reject(); });
    action(win, "actionPanTiltLimitSetting")->trigger();
    QCOMPARE(driver.seen(), 0);
    QCOMPARE(
        boxes.notices(),
        QStringList {QStringLiteral("No camera connected — choose a camera and wait for its light to turn green")});
    QCOMPARE(boxes.texts(), QStringList());
}

void TstDialogs::limitDialogShowsStoredLimits()
{
    connectCameraOne();
    const QString id = hub()->currentCamera()->getCameraId();
    // The order is left, right, down, up. Four different numbers make a swapped pair of fields
    // visible.
    settings()->setPanTiltLimits(id, {170, 120, 30, 90});
    DialogDriver<PanTiltLimitDlg> driver([](PanTiltLimitDlg* dlg) {
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Pan/Tilt Limit Setting"));
        QCOMPARE(child<QLineEdit>(dlg, "leftLimitEdit")->text(), QStringLiteral("170"));
        QCOMPARE(child<QLineEdit>(dlg, "rightLimitEdit")->text(), QStringLiteral("120"));
        QCOMPARE(child<QLineEdit>(dlg, "downLimitEdit")->text(), QStringLiteral("30"));
        QCOMPARE(child<QLineEdit>(dlg, "upLimitEdit")->text(), QStringLiteral("90"));
        // This text stands until a status report arrives. It has to be checked before the wait
        // that follows, because that wait runs the event loop and lets the report in.
        QCOMPARE(child<QLabel>(dlg, "panLabel")->text(), QStringLiteral("Pan: FFFF"));
        // The next status report of the camera (at centre) shows its angles.
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(dlg, "panLabel")->text(), QStringLiteral("Pan(right) :0"),
                                  ConnectTimeout);
        QCOMPARE(child<QLabel>(dlg, "tiltLabel")->text(), QStringLiteral("Tilt(Up) :0"));
        dlg->reject();
    });
    action(win, "actionPanTiltLimitSetting")->trigger();
    QCOMPARE(driver.seen(), 1);
    // A check that failed in the driver's lambda does not end this function, so the test asks for
    // it here.
    QVERIFY(!QTest::currentTestFailed());
}

void TstDialogs::limitLabelsFollowThePosition_data()
{
    QTest::addColumn<Digits>("pan");
    QTest::addColumn<Digits>("tilt");
    QTest::addColumn<QString>("panText");
    QTest::addColumn<QString>("tiltText");
    // The digits are the hex digits of the position: 0x0990 is 2448 and 0x0510 is 1296. The
    // expected angles fit 14.4 units per degree, as 2448 / 14.4 = 170 and 1296 / 14.4 = 90.
    QTest::newRow("right and up") << Digits {0, 9, 9, 0} << Digits {0, 5, 1, 0} << "Pan(right) :170"
                                  << "Tilt(Up) :90";
    // The other side counts down from 0xFFFF. For pan, 0xFFFF - 0xF670 = 2447, and 2447 / 14.4 =
    // 169.9 is cut to 169; for tilt, 0xFFFF - 0xFE4F = 432 gives exactly 30.
    QTest::newRow("left and down") << Digits {0xF, 6, 7, 0} << Digits {0xF, 0xE, 4, 0xF} << "Pan(Left) :169"
                                   << "Tilt(Down) :30";
    // Position 0 belongs to the right and upper side, so the centre reads right and up.
    QTest::newRow("centre") << Digits {0, 0, 0, 0} << Digits {0, 0, 0, 0} << "Pan(right) :0"
                            << "Tilt(Up) :0";
}

void TstDialogs::limitLabelsFollowThePosition()
{
    QFETCH(Digits, pan);
    QFETCH(Digits, tilt);
    QFETCH(QString, panText);
    QFETCH(QString, tiltText);
    connectCameraOne();
    // The dialog is built but not executed, so its slot is called by hand below. The test runs no
    // event loop between setting the status and comparing, so a real report cannot overwrite the
    // position.
    PanTiltLimitDlg dlg(hub());
    CameraWrapper* cam = hub()->currentCamera();
    // A copy of the present status with two fields changed, so the rest stays as the camera
    // reported it.
    CameraStatus status = cam->status();
    status.pan = pan;
    status.tilt = tilt;
    ReportedStatus::set(cam, status);
    dlg.panTiltChanged();
    QCOMPARE(child<QLabel>(&dlg, "panLabel")->text(), panText);
    QCOMPARE(child<QLabel>(&dlg, "tiltLabel")->text(), tiltText);
}

// Each button fixes the corner the camera points at: right and up, or left and down. An axis that
// lies on the wrong side is replaced by its default, which is 170 for left and right, 30 for down
// and 90 for up. The pair belonging to the other button keeps its defaults in each row.
void TstDialogs::limitApplySendsItsPacket_data()
{
    QTest::addColumn<bool>("upRight");
    QTest::addColumn<Digits>("pan");
    QTest::addColumn<Digits>("tilt");
    QTest::addColumn<QByteArray>("packet");
    // Left, right, down, up as the fields and the settings then hold them.
    QTest::addColumn<QList<int>>("limits");

    // Written out byte by byte: the pan digits 00 09 09 00 come first, then the tilt digits 00 05
    // 01 00. The helpers used in the other rows take their arguments the other way round, tilt
    // before pan.
    QTest::newRow("right up on its side")
        << true << Digits {0, 9, 9, 0} << Digits {0, 5, 1, 0}
        << QByteArray::fromHex("81 01 06 07 00 01 00 09 09 00 00 05 01 00 FF") << QList<int> {170, 170, 30, 90};
    QTest::newRow("right up from left and below: both fall back")
        << true << Digits {0xF, 6, 7, 0} << Digits {0xF, 0xF, 0, 0} << ViscaCommands::setUpRightLimit(0x0510, 0x0990)
        << QList<int> {170, 170, 30, 90};
    // Pan is on the right side and stays 0x0480, which is 1152 / 14.4 = 80 degrees. Tilt is below
    // centre and becomes the default 0x0510, 90 degrees.
    QTest::newRow("right up from right and below: tilt falls back")
        << true << Digits {0, 4, 8, 0} << Digits {0xF, 0xF, 0, 0} << ViscaCommands::setUpRightLimit(0x0510, 0x0480)
        << QList<int> {170, 80, 30, 90};
    // For tilt, 0xFFFF - 0xFF00 = 255, and 255 / 14.4 = 17.7 is cut to 17. Pan gives 169 in the
    // same way.
    QTest::newRow("left down on its side")
        << false << Digits {0xF, 6, 7, 0} << Digits {0xF, 0xF, 0, 0} << ViscaCommands::setDownLeftLimit(0xFF00, 0xF670)
        << QList<int> {169, 170, 17, 90};
    // The defaults on this side are 0xFE4F for 30 degrees down and 0xF66F for 170 left. The latter
    // lies one unit beyond 0xF670, which comes out as 169.
    QTest::newRow("left down from right and above: both fall back")
        << false << Digits {0, 9, 9, 0} << Digits {0, 5, 1, 0} << ViscaCommands::setDownLeftLimit(0xFE4F, 0xF66F)
        << QList<int> {170, 170, 30, 90};
    // Pan is kept, as 0xFFFF - 0xFB7F = 1152 gives 80 degrees. Tilt 0x0100 is above centre, so the
    // packet carries 0xFE4F and the field 30.
    QTest::newRow("left down from left and above: tilt falls back")
        << false << Digits {0xF, 0xB, 0x7, 0xF} << Digits {0, 1, 0, 0}
        << ViscaCommands::setDownLeftLimit(0xFE4F, 0xFB7F) << QList<int> {80, 170, 30, 90};
}

void TstDialogs::limitApplySendsItsPacket()
{
    QFETCH(bool, upRight);
    QFETCH(Digits, pan);
    QFETCH(Digits, tilt);
    QFETCH(QByteArray, packet);
    QFETCH(QList<int>, limits);

    connectCameraOne();
    CameraWrapper* cam = hub()->currentCamera();
    const QString id = cam->getCameraId();
    // Nothing stored before: the untouched pair keeps its default.
    for (int index = 0; index < 4; ++index)
        settings()->settings()->remove(QStringLiteral("cameralimit_%1_").arg(index) + id);

    PanTiltLimitDlg dlg(hub());
    // Cleared once the camera is connected and the dialog built, so the comparison covers what the
    // button sends and not what came before.
    sim1.clearReceived();
    // The position as last read back from the camera.
    CameraStatus status = cam->status();
    status.pan = pan;
    status.tilt = tilt;
    ReportedStatus::set(cam, status);
    QTest::mouseClick(child<QPushButton>(&dlg, upRight ? "rightUpBtn" : "leftDownBtn"), Qt::LeftButton);
    QCOMPARE(commandsUpToMarker(), Packets {packet});

    // Named in the order of the limits column, so one index serves both.
    const char* const fields[] = {"leftLimitEdit", "rightLimitEdit", "downLimitEdit", "upLimitEdit"};
    for (int index = 0; index < 4; ++index)
        QCOMPARE(child<QLineEdit>(&dlg, fields[index])->text(), QString::number(limits.at(index)));
    const PanTiltLimits stored = settings()->panTiltLimits(id);
    QCOMPARE(QList<int>({stored.left, stored.right, stored.down, stored.up}), limits);
    // The simulator took the fence.
    const CameraSimulator::State state = sim1.state();
    // Just the pressed corner is checked. The simulator outlives a row, so the other flag may
    // already be set by an earlier one.
    QVERIFY(upRight ? state.upRightLimitSet : state.downLeftLimitSet);
}

void TstDialogs::limitPadSpeedsAndStop()
{
    connectCameraOne();
    PanTiltLimitDlg dlg(hub());
    sim1.clearReceived();
    struct Arrow
    {
        const char* name;
        QByteArray press;
    };
    // This pad drives both axes at a fixed speed of 5, whereas the pad of the preset dialog takes
    // its speeds from the hub's model.
    const Arrow arrows[] = {
        {"moveUpBtn", ViscaCommands::moveTopOnce(5, 5)},
        {"moveDownBtn", ViscaCommands::moveBottomOnce(5, 5)},
        {"moveLeftBtn", ViscaCommands::moveLeftOnce(5, 5)},
        {"moveRightBtn", ViscaCommands::moveRightOnce(5, 5)},
    };
    Packets expected;
    // Held until the camera has the drive, as a hand holds a button.
    for (const Arrow& arrow : arrows) {
        QTest::mousePress(child<QPushButton>(&dlg, arrow.name), Qt::LeftButton);
        QVERIFY(SimCommands::settle(hub()->currentCamera()));
        QTest::mouseRelease(child<QPushButton>(&dlg, arrow.name), Qt::LeftButton);
        QVERIFY(SimCommands::settle(hub()->currentCamera()));
        expected << arrow.press << ViscaCommands::stopMoving(5, 5);
    }
    // Home moves on press; its release sends nothing.
    QTest::mousePress(child<QPushButton>(&dlg, "moveHomeBtn"), Qt::LeftButton);
    QTest::mouseRelease(child<QPushButton>(&dlg, "moveHomeBtn"), Qt::LeftButton);
    expected << ViscaCommands::moveHome();
    // Four arrows give a drive and a stop each, and home adds a ninth packet. The list is compared
    // as a whole, so the order counts as well.
    QCOMPARE(commandsUpToMarker(), expected);
}

void TstDialogs::limitDialogWithoutCameraSendsNothing()
{
    // The camera's socket is open, but the window does not count it as connected.
    storeList({});
    // A camera outside the list with an open link to the simulator. A packet sent by mistake would
    // arrive there, so an empty result means that the dialog held it back, not that it had nowhere
    // to go.
    IPCamera direct(Cam1Address, "direct", Cam1Address, IPCamera::Ports {sim1.viscaPort(), sim1.httpPort()});
    QSignalSpy connected(&direct, &CameraWrapper::clientConnected);
    direct.connectCamera();
    QVERIFY(connected.wait(ConnectTimeout));
    hub()->setCurrentCamera(&direct);
    QVERIFY(!hub()->isConnected());
    CameraStatus status = direct.status();
    status.pan = CameraStatus::Digits {0, 9, 9, 0};
    status.tilt = CameraStatus::Digits {0, 0, 0, 0};
    ReportedStatus::set(&direct, status);
    const QString id = direct.getCameraId();
    // The right limit 111 differs from the default 170 and from the position set above, 0x0990,
    // which is also 170. An unwanted apply would therefore show.
    settings()->setPanTiltLimits(id, {170, 111, 30, 90});
    sim1.clearReceived();

    PanTiltLimitDlg dlg(hub());
    for (const char* name : {"moveUpBtn", "moveDownBtn", "moveLeftBtn", "moveRightBtn", "moveHomeBtn"}) {
        QTest::mousePress(child<QPushButton>(&dlg, name), Qt::LeftButton);
        QTest::mouseRelease(child<QPushButton>(&dlg, name), Qt::LeftButton);
    }
    QTest::mouseClick(child<QPushButton>(&dlg, "rightUpBtn"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(&dlg, "leftDownBtn"), Qt::LeftButton);
    // Called by hand: the label must keep its starting text although the status holds a valid
    // position.
    dlg.panTiltChanged();
    QCOMPARE(SimCommands::commandsUpToMarker(&sim1, &direct), Packets());
    QCOMPARE(settings()->panTiltLimits(id).right, 111);
    QCOMPARE(child<QLabel>(&dlg, "panLabel")->text(), QStringLiteral("Pan: FFFF"));
    // The hub must let go of the camera before this local object is destroyed.
    hub()->setCurrentCamera(nullptr);
}

void TstDialogs::snapshotPathCancelKeepsTheFolder_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    // An empty stored value means that no key is written at all, so this row checks the fallback.
    QTest::newRow("nothing stored: the downloads folder") << QString() << AppSettings::downloadsFolder();
    const QString home = QDir::homePath();
    QTest::newRow("a stored folder stays") << home << home;
    // The path need not exist: cancelling must not exchange a folder that is missing for another
    // one.
    QTest::newRow("a stored folder that is gone stays") << home + QStringLiteral("/gone") << home + "/gone";
}

void TstDialogs::snapshotPathCancelKeepsTheFolder()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    // Rows share the settings, so a path left by an earlier row or test is removed first.
    settings()->settings()->remove(QStringLiteral("snapshotpath"));
    if (!stored.isEmpty())
        settings()->setSnapshotPath(stored);
    DialogDriver<QFileDialog> driver([](QFileDialog* dlg) {
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Choose a path to save snapshot"));
        QVERIFY(dlg->testOption(QFileDialog::ShowDirsOnly));
        // "Look in:", "Directory:", "Files of type:" stay readable on the dark style.
        const QList<QLabel*> labels = dlg->findChildren<QLabel*>();
        // Without a minimum, the loop below would also pass for a dialog with no labels.
        QVERIFY(labels.size() >= 3);
        for (QLabel* label : labels) {
            // A widget takes its colours from the style when it is polished; read before that, the
            // palette could still be the default one.
            label->ensurePolished();
            const QColor text = label->palette().color(label->foregroundRole());
            // qGray() runs from 0 to 255, so a value above 200 means light text.
            QVERIFY2(qGray(text.rgb()) > 200, qPrintable(label->text() + " " + text.name()));
        }
        dlg->reject();
    });
    action(win, "actionSnapshotPath")->trigger();
    QCOMPARE(driver.seen(), 1);
    QCOMPARE(settings()->getSnapshotPath(), expected);
}

void TstDialogs::snapshotPathStoresTheChoice()
{
    settings()->settings()->remove(QStringLiteral("snapshotpath"));
    const QString chosen = QDir::homePath() + QStringLiteral("/shots");
    // When choosing folders, QFileDialog accepts just an existing one, so the target is made
    // first.
    QVERIFY(QDir().mkpath(chosen));
    DialogDriver<QFileDialog> driver([chosen](QFileDialog* dlg) {
        // It starts in the downloads folder.
        QCOMPARE(QDir(dlg->directory()).canonicalPath(), QDir(AppSettings::downloadsFolder()).canonicalPath());
        dlg->setDirectory(QDir::homePath());
        dlg->selectFile(chosen);
        // QFileDialog declares accept() protected. Called through the QDialog base it is public,
        // and being virtual it still runs the file dialog's own version.
        static_cast<QDialog*>(dlg)->accept();
    });
    action(win, "actionSnapshotPath")->trigger();
    QCOMPARE(driver.seen(), 1);
    // canonicalPath() resolves symbolic links and dots, so two spellings of the same folder
    // compare equal.
    QCOMPARE(QDir(settings()->getSnapshotPath()).canonicalPath(), QDir(chosen).canonicalPath());
}

void TstDialogs::helpDialogs_data()
{
    QTest::addColumn<QString>("actionName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("minimum");
    // QSize() is invalid, and helpDialogs() reads that as no minimum to check.
    QTest::newRow("about") << "actionAboutUs"
                           << "About" << QSize();
    QTest::newRow("gamepad") << "actionXboxHelp"
                             << "Xbox Help" << QSize(818, 738);
    QTest::newRow("hotkeys") << "actionHotKeyHelp"
                             << "Hotkey Help" << QSize(738, 558);
}

void TstDialogs::helpDialogs()
{
    QFETCH(QString, actionName);
    QFETCH(QString, title);
    QFETCH(QSize, minimum);
    // Each opening builds the dialog afresh, runs it modally and destroys it.
    QList<QPointer<QDialog>> opened;
    DialogDriver<QDialog> driver([&](QDialog* dlg) {
        opened << dlg;
        QVERIFY(dlg->isModal());
        // Without a parent no other widget will delete the dialog, so the wait at the end is what
        // shows that the code opening it also disposes of it.
        QVERIFY(!dlg->parent());
        QCOMPARE(dlg->windowTitle(), title);
        if (minimum.isValid())
            QCOMPARE(dlg->minimumSize(), minimum);
        dlg->reject();
    });
    for (int i = 0; i < 2; ++i)
        action(win, qPrintable(actionName))->trigger();
    // The driver takes a QDialog of whatever class, so an extra box opened along the way would
    // raise this count above two.
    QCOMPARE(driver.seen(), 2);
    QCOMPARE(opened.size(), 2);
    QTRY_VERIFY(opened.at(0).isNull() && opened.at(1).isNull());
}

void TstDialogs::helpWindowIsCreatedOnce()
{
    // This window is not modal, so trigger() returns at once and no driver is needed.
    action(win, "actionHelp")->trigger();
    auto* help = win->findChild<HelpWin*>();
    QVERIFY(help);
    QTRY_VERIFY(help->isVisible());
    QVERIFY(!help->isModal());
    QCOMPARE(help->windowTitle(), QStringLiteral("Help"));
    // Closing must hide the window without destroying it: the second trigger has to bring back
    // this same object and not add another child.
    help->close();
    action(win, "actionHelp")->trigger();
    QCOMPARE(win->findChildren<HelpWin*>().size(), 1);
    QCOMPARE(win->findChild<HelpWin*>(), help);
    QTRY_VERIFY(help->isVisible());
    help->close();
}

void TstDialogs::connectAndFill()
{
    connectCameraOne();
    // The inquiries alone take 12 x 500 ms = 6 s, hence a longer limit than for connecting.
    QTRY_COMPARE_WITH_TIMEOUT(hub()->fillState(), CameraHub::FillState::Normal, FillTimeout);
}

void TstDialogs::presetDialogIsCreatedOnce()
{
    // The dialog is there before its menu action has run here. The action shows it and must not
    // build another.
    PresetSettingDlg* dlg = presetDialog();
    QVERIFY(dlg);
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Preset Setting"));
    auto* presets = child<QComboBox>(dlg, "presetCmb");
    QCOMPARE(presets->count(), PresetSettingDlg::PresetCount);
    QCOMPARE(presets->itemText(0), QStringLiteral("1"));
    // The position in the list is the preset number less 1, so position 126 is preset 127. The
    // tests below choose presets this way.
    QCOMPARE(presets->itemText(126), QStringLiteral("127"));
    for (int i = 0; i < 2; ++i) {
        action(win, "actionPresetSetting")->trigger();
        QTRY_VERIFY(dlg->isVisible());
        QVERIFY(!dlg->isModal());
        QCOMPARE(win->findChildren<PresetSettingDlg*>().size(), 1);
        dlg->close();
    }
}

void TstDialogs::presetDialogWithoutCameraKeepsWhatItShows()
{
    QVERIFY(!hub()->currentCamera());
    PresetSettingDlg* dlg = presetDialog();
    auto* picture = child<QLabel>(dlg, "imgLbl");
    auto* name = child<QLineEdit>(dlg, "presetEdit");
    // A recognisable mark in the picture label, like the typed name in the field. If the dialog
    // refreshed itself for preset 42 without a camera, both would be lost.
    picture->setStyleSheet(QStringLiteral("QLabel{}"));
    name->setText(QStringLiteral("typed"));
    child<QComboBox>(dlg, "presetCmb")->setCurrentIndex(41);
    QCOMPARE(picture->styleSheet(), QStringLiteral("QLabel{}"));
    QCOMPARE(name->text(), QStringLiteral("typed"));
}

void TstDialogs::presetDialogCallsPreset100AndItsChain()
{
    connectAndFill();
    const QString id = hub()->currentCamera()->getCameraId();
    // Preset 100 was stored with manual exposure; the camera now runs automatic.
    PresetExposure manual = settings()->presetExposure(id, 100);
    // One field is changed in the exposure read for preset 100, so the other values stay as they
    // were.
    manual.aeMode = 1;
    settings()->setPresetExposure(id, 100, manual);
    hub()->presets()->setStoreExposure(true);
    PresetSettingDlg* dlg = presetDialog();
    child<QComboBox>(dlg, "presetCmb")->setCurrentIndex(99);
    QSignalSpy chain(hub()->presets(), &PresetController::restoreFinished);
    sim1.clearReceived();
    QTest::mouseClick(child<QPushButton>(dlg, "callBtn"), Qt::LeftButton);
    // The recall has to go out before the exposure step that belongs to it. The packets of the
    // chain after these two are not compared.
    QCOMPARE(commandsUpToMarker().mid(0, 2), Packets({ViscaCommands::recallPreset(100), ViscaCommands::setAeMode(1)}));
    QVERIFY(chain.wait(ConnectTimeout));
    QCOMPARE(chain.at(0).at(0).toInt(), 100);
    QCOMPARE(chain.at(0).at(1).toBool(), true);
    // Switched off again because later tests share this controller and compare exact packet lists.
    hub()->presets()->setStoreExposure(false);
}

void TstDialogs::presetDialogSetsPreset12()
{
    connectCameraOne();
    const QString id = hub()->currentCamera()->getCameraId();
    // Preset 12 has no button among mem1 to mem9, so storing its name must leave these nine texts
    // as they are.
    QStringList buttons;
    for (int n = 1; n <= 9; ++n)
        buttons << child<QPushButton>(win, qPrintable(QStringLiteral("mem%1").arg(n)))->text();
    PresetSettingDlg* dlg = presetDialog();
    child<QComboBox>(dlg, "presetCmb")->setCurrentIndex(11);
    // A preset without a stored name shows its number instead.
    QCOMPARE(child<QLineEdit>(dlg, "presetEdit")->text(), QStringLiteral("12"));
    // A picture left over from earlier would let the existence check below pass without a new
    // snapshot.
    QFile::remove(getDownloadImagePath(id, 12));
    const QString name = QStringLiteral("Back Row \"wide\" / 東");
    child<QLineEdit>(dlg, "presetEdit")->setText(name);
    QSignalSpy snapshot(hub()->presets(), &PresetController::snapshotReady);
    sim1.clearReceived();
    QTest::mouseClick(child<QPushButton>(dlg, "setBtn"), Qt::LeftButton);

    QCOMPARE(commandsUpToMarker(), Packets({ViscaCommands::setPreset(12)}));
    QCOMPARE(settings()->getPresetName(id, 12), name);
    // The snapshot may already have arrived while the packets were collected. wait() reacts just
    // to a new signal, so the count is looked at first.
    QVERIFY(snapshot.count() > 0 || snapshot.wait(ConnectTimeout));
    QCOMPARE(snapshot.last().at(0).toInt(), 12);
    QVERIFY(QFile::exists(getDownloadImagePath(id, 12)));
    QVERIFY(child<QLabel>(dlg, "imgLbl")->styleSheet().contains(getDownloadImagePath(id, 12)));
    QStringList after;
    for (int n = 1; n <= 9; ++n)
        after << child<QPushButton>(win, qPrintable(QStringLiteral("mem%1").arg(n)))->text();
    QCOMPARE(after, buttons);
    // Shown again when the preset is chosen later.
    child<QComboBox>(dlg, "presetCmb")->setCurrentIndex(0);
    child<QComboBox>(dlg, "presetCmb")->setCurrentIndex(11);
    QCOMPARE(child<QLineEdit>(dlg, "presetEdit")->text(), name);
}

void TstDialogs::presetDialogSnapshotOfAnotherPresetChangesNothing()
{
    connectCameraOne();
    PresetSettingDlg* dlg = presetDialog();
    child<QComboBox>(dlg, "presetCmb")->setCurrentIndex(4);
    const QString shown = child<QLabel>(dlg, "imgLbl")->styleSheet();
    // Makes sure that preset 5 is really on display; with an empty label the comparison further
    // down would prove little.
    QVERIFY(shown.contains(QStringLiteral("5.jpg")));
    QSignalSpy snapshot(hub()->presets(), &PresetController::snapshotReady);
    hub()->presets()->setPreset(7, QStringLiteral("seven"));
    // Once this signal is out, the picture of preset 7 is ready, which is the moment a handler
    // that ignores the number would change the label.
    QVERIFY(snapshot.wait(ConnectTimeout));
    QCOMPARE(snapshot.last().at(0).toInt(), 7);
    QCOMPARE(child<QLabel>(dlg, "imgLbl")->styleSheet(), shown);
    // A name stored from elsewhere for the preset on display replaces the one in the field.
    hub()->presets()->savePresetSettings(5, QStringLiteral("from the browser"));
    QCOMPARE(child<QLineEdit>(dlg, "presetEdit")->text(), QStringLiteral("from the browser"));
    // Preset 6 is not on display, so its new name must leave the field alone.
    hub()->presets()->savePresetSettings(6, QStringLiteral("other"));
    QCOMPARE(child<QLineEdit>(dlg, "presetEdit")->text(), QStringLiteral("from the browser"));
}

void TstDialogs::presetDialogClearsPresetAndImage()
{
    connectCameraOne();
    const QString id = hub()->currentCamera()->getCameraId();
    settings()->setPresetName(id, 33, QStringLiteral("Pulpit"));
    PresetExposure exposure = settings()->presetExposure(id, 33);
    // A value other than the default, so that the last comparison with an empty PresetExposure
    // cannot pass unless the clearing took place.
    exposure.hue = 9;
    settings()->setPresetExposure(id, 33, exposure);
    QFile picture(getDownloadImagePath(id, 33));
    // An empty file is enough, as just its existence is checked.
    QVERIFY(picture.open(QIODevice::WriteOnly));
    picture.close();
    PresetSettingDlg* dlg = presetDialog();
    child<QComboBox>(dlg, "presetCmb")->setCurrentIndex(32);
    QCOMPARE(child<QLineEdit>(dlg, "presetEdit")->text(), QStringLiteral("Pulpit"));
    sim1.clearReceived();

    QTest::mouseClick(child<QPushButton>(dlg, "clearImageBtn"), Qt::LeftButton);
    QVERIFY(!QFile::exists(getDownloadImagePath(id, 33)));
    // Clearing the image removed the file and sent no command, so the one expected packet comes
    // from this button, which also drops the name and the exposure.
    QTest::mouseClick(child<QPushButton>(dlg, "clearPresetBtn"), Qt::LeftButton);
    QCOMPARE(commandsUpToMarker(), Packets({ViscaCommands::clearPreset(33)}));
    QCOMPARE(settings()->getPresetName(id, 33), QString());
    QCOMPARE(settings()->presetExposure(id, 33), PresetExposure {});
}

void TstDialogs::presetDialogPad_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<PadPackets>("packets");
    // The row holds a function and not finished packets, because the speeds are set later, in
    // presetDialogPad(). Up passes 0 as pan speed and the model's tilt speed; the stop carries
    // both speeds.
    QTest::newRow("up") << "upBtn" << PadPackets([](const CameraHub* h) {
        return Packets {ViscaCommands::moveTopOnce(0, h->settingsModel()->tiltSpeed()),
                        ViscaCommands::stopMoving(h->settingsModel()->panSpeed(), h->settingsModel()->tiltSpeed())};
    });
    QTest::newRow("down") << "downBtn" << PadPackets([](const CameraHub* h) {
        return Packets {ViscaCommands::moveBottomOnce(0, h->settingsModel()->tiltSpeed()),
                        ViscaCommands::stopMoving(h->settingsModel()->panSpeed(), h->settingsModel()->tiltSpeed())};
    });
    // Left and right mirror the case above: the pan speed counts and the tilt speed is 0.
    QTest::newRow("left") << "leftBtn" << PadPackets([](const CameraHub* h) {
        return Packets {ViscaCommands::moveLeftOnce(h->settingsModel()->panSpeed(), 0),
                        ViscaCommands::stopMoving(h->settingsModel()->panSpeed(), h->settingsModel()->tiltSpeed())};
    });
    QTest::newRow("right") << "rightBtn" << PadPackets([](const CameraHub* h) {
        return Packets {ViscaCommands::moveRightOnce(h->settingsModel()->panSpeed(), 0),
                        ViscaCommands::stopMoving(h->settingsModel()->panSpeed(), h->settingsModel()->tiltSpeed())};
    });
    // Zooming ends with a stop of its own, which takes no speed.
    QTest::newRow("zoom in") << "inBtn" << PadPackets([](const CameraHub* h) {
        return Packets {ViscaCommands::zoomInOnce(h->settingsModel()->zoomSpeed()), ViscaCommands::stopZooming()};
    });
    QTest::newRow("zoom out") << "outBtn" << PadPackets([](const CameraHub* h) {
        return Packets {ViscaCommands::zoomOutOnce(h->settingsModel()->zoomSpeed()), ViscaCommands::stopZooming()};
    });
    QTest::newRow("home sends nothing on release")
        << "homeBtn" << PadPackets([](const CameraHub*) { return Packets {ViscaCommands::moveHome()}; });
}

void TstDialogs::presetDialogPad()
{
    QFETCH(QString, buttonName);
    QFETCH(PadPackets, packets);
    connectCameraOne();
    // Speeds other than the defaults, so a wrong list position shows.
    hub()->settingsModel()->setPanSpeedIndex(10);
    // Three different positions for pan, tilt and zoom, so that speeds taken from the wrong axis
    // would be noticed as well.
    hub()->settingsModel()->setTiltSpeedIndex(3);
    hub()->settingsModel()->setZoomSpeedIndex(6);
    PresetSettingDlg* dlg = presetDialog();
    sim1.clearReceived();
    auto* button = child<QPushButton>(dlg, qPrintable(buttonName));
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    // The expected packets are built here, after the speeds were set, so both sides use the same
    // model values.
    QCOMPARE(commandsUpToMarker(), packets(hub()));
}

void TstDialogs::presetDialogWithoutConnectionSendsNothing()
{
    // The camera's socket is open, but the window does not count it as connected.
    IPCamera direct(Cam1Address, "direct", Cam1Address, IPCamera::Ports {sim1.viscaPort(), sim1.httpPort()});
    QSignalSpy connected(&direct, &CameraWrapper::clientConnected);
    direct.connectCamera();
    QVERIFY(connected.wait(ConnectTimeout));
    hub()->setCurrentCamera(&direct);
    QVERIFY(!hub()->isConnected());
    const QString id = direct.getCameraId();
    settings()->setPresetName(id, 3, QStringLiteral("kept"));
    QFile picture(getDownloadImagePath(id, 3));
    QVERIFY(picture.open(QIODevice::WriteOnly));
    picture.close();
    // Pictures are requested over HTTP and would not show among the VISCA packets, so they are
    // counted apart. Comparing with the count taken before leaves out requests of earlier tests.
    const auto snapshots = [this] { return sim1.httpRequests().filter(QStringLiteral("snapshot")).size(); };
    const int snapshotsBefore = snapshots();
    sim1.clearReceived();

    PresetSettingDlg* dlg = presetDialog();
    // Chosen before the clicks, so the buttons aim at preset 3, which has a name and a picture to
    // lose.
    child<QComboBox>(dlg, "presetCmb")->setCurrentIndex(2);
    for (const char* name : {"setBtn", "callBtn", "clearImageBtn", "clearPresetBtn"})
        QTest::mouseClick(child<QPushButton>(dlg, name), Qt::LeftButton);
    for (const char* name : {"upBtn", "downBtn", "leftBtn", "rightBtn", "inBtn", "outBtn", "homeBtn"}) {
        QTest::mousePress(child<QPushButton>(dlg, name), Qt::LeftButton);
        QTest::mouseRelease(child<QPushButton>(dlg, name), Qt::LeftButton);
    }
    QCOMPARE(SimCommands::commandsUpToMarker(&sim1, &direct), Packets());
    QCOMPARE(snapshots(), snapshotsBefore);
    QCOMPARE(settings()->getPresetName(id, 3), QStringLiteral("kept"));
    QVERIFY(QFile::exists(getDownloadImagePath(id, 3)));
    hub()->setCurrentCamera(nullptr);
}

void TstDialogs::presetDialogLetsGoOnRebuild()
{
    connectCameraOne();
    PresetSettingDlg* dlg = presetDialog();
    auto* list = child<QComboBox>(dlg, "presetCmb");
    list->setCurrentIndex(1);
    QVERIFY(child<QLabel>(dlg, "imgLbl")->styleSheet().contains(QStringLiteral("2.jpg")));
    // Camera 1 is replaced by another address.
    DialogDriver<MultiCameras> driver([](MultiCameras* d) {
        d->addressEdit(1)->setText(QStringLiteral("127.0.0.64"));
        d->onOKClicked();
    });
    action(win, "actionMultiCameras")->trigger();
    QCOMPARE(driver.seen(), 1);
    // No camera any more: choosing a preset changes nothing shown.
    const QString shown = child<QLabel>(dlg, "imgLbl")->styleSheet();
    // Moves the list to preset 6 while no camera is there. When camera 1 is back the dialog must
    // go by the list as it is then, hence 6.jpg at the end and not 2.jpg.
    list->setCurrentIndex(5);
    QCOMPARE(child<QLabel>(dlg, "imgLbl")->styleSheet(), shown);
    // The simulator back in slot 1 and chosen again: the dialog shows the preset the list shows.
    init();
    connectCameraOne();
    QVERIFY(child<QLabel>(dlg, "imgLbl")->styleSheet().contains(QStringLiteral("6.jpg")));
}

// The order of the three objects matters. The environment is set up before the application starts,
// and the tests come last because their MessageBoxCloser installs a filter on qApp. Destruction
// runs the other way round, so that filter is removed while the application still exists.
int main(int argc, char** argv)
{
    TestEnvironment env;
    CamvelaApp app(argc, argv);
    TstDialogs tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_dialogs.moc"
