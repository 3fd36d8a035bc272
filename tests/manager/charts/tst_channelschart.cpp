/*
 * Drives whole chart widgets through their public calls, menus and mouse events, and checks the
 * plot, axes, legend, zoomers and marker lines that result. A settings root comes first in each
 * test, because a chart reads the global settings file while it is constructed; a test that needs
 * other settings writes them between the two. Tests that depend on pixels show the chart before
 * they take canvas maps or send mouse events, since the layout is not final earlier. The two
 * constructor numbers select archive or live mode and the kind of owner, and they decide which
 * tools and menu entries a chart gets.
 */
#include "chartfixtures.h"
#include "eventwait.h"
#include "hangbound.h"

#include "charts/channelcurve.h"
#include "charts/channelschart.h"
#include "charts/multiaxisplot.h"
#include "charts/plotmarkers.h"
#include "charts/plottools.h"

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_layout.h>
#include <qwt_scale_widget.h>

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QtTest>

using namespace OXTGui;
using namespace ChartFixtures;

namespace {

// Qwt axes work in doubles. Present-day milliseconds since the epoch are about 1.8e12, far below
// 2^53, so the conversion is exact and tests may compare times for equality.
double ms(const QDateTime &t)
{
    return double(t.toMSecsSinceEpoch());
}

// Call it after the settings root exists and before the chart is constructed: the path lies under
// that root, and the chart takes its settings from the file in its constructor. sync() puts the
// values on disk, where settingsFromFile() also reads the raw bytes.
void writeGlobalSettings(const QMap<QString, QVariant> &values)
{
    QSettings settings(globalChartSettingsPath(), QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
    settings.sync();
}

QStringList checkedTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (action->isChecked())
            texts.append(action->text());
    }
    return texts;
}

