// The real OXTService under load on loopback: simulated model 14 instruments
// that keep writing archive records, polled by the service, and logged-in
// clients that all watch a stream of device edits made by the first of them.
//
//   load_run [seconds] [instruments] [clients] [interview period ms] [edit period ms]
//
// Defaults: 600 s, 200 instruments, 20 clients, 2000 ms, 100 ms. The
// instruments add a record a second for the first half; polling, archive
// reading and the edits go on for the whole run. At the end it checks that
// every record the instruments wrote is in OXTDB (or in the unsaved data the
// service left at its stop), that every client saw every edit, and that the
// service's memory stayed flat in the second half. In the first half memory
// grows by the records the service holds for its SQLite store until a
// device has 409 600 bytes of them, which it prints per record. It prints
// polls/s, messages/s, the service's CPU and peak memory, and exits with 1
// when something was lost or memory grew. The service program is taken from
// OXT_SERVICE (or ../bin/OXTService next to this program).

#include <QAtomicInt>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWriteLocker>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "benchmemory.h"
#include "storedrecords.h"
#include "serviceprocess.h"

#include "archive/archivedatablock.h"
#include "model/archivestate.h"
#include "archive/kvt80archivedata.h"
#include "dispatcher/serversharedata.h"
#include "accounts/builtinaccounts.h"
#include "host/serverconfiguration.h"
#include "model/accountoperations.h"
#include "model/archivestateholder.h"
#include "model/changeinfo.h"
#include "model/connectioninfo.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/devicetypes.h"
#include "model/jsongraph.h"
#include "model/kernelinfo.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "simmodel14.h"
#include "transport/interaction.h"

using namespace OXTCore;
using namespace OXTServer;
using namespace OXTSim;

namespace {

// Shared by the two ends of an edit: main puts this class id and offset into each change it sends,
// and CLoadClient::received counts a change only when both match. Altering one use alone would
// make every edit look unseen.
constexpr int kDeviceClassId = 21;
constexpr int kDescriptionOffset = 76;
constexpr int kRecordsPerKeyFrame = 200;
constexpr int kChangeMessage = 4;

// The sector fills the upper 32 bits and the offset the lower: sector 3, offset 64 gives 3 * 2^32
// + 64 = 12884901952. The quint32 cast keeps the offset out of the sector's half. main compares
// these keys with those of the service's stored blocks, so both must be built alike.
quint64 recordKey(const CSimModel14::SWritten &written)
{
    return (quint64(written.sector) << 32) | quint32(written.offset);
}

// The instruments of one thread; each writes one record a second while asked to.
class CSimFarm : public QObject
{
public:
    // Counted in the farm's thread and read by main without a queued call, hence atomic. Relaxed
    // order is enough, since no other data is read on the strength of these numbers.
    QAtomicInt polls;
    QAtomicInt requests;

