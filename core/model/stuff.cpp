/*
 * Keeps a tree of subdivisions with their brigades and works, and turns recorded codes into names.
 * The holder owns the top-level subdivisions, and each subdivision owns its children, brigades and
 * works through maps keyed by object GUID, so lookups walk these maps downwards from the starting
 * node. Inserting moves an object into the tree, taking moves it out, and the destructors pass
 * what is left to deleteOwnedProperties. Pointers returned by the find methods still belong to the
 * tree.
 */
#include "stuff.h"

#include "properties.h"

#include <QObject>

namespace OXTCore {

namespace {

// Null is turned away first because the key is read through the pointer. The entry is filed under
// the GUID the object has at this moment.
template <class T>
void insertOwned(QMap<QUuid, T *> &map, T *object)
{
    if (!object)
        return;
    T *held = map.value(object->objectGuid(), nullptr);
    // Inserting the object already held must not delete it, or the map would keep a dangling
    // pointer; only a different object under the same GUID goes.
    if (held != object)
        delete held;
    map.insert(object->objectGuid(), object);
}

QString notFoundText(const QString &code)
{
    return QLatin1Char('<') + code + QLatin1Char('>');
}

// The stuff holder's top level and a subdivision's children share one descent.
COXTSubdivision *findInSubdivisions(const QMap<QUuid, COXTSubdivision *> &subdivisions, const QUuid &guid)
{
    // QMap iterates in key order, so siblings are visited by ascending GUID, and a child's whole
    // branch is searched before its next sibling.
    for (COXTSubdivision *child : subdivisions) {
        if (!child)
            continue;
        if (child->objectGuid() == guid)
            return child;
        // findSubdivision calls this helper again with the child's own map, so the recursion ends
        // at a subdivision without children.
        if (COXTSubdivision *found = child->findSubdivision(guid))
            return found;
    }
    return nullptr;
}

// The caller trims the wanted code once and stored codes are trimmed here, so a stored "12 "
// matches "12". Case counts, and if two objects share a code, the one with the lower GUID wins.
template <class T>
T *findByCode(const QMap<QUuid, T *> &map, const QString &trimmedCode)
{
    for (T *object : map) {
        if (object && object->code().trimmed() == trimmedCode)
            return object;
    }
    return nullptr;
}

} // namespace

COXTBrigade::~COXTBrigade() = default;
COXTWork::~COXTWork() = default;

// -------------------------------------------------------------- subdivision

COXTSubdivision::~COXTSubdivision()
{
    // QMap frees its nodes but not the objects its raw pointers lead to, so the owned objects need
    // this explicit call.
    deleteOwnedProperties(ClassID);
}

void COXTSubdivision::insertSubdivision(COXTSubdivision *subdivision)
{
    insertOwned(m_subdivisions, subdivision);
}

void COXTSubdivision::insertBrigade(COXTBrigade *brigade)
{
    insertOwned(m_brigades, brigade);
}

void COXTSubdivision::insertWork(COXTWork *work)
{
    insertOwned(m_works, work);
}

COXTSubdivision *COXTSubdivision::takeSubdivision(const QUuid &guid)
{
    // QMap::take returns a null pointer when the GUID is absent, so the caller must check the
    // result; the same holds for the other take methods.
    return m_subdivisions.take(guid);
}

COXTBrigade *COXTSubdivision::takeBrigade(const QUuid &guid)
{
    return m_brigades.take(guid);
}

COXTWork *COXTSubdivision::takeWork(const QUuid &guid)
{
    return m_works.take(guid);
}

COXTSubdivision *COXTSubdivision::findSubdivision(const QUuid &subdivisionGuid) const
{
    return findInSubdivisions(m_subdivisions, subdivisionGuid);
}

QList<COXTSubdivision *> COXTSubdivision::allSubdivisions() const
{
    QList<COXTSubdivision *> result;
    // With children A and B in GUID order and A1 below A, the list becomes A, A1, B.
    for (COXTSubdivision *child : m_subdivisions) {
        if (!child)
            continue;
        result.append(child);
        result += child->allSubdivisions();
    }
    return result;
}

QString COXTSubdivision::brigadeNameByCode(const QString &code, bool &found, QUuid &subdivisionGuid,
                                           QUuid &brigadeGuid) const
{
    // A brigade held here wins over one with the same code further down.
    if (const COXTBrigade *brigade = findByCode(m_brigades, code.trimmed())) {
        found = true;
        subdivisionGuid = objectGuid();
        brigadeGuid = brigade->objectGuid();
        return brigade->name().trimmed();
    }
    for (const COXTSubdivision *child : m_subdivisions) {
        if (!child)
            continue;
        const QString text = child->brigadeNameByCode(code, found, subdivisionGuid, brigadeGuid);
        // The flag decides, not the text, because a failed search also returns a non-empty string
        // such as "<7>".
        if (found)
            return text;
    }
    found = false;
    subdivisionGuid = QUuid();
    brigadeGuid = QUuid();
    // The code is shown as it was passed, untrimmed, so " 7" gives "< 7>".
    return notFoundText(code);
}

QString COXTSubdivision::ownWorkNameByCode(const QString &code, bool &found, QUuid &workGuid) const
{
    if (const COXTWork *work = findByCode(m_works, code.trimmed())) {
        found = true;
        workGuid = work->objectGuid();
        return work->name().trimmed();
    }
    found = false;
    workGuid = QUuid();
    return notFoundText(code);
}

QString COXTSubdivision::workNameByCode(const QString &code, const QUuid &subdivisionGuid, bool &found,
                                        QUuid &workGuid) const
{
    // findSubdivision leaves out the subdivision it is called on, hence the separate test for this
    // one. Unlike the brigade search, the work search then stays within the resolved subdivision.
    const COXTSubdivision *subdivision = subdivisionGuid == objectGuid() ? this : findSubdivision(subdivisionGuid);
    if (!subdivision) {
        found = false;
        workGuid = QUuid();
        return notFoundText(code);
    }
    return subdivision->ownWorkNameByCode(code, found, workGuid);
}

// ------------------------------------------------------------- stuff holder

COXTStuffHolder::~COXTStuffHolder()
{
    deleteOwnedProperties(ClassID);
}

COXTStuffHolder *COXTStuffHolder::createDefault()
{
    auto *holder = new COXTStuffHolder;
    auto *subdivision = new COXTSubdivision;
    subdivision->setName(QObject::tr("R-7092", "OXTStuffHolder"));
    holder->insertSubdivision(subdivision);
    return holder;
}

void COXTStuffHolder::insertSubdivision(COXTSubdivision *subdivision)
{
    insertOwned(m_subdivisions, subdivision);
}

COXTSubdivision *COXTStuffHolder::takeSubdivision(const QUuid &guid)
{
    return m_subdivisions.take(guid);
}

COXTSubdivision *COXTStuffHolder::findSubdivision(const QUuid &subdivisionGuid) const
{
    return findInSubdivisions(m_subdivisions, subdivisionGuid);
}

COXTSubdivision *COXTStuffHolder::findTopSubdivision(const QUuid &subdivisionGuid) const
{
    // If A holds A1 and A1 holds A2, asking for A, A1 or A2 gives A in each case.
    for (COXTSubdivision *top : m_subdivisions) {
        if (top && (top->objectGuid() == subdivisionGuid || top->findSubdivision(subdivisionGuid)))
            return top;
    }
    return nullptr;
}

// ------------------------------------------------------------- registration

void COXTBrigade::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTBrigade>("COXTBrigade");
    addProperty(info, "Name", COXTBrigade::NamePropertyId, &COXTBrigade::m_name, EChange::Yes);
    addProperty(info, "Code", COXTBrigade::CodePropertyId, &COXTBrigade::m_code, EChange::Yes);
    addProperty(info, "Number", COXTBrigade::NumberPropertyId, &COXTBrigade::m_number, EChange::Yes);
    registerClassInfo(info);
}

