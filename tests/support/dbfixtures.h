/*
 * Lets a test drive the archive database from both ends. useDbFolder publishes the folder in the
 * shared settings, eventDay and archiveOf build the input, and the recording manager logs each
 * statement before passing it on. Requests may still be pending when a call returns, so waitIdle
 * comes before CDbFile reads the results through a connection of its own.
 */
#pragma once

// The archive store's tests: a manager that records its statements, the
// server settings pointing at a temporary folder, and direct looks into the file.

#include "archivefixtures.h"
#include "hangbound.h"
#include "sqlrows.h"

#include "archive/dbmanager.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QWriteLocker>

namespace OXTTest {

// Keeps the text and bound values of every statement it sends.
class CRecordingDBManager : public OXTCore::CDBManager
{
public:
    // Parallel to values: both grow by one entry per request, so values.at(i) holds what was bound
    // to sqls.at(i).
    QStringList sqls;
    QList<QVariantList> values;

    // Matches by prefix, case-sensitively, and gives -1 when nothing fits. Passing an earlier
    // result plus one as from checks the order of statements: after BEGIN, INSERT, COMMIT,
    // indexOf("INSERT") is 1 and indexOf("INSERT", 2) is -1. from must not be negative.
    int indexOf(const QString &sqlStart, int from = 0) const
    {
        for (int i = from; i < sqls.size(); ++i) {
            if (sqls.at(i).startsWith(sqlStart))
                return i;
        }
        return -1;
    }
    int count(const QString &sqlStart) const
    {
        int n = 0;
        for (const QString &sql : sqls)
            n += sql.startsWith(sqlStart) ? 1 : 0;
        return n;
    }

protected:
    void submitRequest(OXTCore::CDBSqlRequest *request) override
    {
        // The request is copied out in full before the base call, so nothing here touches it once
        // the manager has it.
        sqls.append(request->sql);
        QVariantList bound;
        for (const OXTCore::CDBSqlBindValue *value : qAsConst(request->bindValues))
            bound.append(value->value);
        values.append(bound);
        CDBManager::submitRequest(request);
    }
};

// Puts in a whole new settings object, so values set on the earlier one are not carried over. The
// write lock is held until the function returns.
inline void useDbFolder(const QString &folder)
{
    QWriteLocker locker(OXTCore::CServerSharedDataStorage::lock());
    auto *settings = new OXTCore::COXTServerSettings;
    settings->setDbFolderPath(folder);
    OXTCore::CServerSharedDataStorage::instance()->setServerSettings(settings);
}

// True once the manager has nothing pending (its wait flag stays set).
inline bool waitIdle(OXTCore::CDBManager *manager, int msecs = OXTTest::kHangMs)
{
    // The spy has to be there before the flag is set: an idle manager may signal within the call.
    // count() catches that case, as wait() sees only later emissions.
    QSignalSpy spy(manager, &OXTCore::CDBManager::signalWaitEnd);
    manager->slotSetWaitFlag();
    return spy.count() > 0 || spy.wait(msecs);
}

// Direct access to the database file, beside the manager's own connections.
class CDbFile
{
public:
    explicit CDbFile(const QString &path)
        : m_name(QStringLiteral("test-%1").arg(QUuid::createUuid().toString()))
    {
        // The random name keeps this connection apart from the manager's and from other CDbFile
        // objects; addDatabase would replace a connection of the same name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // Lets SQLite wait up to five seconds for a lock the manager holds, instead of failing at
        // once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
    }
    ~CDbFile()
    {
        // The handle is a temporary that dies with this statement, because Qt expects no live
        // handle when removeDatabase runs.
        QSqlDatabase::database(m_name).close();
        QSqlDatabase::removeDatabase(m_name);
    }

    // Values go to the placeholders in order. An empty result means either no rows or a statement
    // that failed.
    QVector<QVariantList> rows(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec())
            return {};
        return fetchedRows(query);
    }
    bool exec(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        return query.exec();
    }
    // sqlite_master lists tables, indexes, views and triggers alike, so a test can look for any of
    // them here.
    QSet<QString> schemaNames() const
    {
        QSet<QString> names;
        for (const QVariantList &row : rows(QStringLiteral("SELECT name FROM sqlite_master")))
            names.insert(row.first().toString());
        return names;
    }
    QStringList columns(const QString &table) const
    {
        QStringList names;
        for (const QVariantList &row : rows(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            names.append(row.at(1).toString());
        return names;
    }

private:
    QString m_name;
};

inline OXTCore::COXTKVT80ArchiveDataCodesInfo *codesInfo(const QByteArray &brigade)
{
    auto *info = new OXTCore::COXTKVT80ArchiveDataCodesInfo;
    info->setCodeValues({{0, brigade}, {1, "2"}, {2, "3"}, {3, "4"}, {4, "5"}});
    return info;
}

// One day of one stream holding an event block per given offset.
inline OXTCore::COXTKVT80ArchiveDataDayItem *eventDay(const QDate &date, const QList<quint32> &offsets,
                                                      const QByteArray &brigade = "1")
{
    QList<OXTCore::COXTKVT80BaseArchiveDataBlock *> blocks;
    // Each offset marks its block three times: 3 gives index (1, 3), the value 3000 and the
    // payload {3}. Offsets above 2147483 would overflow the int product.
    for (quint32 offset : offsets)
        blocks.append(eventBlock(blockIndex(1, offset), int(offset) * 1000, 7, {offset}));
    OXTCore::COXTKVT80ArchiveDataDayItem *d = day({channelInfo(0, "Pressure")}, {stream(1, blocks)});
    d->setDate(date);
    d->addArchiveDataCodesInfo(codesInfo(brigade));
    return d;
}

inline OXTCore::COXTKVT80ArchiveData *archiveOf(const QUuid &device, const QList<OXTCore::COXTKVT80ArchiveDataDayItem *> &days)
{
    auto *archive = new OXTCore::COXTKVT80ArchiveData;
    archive->setDeviceGuid(device);
    for (auto *d : days)
        archive->addArchiveDataDayItem(d);
    return archive;
}

inline QDate day0()
{
    return QDate(2024, 3, 5);
}

} // namespace OXTTest
