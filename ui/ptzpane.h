#pragma once

#include <QWidget>

#include <memory>

class CameraHub;

namespace Ui {
class PtzPane;
}

// The direction pad, zoom and focus, the focus lock and auto focus. Buttons start a motion on press
// and stop it on release; the speeds are the ones SpeedPane sets.
class PtzPane : public QWidget
{
    Q_OBJECT

public:
    explicit PtzPane(CameraHub* hub, QWidget* parent = nullptr);
    ~PtzPane() override;

    // The lock and auto focus boxes, for a window that shows them beside other controls.
    QWidget* focusBoxes() const;
    // Like a click on the auto focus box (the hotkey).
    void clickAutoFocus();

private:
    void showFocusState();

    CameraHub* m_hub;
    std::unique_ptr<Ui::PtzPane> ui;
};
