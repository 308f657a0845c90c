#include "camera/onvif/httpdigest.h"
#include "preview/ffmpegdecodethread.h"
#include "preview/ffmpegpreviewplayer.h"
#include "tools/camsim/simrtspserver.h"

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

namespace {
// Not a multiple of the views' sizes, so that a picture at the stream's size cannot pass for one
// converted for a view.
constexpr QSize StreamSize(1024, 576);
const QRgb Red = qRgb(220, 40, 40);
constexpr int StreamTimeout = 15000;
const QString Refused = QStringLiteral("the camera refused the user name or password");

class PaintCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

bool isRed(QRgb c) { return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90; }
bool isBlack(QRgb c) { return qGray(c) < 16; }

// The picture fills exactly `rect` of the view: red just inside each edge, black just outside.
bool fills(QWidget* view, const QRect& rect)
{
    const QImage image = view->grab().toImage();
    const QRect inner = rect.adjusted(1, 1, -1, -1);
    const QPoint centre = rect.center();
    const QList<QPoint> inside {centre,
                                {inner.left(), centre.y()},
                                {inner.right(), centre.y()},
                                {centre.x(), inner.top()},
                                {centre.x(), inner.bottom()}};
    for (const QPoint& p : inside)
        if (!isRed(image.pixel(p)))
            return false;
    const QRect outer = rect.adjusted(-2, -2, 2, 2);
    const QList<QPoint> outside {{outer.left(), centre.y()},
                                 {outer.right(), centre.y()},
                                 {centre.x(), outer.top()},
                                 {centre.x(), outer.bottom()}};
    for (const QPoint& p : outside)
        if (image.rect().contains(p) && !isBlack(image.pixel(p)))
            return false;
    return true;
}
} // namespace

// The FFmpeg back end on its own against the simulator's RTSP stream on loopback: pictures are
// converted at each view's size off the GUI thread, snapshots at the stream's size; a stream that
// asks for an account gets it. Also the simulator's check of that account.
class TstFfmpegPreviewPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void resizedViewIsFilledLetterboxed_data();
    void resizedViewIsFilledLetterboxed();
    void viewShownWhilePlayingGetsThePicture();
    void snapshotIsAtTheStreamSizeHoweverSmallTheView();
    void protectedStreamNeedsItsAccount_data();
    void protectedStreamNeedsItsAccount();
    void simulatorChecksTheDigestAnswer_data();
    void simulatorChecksTheDigestAnswer();

private:
    QString url() const { return QStringLiteral("rtsp://127.0.0.55:%1/1").arg(server.port()); }
    bool startPlaying();

    SimRtspServer server {[] {
        QImage image(StreamSize, QImage::Format_RGB32);
        image.fill(Red);
        return image;
    }};
    QTemporaryDir dir;
    QWidget window;
    QWidget* mainView = nullptr;
    QWidget* pipView = nullptr;
    FfmpegPreviewPlayer* player = nullptr;
};

