#pragma once

#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QJsonArray>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include "dbarchiveinfo.h"
#include "dbcodechanges.h"
#include "dbqueryanswers.h"
#include "dbsqlrequest.h"
#include "setasidefile.h"
#include "model/device.h"

namespace OXTCore {

class CDBConnectionPool;
class COXTBaseArchiveData;
class COXTKVT80ArchiveData;
class COXTKVT80ArchiveDataDayItem;

// An answer the manager expects, and what it needs to carry on.
class CDBSqlResponceWaiter
{
public:
    CDBSqlResponceWaiter(int requestId, int kind) : requestId(requestId), kind(kind) {}
    virtual ~CDBSqlResponceWaiter();
    CDBSqlResponceWaiter(const CDBSqlResponceWaiter &) = delete;
    CDBSqlResponceWaiter &operator=(const CDBSqlResponceWaiter &) = delete;

    int requestId = 0;
    int kind = 0;
    QList<CDBSqlRequest *> pendingRequests;
    QList<QVariant *> parameters;
};

// A waiter of an archive chain; owns the archive being stored.
class CDBSqlKVT80ArchiveResponceWaiter : public CDBSqlResponceWaiter
{
public:
    using CDBSqlResponceWaiter::CDBSqlResponceWaiter;
    ~CDBSqlKVT80ArchiveResponceWaiter() override;

    int deviceRowId = -1;
    QDate date;
    COXTBaseArchiveData *archiveData = nullptr;
    // The project and device rows were just ensured: a second miss drops the archive.
    bool rowsEnsured = false;
};

// The service's SQLite archive database: schema, storing of archive days,
// queries and day edits, each a chain of statements run by the pool. The
// schema's statements (dbschema.h), the list of unwritten archives
// (unstoredarchives.h), the set-aside file (setasidefile.h), the code
// changes (dbcodechanges.h) and the answers of the queries
// (dbqueryanswers.h) each have a class of their own.
class CDBManager : public QObject
{
    Q_OBJECT
    // Runs its statements through the manager's waiters.
    friend class CDBCodeChanges;

public:
    enum EWaiterKind {
        WaiterNone = 0,
        WaiterTablesList = 1,
        WaiterChain = 3,
        WaiterDeviceInsert = 4,
        WaiterDeviceSelect = 5,
        WaiterChannelsSelect = 6,
        WaiterChannelsWrite = 7,
        WaiterCodesSelect = 8,
        WaiterCodesWrite = 9,
        WaiterCodesQuery = 10,
        WaiterChannelsQuery = 11,
        WaiterSelectEventsQuery = 13,
        WaiterStoreCodes = 14,
        WaiterChangeChannels = 15,
        WaiterCameraInfo = 19,
        WaiterEnsureRows = 20,
        WaiterCodesUpdate = 21,
        // The last statement of the schema chain: the set-aside days follow.
        WaiterSchemaDone = 22,
        WaiterBrigadeDevicesQuery = 23,
    };

    // A failed write or select of an archive chain is retried this often
    // before the day is set aside.
    static constexpr int MaxStoreTries = 5;
    // A code change holds its device's archive queue from the codes update
    // until the rewritten channels row is written back or given up; a
    // receiver that never answers frees the device after this long.
    static constexpr int DefaultCodeChangeHoldMs = CDBCodeChanges::DefaultHoldMs;

    CDBManager();
    ~CDBManager() override;

    static CDBManager *instance();

    void addArchiveData(COXTBaseArchiveData *archive);
    // The device leaves the project with an archive on its way here: the
    // archive is stored as one of a device still there, its rows made in the
    // project it left when it has none yet. Called from any thread, before
    // the archive is handed over.
    static void noteLeavingDevice(const QUuid &deviceGuid, const QUuid &projectGuid);
    void getKvt80ArchiveChannelsInfo(QUuid interactionGuid, uint clientDbRequestId, QUuid deviceGuid,
                                     OXTCore::EDeviceType deviceType, QStringList dateList, bool forExport);
    void getKvt80ArchiveCodesInfo(QUuid interactionGuid, uint clientDbRequestId, QDate beginDate, QDate endDate);

    // Run in the manager's thread; other threads use a queued invocation.
    Q_INVOKABLE void changeCodes(QUuid interactionGuid, QUuid deviceGuid, QDate date, QByteArray codesData);
    Q_INVOKABLE void changeChannels(int channelRowId, QDate date, QByteArray channelsData);
    // The receiver of signalChangeCodes writes nothing back for that row: the
    // device's archive queue goes on.
    Q_INVOKABLE void abandonChangeChannels(int channelRowId);
    Q_INVOKABLE void deleteData(QUuid deviceGuid, QDate date);
    Q_INVOKABLE void getKvt80ArchiveChannelsInfoForSelectEvents(QUuid interactionGuid, uint clientDbRequestId,
                                                                QUuid deviceGuid, QDate beginDate, QDate endDate);
    // The devices whose stored days hold the brigade code in any of their
    // codes; answered by signalBrigadeDevicesResponce.
    Q_INVOKABLE void findBrigadeDevices(uint requestId, QString brigadeCode);

