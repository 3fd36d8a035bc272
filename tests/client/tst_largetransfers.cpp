// Large files between the real client and the real OXTService program on
// loopback: a media fetch of hundreds of megabytes and uploads of the same
// order, each paced by the peer's acknowledgements, with the memory of both
// sides held to a bound, while another manager keeps being served.

#include "eventwait.h"
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "hangbound.h"
#include "clientconnection.h"
#include "clientdispatcher.h"
#include "clientshareddata.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/jsongraph.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "passwordprotector.h"
#include "platform/folders.h"
#include "platform/mediafolders.h"
#include "processmemory.h"
#include "serviceprocess.h"
#include "sparsefile.h"
#include "transport/interaction.h"

using namespace OXTCore;
using namespace OXTClient;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using namespace OXTTest;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kTransferMs = 240000;
constexpr qint64 kMegabyte = 1000 * 1000;
// What a side may grow by while it moves a file of hundreds of megabytes.
constexpr qint64 kMemoryBoundBytes = 100 * kMegabyte;
const QByteArray kSerial = QByteArray::fromHex("123400560007000e");
const QString kSerialHex = QStringLiteral("123400560007000e");
constexpr int kAskPauseMs = 20;

QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray();
    return hash.result();
}

// Another manager on its own connection: it logs in, adds the device, and
// then asks for a media file that is not there, again and again, shortly
// after each answer has come, and keeps the longest wait.
class CBusyManager : public QObject
{
public:
    explicit CBusyManager(quint16 port)
    {
        m_interaction = new CInteraction(&m_socket, this);
        connect(m_interaction, &CInteraction::signalCommandReceived, this,
                [this](const QUuid &, const QByteArray &data) { received(data); });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(OXTTest::kHangMs);
    }
    ~CBusyManager() override { m_socket.abort(); }

    bool login()
    {
        send(createLoginMessage(CServiceProcess::adminLogin(), sha1Hash(CServiceProcess::adminPassword())));
        return OXTTest::waitFor([&]() { return m_loggedIn; }, kWaitMs);
    }
    void startAsking(const QUuid &device)
    {
        m_device = device;
        ask();
    }
    void stopAsking() { m_device = QUuid(); }
    int answers() const { return m_answers; }
    qint64 longestWaitMs() const { return m_longestWaitMs; }
    // Sends and deletes the message.
    void send(COXTMessage *message)
    {
        m_interaction->sendCommand(objectToJson(message));
        delete message;
    }

private:
    void ask()
    {
        m_asked.start();
        send(createGetMediaFileMessage(9000 + uint(m_answers), m_device,
                                       QStringLiteral("2024-03-15T12.00.00_1_2_3_4_9.mp4"), 1));
    }
    void received(const QByteArray &data)
    {
        std::unique_ptr<COXTMessage> message(COXTMessage::decode(data));
        if (!message)
            return;
        if (message->messageType() == 3)
            m_loggedIn = true;
        if (message->messageType() != 41 || m_device.isNull())
            return;
        ++m_answers;
        m_longestWaitMs = qMax(m_longestWaitMs, m_asked.elapsed());
        QTimer::singleShot(kAskPauseMs, this, [this] {
            if (!m_device.isNull())
                ask();
        });
    }

    QTcpSocket m_socket;
    CInteraction *m_interaction = nullptr;
    bool m_loggedIn = false;
    QUuid m_device;
    QElapsedTimer m_asked;
    int m_answers = 0;
    qint64 m_longestWaitMs = 0;
};

} // namespace

class tst_LargeTransfers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mediaFetchIsPacedByAcknowledgements();
    void uploadIsPacedByAcknowledgements();
    void cancelStopsAnUploadAtOnce();

