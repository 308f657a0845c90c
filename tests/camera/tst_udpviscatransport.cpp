/*
 * Runs a UdpViscaTransport over real loopback sockets against a simulated camera, or against a
 * plain QUdpSocket where a test needs control of each datagram. Link joins the two ends for most
 * tests: open() comes first, since it creates the transport and the spies, and then packets go out
 * through sendAll(), or through send() followed by drain(), which uses an inquiry as an end
 * marker. The commands that ran are read from the simulator, the datagrams from its server, the
 * replies and time-outs from the spies. Tests and data rows use loopback addresses of their own,
 * so traffic from one cannot reach another.
 */
#include "camera/visca/udpviscatransport.h"
#include "camera/visca/viscaudpheader.h"
#include "tests/camera/viscacommandtable.h"
#include "tests/support/logcapture.h"
#include "tools/camsim/camerasimulator.h"
#include "tools/camsim/simudpserver.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <algorithm>
#include <memory>

using Framing = UdpViscaTransport::Framing;
using Bytes = QList<QByteArray>;

namespace {

// An upper limit, not a delay: the waits return as soon as their signal or condition arrives.
constexpr int WaitMs = 15000;
// Compared as a whole datagram, zero sequence number included, so a RESET counts only with exactly
// these nine bytes.
const QByteArray Reset = QByteArray::fromHex("02 00 00 01 00 00 00 00 01");
const QByteArray PanTiltInquiry = QByteArray::fromHex("81 09 06 12 FF");

// Shortens just the resend interval, so tests with losses or a silent camera finish soon; the
// other settings keep their defaults.
ViscaUdpSession::Settings fastSettings()
{
    ViscaUdpSession::Settings settings;
    settings.resendIntervalMs = 40;
    return settings;
}

// Serves both as the input and as the expected result, in the order of the table.
Bytes goldenCommands()
{
    Bytes packets;
    for (const ViscaCommandCase& c : viscaCommandCases())
        packets.append(c.packet);
    return packets;
}

// The second byte tells the two kinds apart: 81 01 04 07 27 FF is a command, 81 09 06 12 FF an
// inquiry. The size check keeps at(1) in range and makes shorter packets count as no command.
bool isCommand(const QByteArray& packet) { return packet.size() > 1 && packet.at(1) != 0x09; }

// A simulated camera on its own loopback address and one transport talking to it.
struct Link
{
    // Declared first so that it is destroyed last: the spies go before the transport they watch,
    // and the transport before the camera it talks to.
    std::unique_ptr<CameraSimulator> sim = std::make_unique<CameraSimulator>();
    // Null until open() has the simulator listening; taken from the simulator and not deleted
    // here.
    SimUdpServer* server = nullptr;
    std::unique_ptr<UdpViscaTransport> transport;
    std::unique_ptr<QSignalSpy> replies;
    std::unique_ptr<QSignalSpy> timeouts;

    // Returns false if the simulator cannot listen or the transport does not report opened within
    // WaitMs; the other members are usable only after it returned true.
    bool open(Framing framing, const char* address)
    {
        const QHostAddress host(QString::fromLatin1(address));
        const bool header = framing == Framing::Header;
        // Port 0 asks for a free port, which is why the transport is given server->port() below.
        if (!(header ? sim->listenViscaUdp(host, 0) : sim->listenViscaUdpRaw(host, 0)))
            return false;
        server = header ? sim->viscaUdp() : sim->viscaUdpRaw();
        transport = std::make_unique<UdpViscaTransport>(framing, fastSettings());
        // The spies are connected before transport->open(), so nothing emitted while opening is
        // missed.
        replies = std::make_unique<QSignalSpy>(transport.get(), &ViscaTransport::received);
        timeouts = std::make_unique<QSignalSpy>(transport.get(), &UdpViscaTransport::timedOut);
        QSignalSpy opened(transport.get(), &ViscaTransport::opened);
        transport->open(host.toString(), server->port());
        // opened may be emitted inside open() itself. The count is looked at first because wait()
        // waits for a further emission and would run out.
        return opened.count() == 1 || opened.wait(WaitMs);
    }

    Bytes received() const
    {
        Bytes frames;
        for (const QList<QVariant>& args : *replies)
            frames.append(args.at(0).toByteArray());
        return frames;
    }