// Hidden actions are left out and separators become "-", so one list comparison covers the choice
// of entries, their order and their grouping.
QStringList visibleEntries(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (action->isVisible())
            texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

// The legend finds its widgets by the item info that the plot makes from a curve, so the lookup
// goes through itemToInfo(). The result is null when the curve has no entry or its widget is of
// another type.
QwtLegendLabel *legendLabel(CChannelsChart &chart, CChannelCurve *curve)
{
    return qobject_cast<QwtLegendLabel *>(
        chart.plotLegend()->legendWidget(chart.plotWidget()->itemToInfo(curve)));
}

QStringList legendTexts(CChannelsChart &chart)
{
    QStringList texts;
    const QList<QWidget *> widgets = chart.plotLegend()->findChildren<QWidget *>();
    // In the order of the legend's layout.
    QList<QwtLegendLabel *> labels;
    for (QWidget *w : widgets) {
        if (auto *label = qobject_cast<QwtLegendLabel *>(w))
            labels.append(label);
    }
    // findChildren() does not follow the layout, so the labels are sorted by row and then by
    // column. The positions mean something only once the legend has been laid out; before the
    // chart is shown only the number of texts can be relied on.
    std::sort(labels.begin(), labels.end(), [](QwtLegendLabel *a, QwtLegendLabel *b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    for (QwtLegendLabel *label : labels)
        texts.append(label->data().title().text());
    return texts;
}

const QwtScaleDiv &timeDiv(CChannelsChart &chart)
{
    // setAxisScale() only records a new scale; updateAxes() turns it into the scale division read
    // here. The returned reference points into the plot, so a caller that wants to compare before
    // and after must take a copy.
    chart.plotWidget()->updateAxes();
    return chart.plotWidget()->axisScaleDiv(chart.chartAxes().timeAxis());
}

void showChart(CChannelsChart &chart, int width = 1000, int height = 500)
{
    chart.resize(width, height);
    chart.show();
    // A failed QVERIFY returns from this helper only, and the calling test goes on. The layout
    // update and replot after it settle the canvas geometry, which canvasMap() and the mouse
    // positions in the tests depend on.
    QVERIFY(QTest::qWaitForWindowExposed(&chart, OXTTest::kHangMs));
    chart.plotWidget()->updateLayout();
    chart.plotWidget()->replot();
}

} // namespace

class TestChannelsChart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void newChartWithoutSettingsFile();
    void settingsFromFile_data();
    void settingsFromFile();
    void singleDeviceChartMenu();
    void threeChannels_data();
    void threeChannels();
    void addChannelFlags();
    void hiddenChannel();
    void legendGivesWayToANarrowPlot();
    void insertChannelIndexClamped();
    void insertChannelShiftsZoomBases();
    void pannerOfLiveAndSingleDeviceCharts();
    void lookupsAndLists();
    void oneFilterPerValueAxis();
    void displayDialogFromAxisMenu();
    void contextMenuAfterPan();
    void backgroundSchemes();
    void addStraights();
    void visibleWarnings_data();
    void visibleWarnings();
    void straightsVisibility();
    void horizontalTextLayout();
    void verticalTextLayout();
    void verticalOrientationLayout();
    void layoutForPrint();
    void timeInterval();
    void liveWindow_data();
    void liveWindow();
    void pickerMarkerLabel();
    void orientationMarkersText();
    void look();

private:
    // Builds a chart from 10:00 to 12:00 with three sampled channels, in the order Weight,
    // Pressure, Torque, which tests use as value axes 0, 1 and 2. The caller owns the chart and
    // holds it in a QScopedPointer.
    CChannelsChart *threeChannelChart(int liveMode, int ownerKind);
};

void TestChannelsChart::initTestCase()
{
    // QtTest runs this slot before the tests and runs none of them when it fails, so a missing
    // glyph font is reported once, here, instead of as failures in the marker label tests.
    QVERIFY2(loadGlyphFont(), "fonts-font-awesome must be installed");
}

void TestChannelsChart::newChartWithoutSettingsFile()
{
    // Must stand before the chart: globalChartSettingsPath() leads into this root's folder, as
    // checked further down, so the chart finds no settings file and starts from its defaults.
    SSettingsRoot root;
    CChannelsChart chart(0, 2);
    const TMapChartSettings settings = chart.getChartSettings();
    // The keys can be read off settingsFromFile_data(): 1 is the legend location, 4 and 5 the
    // orientation and alignment of marker texts, 6 the value axis size, 7 the font size and 8 the
    // background scheme.
    const TMapChartSettings expected{{0, true}, {1, 1},     {2, false}, {3, 1}, {4, 1},
                                     {5, 0},    {6, true}, {7, 8},     {8, 0}, {9, 10}};
    QCOMPARE(settings, expected);
    // Comparing variants can convert between types, so true and 1 may count as equal in the map
    // comparison above. These two lines pin the stored types themselves.
    QCOMPARE(settings.value(0).type(), QVariant::Bool);
    QCOMPARE(settings.value(7).type(), QVariant::Int);
    QVERIFY(chart.channelCurves().isEmpty());
    // With no channel there is nothing to zoom, pick or pan, so these tools do not exist yet. They
    // appear when channels are added; which ones depends on the chart's mode and owner kind.
    QVERIFY(!chart.mainPlotZoomer());
    QVERIFY(!chart.plotPicker());
    QVERIFY(!chart.plotPanner());
    QVERIFY(chart.valueAxisZoomers().isEmpty());
    QVERIFY(chart.plotPickerMarker());
    QVERIFY(!chart.plotPickerMarker()->isVisible());
    QVERIFY(!chart.isPositionMarkerVisible());
    QVERIFY(chart.isLegendVisible());
    QVERIFY(!chart.isFullScreenMode());
    QCOMPARE(chart.plotWidget()->plotLayout()->legendPosition(), QwtPlot::RightLegend);
    // One hidden value axis and the time axis over the last day.
    QVERIFY(!chart.plotWidget()->isAxisVisible(QwtAxisId(QwtPlot::yLeft, 0)));
    QVERIFY(chart.plotWidget()->isAxisVisible(QwtAxisId(QwtPlot::xBottom, 0)));
    const QwtScaleDiv &div = timeDiv(chart);
    // The axis is in milliseconds, so its length must equal msecsTo() between the two ends, and
    // the default interval is one day of 86400 seconds.
    QCOMPARE(div.upperBound() - div.lowerBound(), double(chart.beginTime().msecsTo(chart.endTime())));
    QCOMPARE(chart.beginTime().secsTo(chart.endTime()), qint64(86400));
    // The constructor never writes the file.
    QVERIFY(!QFile::exists(globalChartSettingsPath()));
    QVERIFY(globalChartSettingsPath().startsWith(root.dir.path() + QStringLiteral("/R-7092/ManagerSettings/FrontSystems/")));
    QVERIFY(globalChartSettingsPath().endsWith(QStringLiteral("/GlobalChartSettings")));
    // Menus in their order, with the chart-wide choices checked.
    QCOMPARE(visibleEntries(chart.chartContextMenu()),
             QStringList({"Legend", "Legend location", "-", "Orientation of chart", "Orientation markers", "-",
                          "Channels", "-", "Values axis size", "-", "Full screen"}));
    QCOMPARE(visibleEntries(chart.chartLegendLocationMenu()),
             QStringList({"On top", "On bottom", "On left", "On right"}));
    QCOMPARE(checkedTexts(chart.chartLegendLocationMenu()), QStringList({"On right"}));
    QCOMPARE(checkedTexts(chart.chartOrientationMenu()), QStringList({"Horizontal"}));
    QCOMPARE(checkedTexts(chart.chartOrientationMarkersMenu()), QStringList({"Horizontal"}));
    QCOMPARE(checkedTexts(chart.chartValuesAxisSizeMenu()), QStringList({"Standard"}));
    QCOMPARE(visibleEntries(chart.valueAxisMenu()), QStringList({"Settings..."}));
    QVERIFY(chart.legendAction()->isChecked());
    QVERIFY(!chart.fullScreenAction()->isChecked());
    // With this policy a right click on the canvas arrives as the customContextMenuRequested
    // signal, which contextMenuAfterPan() emits by hand.
    QCOMPARE(chart.plotWidget()->canvas()->contextMenuPolicy(), Qt::CustomContextMenu);
}

void TestChannelsChart::settingsFromFile_data()
{
    // "file" holds what is written to the settings file, "expected" only the settings worth
    // checking in that row. The expected keys are digits in text form because a QVariantMap has
    // string keys; the test turns them back into numbers.
    QTest::addColumn<QVariantMap>("file");
    QTest::addColumn<int>("ownerKind");
    QTest::addColumn<QVariantMap>("expected");
    QTest::addColumn<QString>("checkedLocation");
    QTest::addColumn<QString>("checkedSize");

    QTest::newRow("legend left") << QVariantMap{{"LegendLocation", 0}} << 2 << QVariantMap{{"1", 0}} << "On left"
                                 << "Standard";
    QTest::newRow("12 pt dark archive") << QVariantMap{{"PlotFontSize", 12}, {"ChartBackgroundColor", 1}} << 2
                                        << QVariantMap{{"7", 12}, {"8", 1}} << "On right" << "Standard";
    // Owner kind 4 does not take the font size and background of the file: the same two entries
    // that change the archive chart above leave 8 and 0 here.
    QTest::newRow("12 pt dark single-device") << QVariantMap{{"PlotFontSize", 12}, {"ChartBackgroundColor", 1}} << 4
                                              << QVariantMap{{"7", 8}, {"8", 0}} << "On right" << "Standard";
    // A dark trends cell leaves the archive charts light, and the archive's
    // scheme never reaches the trends.
    QTest::newRow("dark trends, archive chart") << QVariantMap{{"TrendsChartBackgroundColor", 1}} << 2
                                                << QVariantMap{{"8", 0}} << "On right" << "Standard";
    QTest::newRow("dark trends, trends chart") << QVariantMap{{"TrendsChartBackgroundColor", 1}} << 3
                                               << QVariantMap{{"8", 1}} << "On right" << "Standard";
    QTest::newRow("dark archive, trends chart") << QVariantMap{{"ChartBackgroundColor", 1}} << 3
                                                << QVariantMap{{"8", 0}} << "On right" << "Standard";
    // The entry is the text "false" and must still come out as a false boolean, which checks the
    // narrow axis size in the menu.
    QTest::newRow("axis size as text") << QVariantMap{{"ValuesAxisSize", "false"}} << 3
                                       << QVariantMap{{"6", false}} << "On right" << "Narrow";
    QTest::newRow("seven keys, no interval")
        << QVariantMap{{"LegendLocation", 3},         {"Orientation", 1},       {"ValuesAxisSize", true},
                       {"OrientationMarkersText", 2}, {"AlignmentMarkersText", 1}, {"PlotFontSize", 10},
                       {"ChartBackgroundColor", 1}}
        << 2 << QVariantMap{{"1", 3}, {"4", 2}, {"5", 1}, {"7", 10}, {"8", 1}, {"9", 10}} << "On top" << "Standard";
    // Text that is no number converts to 0, and that 0 is stored as it is instead of the default
    // 8. The test skips its font check for such a value.
    QTest::newRow("not a number") << QVariantMap{{"PlotFontSize", "big"}} << 2 << QVariantMap{{"7", 0}}
                                  << "On right" << "Standard";
}

void TestChannelsChart::settingsFromFile()
{
    QFETCH(QVariantMap, file);
    QFETCH(int, ownerKind);
    QFETCH(QVariantMap, expected);
    QFETCH(QString, checkedLocation);
    QFETCH(QString, checkedSize);
    SSettingsRoot root;
    writeGlobalSettings(file);
    // The raw bytes are kept from before the chart exists and compared at the end, so even a
    // rewrite of the file with the same values in another order would be noticed.
    const QByteArray before = [] {
        QFile f(globalChartSettingsPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Owner kind 2 is the archive chart and runs with live mode 0; the other kinds in the table
    // run with live mode 1.
    CChannelsChart chart(ownerKind == 2 ? 0 : 1, ownerKind);
    const TMapChartSettings settings = chart.getChartSettings();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(settings.value(it.key().toInt()), it.value());
    QCOMPARE(checkedTexts(chart.chartLegendLocationMenu()), QStringList(checkedLocation));
    QCOMPARE(checkedTexts(chart.chartValuesAxisSizeMenu()), QStringList(checkedSize));
    // The stored location numbers are Qwt's own legend positions: 0 left, 1 right, 2 bottom, 3
    // top. That is why a 3 in the file checks "On top" in the menu.
    QCOMPARE(int(chart.plotWidget()->plotLayout()->legendPosition()), settings.value(1).toInt());
    // A point size must be above 0 for a font to take it, so the row with an unreadable size is
    // left out of this comparison.
    if (settings.value(7).toInt() > 0)
        QCOMPARE(chart.plotWidget()->axisWidget(QwtAxisId(QwtPlot::xBottom, 0))->font().pointSize(),
                 settings.value(7).toInt());
    const QColor canvas = chart.plotWidget()->canvasBackground().color();
    QCOMPARE(canvas, settings.value(8).toInt() == 1 ? QColor("#505050") : QColor(Qt::white));
    QFile f(globalChartSettingsPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

void TestChannelsChart::singleDeviceChartMenu()
{
    SSettingsRoot root;
    CChannelsChart chart(1, 4);
    // For owner kind 4 the two legend entries and the orientation of markers are hidden. The
    // separator that follows the legend entries stays visible, so the list begins with "-".
    QCOMPARE(visibleEntries(chart.chartContextMenu()),
             QStringList({"-", "Orientation of chart", "-", "Channels", "-", "Values axis size", "-", "Full screen"}));
}

CChannelsChart *TestChannelsChart::threeChannelChart(int liveMode, int ownerKind)
{
    auto *chart = new CChannelsChart(liveMode, ownerKind);
    const double t0 = ms(at("10:00"));
    chart->setTimeInterval(at("10:00"), at("12:00"));
    chart->addChannel(sampledChannel("Weight", t0, 120, 100, Qt::red), {true});
    chart->addChannel(sampledChannel("Pressure", t0, 120, 20, Qt::darkGreen), {true});
    chart->addChannel(sampledChannel("Torque", t0, 120, 5, Qt::blue), {true});
    return chart;
}

void TestChannelsChart::threeChannels_data()
{
    // In the orientation column 1 means a horizontal and 2 a vertical chart, as the test's own
    // comparison with 1 shows.
    QTest::addColumn<int>("liveMode");
    QTest::addColumn<int>("ownerKind");
    QTest::addColumn<int>("orientation");
    QTest::newRow("archive horizontal") << 0 << 2 << 1;
    QTest::newRow("live horizontal") << 1 << 3 << 1;
    QTest::newRow("archive vertical") << 0 << 2 << 2;
    QTest::newRow("live vertical") << 1 << 3 << 2;
}

void TestChannelsChart::threeChannels()
{
    QFETCH(int, liveMode);
    QFETCH(int, ownerKind);
    QFETCH(int, orientation);
    SSettingsRoot root;
    // The orientation goes in through the settings file, because the chart takes it over while it
    // is constructed, before its axes are assigned to channels.
    writeGlobalSettings({{"Orientation", orientation}});
    QScopedPointer<CChannelsChart> chart(threeChannelChart(liveMode, ownerKind));
    CMultiAxisPlot *plot = chart->plotWidget();
    const bool horizontal = orientation == 1;
    // A horizontal chart stacks its value axes on the left and a vertical one along the top. Three
    // channels therefore give three axes there, while the unused one of the two positions keeps a
    // single axis.
    const int valuePosition = horizontal ? QwtPlot::yLeft : QwtPlot::xTop;
    QCOMPARE(plot->axesCount(valuePosition), 3);
    QCOMPARE(plot->axesCount(horizontal ? QwtPlot::xTop : QwtPlot::yLeft), 1);
    for (int k = 0; k < 3; ++k) {
        CChannelCurve *curve = chart->channelCurves().at(k);
        QCOMPARE(curve->plot(), plot);
        if (horizontal) {
            QCOMPARE(plot->itemYAxis(curve), QwtAxisId(QwtPlot::yLeft, k));
            QCOMPARE(plot->itemXAxis(curve), QwtAxisId(QwtPlot::xBottom, 0));
        } else {
            QCOMPARE(plot->itemXAxis(curve), QwtAxisId(QwtPlot::xTop, k));
            QCOMPARE(plot->itemYAxis(curve), QwtAxisId(QwtPlot::yLeft, 0));
        }
        QVERIFY(plot->isAxisVisible(QwtAxisId(valuePosition, k)));
        // The value axis is titled with the channel (its last value in trends).
        const QString title = plot->axisTitle(QwtAxisId(valuePosition, k)).text();
        // A live chart puts the last value between name and unit, as in "Weight (W), 12.5 kN",
        // which does not start with the plain title "Weight (W), kN". The second alternative
        // accepts such titles by the channel's name.
        QVERIFY2(title.startsWith(curve->curveData()->title()) || title.startsWith(curve->curveData()->name), qPrintable(title));
        QCOMPARE(plot->axisTitle(QwtAxisId(valuePosition, k)).font().bold(), true);
        QCOMPARE(chart->chartChannelsMenu()->actions().at(k)->text(), curve->curveData()->title());
        QVERIFY(legendLabel(*chart, curve));
    }
    QCOMPARE(chart->chartChannelsMenu()->actions().size(), 3);
    QCOMPARE(legendTexts(*chart).size(), 3);
    QCOMPARE(chart->valueAxisFilters().size(), 3);
    if (liveMode == 0) {
        QVERIFY(chart->mainPlotZoomer());
        // The main zoomer covers channel 0 together with the time axis. Each further channel has a
        // zoomer of its own, so three channels give two, and the zoomer at index i belongs to
        // value axis i + 1.
        QCOMPARE(chart->valueAxisZoomers().size(), 2);
        QVERIFY(!chart->plotPicker());
        const CChannelPlotZoomer *second = chart->valueAxisZoomers().at(1);
        if (horizontal) {
            // Besides its value axis the additional zoomer is bound to an axis that carries
            // neither time nor a channel: the top one in a horizontal chart, the right one in a
            // vertical chart. Zooming with it does not touch the time axis a second time.
            QCOMPARE(second->xAxisId(), QwtAxisId(QwtPlot::xTop, 0));
            QCOMPARE(second->yAxisId(), QwtAxisId(QwtPlot::yLeft, 2));
        } else {
            QCOMPARE(second->xAxisId(), QwtAxisId(QwtPlot::xTop, 2));
            QCOMPARE(second->yAxisId(), QwtAxisId(QwtPlot::yRight, 0));
        }
    } else {
        // Live charts get a picker instead of zoomers. It sits on the axes of the first channel,
        // and in a vertical chart that means the top value axis and the left time axis.
        QVERIFY(!chart->mainPlotZoomer());
        QVERIFY(chart->valueAxisZoomers().isEmpty());
        QVERIFY(chart->plotPicker());
        QCOMPARE(chart->plotPicker()->xAxisId(), QwtAxisId(horizontal ? QwtPlot::xBottom : QwtPlot::xTop, 0));
        QCOMPARE(chart->plotPicker()->yAxisId(), QwtAxisId(QwtPlot::yLeft, 0));
    }
    QVERIFY(chart->plotPanner());
    // The time axis: begin on the left, or at the top with end at the bottom.
    const QwtScaleDiv &time = timeDiv(*chart);
    if (horizontal) {
        QCOMPARE(time.lowerBound(), ms(at("10:00")));
        QCOMPARE(time.upperBound(), ms(at("12:00")));
    } else {
        QCOMPARE(chart->chartAxes().timeAxis(), QwtAxisId(QwtPlot::yLeft, 0));
        // The vertical time axis runs backwards, with the end as its lower bound. Qwt puts the
        // lower bound of a left axis at the bottom, so the beginning appears at the top.
        QCOMPARE(time.lowerBound(), ms(at("12:00")));
        QCOMPARE(time.upperBound(), ms(at("10:00")));
        showChart(*chart);
        const QwtScaleMap map = plot->canvasMap(QwtPlot::yLeft);
        // Pixel rows grow downwards, so the earlier time must have the smaller coordinate. The
        // chart was shown first because the map needs a laid-out canvas.
        QVERIFY(map.transform(ms(at("10:00"))) < map.transform(ms(at("12:00"))));
    }
}

void TestChannelsChart::addChannelFlags()
{
    SSettingsRoot root;
    CChannelsChart chart(0, 2);
    // Grid and dates are set against the defaults of a test that only adds channels: the single
    // flag below must switch the grid back on, while the dates, which it does not reach, must stay
    // visible.
    chart.slotChangeVisiblePlotGrid(false);
    chart.slotChangeVisibleStraightsDate(true);
    chart.addChannel(channel("Weight"), {true});
    QVERIFY(chart.plotGrid()->isVisible());
    QVERIFY(!chart.isEveryHour());
    QVERIFY(chart.areDatesVisible());
    QVERIFY(!chart.areWorksVisible());

    // No flag at all leaves every setting as it is.
    chart.addChannel(channel("Pressure"), {});
    QVERIFY(chart.plotGrid()->isVisible());
    QCOMPARE(chart.channelCurves().size(), 2);

    QSignalSpy added(&chart, &CChannelsChart::signalAddedChannel);
    chart.setTimeInterval(at("10:00"), at("11:00"));
    // A null record adds no curve and sends no signal, but its flags still apply: the first hides
    // the grid and the second turns on the every-hour division.
    chart.addChannel(nullptr, {false, true});
    QVERIFY(!chart.plotGrid()->isVisible());
    QVERIFY(chart.isEveryHour());
    QCOMPARE(chart.channelCurves().size(), 2);
    QCOMPARE(added.count(), 0);
    // The interval was set again with the every-hour division.
    const QwtScaleDiv &div = chart.plotWidget()->axisScaleDiv(chart.chartAxes().timeAxis());
    QCOMPARE(div.lowerBound(), ms(at("10:00")));
    // The division may end on a later hour than the interval, so the upper bound is only required
    // to reach 11:00.
    QVERIFY(div.upperBound() >= ms(at("11:00")));
    QVERIFY(!div.ticks(QwtScaleDiv::MajorTick).isEmpty());
    QVERIFY(div.ticks(QwtScaleDiv::MajorTick).size() <= 26);

    // The record's maximum is the user's maximum; manual ranges keep it.
    SChannelCurveData *manual = channel("Torque");
    // Range and mode are set before the record is handed over, because addChannel() copies the
    // maximum 40 into userMaximum and sends the same numbers with its signal.
    manual->automaticAdjustment = false;
    manual->maximum = 40;
    chart.addChannel(manual, {});
    QCOMPARE(manual->userMaximum, 40.0);
    QVERIFY(manual->hasUserMaximum);
    QCOMPARE(added.count(), 1);
    // The signal carries the index of the new curve, 2 after the two curves already there, and
    // then the display info that a settings dialog would need.
    QCOMPARE(added.at(0).at(0).toInt(), 2);
    const auto info = added.at(0).at(1).value<CFormChannelsDisplaySettings::SChannelDisplayInfo>();
    QCOMPARE(info.title, manual->title());
    QCOMPARE(info.maximum, 40.0);
    QVERIFY(!info.automaticAdjustment);
}

void TestChannelsChart::hiddenChannel()
{
    SSettingsRoot root;
    CChannelsChart chart(0, 2);
    chart.addChannel(channel("Weight"), {true});
    // The last argument makes the channel invisible. It still takes an index and a value axis, and
    // its legend and menu entries exist but are unchecked, so the user can switch it on later
    // without renumbering the others.
    chart.addChannel(channel("Hidden", "m", Qt::gray, false), {true});
    CMultiAxisPlot *plot = chart.plotWidget();
    QVERIFY(plot->isAxisVisible(QwtAxisId(QwtPlot::yLeft, 0)));
    QVERIFY(!plot->isAxisVisible(QwtAxisId(QwtPlot::yLeft, 1)));
    QVERIFY(!chart.channelCurves().at(1)->isVisible());
    QVERIFY(legendLabel(chart, chart.channelCurves().at(0))->isChecked());
    QVERIFY(!legendLabel(chart, chart.channelCurves().at(1))->isChecked());
    QVERIFY(chart.chartChannelsMenu()->actions().at(0)->isChecked());
    QVERIFY(!chart.chartChannelsMenu()->actions().at(1)->isChecked());
}

// A legend beside the plot shows its entries' whole texts where the plot has
// room; in a plot too narrow for them the chart still narrows, the entries
// are elided with their texts as tooltips, the legend does not scroll
// sideways, and a click on an entry still hides its channel.
void TestChannelsChart::legendGivesWayToANarrowPlot()
{
    SSettingsRoot root;
    CChannelsChart chart(1, 3);
    chart.addChannel(channel(QStringLiteral("Давление на манифольде (P)"), QStringLiteral("МПа")), {true});
    chart.addChannel(channel(QStringLiteral("Weight")), {true});
    chart.resize(1200, 400);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart, OXTTest::kHangMs));
    QwtLegendLabel *pressure = legendLabel(chart, chart.channelCurves().at(0));
    const QString title = pressure->text().text();
    QVERIFY(title.startsWith(QStringLiteral("Давление на манифольде (P)")));
    // A label at least as wide as its size hint shows its whole text; below that width the text
    // has to be elided. The lambda reads the label anew on each call, which lets the waiting
    // checks follow a resize.
    const auto whole = [&]() { return pressure->width() >= pressure->sizeHint().width(); };
    OXT_TRY_VERIFY(whole());
    QVERIFY(pressure->toolTip().isEmpty());

    // As narrow as the chart goes: the entries do not hold it wider.
    chart.resize(chart.minimumSizeHint().width(), 400);
    OXT_TRY_COMPARE(chart.width(), chart.minimumSizeHint().width());
    OXT_TRY_VERIFY(!whole());
    QCOMPARE(pressure->toolTip(), title);
    QVERIFY(!chart.plotLegend()->horizontalScrollBar()->isVisible());
    // The legend must stay inside the plot, and the label's visible part must be as wide as the
    // label, so that nothing is cut off at the side even without a horizontal scroll bar.
    QVERIFY(chart.plotWidget()->rect().contains(chart.plotLegend()->geometry()));
    QVERIFY(pressure->visibleRegion().boundingRect().width() == pressure->width());
    QTest::mouseClick(pressure, Qt::LeftButton);
    QVERIFY(!pressure->isChecked());
    QVERIFY(!chart.channelCurves().at(0)->isVisible());

    // Widening again must undo both effects: the text is whole and the tooltip, which exists only
    // to stand in for an elided text, is empty.
    chart.resize(1200, 400);
    OXT_TRY_VERIFY(whole());
    QVERIFY(pressure->toolTip().isEmpty());
}

void TestChannelsChart::insertChannelIndexClamped()
{
    SSettingsRoot root;
    CChannelsChart chart(1, 3);
    QSignalSpy added(&chart, &CChannelsChart::signalAddedChannel);
    chart.insertChannel(0, nullptr);
    QCOMPARE(added.count(), 0);
    // Indexes are clamped to 0..count. Weight goes to 0 in the empty chart, Pressure with -5 to 0
    // in front of it, and Torque with 99 to 2, the end. This gives the order Pressure, Weight,
    // Torque, and the signals report the clamped index.
    chart.insertChannel(-5, channel("Weight"));
    QVERIFY(chart.plotPicker());
    QVERIFY(chart.plotPanner());
    chart.insertChannel(-5, channel("Pressure"));
    chart.insertChannel(99, channel("Torque"));
    QCOMPARE(added.count(), 3);
    QCOMPARE(added.at(1).at(0).toInt(), 0);
    QCOMPARE(added.at(2).at(0).toInt(), 2);
    QCOMPARE(chart.channelTitles(),
             QStringList({"Pressure (P), bar", "Weight (W), bar", "Torque (T), bar"}));
    // Live charts pan the time axis only.
    for (int k = 0; k < 3; ++k)
        QVERIFY(!chart.plotPanner()->isAxisEnabled(QwtAxisId(QwtPlot::yLeft, k)));
    QVERIFY(chart.plotPanner()->isAxisEnabled(QwtAxisId(QwtPlot::xBottom, 0)));
}

void TestChannelsChart::insertChannelShiftsZoomBases()
{
    SSettingsRoot root;
    CChannelsChart chart(0, 2);
    const double t0 = ms(at("10:00"));
    chart.setTimeInterval(at("10:00"), at("12:00"));
    chart.addChannel(sampledChannel("Weight", t0, 120, 100, Qt::red), {true});
    chart.addChannel(sampledChannel("Pressure", t0, 120, 20, Qt::darkGreen), {true});
    CMultiAxisPlot *plot = chart.plotWidget();
    // Held by value, because inserting a channel at 0 rearranges the divisions in the plot, and
    // the old range of axis 0 is needed afterwards to compare with axis 1.
    const QwtScaleDiv oldAxis0 = plot->axisScaleDiv(QwtAxisId(QwtPlot::yLeft, 0));
    SChannelCurveData *d = sampledChannel("Depth", t0, 120, 1000, Qt::blue);
    // The fixed range 500 to 5000 is far from the other channels' ranges, so a zoom base taken
    // from the wrong axis would be noticed.
    d->automaticAdjustment = false;
    d->maximum = 5000;
    d->minimum = 500;
    chart.insertChannel(0, d);

    QCOMPARE(chart.channelCurves().size(), 3);
    QCOMPARE(chart.channelCurves().at(0)->curveData(), d);
    QCOMPARE(plot->itemYAxis(chart.channelCurves().at(1)), QwtAxisId(QwtPlot::yLeft, 1));
    QCOMPARE(chart.channelCurves().at(1)->curveData()->name, QStringLiteral("Weight"));
    QCOMPARE(chart.valueAxisZoomers().size(), 2);
    // The former channel 0 keeps its range on axis 1, in its zoomer's base.
    const QRectF weightBase = chart.valueAxisZoomers().at(0)->zoomBase();
    QCOMPARE(weightBase.top(), oldAxis0.lowerBound());
    QCOMPARE(weightBase.bottom(), oldAxis0.upperBound());
    // The main zoomer's base value range is the new channel's axis range.
    const QRectF mainBase = chart.mainPlotZoomer()->zoomBase();
    QCOMPARE(mainBase.top(), 500.0);
    QCOMPARE(mainBase.bottom(), 5000.0);
    QCOMPARE(chart.chartChannelsMenu()->actions().first()->text(), d->title());
    // The chart is shown before the legend is read, since legendTexts() sorts by label positions
    // and those come from the layout.
    chart.resize(900, 500);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart, OXTTest::kHangMs));
    QCOMPARE(legendTexts(chart).first(), d->title());
    QCOMPARE(legendTexts(chart).size(), 3);
}

void TestChannelsChart::pannerOfLiveAndSingleDeviceCharts()
{
    SSettingsRoot root;
    CChannelsChart single(1, 4);
    single.addChannel(channel("Weight"), {true});
    single.addChannel(channel("Pressure"), {true});
    // Owner kind 4 has a picker but no panner, so dragging with the right button does not move its
    // time axis.
    QVERIFY(!single.plotPanner());
    QVERIFY(single.plotPicker());

    QScopedPointer<CChannelsChart> live(threeChannelChart(1, 3));
    showChart(*live);
    CMultiAxisPlot *plot = live->plotWidget();
    const QwtScaleDiv time = plot->axisScaleDiv(live->chartAxes().timeAxis());
    // The divisions are stored by value; references into the plot would show the state after the
    // drag and the comparison would prove nothing.
    QList<QwtScaleDiv> values;
    for (int k = 0; k < 3; ++k)
        values.append(plot->axisScaleDiv(QwtAxisId(QwtPlot::yLeft, k)));
    QWidget *canvas = plot->canvas();
    const QPoint from = canvas->rect().center();
    // The drag goes 80 pixels left and 60 down. Left brings later times into view, so the time
    // axis must start later; the 60 pixels would shift the value axes if the panner were active on
    // them.
    const QPoint to = from + QPoint(-80, 60);
    QTest::mousePress(canvas, Qt::RightButton, Qt::NoModifier, from);
    // The move is built by hand so that it reports the right button as held down, which makes it
    // part of a drag.
    QMouseEvent move(QEvent::MouseMove, to, canvas->mapToGlobal(to), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::RightButton, Qt::NoModifier, to);
    QVERIFY(plot->axisScaleDiv(live->chartAxes().timeAxis()).lowerBound() > time.lowerBound());
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(plot->axisScaleDiv(QwtAxisId(QwtPlot::yLeft, k)).lowerBound(), values.at(k).lowerBound());
        QCOMPARE(plot->axisScaleDiv(QwtAxisId(QwtPlot::yLeft, k)).upperBound(), values.at(k).upperBound());
    }
}

