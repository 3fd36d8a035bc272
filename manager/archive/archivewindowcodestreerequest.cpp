// The archive codes of the chosen interval: the request (message 29), the
// infos its answers bring, and the codes-tree keys the kept selection is
// saved and restored through.
#include "archive/archivewindowcodestree.h"
#include "archive/formarchive.h"

#include <QDebug>
#include <QItemSelectionModel>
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

// The texts are joined with no separator, so "12" and "3" give "123". keyOfCodesTreeItem and
// findCodesTreeItem both compare groups by this text, and pruneCodesTree looks m_store up with it,
// so the joining must stay in step with the store's own group keys.
QString concatenated(const QStringList &texts)
{
    return texts.join(QString());
}

QString codesTextOf(const QVariant &codes)
{
    // The qualification is needed: an unqualified call would stop at this overload, which takes a
    // QVariant, and miss the one for the map. A variant that holds no such map gives an empty one.
    return OXTGui::codesTextOf(codes.value<OXTCore::TMapKVT80CodeTypeString>());
}

} // namespace

void CArchiveWindowCodesTree::requestArchiveCodes(bool periodic)
{
    // An operator's request empties the tree and frees the kept infos before the connection is
    // looked at, so without a connected server the tree is left empty. A periodic request leaves
    // both in place.
    if (!periodic) {
        m_widgets.model->removeRows(0, m_widgets.model->rowCount());
        qDeleteAll(m_codesInfos);
        m_codesInfos.clear();
    }
    const QUuid guid = m_owner.chosenConnectionGuid();
    CClientConnection *connection = guid.isNull() ? nullptr : CClientConnectionHolder::instance()->getConnection(guid);
    if (!connection || connection->state() != CClientConnection::Connected)
        return;

    QDate from;
    QDate to;
    m_owner.chosenDateInterval(from, to);
    // Set after the connection check, so a call that sends nothing leaves the previous id and
    // periodic flag in force.
    m_codesRequest.requestId = OXTClient::CClientDbRequestIdGenerator::instance()->nextId();
    m_codesRequest.periodic = periodic;

    traceBuildStage("-2");
    OXTCore::COXTMessage *message = OXTCore::createGetArchiveCodesMessage(m_codesRequest.requestId, from, to);
    connection->sendMessage(message);
    traceBuildStage("-1");
    if (!periodic) {
        m_owner.waitForCodes();
        m_widgets.refreshTimer->stop();
    }
    delete message;
}


void CArchiveWindowCodesTree::keepCodesInfos(const QList<COXTDBKVT80ArchiveCodesInfo *> &infos)
{
    // A claimed info belongs to m_codesInfos from here on and is freed when replaced or by the
    // next operator's request. One that is null or not claimed is neither kept nor freed here.
    for (COXTDBKVT80ArchiveCodesInfo *info : infos) {
        if (!info || !CClientConnectionHolder::instance()->claimAnswer(info))
            continue;
        // A second info of one device replaces the first.
        delete m_codesInfos.take(info->deviceGuid());
        m_codesInfos.insert(info->deviceGuid(), info);
    }
}


void CArchiveWindowCodesTree::restoreCodesSelection(const QList<SCodesTreeKey> &keys)
{
    // Held so that the window's slot ignores each select below. The owner is told once at the end,
    // after the hold is released, even when no key found its item.
    m_selectionHeld = true;
    QModelIndex lastSelected;
    auto select = [&](QStandardItem *item) {
        const QModelIndex index = m_widgets.proxyModel->mapFromSource(item->index());
        m_widgets.selectionModel->select(index, QItemSelectionModel::Select);
        lastSelected = index;
    };
    for (const SCodesTreeKey &key : keys) {
        // A key with neither codes nor date stands for a group, and a selected group is not
        // restored.
        if (key.codesText.isNull() && key.date.isNull())
            continue;
        QStandardItem *group = findCodesTreeItem(SCodesTreeKey(key.groupKey));
        if (!group)
            continue;
        // Until it is opened a group has just its placeholder row, so the day lookup below would
        // find nothing without this.
        expandGroupItem(group);
        QStandardItem *day = findCodesTreeItem(SCodesTreeKey(key.groupKey, key.date));
        if (!day) {
            select(group);
            continue;
        }
        // The selection falls back level by level: an entry that is gone selects its day, and a
        // day that is gone selects its group.
        QStandardItem *entry = findCodesTreeItem(key);
        if (entry && !key.codesText.isNull()) {
            m_widgets.ui->treeViewInfo->expand(m_widgets.proxyModel->mapFromSource(day->index()));
            select(entry);
        } else {
            select(day);
        }
    }
    m_selectionHeld = false;
    // The index is invalid when nothing was selected or when the proxy filters out the last item.
    if (lastSelected.isValid())
        m_widgets.ui->treeViewInfo->scrollTo(lastSelected, QAbstractItemView::PositionAtCenter);
    m_owner.codesSelectionRestored();
}


// The level is read from the number of ancestors: none is a group, one a day, two an entry. A
// placeholder's "dummy" does not convert to a date, so its key carries a null date.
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


// The first null part of the key ends the search: no date returns the group, no codes text the
// day. Only rows already made are seen, so a day of an unopened group gives nullptr even if the
// store has it.
QStandardItem *CArchiveWindowCodesTree::findCodesTreeItem(const SCodesTreeKey &key) const
{
    if (key.isNull())
        return nullptr;
    for (int row = 0; row < m_widgets.model->rowCount(); ++row) {
        QStandardItem *group = m_widgets.model->item(row);
        if (concatenated(group->data(kTextsRole).toStringList()) != key.groupKey)
            continue;
        if (key.date.isNull())
            return group;
        for (int dayRow = 0; dayRow < group->rowCount(); ++dayRow) {
            QStandardItem *day = group->child(dayRow);
            const QVariant date = day->data(kDateRole);
            // The type check passes over a placeholder, whose date role holds a string.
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


// Keys are texts and dates, not indexes, so they outlive a rebuild of the tree. They are read from
// the selected items, so this has to run before the rows are removed.
void CArchiveWindowCodesTree::saveCodesSelection()
{
    m_savedCodesSelection.keys.clear();
    m_savedCodesSelection.connectionGuid = m_owner.chosenConnectionGuid();
    for (const QModelIndex &index : m_widgets.selectionModel->selectedIndexes()) {
        QStandardItem *item = m_widgets.model->itemFromIndex(m_widgets.proxyModel->mapToSource(index));
        if (item)
            m_savedCodesSelection.keys.append(keyOfCodesTreeItem(item));
    }
}


} // namespace OXTGui
