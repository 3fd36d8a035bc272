/*
 * Joins a multi-axis Qwt plot, its channel curves, marker lines, legend and menus into one widget.
 * The plot objects and the time interval are held in common, while axesPart, curvesPart,
 * markersPart and settingsPart carry out the detailed work that the methods here start. Mouse
 * gestures and menu choices arrive as slots, which change a channel record or a part and then have
 * the axis divided again and the plot redrawn. A channel's index is its place in common.curves and
 * also selects its value axis and its menu action, so these orders must stay the same.
 */
#include "charts/channelschart.h"
#include "charts/channelschartcommon.h"

#include "charts/channelcurve.h"
#include "charts/channelcurvedata.h"
#include "charts/datescaledraw.h"
#include "charts/eventfilters.h"
#include "charts/chartlegend.h"
#include "charts/multiaxisplot.h"
#include "charts/plotmarkers.h"
#include "charts/plottools.h"
#include "platform/folders.h"

#include <qwt_date_scale_engine.h>
#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_widget.h>
#include <qwt_symbol.h>

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSettings>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace OXTGui {

using namespace ChartCommon;

QString globalChartSettingsPath()
{
    return OXTPlatform::joinPath(OXTPlatform::managerFolder(QStringLiteral("ManagerSettings/FrontSystems")),
                                 QStringLiteral("GlobalChartSettings"));
}

CChannelsChart::CChannelsChart(int liveMode, int ownerKind, QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    common.liveMode = liveMode;
    common.plot = new CMultiAxisPlot(this);
    common.begin = QDateTime::currentDateTime().addDays(-1);
    common.end = QDateTime::currentDateTime();
    common.grid = new QwtPlotGrid;
    common.legend = new CChartLegend(this);
    common.ownerKind = ownerKind;
    CMultiAxisPlot *plot = common.plot;

    settingsPart.createActions();
    connect(&settingsPart, &CChannelsChartSettings::fullScreenModeChanged, this,
            &CChannelsChart::signalFullScreenModeChanged);

    // Stored settings come in before the legend is inserted and the background is applied further
    // down, both of which read common. The values for owner kind 4 are set after this call so that
    // they win over whatever was stored.
    settingsPart.readGlobalSettings();
    if (ownerKind == 4) {
        common.PlotFontSize = 8;
        common.ChartBackgroundColor = 0;
    }

    QAction *actionLegend = settingsPart.legendAction();
    QAction *actionFullScreen = settingsPart.fullScreenAction();
    connect(settingsPart.settingsAction(), &QAction::triggered, this, &CChannelsChart::slotActionSettings);
    actionLegend->setCheckable(true);
    actionLegend->setChecked(true);
    // The triggered signal comes from the user's choice and not from setChecked, so setting the
    // check mark in code does not run the slot.
    connect(actionLegend, &QAction::triggered, this, &CChannelsChart::slotActionLegend);
    actionFullScreen->setCheckable(true);
    actionFullScreen->setChecked(false);
    connect(actionFullScreen, &QAction::triggered, this, &CChannelsChart::slotActionFullScreen);

    settingsPart.buildMenus();

    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot);

    axesPart.createValueAxes();
    axesPart.createTimeAxis();

    canvasFilter = new CChannelPlotCanvasEventFilter(plot->canvas(), this);
    plot->canvas()->installEventFilter(canvasFilter);
    connect(canvasFilter, &CChannelPlotCanvasEventFilter::signalMouseDoubleClicked, this,
            &CChannelsChart::slotCanvasMouseDoubleClicked);
    connect(canvasFilter, &CChannelPlotCanvasEventFilter::signalMouseButtonPress, this,
            &CChannelsChart::slotCanvasMouseButtonPress);
    connect(canvasFilter, &CChannelPlotCanvasEventFilter::signalMouseButtonRelease, this,
            &CChannelsChart::slotCanvasMouseButtonRelease);

    QwtPlotGrid *grid = common.grid;
    grid->enableX(true);
    grid->enableXMin(true);
    grid->enableY(true);
    grid->enableYMin(true);
    grid->attach(plot);

    // Legend entries have to be checkable for Qwt to emit checked(), which drives
    // slotLegendItemChecked. The mode is set before any curve is added because entries take it
    // when they are created.
    common.legend->setDefaultItemMode(QwtLegendData::Checkable);
    plot->insertLegend(common.legend, QwtPlot::LegendPosition(common.LegendLocation), -1);
    connect(common.legend, &QwtLegend::checked, this, &CChannelsChart::slotLegendItemChecked);

    common.pickerMarker = new CChannelPlotMarker;
    axesPart.setupIndicatorMarker(common.pickerMarker);
    common.positionMarker = new QwtPlotMarker(QString());
    axesPart.setupIndicatorMarker(common.positionMarker);

    // With this policy Qt emits customContextMenuRequested instead of handling the event in the
    // canvas, which lets slotChartPlotContextMenuRequested hold a menu back.
    plot->canvas()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot->canvas(), &QWidget::customContextMenuRequested, this,
            &CChannelsChart::slotChartPlotContextMenuRequested);

    axesPart.setChartBackgroundColor(common.ChartBackgroundColor);
}

