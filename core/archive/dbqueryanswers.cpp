/*
 * Turns finished database queries into signals of the manager. The archive handlers take the
 * waiter stored with the request, whose parameters stand in the order the query kept them, check
 * their count and types, read the rows and emit one signal with the result. Blobs of version 0 are
 * converted to the current form on the way. Failed answers end without a signal, except in the
 * brigade search, which still reports an empty list. The info objects are made with new and go out
 * by pointer; nothing here deletes them.
 */
#include "dbqueryanswers.h"

#include "dbarchiveinfo.h"
#include "dbwaiterparameters.h"
#include "kvt80archivedata.h"
#include "model/corefunctions.h"
#include "model/logger.h"

namespace OXTCore {

namespace {

// Shortest compressed channels blob that can hold a day.
const int kShortChannelsBlob = 40;

// The stored channels blob in the current (little-endian) form.
QByteArray currentChannelsForm(const QByteArray &blob, int version)
{
    // Version 0 marks the big-endian rows; a blob of another version passes through unchanged.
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
    // For a row of three columns and column 3, the test 3 > 3 is false and the row counts as
    // version 0.
    return row.size() > column && row.at(column).canConvert<int>() ? row.at(column).toInt() : 0;
}

} // namespace

void CDBQueryAnswers::processKvt80ArchiveCodesInfoResponce(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce)
{
    const QList<QVariant *> &p = waiter->parameters;
    // Count, order and types must match what slotGetKvt80ArchiveCodesInfo() keeps in the waiter;
    // after a change on one side alone no signal would go out.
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
        // Only neighbouring rows are compared, so the grouping depends on the query's ORDER BY
        // F_GUID. Rows of devices A, A, B give two infos; in the order A, B, A they would give
        // three.
        if (!current || current->deviceGuid() != deviceGuid) {
            current = new COXTDBKVT80ArchiveCodesInfo;
            current->setDeviceGuid(deviceGuid);
            infos.append(current);
        }
        const QByteArray data = currentCodesForm(row.at(2).toByteArray(), rowVersion(row, 3));
        // The info is already in the list, so a device whose blobs are all unreadable is still
        // reported, without date items.
        if (data.isNull())
            continue;
        auto *item = new COXTDBKVT80ArchiveCodesDateItem;
        item->setDate(row.at(1).toDate());
        item->setData(data);
        current->insertDateItem(item);
    }
    emit m_manager.signalKvt80ArchiveCodesInfoResponce(parameter<QUuid>(p, 0), parameter<uint>(p, 1),
                                                       parameter<QDate>(p, 2), parameter<QDate>(p, 3), infos);
}

void CDBQueryAnswers::fillChannelsInfo(COXTDBKVT80ArchiveChannelsInfo *info, const CDBSqlResponce *responce,
                                  bool logShort)
{
    for (const QVector<QVariant> &row : responce->rows) {
        if (row.size() < 3 || !row.at(0).canConvert<QDate>() || !row.at(1).canConvert<QByteArray>()
            || !row.at(2).canConvert<int>())
            continue;
        const QByteArray blob = row.at(1).toByteArray();
        // The log entry does not affect the row: a blob of 39 bytes is logged and still added, one
        // of 40 is added without an entry.
        if (logShort && blob.size() < kShortChannelsBlob)
            CLogger::instance()->writeLog(QStringLiteral("RespArchChan: dataSize: ") + QString::number(blob.size()),
                                          CLogger::Main);
        auto *item = new COXTDBKVT80ArchiveChannelsDateItem;
        item->setDate(row.at(0).toDate());
        item->setData(currentChannelsForm(blob, row.at(2).toInt()));
        info->insertDateItem(item);
    }
}

void CDBQueryAnswers::processKvt80ArchiveChannelsInfoResponce(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce)
{
    const QList<QVariant *> &p = waiter->parameters;
    // Five fixed parameters come first and the requested dates follow, hence a lower bound and not
    // an exact count.
    if (!responce->success || p.size() < 5 || !parameterIs<QUuid>(p, 0) || !parameterIs<uint>(p, 1)
        || !parameterIs<QUuid>(p, 2) || !parameterIs<uchar>(p, 3) || !parameterIs<bool>(p, 4))
        return;
    const bool forExport = parameter<bool>(p, 4);
    auto *info = new COXTDBKVT80ArchiveChannelsInfo;
    info->setDeviceGuid(parameter<QUuid>(p, 2));
    info->setDeviceType(parameter<uchar>(p, 3));
    fillChannelsInfo(info, responce, true);
    QStringList dateList;
    // Two requested dates make seven parameters, read here at 5 and 6; a query without dates
    // leaves the list empty.
    for (int i = 5; i < p.size(); ++i)
        dateList.append(dateText(p.at(i)->toDate()));
    if (forExport) {
        emit m_manager.signalKvt80ArchiveChannelsInfoResponceForExport(parameter<QUuid>(p, 0),
                                                                       parameter<uint>(p, 1), dateList, info);
        return;
    }
    // The ordinary signal carries two infos. The second gets date items of its own, so that the
    // two share none.
    auto *second = new COXTDBKVT80ArchiveChannelsInfo;
    second->setDeviceGuid(info->deviceGuid());
    second->setDeviceType(info->deviceType());
    for (auto it = info->dateItemsBegin(); it != info->dateItemsEnd(); ++it) {
        auto *item = new COXTDBKVT80ArchiveChannelsDateItem;
        item->setDate(it.value()->date());
        item->setData(it.value()->getData());
        second->insertDateItem(item);
    }
    emit m_manager.signalKvt80ArchiveChannelsInfoResponce(parameter<QUuid>(p, 0), parameter<uint>(p, 1), dateList,
                                                          info, second);
}

