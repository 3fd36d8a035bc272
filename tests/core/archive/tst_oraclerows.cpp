/*
 * Checks which value and event rows the Oracle export writes for archive blocks of the two device
 * models, and the decoding and list code rules behind them. The plain rules are tested on their
 * own classes and functions. For the rest, Harness builds a one-day archive from the blocks, runs
 * it through a real exporter over a recording database, and reads the rows back from the binds of
 * the recorded statements. Channel k of the day has device channel number k + 1 and Oracle id 100
 * + k throughout, so an expected 101 means the channel with id 1.
 */
#include "eventwait.h"
#include "hangbound.h"
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "archive/archivedatablock.h"
#include "archive/kvt80archivedata.h"
#include "archive/oracleconfig.h"
#include "archive/oracleexport.h"
#include "archive/oraclepool.h"
#include "archive/oraclerecordingconnector.h"
#include "archive/oraclerows.h"

using namespace OXTCore;
using SStatement = CDBOracleRecordingDatabase::SStatement;
using TValueRows = QList<QPair<quint64, double>>;

namespace {

const QDate Day(2024, 3, 5);
// The two sets differ in the brigade alone, which is enough to give them separate list codes.
// listcodeOf() tells them apart by that number.
const SKVT80BlockCodes Codes{"12", "3", "45", "6", "789"};
const SKVT80BlockCodes OtherCodes{"13", "3", "45", "6", "789"};

// One event as it was bound for the database. The members follow the order in which events() fills
// them, so a change here must be made there too.
struct SEventRow
{
    quint64 listcode = 0;
    int type = 0;
    double p1 = 0;
    double p2 = 0;
    double p3 = 0;
    int devType = 0;
};

COXTKVT80ArchiveDataChannelInfo *channel(quint16 id, quint16 number)
{
    auto *info = new COXTKVT80ArchiveDataChannelInfo;
    info->setId(id);
    info->setName("Ch" + QByteArray::number(id));
    info->setMeasure("m");
    info->setDeviceChannelNumber(number);
    return info;
}

COXTKVT80ArchiveDataCodesInfo *codesInfo(const SKVT80BlockCodes &codes)
{
    auto *info = new COXTKVT80ArchiveDataCodesInfo;
    info->setCodeValue(KVT80CodeBrigade, codes.brigade);
    info->setCodeValue(KVT80CodeWork, codes.work);
    info->setCodeValue(KVT80CodeField, codes.field);
    info->setCodeValue(KVT80CodeCluster, codes.cluster);
    info->setCodeValue(KVT80CodeWell, codes.well);
    return info;
}

template <class T>
T *at(T *block, quint64 index)
{
    block->setIndex(index);
    // The time follows the index, so index 3 is 08:00:03 and blocks given in rising order are also
    // in order of time.
    block->setTime(QTime(8, 0).addSecs(int(index)));
    return block;
}

COXTKVT80Model7ArchiveCommonDataBlock *common7(quint64 index, const QList<SKVT80Model7ChannelValue> &values,
                                               const SKVT80BlockCodes &codes = Codes)
{
    auto *block = at(new COXTKVT80Model7ArchiveCommonDataBlock, index);
    block->setCodes(codes);
    block->setValues(values.toVector());
    return block;
}

COXTKVT80Model7ArchiveEventsDataBlock *event7(quint64 index, quint16 event, quint16 tag1, qint32 tag2, quint16 tag3)
{
    auto *block = at(new COXTKVT80Model7ArchiveEventsDataBlock, index);
    block->setEvent(event);
    block->setTag1(tag1);
    block->setTag2(tag2);
    block->setTag3(tag3);
    return block;
}

COXTKVT80Model14ArchiveEventDataBlock *event14(quint64 index, quint32 event, const QList<quint32> &parameters)
{
    auto *block = at(new COXTKVT80Model14ArchiveEventDataBlock, index);
    // The block stores a signed number; the tests use unsigned ones because they read the event as
    // separate bytes, as in 0x0517.
    block->setEvent(qint32(event));
    block->setParameters(parameters);
    return block;
}

// Each pair is a channel id and a packed value: the number shifted left by 4, with the count of
// decimals in the low 4 bits. (25 << 4) | 1 stands for 2.5.
COXTKVT80Model14ArchiveParametersDataBlock *values14(quint64 index, const QList<QPair<quint16, qint32>> &packed)
{
    auto *block = at(new COXTKVT80Model14ArchiveParametersDataBlock, index);
    block->setCodes(Codes);
    QVector<SKVT80Model14ChannelValue> values;
    for (const auto &p : packed) {
        SKVT80Model14ChannelValue v;
        v.channelId = p.first;
        v.packed = p.second;
        values.append(v);
    }
    block->setValues(values);
    return block;
}

// The export over a recording database in which channel k of the day is
// known under Oracle id 100 + k.
class Harness
{
public:
    explicit Harness(int channels, int deviceType)
    {
        for (int k = 0; k < channels; ++k) {
            // Device channel numbers start at 1, and run() gives its channels the same k + 1. If
            // the two differed, the export would not find the Oracle ids the tests expect.
            const quint16 n = quint16(k + 1);
            database.addChannel({quint64(100 + k), COXTDatabaseOracle::channelCode(n, deviceType),
                                 COXTDatabaseOracle::channelNumber(n, deviceType), QStringLiteral("Ch"),
                                 QStringLiteral("_"), QStringLiteral("m")});
        }
    }
    ~Harness()
    {
        // The exporter goes first, while the database its connectors work on still exists and
        // before the global factory and folder are reset for the next test.
        exporter.reset();
        setOracleConnectorFactory({});
        COXTConfigOracle::setFolder(QString());
    }

