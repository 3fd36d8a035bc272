// The channel chart while it is shown: orientation, legend, value axis size,
// the menu choices and the settings map with what they write to the global
// chart settings, gestures on the canvas and on the value axes, the live
// refresh, late channel data, font scaling and print preparation.
#include "chartfixtures.h"
#include "hangbound.h"

#include "charts/channelcurve.h"
#include "charts/channelschart.h"
#include "charts/multiaxisplot.h"
#include "charts/eventfilters.h"
#include "charts/multiaxisrenderer.h"
#include "charts/plotmarkers.h"
#include "charts/plottools.h"

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPdfWriter>
#include <QSettings>
#include <QtTest>

using namespace OXTGui;
using namespace ChartFixtures;

namespace {

// The time axes and markers hold times as doubles in milliseconds since the epoch, so expected
// times go through here before they are compared with a scale bound or a marker value.
double ms(const QDateTime &t)
{
    return double(t.toMSecsSinceEpoch());
}

// Reads every key of the global chart settings file as text, so a test can compare the whole file
// with one expected map and also catches keys that should not have been written.
QMap<QString, QString> settingsFile()
{
    QMap<QString, QString> values;
    // A missing file gives an empty map, just as a file without keys does, so an isEmpty() check
    // means that no setting is stored.
    if (!QFile::exists(globalChartSettingsPath()))
        return values;
    QSettings settings(globalChartSettingsPath(), QSettings::IniFormat);
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key).toString());
    return values;
}

// Gathers the checked entries in menu order. Comparing the result with a list of one text proves
// both that the entry is chosen and that no other entry is checked beside it.
QStringList checkedTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (action->isChecked())
            texts.append(action->text());
    }
    return texts;
}

// Finds the first action whose text matches exactly, or returns null. Several callers use the
// result without testing it, so the text they pass must be an existing entry of that menu.
QAction *actionOf(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Asks the chart's own legend object and not plot->legend(), so it also works while the legend is
// off the plot. The result is null when the curve has no label there.
QwtLegendLabel *legendLabel(CChannelsChart &chart, CChannelCurve *curve)
{
    return qobject_cast<QwtLegendLabel *>(chart.plotLegend()->legendWidget(chart.plotWidget()->itemToInfo(curve)));
}

// Builds the chart most tests use; the caller owns it. The order of the addChannel calls fixes the
// indexes the tests rely on: 0 is Weight, 1 is Pressure, 2 is Torque. The arguments decide which
// tools exist; the pairs in use are 0 with 2 for an archive, 1 with 3 for trends and 1 with 4 for
// a single device.
CChannelsChart *threeChannels(int liveMode, int ownerKind)
{
    auto *chart = new CChannelsChart(liveMode, ownerKind);
    const double t0 = ms(at("10:00"));
    chart->setTimeInterval(at("10:00"), at("12:00"));
    chart->addChannel(sampledChannel("Weight", t0, 120, 100, Qt::red), {true});
    chart->addChannel(sampledChannel("Pressure", t0, 120, 20, Qt::darkGreen), {true});
    chart->addChannel(sampledChannel("Torque", t0, 120, 5, Qt::blue), {true});
    return chart;
}

// Needed by tests that compare widget positions or send mouse events, since these depend on real
// geometry. A failed check in here marks the running test as failed but returns only from this
// helper.
void showChart(CChannelsChart &chart, int width = 1000, int height = 500)
{
    chart.resize(width, height);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart, OXTTest::kHangMs));
    // Lays out and draws at once, so positions read straight after this call belong to the new
    // size and do not wait for the event loop.
    chart.plotWidget()->updateLayout();
    chart.plotWidget()->replot();
}

// Plays one left-button drag on the canvas. Its direction matters: dragResetsZoom expects left to
// right to zoom in and right to left to go back to the base.
void drag(QWidget *canvas, const QPoint &from, const QPoint &to)
{
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    // Built by hand so that the move reports the left button as held while no button changes
    // state, and sendEvent delivers it before the release follows.
    QMouseEvent move(QEvent::MouseMove, to, canvas->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
}

} // namespace

// Each test that builds a chart declares an SSettingsRoot before it, so the chart is destroyed
// first. The tests share no chart and count on starting without a settings file: many end by
// checking that the file is still empty, or compare its full contents with just the keys they
// changed.
class TestChartState : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void orientationRebuildsAxesAndTools_data();
    void orientationRebuildsAxesAndTools();
    void legendLocationAndVisibility();
    void menuChoicesWriteTheirKey_data();
    void menuChoicesWriteTheirKey();
    void uncheckingAChoiceKeepsIt();
    void singleDeviceChartSignals();
    void settingsMapWritesOnlyChanges();
    void settingsMapVisibility();
    void legendAndChannelMenu();
    void valueAxisSize();
    void dragResetsZoom();
    void valueAxisMaximum();
    void valueAxisMaximumInTheLocale_data();
    void valueAxisMaximumInTheLocale();
    void refreshSlidesLiveWindow();
    void refreshLeavesZoomedArchiveAxes();
    void channelDataHandedOver();
    void fullScreen();
    void scaleFontsForPrint();
    void printPreparation();
    void rendersToPdf();
    void look();
};

// QtTest runs this once before the other tests, and a failure here keeps them from running.
void TestChartState::initTestCase()
{
    QVERIFY2(loadGlyphFont(), "fonts-font-awesome must be installed");
    // Lets QSignalSpy keep the Qt::Orientation argument of signalChangedOrientation, which
    // singleDeviceChartSignals reads back as a typed value.
    qRegisterMetaType<Qt::Orientation>();
}

// The three rows reach each branch of the test: live mode 0 has zoomers where live mode 1 has a
// picker, and owner kind 4 has neither a panner nor a check of the marker text menu.
void TestChartState::orientationRebuildsAxesAndTools_data()
{
    QTest::addColumn<int>("liveMode");
    QTest::addColumn<int>("ownerKind");
    QTest::newRow("archive") << 0 << 2;
    QTest::newRow("trends") << 1 << 3;
    QTest::newRow("single device") << 1 << 4;
}

