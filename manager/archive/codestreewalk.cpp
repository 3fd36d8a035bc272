/*
 * Takes chosen entries out of the codes tree and its store and puts them back, keeping what was
 * expanded and selected. The steps must run in order: collect(), remove(), addAgain(). The first
 * goes through the store, looks up the matching rows in the tree and fills the two lists the
 * others work from. Items live in the source model while the view and its selection use the proxy,
 * so indexes are mapped between the two.
 */
#include "codestreewalk.h"

#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>

#include "archive/archivewindowcodestree.h"
#include "archive/codesstore.h"
#include "archive/codestreeroles.h"

namespace OXTGui {

using OXTCore::COXTSystem;
using OXTCore::TMapKVT80CodeTypeString;

// Walks the store rather than the tree, so entries the tree does not show yet are found too. A
// null group criterion accepts every group, but the entry criterion is called without a check and
// must be set. An invalid date means all days.
void CCodesTreeWalk::collect(const TGroupCriterion &groupAccepts, const TEntryCriterion &entryAccepts,
             const QDate &onlyDate)
{
    const QModelIndex selected = selectedSourceIndex();
    for (int row = 0; row < m_parts.model->rowCount(); ++row) {
        QStandardItem *group = m_parts.model->item(row);
        const TMapKVT80CodeTypeString groupCodes = group->data(kCodesRole).value<TMapKVT80CodeTypeString>();
        // A group not opened yet holds just a placeholder, so there are no day or entry rows to
        // look for.
        const bool filled = group->rowCount() > 0 && !CArchiveWindowCodesTree::isPlaceholderItem(group->child(0));
        const SCodesTreeKey groupKey = m_parts.tree.keyOfCodesTreeItem(group);
        const QMap<QDate, SCodesStoreDay *> *days = m_parts.store.value(groupKey.groupKey, nullptr);
        if (!days || (groupAccepts && !groupAccepts(group, groupCodes)))
            continue;
        for (auto day = days->constBegin(); day != days->constEnd(); ++day) {
            if (onlyDate.isValid() && day.key() != onlyDate)
                continue;
            const SCodesTreeKey dayKey(groupKey.groupKey, day.key());
            QStandardItem *dateItem = filled ? m_parts.tree.findCodesTreeItem(dayKey) : nullptr;
            QList<int> rows;
            for (auto it = day.value()->entries->constBegin(); it != day.value()->entries->constEnd(); ++it) {
                SWalkedEntry walked;
                walked.group = group;
                walked.groupCodes = groupCodes;
                walked.entry = it.value();
                walked.date = day.key();
                walked.united = groupCodes;
                const TMapKVT80CodeTypeString own = it.value()->getCodes();
                // The entry's own codes are laid over the group's and win where both have the same
                // type. A group with a field code and an entry with a well code give a set with
                // both.
                for (auto code = own.cbegin(); code != own.cend(); ++code)
                    walked.united.insert(code.key(), code.value());
                if (!entryAccepts(walked))
                    continue;
                const SCodesTreeKey entryKey = dayKey.entryKey(it.key());
                QStandardItem *entryItem = dateItem ? m_parts.tree.findCodesTreeItem(entryKey) : nullptr;
                // Only entries with a row are noted for removal from the tree; the others are
                // still refreshed through the store.
                if (entryItem)
                    rows << entryItem->row();
                SEntryRefresh refresh;
                refresh.key = entryKey;
                refresh.deviceGuid = it.value()->deviceGuid;
                refresh.codes = walked.united;
                refresh.date = day.key();
                captureItemViewState(group, dateItem, entryItem, selected, refresh);
                entries << refresh;
            }
            if (!rows.isEmpty()) {
                // Entries come in the order of their codes text, which need not be the order of
                // the rows, so the row numbers are sorted.
                std::sort(rows.begin(), rows.end());
                // Rows are collected only under a day item that was found, so dateItem cannot be
                // null here.
                rowsByDateItem.insert(dateItem->index(), rows);
            }
        }
    }
}

// The row numbers are those collect() saw, so the tree must not change between the two steps. Rows
// leave the tree first, then the entries are dropped by key, including those that had no row.
void CCodesTreeWalk::remove()
{
    QList<SCodesTreeKey> keys;
    for (const SEntryRefresh &entry : qAsConst(entries))
        keys << entry.key;
    if (!rowsByDateItem.isEmpty())
        m_parts.tree.removeCodesTreeRows(rowsByDateItem);
    if (!keys.isEmpty())
        m_parts.tree.dropCodesEntries(keys);
}

// Files each entry under its united codes, which include the group's, so that its group can be
// made anew if it is no longer there.
void CCodesTreeWalk::addAgain(COXTSystem *system)
{
    for (const SEntryRefresh &entry : qAsConst(entries)) {
        m_parts.tree.addCodesEntry(system, entry.deviceGuid, entry.codes, entry.date, entry.groupExpanded, entry.dateExpanded,
                        entry.selectedLevel);
        // A group made anew holds its placeholder until it opens, so the
        // expansion and selection of its rows take a second pass.
        if (entry.groupExpanded || entry.dateExpanded || entry.selectedLevel != 0)
            m_parts.tree.addCodesEntry(system, entry.deviceGuid, entry.codes, entry.date, entry.groupExpanded,
                            entry.dateExpanded, entry.selectedLevel);
    }
}

// Just the first selected index counts. With no selection the result is invalid and equals no
// item's index, so no level is noted.
QModelIndex CCodesTreeWalk::selectedSourceIndex() const
{
    const QModelIndexList selected = m_parts.selection->selectedIndexes();
    return selected.isEmpty() ? QModelIndex() : m_parts.proxy->mapToSource(selected.first());
}

// Must run while the rows still exist, as it reads the view by their indexes. The level is 1 for
// the group, 2 for the day and 3 for the entry itself.
void CCodesTreeWalk::captureItemViewState(QStandardItem *group, QStandardItem *dateItem, QStandardItem *entryItem,
                          const QModelIndex &selected, SEntryRefresh &state) const
{
    // An entry without a row has no view state to bring back, so the state keeps its defaults.
    if (!group || !dateItem || !entryItem)
        return;
    QTreeView *tree = m_parts.view;
    state.groupExpanded = tree->isExpanded(m_parts.proxy->mapFromSource(group->index()));
    state.dateExpanded = tree->isExpanded(m_parts.proxy->mapFromSource(dateItem->index()));
    if (selected == group->index())
        state.selectedLevel = 1;
    else if (selected == dateItem->index())
        state.selectedLevel = 2;
    else if (selected == entryItem->index())
        state.selectedLevel = 3;
}

} // namespace OXTGui
