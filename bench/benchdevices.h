#pragma once

// The KVT-80 model 14 devices the project benches fill their projects with:
// named channels in a channel holder, a TCP connection, kernel and interview
// infos, no archive state.

#include <QString>
#include <QUuid>

#include "model/channel.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/kvt80serialnumber.h"
#include "model/states.h"

namespace OXTBench {

inline OXTCore::COXTBaseChannel *newBenchChannel(int index)
{
    auto *channel = new OXTCore::COXTKVT80Model14Channel;
    channel->setCode(quint32(index));
    channel->setName(QStringLiteral("Channel %1").arg(index));
    channel->setSymbol(QStringLiteral("C%1").arg(index));
    channel->setMeasure(QStringLiteral("kN"));
    channel->setPoint(2);
    return channel;
}

inline OXTCore::COXTDevice *newBenchDevice(int index, int channels)
{
    using namespace OXTCore;
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setDeviceName(QStringLiteral("Rig %1").arg(index));
    COXTKVT80DeviceState *state = COXTKVT80DeviceState::createDefault();
    state->serialNumber()->setNumber(quint16(index));
    for (int c = 0; c < channels; ++c) {
        COXTBaseChannel *channel = newBenchChannel(c);
        state->channelHolder()->insertChannel(channel);
        state->channelHolder()->setChannelPosition(c, channel->objectGuid());
    }
    device->setDeviceState(state);
    device->setGeoState(new COXTBaseGeoState);
    auto *connection = new COXTKVT80TcpConnectionInfo;
    connection->setNetAddress(quint32(index % 250));
    connection->setSerialNumber(new COXTKVT80SerialNumber);
    device->setConnectionInfo(connection);
    device->setKernelInfo(new COXTKVT80Model14KernelInfo);
    auto *interview = new COXTBaseInterviewInfo;
    interview->setAvailable(true);
    device->setInterviewInfo(interview);
    return device;
}

// A model 14 of the project, in that subdivision, as the devices tab benches
// add it: its states made as a read device's are, channels 1 to `channels`
// with thresholds at ±100 and ±200 and values 10 and up.
inline OXTCore::COXTDevice *newBenchModel14(const QUuid &subdivision, const QString &name, int channels)
{
    using namespace OXTCore;
    const auto word = [](int value) { return qint32(quint32(qint32(value)) << 4); };
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(subdivision);
    device->setDeviceName(name);
    device->afterDeserialize();
    COXTChannelHolder *holder = device->deviceState()->channelHolder();
    for (int i = 0; i < channels; ++i) {
        auto *channel = new COXTKVT80Model14Channel;
        channel->setCode(i + 1);
        channel->setName(QStringLiteral("Channel %1").arg(i + 1));
        channel->setSymbol(QStringLiteral("C%1").arg(i + 1));
        channel->setLimitHigh(word(100));
        channel->setAlarmHigh(word(200));
        channel->setLimitLow(word(-100));
        channel->setAlarmLow(word(-200));
        channel->setIsDefinedValue(true);
        channel->setValue(10 + i);
        holder->insertChannel(channel);
        holder->setChannelPosition(i, channel->objectGuid());
    }
    return device;
}

} // namespace OXTBench
