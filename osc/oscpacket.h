#pragma once

#include "osc/oscmessage.h"

#include <QByteArray>
#include <QList>
#include <QString>

// OSC packets as bytes, without sockets: a reader that turns a datagram into its messages
// (bundles, nested ones included, flattened in order) or says why it cannot, and a writer.
// The reader checks every length against what is left before it reads, so no input makes it
// read past the end, and it refuses sizes beyond its limits.
class OscPacket
{
public:
    enum class Error {
        None,
        Empty,
        TooLarge,
        NotAligned, // a packet's size is a multiple of four
        BadAddress,
        UnterminatedString,
        BadPadding,
        MissingTypeTags,
        UnsupportedType,
        Truncated,
        BadBlobSize,
        BadBundle,
        TooDeep,
        TooManyMessages,
        TooManyArguments,
        TrailingBytes,
    };

    struct Limits
    {
        int maxBytes = 8192;
        int maxDepth = 8; // bundles within bundles
        int maxMessages = 64;
        int maxArguments = 32;
    };

    // Appends the packet's messages to `messages` (in order) when it is well formed; on any error
    // nothing is appended.
    static Error read(const QByteArray& packet, QList<OscMessage>* messages, const Limits& limits);
    static Error read(const QByteArray& packet, QList<OscMessage>* messages)
    {
        return read(packet, messages, Limits {});
    }
    static QString errorText(Error error);

    static QByteArray message(const OscMessage& message);
    // A bundle of encoded elements (messages or bundles); time tag 1 means "at once".
    static QByteArray bundle(const QList<QByteArray>& elements, quint64 timeTag = 1);
};
