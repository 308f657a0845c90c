/*
 * Checks an HTTP request parser through its public calls, and then the request object built from
 * it. The table-driven cases push the same bytes through fresh parsers in different piece sizes
 * and expect the same status, byte count and error code whatever the split. Further cases check
 * that a finished request leaves the bytes of the next one unconsumed, that headers and URL
 * survive a split, and that path and query match what QUrl makes of the same target.
 */
#include "web/http/httprequest.h"
#include "web/http/httprequestparser.h"

#include <QtTest>

namespace {
using Status = HttpRequestParser::Status;

// The fixed parts take 24 and 4 bytes, so a total of 16384 gets 16356 filler bytes. The total must
// be at least 28, since a shorter one cannot be reached by shrinking the filler.
QByteArray headerOfSize(int total)
{
    // A request whose line and headers, blank line included, take exactly total bytes.
    const QByteArray head = "GET / HTTP/1.1\r\nX-Fill: ";
    const QByteArray tail = "\r\n\r\n";
    return head + QByteArray(total - head.size() - tail.size(), 'a') + tail;
}

// Feeds the input whole, then again one byte at a time: the answers must agree.
HttpRequestParser::Result feedInPieces(HttpRequestParser& parser, const QByteArray& input, int piece)
{
    HttpRequestParser::Result total;
    int pos = 0;
    while (pos < input.size()) {
        // A piece of zero or less means the whole input in one call. The last piece is cut to what
        // is left: 47 bytes in pieces of 7 are six full pieces and one of 5.
        const int n = piece > 0 ? qMin(piece, input.size() - pos) : input.size() - pos;
        const HttpRequestParser::Result r = parser.feed(input.constData() + pos, n);
        total.consumed += r.consumed;
        total.status = r.status;
        total.errorCode = r.errorCode;
        // Complete and Error end the run at once, even inside a piece. For the "bad version" row
        // in pieces of 7, the first call takes 7 bytes and the second stops after 4, which gives
        // the expected total of 11.
        if (r.status != Status::NeedMore)
            return total;
        // A parser that asks for more must have taken all it was given, otherwise the loop would
        // skip bytes. The -1 returned here matches no errorCode in the table, so such a run fails
        // in whichever row it happens.
        if (r.consumed != n)
            return {Status::Error, total.consumed, -1};
        pos += n;
    }
    return total;
}
} // namespace

class TestHttpRequestParser : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus _data: the data slot fills the
    // table, then the test slot runs once for each row. Renaming one of a pair means renaming
    // both.
    void parsesOneRequest_data();
    void parsesOneRequest();
    void pipelinedRequestsSplitExactly();
    void headersAndUrlKept();
    void pathAndQueryReadAsTheUrlGivesThem_data();
    void pathAndQueryReadAsTheUrlGivesThem();
};

