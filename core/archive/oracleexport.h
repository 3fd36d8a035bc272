#pragma once

#include <functional>
#include <memory>

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QTimer>
#include <QVariant>
#include <QVector>

#include "dbsqlrequest.h"
#include "model/archivedata.h"
#include "model/device.h"

class CEventsForOracle;
class QReadWriteLock;

namespace OXTCore {

class CDBConnectionPoolOracle;
class COracleAnswerLog;
class COXTConfigOracle;
class CArchiveReadCoverage;
class COXTKVT80ArchiveData;
class COXTKVT80ArchiveDataDayItem;
class COXTKVT80BaseArchiveDataBlock;
class COXTKVT80ArchiveDataChannelInfo;
class COXTKVT80ArchiveDataCodesInfo;
class COXTKVT80Model7ArchiveCommonDataBlock;
class COXTKVT80Model7ArchiveEventsDataBlock;
class COXTKVT80Model14ArchiveParametersDataBlock;
class COXTKVT80Model14ArchiveEventDataBlock;
class COXTListcodesOracle;
struct SKVT80BlockCodes;

// One channel of the Oracle channel table.
class COXTKVT80ArchiveDataChannelInfoOracle : public QObject
{
    Q_OBJECT

public:
    // An empty symbol or measure is kept as "_".
    COXTKVT80ArchiveDataChannelInfoOracle(quint64 id, quint16 code, quint16 number, const QString &name,
                                          const QString &symbol, const QString &measure);

    quint64 id() const { return m_id; }
    quint16 code() const { return m_code; }
    quint16 number() const { return m_number; }
    QString name() const { return m_name; }
    QString symbol() const { return m_symbol; }
    QString measure() const { return m_measure; }

private:
    quint64 m_id = 0;
    quint16 m_code = 0;
    quint16 m_number = 0;
    QString m_name;
    QString m_symbol;
    QString m_measure;
};

// What an outstanding request needs when its answer arrives.
class CDBOracleResponceWaiter
{
public:
    CDBOracleResponceWaiter(int requestId, int kind, const QList<QVariant> &savedValues = {});
    virtual ~CDBOracleResponceWaiter();
    CDBOracleResponceWaiter(const CDBOracleResponceWaiter &) = delete;
    CDBOracleResponceWaiter &operator=(const CDBOracleResponceWaiter &) = delete;

    int requestId = 0;
    int kind = 0;
    QList<CDBSqlRequest *> requests;   // owned; not used by the export
    QList<QVariant> savedValues;
    // Of a value or event batch: the device, the day and the blocks whose
    // rows of that kind it carries, recorded as taken once it is answered.
    QJsonObject taken;
    // Of a batch: its rows' keys (see the look-ups of rows in doubt), the
    // keys of rows of its blocks found in the tables already, and whether
    // its rows count as on their way for a look-up of their day.
    QStringList rowKeys;
    QStringList foundKeys;
    bool rowsOnTheirWay = false;
    // Of a look-up: the rows in doubt it is about.
    int lookupId = 0;
};

enum EOracleWaiterKind {
    WaiterKindChannelTable = 16,
    WaiterKindChannel = 17,
    WaiterKindListcode = 18,
    // A value or event batch, kept until its answer is in.
    WaiterKindRows = 19,
    // Which rows in doubt the central tables hold already.
    WaiterKindLookup = 20,
};

// The archives waiting for the export, by device GUID (the pending archive
// store's second map).
using TOracleBacklogMap = QMap<QUuid, COXTBaseArchiveData *>;

// Copies the decoded KVT-80 archive into the Oracle database, one day at a
// time: channels, then list codes, then batches of value and event rows.
class COXTDatabaseOracle : public QObject
{
    Q_OBJECT

public:
    // The export of the process, created on first call (safe from several
    // threads at once) and destroyed at exit.
    static COXTDatabaseOracle *instance();

    // Reads the configuration; enabled only when it reads and the database
    // driver can work here.
    explicit COXTDatabaseOracle(QObject *parent = nullptr);
    ~COXTDatabaseOracle() override;

    bool enabled() const { return m_enabled; }
    bool isIdle() const { return m_idle; }
    const COXTConfigOracle *config() const { return m_config; }
    CDBConnectionPoolOracle *pool() const { return m_pool; }
    // The pending-store threshold before a device's archive is handed over.
    quint16 countBlocks() const;
    int queuedDayCount() const { return m_dayItemQueue.size(); }
    int waiterCount() const { return m_waiters.size(); }
    int knownChannelCount() const { return m_knownChannels.size(); }
    // Days of lone events waiting for their device's next hand-over.
    int heldDayCount() const;

