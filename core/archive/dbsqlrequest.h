#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVector>

namespace OXTCore {

// One bound value of a statement; the SQLite connection binds by position.
class CDBSqlBindValue
{
public:
    CDBSqlBindValue(int paramType, const QVariant &value);
    CDBSqlBindValue(int paramType, const QVariant &value, const QString &name);

    int paramType = 1;      // QSql::ParamType flags: 1 In, 5 In|Binary
    QVariant value;
    QString name;
};

// A statement for a connection pool; owns its bound values.
class CDBSqlRequest
{
public:
    CDBSqlRequest() = default;
    CDBSqlRequest(int id, const QString &sql);
    ~CDBSqlRequest();
    CDBSqlRequest(const CDBSqlRequest &) = delete;
    CDBSqlRequest &operator=(const CDBSqlRequest &) = delete;

    // Shortcuts for the two kinds of values the stores bind.
    void addValue(const QVariant &value);
    void addBinary(const QByteArray &value);

    int id = 0;
    QString sql;
    QList<CDBSqlBindValue *> bindValues;
    bool batch = false;
    quint8 tryCount = 0;
};

// The answer to one request.
class CDBSqlResponce
{
public:
    int requestId = 0;
    bool success = false;
    qint64 execTime = 0;
    QString errorText;
    QVector<QVector<QVariant>> rows;
};

} // namespace OXTCore

Q_DECLARE_METATYPE(OXTCore::CDBSqlRequest *)
Q_DECLARE_METATYPE(OXTCore::CDBSqlResponce *)
