/*
 * Gives typed access to a message's arguments, where a wrong index or type is an empty result and
 * not a default value.
 */
#include "osc/oscmessage.h"

#include <cmath>

QByteArray OscMessage::typeTags() const
{
    QByteArray tags;
    tags.reserve(m_arguments.size());
    for (const OscArgument& a : m_arguments)
        tags.append(a.type);
    return tags;
}

std::optional<double> OscMessage::number(int index) const
{
    if (index < 0 || index >= m_arguments.size())
        return std::nullopt;
    const OscArgument& a = m_arguments.at(index);
    double v = 0;
    switch (a.type) {
    case 'i':
    case 'h':
        v = double(a.value.toLongLong());
        break;
    case 'f':
    case 'd':
        v = a.value.toDouble();
        break;
    default:
        return std::nullopt;
    }
    // NaN compares false with everything and would pass through std::clamp unchanged, so the
    // decoders rely on its being stopped here.
    if (std::isnan(v))
        return std::nullopt;
    return v;
}

std::optional<QString> OscMessage::text(int index) const
{
    if (index < 0 || index >= m_arguments.size())
        return std::nullopt;
    const OscArgument& a = m_arguments.at(index);
    if (a.type != 's' && a.type != 'S')
        return std::nullopt;
    return a.value.toString();
}
