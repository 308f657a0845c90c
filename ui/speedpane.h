#pragma once

#include <QWidget>

#include <memory>

class CameraHub;

namespace Ui {
class SpeedPane;
}

// The pan, tilt, zoom and focus speeds with the pan/tilt lock, the preset recall speed and motion
// sync: the advanced view's half of the movement controls, next to PtzPane's pad.
class SpeedPane : public QWidget
{
    Q_OBJECT

public:
    explicit SpeedPane(CameraHub* hub, QWidget* parent = nullptr);
    ~SpeedPane() override;

private:
    void showSpeeds();

    CameraHub* m_hub;
    std::unique_ptr<Ui::SpeedPane> ui;
};
