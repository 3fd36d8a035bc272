#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QReadWriteLock>
#include <QString>
#include <QUuid>

namespace OXTCore {
class COXTBaseArchiveData;
class COXTKVT80ArchiveData;
class COXTObject;
} // namespace OXTCore

namespace OXTServer {

// What the service keeps about each logged-in client beside its account: the
// login, the user name on the client machine and the address the client
// reports (empty until reported). An entry lives from login until the
// interaction is removed.
class CClientSessionRegistry
{
public:
    static CClientSessionRegistry *instance();
    static void release();

    // The login handler records the login with the account it inserts into
    // the interaction account registry; an older entry is replaced.
    void insert(const QUuid &interactionGuid, const QString &login, const QUuid &subdivisionGuid);
    void remove(const QUuid &interactionGuid);
    bool contains(const QUuid &interactionGuid) const;

    // Both do nothing when the interaction has no entry.
    void setClientUserName(const QUuid &interactionGuid, const QString &text);
    void setClientAddress(const QUuid &interactionGuid, const QString &text);
    void setSubdivisionGuid(const QUuid &interactionGuid, const QUuid &subdivisionGuid);

    // Copies of the fields; empty without an entry.
    QString login(const QUuid &interactionGuid) const;
    QString clientUserName(const QUuid &interactionGuid) const;
    QString clientAddress(const QUuid &interactionGuid) const;
    // Login + " | " + user name + " | " + address; empty without an entry.
    QString clientDescription(const QUuid &interactionGuid) const;
    bool isSubdivisionLoggedIn(const QUuid &subdivisionGuid) const;

private:
    struct SEntry
    {
        QString login;
        QString clientUserName;
        QString clientAddress;
        QUuid subdivisionGuid;
    };

    CClientSessionRegistry() = default;
    QString field(const QUuid &interactionGuid, QString SEntry::*member) const;
    void setField(const QUuid &interactionGuid, QString SEntry::*member, const QString &text);

    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    QHash<QUuid, SEntry> m_entries;
};

// The archives waiting for the SQLite store, by device GUID (owned by the
// pending archive store, which passes its first map and its lock).
using TPendingArchiveMap = QMap<QUuid, OXTCore::COXTBaseArchiveData *>;

// Reads the unsaved archive file (a JSON array of KVT-80 archive data) into
// the map under the lock (write; a null lock is skipped); an entry already
// held for a device is replaced. Further entries of a device already read
// (archives the store had not written yet) go to further when it is given,
// for the store; else they replace the earlier one. False for a missing file
// or one whose top level is not an array. The file is left in place.
bool loadUnsavedArchiveData(const QString &path, QReadWriteLock *lock, TPendingArchiveMap &map,
                            QList<OXTCore::COXTKVT80ArchiveData *> *further = nullptr);
// Writes the map's KVT-80 archive data, then the archives the store has not
// written yet, to the file, indented, owner-only and atomically; false when
// the file cannot be written.
bool saveUnsavedArchiveData(const QString &path, QReadWriteLock *lock, const TPendingArchiveMap &map);

} // namespace OXTServer