// Turns a filled chart to vertical and back. Axes, curves, markers, event filters and tools must
// all move together, since a tool left on an old axis would act on the wrong scale.
void TestChartState::orientationRebuildsAxesAndTools()
{
    QFETCH(int, liveMode);
    QFETCH(int, ownerKind);
    SSettingsRoot root;
    QScopedPointer<CChannelsChart> chart(threeChannels(liveMode, ownerKind));
    CMultiAxisPlot *plot = chart->plotWidget();
    // Both markers are placed before the turn, so the later checks show that their times are
    // carried over to the other axis.
    chart->setPickerMarkerPosition(at("11:00"));
    chart->setPositionMarker(at("11:30"));
    // Only this address is compared later. The object must not be used after the turn, because the
    // rebuild may have deleted it.
    const QObject *oldPanner = chart->plotPanner();

    chart->setOrientation(Qt::Vertical);
    QCOMPARE(chart->chartOrientation(), int(Qt::Vertical));
    // In the vertical chart each channel gets its own axis at the top, and time is the single axis
    // on the left.
    QCOMPARE(plot->axesCount(QwtPlot::xTop), 3);
    QCOMPARE(plot->axesCount(QwtPlot::yLeft), 1);
    QCOMPARE(chart->chartAxes().timeAxis(), QwtAxisId(QwtPlot::yLeft, 0));
    for (int k = 0; k < 3; ++k) {
        CChannelCurve *curve = chart->channelCurves().at(k);
        QCOMPARE(plot->itemXAxis(curve), QwtAxisId(QwtPlot::xTop, k));
        QCOMPARE(plot->itemYAxis(curve), QwtAxisId(QwtPlot::yLeft, 0));
        QVERIFY(plot->isAxisVisible(QwtAxisId(QwtPlot::xTop, k)));
    }
    // Time now runs along y, so the same moment is read from yValue() and the marker line lies
    // horizontally across the canvas.
    QCOMPARE(chart->plotPickerMarker()->yValue(), ms(at("11:00")));
    QCOMPARE(chart->plotPickerMarker()->lineStyle(), QwtPlotMarker::HLine);
    QCOMPARE(chart->plotPositionMarker()->yValue(), ms(at("11:30")));
    // One filter per channel, each bound to the scale widget of the new axis. A filter still on an
    // old widget would miss the double clicks that open the maximum editor.
    QCOMPARE(chart->valueAxisFilters().size(), 3);
    for (int k = 0; k < 3; ++k)
        QCOMPARE(chart->valueAxisFilters().at(k)->scaleWidget(), plot->axisWidget(QwtAxisId(QwtPlot::xTop, k)));
    if (liveMode == 0) {
        QVERIFY(chart->mainPlotZoomer());
        // The list is one shorter than the channels and its index is shifted by one: with three
        // channels it holds two zoomers, and at(1) belongs to channel 2.
        QCOMPARE(chart->valueAxisZoomers().size(), 2);
        QCOMPARE(chart->valueAxisZoomers().at(1)->xAxisId(), QwtAxisId(QwtPlot::xTop, 2));
        // The second axis of this zoomer is yRight and not the time axis on yLeft.
        QCOMPARE(chart->valueAxisZoomers().at(1)->yAxisId(), QwtAxisId(QwtPlot::yRight, 0));
    } else {
        QVERIFY(chart->plotPicker());
        QCOMPARE(chart->plotPicker()->xAxisId(), QwtAxisId(QwtPlot::xTop, 0));
    }
    if (ownerKind == 4) {
        QVERIFY(!chart->plotPanner());
    } else {
        QVERIFY(chart->plotPanner());
        QVERIFY(chart->plotPanner() != oldPanner);
    }
    // The menu has to follow a change made by code as well, not only one made through its own
    // entries.
    QCOMPARE(checkedTexts(chart->chartOrientationMenu()), QStringList{"Vertical"});
    if (ownerKind != 4)
        QVERIFY(!chart->chartOrientationMarkersMenu()->menuAction()->isVisible());

    // The same orientation again rebuilds nothing.
    const CScaleEventFilter *filter = chart->valueAxisFilters().value(0);
    chart->setOrientation(Qt::Vertical);
    // The same address before and after shows that the filter was not replaced. An orientation
    // equal to the current one must be a no-op.
    QCOMPARE(chart->valueAxisFilters().value(0), filter);

    // The way back starts from the rebuilt state, so the markers have to carry their times through
    // a second change, now from y to x.
    chart->setOrientation(Qt::Horizontal);
    QCOMPARE(plot->axesCount(QwtPlot::yLeft), 3);
    QCOMPARE(plot->itemYAxis(chart->channelCurves().at(2)), QwtAxisId(QwtPlot::yLeft, 2));
    QCOMPARE(chart->plotPickerMarker()->xValue(), ms(at("11:00")));
    QCOMPARE(chart->plotPickerMarker()->lineStyle(), QwtPlotMarker::VLine);
    QCOMPARE(chart->plotPositionMarker()->xValue(), ms(at("11:30")));
    if (ownerKind != 4)
        QVERIFY(chart->chartOrientationMarkersMenu()->menuAction()->isVisible());
    // The chart is never written by setting the orientation directly.
    QVERIFY(settingsFile().isEmpty());
}

// Moves the legend from the right to the top, switches it off and on again, and checks that the
// chart remembers the place while the legend is away.
void TestChartState::legendLocationAndVisibility()
{
    SSettingsRoot root;
    QScopedPointer<CChannelsChart> chart(threeChannels(0, 2));
    showChart(*chart);
    CMultiAxisPlot *plot = chart->plotWidget();
    QCOMPARE(plot->legend(), chart->plotLegend());
    const int legendWidth = chart->plotLegend()->width();
    // A new chart without stored settings has its legend to the right of the canvas.
    QVERIFY(chart->plotLegend()->x() > plot->canvas()->x());

    chart->setLegendLocation(QwtPlot::TopLegend);
    // The new place shows in the widget positions only after a layout pass, so it is forced before
    // y is compared.
    plot->updateLayout();
    QCOMPARE(plot->legend(), chart->plotLegend());
    QVERIFY(chart->plotLegend()->y() < plot->canvas()->y());
    QCOMPARE(checkedTexts(chart->chartLegendLocationMenu()), QStringList{"On top"});

    chart->setLegendVisible(false);
    // Hiding takes the legend off the plot, while plotLegend() still returns the object. Code that
    // needs the legend must therefore not go through plot->legend().
    QVERIFY(!plot->legend());
    QVERIFY(!chart->legendAction()->isChecked());
    QVERIFY(!chart->plotLegend()->isVisible());
    // Key 0 of the settings map is the legend's visibility.
    QCOMPARE(chart->getChartSettings().value(0).toBool(), false);
    // The legend keeps its labels and their states while it is off the plot.
    legendLabel(*chart, chart->channelCurves().at(1))->setChecked(false);

    // The action is unchecked at this point, so triggering it switches the legend on again.
    chart->legendAction()->trigger();
    QCOMPARE(plot->legend(), chart->plotLegend());
    QVERIFY(chart->legendAction()->isChecked());
    plot->updateLayout();
    QVERIFY(chart->plotLegend()->isVisible());
    // The legend returns to the top, the place chosen before it was hidden, and not to the initial
    // right side.
    QVERIFY(chart->plotLegend()->y() < plot->canvas()->y());
    QVERIFY(legendLabel(*chart, chart->channelCurves().at(0)));
    QVERIFY(legendWidth > 0);
    // Legend visibility is this chart's own: never written.
    QVERIFY(settingsFile().isEmpty());
}