void TestChannelsChart::lookupsAndLists()
{
    SSettingsRoot root;
    CChannelsChart chart(0, 2);
    chart.addChannel(channel("Pressure", "bar", Qt::red), {true});
    chart.addChannel(channel("Hook weight", "t", Qt::green), {true});
    chart.addChannel(channel("Torque", "kN*m", Qt::blue), {true});
    // The lookup ignores blanks around the text but otherwise compares the whole title, including
    // the symbol, the unit and the case of letters: "torque" finds nothing.
    QVERIFY(chart.channelData(QStringLiteral("  Hook weight (H), t ")));
    QCOMPARE(chart.channelData(QStringLiteral("  Hook weight (H), t "))->name, QStringLiteral("Hook weight"));
    QVERIFY(chart.containsChannel(QStringLiteral("Torque (T), kN*m")));
    QVERIFY(!chart.containsChannel(QStringLiteral("torque (T), kN*m")));
    // Indexes outside 0..2 return null instead of reading past the list.
    QVERIFY(!chart.channelDataAt(-1));
    QVERIFY(!chart.channelDataAt(3));
    QCOMPARE(chart.channelDataAt(2)->name, QStringLiteral("Torque"));

    // The entry already in the list must survive: the call appends its texts, names with units but
    // without the symbol.
    QStringList texts{"kept"};
    QList<QColor> colors;
    QList<bool> visibles;
    chart.getChannelsLegendInfo(texts, colors, visibles);
    QCOMPARE(texts, QStringList({"kept", "Pressure, bar", "Hook weight, t", "Torque, kN*m"}));
    QCOMPARE(colors, QList<QColor>({Qt::red, Qt::green, Qt::blue}));
    QCOMPARE(visibles, QList<bool>({true, true, true}));

    QList<QColor> shortColors;
    // The mask chooses the channels by index and may differ from what the chart shows.
    QCOMPARE(chart.visibleChannelsInfo(shortColors, {true, false, true}), QStringList({"Pressure", "Torque"}));
    QCOMPARE(shortColors, QList<QColor>({Qt::red, Qt::blue}));
    shortColors.clear();
    // The text is the first word of the name, "Hook" for "Hook weight". The mask is one entry
    // short, and the channel without an entry is left out.
    QCOMPARE(chart.visibleChannelsInfo(shortColors, {false, true}), QStringList({"Hook"}));
}