    // Everything sent before has finished once the answer to a pan/tilt inquiry (the only
    // 11-byte reply) sent after it is in: one message is in flight at a time, in order.
    bool drain()
    {
        // Counts afresh over the recorded replies each time, so it needs no state of its own.
        auto panTiltReplies = [this] {
            int count = 0;
            for (const QByteArray& frame : received())
                count += frame.size() == 11 ? 1 : 0;
            return count;
        };
        // Replies left from earlier drains are still recorded, so this one waits for the count to
        // rise, not for it to be above zero.
        const int before = panTiltReplies();
        transport->send(PanTiltInquiry);
        QElapsedTimer waited;
        waited.start();
        // wait() returns on any reply, such as an acknowledgement of an earlier command, so the
        // count is checked again each time. Subtracting the elapsed time keeps the whole loop
        // within WaitMs.
        while (panTiltReplies() == before && waited.elapsed() < WaitMs)
            replies->wait(WaitMs - int(waited.elapsed()));
        return panTiltReplies() > before;
    }

    // Sends in batches the queue takes, draining after each.
    bool sendAll(const Bytes& packets)
    {
        for (int i = 0; i < packets.size(); ++i) {
            transport->send(packets.at(i));
            // With 40 packets this drains after the 32nd and once more at the end; an exact
            // multiple of 32 ends with two drains. Each drain adds one pan/tilt reply to the
            // recorded ones.
            if ((i + 1) % 32 == 0 && !drain())
                return false;
        }
        return drain();
    }

    // Leaves out inquiries, the ones sent by drain() among them, so the result can be compared
    // directly with the commands a test sent.
    Bytes commandsRun() const
    {
        Bytes commands;
        for (const QByteArray& packet : sim->receivedPackets()) {
            if (isCommand(packet))
                commands.append(packet);
        }
        return commands;
    }
};

// Header datagrams as sent: RESETs and messages, each message numbered above the one before it
// and a resend carrying its message's number again.
void verifyHeaders(const Bytes& datagrams, int expectedResets)
{
    // A failing check returns from this function only: the calling test is marked as failed but
    // goes on with its next line.
    int resets = 0;
    std::optional<quint32> last;
    QByteArray lastPayload;
    for (const QByteArray& datagram : datagrams) {
        if (datagram == Reset) {
            ++resets;
            // A RESET starts the numbering over, so the next message is held to the first number
            // again.
            last.reset();
            continue;
        }
        const auto decoded = ViscaUdpHeader::decode(datagram);
        QVERIFY2(decoded, datagram.toHex(' ').constData());
        const quint16 type = decoded->header.type;
        // The type in the header has to agree with what the payload itself says it is.
        QCOMPARE(type,
                 isCommand(decoded->payload) ? quint16(ViscaUdpHeader::Command) : quint16(ViscaUdpHeader::Inquiry));
        const quint32 sequence = decoded->header.sequence;
        // For the numbers 1, 1, 2 the first must be the starting number, the second is a resend
        // and must repeat the first payload, and the third is a new message. A gap such as 1, 3
        // fails in the last branch.
        if (!last)
            QCOMPARE(sequence, ViscaUdpSession::FirstSequence);
        else if (sequence == *last)
            QCOMPARE(decoded->payload, lastPayload);
        else
            QCOMPARE(sequence, *last + 1);
        last = sequence;
        lastPayload = decoded->payload;
    }
    QCOMPARE(resets, expectedResets);
}

// What the camera holds, as its inquiry replies say it; fields of the same reply shape with
// different values, so a reply landing on the wrong inquiry shows.
QList<QPair<QByteArray, QByteArray>> statusInquiries()
{
    // Each reply holds the value that StatusSettings gives the field, so a change to one list
    // needs the same change in the other.
    return {
        {QByteArray::fromHex("81 09 04 A1 FF"), QByteArray::fromHex("90 50 00 00 00 03 FF")},
        {QByteArray::fromHex("81 09 04 A2 FF"), QByteArray::fromHex("90 50 00 00 00 05 FF")},
        {QByteArray::fromHex("81 09 04 4F FF"), QByteArray::fromHex("90 50 00 00 00 09 FF")},
        {QByteArray::fromHex("81 09 04 4B FF"), QByteArray::fromHex("90 50 00 00 00 0C FF")},
        {QByteArray::fromHex("81 09 04 39 FF"), QByteArray::fromHex("90 50 03 FF")},
        {QByteArray::fromHex("81 09 04 35 FF"), QByteArray::fromHex("90 50 05 FF")},
    };
}
// Sent after the golden commands, so that these values are the last ones set when the inquiries
// follow. For example, 81 01 04 A1 00 00 00 03 FF leads to the answer 90 50 00 00 00 03 FF.
const Bytes StatusSettings = {
    QByteArray::fromHex("81 01 04 A1 00 00 00 03 FF"), QByteArray::fromHex("81 01 04 A2 00 00 00 05 FF"),
    QByteArray::fromHex("81 01 04 4F 00 00 00 09 FF"), QByteArray::fromHex("81 01 04 39 03 FF"),
    QByteArray::fromHex("81 01 04 4B 00 00 00 0C FF"), QByteArray::fromHex("81 01 04 35 05 FF"),
};

} // namespace

