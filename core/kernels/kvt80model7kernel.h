#pragma once

#include "kvt80basekernel.h"

namespace OXTCore {

// The polling kernel of a KVT-80 model 7: its command bytes, its request
// payloads, and the read header of archive memory answers.
class CKVT80Model7Kernel : public CKVT80BaseKernel
{
    Q_OBJECT

public:
    using CKVT80BaseKernel::CKVT80BaseKernel;

    // Size of the header in front of the bytes of an archive memory read.
    static constexpr int ReadHeaderSize = 10;

    quint8 commandOfTask(int taskType) const override;

    // The request payload (command, then data) of a task; empty for a task
    // this model does not serve.
    QByteArray payloadOfTask(const CKernelTask &task) const;
    static bool isArchiveReadTask(int taskType);

protected:
    void sendTask(CKernelTask *task) override;
    bool checkResponce(QByteArray &answer) override;

private:
    QByteArray setTimePayload(const CKernelTask &task) const;
    QByteArray setSummerTimePayload(const CKernelTask &task) const;
    QByteArray channelsWordsPayload(const CKernelTask &task) const;
    QByteArray setCodesPayload(const CKernelTask &task) const;
    QByteArray archiveReadPayload(const CKernelTask &task) const;
    quint8 readPointer() const;
    bool stripReadHeader(const CKernelTask &task, QByteArray &answer) const;
};

} // namespace OXTCore
