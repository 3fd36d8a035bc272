#pragma once

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantList>
#include <QVector>

namespace OXTTest {

// The rows an executed query has left, each as its column values.
inline QVector<QVariantList> fetchedRows(QSqlQuery &query)
{
    QVector<QVariantList> result;
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row.append(query.value(i));
        result.append(row);
    }
    return result;
}

} // namespace OXTTest