void TstFfmpegPreviewPlayer::initTestCase()
{
    QVERIFY(dir.isValid());
    server.setHdSize(StreamSize);
    server.setFrameRate(30);
    QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.55")), 0));
    window.resize(700, 500);
    mainView = new QWidget(&window);
    pipView = new QWidget(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

void TstFfmpegPreviewPlayer::init()
{
    mainView->setGeometry(0, 0, 320, 180);
    pipView->setGeometry(400, 300, 160, 90);
    pipView->show();
    player = new FfmpegPreviewPlayer;
}

void TstFfmpegPreviewPlayer::cleanup()
{
    delete player;
    player = nullptr;
    server.setAccount(QString(), QString());
}

bool TstFfmpegPreviewPlayer::startPlaying()
{
    QSignalSpy first(player, &PreviewPlayer::firstFrame);
    return player->start({url(), {}}, mainView, pipView) && first.wait(StreamTimeout);
}

void TstFfmpegPreviewPlayer::resizedViewIsFilledLetterboxed_data()
{
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QRect>("picture");
    QTest::newRow("same shape") << QSize(320, 180) << QRect(0, 0, 320, 180);
    QTest::newRow("wider: bars left and right") << QSize(400, 150) << QRect(67, 0, 266, 150);
    QTest::newRow("taller: bars above and below") << QSize(200, 300) << QRect(0, 94, 200, 112);
    QTest::newRow("larger") << QSize(690, 490) << QRect(0, 51, 690, 388);
}

void TstFfmpegPreviewPlayer::resizedViewIsFilledLetterboxed()
{
    QFETCH(QSize, viewSize);
    QFETCH(QRect, picture);
    QVERIFY(startPlaying());
    QTRY_VERIFY(fills(mainView, QRect(0, 0, 320, 180)));
    // Installed after the player's filter, so it sees every paint first.
    PaintCounter painted;
    mainView->installEventFilter(&painted);
    mainView->resize(viewSize);
    // Straight away a picture converted for the old size is scaled into the new place...
    QVERIFY(fills(mainView, picture));
    // ...and so are the frames converted after the thread learnt the new size.
    painted.count = 0;
    QTRY_VERIFY(painted.count >= 3);
    QVERIFY(fills(mainView, picture));
    mainView->removeEventFilter(&painted);
}

void TstFfmpegPreviewPlayer::viewShownWhilePlayingGetsThePicture()
{
    pipView->hide();
    QVERIFY(startPlaying());
    // Hidden at the start, so no picture was converted for it.
    pipView->show();
    QTRY_VERIFY(fills(pipView, QRect(0, 0, 160, 90)));
    pipView->hide();
    pipView->show();
    QVERIFY(fills(pipView, QRect(0, 0, 160, 90)));
}

void TstFfmpegPreviewPlayer::snapshotIsAtTheStreamSizeHoweverSmallTheView()
{
    mainView->resize(96, 54);
    pipView->hide();
    const QString still = dir.filePath(QStringLiteral("still.png"));
    QVERIFY(!player->takeSnapshot(still));
    QVERIFY(player->currentFrame().isNull());
    QVERIFY(startPlaying());
    QTRY_VERIFY(fills(mainView, QRect(0, 0, 96, 54)));

    QVERIFY(player->takeSnapshot(still));
    const QImage image(still);
    QCOMPARE(image.size(), StreamSize);
    for (const QPoint& p : {QPoint(0, 0), QPoint(511, 288), QPoint(1023, 575)})
        QVERIFY2(isRed(image.pixel(p)), qPrintable(QString::number(image.pixel(p), 16)));

    player->stop();
    QVERIFY(!player->isPlaying());
    QVERIFY(!player->takeSnapshot(still));
    QVERIFY(player->currentFrame().isNull());
    // Stopped: the view is black again, no stale picture.
    QVERIFY(!isRed(mainView->grab().toImage().pixel(48, 27)));
}

void TstFfmpegPreviewPlayer::protectedStreamNeedsItsAccount_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("given"); // the password handed to the player
    QTest::addColumn<QString>("failure"); // empty: it plays
    // Every character that means something in a URL, one that FFmpeg's decoder could take for a
    // space, an escape of its own, and UTF-8.
    const QString awkward = QStringLiteral("p@ss:w/rd?#%41+ &ü");
    QTest::newRow("plain") << "operator"
                           << "s3cret"
                           << "s3cret" << QString();
    QTest::newRow("URL delimiters and UTF-8") << "op@site" << awkward << awkward << QString();
    // "admin:" plus the password fills exactly what FFmpeg keeps of the user information.
    const QString longest(FfmpegDecodeThread::MaxLoginBytes - 6, QLatin1Char('x'));
    QTest::newRow("longest FFmpeg carries") << "admin" << longest << longest << QString();
    QTest::newRow("wrong password") << "operator"
                                    << "s3cret"
                                    << "guess" << Refused;
    QTest::newRow("none given") << "operator"
                                << "s3cret" << QString() << Refused;
    const QString cannot = QStringLiteral(
        "the user name and password cannot be given to FFmpeg's RTSP client (too long, or a colon in the user name)");
    QTest::newRow("a byte longer") << "admin" << longest + QLatin1Char('x') << longest + QLatin1Char('x') << cannot;
    QTest::newRow("colon in the user name") << "ad:min"
                                            << "s3cret"
                                            << "s3cret" << cannot;
}

void TstFfmpegPreviewPlayer::protectedStreamNeedsItsAccount()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, given);
    QFETCH(QString, failure);
    server.setAccount(user, password);
    const int refusedBefore = server.refusedCount();
    QSignalSpy first(player, &PreviewPlayer::firstFrame);
    QSignalSpy failed(player, &PreviewPlayer::failed);
    QVERIFY(player->start({url(), {}, given.isNull() ? QString() : user, given}, mainView, pipView));
    if (failure.isEmpty()) {
        QVERIFY(first.wait(StreamTimeout));
        QTRY_VERIFY(fills(mainView, QRect(0, 0, 320, 180)));
        QVERIFY(failed.isEmpty());
    } else {
        QVERIFY(failed.wait(StreamTimeout));
        QCOMPARE(failed.first().first().toString(), failure);
        QVERIFY(first.isEmpty());
        QVERIFY(!player->isPlaying());
    }
    // Whenever a request went out, the stream first asked for the account.
    QCOMPARE(server.refusedCount() > refusedBefore, failure.isEmpty() || failure == Refused);
}

