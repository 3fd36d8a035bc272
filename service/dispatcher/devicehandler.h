#pragma once

#include <QList>

#include "dispatcher/dispatcherhandler.h"
#include "model/kernelinfo.h"

namespace OXTCore {
class COXTChangeInfo;
class COXTDevice;
class COXTDeviceHolder;
} // namespace OXTCore

namespace OXTServer {

// Device requests: adding, deleting, polling on and off, kernels run on
// request (clock, codes, channel settings, brigade call, memory clear,
// archive reload), the serial ports, the description of all devices (100),
// and the candidates the instrument listener reports.
class CDeviceHandler : public CDispatcherHandler
{
public:
    using CDispatcherHandler::CDispatcherHandler;

    THandler handlerFor(int code) override;

    // An instrument identified itself on, or left, the instrument port.
    void candidateIdentified(const QUuid &interactionGuid, uint netAddress, quint64 serialNumber);
    void candidateRemoved(const QUuid &interactionGuid);
    // Keep each candidate's UsingFlag in step with the configured devices and
    // tell all clients about what changed. The caller holds the storage's write lock.
    void updateCandidatesByAddress(OXTCore::COXTDeviceHolder *deviceHolder, bool used, uint netAddress);
    void updateCandidatesBySerial(OXTCore::COXTDeviceHolder *deviceHolder, bool used, quint64 serialNumber);

private:
    void processAddDevice(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    bool insertNewDevice(const QUuid &interactionGuid, OXTCore::COXTDevice *device);
    void claimCandidatesOfNewDevice(OXTCore::COXTDeviceHolder *holder, const OXTCore::COXTDevice *device);
    void broadcastAddedDevice(const OXTCore::COXTDevice *device);
    void processDeleteDevice(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    // DeviceDeleted, DeviceSkipped or DeletingStopped.
    int deleteOneDevice(const QUuid &deviceGuid);
    SHandlerOutcome processSetDeviceInterview(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processRunKernel(const QUuid &interactionGuid, const OXTCore::COXTMessage *message,
                          OXTCore::EKernelType kernelType);
    void processChannelSettings(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processGetComPorts(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processSetDeviceTime(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processSetDeviceCodes(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processReloadArchive(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processGetSystemInfo(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void sendCandidateChanges(const QList<OXTCore::COXTChangeInfo *> &changes);
};

} // namespace OXTServer
