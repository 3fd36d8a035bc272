// The window's side of a choice in the codes tree: what the new selection
// asks for (a group for the exports, days or one entry for the charts), and
// the channels answer that comes back with its refresh.
#include "formarchive.h"

#include <QItemSelectionModel>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTimer>

#include "archive/codesstore.h"
#include "archive/codestreeroles.h"
#include "archive/dbarchiveinfo.h"
#include "connectionholder.h"
#include "model/mediainfo.h"
#include "widgets/codessortfilterproxymodel.h"

namespace OXTGui {

using OXTClient::CClientConnectionHolder;
using OXTCore::COXTDBKVT80ArchiveChannelsInfo;
using OXTCore::COXTMediaInfo;
using OXTCore::TMapKVT80CodeTypeString;

// Turns a choice in the codes tree into a request and takes in the answer. The selection is first
// narrowed to rows that fit together, then the depth of its first row decides: a group sets the
// device and dates for exports, a day row asks for channels of the selected days, and an entry
// asks for its single day. An answer is accepted only if it matches the request last sent, and its
// second copy becomes the kept one, from which later redraws are made without asking again. The
// anchor members carry the group and device of a single chosen day from one selection change to
// the next.
void CFormArchive::slotSelectionCodesModelSelectionChanged(const QItemSelection &, const QItemSelection &)
{
    // A selection the window sets back itself (a tree refilled after a
    // directory edit) leaves the shown request as it was.
    if (codesTree.isSelectionHeld())
        return;
    archiveDisplay->setShiftWindowShown(false);
    QModelIndexList selected = codesSelectionModel->selectedIndexes();
    // Deselecting rows emits selectionChanged and enters this slot again; the hold makes that
    // nested call return at once. It has to be released before the early returns below, or later
    // choices would be ignored.
    codesTree.holdSelection(true);
    const int type = codesTree.currentTypeOfInformation();
    narrowCodesSelection(selected);
    codesTree.holdSelection(false);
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
        // An emptied selection forgets the anchor, so the next single day chosen sets a new one.
        anchorGroupKeyParts = QVariant();
        anchorDeviceGuid = QVariant();
    } else {
        int groupCount = 0;
        // The groups are counted before any row is judged, because two or more of them turn the
        // rule round: then only groups stay, otherwise only day rows do.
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
                const QVariant parts = item && item->parent() ? item->parent()->data(kTextsRole) : QVariant();
                const QVariant device = item ? item->data(kDeviceRole) : QVariant();
                // With an anchor and several rows, a day stays only if both its group and device
                // equal the anchor's. Without an anchor the first day row serves as one for this
                // pass, and it is stored in the members only when it is the sole selected row.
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
            // The last remaining row is kept even if it does not fit. With one group and one entry
            // selected, the group is dropped (2 - 0 is not 1), but the entry stays (2 - 1 is 1).
            if (drop && selected.size() - dropped.size() != 1) {
                codesSelectionModel->select(index, QItemSelectionModel::Deselect);
                dropped.append(i);
            }
        }
        // Removes from the back so that the remaining positions stay valid: for dropped rows 0 and
        // 2, taking 0 out first would shift row 2 to 1.
        for (int i = dropped.size() - 1; i >= 0; --i)
            selected.removeAt(dropped.at(i));
    }
}

void CFormArchive::chooseGroupForExport(QStandardItem *item)
{
    // A group: only what the exports take.
    const SCodesTreeKey key = codesTree.keyOfCodesTreeItem(item);
    const QMap<QDate, SCodesStoreDay *> *days = codesTree.store().value(key.groupKey, nullptr);
    QUuid deviceGuid;
    QList<QDate> dates;
    if (days) {
        // The map runs in date order, so the earliest day with entries decides the device, and
        // days whose first entry belongs to another device are left out. Without any such day a
        // null device and an empty list are passed on.
        bool first = true;
        for (auto it = days->constBegin(); it != days->constEnd(); ++it) {
            if (!it.value() || it.value()->entries->isEmpty())
                continue;
            const QUuid device = it.value()->entries->first()->deviceGuid;
            if (first) {
                deviceGuid = device;
                first = false;
            }
            if (device == deviceGuid)
                dates.append(it.key());
        }
    }
    archiveDisplay->setShownDevice(deviceGuid, dates);
}

void CFormArchive::requestSelectedDays(QStandardItem *item, const QModelIndexList &selected, int type)
{
    // A day row's device is read from its first child, so a day without children asks for nothing.
    QStandardItem *child = item->child(0);
    if (!child || !child->data(kDeviceRole).canConvert<QUuid>())
        return;
    const QUuid deviceGuid = child->data(kDeviceRole).value<QUuid>();
    archiveDisplay->setShownDevice(deviceGuid, archiveDisplay->shownDates());
    QList<QStandardItem *> dateItems;
    for (const QModelIndex &index : selected) {
        QStandardItem *dateItem = codesModel->itemFromIndex(codesProxyModel->mapToSource(index));
        if (!dateItem)
            continue;
        QStandardItem *first = dateItem->child(0);
        // A day without a readable device gives up the whole request, while a day of another
        // device is merely skipped.
        if (!first || !first->data(kDeviceRole).canConvert<QUuid>())
            return;
        if (first->data(kDeviceRole).value<QUuid>() == deviceGuid)
            dateItems.append(dateItem);
    }
    // Other types of information still set the shown device above, but ask for no channels.
    if (type == 0 || type == 1 || type == 6)
        archiveDisplay->requestChannelsForSelection(dateItems);
}

