#pragma once

#include <QByteArray>
#include <QHash>
#include <QVector>

#include "unfilledgrowth.h"

namespace OXTCore {

// One channel's readings over stored days, as plain arrays for a chart.
struct SArchiveChannelArrays
{
    QByteArray name;
    QByteArray symbol;
    QByteArray measure;
    QVector<double> times;    // ms: the day start the caller gave plus the reading's time of day
    QVector<double> values;   // the reading's value; readings marked invalid are left out
};

// Stored channels blobs decoded straight into per-channel arrays, without an
// object per block. Channel Ids are numbered per day, so a channel is the same
// across days when its Name, Symbol and Measure are. Within a day the
// readings of a channel come out in time order.
class CArchiveChannelArrays
{
public:
    // Adds the readings of one stored day (model 7 and model 14 parameter
    // records; events carry none); dayStartMs is added to each time of day.
    // Readings without a time, or of a channel the day does not describe, are
    // left out. False when the blob is damaged or does not decompress: what
    // was read before the damage is kept.
    bool appendDay(int version, const QByteArray &data, bool compressed, double dayStartMs);
    // How many days the caller is about to append: the arrays are then sized
    // for all of them at the first day, instead of growing day after day.
    void expectDays(int days) { m_daysExpected = qMax(1, days); }

    const QVector<SArchiveChannelArrays> &channels() const { return m_channels; }
    // The channel of that description, or null.
    const SArchiveChannelArrays *channel(const QByteArray &name, const QByteArray &symbol,
                                         const QByteArray &measure) const;
    void clear();

private:
    friend class CDayArraysReader;
    int slotOf(const QByteArray &name, const QByteArray &symbol, const QByteArray &measure);

    // How each channel's arrays grow without being cleared first.
    struct SGrowth
    {
        CUnfilledGrowth<double> times;
        CUnfilledGrowth<double> values;
    };

    QVector<SArchiveChannelArrays> m_channels;
    QVector<SGrowth> m_growth;
    QHash<QByteArray, int> m_slots;
    int m_daysExpected = 1;
    int m_daysAppended = 0;
};

} // namespace OXTCore
