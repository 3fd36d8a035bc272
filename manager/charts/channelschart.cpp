#include "charts/channelschart.h"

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
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace OXTGui {

namespace {

const char *const kActionTexts[] = {
    QT_TRANSLATE_NOOP("Actions", "Settings..."),
    QT_TRANSLATE_NOOP("Actions", "Legend"),
    QT_TRANSLATE_NOOP("Actions", "Full screen"),
};

QString chartText(const char *text)
{
    return QCoreApplication::translate("CChannelsChart", text);
}

const char kLegendLocation[] = "LegendLocation";
const char kOrientation[] = "Orientation";
const char kValuesAxisSize[] = "ValuesAxisSize";
const char kOrientationMarkersText[] = "OrientationMarkersText";
const char kAlignmentMarkersText[] = "AlignmentMarkersText";
const char kPlotFontSize[] = "PlotFontSize";
const char kChartBackgroundColor[] = "ChartBackgroundColor";
const char kTimeAxisInterval[] = "TimeAxisInterval";

const quint16 kUnboundChannel = 65535;

const Qt::Alignment kRightTop = Qt::AlignRight | Qt::AlignTop;
const Qt::Alignment kRightBottom = Qt::AlignRight | Qt::AlignBottom;
const Qt::Alignment kLeftTop = Qt::AlignLeft | Qt::AlignTop;

QPixmap colorIcon(const QColor &color)
{
    QPixmap pixmap(10, 10);
    pixmap.fill(color);
    return pixmap;
}

double msecs(const QDateTime &t)
{
    return double(t.toMSecsSinceEpoch());
}

QStack<QRectF> stackOf(const QRectF &rect)
{
    QStack<QRectF> stack;
    stack.push(rect);
    return stack;
}

// Whether [a1, a2] and [b1, b2] meet, touching ends included.
bool meet(double a1, double a2, double b1, double b2)
{
    return a1 <= b2 && a2 >= b1;
}

} // namespace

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

    readGlobalSettings();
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

    buildMenus();

    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot);

    createValueAxes();
    createTimeAxis();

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
    connect(legend, SIGNAL(checked(const QVariant &, bool, int)), this,
            SLOT(slotLegendItemChecked(const QVariant &, bool, int)));

    pickerMarker = new CChannelPlotMarker;
    setupIndicatorMarker(pickerMarker);
    positionMarker = new QwtPlotMarker(QString());
    setupIndicatorMarker(positionMarker);

    plot->canvas()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot->canvas(), &QWidget::customContextMenuRequested, this,
            &CChannelsChart::slotChartPlotContextMenuRequested);

    setChartBackgroundColor(ChartBackgroundColor);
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

void CChannelsChart::readGlobalSettings()
{
    QSettings settings(globalChartSettingsPath(), QSettings::IniFormat);
    auto readInt = [&settings](const char *key, int current) {
        const QVariant value = settings.value(QLatin1String(key), current);
        return value.canConvert<int>() ? value.toInt() : current;
    };
    LegendLocation = readInt(kLegendLocation, LegendLocation);
    Orientation = readInt(kOrientation, Orientation);
    const QVariant axisSize = settings.value(QLatin1String(kValuesAxisSize), ValuesAxisSize);
    if (axisSize.canConvert<bool>())
        ValuesAxisSize = axisSize.toBool();
    OrientationMarkersText = readInt(kOrientationMarkersText, OrientationMarkersText);
    AlignmentMarkersText = readInt(kAlignmentMarkersText, AlignmentMarkersText);
    PlotFontSize = quint8(readInt(kPlotFontSize, PlotFontSize));
    ChartBackgroundColor = readInt(kChartBackgroundColor, ChartBackgroundColor);
    TimeAxisInterval = quint16(readInt(kTimeAxisInterval, TimeAxisInterval));
}

QAction *CChannelsChart::addChoice(QMenu *menu, const QString &text, const char *property, const QVariant &value,
                                   bool checked, void (CChannelsChart::*slot)(bool))
{
    auto *action = new QAction(text, this);
    action->setCheckable(true);
    action->setProperty(property, value);
    action->setChecked(checked);
    menu->addAction(action);
    connect(action, &QAction::triggered, this, slot);
    return action;
}

void CChannelsChart::buildMenus()
{
    axisMenu = new QMenu(this);
    axisMenu->addAction(actionSettings);

    contextMenu = new QMenu(this);
    contextMenu->addAction(actionLegend);
    legendLocationMenu = contextMenu->addMenu(chartText(QT_TRANSLATE_NOOP("CChannelsChart", "Legend location")));
    contextMenu->addSeparator();
    orientationMenu = contextMenu->addMenu(chartText(QT_TRANSLATE_NOOP("CChannelsChart", "Orientation of chart")));
    orientationMarkersMenu =
        contextMenu->addMenu(chartText(QT_TRANSLATE_NOOP("CChannelsChart", "Orientation markers")));
    contextMenu->addSeparator();
    channelsMenu = contextMenu->addMenu(chartText(QT_TRANSLATE_NOOP("CChannelsChart", "Channels")));
    contextMenu->addSeparator();
    valuesAxisSizeMenu = contextMenu->addMenu(chartText(QT_TRANSLATE_NOOP("CChannelsChart", "Values axis size")));
    contextMenu->addSeparator();
    contextMenu->addAction(actionFullScreen);

    struct SChoice
    {
        const char *text;
        int value;
    };
    const SChoice locations[] = {{QT_TRANSLATE_NOOP("CChannelsChart", "On top"), QwtPlot::TopLegend},
                                 {QT_TRANSLATE_NOOP("CChannelsChart", "On bottom"), QwtPlot::BottomLegend},
                                 {QT_TRANSLATE_NOOP("CChannelsChart", "On left"), QwtPlot::LeftLegend},
                                 {QT_TRANSLATE_NOOP("CChannelsChart", "On right"), QwtPlot::RightLegend}};
    for (const SChoice &choice : locations)
        addChoice(legendLocationMenu, chartText(choice.text), kLegendLocation, choice.value,
                  LegendLocation == choice.value, &CChannelsChart::slotActionLegendLocation);
    const SChoice orientations[] = {{QT_TRANSLATE_NOOP("CChannelsChart", "Horizontal"), Qt::Horizontal},
                                    {QT_TRANSLATE_NOOP("CChannelsChart", "Vertical"), Qt::Vertical}};
    for (const SChoice &choice : orientations)
        addChoice(orientationMenu, chartText(choice.text), kOrientation, choice.value, Orientation == choice.value,
                  &CChannelsChart::slotActionOrientation);
    for (const SChoice &choice : orientations)
        addChoice(orientationMarkersMenu, chartText(choice.text), kOrientationMarkersText, choice.value,
                  OrientationMarkersText == choice.value, &CChannelsChart::slotActionOrientationMarkersText);
    addChoice(valuesAxisSizeMenu, chartText(QT_TRANSLATE_NOOP("CChannelsChart", "Standard")), kValuesAxisSize, true,
              ValuesAxisSize, &CChannelsChart::slotActionValuesAxisSize);
    addChoice(valuesAxisSizeMenu, chartText(QT_TRANSLATE_NOOP("CChannelsChart", "Narrow")), kValuesAxisSize, false,
              !ValuesAxisSize, &CChannelsChart::slotActionValuesAxisSize);

    if (ownerKind == 4) {
        actionLegend->setVisible(false);
        legendLocationMenu->menuAction()->setVisible(false);
        orientationMarkersMenu->menuAction()->setVisible(false);
    }
}

void CChannelsChart::setupIndicatorMarker(QwtPlotMarker *marker)
{
    marker->setAxes(horizontal() ? QwtPlot::xBottom : QwtPlot::xTop, QwtPlot::yLeft);
    marker->setLineStyle(horizontal() ? QwtPlotMarker::VLine : QwtPlotMarker::HLine);
    marker->setItemAttribute(QwtPlotItem::Legend, false);
    marker->setValue(pointAt(msecs(begin)));
    marker->setVisible(false);
    marker->setSpacing(5);
    marker->attach(plot);
}

QColor CChannelsChart::toolColor() const
{
    switch (ChartBackgroundColor) {
    case 0:
        return QColor(Qt::black);
    case 1:
        return QColor(Qt::white);
    default:
        return QColor();
    }
}

QPointF CChannelsChart::pointAt(double t) const
{
    return horizontal() ? QPointF(t, 0) : QPointF(0, t);
}

QwtAxisId CChannelsChart::timeAxis() const
{
    return horizontal() ? QwtAxisId(QwtPlot::xBottom, 0) : QwtAxisId(QwtPlot::yLeft, 0);
}

int CChannelsChart::valuePosition() const
{
    return horizontal() ? QwtPlot::yLeft : QwtPlot::xTop;
}

QwtAxisId CChannelsChart::valueAxis(int index) const
{
    return QwtAxisId(valuePosition(), index);
}

