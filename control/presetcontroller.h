#pragma once

#include "camera/cameratimings.h"

#include <QObject>
#include <QPointer>
#include <QString>

class AppSettings;
class CameraHub;
class CameraWrapper;

// Presets of the current camera: storing one with its name, snapshot and the exposure, picture and
// white-balance values shown, and recalling it with those values restored one step at a time.
// The window's buttons, the preset dialog, the web API, the game controller and the hotkeys all
// come through here.
class PresetController : public QObject
{
    Q_OBJECT

public:
    static constexpr int ButtonCount = 9;
    // Presets 1-6 carry a snapshot picture.
    static constexpr int PictureButtonCount = 6;
    static constexpr int LastRestoreStep = 7;
    // Preset numbers a camera knows.
    static constexpr int MaxPresetNum = 127;
    // Whether a preset number is one a camera knows; logs the refusal of any other.
    static bool isValidPreset(int presetNum);

    PresetController(CameraHub* hub, AppSettings* settings, QObject* parent = nullptr);
    // The restore chain steps every timings.restoreStepMs.
    PresetController(CameraHub* hub, AppSettings* settings, const CameraTimings& timings, QObject* parent = nullptr);

    bool isPresetModeActive() const { return m_presetMode; }
    // The Set and Recall switches: either acts only while a camera is connected.
    void setPresetModeActive(bool active);
    // The end of a store: back to recall mode whatever the connection.
    void returnRecallMode();
    bool storeExposure() const { return m_storeExposure; }
    void setStoreExposure(bool on) { m_storeExposure = on; }

    // The camera half of the window's store: the snapshot for presets 1-6, then the preset.
    bool storeInCamera(int presetNum);
    // A store with a given name and no dialog: snapshot (any number), preset, name and values.
    // False when nothing was stored: no camera connected, or no such preset.
    bool setPreset(int presetNum, const QString& title);
    void savePresetSettings(int presetNum, const QString& title);
    // Recall, then the restore chain.
    void recallPreset(int presetNum);
    void loadPresetSettings(int presetNum, int step);
    void removePresetSettings(int presetNum);

    QString presetName(int presetNum) const;
    QString snapshotPath(int presetNum) const;

    // Called by the hub once another camera is current.
    void reloadTitles();

signals:
    void presetModeChanged(bool active);
    void presetNameChanged(int presetNum, const QString& name);
    // Another camera is current: names and pictures are to be shown afresh.
    void presetTitlesReloaded();
    void snapshotReady(int presetNum);
    // A restore chain ended: after its last step, or stopped early by a gate.
    void restoreFinished(int presetNum, bool complete);

private:
    void restoreStep(const QPointer<CameraWrapper>& camera, int presetNum, int step);

    CameraHub* m_hub;
    AppSettings* m_settings;
    CameraTimings m_timings;
    bool m_presetMode = false;
    bool m_storeExposure = false;
};
