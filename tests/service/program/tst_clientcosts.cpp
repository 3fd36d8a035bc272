// Clients that ask the real OXTService program for work they could
// multiply: fetches of one long media file again and again without taking
// its chunks, change records full of account passwords, logins again and
// again on one connection, .oxt3 uploads that never end or come in many
// at once, and many small messages that wait behind logins. The service's
// memory stays bounded and another manager's requests for archive codes keep
// being answered all the while.

#include "eventwait.h"
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

#include <unistd.h>

#include "hangbound.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/jsongraph.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
#include "model/messagefactory.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "platform/folders.h"
#include "platform/mediafolders.h"
#include "processmemory.h"
#include "progresswait.h"
#include "serviceprocess.h"
#include "sparsefile.h"
#include "transport/interaction.h"

using namespace OXTCore;
using namespace OXTTest;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;
constexpr qint64 kMegabyte = 1000 * 1000;
// What the service may grow by while one client misbehaves.
constexpr qint64 kMemoryBoundBytes = 80 * kMegabyte;
// An upload may hold 64 MiB of waiting packets before it is cut, and 16 MiB
// more may wait for its loader thread; with the frames in flight and the
// allocator's slack the service stays below twice the first, far below the
// 200 MB the client sends.
constexpr qint64 kUploadMemoryBoundBytes = 2 * 64 * 1024 * 1024;
// The longest another manager's request for archive codes may wait meanwhile,
// on a loaded machine of two processors.
constexpr qint64 kAnsweredWithinMs = 3000;
constexpr int kProbePauseMs = 20;
// What the service may still hold once a burst's answers are taken.
constexpr qint64 kGivenBackBytes = 16 * kMegabyte;
constexpr int kOxt3HeaderBytes = 10;
constexpr int kPacketBytes = 102400;
const QByteArray kSerial = QByteArray::fromHex("123400560007000e");
const char kMediaName[] = "2024-03-15T12.00.00_1_2_3_4_5.mp4";

// The processor time the process has used so far, user and system, in ms.
qint64 processorMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    const qint64 ticks = fields.value(11).toLongLong() + fields.value(12).toLongLong();
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

// A manager's conversation that can also stop reading: the service's
// packets then stay unacknowledged, while this side still writes its own
// frames straight to the socket.
class CManager : public QObject
{
public:
    explicit CManager(quint16 port)
    {
        m_interaction = new CInteraction(&m_socket, this);
        connect(m_interaction, &CInteraction::signalCommandReceived, this,
                [this](const QUuid &, const QByteArray &data) { received(data); });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(kWaitMs);
    }
    ~CManager() override { m_socket.abort(); }

