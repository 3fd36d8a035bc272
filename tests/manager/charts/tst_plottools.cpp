/*
 * Builds small Qwt plots, sends synthetic mouse events to their canvases and compares scales,
 * pens, tracker texts and signal counts with fixed expectations. TimePlot supplies a shown plot
 * with a time axis around one fixed moment, and channel() makes the curves whose values the
 * tracker text lists. Pickers, zoomers and panners hang on the canvas, so sendMouse() and drag()
 * reach them through it, while the event filters are called directly. Axes and size are set before
 * a tool is created, because the tools work from the scales and geometry they find.
 */
#include "charts/channelcurve.h"
#include "charts/channelcurvedata.h"
#include "charts/datescaledraw.h"
#include "charts/eventfilters.h"
#include "charts/multiaxisplot.h"
#include "charts/plottools.h"

#include <qwt_picker_machine.h>
#include <qwt_scale_widget.h>

#include <QtTest>

using namespace OXTGui;

namespace {

// Hour, minute, second and millisecond are all non-zero and different, so each time format gives
// its own text for this moment, from "14:37" to "14:37:09 250".
const QDateTime kMoment(QDate(2024, 3, 5), QTime(14, 37, 9, 250), Qt::LocalTime);

// Time axes count in milliseconds since the epoch, held as double. Present-day values are about
// 1.7e12, far below 2^53, so the conversion loses nothing.
double at(const QDateTime &time)
{
    return double(time.toMSecsSinceEpoch());
}

// The first button is the one whose change caused the event, the set after it what is held
// afterwards: a press names its button in both, a move passes NoButton with the held one, and a
// release passes its button with an empty set.
void sendMouse(QWidget *widget, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
               const QPoint &pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

// Moves are spread evenly and the last one lands on the end point. From (50, 50) to (80, 60) in
// three steps they go to (60, 53), (70, 57) and (80, 60).
void drag(QWidget *widget, Qt::MouseButton button, const QPoint &from, const QPoint &to, int steps)
{
    sendMouse(widget, QEvent::MouseButtonPress, button, button, from);
    for (int i = 1; i <= steps; ++i)
        sendMouse(widget, QEvent::MouseMove, Qt::NoButton, button, from + (to - from) * i / steps);
    sendMouse(widget, QEvent::MouseButtonRelease, button, Qt::NoButton, to);
}

// A channel whose values have that many decimals.
CChannelCurve *channel(const QString &symbol, const QString &unit, const QColor &color,
                       const QVector<QPointF> &samples, bool visible = true, int decimals = 0)
{
    auto *data = new SChannelCurveData;
    data->symbol = symbol;
    data->unit = unit;
    data->color = color;
    data->precision = quint8(decimals);
    for (const QPointF &p : samples)
        data->appendPoint(p.x(), p.y(), false, false);
    auto *curve = new CChannelCurve(symbol);
    curve->setCurveData(data);
    curve->setVisible(visible);
    return curve;
}

// The plot is shown and replotted in the constructor, so its canvas has a real size by the time a
// test attaches a tool to it.
struct TimePlot
{
    CMultiAxisPlot plot;

    TimePlot()
    {
        plot.setAxisScaleDraw(QwtPlot::xBottom, new CDateScaleDraw(Qt::LocalTime));
        plot.setAxisScale(QwtPlot::xBottom, at(kMoment) - 60000, at(kMoment) + 60000);
        plot.setAxisScale(QwtPlot::yLeft, 0, 100);
        plot.resize(500, 300);
        plot.show();
        plot.replot();
    }

    // Fixes the axis to exactly these major ticks instead of letting the plot choose its steps.
    // The first and last tick become the bounds, so the list must be non-empty and ascending.
    void setTimeTicks(const QList<double> &ticks)
    {
        plot.setAxisScaleDiv(QwtPlot::xBottom, QwtScaleDiv(ticks.first(), ticks.last(), QList<double>(),
                                                           QList<double>(), ticks));
        plot.replot();
    }
};

} // namespace

// QSignalSpy keeps signal arguments as QVariant, which needs the pointer type to be a known
// metatype. initTestCase() registers it before the first spy exists.
Q_DECLARE_METATYPE(QMouseEvent *)

class TestPlotTools : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<QMouseEvent *>(); }
    void dateFormats_data();
    void dateFormats();
    void trackerTime_data();
    void trackerTime();
    void trackerChannels();
    void trackerOnAValueAxisPair();
    void pannerSignalsOncePerDrag_data();
    void pannerSignalsOncePerDrag();
    void mainZoomerStates();
    void pickerAndZoomerColors();
    void dragZoomsEveryAxis();
    void scaleEventFilter_data();
    void scaleEventFilter();
    void canvasEventFilter_data();
    void canvasEventFilter();
};