void CFormArchive::requestSelectedEntry(QStandardItem *item)
{
    if (item->hasChildren())
        return;
    const QVariant deviceData = item->data(kDeviceRole);
    const QVariant entryData = item->data(kCodesRole);
    const QVariant dayData = item->parent()->data(kDateRole);
    const QVariant groupData = item->parent()->parent()->data(kCodesRole);
    // Checked before use because QVariant::value gives a default-constructed value when it cannot
    // convert, which would send a request with a null device or empty codes.
    if (!deviceData.canConvert<QUuid>() || !entryData.canConvert<TMapKVT80CodeTypeString>()
        || !dayData.canConvert<QDate>() || !groupData.canConvert<TMapKVT80CodeTypeString>())
        return;
    const QDate day = dayData.toDate();
    const TMapKVT80CodeTypeString codes =
        CArchiveWindowDisplay::unitedCodes(entryData.value<TMapKVT80CodeTypeString>(), groupData.value<TMapKVT80CodeTypeString>());
    QStringList names;
    const SCodesTreeKey key = codesTree.keyOfCodesTreeItem(item);
    if (codesTree.store().contains(key.groupKey)) {
        const QMap<QDate, SCodesStoreDay *> *days = codesTree.store().value(key.groupKey);
        const SCodesStoreDay *storeDay = days ? days->value(key.date, nullptr) : nullptr;
        if (storeDay && storeDay->entries->contains(key.codesText))
            names = key.entryIn(codesTree.store())->names;
    }
    // Five names are read by position below, and QStringList::at needs a valid index; an entry
    // with three names gets two null strings.
    while (names.size() < 5)
        names.append(QString());

    intervalChoice->saveChartsDisplayState();
    SArchiveChannelsRequest request;
    request.deviceGuid = deviceData.value<QUuid>();
    request.dates = {day};
    request.codes = codes;
    // The window covers the whole day, from 00:00:00.000 to 23:59:59.999.
    request.windowBegin = QDateTime(day, QTime(0, 0));
    request.windowEnd = QDateTime(day, QTime(23, 59, 59, 999));
    request.itemCount = 1;
    archiveDisplay->forgetCodesChange();
    archiveDisplay->shownRequest() = request;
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
    // Connection, request number, device and dates must all match, so a late answer to an earlier
    // request does not replace the current display.
    if (intervalChoice->currentConnectionGuid() != connectionGuid || clientDbRequestId != sentChannelsRequest.requestId
        || archiveChannelsInfo->deviceGuid() != sentChannelsRequest.request.deviceGuid
        || mediaInfo->deviceGuid() != sentChannelsRequest.request.deviceGuid
        || archiveChannelsInfo->getDates() != sentChannelsRequest.request.dates)
        return;

    if (!sentChannelsRequest.periodic) {
        // A first answer counts only while the window still waits for it; periodic refreshes run
        // without this check.
        if (waitState() != WaitBeforeOverlay && waitState() != WaitOverlay)
            return;
        // The claim comes before any drawing, so a copy that could not be claimed is neither shown
        // nor kept.
        if (!CClientConnectionHolder::instance()->claimAnswer(archiveChannelsInfo2))
            return;
        archiveDisplay->buildArchiveDisplay(archiveChannelsInfo, false, false, {0});
        archiveDisplay->buildMediaList(mediaInfo, false);
        slotAfterWaitTimeout();
        chartChannelsTimer->start();
    } else {
        if (!CClientConnectionHolder::instance()->claimAnswer(archiveChannelsInfo2))
            return;
        // A periodic answer redraws the charts only when its content differs from the kept one,
        // but the media list is refreshed either way.
        if (!archiveDisplay->keptChannelsInfo() || !archiveDisplay->keptChannelsInfo()->isEqual(archiveChannelsInfo))
            archiveDisplay->buildArchiveDisplay(archiveChannelsInfo, true, false, {0});
        archiveDisplay->buildMediaList(mediaInfo, true);
    }
    // The old copy is freed only now because the comparison above still reads it. Deleting a null
    // pointer is harmless, which covers the first answer.
    delete archiveDisplay->keptChannelsInfo();
    archiveDisplay->setKeptChannelsInfo(archiveChannelsInfo2);
}

void CFormArchive::slotUpdateChartChannelsTimeout()
{
    archiveDisplay->requestArchiveChannels(true);
}

void CFormArchive::slotLoadChannelData(const QList<quint16> &index)
{
    archiveDisplay->buildArchiveDisplay(archiveDisplay->keptChannelsInfo(), false, true, index);
}

} // namespace OXTGui
