#pragma once

#include "osc/oscmessage.h"
#include "osc/oscsettings.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CameraHub;
class OscDispatcher;
class QTimer;
class QUdpSocket;

// The OSC input: owns the UDP socket, bounds what comes in (datagram size, packets per second,
// work per pass), hands each message to the dispatcher, and keeps the subscribers that get the
// state and its changes. The reading, deciding and state building live in socket-free classes.
class OscServer : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        int maxDatagramBytes = 4096;
        // A token bucket: this many packets a second, and bursts up to `burst`.
        int packetsPerSecond = 200;
        int burst = 100;
        int maxDatagramsPerPass = 64;
        int maxSubscribers = 8;
        qint64 leaseMs = 5 * 60 * 1000;
    };
    // Milliseconds on a clock that never goes back.
    using Clock = std::function<qint64()>;

    struct Subscriber
    {
        QHostAddress address;
        quint16 port = 0;
        qint64 expiresAt = 0;
    };

    explicit OscServer(CameraHub* hub, QObject* parent = nullptr);
    OscServer(CameraHub* hub, const Limits& limits, Clock clock, QObject* parent = nullptr);
    ~OscServer() override;

    // Listens on address:port; false with errorString() when it cannot.
    bool start(const QHostAddress& address, quint16 port);
    void stop();
    // Started or stopped as the settings say; false with errorString() when enabled but it cannot listen.
    bool apply(const OscSettings& settings);
    bool isListening() const;
    QHostAddress address() const;
    quint16 port() const;
    QString errorString() const { return m_error; }

    // The subscribers whose lease still runs; their expiresAt is on now()'s clock.
    QList<Subscriber> subscribers();
    qint64 now() const { return m_clock(); }
    OscDispatcher* dispatcher() const { return m_dispatcher.get(); }

    // Runs one datagram as if it had come from sender:port (the benchmark and the socket use it).
    void receive(const QByteArray& datagram, const QHostAddress& sender, quint16 senderPort);

signals:
    void listeningChanged(bool listening);
    void subscribersChanged();

private:
    void readDatagrams();
    bool takeToken();
    void subscribe(const QHostAddress& address, quint16 port);
    void unsubscribe(const QHostAddress& address, quint16 port);
    // Drops expired leases; true when any went.
    bool pruneSubscribers();
    void scheduleFeedback();
    void sendChanges();
    void sendTo(const Subscriber& subscriber, const QList<OscMessage>& messages);
    void tellRefusal(const QHostAddress& sender, const QString& reason);
    void noteDropped(const char* why);

    CameraHub* m_hub;
    Limits m_limits;
    Clock m_clock;
    std::unique_ptr<OscDispatcher> m_dispatcher;
    QUdpSocket* m_socket = nullptr;
    QTimer* m_feedbackTimer = nullptr;
    QTimer* m_summaryTimer = nullptr;
    QString m_error;
    QList<Subscriber> m_subscribers;
    // What the subscribers were last sent.
    QList<OscMessage> m_shown;
    double m_tokens = 0;
    qint64 m_tokensAt = 0;
    // Datagrams dropped since the last summary line, and why.
    int m_dropped = 0;
    QString m_dropReason;
};
