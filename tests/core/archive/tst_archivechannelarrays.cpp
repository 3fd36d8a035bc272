/*
 * Checks how CArchiveChannelArrays turns stored day blobs into a time array and a value array for
 * each channel. The tests build days from blocks, turn them into bytes with blobOf(), pass those
 * to appendDay() and compare what channel() finds under a channel's three texts. A packed model 14
 * reading holds its number above the lowest four bits and its decimals in the lowest three, so 1
 * << 4 reads as 1. Calls on the same arrays add up: a later day goes behind the earlier ones.
 */
#include "archivefixtures.h"

#include "archive/archivechannelarrays.h"

#include <QtTest>

using namespace OXTCore;
using namespace OXTTest;

namespace {

// Not zero, so a reading whose day start was not added would show up. As a double it still holds
// whole milliseconds exactly, so the sums below can be compared with ==.
constexpr double kDayStart = 1.7e12;

COXTKVT80Model7ArchiveCommonDataBlock *model7Block(quint64 index, int msecs,
                                                  const QList<SKVT80Model7ChannelValue> &values)
{
    auto *block = new COXTKVT80Model7ArchiveCommonDataBlock;
    block->setIndex(index);
    block->setTime(QTime::fromMSecsSinceStartOfDay(msecs));
    block->setValues(values.toVector());
    return block;
}

// The order has to fit the version later given to appendDay(): little-endian bytes go with version
// 1, big-endian ones with version 0.
QByteArray blobOf(const COXTKVT80ArchiveDataDayItem &d, QDataStream::ByteOrder order = QDataStream::LittleEndian)
{
    return bytesOf([&](QDataStream &out) { d.writeChannelsBlob(out); }, order);
}

} // namespace

class tst_ArchiveChannelArrays : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the _data slot first, then the test once for each row it added, so the two
    // names must stay paired.
    void dayIntoArrays_data();
    void dayIntoArrays();
    void channelsFollowedAcrossDays();
    void damagedDayKeepsWhatCameBefore();
    void agreesWithTheBlockObjects();
    void manyReadingsOfAChannelInABlock();
    void roomAheadIsNeverSeen();
};

void tst_ArchiveChannelArrays::dayIntoArrays_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("compressed");
    QTest::newRow("little-endian row") << 1 << true;
    QTest::newRow("big-endian row of an older version") << 0 << true;
    QTest::newRow("plain blob") << 1 << false;
}

// Model 14 and model 7 readings of a day, two passes out of time order:
// per channel in time order; invalid readings, readings without a time and
// readings of an undescribed channel left out; events carry none.
void tst_ArchiveChannelArrays::dayIntoArrays()
{
    QFETCH(int, version);
    QFETCH(bool, compressed);
    // If this block were not left out, P would gain a third reading of 99.
    auto *nullTime = parametersBlock(blockIndex(1, 0), 0, {{0, 99 << 4}});
    nullTime->setTime(QTime());
    SKVT80Model7ChannelValue signedValue;
    signedValue.channelId = 1;
    // Mode 0x21 means signed with one decimal: the stored 65511 is read as -25 and gives -2.5.
    signedValue.raw = quint16(-25);
    signedValue.mode = 0x21;
    SKVT80Model7ChannelValue invalid7;
    invalid7.channelId = 0;
    invalid7.raw = 0x7FFF;
    // Stream 2 holds the 3000 ms block and stream 3 the ones at 1000 and 2000 ms, so reading the
    // streams one after another does not give time order. (123 << 4) | 2 is 123 with two decimals,
    // 1.23. Id 7 has no description in the day.
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(day(
        {channelInfo(0, "P"), channelInfo(1, "T", "t", "C")},
        {stream(2, {parametersBlock(blockIndex(5, 0), 3000, {{0, (123 << 4) | 2}, {1, 0x7FFFFFFF}, {7, 16}}),
                    eventBlock(blockIndex(5, 40), 3500, 9, {1, 2}), nullTime}),
         stream(3, {parametersBlock(blockIndex(1, 0), 1000, {{0, -(5 << 4)}, {1, 40 << 4}}),
                    model7Block(blockIndex(2, 0), 2000, {signedValue, invalid7})})}));
    const QDataStream::ByteOrder order = version == 0 ? QDataStream::BigEndian : QDataStream::LittleEndian;
    const QByteArray plain = blobOf(*d, order);
    CArchiveChannelArrays arrays;
    QVERIFY(arrays.appendDay(version, compressed ? qCompress(plain) : plain, compressed, kDayStart));
    // The undescribed id 7 must not make a third channel.
    QCOMPARE(arrays.channels().size(), 2);
    const SArchiveChannelArrays *p = arrays.channel("P", "s", "m");
    QVERIFY(p);
    // The reading at 1000 ms comes from the later stream and still has to stand first.
    QCOMPARE(p->times, (QVector<double>{kDayStart + 1000, kDayStart + 3000}));
    QCOMPARE(p->values, (QVector<double>{-5.0, 1.23}));
    const SArchiveChannelArrays *t = arrays.channel("T", "t", "C");
    QVERIFY(t);
    // T joins a model 14 reading at 1000 ms with a model 7 reading at 2000 ms; its reading at 3000
    // ms is invalid and leaves no gap or placeholder.
    QCOMPARE(t->times, (QVector<double>{kDayStart + 1000, kDayStart + 2000}));
    QCOMPARE(t->values, (QVector<double>{40.0, -2.5}));
}

