#include "switcher/obsstate.h"

#include <QJsonObject>

void ObsState::setSources(const QStringList& names) { m_sources = names.mid(0, maxNames); }

void ObsState::setVolume(const QString& source, double decibels)
{
    makeRoomFor(source);
    m_volumes.insert(source, decibels);
}

void ObsState::setMuted(const QString& source, bool muted)
{
    makeRoomFor(source);
    m_muted.insert(source, muted);
}

void ObsState::setTransitions(const QStringList& names, const QString& current)
{
    m_transitions = names.mid(0, maxNames);
    m_currentTransition = current;
}

QJsonArray ObsState::sourcesJson() const
{
    QJsonArray array;
    for (const QString& name : m_sources)
        array.append(QJsonObject {{QStringLiteral("name"), name},
                                  {QStringLiteral("volume"), m_volumes.value(name, 0.0)},
                                  {QStringLiteral("muted"), m_muted.value(name, false)}});
    return array;
}

// Values of sources that left OBS are kept (they come back with their last values), but a server
// that keeps inventing names must not grow the maps without end: past a bound, forget the
// values of names no longer listed.
void ObsState::makeRoomFor(const QString& source)
{
    if (m_volumes.size() < 4 * maxNames && m_muted.size() < 4 * maxNames)
        return;
    if (m_volumes.contains(source) || m_muted.contains(source))
        return;
    const auto prune = [this](auto& map) {
        for (auto it = map.begin(); it != map.end();)
            it = m_sources.contains(it.key()) ? std::next(it) : map.erase(it);
    };
    prune(m_volumes);
    prune(m_muted);
}
