#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QUuid>

#include <functional>

#include "archive/archiverequests.h"
#include "model/corefunctions.h"

class QItemSelectionModel;
class QSortFilterProxyModel;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace OXTCore {
class COXTSystem;
} // namespace OXTCore

namespace OXTGui {

class CArchiveWindowCodesTree;
struct SCodesStoreEntry;

// What a walk goes over: the codes tree part with its store, and the tree's
// models and view (for the expanded and selected rows of what it takes out).
struct SCodesTreeWalkParts
{
    CArchiveWindowCodesTree &tree;
    const TCodesStore &store;
    QStandardItemModel *model;
    QSortFilterProxyModel *proxy;
    QItemSelectionModel *selection;
    QTreeView *view;
};

// What a refresh remembers of one entry between taking it out and putting it back.
struct SEntryRefresh
{
    SCodesTreeKey key;
    QUuid deviceGuid;
    OXTCore::TMapKVT80CodeTypeString codes;
    QDate date;
    bool groupExpanded = false;
    bool dateExpanded = false;
    int selectedLevel = 0;
};

// One entry of the walk as the criteria see it.
struct SWalkedEntry
{
    QStandardItem *group = nullptr;
    OXTCore::TMapKVT80CodeTypeString groupCodes;
    const SCodesStoreEntry *entry = nullptr;
    OXTCore::TMapKVT80CodeTypeString united;
    QDate date;
};

using TGroupCriterion = std::function<bool(QStandardItem *group, const OXTCore::TMapKVT80CodeTypeString &groupCodes)>;
using TEntryCriterion = std::function<bool(const SWalkedEntry &walked)>;

// The walk over the groups, days and entries of the store shared by the
// refreshes and the removals; the collection ends before anything changes.
//
//     CCodesTreeWalk walk(parts);
//     walk.collect(nullptr, [&](const SWalkedEntry &e) { return e.entry->deviceGuid == deviceGuid; });
//     walk.remove();
class CCodesTreeWalk
{
public:
    explicit CCodesTreeWalk(const SCodesTreeWalkParts &parts) : m_parts(parts) {}

    void collect(const TGroupCriterion &groupAccepts, const TEntryCriterion &entryAccepts,
                 const QDate &onlyDate = QDate());
    // Takes the collected entries out of the tree and the store.
    void remove();
    // Puts them back under the current names, as they were shown.
    void addAgain(OXTCore::COXTSystem *system);

    QList<SEntryRefresh> entries;

private:
    QModelIndex selectedSourceIndex() const;
    void captureItemViewState(QStandardItem *group, QStandardItem *dateItem, QStandardItem *entryItem,
                              const QModelIndex &selected, SEntryRefresh &state) const;

    SCodesTreeWalkParts m_parts;
    QMap<QModelIndex, QList<int>> rowsByDateItem;
};

} // namespace OXTGui
