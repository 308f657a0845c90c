/*
 * Converts between OSC packets as bytes and OscMessage values, in both directions. Reading starts
 * in OscPacket::read(), which checks the size and gives the packet to a Reader; that descends
 * through bundles by recursion, moves a position over each string and argument, and stops at the
 * first error. Messages gather in a local list and reach the caller only when the whole packet is
 * good. Writing keeps no state: message() and bundle() append to a byte array through small
 * helpers, with the same big-endian words and four-byte padding the Reader expects.
 */
#include "osc/oscpacket.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr char BundleTag[] = "#bundle"; // eight bytes with its terminator
constexpr int BundleHeaderSize = 16; // the tag and the time tag

// Rounds up to a multiple of four by adding 3 and clearing the two low bits: 5 becomes 8, while 8
// and 0 stay.
int padded(int size) { return (size + 3) & ~3; }

// Reads each element within [begin, end) and never beyond.
class Reader
{
public:
    // Limits and list are only referred to and must outlive the Reader. One Reader serves one
    // packet, since its message count is never reset.
    Reader(const OscPacket::Limits& limits, QList<OscMessage>* out)
        : m_limits(limits)
        , m_out(out)
    { }

    // The depth is the number of bundles around this element, 0 for the packet itself. Whatever
    // does not begin with '#' is read as a message, and the address check there refuses what is
    // not one.
    OscPacket::Error element(const char* begin, const char* end, int depth)
    {
        if (begin == end)
            return OscPacket::Error::Empty;
        if (*begin == '#')
            return bundle(begin, end, depth);
        return message(begin, end);
    }

private:
    // A string's bytes up to its terminator, then its padding: all zeros, the total a multiple of four.
    static OscPacket::Error string(const char** pos, const char* end, QByteArray* text)
    {
        const char* start = *pos;
        // The search is bounded by the bytes left, so a missing terminator is reported and not
        // looked for beyond the element.
        const char* nul = static_cast<const char*>(std::memchr(start, 0, size_t(end - start)));
        if (!nul)
            return OscPacket::Error::UnterminatedString;
        const int length = int(nul - start);
        // The terminator counts before rounding: "abc" takes 4 bytes, "abcd" takes 8.
        const int total = padded(length + 1);
        if (total > end - start)
            return OscPacket::Error::Truncated;
        for (const char* p = nul; p < start + total; ++p) {
            if (*p != 0)
                return OscPacket::Error::BadPadding;
        }
        *text = QByteArray(start, length);
        *pos = start + total;
        return OscPacket::Error::None;
    }

    // Allows printable ASCII without the space. The cast matters where char is signed: a byte of
    // 0x80 or more would be negative there.
    static bool validAddress(const QByteArray& address)
    {
        if (!address.startsWith('/'))
            return false;
        for (char c : address) {
            if (uchar(c) <= 0x20 || uchar(c) >= 0x7f)
                return false;
        }
        return true;
    }

