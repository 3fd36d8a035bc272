/*
 * Checks a plot that carries several value axes on one side, through its geometry, scales, painted
 * pixels and printed output. Most tests build the ThreeAxes fixture, which shows a real plot with
 * three left axes and leaves it laid out, then change one thing and compare axis rectangles, scale
 * maps or scale divisions. The zoomer and panner tests drive one value axis and check that its
 * neighbours keep their ranges. The last test needs the pdftotext program, because it reads the
 * axis labels back from a PDF.
 */
#include "hangbound.h"
#include "charts/multiaxisplot.h"
#include "charts/multiaxisrenderer.h"
#include "charts/plottools.h"

#include <qwt_plot_curve.h>
#include <qwt_scale_widget.h>

#include <QtTest>

using namespace OXTGui;

namespace {

const QwtAxisId kTime(QwtPlot::xBottom);
// Index 0 is the axis a side has from the start; indexes 1 and 2 become valid only after
// setAxesCount has raised the count to 3.
const QwtAxisId kValue[3] = {QwtAxisId(QwtPlot::yLeft, 0), QwtAxisId(QwtPlot::yLeft, 1),
                             QwtAxisId(QwtPlot::yLeft, 2)};
// The ranges differ by factors of 20 and 15, so a value mapped through the wrong axis lands far
// from where it belongs.
const double kUpper[3] = {10, 200, 3000};
// rowOf tells the curves apart by these exact colours, so they must differ from each other and
// from the white canvas.
const QColor kColors[3] = {QColor(255, 0, 0), QColor(0, 160, 0), QColor(0, 0, 255)};

// Three value axes on the left, 0..10, 0..200 and 0..3000, each with a flat
// curve at its middle.
struct ThreeAxes
{
    CMultiAxisPlot plot;

    ThreeAxes()
    {
        plot.setCanvasBackground(Qt::white);
        plot.setAxesCount(QwtPlot::yLeft, 3);
        plot.setAxisScale(kTime, 0, 100);
        for (int k = 0; k < 3; ++k) {
            plot.setAxisScale(kValue[k], 0, kUpper[k]);
            auto *curve = new QwtPlotCurve(QStringLiteral("curve %1").arg(k));
            curve->setPen(kColors[k], 1);
            // Curve k runs from 10 + 30k to 30 + 30k, that is 10..30, 40..60 and 70..90. The spans
            // do not overlap, so a pixel column through the centre of one curve meets no other.
            curve->setSamples(QVector<double>{10.0 + 30 * k, 30.0 + 30 * k},
                              QVector<double>{kUpper[k] / 2, kUpper[k] / 2});
            // Attaching hands the curve to the plot, which deletes its items with itself.
            curve->attach(&plot);
            plot.setItemAxes(curve, kTime, kValue[k]);
        }
        plot.resize(600, 400);
        plot.show();
        settle();
    }

    // The events between the two replots deliver pending layout and resize work, so the second
    // replot draws with the final geometry. Call it again after a change that moves axes, before
    // reading geometry or pixels.
    void settle()
    {
        plot.replot();
        QCoreApplication::processEvents();
        plot.replot();
    }

    // The rectangle is in the plot's own coordinates, like that of the canvas, so the two can be
    // compared directly.
    QRect axisGeometry(int k) { return plot.axisWidget(kValue[k])->geometry(); }
};

// The row of the canvas image where a curve of this colour crosses x.
int rowOf(const QImage &image, const QColor &color, int x)
{
    // The scan runs from the top and takes only an exact colour match, so a blended pixel does not
    // count. Without a match the result is -1, which is far enough from the middle row to fail the
    // caller's comparison.
    for (int y = 0; y < image.height(); ++y) {
        if (QColor(image.pixel(x, y)) == color)
            return y;
    }
    return -1;
}

// Empty when the variable is unset, and then the tests write no pictures. The directory itself is
// not created here.
QString reviewDir()
{
    return qEnvironmentVariable("OXT_RENDER_DIR");
}

} // namespace

// Qt Test runs each private slot as a test of its own. Each one builds its own plot, so none
// depends on what another left behind.
class TestMultiAxisPlot : public QObject
{
    Q_OBJECT
private slots:
    void axisKeys();
    void axesStackOutward();
    void eachCurveMapsThroughItsAxis();
    void hiddenAxisGivesRoomBack();
    void autoScaleFollowsOwnItems();
    void zoomRescalesOnlyItsAxis();
    void panMovesOnlyEnabledAxes();
    void rendererDrawsEveryAxis();
};

