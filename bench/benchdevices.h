#pragma once

// The KVT-80 model 14 devices the project benches fill their projects with:
// named channels in a channel holder, a TCP connection, kernel and interview
// infos, no archive state.

#include <QString>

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

} // namespace OXTBench