    // Reads byte by byte as far as alignment goes, so any position will do, but the caller must
    // have made sure that four bytes are left.
    static quint32 word(const char* p) { return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(p)); }
    static quint64 doubleWord(const char* p) { return qFromBigEndian<quint64>(reinterpret_cast<const uchar*>(p)); }

    // Reads the value for one type tag and moves the position past it. On an error the position
    // stays where it was and the caller gives up the packet, so a half-filled argument is never
    // used.
    OscPacket::Error argument(char type, const char** pos, const char* end, OscArgument* arg)
    {
        const qint64 left = end - *pos;
        auto need = [left](qint64 n) { return left >= n; };
        arg->type = type;
        switch (type) {
        case 'i':
        case 'c':
        case 'r':
            if (!need(4))
                return OscPacket::Error::Truncated;
            arg->value = qint32(word(*pos));
            *pos += 4;
            return OscPacket::Error::None;
        case 'f': {
            if (!need(4))
                return OscPacket::Error::Truncated;
            const quint32 bits = word(*pos);
            float v = 0;
            // Copying the bits is the defined way to reinterpret them; reading the integer through
            // a float pointer would not be.
            std::memcpy(&v, &bits, sizeof v);
            arg->value = v;
            *pos += 4;
            return OscPacket::Error::None;
        }
        case 'h':
        case 't':
        case 'd': {
            if (!need(8))
                return OscPacket::Error::Truncated;
            const quint64 bits = doubleWord(*pos);
            if (type == 'h') {
                arg->value = qint64(bits);
            } else if (type == 't') {
                arg->value = bits;
            } else {
                double v = 0;
                std::memcpy(&v, &bits, sizeof v);
                arg->value = v;
            }
            *pos += 8;
            return OscPacket::Error::None;
        }
        case 'm':
            if (!need(4))
                return OscPacket::Error::Truncated;
            arg->value = QByteArray(*pos, 4);
            *pos += 4;
            return OscPacket::Error::None;
        case 's':
        case 'S': {
            QByteArray text;
            if (const OscPacket::Error e = string(pos, end, &text); e != OscPacket::Error::None)
                return e;
            // Invalid UTF-8 is replaced and not reported, so odd text does not cost the whole
            // packet.
            arg->value = QString::fromUtf8(text);
            return OscPacket::Error::None;
        }
        case 'b': {
            if (!need(4))
                return OscPacket::Error::Truncated;
            // Read as signed, a length of 0x80000000 or more turns negative and is refused. Held
            // in 64 bits, the largest length left cannot overflow when 3 is added.
            const qint64 size = qint32(word(*pos));
            if (size < 0)
                return OscPacket::Error::BadBlobSize;
            const qint64 total = (size + 3) & ~qint64(3);
            // The bytes left were counted before the length word, hence the 4: a blob of 5 bytes
            // is padded to 8 and needs 12.
            if (total > left - 4)
                return OscPacket::Error::Truncated;
            const char* data = *pos + 4;
            for (const char* p = data + size; p < data + total; ++p) {
                if (*p != 0)
                    return OscPacket::Error::BadPadding;
            }
            arg->value = QByteArray(data, int(size));
            *pos = data + total;
            return OscPacket::Error::None;
        }
        // The tag itself is the value, so no bytes are consumed.
        case 'T':
        case 'F':
            arg->value = type == 'T';
            return OscPacket::Error::None;
        case 'N':
        case 'I':
            arg->value = QVariant();
            return OscPacket::Error::None;
        default:
            // Arrays and unknown types: their size cannot be known, so nothing after them can be read.
            return OscPacket::Error::UnsupportedType;
        }
    }

    OscPacket::Error message(const char* pos, const char* end)
    {
        // Counts over the whole packet, not per bundle. With a limit of 2 the third message fails,
        // before any of it is read.
        if (++m_messages > m_limits.maxMessages)
            return OscPacket::Error::TooManyMessages;
        QByteArray address;
        if (const OscPacket::Error e = string(&pos, end, &address); e != OscPacket::Error::None)
            return e;
        if (!validAddress(address))
            return OscPacket::Error::BadAddress;
        QList<OscArgument> arguments;
        // A message of an address alone has no arguments (type tags may be left out then).
        if (pos < end) {
            QByteArray tags;
            if (*pos != ',')
                return OscPacket::Error::MissingTypeTags;
            if (const OscPacket::Error e = string(&pos, end, &tags); e != OscPacket::Error::None)
                return e;
            // The tag string includes its comma, so ",iff" stands for three arguments and the loop
            // below starts at 1. The limit is checked before room is reserved.
            if (tags.size() - 1 > m_limits.maxArguments)
                return OscPacket::Error::TooManyArguments;
            arguments.reserve(tags.size() - 1);
            for (int i = 1; i < tags.size(); ++i) {
                OscArgument arg;
                if (const OscPacket::Error e = argument(tags.at(i), &pos, end, &arg); e != OscPacket::Error::None)
                    return e;
                arguments.append(arg);
            }
            // Tags and data must agree exactly; bytes left over belong to no tag.
            if (pos != end)
                return OscPacket::Error::TrailingBytes;
        }
        m_out->append(OscMessage(address, arguments));
        return OscPacket::Error::None;
    }

    OscPacket::Error bundle(const char* pos, const char* end, int depth)
    {
        // This bounds the recursion: with a maximum of 1 a packet may be a bundle, but a bundle
        // inside it, at depth 1, is refused.
        if (depth >= m_limits.maxDepth)
            return OscPacket::Error::TooDeep;
        // The length comes first so that the comparison stays within the element. A bundle of only
        // the header is valid and gives no messages.
        if (end - pos < BundleHeaderSize || std::memcmp(pos, BundleTag, sizeof BundleTag) != 0)
            return OscPacket::Error::BadBundle;
        // The time tag is not kept: everything runs at once, in order.
        pos += BundleHeaderSize;
        while (pos < end) {
            if (end - pos < 4)
                return OscPacket::Error::Truncated;
            const qint64 size = qint32(word(pos));
            pos += 4;
            // A size that is a multiple of four keeps the elements after it aligned; zero is
            // refused here, before element() would see an empty range.
            if (size <= 0 || size % 4 != 0)
                return OscPacket::Error::BadBundle;
            // Compares with the bytes left, so no pointer beyond the end is ever formed.
            if (size > end - pos)
                return OscPacket::Error::Truncated;
            // The element gets its own end, so a string or blob in it cannot run into the next
            // element.
            if (const OscPacket::Error e = element(pos, pos + size, depth + 1); e != OscPacket::Error::None)
                return e;
            pos += size;
        }
        return OscPacket::Error::None;
    }

    const OscPacket::Limits& m_limits;
    QList<OscMessage>* m_out;
    int m_messages = 0;
};

