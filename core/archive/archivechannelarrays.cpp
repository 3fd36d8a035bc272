/*
 * Decodes stored channels blobs into per-channel arrays of times and values. appendDay unpacks one
 * day and lets a reader, made afresh for that day, walk it: channel descriptions first map the
 * day's Ids to slots, then each stream opens room in the day's slots, blocks write readings into
 * it, and the stream's end cuts the arrays back to what was written. Slots, and the arrays behind
 * them, last across days, while the Id mapping lasts one day. Sorting covers just the day being
 * added, so days must be appended in time order for a whole array to be ordered.
 */
#include "archivechannelarrays.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "archiveblockstream.h"
#include "kvt80archivedata.h"

namespace OXTCore {

namespace {

// Each part is preceded by its length, so parts cannot run into each other: "ab", "c" gives 2 a b
// 1 c, while "a", "bc" gives 1 a 2 b c. The length takes one byte, as in the stored strings.
QByteArray descriptionKey(const QByteArray &name, const QByteArray &symbol, const QByteArray &measure)
{
    QByteArray key;
    key.reserve(name.size() + symbol.size() + measure.size() + 3);
    key.append(char(name.size())).append(name).append(char(symbol.size())).append(symbol);
    key.append(char(measure.size())).append(measure);
    return key;
}

// The readings appended since first, put in time order when they are not.
void orderByTime(SArchiveChannelArrays &arrays, int first)
{
    const double *times = arrays.times.constData();
    const int size = arrays.times.size();
    if (std::is_sorted(times + first, times + size))
        return;
    QVector<int> order(size - first);
    std::iota(order.begin(), order.end(), first);
    // Stable, so readings with the same time keep their stored order. Indices are sorted instead
    // of times so that the values can follow the same permutation.
    std::stable_sort(order.begin(), order.end(), [times](int a, int b) { return times[a] < times[b]; });
    QVector<double> sortedTimes(order.size());
    QVector<double> sortedValues(order.size());
    for (int i = 0; i < order.size(); ++i) {
        sortedTimes[i] = arrays.times.at(order.at(i));
        sortedValues[i] = arrays.values.at(order.at(i));
    }
    std::copy(sortedTimes.cbegin(), sortedTimes.cend(), arrays.times.begin() + first);
    std::copy(sortedValues.cbegin(), sortedValues.cend(), arrays.values.begin() + first);
}

} // namespace

class CDayArraysReader : public CStoredChannelsWalker
{
public:
    CDayArraysReader(CArchiveChannelArrays &arrays, double dayStartMs) : m_arrays(arrays), m_dayStartMs(dayStartMs) {}

    // Each channel of the day back in time order.
    void finish()
    {
        // m_daySlots and m_firstOfDay run in parallel. Starting at the day's first reading leaves
        // earlier days untouched, and sorting after the whole walk also merges readings that came
        // from several streams.
        for (int i = 0; i < m_daySlots.size(); ++i)
            orderByTime(m_arrays.m_channels[m_daySlots.at(i)], m_firstOfDay.at(i));
    }

protected:
    void channel(quint16 id, const QByteArray &name, const QByteArray &symbol, const QByteArray &measure) override
    {
        const int slot = m_arrays.slotOf(name, symbol, measure);
        // Ids that the day skips stay at -1: with Ids 3 and 7 described, the table has 8 entries
        // and six of them are -1.
        while (m_slotOfId.size() <= id)
            m_slotOfId.append(-1);
        m_slotOfId[id] = slot;
        while (m_fill.size() <= slot)
            m_fill.append(SFill());
        // Two Ids with the same description share a slot. It is listed once, or its arrays would
        // be opened twice for a stream.
        if (!m_daySlots.contains(slot)) {
            m_daySlots.append(slot);
            m_firstOfDay.append(m_arrays.m_channels.at(slot).times.size());
        }
    }
    bool stream(quint32, qint32 blockCount) override
    {
        // Mostly one reading of each channel per block.
        const int blocks = qBound(0, blockCount, 1 << 22);
        for (int slot : qAsConst(m_daySlots))
            open(slot, blocks);
        return true;
    }
    void streamEnd() override
    {
        for (int slot : qAsConst(m_daySlots))
            close(slot);
    }
    void block(const SStoredBlockView &view, bool bigEndian) override
    {
        if (view.time == 0xFFFFFFFFu)
            return;
        const double time = m_dayStartMs + double(view.time);
        if (view.type == COXTKVT80BaseArchiveDataBlock::Model14ParametersBlock) {
            for (int i = 0; i < view.recordCount; ++i)
                add(view.model14Value(i, bigEndian), time);
        } else if (view.type == COXTKVT80BaseArchiveDataBlock::Model7CommonBlock) {
            for (int i = 0; i < view.recordCount; ++i)
                add(view.model7Value(i, bigEndian), time);
        }
    }

private:
    // Where the readings of one channel go while a stream is read: the
    // arrays are sized ahead and written through plain pointers.
    struct SFill
    {
        double *times = nullptr;
        double *values = nullptr;
        int used = 0;
        int end = 0;
    };

