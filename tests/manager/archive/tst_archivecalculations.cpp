/*
 * Feeds hand-written samples and lists to the archive's calculations and compares the numbers and
 * texts that come back. Samples are strings such as "10:00:00=5"; at() and ms() place their times
 * on 4 March 2024, as a QDateTime for the productivity analysis and as milliseconds for a curve.
 * The productivity cases share one CFormArchive, which window() creates on first use, and pass its
 * display an SProductivityAnalysis of their own: what the samples build up stays within a case,
 * while the two thresholds live in the shared window. The other cases call static or free
 * functions or stream operators and need no window.
 */
#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QtTest>

#include "archive/channeldisplaystate.h"
#include "archive/archivedisplaydecoder.h"
#include "archive/channelvaluestream.h"
#include "archive/formarchive.h"
#include "charts/channelcurvedata.h"
#include "state/chartdisplaystate.h"

using namespace OXTCore;
using namespace OXTGui;

namespace {

// The date is fixed and the time is local, so expected values can be written as plain clock times
// and compared with what the analysis stores.
QDateTime at(const QString &time)
{
    return QDateTime(QDate(2024, 3, 4), QTime::fromString(time, QStringLiteral("hh:mm:ss")));
}

// A curve keeps its x values as doubles. Milliseconds since the epoch are far below 2^53, so the
// conversion loses nothing and equal times stay equal.
double ms(const QString &time)
{
    return double(at(time).toMSecsSinceEpoch());
}

// A curve of (time, value) samples; a value written after "|" starts after
// a gap.
SChannelCurveData *curve(const QString &name, const QString &unit, const QStringList &samples)
{
    // The curve is handed to the caller, who must delete it: csvText() does so with qDeleteAll,
    // alignmentLeavesOutputsWithoutCurves() with delete.
    auto *data = new SChannelCurveData;
    data->name = name;
    data->unit = unit;
    data->visible = true;
    for (QString sample : samples) {
        // The mark has to come off before the split, or the time part would not parse:
        // "|08:05:00=3" becomes "08:05:00=3" with gap set.
        const bool gap = sample.startsWith(QLatin1Char('|'));
        if (gap)
            sample.remove(0, 1);
        const QStringList parts = sample.split(QLatin1Char('='));
        data->appendPoint(ms(parts.at(0)), parts.at(1).toDouble(), gap, false);
    }
    return data;
}

} // namespace

// What the archive window computes without a screen: the productivity runs
// and data intervals of channel 0, the channel value records in a stream,
// the header's date lists and names, durations, the persisted channel
// display state applied to a curve, and the CSV text of a chart's curves.
class tst_ArchiveCalculations : public QObject
{
    Q_OBJECT

private slots:
    void productivityRuns_data();
    void productivityRuns();
    void breaksCloseAndOpenIntervals();
    void samplesNotLaterThanTheLastAreSkipped();
    void breakAtTheLastSamplesMomentClosesTheInterval();
    void endOfADate_data();
    void endOfADate();
    void channelValuesInAStream();
    void dateListsAndNames_data();
    void dateListsAndNames();
    void durations_data();
    void durations();
    void persistedChannelStateReachesTheCurve_data();
    void persistedChannelStateReachesTheCurve();
    void csvText_data();
    void csvText();
    void alignmentLeavesOutputsWithoutCurves();

private:
    // One window serves all the cases that ask for it, so a threshold changed in one case is still
    // in force in the next. The scoped pointer frees it together with the test object.
    CFormArchive *window()
    {
        if (!m_window)
            m_window.reset(new CFormArchive);
        return m_window.data();
    }
    QScopedPointer<CFormArchive> m_window;
};

