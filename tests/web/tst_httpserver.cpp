/*
 * Drives one HttpServer through real loopback sockets and checks keep-alive, pipelining, size
 * limits, the number of places for connections and the timeouts. init() starts a server with
 * default limits before each test function or data row; a test that needs other limits calls
 * start() again, which replaces that server. The handler installed by start() picks its behaviour
 * from the path and leaves its traces in m_handled and m_held. The server object lives on the
 * test's thread, so waiting on a client also turns the event loop that delivers its requests.
 */
#include "rawhttpclient.h"
#include "web/http/httprequest.h"
#include "web/http/httpresponse.h"
#include "web/http/httpserver.h"

#include <QHostAddress>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

// The HTTP layer alone, over loopback, with a handler that echoes the path. "/late" answers from a
// timer, after the requests behind it were already read.
class TestHttpServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keepAliveServesSequentialRequests();
    void pipelinedRequestsAnsweredInOrder();
    void connectionRules_data();
    void connectionRules();
    void limitsAnswerAndClose_data();
    void limitsAnswerAndClose();
    void headAnswersWithoutBody();
    void clientThatDoesNotReadHoldsBackItsRequests();
    void idleConnectionsGiveWayToActiveClients();
    void placesOfBusyClientsAreKept();
    void slowHeadersAreCutOff_data();
    void slowHeadersAreCutOff();
    void silentConnectionIsClosed();
    void idleKeepAliveIsClosed();
    void busyKeepAliveOutlivesTheIdleTime();
    void stopListeningClosesConnections();

private:
    void start(const HttpLimits& limits = HttpLimits());

    std::unique_ptr<HttpServer> m_server;
    // Chosen by the system at each start(), so clients must read it after start() and not keep an
    // earlier value.
    quint16 m_port = 0;
    // Counts requests that reached the handler, including those not answered yet.
    int m_handled = 0;
    // "/hold" answers only when the test says so.
    QList<QPointer<HttpResponse>> m_held;
};

void TestHttpServer::init() { start(); }

void TestHttpServer::cleanup() { m_server.reset(); }

// Builds the new server completely before the assignment destroys the previous one. The limits are
// set before listen(), so no connection is accepted under other values.
void TestHttpServer::start(const HttpLimits& limits)
{
    m_server = std::make_unique<HttpServer>();
    m_server->setLimits(limits);
    m_handled = 0;
    m_held.clear();
    connect(m_server.get(), &HttpServer::newRequest, this, [this](HttpRequest* req, HttpResponse* resp) {
        resp->addHeader("Content-Type", "text/plain");
        const QByteArray path = req->url().path().toUtf8();
        ++m_handled;
        if (path == "/big") {
            resp->end(QByteArray(1024 * 1024, 'B'));
            return;
        }
        if (path == "/hold") {
            // Held through a QPointer, which turns null if the response is destroyed before the
            // test answers it.
            m_held.append(resp);
            return;
        }
        if (path == "/late") {
            QPointer<HttpResponse> later(resp);
            // Using resp as the timer's context drops the callback when the response dies first.
            // The 50 ms leave time for requests sent in the same write to be read while this one
            // is still open.
            QTimer::singleShot(50, resp, [later] {
                if (later)
                    later->end("late");
            });
            return;
        }
        // Echoes the path without its query, so a client can tell which request an answer belongs
        // to.
        resp->end(path);
    });
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    m_port = m_server->serverPort();
}

void TestHttpServer::keepAliveServesSequentialRequests()
{
    RawHttpClient client;
    QVERIFY(client.connectTo(m_port));
    for (int i = 1; i <= 3; ++i) {
        client.send("GET /r" + QByteArray::number(i) + " HTTP/1.1\r\nHost: x\r\n\r\n");
        // The number is the total received on this connection, not the number of new answers, so
        // it grows with i.
        QVERIFY(client.waitForResponses(i));
        QCOMPARE(client.responses().last().body, "/r" + QByteArray::number(i));
        // "/r1" to "/r3" are three bytes each.
        QCOMPARE(client.responses().last().header("Content-Length"), QByteArray("3"));
        // HTTP/1.1 connections persist by default, so an answer that keeps the connection open
        // says nothing about it.
        QVERIFY(client.responses().last().header("Connection").isEmpty());
    }
    QCOMPARE(client.socket().state(), QAbstractSocket::ConnectedState);
    // One connection after three answers shows that none of them came over a reconnect.
    QCOMPARE(m_server->connectionCount(), 1);
}

