#include "ui/presetpane.h"

#include "control/camerahub.h"
#include "control/presetcontroller.h"
#include "ui_presetpane.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QPushButton>
#include <QRadioButton>

// Amber on the dark window reads at 6.9:1; the padding gives back the border's width, so nothing moves.
const QString PresetPane::SetModeMark = QStringLiteral("QPushButton{border : 3px solid #ffb000;padding : 2px;}");

PresetPane::PresetPane(CameraHub* hub, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , ui(std::make_unique<Ui::PresetPane>())
{
    ui->setupUi(this);
    QPushButton* const buttons[ButtonCount]
        = {ui->mem1, ui->mem2, ui->mem3, ui->mem4, ui->mem5, ui->mem6, ui->mem7, ui->mem8, ui->mem9};
    for (int i = 0; i < ButtonCount; ++i) {
        m_buttons[i] = buttons[i];
        m_baseStyles[i] = buttons[i]->styleSheet();
        connect(m_buttons[i], &QPushButton::clicked, this, [this, i] { onMemClicked(i + 1); });
    }
    m_presetMode = ui->presetMode;
    m_recallMode = ui->recallMode;
    m_storeExposure = ui->storeExposure;

    PresetController* p = presets();
    p->setStoreExposure(m_storeExposure->isChecked());
    connect(m_storeExposure, &QCheckBox::toggled, p, &PresetController::setStoreExposure);
    // Without a camera the radio shows "Set" but the buttons keep recalling.
    connect(m_presetMode, &QRadioButton::clicked, p, [p] { p->setPresetModeActive(true); });
    connect(m_recallMode, &QRadioButton::clicked, p, [p] { p->setPresetModeActive(false); });
    connect(p, &PresetController::presetModeChanged, this, &PresetPane::showMode);
    connect(p, &PresetController::presetNameChanged, this, &PresetPane::showName);
    connect(p, &PresetController::presetTitlesReloaded, this, &PresetPane::loadPresetTitleByCamera);
    connect(p, &PresetController::snapshotReady, this, &PresetPane::showSnapshot);
    showMode(p->isPresetModeActive());
}

PresetPane::~PresetPane() = default;

void PresetPane::addToModeRow(QWidget* widget) { ui->modeRow->addWidget(widget); }

PresetController* PresetPane::presets() const { return m_hub->presets(); }

void PresetPane::onMemClicked(int presetNum)
{
    if (!m_hub->isConnected())
        return;
    PresetController* p = presets();
    if (!p->isPresetModeActive()) {
        p->recallPreset(presetNum);
        return;
    }
    p->storeInCamera(presetNum);
    QPushButton* btn = button(presetNum);
    bool ok = false;
    QString name = QInputDialog::getText(nullptr, tr("Camvela"), tr("Preset #%1 Name:").arg(presetNum),
                                         QLineEdit::Normal, btn->text(), &ok);
    // Cancelled or left empty: the preset is stored all the same, under the name it had.
    if (!ok || name.isEmpty())
        name = btn->text();
    btn->setText(name);
    p->savePresetSettings(presetNum, name);
    p->returnRecallMode();
}

void PresetPane::showMode(bool presetModeActive)
{
    if (presetModeActive)
        m_presetMode->setChecked(true);
    else
        m_recallMode->setChecked(true);
    // The buttons say what a click does, which is the controller's mode: without a camera the
    // "Set" radio may be checked while a click still recalls (or does nothing).
    m_storing = presetModeActive;
    for (int n = 1; n <= ButtonCount; ++n) {
        restyle(n);
        button(n)->setToolTip(m_storing ? tr("Set mode: a click stores the camera's position as preset %1").arg(n)
                                        : QString());
    }
}

void PresetPane::restyle(int presetNum)
{
    QPushButton* btn = button(presetNum);
    const QString style = m_baseStyles[presetNum - 1] + (m_storing ? SetModeMark : QString());
    // Cleared first so the same style loads a new snapshot file again.
    btn->setStyleSheet(QString());
    btn->setStyleSheet(style);
}

void PresetPane::showName(int presetNum, const QString& name)
{
    if (presetNum >= 1 && presetNum <= ButtonCount)
        button(presetNum)->setText(name);
}

void PresetPane::loadPresetTitleByCamera()
{
    // Without a current camera there are no names to read; the buttons keep what they show.
    if (!m_hub->currentCamera())
        return;
    for (int n = 1; n <= ButtonCount; ++n)
        button(n)->setText(presets()->presetName(n));
    for (int n = 1; n <= PictureButtonCount; ++n)
        showSnapshot(n);
}

void PresetPane::showSnapshot(int presetNum)
{
    if (presetNum < 1 || presetNum > PictureButtonCount || !m_hub->currentCamera())
        return;
    m_baseStyles[presetNum - 1] = QStringLiteral("QPushButton{\n\theight : 40px;\n\timage : url('")
        + presets()->snapshotPath(presetNum) + QStringLiteral("');\n}");
    restyle(presetNum);
}
