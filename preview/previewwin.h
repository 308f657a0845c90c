#pragma once

#include "camera/camerawrapper.h"
#include "preview/previewplayer.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QSize>

class AbsBack;
class AbsoluteLayout;
class AppSettings;
class BoundingBox;
class CameraHub;
class FfmpegPreviewPlayer;
class PictureInPicture;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class VlcPreviewPlayer;

// The live preview: plays the current camera's stream and carries the preview map over it.
class PreviewWin : public QDialog
{
    Q_OBJECT

public:
    enum class Backend {
        Vlc,
        Ffmpeg,
    };
    Q_ENUM(Backend)

    static constexpr int SnapWidth = 658;
    // A first opening's size: the whole toolbar, and the picture at about 780 × 430.
    static constexpr QSize DefaultSize {800, 490};
    static constexpr int RelayoutDelayMs = 150;
    static constexpr int BoxCount = 9;
    // Box n stands for camera preset n + this.
    static constexpr int CustomPresetBase = 100;

    PreviewWin(QWidget* parent, CameraHub* hub, AppSettings* settings);
    ~PreviewWin() override;

    // Which player plays rtsp:// streams; chosen once per process (libvlc when it has an RTSP
    // client, else FFmpeg; CAMVELA_PREVIEW_BACKEND=vlc|ffmpeg forces one).
    static Backend rtspBackend();
    // Where the current camera's picture comes from; empty location when there is none.
    PreviewSource streamSource() const;

    // What it must not cover when it opens on its own: the main window, or at least its pad.
    void keepClearOf(QWidget* window, QWidget* pad);
    // Opens where the operator left it, else at DefaultSize beside the main window; never maximised.
    void showPlaced();
    // Where a window whose frame is `frame` goes on `screen` without covering `keepClear`: on its
    // right, else left, below or above; shrunk (not below `minimum`) to the widest free side when it
    // fits whole on none. Null when not even the minimum fits beside it.
    static QRect placeBeside(const QRect& keepClear, const QSize& size, const QSize& minimum, const QRect& screen,
                             const QMargins& frame);
    // "Camera 2 'Altar'", the camera the window follows; empty when none is selected.
    QString cameraLabel() const;
    // The text over the picture area when it has no picture to show (why, or that it is opening).
    QString pictureMessage() const;
    bool isPictureMessageShown() const;

    void startLiveStream();
    void stopLiveStream();
    void setCurrentCamera(CameraWrapper* camera);
    CameraWrapper* currentCamera() const { return m_camera; }
    void setControllable(bool controllable) { m_controllable = controllable; }
    bool isLiveStreaming() const { return m_liveStreaming; }
    void setHDStream(bool hd);
    bool isSetHDStream() const;
    bool isSnapped() const;
    // The player that is showing the stream, or null while idle.
    PreviewPlayer* activePlayer() const { return m_liveStreaming ? m_player.data() : nullptr; }

    void updateBoundingBoxes();
    void loadBoxProperty(int n);
    void showBoundingBox();
    void moveBoxes();
    void setWrapperVisibility(bool visible);
    void setPictureInPictureVisibility(bool visible);
    void setSnapShotBackground(const QString& path);
    void setSnapShotTransparent();
    void setSnapShotBoxBackground(int n, const QString& path);
    void setSnapShotBoxBackgroundDefault(int n);
    void setSnapShotBackColor(int n, const QColor& colour);
    void showBoxCrossHair(int n);
    void showBoxCenterDiamond(int n);
    void removeBoxCenter(int n);
    void setBoxVisibility(int n, bool visible);
    void setPresetTitle(int n, const QString& title);

    BoundingBox* box(int n) const { return m_boxes.value(n - 1); }
    AbsBack* videoLayer() const { return m_videoLayer; }
    AbsBack* backgroundLayer() const { return m_backLayer; }
    PictureInPicture* pictureInPicture() const { return m_pip; }
    QWidget* playerWrapper() const { return m_playerWrapper; }

    // A message for the operator, from this window or its map settings: logged, and handed to the
    // main window's notice through noticeRequested; never a box.
    static void showMessage(const QString& text);

public slots:
    bool takeSnapShot(const QString& path);
    void boundingBoxSizeMove();
    void hideBoundingBox();
    void onHomeBtnClicked();
    void onStreamChanged();

signals:
    // Docked into the main window (true) or back on its own (false).
    void snapToggled(bool snapped);
    // Closed by its own close button.
    void closedByUser();
    void liveStreamingChanged(bool streaming);
    // The stream could not start or stopped without a click asking for it; the text names the
    // camera and what to do.
    void streamProblem(const QString& text);
    // A failure the operator's own click here caused; the main window shows it in its notice.
    void noticeRequested(const QString& text);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private slots:
    void onStartBtnClicked();
    // A click on Start (byClick) answers in the notice; anything else reports through streamProblem.
    void startStream(bool byClick);
    void reportStreamProblem(const QString& reason, bool byClick);
    // Video at the bottom, then the still background, the boxes and the small picture on top.
    void stackMapOverVideo();
    void onStopBtnClicked();
    void onSnapClicked();
    void onPresetCalled(int preset);
    void onTakeSnapShotClicked();

private:
    void buildForm();
    void resizeBox();
    QString cameraId() const;
    PreviewPlayer* playerFor(const PreviewSource& source);
    void onPlayerFailed(const QString& reason);
    void updateTitle();
    void showIdleMessage();
    void showPictureMessage(const QString& text);
    void hidePictureMessage();
    void rememberGeometry();
    // The stored place, when it is still on a screen, with its size bounded by that screen.
    QRect storedGeometry() const;

    CameraHub* m_hub;
    AppSettings* m_settings;
    QPointer<CameraWrapper> m_camera;
    // The stream under way was started by a click on Start and has shown no picture yet.
    bool m_startedByClick = false;
    bool m_controllable = false;
    bool m_liveStreaming = false;

    QWidget* m_playerWrapper = nullptr;
    AbsoluteLayout* m_layout = nullptr;
    AbsBack* m_videoLayer = nullptr;
    AbsBack* m_backLayer = nullptr;
    QList<BoundingBox*> m_boxes;
    PictureInPicture* m_pip = nullptr;
    QPushButton* m_snapShotBtn = nullptr;
    QPushButton* m_startBtn = nullptr;
    QPushButton* m_stopBtn = nullptr;
    QPushButton* m_homeBtn = nullptr;
    QRadioButton* m_firstStream = nullptr;
    QRadioButton* m_secondStream = nullptr;
    QCheckBox* m_snapBox = nullptr;
    QLabel* m_message = nullptr;
    QPointer<QWidget> m_desk;
    QPointer<QWidget> m_pad;

    VlcPreviewPlayer* m_vlc = nullptr;
    FfmpegPreviewPlayer* m_ffmpeg = nullptr;
    QPointer<PreviewPlayer> m_player;
};
