#pragma once

#include "switcher/vmixstatusparser.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

// One item of an OBS scene: a source shown (or hidden) in it.
struct ObsSceneItem
{
    qint64 id = -1;
    QString source;
    bool visible = true;
    // The source is itself a scene or a group, whose own items show through this one.
    bool nested = false;

    bool operator==(const ObsSceneItem& other) const
    {
        return id == other.id && source == other.source && visible == other.visible && nested == other.nested;
    }
    bool operator!=(const ObsSceneItem& other) const { return !(*this == other); }
};

// What OBS says is on program and preview, as far as tally needs it.
struct ObsTallyView
{
    bool connected = false;
    bool studioMode = false;
    QString programScene;
    // Counts only while studio mode is on (answers may arrive in any order, so it is kept as said).
    QString previewScene;
    // Every scene OBS has, for choosing a tally source.
    QStringList scenes;
    // Items by scene or group name; scenes whose items are not known yet are missing.
    QHash<QString, QVector<ObsSceneItem>> sceneItems;

    bool operator==(const ObsTallyView& other) const
    {
        return connected == other.connected && studioMode == other.studioMode && programScene == other.programScene
            && previewScene == other.previewScene && scenes == other.scenes && sceneItems == other.sceneItems;
    }
    bool operator!=(const ObsTallyView& other) const { return !(*this == other); }
};

// What vMix says is on program (active) and preview, with the inputs to match a slot's text against.
struct VMixTallyView
{
    bool connected = false;
    // Input numbers, 0 when vMix named none.
    int active = 0;
    int preview = 0;
    QList<VMixInput> inputs;

    bool operator==(const VMixTallyView& other) const
    {
        return connected == other.connected && active == other.active && preview == other.preview
            && inputs == other.inputs;
    }
    bool operator!=(const VMixTallyView& other) const { return !(*this == other); }
};