// The weight threshold is in the samples' unit, the duration in seconds and the expected
// unproductive time in milliseconds. runStart is the sample from which the run still open at the
// end counts.
void tst_ArchiveCalculations::productivityRuns_data()
{
    QTest::addColumn<QStringList>("samples");
    QTest::addColumn<double>("weight");
    QTest::addColumn<int>("duration");
    QTest::addColumn<quint64>("unproductive");
    QTest::addColumn<QString>("runStart");

    // The value 5 holds from 10:00 until the change at 10:30, not just until its last repeat at
    // 10:10: 1800 s, more than 1200, so 1 800 000 ms count. The run of 6 is still open and adds
    // nothing yet.
    const QStringList long5{"10:00:00=5", "10:10:00=5", "10:30:00=6", "10:31:00=6"};
    QTest::newRow("30 minutes unchanged") << long5 << 0.5 << 1200 << quint64(1800000) << "10:30:00";
    // A run under the weight threshold counts however short it is: 0.3 lasts 60 s and gives 60 000
    // ms. The run of 0.4 from 10:01 has not been closed by a change, so its minute is not in the
    // sum.
    QTest::newRow("below the weight") << QStringList{"10:00:00=0.3", "10:01:00=0.4", "10:02:00=0.4"} << 0.5 << 1200
                                      << quint64(60000) << "10:01:00";
    // The duration must be exceeded, not just reached: 10:00:00 to 10:20:00 is exactly 1200 s and
    // counts as 0.
    QTest::newRow("exactly the duration") << QStringList{"10:00:00=1", "10:20:00=2", "10:20:01=2"} << 0.5
                                          << 1200 << quint64(0) << "10:20:00";
    // Once the duration is exceeded the whole run counts, not the part beyond the limit: 1201 s
    // give 1 201 000 ms.
    QTest::newRow("a second more") << QStringList{"10:00:00=1", "10:20:01=2", "10:20:02=2"} << 0.5 << 1200
                                   << quint64(1201000) << "10:20:01";
    // The value must lie under the threshold: 0.5 against 0.5 is not low, and 60 s is too short to
    // count by duration.
    QTest::newRow("weight equal to the threshold") << QStringList{"10:00:00=0.5", "10:01:00=0.6", "10:02:00=0.6"}
                                                   << 0.5 << 1200 << quint64(0) << "10:01:00";
    // The same samples as in the first row, but 1800 s no longer exceeds a duration of 3600 s, so
    // the result drops to 0.
    QTest::newRow("thresholds of the window") << long5 << 0.5 << 3600 << quint64(0) << "10:30:00";
}

void tst_ArchiveCalculations::productivityRuns()
{
    QFETCH(QStringList, samples);
    QFETCH(double, weight);
    QFETCH(int, duration);
    QFETCH(quint64, unproductive);
    QFETCH(QString, runStart);
    CFormArchive *form = window();
    // The thresholds belong to the display and not to the analysis, so they have to be in place
    // before the first sample is processed.
    form->display().setProductivityWeight(weight);
    form->display().setProductivityDuration(quint16(duration));
    SProductivityAnalysis analysis;
    // Samples go in one at a time and in time order; each call updates the same analysis, which
    // carries the open run from one sample to the next.
    for (const QString &sample : samples) {
        const QStringList parts = sample.split(QLatin1Char('='));
        form->display().processChannelSample(analysis, at(parts.at(0)), parts.at(1).toDouble(), false);
    }
    QCOMPARE(analysis.unproductiveTime, unproductive);
    QCOMPARE(analysis.runStart.time, at(runStart));
    // One interval, opened by the first sample and still open.
    QCOMPARE(analysis.intervalBounds, QList<QDateTime>{at(samples.first().left(8))});
    QCOMPARE(analysis.intervalStartFlags, QList<bool>{true});
    // Later cases use the same window and count on 0.5 and 1200 for their expected times, so both
    // are put back.
    form->display().setProductivityWeight(0.5);
    form->display().setProductivityDuration(1200);
}

