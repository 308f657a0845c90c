#pragma once

#include <QObject>

class CameraHub;
class QPushButton;
class QWidget;

// The nine preset buttons; buttons 1 to 6 show the snapshot taken when their preset was stored.
class PresetPane : public QObject
{
    Q_OBJECT

public:
    static constexpr int ButtonCount = 9;
    static constexpr int PictureButtonCount = 6;

    PresetPane(QWidget* root, CameraHub* hub, QObject* parent = nullptr);

    QPushButton* button(int presetNum) const { return m_buttons[presetNum - 1]; }

private:
    void showSnapshot(int presetNum);

    CameraHub* m_hub;
    QPushButton* m_buttons[ButtonCount] = {};
};
