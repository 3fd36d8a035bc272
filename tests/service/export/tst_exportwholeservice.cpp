// The archive export end to end, as a site runs it: the service program
// (oxt-service-standin, the service with its export's connections reaching a
// private PostgreSQL server that holds the central database's stand-in
// schema), a simulated model 14 recording realistic hours (a record every
// 20 s, the crew's codes changing by the time of day, limit and alarm events)
// added over the wire by a manager after the start. The rows expected on the
// server are decoded here from the records the simulator wrote, by the
// record layout and the rules for value and event rows, never from the
// service. The hours end at a time of the test's own, not at the clock's:
// where a cluster ends and which events fall on a change of codes follow
// from where the hours lie in the day.

#include "eventwait.h"
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

#include "hangbound.h"
#include "kernelharness.h"
#include "loopbackdispatcher.h"
#include "model14rows.h"
#include "oraclestandin.h"
#include "processmemory.h"
#include "serviceprocess.h"

#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "model/device.h"
#include "model/messagecatalogue.h"
#include "model/messagefactory.h"
#include "model/stuff.h"
#include "model/system.h"
#include "simfieldprofile.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "simmodel14.h"
#include "simrecorder.h"

using namespace OXTCore;
using namespace OXTSim;
using namespace OXTTest;

namespace {

// Bounds a hang only: reading the archive and exporting it take seconds.
constexpr int kExportMs = 150000;
// How often a wait for rows looks: each look is a query on the server, and
// the default tick had it parse and count hundreds of times a second while
// the export runs for a minute; a tenth of a second is nothing to the waits.
constexpr int kLookMs = 100;
// How often a wait for the share of rows at which the service is killed looks.
constexpr int kKillLookMs = 5;
// The export timer's minute in these runs, and its checkTimeout (minutes).
constexpr int kMinuteMs = 3000;
constexpr int kCheckMinutes = 1;

// The end of the hours the instruments recorded, unless a case names its
// own: a morning's work changes, no event on a change of codes and no key
// frame repeating the record before it at a cluster's start.
const QDateTime HistoryEnd(QDate(2024, 5, 14), QTime(12, 0));
// Hours in which the cluster that starts at 12:37:40 opens with a key frame
// repeating the record before it: the two give the same rows.
const QDateTime RepeatedRecordEnd(QDate(2024, 5, 14), QTime(14, 20));

// How long the database refuses the service's login in the wrong-password
// case (a site's ten minutes, shortened): OXT_REFUSED_SECONDS, 30 by default.
// The service tries again every 50 ms, so that is hundreds of refused logins.
int refusedMs()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("OXT_REFUSED_SECONDS", &ok);
    return (ok && seconds > 0 ? seconds : 30) * 1000;
}

enum EScenario {
    Plain,                  // the rows arrive
    SecondInstrumentLater,  // a second instrument is added once the first one's rows are in
    RestartWhileBatchWaits, // the service stops while batches wait for the database
    ServerZone,             // the server's sessions are in another time zone
    RefusedLogin,           // the database refuses the login for a while
    KilledAfterCommits,     // SIGKILL once part of the rows are committed, then a start on the same data
    KilledWhileRead,        // SIGKILL with no save since the reading began, while batches are on their way
};

