#pragma once

// Fixed curve colours per channel, so that one channel looks the same in every
// chart, trend and archive window. They come from read-only dictionaries in
// the "ChannelsColors" folder beside the program, one file per language of
// channel names, read once on first use. GUI thread only.

#include <QColor>
#include <QMap>
#include <QString>

#include "model/object.h"

namespace OXTGui {

// One language's colours, by exact channel name and by exact symbol.
class COXTChannelsColors : public OXTCore::COXTObject
{
    OXT_OBJECT(COXTChannelsColors, 51, 1)

public:
    QString languageName() const { return m_languageName; }
    void setLanguageName(const QString &name) { m_languageName = name; }
    QString languageShortName() const { return m_languageShortName; }
    void setLanguageShortName(const QString &name) { m_languageShortName = name; }

    const QMap<QString, QColor> &channelsColorsByNames() const { return m_channelsColorsByNames; }
    QMap<QString, QColor> &channelsColorsByNames() { return m_channelsColorsByNames; }
    const QMap<QString, QColor> &channelsColorsBySymbols() const { return m_channelsColorsBySymbols; }
    QMap<QString, QColor> &channelsColorsBySymbols() { return m_channelsColorsBySymbols; }

private:
    QString m_languageName;
    QString m_languageShortName;
    QMap<QString, QColor> m_channelsColorsByNames;
    QMap<QString, QColor> m_channelsColorsBySymbols;
};

// The tables of every language, by language name. Owns them.
class COXTChannelsColorsHolder : public OXTCore::COXTObject
{
    OXT_OBJECT(COXTChannelsColorsHolder, 72, 1)

public:
    ~COXTChannelsColorsHolder() override;

    const QMap<QString, COXTChannelsColors *> &channelsColors() const { return m_channelsColors; }
    // The table of that language, or null.
    COXTChannelsColors *getChannelsColors(const QString &languageName) const;
    // Takes ownership under the table's language name; a different table
    // held under that name is deleted.
    void addChannelsColors(COXTChannelsColors *table);

private:
    QMap<QString, COXTChannelsColors *> m_channelsColors;
};

class CChannelsColorsSingleton
{
public:
    // Reads the "ChannelsColors" folder beside the program on first use
    // (GUI thread, no lock).
    static CChannelsColorsSingleton *instance();
    static void destroy();

    // The tables of the dictionary files of that folder, read in file-name
    // order; a missing folder gives no tables.
    explicit CChannelsColorsSingleton(const QString &folder);
    CChannelsColorsSingleton(const CChannelsColorsSingleton &) = delete;
    CChannelsColorsSingleton &operator=(const CChannelsColorsSingleton &) = delete;

    // The colour of the channel of exactly that name (or symbol), from the
    // first table in language-name order that has a valid one; invalid when
    // none has.
    QColor colorByName(const QString &name) const;
    QColor colorBySymbol(const QString &symbol) const;

    const COXTChannelsColorsHolder &holder() const { return m_holder; }

    // The site's "ChannelsColors" folder (/etc/oxt/ChannelsColors) when there
    // is one, else "<program folder>/ChannelsColors".
    static QString colorsFolder();

private:
    // Merges one dictionary file into the tables; a file that cannot be used
    // adds nothing.
    void loadFile(const QString &path);
    QColor lookUp(const QString &key, bool bySymbol) const;

    COXTChannelsColorsHolder m_holder;

    static CChannelsColorsSingleton *s_instance;
};

} // namespace OXTGui