// The stored texts are the numeric values of the choices: QwtPlot::LeftLegend is 0 and
// BottomLegend is 2, Qt::Vertical is 2, and narrow axes are the false value 0 of the standard size
// flag.
void TestChartState::menuChoicesWriteTheirKey_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::newRow("legend on left") << "legend" << "On left" << "LegendLocation" << "0";
    QTest::newRow("legend on bottom") << "legend" << "On bottom" << "LegendLocation" << "2";
    QTest::newRow("vertical chart") << "orientation" << "Vertical" << "Orientation" << "2";
    QTest::newRow("vertical marker text") << "markers" << "Vertical" << "OrientationMarkersText" << "2";
    QTest::newRow("narrow axes") << "size" << "Narrow" << "ValuesAxisSize" << "0";
}

// Follows one menu choice through all its effects: the check mark, the settings file, the chart's
// settings map and the start values of the next chart.
void TestChartState::menuChoicesWriteTheirKey()
{
    QFETCH(QString, menu);
    QFETCH(QString, entry);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    SSettingsRoot root;
    QScopedPointer<CChannelsChart> chart(threeChannels(0, 2));
    // The menu column is only a key for this selection; a value other than the first three means
    // the axis size menu.
    QMenu *submenu = menu == "legend"        ? chart->chartLegendLocationMenu()
                     : menu == "orientation" ? chart->chartOrientationMenu()
                     : menu == "markers"     ? chart->chartOrientationMarkersMenu()
                                             : chart->chartValuesAxisSizeMenu();
    QAction *action = actionOf(submenu, entry);
    QVERIFY(action);
    action->trigger();
    QCOMPARE(checkedTexts(submenu), QStringList{entry});
    // The whole file is compared, so a choice that also wrote some other setting would fail here.
    QCOMPARE(settingsFile(), (QMap<QString, QString>{{key, stored}}));
    // The file uses names and the map uses numbers for the same setting: LegendLocation is 1,
    // Orientation 3, OrientationMarkersText 4 and ValuesAxisSize 6.
    const TMapChartSettings settings = chart->getChartSettings();
    if (key == "LegendLocation")
        QCOMPARE(settings.value(1).toString(), stored);
    else if (key == "Orientation")
        QCOMPARE(settings.value(3).toString(), stored);
    else if (key == "OrientationMarkersText")
        QCOMPARE(settings.value(4).toString(), stored);
    else
        QCOMPARE(settings.value(6).toBool(), false);

    // A chart made afterwards starts from what was written.
    CChannelsChart later(0, 2);
    // Legend visibility is not stored, so a new chart starts with key 0 at true whatever this
    // chart has. The expected map is therefore a copy with key 0 set to true; the other keys must
    // match as they are.
    QCOMPARE(later.getChartSettings(), settings.contains(0) ? [&] {
        TMapChartSettings expected = settings;
        expected.insert(0, true);
        return expected;
    }() : settings);
}

// Triggers the entry that is already chosen in each of the four menus. A checkable action could
// lose its mark that way and leave a menu with no choice at all.
void TestChartState::uncheckingAChoiceKeepsIt()
{
    SSettingsRoot root;
    QScopedPointer<CChannelsChart> chart(threeChannels(0, 2));
    for (QMenu *menu : {chart->chartLegendLocationMenu(), chart->chartOrientationMenu(),
                        chart->chartOrientationMarkersMenu(), chart->chartValuesAxisSizeMenu()}) {
        const QStringList before = checkedTexts(menu);
        // Exactly one entry must be checked to begin with, which also makes the first() below
        // valid.
        QCOMPARE(before.size(), 1);
        actionOf(menu, before.first())->trigger();
        QCOMPARE(checkedTexts(menu), before);
    }
    // A fresh chart serves as the reference for unchanged settings. This works because nothing has
    // been written that it could pick up.
    QCOMPARE(chart->getChartSettings(), CChannelsChart(0, 2).getChartSettings());
    QVERIFY(settingsFile().isEmpty());
}

// With owner kind 4 the chart also reports menu choices by signals, one for each choice.
void TestChartState::singleDeviceChartSignals()
{
    SSettingsRoot root;
    QScopedPointer<CChannelsChart> chart(threeChannels(1, 4));
    QSignalSpy orientation(chart.data(), &CChannelsChart::signalChangedOrientation);
    QSignalSpy size(chart.data(), &CChannelsChart::signalChangedStandardValueAxisSize);
    QSignalSpy channel(chart.data(), &CChannelsChart::signalChangedVisibleChannel);
    actionOf(chart->chartOrientationMenu(), "Vertical")->trigger();
    QCOMPARE(orientation.size(), 1);
    QCOMPARE(orientation.at(0).at(0).value<Qt::Orientation>(), Qt::Vertical);
    actionOf(chart->chartValuesAxisSizeMenu(), "Narrow")->trigger();
    QCOMPARE(size.size(), 1);
    QCOMPARE(size.at(0).at(0).toBool(), false);
    // Channels start visible, so triggering the entry hides channel 1. The signal carries the
    // channel's title and its new state, here false.
    chart->chartChannelsMenu()->actions().at(1)->trigger();
    QCOMPARE(channel.size(), 1);
    QCOMPARE(channel.at(0).at(0).toString(), chart->channelDataAt(1)->title());
    QCOMPARE(channel.at(0).at(1).toBool(), false);

    // Other owners do not tell.
    QScopedPointer<CChannelsChart> trends(threeChannels(1, 3));
    QSignalSpy other(trends.data(), &CChannelsChart::signalChangedOrientation);
    actionOf(trends->chartOrientationMenu(), "Vertical")->trigger();
    QCOMPARE(other.size(), 0);
}

