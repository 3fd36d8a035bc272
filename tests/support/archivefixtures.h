/*
 * Assembles archive days bottom-up: blocks go into streams, then channel infos and streams into a
 * day, all as heap objects that the builders do not free. In the other direction, readBack() and
 * streamLayout() take a plain channels blob apart for checks. bytesOf() captures whatever a
 * callable writes, by default in the stream format that streamLayout() reads.
 */
#pragma once

// Small archive days built by the tests, and byte helpers.

#include "archive/archiveblockstream.h"
#include "archive/archivedatablock.h"
#include "archive/kvt80archivedata.h"

#include <QBuffer>
#include <QDataStream>

namespace OXTTest {

using namespace OXTCore;

inline QByteArray hex(const char *text)
{
    // Spaces only group the digits for reading: "01 ff" gives two bytes.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

template <class Write>
QByteArray bytesOf(Write write, QDataStream::ByteOrder order = QDataStream::LittleEndian)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    // Version and byte order are set before the callable runs, as they shape everything it writes;
    // streamLayout() repeats this version with little-endian order.
    out.setVersion(QDataStream::Qt_5_2);
    out.setByteOrder(order);
    write(out);
    return bytes;
}

inline quint64 blockIndex(quint32 sector, quint32 offset)
{
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined. Sector 2 with
    // offset 5 gives 0x0000000200000005, so indexes sort by sector first and offset second.
    return (quint64(sector) << 32) | offset;
}

inline COXTKVT80Model14ArchiveEventDataBlock *eventBlock(quint64 index, int msecs, qint32 event,
                                                         const QList<quint32> &parameters = {})
{
    auto *block = new COXTKVT80Model14ArchiveEventDataBlock;
    block->setIndex(index);
    block->setTime(QTime::fromMSecsSinceStartOfDay(msecs));
    block->setEvent(event);
    block->setParameters(parameters);
    return block;
}

inline COXTKVT80Model14ArchiveParametersDataBlock *parametersBlock(quint64 index, int msecs,
                                                                  const QList<QPair<quint16, qint32>> &values)
{
    auto *block = new COXTKVT80Model14ArchiveParametersDataBlock;
    block->setIndex(index);
    block->setTime(QTime::fromMSecsSinceStartOfDay(msecs));
    // The same codes for every block, so two blocks from here differ only in index, time and
    // values.
    block->setCodes({"12", "3", "45", "6", "789"});
    QVector<SKVT80Model14ChannelValue> packed;
    for (const auto &v : values) {
        SKVT80Model14ChannelValue value;
        value.channelId = v.first;
        value.packed = v.second;
        packed.append(value);
    }
    block->setValues(packed);
    return block;
}

inline COXTKVT80ArchiveDataChannelInfo *channelInfo(quint16 id, const QByteArray &name,
                                                    const QByteArray &symbol = "s", const QByteArray &measure = "m")
{
    auto *info = new COXTKVT80ArchiveDataChannelInfo;
    info->setId(id);
    info->setName(name);
    info->setSymbol(symbol);
    info->setMeasure(measure);
    return info;
}

inline COXTKVT80ArchiveDataStream *stream(qint32 index, const QList<COXTKVT80BaseArchiveDataBlock *> &blocks)
{
    auto *s = new COXTKVT80ArchiveDataStream;
    s->setIndex(index);
    for (COXTKVT80BaseArchiveDataBlock *block : blocks)
        s->addArchiveDataBlock(block);
    return s;
}

inline COXTKVT80ArchiveDataDayItem *day(const QList<COXTKVT80ArchiveDataChannelInfo *> &channels,
                                        const QList<COXTKVT80ArchiveDataStream *> &streams)
{
    auto *d = new COXTKVT80ArchiveDataDayItem;
    // One fixed date, so days built here cannot be told apart by it.
    d->setDate(QDate(2024, 3, 5));
    for (auto *channel : channels)
        d->addArchiveDataChannelInfo(channel);
    for (auto *s : streams)
        d->addArchiveDataStream(s);
    return d;
}

// The blob read back into a day, for checks on its contents.
inline COXTKVT80ArchiveDataDayItem *readBack(const QByteArray &plainChannels)
{
    auto *d = new COXTKVT80ArchiveDataDayItem;
    d->setChannelsData(1, plainChannels, false);
    return d;
}

// Stream Indexes and block counts of a plain channels blob, in stored order.
inline QList<QPair<quint32, int>> streamLayout(const QByteArray &plainChannels)
{
    QList<QPair<quint32, int>> layout;
    QDataStream in(plainChannels);
    in.setVersion(QDataStream::Qt_5_2);
    in.setByteOrder(QDataStream::LittleEndian);
    quint16 channels = 0;
    in >> channels;
    // The channel infos are read only to move the stream on to the stream count behind them.
    for (int i = 0; i < channels; ++i)
        delete COXTKVT80ArchiveDataChannelInfo::readFromStream(in);
    quint32 streams = 0;
    in >> streams;
    // The status check ends the loop once a read has failed, so a cut-off blob announcing a huge
    // count does not keep it running.
    for (quint32 i = 0; i < streams && in.status() == QDataStream::Ok; ++i) {
        COXTKVT80ArchiveDataStream *s = readArchiveDataStream(in, true);
        // The index is shown unsigned: -1 appears as 4294967295.
        layout.append({quint32(s->index()), s->blockCount()});
        delete s;
    }
    return layout;
}

} // namespace OXTTest