    // Runs in the farm's own thread, after moveToThread, so that the instruments, links and timer
    // made here belong to that thread's event loop. False as soon as one instrument cannot listen.
    bool create(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto *instrument = new CSimInstrument(this);
            // Every instrument can have the same address because each listens on a port of its
            // own; writeConfiguration sets the same net address for each device.
            instrument->setAddress(1);
            auto *model = new CSimModel14(instrument, 4096, 8, instrument);
            auto *link = new CSimTcpListenLink(instrument, instrument);
            // Port 0 lets the system choose a free port; the one it chose is read back below and
            // goes into the device's connection info.
            if (!link->listen(QHostAddress::LocalHost, 0))
                return false;
            connect(instrument, &CSimInstrument::requestReceived, this, [this](quint8 command) {
                requests.fetchAndAddRelaxed(1);
                // One such request stands for one poll. The closing line sets this count against
                // instruments * 1000 / period, so it relies on an interview asking for the serial
                // number once.
                if (command == CSimInstrument::CommandGetSerialNumber)
                    polls.fetchAndAddRelaxed(1);
            });
            m_models.append(model);
            m_ports.append(link->port());
        }
        m_writer = new QTimer(this);
        m_writer->setInterval(1000);
        connect(m_writer, &QTimer::timeout, this, [this] { writeRecords(); });
        // Called once by hand, so that each instrument holds its first key frame before the
        // service starts; the timer itself waits for startWriting.
        writeRecords();
        return true;
    }
    QList<quint16> ports() const { return m_ports; }
    // The models change in the farm's thread and have no lock, so main calls this, sectorReads and
    // writtenKeys through a blocking queued call there.
    int recordsWritten() const
    {
        int count = 0;
        for (const CSimModel14 *model : m_models)
            count += model->writtenRecords().size();
        return count;
    }
    int sectorReads() const
    {
        int reads = 0;
        for (const CSimModel14 *model : m_models)
            reads += model->sectorReads();
        return reads;
    }
    // A QTimer may be started and stopped only from the thread it lives in, so this and
    // stopWriting must be invoked in the farm's thread.
    void startWriting() { m_writer->start(); }
    // The open clusters are closed, so that the service may read them whole.
    void stopWriting()
    {
        m_writer->stop();
        for (CSimModel14 *model : qAsConst(m_models))
            model->closeCluster();
    }
    // Keys of every record each instrument holds, in port order.
    QList<QSet<quint64>> writtenKeys() const
    {
        QList<QSet<quint64>> all;
        for (const CSimModel14 *model : m_models) {
            QSet<quint64> keys;
            for (const CSimModel14::SWritten &written : model->writtenRecords())
                keys.insert(recordKey(written));
            all.append(keys);
        }
        return all;
    }

private:
    // A cluster per so many records: a key frame with both channels, then deltas.
    void writeRecords()
    {
        // One counter serves all models, so they stay in step. Calls 0, 200, 400 write key frames,
        // the calls between them deltas. Call 200 closes the first cluster and writes a key frame
        // dated 08:03:20; call 201 writes a delta with 10 as its first argument.
        const int index = m_written++;
        const int sinceKey = index % kRecordsPerKeyFrame;
        for (CSimModel14 *model : qAsConst(m_models)) {
            // The very first call has no earlier cluster to close.
            if (sinceKey == 0 && index > 0)
                model->closeCluster();
            if (sinceKey == 0) {
                const QDateTime time = QDateTime(QDate(2024, 3, 15), QTime(8, 0)).addSecs(index);
                model->appendRecord(CSimModel14Records::keyFrameParameters(time, model->codes, {1000 + index % 50, -25}));
            } else {
                // The first number of the pair alternates between 0 and 1 and the second moves
                // with the index: call 201 gives {1, 2201}. sinceKey is at most 199, so the
                // product is at most 1990 and fits a quint16.
                model->appendRecord(CSimModel14Records::deltaParameters(quint16(sinceKey * 10),
                                                                        {{index % 2, 2000 + index % 500}}, 2));
            }
        }
    }

    // Not owned here: each model is a child of its instrument, and each instrument a child of the
    // farm, so deleting the farm frees them. The order is that of m_ports, on which the comparison
    // at the end of main depends.
    QList<CSimModel14 *> m_models;
    QList<quint16> m_ports;
    QTimer *m_writer = nullptr;
    int m_written = 0;
};

