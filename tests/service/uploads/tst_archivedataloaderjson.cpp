/*
 * Feeds hand-built JSON files through the archive loader and checks the archives that come out.
 * Each test builds a file with the fixture helpers, passes it to a CLoaderRun, counts the ended
 * signals there and reads the resulting archives from m_collector. The collector is renewed around
 * every test, while the time zone and data root are set once, before anything is loaded. Readings
 * are found by day, then JSON stream, then millisecond of the day, and their values are compared
 * in packed integer form.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "archivedataloaderfixtures.h"

#include "archive/kvt80archivedata.h"

using namespace OXTCore;
using namespace OXTTest;
using OXTServer::packJsonValue;

namespace {

// Expected wherever a channel has no usable value: a missing one, one beyond the channel list or
// one too large to pack.
constexpr qint32 kInvalid = 0x7FFFFFFF;

qint64 msecsOf(const QDateTime &time)
{
    return time.toMSecsSinceEpoch();
}

// Given without a zone, so it is local time and its epoch milliseconds depend on the process time
// zone. initTestCase() calls pinTimeZone() before any test converts it.
const QDateTime kBase(QDate(2024, 3, 5), QTime(10, 0));

// The first text carries a name, a measure and a surplus part, the second has spaces to trim and
// no measure. The numbers are the device channel number and then the point, so the first channel
// is number 3 with point 2.
QJsonArray twoChannels()
{
    return {jsonChannel(QStringLiteral("Pressure, MPa, extra"), 3, 2), jsonChannel(QStringLiteral(" Temp "), 4, 1)};
}

COXTKVT80ArchiveDataStream *jsonStream(const COXTKVT80ArchiveData *archive, const QDate &date)
{
    const COXTKVT80ArchiveDataDayItem *day = archive ? archive->getDayItem(date) : nullptr;
    return day ? day->stream(qint32(ArchiveUploadStreamIndexJson)) : nullptr;
}

// Blocks in the JSON stream are keyed by milliseconds since the start of the day, so 10:00 is key
// 36000000. The date only selects the day item.
COXTKVT80Model14ArchiveParametersDataBlock *readingAt(const COXTKVT80ArchiveData *archive, const QDateTime &time)
{
    const COXTKVT80ArchiveDataStream *stream = jsonStream(archive, time.date());
    if (!stream)
        return nullptr;
    return objectCast<COXTKVT80Model14ArchiveParametersDataBlock>(
        stream->blocks().value(quint64(time.time().msecsSinceStartOfDay())));
}

} // namespace

class tst_ArchiveDataLoaderJson : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void packedValues_data();
    void packedValues();
    void readingsBecomeParameterBlocks();
    void startMarkerPrecedesTheFirstReading();
    void readingsAfterMidnightGoToTheirOwnDay();
    void sameTimeOfDayKeepsTheLaterValues();
    void emptyValuesGiveTheMarkerAlone();
    void versionOneStoresIntegersAsTheyAre();
    void invalidJsonEndsTheUpload_data();
    void invalidJsonEndsTheUpload();
    void uploadEndsAfterEveryFile();

private:
    QTemporaryDir m_root;
    // Owned here; created in init() and deleted in cleanup(), so archives.size() counts the
    // current test or data row alone.
    CArchiveCollector *m_collector = nullptr;
};

void tst_ArchiveDataLoaderJson::initTestCase()
{
    pinTimeZone();
    useDataRoot(m_root.path());
}

void tst_ArchiveDataLoaderJson::init()
{
    m_collector = new CArchiveCollector;
}

void tst_ArchiveDataLoaderJson::cleanup()
{
    delete m_collector;
    m_collector = nullptr;
}

void tst_ArchiveDataLoaderJson::packedValues_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint32>("packed");
    QTest::addColumn<double>("decoded");
    // A packed number is the decimal digits times 16, plus 8, plus the count of decimals: 12.5
    // gives 125 * 16 + 9 = 2009, and 12 gives 12 * 16 + 8 = 200.
    QTest::newRow("12.5") << 12.5 << qint32(2009) << 12.5;
    QTest::newRow("12") << 12.0 << qint32(200) << 12.0;
    QTest::newRow("1.15 rounds") << 1.15 << qint32(115 * 16 + 10) << 1.15;
    QTest::newRow("negative") << -1.5 << qint32(-15 * 16 + 9) << -1.5;
    QTest::newRow("more than 7 decimals") << 1.123456789 << qint32(11234568 * 16 + 15) << 1.1234568;
    // The sum is not exactly 0.3 in binary, so it is rounded at seven decimals and keeps its
    // trailing zeros: 3000000 with the low part 8 + 7 = 15.
    QTest::newRow("0.1 + 0.2") << (0.1 + 0.2) << qint32(3000000 * 16 + 15) << 0.3;
    // With three decimals 1234567891 * 16 would overflow 32 bits. Dropping one gives 123456789 *
    // 16 + 10 = 1975308634, which still fits below 2147483647.
    QTest::newRow("fewer decimals to fit") << 1234567.891 << qint32(123456789 * 16 + 10) << 1234567.89;
    QTest::newRow("too large") << 1e12 << kInvalid << 0.0;
}

void tst_ArchiveDataLoaderJson::packedValues()
{
    QFETCH(double, value);
    QFETCH(qint32, packed);
    QFETCH(double, decoded);
    QCOMPARE(packJsonValue(value), packed);
    // The marker has no value to decode, so the 0.0 in its row is not compared.
    if (packed != kInvalid) {
        SKVT80Model14ChannelValue stored;
        stored.packed = packed;
        QVERIFY(qAbs(stored.value() - decoded) < 1e-9);
    }
}

void tst_ArchiveDataLoaderJson::readingsBecomeParameterBlocks()
{
    // Against two channels, the readings have two, three, one and no values, which covers exact,
    // surplus, short and empty input.
    const QJsonArray values{jsonReading(msecsOf(kBase), {12.5, 12}),
                            jsonReading(msecsOf(kBase.addSecs(1)), {1.15, 2, 7}),
                            jsonReading(msecsOf(kBase.addSecs(2)), {3.5}),
                            jsonReading(msecsOf(kBase.addSecs(3)), {})};
    // The argument is the number of files the upload consists of; the loader reports the end of
    // everything once they are through.
    CLoaderRun run(1);
    run.json(0, jsonFile(2, twoChannels(), values));
    QCOMPARE(run.jsonEnded.count(), 1);
    QCOMPARE(run.allEnded.count(), 1);
    QCOMPARE(run.loader.serial(), quint16(77));
    QCOMPARE(run.loader.uploadChannels().size(), 2);
    QCOMPARE(run.loader.uploadChannels().at(0).Name, QStringLiteral("Pressure"));
    QCOMPARE(run.loader.uploadChannels().at(0).Measure, QStringLiteral("MPa"));
    QCOMPARE(run.loader.uploadChannels().at(0).Point, short(2));
    QCOMPARE(run.loader.uploadChannels().at(1).Name, QStringLiteral("Temp"));
    QVERIFY(run.loader.uploadChannels().at(1).Measure.isEmpty());
    QCOMPARE(m_collector->archives.size(), 1);
    const COXTKVT80ArchiveData *archive = m_collector->archives.first();
    QCOMPARE(archive->sourceType(), int(COXTBaseArchiveData::SourceUploadedFile));

    COXTKVT80Model14ArchiveParametersDataBlock *first = readingAt(archive, kBase);
    QVERIFY(first);
    QCOMPARE(packedOf(first), (QList<qint32>{2009, 200}));
    QCOMPARE(first->codes().brigade, QByteArray("5"));
    QCOMPARE(first->codes().work, QByteArray("6"));
    QCOMPARE(first->codes().field, QByteArray("F"));
    QCOMPARE(first->codes().cluster, QByteArray("C"));
    QCOMPARE(first->codes().well, QByteArray("W"));
    // A value beyond the channels keeps the invalid marker.
    QCOMPARE(packedOf(readingAt(archive, kBase.addSecs(1))), (QList<qint32>{1850, 2 * 16 + 8, kInvalid}));
    // The missing second value is filled with the marker, so a block has at least one entry per
    // channel.
    QCOMPARE(packedOf(readingAt(archive, kBase.addSecs(2))), (QList<qint32>{35 * 16 + 9, kInvalid}));
    QCOMPARE(packedOf(readingAt(archive, kBase.addSecs(3))), (QList<qint32>{kInvalid, kInvalid}));

    const COXTKVT80ArchiveDataDayItem *day = archive->getDayItem(kBase.date());
    QCOMPARE(day->channelInfos().size(), 2);
    QCOMPARE(day->channelInfos().value(0)->getMeasure(), QByteArray("MPa"));
    QCOMPARE(day->channelInfos().value(1)->deviceChannelNumber(), quint16(4));
}

void tst_ArchiveDataLoaderJson::startMarkerPrecedesTheFirstReading()
{
    CLoaderRun run(1);
    run.json(0, jsonFile(2, twoChannels(), {jsonReading(msecsOf(kBase), {1, 2})}));
    QCOMPARE(m_collector->archives.size(), 1);
    const COXTKVT80ArchiveDataStream *stream = jsonStream(m_collector->archives.first(), kBase.date());
    // The marker is stored one millisecond before the first reading, at key 35999999, so that it
    // does not take the reading's own key. Its time() still gives the reading's 10:00.
    auto *marker = objectCast<COXTKVT80Model14ArchiveEventDataBlock>(
        stream->blocks().value(quint64(kBase.time().msecsSinceStartOfDay() - 1)));
    QVERIFY(marker);
    QCOMPARE(marker->event(), 0);
    QCOMPARE(marker->parameters(), (QList<quint32>{100, 200}));
    QCOMPARE(marker->time(), kBase.time());
}

void tst_ArchiveDataLoaderJson::readingsAfterMidnightGoToTheirOwnDay()
{
    // The three readings fall at 23:59:59 on 5 March, 00:00:01 on 6 March and 23:59:59 on 6 March,
    // hence two day items.
    const QDateTime late(QDate(2024, 3, 5), QTime(23, 59, 59));
    const QDateTime next = late.addSecs(2);
    // The same time of day on the next day must not overwrite the first day's block.
    const QDateTime sameTimeNextDay = late.addDays(1);
    CLoaderRun run(1);
    run.json(0, jsonFile(2, twoChannels(),
                         {jsonReading(msecsOf(late), {1, 2}), jsonReading(msecsOf(next), {3, 4}),
                          jsonReading(msecsOf(sameTimeNextDay), {5, 6})}));
    const COXTKVT80ArchiveData *archive = m_collector->archives.first();
    QCOMPARE(archive->dayItems().size(), 2);
    // Whole numbers pack as n * 16 + 8, so 1 and 2 become 24 and 40.
    QCOMPARE(packedOf(readingAt(archive, late)), (QList<qint32>{24, 40}));
    QCOMPARE(packedOf(readingAt(archive, next)), (QList<qint32>{56, 72}));
    QCOMPARE(packedOf(readingAt(archive, sameTimeNextDay)), (QList<qint32>{88, 104}));
    QCOMPARE(archive->getDayItem(next.date())->channelInfos().size(), 2);
}

void tst_ArchiveDataLoaderJson::sameTimeOfDayKeepsTheLaterValues()
{
    CLoaderRun run(1);
    run.json(0, jsonFile(2, twoChannels(), {jsonReading(msecsOf(kBase), {1, 2}), jsonReading(msecsOf(kBase), {3, 4})}));
    const COXTKVT80ArchiveDataStream *stream = jsonStream(m_collector->archives.first(), kBase.date());
    QCOMPARE(stream->blockCount(), 2); // the marker and one reading
    QCOMPARE(packedOf(readingAt(m_collector->archives.first(), kBase)), (QList<qint32>{56, 72}));
}

void tst_ArchiveDataLoaderJson::emptyValuesGiveTheMarkerAlone()
{
    CLoaderRun run(1);
    run.json(0, jsonFile(2, twoChannels(), {}));
    QCOMPARE(run.allEnded.count(), 1);
    QCOMPARE(m_collector->archives.size(), 1);
    // With no reading to take a time from, the marker lands on the local date of epoch zero.
    const QDate epochDay = QDateTime::fromMSecsSinceEpoch(0).date();
    const COXTKVT80ArchiveDataStream *stream = jsonStream(m_collector->archives.first(), epochDay);
    QVERIFY(stream);
    QCOMPARE(stream->blockCount(), 1);
    QVERIFY(objectCast<COXTKVT80Model14ArchiveEventDataBlock>(stream->blocks().first()));
}

// In a version 2 file 1234 would be packed as 1234 * 16 + 8 = 19752; version 1 numbers count as
// already packed and are stored unchanged.
void tst_ArchiveDataLoaderJson::versionOneStoresIntegersAsTheyAre()
{
    CLoaderRun run(1);
    run.json(0, jsonFile(1, twoChannels(), {jsonReading(msecsOf(kBase), {1234, -5})}));
    QCOMPARE(packedOf(readingAt(m_collector->archives.first(), kBase)), (QList<qint32>{1234, -5}));
}

void tst_ArchiveDataLoaderJson::invalidJsonEndsTheUpload_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::newRow("cut short") << jsonFile(2, twoChannels(), {}).left(20);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("an array") << QByteArray("[1, 2]");
    QJsonArray manyChannels;
    // The inclusive bound makes one channel more than the limit.
    for (int i = 0; i <= OXTServer::UploadMaxChannels; ++i)
        manyChannels.append(jsonChannel(QStringLiteral("c"), i, 0));
    QTest::newRow("too many channels") << jsonFile(2, manyChannels, {});
    // Readings without values still store one per channel.
    QJsonArray wideChannels;
    for (int i = 0; i < OXTServer::UploadMaxChannels; ++i)
        wideChannels.append(jsonChannel(QStringLiteral("c"), i, 0));
    QJsonArray emptyReadings;
    // One reading more than the quotient, so readings times channels exceeds UploadMaxJsonValues
    // even when the division leaves a remainder.
    for (qint64 i = 0; i <= OXTServer::UploadMaxJsonValues / OXTServer::UploadMaxChannels; ++i)
        emptyReadings.append(jsonReading(i, QJsonArray()));
    QTest::newRow("too many values") << jsonFile(2, wideChannels, emptyReadings);
}

void tst_ArchiveDataLoaderJson::invalidJsonEndsTheUpload()
{
    QFETCH(QByteArray, packet);
    // Taken before the run, so that since() covers what the loader logs during it.
    const CLogMark mark;
    // Two files are announced, yet allEnded must come after the first: a bad file ends the whole
    // upload instead of being skipped.
    CLoaderRun run(2);
    run.json(0, packet);
    QCOMPARE(run.allEnded.count(), 1);
    QVERIFY(m_collector->archives.isEmpty());
    QVERIFY2(mark.since().contains(QStringLiteral("processDeviceStateJson")), qPrintable(mark.since()));
    // Nothing more is read after the end.
    run.json(1, jsonFile(2, twoChannels(), {}));
    QCOMPARE(run.jsonEnded.count(), 0);
}

void tst_ArchiveDataLoaderJson::uploadEndsAfterEveryFile()
{
    CLoaderRun run(2);
    // The files arrive in reverse order; the end depends on both having been processed, not on the
    // last index being seen.
    run.json(1, jsonFile(2, twoChannels(), {jsonReading(msecsOf(kBase), {1, 2})}));
    QCOMPARE(run.jsonEnded.count(), 1);
    QCOMPARE(run.allEnded.count(), 0);
    run.json(0, jsonFile(2, twoChannels(), {jsonReading(msecsOf(kBase.addDays(1)), {1, 2})}));
    QCOMPARE(run.jsonEnded.count(), 2);
    QCOMPARE(run.allEnded.count(), 1);
    QCOMPARE(m_collector->archives.size(), 2);
    QVERIFY(run.loader.packets().isEmpty());
}

// Runs with a QCoreApplication and no GUI. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(tst_ArchiveDataLoaderJson)
#include "tst_archivedataloaderjson.moc"
