#pragma once

#include <QUuid>
#include <QVariantList>

namespace OXTCore {
class COXTMessage;
} // namespace OXTCore

namespace OXTServer {

// What the dispatcher's handlers ask of the device polling: the pollers of a
// device and single kernel runs, and the settings the polling follows. The
// host hands the kernel manager in; each call is passed on to the polling's
// own thread.
class IKernelControl
{
public:
    virtual ~IKernelControl() = default;

    virtual void addDeviceMainInterviewer(const QUuid &deviceGuid, int intervalMs) = 0;
    virtual void removeDeviceMainInterviewer(const QUuid &deviceGuid) = 0;
    virtual void changeDeviceMainInterviewer(const QUuid &deviceGuid, int intervalMs) = 0;
    virtual void addDeviceTrendInterviewer(const QUuid &deviceGuid, int intervalMs) = 0;
    virtual void removeDeviceTrendInterviewer(const QUuid &deviceGuid) = 0;
    virtual void changeDeviceTrendInterviewer(const QUuid &deviceGuid, int intervalMs) = 0;
    virtual void performKernel(const QUuid &deviceGuid, int kernelType, const QVariantList &parameters) = 0;
    virtual void setMaxThreadCountInPool(quint16 count) = 0;
    virtual void setMaxArchiveReadBlocksInOneAnalize(quint16 count) = 0;
    virtual void setMaxGetSectorDataRequestInOneTask(quint16 count) = 0;
    virtual void setSaveArchiveData(bool save) = 0;
    virtual void setWriteInterviewLogs(bool write) = 0;
};

// Where the values the polling reads go: to the sessions that see the device.
class IDeviceAudience
{
public:
    virtual ~IDeviceAudience() = default;

    // Callable from any thread.
    virtual void sendToDeviceAudience(const OXTCore::COXTMessage *message, const QUuid &deviceGuid) = 0;
};

} // namespace OXTServer
