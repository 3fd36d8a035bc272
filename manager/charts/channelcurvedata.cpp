/*
 * Keeps one channel's samples and split positions consistent and derives from them what the chart
 * shows: title, colour, axis bounds, ticks and the value at a given time. Times are strictly
 * increasing and split indexes are sorted, because the lookups here search by halving. Cutting old
 * samples shifts the split indexes along and refreshes the extremes, which in turn feed the
 * automatic axis scale. computeAxisScale settles the bounds first and then hands them to
 * buildAxisTicks.
 */
#include "charts/channelcurvedata.h"

#include "state/channeltitle.h"
#include "state/shownnumber.h"

#include <algorithm>
#include <cmath>

namespace OXTGui {

namespace {

bool sortedContains(const QList<int> &list, int value)
{
    // Needs an ascending list. appendPoint keeps it so, since it appends the sample count of the
    // moment, which only grows.
    return std::binary_search(list.cbegin(), list.cend(), value);
}

// Entries shift down by the number of leading samples removed; those that
// fall on the new first sample or before it no longer split anything.
void reindexAfterRemoval(QList<int> &indexes, int removed)
{
    QList<int> kept;
    kept.reserve(indexes.size());
    for (int g : qAsConst(indexes)) {
        // With 3 samples removed, entry 5 becomes 2 and stays, while entry 3 becomes 0 and entry 1
        // becomes -1, and both are dropped.
        const int shifted = g - std::min(removed, g + 1);
        if (shifted > 0)
            kept.append(shifted);
    }
    indexes.swap(kept);
}

// The medium or minor ticks strictly between a and b.
void appendBetween(QList<double> &ticks, double a, double b, int count)
{
    // For a = 0, b = 10 and count = 4 the parts are 2 wide, giving 2, 4, 6 and 8; the ends
    // themselves are left out.
    for (int j = 1; j <= count; ++j)
        ticks.append(a + j * (b - a) / (count + 1));
}

} // namespace

void SChannelCurveData::appendSlowly(QVector<double> &values, OXTCore::CUnfilledGrowth<double> &growth, double value)
{
    // Room reserved by the caller is kept; a full room grows by half.
    const int size = values.size();
    // A full array of 200 values asks for room for 301; a small one gets at least 64, so that
    // short records do not grow again and again.
    const int capacity = values.capacity() > size ? values.capacity() : qMax(64, size + size / 2 + 1);
    growth.reserve(values, capacity);
    // The plain append is the fallback when the in-place one refuses, so the value is stored
    // either way and both arrays keep the same length.
    if (!growth.append(values, value))
        values.append(value);
}

// The caller receives a newly allocated record and has to delete it or pass it to an owner.
SChannelCurveData *SChannelCurveData::clone() const
{
    auto *copy = new SChannelCurveData;
    copy->name = name;
    copy->symbol = symbol;
    copy->unit = unit;
    copy->copySamplesFrom(*this);
    copy->automaticAdjustment = automaticAdjustment;
    copy->maximum = maximum;
    copy->minimum = minimum;
    // A copy has two major ticks at least, so a count of 0 or 1 becomes 2 and the axis has an
    // interval to divide.
    copy->majorTicksCount = std::max<quint8>(majorTicksCount, 2);
    copy->mediumTicksCount = mediumTicksCount;
    copy->minorTicksCount = minorTicksCount;
    copy->color = color;
    copy->thickness = thickness;
    copy->showLinePoints = showLinePoints;
    copy->pointSymbol = pointSymbol;
    copy->pointSymbolSize = pointSymbolSize;
    copy->visible = visible;
    copy->dataLoaded = dataLoaded;
    return copy;
}

// Samples, split indexes and extremes are replaced together: the indexes are positions in these
// very arrays and mean nothing beside others.
void SChannelCurveData::copySamplesFrom(const SChannelCurveData &other)
{
    xValues = other.xValues;
    yValues = other.yValues;
    gapIndexes = other.gapIndexes;
    bridgeIndexes = other.bridgeIndexes;
    minValue = other.minValue;
    maxValue = other.maxValue;
    precision = other.precision;
}

QColor SChannelCurveData::displayColor() const
{
    if (!darkBackground)
        return color;
    const QColor hsv = color.toHsv();
    int saturation = hsv.hsvSaturation();
    int value = hsv.value();
    // On a dark background bright colours lose saturation and darker ones gain brightness:
    // saturation 240 at value 200 becomes 160, value 130 becomes 195 and value 100 becomes 200.
    // The limits keep the results within 255, as 2 * 125 is 250 and 140 * 1.5 is 210.
    if (value > 140)
        saturation = int(saturation / 1.5);
    else if (value >= 126)
        value = int(value * 1.5);
    else
        value = 2 * value;
    return QColor::fromHsv(hsv.hsvHue(), saturation, value, 255);
}

QString SChannelCurveData::title() const
{
    return formatChannelTitle(name, symbol, unit);
}

QString SChannelCurveData::titleWithLastValue() const
{
    const QString value = yValues.isEmpty() ? QString() : shownChannelNumber(yValues.last(), precision);
    return formatChannelTitleWithValue(name, symbol, unit, value);
}

// Bounds from the data. The integer parts and the digits compared are taken
// with floor, so that negative values stay inside the axis. False when the
// values agree in every digit shown.
bool SChannelCurveData::automaticBounds(double &hi, double &lo) const
{
    const double a = std::floor(maxValue);
    const double b = std::floor(minValue);
    // Different integer parts settle it at once: 12.3 and 10.7 give the bounds 13 and 10.
    if (a != b) {
        hi = a + 1;
        lo = b;
        return true;
    }
    double restMax = maxValue - a;
    double restMin = minValue - b;
    for (int k = 1; k <= precision; ++k) {
        restMax *= 10;
        restMin *= 10;
        const double digitMax = std::floor(restMax);
        const double digitMin = std::floor(restMin);
        // The first differing decimal place sets the rounding. For 5.75 and 5.25 the digits 7 and
        // 2 differ at k = 1, so the bounds are 5.8 and 5.2.
        if (digitMax != digitMin) {
            const double scale = std::pow(10.0, k);
            hi = (std::floor(maxValue * scale) + 1) / scale;
            lo = std::floor(minValue * scale) / scale;
            return true;
        }
        restMax -= digitMax;
        restMin -= digitMin;
    }
    return false;
}

void SChannelCurveData::computeAxisScale(double &upper, double &lower, QList<double> &majorTicks,
                                         QList<double> &mediumTicks, QList<double> &minorTicks) const
{
    const int n = majorTicksCount;
    const double scale = std::pow(10.0, precision);
    const double unitStep = 1.0 / scale;
    double hi = 0;
    double lo = 0;
    if (!automaticAdjustment) {
        upper = maximum;
        lower = minimum;
    } else if (maxValue == minValue || !automaticBounds(hi, lo)) {
        // A flat record still needs a range, so each major step is one unit of the last shown
        // digit: value 5 with precision 1 and 6 ticks runs from 5 to 5.5.
        upper = maxValue + (n - 1) * unitStep;
        lower = minValue;
    } else {
        // The major step counted in units of the last shown digit. Bounds 10 and 14 with 4 ticks
        // and precision 1 give 13.33, which is rounded up to 14, so the upper end becomes 10 + 3 *
        // 14 / 10 = 14.2 and every major label is exact with one decimal.
        const double t = (hi - lo) / std::max(n - 1, 1) * scale;
        lower = lo;
        if (t - std::trunc(t) < unitStep)
            upper = hi;
        else
            upper = lo + (n - 1) * (std::trunc(t) + 1) / scale;
    }
    buildAxisTicks(upper, lower, majorTicks, mediumTicks, minorTicks);
}

void SChannelCurveData::buildAxisTicks(double upper, double lower, QList<double> &majorTicks,
                                       QList<double> &mediumTicks, QList<double> &minorTicks) const
{
    const int n = majorTicksCount;
    const int medium = mediumTicksCount;
    const int minor = minorTicksCount;
    // One major tick only: nothing to divide.
    const double step = n > 1 ? (upper - lower) / (n - 1) : 0;
    for (int k = 0; k < n; ++k) {
        const double t = lower + k * step;
        if (k > 0) {
            const double p = lower + (k - 1) * step;
            if (medium > 0) {
                // The walk goes from the previous major tick through the medium ones to this one,
                // and minor ticks fill each stretch. From 0 to 10 with 1 medium and 4 minor ticks
                // it is 0, 5, 10, with minor ticks at 1 to 4 and 6 to 9.
                QList<double> walk{p};
                for (int j = 1; j <= medium; ++j)
                    walk.append(p + j * (t - p) / (medium + 1));
                // Taken before t is appended and without the first entry, so no major tick gets
                // into the medium list.
                mediumTicks.append(walk.mid(1));
                walk.append(t);
                if (minor > 0) {
                    for (int i = 1; i < walk.size(); ++i)
                        appendBetween(minorTicks, walk.at(i - 1), walk.at(i), minor);
                }
            } else if (minor > 0) {
                appendBetween(minorTicks, p, t, minor);
            }
        }
        majorTicks.append(t);
    }
}

bool SChannelCurveData::isSplitBefore(int i) const
{
    return sortedContains(gapIndexes, i) || sortedContains(bridgeIndexes, i);
}

void SChannelCurveData::valuesAt(double x, QList<double> &out) const
{
    const int count = std::min(xValues.size(), yValues.size());
    // The sample at or before x; the search by halving inside its run.
    const auto end = xValues.cbegin() + count;
    const int index = int(std::upper_bound(xValues.cbegin(), end, x) - xValues.cbegin()) - 1;
    if (index < 0)
        return;
    // The last sample of a run counts only at its own time. With times 10, 20, 30 and a split
    // before the second, x = 15 yields nothing, while x = 25 yields the value at 20.
    const bool runEnd = index == count - 1 || isSplitBefore(index + 1);
    if (runEnd && x != xValues.at(index))
        return;
    out.append(yValues.at(index));
}

void SChannelCurveData::recomputeMinMax()
{
    if (yValues.isEmpty())
        return;
    const auto range = std::minmax_element(yValues.cbegin(), yValues.cend());
    minValue = *range.first;
    maxValue = *range.second;
}

void SChannelCurveData::removePointsBefore(double x)
{
    const int removed = int(std::lower_bound(xValues.cbegin(), xValues.cend(), x) - xValues.cbegin());
    if (removed > 0) {
        const auto range = std::minmax_element(yValues.cbegin(), yValues.cbegin() + removed);
        // The whole remaining record is scanned again only if the removed part held the minimum or
        // maximum; otherwise the stored extremes still hold.
        const bool extremeRemoved = *range.first == minValue || *range.second == maxValue;
        xValues.remove(0, removed);
        yValues.remove(0, removed);
        if (extremeRemoved)
            recomputeMinMax();
    }
    // Runs with nothing removed too, if the list starts with 0: a split before the first sample
    // separates nothing and is dropped.
    if (removed > 0 || (!gapIndexes.isEmpty() && gapIndexes.first() <= 0))
        reindexAfterRemoval(gapIndexes, removed);
    if (removed > 0 || (!bridgeIndexes.isEmpty() && bridgeIndexes.first() <= 0))
        reindexAfterRemoval(bridgeIndexes, removed);
}

// The value goes in front of the unit, as in "Name, 12.5 m"; without a unit it is left out
// altogether.
QString formatChannelTitleWithValue(const QString &name, const QString &symbol, const QString &unit,
                                    const QString &value)
{
    QString title = formatChannelTitle(name, symbol, QString());
    if (!unit.isEmpty()) {
        title += title.isEmpty() ? QStringLiteral("-, ") : QStringLiteral(", ");
        title += value + QLatin1Char(' ') + unit;
    }
    return title;
}

} // namespace OXTGui