// The plot goes last. Plot items detach themselves from it when they are deleted, and by default a
// Qwt plot deletes the items still attached to it, so deleting it earlier would free the curves,
// grid and markers twice.
CChannelsChart::~CChannelsChart()
{
    delete canvasFilter;
    delete common.positionMarker;
    settingsPart.deleteMenus();
    delete common.pickerMarker;
    axesPart.deleteTools();
    markersPart.deleteStraights();
    qDeleteAll(common.curves);
    delete common.legend;
    delete common.grid;
    delete common.plot;
}

TMapChartSettings CChannelsChart::getChartSettings() const
{
    return settingsPart.getChartSettings();
}

bool CChannelsChart::isLegendVisible() const
{
    return settingsPart.isLegendVisible();
}

bool CChannelsChart::isFullScreenMode() const
{
    return settingsPart.isFullScreenMode();
}

bool CChannelsChart::isPositionMarkerVisible() const
{
    return common.positionMarker->isVisible();
}

QDateTime CChannelsChart::positionMarkerTime() const
{
    const QwtPlotMarker *positionMarker = common.positionMarker;
    // Time lies along x in a horizontal chart and along y otherwise, in milliseconds since the
    // epoch.
    const double t = horizontal() ? positionMarker->xValue() : positionMarker->yValue();
    return QDateTime::fromMSecsSinceEpoch(qint64(t));
}

bool CChannelsChart::areDatesVisible() const
{
    return markersPart.areStraightsVisible(StraightDate);
}

bool CChannelsChart::areWorksVisible() const
{
    return markersPart.areStraightsVisible(StraightWork);
}

// The flags go by position: grid, every hour, then the date, geo, work and warning lines. A
// shorter list leaves the rest as they are; four flags, for example, reach only as far as the geo
// lines.
void CChannelsChart::applyChannelFlags(const QList<bool> &flags)
{
    if (flags.size() > 0)
        common.grid->setVisible(flags.at(0));
    if (flags.size() > 1) {
        axesPart.setEveryHour(flags.at(1));
        // The same interval is set again so that the time axis takes up the new every-hour
        // setting.
        setTimeInterval(common.begin, common.end);
    }
    const int kinds[] = {StraightDate, StraightGeo, StraightWork, StraightWarning};
    for (int k = 0; k < 4 && k + 2 < flags.size(); ++k)
        markersPart.setStraightsVisible(kinds[k], flags.at(k + 2));
}

void CChannelsChart::addChannel(SChannelCurveData *data, const QList<bool> &flags)
{
    applyChannelFlags(flags);
    const int index = curvesPart.addChannel(data);
    // Sent only for an index that curvesPart accepted, so the receiver can use it at once with
    // channelDataAt.
    if (index >= 0)
        emit signalAddedChannel(index, CChannelsChartCurves::channelDisplayInfo(data));
}

void CChannelsChart::insertChannel(int index, SChannelCurveData *data)
{
    const int at = curvesPart.insertChannel(index, data);
    if (at >= 0)
        emit signalAddedChannel(at, CChannelsChartCurves::channelDisplayInfo(data));
}

// Titles are compared without outer spaces and the first match wins, so a later channel with the
// same title cannot be reached this way. The record still belongs to its curve and must not be
// deleted by the caller.
SChannelCurveData *CChannelsChart::channelData(const QString &title) const
{
    const QString wanted = title.trimmed();
    for (CChannelCurve *curve : common.curves) {
        SChannelCurveData *data = curve->curveData();
        if (data && data->title().trimmed() == wanted)
            return data;
    }
    return nullptr;
}

