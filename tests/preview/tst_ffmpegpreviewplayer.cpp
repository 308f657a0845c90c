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
// converted at each view's size off the GUI thread, snapshots at the stream's size.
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

QTEST_MAIN(TstFfmpegPreviewPlayer)
#include "tst_ffmpegpreviewplayer.moc"
