#pragma once

#include "camera/visca/viscacommands.h"

#include <QList>
#include <QPair>
#include <QString>

// Short names of the status inquiries, for test tables that read as scripts ("answer zoom").
namespace InquiryNames {

inline const QList<QPair<COMMANDTYPE, QString>>& all()
{
    static const QList<QPair<COMMANDTYPE, QString>> names = {
        {INQ_ZOOM, QStringLiteral("zoom")},        {INQ_FOCUS, QStringLiteral("focus")},
        {INQ_AF_MODE, QStringLiteral("af")},       {INQ_IRIS, QStringLiteral("iris")},
        {INQ_HUE, QStringLiteral("hue")},          {INQ_SHUTTER, QStringLiteral("shutter")},
        {INQ_PAN_TILT, QStringLiteral("pantilt")}, {INQ_WB_MODE, QStringLiteral("wb")},
    };
    return names;
}

// The inquiry's name, or its number when it has none.
inline QString nameOf(COMMANDTYPE type)
{
    for (const auto& name : all()) {
        if (name.first == type)
            return name.second;
    }
    return QString::number(type);
}

// The inquiry of that name; DIRECT_COMMAND when there is none.
inline COMMANDTYPE typeNamed(const QString& name)
{
    for (const auto& entry : all()) {
        if (entry.second == name)
            return entry.first;
    }
    return DIRECT_COMMAND;
}

} // namespace InquiryNames
