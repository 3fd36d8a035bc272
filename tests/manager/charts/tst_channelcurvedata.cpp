/*
 * Tests the sample record behind a chart curve, without a plot or a window. The tests fill records
 * through appendPoint(), which also maintains the extremes, the last time and the lists of gap and
 * bridge indexes, then check what the record derives from them: values at a time, axis bounds and
 * ticks, display colour and titles. Sample times must rise, since the record drops a sample that
 * is not later than the last one. Other tests cover the removal of old samples and what copies
 * share or leave behind.
 */
#include "charts/channelcurvedata.h"

#include <QtTest>

#include <cmath>

using namespace OXTGui;

namespace {

struct Sample
{
    double x;
    double y;
    bool gap;
    bool bridge;
};

// Goes through appendPoint() rather than filling the arrays, so that the extremes, lastX and both
// index lists match the samples. Times must therefore rise, or samples would be dropped.
SChannelCurveData recordOf(const QVector<Sample> &samples)
{
    SChannelCurveData data;
    for (const Sample &s : samples)
        data.appendPoint(s.x, s.y, s.gap, s.bridge);
    return data;
}

bool nearlyEqual(double a, double b)
{
    // An absolute tolerance, because bounds such as 10.7 have no exact binary form and one
    // expected bound is 0.0, where QCOMPARE's relative comparison of doubles would accept next to
    // no rounding error.
    return std::fabs(a - b) < 1e-9;
}

} // namespace

Q_DECLARE_METATYPE(QList<double>)

class TestChannelCurveData : public QObject
{
    Q_OBJECT
private slots:
    void appendPoint();
    void appendIgnoresOldTimes_data();
    void appendIgnoresOldTimes();
    void appendLeavesCopiesAlone_data();
    void appendLeavesCopiesAlone();
    void removePointsBefore_data();
    void removePointsBefore();
    void valuesAt_data();
    void valuesAt();
    void axisScale_data();
    void axisScale();
    void axisTicks_data();
    void axisTicks();
    void displayColor_data();
    void displayColor();
    void titles_data();
    void titles();
    void cloneAndCopy();
};

void TestChannelCurveData::appendPoint()
{
    SChannelCurveData data;
    data.appendPoint(10, 5, false, false);
    data.appendPoint(20, -2, true, false);
    data.appendPoint(30, 9, true, true);
    QCOMPARE(data.xValues, QVector<double>({10, 20, 30}));
    QCOMPARE(data.yValues, QVector<double>({5, -2, 9}));
    QCOMPARE(data.minValue, -2.0);
    QCOMPARE(data.maxValue, 9.0);
    QCOMPARE(data.lastX, 30.0);
    // The two flags are independent: the sample at index 2 sets both and appears in both lists,
    // while index 1 is a gap only.
    QCOMPARE(data.gapIndexes, QList<int>({1, 2}));
    QCOMPARE(data.bridgeIndexes, QList<int>({2}));
}

void TestChannelCurveData::appendLeavesCopiesAlone_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("the record copied") << 0;
    QTest::newRow("a clone") << 1;
    QTest::newRow("the samples copied into another") << 2;
    QTest::newRow("the arrays taken by value") << 3;
}

// Samples go straight into the arrays' room; whoever holds the arrays as
// they were keeps them so, and samples added to a copy stay the copy's.
void TestChannelCurveData::appendLeavesCopiesAlone()
{
    QFETCH(int, kind);
    SChannelCurveData data;
    // The reserved room lets samples 100 to 999 go in without a reallocation, which is where a
    // write in place could reach a copy that still shares the memory. The run up to 1500 samples
    // then goes beyond the reserved size as well.
    data.xValues.reserve(1000);
    data.yValues.reserve(1000);
    QVector<double> x, y;
    for (int i = 0; i < 100; ++i) {
        data.appendPoint(i, 2 * i, false, false);
        x.append(i);
        y.append(2 * i);
    }
    SChannelCurveData held;
    QScopedPointer<SChannelCurveData> clone;
    QVector<double> heldX, heldY;
    SChannelCurveData *other = &held;
    switch (kind) {
    case 0:
        held = data;
        break;
    case 1:
        clone.reset(data.clone());
        other = clone.data();
        break;
    case 2:
        held.copySamplesFrom(data);
        break;
    default:
        heldX = data.xValues;
        heldY = data.yValues;
        break;
    }
    for (int i = 100; i < 1500; ++i)
        data.appendPoint(i, 2 * i, false, false);
    if (kind == 3) {
        QCOMPARE(heldX, x);
        QCOMPARE(heldY, y);
    } else {
        QCOMPARE(other->xValues, x);
        QCOMPARE(other->yValues, y);
        // 1000 is later than 99, the copy's last sample, so it is accepted and becomes the copy's
        // 101st. The original must still hold 2000 at index 1000, not this -1.
        other->appendPoint(1000, -1, false, false);
        QCOMPARE(other->xValues.size(), 101);
        QCOMPARE(other->yValues.constLast(), -1.0);
    }
    QCOMPARE(data.xValues.size(), 1500);
    QCOMPARE(data.xValues.at(1000), 1000.0);
    QCOMPARE(data.yValues.at(1000), 2000.0);
    QCOMPARE(data.yValues.constLast(), 2998.0);
    QCOMPARE(data.minValue, 0.0);
    QCOMPARE(data.maxValue, 2998.0);
}

