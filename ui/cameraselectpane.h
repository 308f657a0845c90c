#pragma once

#include <QObject>

class CameraHub;
class QPushButton;
class QWidget;

// The eight camera buttons: a click selects (and connects) that camera; the selected one is marked.
class CameraSelectPane : public QObject
{
    Q_OBJECT

public:
    static constexpr int ButtonCount = 8;

    CameraSelectPane(QWidget* root, CameraHub* hub, QObject* parent = nullptr);

    // Each button shows the first ten characters of its camera's name.
    void loadCameraNames();
    QPushButton* button(int cameraNum) const { return m_buttons[cameraNum - 1]; }

private:
    void markSelected(int cameraNum);

    CameraHub* m_hub;
    QPushButton* m_buttons[ButtonCount] = {};
};
