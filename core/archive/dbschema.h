#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace OXTCore {

// The statements of the archive database's tables, indexes and schema
// version.
class CDBSchema
{
public:
    CDBSchema() = delete;

    // The whole schema, for a new database.
    static QStringList statements();
    // What a database of that version needs to reach this one.
    static QStringList migrationStatements(int storedVersion);
    // What a database that has the tables and indexes named lacks.
    static QStringList missingStatements(const QSet<QString> &names);
};

} // namespace OXTCore
