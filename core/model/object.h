#pragma once

#include <QMap>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory_resource>

class QJsonObject;

namespace OXTCore {

class COXTObject;
class CJsonEntryText;
struct SJsonWriteContext;
struct SJsonReadContext;

// The value of one property copied out of an object, so that it can be
// written later without the object (a snapshot of a graph taken under a lock).
// Copies live in the snapshot's arena: they are destroyed, never deleted.
struct SJsonFieldCopy
{
    using Visit = std::function<void(const COXTObject *referenced)>;
    virtual ~SJsonFieldCopy() = default;
    virtual void write(SJsonWriteContext &ctx, QJsonObject &entry) const = 0;
    // The same as compact text: through write() unless the copy knows better.
    virtual void writeText(SJsonWriteContext &ctx, CJsonEntryText &entry) const;
    // The objects the copied value refers to.
    virtual void references(const Visit &) const {}
};

template <class T, class... A>
SJsonFieldCopy *placeFieldCopy(std::pmr::memory_resource &arena, A &&...arguments)
{
    void *place = arena.allocate(sizeof(T), alignof(T));
    return new (place) T(std::forward<A>(arguments)...);
}

// One property of one persistent class: its JSON key, its stable id (which
// travels in change records), how it is written, read, changed and freed.
struct SPropertyInfo
{
    using Writer = std::function<void(SJsonWriteContext &, QJsonObject &entry, const COXTObject *object)>;
    // What writer writes, as compact text (see compactjson.h).
    using TextWriter = std::function<void(SJsonWriteContext &, CJsonEntryText &entry, const COXTObject *object)>;
    using Reader = std::function<void(SJsonReadContext &, const QJsonObject &entry, COXTObject *object)>;
    using Changer = std::function<bool(COXTObject *object, const QVariant &newValue, QVariant &oldValue)>;
    using Deleter = std::function<void(COXTObject *object)>;
    using Visit = std::function<void(const COXTObject *referenced)>;
    using Referencer = std::function<void(const COXTObject *object, const Visit &visit)>;
    using Copier = std::function<SJsonFieldCopy *(const COXTObject *object, std::pmr::memory_resource &arena)>;

    QString name;
    int propertyId = 0;
    Writer writer;
    TextWriter textWriter;  // empty: the text of what writer writes
    Reader reader;
    Changer change;   // empty: no change record can set the property
    Deleter deleter;  // set for properties that own the objects they reference
    Referencer references;  // set for properties that hold references: visits each non-null one
    // Set for properties that hold texts: the length of the longest, in characters.
    std::function<int(const COXTObject *object)> longestText;
    Copier copy;  // empty: a snapshot keeps what the writer writes
};

// The record of one persistent class.
struct SClassInfo
{
    int classId = 0;
    int baseClassId = 0;
    QString className;
    std::function<COXTObject *()> factory;
    QMap<int, SPropertyInfo *> properties;

    ~SClassInfo();
    void addProperty(SPropertyInfo *property);
    const SPropertyInfo *findProperty(int propertyId) const;
    const SClassInfo *baseClassInfo() const;
};

void registerClassInfo(SClassInfo *info);
const SClassInfo *findClassInfo(int classId);
void destroyClassRegistry();
// The class chain of a ClassID, most derived first; empty for an unknown class.
QList<const SClassInfo *> classChain(int classId);

// Base of every persistent class.
class COXTObject
{
public:
    enum { ClassID = 1, BaseClassID = 0 };

    COXTObject();
    COXTObject(const COXTObject &) = delete;
    COXTObject &operator=(const COXTObject &) = delete;
    virtual ~COXTObject();

    virtual void beforeSerialize() {}
    virtual void afterDeserialize() {}
    virtual int classId() const { return ClassID; }
    virtual int baseClassId() const { return BaseClassID; }

    QUuid objectGuid() const { return m_objectGuid; }
    bool setObjectGuid(const QUuid &guid);
    // True while this object is the one the object registry gives for its GUID.
    bool isRegistered() const { return m_registered.load(std::memory_order_acquire); }

    const SClassInfo *classInfo() const { return findClassInfo(classId()); }
    // Applies a change record's value; oldValue stays invalid when nothing was applied.
    bool changeProperty(int propertyId, const QVariant &newValue, QVariant &oldValue);

    static COXTObject *create() { return new COXTObject; }
    static void createClassInfo();

protected:
    // Frees what the properties of one class of the chain own; each class calls
    // it from its own destructor with its own ClassID.
    void deleteOwnedProperties(int ownClassId);

private:
    friend class CObjectRegistry;

    QUuid m_objectGuid;
    // Set by the registry: it hands a GUID over to a waiting object when its holder goes.
    std::atomic<bool> m_registered{false};
    // Whether the registry knows this object, as the holder of its GUID or waiting for it.
    bool m_inRegistry = false;
};

bool isKindOf(const COXTObject *object, int classId);

// While it lives, objects created on this thread start without a GUID and
// unregistered; the creator must call setObjectGuid at once (the JSON reader).
class SReaderCreationScope
{
public:
    SReaderCreationScope();
    ~SReaderCreationScope();
    SReaderCreationScope(const SReaderCreationScope &) = delete;
    SReaderCreationScope &operator=(const SReaderCreationScope &) = delete;

private:
    bool m_previous;
};

template <class T>
T *objectCast(COXTObject *object)
{
    return isKindOf(object, T::ClassID) ? static_cast<T *>(object) : nullptr;
}

template <class T>
const T *objectCast(const COXTObject *object)
{
    return isKindOf(object, T::ClassID) ? static_cast<const T *>(object) : nullptr;
}

// Sets an owning pointer field, deleting what it held before (unless it is
// the same object).
template <class T>
void replaceOwned(T *&field, T *value)
{
    if (field == value)
        return;
    delete field;
    field = value;
}

} // namespace OXTCore

// Declares the ClassID constants and the class-record hooks of a persistent class.
#define OXT_OBJECT(Class, Id, BaseId)                                  \
public:                                                                \
    enum { ClassID = Id, BaseClassID = BaseId };                       \
    int classId() const override { return ClassID; }                   \
    int baseClassId() const override { return BaseClassID; }           \
    static ::OXTCore::COXTObject *create() { return new Class; }       \
    static void createClassInfo();                                     \
                                                                       \
private:

// Runs a class's registration when the core library is loaded.
#define OXT_REGISTER_CLASS(Class)                                      \
    namespace {                                                        \
    const bool s_registered_##Class = (Class::createClassInfo(), true); \
    }
