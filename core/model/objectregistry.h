#pragma once

#include <QHash>
#include <QMap>
#include <QReadWriteLock>
#include <QUuid>
#include <QVarLengthArray>
#include <QVector>

namespace OXTCore {

class COXTObject;

// Every live persistent object, by GUID (not owned). A GUID has one holder, the
// first object that took it; a later object with the same GUID (a copy read
// from a message while the original lives) waits, and the one that has waited
// longest takes the GUID over when its holder goes. So the mirror's copy of an
// object this process sent is found once the sent original is freed.
class CObjectRegistry
{
public:
    static CObjectRegistry *instance();
    static void destroy();

    // True when the object holds its GUID, false when it waits for it.
    bool registerObject(COXTObject *object);
    COXTObject *object(const QUuid &guid) const;
    void unregisterObject(const QUuid &guid, const COXTObject *holder);
    int count() const;
    // The number of registered objects per ClassID: every live object,
    // whether a project holds it or not, so that objects nobody frees show.
    QMap<int, int> countByClassId() const;

private:
    CObjectRegistry() = default;

    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    QHash<QUuid, COXTObject *> m_objects;
    // Objects waiting for a GUID that another holds, the longest waiting first.
    // Most GUIDs have one waiter (the copy read while the original lives): it
    // is kept in the table's own node, without a list of its own.
    QHash<QUuid, QVarLengthArray<COXTObject *, 1>> m_waiting;
};

} // namespace OXTCore
