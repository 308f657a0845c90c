#pragma once

#include <QDialog>

#include <memory>

class AppSettings;
class QJoysticks;

namespace Ui {
class JoyStickDlg;
}

// "Additional Input Setting": which joystick drives the camera, and whether the joystick and the
// hotkeys are on. Nothing is stored until "OK".
class JoyStickDlg : public QDialog
{
    Q_OBJECT

public:
    JoyStickDlg(AppSettings* settings, QJoysticks* joysticks, QWidget* parent = nullptr);
    ~JoyStickDlg() override;

    void loadJoystickSettings();
    void saveJoystickSettings();

private slots:
    void onOKBtnClicked();
    void onCancelBtnClicked();

private:
    std::unique_ptr<Ui::JoyStickDlg> ui;
    AppSettings* m_settings;
};
