/*
 * Each failure updates two records, one for the connection and one for the address, and the wait
 * is worked out on demand from a record's count and last failure time, so no timer runs. The
 * address table is pruned whenever a failure is noted. Connection records are not aged here: they
 * leave only through forgetConnection, which the caller must invoke.
 */
#include "loginthrottle.h"

#include <QtGlobal>

namespace OXTServer {

CLoginThrottle::CLoginThrottle(std::function<qint64()> clock)
    : m_clock(std::move(clock))
{
    m_elapsed.start();
}

qint64 CLoginThrottle::now() const
{
    return m_clock ? m_clock() : m_elapsed.elapsed();
}

qint64 CLoginThrottle::delayAfter(int failures)
{
    if (failures < kFreeFailures)
        return 0;
    qint64 delay = kFirstDelayMs;
    // Three failures give 500 ms, four 1000, five 2000, six 4000; stopping at the cap also keeps a
    // huge count from overflowing the delay.
    for (int i = kFreeFailures; i < failures && delay < kMaxDelayMs; ++i)
        delay *= 2;
    return qMin(delay, kMaxDelayMs);
}

qint64 CLoginThrottle::waitOf(const SRecord &record) const
{
    const qint64 due = record.lastFailureMs + delayAfter(record.failures);
    // A due time already past gives 0, not a negative wait.
    return qMax<qint64>(0, due - now());
}

qint64 CLoginThrottle::waitBefore(const QUuid &connection, const QString &address) const
{
    qint64 wait = 0;
    const auto ownConnection = m_connections.constFind(connection);
    if (ownConnection != m_connections.constEnd())
        wait = waitOf(*ownConnection);
    const auto ownAddress = m_addresses.constFind(address);
    // The longer of the two waits wins, so a new connection from a failing address still waits.
    if (ownAddress != m_addresses.constEnd())
        wait = qMax(wait, waitOf(*ownAddress));
    return wait;
}

int CLoginThrottle::noteFailure(const QUuid &connection, const QString &address)
{
    // Pruning comes before the reference into the table is taken, since erasing could invalidate
    // it.
    forgetOldAddresses();
    const qint64 time = now();
    SRecord &own = m_connections[connection];
    ++own.failures;
    own.lastFailureMs = time;
    SRecord &fromAddress = m_addresses[address];
    ++fromAddress.failures;
    fromAddress.lastFailureMs = time;
    return fromAddress.failures;
}

void CLoginThrottle::forgetConnection(const QUuid &connection)
{
    m_connections.remove(connection);
}

// A peer that walks through many addresses cannot make the table grow
// without bound: past the cap, the oldest address goes first.
void CLoginThrottle::forgetOldAddresses()
{
    const qint64 time = now();
    for (auto it = m_addresses.begin(); it != m_addresses.end();) {
        if (time - it->lastFailureMs > kAddressMemoryMs)
            it = m_addresses.erase(it);
        else
            ++it;
    }
    // Stopping below the cap leaves room for the entry noteFailure may add.
    while (m_addresses.size() >= kMaxAddresses) {
        auto oldest = m_addresses.begin();
        for (auto it = m_addresses.begin(); it != m_addresses.end(); ++it) {
            if (it->lastFailureMs < oldest->lastFailureMs)
                oldest = it;
        }
        m_addresses.erase(oldest);
    }
}

} // namespace OXTServer
