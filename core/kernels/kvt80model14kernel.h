#pragma once

#include <QByteArray>
#include <QDateTime>

#include "kvt80basekernel.h"

namespace OXTCore {

// The polling kernel of a KVT-80 model 14 instrument: one link frame per task,
// and only the answer to that command (for archive reads, to that sector) is taken.
class CKVT80Model14Kernel : public CKVT80BaseKernel
{
    Q_OBJECT

public:
    using CKVT80BaseKernel::CKVT80BaseKernel;

    quint8 commandOfTask(int taskType) const override;

    // The command byte and data of a task, before framing; empty for a task
    // the instrument has no request for.
    QByteArray requestPayload(const CKernelTask &task) const;

    // Whether the task's request, escaped and framed, stays within the frame limit.
    bool fitsInFrame(const CKernelTask &task) const;

    // The instrument's 16-bit date word: day, month and year - 2000.
    static quint16 packDate(const QDate &date);

protected:
    void sendTask(CKernelTask *task) override;
    bool checkResponce(QByteArray &answer) override;

private:
    quint8 readPointer() const;
    QByteArray timePayload(const CKernelTask &task) const;
    QByteArray codesPayload(const CKernelTask &task) const;
    QByteArray archiveReadPayload(const CKernelTask &task) const;
    QByteArray channelRangePayload(const CKernelTask &task) const;
    QByteArray channelsSettingsPayload(const CKernelTask &task) const;
    static bool acceptsAnswerOf(const CKernelTask &task, QByteArray &data);
};

// Text of a fixed-width field: Windows-1251, cut or padded with zeros.
QByteArray kvt80FixedText(const QString &text, int width);

} // namespace OXTCore