// Null stands for an index out of range as well as for a curve without a record; mergeChannel
// relies on this to find the end of its walk.
SChannelCurveData *CChannelsChart::channelDataAt(int index) const
{
    return index >= 0 && index < common.curves.size() ? common.curves.at(index)->curveData() : nullptr;
}

QList<SChannelCurveData *> CChannelsChart::visibleCurvesData() const
{
    QList<SChannelCurveData *> shown;
    for (CChannelCurve *curve : common.curves) {
        SChannelCurveData *data = curve->curveData();
        if (data && data->visible)
            shown.append(data);
    }
    return shown;
}

// Takes over the record in every case: it either joins the chart or is used to update the channel
// of the same title and then deleted. The caller must not touch it afterwards.
void CChannelsChart::mergeChannel(SChannelCurveData *data, const QList<bool> &flags)
{
    if (!data)
        return;
    const QString title = data->title().trimmed();
    if (containsChannel(title)) {
        // The curve already there keeps its own record, so setChannelData must not hold on to this
        // pointer, which is freed right after.
        curvesPart.setChannelData(data);
        delete data;
        return;
    }
    int position = 0;
    // Finds the first title that sorts after the new one: with "A" and "C" present, "B" stops at
    // position 1. This gives a sorted chart only if the channels were sorted before. The
    // comparison goes by character code, so upper and lower case differ.
    while (SChannelCurveData *existing = channelDataAt(position)) {
        if (existing->title().trimmed() > title)
            break;
        ++position;
    }
    // No record at the position means that the walk passed the last channel, and the new one goes
    // to the end.
    if (channelDataAt(position))
        insertChannel(position, data);
    else
        addChannel(data, flags);
}

bool CChannelsChart::containsChannel(const QString &title) const
{
    return channelData(title) != nullptr;
}

QStringList CChannelsChart::channelTitles() const
{
    QStringList titles;
    for (CChannelCurve *curve : common.curves) {
        if (const SChannelCurveData *data = curve->curveData())
            titles.append(data->title());
    }
    return titles;
}

// The three lists run in parallel. A curve without a record is skipped in all of them, so a place
// in the lists can differ from the channel index.
void CChannelsChart::getChannelsLegendInfo(QStringList &texts, QList<QColor> &colors, QList<bool> &visibles) const
{
    for (CChannelCurve *curve : common.curves) {
        const SChannelCurveData *data = curve->curveData();
        if (!data)
            continue;
        texts.append(data->name + QStringLiteral(", ") + data->unit);
        colors.append(data->displayColor());
        visibles.append(data->visible);
    }
}

QStringList CChannelsChart::visibleChannelsInfo(QList<QColor> &colors, const QList<bool> &selected) const
{
    QStringList names;
    // The selection is matched by channel index, and channels beyond its end count as not
    // selected.
    for (int i = 0; i < common.curves.size() && i < selected.size(); ++i) {
        const SChannelCurveData *data = common.curves.at(i)->curveData();
        if (!selected.at(i) || !data)
            continue;
        const QStringList words = data->name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Only the first word is taken, so "Flow rate" gives "Flow". A blank name still adds an
        // empty text, which keeps names and colours in step.
        names.append(words.isEmpty() ? QString() : words.first());
        colors.append(data->displayColor());
    }
    return names;
}

// Marker lines.

void CChannelsChart::addStraights(const QList<QDateTime> &times, const QStringList &labels, int kind,
                                  const QList<quint16> &codes)
{
    markersPart.addStraights(times, labels, kind, codes);
}

void CChannelsChart::relabelStraights(int kind, const QStringList &labels)
{
    markersPart.relabelStraights(kind, labels);
}

void CChannelsChart::updateStraightsVisibility(int widthChange, int heightChange)
{
    markersPart.updateStraightsVisibility(widthChange, heightChange);
}

void CChannelsChart::setTimeInterval(const QDateTime &from, const QDateTime &to)
{
    axesPart.setTimeInterval(from, to);
}

// An invalid time falls back to the start of the interval, and if that is invalid too the current
// time stays. The first time is filled in only while it is null, so later calls do not move it.
void CChannelsChart::setCurrentTime(const QDateTime &t)
{
    if (t.isValid())
        common.currentTime = t;
    else if (common.begin.isValid())
        common.currentTime = common.begin;
    if (common.firstTime.isNull())
        common.firstTime = common.currentTime;
    axesPart.setTimeAxisInterval(common.TimeAxisInterval);
}