void tst_ArchiveCalculations::breaksCloseAndOpenIntervals()
{
    CFormArchive *form = window();
    SProductivityAnalysis analysis;
    // The first sample opens the interval whatever its flag.
    form->display().processChannelSample(analysis, at("11:00:00"), 0.2, true);
    form->display().processChannelSample(analysis, at("11:58:00"), 0.2, false);
    form->display().processChannelSample(analysis, at("12:00:00"), 7.0, true);
    // A break adds two bounds: the last sample before it as an end (flag false) and the breaking
    // sample as a new start (flag true). An odd number of bounds therefore means that the last
    // interval is still open.
    QCOMPARE(analysis.intervalBounds, (QList<QDateTime>{at("11:00:00"), at("11:58:00"), at("12:00:00")}));
    QCOMPARE(analysis.intervalStartFlags, (QList<bool>{true, false, true}));
    // The run before the break is rated up to its last sample, not across.
    QCOMPARE(analysis.unproductiveTime, quint64(58 * 60000));
    // The breaking sample also starts a new run with its own value, so the two minutes from 11:58
    // to 12:00 belong to no run.
    QCOMPARE(analysis.runStart.time, at("12:00:00"));
    QCOMPARE(analysis.runStart.value, 7.0);

    // An interval that opened where every curve was broken and held nothing
    // more is dropped at the next break.
    analysis.breakTime = at("12:00:00");
    form->display().processChannelSample(analysis, at("12:30:00"), 7.0, true);
    // The start at 12:00 has given way to 12:30. Had the empty interval been closed in the usual
    // way, the list would hold five bounds, with 12:00 in it twice.
    QCOMPARE(analysis.intervalBounds, (QList<QDateTime>{at("11:00:00"), at("11:58:00"), at("12:30:00")}));
    QCOMPARE(analysis.intervalStartFlags, (QList<bool>{true, false, true}));
}

void tst_ArchiveCalculations::samplesNotLaterThanTheLastAreSkipped()
{
    CFormArchive *form = window();
    SProductivityAnalysis analysis;
    form->display().processChannelSample(analysis, at("03:00:00"), 1.0, false);
    form->display().processChannelSample(analysis, at("03:30:00"), 2.0, false);
    // A repeated hour: without the skip the run would end before it began.
    form->display().processChannelSample(analysis, at("02:40:00"), 3.0, false);
    // A sample at the very moment of the last one is skipped too, not just an earlier one. Its 4.0
    // must not replace the stored 2.0.
    form->display().processChannelSample(analysis, at("03:30:00"), 4.0, false);
    QCOMPARE(analysis.lastSample.time, at("03:30:00"));
    QCOMPARE(analysis.lastSample.value, 2.0);
    form->display().processChannelSample(analysis, at("03:31:00"), 2.0, false);
    // The 30 minutes are the run of 1.0 from 03:00 to 03:30, closed by the change to 2.0. The two
    // skipped samples neither closed a run nor opened one.
    QCOMPARE(analysis.unproductiveTime, quint64(30 * 60000));
}

// The day's end feeds a closing sample at the moment of the last one, with
// the break flag: the interval closes there and the open run is rated.
void tst_ArchiveCalculations::breakAtTheLastSamplesMomentClosesTheInterval()
{
    CFormArchive *form = window();
    SProductivityAnalysis analysis;
    form->display().processChannelSample(analysis, at("01:00:00"), 15.0, false);
    form->display().processChannelSample(analysis, at("02:00:00"), 16.0, false);
    form->display().processChannelSample(analysis, at("23:59:59"), 16.0, false);
    analysis.breakTime = at("23:59:59");
    // This sample is no later than the last one, yet it is taken because its break flag is set;
    // the skip applies to samples without the flag.
    form->display().processChannelSample(analysis, at("23:59:59"), 16.0, true);
    // The moment appears twice: once as the end of the closed interval and once as the start of
    // the one the break opens.
    QCOMPARE(analysis.intervalBounds, (QList<QDateTime>{at("01:00:00"), at("23:59:59"), at("23:59:59")}));
    QCOMPARE(analysis.intervalStartFlags, (QList<bool>{true, false, true}));
    // 01:00-02:00 (3600 s) and 02:00-23:59:59 (79 199 s), both above 1200 s.
    QCOMPARE(analysis.unproductiveTime, quint64((3600 + 79199) * 1000));
    // A second sample of that moment without the flag adds nothing.
    form->display().processChannelSample(analysis, at("23:59:59"), 3.0, false);
    QCOMPARE(analysis.lastSample.value, 16.0);
    // The skipped sample left the bounds alone as well: still one closed interval and one open
    // start.
    QCOMPARE(analysis.intervalBounds.size(), 3);
}

