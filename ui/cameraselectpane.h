#pragma once

#include <QWidget>

#include <memory>

class CameraHub;
class QPushButton;

namespace Ui {
class CameraSelectPane;
}

// The eight camera buttons: a click selects (and connects) that camera; the selected one is marked.
class CameraSelectPane : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ButtonCount = 8;

    explicit CameraSelectPane(CameraHub* hub, QWidget* parent = nullptr);
    ~CameraSelectPane() override;

    // Each button shows the first ten characters of its camera's name.
    void loadCameraNames();
    QPushButton* button(int cameraNum) const { return m_buttons[cameraNum - 1]; }

private:
    void markSelected(int cameraNum);

    CameraHub* m_hub;
    std::unique_ptr<Ui::CameraSelectPane> ui;
    QPushButton* m_buttons[ButtonCount] = {};
};