void TestHttpServer::pipelinedRequestsAnsweredInOrder()
{
    RawHttpClient client;
    QVERIFY(client.connectTo(m_port));
    // Six requests in one write. The first answer is ready 50 ms later than those for "/b" and
    // "/c", so the order on the wire must come from the server and not from the order in which
    // handlers finish.
    client.send("GET /late HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\nGET /c HTTP/1.1\r\n\r\nGET /late HTTP/1.1\r\n\r\n"
                "GET /e HTTP/1.1\r\nConnection: close\r\n\r\nGET /never HTTP/1.1\r\n\r\n");
    QVERIFY(client.waitForClose());
    // Five and not six: "/e" asks to close, so "/never", already sent behind it, gets no answer.
    QCOMPARE(client.responses().size(), 5);
    const QList<QByteArray> expected = {"late", "/b", "/c", "late", "/e"};
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(client.responses().at(i).body, expected.at(i));
    QCOMPARE(client.responses().last().header("Connection"), QByteArray("close"));
}

void TestHttpServer::connectionRules_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("closes");

    QTest::newRow("http/1.1 stays open") << QByteArray("GET /a HTTP/1.1\r\n\r\n") << false;
    QTest::newRow("http/1.1 close") << QByteArray("GET /a HTTP/1.1\r\nConnection: close\r\n\r\n") << true;
    QTest::newRow("http/1.0") << QByteArray("GET /a HTTP/1.0\r\n\r\n") << true;
    // Asking for keep-alive changes nothing for HTTP/1.0: the connection still closes.
    QTest::newRow("http/1.0 keep-alive") << QByteArray("GET /a HTTP/1.0\r\nConnection: keep-alive\r\n\r\n") << true;
    // An upgrade is refused with 400: see the web front's protocol table.
}

void TestHttpServer::connectionRules()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, closes);

    RawHttpClient client;
    QVERIFY(client.connectTo(m_port));
    client.send(request);
    QVERIFY(client.waitForResponses(1));
    QCOMPARE(client.responses().first().status, 200);
    QCOMPARE(client.responses().first().body, QByteArray("/a"));
    // Compares two booleans: the header must say "close" in the rows that close and must not in
    // the one that stays open.
    QCOMPARE(client.responses().first().header("Connection") == "close", closes);
    if (closes) {
        QVERIFY(client.waitForClose());
    } else {
        // Still served afterwards.
        client.send(request);
        QVERIFY(client.waitForResponses(2));
    }
}

void TestHttpServer::limitsAnswerAndClose_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    // The value alone is 17408 bytes, against a limit of 16384.
    QTest::newRow("header block over 16 KiB")
        << QByteArray("GET / HTTP/1.1\r\nX-Big: " + QByteArray(17 * 1024, 'h') + "\r\n\r\n") << 431;
    // Just 30000 of the declared 100000 bytes are sent, so the refusal must come from the declared
    // length; waiting for the whole body would never end.
    QTest::newRow("declared body over 64 KiB")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" + QByteArray(30000, 'b')) << 413;
    QByteArray chunked = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Each chunk is hexadecimal 1000, or 4096 bytes; twenty make 81920, over 65536. The closing
    // zero chunk is missing, so the limit has to act while the body is still arriving.
    for (int i = 0; i < 20; ++i)
        chunked += "1000\r\n" + QByteArray(4096, 'c') + "\r\n";
    QTest::newRow("chunked body over 64 KiB") << chunked << 413;
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    QTest::newRow("not http") << QByteArray("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03", 11) << 400;
    QTest::newRow("bad header") << QByteArray("GET / HTTP/1.1\r\nno colon here\r\n\r\n") << 400;
    // The two framings disagree: the body is five bytes, which chunked coding reads as complete,
    // while Content-Length stops after four and would leave a line feed over for the next request.
    QTest::newRow("smuggling framing") << QByteArray(
        "POST / HTTP/1.1\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
                                       << 400;
    QTest::newRow("after a good request") << QByteArray("GET /ok HTTP/1.1\r\n\r\nBROKEN\r\n\r\n") << 400;
}