    QString dbFolderPath() const { return m_dbFolderPath; }
    QString databasePath() const { return m_databasePath; }
    // Days that could not be stored go here, in the form of the unsaved archive file.
    QString setAsideFilePath() const { return m_setAside.path(); }
    // Reads the set-aside days back and stores them again; run at start and
    // after each day written. A day stays in the file until it is stored.
    Q_INVOKABLE void retrySetAsideDays();
    CDBConnectionPool *pool() const { return m_pool; }
    // First pause before a failed archive is retried; it doubles with every try.
    void setRetryBackoff(int msecs) { m_retryBackoffMs = msecs; }
    int retryBackoff() const { return m_retryBackoffMs; }
    void setCodeChangeHold(int msecs) { m_codeChanges.setHold(msecs); }

signals:
    void signalCreateDB();
    void signalCreateDBAndAddProject(QUuid projectGuid, QString projectName);
    void signalAddDevice(QUuid projectGuid, QUuid deviceGuid);
    void signalAddArchiveData(OXTCore::COXTBaseArchiveData *archiveData);
    void signalGetKvt80ArchiveCodesInfo(QUuid interactionGuid, uint clientDbRequestId, QDate beginDate,
                                        QDate endDate);
    void signalGetKvt80ArchiveChannelsInfo(QUuid interactionGuid, uint clientDbRequestId, QUuid deviceGuid,
                                           OXTCore::EDeviceType deviceType, QStringList dateList, bool forExport);
    void signalInitializeDeleting();
    void signalSetWaitFlag();
    void signalKvt80ArchiveCodesInfoResponce(QUuid interactionGuid, uint clientDbRequestId, QDate beginDate,
                                             QDate endDate, QList<OXTCore::COXTDBKVT80ArchiveCodesInfo *> infos);
    void signalKvt80ArchiveChannelsInfoResponce(QUuid interactionGuid, uint clientDbRequestId, QStringList dateList,
                                                OXTCore::COXTDBKVT80ArchiveChannelsInfo *info,
                                                OXTCore::COXTDBKVT80ArchiveChannelsInfo *secondInfo);
    void signalKvt80ArchiveChannelsInfoResponceForExport(QUuid interactionGuid, uint clientDbRequestId,
                                                         QStringList dateList,
                                                         OXTCore::COXTDBKVT80ArchiveChannelsInfo *info);
    void signalKvt80ArchiveChannelsInfoResponceForSelectEvents(QUuid interactionGuid, uint clientDbRequestId,
                                                               OXTCore::COXTDBKVT80ArchiveChannelsInfo *info);
    void signalWaitEnd();
    void signalBeforeDelete();
    void signalSetMaxCountOfDbConnections(uchar maxCount);
    void signalSetUsingConnectionTimeout(uint timeout);
    void signalShowInfoMessage(QString msg);
    // version: the row's F_VER, the byte order of compressData's stream.
    void signalChangeCodes(QUuid interactionGuid, int deviceId, QUuid deviceGuid, QDate date,
                           QByteArray compressData, int version);
    // The code change found no stored channels row of the day.
    void signalChangeCodesWithoutStoredDay(QUuid interactionGuid, QUuid deviceGuid, QDate date);
    void signalCameraInfoResponce(QStringList ipList, QStringList linkList);
    // Empty also when the rows could not be read.
    void signalBrigadeDevicesResponce(uint requestId, QString brigadeCode, QList<QUuid> deviceGuids);

public slots:
    void slotSqlResponce(OXTCore::CDBSqlResponce *sqlResponce);
    void slotCreateDB();
    void slotCreateDBAndAddProject(QUuid projectGuid, QString projectName);
    void slotAddDevice(QUuid projectGuid, QUuid deviceGuid);
    void slotAddArchiveData(OXTCore::COXTBaseArchiveData *archiveData);
    void slotGetKvt80ArchiveCodesInfo(QUuid interactionGuid, uint clientDbRequestId, QDate beginDate,
                                      QDate endDate);
    void slotGetKvt80ArchiveChannelsInfo(QUuid interactionGuid, uint clientDbRequestId, QUuid deviceGuid,
                                         OXTCore::EDeviceType deviceType, QStringList dateList, bool forExport);
    void slotInitializeDeleting();
    void slotSetWaitFlag();
    void slotSetMaxCountOfDbConnections(uchar maxCount);
    void slotSetUsingConnectionTimeout(uint timeout);

protected:
    // Hands one statement to the pool (tests watch the order here).
    virtual void submitRequest(CDBSqlRequest *request);

private:
    // Statements and waiters.
    int nextId();
    CDBSqlRequest *newRequest(const QString &sql);
    CDBSqlRequest *newDayRowWrite(const QString &table, bool update, const QByteArray &blob,
                                  CDBSqlKVT80ArchiveResponceWaiter *waiter);
    void send(CDBSqlRequest *request, CDBSqlResponceWaiter *waiter);
    void dispatch(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce);
    void dispatchQuery(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce);
    void emitWaitEndWhenIdle();
    bool isIdle() const;