    // Hands the archive to the export's thread, which owns it from now on.
    void addArchiveData(OXTCore::COXTBaseArchiveData *archiveData, const QString &serialNumber,
                        OXTCore::EDeviceType deviceType);

    // Oracle channel code and number of a device channel number.
    static quint16 channelCode(quint16 deviceChannelNumber, int deviceType);
    static quint16 channelNumber(quint16 deviceChannelNumber, int deviceType);

    // What waits for the export survives a restart: the queued days and the
    // pending store's map go to a file of their own beside the unsaved
    // archive data. Call in the export's thread, or once it has stopped.
    static QString backlogFileName() { return QStringLiteral("ArchiveUnsavedDataOracle"); }
    static QString defaultBacklogPath();
    // Batches that no connection ran are written too: stop the connections
    // first (stopConnections), so that none is running one meanwhile.
    bool saveBacklog(const QString &path, QReadWriteLock *pendingLock, const TOracleBacklogMap &pending);
    // Ends the connection threads once their statements have run; nothing
    // is sent afterwards. For the service's stop.
    void stopConnections();
    int unansweredBatchCount() const;
    // Queues the saved days again (exported from the next idle moment on)
    // and gives the saved archives back to the map. The file stays until the
    // next backlog replaces it, so that a crash meanwhile finds it again:
    // what of it reaches the database is in the journal of taken rows. False
    // when there is no readable file.
    bool loadBacklog(const QString &path, QReadWriteLock *pendingLock, TOracleBacklogMap &pending);

    // What the database has taken, per device, day and block, and of which
    // kind of rows, so that a day read again after a crash never sends a
    // row twice; and which batches were on their way, so that after a crash
    // their rows are looked up in the central tables before they go again.
    // A journal beside the backlog, appended and synced before each batch
    // leaves and as each is answered, read at start.
    static QString takenFileName() { return QStringLiteral("ArchiveTakenOracle"); }
    bool openTakenJournal(const QString &path);
    // An entry is needed until a saved configuration's read state of its
    // device covers its block and the backlog on the disk holds nothing that
    // it is about; forgets those that are not, and rewrites the journal
    // without them.
    void forgetTakenCoveredBy(const CArchiveReadCoverage &coverage);
    // From any thread: a configuration with these read states is in place;
    // the export, if there is one, forgets in its own thread what it covers.
    static void configurationSaved(const CArchiveReadCoverage &coverage);
    // Whether a save should take the read states for configurationSaved.
    static bool wantsReadCoverage();
    int takenBlockCount() const;
    // Blocks sent by an earlier run whose answer it never saw.
    int doubtfulBlockCount() const;
    int lookupCount() const { return m_lookups.size(); }

signals:
    void signalErrorOracle(QString);
    void signalSetMaxCountOfDbConnections(uchar);
    void signalSetUsingConnectionTimeout(uint);
    void signalAddArchiveDataStream();
    void signalAddArchiveDataBlockIntoBase();
    void signalWaitEnd();
    void signalBeforeDelete();
    void signalShowInfoMessage(QString msg);
    void signalInitializeDeleting();
    void signalAddArchiveData(OXTCore::COXTBaseArchiveData *archiveData, QString serialNumber,
                              OXTCore::EDeviceType deviceType);

public slots:
    void slotSqlResponce(OXTCore::CDBSqlResponce *sqlResponce);
    void slotSetMaxCountOfDbConnections(uchar maxCount);
    void slotSetUsingConnectionTimeout(uint timeout);
    void slotInitializeDeleting();
    void slotAddArchiveData(OXTCore::COXTBaseArchiveData *archiveData, QString serialNumber,
                            OXTCore::EDeviceType deviceType);
    void slotAddArchiveDataStream();
    void slotAddArchiveDataBlockIntoBase();
    void slotGetNextArchiveData();

private:
    // Name and column of each bind of a batch, in its order.
    using TBatchBinds = QList<QPair<QString, QVariantList>>;
    // The codes of a parameter record a device handed over, with that day's
    // channels.
    struct SCodesInForce
    {
        struct SChannel
        {
            quint16 id = 0;
            quint16 number = 0;
            QByteArray name, symbol, measure;
        };
        QDate date;
        QMap<qint32, QByteArray> codes;
        QVector<SChannel> channels;

