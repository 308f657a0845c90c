#pragma once

#include "switcher/tallyviews.h"

#include <QString>
#include <QStringList>
#include <QVector>

enum class TallyState { None, Preview, Program };

// Which camera slots are on program or preview, from what the switchers report and the tally source
// each slot names: an OBS scene or source name, or a vMix input number, title or key. Plain values
// in, plain values out: no sockets, no settings.
class TallyResolver
{
public:
    // One state per source text, in the same order; an empty text is never on air.
    static QVector<TallyState> resolve(const QStringList& sources, const ObsTallyView& obs, const VMixTallyView& vmix);
    static TallyState resolve(const QString& source, const ObsTallyView& obs, const VMixTallyView& vmix);

    // "program", "preview" or "".
    static QString text(TallyState state);

    // Whether the scene is the source, or shows it through a visible item, directly or inside a
    // visible nested scene or group one level down.
    static bool obsShows(const ObsTallyView& obs, const QString& scene, const QString& source);
    // Whether the input with this number is the one the source text names.
    static bool vmixIs(const VMixTallyView& vmix, int number, const QString& source);

    // The names a slot may choose from: OBS's scenes and the sources in them, then vMix's inputs by title.
    static QStringList choices(const ObsTallyView& obs, const VMixTallyView& vmix);
};
