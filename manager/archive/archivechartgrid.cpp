// The chart grid behaviour the archive window and the archive tab share.
#include "archivechartgrid.h"

#include <QColor>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QSplitterHandle>
#include <QStringList>

#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include "charts/channelcurvedata.h"
#include "charts/channelschart.h"
#include "charts/chartsettingsdialogs.h"
#include "charts/multiaxisplot.h"

namespace OXTGui {

namespace {

// Counts the time labels again when the canvas the time axis runs along
// changes size and when the axis is divided anew (queued: the division is
// under way when it says so).
class CTimeLabelSpacer : public QObject
{
public:
    // The chart is the parent and deletes the spacer; spaceTimeLabels keeps no pointer to it.
    explicit CTimeLabelSpacer(CChannelsChart *chart) : QObject(chart), m_chart(chart) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            respace();
        // The base filter gives false, so the canvas still handles the event itself.
        return QObject::eventFilter(watched, event);
    }

    // Measures the time axis and its widest major label, gets a label count from fittingTimeLabels
    // and replots only when that count differs from the last one set. Charts in every-hour mode
    // are left alone.
    void respace()
    {
        CMultiAxisPlot *plot = m_chart->plotWidget();
        // m_busy stops nesting: the replot below can resize the canvas, which leads straight back
        // here through eventFilter.
        if (m_busy || !plot || !plot->canvas() || m_chart->isEveryHour())
            return;
        const QwtAxisId axis = m_chart->chartAxes().timeAxis();
        const QwtScaleDraw *draw = plot->axisScaleDraw(axis);
        const QwtScaleWidget *scale = plot->axisWidget(axis);
        if (!draw || !scale)
            return;
        const bool horizontal = axis.pos == QwtPlot::xBottom || axis.pos == QwtPlot::xTop;
        const int length = horizontal ? plot->canvas()->width() : plot->canvas()->height();
        const QFontMetrics metrics(scale->font());
        // Labels along a vertical axis stand one under the other.
        int widest = metrics.height();
        if (horizontal) {
            for (double tick : plot->axisScaleDiv(axis).ticks(QwtScaleDiv::MajorTick))
                widest = qMax(widest, int(draw->label(tick).textSize(scale->font()).width()));
        }
        const int wanted = fittingTimeLabels(length, widest, metrics.averageCharWidth());
        // The queued scaleDivChanged of this replot arrives when m_busy is false again; an
        // unchanged count then ends the round.
        if (wanted != m_maxMajor) {
            m_maxMajor = wanted;
            m_busy = true;
            plot->setAxisMaxMajor(axis, wanted);
            plot->replot();
            m_busy = false;
        }
    }

private:
    CChannelsChart *m_chart;
    // Outside the 1 to 8 that fittingTimeLabels gives, so the first measurement is applied.
    int m_maxMajor = -1;
    bool m_busy = false;
};

} // namespace

int fittingTimeLabels(int axisLength, int widestLabel, int characterWidth)
{
    // Only ever fewer labels than Qwt's own choice.
    constexpr int kQwtDefaultMaxMajor = 8;
    // A label takes its width plus a gap of two average characters. Labels 60 wide with characters
    // of 6 give a pitch of 72: an axis of 400 takes 5 labels, one of 900 gives 12, cut to 8, and
    // one of 50 gives 0, raised to 1.
    const int pitch = qMax(1, widestLabel + 2 * qMax(1, characterWidth));
    return qBound(1, axisLength / pitch, kQwtDefaultMaxMajor);
}

// Call it once per chart, since each call adds another spacer. Nothing is counted here; that waits
// for the next show, resize or new division.
void spaceTimeLabels(CChannelsChart *chart)
{
    if (!chart || !chart->plotWidget() || !chart->plotWidget()->canvas())
        return;
    auto *spacer = new CTimeLabelSpacer(chart);
    chart->plotWidget()->canvas()->installEventFilter(spacer);
    // A new interval (a week's labels carry the date) or orientation.
    for (const int position : {int(QwtPlot::xBottom), int(QwtPlot::yLeft)}) {
        // Both scales are watched because the orientation decides which one carries the time;
        // respace looks up the current one. The spacer is the context object, so the connection
        // ends with it.
        if (QwtScaleWidget *scale = chart->plotWidget()->axisWidget(QwtAxisId(position, 0)))
            QObject::connect(scale, &QwtScaleWidget::scaleDivChanged, spacer, [spacer] { spacer->respace(); },
                             Qt::QueuedConnection);
    }
}

// Takes the cells out before the splitters are deleted, because a splitter deletes its children.
// The cells are left hidden and without a parent, for the caller to place again or delete.
void releaseRowSplitters(QList<QSplitter *> &rowSplitters)
{
    for (QSplitter *rowSplitter : qAsConst(rowSplitters)) {
        // Losing its parent also removes the widget from the splitter, so the count falls and
        // index 0 is the next cell.
        while (rowSplitter->count() > 0)
            rowSplitter->widget(0)->setParent(nullptr);
    }
    qDeleteAll(rowSplitters);
    rowSplitters.clear();
}