void TestChannelCurveData::appendIgnoresOldTimes_data()
{
    QTest::addColumn<double>("x");
    QTest::newRow("equal") << 20.0;
    QTest::newRow("earlier") << 5.0;
    // An ordered comparison with NaN is false, so a guard of the form x <= lastX would let it in;
    // the record must turn it away like an old time.
    QTest::newRow("nan") << std::nan("");
}

void TestChannelCurveData::appendIgnoresOldTimes()
{
    QFETCH(double, x);
    SChannelCurveData data = recordOf({{10, 1, false, false}, {20, 2, false, false}});
    // The value 100 and both flags are there to leave a trace: had the sample been taken in part,
    // the maximum or an index list would change.
    data.appendPoint(x, 100, true, true);
    QCOMPARE(data.xValues.size(), 2);
    QCOMPARE(data.maxValue, 2.0);
    QVERIFY(data.gapIndexes.isEmpty());
    QVERIFY(data.bridgeIndexes.isEmpty());
    QCOMPARE(data.lastX, 20.0);
}

void TestChannelCurveData::removePointsBefore_data()
{
    QTest::addColumn<double>("before");
    QTest::addColumn<QVector<double>>("xs");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<QList<int>>("gaps");
    QTest::addColumn<QList<int>>("bridges");
    // Samples: x 10..60, y 7 1 5 3 9 4; gaps at 2 and 4, bridges at 3 and 5.
    QTest::newRow("nothing older") << 5.0 << QVector<double>({10, 20, 30, 40, 50, 60}) << 1.0 << 9.0
                                   << QList<int>({2, 4}) << QList<int>({3, 5});
    // A sample exactly at the limit stays. Two samples go, so gaps 2 and 4 become 0 and 2, and the
    // 0 is dropped because nothing precedes the first sample. Bridges 3 and 5 become 1 and 3. The
    // minimum 1 left with the sample at 20, so the new minimum is 3.
    QTest::newRow("gap lands on first") << 30.0 << QVector<double>({30, 40, 50, 60}) << 3.0 << 9.0
                                        << QList<int>({2}) << QList<int>({1, 3});
    QTest::newRow("extreme kept") << 15.0 << QVector<double>({20, 30, 40, 50, 60}) << 1.0 << 9.0
                                  << QList<int>({1, 3}) << QList<int>({2, 4});
    // Four samples go: gap 4 would become 0 and disappears, gap 2 belonged to a removed sample,
    // and bridge 5 becomes 1. Only the values 9 and 4 are left.
    QTest::newRow("between samples") << 45.0 << QVector<double>({50, 60}) << 4.0 << 9.0 << QList<int>()
                                     << QList<int>({1});
    // With no samples left there is nothing to compute extremes from, and the old 1 and 9 remain.
    QTest::newRow("all older") << 100.0 << QVector<double>() << 1.0 << 9.0 << QList<int>() << QList<int>();
}

void TestChannelCurveData::removePointsBefore()
{
    QFETCH(double, before);
    QFETCH(QVector<double>, xs);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(QList<int>, gaps);
    QFETCH(QList<int>, bridges);
    SChannelCurveData data = recordOf({{10, 7, false, false},
                                       {20, 1, false, false},
                                       {30, 5, true, false},
                                       {40, 3, false, true},
                                       {50, 9, true, false},
                                       {60, 4, false, true}});
    data.removePointsBefore(before);
    QCOMPARE(data.xValues, xs);
    QCOMPARE(data.yValues.size(), xs.size());
    QCOMPARE(data.minValue, min);
    QCOMPARE(data.maxValue, max);
    QCOMPARE(data.gapIndexes, gaps);
    QCOMPARE(data.bridgeIndexes, bridges);
    // lastX stays at 60 even when the record is emptied: removal forgets samples, not the latest
    // time seen.
    QCOMPARE(data.lastX, 60.0);
}