// The key packs side and index into one int. For index 0 it must equal the plain Qwt position, so
// that code which knows only the four classic axes still addresses them; the other indexes only
// have to survive the round trip.
void TestMultiAxisPlot::axisKeys()
{
    for (int position = 0; position < QwtPlot::axisCnt; ++position) {
        QCOMPARE(CMultiAxisPlot::axisKey(QwtAxisId(position)), position);
        for (int index = 0; index < 5; ++index) {
            const QwtAxisId axis(position, index);
            QCOMPARE(CMultiAxisPlot::axisFromKey(CMultiAxisPlot::axisKey(axis)), axis);
        }
    }
    CMultiAxisPlot plot;
    QCOMPARE(plot.axesCount(QwtPlot::yLeft), 1);
    QVERIFY(!plot.isAxisValid(QwtAxisId(QwtPlot::yLeft, 1)));
    QVERIFY(!plot.axisWidget(QwtAxisId(QwtPlot::yLeft, 1)));
    plot.setAxesCount(QwtPlot::yLeft, 4);
    QVERIFY(plot.isAxisValid(QwtAxisId(QwtPlot::yLeft, 3)));
    // Going from 4 axes down to 2 leaves indexes 0 and 1, so index 2 turns invalid and extraAxes
    // names index 1 alone: the first axis of a side is not an extra one.
    plot.setAxesCount(QwtPlot::yLeft, 2);
    QVERIFY(!plot.isAxisValid(QwtAxisId(QwtPlot::yLeft, 2)));
    QCOMPARE(plot.extraAxes(), QList<QwtAxisId>({QwtAxisId(QwtPlot::yLeft, 1)}));
}

void TestMultiAxisPlot::axesStackOutward()
{
    ThreeAxes f;
    const QRect canvas = f.plot.canvas()->geometry();
    for (int k = 0; k < 3; ++k) {
        QVERIFY(f.plot.axisWidget(kValue[k])->isVisible());
        QVERIFY(f.axisGeometry(k).width() > 10);
        // QRect::right() is the last column inside the rectangle, left + width - 1, so an axis
        // touching the canvas without a gap passes.
        QVERIFY(f.axisGeometry(k).right() < canvas.left() + 1);
    }
    QVERIFY(f.axisGeometry(1).right() <= f.axisGeometry(0).left());
    QVERIFY(f.axisGeometry(2).right() <= f.axisGeometry(1).left());
    QVERIFY(f.axisGeometry(2).left() >= 0);
    // The time axis starts where the canvas does.
    const QRect time = f.plot.axisWidget(kTime)->geometry();
    QVERIFY(qAbs(time.left() - canvas.left()) < 10);
    if (!reviewDir().isEmpty())
        f.plot.grab().save(reviewDir() + QStringLiteral("/multiaxis-widget.png"));
}

void TestMultiAxisPlot::eachCurveMapsThroughItsAxis()
{
    ThreeAxes f;
    const QImage image = f.plot.canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // 5 of 10, 100 of 200 and 1500 of 3000 are all half of their range, so the three maps must
    // give this same pixel row.
    const int middle = qRound(f.plot.canvasMap(kValue[0]).transform(5));
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(qRound(f.plot.canvasMap(kValue[k]).transform(kUpper[k] / 2)), middle);
        // 20, 50 and 80 are the centres of the three curves on the time axis.
        const int x = qRound(f.plot.canvasMap(kTime).transform(20.0 + 30 * k));
        const int row = rowOf(image, kColors[k], x);
        QVERIFY2(qAbs(row - middle) <= 1, qPrintable(QString::number(row)));
    }
    // Through the int key of Qwt's tools the same map comes back.
    const QwtScaleMap viaKey = f.plot.canvasMap(CMultiAxisPlot::axisKey(kValue[2]));
    QCOMPARE(viaKey.s2(), 3000.0);
    QCOMPARE(viaKey.p1(), f.plot.canvasMap(kValue[2]).p1());
}

void TestMultiAxisPlot::hiddenAxisGivesRoomBack()
{
    ThreeAxes f;
    const int before = f.plot.canvas()->width();
    f.plot.setAxisVisible(kValue[1], false);
    f.settle();
    QVERIFY(!f.plot.axisWidget(kValue[1])->isVisible());
    QVERIFY(f.plot.canvas()->width() > before);
    // With the middle axis gone, the outer one still has to lie left of the inner one.
    QVERIFY(f.axisGeometry(2).right() <= f.axisGeometry(0).left());
}

// Each axis scales to its own items; the side's Qwt axis ignores the items
// of the axes stacked beside it.
void TestMultiAxisPlot::autoScaleFollowsOwnItems()
{
    CMultiAxisPlot plot;
    plot.setAxesCount(QwtPlot::yLeft, 2);
    const QwtAxisId second(QwtPlot::yLeft, 1);
    auto *small = new QwtPlotCurve;
    small->setSamples(QVector<double>{0, 1}, QVector<double>{0, 8});
    small->attach(&plot);
    auto *large = new QwtPlotCurve;
    large->setSamples(QVector<double>{0, 1}, QVector<double>{0, 900});
    large->attach(&plot);
    plot.setItemAxes(large, QwtPlot::xBottom, second);
    plot.replot();
    // The small curve ends at 8. Had the 900 of the other curve counted as well, the bound would
    // be far above 20.
    QVERIFY(plot.axisScaleDiv(QwtAxisId(QwtPlot::yLeft)).upperBound() < 20);
    QVERIFY(plot.axisScaleDiv(second).upperBound() >= 900);
    plot.setItemAxes(large, QwtPlot::xBottom, QwtPlot::yLeft);
    // Moving an item between axes must leave its AutoScale attribute set, or the replot below
    // would not widen the left axis to 900.
    QVERIFY(large->testItemAttribute(QwtPlotItem::AutoScale));
    plot.replot();
    QVERIFY(plot.axisScaleDiv(QwtAxisId(QwtPlot::yLeft)).upperBound() >= 900);
}

