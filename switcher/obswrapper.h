#pragma once

#include "switcher/obsstate.h"
#include "switcher/reconnectbackoff.h"

#include <QAbstractSocket>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class ObsSession;
class QTimer;
class QWebSocket;
struct ObsOutgoing;

// The client of OBS Studio's remote control (obs-websocket). It learns from OBS's first message
// whether it speaks protocol 5 (Hello) or 4 (silence), logs in, polls twice a second and sends
// the control requests of the web remote. Callers never see which protocol is in use.
class ObsWrapper : public QObject
{
    Q_OBJECT

public:
    static constexpr int pollIntervalMs = 500;
    // A protocol 5 server greets at once; one that stays silent this long speaks protocol 4.
    static constexpr int defaultGreetingWaitMs = 1000;
    // How much longer to wait at the next connection to a server whose greeting came too late.
    static constexpr int lateGreetingFactor = 5;
    // A server that accepts a connection but never completes the WebSocket handshake is given up.
    static constexpr int defaultConnectTimeoutMs = 10000;
    // Nothing OBS says is this large; anything bigger is refused and the connection closed.
    static constexpr qint64 maxMessageBytes = 8 * 1024 * 1024;
    // Polls are skipped while this much is still waiting to be written to a stalled OBS.
    static constexpr qint64 maxQueuedBytes = 1024 * 1024;

    ObsWrapper(const QString& ip, int port, const QString& password);
    ~ObsWrapper() override;

    // Both halves of turning OBS control on and off; while on, a lost connection is retried.
    void start();
    void stop();

    void connectOBS();
    void disconnectOBS();
    void startOBSTimer();
    void stopOBSTimer();

    // Closes and opens the connection again with these settings (OBS control on or off). Settings
    // that change nothing leave a connection that is up or being made alone: however many saves
    // come, at most one connection is under way.
    void reconnectWith(const QString& ip, int port, const QString& password);
    // A connection is being made: the socket connects, or it is open and not logged in yet.
    bool isConnecting() const;

    void setObsIp(const QString& ip) { m_address = ip; }
    void setObsPort(int port) { m_port = port; }
    void setObsPwd(const QString& password) { m_password = password; }
    QString getObsIp() const { return m_address; }
    int getObsPort() const { return m_port; }

    // OBS control is on: polling, and a lost connection is retried.
    bool isEnabled() const { return m_enabled; }
    // Logged in (protocol 4: OBS answered the login request; protocol 5: identified).
    bool isConnected() const { return m_connected; }
    // 4 or 5 once decided for the current connection, 0 before.
    int protocolVersion() const;

    bool getIsStreaming() const { return m_state.streaming(); }
    bool getIsRecording() const { return m_state.recording(); }
    QJsonArray getSourcesInJson() const { return m_state.sourcesJson(); }
    QStringList getTransitions() const { return m_state.transitions(); }
    QString getCurrentTransition() const { return m_state.currentTransition(); }
    // Program, preview and the scenes' items; empty and not connected while OBS is not logged in.
    ObsTallyView tallyView() const;

    void getVolume(const QString& source);
    void toggleMute(const QString& source);
    void setVolume(double volume, const QString& source);
    void startStopStreaming();
    void startStopRecording();
    void setCurrentTransition(const QString& name);
    void getSourceList();
    void getTranstionsList();
    void getStreamingStatus();
    void getAuthRequired();
    void authenticate(const QString& challenge, const QString& salt);
    void sendRequest(const QString& text);

    // For tests: shorter waits than an operator needs.
    void setReconnectDelays(int firstMs, int maxMs) { m_backoff = ReconnectBackoff(firstMs, maxMs); }
    void setGreetingWait(int ms);
    void setConnectTimeout(int ms);

signals:
    void enabledChanged(bool enabled);
    void connectionChanged(bool connected);
    void reconnectScheduled(int delayMs);
    // The tally view changed; emitted while the message that changed it is handled.
    void tallyChanged();

private slots:
    void connectedToOBS();
    void disconnectedFromOBS();
    void messageReceived(const QString& msg);
    void serverStateChanged(QAbstractSocket::SocketState state);
    void error(QAbstractSocket::SocketError err);
    void onOBSTimer();

private:
    void openSocket();
    void startV4Session();
    void connectionLost();
    void setEnabled(bool enabled);
    void setConnected(bool connected);
    void clearTally();
    void notifyTally();
    void send(const QList<ObsOutgoing>& messages);
    bool canSend() const;
    // Sends what the current session makes of a wish; without a session there is nobody to tell.
    template<typename Make> void sendFromSession(Make make);

    QString m_address;
    int m_port;
    QString m_password;
    QWebSocket* m_socket;
    QTimer* m_pollTimer;
    QTimer* m_greetingTimer;
    QTimer* m_reconnectTimer;
    QTimer* m_connectTimer;
    ObsState m_state;
    std::unique_ptr<ObsSession> m_session;
    ReconnectBackoff m_backoff;
    int m_greetingWaitMs = defaultGreetingWaitMs;
    QString m_lateGreeter;
    bool m_enabled = false;
    bool m_closingOnPurpose = false;
    bool m_connected = false;
    quint64 m_notifiedTallyRevision = 0;
    bool m_notifiedTallyConnected = false;
};
