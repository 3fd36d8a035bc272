// Large files on loopback between the real client and the real OXTService
// program: a media fetch and a video upload of one file (200 MB of random
// bytes by default), in MB/s of file bytes next to a raw QTcpSocket
// stop-and-wait ping-pong of 102 400-byte packets, the peak resident memory
// of both sides above their idle figure while the file moves, and the
// threads that kept busiest. Five rounds, each transfer next to a raw run of
// its own; the summary gives the best figure of each kind and the ratios of
// the bests, and, since the machine's speed drifts from run to run, the
// median of the rounds' own ratios.
//
// Usage: bench_largetransfers [megabytes] [fetch|upload]
// (one direction alone, for a profiler; both by default)

#include "benchmemory.h"
#include "rawpingpong.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QVector>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "clientconnection.h"
#include "clientdispatcher.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "clientshareddata.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/jsongraph.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "platform/allocator.h"
#include "platform/folders.h"
#include "platform/mediafolders.h"
#include "processmemory.h"
#include "serviceprocess.h"
#include "transport/interaction.h"

using namespace OXTCore;
using namespace OXTClient;
using namespace OXTBench;
using namespace OXTTest;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

constexpr int kPacketSize = 102400;
constexpr int kRawAckSize = 12;
constexpr int kWaitMs = 600000;
const QByteArray kSerial = QByteArray::fromHex("123400560007000e");
const QString kSerialHex = QStringLiteral("123400560007000e");

// Idle resident size and, after the work, the peak since then, of both sides.
struct SMemory
{
    qint64 servicePid = 0;
    qint64 serviceIdle = 0;
    qint64 ownIdle = 0;
    void start(qint64 pid)
    {
        servicePid = pid;
        serviceIdle = statusBytes(pid, "VmRSS:");
        ownIdle = statusBytes(QCoreApplication::applicationPid(), "VmRSS:");
        resetPeak(pid);
        resetPeak(QCoreApplication::applicationPid());
    }
    void report() const
    {
        const qint64 servicePeak = statusBytes(servicePid, "VmHWM:");
        const qint64 ownPeak = statusBytes(QCoreApplication::applicationPid(), "VmHWM:");
        std::printf("    peak RSS above idle: service %.1f MB (idle %.1f MB), manager %.1f MB (idle %.1f MB)\n",
                    (servicePeak - serviceIdle) / 1e6, serviceIdle / 1e6, (ownPeak - ownIdle) / 1e6, ownIdle / 1e6);
    }
};

// The time each thread of a process has run, from /proc/<pid>/task/*/schedstat,
// so that a transfer shows which threads kept busy (the one that bounds it).
struct SThreadTimes
{
    QMap<QString, QPair<QString, qint64>> threads;  // by id: name and nanoseconds

    static SThreadTimes of(qint64 pid)
    {
        SThreadTimes times;
        const QString root = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString &id : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(root + QLatin1Char('/') + id + QStringLiteral("/schedstat"));
            QFile comm(root + QLatin1Char('/') + id + QStringLiteral("/comm"));
            if (!stat.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly))
                continue;
            times.threads.insert(id, {QString::fromUtf8(comm.readAll().trimmed()),
                                      stat.readAll().split(' ').value(0).toLongLong()});
        }
        return times;
    }

    // The threads that ran most since the earlier snapshot, as shares of the wall time.
    QString busiestSince(const SThreadTimes &earlier, double seconds) const
    {
        QList<QPair<qint64, QString>> runs;
        for (auto it = threads.cbegin(); it != threads.cend(); ++it)
            runs.append({it.value().second - earlier.threads.value(it.key()).second, it.value().first});
        std::sort(runs.begin(), runs.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QStringList parts;
        for (int i = 0; i < runs.size() && i < 3; ++i)
            parts.append(QStringLiteral("%1 %2").arg(runs.at(i).second).arg(runs.at(i).first / 1e9 / seconds, 0, 'f', 2));
        return parts.join(QStringLiteral(", "));
    }
};

// Thread times of both sides around one transfer.
struct SBusy
{
    qint64 servicePid = 0;
    SThreadTimes service;
    SThreadTimes own;
    void start(qint64 pid)
    {
        servicePid = pid;
        service = SThreadTimes::of(pid);
        own = SThreadTimes::of(QCoreApplication::applicationPid());
    }
    void report(double seconds) const
    {
        std::printf("    busiest threads (share of the time): service %s; manager %s\n",
                    qPrintable(SThreadTimes::of(servicePid).busiestSince(service, seconds)),
                    qPrintable(SThreadTimes::of(QCoreApplication::applicationPid()).busiestSince(own, seconds)));
    }
};

bool writeRandomFile(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += block.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        const qint64 length = qMin<qint64>(block.size(), size - written);
        if (file.write(block.constData(), length) != length)
            return false;
    }
    return true;
}

