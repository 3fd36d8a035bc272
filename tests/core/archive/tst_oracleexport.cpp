/*
 * Checks the Oracle export from the archive handed over down to the statements sent, with a
 * recording database in place of a server. A Harness writes a configuration, installs the
 * recorder's connector factory and creates the exporter; the helpers above the tests build archive
 * days, and the tests compare the recorded statements and binds. The export runs on other threads,
 * so a test goes through start(), send() and settle() before it compares. The configuration folder
 * and the connector factory are shared by the whole process, which is why a Harness clears both
 * when it ends. The later tests add what outlives a run: the backlog of waiting days with the
 * codes in force, and the journal of rows the database has taken, which a save shortens.
 */
#include "eventwait.h"
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QReadWriteLock>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "hangbound.h"
#include "archive/archivedatablock.h"
#include "archive/archivereadcoverage.h"
#include "archive/kvt80archivedata.h"
#include "archive/oracleconfig.h"
#include "archive/oracleexport.h"
#include "archive/oraclepool.h"
#include "archive/oraclerecordingconnector.h"
#include "model/archivestate.h"
#include "model/logger.h"

using namespace OXTCore;
using SStatement = CDBOracleRecordingDatabase::SStatement;

namespace {

// These two are prefixes for the recorder's count() and statementsStartingWith(). They end at the
// opening bracket, so they hold whatever binds follow.
const QString Listcode = QStringLiteral("CALL ADDINTOLISTCODE(");
const QString Channel = QStringLiteral("CALL CHANNEL(");

// The id is what the blocks' values refer to, while the number is the device's own channel number,
// from which the export makes a code and a number. The symbol is always "S". The object is made
// for dayOf(), which adds it to a day.
COXTKVT80ArchiveDataChannelInfo *channel(quint16 id, quint16 number, const QByteArray &name,
                                         const QByteArray &measure = "bar")
{
    auto *info = new COXTKVT80ArchiveDataChannelInfo;
    info->setId(id);
    info->setName(name);
    info->setSymbol("S");
    info->setMeasure(measure);
    info->setDeviceChannelNumber(number);
    return info;
}

// The order of the braces is brigade, work, field, cluster, well, as
// listcodesPerCodeSetAndChannel() reads them back: 12, 3, 45, 6, 789. Brigade and well are the two
// that tests vary to get different code sets.
SKVT80BlockCodes blockCodes(const QByteArray &brigade = "12", const QByteArray &well = "789")
{
    return {brigade, "3", "45", "6", well};
}

// A day lists its code sets apart from its blocks. This makes such a list entry from the same
// struct that values14() puts into a block, so the two agree when given equal codes.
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

// Values as (channel Id, value in tenths).
COXTKVT80Model14ArchiveParametersDataBlock *values14(quint64 index, int seconds, const QList<QPair<quint16, int>> &tenths,
                                                     const SKVT80BlockCodes &codes = blockCodes())
{
    auto *block = new COXTKVT80Model14ArchiveParametersDataBlock;
    block->setIndex(index);
    // Seconds count from midnight, and the date comes from the day item. A number of 86400 or more
    // would wrap round to the start of the same day.
    block->setTime(QTime(0, 0).addSecs(seconds));
    block->setCodes(codes);
    QVector<SKVT80Model14ChannelValue> values;
    for (const auto &v : tenths) {
        SKVT80Model14ChannelValue value;
        value.channelId = v.first;
        // The value sits above the low four bits, which hold 1. For 5 tenths this gives 5 * 16 + 1
        // = 81, and batchStatements() sees 0.5 exported. The cast to quint32 keeps the shift well
        // defined for a negative number.
        value.packed = qint32(quint32(v.second) << 4) | 1;
        values.append(value);
    }
    block->setValues(values);
    return block;
}

// Puts the blocks into a single stream with index 1, in the order given. The code sets are
// independent of the blocks, so a test can make a day with codes and no data, or with data and no
// codes.
COXTKVT80ArchiveDataDayItem *dayOf(const QDate &date, const QList<COXTKVT80ArchiveDataChannelInfo *> &channels,
                                   const QList<SKVT80BlockCodes> &codeSets,
                                   const QList<COXTKVT80BaseArchiveDataBlock *> &blocks)
{
    auto *day = new COXTKVT80ArchiveDataDayItem;
    day->setDate(date);
    for (auto *info : channels)
        day->addArchiveDataChannelInfo(info);
    for (const auto &codes : codeSets)
        day->addArchiveDataCodesInfo(codesInfo(codes));
    auto *stream = new COXTKVT80ArchiveDataStream;
    stream->setIndex(1);
    for (auto *block : blocks)
        stream->addArchiveDataBlock(block);
    day->addArchiveDataStream(stream);
    return day;
}

// The device that reads the test's instrument, whose hand-overs these are.
const QUuid Device14(QStringLiteral("{6f0c3a52-2d1e-4b7a-9c41-0a8e5d2f7b13}"));

// The device is the one that read the days, which matters to the journal of taken rows. Most tests
// leave it at Device14; those about removed devices pass another.
COXTKVT80ArchiveData *archiveOf(const QList<COXTKVT80ArchiveDataDayItem *> &days, const QUuid &device = Device14)
{
    auto *archive = new COXTKVT80ArchiveData;
    archive->setDeviceGuid(device);
    for (auto *day : days)
        archive->addArchiveDataDayItem(day);
    return archive;
}

// A save's read states of a project whose one device has zeros for its
// serial number and has read nothing yet: no device names an instrument.
CArchiveReadCoverage coverageOfUnidentified(const QUuid &device)
{
    // A state left as constructed stands for a device that has read nothing.
    COXTKVT80Model14ArchiveState neverRead;
    CArchiveReadCoverage coverage;
    coverage.addUnidentifiedDevice(device, &neverRead);
    return coverage;
}

// A day of model 14 with channels A (0x0001), B (0x0102), C (0x0203).
COXTKVT80ArchiveDataDayItem *threeChannelDay(const QList<SKVT80BlockCodes> &codeSets = {blockCodes()},
                                             const QList<COXTKVT80BaseArchiveDataBlock *> &blocks = {})
{
    // Ids 0, 1 and 2 are what the value lists of the tests use for A, B and C. C has an empty
    // measure on purpose, to show what the export sends for it.
    return dayOf(QDate(2024, 3, 5),
                 {channel(0, 0x0001, "A"), channel(1, 0x0102, "B"), channel(2, 0x0203, "C", "")}, codeSets, blocks);
}

// A name that is not bound gives an invalid QVariant, which converts to 0 or an empty text. Tests
// that expect such a value should therefore check bindNames() as well.
QVariant bindOf(const SStatement &statement, const QString &name)
{
    for (const auto &bind : statement.binds) {
        if (bind.name == name)
            return bind.value;
    }
    return QVariant();
}

// Keeps the order of the binds, so a comparison checks the order along with the names.
QStringList bindNames(const SStatement &statement)
{
    QStringList names;
    for (const auto &bind : statement.binds)
        names.append(bind.name);
    return names;
}

// One export over a recording database, configured from its own folder.
class Harness
{
public:
    // The exporter goes first, while the factory and the folder it was made with are still set.
    // Clearing the two afterwards keeps the next test from picking up this one's recorder or
    // configuration.
    ~Harness()
    {
        exporter.reset();
        setOracleConnectorFactory({});
        COXTConfigOracle::setFolder(QString());
    }

    // Folder and factory are set before the exporter is constructed, because it reads its
    // configuration and asks for the channel table from the start. With waitForChannelTable the
    // call returns once that answer is in. A test whose database is held or unreachable passes
    // false, as the wait would last until it times out.
    bool start(const QByteArray &configuration, bool waitForChannelTable = true)
    {
        // A null array means that no file is written at all, which is how a test asks for a
        // missing configuration. An empty array that is not null would still create a file.
        if (!configuration.isNull()) {
            QFile file(dir.filePath(QStringLiteral("ConfigurationOracle")));
            if (!file.open(QIODevice::WriteOnly) || file.write(configuration) != configuration.size())
                return false;
        }
        COXTConfigOracle::setFolder(dir.path());
        setOracleConnectorFactory(database.factory());
        exporter.reset(new COXTDatabaseOracle);
        // A disabled exporter has no table to wait for and counts as started; the test then asks
        // enabled() itself.
        return !exporter->enabled() || !waitForChannelTable || OXTTest::waitFor([this] { return exporter->waiterCount() == 0; }, OXTTest::kHangMs);
    }

    // Hands the archive over: the tests do not delete or touch it afterwards. The defaults are one
    // fixed instrument and model 14.
    void send(COXTKVT80ArchiveData *archive, const QString &serial = QStringLiteral("0011223344556677"),
              EDeviceType type = DeviceTypeKvt80Model14)
    {
        exporter->addArchiveData(archive, serial, type);
    }

    // Waits until the exporter is idle, no day is queued, no request is awaited and the pool has
    // nothing left. All four are needed, as a day passes from one to the next. Days held back for
    // want of codes are not waited for; loneEventsTakeTheCodesInForce() settles with one of them.
    bool settle(int timeoutMs = 5000)
    {
        return OXTTest::waitFor(
            [this] {
                // Answers from the pool's threads arrive as events, so they have to be processed
                // before the counters are looked at.
                QCoreApplication::processEvents();
                return exporter->isIdle() && exporter->queuedDayCount() == 0 && exporter->waiterCount() == 0
                       && exporter->pool()->isIdle();
            },
            timeoutMs);
    }

