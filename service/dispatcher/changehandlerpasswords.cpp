// Account passwords in change records: each costs a slow hash, so a message
// carries a few at most, and they are hashed off the dispatcher's thread
// before the change takes the storage's lock.

#include "changehandler.h"

#include <QReadLocker>
#include <QReadWriteLock>

#include <memory>

#include "model/changeinfo.h"
#include "model/logger.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/passwordhash.h"
#include "model/shareddatastorage.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

// The records of account passwords in the message, in their order.
QList<COXTChangeInfo *> accountPasswordRecords(const COXTMessage *message)
{
    QList<COXTChangeInfo *> records;
    QReadLocker locker(CServerSharedDataStorage::lock());
    for (COXTObject *object : message->objects()) {
        auto *change = objectCast<COXTChangeInfo>(object);
        if (change && CChangePermissions::isAccountPasswordChange(change))
            records.append(change);
    }
    return records;
}

} // namespace

// The message goes on in a message of its own once its passwords are
// hashed; the received one, left empty, is deleted as usual.
bool CChangeHandler::hashPasswordsAside(const QUuid &interactionGuid, COXTMessage *message)
{
    const QList<COXTChangeInfo *> records = accountPasswordRecords(message);
    if (records.isEmpty())
        return false;
    if (records.size() > MaxPasswordRecordsPerMessage) {
        CLogger::instance()->writeLog(QStringLiteral("processChange: a change of ") + QString::number(records.size())
                                          + QStringLiteral(" account passwords in one message is refused"),
                                      CLogger::Main);
        return true;
    }
    struct SPending
    {
        std::unique_ptr<COXTMessage> message;
        QList<QString> clear;
        QList<QString> hashed;
        QSet<const COXTObject *> hashedRecords;
    };
    auto pending = std::make_shared<SPending>();
    pending->message.reset(createChangeMessage(message->messageType(), message->operation()));
    for (const COXTChangeInfo *record : records)
        pending->clear.append(record->value().toString());
    while (message->objectCount() > 0) {
        COXTObject *object = message->takeObject(0);
        if (records.contains(objectCast<COXTChangeInfo>(object)))
            pending->hashedRecords.insert(object);
        pending->message->appendObject(object);
    }
    runAside(
        interactionGuid,
        [pending] {
            // An empty password stays empty, so that the change is refused
            // and the stored password kept.
            for (const QString &clear : qAsConst(pending->clear))
                pending->hashed.append(clear.isEmpty() ? QString() : hashClearPassword(clear));
        },
        [this, interactionGuid, pending] {
            std::unique_ptr<COXTMessage> held(std::move(pending->message));
            if (!interactionAlive(interactionGuid))
                return;
            int next = 0;
            for (COXTObject *object : held->objects()) {
                if (pending->hashedRecords.contains(object))
                    objectCast<COXTChangeInfo>(object)->setValue(pending->hashed.at(next++));
            }
            applyChange(interactionGuid, held.get(), pending->hashedRecords);
        });
    return true;
}

} // namespace OXTServer
