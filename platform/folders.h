#pragma once

#include <QString>

// The folders the programs keep their data in. Every path of the system that
// Windows took from the registry or from fixed system folders comes from here.
namespace OXTPlatform {

// The service's common application data: OXT_DATA_DIR, else /var/lib/oxt when
// it is writable, else the user's generic data location (a per-user folder of
// the temporary area without a home). Never empty, never the file-system root,
// never a path holding a backslash. A variable that is empty or blank, or names
// the root or a path with a backslash, counts as unset; a relative value is
// taken from the current folder.
QString commonAppDataRoot();
// The system's own data root, /var/lib/oxt (the service unit's state folder).
QString systemDataRoot();
// <common application data>/R-7092/<sub>, e.g. serviceFolder("Configurations").
QString serviceFolder(const QString &sub = QString());

// The manager's %APPDATA%: APPDATA, else the user's generic data location.
QString appDataRoot();
// <%APPDATA%>/R-7092/<sub>, e.g. managerFolder("ManagerData").
QString managerFolder(const QString &sub = QString());

// The public documents folder: OXT_PUBLIC_DOCS, else the common data root.
QString publicDocumentsRoot();

// The user's downloads folder: OXT_DOWNLOADS_DIR, else the desktop's
// download location, else "Downloads" under the user's data location.
QString downloadsFolder();

// A folder of the user's own below the system's temporary folder, for files
// the programs hand to other programs (exports opened with the desktop's
// handler): "oxt-files-<uid>", created with mode 0700 and checked to be a
// real folder of this user that no one else may enter. Empty, with the
// reason, when it cannot be had.
QString privateTempFolder(QString *error = nullptr);

// The running program's file, also before the application object exists;
// empty when the system does not tell.
QString programPath();
// The folder of the running program.
QString programFolder();
// Where logs and journals that belong beside the program go: the program's
// folder when it is writable and not installed under /usr, else the common
// data root.
QString programDataFolder();

// The site's configuration folder: OXT_SITE_DIR, else /etc/oxt. The
// package's programs find the files a site adds (ConfigurationOracle,
// ChannelsColors/) there, where dpkg and the administrator keep them.
QString siteConfigFolder();
// A file or folder a site adds for the programs to read: under the site's
// configuration folder when it is there, else beside the program (a hand
// install or a build keeps it there).
QString siteFilePath(const QString &name);

// Joins path parts with "/" through QDir; backslashes in the second part are
// separators, so parts written the Windows way still nest as folders.
QString joinPath(const QString &a, const QString &b);

} // namespace OXTPlatform
