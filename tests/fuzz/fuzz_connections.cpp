// The manager's Connections file as it finds it on disk: loaded into the
// connection holder; what loads is saved, loaded and saved again to the same
// bytes.

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "connectionholder.h"
#include "connectionsettings.h"
#include "fuzzsupport.h"
#include "model/jsongraph.h"

using namespace OXTCore;
using namespace OXTClient;
using OXTClient::CClientConnectionHolder;

namespace {

// Each input is written to the private folder as Connections, then passed twice through load and
// save: Connections gives Connections.1, and that gives Connections.2. The two saved files are
// compared with each other, not with the input, so whatever the first load drops or rewrites is no
// failure. Both documents lose their passwords before the comparison.
QString pathOf(const char *name)
{
    return QDir(OXTFuzz::dataRoot()).filePath(QString::fromLatin1(name));
}

// Ends each pass by destroying the holder, so the second load does not run on the instance that
// served the first. The result is read from disk and is empty when the file cannot be opened.
QByteArray loadAndSave(const QString &from, const QString &to)
{
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    holder->loadConnections(from);
    holder->saveConnections(to);
    CClientConnectionHolder::destroyInstance();
    return OXTFuzz::readFile(to);
}

// Password texts are sealed afresh on every save: compared without them.
QJsonValue withoutPasswords(const QJsonValue &value)
{
    if (value.isArray()) {
        QJsonArray array;
        // Items keep their order, so connections that change places still count as a difference.
        for (const QJsonValue &item : value.toArray())
            array.append(withoutPasswords(item));
        return array;
    }
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    object.remove(QStringLiteral("Password"));
    // Values are replaced through the iterator while the keys stay as they are, so the iterator
    // remains valid.
    for (auto it = object.begin(); it != object.end(); ++it)
        it.value() = withoutPasswords(it.value());
    return object;
}

// Parsing and writing again also evens out spacing and key order, since QJsonObject keeps its keys
// sorted. Text that does not parse is compared as an empty object.
QByteArray withoutPasswords(const QByteArray &document)
{
    const QJsonDocument parsed = QJsonDocument::fromJson(document);
    const QJsonValue value = parsed.isArray() ? QJsonValue(parsed.array()) : QJsonValue(parsed.object());
    const QJsonValue stripped = withoutPasswords(value);
    return stripped.isArray() ? QJsonDocument(stripped.toArray()).toJson() : QJsonDocument(stripped.toObject()).toJson();
}

} // namespace

void fuzzInitialize() {}

void fuzzOne(const QByteArray &input)
{
    const QString file = pathOf("Connections");
    if (!OXTFuzz::writeFile(file, input))
        return;
    const QByteArray first = loadAndSave(file, pathOf("Connections.1"));
    if (first.isEmpty())
        return;
    const QByteArray second = loadAndSave(pathOf("Connections.1"), pathOf("Connections.2"));
    if (withoutPasswords(first) != withoutPasswords(second))
        OXTFuzz::fail("saved connections changed on the way back", input);
}

QList<QByteArray> fuzzSeeds()
{
    COXTConnectionHolderCore core;
    auto *record = new COXTConnectionCore;
    record->setName(QStringLiteral("Crew 4 server"));
    record->setHost(QStringLiteral("127.0.0.1"));
    record->setPort(34567);
    record->setLogin(QStringLiteral("operator"));
    core.insertConnection(record->objectGuid(), record);
    // Sets only a name, so the seeds also hold a connection with its other fields left at their
    // defaults.
    auto *second = new COXTConnectionCore;
    second->setName(QStringLiteral("Reserve"));
    core.insertConnection(second->objectGuid(), second);
    return {objectToJsonIndented(&core), objectToJson(&core), QByteArray("[]"), QByteArray("{}")};
}
