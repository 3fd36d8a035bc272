// The archive queries and day edits of CDBManager.

#include "dbmanager.h"

#include <QTimer>

#include "dbarchiveinfo.h"
#include "kvt80archivedata.h"
#include "model/logger.h"

namespace OXTCore {

namespace {

const char kDateFormat[] = "yyyy-MM-dd";
// Shortest compressed channels blob that can hold a day.
const int kShortChannelsBlob = 40;

// F_VER comes along: an older row's big-endian blob is answered in the current form.
const char kCodesSelect[] = "SELECT T_DEVICE.F_GUID, T_CODE.F_DATE, T_CODE.F_DATA, T_CODE.F_VER FROM T_CODE "
                            "INNER JOIN T_DEVICE ON T_CODE.F_ID_DEVICE = T_DEVICE.F_ID";
const char kChannelsSelect[] = "SELECT T_CHANNEL.F_DATE, T_CHANNEL.F_DATA, T_CHANNEL.F_VER FROM T_CHANNEL "
                               "INNER JOIN T_DEVICE ON T_CHANNEL.F_ID_DEVICE = T_DEVICE.F_ID WHERE T_DEVICE.F_GUID = ?";

QString dateText(const QDate &date)
{
    return date.toString(QString::fromLatin1(kDateFormat));
}

template <class T>
bool parameterIs(const QList<QVariant *> &parameters, int index)
{
    return index < parameters.size() && parameters.at(index) && parameters.at(index)->canConvert<T>();
}

template <class T>
T parameter(const QList<QVariant *> &parameters, int index)
{
    return parameters.at(index)->value<T>();
}

void keep(CDBSqlResponceWaiter *waiter, const QVariant &value)
{
    waiter->parameters.append(new QVariant(value));
}

// The stored channels blob in the current (little-endian) form.
QByteArray currentChannelsForm(const QByteArray &blob, int version)
{
    if (version != 0)
        return blob;
    COXTKVT80ArchiveDataDayItem converter;
    return converter.getChannelsData(COXTBaseArchiveData::SourceDevice, 0, blob, true, true);
}

// The stored codes blob in the current (little-endian) form; a null array
// when an older row cannot be read.
QByteArray currentCodesForm(const QByteArray &blob, int version)
{
    if (version != 0)
        return blob;
    COXTKVT80ArchiveDataDayItem converter;
    return converter.getCodesData(0, blob, true, true);
}

// Rows of older databases may lack the version column's value: they are version 0.
int rowVersion(const QVector<QVariant> &row, int column)
{
    return row.size() > column && row.at(column).canConvert<int>() ? row.at(column).toInt() : 0;
}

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

void CDBManager::processKvt80ArchiveCodesInfoResponce(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce)
{
    const QList<QVariant *> &p = waiter->parameters;
    if (!responce->success || p.size() != 4 || !parameterIs<QUuid>(p, 0) || !parameterIs<uint>(p, 1)
        || !parameterIs<QDate>(p, 2) || !parameterIs<QDate>(p, 3))
        return;
    QList<COXTDBKVT80ArchiveCodesInfo *> infos;
    COXTDBKVT80ArchiveCodesInfo *current = nullptr;
    for (const QVector<QVariant> &row : qAsConst(responce->rows)) {
        if (row.size() < 3 || !row.at(0).canConvert<QString>() || !row.at(1).canConvert<QDate>()
            || !row.at(2).canConvert<QByteArray>())
            continue;
        const QUuid deviceGuid(row.at(0).toString());
        if (!current || current->deviceGuid() != deviceGuid) {
            current = new COXTDBKVT80ArchiveCodesInfo;
            current->setDeviceGuid(deviceGuid);
            infos.append(current);
        }
        const QByteArray data = currentCodesForm(row.at(2).toByteArray(), rowVersion(row, 3));
        if (data.isNull())
            continue;
        auto *item = new COXTDBKVT80ArchiveCodesDateItem;
        item->setDate(row.at(1).toDate());
        item->setData(data);
        current->insertDateItem(item);
    }
    emit signalKvt80ArchiveCodesInfoResponce(parameter<QUuid>(p, 0), parameter<uint>(p, 1), parameter<QDate>(p, 2),
                                             parameter<QDate>(p, 3), infos);
}

// ----------------------------------------------------------- channels query

void CDBManager::slotGetKvt80ArchiveChannelsInfo(QUuid interactionGuid, uint clientDbRequestId, QUuid deviceGuid,
                                                 EDeviceType deviceType, QStringList dateList, bool forExport)
{
    QList<QDate> dates;
    for (const QString &text : qAsConst(dateList)) {
        const QDate date = QDate::fromString(text, QString::fromLatin1(kDateFormat));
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

void CDBManager::fillChannelsInfo(COXTDBKVT80ArchiveChannelsInfo *info, const CDBSqlResponce *responce,
                                  bool logShort)
{
    for (const QVector<QVariant> &row : responce->rows) {
        if (row.size() < 3 || !row.at(0).canConvert<QDate>() || !row.at(1).canConvert<QByteArray>()
            || !row.at(2).canConvert<int>())
            continue;
        const QByteArray blob = row.at(1).toByteArray();
        if (logShort && blob.size() < kShortChannelsBlob)
            CLogger::instance()->writeLog(QStringLiteral("RespArchChan: dataSize: ") + QString::number(blob.size()),
                                          CLogger::Main);
        auto *item = new COXTDBKVT80ArchiveChannelsDateItem;
        item->setDate(row.at(0).toDate());
        item->setData(currentChannelsForm(blob, row.at(2).toInt()));
        info->insertDateItem(item);
    }
}

void CDBManager::processKvt80ArchiveChannelsInfoResponce(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce)
{
    const QList<QVariant *> &p = waiter->parameters;
    if (!responce->success || p.size() < 5 || !parameterIs<QUuid>(p, 0) || !parameterIs<uint>(p, 1)
        || !parameterIs<QUuid>(p, 2) || !parameterIs<uchar>(p, 3) || !parameterIs<bool>(p, 4))
        return;
    const bool forExport = parameter<bool>(p, 4);
    auto *info = new COXTDBKVT80ArchiveChannelsInfo;
    info->setDeviceGuid(parameter<QUuid>(p, 2));
    info->setDeviceType(parameter<uchar>(p, 3));
    fillChannelsInfo(info, responce, true);
    QStringList dateList;
    for (int i = 5; i < p.size(); ++i)
        dateList.append(dateText(p.at(i)->toDate()));
    if (forExport) {
        emit signalKvt80ArchiveChannelsInfoResponceForExport(parameter<QUuid>(p, 0), parameter<uint>(p, 1),
                                                             dateList, info);
        return;
    }
    auto *second = new COXTDBKVT80ArchiveChannelsInfo;
    second->setDeviceGuid(info->deviceGuid());
    second->setDeviceType(info->deviceType());
    for (auto it = info->dateItemsBegin(); it != info->dateItemsEnd(); ++it) {
        auto *item = new COXTDBKVT80ArchiveChannelsDateItem;
        item->setDate(it.value()->date());
        item->setData(it.value()->getData());
        second->insertDateItem(item);
    }
    emit signalKvt80ArchiveChannelsInfoResponce(parameter<QUuid>(p, 0), parameter<uint>(p, 1), dateList, info,
                                                second);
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

void CDBManager::processKvt80ArchiveChannelsInfoForSelectEventsResponce(CDBSqlResponceWaiter *waiter,
                                                                        CDBSqlResponce *responce)
{
    const QList<QVariant *> &p = waiter->parameters;
    if (!responce->success || p.size() != 5 || !parameterIs<QUuid>(p, 0) || !parameterIs<uint>(p, 1)
        || !parameterIs<QUuid>(p, 2) || !parameterIs<QDate>(p, 3) || !parameterIs<QDate>(p, 4))
        return;
    auto *info = new COXTDBKVT80ArchiveChannelsInfo;
    info->setDeviceGuid(parameter<QUuid>(p, 2));
    fillChannelsInfo(info, responce, false);
    emit signalKvt80ArchiveChannelsInfoResponceForSelectEvents(parameter<QUuid>(p, 0), parameter<uint>(p, 1), info);
}

// ---------------------------------------------------------------- day edits

// A code change waits for the device's running archive chain (and the chain
// for it), so that the channels row it reads is not merged meanwhile and
// then overwritten by the rewrite.
void CDBManager::changeCodes(QUuid interactionGuid, QUuid deviceGuid, QDate date, QByteArray codesData)
{
    m_codeChangeQueues[deviceGuid].append(SCodeChange{interactionGuid, date, codesData});
    if (!isDeviceBusy(deviceGuid))
        startNextCodeChange(deviceGuid);
}

bool CDBManager::isDeviceBusy(const QUuid &deviceGuid) const
{
    return isArchiveChainRunning(deviceGuid);
}

bool CDBManager::startNextCodeChange(const QUuid &deviceGuid)
{
    if (m_codeChangeRows.contains(deviceGuid))
        return true;
    auto it = m_codeChangeQueues.find(deviceGuid);
    if (it == m_codeChangeQueues.end())
        return false;
    const SCodeChange change = it->takeFirst();
    if (it->isEmpty())
        m_codeChangeQueues.erase(it);
    m_codeChangeRows.insert(deviceGuid, 0);
    m_codeChangeSerials.insert(deviceGuid, ++m_nextCodeChangeSerial);

    CDBSqlRequest *update = newRequest(QStringLiteral(
        "UPDATE T_CODE SET F_DATA = ?, F_VER = 1 WHERE F_ID_DEVICE =(SELECT F_ID FROM T_DEVICE WHERE F_GUID = ?) "
        "and F_DATE = ?"));
    update->addBinary(change.codesData);
    update->addValue(deviceGuid.toString());
    update->addValue(dateText(change.date));
    auto *waiter = new CDBSqlResponceWaiter(update->id, WaiterCodesUpdate);
    keep(waiter, change.interactionGuid);
    keep(waiter, deviceGuid);
    keep(waiter, change.date);
    send(update, waiter);
    return true;
}

// The channels row is read once the codes row is written (success is not
// looked at, as for every write).
void CDBManager::selectChangedCodesChannels(CDBSqlResponceWaiter *waiter)
{
    const QList<QVariant *> &p = waiter->parameters;
    const QUuid deviceGuid = parameter<QUuid>(p, 1);
    const QDate date = parameter<QDate>(p, 2);
    CDBSqlRequest *select = newRequest(QStringLiteral(
        "SELECT F_ID, F_ID_DEVICE, F_DATA, F_VER FROM T_CHANNEL WHERE F_ID_DEVICE =(SELECT F_ID FROM T_DEVICE "
        "WHERE F_GUID = ?) AND F_DATE = ? ORDER BY F_DATA"));
    select->addValue(deviceGuid.toString());
    select->addValue(dateText(date));
    auto *next = new CDBSqlKVT80ArchiveResponceWaiter(select->id, WaiterStoreCodes);
    next->date = date;
    next->deviceRowId = 0;
    next->archiveData = new COXTKVT80ArchiveData;
    keep(next, parameter<QUuid>(p, 0));
    keep(next, deviceGuid);
    send(select, next);
}

void CDBManager::processStoreCodesResponce(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce)
{
    const QList<QVariant *> &p = waiter->parameters;
    auto *archiveWaiter = dynamic_cast<CDBSqlKVT80ArchiveResponceWaiter *>(waiter);
    const QUuid deviceGuid = parameterIs<QUuid>(p, 1) ? parameter<QUuid>(p, 1) : QUuid();
    if (!archiveWaiter || !responce->success || !parameterIs<QUuid>(p, 0) || responce->rows.isEmpty()) {
        finishCodeChange(deviceGuid);
        if (archiveWaiter && parameterIs<QUuid>(p, 0))
            emit signalChangeCodesWithoutStoredDay(parameter<QUuid>(p, 0), deviceGuid, archiveWaiter->date);
        return;
    }
    const QVector<QVariant> &row = responce->rows.first();
    if (row.size() <= 3 || !row.at(0).canConvert<int>() || !row.at(1).canConvert<int>()
        || !row.at(2).canConvert<QByteArray>() || !row.at(3).canConvert<int>()) {
        finishCodeChange(deviceGuid);
        return;
    }
    const QByteArray data = row.at(2).toByteArray();
    const int channelRowId = row.at(0).toInt();
    holdForChannelsRow(deviceGuid, channelRowId);
    emit signalChangeCodes(parameter<QUuid>(p, 0), channelRowId, deviceGuid, archiveWaiter->date, data,
                           row.at(3).toInt());
}

void CDBManager::holdForChannelsRow(const QUuid &deviceGuid, int channelRowId)
{
    m_codeChangeRows.insert(deviceGuid, channelRowId);
    const quint64 serial = m_codeChangeSerials.value(deviceGuid);
    QTimer::singleShot(m_codeChangeHoldMs, this, [this, deviceGuid, serial]() {
        if (m_codeChangeSerials.value(deviceGuid) != serial || !m_codeChangeRows.contains(deviceGuid))
            return;
        CLogger::instance()->writeLog(
            QStringLiteral("CDBManager: no rewritten channels row came back, code change ended. deviceGuid: ")
                + deviceGuid.toString(),
            CLogger::Main);
        finishCodeChange(deviceGuid);
        emitWaitEndWhenIdle();
    });
}

void CDBManager::finishCodeChange(const QUuid &deviceGuid)
{
    if (!m_codeChangeRows.remove(deviceGuid))
        return;
    m_codeChangeSerials.remove(deviceGuid);
    resumeDevice(deviceGuid);
}

// The next code change of the device, else its next archive.
void CDBManager::resumeDevice(const QUuid &deviceGuid)
{
    if (startNextCodeChange(deviceGuid) || isArchiveChainRunning(deviceGuid))
        return;
    archiveDone(deviceGuid);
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

void CDBManager::afterChangeChannels(CDBSqlResponceWaiter *waiter)
{
    if (auto *archiveWaiter = dynamic_cast<CDBSqlKVT80ArchiveResponceWaiter *>(waiter))
        finishCodeChangeOfRow(archiveWaiter->deviceRowId);
}

// Called from outside an answer: the wait for the end learns of it here.
void CDBManager::abandonChangeChannels(int channelRowId)
{
    if (finishCodeChangeOfRow(channelRowId))
        emitWaitEndWhenIdle();
}

bool CDBManager::finishCodeChangeOfRow(int channelRowId)
{
    if (channelRowId <= 0)
        return false;
    for (auto it = m_codeChangeRows.constBegin(); it != m_codeChangeRows.constEnd(); ++it) {
        if (it.value() == channelRowId) {
            finishCodeChange(it.key());
            return true;
        }
    }
    return false;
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

// -------------------------------------------------------------- camera info

void CDBManager::processCameraInfoResponce(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce)
{
    Q_UNUSED(waiter)
    if (!responce->success || responce->rows.isEmpty())
        return;
    QStringList ipList;
    QStringList linkList;
    for (const QVector<QVariant> &row : qAsConst(responce->rows)) {
        if (row.size() != 4)
            return;
        for (const QVariant &column : row) {
            if (!column.canConvert<QString>())
                return;
        }
        const QString ip = row.at(0).toString();
        QString link = row.at(3).toString().isEmpty() ? row.at(1).toString() : row.at(3).toString();
        link.replace(QStringLiteral("{ip}"), ip).replace(QStringLiteral("{th}"), row.at(2).toString());
        ipList.append(ip);
        linkList.append(link);
    }
    emit signalCameraInfoResponce(ipList, linkList);
}

} // namespace OXTCore
