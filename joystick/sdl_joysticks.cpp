#include "joystick/sdl_joysticks.h"

#include "base/logcategories.h"
#include "joystick/systemsdlsubsystems.h"

#include <QFile>

#include <SDL.h>

#include <algorithm>

namespace {

// Only what controller input needs: no audio or video, so a machine without a sound device or a
// session over remote desktop still starts.
constexpr quint32 inputSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;

int hatAngle(Uint8 value)
{
    switch (value) {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 45;
    case SDL_HAT_RIGHT:
        return 90;
    case SDL_HAT_RIGHTDOWN:
        return 135;
    case SDL_HAT_DOWN:
        return 180;
    case SDL_HAT_LEFTDOWN:
        return 225;
    case SDL_HAT_LEFT:
        return 270;
    case SDL_HAT_LEFTUP:
        return 315;
    default:
        return -1;
    }
}

} // namespace

QString SDL_Joysticks::genericMapping;

// An attached SDL device with the handles that keep its events coming. joystick is null while
// the device could not be opened; record is what the rest of the program sees.
struct SDL_Joysticks::OpenDevice
{
    SDL_JoystickID instance = -1;
    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystick = nullptr;
    SDL_Haptic* haptic = nullptr;
    bool hapticTried = false;
    QJoystickDevice record;

    ~OpenDevice()
    {
        if (haptic)
            SDL_HapticClose(haptic);
        if (controller)
            SDL_GameControllerClose(controller);
        else if (joystick)
            SDL_JoystickClose(joystick);
    }
};

SDL_Joysticks::SDL_Joysticks(std::unique_ptr<SdlSubsystems> sdl, QObject* parent)
    : QObject(parent)
    , m_sdl(sdl ? std::move(sdl) : std::make_unique<SystemSdlSubsystems>())
{
    // Otherwise SDL takes over SIGINT and SIGTERM and turns them into events nobody reads, and
    // the program could no longer be stopped with them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");

    if (!m_sdl->init(inputSubsystems)) {
        m_errorString = m_sdl->lastError();
        if (m_errorString.isEmpty())
            m_errorString = tr("SDL could not be started.");
        qCWarning(lcJoystick) << "SDL could not be started, controller input is off:" << m_errorString;
        return;
    }
    m_initialised |= inputSubsystems;
    m_available = true;

    if (m_sdl->init(SDL_INIT_HAPTIC)) {
        m_initialised |= SDL_INIT_HAPTIC;
        m_hapticAvailable = true;
    } else {
        qCInfo(lcJoystick) << "SDL haptic feedback is unavailable:" << m_sdl->lastError();
    }

    loadMappings();

    // No thread of our own: SDL's event pump belongs on the thread that started it, and on Linux
    // pumping is also where SDL finds arrivals and renumbers devices. The event loop sleeps on the
    // devices' nodes instead, and SDL is read here as soon as one has input.
    DeviceNodeWatcher::Timings timings;
    timings.firstWakeMs = firstPollDelayMs;
    timings.pollMs = pollIntervalMs;
    m_watcher = new DeviceNodeWatcher(DeviceNodeWatcher::systemNodeFolders(), timings, this);
    connect(m_watcher, &DeviceNodeWatcher::woken, this, &SDL_Joysticks::update);
}

SDL_Joysticks::~SDL_Joysticks()
{
    // Its nodes close before the devices they belong to.
    delete m_watcher;
    m_watcher = nullptr;
    m_devices.clear();
    if (m_initialised != 0)
        m_sdl->quit(m_initialised);
}

void SDL_Joysticks::loadMappings()
{
    QFile database(QStringLiteral(":/camvela-assets/SDL/Database.txt"));
    if (database.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!database.atEnd()) {
            const QByteArray line = database.readLine().trimmed();
            if (!line.isEmpty() && !line.startsWith('#'))
                SDL_GameControllerAddMapping(line.constData());
        }
    }

    QFile generic(QStringLiteral(":/camvela-assets/SDL/GenericMappings/OSX.txt"));
    if (generic.open(QIODevice::ReadOnly | QIODevice::Text))
        genericMapping = QString::fromUtf8(generic.readAll()).trimmed();
}

QList<QJoystickDevice*> SDL_Joysticks::joysticks()
{
    QList<QJoystickDevice*> list;
    if (!m_available)
        return list;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i)
        list.append(getJoystick(i));
    return list;
}

QJoystickDevice* SDL_Joysticks::getJoystick(int id)
{
    OpenDevice* device = m_available ? openDevice(id) : nullptr;
    if (device && device->joystick)
        return &device->record;

    qCWarning(lcJoystick) << "QJoystickDevice *SDL_Joysticks::getJoystick(int)"
                          << "Cannot find joystick with id:" << id;
    if (device)
        return &device->record;
    m_invalid = QJoystickDevice();
    return &m_invalid;
}

int SDL_Joysticks::getDynamicID(int id) const
{
    if (!m_available)
        return -1;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id)
            return i;
    }
    return -1;
}

