// The managers' archive requests: queries handed to the archive store, day
// deletions and code changes, and the journal lines of archive requests.

#include "archivehandler.h"

#include <algorithm>

#include <QReadLocker>
#include <QWriteLocker>

#include "archive/dbmanager.h"
#include "archive/kvt80archivedata.h"
#include "dispatcher/accountscopedview.h"
#include "dispatcher/dispatcherjournal.h"
#include "archive/pendingarchivestorage.h"
#include "model/device.h"
#include "model/interactionaccountregistry.h"
#include "model/jsongraph.h"
#include "model/logger.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
#include "model/messagefactory.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

// An invalid date gives an empty text, so a journal line may lack its day.
QString dayText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

bool isFlaggedForAll(const COXTMessage *message)
{
    return message->routing() == RouteToAllClients;
}

// The handlers ask this before reading parameters, so that each index they use exists. It says
// nothing about the parameters' types or values, and a message that carries objects is refused.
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

// Kinds 0 and 1 share a word and part only in recordKindExtra, where 0 adds a work and 1 a place.
// An unknown kind gives an empty word, and the journal line is still written.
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

// The words arrive as variables, which Qt's lupdate cannot collect. Each one must therefore also
// stand as a literal in a tr call with the same "KVT80CodeType" note, as these do in
// recordKindWord.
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
        // Kind 0 with text3 "W1" adds " -> Work: W1"; with an empty text3 the whole suffix is
        // dropped.
        return text3.isEmpty() ? QString() : arrow + QObject::tr("Work", "KVT80CodeType") + QStringLiteral(": ") + text3;
    case 1:
        return text3.isEmpty() ? QString()
                               : arrow + slashed({"Field", "Cluster", "Well"}) + QStringLiteral(": ") + text3;
    case 2:
    case 3:
    case 4:
    // Kinds 2 to 5 add the brigade even when text3 is empty, unlike kinds 0, 1 and 6.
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
    // A null lock means the pending storage is not alive, so no data is waiting in it.
    QReadWriteLock *lock = COXTKVT80PendingArchiveStorage::lockIfAlive();
    if (!lock)
        return false;
    QWriteLocker locker(lock);
    auto *data = objectCast<COXTKVT80ArchiveData>(
        COXTKVT80PendingArchiveStorage::instance()->pendingForDatabase().value(deviceGuid, nullptr));
    if (!data)
        return false;
    // The day item is taken out of its holder and so must be deleted here. True is returned
    // whether or not this day was among the waiting ones: it tells only that the device had
    // waiting data.
    delete data->takeDayItem(day);
    return true;
}

} // namespace

// Lists every request code this class answers; any other gets an empty handler. A new request
// needs its case here, besides its method.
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
    // A device that has left the project has no subdivision to test, so only a session with a null
    // scope gets through.
    if (!device)
        return scope.isNull();
    return isDeviceInScope(system->stuffHolder(), scope, device);
}

// Gives a list of exactly one entry. It is a null GUID when the system or the device is missing,
// or when the device belongs to no subdivision.
QList<QUuid> CArchiveHandler::deviceAudience(const QUuid &deviceGuid)
{
    QReadLocker locker(CServerSharedDataStorage::lock());
    const COXTSystem *system = CServerSharedDataStorage::instance()->system();
    const COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    return {device ? device->subDivisionGuid() : QUuid()};
}

// Takes no lock itself: both callers hold the storage's read lock around it. Subdivisions already
// in the audience are not repeated, and devices that are gone share one null entry: two devices in
// S and two missing ones add S and a null GUID.
void CArchiveHandler::addDeviceSubdivisions(const QList<QUuid> &deviceGuids, QList<QUuid> &audience)
{
    const COXTSystem *system = CServerSharedDataStorage::instance()->system();
    for (const QUuid &deviceGuid : deviceGuids) {
        const COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
        const QUuid subdivision = device ? device->subDivisionGuid() : QUuid();
        if (!audience.contains(subdivision))
            audience.append(subdivision);
    }
}