void TestChannelCurveData::valuesAt_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<QList<double>>("expected");
    // Runs: [10 20 30] gap [40 50] bridge [60]; values 1 2 3 | 4 5 | 6.
    QTest::newRow("before all") << 5.0 << QList<double>();
    QTest::newRow("first sample") << 10.0 << QList<double>({1});
    // A sample's value holds until the next sample of its run: at 25 the answer is the value from
    // 20, not a mean of 2 and 3.
    QTest::newRow("inside run") << 25.0 << QList<double>({2});
    QTest::newRow("exactly a middle sample") << 20.0 << QList<double>({2});
    // A run ends on its last sample, which still has a value; a time after it and before the next
    // run yields an empty list rather than a number.
    QTest::newRow("exactly a run's last sample") << 30.0 << QList<double>({3});
    QTest::newRow("inside a gap") << 35.0 << QList<double>();
    QTest::newRow("second run") << 45.0 << QList<double>({4});
    QTest::newRow("second run's last") << 50.0 << QList<double>({5});
    QTest::newRow("inside a bridge") << 55.0 << QList<double>();
    QTest::newRow("single-sample run") << 60.0 << QList<double>({6});
    QTest::newRow("after all") << 61.0 << QList<double>();
}

void TestChannelCurveData::valuesAt()
{
    QFETCH(double, x);
    QFETCH(QList<double>, expected);
    const SChannelCurveData data = recordOf({{10, 1, false, false},
                                             {20, 2, false, false},
                                             {30, 3, false, false},
                                             {40, 4, true, false},
                                             {50, 5, false, false},
                                             {60, 6, false, true}});
    QList<double> out;
    data.valuesAt(x, out);
    QCOMPARE(out, expected);
}

void TestChannelCurveData::axisScale_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("majors");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::newRow("same integer, precision 0") << 5.2 << 5.7 << 0 << 6 << true << 5.2 << 10.7;
    QTest::newRow("tenths differ") << 0.2 << 0.5 << 2 << 6 << true << 0.2 << 0.6;
    QTest::newRow("integers differ") << 3.0 << 17.3 << 1 << 6 << true << 3.0 << 18.0;
    // Both bounds move outwards to whole numbers, -3.2 down to -4 and -0.5 up to 0. Cutting off
    // the decimals would give -3 and leave the smallest sample outside.
    QTest::newRow("negative values stay inside") << -3.2 << -0.5 << 1 << 6 << true << -4.0 << 0.0;
    QTest::newRow("negative digits") << -0.25 << -0.21 << 2 << 6 << true << -0.25 << -0.20;
    QTest::newRow("equal values") << 4.0 << 4.0 << 1 << 6 << true << 4.0 << 4.5;
    // Four ticks make three intervals. An upper bound of 2.0 would need a step of 0.666..., which
    // one decimal cannot show; 0.7 can, and three of them end at 2.1.
    QTest::newRow("step off the precision") << 0.0 << 1.3 << 1 << 4 << true << 0.0 << 2.1;
    QTest::newRow("manual") << 0.0 << 1.0 << 0 << 6 << false << -5.0 << 50.0;
}

void TestChannelCurveData::axisScale()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, precision);
    QFETCH(int, majors);
    QFETCH(bool, automatic);
    QFETCH(double, lower);
    QFETCH(double, upper);
    SChannelCurveData data;
    data.appendPoint(1, min, false, false);
    data.appendPoint(2, max, false, false);
    data.precision = quint8(precision);
    data.majorTicksCount = quint8(majors);
    data.automaticAdjustment = automatic;
    data.minimum = -5;
    data.maximum = 50;
    double up = 0;
    double low = 0;
    QList<double> major, medium, minor;
    data.computeAxisScale(up, low, major, medium, minor);
    QVERIFY2(nearlyEqual(low, lower), qPrintable(QString::number(low)));
    QVERIFY2(nearlyEqual(up, upper), qPrintable(QString::number(up)));
    QCOMPARE(major.size(), majors);
    QVERIFY(nearlyEqual(major.first(), lower));
    QVERIFY(nearlyEqual(major.last(), upper));
    // Enclosing the data is checked for automatic scaling only; a manual scale takes -5 and 50
    // from the record whatever the samples are.
    if (automatic)
        QVERIFY(low <= min && up >= max);
}

