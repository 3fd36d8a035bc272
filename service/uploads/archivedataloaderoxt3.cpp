// .oxt3 files: archive days exported by a manager, each compressed on its own
// and framed by its length.

#include "archivedataloader.h"

#include <QDataStream>
#include <QtEndian>

#include <climits>

#include "archive/archiveblockstream.h"
#include "archive/kvt80archivedata.h"
#include "kernels/kvt80model14decoding.h"
#include "kernels/kvt80model7decoder.h"
#include "model/channel.h"
#include "model/corefunctions.h"
#include "model/logger.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

// The stream version is fixed because QDataStream otherwise uses the format of the Qt the service
// is built with.
constexpr int Oxt3StreamVersion = 15;
// 2 bytes of code, 1 of point and at least 1 for each of the three strings.
constexpr qint64 Oxt3ChannelEntryMinBytes = 6;
constexpr qint64 Oxt3StreamMinBytes = 8;
// 8 bytes of index, 1 of type and 4 left for the time. A body is not counted, as some types have
// none.
constexpr qint64 Oxt3BlockMinBytes = 13;
constexpr qint64 Oxt3ParameterBytes = 4;
// An item's length and its framing must fit in one gathered byte array.
constexpr qint64 Oxt3MaxItemLength = qMin<qint64>(UploadMaxTotalBytes, INT_MAX - 16);

// QDataStream keeps its first error, so one call after several reads covers them all.
bool ok(const QDataStream &in)
{
    return in.status() == QDataStream::Ok;
}

// The 4-byte big-endian size in front of a qCompress stream, checked before
// anything is allocated for it.
bool plausibleUncompressedSize(const QByteArray &compressed)
{
    if (compressed.size() < 4)
        return false;
    const qint64 claimed = qFromBigEndian<quint32>(compressed.constData());
    // A stream of the 4 size bytes alone reaches 0 * ZlibMaxRatio + 64 = 64 bytes, so a larger
    // claim is refused. The product is taken in 64 bits, as it could overflow an int.
    const qint64 reachable = qint64(compressed.size() - 4) * ZlibMaxRatio + 64;
    return claimed <= UploadMaxDayBytes && claimed <= reachable;
}

// Reads an event's code, a count and that many 4-byte values. The count is checked first, so a
// damaged one is refused before the block is touched.
bool readEventBlock(QDataStream &in, COXTKVT80Model14ArchiveEventDataBlock *block)
{
    quint32 event = 0;
    qint32 count = 0;
    in >> event >> count;
    if (!ok(in) || count < 0 || !countFits(in, count, Oxt3ParameterBytes))
        return false;
    block->setEvent(qint32(event));
    QList<quint32> parameters = block->parameters();
    for (qint32 i = 0; i < count; ++i) {
        quint32 parameter = 0;
        in >> parameter;
        parameters.append(parameter);
    }
    block->setParameters(parameters);
    return ok(in);
}

} // namespace

// The holder is the same for every block of a day, so the day's channel
// descriptions are made with its first block of values.
void CArchiveDataLoader::describeDayChannels(const COXTChannelHolder *holder, COXTKVT80ArchiveDataDayItem *day)
{
    if (m_describedDay == day)
        return;
    addChannelsInfo(holder, day);
    m_describedDay = day;
}

// Starts again from the first byte until the whole header is there, as the read position and the
// state move only after it is gathered. The data state then follows at once, since the packets at
// hand may already hold items.
void CArchiveDataLoader::processHeaderStateOxt3()
{
    QByteArray header;
    SPosition end;
    // A packet 0 shorter than the header is gathered across packets like any structure.
    if (m_packetCount == 0 || !gather({0, 0}, Oxt3HeaderSize, header, end)) {
        waitOrEnd(QStringLiteral("processHeaderStateOxt3"), &CArchiveDataLoader::signalProcessDataEndedOxt3);
        return;
    }
    m_model = qFromLittleEndian<quint16>(header.constData());
    m_number = qFromLittleEndian<quint16>(header.constData() + 2);
    m_release = qFromLittleEndian<quint16>(header.constData() + 4);
    m_serial = qFromLittleEndian<quint16>(header.constData() + 6);
    m_oxt3DayCount = qint8(header.at(8));
    m_oxt3DeviceType = quint8(header.at(9));
    moveReadPosition(end);
    m_processState = StateData;
    processDataStateOxt3();
}

