/*
 * Polls simulated instruments through a real kernel manager over local TCP and checks what reaches
 * the clients and the wire. Each test puts a project with its devices into the shared data
 * storage, then adds an interviewer per device. Results are seen from three sides: the recording
 * audience collects change records, the storage shows the device's state under its lock, and the
 * simulator counts requests, interviews and sector reads. Each simulator must listen before its
 * device is added, and the manager is deleted while the audience and simulators still exist,
 * before cleanup() drops the shared instances.
 */
#include "eventwait.h"
#include <QtTest>

#include <QElapsedTimer>
#include <QReadLocker>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "hangbound.h"
#include "model/archivestate.h"
#include "host/kernelmanager.h"
#include "archive/pendingarchivestorage.h"
#include "model/archivestateholder.h"
#include "model/changeinfo.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/message.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "simmodel7.h"
#include "simulateddevice.h"

using namespace OXTCore;
using namespace OXTServer;
using namespace OXTSim;
using OXTTest::SSimulatedDevice;

namespace {

const QDateTime Start(QDate(2024, 6, 1), QTime(8, 0, 0));
// Serves both as the device's own interview setting and as the interval handed to the manager, and
// the quiet period and the interview rate checked below are reckoned from it.
constexpr int kIntervalMs = 150;
constexpr int kWaitMs = OXTTest::kHangMs;
// Property ids of the change records looked for.
constexpr int kAvailableId = 24;
// Like its neighbours, compared with the offset() of a change record. An id has meaning only
// together with the class id it is looked up with.
constexpr int kVersionId = 28;
constexpr int kChannelClassId = 40;
constexpr int kCurrentValueId = 48;

// Copies of the guids, so that they can be compared with change records after the storage lock is
// released.
struct SGuids
{
    QUuid interviewInfo;
    QUuid deviceState;
};

// The device must already be in the stored system: the pointer is used without a null check. The
// read lock covers both look-ups and ends on return.
SGuids memberGuids(const QUuid &deviceGuid)
{
    QReadLocker locker(CServerSharedDataStorage::lock());
    const COXTDevice *device = CServerSharedDataStorage::instance()->system()->device(deviceGuid);
    return {device->interviewInfo()->objectGuid(), device->deviceState()->objectGuid()};
}

// Keeps what the kernel manager hands to all clients: the change records.
class CRecordingAudience : public IDeviceAudience
{
public:
    // Copies the fields out of each change record and keeps no pointer into the message. Objects
    // of other types in the message are passed over.
    void sendToDeviceAudience(const COXTMessage *message, const QUuid &deviceGuid) override
    {
        for (const COXTObject *object : message->objects()) {
            if (const auto *change = objectCast<COXTChangeInfo>(object))
                changes.append(
                    {deviceGuid, change->oxtObjectGuid(), change->declaringClassId(), change->offset(), change->value()});
        }
    }

    struct SChange
    {
        QUuid device;
        QUuid guid;
        int classId = 0;
        int offset = 0;
        QVariant value;
    };
    // In order of arrival and never cleared, so a check also finds records sent long before it.
    QList<SChange> changes;

    // A change of one of the device's objects, sent to the device's audience.
    bool has(const QUuid &device, const QUuid &guid, int classId, int offset, const QVariant &value) const
    {
        for (const SChange &change : changes) {
            if (change.device == device && change.guid == guid && change.classId == classId && change.offset == offset
                && change.value == value)
                return true;
        }
        return false;
    }
    // Counts over all devices and objects alike: neither the guid nor the value is compared,
    // unlike in has().
    int count(int classId, int offset) const
    {
        int n = 0;
        for (const SChange &change : changes)
            n += change.classId == classId && change.offset == offset ? 1 : 0;
        return n;
    }
};


// The project the kernel manager polls, with its archive states; the
// archive stays in memory.
void useProject(COXTSystem *system, COXTArchiveStateHolder *holder)
{
    // Called once the devices are in the system, so addDevice() can fill system and holder without
    // the storage lock: they are not yet reachable through the storage.
    CServerSharedDataStorage::instance()->setSystem(system);
    CServerSharedDataStorage::instance()->setServerSettings(new COXTServerSettings);
    CServerSharedDataStorage::instance()->setArchiveStateHolder(holder);
    // The largest signed 32-bit number, a threshold that the few records of a test do not reach.
    COXTKVT80PendingArchiveStorage::instance()->setDatabaseThreshold(0x7FFFFFFF);
}

} // namespace