    // Sends and deletes the message.
    void send(COXTMessage *message)
    {
        m_interaction->sendCommand(objectToJson(message));
        delete message;
    }
    bool login(const QString &login = CServiceProcess::adminLogin(),
               const QString &password = CServiceProcess::adminPassword())
    {
        const int before = countOf(3) + countOf(2);
        send(createLoginMessage(login, sha1Hash(password)));
        return OXTTest::waitFor([&] { return countOf(3) + countOf(2) > before; }, kWaitMs) && countOf(3) > 0;
    }
    // From now on nothing is read, so nothing the service sends is acknowledged.
    void stopReading()
    {
        disconnect(&m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
        m_socket.setReadBufferSize(1);
        m_reading = false;
    }
    // Written as a frame of its own, without waiting for acknowledgements.
    void sendUnpaced(COXTMessage *message)
    {
        CInteractionPacket packet;
        packet.id = ++m_unpacedId;
        packet.data = objectToJson(message);
        delete message;
        m_socket.write(CInteraction::makeDataFrame(packet));
        m_socket.flush();
        // The other conversations of the test go on between the frames.
        QCoreApplication::processEvents();
    }
    // Written at once, each a frame of its own: the service has them all
    // to read before it handles any.
    void sendUnpacedBurst(const QList<COXTMessage *> &messages)
    {
        QByteArray frames;
        for (COXTMessage *message : messages) {
            CInteractionPacket packet;
            packet.id = ++m_unpacedId;
            packet.data = objectToJson(message);
            delete message;
            frames += CInteraction::makeDataFrame(packet);
        }
        m_socket.write(frames);
    }
    // The other conversations go on meanwhile.
    // Every packet sent through the conversation acknowledged: a flood
    // written past it then has no packet of the conversation to hold up.
    bool allAcknowledged(int ms = kWaitMs)
    {
        return OXTTest::waitFor([this] { return m_interaction->outstandingPacketCount() == 0; }, ms);
    }
    bool writtenOut(int ms = kWaitMs)
    {
        return OXTTest::waitFor([this] { return m_socket.bytesToWrite() == 0; }, ms);
    }
    // Everything sent before has been handled: the service answers messages
    // of one conversation in their order.
    bool settled(int ms = 60000)
    {
        const int answered = countOf(MsgArchiveCodes);
        send(createGetArchiveCodesMessage(1, QDate::currentDate(), QDate::currentDate()));
        return OXTTest::waitFor([&] { return countOf(MsgArchiveCodes) > answered; }, ms);
    }
    int countOf(qint32 type) const { return m_counts.value(type); }
    // Called with the type of each message as it arrives.
    void setOnReceived(std::function<void(qint32)> onReceived) { m_onReceived = std::move(onReceived); }
    QList<QString> uploadsEnded() const { return m_uploadsEnded; }
    // The notes that name the text.
    int notesNaming(const QString &text) const
    {
        return int(std::count_if(m_notes.cbegin(), m_notes.cend(),
                                 [&text](const QString &note) { return note.contains(text); }));
    }
    // The notes saying the upload of that file was stopped, in the language
    // the service speaks (English without its translations).
    int stoppedNotes(const QString &file) const
    {
        return notesNaming(QStringLiteral("The upload of %1 was stopped: ").arg(file))
               + notesNaming(QStringLiteral("Загрузка %1 остановлена: ").arg(file));
    }
    const COXTAccountHolder *accounts() const { return m_accounts.get(); }
    QUuid firstSubdivision() const { return m_firstSubdivision; }

private:
    void received(const QByteArray &data)
    {
        std::unique_ptr<COXTMessage> message(COXTMessage::decode(data));
        if (!message)
            return;
        ++m_counts[message->messageType()];
        if (message->messageType() == MsgUploadProcessed)
            m_uploadsEnded.append(message->parameter<QString>(0));
        if (message->messageType() == MsgPopUpNote)
            m_notes.append(message->parameter<QString>(0));
        if (message->messageType() == 3 && message->objectCount() >= 3) {
            m_accounts.reset(objectCast<COXTAccountHolder>(message->takeObject(1)));
            if (const auto *system = objectCast<COXTSystem>(message->object(1)))
                m_firstSubdivision = system->stuffHolder()->subdivisions().firstKey();
        }
        if (m_onReceived)
            m_onReceived(message->messageType());
    }

    QTcpSocket m_socket;
    CInteraction *m_interaction = nullptr;
    bool m_reading = true;
    quint32 m_unpacedId = 1000000;
    QHash<qint32, int> m_counts;
    QList<QString> m_uploadsEnded;
    QList<QString> m_notes;
    std::unique_ptr<COXTAccountHolder> m_accounts;
    QUuid m_firstSubdivision;
    std::function<void(qint32)> m_onReceived;
};

// Another manager asking for the archive codes of the last days, again and
// again shortly after each answer, keeping the longest wait.
class CProbe : public QObject
{
public:
    // Each answer is taken as it arrives, whatever the test waits for.
    explicit CProbe(quint16 port) : m_manager(port)
    {
        m_manager.setOnReceived([this](qint32 type) {
            if (type == MsgArchiveCodes)
                answers();
        });
        // Connected once: a functor's connection is never unique, and one
        // made at each start would ask once more at every pause.
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { ask(); });
    }

