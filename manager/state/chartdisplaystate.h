#pragma once

// How a device's archive and single-trends windows laid out their chart grid
// and drew every channel curve. Filled and applied by those windows; kept
// here as plain data with its defaults and clamps.

#include <QColor>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QString>

#include "model/object.h"

namespace OXTGui {

// The drawing settings of one channel curve.
class COXTFrontDisplayChannelState : public OXTCore::COXTObject
{
    OXT_OBJECT(COXTFrontDisplayChannelState, 44, 1)

public:
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    bool visible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    QColor color() const { return m_color; }
    void setColor(const QColor &color) { m_color = color; }
    quint8 colorTransparency() const { return m_colorTransparency; }
    void setColorTransparency(quint8 alpha) { m_colorTransparency = alpha; }
    bool axisAutomaticAdjustment() const { return m_axisAutomaticAdjustment; }
    void setAxisAutomaticAdjustment(bool automatic) { m_axisAutomaticAdjustment = automatic; }
    double axisMaximum() const { return m_axisMaximum; }
    void setAxisMaximum(double value) { m_axisMaximum = value; }
    double axisMinimum() const { return m_axisMinimum; }
    void setAxisMinimum(double value) { m_axisMinimum = value; }
    quint8 axisMajorTicksCount() const { return m_axisMajorTicksCount; }
    void setAxisMajorTicksCount(quint8 count) { m_axisMajorTicksCount = count; }
    quint8 axisMediumTicksCount() const { return m_axisMediumTicksCount; }
    void setAxisMediumTicksCount(quint8 count) { m_axisMediumTicksCount = count; }
    quint8 axisMinorTicksCount() const { return m_axisMinorTicksCount; }
    void setAxisMinorTicksCount(quint8 count) { m_axisMinorTicksCount = count; }
    quint8 lineThickness() const { return m_lineThickness; }
    void setLineThickness(quint8 thickness) { m_lineThickness = thickness; }
    bool showLinePoints() const { return m_showLinePoints; }
    void setShowLinePoints(bool show) { m_showLinePoints = show; }
    quint8 pointSymbol() const { return m_pointSymbol; }
    void setPointSymbol(quint8 symbol) { m_pointSymbol = symbol; }
    quint8 pointSymbolSize() const { return m_pointSymbolSize; }
    void setPointSymbolSize(quint8 size) { m_pointSymbolSize = size; }

private:
    QString m_title;
    bool m_visible = false;
    QColor m_color = QColor(Qt::red);
    quint8 m_colorTransparency = 255;
    bool m_axisAutomaticAdjustment = true;
    double m_axisMaximum = 1.0;
    double m_axisMinimum = 0.0;
    quint8 m_axisMajorTicksCount = 6;
    quint8 m_axisMediumTicksCount = 0;
    quint8 m_axisMinorTicksCount = 1;
    quint8 m_lineThickness = 1;
    bool m_showLinePoints = false;
    quint8 m_pointSymbol = 0;
    quint8 m_pointSymbolSize = 1;
};

// The state of one chart: its curves, keyed by title, and its legend.
class COXTFrontDisplayChartState : public OXTCore::COXTObject
{
    OXT_OBJECT(COXTFrontDisplayChartState, 46, 1)

public:
    ~COXTFrontDisplayChartState() override;

    const QMap<QString, COXTFrontDisplayChannelState *> &displayChannelStates() const { return m_displayChannelStates; }
    // Takes ownership under the state's title; a different state held under
    // that title is deleted.
    void addDisplayChannelState(COXTFrontDisplayChannelState *channelState);
    // The state stored under exactly that title, or null.
    COXTFrontDisplayChannelState *displayChannelState(const QString &title) const;

    bool legendVisible() const { return m_legendVisible; }
    void setLegendVisible(bool visible) { m_legendVisible = visible; }
    quint8 legendPosition() const { return m_legendPosition; }
    void setLegendPosition(quint8 position) { m_legendPosition = position; }
    quint8 orientation() const { return m_orientation; }
    void setOrientation(quint8 orientation) { m_orientation = orientation; }
    bool standardValueAxisSize() const { return m_standardValueAxisSize; }
    void setStandardValueAxisSize(bool standard) { m_standardValueAxisSize = standard; }

    // Nothing differs from a new chart state.
    bool holdsDefaults() const;

private:
    static constexpr quint8 DefaultLegendPosition = 1;
    static constexpr quint8 DefaultOrientation = 1;

