#pragma once

#include "joystick/devicenodewatcher.h"
#include "joystick/qjoystickdevice.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class SdlSubsystems;
union SDL_Event;

// Takes SDL's controller arrivals, removals and input and reports them as device events, read as
// soon as a controller's device node becomes readable (controllers without one are polled).
// Callers need no SDL header: SDL types stay in the source file.
class SDL_Joysticks : public QObject
{
    Q_OBJECT

public:
    // How often devices that cannot be waited on are polled.
    static constexpr int pollIntervalMs = 10;
    static constexpr int firstPollDelayMs = 100;

    // Without a subsystems object the real SDL is used.
    explicit SDL_Joysticks(std::unique_ptr<SdlSubsystems> sdl = {}, QObject* parent = nullptr);
    ~SDL_Joysticks() override;

    // False when SDL could not start: there is no controller input then, and errorString() says why.
    bool isAvailable() const { return m_available; }
    QString errorString() const { return m_errorString; }

    // One record for every attached SDL device, in SDL's order.
    QList<QJoystickDevice*> joysticks();
    // The record of SDL device number id; an empty record when it cannot be opened.
    QJoystickDevice* getJoystick(int id);
    // The current SDL device number of the device with SDL instance id (what input events carry);
    // -1 when no attached device has it.
    int getDynamicID(int id) const;

    // Handles every pending SDL event now. The node watcher calls it; tests may too.
    void poll();
    // Tests stretch these so a wake can only come from a device's node.
    void setWaitTimings(const DeviceNodeWatcher::Timings& timings);

signals:
    void countChanged();
    void POVEvent(const QJoystickPOVEvent& event);
    void axisEvent(const QJoystickAxisEvent& event);
    void buttonEvent(const QJoystickButtonEvent& event);

public slots:
    void rumble(const QJoystickRumble& request);
    void update();
    void configureJoystick(const SDL_Event* event);

private:
    struct OpenDevice;

    void loadMappings();
    OpenDevice* openDevice(int index);
    OpenDevice* findByInstance(int instanceId) const;
    void removeDevice(int instanceId);
    void handleEvent(const SDL_Event& event);

    std::unique_ptr<SdlSubsystems> m_sdl;
    quint32 m_initialised = 0;
    bool m_available = false;
    bool m_hapticAvailable = false;
    QString m_errorString;
    DeviceNodeWatcher* m_watcher = nullptr;
    std::vector<std::unique_ptr<OpenDevice>> m_devices;
    QJoystickDevice m_invalid;

    static QString genericMapping;
};
