#pragma once

#include "camera/cameratimings.h"
#include "camera/visca/viscatransport.h"

#include <memory>

class SerialViscaLine;

// VISCA to one camera of a serial daisy chain. The line (port, pacing, routing) is shared with the
// other cameras on the same device; this gives the camera its address: 81 becomes 8a on the way
// out, and the camera's y0 replies come back as ordinary 90 replies.
class SerialViscaTransport : public ViscaTransport
{
    Q_OBJECT

public:
    static constexpr qint32 DefaultBaud = 9600;

    SerialViscaTransport(const QString& path, int address, qint32 baud = DefaultBaud, const CameraTimings& timings = {},
                         QObject* parent = nullptr);
    ~SerialViscaTransport() override;

    // The camera's identifier, which keys its settings: the device path and the address together,
    // "/dev/ttyUSB0#2", so two cameras on one line keep their own presets. Empty without a path.
    static QString cameraId(const QString& path, int address);
    // The device path of such an identifier (all of it when it has no address).
    static QString pathOf(const QString& cameraId);

    // The line was given at construction: host and port mean nothing here.
    void open(const QString& host = {}, quint16 port = 0) override;
    void close() override;
    bool isOpen() const override { return m_state == State::Open; }
    void send(const QByteArray& message) override;
    bool isNetworked() const override { return false; }
    bool takesTurns() const override { return true; }
    void requestTurn() override;

    QString path() const { return m_path; }
    int address() const { return m_address; }
    qint32 baud() const { return m_baud; }
    SerialViscaLine* line() const { return m_line.get(); }

private:
    friend class SerialViscaLine;
    enum class State { Closed, Opening, Open };

    // From the line.
    void lineOpened();
    void lineLost();
    void lineRefused(const QString& reason);
    void deliver(const QByteArray& reply);
    void grantTurn();

    QString m_path;
    int m_address;
    qint32 m_baud;
    State m_state = State::Closed;
    std::shared_ptr<SerialViscaLine> m_line;
};