    bool login() { return m_manager.login(); }
    void start()
    {
        m_longestWaitMs = 0;
        m_answers = 0;
        m_running = true;
        ask();
    }
    // Waits for that many more answers; the wait of a request still open
    // counts as well.
    bool waitForAnswers(int more, int ms)
    {
        const int wanted = m_answers + more;
        return OXTTest::waitFor([&] { return answers() >= wanted; }, ms);
    }
    void stop() { m_running = false; }
    // Where the probe stands, for a wait that ran out.
    QString state() const
    {
        return QStringLiteral("%1 answers since the start; %2 answers of code %3 in all, %4 seen; %5")
            .arg(m_answers)
            .arg(m_manager.countOf(MsgArchiveCodes))
            .arg(MsgArchiveCodes)
            .arg(m_seen)
            .arg(m_waiting ? QStringLiteral("the last request is open since %1 ms").arg(m_asked.elapsed())
                           : QStringLiteral("no request open, the next one %1")
                                 .arg(m_timer.isActive() ? QStringLiteral("due") : QStringLiteral("not due")));
    }
    qint64 longestWaitMs() const { return qMax(m_longestWaitMs, m_waiting ? m_asked.elapsed() : 0); }

private:
    int answers()
    {
        const int arrived = m_manager.countOf(MsgArchiveCodes);
        if (m_waiting && arrived > m_seen) {
            m_seen = arrived;
            m_waiting = false;
            ++m_answers;
            m_longestWaitMs = qMax(m_longestWaitMs, m_asked.elapsed());
            if (m_running)
                m_timer.start(kProbePauseMs);
        }
        return m_answers;
    }
    void ask()
    {
        if (!m_running)
            return;
        m_asked.start();
        m_waiting = true;
        const QDate today = QDate::currentDate();
        m_manager.send(createGetArchiveCodesMessage(uint(m_answers + 1), today.addDays(-3), today));
    }

    CManager m_manager;
    QTimer m_timer;
    QElapsedTimer m_asked;
    bool m_running = false;
    bool m_waiting = false;
    int m_seen = 0;
    int m_answers = 0;
    qint64 m_longestWaitMs = 0;
};

// The header of an .oxt3 file (model, number, release and serial, the day
// count and the device type), then the length of its first day as written.
QByteArray oxt3Start(quint32 dayLength)
{
    QByteArray bytes(kOxt3HeaderBytes + 4, '\0');
    qToLittleEndian<quint16>(14, bytes.data());
    bytes[8] = 1;
    bytes[9] = char(DeviceTypeKvt80Model14);
    qToLittleEndian<quint32>(dayLength, bytes.data() + kOxt3HeaderBytes);
    return bytes;
}

// Written through the plain pointer: the test program is built without
// optimisation, and QByteArray's operator[] checks for sharing at every byte
// of the hundreds of megabytes a run sends.
QByteArray filler(int size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    char *data = bytes.data();
    for (int i = 0; i < size; ++i)
        data[i] = char(seed + i * 31 + i / 251);
    return bytes;
}

} // namespace

class tst_ClientCosts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void mediaFetchesShareOneWindow();
    void passwordRecordsAreHashedAside_data();
    void passwordRecordsAreHashedAside();
    void loginsAgainAndAgainWaitTheirTurn();
    void endlessOxt3UploadsAreCut_data();
    void endlessOxt3UploadsAreCut();
    void longOxt3DayCostsLinearWork();
    void uploadsPerClientAreCapped();
    void oversizedUploadIsRefusedAtItsBegin();
    void waitingMessagesKeepTheirSize();
    void floodsWaitTheirTurn_data();
    void floodsWaitTheirTurn();

private:
    // The figures of one run: the service's growth and the probe's longest wait.
    void report(const char *what, qint64 idle, qint64 peak, const CProbe &probe);

    std::unique_ptr<CServiceProcess> m_service;
    std::unique_ptr<CManager> m_admin;
    std::unique_ptr<CProbe> m_probe;
    QUuid m_device;
    QUuid m_crew;
    qint64 m_pid = 0;
};