void CChannelsChart::setFirstTime(const QDateTime &t)
{
    if (t.isValid())
        common.firstTime = t;
}

void CChannelsChart::setPositionMarker(const QDateTime &t)
{
    common.positionMarker->setValue(axesPart.pointAt(msecs(t)));
    common.plot->replot();
}

void CChannelsChart::setPositionMarkerVisible(bool on)
{
    common.positionMarker->setVisible(on);
    common.plot->replot();
}

void CChannelsChart::setPickerMarkerPosition(const QDateTime &t)
{
    const double time = msecs(t);
    common.pickerMarker->setValue(axesPart.pointAt(time));
    // A list of plain pointers does not convert to a list of pointers to const, so it is copied
    // element by element.
    QList<const CChannelCurve *> shownCurves;
    for (const CChannelCurve *curve : qAsConst(common.curves))
        shownCurves.append(curve);
    const QColor border = common.ChartBackgroundColor == 1 ? QColor(Qt::white) : QColor(Qt::black);
    common.pickerMarker->setLabel(
        channelValuesText(common.plot->axisScaleDraw(axesPart.timeAxis()), shownCurves, time, border));
    common.plot->replot();
}

void CChannelsChart::setPickerMarkerVisible(bool on)
{
    common.pickerMarker->setVisible(on);
    common.plot->replot();
}

void CChannelsChart::setOrientationMarkersText(int value)
{
    settingsPart.setOrientationMarkersText(value);
}

void CChannelsChart::setOrientation(Qt::Orientation o)
{
    settingsPart.setOrientation(o);
}

void CChannelsChart::setLegendLocation(int location)
{
    settingsPart.setLegendLocation(location);
}

void CChannelsChart::setLegendVisible(bool visible)
{
    settingsPart.setLegendVisible(visible);
}

void CChannelsChart::setFullScreenMode(bool on)
{
    settingsPart.setFullScreenMode(on);
}

void CChannelsChart::setStandardValueAxisSize(bool standard)
{
    settingsPart.setStandardValueAxisSize(standard);
}

bool CChannelsChart::isStandardValueAxisSize() const
{
    return common.ValuesAxisSize;
}

void CChannelsChart::setTimeAxisVisible(bool on)
{
    common.plot->setAxisVisible(axesPart.timeAxis(), on);
    updateStraightsVisibility();
}

bool CChannelsChart::isChannelDataLoaded(quint16 index) const
{
    if (index >= common.curves.size())
        return false;
    const SChannelCurveData *data = common.curves.at(index)->curveData();
    return data && data->dataLoaded;
}