// The time the disk takes to write a file of that size in packets and sync
// it, as the receiving side of a transfer does.
double writeAndSyncSeconds(const QString &path, qint64 size)
{
    QElapsedTimer clock;
    clock.start();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    const QByteArray piece(kPacketSize, 'v');
    for (qint64 written = 0; written < size; written += piece.size())
        file.write(piece);
    file.flush();
    ::fdatasync(file.handle());
    const double elapsed = seconds(clock);
    file.remove();
    return elapsed;
}

double median(QVector<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const int middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

// Waits in the event loop, without spinning, until the condition holds or
// the time is up.
bool waitUntil(const std::function<bool()> &done, int ms = kWaitMs)
{
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() >= ms)
            loop.quit();
    });
    poll.start(2);
    if (!done())
        loop.exec();
    return done();
}

// Another manager that adds the device, so that both sides know its folder.
bool addDevice(quint16 port, const QUuid &subdivision, QUuid &deviceGuid)
{
    QTcpSocket socket;
    CInteraction interaction(&socket);
    int received = 0;
    QObject::connect(&interaction, &CInteraction::signalCommandReceived, [&](const QUuid &, const QByteArray &) {
        ++received;
    });
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000))
        return false;
    std::unique_ptr<COXTMessage> login(
        createLoginMessage(CServiceProcess::adminLogin(), sha1Hash(CServiceProcess::adminPassword())));
    interaction.sendCommand(objectToJson(login.get()));
    if (!waitUntil([&] { return received >= 2; }, 15000))
        return false;
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(subdivision);
    device->afterDeserialize();
    objectCast<COXTKVT80DeviceState>(device->deviceState())->serialNumber()->fromByteArray(kSerial);
    deviceGuid = device->objectGuid();
    std::unique_ptr<COXTMessage> add(createAddDeviceMessage(device));
    interaction.sendCommand(objectToJson(add.get()));
    return waitUntil([&] { return !interaction.hasPendingPacket() && interaction.queuedPacketCount() == 0; }, 15000);
}

} // namespace

