#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

class CameraHub;
class CameraWrapper;

namespace Ui {
class PresetSettingDlg;
}

// Every camera preset from 1 to 127: its snapshot and stored name, Set, Call, Clear Image and Clear
// Preset, and a small movement pad. Each button emits its signal; the dialog hands them to the
// control layer, which acts only while a camera is connected.
class PresetSettingDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int PresetCount = 127;

    explicit PresetSettingDlg(CameraHub* hub, QWidget* parent = nullptr);
    ~PresetSettingDlg() override;

    // The preset the actions apply to: the list position + 1.
    int presetNum() const;

public slots:
    // The camera whose presets are shown, from the preset the list shows.
    void onCameraChanged(CameraWrapper* cam);
    // A snapshot finished: shown only when it is the preset on display.
    void onImageChanged(int presetNum);

signals:
    void setPreset(int index, const QString& presetText);
    void recallPreset(int index);
    void clearImage(int index);
    void clearPreset(int index);
    void moveUpPress();
    void moveDownPress();
    void moveLeftPress();
    void moveRightPress();
    void zoomInPress();
    void zoomOutPress();
    void moveHome();
    void moveUpRelease();
    void moveDownRelease();
    void moveLeftRelease();
    void moveRightRelease();
    void zoomInRelease();
    void zoomOutRelease();

private slots:
    void onSetBtnClicked();
    void onRecallBtnClicked();
    void onClearImageBtnClicked();
    void onClearPresetBtnClicked();
    void onMoveUpBtnPressed();
    void onMoveLeftBtnPressed();
    void onMoveRightBtnPressed();
    void onMoveDownBtnPressed();
    void onZoomInBtnPressed();
    void onZoomOutBtnPressed();
    void onMoveHomeBtnClicked();
    void onMoveUpBtnReleased();
    void onMoveLeftBtnReleased();
    void onMoveRightBtnReleased();
    void onMoveDownBtnReleased();
    void onZoomInBtnReleased();
    void onZoomOutBtnReleased();
    void onPresetCmbChanged(int index);

private:
    void connectControls();
    void bindToControlLayer();
    void showPicture(int presetNum);
    // The hub's current camera changed (selection, disconnection, new camera list).
    void followCurrentCamera(bool always);

    CameraHub* m_hub;
    // Which camera's presets are on display; the camera itself belongs to the application.
    QPointer<CameraWrapper> curCam;
    std::unique_ptr<Ui::PresetSettingDlg> ui;
};
