#include "translations.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace OXTPlatform {

QString qtTranslationsFolder()
{
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
}

bool loadTranslation(QTranslator &translator, const QString &name, const QString &folder)
{
    // Qt's catalogues belong to Qt's package: no copy of them beside the programs.
    if (name.startsWith(QLatin1String("qt_")) && translator.load(name, qtTranslationsFolder(), QString(), QString()))
        return true;
    return translator.load(name, folder, QString(), QString());
}

} // namespace OXTPlatform