TMapChartSettings CChannelsChart::getChartSettings() const
{
    TMapChartSettings settings;
    settings.insert(0, isLegendVisible());
    settings.insert(1, LegendLocation);
    settings.insert(2, isFullScreenMode());
    settings.insert(3, Orientation);
    settings.insert(4, OrientationMarkersText);
    settings.insert(5, AlignmentMarkersText);
    settings.insert(6, ValuesAxisSize);
    settings.insert(7, int(PlotFontSize));
    settings.insert(8, ChartBackgroundColor);
    settings.insert(9, int(TimeAxisInterval));
    return settings;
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

void CChannelsChart::createValueAxes()
{
    const int n = curves.size();
    const int m = std::max(n, 1);
    if (horizontal()) {
        plot->setAxesCount(QwtPlot::yLeft, m);
        plot->setAxesCount(QwtPlot::yRight, 1);
        plot->setAxesCount(QwtPlot::xBottom, 1);
        plot->setAxesCount(QwtPlot::xTop, 1);
        for (int k = 0; k < n; ++k)
            plot->setAxisVisible(QwtAxisId(QwtPlot::yLeft, k), curves.at(k)->isVisible());
        if (n == 0)
            plot->setAxisVisible(QwtAxisId(QwtPlot::yLeft, 0), false);
        plot->setAxisVisible(QwtAxisId(QwtPlot::yRight, 0), false);
        plot->setAxisVisible(QwtAxisId(QwtPlot::xBottom, 0), true);
        plot->setAxisVisible(QwtAxisId(QwtPlot::xTop, 0), false);
    } else {
        plot->setAxesCount(QwtPlot::yLeft, 1);
        plot->setAxesCount(QwtPlot::yRight, 1);
        plot->setAxesCount(QwtPlot::xBottom, 1);
        plot->setAxesCount(QwtPlot::xTop, m);
        plot->setAxisVisible(QwtAxisId(QwtPlot::yLeft, 0), true);
        plot->setAxisVisible(QwtAxisId(QwtPlot::yRight, 0), false);
        plot->setAxisVisible(QwtAxisId(QwtPlot::xBottom, 0), false);
        for (int k = 0; k < n; ++k)
            plot->setAxisVisible(QwtAxisId(QwtPlot::xTop, k), curves.at(k)->isVisible());
        if (n == 0)
            plot->setAxisVisible(QwtAxisId(QwtPlot::xTop, 0), false);
    }
}

void CChannelsChart::createTimeAxis()
{
    const QwtAxisId axis = timeAxis();
    auto *draw = new CDateScaleDraw(Qt::LocalTime);
    auto *engine = new QwtDateScaleEngine(Qt::LocalTime);
    plot->setAxisScaleDiv(axis, engine->divideScale(msecs(begin), msecs(end) + 1000, 25, 2, 0));
    draw->setLabelRotation(0);
    draw->setLabelAlignment(horizontal() ? Qt::AlignHCenter | Qt::AlignBottom : Qt::AlignLeft | Qt::AlignVCenter);
    plot->setAxisScaleDraw(axis, draw);
    plot->setAxisScaleEngine(axis, engine);
    if (horizontal())
        plot->setAxisScale(axis, msecs(begin), msecs(end), 0);
    else
        plot->setAxisScale(axis, msecs(end), msecs(begin), 0);
    plot->setAxisVisible(axis, true);
    plot->setAxisTitle(axis, QwtText(QString()));
    QwtScaleWidget *widget = plot->axisWidget(axis);
    QFont font = widget->font();
    font.setPointSize(PlotFontSize);
    widget->setFont(font);
    draw->setTickLength(QwtScaleDiv::MajorTick, 3);
    draw->setTickLength(QwtScaleDiv::MediumTick, 0);
    draw->setTickLength(QwtScaleDiv::MinorTick, 0);
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::Window, QBrush(Qt::transparent, Qt::SolidPattern));
    widget->setPalette(palette);
}

void CChannelsChart::setValueAxisColor(QwtAxisId axis, const QColor &color)
{
    QwtScaleWidget *widget = plot->axisWidget(axis);
    if (!widget)
        return;
    QPalette palette = widget->palette();
    QLinearGradient gradient(0, 0, widget->width(), widget->height());
    gradient.setColorAt(0, QColor(240, 240, 240, 255));
    gradient.setColorAt(0.9, color.lighter(150));
    gradient.setColorAt(1, color.lighter(150));
    palette.setBrush(QPalette::Window, QBrush(gradient));
    widget->setPalette(palette);
}

void CChannelsChart::setChartBackgroundColor(int c)
{
    ChartBackgroundColor = c;
    positionMarker->setLinePen(QPen(QColor(QStringLiteral("#FF34B3")), 2, Qt::SolidLine));
    QColor foreground(Qt::black);
    const bool known = c == 0 || c == 1;
    if (c == 0) {
        plot->setCanvasBackground(QBrush(Qt::white, Qt::SolidPattern));
        grid->setMajorPen(QPen(Qt::gray, 0, Qt::DotLine));
        grid->setMinorPen(QPen(Qt::white, 0, Qt::DotLine));
        foreground = Qt::black;
    } else if (c == 1) {
        const QColor dark(QStringLiteral("#505050"));
        plot->setCanvasBackground(QBrush(dark, Qt::SolidPattern));
        grid->setMajorPen(QPen(Qt::darkGray, 0, Qt::DotLine));
        grid->setMinorPen(QPen(dark, 0, Qt::DotLine));
        foreground = Qt::white;
    }
    pickerMarker->setLinePen(QPen(foreground, 2, Qt::SolidLine));
    if (picker)
        picker->setColor(foreground);
    if (mainZoomer)
        mainZoomer->setColor(foreground);
    for (const QList<CCustomPlotMarker *> *list : {&dateMarkers, &workMarkers, &geoMarkers, &warningMarkers}) {
        for (CCustomPlotMarker *marker : *list) {
            QPen pen = marker->straightPen();
            pen.setColor(foreground);
            marker->setStraightPen(pen);
        }
    }
    for (int k = 0; k < curves.size(); ++k) {
        CChannelCurve *curve = curves.at(k);
        SChannelCurveData *data = curve->curveData();
        if (!data)
            continue;
        if (known)
            data->darkBackground = c == 1;
        curve->updatePen();
        if (ownerKind == 2 && !data->dataLoaded)
            continue;
        setValueAxisColor(valueAxis(k), data->displayColor());
        applyPointSymbol(curve, data, true);
    }
    for (CChannelCurve *curve : qAsConst(curves)) {
        if (curve->curveData())
            setChannelActionIcon(curve->curveData());
    }
    plot->replot();
}

void CChannelsChart::applyPointSymbol(CChannelCurve *curve, const SChannelCurveData *data, bool fullSymbol) const
{
    if (!data->showLinePoints) {
        curve->setSymbol(nullptr);
        return;
    }
    auto *symbol = new QwtSymbol(QwtSymbol::Style(data->pointSymbol));
    symbol->setColor(data->displayColor());
    if (fullSymbol) {
        symbol->setSize(data->pointSymbolSize, data->pointSymbolSize);
        symbol->setPen(data->displayColor(), 0, Qt::SolidLine);
    }
    curve->setSymbol(symbol);
}

void CChannelsChart::setChannelActionIcon(const SChannelCurveData *data)
{
    const QString title = data->title().trimmed();
    for (QAction *action : channelsMenu->actions()) {
        if (action->text().trimmed() == title)
            action->setIcon(colorIcon(data->displayColor()));
    }
}

// Channels, value axes and tools.

// The axis's division with the record's bounds and ticks.
QwtScaleDiv CChannelsChart::valueAxisDivision(const SChannelCurveData *data, QwtAxisId axis) const
{
    double upper = 0;
    double lower = 0;
    QList<double> major;
    QList<double> medium;
    QList<double> minor;
    data->computeAxisScale(upper, lower, major, medium, minor);
    QwtScaleDiv div = plot->axisScaleDiv(axis);
    div.setInterval(lower, upper);
    div.setTicks(QwtScaleDiv::MajorTick, major);
    div.setTicks(QwtScaleDiv::MediumTick, medium);
    div.setTicks(QwtScaleDiv::MinorTick, minor);
    return div;
}

