// The column-drawn step curve against Qwt's step curve through every sample:
// the two pictures must agree to within the line's own pixels.
#include "charts/columncurvepainter.h"

#include <qwt_painter.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_map.h>

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>

using namespace OXTGui;

namespace {

// Both pictures, the scale maps and the bound on the point count are built from this one size, so
// the two images can be compared pixel by pixel.
const int kWidth = 400;
const int kHeight = 240;

struct SSamples
{
    QVector<double> times;
    QVector<double> values;
};

// kind 0 noise on a slow wave, 1 random walk, 2 rare steps, 3 a few
// isolated spikes in a flat line.
SSamples samples(int kind, int count, double timeFrom, double timeTo)
{
    SSamples s;
    // A fixed seed for each kind gives the same samples on every run, so a failing row fails
    // again. The multiplication below relies on unsigned 32-bit wrap-around.
    quint32 seed = 12345u + quint32(kind) * 7u;
    auto random = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a short period, so the upper ones are
        // taken. The result runs from 0 to 0.9999.
        return ((seed >> 16) % 10000) / 10000.0;
    };
    double walk = 50;
    for (int i = 0; i < count; ++i) {
        // Spreads the samples evenly with both ends included, so count must be at least 2. With
        // 300 samples over 0..1000 they lie about 3.34 apart.
        s.times.append(timeFrom + (timeTo - timeFrom) * i / (count - 1));
        double v = 0;
        switch (kind) {
        case 0:
            v = 50 + 30 * std::sin(i / 3000.0) + 20 * random();
            break;
        case 1:
            walk += random() * 6 - 3;
            v = walk;
            break;
        case 2:
            v = (i / 7) % 2 ? 80 : 20 + (i % 5);
            break;
        default:
            // Each spike is one sample wide. With 50000 samples on 400 columns a column holds
            // about 125 of them, so a drawer that thinned samples without keeping the extremes
            // would lose it.
            v = i % 997 == 500 ? 95 : (i % 1013 == 300 ? 5 : 50);
            break;
        }
        s.values.append(v);
    }
    return s;
}

QImage blank()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, which ink() would read as part of the curve.
    image.fill(Qt::white);
    return image;
}

bool ink(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

// Ink pixels of a with no ink of b within reach.
int strayPixels(const QImage &a, const QImage &b, int reach)
{
    int stray = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!ink(a, x, y))
                continue;
            bool near = false;
            for (int dy = -reach; dy <= reach && !near; ++dy) {
                for (int dx = -reach; dx <= reach && !near; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    // The bounds are tested before the pixel is read, since near the border the
                    // square reaches outside the image. A hit ends both loops.
                    near = nx >= 0 && ny >= 0 && nx < b.width() && ny < b.height() && ink(b, nx, ny);
                }
            }
            stray += near ? 0 : 1;
        }
    }
    return stray;
}

int inkCount(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += ink(image, x, y) ? 1 : 0;
    return n;
}

} // namespace

class TestColumnCurvePainter : public QObject
{
    Q_OBJECT
private slots:
    void sameAsEverySample_data();
    void sameAsEverySample();
};

void TestColumnCurvePainter::sameAsEverySample_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("timeFrom");
    QTest::addColumn<double>("timeTo");
    QTest::addColumn<bool>("timeAlongX");
    QTest::addColumn<int>("penWidth");
    // The scale shows times 0..1000 and values 0..100.
    QTest::newRow("noise, 200 a column") << 0 << 80000 << 0.0 << 1000.0 << true << 1;
    QTest::newRow("noise, wide pen") << 0 << 80000 << 0.0 << 1000.0 << true << 3;
    QTest::newRow("noise, time downwards") << 0 << 80000 << 0.0 << 1000.0 << false << 1;
    QTest::newRow("walk, 3 a column") << 1 << 1200 << 0.0 << 1000.0 << true << 1;
    QTest::newRow("walk, time downwards") << 1 << 1200 << 0.0 << 1000.0 << false << 2;
    QTest::newRow("rare steps, one change a column") << 2 << 300 << 0.0 << 1000.0 << true << 1;
    QTest::newRow("rare steps, time downwards") << 2 << 300 << 0.0 << 1000.0 << false << 1;
    QTest::newRow("spikes") << 3 << 50000 << 0.0 << 1000.0 << true << 1;
    QTest::newRow("beyond both ends of the time axis") << 0 << 20000 << -3000.0 << 4000.0 << true << 1;
    QTest::newRow("beyond both ends, time downwards") << 0 << 20000 << -3000.0 << 4000.0 << false << 3;
    // The test body recognises this row by the start of its name and stretches the values, so the
    // name cannot change alone.
    QTest::newRow("values past the value axis") << 1 << 30000 << 0.0 << 1000.0 << true << 1;
}

