#pragma once

#include "switcher/tallyviews.h"

#include <QHash>
#include <QJsonArray>
#include <QStringList>

// What the OBS client last heard from OBS, whichever protocol version it speaks.
class ObsState
{
public:
    // More names than this are a broken or hostile server, not a production.
    static constexpr int maxNames = 1000;

    void setSources(const QStringList& names);
    void setVolume(const QString& source, double decibels);
    void setMuted(const QString& source, bool muted);
    void setTransitions(const QStringList& names, const QString& current);
    void setCurrentTransition(const QString& name) { m_currentTransition = name; }
    void setStreaming(bool on) { m_streaming = on; }
    void setRecording(bool on) { m_recording = on; }

    // Tally. Item lists are held for this many scenes and groups, with this many items in all.
    static constexpr int maxTallyScenes = 256;
    static constexpr int maxSceneItems = 10000;
    void setProgramScene(const QString& scene);
    void setPreviewScene(const QString& scene);
    void setStudioMode(bool on);
    // Also forgets the items of scenes that are gone (groups stay while a held scene shows them).
    void setScenes(const QStringList& scenes);
    // False when the bounds leave no room for this scene.
    bool setSceneItems(const QString& scene, QVector<ObsSceneItem> items);
    void setItemVisible(const QString& scene, qint64 id, const QString& source, bool visible);
    void removeItem(const QString& scene, qint64 id);
    void renameScene(const QString& from, const QString& to);
    void renameSource(const QString& from, const QString& to);
    void clearTally();
    bool holdsItemsOf(const QString& scene) const { return m_tally.sceneItems.contains(scene); }
    // Without "connected": only the client knows that.
    const ObsTallyView& tallyView() const { return m_tally; }
    // Grows with every change of the tally view, so a change is seen without comparing views.
    quint64 tallyRevision() const { return m_tallyRevision; }

    QStringList sources() const { return m_sources; }
    QJsonArray sourcesJson() const;
    QStringList transitions() const { return m_transitions; }
    QString currentTransition() const { return m_currentTransition; }
    bool streaming() const { return m_streaming; }
    bool recording() const { return m_recording; }
    double volume(const QString& source) const { return m_volumes.value(source, 0.0); }
    bool muted(const QString& source) const { return m_muted.value(source, false); }

private:
    void makeRoomFor(const QString& source);
    void tallyChanged() { ++m_tallyRevision; }
    int itemCount() const;

    QStringList m_sources;
    QHash<QString, double> m_volumes;
    QHash<QString, bool> m_muted;
    QStringList m_transitions;
    QString m_currentTransition;
    bool m_streaming = false;
    bool m_recording = false;
    ObsTallyView m_tally;
    quint64 m_tallyRevision = 0;
};