    // Exports one day made of the given code sets, channels and blocks, and returns once the
    // export has come to rest. False means that the configuration could not be written or that a
    // wait ran out. The blocks are passed on to the stream, so the caller must not use them
    // afterwards.
    bool run(const QList<SKVT80BlockCodes> &codeSets, int channels, const QList<COXTKVT80BaseArchiveDataBlock *> &blocks,
             EDeviceType type)
    {
        QFile file(dir.filePath(QStringLiteral("ConfigurationOracle")));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("{\"countPoints\": 60000}");
        // Closing flushes the text to disk, which has to happen before the exporter is built and
        // reads its configuration.
        file.close();
        COXTConfigOracle::setFolder(dir.path());
        // Folder and factory must both be set before the exporter is created on the next line,
        // since it starts its first requests right away.
        setOracleConnectorFactory(database.factory());
        exporter.reset(new COXTDatabaseOracle);
        // Lets the requests made at start be answered before the archive is added, so the rows do
        // not depend on how the two overlap.
        if (!OXTTest::waitFor([this] { return exporter->waiterCount() == 0; }, OXTTest::kHangMs))
            return false;
        auto *day = new COXTKVT80ArchiveDataDayItem;
        day->setDate(Day);
        for (int k = 0; k < channels; ++k)
            day->addArchiveDataChannelInfo(channel(quint16(k), quint16(k + 1)));
        // The order of the sets matters: in model7EventsWaitForTheirListcode the first one is
        // deliberately not the one the events end up with.
        for (const auto &codes : codeSets)
            day->addArchiveDataCodesInfo(codesInfo(codes));
        auto *stream = new COXTKVT80ArchiveDataStream;
        for (auto *block : blocks)
            stream->addArchiveDataBlock(block);
        day->addArchiveDataStream(stream);
        auto *archive = new COXTKVT80ArchiveData;
        archive->addArchiveDataDayItem(day);
        exporter->addArchiveData(archive, QStringLiteral("1"), type);
        return OXTTest::waitFor(
            [this] {
                // Work moves between the exporter, its day queue, the waiters and the pool, so one
                // of them may be empty while another is still busy. The rows are complete when the
                // four are at rest together.
                return exporter->isIdle() && exporter->queuedDayCount() == 0 && exporter->waiterCount() == 0
                       && exporter->pool()->isIdle();
            },
            OXTTest::kHangMs);
    }

