#pragma once

// A service dispatcher on loopback with a small project, for the tests of
// object changes, device requests and trend watching: devices put straight
// into the project or sent as a manager adds them, a simulated model 14 to
// poll, and the change records the clients received.

#include <QPointer>
#include <QReadWriteLock>
#include <QWriteLocker>
#include <QtTest>

#include "model/archivestate.h"
#include "host/kernelmanager.h"
#include "kernels/basekernel.h"
#include "loopbackdispatcher.h"
#include "model/changeinfo.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/kvt80serialnumber.h"
#include "model/states.h"
#include "model/stuff.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "simmodel14.h"

namespace OXTTest {

constexpr int kQuietMs = 150;

// Change records the client received, in arrival order.
inline QList<const OXTCore::COXTChangeInfo *> receivedChanges(const CClientConversation *client)
{
    QList<const OXTCore::COXTChangeInfo *> changes;
    for (const OXTCore::COXTMessage *message : client->received()) {
        if (message->messageType() != 4)
            continue;
        for (const OXTCore::COXTObject *object : message->objects()) {
            if (const auto *change = OXTCore::objectCast<OXTCore::COXTChangeInfo>(object))
                changes.append(change);
        }
    }
    return changes;
}

inline int countChanges(const CClientConversation *client, int classId, int offset)
{
    int n = 0;
    for (const OXTCore::COXTChangeInfo *change : receivedChanges(client))
        n += change->declaringClassId() == classId && change->offset() == offset ? 1 : 0;
    return n;
}

// A device as the manager's add dialog sends it.
inline OXTCore::COXTDevice *newDevice(int deviceType, const QUuid &subdivisionGuid, bool active = false,
                                      quint32 timeout = 60000)
{
    auto *device = new OXTCore::COXTDevice;
    device->setDeviceType(deviceType);
    device->setSubDivisionGuid(subdivisionGuid);
    device->afterDeserialize();
    device->interviewInfo()->setActive(active);
    device->interviewInfo()->setTimeout(timeout);
    return device;
}

// True once the device has no kernel queue and the last kernel seen running
// for it has been deleted, which the manager does when that kernel's run is
// over. Called until it holds; kernels of other devices (those of earlier
// cases, waiting out their instruments' time-outs) do not count.
inline bool deviceKernelsOver(OXTServer::CKernelManager *kernels, const QUuid &deviceGuid,
                              QPointer<OXTCore::CBaseKernel> &lastSeen)
{
    if (const OXTServer::CDeviceKernelQueue *queue = kernels->queue(deviceGuid)) {
        if (queue->runningKernel)
            lastSeen = queue->runningKernel;
        return false;
    }
    return lastSeen.isNull();
}

// A simulated model 14 at net address 1 behind a loopback TCP listener, its
// ring holding two days of records, one cluster each.
struct SSimulatedModel14
{
    SSimulatedModel14()
        : sim(&instrument, 64, 8)
        , link(&instrument)
    {
        instrument.setAddress(1);
        for (int day = 0; day < 2; ++day) {
            const QDateTime start(QDate(2024, 3, 14).addDays(day), QTime(8, 0));
            sim.appendRecord(OXTSim::CSimModel14Records::keyFrameParameters(start, sim.codes, {1000 + day, -25}));
            for (int i = 1; i < 30; ++i)
                sim.appendRecord(OXTSim::CSimModel14Records::deltaParameters(quint16(i * 10), {{i % 2, 1000 + i}}, 2));
            sim.closeCluster();
        }
    }

    bool listen() { return link.listen(QHostAddress::LocalHost, 0); }

    // An active device reaching this instrument through its listener, polled
    // every 300 ms, as a manager adds it.
    OXTCore::COXTDevice *newPolledDevice(const QUuid &subdivisionGuid) const
    {
        OXTCore::COXTDevice *device = newDevice(OXTCore::DeviceTypeKvt80Model14, subdivisionGuid, true, 300);
        auto *connection = new OXTCore::COXTTcpConnectionInfo;
        connection->setHostAddress(QStringLiteral("127.0.0.1"));
        connection->setPort(link.port());
        connection->setConnectionTimeout(1000);
        device->setConnectionInfo(connection);
        auto *kernelInfo = new OXTCore::COXTKVT80Model14KernelInfo;
        kernelInfo->setNetAddress(1);
        kernelInfo->setTimeout(500);
        kernelInfo->setSendAttempt(2);
        device->setKernelInfo(kernelInfo);
        return device;
    }