void TestHttpServer::limitsAnswerAndClose()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);

    RawHttpClient client;
    QVERIFY(client.connectTo(m_port));
    client.send(request);
    QVERIFY(client.waitForClose());
    QVERIFY(!client.malformed());
    QVERIFY(!client.responses().isEmpty());
    // The last answer counts because the row "after a good request" gets an answer for "/ok"
    // first.
    QCOMPARE(client.responses().last().status, status);
    QCOMPARE(client.responses().last().header("Connection"), QByteArray("close"));
    QTRY_COMPARE(m_server->connectionCount(), 0);
}

// Reads the socket directly, because the point is the exact byte at which the second answer
// begins.
void TestHttpServer::headAnswersWithoutBody()
{
    RawHttpClient client;
    QVERIFY(client.connectTo(m_port));
    client.send("HEAD /abc HTTP/1.1\r\n\r\n");
    QVERIFY(QTest::qWaitFor([&] { return client.socket().bytesAvailable() >= 20; }, 10000));
    // The length is announced but no body follows; the next answer starts right after the headers.
    client.send("GET /next HTTP/1.1\r\n\r\n");
    // peek() leaves the bytes in place, so the readAll() below still sees both answers from the
    // start. "/next" shows up once the second body has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(client.socket().bytesAvailable() > 0 && client.socket().peek(4096).contains("/next"),
                             10000);
    const QByteArray all = client.socket().readAll();
    QVERIFY(all.startsWith("HTTP/1.1 200 OK\r\n"));
    const int headEnd = all.indexOf("\r\n\r\n");
    QVERIFY(all.left(headEnd).contains("Content-Length: 4"));
    QVERIFY(all.mid(headEnd + 4).startsWith("HTTP/1.1 200 OK\r\n"));
}

void TestHttpServer::clientThatDoesNotReadHoldsBackItsRequests()
{
    // 64 answers of 1 MiB are more than the kernel's buffers take: the server must stop reading
    // requests rather than queue the answers, and go on once the client reads.
    RawHttpClient client;
    QVERIFY(client.connectTo(m_port));
    // With a small buffer the client socket stops taking data from the kernel, so the pressure
    // reaches the server's side of the connection.
    client.socket().setReadBufferSize(4096);
    const int count = 64;
    QByteArray requests;
    for (int i = 0; i < count; ++i)
        requests += "GET /big HTTP/1.1\r\n\r\n";
    client.send(requests);
    // Waits for the first request; otherwise a count resting at zero would pass as settled below.
    QTRY_VERIFY_WITH_TIMEOUT(m_handled > 0, 10000);
    int before = -1;
    // Settled: nothing more handled over a few idle rounds.
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Settled means the same count before and after a 100 ms wait. With before at -1, the
            // first round cannot succeed: it stores the count, and a later round has to find it
            // unchanged.
            const bool settled = before == m_handled;
            before = m_handled;
            QTest::qWait(100);
            return settled;
        },
        10000));
    QVERIFY2(m_handled < count, qPrintable(QString::number(m_handled)));

    // Zero removes the limit, so the client reads freely from here on.
    client.socket().setReadBufferSize(0);
    QVERIFY(client.waitForResponses(count, 30000));
    // Exactly 64: no held-back request was lost or handled twice.
    QCOMPARE(m_handled, count);
    QCOMPARE(client.responses().last().body.size(), 1024 * 1024);
}

