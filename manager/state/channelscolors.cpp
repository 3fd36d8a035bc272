/*
 * Reads colour dictionaries from JSON files and answers which colour a channel has, by name or by
 * symbol. The singleton's constructor runs loadFile on each file of the folder, which fills one
 * table per language in the holder; both lookups then go through lookUp over those tables. The
 * files are not read again until destroy() is called and instance() builds a new object. The
 * tables also register their fields with the object model.
 */
#include "channelscolors.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "jsonfile.h"
#include "model/properties.h"
#include "platform/folders.h"

namespace OXTGui {

using namespace OXTCore;

CChannelsColorsSingleton *CChannelsColorsSingleton::s_instance = nullptr;

// ------------------------------------------------------------ one table

void COXTChannelsColors::createClassInfo()
{
    using C = COXTChannelsColors;
    SClassInfo *info = newClassInfo<C>("COXTChannelsColors");
    addProperty(info, "LanguageName", 1, &C::m_languageName, EChange::No);
    addProperty(info, "LanguageShortName", 2, &C::m_languageShortName, EChange::No);
    addProperty(info, "ChannelsColorsByNames", 3, &C::m_channelsColorsByNames, EChange::No);
    addProperty(info, "ChannelsColorsBySymbols", 4, &C::m_channelsColorsBySymbols, EChange::No);
    registerClassInfo(info);
}

// ------------------------------------------------------------ the holder

COXTChannelsColorsHolder::~COXTChannelsColorsHolder()
{
    // The map holds plain pointers, so the tables have to be freed here.
    qDeleteAll(m_channelsColors);
}

COXTChannelsColors *COXTChannelsColorsHolder::getChannelsColors(const QString &languageName) const
{
    return m_channelsColors.value(languageName, nullptr);
}

void COXTChannelsColorsHolder::addChannelsColors(COXTChannelsColors *table)
{
    if (!table)
        return;
    // Adding the table that is already held must not delete it, or the map would keep a dangling
    // pointer.
    COXTChannelsColors *previous = m_channelsColors.value(table->languageName(), nullptr);
    if (previous != table)
        delete previous;
    // The key is the language name at this moment. Renaming a table later does not move it, so the
    // name has to be set before the table is added.
    m_channelsColors.insert(table->languageName(), table);
}

void COXTChannelsColorsHolder::createClassInfo()
{
    // Registers the class without properties; the map of tables is not among the described fields.
    registerClassInfo(newClassInfo<COXTChannelsColorsHolder>("COXTChannelsColorsHolder"));
}

// --------------------------------------------------------- the singleton

CChannelsColorsSingleton *CChannelsColorsSingleton::instance()
{
    if (!s_instance)
        s_instance = new CChannelsColorsSingleton(colorsFolder());
    return s_instance;
}

void CChannelsColorsSingleton::destroy()
{
    // Deleting the singleton also frees its tables through the holder, so table pointers taken
    // earlier become invalid.
    delete s_instance;
    s_instance = nullptr;
}

QString CChannelsColorsSingleton::colorsFolder()
{
    return OXTPlatform::siteFilePath(QStringLiteral("ChannelsColors"));
}

CChannelsColorsSingleton::CChannelsColorsSingleton(const QString &folder)
{
    const QDir dir(folder);
    // The empty name needs its own test: QDir takes an empty path as the current directory, whose
    // files would then be read.
    if (folder.isEmpty() || !dir.exists())
        return;
    // The order matters, because the first file of a language sets its short name and a later one
    // overrides colours of the same channel.
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files, QDir::Name))
        loadFile(file.absoluteFilePath());
}

void CChannelsColorsSingleton::loadFile(const QString &path)
{
    QByteArray bytes;
    if (!readJsonFileBytes(path, bytes))
        return;
    // Broken JSON gives a null document, which the isObject test turns away.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return;
    const QJsonObject root = document.object();
    const QJsonValue languageName = root.value(QLatin1String("LanguageName"));
    if (!languageName.isString())
        return;
    const QJsonValue shortName = root.value(QLatin1String("LanguageShortName"));
    // Everything that can refuse the file is checked before a table is made, so a refused file
    // leaves no empty table behind. An empty "Values" array is accepted and does create one.
    const QJsonValue values = root.value(QLatin1String("Values"));
    if (!values.isArray())
        return;

    // A later file of the same language adds to the table of the first one,
    // whose short name stays.
    COXTChannelsColors *table = m_holder.getChannelsColors(languageName.toString());
    if (!table) {
        table = new COXTChannelsColors;
        table->setLanguageName(languageName.toString());
        table->setLanguageShortName(shortName.isString() ? shortName.toString() : QString());
        m_holder.addChannelsColors(table);
    }

    for (const QJsonValue &item : values.toArray()) {
        const QJsonObject element = item.toObject();
        const QJsonValue name = element.value(QLatin1String("Name"));
        const QJsonValue colorText = element.value(QLatin1String("Color"));
        // One bad entry is skipped and the rest of the file still counts. toObject gives an empty
        // object for an item of another type, so reading the fields above is harmless.
        if (!item.isObject() || !name.isString() || !colorText.isString())
            continue;
        // A text that names no colour still gives the channel one: red.
        QColor color(colorText.toString());
        if (!color.isValid())
            color = QColor(QStringLiteral("#FF0000"));
        // insert replaces an existing entry: if a channel is listed as "#00FF00" and later as
        // "#0000FF", the second colour stays.
        table->channelsColorsByNames().insert(name.toString(), color);
        // The symbol is optional; without one the channel can be found by name only. Channels
        // sharing a symbol share one entry, and the last one read sets its colour.
        const QJsonValue symbol = element.value(QLatin1String("Symbol"));
        if (symbol.isString())
            table->channelsColorsBySymbols().insert(symbol.toString(), color);
    }
}

// QMap walks its keys in ascending order, so with tables "English" and "German" both holding the
// key, the English colour wins whatever the file order was. A missing key yields a default QColor,
// which is invalid, and the search goes on to the next table.
QColor CChannelsColorsSingleton::lookUp(const QString &key, bool bySymbol) const
{
    for (const COXTChannelsColors *table : m_holder.channelsColors()) {
        if (!table)
            continue;
        const QMap<QString, QColor> &colors = bySymbol ? table->channelsColorsBySymbols() : table->channelsColorsByNames();
        const QColor color = colors.value(key);
        if (color.isValid())
            return color;
    }
    return QColor();
}

QColor CChannelsColorsSingleton::colorByName(const QString &name) const
{
    return lookUp(name, false);
}

QColor CChannelsColorsSingleton::colorBySymbol(const QString &symbol) const
{
    return lookUp(symbol, true);
}

OXT_REGISTER_CLASS(COXTChannelsColors)
OXT_REGISTER_CLASS(COXTChannelsColorsHolder)

} // namespace OXTGui
