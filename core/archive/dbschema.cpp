/*
 * Holds the SQLite statements that build the archive database and picks those a given database
 * needs. The same two arrays of name and statement feed both the full schema of a new database and
 * the list of gaps in an existing one, so the two stay in step. A third path, chosen by stored
 * version number, adds just the version table and the F_VER columns. Nothing is executed here: the
 * functions return texts in the order in which they have to run.
 */
#include "dbschema.h"

#include <QSet>

namespace OXTCore {

namespace {

const char kCreateVersion[] =
    "CREATE TABLE IF NOT EXISTS T_VERSION (F_ID INTEGER PRIMARY KEY NOT NULL, F_VALUE INTEGER NOT NULL)";
// The fixed F_ID together with OR IGNORE keeps this to one row: running it again leaves a version
// already stored as it is.
const char kInsertVersion[] = "INSERT OR IGNORE INTO T_VERSION (F_ID, F_VALUE) VALUES (1,%1)";
// SQLite adds a NOT NULL column to a table with rows only if it has a non-null default; the rows
// already there read as 0.
const char kAlterChannel[] = "alter table T_CHANNEL add column F_VER INTEGER NOT NULL DEFAULT 0";
const char kAlterCode[] = "alter table T_CODE add column F_VER INTEGER NOT NULL DEFAULT 0";
const int kSchemaVersion = 1;

struct SSchemaItem
{
    // Compared with the names found in the database, so it has to equal the name inside sql.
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

// Without IF NOT EXISTS these fail on an index that is already there, so an existing database
// needs the filter in missingStatements.
const SSchemaItem kIndexes[] = {
    {"IDX_PROJECT_GUID", "CREATE INDEX IDX_PROJECT_GUID ON T_PROJECT ( F_GUID )"},
    {"IDX_DEVICE_GUID", "CREATE INDEX IDX_DEVICE_GUID ON T_DEVICE ( F_GUID )"},
    {"IDX_CODE_ID_DEVICE_DATE", "CREATE INDEX IDX_CODE_ID_DEVICE_DATE ON T_CODE ( F_ID_DEVICE, F_DATE )"},
    {"IDX_CHANNEL_ID_DEVICE_DATE", "CREATE INDEX IDX_CHANNEL_ID_DEVICE_DATE ON T_CHANNEL ( F_ID_DEVICE, F_DATE )"},
};

QString versionRow()
{
    return QString::fromLatin1(kInsertVersion).arg(QString::number(kSchemaVersion));
}

} // namespace

QStringList CDBSchema::statements()
{
    QStringList texts{QString::fromLatin1(kCreateVersion), versionRow()};
    for (const SSchemaItem &table : kTables)
        texts.append(QString::fromLatin1(table.sql));
    // Indexes come after the tables they refer to.
    for (const SSchemaItem &index : kIndexes)
        texts.append(QString::fromLatin1(index.sql));
    return texts;
}

QStringList CDBSchema::migrationStatements(int storedVersion)
{
    if (storedVersion > 0)
        return {};
    return {QString::fromLatin1(kCreateVersion), versionRow(), QString::fromLatin1(kAlterChannel),
            QString::fromLatin1(kAlterCode)};
}

// Every table and index that sqlite_master lacks is created, whatever else
// exists; tables made before the version table get their F_VER column.
QStringList CDBSchema::missingStatements(const QSet<QString> &names)
{
    const bool hasVersion = names.contains(QStringLiteral("T_VERSION"));
    QStringList texts;
    if (!hasVersion)
        texts << QString::fromLatin1(kCreateVersion) << versionRow();
    for (const SSchemaItem &table : kTables) {
        if (!names.contains(QString::fromLatin1(table.name)))
            texts.append(QString::fromLatin1(table.sql));
    }
    // A table created just above already has F_VER, and adding the column twice is an error. With
    // T_CODE as the one name found, T_CHANNEL is created whole and T_CODE alone is altered.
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

} // namespace OXTCore