void TestPlotTools::dateFormats_data()
{
    // The enum travels as int, which needs no metatype declaration, and is cast back in the test.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("format");
    QTest::newRow("millisecond") << int(QwtDate::Millisecond) << "hh:mm:ss zzz";
    QTest::newRow("second") << int(QwtDate::Second) << "hh:mm:ss";
    QTest::newRow("minute") << int(QwtDate::Minute) << "hh:mm";
    QTest::newRow("hour") << int(QwtDate::Hour) << "hh";
    QTest::newRow("day") << int(QwtDate::Day) << "dd.MM hh:mm";
    QTest::newRow("week") << int(QwtDate::Week) << "dd.MM hh:mm";
    QTest::newRow("month") << int(QwtDate::Month) << "dd.MM";
    QTest::newRow("year") << int(QwtDate::Year) << "dd.MM.yyyy";
}

void TestPlotTools::dateFormats()
{
    QFETCH(int, type);
    QFETCH(QString, format);
    CDateScaleDraw draw(Qt::LocalTime);
    QCOMPARE(draw.dateFormat(QwtDate::IntervalType(type)), format);
    QCOMPARE(draw.timeSpec(), Qt::LocalTime);
}

// The distance between the two ticks of a row sets the unit of the axis. Ticks one minute apart
// would be labelled hh:mm, yet the tracker is expected to add the seconds and read 14:37:09; ticks
// an hour apart give 14:37 where the label would be 14.
void TestPlotTools::trackerTime_data()
{
    QTest::addColumn<QList<double>>("ticks");
    QTest::addColumn<QString>("time");
    const QDate day(2024, 3, 5);
    const auto moment = [&](const QDate &d, const QTime &t) { return at(QDateTime(d, t, Qt::LocalTime)); };
    QTest::newRow("milliseconds shown as the axis gives them")
        << QList<double>{moment(day, QTime(14, 37, 9, 250)), moment(day, QTime(14, 37, 9, 750))} << "14:37:09 250";
    QTest::newRow("seconds as given") << QList<double>{moment(day, QTime(14, 37, 9)), moment(day, QTime(14, 37, 19))}
                                      << "14:37:09";
    QTest::newRow("minutes gain the seconds")
        << QList<double>{moment(day, QTime(14, 37)), moment(day, QTime(14, 38))} << "14:37:09";
    QTest::newRow("hours read as minutes")
        << QList<double>{moment(day, QTime(14, 0)), moment(day, QTime(15, 0))} << "14:37";
    QTest::newRow("days as given") << QList<double>{moment(day, QTime(0, 0)), moment(day.addDays(1), QTime(0, 0))}
                                   << "05.03 14:37";
    QTest::newRow("months gain the time")
        << QList<double>{moment(QDate(2024, 3, 1), QTime(0, 0)), moment(QDate(2024, 4, 1), QTime(0, 0))}
        << "14:37:09";
    QTest::newRow("years as given")
        << QList<double>{moment(QDate(2024, 1, 1), QTime(0, 0)), moment(QDate(2025, 1, 1), QTime(0, 0))}
        << "05.03.2024";
}

