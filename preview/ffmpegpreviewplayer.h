#pragma once

#include "preview/previewplayer.h"

#include <QImage>
#include <QPointer>
#include <QSize>

#include <memory>

struct AVFrame;
struct DecodedPicture;
class FfmpegDecodeThread;
class QTimer;

// FFmpeg's libraries: the stream is read and decoded on a thread of its own, RTSP over TCP with
// the low-latency flags. That thread also converts each frame at the size each widget shows it, so
// the GUI thread only copies the pictures onto the screen.
class FfmpegPreviewPlayer : public PreviewPlayer
{
    Q_OBJECT

public:
    explicit FfmpegPreviewPlayer(QObject* parent = nullptr);
    ~FfmpegPreviewPlayer() override;

    QString name() const override { return QStringLiteral("FFmpeg"); }
    bool start(const PreviewSource& source, QWidget* mainView, QWidget* pipView) override;
    void stop() override;
    bool isPlaying() const override;
    bool takeSnapshot(const QString& path) override;

    // The last frame at the video's own size, converted on each call; null before the first one.
    QImage currentFrame() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct View
    {
        QPointer<QWidget> widget;
        QImage picture; // at the size the widget showed when it was converted
        bool wasOpaque = false;
    };

    void onPicture(int generation, const DecodedPicture& picture);
    void onFailed(int generation, const QString& reason);
    void publishSize(int index);
    void paint(const View& view);
    void release();

    FfmpegDecodeThread* m_thread = nullptr;
    View m_views[2];
    std::shared_ptr<const AVFrame> m_source;
    QSize m_videoSize;
    QTimer* m_openTimer;
    int m_generation = 0;
};
