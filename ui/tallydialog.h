#pragma once

#include <QDialog>
#include <QList>

class AppSettings;
class CameraHub;
class ObsWrapper;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class VMixWrapper;

// Tally per camera slot: the switcher source that puts it on program or preview (an editable list
// of what the connected switchers report), its lamp and the preset recalled on preview; and the
// lockout of moves from the browser, game controller and hotkeys while a camera is live. Above the
// rows, whether OBS and vMix are off, not connected or connected, kept up to date while it is open.
class TallyDialog : public QDialog
{
    Q_OBJECT

public:
    enum class SwitcherState {
        Off,
        NotConnected,
        Connected,
    };
    Q_ENUM(SwitcherState)

    // Either switcher client may be null: it then counts as off.
    TallyDialog(CameraHub* hub, AppSettings* settings, ObsWrapper* obs, VMixWrapper* vmix, QWidget* parent = nullptr);

    // Stores every row; the caller resolves the tally again.
    void save();

    SwitcherState obsState() const;
    SwitcherState vmixState() const;
    QComboBox* sourceBox(int cameraNum) const { return m_sources.value(cameraNum - 1); }
    QCheckBox* lampBox(int cameraNum) const { return m_lamps.value(cameraNum - 1); }
    QSpinBox* presetBox(int cameraNum) const { return m_presets.value(cameraNum - 1); }
    QCheckBox* lockoutBox() const { return m_lockout; }
    QLabel* obsLabel() const { return m_obsLabel; }
    QLabel* vmixLabel() const { return m_vmixLabel; }

private:
    void showSwitchers();
    void offerChoices();

    CameraHub* m_hub;
    AppSettings* m_settings;
    ObsWrapper* m_obs;
    VMixWrapper* m_vmix;
    QLabel* m_obsLabel = nullptr;
    QLabel* m_vmixLabel = nullptr;
    QList<QComboBox*> m_sources;
    QList<QCheckBox*> m_lamps;
    QList<QSpinBox*> m_presets;
    QCheckBox* m_lockout = nullptr;
};