void TestChannelCurveData::axisTicks_data()
{
    QTest::addColumn<int>("majors");
    QTest::addColumn<int>("mediums");
    QTest::addColumn<int>("minors");
    QTest::addColumn<QList<double>>("major");
    QTest::addColumn<QList<double>>("medium");
    QTest::addColumn<QList<double>>("minor");
    QTest::newRow("minor only") << 3 << 0 << 1 << QList<double>({0, 6, 12}) << QList<double>()
                                << QList<double>({3, 9});
    // Two medium ticks cut 0..12 into three parts at 4 and 8, then one minor tick halves each
    // part, giving 2, 6 and 10.
    QTest::newRow("medium and minor") << 2 << 2 << 1 << QList<double>({0, 12}) << QList<double>({4, 8})
                                      << QList<double>({2, 6, 10});
    QTest::newRow("medium only") << 2 << 1 << 0 << QList<double>({0, 12}) << QList<double>({6})
                                 << QList<double>();
    QTest::newRow("no ticks") << 0 << 1 << 1 << QList<double>() << QList<double>() << QList<double>();
    // A single major tick sits on the lower bound. With no second one there is no interval to
    // divide, so the medium and minor lists stay empty.
    QTest::newRow("one major") << 1 << 1 << 1 << QList<double>({0}) << QList<double>() << QList<double>();
}

void TestChannelCurveData::axisTicks()
{
    QFETCH(int, majors);
    QFETCH(int, mediums);
    QFETCH(int, minors);
    QFETCH(QList<double>, major);
    QFETCH(QList<double>, medium);
    QFETCH(QList<double>, minor);
    SChannelCurveData data;
    data.majorTicksCount = quint8(majors);
    data.mediumTicksCount = quint8(mediums);
    data.minorTicksCount = quint8(minors);
    QList<double> ma, me, mi;
    data.buildAxisTicks(12, 0, ma, me, mi);
    QCOMPARE(ma, major);
    QCOMPARE(me, medium);
    QCOMPARE(mi, minor);
}

void TestChannelCurveData::displayColor_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("saturation");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("alpha");
    QTest::newRow("light keeps the colour") << QColor::fromHsv(10, 150, 100, 128) << false << 150 << 100 << 128;
    // On a dark background the colour is brightened and made opaque: value 100 becomes 200 and
    // alpha 128 becomes 255.
    QTest::newRow("value 100 doubles") << QColor::fromHsv(10, 150, 100, 128) << true << 150 << 200 << 255;
    QTest::newRow("value 130 grows by half") << QColor::fromHsv(10, 150, 130, 128) << true << 150 << 195 << 255;
    // This colour is bright already, so its value stays at 200 and the saturation falls from 150
    // to 100 instead. The hue is kept in each row.
    QTest::newRow("value 200 loses saturation") << QColor::fromHsv(10, 150, 200, 128) << true << 100 << 200 << 255;
}

void TestChannelCurveData::displayColor()
{
    QFETCH(QColor, color);
    QFETCH(bool, dark);
    QFETCH(int, saturation);
    QFETCH(int, value);
    QFETCH(int, alpha);
    SChannelCurveData data;
    data.color = color;
    data.darkBackground = dark;
    const QColor shown = data.displayColor().toHsv();
    QCOMPARE(shown.hsvHue(), 10);
    QCOMPARE(shown.hsvSaturation(), saturation);
    QCOMPARE(shown.value(), value);
    QCOMPARE(shown.alpha(), alpha);
}

void TestChannelCurveData::titles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("withValue");
    QTest::newRow("all") << "Weight" << "W" << "kN" << QList<double>({1, 12.5}) << 1 << "Weight (W), kN"
                         << "Weight (W), 12.5 kN";
    // An empty name is shown as a dash, and an empty symbol takes its brackets with it.
    QTest::newRow("unit only") << "" << "" << "kN" << QList<double>({3}) << 0 << "-, kN" << "-, 3 kN";
    QTest::newRow("name and unit") << "Depth" << "" << "m" << QList<double>({1234567.0}) << 0 << "Depth, m"
                                   << "Depth, 1234567 m";
    // The value with the channel's decimals, as the devices tab writes it.
    QTest::newRow("a value ending in 0, 2 decimals") << "Pressure" << "P" << "MPa" << QList<double>({3.1}) << 2
                                                     << "Pressure (P), MPa" << "Pressure (P), 3.10 MPa";
    QTest::newRow("a whole value, 1 decimal") << "Weight" << "W" << "t" << QList<double>({29}) << 1
                                              << "Weight (W), t" << "Weight (W), 29.0 t";
    QTest::newRow("no unit, no value") << "Depth" << "D" << "" << QList<double>({5}) << 0 << "Depth (D)"
                                       << "Depth (D)";
    // Without a sample the value is empty but the blanks around it stay, hence the double blank
    // before the unit.
    QTest::newRow("no samples") << "Depth" << "" << "m" << QList<double>() << 0 << "Depth, m" << "Depth,  m";
    // The value in the title is written as the axis's ticks are: in the program's locale.
    QTest::newRow("Russian") << "Вес на крюке" << "W" << "т" << QList<double>({26.9}) << 1 << "Вес на крюке (W), т"
                             << "Вес на крюке (W), 26,9 т";
}