// lastBlock is the time of the date's last record and deviceTime what the device's clock shows, an
// invalid QDateTime standing for an unknown clock. The expected end depends on whether the date is
// today and on which day that clock stands.
void tst_ArchiveCalculations::endOfADate_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("lastBlock");
    QTest::addColumn<QDateTime>("deviceTime");
    QTest::addColumn<bool>("moreDatesFollow");
    QTest::addColumn<QTime>("end");
    // A fixed "today" keeps the rows independent of the day the test runs. endOfADate() builds its
    // "now" from the same date, so the two must change together.
    const QDate today(2026, 12, 17);
    const QDate yesterday = today.addDays(-1);
    // now: today 18:45.
    QTest::newRow("past day, clock on today") << yesterday << QTime(12, 0) << QDateTime(today, QTime(18, 40)) << false
                                              << QTime(23, 59, 59, 999);
    QTest::newRow("past day, clock unknown") << yesterday << QTime(12, 0) << QDateTime() << false
                                             << QTime(23, 59, 59, 999);
    // The clock still stands on the past day itself, so that day ends where the clock is, at
    // 15:30, and not at midnight.
    QTest::newRow("device's own past day") << yesterday << QTime(12, 0) << QDateTime(yesterday, QTime(15, 30))
                                           << false << QTime(15, 30);
    // The clock at 18:40 is later than the last record at 18:00 and earlier than now, so the line
    // runs on to the clock.
    QTest::newRow("today, clock on today") << today << QTime(18, 0) << QDateTime(today, QTime(18, 40)) << false
                                           << QTime(18, 40);
    // The device's clock runs ahead of the present: the line stops at now.
    QTest::newRow("today, clock ahead of now") << today << QTime(18, 0) << QDateTime(today, QTime(22, 4)) << false
                                               << QTime(18, 45);
    // The clock stands on another day: the last record, not midnight.
    QTest::newRow("today, clock on yesterday") << today << QTime(18, 0) << QDateTime(yesterday, QTime(22, 4))
                                               << false << QTime(18, 0);
    QTest::newRow("today, clock on tomorrow") << today << QTime(18, 0) << QDateTime(today.addDays(1), QTime(1, 0))
                                              << false << QTime(18, 0);
    // With no clock and no later date, nothing shows that time went on after the last record, so
    // the line ends at 18:00.
    QTest::newRow("today, clock unknown") << today << QTime(18, 0) << QDateTime() << false << QTime(18, 0);
    // A later date follows: today's lines may run on to it, never past now.
    QTest::newRow("today, clock unknown, more dates") << today << QTime(18, 0) << QDateTime() << true
                                                      << QTime(18, 45);
}

void tst_ArchiveCalculations::endOfADate()
{
    QFETCH(QDate, date);
    QFETCH(QTime, lastBlock);
    QFETCH(QDateTime, deviceTime);
    QFETCH(bool, moreDatesFollow);
    QFETCH(QTime, end);
    const QDateTime now(QDate(2026, 12, 17), QTime(18, 45));
    // In all rows the last sample lies on the examined date itself.
    const QDate lastSampleDate = date;
    QCOMPARE(archiveDateEndTime(date, lastBlock, lastSampleDate, deviceTime, moreDatesFollow, now), end);
}

void tst_ArchiveCalculations::channelValuesInAStream()
{
    // Model 14 round trip, little-endian: 6 bytes.
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        SKVT80Model14ChannelValue value;
        value.channelId = 0x0102;
        // The top bit is set, which makes the value negative, so the round trip also shows that
        // the sign bit survives.
        value.packed = qint32(0x80000123);
        out << value;
    }
    // The id 0x0102 becomes 02 01 and the value 0x80000123 becomes 23 01 00 80: two and four bytes
    // with no padding between them.
    QCOMPARE(bytes, QByteArray::fromHex("020123010080"));
    QDataStream in(bytes);
    // QDataStream starts out big-endian, so the reader must be switched as the writer was, or the
    // id would come back as 0x0201.
    in.setByteOrder(QDataStream::LittleEndian);
    SKVT80Model14ChannelValue back;
    in >> back;
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(back.channelId, quint16(0x0102));
    QCOMPARE(back.packed, qint32(0x80000123));

    // Model 7: 5 bytes in the stream's order.
    SKVT80Model7ChannelValue value7;
    value7.channelId = 7;
    value7.raw = 0x1234;
    value7.mode = 0x21;
    QByteArray bytes7;
    {
        QDataStream out(&bytes7, QIODevice::WriteOnly);
        out << value7;
    }
    // The byte order was left at QDataStream's big-endian default: 00 07 for the id, 12 34 for raw
    // and 21 for the mode byte.
    QCOMPARE(bytes7, QByteArray::fromHex("0007123421"));

    // A stream that ends after the channel id leaves the rest as it was.
    QDataStream shortStream(QByteArray::fromHex("0009"));
    SKVT80Model7ChannelValue partial;
    // The fields are preset to values that the stream does not contain, so an overwritten field
    // would show.
    partial.raw = 0xAAAA;
    partial.mode = 0x55;
    shortStream >> partial;
    QCOMPARE(shortStream.status(), QDataStream::ReadPastEnd);
    QCOMPARE(partial.channelId, quint16(9));
    QCOMPARE(partial.raw, quint16(0xAAAA));
    QCOMPARE(partial.mode, quint8(0x55));

    // The id is complete, but just one of the value's four bytes follows it.
    QDataStream noValue(QByteArray::fromHex("000901"));
    SKVT80Model14ChannelValue partial14;
    partial14.packed = 77;
    noValue >> partial14;
    QCOMPARE(noValue.status(), QDataStream::ReadPastEnd);
    QCOMPARE(partial14.channelId, quint16(9));
    // A partly read value is dropped. QDataStream sets an integer to 0 before it reads it, so 77
    // survives only if the record's field is not the direct target of a failed read.
    QCOMPARE(partial14.packed, qint32(77));
}