// One device with a serial number, an account "crew", and the probe.
void tst_ClientCosts::initTestCase()
{
    m_service = std::make_unique<CServiceProcess>();
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    m_pid = m_service->processId();
    m_admin = std::make_unique<CManager>(m_service->clientsPort());
    QVERIFY(m_admin->login());
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(m_admin->firstSubdivision());
    device->afterDeserialize();
    objectCast<COXTKVT80DeviceState>(device->deviceState())->serialNumber()->fromByteArray(kSerial);
    m_device = device->objectGuid();
    m_admin->send(createAddDeviceMessage(device));
    QVERIFY(OXTTest::waitFor([this] { return m_admin->countOf(MsgAddDevice) > 0; }, kWaitMs));
    COXTAccount *crew = new COXTAccount;
    crew->setLogin(QStringLiteral("crew"));
    crew->setPassword(QStringLiteral("first"));
    m_crew = crew->objectGuid();
    m_admin->send(createAddUserMessage(crew));
    QVERIFY(OXTTest::waitFor([this] { return m_admin->countOf(MsgAddUser) > 0; }, kWaitMs));
    COXTAccount *rightless = new COXTAccount;
    rightless->setLogin(QStringLiteral("rightless"));
    rightless->setPassword(QStringLiteral("nothing"));
    m_admin->send(createAddUserMessage(rightless));
    QVERIFY(OXTTest::waitFor([this] { return m_admin->countOf(MsgAddUser) > 1; }, kWaitMs));
    m_probe = std::make_unique<CProbe>(m_service->clientsPort());
    QVERIFY(m_probe->login());
}

void tst_ClientCosts::cleanupTestCase()
{
    m_probe.reset();
    m_admin.reset();
    QCOMPARE(m_service->stop(), 0);
}

void tst_ClientCosts::report(const char *what, qint64 idle, qint64 peak, const CProbe &probe)
{
    qInfo("%s: service idle %lld MB, peak %lld MB; other manager's longest wait %lld ms", what, idle / kMegabyte,
          peak / kMegabyte, probe.longestWaitMs());
}

// 25 fetches of one 120 MiB file by a client that takes nothing: one window
// of chunks for all of them, and no more files open than are being sent.
void tst_ClientCosts::mediaFetchesShareOneWindow()
{
    const QString folder =
        OXTPlatform::mediaFolderForWriting(m_service->serviceFolder(), QString::fromLatin1(kSerial.toHex()).toUpper(), 1);
    const QString path = QDir(folder).filePath(QLatin1String(kMediaName));
    QVERIFY(writeSparseFile(path, 120 * 1024 * 1024));
    // Gone however the case ends: a later case uploads a file of that name.
    const auto removeFile = qScopeGuard([&path] { QFile::remove(path); });
    CManager greedy(m_service->clientsPort());
    QVERIFY(greedy.login());
    greedy.stopReading();
    const qint64 idle = statusBytes(m_pid, "VmRSS:");
    resetPeak(m_pid);
    m_probe->start();
    for (uint i = 0; i < 25; ++i)
        greedy.sendUnpaced(createGetMediaFileMessage(100 + i, m_device, QLatin1String(kMediaName), 1));
    QVERIFY(greedy.writtenOut());
    // By then the service has long had every request.
    QVERIFY2(m_probe->waitForAnswers(20, 60000), qPrintable(m_probe->state()));
    m_probe->stop();
    const qint64 peak = statusBytes(m_pid, "VmHWM:");
    report("25 media fetches", idle, peak, *m_probe);
    if (!sanitizerBuilt(m_pid))
        QVERIFY2(peak - idle < kMemoryBoundBytes, qPrintable(QString::number(peak - idle)));
    QVERIFY2(m_probe->longestWaitMs() < kAnsweredWithinMs, qPrintable(QString::number(m_probe->longestWaitMs())));
}

