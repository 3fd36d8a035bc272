// How the shown device's charts look, kept in the connection's front system
// before another device or other days are shown and when the window closes.
#include "formarchive.h"

#include <QGroupBox>
#include <QSplitter>

#include "archive/archivedisplaystate.h"
#include "archive/formarchiveui.h"
#include "charts/channelcurve.h"
#include "charts/channelcurvedata.h"
#include "devices/connectedmirror.h"
#include "state/chartdisplaystate.h"
#include "state/frontsystem.h"
#include "widgets/tablesizeselector.h"

namespace OXTGui {

namespace {

// Copies the look of the shown charts into the state objects of the device's front system: table
// size, splitter proportions, and each chart's legend, orientation, axis and curve settings.
// Splitter sizes are stored as shares of the content area, so they can be applied to a window of
// another size. State objects are reused where they exist and created where they are missing.
QList<double> sizeFactors(const QList<int> &sizes, int whole)
{
    QList<double> factors;
    // Sizes 300 and 100 in a whole of 400 give 0.75 and 0.25; a whole of zero or less gives 0.0
    // instead of a division by zero.
    for (int size : sizes)
        factors.append(whole > 0 ? double(size) / double(whole) : 0.0);
    return factors;
}

} // namespace

// Writes through pointers into the front system, which are reached through the local mirror
// object, so that object has to live until the end of the method. Without charts, a valid mirror
// or a state holder nothing is saved.
void CArchiveWindowChoice::saveChartsDisplayState()
{
    if (w.charts.isEmpty())
        return;
    CConnectedMirror mirror(currentConnectionGuid());
    if (!mirror.isValid())
        return;
    COXTFrontDevice *frontDevice = mirror.frontSystem()->frontDevice(w.channelsRequest.deviceGuid);
    COXTFrontDisplayArchiveChartStateHolder *holder =
        frontDevice ? frontDevice->displayArchiveChartStateHolder() : nullptr;
    if (!holder)
        return;

    if (w.tableSizeSelector)
        holder->setChartsTableSize(QPoint(w.tableSizeSelector->currentWidth(), w.tableSizeSelector->currentHeight()));
    const int h = w.ui->scrollAreaChartsTableWidgetContents->height();
    const int width = w.ui->scrollAreaChartsTableWidgetContents->width();

    if (w.gridSplitter) {
        // A missing state is created and handed to the holder, which keeps it for the next save.
        COXTFrontDisplayArchiveSplitterState *vertical = holder->displayArchiveVerticalSplitterState();
        if (!vertical) {
            vertical = new COXTFrontDisplayArchiveSplitterState;
            holder->setDisplayArchiveVerticalSplitterState(vertical);
        }
        vertical->setSizeFactors(sizeFactors(w.gridSplitter->sizes(), h));
    }
    QList<COXTFrontDisplayArchiveSplitterState *> &rows = holder->displayArchiveHorizontalSplitterStates();
    for (int i = 0; i < w.rowSplitters.size(); ++i) {
        QSplitter *rowSplitter = w.rowSplitters.at(i);
        if (!rowSplitter)
            continue;
        // value() gives null both past the end of the list and for an empty slot; the first case
        // appends a new state, the second fills the slot.
        COXTFrontDisplayArchiveSplitterState *state = rows.value(i, nullptr);
        if (!state) {
            state = new COXTFrontDisplayArchiveSplitterState;
            if (i < rows.size())
                rows[i] = state;
            else
                rows.append(state);
        }
        state->setSizeFactors(sizeFactors(rowSplitter->sizes(), width));
    }

    QList<COXTFrontDisplayChartState *> &chartStates = holder->displayChartStates();
    for (int i = 0; i < w.charts.size(); ++i) {
        CChannelsChart *chart = w.charts.at(i);
        if (!chart)
            continue;
        // Chart states are matched by position in the grid, so chart 2 takes up the state last
        // saved for place 2, whatever it shows now.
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
            // Curves are matched by title, not by position, so a channel keeps its look when the
            // order of curves changes.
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
