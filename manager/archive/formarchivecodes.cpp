// The archive codes of the chosen interval: the request (message 29), its
// answer, the minute refresh, and the codes-tree keys the kept selection is
// restored through.
#include "formarchive.h"

#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QItemSelectionModel>
#include <QSet>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include "archive/codesstore.h"
#include "archive/codestreeroles.h"
#include "archive/dbarchiveinfo.h"
#include "archive/formarchiveui.h"
#include "clientconnection.h"
#include "clientshareddata.h"
#include "connectionholder.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "widgets/codessortfilterproxymodel.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTCore::COXTDBKVT80ArchiveCodesInfo;

namespace {

QString concatenated(const QStringList &texts)
{
    return texts.join(QString());
}

QString codesTextOf(const QVariant &codes)
{
    return OXTGui::codesTextOf(codes.value<OXTCore::TMapKVT80CodeTypeString>());
}

} // namespace

void CArchiveWindowCodesTree::requestArchiveCodes(bool periodic)
{
    if (!periodic) {
        w.codesModel->removeRows(0, w.codesModel->rowCount());
        qDeleteAll(w.codesInfos);
        w.codesInfos.clear();
    }
    const QUuid guid = w.intervalChoice->currentConnectionGuid();
    CClientConnection *connection = guid.isNull() ? nullptr : CClientConnectionHolder::instance()->getConnection(guid);
    if (!connection || connection->state() != CClientConnection::Connected)
        return;

    QDate from;
    QDate to;
    w.intervalChoice->getDateInterval(from, to);
    w.codesRequest.requestId = OXTClient::CClientDbRequestIdGenerator::instance()->nextId();
    w.codesRequest.periodic = periodic;

    traceBuildStage("-2");
    OXTCore::COXTMessage *message = OXTCore::createGetArchiveCodesMessage(w.codesRequest.requestId, from, to);
    connection->sendMessage(message);
    traceBuildStage("-1");
    if (!periodic) {
        w.setWaitText(QObject::tr("Please, wait.\nNecessary information is collecting...", "FormArchive"));
        w.setWaitTimeoutText(QObject::tr("Wait timeout is expired.\nNecessary information isn't collected.", "FormArchive"));
        w.startWait();
        w.codesTreeTimer->stop();
    }
    delete message;
}

void CFormArchive::slotConnectionGettedKvt80ArchiveCodesInfo(
    const QUuid &connectionGuid, uint clientDbRequestId, const QList<COXTDBKVT80ArchiveCodesInfo *> &archiveCodesInfos)
{
    traceBuildStage("0");
    // Only what the window keeps is claimed; the connection holder frees the rest.
    if (intervalChoice->currentConnectionGuid() != connectionGuid || clientDbRequestId != codesRequest.requestId)
        return;

    if (codesRequest.periodic) {
        // A device gone from the answer counts as a change too, so that days
        // removed on the service (or left behind at midnight) leave the tree.
        bool changed = false;
        QSet<QUuid> answered;
        for (COXTDBKVT80ArchiveCodesInfo *info : archiveCodesInfos) {
            if (!info)
                continue;
            answered.insert(info->deviceGuid());
            const COXTDBKVT80ArchiveCodesInfo *kept = codesInfos.value(info->deviceGuid(), nullptr);
            if (!kept || !info->isEqual(kept)) {
                changed = true;
                break;
            }
        }
        if (!changed && answered.size() != codesInfos.size())
            changed = true;
        if (!changed)
            return;
        traceBuildStage("0.75");
        qDeleteAll(codesInfos);
        codesInfos.clear();
        codesTree.keepCodesInfos(archiveCodesInfos);
        codesTree.buildCodesTree(true);
        return;
    }

    if (waitState() != WaitBeforeOverlay && waitState() != WaitOverlay) {
        // The operator stopped waiting for this one.
        return;
    }
    traceBuildStage("0.5");
    codesTree.keepCodesInfos(archiveCodesInfos);
    codesTree.buildCodesTree(false);
    slotAfterWaitTimeout();
    codesTreeTimer->start();

    if (!savedCodesSelection.isEmpty()) {
        QComboBox *servers = ui->comboBoxServerConnection;
        if (servers->count() == 1 && servers->itemData(0, Qt::UserRole).toUuid() == savedCodesSelection.connectionGuid)
            codesTree.restoreCodesSelection(QList<SCodesTreeKey>(savedCodesSelection.keys));
        else
            savedCodesSelection.clear();
    }
}

