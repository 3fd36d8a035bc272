// The archive export against a real database server: a simulated model 14
// and a simulated model 7 are interviewed over loopback TCP by the service's
// own kernels, the days they decode reach COXTDatabaseOracle with its pool and
// the real connector, and the connector writes them through Qt's PostgreSQL
// driver into a private server with the central database's stand-in schema.
// The rows expected there are worked out here from what the simulators were
// told to write, by the rules for value and event rows, not read back from
// the export.

#include "eventwait.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QReadWriteLock>
#include <QTemporaryDir>
#include <QWriteLocker>
#include <QtTest>

#include <cmath>
#include <memory>

#include "archive/archivedatablock.h"
#include "archive/archivereadcoverage.h"
#include "archive/kvt80archivedata.h"
#include "archive/oracleconfig.h"
#include "archive/oracleconnector.h"
#include "archive/oracleexport.h"
#include "archive/oraclepool.h"
#include "kernelharness.h"
#include "archive/pendingarchivestorage.h"
#include "model/archivestate.h"
#include "model/archivestateholder.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/shareddatastorage.h"
#include "model/system.h"
#include "model14rows.h"
#include "oraclestandin.h"
#include "simfieldprofile.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "simmodel14.h"
#include "simmodel7.h"
#include "simrecorder.h"

using namespace OXTCore;
using namespace OXTSim;
using namespace OXTTest;

namespace {

constexpr int kSettleMs = 60000;
const QDate FirstModel14Day(2024, 3, 12);
const QDateTime Model7Start(QDate(2024, 6, 1), QTime(8, 0, 0));
// A day on which the field crew's work changes from 3 to 7 at 09:30 and a
// limit is crossed at that very record when the recording began shortly
// before (the channels' states start from the first record).
const QDate CodeChangeDay(2024, 5, 16);
const QDateTime CodeChange(CodeChangeDay, QTime(9, 30));

// The waits of a connection between its tries in the outage test: a
// twentieth and a thirtieth of the site's 1500 and 30000 ms.
constexpr int kFirstRetryMs = 75;
constexpr int kLongestRetryMs = 1000;

// How long the server is away in the outage test: 5 s unless
// OXT_ORACLE_OUTAGE_SECONDS says otherwise. At the waits above a connection
// tries seven times meanwhile and reaches the longest wait; the site's waits
// give five tries in a minute's outage.
int outageMs()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("OXT_ORACLE_OUTAGE_SECONDS", &ok);
    return (ok && seconds >= 0 ? seconds : 5) * 1000;
}

// A model 14 event as written, and the row it must give (no row: type -1).
// Parameter1 may name a channel: then it is the Oracle id of that code.number.
struct SModel14Event
{
    qint32 event;
    QList<qint32> parameters;
    int type;
    QString channel;   // parameter1 is this channel's Oracle id when not empty
    double parameter1, parameter2, parameter3;
};

// By the model 14 event table: simple events carry P0, code 3 and 26 carry
// the key, the channel events name the channel info of their key.
const QList<SModel14Event> Model14Events = {
    {5, {77}, 5, {}, 77, 0, 0},
    {0x0503, {9}, 3, {}, 5, 9, 0},
    {0x0117, {0x1232, 0x51}, 23, QStringLiteral("5.1"), 0, 2.91, 0.5},
    {0x0105, {1}, -1, {}, 0, 0, 0},     // code 5 through the second table: no row
    {4, {0}, 4, QStringLiteral("3.2"), 0, 0, 0},
    {0x0008, {321}, 8, QStringLiteral("3.2"), 0, 321, 0},
};

// A model 7 event as written; parameter1 is Tag1, a channel's Oracle id, or Tag2.
struct SModel7Event
{
    SSimModel7Event event;
    int type;
    QString channel;
    double parameter1, parameter2;
};

const QList<SModel7Event> Model7Events = {
    {{5, 3, 70000, 0, 12}, 5, {}, 3, 70000},
    {{8, 1, 44, 0, 12}, 8, QStringLiteral("2.0"), 0, 44},
    {{76, 0, 123456, 9, 12}, 76, {}, 123456, 9},
    {{3, 1, 2, 3, 12}, -1, {}, 0, 0},    // not in the table: no row
};

double model14Value(qint32 packed)
{
    return double(packed >> 4) * (1.0 / std::pow(10.0, packed & 7));
}

qint32 packed(qint32 value, int point)
{
    return qint32(quint32(value) << 4) | point;
}

QString timeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

// One row as COracleStandIn writes them.
QString valueRow(const QString &listcode, const QDateTime &time, double value)
{
    return listcode + QLatin1Char('|') + timeText(time) + QLatin1Char('|') + COracleStandIn::number(value);
}

QString eventRow(const QString &listcode, int type, double p1, double p2, double p3, const QDateTime &time,
                 int devType)
{
    return QStringList{listcode, QString::number(type), COracleStandIn::number(p1), COracleStandIn::number(p2),
                       COracleStandIn::number(p3), timeText(time), QString::number(devType)}
        .join(QLatin1Char('|'));
}

QStringList sorted(QStringList rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Two KVT-80 devices in the shared project, each with its archive state.
void installDevices(QUuid &model14, QUuid &model7)
{
    COXTSystem *system = COXTSystem::createDefault();
    auto *holder = new COXTArchiveStateHolder;
    const auto add = [&](EDeviceType type, COXTBaseArchiveState *state) {
        auto *device = new COXTDevice;
        device->setDeviceType(type);
        device->afterDeserialize();
        device->setArchiveStateGuid(QUuid::createUuid());
        holder->insertArchiveState(device->archiveStateGuid(), state);
        system->deviceHolder()->insertDevice(device);
        return device->objectGuid();
    };
    model14 = add(DeviceTypeKvt80Model14, new COXTKVT80Model14ArchiveState);
    model7 = add(DeviceTypeKvt80Model7, new COXTKVT80Model7ArchiveState);
    QWriteLocker locker(CServerSharedDataStorage::lock());
    CServerSharedDataStorage::instance()->setSystem(system);
    CServerSharedDataStorage::instance()->setArchiveStateHolder(holder);
}

} // namespace

