#pragma once

#include <qwt_plot.h>

#include <QHashFunctions>

namespace OXTGui {

// An axis of a multi-axis plot: its side (QwtPlot::Axis) and its index on
// that side. Index 0 is the plot's own Qwt axis; further indexes are stacked
// outward from it. Qwt 6.1 has no such type; ours lives in our namespace.
struct QwtAxisId
{
    int pos = QwtPlot::yLeft;
    int id = 0;

    constexpr QwtAxisId() = default;
    constexpr QwtAxisId(int position, int index = 0) : pos(position), id(index) {}

    constexpr bool isYAxis() const { return pos == QwtPlot::yLeft || pos == QwtPlot::yRight; }
    constexpr bool isXAxis() const { return pos == QwtPlot::xBottom || pos == QwtPlot::xTop; }

    constexpr bool operator==(const QwtAxisId &other) const { return pos == other.pos && id == other.id; }
    constexpr bool operator!=(const QwtAxisId &other) const { return !(*this == other); }
    constexpr bool operator<(const QwtAxisId &other) const
    {
        return pos < other.pos || (pos == other.pos && id < other.id);
    }
};

inline uint qHash(const QwtAxisId &axis, uint seed = 0)
{
    return ::qHash(axis.pos * 4096 + axis.id, seed);
}

} // namespace OXTGui