private:
    bool connectAndAddDevice();
    QString serviceMediaFolder() const
    {
        return OXTPlatform::mediaFolderForWriting(m_service->serviceFolder(), kSerialHex.toUpper(), 1);
    }

    QTemporaryDir *m_appData = nullptr;
    QTemporaryDir *m_files = nullptr;
    CServiceProcess *m_service = nullptr;
    CClientConnection *m_connection = nullptr;
    std::unique_ptr<CBusyManager> m_editor;
    QUuid m_device;
};

void tst_LargeTransfers::initTestCase()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

void tst_LargeTransfers::init()
{
    m_appData = new QTemporaryDir;
    m_files = new QTemporaryDir;
    qputenv("APPDATA", m_appData->path().toUtf8());
    OXTClient::forgetPasswordKeys();
    m_service = new CServiceProcess;
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    QVERIFY(connectAndAddDevice());
}

void tst_LargeTransfers::cleanup()
{
    m_editor.reset();
    CClientConnectionHolder::destroyInstance();
    m_connection = nullptr;
    m_service->stop();
    delete m_service;
    m_service = nullptr;
    delete m_files;
    m_files = nullptr;
    delete m_appData;
    m_appData = nullptr;
}

// The manager's connection logged in, and a device with a serial number
// added by another manager, so that both sides know its media folder.
bool tst_LargeTransfers::connectAndAddDevice()
{
    m_connection = new CClientConnection;
    m_connection->setName(QStringLiteral("Test"));
    m_connection->setHost(QStringLiteral("127.0.0.1"));
    m_connection->setPort(m_service->clientsPort());
    m_connection->setLogin(CServiceProcess::adminLogin());
    m_connection->setPassword(CServiceProcess::adminPassword());
    m_connection->setReconnectTimeout(300);
    m_connection->setConnectionTimeout(2000);
    CClientConnectionHolder::instance()->addConnection(m_connection);
    m_connection->connectToServer();
    if (!OXTTest::waitFor([&]() { return m_connection->state() == CClientConnection::Connected; }, kWaitMs))
        return false;
    QUuid subdivision;
    {
        CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
        if (!mirror.storage())
            return false;
        subdivision = mirror.storage()->system()->stuffHolder()->subdivisions().firstKey();
    }
    QSignalSpy added(m_connection, &CClientConnection::signalDispatcherAddedDevice);
    m_editor.reset(new CBusyManager(m_service->clientsPort()));
    if (!m_editor->login())
        return false;
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(subdivision);
    device->afterDeserialize();
    objectCast<COXTKVT80DeviceState>(device->deviceState())->serialNumber()->fromByteArray(kSerial);
    m_device = device->objectGuid();
    m_editor->send(createAddDeviceMessage(device));
    return added.count() > 0 || added.wait(kWaitMs);
}

