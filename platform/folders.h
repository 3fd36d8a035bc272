#pragma once

#include <QString>

// The folders the programs keep their data in. Every path of the system that
// Windows took from the registry or from fixed system folders comes from here.
namespace OXTPlatform {

// The service's common application data: OXT_DATA_DIR, else /var/lib/oxt when
// it is writable, else the user's generic data location. Never empty and
// never the file-system root.
QString commonAppDataRoot();
// <common application data>/R-7092/<sub>, e.g. serviceFolder("Configurations").
QString serviceFolder(const QString &sub = QString());

// The manager's %APPDATA%: APPDATA, else the user's generic data location.
QString appDataRoot();
// <%APPDATA%>/R-7092/<sub>, e.g. managerFolder("ManagerData").
QString managerFolder(const QString &sub = QString());

// The public documents folder: OXT_PUBLIC_DOCS, else the common data root.
QString publicDocumentsRoot();

// The folder of the running program.
QString programFolder();
// Where logs and journals that belong beside the program go: the program's
// folder when it is writable, else the common data root.
QString programDataFolder();

// Joins path parts with "/" through QDir, whatever the parts hold.
QString joinPath(const QString &a, const QString &b);

} // namespace OXTPlatform