    // Oracle channel id of each list code.
    quint64 channelOf(quint64 listcode) const
    {
        for (const auto &l : database.listcodes()) {
            if (l.id == listcode)
                return l.channelId;
        }
        return 0;
    }

    // The brigade is compared as a number, and the first match counts. 0 means that no list code
    // was made for the channel, so a test that expects a real one should rule out 0.
    quint64 listcodeOf(quint64 channelId, const QByteArray &brigade = "12") const
    {
        for (const auto &l : database.listcodes()) {
            if (l.channelId == channelId && l.brigade == brigade.toUInt())
                return l.id;
        }
        return 0;
    }

    // A statement carries whole columns: bind 0 holds the list code ids and bind 2 the values,
    // with entry i of both forming one row. Rows come out in the order in which they were sent,
    // across statements too.
    QList<QPair<quint64, double>> values() const
    {
        QList<QPair<quint64, double>> rows;
        for (const SStatement &s : database.statementsStartingWith(QStringLiteral("BEGIN PACK_DATA.ADD_VALUES"))) {
            const QVariantList ids = s.binds.at(0).value.toList();
            const QVariantList vals = s.binds.at(2).value.toList();
            for (int i = 0; i < ids.size(); ++i)
                rows.append({ids.at(i).toULongLong(), vals.at(i).toDouble()});
        }
        return rows;
    }

    QList<SEventRow> events() const
    {
        QList<SEventRow> rows;
        for (const SStatement &s : database.statementsStartingWith(QStringLiteral("BEGIN PACK_DATA.ADD_EVENTS"))) {
            QVector<QVariantList> c;
            // Turns the binds into columns so that one index picks a row out of them. Column 5 is
            // not read; the device type is column 6.
            for (const auto &bind : s.binds)
                c.append(bind.value.toList());
            for (int i = 0; i < c.at(0).size(); ++i) {
                rows.append({c[0][i].toULongLong(), c[1][i].toInt(), c[2][i].toDouble(), c[3][i].toDouble(),
                             c[4][i].toDouble(), c[6][i].toInt()});
            }
        }
        return rows;
    }

    QTemporaryDir dir;
    CDBOracleRecordingDatabase database;
    std::unique_ptr<COXTDatabaseOracle> exporter;
};

SKVT80Model7ChannelValue v7(quint16 id, quint16 raw, quint8 mode = 0)
{
    SKVT80Model7ChannelValue v;
    v.channelId = id;
    v.raw = raw;
    v.mode = mode;
    return v;
}

} // namespace

class tst_OracleRows : public QObject
{
    Q_OBJECT

private slots:
    // The left side is fixed to brigade 12, well W1 and channel 7, and each row changes at most
    // one of these.
    void listcodeEquality_data();
    void listcodeEquality();
    void fillMissingListcodeIds();
    void eventTypesAreCutTo8Bits();
    void pointValues_data();
    void pointValues();
    void model7EventValues_data();
    void model7EventValues();
    void model7BlockWithoutFirstListcodeGivesNothing();
    void model7ModeEvent();
    void invalidValuesGiveNoRow();
    void valuesWithoutChannelGiveNoRow_data();
    void valuesWithoutChannelGiveNoRow();
    void model7EventsWaitForTheirListcode();
    void model7Events_data();
    void model7Events();
    void model14Events_data();
    void model14Events();
};

void tst_OracleRows::listcodeEquality_data()
{
    QTest::addColumn<QByteArray>("brigadeB");
    QTest::addColumn<QByteArray>("wellB");
    QTest::addColumn<quint64>("channelB");
    QTest::addColumn<bool>("equal");
    QTest::newRow("same") << QByteArray("12") << QByteArray("W1") << quint64(7) << true;
    // Brigades are equal by number, so the leading zero in 012 makes no difference, whereas well
    // names must match to the letter case.
    QTest::newRow("brigade as number") << QByteArray("012") << QByteArray("W1") << quint64(7) << true;
    QTest::newRow("other brigade") << QByteArray("13") << QByteArray("W1") << quint64(7) << false;
    QTest::newRow("well case-sensitive") << QByteArray("12") << QByteArray("w1") << quint64(7) << false;
    QTest::newRow("other channel") << QByteArray("12") << QByteArray("W1") << quint64(8) << false;
}