void tst_ArchiveCalculations::dateListsAndNames_data()
{
    QTest::addColumn<QList<QDate>>("dates");
    QTest::addColumn<QString>("text");
    const auto jan = [](int day) { return QDate(2024, 1, day); };
    // Days that follow one another are joined to a range from first to last: 1, 2, 3 and 7, 8
    // become ranges, and the 5th stands alone.
    QTest::newRow("runs and singles") << QList<QDate>{jan(1), jan(2), jan(3), jan(5), jan(7), jan(8)}
                                      << "01.01.2024 - 03.01.2024, 05.01.2024, 07.01.2024 - 08.01.2024";
    QTest::newRow("two consecutive") << QList<QDate>{jan(1), jan(2)} << "01.01.2024 - 02.01.2024";
    QTest::newRow("two days apart") << QList<QDate>{jan(1), jan(3)} << "01.01.2024, 03.01.2024";
    QTest::newRow("one") << QList<QDate>{jan(9)} << "09.01.2024";
    // A repeated date lies 0 days after the one before, not 1, so it makes no range, and it is not
    // removed either.
    QTest::newRow("twice the same") << QList<QDate>{jan(9), jan(9)} << "09.01.2024, 09.01.2024";
    QTest::newRow("none") << QList<QDate>{} << "";
}

void tst_ArchiveCalculations::dateListsAndNames()
{
    QFETCH(QList<QDate>, dates);
    QFETCH(QString, text);
    QCOMPARE(CArchiveWindowGrid::formatDateList(dates), text);
    // joinNames() does not depend on the row, so these two checks simply repeat with each one; an
    // empty list gives an empty text.
    QCOMPARE(CArchiveWindowGrid::joinNames({"A", "B", "C"}), QStringLiteral("A, B, C"));
    QCOMPARE(CArchiveWindowGrid::joinNames({}), QString());
}

void tst_ArchiveCalculations::durations_data()
{
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "00:00:00";
    // Milliseconds are cut off, not rounded: 999 ms is still 0 s.
    QTest::newRow("under a second") << qint64(999) << "00:00:00";
    QTest::newRow("five seconds") << qint64(5000) << "00:00:05";
    // 90 061 s are 25 h, 1 min and 1 s. The hours run on past 24 instead of starting a new day.
    QTest::newRow("over a day") << qint64(90061000) << "25:01:01";
    QTest::newRow("a hundred hours") << qint64(360000000) << "100:00:00";
    // 2 147 484 648 ms no longer fits a signed 32-bit integer. Cut to 2 147 484 s it is 596 h and
    // 1884 s, which is 31 min 24 s.
    QTest::newRow("past 2^31 ms") << qint64(2147483648LL + 1000) << "596:31:24";
}

void tst_ArchiveCalculations::durations()
{
    QFETCH(qint64, milliseconds);
    QFETCH(QString, text);
    QCOMPARE(CArchiveWindowGrid::durationText(milliseconds), text);
}

