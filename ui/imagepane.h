#pragma once

#include <QWidget>

#include <memory>

class CameraHub;
class QSlider;

namespace Ui {
class ImagePane;
}

// Luminance, contrast and hue; white balance with its one-push trigger; the camera's on-screen
// menu and the picture's flip and mirror.
class ImagePane : public QWidget
{
    Q_OBJECT

public:
    explicit ImagePane(CameraHub* hub, QWidget* parent = nullptr);
    ~ImagePane() override;

    // One game-controller step of this pane's luminance, contrast or hue slider; any other slider
    // is ignored.
    void stepSlider(QSlider* slider, bool increase);

private:
    void showValues();

    CameraHub* m_hub;
    std::unique_ptr<Ui::ImagePane> ui;
};