int main(int argc, char **argv)
{
    // The manager's side runs here, with the manager's allocator settings.
    OXTPlatform::tuneAllocator();
    QCoreApplication app(argc, argv);
    QTemporaryDir appData;
    QTemporaryDir files;
    qputenv("APPDATA", appData.path().toUtf8());
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    const bool doFetch = only != "upload";
    const bool doUpload = only != "fetch";
    const qint64 size = megabytes * 1000 * 1000;
    const double fileMb = double(size) / 1e6;

    // The yardstick: as many raw 100 KB ping-pongs as the file has packets,
    // in the same stop-and-wait pattern (one packet, then its few-byte
    // answer), measured next to each transfer, since on a shared machine the
    // figure moves with the load.
    const int packets = int(size / kPacketSize + 1);
    rawRun(200, kPacketSize, kRawAckSize);
    const auto rawMbpsOf = [&](int count) { return double(count) * kPacketSize / 1e6 / rawRun(count, kPacketSize, kRawAckSize); };

    CServiceProcess service;
    if (!service.start()) {
        std::fprintf(stderr, "the service did not start:\n%s\n", qPrintable(service.log()));
        return 1;
    }
    auto *connection = new CClientConnection;
    connection->setName(QStringLiteral("Bench"));
    connection->setHost(QStringLiteral("127.0.0.1"));
    connection->setPort(service.clientsPort());
    connection->setLogin(CServiceProcess::adminLogin());
    connection->setPassword(CServiceProcess::adminPassword());
    connection->setConnectionTimeout(2000);
    CClientConnectionHolder::instance()->addConnection(connection);
    connection->connectToServer();
    if (!waitUntil([&] { return connection->state() == CClientConnection::Connected; }, 20000)) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    QUuid subdivision;
    {
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        subdivision = mirror.storage()->system()->stuffHolder()->subdivisions().firstKey();
    }
    int devicesAdded = 0;
    QObject::connect(connection, &CClientConnection::signalDispatcherAddedDevice, [&] { ++devicesAdded; });
    QUuid device;
    if (!addDevice(service.clientsPort(), subdivision, device) || !waitUntil([&] { return devicesAdded > 0; }, 15000)) {
        std::fprintf(stderr, "the device was not added\n");
        return 1;
    }

    // Three rounds, each a raw run, a fetch, a raw run and an upload, so that
    // both sides of every ratio are measured the same way (the best of three)
    // under the same load.
    const QString mediaFolder = OXTPlatform::mediaFolderForWriting(service.serviceFolder(), kSerialHex.toUpper(), 1);
    const QString fetchName = QStringLiteral("2024-03-15T12.00.00_1_2_3_4_5.mp4");
    const QString source = QDir(mediaFolder).filePath(fetchName);
    if (!writeRandomFile(source, size)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
        return 1;
    }
    const double diskSeconds = writeAndSyncSeconds(QDir(files.path()).filePath(QStringLiteral("disk")), size);
    int fetched = 0;
    int fetchFailed = 0;
    QObject::connect(connection, &CClientConnection::signalDispatcherGetMediaFile, [&] { ++fetched; });
    QObject::connect(connection, &CClientConnection::signalDispatcherMediaFileFailed, [&] { ++fetchFailed; });
    int sent = 0;
    int processed = 0;
    int uploadFailed = 0;
    QObject::connect(connection, &CClientConnection::signalDispatcherUploadSent, [&] { ++sent; });
    QObject::connect(connection, &CClientConnection::signalDispatcherUploadFailed, [&] { ++uploadFailed; });
    QObject::connect(connection, &CClientConnection::signalDispatcherArchiveIsFullyDownloaded, [&] { ++processed; });

    constexpr int kRounds = 5;
    QVector<double> fetchRatios;
    QVector<double> uploadRatios;
    double bestRaw = 0;
    double bestFetch = 0;
    double bestUpload = 0;
    bool allDone = true;
    SMemory memory;
    SBusy busy;
    QElapsedTimer clock;
    for (int round = 1; round <= kRounds; ++round) {
        const double rawBefore = rawMbpsOf(packets);
        bestRaw = qMax(bestRaw, rawBefore);
        if (doFetch) {
            const int fetchedBefore = fetched;
            memory.start(service.processId());
            busy.start(service.processId());
            clock.start();
            std::unique_ptr<COXTMessage> request(createGetMediaFileMessage(uint(round), device, fetchName, 1));
            connection->sendMessage(request.get());
            waitUntil([&] { return fetched + fetchFailed > fetchedBefore; });
            const double fetchSeconds = seconds(clock);
            const double fetchMbps = fileMb / fetchSeconds;
            allDone = allDone && fetched > fetchedBefore && fetchFailed == 0;
            std::printf("round %d: raw ping-pong %.1f MB/s; media fetch of %.0f MB %s %.2f s, %.1f MB/s (%.2f of raw)\n",
                        round, rawBefore, fileMb, fetchFailed ? "FAILED after" : "in", fetchSeconds, fetchMbps,
                        fetchMbps / rawBefore);
            memory.report();
            busy.report(fetchSeconds);
            QFile::remove(QDir(OXTPlatform::mediaFolderForWriting(OXTPlatform::managerFolder(), kSerialHex, 1))
                              .filePath(fetchName));
            bestFetch = qMax(bestFetch, fetchMbps);
            fetchRatios.append(fetchMbps / rawBefore);
        }
        if (!doUpload)
            continue;

        // The same file uploaded as a video under a name of its own.
        const QString uploadName = QStringLiteral("2024-03-15T13.00.0%1_1_2_3_4_5.mp4").arg(round);
        const double rawAfter = rawMbpsOf(packets);
        const int sentBefore = sent;
        const int processedBefore = processed;
        memory.start(service.processId());
        busy.start(service.processId());
        clock.restart();
        connection->uploadFiles(CClientDispatcher::UploadVideo, {source}, device, uploadName, kSerial, 1);
        waitUntil([&] { return sent + uploadFailed > sentBefore; });
        const double sendSeconds = seconds(clock);
        waitUntil([&] { return processed + uploadFailed > processedBefore; });
        const double uploadSeconds = seconds(clock);
        const double uploadMbps = fileMb / uploadSeconds;
        allDone = allDone && processed > processedBefore && uploadFailed == 0;
        std::printf("round %d: raw ping-pong %.1f MB/s; upload of %.0f MB %s %.2f s (acknowledged after %.2f s), "
                    "%.1f MB/s (%.2f of raw)\n",
                    round, rawAfter, fileMb, uploadFailed ? "FAILED after" : "stored in", uploadSeconds, sendSeconds,
                    uploadMbps, uploadMbps / rawAfter);
        memory.report();
        busy.report(uploadSeconds);
        QFile::remove(QDir(mediaFolder).filePath(uploadName));

        bestRaw = qMax(bestRaw, rawAfter);
        bestUpload = qMax(bestUpload, uploadMbps);
        uploadRatios.append(uploadMbps / rawAfter);
    }
    std::printf("best of %d: raw ping-pong %.1f MB/s; media fetch %.1f MB/s (%.2f of raw); upload %.1f MB/s "
                "(%.2f of raw)\n",
                kRounds, bestRaw, bestFetch, bestFetch / bestRaw, bestUpload, bestUpload / bestRaw);
    std::printf("median of the rounds' own ratios: media fetch %.2f of raw, upload %.2f of raw\n",
                median(fetchRatios), median(uploadRatios));
    std::printf("the disk alone writes and syncs the file in %.2f s (%.1f MB/s); each side syncs what it "
                "received before reporting it in place\n",
                diskSeconds, fileMb / diskSeconds);

    CClientConnectionHolder::destroyInstance();
    service.stop();
    OXTBench::printPeakResident("this process: the manager side");
    return allDone ? 0 : 1;
}