// A stored count under two is raised to two, and a larger one is passed on as it is.
void tst_ArchiveCalculations::persistedChannelStateReachesTheCurve_data()
{
    QTest::addColumn<int>("storedMajorTicks");
    QTest::addColumn<int>("majorTicks");
    QTest::newRow("none") << 0 << 2;
    QTest::newRow("one") << 1 << 2;
    QTest::newRow("five") << 5 << 5;
}

void tst_ArchiveCalculations::persistedChannelStateReachesTheCurve()
{
    QFETCH(int, storedMajorTicks);
    QFETCH(int, majorTicks);
    COXTFrontDisplayChannelState state;
    state.setVisible(true);
    state.setColor(QColor(10, 20, 30));
    // The transparency reaches the curve twice: as the alpha of its colour, (10, 20, 30, 128), and
    // as its own field.
    state.setColorTransparency(128);
    state.setAxisAutomaticAdjustment(false);
    state.setAxisMaximum(40.0);
    state.setAxisMinimum(-5.0);
    state.setAxisMajorTicksCount(quint8(storedMajorTicks));
    state.setAxisMediumTicksCount(3);
    state.setAxisMinorTicksCount(4);
    state.setLineThickness(3);
    state.setShowLinePoints(true);
    state.setPointSymbol(2);
    state.setPointSymbolSize(6);
    SChannelCurveData record;
    copyChannelDisplayState(&record, &state);
    QVERIFY(record.visible);
    QCOMPARE(record.color, QColor(10, 20, 30, 128));
    QCOMPARE(record.transparency, quint8(128));
    QVERIFY(!record.automaticAdjustment);
    QCOMPARE(record.maximum, 40.0);
    QCOMPARE(record.minimum, -5.0);
    QCOMPARE(int(record.majorTicksCount), majorTicks);
    QCOMPARE(record.mediumTicksCount, quint8(3));
    QCOMPARE(record.minorTicksCount, quint8(4));
    QCOMPARE(record.thickness, quint8(3));
    QVERIFY(record.showLinePoints);
    QCOMPARE(record.pointSymbol, 2);
    QCOMPARE(record.pointSymbolSize, quint8(6));

    // Either null changes nothing.
    SChannelCurveData untouched;
    copyChannelDisplayState(&untouched, nullptr);
    copyChannelDisplayState(nullptr, &state);
    QVERIFY(!untouched.visible);
    // A new curve is hidden and has 6 major ticks. Both values still stand, so the null state was
    // not treated as a state full of defaults.
    QCOMPARE(untouched.majorTicksCount, quint8(6));
}

// The samples of up to two curves and the expected lines, header first. The final line break is
// left out here and added in csvText().
void tst_ArchiveCalculations::csvText_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QStringList>("lines");

    const QString header1 = QStringLiteral("       Date;Time; Weight (t);Duration;");
    const QString header2 = QStringLiteral("       Date;Time; Weight (t);Pressure (MPa);Duration;");
    // The repeat at 08:00:10 gets no row, so the first row lasts until the value changes, 20 s
    // later. The date stands in the first row of a day only, and the last row has "-" because no
    // row follows to end it.
    QTest::newRow("a repeated value is thinned")
        << QStringList{"08:00:00=5", "08:00:10=5", "08:00:20=7"} << QStringList{}
        << QStringList{header1, "04.03.2024;08:00:00;=\"5\";00:00:20;", ";08:00:20;=\"7\";-;"};
    // There is a row for each moment at which either curve has a sample. At 08:00:10 Weight has
    // none and keeps its 1; before 08:00:10 Pressure has nothing to carry and shows "-".
    QTest::newRow("values carried, absent before the first sample")
        << QStringList{"08:00:00=1", "08:00:20=2"} << QStringList{"08:00:10=30", "08:00:30=40"}
        << QStringList{header2, "04.03.2024;08:00:00;=\"1\";=\"-\";00:00:10;", ";08:00:10;=\"1\";=\"30\";00:00:10;",
                       ";08:00:20;=\"2\";=\"30\";00:00:10;", ";08:00:30;=\"2\";=\"40\";-;"};
    // The sample before a gap keeps its value; the gap is its own row, from
    // the sample's second to the next row's, so that no second is left out.
    QTest::newRow("a gap alone")
        << QStringList{"08:00:00=1", "08:00:10=2", "|08:05:00=3"} << QStringList{}
        << QStringList{header1, "04.03.2024;08:00:00;=\"1\";00:00:10;", ";08:00:10;=\"2\";00:00:00;",
                       ";08:00:10;=\"-\";00:04:50;", ";08:05:00;=\"3\";-;"};
    // The gap starts in the second of Weight's last sample, so 08:00:00 has two rows, the first
    // lasting 0 s. Pressure's rows go on through the gap, and Weight returns with 3 at 08:00:30.
    QTest::newRow("a gap under another curve")
        << QStringList{"08:00:00=1", "|08:00:30=3"} << QStringList{"08:00:00=10", "08:00:10=11", "08:00:20=12", "08:00:30=13"}
        << QStringList{header2, "04.03.2024;08:00:00;=\"1\";=\"10\";00:00:00;", ";08:00:00;=\"-\";=\"10\";00:00:10;",
                       ";08:00:10;=\"-\";=\"11\";00:00:10;", ";08:00:20;=\"-\";=\"12\";00:00:10;",
                       ";08:00:30;=\"3\";=\"13\";-;"};
    // From 23:59 to 08:00 two days later is 1 min + 24 h + 8 h, hence 32:01:00. The new day brings
    // its date back into the first column, and very large and very small values take exponent
    // form.
    QTest::newRow("two days and a long row")
        << QStringList{"08:00:00=2500000", "23:59:00=0.000001", "@08:00:00=3"} << QStringList{}
        << QStringList{header1, "04.03.2024;08:00:00;=\"2.5e+06\";15:59:00;", ";23:59:00;=\"1e-06\";32:01:00;",
                       "06.03.2024;08:00:00;=\"3\";-;"};
    QTest::newRow("no visible curve") << QStringList{} << QStringList{}
                                      << QStringList{"       Date;Time; Duration;"};
}

