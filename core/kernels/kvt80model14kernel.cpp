/*
 * Builds the request for each polling task and decides whether a received frame answers it.
 * requestPayload joins the command byte from commandOfTask with the data of the matching payload
 * method, and sendTask frames and sends the result. checkResponce compares the answer with the
 * same command table, so a new task type needs its entry there first. An empty payload means
 * throughout that there is nothing to send, and numbers go out low byte first.
 */
#include "kvt80model14kernel.h"

#include <QTextCodec>
#include <QtEndian>

#include "model/bytefields.h"
#include "transport/kvt80frame.h"

namespace OXTCore {

namespace {

// Sent as the data of the position request and expected back as the first data byte of its answer.
constexpr quint8 GeoPositionSelector = 0x13;
// 28 bytes of text, 1 point byte, a 2-byte code, a zero byte and four 4-byte numbers.
constexpr int ChannelRecordSize = 48;

void appendU16(QByteArray &target, quint16 value)
{
    target.append(char(value & 0xFF));
    target.append(char(value >> 8));
}

// The highest 8 bits are dropped. The seconds of a day, 86399 at most, need 17 bits and so fit
// here but not in appendU16.
void appendU24(QByteArray &target, quint32 value)
{
    target.append(char(value & 0xFF));
    target.append(char((value >> 8) & 0xFF));
    target.append(char((value >> 16) & 0xFF));
}

void appendU32(QByteArray &target, quint32 value)
{
    appendU16(target, quint16(value & 0xFFFF));
    appendU16(target, quint16(value >> 16));
}

bool isArchiveRead(int type)
{
    // These types share one command byte, so the command alone cannot tell their answers apart;
    // acceptsAnswerOf compares the sector as well.
    return type == ReadArchiveBlock || type == ReadArchiveCrc || type == GetSector || type == ReloadArchive;
}

} // namespace

QByteArray kvt80FixedText(const QString &text, int width)
{
    QByteArray bytes = toWindows1251(text);
    // The cut comes after the conversion, so width counts Windows-1251 bytes. A text that fills
    // the width has no closing zero.
    bytes.truncate(width);
    bytes.append(QByteArray(width - bytes.size(), '\0'));
    return bytes;
}

quint8 CKVT80Model14Kernel::commandOfTask(int taskType) const
{
    switch (taskType) {
    // 0x00 is a real command, so callers must compare with NoCommand and not test for zero.
    case GetVersion: return 0x00;
    case GetSerialNumber: return 0x01;
    case GetCodes: return 0x08;
    case GetTime: return 0x0B;
    case SetTime: return 0x0C;
    case SetCodes: return 0x09;
    case GetArchiveState: return 0xED;
    case ReadArchiveBlock:
    case ReadArchiveCrc:
    case GetSector:
    case ReloadArchive: return 0xEE;
    case GetChannelsSettings: return 0x0D;
    case GetCurrentValues: return 0x07;
    case SetChannelsSettings: return 0x0E;
    case GetChannelsCount: return 0xB4;
    case GetGeoPosition: return 0xD3;
    default: return NoCommand;
    }
}

// 2024-03-15 gives 24 << 9 | 3 << 5 | 15 = 0x306F. Seven bits remain for the year, which covers
// 2000 to 2127.
quint16 CKVT80Model14Kernel::packDate(const QDate &date)
{
    // Computed in 16 bits on purpose: month and day bits may carry upwards.
    return quint16(((date.year() - 2000) << 9) | (date.month() << 5) | date.day());
}

quint8 CKVT80Model14Kernel::readPointer() const
{
    const auto *info = objectCast<COXTKVT80Model14KernelInfo>(kernelInfo());
    return info ? info->readPtr() : 1;
}

QByteArray CKVT80Model14Kernel::timePayload(const CKernelTask &task) const
{
    QDateTime when = task.argumentAsDateTime(0);
    // A missing or unreadable argument means the computer's current time is set.
    if (!when.isValid())
        when = QDateTime::currentDateTime();
    QByteArray data;
    appendU16(data, packDate(when.date()));
    // Whole seconds here, unlike the 100 ms units of archive records: 13:00:00.9 is sent as 46800.
    appendU24(data, quint32(when.time().msecsSinceStartOfDay() / 1000));
    return data;
}

QByteArray CKVT80Model14Kernel::codesPayload(const CKernelTask &task) const
{
    QByteArray data;
    // Text that is not a decimal number is sent as 0, because toUInt returns 0 on failure.
    appendU32(data, task.argumentAsString(0).toUInt(nullptr, 10));
    appendU32(data, task.argumentAsString(1).toUInt(nullptr, 10));
    // The instrument's own order: cluster, well, field.
    data.append(kvt80FixedText(task.argumentAsString(3), 8));
    data.append(kvt80FixedText(task.argumentAsString(4), 8));
    data.append(kvt80FixedText(task.argumentAsString(2), 8));
    return data;
}

QByteArray CKVT80Model14Kernel::archiveReadPayload(const CKernelTask &task) const
{
    QByteArray data;
    // Argument 0 is the sector that acceptsAnswerOf later looks for at the start of the answer.
    appendU32(data, task.argumentAsUInt(0));
    appendU16(data, quint16(task.argumentAsUInt(1) & 0xFFFF));
    appendU16(data, quint16(task.argumentAsUInt(2) & 0xFFFF));
    data.append(char(readPointer()));
    return data;
}

// Three bytes that form the whole data of the range reads and also the head of a settings write,
// where argument 1 is the number of channel records that follow.
QByteArray CKVT80Model14Kernel::channelRangePayload(const CKernelTask &task) const
{
    QByteArray data;
    appendU16(data, task.argumentAsUShort(0));
    data.append(char(task.argumentAsUChar(1)));
    return data;
}

QByteArray CKVT80Model14Kernel::channelsSettingsPayload(const CKernelTask &task) const
{
    const int count = task.argumentAsUChar(1);
    const QStringList texts = task.argumentAsStringList(2);
    const QList<uchar> points = task.argumentAsUCharList(3);
    const QList<uint> codes = task.argumentAsUIntList(4);
    const QList<int> lists[4] = {task.argumentAsIntList(5), task.argumentAsIntList(6), task.argumentAsIntList(7),
                                 task.argumentAsIntList(8)};
    // Without one entry per channel in every list no sound request exists.
    if (texts.size() != count || points.size() != count || codes.size() != count)
        return {};
    // The loop below indexes these lists with at(), which needs a valid index, so unequal lengths
    // have to be refused first. A count of 0 with empty lists passes and yields the range alone.
    for (const QList<int> &list : lists) {
        if (list.size() != count)
            return {};
    }
    QByteArray data = channelRangePayload(task);
    for (int i = 0; i < count; ++i) {
        data.append(kvt80FixedText(texts.at(i), 28));
        data.append(char(points.at(i)));
        appendU16(data, quint16(codes.at(i) & 0xFFFF));
        data.append('\0');
        for (const QList<int> &list : lists)
            appendU32(data, quint32(list.at(i)));
    }
    // Two channels make 3 + 2 * 48 = 99 bytes.
    Q_ASSERT(data.size() == 3 + count * ChannelRecordSize);
    return data;
}

QByteArray CKVT80Model14Kernel::requestPayload(const CKernelTask &task) const
{
    const quint8 command = commandOfTask(task.type());
    if (command == NoCommand)
        return {};
    QByteArray data;
    switch (task.type()) {
    case GetGeoPosition: data.append(char(GeoPositionSelector)); break;
    case SetTime: data = timePayload(task); break;
    case SetCodes: data = codesPayload(task); break;
    case ReadArchiveBlock:
    case ReadArchiveCrc:
    case GetSector:
    case ReloadArchive: data = archiveReadPayload(task); break;
    case GetChannelsSettings:
    case GetCurrentValues: data = channelRangePayload(task); break;
    case SetChannelsSettings:
        data = channelsSettingsPayload(task);
        // Refused lists must not go out as a bare command byte, so the whole payload becomes empty
        // and sendTask moves on.
        if (data.isEmpty())
            return {};
        break;
    // The remaining tasks consist of the command byte alone.
    default: break;
    }
    return QByteArray(1, char(command)) + data;
}

bool CKVT80Model14Kernel::fitsInFrame(const CKernelTask &task) const
{
    // Uses the same two steps as sendTask, so both agree on which tasks can be sent.
    const QByteArray payload = requestPayload(task);
    return !payload.isEmpty() && !buildFrame(payload).isEmpty();
}

void CKVT80Model14Kernel::sendTask(CKernelTask *task)
{
    if (!task) {
        startNextTask();
        return;
    }
    const QByteArray payload = requestPayload(*task);
    if (payload.isEmpty()) {
        startNextTask();
        return;
    }
    const QByteArray frame = buildFrame(payload);
    if (frame.isEmpty()) {
        // Too long once escaped: it can never reach the instrument, so the
        // task fails now instead of after every resend has timed out.
        startNextTask();
        return;
    }
    setLastRequest(frame);
    sendRequest(frame);
}

bool CKVT80Model14Kernel::acceptsAnswerOf(const CKernelTask &task, QByteArray &data)
{
    if (isArchiveRead(task.type())) {
        // The answer must repeat the sector number in its first 4 bytes. It stays in data, since
        // recordClusterDate reads it again.
        if (data.size() < 4 || task.arguments().isEmpty())
            return false;
        return qFromLittleEndian<quint32>(data.constData()) == task.argumentAsUInt(0);
    }
    if (task.type() == GetGeoPosition) {
        if (data.isEmpty() || quint8(data.at(0)) != GeoPositionSelector)
            return false;
        // The selector is removed, so the caller gets just the position data.
        data.remove(0, 1);
    }
    return true;
}

bool CKVT80Model14Kernel::checkResponce(QByteArray &answer)
{
    const auto *info = objectCast<COXTKVT80BaseKernelInfo>(kernelInfo());
    if (!info)
        return false;
    QByteArray data;
    quint32 address = 0;
    quint8 command = 0;
    if (!parseKvt80Frame(*info, receiveBuffer(), data, address, command))
        return false;
    if (responces().isEmpty() || !responces().last()->task())
        return false;
    const CKernelTask &task = *responces().last()->task();
    // A late answer to an earlier command ends here. Since answer is set only after every check, a
    // refusal leaves it unchanged.
    if (command != commandOfTask(task.type()) || !acceptsAnswerOf(task, data))
        return false;
    answer = data;
    return true;
}

} // namespace OXTCore
