#include "jsongraph.h"
#include "jsontext.h"

#include "message.h"
#include "object.h"

#include <QJsonParseError>

namespace OXTCore {

namespace {

const QString kClassId = QStringLiteral("ClassID");
const QString kClassName = QStringLiteral("ClassName");
const QString kRootObject = QStringLiteral("RootObject");
const QString kParameterWeb = QStringLiteral("ParameterWeb");
const QString kObjectGuid = QStringLiteral("ObjectGuid");

const SClassInfo *entryClass(const QJsonObject &entry)
{
    const QJsonValue id = entry.value(kClassId);
    return id.isDouble() ? findClassInfo(id.toInt()) : nullptr;
}

COXTObject *createForReader(const SClassInfo *info, const QUuid &guid)
{
    COXTObject *object = nullptr;
    {
        SReaderCreationScope scope;
        object = info->factory();
    }
    object->setObjectGuid(guid);
    return object;
}

} // namespace

QString dateTimeToText(const QDateTime &value)
{
    thread_local QDateTime lastValue;
    thread_local QString lastText;
    if (value != lastValue || value.timeSpec() != lastValue.timeSpec() || lastText.isNull()) {
        lastText = value.toString(Qt::TextDate);
        lastValue = value;
    }
    return lastText;
}

QDateTime dateTimeFromText(const QString &text)
{
    thread_local QString lastText;
    thread_local QDateTime lastValue;
    if (text != lastText || lastText.isNull()) {
        lastValue = QDateTime::fromString(text, Qt::TextDate);
        lastText = text;
    }
    return lastValue;
}

// ------------------------------------------------------------------ writing

QJsonObject SJsonWriteContext::buildEntry(const COXTObject *object, bool root)
{
    const SClassInfo *info = object->classInfo();
    QJsonObject entry;
    entry.insert(kClassId, info->classId);
    entry.insert(kClassName, info->className);
    entry.insert(kRootObject, root);
    if (root) {
        if (const COXTMessage *message = objectCast<COXTMessage>(object))
            entry.insert(kParameterWeb, message->parameterWeb());
    }
    // Most derived class first, so that a key a base class writes wins.
    int steps = 0;
    for (const SClassInfo *cls = info; cls && steps < 256; cls = cls->baseClassInfo(), ++steps) {
        for (const SPropertyInfo *property : cls->properties)
            property->writer(*this, entry, object);
    }
    return entry;
}

QJsonValue SJsonWriteContext::writeReference(const COXTObject *object)
{
    if (!object)
        return QUuid().toString();
    const QUuid guid = object->objectGuid();
    if (!written.contains(guid) && object->classInfo()) {
        const_cast<COXTObject *>(object)->beforeSerialize();
        written.insert(guid);
        output.append(buildEntry(object, false));
    }
    return guid.toString();
}

QJsonDocument objectToJsonDocument(const COXTObject *root)
{
    if (!root || !root->classInfo())
        return QJsonDocument();
    const_cast<COXTObject *>(root)->beforeSerialize();
    SJsonWriteContext ctx;
    ctx.written.insert(root->objectGuid());
    const QJsonObject entry = ctx.buildEntry(root, true);
    ctx.output.append(entry);
    return QJsonDocument(ctx.output);
}

void visitObjectGraph(const COXTObject *root, const std::function<void(const COXTObject *)> &visit)
{
    if (!root || !root->classInfo())
        return;
    QSet<QUuid> seen{root->objectGuid()};
    // Depth first without recursion: a deep chain of references cannot
    // exhaust the stack.
    QVector<const COXTObject *> pending{root};
    const SPropertyInfo::Visit meet = [&](const COXTObject *referenced) {
        if (referenced->classInfo() && !seen.contains(referenced->objectGuid())) {
            seen.insert(referenced->objectGuid());
            pending.append(referenced);
        }
    };
    while (!pending.isEmpty()) {
        const COXTObject *object = pending.takeLast();
        visit(object);
        int steps = 0;
        for (const SClassInfo *cls = object->classInfo(); cls && steps < 256; cls = cls->baseClassInfo(), ++steps) {
            for (const SPropertyInfo *property : cls->properties) {
                if (property->references)
                    property->references(object, meet);
            }
        }
    }
}

QByteArray objectToJson(const COXTObject *root)
{
    return objectToJsonDocument(root).toJson(QJsonDocument::Compact);
}

QByteArray objectToJsonIndented(const COXTObject *root)
{
    return objectToJsonDocument(root).toJson(QJsonDocument::Indented);
}

QByteArray objectToJsonBinary(const COXTObject *root)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return objectToJsonDocument(root).toBinaryData();
    QT_WARNING_POP
}

// ------------------------------------------------------------------ reading

void SJsonReadContext::fail(const QString &text)
{
    if (!failed)
        error = text;
    failed = true;
}

void SJsonReadContext::readProperties(COXTObject *object, const QJsonObject &entry)
{
    int steps = 0;
    for (const SClassInfo *cls = object->classInfo(); cls && steps < 256; cls = cls->baseClassInfo(), ++steps) {
        for (const SPropertyInfo *property : cls->properties) {
            if (failed)
                return;
            property->reader(*this, entry, object);
        }
    }
}