        bool isValid() const { return date.isValid(); }
        bool sameAs(const SCodesInForce &other) const;
        static SCodesInForce of(const COXTKVT80ArchiveDataDayItem *day, const SKVT80BlockCodes &codes);
        QJsonObject toJson() const;
        static SCodesInForce fromJson(const QJsonObject &json);
    };
    // Where a record lies in the instrument's archive: its time and, for
    // the records of one instant, its place in the flash (the archive pass
    // and the block's index). An instrument writes several records at one
    // instant (the change of codes, the key frame with the new ones, the
    // limit events they bring), so the time alone cannot say which came
    // first. A place from a backlog that kept only times has no pass.
    struct SRecordPlace
    {
        QDateTime time;
        qint64 stream = NoStream;
        quint64 index = 0;

        static constexpr qint64 NoStream = -1;
        static SRecordPlace of(const QDate &date, qint64 stream, const COXTKVT80BaseArchiveDataBlock *block);
        // Orders the remembered codes: by time, then pass and index.
        bool operator<(const SRecordPlace &other) const;
        // Written before the other record: earlier, or at the same instant
        // earlier in the same pass's flash.
        bool writtenBefore(const SRecordPlace &other) const;
    };
    struct SHeldDay
    {
        COXTKVT80ArchiveDataDayItem *day = nullptr;
        EDeviceType deviceType = DeviceTypeUnset;
        QUuid deviceGuid;
    };

    int nextRequestId() { return ++m_requestCounter; }
    void createPool();
    void connectSignals();
    void sendRequest(CDBSqlRequest *request, int waiterKind, const QList<QVariant> &savedValues);
    void submit(CDBSqlRequest *request);
    void sendRows(CDBSqlRequest *request, const QJsonObject &taken, const QStringList &rowKeys,
                  const QStringList &foundKeys);
    QJsonArray unsentBatchesToJson();
    static QJsonObject batchToJson(const QString &sql, const TBatchBinds &binds, const QJsonObject &taken,
                                   const QStringList &foundKeys);
    void sendBatchFromJson(const QJsonObject &batch);
    void sendBatchesFromJson(const QJsonArray &batches);
    void queueDay(COXTKVT80ArchiveDataDayItem *day, const QString &serialNumber, EDeviceType deviceType,
                  const QUuid &deviceGuid, const SCodesInForce &start);

    // Events under the codes in force.
    bool prepareDay(COXTKVT80ArchiveDataDayItem *day, const QString &serialNumber, EDeviceType deviceType,
                    const QUuid &deviceGuid, SCodesInForce &start);
    bool mergeIntoQueued(COXTKVT80ArchiveDataDayItem *day, const QString &serialNumber, EDeviceType deviceType,
                         const QUuid &deviceGuid);
    static bool sameChannels(const COXTKVT80ArchiveDataDayItem *a, const COXTKVT80ArchiveDataDayItem *b);
    static void giveCodes(COXTKVT80ArchiveDataDayItem *day, const SCodesInForce &inForce);
    void holdDay(COXTKVT80ArchiveDataDayItem *day, const QString &serialNumber, EDeviceType deviceType,
                 const QUuid &deviceGuid);
    void releaseHeldDays(const COXTKVT80ArchiveData *archive, const QString &serialNumber);
    bool findListcodeInForce(quint64 &id) const;
    static bool isEventBlock(const COXTKVT80BaseArchiveDataBlock *block);
    void followCodes(const COXTKVT80BaseArchiveDataBlock *block, const SRecordPlace &place);
    void takeCodesBefore(const QString &serialNumber, const SRecordPlace &place);
    void rememberCodes(const QString &serialNumber, const SRecordPlace &place, const SCodesInForce &inForce);
    // The codes in force at the record, where they were remembered, and
    // whether that record came after it (nothing known came before).
    const SCodesInForce *codesInForceBefore(const QString &serialNumber, const SRecordPlace &place,
                                            SRecordPlace &changed, bool &after) const;
    QJsonObject codesInForceToJson() const;
    void codesInForceFromJson(const QJsonObject &json);
    void startIfIdle();

