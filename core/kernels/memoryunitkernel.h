#pragma once

#include "kvt80basekernel.h"

namespace OXTCore {

// The kernel of the portable memory unit: bounds, sector reads and the clear
// command, in link frames; its answers carry no read header.
class COXTPortableMemoryUnitKernel : public CKVT80BaseKernel
{
    Q_OBJECT

public:
    using CKVT80BaseKernel::CKVT80BaseKernel;

    quint8 commandOfTask(int taskType) const override;
    // The request payload (command, then data); empty for a task the unit does not serve.
    QByteArray payloadOfTask(const CKernelTask &task) const;

protected:
    void sendTask(CKernelTask *task) override;
    bool checkResponce(QByteArray &answer) override;

private:
    quint8 readPointer() const;
};

} // namespace OXTCore
