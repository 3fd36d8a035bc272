#include "object.h"
#include "compactjson.h"

#include "objectcreation.h"
#include "objectregistry.h"
#include "properties.h"

#include <QMutex>
#include <QRandomGenerator>

#include <atomic>

namespace OXTCore {

namespace {

using ClassMap = QMap<int, SClassInfo *>;

// The map is created once, on first use, and freed after destroyClassRegistry
// only at exit; after that every lookup gives nothing.
std::atomic<bool> s_registryDestroyed{false};

ClassMap &classMap()
{
    static ClassMap map;
    return map;
}

QMutex &registryMutex()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

SClassInfo::~SClassInfo()
{
    qDeleteAll(properties);
}

void SClassInfo::addProperty(SPropertyInfo *property)
{
    delete properties.value(property->propertyId, nullptr);
    properties.insert(property->propertyId, property);
}

const SPropertyInfo *SClassInfo::findProperty(int propertyId) const
{
    return properties.value(propertyId, nullptr);
}

const SClassInfo *SClassInfo::baseClassInfo() const
{
    return findClassInfo(baseClassId);
}

void registerClassInfo(SClassInfo *info)
{
    QMutexLocker locker(&registryMutex());
    ClassMap &map = classMap();
    if (map.contains(info->classId)) {
        delete info;
        return;
    }
    map.insert(info->classId, info);
    s_registryDestroyed = false;
}

const SClassInfo *findClassInfo(int classId)
{
    if (s_registryDestroyed)
        return nullptr;
    return classMap().value(classId, nullptr);
}

void destroyClassRegistry()
{
    QMutexLocker locker(&registryMutex());
    s_registryDestroyed = true;
    ClassMap &map = classMap();
    qDeleteAll(map);
    map.clear();
}

QList<const SClassInfo *> classChain(int classId)
{
    QList<const SClassInfo *> chain;
    // A malformed chain (a class naming itself or a descendant as its base)
    // must not loop: no chain is longer than the number of classes.
    const int limit = classMap().size();
    for (const SClassInfo *info = findClassInfo(classId); info && chain.size() <= limit;
         info = info->baseClassInfo())
        chain.append(info);
    return chain;
}

bool isKindOf(const COXTObject *object, int classId)
{
    if (!object)
        return false;
    int steps = 0;
    for (const SClassInfo *info = findClassInfo(object->classId()); info && steps < 256;
         info = info->baseClassInfo(), ++steps) {
        if (info->classId == classId)
            return true;
    }
    return false;
}

namespace {
// Set while the JSON reader creates objects: it gives each its GUID at once,
// so drawing a random one and registering it first would be wasted work.
thread_local bool t_creatingForReader = false;
thread_local bool t_creatingUnregistered = false;

// A random prefix drawn once per process, then a counter: the form of a
// version 4 GUID, unique in the process and practically beyond it.
QUuid processUniqueGuid()
{
    static const quint64 prefix = QRandomGenerator::system()->generate64();
    static std::atomic<quint64> counter{0};
    const quint64 low = counter.fetch_add(1, std::memory_order_relaxed);
    const quint64 high = (prefix & ~quint64(0xF000)) | quint64(0x4000);
    return QUuid(uint(high >> 32), ushort(high >> 16), ushort(high), uchar(0x80 | ((low >> 56) & 0x3F)),
                 uchar(low >> 48), uchar(low >> 40), uchar(low >> 32), uchar(low >> 24), uchar(low >> 16),
                 uchar(low >> 8), uchar(low));
}
} // namespace

SReaderCreationScope::SReaderCreationScope()
    : m_previous(t_creatingForReader)
{
    t_creatingForReader = true;
}

SReaderCreationScope::~SReaderCreationScope()
{
    t_creatingForReader = m_previous;
}

SUnregisteredCreationScope::SUnregisteredCreationScope() : m_previous(t_creatingUnregistered)
{
    t_creatingUnregistered = true;
}

SUnregisteredCreationScope::~SUnregisteredCreationScope()
{
    t_creatingUnregistered = m_previous;
}

COXTObject::COXTObject()
{
    if (t_creatingForReader)
        return;
    if (t_creatingUnregistered) {
        m_objectGuid = processUniqueGuid();
        return;
    }
    m_objectGuid = QUuid::createUuid();
    CObjectRegistry::instance()->registerObject(this);
    m_inRegistry = true;
}

COXTObject::~COXTObject()
{
    if (m_inRegistry)
        CObjectRegistry::instance()->unregisterObject(m_objectGuid, this);
}

bool COXTObject::setObjectGuid(const QUuid &guid)
{
    if (m_inRegistry)
        CObjectRegistry::instance()->unregisterObject(m_objectGuid, this);
    m_objectGuid = guid;
    const bool holder = CObjectRegistry::instance()->registerObject(this);
    m_inRegistry = true;
    return holder;
}

bool COXTObject::changeProperty(int propertyId, const QVariant &newValue, QVariant &oldValue)
{
    oldValue = QVariant();
    for (const SClassInfo *info : classChain(classId())) {
        const SPropertyInfo *property = info->findProperty(propertyId);
        if (!property)
            continue;
        return property->change ? property->change(this, newValue, oldValue) : false;
    }
    return false;
}

void COXTObject::deleteOwnedProperties(int ownClassId)
{
    const SClassInfo *info = findClassInfo(ownClassId);
    if (!info)
        return;
    for (const SPropertyInfo *property : info->properties) {
        if (property->deleter)
            property->deleter(this);
    }
}

namespace {

struct SGuidCopy final : SJsonFieldCopy
{
    explicit SGuidCopy(const QUuid &value)
        : guid(value)
    {
    }
    void write(SJsonWriteContext &, QJsonObject &entry) const override
    {
        entry.insert(QStringLiteral("ObjectGuid"), guid.toString());
    }
    void writeText(SJsonWriteContext &, CJsonEntryText &entry) const override
    {
        appendJsonPlainString(entry.field(QStringLiteral("ObjectGuid")), guid.toByteArray());
    }
    QUuid guid;
};

} // namespace

void COXTObject::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTObject>("COXTObject");
    // The reader gives an object its GUID before it reads the properties, so
    // that the object registry follows; the property itself is only written.
    auto *guid = new SPropertyInfo;
    guid->name = QStringLiteral("ObjectGuid");
    guid->propertyId = 8;
    guid->writer = [](SJsonWriteContext &, QJsonObject &entry, const COXTObject *object) {
        entry.insert(QStringLiteral("ObjectGuid"), object->objectGuid().toString());
    };
    guid->textWriter = [](SJsonWriteContext &, CJsonEntryText &entry, const COXTObject *object) {
        appendJsonPlainString(entry.field(QStringLiteral("ObjectGuid")), object->objectGuid().toByteArray());
    };
    guid->reader = [](SJsonReadContext &, const QJsonObject &, COXTObject *) {};
    guid->copy = [](const COXTObject *object, std::pmr::memory_resource &arena) {
        return placeFieldCopy<SGuidCopy>(arena, object->objectGuid());
    };
    info->addProperty(guid);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTObject)

} // namespace OXTCore