void TestChannelCurveData::titles()
{
    QFETCH(QString, name);
    QFETCH(QString, symbol);
    QFETCH(QString, unit);
    QFETCH(QList<double>, values);
    QFETCH(int, decimals);
    QFETCH(QString, title);
    QFETCH(QString, withValue);
    const QLocale before;
    // The data row's tag picks the locale, so renaming the Russian row would run it in the C
    // locale, where the decimal separator is a point and 26,9 would not match.
    QLocale::setDefault(QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("Russian")
                            ? QLocale(QLocale::Russian, QLocale::Russia)
                            : QLocale::c());
    // QCOMPARE returns from the function when it fails; the guard puts the default locale back on
    // that path too, so later tests do not inherit it.
    const auto restore = qScopeGuard([before]() { QLocale::setDefault(before); });
    SChannelCurveData data;
    data.name = name;
    data.symbol = symbol;
    data.unit = unit;
    data.precision = quint8(decimals);
    for (int i = 0; i < values.size(); ++i)
        data.appendPoint(i, values.at(i), false, false);
    QCOMPARE(data.title(), title);
    QCOMPARE(data.titleWithLastValue(), withValue);
}

void TestChannelCurveData::cloneAndCopy()
{
    SChannelCurveData data = recordOf({{10, 1, false, false}, {20, 3, true, false}, {30, 2, false, true}});
    data.name = QStringLiteral("Weight");
    data.symbol = QStringLiteral("W");
    data.unit = QStringLiteral("kN");
    data.precision = 2;
    data.majorTicksCount = 1;
    data.color = QColor(1, 2, 3, 40);
    data.transparency = 40;
    data.darkBackground = true;
    data.visible = true;
    data.dataLoaded = true;
    data.hasUserMaximum = true;
    data.userMaximum = 7;

    QScopedPointer<SChannelCurveData> copy(data.clone());
    QCOMPARE(copy->title(), data.title());
    QCOMPARE(copy->xValues, data.xValues);
    QCOMPARE(copy->gapIndexes, data.gapIndexes);
    QCOMPARE(copy->bridgeIndexes, data.bridgeIndexes);
    QCOMPARE(copy->maxValue, 3.0);
    QCOMPARE(copy->precision, quint8(2));
    // clone() turns the 1 set above into 2. As axisTicks() shows, a single major tick leaves no
    // interval to divide.
    QCOMPARE(copy->majorTicksCount, quint8(2));
    QCOMPARE(copy->color, data.color);
    QVERIFY(copy->visible && copy->dataLoaded);
    // These start afresh in the copy.
    QCOMPARE(copy->lastX, 0.0);
    // The separate transparency field falls back to 255 although the copied colour keeps its alpha
    // of 40.
    QCOMPARE(copy->transparency, quint8(255));
    QVERIFY(!copy->darkBackground);
    QVERIFY(!copy->hasUserMaximum);

    SChannelCurveData target;
    // Cleared by hand so that the true in the source would show if copySamplesFrom() carried it
    // over. That method takes samples, extremes and precision, but neither the name nor the loaded
    // flag.
    target.dataLoaded = false;
    target.name = QStringLiteral("Other");
    target.copySamplesFrom(data);
    QCOMPARE(target.yValues, data.yValues);
    QCOMPARE(target.minValue, 1.0);
    QCOMPARE(target.precision, quint8(2));
    QCOMPARE(target.name, QStringLiteral("Other"));
    QVERIFY(!target.dataLoaded);
}

QTEST_APPLESS_MAIN(TestChannelCurveData)
#include "tst_channelcurvedata.moc"
