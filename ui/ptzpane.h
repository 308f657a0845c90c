#pragma once

#include <QObject>

class CameraHub;
class QCheckBox;
class QComboBox;
class QPushButton;
class QWidget;

// The direction pad, zoom and focus with their speeds, the focus lock and auto focus, the preset
// speed and motion sync. Buttons start a motion on press and stop it on release.
class PtzPane : public QObject
{
    Q_OBJECT

public:
    // pad: the direction pad, zoom and focus; options: the speeds, preset speed and motion sync.
    PtzPane(QWidget* pad, QWidget* options, CameraHub* hub, QObject* parent = nullptr);

private:
    void showSpeeds();
    void showFocusState();

    CameraHub* m_hub;
    QComboBox* m_panSpeed;
    QComboBox* m_tiltSpeed;
    QComboBox* m_zoomSpeed;
    QComboBox* m_focusSpeed;
    QComboBox* m_presetSpeed;
    QCheckBox* m_panTiltLock;
    QCheckBox* m_lockFocus;
    QCheckBox* m_autoFocus;
    QPushButton* m_focusIn;
    QPushButton* m_focusOut;
};
