#pragma once

#include <QMutex>
#include <QWaitCondition>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "oracleconnector.h"

namespace OXTCore {

// An in-memory stand-in for the Oracle schema that the export writes to:
// it records every statement with its binds and answers as KVT_CHANNELS,
// CHANNEL, ADDINTOLISTCODE, the value and event tables and PACK_DATA would.
// Shared by the connectors of every pool thread; all of it is locked.
class CDBOracleRecordingDatabase
{
public:
    struct SBind
    {
        QString name;
        int paramType = 0;
        QVariant value;
    };
    struct SStatement
    {
        QString connectionName;
        QString sql;
        QVector<SBind> binds;
        bool batch = false;
        bool rowWise = false;   // the batch mode the connector chose
        bool success = false;
    };
    struct SChannel
    {
        quint64 id = 0;
        quint16 code = 0;
        quint16 number = 0;
        QString name;
        QString symbol;
        QString measure;
    };
    struct SListcode
    {
        quint64 id = 0;
        QString serialNumber;
        quint64 channelId = 0;
        QString pdt;
        quint32 brigade = 0;
        quint32 work = 0;
        QString field;
        QString well;
        QString cluster;
    };

    // Channels already in KVT_CHANNELS.
    void addChannel(const SChannel &channel);
    // Failures to play: the channel table read, CALL CHANNEL of a code and
    // number, ADDINTOLISTCODE of a channel id, or any statement starting so.
    void setChannelTableFails(bool fails);
    void failChannel(quint16 code, quint16 number);
    void failListcodeForChannel(quint64 channelId);
    void failStatementsStartingWith(const QString &prefix);
    // Makes the connector answer nothing but failures (a database down).
    void setUnreachable(bool unreachable);
    // Holds every statement in its connection thread until released, as a
    // database that does not answer yet would.
    void hold();
    void release();

    TOracleConnectorFactory factory();

    QVector<SStatement> statements() const;
    QVector<SStatement> statementsStartingWith(const QString &prefix) const;
    int count(const QString &prefix) const;
    QVector<SChannel> channels() const;
    QVector<SListcode> listcodes() const;
    QStringList connectionNames() const;

    // Runs one request as the schema would; used by the connectors.
    // unreachable: it failed because the database was down.
    bool run(const QString &connectionName, CDBSqlRequest *request, bool rowWise, TOracleRows &rows,
             QString &error, bool &unreachable);

private:
    bool answer(CDBSqlRequest *request, TOracleRows &rows, QString &error);
    bool answerChannelTable(TOracleRows &rows, QString &error);
    bool answerChannel(CDBSqlRequest *request, TOracleRows &rows, QString &error);
    bool answerListcode(CDBSqlRequest *request, TOracleRows &rows, QString &error);
    bool answerRows(CDBSqlRequest *request, QString &error);
    bool fails(const QString &sql) const;

    mutable QMutex m_mutex;
    QVector<SStatement> m_statements;
    QVector<SChannel> m_channels;
    QVector<SListcode> m_listcodes;
    QSet<quint32> m_failingChannels;
    QSet<quint64> m_failingListcodeChannels;
    QStringList m_failingPrefixes;
    bool m_channelTableFails = false;
    bool m_unreachable = false;
    bool m_held = false;
    QWaitCondition m_released;
    quint64 m_nextChannelId = 1000;
    quint64 m_nextListcodeId = 5000;
};

// A connector of the recording database.
class CDBConnectorOracleRecording : public IDBConnectorOracle
{
public:
    CDBConnectorOracleRecording(CDBOracleRecordingDatabase *database, const QString &hostName,
                                const QString &driverName, const QString &databaseName, const QString &userName,
                                const QString &password, const QString &connectionName);

    bool connect() override { return true; }
    bool open() override { return true; }
    bool performQuery(CDBSqlRequest *request, TOracleRows &rows) override;

private:
    CDBOracleRecordingDatabase *m_recorder = nullptr;
};

} // namespace OXTCore