    // Declared in this order so that the exporter is destroyed before the recorder its connectors
    // write to, and the folder last.
    QTemporaryDir dir;
    CDBOracleRecordingDatabase database;
    std::unique_ptr<COXTDatabaseOracle> exporter;
};

// Puts a channel into the table the exporter reads when it starts, so it has to be called before
// start().
void addKnown(CDBOracleRecordingDatabase &database, quint64 id, quint16 code, quint16 number, const QString &name)
{
    database.addChannel({id, code, number, name, QStringLiteral("_"), QStringLiteral("bar")});
}

} // namespace

// Every test makes its own Harness, with its own recorder and folder, so the tests do not depend
// on their order.
class tst_OracleExport : public QObject
{
    Q_OBJECT

private slots:
    void disabledWithoutConfiguration_data();
    void disabledWithoutConfiguration();
    void emptyConfigurationUsesDefaults();
    void inactiveWithoutDriver();
    void readsChannelTableFirst();
    void knownChannelsSendNoCallChannel();
    void unknownChannelsAreRegistered();
    void channelCodeAndNumber_data();
    void channelCodeAndNumber();
    void listcodesPerCodeSetAndChannel();
    void listcodesSkipChannelWithoutId();
    void emptySerialNumberIsUnderscore();
    void batchStatements_data();
    void batchStatements();
    void valuesStayWithTheirChannel();
    void countPointsSplitsBatches_data();
    void countPointsSplitsBatches();
    void dayWithoutChannelsOrCodesFinishesAtOnce();
    void failedListcodeStillCompletesDay();
    void unreachableDatabaseLosesNothing();
    void manyCodeSetsAreAllRegistered();
    void dataQueuedDuringDayWaits();
    void backlogSurvivesRestart();
    void loneEventsTakeTheCodesInForce();
    void loneEventsTakeTheRecordBeforeThemInTime_data();
    void loneEventsTakeTheRecordBeforeThemInTime();
    void model7EventsTakeTheCodesInForce_data();
    void model7EventsTakeTheCodesInForce();
    void instanceIsCreatedOnce();
    void takenRowsAreNotSentAgain_data();
    void takenRowsAreNotSentAgain();
    void takenJournalBoundedBySaves_data();
    void takenJournalBoundedBySaves();
};

// The null array of the first row makes start() write no file. The other two write files that
// cannot be used: JSON that breaks off, and valid JSON whose top level is not an object.
void tst_OracleExport::disabledWithoutConfiguration_data()
{
    QTest::addColumn<QByteArray>("configuration");
    QTest::newRow("no file") << QByteArray();
    QTest::newRow("damaged JSON") << QByteArray("{\"host\": \"db\", \"user\": ");
    QTest::newRow("array") << QByteArray("[1, 2]");
}

void tst_OracleExport::disabledWithoutConfiguration()
{
    QFETCH(QByteArray, configuration);
    Harness harness;
    QVERIFY(harness.start(configuration));
    QVERIFY(!harness.exporter->enabled());
    QVERIFY(!harness.exporter->pool());
    harness.send(archiveOf({threeChannelDay()}));
    // Gives a wrongly queued day time to show itself. Nothing is expected to happen, so there is
    // no condition to wait for.
    QTest::qWait(50);
    QCOMPARE(harness.exporter->queuedDayCount(), 0);
    QVERIFY(harness.database.statements().isEmpty());
}

// An empty object is a complete configuration: the export is on, with ten connections and the
// package calls run by columns. It differs from a missing file, which turns the export off.
void tst_OracleExport::emptyConfigurationUsesDefaults()
{
    Harness harness;
    QVERIFY(harness.start("{}"));
    QVERIFY(harness.exporter->enabled());
    QCOMPARE(int(harness.exporter->pool()->maxCount()), 10);
    QCOMPARE(int(harness.exporter->config()->checkTimeout()), 0);
    harness.send(archiveOf({threeChannelDay({blockCodes()}, {values14(1, 10, {{0, 5}})})}));
    QVERIFY(harness.settle());
    const auto batches = harness.database.statementsStartingWith(QStringLiteral("BEGIN PACK_DATA.ADD_VALUES"));
    QCOMPARE(batches.size(), 1);
    QCOMPARE(batches.first().sql,
             QStringLiteral("BEGIN PACK_DATA.ADD_VALUES_FROM_OXT3(:listcode_id, :date_time, :val); END;"));
    QVERIFY(!batches.first().rowWise);
}

// No connector factory is installed here, so the exporter depends on the real Qt driver and has to
// stay inactive without it. On a machine that has the driver the test has nothing to show.
void tst_OracleExport::inactiveWithoutDriver()
{
    if (QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI")))
        QSKIP("an Oracle driver is installed here");
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("ConfigurationOracle")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"host\": \"ora\", \"password\": \"hidden\"}");
    // Closed before the exporter is made, so that the text is on the disk and not in the file's
    // buffer when the configuration is read.
    file.close();
    COXTConfigOracle::setFolder(dir.path());
    COXTDatabaseOracle oracle;
    COXTConfigOracle::setFolder(QString());
    QVERIFY(!oracle.enabled());
    QVERIFY(!oracle.pool());
    QFile log(CLogger::logFilePath(CLogger::Main));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(text.contains("Oracle export inactive: the Qt SQL driver \"QOCI\""));
    // The configuration names a password, and the message about the missing driver must not carry
    // it into the log.
    QVERIFY(!text.contains("hidden"));
}

// Starting alone sends one statement, the plain SELECT without binds, and no day is needed for it.
// The one row it answers is the channel the exporter then knows.
void tst_OracleExport::readsChannelTableFirst()
{
    Harness harness;
    addKnown(harness.database, 7, 1, 0, QStringLiteral("A"));
    QVERIFY(harness.start("{}"));
    const auto statements = harness.database.statements();
    QCOMPARE(statements.size(), 1);
    QCOMPARE(statements.first().sql, QStringLiteral("SELECT * FROM KVT_CHANNELS"));
    QVERIFY(statements.first().binds.isEmpty());
    QVERIFY(!statements.first().batch);
    QCOMPARE(harness.exporter->knownChannelCount(), 1);
}

// The known C has the measure "bar" and the day's C an empty one, yet no CALL CHANNEL is sent. A
// different measure does not make a known channel a new one. The list codes still have to be asked
// for, one per channel.
void tst_OracleExport::knownChannelsSendNoCallChannel()
{
    Harness harness;
    addKnown(harness.database, 7, 1, 0, QStringLiteral("A"));
    addKnown(harness.database, 8, 2, 1, QStringLiteral("B"));
    addKnown(harness.database, 9, 3, 2, QStringLiteral("C"));
    QVERIFY(harness.start("{}"));
    harness.send(archiveOf({threeChannelDay()}));
    QVERIFY(harness.settle());
    QCOMPARE(harness.database.count(Channel), 0);
    QCOMPARE(harness.database.count(Listcode), 3);
}

// With A in the table, B and C are left to register. C is the one looked at because its number
// 0x0203 has two different bytes and its measure is empty.
void tst_OracleExport::unknownChannelsAreRegistered()
{
    Harness harness;
    addKnown(harness.database, 7, 1, 0, QStringLiteral("A"));
    QVERIFY(harness.start("{}"));
    harness.send(archiveOf({threeChannelDay()}));
    QVERIFY(harness.settle());
    const auto calls = harness.database.statementsStartingWith(Channel);
    QCOMPARE(calls.size(), 2);
    // The two calls run on pool threads of their own, in either order.
    const SStatement &c = bindOf(calls.first(), ":code_").toInt() == 3 ? calls.first() : calls.last();
    QCOMPARE(c.sql, QStringLiteral("CALL CHANNEL(:code_, :num_, :name_, :symbol_, :measure_, :id_channel)"));
    QCOMPARE(bindNames(c), QStringList({":code_", ":num_", ":name_", ":symbol_", ":measure_", ":id_channel"}));
    QCOMPARE(bindOf(c, ":code_").toInt(), 3);
    QCOMPARE(bindOf(c, ":num_").toInt(), 2);
    QCOMPARE(bindOf(c, ":name_").toString(), QStringLiteral("C"));
    // The export sends "_" for the symbol even though channel() sets "S", and it turns C's empty
    // measure into "_" as well.
    QCOMPARE(bindOf(c, ":symbol_").toString(), QStringLiteral("_"));
    QCOMPARE(bindOf(c, ":measure_").toString(), QStringLiteral("_"));
    // The id comes back through the last bind, which is the output (type 2); the others are inputs
    // (type 1).
    QCOMPARE(c.binds.last().paramType, 2);
    QCOMPARE(c.binds.first().paramType, 1);
    QVERIFY(!c.batch);
    // Registered once: a second day of the same channels sends no CALL CHANNEL.
    harness.send(archiveOf({threeChannelDay()}));
    QVERIFY(harness.settle());
    QCOMPARE(harness.database.count(Channel), 2);
}

// For model 14 the low byte is the code and the high byte the number, so 0x0203 becomes 3 and 2.
// For model 7 the whole number is the code and the number is 0, so the same 0x0203 stays 515.
void tst_OracleExport::channelCodeAndNumber_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("oracleNumber");
    QTest::newRow("model 14 0x0203") << int(DeviceTypeKvt80Model14) << 0x0203 << 3 << 2;
    QTest::newRow("model 7 7") << int(DeviceTypeKvt80Model7) << 7 << 7 << 0;
    QTest::newRow("model 7 0x0203") << int(DeviceTypeKvt80Model7) << 0x0203 << 0x0203 << 0;
}

