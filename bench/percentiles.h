#pragma once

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