void TestPlotTools::trackerTime()
{
    QFETCH(QList<double>, ticks);
    QFETCH(QString, time);
    TimePlot f;
    f.setTimeTicks(ticks);
    CChannelPlotPicker picker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::VLineRubberBand, QwtPicker::AlwaysOn,
                              f.plot.canvas(), Qt::red);
    // The function is called directly with a point in plot coordinates, so no mouse move is
    // needed. With a horizontal orientation the time comes from x; no curve is attached, so the
    // text is the time line alone.
    const QwtText text = channelTrackerText(&picker, Qt::Horizontal, QPointF(at(kMoment), 10));
    QCOMPARE(text.text(), QStringLiteral("<b>Time: </b>") + time);
    QCOMPARE(text.borderRadius(), 5.0);
    QCOMPARE(text.borderPen().color(), QColor(Qt::red));
    QCOMPARE(text.backgroundBrush().color(), QColor(Qt::white));
}

void TestPlotTools::trackerChannels()
{
    TimePlot f;
    f.setTimeTicks({at(QDateTime(kMoment.date(), QTime(14, 0), Qt::LocalTime)),
                    at(QDateTime(kMoment.date(), QTime(15, 0), Qt::LocalTime))});
    const double t = at(kMoment);
    // Both samples are 1000 ms away from the moment and the text expects 12.5, the earlier one.
    // The tracker reports a stored sample; interpolation would give 12.75.
    channel(QStringLiteral("W"), QStringLiteral("kN"), QColor(255, 0, 0), {{t - 1000, 12.5}, {t + 1000, 13}}, true, 1)
        ->attach(&f.plot);
    // Written with the channel's decimals, as the devices tab writes it.
    channel(QString(), QStringLiteral("m"), QColor(0, 160, 0), {{t - 500, 3}, {t + 500, 4}}, true, 2)
        ->attach(&f.plot);
    // Has the same samples as the channel before it, so it is missing from the text only because
    // it is hidden.
    channel(QStringLiteral("H"), QStringLiteral("m"), QColor(1, 2, 3), {{t - 500, 3}, {t + 500, 4}}, false)
        ->attach(&f.plot);
    // The single sample lies 100 ms after the moment, so there is no value yet and the text shows
    // a dash without the unit. The symbol has to be escaped, because rich text would otherwise
    // read it as an italic tag.
    channel(QStringLiteral("<i>"), QStringLiteral("&"), QColor(0, 0, 255), {{t + 100, 1}})->attach(&f.plot);
    (new QwtPlotCurve(QStringLiteral("not a channel")))->attach(&f.plot);

    CChannelMainPlotZoomer zoomer(QwtPlot::xBottom, QwtPlot::yLeft, f.plot.canvas(), Qt::red);
    const QwtText text = channelTrackerText(&zoomer, Qt::Horizontal, QPointF(t, 10));
    // Lines follow the order of attaching. An empty symbol also drops the colon after it, and the
    // plain QwtPlotCurve gets no line.
    QCOMPARE(text.text(), QStringLiteral("<b>Time: </b>14:37"
                                         "<br><b><font color=#ff0000>W: </font></b><font color=#ff0000>12.5 kN</font>"
                                         "<br><b><font color=#00a000></font></b><font color=#00a000>3.00 m</font>"
                                         "<br><b><font color=#0000ff>&lt;i&gt;: </font></b><font color=#0000ff>-</font>"));
}

// A vertical chart keeps its time on the y axis; the axis may be any one.
void TestPlotTools::trackerOnAValueAxisPair()
{
    CMultiAxisPlot plot;
    // Index 1 on the right side exists only once the count is 2, so this comes before any use of
    // the axis id.
    plot.setAxesCount(QwtPlot::yRight, 2);
    const QwtAxisId time(QwtPlot::yRight, 1);
    plot.setAxisScaleDraw(time, new CDateScaleDraw(Qt::LocalTime));
    const QDateTime second(QDate(2024, 3, 5), QTime(14, 37, 9), Qt::LocalTime);
    plot.setAxisScaleDiv(time, QwtScaleDiv(at(second), at(second.addSecs(10)), QList<double>(), QList<double>(),
                                           {at(second), at(second.addSecs(10))}));
    plot.resize(300, 300);
    plot.show();
    plot.replot();
    CChannelPlotPicker picker(QwtPlot::xBottom, time, QwtPicker::HLineRubberBand, QwtPicker::AlwaysOn,
                              plot.canvas(), Qt::red);
    QCOMPARE(picker.yAxisId(), time);
    // With a vertical orientation the time is read from y, and the 0 on the x axis plays no part.
    const QwtText text = channelTrackerText(&picker, Qt::Vertical, QPointF(0, at(second)));
    QCOMPARE(text.text(), QStringLiteral("<b>Time: </b>14:37:09"));
}

