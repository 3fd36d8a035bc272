#pragma once

// A manager connection to a test's own service, logged in as its built-in
// administrator (or another account) and added to the connection holder
// (which owns it). Null when it is not connected within the time.

#include "eventwait.h"
#include <QSignalSpy>
#include <QtTest>

#include "clientconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/states.h"
#include "model/messagefactory.h"
#include "model/stuff.h"
#include "model/system.h"
#include "hangbound.h"
#include "serviceprocess.h"

// The same for another account of the service.
inline OXTClient::CClientConnection *connectAsAccount(const CServiceProcess &service, const QString &name,
                                                      const QString &login, const QString &password, int timeoutMs)
{
    using OXTClient::CClientConnection;
    auto *connection = new CClientConnection;
    connection->setName(name);
    connection->setHost(QStringLiteral("127.0.0.1"));
    connection->setPort(service.clientsPort());
    connection->setLogin(login);
    connection->setPassword(password);
    connection->setConnectionTimeout(2000);
    OXTClient::CClientConnectionHolder::instance()->addConnection(connection);
    connection->connectToServer();
    const bool connected = OXTTest::waitFor(
        [connection]() { return connection->state() == CClientConnection::Connected; }, OXTTest::hangBound(timeoutMs));
    return connected ? connection : nullptr;
}

inline OXTClient::CClientConnection *connectAsAdministrator(const CServiceProcess &service, const QString &name,
                                                            int timeoutMs)
{
    return connectAsAccount(service, name, CServiceProcess::adminLogin(), CServiceProcess::adminPassword(),
                            timeoutMs);
}

// Adds a device of the type to the project's first subdivision through the
// service, as the manager does; its GUID once the mirror has it, else null.
inline QUuid addDeviceThroughService(OXTClient::CClientConnection *connection, int deviceType, int timeoutMs)
{
    using OXTClient::CClientConnectionHolder;
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedDevice);
    QUuid subdivision;
    {
        OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        if (mirror.storage())
            subdivision = mirror.storage()->system()->stuffHolder()->subdivisions().firstKey();
    }
    auto *device = new OXTCore::COXTDevice;
    device->setDeviceType(deviceType);
    device->setSubDivisionGuid(subdivision);
    device->afterDeserialize();
    const QUuid guid = device->objectGuid();
    OXTCore::COXTMessage *message = OXTCore::createAddDeviceMessage(device);
    connection->sendMessage(message);
    delete message;
    if (!OXTTest::waitFor([&]() { return !added.isEmpty(); }, OXTTest::hangBound(timeoutMs)))
        return QUuid();
    return guid;
}

// A video unit 11 of the subdivision whose HTTP interface is at the host,
// polled with short waits (answers in 2 s, one try, every 300 ms).
inline OXTCore::COXTDevice *makeVideoUnit11(const QUuid &subdivision, const QString &host)
{
    auto *device = new OXTCore::COXTDevice;
    device->setDeviceType(OXTCore::DeviceTypeVideoreg11);
    device->setSubDivisionGuid(subdivision);
    device->afterDeserialize();
    auto *api = new OXTCore::COXTAPIConnectionInfo;
    api->setHostAddress(host);
    device->setConnectionInfo(api);
    auto *kernelInfo = new OXTCore::COXTVideoreg11KernelInfo;
    kernelInfo->setTimeout(2000);
    kernelInfo->setSendAttempt(1);
    device->setKernelInfo(kernelInfo);
    device->interviewInfo()->setTimeout(300);
    return device;
}
