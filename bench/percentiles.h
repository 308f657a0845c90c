#pragma once

#include <QString>
#include <QTextStream>
#include <QtGlobal>

#include <algorithm>
#include <vector>

// Latency samples in nanoseconds, summed up in microseconds.
struct Percentiles
{
    double median = 0;
    double p90 = 0;
    double p99 = 0;
    double max = 0;
};

inline Percentiles percentiles(std::vector<qint64> samples)
{
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    auto at = [&samples](double q) { return double(samples[size_t(q * double(samples.size() - 1))]) / 1000.0; };
    return {at(0.5), at(0.9), at(0.99), double(samples.back()) / 1000.0};
}

// One line of figures, the name padded to width: "name p50 … us  p90 … us  p99 … us  max … us".
inline void printFigures(QTextStream& out, const QString& name, const Percentiles& p, int width)
{
    out << qSetFieldWidth(width) << Qt::left << name << qSetFieldWidth(0) << "p50 " << p.median << " us  p90 " << p.p90
        << " us  p99 " << p.p99 << " us  max " << p.max << " us\n";
}