// A 300 MB video fetched whole: chunks leave the service as the manager
// acknowledges them, so neither side holds the file, and another manager is
// answered all the while.
void tst_LargeTransfers::mediaFetchIsPacedByAcknowledgements()
{
    const QString name = QStringLiteral("2024-03-15T12.00.00_1_2_3_4_5.mp4");
    const QString source = QDir(serviceMediaFolder()).filePath(name);
    QVERIFY(writeSparseFile(source, 300 * kMegabyte));
    const QByteArray sourceHash = sha256Of(source);

    QSignalSpy got(m_connection, &CClientConnection::signalDispatcherGetMediaFile);
    QSignalSpy failed(m_connection, &CClientConnection::signalDispatcherMediaFileFailed);
    const qint64 servicePid = m_service->processId();
    const qint64 ownPid = QCoreApplication::applicationPid();
    const qint64 serviceIdle = statusBytes(servicePid, "VmRSS:");
    const qint64 ownIdle = statusBytes(ownPid, "VmRSS:");
    QVERIFY(serviceIdle > 0 && ownIdle > 0);
    resetPeak(servicePid);
    resetPeak(ownPid);

    m_editor->startAsking(m_device);
    QElapsedTimer clock;
    clock.start();
    QScopedPointer<COXTMessage> request(createGetMediaFileMessage(1, m_device, name, 1));
    m_connection->sendMessage(request.data());
    QVERIFY2(got.wait(kTransferMs), qPrintable(m_service->log().right(2000)));
    m_editor->stopAsking();
    const qint64 servicePeak = statusBytes(servicePid, "VmHWM:");
    const qint64 ownPeak = statusBytes(ownPid, "VmHWM:");
    qInfo("%lld ms; service: idle %lld MB, peak %lld MB; manager: idle %lld MB, peak %lld MB; other manager: %d "
          "answers, longest wait %lld ms",
          clock.elapsed(), serviceIdle / kMegabyte, servicePeak / kMegabyte, ownIdle / kMegabyte, ownPeak / kMegabyte,
          m_editor->answers(), m_editor->longestWaitMs());

    QCOMPARE(failed.count(), 0);
    const QString received =
        QDir(OXTPlatform::mediaFolderForWriting(OXTPlatform::managerFolder(), kSerialHex, 1)).filePath(name);
    QCOMPARE(QFileInfo(received).size(), 300 * kMegabyte);
    QCOMPARE(sha256Of(received), sourceHash);
    if (!sanitizerBuilt(servicePid)) {
        QVERIFY2(servicePeak - serviceIdle < kMemoryBoundBytes, qPrintable(QString::number(servicePeak - serviceIdle)));
        QVERIFY2(ownPeak - ownIdle < kMemoryBoundBytes, qPrintable(QString::number(ownPeak - ownIdle)));
    }
    QVERIFY(m_editor->answers() > 0);
    QVERIFY2(m_editor->longestWaitMs() < 5000, qPrintable(QString::number(m_editor->longestWaitMs())));
    QFile::remove(received);
    QFile::remove(source);
}

// A 200 MB video through the client's sending half: one packet at a time,
// progress as the service acknowledges, the stored file equal to the source.
void tst_LargeTransfers::uploadIsPacedByAcknowledgements()
{
    const QString name = QStringLiteral("2024-03-15T13.00.00_1_2_3_4_5.mp4");
    const QString source = m_files->filePath(name);
    const qint64 size = 200 * kMegabyte;
    QVERIFY(writeSparseFile(source, size));
    const QByteArray sourceHash = sha256Of(source);
    const uint packets = uint(size / CClientDispatcher::UploadPacketBytes + 1);

    QSignalSpy progress(m_connection, &CClientConnection::signalDispatcherUploadProgress);
    QSignalSpy sent(m_connection, &CClientConnection::signalDispatcherUploadSent);
    QSignalSpy failed(m_connection, &CClientConnection::signalDispatcherUploadFailed);
    QSignalSpy processed(m_connection, &CClientConnection::signalDispatcherArchiveIsFullyDownloaded);
    const qint64 servicePid = m_service->processId();
    const qint64 ownPid = QCoreApplication::applicationPid();
    const qint64 serviceIdle = statusBytes(servicePid, "VmRSS:");
    const qint64 ownIdle = statusBytes(ownPid, "VmRSS:");
    resetPeak(servicePid);
    resetPeak(ownPid);

    QElapsedTimer clock;
    clock.start();
    const quint32 uploadId = m_connection->uploadFiles(CClientDispatcher::UploadVideo, {source}, m_device, name,
                                                       kSerial, 1);
    QVERIFY(uploadId != 0);
    QVERIFY2(sent.wait(kTransferMs), qPrintable(m_service->log().right(2000)));
    QVERIFY(processed.count() > 0 || processed.wait(kWaitMs));
    const qint64 servicePeak = statusBytes(servicePid, "VmHWM:");
    const qint64 ownPeak = statusBytes(ownPid, "VmHWM:");
    qInfo("%lld ms; service: idle %lld MB, peak %lld MB; manager: idle %lld MB, peak %lld MB", clock.elapsed(),
          serviceIdle / kMegabyte,
          servicePeak / kMegabyte, ownIdle / kMegabyte, ownPeak / kMegabyte);

    QCOMPARE(failed.count(), 0);
    QCOMPARE(sent.first().at(0).toUInt(), uploadId);
    QCOMPARE(processed.first().at(0).toString(), name);
    QVERIFY(progress.count() > 1);
    uint last = 0;
    for (const QList<QVariant> &step : progress) {
        QCOMPARE(step.at(0).toUInt(), uploadId);
        QCOMPARE(step.at(2).toUInt(), packets);
        QVERIFY(step.at(1).toUInt() >= last);
        last = step.at(1).toUInt();
    }
    QCOMPARE(last, packets);
    const QString stored = QDir(serviceMediaFolder()).filePath(name);
    QCOMPARE(QFileInfo(stored).size(), size);
    QCOMPARE(sha256Of(stored), sourceHash);
    if (!sanitizerBuilt(servicePid)) {
        QVERIFY2(servicePeak - serviceIdle < kMemoryBoundBytes, qPrintable(QString::number(servicePeak - serviceIdle)));
        QVERIFY2(ownPeak - ownIdle < kMemoryBoundBytes, qPrintable(QString::number(ownPeak - ownIdle)));
    }
    QFile::remove(stored);
}

