/*
 * Turns the memory unit's tasks into request payloads: a command byte, followed by little-endian
 * arguments where the task has them. sendTask frames the payload, keeps the frame as the last
 * request and sends it. A task without a command yields an empty payload and is passed over.
 */
#include "memoryunitkernel.h"

#include "model/kernelinfo.h"
#include "model/logger.h"

namespace OXTCore {

quint8 COXTPortableMemoryUnitKernel::commandOfTask(int taskType) const
{
    switch (taskType) {
    case GetVersion: return 0x00;
    case GetMemoryBounds: return 0x09;
    case ReadMemorySector: return 0x08;
    case MemoryCommand01: return 0x01;
    case MemoryCommand02: return 0x02;
    case ClearMemory: return 0x0D;
    default: return NoCommand;
    }
}

// Falls back to 1 when the kernel info is missing or of another type.
quint8 COXTPortableMemoryUnitKernel::readPointer() const
{
    const auto *info = objectCast<COXTPortableMemoryUnitKernelInfo>(kernelInfo());
    return info ? info->readPtr() : 1;
}

QByteArray COXTPortableMemoryUnitKernel::payloadOfTask(const CKernelTask &task) const
{
    const quint8 command = commandOfTask(task.type());
    if (command == NoCommand)
        return QByteArray();
    QByteArray payload(1, char(command));
    if (task.type() == ReadMemorySector) {
        // Only the low 16 bits travel, low byte first: sector 0x1234 gives 08 34 12, then the read
        // pointer.
        const quint32 sector = task.argumentAsUInt(0);
        payload.append(char(sector & 0xFF));
        payload.append(char((sector >> 8) & 0xFF));
        payload.append(char(readPointer()));
    } else if (task.type() == MemoryCommand01) {
        const quint32 number = task.argumentAsUInt(0);
        // Four bytes, lowest first: 0x01020304 goes out as 04 03 02 01.
        for (int shift = 0; shift < 32; shift += 8)
            payload.append(char((number >> shift) & 0xFF));
    }
    return payload;
}

void COXTPortableMemoryUnitKernel::sendTask(CKernelTask *task)
{
    const QByteArray payload = task ? payloadOfTask(*task) : QByteArray();
    // Nothing is sent here, so no answer would come to move the queue on; the next task is started
    // directly.
    if (payload.isEmpty()) {
        startNextTask();
        return;
    }
    if (task->type() == ClearMemory) {
        // Clearing empties the unit's memory for good: worth a line in the log.
        CLogger::instance()->writeLog(
            QStringLiteral("SEND PACKET: clear data. DeviceGuid: %1").arg(deviceGuid().toString()), CLogger::Main);
    }
    const QByteArray request = buildFrame(payload);
    setLastRequest(request);
    sendRequest(request);
}

bool COXTPortableMemoryUnitKernel::checkResponce(QByteArray &answer)
{
    return CKVT80BaseKernel::checkResponce(answer);
}

} // namespace OXTCore