// A logged-in manager end: counts what arrives and keeps the edits it saw.
class CLoadClient : public QObject
{
public:
    explicit CLoadClient(quint16 port)
    {
        m_interaction = new CInteraction(&m_socket, this);
        // Connected before connectToHost, so that no reply can arrive unheard. The connection
        // itself completes later; login waits for it.
        connect(m_interaction, &CInteraction::signalCommandReceived, this,
                [this](const QUuid &, const QByteArray &data) { received(data); });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }
    // The timeout applies twice, first to the connection and then to the service's answer, so a
    // failing login can take about double timeoutMs. The answer comes through the event loop,
    // which therefore has to run between the checks of m_loggedIn; clients logged in earlier are
    // served meanwhile.
    bool login(const QString &name, const QString &password, int timeoutMs)
    {
        if (!m_socket.waitForConnected(timeoutMs))
            return false;
        send(createLoginMessage(name, sha1Hash(password)));
        QDeadlineTimer deadline(timeoutMs);
        while (!m_loggedIn && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return m_loggedIn;
    }
    // Takes ownership: the message is turned into JSON, sent and deleted, so a caller passes a
    // fresh one and must not touch it afterwards.
    void send(COXTMessage *message)
    {
        m_interaction->sendCommand(objectToJson(message));
        delete message;
    }
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    qint64 messages() const { return m_messages; }
    const QSet<int> &edits() const { return m_edits; }

private:
    void received(const QByteArray &data)
    {
        // The decoded message and its objects live only until this method returns; what is kept is
        // the edit's number. Data that does not decode is not counted as a message.
        QScopedPointer<COXTMessage> message(COXTMessage::decode(data));
        if (!message)
            return;
        ++m_messages;
        if (message->messageType() == 3)
            m_loggedIn = true;
        if (message->messageType() != kChangeMessage)
            return;
        for (const COXTObject *object : message->objects()) {
            const auto *change = objectCast<COXTChangeInfo>(object);
            if (!change || change->declaringClassId() != kDeviceClassId || change->offset() != kDescriptionOffset)
                continue;
            const QString value = change->value().toString();
            // "load-17" gives 17. The set holds each number once, so an edit that arrives twice
            // cannot hide another that is missing, and the set's size can be compared with the
            // number of edits sent.
            if (value.startsWith(QLatin1String("load-")))
                m_edits.insert(value.mid(5).toInt());
        }
    }

    QTcpSocket m_socket;
    CInteraction *m_interaction = nullptr;
    bool m_loggedIn = false;
    qint64 m_messages = 0;
    QSet<int> m_edits;
};

struct SOptions
{
    int seconds = 600;
    int instruments = 200;
    int clients = 20;
    int periodMs = 2000;
    int editMs = 100;
};

SOptions parseOptions(const QStringList &args)
{
    SOptions options;
    // The order of these pointers is the order of the arguments on the command line. Arguments
    // left out keep their defaults, and a word that is no number, or one below 1, becomes 1: "60
    // abc" means 60 seconds and 1 instrument.
    int *fields[] = {&options.seconds, &options.instruments, &options.clients, &options.periodMs, &options.editMs};
    for (int i = 1; i < args.size() && i <= 5; ++i)
        *fields[i - 1] = qMax(1, args.at(i).toInt());
    return options;
}

// Raises the soft limit on open files to the hard one, which needs no privilege. Hundreds of
// instruments and clients take at least a socket each here, and child processes started later
// inherit the limit, so this comes before the service's start.
void raiseFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// A "Name:  value kB" line of /proc/<pid>/status.
long statusKb(qint64 pid, const char *name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The name is passed with its colon, as "VmRSS:". From "VmRSS:   51200 kB" the cut and the
        // trim leave "51200 kB", and the first word gives 51200. A process that is gone gives -1.
        if (line.startsWith(name))
            return line.mid(int(qstrlen(name))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// A service built with a sanitizer: its allocator holds freed memory back in
// quarantine, so the resident set says nothing of leaks (LeakSanitizer does,
// at the service's exit).
bool sanitizerBuilt(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // A sanitizer's shared runtime shows among the files mapped into the process, so this can be
    // asked only while the service still runs.
    const QByteArray text = maps.readAll();
    return text.contains("libasan") || text.contains("libtsan");
}

// User plus system time of the process, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The program's name stands in parentheses and may itself hold spaces or parentheses, so the
    // split starts after the last one. Index 0 is then the state, and 11 and 12 are the user and
    // system times in clock ticks: 1500 + 500 ticks at 100 a second are 20 s.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The project the service starts with: defaults plus one polled device per instrument.
QList<QUuid> writeConfiguration(const QString &path, const QList<quint16> &ports, int periodMs)
{
    // Builds the project in this process's own shared storage and saves it to the file, all before
    // the service starts. The GUIDs come back in the order of the ports, which main needs to match
    // devices to instruments. An empty list means the file was not saved, which main notices as a
    // difference in size.
    const QString folder = QFileInfo(path).absolutePath();
    installBuiltInAccounts(SBuiltInAccountSettings::fromSettingsFile(folder), folder);
    createDefaults();
    QWriteLocker locker(CServerSharedDataStorage::lock());
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    const QUuid subdivision = data->system()->stuffHolder()->subdivisions().first()->objectGuid();
    QList<QUuid> guids;
    for (quint16 port : ports) {
        auto *device = new COXTDevice;
        device->setDeviceType(DeviceTypeKvt80Model14);
        device->setSubDivisionGuid(subdivision);
        device->afterDeserialize();
        auto *connection = new COXTTcpConnectionInfo;
        connection->setHostAddress(QStringLiteral("127.0.0.1"));
        connection->setPort(port);
        connection->setConnectionTimeout(2000);
        device->setConnectionInfo(connection);
        auto *kernelInfo = new COXTKVT80Model14KernelInfo;
        kernelInfo->setNetAddress(1);
        kernelInfo->setTimeout(2000);
        kernelInfo->setSendAttempt(2);
        device->setKernelInfo(kernelInfo);
        device->interviewInfo()->setActive(true);
        device->interviewInfo()->setTimeout(quint32(periodMs));
        // The device refers to its archive state by GUID alone, so the state is put into the
        // holder under that same GUID.
        device->setArchiveStateGuid(QUuid::createUuid());
        data->archiveStateHolder()->insertArchiveState(device->archiveStateGuid(), new COXTKVT80Model14ArchiveState);
        data->system()->deviceHolder()->insertDevice(device);
        guids.append(device->objectGuid());
    }
    locker.unlock();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!saveConfiguration(path))
        return {};
    return guids;
}

void addBlockKeys(const COXTKVT80ArchiveDataDayItem &day, QSet<quint64> &keys)
{
    for (const COXTKVT80ArchiveDataStream *stream : day.streams()) {
        for (auto it = stream->blocks().constBegin(); it != stream->blocks().constEnd(); ++it) {
            // The instruments write parameter records only, so blocks of other types are passed
            // over. The map's key is what gets compared with recordKey.
            if (objectCast<COXTKVT80Model14ArchiveParametersDataBlock>(it.value()))
                keys.insert(it.key());
        }
    }
}

// The visitor keeps a reference to the hash, which must outlive it. A device is visited once per
// stored day; keys[device] makes an empty set the first time and adds to it afterwards.
OXTTest::TStoredDayVisitor blockKeysInto(QHash<QUuid, QSet<quint64>> &keys)
{
    return [&keys](const QUuid &device, const QDate &, const COXTKVT80ArchiveDataDayItem &day) {
        addBlockKeys(day, keys[device]);
    };
}

// Record keys per device in the store's channel rows.
QHash<QUuid, QSet<quint64>> storedKeys(const QString &databasePath)
{
    QHash<QUuid, QSet<quint64>> stored;
    OXTTest::visitDatabaseDays(databasePath, QUuid(), blockKeysInto(stored));
    return stored;
}

// What the service kept in its unsaved-data file at the stop.
void addUnsavedKeys(const QString &path, QHash<QUuid, QSet<quint64>> &keys)
{
    // No file simply means nothing to add. The keys join the sets read from the store, so a record
    // found in both places counts once.
    if (QFile::exists(path) && !OXTTest::visitUnsavedDays(path, QUuid(), blockKeysInto(keys)))
        std::printf("the unsaved data file does not load\n");
}

// Waits in an event loop and not in a sleep, because the edit timer, the memory samples and the
// clients' sockets all live in the main thread and have to go on meanwhile.
void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct SMemorySample
{
    int second;
    long rssKb;
};

// Flat: after the warm-up the resident set grows by less than 5 % plus 8 MB.
bool memoryFlat(const QList<SMemorySample> &samples, int warmUpSeconds, long *fromKb, long *toKb)
{
    // The base is the first sample at or after the warm-up, and the highest later sample is held
    // against it, so a passing peak counts as growth too. From a base of 200000 kB the growth must
    // stay below 10000 + 8192 = 18192 kB. With no sample after the warm-up the answer is true and
    // both figures are -1.
    long first = -1;
    long maxAfter = -1;
    for (const SMemorySample &sample : samples) {
        if (sample.second < warmUpSeconds)
            continue;
        if (first < 0)
            first = sample.rssKb;
        maxAfter = qMax(maxAfter, sample.rssKb);
    }
    *fromKb = first;
    *toKb = maxAfter;
    return first < 0 || maxAfter - first < first / 20 + 8192;
}

} // namespace

// Each step needs the one before: the farms yield the ports, the ports go into the configuration,
// the service starts from it, and the clients log in before records and edits begin. Exit code 2
// means the set-up failed, 1 that a check failed.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A sanitizer's exit skips the flush of buffered output.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    raiseFileLimit();
    const SOptions options = parseOptions(app.arguments());
    QString program = qEnvironmentVariable("OXT_SERVICE");
    if (program.isEmpty())
        program = QDir(app.applicationDirPath()).filePath(QStringLiteral("../bin/OXTService"));
    CServiceProcess service(QDir::cleanPath(program));
    qputenv("OXT_DATA_DIR", service.dataRoot().toUtf8());
    qputenv("OXT_ADMIN_PASSWORD", CServiceProcess::adminPassword().toUtf8());

