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
#include "kvt80archivedata.h"
#include "model/logger.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/system.h"
#include "platform/folders.h"

namespace OXTCore {

namespace {

struct SMetaTypes
{
    SMetaTypes()
    {
        qRegisterMetaType<COXTBaseArchiveData *>("OXTCore::COXTBaseArchiveData*");
        qRegisterMetaType<EDeviceType>("OXTCore::EDeviceType");
        qRegisterMetaType<COXTDBKVT80ArchiveChannelsInfo *>("OXTCore::COXTDBKVT80ArchiveChannelsInfo*");
        qRegisterMetaType<QList<COXTDBKVT80ArchiveCodesInfo *>>("QList<OXTCore::COXTDBKVT80ArchiveCodesInfo*>");
        qRegisterMetaType<uchar>("uchar");
    }
};
const SMetaTypes metaTypes;

const char kDatabaseFileName[] = "OXTDB";
const char kSetAsideFileName[] = "ArchiveSetAsideData";

const char kCreateVersion[] =
    "CREATE TABLE IF NOT EXISTS T_VERSION (F_ID INTEGER PRIMARY KEY NOT NULL, F_VALUE INTEGER NOT NULL)";
const char kInsertVersion[] = "INSERT OR IGNORE INTO T_VERSION (F_ID, F_VALUE) VALUES (1,%1)";
const char kAlterChannel[] = "alter table T_CHANNEL add column F_VER INTEGER NOT NULL DEFAULT 0";
const char kAlterCode[] = "alter table T_CODE add column F_VER INTEGER NOT NULL DEFAULT 0";
const int kSchemaVersion = 1;

struct SSchemaItem
{
    const char *name;
    const char *sql;
};

const SSchemaItem kTables[] = {
    {"T_PROJECT", "CREATE TABLE IF NOT EXISTS T_PROJECT (F_ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                  "F_GUID TEXT(38) NOT NULL, F_NAME TEXT)"},
    {"T_DEVICE", "CREATE TABLE IF NOT EXISTS T_DEVICE (F_ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                 "F_PROJECT_ID INTEGER NOT NULL, F_GUID TEXT(38) NOT NULL)"},
    {"T_CODE", "CREATE TABLE IF NOT EXISTS T_CODE (F_ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
               "F_ID_DEVICE INTEGER NOT NULL, F_DATE DATE NOT NULL, F_DATA BLOB NOT NULL, "
               "F_VER INTEGER NOT NULL DEFAULT 0)"},
    {"T_CHANNEL", "CREATE TABLE IF NOT EXISTS T_CHANNEL (F_ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                  "F_ID_DEVICE INTEGER NOT NULL, F_DATE DATE NOT NULL, F_DATA BLOB NOT NULL, "
                  "F_VER INTEGER NOT NULL DEFAULT 0)"},
};

const SSchemaItem kIndexes[] = {
    {"IDX_PROJECT_GUID", "CREATE INDEX IDX_PROJECT_GUID ON T_PROJECT ( F_GUID )"},
    {"IDX_DEVICE_GUID", "CREATE INDEX IDX_DEVICE_GUID ON T_DEVICE ( F_GUID )"},
    {"IDX_CODE_ID_DEVICE_DATE", "CREATE INDEX IDX_CODE_ID_DEVICE_DATE ON T_CODE ( F_ID_DEVICE, F_DATE )"},
    {"IDX_CHANNEL_ID_DEVICE_DATE", "CREATE INDEX IDX_CHANNEL_ID_DEVICE_DATE ON T_CHANNEL ( F_ID_DEVICE, F_DATE )"},
};

void logLine(const QString &text)
{
    CLogger::instance()->writeLog(text, CLogger::Main);
}

QString versionRow()
{
    return QString::fromLatin1(kInsertVersion).arg(QString::number(kSchemaVersion));
}

QString configuredDbFolder()
{
    QReadWriteLock *lock = CServerSharedDataStorage::lockIfAlive();
    if (!lock)
        return QString();
    QReadLocker locker(lock);
    const COXTServerSettings *settings = CServerSharedDataStorage::instance()->serverSettings();
    return settings ? settings->dbFolderPath() : QString();
}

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
    qDeleteAll(pendingRequests);
    qDeleteAll(parameters);
}

CDBSqlKVT80ArchiveResponceWaiter::~CDBSqlKVT80ArchiveResponceWaiter()
{
    delete archiveData;
}

// ------------------------------------------------------------------ manager

CDBManager::CDBManager()
{
    m_dbFolderPath = configuredDbFolder();
    if (m_dbFolderPath.isEmpty())
        m_dbFolderPath = COXTServerSettings::defaultDbFolderPath();
    if (!QDir().mkpath(m_dbFolderPath)) {
        // Windows read "Common AppData" from the registry here; the platform
        // helper gives the same folder on this system.
        m_dbFolderPath = OXTPlatform::serviceFolder(QStringLiteral("DBData"));
        storeDbFolder(m_dbFolderPath);
    }
    m_databasePath = OXTPlatform::joinPath(m_dbFolderPath, QString::fromLatin1(kDatabaseFileName));
    m_pool = new CDBConnectionPool(QStringLiteral("localhost"), QStringLiteral("QSQLITE"), m_databasePath,
                                   QString(), QString(), this);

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
    if (s_dbManager == this)
        s_dbManager = nullptr;
    delete m_pool;
    m_pool = nullptr;
    for (const CDBSqlResponceWaiter *waiter : qAsConst(m_waiters)) {
        if (const auto *archiveWaiter = dynamic_cast<const CDBSqlKVT80ArchiveResponceWaiter *>(waiter))
            keepUnstoredOf(archiveWaiter->archiveData);
    }
    qDeleteAll(m_waiters);
    m_waiters.clear();
    for (QList<COXTBaseArchiveData *> *list : qAsConst(m_archiveQueues)) {
        for (const COXTBaseArchiveData *archive : qAsConst(*list))
            keepUnstoredOf(archive);
        qDeleteAll(*list);
        delete list;
    }
    m_archiveQueues.clear();
    emit signalBeforeDelete();
}

CDBManager *CDBManager::instance()
{
    if (!s_dbManager)
        s_dbManager = new CDBManager;
    return s_dbManager;
}

QString CDBManager::setAsideFilePath() const
{
    return OXTPlatform::joinPath(m_dbFolderPath, QString::fromLatin1(kSetAsideFileName));
}

void CDBManager::addArchiveData(COXTBaseArchiveData *archive)
{
    // Listed as unwritten at once, in the caller's thread, which still owns
    // it: the queued slot may run after the next autosave.
    rememberUnstored(archive);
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
    return ++m_requestCounter;
}

CDBSqlRequest *CDBManager::newRequest(const QString &sql)
{
    return new CDBSqlRequest(nextId(), sql);
}

void CDBManager::submitRequest(CDBSqlRequest *request)
{
    m_pool->addSqlRequest(request, QString());
}

// A statement without a continuation still gets a waiter of kind 0, so that
// the wait for the end at stop also covers edits still in the pool's queue.
void CDBManager::send(CDBSqlRequest *request, CDBSqlResponceWaiter *waiter)
{
    if (!waiter)
        waiter = new CDBSqlResponceWaiter(request->id, WaiterNone);
    waiter->requestId = request->id;
    m_waiters.insert(uint(request->id), waiter);
    submitRequest(request);
}

void CDBManager::slotSqlResponce(CDBSqlResponce *sqlResponce)
{
    if (!sqlResponce)
        return;
    if (!sqlResponce->success)
        logLine(QStringLiteral("sqlResponce->error(): ") + sqlResponce->errorText);
    if (CDBSqlResponceWaiter *waiter = m_waiters.take(uint(sqlResponce->requestId))) {
        dispatch(waiter, sqlResponce);
        delete waiter;
        emitWaitEndWhenIdle();
    }
    delete sqlResponce;
}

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

void CDBManager::dispatchQuery(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce)
{
    switch (waiter->kind) {
    case WaiterCodesQuery: processKvt80ArchiveCodesInfoResponce(waiter, responce); break;
    case WaiterChannelsQuery: processKvt80ArchiveChannelsInfoResponce(waiter, responce); break;
    case WaiterSelectEventsQuery: processKvt80ArchiveChannelsInfoForSelectEventsResponce(waiter, responce); break;
    case WaiterStoreCodes: processStoreCodesResponce(waiter, responce); break;
    case WaiterChangeChannels: afterChangeChannels(waiter); break;
    case WaiterCodesUpdate: selectChangedCodesChannels(waiter); break;
    case WaiterCameraInfo: processCameraInfoResponce(waiter, responce); break;
    default: break;
    }
}

bool CDBManager::isIdle() const
{
    return m_waiters.isEmpty() && m_archiveQueues.isEmpty() && m_backoffDevices.isEmpty()
        && m_codeChangeQueues.isEmpty() && m_codeChangeRows.isEmpty();
}

void CDBManager::emitWaitEndWhenIdle()
{
    if (m_waitFlag && isIdle())
        emit signalWaitEnd();
}

void CDBManager::slotSetWaitFlag()
{
    m_waitFlag = true;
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

QStringList CDBManager::schemaStatements()
{
    QStringList texts{QString::fromLatin1(kCreateVersion), versionRow()};
    for (const SSchemaItem &table : kTables)
        texts.append(QString::fromLatin1(table.sql));
    for (const SSchemaItem &index : kIndexes)
        texts.append(QString::fromLatin1(index.sql));
    return texts;
}

QStringList CDBManager::migrationStatements(int storedVersion)
{
    if (storedVersion > 0)
        return {};
    return {QString::fromLatin1(kCreateVersion), versionRow(), QString::fromLatin1(kAlterChannel),
            QString::fromLatin1(kAlterCode)};
}

// Every table and index that sqlite_master lacks is created, whatever else
// exists; tables made before the version table get their F_VER column.
QStringList CDBManager::missingSchemaStatements(const QSet<QString> &names)
{
    const bool hasVersion = names.contains(QStringLiteral("T_VERSION"));
    QStringList texts;
    if (!hasVersion)
        texts << QString::fromLatin1(kCreateVersion) << versionRow();
    for (const SSchemaItem &table : kTables) {
        if (!names.contains(QString::fromLatin1(table.name)))
            texts.append(QString::fromLatin1(table.sql));
    }
    if (!hasVersion && names.contains(QStringLiteral("T_CHANNEL")))
        texts.append(QString::fromLatin1(kAlterChannel));
    if (!hasVersion && names.contains(QStringLiteral("T_CODE")))
        texts.append(QString::fromLatin1(kAlterCode));
    for (const SSchemaItem &index : kIndexes) {
        if (!names.contains(QString::fromLatin1(index.name)))
            texts.append(QString::fromLatin1(index.sql));
    }
    return texts;
}

void CDBManager::ensureDbFolder()
{
    QDir().mkpath(m_dbFolderPath);
}

void CDBManager::slotCreateDB()
{
    ensureDbFolder();
    requestTablesList(nullptr);
}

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

void CDBManager::processTablesListResponce(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce)
{
    QSet<QString> names;
    for (const QVector<QVariant> &row : qAsConst(responce->rows)) {
        if (row.size() == 1)
            names.insert(row.at(0).toString());
    }
    runStatements(missingSchemaStatements(names), waiter, WaiterChain);
}

QList<CDBSqlRequest *> CDBManager::buildRequests(const QStringList &texts)
{
    QList<CDBSqlRequest *> requests;
    for (const QString &text : texts)
        requests.append(newRequest(text));
    return requests;
}

void CDBManager::runStatements(const QStringList &texts, CDBSqlResponceWaiter *previousWaiter, int kind)
{
    QList<CDBSqlRequest *> requests = buildRequests(texts);
    if (previousWaiter) {
        requests.append(previousWaiter->pendingRequests);
        previousWaiter->pendingRequests.clear();
    }
    // Days set aside by an earlier run are retried once the schema stands.
    if (requests.isEmpty()) {
        retrySetAsideDays();
        return;
    }
    CDBSqlRequest *first = requests.takeFirst();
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
    auto *nextWaiter = new CDBSqlResponceWaiter(next->id, waiter->pendingRequests.isEmpty() ? WaiterSchemaDone
                                                                                             : WaiterChain);
    nextWaiter->pendingRequests = waiter->pendingRequests;
    waiter->pendingRequests.clear();
    send(next, nextWaiter);
}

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
    insert->addValue(projectId);
    send(insert, new CDBSqlResponceWaiter(insert->id, WaiterNone));
}

} // namespace OXTCore
