/*
 * Runs the camera search against two simulated ONVIF cameras on loopback addresses, once through
 * the web server's /cam/discover and once through the Multi Cameras dialog. The simulators, the
 * settings and the hub are made once and shared by both tests. The web test puts an HTTP server
 * and a probe counter around the hub, so it can tell how many multicast probes a number of
 * requests caused. The dialog test clicks the search button, picks from the resulting menu and
 * follows the choices through the slot widgets into the stored camera entries. Both pass the short
 * probe window to the code under test and wait for results with a far longer limit.
 */
#include "base/appsettings.h"
#include "control/camerahub.h"
#include "tests/onvif/discoverablecamera.h"
#include "tests/support/testenvironment.h"
#include "tests/web/rawhttpclient.h"
#include "ui/multicameras.h"
#include "web/cameraapi.h"
#include "web/httpserverwrapper.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QUdpSocket>

#include <algorithm>
#include <memory>
#include <tuple>

namespace {

// Short, so the tests do not wait the operator's three seconds.
constexpr int ProbeWindowMs = 800;
// An upper limit in milliseconds, not a delay: the waits end as soon as the answer is there. It
// has to stay well above ProbeWindowMs, since no full answer can be expected before the window
// closes.
constexpr int AnswerTimeout = 15000;
const QString CamA = QStringLiteral("127.0.0.211");
const QString CamB = QStringLiteral("127.0.0.212");
const QString NameA = QStringLiteral("Stage Left");
const QString NameB = QStringLiteral("PTZ 20X/Rear");

// Hears the probes sent to the group, as every camera does.
class ProbeCounter
{
public:
    // Returns false if either the bind or the group join fails. The port is shared because other
    // sockets on this machine listen for the same probes, and the join is needed because a bound
    // socket alone does not ask for the group's datagrams.
    bool listen()
    {
        if (!m_socket.bind(QHostAddress(QHostAddress::AnyIPv4), 3702,
                           QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)
            || !m_socket.joinMulticastGroup(QHostAddress(QStringLiteral("239.255.255.250"))))
            return false;
        // The socket is also the context object, so the connection ends with it and the captured
        // pointer is not used afterwards.
        QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this] {
            // Reads until nothing is pending, because several datagrams can stand behind a single
            // readyRead.
            while (m_socket.hasPendingDatagrams()) {
                // Matches the end of a Probe tag. An answer's "ProbeMatches>" does not contain
                // this text, so answers are not counted, and a datagram with both an opening and a
                // closing tag still counts once.
                if (m_socket.receiveDatagram().data().contains("Probe>"))
                    ++m_probes;
            }
        });
        return true;
    }
    int probes() const { return m_probes; }

private:
    QUdpSocket m_socket;
    int m_probes = 0;
};

QJsonObject expectedCamera(const DiscoverableCamera::Camera& c, const QString& address, const QString& name)
{
    const quint16 port = c.onvif->port();
    return {{QStringLiteral("address"), address},
            {QStringLiteral("port"), port},
            {QStringLiteral("name"), name},
            {QStringLiteral("hardware"), name},
            {QStringLiteral("xaddr"), QStringLiteral("http://%1:%2/onvif/device_service").arg(address).arg(port)}};
}

} // namespace

// Finding ONVIF cameras the ways an operator does: the web remote's /cam/discover over real HTTP,
// and the Multi Cameras dialog's "Find cameras", against two simulated cameras answering the
// multicast probe.
class TestOnvifDiscoveryRoutes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void discoverAnswersEveryRequestWaitingOnOneProbe();
    void findCamerasFillsTheFirstFreeSlots();

private:
    std::unique_ptr<DiscoverableCamera::Camera> a;
    std::unique_ptr<DiscoverableCamera::Camera> b;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<CameraHub> hub;
};