void TestChannelsChart::oneFilterPerValueAxis()
{
    SSettingsRoot root;
    QScopedPointer<CChannelsChart> chart(threeChannelChart(0, 2));
    showChart(*chart);
    CMultiAxisPlot *plot = chart->plotWidget();
    // Setting up an axis again must replace nothing and add nothing. If each round installed
    // another event filter, one right click would open the axis menu many times and the count
    // below would exceed 1.
    for (int round = 0; round < 20; ++round) {
        for (int k = 0; k < 3; ++k)
            chart->chartAxes().setupValueAxis(chart->channelDataAt(k), QwtAxisId(QwtPlot::yLeft, k));
    }
    QCOMPARE(chart->valueAxisFilters().size(), 3);
    QSignalSpy shown(chart->valueAxisMenu(), &QMenu::aboutToShow);
    QwtScaleWidget *axis2 = plot->axisWidget(QwtAxisId(QwtPlot::yLeft, 2));
    QTest::mouseRelease(axis2, Qt::RightButton, Qt::NoModifier, axis2->rect().center());
    QCOMPARE(shown.count(), 1);
    // The filter records which axis was clicked. The settings action relies on this index later,
    // when the menu has already closed.
    QCOMPARE(chart->menuAxis(), 2);
    chart->valueAxisMenu()->hide();
    QwtScaleWidget *axis1 = plot->axisWidget(QwtAxisId(QwtPlot::yLeft, 1));
    QTest::mouseRelease(axis1, Qt::RightButton, Qt::NoModifier, axis1->rect().center());
    QCOMPARE(shown.count(), 2);
    QCOMPARE(chart->menuAxis(), 1);
    chart->valueAxisMenu()->hide();
}

