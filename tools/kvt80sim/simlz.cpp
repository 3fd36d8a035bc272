/*
 * Packs bytes into a small LZ format and unpacks it again. The stream starts with the plain size
 * as two bytes, low first, followed by groups of a flag byte and up to eight items. A clear flag
 * bit, lowest first, marks a literal byte; a set one marks a two-byte match pointing back into the
 * output. "aaaaaa" becomes 06 00 02 61 08 01: the literal 'a', then a match of length 5 at
 * distance 1.
 */
#include "simlz.h"

#include <QVector>

namespace OXTSim {

namespace {

constexpr int MinMatch = 3;
// Six bits hold the length less 3 and ten bits the distance, so these bounds must change together
// with the packing and unpacking shifts.
constexpr int MaxMatch = 63 + MinMatch;
constexpr int MaxDistance = 1023;

constexpr int MaxCandidates = 32;

quint32 prefixOf(const QByteArray &plain, int position)
{
    return quint8(plain.at(position)) | (quint8(plain.at(position + 1)) << 8) | (quint8(plain.at(position + 2)) << 16);
}

// Earlier positions of each 3-byte prefix, newest first, chained through a
// small hash table; a bounded look back keeps the simulator fast on whole rings.
class CMatchFinder
{
public:
    explicit CMatchFinder(const QByteArray &plain)
        : m_plain(plain)
        , m_head(1 << HashBits, -1)
        , m_previous(plain.size(), -1)
    {
    }

    void longestMatch(int position, int &bestLength, int &bestDistance) const
    {
        bestLength = 0;
        bestDistance = 0;
        if (position + MinMatch > m_plain.size())
            return;
        const quint32 prefix = prefixOf(m_plain, position);
        const int limit = qMin(MaxMatch, m_plain.size() - position);
        const char *data = m_plain.constData();
        int checked = 0;
        for (int candidate = m_head.at(hashOf(prefix)); candidate >= 0 && checked < MaxCandidates;
             candidate = m_previous.at(candidate)) {
            const int distance = position - candidate;
            // Chains run from newest to oldest, so all further candidates are more distant still.
            if (distance > MaxDistance)
                break;
            if (prefixOf(m_plain, candidate) != prefix)
                continue; // another prefix with the same hash
            ++checked;
            int length = 0;
            // The compared source may run into the bytes being matched, which is how a run matches
            // itself at distance 1.
            while (length < limit && data[position + length] == data[position + length - distance])
                ++length;
            // Strictly longer, so the nearest of equally long matches wins.
            if (length > bestLength) {
                bestLength = length;
                bestDistance = distance;
                if (length == limit)
                    break;
            }
        }
    }

    void add(int position)
    {
        if (position + MinMatch > m_plain.size())
            return;
        int &head = m_head[hashOf(prefixOf(m_plain, position))];
        m_previous[position] = head;
        head = position;
    }

private:
    static constexpr int HashBits = 12;

    // The top 12 bits of the product index the 4096 heads.
    static int hashOf(quint32 prefix) { return int((prefix * 2654435761u) >> (32 - HashBits)); }

    // Held by reference: the plain bytes must outlive the finder and stay unchanged.
    const QByteArray &m_plain;
    QVector<int> m_head;
    QVector<int> m_previous;
};

} // namespace

QByteArray simLzCompress(const QByteArray &plain)
{
    QByteArray packed;
    packed.append(char(plain.size() & 0xFF));
    packed.append(char((plain.size() >> 8) & 0xFF));
    CMatchFinder finder(plain);
    int position = 0;
    while (position < plain.size()) {
        // The flag byte's place is kept as an index, since appending may move the buffer; it is
        // filled in once the group is known.
        const int flagAt = packed.size();
        packed.append(char(0));
        quint8 flags = 0;
        for (int bit = 0; bit < 8 && position < plain.size(); ++bit) {
            int length = 0;
            int distance = 0;
            finder.longestMatch(position, length, distance);
            if (length >= MinMatch) {
                flags |= quint8(1 << bit);
                // Length 10 at distance 300 gives 1D 2C: 7 shifted left by two, plus the
                // distance's high bits 1, then its low byte.
                packed.append(char(((length - MinMatch) << 2) | (distance >> 8)));
                packed.append(char(distance & 0xFF));
            } else {
                length = 1;
                packed.append(plain.at(position));
            }
            // Positions inside a match are added too, so later matches can start there.
            for (int i = 0; i < length; ++i)
                finder.add(position++);
        }
        packed[flagAt] = char(flags);
    }
    return packed;
}

bool simLzDecompress(const QByteArray &packed, QByteArray &plain)
{
    plain.clear();
    if (packed.size() < 2)
        return false;
    const int expected = quint8(packed.at(0)) | (quint8(packed.at(1)) << 8);
    int position = 2;
    while (position < packed.size() && plain.size() < expected) {
        const quint8 flags = quint8(packed.at(position++));
        for (int bit = 0; bit < 8 && position < packed.size() && plain.size() < expected; ++bit) {
            if (!(flags & (1 << bit))) {
                plain.append(packed.at(position++));
                continue;
            }
            if (position + 1 >= packed.size())
                return false;
            const quint8 b0 = quint8(packed.at(position));
            const int distance = ((b0 & 3) << 8) | quint8(packed.at(position + 1));
            position += 2;
            // A match may not reach before the start of the output.
            if (distance == 0 || distance > plain.size())
                return false;
            // Copied byte by byte, as an overlapping match reads bytes this same loop has just
            // appended.
            for (int i = 0; i < (b0 >> 2) + MinMatch; ++i)
                plain.append(plain.at(plain.size() - distance));
        }
    }
    // Fails on a stream that ends early or a last match that overshoots the stated size.
    return plain.size() == expected;
}

} // namespace OXTSim