// Gathers the subdivisions concerned with a brigade from what is in memory: devices whose days the
// sender has just deleted, days waiting for the store, brigades in the directory and the current
// device states. What the stored days add comes later, in brigadeDevicesAnswered.
QList<QUuid> CArchiveHandler::brigadeAudienceInMemory(const QUuid &interactionGuid, const QString &brigade) const
{
    QList<QUuid> audience;
    // The days deleted just before may be gone from the store by the time it is searched, so their
    // devices are remembered here and not looked for.
    QList<QUuid> devices = m_deletedDayDevices.value(interactionGuid).values();
    // The days waiting for the store first: the two locks are never held together.
    if (QReadWriteLock *pendingLock = COXTKVT80PendingArchiveStorage::lockIfAlive()) {
        QReadLocker pendingLocker(pendingLock);
        const auto &pending = COXTKVT80PendingArchiveStorage::instance()->pendingForDatabase();
        for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
            const auto *data = objectCast<COXTKVT80ArchiveData>(it.value());
            if (!data)
                continue;
            const auto &days = data->dayItems();
            const bool holds = std::any_of(days.cbegin(), days.cend(), [&](const COXTKVT80ArchiveDataDayItem *day) {
                const auto &infos = day->codesInfos();
                return std::any_of(infos.cbegin(), infos.cend(), [&](const COXTKVT80ArchiveDataCodesInfo *info) {
                    return info && QString::fromUtf8(info->getCodeValue(KVT80CodeBrigade)) == brigade;
                });
            });
            // Only the GUID is kept, so nothing of the pending data is used after its lock is
            // released. A device may be listed twice; addDeviceSubdivisions drops the repeated
            // subdivision.
            if (holds)
                devices.append(it.key());
        }
    }
    QReadLocker locker(CServerSharedDataStorage::lock());
    const COXTSystem *system = CServerSharedDataStorage::instance()->system();
    if (!system)
        return audience;
    if (const COXTStuffHolder *holder = system->stuffHolder()) {
        for (const COXTSubdivision *top : holder->subdivisions()) {
            if (!top)
                continue;
            QList<COXTSubdivision *> tree = top->allSubdivisions();
            // The top subdivision joins its descendants so that its own brigades are searched too.
            // The cast only fits the list's type: the tree is read and not changed.
            tree.prepend(const_cast<COXTSubdivision *>(top));
            for (const COXTSubdivision *subdivision : qAsConst(tree)) {
                for (const COXTBrigade *held : subdivision->brigades()) {
                    if (held && held->code() == brigade && !audience.contains(subdivision->objectGuid()))
                        audience.append(subdivision->objectGuid());
                }
            }
        }
    }
    // A device whose current state shows the brigade counts even when no day of it has been stored
    // or is waiting.
    for (const COXTDevice *device : system->deviceHolder()->devices()) {
        const auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
        if (state && state->brigadeCode() == brigade)
            devices.append(device->objectGuid());
    }
    addDeviceSubdivisions(devices, audience);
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

// Serves both the plain and the export request, which differ only in the flag handed on to the
// store.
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
        // The lock covers just the reading of the device type and is released before the store is
        // called. The device is looked up again because it may have left the project since
        // deviceReachable was asked.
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
    // The queued call runs in the thread db lives in. The lambda holds copies of the values, since
    // the message itself need not outlive this handler.
    QMetaObject::invokeMethod(
        db, [=]() { db->getKvt80ArchiveChannelsInfoForSelectEvents(interactionGuid, requestId, deviceGuid, begin, end); },
        Qt::QueuedConnection);
}

// ------------------------------------------------------------ edits