void TestOnvifDiscoveryRoutes::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so they can use the four members
    // without checking them.
    if (!DiscoverableCamera::isolated())
        QFAIL("run inside an isolated network namespace (see tests/onvif/CMakeLists.txt): the probe is multicast");
    a = DiscoverableCamera::start(CamA, NameA);
    b = DiscoverableCamera::start(CamB, NameB);
    QVERIFY(a && b);
    settings = std::make_unique<AppSettings>();
    // The hub gets a plain pointer to the settings. Members are destroyed in reverse order of
    // declaration, so the hub goes before the settings it points to.
    hub = std::make_unique<CameraHub>(settings.get());
}

void TestOnvifDiscoveryRoutes::discoverAnswersEveryRequestWaitingOnOneProbe()
{
    HttpServerWrapper web(settings.get());
    CameraApi api(hub.get(), settings.get(), nullptr, ProbeWindowMs);
    api.connectTo(&web);
    // Port 0 lets the system pick a free port, which is why the clients ask serverPort() for it.
    QVERIFY(web.turnOnServer(QStringLiteral("127.0.0.1"), 0));
    ProbeCounter counter;
    // The counter has to be listening before the first request, or it would miss the probe that
    // request starts.
    QVERIFY(counter.listen());

    // Two browsers ask while one probe runs; neither sends the API key: finding changes nothing.
    QVERIFY(settings->getWebKeyRequired());
    RawHttpClient first;
    RawHttpClient second;
    QVERIFY(first.connectTo(web.serverPort()));
    QVERIFY(second.connectTo(web.serverPort()));
    const QByteArray request = "GET /cam/discover HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // Both requests go out before either answer is awaited. Waiting for the first answer in
    // between would let its probe finish, and the second request would then need another one.
    first.send(request);
    second.send(request);
    QVERIFY(first.waitForResponses(1, AnswerTimeout));
    QVERIFY(second.waitForResponses(1, AnswerTimeout));
    QCOMPARE(counter.probes(), 1);

    // Listed by ascending address, the order the replies are sorted into below.
    const QJsonArray expected {expectedCamera(*a, CamA, NameA), expectedCamera(*b, CamB, NameB)};
    for (RawHttpClient* client : {&first, &second}) {
        const RawHttpClient::Response& r = client->responses().first();
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        const QJsonObject reply = QJsonDocument::fromJson(r.body).object();
        QCOMPARE(reply.value(QStringLiteral("status")).toString(), QStringLiteral("OK"));
        QVariantList cameras = reply.value(QStringLiteral("cameras")).toArray().toVariantList();
        // The cameras may answer in either order, so the list is sorted before it is compared. The
        // addresses differ only in their last digit, so comparing them as text is enough.
        std::sort(cameras.begin(), cameras.end(), [](const QVariant& x, const QVariant& y) {
            return x.toMap().value(QStringLiteral("address")).toString()
                < y.toMap().value(QStringLiteral("address")).toString();
        });
        QCOMPARE(QJsonArray::fromVariantList(cameras), expected);
    }

    // A later request is answered from a probe of its own.
    bool ok = false;
    const RawHttpClient::Response again = RawHttpClient::get(web.serverPort(), "/cam/discover", &ok);
    QVERIFY(ok);
    QCOMPARE(QJsonDocument::fromJson(again.body).object().value(QStringLiteral("cameras")).toArray().size(), 2);
    // The counter has run on since the first two requests, so 2 means exactly one more probe.
    QCOMPARE(counter.probes(), 2);
}

