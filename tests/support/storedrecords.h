#pragma once

// The archive days the service has stored: the OXTDB channel rows and the
// days of the unsaved archive data file it keeps for the SQLite store. The
// fault runs and the load bench check them against what the simulated
// instruments wrote; each caller keys the blocks as it needs.

#include <QDate>
#include <QFile>
#include <QReadWriteLock>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <functional>

#include "archive/kvt80archivedata.h"
#include "dispatcher/serversharedata.h"

namespace OXTTest {

// One stored day of a device; the date is the row's (or the day's) own.
using TStoredDayVisitor =
    std::function<void(const QUuid &device, const QDate &date, const OXTCore::COXTKVT80ArchiveDataDayItem &day)>;

// Every channel row of an open OXTDB, of one device when device is not null.
inline void visitDatabaseDays(const QSqlDatabase &db, const QUuid &device, const TStoredDayVisitor &visit)
{
    QSqlQuery rows(db);
    QString text = QStringLiteral("SELECT D.F_GUID, C.F_DATE, C.F_DATA, C.F_VER FROM T_CHANNEL C "
                                  "JOIN T_DEVICE D ON D.F_ID = C.F_ID_DEVICE");
    if (!device.isNull())
        text += QStringLiteral(" WHERE D.F_GUID = ?");
    rows.prepare(text);
    if (!device.isNull())
        rows.addBindValue(device.toString());
    if (!rows.exec())
        return;
    while (rows.next()) {
        OXTCore::COXTKVT80ArchiveDataDayItem day;
        day.setChannelsData(rows.value(3).toInt(), rows.value(2).toByteArray(), true);
        visit(QUuid(rows.value(0).toString()), rows.value(1).toDate(), day);
    }
}

// The same on a read-only connection of its own; false when the database
// does not open.
inline bool visitDatabaseDays(const QString &path, const QUuid &device, const TStoredDayVisitor &visit)
{
    const QString connection = QStringLiteral("stored-records");
    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        opened = db.open();
        if (opened)
            visitDatabaseDays(db, device, visit);
    }
    QSqlDatabase::removeDatabase(connection);
    return opened;
}

// Every day of the KVT-80 archives in the unsaved data file, of one device
// when device is not null; false when the file does not load.
inline bool visitUnsavedDays(const QString &path, const QUuid &device, const TStoredDayVisitor &visit)
{
    QReadWriteLock lock;
    OXTServer::TPendingArchiveMap pending;
    QList<OXTCore::COXTKVT80ArchiveData *> further;
    if (!OXTServer::loadUnsavedArchiveData(path, &lock, pending, &further))
        return false;
    QList<const OXTCore::COXTKVT80ArchiveData *> all(further.cbegin(), further.cend());
    for (const OXTCore::COXTBaseArchiveData *base : qAsConst(pending)) {
        if (const auto *data = OXTCore::objectCast<OXTCore::COXTKVT80ArchiveData>(base))
            all.append(data);
    }
    for (const OXTCore::COXTKVT80ArchiveData *data : qAsConst(all)) {
        if (!device.isNull() && data->deviceGuid() != device)
            continue;
        for (auto it = data->dayItems().cbegin(); it != data->dayItems().cend(); ++it) {
            if (it.value())
                visit(data->deviceGuid(), it.key(), *it.value());
        }
    }
    qDeleteAll(pending);
    qDeleteAll(further);
    return true;
}

} // namespace OXTTest