// Sends whole and partial settings maps through the slot and compares the file each time: a key is
// written only when its value differs from the one the chart has.
void TestChartState::settingsMapWritesOnlyChanges()
{
    SSettingsRoot root;
    QScopedPointer<CChannelsChart> chart(threeChannels(1, 3));
    QSignalSpy fullScreen(chart.data(), &CChannelsChart::signalFullScreenModeChanged);
    // Every key at the chart's own values: nothing changes, nothing is written.
    chart->slotSettingsChannelChart({}, chart->getChartSettings());
    QVERIFY(settingsFile().isEmpty());
    QCOMPARE(fullScreen.size(), 0);

    // Ten keys go in but eight reach the file: key 0, the legend, and key 2, full screen, are
    // applied without being stored. For the rest the numbers turn into text, for example {6,
    // false} becomes ValuesAxisSize 0 and {9, 30} becomes TimeAxisInterval 30.
    TMapChartSettings map{{0, false}, {1, 3},    {2, true}, {3, 2}, {4, 2},
                          {5, 1},     {6, false}, {7, 12},  {8, 1}, {9, 30}};
    chart->slotSettingsChannelChart({}, map);
    QCOMPARE(chart->getChartSettings(), map);
    QCOMPARE(fullScreen.size(), 1);
    QCOMPARE(settingsFile(), (QMap<QString, QString>{{"LegendLocation", "3"},
                                                      {"Orientation", "2"},
                                                      {"OrientationMarkersText", "2"},
                                                      {"AlignmentMarkersText", "1"},
                                                      {"ValuesAxisSize", "0"},
                                                      {"PlotFontSize", "12"},
                                                      {"TrendsChartBackgroundColor", "1"},
                                                      {"TimeAxisInterval", "30"}}));
    // Shows that key 7 is applied to the plot and not just kept in the map: the time axis really
    // uses 12 points.
    QCOMPARE(chart->plotWidget()->axisWidget(chart->chartAxes().timeAxis())->font().pointSizeF(), 12.0);

    // A map of one key touches that key only.
    QFile::remove(globalChartSettingsPath());
    chart->slotSettingsChannelChart({}, {{7, 9}});
    // The file was removed just before, so it now holds only what this call wrote. The size
    // changed from 12 to 9, hence the one key.
    QCOMPARE(settingsFile(), (QMap<QString, QString>{{"PlotFontSize", "9"}}));
    // The vertical orientation from the full map stays in force in the chart, although its key is
    // no longer in the file.
    QCOMPARE(chart->getChartSettings().value(3).toInt(), 2);

    // A chart made afterwards starts from the file; legend and full screen stay per chart.
    CChannelsChart later(1, 3);
    // The file holds only the font size here, so the 9 must come from there, while keys 0 and 2
    // show their start values and not the false and true of the first chart.
    const TMapChartSettings started = later.getChartSettings();
    QCOMPARE(started.value(0).toBool(), true);
    QCOMPARE(started.value(2).toBool(), false);
    QCOMPARE(started.value(7).toInt(), 9);
}

// The first argument of the slot holds one visibility flag per channel, in channel order. A change
// must reach the data, the curve, the axis, the legend label and the channel menu alike.
void TestChartState::settingsMapVisibility()
{
    SSettingsRoot root;
    QScopedPointer<CChannelsChart> chart(threeChannels(0, 2));
    CMultiAxisPlot *plot = chart->plotWidget();
    // A list of the wrong length is ignored.
    chart->slotSettingsChannelChart({false, false}, {});
    // Two flags for three channels cannot be matched up, so even channel 0 keeps its state.
    QVERIFY(chart->channelDataAt(0)->visible);
    QSignalSpy load(chart.data(), &CChannelsChart::signalLoadChannelData);
    chart->slotSettingsChannelChart({true, false, true}, {});
    QVERIFY(!chart->channelDataAt(1)->visible);
    QVERIFY(!chart->channelCurves().at(1)->isVisible());
    QVERIFY(!plot->isAxisVisible(QwtAxisId(QwtPlot::yLeft, 1)));
    QVERIFY(!legendLabel(*chart, chart->channelCurves().at(1))->isChecked());
    QVERIFY(!chart->chartChannelsMenu()->actions().at(1)->isChecked());
    QVERIFY(chart->chartChannelsMenu()->actions().at(0)->isChecked());
    // Hiding a channel through the slot requests no data here. In legendAndChannelMenu a request
    // does come, because the channel is marked as not loaded there.
    QCOMPARE(load.size(), 0);
    chart->slotSettingsChannelChart({true, true, true}, {});
    QVERIFY(chart->channelDataAt(1)->visible);
    QVERIFY(plot->isAxisVisible(QwtAxisId(QwtPlot::yLeft, 1)));
    QVERIFY(settingsFile().isEmpty());
}

// Legend label and channel menu are two controls for the same state, so using one must update the
// other.
void TestChartState::legendAndChannelMenu()
{
    SSettingsRoot root;
    QScopedPointer<CChannelsChart> chart(threeChannels(0, 2));
    showChart(*chart);
    CMultiAxisPlot *plot = chart->plotWidget();
    // Marks the channel as not loaded, so that a change of its visibility has to ask the owner for
    // its data.
    chart->channelDataAt(2)->dataLoaded = false;
    QSignalSpy load(chart.data(), &CChannelsChart::signalLoadChannelData);

    // A click on the legend label hides the channel and unchecks its menu entry.
    QwtLegendLabel *label = legendLabel(*chart, chart->channelCurves().at(2));
    QTest::mouseClick(label, Qt::LeftButton);
    QVERIFY(!label->isChecked());
    QVERIFY(!chart->channelCurves().at(2)->isVisible());
    QVERIFY(!chart->channelDataAt(2)->visible);
    QVERIFY(!plot->isAxisVisible(QwtAxisId(QwtPlot::yLeft, 2)));
    QVERIFY(!chart->chartChannelsMenu()->actions().at(2)->isChecked());
    // The request is already expected on the click that hides the channel. It names the channel by
    // index, here the single entry 2.
    QCOMPARE(load.size(), 1);
    QCOMPARE(load.at(0).at(0).value<QList<quint16>>(), QList<quint16>{2});

    // The menu entry brings it back and checks the legend label.
    chart->chartChannelsMenu()->actions().at(2)->trigger();
    // The state travels from the menu to the label, the opposite way to the click above.
    QVERIFY(label->isChecked());
    QVERIFY(chart->channelCurves().at(2)->isVisible());
    QVERIFY(plot->isAxisVisible(QwtAxisId(QwtPlot::yLeft, 2)));
}