// The configuration file as a save leaves it: each save puts a new file in
// place (a new inode), so a replaced file shows a save that came after.
QPair<quint64, qint64> fileIdentity(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {0, 0};
    return {quint64(status.st_ino), qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

// Nothing of the export is on its way to the database: every block the
// journal of taken rows names as sent is named as taken too.
bool nothingInFlight(const QString &journal)
{
    QFile file(journal);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    QSet<QString> sent, taken;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        const QString day = entry.value(QStringLiteral("SerialNumber")).toString() + QLatin1Char('|')
                            + entry.value(QStringLiteral("Date")).toString();
        for (const QJsonValue &block : entry.value(QStringLiteral("Blocks")).toArray()) {
            const QString key = day + QLatin1Char('|') + block.toArray().at(0).toString() + QLatin1Char('|')
                                + block.toArray().at(1).toString();
            (entry.value(QStringLiteral("Sent")).toBool() ? sent : taken).insert(key);
        }
    }
    return sent.subtract(taken).isEmpty();
}

// One simulated model 14 on its rig, listening for the service's poller:
// the hours before the end recorded, its clock going on from the end.
struct SInstrument
{
    SInstrument(quint16 serial, int hours, const QDateTime &end)
    {
        instrument.setAddress(1);
        SSimSerialNumber number;
        number.serial = serial;
        instrument.setSerialNumber(number);
        applyFieldProfile(model);
        recorder.schedule = fieldSchedule14();
        recorder.setRhythmMs(20000);
        model.clockOffsetMs = QDateTime::currentDateTime().msecsTo(end);
        recorder.recordHistory(end.addSecs(-3600 * hours));
        // The poller reads a sector once it is complete: the hours end
        // with their cluster, as when the instrument moves on to a new one.
        model.closeCluster();
        link.listen(QHostAddress::LocalHost, 0);
    }

    QString serialText() const { return instrument.serialNumber().toHex(); }

    CSimInstrument instrument;
    CSimModel14 model{&instrument, 1024, 8};
    CSimModel14Recorder recorder{&model};
    CSimTcpListenLink link{&instrument};
};

// A table held by a session of the test's own in a transaction: others read
// it, but a statement writing to it waits until the hold ends.
class CTableHold
{
public:
    CTableHold(CPostgresServer &server, const QString &table) : m_table(table)
    {
        QSqlDatabase session = server.addSession(sessionName(), server.databaseName());
        // The table name is the test's own fixed text.
        m_held = session.open() && session.transaction()
                 && QSqlQuery(session).exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(table));
        if (!m_held)
            m_error = session.lastError().text();
        QSqlQuery pid(session);
        if (m_held && pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next())
            m_pid = pid.value(0).toLongLong();
    }
    ~CTableHold()
    {
        {
            QSqlDatabase session = QSqlDatabase::database(sessionName(), false);
            session.rollback();
            session.close();
        }
        QSqlDatabase::removeDatabase(sessionName());
    }
    CTableHold(const CTableHold &) = delete;
    CTableHold &operator=(const CTableHold &) = delete;

    bool isHeld() const { return m_held && m_pid > 0; }
    QString error() const { return m_error; }
    qint64 pid() const { return m_pid; }
    // Sessions waiting for the table.
    int waitingSessions() const
    {
        QSqlQuery query(QSqlDatabase::database(sessionName(), false));
        if (!query.exec(QStringLiteral("SELECT count(*) FROM pg_locks WHERE relation = '%1'::regclass AND NOT granted")
                            .arg(m_table))
            || !query.next())
            return 0;
        return query.value(0).toInt();
    }

private:
    // One session per table, so that two tables can be held at once.
    QString sessionName() const { return QStringLiteral("table-hold-") + m_table; }

    QString m_table;
    QString m_error;
    qint64 m_pid = 0;
    bool m_held = false;
};

} // namespace

class tst_ExportWholeService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyRecordedRowOnce_data();
    void everyRecordedRowOnce();

private:
    bool startService(const QJsonObject &settings);
    QUuid addDevice(const SInstrument &instrument);
    // A manager renames the device; true once the service has told it so.
    bool renameDevice(const QUuid &device);
    // SIGKILL once the value table holds each share (percent) of the rows;
    // the service is started again after each, on the same data.
    void killWhileRead(SInstrument &instrument, const QUuid &device, const QList<int> &shares,
                       bool changeAfterRestart, const QJsonObject &settings, int expectedValues);
    // The four channels are registered (event rows name their ids).
    bool waitForChannels()
    {
        return OXTTest::waitFor([this] { return m_db.count(QStringLiteral("kvt_channels")) >= 4; }, kExportMs,
                                kLookMs);
    }
    // Waits until the tables hold at least the expected rows.
    bool waitForRows(int values, int events, int timeoutMs);
    void expectRows(const SInstrument &instrument, QStringList &values, QStringList &events);
    QString channelId(int position);
    QStringList expectedChannels() const;
    qint64 serviceMemory() const { return statusBytes(m_service->processId(), "VmRSS:"); }

    QTemporaryDir m_configFolder;
    COracleStandIn m_db;
    std::unique_ptr<CServiceProcess> m_service;
};

