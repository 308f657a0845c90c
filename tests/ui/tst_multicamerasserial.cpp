/*
 * Checks that serial settings travel both ways: entries saved through AppSettings appear in the
 * MultiCameras widgets, and edits made there come back from getCameraEntries() after a click on
 * OK. The dialog numbers its slots from 1 and the entry lists from 0, so slot 2 is entries[1] and
 * slot 4 is stored[3].
 */
#include "base/appsettings.h"
#include "control/camerahub.h"
#include "ui/multicameras.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>

// The Multi Cameras dialog's serial choice: port, address and speed, loaded and stored.
class TestMultiCamerasSerial : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the test, so the QStandardPaths locations are already the test ones when the
    // first AppSettings is built.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void showsAndStoresTheSerialLine();
};

void TestMultiCamerasSerial::showsAndStoresTheSerialLine()
{
    AppSettings settings;
    QList<CameraEntry> entries;
    for (int i = 0; i < MultiCameras::SlotCount; ++i)
        entries.append(AppSettings::placeholderEntry(i + 1));
    entries[1].cameraId = QStringLiteral("/dev/ttyUSB3");
    entries[1].viscaTransport = ViscaTransportKind::Serial;
    entries[1].serialAddress = 5;
    entries[1].serialBaud = 38400;
    // Saved before the hub and the dialog exist, because the widgets are read right after
    // construction.
    settings.saveCameraEntries(entries);
    CameraHub hub(&settings);

    MultiCameras dialog(&hub);
    QCOMPARE(dialog.transportCombo(2)->currentText(), QStringLiteral("Serial"));
    QCOMPARE(dialog.serialPortCombo(2)->currentText(), QStringLiteral("/dev/ttyUSB3"));
    QCOMPARE(dialog.serialAddressSpin(2)->value(), 5);
    QCOMPARE(dialog.serialBaudCombo(2)->currentText(), QStringLiteral("38400"));
    QVERIFY(dialog.serialPortCombo(2)->isVisibleTo(&dialog));
    QVERIFY(!dialog.addressEdit(2)->isEnabled());
    // Other slots show no serial row until Serial is chosen.
    QVERIFY(!dialog.serialPortCombo(4)->isVisibleTo(&dialog));

    // Index 3 has to be the Serial entry, as stored[3] is compared with Serial below.
    dialog.transportCombo(4)->setCurrentIndex(3);
    QVERIFY(dialog.serialPortCombo(4)->isVisibleTo(&dialog));
    // A path typed rather than listed; the address cannot leave 1-7.
    dialog.serialPortCombo(4)->setCurrentText(QStringLiteral(" /dev/serial/by-id/usb-FTDI-if00 "));
    // Above the maximum, so the spin box clamps 9 to 7, which is what stored[3] must hold.
    dialog.serialAddressSpin(4)->setValue(9);
    dialog.serialBaudCombo(4)->setCurrentText(QStringLiteral("9600"));
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("multiDlgOK")), Qt::LeftButton);

    const QList<CameraEntry> stored = settings.getCameraEntries();
    QCOMPARE(stored[1].viscaTransport, ViscaTransportKind::Serial);
    QCOMPARE(stored[1].cameraId, QStringLiteral("/dev/ttyUSB3"));
    QCOMPARE(stored[1].serialAddress, 5);
    QCOMPARE(stored[1].serialBaud, 38400);
    QCOMPARE(stored[3].viscaTransport, ViscaTransportKind::Serial);
    // The blanks typed around the path are not stored.
    QCOMPARE(stored[3].cameraId, QStringLiteral("/dev/serial/by-id/usb-FTDI-if00"));
    QCOMPARE(stored[3].serialAddress, 7);
    QCOMPARE(stored[3].serialBaud, 9600);
}

QTEST_MAIN(TestMultiCamerasSerial)
#include "tst_multicamerasserial.moc"
