#pragma once

#include <QList>
#include <QString>

class QTranslator;

namespace OXTGui {

// "OXT Менеджер 3.0.153.1", whatever the translation.
QString managerWindowTitle();

// "<program folder>/Translations/".
QString translationsFolder();
// qt_ru (from Qt's own folder, else that folder), oxtmanager_ru and
// oxtcore_ru from that folder, in that order; each one that loads is
// installed. The caller deletes them, last first, after
// the event loop.
QList<QTranslator *> installTranslators(const QString &folder);

// The names queued signals of the manager carry.
void registerMetaTypes();

// Releases the process-wide objects after the event loop, in a fixed order;
// one that was never made is skipped.
void releaseSingletons();

// "<%APPDATA%>/R-7092/ManagerData/Connections".
QString connectionsFilePath();

// The account the "Local connection" is made for: the manager's settings
// "LocalConnection"/"Login" (default "admin", the service's built-in
// administrator) and "LocalConnection"/"Password" (default empty). A
// password found there is dropped from the settings file once the
// Connections file holds it, protected, so that it stays only there.
struct SLocalConnectionAccount
{
    QString login;
    QString password;
};
SLocalConnectionAccount readLocalConnectionAccount();
void dropLocalConnectionPassword();

} // namespace OXTGui