class tst_KernelManagerPolling : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void devicesArePolledOnTheirTimers();
    void pollsGoOnWhileTheArchiveIsRead();

private:
    COXTDevice *addDevice(COXTSystem *system, COXTArchiveStateHolder *holder, quint32 address, quint16 port);
    bool available(const QUuid &guid) const;

    QTemporaryDir m_dataDir;
};

void tst_KernelManagerPolling::initTestCase()
{
    // Set once ahead of all tests, so that it is in place before any of them creates the storages
    // or the manager.
    qputenv("OXT_DATA_DIR", m_dataDir.path().toUtf8());
}

void tst_KernelManagerPolling::cleanup()
{
    // Qt Test calls this after each test, failed ones included. Both objects are process-wide, so
    // a project or archive left here would still be there in the next test.
    COXTKVT80PendingArchiveStorage::destroyInstance();
    CServerSharedDataStorage::destroyInstance();
}

COXTDevice *tst_KernelManagerPolling::addDevice(COXTSystem *system, COXTArchiveStateHolder *holder, quint32 address,
                                                quint16 port)
{
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model7);
    device->afterDeserialize();
    // The link between device and archive state: the same guid is the key under which the holder
    // gets the state below.
    device->setArchiveStateGuid(QUuid::createUuid());
    auto *connection = new COXTTcpConnectionInfo;
    connection->setHostAddress(QStringLiteral("127.0.0.1"));
    connection->setPort(port);
    connection->setConnectionTimeout(1000);
    device->setConnectionInfo(connection);
    auto *kernelInfo = new COXTKVT80Model7KernelInfo;
    // Has to equal the number the simulated instrument was made with, 5 or 6 in these tests.
    kernelInfo->setNetAddress(address);
    kernelInfo->setTimeout(1000);
    kernelInfo->setSendAttempt(1);
    device->setKernelInfo(kernelInfo);
    device->interviewInfo()->setActive(true);
    device->interviewInfo()->setTimeout(kIntervalMs);
    system->deviceHolder()->insertDevice(device);
    holder->insertArchiveState(device->archiveStateGuid(), new COXTKVT80Model7ArchiveState);
    return device;
}

// Meant to be called over and over by the waiting macros. The lock is held for one look only and
// is free between tries, and an unknown device counts as not available.
bool tst_KernelManagerPolling::available(const QUuid &guid) const
{
    QReadLocker locker(CServerSharedDataStorage::lock());
    const COXTDevice *device = CServerSharedDataStorage::instance()->system()->device(guid);
    return device && device->interviewInfo()->available();
}

