/*
 * Checks how a channel curve turns a sample record into a drawn step line. Two tests look at the
 * curve object alone: its style, its pen and the order of its sample coordinates. The other two
 * attach a curve to a plot fixture, render the canvas into an image and count red pixels, either
 * at places computed from the fixture's axis maps or against a plain Qwt curve drawn from the same
 * samples. The maps fit the image only after rendering, since that is when the plot gets its final
 * layout.
 */
#include "charts/channelcurve.h"
#include "charts/channelcurvedata.h"
#include "charts/multiaxisplot.h"

#include <qwt_plot_canvas.h>
#include <qwt_scale_map.h>

#include <QtTest>

using namespace OXTGui;

namespace {

const QColor kCurveColor(255, 0, 0);

// A plot whose canvas shows x 0..100 and y 0..10, without axes in the way.
struct PlotFixture
{
    CMultiAxisPlot plot;

    PlotFixture()
    {
        plot.setCanvasBackground(Qt::white);
        plot.setAxisScale(QwtPlot::xBottom, 0, 100);
        plot.setAxisScale(QwtPlot::yLeft, 0, 10);
        plot.resize(500, 300);
        plot.show();
    }

    QImage render()
    {
        // The first replot applies the scales, processEvents() lets pending show, resize and
        // layout events through, and the second replot draws with the geometry that results. RGB32
        // gives isInk() plain 8-bit channels to read.
        plot.replot();
        QCoreApplication::processEvents();
        plot.replot();
        return plot.canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    int px(double x) const { return qRound(plot.canvasMap(QwtPlot::xBottom).transform(x)); }
    int py(double y) const { return qRound(plot.canvasMap(QwtPlot::yLeft).transform(y)); }
};

bool isInk(QRgb pixel)
{
    // The limits reject the white canvas, whose green and blue are 255, and also a half-covered
    // red pixel: red over white at one half is about (255, 128, 128), and 128 is not below 120.
    return qRed(pixel) > 150 && qGreen(pixel) < 120 && qBlue(pixel) < 120;
}

// Columns in [from, to) with curve ink on rows y-1..y+1.
int inkColumns(const QImage &image, int from, int to, int y)
{
    int count = 0;
    for (int x = from; x < to; ++x) {
        for (int dy = -1; dy <= 1; ++dy) {
            // One hit settles the column, so the result is at most to - from. The row must lie at
            // least one pixel inside the image, because y - 1 and y + 1 are read too.
            if (isInk(image.pixel(x, y + dy))) {
                ++count;
                break;
            }
        }
    }
    return count;
}

void saveForReview(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("OXT_RENDER_DIR");
    if (!dir.isEmpty())
        image.save(dir + QLatin1Char('/') + name);
}

} // namespace

class TestChannelCurve : public QObject
{
    Q_OBJECT
private slots:
    void construction();
    void orientationSwapsSamples();
    void breakAtGapDottedAtBridge();
    void thinnedStepsCoverQwtsPixels_data();
    void thinnedStepsCoverQwtsPixels();
};

void TestChannelCurve::construction()
{
    CChannelCurve curve(QStringLiteral("Weight"));
    QCOMPARE(curve.style(), QwtPlotCurve::Steps);
    QVERIFY(curve.testCurveAttribute(QwtPlotCurve::Inverted));
    QVERIFY(!curve.curveData());
    auto *data = new SChannelCurveData;
    data->color = QColor(0, 0, 255);
    data->thickness = 3;
    data->appendPoint(1, 2, false, false);
    curve.setCurveData(data);
    QCOMPARE(curve.dataSize(), size_t(1));
    QCOMPARE(curve.pen().color(), QColor(0, 0, 255));
    QCOMPARE(curve.pen().width(), 3);
}

void TestChannelCurve::orientationSwapsSamples()
{
    CChannelCurve curve(QStringLiteral("Weight"));
    auto *data = new SChannelCurveData;
    data->appendPoint(1000, 7, false, false);
    curve.setCurveData(data);
    QCOMPARE(curve.sample(0), QPointF(1000, 7));
    curve.setCurveOrientation(Qt::Vertical);
    QVERIFY(!curve.testCurveAttribute(QwtPlotCurve::Inverted));
    QCOMPARE(curve.sample(0), QPointF(7, 1000));
    curve.setCurveOrientation(Qt::Horizontal);
    QVERIFY(curve.testCurveAttribute(QwtPlotCurve::Inverted));
    QCOMPARE(curve.sample(0), QPointF(1000, 7));
}

void TestChannelCurve::breakAtGapDottedAtBridge()
{
    PlotFixture f;
    auto *curve = new CChannelCurve(QStringLiteral("Weight"));
    auto *data = new SChannelCurveData;
    data->color = kCurveColor;
    // A flat line at 5: solid 10..30, broken 30..50, solid 50..70, dotted
    // 70..90; the gap index 0 breaks nothing.
    data->appendPoint(10, 5, true, false);
    data->appendPoint(20, 5, false, false);
    data->appendPoint(30, 5, false, false);
    data->appendPoint(50, 5, true, false);
    data->appendPoint(60, 5, false, false);
    data->appendPoint(70, 5, false, false);
    data->appendPoint(90, 5, false, true);
    curve->setCurveData(data);
    curve->attach(&f.plot);
    const QImage image = f.render();
    saveForReview(image, QStringLiteral("curve-gap-bridge.png"));

    const int y = f.py(5);
    // Two pixels are cut from each end so that rounding in px() and the line's own ends cannot put
    // ink into a gap or take it from a solid run.
    const auto span = [&](double a, double b) { return qMakePair(f.px(a) + 2, f.px(b) - 2); };
    const auto solid = span(10, 30);
    QCOMPARE(inkColumns(image, solid.first, solid.second, y), solid.second - solid.first);
    const auto gap = span(30, 50);
    QCOMPARE(inkColumns(image, gap.first, gap.second, y), 0);
    const auto second = span(50, 70);
    QCOMPARE(inkColumns(image, second.first, second.second, y), second.second - second.first);
    const auto bridge = span(70, 90);
    const int dotted = inkColumns(image, bridge.first, bridge.second, y);
    const int width = bridge.second - bridge.first;
    // A solid line would light the whole width and a break none of it, so a share between a
    // quarter and three quarters tells a dotted line from both.
    QVERIFY2(dotted > width / 4 && dotted < width * 3 / 4, qPrintable(QString::number(dotted)));
}

void TestChannelCurve::thinnedStepsCoverQwtsPixels_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::newRow("many samples per column") << 20000 << 0.0 << 100.0;
    // Five percent of the range holds about 1000 of the 20000 samples; the rest lie off the canvas
    // on both sides.
    QTest::newRow("zoomed in, samples off the canvas") << 20000 << 40.0 << 45.0;
    QTest::newRow("about one sample per column") << 400 << 0.0 << 100.0;
}