void tst_ExportWholeService::initTestCase()
{
    const QString reason = COracleStandIn::unavailableReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
    QVERIFY(m_configFolder.isValid());
    QVERIFY2(m_db.start(), qPrintable(m_db.error()));
}

void tst_ExportWholeService::init()
{
    QVERIFY2(m_db.resetSchema(), qPrintable(m_db.error()));
    QFile::remove(QDir(m_configFolder.path()).filePath(QStringLiteral("Insert.txt")));
}

void tst_ExportWholeService::cleanup()
{
    if (m_service)
        m_service->stop();
    m_service.reset();
    m_db.server().exec(QStringLiteral("ALTER ROLE %1 PASSWORD '%2'; ALTER ROLE %1 RESET timezone;")
                           .arg(m_db.server().userName(), m_db.server().password()));
}

bool tst_ExportWholeService::startService(const QJsonObject &settings)
{
    QJsonObject all{{QStringLiteral("path"), m_configFolder.path()},
                    {QStringLiteral("vng"), 1},
                    {QStringLiteral("checkTimeout"), kCheckMinutes}};
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        all.insert(it.key(), it.value());
    if (!COracleStandIn::writeConfiguration(m_configFolder.path(), m_db.configuration(all)))
        return false;
    if (!m_service) {
        m_service = std::make_unique<CServiceProcess>(QStringLiteral(OXT_STANDIN_SERVICE));
        m_service->setEnvironment(QStringLiteral("OXT_ORACLE_CONFIG_DIR"), m_configFolder.path());
        m_service->setEnvironment(QStringLiteral("OXT_EXPORT_MINUTE_MS"), QString::number(kMinuteMs));
        m_service->setEnvironment(QStringLiteral("OXT_EXPORT_RETRY_MS"), QStringLiteral("50"));
    }
    return m_service->start();
}

// A manager adds the instrument, reached over TCP and polled.
QUuid tst_ExportWholeService::addDevice(const SInstrument &instrument)
{
    std::unique_ptr<CClientConversation> client(
        loginToService(m_service->clientsPort(), CServiceProcess::adminLogin(), CServiceProcess::adminPassword()));
    if (!client)
        return QUuid();
    const auto *project = objectCast<COXTSystem>(client->first(3)->object(2));
    if (!project || !project->stuffHolder() || project->stuffHolder()->subdivisions().isEmpty())
        return QUuid();
    COXTDevice *device = newPolledModel14Device(project->stuffHolder()->subdivisions().firstKey(), instrument.link.port());
    const QUuid guid = device->objectGuid();
    client->send(createAddDeviceMessage(device));
    return client->waitFor(7, kHangMs) ? guid : QUuid();
}

bool tst_ExportWholeService::renameDevice(const QUuid &device)
{
    std::unique_ptr<CClientConversation> client(
        loginToService(m_service->clientsPort(), CServiceProcess::adminLogin(), CServiceProcess::adminPassword()));
    if (!client)
        return false;
    COXTMessage *message = createChangeMessage(RouteToAllClients, OperationEditDeviceParameters);
    message->appendObject(new COXTChangeInfo(device, COXTDevice::ClassID, COXTDevice::DeviceNamePropertyId,
                                             QStringLiteral("Rig renamed")));
    client->send(message);
    return client->waitFor(MsgChange, kHangMs);
}