void tst_ClientCosts::passwordRecordsAreHashedAside_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("applied");
    QTest::newRow("as many as one message may carry") << 4 << true;
    QTest::newRow("a hundred") << 100 << false;
}

// Each record sets the account "crew" a new password: the last one counts
// when the message is applied, none when it carries too many.
void tst_ClientCosts::passwordRecordsAreHashedAside()
{
    QFETCH(int, records);
    QFETCH(bool, applied);
    static int round = 0;
    const QString before = QStringLiteral("round-%1").arg(round);
    const QString after = QStringLiteral("round-%1").arg(++round);
    {
        COXTMessage *reset = createChangeMessage(0, OperationEditUsers);
        reset->appendObject(new COXTChangeInfo(m_crew, COXTAccount::ClassID, COXTAccount::PasswordPropertyId, before));
        m_admin->send(reset);
        QVERIFY(m_admin->settled());
        CManager crew(m_service->clientsPort());
        QVERIFY(crew.login(QStringLiteral("crew"), before));
    }
    COXTMessage *change = createChangeMessage(0, OperationEditUsers);
    for (int i = 1; i <= records; ++i) {
        const QString password = i == records ? after : QStringLiteral("step-%1").arg(i);
        change->appendObject(new COXTChangeInfo(m_crew, COXTAccount::ClassID, COXTAccount::PasswordPropertyId, password));
    }
    m_probe->start();
    m_admin->send(change);
    QVERIFY(m_admin->settled());
    QVERIFY2(m_probe->waitForAnswers(3, kWaitMs), qPrintable(m_probe->state()));
    m_probe->stop();
    qInfo("%d password records: other manager's longest wait %lld ms", records, m_probe->longestWaitMs());
    QVERIFY2(m_probe->longestWaitMs() < kAnsweredWithinMs, qPrintable(QString::number(m_probe->longestWaitMs())));
    CManager crew(m_service->clientsPort());
    QVERIFY(crew.login(QStringLiteral("crew"), applied ? after : before));
}

// 50 logins on one connection, as fast as the service takes them. Each
// costs a slow hash, so the run's length follows the machine's load; only
// a login that is not answered within the hang bound is a hang.
void tst_ClientCosts::loginsAgainAndAgainWaitTheirTurn()
{
    CManager eager(m_service->clientsPort());
    QVERIFY(eager.login());
    m_probe->start();
    QElapsedTimer run;
    run.start();
    for (int i = 0; i < 50; ++i)
        eager.send(createLoginMessage(CServiceProcess::adminLogin(), sha1Hash(CServiceProcess::adminPassword())));
    QVERIFY2(waitWhileStepsCome([&] { return eager.countOf(3) == 51; }, [&] { return eager.countOf(3); }),
             qPrintable(QString::number(eager.countOf(3))));
    QVERIFY2(m_probe->waitForAnswers(3, kWaitMs), qPrintable(m_probe->state()));
    m_probe->stop();
    qInfo("50 more logins in %lld ms: other manager's longest wait %lld ms", run.elapsed(), m_probe->longestWaitMs());
    QVERIFY2(m_probe->longestWaitMs() < kAnsweredWithinMs, qPrintable(QString::number(m_probe->longestWaitMs())));
}

void tst_ClientCosts::endlessOxt3UploadsAreCut_data()
{
    QTest::addColumn<bool>("firstPacketSent");
    QTest::newRow("a day longer than an upload may hold") << true;
    QTest::newRow("every packet but the first") << false;
}

