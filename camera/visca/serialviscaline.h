#pragma once

#include "camera/cameratimings.h"
#include "camera/visca/serialviscacodec.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <deque>
#include <memory>
#include <vector>

class QSerialPort;
class QTimer;
class SerialViscaTransport;

// One serial port (RS-232 or RS-422, often on a USB adapter) shared by the cameras daisy-chained on
// it. Opening it numbers the chain (AddressSet) and clears every camera (IF_Clear); a camera whose
// address is beyond the chain is "not on the line". Replies go to the camera whose address they
// carry; a network change numbers the chain again.
//
// The line is half-duplex in practice, so it is paced as a whole: one message at a time awaits its
// first answer (an acknowledgement, an error, an inquiry's data) or its time-out, whichever camera
// it is for. The line's own messages go first, then the cameras take turns in the order they asked;
// a camera keeps its waiting commands (coalesced) until its turn.
//
// A read or write error (an adapter pulled) closes the port; the cameras that were open see the
// link close and wait, and the port is opened again with growing delays while any camera wants it.
class SerialViscaLine : public QObject
{
    Q_OBJECT

public:
    enum class State {
        Closed,
        Setup, // the port is open; AddressSet and IF_Clear are under way
        Open,
        Waiting, // lost; the next attempt to open comes after a delay
    };

    // The line of this device: made on first use, shared, closed when its last camera lets it go.
    // Speed and timings are those of the camera that made it.
    static std::shared_ptr<SerialViscaLine> acquire(const QString& path, qint32 baud, const CameraTimings& timings);

    ~SerialViscaLine() override;

    QString path() const { return m_path; }
    qint32 baud() const { return m_baud; }
    State state() const { return m_state; }
    // Cameras that answered the last AddressSet; -1 before the first answer.
    int chainLength() const { return m_chain; }
    // Messages waiting to go out, the one awaiting its answer not counted.
    int waitingMessages() const { return int(m_queue.size()); }

private:
    friend class SerialViscaTransport;
    struct Message
    {
        int address = 0; // 0: the controller's broadcast
        QByteArray bytes;
    };

    SerialViscaLine(const QString& path, qint32 baud, const CameraTimings& timings);

    // Called by the cameras' transports.
    void attach(SerialViscaTransport* transport);
    void detach(SerialViscaTransport* transport);
    void requestOpen(SerialViscaTransport* transport);
    void cancelOpen(SerialViscaTransport* transport);
    void write(int address, const QByteArray& bytes);
    void requestTurn(SerialViscaTransport* transport);

    bool openPort(QString* reason);
    void closePort();
    void lose(const QString& reason);
    void scheduleReopen();
    void reopen();
    void startSetup();
    void finishSetup();
    void settleOpening();
    void queueAddressSet();
    void pump();
    void transmit(const Message& message);
    void onReadyRead();
    void onFrame(const QByteArray& frame);
    void onAwaitTimeout();
    void freeLine();
    bool wantsLine() const;
    QString notOnLine(int address) const;
    std::vector<QPointer<SerialViscaTransport>> transports() const;
    // Deletes at once, or later when called from inside the line's own handling.
    static void release(SerialViscaLine* line);

    QString m_path;
    qint32 m_baud;
    CameraTimings m_timings;
    QSerialPort* m_port;
    QTimer* m_awaitTimer;
    QTimer* m_reopenTimer;
    State m_state = State::Closed;
    int m_reopenDelayMs = 0;
    int m_chain = -1;
    bool m_addressSetPending = false;
    std::vector<QPointer<SerialViscaTransport>> m_transports;
    std::deque<Message> m_queue;
    std::deque<QPointer<SerialViscaTransport>> m_turns;
    // The message awaiting its first answer, if any.
    bool m_awaiting = false;
    Message m_awaited;
    SerialViscaCodec::FrameSplitter m_splitter;
    std::array<SerialViscaCodec::Sockets, SerialViscaCodec::MaxAddress + 1> m_sockets;
    bool m_pumping = false;
    int m_depth = 0;
};
