/*
 * Turns queued tasks into request frames for the instrument and checks the answers before they are
 * passed on. A task goes through sendTask, which builds its payload, frames it, remembers the
 * frame and sends it; a task without a payload is skipped in favour of the next one. On the way
 * back the base class checks the frame first, and an archive read then also has to match the
 * sector that was asked for. Numbers of more than one byte travel low byte first.
 */
#include "kvt80model7kernel.h"

#include <QDateTime>
#include <QtEndian>

#include "model/kernelinfo.h"

namespace OXTCore {

namespace {

// Low byte first: 0x1234 is appended as 34 12. Bits above the low 16 are dropped.
void appendU16(QByteArray &target, quint32 value)
{
    target.append(char(value & 0xFF));
    target.append(char((value >> 8) & 0xFF));
}

// The low word goes first, so 0x00012345 becomes 45 23 01 00.
void appendU32(QByteArray &target, quint32 value)
{
    appendU16(target, value & 0xFFFF);
    appendU16(target, value >> 16);
}

// A code argument travels as its decimal text; anything else counts as 0.
quint16 codeOfArgument(const CKernelTask &task, int index)
{
    bool ok = false;
    const uint value = task.argumentAsString(index).trimmed().toUInt(&ok, 10);
    return ok ? quint16(value) : 0;
}

} // namespace

// Some tasks share a command byte. Reading and setting the summer time both use 0x06 and differ in
// the data byte that the set request adds. The four archive reads share 0xEE, so an answer can be
// told apart only by the task that is current.
quint8 CKVT80Model7Kernel::commandOfTask(int taskType) const
{
    switch (taskType) {
    case GetVersion: return 0x00;
    case GetSerialNumber: return 0x01;
    case GetCodes: return 0x86;
    case GetTime: return 0xD0;
    case Model7Command1D: return 0x1D;
    case GetSummerTime: return 0x06;
    case SetTime: return 0x0C;
    case SetSummerTime: return 0x06;
    case GetChannelsDescription: return 0x21;
    case GetChannelsLimit: return 0x15;
    case GetChannelsAlarm: return 0x17;
    case GetChannelsPoint: return 0x19;
    case SetChannelsLimit: return 0x16;
    case SetChannelsAlarm: return 0x18;
    case SetCodes: return 0x87;
    case GetArchiveState: return 0xED;
    case ReadArchiveBlock:
    case ReadArchiveCrc:
    case GetSector:
    case ReloadArchive: return 0xEE;
    case GetCurrentValues: return 0x07;
    default: return NoCommand;
    }
}

bool CKVT80Model7Kernel::isArchiveReadTask(int taskType)
{
    return taskType == ReadArchiveBlock || taskType == ReadArchiveCrc || taskType == GetSector
           || taskType == ReloadArchive;
}

QByteArray CKVT80Model7Kernel::payloadOfTask(const CKernelTask &task) const
{
    const quint8 command = commandOfTask(task.type());
    if (command == NoCommand)
        return QByteArray();
    switch (task.type()) {
    case SetTime: return setTimePayload(task);
    case SetSummerTime: return setSummerTimePayload(task);
    case SetChannelsLimit:
    case SetChannelsAlarm: return channelsWordsPayload(task);
    case SetCodes: return setCodesPayload(task);
    default:
        break;
    }
    if (isArchiveReadTask(task.type()))
        return archiveReadPayload(task);
    return QByteArray(1, char(command));
}

QByteArray CKVT80Model7Kernel::setTimePayload(const CKernelTask &task) const
{
    // A missing or unreadable time argument sets the instrument to this computer's local time.
    QDateTime time = task.argumentAsDateTime(0);
    if (!time.isValid())
        time = QDateTime::currentDateTime();
    QByteArray payload(1, char(commandOfTask(SetTime)));
    payload.append(char(time.time().second()));
    payload.append(char(time.time().minute()));
    payload.append(char(time.time().hour()));
    payload.append(char(time.date().day()));
    payload.append(char(time.date().month()));
    payload.append(char(quint8(time.date().year() + 48))); // 2000 + x keeps x in the low byte
    return payload;
}

QByteArray CKVT80Model7Kernel::setSummerTimePayload(const CKernelTask &task) const
{
    QByteArray payload(1, char(commandOfTask(SetSummerTime)));
    payload.append(char(task.argumentAsBool(0) ? 1 : 0));
    return payload;
}

// Serves both limits and alarms, with the command taken from the task itself. Values are cut to 16
// bits, so -1 is sent as FF FF.
QByteArray CKVT80Model7Kernel::channelsWordsPayload(const CKernelTask &task) const
{
    QByteArray payload(1, char(commandOfTask(task.type())));
    for (int value : task.argumentAsIntList(0))
        appendU16(payload, quint32(value) & 0xFFFF);
    return payload;
}

// Each entry of the order is an argument index: the arguments 7, 1, 2, 30, 40 leave as 7, 30, 40,
// 1, 2. The 10-byte codes answer is read in this same order by the analyzer.
QByteArray CKVT80Model7Kernel::setCodesPayload(const CKernelTask &task) const
{
    // The instrument's own order: brigade, cluster, well, work, field.
    static const int order[] = {0, 3, 4, 1, 2};
    QByteArray payload(1, char(commandOfTask(SetCodes)));
    for (int index : order)
        appendU16(payload, codeOfArgument(task, index));
    return payload;
}

// The request has 11 bytes: command, 4 bytes of sector, 2 of offset, 2 of length, the read pointer
// and a closing 0x01. The task's arguments must stand in the order sector, offset, length.
QByteArray CKVT80Model7Kernel::archiveReadPayload(const CKernelTask &task) const
{
    QByteArray payload(1, char(commandOfTask(task.type())));
    appendU32(payload, task.argumentAsUInt(0));
    appendU16(payload, task.argumentAsUInt(1) & 0xFFFF);
    appendU16(payload, task.argumentAsUInt(2) & 0xFFFF);
    payload.append(char(readPointer()));
    payload.append(char(0x01));
    return payload;
}

// Falls back to 1 when the kernel info is not of the model 7 class.
quint8 CKVT80Model7Kernel::readPointer() const
{
    const auto *info = objectCast<COXTKVT80Model7KernelInfo>(kernelInfo());
    return info ? info->readPtr() : 1;
}

void CKVT80Model7Kernel::sendTask(CKernelTask *task)
{
    const QByteArray payload = task ? payloadOfTask(*task) : QByteArray();
    if (payload.isEmpty()) {
        startNextTask();
        return;
    }
    const QByteArray request = buildFrame(payload);
    setLastRequest(request);
    sendRequest(request);
}

bool CKVT80Model7Kernel::checkResponce(QByteArray &answer)
{
    // The answer is received into a local array, so the caller's array stays untouched when a
    // check fails.
    QByteArray data;
    if (!CKVT80BaseKernel::checkResponce(data))
        return false;
    const CKernelTask *task = currentTask();
    if (isArchiveReadTask(task->type()) && !stripReadHeader(*task, data))
        return false;
    answer = data;
    return true;
}

// A zero first byte marks an answer with a header. Its bytes 2 to 5 repeat the sector, and a
// mismatch rejects the answer; otherwise a late reply for sector 4 could be stored as sector 5.
// The header is cut off, so the analyzer sees sector bytes from offset 0.
bool CKVT80Model7Kernel::stripReadHeader(const CKernelTask &task, QByteArray &answer) const
{
    if (!answer.isEmpty() && answer.at(0) != 0) {
        // An instrument firmware without the read header; its bytes are kept.
        return true;
    }
    if (answer.size() < ReadHeaderSize || task.arguments().isEmpty())
        return false;
    const quint32 sector = qFromLittleEndian<quint32>(answer.constData() + 2);
    if (sector != task.argumentAsUInt(0))
        return false;
    answer.remove(0, ReadHeaderSize);
    return true;
}

} // namespace OXTCore