// 2000 packets of 100 KB of an upload of 20000 packets: the upload is
// stopped once it holds more than it may (a day longer than it may read, or
// packets that wait too long for the first), the rest is dropped, and the
// sender gets a note saying so.
void tst_ClientCosts::endlessOxt3UploadsAreCut()
{
    QFETCH(bool, firstPacketSent);
    static uint uploadId = 500;
    ++uploadId;
    const QString name = QStringLiteral("endless-%1.oxt3").arg(uploadId);
    CManager uploader(m_service->clientsPort());
    QVERIFY(uploader.login());
    const qint64 idle = statusBytes(m_pid, "VmRSS:");
    resetPeak(m_pid);
    m_probe->start();
    uploader.send(createUploadBeginMessage(uploadId, 20000, m_device, name));
    // As for the long day below: the flood follows the begin's acknowledgement.
    QVERIFY(uploader.allAcknowledged());
    const QByteArray start = oxt3Start(1500 * 1000 * 1000);
    for (uint i = 0; i < 2000; ++i) {
        if (i == 0 && !firstPacketSent)
            continue;
        const QByteArray data = i == 0 ? start + filler(kPacketBytes - start.size(), 1) : filler(kPacketBytes, char(i));
        uploader.sendUnpaced(createUploadOxt3PacketMessage(uploadId, i, data));
    }
    QVERIFY(uploader.writtenOut(60000));
    // The sender is told it was stopped, never that it was stored.
    const bool ended = OXTTest::waitFor([&] { return uploader.stoppedNotes(name) == 1; }, 60000);
    QVERIFY2(m_probe->waitForAnswers(3, kWaitMs), qPrintable(m_probe->state()));
    m_probe->stop();
    const qint64 peak = statusBytes(m_pid, "VmHWM:");
    report("an endless .oxt3 upload", idle, peak, *m_probe);
    QVERIFY(ended);
    QVERIFY(!uploader.uploadsEnded().contains(name));
    if (!sanitizerBuilt(m_pid))
        QVERIFY2(peak - idle < kUploadMemoryBoundBytes, qPrintable(QString::number(peak - idle)));
    QVERIFY2(m_probe->longestWaitMs() < kAnsweredWithinMs, qPrintable(QString::number(m_probe->longestWaitMs())));
}

// A day of 60 MB in 600 packets: each packet costs the same work, not the
// work of all the packets before it again.
void tst_ClientCosts::longOxt3DayCostsLinearWork()
{
    constexpr uint kPackets = 600;
    const QString name = QStringLiteral("long-day.oxt3");
    CManager uploader(m_service->clientsPort());
    QVERIFY(uploader.login());
    const qint64 processorBefore = processorMs(m_pid);
    uploader.send(createUploadBeginMessage(900, kPackets, m_device, name));
    // On a loaded machine the flood below can hold the begin's
    // acknowledgement back for longer than the conversation waits for a peer
    // that takes nothing: it closes itself, and the day never ends.
    QVERIFY(uploader.allAcknowledged());
    const QByteArray start = oxt3Start(kPackets * kPacketBytes - kOxt3HeaderBytes - 8);
    for (uint i = 0; i < kPackets; ++i) {
        const QByteArray data = i == 0 ? start + filler(kPacketBytes - start.size(), 1) : filler(kPacketBytes, char(i));
        uploader.sendUnpaced(createUploadOxt3PacketMessage(900, i, data));
    }
    QVERIFY(uploader.writtenOut(60000));
    const bool ended = OXTTest::waitFor([&] { return uploader.uploadsEnded().contains(name); }, 90000);
    const qint64 processor = processorMs(m_pid) - processorBefore;
    qInfo("a 60 MB day in %u packets: %lld ms of the service's processor time", kPackets, processor);
    QVERIFY(ended);
    QVERIFY2(processor < 4000, qPrintable(QString::number(processor)));
}