// Ids are numbered per day: the same description is one channel.
void tst_ArchiveChannelArrays::channelsFollowedAcrossDays()
{
    // B has id 1 on this day and id 0 on the next, while id 1 then means C. Matching by id would
    // mix their readings.
    QScopedPointer<COXTKVT80ArchiveDataDayItem> first(
        day({channelInfo(0, "A"), channelInfo(1, "B")}, {stream(1, {parametersBlock(1, 500, {{0, 16}, {1, 32}})})}));
    QScopedPointer<COXTKVT80ArchiveDataDayItem> second(
        day({channelInfo(0, "B"), channelInfo(1, "C")}, {stream(1, {parametersBlock(1, 700, {{0, 48}, {1, 64}})})}));
    CArchiveChannelArrays arrays;
    arrays.expectDays(2);
    QVERIFY(arrays.appendDay(1, blobOf(*first), false, 0));
    QVERIFY(arrays.appendDay(1, blobOf(*second), false, 86400000));
    QCOMPARE(arrays.channels().size(), 3);
    QCOMPARE(arrays.channel("A", "s", "m")->values, QVector<double>{1});
    // The second time is the day start plus the time of day: 86400000 + 700.
    QCOMPARE(arrays.channel("B", "s", "m")->times, (QVector<double>{500, 86400700}));
    QCOMPARE(arrays.channel("B", "s", "m")->values, (QVector<double>{2, 3}));
    QCOMPARE(arrays.channel("C", "s", "m")->values, QVector<double>{4});
    // All three texts count in a lookup; a channel differing in one of them is not found, and the
    // result is null.
    QVERIFY(!arrays.channel("A", "s", "other"));
}

void tst_ArchiveChannelArrays::damagedDayKeepsWhatCameBefore()
{
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(
        day({channelInfo(0, "A")},
            {stream(1, {parametersBlock(1, 100, {{0, 16}}), parametersBlock(2, 200, {{0, 32}})})}));
    const QByteArray plain = blobOf(*d);
    CArchiveChannelArrays arrays;
    // With the last three bytes gone the call fails, yet the first block's reading stays and
    // nothing of the second block's reading 2 appears.
    QVERIFY(!arrays.appendDay(1, plain.left(plain.size() - 3), false, 0));
    QCOMPARE(arrays.channel("A", "s", "m")->values, QVector<double>{1});
    // Bytes that cannot be unpacked also fail, and the readings already held stay as they were.
    QVERIFY(!arrays.appendDay(1, QByteArray("not zlib at all"), true, 0));
    QCOMPARE(arrays.channel("A", "s", "m")->values, QVector<double>{1});
}

// The arrays hold what the block objects of the same blob say.
void tst_ArchiveChannelArrays::agreesWithTheBlockObjects()
{
    // The decimals of A run through 0 to 3 and B is negative with one decimal. At second 5, A is
    // 185 with one decimal, 18.5, and B is -0.5.
    QList<COXTKVT80BaseArchiveDataBlock *> blocks;
    for (int second = 0; second < 300; ++second)
        blocks.append(parametersBlock(blockIndex(quint32(second), 0), second * 1000,
                                      {{0, ((second * 37) << 4) | (second % 4)}, {1, -(second << 4) | 1}}));
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(day({channelInfo(0, "A"), channelInfo(1, "B")}, {stream(1, blocks)}));
    const QByteArray row = qCompress(blobOf(*d));
    CArchiveChannelArrays arrays;
    QVERIFY(arrays.appendDay(1, row, true, 0));
    COXTKVT80ArchiveDataDayItem objects;
    objects.setChannelsData(1, row, true);
    QVector<double> a, b;
    // Index and time rise together here, so the order of the blocks is also the time order of the
    // arrays.
    for (const COXTKVT80BaseArchiveDataBlock *block : objects.stream(1)->blocks()) {
        const auto *parameters = static_cast<const COXTKVT80Model14ArchiveParametersDataBlock *>(block);
        a.append(parameters->values().at(0).value());
        b.append(parameters->values().at(1).value());
    }
    // The vectors compare their doubles with ==, so both ways of decoding must arrive at the very
    // same number, not just a close one.
    QCOMPARE(arrays.channel("A", "s", "m")->values, a);
    QCOMPARE(arrays.channel("B", "s", "m")->values, b);
    QCOMPARE(arrays.channel("B", "s", "m")->times.size(), 300);
}

