/*
 * Runs OnvifDiscovery against simulated cameras on loopback addresses, first by multicast and then
 * with a probe sent straight to one address. Both tests start a responder, attach a spy to
 * finished, start the probe and let the spy's wait drive the event loop until the search ends,
 * then compare what was found. The responder's own filter is checked by direct calls.
 */
#include "camera/onvif/onvifdiscovery.h"
#include "tests/onvif/discoverablecamera.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

class TestOnvifDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void findsCamerasByMulticastProbe()
    {
        // Fails instead of skipping, so a setup without the namespace can't pass unnoticed.
        if (!DiscoverableCamera::isolated())
            QFAIL("run inside an isolated network namespace (see tests/onvif/CMakeLists.txt): the probe is multicast");
        const auto a
            = DiscoverableCamera::start(QStringLiteral("127.0.0.201"), QStringLiteral("Stage Left"), true, 3702);
        const auto b
            = DiscoverableCamera::start(QStringLiteral("127.0.0.202"), QStringLiteral("PTZ 20X/Rear"), true, 3702);
        QVERIFY(a && b);
        OnvifDiscovery discovery;
        // Attached before start, so the signal can't be missed.
        QSignalSpy finished(&discovery, &OnvifDiscovery::finished);
        QVERIFY(discovery.start(1500));
        QVERIFY(!discovery.start(1500)); // one probe at a time
        // The 10000 ms are only an upper bound for a search started with 1500.
        QVERIFY(finished.wait(10000));
        QVector<OnvifDiscovery::Found> found = discovery.found();
        // Answers may arrive in either order, so they are sorted before being compared by index.
        std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.address < y.address; });
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[0].address, QStringLiteral("127.0.0.201"));
        // The port must be that of the camera's ONVIF service, not the 3702 used for discovery.
        QCOMPARE(found[0].port, a->onvif->port());
        QCOMPARE(found[0].name, QStringLiteral("Stage Left"));
        QCOMPARE(found[1].name, QStringLiteral("PTZ 20X/Rear"));
        QCOMPARE(found[1].hardware, QStringLiteral("PTZ 20X/Rear"));
        QCOMPARE(found[1].xaddr, QStringLiteral("http://127.0.0.202:%1/onvif/device_service").arg(b->onvif->port()));
    }

    void answerToAnotherProbeOrGarbageIsIgnored()
    {
        // Unicast on loopback: this part needs no namespace.
        const auto a = DiscoverableCamera::start(QStringLiteral("127.0.0.203"), QStringLiteral("Cam"), false, 0);
        QVERIFY(a);
        OnvifDiscovery discovery;
        // Has to be set before start, so that the probe goes to this one address.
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
