#include "switcher/reconnectbackoff.h"

#include <QtGlobal>

ReconnectBackoff::ReconnectBackoff(int firstMs, int maxMs)
    : m_first(qMax(1, firstMs))
    , m_max(qMax(m_first, maxMs))
    , m_next(m_first)
{ }

int ReconnectBackoff::nextDelay()
{
    const int delay = m_next;
    m_next = m_next > m_max / 2 ? m_max : m_next * 2;
    return delay;
}