void TestChannelsChart::displayDialogFromAxisMenu()
{
    SSettingsRoot root;
    QScopedPointer<CChannelsChart> chart(threeChannelChart(0, 2));
    showChart(*chart);
    CMultiAxisPlot *plot = chart->plotWidget();
    QwtScaleWidget *axis2 = plot->axisWidget(QwtAxisId(QwtPlot::yLeft, 2));
    QTest::mouseRelease(axis2, Qt::RightButton, Qt::NoModifier, axis2->rect().center());
    QVERIFY(chart->valueAxisMenu()->isVisible());
    // Opening the menu was only needed to record axis 2. It is closed again and the action is
    // triggered directly further down.
    chart->valueAxisMenu()->hide();

    // Zoom every tool in once, as a drag on the canvas does.
    QWidget *canvas = plot->canvas();
    const QPoint a = canvas->rect().center() - QPoint(100, 60);
    const QPoint b = canvas->rect().center() + QPoint(100, 60);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, a);
    QMouseEvent move(QEvent::MouseMove, b, canvas->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, b);
    // Index 0 of a zoom stack is the base and 1 the first zoom. One drag on the canvas must move
    // the main and the additional zoomers together, or the axes would no longer fit each other.
    QCOMPARE(chart->mainPlotZoomer()->zoomRectIndex(), 1u);
    QCOMPARE(chart->valueAxisZoomers().at(1)->zoomRectIndex(), 1u);

    QStringList titles;
    int preselected = -1;
    // The dialog runs its own event loop inside trigger(), so the steps that fill it in have to be
    // queued beforehand. The zero timer fires once that loop runs, and the click on OK at its end
    // lets trigger() return.
    QTimer::singleShot(0, chart.data(), [&] {
        auto *dialog = chart->findChild<CFormChannelsDisplaySettings *>();
        QVERIFY(dialog);
        const auto &ui = dialog->form();
        for (int i = 0; i < ui.comboBoxChannel->count(); ++i)
            titles.append(ui.comboBoxChannel->itemText(i));
        preselected = ui.comboBoxChannel->currentIndex();
        ui.tabWidgetSettings->setCurrentIndex(0);
        // The click goes to the left edge of the check box, onto its indicator, because a click on
        // the empty part of a wide check box would not toggle it.
        QTest::mouseClick(ui.checkBoxAutomaticAdjustment, Qt::LeftButton, Qt::NoModifier,
                          QPoint(8, ui.checkBoxAutomaticAdjustment->height() / 2));
        // The old number is selected so that typing replaces it, and Tab leaves the field, which
        // commits the 50 before OK is clicked.
        ui.doubleSpinBoxMaximum->selectAll();
        QTest::keyClicks(ui.doubleSpinBoxMaximum, QStringLiteral("50"));
        QTest::keyClick(ui.doubleSpinBoxMaximum, Qt::Key_Tab);
        QTest::mouseClick(ui.pushButtonOK, Qt::LeftButton);
    });
    chart->settingsAction()->trigger();
    QCOMPARE(titles, chart->channelTitles());
    QCOMPARE(preselected, 2);
    // A changed range makes the old zoom meaningless for that axis, so the zoomers return to their
    // base and the new upper bound 50 shows at once.
    QCOMPARE(chart->mainPlotZoomer()->zoomRectIndex(), 0u);
    QCOMPARE(chart->valueAxisZoomers().at(1)->zoomRectIndex(), 0u);
    const QwtScaleDiv &div = plot->axisScaleDiv(QwtAxisId(QwtPlot::yLeft, 2));
    QCOMPARE(div.upperBound(), 50.0);
    QVERIFY(!chart->channelDataAt(2)->automaticAdjustment);
    QCOMPARE(chart->channelDataAt(2)->maximum, 50.0);
    QVERIFY(chart->channelDataAt(2)->hasUserMaximum);

    // Only a new colour: curve, axis and menu icon, not the division nor the zoom.
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, a);
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, b);
    QCOMPARE(chart->mainPlotZoomer()->zoomRectIndex(), 1u);
    const QwtScaleDiv zoomed = plot->axisScaleDiv(QwtAxisId(QwtPlot::yLeft, 1));
    // Replaces the colour dialog with a function that answers magenta, so no second window waits
    // for input. The chooser is static and would stay for later tests; it is reset as soon as the
    // dialog has closed.
    CFormChannelsDisplaySettings::setColorChooser(
        [](const QColor &, QWidget *, const QString &) { return QColor(Qt::magenta); });
    QTimer::singleShot(0, chart.data(), [&] {
        auto *dialog = chart->findChild<CFormChannelsDisplaySettings *>();
        QVERIFY(dialog);
        const auto &ui = dialog->form();
        ui.tabWidgetSettings->setCurrentIndex(1);
        QTest::mouseClick(ui.pushButtonSelectColor, Qt::LeftButton);
        QTest::mouseClick(ui.pushButtonOK, Qt::LeftButton);
    });
    // The click on axis 1 makes it the menu's axis, so the dialog now opens for Pressure instead
    // of Torque.
    QTest::mouseRelease(plot->axisWidget(QwtAxisId(QwtPlot::yLeft, 1)), Qt::RightButton, Qt::NoModifier,
                        QPoint(5, 5));
    chart->valueAxisMenu()->hide();
    chart->settingsAction()->trigger();
    CFormChannelsDisplaySettings::setColorChooser(nullptr);
    QCOMPARE(chart->mainPlotZoomer()->zoomRectIndex(), 1u);
    QCOMPARE(plot->axisScaleDiv(QwtAxisId(QwtPlot::yLeft, 1)).lowerBound(), zoomed.lowerBound());
    QCOMPARE(plot->axisScaleDiv(QwtAxisId(QwtPlot::yLeft, 1)).upperBound(), zoomed.upperBound());
    QCOMPARE(chart->channelCurves().at(1)->pen().color(), QColor(Qt::magenta));
    const QImage icon = chart->chartChannelsMenu()->actions().at(1)->icon().pixmap(10, 10).toImage();
    // The menu icon is drawn at 10 by 10 pixels and read in the middle, clear of a possible frame.
    QCOMPARE(QColor(icon.pixel(5, 5)), QColor(Qt::magenta));
    const QBrush axisBrush = plot->axisWidget(QwtAxisId(QwtPlot::yLeft, 1))->palette().brush(QPalette::Window);
    QVERIFY(axisBrush.gradient());
    // The axis background is a gradient that ends in a lighter shade of the channel's colour, so
    // it has to be rebuilt when the colour changes.
    QCOMPARE(axisBrush.gradient()->stops().last().second, QColor(Qt::magenta).lighter(150));
}

void TestChannelsChart::contextMenuAfterPan()
{
    SSettingsRoot root;
    QScopedPointer<CChannelsChart> chart(threeChannelChart(0, 2));
    showChart(*chart);
    QWidget *canvas = chart->plotWidget()->canvas();
    const QPoint from = canvas->rect().center();
    const QPoint to = from + QPoint(40, 0);
    QTest::mousePress(canvas, Qt::RightButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, to, canvas->mapToGlobal(to), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::RightButton, Qt::NoModifier, to);
    // The right button both pans and opens the menu. The request that follows a drag must be
    // swallowed, or each pan would end with a menu; the next request, without a drag before it,
    // opens it.
    emit canvas->customContextMenuRequested(to);
    QVERIFY(!chart->chartContextMenu()->isVisible());
    emit canvas->customContextMenuRequested(to);
    QVERIFY(chart->chartContextMenu()->isVisible());
    chart->chartContextMenu()->hide();
}

