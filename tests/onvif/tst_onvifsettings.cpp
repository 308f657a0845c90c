/*
 * Checks how the settings of an ONVIF camera travel between the stored list, the credential store,
 * the camera factory and the JSON camera list. One sample entry without a password is the
 * reference: the tests add the password separately and then compare what comes back with that
 * entry. The recurring rule is that a password can be set and used but does not appear in the
 * settings file or in the JSON reply. A table of JSON variants then shows which ONVIF fields the
 * list parser accepts and which values it fills in.
 */
#include "base/appsettings.h"
#include "camera/camerafactory.h"
#include "camera/cameralistjson.h"
#include "camera/onvif/onvifcamera.h"
#include "tests/support/testenvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace {

// The tests search the settings file and the JSON reply for this text, so it must be something
// that would not occur there for another reason.
const QString Password = QStringLiteral("kept-0ut-of-files");

// The password is left unset on purpose, so the entry can be compared with one read back from the
// settings. Port 8080 differs from the 80 that the parser rows expect when no port is given, so a
// lost port would show.
CameraEntry onvifEntry()
{
    CameraEntry entry;
    entry.type = ONVIF_CAMERA;
    entry.cameraId = QStringLiteral("127.0.0.191");
    entry.cameraName = QStringLiteral("Balcony");
    entry.deviceName = QStringLiteral("127.0.0.191");
    entry.onvifPort = 8080;
    entry.onvifUser = QStringLiteral("admin");
    entry.onvifProfile = QStringLiteral("Profile_2");
    return entry;
}

// Puts the given object in slot 1 and fills the rest up to SlotCount with the same harmless
// entries, so that whether the list is accepted depends on the first object alone.
QJsonArray eightSlots(const QJsonObject& first)
{
    QJsonArray array {first};
    for (int i = 2; i <= CameraListJson::SlotCount; ++i)
        array.append(QJsonObject {{QStringLiteral("camId"), QStringLiteral("0.0.0.0")},
                                  {QStringLiteral("name"), QStringLiteral("Camera%1").arg(i)},
                                  {QStringLiteral("isUsb"), false}});
    return array;
}

} // namespace

