#include "preview/ffmpegdecodethread.h"

#include "preview/ffmpeglibrary.h"
#include "preview/previewplayer.h"

#include <QPainter>
#include <QRegularExpression>
#include <QUrl>

namespace {
// Loaded by the decoding thread before it decodes (decode() checks), so the GUI thread never waits for it.
const FfmpegLibrary& ff() { return *FfmpegLibrary::get(); }

// Rows start on cache lines, for the painter's and the converter's vector code.
constexpr int RowAlignment = 64;

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff().av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

quint64 packSize(const QSize& size)
{
    return size.isEmpty() ? 0 : (quint64(quint32(size.width())) << 32) | quint32(size.height());
}
} // namespace

FfmpegDecodeThread::FfmpegDecodeThread(const QString& location, const QString& user, const QString& password,
                                       int generation, QObject* parent)
    : QThread(parent)
    , m_url(urlWithLogin(location, user, password))
    , m_generation(generation)
{ }

QByteArray FfmpegDecodeThread::urlWithLogin(const QString& location, const QString& user, const QString& password)
{
    if (user.isEmpty())
        return location.toUtf8();
    const int schemeEnd = location.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return location.toUtf8(); // nowhere to put an account
    // FFmpeg decodes %XX in both; the authority ends at the first of "/?#", the user at ':', the
    // user information at the last '@'. Sub-delimiters stay as they are, to keep within its limit.
    const QByteArray keep = "!$&'()*,;=";
    const QByteArray login = QUrl::toPercentEncoding(user, keep) + ':' + QUrl::toPercentEncoding(password, keep + ':');
    if (login.size() > MaxLoginBytes || user.contains(QLatin1Char(':')))
        return QByteArray();
    // A location that brings its own user information loses it for ours.
    QString rest = location.mid(schemeEnd + 3);
    const int authorityEnd = rest.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    const int at = rest.left(authorityEnd < 0 ? rest.size() : authorityEnd).lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        rest.remove(0, at + 1);
    return location.left(schemeEnd + 3).toUtf8() + login + '@' + rest.toUtf8();
}

FfmpegDecodeThread::~FfmpegDecodeThread()
{
    if (m_toRgb)
        ff().sws_freeContext(m_toRgb);
}

void FfmpegDecodeThread::setViewSize(View view, const QSize& size) { m_viewSizes[view] = packSize(size); }

QSize FfmpegDecodeThread::viewSize(View view) const
{
    const quint64 packed = m_viewSizes[view];
    return QSize(int(packed >> 32), int(packed & 0xffffffffu));
}

int FfmpegDecodeThread::interrupt(void* opaque)
{
    auto* self = static_cast<FfmpegDecodeThread*>(opaque);
    // Stop asked for, or the network has been silent too long (opening included).
    return self->m_abort || self->m_sinceData.elapsed() > PreviewPlayer::OpenTimeoutMs;
}

void FfmpegDecodeThread::run()
{
    const QString reason = decode();
    if (!m_abort)
        emit failed(m_generation, reason);
}