class tst_OracleExportPostgres : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void simulatorDaysReachTheTables_data();
    void simulatorDaysReachTheTables();
    void knownChannelsAndListcodesAreReused();
    void serverOutageLosesAndDoublesNothing();
    void batchesOnTheirWayAtACrashAreStoredOnce_data();
    void batchesOnTheirWayAtACrashAreStoredOnce();
    void eventsTakeTheCodesWrittenBeforeThem_data();
    void eventsTakeTheCodesWrittenBeforeThem();
    void repeatedRowsInDoubtAreStoredOnce_data();
    void repeatedRowsInDoubtAreStoredOnce();
    void alikeRowsInDoubtAreStoredOnce_data();
    void alikeRowsInDoubtAreStoredOnce();

private:
    bool startExport(const QJsonObject &settings);
    bool settle(int timeoutMs = kSettleMs);
    void writeModel14Days(int days);
    void buildModel7Ring();
    // A day whose record at 08:00:02 is repeated by the key frame that
    // follows it (as a cluster's first record repeats the values before it):
    // the indexes of the two blocks.
    QPair<quint64, quint64> writeRepeatedRecord();
    // The held hand-overs, each exported before the next; the rest after them.
    bool exportHeldOneByOne();
    bool interviewBoth();
    // A model 14 day of value records (time, values of channels 3.2 and 5.1)
    // at these places in the flash, as the archive reading hands it over.
    COXTKVT80ArchiveData *model14Day(const QList<QPair<quint64, QPair<QTime, QList<qint32>>>> &records);
    // What still waits in the pending store goes to the export, as the export
    // timer hands it over.
    void handOverRest();
    QString listcode14(const QString &channel, const QDate &date) const;
    QString listcode7(const QString &channel, const QDate &date) const;
    QString channelId(const QString &channel);
    QStringList expectedValueRows() const;
    QStringList expectedEventRows();

    QTemporaryDir m_dir;
    COracleStandIn m_db;
    std::unique_ptr<COXTDatabaseOracle> m_exporter;
    CKernelHarness m_harness;
    COXTKVT80Model14KernelInfo m_info14;
    QUuid m_device14;
    QUuid m_device7;

    CSimInstrument *m_instrument14 = nullptr;
    CSimModel14 *m_sim14 = nullptr;
    CSimTcpListenLink *m_link14 = nullptr;
    CSimInstrument *m_instrument7 = nullptr;
    CSimModel7 *m_sim7 = nullptr;
    CSimTcpListenLink *m_link7 = nullptr;

    // What the model 14 was told to write: parameter records as (time, the
    // whole value vector), events as (time, index into Model14Events).
    QList<QPair<QDateTime, QList<qint32>>> m_model14Values;
    QList<QPair<QDateTime, int>> m_model14Events;
    // While set, the analyzers' hand-overs to the export are kept here.
    bool m_holdHandOvers = false;
    QList<COXTBaseArchiveData *> m_heldHandOvers;
};

void tst_OracleExportPostgres::initTestCase()
{
    const QString reason = COracleStandIn::unavailableReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
    QVERIFY2(m_db.startWithFolder(m_dir.path()), qPrintable(m_db.error()));
    setOracleConnectorFactory(COracleStandIn::factory());
}

void tst_OracleExportPostgres::init()
{
    QVERIFY2(m_db.server().isRunning() || m_db.server().start(), qPrintable(m_db.error()));
    QVERIFY2(m_db.resetSchema(), qPrintable(m_db.error()));
    QFile::remove(m_dir.filePath(QStringLiteral("Insert.txt")));
    installDevices(m_device14, m_device7);

    COXTKVT80PendingArchiveStorage::destroyInstance();
    COXTKVT80PendingArchiveStorage::SSinks sinks;
    sinks.toDatabase = [](COXTBaseArchiveData *data) { delete data; };
    sinks.toExport = [this](COXTBaseArchiveData *data, const QString &serial, int type) {
        if (m_holdHandOvers)
            m_heldHandOvers.append(data);
        else
            m_exporter->addArchiveData(data, serial, EDeviceType(type));
    };
    sinks.exportActive = [] { return true; };
    sinks.exportCountBlocks = [this] { return quint32(m_exporter->countBlocks()); };
    COXTKVT80PendingArchiveStorage::instance()->setSinks(sinks);
    COXTKVT80PendingArchiveStorage::instance()->setDatabaseThreshold(0x7FFFFFFF);

    m_info14.setNetAddress(1);
    m_info14.setTimeout(500);
    m_info14.setSendAttempt(2);
    m_instrument14 = new CSimInstrument;
    m_instrument14->setAddress(1);
    m_sim14 = new CSimModel14(m_instrument14, 64, 8);
    m_sim14->channels[0].code = 0x0203;
    m_sim14->channels[1].code = 0x0105;
    m_sim14->codes.brigade = 12;
    m_sim14->codes.work = 34;
    m_sim14->codes.cluster = "K1";
    m_sim14->codes.well = "W7";
    m_sim14->codes.field = "F2";
    m_link14 = new CSimTcpListenLink(m_instrument14);
    QVERIFY(m_link14->listen(QHostAddress::LocalHost, 0));

    m_instrument7 = new CSimInstrument;
    m_instrument7->setAddress(5);
    m_sim7 = new CSimModel7(m_instrument7);
    m_link7 = new CSimTcpListenLink(m_instrument7);
    QVERIFY(m_link7->listen(QHostAddress::LocalHost, 0));
    m_model14Values.clear();
    m_model14Events.clear();
    m_holdHandOvers = false;
}

void tst_OracleExportPostgres::cleanup()
{
    CDBConnectionOracle::setRetryDelays(1500, 30000);
    m_db.server().exec(QStringLiteral("ALTER ROLE %1 RESET timezone").arg(m_db.server().userName()));
    m_exporter.reset();
    qDeleteAll(m_heldHandOvers);
    m_heldHandOvers.clear();
    delete m_link14;
    delete m_sim14;
    delete m_instrument14;
    delete m_link7;
    delete m_sim7;
    delete m_instrument7;
    m_link14 = m_link7 = nullptr;
    m_sim14 = nullptr;
    m_sim7 = nullptr;
    m_instrument14 = m_instrument7 = nullptr;
    COXTKVT80PendingArchiveStorage::destroyInstance();
    CServerSharedDataStorage::destroyInstance();
}

void tst_OracleExportPostgres::cleanupTestCase()
{
    setOracleConnectorFactory({});
    COXTConfigOracle::setFolder(QString());
}

