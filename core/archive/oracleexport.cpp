/*
 * Feeds archived device days into an Oracle database through asynchronous requests, one day at a
 * time. Days wait in parallel queues; for the first of them unknown channels are registered, then
 * a list code for each pair of code set and channel, then its values and events go out in batches,
 * and finishing it starts the next. The answers, matched to waiters by request id in
 * slotSqlResponce, drive a day from step to step. Nothing starts before the channel table request
 * has been answered. Work that is still waiting can be written to a JSON backlog and read back.
 */
#include "oracleexport.h"

#include <QAtomicPointer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QReadWriteLock>

#include "platform/folders.h"
#include "platform/savefile.h"

#include "archivereadcoverage.h"
#include "kvt80archivedata.h"
#include "oracleconfig.h"
#include "oracleconnector.h"
#include "oraclepool.h"
#include "oraclerows.h"

namespace OXTCore {

namespace {

// readChannelTable takes the columns by position, as id, code, number, name, symbol and measure,
// so the column order of the table matters.
const QString ChannelTableSql = QStringLiteral("SELECT * FROM KVT_CHANNELS");
const QString ChannelSql = QStringLiteral("CALL CHANNEL(:code_, :num_, :name_, :symbol_, :measure_, :id_channel)");
const QString ListcodeSql = QStringLiteral(
    "CALL ADDINTOLISTCODE(:deviceSerialNumber_, :channelId_, :pdt_, :brig_, :work_, :field_, :well_, :cluster_, "
    ":idListcode)");
const QString ValueInsertSql = QStringLiteral(
    "INSERT INTO CHANNELS_VALUES VALUES(CHANNELS_VALUES_SEQ.NEXTVAL, :listcode_id, :date_time, :val)");
const QString ValuePackageSql = QStringLiteral("BEGIN PACK_DATA.ADD_VALUES_FROM_OXT3(:listcode_id, :date_time, :val); END;");
const QString EventInsertSql = QStringLiteral(
    "INSERT INTO EVENTS VALUES(EVENTS_SEQ.NEXTVAL, :listcode_id, :type, :parameter1, :parameter2, :pdt, :devType, "
    ":parameter3)");
const QString EventPackageSql = QStringLiteral(
    "BEGIN PACK_DATA.ADD_EVENTS_FROM_OXT3(:listcode_id, :type, :parameter1, :parameter2, :parameter3, :pdt, "
    ":devType); END;");

constexpr int BindIn = 1;
constexpr int BindOut = 2;

// Queued connections copy their arguments through Qt's meta type system, which has to know these
// types by name before the first signal crosses a thread. As namespace constants they are
// registered during program start.
const int s_archiveDataMetaType = qRegisterMetaType<COXTBaseArchiveData *>("OXTCore::COXTBaseArchiveData*");
const int s_responceMetaType = qRegisterMetaType<CDBSqlResponce *>("OXTCore::CDBSqlResponce*");
const int s_requestMetaType = qRegisterMetaType<CDBSqlRequest *>("OXTCore::CDBSqlRequest*");
const int s_deviceTypeMetaType = qRegisterMetaType<EDeviceType>("OXTCore::EDeviceType");

// Oracle treats an empty string as NULL; the underscore keeps an empty text a real value.
QString orUnderscore(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("_") : text;
}

void bindIn(CDBSqlRequest *request, const QString &name, const QVariant &value)
{
    request->bindValues.append(new CDBSqlBindValue(BindIn, value, name));
}

// The zero carries no information. The id that comes back is read by newIdOf from the rows of the
// answer.
void bindOut(CDBSqlRequest *request, const QString &name)
{
    request->bindValues.append(new CDBSqlBindValue(BindOut, QVariant(int(0)), name));
}

// The last row whose first value is a number names the new object.
bool newIdOf(const CDBSqlResponce *answer, quint64 &id)
{
    // When the request failed or no row starts with a number, the result is false and id keeps the
    // value the caller gave it.
    bool found = false;
    if (!answer->success)
        return false;
    // The loop has no break, so a later number wins: rows starting with "x", 17 and 23 give 23. An
    // empty row leaves ok false and is passed over.
    for (const QVector<QVariant> &row : answer->rows) {
        bool ok = false;
        const quint64 value = row.isEmpty() ? 0 : row.first().toULongLong(&ok);
        if (ok) {
            id = value;
            found = true;
        }
    }
    return found;
}

bool convertsTo(const QVariant &value, int type)
{
    // canConvert only compares types, and any string passes it for a number. Converting a
    // temporary copy tests the value itself: "12" passes for UShort, "abc" does not, and the
    // caller's variant stays unchanged.
    return value.canConvert(type) && QVariant(value).convert(type);
}

quint32 decimalCode(const QByteArray &code)
{
    // "0012" gives 12. An empty code, one with letters such as "7a", or one too large for 32 bits
    // gives 0, so the result cannot tell these from a real code 0.
    bool ok = false;
    const quint32 number = QString::fromUtf8(code).toUInt(&ok, 10);
    return ok ? number : 0;
}

// The pointer is created on first use, so it is ready however the static objects of other units
// are ordered at start.
QAtomicPointer<COXTDatabaseOracle> &instancePointer()
{
    static QAtomicPointer<COXTDatabaseOracle> pointer;
    return pointer;
}

QMutex &instanceMutex()
{
    static QMutex mutex;
    return mutex;
}

// Deletes the export at process exit unless it was deleted before.
struct SInstanceReaper
{
    // The pointer is swapped for null before the delete. An export deleted earlier has already
    // cleared it in its destructor, so this then deletes null, which does nothing.
    ~SInstanceReaper() { delete instancePointer().fetchAndStoreOrdered(nullptr); }
};

QJsonObject channelNumbersOf(const COXTKVT80ArchiveDataDayItem *day)
{
    // The numbers are keyed by info id as text, because JSON object keys are strings: an info with
    // id 3 and device channel number 517 becomes "3": 517. applyChannelNumbers is the reverse.
    QJsonObject numbers;
    for (const COXTKVT80ArchiveDataChannelInfo *info : day->channelInfos()) {
        if (info)
            numbers.insert(QString::number(info->id()), int(info->deviceChannelNumber()));
    }
    return numbers;
}

void applyChannelNumbers(COXTKVT80ArchiveDataDayItem *day, const QJsonObject &numbers)
{
    for (COXTKVT80ArchiveDataChannelInfo *info : day->channelInfos()) {
        // An id without an entry reads as 0, so such an info ends up with number 0 whatever it
        // held before.
        if (info)
            info->setDeviceChannelNumber(quint16(numbers.value(QString::number(info->id())).toInt()));
    }
}

QJsonObject archiveToBacklog(const COXTKVT80ArchiveData *archive)
{
    // The outer key is the ISO date of the day, the inner one the info id. archiveFromBacklog
    // builds the same date text to find the numbers again, so both sides must keep the same
    // format.
    QJsonObject numbers;
    for (const COXTKVT80ArchiveDataDayItem *day : archive->dayItems()) {
        if (day)
            numbers.insert(day->date().toString(Qt::ISODate), channelNumbersOf(day));
    }
    return QJsonObject{{QStringLiteral("Archive"), archive->toJson()},
                       {QStringLiteral("DeviceChannelNumbers"), numbers}};
}

COXTKVT80ArchiveData *archiveFromBacklog(const QJsonObject &entry)
{
    COXTBaseArchiveData *data = archiveDataFromJson(entry.value(QStringLiteral("Archive")).toObject());
    // Any other kind of archive is freed here and gives null. Otherwise the caller owns the
    // result.
    auto *archive = objectCast<COXTKVT80ArchiveData>(data);
    if (!archive) {
        delete data;
        return nullptr;
    }
    const QJsonObject numbers = entry.value(QStringLiteral("DeviceChannelNumbers")).toObject();
    for (COXTKVT80ArchiveDataDayItem *day : archive->dayItems()) {
        if (day)
            applyChannelNumbers(day, numbers.value(day->date().toString(Qt::ISODate)).toObject());
    }
    return archive;
}

// A loaded archive joins the one already waiting for its device, day by day.
void mergePending(TOracleBacklogMap &pending, COXTKVT80ArchiveData *loaded)
{
    // The reference points into the map, and the lookup creates a null entry for a device that has
    // none yet; assigning to slot is what puts the archive into pending.
    COXTBaseArchiveData *&slot = pending[loaded->deviceGuid()];
    auto *present = objectCast<COXTKVT80ArchiveData>(slot);
    if (!slot) {
        slot = loaded;
        return;
    }
    if (present) {
        // keys() is a separate list, so takeDayItem may remove days from the loaded archive during
        // the loop. Days already present win: with 1 and 2 May present and 2 and 3 May loaded,
        // only 3 May moves over.
        for (const QDate &date : loaded->dayItems().keys()) {
            if (!present->getDayItem(date))
                present->addArchiveDataDayItem(loaded->takeDayItem(date));
        }
    }
    // What was not moved goes with the loaded archive: dates that were already present, or all of
    // its days if the slot holds another kind of archive.
    delete loaded;
}

bool writeOwnerOnly(const QString &path, const QByteArray &bytes)
{
    return OXTPlatform::writeFileAtomically(path, bytes, nullptr, true);
}

// Of a day of the backlog: the device that read it, when it is known.
const QString DeviceGuidKey = QStringLiteral("DeviceGuid");

void insertDeviceGuid(QJsonObject &entry, const QUuid &deviceGuid)
{
    // A null id is written as a missing key. On loading, the missing key reads as an empty text,
    // from which QUuid makes a null id again, so "unknown" survives the round trip.
    if (!deviceGuid.isNull())
        entry.insert(DeviceGuidKey, deviceGuid.toString(QUuid::WithoutBraces));
}

} // namespace

// -------------------------------------------------------------- channel info

COXTKVT80ArchiveDataChannelInfoOracle::COXTKVT80ArchiveDataChannelInfoOracle(quint64 id, quint16 code,
                                                                             quint16 number, const QString &name,
                                                                             const QString &symbol,
                                                                             const QString &measure)
    : m_id(id), m_code(code), m_number(number), m_name(name), m_symbol(orUnderscore(symbol)),
      m_measure(orUnderscore(measure))
{
}

CDBOracleResponceWaiter::CDBOracleResponceWaiter(int requestId, int kind, const QList<QVariant> &savedValues)
    : requestId(requestId), kind(kind), savedValues(savedValues)
{
}

CDBOracleResponceWaiter::~CDBOracleResponceWaiter()
{
    // Requests attached to a waiter belong to it and go with it.
    qDeleteAll(requests);
}

// ------------------------------------------------------------- construction

COXTDatabaseOracle *COXTDatabaseOracle::instance()
{
    // The usual case needs no lock: loadAcquire pairs with the storeRelease below, so a thread
    // that sees the pointer also sees the finished object.
    if (COXTDatabaseOracle *existing = instancePointer().loadAcquire())
        return existing;
    QMutexLocker locker(&instanceMutex());
    // Checked again under the mutex, because another thread may have created the export between
    // the first check and the lock.
    if (COXTDatabaseOracle *existing = instancePointer().loadAcquire())
        return existing;
    // Local statics are destroyed in reverse order of construction. The pointer and the mutex were
    // first used above, so both outlive the reaper that runs the destructor of the export.
    static SInstanceReaper reaper;
    // As a QObject the export lives in the thread that makes this first call, and its queued slots
    // run in the event loop of that thread.
    auto *created = new COXTDatabaseOracle;
    instancePointer().storeRelease(created);
    return created;
}

void COXTDatabaseOracle::configurationSaved(const CArchiveReadCoverage &coverage)
{
    // The pointer is read directly instead of through instance(), so saving a configuration does
    // not bring an export into being.
    COXTDatabaseOracle *existing = instancePointer().loadAcquire();
    if (!existing || !existing->enabled())
        return;
    // The call is queued because the caller may be in another thread: forgetTakenCoveredBy then
    // runs in the export's own thread, on a copy of the coverage. Qt drops the call if the export
    // is deleted first.
    QMetaObject::invokeMethod(
        existing, [existing, coverage] { existing->forgetTakenCoveredBy(coverage); }, Qt::QueuedConnection);
}

bool COXTDatabaseOracle::wantsReadCoverage()
{
    const COXTDatabaseOracle *existing = instancePointer().loadAcquire();
    return existing && existing->enabled();
}

COXTDatabaseOracle::COXTDatabaseOracle(QObject *parent)
    : QObject(parent), m_config(new COXTConfigOracle), m_answerLog(std::make_shared<COracleAnswerLog>())
{
    // On either early return there is no pool, no event list and no connected signal, which is why
    // other methods check m_enabled or m_pool first.
    if (!m_config->read())
        return;
    if (!oracleConnectorsAvailable(QStringLiteral("QOCI")))
        return;
    createPool();
    connectSignals();
    m_events = new CEventsForOracle;
    m_enabled = true;
    // Comes last because the answer is heard only through the connections made above, and
    // startIfIdle holds all days back until that answer has arrived.
    requestChannelTable();
}

void COXTDatabaseOracle::createPool()
{
    m_pool = new CDBConnectionPoolOracle(m_config->host(), QStringLiteral("QOCI"), m_config->dataBaseName(),
                                         m_config->user(), m_config->password(), m_config->countConnections(), this);
    m_pool->setAnswerLog(m_answerLog);
}

void COXTDatabaseOracle::connectSignals()
{
    // These are automatic connections: a signal emitted from another thread is queued to the
    // export's thread, while one emitted in that thread calls its slot at once. The export also
    // connects its own signals to its own slots, so that addArchiveData can hand work over from a
    // foreign thread.
    connect(m_pool, &CDBConnectionPoolOracle::signalSqlResponceOracle, this, &COXTDatabaseOracle::slotSqlResponce);
    connect(this, &COXTDatabaseOracle::signalSetMaxCountOfDbConnections, this,
            &COXTDatabaseOracle::slotSetMaxCountOfDbConnections);
    connect(this, &COXTDatabaseOracle::signalSetUsingConnectionTimeout, this,
            &COXTDatabaseOracle::slotSetUsingConnectionTimeout);
    connect(this, &COXTDatabaseOracle::signalInitializeDeleting, this, &QObject::deleteLater);
    connect(this, &COXTDatabaseOracle::signalAddArchiveData, this, &COXTDatabaseOracle::slotAddArchiveData);
    connect(this, &COXTDatabaseOracle::signalAddArchiveDataStream, this,
            &COXTDatabaseOracle::slotAddArchiveDataStream);
    connect(this, &COXTDatabaseOracle::signalAddArchiveDataBlockIntoBase, this,
            &COXTDatabaseOracle::slotAddArchiveDataBlockIntoBase);
    connect(m_pool, &CDBConnectionPoolOracle::signalGetNextArchiveData, this,
            &COXTDatabaseOracle::slotGetNextArchiveData);
}

COXTDatabaseOracle::~COXTDatabaseOracle()
{
    // Clears the pointer only if it still names this object. When the reaper runs the destructor
    // it is null already.
    instancePointer().testAndSetOrdered(this, nullptr);
    // The pool goes first, since its answers lead to slots that use the waiters and queues freed
    // below. With m_pool null, submit frees a request instead of passing it on.
    delete m_pool;
    m_pool = nullptr;
    delete m_events;
    m_events = nullptr;
    qDeleteAll(m_waiters);
    qDeleteAll(m_dayItemQueue);
    for (const QList<SHeldDay> &held : qAsConst(m_heldDays)) {
        for (const SHeldDay &day : held)
            delete day.day;
    }
    qDeleteAll(m_listcodeCache);
    qDeleteAll(m_knownChannels);
    delete m_config;
    // By now the queues and the configuration are freed, so a receiver can take this as a notice
    // only and must not call back into the export.
    emit signalBeforeDelete();
}

quint16 COXTDatabaseOracle::countBlocks() const
{
    return m_config->countBlocks();
}

void COXTDatabaseOracle::addArchiveData(COXTBaseArchiveData *archiveData, const QString &serialNumber,
                                        EDeviceType deviceType)
{
    // A disabled export has no one listening: what it receives is discarded.
    if (!m_enabled) {
        delete archiveData;
        return;
    }
    // From here on the archive belongs to slotAddArchiveData, which frees it on each of its paths;
    // the caller must not use it again.
    emit signalAddArchiveData(archiveData, serialNumber, deviceType);
}

quint16 COXTDatabaseOracle::channelCode(quint16 deviceChannelNumber, int deviceType)
{
    // For these two models the number holds two parts, the code in the low byte and the channel
    // number in the high byte. 517 is 0x0205, so it splits into code 5 and number 2. For other
    // devices 517 stays code 517 with number 0.
    if (deviceType == DeviceTypeKvt80Model14 || deviceType == DeviceTypeKvt80Model14VC)
        return deviceChannelNumber & 0xFF;
    return deviceChannelNumber;
}

quint16 COXTDatabaseOracle::channelNumber(quint16 deviceChannelNumber, int deviceType)
{
    if (deviceType == DeviceTypeKvt80Model14 || deviceType == DeviceTypeKvt80Model14VC)
        return deviceChannelNumber >> 8;
    return 0;
}

void COXTDatabaseOracle::sendRequest(CDBSqlRequest *request, int waiterKind, const QList<QVariant> &savedValues)
{
    // The waiter is stored before the request goes out, so that an answer finds it however early
    // it comes. submit may also delete the request, so its id has to be read first. Kind 0 means
    // that nobody waits, and the answer is simply freed.
    if (waiterKind != 0)
        m_waiters.insert(request->id, new CDBOracleResponceWaiter(request->id, waiterKind, savedValues));
    submit(request);
}

// Once the connections have been stopped nothing more goes out.
void COXTDatabaseOracle::submit(CDBSqlRequest *request)
{
    if (m_pool)
        m_pool->addSqlRequest(request);
    else
        delete request;
}

void COXTDatabaseOracle::requestChannelTable()
{
    sendRequest(new CDBSqlRequest(nextRequestId(), ChannelTableSql), WaiterKindChannelTable, {});
}

// ------------------------------------------------------------------- slots

void COXTDatabaseOracle::slotSetMaxCountOfDbConnections(uchar maxCount)
{
    if (m_pool)
        m_pool->setMaxCount(maxCount);
}

void COXTDatabaseOracle::slotSetUsingConnectionTimeout(uint timeout)
{
    if (m_pool)
        m_pool->setUsingConnectionTimeout(timeout);
}

void COXTDatabaseOracle::slotInitializeDeleting()
{
    deleteLater();
}

void COXTDatabaseOracle::slotAddArchiveDataStream() {}

void COXTDatabaseOracle::slotGetNextArchiveData()
{
    if (m_dayItemQueue.isEmpty()) {
        m_idle = true;
        return;
    }
    processNextDayItem();
}

void COXTDatabaseOracle::slotAddArchiveData(COXTBaseArchiveData *archiveData, QString serialNumber,
                                            EDeviceType deviceType)
{
    auto *archive = objectCast<COXTKVT80ArchiveData>(archiveData);
    if (!archive) {
        // Not ours to export, but ours to free: the caller handed it over.
        delete archiveData;
        return;
    }
    if (!m_enabled) {
        delete archive;
        return;
    }
    // This comes before the loop, while the archive still has all its days; the loop takes them
    // out one by one.
    releaseHeldDays(archive, serialNumber);
    const QUuid deviceGuid = archive->deviceGuid();
    // keys() is a separate list, so taking days out of the archive does not disturb the loop.
    for (const QDate &date : archive->dayItems().keys()) {
        COXTKVT80ArchiveDataDayItem *day = archive->takeDayItem(date);
        SCodesInForce start;
        // A day gets a queue entry of its own only if prepareDay accepts it and no waiting day
        // takes it in. mergeIntoQueued has already freed the day when it returns true, so it must
        // not be touched after that.
        if (day && prepareDay(day, serialNumber, deviceType, deviceGuid, start)
            && !mergeIntoQueued(day, serialNumber, deviceType, deviceGuid))
            queueDay(day, serialNumber, deviceType, deviceGuid, start);
    }
    delete archive;
    // Called once after the loop, so all days of the archive are queued before the first is worked
    // on.
    startIfIdle();
}

// While the database is away the hand-overs go on, a few records each: a
// day that waits takes in the same device's later hand-overs of its date, so
// that what waits is the data itself, one day item per device and date.
bool COXTDatabaseOracle::mergeIntoQueued(COXTKVT80ArchiveDataDayItem *day, const QString &serialNumber,
                                         EDeviceType deviceType, const QUuid &deviceGuid)
{
    // The day in progress has its list codes asked for already.
    const int first = m_idle ? 0 : 1;
    // The search runs from the newest entry backwards, so data joins the day of its date that was
    // queued last.
    for (int k = m_dayItemQueue.size() - 1; k >= first; --k) {
        COXTKVT80ArchiveDataDayItem *queued = m_dayItemQueue.at(k);
        if (m_serialNumberQueue.at(k) != serialNumber || m_deviceTypeQueue.at(k) != deviceType
            || m_deviceGuidQueue.at(k) != deviceGuid)
            continue;
        if (queued->date() != day->date())
            continue;
        // On a conflict the search ends instead of trying older entries: the day gets its own
        // place at the end of the queue, behind the data that came before it.
        if (!sameChannels(queued, day))
            return false;
        // Only code sets the waiting day lacks are added, and as copies, because the originals are
        // freed together with day below. registerListcodes later asks for list codes for each set,
        // so a duplicate would mean needless requests.
        for (const COXTKVT80ArchiveDataCodesInfo *codes : day->codesInfos()) {
            if (codes && !queued->findArchiveDataCodesInfo(codes->codeValues())) {
                auto *copy = new COXTKVT80ArchiveDataCodesInfo;
                copy->setCodeValues(codes->codeValues());
                queued->addArchiveDataCodesInfo(copy);
            }
        }
        for (const COXTKVT80ArchiveDataChannelInfo *info : day->channelInfos()) {
            if (info && !queued->channelInfos().contains(info->id())) {
                auto *copy = new COXTKVT80ArchiveDataChannelInfo;
                copy->setId(info->id());
                copy->setDeviceChannelNumber(info->deviceChannelNumber());
                copy->setName(info->getName());
                copy->setSymbol(info->getSymbol());
                copy->setMeasure(info->getMeasure());
                queued->addArchiveDataChannelInfo(copy);
            }
        }
        for (COXTKVT80ArchiveDataStream *stream : day->streams()) {
            if (!stream)
                continue;
            COXTKVT80ArchiveDataStream *target = queued->findOrAddStream(stream->index());
            // The blocks are moved, not copied. Once taken out of their stream they belong to the
            // queued day, and deleting day afterwards leaves them alone.
            for (COXTKVT80BaseArchiveDataBlock *block : stream->takeArchiveDataBlocks())
                target->addArchiveDataBlock(block);
        }
        delete day;
        return true;
    }
    return false;
}

// Channel infos of one Id name the same channel on both days.
bool COXTDatabaseOracle::sameChannels(const COXTKVT80ArchiveDataDayItem *a, const COXTKVT80ArchiveDataDayItem *b)
{
    // Only ids found on both days are compared. An id that just one day has is no conflict;
    // mergeIntoQueued copies it over. If id 4 has number 5 on one day and 6 on the other, the days
    // must stay apart.
    for (const COXTKVT80ArchiveDataChannelInfo *info : b->channelInfos()) {
        const COXTKVT80ArchiveDataChannelInfo *other = info ? a->channelInfos().value(info->id(), nullptr) : nullptr;
        if (other
            && (other->deviceChannelNumber() != info->deviceChannelNumber() || other->getName() != info->getName()
                || other->getSymbol() != info->getSymbol() || other->getMeasure() != info->getMeasure()))
            return false;
    }
    return true;
}

int COXTDatabaseOracle::heldDayCount() const
{
    int count = 0;
    for (const QList<SHeldDay> &held : m_heldDays)
        count += held.size();
    return count;
}

void COXTDatabaseOracle::queueDay(COXTKVT80ArchiveDataDayItem *day, const QString &serialNumber,
                                  EDeviceType deviceType, const QUuid &deviceGuid, const SCodesInForce &start)
{
    // The five lists run in step: index k names the same day in each of them. Whoever adds or
    // removes a day has to change all five, as finishDay does.
    m_serialNumberQueue.append(serialNumber);
    m_dayItemQueue.append(day);
    m_deviceTypeQueue.append(deviceType);
    m_deviceGuidQueue.append(deviceGuid);
    m_dayStartCodes.append(start);
}

void COXTDatabaseOracle::startIfIdle()
{
    // Without the channel table each channel would look unknown and be registered again. If a day
    // is already in progress, finishDay moves on to the queued ones by itself.
    if (!m_idle || !m_channelTableRead || m_dayItemQueue.isEmpty())
        return;
    m_idle = false;
    processNextDayItem();
}

void COXTDatabaseOracle::slotSqlResponce(CDBSqlResponce *sqlResponce)
{
    if (!sqlResponce)
        return;
    // take removes the waiter, so an answer is handled once at most. Handlers may send new
    // requests and so add waiters while this one is still in use; that is why it is deleted only
    // after the switch.
    if (CDBOracleResponceWaiter *waiter = m_waiters.take(sqlResponce->requestId)) {
        switch (waiter->kind) {
        case WaiterKindChannelTable:
            processChannelTableAnswer(sqlResponce);
            break;
        case WaiterKindChannel:
            processChannelAnswer(sqlResponce, waiter);
            break;
        case WaiterKindListcode:
            processListcodeAnswer(sqlResponce, waiter);
            break;
        case WaiterKindRows:
            // The rows are stored, or refused for good (and dumped): either
            // way they are not to be sent again.
            rowsAnswered(waiter, sqlResponce->success);
            break;
        case WaiterKindLookup:
            processLookupAnswer(sqlResponce, waiter);
            break;
        default:
            break;
        }
        delete waiter;
        // Checked after the handler has run, so that requests it has just sent still count as
        // outstanding.
        if (m_waitEndRequested && m_waiters.isEmpty())
            emit signalWaitEnd();
    }
    // The slot owns the answer, including one that no waiter was registered for.
    delete sqlResponce;
}

// ---------------------------------------------------------------- channels

COXTKVT80ArchiveDataChannelInfoOracle *COXTDatabaseOracle::findChannel(quint16 code, quint16 number) const
{
    // Code and number must both match: on a split number, code 5 with number 1 and code 5 with
    // number 2 are different channels.
    for (COXTKVT80ArchiveDataChannelInfoOracle *channel : m_knownChannels) {
        if (channel && channel->code() == code && channel->number() == number)
            return channel;
    }
    return nullptr;
}

quint32 COXTDatabaseOracle::findChannelId(quint16 code, quint16 number) const
{
    const COXTKVT80ArchiveDataChannelInfoOracle *channel = findChannel(code, number);
    // 0 stands for a channel that is not known.
    return channel ? quint32(channel->id()) : 0;
}

COXTKVT80ArchiveDataChannelInfoOracle *
COXTDatabaseOracle::oracleChannelOf(const COXTKVT80ArchiveDataChannelInfo *info, int deviceType) const
{
    const quint16 n = info->deviceChannelNumber();
    return findChannel(channelCode(n, deviceType), channelNumber(n, deviceType));
}

void COXTDatabaseOracle::processChannelTableAnswer(const CDBSqlResponce *answer)
{
    // Set even when the query failed, since otherwise the queued days would wait for good. The
    // channels are then unknown and get registered day by day through the CHANNEL call.
    m_channelTableRead = true;
    readChannelTable(answer);
    startIfIdle();
}

void COXTDatabaseOracle::readChannelTable(const CDBSqlResponce *answer)
{
    if (!answer->success)
        return;
    for (const QVector<QVariant> &row : answer->rows) {
        // A row with fewer than six columns, or with a value that does not convert, is skipped and
        // the rest are still used. A channel skipped here is treated as unknown and registered
        // when a day needs it.
        if (row.size() < 6 || !convertsTo(row.at(0), QMetaType::ULongLong) || !convertsTo(row.at(1), QMetaType::UShort)
            || !convertsTo(row.at(2), QMetaType::UShort) || !convertsTo(row.at(3), QMetaType::QString)
            || !convertsTo(row.at(4), QMetaType::QString) || !convertsTo(row.at(5), QMetaType::QString))
            continue;
        m_knownChannels.append(new COXTKVT80ArchiveDataChannelInfoOracle(
            quint32(row.at(0).toULongLong()), quint16(row.at(1).toUInt()), quint16(row.at(2).toUInt()),
            row.at(3).toString(), row.at(4).toString(), row.at(5).toString()));
    }
}

void COXTDatabaseOracle::processNextDayItem()
{
    // The list codes and channel ids belong to one day. Leftovers of the day before would
    // otherwise mix with those of the next.
    clearDayState();
    registerChannels();
}

void COXTDatabaseOracle::clearDayState()
{
    qDeleteAll(m_listcodeCache);
    m_listcodeCache.clear();
    m_dayChannelIds.clear();
    m_dayChannelIdsByInfo.clear();
}

void COXTDatabaseOracle::registerChannels()
{
    COXTKVT80ArchiveDataDayItem *day = m_dayItemQueue.first();
    const int deviceType = m_deviceTypeQueue.first();
    QList<CDBSqlRequest *> requests;
    for (const COXTKVT80ArchiveDataChannelInfo *info : day->channelInfos()) {
        // Channels the database already knows need no request; their Oracle id is in
        // m_knownChannels.
        if (!info || oracleChannelOf(info, deviceType))
            continue;
        const quint16 n = info->deviceChannelNumber();
        const quint16 code = channelCode(n, deviceType);
        const quint16 number = channelNumber(n, deviceType);
        const QString name = QString::fromUtf8(info->getName());
        const QString measure = orUnderscore(QString::fromUtf8(info->getMeasure()));
        auto *request = new CDBSqlRequest(nextRequestId(), ChannelSql);
        bindIn(request, QStringLiteral(":code_"), int(code));
        bindIn(request, QStringLiteral(":num_"), int(number));
        bindIn(request, QStringLiteral(":name_"), name);
        bindIn(request, QStringLiteral(":symbol_"), QStringLiteral("_"));
        bindIn(request, QStringLiteral(":measure_"), measure);
        bindOut(request, QStringLiteral(":id_channel"));
        // The answer brings only the new id, so the waiter keeps the rest. processChannelAnswer
        // reads these five values by position to build the known channel.
        m_waiters.insert(request->id, new CDBOracleResponceWaiter(request->id, WaiterKindChannel,
                                                                  {code, number, name, QStringLiteral("_"), measure}));
        requests.append(request);
    }
    // The requests are collected first so that the full count stands before the first one goes
    // out. Counting while sending could let an early answer bring the counter to 0 with requests
    // still to come.
    m_pendingChannelAnswers = quint32(requests.size());
    for (CDBSqlRequest *request : requests)
        submit(request);
    // With no request there is no answer to carry the day on, so the next step is called directly.
    if (requests.isEmpty())
        registerListcodes(day, m_serialNumberQueue.first(), deviceType);
}

void COXTDatabaseOracle::processChannelAnswer(const CDBSqlResponce *answer, const CDBOracleResponceWaiter *waiter)
{
    const QList<QVariant> &saved = waiter->savedValues;
    if (saved.size() != 5 || !convertsTo(saved.at(0), QMetaType::UShort) || !convertsTo(saved.at(1), QMetaType::UShort))
        return;
    // A refused channel counts as answered too, so it does not hold up the day. It stays unknown,
    // and registerCodeSet passes over it.
    if (m_pendingChannelAnswers > 0)
        --m_pendingChannelAnswers;
    quint64 id = 0;
    if (newIdOf(answer, id)) {
        m_knownChannels.append(new COXTKVT80ArchiveDataChannelInfoOracle(
            id, quint16(saved.at(0).toUInt()), quint16(saved.at(1).toUInt()), saved.at(2).toString(),
            saved.at(3).toString(), saved.at(4).toString()));
    }
    // The last answer leads on. With two unknown channels the counter goes 2, 1, 0, and the list
    // codes are requested once, after the second answer.
    if (m_pendingChannelAnswers == 0 && !m_dayItemQueue.isEmpty())
        registerListcodes(m_dayItemQueue.first(), m_serialNumberQueue.first(), m_deviceTypeQueue.first());
}

// -------------------------------------------------------------- list codes

void COXTDatabaseOracle::registerListcodes(COXTKVT80ArchiveDataDayItem *day, const QString &serialNumber,
                                           int deviceType)
{
    // Without a code set or a channel there is no list code for a row to refer to, so the day ends
    // here.
    if (day->codesInfos().isEmpty() || day->channelInfos().isEmpty()) {
        finishDay();
        return;
    }
    m_receivedListcodeAnswers.clear();
    // Every code set of the day counts, however many there are.
    int sent = 0;
    // The number of requests is code sets times known channels: 2 sets and 3 channels make 6. sent
    // is passed through the calls to add them up.
    for (const COXTKVT80ArchiveDataCodesInfo *codes : day->codesInfos()) {
        if (codes)
            sent = registerCodeSet(day, codes, serialNumber, deviceType, sent);
    }
    m_expectedListcodeAnswers.append(sent);
    // Happens when none of the day's channels is known. No answer would ever complete the day, so
    // the count just added is taken back and the day is finished directly.
    if (sent == 0) {
        m_expectedListcodeAnswers.removeLast();
        finishDay();
    }
}

int COXTDatabaseOracle::registerCodeSet(COXTKVT80ArchiveDataDayItem *day, const COXTKVT80ArchiveDataCodesInfo *codes,
                                        const QString &serialNumber, int deviceType, int sent)
{
    // Brigade and work go out as numbers, so "0012" is sent as 12; field, well and cluster go out
    // as text.
    const quint32 brigade = decimalCode(codes->getCodeValue(KVT80CodeBrigade));
    const quint32 work = decimalCode(codes->getCodeValue(KVT80CodeWork));
    const QString field = QString::fromUtf8(codes->getCodeValue(KVT80CodeField));
    const QString well = QString::fromUtf8(codes->getCodeValue(KVT80CodeWell));
    const QString cluster = QString::fromUtf8(codes->getCodeValue(KVT80CodeCluster));
    for (const COXTKVT80ArchiveDataChannelInfo *info : day->channelInfos()) {
        const COXTKVT80ArchiveDataChannelInfoOracle *channel = info ? oracleChannelOf(info, deviceType) : nullptr;
        if (!channel)
            continue;
        // Runs once per code set, so with two sets each channel id stands twice in this list,
        // while the map from info id to channel id keeps a single entry.
        m_dayChannelIds.append(channel->id());
        m_dayChannelIdsByInfo.insert(info->id(), channel->id());
        ++sent;
        auto *request = new CDBSqlRequest(nextRequestId(), ListcodeSql);
        bindIn(request, QStringLiteral(":deviceSerialNumber_"), orUnderscore(serialNumber));
        bindIn(request, QStringLiteral(":channelId_"), QVariant(channel->id()));
        bindIn(request, QStringLiteral(":pdt_"), day->date().toString(QStringLiteral("dd.MM.yyyy")));
        bindIn(request, QStringLiteral(":brig_"), QVariant(brigade));
        bindIn(request, QStringLiteral(":work_"), QVariant(work));
        bindIn(request, QStringLiteral(":field_"), orUnderscore(field));
        bindIn(request, QStringLiteral(":well_"), orUnderscore(well));
        bindIn(request, QStringLiteral(":cluster_"), orUnderscore(cluster));
        bindOut(request, QStringLiteral(":idListcode"));
        // processListcodeAnswer reads these values by position. Field, well and cluster are saved
        // as they are, without the underscore the request carries, so the cached list code holds
        // the codes of the day itself.
        sendRequest(request, WaiterKindListcode,
                    {QVariant(channel->id()), day->date(), QVariant(brigade), QVariant(work), field, well, cluster,
                     sent});
    }
    return sent;
}

void COXTDatabaseOracle::processListcodeAnswer(const CDBSqlResponce *answer, const CDBOracleResponceWaiter *waiter)
{
    const QList<QVariant> &saved = waiter->savedValues;
    if (saved.size() != 8 || !convertsTo(saved.at(0), QMetaType::ULongLong) || !saved.at(1).toDate().isValid())
        return;
    const QDate date = saved.at(1).toDate();
    quint64 id = 0;
    if (newIdOf(answer, id)) {
        auto *listcode = new COXTListcodesOracle(this);
        listcode->setChannelId(saved.at(0).toULongLong());
        listcode->setDate(date);
        listcode->setCode(KVT80CodeBrigade, QByteArray::number(saved.at(2).toUInt()));
        listcode->setCode(KVT80CodeWork, QByteArray::number(saved.at(3).toUInt()));
        listcode->setCode(KVT80CodeField, saved.at(4).toString().toUtf8());
        listcode->setCode(KVT80CodeWell, saved.at(5).toString().toUtf8());
        listcode->setCode(KVT80CodeCluster, saved.at(6).toString().toUtf8());
        // The database may answer with an id that is already cached. The old object is freed
        // first, because inserting under the same key would only replace the pointer.
        delete m_listcodeCache.value(id, nullptr);
        m_listcodeCache.insert(id, listcode);
        ++m_receivedListcodeAnswers[date];
    } else {
        // The lookup creates a count of 0 for the date if there is none. A refusal lowers the
        // expected count instead of raising the received one: with 6 expected and one refused, the
        // day is complete at 5 received.
        m_receivedListcodeAnswers[date];
        if (!m_expectedListcodeAnswers.isEmpty())
            --m_expectedListcodeAnswers.first();
    }
    completeListcodes(date);
}

void COXTDatabaseOracle::completeListcodes(const QDate &date)
{
    // Received answers equal expected ones only when each request has been answered, in whatever
    // order successes and refusals arrive. If all are refused, both reach 0 and the day still goes
    // on.
    if (m_expectedListcodeAnswers.isEmpty() || m_expectedListcodeAnswers.first() != m_receivedListcodeAnswers.value(date))
        return;
    m_expectedListcodeAnswers.removeFirst();
    m_receivedListcodeAnswers.remove(date);
    // Emitted in the export's own thread, this calls slotAddArchiveDataBlockIntoBase directly, so
    // the day may be finished and the next one begun before the call returns.
    emit signalAddArchiveDataBlockIntoBase();
}

// -------------------------------------------------------------------- rows

bool COXTDatabaseOracle::reachedCountPoints() const
{
    // Values and events count together: 900 values and 100 events reach a limit of 1000.
    return m_valueListcodeIds.size() + int(qint16(m_events->count())) >= int(m_config->countPoints());
}

void COXTDatabaseOracle::sendGatheredRows()
{
    // An empty list is passed over, so no batch without rows goes out.
    if (!m_valueListcodeIds.isEmpty())
        sendValueRows();
    if (m_events->count() > 0)
        sendEventRows();
}

void COXTDatabaseOracle::slotAddArchiveDataBlockIntoBase()
{
    if (m_dayItemQueue.isEmpty()) {
        m_idle = true;
        return;
    }
    COXTKVT80ArchiveDataDayItem *day = m_dayItemQueue.first();
    const QDate date = day->date();
    // A reference into the queue, good only until finishDay removes the entry. For that reason
    // finishDay has to stay the last call here.
    const QString &serialNumber = m_serialNumberQueue.first();
    // Rows are assigned by the codes in force, which may have been set before this day. Each day
    // therefore begins with the codes stored for its start, and followCodes updates them from
    // block to block.
    m_rowCodes = m_dayStartCodes.first().codes;
    m_rowCodesPlace = SRecordPlace();
    const QString dayKey = takenDayKey(serialNumber, date);
    for (const COXTKVT80ArchiveDataStream *stream : day->streams()) {
        if (!stream)
            continue;
        for (auto it = stream->blocks().cbegin(); it != stream->blocks().cend(); ++it) {
            COXTKVT80BaseArchiveDataBlock *block = it.value();
            if (!block)
                continue;
            const SRecordPlace place = SRecordPlace::of(date, stream->index(), block);
            if (isEventBlock(block))
                takeCodesBefore(serialNumber, place);
            followCodes(block, place);
            // The sizes before the block mark which rows are its own: with 40 values before and 45
            // after, they are those at positions 40 to 44.
            const int valuesBefore = m_valueListcodeIds.size();
            const int eventsBefore = m_events->count();
            addBlockRows(block, date);
            // Has to run before a possible send below, because sending empties the lists that
            // these positions refer to.
            keepUntakenRows(dayKey, stream->index(), it.key(), valuesBefore, eventsBefore);
            // Checked after a whole block, so a batch can exceed the limit by what the last block
            // added, and a block's values are not split between two sends.
            if (reachedCountPoints())
                sendGatheredRows();
        }
    }
    sendGatheredRows();
    // Does not wait for the answers to the batches; the day item is freed and the next day begins
    // while they are under way.
    finishDay();
}

void COXTDatabaseOracle::sendValueRows()
{
    sendGatheredBatch(m_config->usesPlainInserts() ? ValueInsertSql : ValuePackageSql,
                      {{QStringLiteral(":listcode_id"), m_valueListcodeIds},
                       {QStringLiteral(":date_time"), m_valueDateTimes},
                       {QStringLiteral(":val"), m_valueValues}},
                      m_valueDoubtful, m_valueBlocks, m_valueDoubtBlocks);
    // The three lists hold one entry per row at the same index, so they are cleared together.
    m_valueListcodeIds.clear();
    m_valueDateTimes.clear();
    m_valueValues.clear();
}

void COXTDatabaseOracle::sendEventRows()
{
    // The two statements name their parameters in a different order. The values are bound by name,
    // so one list serves both.
    sendGatheredBatch(m_config->usesPlainInserts() ? EventInsertSql : EventPackageSql,
                      {{QStringLiteral(":listcode_id"), m_events->listcodeIds()},
                       {QStringLiteral(":type"), m_events->types()},
                       {QStringLiteral(":parameter1"), m_events->parameters1()},
                       {QStringLiteral(":parameter2"), m_events->parameters2()},
                       {QStringLiteral(":parameter3"), m_events->parameters3()},
                       {QStringLiteral(":pdt"), m_events->pdts()},
                       {QStringLiteral(":devType"), m_events->devTypes()}},
                      m_eventDoubtful, m_eventBlocks, m_eventDoubtBlocks);
    m_events->clear();
}

void COXTDatabaseOracle::finishDay()
{
    // Reached from several steps, at times after nothing but an empty day. The first entry leaves
    // all five queues together to keep them in step.
    if (!m_dayItemQueue.isEmpty()) {
        delete m_dayItemQueue.takeFirst();
        m_serialNumberQueue.removeFirst();
        m_deviceTypeQueue.removeFirst();
        m_deviceGuidQueue.removeFirst();
        m_dayStartCodes.removeFirst();
    }
    clearDayState();
    if (m_dayItemQueue.isEmpty())
        m_idle = true;
    else
        processNextDayItem();
}

// ----------------------------------------------------------------- backlog

QString COXTDatabaseOracle::defaultBacklogPath()
{
    return OXTPlatform::joinPath(OXTPlatform::serviceFolder(), backlogFileName());
}

bool COXTDatabaseOracle::saveBacklog(const QString &path, QReadWriteLock *pendingLock,
                                     const TOracleBacklogMap &pending)
{
    // What the backlog brings back of the blocks the journal names keeps
    // their entries there until a later backlog no longer holds them.
    const TNamedBlocks named = namedBlocks();
    TNamedBlocks held;
    QJsonArray days;
    // Starts at 0 and so includes the day in progress, which leaves the queue only in finishDay.
    // If the program ends before that, the day comes back whole.
    for (int k = 0; k < m_dayItemQueue.size(); ++k) {
        const COXTKVT80ArchiveDataDayItem *day = m_dayItemQueue.at(k);
        noteHeld(named, day, held);
        QJsonObject entry{{QStringLiteral("SerialNumber"), m_serialNumberQueue.at(k)},
                          {QStringLiteral("DeviceType"), int(m_deviceTypeQueue.at(k))},
                          {QStringLiteral("Day"), day->toJson()},
                          {QStringLiteral("DeviceChannelNumbers"), channelNumbersOf(day)}};
        insertDeviceGuid(entry, m_deviceGuidQueue.at(k));
        // Start codes are written only when valid; on loading, a missing key is read as an empty
        // object.
        if (m_dayStartCodes.at(k).isValid())
            entry.insert(QStringLiteral("StartCodes"), m_dayStartCodes.at(k).toJson());
        days.append(entry);
    }
    QJsonArray heldDays;
    // The held days are grouped by serial number, so the map key supplies that field. Otherwise
    // the entries have the same form as the queued ones, and loadBacklog reads both with one
    // helper.
    for (auto it = m_heldDays.constBegin(); it != m_heldDays.constEnd(); ++it) {
        for (const SHeldDay &day : it.value()) {
            noteHeld(named, day.day, held);
            QJsonObject entry{{QStringLiteral("SerialNumber"), it.key()},
                              {QStringLiteral("DeviceType"), int(day.deviceType)},
                              {QStringLiteral("Day"), day.day->toJson()},
                              {QStringLiteral("DeviceChannelNumbers"), channelNumbersOf(day.day)}};
            insertDeviceGuid(entry, day.deviceGuid);
            heldDays.append(entry);
        }
    }
    QJsonArray archives;
    // The lock covers only the reading of pending, which other threads may change. It may be null,
    // in which case the caller has to see to it that nobody changes the map meanwhile.
    if (pendingLock)
        pendingLock->lockForRead();
    for (const COXTBaseArchiveData *data : pending) {
        if (const auto *archive = objectCast<COXTKVT80ArchiveData>(data)) {
            archives.append(archiveToBacklog(archive));
            for (const COXTKVT80ArchiveDataDayItem *day : archive->dayItems())
                noteHeld(named, day, held);
        }
    }
    if (pendingLock)
        pendingLock->unlock();
    const QJsonArray batches = unsentBatchesToJson();
    for (const QJsonValue &batch : batches)
        noteHeld(named, batch.toObject().value(QStringLiteral("Taken")).toObject(), held);
    // loadBacklog looks up the same keys; one renamed on a single side would read as empty without
    // any error.
    const QJsonObject root{{QStringLiteral("Days"), days},
                           {QStringLiteral("Pending"), archives},
                           {QStringLiteral("Held"), heldDays},
                           {QStringLiteral("Batches"), batches},
                           {QStringLiteral("CodesInForce"), codesInForceToJson()}};
    if (!writeOwnerOnly(path, QJsonDocument(root).toJson(QJsonDocument::Indented)))
        return false;
    // Updated only after a successful write. If the write fails, both still describe the last
    // backlog that is really on disk.
    m_heldInBacklog = held;
    m_backlogLine = m_journalLine;
    return true;
}

bool COXTDatabaseOracle::loadBacklog(const QString &path, QReadWriteLock *pendingLock, TOracleBacklogMap &pending)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    file.close();
    if (!document.isObject())
        return false;
    const QJsonObject root = document.object();
    if (m_enabled)
        codesInForceFromJson(root.value(QStringLiteral("CodesInForce")).toObject());
    // Handles both day lists, as their entries differ only in the start codes, which held days do
    // not have. Each day read ends up queued, held or, in a disabled export, freed.
    const auto loadDays = [this, &root](const QString &key, bool held) {
        for (const QJsonValue &value : root.value(key).toArray()) {
            const QJsonObject entry = value.toObject();
            COXTKVT80ArchiveDataDayItem *day =
                COXTKVT80ArchiveDataDayItem::fromJson(entry.value(QStringLiteral("Day")).toObject());
            if (!day)
                continue;
            applyChannelNumbers(day, entry.value(QStringLiteral("DeviceChannelNumbers")).toObject());
            if (!m_enabled) {
                delete day;
                continue;
            }
            const QString serialNumber = entry.value(QStringLiteral("SerialNumber")).toString();
            const EDeviceType deviceType = EDeviceType(entry.value(QStringLiteral("DeviceType")).toInt());
            const QUuid deviceGuid(entry.value(DeviceGuidKey).toString());
            if (held)
                holdDay(day, serialNumber, deviceType, deviceGuid);
            else
                queueDay(day, serialNumber, deviceType, deviceGuid,
                         SCodesInForce::fromJson(entry.value(QStringLiteral("StartCodes")).toObject()));
        }
    };
    loadDays(QStringLiteral("Days"), false);
    loadDays(QStringLiteral("Held"), true);
    if (m_enabled)
        sendBatchesFromJson(root.value(QStringLiteral("Batches")).toArray());
    // The archives are built before the lock is taken, so other users of pending wait only for the
    // merge.
    QList<COXTKVT80ArchiveData *> loaded;
    for (const QJsonValue &value : root.value(QStringLiteral("Pending")).toArray()) {
        if (COXTKVT80ArchiveData *archive = archiveFromBacklog(value.toObject()))
            loaded.append(archive);
    }
    if (pendingLock)
        pendingLock->lockForWrite();
    // mergePending takes over each archive, either keeping it in the map or freeing it after its
    // days have moved. This also happens when the export is disabled, since pending belongs to the
    // caller.
    for (COXTKVT80ArchiveData *archive : loaded)
        mergePending(pending, archive);
    if (pendingLock)
        pendingLock->unlock();
    // Without an export nothing of it would ever be sent.
    if (!m_enabled)
        QFile::remove(path);
    // Does nothing if the channel table has not been answered yet; processChannelTableAnswer then
    // starts the loaded days.
    startIfIdle();
    return true;
}

} // namespace OXTCore