void tst_OracleRows::listcodeEquality()
{
    QFETCH(QByteArray, brigadeB);
    QFETCH(QByteArray, wellB);
    QFETCH(quint64, channelB);
    QFETCH(bool, equal);
    COXTListcodesOracle a;
    a.setChannelId(7);
    a.setDate(Day);
    a.setCode(KVT80CodeBrigade, "12");
    a.setCode(KVT80CodeWell, "W1");
    COXTListcodesOracle b;
    b.setChannelId(channelB);
    b.setDate(Day);
    b.setCode(KVT80CodeBrigade, brigadeB);
    b.setCode(KVT80CodeWell, wellB);
    QCOMPARE(a == b, equal);
}

void tst_OracleRows::fillMissingListcodeIds()
{
    CEventsForOracle events;
    const QDateTime t(Day, QTime(1, 0));
    events.append(0, 1, 0, 0, t, 7, 0);
    events.append(9, 1, 0, 0, t, 7, 0);
    // The ids are now 0, 9, 0, 0. The last one is 0, which is what lastListcodeId() reports next,
    // although a known id stands earlier in the list.
    events.append(0, 1, 0, 0, t, 7, 0);
    events.append(0, 1, 0, 0, t, 7, 0);
    QCOMPARE(events.lastListcodeId(), 0u);
    events.fillMissingListcodeIds(5);
    // Only the zeros after the last known id are filled. The one in front of 9 stays 0, since the
    // filling does not go past an event that already has its list code.
    QCOMPARE(events.listcodeIds(), QVariantList({quint64(0), quint64(9), quint64(5), quint64(5)}));
    events.clear();
    QCOMPARE(events.count(), 0);
}

void tst_OracleRows::eventTypesAreCutTo8Bits()
{
    CEventsForOracle events;
    events.append(1, 0x117, 0, 0, QDateTime(), 0x10E, 0);
    // 0x117 loses its upper byte and becomes 0x17; likewise 0x10E becomes 0x0E, which is 14.
    QCOMPARE(events.types().first().toInt(), 0x17);
    QCOMPARE(events.devTypes().first().toInt(), 14);
}

void tst_OracleRows::pointValues_data()
{
    QTest::addColumn<quint32>("x");
    QTest::addColumn<double>("value");
    // The low 4 bits are the number of decimals and the rest is a signed number. 0x1232 splits
    // into 0x123 = 291 and 2, giving 2.91; 0xFFFFFFF1 splits into -1 and 1, giving -0.1.
    QTest::newRow("0x1232") << quint32(0x1232) << 2.91;
    QTest::newRow("0x51") << quint32(0x51) << 0.5;
    QTest::newRow("negative") << quint32(0xFFFFFFF1) << -0.1;
    QTest::newRow("no decimals") << quint32(0x70) << 7.0;
}

void tst_OracleRows::pointValues()
{
    QFETCH(quint32, x);
    QFETCH(double, value);
    QCOMPARE(decodePointValue(x), value);
}

void tst_OracleRows::model7EventValues_data()
{
    QTest::addColumn<quint32>("tag2");
    QTest::addColumn<int>("tag3");
    QTest::addColumn<double>("value");
    // The low 4 bits of tag3 are the number of decimals: 1234 with 2 is 12.34. With 0x21 the value
    // is also read as signed 16 bits, so 0xFFFE is -2 and one decimal makes it -0.2. With 0 the
    // same bits stay 65534.
    QTest::newRow("two decimals") << quint32(1234) << 0x02 << 12.34;
    QTest::newRow("signed 16-bit") << quint32(0xFFFE) << 0x21 << -0.2;
    QTest::newRow("unsigned 16-bit") << quint32(0xFFFE) << 0x00 << 65534.0;
}