void CArchiveWindowCodesTree::keepCodesInfos(const QList<COXTDBKVT80ArchiveCodesInfo *> &infos)
{
    for (COXTDBKVT80ArchiveCodesInfo *info : infos) {
        if (!info || !CClientConnectionHolder::instance()->claimAnswer(info))
            continue;
        // A second info of one device replaces the first.
        delete w.codesInfos.take(info->deviceGuid());
        w.codesInfos.insert(info->deviceGuid(), info);
    }
}

void CFormArchive::slotUpdateCodesTreeTimerTimeout()
{
    codesTree.requestArchiveCodes(true);
}

void CArchiveWindowCodesTree::restoreCodesSelection(const QList<SCodesTreeKey> &keys)
{
    w.selectionUpdating = true;
    QModelIndex lastSelected;
    auto select = [&](QStandardItem *item) {
        const QModelIndex index = w.codesProxyModel->mapFromSource(item->index());
        w.codesSelectionModel->select(index, QItemSelectionModel::Select);
        lastSelected = index;
    };
    for (const SCodesTreeKey &key : keys) {
        if (key.codesText.isNull() && key.date.isNull())
            continue;
        QStandardItem *group = findCodesTreeItem(SCodesTreeKey(key.groupKey));
        if (!group)
            continue;
        w.ui->treeViewInfo->expand(w.codesProxyModel->mapFromSource(group->index()));
        QStandardItem *day = findCodesTreeItem(SCodesTreeKey(key.groupKey, key.date));
        if (!day) {
            select(group);
            continue;
        }
        QStandardItem *entry = findCodesTreeItem(key);
        if (entry && !key.codesText.isNull()) {
            w.ui->treeViewInfo->expand(w.codesProxyModel->mapFromSource(day->index()));
            select(entry);
        } else {
            select(day);
        }
    }
    w.selectionUpdating = false;
    if (lastSelected.isValid())
        w.ui->treeViewInfo->scrollTo(lastSelected, QAbstractItemView::PositionAtCenter);
    w.slotSelectionCodesModelSelectionChanged(QItemSelection(), QItemSelection());
}

SCodesTreeKey CArchiveWindowCodesTree::keyOfCodesTreeItem(QStandardItem *item) const
{
    if (!item)
        return SCodesTreeKey();
    QStandardItem *parent = item->parent();
    if (!parent)
        return SCodesTreeKey(concatenated(item->data(kTextsRole).toStringList()));
    QStandardItem *group = parent->parent();
    if (!group)
        return SCodesTreeKey(concatenated(parent->data(kTextsRole).toStringList()),
                             item->data(kDateRole).toDate());
    return SCodesTreeKey(concatenated(group->data(kTextsRole).toStringList()),
                         parent->data(kDateRole).toDate(), codesTextOf(item->data(kCodesRole)));
}

QStandardItem *CArchiveWindowCodesTree::findCodesTreeItem(const SCodesTreeKey &key) const
{
    if (key.isNull())
        return nullptr;
    for (int row = 0; row < w.codesModel->rowCount(); ++row) {
        QStandardItem *group = w.codesModel->item(row);
        if (concatenated(group->data(kTextsRole).toStringList()) != key.groupKey)
            continue;
        if (key.date.isNull())
            return group;
        for (int dayRow = 0; dayRow < group->rowCount(); ++dayRow) {
            QStandardItem *day = group->child(dayRow);
            const QVariant date = day->data(kDateRole);
            if (date.type() != QVariant::Date || date.toDate() != key.date)
                continue;
            if (key.codesText.isNull())
                return day;
            for (int entryRow = 0; entryRow < day->rowCount(); ++entryRow) {
                QStandardItem *entry = day->child(entryRow);
                if (codesTextOf(entry->data(kCodesRole)) == key.codesText)
                    return entry;
            }
        }
    }
    return nullptr;
}

} // namespace OXTGui
