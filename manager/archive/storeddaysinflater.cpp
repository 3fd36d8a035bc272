/*
 * Hands out inflated days by index while later ones are prepared on std::async threads, their
 * futures waiting in a map until take() collects and removes them.
 */
#include "storeddaysinflater.h"

#include "archive/archiveblockstream.h"

namespace OXTGui {

CStoredDaysInflater::CStoredDaysInflater(const QList<QByteArray> &storedDays, int ahead)
    : m_stored(storedDays)
    , m_ahead(qMax(0, ahead))
{
}

CStoredDaysInflater::~CStoredDaysInflater()
{
    // A future of std::async waits for its thread as it goes.
    m_inflating.clear();
}

QByteArray CStoredDaysInflater::take(int i)
{
    if (i < 0 || i >= m_stored.size())
        return QByteArray();
    QByteArray data;
    const auto ready = m_inflating.find(i);
    if (ready != m_inflating.end()) {
        data = ready->second.get();
        m_inflating.erase(ready);
    } else {
        data = OXTCore::uncompressBlob(m_stored.at(i));
    }
    // With m_ahead at 3, take(4) looks at days 5 to 7.
    for (int ahead = i + 1; ahead < m_stored.size() && ahead <= i + m_ahead; ++ahead) {
        if (m_inflating.count(ahead) || m_stored.at(ahead).isEmpty())
            continue;
        // The thread gets its own copy and does not touch m_stored.
        const QByteArray blob = m_stored.at(ahead);
        m_inflating[ahead] = std::async(std::launch::async, [blob] { return OXTCore::uncompressBlob(blob); });
    }
    return data;
}

} // namespace OXTGui