// A cancel stops the sending at once and tells the service, which ends the
// upload without storing anything. The start and the cancel are asked for
// while the service is held stopped, so that the dispatcher takes the cancel
// right after the start's first turn of at most a window of packets, however
// the threads are scheduled and however fast the service acknowledges once
// it runs again: the service cannot have had the whole file (it would store
// it, rightly, and the cancel would come too late). Nothing is sent after the
// cancel, hence no report of progress once the service answers again.
void tst_LargeTransfers::cancelStopsAnUploadAtOnce()
{
    const QString name = QStringLiteral("2024-03-15T14.00.00_1_2_3_4_5.mp4");
    const QString source = m_files->filePath(name);
    const qint64 size = 50 * kMegabyte;
    QVERIFY(writeSparseFile(source, size));
    const uint packets = uint(size / CClientDispatcher::UploadPacketBytes + 1);
    QSignalSpy progress(m_connection, &CClientConnection::signalDispatcherUploadProgress);
    QSignalSpy sent(m_connection, &CClientConnection::signalDispatcherUploadSent);
    QSignalSpy failed(m_connection, &CClientConnection::signalDispatcherUploadFailed);
    QSignalSpy processed(m_connection, &CClientConnection::signalDispatcherArchiveIsFullyDownloaded);
    QVERIFY(m_service->pause(kHangMs));
    const quint32 uploadId = m_connection->uploadFiles(CClientDispatcher::UploadVideo, {source}, m_device, name,
                                                       kSerial, 1);
    // The dispatcher takes the cancel after the start, in the order asked.
    if (uploadId != 0)
        m_connection->cancelUpload(uploadId);
    m_service->resume();
    QVERIFY(uploadId != 0);
    QVERIFY2(processed.wait(kWaitMs), qPrintable(m_service->log().right(2000)));
    QCOMPARE(processed.first().at(0).toString(), name);
    // Every report the dispatcher made came before the service's answer to
    // the cancel; none may follow it.
    const int stepsAtEnd = progress.count();
    QTest::qWait(300);
    QCOMPARE(progress.count(), stepsAtEnd);
    for (const QList<QVariant> &step : qAsConst(progress))
        QVERIFY(step.at(1).toUInt() < packets);
    QCOMPARE(sent.count(), 0);
    QCOMPARE(failed.count(), 0);
    QVERIFY(!QFile::exists(QDir(serviceMediaFolder()).filePath(name)));
}

QTEST_GUILESS_MAIN(tst_LargeTransfers)
#include "tst_largetransfers.moc"