void TestHttpServer::idleConnectionsGiveWayToActiveClients()
{
    // Every place taken: 8 addresses with 32 keep-alive connections each, idle after one request.
    const auto from = [](int n) { return QHostAddress(QStringLiteral("127.0.1.%1").arg(n)); };
    std::vector<std::unique_ptr<RawHttpClient>> idle;
    for (int a = 1; a <= 8; ++a) {
        for (int i = 0; i < 32; ++i) {
            idle.push_back(std::make_unique<RawHttpClient>());
            // Binds the client to its own loopback address, so the server sees eight different
            // clients. They connect one after another, which makes a lower index in idle mean a
            // longer idle time.
            QVERIFY(idle.back()->connectTo(m_port, 10000, from(a)));
            idle.back()->send("GET /idle HTTP/1.1\r\n\r\n");
            QVERIFY(idle.back()->waitForResponses(1));
        }
    }
    QCOMPARE(m_server->connectionCount(), 256);

    // The operator's browser still gets in: the connection idle the longest makes way.
    bool ok = false;
    QCOMPARE(RawHttpClient::get(m_port, "/operator", &ok).body, QByteArray("/operator"));
    QVERIFY(ok);
    // The first connection answered has been idle the longest and goes; its neighbour stays, so
    // just one place was freed.
    QVERIFY(idle.at(0)->waitForClose());
    QCOMPARE(idle.at(1)->socket().state(), QAbstractSocket::ConnectedState);

    // A client at its own limit gives up its own idlest place, nobody else's.
    RawHttpClient more;
    QVERIFY(more.connectTo(m_port, 10000, from(2)));
    more.send("GET /more HTTP/1.1\r\n\r\n");
    QVERIFY(more.waitForResponses(1));
    // Each address fills 32 entries, so the second address owns 32 to 63 and its idlest is 32.
    // Entry 1 has been idle for longer but belongs to another address, and is kept.
    QVERIFY(idle.at(32)->waitForClose());
    QCOMPARE(idle.at(33)->socket().state(), QAbstractSocket::ConnectedState);
    QCOMPARE(idle.at(1)->socket().state(), QAbstractSocket::ConnectedState);
    QVERIFY(m_server->connectionCount() <= 256);
}

void TestHttpServer::placesOfBusyClientsAreKept()
{
    HttpLimits limits;
    limits.maxConnections = 4;
    limits.maxConnectionsPerClient = 2;
    start(limits);
    const auto from = [](int n) { return QHostAddress(QStringLiteral("127.0.2.%1").arg(n)); };

    // Two places of one client whose requests are being worked on: its third is refused.
    RawHttpClient busy1, busy2, third;
    QVERIFY(busy1.connectTo(m_port, 10000, from(1)));
    QVERIFY(busy2.connectTo(m_port, 10000, from(1)));
    busy1.send("GET /hold HTTP/1.1\r\n\r\n");
    busy2.send("GET /hold HTTP/1.1\r\n\r\n");
    // Both requests must have reached the handler before the third client connects; until then
    // their connections would not count as busy.
    QTRY_COMPARE(m_held.size(), 2);
    QVERIFY(third.connectTo(m_port, 10000, from(1)));
    QVERIFY(third.waitForClose());
    // value(0) gives a default response when none arrived, so the comparison fails instead of
    // reading past the list.
    QCOMPARE(third.responses().value(0).status, 503);

    // A header that is still arriving counts as idle since the connection opened, however
    // recently its last byte came: it goes before a client that finished a request since.
    RawHttpClient slow, quiet, newcomer;
    QVERIFY(slow.connectTo(m_port, 10000, from(2)));
    slow.send("GET /slow HTTP/1.1\r\n");
    QVERIFY(quiet.connectTo(m_port, 10000, from(3)));
    quiet.send("GET /quiet HTTP/1.1\r\n\r\n");
    QVERIFY(quiet.waitForResponses(1));
    slow.send("X-Padding: p\r\n");
    // The two busy connections, slow and quiet fill all four places before the newcomer arrives.
    QTRY_COMPARE(m_server->connectionCount(), 4);
    QVERIFY(newcomer.connectTo(m_port, 10000, from(4)));
    newcomer.send("GET /new HTTP/1.1\r\n\r\n");
    QVERIFY(newcomer.waitForResponses(1));
    QVERIFY(slow.waitForClose());
    QCOMPARE(quiet.socket().state(), QAbstractSocket::ConnectedState);

    // The busy ones were never touched.
    for (const QPointer<HttpResponse>& held : qAsConst(m_held)) {
        // A null pointer here would mean the server had dropped a response that was still being
        // worked on.
        QVERIFY(held);
        held->end("done");
    }
    QVERIFY(busy1.waitForResponses(1));
    QVERIFY(busy2.waitForResponses(1));
    QCOMPARE(busy1.responses().first().body, QByteArray("done"));
}

void TestHttpServer::slowHeadersAreCutOff_data()
{
    QTest::addColumn<bool>("afterAnAnswer");
    QTest::newRow("first request") << false;
    QTest::newRow("next request on a kept-alive connection") << true;
}

