// oxt-faults: the real OXTService reads a simulated model 14 that holds a
// filled archive ring, while faults are made to happen to it.
//
// kill-restart: SIGKILL at random moments while it reads and stores. After
// each kill the database must pass PRAGMA integrity_check and the
// configuration must load (with the device in it); once the instrument has
// been read again, every record it holds must be in the store: the OXTDB rows
// together with the unsaved archive file.
//
// disk-full (--root on a small filesystem): the disk fills while the service
// saves its configuration and while it stores the archive. Errors must be
// logged, what was saved before must stay sound, and once room returns the
// saves and the storing go on. The service runs from a folder of its own,
// so that the main log it reads back is this run's alone.
//
//   oxt-faults kill-restart [--kills 20] [--seed N] [--days 12] [--records 150]
//   oxt-faults disk-full --root DIR

#include <QCommandLineParser>
#include "hangbound.h"
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include "kernelharness.h"
#include "programfolder.h"
#include "serviceprocess.h"
#include "loopbackdispatcher.h"
#include "storedrecords.h"

#include "archive/kvt80archivedata.h"
#include "dispatcher/serversharedata.h"
#include "host/serverconfiguration.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/messagefactory.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "simmodel14.h"

#include <csignal>

using namespace OXTCore;
using namespace OXTServer;
using namespace OXTSim;

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

int g_failures = 0;

void fail(const QString &text)
{
    ++g_failures;
    out() << "FAIL: " << text << Qt::endl;
}

// Lets the simulated instrument, which lives in this process, answer meanwhile.
void serveFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The configuration with the server settings' autosave period replaced.
QByteArray withAutoSave(const QByteArray &configuration, int ms)
{
    QJsonArray objects = QJsonDocument::fromJson(configuration).array();
    for (int i = 0; i < objects.size(); ++i) {
        QJsonObject object = objects.at(i).toObject();
        if (object.value(QStringLiteral("ClassName")).toString() == QLatin1String("COXTServerSettings")) {
            object.insert(QStringLiteral("ConfigAutoSaveTimeout"), ms);
            objects.replace(i, object);
        }
    }
    return QJsonDocument(objects).toJson(QJsonDocument::Compact);
}

// A day per cluster: a key frame, then deltas and now and then an event.
void fillRing(CSimModel14 &sim, const QDate &firstDay, int days, int records)
{
    for (int day = 0; day < days; ++day) {
        sim.appendRecord(CSimModel14Records::keyFrameParameters(QDateTime(firstDay.addDays(day), QTime(6, 0)),
                                                                sim.codes, {1000 + day, -25}));
        for (int i = 1; i < records; ++i) {
            if (i % 10 == 0)
                sim.appendRecord(CSimModel14Records::deltaEvent(quint16(i * 10), 3, {i, 7}));
            else
                sim.appendRecord(CSimModel14Records::deltaParameters(quint16(i * 10), {{i % 2, 1000 + i}}, 2));
        }
        sim.closeCluster();
    }
}

// Stored block identities by day: "stream/index".
using TStoredKeys = QMap<QDate, QSet<QString>>;

void addDayKeys(const COXTKVT80ArchiveDataDayItem &day, const QDate &date, TStoredKeys &keys)
{
    for (const COXTKVT80ArchiveDataStream *stream : day.streams()) {
        if (!stream)
            continue;
        for (auto it = stream->blocks().begin(); it != stream->blocks().end(); ++it)
            keys[date].insert(QString::number(stream->index()) + QLatin1Char('/') + QString::number(it.key()));
    }
}

OXTTest::TStoredDayVisitor dayKeysInto(TStoredKeys &keys)
{
    return [&keys](const QUuid &, const QDate &date, const COXTKVT80ArchiveDataDayItem &day) {
        addDayKeys(day, date, keys);
    };
}

// An integrity_check verdict that says the file is sound.
bool ok(const QString &verdict)
{
    return verdict == QLatin1String("ok") || verdict.startsWith(QLatin1String("ok "));
}

// PRAGMA integrity_check of the database file ("ok" when sound); the
// device's channel rows are added to keys when asked.
QString checkDatabase(const QString &path, const QUuid &device, TStoredKeys *keys)
{
    if (!QFile::exists(path))
        return QStringLiteral("ok (no file yet)");
    QString verdict;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fault-check"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            verdict = QStringLiteral("cannot open: ") + db.lastError().text();
        } else {
            QSqlQuery check(QStringLiteral("PRAGMA integrity_check"), db);
            while (check.next())
                verdict += check.value(0).toString();
            if (keys)
                OXTTest::visitDatabaseDays(db, device, dayKeysInto(*keys));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fault-check"));
    return verdict;
}

