#pragma once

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

    QStringList m_sources;
    QHash<QString, double> m_volumes;
    QHash<QString, bool> m_muted;
    QStringList m_transitions;
    QString m_currentTransition;
    bool m_streaming = false;
    bool m_recording = false;
};