void tst_OracleRows::model7EventValues()
{
    QFETCH(quint32, tag2);
    QFETCH(int, tag3);
    QFETCH(double, value);
    QCOMPARE(decodeModel7EventValue(tag2, quint16(tag3)), value);
}

void tst_OracleRows::model7BlockWithoutFirstListcodeGivesNothing()
{
    Harness harness(2, DeviceTypeKvt80Model7);
    // Channel 100 is the first of the day. Without its list code the block is dropped as a whole,
    // including the value of channel 101, whose list code does exist, as the checks below show.
    harness.database.failListcodeForChannel(100);
    QVERIFY(harness.run({Codes}, 2, {common7(1, {v7(0, 10, 0x20), v7(1, 20)})}, DeviceTypeKvt80Model7));
    QVERIFY(harness.listcodeOf(101) != 0);
    QVERIFY(harness.values().isEmpty());
    QVERIFY(harness.events().isEmpty());
}

void tst_OracleRows::model7ModeEvent()
{
    Harness harness(2, DeviceTypeKvt80Model7);
    // The low 4 bits of the mode are the decimals, so raw 15 with mode 0x21 is written as 1.5. The
    // same mode also produces an event, while channel 1 with mode 0 yields a value and nothing
    // more.
    QVERIFY(harness.run({Codes}, 2, {common7(1, {v7(0, 15, 0x21), v7(1, 20)})}, DeviceTypeKvt80Model7));
    const auto events = harness.events();
    QCOMPARE(events.size(), 1);
    // The event is made by the export from a value record; the block list contains no event block.
    QCOMPARE(events.first().type, 170);
    QCOMPARE(events.first().p1, 1.0);
    QCOMPARE(events.first().p2, 0.0);
    QCOMPARE(events.first().devType, 7);
    QCOMPARE(events.first().listcode, harness.listcodeOf(100));
    const auto values = harness.values();
    QCOMPARE(values.size(), 2);
    QCOMPARE(values.at(0), qMakePair(harness.listcodeOf(100), 1.5));
    QCOMPARE(values.at(1), qMakePair(harness.listcodeOf(101), 20.0));
}

void tst_OracleRows::invalidValuesGiveNoRow()
{
    Harness harness(3, DeviceTypeKvt80Model14);
    // 0x7FFFFFFF marks a value that is not valid. It is left out on its own: the other two, 2.5
    // and 3.0, still get their rows, under their own channels and not moved up by one.
    QVERIFY(harness.run({Codes}, 3,
                        {values14(1, {{0, 0x7FFFFFFF}, {1, (25 << 4) | 1}, {2, (3 << 4)}})}, DeviceTypeKvt80Model14));
    const auto values = harness.values();
    QCOMPARE(values.size(), 2);
    QCOMPARE(harness.channelOf(values.at(0).first), 101u);
    QCOMPARE(values.at(0).second, 2.5);
    QCOMPARE(harness.channelOf(values.at(1).first), 102u);
    QCOMPARE(values.at(1).second, 3.0);
}

// Blocks stored before every value got a channel info were padded with
// {channel 0, 0}; those and values of channels the day does not know are no readings.
void tst_OracleRows::valuesWithoutChannelGiveNoRow_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<TValueRows>("expected"); // Oracle channel, value
    QTest::newRow("model 14") << int(DeviceTypeKvt80Model14)
                              << TValueRows{{100, 2.0}, {101, 3.0}};
    QTest::newRow("model 7") << int(DeviceTypeKvt80Model7) << TValueRows{{100, 2.0}, {101, 3.0}};
}

