// The managers' archive requests: queries handed to the archive store, day
// deletions and code changes, and the journal lines of archive requests.

#include "archivehandler.h"

#include <QReadLocker>
#include <QWriteLocker>

#include "archive/dbmanager.h"
#include "archive/kvt80archivedata.h"
#include "dispatcher/accountscopedview.h"
#include "dispatcher/dispatcherjournal.h"
#include "archive/pendingarchivestorage.h"
#include "model/device.h"
#include "model/interactionaccountregistry.h"
#include "model/logger.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
#include "model/messagefactory.h"
#include "model/shareddatastorage.h"
#include "model/stuff.h"
#include "model/system.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

QString dayText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

bool isFlaggedForAll(const COXTMessage *message)
{
    return message->routing() == RouteToAllClients;
}

bool hasCounts(const COXTMessage *message, int parameters)
{
    return message->parameterCount() == parameters && message->objectCount() == 0;
}

void writeGeneralLog(const QString &text)
{
    CLogger::instance()->writeLog(text, CLogger::Main);
}

// Every entry followed by one blank, as the journal has always written them.
QString codesText(const QStringList &codes)
{
    QString text;
    for (const QString &code : codes)
        text += CLogger::escaped(code) + QStringLiteral(" ");
    return text;
}

QString recordKindWord(int kind)
{
    switch (kind) {
    case 0:
    case 1: return QObject::tr("Brigade", "KVT80CodeType");
    case 2: return QObject::tr("Work", "KVT80CodeType");
    case 3: return QObject::tr("Field", "KVT80CodeType");
    case 4: return QObject::tr("Cluster", "KVT80CodeType");
    case 5: return QObject::tr("Well", "KVT80CodeType");
    case 6: return QObject::tr("Serial number", "TypeOfInformation");
    default: return QString();
    }
}

QString slashed(const QList<const char *> &words)
{
    QStringList texts;
    for (const char *word : words)
        texts.append(QObject::tr(word, "KVT80CodeType"));
    return texts.join(QStringLiteral("/"));
}

// What a request journal line of that kind adds after its dates.
QString recordKindExtra(int kind, const QString &text3)
{
    const QString arrow = QStringLiteral(" -> ");
    switch (kind) {
    case 0:
        return text3.isEmpty() ? QString() : arrow + QObject::tr("Work", "KVT80CodeType") + QStringLiteral(": ") + text3;
    case 1:
        return text3.isEmpty() ? QString()
                               : arrow + slashed({"Field", "Cluster", "Well"}) + QStringLiteral(": ") + text3;
    case 2:
    case 3:
    case 4:
    case 5: return arrow + QObject::tr("Brigade", "KVT80CodeType") + QStringLiteral(": ") + text3;
    case 6:
        return text3.isEmpty() ? QString()
                               : arrow + slashed({"Brigade", "Work", "Field", "Cluster", "Well"})
                                     + QStringLiteral(": ") + text3;
    default: return QString();
    }
}

// Takes the day out of the data still waiting for the store, so that it is
// not written again; whether the device had such data.
bool dropPendingDay(const QUuid &deviceGuid, const QDate &day)
{
    QReadWriteLock *lock = COXTKVT80PendingArchiveStorage::lockIfAlive();
    if (!lock)
        return false;
    QWriteLocker locker(lock);
    auto *data = objectCast<COXTKVT80ArchiveData>(
        COXTKVT80PendingArchiveStorage::instance()->pendingForDatabase().value(deviceGuid, nullptr));
    if (!data)
        return false;
    delete data->takeDayItem(day);
    return true;
}

} // namespace

CDispatcherHandler::THandler CArchiveHandler::handlerFor(int code)
{
    switch (code) {
    case MsgGetArchiveCodes: return bind(&CArchiveHandler::processGetArchiveCodes);
    case MsgGetArchiveChannels: return bind(&CArchiveHandler::processGetArchiveChannels);
    case MsgDeleteDayData: return bind(&CArchiveHandler::processDeleteDayData);
    case MsgDeleteBrigadeData: return bind(&CArchiveHandler::processDeleteBrigadeData);
    case MsgGetArchiveChannelsForExport: return bind(&CArchiveHandler::processGetArchiveChannelsForExport);
    case MsgArchiveRequestLog: return bind(&CArchiveHandler::processArchiveRequestLog);
    case MsgGetArchiveChannelsForSelectEvents: return bind(&CArchiveHandler::processGetArchiveChannelsForSelectEvents);
    case MsgChangeCodes: return bind(&CArchiveHandler::processChangeCodes);
    case MsgDeleteArchiveLog: return bind(&CArchiveHandler::processDeleteArchiveLog);
    default: return THandler();
    }
}

