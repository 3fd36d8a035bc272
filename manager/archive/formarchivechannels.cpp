// The channels request: what the codes-tree selection asks the service for,
// the answer that comes back, its refresh and the shift moving its window.
#include "formarchive.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include "archive/codesstore.h"
#include "archive/dbarchiveinfo.h"
#include "archive/formarchiveui.h"
#include "clientconnection.h"
#include "clientshareddata.h"
#include "model/message.h"
#include "widgets/codessortfilterproxymodel.h"
#include "connectionholder.h"
#include "model/mediainfo.h"
#include "model/messagefactory.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTCore::COXTDBKVT80ArchiveChannelsInfo;
using OXTCore::COXTMediaInfo;
using OXTCore::TMapKVT80CodeTypeString;

namespace {

enum EItemRole { DeviceRole = 256, CodesRole = 258, KeyPartsRole = 259, DateRole = 260 };

TMapKVT80CodeTypeString unitedCodes(const TMapKVT80CodeTypeString &entry, const TMapKVT80CodeTypeString &group)
{
    TMapKVT80CodeTypeString codes;
    codes.unite(entry);
    codes.unite(group);
    return codes;
}

bool hasDataOn(const QMap<QUuid, OXTCore::COXTDBKVT80ArchiveCodesInfo *> &infos, const QUuid &device,
               const QDate &date)
{
    OXTCore::COXTDBKVT80ArchiveCodesInfo *info = infos.value(device, nullptr);
    return info && info->getDateItem(date);
}

// A window end that falls on midnight ends at 23:59:59.999 of the day before.
QDateTime shiftWindowEnd(const QDateTime &begin, int hours)
{
    QDateTime end = begin.addSecs(qint64(hours) * 3600);
    if (end.time() == QTime(0, 0))
        end = end.addMSecs(-1);
    return end;
}

} // namespace

void CArchiveWindowChoice::shiftHours(int &startHour, int &durationHours) const
{
    startHour = qBound(0, w.ui->comboBoxStartShift->currentData().toInt(), 23);
    durationHours = qBound(1, w.ui->comboBoxDurationShift->currentData().toInt(), 24);
}

void CArchiveWindowDisplay::requestChannelsForSelection(const QList<QStandardItem *> &dateItems)
{
    if (dateItems.isEmpty())
        return;
    QStandardItem *firstDate = dateItems.first();
    QStandardItem *entry = firstDate->child(0);
    if (!entry || !firstDate->parent())
        return;
    const QVariant deviceData = entry->data(DeviceRole);
    const QVariant entryData = entry->data(CodesRole);
    const QVariant dayData = firstDate->data(DateRole);
    const QVariant groupData = firstDate->parent()->data(CodesRole);
    if (!deviceData.canConvert<QUuid>() || !entryData.canConvert<TMapKVT80CodeTypeString>()
        || !dayData.canConvert<QDate>() || !groupData.canConvert<TMapKVT80CodeTypeString>())
        return;
    const QUuid device = deviceData.value<QUuid>();

    QList<QDate> days;
    for (QStandardItem *item : dateItems) {
        const QVariant data = item->data(DateRole);
        if (data.canConvert<QDate>() && data.toDate().isValid())
            days.append(data.toDate());
    }
    if (days.isEmpty())
        return;
    std::sort(days.begin(), days.end());

    int start = 0;
    int hours = 24;
    w.intervalChoice.shiftHours(start, hours);
    QDateTime begin;
    QDateTime end;
    if (dateItems.size() == 1) {
        begin = QDateTime(days.first(), QTime(start, 0));
        end = shiftWindowEnd(begin, hours);
        if (start + hours > 24 && hasDataOn(w.codesInfos, device, days.last().addDays(1)))
            days.append(days.last().addDays(1));
    } else {
        begin = QDateTime(days.first(), QTime(0, 0));
        end = QDateTime(days.last(), QTime(23, 59, 59, 999));
    }

    w.shiftWindowRequest = true;
    w.intervalChoice.saveChartsDisplayState();
    SArchiveChannelsRequest request;
    request.deviceGuid = device;
    request.dates = days;
    request.codes = unitedCodes(entryData.value<TMapKVT80CodeTypeString>(), groupData.value<TMapKVT80CodeTypeString>());
    request.windowBegin = begin;
    request.windowEnd = end;
    request.itemCount = dateItems.size();
    w.channelsRequest = request;

    QList<QStringList> lists = {QStringList(), QStringList(), QStringList(), QStringList(), QStringList()};
    for (QStandardItem *item : dateItems) {
        const SCodesTreeKey key = w.codesTree.keyOfCodesTreeItem(item);
        const QMap<QDate, SCodesStoreDay *> *storeDays = w.codesStore.value(key.groupKey, nullptr);
        const SCodesStoreDay *storeDay = storeDays ? storeDays->value(key.date, nullptr) : nullptr;
        if (!storeDay)
            continue;
        for (int k = 0; k < 5 && k < storeDay->names->size(); ++k)
            if (storeDay->names->at(k))
                lists[k] += *storeDay->names->at(k);
    }
    for (QStringList &list : lists)
        list.removeDuplicates();
    w.selectionNames.brigades = lists.at(0);
    w.selectionNames.works = lists.at(1);
    w.selectionNames.fields = lists.at(2);
    w.selectionNames.clusters = lists.at(3);
    w.selectionNames.wells = lists.at(4);
    requestArchiveChannels(false);
}

