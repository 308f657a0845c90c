#pragma once

#include "preview/previewplayer.h"

#include <QImage>
#include <QPointer>

#include <atomic>

class FfmpegDecodeThread;
class QTimer;

// FFmpeg's libraries: the stream is read and decoded on a thread of its own, RTSP over TCP with
// the low-latency flags, and each frame is painted into both widgets on the GUI thread.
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

    QImage currentFrame() const { return m_frame; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onFrame(int generation, const QImage& frame);
    void onFailed(int generation, const QString& reason);
    void paint(QWidget* view);
    void release();

    FfmpegDecodeThread* m_thread = nullptr;
    QPointer<QWidget> m_mainView;
    QPointer<QWidget> m_pipView;
    QImage m_frame;
    QTimer* m_openTimer;
    int m_generation = 0;
};
