/*
 * Drives the archive database as chains of asynchronous statements. Each statement goes to the
 * pool while a waiter stays in m_waiters under the request's id. When the answer arrives,
 * slotSqlResponce takes that waiter out and dispatch picks the next step by its kind, which often
 * sends a further statement with a new waiter. Calls from other threads cross over through signals
 * connected to the manager's own slots, so the maps and queues are used in the manager's thread
 * without locks. Those containers also tell whether work is left, which a stop waits for before
 * signalWaitEnd.
 */
#include "dbmanager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QReadLocker>
#include <QThread>
#include <QTimer>
#include <QWriteLocker>

#include "dbarchiveinfo.h"
#include "dbconnectionpool.h"
#include "dbschema.h"
#include "kvt80archivedata.h"
#include "unstoredarchives.h"
#include "model/logger.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/system.h"
#include "platform/folders.h"

namespace OXTCore {

namespace {

// Queued signals can carry only types known by name to Qt's meta-type system; an emit with an
// unknown type is dropped with a warning. The names must match the text in the signal
// declarations, hence the OXTCore:: prefix.
struct SMetaTypes
{
    SMetaTypes()
    {
        qRegisterMetaType<COXTBaseArchiveData *>("OXTCore::COXTBaseArchiveData*");
        qRegisterMetaType<EDeviceType>("OXTCore::EDeviceType");
        qRegisterMetaType<COXTDBKVT80ArchiveChannelsInfo *>("OXTCore::COXTDBKVT80ArchiveChannelsInfo*");
        qRegisterMetaType<QList<COXTDBKVT80ArchiveCodesInfo *>>("QList<OXTCore::COXTDBKVT80ArchiveCodesInfo*>");
        qRegisterMetaType<uchar>("uchar");
        qRegisterMetaType<QList<QUuid>>("QList<QUuid>");
    }
};
// A namespace-level object, so that its constructor registers the types during static
// initialisation, ahead of the first manager.
const SMetaTypes metaTypes;

const char kDatabaseFileName[] = "OXTDB";
const char kSetAsideFileName[] = "ArchiveSetAsideData";

void logLine(const QString &text)
{
    CLogger::instance()->writeLog(text, CLogger::Main);
}

// An empty result covers three cases: no shared storage any more, no settings, or no folder
// configured. The constructor answers them all with the default folder. The path is copied while
// the read lock is held.
QString configuredDbFolder()
{
    QReadWriteLock *lock = CServerSharedDataStorage::lockIfAlive();
    if (!lock)
        return QString();
    QReadLocker locker(lock);
    const COXTServerSettings *settings = CServerSharedDataStorage::instance()->serverSettings();
    return settings ? settings->dbFolderPath() : QString();
}

// Does nothing when the shared storage or its settings are gone; the manager then still uses the
// folder, but the choice is not kept.
void storeDbFolder(const QString &folder)
{
    QReadWriteLock *lock = CServerSharedDataStorage::lockIfAlive();
    if (!lock)
        return;
    QWriteLocker locker(lock);
    if (COXTServerSettings *settings = CServerSharedDataStorage::instance()->serverSettings())
        settings->setDbFolderPath(folder);
}

} // namespace

namespace {
// Forgotten when the stop deletes it, so that a later start makes a new one.
CDBManager *s_dbManager = nullptr;
} // namespace

// ------------------------------------------------------------------ waiters

CDBSqlResponceWaiter::~CDBSqlResponceWaiter()
{
    // The waiter owns the requests it has not sent yet. A step that moves them to another waiter
    // must clear this list, or they are deleted twice.
    qDeleteAll(pendingRequests);
    qDeleteAll(parameters);
}

CDBSqlKVT80ArchiveResponceWaiter::~CDBSqlKVT80ArchiveResponceWaiter()
{
    // slotSqlResponce deletes the waiter right after its step, so a step that hands the archive on
    // must clear this pointer first.
    delete archiveData;
}

// ------------------------------------------------------------------ manager

CDBManager::CDBManager()
{
    m_dbFolderPath = configuredDbFolder();
    if (m_dbFolderPath.isEmpty())
        m_dbFolderPath = COXTServerSettings::defaultDbFolderPath();
    // mkpath also succeeds when the folder already exists, so the branch is taken only when the
    // folder cannot be made. Only then is the setting overwritten, to keep it in line with the
    // folder really used.
    if (!QDir().mkpath(m_dbFolderPath)) {
        // Windows read "Common AppData" from the registry here; the platform
        // helper gives the same folder on this system.
        m_dbFolderPath = OXTPlatform::serviceFolder(QStringLiteral("DBData"));
        storeDbFolder(m_dbFolderPath);
    }
    m_databasePath = OXTPlatform::joinPath(m_dbFolderPath, QString::fromLatin1(kDatabaseFileName));
    m_setAside = CSetAsideFile(OXTPlatform::joinPath(m_dbFolderPath, QString::fromLatin1(kSetAsideFileName)));
    m_pool = new CDBConnectionPool(QStringLiteral("localhost"), QStringLiteral("QSQLITE"), m_databasePath,
                                   QString(), QString(), this);

    // These connections are automatic: an emit in the manager's thread runs the slot at once, one
    // from another thread is queued. The thread that creates the manager therefore needs a running
    // event loop.
    connect(m_pool, &CDBConnectionPool::signalSqlResponce, this, &CDBManager::slotSqlResponce);
    connect(this, &CDBManager::signalCreateDB, this, &CDBManager::slotCreateDB);
    connect(this, &CDBManager::signalCreateDBAndAddProject, this, &CDBManager::slotCreateDBAndAddProject);
    connect(this, &CDBManager::signalAddDevice, this, &CDBManager::slotAddDevice);
    connect(this, &CDBManager::signalAddArchiveData, this, &CDBManager::slotAddArchiveData);
    connect(this, &CDBManager::signalGetKvt80ArchiveCodesInfo, this, &CDBManager::slotGetKvt80ArchiveCodesInfo);
    connect(this, &CDBManager::signalGetKvt80ArchiveChannelsInfo, this,
            &CDBManager::slotGetKvt80ArchiveChannelsInfo);
    connect(this, &CDBManager::signalInitializeDeleting, this, &QObject::deleteLater);
    connect(this, &CDBManager::signalSetWaitFlag, this, &CDBManager::slotSetWaitFlag);
    connect(this, &CDBManager::signalSetMaxCountOfDbConnections, this,
            &CDBManager::slotSetMaxCountOfDbConnections);
    connect(this, &CDBManager::signalSetUsingConnectionTimeout, this, &CDBManager::slotSetUsingConnectionTimeout);
}

CDBManager::~CDBManager()
{
    // The constructor is public, so a manager made without instance() must not clear the shared
    // pointer to another one.
    if (s_dbManager == this)
        s_dbManager = nullptr;
    // The pool goes before the waiters, so that it can deliver no answer while they are being
    // taken down.
    delete m_pool;
    m_pool = nullptr;
    // Archives still inside a chain are handed to keepOrphaned while they exist, because deleting
    // the waiters below frees them too.
    for (const CDBSqlResponceWaiter *waiter : qAsConst(m_waiters)) {
        if (const auto *archiveWaiter = dynamic_cast<const CDBSqlKVT80ArchiveResponceWaiter *>(waiter))
            CUnstoredArchives::keepOrphaned(archiveWaiter->archiveData);
    }
    qDeleteAll(m_waiters);
    m_waiters.clear();
    // The map holds lists made on the heap, so the archives, then the list itself, have to be
    // freed.
    for (QList<COXTBaseArchiveData *> *list : qAsConst(m_archiveQueues)) {
        for (const COXTBaseArchiveData *archive : qAsConst(*list))
            CUnstoredArchives::keepOrphaned(archive);
        qDeleteAll(*list);
        delete list;
    }
    m_archiveQueues.clear();
    // Comes last: receivers find m_pool null and the waiters and archive queues empty, so they
    // must not start work on the manager.
    emit signalBeforeDelete();
}

// Makes the manager at the first call, in the calling thread, and that thread then runs its slots.
// After the destructor has reset the pointer, the next call makes a new manager.
CDBManager *CDBManager::instance()
{
    if (!s_dbManager)
        s_dbManager = new CDBManager;
    return s_dbManager;
}

void CDBManager::addArchiveData(COXTBaseArchiveData *archive)
{
    // Listed as unwritten at once, in the caller's thread, which still owns
    // it: the queued slot may run after the next autosave.
    CUnstoredArchives::remember(archive);
    // The caller must not touch the archive after this line: the manager's thread may already be
    // working on it.
    emit signalAddArchiveData(archive);
}

void CDBManager::getKvt80ArchiveChannelsInfo(QUuid interactionGuid, uint clientDbRequestId, QUuid deviceGuid,
                                             EDeviceType deviceType, QStringList dateList, bool forExport)
{
    emit signalGetKvt80ArchiveChannelsInfo(interactionGuid, clientDbRequestId, deviceGuid, deviceType, dateList,
                                           forExport);
}

void CDBManager::getKvt80ArchiveCodesInfo(QUuid interactionGuid, uint clientDbRequestId, QDate beginDate,
                                          QDate endDate)
{
    emit signalGetKvt80ArchiveCodesInfo(interactionGuid, clientDbRequestId, beginDate, endDate);
}

// ------------------------------------------------------ statements, waiters

int CDBManager::nextId()
{
    // The first id is 1. Ids are the keys of m_waiters, so each request needs its own while its
    // answer is open.
    return ++m_requestCounter;
}

CDBSqlRequest *CDBManager::newRequest(const QString &sql)
{
    return new CDBSqlRequest(nextId(), sql);
}

void CDBManager::submitRequest(CDBSqlRequest *request)
{
    // The empty name makes the pool use its own database, the one at m_databasePath.
    m_pool->addSqlRequest(request, QString());
}

// A statement without a continuation still gets a waiter of kind 0, so that
// the wait for the end at stop also covers edits still in the pool's queue.
void CDBManager::send(CDBSqlRequest *request, CDBSqlResponceWaiter *waiter)
{
    if (!waiter)
        waiter = new CDBSqlResponceWaiter(request->id, WaiterNone);
    // The request's id wins over the one the waiter was built with, since the answer is matched by
    // it. The waiter is entered before the request is submitted, so no answer can come ahead of
    // it.
    waiter->requestId = request->id;
    m_waiters.insert(uint(request->id), waiter);
    submitRequest(request);
}

// Takes ownership of the answer and deletes it at the end, also when no waiter is found for it. A
// failed statement is logged but still dispatched, because its chain has to go on or be wound up.
void CDBManager::slotSqlResponce(CDBSqlResponce *sqlResponce)
{
    if (!sqlResponce)
        return;
    if (!sqlResponce->success)
        logLine(QStringLiteral("sqlResponce->error(): ") + sqlResponce->errorText);
    // take() removes the waiter before its step runs, and it is deleted right after. Whatever the
    // next statement needs must have been moved to a new waiter by then.
    if (CDBSqlResponceWaiter *waiter = m_waiters.take(uint(sqlResponce->requestId))) {
        dispatch(waiter, sqlResponce);
        delete waiter;
        // Checked only after the step: a chain that goes on has already entered its next waiter,
        // so the gap between two statements does not look like the end.
        emitWaitEndWhenIdle();
    }
    delete sqlResponce;
}

// Sorts in two stages. Kinds that need no archive are handled first; the archive steps follow only
// when the waiter really carries one, so they can use archiveData unchecked. The rest goes to
// dispatchQuery.
void CDBManager::dispatch(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce)
{
    auto *archiveWaiter = dynamic_cast<CDBSqlKVT80ArchiveResponceWaiter *>(waiter);
    switch (waiter->kind) {
    case WaiterTablesList: processTablesListResponce(waiter, responce); return;
    case WaiterChain: continueChain(waiter); return;
    case WaiterSchemaDone: retrySetAsideDays(); return;
    case WaiterDeviceInsert: completeDeviceInsert(waiter, responce); return;
    default: break;
    }
    // An archive kind without an archive matches no case in dispatchQuery either, so its chain
    // simply ends here.
    if (!archiveWaiter || !archiveWaiter->archiveData) {
        dispatchQuery(waiter, responce);
        return;
    }
    switch (waiter->kind) {
    case WaiterDeviceSelect: selectDayRows(archiveWaiter, responce); break;
    case WaiterChannelsSelect: storeChannelsDay(archiveWaiter, responce); break;
    case WaiterChannelsWrite: afterChannelsWritten(archiveWaiter, responce); break;
    case WaiterCodesSelect: storeCodesDay(archiveWaiter, responce); break;
    case WaiterCodesWrite: afterCodesWritten(archiveWaiter, responce); break;
    case WaiterEnsureRows: continueEnsureRows(archiveWaiter, responce); break;
    default: dispatchQuery(waiter, responce); break;
    }
}

// WaiterNone falls to the default: its answer needs no step, and the waiter has done its work by
// keeping the manager from being idle.
void CDBManager::dispatchQuery(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce)
{
    switch (waiter->kind) {
    case WaiterCodesQuery: m_answers.processKvt80ArchiveCodesInfoResponce(waiter, responce); break;
    case WaiterChannelsQuery: m_answers.processKvt80ArchiveChannelsInfoResponce(waiter, responce); break;
    case WaiterSelectEventsQuery:
        m_answers.processKvt80ArchiveChannelsInfoForSelectEventsResponce(waiter, responce);
        break;
    case WaiterStoreCodes: m_codeChanges.processStoreCodesResponce(waiter, responce); break;
    // This step and the one for WaiterCodesUpdate are not given the answer, so they proceed alike
    // after a success and a failure.
    case WaiterChangeChannels: m_codeChanges.afterChangeChannels(waiter); break;
    case WaiterCodesUpdate: m_codeChanges.selectChangedCodesChannels(waiter); break;
    case WaiterCameraInfo: m_answers.processCameraInfoResponce(waiter, responce); break;
    case WaiterBrigadeDevicesQuery: m_answers.processBrigadeDevicesResponce(waiter, responce); break;
    default: break;
    }
}

// Open waiters alone are not enough: an archive in its back-off pause, or a code change waiting
// for its receiver, has no statement under way but is still unfinished.
bool CDBManager::isIdle() const
{
    return m_waiters.isEmpty() && m_archiveQueues.isEmpty() && m_backoffDevices.isEmpty()
        && m_codeChanges.isIdle();
}

// The flag stays set, so signalWaitEnd can come more than once if further work arrives and ends;
// receivers must cope with that.
void CDBManager::emitWaitEndWhenIdle()
{
    if (m_waitFlag && isIdle())
        emit signalWaitEnd();
}

void CDBManager::slotSetWaitFlag()
{
    m_waitFlag = true;
    // With nothing under way no answer will arrive to trigger the check, so the signal has to be
    // sent from here.
    if (isIdle())
        emit signalWaitEnd();
}

void CDBManager::slotInitializeDeleting()
{
    deleteLater();
}

void CDBManager::slotSetMaxCountOfDbConnections(uchar maxCount)
{
    m_pool->setMaxCount(maxCount);
}

void CDBManager::slotSetUsingConnectionTimeout(uint timeout)
{
    m_pool->setUsingConnectionTimeout(timeout);
}

// ------------------------------------------------------------------- schema

void CDBManager::ensureDbFolder()
{
    // SQLite creates a missing database file but not its folder, so the folder is made again in
    // case it has vanished since the start.
    QDir().mkpath(m_dbFolderPath);
}

void CDBManager::slotCreateDB()
{
    ensureDbFolder();
    requestTablesList(nullptr);
}

// The insert is only prepared here. It travels in the waiter of the tables query and runs behind
// the schema statements, so that T_PROJECT exists by then even in a new database.
void CDBManager::slotCreateDBAndAddProject(QUuid projectGuid, QString projectName)
{
    ensureDbFolder();
    CDBSqlRequest *insert = newRequest(QStringLiteral("INSERT INTO T_PROJECT (F_GUID, F_NAME) VALUES (?, ?)"));
    insert->addValue(projectGuid.toString());
    insert->addValue(projectName);
    requestTablesList(insert);
}

void CDBManager::requestTablesList(CDBSqlRequest *projectInsert)
{
    CDBSqlRequest *request =
        newRequest(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'index')"));
    auto *waiter = new CDBSqlResponceWaiter(request->id, WaiterTablesList);
    if (projectInsert)
        waiter->pendingRequests.append(projectInsert);
    send(request, waiter);
}

// Collects the names of the existing tables and indexes, from which CDBSchema works out what to
// create. A new database has none, so the set is empty. A project insert waiting in the waiter is
// taken along by runStatements.
void CDBManager::processTablesListResponce(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce)
{
    QSet<QString> names;
    for (const QVector<QVariant> &row : qAsConst(responce->rows)) {
        if (row.size() == 1)
            names.insert(row.at(0).toString());
    }
    runStatements(CDBSchema::missingStatements(names), waiter, WaiterChain);
}

QList<CDBSqlRequest *> CDBManager::buildRequests(const QStringList &texts)
{
    QList<CDBSqlRequest *> requests;
    for (const QString &text : texts)
        requests.append(newRequest(text));
    return requests;
}

// Puts the waiter's pending requests behind the new statements and sends only the first; each
// answer releases the next. With statements A and B and a project insert P, A goes out with B and
// P pending, then B with P pending, then P as WaiterSchemaDone, whose answer triggers
// retrySetAsideDays.
void CDBManager::runStatements(const QStringList &texts, CDBSqlResponceWaiter *previousWaiter, int kind)
{
    QList<CDBSqlRequest *> requests = buildRequests(texts);
    if (previousWaiter) {
        requests.append(previousWaiter->pendingRequests);
        // The requests now belong to the new chain; left in the list, they would also be deleted
        // with the old waiter.
        previousWaiter->pendingRequests.clear();
    }
    // Days set aside by an earlier run are retried once the schema stands.
    if (requests.isEmpty()) {
        retrySetAsideDays();
        return;
    }
    CDBSqlRequest *first = requests.takeFirst();
    // Tested after takeFirst, so a lone statement is already the last one and gets
    // WaiterSchemaDone instead of the given kind.
    auto *waiter = new CDBSqlResponceWaiter(first->id, requests.isEmpty() ? WaiterSchemaDone : kind);
    waiter->pendingRequests = requests;
    send(first, waiter);
}

// A failing statement does not stop its chain.
void CDBManager::continueChain(CDBSqlResponceWaiter *waiter)
{
    if (waiter->pendingRequests.isEmpty())
        return;
    CDBSqlRequest *next = waiter->pendingRequests.takeFirst();
    // Also tested after takeFirst: an empty rest means that next is the chain's last statement,
    // whose answer has to lead on to the set-aside days.
    auto *nextWaiter = new CDBSqlResponceWaiter(next->id, waiter->pendingRequests.isEmpty() ? WaiterSchemaDone
                                                                                             : WaiterChain);
    nextWaiter->pendingRequests = waiter->pendingRequests;
    // Both waiters share the same request pointers at this point; clearing the old list leaves the
    // new waiter as their only owner.
    waiter->pendingRequests.clear();
    send(next, nextWaiter);
}

// Works in two steps, because the device row needs the project's row id. The insert waits in the
// select's waiter with its first value bound, and completeDeviceInsert adds the second.
void CDBManager::slotAddDevice(QUuid projectGuid, QUuid deviceGuid)
{
    CDBSqlRequest *select = newRequest(QStringLiteral("SELECT F_ID FROM T_PROJECT WHERE F_GUID = ?"));
    select->addValue(projectGuid.toString());
    CDBSqlRequest *insert = newRequest(QStringLiteral("INSERT INTO T_DEVICE (F_GUID, F_PROJECT_ID) VALUES (?, ?)"));
    insert->addValue(deviceGuid.toString());
    auto *waiter = new CDBSqlResponceWaiter(select->id, WaiterDeviceInsert);
    waiter->pendingRequests.append(insert);
    send(select, waiter);
}

// Without a matching project row, or with an id that is not a number, no device row is made; the
// unsent insert is then freed with its waiter.
void CDBManager::completeDeviceInsert(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce)
{
    if (!responce->success || responce->rows.isEmpty() || responce->rows.first().size() != 1
        || waiter->pendingRequests.isEmpty())
        return;
    bool ok = false;
    const int projectId = responce->rows.first().first().toInt(&ok);
    if (!ok)
        return;
    CDBSqlRequest *insert = waiter->pendingRequests.takeFirst();
    // Fills the second mark, F_PROJECT_ID. It must come after the GUID bound in slotAddDevice, as
    // values are matched by position.
    insert->addValue(projectId);
    send(insert, new CDBSqlResponceWaiter(insert->id, WaiterNone));
}

} // namespace OXTCore
