#pragma once

#include "joystick/qjoystickdevice.h"
#include "joystick/sdlsubsystems.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>

class QSettings;
class SDL_Joysticks;
class VirtualJoystick;

// The list of input devices (SDL controllers, then the virtual joystick when it is on) and the
// latest state of each. Events of blacklisted devices are dropped; the rest are re-emitted with
// the device's position in the list.
class QJoysticks : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int nonBlacklistedCount READ nonBlacklistedCount NOTIFY countChanged)
    Q_PROPERTY(QStringList deviceNames READ deviceNames NOTIFY countChanged)

public:
    // The program shares one, made on first use and destroyed with the application object.
    static QJoysticks* getInstance();

    // Without a subsystems object the real SDL is used. SDL is process-wide: keep one alive at a time.
    explicit QJoysticks(std::unique_ptr<SdlSubsystems> sdl = {}, QObject* parent = nullptr);
    ~QJoysticks() override;

    // False when SDL could not start; controllers are not read then (the virtual joystick still is).
    bool isAvailable() const;
    QString errorString() const;

    int count() const { return m_devices.size(); }
    int nonBlacklistedCount() const;
    QStringList deviceNames() const;
    QList<QJoystickDevice*> inputDevices() const { return m_devices; }
    QJoystickDevice* getInputDevice(int index) const;
    bool isBlacklisted(int index) const;
    bool joystickExists(int index) const { return index >= 0 && index < m_devices.size(); }
    QString getName(int index) const;
    int getNumAxes(int index) const;
    int getNumPOVs(int index) const;
    int getNumButtons(int index) const;
    double getAxis(int index, int axis) const;
    bool getButton(int index, int button) const;
    int getPOV(int index, int pov) const;

    SDL_Joysticks* sdlJoysticks() const { return m_sdlJoysticks; }
    VirtualJoystick* virtualJoystick() const { return m_virtualJoystick; }

signals:
    void countChanged();
    void enabledChanged(bool enabled);
    void POVEvent(const QJoystickPOVEvent& event);
    void axisEvent(const QJoystickAxisEvent& event);
    void buttonEvent(const QJoystickButtonEvent& event);
    void povChanged(int js, int pov, int angle);
    void axisChanged(int js, int axis, double value);
    void buttonChanged(int js, int button, bool pressed);

public slots:
    void updateInterfaces();
    void setVirtualJoystickRange(double range);
    void setVirtualJoystickEnabled(bool enabled);
    void setSortJoysticksByBlacklistState(bool sort);
    void setBlacklisted(int index, bool blacklisted);

private slots:
    void resetJoysticks();
    void addInputDevice(QJoystickDevice* device);
    void onPOVEvent(const QJoystickPOVEvent& event);
    void onAxisEvent(const QJoystickAxisEvent& event);
    void onButtonEvent(const QJoystickButtonEvent& event);

private:
    // The device's position in the list; -1 when it is not listed or is blacklisted.
    int acceptedIndex(QJoystickDevice* device) const;

    QList<QJoystickDevice*> m_devices;
    bool m_sortByBlacklist = false;
    std::unique_ptr<QSettings> m_blacklistSettings;
    SDL_Joysticks* m_sdlJoysticks = nullptr;
    VirtualJoystick* m_virtualJoystick = nullptr;
};