// Narrow axes drop labels, ticks and backbone to save width. The total width is compared before,
// during and after the change.
void TestChartState::valueAxisSize()
{
    SSettingsRoot root;
    QScopedPointer<CChannelsChart> chart(threeChannels(0, 2));
    showChart(*chart);
    // The width with all three axes at standard size, kept as the reference for the later checks.
    const quint16 standard = chart->chartAxes().valueAxesWidth();
    chart->setStandardValueAxisSize(false);
    QwtScaleDraw *draw = chart->plotWidget()->axisScaleDraw(QwtAxisId(QwtPlot::yLeft, 1));
    QVERIFY(!draw->hasComponent(QwtAbstractScaleDraw::Labels));
    QVERIFY(!draw->hasComponent(QwtAbstractScaleDraw::Ticks));
    QVERIFY(!draw->hasComponent(QwtAbstractScaleDraw::Backbone));
    const quint16 narrow = chart->chartAxes().valueAxesWidth();
    QVERIFY2(narrow < standard, qPrintable(QString("%1 %2").arg(narrow).arg(standard)));
    QCOMPARE(checkedTexts(chart->chartValuesAxisSizeMenu()), QStringList{"Narrow"});
    // A refresh keeps the narrow axes.
    chart->refreshCurves(0, true);
    // refreshCurves rescales axes, so this guards against a refresh bringing the labels back.
    QVERIFY(!draw->hasComponent(QwtAbstractScaleDraw::Labels));
    chart->setStandardValueAxisSize(true);
    QVERIFY(chart->plotWidget()->axisScaleDraw(QwtAxisId(QwtPlot::yLeft, 1))->hasComponent(QwtAbstractScaleDraw::Labels));
    // Going narrow and back must give exactly the first width, with nothing lost or added on the
    // way.
    QCOMPARE(chart->chartAxes().valueAxesWidth(), standard);
    // Hidden axes do not count.
    chart->slotSettingsChannelChart({true, false, false}, {});
    QVERIFY(chart->chartAxes().valueAxesWidth() < standard);
}

// Zooms twice and then resets with one drag to the left. The main zoomer and the value axis
// zoomers must move through their stacks in step.
void TestChartState::dragResetsZoom()
{
    SSettingsRoot root;
    QScopedPointer<CChannelsChart> chart(threeChannels(0, 2));
    showChart(*chart);
    QWidget *canvas = chart->plotWidget()->canvas();
    // The two corners span 200 by 120 pixels around the centre of the canvas.
    const QPoint left = canvas->rect().center() - QPoint(100, 60);
    const QPoint right = canvas->rect().center() + QPoint(100, 60);
    drag(canvas, left, right);
    // Index 0 is the base of the zoom stack, so one zoom gives 1. The value axis zoomers must have
    // taken the same step.
    QCOMPARE(chart->mainPlotZoomer()->zoomRectIndex(), 1u);
    QCOMPARE(chart->valueAxisZoomers().at(1)->zoomRectIndex(), 1u);
    // The points remembered at the press must be gone after the release, or the next drag would be
    // judged against old ones.
    QVERIFY(chart->canvasPressPoints().isEmpty());
    // Each corner moves in by 10 pixels, so a second, smaller zoom of 180 by 100 pixels lands on
    // top of the first.
    drag(canvas, left + QPoint(10, 10), right - QPoint(10, 10));
    QCOMPARE(chart->mainPlotZoomer()->zoomRectIndex(), 2u);

    // From right to left: every zoomer back at its base.
    drag(canvas, right, left);
    QCOMPARE(chart->mainPlotZoomer()->zoomRectIndex(), 0u);
    for (const CChannelPlotZoomer *zoomer : chart->valueAxisZoomers())
        QCOMPARE(zoomer->zoomRectIndex(), 0u);
    // Only the base is left in the stack: the zoomed rectangles are discarded, not merely stepped
    // back over.
    QCOMPARE(chart->mainPlotZoomer()->zoomStack().size(), 1);
    // Back at the base, the value axes have their channel's division again.
    const QwtScaleDiv &div = chart->plotWidget()->axisScaleDiv(QwtAxisId(QwtPlot::yLeft, 1));
    double upper = 0, lower = 0;
    QList<double> major, medium, minor;
    // Asks the channel itself for its range, so the expected bounds follow the data. The tick
    // lists are only needed to make the call.
    chart->channelDataAt(1)->computeAxisScale(upper, lower, major, medium, minor);
    QCOMPARE(div.upperBound(), upper);
    QCOMPARE(div.lowerBound(), lower);
}

// Where the double click falls on the axis decides what happens: near the top it opens the editor,
// further down it switches between the automatic range and the user's maximum, provided there is
// one.
void TestChartState::valueAxisMaximum()
{
    SSettingsRoot root;
    QScopedPointer<CChannelsChart> chart(threeChannels(0, 2));
    showChart(*chart, 1000, 600);
    CMultiAxisPlot *plot = chart->plotWidget();
    const QwtAxisId axis(QwtPlot::yLeft, 1);
    QwtScaleWidget *widget = plot->axisWidget(axis);
    SChannelCurveData *data = chart->channelDataAt(1);
    // The middle of the axis widget, 40 pixels above its lower edge, well away from the zone that
    // opens the editor.
    const QPoint low(widget->width() / 2, widget->height() - 40);
    // A copy, because the division of the axis itself changes during the test.
    const QwtScaleDiv before = plot->axisScaleDiv(axis);

    // Far below the top, with no user maximum: nothing.
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, low);
    QVERIFY(data->automaticAdjustment);
    QCOMPARE(plot->axisScaleDiv(axis).upperBound(), before.upperBound());
    // Before its first use the editor may not exist at all, so both null and hidden count as
    // closed.
    QVERIFY(!chart->maximumValueEditor() || !chart->maximumValueEditor()->isVisible());

    // Near the top: the maximum editor.
    const int drawTop = int(widget->scaleDraw()->pos().y());
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(widget->width() / 2, drawTop + 5));
    QLineEdit *editor = chart->maximumValueEditor();
    QVERIFY(editor);
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->size(), QSize(50, 20));
    QTest::keyClicks(editor, "abc");
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(editor->isVisible());
    // Refused text stays in the editor and is selected, so that the next typing replaces it.
    QCOMPARE(editor->selectedText(), QStringLiteral("abc"));
    editor->clear();
    QTest::keyClicks(editor, "25");
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(!editor->isVisible());
    // Accepting 25 stores it as the user's maximum and turns the automatic range off. Only the
    // upper bound moves; the lower one is the channel's smallest value.
    QVERIFY(data->hasUserMaximum);
    QVERIFY(!data->automaticAdjustment);
    QCOMPARE(plot->axisScaleDiv(axis).upperBound(), 25.0);
    QCOMPARE(plot->axisScaleDiv(axis).lowerBound(), data->minValue);

    // Lower double clicks switch between automatic and that maximum.
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, low);
    // Returning to automatic keeps the typed maximum in the data, which is why the next double
    // click can bring back 25.
    QVERIFY(data->automaticAdjustment);
    QVERIFY(plot->axisScaleDiv(axis).upperBound() != 25.0);
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, low);
    QVERIFY(!data->automaticAdjustment);
    QCOMPARE(plot->axisScaleDiv(axis).upperBound(), 25.0);

    // A maximum at or below the smallest value gives no range: kept open.
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(widget->width() / 2, drawTop + 5));
    editor->clear();
    // A valid number this time, but one below the smallest value, so the range would be upside
    // down. It is refused and the earlier 25 stays.
    QTest::keyClicks(editor, QString::number(data->minValue - 1));
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(editor->isVisible());
    QCOMPARE(data->userMaximum, 25.0);
    editor->clear();
    // Return on an empty field closes the editor, unlike refused text, which keeps it open.
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(!editor->isVisible());
}