// Lets the enum be a test data column for addColumn and QFETCH. The macro has to stand at global
// scope, outside the namespace above.
Q_DECLARE_METATYPE(UdpViscaTransport::Framing)

class TestUdpViscaTransport : public QObject
{
    Q_OBJECT

private slots:
    void everyCommandArrivesNumbered();
    void resetAfterSequenceError();
    void lossAndDuplicatesRunEachCommandOnce_data();
    void lossAndDuplicatesRunEachCommandOnce();
    void silentCameraTimesOutAndStrangersAreIgnored();
    void onlyTheCameraPortAnswers();
    void floodFromTheCameraIsBoundedAndSummarised();
    void takenLocalPortIsReported();
};

// On a link without losses the command list must come out complete and in order, with a single
// RESET ahead of the first numbered message and no time-out.
void TestUdpViscaTransport::everyCommandArrivesNumbered()
{
    Link link;
    QVERIFY(link.open(Framing::Header, "127.0.0.41"));
    QVERIFY(link.sendAll(goldenCommands()));
    QCOMPARE(link.commandsRun(), goldenCommands());
    const Bytes datagrams = link.server->receivedDatagrams();
    QCOMPARE(datagrams.first(), Reset);
    verifyHeaders(datagrams, 1);
    QCOMPARE(link.timeouts->count(), 0);
}

void TestUdpViscaTransport::resetAfterSequenceError()
{
    Link link;
    QVERIFY(link.open(Framing::Header, "127.0.0.42"));
    // The opening RESET must be in before the failure is set up, so that the failure meets the
    // zoom message.
    QTRY_COMPARE_WITH_TIMEOUT(link.server->resetCount(), 1, WaitMs);
    link.server->failNextSequence();
    const QByteArray zoom = QByteArray::fromHex("81 01 04 07 27 FF");
    link.transport->send(zoom);
    QVERIFY(link.drain());
    // One RESET from opening and one from recovering after the refused number.
    QCOMPARE(link.server->resetCount(), 2);
    // The zoom message travels twice but runs once, as the refused one was not executed.
    QCOMPARE(link.commandsRun(), Bytes {zoom});
    const Bytes datagrams = link.server->receivedDatagrams();
    // The second zoom carries number 1 again because the RESET before it restarted the numbering.
    // mid() leaves out the drain's inquiry, which verifyHeaders() still checks.
    QCOMPARE(datagrams.mid(0, 4),
             (Bytes {Reset, ViscaUdpHeader::encode(ViscaUdpHeader::Command, 1, zoom), Reset,
                     ViscaUdpHeader::encode(ViscaUdpHeader::Command, 1, zoom)}));
    verifyHeaders(datagrams, 2);
}

void TestUdpViscaTransport::lossAndDuplicatesRunEachCommandOnce_data()
{
    QTest::addColumn<UdpViscaTransport::Framing>("framing");
    QTest::addColumn<bool>("fixedSequence");
    QTest::addColumn<QString>("address");
    QTest::newRow("header") << Framing::Header << false << QStringLiteral("127.0.0.43");
    // The camera puts the same number in its replies whatever message they answer, so the number
    // cannot tell which message a reply belongs to.
    QTest::newRow("header, camera answers with a fixed number")
        << Framing::Header << true << QStringLiteral("127.0.0.44");
    QTest::newRow("raw") << Framing::Raw << false << QStringLiteral("127.0.0.45");
}

