/*
 * Builds one row per camera slot from the stored tally settings and writes the rows back on OK;
 * Cancel stores nothing. While the dialog exists, signals from the switcher clients run one update
 * that rewrites the two state lines and the offered source names. The three widget lists run in
 * parallel, and their index is the slot number less one. Settings are stored under the camera's
 * id, so a row means something only together with the hub's camera at the same position.
 */
#include "ui/tallydialog.h"

#include "base/appsettings.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "switcher/obswrapper.h"
#include "switcher/tallyresolver.h"
#include "switcher/vmixwrapper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Address and port are ignored for Off, so a caller without a client can pass an empty string and
// 0.
QString switcherText(const QString& name, TallyDialog::SwitcherState state, const QString& address, int port)
{
    switch (state) {
    case TallyDialog::SwitcherState::Connected:
        return TallyDialog::tr("%1 (%2:%3): connected").arg(name, address).arg(port);
    case TallyDialog::SwitcherState::NotConnected:
        return TallyDialog::tr("%1 (%2:%3): not connected").arg(name, address).arg(port);
    case TallyDialog::SwitcherState::Off:
        break;
    }
    return TallyDialog::tr("%1: off (turn it on in Settings > Web Server Setting)").arg(name);
}

// Keeps the order, so the result can be compared directly with a list of names; the same names in
// another order count as different.
QStringList offeredItems(const QComboBox* box)
{
    QStringList items;
    // Item 0 is the empty choice.
    for (int i = 1; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

TallyDialog::TallyDialog(CameraHub* hub, AppSettings* settings, ObsWrapper* obs, VMixWrapper* vmix, QWidget* parent)
    : QDialog(parent)
    , m_hub(hub)
    , m_settings(settings)
    , m_obs(obs)
    , m_vmix(vmix)
{
    setWindowTitle(tr("Tally"));
    m_obsLabel = new QLabel;
    m_obsLabel->setObjectName(QStringLiteral("obsState"));
    m_vmixLabel = new QLabel;
    m_vmixLabel->setObjectName(QStringLiteral("vmixState"));
    // The addresses are as the operator typed them.
    for (QLabel* label : {m_obsLabel, m_vmixLabel}) {
        // By default QLabel guesses the format, and an address that looks like markup would be
        // rendered instead of shown.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    auto* hint = new QLabel(tr("Choose a scene, source or input the connected switcher reports, or type its name."));
    hint->setWordWrap(true);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Camera")), 0, 0);
    grid->addWidget(new QLabel(tr("Switcher source")), 0, 1);
    grid->addWidget(new QLabel(tr("Lamp")), 0, 2);
    grid->addWidget(new QLabel(tr("Preset on preview")), 0, 3);
    const QList<CameraWrapper*> cameras = m_hub->cameras();
    // Grid row 0 holds the headings, so slot 1 sits in grid row 1 but at index 0 of m_sources,
    // m_lamps and m_presets.
    for (int num = 1; num <= CameraHub::SlotCount; ++num) {
        // value() gives null past the end of the list, so a missing camera and an empty slot are
        // treated alike.
        CameraWrapper* camera = cameras.value(num - 1);
        const QString id = camera ? camera->getCameraId() : QString();
        const QString name = camera ? camera->getCameraName() : QString();
        grid->addWidget(new QLabel(tr("%1 %2").arg(num).arg(name)), num, 0);
        auto* source = new QComboBox;
        source->setEditable(true);
        // Typed names are kept as typed; the list is not a place to collect them.
        source->setInsertPolicy(QComboBox::NoInsert);
        // Stays at index 0 for good as the choice of no source; offerChoices() replaces only what
        // follows it.
        source->addItem(QString());
        // In an editable box this sets the text even though no item matches yet, so a stored name
        // shows while its switcher is off.
        source->setCurrentText(camera ? m_settings->getTallySource(id) : QString());
        auto* lamp = new QCheckBox;
        lamp->setChecked(camera && m_settings->getTallyLamp(id));
        auto* preset = new QSpinBox;
        preset->setRange(0, 127);
        // Shown in place of the minimum, so 0 reads as "Off".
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
    m_lockout = new QCheckBox(tr("Lock moves of a live camera from the browser, game controller, hotkeys and OSC"));
    m_lockout->setChecked(m_settings->getTallyLockout());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Stored before accept(), so whoever acts on the accepted dialog already finds the new values
    // in the settings.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        save();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_obsLabel);
    layout->addWidget(m_vmixLabel);
    layout->addWidget(hint);
    layout->addLayout(grid);
    layout->addWidget(m_lockout);
    layout->addWidget(buttons);

    // Each connection keeps its own copy, with the dialog as context, so the connections end with
    // the dialog.
    const auto update = [this] {
        showSwitchers();
        offerChoices();
    };
    if (m_obs) {
        connect(m_obs, &ObsWrapper::enabledChanged, this, update);
        connect(m_obs, &ObsWrapper::connectionChanged, this, update);
        connect(m_obs, &ObsWrapper::tallyChanged, this, update);
    }
    // The connected state of vMix is part of its tallyView(), so tallyChanged covers it; OBS has a
    // signal of its own for that.
    if (m_vmix) {
        connect(m_vmix, &VMixWrapper::enabledChanged, this, update);
        connect(m_vmix, &VMixWrapper::tallyChanged, this, update);
    }
    // The first fill. Labels and rows must exist by now, as both functions write into them.
    update();
}

TallyDialog::SwitcherState TallyDialog::obsState() const
{
    if (!m_obs || !m_obs->isEnabled())
        return SwitcherState::Off;
    return m_obs->isConnected() ? SwitcherState::Connected : SwitcherState::NotConnected;
}

TallyDialog::SwitcherState TallyDialog::vmixState() const
{
    if (!m_vmix || !m_vmix->isEnabled())
        return SwitcherState::Off;
    return m_vmix->tallyView().connected ? SwitcherState::Connected : SwitcherState::NotConnected;
}

void TallyDialog::showSwitchers()
{
    m_obsLabel->setText(switcherText(QStringLiteral("OBS"), obsState(), m_obs ? m_obs->getObsIp() : QString(),
                                     m_obs ? m_obs->getObsPort() : 0));
    m_vmixLabel->setText(switcherText(QStringLiteral("vMix"), vmixState(), m_vmix ? m_vmix->getVMixIp() : QString(),
                                      m_vmix ? m_vmix->getVMixPortNum() : 0));
}

// Brings each box's list up to date without touching what the row is set to.
void TallyDialog::offerChoices()
{
    const QStringList names = TallyResolver::choices(m_obs ? m_obs->tallyView() : ObsTallyView(),
                                                     m_vmix ? m_vmix->tallyView() : VMixTallyView());
    for (QComboBox* box : qAsConst(m_sources)) {
        // A tally change can arrive with the names unchanged; the box is then left alone instead
        // of being emptied and refilled under the operator's hands.
        if (offeredItems(box) == names)
            continue;
        // What the row holds, chosen or typed, stays while the list around it changes.
        const QString text = box->currentText();
        const int cursor = box->lineEdit() ? box->lineEdit()->cursorPosition() : 0;
        const QSignalBlocker blocker(box);
        // Removes from the end down to item 0: a box holding "", "A" and "B" loses "B", then "A".
        while (box->count() > 1)
            box->removeItem(box->count() - 1);
        box->addItems(names);
        // No item is left chosen. The text goes back after this step, because changing the index
        // replaces the text of an editable box.
        box->setCurrentIndex(-1);
        box->setEditText(text);
        // Setting the text moves the cursor to its end, which would interrupt someone typing in
        // the middle of a name.
        if (box->lineEdit())
            box->lineEdit()->setCursorPosition(cursor);
    }
}

// Takes the cameras as the hub lists them now and pairs them with the rows by position. Rows
// without a camera are skipped, so nothing is stored under an empty id.
void TallyDialog::save()
{
    const QList<CameraWrapper*> cameras = m_hub->cameras();
    for (int i = 0; i < m_sources.size(); ++i) {
        CameraWrapper* camera = cameras.value(i);
        if (!camera)
            continue;
        const QString id = camera->getCameraId();
        // The text counts, not the index, so typed names are stored too. A name of spaces only
        // becomes empty, the same as the empty choice.
        m_settings->setTallySource(id, m_sources.at(i)->currentText().trimmed());
        m_settings->setTallyLamp(id, m_lamps.at(i)->isChecked());
        m_settings->setTallyPreviewPreset(id, m_presets.at(i)->value());
    }
    m_settings->setTallyLockout(m_lockout->isChecked());
}
