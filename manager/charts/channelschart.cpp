#include "charts/channelschart.h"
#include "charts/channelschartcommon.h"

#include "charts/channelcurve.h"
#include "charts/channelcurvedata.h"
#include "charts/datescaledraw.h"
#include "charts/eventfilters.h"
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
    , liveMode(liveMode)
    , plot(new CMultiAxisPlot(this))
    , begin(QDateTime::currentDateTime().addDays(-1))
    , end(QDateTime::currentDateTime())
    , grid(new QwtPlotGrid)
    , legend(new QwtLegend(this))
    , ownerKind(ownerKind)
{
    actionSettings = new QAction(QCoreApplication::translate("Actions", kActionTexts[0]), this);
    actionLegend = new QAction(QCoreApplication::translate("Actions", kActionTexts[1]), this);
    actionFullScreen = new QAction(QCoreApplication::translate("Actions", kActionTexts[2]), this);

    settingsPart.readGlobalSettings();
    if (ownerKind == 4) {
        PlotFontSize = 8;
        ChartBackgroundColor = 0;
    }

    connect(actionSettings, &QAction::triggered, this, &CChannelsChart::slotActionSettings);
    actionLegend->setCheckable(true);
    actionLegend->setChecked(true);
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

    grid->enableX(true);
    grid->enableXMin(true);
    grid->enableY(true);
    grid->enableYMin(true);
    grid->attach(plot);

    legend->setDefaultItemMode(QwtLegendData::Checkable);
    plot->insertLegend(legend, QwtPlot::LegendPosition(LegendLocation), -1);
    connect(legend, &QwtLegend::checked, this, &CChannelsChart::slotLegendItemChecked);

    pickerMarker = new CChannelPlotMarker;
    axesPart.setupIndicatorMarker(pickerMarker);
    positionMarker = new QwtPlotMarker(QString());
    axesPart.setupIndicatorMarker(positionMarker);

    plot->canvas()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot->canvas(), &QWidget::customContextMenuRequested, this,
            &CChannelsChart::slotChartPlotContextMenuRequested);

    axesPart.setChartBackgroundColor(ChartBackgroundColor);
}

CChannelsChart::~CChannelsChart()
{
    delete canvasFilter;
    delete positionMarker;
    delete legendLocationMenu;
    delete orientationMenu;
    delete orientationMarkersMenu;
    delete channelsMenu;
    delete valuesAxisSizeMenu;
    delete contextMenu;
    delete axisMenu;
    qDeleteAll(scaleFilters);
    delete pickerMarker;
    delete picker;
    qDeleteAll(axisZoomers);
    qDeleteAll(geoMarkers);
    qDeleteAll(workMarkers);
    qDeleteAll(dateMarkers);
    qDeleteAll(warningMarkers);
    delete mainZoomer;
    delete panner;
    qDeleteAll(curves);
    delete legend;
    delete grid;
    delete plot;
}

TMapChartSettings CChannelsChart::getChartSettings() const
{
    return settingsPart.getChartSettings();
}

bool CChannelsChart::isLegendVisible() const
{
    return plot->legend() != nullptr;
}

bool CChannelsChart::isFullScreenMode() const
{
    return actionFullScreen->isChecked();
}

bool CChannelsChart::isPositionMarkerVisible() const
{
    return positionMarker->isVisible();
}

QDateTime CChannelsChart::positionMarkerTime() const
{
    const double t = horizontal() ? positionMarker->xValue() : positionMarker->yValue();
    return QDateTime::fromMSecsSinceEpoch(qint64(t));
}

void CChannelsChart::addChannel(SChannelCurveData *data, const QList<bool> &flags)
{
    curvesPart.addChannel(data, flags);
}

void CChannelsChart::insertChannel(int index, SChannelCurveData *data)
{
    curvesPart.insertChannel(index, data);
}

SChannelCurveData *CChannelsChart::channelData(const QString &title) const
{
    const QString wanted = title.trimmed();
    for (CChannelCurve *curve : curves) {
        SChannelCurveData *data = curve->curveData();
        if (data && data->title().trimmed() == wanted)
            return data;
    }
    return nullptr;
}

SChannelCurveData *CChannelsChart::channelDataAt(int index) const
{
    return index >= 0 && index < curves.size() ? curves.at(index)->curveData() : nullptr;
}