// The export reads the channel table first; days wait for it.
bool tst_OracleExportPostgres::startExport(const QJsonObject &settings)
{
    QJsonObject all{{QStringLiteral("path"), m_dir.path()}, {QStringLiteral("countBlocks"), 60000}};
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        all.insert(it.key(), it.value());
    if (!COracleStandIn::writeConfiguration(m_dir.path(), m_db.configuration(all)))
        return false;
    m_exporter = std::make_unique<COXTDatabaseOracle>();
    return m_exporter->enabled() && OXTTest::waitFor([this] { return m_exporter->waiterCount() == 0; }, kSettleMs);
}

bool tst_OracleExportPostgres::settle(int timeoutMs)
{
    return OXTTest::waitFor(
        [this] {
            return m_exporter->isIdle() && m_exporter->queuedDayCount() == 0 && m_exporter->waiterCount() == 0
                   && m_exporter->pool()->isIdle();
        },
        timeoutMs);
}

// One day a cluster: a key frame with both channels at 08:00, then a record
// a second: every sixth an event (in turn from the table), the others change
// one channel; now and then the weight has no value.
void tst_OracleExportPostgres::writeModel14Days(int days)
{
    int nextEvent = 0;
    for (int d = 0; d < days; ++d) {
        const QDateTime key(FirstModel14Day.addDays(d), QTime(8, 0));
        QList<qint32> state{packed(1234 + d, 2), packed(-25, 1)};
        m_sim14->appendRecord(CSimModel14Records::keyFrameParameters(key, m_sim14->codes, state));
        m_model14Values.append({key, state});
        for (int i = 1; i < 24; ++i) {
            const QDateTime time = key.addSecs(i);
            if (i % 6 == 0) {
                const SModel14Event &event = Model14Events.at(nextEvent);
                m_sim14->appendRecord(CSimModel14Records::deltaEvent(quint16(i * 10), event.event, event.parameters));
                m_model14Events.append({time, nextEvent});
                nextEvent = (nextEvent + 1) % Model14Events.size();
                continue;
            }
            const int channel = i % 2;
            const qint32 value = channel == 1 && i % 7 == 0 ? 0x7FFFFFFF : packed(100 * d + 3 * i, channel == 0 ? 2 : 1);
            m_sim14->appendRecord(CSimModel14Records::deltaParameters(quint16(i * 10), {{channel, value}}, 2));
            state[channel] = value;
            m_model14Values.append({time, state});
        }
        m_sim14->closeCluster();
    }
}

void tst_OracleExportPostgres::buildModel7Ring()
{
    for (const SModel7Event &event : Model7Events)
        m_sim7->ringEvents.append(event.event);
    m_sim7->signedEvery = 4;
    m_sim7->buildRing(1, 4, 512, 3, false, Model7Start);
}

bool tst_OracleExportPostgres::interviewBoth()
{
    COXTKVT80Model7KernelInfo info7;
    info7.setNetAddress(5);
    info7.setTimeout(1000);
    info7.setSendAttempt(2);
    return m_harness.interview(m_info14, m_device14, m_link14->port(), 200) > 0
           && m_harness.interview(info7, m_device7, m_link7->port(), 200) > 0;
}

void tst_OracleExportPostgres::handOverRest()
{
    const QList<QPair<QUuid, EDeviceType>> devices{{m_device14, DeviceTypeKvt80Model14},
                                                  {m_device7, DeviceTypeKvt80Model7}};
    const QList<QString> serials{m_instrument14->serialNumber().toHex(), m_instrument7->serialNumber().toHex()};
    for (int k = 0; k < devices.size(); ++k) {
        COXTBaseArchiveData *rest = nullptr;
        {
            QWriteLocker locker(COXTKVT80PendingArchiveStorage::lockIfAlive());
            rest = COXTKVT80PendingArchiveStorage::instance()->take(devices.at(k).first);
        }
        if (rest)
            m_exporter->addArchiveData(rest, serials.at(k), devices.at(k).second);
    }
}

// Serial number, channel code.number, day and the five codes, as the rows show them.
QString tst_OracleExportPostgres::listcode14(const QString &channel, const QDate &date) const
{
    return QStringList{m_instrument14->serialNumber().toHex(), channel, date.toString(QStringLiteral("dd.MM.yyyy")),
                       QStringLiteral("12|34|F2|K1|W7")}
        .join(QLatin1Char('|'));
}

// The model 7 writes brigade 12, cluster 5, well 6, work 3 and field 4.
QString tst_OracleExportPostgres::listcode7(const QString &channel, const QDate &date) const
{
    return QStringList{m_instrument7->serialNumber().toHex(), channel, date.toString(QStringLiteral("dd.MM.yyyy")),
                       QStringLiteral("12|3|4|5|6")}
        .join(QLatin1Char('|'));
}

// The id the server gave the channel of that code and number.
QString tst_OracleExportPostgres::channelId(const QString &channel)
{
    const QStringList parts = channel.split(QLatin1Char('.'));
    return m_db.server()
        .value(QStringLiteral("SELECT id FROM kvt_channels WHERE code = ? AND num = ?"),
               {parts.value(0).toInt(), parts.value(1).toInt()})
        .toString();
}

// Model 14: channel 0 is code 3 number 2 (0x0203), channel 1 code 5 number 1
// (0x0105). Model 7: the record's channel codes 1 and 2, number 0; raw 0 has
// one decimal, raw 1 two, and a signed record reads raw as int16.
QStringList tst_OracleExportPostgres::expectedValueRows() const
{
    QStringList rows;
    const QStringList model14Channels{QStringLiteral("3.2"), QStringLiteral("5.1")};
    for (const auto &record : m_model14Values) {
        for (int c = 0; c < record.second.size(); ++c) {
            if (record.second.at(c) != 0x7FFFFFFF)
                rows.append(valueRow(listcode14(model14Channels.at(c), record.first.date()), record.first,
                                     model14Value(record.second.at(c))));
        }
    }
    for (const SSimModel7Record &record : m_sim7->records()) {
        if (record.isEvent)
            continue;
        const double raw0 = record.signedValues ? double(qint16(record.raw0)) : double(record.raw0);
        rows.append(valueRow(listcode7(QStringLiteral("1.0"), record.time.date()), record.time, raw0 / 10.0));
        rows.append(valueRow(listcode7(QStringLiteral("2.0"), record.time.date()), record.time, record.raw1 / 100.0));
    }
    return sorted(rows);
}

