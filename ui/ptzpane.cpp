/*
 * Turns the pane's buttons into camera movement and keeps its focus boxes and button states in
 * step with the model. A press starts a pan, tilt, zoom or focus move through the command gate,
 * and the release stops it. Changes to the focus state, the selected camera, the camera list or
 * the capabilities all lead to showFocusState, which rereads everything instead of tracking what
 * changed.
 */
#include "ui/ptzpane.h"

#include "control/camerahub.h"
#include "control/camerasettingsmodel.h"
#include "control/commandgate.h"
#include "ui_ptzpane.h"

#include <functional>

PtzPane::PtzPane(CameraHub* hub, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , ui(std::make_unique<Ui::PtzPane>())
{
    ui->setupUi(this);
    showFocusState();

    using Action = void (CommandGate::*)();
    // The straight moves read their speed at each press, so a new setting counts from the next
    // one. The diagonals pass no speed.
    const std::pair<QPushButton*, std::function<void()>> moves[] = {
        {ui->MoveLeft,
         [this] { m_hub->gate()->moveLeft(CameraHub::Origin::Desktop, m_hub->settingsModel()->panSpeed()); }},
        {ui->MoveRight,
         [this] { m_hub->gate()->moveRight(CameraHub::Origin::Desktop, m_hub->settingsModel()->panSpeed()); }},
        {ui->MoveTop,
         [this] { m_hub->gate()->moveTop(CameraHub::Origin::Desktop, m_hub->settingsModel()->tiltSpeed()); }},
        {ui->MoveBottom,
         [this] { m_hub->gate()->moveBottom(CameraHub::Origin::Desktop, m_hub->settingsModel()->tiltSpeed()); }},
        {ui->angleUpLeft, [this] { m_hub->gate()->angleUpLeft(CameraHub::Origin::Desktop); }},
        {ui->angleUpRight, [this] { m_hub->gate()->angleUpRight(CameraHub::Origin::Desktop); }},
        {ui->angleDownLeft, [this] { m_hub->gate()->angleDownLeft(CameraHub::Origin::Desktop); }},
        {ui->angleDownRight, [this] { m_hub->gate()->angleDownRight(CameraHub::Origin::Desktop); }},
    };
    // connect copies the std::function, so the table can be a local that ends with the
    // constructor.
    for (const auto& [button, start] : moves) {
        connect(button, &QPushButton::pressed, m_hub, start);
        connect(button, &QPushButton::released, m_hub->gate(), &CommandGate::stopMoving);
    }
    connect(ui->MoveHome, &QPushButton::pressed, m_hub,
            [this] { m_hub->gate()->moveHome(CameraHub::Origin::Desktop); });

    // Unlike the moves above, these need a stop of their own per row, because zoom and focus are
    // stopped by different gate calls.
    const struct
    {
        QPushButton* button;
        std::function<void()> start;
        Action stop;
    } holds[] = {
        {ui->ZoomIn, [this] { m_hub->gate()->zoomIn(CameraHub::Origin::Desktop, m_hub->settingsModel()->zoomSpeed()); },
         &CommandGate::stopZooming},
        {ui->ZoomOut,
         [this] { m_hub->gate()->zoomOut(CameraHub::Origin::Desktop, m_hub->settingsModel()->zoomSpeed()); },
         &CommandGate::stopZooming},
        {ui->focusIn,
         [this] { m_hub->gate()->focusIn(CameraHub::Origin::Desktop, m_hub->settingsModel()->focusSpeed()); },
         &CommandGate::stopFocusing},
        {ui->focusOut,
         [this] { m_hub->gate()->focusOut(CameraHub::Origin::Desktop, m_hub->settingsModel()->focusSpeed()); },
         &CommandGate::stopFocusing},
    };
    for (const auto& hold : holds) {
        connect(hold.button, &QPushButton::pressed, m_hub, hold.start);
        connect(hold.button, &QPushButton::released, m_hub->gate(), hold.stop);
    }

    // Connected to clicked, not toggled: setChecked in showFocusState does not emit clicked, so
    // showing the model's state is never sent back to it as a user's choice.
    connect(ui->lockFocus, &QCheckBox::clicked, m_hub->settingsModel(), &CameraSettingsModel::setFocusLock);
    connect(ui->autoFocus, &QCheckBox::clicked, m_hub->settingsModel(), &CameraSettingsModel::setAutoFocus);
    connect(m_hub->settingsModel(), &CameraSettingsModel::focusStateChanged, this, &PtzPane::showFocusState);
    // What the newly chosen camera can do.
    connect(m_hub, &CameraHub::selectionChanged, this, &PtzPane::showFocusState);
    connect(m_hub, &CameraHub::camerasChanged, this, &PtzPane::showFocusState);
    connect(m_hub, &CameraHub::capabilitiesChanged, this, &PtzPane::showFocusState);
}

PtzPane::~PtzPane() = default;

QWidget* PtzPane::focusBoxes() const { return ui->focusBoxes; }

// Goes through the box, so it flips the state and emits clicked just as the mouse would. While the
// box is disabled, click() does nothing.
void PtzPane::clickAutoFocus() { ui->autoFocus->click(); }

void PtzPane::showFocusState()
{
    ui->lockFocus->setChecked(m_hub->settingsModel()->isFocusLocked());
    ui->autoFocus->setChecked(m_hub->settingsModel()->isAutoFocus());
    // Taken once, so that all the buttons are judged by the same set of capabilities.
    const CameraCapabilities caps = m_hub->capabilities();
    using K = CameraCommand::Kind;
    ui->lockFocus->setEnabled(caps.has(K::FocusLock));
    // Both the model and the camera must agree: if autofocus is available in the model but the
    // camera lacks the capability, the box stays disabled.
    ui->autoFocus->setEnabled(m_hub->settingsModel()->autoFocusAvailable() && caps.has(K::AutoFocus));
    ui->focusIn->setEnabled(m_hub->settingsModel()->focusButtonsEnabled() && caps.has(K::Focus));
    ui->focusOut->setEnabled(m_hub->settingsModel()->focusButtonsEnabled() && caps.has(K::Focus));
    ui->ZoomIn->setEnabled(caps.has(K::Zoom));
    ui->ZoomOut->setEnabled(caps.has(K::Zoom));
    ui->MoveHome->setEnabled(caps.has(K::Home));
    // The eight direction buttons depend on one capability, while Home has its own and can stay
    // usable without them.
    for (QWidget* w : {ui->MoveTop, ui->MoveBottom, ui->MoveLeft, ui->MoveRight, ui->angleUpLeft, ui->angleUpRight,
                       ui->angleDownLeft, ui->angleDownRight})
        w->setEnabled(caps.has(K::PanTilt));
}