// ------------------------------------------------------------ scope

// A deletion may name a device that has left the project; only an account
// that sees the whole project may delete such a device's days.
bool CArchiveHandler::deviceDataReachable(const QUuid &interactionGuid, const QUuid &deviceGuid)
{
    QReadLocker locker(CServerSharedDataStorage::lock());
    const COXTSystem *system = CServerSharedDataStorage::instance()->system();
    if (!system)
        return false;
    const QUuid scope = CInteractionAccountRegistry::instance()->subdivisionGuid(interactionGuid);
    const COXTDevice *device = system->device(deviceGuid);
    if (!device)
        return scope.isNull();
    return isDeviceInScope(system->stuffHolder(), scope, device);
}

QList<QUuid> CArchiveHandler::deviceAudience(const QUuid &deviceGuid)
{
    QReadLocker locker(CServerSharedDataStorage::lock());
    const COXTSystem *system = CServerSharedDataStorage::instance()->system();
    const COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    return {device ? device->subDivisionGuid() : QUuid()};
}

// The brigade's days the sender deleted were of devices in its reach: those
// who see its subdivision, or a subdivision below it, hear of them; all
// sessions, when the sender sees the whole project.
QList<QUuid> CArchiveHandler::senderAudience(const QUuid &interactionGuid)
{
    const QUuid scope = sessionScope(interactionGuid);
    QReadLocker locker(CServerSharedDataStorage::lock());
    const COXTSystem *system = CServerSharedDataStorage::instance()->system();
    const COXTStuffHolder *holder = system ? system->stuffHolder() : nullptr;
    if (!holder)
        return {};
    QList<const COXTSubdivision *> tops;
    if (scope.isNull()) {
        for (const COXTSubdivision *top : holder->subdivisions())
            tops.append(top);
    } else if (const COXTSubdivision *own = holder->findSubdivision(scope)) {
        tops.append(own);
    } else {
        return {};
    }
    QList<QUuid> audience{scope};
    for (const COXTSubdivision *top : qAsConst(tops)) {
        if (!top)
            continue;
        audience.append(top->objectGuid());
        for (const COXTSubdivision *below : top->allSubdivisions())
            audience.append(below->objectGuid());
    }
    return audience;
}

// ------------------------------------------------------------ queries

void CArchiveHandler::processGetArchiveCodes(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (!hasCounts(message, 3))
        return;
    CDBManager::instance()->getKvt80ArchiveCodesInfo(interactionGuid, message->parameter<uint>(0),
                                                     message->parameter<QDate>(1), message->parameter<QDate>(2));
}

void CArchiveHandler::processGetArchiveChannels(const QUuid &interactionGuid, const COXTMessage *message)
{
    requestArchiveChannels(interactionGuid, message, false);
}

void CArchiveHandler::processGetArchiveChannelsForExport(const QUuid &interactionGuid, const COXTMessage *message)
{
    requestArchiveChannels(interactionGuid, message, true);
}

void CArchiveHandler::requestArchiveChannels(const QUuid &interactionGuid, const COXTMessage *message,
                                               bool forExport)
{
    if (!hasCounts(message, 3))
        return;
    const QUuid deviceGuid = message->parameter<QUuid>(1);
    if (!deviceReachable(interactionGuid, deviceGuid))
        return;
    int deviceType = DeviceTypeUnset;
    {
        QReadLocker locker(CServerSharedDataStorage::lock());
        const COXTSystem *system = CServerSharedDataStorage::instance()->system();
        const COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
        if (!device)
            return;
        deviceType = device->deviceType();
    }
    CDBManager::instance()->getKvt80ArchiveChannelsInfo(interactionGuid, message->parameter<uint>(0), deviceGuid,
                                                        EDeviceType(deviceType),
                                                        message->parameter<QStringList>(2), forExport);
}

void CArchiveHandler::processGetArchiveChannelsForSelectEvents(const QUuid &interactionGuid,
                                                                 const COXTMessage *message)
{
    if (!hasCounts(message, 4))
        return;
    const uint requestId = message->parameter<uint>(0);
    const QUuid deviceGuid = message->parameter<QUuid>(1);
    const QDate begin = message->parameter<QDate>(2);
    const QDate end = message->parameter<QDate>(3);
    if (!deviceReachable(interactionGuid, deviceGuid))
        return;
    CDBManager *db = CDBManager::instance();
    QMetaObject::invokeMethod(
        db, [=]() { db->getKvt80ArchiveChannelsInfoForSelectEvents(interactionGuid, requestId, deviceGuid, begin, end); },
        Qt::QueuedConnection);
}

