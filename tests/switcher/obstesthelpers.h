#pragma once

#include "switcher/obswrapper.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

// The sources the OBS client reports to the pages, by name.
inline QStringList obsSourceNames(const ObsWrapper& obs)
{
    QStringList names;
    for (const QJsonValue& source : obs.getSourcesInJson())
        names << source.toObject().value(QLatin1String("name")).toString();
    return names;
}

// One reported source ("name", "volume", "muted"); empty when it is not reported.
inline QJsonObject obsSource(const ObsWrapper& obs, const QString& name)
{
    for (const QJsonValue& value : obs.getSourcesInJson())
        if (value.toObject().value(QLatin1String("name")).toString() == name)
            return value.toObject();
    return {};
}