void tst_KernelManagerPolling::devicesArePolledOnTheirTimers()
{
    // The two instruments differ in address and port, so a request counted by one cannot belong to
    // the other.
    SSimulatedDevice first(5, Start);
    SSimulatedDevice second(6, Start);
    // Port 0 lets the system choose a free port. The number is known only after listen(), which is
    // why addDevice() comes later.
    QVERIFY(first.link.listen(QHostAddress::LocalHost, 0));
    QVERIFY(second.link.listen(QHostAddress::LocalHost, 0));

    COXTSystem *system = COXTSystem::createDefault();
    auto *holder = new COXTArchiveStateHolder;
    const QUuid a = addDevice(system, holder, 5, first.link.port())->objectGuid();
    const QUuid b = addDevice(system, holder, 6, second.link.port())->objectGuid();
    useProject(system, holder);

    CRecordingAudience audience;
    auto *manager = new CKernelManager;
    manager->setDeviceAudience(audience);

    manager->slotAddDeviceMainInterviewer(a, kIntervalMs);
    manager->slotAddDeviceMainInterviewer(b, kIntervalMs);

    // Both answer: Available goes out as a change and is set on the device.
    OXT_TRY_VERIFY_WITH_TIMEOUT(available(a) && available(b), kWaitMs);
    // There is no waiting in this loop: once available() is true, the change records for
    // availability and version must already have been sent.
    for (const QUuid &guid : {a, b}) {
        const SGuids member = memberGuids(guid);
        QVERIFY(audience.has(guid, member.interviewInfo, COXTBaseInterviewInfo::ClassID, kAvailableId, true));
        QVERIFY(audience.has(guid, member.deviceState, COXTBaseDeviceState::ClassID, kVersionId, QStringLiteral("M7 1.0")));
    }
    // The channels' current values of both instruments came in.
    QVERIFY(audience.count(kChannelClassId, kCurrentValueId) >= 2);

    // The main interview's follow-ups read the archive ring of the same device.
    OXT_TRY_VERIFY_WITH_TIMEOUT(first.model.readCount() > 0 && second.model.readCount() > 0, kWaitMs);

    // Later ticks interview both again, each on its own timer.
    const int firstSeen = first.interviews;
    // Taken as a starting point, since the number of interviews made so far depends on timing. If
    // one was seen, the wait below ends at three, which takes two further ticks.
    const int secondSeen = second.interviews;
    QVERIFY(firstSeen >= 1 && secondSeen >= 1);
    OXT_TRY_VERIFY_WITH_TIMEOUT(first.interviews >= firstSeen + 2 && second.interviews >= secondSeen + 2, kWaitMs);
    QVERIFY(audience.changes.size() > 2);

    // Interview switched off for the first device: its polling stops, the
    // second goes on.
    {
        // The inner block frees the write lock before the manager is called and before the waits,
        // during which polling must be able to go on.
        QWriteLocker locker(CServerSharedDataStorage::lock());
        CServerSharedDataStorage::instance()->system()->device(a)->interviewInfo()->setActive(false);
    }
    manager->slotRemoveDeviceMainInterviewer(a);
    QVERIFY(!manager->hasMainInterviewer(a));
    // Removing the interviewer does not yet mean that its kernels are done. Only when the device
    // has no queue left is the request count final; taken earlier, a last request could still
    // raise it.
    OXT_TRY_VERIFY_WITH_TIMEOUT(!manager->queue(a), kWaitMs);
    const int firstStopped = first.requests;
    const int secondGoing = second.requests;
    OXT_TRY_VERIFY_WITH_TIMEOUT(second.requests > secondGoing, kWaitMs);
    // Three intervals, 450 ms, in which a timer left running for the first device would have sent
    // something. The wait before it has shown that the second device is still polled.
    QTest::qWait(3 * kIntervalMs);
    QCOMPARE(first.requests, firstStopped);

    // Several kernels ran for each device (interviews and their follow-ups),
    // never two of the same device at once.
    QVERIFY(first.speakers.size() >= 3);
    QVERIFY(second.speakers.size() >= 3);
    // Looks back over everything the simulator recorded, so it stands after all the polling. The
    // number of speakers is printed if it fails.
    QVERIFY2(first.oneKernelAtATime(), qPrintable(QString::number(first.speakers.size())));
    QVERIFY2(second.oneKernelAtATime(), qPrintable(QString::number(second.speakers.size())));

    manager->slotRemoveDeviceMainInterviewer(b);
    // Deleted by hand while the audience and both simulators, which are locals, still exist.
    delete manager;
}