void TstFfmpegPreviewPlayer::simulatorChecksTheDigestAnswer_data()
{
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("uri");
    QTest::addColumn<QByteArray>("realm");
    QTest::addColumn<QByteArray>("nonce");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    // The simulator's side of most rows: DESCRIBE of stream 1 with this challenge and account; the
    // answers come from the ONVIF camera's Digest client.
    const QByteArray nonce = "4f1c9ab27e";
    const QByteArray uri = "rtsp://127.0.0.55:8554/1";
    const QString user = QStringLiteral("operator");
    const QString password = QStringLiteral("p@ss \"wörd\"");
    HttpDigest::Challenge plain;
    plain.realm = SimRtspServer::Realm;
    plain.nonce = nonce;
    HttpDigest::Challenge qop = plain;
    qop.qopAuth = true;
    HttpDigest::Challenge stale = plain;
    stale.nonce = "0000000000";
    auto row = [&](const char* name, const QByteArray& authorization, bool accepted) {
        QTest::newRow(name) << authorization << QByteArray("DESCRIBE") << uri << QByteArray(SimRtspServer::Realm)
                            << nonce << user << password << accepted;
    };
    auto answer
        = [](const HttpDigest::Challenge& c, const QByteArray& method, const QByteArray& forUri, const QString& name,
             const QString& pw) { return HttpDigest::authorization(c, method, forUri, name, pw, "0a4f113b", 1); };
    row("answer without qop", answer(plain, "DESCRIBE", uri, user, password), true);
    row("answer with qop auth", answer(qop, "DESCRIBE", uri, user, password), true);
    row("wrong password", answer(plain, "DESCRIBE", uri, user, QStringLiteral("p@ss")), false);
    row("another user", answer(plain, "DESCRIBE", uri, QStringLiteral("admin"), password), false);
    row("an old nonce", answer(stale, "DESCRIBE", uri, user, password), false);
    row("answer for the other stream", answer(plain, "DESCRIBE", "rtsp://127.0.0.55:8554/2", user, password), false);
    row("answer for another method", answer(plain, "PLAY", uri, user, password), false);
    row("Basic", "Basic b3BlcmF0b3I6cEBzcw==", false);
    row("none", QByteArray(), false);
    // The worked example of RFC 2617, section 3.5.
    QTest::newRow("RFC 2617 example") << QByteArray(
        "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
        "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", qop=auth, nc=00000001, "
        "cnonce=\"0a4f113b\", response=\"6629fae49393a05397450978507c4ef1\", "
        "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"")
                                      << QByteArray("GET") << QByteArray("/dir/index.html")
                                      << QByteArray("testrealm@host.com")
                                      << QByteArray("dcd98b7102dd2f0e8b11d0f600bfb0c093") << QStringLiteral("Mufasa")
                                      << QStringLiteral("Circle Of Life") << true;
}

void TstFfmpegPreviewPlayer::simulatorChecksTheDigestAnswer()
{
    QFETCH(QByteArray, authorization);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, uri);
    QFETCH(QByteArray, realm);
    QFETCH(QByteArray, nonce);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    QCOMPARE(SimRtspServer::digestAccepted(authorization, method, uri, realm, nonce, user, password), accepted);
}

QTEST_MAIN(TstFfmpegPreviewPlayer)
#include "tst_ffmpegpreviewplayer.moc"
