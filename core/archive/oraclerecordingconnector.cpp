/*
 * Plays the Oracle database in memory: it records the statements sent to it and answers them by
 * their SQL text. Connectors made by factory() hand their requests to run() of one shared database
 * object, which stores text, binds and outcome and returns rows or an ORA error. Switches set
 * beforehand make chosen statements fail, report the database as unreachable or hold statements
 * back until release(). One mutex guards this state, since connectors may work in different
 * threads; the private answer methods and fails() count on run() holding it.
 */
#include "oraclerecordingconnector.h"

#include <QMutexLocker>

namespace OXTCore {

namespace {

QVariant bound(const CDBSqlRequest *request, const QString &name)
{
    // The first bind of that name wins. A missing one gives an invalid QVariant, which the
    // callers' conversions turn into 0 or an empty string, so it is not reported as an error.
    for (const CDBSqlBindValue *bind : request->bindValues) {
        if (bind && bind->name == name)
            return bind->value;
    }
    return QVariant();
}

quint32 channelKey(quint16 code, quint16 number)
{
    // Code in the upper 16 bits, number in the lower: code 2, number 5 gives 131077. The cast
    // comes first because a quint16 would be shifted as a signed int and could overflow.
    return (quint32(code) << 16) | number;
}

} // namespace

void CDBOracleRecordingDatabase::addChannel(const SChannel &channel)
{
    QMutexLocker locker(&m_mutex);
    // The id is stored as given and the counter for new channels is not moved, so it must differ
    // from the ids answerChannel hands out.
    m_channels.append(channel);
}

void CDBOracleRecordingDatabase::setChannelTableFails(bool fails)
{
    QMutexLocker locker(&m_mutex);
    m_channelTableFails = fails;
}

void CDBOracleRecordingDatabase::failChannel(quint16 code, quint16 number)
{
    QMutexLocker locker(&m_mutex);
    m_failingChannels.insert(channelKey(code, number));
}

void CDBOracleRecordingDatabase::failListcodeForChannel(quint64 channelId)
{
    QMutexLocker locker(&m_mutex);
    m_failingListcodeChannels.insert(channelId);
}

void CDBOracleRecordingDatabase::failStatementsStartingWith(const QString &prefix)
{
    QMutexLocker locker(&m_mutex);
    m_failingPrefixes.append(prefix);
}

void CDBOracleRecordingDatabase::setUnreachable(bool unreachable)
{
    QMutexLocker locker(&m_mutex);
    m_unreachable = unreachable;
}

void CDBOracleRecordingDatabase::hold()
{
    QMutexLocker locker(&m_mutex);
    // Stops statements that enter run() from now on; one being answered has finished by the time
    // this lock is gained.
    m_held = true;
}

void CDBOracleRecordingDatabase::release()
{
    QMutexLocker locker(&m_mutex);
    m_held = false;
    // Several connectors may be waiting, and waking only one would leave the others asleep.
    m_released.wakeAll();
}

TOracleConnectorFactory CDBOracleRecordingDatabase::factory()
{
    // The function and the connectors it makes keep a plain pointer to this object, so it must
    // outlive them. The caller owns the connector returned.
    return [this](const QString &hostName, const QString &driverName, const QString &databaseName,
                  const QString &userName, const QString &password, const QString &connectionName) {
        return new CDBConnectorOracleRecording(this, hostName, driverName, databaseName, userName, password,
                                               connectionName);
    };
}

QVector<CDBOracleRecordingDatabase::SStatement> CDBOracleRecordingDatabase::statements() const
{
    QMutexLocker locker(&m_mutex);
    return m_statements;
}

QVector<CDBOracleRecordingDatabase::SStatement>
CDBOracleRecordingDatabase::statementsStartingWith(const QString &prefix) const
{
    QVector<SStatement> found;
    // Takes no lock of its own: statements() locks and returns a copy, and locking the same mutex
    // around that call would deadlock.
    for (const SStatement &statement : statements()) {
        if (statement.sql.startsWith(prefix))
            found.append(statement);
    }
    return found;
}

int CDBOracleRecordingDatabase::count(const QString &prefix) const
{
    return statementsStartingWith(prefix).size();
}

QVector<CDBOracleRecordingDatabase::SChannel> CDBOracleRecordingDatabase::channels() const
{
    QMutexLocker locker(&m_mutex);
    return m_channels;
}

QVector<CDBOracleRecordingDatabase::SListcode> CDBOracleRecordingDatabase::listcodes() const
{
    QMutexLocker locker(&m_mutex);
    return m_listcodes;
}

QStringList CDBOracleRecordingDatabase::connectionNames() const
{
    QStringList names;
    for (const SStatement &statement : statements()) {
        // Names come in the order of their first recorded statement; a connector that has run
        // nothing is absent.
        if (!names.contains(statement.connectionName))
            names.append(statement.connectionName);
    }
    return names;
}

bool CDBOracleRecordingDatabase::fails(const QString &sql) const
{
    for (const QString &prefix : m_failingPrefixes) {
        if (sql.startsWith(prefix))
            return true;
    }
    return false;
}

bool CDBOracleRecordingDatabase::run(const QString &connectionName, CDBSqlRequest *request, bool rowWise,
                                     TOracleRows &rows, QString &error, bool &unreachable)
{
    QMutexLocker locker(&m_mutex);
    // The wait gives up the mutex, so release() and the setters can get in. The condition is
    // tested again after waking, because hold() may have been called in the meantime.
    while (m_held)
        m_released.wait(&m_mutex);
    SStatement statement;
    statement.connectionName = connectionName;
    statement.sql = request->sql;
    statement.batch = request->batch;
    statement.rowWise = rowWise;
    // Binds are copied, so the record stays valid after the request is gone.
    for (const CDBSqlBindValue *bind : qAsConst(request->bindValues)) {
        if (bind)
            statement.binds.append(SBind{bind->name, bind->paramType, bind->value});
    }
    statement.success = answer(request, rows, error);
    unreachable = !statement.success && m_unreachable;
    // Failures are recorded too, so count() counts tries: a request that fails twice and then
    // succeeds leaves three statements.
    m_statements.append(statement);
    return statement.success;
}

bool CDBOracleRecordingDatabase::answer(CDBSqlRequest *request, TOracleRows &rows, QString &error)
{
    // Tested before everything else, so an unreachable database changes no channel or listcode.
    if (m_unreachable) {
        error = QStringLiteral("ORA-12541: TNS:no listener");
        return false;
    }
    if (fails(request->sql)) {
        error = QStringLiteral("ORA-00942: table or view does not exist");
        return false;
    }
    // Only this exact text reads the channels; another SELECT ends in answerRows and finds
    // nothing.
    if (request->sql == QLatin1String("SELECT * FROM KVT_CHANNELS"))
        return answerChannelTable(rows, error);
    if (request->sql.startsWith(QLatin1String("CALL CHANNEL(")))
        return answerChannel(request, rows, error);
    if (request->sql.startsWith(QLatin1String("CALL ADDINTOLISTCODE(")))
        return answerListcode(request, rows, error);
    return answerRows(request, error);
}

bool CDBOracleRecordingDatabase::answerChannelTable(TOracleRows &rows, QString &error)
{
    if (m_channelTableFails) {
        error = QStringLiteral("ORA-01031: insufficient privileges");
        return false;
    }
    // The values have no column names, so their order is what a reader must rely on.
    for (const SChannel &channel : qAsConst(m_channels))
        rows.append({channel.id, channel.code, channel.number, channel.name, channel.symbol, channel.measure});
    return true;
}

bool CDBOracleRecordingDatabase::answerChannel(CDBSqlRequest *request, TOracleRows &rows, QString &error)
{
    SChannel channel;
    channel.code = quint16(bound(request, QStringLiteral(":code_")).toUInt());
    channel.number = quint16(bound(request, QStringLiteral(":num_")).toUInt());
    // Checked before the counter moves, so a failed call uses up no id and adds no channel.
    if (m_failingChannels.contains(channelKey(channel.code, channel.number))) {
        error = QStringLiteral("ORA-06550: CHANNEL failed");
        return false;
    }
    // There is no search for an existing pair: a second call with the same code and number adds
    // another channel under a new id.
    channel.id = ++m_nextChannelId;
    channel.name = bound(request, QStringLiteral(":name_")).toString();
    channel.symbol = bound(request, QStringLiteral(":symbol_")).toString();
    channel.measure = bound(request, QStringLiteral(":measure_")).toString();
    m_channels.append(channel);
    rows.append({QVariant(channel.id)});
    return true;
}

bool CDBOracleRecordingDatabase::answerListcode(CDBSqlRequest *request, TOracleRows &rows, QString &error)
{
    SListcode listcode;
    listcode.channelId = bound(request, QStringLiteral(":channelId_")).toULongLong();
    // Only the failure list is consulted; the channel id need not belong to a known channel.
    if (m_failingListcodeChannels.contains(listcode.channelId)) {
        error = QStringLiteral("ORA-06550: ADDINTOLISTCODE failed");
        return false;
    }
    listcode.id = ++m_nextListcodeId;
    listcode.serialNumber = bound(request, QStringLiteral(":deviceSerialNumber_")).toString();
    listcode.pdt = bound(request, QStringLiteral(":pdt_")).toString();
    listcode.brigade = bound(request, QStringLiteral(":brig_")).toUInt();
    listcode.work = bound(request, QStringLiteral(":work_")).toUInt();
    listcode.field = bound(request, QStringLiteral(":field_")).toString();
    listcode.well = bound(request, QStringLiteral(":well_")).toString();
    listcode.cluster = bound(request, QStringLiteral(":cluster_")).toString();
    m_listcodes.append(listcode);
    rows.append({QVariant(listcode.id)});
    return true;
}

bool CDBOracleRecordingDatabase::answerRows(CDBSqlRequest *request, QString &error)
{
    // Accepted without storing data: what was inserted can be seen only in the recorded
    // statements.
    if (request->sql.startsWith(QLatin1String("INSERT INTO")) || request->sql.startsWith(QLatin1String("BEGIN PACK_DATA.")))
        return true;
    // It keeps no rows: a look-up in the tables finds none.
    if (request->sql.startsWith(QLatin1String("SELECT ")))
        return true;
    // The comparisons respect case, so a lower-case "insert into" ends here as well.
    error = QStringLiteral("ORA-00900: invalid SQL statement");
    return false;
}

// ---------------------------------------------------------------- connector

CDBConnectorOracleRecording::CDBConnectorOracleRecording(CDBOracleRecordingDatabase *database,
                                                         const QString &hostName, const QString &driverName,
                                                         const QString &databaseName, const QString &userName,
                                                         const QString &password, const QString &connectionName)
    : IDBConnectorOracle(hostName, driverName, databaseName, userName, password, connectionName),
      m_recorder(database)
{
}

bool CDBConnectorOracleRecording::performQuery(CDBSqlRequest *request, TOracleRows &rows)
{
    if (!request || !m_recorder)
        return false;
    m_lastExecTime = 0;
    QString error;
    // Rows are gathered apart and appended on success, so a failure leaves the caller's rows as
    // they were.
    TOracleRows answer;
    // The failure branch sets this again; the reset matters on success, after which an earlier
    // outage must not linger.
    m_unreachable = false;
    bool unreachable = false;
    // Row-wise is recorded only for a batch under plain inserts; a single statement is never
    // marked so.
    if (!m_recorder->run(m_connectionName, request, request->batch && m_config.usesPlainInserts(), answer, error,
                         unreachable)) {
        m_lastError = error;
        writeOracleLog(request->batch ? QStringLiteral(" performQuery()-query.execBatch(): ")
                                      : QStringLiteral(" performQuery()-query.exec(): "),
                       error);
        // As the real connector: what is sent again is not dumped.
        m_unreachable = unreachable;
        if (!m_unreachable)
            writeInsertDump(request);
        return false;
    }
    rows += answer;
    m_lastError.clear();
    return true;
}

} // namespace OXTCore
