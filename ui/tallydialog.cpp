#include "ui/tallydialog.h"

#include "base/appsettings.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

TallyDialog::TallyDialog(CameraHub* hub, AppSettings* settings, const QStringList& choices, QWidget* parent)
    : QDialog(parent)
    , m_hub(hub)
    , m_settings(settings)
{
    setWindowTitle(tr("Tally"));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Camera")), 0, 0);
    grid->addWidget(new QLabel(tr("Switcher source")), 0, 1);
    grid->addWidget(new QLabel(tr("Lamp")), 0, 2);
    grid->addWidget(new QLabel(tr("Preset on preview")), 0, 3);
    const QList<CameraWrapper*> cameras = m_hub->cameras();
    for (int num = 1; num <= CameraHub::SlotCount; ++num) {
        CameraWrapper* camera = cameras.value(num - 1);
        const QString id = camera ? camera->getCameraId() : QString();
        const QString name = camera ? camera->getCameraName() : QString();
        grid->addWidget(new QLabel(tr("%1 %2").arg(num).arg(name)), num, 0);
        auto* source = new QComboBox;
        source->setEditable(true);
        source->addItem(QString());
        source->addItems(choices);
        source->setCurrentText(camera ? m_settings->getTallySource(id) : QString());
        auto* lamp = new QCheckBox;
        lamp->setChecked(camera && m_settings->getTallyLamp(id));
        auto* preset = new QSpinBox;
        preset->setRange(0, 127);
        preset->setSpecialValueText(tr("Off"));
        preset->setValue(camera ? m_settings->getTallyPreviewPreset(id) : 0);
        for (QWidget* w : {static_cast<QWidget*>(source), static_cast<QWidget*>(lamp), static_cast<QWidget*>(preset)})
            w->setEnabled(camera != nullptr);
        grid->addWidget(source, num, 1);
        grid->addWidget(lamp, num, 2);
        grid->addWidget(preset, num, 3);
        m_sources << source;
        m_lamps << lamp;
        m_presets << preset;
    }
    m_lockout = new QCheckBox(tr("Lock moves of a live camera from the browser, game controller and hotkeys"));
    m_lockout->setChecked(m_settings->getTallyLockout());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        save();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_lockout);
    layout->addWidget(buttons);
}

void TallyDialog::save()
{
    const QList<CameraWrapper*> cameras = m_hub->cameras();
    for (int i = 0; i < m_sources.size(); ++i) {
        CameraWrapper* camera = cameras.value(i);
        if (!camera)
            continue;
        const QString id = camera->getCameraId();
        m_settings->setTallySource(id, m_sources.at(i)->currentText().trimmed());
        m_settings->setTallyLamp(id, m_lamps.at(i)->isChecked());
        m_settings->setTallyPreviewPreset(id, m_presets.at(i)->value());
    }
    m_settings->setTallyLockout(m_lockout->isChecked());
}