    // The instruments, in a few threads of their own.
    const int farmCount = qBound(1, options.instruments / 50, 8);
    QList<QThread *> threads;
    QList<CSimFarm *> farms;
    QList<quint16> ports;
    for (int i = 0; i < farmCount; ++i) {
        auto *thread = new QThread;
        auto *farm = new CSimFarm;
        farm->moveToThread(thread);
        thread->start();
        // The remainder goes to the first farms: 230 instruments in 4 threads make 58, 58, 57 and
        // 57.
        const int count = options.instruments / farmCount + (i < options.instruments % farmCount ? 1 : 0);
        bool created = false;
        // The call blocks until create is done, so the lambda may write to these locals by
        // reference, and the farms' ports are joined in the order of the farms.
        QMetaObject::invokeMethod(farm, [&] { created = farm->create(count); ports += farm->ports(); },
                                  Qt::BlockingQueuedConnection);
        if (!created) {
            std::printf("could not listen for every instrument\n");
            return 2;
        }
        threads.append(thread);
        farms.append(farm);
    }
    const QList<QUuid> devices = writeConfiguration(
        service.serviceFolder(QStringLiteral("Configurations/ServerConfiguration")), ports, options.periodMs);
    if (devices.size() != ports.size()) {
        std::printf("could not write the configuration\n");
        return 2;
    }
    if (!service.start(60000)) {
        std::printf("the service did not start:\n%s\n", qPrintable(service.log()));
        return 2;
    }
    const qint64 pid = service.processId();
    std::printf("load_run: %d s, %d instruments in %d threads, %d clients, interview every %d ms, "
                "an edit every %d ms; service pid %lld\n",
                options.seconds, options.instruments, farmCount, options.clients, options.periodMs,
                options.editMs, pid);
    std::fflush(stdout);

