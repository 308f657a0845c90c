#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <memory>

class AppSettings;
class CameraWrapper;
class QLabel;
class QComboBox;
class QPushButton;
class QSlider;

namespace Ui {
class MainWindow;
}

// Fill state after a connection: 2 normal, 0 just connected, 1 first status cycle complete (the
// next status report fills the controls, and the controls send nothing meanwhile).
extern int startFlag;
// Counts joystick slider triggers over all three sliders; only every third one acts.
extern int sliderFreq;

// The control pane: holds the current camera and routes every control of the window to it.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    CameraWrapper* getCurrentCam() const;
    void setCurrentCam(CameraWrapper* cam);
    bool isCameraConnected() const { return cameraConnected; }
    // 0 compact, 1 advanced.
    int getWinStatus() const { return currentWinStatus; }

    void showCompactView();
    void showAdvancedView();
    // The window always fits what is visible; the numbers are not used.
    void setWindowSize(int width, int height);

    void loadMultiCameraNames();
    void loadSettings();
    void displayStatus();
    bool log(const QString& message);

    // Explicit speeds for the web API; each does nothing unless a camera is connected.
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

    void setSliderValue(QSlider* slider, bool increase);

    bool didNewImgDownloaded() const { return newImgDownloaded; }
    void setNewImgDownloaded(bool value) { newImgDownloaded = value; }

signals:
    void cameraImageDownloaded(int presetNum);

public slots:
    // Camera reports.
    void onCameraConnected();
    void onCameraDisconnected();
    void onCameraStatusUpdated();
    void onCameraReadOneCycle();
    void onCameraDownloadFinished(int presetNum);
    void onCameraNameGetFinished();

    // Camera selection.
    void onCam1Clicked();
    void onCam2Clicked();
    void onCam3Clicked();
    void onCam4Clicked();
    void onCam5Clicked();
    void onCam6Clicked();
    void onCam7Clicked();
    void onCam8Clicked();
    void onSwitchCamera(int cameraNum);

    // Pan, tilt, zoom and focus.
    void onMoveLeft();
    void onMoveRight();
    void onMoveTop();
    void onMoveBottom();
    void onAngleUpLeft();
    void onAngleUpRight();
    void onAngleDownLeft();
    void onAngleDownRight();
    void onStopMoving();
    void onMoveHome();
    void onZoomIn();
    void onZoomOut();
    void onStopZooming();
    void onFocusIn();
    void onFocusOut();
    void onStopFocusing();
    void onFocusLockClicked();
    void onAutoFocusChanged();
    void autoFocusClick();
    void onPanTiltLockClicked();
    void onPanSpeedChanged(int index);
    void onTiltSpeedChanged(int index);
    void onZoomSpeedChanged(int index);
    void onFocusSpeedChanged(int index);
    void onSetPresetSpeedBtnClicked();
    void onMotionSyncOnClicked();
    void onMotionSyncOffClicked();

    // Exposure, image, white balance and on-screen menu.
    void onAeModeSelected(int index);
    void onShutterUpClicked();
    void onShutterDownClicked();
    void onShutterComboChanged(int index);
    void onIrisUpClicked();
    void onIrisDownClicked();
    void onIrisComboChanged(int index);
    void onBrightUpClicked();
    void onBrightDownClicked();
    void onBrightComboChanged(int index);
    void onLowLightBtnClicked();
    void onSportsDayBtnClicked();
    void onSportsNightBtnClicked();
    void onLuminanceSliderMoved(int pos);
    void onContrastSliderMoved(int pos);
    void onHueSliderMoved(int pos);
    void onLuminanceChangeTriggered(bool increase);
    void onContrastChangeTriggered(bool increase);
    void onHueChangeTriggered(bool increase);
    void onWBModeSelected(int index);
    void onOnePushTriggerBtnClicked();
    void onOsdMenuClicked();
    void onOsdEnterClicked();
    void onOsdBackClicked();
    void onImageFlip(bool checked);
    void onImageMirror(bool checked);

    // Window.
    void onCompactViewClicked();
    void onAdvancedViewClicked();
    void onStatusBarToggle();
    void onPanTiltLimitSettingClicked();

private:
    void connectSignals();
    void initUi();
    void setupMenuBar();
    void setupStatusBar();
    void setDefaultColor();
    void selectCamera(int cameraNum);
    void handleDisconnection();
    void applyScene(int aeMode, int shutter, int iris);
    void applyAutoFocus(bool on);
    void setFocusButtonsEnabled(bool enabled);
    void stepCombo(QComboBox* combo, int delta);

    // The camera behind a report; null when the call did not come from a camera.
    CameraWrapper* reportingCamera() const;
    // The current camera while it counts as connected, else null: every control goes through it.
    CameraWrapper* connectedCam() const;
    // Connected, and not while the controls are being filled from the camera.
    CameraWrapper* sendingCam() const;
    AppSettings* settings() const;
    QPushButton* cameraButton(int cameraNum) const;
    QPushButton* presetButton(int presetNum) const;
    int panSpeedValue() const;
    int tiltSpeedValue() const;
    int zoomSpeedValue() const;
    int focusSpeedValue() const;

    bool newImgDownloaded = false;
    bool cameraConnected = false;
    // Borrowed from the application's camera list, which may release it on a rebuild.
    QPointer<CameraWrapper> currentCam;
    int currentWinStatus = 1;
    std::unique_ptr<Ui::MainWindow> ui;

    QLabel* panStatus = nullptr;
    QLabel* tiltStatus = nullptr;
    QLabel* zoomStatus = nullptr;
    QLabel* focusStatus = nullptr;
    QLabel* shutterStatus = nullptr;
    QLabel* irisStatus = nullptr;
    QLabel* brightStatus = nullptr;
    QLabel* onlineStatus = nullptr;
    QLabel* devNameLabel = nullptr;
    QLabel* serialNum = nullptr;
};
