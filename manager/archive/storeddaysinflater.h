#pragma once

#include <future>
#include <map>

#include <QByteArray>
#include <QList>

namespace OXTGui {

// The plain data of a run of stored (compressed) days, walked one after the
// other: while one day is walked, the next few inflate on threads of their
// own. An empty or damaged day gives an empty array.
class CStoredDaysInflater
{
public:
    explicit CStoredDaysInflater(const QList<QByteArray> &storedDays, int ahead = 3);
    ~CStoredDaysInflater();

    // Day i's plain data (waiting for it when it is not ready yet); the days
    // after it start inflating.
    QByteArray take(int i);

private:
    QList<QByteArray> m_stored;
    std::map<int, std::future<QByteArray>> m_inflating;
    int m_ahead;
};

} // namespace OXTGui