    // The day pipeline.
    void requestChannelTable();
    void processNextDayItem();
    void clearDayState();
    void registerChannels();
    void registerListcodes(COXTKVT80ArchiveDataDayItem *day, const QString &serialNumber, int deviceType);
    int registerCodeSet(COXTKVT80ArchiveDataDayItem *day, const COXTKVT80ArchiveDataCodesInfo *codes,
                        const QString &serialNumber, int deviceType, int sent);
    void finishDay();
    void processChannelTableAnswer(const CDBSqlResponce *answer);
    void readChannelTable(const CDBSqlResponce *answer);
    void processChannelAnswer(const CDBSqlResponce *answer, const CDBOracleResponceWaiter *waiter);
    void processListcodeAnswer(const CDBSqlResponce *answer, const CDBOracleResponceWaiter *waiter);
    void completeListcodes(const QDate &date);
    void sendValueRows();
    void sendEventRows();
    void sendGatheredRows();
    bool reachedCountPoints() const;

    // Channels.
    COXTKVT80ArchiveDataChannelInfoOracle *findChannel(quint16 code, quint16 number) const;
    quint32 findChannelId(quint16 code, quint16 number) const;
    COXTKVT80ArchiveDataChannelInfoOracle *oracleChannelOf(const COXTKVT80ArchiveDataChannelInfo *info,
                                                           int deviceType) const;
    quint32 model7ChannelId(quint16 channelInfoId) const;
    quint32 model14ChannelId(quint16 channelInfoId) const;
    const COXTKVT80ArchiveDataChannelInfo *dayChannelInfo(quint16 id) const;

    // Rows of one block (the current day's).
    void addBlockRows(COXTKVT80BaseArchiveDataBlock *block, const QDate &date);
    void addModel7CommonRows(const COXTKVT80Model7ArchiveCommonDataBlock *block, const QDateTime &time);
    void addModel7EventRows(const COXTKVT80Model7ArchiveEventsDataBlock *block, const QDateTime &time);
    void addModel14ParameterRows(const COXTKVT80Model14ArchiveParametersDataBlock *block, const QDateTime &time);
    void addModel14EventRows(const COXTKVT80Model14ArchiveEventDataBlock *block, const QDateTime &time);
    bool findListcodeId(const COXTListcodesOracle &probe, quint64 &id) const;
    bool findListcodeFor(quint64 channelId, const SKVT80BlockCodes &codes, quint64 &id) const;
    bool findEventListcode(quint64 &id) const;
    quint64 dayChannelId(int position) const;
    quint64 valueChannelId(quint16 channelInfoId) const;
    // A value is a reading only when the day knows its channel and the block
    // has not given that channel a value already (older stores padded blocks
    // with {channel 0, 0}).
    bool isChannelValue(quint16 channelInfoId, QSet<quint16> &seen) const;
    void appendValueRow(quint64 listcodeId, const QDateTime &time, double value);

    // A block of a day: its stream's index, its own, and whether its event
    // rows (not its value rows) are meant.
    using TTakenBlock = QPair<qint64, quint64>;
    // Day key -> block -> the number of the journal line that recorded it.
    using TTakenMap = QHash<QString, QHash<TTakenBlock, qint64>>;
    static TTakenBlock takenBlock(qint32 stream, quint64 block, bool events);
    static QString takenDayKey(const QString &serialNumber, const QDate &date);
    // The day of a batch's blocks.
    static QString takenDayKey(const QJsonObject &taken);
    // The rows a block added from the counts on are dropped where the
    // database has them already, and otherwise go with the next batch (to
    // be looked up first when an earlier run sent them).
    void keepUntakenRows(const QString &dayKey, qint32 stream, quint64 block, int valuesBefore, int eventsBefore);
    QJsonObject takenOf(QList<TTakenBlock> &blocks) const;
    // The keys of the rows the tables now hold of them go with the line.
    void recordTaken(const QJsonObject &taken, const QStringList &rowKeys);
    // One line's row keys (numbers, a time and the separators) as UTF-8, a
    // newline after each.
    static QByteArray packRowKeys(const QStringList &keys);
    static QStringList unpackRowKeys(const QByteArray &packed);
    // Before a batch leaves: after a crash its rows are in doubt.
    void recordSent(const QJsonObject &taken);
    void appendJournalLine(QJsonObject entry, bool sent);
    // The devices an entry names as having read its blocks.
    void noteReaders(const QJsonObject &entry);
    // Every block of the entry taken already (a batch of the backlog the
    // database answered after the backlog was written).
    bool allTaken(const QJsonObject &taken) const;
    bool anyDoubtful(const QJsonObject &taken) const;
    void setInFlight(const QJsonObject &taken, bool inFlight);
    void readJournalLine(const QJsonObject &entry);
    QByteArray journalLines() const;
    using TNamedBlocks = QSet<QPair<QDate, TTakenBlock>>;
    TNamedBlocks namedBlocks() const;
    static void noteHeld(const TNamedBlocks &named, const COXTKVT80ArchiveDataDayItem *day, TNamedBlocks &held);
    static void noteHeld(const TNamedBlocks &named, const QJsonObject &taken, TNamedBlocks &held);
    bool forgetCovered(TTakenMap &map, const CArchiveReadCoverage &coverage, const TTakenMap *keepDaysOf = nullptr);
    void forgetRowKeysOfGoneLines();
    void forgetReadersOfGoneDays();

