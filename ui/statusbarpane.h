#pragma once

#include <QStatusBar>

#include <memory>

class CameraHub;
class QLabel;

namespace Ui {
class StatusBarPane;
}

// The window's status bar: positions and exposure of the current camera, its device name and
// serial number, and whether it is connected. Starts hidden.
class StatusBarPane : public QStatusBar
{
    Q_OBJECT

public:
    explicit StatusBarPane(CameraHub* hub, QWidget* parent = nullptr);
    ~StatusBarPane() override;

    // The seven position and exposure labels are shown in the advanced view only.
    void setReadingsVisible(bool visible);
    // Shows the current camera's last read-back values.
    void showReadings();

private:
    void showLink();

    CameraHub* m_hub;
    std::unique_ptr<Ui::StatusBarPane> ui;
};