// Brings the plot up to date after samples changed: first the time window moves in live mode, then
// each curve takes its samples and, where allowed, its axis is scaled anew, and one replot at the
// end shows it all.
void CChannelsChart::refreshCurves(int shiftMs, bool rescale)
{
    if (!common.plot)
        return;
    if (common.liveMode == 1 && shiftMs != 0) {
        common.currentTime = common.currentTime.addMSecs(shiftMs);
        // The window stands still until the current time passes its end. With a window from
        // 10:00:00 to 11:00:00 and steps of one second, reaching 11:00:00 moves nothing; the next
        // step makes it 10:00:01 to 11:00:01.
        if (common.currentTime > common.end) {
            const QwtAxisId axis = axesPart.timeAxis();
            const QwtScaleDiv &div = common.plot->axisScaleDiv(axis);
            const double step = common.plot->QwtPlot::axisStepSize(axis.pos);
            // Both bounds move by the same amount and the step is passed on unchanged, so a zoomed
            // view keeps its width while it scrolls.
            common.plot->setAxisScale(axis, div.lowerBound() + shiftMs, div.upperBound() + shiftMs, step);
            common.begin = common.begin.addMSecs(shiftMs);
            common.end = common.end.addMSecs(shiftMs);
            const CChannelPlotPicker *picker = axesPart.picker();
            // The mouse rests on the same pixel while the scale slides beneath it, so the time
            // under it grows by the shift. No mouse move reports this, hence the signal is sent
            // from here.
            if (picker && picker->isActive()) {
                if (horizontal())
                    lastToolPosition.setX(lastToolPosition.x() + shiftMs);
                else
                    lastToolPosition.setY(lastToolPosition.y() + shiftMs);
                const double t = horizontal() ? lastToolPosition.x() : lastToolPosition.y();
                emit signalChangedCurrentPickerPosition(QDateTime::fromMSecsSinceEpoch(qint64(t)));
            }
        }
    }
    const CChannelMainPlotZoomer *mainZoomer = axesPart.mainZoomer();
    // In live mode 1 the value axes may always follow the data. In mode 0 they may do so only
    // while the main zoomer is at its base, or a refresh would upset the view the user zoomed
    // into.
    const bool mayRescale =
        common.liveMode == 1 || (common.liveMode == 0 && mainZoomer && mainZoomer->zoomRectIndex() == 0);
    for (int i = 0; i < common.curves.size(); ++i) {
        CChannelCurve *curve = common.curves.at(i);
        SChannelCurveData *data = curve->curveData();
        if (!data)
            continue;
        curve->updateSamples();
        if (rescale && mayRescale) {
            // The axis is set up from the record before its division is rebuilt for the same
            // index; updateSamples has already run by then.
            axesPart.setupValueAxis(data, axesPart.valueAxis(i));
            axesPart.rebuildValueAxisDivision(i);
        }
    }
    // Labels and ticks are switched after the rebuilding above, for every channel axis, so that
    // the chosen axis size holds whether or not the axis was scaled anew.
    for (int i = 0; i < common.curves.size(); ++i) {
        if (QwtScaleDraw *draw = common.plot->axisScaleDraw(axesPart.valueAxis(i))) {
            draw->enableComponent(QwtAbstractScaleDraw::Labels, common.ValuesAxisSize);
            draw->enableComponent(QwtAbstractScaleDraw::Ticks, common.ValuesAxisSize);
        }
    }
    common.plot->replot();
}

void CChannelsChart::scaleFontsForPrint(double factor)
{
    axesPart.scaleFontsForPrint(factor);
}

void CChannelsChart::prepareAxesForPrint(int selectedChannel, int pageWidth, int pageHeight,
                                         QList<quint16> &axisSizes, QList<quint16> channelsToLoad)
{
    QList<bool> shown;
    // Prints a single channel: with three channels and selectedChannel 1 the list is false, true,
    // false. An index outside the range shows none.
    for (int i = 0; i < common.curves.size(); ++i)
        shown.append(i == selectedChannel);
    // Goes out before the layout, because a directly connected slot finishes its loading before
    // emit returns and the channels are then laid out with their data.
    if (!channelsToLoad.isEmpty())
        emit signalLoadChannelData(channelsToLoad);
    curvesPart.showChannelsForPrint(shown, size(), pageWidth, pageHeight, axisSizes, false);
}

void CChannelsChart::prepareCurvesForPrint(QList<bool> channelsVisible, int pageWidth, int pageHeight,
                                           QList<quint16> &axisSizes, QList<quint16> channelsToLoad)
{
    if (!channelsToLoad.isEmpty())
        emit signalLoadChannelData(channelsToLoad);
    curvesPart.showChannelsForPrint(channelsVisible, size(), pageWidth, pageHeight, axisSizes, true);
}

void CChannelsChart::slotLegendItemChecked(const QVariant &itemInfo, bool on, int)
{
    // Any plot item may stand behind a legend entry. For another kind the cast gives null, which
    // is not in the list, so the index is -1 and the slot returns.
    auto *curve = dynamic_cast<CChannelCurve *>(common.plot->infoToItem(itemInfo));
    const int index = common.curves.indexOf(curve);
    if (index < 0 || !curve->curveData())
        return;
    SChannelCurveData *data = curve->curveData();
    // The first showing of a channel asks for its samples; the request carries the channel index,
    // not the title.
    if (!data->dataLoaded)
        emit signalLoadChannelData(QList<quint16>() << quint16(index));
    curvesPart.setChannelShown(index, on);
    // The channel's own row: titles need not be unique.
    curvesPart.checkChannelAction(index, on);
    updateStraightsVisibility();
}

