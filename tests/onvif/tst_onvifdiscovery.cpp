#include "camera/onvif/onvifdiscovery.h"
#include "tools/camsim/camerasimulator.h"
#include "tools/camsim/simonvifserver.h"

#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Multicast leaves this machine unless the test runs in a namespace of its own with only loopback.
bool isolated()
{
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        if (nic.flags().testFlag(QNetworkInterface::IsUp) && !nic.flags().testFlag(QNetworkInterface::IsLoopBack))
            return false;
    }
    return true;
}

struct Camera
{
    CameraSimulator sim;
    std::unique_ptr<SimOnvifServer> onvif;
};

std::unique_ptr<Camera> camera(const QString& address, const QString& name, bool group, quint16 discoveryPort)
{
    auto c = std::make_unique<Camera>();
    if (!c->sim.listen(QHostAddress(address), 0, 0))
        return nullptr;
    SimOnvifHandler::Options options;
    options.deviceName = name;
    options.serialNumber = address;
    CameraSimulator* sim = &c->sim;
    c->onvif = std::make_unique<SimOnvifServer>(
        sim->model(), [sim] { return sim->modelTime(); }, options);
    if (!c->onvif->listen(QHostAddress(address), 0) || !c->onvif->listenDiscovery(discoveryPort, group))
        return nullptr;
    return c;
}

} // namespace

class TestOnvifDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void findsCamerasByMulticastProbe()
    {
        if (!isolated())
            QFAIL("run inside an isolated network namespace (see tests/onvif/CMakeLists.txt): the probe is multicast");
        const auto a = camera(QStringLiteral("127.0.0.201"), QStringLiteral("Stage Left"), true, 3702);
        const auto b = camera(QStringLiteral("127.0.0.202"), QStringLiteral("PTZ 20X/Rear"), true, 3702);
        QVERIFY(a && b);
        OnvifDiscovery discovery;
        QSignalSpy finished(&discovery, &OnvifDiscovery::finished);
        QVERIFY(discovery.start(1500));
        QVERIFY(!discovery.start(1500)); // one probe at a time
        QVERIFY(finished.wait(10000));
        QVector<OnvifDiscovery::Found> found = discovery.found();
        std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.address < y.address; });
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[0].address, QStringLiteral("127.0.0.201"));
        QCOMPARE(found[0].port, a->onvif->port());
        QCOMPARE(found[0].name, QStringLiteral("Stage Left"));
        QCOMPARE(found[1].name, QStringLiteral("PTZ 20X/Rear"));
        QCOMPARE(found[1].hardware, QStringLiteral("PTZ 20X/Rear"));
        QCOMPARE(found[1].xaddr, QStringLiteral("http://127.0.0.202:%1/onvif/device_service").arg(b->onvif->port()));
    }

    void answerToAnotherProbeOrGarbageIsIgnored()
    {
        // Unicast on loopback: this part needs no namespace.
        const auto a = camera(QStringLiteral("127.0.0.203"), QStringLiteral("Cam"), false, 0);
        QVERIFY(a);
        OnvifDiscovery discovery;
        discovery.setTarget(QHostAddress(QStringLiteral("127.0.0.203")), a->onvif->discoveryPort());
        QSignalSpy finished(&discovery, &OnvifDiscovery::finished);
        QVERIFY(discovery.start(800));
        QVERIFY(finished.wait(10000));
        QCOMPARE(discovery.found().size(), 1);
        QCOMPARE(discovery.found().first().address, QStringLiteral("127.0.0.203"));
        // The responder ignores what is not a probe for a video transmitter.
        QVERIFY(a->onvif->handler().probeMatch("<not-xml").isEmpty());
        QVERIFY(a->onvif->handler()
                    .probeMatch("<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
                                "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><e:Body><d:Probe>"
                                "<d:Types>x:Printer</d:Types></d:Probe></e:Body></e:Envelope>")
                    .isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOnvifDiscovery)
#include "tst_onvifdiscovery.moc"