    QList<CLoadClient *> clients;
    for (int i = 0; i < options.clients; ++i) {
        auto *client = new CLoadClient(service.clientsPort());
        if (!client->login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword(), 10000)) {
            std::printf("client %d could not log in\n", i);
            return 2;
        }
        clients.append(client);
    }
    // Only now, with every client logged in, do the instruments begin to add a record a second.
    for (CSimFarm *farm : farms)
        QMetaObject::invokeMethod(farm, [farm] { farm->startWriting(); }, Qt::BlockingQueuedConnection);

    // The run: edits from the first client, memory samples every 10 s.
    int edits = 0;
    QTimer editor;
    QObject::connect(&editor, &QTimer::timeout, [&] {
        COXTMessage *message = createChangeMessage(0x200000, OperationEditDeviceParameters);
        // The edits go round the devices: with 200 of them, edit 205 changes device 5 to
        // "load-205". The numbers run from 0 without a gap, so a client that saw everything holds
        // exactly as many as were sent.
        message->appendObject(new COXTChangeInfo(devices.at(edits % devices.size()), kDeviceClassId,
                                                 kDescriptionOffset, QStringLiteral("load-%1").arg(edits)));
        clients.first()->send(message);
        ++edits;
    });
    QList<SMemorySample> samples;
    QElapsedTimer clock;
    clock.start();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const int second = int(clock.elapsed() / 1000);
        samples.append({second, statusKb(pid, "VmRSS:")});
        int polls = 0;
        for (CSimFarm *farm : farms)
            polls += farm->polls.loadRelaxed();
        qint64 messages = 0;
        for (CLoadClient *client : clients)
            messages += client->messages();
        int sectors = 0;
        for (CSimFarm *farm : farms) {
            int reads = 0;
            // Unlike the atomic poll counters, the models' counts have to be fetched in the farm's
            // own thread.
            QMetaObject::invokeMethod(farm, [&] { reads = farm->sectorReads(); }, Qt::BlockingQueuedConnection);
            sectors += reads;
        }
        std::printf("  %4d s: RSS %ld kB, %d polls, %d sector reads, %lld messages to clients, %d edits\n", second,
                    samples.last().rssKb, polls, sectors, messages, edits);
        std::fflush(stdout);
    });
    // Taken after the start and the logins, so that their processor time stays out of the figure
    // for the run. The polls made until now are subtracted for the same reason.
    const double cpuBefore = cpuSeconds(pid);
    int pollsBefore = 0;
    for (CSimFarm *farm : farms)
        pollsBefore += farm->polls.loadRelaxed();
    const auto recordsWritten = [&] {
        int count = 0;
        for (CSimFarm *farm : farms) {
            int written = 0;
            QMetaObject::invokeMethod(farm, [&] { written = farm->recordsWritten(); }, Qt::BlockingQueuedConnection);
            count += written;
        }
        return count;
    };
    // The first half adds records; the second only polls, reads what is left
    // and edits, so that what the service holds stays the same.
    const int writingSeconds = options.seconds / 2;
    // Not zero: each instrument already holds the key frame that create wrote.
    const int recordsAtStart = recordsWritten();
    int recordsAtHalf = recordsAtStart;
    // Fires inside waitMs below, so it takes its turn with the edits and samples in the main
    // thread. The locals it refers to live until main returns.
    QTimer::singleShot(writingSeconds * 1000, [&] {
        for (CSimFarm *farm : farms)
            QMetaObject::invokeMethod(farm, [farm] { farm->stopWriting(); }, Qt::BlockingQueuedConnection);
        recordsAtHalf = recordsWritten();
        std::printf("  %4d s: the instruments stop adding records (%d written)\n", int(clock.elapsed() / 1000),
                    recordsAtHalf);
    });
    editor.start(options.editMs);
    // Every 10 s, or four times in a run shorter than 40 s: a run of 20 s is sampled every 5 s, so
    // that the memory check has something to compare.
    sampler.start(qMin(10000, options.seconds * 250));
    waitMs(options.seconds * 1000);
    editor.stop();
    sampler.stop();
    const double elapsed = clock.elapsed() / 1000.0;
    const double cpu = cpuSeconds(pid) - cpuBefore;
    int polls = -pollsBefore;
    for (CSimFarm *farm : farms)
        polls += farm->polls.loadRelaxed();
    qint64 messages = 0;
    for (CLoadClient *client : clients)
        messages += client->messages();

    // The last edits and records have time to arrive, then the service stops.
    QDeadlineTimer settle(20000);
    auto allEditsSeen = [&] {
        for (CLoadClient *client : clients) {
            if (client->edits().size() < edits)
                return false;
        }
        return true;
    };
    while (!allEditsSeen() && !settle.hasExpired())
        waitMs(100);
    // Three more interviews and 5 s, 11 s with the default period, for the service to read what
    // the instruments still hold.
    waitMs(options.periodMs * 3 + 5000);
    // Read before the stop, because the process's entries under /proc vanish with it.
    const long peakKb = statusKb(pid, "VmHWM:");
    const bool sanitized = sanitizerBuilt(pid);
    int clientsMissingEdits = 0;
    int disconnected = 0;
    int fewestSeen = edits;
    // Counted before the clients are deleted and the service stops, since either would end the
    // connections this loop checks.
    for (CLoadClient *client : clients) {
        fewestSeen = qMin(fewestSeen, client->edits().size());
        clientsMissingEdits += client->edits().size() < edits ? 1 : 0;
        disconnected += client->connected() ? 0 : 1;
    }
    qDeleteAll(clients);
    // The store and the unsaved data are read only after this, when the service no longer writes
    // to them.
    const int exitCode = service.stop(120000);

    // Every record each instrument holds must be stored or kept as unsaved.
    QHash<QUuid, QSet<quint64>> stored = storedKeys(service.serviceFolder(QStringLiteral("DBData/OXTDB")));
    // Counted before addUnsavedKeys, which adds to these same sets; the difference between the two
    // totals is what only the unsaved file held.
    qint64 inStore = 0;
    for (const QSet<quint64> &keys : qAsConst(stored))
        inStore += keys.size();
    addUnsavedKeys(service.serviceFolder(QStringLiteral("DBData/ArchiveUnsavedData")), stored);
    qint64 withUnsaved = 0;
    for (const QSet<quint64> &keys : qAsConst(stored))
        withUnsaved += keys.size();
    std::printf("record keys: %lld in the store, %lld with the unsaved data, %d devices\n", inStore, withUnsaved,
                stored.size());
    qint64 written = 0;
    qint64 lost = 0;
    int devicesLosing = 0;
    // Runs on across the farms. Ports, devices and writtenKeys share one order, so
    // devices.at(index) is the device of the instrument whose keys are at hand. One with nothing
    // stored gets an empty set, and all its records count as lost.
    int index = 0;
    for (CSimFarm *farm : farms) {
        QList<QSet<quint64>> keys;
        QMetaObject::invokeMethod(farm, [&] { keys = farm->writtenKeys(); }, Qt::BlockingQueuedConnection);
        for (const QSet<quint64> &deviceKeys : keys) {
            const QSet<quint64> missing = deviceKeys - stored.value(devices.at(index++));
            written += deviceKeys.size();
            lost += missing.size();
            devicesLosing += missing.isEmpty() ? 0 : 1;
        }
    }
    // The second half, once the last clusters have been read.
    const int settledSecond = writingSeconds + qMin(60, writingSeconds / 2);
    long fromKb = 0;
    long toKb = 0;
    const bool flat = memoryFlat(samples, settledSecond, &fromKb, &toKb);
    long startKb = 0;
    long halfKb = 0;
    // The samples are in order of time, so each figure ends as the last one within its bound: for
    // 600 s, those up to 85 s and up to 300 s. The window between is then 215 s, or 43000 records
    // from 200 instruments. In short runs qMax keeps the divisor above zero.
    for (const SMemorySample &sample : qAsConst(samples)) {
        if (sample.second <= writingSeconds / 4 + 10)
            startKb = sample.rssKb;
        if (sample.second <= writingSeconds)
            halfKb = sample.rssKb;
    }

    std::printf("polls/s %.1f (%.1f asked for); messages/s to clients %.1f; service CPU %.1f s in %.0f s "
                "(%.0f %% of a core); peak RSS %ld kB\n",
                polls / elapsed, options.instruments * 1000.0 / options.periodMs, messages / elapsed, cpu,
                elapsed, cpu * 100.0 / elapsed, peakKb);
    std::printf("archive records: %lld written, %lld lost (%d devices)\n", written, lost, devicesLosing);
    std::printf("edits: %d sent, clients missing some: %d (the fewest seen: %d), clients disconnected: %d\n",
                edits, clientsMissingEdits, fewestSeen, disconnected);
    // One record a second per instrument.
    const int windowRecords = options.instruments * qMax(1, writingSeconds - (writingSeconds / 4 + 10));
    std::printf("memory while records were added: %ld kB at %d s -> %ld kB at %d s, %d records added in all "
                "(about %.0f bytes of memory per record held)\n",
                startKb, writingSeconds / 4 + 10, halfKb, writingSeconds, recordsAtHalf - recordsAtStart,
                (halfKb - startKb) * 1024.0 / windowRecords);
    std::printf("memory from %d s on, with no records added: %ld kB -> at most %ld kB: %s\n", settledSecond, fromKb,
                toKb, sanitized ? "not judged (a sanitizer's allocator keeps freed memory)" : flat ? "flat" : "GROWING");
    std::printf("service exit code %d\n", exitCode);
    // A sanitizer build of the service reports its findings in its output.
    const QString log = service.log();
    int sanitizerReports = 0;
    for (const char *mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "WARNING: ThreadSanitizer"})
        sanitizerReports += log.count(QLatin1String(mark));
    std::printf("sanitizer reports in the service's output: %d\n", sanitizerReports);
    if (sanitizerReports > 0) {
        // Shows the first report with up to 200 characters before it, 6000 in all.
        const int at = log.indexOf(QRegularExpression(QStringLiteral("ERROR: |runtime error:|WARNING: ThreadSanitizer")));
        std::printf("%s\n", qPrintable(log.mid(qMax(0, at - 200), 6000)));
    }
    // At least one record must have been written, or a run in which nothing happened would pass
    // for one that lost nothing. Memory growth is left out of the verdict for a sanitizer build.
    const bool clean = sanitizerReports == 0 && lost == 0 && clientsMissingEdits == 0 && disconnected == 0 && (flat || sanitized) && exitCode == 0
                    && written > 0;
    if (!clean)
        std::printf("service log tail:\n%s\n", qPrintable(service.log().right(4000)));
    std::printf("%s\n", clean ? "PASS" : "FAIL");

    for (int i = 0; i < farms.size(); ++i) {
        CSimFarm *farm = farms.at(i);
        // The farm is deleted in its own thread, where its timer and sockets live, and the call
        // blocks until that is done. Only then is the loop told to quit, and the thread is waited
        // for because a QThread must not be deleted while it runs.
        QMetaObject::invokeMethod(farm, [farm] { delete farm; }, Qt::BlockingQueuedConnection);
        threads.at(i)->quit();
        threads.at(i)->wait();
        delete threads.at(i);
    }
    OXTBench::printPeakResident("this process: the clients and the instruments");
    return clean ? 0 : 1;
}