void TestHttpRequestParser::parsesOneRequest_data()
{
    // Values streamed into a row must follow this column order and have exactly these types. That
    // is why statuses are cast to int and URLs are wrapped in QByteArray.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("consumed");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<bool>("keepAlive");

    const int complete = int(Status::Complete);
    const int needMore = int(Status::NeedMore);
    const int error = int(Status::Error);
    const QByteArray simple = "GET /cam/connect?camNum=2 HTTP/1.1\r\nHost: x\r\n\r\n";

    QTest::newRow("get") << simple << complete << simple.size() << 0 << 1 << QByteArray("/cam/connect?camNum=2")
                         << true;
    // Skipped blank lines still count as consumed, so 2 + 47 bytes are expected. A caller that
    // drops only the consumed bytes relies on this.
    QTest::newRow("leading blank lines") << QByteArray("\r\n" + simple) << complete << simple.size() + 2 << 0 << 1
                                         << QByteArray("/cam/connect?camNum=2") << true;
    QTest::newRow("http/1.0 closes") << QByteArray("GET / HTTP/1.0\r\n\r\n") << complete << 18 << 0 << 1
                                     << QByteArray("/") << false;
    QTest::newRow("http/1.0 keep-alive still closes") << QByteArray("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n")
                                                      << complete << 42 << 0 << 1 << QByteArray("/") << false;
    QTest::newRow("connection close") << QByteArray("GET / HTTP/1.1\r\nConnection: close\r\n\r\n") << complete << 37
                                      << 0 << 1 << QByteArray("/") << false;
    QTest::newRow("post with body") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc") << complete << 41
                                    << 0 << 3 << QByteArray("/") << true;
    // The head takes 48 bytes and the chunks 13, so consumed must reach past the zero chunk and
    // its closing blank line to 61.
    QTest::newRow("chunked body") << QByteArray(
        "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n")
                                  << complete << 61 << 0 << 3 << QByteArray("/x") << true;
    QTest::newRow("head") << QByteArray("HEAD / HTTP/1.1\r\n\r\n") << complete << 19 << 0 << 2 << QByteArray("/")
                          << true;
    QTest::newRow("incomplete header") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n") << needMore << 25 << 0 << -1
                                       << QByteArray() << false;
    QTest::newRow("incomplete body") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nab") << needMore << 40
                                     << 0 << -1 << QByteArray() << false;
    // The explicit length keeps the zero byte, at which a plain C string would end. On an error,
    // consumed stops before the offending byte, hence 0 here.
    QTest::newRow("garbage") << QByteArray("\x16\x03\x01\x02\x00", 5) << error << 0 << 400 << -1 << QByteArray()
                             << false;
    QTest::newRow("unknown method") << QByteArray("FOO / HTTP/1.1\r\n\r\n") << error << 0 << 400 << -1 << QByteArray()
                                    << false;
    // Bytes 0 to 6 are "GET /a " and are accepted; the b at offset 7 is where the version should
    // begin, so 7 are consumed.
    QTest::newRow("space in target") << QByteArray("GET /a b HTTP/1.1\r\n\r\n") << error << 7 << 400 << -1
                                     << QByteArray() << false;
    QTest::newRow("bad version") << QByteArray("GET / HTTP/x.1\r\n\r\n") << error << 11 << 400 << -1 << QByteArray()
                                 << false;
    QTest::newRow("header without colon")
        << QByteArray("GET / HTTP/1.1\r\nBroken\r\n\r\n") << error << 22 << 400 << -1 << QByteArray() << false;
    // The conflict is reported at the line feed that ends the headers: the head is 66 bytes long
    // and 65 are consumed. Neither header alone is an error.
    QTest::newRow("content-length and chunked")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n")
        << error << 65 << 400 << -1 << QByteArray() << false;
    // This one fails earlier than the conflict above: offset 52 is the 4 of the second
    // Content-Length, so the error comes at its first digit.
    QTest::newRow("two content-lengths") << QByteArray(
        "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n")
                                         << error << 52 << 400 << -1 << QByteArray() << false;
    QTest::newRow("bad chunk size") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
                                    << error << 47 << 400 << -1 << QByteArray() << false;

    // The limit is inclusive: a head of exactly 16384 bytes passes, while the next row, one byte
    // longer, fails with 431 after 16384 bytes.
    const QByteArray atLimit = headerOfSize(16 * 1024);
    QTest::newRow("header block of 16 KiB")
        << atLimit << complete << atLimit.size() << 0 << 1 << QByteArray("/") << true;
    QTest::newRow("header block one byte over")
        << headerOfSize(16 * 1024 + 1) << error << 16 * 1024 << 431 << -1 << QByteArray() << false;
    QTest::newRow("endless header") << QByteArray("GET / HTTP/1.1\r\nX: " + QByteArray(40000, 'b')) << error
                                    << 16 * 1024 << 431 << -1 << QByteArray() << false;
    // The request line counts towards the same 16 KiB, so a long target is refused with 431 before
    // any header is seen.
    QTest::newRow("long url") << QByteArray("GET /" + QByteArray(20000, 'u') + " HTTP/1.1\r\n\r\n") << error
                              << 16 * 1024 << 431 << -1 << QByteArray() << false;

    const QByteArray bodyAtLimit = "POST / HTTP/1.1\r\nContent-Length: 65536\r\n\r\n" + QByteArray(65536, 'x');
    QTest::newRow("body of 64 KiB") << bodyAtLimit << complete << bodyAtLimit.size() << 0 << 3 << QByteArray("/")
                                    << true;
    // The declared length alone is enough for 413. No body byte is sent, and the error falls on
    // the last byte of the 42-byte head.
    QTest::newRow("declared body over 64 KiB") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 65537\r\n\r\n")
                                               << error << 41 << 413 << -1 << QByteArray() << false;
    QTest::newRow("huge declared body") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 99999999999999\r\n\r\n")
                                        << error << 50 << 413 << -1 << QByteArray() << false;
    // Hex 1000 is 4096, so 16 chunks fill 65536 bytes exactly and the seventeenth goes over. The
    // input is 69815 bytes in all, short of the 96 KiB at which the next case stops.
    QByteArray chunked = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 17; ++i)
        chunked += "1000\r\n" + QByteArray(4096, 'c') + "\r\n";
    QTest::newRow("chunked body over 64 KiB") << chunked << error << -1 << 413 << -1 << QByteArray() << false;
    // Each chunk spends 15 bytes to carry one, so after 96 KiB only about 6550 body bytes have
    // arrived. The body limit is far off; it is the total with framing that must trigger the 413.
    QByteArray tinyChunks = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 20000; ++i)
        tinyChunks += "1;ext=aaaa\r\nc\r\n";
    QTest::newRow("chunk framing without end")
        << tinyChunks << error << 96 * 1024 << 413 << -1 << QByteArray() << false;
}

