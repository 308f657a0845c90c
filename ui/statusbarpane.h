#pragma once

#include <QObject>

class CameraHub;
class QLabel;
class QStatusBar;

// The status bar's labels: positions and exposure of the current camera, its device name and serial
// number, and whether it is connected.
class StatusBarPane : public QObject
{
    Q_OBJECT

public:
    StatusBarPane(QStatusBar* bar, CameraHub* hub, QObject* parent = nullptr);

    // The seven position and exposure labels are shown in the advanced view only.
    void setReadingsVisible(bool visible);
    // Shows the current camera's last read-back values.
    void showReadings();

private:
    void showLink();

    CameraHub* m_hub;
    QLabel* m_pan = nullptr;
    QLabel* m_tilt = nullptr;
    QLabel* m_zoom = nullptr;
    QLabel* m_focus = nullptr;
    QLabel* m_shutter = nullptr;
    QLabel* m_iris = nullptr;
    QLabel* m_bright = nullptr;
    QLabel* m_online = nullptr;
    QLabel* m_devName = nullptr;
    QLabel* m_serial = nullptr;
};