void addUnsavedKeys(const QString &path, const QUuid &device, TStoredKeys &keys)
{
    OXTTest::visitUnsavedDays(path, device, dayKeysInto(keys));
}

// Loads the configuration as the next start would; true with the device in it.
bool configurationLoadsWithDevice(const QString &path, const QUuid &device)
{
    bool found = false;
    if (loadConfiguration(path)) {
        QReadLocker locker(CServerSharedDataStorage::lock());
        const COXTSystem *system = CServerSharedDataStorage::instance()->system();
        found = system && system->device(device);
    }
    CServerSharedDataStorage::destroyInstance();
    return found;
}

struct SRun
{
    CServiceProcess *service = nullptr;
    QUuid device;
    QString database;
    QString unsaved;
    QString configuration;
    int days = 0;
    int records = 0;
};

TStoredKeys storedKeys(const SRun &run, QString *verdict = nullptr)
{
    TStoredKeys keys;
    const QString check = checkDatabase(run.database, run.device, &keys);
    if (verdict)
        *verdict = check;
    addUnsavedKeys(run.unsaved, run.device, keys);
    return keys;
}

int storedCount(const TStoredKeys &keys)
{
    int count = 0;
    for (const QSet<QString> &day : keys)
        count += day.size();
    return count;
}

// Adds the model 14 through a logged-in manager (message 7); the autosave
// keeps it in the configuration.
QUuid addDevice(CServiceProcess &service, quint16 simPort)
{
    QScopedPointer<OXTTest::CClientConversation> client(
        OXTTest::loginToService(service.clientsPort(), CServiceProcess::adminLogin(), CServiceProcess::adminPassword()));
    if (!client)
        return QUuid();
    const auto *project = objectCast<COXTSystem>(client->first(3)->object(2));
    if (!project || !project->stuffHolder() || project->stuffHolder()->subdivisions().isEmpty())
        return QUuid();
    COXTDevice *device = newPolledModel14Device(project->stuffHolder()->subdivisions().firstKey(), simPort);
    const QUuid guid = device->objectGuid();
    client->send(createAddDeviceMessage(device));
    return client->waitFor(7, OXTTest::kHangMs) ? guid : QUuid();
}

void checkAfterKill(const SRun &run, int round)
{
    QString verdict;
    const TStoredKeys keys = storedKeys(run, &verdict);
    if (!ok(verdict))
        fail(QStringLiteral("kill %1: integrity_check says %2").arg(round).arg(verdict));
    if (!configurationLoadsWithDevice(run.configuration, run.device))
        fail(QStringLiteral("kill %1: the configuration does not load with the device").arg(round));
    out() << "kill " << round << ": integrity " << verdict << ", configuration loads, " << storedCount(keys)
          << " of " << run.days * run.records << " records in the store" << Qt::endl;
}

// Waits until every record the instrument holds is in the store.
bool waitForEveryRecord(const SRun &run, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        serveFor(1000);
        if (storedCount(storedKeys(run)) >= run.days * run.records)
            return true;
    }
    return false;
}

void reportMissing(const SRun &run, const QDate &firstDay)
{
    const TStoredKeys keys = storedKeys(run);
    for (int day = 0; day < run.days; ++day) {
        const QDate date = firstDay.addDays(day);
        const int have = keys.value(date).size();
        if (have != run.records)
            fail(QStringLiteral("%1: %2 of %3 records stored").arg(date.toString(Qt::ISODate)).arg(have).arg(run.records));
    }
}

void killRestart(SRun &run, CSimModel14 &sim, const QCommandLineParser &parser, QRandomGenerator &random)
{
    const int kills = parser.value("kills").toInt();
    QElapsedTimer total;
    total.start();
    for (int round = 1; round <= kills; ++round) {
        const int wait = int(random.bounded(200, parser.value("max-wait-ms").toInt()));
        serveFor(wait);
        ::kill(pid_t(run.service->processId()), SIGKILL);
        run.service->process().waitForFinished(OXTTest::kHangMs);
        out() << "after " << wait << " ms, " << sim.sectorReads() << " sector reads so far" << Qt::endl;
        checkAfterKill(run, round);
        if (!run.service->start()) {
            fail(QStringLiteral("kill %1: the service did not start again").arg(round));
            out() << run.service->log() << Qt::endl;
            return;
        }
    }
    if (!waitForEveryRecord(run, 120000))
        fail(QStringLiteral("not every record reached the store within 120 s"));
    out() << kills << " kills in " << total.elapsed() / 1000 << " s" << Qt::endl;
}

