#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

#include "object.h"

namespace OXTCore {

// Bounds on documents read from sockets and files.
constexpr int kMaxJsonDocumentBytes = 128 * 1024 * 1024;  // the most a Qt 5 document holds
constexpr int kMaxJsonDocumentObjects = 4 * 1000 * 1000;
constexpr int kMaxJsonReferenceDepth = 200;

enum EReadFlags { ReadPlain = 0, ReadCallAfterDeserialize = 1 };

// State of one writing call.
struct SJsonWriteContext
{
    QSet<QUuid> written;
    QJsonArray output;

    // The referenced object's GUID text; writes the object's entry the first time.
    QJsonValue writeReference(const COXTObject *object);
    QJsonObject buildEntry(const COXTObject *object, bool root);
};

// State of one reading call.
struct SJsonReadContext
{
    int flags = ReadPlain;
    QHash<QUuid, int> entries;                // GUID -> index of its first entry
    QJsonArray document;
    QHash<QUuid, COXTObject *> objectsRead;
    QSet<const COXTObject *> owned;           // objects that already have their owner
    QSet<QUuid> rejected;                     // entries that cannot be objects of the graph
    int depth = 0;
    bool failed = false;
    QString error;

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

// Every object the document of root would hold, root first, each once, without
// building the document: for the lookups that only need to know which
// objects a tree holds.
void visitObjectGraph(const COXTObject *root, const std::function<void(const COXTObject *)> &visit);
QByteArray objectToJson(const COXTObject *root);
QByteArray objectToJsonIndented(const COXTObject *root);
QByteArray objectToJsonBinary(const COXTObject *root);

// Both return a new graph the caller owns, or null. error, when given, says why.
COXTObject *objectFromJsonDocument(const QJsonDocument &document, int flags, QString *error = nullptr);
COXTObject *objectFromJson(const QByteArray &bytes, int flags, QString *error = nullptr);

// Reads a document whose root must be a T; any other root is deleted.
template <class T>
T *objectFromJsonAs(const QByteArray &bytes, int flags, QString *error = nullptr)
{
    COXTObject *root = objectFromJson(bytes, flags, error);
    T *typed = objectCast<T>(root);
    if (!typed) {
        if (root && error)
            *error = QStringLiteral("the document's root is not of the expected class");
        delete root;
    }
    return typed;
}

} // namespace OXTCore
