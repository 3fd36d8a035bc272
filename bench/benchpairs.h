#pragma once

// The two sides of a ratio measured in alternating pairs within one run
// (A, B, A, B, ...), so that a machine whose speed drifts while other work
// shares its cores weighs on both sides alike: the best time of each side,
// and the median of the pairs' own ratios, which a slow spell cannot tip
// the way one side's best alone can.

#include <QVector>

#include <algorithm>

namespace OXTBench {

struct SPairedTimes
{
    double bestA = 0;
    double bestB = 0;
    // Median of timeA / timeB over the pairs.
    double medianRatio = 0;
};

inline double medianOf(QVector<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const int middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

// The median of a[i] / b[i], for times measured in pairs elsewhere.
template <class List>
double medianRatio(const List &a, const List &b)
{
    QVector<double> ratios;
    for (int i = 0; i < a.size() && i < b.size(); ++i) {
        if (b.at(i) > 0)
            ratios.append(double(a.at(i)) / double(b.at(i)));
    }
    return medianOf(ratios);
}

// runA and runB each do their work once and return its time (any unit, the
// same for both).
template <class RunA, class RunB>
SPairedTimes alternate(int pairs, RunA runA, RunB runB)
{
    SPairedTimes times;
    QVector<double> a;
    QVector<double> b;
    for (int pair = 0; pair < pairs; ++pair) {
        a.append(double(runA()));
        b.append(double(runB()));
    }
    times.bestA = a.isEmpty() ? 0 : *std::min_element(a.cbegin(), a.cend());
    times.bestB = b.isEmpty() ? 0 : *std::min_element(b.cbegin(), b.cend());
    times.medianRatio = medianRatio(a, b);
    return times;
}

} // namespace OXTBench
