#pragma once

#include <QDialog>
#include <QList>

class AppSettings;
class CameraHub;
class QCheckBox;
class QComboBox;
class QSpinBox;

// Tally per camera slot: the switcher source that puts it on program or preview (an editable list
// of what the switchers report), its lamp and the preset recalled on preview; and the lockout of
// moves from the browser, game controller and hotkeys while a camera is live.
class TallyDialog : public QDialog
{
    Q_OBJECT

public:
    TallyDialog(CameraHub* hub, AppSettings* settings, const QStringList& choices, QWidget* parent = nullptr);

    // Stores every row; the caller resolves the tally again.
    void save();

    QComboBox* sourceBox(int cameraNum) const { return m_sources.value(cameraNum - 1); }
    QCheckBox* lampBox(int cameraNum) const { return m_lamps.value(cameraNum - 1); }
    QSpinBox* presetBox(int cameraNum) const { return m_presets.value(cameraNum - 1); }
    QCheckBox* lockoutBox() const { return m_lockout; }

private:
    CameraHub* m_hub;
    AppSettings* m_settings;
    QList<QComboBox*> m_sources;
    QList<QCheckBox*> m_lamps;
    QList<QSpinBox*> m_presets;
    QCheckBox* m_lockout = nullptr;
};