void CChannelsChart::slotActionChannel(bool checked)
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    // The menu holds one action per channel, in channel order.
    int index = common.channelsMenu->actions().indexOf(action);
    if (index < 0 || index >= common.curves.size() || !common.curves.at(index)->curveData())
        return;
    CChannelCurve *curve = common.curves.at(index);
    auto *label = qobject_cast<QwtLegendLabel *>(common.legend->legendWidget(common.plot->itemToInfo(curve)));
    if (!label)
        return;
    {
        // While the label's signals are blocked, its new check mark cannot come back through
        // slotLegendItemChecked and handle the same choice twice. The block ends with these
        // braces, before the curve itself is switched.
        QSignalBlocker blocker(label);
        label->setChecked(checked);
    }
    curvesPart.setChannelShown(index, checked);
    if (common.ownerKind == 4)
        emit signalChangedVisibleChannel(curve->curveData()->title(), checked);
}

// Gestures on the value axes.

void CChannelsChart::slotScaleWidgetDoubleClicked(QMouseEvent *mouseEvent)
{
    const int index = axesPart.scaleFilterIndex(sender());
    if (!mouseEvent || index < 0 || index >= common.curves.size())
        return;
    QwtScaleWidget *widget = common.plot->axisWidget(axesPart.valueAxis(index));
    SChannelCurveData *data = common.curves.at(index)->curveData();
    if (!widget || !data)
        return;
    const QPoint drawTop = widget->mapTo(this, widget->scaleDraw()->pos().toPoint());
    const int top = mapToGlobal(drawTop).y();
    // Within 15 pixels below the top of the scale a double click opens the editor for the maximum:
    // with the top at 300, a click at 312 does and one at 340 does not. A click above the top
    // gives a negative distance and opens it too.
    if (mouseEvent->globalPos().y() - top <= 15) {
        axesPart.showMaxValueEditor(index, common.plot->mapFromGlobal(mouseEvent->globalPos()));
        return;
    }
    if (!data->hasUserMaximum)
        return;
    // Elsewhere on the axis a double click switches between the user's maximum and the automatic
    // scale. This needs a maximum entered before, since slotFinishedMaxValue is what stores it
    // together with the minimum used here.
    if (data->automaticAdjustment) {
        data->maximum = data->userMaximum;
        data->automaticAdjustment = false;
    } else {
        data->automaticAdjustment = true;
    }
    axesPart.rebuildValueAxisDivision(index);
    common.plot->replot();
}

void CChannelsChart::slotScaleWidgetMouseReleased(QMouseEvent *mouseEvent)
{
    if (!mouseEvent || mouseEvent->button() != Qt::RightButton)
        return;
    const int index = axesPart.scaleFilterIndex(sender());
    if (index < 0)
        return;
    // The menu's action carries no axis, so the index is kept for slotActionSettings, which passes
    // it on when the user picks the entry.
    menuAxisIndex = index;
    settingsPart.axisMenu()->popup(mouseEvent->globalPos());
}

void CChannelsChart::slotFinishedMaxValue()
{
    QLineEdit *maxValueEditor = axesPart.maxValueEditor();
    // The editor's visibility marks an edit in progress; a finish that arrives after it was hidden
    // changes nothing.
    if (!maxValueEditor || !maxValueEditor->isVisible())
        return;
    const QString text = maxValueEditor->text().trimmed();
    if (text.isEmpty()) {
        maxValueEditor->hide();
        return;
    }
    // Written as every number of the program: in its locale ("1,5" in Russian).
    QLocale locale;
    // A group separator makes the text invalid instead of being skipped. In an English locale
    // "1,500" is refused, so a comma meant as a decimal sign does not turn 1.5 into 1500.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    const quint16 editedAxisIndex = axesPart.editedAxisIndex();
    SChannelCurveData *data = channelDataAt(editedAxisIndex);
    QString refusal;
    // The conversion accepts texts such as "inf" and "nan" as numbers, but no axis can be divided
    // with them.
    if (!ok || !std::isfinite(value)) {
        refusal = QCoreApplication::translate("CChannelsChart",
                                              "\"%1\" is not a number. Write the maximum value as %2.")
                      .arg(text, locale.toString(1.5));
    } else if (data && value <= data->minValue) {
        // A maximum at or below the channel's smallest value gives no range.
        refusal = QCoreApplication::translate("CChannelsChart",
                                              "The maximum value must be above the smallest value, %1.")
                      .arg(locale.toString(data->minValue, 'g', 6));
    }
    // After a refusal the editor stays open with its text selected, so typing replaces it, and the
    // record is left untouched.
    if (!refusal.isEmpty()) {
        maxValueEditor->setToolTip(refusal);
        QToolTip::showText(maxValueEditor->mapToGlobal(QPoint(0, maxValueEditor->height())), refusal, maxValueEditor);
        maxValueEditor->selectAll();
        return;
    }
    maxValueEditor->setToolTip(QString());
    QToolTip::hideText();
    maxValueEditor->hide();
    maxValueEditor->clear();
    if (!data)
        return;
    data->userMaximum = value;
    data->maximum = value;
    // With automatic adjustment off computeAxisScale takes both ends from the record, so the
    // minimum is set along with the maximum. Smallest value 2, entry 10 and 6 major ticks give
    // steps of 1.6.
    data->minimum = data->minValue;
    data->hasUserMaximum = true;
    data->automaticAdjustment = false;
    axesPart.rebuildValueAxisDivision(editedAxisIndex);
    common.plot->replot();
}