void TestMultiAxisPlot::zoomRescalesOnlyItsAxis()
{
    ThreeAxes f;
    CChannelPlotZoomer zoomer(kTime, kValue[1], f.plot.canvas());
    QCOMPARE(zoomer.yAxisId(), kValue[1]);
    // The zoomer takes its base from the scales in force when it is built, so the fixture has to
    // set them first.
    QCOMPARE(zoomer.zoomBase(), QRectF(0, 0, 100, 200));
    // The rectangle is x, y, width, height in axis values: time becomes 20..50 and the second
    // value axis 50..150.
    zoomer.zoom(QRectF(20, 50, 30, 100));
    QCOMPARE(f.plot.axisScaleDiv(kValue[1]).lowerBound(), 50.0);
    QCOMPARE(f.plot.axisScaleDiv(kValue[1]).upperBound(), 150.0);
    QCOMPARE(f.plot.axisScaleDiv(kTime).lowerBound(), 20.0);
    QCOMPARE(f.plot.axisScaleDiv(kValue[0]).upperBound(), 10.0);
    QCOMPARE(f.plot.axisScaleDiv(kValue[2]).upperBound(), 3000.0);
    // An offset of 0 returns to the zoom base instead of staying at the current step.
    zoomer.zoom(0);
    QCOMPARE(f.plot.axisScaleDiv(kValue[1]).upperBound(), 200.0);
    QCOMPARE(f.plot.axisScaleDiv(kTime).upperBound(), 100.0);
}

void TestMultiAxisPlot::panMovesOnlyEnabledAxes()
{
    ThreeAxes f;
    CChannelPlotPanner panner(f.plot.canvas());
    panner.setAxisEnabled(kValue[0], false);
    panner.setAxisEnabled(kValue[2], false);
    panner.setAxisEnabled(kTime, false);
    const double pixels = f.plot.canvasMap(kValue[1]).pDist();
    // The signal is emitted by hand in place of a mouse drag. A quarter of the canvas height
    // downwards is 200 / 4 = 50 units, so 0..200 becomes 50..250; the 25 pixels sideways must have
    // no effect because the time axis is disabled.
    emit panner.panned(25, qRound(pixels / 4));
    f.settle();
    const QwtScaleDiv &moved = f.plot.axisScaleDiv(kValue[1]);
    // The shift is rounded to whole pixels, so the bounds are compared with a tolerance of 2
    // units.
    QVERIFY2(qAbs(moved.lowerBound() - 50) < 2 && qAbs(moved.upperBound() - 250) < 2,
             qPrintable(QString("%1..%2").arg(moved.lowerBound()).arg(moved.upperBound())));
    QCOMPARE(f.plot.axisScaleDiv(kValue[0]).upperBound(), 10.0);
    QCOMPARE(f.plot.axisScaleDiv(kValue[2]).upperBound(), 3000.0);
    QCOMPARE(f.plot.axisScaleDiv(kTime).upperBound(), 100.0);
}

void TestMultiAxisPlot::rendererDrawsEveryAxis()
{
    ThreeAxes f;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    CMultiAxisPlotRenderer renderer;
    renderer.renderDocument(&f.plot, pdf, QStringLiteral("pdf"), QSizeF(200, 120), 85);
    QVERIFY(QFileInfo(pdf).size() > 0);

    // Every axis's own labels are in the document.
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY2(text.waitForFinished(OXTTest::hangBound(5000)), "pdftotext (poppler-utils) must be installed");
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    // The bounds are searched for as the default locale writes them, which may put a group
    // separator into 3000.
    for (double upper : kUpper)
        QVERIFY2(words.contains(QLocale().toString(upper)), qPrintable(words));

    // The widget and an image of the same size lay the axes out alike.
    QImage image(f.plot.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    renderer.renderTo(&f.plot, image);
    for (int k = 0; k < 3; ++k) {
        // The image has the size of the plot, so the widget's axis rectangle can be used on it
        // unchanged. Dark pixels inside it show that the renderer put an axis in the same place.
        const QRect area = f.axisGeometry(k);
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                ink += qGray(image.pixel(x, y)) < 128;
        }
        QVERIFY2(ink > 50, qPrintable(QString("axis %1: %2").arg(k).arg(ink)));
    }
    if (!reviewDir().isEmpty()) {
        QFile::copy(pdf, reviewDir() + QStringLiteral("/multiaxis.pdf"));
        image.save(reviewDir() + QStringLiteral("/multiaxis-render.png"));
    }
}

// The macro creates the application object that the widgets need. The moc file is included because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestMultiAxisPlot)
#include "tst_multiaxisplot.moc"
