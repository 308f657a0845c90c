#pragma once

// Delays between attempts to reach a switcher again: the first one short, each next one twice
// as long, up to a ceiling, back to the first after a connection that worked.
class ReconnectBackoff
{
public:
    explicit ReconnectBackoff(int firstMs = 1000, int maxMs = 30000);

    int nextDelay();
    void reset() { m_next = m_first; }

private:
    int m_first;
    int m_max;
    int m_next;
};