void CChannelsChart::setupValueAxis(SChannelCurveData *data, QwtAxisId axis)
{
    if (!data)
        return;
    const QString title = ownerKind == 2 ? data->title() : data->titleWithLastValue();
    const QwtScaleDiv div = valueAxisDivision(data, axis);
    auto *draw = new QwtScaleDraw;
    plot->setAxisScaleDraw(axis, draw);
    plot->setAxisScaleEngine(axis, new QwtLinearScaleEngine(10));
    plot->setAxisScaleDiv(axis, div);
    draw->setLabelRotation(0);
    draw->setLabelAlignment(horizontal() ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignHCenter | Qt::AlignTop);
    plot->setAxisVisible(axis, data->visible);
    draw->setTickLength(QwtScaleDiv::MajorTick, 5);
    draw->setTickLength(QwtScaleDiv::MediumTick, 0);
    draw->setTickLength(QwtScaleDiv::MinorTick, 0);
    // Channel names come from the service: shown as they are, never as markup.
    QwtText text(title, QwtText::PlainText);
    QFont titleFont = text.font();
    titleFont.setPointSize(PlotFontSize);
    titleFont.setBold(true);
    text.setFont(titleFont);
    plot->setAxisTitle(axis, text);
    QwtScaleWidget *widget = plot->axisWidget(axis);
    if (!widget)
        return;
    QFont font = widget->font();
    font.setPointSize(PlotFontSize);
    widget->setFont(font);
    widget->setAutoFillBackground(true);

    while (scaleFilters.size() <= axis.id)
        scaleFilters.append(nullptr);
    CScaleEventFilter *&filter = scaleFilters[axis.id];
    if (filter && filter->scaleWidget() == widget)
        return;
    delete filter;
    filter = new CScaleEventFilter(widget);
    widget->installEventFilter(filter);
    connect(filter, &CScaleEventFilter::signalMouseDoubleClicked, this, &CChannelsChart::slotScaleWidgetDoubleClicked);
    connect(filter, &CScaleEventFilter::signalMouseReleased, this, &CChannelsChart::slotScaleWidgetMouseReleased);
}

CChannelCurve *CChannelsChart::createCurve(SChannelCurveData *data) const
{
    if (!data)
        return nullptr;
    auto *curve = new CChannelCurve(data->title());
    curve->setCurveOrientation(Qt::Orientation(Orientation));
    curve->setCurveData(data);
    curve->setVisible(data->visible);
    applyPointSymbol(curve, data, true);
    return curve;
}

void CChannelsChart::setCurveAxes(CChannelCurve *curve, int index)
{
    if (horizontal())
        plot->setItemAxes(curve, QwtAxisId(QwtPlot::xBottom, 0), QwtAxisId(QwtPlot::yLeft, index));
    else
        plot->setItemAxes(curve, QwtAxisId(QwtPlot::xTop, index), QwtAxisId(QwtPlot::yLeft, 0));
}

void CChannelsChart::updateValueAxesColors()
{
    for (int k = 0; k < curves.size(); ++k) {
        if (const SChannelCurveData *data = curves.at(k)->curveData())
            setValueAxisColor(valueAxis(k), data->displayColor());
    }
    updateStraightsVisibility();
}

void CChannelsChart::resetZoomer(CChannelPlotZoomer *zoomer)
{
    if (!zoomer)
        return;
    QStack<QRectF> stack = zoomer->zoomStack();
    while (stack.size() > 1)
        stack.pop();
    zoomer->setZoomStack(stack, 0);
}

CChannelPlotZoomer *CChannelsChart::zoomerOfAxis(int index) const
{
    if (index == 0)
        return mainZoomer;
    return index - 1 < axisZoomers.size() ? axisZoomers.at(index - 1) : nullptr;
}

CChannelPlotZoomer *CChannelsChart::createAxisZoomer(int index)
{
    const QwtAxisId x = horizontal() ? QwtAxisId(QwtPlot::xTop, 0) : QwtAxisId(QwtPlot::xTop, index);
    const QwtAxisId y = horizontal() ? QwtAxisId(QwtPlot::yLeft, index) : QwtAxisId(QwtPlot::yRight, 0);
    auto *zoomer = new CChannelPlotZoomer(x, y, plot->canvas(), true);
    axisZoomers.append(zoomer);
    connect(zoomer, &QwtPlotZoomer::zoomed, this, &CChannelsChart::slotZoomerZoomed);
    return zoomer;
}

void CChannelsChart::createMainTool()
{
    const QwtAxisId x = horizontal() ? QwtAxisId(QwtPlot::xBottom, 0) : QwtAxisId(QwtPlot::xTop, 0);
    const QwtAxisId y(QwtPlot::yLeft, 0);
    if (liveMode == 0) {
        mainZoomer = new CChannelMainPlotZoomer(x, y, plot->canvas(), toolColor(), true);
        mainZoomer->setOrientation(Qt::Orientation(Orientation));
        connect(mainZoomer, &QwtPlotZoomer::zoomed, this, &CChannelsChart::slotZoomerZoomed);
        connect(mainZoomer, QOverload<const QPointF &>::of(&QwtPlotPicker::moved), this,
                &CChannelsChart::slotMainZoomerOrPickerMoved);
        connect(mainZoomer, &QwtPicker::activated, this, &CChannelsChart::slotMainZommerOrPickerActivated);
    } else {
        picker = new CChannelPlotPicker(x, y, QwtPicker::VLineRubberBand, QwtPicker::AlwaysOn, plot->canvas(),
                                        toolColor());
        picker->setOrientation(Qt::Orientation(Orientation));
        connect(picker, QOverload<const QPointF &>::of(&QwtPlotPicker::moved), this,
                &CChannelsChart::slotMainZoomerOrPickerMoved);
        connect(picker, &QwtPicker::activated, this, &CChannelsChart::slotMainZommerOrPickerActivated);
    }
}

void CChannelsChart::createPanner()
{
    panner = new CChannelPlotPanner(plot->canvas());
    connect(panner, &CChannelPlotPanner::signalNotShowContextMenu, this, &CChannelsChart::slotPannerNotShowContextMenu);
    if (liveMode != 0)
        panner->setAxisEnabled(valueAxis(0), false);
}

void CChannelsChart::setLegendChecked(CChannelCurve *curve, bool on)
{
    auto *label = qobject_cast<QwtLegendLabel *>(legend->legendWidget(plot->itemToInfo(curve)));
    if (label)
        label->setChecked(on);
}

QAction *CChannelsChart::createChannelAction(const SChannelCurveData *data)
{
    auto *action = new QAction(colorIcon(data->displayColor()), data->title(), this);
    action->setCheckable(true);
    action->setChecked(data->visible);
    connect(action, &QAction::triggered, this, &CChannelsChart::slotActionChannel);
    return action;
}

void CChannelsChart::addChannel(SChannelCurveData *data, const QList<bool> &flags)
{
    if (data && ChartBackgroundColor == 0)
        data->darkBackground = false;
    else if (data && ChartBackgroundColor == 1)
        data->darkBackground = true;

    // A flag the list does not hold leaves its setting as it is.
    if (flags.size() > 0)
        grid->setVisible(flags.at(0));
    if (flags.size() > 1) {
        everyHour = flags.at(1);
        setTimeInterval(begin, end);
    }
    if (flags.size() > 2)
        datesVisible = flags.at(2);
    if (flags.size() > 3)
        geoVisible = flags.at(3);
    if (flags.size() > 4)
        worksVisible = flags.at(4);
    if (flags.size() > 5)
        warningsVisible = flags.at(5);
    if (!data)
        return;

    data->userMaximum = data->maximum;
    data->hasUserMaximum = !data->automaticAdjustment;

    const int n = curves.size();
    plot->setAxesCount(valuePosition(), n + 1);
    setupValueAxis(data, valueAxis(n));
    if (n > 0) {
        if (liveMode == 0) {
            resetZoomer(mainZoomer);
            for (CChannelPlotZoomer *zoomer : qAsConst(axisZoomers))
                resetZoomer(zoomer);
            createAxisZoomer(n);
        } else if (panner && ownerKind != 4) {
            panner->setAxisEnabled(valueAxis(n), false);
        }
    } else {
        createMainTool();
        if (ownerKind != 4)
            createPanner();
    }

    CChannelCurve *curve = createCurve(data);
    setCurveAxes(curve, n);
    curve->attach(plot);
    curves.append(curve);
    setLegendChecked(curve, data->visible);
    if (data->visible)
        setValueAxisColor(valueAxis(n), data->displayColor());
    channelsMenu->addAction(createChannelAction(data));
    emit signalAddedChannel(n, channelDisplayInfo(data));
}