// Takes items off the packets until the bytes run out. A length of 100 stands for 108 bytes: 4 of
// the length itself, then an item of 104, made of a second length and the 100 compressed bytes.
void CArchiveDataLoader::processDataStateOxt3()
{
    const QString function = QStringLiteral("processDataStateOxt3");
    for (;;) {
        const SPosition from = readPosition();
        if (allPacketsArrived() && !hasBytesAt(from)) {
            m_ended = true;
            emit signalProcessAllDataEnded();
            return;
        }
        QByteArray lengthBytes;
        SPosition afterLength;
        if (!gather(from, 4, lengthBytes, afterLength)) {
            waitOrEnd(function, &CArchiveDataLoader::signalProcessDataEndedOxt3);
            return;
        }
        const quint32 length = qFromLittleEndian<quint32>(lengthBytes.constData());
        // Compared in 64 bits before the cast, so that int(length) + 4 below cannot overflow.
        if (qint64(length) > Oxt3MaxItemLength) {
            endBroken(function,
                      QStringLiteral("item length ") + QString::number(length) + QStringLiteral(" too large"));
            return;
        }
        QByteArray item;
        SPosition end;
        // The whole item is gathered again, from its length on, when a packet is missing.
        if (!gather(afterLength, int(length) + 4, item, end)) {
            waitOrEnd(function, &CArchiveDataLoader::signalProcessDataEndedOxt3);
            return;
        }
        // Moved before the item is read, so that a day skipped as damaged is passed over and the
        // next item still gets its turn.
        moveReadPosition(end);
        m_itemLength = length;
        processOxt3Item(item);
        if (quint32(end.packet) >= m_packetCount) {
            m_ended = true;
            emit signalProcessAllDataEnded();
            return;
        }
    }
}

// Uncompresses an item once and reads the day into a fresh archive, and with the oracle enabled
// into a second one as well. A failure of either reading skips the day.
void CArchiveDataLoader::processOxt3Item(const QByteArray &item)
{
    const QString function = QStringLiteral("processDataStateOxt3");
    QString error;
    QByteArray day;
    auto *archive = newArchiveData();
    COXTKVT80ArchiveData *copy = nullptr;
    bool read = readOxt3Item(item, day, error) && readOxt3Day(day, archive, error);
    if (read && oracleEnabled()) {
        copy = newArchiveData();
        read = readOxt3Day(day, copy, error);
    }
    // Each reading leaves its channel holder and rows in the members; they are dropped whether the
    // day was read or not.
    replaceChannelHolder(nullptr);
    m_uploadChannels.clear();
    // A damaged day is left out whole: nothing stored is replaced by half a day.
    if (!read) {
        CLogger::instance()->writeLog(function + QStringLiteral(". Device ") + m_deviceGuid.toString()
                                          + QStringLiteral(": day item skipped, ") + error,
                                      CLogger::Main);
        delete archive;
        delete copy;
        return;
    }
    handOverArchive(archive, copy, m_oxt3DeviceType);
}

bool CArchiveDataLoader::readOxt3Item(const QByteArray &item, QByteArray &day, QString &error) const
{
    QDataStream in(item);
    in.setByteOrder(QDataStream::LittleEndian);
    in.setVersion(Oxt3StreamVersion);
    QByteArray compressed;
    in >> compressed;
    // The inner length must agree with the outer one: 100 bytes read from an item of 104 pass, 90
    // do not. An item of length 0 passes here and is refused next, having no size bytes.
    if (!ok(in) || compressed.size() + 4 != item.size()) {
        error = QStringLiteral("its two lengths differ");
        return false;
    }
    if (!plausibleUncompressedSize(compressed)) {
        error = QStringLiteral("its uncompressed size is not plausible");
        return false;
    }
    day = qUncompress(compressed);
    // qUncompress returns an empty array for damaged data, and a day of no bytes is refused with
    // it.
    if (day.isEmpty()) {
        error = QStringLiteral("it does not uncompress");
        return false;
    }
    return true;
}

