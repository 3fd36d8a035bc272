#include <QtTest>

#include <QReadLocker>
#include <QTemporaryDir>

#include "archive/archivestate.h"
#include "host/kernelmanager.h"
#include "kernels/pendingarchivestorage.h"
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
#include "transport/basedispatcher.h"
#include "transport/interactionmanager.h"

using namespace OXTCore;
using namespace OXTServer;
using namespace OXTSim;

namespace {

const QDateTime Start(QDate(2024, 6, 1), QTime(8, 0, 0));
constexpr int kIntervalMs = 150;
constexpr int kWaitMs = 8000;

// Keeps what the kernel manager hands to all clients: the change records.
class CRecordingDispatcher : public CBaseDispatcher
{
public:
    CRecordingDispatcher() : CBaseDispatcher(new CInteractionManager) {}

    void sendMessageToAll(const COXTMessage *message, bool) override
    {
        for (const COXTObject *object : message->objects()) {
            if (const auto *change = objectCast<COXTChangeInfo>(object))
                changes.append({change->oxtObjectGuid(), change->declaringClassId(), change->offset(), change->value()});
        }
    }

    struct SChange
    {
        QUuid guid;
        int classId = 0;
        int offset = 0;
        QVariant value;
    };
    QList<SChange> changes;

    int count(const QUuid &guid, int classId) const
    {
        int n = 0;
        for (const SChange &change : changes)
            n += change.guid == guid && change.classId == classId ? 1 : 0;
        return n;
    }
};

// One simulated model 7 on loopback with its archive ring.
struct SSimulatedDevice
{
    SSimulatedDevice(quint32 address) : model(&instrument), link(&instrument)
    {
        instrument.setAddress(address);
        model.buildRing(1, 4, 512, 1, false, Start);
    }

    CSimInstrument instrument;
    CSimModel7 model;
    CSimTcpListenLink link;
    int requests = 0;
};

} // namespace

class tst_KernelManagerPolling : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void devicesArePolledOnTheirTimers();

private:
    COXTDevice *addDevice(COXTSystem *system, COXTArchiveStateHolder *holder, quint32 address, quint16 port);
    bool available(const QUuid &guid) const;

    QTemporaryDir m_dataDir;
};

void tst_KernelManagerPolling::initTestCase()
{
    qputenv("OXT_DATA_DIR", m_dataDir.path().toUtf8());
}

void tst_KernelManagerPolling::cleanup()
{
    COXTKVT80PendingArchiveStorage::destroyInstance();
    CServerSharedDataStorage::destroyInstance();
}

COXTDevice *tst_KernelManagerPolling::addDevice(COXTSystem *system, COXTArchiveStateHolder *holder, quint32 address,
                                                quint16 port)
{
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model7);
    device->afterDeserialize();
    device->setArchiveStateGuid(QUuid::createUuid());
    auto *connection = new COXTTcpConnectionInfo;
    connection->setHostAddress(QStringLiteral("127.0.0.1"));
    connection->setPort(port);
    connection->setConnectionTimeout(1000);
    device->setConnectionInfo(connection);
    auto *kernelInfo = new COXTKVT80Model7KernelInfo;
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

bool tst_KernelManagerPolling::available(const QUuid &guid) const
{
    QReadLocker locker(CServerSharedDataStorage::lock());
    const COXTDevice *device = CServerSharedDataStorage::instance()->system()->device(guid);
    return device && device->interviewInfo()->available();
}

void tst_KernelManagerPolling::devicesArePolledOnTheirTimers()
{
    SSimulatedDevice first(5);
    SSimulatedDevice second(6);
    QVERIFY(first.link.listen(QHostAddress::LocalHost, 0));
    QVERIFY(second.link.listen(QHostAddress::LocalHost, 0));
    connect(&first.instrument, &CSimInstrument::requestReceived, this, [&first] { ++first.requests; });
    connect(&second.instrument, &CSimInstrument::requestReceived, this, [&second] { ++second.requests; });

    COXTSystem *system = COXTSystem::createDefault();
    auto *holder = new COXTArchiveStateHolder;
    const QUuid a = addDevice(system, holder, 5, first.link.port())->objectGuid();
    const QUuid b = addDevice(system, holder, 6, second.link.port())->objectGuid();
    CServerSharedDataStorage::instance()->setSystem(system);
    CServerSharedDataStorage::instance()->setServerSettings(new COXTServerSettings);
    CServerSharedDataStorage::instance()->setArchiveStateHolder(holder);
    COXTKVT80PendingArchiveStorage::instance()->setDatabaseThreshold(0x7FFFFFFF);

    CRecordingDispatcher dispatcher;
    auto *manager = new CKernelManager;
    manager->setDispatcher(&dispatcher);

    // At any moment at most one kernel per device runs: the pool never holds
    // more than there are devices, and a running queue has its head out.
    int mostActive = 0;
    bool twoAtOnce = false;
    QTimer sampler;
    sampler.setInterval(1);
    connect(&sampler, &QTimer::timeout, this, [&] {
        mostActive = qMax(mostActive, manager->pool()->activeThreadCount());
        for (const QUuid &guid : {a, b}) {
            const CDeviceKernelQueue *queue = manager->queue(guid);
            if (queue && queue->running && queue->kernels.size() > 1 && queue->kernels.at(1)->kernel == nullptr)
                twoAtOnce = true;
        }
    });
    sampler.start();

    manager->slotAddDeviceMainInterviewer(a, kIntervalMs);
    manager->slotAddDeviceMainInterviewer(b, kIntervalMs);

    // Both answer: Available goes out as a change and is set on the device.
    QTRY_VERIFY_WITH_TIMEOUT(available(a) && available(b), kWaitMs);
    QVERIFY(dispatcher.count(a, COXTBaseInterviewInfo::ClassID) >= 1);
    QVERIFY(dispatcher.count(b, COXTBaseInterviewInfo::ClassID) >= 1);

    // The main interview's follow-ups read the archive ring of the same device.
    QTRY_VERIFY_WITH_TIMEOUT(first.model.readCount() > 0 && second.model.readCount() > 0, kWaitMs);

    // Later ticks poll again: more requests reach each instrument.
    const int firstSeen = first.requests;
    const int secondSeen = second.requests;
    QTRY_VERIFY_WITH_TIMEOUT(first.requests > firstSeen && second.requests > secondSeen, kWaitMs);
    QVERIFY(dispatcher.changes.size() > 2);

    // Interview switched off for the first device: its polling stops, the
    // second goes on.
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        CServerSharedDataStorage::instance()->system()->device(a)->interviewInfo()->setActive(false);
    }
    manager->slotRemoveDeviceMainInterviewer(a);
    QVERIFY(!manager->hasMainInterviewer(a));
    QTRY_VERIFY_WITH_TIMEOUT(!manager->queue(a), kWaitMs);
    const int firstStopped = first.requests;
    const int secondGoing = second.requests;
    QTRY_VERIFY_WITH_TIMEOUT(second.requests > secondGoing, kWaitMs);
    QTest::qWait(3 * kIntervalMs);
    QCOMPARE(first.requests, firstStopped);

    sampler.stop();
    QVERIFY2(mostActive <= 2, qPrintable(QString::number(mostActive)));
    QVERIFY(!twoAtOnce);

    manager->slotRemoveDeviceMainInterviewer(b);
    delete manager;
}

QTEST_GUILESS_MAIN(tst_KernelManagerPolling)
#include "tst_kernelmanagerpolling.moc"