void CChannelsChart::insertChannel(int index, SChannelCurveData *data)
{
    if (!data)
        return;
    const int n = curves.size();
    const int t = std::max(0, std::min(index, n));
    plot->setAxesCount(valuePosition(), n + 1);
    for (int k = t; k < n && k < scaleFilters.size(); ++k) {
        delete scaleFilters.at(k);
        scaleFilters[k] = nullptr;
    }
    for (int k = n - 1; k >= t; --k) {
        setupValueAxis(curves.at(k)->curveData(), valueAxis(k + 1));
        setCurveAxes(curves.at(k), k + 1);
    }
    setupValueAxis(data, valueAxis(t));
    CChannelCurve *curve = createCurve(data);
    setCurveAxes(curve, t);

    // The legend lists the channels in axis order: the curves after the new
    // one leave it and come back behind it.
    for (int k = t; k < n; ++k)
        curves.at(k)->setItemAttribute(QwtPlotItem::Legend, false);
    plot->updateLegend();
    curve->attach(plot);
    curves.insert(t, curve);
    for (int k = t + 1; k < curves.size(); ++k) {
        curves.at(k)->setItemAttribute(QwtPlotItem::Legend, true);
        setLegendChecked(curves.at(k), curves.at(k)->isVisible());
    }
    plot->updateLegend();
    for (int k = t + 1; k < curves.size(); ++k)
        setLegendChecked(curves.at(k), curves.at(k)->isVisible());
    setLegendChecked(curve, data->visible);

    if (liveMode == 0) {
        for (int k = 0; k < t; ++k)
            resetZoomer(zoomerOfAxis(k));
        if (curves.size() == 1)
            createMainTool();
        else
            createAxisZoomer(n);
        // The zoom bases move with their channels.
        for (int o = axisZoomers.size() - 1; o >= t; --o) {
            CChannelPlotZoomer *q = axisZoomers.at(o);
            if (!q)
                continue;
            if (o > 0) {
                CChannelPlotZoomer *before = axisZoomers.at(o - 1);
                if (!before)
                    continue;
                // Both pairs share the hidden auxiliary axis: the base of
                // the axis before is this channel's former base.
                QStack<QRectF> stack = before->zoomStack();
                while (stack.size() > 1)
                    stack.pop();
                q->setZoomStack(stack, 0);
            } else if (mainZoomer) {
                QRectF own = q->zoomBase();
                const QRectF base = mainZoomer->zoomBase();
                if (horizontal()) {
                    own.setY(base.y());
                    own.setHeight(base.height());
                } else {
                    own.setX(base.x());
                    own.setWidth(base.width());
                }
                q->setZoomStack(stackOf(own), 0);
            }
        }
        if (CChannelPlotZoomer *zoomer = zoomerOfAxis(t)) {
            const QwtScaleDiv &div = plot->axisScaleDiv(valueAxis(t));
            QRectF base = zoomer->zoomBase();
            if (horizontal()) {
                base.setY(div.lowerBound());
                base.setHeight(div.upperBound() - div.lowerBound());
            } else {
                base.setX(div.lowerBound());
                base.setWidth(div.upperBound() - div.lowerBound());
            }
            zoomer->setZoomStack(stackOf(base), 0);
        }
    } else if (curves.size() == 1) {
        createMainTool();
    }
    if (ownerKind != 4) {
        if (curves.size() == 1 && !panner)
            createPanner();
        else if (panner && liveMode != 0)
            panner->setAxisEnabled(valueAxis(n), false);
    }
    updateValueAxesColors();
    plot->replot();

    QAction *action = createChannelAction(data);
    const QList<QAction *> actions = channelsMenu->actions();
    if (t < actions.size())
        channelsMenu->insertAction(actions.at(t), action);
    else
        channelsMenu->addAction(action);
    emit signalAddedChannel(t, channelDisplayInfo(data));
}

