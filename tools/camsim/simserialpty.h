#pragma once

#include "tools/camsim/simserialchain.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;

// A chain of simulated cameras on a pseudo-terminal, reached through a link (a symbolic link to
// the terminal, as /dev/serial/by-id gives one), so the program opens it as it opens a USB serial
// adapter. Closing it is pulling the adapter: the terminal and the link go.
class SimSerialPty : public QObject
{
    Q_OBJECT

public:
    // receivedPackets() keeps this many newest entries.
    static constexpr int MaxRecorded = 10000;

    explicit SimSerialPty(int cameras, QObject* parent = nullptr);
    ~SimSerialPty() override;

    // Makes the terminal and links it at linkPath (an old link there is replaced). False, with
    // errorString(), when either fails.
    bool open(const QString& linkPath);
    void close();
    bool isOpen() const { return m_master >= 0; }
    QString linkPath() const { return m_link; }
    QString terminalPath() const { return m_terminal; }
    QString errorString() const { return m_error; }

    SimSerialChain& chain() { return m_chain; }
    SimCameraState state(int address) const { return m_chain.state(address, m_clock.elapsed()); }
    // Cameras join or leave the chain; the first camera tells with a network change.
    void changeChain(int cameras);
    void sendRaw(const QByteArray& bytes);

    // Every message received, in order.
    QList<QByteArray> receivedPackets() const { return m_received; }
    void clearReceived() { m_received.clear(); }

signals:
    void packetReceived(const QByteArray& packet);

private:
    void readMaster();
    bool fail(const QString& what);

    SimSerialChain m_chain;
    QElapsedTimer m_clock;
    int m_master = -1;
    // Held open so the terminal stays usable while the program has it closed.
    int m_keeper = -1;
    QSocketNotifier* m_notifier = nullptr;
    QString m_link;
    QString m_terminal;
    QString m_error;
    QList<QByteArray> m_received;
};