// The number of moves must not matter: one and twenty both give a single signal, and a click
// without a move gives none.
void TestPlotTools::pannerSignalsOncePerDrag_data()
{
    QTest::addColumn<int>("moves");
    QTest::addColumn<int>("expected");
    QTest::newRow("click without moving") << 0 << 0;
    QTest::newRow("short drag") << 1 << 1;
    QTest::newRow("long drag") << 20 << 1;
}

void TestPlotTools::pannerSignalsOncePerDrag()
{
    QFETCH(int, moves);
    QFETCH(int, expected);
    TimePlot f;
    CChannelPlotPanner panner(f.plot.canvas());
    QSignalSpy spy(&panner, &CChannelPlotPanner::signalNotShowContextMenu);
    QSignalSpy panned(&panner, &QwtPanner::panned);
    QWidget *canvas = f.plot.canvas();
    sendMouse(canvas, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPoint(100, 100));
    for (int i = 1; i <= moves; ++i)
        sendMouse(canvas, QEvent::MouseMove, Qt::NoButton, Qt::RightButton, QPoint(100 + 3 * i, 100));
    sendMouse(canvas, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, QPoint(100 + 3 * moves, 100));
    QCOMPARE(spy.count(), expected);
    // The next press starts afresh.
    drag(canvas, Qt::RightButton, QPoint(50, 50), QPoint(80, 60), 3);
    // This drag has three moves and adds exactly one signal, whatever the first one did, so
    // nothing may be carried over between drags.
    QCOMPARE(spy.count(), expected + 1);
    QVERIFY(panned.count() >= 1);
}

// The zoomer changes its state machine with the mouse: a tracker with a guide line at rest, a
// rectangle while the left button is down. The state is checked between press and release, which
// drag() would not allow.
void TestPlotTools::mainZoomerStates()
{
    TimePlot f;
    CChannelMainPlotZoomer zoomer(QwtPlot::xBottom, QwtPlot::yLeft, f.plot.canvas(), Qt::blue);
    const auto tracking = [&](QwtPicker::RubberBand line) {
        return dynamic_cast<const QwtPickerTrackerMachine *>(zoomer.stateMachine()) && zoomer.rubberBand() == line;
    };
    QVERIFY(tracking(QwtPicker::VLineRubberBand));
    QCOMPARE(zoomer.trackerMode(), QwtPicker::AlwaysOn);
    QCOMPARE(zoomer.rubberBandPen().width(), 2);
    QCOMPARE(zoomer.rubberBandPen().color(), QColor(Qt::blue));
    QCOMPARE(zoomer.trackerPen().color(), QColor(Qt::black));

    QWidget *canvas = f.plot.canvas();
    sendMouse(canvas, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(50, 50));
    QVERIFY(dynamic_cast<const QwtPickerDragRectMachine *>(zoomer.stateMachine()));
    QCOMPARE(zoomer.rubberBand(), QwtPicker::RectRubberBand);
    // Released where it was pressed, so the rectangle is empty, and the zoomer must still return
    // to tracking.
    sendMouse(canvas, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(50, 50));
    QVERIFY(tracking(QwtPicker::VLineRubberBand));

    // The guide line marks a time, so a time axis running vertically needs a horizontal line. The
    // click that follows checks that the return to tracking restores the line of the current
    // orientation, not the initial one.
    zoomer.setOrientation(Qt::Vertical);
    QVERIFY(tracking(QwtPicker::HLineRubberBand));
    sendMouse(canvas, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(50, 50));
    sendMouse(canvas, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(50, 50));
    QVERIFY(tracking(QwtPicker::HLineRubberBand));

    // The silent zoomers draw nothing.
    CChannelPlotZoomer silent(QwtPlot::xBottom, QwtPlot::yLeft, f.plot.canvas());
    QCOMPARE(silent.trackerMode(), QwtPicker::AlwaysOff);
    QCOMPARE(silent.rubberBand(), QwtPicker::NoRubberBand);
}