// The same digits are accepted or refused depending on the decimal sign of the locale. In English
// a comma separates groups of three digits, so 27,5 is refused and not read as 275.
void TestChartState::valueAxisMaximumInTheLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("maximum"); // 0: refused
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("Russian comma") << russian << "27,5" << 27.5;
    QTest::newRow("Russian whole") << russian << "30" << 30.0;
    QTest::newRow("Russian, a point") << russian << "27.5" << 0.0;
    QTest::newRow("Russian, words") << russian << "abc" << 0.0;
    QTest::newRow("English point") << english << "27.5" << 27.5;
    QTest::newRow("English, a comma") << english << "27,5" << 0.0;
}

// The maximum is typed as the program writes numbers; other text is refused
// with the reason shown at the editor, which stays open.
void TestChartState::valueAxisMaximumInTheLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    QFETCH(double, maximum);
    SSettingsRoot root;
    // A default-constructed QLocale is the current default, kept here so that it can be put back.
    const QLocale before;
    // Set before the chart is built, so that the chart and its editor work under this locale from
    // the start.
    QLocale::setDefault(locale);
    QScopedPointer<CChannelsChart> chart(threeChannels(0, 2));
    showChart(*chart, 1000, 600);
    CMultiAxisPlot *plot = chart->plotWidget();
    const QwtAxisId axis(QwtPlot::yLeft, 1);
    QwtScaleWidget *widget = plot->axisWidget(axis);
    SChannelCurveData *data = chart->channelDataAt(1);
    const int drawTop = int(widget->scaleDraw()->pos().y());
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(widget->width() / 2, drawTop + 5));
    QLineEdit *editor = chart->maximumValueEditor();
    QVERIFY(editor && editor->isVisible());
    QTest::keyClicks(editor, typed);
    QTest::keyClick(editor, Qt::Key_Return);
    // The outcome is copied into locals so that the default locale can be restored before the
    // checks below. A failing check returns at once and would otherwise leave the changed locale
    // to the tests that follow.
    const QString refusal = editor->toolTip();
    const bool shown = editor->isVisible();
    QLocale::setDefault(before);
    if (maximum > 0) {
        QVERIFY(!shown);
        QVERIFY(refusal.isEmpty());
        QCOMPARE(data->userMaximum, maximum);
        QCOMPARE(plot->axisScaleDiv(axis).upperBound(), maximum);
    } else {
        QVERIFY(shown);
        QVERIFY(!data->hasUserMaximum);
        QCOMPARE(editor->selectedText(), typed);
        // Said aloud, with the form the locale wants.
        QVERIFY2(refusal.contains(typed) && refusal.contains(locale.toString(1.5)), qPrintable(refusal));
    }
}

// Follows a live window of ten minutes through one refresh. The shift in milliseconds moves both
// ends, so the window keeps its length.
void TestChartState::refreshSlidesLiveWindow()
{
    SSettingsRoot root;
    auto *chart = new CChannelsChart(1, 3);
    QScopedPointer<CChannelsChart> owner(chart);
    const QDateTime start = at("10:00");
    SChannelCurveData *data = sampledChannel("Weight", ms(start), 10, 100, Qt::red);
    chart->addChannel(data, {true});
    // The first time and the current time become the two ends of the window, here 10:00 and 10:10.
    chart->setFirstTime(start);
    chart->setCurrentTime(start.addSecs(600));
    QCOMPARE(chart->beginTime(), start);
    QCOMPARE(chart->endTime(), start.addSecs(600));

    // Shift 0 moves nothing.
    chart->refreshCurves(0, true);
    QCOMPARE(chart->endTime(), start.addSecs(600));

    // A point at 10:11 lies one minute past the end of the window, and its value of 500 calls for
    // a new value range.
    data->appendPoint(ms(start.addSecs(660)), 500, false, false);
    // A shift of 60000 ms is one minute: the window goes from 10:00-10:10 to 10:01-10:11, which
    // brings the new point inside.
    chart->refreshCurves(60000, true);
    QCOMPARE(chart->chartCurrentTime(), start.addSecs(660));
    QCOMPARE(chart->beginTime(), start.addSecs(60));
    QCOMPARE(chart->endTime(), start.addSecs(660));
    const QwtScaleDiv &time = chart->plotWidget()->axisScaleDiv(chart->chartAxes().timeAxis());
    QCOMPARE(time.lowerBound(), ms(start.addSecs(60)));
    QCOMPARE(time.upperBound(), ms(start.addSecs(660)));
    // The new point is drawn and the value axis rescaled to it; the title shows the last value.
    QCOMPARE(chart->channelCurves().at(0)->dataSize(), size_t(data->xValues.size()));
    // The check allows more than 500, because the upper bound of the axis may lie above the
    // largest value.
    QVERIFY(chart->plotWidget()->axisScaleDiv(chart->chartAxes().valueAxis(0)).upperBound() >= 500);
    QVERIFY(chart->plotWidget()->axisTitle(chart->chartAxes().valueAxis(0)).text().contains("500"));
}

