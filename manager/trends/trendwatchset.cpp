/*
 * Merges the periods that several holders want for one device into a single watch per connection
 * and device, and sends the server a message only when that merged result changes. The acquiring,
 * changing and releasing methods edit one nested map, take the smallest period left and compare it
 * with the one last announced. A connection that leaves the Connected state loses its entry
 * without a message, so its holders have to acquire again.
 */
#include "trendwatchset.h"

#include <QCoreApplication>
#include <QScopedPointer>

#include "clientconnection.h"
#include "connectionholder.h"
#include "model/message.h"
#include "model/messagefactory.h"

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace OXTGui {

CTrendWatchSet *CTrendWatchSet::instance()
{
    // Built on the first call and parented to the application object, so that object must exist
    // before anyone asks for the set.
    static CTrendWatchSet *set = new CTrendWatchSet(QCoreApplication::instance());
    return set;
}

CTrendWatchSet::CTrendWatchSet(QObject *parent)
    : QObject(parent)
{
    connect(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalChangedConnectionState, this,
            &CTrendWatchSet::slotChangedConnectionState);
}

bool CTrendWatchSet::isConnected(const QUuid &connectionGuid)
{
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    return connection && connection->state() == CClientConnection::Connected;
}

bool CTrendWatchSet::sendWatchMessage(const QUuid &connectionGuid, const QMap<QUuid, uint> &added,
                                      const QList<QUuid> &removed, const QMap<QUuid, uint> &changed)
{
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    // changePeriod and the release methods do not check the state themselves; they rely on this
    // refusal.
    if (!connection || connection->state() != CClientConnection::Connected)
        return false;
    QScopedPointer<OXTCore::COXTMessage> message(OXTCore::createWatchTrendsMessage(added, removed, changed));
    connection->sendMessage(message.data());
    return true;
}

uint CTrendWatchSet::smallest(const QHash<const void *, uint> &holders)
{
    // Zero means no period seen yet, so an empty hash gives 0. Visiting 1000, 250, 500 gives 1000,
    // then 250, which stays.
    uint least = 0;
    for (uint period : holders)
        if (least == 0 || period < least)
            least = period;
    return least;
}

bool CTrendWatchSet::acquire(const QUuid &connectionGuid, const QUuid &deviceGuid, const void *holder, uint periodMs)
{
    if (!holder || !isConnected(connectionGuid))
        return false;
    // The indexing creates missing entries, so the refusals above must come first to leave nothing
    // behind.
    SDeviceHolders &device = m_watches[connectionGuid][deviceGuid];
    // Has to be read before the insert, after which the hash is never empty.
    const bool first = device.periods.isEmpty();
    device.periods.insert(holder, periodMs);
    const uint least = smallest(device.periods);
    // A first holder at 1000 sends "added" with 1000, a second at 250 sends "changed" with 250,
    // and a third at 500 sends nothing.
    if (first) {
        sendWatchMessage(connectionGuid, {{deviceGuid, least}}, {}, {});
        device.announced = least;
    } else if (least != device.announced) {
        sendWatchMessage(connectionGuid, {}, {}, {{deviceGuid, least}});
        device.announced = least;
    }
    return true;
}

void CTrendWatchSet::changePeriod(const QUuid &connectionGuid, const QUuid &deviceGuid, const void *holder,
                                  uint periodMs)
{
    auto connection = m_watches.find(connectionGuid);
    if (connection == m_watches.end())
        return;
    auto device = connection->find(deviceGuid);
    if (device == connection->end() || !device->periods.contains(holder))
        return;
    device->periods.insert(holder, periodMs);
    const uint least = smallest(device->periods);
    // The announced value moves only with a message that went out, so after a failed send the next
    // call still sees the difference.
    if (least != device->announced && sendWatchMessage(connectionGuid, {}, {}, {{deviceGuid, least}}))
        device->announced = least;
}

void CTrendWatchSet::release(const QUuid &connectionGuid, const QUuid &deviceGuid, const void *holder)
{
    auto connection = m_watches.find(connectionGuid);
    if (connection == m_watches.end())
        return;
    auto device = connection->find(deviceGuid);
    if (device == connection->end() || device->periods.remove(holder) == 0)
        return;
    // The iterators are dead after the erasing, so this branch must return before the period
    // comparison below.
    if (device->periods.isEmpty()) {
        connection->erase(device);
        if (connection->isEmpty())
            m_watches.erase(connection);
        sendWatchMessage(connectionGuid, {}, {deviceGuid}, {});
        return;
    }
    const uint least = smallest(device->periods);
    if (least != device->announced && sendWatchMessage(connectionGuid, {}, {}, {{deviceGuid, least}}))
        device->announced = least;
}

void CTrendWatchSet::releaseAll(const QUuid &connectionGuid, const QList<QPair<QUuid, const void *>> &holders)
{
    auto connection = m_watches.find(connectionGuid);
    if (connection == m_watches.end())
        return;
    // Periods are compared only after all holders are out. If 250 and 500 leave a device also held
    // at 1000, the server hears one change to 1000, not an intermediate 500.
    QList<QUuid> removed;
    QList<QUuid> touched;
    for (const auto &holder : holders) {
        auto device = connection->find(holder.first);
        if (device == connection->end() || device->periods.remove(holder.second) == 0)
            continue;
        if (device->periods.isEmpty()) {
            connection->erase(device);
            removed.append(holder.first);
        } else if (!touched.contains(holder.first)) {
            touched.append(holder.first);
        }
    }
    QMap<QUuid, uint> changed;
    for (const QUuid &deviceGuid : qAsConst(touched)) {
        auto device = connection->find(deviceGuid);
        // A device touched by one holder may have lost its last one later in the same list; it is
        // then already in removed.
        if (device == connection->end())
            continue;
        const uint least = smallest(device->periods);
        if (least != device->announced)
            changed.insert(deviceGuid, least);
    }
    if (connection->isEmpty())
        m_watches.erase(connection);
    if ((removed.isEmpty() && changed.isEmpty()) || !sendWatchMessage(connectionGuid, {}, removed, changed))
        return;
    // Looked up again because the erase above may have ended the old iterator.
    auto kept = m_watches.find(connectionGuid);
    for (auto it = changed.cbegin(); kept != m_watches.end() && it != changed.cend(); ++it)
        (*kept)[it.key()].announced = it.value();
}

int CTrendWatchSet::holdersCount(const QUuid &connectionGuid, const QUuid &deviceGuid) const
{
    // Reading through value() gives 0 for an unknown device and inserts nothing.
    return m_watches.value(connectionGuid).value(deviceGuid).periods.size();
}

uint CTrendWatchSet::announcedPeriod(const QUuid &connectionGuid, const QUuid &deviceGuid) const
{
    return m_watches.value(connectionGuid).value(deviceGuid).announced;
}

void CTrendWatchSet::slotChangedConnectionState(const QUuid &connectionGuid)
{
    // A holder released after this finds no entry, and its release returns without a message.
    if (!isConnected(connectionGuid))
        m_watches.remove(connectionGuid);
}

} // namespace OXTGui
