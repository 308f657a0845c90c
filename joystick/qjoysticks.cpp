/*
 * Merges SDL controllers and the virtual joystick into one indexed list and keeps the latest input
 * state in the records it shares with them. Raw events from both sources pass through this
 * object's own signals to its handlers, which find the device's position, store the value and emit
 * the indexed signals. The list holds bare pointers, so updateInterfaces must rebuild it whenever
 * a source gains or loses a device. Blacklist choices are kept in QSettings under the device name
 * and read back at each rebuild.
 */
#include "joystick/qjoysticks.h"

#include "joystick/sdl_joysticks.h"
#include "joystick/virtualjoystick.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>

#include <algorithm>

namespace {

const QString invalidName = QStringLiteral("Invalid Joystick");

// An input number outside the vector is ignored here, but the event handlers still pass it on to
// listeners.
template<typename T> void storeState(QVector<T>& inputs, int input, T value)
{
    if (input >= 0 && input < inputs.size())
        inputs[input] = value;
}

// Puts every input away from rest back to rest and reports each one.
template<typename T, typename Report> void releaseHeld(QVector<T>& inputs, T rest, Report report)
{
    for (int i = 0; i < inputs.size(); ++i) {
        if (inputs.at(i) != rest) {
            // Stored before reporting, so a slot that reads the state back already sees the input
            // at rest.
            inputs[i] = rest;
            report(i);
        }
    }
}

} // namespace

QJoysticks* QJoysticks::getInstance()
{
    // QPointer turns null when the application object deletes its child, so the pointer never
    // dangles.
    static QPointer<QJoysticks> instance;
    if (!instance)
        instance = new QJoysticks({}, QCoreApplication::instance());
    return instance;
}

QJoysticks::QJoysticks(std::unique_ptr<SdlSubsystems> sdl, QObject* parent)
    : QObject(parent)
{
    // Queued connections copy their arguments and need these types registered at run time.
    qRegisterMetaType<QJoystickPOVEvent>();
    qRegisterMetaType<QJoystickAxisEvent>();
    qRegisterMetaType<QJoystickButtonEvent>();
    qRegisterMetaType<QJoystickRumble>();

    m_sdlJoysticks = new SDL_Joysticks(std::move(sdl), this);
    m_virtualJoystick = new VirtualJoystick(this);

    connect(m_sdlJoysticks, &SDL_Joysticks::POVEvent, this, &QJoysticks::POVEvent);
    connect(m_sdlJoysticks, &SDL_Joysticks::axisEvent, this, &QJoysticks::axisEvent);
    connect(m_sdlJoysticks, &SDL_Joysticks::buttonEvent, this, &QJoysticks::buttonEvent);
    connect(m_virtualJoystick, &VirtualJoystick::povEvent, this, &QJoysticks::POVEvent);
    connect(m_virtualJoystick, &VirtualJoystick::axisEvent, this, &QJoysticks::axisEvent);
    connect(m_virtualJoystick, &VirtualJoystick::buttonEvent, this, &QJoysticks::buttonEvent);

    // Has to run directly: SDL_Joysticks frees a removed device's record as soon as this signal
    // returns, and by then the rebuilt list must no longer point to it.
    connect(m_sdlJoysticks, &SDL_Joysticks::countChanged, this, &QJoysticks::updateInterfaces);
    connect(m_virtualJoystick, &VirtualJoystick::enabledChanged, this, &QJoysticks::updateInterfaces);
    // Connected after updateInterfaces, so directly connected listeners of enabledChanged find the
    // list already rebuilt.
    connect(m_virtualJoystick, &VirtualJoystick::enabledChanged, this,
            [this] { emit enabledChanged(m_virtualJoystick->joystickEnabled()); });

    // These connections come first, so slots connected directly to the raw signals later run after
    // the state is stored. The raw signals still carry blacklisted devices; the handlers do the
    // filtering.
    connect(this, &QJoysticks::POVEvent, this, &QJoysticks::onPOVEvent);
    connect(this, &QJoysticks::axisEvent, this, &QJoysticks::onAxisEvent);
    connect(this, &QJoysticks::buttonEvent, this, &QJoysticks::onButtonEvent);

    // The application sets no organisation of its own. Where the platform derives none either,
    // QSettings would file the blacklist under "Unknown Organization" and flag an access error;
    // the application's name keeps it beside the program's other files.
    const QString application = QCoreApplication::applicationName();
    QString organisation = QCoreApplication::organizationName();
    if (organisation.isEmpty())
        organisation = application;
    m_blacklistSettings
        = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, organisation, application);
    // The group stays open for the object's lifetime, so plain device names serve as keys.
    m_blacklistSettings->beginGroup(QStringLiteral("Blacklisted Joysticks"));
}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the
// complete type to delete it.
QJoysticks::~QJoysticks() = default;

bool QJoysticks::isAvailable() const { return m_sdlJoysticks->isAvailable(); }

QString QJoysticks::errorString() const { return m_sdlJoysticks->errorString(); }

int QJoysticks::nonBlacklistedCount() const
{
    return int(std::count_if(m_devices.begin(), m_devices.end(),
                             [](const QJoystickDevice* device) { return !device->blacklisted; }));
}

QStringList QJoysticks::deviceNames() const
{
    QStringList names;
    for (const QJoystickDevice* device : m_devices)
        names.append(device->name);
    return names;
}

QJoystickDevice* QJoysticks::getInputDevice(int index) const
{
    return joystickExists(index) ? m_devices.at(index) : nullptr;
}

bool QJoysticks::isBlacklisted(int index) const
{
    // An index outside the list counts as blacklisted, so callers skip it without a separate
    // check.
    return joystickExists(index) ? m_devices.at(index)->blacklisted : true;
}

