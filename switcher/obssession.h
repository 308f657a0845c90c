#pragma once

#include <QList>
#include <QString>

class ObsState;

// One message for OBS: the text to send and the text the log may show (secrets left out).
struct ObsOutgoing
{
    QString text;
    QString logText;
};
using ObsMessages = QList<ObsOutgoing>;

// One connection's conversation with OBS in one protocol version, without the socket: it turns
// OBS's messages into state updates and answers, and the client's wishes into requests.
class ObsSession
{
public:
    explicit ObsSession(ObsState& state)
        : m_state(state)
    { }
    virtual ~ObsSession() = default;
    ObsSession(const ObsSession&) = delete;
    ObsSession& operator=(const ObsSession&) = delete;

    virtual int protocolVersion() const = 0;
    // True once OBS has answered the login, so the connection is usable.
    virtual bool isEstablished() const = 0;

    virtual ObsMessages receive(const QString& text) = 0;

    // The requests of one poll: sources with their volumes, transitions, stream and record state.
    ObsMessages poll()
    {
        // One statement each: the order of the requests is part of the protocol.
        ObsMessages messages = requestSources();
        messages += requestTransitions();
        messages += requestStreamingStatus();
        return messages;
    }
    // What tally needs at the start of a connection: scenes with their items, program, preview.
    virtual ObsMessages requestTally() = 0;
    virtual ObsMessages requestSources() = 0;
    virtual ObsMessages requestTransitions() = 0;
    virtual ObsMessages requestStreamingStatus() = 0;

    virtual ObsMessages requestVolume(const QString& source) = 0;
    virtual ObsMessages toggleMute(const QString& source) = 0;
    virtual ObsMessages setVolume(double decibels, const QString& source) = 0;
    virtual ObsMessages toggleStreaming() = 0;
    virtual ObsMessages toggleRecording() = 0;
    virtual ObsMessages setCurrentTransition(const QString& name) = 0;

protected:
    ObsState& m_state;
};