// A day with one channel, one code set and no blocks is enough, since the channel is registered
// before any data is sent. The recorder's table is empty, so exactly one call is expected.
void tst_OracleExport::channelCodeAndNumber()
{
    QFETCH(int, deviceType);
    QFETCH(int, number);
    QFETCH(int, code);
    QFETCH(int, oracleNumber);
    Harness harness;
    QVERIFY(harness.start("{}"));
    harness.send(archiveOf({dayOf(QDate(2024, 3, 5), {channel(0, quint16(number), "P")}, {blockCodes()}, {})}),
                 QStringLiteral("1"), EDeviceType(deviceType));
    QVERIFY(harness.settle());
    const auto calls = harness.database.statementsStartingWith(Channel);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(bindOf(calls.first(), ":code_").toInt(), code);
    QCOMPARE(bindOf(calls.first(), ":num_").toInt(), oracleNumber);
}

// Two code sets and three channels make six calls: the channels in turn for the first set, then
// again for the second. The ids 7, 8, 9 show that the Oracle ids are sent and not the ids 0, 1, 2
// of the archive.
void tst_OracleExport::listcodesPerCodeSetAndChannel()
{
    Harness harness;
    addKnown(harness.database, 7, 1, 0, QStringLiteral("A"));
    addKnown(harness.database, 8, 2, 1, QStringLiteral("B"));
    addKnown(harness.database, 9, 3, 2, QStringLiteral("C"));
    QVERIFY(harness.start("{\"countConnections\": 1}"));   // one connection: sent order is run order
    harness.send(archiveOf({threeChannelDay({blockCodes("12"), blockCodes("13", "")})}));
    QVERIFY(harness.settle());
    const auto calls = harness.database.statementsStartingWith(Listcode);
    QCOMPARE(calls.size(), 6);
    QList<quint64> channels;
    for (const auto &call : calls)
        channels.append(bindOf(call, ":channelId_").toULongLong());
    QCOMPARE(channels, QList<quint64>({7, 8, 9, 7, 8, 9}));
    const SStatement &first = calls.first();
    QCOMPARE(first.sql, QStringLiteral("CALL ADDINTOLISTCODE(:deviceSerialNumber_, :channelId_, :pdt_, :brig_, "
                                       ":work_, :field_, :well_, :cluster_, :idListcode)"));
    QCOMPARE(bindNames(first), QStringList({":deviceSerialNumber_", ":channelId_", ":pdt_", ":brig_", ":work_",
                                            ":field_", ":well_", ":cluster_", ":idListcode"}));
    QCOMPARE(bindOf(first, ":deviceSerialNumber_").toString(), QStringLiteral("0011223344556677"));
    QCOMPARE(bindOf(first, ":pdt_").toString(), QStringLiteral("05.03.2024"));
    QCOMPARE(bindOf(first, ":brig_").toUInt(), 12u);
    QCOMPARE(bindOf(first, ":work_").toUInt(), 3u);
    QCOMPARE(bindOf(first, ":field_").toString(), QStringLiteral("45"));
    QCOMPARE(bindOf(first, ":well_").toString(), QStringLiteral("789"));
    QCOMPARE(bindOf(first, ":cluster_").toString(), QStringLiteral("6"));
    QCOMPARE(first.binds.last().paramType, 2);
    // The second set has an empty well, which is sent as "_". Its brigade 13 confirms that the
    // last call belongs to that set.
    QCOMPARE(bindOf(calls.last(), ":well_").toString(), QStringLiteral("_"));
    QCOMPARE(bindOf(calls.last(), ":brig_").toUInt(), 13u);
}

// B is refused by the recorder and stays without an id. The two code sets then give 2 * 2 = 4 list
// codes instead of 6, and the single CALL CHANNEL shows that the refusal is not tried again within
// the day.
void tst_OracleExport::listcodesSkipChannelWithoutId()
{
    Harness harness;
    addKnown(harness.database, 7, 1, 0, QStringLiteral("A"));
    addKnown(harness.database, 9, 3, 2, QStringLiteral("C"));
    harness.database.failChannel(2, 1);
    QVERIFY(harness.start("{}"));
    harness.send(archiveOf({threeChannelDay({blockCodes("12"), blockCodes("13")})}));
    QVERIFY(harness.settle());
    QCOMPARE(harness.database.count(Channel), 1);
    QCOMPARE(harness.database.count(Listcode), 4);
}

// The instrument's number may be missing altogether. The list code then carries "_" in its place
// and the day is exported like any other.
void tst_OracleExport::emptySerialNumberIsUnderscore()
{
    Harness harness;
    QVERIFY(harness.start("{}"));
    harness.send(archiveOf({threeChannelDay()}), QString());
    QVERIFY(harness.settle());
    const auto calls = harness.database.statementsStartingWith(Listcode);
    QVERIFY(!calls.isEmpty());
    QCOMPARE(bindOf(calls.first(), ":deviceSerialNumber_").toString(), QStringLiteral("_"));
}

// Only vng 1 selects the plain inserts run row by row. The rows for 0 and 2 show that other
// numbers mean the package calls run by columns.
void tst_OracleExport::batchStatements_data()
{
    QTest::addColumn<QByteArray>("configuration");
    QTest::addColumn<QString>("valueSql");
    QTest::addColumn<QString>("eventSql");
    QTest::addColumn<QStringList>("eventBinds");
    QTest::addColumn<bool>("rowWise");
    // One order for both forms, the package's. The plain insert names :parameter3 last in its
    // text, which does not matter to binds matched by name.
    const QStringList binds = {":listcode_id", ":type", ":parameter1", ":parameter2", ":parameter3", ":pdt", ":devType"};
    QTest::newRow("vng 1") << QByteArray("{\"vng\": 1}")
                           << QStringLiteral("INSERT INTO CHANNELS_VALUES VALUES(CHANNELS_VALUES_SEQ.NEXTVAL, "
                                             ":listcode_id, :date_time, :val)")
                           << QStringLiteral("INSERT INTO EVENTS VALUES(EVENTS_SEQ.NEXTVAL, :listcode_id, :type, "
                                             ":parameter1, :parameter2, :pdt, :devType, :parameter3)")
                           << binds << true;
    QTest::newRow("vng 0") << QByteArray("{\"vng\": 0}")
                           << QStringLiteral("BEGIN PACK_DATA.ADD_VALUES_FROM_OXT3(:listcode_id, :date_time, :val); END;")
                           << QStringLiteral("BEGIN PACK_DATA.ADD_EVENTS_FROM_OXT3(:listcode_id, :type, :parameter1, "
                                             ":parameter2, :parameter3, :pdt, :devType); END;")
                           << binds << false;
    QTest::newRow("vng 2") << QByteArray("{\"vng\": 2}")
                           << QStringLiteral("BEGIN PACK_DATA.ADD_VALUES_FROM_OXT3(:listcode_id, :date_time, :val); END;")
                           << QStringLiteral("BEGIN PACK_DATA.ADD_EVENTS_FROM_OXT3(:listcode_id, :type, :parameter1, "
                                             ":parameter2, :parameter3, :pdt, :devType); END;")
                           << binds << false;
}

// Sends one block with two values and one event, so that each kind of batch appears once and its
// text, bind order and contents can be compared whole.
void tst_OracleExport::batchStatements()
{
    QFETCH(QByteArray, configuration);
    QFETCH(QString, valueSql);
    QFETCH(QString, eventSql);
    QFETCH(QStringList, eventBinds);
    QFETCH(bool, rowWise);
    Harness harness;
    QVERIFY(harness.start(configuration));
    auto *event = new COXTKVT80Model14ArchiveEventDataBlock;
    event->setIndex(2);
    event->setTime(QTime(1, 0));
    event->setEvent(5);
    event->setParameters({9});
    harness.send(archiveOf({threeChannelDay({blockCodes()}, {values14(1, 10, {{0, 5}, {1, 6}}), event})}));
    QVERIFY(harness.settle());
    // The first 36 characters reach just past the table or procedure name, for example "BEGIN
    // PACK_DATA.ADD_VALUES_FROM_OXT3". That is enough to tell value statements from event
    // statements in both forms.
    const auto values = harness.database.statementsStartingWith(valueSql.left(36));
    QCOMPARE(values.size(), 1);
    QCOMPARE(values.first().sql, valueSql);
    QVERIFY(values.first().batch);
    QCOMPARE(values.first().rowWise, rowWise);
    QCOMPARE(bindNames(values.first()), QStringList({":listcode_id", ":date_time", ":val"}));
    // The 5 and 6 tenths of the block arrive as 0.5 and 0.6, as two rows of one batch.
    QCOMPARE(bindOf(values.first(), ":val").toList(), QVariantList({0.5, 0.6}));
    // The date of the day and the 10 seconds of the block make the time of the row.
    QCOMPARE(bindOf(values.first(), ":date_time").toList().first().toDateTime(),
             QDateTime(QDate(2024, 3, 5), QTime(0, 0, 10)));
    const auto events = harness.database.statementsStartingWith(eventSql.left(36));
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().sql, eventSql);
    QCOMPARE(bindNames(events.first()), eventBinds);
    QCOMPARE(bindOf(events.first(), ":type").toList(), QVariantList({5}));
    QCOMPARE(bindOf(events.first(), ":parameter1").toList(), QVariantList({9.0}));
    QCOMPARE(bindOf(events.first(), ":devType").toList(), QVariantList({14}));
    // A batch has no output bind, unlike the two procedure calls before it.
    for (const auto &bind : events.first().binds)
        QCOMPARE(bind.paramType, 1);
}