    // Rows in doubt: looked up in the central tables, and only those not
    // there are sent. A row is known there by its key (its values, times to
    // the second); rows alike in every one are told apart by their count,
    // against the rows of the day the tables hold by the journal.
    struct SRowLookup
    {
        QString sql;
        TBatchBinds binds;
        QJsonObject taken;
        // Rows of its blocks found in the tables by an earlier look-up.
        QStringList foundKeys;
        QSet<QString> keys;
        int pending = 0;
        bool failed = false;
        // A batch of the day with rows of the same keys left or was answered
        // while it was asked: what the tables showed is not known to count
        // that batch or not, so it is asked again once that batch is answered.
        bool uncertain = false;
        bool waitsForBatches = false;
        // Rows found, by their key.
        QHash<QString, int> found;
    };
    static QStringList batchRowKeys(const TBatchBinds &binds);
    void lookUpRows(const QString &sql, const TBatchBinds &binds, const QJsonObject &taken,
                    const QStringList &foundKeys = {});
    void askLookup(int lookupId);
    void processLookupAnswer(const CDBSqlResponce *answer, const CDBOracleResponceWaiter *waiter);
    void finishLookup(int lookupId);
    void sendBatch(const QString &sql, const TBatchBinds &binds, const QJsonObject &taken,
                   const QStringList &foundKeys = {});
    // The gathered rows of one kind: those of blocks in doubt are looked up
    // first, the others leave as one batch.
    void sendGatheredBatch(const QString &sql, const TBatchBinds &binds, QList<bool> &doubtful,
                           QList<TTakenBlock> &blocks, QList<TTakenBlock> &doubtBlocks);
    void clearDoubt(const QJsonObject &taken);
    void noteRowsLeaving(CDBOracleResponceWaiter *waiter);
    void rowsAnswered(const CDBOracleResponceWaiter *waiter, bool stored);
    void touchLookups(const QString &dayKey, const QStringList &rowKeys);
    // The rows of a day the tables hold by what this run knows: taken lines
    // and rows found in doubt.
    QHash<QString, int> rowsInTables(const QString &dayKey) const;