void SJsonReadContext::deleteGraph(COXTObject *root)
{
    // The root frees what it owns, and each owned object what it owns in
    // turn; what only shared references reached has no owner to free it.
    objectsRead.remove(root->objectGuid());
    delete root;
    for (COXTObject *object : qAsConst(objectsRead)) {
        if (!owned.contains(object))
            delete object;
    }
    objectsRead.clear();
}

COXTObject *SJsonReadContext::resolveReference(const QJsonValue &value, int expectedClassId, bool owning, bool &ok)
{
    ok = value.isString();
    if (!ok || failed)
        return nullptr;
    const QUuid guid(value.toString());
    if (guid.isNull() || rejected.contains(guid))
        return nullptr;

    COXTObject *object = objectsRead.value(guid, nullptr);
    if (!object) {
        auto it = entries.constFind(guid);
        if (it == entries.constEnd())
            return nullptr;
        const QJsonObject entry = document.at(it.value()).toObject();
        const SClassInfo *info = entryClass(entry);
        if (!info) {
            rejected.insert(guid);
            return nullptr;
        }
        if (depth >= kMaxJsonReferenceDepth) {
            fail(QStringLiteral("references nest deeper than %1 objects").arg(kMaxJsonReferenceDepth));
            return nullptr;
        }
        object = createForReader(info, guid);
        if (!isKindOf(object, expectedClassId)) {
            // The field cannot hold this class: the entry is no object of the graph.
            delete object;
            rejected.insert(guid);
            return nullptr;
        }
        objectsRead.insert(guid, object);
        if (owning)
            owned.insert(object);
        ++depth;
        readProperties(object, entry);
        --depth;
        if (failed) {
            if (owning) {
                objectsRead.remove(guid);
                delete object;
            }
            return nullptr;
        }
        if (flags & ReadCallAfterDeserialize)
            object->afterDeserialize();
        return object;
    }

    if (!isKindOf(object, expectedClassId))
        return nullptr;
    if (owning) {
        // An object has one owner; a second owning reference (or one to the
        // root) would free it twice.
        if (owned.contains(object))
            return nullptr;
        owned.insert(object);
    }
    return object;
}

COXTObject *objectFromJsonDocument(const QJsonDocument &document, int flags, QString *error)
{
    auto failWith = [error](const QString &text) -> COXTObject * {
        if (error)
            *error = text;
        return nullptr;
    };
    if (!document.isArray())
        return failWith(QStringLiteral("the document is not an array of objects"));

    SJsonReadContext ctx;
    ctx.flags = flags;
    ctx.document = document.array();
    if (ctx.document.size() > kMaxJsonDocumentObjects)
        return failWith(QStringLiteral("the document holds more than %1 objects").arg(kMaxJsonDocumentObjects));

    QUuid rootGuid;
    bool haveRoot = false;
    QJsonValue parameterWeb;
    for (int i = 0; i < ctx.document.size(); ++i) {
        const QJsonValue value = ctx.document.at(i);
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        const QJsonValue guidValue = entry.value(kObjectGuid);
        if (!guidValue.isString())
            continue;
        const QUuid guid(guidValue.toString());
        if (ctx.entries.contains(guid))
            continue;
        ctx.entries.insert(guid, i);
        if (entry.contains(kParameterWeb))
            parameterWeb = entry.value(kParameterWeb);
        if (entry.value(kRootObject).toBool()) {
            rootGuid = guid;
            haveRoot = true;
        }
    }
    if (!haveRoot || rootGuid.isNull())
        return failWith(QStringLiteral("the document has no root object"));

    const QJsonObject rootEntry = ctx.document.at(ctx.entries.value(rootGuid)).toObject();
    const SClassInfo *info = entryClass(rootEntry);
    if (!info)
        return failWith(QStringLiteral("the root object's class is unknown"));

    COXTObject *root = createForReader(info, rootGuid);
    ctx.objectsRead.insert(rootGuid, root);
    ctx.owned.insert(root);
    ctx.readProperties(root, rootEntry);
    if (ctx.failed) {
        ctx.deleteGraph(root);
        return failWith(ctx.error);
    }
    if (flags & ReadCallAfterDeserialize)
        root->afterDeserialize();
    if (COXTMessage *message = objectCast<COXTMessage>(root)) {
        if (rootEntry.contains(kParameterWeb) && parameterWeb.isString())
            message->setParameterWeb(parameterWeb.toString());
    }
    return root;
}

COXTObject *objectFromJson(const QByteArray &bytes, int flags, QString *error)
{
    if (bytes.size() > kMaxJsonDocumentBytes) {
        if (error)
            *error = QStringLiteral("the document is larger than %1 bytes").arg(kMaxJsonDocumentBytes);
        return nullptr;
    }
    QString parseError;
    const QJsonDocument document = parseJsonText(bytes, &parseError);
    if (document.isNull()) {
        if (error)
            *error = parseError;
        return nullptr;
    }
    return objectFromJsonDocument(document, flags, error);
}

} // namespace OXTCore