// Guards against values sliding into the place of a dropped one. With B missing, 2.2 must vanish
// together with its list code, so that 3.3 still goes with channel C and not with B's position.
void tst_OracleExport::valuesStayWithTheirChannel()
{
    Harness harness;
    addKnown(harness.database, 7, 1, 0, QStringLiteral("A"));
    addKnown(harness.database, 9, 3, 2, QStringLiteral("C"));
    harness.database.failChannel(2, 1);   // B gets no Oracle id
    QVERIFY(harness.start("{}"));
    harness.send(archiveOf({threeChannelDay({blockCodes()}, {values14(1, 10, {{0, 11}, {1, 22}, {2, 33}})})}));
    QVERIFY(harness.settle());
    // The batch names list codes and not channels, so this map leads from a list code's id back to
    // the Oracle channel it was made for.
    QMap<quint64, quint64> listcodeChannel;
    for (const auto &listcode : harness.database.listcodes())
        listcodeChannel.insert(listcode.id, listcode.channelId);
    const auto batches = harness.database.statementsStartingWith(QStringLiteral("BEGIN PACK_DATA.ADD_VALUES"));
    QCOMPARE(batches.size(), 1);
    const QVariantList ids = bindOf(batches.first(), ":listcode_id").toList();
    const QVariantList vals = bindOf(batches.first(), ":val").toList();
    QCOMPARE(vals, QVariantList({1.1, 3.3}));
    QCOMPARE(listcodeChannel.value(ids.at(0).toULongLong()), 7u);
    QCOMPARE(listcodeChannel.value(ids.at(1).toULongLong()), 9u);
}

// Three blocks with two values each. A batch is closed at a block's end once it has enough rows,
// so 0 and 1 both give one batch per block, 4 gives batches of 4 and 2 rows, and 60000 takes all
// six rows at once.
void tst_OracleExport::countPointsSplitsBatches_data()
{
    QTest::addColumn<QByteArray>("configuration");
    QTest::addColumn<int>("batches");
    QTest::newRow("countPoints 0") << QByteArray("{}") << 3;
    QTest::newRow("countPoints 1") << QByteArray("{\"countPoints\": 1}") << 3;
    QTest::newRow("countPoints 4") << QByteArray("{\"countPoints\": 4}") << 2;
    QTest::newRow("countPoints 60000") << QByteArray("{\"countPoints\": 60000}") << 1;
}

void tst_OracleExport::countPointsSplitsBatches()
{
    QFETCH(QByteArray, configuration);
    QFETCH(int, batches);
    Harness harness;
    QVERIFY(harness.start(configuration));
    harness.send(archiveOf({threeChannelDay({blockCodes()}, {values14(1, 10, {{0, 1}, {1, 2}}),
                                                             values14(2, 20, {{0, 3}, {1, 4}}),
                                                             values14(3, 30, {{0, 5}, {1, 6}})})}));
    QVERIFY(harness.settle());
    const auto sent = harness.database.statementsStartingWith(QStringLiteral("BEGIN PACK_DATA.ADD_VALUES"));
    QCOMPARE(sent.size(), batches);
    // However the blocks are grouped, the rows of the batches must add up to 3 * 2 = 6: none lost
    // at a boundary and none sent twice.
    int rows = 0;
    for (const auto &batch : sent)
        rows += bindOf(batch, ":val").toList().size();
    QCOMPARE(rows, 6);
}

// A day without codes or without channels cannot get a list code. It must end by itself, or the
// usable day queued behind it would wait without end and settle() would time out.
void tst_OracleExport::dayWithoutChannelsOrCodesFinishesAtOnce()
{
    Harness harness;
    QVERIFY(harness.start("{}"));
    auto *noCodes = threeChannelDay({}, {values14(1, 10, {{0, 1}})});
    auto *noChannels = dayOf(QDate(2024, 3, 6), {}, {blockCodes()}, {});
    auto *normal = threeChannelDay();
    normal->setDate(QDate(2024, 3, 7));
    harness.send(archiveOf({noCodes, noChannels, normal}));
    QVERIFY(harness.settle());
    QCOMPARE(harness.database.count(Listcode), 3);
    for (const auto &call : harness.database.statementsStartingWith(Listcode))
        QCOMPARE(bindOf(call, ":pdt_").toString(), QStringLiteral("07.03.2024"));
    // The first day did have a value, but with no list code to put it under it is not sent.
    QCOMPARE(harness.database.count(QStringLiteral("BEGIN PACK_DATA")), 0);
}

// The list code of B fails although its channel is known. The day goes on: the batch leaves out
// B's 0.2 and keeps the values of A and C.
void tst_OracleExport::failedListcodeStillCompletesDay()
{
    Harness harness;
    addKnown(harness.database, 7, 1, 0, QStringLiteral("A"));
    addKnown(harness.database, 8, 2, 1, QStringLiteral("B"));
    addKnown(harness.database, 9, 3, 2, QStringLiteral("C"));
    harness.database.failListcodeForChannel(8);
    QVERIFY(harness.start("{}"));
    harness.send(archiveOf({threeChannelDay({blockCodes()}, {values14(1, 10, {{0, 1}, {1, 2}, {2, 3}})})}));
    QVERIFY(harness.settle());
    const auto batches = harness.database.statementsStartingWith(QStringLiteral("BEGIN PACK_DATA.ADD_VALUES"));
    QCOMPARE(batches.size(), 1);
    QCOMPARE(bindOf(batches.first(), ":val").toList(), QVariantList({0.1, 0.3}));
}

// Statements that met a database that was down are sent again once it is
// back: nothing is registered on a guess, nothing is lost.
void tst_OracleExport::unreachableDatabaseLosesNothing()
{
    Harness harness;
    // Set before start(), because the exporter asks for the channel table as soon as it is made.
    // That request is the one that meets the absent database.
    harness.database.setUnreachable(true);
    QVERIFY(harness.start("{}", false));
    harness.send(archiveOf({threeChannelDay({blockCodes()}, {values14(1, 10, {{0, 1}})})}));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!harness.database.statements().isEmpty(), OXTTest::kHangMs);
    // One request is awaited, the channel table, and the day stays in the queue behind it.
    QCOMPARE(harness.exporter->waiterCount(), 1);
    QCOMPARE(harness.exporter->queuedDayCount(), 1);
    harness.database.setUnreachable(false);
    // Longer than the usual limit, since the connection leaves pauses between its attempts and
    // takes up the work only at the next one.
    QVERIFY(harness.settle(20000));
    // The recorder also keeps the statements that failed, so the successful ones are counted apart
    // from count().
    const auto succeeded = [&harness](const QString &prefix) {
        int n = 0;
        for (const SStatement &statement : harness.database.statementsStartingWith(prefix))
            n += statement.success ? 1 : 0;
        return n;
    };
    QCOMPARE(succeeded(QStringLiteral("SELECT * FROM KVT_CHANNELS")), 1);
    QCOMPARE(succeeded(Channel), 3);
    // As many calls as successes: no channel was registered before the table had been read, when
    // it could not be known which were missing.
    QCOMPARE(harness.database.count(Channel), 3);
    QCOMPARE(succeeded(Listcode), 3);
    QCOMPARE(succeeded(QStringLiteral("BEGIN PACK_DATA.ADD_VALUES_FROM_OXT3")), 1);
}

// 256 code sets for one channel, on four connections at once, need 256 list codes. Far more
// requests than connections are under way, and none may be dropped while they wait for their turn.
void tst_OracleExport::manyCodeSetsAreAllRegistered()
{
    Harness harness;
    addKnown(harness.database, 7, 1, 0, QStringLiteral("A"));
    QVERIFY(harness.start("{\"countConnections\": 4}"));
    QList<SKVT80BlockCodes> sets;
    for (int i = 0; i < 256; ++i)
        sets.append(blockCodes(QByteArray::number(i)));
    harness.send(archiveOf({dayOf(QDate(2024, 3, 5), {channel(0, 1, "A")}, sets, {})}));
    QVERIFY(harness.settle());
    QCOMPARE(harness.database.count(Listcode), 256);
}

// The second hand-over comes while the first may still be in work. Its calls may start only after
// those of the first, even with several connections to run them.
void tst_OracleExport::dataQueuedDuringDayWaits()
{
    Harness harness;
    QVERIFY(harness.start("{}"));
    harness.send(archiveOf({threeChannelDay({blockCodes()}, {values14(1, 10, {{0, 1}})})}), QStringLiteral("first"));
    auto *second = threeChannelDay({blockCodes()}, {values14(1, 10, {{0, 2}})});
    harness.send(archiveOf({second}), QStringLiteral("second"));
    QVERIFY(harness.settle());
    QStringList serials;
    // Joins equal serial numbers that follow each other. Two days worked one after the other leave
    // "first", "second", while mixed ones would leave a longer list such as "first", "second",
    // "first".
    for (const auto &call : harness.database.statementsStartingWith(Listcode)) {
        const QString serial = bindOf(call, ":deviceSerialNumber_").toString();
        if (serials.isEmpty() || serials.last() != serial)
            serials.append(serial);
    }
    QCOMPARE(serials, QStringList({"first", "second"}));
}

