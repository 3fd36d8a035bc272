/*
 * Supplies the steps that surround the manager's event loop. Before it come the translators with
 * the matching default locale, the meta-type names for queued signals, and the paths and account
 * read from disk; after it comes the release of the process-wide objects. The functions share no
 * variables: what they leave behind lies in Qt's application-wide state or in the settings file,
 * which the two functions for the local account both open. installTranslators and
 * translationsFolder need the application object to exist already.
 */
#include "managerstartup.h"

#include "devices/deviceactionsfunctions.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSettings>
#include <QLocale>
#include <QTranslator>
#include <QUuid>
#include <QVector>

#include "archive/dbarchiveinfo.h"
#include "connectionholder.h"
#include "clientshareddata.h"
#include "kernels/kerneltask.h"
#include "mainform.h"
#include "model/accountoperations.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/devicetypes.h"
#include "model/interactionaccountregistry.h"
#include "model/kernelinfo.h"
#include "model/mediainfo.h"
#include "model/message.h"
#include "model/object.h"
#include "model/objectregistry.h"
#include "model/processenvironment.h"
#include "platform/folders.h"
#include "platform/translations.h"
#include "state/channelscolors.h"
#include "state/deviceicons.h"
#include "state/frontsystemsregistry.h"
#include "state/graphicssingleton.h"
#include "widgets/colorgenerator.h"

namespace OXTGui {

QString managerWindowTitle()
{
    return QStringLiteral("OXT Менеджер") + QLatin1Char(' ') + QStringLiteral("3.0.153.1");
}

QString translationsFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Translations/");
}

// The result has three entries whatever was loaded, so the caller can delete them all and may rely
// on their positions. With OXT_MANAGER_LANGUAGE set to " EN " the value is trimmed and lowered to
// "en": no file is read, nothing is installed, three empty translators come back and the default
// locale becomes English.
QList<QTranslator *> installTranslators(const QString &folder)
{
    // OXT_MANAGER_LANGUAGE=en runs the program in English beside its translations.
    const bool english = qEnvironmentVariable("OXT_MANAGER_LANGUAGE").trimmed().toLower() == QLatin1String("en");
    QList<QTranslator *> translators;
    QList<bool> loaded;
    for (const char *name : {"qt_ru", "oxtmanager_ru", "oxtcore_ru"}) {
        auto *translator = new QTranslator;
        // The outcome is stored at the same index as its translator, because installing happens
        // later and in another order.
        loaded.append(!english && OXTPlatform::loadTranslation(*translator, QLatin1String(name), folder));
        translators.append(translator);
    }
    // The translator installed last answers first. The manager's own texts
    // come before the core's: a title the core also translates, under
    // another comment, keeps the manager's wording ("Field" of the devices
    // tab's header breaks where the core's does not).
    for (int index : {0, 2, 1}) {
        // The indexes refer to the name list above: 0, 2, 1 installs qt_ru, then oxtcore_ru, then
        // oxtmanager_ru. Reordering that list means changing these indexes and the at(1) that
        // picks the locale below.
        if (loaded.at(index))
            QCoreApplication::installTranslator(translators.at(index));
    }
    // Dates, month names and numbers in the widgets, and the built-in map's
    // names, follow the program's language: a Russian program shows
    // "17.12.2026", not "17 Dec 2026", an English one not the other way.
    if (!translators.at(1)->isEmpty())
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    else
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    return translators;
}

// The model's classes are not copyable: their pointers travel in signals.
void registerMetaTypes()
{
    // Qt looks up a queued argument by the type name as the signal spells it, so these strings
    // must match that spelling, here without the namespace. A queued connection with an
    // unregistered argument type cannot be made.
    qRegisterMetaType<OXTCore::COXTMessage *>("COXTMessage*");
    qRegisterMetaType<QHostAddress>("QHostAddress");
    qRegisterMetaType<QList<QString>>("QList<QString>");
    qRegisterMetaType<QVector<OXTCore::CKernelResponce *>>("QVector<CKernelResponce*>");
    qRegisterMetaType<OXTCore::EKernelType>("EKernelType");
    qRegisterMetaType<QVector<QPointF>>("QVector<QPointF>");
    qRegisterMetaType<OXTCore::EKVT80CodeType>("EKVT80CodeType");
    qRegisterMetaType<QList<OXTCore::COXTDBKVT80ArchiveCodesInfo *>>("QList<COXTDBKVT80ArchiveCodesInfo*>");
    qRegisterMetaType<OXTCore::TMapKVT80CodeTypeString>("TMapKVT80CodeTypeString");
    qRegisterMetaType<OXTCore::COXTDBKVT80ArchiveChannelsInfo *>("COXTDBKVT80ArchiveChannelsInfo*");
    qRegisterMetaType<OXTCore::EDeviceType>("EDeviceType");
    qRegisterMetaType<QList<QPointF>>("QList<QPointF>");
    qRegisterMetaType<QList<QUuid>>("QList<QUuid>");
    qRegisterMetaType<OXTCore::COXTMediaInfo *>("COXTMediaInfo*");
    qRegisterMetaType<QList<QPoint>>("QList<QPoint>");
    // Registration alone does not let a QVariant holding this list be written to a QDataStream or
    // QSettings; the stream operators do.
    qRegisterMetaTypeStreamOperators<QList<QPoint>>("QList<QPoint>");
}

// Call it once nothing uses these objects any more. A new entry belongs before whatever its
// destructor still needs; the class registry goes last.
void releaseSingletons()
{
    OXTGui::CChannelsColorsSingleton::destroy();
    ::CColorGenerator::destroyInstance();
    OXTClient::CClientConnectionHolder::destroyInstance();
    OXTCore::CInteractionAccountRegistry::destroy();
    OXTCore::COperationHolder::destroyInstance();
    OXTClient::CClientSharedDataStorageHolder::destroyInstance();
    CGraphicsSingleton::destroyInstance();
    OXTCore::CSystemSingleton::destroyInstance();
    OXTGui::CFrontSystemsRegistry::destroy();
    OXTGui::CDeviceIconsSingleton::destroy();
    OXTClient::CClientDbRequestIdGenerator::destroyInstance();
    OXTCore::CObjectRegistry::destroy();
    OXTCore::destroyProcessEnvironment();
    OXTGui::CDeviceActionsFunctions::destroyInstance();
    OXTCore::destroyClassRegistry();
}

QString connectionsFilePath()
{
    return OXTPlatform::joinPath(OXTPlatform::managerFolder(QStringLiteral("ManagerData")),
                                 QStringLiteral("Connections"));
}

// The defaults stand in for missing keys only: without a Login entry the login is "admin", but an
// entry that is present and empty gives an empty login.
SLocalConnectionAccount readLocalConnectionAccount()
{
    QSettings settings(COXTManagerMainForm::settingsFilePath(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("LocalConnection"));
    SLocalConnectionAccount account;
    account.login = settings.value(QStringLiteral("Login"), QStringLiteral("admin")).toString();
    account.password = settings.value(QStringLiteral("Password")).toString();
    return account;
}

// Removes the same entry that readLocalConnectionAccount reads and leaves the login in place.
// Settings without a password are left unchanged, so calling it again does no harm.
void dropLocalConnectionPassword()
{
    QSettings settings(COXTManagerMainForm::settingsFilePath(), QSettings::IniFormat);
    if (settings.contains(QStringLiteral("LocalConnection/Password")))
        settings.remove(QStringLiteral("LocalConnection/Password"));
}

} // namespace OXTGui
