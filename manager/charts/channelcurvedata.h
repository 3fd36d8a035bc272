#pragma once

#include <algorithm>

#include <QColor>
#include <QList>
#include <QString>
#include <QVector>

#include "archive/unfilledgrowth.h"

namespace OXTGui {

// One channel of a chart: its texts, its samples over time (ms since the
// epoch), where the line is broken or drawn dotted, and its display settings.
// The curve that draws it owns it.
struct SChannelCurveData
{
    QString name;
    QString symbol;
    QString unit;
    QVector<double> xValues;
    QVector<double> yValues;
    // The samples that start a new line; the sample count itself when the
    // record goes on unknown after the last sample.
    QList<int> gapIndexes;
    QList<int> bridgeIndexes;
    double minValue = 0;
    double maxValue = 0;
    double lastX = 0;
    quint8 precision = 0;
    bool automaticAdjustment = true;
    double maximum = 1.0;
    double minimum = 0.0;
    quint8 majorTicksCount = 6;
    quint8 mediumTicksCount = 0;
    quint8 minorTicksCount = 1;
    QColor color = QColor(Qt::red);
    bool darkBackground = false;
    quint8 transparency = 255;
    quint8 thickness = 1;
    bool showLinePoints = false;
    int pointSymbol = 0;
    quint8 pointSymbolSize = 1;
    bool visible = false;
    bool dataLoaded = false;
    double userMaximum = 0;
    bool hasUserMaximum = false;

    // Out-of-order or repeated times are ignored. Inline: the archive
    // decoders call it for every sample of every day. The samples go
    // straight into the arrays' room; only a full room (or arrays copied
    // meanwhile) takes the call out of line.
    void appendPoint(double x, double y, bool gap, bool bridge)
    {
        const int count = xValues.size();
        const bool first = count == 0;
        if (!first && !(x > xValues.constData()[count - 1]))
            return;
        if (!m_xGrowth.append(xValues, x))
            appendSlowly(xValues, m_xGrowth, x);
        if (!m_yGrowth.append(yValues, y))
            appendSlowly(yValues, m_yGrowth, y);
        if (first) {
            minValue = maxValue = y;
            lastX = x;
        } else {
            maxValue = std::max(maxValue, y);
            minValue = std::min(minValue, y);
            if (x > lastX)
                lastX = x;
        }
        if (gap)
            gapIndexes.append(count);
        if (bridge)
            bridgeIndexes.append(count);
    }
    SChannelCurveData *clone() const;
    void copySamplesFrom(const SChannelCurveData &other);
    // The points the curve can draw: the smaller of the two sample counts.
    int pointCount() const { return qMin(xValues.size(), yValues.size()); }

    QColor displayColor() const;
    QString title() const;
    QString titleWithLastValue() const;

    void computeAxisScale(double &upper, double &lower, QList<double> &majorTicks,
                          QList<double> &mediumTicks, QList<double> &minorTicks) const;
    void buildAxisTicks(double upper, double lower, QList<double> &majorTicks,
                        QList<double> &mediumTicks, QList<double> &minorTicks) const;

    // Appends the value at time x: that of the sample at or before x inside
    // one continuous run; nothing inside a gap or a dotted bridge.
    void valuesAt(double x, QList<double> &out) const;
    void removePointsBefore(double x);

    // Whether the line is broken or bridged before sample i.
    bool isSplitBefore(int i) const;

private:
    static void appendSlowly(QVector<double> &values, OXTCore::CUnfilledGrowth<double> &growth, double value);
    bool automaticBounds(double &hi, double &lo) const;
    void recomputeMinMax();

    // How xValues and yValues take a sample in place.
    OXTCore::CUnfilledGrowth<double> m_xGrowth;
    OXTCore::CUnfilledGrowth<double> m_yGrowth;
};

QString formatChannelTitleWithValue(const QString &name, const QString &symbol, const QString &unit,
                                    const QString &value);

} // namespace OXTGui