// A ring of 1 500 sectors read one sector a kernel, all planned by the first
// interview: the interviews go on at their interval while those reads wait,
// and none of them plans the reads again, so every sector is read once (but
// the current one, which every interview reads, and the one before it, whose
// CRC each checks). Those made while the reads waited leave even the CRC
// check to the interviews after: no more reads of that sector come later
// than interviews.
void tst_KernelManagerPolling::pollsGoOnWhileTheArchiveIsRead()
{
    constexpr quint32 kSectors = 1500;
    // Sectors are numbered from 0, so the last of the 1500 is 1499, and the one before it is 1498.
    constexpr quint32 kCurrent = kSectors - 1;
    SSimulatedDevice instrument(5, Start);
    instrument.model.buildRing(1, kSectors, 512, kCurrent, false, Start);
    QVERIFY(instrument.link.listen(QHostAddress::LocalHost, 0));
    // The one time base for interviews and reads, which are later compared with each other.
    QElapsedTimer clock;
    clock.start();
    // Number of read requests by sector. Its size is the number of different sectors asked for,
    // which the long wait below relies on.
    QHash<quint32, int> reads;
    QList<qint64> previousSectorReads;
    qint64 firstRead = -1;
    qint64 lastNewSector = -1;
    QList<qint64> interviews;
    connect(&instrument.instrument, &CSimInstrument::requestReceived, this,
            [&](quint8 command, const QByteArray &data) {
                // The request for the serial number is taken as the mark of an interview.
                if (command == CSimInstrument::CommandGetSerialNumber)
                    interviews.append(clock.elapsed());
                // The sector number fills the first four bytes, so a shorter request is left out
                // before they are read.
                if (command != CSimModel7::CommandReadMemory || data.size() < 4)
                    return;
                // Lowest byte first: DA 05 00 00 gives 218 + 5 * 256 = 1498. The casts to quint8
                // come before the widening because a plain char may be signed, and DA would then
                // spread its sign over the upper bits.
                const quint32 sector = quint8(data.at(0)) | quint32(quint8(data.at(1))) << 8
                                     | quint32(quint8(data.at(2))) << 16 | quint32(quint8(data.at(3))) << 24;
                // -1 stands for no read so far, as 0 is a possible clock reading.
                if (firstRead < 0)
                    firstRead = clock.elapsed();
                if (sector == kCurrent - 1)
                    previousSectorReads.append(clock.elapsed());
                // A sector not yet in the hash starts at 0, so only its first read gives 1.
                // Repeated reads therefore do not stretch the measured period.
                if (++reads[sector] == 1)
                    lastNewSector = clock.elapsed();
            });

    COXTSystem *system = COXTSystem::createDefault();
    auto *holder = new COXTArchiveStateHolder;
    const QUuid device = addDevice(system, holder, 5, instrument.link.port())->objectGuid();
    useProject(system, holder);
    CRecordingAudience audience;
    auto *manager = new CKernelManager;
    manager->setDeviceAudience(audience);
    // Must be set before the interviewer is added: the limit has to cover the whole ring for the
    // first interview to plan all 1500 reads.
    manager->slotSetMaxArchiveReadBlocksInOneAnalize(quint16(kSectors));
    manager->slotAddDeviceMainInterviewer(device, kIntervalMs);

    // Waits for different sectors, not for requests, so the repeated reads of the last two cannot
    // end it early. The ring needs many kernels, hence four times the usual limit.
    OXT_TRY_COMPARE_WITH_TIMEOUT(quint32(reads.size()), kSectors, kWaitMs * 4);
    const qint64 reading = lastNewSector - firstRead;
    int during = 0;
    // Interviews in the same millisecond as the first or the last new read are left out, so only
    // those clearly inside the period count.
    for (qint64 at : interviews)
        during += at > firstRead && at < lastNewSector ? 1 : 0;
    const QString seen = QStringLiteral("%1 interviews in the %2 ms of the ring's reading").arg(during).arg(reading);
    qInfo("%s", qPrintable(seen));
    // A third of the ideal rate is enough, to allow for a slow machine: 4500 ms of reading make 30
    // intervals and ask for 10 interviews. For short periods the lower bound of 2 applies.
    QVERIFY2(during >= 2 && during >= reading / kIntervalMs / 3, qPrintable(seen));
    for (auto it = reads.cbegin(); it != reads.cend(); ++it) {
        if (it.key() != kCurrent && it.key() != kCurrent - 1)
            QVERIFY2(it.value() == 1, qPrintable(QStringLiteral("sector %1 read %2 times").arg(it.key()).arg(it.value())));
    }
    // Both counts are taken together, so that the wait and the comparison below start from the
    // same moment.
    const int interviewsThen = interviews.size();
    const int previousThen = previousSectorReads.size();
    OXT_TRY_VERIFY_WITH_TIMEOUT(interviews.size() >= interviewsThen + 3
                                    && previousSectorReads.size() >= previousThen + 2,
                                kWaitMs);
    const int checksAfter = previousSectorReads.size() - previousThen;
    const int interviewsAfter = interviews.size() - interviewsThen;
    // The one read allowed on top leaves room for an interview counted before the starting point
    // whose check came after it. With three later interviews, up to four reads pass.
    QVERIFY2(checksAfter <= interviewsAfter + 1,
             qPrintable(QStringLiteral("%1 reads of the sector before the current one after the ring's reading, "
                                       "%2 interviews")
                            .arg(checksAfter)
                            .arg(interviewsAfter)));
    QVERIFY(instrument.oneKernelAtATime());
    manager->slotRemoveDeviceMainInterviewer(device);
    delete manager;
}

// The tests need an event loop for sockets and timers but no display. The moc output is included
// last because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_KernelManagerPolling)
#include "tst_kernelmanagerpolling.moc"
