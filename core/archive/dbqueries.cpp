// The archive queries and day edits of CDBManager.

#include "dbmanager.h"

#include <QTimer>

#include "dbarchiveinfo.h"
#include "dbcodechanges.h"
#include "dbwaiterparameters.h"
#include "kvt80archivedata.h"
#include "model/logger.h"

namespace OXTCore {

namespace {

// F_VER comes along: an older row's big-endian blob is answered in the current form.
const char kCodesSelect[] = "SELECT T_DEVICE.F_GUID, T_CODE.F_DATE, T_CODE.F_DATA, T_CODE.F_VER FROM T_CODE "
                            "INNER JOIN T_DEVICE ON T_CODE.F_ID_DEVICE = T_DEVICE.F_ID";
const char kChannelsSelect[] = "SELECT T_CHANNEL.F_DATE, T_CHANNEL.F_DATA, T_CHANNEL.F_VER FROM T_CHANNEL "
                               "INNER JOIN T_DEVICE ON T_CHANNEL.F_ID_DEVICE = T_DEVICE.F_ID WHERE T_DEVICE.F_GUID = ?";

} // namespace

// -------------------------------------------------------------- codes query

void CDBManager::slotGetKvt80ArchiveCodesInfo(QUuid interactionGuid, uint clientDbRequestId, QDate beginDate,
                                              QDate endDate)
{
    const bool range = beginDate.isValid() && endDate.isValid();
    QString sql = QString::fromLatin1(kCodesSelect);
    if (range)
        sql += QStringLiteral(" WHERE T_CODE.F_DATE >= ? AND T_CODE.F_DATE <= ?");
    sql += QStringLiteral(" ORDER BY F_GUID, F_DATE ASC");
    CDBSqlRequest *request = newRequest(sql);
    if (range) {
        request->addValue(beginDate);
        request->addValue(endDate);
    }
    auto *waiter = new CDBSqlResponceWaiter(request->id, WaiterCodesQuery);
    keep(waiter, interactionGuid);
    keep(waiter, clientDbRequestId);
    keep(waiter, beginDate);
    keep(waiter, endDate);
    send(request, waiter);
}

// ----------------------------------------------------------- channels query

void CDBManager::slotGetKvt80ArchiveChannelsInfo(QUuid interactionGuid, uint clientDbRequestId, QUuid deviceGuid,
                                                 EDeviceType deviceType, QStringList dateList, bool forExport)
{
    QList<QDate> dates;
    for (const QString &text : qAsConst(dateList)) {
        const QDate date = dateFromText(text);
        if (date.isValid())
            dates.append(date);
    }
    QString sql = QString::fromLatin1(kChannelsSelect);
    if (!dates.isEmpty()) {
        // Only markers go into the text, never the dates.
        QString markers = QStringLiteral("?, ").repeated(dates.size());
        markers.chop(2);
        sql += QStringLiteral(" AND T_CHANNEL.F_DATE IN (") + markers + QStringLiteral(")");
    }
    sql += QStringLiteral(" ORDER BY F_DATE ASC");
    CDBSqlRequest *request = newRequest(sql);
    request->addValue(deviceGuid.toString());
    for (const QDate &date : qAsConst(dates))
        request->addValue(date);

    auto *waiter = new CDBSqlResponceWaiter(request->id, WaiterChannelsQuery);
    keep(waiter, interactionGuid);
    keep(waiter, clientDbRequestId);
    keep(waiter, deviceGuid);
    keep(waiter, int(deviceType));
    keep(waiter, forExport);
    for (const QDate &date : qAsConst(dates))
        keep(waiter, date);
    send(request, waiter);
}

// ------------------------------------------------------ events-search query

void CDBManager::getKvt80ArchiveChannelsInfoForSelectEvents(QUuid interactionGuid, uint clientDbRequestId,
                                                            QUuid deviceGuid, QDate beginDate, QDate endDate)
{
    const bool range = beginDate.isValid() && endDate.isValid();
    QString sql = QString::fromLatin1(kChannelsSelect);
    if (range)
        sql += QStringLiteral(" AND T_CHANNEL.F_DATE >= ? AND T_CHANNEL.F_DATE <= ?");
    sql += QStringLiteral(" ORDER BY F_DATE ASC");
    CDBSqlRequest *request = newRequest(sql);
    request->addValue(deviceGuid.toString());
    if (range) {
        request->addValue(beginDate);
        request->addValue(endDate);
    }
    auto *waiter = new CDBSqlResponceWaiter(request->id, WaiterSelectEventsQuery);
    keep(waiter, interactionGuid);
    keep(waiter, clientDbRequestId);
    keep(waiter, deviceGuid);
    keep(waiter, beginDate);
    keep(waiter, endDate);
    send(request, waiter);
}

// ------------------------------------------------------ brigade devices query

// Every codes row is read: the code lies inside the blobs. The rows come by
// device, so that a device found is not decoded further.
void CDBManager::findBrigadeDevices(uint requestId, QString brigadeCode)
{
    CDBSqlRequest *request = newRequest(QString::fromLatin1(kCodesSelect) + QStringLiteral(" ORDER BY F_GUID"));
    auto *waiter = new CDBSqlResponceWaiter(request->id, WaiterBrigadeDevicesQuery);
    keep(waiter, requestId);
    keep(waiter, brigadeCode);
    send(request, waiter);
}

// ---------------------------------------------------------------- day edits

// A code change waits for the device's running archive chain (and the chain
// for it), so that the channels row it reads is not merged meanwhile and
// then overwritten by the rewrite.
void CDBManager::changeCodes(QUuid interactionGuid, QUuid deviceGuid, QDate date, QByteArray codesData)
{
    m_codeChanges.add(interactionGuid, deviceGuid, date, codesData);
}

void CDBManager::changeChannels(int channelRowId, QDate date, QByteArray channelsData)
{
    CDBSqlRequest *update = newRequest(QStringLiteral("UPDATE T_CHANNEL SET F_DATA = ?, F_VER = 1 WHERE F_ID = ?"));
    update->addBinary(channelsData);
    update->addValue(channelRowId);
    auto *waiter = new CDBSqlKVT80ArchiveResponceWaiter(update->id, WaiterChangeChannels);
    waiter->date = date;
    waiter->deviceRowId = channelRowId;
    waiter->archiveData = new COXTKVT80ArchiveData;
    send(update, waiter);
}

// Called from outside an answer: the wait for the end learns of it here.
void CDBManager::abandonChangeChannels(int channelRowId)
{
    if (m_codeChanges.finishOfRow(channelRowId))
        emitWaitEndWhenIdle();
}

void CDBManager::deleteData(QUuid deviceGuid, QDate date)
{
    for (const char *sql : {"DELETE FROM T_CHANNEL WHERE F_ID_DEVICE = (SELECT F_ID FROM T_DEVICE WHERE F_GUID = ?) "
                            "and F_DATE = ?",
                            "DELETE FROM T_CODE WHERE F_ID_DEVICE = (SELECT F_ID FROM T_DEVICE WHERE F_GUID = ?) "
                            "and F_DATE = ?"}) {
        CDBSqlRequest *request = newRequest(QString::fromLatin1(sql));
        request->addValue(deviceGuid.toString());
        request->addValue(dateText(date));
        send(request, nullptr);
    }
}

} // namespace OXTCore
