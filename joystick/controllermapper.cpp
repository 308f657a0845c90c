/*
 * Indexes a mapping's entries by input, so a lookup needs no scan of the list.
 */
#include "joystick/controllermapper.h"

ControllerMapper::ControllerMapper(const ControllerMapping& mapping) { setMapping(mapping); }

void ControllerMapper::setMapping(const ControllerMapping& mapping)
{
    m_mapping = mapping;
    // Without this, the appending below would add to the previous mapping's actions.
    m_actions.clear();
    for (const ControllerMapping::Entry& entry : mapping.entries)
        m_actions[entry.input] += entry.actions;
}

QVector<ControllerMapping::Action> ControllerMapper::actionsFor(const ControllerMapping::Input& input) const
{
    return m_actions.value(input);
}