    // Schema.
    void ensureDbFolder();
    void requestTablesList(CDBSqlRequest *projectInsert);
    void processTablesListResponce(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce);
    QList<CDBSqlRequest *> buildRequests(const QStringList &texts);
    void runStatements(const QStringList &texts, CDBSqlResponceWaiter *previousWaiter, int kind);
    void continueChain(CDBSqlResponceWaiter *waiter);
    void completeDeviceInsert(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce);

    // Storing archives.
    bool isArchiveChainRunning(const QUuid &deviceGuid) const;
    void queueArchive(COXTBaseArchiveData *archive);
    void startAddArchiveData(COXTBaseArchiveData *archive);
    void sendDeviceSelect(COXTBaseArchiveData *archive, bool rowsEnsured);
    bool ensureDeviceRows(CDBSqlKVT80ArchiveResponceWaiter *waiter);
    void continueEnsureRows(CDBSqlKVT80ArchiveResponceWaiter *waiter, CDBSqlResponce *responce);
    void selectDayRows(CDBSqlKVT80ArchiveResponceWaiter *waiter, CDBSqlResponce *responce);
    COXTKVT80ArchiveDataDayItem *dayToStore(CDBSqlKVT80ArchiveResponceWaiter *waiter, const CDBSqlResponce *responce);
    void storeCodesDay(CDBSqlKVT80ArchiveResponceWaiter *waiter, CDBSqlResponce *responce);
    void afterCodesWritten(CDBSqlKVT80ArchiveResponceWaiter *waiter, CDBSqlResponce *responce);
    void storeChannelsDay(CDBSqlKVT80ArchiveResponceWaiter *waiter, CDBSqlResponce *responce);
    QByteArray mergeChannels(COXTKVT80ArchiveDataDayItem *day, int sourceType, int version,
                             const QByteArray &stored, const QUuid &deviceGuid);
    void afterChannelsWritten(CDBSqlKVT80ArchiveResponceWaiter *waiter, CDBSqlResponce *responce);
    void sendNextOfChain(CDBSqlKVT80ArchiveResponceWaiter *waiter, int kind);
    void sendArchiveRequest(CDBSqlRequest *request, CDBSqlKVT80ArchiveResponceWaiter *from, int kind,
                            const QDate &date);
    void endArchiveChain(CDBSqlKVT80ArchiveResponceWaiter *waiter);
    void archiveDone(const QUuid &deviceGuid);
    void retryArchive(CDBSqlKVT80ArchiveResponceWaiter *waiter, const QString &reason);
    void setDayAside(CDBSqlKVT80ArchiveResponceWaiter *waiter, const QString &reason);
    void setAsideDayStored(COXTKVT80ArchiveData *archive, const QDate &date);
    void restartArchive(const QUuid &deviceGuid);


    int m_requestCounter = 0;
    QMap<uint, CDBSqlResponceWaiter *> m_waiters;
    CDBConnectionPool *m_pool = nullptr;
    QMap<QUuid, QList<COXTBaseArchiveData *> *> m_archiveQueues;
    bool m_waitFlag = false;

    QString m_dbFolderPath;
    QString m_databasePath;
    CSetAsideFile m_setAside;
    // Failed tries of the archive at the head of each device's queue, and the
    // devices whose head archive waits out its back-off.
    QMap<QUuid, int> m_storeTries;
    // Archives read back from the set-aside file, with their entry there as
    // it stands; they get one try each and are not listed as unstored, the
    // file keeps them.
    QHash<const COXTBaseArchiveData *, QJsonObject> m_setAsideRetries;
    QSet<QUuid> m_backoffDevices;
    int m_retryBackoffMs = 1000;
    CDBCodeChanges m_codeChanges{*this};
    CDBQueryAnswers m_answers{*this};
};

} // namespace OXTCore
