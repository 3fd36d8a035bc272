#pragma once

#include "basekernel.h"

namespace OXTCore {

// The kernel base of the KVT-80 instruments and the portable memory unit:
// requests go out in link frames, and only the answer frame whose command
// matches the pending task is taken.
class CKVT80BaseKernel : public CBaseKernel
{
    Q_OBJECT

public:
    using CBaseKernel::CBaseKernel;

    static constexpr quint8 NoCommand = 255;

    // The command byte of a task type on this device; NoCommand when none.
    virtual quint8 commandOfTask(int taskType) const;

protected:
    bool checkResponce(QByteArray &answer) override;
    // The payload (command, data) framed for the kernel info's address; a
    // kernel info of another family gets the bare payload.
    QByteArray buildFrame(const QByteArray &payload) const;

private:
    const COXTKVT80BaseKernelInfo *kvt80KernelInfo() const;
};

} // namespace OXTCore