    OXTSim::CSimInstrument instrument;
    OXTSim::CSimModel14 sim;
    OXTSim::CSimTcpListenLink link;
};

// The data folder is the test's own: the archive store keeps the path it
// first opened, so the bed does not make a new one each time.
class CDeviceTestBed
{
public:
    ~CDeviceTestBed() { stop(); }

    // A default project; each account's password is its login.
    bool start(const QList<OXTCore::COXTAccount *> &accounts)
    {
        auto *holder = new OXTCore::COXTAccountHolder;
        for (OXTCore::COXTAccount *account : accounts)
            holder->insertUserDefinedAccount(account);
        installProjectData(holder);
        dispatcher = new OXTServer::CServerDispatcher;
        OXTServer::CKernelManager *kernels = OXTServer::CKernelManager::instance();
        dispatcher->setKernelControl(kernels, kernels);
        port = startOnLoopback(dispatcher);
        return port != 0;
    }

    void stop()
    {
        stopServing();
        OXTCore::CServerSharedDataStorage::destroyInstance();
    }

    // The clients and the dispatcher go; the project stays, for what still
    // reads it (kernels) to end first.
    void stopServing()
    {
        qDeleteAll(clients);
        clients.clear();
        stopDispatcher(dispatcher);
    }

    // Null when the login was not answered with 3 and 56.
    // sessionGuid: the current account object that message 3 carried.
    CClientConversation *login(const QString &login, QUuid *sessionGuid = nullptr)
    {
        CClientConversation *client = loginToService(port, login, login);
        if (!client)
            return nullptr;
        clients.append(client);
        if (sessionGuid && client->first(3)->object(0))
            *sessionGuid = client->first(3)->object(0)->objectGuid();
        client->clear();
        return client;
    }

    static OXTCore::COXTSystem *system() { return OXTCore::CServerSharedDataStorage::instance()->system(); }
    static OXTCore::COXTSubdivision *topSubdivision() { return system()->stuffHolder()->subdivisions().first(); }

    // A subdivision below the top one.
    static QUuid addSubdivision(const QString &name)
    {
        QWriteLocker locker(OXTCore::CServerSharedDataStorage::lock());
        auto *subdivision = new OXTCore::COXTSubdivision;
        subdivision->setName(name);
        topSubdivision()->insertSubdivision(subdivision);
        return subdivision->objectGuid();
    }

    // A KVT-80 device reached through the instrument listener, put straight
    // into the project with its full archive state.
    static OXTCore::COXTDevice *addKvt80Device(int deviceType, const QUuid &subdivisionGuid, uint netAddress,
                                               bool useSerial = false, quint64 serial = 0)
    {
        using namespace OXTCore;
        auto *device = new COXTDevice;
        device->setDeviceType(deviceType);
        device->setSubDivisionGuid(subdivisionGuid);
        device->afterDeserialize();
        auto *connection = new COXTKVT80TcpConnectionInfo;
        connection->afterDeserialize();
        connection->setNetAddress(netAddress);
        connection->setUseSerialNumber(useSerial);
        if (connection->serialNumber()) {
            connection->serialNumber()->setModel(quint16(serial));
            connection->serialNumber()->setNumber(quint16(serial >> 16));
            connection->serialNumber()->setRelease(quint16(serial >> 32));
            connection->serialNumber()->setSerial(quint16(serial >> 48));
        }
        device->setConnectionInfo(connection);
        QWriteLocker locker(CServerSharedDataStorage::lock());
        device->setArchiveStateGuid(QUuid::createUuid());
        CServerSharedDataStorage::instance()->archiveStateHolder()->insertArchiveState(
            device->archiveStateGuid(), new COXTBaseArchiveState);
        system()->deviceHolder()->insertDevice(device);
        return device;
    }

    OXTServer::CServerDispatcher *dispatcher = nullptr;
    quint16 port = 0;
    QList<CClientConversation *> clients;
};

} // namespace OXTTest
