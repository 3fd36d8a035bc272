#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <functional>

// Building test projects and spoiling the documents they are sent in: a
// directory entry with its name and code, and edits of one object's entry
// in a message's JSON text, as a faulty peer would send it.
namespace OXTTest {

template <class T>
T *named(const QString &name, const QString &code)
{
    auto *object = new T;
    object->setName(name);
    object->setCode(code);
    return object;
}

// The entry of the object, changed by edit.
inline void editEntry(QJsonArray &document, const QUuid &guid, const std::function<void(QJsonObject &)> &edit)
{
    for (int i = 0; i < document.size(); ++i) {
        QJsonObject entry = document.at(i).toObject();
        if (QUuid(entry.value(QStringLiteral("ObjectGuid")).toString()) != guid)
            continue;
        edit(entry);
        document[i] = entry;
    }
}

// One more key and value in a map of the object's entry.
inline void appendPair(QJsonArray &document, const QUuid &owner, const QString &map, const QUuid &key,
                       const QUuid &value)
{
    editEntry(document, owner, [&](QJsonObject &entry) {
        QJsonArray pairs = entry.value(map).toArray();
        pairs.append(QJsonObject{{QStringLiteral("Key"), key.toString()}, {QStringLiteral("Value"), value.toString()}});
        entry.insert(map, pairs);
    });
}

} // namespace OXTTest