// ------------------------------------------------------------ edits

void CArchiveHandler::processDeleteDayData(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (!hasCounts(message, 2))
        return;
    const QUuid deviceGuid = message->parameter<QUuid>(0);
    const QDate day = message->parameter<QDate>(1);
    if (!deviceDataReachable(interactionGuid, deviceGuid))
        return;
    writeGeneralLog(QStringLiteral("Delete Data. Date:") + dayText(day) + QStringLiteral(". DeviceGuid: ")
                    + deviceGuid.toString());
    CDBManager *db = CDBManager::instance();
    QMetaObject::invokeMethod(db, [=]() { db->deleteData(deviceGuid, day); }, Qt::QueuedConnection);
    const QList<QUuid> audience = deviceAudience(deviceGuid);
    markAppliedWithinAny(audience);
    if (dropPendingDay(deviceGuid, day) && isFlaggedForAll(message))
        sendNotice(createDeleteDayDataMessage(deviceGuid, day), audience);
}

// Nothing is deleted here: the managers delete the brigade's days one by one
// (code 48) and announce the brigade so that every tree refreshes.
void CArchiveHandler::processDeleteBrigadeData(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (!hasCounts(message, 1))
        return;
    const QString brigade = message->parameter<QString>(0);
    writeGeneralLog(QStringLiteral("Delete Brigade:") + CLogger::escaped(brigade));
    const QList<QUuid> audience = senderAudience(interactionGuid);
    markAppliedWithinAny(audience);
    if (isFlaggedForAll(message))
        sendNotice(createDeleteBrigadeDataMessage(brigade), audience);
}

void CArchiveHandler::sendNotice(COXTMessage *notice, const QList<QUuid> &audience) const
{
    QReadLocker locker(CServerSharedDataStorage::lock());
    sendWithinScopes(notice, audience);
    delete notice;
}

void CArchiveHandler::processChangeCodes(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (!hasCounts(message, 5))
        return;
    const QUuid deviceGuid = message->parameter<QUuid>(0);
    const QDate day = message->parameter<QDate>(1);
    const QByteArray codesData = message->parameter<QByteArray>(2);
    const QStringList fromCodes = message->parameter<QStringList>(3);
    const QStringList toCodes = message->parameter<QStringList>(4);
    if (!deviceReachable(interactionGuid, deviceGuid))
        return;
    m_codeChanges.insert(interactionGuid, SCodeChange{fromCodes, toCodes});
    // A day still waiting for the store takes the change there; the store
    // re-codes its own copy, and its answer tells what became of the change.
    rewritePendingCodes(interactionGuid, deviceGuid, day, fromCodes, toCodes);
    CDBManager *db = CDBManager::instance();
    QMetaObject::invokeMethod(db, [=]() { db->changeCodes(interactionGuid, deviceGuid, day, codesData); },
                              Qt::QueuedConnection);
    writeGeneralLog(QStringLiteral("Change Codes. Date:") + dayText(day) + QStringLiteral(". From ")
                    + codesText(fromCodes) + QStringLiteral("to ") + codesText(toCodes)
                    + QStringLiteral(". DeviceGuid: ") + deviceGuid.toString());
}

// ------------------------------------------------------------ journal

void CArchiveHandler::processArchiveRequestLog(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (!hasCounts(message, 4))
        return;
    const int kind = message->parameter<int>(0);
    const QString text1 = CLogger::escaped(message->parameter<QString>(1));
    const QString text2 = CLogger::escaped(message->parameter<QString>(2));
    const QString text3 = CLogger::escaped(message->parameter<QString>(3));
    const QString event = QObject::tr("Archive request. %1 -> %2", "LogEvent")
                              .arg(recordKindWord(kind) + QStringLiteral(": ") + text1, text2);
    writeClientEvent(interactionGuid, event + recordKindExtra(kind, text3));
}

void CArchiveHandler::processDeleteArchiveLog(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (!hasCounts(message, 3))
        return;
    const int kind = message->parameter<int>(0);
    const QString text1 = CLogger::escaped(message->parameter<QString>(1));
    const QString text2 = CLogger::escaped(message->parameter<QString>(2));
    writeClientEvent(interactionGuid, QObject::tr("Delete Archive. %1. Dates: %2", "LogEvent")
                                          .arg(recordKindWord(kind) + QStringLiteral(": ") + text1, text2));
}

} // namespace OXTServer