void CChannelsChart::slotZoomerZoomed(QRectF)
{
    auto *zoomer = qobject_cast<CChannelPlotZoomer *>(sender());
    // Only a return to the base view needs a new axis division; while zoomed in, the zoomer's own
    // scale stays.
    if (!zoomer || zoomer->zoomRectIndex() != 0)
        return;
    int channel = -1;
    const QList<CChannelPlotZoomer *> &axisZoomers = axesPart.axisZoomers();
    if (zoomer == axesPart.mainZoomer())
        channel = 0;
    else if (axisZoomers.contains(zoomer))
        channel = axisZoomers.indexOf(zoomer) + 1;
    if (channel < 0)
        return;
    axesPart.rebuildValueAxisDivision(channel);
    common.plot->replot();
}

void CChannelsChart::slotMainZoomerOrPickerMoved(QPointF pos)
{
    // Kept for refreshCurves, which shifts it with the window while the mouse is not moving.
    lastToolPosition = pos;
    const double t = horizontal() ? pos.x() : pos.y();
    emit signalChangedCurrentPickerPosition(QDateTime::fromMSecsSinceEpoch(qint64(t)));
}

void CChannelsChart::slotMainZommerOrPickerActivated(bool on)
{
    emit signalChangedCurrentPickerActivity(on);
}

// Context menu actions.

void CChannelsChart::slotActionSettings(bool)
{
    curvesPart.editChannelsDisplaySettings(menuAxisIndex);
}

void CChannelsChart::slotActionLegend(bool checked)
{
    setLegendVisible(checked);
}

void CChannelsChart::slotActionLegendLocation(bool)
{
    QAction *action = settingsPart.pickedChoice(sender());
    if (!action)
        return;
    // The picked action holds its value under the same key that the global setting is written to.
    // When pickedChoice returns null, nothing is changed or stored.
    const uint value = action->property(kLegendLocation).toUInt();
    setLegendLocation(int(value));
    settingsPart.writeGlobalSetting(kLegendLocation, value);
}

void CChannelsChart::slotActionOrientation(bool)
{
    QAction *action = settingsPart.pickedChoice(sender());
    if (!action)
        return;
    const uint value = action->property(kOrientation).toUInt();
    setOrientation(Qt::Orientation(value));
    settingsPart.writeGlobalSetting(kOrientation, value);
    // For owner kind 4 the choice is also announced. This happens in the menu slot and not in
    // setOrientation, so an owner that calls the setter does not get its own change back from
    // here.
    if (common.ownerKind == 4)
        emit signalChangedOrientation(Qt::Orientation(value));
}

void CChannelsChart::slotActionFullScreen(bool checked)
{
    emit signalFullScreenModeChanged(checked);
}

void CChannelsChart::slotActionValuesAxisSize(bool)
{
    QAction *action = settingsPart.pickedChoice(sender());
    if (!action)
        return;
    const bool value = action->property(kValuesAxisSize).toBool();
    setStandardValueAxisSize(value);
    // Stored as 0 or 1, in the unsigned form the other chart choices are written in.
    settingsPart.writeGlobalSetting(kValuesAxisSize, uint(value));
    if (common.ownerKind == 4)
        emit signalChangedStandardValueAxisSize(value);
}