// Reads the day in its stored order: channel table, stream count, date, then each stream's index,
// block count and blocks. Nothing marks where a block ends, so the first bad one ends the reading.
// The target may by then hold part of the day, and the caller must discard it.
bool CArchiveDataLoader::readOxt3Day(const QByteArray &day, COXTKVT80ArchiveData *target, QString &error)
{
    QDataStream in(day);
    in.setByteOrder(QDataStream::LittleEndian);
    in.setVersion(Oxt3StreamVersion);
    auto *holder = new COXTChannelHolder;
    // Handed to the member before the reading, so that a return on an error leaves it for
    // processOxt3Item to drop.
    replaceChannelHolder(holder);
    if (!readOxt3Channels(in, holder)) {
        error = QStringLiteral("its channel table is damaged");
        return false;
    }
    quint32 streamCount = 0;
    QDate date;
    in >> streamCount >> date;
    if (!ok(in) || !countFits(in, streamCount, Oxt3StreamMinBytes)) {
        error = QStringLiteral("its stream count is damaged");
        return false;
    }
    COXTKVT80ArchiveDataDayItem *dayItem = target->findOrAddDayItem(date);
    // Forgotten for each reading: the second one fills a day item of another archive, and a new
    // item may get the address of a deleted one.
    m_describedDay = nullptr;
    for (quint32 s = 0; s < streamCount; ++s) {
        quint32 index = 0;
        qint32 blockCount = 0;
        in >> index >> blockCount;
        if (!ok(in) || blockCount < 0 || !countFits(in, blockCount, Oxt3BlockMinBytes)) {
            error = QStringLiteral("a block count is damaged");
            return false;
        }
        COXTKVT80ArchiveDataStream *stream = dayItem->findOrAddStream(qint32(index));
        for (qint32 b = 0; b < blockCount; ++b) {
            if (!readOxt3Block(in, dayItem, stream, holder)) {
                error = QStringLiteral("a block is damaged");
                return false;
            }
        }
    }
    return true;
}

bool CArchiveDataLoader::readOxt3Channels(QDataStream &in, COXTChannelHolder *holder)
{
    quint16 count = 0;
    in >> count;
    if (!ok(in) || count > UploadMaxChannels || !countFits(in, count, Oxt3ChannelEntryMinBytes))
        return false;
    // A second reading of the same day starts over, or its rows would double.
    m_uploadChannels.clear();
    for (int k = 0; k < count; ++k) {
        quint16 code = 0;
        in >> code;
        const QByteArray name = readLengthPrefixedBytes(in);
        const QByteArray symbol = readLengthPrefixedBytes(in);
        const QByteArray measure = readLengthPrefixedBytes(in);
        quint8 point = 0;
        in >> point;
        if (!ok(in))
            return false;
        SUploadChannel row;
        row.Number = code;
        row.Name = QString::fromUtf8(name);
        row.Measure = QString::fromUtf8(measure);
        row.Point = short(point);
        m_uploadChannels.append(row);
        auto *channel = new COXTBaseChannel;
        channel->setCode(code);
        channel->setName(row.Name);
        channel->setSymbol(QString::fromUtf8(symbol));
        channel->setMeasure(row.Measure);
        holder->insertChannel(channel);
        // The position is the order in the file, and is tied to the channel's GUID, not to its
        // code.
        holder->setChannelPosition(k, channel->objectGuid());
    }
    m_channelCount = count;
    return true;
}

// Reads the index, type and time that open each block, then the body its type calls for. The codes
// are attached after the body is read, since they come from it.
bool CArchiveDataLoader::readOxt3Block(QDataStream &in, COXTKVT80ArchiveDataDayItem *day,
                                       COXTKVT80ArchiveDataStream *stream, const COXTChannelHolder *holder)
{
    quint64 index = 0;
    quint8 type = 0;
    in >> index >> type;
    const QTime time = readTime(in);
    // A type left at zero by a failed read must not reach the switch.
    if (!ok(in))
        return false;
    switch (type) {
    case COXTKVT80BaseArchiveDataBlock::Model7CommonBlock: {
        COXTKVT80Model7ArchiveCommonDataBlock *block = CKVT80Model7ArchiveDecoder::commonBlock(stream, index);
        block->setTime(time);
        if (!block->readBody(in))
            return false;
        CKVT80Model7ArchiveDecoder::setBlockCodes(day, block, block->codes());
        describeDayChannels(holder, day);
        return true;
    }
    case COXTKVT80BaseArchiveDataBlock::Model7EventsBlock: {
        COXTKVT80Model7ArchiveEventsDataBlock *block = CKVT80Model7ArchiveDecoder::eventsBlock(stream, index);
        block->setTime(time);
        block->readBody(in);
        return ok(in);
    }
    case COXTKVT80BaseArchiveDataBlock::Model14ParametersBlock: {
        auto *block = stream->findOrAddBlock<COXTKVT80Model14ArchiveParametersDataBlock>(index);
        block->setTime(time);
        if (!block->readBody(in))
            return false;
        const SKVT80BlockCodes codes = block->codes();
        addArchiveDataCodesInfo(day, block, codes.brigade, codes.work, codes.field, codes.cluster, codes.well);
        describeDayChannels(holder, day);
        return true;
    }
    case COXTKVT80BaseArchiveDataBlock::Model14EventBlock: {
        auto *block = stream->findOrAddBlock<COXTKVT80Model14ArchiveEventDataBlock>(index);
        block->setTime(time);
        return readEventBlock(in, block);
    }
    default:
        // Other types carry no body here; the next block follows at once.
        return true;
    }
}

} // namespace OXTServer
