#include "ui/presetpane.h"

#include "control/camerahub.h"
#include "control/presetcontroller.h"
#include "ui_presetpane.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QPushButton>
#include <QRadioButton>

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
    QPushButton* btn = button(presetNum);
    // Cleared first so the same style loads the new file again.
    btn->setStyleSheet(QString());
    btn->setStyleSheet(QStringLiteral("QPushButton{\n\theight : 40px;\n\timage : url('")
                       + presets()->snapshotPath(presetNum) + QStringLiteral("');\n}"));
}