void TestUdpViscaTransport::lossAndDuplicatesRunEachCommandOnce()
{
    QFETCH(UdpViscaTransport::Framing, framing);
    QFETCH(bool, fixedSequence);
    QFETCH(QString, address);

    Link link;
    QVERIFY(link.open(framing, address.toLatin1().constData()));
    // 20 % lost each way, every third reply twice.
    link.server->setDropIncoming(5);
    // The server exists only once open() has succeeded, so losses and duplicates can be set no
    // earlier.
    link.server->setDropOutgoing(5);
    link.server->setDuplicateReplies(3);
    if (fixedSequence)
        link.server->setFixedReplySequence(0);

    const Bytes commands = goldenCommands() + StatusSettings;
    QVERIFY(link.sendAll(commands));
    // Equality of the whole lists catches both errors: a lost command would be missing, and a
    // resent one that ran again would appear twice.
    QCOMPARE(link.commandsRun(), commands);

    Bytes inquiries;
    Bytes expected;
    // Four rounds of six make 24 inquiries. That is below the 32 at which sendAll() drains in
    // between, so just one pan/tilt reply is mixed in, as the last.
    for (int round = 0; round < 4; ++round) {
        for (const auto& inquiry : statusInquiries()) {
            inquiries.append(inquiry.first);
            expected.append(inquiry.second);
        }
    }
    // Drops the acknowledgements, completions and drain replies of the command phase, leaving room
    // for the inquiry answers alone.
    link.replies->clear();
    QVERIFY(link.sendAll(inquiries));
    Bytes answers = link.received();
    answers.removeLast(); // the drain's pan/tilt reply
    // A duplicate taken as a new answer would shift the ones behind it and show up here.
    QCOMPARE(answers, expected);
    QCOMPARE(link.timeouts->count(), 0);
    // Raw datagrams are bare VISCA packets with no header to decode.
    if (framing == Framing::Header)
        verifyHeaders(link.server->receivedDatagrams(), 1);
}

void TestUdpViscaTransport::silentCameraTimesOutAndStrangersAreIgnored()
{
    Link link;
    QVERIFY(link.open(Framing::Raw, "127.0.0.46"));
    // The simulator stops answering, but its server goes on recording datagrams, which the last
    // check of this test needs.
    link.sim->setSilent(true);
    const QByteArray inquiry = QByteArray::fromHex("81 09 04 47 FF");
    link.transport->send(inquiry);
    // Another host answers in the camera's place.
    QUdpSocket stranger;
    // The flood test accepts these same reply bytes as the answer to this inquiry, so here it is
    // the sender that makes them not count.
    QVERIFY(stranger.bind(QHostAddress(QStringLiteral("127.0.0.47")), 0));
    stranger.writeDatagram(QByteArray::fromHex("90 50 01 02 03 04 FF"), QHostAddress(QStringLiteral("127.0.0.1")),
                           link.transport->localPort());
    // Waiting runs the event loop, so the stranger's datagram is handled during the same wait that
    // ends with the time-out.
    QVERIFY(link.timeouts->wait(WaitMs));
    QCOMPARE(link.timeouts->first().at(0).toByteArray(), inquiry);
    QCOMPARE(link.replies->count(), 0);
    // Four sends: the first and three resends.
    QCOMPARE(link.server->receivedDatagrams(), (Bytes {inquiry, inquiry, inquiry, inquiry}));
}

void TestUdpViscaTransport::onlyTheCameraPortAnswers()
{
    Link link;
    QVERIFY(link.open(Framing::Raw, "127.0.0.49"));
    link.sim->setSilent(true);
    const QByteArray inquiry = QByteArray::fromHex("81 09 04 47 FF");
    link.transport->send(inquiry);
    // The camera's own address, from another port: a well-formed reply that must not count.
    QUdpSocket sameHost;
    QVERIFY(sameHost.bind(QHostAddress(QStringLiteral("127.0.0.49")), 0));
    // Guards the premise of the test: with the same port the reply would rightly be accepted.
    QVERIFY(sameHost.localPort() != link.server->port());
    sameHost.writeDatagram(QByteArray::fromHex("90 50 01 02 03 04 FF"), QHostAddress(QStringLiteral("127.0.0.1")),
                           link.transport->localPort());
    QVERIFY(link.timeouts->wait(WaitMs));
    QCOMPARE(link.replies->count(), 0);

    // The camera's port still answers.
    link.sim->setSilent(false);
    QVERIFY(link.drain());
    // The one reply is the drain's own, so the stray datagram did not surface later either.
    QCOMPARE(link.received().size(), 1);
}