QString FfmpegDecodeThread::decode()
{
    QString missing;
    if (!FfmpegLibrary::get(&missing))
        return QStringLiteral("FFmpeg cannot be loaded: ") + missing;
    if (m_url.isEmpty())
        return QStringLiteral("the user name and password cannot be given to FFmpeg's RTSP client (too long, or a "
                              "colon in the user name)");
    m_sinceData.start();
    AVFormatContext* format = ff().avformat_alloc_context();
    if (!format)
        return QStringLiteral("out of memory");
    format->interrupt_callback = {&FfmpegDecodeThread::interrupt, this};
    format->flags |= AVFMT_FLAG_NOBUFFER;
    AVDictionary* options = nullptr;
    ff().av_dict_set(&options, "rtsp_transport", "tcp", 0);
    ff().av_dict_set(&options, "fflags", "nobuffer", 0);
    ff().av_dict_set(&options, "flags", "low_delay", 0);
    ff().av_dict_set(&options, "max_delay", "0", 0);
    ff().av_dict_set(&options, "reorder_queue_size", "0", 0);
    // No probing beyond the session description: the decoder learns the picture size from the
    // first frame, and waiting for more frames only delays the first picture.
    ff().av_dict_set(&options, "probesize", "32", 0);
    ff().av_dict_set(&options, "analyzeduration", "0", 0);
    // Microseconds; the interrupt callback bounds the whole open as well.
    ff().av_dict_set(&options, "timeout", QByteArray::number(qint64(PreviewPlayer::OpenTimeoutMs) * 1000).constData(),
                     0);
    int rc = ff().avformat_open_input(&format, m_url.constData(), nullptr, &options);
    ff().av_dict_free(&options);
    // On failure the format context is freed already.
    if (rc == AVERROR_HTTP_UNAUTHORIZED || rc == AVERROR_HTTP_FORBIDDEN)
        return QStringLiteral("the camera refused the user name or password");
    if (rc < 0)
        return QStringLiteral("cannot open: ") + avError(rc);

    QString reason;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = ff().av_packet_alloc();
    AVFrame* frame = ff().av_frame_alloc();
    const AVCodec* decoder = nullptr;
    const int stream = (ff().avformat_find_stream_info(format, nullptr) >= 0)
        ? ff().av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0)
        : AVERROR_STREAM_NOT_FOUND;
    if (stream < 0 || !decoder) {
        reason = QStringLiteral("no video stream");
    } else if (!(codec = ff().avcodec_alloc_context3(decoder))
               || ff().avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0) {
        reason = QStringLiteral("cannot set up the decoder");
    } else {
        codec->flags |= AV_CODEC_FLAG_LOW_DELAY;
        codec->thread_type = FF_THREAD_SLICE;
        rc = ff().avcodec_open2(codec, decoder, nullptr);
        if (rc < 0)
            reason = QStringLiteral("cannot open the decoder: ") + avError(rc);
    }

    while (reason.isEmpty() && !m_abort) {
        rc = ff().av_read_frame(format, packet);
        if (rc < 0) {
            reason = rc == AVERROR_EOF ? QStringLiteral("the stream ended") : avError(rc);
            break;
        }
        m_sinceData.restart();
        if (packet->stream_index != stream) {
            ff().av_packet_unref(packet);
            continue;
        }
        rc = ff().avcodec_send_packet(codec, packet);
        ff().av_packet_unref(packet);
        if (rc < 0 && rc != AVERROR(EAGAIN))
            continue; // a damaged packet: the next key frame recovers
        while (ff().avcodec_receive_frame(codec, frame) == 0) {
            // Decided before converting: a frame that would be dropped costs no conversion.
            if (pending.load() >= 2)
                continue;
            AVFrame* kept = ff().av_frame_clone(frame); // a reference to the decoder's buffers
            if (!kept)
                continue;
            DecodedPicture picture;
            picture.source.reset(kept, [](const AVFrame* f) {
                auto* owned = const_cast<AVFrame*>(f);
                ff().av_frame_free(&owned);
            });
            const bool shown = !viewSize(MainView).isEmpty() || !viewSize(PipView).isEmpty();
            if (shown && toRgb(*frame)) {
                for (View view : {MainView, PipView})
                    picture.views[view] = scaled(view);
            }
            ++pending;
            emit pictureReady(m_generation, picture);
        }
    }
    ff().av_frame_free(&frame);
    ff().av_packet_free(&packet);
    ff().avcodec_free_context(&codec);
    ff().avformat_close_input(&format);
    return reason;
}

bool FfmpegDecodeThread::toRgb(const AVFrame& frame)
{
    const QSize size(frame.width, frame.height);
    if (!m_toRgb || m_rgb.size() != size || m_toRgbFormat != frame.format) {
        ff().sws_freeContext(m_toRgb);
        m_toRgb = ff().sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), frame.width, frame.height,
                                      AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        m_toRgbFormat = frame.format;
        m_rgb = QImage(size, QImage::Format_RGB32);
    }
    if (!m_toRgb || m_rgb.isNull())
        return false;
    uint8_t* dst[4] = {m_rgb.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(m_rgb.bytesPerLine()), 0, 0, 0};
    ff().sws_scale(m_toRgb, frame.data, frame.linesize, 0, frame.height, dst, dstStride);
    return true;
}

QImage FfmpegDecodeThread::scaled(View view)
{
    const QSize box = viewSize(view);
    if (box.isEmpty())
        return QImage();
    const QSize size = m_rgb.size().scaled(box, Qt::KeepAspectRatio);
    QImage image = size.isEmpty() ? QImage() : freeImage(view, size);
    if (image.isNull())
        return QImage();
    // A painter on the pool's shared handle would detach, i.e. copy, the buffer first; no view holds
    // this buffer any more, so it is painted through a second handle of its own.
    QImage target(const_cast<uchar*>(image.constBits()), size.width(), size.height(), image.bytesPerLine(),
                  QImage::Format_RGB32);
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(target.rect(), m_rgb);
    return image;
}

QImage FfmpegDecodeThread::freeImage(View view, const QSize& size)
{
    // The GUI thread holds the picture shown and up to two pending ones; one more is being written.
    constexpr size_t PoolSize = 4;
    std::vector<QImage>& pool = m_pools[view];
    QImage* reusable = nullptr;
    for (QImage& image : pool) {
        if (!image.isDetached())
            continue; // still shown or on its way
        if (image.size() == size) {
            std::atomic_thread_fence(std::memory_order_acquire); // the GUI thread's last reads are done
            return image;
        }
        reusable = &image;
    }
    const int stride = FFALIGN(size.width() * 4, RowAlignment);
    auto* data = static_cast<uchar*>(ff().av_malloc(size_t(stride) * size_t(size.height())));
    if (!data)
        return QImage();
    QImage image(data, size.width(), size.height(), stride, QImage::Format_RGB32, ff().av_free, data);
    if (reusable)
        *reusable = image; // the view's size changed: the old buffer goes
    else if (pool.size() < PoolSize)
        pool.push_back(image);
    return image;
}

QImage FfmpegDecodeThread::fullSizeImage(const AVFrame& frame)
{
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    SwsContext* scaler = ff().sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), frame.width,
                                             frame.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler || image.isNull()) {
        ff().sws_freeContext(scaler);
        return QImage();
    }
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    ff().sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, dst, dstStride);
    ff().sws_freeContext(scaler);
    return image;
}
