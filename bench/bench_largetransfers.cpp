// Large files on loopback between the real client and the real OXTService
// program: a media fetch and a video upload of one file (200 MB of random
// bytes by default), in MB/s of file bytes next to a raw QTcpSocket
// stop-and-wait ping-pong of 102 400-byte packets, and the peak resident
// memory of both sides above their idle figure while the file moves.
//
// Usage: bench_largetransfers [megabytes]

#include "rawpingpong.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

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
    QCoreApplication app(argc, argv);
    QTemporaryDir appData;
    QTemporaryDir files;
    qputenv("APPDATA", appData.path().toUtf8());
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    const qint64 size = megabytes * 1000 * 1000;
    const double fileMb = double(size) / 1e6;

    // The yardstick: as many raw 100 KB ping-pongs as the file has packets,
    // the best of three, measured again just before each transfer, since on
    // a shared machine the figure moves with the load.
    const int packets = int(size / kPacketSize + 1);
    rawRun(200, kPacketSize, kRawAckSize);
    const auto rawFigure = [&](const char *when) {
        double raw = 0;
        for (int i = 0; i < 3; ++i) {
            const double elapsed = rawRun(packets, kPacketSize, kRawAckSize);
            raw = raw == 0 ? elapsed : qMin(raw, elapsed);
        }
        const double mbps = double(packets) * kPacketSize / 1e6 / raw;
        std::printf("raw ping-pong, 102 400-byte packets, %s: %.1f MB/s\n", when, mbps);
        return mbps;
    };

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

    // Media fetch.
    const QString fetchName = QStringLiteral("2024-03-15T12.00.00_1_2_3_4_5.mp4");
    const QString source =
        QDir(OXTPlatform::mediaFolderForWriting(service.serviceFolder(), kSerialHex.toUpper(), 1)).filePath(fetchName);
    if (!writeRandomFile(source, size)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
        return 1;
    }
    int fetched = 0;
    int fetchFailed = 0;
    QObject::connect(connection, &CClientConnection::signalDispatcherGetMediaFile, [&] { ++fetched; });
    QObject::connect(connection, &CClientConnection::signalDispatcherMediaFileFailed, [&] { ++fetchFailed; });
    double rawMbps = rawFigure("before the fetch");
    SMemory memory;
    memory.start(service.processId());
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<COXTMessage> request(createGetMediaFileMessage(1, device, fetchName, 1));
    connection->sendMessage(request.get());
    waitUntil([&] { return fetched + fetchFailed > 0; });
    const double fetchSeconds = seconds(clock);
    const double fetchMbps = fileMb / fetchSeconds;
    std::printf("media fetch of %.0f MB: %s %.1f s, %.1f MB/s, %.2f of the raw figure\n", fileMb,
                fetched ? "done in" : "FAILED after", fetchSeconds, fetchMbps, fetchMbps / rawMbps);
    memory.report();
    QFile::remove(QDir(OXTPlatform::mediaFolderForWriting(OXTPlatform::managerFolder(), kSerialHex, 1))
                      .filePath(fetchName));

    // Upload of the same file as a video.
    const QString uploadName = QStringLiteral("2024-03-15T13.00.00_1_2_3_4_5.mp4");
    const QString uploadSource = files.filePath(uploadName);
    QFile::rename(source, uploadSource);
    int sent = 0;
    int processed = 0;
    int uploadFailed = 0;
    QObject::connect(connection, &CClientConnection::signalDispatcherUploadSent, [&] { ++sent; });
    QObject::connect(connection, &CClientConnection::signalDispatcherUploadFailed, [&] { ++uploadFailed; });
    QObject::connect(connection, &CClientConnection::signalDispatcherArchiveIsFullyDownloaded, [&] { ++processed; });
    rawMbps = rawFigure("before the upload");
    memory.start(service.processId());
    clock.restart();
    connection->uploadFiles(CClientDispatcher::UploadVideo, {uploadSource}, device, uploadName, kSerial, 1);
    waitUntil([&] { return sent + uploadFailed > 0; });
    const double sendSeconds = seconds(clock);
    waitUntil([&] { return processed + uploadFailed > 0; });
    const double uploadSeconds = seconds(clock);
    const double uploadMbps = fileMb / uploadSeconds;
    std::printf("upload of %.0f MB: %s %.1f s (all acknowledged after %.1f s), %.1f MB/s, %.2f of the raw figure\n",
                fileMb, processed && !uploadFailed ? "stored after" : "FAILED after", uploadSeconds, sendSeconds,
                uploadMbps, uploadMbps / rawMbps);
    memory.report();

    CClientConnectionHolder::destroyInstance();
    service.stop();
    return fetched && processed && !uploadFailed ? 0 : 1;
}