// Every event row has the list code of the day's first channel and its one
// code set; a signed model 7 record adds type 170 with parameter1 1.
QStringList tst_OracleExportPostgres::expectedEventRows()
{
    QStringList rows;
    for (const auto &written : m_model14Events) {
        const SModel14Event &event = Model14Events.at(written.second);
        if (event.type < 0)
            continue;
        const double p1 = event.channel.isEmpty() ? event.parameter1 : channelId(event.channel).toDouble();
        rows.append(eventRow(listcode14(QStringLiteral("3.2"), written.first.date()), event.type, p1,
                             event.parameter2, event.parameter3, written.first, 14));
    }
    for (const SSimModel7Record &record : m_sim7->records()) {
        const QString listcode = listcode7(QStringLiteral("1.0"), record.time.date());
        if (!record.isEvent) {
            if (record.signedValues)
                rows.append(eventRow(listcode, 170, 1, 0, 0, record.time, 7));
            continue;
        }
        for (const SModel7Event &event : Model7Events) {
            if (event.event.event != record.event.event || event.type < 0)
                continue;
            const double p1 = event.channel.isEmpty() ? event.parameter1 : channelId(event.channel).toDouble();
            rows.append(eventRow(listcode, event.type, p1, event.parameter2, 0, record.time, 7));
        }
    }
    return sorted(rows);
}

void tst_OracleExportPostgres::simulatorDaysReachTheTables_data()
{
    QTest::addColumn<int>("vng");
    QTest::addColumn<int>("countPoints");
    QTest::addColumn<int>("countBlocks");
    QTest::addColumn<QString>("serverZone");
    QTest::newRow("plain inserts, a batch a day") << 1 << 5000 << 60000 << QString();
    QTest::newRow("package, small batches") << 0 << 7 << 60000 << QString();
    // Every record is handed over on its own: an event arrives without the
    // parameter records that name its codes and channels.
    QTest::newRow("plain inserts, a record a hand-over") << 1 << 5000 << 1 << QString();
    // The rows keep the instruments' local times (the tests run in
    // Europe/Moscow).
    QTest::newRow("server sessions six hours away, plain inserts") << 1 << 5000 << 60000
                                                                   << QStringLiteral("America/Sao_Paulo");
    QTest::newRow("server sessions six hours away, package") << 0 << 7 << 60000 << QStringLiteral("America/Sao_Paulo");
}

void tst_OracleExportPostgres::simulatorDaysReachTheTables()
{
    QFETCH(int, vng);
    QFETCH(int, countPoints);
    QFETCH(int, countBlocks);
    QFETCH(QString, serverZone);
    if (!serverZone.isEmpty())
        QVERIFY(m_db.server().exec(
            QStringLiteral("ALTER ROLE %1 SET timezone = '%2'").arg(m_db.server().userName(), serverZone)));
    QVERIFY2(startExport({{QStringLiteral("vng"), vng},
                          {QStringLiteral("countPoints"), countPoints},
                          {QStringLiteral("countBlocks"), countBlocks}}),
             qPrintable(m_db.error()));
    writeModel14Days(2);
    buildModel7Ring();
    QVERIFY(interviewBoth());
    handOverRest();
    QVERIFY(settle());

    QCOMPARE(m_db.channelRows(), QStringList({QStringLiteral("1.0|<1>|_|_"), QStringLiteral("2.0|<2>|_|_"),
                                              QStringLiteral("3.2|Pressure|_|MPa"), QStringLiteral("5.1|Weight|_|t")}));
    const QStringList values = m_db.valueRows();
    const QStringList expectedValues = expectedValueRows();
    QCOMPARE(values.size(), expectedValues.size());
    QCOMPARE(values, expectedValues);
    QCOMPARE(m_db.eventRows(), expectedEventRows());
    // One list code per serial number, channel, day and code set.
    QCOMPARE(m_db.count(QStringLiteral("listcodes")), 2 * 2 + 2);
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("Insert.txt"))));
}

// Channels of the channel table and list codes already there are the ones
// the rows refer to: no CALL CHANNEL reaches the server, no list code is added.
void tst_OracleExportPostgres::knownChannelsAndListcodesAreReused()
{
    QVERIFY(m_db.server().exec(QStringLiteral(
        "INSERT INTO kvt_channels VALUES (7001, 3, 2, 'Pressure', '_', 'MPa'), (7002, 5, 1, 'Weight', '_', 't'), "
        "(7003, 1, 0, '<1>', '_', '_'), (7004, 2, 0, '<2>', '_', '_')")));
    const QString serial14 = m_instrument14->serialNumber().toHex();
    QVERIFY(m_db.server().exec(
        QStringLiteral("INSERT INTO listcodes VALUES (9001, '%1', 7001, '2024-03-12', 12, 34, 'F2', 'W7', 'K1'), "
                       "(9002, '%1', 7002, '2024-03-12', 12, 34, 'F2', 'W7', 'K1')")
            .arg(serial14)));
    QVERIFY2(startExport({{QStringLiteral("vng"), 1}, {QStringLiteral("countPoints"), 50}}), qPrintable(m_db.error()));
    QCOMPARE(m_exporter->knownChannelCount(), 4);
    writeModel14Days(2);
    buildModel7Ring();
    QVERIFY(interviewBoth());
    handOverRest();
    QVERIFY(settle());

    QCOMPARE(m_db.count(QStringLiteral("channel_calls")), 0);
    QCOMPARE(m_db.count(QStringLiteral("kvt_channels")), 4);
    // The second model 14 day and the model 7 day add theirs.
    QCOMPARE(m_db.count(QStringLiteral("listcodes")), 2 + 2 + 2);
    const QVector<QVariantList> used = m_db.server().rows(QStringLiteral(
        "SELECT DISTINCT listcode_id FROM channels_values WHERE date_time::date = '2024-03-12' ORDER BY 1"));
    QCOMPARE(used, (QVector<QVariantList>{{9001ull}, {9002ull}}));
    QCOMPARE(m_db.valueRows(), expectedValueRows());
    QCOMPARE(m_db.eventRows(), expectedEventRows());
}