class TestOnvifSettings : public QObject
{
    Q_OBJECT

private slots:
    void listKeepsOnvifCamerasAndNotTheirPasswords()
    {
        // Lives for the whole function because the second AppSettings below has to find what the
        // first one stored.
        TestEnvironment env;
        QByteArray ini;
        {
            AppSettings settings;
            CameraEntry entry = onvifEntry();
            entry.onvifPassword = Password;
            // The password goes in as part of the entry but comes back only through
            // onvifPassword(), looked up by the camera's address. The entry read back has none.
            settings.saveCameraEntries({entry, AppSettings::placeholderEntry(2)});
            const QList<CameraEntry> back = settings.getCameraEntries();
            QCOMPARE(back.size(), 2);
            QVERIFY(back.first() == onvifEntry());
            QVERIFY(!back.first().onvifPassword);
            QCOMPARE(settings.onvifPassword(entry.cameraId), Password);
            // Finishes pending credential writes while this settings object still exists, since
            // the one made later has to read the password from the store.
            settings.flushCredentialWrites();
            settings.setOnvifPresetToken(entry.cameraId, 4, QStringLiteral("Preset_9"));
            QCOMPARE(settings.onvifPresetToken(entry.cameraId, 4), QStringLiteral("Preset_9"));
        }
        // Read after the inner block has destroyed the first settings object, so the bytes are
        // those a finished run leaves behind.
        QFile file(AppSettings::settingsFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        ini = file.readAll();
        // Entries are numbered from 1 in the file, and the doubled backslash is a single one
        // there: the text searched for is 1\cameratype=2.
        QVERIFY(ini.contains("1\\cameratype=2"));
        QVERIFY(ini.contains("1\\onvifport=8080"));
        QVERIFY(ini.contains("1\\onvifuser=admin"));
        QVERIFY(ini.contains("1\\onvifprofile=Profile_2"));
        // The preset token is not part of the list entry; its key is made from the camera address
        // and the preset number, here 4.
        QVERIFY(ini.contains("127.0.0.191_4_onviftoken=Preset_9"));
        QVERIFY(!ini.contains(Password.toUtf8()));

        // A new run finds the password in the credential store.
        AppSettings again;
        QCOMPARE(again.getCameraEntries().first().onvifUser, QStringLiteral("admin"));
        // Retried, because the password may become available only some time after the settings
        // object is made.
        QTRY_COMPARE(again.onvifPassword(onvifEntry().cameraId), Password);
    }

    void factoryMakesAndDescribesOnvifCameras()
    {
        TestEnvironment env;
        AppSettings settings;
        CameraFactory factory;
        factory.setSettings(&settings);
        // The entry given to the factory carries no password, so hasPassword() can only be true if
        // it was looked up in these settings by address.
        settings.setOnvifPassword(onvifEntry().cameraId, Password);
        std::unique_ptr<CameraWrapper> camera(factory.createCamera(onvifEntry()));
        auto* onvif = qobject_cast<OnvifCamera*>(camera.get());
        QVERIFY(onvif);
        QCOMPARE(onvif->config().port, quint16(8080));
        QVERIFY(onvif->hasPassword());
        QVERIFY(factory.entryOf(camera.get()) == onvifEntry());

        QJsonObject reply;
        // The reply says only whether there is a password, through hasPassword; the search of the
        // whole document below covers every other field as well.
        CameraListJson::addCameraSettings(&reply, {camera.get()}, {});
        const QJsonObject cam = reply.value(QStringLiteral("camList")).toArray().first().toObject();
        QCOMPARE(cam.value(QStringLiteral("protocol")).toString(), QStringLiteral("onvif"));
        QCOMPARE(cam.value(QStringLiteral("onvifPort")).toInt(), 8080);
        QCOMPARE(cam.value(QStringLiteral("onvifUser")).toString(), QStringLiteral("admin"));
        QCOMPARE(cam.value(QStringLiteral("hasPassword")).toBool(), true);
        QVERIFY(!QJsonDocument(reply).toJson().contains(Password.toUtf8()));
    }

    // Each row holds only the fields that are laid over a plain camera object. For rejected rows
    // the type, port and password columns are fillers that are not compared.
    void savedListReadsTheOnvifFields_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("password"); // "-" = none handed in
        QTest::newRow("no protocol is visca") << QJsonObject {} << true << int(IP_CAMERA) << 80 << "-";
        QTest::newRow("onvif with all fields")
            << QJsonObject {{"protocol", "onvif"}, {"onvifPort", 8000}, {"onvifUser", "u"}, {"onvifPassword", "p"}}
            << true << int(ONVIF_CAMERA) << 8000 << "p";
        // This row and the next differ in one point: a missing onvifPassword leaves the optional
        // empty, shown as "-", while an empty string is a value of its own and means that the
        // password is cleared.
        QTest::newRow("onvif, password kept")
            << QJsonObject {{"protocol", "onvif"}, {"onvifUser", "u"}} << true << int(ONVIF_CAMERA) << 80 << "-";
        QTest::newRow("onvif, password cleared")
            << QJsonObject {{"protocol", "onvif"}, {"onvifPassword", ""}} << true << int(ONVIF_CAMERA) << 80 << "";
        // 70000 is above 65535, the highest port. Cut down to 16 bits it would become 4464 and
        // look valid, so the range has to be checked before any conversion.
        QTest::newRow("port out of range")
            << QJsonObject {{"protocol", "onvif"}, {"onvifPort", 70000}} << false << 0 << 0 << "-";
        QTest::newRow("port not a number")
            << QJsonObject {{"protocol", "onvif"}, {"onvifPort", "80"}} << false << 0 << 0 << "-";
        QTest::newRow("unknown protocol") << QJsonObject {{"protocol", "ndi"}} << false << 0 << 0 << "-";
        QTest::newRow("usb cannot be onvif")
            << QJsonObject {{"protocol", "onvif"}, {"isUsb", true}} << false << 0 << 0 << "-";
        QTest::newRow("user not a string")
            << QJsonObject {{"protocol", "onvif"}, {"onvifUser", 5}} << false << 0 << 0 << "-";
    }

    void savedListReadsTheOnvifFields()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(bool, accepted);
        QFETCH(int, type);
        QFETCH(int, port);
        QFETCH(QString, password);
        QJsonObject first {{"camId", "127.0.0.192"}, {"name", "Cam"}, {"isUsb", false}};
        // insert() replaces a key that is already there, which is how the USB row turns isUsb from
        // false to true.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            first.insert(it.key(), it.value());
        QList<CameraEntry> entries;
        QCOMPARE(CameraListJson::parseSaveArray(eightSlots(first), &entries), accepted);
        // After a refusal only the return value counts; the entries are not looked at.
        if (!accepted)
            return;
        QCOMPARE(int(entries.first().type), type);
        QCOMPARE(int(entries.first().onvifPort), port);
        QCOMPARE(entries.first().onvifPassword.value_or(QStringLiteral("-")), password);
    }
};

QTEST_GUILESS_MAIN(TestOnvifSettings)
#include "tst_onvifsettings.moc"