void CChannelsChart::slotActionOrientationMarkersText(bool)
{
    QAction *action = settingsPart.pickedChoice(sender());
    if (!action)
        return;
    const uint value = action->property(kOrientationMarkersText).toUInt();
    setOrientationMarkersText(int(value));
    settingsPart.writeGlobalSetting(kOrientationMarkersText, value);
}

void CChannelsChart::slotChartPlotContextMenuRequested(QPoint pos)
{
    // The flag holds back one request only: slotPannerNotShowContextMenu clears it, the next
    // request sets it again and shows nothing, and the one after that opens the menu.
    if (!showContextMenu) {
        showContextMenu = true;
        return;
    }
    settingsPart.contextMenu()->popup(common.plot->canvas()->mapToGlobal(pos));
}

void CChannelsChart::slotPannerNotShowContextMenu()
{
    showContextMenu = false;
}

// Gestures on the canvas.

void CChannelsChart::slotCanvasMouseDoubleClicked(QMouseEvent *)
{
    setFullScreenMode(!isFullScreenMode());
}

void CChannelsChart::slotCanvasMouseButtonPress(QMouseEvent *mouseEvent)
{
    if (mouseEvent && mouseEvent->button() == Qt::LeftButton)
        pressPoints.append(mouseEvent->pos());
}

void CChannelsChart::slotCanvasMouseButtonRelease(QMouseEvent *mouseEvent)
{
    if (!mouseEvent || mouseEvent->button() != Qt::LeftButton)
        return;
    pressPoints.append(mouseEvent->pos());
    // The press is stored first and the release second, and the list is emptied for the next
    // gesture. A press at x = 300 released at x = 120 is a drag to the left; a plain click has
    // equal x values and resets nothing.
    const QPoint first = pressPoints.value(0);
    const QPoint second = pressPoints.value(1);
    pressPoints.clear();
    if (first.x() > second.x()) {
        // A drag from right to left takes every zoomer back to its base.
        axesPart.resetZoomers();
        // In every-hour mode the interval is set again once the zoomers are back at their base, so
        // that the time axis is divided for the full interval.
        if (axesPart.isEveryHour())
            setTimeInterval(common.begin, common.end);
    }
    // Runs after each left release, since the gesture may have changed the visible range and with
    // it which marker lines can be shown.
    updateStraightsVisibility();
}

void CChannelsChart::slotChangeVisibleStraightsDate(bool checked)
{
    // The kind is switched first, then the visibility of the lines is worked out with the new
    // state, and the replot comes last to show the result. The slots for the other kinds keep the
    // same order.
    markersPart.setStraightsVisible(StraightDate, checked);
    updateStraightsVisibility();
    common.plot->replot();
}

void CChannelsChart::slotChangeVisibleStraightsWork(bool checked)
{
    markersPart.setStraightsVisible(StraightWork, checked);
    updateStraightsVisibility();
    common.plot->replot();
}

void CChannelsChart::slotChangeVisibleStraightsGeo(bool checked)
{
    markersPart.setStraightsVisible(StraightGeo, checked);
    updateStraightsVisibility();
    common.plot->replot();
}

void CChannelsChart::slotChangeVisibleStraightsWarning(bool checked)
{
    markersPart.setStraightsVisible(StraightWarning, checked);
    updateStraightsVisibility();
    common.plot->replot();
}

void CChannelsChart::slotChangeVisiblePlotGrid(bool checked)
{
    common.grid->setVisible(checked);
    common.plot->replot();
}

void CChannelsChart::slotChangeVisibleEveryHour(bool checked)
{
    // The setting comes before the interval, as in applyChannelFlags, because setting the interval
    // is what carries it to the axis.
    axesPart.setEveryHour(checked);
    setTimeInterval(common.begin, common.end);
    common.plot->replot();
}

void CChannelsChart::slotSettingsChannelChart(QList<bool> listChannelsVisible, TMapChartSettings chartSettings)
{
    settingsPart.applyChartSettings(listChannelsVisible, chartSettings);
}

void CChannelsChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The axis gradients and the label layout depend on the size.
    common.plot->updateLayout();
    axesPart.updateValueAxesColors();
}

void CChannelsChart::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Same order as in resizeEvent: the layout fixes the axis sizes that the colours are then
    // fitted to. It is repeated here so that the chart is right when it first appears.
    common.plot->updateLayout();
    axesPart.updateValueAxesColors();
}

} // namespace OXTGui