void TestHttpRequestParser::parsesOneRequest()
{
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(int, consumed);
    QFETCH(int, errorCode);
    QFETCH(int, method);
    QFETCH(QByteArray, url);
    QFETCH(bool, keepAlive);

    // Zero feeds everything at once, 1 puts a split between any two bytes, and 7 makes pieces that
    // straddle tokens. A new parser for each size keeps state from leaking between runs.
    for (const int piece : {0, 1, 7}) {
        HttpRequestParser parser;
        const HttpRequestParser::Result r = feedInPieces(parser, input, piece);
        QCOMPARE(int(r.status), status);
        // -1: where in the body an overflow is seen depends on how the body arrived.
        if (consumed >= 0)
            QCOMPARE(r.consumed, consumed);
        QVERIFY(r.consumed <= input.size());
        QCOMPARE(r.errorCode, errorCode);
        // Method, URL and keep-alive are compared only for a complete request, so the -1, empty
        // and false values in the other rows are mere fillers.
        if (r.status == Status::Complete) {
            QCOMPARE(parser.method(), method);
            QCOMPARE(parser.url(), url);
            QCOMPARE(parser.keepAlive(), keepAlive);
        }
    }
}

void TestHttpRequestParser::pipelinedRequestsSplitExactly()
{
    const QByteArray first = "GET /a HTTP/1.1\r\n\r\n";
    const QByteArray second = "GET /b HTTP/1.1\r\nConnection: close\r\n\r\n";
    const QByteArray stream = first + second + "GET /c";

    HttpRequestParser parser;
    // The parser gets all three requests at once but must stop after the first 19 bytes. The
    // caller finds the next request from consumed alone, so one byte off would corrupt everything
    // after it.
    HttpRequestParser::Result r = parser.feed(stream);
    QCOMPARE(int(r.status), int(Status::Complete));
    QCOMPARE(r.consumed, first.size());
    QCOMPARE(parser.url(), QByteArray("/a"));

    // The same parser is reused after reset, and the rest of the stream has to be passed in again
    // from the first unconsumed byte.
    parser.reset();
    r = parser.feed(stream.mid(first.size()));
    QCOMPARE(int(r.status), int(Status::Complete));
    QCOMPARE(r.consumed, second.size());
    QCOMPARE(parser.url(), QByteArray("/b"));
    QVERIFY(!parser.keepAlive());

    parser.reset();
    r = parser.feed(stream.mid(first.size() + second.size()));
    QCOMPARE(int(r.status), int(Status::NeedMore));
    // The unfinished third request is fully taken in, so the caller need not resend these 6 bytes.
    QCOMPARE(r.consumed, 6);
}