void tst_OracleExport::backlogSurvivesRestart()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(COXTDatabaseOracle::backlogFileName());
    QReadWriteLock lock(QReadWriteLock::Recursive);
    const QUuid device = QUuid::createUuid();
    // The device that read the queued day.
    const QUuid reader = QUuid::createUuid();
    {
        // The database does not answer yet: the day waits in the queue when
        // the service stops.
        Harness harness;
        // Held before start(), so that the channel table stays unanswered and the day sent below
        // cannot leave the queue.
        harness.database.hold();
        QVERIFY(harness.start("{}", false));
        harness.send(archiveOf({threeChannelDay({blockCodes()}, {values14(1, 10, {{2, 7}})})}, reader),
                     QStringLiteral("aa"));
        OXT_TRY_COMPARE_WITH_TIMEOUT(harness.exporter->queuedDayCount(), 1, OXTTest::kHangMs);
        TOracleBacklogMap pending;
        auto *waiting = archiveOf({dayOf(QDate(2024, 3, 8), {channel(0, 0x0203, "C")}, {blockCodes()}, {})});
        waiting->setDeviceGuid(device);
        // As the pending store makes them: Type 0, holding KVT-80 days.
        waiting->setType(COXTBaseArchiveData::PlainArchiveData);
        pending.insert(device, waiting);
        // The backlog takes in both the exporter's own queue and the pending archives passed to
        // it. The map stays the caller's, which deletes its archives on the next line.
        QVERIFY(harness.exporter->saveBacklog(path, &lock, pending));
        qDeleteAll(pending);
        harness.database.release();
    }
    QVERIFY(QFile::exists(path));
    // The file must not be readable by the group or by others.
    QCOMPARE(QFile(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    Harness harness;
    QVERIFY(harness.start("{}"));
    // Answers false because there is no journal in the folder yet. It is opened before the backlog
    // is loaded, so that the rows of the restored day are recorded as they are taken.
    QVERIFY(!harness.exporter->openTakenJournal(folder.filePath(COXTDatabaseOracle::takenFileName())));
    TOracleBacklogMap pending;
    QVERIFY(harness.exporter->loadBacklog(path, &lock, pending));
    // Until the next backlog replaces it, so that a crash meanwhile finds it
    // again (the journal of taken rows keeps what of it was stored).
    QVERIFY(QFile::exists(path));
    QVERIFY(harness.settle());
    const auto calls = harness.database.statementsStartingWith(Channel);
    // The new recorder knows no channels, so the restored day has to register its three. That
    // works only if their numbers were kept in the file.
    QCOMPARE(calls.size(), 3);
    // Every channel number came back too; the export threads may write the
    // channels in either order.
    QList<int> codes;
    for (const auto &call : calls)
        codes.append(bindOf(call, ":code_").toInt());
    std::sort(codes.begin(), codes.end());
    QCOMPARE(codes, (QList<int>{1, 2, 3}));
    QCOMPARE(bindOf(harness.database.statementsStartingWith(Listcode).first(), ":deviceSerialNumber_").toString(),
             QStringLiteral("aa"));
    // The archive of the pending store comes back through the map and is not exported; the day
    // from the queue went to the exporter.
    QCOMPARE(pending.size(), 1);
    auto *restored = objectCast<COXTKVT80ArchiveData>(pending.value(device));
    QVERIFY(restored);
    QCOMPARE(restored->getDayItem(QDate(2024, 3, 8))->channelInfos().value(0)->deviceChannelNumber(), quint16(0x0203));
    qDeleteAll(pending);
    // The day kept its reader: once that device is gone from the project, a
    // save lets its block go, beside a device not yet identified.
    QCOMPARE(harness.exporter->takenBlockCount(), 1);
    // An empty backlog is written first. A block is forgotten only when no backlog on the disk can
    // bring it back, and until here the file still held this day.
    QVERIFY(harness.exporter->saveBacklog(path, &lock, {}));
    harness.exporter->forgetTakenCoveredBy(coverageOfUnidentified(QUuid::createUuid()));
    QCOMPARE(harness.exporter->takenBlockCount(), 0);
}

namespace {

// The event code doubles as the key in eventListcodes(), so events of one test need different
// codes.
COXTKVT80Model14ArchiveEventDataBlock *event14(quint64 index, int seconds, qint32 code)
{
    auto *event = new COXTKVT80Model14ArchiveEventDataBlock;
    event->setIndex(index);
    event->setTime(QTime(0, 0).addSecs(seconds));
    event->setEvent(code);
    event->setParameters({1});
    return event;
}

COXTKVT80ArchiveDataDayItem *eventsOnly(const QList<COXTKVT80BaseArchiveDataBlock *> &blocks)
{
    // No channels and no codes: a hand-over in which the record that tells the codes is absent.
    return dayOf(QDate(2024, 3, 5), {}, {}, blocks);
}

using TListcodesByType = QMap<int, QString>;

// A model 7 record with a value of channel A (0x0001) under the codes.
COXTKVT80Model7ArchiveCommonDataBlock *common7(quint64 index, int seconds, const SKVT80BlockCodes &codes)
{
    auto *block = new COXTKVT80Model7ArchiveCommonDataBlock;
    block->setIndex(index);
    block->setTime(QTime(0, 0).addSecs(seconds));
    block->setCodes(codes);
    // Model 7 values carry no channel id in this block; the one value given belongs to the first
    // channel of the day.
    SKVT80Model7ChannelValue value;
    value.raw = 5;
    block->setValues({value});
    return block;
}

// A model 7 event of a type exported as it is (its tags as parameters).
COXTKVT80Model7ArchiveEventsDataBlock *event7(quint64 index, int seconds, quint16 type)
{
    // The block has no codes of its own, so the export has to find them from the record before it.
    auto *block = new COXTKVT80Model7ArchiveEventsDataBlock;
    block->setIndex(index);
    block->setTime(QTime(0, 0).addSecs(seconds));
    block->setEvent(type);
    block->setTag1(1);
    return block;
}

// The event rows' list codes by event type, as "channel code|brigade".
QMap<int, QString> eventListcodes(const CDBOracleRecordingDatabase &database)
{
    // Follows two links: from the row's list code to the channel's Oracle id and brigade, then
    // from that id to the channel's code. A result of "1|12" reads as channel code 1, brigade 12.
    QMap<quint64, quint16> codes;
    for (const auto &channel : database.channels())
        codes.insert(channel.id, channel.code);
    QMap<quint64, QString> listcodes;
    for (const auto &listcode : database.listcodes())
        listcodes.insert(listcode.id, QStringLiteral("%1|%2").arg(codes.value(listcode.channelId)).arg(listcode.brigade));
    QMap<int, QString> byType;
    // The prefix matches the plain inserts, so this works for configurations with vng 1.
    for (const auto &batch : database.statementsStartingWith(QStringLiteral("INSERT INTO EVENTS"))) {
        const QVariantList types = bindOf(batch, ":type").toList();
        const QVariantList ids = bindOf(batch, ":listcode_id").toList();
        // Entry i of both lists belongs to the same row. An event without a known list code
        // becomes "none", and a second event of one type would replace the first in the map.
        for (int i = 0; i < types.size(); ++i)
            byType.insert(types.at(i).toInt(), listcodes.value(ids.value(i).toULongLong(), QStringLiteral("none")));
    }
    return byType;
}

} // namespace

// An event handed over without the parameter record before it is exported
// under the codes of that record: lone events of an instrument never heard
// of wait for its next hand-over and take the codes that follow them; later
// ones take the codes it handed over last; within a day, an event takes the
// codes of the record before it, not of the one after it.
void tst_OracleExport::loneEventsTakeTheCodesInForce()
{
    Harness harness;
    QVERIFY(harness.start("{\"vng\": 1}"));
    // Nothing is known of this instrument yet, so its event at 5 s is held back: it counts in
    // heldDayCount(), and no insert is sent.
    harness.send(archiveOf({eventsOnly({event14(1, 5, 0)})}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(harness.exporter->heldDayCount(), 1, OXTTest::kHangMs);
    QVERIFY(harness.settle());
    QCOMPARE(harness.database.count(QStringLiteral("INSERT INTO EVENTS")), 0);

    // The first record, at 60 s under brigade 12, brings codes for the held event, which is then
    // exported and no longer held.
    harness.send(archiveOf({threeChannelDay({blockCodes("12")}, {values14(10, 60, {{0, 5}})})}));
    QVERIFY(harness.settle());
    QCOMPARE(harness.exporter->heldDayCount(), 0);
    harness.send(archiveOf({eventsOnly({event14(20, 120, 1)})}));
    QVERIFY(harness.settle());
    // Codes change inside one day: event 2 at 181 s lies between the two records and takes brigade
    // 12, event 5 at 183 s follows the second and takes 13.
    harness.send(archiveOf({threeChannelDay({blockCodes("12"), blockCodes("13")},
                                            {values14(30, 180, {{0, 6}}, blockCodes("12")), event14(31, 181, 2),
                                             values14(32, 182, {{0, 7}}, blockCodes("13")), event14(33, 183, 5)})}));
    QVERIFY(harness.settle());

    const QMap<int, QString> expected{{0, QStringLiteral("1|12")},
                                      {1, QStringLiteral("1|12")},
                                      {2, QStringLiteral("1|12")},
                                      {5, QStringLiteral("1|13")}};
    QCOMPARE(eventListcodes(harness.database), expected);
}

void tst_OracleExport::loneEventsTakeTheRecordBeforeThemInTime_data()
{
    QTest::addColumn<QString>("between");
    QTest::addColumn<TListcodesByType>("expected");
    // Records at 100 s and 200 s under brigade 14, at 300 s under 15 and at
    // 600 s under 12; lone events at 601 s (1), 250 s (2) and 50 s (5), and
    // two at 300 s: one written just before that record (6), one just after
    // it (7).
    const QMap<int, QString> byTime{{1, QStringLiteral("1|12")}, {2, QStringLiteral("1|14")},
                                    {5, QStringLiteral("1|14")}, {6, QStringLiteral("1|14")},
                                    {7, QStringLiteral("1|15")}};
    // The empty name means that nothing happens between the records and the events. The other
    // names select a branch of the test, so they must match the texts compared there.
    QTest::newRow("same run") << QString() << byTime;
    QTest::newRow("restart between") << QStringLiteral("backlog") << byTime;
    // The database does not answer meanwhile: the later hand-overs of the
    // day go into the one that waits, by block index.
    QTest::newRow("database away") << QStringLiteral("away") << byTime;
    // A backlog of the earlier version knew only the codes handed over
    // last, brigade 14: every lone event takes them.
    QTest::newRow("earlier version's backlog")
        << QStringLiteral("earlier backlog")
        << TListcodesByType{{1, QStringLiteral("1|14")}, {2, QStringLiteral("1|14")}, {5, QStringLiteral("1|14")},
                            {6, QStringLiteral("1|14")}, {7, QStringLiteral("1|14")}};
}

// A first reading hands the archive over newest sectors first: the codes a
// lone event takes are those of the record before it in time, whatever came
// last, and at the same time the one before it in the flash; an event before
// every record known takes the first one after it.
void tst_OracleExport::loneEventsTakeTheRecordBeforeThemInTime()
{
    QFETCH(QString, between);
    QFETCH(TListcodesByType, expected);
    QTemporaryDir folder;
    const QString path = folder.filePath(COXTDatabaseOracle::backlogFileName());
    QReadWriteLock lock(QReadWriteLock::Recursive);
    const bool away = between == QStringLiteral("away");
    std::unique_ptr<Harness> harness(new Harness);
    // Held before start(), which then must not wait for the channel table.
    if (away)
        harness->database.hold();
    QVERIFY(harness->start("{\"vng\": 1}", !away));
    // Settled at once unless the database is away.
    const auto handedOver = [&] { return away || harness->settle(); };
    // The latest record comes first, brigade 12 at 600 s; the earlier ones under 14 and 15 follow
    // in the next hand-over. The codes handed over last are thus not the latest in time.
    harness->send(archiveOf({threeChannelDay({blockCodes("12")}, {values14(60, 600, {{0, 5}}, blockCodes("12"))})}));
    QVERIFY(handedOver());
    harness->send(archiveOf({threeChannelDay({blockCodes("14"), blockCodes("15")},
                                             {values14(10, 100, {{0, 6}}, blockCodes("14")),
                                              values14(20, 200, {{0, 7}}, blockCodes("14")),
                                              values14(30, 300, {{0, 8}}, blockCodes("15"))})}));
    QVERIFY(handedOver());
    // The restart: the backlog is written, the first exporter ends, and a second one in a new
    // Harness learns the codes from the file alone.
    if (!between.isEmpty() && !away) {
        TOracleBacklogMap pending;
        QVERIFY(harness->exporter->saveBacklog(path, &lock, pending));
        harness.reset();
        if (between == QStringLiteral("earlier backlog")) {
            // The earlier version kept one entry per device, the last one handed over.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
            file.close();
            QJsonObject codes = root.value(QStringLiteral("CodesInForce")).toObject();
            QCOMPARE(codes.size(), 1);
            const QString serial = codes.keys().first();
            QJsonObject last;
            // Picks an entry with brigade 14, the code stored under "0". Without its Time and
            // placed directly under the serial number instead of in an array, it has the shape of
            // the earlier file.
            for (const QJsonValue &entry : codes.value(serial).toArray()) {
                if (entry.toObject().value(QStringLiteral("Codes")).toObject().value(QStringLiteral("0")).toString()
                    == QStringLiteral("14"))
                    last = entry.toObject();
            }
            QVERIFY(!last.isEmpty());
            last.remove(QStringLiteral("Time"));
            codes.insert(serial, last);
            root.insert(QStringLiteral("CodesInForce"), codes);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QJsonDocument(root).toJson());
            file.close();
        }
        // The new Harness has an empty recorder, so the list codes compared at the end come from
        // the events sent below.
        harness.reset(new Harness);
        QVERIFY(harness->start("{\"vng\": 1}"));
        QVERIFY(harness->exporter->loadBacklog(path, &lock, pending));
        QVERIFY(harness->settle());
        qDeleteAll(pending);
    }
    // Traced by time: 601 s follows the record at 600 s (12), 250 s follows the one at 200 s (14),
    // and 50 s lies before every record and takes the one at 100 s (14).
    harness->send(archiveOf({eventsOnly({event14(61, 601, 1)})}));
    QVERIFY(handedOver());
    harness->send(archiveOf({eventsOnly({event14(21, 250, 2)})}));
    QVERIFY(handedOver());
    harness->send(archiveOf({eventsOnly({event14(1, 50, 5)})}));
    QVERIFY(handedOver());
    // Two events share the time 300 s with the record of brigade 15, whose index is 30. Index 29
    // comes before it and takes 14; index 31 comes after it and takes 15.
    harness->send(archiveOf({eventsOnly({event14(29, 300, 6)})}));
    QVERIFY(handedOver());
    harness->send(archiveOf({eventsOnly({event14(31, 300, 7)})}));
    if (away) {
        // The seven hand-overs of the day wait as one or two days (one may
        // have been taken up before the database went quiet).
        QVERIFY(harness->exporter->queuedDayCount() <= 2);
        harness->database.release();
    }
    QVERIFY(harness->settle());
    // Codes were known for every event by the time it was exported, so none may be left waiting.
    QCOMPARE(harness->exporter->heldDayCount(), 0);
    QCOMPARE(eventListcodes(harness->database), expected);
}

// With countPoints 1 each block gets a batch of its own, so an event can no longer share one with
// its record. The last row goes further and sends records and events in separate hand-overs.
void tst_OracleExport::model7EventsTakeTheCodesInForce_data()
{
    QTest::addColumn<QByteArray>("configuration");
    QTest::addColumn<bool>("eventsAlone");
    QTest::newRow("one hand-over") << QByteArray("{\"vng\": 1}") << false;
    QTest::newRow("a batch a block") << QByteArray("{\"vng\": 1, \"countPoints\": 1}") << false;
    QTest::newRow("events handed over alone") << QByteArray("{\"vng\": 1}") << true;
}

// A model 7 day whose codes change: brigade 12 from 100 s, 13 from 200 s,
// an event (type 1) at 110 s and one (type 2) at 210 s. Each event is
// exported under the codes of the record before it: 1 under brigade 12,
// 2 under 13, whatever the hand-overs and batches cut.
void tst_OracleExport::model7EventsTakeTheCodesInForce()
{
    QFETCH(QByteArray, configuration);
    QFETCH(bool, eventsAlone);
    Harness harness;
    QVERIFY(harness.start(configuration));
    const QList<SKVT80BlockCodes> codeSets{blockCodes("12"), blockCodes("13")};
    if (eventsAlone) {
        // The records are settled first, so the codes of both times are known when the events
        // arrive without them. The event at 110 s must then not take brigade 13, the last one
        // handed over.
        harness.send(archiveOf({threeChannelDay(codeSets, {common7(10, 100, blockCodes("12")),
                                                           common7(20, 200, blockCodes("13"))})}),
                     QStringLiteral("0011223344556677"), DeviceTypeKvt80Model7);
        QVERIFY(harness.settle());
        harness.send(archiveOf({threeChannelDay(codeSets, {event7(11, 110, 1), event7(21, 210, 2)})}),
                     QStringLiteral("0011223344556677"), DeviceTypeKvt80Model7);
    } else {
        harness.send(archiveOf({threeChannelDay(codeSets, {common7(10, 100, blockCodes("12")), event7(11, 110, 1),
                                                           common7(20, 200, blockCodes("13")), event7(21, 210, 2)})}),
                     QStringLiteral("0011223344556677"), DeviceTypeKvt80Model7);
    }
    QVERIFY(harness.settle());
    const TListcodesByType expected{{1, QStringLiteral("1|12")}, {2, QStringLiteral("1|13")}};
    QCOMPARE(eventListcodes(harness.database), expected);
}

// Four threads ask for the instance at the same time and must get one object. The folder is empty,
// so that object is disabled and contacts no database.
void tst_OracleExport::instanceIsCreatedOnce()
{
    QTemporaryDir empty;
    COXTConfigOracle::setFolder(empty.path());
    QList<COXTDatabaseOracle *> seen;
    QMutex mutex;
    QList<QThread *> threads;
    for (int i = 0; i < 4; ++i) {
        threads.append(QThread::create([&seen, &mutex] {
            // Called outside the lock on purpose: the mutex protects only the list, and taking it
            // earlier would put the calls in a row and hide a race between them.
            COXTDatabaseOracle *oracle = COXTDatabaseOracle::instance();
            QMutexLocker locker(&mutex);
            seen.append(oracle);
        }));
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        // The wait is bounded, so a deadlock in instance() fails the test instead of stopping the
        // run.
        QVERIFY(thread->wait(OXTTest::hangBound(5000)));
        delete thread;
    }
    QCOMPARE(seen.size(), 4);
    QCOMPARE(seen.count(seen.first()), 4);
    QVERIFY(!seen.first()->enabled());
    // Deleted early, it is made again on the next call and freed once at exit.
    delete seen.first();
    // Not compared with the deleted pointer, since the new object may well get the same address.
    COXTDatabaseOracle *again = COXTDatabaseOracle::instance();
    QVERIFY(again);
    QCOMPARE(COXTDatabaseOracle::instance(), again);
    COXTConfigOracle::setFolder(QString());
}

// Names what happens to the journal or the project between the first run and the second. One test
// function serves them all, and each value switches on its own steps there.
enum ETakenCase {
    TakenAgainAfterRestart,
    TakenWithTornLine,
    TakenOntoTornLine,
    TakenAfterPowerCutZeros,
    TakenForgottenAtSave,
    TakenKeptWhileBacklogHoldsThem,
    TakenKeptBySaveBeforeReadAgain,
    TakenAfterTheBacklogWasWritten,
    TakenByAnEarlierBuild,
    TakenByARemovedDevice,
    TakenByADeviceNotYetIdentified,
    TakenByADeviceRemovedAfterARewrite,
};

// The second run hands over four blocks with two values each, 8 rows. If the three blocks of the
// first run are still known as taken, 2 rows are sent; if they were rightly forgotten, all 8 are.
void tst_OracleExport::takenRowsAreNotSentAgain_data()
{
    QTest::addColumn<int>("takenCase");
    QTest::addColumn<int>("rowsAfterRestart");
    // Two values a block; the day comes back with a fourth block.
    QTest::newRow("the day read again after a restart") << int(TakenAgainAfterRestart) << 2;
    QTest::newRow("the journal's last line cut short") << int(TakenWithTornLine) << 2;
    QTest::newRow("a whole line written onto a line cut short") << int(TakenOntoTornLine) << 2;
    QTest::newRow("zeros of a power cut before the last line") << int(TakenAfterPowerCutZeros) << 2;
    QTest::newRow("forgotten once a save's read state covers them") << int(TakenForgottenAtSave) << 8;
    QTest::newRow("kept while the backlog holds their day") << int(TakenKeptWhileBacklogHoldsThem) << 2;
    QTest::newRow("loaded, then a save before the day is read again")
        << int(TakenKeptBySaveBeforeReadAgain) << 2;
    // Whatever the clock did meanwhile (it may have been stepped back).
    QTest::newRow("answered after the save's backlog was written")
        << int(TakenAfterTheBacklogWasWritten) << 2;
    // Its taken lines name no rows.
    QTest::newRow("written by an earlier build") << int(TakenByAnEarlierBuild) << 2;
    // At a save whose project has a device with zeros for its serial number
    // and none of the instrument's: read by a device removed from the
    // project, and by that device (it learnt the number after the save).
    QTest::newRow("read by a removed device, forgotten beside a device not yet identified")
        << int(TakenByARemovedDevice) << 8;
    QTest::newRow("read by a device not yet identified at the save") << int(TakenByADeviceNotYetIdentified) << 2;
    // The journal written anew at a save before names the readers too.
    QTest::newRow("read by a device removed after the journal was rewritten, forgotten after a restart")
        << int(TakenByADeviceRemovedAfterARewrite) << 8;
}

namespace {

// The read state of the test's instrument as a saved configuration holds
// it: the pass, and the sectors read in it.
CArchiveReadCoverage readCoverage(quint32 pass, const TKVT80ReadedSectors &read)
{
    // The map holds ranges of sectors, from x to y: QPoint(1, 3) means 1 to 3. Pass 0 also marks
    // the first reading, so readCoverage(0, {}) is a device that has read nothing.
    COXTKVT80Model14ArchiveState state;
    state.setSectorsCount(1024);
    state.setSectorsPerCluster(8);
    state.setCurrentHeadSector(100);
    state.setCurrentArchiveIndex(pass);
    state.setFirstRead(pass == 0);
    state.setReadedSectorsMap(read);
    CArchiveReadCoverage coverage;
    coverage.addDevice(QStringLiteral("0011223344556677"), &state);
    return coverage;
}

// A save writes the backlog beside the configuration, then puts the
// configuration in place.
void writeBacklog(Harness &harness, const QString &folder, const TOracleBacklogMap &pending = {})
{
    // A lock of its own will do, because nothing else uses the file in these tests. A failed
    // QVERIFY leaves this helper only, but the test still counts as failed.
    QReadWriteLock lock(QReadWriteLock::Recursive);
    QVERIFY(harness.exporter->saveBacklog(QDir(folder).filePath(QStringLiteral("backlog")), &lock, pending));
}

void save(Harness &harness, const QString &folder, const CArchiveReadCoverage &coverage,
          const TOracleBacklogMap &pending = {})
{
    // The backlog comes first. Forgetting depends on what the backlog on the disk could bring
    // back, and an older file may still hold the blocks.
    writeBacklog(harness, folder, pending);
    harness.exporter->forgetTakenCoveredBy(coverage);
}

// The journal's lines, the last one damaged as a crash leaves it.
void damageLastLine(const QString &path, const QByteArray &before)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    // The text ends with a newline, so splitting leaves an empty last piece. It is dropped to
    // reach the last line with content.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QVERIFY(!lines.isEmpty());
    // Puts the damage in front of a whole line, on the same line, as when a new entry is written
    // after one that was cut off before its newline.
    lines.last().prepend(before);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(lines.join('\n') + '\n') > 0);
}

// The journal as a build wrote it whose taken lines had no rows' keys (nor
// any line the devices that read its blocks): the number of lines that had
// the keys.
int removeRowKeys(const QString &path)
{
    // Answers -1 when the file cannot be read or written. The caller compares the count of changed
    // lines, so it also notices if the journal had no "Rows" to remove and the case would test
    // nothing.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QByteArray bytes;
    int had = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        QJsonObject entry = QJsonDocument::fromJson(line).object();
        // Empty or damaged lines give an empty object and are left out of the rewritten file.
        if (entry.isEmpty())
            continue;
        had += entry.contains(QStringLiteral("Rows")) ? 1 : 0;
        entry.remove(QStringLiteral("Rows"));
        entry.remove(QStringLiteral("Devices"));
        bytes += QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';
    }
    // Closed first, because the same QFile is opened again below to replace the contents.
    file.close();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return -1;
    return had;
}

} // namespace

