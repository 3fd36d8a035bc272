#pragma once

// What the trends tests share: another client that edits the project on the
// test's own service (a bare conversation: it reads nothing back into a
// mirror, so it cannot touch the connection's), and the devices and
// directory entries they send it.

#include <QComboBox>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtTest>

#include "adminconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/corefunctions.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/geoobject.h"
#include "model/jsongraph.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "serviceprocess.h"
#include "transport/interaction.h"

namespace OXTTest {

class CProjectEditor
{
public:
    explicit CProjectEditor(quint16 port)
    {
        m_interaction = new OXTCore::CInteraction(&m_socket, nullptr);
        QObject::connect(m_interaction, &OXTCore::CInteraction::signalCommandReceived, m_interaction,
                         [this](const QUuid &, const QByteArray &) { ++m_received; });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(2000);
    }
    ~CProjectEditor()
    {
        m_socket.abort();
        delete m_interaction;
    }
    CProjectEditor(const CProjectEditor &) = delete;
    CProjectEditor &operator=(const CProjectEditor &) = delete;

    // Sends and deletes the message.
    void send(OXTCore::COXTMessage *message)
    {
        m_interaction->sendCommand(OXTCore::objectToJson(message));
        delete message;
    }
    // Waits for the login answer and the identification request.
    bool login(int timeoutMs)
    {
        send(OXTCore::createLoginMessage(CServiceProcess::adminLogin(),
                                         OXTCore::sha1Hash(CServiceProcess::adminPassword())));
        QElapsedTimer timer;
        timer.start();
        while (m_received < 2 && timer.elapsed() < timeoutMs)
            QTest::qWait(10);
        return m_received >= 2;
    }

private:
    QTcpSocket m_socket;
    OXTCore::CInteraction *m_interaction = nullptr;
    int m_received = 0;
};

struct SDeviceCodes
{
    QString brigade, work, field, cluster, well;
};

// A device of the type in the subdivision whose KVT-80 state reports the
// codes (a video unit given such a state too).
inline OXTCore::COXTDevice *deviceReporting(int deviceType, const QUuid &subdivision, const SDeviceCodes &codes)
{
    using namespace OXTCore;
    auto *device = new COXTDevice;
    device->setDeviceType(deviceType);
    device->setSubDivisionGuid(subdivision);
    device->afterDeserialize();
    auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    if (!state) {
        state = COXTKVT80DeviceState::createDefault();
        device->setDeviceState(state);
    }
    state->setBrigadeCode(codes.brigade);
    state->setWorkCode(codes.work);
    state->setFieldCode(codes.field);
    state->setClusterCode(codes.cluster);
    state->setWellCode(codes.well);
    return device;
}

// Sent by the editor; its GUID once the connection's mirror has it, else null.
inline QUuid addDeviceThroughEditor(CProjectEditor &editor, const QUuid &subdivision, int deviceType,
                                    const SDeviceCodes &codes, int timeoutMs)
{
    using OXTClient::CClientConnectionHolder;
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedDevice);
    OXTCore::COXTDevice *device = deviceReporting(deviceType, subdivision, codes);
    const QUuid guid = device->objectGuid();
    editor.send(OXTCore::createAddDeviceMessage(device));
    if (!QTest::qWaitFor([&]() { return !added.isEmpty(); }, timeoutMs))
        return QUuid();
    return guid;
}

// A model 14 at address 5 behind the port, added by the editor with its
// interview on; its GUID once the service's first poll reached the
// connection's mirror, else null.
inline QUuid addPolledModel14Through(CProjectEditor &editor, const QUuid &subdivision, quint16 port, int timeoutMs)
{
    using namespace OXTCore;
    using OXTClient::CClientConnectionHolder;
    QSignalSpy channels(CClientConnectionHolder::instance(),
                        &CClientConnectionHolder::signalConnectionChangedChannelHolder);
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedDevice);
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(subdivision);
    device->afterDeserialize();
    auto *tcp = new COXTTcpConnectionInfo;
    tcp->setHostAddress(QStringLiteral("127.0.0.1"));
    tcp->setPort(port);
    tcp->setConnectionTimeout(1000);
    device->setConnectionInfo(tcp);
    auto *kernelInfo = new COXTKVT80Model14KernelInfo;
    kernelInfo->setNetAddress(5);
    kernelInfo->setTimeout(1000);
    kernelInfo->setSendAttempt(1);
    device->setKernelInfo(kernelInfo);
    device->interviewInfo()->setTimeout(300);
    const QUuid guid = device->objectGuid();
    editor.send(createAddDeviceMessage(device));
    if (!QTest::qWaitFor([&]() { return added.count() == 1; }, timeoutMs))
        return QUuid();
    editor.send(createSetDeviceInterviewMessage(guid, true));
    // The first poll waits for the kernel manager to start the device.
    if (!QTest::qWaitFor([&]() { return !channels.isEmpty(); }, 30000))
        return QUuid();
    return guid;
}

template <class T>
T *namedEntry(const QString &name, const QString &code)
{
    auto *entry = new T;
    entry->setName(name);
    entry->setCode(code);
    return entry;
}

inline QUuid topSubdivision(OXTClient::CClientConnection *connection)
{
    OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
    if (!mirror.storage() || !mirror.storage()->system() || !mirror.storage()->system()->stuffHolder())
        return QUuid();
    return mirror.storage()->system()->stuffHolder()->subdivisions().firstKey();
}

inline QString subdivisionName(OXTClient::CClientConnection *connection, const QUuid &guid)
{
    OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
    if (!mirror.storage() || !mirror.storage()->system())
        return QString();
    OXTCore::COXTSubdivision *subdivision = mirror.storage()->system()->stuffHolder()->findSubdivision(guid);
    return subdivision ? subdivision->name() : QString();
}

// Disconnects the connection and waits until it is down.
inline bool disconnectAndWait(OXTClient::CClientConnection *connection, int timeoutMs)
{
    connection->disconnectFromServer();
    return QTest::qWaitFor(
        [connection]() { return connection->state() == OXTClient::CClientConnection::Disconnected; }, timeoutMs);
}

inline bool reconnectAndWait(OXTClient::CClientConnection *connection, int timeoutMs)
{
    QSignalSpy initialized(OXTClient::CClientConnectionHolder::instance(),
                           &OXTClient::CClientConnectionHolder::signalConnectionSystemInitialized);
    connection->connectToServer();
    return QTest::qWaitFor([&]() { return !initialized.isEmpty(); }, timeoutMs);
}

inline QStringList comboTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace OXTTest