// The server goes away once the first day's rows are in and stays away while
// the other days reach the export. Requests that meet no server wait in
// their connections and are sent again: when the export has caught up,
// every row is there once, and nothing was given up to the insert dump.
void tst_OracleExportPostgres::serverOutageLosesAndDoublesNothing()
{
    CDBConnectionOracle::setRetryDelays(kFirstRetryMs, kLongestRetryMs);
    QVERIFY2(startExport({{QStringLiteral("vng"), 1}, {QStringLiteral("countPoints"), 10}}), qPrintable(m_db.error()));
    writeModel14Days(4);
    buildModel7Ring();
    // The first cluster read goes to the export at once; the rest waits in
    // the pending store until handOverRest.
    QVERIFY(interviewBoth());
    OXT_TRY_VERIFY_WITH_TIMEOUT(m_db.count(QStringLiteral("channels_values")) > 0, kSettleMs);
    QVERIFY(m_db.server().stop());
    const COracleLogTail log;
    handOverRest();
    OXT_TRY_VERIFY_WITH_TIMEOUT(
        !log.lines({QStringLiteral(" open()._sqlDb.open(): "), m_db.server().socketFolder()}).isEmpty(), kSettleMs);
    QVERIFY(!m_exporter->isIdle() || !m_exporter->pool()->isIdle());
    QTest::qWait(outageMs());
    QVERIFY2(m_db.server().start(), qPrintable(m_db.error()));
    // A connection tries again at most kLongestRetryMs after its last try.
    QVERIFY(settle(kSettleMs + kLongestRetryMs));

    QCOMPARE(m_db.valueRows(), expectedValueRows());
    QCOMPARE(m_db.eventRows(), expectedEventRows());
    QCOMPARE(m_db.count(QStringLiteral("kvt_channels")), 4);
    QFile dump(m_dir.filePath(QStringLiteral("Insert.txt")));
    QVERIFY(!dump.exists() || dump.size() == 0);
}

void tst_OracleExportPostgres::batchesOnTheirWayAtACrashAreStoredOnce_data()
{
    QTest::addColumn<QString>("uncommitted");
    QTest::newRow("every batch committed") << QString();
    QTest::newRow("none committed") << QStringLiteral("true");
    QTest::newRow("the model 7 day's not committed") << QStringLiteral("date_time::date = '2024-06-01'");
}

// The process dies with every batch on its way: the database has committed
// some or all of them, the journal records none as answered. The next run
// reads the instruments again from the start: the rows of the batches in
// doubt are looked up in the tables, and only those not there are sent.
void tst_OracleExportPostgres::batchesOnTheirWayAtACrashAreStoredOnce()
{
    QFETCH(QString, uncommitted);
    const QString journal = m_dir.filePath(QStringLiteral("ArchiveTakenOracle"));
    QFile::remove(journal);
    const QJsonObject settings{{QStringLiteral("vng"), 1}, {QStringLiteral("countPoints"), 7}};
    QVERIFY2(startExport(settings), qPrintable(m_db.error()));
    m_exporter->openTakenJournal(journal);
    writeModel14Days(2);
    buildModel7Ring();
    QVERIFY(interviewBoth());
    handOverRest();
    QVERIFY(settle());
    m_exporter.reset();
    QCOMPARE(m_db.valueRows(), expectedValueRows());
    // No answer was recorded: the journal keeps only what it wrote as each
    // batch left.
    QFile file(journal);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray kept;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (QJsonDocument::fromJson(line).object().value(QStringLiteral("Sent")).toBool())
            kept += line + '\n';
    }
    file.close();
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(kept);
    file.close();
    if (!uncommitted.isEmpty()) {
        // The condition is the test's own fixed text.
        QVERIFY(m_db.server().exec(QStringLiteral("DELETE FROM channels_values WHERE %1").arg(uncommitted)));
        QVERIFY(m_db.server().exec(
            QStringLiteral("DELETE FROM events WHERE %1").arg(QString(uncommitted).replace("date_time", "pdt"))));
    }

    installDevices(m_device14, m_device7);
    QVERIFY2(startExport(settings), qPrintable(m_db.error()));
    QVERIFY(m_exporter->openTakenJournal(journal));
    QVERIFY(interviewBoth());
    handOverRest();
    QVERIFY(settle());
    const QStringList values = m_db.valueRows();
    const QStringList expectedValues = expectedValueRows();
    QCOMPARE(values.size(), expectedValues.size());
    QCOMPARE(values, expectedValues);
    QCOMPARE(m_db.eventRows(), expectedEventRows());
}

void tst_OracleExportPostgres::eventsTakeTheCodesWrittenBeforeThem_data()
{
    // The field crew's instrument recording every 20 s from the history's
    // start to 20 minutes after it; its work changes at 09:30.
    QTest::addColumn<QDateTime>("historyStart");
    // Each record handed over alone and exported before the next (the
    // countBlocks 1 of a site whose database keeps up), or all in one.
    QTest::addColumn<bool>("alone");
    // Whether the fixture shows the case: a limit event written at 09:30
    // after the key frame of the new codes.
    QTest::addColumn<bool>("limitAtChange");
    const QDateTime start(CodeChangeDay, QTime(9, 28, 20));
    QTest::newRow("from 09:28:20, the limit crossed before the change") << start << true << false;
    QTest::newRow("from 09:28:40, the limit crossed at the change") << start.addSecs(20) << true << true;
    QTest::newRow("from 09:29:40, the limit crossed at the change") << start.addSecs(80) << true << true;
    QTest::newRow("from 09:30:00, the history begins with the new codes") << start.addSecs(100) << true << false;
    QTest::newRow("from 09:29:00, one hand-over") << start.addSecs(40) << false << true;
}