void appendString(QByteArray* out, const QByteArray& text)
{
    // Stops at an embedded NUL: the reader would end the string there.
    const int length = int(qstrnlen(text.constData(), uint(text.size())));
    out->append(text.constData(), length);
    // At least one zero is written as the terminator: a length of 3 gets one, a length of 4 gets
    // four.
    out->append(padded(length + 1) - length, '\0');
}

void appendWord(QByteArray* out, quint32 v)
{
    uchar bytes[4];
    qToBigEndian(v, bytes);
    out->append(reinterpret_cast<const char*>(bytes), 4);
}

void appendDoubleWord(QByteArray* out, quint64 v)
{
    uchar bytes[8];
    qToBigEndian(v, bytes);
    out->append(reinterpret_cast<const char*>(bytes), 8);
}

} // namespace

// Messages are added after those already in the list; on an error the list is left untouched, even
// if earlier messages of the packet were good.
OscPacket::Error OscPacket::read(const QByteArray& packet, QList<OscMessage>* messages, const Limits& limits)
{
    if (packet.isEmpty())
        return Error::Empty;
    if (packet.size() > limits.maxBytes)
        return Error::TooLarge;
    if (packet.size() % 4 != 0)
        return Error::NotAligned;
    QList<OscMessage> read;
    Reader reader(limits, &read);
    const Error error = reader.element(packet.constData(), packet.constData() + packet.size(), 0);
    if (error == Error::None)
        messages->append(read);
    return error;
}

// A value outside the enum gives an empty string.
QString OscPacket::errorText(Error error)
{
    switch (error) {
    case Error::None:
        return QStringLiteral("no error");
    case Error::Empty:
        return QStringLiteral("empty packet");
    case Error::TooLarge:
        return QStringLiteral("packet too large");
    case Error::NotAligned:
        return QStringLiteral("size not a multiple of four");
    case Error::BadAddress:
        return QStringLiteral("bad address");
    case Error::UnterminatedString:
        return QStringLiteral("unterminated string");
    case Error::BadPadding:
        return QStringLiteral("padding not zero");
    case Error::MissingTypeTags:
        return QStringLiteral("no type tags");
    case Error::UnsupportedType:
        return QStringLiteral("unsupported type tag");
    case Error::Truncated:
        return QStringLiteral("truncated");
    case Error::BadBlobSize:
        return QStringLiteral("bad blob size");
    case Error::BadBundle:
        return QStringLiteral("bad bundle");
    case Error::TooDeep:
        return QStringLiteral("bundles nested too deep");
    case Error::TooManyMessages:
        return QStringLiteral("too many messages");
    case Error::TooManyArguments:
        return QStringLiteral("too many arguments");
    case Error::TrailingBytes:
        return QStringLiteral("bytes after the arguments");
    }
    return QString();
}

QByteArray OscPacket::message(const OscMessage& message)
{
    QByteArray out;
    appendString(&out, message.address());
    // The comma is written even without arguments, as one byte and three zeros. Tags and data come
    // from the same list in the same order, which is how a reader pairs them.
    appendString(&out, ',' + message.typeTags());
    for (const OscArgument& a : message.arguments()) {
        switch (a.type) {
        case 'i':
        case 'c':
        case 'r':
            appendWord(&out, quint32(a.value.toInt()));
            break;
        case 'f': {
            const float v = a.value.toFloat();
            quint32 bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            appendWord(&out, bits);
            break;
        }
        case 'h':
            appendDoubleWord(&out, quint64(a.value.toLongLong()));
            break;
        case 't':
            appendDoubleWord(&out, a.value.toULongLong());
            break;
        case 'd': {
            const double v = a.value.toDouble();
            quint64 bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            appendDoubleWord(&out, bits);
            break;
        }
        case 's':
        case 'S':
            appendString(&out, a.value.toString().toUtf8());
            break;
        case 'b': {
            const QByteArray data = a.value.toByteArray();
            appendWord(&out, quint32(data.size()));
            out.append(data);
            // Unlike a string, a blob has no terminator: 8 bytes get no padding, 5 bytes get three
            // zeros.
            out.append(padded(data.size()) - data.size(), '\0');
            break;
        }
        case 'm':
            // Always exactly four bytes: shorter data is filled up with zeros, longer data cut.
            out.append(a.value.toByteArray().leftJustified(4, '\0', true));
            break;
        // The value-less tags are complete in the type string and add no data.
        default:
            break;
        }
    }
    return out;
}

// Each element is appended as it is behind its size, so it must already be an encoded message or
// bundle with a length that is a multiple of four; the Reader refuses others.
QByteArray OscPacket::bundle(const QList<QByteArray>& elements, quint64 timeTag)
{
    // The array's size includes its terminating zero, which the format needs as the eighth byte.
    QByteArray out(BundleTag, sizeof BundleTag);
    appendDoubleWord(&out, timeTag);
    for (const QByteArray& e : elements) {
        appendWord(&out, quint32(e.size()));
        out.append(e);
    }
    return out;
}
