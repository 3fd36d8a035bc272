#pragma once

// Where a test finds what the build left beside the programs, whether CTest
// started it (OXT_BINARY_DIR set) or someone ran it by hand: tests land in
// <build>/tests/bin, the programs and their Translations in <build>/bin.

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace OXTTest {

inline QString builtFolder()
{
    const QString given = qEnvironmentVariable("OXT_BINARY_DIR");
    if (!given.isEmpty())
        return given;
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../..")).absolutePath();
}

// <build>/bin/Translations, without a trailing slash.
inline QString builtTranslationsFolder()
{
    return builtFolder() + QStringLiteral("/bin/Translations");
}

} // namespace OXTTest
