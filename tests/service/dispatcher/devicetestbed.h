#pragma once

// A service dispatcher on loopback with a small project, for the tests of
// object changes, device requests and trend watching: accounts with chosen
// rights, logged-in manager ends, and devices put straight into the project.

#include <QReadWriteLock>
#include <QSignalSpy>
#include <QWriteLocker>
#include <QtTest>

#include "archive/archivestate.h"
#include "clientconversation.h"
#include "dispatcher/serverdispatcher.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/archivestateholder.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/passwordhash.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"

namespace OXTTest {

constexpr int kFewIterations = 1000;
constexpr int kQuietMs = 150;
// A login frame lost on a loaded machine is sent again after the transport's
// ten-second answer wait.
constexpr int kLoginWaitMs = 15000;

inline OXTCore::COXTAccount *makeAccount(const QString &login, const QList<int> &rights,
                                         const QUuid &subdivision = QUuid())
{
    OXTCore::COXTAccessTable *table = OXTCore::COXTAccessTable::createNoAccessTable();
    QMap<int, bool> values;
    for (int right : rights)
        values.insert(right, true);
    table->setValues(values);
    return OXTCore::COXTAccount::create(login, OXTCore::hashLoginDigest(OXTCore::sha1Hash(login), kFewIterations),
                                        OXTCore::AccountTypeCustom, table, subdivision, QString());
}

// A manager end logged in to a service program; the program's listener
// starts on its own after the program reports that it works. Null when no
// login was answered.
inline CClientConversation *loginToService(quint16 port, const QString &login, const QString &password)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kLoginWaitMs) {
        auto *client = new CClientConversation(port);
        if (client->isConnected()) {
            client->login(login, password);
            if (client->waitFor(3, kLoginWaitMs / 3))
                return client;
        }
        delete client;
        QTest::qWait(100);
    }
    return nullptr;
}

class CDeviceTestBed
{
public:
    ~CDeviceTestBed() { stop(); }

    // A default project; each account's password is its login.
    bool start(const QList<OXTCore::COXTAccount *> &accounts)
    {
        using namespace OXTCore;
        CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
        auto *holder = new COXTAccountHolder;
        for (COXTAccount *account : accounts)
            holder->insertUserDefinedAccount(account);
        data->setAccountHolder(holder);
        data->setSystem(COXTSystem::createDefault());
        data->setServerSettings(new COXTServerSettings);
        data->setArchiveStateHolder(new COXTArchiveStateHolder);
        dispatcher = new OXTServer::CServerDispatcher;
        dispatcher->slotSetCountSocketsForOneThread(1);
        QSignalSpy started(dispatcher, &OXTServer::CServerDispatcher::signalStarted);
        dispatcher->start(QHostAddress::LocalHost, 0);
        if (started.count() == 0 && !started.wait(2000))
            return false;
        port = quint16(started.first().first().toInt());
        return true;
    }

    void stop()
    {
        qDeleteAll(clients);
        clients.clear();
        QTest::qWait(20);
        delete dispatcher;
        dispatcher = nullptr;
        OXTCore::CServerSharedDataStorage::destroyInstance();
    }

    // Null when the login was not answered with 3 and 56. Under heavy load a
    // fresh connection's first frame is now and then never answered (seen in
    // every dispatcher test); a new connection is then tried.
    // sessionGuid: the current account object that message 3 carried.
    CClientConversation *login(const QString &login, quint16 toPort = 0, QUuid *sessionGuid = nullptr)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            auto *client = new CClientConversation(toPort ? toPort : port);
            clients.append(client);
            if (!client->isConnected())
                continue;
            client->login(login, login);
            if (client->waitFor(56, kLoginWaitMs / 3) && client->waitFor(3, kLoginWaitMs / 3)) {
                if (sessionGuid && client->first(3)->object(0))
                    *sessionGuid = client->first(3)->object(0)->objectGuid();
                client->clear();
                return client;
            }
            qWarning() << "login of" << login << "unanswered, attempt" << attempt + 1;
        }
        return nullptr;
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