void tst_OracleRows::valuesWithoutChannelGiveNoRow()
{
    // Channels 0 and 1 carry real readings. The later {0, 0} entries repeat channel 0 with nothing
    // in them, and channel 7 is not among the two channels of the day.
    QFETCH(int, deviceType);
    QFETCH(TValueRows, expected);
    const auto type = EDeviceType(deviceType);
    Harness harness(2, type);
    COXTKVT80BaseArchiveDataBlock *block = nullptr;
    if (type == DeviceTypeKvt80Model14)
        block = values14(1, {{0, 2 << 4}, {1, 3 << 4}, {0, 0}, {0, 0}, {7, 9 << 4}});
    else
        block = common7(1, {v7(0, 2), v7(1, 3), v7(0, 0), v7(7, 9)});
    QVERIFY(harness.run({Codes}, 2, {block}, type));
    TValueRows rows;
    // List code ids are replaced by Oracle channel ids, so that both device models can share one
    // expected list.
    for (const auto &row : harness.values())
        rows.append({harness.channelOf(row.first), row.second});
    QCOMPARE(rows, expected);
}

void tst_OracleRows::model7EventsWaitForTheirListcode()
{
    Harness harness(1, DeviceTypeKvt80Model7);
    // Events 1 and 2 come before any record that names codes. They are held back until the record
    // at index 3 and then take its list code, brigade 13, although the day lists brigade 12 first.
    QVERIFY(harness.run({Codes, OtherCodes}, 1,
                        {event7(1, 1, 0, 0, 0), event7(2, 2, 0, 0, 0), common7(3, {v7(0, 1)}, OtherCodes),
                         event7(4, 5, 0, 0, 0)},
                        DeviceTypeKvt80Model7));
    const auto events = harness.events();
    QCOMPARE(events.size(), 3);
    const quint64 other = harness.listcodeOf(100, "13");
    QVERIFY(other != 0);
    QCOMPARE(events.at(0).listcode, other);
    QCOMPARE(events.at(1).listcode, other);
    // After the record, the codes in force are its own.
    QCOMPARE(events.at(2).listcode, other);
}

void tst_OracleRows::model7Events_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<int>("tag1");
    QTest::addColumn<qint32>("tag2");
    QTest::addColumn<int>("tag3");
    QTest::addColumn<bool>("row");
    QTest::addColumn<double>("p1");
    QTest::addColumn<double>("p2");
    // tag1 and tag2 go out as plain numbers, tag2 as unsigned: -1 becomes 4294967295.
    QTest::newRow("1 plain") << 1 << 4 << qint32(-1) << 0 << true << 4.0 << 4294967295.0;
    // For event 8 tag1 is a channel id, written as the Oracle id: 1 gives 101. Channel 9 does not
    // exist here, so the next row expects no event at all instead of one with an empty channel.
    QTest::newRow("8 channel") << 8 << 1 << 77 << 0 << true << 101.0 << 77.0;
    QTest::newRow("8 no channel") << 8 << 9 << 77 << 0 << false << 0.0 << 0.0;
    // Event 9 also takes a channel from tag1, and scales tag2 by tag3 as decodeModel7EventValue()
    // does: 1234 with 2 decimals is 12.34.
    QTest::newRow("9 scaled") << 9 << 0 << 1234 << 0x02 << true << 100.0 << 12.34;
    // Here the values come from tag2 and tag3, both unscaled, and tag1 is not used.
    QTest::newRow("76") << 76 << 0 << 500 << 6 << true << 500.0 << 6.0;
    QTest::newRow("3 none") << 3 << 0 << 1 << 0 << false << 0.0 << 0.0;
}

void tst_OracleRows::model7Events()
{
    QFETCH(int, event);
    QFETCH(int, tag1);
    QFETCH(qint32, tag2);
    QFETCH(int, tag3);
    QFETCH(bool, row);
    QFETCH(double, p1);
    QFETCH(double, p2);
    Harness harness(2, DeviceTypeKvt80Model7);
    // There is no record with codes in this archive, so nothing resolves the waiting event on the
    // way. It still gets a list code, that of the first channel with the only code set of the day.
    QVERIFY(harness.run({Codes}, 2, {event7(1, quint16(event), quint16(tag1), tag2, quint16(tag3))},
                        DeviceTypeKvt80Model7));
    const auto events = harness.events();
    QCOMPARE(events.size(), row ? 1 : 0);
    if (!row)
        return;
    QCOMPARE(events.first().type, event);
    QCOMPARE(events.first().p1, p1);
    QCOMPARE(events.first().p2, p2);
    QCOMPARE(events.first().p3, 0.0);
    QCOMPARE(events.first().devType, 7);
    QCOMPARE(events.first().listcode, harness.listcodeOf(100));
}

