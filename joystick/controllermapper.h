#pragma once

#include "joystick/controllermapping.h"

#include <QHash>

// Looks a controller's input up in one mapping. Entries naming the same input add their actions in
// the order they are listed; an input no entry names gives none.
class ControllerMapper
{
public:
    explicit ControllerMapper(const ControllerMapping& mapping = ControllerMapping::defaultMapping());

    void setMapping(const ControllerMapping& mapping);
    const ControllerMapping& mapping() const { return m_mapping; }

    QVector<ControllerMapping::Action> actionsFor(const ControllerMapping::Input& input) const;

private:
    ControllerMapping m_mapping;
    QHash<ControllerMapping::Input, QVector<ControllerMapping::Action>> m_actions;
};