// An event record carries no codes: it takes those of the parameter record
// the instrument wrote before it, also when both have the same time. At
// 09:30 the change-settings event comes before the key frame of work 7 and
// keeps work 3; a limit event the values of that key frame bring comes
// after it and has work 7. The rows are worked out from the simulator's
// records.
void tst_OracleExportPostgres::eventsTakeTheCodesWrittenBeforeThem()
{
    QFETCH(QDateTime, historyStart);
    QFETCH(bool, alone);
    QFETCH(bool, limitAtChange);
    applyFieldProfile(*m_sim14);
    {
        CSimModel14Recorder recorder(m_sim14);
        recorder.schedule = fieldSchedule14();
        recorder.setRhythmMs(20000);
        m_sim14->clockOffsetMs = QDateTime::currentDateTime().msecsTo(historyStart.addSecs(20 * 60));
        recorder.recordHistory(historyStart);
    }
    m_sim14->closeCluster();
    bool limitAfterKeyFrame = false;
    const QList<Model14RecordLayout::SRecord> records =
        Model14RecordLayout::decodeRecords(m_sim14->writtenRecords(), m_sim14->channels.size());
    for (int i = 1; i < records.size(); ++i) {
        limitAfterKeyFrame = limitAfterKeyFrame
                             || (records.at(i).event && (records.at(i).code & 0xFF) == 24
                                 && records.at(i).time == CodeChange && !records.at(i - 1).event
                                 && records.at(i - 1).time == CodeChange && records.at(i - 1).codes.work == 7);
    }
    QCOMPARE(limitAfterKeyFrame, limitAtChange);

    m_holdHandOvers = alone;
    QVERIFY2(startExport({{QStringLiteral("vng"), 1}, {QStringLiteral("countBlocks"), alone ? 1 : 60000}}),
             qPrintable(m_db.error()));
    QVERIFY(m_harness.interview(m_info14, m_device14, m_link14->port(), 200) > 0);
    QVERIFY(!alone || m_heldHandOvers.size() > records.size() / 2);
    QVERIFY(exportHeldOneByOne());
    const QString serial = m_instrument14->serialNumber().toHex();

    QStringList ids;
    for (const SSimChannel &channel : qAsConst(m_sim14->channels))
        ids.append(channelId(QStringLiteral("%1.%2").arg(channel.code & 0xFF).arg(channel.code >> 8)));
    const SModel14Rows expected = model14Rows(m_sim14->writtenRecords(), m_sim14->channels, serial, ids);
    QCOMPARE(expected.unknownEvent, QString());
    QCOMPARE(m_db.eventRows(), expected.events);
    QCOMPARE(m_db.valueRows(), expected.values);
}

QPair<quint64, quint64> tst_OracleExportPostgres::writeRepeatedRecord()
{
    const QDateTime key(FirstModel14Day, QTime(8, 0));
    QList<qint32> state{packed(1234, 2), packed(-25, 1)};
    m_sim14->appendRecord(CSimModel14Records::keyFrameParameters(key, m_sim14->codes, state));
    state[1] = packed(-20, 1);
    m_sim14->appendRecord(CSimModel14Records::deltaParameters(10, {{1, state.at(1)}}, 2));
    state[0] = packed(1240, 2);
    m_sim14->appendRecord(CSimModel14Records::deltaParameters(20, {{0, state.at(0)}}, 2));
    m_sim14->appendRecord(CSimModel14Records::keyFrameParameters(key.addSecs(2), m_sim14->codes, state));
    state[1] = packed(-15, 1);
    m_sim14->appendRecord(CSimModel14Records::deltaParameters(10, {{1, state.at(1)}}, 2));
    m_sim14->closeCluster();
    const QList<CSimModel14::SWritten> written = m_sim14->writtenRecords();
    const auto index = [&](int k) { return (quint64(written.at(k).sector) << 32) | quint64(written.at(k).offset); };
    return {index(2), index(3)};
}

bool tst_OracleExportPostgres::exportHeldOneByOne()
{
    const QString serial = m_instrument14->serialNumber().toHex();
    while (!m_heldHandOvers.isEmpty()) {
        m_exporter->addArchiveData(m_heldHandOvers.takeFirst(), serial, DeviceTypeKvt80Model14);
        if (!settle())
            return false;
    }
    handOverRest();
    return settle();
}

void tst_OracleExportPostgres::repeatedRowsInDoubtAreStoredOnce_data()
{
    // Which of the two records at 08:00:02 the journal leaves in doubt (0 the
    // first, 1 the key frame repeating it), whether the database had
    // committed them all or missed one copy of each of their rows, and
    // whether each record is handed over alone once the one before it is
    // exported (its look-up answered before the next record comes), and
    // whether the day is read once more after that (as a backlog batch and
    // the day read again both bring a record).
    QTest::addColumn<QList<int>>("inDoubt");
    QTest::addColumn<bool>("allCommitted");
    QTest::addColumn<bool>("alone");
    QTest::addColumn<bool>("readTwice");
    QTest::newRow("the first taken, the second in doubt and not committed")
        << QList<int>{1} << false << false << false;
    QTest::newRow("the second in doubt and committed") << QList<int>{1} << true << false << false;
    QTest::newRow("the first in doubt and not committed, the second taken after its look-up")
        << QList<int>{0} << false << true << false;
    QTest::newRow("the first in doubt and committed, the second taken after its look-up")
        << QList<int>{0} << true << true << false;
    QTest::newRow("both in doubt, one committed") << QList<int>{0, 1} << false << true << false;
    QTest::newRow("the second in doubt and committed, the day read twice")
        << QList<int>{1} << true << true << true;
}