void tst_OracleRows::model14Events_data()
{
    QTest::addColumn<quint32>("event");
    QTest::addColumn<QList<quint32>>("parameters");
    QTest::addColumn<bool>("row");
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("p1");
    QTest::addColumn<double>("p2");
    QTest::addColumn<double>("p3");
    // Channel info k has device channel number k + 1: code k + 1, number 0, Oracle id 100 + k.
    QTest::newRow("0x0517") << quint32(0x0517) << QList<quint32>{0x1232, 0x51} << true << 23 << 105.0 << 2.91 << 0.5;
    // The low byte is the type and the high byte belongs to the event. In 0x1203 that is type 3
    // with 0x12 = 18 written as a plain number, followed by the raw parameter 44. In 0x0517 above,
    // the 5 is a channel id and becomes 105, and both parameters are decoded as point values.
    QTest::newRow("0x1203") << quint32(0x1203) << QList<quint32>{44} << true << 3 << 18.0 << 44.0 << 0.0;
    QTest::newRow("5") << quint32(5) << QList<quint32>{9} << true << 5 << 9.0 << 0.0 << 0.0;
    // Type 5 gives a row only with a zero high byte: 5 is written with its parameter 9, 0x0105 is
    // not.
    QTest::newRow("0x0105") << quint32(0x0105) << QList<quint32>{9} << false << 0 << 0.0 << 0.0 << 0.0;
    // Type 4 takes its channel from the parameter, 2 giving 102, while type 8 on the next row
    // takes it from the high byte and needs no parameter.
    QTest::newRow("4") << quint32(4) << QList<quint32>{2} << true << 4 << 102.0 << 0.0 << 0.0;
    QTest::newRow("0x0208") << quint32(0x0208) << QList<quint32>{} << true << 8 << 102.0 << 0.0 << 0.0;
    // The high byte 9 names a channel the day does not have, which suppresses the event. In 0x031A
    // the high byte 3 is no channel but a number, so it is written as it is.
    QTest::newRow("0x090A no channel") << quint32(0x090A) << QList<quint32>{0x51} << false << 0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("0x031A") << quint32(0x031A) << QList<quint32>{0x51} << true << 26 << 3.0 << 0.5 << 0.0;
}

void tst_OracleRows::model14Events()
{
    QFETCH(quint32, event);
    QFETCH(QList<quint32>, parameters);
    QFETCH(bool, row);
    QFETCH(int, type);
    QFETCH(double, p1);
    QFETCH(double, p2);
    QFETCH(double, p3);
    // Six channels are needed because 0x0517 refers to channel id 5.
    Harness harness(6, DeviceTypeKvt80Model14);
    QVERIFY(harness.run({Codes}, 6, {event14(1, event, parameters)}, DeviceTypeKvt80Model14));
    const auto events = harness.events();
    QCOMPARE(events.size(), row ? 1 : 0);
    if (!row)
        return;
    QCOMPARE(events.first().type, type);
    QCOMPARE(events.first().p1, p1);
    QCOMPARE(events.first().p2, p2);
    QCOMPARE(events.first().p3, p3);
    QCOMPARE(events.first().devType, 14);
    // The list code is that of the first channel even when the event concerns another one, which
    // is named in p1 instead.
    QCOMPARE(events.first().listcode, harness.listcodeOf(100));
}

QTEST_GUILESS_MAIN(tst_OracleRows)
#include "tst_oraclerows.moc"
