/*
 * Holds the latest sources, volumes, transitions, output states and tally reported by OBS, and
 * bounds what a server can make it store. Setters for the tally compare before they write and
 * raise a revision number when something changed, so readers can poll that number. Volumes and
 * mutes live in maps of their own, apart from the source list, and do not touch the revision.
 */
#include "switcher/obsstate.h"

#include <QJsonObject>
#include <QSet>

#include <algorithm>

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

// A listed source whose volume has not been reported yet appears at 0 dB and unmuted.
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
    // A name already in one of the maps is let through without pruning.
    if (m_volumes.contains(source) || m_muted.contains(source))
        return;
    // Afterwards each map holds listed names only, so at most 1000 entries, and the caller then
    // adds its own.
    const auto prune = [this](auto& map) {
        for (auto it = map.begin(); it != map.end();)
            it = m_sources.contains(it.key()) ? std::next(it) : map.erase(it);
    };
    prune(m_volumes);
    prune(m_muted);
}

void ObsState::setProgramScene(const QString& scene)
{
    if (m_tally.programScene == scene)
        return;
    m_tally.programScene = scene;
    tallyChanged();
}

void ObsState::setPreviewScene(const QString& scene)
{
    if (m_tally.previewScene == scene)
        return;
    m_tally.previewScene = scene;
    tallyChanged();
}

void ObsState::setStudioMode(bool on)
{
    // Switching off when already off still goes on if a preview scene is set, so that it gets
    // cleared.
    if (m_tally.studioMode == on && (on || m_tally.previewScene.isEmpty()))
        return;
    m_tally.studioMode = on;
    // Without studio mode there is no preview, whatever OBS said about it before.
    if (!on)
        m_tally.previewScene.clear();
    tallyChanged();
}

void ObsState::setScenes(const QStringList& scenes)
{
    const QStringList bounded = scenes.mid(0, maxNames);
    // Items of a group are held under the group's own name, which need not be in the scene list;
    // the names of nested items tell which of those lists to keep.
    QSet<QString> shown;
    for (const QVector<ObsSceneItem>& items : qAsConst(m_tally.sceneItems))
        for (const ObsSceneItem& item : items)
            if (item.nested)
                shown.insert(item.source);
    bool changed = bounded != m_tally.scenes;
    m_tally.scenes = bounded;
    for (auto it = m_tally.sceneItems.begin(); it != m_tally.sceneItems.end();) {
        if (bounded.contains(it.key()) || shown.contains(it.key())) {
            ++it;
        } else {
            it = m_tally.sceneItems.erase(it);
            changed = true;
        }
    }
    if (changed)
        tallyChanged();
}

// Replaces a scene's items. The limit on scenes applies to new names only, so a scene already held
// can still be updated when the table is full.
bool ObsState::setSceneItems(const QString& scene, QVector<ObsSceneItem> items)
{
    const auto held = m_tally.sceneItems.constFind(scene);
    // The scene's old items do not count, as they are about to be replaced. With 9990 items in
    // other scenes, a list of 25 is cut to 10.
    const int others = itemCount() - (held == m_tally.sceneItems.constEnd() ? 0 : held->size());
    if (held == m_tally.sceneItems.constEnd() && m_tally.sceneItems.size() >= maxTallyScenes)
        return false;
    if (others + items.size() > maxSceneItems)
        items.resize(qMax(0, maxSceneItems - others));
    // Compared after the cut, so repeating an overlong list does not count as a change.
    if (held != m_tally.sceneItems.constEnd() && *held == items)
        return true;
    m_tally.sceneItems.insert(scene, items);
    tallyChanged();
    return true;
}

void ObsState::setItemVisible(const QString& scene, qint64 id, const QString& source, bool visible)
{
    const auto it = m_tally.sceneItems.find(scene);
    if (it == m_tally.sceneItems.end())
        return;
    // Protocol 4 names the item and may leave out its id.
    for (ObsSceneItem& item : *it) {
        // A negative id means unknown; then every item with that source name is set, which can be
        // several.
        if ((id >= 0 ? item.id == id : item.source == source) && item.visible != visible) {
            item.visible = visible;
            tallyChanged();
        }
    }
}

void ObsState::removeItem(const QString& scene, qint64 id)
{
    const auto it = m_tally.sceneItems.find(scene);
    if (it == m_tally.sceneItems.end())
        return;
    const int before = it->size();
    it->erase(std::remove_if(it->begin(), it->end(), [id](const ObsSceneItem& item) { return item.id == id; }),
              it->end());
    if (it->size() != before)
        tallyChanged();
}

// Moves the name in the scene list, the item table, program, preview and nested items. The
// revision can rise by two here, once in renameSource() and once at the end, so compare it for
// difference, not for steps of one.
void ObsState::renameScene(const QString& from, const QString& to)
{
    if (from == to)
        return;
    const int index = m_tally.scenes.indexOf(from);
    if (index >= 0)
        m_tally.scenes[index] = to;
    if (m_tally.sceneItems.contains(from))
        m_tally.sceneItems.insert(to, m_tally.sceneItems.take(from));
    if (m_tally.programScene == from)
        m_tally.programScene = to;
    if (m_tally.previewScene == from)
        m_tally.previewScene = to;
    // A scene shown inside another is a source there too.
    renameSource(from, to);
    tallyChanged();
}

// Changes tally items only; the source list, volumes and mutes keep the old name.
void ObsState::renameSource(const QString& from, const QString& to)
{
    bool changed = false;
    for (QVector<ObsSceneItem>& items : m_tally.sceneItems) {
        for (ObsSceneItem& item : items) {
            if (item.source == from) {
                item.source = to;
                changed = true;
            }
        }
    }
    if (changed)
        tallyChanged();
}

// Forgets the tally but leaves sources, volumes, transitions and output states as they are.
void ObsState::clearTally()
{
    if (m_tally == ObsTallyView())
        return;
    m_tally = ObsTallyView();
    tallyChanged();
}

int ObsState::itemCount() const
{
    int count = 0;
    for (const QVector<ObsSceneItem>& items : m_tally.sceneItems)
        count += items.size();
    return count;
}