void CArchiveWindowDisplay::requestArchiveChannels(bool periodic)
{
    const QUuid guid = w.intervalChoice.currentConnectionGuid();
    CClientConnection *connection = guid.isNull() ? nullptr : CClientConnectionHolder::instance()->getConnection(guid);
    if (!connection || connection->state() != CClientConnection::Connected)
        return;

    w.sentChannelsRequest.requestId = OXTClient::CClientDbRequestIdGenerator::instance()->nextId();
    w.sentChannelsRequest.periodic = periodic;
    w.sentChannelsRequest.request = w.channelsRequest;
    QStringList days;
    for (const QDate &date : w.channelsRequest.dates)
        days.append(date.toString(QStringLiteral("yyyy-MM-dd")));
    OXTCore::COXTMessage *message =
        OXTCore::createGetArchiveChannelsMessage(w.sentChannelsRequest.requestId, w.channelsRequest.deviceGuid, days);
    connection->sendMessage(message);
    if (!periodic) {
        w.setWaitText(QObject::tr("Please, wait.\nNecessary information is collecting...", "FormArchive"));
        w.setWaitTimeoutText(QObject::tr("Wait timeout is expired.\nNecessary information isn't collected.", "FormArchive"));
        w.startWait();
        w.chartChannelsTimer->stop();
    }
    delete message;
}

void CArchiveWindowChoice::applyShiftToRequest()
{
    if (w.settingsLoading || !w.shiftWindowRequest || w.channelsRequest.itemCount > 1 || w.charts.isEmpty()
        || w.channelsRequest.dates.isEmpty())
        return;
    int start = 0;
    int hours = 24;
    shiftHours(start, hours);
    const QDateTime begin(w.channelsRequest.dates.first(), QTime(start, 0));
    const QDateTime end = shiftWindowEnd(begin, hours);
    QList<QDate> days = w.channelsRequest.getDates();
    const QDate last = days.last();
    if (end.date() < last && days.size() > 1)
        days.removeLast();
    bool ask = false;
    if (end.date() > last) {
        ask = true;
        if (hasDataOn(w.codesInfos, w.channelsRequest.deviceGuid, end.date()))
            days.append(end.date());
    }
    w.channelsRequest.windowBegin = begin;
    w.channelsRequest.windowEnd = end;
    w.channelsRequest.dates = days;
    if (ask)
        w.archiveDisplay.requestArchiveChannels(false);
    else
        w.archiveDisplay.buildArchiveDisplay(w.shownChannelsInfo, false, false, {0});
}

} // namespace OXTGui