QString QJoysticks::getName(int index) const { return joystickExists(index) ? m_devices.at(index)->name : invalidName; }

// -1 means no such device, while 0 means a listed device without axes.
int QJoysticks::getNumAxes(int index) const { return joystickExists(index) ? m_devices.at(index)->axes.size() : -1; }

int QJoysticks::getNumPOVs(int index) const { return joystickExists(index) ? m_devices.at(index)->povs.size() : -1; }

int QJoysticks::getNumButtons(int index) const
{
    return joystickExists(index) ? m_devices.at(index)->buttons.size() : -1;
}

double QJoysticks::getAxis(int index, int axis) const
{
    // QVector::value covers an axis number out of range, so both kinds of bad argument read as
    // rest.
    return joystickExists(index) ? m_devices.at(index)->axes.value(axis, 0.0) : 0.0;
}

bool QJoysticks::getButton(int index, int button) const
{
    return joystickExists(index) ? m_devices.at(index)->buttons.value(button, false) : false;
}

int QJoysticks::getPOV(int index, int pov) const
{
    return joystickExists(index) ? m_devices.at(index)->povs.value(pov, -1) : -1;
}

// Rebuilds the list from scratch, which can change the index of every device. The records
// themselves are reused, so held input state survives.
void QJoysticks::updateInterfaces()
{
    m_devices.clear();

    QList<QJoystickDevice*> sources = m_sdlJoysticks->joysticks();
    if (m_virtualJoystick->joystickEnabled())
        sources.append(m_virtualJoystick->joystick());
    // The setting is looked up by name, so devices with the same name share one blacklist state.
    // Flags must be set before the sorting below reads them.
    for (QJoystickDevice* device : qAsConst(sources))
        device->blacklisted = m_blacklistSettings->value(device->name, false).toBool();

    if (!m_sortByBlacklist) {
        for (QJoystickDevice* device : qAsConst(sources))
            addInputDevice(device);
    } else {
        // Two passes keep the source order within each group: with A blacklisted, A, B, C become B
        // at 0, C at 1 and A at 2.
        for (const bool blacklisted : {false, true}) {
            for (QJoystickDevice* device : qAsConst(sources)) {
                if (device->blacklisted == blacklisted)
                    addInputDevice(device);
            }
        }
    }

    emit countChanged();
}

void QJoysticks::addInputDevice(QJoystickDevice* device)
{
    // The size before appending is the index the device is about to get.
    device->id = m_devices.size();
    if (device == m_virtualJoystick->joystick())
        m_virtualJoystick->setJoystickID(device->id);
    m_devices.append(device);
}

void QJoysticks::resetJoysticks()
{
    // Empties only this list; the sources keep their devices, and the next updateInterfaces brings
    // them back.
    m_devices.clear();
    emit countChanged();
}

void QJoysticks::setVirtualJoystickRange(double range) { m_virtualJoystick->setAxisRange(range); }

void QJoysticks::setVirtualJoystickEnabled(bool enabled) { m_virtualJoystick->setJoystickEnabled(enabled); }

void QJoysticks::setSortJoysticksByBlacklistState(bool sort)
{
    if (m_sortByBlacklist == sort)
        return;
    m_sortByBlacklist = sort;
    updateInterfaces();
}

void QJoysticks::setBlacklisted(int index, bool blacklisted)
{
    QJoystickDevice* device = getInputDevice(index);

    // Let go of whatever the device still holds, so no motion or button outlives its last event.
    // Only inputs away from rest are released: a release of a button never pressed would still
    // trigger whatever acts on release.
    if (blacklisted && device && !device->blacklisted) {
        // Emitted while the device still has its old index, since the rebuild below may move it.
        releaseHeld(device->axes, 0.0, [&](int i) { emit axisChanged(index, i, 0.0); });
        releaseHeld(device->buttons, false, [&](int i) { emit buttonChanged(index, i, false); });
        releaseHeld(device->povs, -1, [&](int i) { emit povChanged(index, i, -1); });
    }

    // Compared before the flag is overwritten, so setting the same state again causes no rebuild.
    const bool changed = device && device->blacklisted != blacklisted;
    if (device)
        device->blacklisted = blacklisted;
    // Must be saved before updateInterfaces, which reloads the flag from the settings and would
    // otherwise restore the old one.
    m_blacklistSettings->setValue(getName(index), blacklisted);
    if (changed)
        updateInterfaces();
}

int QJoysticks::acceptedIndex(QJoystickDevice* device) const
{
    // Matches by record address, not by id, so an event from a record that is not listed gives -1.
    const int index = m_devices.indexOf(device);
    return index >= 0 && !m_devices.at(index)->blacklisted ? index : -1;
}

void QJoysticks::onPOVEvent(const QJoystickPOVEvent& event)
{
    const int index = acceptedIndex(event.joystick);
    if (index < 0)
        return;
    // State is stored before the signal goes out, so a slot calling getPOV gets the new angle.
    storeState(m_devices.at(index)->povs, event.pov, event.angle);
    emit povChanged(index, event.pov, event.angle);
}

void QJoysticks::onAxisEvent(const QJoystickAxisEvent& event)
{
    const int index = acceptedIndex(event.joystick);
    if (index < 0)
        return;
    storeState(m_devices.at(index)->axes, event.axis, event.value);
    emit axisChanged(index, event.axis, event.value);
}

void QJoysticks::onButtonEvent(const QJoystickButtonEvent& event)
{
    const int index = acceptedIndex(event.joystick);
    if (index < 0)
        return;
    storeState(m_devices.at(index)->buttons, event.button, event.pressed);
    emit buttonChanged(index, event.button, event.pressed);
}
