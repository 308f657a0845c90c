#pragma once

#include "tools/camsim/simcameramodel.h"
#include "tools/camsim/simpacketassembler.h"
#include "tools/camsim/simviscahandler.h"

#include <QByteArray>
#include <QList>

#include <memory>
#include <vector>

// Cameras daisy-chained on one serial line, without the line: the controller's bytes in, the
// chain's bytes out. Each camera is the same camera model with its own positions. AddressSet
// (88 30 0n FF) numbers them n, n + 1, ... and comes back as 88 30 0w FF; until then, and for an
// address no camera holds, a message goes along the whole chain and comes back unchanged.
// Camera a answers with y0 .. FF, y = a + 8. No clock: the caller passes the time.
class SimSerialChain
{
public:
    static constexpr int MaxCameras = 7;

    struct Output
    {
        QList<QByteArray> packets; // complete messages received, in order
        QByteArray reply; // bytes back to the controller
    };

    explicit SimSerialChain(int cameras);
    ~SimSerialChain();

    Output feed(const QByteArray& bytes, qint64 nowMs);

    int cameraCount() const { return int(m_cameras.size()); }
    // Cameras join or leave the end of the chain; the chain must be numbered again.
    void setCameraCount(int cameras);
    bool isNumbered() const { return m_first > 0; }
    // Camera a's state, by its address (1 = first on the chain once numbered).
    SimCameraState state(int address, qint64 nowMs) const;
    SimViscaHandler* handler(int address);

    // y0 38 FF: what a camera sends when the chain changed.
    static QByteArray networkChange(int address);

private:
    struct Camera
    {
        SimCameraModel model;
        std::unique_ptr<SimViscaHandler> handler;
    };
    QByteArray answer(const QByteArray& packet, qint64 nowMs);
    Camera* cameraAt(int address) const;

    std::vector<std::unique_ptr<Camera>> m_cameras;
    SimPacketAssembler m_assembler;
    int m_first = 0; // address of the first camera; 0 until numbered
};