void COXTWork::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTWork>("COXTWork");
    addProperty(info, "Name", COXTWork::NamePropertyId, &COXTWork::m_name, EChange::Yes);
    addProperty(info, "Code", COXTWork::CodePropertyId, &COXTWork::m_code, EChange::Yes);
    addProperty(info, "StandartTime", COXTWork::StandartTimePropertyId, &COXTWork::m_standartTime, EChange::Yes);
    registerClassInfo(info);
}

void COXTSubdivision::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTSubdivision>("COXTSubdivision");
    // Name has id 36 here but 24 in a brigade or work, so an id identifies a property only
    // together with its class.
    addProperty(info, "Subdivisions", 24, &COXTSubdivision::m_subdivisions, EChange::No);
    addProperty(info, "Brigades", 28, &COXTSubdivision::m_brigades, EChange::No);
    addProperty(info, "Works", 32, &COXTSubdivision::m_works, EChange::No);
    addProperty(info, "Name", COXTSubdivision::NamePropertyId, &COXTSubdivision::m_name, EChange::Yes);
    registerClassInfo(info);
}

void COXTStuffHolder::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTStuffHolder>("COXTStuffHolder");
    addProperty(info, "Subdivisions", 24, &COXTStuffHolder::m_subdivisions, EChange::No);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTBrigade)
OXT_REGISTER_CLASS(COXTWork)
OXT_REGISTER_CLASS(COXTSubdivision)
OXT_REGISTER_CLASS(COXTStuffHolder)

} // namespace OXTCore