void CChannelsChart::showMaxValueEditor(int axisIndex, const QPoint &pos)
{
    editedAxisIndex = quint16(axisIndex);
    // One editor serves every axis; it is hidden again when editing ends.
    if (!maxValueEditor) {
        maxValueEditor = new QLineEdit(plot);
        connect(maxValueEditor, &QLineEdit::editingFinished, this, &CChannelsChart::slotFinishedMaxValue);
    }
    maxValueEditor->move(pos);
    maxValueEditor->setMinimumSize(50, 20);
    maxValueEditor->setMaximumSize(50, 20);
    maxValueEditor->show();
    maxValueEditor->setFocus();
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
        setChannelData(data);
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

CFormChannelsDisplaySettings::SChannelDisplayInfo CChannelsChart::channelDisplayInfo(const SChannelCurveData *data)
{
    CFormChannelsDisplaySettings::SChannelDisplayInfo info;
    if (!data)
        return info;
    info.title = data->title();
    info.precision = data->precision;
    info.automaticAdjustment = data->automaticAdjustment;
    info.maximum = data->maximum;
    info.minimum = data->minimum;
    info.majorTicksCount = std::max<quint8>(data->majorTicksCount, 2);
    info.mediumTicksCount = data->mediumTicksCount;
    info.minorTicksCount = data->minorTicksCount;
    info.color = data->color;
    info.transparency = quint8(data->displayColor().alpha());
    info.thickness = data->thickness;
    info.showLinePoints = data->showLinePoints;
    info.pointSymbol = data->pointSymbol;
    info.pointSymbolSize = data->pointSymbolSize;
    return info;
}

void CChannelsChart::editChannelsDisplaySettings(int axisIndex)
{
    QList<CFormChannelsDisplaySettings::SChannelDisplayInfo> infos;
    for (CChannelCurve *curve : qAsConst(curves))
        infos.append(channelDisplayInfo(curve->curveData()));
    // Released when this run ends, not kept as a child of the chart.
    auto *dialog = new CFormChannelsDisplaySettings(this, Qt::WindowCloseButtonHint);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setChannels(infos, axisIndex);
    connect(this, &CChannelsChart::signalDeletedChannel, dialog, &CFormChannelsDisplaySettings::slotDeletedChannel);
    connect(this, &CChannelsChart::signalAddedChannel, dialog, &CFormChannelsDisplaySettings::slotAddedChannel);
    const int result = dialog->exec();
    const QMap<int, CFormChannelsDisplaySettings::SChannelDisplayInfo> edited = dialog->channelsDisplayInfo();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        return;

    for (auto it = edited.cbegin(); it != edited.cend(); ++it) {
        const int i = it.key();
        const CFormChannelsDisplaySettings::SChannelDisplayInfo &entry = it.value();
        if (i < 0 || i >= curves.size())
            continue;
        CChannelCurve *curve = curves.at(i);
        SChannelCurveData *r = curve->curveData();
        if (!r)
            continue;
        bool changed = entry.automaticAdjustment != r->automaticAdjustment;
        if (!changed && !entry.automaticAdjustment)
            changed = entry.maximum != r->maximum || entry.minimum != r->minimum;
        if (!changed && entry.automaticAdjustment)
            changed = entry.majorTicksCount != r->majorTicksCount || entry.mediumTicksCount != r->mediumTicksCount
                || entry.minorTicksCount != r->minorTicksCount;

        r->automaticAdjustment = entry.automaticAdjustment;
        r->maximum = entry.maximum;
        r->minimum = entry.minimum;
        r->majorTicksCount = std::max<quint8>(entry.majorTicksCount, 2);
        r->mediumTicksCount = entry.mediumTicksCount;
        r->minorTicksCount = entry.minorTicksCount;
        r->userMaximum = entry.maximum;
        if (!r->hasUserMaximum)
            r->hasUserMaximum = !entry.automaticAdjustment;
        r->color = entry.color;
        r->color.setAlpha(entry.transparency);
        r->transparency = entry.transparency;
        r->thickness = entry.thickness;
        r->showLinePoints = entry.showLinePoints;
        r->pointSymbol = entry.pointSymbol;
        r->pointSymbolSize = entry.pointSymbolSize;

        if (changed) {
            if (mainZoomer && mainZoomer->zoomRectIndex() != 0)
                mainZoomer->zoom(0);
            for (CChannelPlotZoomer *zoomer : qAsConst(axisZoomers)) {
                if (zoomer && zoomer->zoomRectIndex() != 0)
                    zoomer->zoom(0);
            }
            plot->setAxisScaleDiv(valueAxis(i), valueAxisDivision(r, valueAxis(i)));
        }
        setValueAxisColor(valueAxis(i), r->displayColor());
        curve->updatePen();
        applyPointSymbol(curve, r, true);
        setChannelActionIcon(r);
    }
    plot->replot();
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

const QList<CCustomPlotMarker *> &CChannelsChart::straights(int kind) const
{
    switch (kind) {
    case StraightDate:
        return dateMarkers;
    case StraightWork:
        return workMarkers;
    case StraightGeo:
        return geoMarkers;
    default:
        return warningMarkers;
    }
}

void CChannelsChart::addStraights(const QList<QDateTime> &times, const QStringList &labels, int kind,
                                  const QList<quint16> &codes)
{
    if (kind < StraightDate || kind > StraightWarning)
        return;
    for (int i = 0; i < times.size(); ++i) {
        auto *marker = new CCustomPlotMarker(toolColor());
        const double t = msecs(times.at(i));
        marker->setValue(t, t);
        marker->lineMarker()->setValue(t, t);
        marker->setKindAndText(kind, i < labels.size() ? labels.at(i) : QString());
        marker->setFontSizeAndLineWidth(PlotFontSize, 0);
        marker->attach(plot);
        marker->lineMarker()->attach(plot);
        straightSerials.insert(marker, nextStraightSerial++);
        switch (kind) {
        case StraightDate:
            dateMarkers.append(marker);
            break;
        case StraightWork:
            workMarkers.append(marker);
            break;
        case StraightGeo:
            geoMarkers.append(marker);
            break;
        default:
            // A warning without its code belongs to no channel.
            marker->setChannelIndex(qint16(i < codes.size() ? codes.at(i) : kUnboundChannel));
            warningMarkers.append(marker);
            break;
        }
    }
    if (kind == StraightWarning) {
        std::stable_sort(warningMarkers.begin(), warningMarkers.end(),
                         [](const CCustomPlotMarker *a, const CCustomPlotMarker *b) { return a->xValue() < b->xValue(); });
    }
}

void CChannelsChart::relabelStraights(int kind, const QStringList &labels)
{
    const QList<CCustomPlotMarker *> &markers = kind == StraightDate ? dateMarkers
        : kind == StraightWork                                       ? workMarkers
                                                                     : geoMarkers;
    if ((kind != StraightDate && kind != StraightWork && kind != StraightGeo) || markers.size() != labels.size())
        return;
    bool changed = false;
    for (int i = 0; i < markers.size(); ++i) {
        if (markers.at(i)->fullText() == labels.at(i))
            continue;
        markers.at(i)->setKindAndText(kind, labels.at(i));
        markers.at(i)->setFontSizeAndLineWidth(PlotFontSize, 0);
        changed = true;
    }
    if (!changed)
        return;
    updateStraightsVisibility();
    plot->replot();
}

QList<CCustomPlotMarker *> CChannelsChart::visibleWarningMarkers() const
{
    struct SPair
    {
        CCustomPlotMarker *first;
        CCustomPlotMarker *second;
        double start() const { return first->xValue(); }
        double finish() const
        {
            return second ? second->xValue() : std::numeric_limits<double>::infinity();
        }
    };
    QList<CCustomPlotMarker *> pending = warningMarkers;
    QList<CCustomPlotMarker *> unbound;
    QList<SPair> pairs;
    while (!pending.isEmpty()) {
        CCustomPlotMarker *m = pending.takeFirst();
        const int channel = quint16(m->channelIndex());
        // A code that is no channel of this chart binds the warning to none.
        if (channel == kUnboundChannel || channel >= curves.size()) {
            unbound.append(m);
            continue;
        }
        const SChannelCurveData *data = curves.at(channel)->curveData();
        if (!data || !data->visible)
            continue;
        CCustomPlotMarker *partner = nullptr;
        for (int j = 0; j < pending.size(); ++j) {
            if (pending.at(j)->channelIndex() == m->channelIndex()) {
                partner = pending.takeAt(j);
                break;
            }
        }
        pairs.append(SPair{m, partner});
    }

    for (int o = 1; o - 1 < pairs.size() - 1; ++o) {
        double s = pairs.at(o - 1).start();
        double e = pairs.at(o - 1).finish();
        int i = o;
        while (i < pairs.size()) {
            const double s2 = pairs.at(i).start();
            const double e2 = pairs.at(i).finish();
            if (s <= e2 && e >= s2) {
                s = std::min(s, s2);
                e = std::max(e, e2);
                pairs.removeAt(i);
                i = o;
            } else {
                ++i;
            }
        }
    }

    QList<CCustomPlotMarker *> result;
    auto moveUnboundBefore = [&unbound, &result](double t) {
        while (!unbound.isEmpty() && unbound.first()->xValue() < t)
            result.append(unbound.takeFirst());
    };
    for (const SPair &pair : qAsConst(pairs)) {
        moveUnboundBefore(pair.first->xValue());
        result.append(pair.first);
        if (pair.second) {
            moveUnboundBefore(pair.second->xValue());
            result.append(pair.second);
        }
    }
    result.append(unbound);
    return result;
}

QList<CCustomPlotMarker *> CChannelsChart::shownWorksAndGeo() const
{
    QList<CCustomPlotMarker *> shown;
    for (CCustomPlotMarker *marker : workMarkers) {
        if (worksVisible)
            shown.append(marker);
    }
    for (CCustomPlotMarker *marker : geoMarkers) {
        if (geoVisible)
            shown.append(marker);
    }
    std::stable_sort(shown.begin(), shown.end(), [this](const CCustomPlotMarker *a, const CCustomPlotMarker *b) {
        if (a->xValue() != b->xValue())
            return a->xValue() < b->xValue();
        return straightSerials.value(a) > straightSerials.value(b);
    });
    return shown;
}

void CChannelsChart::updateStraightsVisibility(int widthChange, int heightChange)
{
    QList<CCustomPlotMarker *> shown;
    for (CCustomPlotMarker *marker : qAsConst(dateMarkers)) {
        marker->setVisible(datesVisible);
        if (datesVisible)
            shown.append(marker);
    }
    for (CCustomPlotMarker *marker : qAsConst(workMarkers))
        marker->setVisible(worksVisible);
    for (CCustomPlotMarker *marker : qAsConst(geoMarkers))
        marker->setVisible(geoVisible);
    shown.append(shownWorksAndGeo());
    for (CCustomPlotMarker *marker : qAsConst(warningMarkers))
        marker->setVisible(false);
    if (warningsVisible) {
        for (CCustomPlotMarker *marker : visibleWarningMarkers()) {
            marker->setVisible(true);
            shown.append(marker);
        }
    }
    layoutStraightsLabels(shown, widthChange, heightChange);
}

void CChannelsChart::layoutStraightsLabels(const QList<CCustomPlotMarker *> &shown, int widthChange,
                                           int heightChange)
{
    if (shown.isEmpty())
        return;
    plot->updateAxes();
    const CCustomPlotMarker *first = shown.first();
    const QwtScaleMap xMap = plot->canvasMap(first->xAxis());
    const QwtScaleMap yMap = plot->canvasMap(first->yAxis());
    const QwtScaleDiv &xDiv = plot->axisScaleDiv(first->xAxis());
    const QwtScaleDiv &yDiv = plot->axisScaleDiv(first->yAxis());
    const int top = int(yMap.transform(yDiv.upperBound()));
    const int bottom = int(yMap.transform(yDiv.lowerBound()));
    const int left = int(xMap.transform(xDiv.lowerBound()));
    const int right = int(xMap.transform(xDiv.upperBound()));
    const int W = right - left;
    const int H = bottom - top;
    if (W <= 0 || H <= 0)
        return;
    const int pageW = W + widthChange;
    const int pageH = H + heightChange;
    const double xScale = double(pageW) / W;
    const double yScale = double(pageH) / H;
    const double h = first->label().heightForWidth(0);
    const double g = h * 0.25;
    auto page = [](double pixel, int origin, double scale) { return int((pixel - origin) * scale + origin); };

    const int count = shown.size();
    // What the layout knows of each placed label: its page position, its
    // width as shown, and where it went.
    QVector<int> positions(count);
    QVector<int> widths(count);
    QVector<bool> rightAligned(count, true);
    QVector<bool> glyphRight(count, false);

    for (int i = 0; i < count; ++i) {
        CCustomPlotMarker *m = shown.at(i);
        m->setGlyphOnRight(false);
        m->setLevel(0);
        m->shortenLabel(-1);
        if (!horizontal()) {
            m->setLineStyle(QwtPlotMarker::HLine);
            if (m->lineMarker())
                m->lineMarker()->setLineStyle(QwtPlotMarker::HLine);
            m->setTextOrientation(Qt::Horizontal);
            const int P = page(yMap.transform(m->yValue()), top, yScale);
            positions[i] = P;
            const bool below = top > P - h;
            m->setLabelAlignment(below ? kRightBottom : kRightTop);
            rightAligned[i] = !below;
            const double r1 = below ? P : P - h;
            const double r2 = below ? P + h : P;
            QVector<QPair<double, double>> spans;
            for (int j = 0; j < i; ++j) {
                const double p1 = rightAligned[j] ? positions[j] - h : positions[j];
                const double p2 = rightAligned[j] ? positions[j] : positions[j] + h;
                if (meet(r1, r2, p1 - g, p2 + g)) {
                    const int level = shown.at(j)->level();
                    spans.append(qMakePair(double(level), double(level + widths[j])));
                }
            }
            std::sort(spans.begin(), spans.end());
            QVector<QPair<double, double>> merged;
            for (const auto &span : qAsConst(spans)) {
                if (!merged.isEmpty() && span.first <= merged.last().second)
                    merged.last().second = std::max(merged.last().second, span.second);
                else
                    merged.append(span);
            }
            std::sort(merged.begin(), merged.end(), [](const QPair<double, double> &a, const QPair<double, double> &b) {
                return a.second != b.second ? a.second < b.second : a.first < b.first;
            });
            const int limit = pageW * 3 / 4;
            int width = m->labelWidth();
            int k = 0;
            for (;; ++k) {
                if (m->level() == 0 && width >= pageW / 2) {
                    m->shortenLabel(int(width / 1.5));
                    width = m->labelWidth();
                }
                if (m->level() >= limit && width >= pageW / 4) {
                    m->shortenLabel(width / 4);
                    width = m->labelWidth();
                }
                if (k >= merged.size())
                    break;
                if (m->level() + width <= merged.at(k).first)
                    break;
                m->setLevel(int(merged.at(k).second + g));
            }
            if (k >= merged.size() && m->level() + width > pageW) {
                m->shortenLabel(pageW - m->level());
                width = m->labelWidth();
            }
            widths[i] = width;
            continue;
        }

        m->setLineStyle(QwtPlotMarker::VLine);
        if (m->lineMarker())
            m->lineMarker()->setLineStyle(QwtPlotMarker::VLine);
        m->setTextOrientation(OrientationMarkersText == 2 ? Qt::Vertical : Qt::Horizontal);
        const int P = page(xMap.transform(m->xValue()), left, xScale);
        positions[i] = P;
        int width = m->labelWidth();

        if (OrientationMarkersText != 2) {
            bool onRight = true;
            if (AlignmentMarkersText == 1 || P + width <= right + widthChange) {
                onRight = true;
            } else if (P > pageW / 2) {
                if (P - width >= left) {
                    m->setGlyphOnRight(true);
                    onRight = false;
                } else {
                    m->shortenLabel(right + widthChange - P);
                }
            } else {
                m->shortenLabel(right + widthChange - P);
            }
            m->setLabelAlignment(onRight ? kRightTop : kLeftTop);
            width = m->labelWidth();
            rightAligned[i] = onRight;
            glyphRight[i] = m->glyphOnRight();
            widths[i] = width;
            const double c1 = onRight ? P : P - width;
            const double c2 = onRight ? P + width : P;
            const bool mDate = m->kind() == StraightDate;
            // Only labels whose covers meet can conflict; the lowest level
            // without a conflict is where raising one by one would stop.
            QVector<int> candidates;
            for (int j = 0; j < i; ++j) {
                const double p1 = (rightAligned[j] ? positions[j] : positions[j] - widths[j]) - 2 * g;
                const double p2 = (rightAligned[j] ? positions[j] + widths[j] : positions[j]) + 2 * g;
                if (meet(c1, c2, p1, p2))
                    candidates.append(j);
            }
            int level = 0;
            for (bool conflict = true; conflict;) {
                conflict = false;
                for (int j : qAsConst(candidates)) {
                    const int pl = shown.at(j)->level();
                    const bool pDate = shown.at(j)->kind() == StraightDate;
                    if (!mDate && pDate)
                        conflict = pl >= level;
                    else if (glyphRight[i] && !glyphRight[j])
                        conflict = std::abs(pl - level) <= 1;
                    else
                        conflict = pl == level;
                    if (conflict) {
                        ++level;
                        break;
                    }
                }
            }
            m->setLevel(level);
            continue;
        }

        // Vertical text: the label runs down the line from the top.
        m->setLabelAlignment(kLeftTop);
        if (m->kind() == StraightDate)
            m->shortenLabel(width - 1);
        else
            m->shortenLabel(int(std::max(width / 1.5, pageH / 2.5)));
        width = m->labelWidth();
        widths[i] = width;
        bool onRight = false;
        for (;;) {
            double c1 = onRight ? P : P - h;
            double c2 = onRight ? P + h : P;
            for (int j = 0; j < i; ++j) {
                const double p1 = rightAligned[j] ? positions[j] : positions[j] - h;
                const double p2 = rightAligned[j] ? positions[j] + h : positions[j];
                const int pl = shown.at(j)->level();
                const double rows1 = top + m->level();
                const double rows2 = top + m->level() + width;
                if (meet(c1, c2, p1, p2) && meet(rows1, rows2, top + pl, top + pl + widths[j]))
                    m->setLevel(int(pl + widths[j] + g));
            }
            if (c1 >= left && top + m->level() + width <= bottom + heightChange)
                break;
            if (!onRight) {
                onRight = true;
                m->setLabelAlignment(kRightTop);
                m->setLevel(0);
                continue;
            }
            m->shortenLabel(pageH - m->level());
            width = m->labelWidth();
            break;
        }
        rightAligned[i] = onRight;
        widths[i] = width;
    }
}

// Time axis, live window and indicator lines.

void CChannelsChart::setTimeInterval(const QDateTime &from, const QDateTime &to)
{
    if (!from.isValid() || !to.isValid() || from > to)
        return;
    begin = from;
    end = to;
    const QwtAxisId axis = timeAxis();
    if (horizontal())
        plot->setAxisScale(axis, msecs(begin), msecs(end), 0);
    else
        plot->setAxisScale(axis, msecs(end), msecs(begin), 0);
    pickerMarker->setValue(pointAt(msecs(begin)));
    positionMarker->setValue(pointAt(msecs(begin)));
    if (everyHour) {
        QwtScaleEngine *engine = plot->axisScaleEngine(axis);
        if (engine) {
            const QwtScaleDiv div = horizontal() ? engine->divideScale(msecs(begin), msecs(end) + 1000, 25, 2, 0)
                                                 : engine->divideScale(msecs(end) + 1000, msecs(begin), 25, 2, 0);
            plot->setAxisScaleDiv(axis, div);
        }
    }
}

void CChannelsChart::setTimeAxisInterval(quint16 minutes)
{
    if (begin.isValid() && end.isValid() && begin.secsTo(end) / 60 == minutes)
        return;
    TimeAxisInterval = minutes;
    if (ownerKind != 3 && ownerKind != 4)
        return;
    const qint64 span = firstTime.secsTo(currentTime) / 60;
    if (span >= minutes)
        setTimeInterval(currentTime.addSecs(-qint64(minutes) * 60), currentTime);
    else
        setTimeInterval(firstTime, firstTime.addSecs(qint64(minutes) * 60));
}

void CChannelsChart::setCurrentTime(const QDateTime &t)
{
    if (t.isValid())
        currentTime = t;
    else if (begin.isValid())
        currentTime = begin;
    if (firstTime.isNull())
        firstTime = currentTime;
    setTimeAxisInterval(TimeAxisInterval);
}

void CChannelsChart::setFirstTime(const QDateTime &t)
{
    if (t.isValid())
        firstTime = t;
}

void CChannelsChart::setPositionMarker(const QDateTime &t)
{
    positionMarker->setValue(pointAt(msecs(t)));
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
    pickerMarker->setValue(pointAt(time));
    QList<const CChannelCurve *> shownCurves;
    for (const CChannelCurve *curve : qAsConst(curves))
        shownCurves.append(curve);
    const QColor border = ChartBackgroundColor == 1 ? QColor(Qt::white) : QColor(Qt::black);
    pickerMarker->setLabel(channelValuesText(plot->axisScaleDraw(timeAxis()), shownCurves, time, border));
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

void CChannelsChart::checkChoice(QMenu *menu, const char *property, const QVariant &value,
                                 void (CChannelsChart::*slot)(bool))
{
    for (QAction *action : menu->actions()) {
        disconnect(action, &QAction::triggered, this, slot);
        action->setChecked(action->property(property) == value);
        connect(action, &QAction::triggered, this, slot);
    }
}

void CChannelsChart::writeGlobalSetting(const char *key, const QVariant &value)
{
    QSettings settings(globalChartSettingsPath(), QSettings::IniFormat);
    settings.setValue(QLatin1String(key), value);
}

// Orientation, legend, full screen and value axis size.

void CChannelsChart::setOrientation(Qt::Orientation o)
{
    if (int(o) == Orientation)
        return;
    Orientation = int(o);

    qDeleteAll(scaleFilters);
    scaleFilters.clear();
    delete mainZoomer;
    mainZoomer = nullptr;
    qDeleteAll(axisZoomers);
    axisZoomers.clear();
    delete picker;
    picker = nullptr;
    if (ownerKind != 4) {
        delete panner;
        panner = nullptr;
    }

    // The curves leave the axes of the old orientation before the counts
    // change under them.
    createValueAxes();
    createTimeAxis();

    for (QwtPlotMarker *marker : {static_cast<QwtPlotMarker *>(pickerMarker), positionMarker}) {
        const double t = horizontal() ? marker->yValue() : marker->xValue();
        marker->setAxes(horizontal() ? QwtPlot::xBottom : QwtPlot::xTop, QwtPlot::yLeft);
        marker->setLineStyle(horizontal() ? QwtPlotMarker::VLine : QwtPlotMarker::HLine);
        marker->setValue(pointAt(t));
    }

    for (int i = 0; i < curves.size(); ++i) {
        CChannelCurve *curve = curves.at(i);
        if (!curve->curveData())
            continue;
        setupValueAxis(curve->curveData(), valueAxis(i));
        setCurveAxes(curve, i);
        curve->setCurveOrientation(o);
    }

    if (!curves.isEmpty()) {
        createMainTool();
        if (liveMode == 0) {
            for (int i = 1; i < curves.size(); ++i)
                createAxisZoomer(i);
        }
        if (ownerKind != 4 && !panner) {
            createPanner();
            if (liveMode != 0) {
                for (int i = 1; i < curves.size(); ++i)
                    panner->setAxisEnabled(valueAxis(i), false);
            }
        }
    }
    applyValueAxisSize();
    updateValueAxesColors();
    plot->replot();

    checkChoice(orientationMenu, kOrientation, int(o), &CChannelsChart::slotActionOrientation);
    if (ownerKind != 4)
        orientationMarkersMenu->menuAction()->setVisible(horizontal());
}

void CChannelsChart::takeLegendOff()
{
    if (!plot->legend())
        return;
    // The plot would delete the legend with it: it leaves the plot first.
    legend->setParent(nullptr);
    plot->insertLegend(nullptr);
    legend->setParent(this);
}

void CChannelsChart::setLegendLocation(int location)
{
    if (location == LegendLocation)
        return;
    LegendLocation = location;
    if (plot->legend()) {
        takeLegendOff();
        plot->insertLegend(legend, QwtPlot::LegendPosition(location), -1);
        legend->show();
    }
    checkChoice(legendLocationMenu, kLegendLocation, location, &CChannelsChart::slotActionLegendLocation);
    updateValueAxesColors();
}

void CChannelsChart::setLegendVisible(bool visible)
{
    if (visible) {
        if (!plot->legend()) {
            plot->insertLegend(legend, QwtPlot::LegendPosition(LegendLocation), -1);
            legend->show();
        }
    } else {
        takeLegendOff();
        legend->hide();
    }
    if (actionLegend->isChecked() != visible) {
        QSignalBlocker blocker(actionLegend);
        actionLegend->setChecked(visible);
    }
    updateValueAxesColors();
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

void CChannelsChart::applyValueAxisSize()
{
    for (int i = 0; i < curves.size(); ++i) {
        QwtScaleDraw *draw = plot->axisScaleDraw(valueAxis(i));
        if (!draw)
            continue;
        draw->enableComponent(QwtAbstractScaleDraw::Labels, ValuesAxisSize);
        draw->enableComponent(QwtAbstractScaleDraw::Backbone, ValuesAxisSize);
        draw->enableComponent(QwtAbstractScaleDraw::Ticks, ValuesAxisSize);
        if (QwtScaleWidget *widget = plot->axisWidget(valueAxis(i)))
            widget->update();
    }
    plot->updateLayout();
}

void CChannelsChart::setStandardValueAxisSize(bool standard)
{
    if (standard == ValuesAxisSize)
        return;
    ValuesAxisSize = standard;
    applyValueAxisSize();
    plot->replot();
    checkChoice(valuesAxisSizeMenu, kValuesAxisSize, standard, &CChannelsChart::slotActionValuesAxisSize);
}

bool CChannelsChart::isStandardValueAxisSize() const
{
    return ValuesAxisSize;
}

void CChannelsChart::setTimeAxisVisible(bool on)
{
    plot->setAxisVisible(timeAxis(), on);
    updateStraightsVisibility();
}

quint16 CChannelsChart::valueAxesWidth()
{
    plot->replot();
    int sum = 0;
    for (int i = 0; i < curves.size(); ++i) {
        const QwtAxisId axis = valueAxis(i);
        const QwtScaleWidget *widget = plot->axisWidget(axis);
        if (widget && plot->isAxisVisible(axis))
            sum += horizontal() ? widget->width() : widget->height();
    }
    return quint16(std::min(sum, 65535));
}

// Channel data handed over later, and the live refresh.

void CChannelsChart::setChannelData(SChannelCurveData *data)
{
    if (!data)
        return;
    const QString title = data->title().trimmed();
    for (CChannelCurve *curve : qAsConst(curves)) {
        SChannelCurveData *own = curve->curveData();
        if (own && own->title().trimmed() == title) {
            if (own != data) {
                own->copySamplesFrom(*data);
                own->dataLoaded = data->dataLoaded;
            }
            return;
        }
    }
}

bool CChannelsChart::isChannelDataLoaded(quint16 index) const
{
    if (index >= curves.size())
        return false;
    const SChannelCurveData *data = curves.at(index)->curveData();
    return data && data->dataLoaded;
}

void CChannelsChart::rebuildValueAxisDivision(int index)
{
    const SChannelCurveData *data = channelDataAt(index);
    if (data)
        plot->setAxisScaleDiv(valueAxis(index), valueAxisDivision(data, valueAxis(index)));
}

void CChannelsChart::refreshCurves(int shiftMs, bool rescale)
{
    if (!plot)
        return;
    if (liveMode == 1 && shiftMs != 0) {
        currentTime = currentTime.addMSecs(shiftMs);
        if (currentTime > end) {
            const QwtAxisId axis = timeAxis();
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
            setupValueAxis(data, valueAxis(i));
            rebuildValueAxisDivision(i);
        }
    }
    for (int i = 0; i < curves.size(); ++i) {
        if (QwtScaleDraw *draw = plot->axisScaleDraw(valueAxis(i))) {
            draw->enableComponent(QwtAbstractScaleDraw::Labels, ValuesAxisSize);
            draw->enableComponent(QwtAbstractScaleDraw::Ticks, ValuesAxisSize);
        }
    }
    plot->replot();
}

void CChannelsChart::scaleFontsForPrint(double factor)
{
    const double s = PlotFontSize;
    const double size = factor == 0 ? s : s / factor;
    const double major = factor == 0 ? 3 : 3 / factor;
    const double width = factor == 0 ? 0 : 1 / factor;
    auto applyTicks = [major](QwtScaleDraw *draw) {
        if (!draw)
            return;
        draw->setTickLength(QwtScaleDiv::MajorTick, major);
        draw->setTickLength(QwtScaleDiv::MediumTick, 0);
        draw->setTickLength(QwtScaleDiv::MinorTick, 0);
    };
    auto applyFont = [size](QWidget *widget) {
        if (!widget)
            return;
        QFont font = widget->font();
        font.setPointSizeF(size);
        widget->setFont(font);
    };
    applyFont(plot->axisWidget(timeAxis()));
    applyTicks(plot->axisScaleDraw(timeAxis()));
    for (int i = 0; i < curves.size(); ++i) {
        if (!curves.at(i)->curveData())
            continue;
        const QwtAxisId axis = valueAxis(i);
        QwtText title = plot->axisTitle(axis);
        QFont titleFont = title.font();
        titleFont.setPointSizeF(size);
        title.setFont(titleFont);
        plot->setAxisTitle(axis, title);
        applyFont(plot->axisWidget(axis));
        applyTicks(plot->axisScaleDraw(axis));
    }
    for (const QList<CCustomPlotMarker *> *list : {&dateMarkers, &workMarkers, &geoMarkers, &warningMarkers}) {
        for (CCustomPlotMarker *marker : *list)
            marker->setFontSizeAndLineWidth(size, width);
    }
    QPen majorPen = grid->majorPen();
    majorPen.setStyle(Qt::DashLine);
    majorPen.setWidthF(width);
    grid->setMajorPen(majorPen);
    QPen minorPen = grid->minorPen();
    minorPen.setStyle(Qt::DotLine);
    minorPen.setWidthF(width);
    grid->setMinorPen(minorPen);
    updateStraightsVisibility();
}

// Print preparation.

void CChannelsChart::showChannelsForPrint(const QList<bool> &shown, int pageWidth, int pageHeight,
                                          QList<quint16> &axisSizes, const QList<quint16> &channelsToLoad,
                                          bool screenLayoutWhenNoPage)
{
    if (!channelsToLoad.isEmpty())
        emit signalLoadChannelData(channelsToLoad);
    for (int i = 0; i < curves.size(); ++i) {
        CChannelCurve *curve = curves.at(i);
        SChannelCurveData *data = curve->curveData();
        if (!data)
            continue;
        const bool on = i < shown.size() && shown.at(i);
        curve->setVisible(on);
        data->visible = on;
        plot->setAxisVisible(valueAxis(i), on);
        if (!on)
            continue;
        setValueAxisColor(valueAxis(i), data->displayColor());
        plot->updateLayout();
        if (const QwtScaleWidget *widget = plot->axisWidget(valueAxis(i)))
            axisSizes.append(quint16(horizontal() ? widget->width() : widget->height()));
    }
    int widthChange = 0;
    int heightChange = 0;
    if (!(screenLayoutWhenNoPage && pageWidth == 0)) {
        const bool hasLegend = plot->legend() != nullptr;
        widthChange = pageWidth - width();
        heightChange = pageHeight - height();
        if (hasLegend && (LegendLocation == 0 || LegendLocation == 1))
            widthChange += legend->width();
        if (hasLegend && (LegendLocation == 2 || LegendLocation == 3))
            heightChange += legend->height();
    }
    updateStraightsVisibility(widthChange, heightChange);
    plot->replot();
}

void CChannelsChart::prepareAxesForPrint(int selectedChannel, int pageWidth, int pageHeight,
                                         QList<quint16> &axisSizes, QList<quint16> channelsToLoad)
{
    QList<bool> shown;
    for (int i = 0; i < curves.size(); ++i)
        shown.append(i == selectedChannel);
    showChannelsForPrint(shown, pageWidth, pageHeight, axisSizes, channelsToLoad, false);
}

void CChannelsChart::prepareCurvesForPrint(QList<bool> channelsVisible, int pageWidth, int pageHeight,
                                           QList<quint16> &axisSizes, QList<quint16> channelsToLoad)
{
    showChannelsForPrint(channelsVisible, pageWidth, pageHeight, axisSizes, channelsToLoad, true);
}

int CChannelsChart::scaleFilterIndex(const QObject *filter) const
{
    for (int k = 0; k < scaleFilters.size(); ++k) {
        if (scaleFilters.at(k) == filter)
            return k;
    }
    return -1;
}

// Channel visibility.

void CChannelsChart::setChannelShown(int index, bool on)
{
    CChannelCurve *curve = curves.at(index);
    SChannelCurveData *data = curve->curveData();
    curve->setVisible(on);
    data->visible = on;
    plot->setAxisVisible(valueAxis(index), on);
    if (on)
        setValueAxisColor(valueAxis(index), data->displayColor());
    plot->replot();
}

void CChannelsChart::checkChannelAction(int index, bool on)
{
    const QList<QAction *> actions = channelsMenu->actions();
    if (index < 0 || index >= actions.size())
        return;
    QSignalBlocker blocker(actions.at(index));
    actions.at(index)->setChecked(on);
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
    setChannelShown(index, on);
    // The channel's own row: titles need not be unique.
    checkChannelAction(index, on);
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
    setChannelShown(index, checked);
    if (ownerKind == 4)
        emit signalChangedVisibleChannel(curve->curveData()->title(), checked);
}

// Gestures on the value axes.

void CChannelsChart::slotScaleWidgetDoubleClicked(QMouseEvent *mouseEvent)
{
    const int index = scaleFilterIndex(sender());
    if (!mouseEvent || index < 0 || index >= curves.size())
        return;
    QwtScaleWidget *widget = plot->axisWidget(valueAxis(index));
    SChannelCurveData *data = curves.at(index)->curveData();
    if (!widget || !data)
        return;
    const QPoint drawTop = widget->mapTo(this, widget->scaleDraw()->pos().toPoint());
    const int top = mapToGlobal(drawTop).y();
    if (mouseEvent->globalPos().y() - top <= 15) {
        showMaxValueEditor(index, plot->mapFromGlobal(mouseEvent->globalPos()));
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
    rebuildValueAxisDivision(index);
    plot->replot();
}

void CChannelsChart::slotScaleWidgetMouseReleased(QMouseEvent *mouseEvent)
{
    if (!mouseEvent || mouseEvent->button() != Qt::RightButton)
        return;
    const int index = scaleFilterIndex(sender());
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
    bool ok = false;
    const double value = text.toDouble(&ok);
    SChannelCurveData *data = channelDataAt(editedAxisIndex);
    // A maximum at or below the channel's smallest value gives no range.
    if (!ok || !std::isfinite(value) || (data && value <= data->minValue)) {
        maxValueEditor->selectAll();
        return;
    }
    maxValueEditor->hide();
    maxValueEditor->clear();
    if (!data)
        return;
    data->userMaximum = value;
    data->maximum = value;
    data->minimum = data->minValue;
    data->hasUserMaximum = true;
    data->automaticAdjustment = false;
    rebuildValueAxisDivision(editedAxisIndex);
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
    rebuildValueAxisDivision(channel);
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
    editChannelsDisplaySettings(menuAxisIndex);
}

void CChannelsChart::slotActionLegend(bool checked)
{
    setLegendVisible(checked);
}

// A choice cannot be cleared: picking the checked entry keeps it checked.
QAction *CChannelsChart::pickedChoice()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return nullptr;
    if (!action->isChecked()) {
        action->setChecked(true);
        return nullptr;
    }
    return action;
}

void CChannelsChart::slotActionLegendLocation(bool)
{
    QAction *action = pickedChoice();
    if (!action)
        return;
    const uint value = action->property(kLegendLocation).toUInt();
    setLegendLocation(int(value));
    writeGlobalSetting(kLegendLocation, value);
}

void CChannelsChart::slotActionOrientation(bool)
{
    QAction *action = pickedChoice();
    if (!action)
        return;
    const uint value = action->property(kOrientation).toUInt();
    setOrientation(Qt::Orientation(value));
    writeGlobalSetting(kOrientation, value);
    if (ownerKind == 4)
        emit signalChangedOrientation(Qt::Orientation(value));
}

void CChannelsChart::slotActionFullScreen(bool checked)
{
    emit signalFullScreenModeChanged(checked);
}

void CChannelsChart::slotActionValuesAxisSize(bool)
{
    QAction *action = pickedChoice();
    if (!action)
        return;
    const bool value = action->property(kValuesAxisSize).toBool();
    setStandardValueAxisSize(value);
    writeGlobalSetting(kValuesAxisSize, uint(value));
    if (ownerKind == 4)
        emit signalChangedStandardValueAxisSize(value);
}

void CChannelsChart::slotActionOrientationMarkersText(bool)
{
    QAction *action = pickedChoice();
    if (!action)
        return;
    const uint value = action->property(kOrientationMarkersText).toUInt();
    setOrientationMarkersText(int(value));
    writeGlobalSetting(kOrientationMarkersText, value);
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
        resetZoomer(mainZoomer);
        for (CChannelPlotZoomer *zoomer : qAsConst(axisZoomers))
            resetZoomer(zoomer);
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
    QSettings settings(globalChartSettingsPath(), QSettings::IniFormat);
    auto has = [&chartSettings](int key) { return chartSettings.contains(key); };
    if (has(0) && chartSettings.value(0).toBool() != isLegendVisible())
        setLegendVisible(chartSettings.value(0).toBool());
    if (has(1) && chartSettings.value(1).toInt() != LegendLocation) {
        setLegendLocation(chartSettings.value(1).toInt());
        settings.setValue(QLatin1String(kLegendLocation), LegendLocation);
    }
    if (has(2) && chartSettings.value(2).toBool() != isFullScreenMode()) {
        const bool on = chartSettings.value(2).toBool();
        {
            QSignalBlocker blocker(actionFullScreen);
            actionFullScreen->setChecked(on);
        }
        emit signalFullScreenModeChanged(on);
        updateStraightsVisibility();
    }
    if (has(3) && chartSettings.value(3).toInt() != Orientation) {
        setOrientation(Qt::Orientation(chartSettings.value(3).toInt()));
        settings.setValue(QLatin1String(kOrientation), Orientation);
    }
    if (has(4) && chartSettings.value(4).toInt() != OrientationMarkersText) {
        setOrientationMarkersText(chartSettings.value(4).toInt());
        settings.setValue(QLatin1String(kOrientationMarkersText), OrientationMarkersText);
    }
    if (has(5) && chartSettings.value(5).toInt() != AlignmentMarkersText) {
        AlignmentMarkersText = chartSettings.value(5).toInt();
        updateStraightsVisibility();
        plot->replot();
        settings.setValue(QLatin1String(kAlignmentMarkersText), AlignmentMarkersText);
    }
    if (has(6) && chartSettings.value(6).toBool() != ValuesAxisSize) {
        setStandardValueAxisSize(chartSettings.value(6).toBool());
        settings.setValue(QLatin1String(kValuesAxisSize), uint(ValuesAxisSize));
    }
    if (has(7) && chartSettings.value(7).toInt() != PlotFontSize) {
        PlotFontSize = quint8(chartSettings.value(7).toInt());
        scaleFontsForPrint(0);
        settings.setValue(QLatin1String(kPlotFontSize), int(PlotFontSize));
    }
    if (has(8) && chartSettings.value(8).toInt() != ChartBackgroundColor) {
        setChartBackgroundColor(chartSettings.value(8).toInt());
        settings.setValue(QLatin1String(kChartBackgroundColor), ChartBackgroundColor);
    }
    if (has(9) && chartSettings.value(9).toInt() != TimeAxisInterval) {
        setTimeAxisInterval(quint16(chartSettings.value(9).toInt()));
        settings.setValue(QLatin1String(kTimeAxisInterval), int(TimeAxisInterval));
    }

    if (listChannelsVisible.size() != curves.size())
        return;
    bool changed = false;
    for (int i = 0; i < curves.size(); ++i) {
        CChannelCurve *curve = curves.at(i);
        SChannelCurveData *data = curve->curveData();
        if (!data || data->visible == listChannelsVisible.at(i))
            continue;
        auto *label = qobject_cast<QwtLegendLabel *>(legend->legendWidget(plot->itemToInfo(curve)));
        if (!label)
            continue;
        const bool on = listChannelsVisible.at(i);
        {
            QSignalBlocker blocker(label);
            label->setChecked(on);
        }
        checkChannelAction(i, on);
        curve->setVisible(on);
        data->visible = on;
        plot->setAxisVisible(valueAxis(i), on);
        if (on)
            setValueAxisColor(valueAxis(i), data->displayColor());
        changed = true;
    }
    if (changed)
        plot->replot();
}

void CChannelsChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The axis gradients and the label layout depend on the size.
    plot->updateLayout();
    updateValueAxesColors();
}

void CChannelsChart::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    plot->updateLayout();
    updateValueAxesColors();
}

} // namespace OXTGui