// The instrument falls silent at each kill and answers again only once the
// started service has saved its configuration (2 s after a start that read
// a backlog, or after a change): the reading starts again from a save that
// came after the restart.
void tst_ExportWholeService::killWhileRead(SInstrument &instrument, const QUuid &device, const QList<int> &shares,
                                           bool changeAfterRestart, const QJsonObject &settings, int expectedValues)
{
    const QString configuration = m_service->serviceFolder(QStringLiteral("Configurations/ServerConfiguration"));
    const auto saved = fileIdentity(configuration);
    for (int k = 0; k < shares.size(); ++k) {
        const int target = expectedValues * shares.at(k) / 100;
        // Looked at often: the last hand-overs of a reading come fast.
        QVERIFY(OXTTest::waitFor([&] { return m_db.count(QStringLiteral("channels_values")) >= target; }, kExportMs,
                                 kKillLookMs));
        instrument.instrument.setSilent(true);
        m_service->process().kill();
        QVERIFY(m_service->process().waitForFinished(kExportMs));
        if (k == 0)
            QVERIFY2(fileIdentity(configuration) == saved, "the configuration was saved while the instrument was read");
        const int committed = m_db.count(QStringLiteral("channels_values"));
        qInfo() << "killed with" << committed << "of" << expectedValues << "values in";
        QVERIFY2(committed < expectedValues, "every row was in before the kill");
        const auto beforeStart = fileIdentity(configuration);
        QVERIFY(startService(settings));
        if (changeAfterRestart)
            QVERIFY(renameDevice(device));
        QVERIFY2(OXTTest::waitFor([&] { return fileIdentity(configuration) != beforeStart; }, kExportMs, kLookMs),
                 "the started service did not save its configuration");
        instrument.instrument.setSilent(false);
    }
}

namespace {

// Rows are counted, not collected: a row the instrument recorded twice (two
// records alike to the tenth of a second and in every value) stored once is
// a lost row, and one recorded once stored twice a doubled one.
int reportDifference(const QString &kind, const QStringList &stored, const QStringList &expected)
{
    QMap<QString, QPair<int, int>> counts; // row: stored, recorded
    for (const QString &row : stored)
        ++counts[row].first;
    for (const QString &row : expected)
        ++counts[row].second;
    int differing = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it->first == it->second)
            continue;
        if (differing++ < 10)
            qWarning().noquote() << kind << "stored" << it->first << "times, recorded" << it->second << "times:"
                                 << it.key();
    }
    if (differing > 10)
        qWarning().noquote() << differing - 10 << "more" << kind << "rows differ";
    return differing;
}

} // namespace

bool tst_ExportWholeService::waitForRows(int values, int events, int timeoutMs)
{
    return OXTTest::waitFor(
        [&] {
            return m_db.count(QStringLiteral("channels_values")) >= values
                   && m_db.count(QStringLiteral("events")) >= events;
        },
        timeoutMs, kLookMs);
}

QString tst_ExportWholeService::channelId(int position)
{
    return m_db.server()
        .value(QStringLiteral("SELECT id FROM kvt_channels WHERE code = ? AND num = 0"), {position + 1})
        .toString();
}