// What the database answered stays taken over a restart: the same blocks
// handed over again send nothing, a new one its own rows. The journal
// forgets a block only once a saved read state has it read and the backlog
// on the disk does not bring it back, whichever run recorded it.
void tst_OracleExport::takenRowsAreNotSentAgain()
{
    QFETCH(int, takenCase);
    QFETCH(int, rowsAfterRestart);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString journal = folder.filePath(COXTDatabaseOracle::takenFileName());
    // Block i has index i << 32, which puts sector i in the upper half, time 10 * i seconds, and
    // the values i and 10 + i tenths. Block 2 is thus 8589934592 at 20 s with 0.2 and 1.2. Every
    // call makes new objects, equal to those of the call before.
    const auto day = [](int blocks, const QUuid &device = Device14) {
        QList<COXTKVT80BaseArchiveDataBlock *> list;
        for (int i = 1; i <= blocks; ++i)
            list.append(values14(quint64(i) << 32, 10 * i, {{0, i}, {1, 10 + i}}));
        return archiveOf({threeChannelDay({blockCodes()}, list)}, device);
    };
    // Counts rows and not batches, since the grouping into batches is not what is tested here.
    const auto valueRows = [](Harness &harness) {
        int rows = 0;
        for (const auto &batch : harness.database.statementsStartingWith(QStringLiteral("BEGIN PACK_DATA.ADD_VALUES")))
            rows += bindOf(batch, ":val").toList().size();
        return rows;
    };
    // Sectors 1 to 3 of pass 1 read: the three blocks.
    const CArchiveReadCoverage covering = readCoverage(1, {QPoint(1, 3)});
    {
        Harness first;
        // countPoints 1 gives each block its own batch and so its own journal line, which is why
        // three lines are expected to change below.
        QVERIFY(first.start("{\"countPoints\": 1}"));
        QVERIFY(!first.exporter->openTakenJournal(journal));
        // For this case the backlog on the disk is older than the answers, so it cannot be known
        // to be without the blocks taken afterwards.
        if (takenCase == TakenAfterTheBacklogWasWritten)
            writeBacklog(first, folder.path());
        // In these two cases the reader is a random device that no later coverage names, the same
        // as a device taken out of the project.
        const bool removed = takenCase == TakenByARemovedDevice || takenCase == TakenByADeviceRemovedAfterARewrite;
        first.send(day(3, removed ? QUuid::createUuid() : Device14));
        QVERIFY(first.settle());
        QCOMPARE(valueRows(first), 6);
        QCOMPARE(first.exporter->takenBlockCount(), 3);
        if (takenCase == TakenByADeviceRemovedAfterARewrite) {
            // Another instrument's block, read at the save, and the journal
            // written anew without it.
            first.send(day(1), QStringLiteral("00aa00bb00cc00dd"));
            QVERIFY(first.settle());
            // Three blocks of the test's instrument and one of the other, counted together.
            QCOMPARE(first.exporter->takenBlockCount(), 4);
            COXTKVT80Model14ArchiveState read;
            read.setSectorsCount(1024);
            read.setCurrentHeadSector(100);
            read.setCurrentArchiveIndex(1);
            read.setReadedSectorsMap({QPoint(1, 1)});
            COXTKVT80Model14ArchiveState neverRead;
            CArchiveReadCoverage coverage;
            coverage.addDevice(QStringLiteral("00aa00bb00cc00dd"), &read);
            // The test's instrument is in the project with nothing read, so its three blocks are
            // kept. The other's sector 1 is read, so its block goes, which makes the save rewrite
            // the journal.
            coverage.addDevice(QStringLiteral("0011223344556677"), &neverRead);
            coverage.addUnidentifiedDevice(QUuid::createUuid(), &neverRead);
            save(first, folder.path(), coverage);
            QCOMPARE(first.exporter->takenBlockCount(), 3);
        }
        if (takenCase == TakenByARemovedDevice || takenCase == TakenByADeviceNotYetIdentified) {
            // The project's one device is Device14, its number unknown. Blocks read by it must
            // stay, as it may turn out to be the instrument's device; blocks of the random device
            // have nobody left to read them again.
            save(first, folder.path(), coverageOfUnidentified(Device14));
            QCOMPARE(first.exporter->takenBlockCount(), takenCase == TakenByARemovedDevice ? 0 : 3);
        }
        if (takenCase == TakenAfterTheBacklogWasWritten) {
            // The backlog the save wrote may hold their batches.
            first.exporter->forgetTakenCoveredBy(covering);
            // Sectors 1 to 3 are covered, yet the blocks stay, because no backlog was written
            // after they were taken.
            QCOMPARE(first.exporter->takenBlockCount(), 3);
        }
        if (takenCase == TakenForgottenAtSave) {
            // The same coverage with a new and empty backlog: both conditions hold, and the
            // journal is emptied.
            save(first, folder.path(), covering);
            QCOMPARE(first.exporter->takenBlockCount(), 0);
        }
        if (takenCase == TakenKeptWhileBacklogHoldsThem) {
            // The instrument's blocks still wait in the pending store.
            TOracleBacklogMap pending;
            // A second copy of the three blocks, waiting as the pending store keeps them. As the
            // backlog written at this save holds them, a restart would hand them over again, and
            // they must stay known as taken.
            COXTKVT80ArchiveData *waiting = day(3);
            waiting->setType(COXTBaseArchiveData::PlainArchiveData);
            pending.insert(waiting->deviceGuid(), waiting);
            save(first, folder.path(), covering, pending);
            qDeleteAll(pending);
            QCOMPARE(first.exporter->takenBlockCount(), 3);
        }
    }
    if (takenCase == TakenWithTornLine) {
        QFile file(journal);
        QVERIFY(file.open(QIODevice::Append));
        // Half an entry without a newline, as an interrupted write leaves it. The three whole
        // lines before it must still count.
        QVERIFY(file.write("{\"SerialNumber\": \"0011") > 0);
    }
    if (takenCase == TakenOntoTornLine)
        damageLastLine(journal, "{\"Blocks\":[[\"2\",\"429");
    // 37 zero bytes in front of the last line, which must be skipped without losing the entry
    // behind them.
    if (takenCase == TakenAfterPowerCutZeros)
        damageLastLine(journal, QByteArray(37, '\0'));
    if (takenCase == TakenByAnEarlierBuild)
        QCOMPARE(removeRowKeys(journal), 3);
    // A new recorder with no statements, so valueRows(again) counts what this run sends. The first
    // Harness has ended by now and with it its hold on the journal.
    Harness again;
    QVERIFY(again.start("{\"countPoints\": 1}"));
    // True this time, since the journal is there, even in the cases where a save left it without
    // entries.
    QVERIFY(again.exporter->openTakenJournal(journal));
    if (takenCase == TakenKeptBySaveBeforeReadAgain) {
        // Saved before the instrument answered: its state has read nothing.
        save(again, folder.path(), readCoverage(0, {}));
        // The saved state has read none of the sectors, so the instrument will hand the blocks
        // over again and they must still be recognised.
        QCOMPARE(again.exporter->takenBlockCount(), 3);
    }
    if (takenCase == TakenByADeviceRemovedAfterARewrite) {
        // The device is gone; one not yet identified is in the project.
        save(again, folder.path(), coverageOfUnidentified(Device14));
        // The readers were kept when the first run rewrote the journal. Had they been lost,
        // nothing would tell these blocks from ones read by the device not yet identified.
        QCOMPARE(again.exporter->takenBlockCount(), 0);
    }
    again.send(day(4));
    QVERIFY(again.settle());
    QCOMPARE(valueRows(again), rowsAfterRestart);
    if (takenCase == TakenWithTornLine) {
        // The next run's lines start lines of their own.
        Harness third;
        QVERIFY(third.start("{\"countPoints\": 1}"));
        QVERIFY(third.exporter->openTakenJournal(journal));
        // Three blocks from the first run and the fourth from the second. If the second run had
        // written straight after the half line, its entry would be lost and the count would be 3.
        QCOMPARE(third.exporter->takenBlockCount(), 4);
    }
}

