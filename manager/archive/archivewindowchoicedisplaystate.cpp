// How the shown device's charts look, kept in the connection's front system
// before another device or other days are shown and when the window closes.
#include "archive/archivewindowchoice.h"

#include <QGroupBox>
#include <QSplitter>

#include "archive/archivedisplaystate.h"
#include "charts/channelcurve.h"
#include "charts/channelcurvedata.h"
#include "charts/channelschart.h"
#include "devices/connectedmirror.h"
#include "state/chartdisplaystate.h"
#include "state/frontsystem.h"
#include "widgets/tablesizeselector.h"

namespace OXTGui {

namespace {

// Each size becomes its share of the whole: sizes 300 and 100 of a whole of 400 give 0.75 and
// 0.25. The casts keep the division from being an integer one, and a whole of zero or less yields
// 0.0 for each size.
QList<double> splitterSizeFactors(const QList<int> &sizes, int whole)
{
    QList<double> factors;
    for (int size : sizes)
        factors.append(whole > 0 ? double(size) / double(whole) : 0.0);
    return factors;
}

} // namespace

// Copies the look of the charts on screen into the state holder of the shown device. It leaves the
// stored state untouched when no charts are drawn, the current connection has no valid mirror, or
// the device or its holder is missing.
void CArchiveWindowChoice::saveChartsDisplayState()
{
    const SArchiveChartsLayout layout = m_owner.chartsLayout();
    if (layout.charts.isEmpty())
        return;
    CConnectedMirror mirror(currentConnectionGuid());
    if (!mirror.isValid())
        return;
    // The device is that of the shown request, so this has to run while the request still
    // describes the charts on screen.
    COXTFrontDevice *frontDevice = mirror.frontSystem()->frontDevice(m_owner.shownChannelsRequest().deviceGuid);
    COXTFrontDisplayArchiveChartStateHolder *holder =
        frontDevice ? frontDevice->displayArchiveChartStateHolder() : nullptr;
    if (!holder)
        return;

    if (layout.tableSizeSelector)
        holder->setChartsTableSize(QPoint(layout.tableSizeSelector->currentWidth(), layout.tableSizeSelector->currentHeight()));
    // Both measures come from the grid's contents, not from the splitters, so the factors of one
    // splitter need not add up to 1. The height scales the grid splitter, the width the row
    // splitters.
    const int h = m_widgets.chartsContents->height();
    const int width = m_widgets.chartsContents->width();

    if (layout.gridSplitter) {
        COXTFrontDisplayArchiveSplitterState *vertical = holder->displayArchiveVerticalSplitterState();
        if (!vertical) {
            vertical = new COXTFrontDisplayArchiveSplitterState;
            holder->setDisplayArchiveVerticalSplitterState(vertical);
        }
        vertical->setSizeFactors(splitterSizeFactors(layout.gridSplitter->sizes(), h));
    }
    // Taken by reference, so states appended or replaced below land in the holder's own list.
    QList<COXTFrontDisplayArchiveSplitterState *> &rows = holder->displayArchiveHorizontalSplitterStates();
    for (int i = 0; i < layout.rowSplitters.size(); ++i) {
        QSplitter *rowSplitter = layout.rowSplitters.at(i);
        if (!rowSplitter)
            continue;
        // A null comes back both for an index past the end and for an empty slot, which is why a
        // new state is either put into the slot or appended.
        COXTFrontDisplayArchiveSplitterState *state = rows.value(i, nullptr);
        if (!state) {
            state = new COXTFrontDisplayArchiveSplitterState;
            if (i < rows.size())
                rows[i] = state;
            else
                rows.append(state);
        }
        state->setSizeFactors(splitterSizeFactors(rowSplitter->sizes(), width));
    }

    QList<COXTFrontDisplayChartState *> &chartStates = holder->displayChartStates();
    for (int i = 0; i < layout.charts.size(); ++i) {
        CChannelsChart *chart = layout.charts.at(i);
        if (!chart)
            continue;
        COXTFrontDisplayChartState *state = chartStates.value(i, nullptr);
        if (!state) {
            state = new COXTFrontDisplayChartState;
            if (i < chartStates.size())
                chartStates[i] = state;
            else
                chartStates.append(state);
        }
        state->setLegendVisible(chart->isLegendVisible());
        state->setLegendPosition(quint8(chart->legendLocation()));
        state->setOrientation(quint8(chart->chartOrientation()));
        state->setStandardValueAxisSize(chart->isStandardValueAxisSize());
        for (CChannelCurve *curve : chart->channelCurves()) {
            SChannelCurveData *data = curve ? curve->curveData() : nullptr;
            if (!data)
                continue;
            const QString title = data->title();
            // Channels are matched by title, so a channel keeps its state when the order of curves
            // changes, and two curves of one title in a chart write to the same state, the later
            // one last.
            COXTFrontDisplayChannelState *channelState = state->displayChannelState(title);
            if (!channelState) {
                channelState = new COXTFrontDisplayChannelState;
                channelState->setTitle(title);
                state->addDisplayChannelState(channelState);
            }
            saveChannelDisplayState(channelState, data);
        }
    }
}

} // namespace OXTGui
