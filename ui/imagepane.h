#pragma once

#include <QObject>

class CameraHub;
class QComboBox;
class QPushButton;
class QSlider;
class QWidget;

// Luminance, contrast and hue; white balance with its one-push trigger; the camera's on-screen
// menu and the picture's flip and mirror.
class ImagePane : public QObject
{
    Q_OBJECT

public:
    ImagePane(QWidget* image, QWidget* colour, QWidget* osd, CameraHub* hub, QObject* parent = nullptr);

private:
    void showValues();

    CameraHub* m_hub;
    QSlider* m_luminance;
    QSlider* m_contrast;
    QSlider* m_hue;
    QComboBox* m_wbMode;
    QPushButton* m_onePush;
};