// While an archive chart is zoomed, a refresh must not pull the value axis away from the range the
// user selected.
void TestChartState::refreshLeavesZoomedArchiveAxes()
{
    SSettingsRoot root;
    QScopedPointer<CChannelsChart> chart(threeChannels(0, 2));
    showChart(*chart);
    QWidget *canvas = chart->plotWidget()->canvas();
    drag(canvas, canvas->rect().center() - QPoint(100, 60), canvas->rect().center() + QPoint(100, 60));
    const QwtAxisId axis(QwtPlot::yLeft, 0);
    const QwtScaleDiv zoomed = chart->plotWidget()->axisScaleDiv(axis);
    // The point lies past the end of the window and is far larger than the other bounds in use, so
    // an axis that was rescaled would show it clearly.
    chart->channelDataAt(0)->appendPoint(ms(at("12:01")), 5000, false, false);
    // Called with the same one-minute shift that moves a live chart.
    chart->refreshCurves(60000, true);
    QCOMPARE(chart->plotWidget()->axisScaleDiv(axis), zoomed);
    // Archive charts never slide.
    QCOMPARE(chart->endTime(), at("12:00"));
}

// Data often arrives after the channel was added. setChannelData looks for the channel the data
// belongs to, fills it and marks it as loaded, but leaves the drawing to the next refresh.
void TestChartState::channelDataHandedOver()
{
    SSettingsRoot root;
    QScopedPointer<CChannelsChart> chart(new CChannelsChart(0, 2));
    SChannelCurveData *empty = channel("Weight", "t", Qt::red);
    empty->dataLoaded = false;
    chart->addChannel(empty, {true});
    QVERIFY(!chart->isChannelDataLoaded(0));
    // Indexes beyond the last channel, up to the largest 16-bit value, answer false and need no
    // check by the caller.
    QVERIFY(!chart->isChannelDataLoaded(1));
    QVERIFY(!chart->isChannelDataLoaded(65535));

    // The test keeps ownership of both objects. The chart's channel receives the samples while
    // this object stays filled, as the size checks below rely on.
    QScopedPointer<SChannelCurveData> loaded(sampledChannel("Weight", ms(at("10:00")), 30, 10, Qt::red));
    // Gives the loaded data the same unit as the waiting channel, whose title it already shares.
    loaded->unit = "t";
    QScopedPointer<SChannelCurveData> other(sampledChannel("Other", ms(at("10:00")), 5, 10));
    chart->chartCurves().setChannelData(other.data());
    // Data for a title the chart does not have must leave the waiting channel empty.
    QVERIFY(empty->xValues.isEmpty());
    chart->chartCurves().setChannelData(loaded.data());
    QCOMPARE(empty->xValues.size(), loaded->xValues.size());
    QVERIFY(chart->isChannelDataLoaded(0));
    // Nothing drawn until the owner refreshes.
    QCOMPARE(chart->channelCurves().at(0)->dataSize(), size_t(0));
    chart->refreshCurves(0, true);
    // The refresh hands the stored samples to the curve, even with a shift of 0.
    QCOMPARE(chart->channelCurves().at(0)->dataSize(), size_t(loaded->xValues.size()));
}

// Switches full screen by method, by double click and by action. The signal comes only with a
// change, so setting the current mode stays silent.
void TestChartState::fullScreen()
{
    SSettingsRoot root;
    QScopedPointer<CChannelsChart> chart(threeChannels(0, 2));
    showChart(*chart);
    QSignalSpy spy(chart.data(), &CChannelsChart::signalFullScreenModeChanged);
    chart->setFullScreenMode(false);
    QCOMPARE(spy.size(), 0);
    chart->setFullScreenMode(true);
    QCOMPARE(spy.size(), 1);
    QVERIFY(chart->isFullScreenMode());
    QTest::mouseDClick(chart->plotWidget()->canvas(), Qt::LeftButton, Qt::NoModifier,
                       chart->plotWidget()->canvas()->rect().center());
    // Only a lower limit is set on the number of signals; the mode reported last is what counts.
    QVERIFY(spy.size() >= 2);
    QCOMPARE(spy.last().at(0).toBool(), false);
    QVERIFY(!chart->isFullScreenMode());
    // The chart has just left full screen, so the action switches it on again.
    chart->fullScreenAction()->trigger();
    QCOMPARE(spy.last().at(0).toBool(), true);
    QVERIFY(settingsFile().isEmpty());
}

// The argument divides the base sizes: with 2 the 8 point font becomes 4, the tick length 3
// becomes 1.5 and the grid pen 0.5 wide.
void TestChartState::scaleFontsForPrint()
{
    SSettingsRoot root;
    QScopedPointer<CChannelsChart> chart(threeChannels(0, 2));
    // Gives the chart a marker with a label, so that the marker font can be checked along with the
    // axis fonts.
    chart->addStraights({at("10:30")}, {"Work"}, StraightWork, {});
    CMultiAxisPlot *plot = chart->plotWidget();
    QCOMPARE(chart->plotGrid()->majorPen().style(), Qt::DotLine);
    chart->scaleFontsForPrint(2);
    QCOMPARE(plot->axisWidget(chart->chartAxes().timeAxis())->font().pointSizeF(), 4.0);
    QCOMPARE(plot->axisWidget(chart->chartAxes().valueAxis(1))->font().pointSizeF(), 4.0);
    QCOMPARE(plot->axisTitle(chart->chartAxes().valueAxis(1)).font().pointSizeF(), 4.0);
    QCOMPARE(plot->axisScaleDraw(chart->chartAxes().valueAxis(1))->tickLength(QwtScaleDiv::MajorTick), 1.5);
    QCOMPARE(chart->plotGrid()->majorPen().widthF(), 0.5);
    QCOMPARE(chart->chartMarkers().straights(StraightWork).first()->label().font().pointSizeF(), 4.0);
    // 0 is not used as a divisor but selects the undivided sizes. They come back in full after the
    // call with 2, so the sizes are taken from fixed base values and not from the current fonts.
    chart->scaleFontsForPrint(0);
    QCOMPARE(plot->axisWidget(chart->chartAxes().valueAxis(1))->font().pointSizeF(), 8.0);
    QCOMPARE(plot->axisScaleDraw(chart->chartAxes().timeAxis())->tickLength(QwtScaleDiv::MajorTick), 3.0);
    // The grid does not go back to its first look: the major lines were dotted at the start and
    // are dashed after this call. A pen width of 0 draws a line one pixel wide in Qt at any scale.
    QCOMPARE(chart->plotGrid()->majorPen().style(), Qt::DashLine);
    QCOMPARE(chart->plotGrid()->minorPen().style(), Qt::DotLine);
    QCOMPARE(chart->plotGrid()->majorPen().widthF(), 0.0);
    QCOMPARE(chart->plotGrid()->majorPen().color(), QColor(Qt::gray));
}