SDL_Joysticks::OpenDevice* SDL_Joysticks::findByInstance(int instanceId) const
{
    const auto it = std::find_if(m_devices.begin(), m_devices.end(),
                                 [instanceId](const auto& device) { return device->instance == instanceId; });
    return it == m_devices.end() ? nullptr : it->get();
}

// Opens SDL device number index once and keeps it open until it is removed. Returns null only
// for a number SDL does not know; a known device that fails to open gets an empty record.
SDL_Joysticks::OpenDevice* SDL_Joysticks::openDevice(int index)
{
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
    if (instance < 0)
        return nullptr;

    OpenDevice* device = findByInstance(instance);
    if (device && device->joystick)
        return device;
    if (!device) {
        m_devices.push_back(std::make_unique<OpenDevice>());
        device = m_devices.back().get();
        device->instance = instance;
        device->record.id = index;
    }

    if (!SDL_IsGameController(index)) {
        char guid[64] = {};
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
        const QString mapping
            = QStringLiteral("%1,%2,%3")
                  .arg(QString::fromLatin1(guid), QString::fromUtf8(SDL_JoystickNameForIndex(index)), genericMapping);
        SDL_GameControllerAddMapping(mapping.toUtf8().constData());
    }

    // A device SDL cannot map as a game controller is still read as a plain joystick.
    device->controller = SDL_GameControllerOpen(index);
    device->joystick = device->controller ? SDL_GameControllerGetJoystick(device->controller) : SDL_JoystickOpen(index);
    if (!device->joystick) {
        qCWarning(lcJoystick) << "Cannot open joystick" << index << SDL_GetError();
        return device;
    }

    QJoystickDevice& record = device->record;
    record.name = QString::fromUtf8(SDL_JoystickName(device->joystick));
    record.povs = QVector<int>(qMax(0, SDL_JoystickNumHats(device->joystick)), -1);
    record.axes = QVector<double>(qMax(0, SDL_JoystickNumAxes(device->joystick)), 0.0);
    record.buttons = QVector<bool>(qMax(0, SDL_JoystickNumButtons(device->joystick)), false);
    record.blacklisted = false;
    m_watcher->watch(instance, m_sdl->devicePath(index));
    return device;
}

void SDL_Joysticks::configureJoystick(const SDL_Event* event)
{
    if (!event || !m_available)
        return;
    openDevice(event->jdevice.which);
    emit countChanged();
}

void SDL_Joysticks::removeDevice(int instanceId)
{
    std::unique_ptr<OpenDevice> gone;
    const auto it = std::find_if(m_devices.begin(), m_devices.end(),
                                 [instanceId](const auto& device) { return device->instance == instanceId; });
    if (it != m_devices.end()) {
        gone = std::move(*it);
        m_devices.erase(it);
    }
    if (m_watcher)
        m_watcher->unwatch(instanceId);
    // The record stays valid until the device list has been rebuilt without it.
    emit countChanged();
}

void SDL_Joysticks::update() { poll(); }

void SDL_Joysticks::setWaitTimings(const DeviceNodeWatcher::Timings& timings)
{
    if (m_watcher)
        m_watcher->setTimings(timings);
}

void SDL_Joysticks::poll()
{
    if (!m_available)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1)
        handleEvent(event);
}

void SDL_Joysticks::handleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_JOYAXISMOTION:
        if (OpenDevice* device = findByInstance(event.jaxis.which))
            emit axisEvent({event.jaxis.axis, event.jaxis.value / 32767.0, &device->record});
        break;
    case SDL_JOYHATMOTION:
        if (OpenDevice* device = findByInstance(event.jhat.which))
            emit POVEvent({event.jhat.hat, hatAngle(event.jhat.value), &device->record});
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (OpenDevice* device = findByInstance(event.jbutton.which))
            emit buttonEvent({event.jbutton.button, event.jbutton.state == SDL_PRESSED, &device->record});
        break;
    case SDL_JOYDEVICEADDED:
        configureJoystick(&event);
        break;
    case SDL_JOYDEVICEREMOVED:
        removeDevice(event.jdevice.which);
        break;
    default:
        break;
    }
}

void SDL_Joysticks::rumble(const QJoystickRumble& request)
{
    const auto it = std::find_if(m_devices.begin(), m_devices.end(),
                                 [&request](const auto& device) { return &device->record == request.joystick; });
    if (!request.joystick || it == m_devices.end() || !(*it)->joystick)
        return;
    OpenDevice& device = **it;
    const float strength = float(qBound(0.0, request.strength, 1.0));

    if (m_hapticAvailable && !device.hapticTried) {
        device.hapticTried = true;
        if (SDL_JoystickIsHaptic(device.joystick) == SDL_TRUE) {
            device.haptic = SDL_HapticOpenFromJoystick(device.joystick);
            if (device.haptic && SDL_HapticRumbleInit(device.haptic) != 0) {
                SDL_HapticClose(device.haptic);
                device.haptic = nullptr;
            }
        }
    }
    if (device.haptic) {
        SDL_HapticRumblePlay(device.haptic, strength, request.length);
        return;
    }
    // Pads that SDL drives itself rumble without a haptic device.
    const auto motor = Uint16(strength * 0xFFFF);
    SDL_JoystickRumble(device.joystick, motor, motor, request.length);
}
