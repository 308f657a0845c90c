#pragma once

#include "switcher/obssession.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

// obs-websocket protocol 5 (OBS 28 and later): the server greets with Hello (op 0), the client
// identifies (op 1), and after Identified (op 2) requests (op 6) carry a unique "requestId" that
// their responses (op 7) echo. Events (op 5) update the state between polls.
class ObsV5Session : public ObsSession
{
public:
    enum OpCode { Hello = 0, Identify = 1, Identified = 2, Event = 5, Request = 6, RequestResponse = 7 };
    // Scenes (1 << 2), Inputs (1 << 3), Transitions (1 << 4), Outputs (1 << 6), SceneItems (1 << 7) and
    // Ui (1 << 10, studio mode): the events this client reads.
    static constexpr int eventSubscriptions = (1 << 2) | (1 << 3) | (1 << 4) | (1 << 6) | (1 << 7) | (1 << 10);
    // A poll is skipped while this many polling requests are unanswered, so a server that stops
    // answering cannot make the table of waiting requests grow.
    static constexpr int maxPending = 256;
    // Answers older than this many polls are given up, so a few lost answers do not stop polling.
    static constexpr quint64 pendingPolls = 10;
    // The range obs-websocket accepts for "inputVolumeDb"; silence is reported as its floor.
    static constexpr double minDecibels = -100.0;
    static constexpr double maxDecibels = 26.0;

    ObsV5Session(ObsState& state, const QString& password);

    // Whether a server's first message is a protocol 5 Hello.
    static bool isHello(const QString& text);

    int protocolVersion() const override { return 5; }
    bool isEstablished() const override { return m_identified; }
    int pendingCount() const { return m_pending.size(); }

    ObsMessages receive(const QString& text) override;
    ObsMessages requestTally() override;
    ObsMessages requestSources() override;
    ObsMessages requestTransitions() override;
    ObsMessages requestStreamingStatus() override;
    ObsMessages requestVolume(const QString& source) override;
    ObsMessages toggleMute(const QString& source) override;
    ObsMessages setVolume(double decibels, const QString& source) override;
    ObsMessages toggleStreaming() override;
    ObsMessages toggleRecording() override;
    ObsMessages setCurrentTransition(const QString& name) override;

private:
    struct Pending
    {
        QString requestType;
        // The input or scene the request is about; its answer does not name it.
        QString input;
        quint64 poll = 0;
        // For item lists: the scene's item events seen when asked.
        quint64 itemEvents = 0;
    };

    ObsMessages identify(const QJsonObject& hello);
    // A request whose answer is read is remembered under its id; others are sent and forgotten.
    ObsMessages send(const QString& requestType, const QJsonObject& data, bool readAnswer,
                     const QString& input = QString());
    void handleResponse(const QJsonObject& d);
    ObsMessages handleInputList(const QJsonObject& data);
    ObsMessages handleTallyResponse(const Pending& pending, bool ok, const QJsonObject& data);
    ObsMessages handleEvent(const QJsonObject& d);
    ObsMessages handleTallyEvent(const QString& type, const QJsonObject& data);
    ObsMessages requestItems(const QString& scene);
    ObsMessages requestGroupItems(const QString& group);
    void updateSources();
    static double decibels(const QJsonObject& data);

    QString m_password;
    bool m_identifying = false;
    bool m_identified = false;
    quint64 m_nextRequestId = 0;
    quint64 m_polls = 0;
    QHash<QString, Pending> m_pending;
    QStringList m_inputs;
    QSet<QString> m_audioInputs;
    // Item events per held scene. OBS may answer in another order than it sends events, so an
    // item list asked for before an event on its scene may predate it.
    QHash<QString, quint64> m_itemEvents;
};