void TestHttpServer::slowHeadersAreCutOff()
{
    QFETCH(bool, afterAnAnswer);
    HttpLimits limits;
    limits.requestTimeoutMs = 400;
    start(limits);

    // One byte every 50 ms: steady, but the header block never completes in time.
    RawHttpClient client;
    QVERIFY(client.connectTo(m_port));
    if (afterAnAnswer) {
        client.send("GET /quick HTTP/1.1\r\n\r\n");
        QVERIFY(client.waitForResponses(1));
    }
    // 235 bytes, one every 50 ms, would need over 11 seconds; the limit of 400 ms passes after
    // about eight.
    const QByteArray request = "GET /slow HTTP/1.1\r\nX-Padding: " + QByteArray(200, 'p') + "\r\n\r\n";
    int sent = 0;
    QTimer drip;
    connect(&drip, &QTimer::timeout, this, [&] {
        // The timer can still fire after the server has closed, hence the check of the state
        // before sending.
        if (sent < request.size() && client.socket().state() == QAbstractSocket::ConnectedState)
            client.send(request.mid(sent++, 1));
    });
    drip.start(50);
    QVERIFY(client.waitForClose());
    drip.stop();
    QVERIFY(sent < request.size());
    // The 408 is itself an answer, on top of the one for "/quick" where that was sent.
    QCOMPARE(client.responses().size(), afterAnAnswer ? 2 : 1);
    QCOMPARE(client.responses().last().status, 408);
    QTRY_COMPARE(m_server->connectionCount(), 0);
}

// A client that sent nothing is closed without any answer, unlike one that began a request and
// gets 408.
void TestHttpServer::silentConnectionIsClosed()
{
    HttpLimits limits;
    limits.requestTimeoutMs = 300;
    start(limits);

    RawHttpClient client;
    QVERIFY(client.connectTo(m_port));
    QVERIFY(client.waitForClose());
    QVERIFY(client.responses().isEmpty());
    QTRY_COMPARE(m_server->connectionCount(), 0);
}

void TestHttpServer::idleKeepAliveIsClosed()
{
    HttpLimits limits;
    limits.idleTimeoutMs = 300;
    start(limits);

    RawHttpClient client;
    QVERIFY(client.connectTo(m_port));
    client.send("GET /once HTTP/1.1\r\n\r\n");
    QVERIFY(client.waitForResponses(1));
    QVERIFY(client.waitForClose());
    // Running out of idle time adds no answer: the one for "/once" stays the last.
    QCOMPARE(client.responses().size(), 1);
    QTRY_COMPARE(m_server->connectionCount(), 0);
}

void TestHttpServer::busyKeepAliveOutlivesTheIdleTime()
{
    // The idle time counts from the last answer, not from the first.
    HttpLimits limits;
    limits.idleTimeoutMs = 600;
    start(limits);

    RawHttpClient client;
    QVERIFY(client.connectTo(m_port));
    int sent = 0;
    QTimer next;
    connect(&next, &QTimer::timeout, this, [&] {
        if (sent < 12 && client.socket().state() == QAbstractSocket::ConnectedState)
            client.send("GET /n" + QByteArray::number(sent++) + " HTTP/1.1\r\n\r\n");
    });
    // Twelve requests at 100 ms take about 1200 ms, twice the idle time, so a clock running from
    // the first answer would cut the series short.
    next.start(100);
    QVERIFY(client.waitForResponses(12));
    next.stop();
    QCOMPARE(client.socket().state(), QAbstractSocket::ConnectedState);
    QCOMPARE(client.responses().last().body, QByteArray("/n11"));
    // Once the requests stop, the idle time does run out.
    QVERIFY(client.waitForClose());
    QCOMPARE(client.responses().size(), 12);
}

void TestHttpServer::stopListeningClosesConnections()
{
    RawHttpClient client;
    QVERIFY(client.connectTo(m_port));
    // A client can count as connected before the server has accepted it, so this waits until the
    // server knows the connection it is meant to close.
    QTRY_COMPARE(m_server->connectionCount(), 1);
    m_server->stopListening();
    QVERIFY(!m_server->isListening());
    QVERIFY(client.waitForClose());
    QTRY_COMPARE(m_server->connectionCount(), 0);
}

QTEST_GUILESS_MAIN(TestHttpServer)
#include "tst_httpserver.moc"
