#pragma once

// Where a test finds what the build left beside the programs, and the
// checkout it was built from, whether CTest started it (OXT_BINARY_DIR and
// OXT_SOURCE_DIR set) or someone ran it by hand: tests land in
// <build>/tests/bin, the programs and their Translations in <build>/bin.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

namespace OXTTest {

inline QString builtFolder()
{
    const QString given = qEnvironmentVariable("OXT_BINARY_DIR");
    if (!given.isEmpty())
        return given;
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../..")).absolutePath();
}

// The checkout the build folder was made from: OXT_SOURCE_DIR, or else the
// source folder the build's CMakeCache.txt names.
inline QString sourceFolder()
{
    const QString given = qEnvironmentVariable("OXT_SOURCE_DIR");
    if (!given.isEmpty())
        return given;
    QFile cache(builtFolder() + QStringLiteral("/CMakeCache.txt"));
    if (!cache.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    const QByteArray key("CMAKE_HOME_DIRECTORY:INTERNAL=");
    while (!cache.atEnd()) {
        const QByteArray line = cache.readLine().trimmed();
        if (line.startsWith(key))
            return QFile::decodeName(line.mid(key.size()));
    }
    return QString();
}

// <build>/bin/Translations, without a trailing slash.
inline QString builtTranslationsFolder()
{
    return builtFolder() + QStringLiteral("/bin/Translations");
}

} // namespace OXTTest