// The thinned line must light the pixels Qwt's own step line lights.
void TestChannelCurve::thinnedStepsCoverQwtsPixels()
{
    QFETCH(int, count);
    QFETCH(double, from);
    QFETCH(double, to);
    auto *data = new SChannelCurveData;
    data->color = kCurveColor;
    QVector<double> xs, ys;
    quint32 seed = 12345;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The sine part spans 1..9 and the noise adds 0..0.99, so y stays within the 0..10 axis.
        // The fixed seed and the wrapping 32-bit arithmetic give the same samples on each run.
        const double y = 5 + 4 * std::sin(i / 300.0) + ((seed >> 16) % 100) / 100.0;
        data->appendPoint(100.0 * i / count, y, false, false);
        xs.append(100.0 * i / count);
        ys.append(y);
    }

    PlotFixture thinned;
    thinned.plot.setAxisScale(QwtPlot::xBottom, from, to);
    auto *curve = new CChannelCurve(QStringLiteral("Weight"));
    curve->setCurveData(data);
    curve->attach(&thinned.plot);
    const QImage ours = thinned.render();

    PlotFixture plain;
    plain.plot.setAxisScale(QwtPlot::xBottom, from, to);
    auto *reference = new QwtPlotCurve;
    reference->setStyle(QwtPlotCurve::Steps);
    reference->setCurveAttribute(QwtPlotCurve::Inverted, true);
    reference->setPen(kCurveColor, 1, Qt::SolidLine);
    reference->setSamples(xs, ys);
    reference->attach(&plain.plot);
    const QImage qwt = plain.render();

    // Per column the same rows are lit, within two pixels at the ends (the
    // rasterizer ends a long line's segments a pixel or two apart).
    QCOMPARE(ours.size(), qwt.size());
    int ink = 0;
    int differing = 0;
    for (int x = 0; x < ours.width(); ++x) {
        // -1 marks a column without ink. Two empty columns differ by 0 and pass; a column lit in
        // one image only, say from row 50, differs by 51 and fails.
        int oursTop = -1, oursBottom = -1, qwtTop = -1, qwtBottom = -1;
        for (int y = 0; y < ours.height(); ++y) {
            const bool a = isInk(ours.pixel(x, y));
            const bool b = isInk(qwt.pixel(x, y));
            ink += b;
            differing += a != b;
            if (a) {
                oursTop = oursTop < 0 ? y : oursTop;
                oursBottom = y;
            }
            if (b) {
                qwtTop = qwtTop < 0 ? y : qwtTop;
                qwtBottom = y;
            }
        }
        QVERIFY2(qAbs(oursTop - qwtTop) <= 2 && qAbs(oursBottom - qwtBottom) <= 2,
                 qPrintable(QString("column %1: %2..%3 against %4..%5")
                                .arg(x).arg(oursTop).arg(oursBottom).arg(qwtTop).arg(qwtBottom)));
    }
    // Two blank images would pass the column checks, so the reference must hold more lit pixels
    // than there are columns. After that at most one percent may differ: with 20000 lit pixels,
    // 200.
    QVERIFY(ink > ours.width());
    QVERIFY2(differing * 100 <= ink, qPrintable(QString("%1 of %2").arg(differing).arg(ink)));
}

QTEST_MAIN(TestChannelCurve)
#include "tst_channelcurve.moc"