// Six uploads begun at once by one client: four are taken, the others
// refused, so that their packets are dropped and they never end.
void tst_ClientCosts::uploadsPerClientAreCapped()
{
    CManager uploader(m_service->clientsPort());
    QVERIFY(uploader.login());
    // Files of one day that fills their packets, so that each is stored whole.
    const QByteArray start = oxt3Start(2 * kPacketBytes - kOxt3HeaderBytes - 8);
    for (uint id = 1; id <= 6; ++id) {
        uploader.send(createUploadBeginMessage(id, 2, m_device, QStringLiteral("capped-%1.oxt3").arg(id)));
        uploader.send(createUploadOxt3PacketMessage(id, 0, start + filler(kPacketBytes - start.size(), 1)));
    }
    for (uint id = 1; id <= 6; ++id)
        uploader.send(createUploadOxt3PacketMessage(id, 1, filler(kPacketBytes, 2)));
    QVERIFY(OXTTest::waitFor([&] { return uploader.uploadsEnded().size() == 4; }, kWaitMs));
    // A seventh, after the first four ended, is taken again.
    const QByteArray single = oxt3Start(kPacketBytes - kOxt3HeaderBytes - 8);
    uploader.send(createUploadBeginMessage(7, 1, m_device, QStringLiteral("capped-7.oxt3")));
    uploader.send(createUploadOxt3PacketMessage(7, 0, single + filler(kPacketBytes - single.size(), 1)));
    QVERIFY(OXTTest::waitFor([&] { return uploader.uploadsEnded().size() == 5; }, kWaitMs));
    QList<QString> ended = uploader.uploadsEnded();
    std::sort(ended.begin(), ended.end());
    QCOMPARE(ended,
             (QList<QString>{"capped-1.oxt3", "capped-2.oxt3", "capped-3.oxt3", "capped-4.oxt3", "capped-7.oxt3"}));
    // The two refused were told so.
    for (const char *refused : {"capped-5.oxt3", "capped-6.oxt3"})
        QCOMPARE(uploader.stoppedNotes(QLatin1String(refused)), 1);
}

// A video of 2 GiB and 100 KiB, one packet of the manager's 102400 bytes more
// than an upload may hold: refused at its begin with a note, and its first
// packets are dropped, never stored.
void tst_ClientCosts::oversizedUploadIsRefusedAtItsBegin()
{
    constexpr qint64 kTwoGiB = qint64(2) * 1024 * 1024 * 1024;
    const uint packets = uint((kTwoGiB + 100 * 1024 + kPacketBytes - 1) / kPacketBytes);
    QCOMPARE(packets, 20973u);
    const QString name = QString::fromLatin1(kMediaName);
    CManager uploader(m_service->clientsPort());
    QVERIFY(uploader.login());
    uploader.send(createUploadBeginMessage(950, packets, m_device, name));
    for (uint i = 0; i < 3; ++i)
        uploader.send(createUploadVideoPacketMessage(950, i, name, filler(kPacketBytes, char(i)),
                                                     QByteArray("unit"), 1));
    QVERIFY(OXTTest::waitFor(
        [&] { return uploader.stoppedNotes(name) == 1; },
        kWaitMs));
    QVERIFY(uploader.settled());
    QVERIFY(uploader.uploadsEnded().isEmpty());
    const QString folder = OXTPlatform::mediaFolderForWriting(m_service->serviceFolder(),
                                                              QString::fromLatin1(kSerial.toHex()).toUpper(), 1);
    QVERIFY(!QFile::exists(QDir(folder).filePath(name)));
}

// 50 logins, each followed by 400 messages of 200 bytes the service drops:
// while a login is checked, the messages after it wait, and each keeps no
// more memory than its bytes take.
void tst_ClientCosts::waitingMessagesKeepTheirSize()
{
    CManager eager(m_service->clientsPort());
    QVERIFY(eager.login());
    const qint64 idle = statusBytes(m_pid, "VmRSS:");
    resetPeak(m_pid);
    for (int login = 0; login < 50; ++login) {
        eager.sendUnpaced(createLoginMessage(CServiceProcess::adminLogin(), sha1Hash(CServiceProcess::adminPassword())));
        for (int i = 0; i < 400; ++i) {
            // A code only the service sends: a manager's copy is dropped unread.
            auto *small = new COXTMessage(MsgMediaBegin, 1);
            small->appendParameter(QString(120, QLatin1Char('a' + i % 26)));
            eager.sendUnpaced(small);
        }
    }
    QVERIFY(eager.writtenOut(60000));
    QVERIFY(OXTTest::waitFor([&] { return eager.countOf(3) == 51; }, 120000));
    const qint64 peak = statusBytes(m_pid, "VmHWM:");
    qInfo("20000 small messages behind 50 logins: service idle %lld MB, peak %lld MB", idle / kMegabyte,
          peak / kMegabyte);
    if (!sanitizerBuilt(m_pid))
        QVERIFY2(peak - idle < 30 * kMegabyte, qPrintable(QString::number(peak - idle)));
}

