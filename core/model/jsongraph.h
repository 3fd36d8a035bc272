#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>
#include <QVariant>
#include <QVector>

#include <memory>
#include <memory_resource>
#include <vector>

#include "compactjson.h"
#include "object.h"

namespace OXTCore {

// Bounds on documents read from sockets and files. A JSON file is read up to
// kMaxJsonDocumentBytes; a text already in memory (a message, whose size its
// conversation bounds) is read whatever its size (Qt 5.15's parser takes
// any byte array), its work bounded by the entries it may hold.
constexpr int kMaxJsonDocumentBytes = 128 * 1024 * 1024;
constexpr int kMaxJsonDocumentObjects = 4 * 1000 * 1000;
constexpr int kMaxJsonReferenceDepth = 200;
// Byte values at least this long go into a compact text as base64 written
// straight into it, and base64-like texts at least this long under "Value"
// keys are taken straight out of a text read: a media chunk's or an archive
// file's bytes never pass through a QJsonDocument.
constexpr int kDirectBytesThreshold = 2048;

enum EReadFlags { ReadPlain = 0, ReadCallAfterDeserialize = 1 };

// What the document holds of one object, copied out of it.
struct SJsonObjectCopy
{
    const COXTObject *object = nullptr;  // the object copied, never followed
    QUuid guid;
    const SClassInfo *info = nullptr;
    QJsonValue parameterWeb;  // a message's
    bool message = false;
    explicit SJsonObjectCopy(std::pmr::memory_resource *arena)
        : fields(arena)
    {
    }
    ~SJsonObjectCopy();
    std::pmr::vector<SJsonFieldCopy *> fields;  // in the writer's order, in the arena
};

// The copies of a snapshot by the address of their object, which is never
// followed: an open table of addresses, mostly one probe a lookup, without
// a node allocated for each object (a large graph has 100 000 and more).
class CJsonObjectCopies
{
public:
    // The copy of that object; null when it was not copied.
    const SJsonObjectCopy *value(const COXTObject *object) const;
    // The place of that object's copy, empty when the object is new to the
    // table (inserted tells which). It holds until the next insertion.
    const SJsonObjectCopy *&insert(const COXTObject *object, bool &inserted);
    int size() const { return int(m_size); }

private:
    struct SSlot
    {
        const COXTObject *object = nullptr;
        const SJsonObjectCopy *copy = nullptr;
    };
    size_t slotOf(const COXTObject *object) const;
    void grow();

    std::vector<SSlot> m_slots;
    size_t m_size = 0;
    int m_bits = 0;
};

// State of one writing call.
struct SJsonWriteContext
{
    // Set when writing a snapshot: objects are found there by their address,
    // which is never followed.
    const CJsonObjectCopies *copies = nullptr;

    QSet<QUuid> written;
    QJsonArray output;
    // Set to write the graph as compact text straight away, each entry once
    // its fields are written, instead of into output: neither a document nor
    // its values are ever made. Holds "[" and the entries so far.
    QByteArray *text = nullptr;
    int entriesWritten = 0;
    // The entries being written, one for each depth of references.
    std::vector<std::unique_ptr<CJsonEntryText>> openEntries;
    int entryDepth = 0;

    // The referenced object's GUID text; writes the object's entry the first time.
    QJsonValue writeReference(const COXTObject *object);
    QString referenceGuid(const COXTObject *object);
    QJsonObject buildEntry(const COXTObject *object, bool root);
    QJsonObject buildEntry(const SJsonObjectCopy &copy, bool root);
    // An entry written into text.
    void writeEntryText(const COXTObject *object, bool root);
    void writeEntryText(const SJsonObjectCopy &copy, bool root);
    // The base64 text of a byte field, and of a variant.
    QJsonValue writeBytes(const QByteArray &data);
    QJsonValue writeVariant(const QVariant &value);
    void writeBytesText(const QByteArray &data, QByteArray &out);
    void writeVariantText(const QVariant &value, QByteArray &out);

private:
    CJsonEntryText &openEntry();
    void closeEntry(CJsonEntryText &entry);
};

// State of one reading call.
struct SJsonReadContext
{
    int flags = ReadPlain;
    QHash<QUuid, int> entries;                // GUID -> index of its first entry
    QJsonArray document;
    // What became of each first entry, by its index: one GUID lookup finds
    // both the entry and the object made of it.
    struct SEntryState
    {
        COXTObject *object = nullptr;
        bool owned = false;     // the object already has its owner
        bool rejected = false;  // the entry cannot be an object of the graph
    };
    std::vector<SEntryState> states;
    int depth = 0;
    // Map entries left out because their reference resolved to nothing.
    int droppedReferences = 0;
    bool failed = false;
    QString error;
    // Long texts cut out of the text before it was parsed, in the order of
    // the markers that stand in for them; they point into the read bytes.
    QVector<QByteArray> longTexts;

    // A string value's text, a cut-out one restored.
    QString text(const QJsonValue &value) const;
    // The bytes of a base64 string value, and the variant it streams.
    QByteArray bytes(const QJsonValue &value) const;
    QVariant variant(const QJsonValue &value) const;
    // The cut-out text a marker stands for; null for any other value.
    const QByteArray *longText(const QJsonValue &value) const;