    QMap<quint64, COXTListcodesOracle *> m_listcodeCache;
    CDBConnectionPoolOracle *m_pool = nullptr;
    QList<QString> m_serialNumberQueue;
    QList<COXTKVT80ArchiveDataDayItem *> m_dayItemQueue;
    QList<EDeviceType> m_deviceTypeQueue;
    // The device that read each queued day (null when not known: a day of a
    // backlog an earlier build wrote).
    QList<QUuid> m_deviceGuidQueue;
    // The codes in force at the start of each queued day.
    QList<SCodesInForce> m_dayStartCodes;
    // Per device, by the place of the record: the codes of the records
    // handed over where they change, for lone events that come later.
    QMap<QString, QMap<SRecordPlace, SCodesInForce>> m_codesInForce;
    QMap<QString, QList<SHeldDay>> m_heldDays;
    // The codes in force at the block being turned into rows.
    QMap<qint32, QByteArray> m_rowCodes;
    // The place of the parameter record m_rowCodes came from; its time is
    // invalid when they are the day's start codes.
    SRecordPlace m_rowCodesPlace;
    QMap<int, CDBOracleResponceWaiter *> m_waiters;
    bool m_waitEndRequested = false;
    qint32 m_requestCounter = 0;
    QList<quint64> m_dayChannelIds;
    // The Oracle channel of each channel info Id of the current day, so that
    // every value stays with its own channel.
    QMap<quint16, quint64> m_dayChannelIdsByInfo;
    QList<int> m_expectedListcodeAnswers;
    QMap<QDate, int> m_receivedListcodeAnswers;
    quint32 m_pendingChannelAnswers = 0;
    bool m_idle = true;
    // Days wait for the channel table, so that no known channel is
    // registered a second time.
    bool m_channelTableRead = false;
    bool m_enabled = false;
    COXTConfigOracle *m_config = nullptr;
    QList<QVariant> m_valueListcodeIds;
    QList<QVariant> m_valueDateTimes;
    QList<QVariant> m_valueValues;
    CEventsForOracle *m_events = nullptr;
    QList<COXTKVT80ArchiveDataChannelInfoOracle *> m_knownChannels;
    TTakenMap m_taken;
    // Blocks of the batches an earlier run sent and saw no answer to.
    TTakenMap m_doubt;
    // Per day the journal names: the devices that read its blocks (a null
    // GUID for lines that name none, as an earlier build wrote them).
    QHash<QString, QSet<QUuid>> m_readers;
    QString m_takenPath;
    // The number of the next journal line: it only grows, whatever the clock does.
    qint64 m_journalLine = 1;
    // The journal's lines numbered below it were written when the backlog on
    // the disk was; of the blocks they name, these the backlog holds, by
    // their day (any device's) and block.
    qint64 m_backlogLine = 0;
    TNamedBlocks m_heldInBacklog;
    // The blocks of the batches on their way, which the connections keep
    // until the database takes them: a day read again meanwhile skips them.
    QHash<QString, QSet<TTakenBlock>> m_inFlight;
    // The blocks of the rows gathered for the next value and event batch,
    // and which of the rows are in doubt (and their blocks).
    QList<TTakenBlock> m_valueBlocks;
    QList<TTakenBlock> m_eventBlocks;
    QList<TTakenBlock> m_valueDoubtBlocks;
    QList<TTakenBlock> m_eventDoubtBlocks;
    QList<bool> m_valueDoubtful;
    QList<bool> m_eventDoubtful;
    QMap<int, SRowLookup> m_lookups;
    // Per day, by the journal line that recorded them taken: the keys of the
    // rows that batch stored (or found stored), in one text a line (see
    // packRowKeys): kept until a save lets the line go, a few dozen bytes a
    // row rather than a string each.
    QHash<QString, QHash<qint64, QByteArray>> m_tableRows;
    // Per day: rows found in the tables by a look-up, until the line that
    // takes their blocks carries them.
    QHash<QString, QHash<QString, int>> m_foundRows;
    // Per day with rows in doubt: the rows of the batches on their way.
    QHash<QString, QHash<QString, int>> m_rowsOnTheirWay;
    int m_lookupCounter = 0;
    // The answers the connections have given and the export has not seen.
    std::shared_ptr<COracleAnswerLog> m_answerLog;
};

// Visits the project's devices one per tick, spreading them over the
// configured minutes, and hands each device's waiting archive to the export.
class COXTDBOracleTimer : public QObject
{
    Q_OBJECT

public:
    // Takes a device's waiting Oracle archive out of the pending store (the
    // caller owns it), or null.
    using TPendingTaker = std::function<COXTBaseArchiveData *(const QUuid &deviceGuid)>;

    static COXTDBOracleTimer *instance();
    explicit COXTDBOracleTimer(COXTDatabaseOracle *exporter = nullptr, QObject *parent = nullptr);

    // By default the pending store's take, under its lock: the device's
    // export copy whatever its size.
    void setPendingTaker(const TPendingTaker &taker) { m_taker = taker; }
    static COXTBaseArchiveData *takePendingExport(const QUuid &deviceGuid);
    // Queues the shared project's devices in holder order and starts the
    // timer; the caller holds the tree's lock (it is recursive).
    void collectDevicesForExport();

    QTimer *timer() const { return m_timer; }
    int queuedDeviceCount() const { return m_deviceQueue.size(); }
    // checkTimeout x 60000 / devices, kept within what a timer can take.
    static int intervalFor(quint16 checkTimeout, int deviceCount, int minuteMs = 60000);
    // The length of the configured minutes (tests shorten it).
    static void setMinuteMs(int ms);

public slots:
    void slotOracleTimerTimeout();

private:
    COXTDatabaseOracle *exporter() const;
    // Serial number text and type of a queued device, read under the
    // tree's lock; false when it is gone or has no KVT-80 serial number.
    static bool deviceForExport(const QUuid &guid, QString &serialNumber, EDeviceType &deviceType);

    QTimer *m_timer = nullptr;
    // GUIDs rather than pointers: a device removed between two ticks must
    // not leave a dangling entry.
    QVector<QUuid> m_deviceQueue;
    COXTDatabaseOracle *m_exporter = nullptr;
    TPendingTaker m_taker;
    static int s_minuteMs;
};

} // namespace OXTCore
