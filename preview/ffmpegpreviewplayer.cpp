#include "preview/ffmpegpreviewplayer.h"

#include "base/logcategories.h"
#include "preview/ffmpegdecodethread.h"
#include "preview/ffmpeglibrary.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QWidget>

FfmpegPreviewPlayer::FfmpegPreviewPlayer(QObject* parent)
    : PreviewPlayer(parent)
    , m_openTimer(new QTimer(this))
{
    qRegisterMetaType<DecodedPicture>();
    m_openTimer->setSingleShot(true);
    // The decoding thread gives up by itself; this also covers a stream that sends data but no picture.
    m_openTimer->setInterval(OpenTimeoutMs + 1000);
    connect(m_openTimer, &QTimer::timeout, this,
            [this] { onFailed(m_generation, QStringLiteral("no picture in time")); });
}

FfmpegPreviewPlayer::~FfmpegPreviewPlayer() { stop(); }

bool FfmpegPreviewPlayer::start(const PreviewSource& source, QWidget* mainView, QWidget* pipView)
{
    if (m_thread)
        return false;
    ++m_generation;
    m_source.reset();
    m_videoSize = QSize();
    m_thread = new FfmpegDecodeThread(source.location, source.user, source.password, m_generation, this);
    m_views[FfmpegDecodeThread::MainView].widget = mainView;
    m_views[FfmpegDecodeThread::PipView].widget = pipView;
    for (int i = 0; i < FfmpegDecodeThread::ViewCount; ++i) {
        View& view = m_views[i];
        view.picture = QImage();
        if (!view.widget)
            continue;
        view.widget->installEventFilter(this);
        // Every pixel is painted (picture and bars), so Qt need not draw what lies beneath first.
        view.wasOpaque = view.widget->testAttribute(Qt::WA_OpaquePaintEvent);
        view.widget->setAttribute(Qt::WA_OpaquePaintEvent);
        publishSize(i);
        view.widget->update();
    }
    connect(m_thread, &FfmpegDecodeThread::pictureReady, this, &FfmpegPreviewPlayer::onPicture, Qt::QueuedConnection);
    connect(m_thread, &FfmpegDecodeThread::failed, this, &FfmpegPreviewPlayer::onFailed, Qt::QueuedConnection);
    m_thread->start();
    m_openTimer->start();
    return true;
}

void FfmpegPreviewPlayer::stop()
{
    ++m_generation;
    release();
}

void FfmpegPreviewPlayer::release()
{
    m_openTimer->stop();
    if (m_thread) {
        m_thread->abort();
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_source.reset();
    m_videoSize = QSize();
    for (View& view : m_views) {
        view.picture = QImage();
        if (view.widget) {
            view.widget->removeEventFilter(this);
            view.widget->setAttribute(Qt::WA_OpaquePaintEvent, view.wasOpaque);
            view.widget->update();
        }
        view.widget.clear();
    }
}

bool FfmpegPreviewPlayer::isPlaying() const { return m_thread && m_source; }

QImage FfmpegPreviewPlayer::currentFrame() const
{
    return m_source ? FfmpegDecodeThread::fullSizeImage(*m_source) : QImage();
}

bool FfmpegPreviewPlayer::takeSnapshot(const QString& path)
{
    if (!m_thread || !m_source)
        return false;
    const QImage frame = currentFrame();
    return !frame.isNull() && frame.save(path);
}

void FfmpegPreviewPlayer::onPicture(int generation, const DecodedPicture& picture)
{
    if (generation != m_generation || !m_thread)
        return;
    --m_thread->pending;
    const bool first = !m_source;
    m_source = picture.source;
    m_videoSize = QSize(m_source->width, m_source->height);
    for (int i = 0; i < FfmpegDecodeThread::ViewCount; ++i) {
        View& view = m_views[i];
        view.picture = picture.views[i];
        if (view.widget && view.widget->isVisible())
            view.widget->update();
    }
    if (first) {
        m_openTimer->stop();
        emit firstFrame();
    }
}

void FfmpegPreviewPlayer::onFailed(int generation, const QString& reason)
{
    if (generation != m_generation || !m_thread)
        return;
    qCWarning(lcPreview) << "FFmpeg stream failed:" << reason;
    stop();
    emit failed(reason);
}

void FfmpegPreviewPlayer::publishSize(int index)
{
    QWidget* widget = m_views[index].widget;
    if (!m_thread)
        return;
    const QSize size = widget && widget->isVisible() ? widget->size() * widget->devicePixelRatioF() : QSize();
    m_thread->setViewSize(FfmpegDecodeThread::View(index), size);
}

bool FfmpegPreviewPlayer::eventFilter(QObject* watched, QEvent* event)
{
    for (int i = 0; i < FfmpegDecodeThread::ViewCount; ++i) {
        View& view = m_views[i];
        if (watched != view.widget)
            continue;
        switch (event->type()) {
        case QEvent::Paint:
            publishSize(i); // painted, so shown, whatever the thread was last told
            paint(view);
            return true;
        case QEvent::Resize:
        case QEvent::Show:
            publishSize(i);
            break;
        case QEvent::Hide:
            // Also sent when the window is minimised, while isVisible() stays true.
            if (m_thread)
                m_thread->setViewSize(FfmpegDecodeThread::View(i), QSize());
            view.picture = QImage();
            break;
        default:
            break;
        }
        break;
    }
    return PreviewPlayer::eventFilter(watched, event);
}

void FfmpegPreviewPlayer::paint(const View& view)
{
    QWidget* widget = view.widget;
    QPainter painter(widget);
    // A view that was hidden when the frame was converted borrows the other view's picture until the
    // next frame brings its own.
    const QImage& other = m_views[&view == &m_views[0] ? 1 : 0].picture;
    const QImage& picture = view.picture.isNull() ? other : view.picture;
    if (picture.isNull() || m_videoSize.isEmpty()) {
        painter.fillRect(widget->rect(), Qt::black);
        return;
    }
    // Letterboxed, keeping the picture's shape; only the bars are filled.
    const QSize size = m_videoSize.scaled(widget->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((widget->width() - size.width()) / 2, (widget->height() - size.height()) / 2), size);
    for (const QRect& bar : QRegion(widget->rect()).subtracted(target))
        painter.fillRect(bar, Qt::black);
    // At the size it was converted for this is a plain copy; a picture from before a resize is
    // scaled once, until the next frame arrives at the new size.
    painter.drawImage(target, picture);
}
