/*
 * Fills the dialog from the settings and the device layer, and writes the choices back when OK is
 * clicked. The constructor refreshes the devices and fills the list before it loads the settings,
 * because the stored joystick is an index into that list. The list is not refilled while the
 * dialog is open.
 */
#include "joystick/joystickdlg.h"

#include "base/appsettings.h"
#include "joystick/qjoysticks.h"
#include "ui_joystickdlg.h"

JoyStickDlg::JoyStickDlg(AppSettings* settings, QJoysticks* joysticks, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::JoyStickDlg>())
    , m_settings(settings)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    connect(ui->okBtn, &QPushButton::clicked, this, &JoyStickDlg::onOKBtnClicked);
    connect(ui->cancelBtn, &QPushButton::clicked, this, &JoyStickDlg::onCancelBtnClicked);

    joysticks->updateInterfaces();
    joysticks->setVirtualJoystickEnabled(false);
    ui->joystickCombo->addItems(joysticks->deviceNames());

    // The switches stay usable: they are stored for a later start on which SDL does come up.
    const bool available = joysticks->isAvailable();
    ui->controllerStatusLabel->setVisible(!available);
    if (!available)
        ui->controllerStatusLabel->setText(tr("Game controllers are unavailable: %1").arg(joysticks->errorString()));

    loadJoystickSettings();
}

// Defined here, where Ui::JoyStickDlg is complete, as the unique_ptr must be able to delete it.
JoyStickDlg::~JoyStickDlg() = default;

void JoyStickDlg::loadJoystickSettings()
{
    ui->useJoyStickCheck->setChecked(m_settings->getJoystickEnabled());
    ui->useHotKeyCheck->setChecked(m_settings->getHotKeyEnabled());
    ui->proportionalStickCheck->setChecked(m_settings->getProportionalStickEnabled());
    // An index beyond the list, as when fewer devices are connected now, leaves nothing selected.
    ui->joystickCombo->setCurrentIndex(m_settings->getSelectedJoystickIndex());
}

void JoyStickDlg::saveJoystickSettings()
{
    m_settings->setSelectedJoystickIndex(ui->joystickCombo->currentIndex());
    m_settings->setJoystickEnabled(ui->useJoyStickCheck->isChecked());
    m_settings->setHotKeyEnabled(ui->useHotKeyCheck->isChecked());
    m_settings->setProportionalStickEnabled(ui->proportionalStickCheck->isChecked());
}

void JoyStickDlg::onOKBtnClicked()
{
    // Saved before accept(), so whoever reacts to the dialog's result already reads the new
    // settings.
    saveJoystickSettings();
    accept();
}

void JoyStickDlg::onCancelBtnClicked() { reject(); }
