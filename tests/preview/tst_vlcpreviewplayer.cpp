#include "preview/vlcpreviewplayer.h"

#include <QImage>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

namespace {
// A loaded machine may take long to show the first picture; the players here are given that long
// before they give up, so that only a real failure fails.
constexpr int StreamTimeout = 60000;
// A still picture plays for ten seconds unless told otherwise; here it plays until stopped.
const QString Endless = QStringLiteral(":image-duration=-1");
} // namespace

// The libvlc back end on its own: it draws into native windows, so it runs on a private X server.
// Debian's libvlc has no RTSP client; a still picture is a source every libvlc can open.
class TstVlcPreviewPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void playsAndSnapshotsAtTheVideoSize();
    void missingSourceFails();
    void startAfterStopPlaysAgain();
    void accountTravelsAsRtspOptions();

private:
    QString picture(const QSize& size);

    QTemporaryDir dir;
    QWidget window;
    QWidget* mainView = nullptr;
    QWidget* pipView = nullptr;
};

void TstVlcPreviewPlayer::initTestCase()
{
    QVERIFY(dir.isValid());
    auto* layout = new QVBoxLayout(&window);
    mainView = new QWidget;
    mainView->setMinimumSize(320, 180);
    pipView = new QWidget;
    pipView->setMinimumSize(160, 90);
    layout->addWidget(mainView);
    layout->addWidget(pipView);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    VlcPreviewPlayer probe;
    if (!probe.isAvailable())
        QSKIP("libvlc cannot be initialised here");
}

QString TstVlcPreviewPlayer::picture(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    const QString path = dir.filePath(QStringLiteral("source-%1x%2.png").arg(size.width()).arg(size.height()));
    return image.save(path) ? path : QString();
}

void TstVlcPreviewPlayer::playsAndSnapshotsAtTheVideoSize()
{
    const QString source = picture(QSize(400, 224));
    QVERIFY(!source.isEmpty());
    VlcPreviewPlayer player;
    player.setOpenTimeoutMs(StreamTimeout);
    QSignalSpy first(&player, &PreviewPlayer::firstFrame);
    QSignalSpy failed(&player, &PreviewPlayer::failed);
    QVERIFY(!player.takeSnapshot(dir.filePath(QStringLiteral("early.png"))));
    QVERIFY(player.start({QUrl::fromLocalFile(source).toString(), {QStringLiteral(":network-caching=300"), Endless}},
                         mainView, pipView));
    // Only once a picture is on screen: a snapshot asked for earlier finds none to take.
    QVERIFY(first.wait(StreamTimeout));
    QVERIFY(player.isPlaying());
    const QString still = dir.filePath(QStringLiteral("still.png"));
    QVERIFY(player.takeSnapshot(still));
    const QImage image(still);
    QCOMPARE(image.size(), QSize(400, 224));
    // libvlc itself answers success for a file it could not write.
    QVERIFY(!player.takeSnapshot(dir.filePath(QStringLiteral("no-such-folder/still.png"))));
    QVERIFY(failed.isEmpty());
    player.stop();
    QVERIFY(!player.isPlaying());
    QVERIFY(!player.takeSnapshot(still));
}

void TstVlcPreviewPlayer::missingSourceFails()
{
    VlcPreviewPlayer player;
    QSignalSpy failed(&player, &PreviewPlayer::failed);
    QVERIFY(player.start({QUrl::fromLocalFile(dir.filePath(QStringLiteral("nothing.mkv"))).toString(), {}}, mainView,
                         pipView));
    QVERIFY(failed.wait(PreviewPlayer::OpenTimeoutMs + 5000));
    QVERIFY(!player.isPlaying());
}

void TstVlcPreviewPlayer::startAfterStopPlaysAgain()
{
    const QString source = picture(QSize(320, 240));
    VlcPreviewPlayer player;
    player.setOpenTimeoutMs(StreamTimeout);
    QSignalSpy first(&player, &PreviewPlayer::firstFrame);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(player.start({QUrl::fromLocalFile(source).toString(), {Endless}}, mainView, pipView));
        // A second start while playing is refused.
        QVERIFY(!player.start({QUrl::fromLocalFile(source).toString(), {}}, mainView, pipView));
        QVERIFY(first.wait(StreamTimeout));
        player.stop();
    }
    QCOMPARE(first.size(), 3);
}

void TstVlcPreviewPlayer::accountTravelsAsRtspOptions()
{
    const QString location = QStringLiteral("rtsp://127.0.0.53:554/1");
    const QStringList own {QStringLiteral(":network-caching=300")};
    const QStringList account {QStringLiteral(":rtsp-user=operator"), QStringLiteral(":rtsp-pwd=Pw@:/ü")};
    QCOMPARE(VlcPreviewPlayer::mediaOptions({location, own, QStringLiteral("operator"), QStringLiteral("Pw@:/ü")}),
             own + account);
    // An open stream gets no account options.
    QCOMPARE(VlcPreviewPlayer::mediaOptions({location, own, QString(), QString()}), own);
}

QTEST_MAIN(TstVlcPreviewPlayer)
#include "tst_vlcpreviewplayer.moc"