void TestHttpRequestParser::headersAndUrlKept()
{
    HttpRequestParser parser;
    const QByteArray input = "GET /assets?_type=js&_name=script.js HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nAccept:  */*\r\n"
                             "X-Split: one\r\n\r\n";
    // Split inside a header name and inside a value.
    QCOMPARE(int(parser.feed(input.left(60)).status), int(Status::NeedMore));
    // The request line takes 47 bytes and "Host: " 6 more, so the first call ends after "127.0.0"
    // and the value has to be joined across the two calls.
    const HttpRequestParser::Result r = parser.feed(input.mid(60));
    QCOMPARE(int(r.status), int(Status::Complete));
    QCOMPARE(parser.url(), QByteArray("/assets?_type=js&_name=script.js"));
    QCOMPARE(parser.headers().size(), 3);
    QCOMPARE(parser.headers().at(0).first, QByteArray("Host"));
    QCOMPARE(parser.headers().at(0).second, QByteArray("127.0.0.1:8080"));
    // The input has two spaces after the colon; neither may show up in the value.
    QCOMPARE(parser.headers().at(1).second, QByteArray("*/*"));
    QCOMPARE(parser.headers().at(2).first, QByteArray("X-Split"));
    QCOMPARE(parser.httpMajor(), 1);
    QCOMPARE(parser.httpMinor(), 1);
}

void TestHttpRequestParser::pathAndQueryReadAsTheUrlGivesThem_data()
{
    QTest::addColumn<QByteArray>("target");
    // Plain targets are read without a URL parser; the rest go through one. Either way the router
    // must see what the URL gives.
    QTest::newRow("poll") << QByteArray("/cam/getCurrentCamInfo");
    QTest::newRow("query") << QByteArray("/cam/control?controlMethod=0&panSpeed=5&tiltSpeed=5");
    QTest::newRow("asset") << QByteArray("/assets?_type=js&_name=script.js");
    QTest::newRow("empty query") << QByteArray("/cam/settings?");
    QTest::newRow("plus and comma") << QByteArray("/obs/setScene?scene=Desktop+Audio,2");
    // Here %43 stands for C, so the decoded path equals that of the "poll" row.
    QTest::newRow("escaped path") << QByteArray("/cam/get%43urrentCamInfo");
    QTest::newRow("escaped slash") << QByteArray("/cam%2FgetCurrentCamInfo");
    // QUrl reads what follows a leading double slash as a host, so the path expected here is empty
    // and not "/assets".
    QTest::newRow("double slash") << QByteArray("//assets?_type=js&_name=a.js");
    // QUrl keeps the dot segments unless asked to normalise, so the request must not resolve them
    // either.
    QTest::newRow("dot segments") << QByteArray("/cam/../assets?_type=css&_name=a.css");
    QTest::newRow("escaped query") << QByteArray("/cam/saveSettings?camList=%5B%7B%22a%22%3A1%7D%5D");
    QTest::newRow("stray percent") << QByteArray("/cam/setPreset?presetName=100%&presetNum=1");
    QTest::newRow("quote and brace") << QByteArray("/cam/setPreset?presetName=a\"{c}|&presetNum=1");
    QTest::newRow("utf-8") << QByteArray("/cam/setPreset?presetName=K\xc3\xbcche&presetNum=1");
    // The fragment must not end up in the query, which is just x=1.
    QTest::newRow("fragment") << QByteArray("/cam/settings?x=1#part");
    QTest::newRow("absolute form") << QByteArray("http://127.0.0.1:8080/cam/settings?x=1");
    QTest::newRow("asterisk") << QByteArray("*");
}

void TestHttpRequestParser::pathAndQueryReadAsTheUrlGivesThem()
{
    QFETCH(QByteArray, target);
    HttpRequestParser parser;
    // The request object is built from the parser's result, so parsing has to be complete first.
    QCOMPARE(int(parser.feed("GET " + target + " HTTP/1.1\r\nHost: a\r\n\r\n").status), int(Status::Complete));
    const HttpRequest request(parser);
    // QUrl itself supplies the expected values, so a new target needs only a row. Tolerant mode
    // matters for rows such as the stray percent, which strict parsing would reject.
    const QUrl url = QUrl::fromEncoded(target, QUrl::TolerantMode);
    // The path is compared fully decoded, but the query in QUrl's default form, where an escaped
    // delimiter stays distinct from a real one.
    QCOMPARE(request.path(), url.path(QUrl::FullyDecoded));
    QCOMPARE(request.query(), url.query());
    QCOMPARE(request.url(), url);
}

// The guiless main creates only a QCoreApplication, so no display is needed. The moc include after
// it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestHttpRequestParser)
#include "tst_httprequestparser.moc"
