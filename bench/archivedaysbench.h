#pragma once

// Stored days of one model 14 device for the archive display benches: what
// the service's answer to a channels request carries.

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QDate>

#include "archive/dbarchiveinfo.h"

namespace OXTBench {

using namespace OXTCore;

inline void writeShort(QDataStream &out, const QByteArray &bytes)
{
    out << quint8(bytes.size());
    out.writeRawData(bytes.constData(), bytes.size());
}

// A stored day as the service keeps it: channel descriptions, one stream of
// parameter blocks (every `step` seconds) with events (of that code, one
// parameter) spread among them.
inline QByteArray benchStoredDay(int channels, int step, int events, quint32 eventCode = 0x0A17)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(channels);
    for (int c = 0; c < channels; ++c) {
        out << quint16(c);
        writeShort(out, QByteArray("Channel ") + QByteArray::number(c));
        writeShort(out, QByteArray("C") + QByteArray::number(c));
        writeShort(out, "t");
    }
    const int blocks = 86400 / step;
    const int eventEvery = events > 0 ? qMax(1, blocks / events) : 0;
    int eventCount = 0;
    QList<QPair<int, bool>> order;
    for (int b = 0; b < blocks; ++b) {
        order.append({b * step, false});
        if (eventEvery && b % eventEvery == 0 && eventCount < events) {
            order.append({b * step, true});
            ++eventCount;
        }
    }
    out << quint32(1) << quint32(1) << qint32(order.size());
    quint64 index = 1;
    for (const auto &block : order) {
        out << quint64(index++);
        if (block.second) {
            out << quint8(4) << quint32(block.first * 1000) << eventCode << quint8(1)
                << quint32((1234 << 4) | 1);
            continue;
        }
        out << quint8(3) << quint32(block.first * 1000);
        for (const char *code : {"12", "3", "45", "6", "789"})
            writeShort(out, code);
        out << quint16(channels);
        for (int c = 0; c < channels; ++c)
            out << quint16(c) << qint32((((block.first + c * 37) % 500) << 4) | 1);
    }
    return qCompress(bytes);
}

inline COXTDBKVT80ArchiveChannelsInfo *benchAnswer(const QDate &first, int days, const QByteArray &day)
{
    auto *info = new COXTDBKVT80ArchiveChannelsInfo;
    for (int d = 0; d < days; ++d) {
        auto *item = new COXTDBKVT80ArchiveChannelsDateItem;
        item->setDate(first.addDays(d));
        item->setData(day);
        info->insertDateItem(item);
    }
    return info;
}

// The best and worst of a few timed runs, in ms.
struct SBenchTimes
{
    qint64 best = -1;
    qint64 worst = 0;
};

template <class Run>
SBenchTimes timeRuns(int runs, Run run)
{
    SBenchTimes times;
    for (int i = 0; i < runs; ++i) {
        const qint64 ms = run();
        times.best = times.best < 0 ? ms : qMin(times.best, ms);
        times.worst = qMax(times.worst, ms);
    }
    return times;
}

} // namespace OXTBench
