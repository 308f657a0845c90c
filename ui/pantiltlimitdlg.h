#pragma once

#include <QDialog>
#include <QPointer>

#include <array>
#include <memory>

class CameraHub;
class CameraWrapper;

namespace Ui {
class PanTiltLimitDlg;
}

// Fences in the camera's movement: the operator drives the connected camera to an edge with the
// dialog's own pad, waits for the position to be read back, and applies it as the up/right or the
// down/left limit. The four angles are kept per camera in the settings.
class PanTiltLimitDlg : public QDialog
{
    Q_OBJECT

public:
    // Speeds of the dialog's own pad, pan and tilt alike.
    static constexpr int PadSpeed = 5;
    // Used when the camera stands on the other side of centre from the limit being applied.
    static constexpr int RightmostPan = 0x0990;
    static constexpr int TopmostTilt = 0x0510;
    static constexpr int LeftmostPan = 0xF66F;
    static constexpr int LowestTilt = 0xFE4F;

    // Acts on the hub's connected camera of the moment it opens, and only while it stays connected.
    PanTiltLimitDlg(CameraHub* hub, QWidget* parent = nullptr);
    ~PanTiltLimitDlg() override;

    // A position from its four digit bytes, most significant first.
    static int positionOf(const std::array<quint8, 4>& digits);
    // The first digit 0xF marks the left (pan) or down (tilt) side of centre.
    static bool isBelowCentre(const std::array<quint8, 4>& digits) { return digits[0] == 0xF; }

public slots:
    void moveUp();
    void moveDown();
    void moveLeft();
    void moveRight();
    void moveStop();
    void moveHome();
    void panTiltChanged();
    void applyUpRightLimit();
    void applyDownLeftLimit();

private:
    // The camera, while it is still the connected one; null otherwise.
    CameraWrapper* camera() const;
    void showLimits();

    CameraHub* m_hub;
    QPointer<CameraWrapper> m_camera;
    std::unique_ptr<Ui::PanTiltLimitDlg> ui;
};