void tst_ArchiveCalculations::csvText()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, lines);
    QList<SChannelCurveData *> curves;
    // curve() does not know the "@" mark, so it is called with no samples and the points are
    // appended here.
    const auto add = [&](const QString &name, const QString &unit, QStringList samples) {
        auto *data = curve(name, unit, {});
        for (QString sample : samples) {
            // "@" is a sample two days on.
            const bool later = sample.startsWith(QLatin1Char('@'));
            const bool gap = sample.startsWith(QLatin1Char('|'));
            if (later || gap)
                sample.remove(0, 1);
            const QStringList parts = sample.split(QLatin1Char('='));
            const double x = ms(parts.at(0)) + (later ? 2 * 86400000.0 : 0.0);
            data->appendPoint(x, parts.at(1).toDouble(), gap, false);
        }
        curves.append(data);
    };
    // An empty list adds no curve at all, rather than a curve without samples, so the header must
    // have no column for it.
    if (!first.isEmpty())
        add(QStringLiteral("Weight"), QStringLiteral("t"), first);
    if (!second.isEmpty())
        add(QStringLiteral("Pressure"), QStringLiteral("MPa"), second);
    const QString text = CArchiveWindowExport::chartCsvText(curves);
    // The curves are freed before the comparison because a failing QCOMPARE leaves the function at
    // once; the text is independent of them.
    qDeleteAll(curves);
    QCOMPARE(text, lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void tst_ArchiveCalculations::alignmentLeavesOutputsWithoutCurves()
{
    QList<quint64> rows{1, 2};
    QList<QList<double>> columns{{3.0}};
    // Without curves the outputs are neither filled nor cleared: the preset rows and column must
    // come back as they were.
    CArchiveWindowExport::alignCurvesForExport({}, rows, columns);
    QCOMPARE(rows, (QList<quint64>{1, 2}));
    QCOMPARE(columns.size(), 1);

    // A name that reads like a formula is written as quoted text.
    SChannelCurveData *formula = curve(QStringLiteral("=cmd"), QStringLiteral("t"), {"08:00:00=1"});
    const QString text = CArchiveWindowExport::chartCsvText({formula});
    delete formula;
    // A spreadsheet would take a cell that starts with "=" for a formula. The apostrophe in front
    // and the quotes around the heading keep it text.
    QVERIFY2(text.startsWith(QStringLiteral("       Date;Time; \"'=cmd (t)\";Duration;\n")), qPrintable(text));
}

QTEST_MAIN(tst_ArchiveCalculations)
#include "tst_archivecalculations.moc"
