/*
 * Frames outgoing payloads for KVT-80 devices and accepts a received frame only if it parses and
 * its command belongs to the pending task.
 */
#include "kvt80basekernel.h"

#include "transport/kvt80frame.h"

namespace OXTCore {

quint8 CKVT80BaseKernel::commandOfTask(int) const
{
    // A model's kernel overrides this with its own mapping.
    return NoCommand;
}

const COXTKVT80BaseKernelInfo *CKVT80BaseKernel::kvt80KernelInfo() const
{
    return objectCast<COXTKVT80BaseKernelInfo>(kernelInfo());
}

QByteArray CKVT80BaseKernel::buildFrame(const QByteArray &payload) const
{
    const COXTKVT80BaseKernelInfo *info = kvt80KernelInfo();
    return info ? buildKvt80Frame(*info, payload) : payload;
}

bool CKVT80BaseKernel::checkResponce(QByteArray &answer)
{
    const COXTKVT80BaseKernelInfo *info = kvt80KernelInfo();
    if (!info)
        return false;
    QByteArray data;
    quint32 address = 0;
    quint8 command = 0;
    if (!parseKvt80Frame(*info, receiveBuffer(), data, address, command))
        return false;
    const CKernelTask *task = currentTask();
    if (!task || command != commandOfTask(task->type()))
        return false;
    // Written only after both checks, so a refused frame leaves the caller's array unchanged.
    answer = data;
    return true;
}

} // namespace OXTCore
