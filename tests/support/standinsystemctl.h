#pragma once

// A systemctl of the test's own, first on PATH, since CI has no systemd: the
// script is written executable into the folder, and OXT_TEST_SYSTEMCTL_LOG
// names <folder>/calls for the script to record its arguments in.

#include <QDir>
#include <QFile>
#include <QString>

inline bool installStandInSystemctl(const QString &folder, const char *script)
{
    QFile file(QDir(folder).filePath(QStringLiteral("systemctl")));
    if (!file.open(QIODevice::WriteOnly) || file.write(script) < 0)
        return false;
    file.close();
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return false;
    qputenv("PATH", folder.toUtf8() + ':' + qgetenv("PATH"));
    qputenv("OXT_TEST_SYSTEMCTL_LOG", QDir(folder).filePath(QStringLiteral("calls")).toUtf8());
    return true;
}
