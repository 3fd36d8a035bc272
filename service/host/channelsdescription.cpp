/*
 * Reads a JSON array of channel records into one process-wide registry that owns them by code.
 * Loading parses the whole file first, then turns each element into a heap record and passes it to
 * the registry, which keeps or deletes it. Loading and clearing both reach the registry through
 * its accessor, so either may be the call that creates it.
 */
#include "channelsdescription.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/folders.h"

namespace OXTServer {

namespace {

CChannelsDescriptionRegistry *s_registry = nullptr;

QString stringOf(const QJsonObject &element, const char *key)
{
    const QJsonValue value = element.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// The record of one array element, or null when it has no numeric Code.
SChannelDescription *descriptionFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return nullptr;
    const QJsonObject element = value.toObject();
    const QJsonValue code = element.value(QLatin1String("Code"));
    if (!code.isDouble())
        return nullptr;
    auto *description = new SChannelDescription;
    // A number that is not whole gives the default: 12.5 is stored under code 0.
    description->code = code.toInt(0);
    description->Name = stringOf(element, "Name");
    description->Symbol = stringOf(element, "Symbol");
    description->Measure = stringOf(element, "Measure");
    return description;
}

QJsonArray readDictionaryArray(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QByteArray bytes = file.readAll();
    file.close();
    // The round trip through QString replaces invalid UTF-8, so one bad byte in a name does not
    // make the parser reject the whole dictionary.
    const QJsonDocument document = QJsonDocument::fromJson(QString::fromUtf8(bytes).toUtf8());
    return document.isArray() ? document.array() : QJsonArray();
}

} // namespace

CChannelsDescriptionRegistry::~CChannelsDescriptionRegistry() { clear(); }

bool CChannelsDescriptionRegistry::insert(SChannelDescription *description)
{
    if (!description)
        return false;
    // The key is unsigned, so a code of -1 is held under 4294967295.
    const quint32 code = quint32(description->code);
    if (m_descriptions.contains(code)) {
        // The record is freed here, so the caller must not use its pointer after a false result.
        delete description;
        return false;
    }
    m_descriptions.insert(code, description);
    return true;
}

void CChannelsDescriptionRegistry::clear()
{
    qDeleteAll(m_descriptions);
    m_descriptions.clear();
}

CChannelsDescriptionRegistry *channelsDescriptionRegistry()
{
    if (!s_registry)
        s_registry = new CChannelsDescriptionRegistry;
    return s_registry;
}

void loadChannelsDescriptionFile(const QString &path)
{
    const QJsonArray elements = readDictionaryArray(path);
    CChannelsDescriptionRegistry *registry = channelsDescriptionRegistry();
    // Elements without a usable record arrive as null, which insert ignores.
    for (const QJsonValue &value : elements)
        registry->insert(descriptionFromJson(value));
}

void clearChannelsDescription()
{
    channelsDescriptionRegistry()->clear();
}

void releaseChannelsDescriptionRegistry()
{
    delete s_registry;
    // Without the reset the accessor would hand out the deleted registry.
    s_registry = nullptr;
}

QString channelsDescriptionFilePath()
{
    return OXTPlatform::joinPath(OXTPlatform::programFolder(),
                                 QStringLiteral("ChannelsDescription/KVT80ChannelsDescription_ru"));
}

} // namespace OXTServer
