#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include <array>

class AppSettings;
class CameraHub;
class QTimer;

// Which cameras are on program and preview, and what follows from it: each camera's tally lamp
// (through its own link, repeated while a switcher is connected, since some cameras let the lamp
// time out), the preset recalled when a camera goes to preview, and the lockout the hub asks about.
class TallyController : public QObject
{
    Q_OBJECT

public:
    enum class State {
        None,
        Preview,
        Program,
    };
    Q_ENUM(State)

    static constexpr int SlotCount = 8;
    static constexpr int DefaultRepeatMs = 10000;

    TallyController(CameraHub* hub, AppSettings* settings, QObject* parent = nullptr);

    // How often the lamps' state is sent again while a switcher is connected.
    void setRepeatIntervalMs(int ms);
    int repeatIntervalMs() const;

    // The states in slot order (missing slots are None) and whether any switcher is connected;
    // without one every slot is None.
    void update(const QVector<State>& states, bool switcherConnected);
    State state(int cameraNum) const;
    bool isOnProgram(int cameraNum) const { return state(cameraNum) == State::Program; }
    bool isSwitcherConnected() const { return m_switcherConnected; }
    // "program", "preview" or "".
    static QString text(State state);
    QStringList texts() const;

    // Sends the lamp state of one slot now, when its lamp is enabled and its link is up.
    void sendLamp(int cameraNum);

signals:
    void tallyChanged(int cameraNum, TallyController::State state);

private:
    bool lampEnabled(int cameraNum) const;
    void repeatLamps();

    CameraHub* m_hub;
    AppSettings* m_settings;
    std::array<State, SlotCount> m_states {};
    bool m_switcherConnected = false;
    QTimer* m_repeat;
};