void TestColumnCurvePainter::sameAsEverySample()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(double, timeFrom);
    QFETCH(double, timeTo);
    QFETCH(bool, timeAlongX);
    QFETCH(int, penWidth);

    SSamples s = samples(kind, count, timeFrom, timeTo);
    // Stretches the walk six times around the middle of the scale: 70 becomes 170, well beyond the
    // axis end at 100.
    if (QByteArray(QTest::currentDataTag()).startsWith("values past"))
        for (double &v : s.values)
            v = (v - 50) * 6 + 50;
    const QRectF canvas(0, 0, kWidth, kHeight);
    QwtScaleMap timeMap;
    QwtScaleMap valueMap;
    timeMap.setScaleInterval(0, 1000);
    valueMap.setScaleInterval(0, 100);
    if (timeAlongX) {
        timeMap.setPaintInterval(0, kWidth - 1);
        valueMap.setPaintInterval(kHeight - 1, 0);
    } else {
        timeMap.setPaintInterval(0, kHeight - 1);
        valueMap.setPaintInterval(0, kWidth - 1);
    }
    const QwtScaleMap &xMap = timeAlongX ? timeMap : valueMap;
    const QwtScaleMap &yMap = timeAlongX ? valueMap : timeMap;
    const QPen pen(Qt::black, penWidth);

    // Qwt's step curve through every sample, in the chart's shape: a value
    // holds until the next sample.
    QImage full = blank();
    {
        QwtPlotCurve curve;
        curve.setStyle(QwtPlotCurve::Steps);
        // The corner between two samples must keep the older value. That is the older y when time
        // runs along x and the older x when time runs down, so the attribute follows the layout.
        curve.setCurveAttribute(QwtPlotCurve::Inverted, timeAlongX);
        curve.setPen(pen);
        if (timeAlongX)
            curve.setSamples(s.times, s.values);
        else
            curve.setSamples(s.values, s.times);
        QPainter painter(&full);
        curve.drawSeries(&painter, xMap, yMap, canvas, 0, count - 1);
    }

    QImage columns = blank();
    int points = 0;
    {
        QPainter painter(&columns);
        painter.setPen(pen);
        const CColumnCurvePainter drawer(xMap, yMap, canvas, timeAlongX, QwtPainter::roundingAlignment(&painter),
                                         penWidth);
        points = drawer.stepLine(s.times.constData(), s.values.constData(), 0, count - 1).size();
        drawer.draw(&painter, s.times.constData(), s.values.constData(), 0, count - 1, true);
    }

    // At most four points a column, and the columns off the canvas one each.
    const int along = timeAlongX ? kWidth : kHeight;
    // For a pen of 1 along the width this allows 4 * (400 + 10) = 1640 points, however many
    // samples went in.
    QVERIFY2(points <= 4 * (along + 2 * (penWidth + 4)), qPrintable(QString::number(points)));
    QVERIFY(inkCount(full) > 0);
    // Pens of 1 and 2 allow a shift of one pixel, a pen of 3 allows two.
    const int reach = (penWidth + 1) / 2;
    // One direction finds parts of the curve left out, the other finds ink that Qwt does not draw.
    // Either check alone would miss the other kind of error.
    const int missing = strayPixels(full, columns, reach);
    const int extra = strayPixels(columns, full, reach);
    if (missing || extra) {
        // Saved before the comparisons, because a failing QCOMPARE returns from the function at
        // once.
        full.save(QDir::temp().filePath(QStringLiteral("columncurve-full.png")));
        columns.save(QDir::temp().filePath(QStringLiteral("columncurve-columns.png")));
    }
    QCOMPARE(missing, 0);
    QCOMPARE(extra, 0);
}

QTEST_MAIN(TestColumnCurvePainter)
#include "tst_columncurvepainter.moc"