void TestChannelsChart::backgroundSchemes()
{
    SSettingsRoot root;
    QScopedPointer<CChannelsChart> chart(threeChannelChart(1, 3));
    // The line exists before the scheme changes, so the test sees whether existing markers are
    // recoloured and not only new ones.
    chart->addStraights({at("10:30")}, {"Spud"}, StraightWork, {});
    const QColor pink("#FF34B3");
    QCOMPARE(chart->plotPositionMarker()->linePen().color(), pink);
    QCOMPARE(chart->plotPickerMarker()->linePen().color(), QColor(Qt::black));
    chart->chartAxes().setChartBackgroundColor(1);
    // The position marker keeps its pink in both schemes, while the picker marker and the straight
    // lines switch between black and white to stand out from the canvas.
    QCOMPARE(chart->plotPositionMarker()->linePen().color(), pink);
    QCOMPARE(chart->plotPositionMarker()->linePen().width(), 2);
    QCOMPARE(chart->plotWidget()->canvasBackground().color(), QColor("#505050"));
    QCOMPARE(chart->plotGrid()->majorPen().color(), QColor(Qt::darkGray));
    QCOMPARE(chart->plotPickerMarker()->linePen().color(), QColor(Qt::white));
    QCOMPARE(chart->chartMarkers().straights(StraightWork).first()->straightPen().color(), QColor(Qt::white));
    QVERIFY(chart->channelDataAt(0)->darkBackground);
    // The record learns of the dark background and derives its display colour from it; the curve's
    // pen must be set again from that colour, not from the stored one.
    QCOMPARE(chart->channelCurves().at(0)->pen().color(), chart->channelDataAt(0)->displayColor());
    chart->chartAxes().setChartBackgroundColor(0);
    QVERIFY(!chart->channelDataAt(0)->darkBackground);
    QCOMPARE(chart->plotWidget()->canvasBackground().color(), QColor(Qt::white));
    QCOMPARE(chart->chartMarkers().straights(StraightWork).first()->straightPen().color(), QColor(Qt::black));
}

void TestChannelsChart::addStraights()
{
    SSettingsRoot root;
    CChannelsChart chart(0, 2);
    // Three times but only two texts: the third line is still created, with an empty text.
    chart.addStraights({at("10:00"), at("11:00"), at("12:00")}, {"10.03.2026", "Bit change"}, StraightDate, {});
    QCOMPARE(chart.chartMarkers().straights(StraightDate).size(), 3);
    QCOMPARE(chart.chartMarkers().straights(StraightDate).at(2)->fullText(), QString());
    QCOMPARE(chart.chartMarkers().straights(StraightDate).at(1)->fullText(), QStringLiteral("Bit change"));
    const CCustomPlotMarker *m = chart.chartMarkers().straights(StraightDate).first();
    // The time is stored in both coordinates, so the same marker fits a time axis that runs across
    // or down the chart. The separate line marker has to follow.
    QCOMPARE(m->xValue(), ms(at("10:00")));
    QCOMPARE(m->yValue(), ms(at("10:00")));
    QCOMPARE(m->lineMarker()->xValue(), ms(at("10:00")));
    QCOMPARE(m->plot(), chart.plotWidget());
    QCOMPARE(m->lineMarker()->plot(), chart.plotWidget());

    // Warnings are sorted by time and keep their texts: 12:00 c, 10:00 a, 11:00 b become a, b, c.
    // Codes belong to the input order, so 0 goes to c and 1 to a, and b is left without one.
    chart.addStraights({at("12:00"), at("10:00"), at("11:00")}, {"c", "a", "b"}, StraightWarning, {0, 1});
    QStringList order;
    for (const CCustomPlotMarker *w : chart.chartMarkers().straights(StraightWarning))
        order.append(w->fullText());
    QCOMPARE(order, QStringList({"a", "b", "c"}));
    // The code list was one short: the last warning belongs to no channel.
    QCOMPARE(quint16(chart.chartMarkers().straights(StraightWarning).at(1)->channelIndex()), quint16(65535));
    // 7 is no known kind. The call must leave the existing lists alone, here the three dates.
    chart.addStraights({at("12:00")}, {"x"}, 7, {});
    QCOMPARE(chart.chartMarkers().straights(StraightDate).size(), 3);
}

void TestChannelsChart::visibleWarnings_data()
{
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("apart") << QStringList{"10:00", "10:30", "11:00", "11:30"} << QList<int>{0, 0, 0, 0}
                           << QStringList{"10:00", "10:30", "11:00", "11:30"};
    // Two warnings of one channel in a row mark the start and end of an interval. Channel 0 holds
    // 10:00 to 11:00, so channel 1's interval from 10:30 to 11:30 overlaps it and is left out
    // whole.
    QTest::newRow("overlap across channels") << QStringList{"10:00", "11:00", "10:30", "11:30"}
                                             << QList<int>{0, 0, 1, 1} << QStringList{"10:00", "11:00"};
    // Sharing one moment already counts as overlap: the second interval starts at 10:30, where the
    // first ends, and is left out.
    QTest::newRow("touching") << QStringList{"10:00", "10:30", "10:30", "11:00"} << QList<int>{0, 0, 1, 1}
                              << QStringList{"10:00", "10:30"};
    // Channel 1 has a start at 09:00 and no end, so its interval stays open and covers both later
    // intervals of channel 0.
    QTest::newRow("lone start has no end") << QStringList{"09:00", "10:00", "10:30", "11:00", "11:30"}
                                           << QList<int>{1, 0, 0, 0, 0} << QStringList{"09:00"};
    // Channel 2 is hidden, so its warning at 09:00 drops out. The code 65535 stands for no
    // channel: such warnings are shown whether they fall inside an interval, as at 10:15, or after
    // it.
    QTest::newRow("hidden channel, unbound between") << QStringList{"09:00", "10:00", "10:15", "10:30", "11:00"}
                                                     << QList<int>{2, 0, 65535, 0, 65535}
                                                     << QStringList{"10:00", "10:15", "10:30", "11:00"};
    // Only three curves exist, so code 9 names none of them; the warning is shown like one without
    // a channel and does not disturb the interval around it.
    QTest::newRow("code outside the curves") << QStringList{"10:00", "10:30", "11:00"} << QList<int>{0, 9, 0}
                                             << QStringList{"10:00", "10:30", "11:00"};
}

void TestChannelsChart::visibleWarnings()
{
    QFETCH(QStringList, times);
    QFETCH(QList<int>, codes);
    QFETCH(QStringList, shown);
    SSettingsRoot root;
    CChannelsChart chart(0, 2);
    chart.addChannel(channel("Weight"), {true});
    chart.addChannel(channel("Pressure"), {true});
    chart.addChannel(channel("Hidden", "m", Qt::gray, false), {true});
    QList<QDateTime> when;
    QList<quint16> codes16;
    for (int i = 0; i < times.size(); ++i) {
        when.append(at(times.at(i)));
        codes16.append(quint16(codes.at(i)));
    }
    // The times also serve as the texts, so the result list tells directly which markers were
    // chosen.
    chart.addStraights(when, times, StraightWarning, codes16);
    QStringList result;
    for (const CCustomPlotMarker *m : chart.chartMarkers().visibleWarningMarkers())
        result.append(m->fullText());
    QCOMPARE(result, shown);
    // The choice above does not depend on the switch. Once warnings are switched on, the number of
    // visible markers must equal the number chosen.
    chart.slotChangeVisibleStraightsWarning(true);
    int visible = 0;
    for (const CCustomPlotMarker *m : chart.chartMarkers().straights(StraightWarning))
        visible += m->isVisible() ? 1 : 0;
    QCOMPARE(visible, shown.size());
}

void TestChannelsChart::straightsVisibility()
{
    SSettingsRoot root;
    CChannelsChart chart(0, 2);
    chart.setTimeInterval(at("09:00"), at("13:00"));
    showChart(chart);
    chart.addStraights({at("10:00")}, {"10.03.2026"}, StraightDate, {});
    chart.addStraights({at("11:00"), at("10:30")}, {"w11", "w1030"}, StraightWork, {});
    chart.addStraights({at("10:45"), at("11:00")}, {"g1045", "g11"}, StraightGeo, {});
    // This warning belongs to no channel, so neither a hidden channel nor an overlap can hide it;
    // when it is still invisible at the end, the switch is the reason.
    chart.addStraights({at("12:00")}, {"warn"}, StraightWarning, {65535});
    chart.updateStraightsVisibility();
    // Runs over the kinds as consecutive numbers from StraightDate to StraightWarning. The line
    // marker is a plot item of its own and must be hidden along with its label.
    for (int kind = StraightDate; kind <= StraightWarning; ++kind) {
        for (const CCustomPlotMarker *m : chart.chartMarkers().straights(kind)) {
            QVERIFY(!m->isVisible());
            QVERIFY(!m->lineMarker()->isVisible());
        }
    }
    chart.slotChangeVisibleStraightsWork(true);
    chart.slotChangeVisibleStraightsGeo(true);
    chart.slotChangeVisibleStraightsDate(true);
    // Works and geo objects in time order, of equal times the later added first;
    // their labels stack in that order.
    QList<CCustomPlotMarker *> all;
    all << chart.chartMarkers().straights(StraightWork) << chart.chartMarkers().straights(StraightGeo);
    std::sort(all.begin(), all.end(), [](CCustomPlotMarker *a, CCustomPlotMarker *b) {
        return a->xValue() < b->xValue();
    });
    for (CCustomPlotMarker *m : all)
        QVERIFY(m->isVisible());
    const CCustomPlotMarker *w11 = chart.chartMarkers().straights(StraightWork).at(0);
    const CCustomPlotMarker *g11 = chart.chartMarkers().straights(StraightGeo).at(1);
    // Same time: the geo object came later and is laid out first.
    QVERIFY(w11->level() > g11->level());
    QVERIFY(!chart.chartMarkers().straights(StraightWarning).first()->isVisible());
}

