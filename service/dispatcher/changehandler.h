#pragma once

#include <QList>
#include <QSet>
#include <QVariant>

#include "dispatcher/changepermissions.h"
#include "dispatcher/dispatcherhandler.h"

namespace OXTCore {
class COXTChangeInfo;
class COXTGeoObjectsHolder;
class COXTObject;
class COXTSystem;
} // namespace OXTCore

namespace OXTServer {

// Object changes (code 4) and what each applied change means for the running
// service; the configuration backup on request (63).
class CChangeHandler : public CDispatcherHandler
{
public:
    // Account passwords one change message may set: each costs a slow hash.
    static constexpr int MaxPasswordRecordsPerMessage = 4;

    using CDispatcherHandler::CDispatcherHandler;

    THandler handlerFor(int code) override;

private:
    void processChange(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    // True when the message carries account passwords: it is refused when
    // it carries too many, and otherwise applied once they are hashed.
    bool hashPasswordsAside(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    // Only the account password records among hashedPasswords are applied.
    void applyChange(const QUuid &interactionGuid, OXTCore::COXTMessage *message,
                     const QSet<const OXTCore::COXTObject *> &hashedPasswords);
    void processMakeBackup(const OXTCore::COXTMessage *message);
    // False when the records could not be made durable.
    static bool journalAppliedChanges(const OXTCore::COXTMessage *message, const QList<QVariant> &oldValues);
    void dropForbiddenGeoCodes(OXTCore::COXTMessage *message, const OXTCore::COXTGeoObjectsHolder *holder);
    void dropUnpermittedChanges(OXTCore::COXTMessage *message, const CChangePermissions &permissions,
                                const QSet<const OXTCore::COXTObject *> &hashedPasswords);
    void followUpChange(const OXTCore::COXTChangeInfo *change, const QVariant &oldValue,
                        const CChangePermissions &permissions, TSerialChanges &serialChanges);
    void followUpSerialChanges(const TSerialChanges &serialChanges);
    void broadcastAppliedChanges(const OXTCore::COXTMessage *message, const QList<QVariant> &oldValues,
                                 const CChangePermissions &permissions);
    void onInterviewInfoChanged(int offset, const QVariant &value, const QVariant &additionalInfo);
    void onSerialNumberChanged(OXTCore::COXTSystem *system, const QUuid &changedGuid, int offset,
                               const QVariant &value, const QVariant &oldValue, const QVariant &additionalInfo,
                               TSerialChanges &serialChanges);
    void onTcpConnectionInfoChanged(OXTCore::COXTSystem *system, int offset, const QVariant &value,
                                    const QVariant &oldValue, const QVariant &additionalInfo);
    void onServerSettingsChanged(bool settingsPresent, int offset, const QVariant &value);
};

} // namespace OXTServer