void TestPlotTools::pickerAndZoomerColors()
{
    TimePlot f;
    // The rectangle band passed in does not survive: the picker follows its orientation,
    // horizontal at first, and shows a vertical line.
    CChannelPlotPicker picker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::RectRubberBand, QwtPicker::AlwaysOn,
                              f.plot.canvas(), Qt::green);
    QVERIFY(dynamic_cast<const QwtPickerTrackerMachine *>(picker.stateMachine()));
    QCOMPARE(picker.rubberBand(), QwtPicker::VLineRubberBand);
    QCOMPARE(picker.rubberBandPen().width(), 2);
    // The width drops from the 2 set at construction to 1. Comparing complete QPen objects covers
    // the width as well as the colour.
    picker.setColor(Qt::white);
    QCOMPARE(picker.rubberBandPen(), QPen(Qt::white, 1));
    QCOMPARE(picker.trackerPen(), QPen(Qt::white, 1));
    picker.setOrientation(Qt::Vertical);
    QCOMPARE(picker.rubberBand(), QwtPicker::HLineRubberBand);

    CChannelMainPlotZoomer zoomer(QwtPlot::xBottom, QwtPlot::yLeft, f.plot.canvas(), Qt::green);
    zoomer.setColor(Qt::white);
    QCOMPARE(zoomer.rubberBandPen(), QPen(Qt::white, 1));
    QCOMPARE(zoomer.trackerPen(), QPen(Qt::white, 1));
}

void TestPlotTools::dragZoomsEveryAxis()
{
    CMultiAxisPlot plot;
    plot.setAxesCount(QwtPlot::yLeft, 2);
    const QwtAxisId second(QwtPlot::yLeft, 1);
    plot.setAxisScale(QwtPlot::xBottom, 0, 100);
    plot.setAxisScale(QwtPlot::yLeft, 0, 10);
    plot.setAxisScale(second, 0, 1000);
    plot.resize(500, 400);
    plot.show();
    plot.replot();
    // Pending layout and resize events are handled first, so contentsRect() is final when the drag
    // positions are derived from it.
    QCoreApplication::processEvents();
    // A QwtPlotZoomer takes the scales it finds at construction as its zoom base, so both are
    // created after the axes are set. They share the canvas and the x axis, and the same mouse
    // events must zoom both.
    CChannelMainPlotZoomer main(QwtPlot::xBottom, QwtPlot::yLeft, plot.canvas(), Qt::blue);
    CChannelPlotZoomer other(QwtPlot::xBottom, second, plot.canvas());
    QSignalSpy zoomed(&main, &QwtPlotZoomer::zoomed);

    QWidget *canvas = plot.canvas();
    const QRect area = canvas->contentsRect();
    // Dragging from one quarter to three quarters of the area should leave the middle half of each
    // axis: 25 to 75, 2.5 to 7.5 and 250 to 750. Being centred, the result does not depend on
    // pixel rows counting downwards.
    drag(canvas, Qt::LeftButton, area.topLeft() + QPoint(area.width() / 4, area.height() / 4),
         area.topLeft() + QPoint(area.width() * 3 / 4, area.height() * 3 / 4), 5);
    QCOMPARE(zoomed.count(), 1);
    const QwtScaleDiv &x = plot.axisScaleDiv(QwtAxisId(QwtPlot::xBottom));
    const QwtScaleDiv &y0 = plot.axisScaleDiv(QwtAxisId(QwtPlot::yLeft));
    const QwtScaleDiv &y1 = plot.axisScaleDiv(second);
    // Each tolerance is 3 percent of its axis, which leaves room for positions rounded to whole
    // pixels.
    QVERIFY(qAbs(x.lowerBound() - 25) < 3 && qAbs(x.upperBound() - 75) < 3);
    QVERIFY(qAbs(y0.lowerBound() - 2.5) < 0.3 && qAbs(y0.upperBound() - 7.5) < 0.3);
    QVERIFY(qAbs(y1.lowerBound() - 250) < 30 && qAbs(y1.upperBound() - 750) < 30);
    QVERIFY(dynamic_cast<const QwtPickerTrackerMachine *>(main.stateMachine()));

    // Shift + left click: every axis back to its zoom base.
    const QPoint middle = area.center();
    sendMouse(canvas, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, middle, Qt::ShiftModifier);
    sendMouse(canvas, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, middle, Qt::ShiftModifier);
    // The upper bounds stood near 7.5, 750 and 75 after the drag, so the full values show that the
    // reset reached both zoomers.
    QCOMPARE(plot.axisScaleDiv(QwtAxisId(QwtPlot::yLeft)).upperBound(), 10.0);
    QCOMPARE(plot.axisScaleDiv(second).upperBound(), 1000.0);
    QCOMPARE(plot.axisScaleDiv(QwtAxisId(QwtPlot::xBottom)).upperBound(), 100.0);
}

