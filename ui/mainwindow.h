#pragma once

#include <QMainWindow>

#include <QString>
#include <QStringList>
#include <functional>

#include <memory>

class AppSettings;
class BoundingBoxSettings;
class CameraErrorRouter;
class CameraHub;
class CameraSelectPane;
class CameraWrapper;
class ExposurePane;
class HelpWin;
class ImagePane;
class NoticeBar;
class ObsWrapper;
class PresetPane;
class PresetSettingDlg;
class PreviewWin;
class PtzPane;
class QSlider;
class SpeedPane;
class StatusBarPane;
class VMixWrapper;
class WebServiceControl;

namespace Ui {
class MainWindow;
}

// The control window: layout, menus and the compact and advanced views. Its panes bind the widgets
// to the control layer, which holds the camera state and decides what goes out.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(CameraHub* hub, QWidget* parent = nullptr);
    ~MainWindow() override;

    CameraHub* hub() const { return m_hub; }
    // Where camera failures go: the notice for the desktop's own clicks, the status line for the rest.
    CameraErrorRouter* errorRouter() const { return m_errors; }
    // The line for errors the operator's clicks caused; never a box.
    NoticeBar* notice() const { return m_notice; }
    // Logs the error and shows it in the notice; cameraNum names the camera it is about, or 0.
    void showNotice(const QString& text, int cameraNum = 0);
    CameraSelectPane* cameraPane() const { return m_cameraPane; }
    StatusBarPane* statusPane() const { return m_statusPane; }
    CameraWrapper* getCurrentCam() const;
    void setCurrentCam(CameraWrapper* cam);
    bool isCameraConnected() const;
    // 0 compact, 1 advanced.
    int getWinStatus() const { return currentWinStatus; }

    void showCompactView();
    void showAdvancedView();
    // The window always fits what is visible; the numbers are not used.
    void setWindowSize(int width, int height);

    void loadMultiCameraNames();
    bool log(const QString& message);

    // Moves at explicit speeds from the desktop; each does nothing unless a camera is connected.
    void moveTop(int speed);
    void moveBottom(int speed);
    void moveLeft(int speed);
    void moveRight(int speed);
    void moveHome();
    void zoomIn(int speed);
    void zoomOut(int speed);
    void focusIn(int speed);
    void focusOut(int speed);
    void setAutoFocus(bool on);
    void setCameraPresetCallSpeed(int speed);

    // Presets of the current camera, as the preset pane acts on them.
    void setPreset(int presetNum, const QString& title);
    void recallPreset(int presetNum);
    void loadPresetSettings(int presetNum, int step);
    void removePresetSettings(int presetNum);
    void loadPresetTitleByCamera();
    // What the web server settings dialog stores into and restarts.
    void setWebServiceControl(AppSettings* settings, WebServiceControl* services);
    // Adds "Tally..." to the Settings menu: the dialog shows the switchers' state and offers their
    // names, and `changed` runs after it stored new values.
    void setTallyControl(AppSettings* settings, ObsWrapper* obs, VMixWrapper* vmix, std::function<void()> changed);
    // Adds "Watch All Cameras" to the Settings menu: whether every configured IP camera keeps a link of its
    // own, so its light tells whether it answers before it is selected.
    void setWatchControl(AppSettings* settings);
    // Where the multi-camera dialog gets the names of the attached USB cameras.
    void setUsbDeviceLister(std::function<QStringList()> list) { m_listUsbDevices = std::move(list); }

    bool didNewImgDownloaded() const;
    void setNewImgDownloaded(bool value);

    // The live preview and its map settings (mainwindowpreview.cpp).
    PreviewWin* previewWindow() const { return previewWin; }
    bool isPreviewClosed() const { return previewClosed; }
    void setPreviewUnchecked();

signals:
    // The multi-camera dialog stored a new camera list; the application rebuilds its cameras.
    void cameraListSaved();
    // "Additional Input Setting" was chosen; the input layer runs its dialog.
    void joystickSettingsRequested();
    // "OSC Control" was chosen; the OSC input runs its dialog.
    void oscSettingsRequested();

public slots:
    void onSwitchCamera(int cameraNum);
    void onStopMoving();
    void onLuminanceChangeTriggered(bool increase);
    void onHueChangeTriggered(bool increase);

    // Window.
    void onCompactViewClicked();
    void onAdvancedViewClicked();
    void onStatusBarToggle();
    void onPanTiltLimitSettingClicked();
    void onWebServerSettingsClicked();

    // Dialogs.
    void onMultiCameraClicked();
    void onSnapshotPathClicked();
    void onAboutUsClicked();
    void onXboxHelpClicked();
    void onHotkeyHelpClicked();
    void onHelpClicked();
    void onPresetSettingDlgClicked();
    void onJoyStickClicked();

    // Preview window and the preview map's actions, each for the current camera.
    void onPreviewWindowClicked();
    void onPreviewWindowBtnClicked();
    void onBoudingSettingClicked();
    void takeSnapShotForBackground();
    void uploadFileForBackground();
    void useLiveVideoForBackground();
    void takeSnapShotForBoundingBox(int customPreset);
    void defaultForBoundingBox(int customPreset);
    void setCustomPreset(int customPreset, const QString& title);
    void showCrossHair(int customPreset);
    void showCenterDiamond(int customPreset);
    void removeCenter(int customPreset);
    void resetAllBoxes();
    void chooseColor(int customPreset);
    void showHideBoundingBoxes();
    void showHideCurrentBoundingBox(int customPreset);
    void showHidePictureInPicture();

protected:
    bool event(QEvent* e) override;

private:
    void setupPanes();
    void setupMenuBar();
    void setupPreview();
    void setupBoundingBoxSettingsWin();
    void openPreview();
    void onPreviewLinkChanged();
    void onPreviewSnapToggled(bool snapped);
    void onOsdMenuPreviewStep();
    // The view, status bar and preview as the operator left them last time.
    void restoreWindowState();
    // The map actions act only for a connected camera; false after telling the operator.
    bool mapCameraReady();

    CameraHub* m_hub;
    std::function<QStringList()> m_listUsbDevices;
    int currentWinStatus = 1;
    std::unique_ptr<Ui::MainWindow> ui;
    CameraSelectPane* m_cameraPane = nullptr;
    PtzPane* m_ptzPane = nullptr;
    SpeedPane* m_speedPane = nullptr;
    PresetPane* m_presetPane = nullptr;
    ExposurePane* m_exposurePane = nullptr;
    ImagePane* m_imagePane = nullptr;
    StatusBarPane* m_statusPane = nullptr;
    CameraErrorRouter* m_errors = nullptr;
    NoticeBar* m_notice = nullptr;
    HelpWin* helpWin = nullptr;
    PresetSettingDlg* presetSettingDlg = nullptr;
    AppSettings* m_webSettings = nullptr;
    WebServiceControl* m_webServices = nullptr;
    PreviewWin* previewWin = nullptr;
    BoundingBoxSettings* boundingBoxSettingsWin = nullptr;
    bool previewClosed = true;
};
