#pragma once

#include <QHash>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUuid>

#include "dispatcher/accounteditrules.h"

namespace OXTCore {
class COXTChangeInfo;
class COXTDevice;
class COXTDeviceHolder;
class COXTGeoObjectsHolder;
class COXTObject;
class COXTSystem;
} // namespace OXTCore

namespace OXTServer {

// Device GUID -> (serial number before the message, after it), as 64-bit values.
using TSerialChanges = QMap<QUuid, QPair<quint64, quint64>>;

// What the change records of one code-4 message may touch. A record is
// applied only to an object of the project tree (a device and its members,
// the directories, the accounts, the server settings), through a property
// that its class lets change records set, and only when the sender's account
// holds the right that editing it needs. Built and used under the storage's
// write lock.
class CChangePermissions
{
public:
    enum EArea { AreaNone, AreaDevice, AreaDirectory, AreaAccount, AreaSettings };

    // Indexes the live project's directories, accounts and settings; the
    // devices' trees as the records need them. senderAccountGuid: the
    // account logged in on the sending interaction.
    CChangePermissions(const QUuid &interactionGuid, const QUuid &senderAccountGuid);

    bool allows(const OXTCore::COXTChangeInfo *change) const;
    EArea area(const QUuid &objectGuid) const;
    // The device whose tree holds the object; null for other objects.
    QUuid owningDevice(const QUuid &objectGuid) const;
    // For an object of the organisation tree: true, with the subdivision it
    // lies in (null at the top level); false for the places and the rest.
    bool organisationSubdivision(const QUuid &objectGuid, QUuid &subdivisionGuid) const;

    static bool isAccountPasswordChange(const OXTCore::COXTChangeInfo *change);
    // An absolute path at or below the service's data root (links resolved
    // where they exist); a storage folder may not leave it.
    static bool isInsideDataRoot(const QString &path);
    // A change of the database's or the media archive's folder: stored
    // cleaned (cleanStorageFolder), as every later check takes it.
    static bool isStorageFolderChange(const OXTCore::COXTChangeInfo *change);
    // The server settings' periods that run as timers.
    static bool isTimerPeriodChange(const OXTCore::COXTChangeInfo *change);

private:
    void indexTree(const OXTCore::COXTObject *root, EArea area, const QUuid &deviceGuid = QUuid()) const;
    void resolve(const QUuid &objectGuid, const QUuid &deviceHint = QUuid()) const;
    bool indexDevice(const OXTCore::COXTDevice *device) const;
    bool hasRight(int right) const;
    bool consistentWithTarget(const OXTCore::COXTChangeInfo *change, const OXTCore::COXTObject *target) const;
    bool allowsDeviceChange(const OXTCore::COXTChangeInfo *change, const OXTCore::COXTObject *target) const;
    bool allowsAccountChange(const OXTCore::COXTChangeInfo *change, const OXTCore::COXTObject *target) const;
    bool allowsSettingsChange(const OXTCore::COXTChangeInfo *change) const;
    bool allowsDirectoryChange(const OXTCore::COXTChangeInfo *change) const;

    QUuid m_interactionGuid;
    QUuid m_scopeGuid;
    // Filled as records are looked at.
    mutable QHash<QUuid, EArea> m_areas;
    mutable QHash<QUuid, QUuid> m_owningDevices;
    const OXTCore::COXTDeviceHolder *m_devices = nullptr;
    mutable QSet<QUuid> m_indexedDevices;
    mutable bool m_allDevicesIndexed = false;
    // Objects of the organisation tree -> the subdivision they lie in.
    QHash<QUuid, QUuid> m_organisation;
    CAccountEditRules m_accountRules;
    // Logins given by the records allowed so far: one message cannot give
    // two accounts the same new login.
    mutable QSet<QString> m_claimedLogins;
};

} // namespace OXTServer