// Fills the filesystem of the folder with a ballast file until a write fails.
qint64 fillDisk(const QString &path)
{
    QFile ballast(path);
    if (!ballast.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    const QByteArray chunk(64 * 1024, 'b');
    qint64 written = 0;
    for (;;) {
        const qint64 n = ballast.write(chunk);
        if (n <= 0 || !ballast.flush())
            break;
        written += n;
    }
    // The last bytes a partial chunk may have left in the buffer.
    const QByteArray small(512, 'b');
    while (ballast.write(small) > 0 && ballast.flush())
        written += small.size();
    return written;
}

// What must stay sound on a full disk: the database, the configuration with
// the device, and every record already in the store.
void checkSound(const SRun &run, const QString &when, int records)
{
    QString verdict;
    const int stored = storedCount(storedKeys(run, &verdict));
    if (!ok(verdict))
        fail(when + QStringLiteral(": integrity_check says ") + verdict);
    if (!configurationLoadsWithDevice(run.configuration, run.device))
        fail(when + QStringLiteral(": the configuration does not load with the device"));
    if (stored < records)
        fail(when + QStringLiteral(": %1 of %2 records left in the store").arg(stored).arg(records));
    out() << when << ": integrity " << verdict << ", " << stored << " records in the store" << Qt::endl;
}

int deviceRowsIn(const QString &database, const QUuid &device)
{
    TStoredKeys keys;
    checkDatabase(database, device, &keys);
    return storedCount(keys);
}

void diskFull(SRun &run, int autosaveMs)
{
    const int all = run.days * run.records;
    if (!waitForEveryRecord(run, 120000)) {
        fail(QStringLiteral("the archive was not read before the disk filled"));
        return;
    }
    serveFor(autosaveMs * 2);
    checkSound(run, QStringLiteral("before the disk fills"), all);
    const QString ballast = QDir(run.service->dataRoot()).filePath(QStringLiteral("ballast"));
    // The service logs beside its program, not on the full disk.
    const QString logFile = run.service->mainLogPath();
    const int logBefore = readAll(logFile).size();

    // Saving the configuration on a full disk.
    out() << "ballast of " << fillDisk(ballast) / 1024 << " KiB fills the disk" << Qt::endl;
    serveFor(autosaveMs * 3);
    if (!readAll(logFile).mid(logBefore).contains("ServerConfiguration not written"))
        fail(QStringLiteral("no save error was logged on the full disk"));
    checkSound(run, QStringLiteral("saves on a full disk"), all);

    // Storing on a full disk: deleting the device hands its archive to OXTDB.
    QScopedPointer<OXTTest::CClientConversation> client(OXTTest::loginToService(
        run.service->clientsPort(), CServiceProcess::adminLogin(), CServiceProcess::adminPassword()));
    if (!client) {
        fail(QStringLiteral("no login on the full disk"));
        return;
    }
    client->send(createDeleteDeviceMessage({run.device}));
    if (!client->waitFor(9, OXTTest::kHangMs))
        fail(QStringLiteral("the deletion was not answered on the full disk"));
    serveFor(autosaveMs * 3);
    if (!readAll(logFile).mid(logBefore).contains("database or disk is full"))
        fail(QStringLiteral("no store error was logged on the full disk"));
    QString verdict = checkDatabase(run.database, run.device, nullptr);
    if (!ok(verdict))
        fail(QStringLiteral("storing on a full disk: integrity_check says ") + verdict);
    out() << "storing on a full disk: integrity " << verdict << ", " << deviceRowsIn(run.database, run.device)
          << " records in OXTDB" << Qt::endl;

    // Room returns: the archive reaches OXTDB, the configuration is saved without the device.
    QFile::remove(ballast);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && deviceRowsIn(run.database, run.device) < all)
        serveFor(500);
    const int rows = deviceRowsIn(run.database, run.device);
    if (rows < all)
        fail(QStringLiteral("room returned, but only %1 of %2 records reached OXTDB").arg(rows).arg(all));
    serveFor(autosaveMs * 2);
    if (configurationLoadsWithDevice(run.configuration, run.device))
        fail(QStringLiteral("room returned, but the configuration was not saved again"));
    out() << "room returned: " << rows << " of " << all << " records in OXTDB after " << clock.elapsed() << " ms"
          << Qt::endl;
}