// Two records of one instant with the same values give the same rows, and a
// look-up after a crash cannot tell their copies apart: a copy found in the
// table is the doubtful row's only where the table holds more copies than the
// day's taken records and the look-ups before it account for, whichever
// record comes first. Every row is there as often as the records give it.
void tst_OracleExportPostgres::repeatedRowsInDoubtAreStoredOnce()
{
    QFETCH(QList<int>, inDoubt);
    QFETCH(bool, allCommitted);
    QFETCH(bool, alone);
    QFETCH(bool, readTwice);
    const QString journal = m_dir.filePath(QStringLiteral("ArchiveTakenOracle"));
    QFile::remove(journal);
    // A batch a block.
    QJsonObject settings{{QStringLiteral("vng"), 1}, {QStringLiteral("countPoints"), 1}};
    QVERIFY2(startExport(settings), qPrintable(m_db.error()));
    m_exporter->openTakenJournal(journal);
    const QPair<quint64, quint64> repeated = writeRepeatedRecord();
    QVERIFY(m_harness.interview(m_info14, m_device14, m_link14->port(), 200) > 0);
    handOverRest();
    QVERIFY(settle());
    m_exporter.reset();
    const QString serial = m_instrument14->serialNumber().toHex();
    QStringList ids;
    for (const SSimChannel &channel : qAsConst(m_sim14->channels))
        ids.append(channelId(QStringLiteral("%1.%2").arg(channel.code & 0xFF).arg(channel.code >> 8)));
    const SModel14Rows expected = model14Rows(m_sim14->writtenRecords(), m_sim14->channels, serial, ids);
    QCOMPARE(m_db.valueRows(), expected.values);

    // The answers to the batches of the records in doubt were never seen.
    QSet<QString> doubtful;
    for (int k : qAsConst(inDoubt))
        doubtful.insert(QString::number(k == 0 ? repeated.first : repeated.second));
    QFile file(journal);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray kept;
    int dropped = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        bool names = false;
        for (const QJsonValue &block : entry.value(QStringLiteral("Blocks")).toArray())
            names = names || doubtful.contains(block.toArray().at(1).toString());
        if (names && !entry.value(QStringLiteral("Sent")).toBool()) {
            ++dropped;
            continue;
        }
        if (!line.isEmpty())
            kept += line + '\n';
    }
    file.close();
    QCOMPARE(dropped, doubtful.size());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(kept);
    file.close();
    if (!allCommitted) {
        // One copy of each row of that instant is missing.
        QVERIFY(m_db.server().exec(QStringLiteral(
            "DELETE FROM channels_values WHERE id IN (SELECT max(id) FROM channels_values "
            "WHERE date_time = '2024-03-12 08:00:02' GROUP BY listcode_id)")));
    }

    installDevices(m_device14, m_device7);
    settings.insert(QStringLiteral("countBlocks"), alone ? 1 : 60000);
    m_holdHandOvers = alone;
    QVERIFY2(startExport(settings), qPrintable(m_db.error()));
    QVERIFY(m_exporter->openTakenJournal(journal));
    QVERIFY(m_harness.interview(m_info14, m_device14, m_link14->port(), 200) > 0);
    QVERIFY(exportHeldOneByOne());
    if (readTwice) {
        installDevices(m_device14, m_device7);
        QVERIFY(m_harness.interview(m_info14, m_device14, m_link14->port(), 200) > 0);
        QVERIFY(exportHeldOneByOne());
    }
    const QStringList values = m_db.valueRows();
    QCOMPARE(values.size(), expected.values.size());
    QCOMPARE(values, expected.values);
    QCOMPARE(m_db.eventRows(), expected.events);
}

COXTKVT80ArchiveData *
tst_OracleExportPostgres::model14Day(const QList<QPair<quint64, QPair<QTime, QList<qint32>>>> &records)
{
    auto *day = new COXTKVT80ArchiveDataDayItem;
    day->setDate(FirstModel14Day);
    const QList<QPair<quint16, QByteArray>> channels{{0x0203, "Pressure"}, {0x0105, "Weight"}};
    for (int c = 0; c < channels.size(); ++c) {
        auto *info = new COXTKVT80ArchiveDataChannelInfo;
        info->setId(quint16(c));
        info->setName(channels.at(c).second);
        info->setDeviceChannelNumber(channels.at(c).first);
        day->addArchiveDataChannelInfo(info);
    }
    const SKVT80BlockCodes codes{"12", "34", "F2", "K1", "W7"};
    auto *codesInfo = new COXTKVT80ArchiveDataCodesInfo;
    codesInfo->setCodeValue(KVT80CodeBrigade, codes.brigade);
    codesInfo->setCodeValue(KVT80CodeWork, codes.work);
    codesInfo->setCodeValue(KVT80CodeField, codes.field);
    codesInfo->setCodeValue(KVT80CodeCluster, codes.cluster);
    codesInfo->setCodeValue(KVT80CodeWell, codes.well);
    day->addArchiveDataCodesInfo(codesInfo);
    auto *stream = new COXTKVT80ArchiveDataStream;
    stream->setIndex(1);
    for (const auto &record : records) {
        auto *block = new COXTKVT80Model14ArchiveParametersDataBlock;
        block->setIndex(record.first);
        block->setTime(record.second.first);
        block->setCodes(codes);
        QVector<SKVT80Model14ChannelValue> values;
        for (int c = 0; c < record.second.second.size(); ++c) {
            SKVT80Model14ChannelValue value;
            value.channelId = quint16(c);
            value.packed = record.second.second.at(c);
            values.append(value);
        }
        block->setValues(values);
        stream->addArchiveDataBlock(block);
    }
    day->addArchiveDataStream(stream);
    auto *archive = new COXTKVT80ArchiveData;
    archive->setDeviceGuid(m_device14);
    archive->addArchiveDataDayItem(day);
    return archive;
}

namespace {

enum EAlikeSave {
    NoSave,
    SaveBeforeCrash,  // the day's first record read: its entry goes and the journal is written anew
    SaveAfterRestart, // the first record and the twin taken before read, before the day is read again
};

// The read states of a save whose configuration has these sectors of the
// first pass read.
void saveWithRead(COXTDatabaseOracle &exporter, const QString &folder, const QString &serial,
                  const TKVT80ReadedSectors &read)
{
    COXTKVT80Model14ArchiveState state;
    state.setSectorsCount(64);
    state.setSectorsPerCluster(8);
    state.setCurrentArchiveIndex(1);
    state.setReadedSectorsMap(read);
    CArchiveReadCoverage coverage;
    coverage.addDevice(serial, &state);
    QReadWriteLock lock(QReadWriteLock::Recursive);
    QVERIFY(exporter.saveBacklog(QDir(folder).filePath(QStringLiteral("backlog")), &lock, {}));
    exporter.forgetTakenCoveredBy(coverage);
}

} // namespace

void tst_OracleExportPostgres::alikeRowsInDoubtAreStoredOnce_data()
{
    // The twin records, alike in time and every value: the first ends a
    // cluster, the second is the key frame that opens the next one (as an
    // instrument writes it when an event at that time does not fit).
    QTest::addColumn<bool>("secondSentBefore");
    QTest::addColumn<bool>("firstInDoubt");
    QTest::addColumn<bool>("secondInDoubt");
    // How many of the twins' rows of each channel the tables held at the crash.
    QTest::addColumn<int>("stored");
    // A save whose read state has records read lets their entries go.
    QTest::addColumn<int>("save");
    QTest::newRow("one taken, the other in doubt and not stored") << true << true << false << 1 << int(NoSave);
    QTest::newRow("one taken, the other in doubt and stored") << true << true << false << 2 << int(NoSave);
    QTest::newRow("one taken, the other in doubt and not stored, the journal rewritten")
        << true << true << false << 1 << int(SaveBeforeCrash);
    QTest::newRow("one taken, the other in doubt and not stored, the taken one read at a save after the restart")
        << true << true << false << 1 << int(SaveAfterRestart);
    QTest::newRow("both in doubt, one stored") << true << true << true << 1 << int(NoSave);
    QTest::newRow("both in doubt, neither stored") << true << true << true << 0 << int(NoSave);
    QTest::newRow("both in doubt, both stored") << true << true << true << 2 << int(NoSave);
    QTest::newRow("one in doubt and not stored, the other new after the restart")
        << false << true << false << 0 << int(NoSave);
    QTest::newRow("one in doubt and stored, the other new after the restart") << false << true << false << 1 << int(NoSave);
}

