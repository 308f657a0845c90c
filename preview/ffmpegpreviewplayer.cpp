#include "preview/ffmpegpreviewplayer.h"

#include "base/logcategories.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWidget>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

// Reads, decodes and converts frames; nothing here touches a widget.
class FfmpegDecodeThread : public QThread
{
    Q_OBJECT

public:
    FfmpegDecodeThread(const QString& url, int generation, QObject* parent)
        : QThread(parent)
        , m_url(url)
        , m_generation(generation)
    { }

    void abort() { m_abort = true; }
    // Frames handed over but not yet shown; the decoder drops frames rather than pile them up.
    std::atomic<int> pending {0};

signals:
    void frameReady(int generation, const QImage& frame);
    void failed(int generation, const QString& reason);

protected:
    void run() override;

private:
    static int interrupt(void* opaque)
    {
        auto* self = static_cast<FfmpegDecodeThread*>(opaque);
        // Stop asked for, or the network has been silent too long (opening included).
        return self->m_abort || self->m_sinceData.elapsed() > PreviewPlayer::OpenTimeoutMs;
    }
    QString decode();

    const QString m_url;
    const int m_generation;
    std::atomic<bool> m_abort {false};
    QElapsedTimer m_sinceData;
};

namespace {
QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}
} // namespace

void FfmpegDecodeThread::run()
{
    const QString reason = decode();
    if (!m_abort)
        emit failed(m_generation, reason);
}

QString FfmpegDecodeThread::decode()
{
    m_sinceData.start();
    AVFormatContext* format = avformat_alloc_context();
    if (!format)
        return QStringLiteral("out of memory");
    format->interrupt_callback = {&FfmpegDecodeThread::interrupt, this};
    format->flags |= AVFMT_FLAG_NOBUFFER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "rtsp_transport", "tcp", 0);
    av_dict_set(&options, "fflags", "nobuffer", 0);
    av_dict_set(&options, "flags", "low_delay", 0);
    av_dict_set(&options, "max_delay", "0", 0);
    av_dict_set(&options, "reorder_queue_size", "0", 0);
    // No probing beyond the session description: the decoder learns the picture size from the
    // first frame, and waiting for more frames only delays the first picture.
    av_dict_set(&options, "probesize", "32", 0);
    av_dict_set(&options, "analyzeduration", "0", 0);
    // Microseconds; the interrupt callback bounds the whole open as well.
    av_dict_set(&options, "timeout", QByteArray::number(qint64(PreviewPlayer::OpenTimeoutMs) * 1000).constData(), 0);
    int rc = avformat_open_input(&format, m_url.toUtf8().constData(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0)
        return QStringLiteral("cannot open: ") + avError(rc); // format is freed on failure

    QString reason;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const AVCodec* decoder = nullptr;
    const int stream = (avformat_find_stream_info(format, nullptr) >= 0)
        ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0)
        : AVERROR_STREAM_NOT_FOUND;
    if (stream < 0 || !decoder) {
        reason = QStringLiteral("no video stream");
    } else if (!(codec = avcodec_alloc_context3(decoder))
               || avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0) {
        reason = QStringLiteral("cannot set up the decoder");
    } else {
        codec->flags |= AV_CODEC_FLAG_LOW_DELAY;
        codec->thread_type = FF_THREAD_SLICE;
        rc = avcodec_open2(codec, decoder, nullptr);
        if (rc < 0)
            reason = QStringLiteral("cannot open the decoder: ") + avError(rc);
    }

    while (reason.isEmpty() && !m_abort) {
        rc = av_read_frame(format, packet);
        if (rc < 0) {
            reason = rc == AVERROR_EOF ? QStringLiteral("the stream ended") : avError(rc);
            break;
        }
        m_sinceData.restart();
        if (packet->stream_index != stream) {
            av_packet_unref(packet);
            continue;
        }
        rc = avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
        if (rc < 0 && rc != AVERROR(EAGAIN))
            continue; // a damaged packet: the next key frame recovers
        while (avcodec_receive_frame(codec, frame) == 0) {
            if (pending.load() >= 2)
                continue;
            QImage image(frame->width, frame->height, QImage::Format_RGB32);
            scaler
                = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                       frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!scaler || image.isNull())
                continue;
            uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
            int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
            ++pending;
            emit frameReady(m_generation, image);
        }
    }
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return reason;
}

FfmpegPreviewPlayer::FfmpegPreviewPlayer(QObject* parent)
    : PreviewPlayer(parent)
    , m_openTimer(new QTimer(this))
{
    avformat_network_init();
    // FFmpeg's own chatter (deprecated JPEG pixel formats, RTCP notes) would drown the debug log.
    av_log_set_level(AV_LOG_ERROR);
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
    m_frame = QImage();
    m_mainView = mainView;
    m_pipView = pipView;
    for (QWidget* view : {mainView, pipView}) {
        if (view) {
            view->installEventFilter(this);
            view->update();
        }
    }
    m_thread = new FfmpegDecodeThread(source.location, m_generation, this);
    connect(m_thread, &FfmpegDecodeThread::frameReady, this, &FfmpegPreviewPlayer::onFrame, Qt::QueuedConnection);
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
    m_frame = QImage();
    for (QWidget* view : {m_mainView.data(), m_pipView.data()}) {
        if (view) {
            view->removeEventFilter(this);
            view->update();
        }
    }
    m_mainView.clear();
    m_pipView.clear();
}

bool FfmpegPreviewPlayer::isPlaying() const { return m_thread && !m_frame.isNull(); }

bool FfmpegPreviewPlayer::takeSnapshot(const QString& path)
{
    if (!m_thread || m_frame.isNull())
        return false;
    return m_frame.save(path);
}

void FfmpegPreviewPlayer::onFrame(int generation, const QImage& frame)
{
    if (generation != m_generation || !m_thread)
        return;
    --m_thread->pending;
    const bool first = m_frame.isNull();
    m_frame = frame;
    for (QWidget* view : {m_mainView.data(), m_pipView.data()}) {
        if (view && view->isVisible())
            view->update();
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

bool FfmpegPreviewPlayer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && (watched == m_mainView || watched == m_pipView)) {
        paint(static_cast<QWidget*>(watched));
        return true;
    }
    return PreviewPlayer::eventFilter(watched, event);
}

void FfmpegPreviewPlayer::paint(QWidget* view)
{
    QPainter painter(view);
    painter.fillRect(view->rect(), Qt::black);
    if (m_frame.isNull())
        return;
    // Letterboxed, keeping the picture's shape.
    QSize size = m_frame.size().scaled(view->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((view->width() - size.width()) / 2, (view->height() - size.height()) / 2), size);
    painter.drawImage(target, m_frame);
}

#include "ffmpegpreviewplayer.moc"
