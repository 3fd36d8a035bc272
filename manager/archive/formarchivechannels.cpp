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

} // namespace

void CFormArchive::slotSelectionCodesModelSelectionChanged(const QItemSelection &, const QItemSelection &)
{
    // A selection the window sets back itself (a tree refilled after a
    // directory edit) leaves the shown request as it was.
    if (selectionUpdating)
        return;
    shiftWindowRequest = false;
    QModelIndexList selected = codesSelectionModel->selectedIndexes();
    selectionUpdating = true;
    const int type = codesTree.currentTypeOfInformation();
    narrowCodesSelection(selected);
    selectionUpdating = false;
    if (selected.isEmpty())
        return;

    QStandardItem *item = codesModel->itemFromIndex(codesProxyModel->mapToSource(selected.first()));
    if (!item)
        return;
    if (!item->parent())
        chooseGroupForExport(item);
    else if (!item->parent()->parent())
        requestSelectedDays(item, selected, type);
    else
        requestSelectedEntry(item);
}

// Several groups, or entries of one group and one device; what does not fit
// is deselected, but never the last selected row.
void CFormArchive::narrowCodesSelection(QModelIndexList &selected)
{
    if (selected.isEmpty()) {
        anchorGroupKeyParts = QVariant();
        anchorDeviceGuid = QVariant();
    } else {
        int groupCount = 0;
        for (const QModelIndex &index : selected)
            if (!index.parent().isValid())
                ++groupCount;
        bool haveAnchor = !anchorGroupKeyParts.isNull();
        QVariant anchorParts = anchorGroupKeyParts;
        QVariant anchorDevice = anchorDeviceGuid;
        QList<int> dropped;
        for (int i = 0; i < selected.size(); ++i) {
            const QModelIndex index = selected.at(i);
            const int depth = !index.parent().isValid() ? 0 : !index.parent().parent().isValid() ? 1 : 2;
            bool drop = false;
            if (groupCount >= 2) {
                drop = depth != 0;
            } else if (depth != 1) {
                drop = true;
            } else {
                const QModelIndex source = codesProxyModel->mapToSource(index);
                QStandardItem *item = codesModel->itemFromIndex(source);
                const QVariant parts = item && item->parent() ? item->parent()->data(KeyPartsRole) : QVariant();
                const QVariant device = item ? item->data(DeviceRole) : QVariant();
                if (haveAnchor && selected.size() >= 2) {
                    drop = !(parts == anchorParts && device == anchorDevice);
                } else {
                    anchorParts = parts;
                    anchorDevice = device;
                    haveAnchor = true;
                    if (selected.size() == 1) {
                        anchorGroupKeyParts = parts;
                        anchorDeviceGuid = device;
                    }
                }
            }
            if (drop && selected.size() - dropped.size() != 1) {
                codesSelectionModel->select(index, QItemSelectionModel::Deselect);
                dropped.append(i);
            }
        }
        for (int i = dropped.size() - 1; i >= 0; --i)
            selected.removeAt(dropped.at(i));
    }
}

void CFormArchive::chooseGroupForExport(QStandardItem *item)
{
    // A group: only what the exports take.
    const SCodesTreeKey key = codesTree.keyOfCodesTreeItem(item);
    const QMap<QDate, SCodesStoreDay *> *days = codesStore.value(key.groupKey, nullptr);
    selectedDates.clear();
    selectedDeviceGuid = QUuid();
    if (!days)
        return;
    bool first = true;
    for (auto it = days->constBegin(); it != days->constEnd(); ++it) {
        if (!it.value() || it.value()->entries->isEmpty())
            continue;
        const QUuid device = it.value()->entries->first()->deviceGuid;
        if (first) {
            selectedDeviceGuid = device;
            first = false;
        }
        if (device == selectedDeviceGuid)
            selectedDates.append(it.key());
    }
}

void CFormArchive::requestSelectedDays(QStandardItem *item, const QModelIndexList &selected, int type)
{
    QStandardItem *child = item->child(0);
    if (!child || !child->data(DeviceRole).canConvert<QUuid>())
        return;
    selectedDeviceGuid = child->data(DeviceRole).value<QUuid>();
    QList<QStandardItem *> dateItems;
    for (const QModelIndex &index : selected) {
        QStandardItem *dateItem = codesModel->itemFromIndex(codesProxyModel->mapToSource(index));
        if (!dateItem)
            continue;
        QStandardItem *first = dateItem->child(0);
        if (!first || !first->data(DeviceRole).canConvert<QUuid>())
            return;
        if (first->data(DeviceRole).value<QUuid>() == selectedDeviceGuid)
            dateItems.append(dateItem);
    }
    if (type == 0 || type == 1 || type == 6)
        archiveDisplay->requestChannelsForSelection(dateItems);
}