void TestOnvifDiscoveryRoutes::findCamerasFillsTheFirstFreeSlots()
{
    MultiCameras dialog(hub.get(), {QStringLiteral("PTZ USB")}, nullptr, ProbeWindowMs);
    dialog.show();
    // Slot 1 holds a camera typed by hand, slot 2 a USB camera, slot 3 one on a serial line: none is free.
    dialog.addressEdit(1)->setText(QStringLiteral("127.0.0.9"));
    dialog.usbRadio(2)->setChecked(true);
    dialog.transportCombo(3)->setCurrentIndex(3);
    dialog.serialPortCombo(3)->setCurrentText(QStringLiteral("/dev/ttyUSB0"));

    QTest::mouseClick(dialog.findCamerasButton(), Qt::LeftButton);
    // The button stays disabled while the search runs and is enabled again by the time the menu
    // exists, which is checked below.
    QVERIFY(!dialog.findCamerasButton()->isEnabled());
    QMenu* menu = nullptr;
    // The assignment is part of the retried condition, so the lookup is repeated until the menu
    // exists and the pointer is set when the wait succeeds.
    QTRY_VERIFY_WITH_TIMEOUT((menu = dialog.findChild<QMenu*>(QStringLiteral("foundCameras"))), AnswerTimeout);
    QVERIFY(dialog.findCamerasButton()->isEnabled());
    QStringList labels;
    for (QAction* action : menu->actions())
        labels << action->text();
    // Sorted because the menu order may follow the order of the answers. "PTZ 20X/Rear" sorts
    // before "Stage Left", so labelB is expected first.
    std::sort(labels.begin(), labels.end());
    const QString labelA = QStringLiteral("%1 (%2:%3)").arg(NameA, CamA).arg(a->onvif->port());
    const QString labelB = QStringLiteral("%1 (%2:%3)").arg(NameB, CamB).arg(b->onvif->port());
    QCOMPARE(labels, QStringList({labelB, labelA}));

    // A label that matches no action triggers nothing, and the slot checks below then fail.
    const auto choose = [menu](const QString& label) {
        for (QAction* action : menu->actions()) {
            if (action->text() == label)
                action->trigger();
        }
    };
    // B is chosen before A although its address is higher, so slot 4 for B and slot 5 for A show
    // that the order of choosing decides.
    choose(labelB);
    choose(labelA);
    QVERIFY(dialog.ipRadio(1)->isChecked());
    QCOMPARE(dialog.addressEdit(1)->text(), QStringLiteral("127.0.0.9"));
    QVERIFY(dialog.usbRadio(2)->isChecked());
    QVERIFY(dialog.ipRadio(3)->isChecked());
    for (const auto& [slot, address, port, name] :
         {std::make_tuple(4, CamB, b->onvif->port(), NameB), std::make_tuple(5, CamA, a->onvif->port(), NameA)}) {
        QVERIFY(dialog.onvifRadio(slot)->isChecked());
        QCOMPARE(dialog.addressEdit(slot)->text(), address);
        QCOMPARE(dialog.onvifPortSpin(slot)->value(), int(port));
        QCOMPARE(dialog.nameEdit(slot)->text(), name);
    }

    // What "OK" stores: ONVIF cameras at the found addresses and ports.
    dialog.onOKClicked();
    // The list counts from 0 and the dialog's slots from 1: at(2) is slot 3 with its serial line,
    // at(3) and at(4) are the found cameras, and at(5) is slot 6, which nobody filled.
    const QList<CameraEntry> stored = settings->getCameraEntries();
    QCOMPARE(stored.at(2).viscaTransport, ViscaTransportKind::Serial);
    QCOMPARE(stored.at(3).type, ONVIF_CAMERA);
    QCOMPARE(stored.at(3).cameraId, CamB);
    QCOMPARE(stored.at(3).onvifPort, b->onvif->port());
    QCOMPARE(stored.at(3).cameraName, NameB);
    QCOMPARE(stored.at(4).type, ONVIF_CAMERA);
    QCOMPARE(stored.at(4).cameraId, CamA);
    QCOMPARE(stored.at(5).type, IP_CAMERA);
}

int main(int argc, char** argv)
{
    // Made first and therefore destroyed last, so it surrounds the application and every settings
    // object the tests create.
    TestEnvironment env;
    QApplication app(argc, argv);
    TestOnvifDiscoveryRoutes tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_onvifdiscoveryroutes.moc"