namespace {

// What changes between two rounds of takenJournalBoundedBySaves(). It decides the serial number,
// the reading device and what the save's coverage contains.
enum ESiteChange {
    SameInstrument,             // one device reads its instrument all along
    DeviceRemovedEachRound,     // a device added, read and removed before the save
    InstrumentSwappedEachRound, // another instrument behind the device before the save (another serial number)
};

// Appends the round as two hex digits, so round 0 ends in "00" and round 10 in "0a". The result
// keeps 16 digits up to round 255.
QString serialOfRound(int round)
{
    return QStringLiteral("00112233445566%1").arg(round, 2, 16, QLatin1Char('0'));
}

} // namespace

void tst_OracleExport::takenJournalBoundedBySaves_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("one device reading its instrument") << int(SameInstrument);
    QTest::newRow("a device added and removed each round") << int(DeviceRemovedEachRound);
    QTest::newRow("another instrument behind the device each round") << int(InstrumentSwappedEachRound);
}

// A site's months in rounds: a hand-over of new records, then a save, while a
// device of the project has never told its serial number. The journal holds,
// in memory and on the disk, what came since the last save, not the rows
// since the start.
void tst_OracleExport::takenJournalBoundedBySaves()
{
    QFETCH(int, change);
    // Eight rounds of ten blocks use sectors 1 to 80, well below the 1024 sectors and the head at
    // 1000 set in the read state, and times up to 800 s.
    constexpr int Rounds = 8;
    constexpr int Blocks = 10;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString journal = folder.filePath(COXTDatabaseOracle::takenFileName());
    Harness harness;
    QVERIFY(harness.start("{\"countPoints\": 4}"));
    QVERIFY(!harness.exporter->openTakenJournal(journal));
    // The same unidentified device is in every save. It did not read any of the blocks, so its
    // unknown number must not keep them in the journal.
    const QUuid unidentified = QUuid::createUuid();
    COXTKVT80Model14ArchiveState neverRead;
    for (int round = 0; round < Rounds; ++round) {
        // Sectors of pass 1, each round the next ones.
        const quint32 firstSector = quint32(round * Blocks + 1);
        QList<COXTKVT80BaseArchiveDataBlock *> blocks;
        // In round 3 this runs over sectors 31 to 40. New indexes each round make new blocks, so
        // nothing is left out as already taken.
        for (quint32 sector = firstSector; sector < firstSector + Blocks; ++sector)
            blocks.append(values14(quint64(sector) << 32, int(10 * sector), {{0, int(sector)}, {1, round}}));
        const QString serial = serialOfRound(change == SameInstrument ? 0 : round);
        // A fresh UUID each round is a device that exists for that round only. In the other cases
        // Device14 stays and the instrument behind it may differ.
        const QUuid device = change == DeviceRemovedEachRound ? QUuid::createUuid() : Device14;
        harness.send(archiveOf({threeChannelDay({blockCodes()}, blocks)}, device), serial);
        QVERIFY(harness.settle());
        // Ten and not a growing number: the blocks of the rounds before went at their saves.
        QCOMPARE(harness.exporter->takenBlockCount(), Blocks);
        // The device's read state has every sector so far read; a removed
        // device is not in the project; a device that found another
        // instrument reads it from the start.
        COXTKVT80Model14ArchiveState state;
        state.setSectorsCount(1024);
        state.setSectorsPerCluster(8);
        state.setCurrentHeadSector(1000);
        state.setCurrentArchiveIndex(1);
        state.setFirstRead(false);
        // The range always starts at sector 1 and grows with the rounds, for example 1 to 40 after
        // round 3.
        state.setReadedSectorsMap({QPoint(1, int(firstSector) + Blocks - 1)});
        CArchiveReadCoverage coverage;
        if (change == SameInstrument)
            coverage.addDevice(serial, &state);
        // The device is known by the number of the next round's instrument and has read nothing of
        // it. This round's serial number belongs to no device any more, so its blocks may go.
        if (change == InstrumentSwappedEachRound)
            coverage.addDevice(serialOfRound(round + 1), &neverRead);
        coverage.addUnidentifiedDevice(unidentified, &neverRead);
        // A device removed in the round adds nothing to the coverage, which then holds the
        // unidentified one alone. The blocks are still forgotten, because their reader is not in
        // the project.
        save(harness, folder.path(), coverage);
        QCOMPARE(harness.exporter->takenBlockCount(), 0);
        // The file itself is cut to nothing, so the entries are gone from the disk and not merely
        // from memory.
        QCOMPARE(QFileInfo(journal).size(), qint64(0));
    }
}

// As no window is needed, a QCoreApplication provides the event loop. The include below brings in
// the meta-object code of the test class, which is declared here and not in a header.
QTEST_GUILESS_MAIN(tst_OracleExport)
#include "tst_oracleexport.moc"
