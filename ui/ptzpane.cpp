#include "ui/ptzpane.h"

#include "control/camerahub.h"
#include "ui_ptzpane.h"

#include <functional>

PtzPane::PtzPane(CameraHub* hub, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , ui(std::make_unique<Ui::PtzPane>())
{
    ui->setupUi(this);
    showFocusState();

    using Action = void (CameraHub::*)();
    const std::pair<QPushButton*, std::function<void()>> moves[] = {
        {ui->MoveLeft, [this] { m_hub->moveLeft(m_hub->panSpeed()); }},
        {ui->MoveRight, [this] { m_hub->moveRight(m_hub->panSpeed()); }},
        {ui->MoveTop, [this] { m_hub->moveTop(m_hub->tiltSpeed()); }},
        {ui->MoveBottom, [this] { m_hub->moveBottom(m_hub->tiltSpeed()); }},
        {ui->angleUpLeft, [this] { m_hub->angleUpLeft(); }},
        {ui->angleUpRight, [this] { m_hub->angleUpRight(); }},
        {ui->angleDownLeft, [this] { m_hub->angleDownLeft(); }},
        {ui->angleDownRight, [this] { m_hub->angleDownRight(); }},
    };
    for (const auto& [button, start] : moves) {
        connect(button, &QPushButton::pressed, m_hub, start);
        connect(button, &QPushButton::released, m_hub, &CameraHub::stopMoving);
    }
    connect(ui->MoveHome, &QPushButton::pressed, m_hub, &CameraHub::moveHome);

    const struct
    {
        QPushButton* button;
        std::function<void()> start;
        Action stop;
    } holds[] = {
        {ui->ZoomIn, [this] { m_hub->zoomIn(m_hub->zoomSpeed()); }, &CameraHub::stopZooming},
        {ui->ZoomOut, [this] { m_hub->zoomOut(m_hub->zoomSpeed()); }, &CameraHub::stopZooming},
        {ui->focusIn, [this] { m_hub->focusIn(m_hub->focusSpeed()); }, &CameraHub::stopFocusing},
        {ui->focusOut, [this] { m_hub->focusOut(m_hub->focusSpeed()); }, &CameraHub::stopFocusing},
    };
    for (const auto& hold : holds) {
        connect(hold.button, &QPushButton::pressed, m_hub, hold.start);
        connect(hold.button, &QPushButton::released, m_hub, hold.stop);
    }

    connect(ui->lockFocus, &QCheckBox::clicked, m_hub, &CameraHub::setFocusLock);
    connect(ui->autoFocus, &QCheckBox::clicked, m_hub, &CameraHub::setAutoFocus);
    connect(m_hub, &CameraHub::focusStateChanged, this, &PtzPane::showFocusState);
    // What the newly chosen camera can do.
    connect(m_hub, &CameraHub::selectionChanged, this, &PtzPane::showFocusState);
    connect(m_hub, &CameraHub::camerasChanged, this, &PtzPane::showFocusState);
}

PtzPane::~PtzPane() = default;

QWidget* PtzPane::focusBoxes() const { return ui->focusBoxes; }

void PtzPane::clickAutoFocus() { ui->autoFocus->click(); }

void PtzPane::showFocusState()
{
    ui->lockFocus->setChecked(m_hub->isFocusLocked());
    ui->autoFocus->setChecked(m_hub->isAutoFocus());
    const CameraCapabilities caps = m_hub->capabilities();
    using K = CameraCommand::Kind;
    ui->lockFocus->setEnabled(caps.has(K::FocusLock));
    ui->autoFocus->setEnabled(m_hub->autoFocusAvailable() && caps.has(K::AutoFocus));
    ui->focusIn->setEnabled(m_hub->focusButtonsEnabled() && caps.has(K::Focus));
    ui->focusOut->setEnabled(m_hub->focusButtonsEnabled() && caps.has(K::Focus));
    ui->ZoomIn->setEnabled(caps.has(K::Zoom));
    ui->ZoomOut->setEnabled(caps.has(K::Zoom));
    ui->MoveHome->setEnabled(caps.has(K::Home));
    for (QWidget* w : {ui->MoveTop, ui->MoveBottom, ui->MoveLeft, ui->MoveRight, ui->angleUpLeft, ui->angleUpRight,
                       ui->angleDownLeft, ui->angleDownRight})
        w->setEnabled(caps.has(K::PanTilt));
}