    void open(int slot, int more)
    {
        SArchiveChannelArrays &arrays = m_arrays.m_channels[slot];
        CArchiveChannelArrays::SGrowth &growth = m_arrays.m_growth[slot];
        const int used = arrays.times.size();
        int capacity = arrays.times.capacity();
        if (capacity < used + more) {
            // Sized for the days still expected, else doubled at least, so
            // that a week of days is not copied day after day.
            const int daysLeft = qMax(1, m_arrays.m_daysExpected - m_arrays.m_daysAppended);
            // With an empty array, 1440 blocks and 7 days expected, this gives 10080, and the six
            // similar days that follow fit without growing.
            const qint64 expected = qint64(used) + qint64(more) * daysLeft;
            capacity = int(qMin<qint64>(qMax<qint64>(expected, 2 * qint64(capacity)),
                                        std::numeric_limits<int>::max() / 16));
        }
        // The room is written reading by reading and cut back to what was
        // written at the stream's end: it is not cleared first.
        double *times = growth.times.grow(arrays.times, more, capacity);
        double *values = growth.values.grow(arrays.values, more, capacity);
        // The pointers are shifted back by used, so add() can index them by position in the whole
        // array.
        m_fill[slot] = SFill{times - used, values - used, used, used + more};
    }
    void close(int slot)
    {
        SArchiveChannelArrays &arrays = m_arrays.m_channels[slot];
        CArchiveChannelArrays::SGrowth &growth = m_arrays.m_growth[slot];
        growth.times.shrink(arrays.times, m_fill.at(slot).used);
        growth.values.shrink(arrays.values, m_fill.at(slot).used);
        // With used equal to end, a further add() opens new room before it writes through the null
        // pointers.
        m_fill[slot] = SFill{nullptr, nullptr, m_fill.at(slot).used, m_fill.at(slot).used};
    }

    template <class V>
    void add(const V &value, double time)
    {
        if (value.channelId >= m_slotOfId.size() || !value.isValid())
            return;
        const int slot = m_slotOfId.at(value.channelId);
        if (slot < 0)
            return;
        SFill *fill = &m_fill[slot];
        if (fill->used == fill->end) {
            // More readings of the channel than blocks: room for as many again.
            close(slot);
            open(slot, qMax(64, fill->used - m_firstOfDay.at(m_daySlots.indexOf(slot))));
            fill = &m_fill[slot];
        }
        fill->times[fill->used] = time;
        fill->values[fill->used] = value.value();
        ++fill->used;
    }

    CArchiveChannelArrays &m_arrays;
    const double m_dayStartMs;
    QVector<int> m_slotOfId;
    QVector<int> m_daySlots;
    QVector<int> m_firstOfDay;
    QVector<SFill> m_fill;
};

int CArchiveChannelArrays::slotOf(const QByteArray &name, const QByteArray &symbol, const QByteArray &measure)
{
    const QByteArray key = descriptionKey(name, symbol, measure);
    auto it = m_slots.constFind(key);
    if (it != m_slots.constEnd())
        return it.value();
    // m_channels and m_growth are extended together, since one slot number indexes both.
    m_channels.append(SArchiveChannelArrays{name, symbol, measure, {}, {}});
    m_growth.append(SGrowth());
    m_slots.insert(key, m_channels.size() - 1);
    return m_channels.size() - 1;
}

bool CArchiveChannelArrays::appendDay(int version, const QByteArray &data, bool compressed, double dayStartMs)
{
    const QByteArray blob = compressed ? uncompressBlob(data) : data;
    if (blob.isEmpty())
        return false;
    CDayArraysReader reader(*this, dayStartMs);
    const bool read = reader.walk(blob.constData(), blob.size(), byteOrderOfVersion(version) == QDataStream::BigEndian);
    // Runs after a failed walk too, so the readings kept from a damaged day are also in time
    // order.
    reader.finish();
    ++m_daysAppended;
    return read;
}

const SArchiveChannelArrays *CArchiveChannelArrays::channel(const QByteArray &name, const QByteArray &symbol,
                                                            const QByteArray &measure) const
{
    const int slot = m_slots.value(descriptionKey(name, symbol, measure), -1);
    // The pointer leads into m_channels, so it may dangle after clear() or after an appendDay()
    // that adds a channel.
    return slot < 0 ? nullptr : &m_channels.at(slot);
}

void CArchiveChannelArrays::clear()
{
    m_channels.clear();
    m_growth.clear();
    m_slots.clear();
    // The expected number of days is kept, and counting towards it starts again.
    m_daysAppended = 0;
}

} // namespace OXTCore