QList<SChannelCurveData *> CChannelsChart::visibleCurvesData() const
{
    QList<SChannelCurveData *> shown;
    for (CChannelCurve *curve : curves) {
        SChannelCurveData *data = curve->curveData();
        if (data && data->visible)
            shown.append(data);
    }
    return shown;
}

void CChannelsChart::mergeChannel(SChannelCurveData *data, const QList<bool> &flags)
{
    if (!data)
        return;
    const QString title = data->title().trimmed();
    if (containsChannel(title)) {
        curvesPart.setChannelData(data);
        delete data;
        return;
    }
    int position = 0;
    while (SChannelCurveData *existing = channelDataAt(position)) {
        if (existing->title().trimmed() > title)
            break;
        ++position;
    }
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
    for (CChannelCurve *curve : curves) {
        if (const SChannelCurveData *data = curve->curveData())
            titles.append(data->title());
    }
    return titles;
}

void CChannelsChart::getChannelsLegendInfo(QStringList &texts, QList<QColor> &colors, QList<bool> &visibles) const
{
    for (CChannelCurve *curve : curves) {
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
    for (int i = 0; i < curves.size() && i < selected.size(); ++i) {
        const SChannelCurveData *data = curves.at(i)->curveData();
        if (!selected.at(i) || !data)
            continue;
        const QStringList words = data->name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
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
    if (!from.isValid() || !to.isValid() || from > to)
        return;
    begin = from;
    end = to;
    const QwtAxisId axis = axesPart.timeAxis();
    if (horizontal())
        plot->setAxisScale(axis, msecs(begin), msecs(end), 0);
    else
        plot->setAxisScale(axis, msecs(end), msecs(begin), 0);
    pickerMarker->setValue(axesPart.pointAt(msecs(begin)));
    positionMarker->setValue(axesPart.pointAt(msecs(begin)));
    if (everyHour) {
        QwtScaleEngine *engine = plot->axisScaleEngine(axis);
        if (engine) {
            const QwtScaleDiv div = horizontal() ? engine->divideScale(msecs(begin), msecs(end) + 1000, 25, 2, 0)
                                                 : engine->divideScale(msecs(end) + 1000, msecs(begin), 25, 2, 0);
            plot->setAxisScaleDiv(axis, div);
        }
    }
}

void CChannelsChart::setCurrentTime(const QDateTime &t)
{
    if (t.isValid())
        currentTime = t;
    else if (begin.isValid())
        currentTime = begin;
    if (firstTime.isNull())
        firstTime = currentTime;
    axesPart.setTimeAxisInterval(TimeAxisInterval);
}

void CChannelsChart::setFirstTime(const QDateTime &t)
{
    if (t.isValid())
        firstTime = t;
}

void CChannelsChart::setPositionMarker(const QDateTime &t)
{
    positionMarker->setValue(axesPart.pointAt(msecs(t)));
    plot->replot();
}

void CChannelsChart::setPositionMarkerVisible(bool on)
{
    positionMarker->setVisible(on);
    plot->replot();
}

void CChannelsChart::setPickerMarkerPosition(const QDateTime &t)
{
    const double time = msecs(t);
    pickerMarker->setValue(axesPart.pointAt(time));
    QList<const CChannelCurve *> shownCurves;
    for (const CChannelCurve *curve : qAsConst(curves))
        shownCurves.append(curve);
    const QColor border = ChartBackgroundColor == 1 ? QColor(Qt::white) : QColor(Qt::black);
    pickerMarker->setLabel(channelValuesText(plot->axisScaleDraw(axesPart.timeAxis()), shownCurves, time, border));
    plot->replot();
}

void CChannelsChart::setPickerMarkerVisible(bool on)
{
    pickerMarker->setVisible(on);
    plot->replot();
}

void CChannelsChart::setOrientationMarkersText(int value)
{
    if (value == OrientationMarkersText)
        return;
    OrientationMarkersText = value;
    updateStraightsVisibility();
    plot->replot();
    for (QAction *action : orientationMarkersMenu->actions()) {
        disconnect(action, &QAction::triggered, this, &CChannelsChart::slotActionOrientationMarkersText);
        action->setChecked(action->property(kOrientationMarkersText).toInt() == value);
        connect(action, &QAction::triggered, this, &CChannelsChart::slotActionOrientationMarkersText);
    }
}

// Menu choices: checking one action of a submenu runs none of the slots.

void CChannelsChart::setOrientation(Qt::Orientation o)
{
    settingsPart.setOrientation(o);
}

void CChannelsChart::setLegendLocation(int location)
{
    if (location == LegendLocation)
        return;
    LegendLocation = location;
    if (plot->legend()) {
        curvesPart.takeLegendOff();
        plot->insertLegend(legend, QwtPlot::LegendPosition(location), -1);
        legend->show();
    }
    settingsPart.checkChoice(legendLocationMenu, kLegendLocation, location, &CChannelsChart::slotActionLegendLocation);
    axesPart.updateValueAxesColors();
}

void CChannelsChart::setLegendVisible(bool visible)
{
    if (visible) {
        if (!plot->legend()) {
            plot->insertLegend(legend, QwtPlot::LegendPosition(LegendLocation), -1);
            legend->show();
        }
    } else {
        curvesPart.takeLegendOff();
        legend->hide();
    }
    if (actionLegend->isChecked() != visible) {
        QSignalBlocker blocker(actionLegend);
        actionLegend->setChecked(visible);
    }
    axesPart.updateValueAxesColors();
}

void CChannelsChart::setFullScreenMode(bool on)
{
    if (actionFullScreen->isChecked() == on)
        return;
    {
        QSignalBlocker blocker(actionFullScreen);
        actionFullScreen->setChecked(on);
    }
    emit signalFullScreenModeChanged(on);
    updateStraightsVisibility();
}

void CChannelsChart::setStandardValueAxisSize(bool standard)
{
    if (standard == ValuesAxisSize)
        return;
    ValuesAxisSize = standard;
    axesPart.applyValueAxisSize();
    plot->replot();
    settingsPart.checkChoice(valuesAxisSizeMenu, kValuesAxisSize, standard, &CChannelsChart::slotActionValuesAxisSize);
}

bool CChannelsChart::isStandardValueAxisSize() const
{
    return ValuesAxisSize;
}

void CChannelsChart::setTimeAxisVisible(bool on)
{
    plot->setAxisVisible(axesPart.timeAxis(), on);
    updateStraightsVisibility();
}

bool CChannelsChart::isChannelDataLoaded(quint16 index) const
{
    if (index >= curves.size())
        return false;
    const SChannelCurveData *data = curves.at(index)->curveData();
    return data && data->dataLoaded;
}

void CChannelsChart::refreshCurves(int shiftMs, bool rescale)
{
    if (!plot)
        return;
    if (liveMode == 1 && shiftMs != 0) {
        currentTime = currentTime.addMSecs(shiftMs);
        if (currentTime > end) {
            const QwtAxisId axis = axesPart.timeAxis();
            const QwtScaleDiv &div = plot->axisScaleDiv(axis);
            const double step = plot->QwtPlot::axisStepSize(axis.pos);
            plot->setAxisScale(axis, div.lowerBound() + shiftMs, div.upperBound() + shiftMs, step);
            begin = begin.addMSecs(shiftMs);
            end = end.addMSecs(shiftMs);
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
    const bool mayRescale = liveMode == 1 || (liveMode == 0 && mainZoomer && mainZoomer->zoomRectIndex() == 0);
    for (int i = 0; i < curves.size(); ++i) {
        CChannelCurve *curve = curves.at(i);
        SChannelCurveData *data = curve->curveData();
        if (!data)
            continue;
        curve->updateSamples();
        if (rescale && mayRescale) {
            axesPart.setupValueAxis(data, axesPart.valueAxis(i));
            axesPart.rebuildValueAxisDivision(i);
        }
    }
    for (int i = 0; i < curves.size(); ++i) {
        if (QwtScaleDraw *draw = plot->axisScaleDraw(axesPart.valueAxis(i))) {
            draw->enableComponent(QwtAbstractScaleDraw::Labels, ValuesAxisSize);
            draw->enableComponent(QwtAbstractScaleDraw::Ticks, ValuesAxisSize);
        }
    }
    plot->replot();
}

void CChannelsChart::scaleFontsForPrint(double factor)
{
    axesPart.scaleFontsForPrint(factor);
}

void CChannelsChart::prepareAxesForPrint(int selectedChannel, int pageWidth, int pageHeight,
                                         QList<quint16> &axisSizes, QList<quint16> channelsToLoad)
{
    QList<bool> shown;
    for (int i = 0; i < curves.size(); ++i)
        shown.append(i == selectedChannel);
    curvesPart.showChannelsForPrint(shown, pageWidth, pageHeight, axisSizes, channelsToLoad, false);
}

void CChannelsChart::prepareCurvesForPrint(QList<bool> channelsVisible, int pageWidth, int pageHeight,
                                           QList<quint16> &axisSizes, QList<quint16> channelsToLoad)
{
    curvesPart.showChannelsForPrint(channelsVisible, pageWidth, pageHeight, axisSizes, channelsToLoad, true);
}

void CChannelsChart::slotLegendItemChecked(const QVariant &itemInfo, bool on, int)
{
    auto *curve = dynamic_cast<CChannelCurve *>(plot->infoToItem(itemInfo));
    const int index = curves.indexOf(curve);
    if (index < 0 || !curve->curveData())
        return;
    SChannelCurveData *data = curve->curveData();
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
    int index = channelsMenu->actions().indexOf(action);
    if (index < 0 || index >= curves.size() || !curves.at(index)->curveData())
        return;
    CChannelCurve *curve = curves.at(index);
    auto *label = qobject_cast<QwtLegendLabel *>(legend->legendWidget(plot->itemToInfo(curve)));
    if (!label)
        return;
    {
        QSignalBlocker blocker(label);
        label->setChecked(checked);
    }
    curvesPart.setChannelShown(index, checked);
    if (ownerKind == 4)
        emit signalChangedVisibleChannel(curve->curveData()->title(), checked);
}

// Gestures on the value axes.

void CChannelsChart::slotScaleWidgetDoubleClicked(QMouseEvent *mouseEvent)
{
    const int index = axesPart.scaleFilterIndex(sender());
    if (!mouseEvent || index < 0 || index >= curves.size())
        return;
    QwtScaleWidget *widget = plot->axisWidget(axesPart.valueAxis(index));
    SChannelCurveData *data = curves.at(index)->curveData();
    if (!widget || !data)
        return;
    const QPoint drawTop = widget->mapTo(this, widget->scaleDraw()->pos().toPoint());
    const int top = mapToGlobal(drawTop).y();
    if (mouseEvent->globalPos().y() - top <= 15) {
        axesPart.showMaxValueEditor(index, plot->mapFromGlobal(mouseEvent->globalPos()));
        return;
    }
    if (!data->hasUserMaximum)
        return;
    if (data->automaticAdjustment) {
        data->maximum = data->userMaximum;
        data->automaticAdjustment = false;
    } else {
        data->automaticAdjustment = true;
    }
    axesPart.rebuildValueAxisDivision(index);
    plot->replot();
}

void CChannelsChart::slotScaleWidgetMouseReleased(QMouseEvent *mouseEvent)
{
    if (!mouseEvent || mouseEvent->button() != Qt::RightButton)
        return;
    const int index = axesPart.scaleFilterIndex(sender());
    if (index < 0)
        return;
    menuAxisIndex = index;
    axisMenu->popup(mouseEvent->globalPos());
}

void CChannelsChart::slotFinishedMaxValue()
{
    if (!maxValueEditor || !maxValueEditor->isVisible())
        return;
    const QString text = maxValueEditor->text().trimmed();
    if (text.isEmpty()) {
        maxValueEditor->hide();
        return;
    }
    // Written as every number of the program: in its locale ("1,5" in Russian).
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    SChannelCurveData *data = channelDataAt(editedAxisIndex);
    QString refusal;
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
    data->minimum = data->minValue;
    data->hasUserMaximum = true;
    data->automaticAdjustment = false;
    axesPart.rebuildValueAxisDivision(editedAxisIndex);
    plot->replot();
}

void CChannelsChart::slotZoomerZoomed(QRectF)
{
    auto *zoomer = qobject_cast<CChannelPlotZoomer *>(sender());
    if (!zoomer || zoomer->zoomRectIndex() != 0)
        return;
    int channel = -1;
    if (zoomer == mainZoomer)
        channel = 0;
    else if (axisZoomers.contains(zoomer))
        channel = axisZoomers.indexOf(zoomer) + 1;
    if (channel < 0)
        return;
    axesPart.rebuildValueAxisDivision(channel);
    plot->replot();
}

void CChannelsChart::slotMainZoomerOrPickerMoved(QPointF pos)
{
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
    QAction *action = settingsPart.pickedChoice();
    if (!action)
        return;
    const uint value = action->property(kLegendLocation).toUInt();
    setLegendLocation(int(value));
    settingsPart.writeGlobalSetting(kLegendLocation, value);
}

void CChannelsChart::slotActionOrientation(bool)
{
    QAction *action = settingsPart.pickedChoice();
    if (!action)
        return;
    const uint value = action->property(kOrientation).toUInt();
    setOrientation(Qt::Orientation(value));
    settingsPart.writeGlobalSetting(kOrientation, value);
    if (ownerKind == 4)
        emit signalChangedOrientation(Qt::Orientation(value));
}

void CChannelsChart::slotActionFullScreen(bool checked)
{
    emit signalFullScreenModeChanged(checked);
}

void CChannelsChart::slotActionValuesAxisSize(bool)
{
    QAction *action = settingsPart.pickedChoice();
    if (!action)
        return;
    const bool value = action->property(kValuesAxisSize).toBool();
    setStandardValueAxisSize(value);
    settingsPart.writeGlobalSetting(kValuesAxisSize, uint(value));
    if (ownerKind == 4)
        emit signalChangedStandardValueAxisSize(value);
}

void CChannelsChart::slotActionOrientationMarkersText(bool)
{
    QAction *action = settingsPart.pickedChoice();
    if (!action)
        return;
    const uint value = action->property(kOrientationMarkersText).toUInt();
    setOrientationMarkersText(int(value));
    settingsPart.writeGlobalSetting(kOrientationMarkersText, value);
}

void CChannelsChart::slotChartPlotContextMenuRequested(QPoint pos)
{
    if (!showContextMenu) {
        showContextMenu = true;
        return;
    }
    contextMenu->popup(plot->canvas()->mapToGlobal(pos));
}

void CChannelsChart::slotPannerNotShowContextMenu()
{
    showContextMenu = false;
}

// Gestures on the canvas.

void CChannelsChart::slotCanvasMouseDoubleClicked(QMouseEvent *)
{
    const bool on = !actionFullScreen->isChecked();
    {
        QSignalBlocker blocker(actionFullScreen);
        actionFullScreen->setChecked(on);
    }
    emit signalFullScreenModeChanged(on);
    updateStraightsVisibility();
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
    const QPoint first = pressPoints.value(0);
    const QPoint second = pressPoints.value(1);
    pressPoints.clear();
    if (first.x() > second.x()) {
        // A drag from right to left takes every zoomer back to its base.
        axesPart.resetZoomer(mainZoomer);
        for (CChannelPlotZoomer *zoomer : qAsConst(axisZoomers))
            axesPart.resetZoomer(zoomer);
        if (everyHour)
            setTimeInterval(begin, end);
    }
    updateStraightsVisibility();
}

void CChannelsChart::slotChangeVisibleStraightsDate(bool checked)
{
    datesVisible = checked;
    updateStraightsVisibility();
    plot->replot();
}

void CChannelsChart::slotChangeVisibleStraightsWork(bool checked)
{
    worksVisible = checked;
    updateStraightsVisibility();
    plot->replot();
}

void CChannelsChart::slotChangeVisibleStraightsGeo(bool checked)
{
    geoVisible = checked;
    updateStraightsVisibility();
    plot->replot();
}

void CChannelsChart::slotChangeVisibleStraightsWarning(bool checked)
{
    warningsVisible = checked;
    updateStraightsVisibility();
    plot->replot();
}

void CChannelsChart::slotChangeVisiblePlotGrid(bool checked)
{
    grid->setVisible(checked);
    plot->replot();
}

void CChannelsChart::slotChangeVisibleEveryHour(bool checked)
{
    everyHour = checked;
    setTimeInterval(begin, end);
    plot->replot();
}

void CChannelsChart::slotSettingsChannelChart(QList<bool> listChannelsVisible, TMapChartSettings chartSettings)
{
    settingsPart.applyChartSettings(listChannelsVisible, chartSettings);
}

void CChannelsChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The axis gradients and the label layout depend on the size.
    plot->updateLayout();
    axesPart.updateValueAxesColors();
}

void CChannelsChart::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    plot->updateLayout();
    axesPart.updateValueAxesColors();
}

} // namespace OXTGui
