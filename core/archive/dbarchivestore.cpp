// The storing of archives by CDBManager: one chain of statements per archive,
// archives of one device one after another.

#include "dbmanager.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QScopedPointer>
#include <QReadLocker>
#include <QThread>
#include <QTimer>

#include "dbconnectionpool.h"
#include "kvt80archivedata.h"
#include "unstoredarchives.h"
#include "model/logger.h"
#include "model/sharedtable.h"
#include "model/shareddatastorage.h"
#include "model/system.h"
#include "platform/savefile.h"

namespace OXTCore {

namespace {

const char kProjectName[] = "Project";

void logLine(const QString &text)
{
    CLogger::instance()->writeLog(text, CLogger::Main);
}

// Columns past the second are ignored. canConvert looks at the type of a value, not at whether its
// content converts.
bool rowHasBlobAndInt(const QVector<QVariant> &row)
{
    return row.size() >= 2 && row.at(0).canConvert<QByteArray>() && row.at(1).canConvert<int>();
}

// Devices that left the project with an archive on its way, and the project
// they left. A note stays for the service's life: a few dozen bytes for each
// device deleted with unsaved data.
CSharedTable<QUuid, QUuid> &leavingDevices()
{
    static CSharedTable<QUuid, QUuid> devices;
    return devices;
}

// The project GUID of a device of the loaded project, or of the project a
// device left with its archive on the way; null otherwise.
QUuid projectOfDevice(const QUuid &deviceGuid)
{
    if (QReadWriteLock *lock = CServerSharedDataStorage::lockIfAlive()) {
        QReadLocker locker(lock);
        const COXTSystem *system = CServerSharedDataStorage::instance()->system();
        if (system && system->device(deviceGuid))
            return system->objectGuid();
    }
    QUuid project;
    leavingDevices().find(deviceGuid, project);
    return project;
}

// The day selects are the requests of a chain with exactly two values, the device row id and the
// date. The inserts of the project and device rows have three and so give a null date, which
// setDayAside later reads as "no single day".
QDate requestDate(const CDBSqlRequest *request)
{
    if (request->bindValues.size() != 2 || !request->bindValues.at(1))
        return QDate();
    return request->bindValues.at(1)->value.toDate();
}

} // namespace

// ------------------------------------------------------------------ queueing

bool CDBManager::isArchiveChainRunning(const QUuid &deviceGuid) const
{
    // A device counts as busy during a retry pause and during a code change too, although no
    // archive statement may be under way then. Without this a new archive could overtake the one
    // that waits for its retry, or write between the steps of a code change.
    if (m_backoffDevices.contains(deviceGuid) || m_codeChanges.isRunning(deviceGuid))
        return true;
    for (const CDBSqlResponceWaiter *waiter : m_waiters) {
        auto *archiveWaiter = dynamic_cast<const CDBSqlKVT80ArchiveResponceWaiter *>(waiter);
        // A waiter that has handed its archive on holds null and no longer counts for the device.
        if (archiveWaiter && archiveWaiter->archiveData && archiveWaiter->archiveData->deviceGuid() == deviceGuid)
            return true;
    }
    return false;
}

void CDBManager::noteLeavingDevice(const QUuid &deviceGuid, const QUuid &projectGuid)
{
    if (deviceGuid.isNull() || projectGuid.isNull())
        return;
    leavingDevices().insert(deviceGuid, projectGuid);
}

void CDBManager::slotAddArchiveData(COXTBaseArchiveData *archiveData)
{
    if (!archiveData)
        return;
    // Only archives that come in through this slot are remembered; those read back from the
    // set-aside file go straight to queueArchive. endArchiveChain forgets the archive again.
    CUnstoredArchives::remember(archiveData);
    queueArchive(archiveData);
}

void CDBManager::queueArchive(COXTBaseArchiveData *archiveData)
{
    const QUuid guid = archiveData->deviceGuid();
    QList<COXTBaseArchiveData *> *&list = m_archiveQueues[guid];
    if (!list)
        list = new QList<COXTBaseArchiveData *>;
    list->append(archiveData);
    // With more than one entry something was already waiting, so this archive has to wait as well.
    // Otherwise it starts at once unless the device is busy, in which case archiveDone or
    // restartArchive takes it from the list later.
    if (list->size() > 1 || isArchiveChainRunning(guid))
        return;
    startAddArchiveData(list->takeFirst());
}

void CDBManager::startAddArchiveData(COXTBaseArchiveData *archive)
{
    if (!objectCast<COXTKVT80ArchiveData>(archive)) {
        // The device GUID is read before the delete because archiveDone needs it to move on to the
        // next archive of the device.
        const QUuid guid = archive->deviceGuid();
        delete archive;
        archiveDone(guid);
        return;
    }
    sendDeviceSelect(archive, false);
}

// First statement of every chain, also after a retry. Its waiter has no date, so a failure here
// concerns all days of the archive. rowsEnsured tells selectDayRows whether the missing rows were
// already inserted once.
void CDBManager::sendDeviceSelect(COXTBaseArchiveData *archive, bool rowsEnsured)
{
    CDBSqlRequest *request = newRequest(QStringLiteral("SELECT F_ID FROM T_DEVICE WHERE F_GUID = ? ORDER BY F_ID"));
    request->addValue(archive->deviceGuid().toString());
    auto *waiter = new CDBSqlKVT80ArchiveResponceWaiter(request->id, WaiterDeviceSelect);
    waiter->archiveData = archive;
    waiter->rowsEnsured = rowsEnsured;
    send(request, waiter);
}

// A device of the loaded project gets its project and device rows before its
// first archive, so that a fresh database does not drop what it reads.
bool CDBManager::ensureDeviceRows(CDBSqlKVT80ArchiveResponceWaiter *waiter)
{
    const QUuid deviceGuid = waiter->archiveData->deviceGuid();
    const QUuid projectGuid = projectOfDevice(deviceGuid);
    if (projectGuid.isNull())
        return false;
    // Inserts only when the GUID has no row yet, so running it again after a retry adds no second
    // project. The GUID is bound twice, once as the value and once for the check.
    CDBSqlRequest *project = newRequest(QStringLiteral(
        "INSERT INTO T_PROJECT (F_GUID, F_NAME) SELECT ?, ? WHERE NOT EXISTS (SELECT 1 FROM T_PROJECT WHERE F_GUID = ?)"));
    project->addValue(projectGuid.toString());
    project->addValue(QString::fromLatin1(kProjectName));
    project->addValue(projectGuid.toString());
    // Takes F_ID from the project row, so the project insert has to run before this one. With
    // several project rows of the same GUID the lowest F_ID is used and still only one device row
    // is added.
    CDBSqlRequest *device = newRequest(QStringLiteral(
        "INSERT INTO T_DEVICE (F_GUID, F_PROJECT_ID) SELECT ?, F_ID FROM T_PROJECT WHERE F_GUID = ? "
        "AND NOT EXISTS (SELECT 1 FROM T_DEVICE WHERE F_GUID = ?) ORDER BY F_ID LIMIT 1"));
    device->addValue(deviceGuid.toString());
    device->addValue(projectGuid.toString());
    device->addValue(deviceGuid.toString());
    waiter->pendingRequests.prepend(device);
    // Both the flag and the pending device insert must be set before sendArchiveRequest, which
    // moves the state of this waiter into the next one.
    waiter->rowsEnsured = true;
    sendArchiveRequest(project, waiter, WaiterEnsureRows, QDate());
    return true;
}

void CDBManager::continueEnsureRows(CDBSqlKVT80ArchiveResponceWaiter *waiter, CDBSqlResponce *responce)
{
    if (!responce->success) {
        retryArchive(waiter, responce->errorText);
        return;
    }
    // Runs twice when all goes well: after the project insert the device insert is still pending,
    // and after the device insert the list is empty and the device is selected again.
    if (!waiter->pendingRequests.isEmpty()) {
        sendNextOfChain(waiter, WaiterEnsureRows);
        return;
    }
    COXTBaseArchiveData *archive = waiter->archiveData;
    // Taken out of the waiter, since an archive left there is deleted with it. Passing true below
    // keeps a device that still has no row from being sent through the inserts again;
    // selectDayRows then drops the archive.
    waiter->archiveData = nullptr;
    sendDeviceSelect(archive, true);
}

// ------------------------------------------------------------- day by day

void CDBManager::selectDayRows(CDBSqlKVT80ArchiveResponceWaiter *waiter, CDBSqlResponce *responce)
{
    if (!responce->success) {
        retryArchive(waiter, responce->errorText);
        return;
    }
    if (responce->rows.isEmpty() || responce->rows.first().size() != 1) {
        // Only an empty result leads to the inserts. A first row with another number of columns
        // drops the archive straight away.
        if (responce->rows.isEmpty() && !waiter->rowsEnsured && ensureDeviceRows(waiter))
            return;
        logLine(QStringLiteral("CDBManager: no device row, archive dropped. deviceGuid: ")
                + waiter->archiveData->deviceGuid().toString());
        endArchiveChain(waiter);
        return;
    }
    // Where several rows share the GUID, the one with the lowest F_ID is used, as the select
    // orders by it.
    waiter->deviceRowId = responce->rows.first().first().toInt();
    auto *archive = static_cast<COXTKVT80ArchiveData *>(waiter->archiveData);
    QList<CDBSqlRequest *> requests;
    for (auto it = archive->dayItems().constBegin(); it != archive->dayItems().constEnd(); ++it) {
        // The codes select of a day must come directly before its channels select, because the
        // handlers tell the kind of the next request by its place alone. Two days give four
        // selects: one is sent, three stay pending, and with a write after each select the days
        // take eight statements.
        for (const char *sql : {"SELECT F_DATA, F_VER FROM T_CODE WHERE F_ID_DEVICE = ? AND F_DATE = ? ORDER BY F_DATA",
                                "SELECT F_DATA, F_VER FROM T_CHANNEL WHERE F_ID_DEVICE = ? AND F_DATE = ? ORDER BY F_DATA"}) {
            CDBSqlRequest *request = newRequest(QString::fromLatin1(sql));
            request->addValue(waiter->deviceRowId);
            request->addValue(it.key());
            requests.append(request);
        }
    }
    if (requests.isEmpty()) {
        endArchiveChain(waiter);
        return;
    }
    CDBSqlRequest *first = requests.takeFirst();
    waiter->pendingRequests = requests;
    sendArchiveRequest(first, waiter, WaiterCodesSelect, requestDate(first));
}

// The write of one day's row of T_CODE or T_CHANNEL (the table is one of
// ours, never outside text): an update of the stored row, or a new row.
CDBSqlRequest *CDBManager::newDayRowWrite(const QString &table, bool update, const QByteArray &blob,
                                          CDBSqlKVT80ArchiveResponceWaiter *waiter)
{
    CDBSqlRequest *request = nullptr;
    // The values are added in the order of the placeholders, which differs between the two
    // statements: the blob comes first in the update and third in the insert. Both set F_VER to 1,
    // so a merged row gets that version whatever version it was read with.
    if (update) {
        request = newRequest(QStringLiteral("UPDATE ") + table
                             + QStringLiteral(" SET F_DATA = ?, F_VER = 1 WHERE F_ID_DEVICE = ? AND F_DATE = ?"));
        request->addBinary(blob);
        request->addValue(waiter->deviceRowId);
        request->addValue(waiter->date);
    } else {
        request = newRequest(QStringLiteral("INSERT INTO ") + table
                             + QStringLiteral(" (F_ID_DEVICE, F_DATE, F_DATA, F_VER) VALUES (?, ?, ?, 1)"));
        request->addValue(waiter->deviceRowId);
        request->addValue(waiter->date);
        request->addBinary(blob);
    }
    return request;
}

// The day a select of the chain answered for; null when the select failed
// (the archive is tried again) or the day is gone (the chain ends).
COXTKVT80ArchiveDataDayItem *CDBManager::dayToStore(CDBSqlKVT80ArchiveResponceWaiter *waiter,
                                                    const CDBSqlResponce *responce)
{
    if (!responce->success) {
        retryArchive(waiter, responce->errorText);
        return nullptr;
    }
    auto *archive = static_cast<COXTKVT80ArchiveData *>(waiter->archiveData);
    COXTKVT80ArchiveDataDayItem *day = archive->getDayItem(waiter->date);
    if (!day)
        endArchiveChain(waiter);
    return day;
}

void CDBManager::storeCodesDay(CDBSqlKVT80ArchiveResponceWaiter *waiter, CDBSqlResponce *responce)
{
    COXTKVT80ArchiveDataDayItem *day = dayToStore(waiter, responce);
    if (!day)
        return;
    CDBSqlRequest *request = nullptr;
    if (!responce->rows.isEmpty()) {
        const QVector<QVariant> &row = responce->rows.first();
        // A row of another shape gives a null array and so ends in the same branch as a failed
        // merge.
        const QByteArray merged = rowHasBlobAndInt(row)
                                      ? day->getCodesData(row.at(1).toInt(), row.at(0).toByteArray(), true, true)
                                      : QByteArray();
        // Tests for null, not for empty: an empty result that is not null is still written.
        if (merged.isNull()) {
            setDayAside(waiter, QStringLiteral("the stored codes row cannot be merged"));
            return;
        }
        request = newDayRowWrite(QStringLiteral("T_CODE"), true, merged, waiter);
    } else {
        request = newDayRowWrite(QStringLiteral("T_CODE"), false, day->codesData(true), waiter);
    }
    // The date is passed on by hand, since requestDate finds none in a write with three values.
    // The channels steps look the day up by it.
    sendArchiveRequest(request, waiter, WaiterCodesWrite, waiter->date);
}

void CDBManager::afterCodesWritten(CDBSqlKVT80ArchiveResponceWaiter *waiter, CDBSqlResponce *responce)
{
    if (!responce->success) {
        retryArchive(waiter, responce->errorText);
        return;
    }
    // The next pending request here is the channels select of the same day, so its kind is fixed.
    // With nothing pending the chain ends.
    if (waiter->pendingRequests.isEmpty()) {
        endArchiveChain(waiter);
        return;
    }
    sendNextOfChain(waiter, WaiterChannelsSelect);
}

// Returns null only when both attempts threw or when the merge itself gave null; the caller sets
// the day aside in either case.
QByteArray CDBManager::mergeChannels(COXTKVT80ArchiveDataDayItem *day, int sourceType, int version,
                                     const QByteArray &stored, const QUuid &deviceGuid)
{
    try {
        return day->getChannelsData(sourceType, version, stored, true, true);
    } catch (...) {
        logLine(QStringLiteral("CATCH: CDBManager::kvt80ArchiveDataDayItem->getChannelsData(). deviceGuid: ")
                    + deviceGuid.toString());
    }
    // Blocks the calling thread for a second before the second attempt, so nothing else runs on
    // this thread meanwhile.
    QThread::msleep(1000);
    try {
        // The second attempt takes the same arguments, and its result is stored like that of the
        // first when it does not throw.
        const QByteArray merged = day->getChannelsDataForLog(sourceType, version, stored, true, true);
        logLine(QStringLiteral("DEBUG: SUCCESS getChannelsDataForLog()"));
        return merged;
    } catch (...) {
        logLine(QStringLiteral("DEBUG: ERROR getChannelsDataForLog()"));
    }
    return QByteArray();
}

void CDBManager::storeChannelsDay(CDBSqlKVT80ArchiveResponceWaiter *waiter, CDBSqlResponce *responce)
{
    COXTKVT80ArchiveDataDayItem *day = dayToStore(waiter, responce);
    if (!day)
        return;
    const auto *archive = static_cast<COXTKVT80ArchiveData *>(waiter->archiveData);
    CDBSqlRequest *request = nullptr;
    if (!responce->rows.isEmpty()) {
        const QVector<QVariant> &row = responce->rows.first();
        if (!rowHasBlobAndInt(row)) {
            setDayAside(waiter, QStringLiteral("the stored channels row has another shape"));
            return;
        }
        const QByteArray stored = row.at(0).toByteArray();
        // An empty blob is only logged; the merge is still tried and decides by its result.
        if (stored.isEmpty())
            logLine(QStringLiteral("ERROR: compressData is Empty"));
        const QByteArray merged =
            mergeChannels(day, archive->sourceType(), row.at(1).toInt(), stored, archive->deviceGuid());
        if (merged.isNull()) {
            logLine(QStringLiteral("ERROR: getChannelsData() return NULL. deviceGuid: ")
                        + archive->deviceGuid().toString());
            setDayAside(waiter, QStringLiteral("the stored channels row cannot be merged"));
            return;
        }
        request = newDayRowWrite(QStringLiteral("T_CHANNEL"), true, merged, waiter);
    } else {
        request = newDayRowWrite(QStringLiteral("T_CHANNEL"), false, day->channelsData(true), waiter);
    }
    sendArchiveRequest(request, waiter, WaiterChannelsWrite, waiter->date);
}

void CDBManager::afterChannelsWritten(CDBSqlKVT80ArchiveResponceWaiter *waiter, CDBSqlResponce *responce)
{
    if (!responce->success) {
        retryArchive(waiter, responce->errorText);
        return;
    }
    // The day is stored: a later retry of this archive must not merge it twice.
    auto *archive = static_cast<COXTKVT80ArchiveData *>(waiter->archiveData);
    delete archive->takeDayItem(waiter->date);
    // Failed tries are counted in a row, so a stored day gives the remaining days of the device
    // the full number again.
    m_storeTries.remove(archive->deviceGuid());
    // Read before endArchiveChain, which removes the archive from m_setAsideRetries. Asked
    // afterwards, the last day of a set-aside archive would look like an ordinary one and start a
    // new round at once.
    const bool setAside = m_setAsideRetries.contains(archive);
    if (setAside)
        setAsideDayStored(archive, waiter->date);
    if (waiter->pendingRequests.isEmpty())
        endArchiveChain(waiter);
    else
        sendNextOfChain(waiter, WaiterCodesSelect);
    // The database takes writes again: what was set aside earlier follows.
    if (!setAside)
        retrySetAsideDays();
}

void CDBManager::sendNextOfChain(CDBSqlKVT80ArchiveResponceWaiter *waiter, int kind)
{
    CDBSqlRequest *next = waiter->pendingRequests.takeFirst();
    sendArchiveRequest(next, waiter, kind, requestDate(next));
}

// Every step has a new waiter, and the state of the chain moves over to it. The archive pointer
// and the pending list are cleared in the old waiter so that each has one holder; otherwise the
// archive would be deleted with the old waiter while the chain still uses it.
void CDBManager::sendArchiveRequest(CDBSqlRequest *request, CDBSqlKVT80ArchiveResponceWaiter *from, int kind,
                                    const QDate &date)
{
    auto *waiter = new CDBSqlKVT80ArchiveResponceWaiter(request->id, kind);
    waiter->archiveData = from->archiveData;
    from->archiveData = nullptr;
    waiter->deviceRowId = from->deviceRowId;
    waiter->rowsEnsured = from->rowsEnsured;
    waiter->date = date;
    waiter->pendingRequests = from->pendingRequests;
    from->pendingRequests.clear();
    send(request, waiter);
}

// The archive stays with the waiter and is deleted with it.
void CDBManager::endArchiveChain(CDBSqlKVT80ArchiveResponceWaiter *waiter)
{
    const QUuid guid = waiter->archiveData->deviceGuid();
    CUnstoredArchives::forget(waiter->archiveData);
    // The entry has to go with the chain: retrySetAsideDays starts no new round while a single one
    // is left.
    m_setAsideRetries.remove(waiter->archiveData);
    m_storeTries.remove(guid);
    archiveDone(guid);
}

// A code change that waited for this chain goes first.
void CDBManager::archiveDone(const QUuid &deviceGuid)
{
    // True means a code change of the device is running or was just started. The queue then waits,
    // and the end of the change leads back here.
    if (m_codeChanges.startNext(deviceGuid))
        return;
    auto it = m_archiveQueues.find(deviceGuid);
    if (it == m_archiveQueues.end())
        return;
    QList<COXTBaseArchiveData *> *list = it.value();
    // An empty list stays in the map while the last archive of the device is being stored. It is
    // removed only here, when nothing followed.
    if (list->isEmpty()) {
        m_archiveQueues.erase(it);
        delete list;
        return;
    }
    startAddArchiveData(list->takeFirst());
}

// ------------------------------------------------------ failures and retries

void CDBManager::retryArchive(CDBSqlKVT80ArchiveResponceWaiter *waiter, const QString &reason)
{
    const QUuid guid = waiter->archiveData->deviceGuid();
    // Counted for each device, starting from zero, so the first failure gives 1.
    const int tries = ++m_storeTries[guid];
    // A day read back from the set-aside file has one try; it stays there
    // for the next round.
    if (tries >= MaxStoreTries || m_setAsideRetries.contains(waiter->archiveData)) {
        setDayAside(waiter, QStringLiteral("%1 failed tries, last: %2").arg(tries).arg(reason));
        return;
    }
    // The pause doubles with each failure: with a base of 100 ms it is 100, 200, then 400. The
    // shift is never negative, because tries is at least 1 here.
    const int pause = m_retryBackoffMs << (tries - 1);
    logLine(QStringLiteral("CDBManager: archive of device %1 not stored (try %2), retried in %3 ms: %4")
                .arg(guid.toString())
                .arg(tries)
                .arg(pause)
                .arg(reason));
    QList<COXTBaseArchiveData *> *&list = m_archiveQueues[guid];
    if (!list)
        list = new QList<COXTBaseArchiveData *>;
    // Goes to the front so that the archives of a device keep their order. The selects still
    // pending are not kept: the retry starts from the device select and covers the days left in
    // the archive.
    list->prepend(waiter->archiveData);
    waiter->archiveData = nullptr;
    // Marks the device as busy until restartArchive, so that neither a new archive nor a code
    // change starts during the pause.
    m_backoffDevices.insert(guid);
    QTimer::singleShot(pause, this, [this, guid]() { restartArchive(guid); });
}

void CDBManager::restartArchive(const QUuid &deviceGuid)
{
    // Must come first, or the device would count as busy for good. When setDayAside calls this
    // there may be no mark, and the removal does nothing.
    m_backoffDevices.remove(deviceGuid);
    // A code change that came in during the pause goes first. The archive stays at the front of
    // its list and is started when the change has ended.
    if (m_codeChanges.startNext(deviceGuid))
        return;
    QList<COXTBaseArchiveData *> *list = m_archiveQueues.value(deviceGuid, nullptr);
    if (!list || list->isEmpty()) {
        archiveDone(deviceGuid);
        return;
    }
    startAddArchiveData(list->takeFirst());
}

// The day of the waiter (every day when the chain failed before its first
// day) goes into the set-aside file; the rest of the archive carries on.
void CDBManager::setDayAside(CDBSqlKVT80ArchiveResponceWaiter *waiter, const QString &reason)
{
    auto *archive = static_cast<COXTKVT80ArchiveData *>(waiter->archiveData);
    const QUuid guid = archive->deviceGuid();
    // A failed device select or row insert has no date, so all days are taken. keys() gives a
    // copy, which the loop needs because it takes days out of the archive.
    const QList<QDate> dates = waiter->date.isValid() ? QList<QDate>{waiter->date} : archive->dayItems().keys();
    const bool again = m_setAsideRetries.contains(archive);
    for (const QDate &date : dates) {
        logLine(QStringLiteral("CDBManager: archive day set aside%4. deviceGuid: %1 date: %2 reason: %3")
                    .arg(guid.toString(), date.toString(QStringLiteral("yyyy-MM-dd")), reason,
                         again ? QStringLiteral(" again") : QString()));
        if (again)
            delete archive->takeDayItem(date); // its entry in the file stays as it is
        else
            m_setAside.addDay(archive, archive->takeDayItem(date));
    }
    // The tries belonged to the day that was given up; the remaining days start from zero.
    m_storeTries.remove(guid);
    if (archive->dayItems().isEmpty()) {
        endArchiveChain(waiter);
        return;
    }
    QList<COXTBaseArchiveData *> *&list = m_archiveQueues[guid];
    if (!list)
        list = new QList<COXTBaseArchiveData *>;
    // The remaining days start again from the device select instead of using the pending requests,
    // because these can still hold the channels select of the day just taken out.
    list->prepend(archive);
    waiter->archiveData = nullptr;
    restartArchive(guid);
}

void CDBManager::retrySetAsideDays()
{
    // One round at a time: an entry stays here until its archive's chain has ended, and reading
    // the file again before that would queue the same days twice.
    if (!m_setAsideRetries.isEmpty())
        return;
    QJsonArray entries;
    if (!m_setAside.read(entries))
        return;
    int retried = 0;
    for (const QJsonValue &value : qAsConst(entries)) {
        COXTBaseArchiveData *data = value.isObject() ? archiveDataFromJson(value.toObject()) : nullptr;
        auto *archive = objectCast<COXTKVT80ArchiveData>(data);
        if (!archive || archive->dayItems().isEmpty()) {
            delete data; // left in the file as it is
            continue;
        }
        // The JSON is kept exactly as read, since setAsideDayStored finds the entry in the file by
        // comparing it.
        m_setAsideRetries.insert(archive, value.toObject());
        ++retried;
    }
    if (retried == 0)
        return;
    logLine(QStringLiteral("CDBManager: %1 set-aside archives retried from %2").arg(retried).arg(m_setAside.path()));
    // All entries are registered before the first archive is queued, so a chain that starts
    // already counts as a retry. keys() is a copy, so the loop does not depend on the map staying
    // unchanged.
    const QList<const COXTBaseArchiveData *> archives = m_setAsideRetries.keys();
    for (const COXTBaseArchiveData *archive : archives)
        queueArchive(const_cast<COXTBaseArchiveData *>(archive));
}

// A day read back from the set-aside file is written: it leaves the file.
void CDBManager::setAsideDayStored(COXTKVT80ArchiveData *archive, const QDate &date)
{
    const QJsonObject entry = m_setAsideRetries.value(archive);
    // The file is read afresh, as days of other archives may have been added since the round
    // began. If the entry is no longer found, nothing is written.
    QJsonArray entries;
    if (!m_setAside.read(entries))
        return;
    int index = -1;
    for (int i = 0; i < entries.size() && index < 0; ++i) {
        if (entries.at(i).toObject() == entry)
            index = i;
    }
    if (index < 0)
        return;
    // Rebuilt from the entry and not from the archive: the archive has also lost the days that
    // failed again, and those must stay in the file.
    QScopedPointer<COXTBaseArchiveData> rest(archiveDataFromJson(entry));
    auto *remaining = objectCast<COXTKVT80ArchiveData>(rest.data());
    if (remaining)
        delete remaining->takeDayItem(date);
    if (remaining && !remaining->dayItems().isEmpty()) {
        const QJsonObject json = remaining->toJson();
        entries.replace(index, json);
        // The map has to follow the file, or the next stored day would not find its entry. An
        // entry with days 1 and 2 is replaced by one with day 2 once day 1 is stored, and removed
        // once day 2 is.
        m_setAsideRetries.insert(archive, json);
    } else {
        entries.removeAt(index);
    }
    m_setAside.write(entries);
}

} // namespace OXTCore