// Two records alike to the tenth of a second and in every value give rows
// that the tables cannot tell apart. After a crash with one of them, or
// both, in doubt, each is there exactly as often as it was recorded,
// whatever the tables held of them: a look-up counts the rows the journal
// names as taken of that day.
void tst_OracleExportPostgres::alikeRowsInDoubtAreStoredOnce()
{
    QFETCH(bool, secondSentBefore);
    QFETCH(bool, firstInDoubt);
    QFETCH(bool, secondInDoubt);
    QFETCH(int, stored);
    QFETCH(int, save);
    const QString journal = m_dir.filePath(QStringLiteral("ArchiveTakenOracle"));
    QFile::remove(journal);
    const QList<qint32> twin{packed(4640, 1), packed(857, 2)};
    const quint64 first = (quint64(23) << 32) | 491;
    const quint64 second = quint64(24) << 32;
    QList<QPair<quint64, QPair<QTime, QList<qint32>>>> records{
        {quint64(1) << 32, {QTime(7, 0, 0), {packed(4000, 1), packed(800, 2)}}},
        {(quint64(23) << 32) | 476, {QTime(7, 27, 20), {packed(4600, 1), packed(850, 2)}}},
        {first, {QTime(7, 27, 40), twin}},
        {second, {QTime(7, 27, 40), twin}},
        {(quint64(24) << 32) | 47, {QTime(7, 28, 0), {packed(4700, 1), packed(860, 2)}}},
    };
    QStringList expected;
    for (const auto &record : records) {
        const QDateTime time(FirstModel14Day, record.second.first);
        expected.append(valueRow(listcode14(QStringLiteral("3.2"), FirstModel14Day), time,
                                 model14Value(record.second.second.at(0))));
        expected.append(valueRow(listcode14(QStringLiteral("5.1"), FirstModel14Day), time,
                                 model14Value(record.second.second.at(1))));
    }
    expected = sorted(expected);
    // A batch a record on one connection.
    const QJsonObject settings{{QStringLiteral("vng"), 1}, {QStringLiteral("countPoints"), 1},
                               {QStringLiteral("countConnections"), 1}};
    const QString serial = m_instrument14->serialNumber().toHex();
    QVERIFY2(startExport(settings), qPrintable(m_db.error()));
    m_exporter->openTakenJournal(journal);
    auto before = records;
    if (!secondSentBefore)
        before.removeAt(3);
    m_exporter->addArchiveData(model14Day(before), serial, DeviceTypeKvt80Model14);
    QVERIFY(settle());
    if (save == SaveBeforeCrash) {
        const int taken = m_exporter->takenBlockCount();
        saveWithRead(*m_exporter, m_dir.path(), serial, {QPoint(1, 1)});
        QCOMPARE(m_exporter->takenBlockCount(), taken - 1);
    }
    m_exporter.reset();

    // The crash: the answers of the batches in doubt never reached the
    // journal (their lines stay as they left), and the tables hold what the
    // row says of the twins.
    QSet<QString> unanswered;
    if (firstInDoubt)
        unanswered.insert(QString::number(first));
    if (secondInDoubt)
        unanswered.insert(QString::number(second));
    QFile file(journal);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray kept;
    for (const QByteArray &line : file.readAll().split('\n')) {
        QJsonObject entry = QJsonDocument::fromJson(line).object();
        const QString block = entry.value(QStringLiteral("Blocks")).toArray().at(0).toArray().at(1).toString();
        if (entry.isEmpty())
            continue;
        if (!unanswered.contains(block)) {
            kept += line + '\n';
            continue;
        }
        entry.remove(QStringLiteral("Rows"));
        entry.insert(QStringLiteral("Sent"), true);
        kept += QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';
    }
    file.close();
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(kept);
    file.close();
    const int twinsBefore = secondSentBefore ? 2 : 1;
    for (int k = stored; k < twinsBefore; ++k) {
        QVERIFY(m_db.server().exec(QStringLiteral(
            "DELETE FROM channels_values WHERE ctid IN (SELECT DISTINCT ON (listcode_id) ctid FROM channels_values "
            "WHERE date_time = '2024-03-12 07:27:40')")));
    }
    QCOMPARE(m_db.server().value(QStringLiteral("SELECT count(*) FROM channels_values WHERE date_time = "
                                                "'2024-03-12 07:27:40'"))
                 .toInt(),
             2 * stored);

    // The next run reads the whole day again.
    QVERIFY2(startExport(settings), qPrintable(m_db.error()));
    QVERIFY(m_exporter->openTakenJournal(journal));
    QCOMPARE(m_exporter->doubtfulBlockCount(), int(firstInDoubt) + int(secondInDoubt));
    auto again = records;
    if (save == SaveAfterRestart) {
        // The day's rows in doubt keep its entries.
        const int taken = m_exporter->takenBlockCount();
        saveWithRead(*m_exporter, m_dir.path(), serial, {QPoint(1, 1), QPoint(24, 24)});
        QCOMPARE(m_exporter->takenBlockCount(), taken);
        again.removeAt(3);
    }
    // What a save's read state has read is not read again.
    if (save != NoSave)
        again.removeFirst();
    m_exporter->addArchiveData(model14Day(again), serial, DeviceTypeKvt80Model14);
    QVERIFY(settle());
    const QStringList values = m_db.valueRows();
    QCOMPARE(values.size(), expected.size());
    QCOMPARE(values, expected);
    QCOMPARE(m_exporter->doubtfulBlockCount(), 0);
}

QTEST_GUILESS_MAIN(tst_OracleExportPostgres)
#include "tst_oracleexportpostgres.moc"
