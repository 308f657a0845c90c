// Arbitrary bytes through the OSC reader; whatever it accepts must write back to bytes that read
// to the same messages and write to the same bytes again.
#include "osc/oscpacket.h"

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool condition)
{
    if (!condition)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray packet(reinterpret_cast<const char*>(data), int(size));
    QList<OscMessage> messages;
    const OscPacket::Error error = OscPacket::read(packet, &messages);
    check(error == OscPacket::Error::None || messages.isEmpty());
    check(size % 4 == 0 || error != OscPacket::Error::None);
    for (const OscMessage& message : qAsConst(messages)) {
        check(message.address().startsWith('/'));
        const QByteArray written = OscPacket::message(message);
        check(written.size() % 4 == 0);
        QList<OscMessage> again;
        check(OscPacket::read(written, &again) == OscPacket::Error::None);
        check(again.size() == 1 && again.first().address() == message.address());
        check(again.first().typeTags() == message.typeTags());
        check(OscPacket::message(again.first()) == written);
    }
    return 0;
}