    QMap<QString, COXTFrontDisplayChannelState *> m_displayChannelStates;
    bool m_legendVisible = true;
    quint8 m_legendPosition = DefaultLegendPosition;
    quint8 m_orientation = DefaultOrientation;
    bool m_standardValueAxisSize = true;
};

// The remembered proportions of one splitter of the chart grid.
class COXTFrontDisplayArchiveSplitterState : public OXTCore::COXTObject
{
    OXT_OBJECT(COXTFrontDisplayArchiveSplitterState, 48, 1)

public:
    QList<double> sizeFactors() const { return m_sizeFactors; }
    void setSizeFactors(const QList<double> &factors) { m_sizeFactors = factors; }

private:
    QList<double> m_sizeFactors;
};

// The layout of a device's archive chart grid.
class COXTFrontDisplayArchiveChartStateHolder : public OXTCore::COXTObject
{
    OXT_OBJECT(COXTFrontDisplayArchiveChartStateHolder, 47, 1)

public:
    ~COXTFrontDisplayArchiveChartStateHolder() override;

    // One chart of defaults, a 1 x 1 grid and a vertical splitter of [1.0].
    static COXTFrontDisplayArchiveChartStateHolder *createDefault();

    void afterDeserialize() override;

    QPoint chartsTableSize() const { return m_chartsTableSize; }
    // x = columns, y = rows; a coordinate of 0 or less becomes 1.
    virtual void setChartsTableSize(const QPoint &size);

    QList<COXTFrontDisplayChartState *> &displayChartStates() { return m_displayChartStates; }
    const QList<COXTFrontDisplayChartState *> &displayChartStates() const { return m_displayChartStates; }
    // The chart state at that index, or null out of range.
    COXTFrontDisplayChartState *getDisplayChartState(int index) const;

    COXTFrontDisplayArchiveSplitterState *displayArchiveVerticalSplitterState() const { return m_verticalSplitterState; }
    // Takes ownership; the state held before is deleted.
    void setDisplayArchiveVerticalSplitterState(COXTFrontDisplayArchiveSplitterState *state);
    QList<COXTFrontDisplayArchiveSplitterState *> &displayArchiveHorizontalSplitterStates() { return m_horizontalSplitterStates; }
    const QList<COXTFrontDisplayArchiveSplitterState *> &displayArchiveHorizontalSplitterStates() const { return m_horizontalSplitterStates; }

protected:
    QPoint m_chartsTableSize = QPoint(1, 1);

private:
    QList<COXTFrontDisplayChartState *> m_displayChartStates;
    COXTFrontDisplayArchiveSplitterState *m_verticalSplitterState = nullptr;
    QList<COXTFrontDisplayArchiveSplitterState *> m_horizontalSplitterStates;
};

// The single-trends window's variant: its grid may be empty (0 x 0) and it
// keeps the window's refresh period.
class COXTFrontDisplaySingleTrendsChartStateHolder : public COXTFrontDisplayArchiveChartStateHolder
{
    OXT_OBJECT(COXTFrontDisplaySingleTrendsChartStateHolder, 95, 47)

public:
    enum { MinMainTimeout = 1000, MaxMainTimeout = 10000 };

    COXTFrontDisplaySingleTrendsChartStateHolder();

    // The factory result: a 0 x 0 grid, 1000 ms, no chart and no splitter.
    static COXTFrontDisplaySingleTrendsChartStateHolder *createDefault();

    void afterDeserialize() override;

    // A negative coordinate becomes 0.
    void setChartsTableSize(const QPoint &size) override;

    quint32 mainTimeout() const { return m_mainTimeout; }
    // Kept within 1000..10000 ms.
    void setMainTimeout(quint32 milliseconds);

private:
    static quint32 clampedMainTimeout(quint32 milliseconds);

    quint32 m_mainTimeout = MinMainTimeout;
};

// As COXTFrontDisplayArchiveChartStateHolder::createDefault() makes it, and
// of that very class.
bool isDefaultArchiveLayout(const COXTFrontDisplayArchiveChartStateHolder *holder);
// As COXTFrontDisplaySingleTrendsChartStateHolder::createDefault() makes it.
bool isDefaultSingleTrendsLayout(const COXTFrontDisplaySingleTrendsChartStateHolder *holder);

} // namespace OXTGui
