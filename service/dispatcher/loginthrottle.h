#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QUuid>

#include <functional>

namespace OXTServer {

// Slows down repeated failed logins, per connection and per peer address,
// never per login (that would let anyone slow the administrator down). The
// first failures cost nothing; from the third on, the next attempt waits
// 0.5 s, then twice as long after each further failure, at most 4 s. A
// connection's count ends with the connection or its successful login; an
// address is forgotten ten minutes after its last failure. Used in the
// dispatcher's thread only.
class CLoginThrottle
{
public:
    static constexpr int kFreeFailures = 3;
    static constexpr qint64 kFirstDelayMs = 500;
    static constexpr qint64 kMaxDelayMs = 4000;
    static constexpr qint64 kAddressMemoryMs = 10 * 60 * 1000;
    static constexpr int kMaxAddresses = 4096;

    // clock: milliseconds of a monotonic clock; a QElapsedTimer when not given.
    explicit CLoginThrottle(std::function<qint64()> clock = std::function<qint64()>());

    // How long an attempt on the connection from the address must still wait; 0 when none.
    qint64 waitBefore(const QUuid &connection, const QString &address) const;
    // Counts a failure; returns the address's count of failures.
    int noteFailure(const QUuid &connection, const QString &address);
    // After a successful login, and when the connection ends.
    void forgetConnection(const QUuid &connection);

    // The pause after that many failures.
    static qint64 delayAfter(int failures);

private:
    struct SRecord
    {
        int failures = 0;
        qint64 lastFailureMs = 0;
    };

    qint64 now() const;
    qint64 waitOf(const SRecord &record) const;
    void forgetOldAddresses();

    std::function<qint64()> m_clock;
    QElapsedTimer m_elapsed;
    QHash<QUuid, SRecord> m_connections;
    QHash<QString, SRecord> m_addresses;
};

} // namespace OXTServer
