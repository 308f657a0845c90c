#include "switcher/tallyresolver.h"

#include <QSet>

namespace {
bool visiblyContains(const QVector<ObsSceneItem>& items, const QString& source)
{
    for (const ObsSceneItem& item : items)
        if (item.visible && item.source == source)
            return true;
    return false;
}
} // namespace

QVector<TallyState> TallyResolver::resolve(const QStringList& sources, const ObsTallyView& obs,
                                           const VMixTallyView& vmix)
{
    QVector<TallyState> states;
    states.reserve(sources.size());
    for (const QString& source : sources)
        states.append(resolve(source, obs, vmix));
    return states;
}

TallyState TallyResolver::resolve(const QString& source, const ObsTallyView& obs, const VMixTallyView& vmix)
{
    if (source.trimmed().isEmpty())
        return TallyState::None;
    const bool obsLive = obs.connected;
    const bool vmixLive = vmix.connected;
    if ((obsLive && obsShows(obs, obs.programScene, source)) || (vmixLive && vmixIs(vmix, vmix.active, source)))
        return TallyState::Program;
    if ((obsLive && obs.studioMode && obsShows(obs, obs.previewScene, source))
        || (vmixLive && vmixIs(vmix, vmix.preview, source)))
        return TallyState::Preview;
    return TallyState::None;
}

QString TallyResolver::text(TallyState state)
{
    switch (state) {
    case TallyState::Program:
        return QStringLiteral("program");
    case TallyState::Preview:
        return QStringLiteral("preview");
    case TallyState::None:
        break;
    }
    return QString();
}

bool TallyResolver::obsShows(const ObsTallyView& obs, const QString& scene, const QString& source)
{
    if (scene.isEmpty())
        return false;
    if (scene == source)
        return true;
    const QVector<ObsSceneItem> items = obs.sceneItems.value(scene);
    if (visiblyContains(items, source))
        return true;
    for (const ObsSceneItem& item : items)
        if (item.visible && item.nested && visiblyContains(obs.sceneItems.value(item.source), source))
            return true;
    return false;
}

bool TallyResolver::vmixIs(const VMixTallyView& vmix, int number, const QString& source)
{
    if (number <= 0)
        return false;
    const QString text = source.trimmed();
    bool isNumber = false;
    const int asNumber = text.toInt(&isNumber);
    if (isNumber && asNumber == number)
        return true;
    for (const VMixInput& input : vmix.inputs)
        if (input.number == number
            && (input.title == text || (!input.key.isEmpty() && input.key.compare(text, Qt::CaseInsensitive) == 0)))
            return true;
    return false;
}

QStringList TallyResolver::choices(const ObsTallyView& obs, const VMixTallyView& vmix)
{
    QStringList names;
    QSet<QString> seen;
    const auto add = [&](const QString& name) {
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    };
    for (const QString& scene : obs.scenes)
        add(scene);
    QStringList sources;
    for (const QVector<ObsSceneItem>& items : obs.sceneItems)
        for (const ObsSceneItem& item : items)
            sources.append(item.source);
    sources.sort();
    for (const QString& source : qAsConst(sources))
        add(source);
    for (const VMixInput& input : vmix.inputs)
        add(input.title);
    return names;
}
