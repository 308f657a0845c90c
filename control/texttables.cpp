/*
 * Defines the texts for exposure and white-balance values. Inserting or reordering entries changes
 * the value behind each one that moves: shutter 4 is 1/125 and iris 5 is F5.6.
 */
#include "control/texttables.h"

namespace {

// Both ends are included, so 0 to 17 gives 18 entries; a first above last gives an empty list.
QStringList numberList(int first, int last)
{
    QStringList list;
    for (int i = first; i <= last; ++i)
        list.append(QString::number(i));
    return list;
}

} // namespace

const QStringList aeModes = {QStringLiteral("Auto"), QStringLiteral("Manual"), QStringLiteral("SAE"),
                             QStringLiteral("AAE"), QStringLiteral("Brightness")};

const QStringList shutters
    = {QStringLiteral("1/30"),   QStringLiteral("1/60"),   QStringLiteral("1/90"),   QStringLiteral("1/100"),
       QStringLiteral("1/125"),  QStringLiteral("1/180"),  QStringLiteral("1/250"),  QStringLiteral("1/350"),
       QStringLiteral("1/500"),  QStringLiteral("1/725"),  QStringLiteral("1/1000"), QStringLiteral("1/1500"),
       QStringLiteral("1/2000"), QStringLiteral("1/3000"), QStringLiteral("1/4000"), QStringLiteral("1/6000"),
       QStringLiteral("1/10000")};

// A smaller F-number is a wider opening, so higher positions let in more light.
const QStringList irises
    = {QStringLiteral("Close"), QStringLiteral("F11.0"), QStringLiteral("F9.6"), QStringLiteral("F8.0"),
       QStringLiteral("F6.8"),  QStringLiteral("F5.6"),  QStringLiteral("F4.8"), QStringLiteral("F4.0"),
       QStringLiteral("F3.4"),  QStringLiteral("F2.8"),  QStringLiteral("F2.4"), QStringLiteral("F2.0"),
       QStringLiteral("F1.8")};

const QStringList wbModes = {QStringLiteral("Auto"), QStringLiteral("Indoor"), QStringLiteral("Outdoor"),
                             QStringLiteral("OnePush"), QStringLiteral("Manual")};

// Filled during static initialization, so static initializers in other source files cannot rely on
// it being ready.
const QStringList brightnessLevels = numberList(0, 17);
