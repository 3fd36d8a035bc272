#pragma once

#include <QAtomicInteger>
#include <QtGlobal>

namespace OXTCore {

// A bound on the bytes that several conversations hold together for frames
// still in progress (the connections without a login, or those of one
// account). Each conversation takes its share before it reads and tells it
// how much it holds after; growth past the bound is refused. Thread-safe:
// the conversations read in their own threads.
class CReceiveBudget
{
public:
    explicit CReceiveBudget(qint64 limit)
        : m_limit(limit)
    {
    }

    qint64 limit() const { return m_limit; }
    qint64 held() const { return m_held.loadAcquire(); }

    // One holder's share goes from `from` to `to` bytes. A share that grows
    // past the bound is refused, and nothing is changed; shrinking always
    // succeeds.
    bool change(qint64 from, qint64 to)
    {
        const qint64 delta = to - from;
        if (delta <= 0) {
            m_held.fetchAndAddOrdered(delta);
            return true;
        }
        qint64 current = m_held.loadAcquire();
        do {
            if (current + delta > m_limit)
                return false;
        } while (!m_held.testAndSetOrdered(current, current + delta, current));
        return true;
    }

    // One holder's share goes from `from` towards `wanted` bytes, as far as
    // the bound leaves room; returns the share it got, between `from` and
    // `wanted` (or `wanted` when that is less than `from`).
    qint64 raise(qint64 from, qint64 wanted)
    {
        if (wanted <= from) {
            change(from, wanted);
            return wanted;
        }
        qint64 current = m_held.loadAcquire();
        qint64 share = from;
        do {
            share = qBound(from, from + (m_limit - current), wanted);
        } while (share > from && !m_held.testAndSetOrdered(current, current + (share - from), current));
        return share;
    }

private:
    const qint64 m_limit;
    QAtomicInteger<qint64> m_held = 0;
};

} // namespace OXTCore
