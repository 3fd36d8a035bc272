#pragma once

#include <QString>

class QTranslator;

namespace OXTPlatform {

// Qt's own translations folder (QLibraryInfo::TranslationsPath), where
// Debian's qttranslations5-l10n puts qt_ru and the module catalogues it names.
QString qtTranslationsFolder();

// Loads the catalogue name into translator: Qt's own ("qt_…") from Qt's
// folder first, then, as every one of ours, from folder (a program's
// "Translations/"); the suffix and search delimiters are the translator's
// defaults. False when neither has it.
bool loadTranslation(QTranslator &translator, const QString &name, const QString &folder);

} // namespace OXTPlatform