void TestChannelsChart::horizontalTextLayout()
{
    SSettingsRoot root;
    CChannelsChart chart(0, 2);
    chart.setTimeInterval(at("10:00"), at("12:00"));
    showChart(chart);
    const QwtScaleMap map = chart.plotWidget()->canvasMap(QwtPlot::xBottom);
    const double t = ms(at("11:00"));
    // One pixel to the right of the first time, converted back to a time, so the two labels are
    // sure to collide. The extra millisecond below makes up for cutting the double to a whole
    // number.
    const double t1 = map.invTransform(map.transform(t) + 1);
    chart.addStraights({QDateTime::fromMSecsSinceEpoch(qint64(t)), QDateTime::fromMSecsSinceEpoch(qint64(t1) + 1)},
                       {"Drilling", "Tripping"}, StraightWork, {});
    // Near the right edge: the label goes left, glyph on the right.
    const double edge = map.invTransform(map.pDist() + map.p1() - 20);
    chart.addStraights({QDateTime::fromMSecsSinceEpoch(qint64(edge))}, {"Cementing the casing string"},
                       StraightWork, {});
    chart.slotChangeVisibleStraightsWork(true);
    const auto &works = chart.chartMarkers().straights(StraightWork);
    // Colliding labels are stacked: the first keeps row 0 and the second moves to row 1. For
    // horizontal text the level is a row number.
    QCOMPARE(works.at(0)->level(), 0);
    QCOMPARE(works.at(1)->level(), 1);
    QCOMPARE(works.at(0)->labelAlignment(), Qt::AlignRight | Qt::AlignTop);
    QCOMPARE(works.at(0)->lineStyle(), QwtPlotMarker::VLine);
    QCOMPARE(works.at(0)->lineMarker()->lineStyle(), QwtPlotMarker::VLine);
    QVERIFY(works.at(2)->glyphOnRight());
    QCOMPARE(works.at(2)->labelAlignment(), Qt::AlignLeft | Qt::AlignTop);
    QCOMPARE(works.at(2)->shownText(), works.at(2)->fullText());

    // Always to the right: no label switches sides.
    chart.setAlignmentMarkersText(1);
    chart.updateStraightsVisibility();
    QCOMPARE(works.at(1)->level(), 1);
    for (const CCustomPlotMarker *m : works) {
        QVERIFY(!m->glyphOnRight());
        QCOMPARE(m->labelAlignment(), Qt::AlignRight | Qt::AlignTop);
    }
}

void TestChannelsChart::verticalTextLayout()
{
    SSettingsRoot root;
    writeGlobalSettings({{"OrientationMarkersText", 2}});
    CChannelsChart chart(0, 2);
    chart.setTimeInterval(at("10:00"), at("12:00"));
    showChart(chart);
    const QwtScaleMap map = chart.plotWidget()->canvasMap(QwtPlot::xBottom);
    const double t = ms(at("11:00"));
    // Two pixels apart, much less than a line of text needs, so the two vertical labels would
    // cover each other if both began at the top.
    const double t1 = map.invTransform(map.transform(t) + 2);
    chart.addStraights({QDateTime::fromMSecsSinceEpoch(qint64(t)), QDateTime::fromMSecsSinceEpoch(qint64(t1))},
                       {"Drilling", "Tripping"}, StraightWork, {});
    chart.slotChangeVisibleStraightsWork(true);
    const auto &works = chart.chartMarkers().straights(StraightWork);
    QCOMPARE(works.at(0)->textOrientation(), Qt::Vertical);
    QCOMPARE(works.at(0)->labelAlignment(), Qt::AlignLeft | Qt::AlignTop);
    // The second label starts below the first one along the line.
    QVERIFY(works.at(1)->level() >= works.at(0)->level() + works.at(0)->labelWidth());
}

void TestChannelsChart::verticalOrientationLayout()
{
    SSettingsRoot root;
    writeGlobalSettings({{"Orientation", 2}});
    CChannelsChart chart(0, 2);
    chart.setTimeInterval(at("10:00"), at("12:00"));
    showChart(chart, 600, 800);
    const QString longText = QString(QStringLiteral("Pulling out of hole with the drill string ")).repeated(3);
    chart.addStraights({at("11:00"), at("11:00").addSecs(5)}, {longText, "Tripping"}, StraightWork, {});
    // A marker that is never attached to the plot, used only to measure how wide the uncut label
    // would be in the same font.
    CCustomPlotMarker probe(Qt::black);
    probe.setKindAndText(StraightWork, longText);
    const int full = probe.labelWidth();
    chart.slotChangeVisibleStraightsWork(true);
    const auto &works = chart.chartMarkers().straights(StraightWork);
    QCOMPARE(works.at(0)->lineStyle(), QwtPlotMarker::HLine);
    QCOMPARE(works.at(0)->textOrientation(), Qt::Horizontal);
    QCOMPARE(works.at(0)->level(), 0);
    QVERIFY(works.at(0)->shownText().size() < longText.size());
    // The long text is shortened until its label takes at most two thirds of the full width; the
    // added 1 allows for rounding.
    QVERIFY(works.at(0)->labelWidth() <= int(full / 1.5) + 1);
    // The second line is a few pixels away: its label goes beside the first.
    QVERIFY(works.at(1)->level() >= works.at(0)->labelWidth());
}

void TestChannelsChart::layoutForPrint()
{
    SSettingsRoot root;
    CChannelsChart chart(0, 2);
    chart.setTimeInterval(at("10:00"), at("12:00"));
    showChart(chart);
    const QwtScaleMap map = chart.plotWidget()->canvasMap(QwtPlot::xBottom);
    const QString text = QStringLiteral("Cementing the casing string");
    CCustomPlotMarker probe(Qt::black);
    probe.setKindAndText(StraightWork, text);
    // Ten pixels short of room on the screen; positions scale with the page,
    // so on a page 320 pixels wider there is room.
    const double edge = map.invTransform(map.p2() - (probe.labelWidth() - 10));
    chart.addStraights({QDateTime::fromMSecsSinceEpoch(qint64(edge))}, {text}, StraightWork, {});
    chart.slotChangeVisibleStraightsWork(true);
    CCustomPlotMarker *m = chart.chartMarkers().straights(StraightWork).first();
    QVERIFY(m->glyphOnRight());
    // On a page canvas 320 pixels wider the label fits to the right.
    chart.updateStraightsVisibility(320, 0);
    QVERIFY(!m->glyphOnRight());
    QCOMPARE(m->labelAlignment(), Qt::AlignRight | Qt::AlignTop);
}

void TestChannelsChart::timeInterval()
{
    SSettingsRoot root;
    CChannelsChart chart(0, 2);
    chart.setTimeInterval(at("10:00"), at("12:00"));
    // An interval that runs backwards and one with an invalid begin are both ignored, and the
    // first one stays in force.
    chart.setTimeInterval(at("12:00"), at("10:00"));
    chart.setTimeInterval(QDateTime(), at("13:00"));
    QCOMPARE(chart.beginTime(), at("10:00"));
    QCOMPARE(chart.endTime(), at("12:00"));
    // Both movable markers start at the beginning of a new interval, so they are never left at a
    // time outside it.
    QCOMPARE(chart.plotPickerMarker()->xValue(), ms(at("10:00")));
    QCOMPARE(chart.plotPositionMarker()->xValue(), ms(at("10:00")));

    chart.setPositionMarker(at("11:15"));
    QCOMPARE(chart.positionMarkerTime(), at("11:15"));
    chart.setPositionMarkerVisible(true);
    QVERIFY(chart.isPositionMarkerVisible());

    chart.slotChangeVisibleEveryHour(true);
    const QDateTime dayStart(QDate(2026, 3, 10), QTime(0, 0));
    chart.setTimeInterval(dayStart, dayStart.addDays(1));
    const QwtScaleDiv &div = chart.plotWidget()->axisScaleDiv(chart.chartAxes().timeAxis());
    QCOMPARE(div.lowerBound(), ms(dayStart));
    QVERIFY(div.upperBound() >= ms(dayStart.addDays(1)));
    const QList<double> majors = div.ticks(QwtScaleDiv::MajorTick);
    // A day divided by hours has 25 marks with both ends, and one more is allowed because the
    // upper bound may be rounded outwards.
    QVERIFY(majors.size() >= 2 && majors.size() <= 26);
}

void TestChannelsChart::liveWindow_data()
{
    QTest::addColumn<int>("minutesOfData");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // The window is ten minutes long. While there is less data it starts at the first time and
    // leaves room on the right: 10:00 to 10:10 after four minutes.
    QTest::newRow("4 minutes") << 4 << "10:00" << "10:10";
    // With more data than fits, the window ends at the current time: 10:12 less ten minutes gives
    // 10:02.
    QTest::newRow("12 minutes") << 12 << "10:02" << "10:12";
}

