/*
 * Turns the controller's bytes into the replies of a row of simulated cameras. feed cuts the bytes
 * into packets and passes each to answer, which numbers the chain, echoes the packet, or hands it
 * to the addressed camera's handler and rewrites the address bytes on the way in and out. m_first
 * steers this: while it is 0 no camera answers, and a change of length puts it back to 0.
 */
#include "tools/camsim/simserialchain.h"

#include <QtGlobal>

namespace {
constexpr quint8 Broadcast = 0x88;
} // namespace

SimSerialChain::SimSerialChain(int cameras) { setCameraCount(cameras); }

SimSerialChain::~SimSerialChain() = default;

void SimSerialChain::setCameraCount(int cameras)
{
    cameras = qBound(0, cameras, MaxCameras);
    while (int(m_cameras.size()) > cameras)
        m_cameras.pop_back();
    while (int(m_cameras.size()) < cameras) {
        auto camera = std::make_unique<Camera>();
        // The handler works on the model beside it. Holding each Camera by pointer keeps that
        // model at one address while the vector grows.
        camera->handler = std::make_unique<SimViscaHandler>(camera->model);
        m_cameras.push_back(std::move(camera));
    }
    // Cleared even when the count stays the same, so a call is enough to force new numbering.
    m_first = 0;
}

SimSerialChain::Camera* SimSerialChain::cameraAt(int address) const
{
    // An unnumbered chain counts from 1 here, so state and handler work before AddressSet. With
    // m_first 3, address 4 gives index 1.
    const int index = address - (m_first > 0 ? m_first : 1);
    if (index < 0 || index >= int(m_cameras.size()))
        return nullptr;
    return m_cameras[size_t(index)].get();
}

SimCameraState SimSerialChain::state(int address, qint64 nowMs) const
{
    const Camera* camera = cameraAt(address);
    return camera ? camera->model.state(nowMs) : SimCameraState {};
}

SimViscaHandler* SimSerialChain::handler(int address)
{
    Camera* camera = cameraAt(address);
    return camera ? camera->handler.get() : nullptr;
}

QByteArray SimSerialChain::networkChange(int address)
{
    QByteArray frame = QByteArray::fromHex("0038ff");
    // Address 1 gives 0x90 and address 7 gives 0xF0.
    frame[0] = char((qBound(1, address, MaxCameras) + 8) << 4);
    return frame;
}

SimSerialChain::Output SimSerialChain::feed(const QByteArray& bytes, qint64 nowMs)
{
    Output out;
    for (const QByteArray& packet : m_assembler.feed(bytes)) {
        out.packets.append(packet);
        out.reply += answer(packet, nowMs);
    }
    return out;
}

QByteArray SimSerialChain::answer(const QByteArray& packet, qint64 nowMs)
{
    const auto header = quint8(packet.at(0));
    if (header == Broadcast) {
        // AddressSet: each camera takes the number it receives and passes on the next.
        if (packet.size() == 4 && packet.at(1) == 0x30) {
            const int first = quint8(packet.at(2));
            // The number passed back must still fit in four bits. Three cameras numbered from 1
            // return 4.
            if (first < 1 || first + cameraCount() > 0x0F)
                return packet;
            m_first = cameraCount() > 0 ? first : 0;
            QByteArray back = packet;
            back[2] = char(first + cameraCount());
            return back;
        }
        // IF_Clear and the other broadcasts go round the chain and come back as they were.
        return packet;
    }
    const int address = header & 0x0F;
    Camera* camera = m_first > 0 ? cameraAt(address) : nullptr;
    if (!camera)
        return packet;
    QByteArray own = packet;
    // Each handler speaks as camera 1, so address 2 goes in as 81 and its 90 replies leave as A0.
    own[0] = char(0x81);
    QByteArray reply;
    for (QByteArray frame : camera->handler->handle(own, nowMs)) {
        frame[0] = char((address + 8) << 4);
        reply += frame;
    }
    return reply;
}
