#pragma once

// The pieces that every level of the geo directory shares: maps of children
// keyed by GUID, searched by trimmed code in GUID order.

#include "geoobject.h"

#include <QMap>
#include <QStringList>
#include <QUuid>

namespace OXTCore {
namespace GeoLookup {

template <class T>
void insertOwned(QMap<QUuid, T *> &map, T *object)
{
    if (!object)
        return;
    T *held = map.value(object->objectGuid(), nullptr);
    if (held != object)
        delete held;
    map.insert(object->objectGuid(), object);
}

// The first child, in GUID order, whose trimmed Code equals the trimmed code.
template <class T>
T *findByCode(const QMap<QUuid, T *> &map, const QString &trimmedCode)
{
    for (T *object : map) {
        if (object && object->code().trimmed() == trimmedCode)
            return object;
    }
    return nullptr;
}

inline QString absent(bool &found, QUuid &guid)
{
    found = false;
    guid = QUuid();
    return absentGeoText();
}

inline QString notFound(const QString &code, bool &found, QUuid &guid)
{
    found = false;
    guid = QUuid();
    return unnamedGeoText(code.trimmed());
}

inline QString foundText(const COXTGeoObject *object, const QString &code, bool &found, QUuid &guid)
{
    found = true;
    guid = object->objectGuid();
    return object->displayText(code.trimmed());
}

// The name text of the child with the code, without an absence list.
template <class T>
QString nameByCode(const QMap<QUuid, T *> &map, const QString &code, bool &found, QUuid &guid)
{
    if (const T *object = findByCode(map, code.trimmed()))
        return foundText(object, code, found, guid);
    return notFound(code, found, guid);
}

// A field's or cluster's child lookup: a code blank after trimming is absent.
template <class T>
QString childNameByCode(const QMap<QUuid, T *> &map, const QString &code, bool &found, QUuid &guid)
{
    if (code.trimmed().isEmpty())
        return absent(found, guid);
    return nameByCode(map, code, found, guid);
}

// A holder-level code is absent when empty as given or listed exactly.
inline bool isAbsent(const QString &code, const QStringList &absenceCodes)
{
    return code.isEmpty() || absenceCodes.contains(code);
}

} // namespace GeoLookup
} // namespace OXTCore