SHandlerOutcome CArchiveHandler::processDeleteDayData(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (!hasCounts(message, 2))
        return SHandlerOutcome::notApplied();
    const QUuid deviceGuid = message->parameter<QUuid>(0);
    const QDate day = message->parameter<QDate>(1);
    // The looser check is meant here: unlike deviceReachable in the queries, it can let through
    // the days of a device no longer in the project.
    if (!deviceDataReachable(interactionGuid, deviceGuid))
        return SHandlerOutcome::notApplied();
    writeGeneralLog(QStringLiteral("Delete Data. Date:") + dayText(day) + QStringLiteral(". DeviceGuid: ")
                    + deviceGuid.toString());
    CDBManager *db = CDBManager::instance();
    // The deletion is only queued, so the outcome returned below does not wait for the store.
    QMetaObject::invokeMethod(db, [=]() { db->deleteData(deviceGuid, day); }, Qt::QueuedConnection);
    // A day deleted without a notice of its own is announced with its
    // brigade, as the managers delete a brigade.
    if (!isFlaggedForAll(message))
        m_deletedDayDevices[interactionGuid].insert(deviceGuid);
    const QList<QUuid> audience = deviceAudience(deviceGuid);
    // dropPendingDay must stand first in the condition. With the flag test before it, a message
    // not meant for all clients would skip the call, and the waiting day would still be written to
    // the store.
    if (dropPendingDay(deviceGuid, day) && isFlaggedForAll(message))
        sendNotice(createDeleteDayDataMessage(deviceGuid, day), audience);
    return SHandlerOutcome::appliedWithinAny(audience);
}

// Nothing is deleted here: the managers delete the brigade's days one by one
// (code 48) and announce the brigade so that every tree that shows it
// refreshes. Its sessions are those that see a device or a brigade holding
// the code within the sender's reach, and the sender; which devices' stored
// days hold it only the store's thread can tell, so the notices go out with
// its answer.
void CArchiveHandler::processDeleteBrigadeData(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (!hasCounts(message, 1))
        return;
    const QString brigade = message->parameter<QString>(0);
    writeGeneralLog(QStringLiteral("Delete Brigade:") + CLogger::escaped(brigade));
    SBrigadeNotice waiting;
    waiting.sender = interactionGuid;
    // The scope is taken now because the session may have ended by the time the store answers.
    waiting.senderScope = sessionScope(interactionGuid);
    // Must come before the next line, which clears the devices that brigadeAudienceInMemory reads.
    waiting.audience = brigadeAudienceInMemory(interactionGuid, brigade);
    m_deletedDayDevices.remove(interactionGuid);
    if (isFlaggedForAll(message)) {
        waiting.notice.reset(createDeleteBrigadeDataMessage(brigade));
        // The message is encoded and decoded to get a copy that can wait for the store's answer
        // after this handler returns. decode may give null, so the copy is tested before use.
        waiting.forwarded.reset(COXTMessage::decode(objectToJson(message)));
        if (waiting.forwarded)
            waiting.forwarded->setMessageType(waiting.forwarded->code());
    }
    // A message not flagged for all clients ends here: the session's list of devices is cleared,
    // but there is nothing to announce and no search is started.
    if (!waiting.notice && !waiting.forwarded)
        return;
    // A brigade not yet asked about gets a new entry of 0, which stands for no search under way.
    // When another request names the same brigade before the answer, it finds a non-zero number
    // and joins that search.
    uint &requestId = m_brigadeQueries[brigade];
    if (requestId == 0) {
        // Since 0 means no search, the counter skips it: after 4294967295 it wraps to 0 and is
        // advanced once more, to 1.
        requestId = ++m_lastBrigadeQuery == 0 ? ++m_lastBrigadeQuery : m_lastBrigadeQuery;
        const uint asked = requestId;
        CDBManager *db = CDBManager::instance();
        QMetaObject::invokeMethod(db, [=]() { db->findBrigadeDevices(asked, brigade); }, Qt::QueuedConnection);
    }
    // The notice waits under the search's number until brigadeDevicesAnswered takes it.
    m_brigadeNotices[requestId].append(waiting);
}