// The field profile's channels: codes 1 to 4, "name, unit" in the table.
QStringList tst_ExportWholeService::expectedChannels() const
{
    CSimInstrument instrument;
    CSimModel14 model(&instrument);
    applyFieldProfile(model);
    QStringList rows;
    for (const SSimChannel &channel : model.channels) {
        const QStringList parts = channel.text.split(QLatin1Char(','));
        rows.append(QStringLiteral("%1.%2|%3|_|%4")
                        .arg(channel.code & 0xFF)
                        .arg(channel.code >> 8)
                        .arg(parts.value(0).trimmed(), parts.value(1).trimmed()));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The rows the simulator's records give (model14rows.h).
void tst_ExportWholeService::expectRows(const SInstrument &instrument, QStringList &values, QStringList &events)
{
    const SModel14Rows rows = model14Rows(instrument.model.writtenRecords(), instrument.model.channels,
                                          instrument.serialText(),
                                          {channelId(0), channelId(1), channelId(2), channelId(3)});
    QVERIFY2(rows.unknownEvent.isEmpty(), qPrintable(QStringLiteral("the simulator wrote an event this test does "
                                                                    "not know: %1")
                                                         .arg(rows.unknownEvent)));
    values += rows.values;
    events += rows.events;
}

void tst_ExportWholeService::everyRecordedRowOnce_data()
{
    QTest::addColumn<int>("countBlocks");
    QTest::addColumn<int>("countPoints");
    QTest::addColumn<int>("scenario");
    // KilledWhileRead: the shares of the rows in at each kill, and whether a
    // change comes right after each restart.
    QTest::addColumn<QList<int>>("kills");
    QTest::addColumn<bool>("changeAfterRestart");
    QTest::addColumn<QDateTime>("historyEnd");
    QTest::newRow("countBlocks 1") << 1 << 100 << int(Plain) << QList<int>() << false << HistoryEnd;
    // Every record alone: at 09:30 the key frame of work 7 and, right
    // after it, a limit crossed by its values (the channels' states start
    // from the first record, at 09:29); the hours across midnight.
    QTest::newRow("countBlocks 1, a limit crossed at the key frame of new codes")
        << 1 << 100 << int(Plain) << QList<int>() << false << QDateTime(QDate(2024, 5, 16), QTime(18, 29));
    QTest::newRow("countBlocks 1, the hours across midnight")
        << 1 << 100 << int(Plain) << QList<int>() << false << QDateTime(QDate(2024, 5, 15), QTime(3, 0));
    QTest::newRow("countBlocks 500") << 500 << 100 << int(Plain) << QList<int>() << false << HistoryEnd;
    QTest::newRow("countBlocks above the archive's size")
        << 60000 << 5000 << int(Plain) << QList<int>() << false << HistoryEnd;
    QTest::newRow("device added while the service runs")
        << 60000 << 5000 << int(SecondInstrumentLater) << QList<int>() << false << HistoryEnd;
    QTest::newRow("service restarted while a batch waits")
        << 60000 << 1 << int(RestartWhileBatchWaits) << QList<int>() << false << HistoryEnd;
    QTest::newRow("server time zone other than the service's")
        << 500 << 500 << int(ServerZone) << QList<int>() << false << HistoryEnd;
    QTest::newRow("login refused for a while")
        << 500 << 500 << int(RefusedLogin) << QList<int>() << false << HistoryEnd;
    QTest::newRow("killed by SIGKILL after part of the rows were committed")
        << 1 << 1 << int(KilledAfterCommits) << QList<int>() << false << HistoryEnd;
    // The device is saved before its instrument answers, and nothing is
    // saved while it is read; batches of 20 rows on four connections.
    QTest::newRow("no save since the reading began, killed at 20 %")
        << 1 << 20 << int(KilledWhileRead) << QList<int>{20} << false << HistoryEnd;
    QTest::newRow("no save since the reading began, killed at 50 %")
        << 1 << 20 << int(KilledWhileRead) << QList<int>{50} << false << HistoryEnd;
    QTest::newRow("no save since the reading began, killed at 80 %")
        << 1 << 20 << int(KilledWhileRead) << QList<int>{80} << false << HistoryEnd;
    // One of the two records alike may be in doubt at the kill.
    QTest::newRow("killed at 50 %, a record repeated by a cluster's key frame")
        << 1 << 20 << int(KilledWhileRead) << QList<int>{50} << false << RepeatedRecordEnd;
    QTest::newRow("killed at 50 %, a change right after the restart")
        << 1 << 20 << int(KilledWhileRead) << QList<int>{50} << true << HistoryEnd;
    QTest::newRow("killed five times in a row")
        << 1 << 20 << int(KilledWhileRead) << QList<int>{15, 30, 45, 60, 75} << false << HistoryEnd;
}

void tst_ExportWholeService::everyRecordedRowOnce()
{
    QFETCH(int, countBlocks);
    QFETCH(int, countPoints);
    QFETCH(int, scenario);
    QFETCH(QList<int>, kills);
    QFETCH(bool, changeAfterRestart);
    QFETCH(QDateTime, historyEnd);
    const QString user = m_db.server().userName();
    const QString password = m_db.server().password();
    if (scenario == ServerZone) {
        // Six hours from the tests' Europe/Moscow.
        QVERIFY(m_db.server().exec(QStringLiteral("ALTER ROLE %1 SET timezone = 'America/Sao_Paulo'").arg(user)));
    }
    if (scenario == RefusedLogin)
        QVERIFY(m_db.server().exec(QStringLiteral("ALTER ROLE %1 PASSWORD 'not-%2'").arg(user, password)));
    // The service writes its Oracle log beside its program.
    const COracleLogTail log(QFileInfo(QStringLiteral(OXT_STANDIN_SERVICE)).absolutePath()
                             + QStringLiteral("/Logs/Oracle.log"));
    QJsonObject settings{{QStringLiteral("countBlocks"), countBlocks}, {QStringLiteral("countPoints"), countPoints}};
    if (scenario == RestartWhileBatchWaits || scenario == KilledAfterCommits)
        settings.insert(QStringLiteral("countConnections"), 1);
    if (scenario == KilledWhileRead)
        settings.insert(QStringLiteral("countConnections"), 4);
    QVERIFY(startService(settings));

    SInstrument first(0x1201, 9, historyEnd);
    first.instrument.setSilent(scenario == KilledWhileRead);
    const QUuid firstDevice = addDevice(first);
    QVERIFY(!firstDevice.isNull());
    QStringList values, events;
    std::unique_ptr<SInstrument> second;
    if (scenario == SecondInstrumentLater) {
        QVERIFY(waitForChannels());
        expectRows(first, values, events);
        QVERIFY(waitForRows(values.size(), events.size(), kExportMs));
        second = std::make_unique<SInstrument>(0x1202, 3, historyEnd);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!addDevice(*second).isNull());
        expectRows(*second, values, events);
        QVERIFY(waitForRows(values.size(), events.size(), kExportMs));
        // Read and handed over at the timer's next rounds, with no restart
        // (the bound leaves the reading of three hours ample time).
        qInfo() << "the second instrument's rows were in after" << clock.elapsed() << "ms";
        QVERIFY(clock.elapsed() < 20 * kCheckMinutes * kMinuteMs);
    }

    if (scenario == RestartWhileBatchWaits) {
        // The first record goes on its own; the rest of the hours come in
        // one hand-over or several (a loaded machine reads the instrument
        // slower), each day of them as single-block batches.
        QVERIFY(OXTTest::waitFor([&] { return m_db.count(QStringLiteral("channels_values")) > 100; }, kExportMs));
        QVERIFY(waitForChannels());
        {
            // The cut must come while a batch is on its way: between two
            // hand-overs every batch may have been stored already, and what
            // waits then is a day still to be cut into batches. A session of
            // the test's holds the value table, so the next value batch stops
            // at it; once it waits there the database goes away for the
            // service: its sessions are cut (the batch's with it, so that
            // batch has to be sent again), and it takes no new login until
            // after the restart.
            CTableHold hold(m_db.server(), QStringLiteral("channels_values"));
            QVERIFY2(hold.isHeld(), qPrintable(hold.error()));
            QVERIFY2(OXTTest::waitFor([&] { return hold.waitingSessions() > 0; }, kExportMs, kLookMs),
                     "no value batch reached the database");
            QVERIFY(m_db.server().exec(
                QStringLiteral("ALTER ROLE %1 PASSWORD 'not-%2'; SELECT pg_terminate_backend(pid) "
                               "FROM pg_stat_activity WHERE usename = '%1' AND pid <> pg_backend_pid() AND pid <> %3")
                    .arg(user, password)
                    .arg(hold.pid())));
            // The hold ends once the batch's session is gone, never granted.
            QVERIFY(OXTTest::waitFor([&] { return hold.waitingSessions() == 0; }, kExportMs, kLookMs));
        }
        QVERIFY(OXTTest::waitFor(
            [&] {
                return !log.lines({QStringLiteral(" open()._sqlDb.open(): "), m_db.server().socketFolder()}).isEmpty();
            },
            kExportMs));
        expectRows(first, values, events);
        QVERIFY2(m_db.count(QStringLiteral("channels_values")) < values.size(), "every row was in before the stop");
        QCOMPARE(m_service->stop(), 0);
        // Batches were waiting: the stop wrote them into the backlog.
        QFile backlog(m_service->serviceFolder(QStringLiteral("DBData/ArchiveUnsavedDataOracle")));
        QVERIFY(backlog.open(QIODevice::ReadOnly));
        const QJsonObject saved = QJsonDocument::fromJson(backlog.readAll()).object();
        const QJsonArray batches = saved.value(QStringLiteral("Batches")).toArray();
        qInfo() << batches.size() << "batches and" << saved.value(QStringLiteral("Days")).toArray().size()
                << "days waited at the stop";
        QVERIFY(!batches.isEmpty());
        backlog.close();
        QVERIFY(m_db.server().exec(QStringLiteral("ALTER ROLE %1 PASSWORD '%2'").arg(user, password)));
        QVERIFY(startService(settings));
    }

    if (scenario == KilledAfterCommits) {
        // Once the first rows are in, a session of the test's holds the
        // value table, so that what is left waits at the export while the
        // device's addition is saved: the configuration with read positions
        // past the rows still to come, and beside it the export's backlog.
        // countPoints 1 makes a batch of every record, events apart.
        QVERIFY(OXTTest::waitFor([&] { return m_db.count(QStringLiteral("channels_values")) > 100; }, kExportMs));
        QVERIFY(waitForChannels());
        const QString backlog = m_service->serviceFolder(QStringLiteral("DBData/ArchiveUnsavedDataOracle"));
        auto hold = std::make_unique<CTableHold>(m_db.server(), QStringLiteral("channels_values"));
        QVERIFY2(hold->isHeld(), qPrintable(hold->error()));
        QVERIFY(OXTTest::waitFor(
            [&] {
                return QFileInfo::exists(
                           m_service->serviceFolder(QStringLiteral("Configurations/ServerConfiguration")))
                       && QFileInfo::exists(backlog);
            },
            kExportMs));
        const int savedValues = m_db.count(QStringLiteral("channels_values"));
        // Then the database takes more of it, recorded by the export only,
        // until the export's one connection waits at the event table, held
        // now, with an event batch it has not taken: the kill cannot fall
        // between a commit and its answer, every batch before that one was
        // answered before it left.
        auto eventsHold = std::make_unique<CTableHold>(m_db.server(), QStringLiteral("events"));
        QVERIFY2(eventsHold->isHeld(), qPrintable(eventsHold->error()));
        hold.reset();
        QVERIFY2(OXTTest::waitFor([&] { return eventsHold->waitingSessions() > 0; }, kExportMs, kLookMs),
                 "no event batch reached the database");
        const int committedValues = m_db.count(QStringLiteral("channels_values"));
        const int committedEvents = m_db.count(QStringLiteral("events"));
        m_service->process().kill();
        QVERIFY(m_service->process().waitForFinished(kExportMs));
        // Its sessions go with it, the waiting batch uncommitted.
        QVERIFY(m_db.server().exec(
            QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '%1' "
                           "AND pid <> pg_backend_pid() AND pid <> %2")
                .arg(user)
                .arg(eventsHold->pid())));
        QVERIFY(OXTTest::waitFor([&] { return eventsHold->waitingSessions() == 0; }, kExportMs, kLookMs));
        eventsHold.reset();
        expectRows(first, values, events);
        qInfo() << savedValues << "values were in at the save," << committedValues << "values and" << committedEvents
                << "events of" << values.size() << "and" << events.size() << "at the kill";
        QVERIFY2(committedValues < values.size(), "every row was in before the kill");
        QVERIFY(startService(settings));
    }

    if (scenario == KilledWhileRead) {
        // The device's addition is saved, with its read state from before
        // the reading and the export's backlog beside it; then the
        // instrument answers.
        const QString configuration = m_service->serviceFolder(QStringLiteral("Configurations/ServerConfiguration"));
        const QString backlog = m_service->serviceFolder(QStringLiteral("DBData/ArchiveUnsavedDataOracle"));
        const QByteArray guid = firstDevice.toString(QUuid::WithoutBraces).toLatin1();
        QVERIFY(OXTTest::waitFor(
            [&] {
                QFile file(configuration);
                return QFileInfo::exists(backlog) && file.open(QIODevice::ReadOnly) && file.readAll().contains(guid);
            },
            kExportMs, kLookMs));
        first.instrument.setSilent(false);
        QVERIFY(waitForChannels());
        expectRows(first, values, events);
        killWhileRead(first, firstDevice, kills, changeAfterRestart, settings, values.size());
        if (QTest::currentTestFailed())
            return;
    }

    if (scenario == RefusedLogin) {
        // The archive is read and handed over meanwhile; the service's
        // resident size is taken once the first refusals are logged and at
        // the end of the refused time.
        const QStringList refusal{QStringLiteral(" open()._sqlDb.open(): "), m_db.server().socketFolder()};
        QVERIFY(OXTTest::waitFor([&] { return !log.lines(refusal).isEmpty(); }, kExportMs));
        QElapsedTimer clock;
        clock.start();
        // The refused time is the case itself, not a wait for an event.
        QVERIFY(OXTTest::waitFor([&] { return clock.elapsed() >= refusedMs() / 4; }, refusedMs()));
        const qint64 before = serviceMemory();
        const int refusalsBefore = log.lines(refusal).size();
        QVERIFY(OXTTest::waitFor([&] { return clock.elapsed() >= refusedMs(); }, 2 * refusedMs()));
        const qint64 after = serviceMemory();
        const int refusals = log.lines(refusal).size() - refusalsBefore;
        qInfo() << "resident" << before / 1024 << "KiB, then" << after / 1024 << "KiB after" << refusals
                << "more refused logins";
        QVERIFY2(refusals >= 100, qPrintable(QStringLiteral("only %1 refused logins").arg(refusals)));
        if (!sanitizerBuilt(m_service->processId()))
            QVERIFY2(after - before < 4 * 1024 * 1024,
                     qPrintable(QStringLiteral("the service grew by %1 KiB").arg((after - before) / 1024)));
        QCOMPARE(m_db.count(QStringLiteral("channels_values")), 0);
        QVERIFY(m_db.server().exec(QStringLiteral("ALTER ROLE %1 PASSWORD '%2'").arg(user, password)));
    }

    if (values.isEmpty()) {
        QVERIFY(waitForChannels());
        expectRows(first, values, events);
    }
    std::sort(values.begin(), values.end());
    std::sort(events.begin(), events.end());
    // Records alike to the tenth and in every value (a key frame that opens a
    // cluster at the time of the record before it) give rows alike.
    const bool alike = std::adjacent_find(values.cbegin(), values.cend()) != values.cend();
    if (historyEnd == RepeatedRecordEnd)
        QVERIFY2(alike, "the hours hold no two records alike");
    else if (alike)
        qInfo() << "the instrument recorded value rows alike";
    bool arrived = waitForRows(values.size(), events.size(), kExportMs);
    QString unanswered;
    if (arrived && scenario == KilledWhileRead) {
        // Whatever was looked up or sent again after the kills has its answer.
        arrived = OXTTest::waitFor(
            [&] { return nothingInFlight(m_service->serviceFolder(QStringLiteral("DBData/ArchiveTakenOracle"))); },
            kExportMs, kLookMs);
        if (!arrived)
            unanswered = QStringLiteral("; the journal still names batches on their way");
    }
    QCOMPARE(m_db.channelRows(), expectedChannels());
    const QStringList stored = m_db.valueRows();
    const QStringList storedEvents = m_db.eventRows();
    // A difference is shown as the rows whose counts differ.
    const int differingValues = reportDifference(QStringLiteral("value"), stored, values);
    const int differingEvents = reportDifference(QStringLiteral("event"), storedEvents, events);
    QVERIFY2(arrived, qPrintable(QStringLiteral("%1 of %2 values, %3 of %4 events; %5 value and %6 event rows "
                                                "differ in count%7")
                                     .arg(stored.size())
                                     .arg(values.size())
                                     .arg(storedEvents.size())
                                     .arg(events.size())
                                     .arg(differingValues)
                                     .arg(differingEvents)
                                     .arg(unanswered)));
    QCOMPARE(stored.size(), values.size());
    QCOMPARE(stored, values);
    QCOMPARE(storedEvents, events);
    QFile dump(QDir(m_configFolder.path()).filePath(QStringLiteral("Insert.txt")));
    QVERIFY(!dump.exists() || dump.size() == 0);
}

QTEST_GUILESS_MAIN(tst_ExportWholeService)
#include "tst_exportwholeservice.moc"
