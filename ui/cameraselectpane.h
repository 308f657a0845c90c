#pragma once

#include "control/camerahub.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace Ui {
class CameraSelectPane;
}

// The eight camera buttons: a click asks for that camera; the selected one is marked. Each button
// carries a status light: a mark whose shape and colour both tell the camera's state, and the words
// in its tooltip.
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
    QLabel* light(int cameraNum) const { return m_lights[cameraNum - 1]; }

    // The mark for a state: a distinct shape each, so colour is never the only clue.
    static QString lightSymbol(CameraHub::CameraState state);
    static QString lightColour(CameraHub::CameraState state);

signals:
    // The operator clicked button cameraNum; whoever owns the pane selects it.
    void cameraClicked(int cameraNum);

private:
    void markSelected(int cameraNum);
    // The button's background: red on program, green on preview, else selected or not.
    void restyle(int cameraNum);
    void showState(int cameraNum, CameraHub::CameraState state);

    CameraHub* m_hub;
    std::unique_ptr<Ui::CameraSelectPane> ui;
    QPushButton* m_buttons[ButtonCount] = {};
    QLabel* m_lights[ButtonCount] = {};
    int m_selected = 0;
};