// Print preparation changes which channels are visible, reports the width of each visible value
// axis through sizes and requests the channels named in its last argument.
void TestChartState::printPreparation()
{
    SSettingsRoot root;
    QScopedPointer<CChannelsChart> chart(threeChannels(0, 2));
    showChart(*chart, 800, 500);
    CMultiAxisPlot *plot = chart->plotWidget();
    QSignalSpy load(chart.data(), &CChannelsChart::signalLoadChannelData);

    QList<quint16> sizes;
    // Prints channel 1 alone, so the other two are hidden and sizes gets one entry. The list {2}
    // is passed on as a load request, although channel 2 is not shown.
    chart->prepareAxesForPrint(1, 1000, 700, sizes, {2});
    QCOMPARE(load.size(), 1);
    QCOMPARE(load.at(0).at(0).value<QList<quint16>>(), QList<quint16>{2});
    QCOMPARE(sizes.size(), 1);
    QCOMPARE(int(sizes.first()), plot->axisWidget(chart->chartAxes().valueAxis(1))->width());
    QVERIFY(sizes.first() > 0);
    QVERIFY(!chart->channelDataAt(0)->visible);
    QVERIFY(chart->channelDataAt(1)->visible);
    QVERIFY(!plot->isAxisVisible(chart->chartAxes().valueAxis(2)));

    // Emptied so that the next count covers only the following call.
    sizes.clear();
    // There is no channel 7, so every channel is hidden and no width is reported. The empty last
    // argument causes no further load request.
    chart->prepareAxesForPrint(7, 1000, 700, sizes, {});
    QCOMPARE(load.size(), 1);
    QVERIFY(sizes.isEmpty());
    for (int k = 0; k < 3; ++k)
        QVERIFY(!chart->channelCurves().at(k)->isVisible());

    // Fewer flags than channels hide the rest; page 0 x 0 is the screen again.
    chart->prepareCurvesForPrint({true, true}, 0, 0, sizes, {});
    // The two flags make channels 0 and 1 visible, which gives two widths.
    QCOMPARE(sizes.size(), 2);
    QVERIFY(chart->channelDataAt(0)->visible);
    QVERIFY(!chart->channelDataAt(2)->visible);
    sizes.clear();
    chart->prepareCurvesForPrint({true, true, true}, 0, 0, sizes, {});
    QCOMPARE(sizes.size(), 3);
}

// Draws the prepared plot into a PDF and reads the file back as a rough test that something was
// written.
void TestChartState::rendersToPdf()
{
    SSettingsRoot root;
    QScopedPointer<CChannelsChart> chart(threeChannels(0, 2));
    showChart(*chart, 800, 500);
    QTemporaryDir dir;
    const QString file = dir.filePath("chart.pdf");
    QList<quint16> sizes;
    chart->scaleFontsForPrint(0);
    chart->prepareCurvesForPrint({true, true, true}, 1100, 700, sizes, {});
    {
        // The inner block ends the painter and then the writer, in reverse order of declaration.
        // The PDF has to be finished that way before it is opened for reading.
        QPdfWriter writer(file);
        writer.setResolution(96);
        QPainter painter(&writer);
        CMultiAxisPlotRenderer renderer;
        renderer.render(chart->plotWidget(), &painter, QRectF(0, 0, 1100, 700));
    }
    // Puts the chart back to its screen layout after the page size used for printing.
    chart->prepareCurvesForPrint({true, true, true}, 0, 0, sizes, {});
    QFile pdf(file);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    // A rough lower limit against a file with hardly any content. The drawing itself is not
    // compared.
    QVERIFY(pdf.size() > 2000);
    QVERIFY(pdf.read(5) == "%PDF-");
}

// Not a check: with OXT_CHART_LOOK_DIR set, saves a chart in both
// orientations, with narrow axes and a dark background, as PNGs.
void TestChartState::look()
{
    const QString folder = qEnvironmentVariable("OXT_CHART_LOOK_DIR");
    if (folder.isEmpty())
        QSKIP("OXT_CHART_LOOK_DIR not set");
    SSettingsRoot root;
    QScopedPointer<CChannelsChart> chart(threeChannels(0, 2));
    chart->addStraights({at("10:20"), at("11:10")}, {"Tripping in", "Drilling"}, StraightWork, {});
    chart->slotChangeVisibleStraightsWork(true);
    showChart(*chart, 1000, 560);
    // Lets pending layout and paint events run before the picture is taken.
    QTest::qWait(100);
    QVERIFY(chart->grab().save(folder + "/chart-horizontal.png"));
    chart->setOrientation(Qt::Vertical);
    chart->setLegendLocation(QwtPlot::BottomLegend);
    QTest::qWait(100);
    QVERIFY(chart->grab().save(folder + "/chart-vertical.png"));
    // Hides channel 1 and sets several keys at once: 3 goes back to horizontal, 6 makes the axes
    // narrow, 8 changes the background and 7 sets the font to 10 points.
    chart->slotSettingsChannelChart({true, false, true}, {{3, 1}, {6, false}, {8, 1}, {7, 10}});
    QTest::qWait(100);
    QVERIFY(chart->grab().save(folder + "/chart-narrow-dark.png"));

    // A maximum typed with a point in Russian: refused, with the reason beside the editor.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QScopedPointer<CChannelsChart> russian(threeChannels(0, 2));
    showChart(*russian, 1000, 560);
    QwtScaleWidget *widget = russian->plotWidget()->axisWidget(QwtAxisId(QwtPlot::yLeft, 1));
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier,
                       QPoint(widget->width() / 2, int(widget->scaleDraw()->pos().y()) + 5));
    QLineEdit *editor = russian->maximumValueEditor();
    QVERIFY(editor);
    QTest::keyClicks(editor, "27.5");
    QTest::keyClick(editor, Qt::Key_Return);
    // Gives the tool tip time to appear before the windows are saved.
    QTest::qWait(300);
    QVERIFY(russian->grab().save(folder + "/chart-maximum-refused.png"));
    // The tool tip is a window of its own and is missing from a picture of the chart, so it is
    // looked for among the top-level widgets by the name of Qt's internal tip class.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->inherits("QTipLabel"))
            QVERIFY(top->grab().save(folder + "/chart-maximum-refused-tip.png"));
    }
    // The default locale applies to the whole process, so it is put back at the end.
    QLocale::setDefault(before);
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestChartState)
#include "tst_chartstate.moc"