void CFormArchive::requestSelectedEntry(QStandardItem *item)
{
    if (item->hasChildren())
        return;
    const QVariant deviceData = item->data(DeviceRole);
    const QVariant entryData = item->data(CodesRole);
    const QVariant dayData = item->parent()->data(DateRole);
    const QVariant groupData = item->parent()->parent()->data(CodesRole);
    if (!deviceData.canConvert<QUuid>() || !entryData.canConvert<TMapKVT80CodeTypeString>()
        || !dayData.canConvert<QDate>() || !groupData.canConvert<TMapKVT80CodeTypeString>())
        return;
    const QDate day = dayData.toDate();
    const TMapKVT80CodeTypeString codes =
        CArchiveWindowDisplay::unitedCodes(entryData.value<TMapKVT80CodeTypeString>(), groupData.value<TMapKVT80CodeTypeString>());
    QStringList names;
    const SCodesTreeKey key = codesTree.keyOfCodesTreeItem(item);
    if (codesStore.contains(key.groupKey)) {
        const QMap<QDate, SCodesStoreDay *> *days = codesStore.value(key.groupKey);
        const SCodesStoreDay *storeDay = days ? days->value(key.date, nullptr) : nullptr;
        if (storeDay && storeDay->entries->contains(key.codesText))
            names = key.entryIn(codesStore)->names;
    }
    while (names.size() < 5)
        names.append(QString());

    intervalChoice->saveChartsDisplayState();
    SArchiveChannelsRequest request;
    request.deviceGuid = deviceData.value<QUuid>();
    request.dates = {day};
    request.codes = codes;
    request.windowBegin = QDateTime(day, QTime(0, 0));
    request.windowEnd = QDateTime(day, QTime(23, 59, 59, 999));
    request.itemCount = 1;
    channelsRequest = request;
    archiveDisplay->setSelectionNames({QStringList{names.at(0)}, QStringList{names.at(1)}, QStringList{names.at(2)},
                                       QStringList{names.at(3)}, QStringList{names.at(4)}});
    archiveDisplay->requestArchiveChannels(false);
}

// Only the second copy of an accepted answer is claimed (it becomes the kept
// one); the connection holder frees the rest after every receiver saw it.
void CFormArchive::slotConnectionGettedKvt80ArchiveChannelsInfo(const QUuid &connectionGuid, uint clientDbRequestId,
                                                                COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo,
                                                                COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo2,
                                                                COXTMediaInfo *mediaInfo)
{
    if (!archiveChannelsInfo || !archiveChannelsInfo2 || !mediaInfo)
        return;
    const SSentChannelsRequest &sentChannelsRequest = archiveDisplay->sentChannelsRequest();
    if (intervalChoice->currentConnectionGuid() != connectionGuid || clientDbRequestId != sentChannelsRequest.requestId
        || archiveChannelsInfo->deviceGuid() != sentChannelsRequest.request.deviceGuid
        || mediaInfo->deviceGuid() != sentChannelsRequest.request.deviceGuid
        || archiveChannelsInfo->getDates() != sentChannelsRequest.request.dates)
        return;

    if (!sentChannelsRequest.periodic) {
        if (waitState() != WaitBeforeOverlay && waitState() != WaitOverlay)
            return;
        if (!CClientConnectionHolder::instance()->claimAnswer(archiveChannelsInfo2))
            return;
        archiveDisplay->buildArchiveDisplay(archiveChannelsInfo, false, false, {0});
        archiveDisplay->buildMediaList(mediaInfo, false);
        slotAfterWaitTimeout();
        chartChannelsTimer->start();
    } else {
        if (!CClientConnectionHolder::instance()->claimAnswer(archiveChannelsInfo2))
            return;
        if (!shownChannelsInfo || !shownChannelsInfo->isEqual(archiveChannelsInfo))
            archiveDisplay->buildArchiveDisplay(archiveChannelsInfo, true, false, {0});
        archiveDisplay->buildMediaList(mediaInfo, true);
    }
    delete shownChannelsInfo;
    shownChannelsInfo = archiveChannelsInfo2;
}

void CFormArchive::slotUpdateChartChannelsTimeout()
{
    archiveDisplay->requestArchiveChannels(true);
}

void CFormArchive::slotLoadChannelData(const QList<quint16> &index)
{
    archiveDisplay->buildArchiveDisplay(shownChannelsInfo, false, true, index);
}


void CFormArchive::waitForChannelsAnswer()
{
    setWaitText(QObject::tr("Please, wait.\nNecessary information is collecting...", "FormArchive"));
    setWaitTimeoutText(QObject::tr("Wait timeout is expired.\nNecessary information isn't collected.", "FormArchive"));
    startWait();
    chartChannelsTimer->stop();
}

bool CFormArchive::isWaitingForAnswer() const
{
    return isWaiting();
}

void CFormArchive::repaintChartHeader()
{
    slotUpdateHeaderBecauseRepaint();
}

void CFormArchive::restoreMinimizedTree()
{
    if (treeMinimized)
        slotTreeMinimizedModeChanged();
}


QUuid CFormArchive::shownConnectionGuid() const
{
    return intervalChoice->currentConnectionGuid();
}

void CFormArchive::chosenShiftHours(int &startHour, int &durationHours) const
{
    intervalChoice->shiftHours(startHour, durationHours);
}

void CFormArchive::showNewDays(const SArchiveChannelsRequest &request)
{
    shiftWindowRequest = true;
    intervalChoice->saveChartsDisplayState();
    channelsRequest = request;
}

void CFormArchive::setShownDevice(const QUuid &deviceGuid, const QList<QDate> &dates)
{
    selectedDeviceGuid = deviceGuid;
    selectedDates = dates;
}

OXTCore::COXTDBKVT80ArchiveChannelsInfo *CFormArchive::keptChannelsInfo() const
{
    return shownChannelsInfo;
}

void CFormArchive::keepCodesSelection()
{
    codesTree.saveCodesSelection();
}

const SCodesStoreDay *CFormArchive::storedDay(QStandardItem *dateItem) const
{
    const SCodesTreeKey key = codesTree.keyOfCodesTreeItem(dateItem);
    const QMap<QDate, SCodesStoreDay *> *storeDays = codesStore.value(key.groupKey, nullptr);
    return storeDays ? storeDays->value(key.date, nullptr) : nullptr;
}

} // namespace OXTGui
