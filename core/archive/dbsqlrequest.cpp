/*
 * Builds a statement together with its values, each a heap object that the request owns and
 * deletes with itself.
 */
#include "dbsqlrequest.h"

#include <QSql>

namespace OXTCore {

CDBSqlBindValue::CDBSqlBindValue(int paramType, const QVariant &value)
    : paramType(paramType), value(value)
{
}

CDBSqlBindValue::CDBSqlBindValue(int paramType, const QVariant &value, const QString &name)
    : paramType(paramType), value(value), name(name)
{
}

CDBSqlRequest::CDBSqlRequest(int id, const QString &sql) : id(id), sql(sql) {}

CDBSqlRequest::~CDBSqlRequest()
{
    qDeleteAll(bindValues);
}

// Call order is binding order: the first value added goes to the first placeholder.
void CDBSqlRequest::addValue(const QVariant &value)
{
    bindValues.append(new CDBSqlBindValue(QSql::In, value));
}

void CDBSqlRequest::addBinary(const QByteArray &value)
{
    bindValues.append(new CDBSqlBindValue(QSql::In | QSql::Binary, value));
}

} // namespace OXTCore