void placeCellsInRows(const QList<CChannelsChart *> &charts, const QList<QGroupBox *> &cells, int columns, int rows,
                      int width, const std::function<QSplitter *()> &newRow, const QString &handleStyle)
{
    constexpr int kMinimumWidth = 300;
    constexpr int kMinimumHeight = 150;
    for (int row = 0; row < rows; ++row) {
        QSplitter *rowSplitter = newRow();
        QList<int> sizes;
        for (int column = 0; column < columns; ++column) {
            // Both lists run row by row and need at least rows * columns entries: with 3 columns,
            // row 1, column 2 is index 5.
            const int index = row * columns + column;
            charts.at(index)->setMinimumSize(kMinimumWidth, kMinimumHeight);
            QGroupBox *cell = cells.at(index);
            cell->setMinimumSize(kMinimumWidth, kMinimumHeight);
            rowSplitter->addWidget(cell);
            // Qt hides a widget when its parent changes, so a moved cell has to be shown again.
            cell->show();
            // handle(i) lies before widget i, so this is the handle that came with the cell just
            // added.
            if (QSplitterHandle *handle = rowSplitter->handle(rowSplitter->count() - 1))
                handle->setStyleSheet(handleStyle);
            sizes.append(width / columns);
        }
        // QSplitter spreads its real width in proportion to these equal shares, so the remainder
        // lost in width / columns does no harm.
        rowSplitter->setSizes(sizes);
    }
}

void spreadPickerPosition(const QList<CChannelsChart *> &charts, const CChannelsChart *source,
                          const QDateTime &dateTime)
{
    if (!source)
        return;
    for (CChannelsChart *chart : charts) {
        if (chart && chart != source)
            chart->setPickerMarkerPosition(dateTime);
    }
}

// With active true the source hides its own marker and the others show theirs; with false the
// others hide and the source stays as it is.
void spreadPickerActivity(const QList<CChannelsChart *> &charts, CChannelsChart *source, bool active)
{
    if (!source)
        return;
    if (active)
        source->setPickerMarkerVisible(false);
    for (CChannelsChart *chart : charts) {
        if (chart && chart != source)
            chart->setPickerMarkerVisible(active);
    }
}

void copyChartLook(const CChannelsChart *source, CChannelsChart *chart)
{
    if (!source || !chart)
        return;
    chart->setTimeInterval(source->beginTime(), source->endTime());
    chart->setLegendVisible(source->isLegendVisible());
    chart->setLegendLocation(source->legendLocation());
    chart->setOrientation(Qt::Orientation(source->chartOrientation()));
}

// Each channel is cloned, so the charts do not share channel data objects. The first null from
// channelDataAt ends the loop, and a null source or chart copies nothing.
void copyChartChannels(const CChannelsChart *source, CChannelsChart *chart, const QList<bool> &markerFlags)
{
    for (int i = 0; source && chart && source->channelDataAt(i); ++i)
        chart->addChannel(source->channelDataAt(i)->clone(), markerFlags);
}

void copyPositionMarker(const CChannelsChart *source, CChannelsChart *chart)
{
    if (!source || !chart)
        return;
    chart->setPositionMarker(source->positionMarkerTime());
    chart->setPositionMarkerVisible(source->isPositionMarkerVisible());
}

int chartIndexOfButton(const QObject *button)
{
    // The tag is cut to a signed 16-bit number, so 65535 reads as -1, the same as no button. A
    // button without the property gives 0, a valid index.
    return button ? int(qint16(button->property("Tag").toInt())) : -1;
}

// Only builds the dialog from the chart's present legend and settings; the caller shows it. The
// chart must not be null.
ManagerSettingsArchive *createChartSettingsDialog(QWidget *parent, CChannelsChart *chart)
{
    QStringList names;
    QList<QColor> colors;
    QList<bool> visibles;
    chart->getChannelsLegendInfo(names, colors, visibles);
    auto *dialog = new ManagerSettingsArchive(parent, names, colors, visibles, chart->getChartSettings(), false);
    dialog->setModal(true);
    return dialog;
}

// Without applyToAll only the chosen chart changes, and a null one means no change. With it,
// chosen is ignored and each chart gets the same channel visibility list.
void applyChartSettings(const QList<CChannelsChart *> &charts, CChannelsChart *chosen,
                        const QList<bool> &listChannelsVisible, const QMap<int, QVariant> &chartSettings,
                        bool applyToAll)
{
    if (!applyToAll) {
        if (chosen)
            chosen->slotSettingsChannelChart(listChannelsVisible, chartSettings);
        return;
    }
    for (CChannelsChart *chart : charts) {
        if (chart)
            chart->slotSettingsChannelChart(listChannelsVisible, chartSettings);
    }
}

} // namespace OXTGui