void TestUdpViscaTransport::floodFromTheCameraIsBoundedAndSummarised()
{
    // A stand-in camera that sends whatever the test wants from the camera's address and port.
    QUdpSocket camera;
    QVERIFY(camera.bind(QHostAddress(QStringLiteral("127.0.0.50")), 0));
    UdpViscaTransport transport(Framing::Raw, fastSettings());
    QSignalSpy replies(&transport, &ViscaTransport::received);
    QSignalSpy opened(&transport, &ViscaTransport::opened);
    transport.open(QStringLiteral("127.0.0.50"), camera.localPort());
    QVERIFY(opened.count() == 1 || opened.wait(WaitMs));
    const QHostAddress to(QStringLiteral("127.0.0.1"));

    LogCapture log;
    // Finds the lines by their wording, so a change to the log text in the transport has to be
    // made here too.
    const auto summaries = [&log] {
        QStringList found;
        for (const QString& line : log.messages()) {
            if (line.contains(QLatin1String("dropped as no VISCA reply")))
                found << line;
        }
        return found;
    };
    // Small, but more frames than a camera ever sends at once: dropped, and the first drop is told.
    camera.writeDatagram(QByteArray::fromHex("90 41 FF 90 51 FF 90 41 FF 90 51 FF 90 41 FF"), to,
                         transport.localPort());
    QTRY_COMPARE_WITH_TIMEOUT(summaries().size(), 1, WaitMs);
    // Five frames of three bytes give the 15 bytes.
    QVERIFY(summaries().first().contains(QLatin1String("1 datagram(s), 15 bytes")));

    // The largest datagrams of 90 FF, 32,753 frames each: none reaches the session, none costs a line.
    QByteArray frames;
    // 32,753 times two bytes is 65,506, just under the 65,507 bytes that a UDP datagram can carry
    // over IPv4.
    for (int i = 0; i < 32753; ++i)
        frames += QByteArray::fromHex("90 FF");
    int sent = 0;
    // The system may refuse a datagram when its buffers are full, so the fully sent ones are
    // counted and a single one is enough.
    for (int i = 0; i < 50; ++i)
        sent += camera.writeDatagram(frames, to, transport.localPort()) == frames.size() ? 1 : 0;
    QVERIFY(sent > 0);
    // The answer to an inquiry sent after the flood is still taken.
    transport.send(QByteArray::fromHex("81 09 04 47 FF"));
    // Polling runs the event loop, which lets the transport work through the flood and send its
    // inquiry.
    QTRY_VERIFY_WITH_TIMEOUT(camera.hasPendingDatagrams(), WaitMs);
    QCOMPARE(camera.receiveDatagram().data(), QByteArray::fromHex("81 09 04 47 FF"));
    const QByteArray reply = QByteArray::fromHex("90 50 01 02 03 04 FF");
    camera.writeDatagram(reply, to, transport.localPort());
    // Exactly one reply: had a frame of the flood been passed on, the count would be higher.
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, WaitMs);
    QCOMPARE(replies.first().at(0).toByteArray(), reply);

    // The flood is told once more when the link closes (the system may have dropped some of it).
    transport.close();
    // One line for the first drop and one at closing; nothing was logged in between for the 50
    // datagrams.
    QCOMPARE(summaries().size(), 2);
    QVERIFY(log.messages().size() < 20);
}

void TestUdpViscaTransport::takenLocalPortIsReported()
{
    QUdpSocket holder;
    // DontShareAddress makes the port exclusive, so the transport's own bind to it must fail.
    QVERIFY(holder.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0, QAbstractSocket::DontShareAddress));
    UdpViscaTransport transport(Framing::Header);
    transport.setLocalPort(holder.localPort());
    QSignalSpy failed(&transport, &ViscaTransport::failed);
    QSignalSpy opened(&transport, &ViscaTransport::opened);
    transport.open(QStringLiteral("127.0.0.48"), UdpViscaTransport::HeaderPort);
    // Checked without waiting, so the failure has to be emitted inside open().
    QCOMPARE(failed.count(), 1);
    // The message must name the port, so that a user can tell which one is taken.
    QVERIFY(failed.first().at(0).toString().contains(QString::number(holder.localPort())));
    QCOMPARE(opened.count(), 0);
    QVERIFY(!transport.isOpen());
}

// Runs with a QCoreApplication, which gives the sockets an event loop without needing a display.
// The .moc include below is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestUdpViscaTransport)
#include "tst_udpviscatransport.moc"
