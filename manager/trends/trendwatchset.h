#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QUuid>

namespace OXTGui {

// What this manager has told each server about the devices it watches. The
// server keeps one watch per connection and device, so every trend container
// of the program goes through this one set: the server hears "added" when the
// first holder of a device appears, "removed" when the last one leaves, and
// "changed" whenever the smallest period among the holders changes.
//
// A holder is any pointer the container chooses (its watch record). A
// connection that leaves the Connected state forgets its holders: the server
// has dropped them with the conversation, and the containers announce again
// when their cells come back. GUI thread only.
class CTrendWatchSet : public QObject
{
    Q_OBJECT

public:
    static CTrendWatchSet *instance();

    // False, with nothing kept, when the connection is missing or not
    // Connected: such a watch could not be announced.
    bool acquire(const QUuid &connectionGuid, const QUuid &deviceGuid, const void *holder, uint periodMs);
    void changePeriod(const QUuid &connectionGuid, const QUuid &deviceGuid, const void *holder, uint periodMs);
    void release(const QUuid &connectionGuid, const QUuid &deviceGuid, const void *holder);
    // Releases many holders (by device) of one connection, telling the
    // server in one message.
    void releaseAll(const QUuid &connectionGuid, const QList<QPair<QUuid, const void *>> &holders);

    int holdersCount(const QUuid &connectionGuid, const QUuid &deviceGuid) const;
    // The period the server was last told for the device; 0 when none.
    uint announcedPeriod(const QUuid &connectionGuid, const QUuid &deviceGuid) const;

    // Sends message 28 through the connection when it is Connected; false
    // otherwise (nothing is queued).
    static bool sendWatchMessage(const QUuid &connectionGuid, const QMap<QUuid, uint> &added,
                                 const QList<QUuid> &removed, const QMap<QUuid, uint> &changed);
    static bool isConnected(const QUuid &connectionGuid);

private slots:
    void slotChangedConnectionState(const QUuid &connectionGuid);

private:
    explicit CTrendWatchSet(QObject *parent);
    static uint smallest(const QHash<const void *, uint> &holders);

    struct SDeviceHolders
    {
        QHash<const void *, uint> periods;
        uint announced = 0;
    };
    QMap<QUuid, QMap<QUuid, SDeviceHolders>> m_watches;
};

} // namespace OXTGui