void CDBQueryAnswers::processKvt80ArchiveChannelsInfoForSelectEventsResponce(CDBSqlResponceWaiter *waiter,
                                                                        CDBSqlResponce *responce)
{
    const QList<QVariant *> &p = waiter->parameters;
    // The two dates served the query alone: they are checked here but not passed on.
    if (!responce->success || p.size() != 5 || !parameterIs<QUuid>(p, 0) || !parameterIs<uint>(p, 1)
        || !parameterIs<QUuid>(p, 2) || !parameterIs<QDate>(p, 3) || !parameterIs<QDate>(p, 4))
        return;
    auto *info = new COXTDBKVT80ArchiveChannelsInfo;
    info->setDeviceGuid(parameter<QUuid>(p, 2));
    fillChannelsInfo(info, responce, false);
    emit m_manager.signalKvt80ArchiveChannelsInfoResponceForSelectEvents(parameter<QUuid>(p, 0),
                                                                         parameter<uint>(p, 1), info);
}

void CDBQueryAnswers::processCameraInfoResponce(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce)
{
    Q_UNUSED(waiter)
    if (!responce->success || responce->rows.isEmpty())
        return;
    QStringList ipList;
    QStringList linkList;
    for (const QVector<QVariant> &row : qAsConst(responce->rows)) {
        // One unfit row drops the whole answer, whereas the archive handlers skip just that row.
        if (row.size() != 4)
            return;
        for (const QVariant &column : row) {
            if (!column.canConvert<QString>())
                return;
        }
        const QString ip = row.at(0).toString();
        // Column 3 is preferred and column 1 is the fallback when it is empty. The template
        // "{ip}/{th}" with "cam" in column 0 and "2" in column 2 becomes "cam/2".
        QString link = row.at(3).toString().isEmpty() ? row.at(1).toString() : row.at(3).toString();
        link.replace(QStringLiteral("{ip}"), ip).replace(QStringLiteral("{th}"), row.at(2).toString());
        ipList.append(ip);
        linkList.append(link);
    }
    emit m_manager.signalCameraInfoResponce(ipList, linkList);
}

// A row that cannot be read holds no code: the devices found stand.
void CDBQueryAnswers::processBrigadeDevicesResponce(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce)
{
    const QList<QVariant *> &p = waiter->parameters;
    if (p.size() != 2 || !parameterIs<uint>(p, 0) || !parameterIs<QString>(p, 1))
        return;
    const QString code = parameter<QString>(p, 1);
    QList<QUuid> devices;
    for (const QVector<QVariant> &row : qAsConst(responce->rows)) {
        // Tested inside the loop so that a failed query or an empty code ends it at once, yet the
        // signal below still goes out with an empty list. An empty code could otherwise match an
        // empty stored value.
        if (!responce->success || code.isEmpty())
            break;
        if (row.size() < 3 || !row.at(0).canConvert<QString>() || !row.at(2).canConvert<QByteArray>())
            continue;
        const QUuid deviceGuid(row.at(0).toString());
        // Keeps the list free of duplicates as well as sparing the decoding.
        if (devices.contains(deviceGuid))
            continue;
        const QByteArray data = currentCodesForm(row.at(2).toByteArray(), rowVersion(row, 3));
        if (data.isNull())
            continue;
        COXTKVT80ArchiveDataDayItem day;
        day.setCodesData(1, data, true);
        for (const COXTKVT80ArchiveDataCodesInfo *info : day.codesInfos()) {
            // The stored bytes are read as UTF-8 and compared exactly, case included. One match
            // settles the device, so the rest of the day is not looked at.
            if (info && QString::fromUtf8(info->getCodeValue(KVT80CodeBrigade)) == code) {
                devices.append(deviceGuid);
                break;
            }
        }
    }
    emit m_manager.signalBrigadeDevicesResponce(parameter<uint>(p, 0), code, devices);
}

} // namespace OXTCore