void tst_ClientCosts::floodsWaitTheirTurn_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("answerCode");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("devices");
    QTest::newRow("1 000 serial port lists from an account without rights")
        << QStringLiteral("rightless") << QStringLiteral("nothing") << int(MsgGetComPorts) << int(MsgComPorts) << 1000
        << 0;
    QTest::newRow("10 000 device information requests from an administrator, 30 devices more")
        << CServiceProcess::adminLogin() << CServiceProcess::adminPassword() << int(MsgGetSystemInfo)
        << int(MsgSystemInfo) << 10000 << 30;
}

// One client writes a burst of one request at once (device information
// about the devices added for the row):
// the other manager is answered within the bound all the while, and the
// memory the burst's answers took is given back once they are taken.
void tst_ClientCosts::floodsWaitTheirTurn()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(int, code);
    QFETCH(int, answerCode);
    QFETCH(int, count);
    QFETCH(int, devices);
    const int added = m_admin->countOf(MsgAddDevice);
    for (int i = 0; i < devices; ++i) {
        auto *device = new COXTDevice;
        device->setDeviceType(DeviceTypeKvt80Model14);
        device->setSubDivisionGuid(m_admin->firstSubdivision());
        device->afterDeserialize();
        // With a serial number of its own, so that the device information lists it.
        objectCast<COXTKVT80DeviceState>(device->deviceState())
            ->serialNumber()
            ->fromByteArray(QByteArray::fromHex("000e00070001") + QByteArray::fromHex(QByteArray::number(0x1000 + i, 16)));
        m_admin->send(createAddDeviceMessage(device));
    }
    QVERIFY(OXTTest::waitFor([&] { return m_admin->countOf(MsgAddDevice) == added + devices; }, kWaitMs));
    CManager flooder(m_service->clientsPort());
    QVERIFY(flooder.login(login, password));
    const qint64 idle = statusBytes(m_pid, "VmRSS:");
    m_probe->start();
    QList<COXTMessage *> burst;
    for (int i = 0; i < count; ++i)
        burst.append(code == MsgGetComPorts ? createGetComPortsMessage(QUuid::createUuid()) : new COXTMessage(code, 1));
    flooder.sendUnpacedBurst(burst);
    QVERIFY(flooder.writtenOut(120000));
    const bool answered = OXTTest::waitFor([&] { return flooder.countOf(answerCode) == count; }, 240000);
    QVERIFY2(m_probe->waitForAnswers(3, kWaitMs), qPrintable(m_probe->state()));
    m_probe->stop();
    qInfo("%d messages of code %d: %d answered; other manager's longest wait %lld ms", count, code,
          flooder.countOf(answerCode), m_probe->longestWaitMs());
    QVERIFY(answered);
    QVERIFY2(m_probe->longestWaitMs() < kAnsweredWithinMs, qPrintable(QString::number(m_probe->longestWaitMs())));
    if (sanitizerBuilt(m_pid))
        return;
    // Given back shortly after the last answer was taken.
    const bool givenBack = OXTTest::waitFor([&] { return statusBytes(m_pid, "VmRSS:") - idle < kGivenBackBytes; },
                                           kWaitMs);
    qInfo("service idle %lld MB, after the burst %lld MB", idle / kMegabyte,
          statusBytes(m_pid, "VmRSS:") / kMegabyte);
    QVERIFY(givenBack);
}

QTEST_GUILESS_MAIN(tst_ClientCosts)
#include "tst_clientcosts.moc"
