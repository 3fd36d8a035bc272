#pragma once

// What the trends tests share: another client that edits the project on the
// test's own service (a bare conversation: it reads nothing back into a
// mirror, so it cannot touch the connection's), and the devices and
// directory entries they send it.

#include "eventwait.h"
#include <QComboBox>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QtTest>

#include "hangbound.h"
#include "adminconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/corefunctions.h"
#include "model/connectioninfo.h"
#include "model/channel.h"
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
#include "simlinks.h"
#include "siminstrument.h"
#include "simfieldprofile.h"
#include "simmodel14.h"
#include "simrecorder.h"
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
        m_socket.waitForConnected(OXTTest::kHangMs);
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
        return OXTTest::waitFor([&]() { return m_received >= 2; }, timeoutMs);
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
    if (!OXTTest::waitFor([&]() { return !added.isEmpty(); }, timeoutMs))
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
    if (!OXTTest::waitFor([&]() { return added.count() == 1; }, timeoutMs))
        return QUuid();
    editor.send(createSetDeviceInterviewMessage(guid, true));
    // The first poll waits for the kernel manager to start the device. Its
    // channels can reach the mirror before the instrument's serial number.
    if (!OXTTest::waitFor([&]() { return !channels.isEmpty(); }, OXTTest::kHangMs))
        return QUuid();
    return guid;
}

// A simulated model 14 at address 5 listening on loopback, whose two
// channels change between polls: "Pressure, MPa" (a sine, two decimals) and
// "Weight, t" (a saw tooth, one decimal); it reports brigade 7 and work 3.
// Its serial number is of this run's own (service logs are shared). For the
// looks it can be the first look's model 14 instead: its four Russian
// channels, its crews' codes and today's archive, recording on.
class CPolledModel14
{
public:
    explicit CPolledModel14(bool firstLook = false)
    {
        m_sim.setAddress(5);
        OXTSim::SSimSerialNumber serial;
        serial.serial = quint16(0x1000 + QRandomGenerator::global()->bounded(0xE000));
        m_sim.setSerialNumber(serial);
        m_model = new OXTSim::CSimModel14(&m_sim);
        OXTSim::SSimChannel pressure;
        pressure.text = QStringLiteral("Pressure, MPa");
        pressure.code = 1;
        pressure.point = 2;
        OXTSim::SSimWaveform::fromText(QStringLiteral("sine:0.7:0.3:20"), pressure.waveform);
        OXTSim::SSimChannel weight;
        weight.text = QStringLiteral("Weight, t");
        weight.code = 2;
        weight.point = 1;
        OXTSim::SSimWaveform::fromText(QStringLiteral("sawtooth:30:20:30"), weight.waveform);
        m_model->channels = {pressure, weight};
        m_model->codes.brigade = 7;
        m_model->codes.work = 3;
        if (firstLook) {
            OXTSim::applyFieldProfile(*m_model);
            m_recorder = new OXTSim::CSimModel14Recorder(m_model);
            m_recorder->schedule = OXTSim::fieldSchedule14();
            m_recorder->recordHistory(QDateTime(QDate::currentDate(), QTime(0, 0)));
            m_recorder->start();
        }
        m_link = new OXTSim::CSimTcpListenLink(&m_sim);
    }
    ~CPolledModel14()
    {
        delete m_link;
        delete m_recorder;
        delete m_model;
    }
    int channelCount() const { return m_model->channels.size(); }
    CPolledModel14(const CPolledModel14 &) = delete;
    CPolledModel14 &operator=(const CPolledModel14 &) = delete;

    bool listen() { return m_link->listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_link->port(); }
    // The serial number the instrument answers with.
    quint16 serial() const { return m_sim.serialNumber().serial; }

private:
    OXTSim::CSimInstrument m_sim;
    OXTSim::CSimModel14 *m_model = nullptr;
    OXTSim::CSimModel14Recorder *m_recorder = nullptr;
    OXTSim::CSimTcpListenLink *m_link = nullptr;
};

// Once the instrument has described its channels they have names.
inline bool waitForNamedChannels(OXTClient::CClientConnection *connection, const QUuid &deviceGuid, int count,
                                 int timeoutMs)
{
    return OXTTest::waitFor(
        [&]() {
            OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
            const OXTCore::COXTDevice *device = mirror.storage() ? mirror.storage()->system()->device(deviceGuid) : nullptr;
            if (!device || !device->deviceState() || !device->deviceState()->channelHolder())
                return false;
            int named = 0;
            for (const OXTCore::COXTBaseChannel *channel : device->deviceState()->channelHolder()->channels())
                named += channel && !channel->name().isEmpty() ? 1 : 0;
            return named == count;
        },
        timeoutMs);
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
    return OXTTest::waitFor(
        [connection]() { return connection->state() == OXTClient::CClientConnection::Disconnected; }, timeoutMs);
}

inline bool reconnectAndWait(OXTClient::CClientConnection *connection, int timeoutMs)
{
    QSignalSpy initialized(OXTClient::CClientConnectionHolder::instance(),
                           &OXTClient::CClientConnectionHolder::signalConnectionSystemInitialized);
    connection->connectToServer();
    return OXTTest::waitFor([&]() { return !initialized.isEmpty(); }, timeoutMs);
}

inline QStringList comboTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace OXTTest