    // Resolves a reference value. ok is false when the field must stay as it is
    // (not a string). An object of the wrong class, or a second owner of one
    // object, gives null.
    COXTObject *resolveReference(const QJsonValue &value, int expectedClassId, bool owning, bool &ok);
    void readProperties(COXTObject *object, const QJsonObject &entry);
    void fail(const QString &text);
    // Frees a graph whose reading failed: root and every object made for it.
    void deleteGraph(COXTObject *root);
};

QJsonDocument objectToJsonDocument(const COXTObject *root);

// The values of a graph copied while it may not change (under its lock), and
// its document built from them later, while the graph goes on changing. The
// copy shares the values' implicitly shared data and never touches the graph
// again; the document is the one objectToJsonDocument gave at the copy.
class CJsonGraphSnapshot
{
public:
    // aside, when given, is a property whose value is copied but whose
    // objects are not: a large graph can be copied part by part, its lock
    // released in between, without a visit to each object put aside. The
    // caller knows them from the property's value as it was (a map of
    // objects by GUID, say). An object put aside and never copied is written
    // as a null reference, which a reader leaves out of its map.
    explicit CJsonGraphSnapshot(const COXTObject *root, const SPropertyInfo *aside = nullptr);
    ~CJsonGraphSnapshot();
    CJsonGraphSnapshot(const CJsonGraphSnapshot &) = delete;
    CJsonGraphSnapshot &operator=(const CJsonGraphSnapshot &) = delete;

    // Copies an object put aside with everything it refers to that is not
    // copied yet, once for each object; nothing when a reference that does
    // not own it had it copied already. The caller holds the graph's lock
    // again and knows that the object still lives.
    void copyAside(const COXTObject *object);

    QJsonDocument document() const;
    // document().toJson(QJsonDocument::Compact), written straight from the
    // copies: the document is never built, only the text.
    QByteArray compactText() const;
    int objectCount() const { return int(m_order.size()); }

private:
    // What copying an object of one class takes, found once per class.
    struct SClassPlan
    {
        const SClassInfo *info = nullptr;
        std::vector<const SPropertyInfo *> properties;  // most derived class first
        std::vector<char> owning;                       // by property: it owns what it refers to
        int aside = -1;                                 // the index of the property put aside
        bool message = false;
    };
    const SClassPlan &planOf(const COXTObject *object);
    SJsonObjectCopy *copyObject(const COXTObject *object, const SClassPlan &plan);
    void copyFrom(const COXTObject *start);
    const SJsonObjectCopy *writtenRoot(CJsonObjectCopies &made, const CJsonObjectCopies *&copies) const;
    void startTable();

    const COXTObject *m_root = nullptr;
    const SPropertyInfo *m_aside = nullptr;
    // Many small copies: one arena for all, freed at once.
    std::pmr::monotonic_buffer_resource m_arena{1 << 20};
    // An object has one owner, so what only owning references reach is met
    // once: the table of copies is started when a reference that does not
    // own is met, and made for the writer otherwise.
    bool m_tableStarted = false;
    CJsonObjectCopies m_copies;
    std::vector<SJsonObjectCopy *> m_order;
    QHash<int, const SClassPlan *> m_planOfClass;
    std::vector<std::unique_ptr<SClassPlan>> m_plans;
};

// Every object the document of root would hold, root first, each once, without
// building the document: for the lookups that only need to know which
// objects a tree holds.
void visitObjectGraph(const COXTObject *root, const std::function<void(const COXTObject *)> &visit);
QByteArray objectToJson(const COXTObject *root);
// The base64 text of bytes, as QByteArray::toBase64 writes it, and the bytes
// of a text of the alphabet with '=' only at its end (false for any other
// text): the forms the long byte values of a graph take.
QByteArray base64Text(const QByteArray &bytes);
bool bytesOfBase64(const QByteArray &text, QByteArray &bytes);
QByteArray objectToJsonIndented(const COXTObject *root);
QByteArray objectToJsonBinary(const COXTObject *root);

// What a read left out of the graph it returned.
struct SJsonReadReport
{
    // Map entries whose reference resolved to nothing.
    int droppedReferences = 0;
};

// Both return a new graph the caller owns, or null. error, when given, says
// why; report, when given, what was left out.
COXTObject *objectFromJsonDocument(const QJsonDocument &document, int flags, QString *error = nullptr,
                                   SJsonReadReport *report = nullptr);
COXTObject *objectFromJson(const QByteArray &bytes, int flags, QString *error = nullptr,
                           SJsonReadReport *report = nullptr);

// Reads a document whose root must be a T; any other root is deleted.
template <class T>
T *objectFromJsonAs(const QByteArray &bytes, int flags, QString *error = nullptr, SJsonReadReport *report = nullptr)
{
    COXTObject *root = objectFromJson(bytes, flags, error, report);
    T *typed = objectCast<T>(root);
    if (!typed) {
        if (root && error)
            *error = QStringLiteral("the document's root is not of the expected class");
        delete root;
    }
    return typed;
}

} // namespace OXTCore