// Double click and release are swallowed and reported by one signal each; a press goes on to the
// scale widget without a signal.
void TestPlotTools::scaleEventFilter_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("consumed");
    QTest::addColumn<int>("doubleClicks");
    QTest::addColumn<int>("releases");
    QTest::newRow("double click") << int(QEvent::MouseButtonDblClick) << true << 1 << 0;
    QTest::newRow("release") << int(QEvent::MouseButtonRelease) << true << 0 << 1;
    QTest::newRow("press passes") << int(QEvent::MouseButtonPress) << false << 0 << 0;
}

void TestPlotTools::scaleEventFilter()
{
    QFETCH(int, type);
    QFETCH(bool, consumed);
    QFETCH(int, doubleClicks);
    QFETCH(int, releases);
    QwtScaleWidget watched(QwtScaleDraw::LeftScale);
    QwtScaleWidget other(QwtScaleDraw::LeftScale);
    CScaleEventFilter filter(&watched);
    QSignalSpy doubles(&filter, &CScaleEventFilter::signalMouseDoubleClicked);
    QSignalSpy released(&filter, &CScaleEventFilter::signalMouseReleased);
    QMouseEvent event(QEvent::Type(type), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCOMPARE(filter.eventFilter(&watched, &event), consumed);
    QVERIFY(!filter.eventFilter(&other, &event));
    // Counted after both calls, so a signal raised for the other widget would show up as an extra
    // one.
    QCOMPARE(doubles.count(), doubleClicks);
    QCOMPARE(released.count(), releases);
}

// The index names the one spy expected to fire. A press is consumed here as well, unlike on the
// scales.
void TestPlotTools::canvasEventFilter_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("signalIndex");
    QTest::newRow("double click") << int(QEvent::MouseButtonDblClick) << 0;
    QTest::newRow("press") << int(QEvent::MouseButtonPress) << 1;
    QTest::newRow("release") << int(QEvent::MouseButtonRelease) << 2;
}

void TestPlotTools::canvasEventFilter()
{
    QFETCH(int, type);
    QFETCH(int, signalIndex);
    QWidget canvas;
    QWidget other;
    CChannelPlotCanvasEventFilter filter(&canvas);
    QSignalSpy doubles(&filter, &CChannelPlotCanvasEventFilter::signalMouseDoubleClicked);
    QSignalSpy presses(&filter, &CChannelPlotCanvasEventFilter::signalMouseButtonPress);
    QSignalSpy releases(&filter, &CChannelPlotCanvasEventFilter::signalMouseButtonRelease);
    QMouseEvent event(QEvent::Type(type), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QVERIFY(filter.eventFilter(&canvas, &event));
    QVERIFY(!filter.eventFilter(&other, &event));
    QCOMPARE(doubles.count(), signalIndex == 0 ? 1 : 0);
    QCOMPARE(presses.count(), signalIndex == 1 ? 1 : 0);
    QCOMPARE(releases.count(), signalIndex == 2 ? 1 : 0);
    // An event that is no mouse button event must pass on even though it comes from the watched
    // canvas.
    QEvent enter(QEvent::Enter);
    QVERIFY(!filter.eventFilter(&canvas, &enter));
}

// QTEST_MAIN supplies the QApplication the widgets need. The moc include follows because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPlotTools)
#include "tst_plottools.moc"
