/*
 * Feeds byte chunks to a ViscaFrameAssembler, as reads from a stream would deliver them, and
 * checks which frames come out and after which chunk. The cases cover frames split or joined by
 * reads, stray bytes, the length limit and recovery after garbage. The assembler keeps an
 * unfinished frame between calls, so each test or row starts with a new one.
 */
#include "camera/visca/viscaframeassembler.h"
#include "tests/support/testenvironment.h"

#include <QTest>

using Chunks = QList<QByteArray>;
using Frames = QList<QByteArray>;
using Counts = QList<int>;

class TestViscaFrameAssembler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_env.isValid()); }
    void cutsStreamIntoFrames_data();
    void cutsStreamIntoFrames();
    void longestFrameIsKept();
    void floodOfGarbageYieldsNothing();

private:
    TestEnvironment m_env;
};

// fromHex() skips characters that are not hex digits, so spaces can be used to group the bytes.
static QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

void TestViscaFrameAssembler::cutsStreamIntoFrames_data()
{
    QTest::addColumn<Chunks>("chunks");
    // Frames completed by each chunk, so a frame handed out too early or twice shows.
    QTest::addColumn<Counts>("countsPerChunk");
    QTest::addColumn<Frames>("frames");

    QTest::newRow("one frame") << Chunks {hex("9041FF")} << Counts {1} << Frames {hex("9041FF")};
    QTest::newRow("two frames in one read")
        << Chunks {hex("9041FF 9050020304 05FF")} << Counts {2} << Frames {hex("9041FF"), hex("905002030405FF")};
    QTest::newRow("one frame over three reads")
        << Chunks {hex("9050"), hex("0001"), hex("02FF")} << Counts {0, 0, 1} << Frames {hex("9050000102FF")};
    // Everything ahead of the first 90 is skipped, even an FF.
    QTest::newRow("stray bytes before a frame")
        << Chunks {hex("0012FF 9051FF")} << Counts {1} << Frames {hex("9051FF")};
    QTest::newRow("stray bytes between reads") << Chunks {hex("9041FF"), hex("AA55"), hex("9051FF")} << Counts {1, 0, 1}
                                               << Frames {hex("9041FF"), hex("9051FF")};
    // The byte after the first FF is 01, not 90, so the frame runs on to the second FF.
    QTest::newRow("ff not followed by 90 is data")
        << Chunks {hex("9050FF01FF")} << Counts {1} << Frames {hex("9050FF01FF")};
    // Same bytes, but the read ends at the first FF, so there is no next byte to look at and the
    // frame is complete. The 01 FF that follows is then stray.
    QTest::newRow("ff ending a read ends the frame")
        << Chunks {hex("9050FF"), hex("01FF 9041FF")} << Counts {1, 1} << Frames {hex("9050FF"), hex("9041FF")};
    QTest::newRow("90 inside a frame is data") << Chunks {hex("905090FF")} << Counts {1} << Frames {hex("905090FF")};
    QTest::newRow("error reply") << Chunks {hex("906002FF")} << Counts {1} << Frames {hex("906002FF")};

    // 1 + 31 + 1 = 33 bytes, one more than the longest frame that is kept.
    const QByteArray tooLong = hex("90") + QByteArray(31, '\x01') + hex("FF");
    QTest::newRow("over-long frame dropped, next one kept")
        << Chunks {tooLong + hex("9041FF")} << Counts {1} << Frames {hex("9041FF")};
    // 21 bytes are held after the first read and the second takes them past the limit, so the rest
    // up to the FF must be discarded too.
    QTest::newRow("over-long frame dropped across reads")
        << Chunks {hex("90") + QByteArray(20, '\x02'), QByteArray(20, '\x03') + hex("FF"), hex("9051FF")}
        << Counts {0, 0, 1} << Frames {hex("9051FF")};
}

void TestViscaFrameAssembler::cutsStreamIntoFrames()
{
    QFETCH(Chunks, chunks);
    QFETCH(Counts, countsPerChunk);
    QFETCH(Frames, frames);

    ViscaFrameAssembler assembler;
    Frames got;
    Counts counts;
    for (const QByteArray& chunk : chunks) {
        // Returns the frames completed by this chunk and none from earlier calls, which is what
        // makes the counts per chunk meaningful.
        const QVector<QByteArray> out = assembler.feed(chunk);
        counts.append(out.size());
        for (const QByteArray& frame : out)
            got.append(frame);
    }
    QCOMPARE(counts, countsPerChunk);
    QCOMPARE(got, frames);
}

void TestViscaFrameAssembler::longestFrameIsKept()
{
    // 0x90, 30 data bytes and the terminator: exactly the frame buffer.
    const QByteArray longest = hex("90") + QByteArray(30, '\x04') + hex("FF");
    ViscaFrameAssembler assembler;
    const QVector<QByteArray> out = assembler.feed(longest);
    QCOMPARE(out.size(), 1);
    QCOMPARE(out.first(), longest);
    // The assembler must be back between frames, not waiting for more bytes of the one just
    // returned.
    QVERIFY(!assembler.frameOpen());
}

void TestViscaFrameAssembler::floodOfGarbageYieldsNothing()
{
    ViscaFrameAssembler assembler;
    QByteArray flood;
    // The values run from 00 to 8F, so about a million bytes contain neither a 90 to start a frame
    // nor an FF to end one.
    for (int i = 0; i < 1 << 20; ++i)
        flood.append(char(i % 0x90));
    QVERIFY(assembler.feed(flood).isEmpty());
    // A flood inside an open frame is dropped and the stream recovers at the next frame.
    QVERIFY(assembler.feed(hex("90") + flood).isEmpty());
    // The flood held no FF, so recovery has to come from the new 90 itself.
    QCOMPARE(assembler.feed(hex("9041FF")), QVector<QByteArray> {hex("9041FF")});
}

QTEST_GUILESS_MAIN(TestViscaFrameAssembler)
#include "tst_viscaframeassembler.moc"