// The files of a folder (not its subfolders) into a new one.
bool copyFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo &file : QDir(from).entryInfoList(QDir::Files)) {
        if (!QFile::copy(file.absoluteFilePath(), QDir(to).filePath(file.fileName())))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument("scenario", "kill-restart or disk-full");
    parser.addOptions({{"kills", "SIGKILLs to send.", "n", "20"},
                       {"seed", "Random seed (default: the time).", "n"},
                       {"days", "Days in the instrument's ring.", "n", "12"},
                       {"records", "Records a day.", "n", "150"},
                       {"max-wait-ms", "Longest run between start and kill.", "ms", "6000"},
                       {"autosave-ms", "ConfigAutoSaveTimeout of the run.", "ms", "2000"},
                       {"root", "Data root (default: a temporary folder).", "dir"}});
    parser.process(app);
    const QString scenario = parser.positionalArguments().value(0);
    if (scenario != QLatin1String("kill-restart") && scenario != QLatin1String("disk-full"))
        parser.showHelp(2);
    const quint32 seed = parser.isSet("seed") ? parser.value("seed").toUInt() : quint32(QDateTime::currentMSecsSinceEpoch());
    QRandomGenerator random(seed);
    const QDate firstDay(2024, 2, 20);
    const int autosaveMs = parser.value("autosave-ms").toInt();

    // The logs beside the built program are every test's: another service
    // may append to them and trim them while this run reads its own lines
    // from an offset. A copy of the program in a folder of its own logs
    // there, with the dictionary the built one has beside it.
    const OXTTest::CProgramFolder program(QStringLiteral(OXT_SERVICE_BINARY));
    if (!program.isValid() || !copyFolder(QFileInfo(QStringLiteral(OXT_SERVICE_BINARY)).dir().filePath(
                                              QStringLiteral("ChannelsDescription")),
                                          QDir(program.path()).filePath(QStringLiteral("ChannelsDescription")))) {
        out() << "the service could not be copied to a folder of its own: "
              << (program.isValid() ? QStringLiteral("its ChannelsDescription did not copy") : program.error())
              << Qt::endl;
        return 2;
    }

    SRun run;
    run.days = parser.value("days").toInt();
    run.records = parser.value("records").toInt();
    CServiceProcess service(program.program());
    if (parser.isSet("root"))
        service.setDataRoot(parser.value("root"));
    run.service = &service;
    run.database = service.serviceFolder(QStringLiteral("DBData/OXTDB"));
    run.unsaved = service.serviceFolder(QStringLiteral("DBData/ArchiveUnsavedData"));
    run.configuration = service.serviceFolder(QStringLiteral("Configurations/ServerConfiguration"));
    out() << scenario << ", seed " << seed << ", data root " << service.dataRoot() << Qt::endl;

    // A first run writes a configuration; its autosave period is shortened.
    if (!service.start() || service.stop() != 0) {
        out() << "the service does not start:\n" << service.log() << Qt::endl;
        return 2;
    }
    if (!writeAll(run.configuration, withAutoSave(readAll(run.configuration), autosaveMs)))
        return 2;

    CSimInstrument instrument;
    instrument.setAddress(1);
    CSimModel14 sim(&instrument, 256, 8);
    fillRing(sim, firstDay, run.days, run.records);
    // Each day must fit its own cluster and the ring must not wrap: the
    // instrument then holds every record of every day.
    if (sim.head() != quint32(run.days) * sim.sectorsPerCluster() || sim.head() >= sim.sectorsCount()
        || sim.writtenRecords().size() != run.days * run.records) {
        out() << "--days and --records do not fit the instrument's ring (days up to 31, records up to 450)" << Qt::endl;
        return 2;
    }
    CSimTcpListenLink link(&instrument);
    if (!link.listen(QHostAddress::LocalHost, 0))
        return 2;
    if (!service.start())
        return 2;
    run.device = addDevice(service, link.port());
    if (run.device.isNull()) {
        out() << "the device was not added:\n" << service.log() << Qt::endl;
        return 2;
    }
    // Faults come after the first autosave has kept the device.
    serveFor(autosaveMs + 1000);

    if (scenario == QLatin1String("kill-restart"))
        killRestart(run, sim, parser, random);
    else
        diskFull(run, autosaveMs);

    if (service.stop() != 0)
        fail(QStringLiteral("the last stop failed"));
    QString verdict;
    storedKeys(run, &verdict);
    if (!ok(verdict))
        fail(QStringLiteral("after the last stop: integrity_check says ") + verdict);
    if (scenario == QLatin1String("kill-restart"))
        reportMissing(run, firstDay);
    out() << sim.sectorReads() << " sector reads, " << storedCount(storedKeys(run)) << " of "
          << run.days * run.records << " records stored; " << (g_failures ? "FAILED" : "passed") << Qt::endl;
    return g_failures ? 1 : 0;
}