void TestChannelsChart::liveWindow()
{
    QFETCH(int, minutesOfData);
    QFETCH(QString, from);
    QFETCH(QString, to);
    SSettingsRoot root;
    CChannelsChart chart(1, 3);
    // The first time is set before the current one, since the window is computed from both.
    chart.setFirstTime(at("10:00"));
    chart.setCurrentTime(at("10:00").addSecs(60 * minutesOfData));
    QCOMPARE(chart.beginTime(), at(from));
    QCOMPARE(chart.endTime(), at(to));
    QCOMPARE(chart.timeAxisInterval(), quint16(10));

    // An archive chart keeps its interval.
    CChannelsChart archive(0, 2);
    archive.setTimeInterval(at("08:00"), at("09:00"));
    archive.setFirstTime(at("10:00"));
    archive.setCurrentTime(at("10:30"));
    QCOMPARE(archive.beginTime(), at("08:00"));
}

void TestChannelsChart::pickerMarkerLabel()
{
    SSettingsRoot root;
    CChannelsChart chart(1, 3);
    chart.setTimeInterval(at("10:00"), at("10:10"));
    const double t0 = ms(at("10:00"));
    SChannelCurveData *weight = channel("Weight", "t", Qt::red);
    // The label is HTML, so markup characters in a symbol must be escaped; unescaped, this symbol
    // would disappear from the text and turn the rest bold.
    weight->symbol = QStringLiteral("W<b>");
    weight->precision = 1;
    weight->appendPoint(t0, 12.5, false, false);
    weight->appendPoint(t0 + 600000, 13, false, false);
    SChannelCurveData *gap = channel("Pressure", "bar", Qt::blue);
    gap->symbol = QStringLiteral("P");
    gap->appendPoint(t0, 1, false, false);
    // The gap flag belongs to the later sample and covers the stretch before it, so between 0 and
    // 60 seconds this channel has no value and the label shows a dash in the channel's blue.
    gap->appendPoint(t0 + 60000, 2, true, false);
    gap->appendPoint(t0 + 600000, 3, false, false);
    SChannelCurveData *hidden = channel("Torque", "kN", Qt::green, false);
    hidden->symbol = QStringLiteral("T");
    hidden->appendPoint(t0, 5, false, false);
    chart.addChannel(weight, {true});
    chart.addChannel(gap, {true});
    chart.addChannel(hidden, {true});
    chart.setPickerMarkerVisible(true);
    // Inside the pressure channel's gap, between its first two samples.
    chart.setPickerMarkerPosition(at("10:00").addSecs(30));
    QVERIFY(chart.plotPickerMarker()->isVisible());
    QCOMPARE(chart.plotPickerMarker()->xValue(), ms(at("10:00").addSecs(30)));
    const QwtText label = chart.plotPickerMarker()->label();
    const QString html = label.text();
    QVERIFY2(html.contains(QStringLiteral("10:00:30")), qPrintable(html));
    // At 30 seconds the value is still that of the first sample, 12.5, written with the channel's
    // one decimal.
    QVERIFY(html.contains(QStringLiteral("12.5 t")));
    QVERIFY(html.contains(QStringLiteral("W&lt;b&gt;")));
    QVERIFY(html.contains(QStringLiteral("P: </font></b><font color=#0000ff>-</font>")));
    // The hidden channel has a sample at the start, but it must not appear in the label at all.
    QVERIFY(!html.contains(QStringLiteral("T: ")));
    QCOMPARE(label.borderPen().color(), QColor(Qt::black));
    QCOMPARE(label.borderRadius(), 5.0);
}

void TestChannelsChart::orientationMarkersText()
{
    SSettingsRoot root;
    CChannelsChart chart(0, 2);
    // Listens to the "Vertical" entry. Setting the orientation from code has to move the check
    // mark without the triggered signal, which is kept for a click by the user.
    QSignalSpy triggered(chart.chartOrientationMarkersMenu()->actions().at(1), &QAction::triggered);
    chart.setOrientationMarkersText(2);
    QCOMPARE(chart.orientationMarkersText(), 2);
    QCOMPARE(checkedTexts(chart.chartOrientationMarkersMenu()), QStringList({"Vertical"}));
    QCOMPARE(triggered.count(), 0);
    QCOMPARE(chart.getChartSettings().value(4).toInt(), 2);
}

// Not a check: with OXT_CHART_LOOK_DIR set, draws a chart of six channels and
// fifty marker lines beside a live chart, and the display settings dialog,
// into PNGs of that folder, for a person to look at.
void TestChannelsChart::look()
{
    const QString folder = qEnvironmentVariable("OXT_CHART_LOOK_DIR");
    // Without the folder the slot is reported as skipped, so an ordinary run opens no window here
    // and writes no pictures.
    if (folder.isEmpty())
        QSKIP("OXT_CHART_LOOK_DIR not set");
    SSettingsRoot root;
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *archive = new CChannelsChart(0, 2);
    auto *live = new CChannelsChart(1, 3);
    layout->addWidget(archive, 3);
    layout->addWidget(live, 2);
    const QDateTime day(QDate(2026, 3, 10), QTime(0, 0));
    const double t0 = ms(day);
    archive->setTimeInterval(day, day.addDays(1));
    const QStringList names{"Hook weight", "Pressure", "Torque", "Rotor speed", "Depth", "Flow"};
    const QList<QColor> colors{Qt::red, Qt::darkGreen, Qt::blue, Qt::darkMagenta, QColor("#d08000"), Qt::darkCyan};
    for (int k = 0; k < 6; ++k) {
        SChannelCurveData *data = channel(names.at(k), QStringList{"t", "bar", "kN*m", "rpm", "m", "l/s"}.at(k),
                                          colors.at(k));
        for (int i = 0; i <= 24 * 60; i += 2)
            data->appendPoint(t0 + 60000.0 * i, 50 * (k + 1) + 20 * std::sin(i / (40.0 + 9 * k)) + (i * 7 % 13),
                              i % 300 == 0 && i > 0, false);
        archive->addChannel(data, {true, false, true, true, true, true});
    }
    QList<QDateTime> dates, works, geos, warnings;
    QStringList dateTexts, workTexts, geoTexts, warningTexts;
    QList<quint16> codes;
    for (int i = 0; i < 50; ++i) {
        // The last line, i = 49, falls at 600 + 49 * 1700 = 83900 seconds, still inside the day of
        // 86400. The four kinds take turns, so lines of different kinds stand next to each other.
        const QDateTime t = day.addSecs(600 + i * 1700);
        switch (i % 4) {
        case 0:
            dates << t;
            dateTexts << t.toString("dd.MM.yyyy HH:mm");
            break;
        case 1:
            works << t;
            workTexts << QStringLiteral("Work %1: tripping").arg(i);
            break;
        case 2:
            geos << t;
            geoTexts << QStringLiteral("Well pad %1").arg(i);
            break;
        default:
            warnings << t;
            warningTexts << QStringLiteral("Overload %1").arg(i);
            // i is 3, 7, 11 and so on here, so i % 3 runs through 0, 1 and 2 and spreads the
            // warnings over the first three channels.
            codes << quint16(i % 3);
            break;
        }
    }
    archive->addStraights(dates, dateTexts, StraightDate, {});
    archive->addStraights(works, workTexts, StraightWork, {});
    archive->addStraights(geos, geoTexts, StraightGeo, {});
    archive->addStraights(warnings, warningTexts, StraightWarning, codes);

    const QDateTime now = QDateTime::currentDateTime();
    for (int k = 0; k < 2; ++k) {
        SChannelCurveData *data = channel(names.at(k), k == 0 ? "t" : "bar", colors.at(k));
        // Ten minutes of samples, three seconds apart and ending now, which is just what the live
        // window shows.
        for (int s = 0; s <= 600; s += 3)
            data->appendPoint(ms(now.addSecs(s - 600)), 40 + 30 * k + 5 * std::sin(s / (30.0 + 25 * k)), false, false);
        live->addChannel(data, {true});
    }
    live->setFirstTime(now.addSecs(-600));
    live->setCurrentTime(now);
    window.resize(1580, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, OXTTest::kHangMs));
    QTest::qWait(200);
    // The markers were laid out before the window had its size, so their labels are placed again
    // before the picture is taken.
    archive->updateStraightsVisibility();
    archive->plotWidget()->replot();
    live->plotWidget()->replot();
    QVERIFY(window.grab().save(folder + QStringLiteral("/charts.png")));

    // Queued before the dialog opens, because editChannelsDisplaySettings() below does not return
    // while the dialog is open. The timer runs inside the dialog's event loop, saves both tabs and
    // ends it with reject(), so no setting changes.
    QTimer::singleShot(300, archive, [&] {
        auto *dialog = archive->findChild<CFormChannelsDisplaySettings *>();
        QVERIFY(dialog);
        dialog->form().tabWidgetSettings->setCurrentIndex(0);
        QTest::qWait(100);
        dialog->grab().save(folder + QStringLiteral("/display-axis.png"));
        dialog->form().tabWidgetSettings->setCurrentIndex(1);
        QTest::qWait(100);
        dialog->grab().save(folder + QStringLiteral("/display-line.png"));
        dialog->reject();
    });
    archive->chartCurves().editChannelsDisplaySettings(1);
}

QTEST_MAIN(TestChannelsChart)
#include "tst_channelschart.moc"