void CArchiveHandler::brigadeDevicesAnswered(uint requestId, const QString &brigade, const QList<QUuid> &deviceGuids)
{
    const auto asked = m_brigadeQueries.constFind(brigade);
    // The entry is erased only if it still carries this number, so a late answer does not drop a
    // newer search for the same brigade.
    if (asked != m_brigadeQueries.constEnd() && asked.value() == requestId)
        m_brigadeQueries.erase(asked);
    // Taking the list empties the entry, so a second answer with the same number sends nothing.
    const QList<SBrigadeNotice> notices = m_brigadeNotices.take(requestId);
    for (const SBrigadeNotice &waiting : notices) {
        QList<QUuid> holders = waiting.audience;
        // Held through the sending as well: addDeviceSubdivisions reads the live system, and
        // sendNotice calls sendWithinScopes under the same lock.
        QReadLocker locker(CServerSharedDataStorage::lock());
        addDeviceSubdivisions(deviceGuids, holders);
        // The sender deleted days only within its reach: holders beyond it
        // kept their days, and their sessions are not told otherwise.
        QList<QUuid> audience;
        for (const QUuid &subdivision : qAsConst(holders)) {
            // With a sender bound to S1 and holders S1 and S2, where S2 lies outside S1, the
            // audience is S1 alone.
            if (scopeHolds(waiting.senderScope, subdivision))
                audience.append(subdivision);
        }
        for (const auto &message : {waiting.notice, waiting.forwarded}) {
            if (!message)
                continue;
            sendWithinScopes(message.data(), audience);
            // With no subdivision left in the audience, the sender is still told, provided its
            // session has not ended while the store was searching.
            if (audience.isEmpty() && interactionAlive(waiting.sender))
                sendMessage(message.data(), waiting.sender);
        }
    }
}

// Notices already waiting for the store are kept, since other sessions still need them;
// brigadeDevicesAnswered checks whether the sender is alive before writing to it.
void CArchiveHandler::forgetInteraction(const QUuid &interactionGuid)
{
    m_deletedDayDevices.remove(interactionGuid);
}

// Takes over the notice and deletes it once it is sent, so the caller must not use it afterwards.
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
    // Recorded before the store's work is queued, so that it is in place whenever the answer
    // arrives.
    m_codeChanges.insert(interactionGuid, SCodeChange{fromCodes, toCodes});
    // A day still waiting for the store takes the change there; the store
    // re-codes its own copy, and its answer tells what became of the change.
    rewritePendingCodes(interactionGuid, deviceGuid, day, fromCodes, toCodes);
    CDBManager *db = CDBManager::instance();
    // The store gets the codes as codesData, while the waiting day was changed from the two text
    // lists; both must describe the same change.
    QMetaObject::invokeMethod(db, [=]() { db->changeCodes(interactionGuid, deviceGuid, day, codesData); },
                              Qt::QueuedConnection);
    // codesText ends in a blank when it has codes, so "to" needs none before it: from "12" to "7"
    // reads "From 12 to 7 . DeviceGuid: " and the GUID.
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
    // The texts come from the client, so they are escaped before they enter a journal line.
    const QString text1 = CLogger::escaped(message->parameter<QString>(1));
    const QString text2 = CLogger::escaped(message->parameter<QString>(2));
    const QString text3 = CLogger::escaped(message->parameter<QString>(3));
    // The two-argument arg fills both places in one pass. Chained calls would treat a "%2" inside
    // text1 as a place to fill.
    const QString event = QObject::tr("Archive request. %1 -> %2", "LogEvent")
                              .arg(recordKindWord(kind) + QStringLiteral(": ") + text1, text2);
    writeClientEvent(interactionGuid, event + recordKindExtra(kind, text3));
}

// Writes a journal line and deletes nothing; the days themselves go through processDeleteDayData.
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
