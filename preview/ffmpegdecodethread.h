#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QMetaType>
#include <QSize>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

struct AVFrame;
struct SwsContext;

// One decoded frame as the views need it: converted on the decoding thread at the size each view
// shows it, plus a reference (not a copy) to the decoder's frame for pictures at the video's size.
struct DecodedPicture
{
    std::shared_ptr<const AVFrame> source;
    // Indexed by FfmpegDecodeThread::View; null for a view that was hidden.
    QImage views[2];
};
Q_DECLARE_METATYPE(DecodedPicture)

// Reads, decodes and converts frames; nothing here touches a widget.
class FfmpegDecodeThread : public QThread
{
    Q_OBJECT

public:
    enum View { MainView, PipView, ViewCount };

    // user and password, when given, travel in the URL FFmpeg opens, which is never logged.
    FfmpegDecodeThread(const QString& location, const QString& user, const QString& password, int generation,
                       QObject* parent);
    ~FfmpegDecodeThread() override;

    void abort() { m_abort = true; }
    // The box a view shows the picture in, in device pixels; the picture is letterboxed into it.
    // An empty size means the view is hidden and gets no picture. Safe to call from any thread.
    void setViewSize(View view, const QSize& size);
    QSize viewSize(View view) const;

    // The whole frame as RGB32 at its own size.
    static QImage fullSizeImage(const AVFrame& frame);
    // The location with the account as percent-encoded user information; empty when FFmpeg's RTSP
    // client could not carry it: it cuts the user information at MaxLoginBytes, and splits the
    // decoded account at its first colon.
    static QByteArray urlWithLogin(const QString& location, const QString& user, const QString& password);
    static constexpr int MaxLoginBytes = 127;

    // Frames handed over but not yet shown; the decoder drops frames rather than pile them up.
    std::atomic<int> pending {0};

signals:
    void pictureReady(int generation, const DecodedPicture& picture);
    void failed(int generation, const QString& reason);

protected:
    void run() override;

private:
    static int interrupt(void* opaque);
    QString decode();
    bool toRgb(const AVFrame& frame);
    QImage scaled(View view);
    QImage freeImage(View view, const QSize& size);

    const QByteArray m_url;
    const int m_generation;
    std::atomic<bool> m_abort {false};
    std::atomic<quint64> m_viewSizes[ViewCount] {};
    QElapsedTimer m_sinceData;
    // Colour conversion at the frame's own size: swscale's unscaled path is several times cheaper
    // than its scaling one, and the painter's nearest-neighbour scaling from RGB costs little more.
    // Kept while the frame's size and format stay; sws_getCachedContext cannot be used, as it
    // swaps the JPEG decoder's full-range formats for their plain twins inside the context, so its
    // comparison fails and it rebuilds on every frame.
    SwsContext* m_toRgb = nullptr;
    int m_toRgbFormat = -1;
    QImage m_rgb; // the latest frame at its own size, which the views are scaled from
    // Buffers the views are done with are written again instead of allocating 3 MB a frame.
    std::vector<QImage> m_pools[ViewCount];
};