// The arrays are sized for about one reading per channel and block; a block
// with far more still has them all, in order.
void tst_ArchiveChannelArrays::manyReadingsOfAChannelInABlock()
{
    QList<QPair<quint16, qint32>> values;
    // All 200 readings share channel 0 and the time 100 ms; their rising values show whether the
    // order within the block is kept.
    for (int i = 0; i < 200; ++i)
        values.append({0, i << 4});
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(
        day({channelInfo(0, "A")}, {stream(1, {parametersBlock(1, 100, values), parametersBlock(2, 200, {{0, 16}})})}));
    CArchiveChannelArrays arrays;
    QVERIFY(arrays.appendDay(1, blobOf(*d), false, 0));
    const SArchiveChannelArrays *a = arrays.channel("A", "s", "m");
    QCOMPARE(a->values.size(), 201);
    for (int i = 0; i < 200; ++i)
        QCOMPARE(a->values.at(i), double(i));
    // The block after the crowded one must land behind its 200 readings, not over them.
    QCOMPARE(a->times.last(), 200.0);
}

// The arrays are sized ahead for a reading of each channel in every block
// and not cleared: a channel read in few blocks, days whose arrays someone
// holds a copy of, and the next day after them show only what was read.
void tst_ArchiveChannelArrays::roomAheadIsNeverSeen()
{
    QList<COXTKVT80BaseArchiveDataBlock *> blocks;
    for (int b = 0; b < 600; ++b) {
        QList<QPair<quint16, qint32>> values{{0, (b << 4) | 0}};
        // B is read in blocks 7, 207 and 407 alone, with values 1007, 1207 and 1407. Room for 600
        // readings would leave 597 places unfilled, and none of them may show.
        if (b % 200 == 7)
            values.append({1, ((1000 + b) << 4) | 0});
        blocks.append(parametersBlock(blockIndex(quint32(b), 0), b * 1000, values));
    }
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(day({channelInfo(0, "A"), channelInfo(1, "B")}, {stream(1, blocks)}));
    const QByteArray plain = blobOf(*d);
    QVector<double> everyA;
    QVector<double> fewB;
    for (int b = 0; b < 600; ++b)
        everyA.append(b);
    for (int b : {7, 207, 407})
        fewB.append(1000 + b);

    CArchiveChannelArrays arrays;
    arrays.expectDays(3);
    QVERIFY(arrays.appendDay(1, plain, false, 0));
    QCOMPARE(arrays.channel("A", "s", "m")->values, everyA);
    QCOMPARE(arrays.channel("B", "s", "m")->values, fewB);
    QCOMPARE(arrays.channel("B", "s", "m")->times, (QVector<double>{7000, 207000, 407000}));
    // A copy held across the next day keeps what it had.
    const QVector<SArchiveChannelArrays> held = arrays.channels();
    QVERIFY(arrays.appendDay(1, plain, false, 86400000));
    // The held copy must neither grow nor change when the second day is appended to the arrays it
    // was copied from.
    QCOMPARE(held.at(0).values, everyA);
    QCOMPARE(held.at(1).values, fewB);
    QCOMPARE(held.at(1).times, (QVector<double>{7000, 207000, 407000}));
    // The days held by no one go on in place.
    QVERIFY(arrays.appendDay(1, plain, false, 2 * 86400000.0));
    QCOMPARE(arrays.channel("A", "s", "m")->values, everyA + everyA + everyA);
    QCOMPARE(arrays.channel("B", "s", "m")->values, fewB + fewB + fewB);
    // Each day adds its own start: block 7 gives 7000, then 86400000 + 7000, then 172800000 +
    // 7000.
    QCOMPARE(arrays.channel("B", "s", "m")->times,
             (QVector<double>{7000, 207000, 407000, 86407000, 86607000, 86807000, 172807000, 173007000, 173207000}));
}

// Runs without a GUI application. The moc output is included below because the Q_OBJECT class is
// declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_ArchiveChannelArrays)
#include "tst_archivechannelarrays.moc"
