/*
 * Binds the exposure widgets to the hub's settings model in both directions. A choice in a box or
 * a press on a step or scene button calls the model. Signals from the model and the hub lead back
 * to showExposure, which sets every box and every enabled state again from the current values,
 * capabilities and row rules. The pane keeps no exposure values of its own, so whatever the boxes
 * show can be rebuilt at any time.
 */
#include "ui/exposurepane.h"

#include "control/camerahub.h"
#include "control/camerasettingsmodel.h"
#include "control/texttables.h"
#include "ui_exposurepane.h"

#include <QSignalBlocker>

#include <functional>

ExposurePane::ExposurePane(CameraHub* hub, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , ui(std::make_unique<Ui::ExposurePane>())
{
    ui->setupUi(this);
    // The lists are filled before the boxes are connected. Adding the first item to an empty combo
    // box moves its index from -1 to 0, and with a connection in place that 0 would reach the
    // model as a choice.
    ui->aeModeSelect->addItems(aeModes);
    ui->shutterCombo->addItems(shutters);
    ui->irisCombo->addItems(irises);
    ui->brightCombo->addItems(brightnessLevels);
    m_shutterRow = {ui->shutterUp, ui->shutterDown, ui->shutterCombo};
    m_irisRow = {ui->irisUp, ui->irisDown, ui->irisCombo};
    m_brightRow = {ui->brightUp, ui->brightDown, ui->brightCombo};

    const auto indexChanged = QOverload<int>::of(&QComboBox::currentIndexChanged);
    connect(ui->aeModeSelect, indexChanged, m_hub->settingsModel(), &CameraSettingsModel::setAeMode);
    connect(ui->shutterCombo, indexChanged, m_hub->settingsModel(), &CameraSettingsModel::setShutter);
    connect(ui->irisCombo, indexChanged, m_hub->settingsModel(), &CameraSettingsModel::setIris);
    connect(ui->brightCombo, indexChanged, m_hub->settingsModel(), &CameraSettingsModel::setBrightness);

    auto onClick = [this](QPushButton* button, std::function<void()> action) {
        // The button is a child of this pane, so the connection ends with it and the captured this
        // is not used after the pane is gone.
        connect(button, &QPushButton::clicked, m_hub, action);
    };
    onClick(ui->shutterUp, [this] { m_hub->settingsModel()->stepShutter(+1); });
    onClick(ui->shutterDown, [this] { m_hub->settingsModel()->stepShutter(-1); });
    onClick(ui->irisUp, [this] { m_hub->settingsModel()->stepIris(+1); });
    onClick(ui->irisDown, [this] { m_hub->settingsModel()->stepIris(-1); });
    onClick(ui->brightUp, [this] { m_hub->settingsModel()->increaseBrightness(); });
    onClick(ui->brightDown, [this] { m_hub->settingsModel()->reduceBrightness(); });
    // Manual exposure with a shutter and iris for the scene.
    onClick(ui->lowLightBtn, [this] { m_hub->settingsModel()->applyScene(1, 1, 12); });
    onClick(ui->sportsDayBtn, [this] { m_hub->settingsModel()->applyScene(1, 6, 5); });
    onClick(ui->sportsNightBtn, [this] { m_hub->settingsModel()->applyScene(1, 4, 12); });

    connect(m_hub->settingsModel(), &CameraSettingsModel::exposureChanged, this, &ExposurePane::showExposure);
    // What the newly chosen camera can do.
    connect(m_hub, &CameraHub::selectionChanged, this, &ExposurePane::showExposure);
    connect(m_hub, &CameraHub::camerasChanged, this, &ExposurePane::showExposure);
    connect(m_hub, &CameraHub::capabilitiesChanged, this, &ExposurePane::showExposure);
    showExposure();
}

// Defined here because the header only declares Ui::ExposurePane, and unique_ptr needs the full
// type to delete it.
ExposurePane::~ExposurePane() = default;

void ExposurePane::showExposure()
{
    const CameraHub::Exposure& values = m_hub->settingsModel()->exposure();
    // Held until the function returns. Without them each setCurrentIndex below would emit
    // currentIndexChanged and send the displayed value back to the model as a new setting.
    const QSignalBlocker b1(ui->aeModeSelect), b2(ui->shutterCombo), b3(ui->irisCombo), b4(ui->brightCombo);
    using F = CameraHub::Exposure::Field;
    // A value the current camera has not reported shows as an empty box, never as another camera's.
    const auto show = [&values](QComboBox* combo, F field, int index) {
        combo->setCurrentIndex(values.isKnown(field) ? index : -1);
    };
    show(ui->aeModeSelect, F::AeMode, values.aeMode);
    show(ui->shutterCombo, F::Shutter, values.shutter);
    show(ui->irisCombo, F::Iris, values.iris);
    show(ui->brightCombo, F::Bright, values.bright);
    const ControlRules::ExposureRows rows = m_hub->settingsModel()->exposureRows();
    const CameraCapabilities caps = m_hub->capabilities();
    using K = CameraCommand::Kind;
    ui->aeModeSelect->setEnabled(caps.has(K::AeMode));
    // A row needs both the exposure rules and the camera to allow it.
    for (QWidget* w : m_shutterRow)
        w->setEnabled(rows.shutter && caps.has(K::Shutter));
    for (QWidget* w : m_irisRow)
        w->setEnabled(rows.iris && caps.has(K::Iris));
    for (QWidget* w : m_brightRow)
        w->setEnabled(rows.bright && caps.has(K::Bright));
    // A scene sets mode, shutter and iris together, so lacking one of the three disables all scene
    // buttons; brightness plays no part.
    const bool scenes = caps.has(K::AeMode) && caps.has(K::Shutter) && caps.has(K::Iris);
    for (QWidget* w : {ui->lowLightBtn, ui->sportsDayBtn, ui->sportsNightBtn})
        w->setEnabled(scenes);
}
