#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// One OSC argument: its type tag and its value. Read and written are the four standard types
// ('i' int32, 'f' float32, 's' string, 'b' blob) and the common extensions a surface may send
// ('h' int64, 'd' float64, 't' time tag, 'S' symbol, 'c' char, 'r' colour, 'm' MIDI, and the
// value-less 'T', 'F', 'N', 'I').
struct OscArgument
{
    char type = 'N';
    // qint32 (i, c, r), qint64 (h), quint64 (t), float (f), double (d), QString (s, S),
    // QByteArray (b, m), bool (T, F); nothing for N and I.
    QVariant value;

    static OscArgument int32(qint32 v) { return {'i', QVariant(v)}; }
    static OscArgument float32(float v) { return {'f', QVariant(v)}; }
    static OscArgument string(const QString& v) { return {'s', QVariant(v)}; }
    static OscArgument blob(const QByteArray& v) { return {'b', QVariant(v)}; }

    bool operator==(const OscArgument& o) const { return type == o.type && value == o.value; }
};

class OscMessage
{
public:
    OscMessage() = default;
    explicit OscMessage(const QByteArray& address, const QList<OscArgument>& arguments = {})
        : m_address(address)
        , m_arguments(arguments)
    { }

    const QByteArray& address() const { return m_address; }
    const QList<OscArgument>& arguments() const { return m_arguments; }
    int count() const { return m_arguments.size(); }
    // The type tags without the leading comma, "iff" for instance.
    QByteArray typeTags() const;

    // The argument at index as a number, for ints and floats of either width alike; nothing when
    // it is missing, of another type, or not a number.
    std::optional<double> number(int index) const;
    std::optional<QString> text(int index) const;

    bool operator==(const OscMessage& o) const { return m_address == o.m_address && m_arguments == o.m_arguments; }
    bool operator!=(const OscMessage& o) const { return !(*this == o); }

private:
    QByteArray m_address;
    QList<OscArgument> m_arguments;
};
