#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <QUuid>

#include "archive/archiverequests.h"
#include "model/corefunctions.h"

class QAction;
class QItemSelectionModel;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QWidget;

namespace OXTCore {
class COXTDBKVT80ArchiveCodesInfo;
class COXTDevice;
class COXTSystem;
} // namespace OXTCore

namespace OXTGui {

class CArhiveCodesSortFilterProxyModel;
struct SDialogArchiveUi;

using TArchiveCodesInfos = QMap<QUuid, OXTCore::COXTDBKVT80ArchiveCodesInfo *>;

// What the codes tree asks of the window that holds it.
class IArchiveWindowCodesTreeOwner
{
public:
    virtual ~IArchiveWindowCodesTreeOwner() = default;

    // The server connection and the interval of dates the operator chose.
    virtual QUuid chosenConnectionGuid() const = 0;
    virtual void chosenDateInterval(QDate &from, QDate &to) const = 0;
    // An operator's request of codes is under way: the window waits for it.
    virtual void waitForCodes() = 0;
    // Once a kept selection is selected again, the window is told.
    virtual void codesSelectionRestored() = 0;
    // The header above the charts, for an entry chosen in the tree.
    virtual void showEntryHeader(const QString &date, const QString &brigade, const QString &work,
                                 const QString &field, const QString &cluster, const QString &well) = 0;
};

// The widgets and models the window builds and hands to its codes tree.
struct SArchiveCodesTreeWidgets
{
    SDialogArchiveUi *ui = nullptr;
    QStandardItemModel *model = nullptr;
    CArhiveCodesSortFilterProxyModel *proxyModel = nullptr;
    QItemSelectionModel *selectionModel = nullptr;
    QAction *showAllWorks = nullptr;
    QTimer *refreshTimer = nullptr;
};

// The archive window's codes tree: the archive codes request and its
// answers, the groups, days and entries of the tree and the codes store
// behind them, their refresh and the saved selection.
class CArchiveWindowCodesTree
{
public:
    explicit CArchiveWindowCodesTree(IArchiveWindowCodesTreeOwner &owner)
        : m_owner(owner)
    {
    }
    CArchiveWindowCodesTree(const CArchiveWindowCodesTree &) = delete;
    CArchiveWindowCodesTree &operator=(const CArchiveWindowCodesTree &) = delete;

    // The window hands its widgets over once it has built them, before any
    // other call.
    void setWidgets(const SArchiveCodesTreeWidgets &widgets) { m_widgets = widgets; }
    // The models of the tree view: the items, their sorting and filtering
    // proxy, and the selection.
    QStandardItemModel *model() const { return m_widgets.model; }
    CArhiveCodesSortFilterProxyModel *proxyModel() const { return m_widgets.proxyModel; }
    QItemSelectionModel *selectionModel() const { return m_widgets.selectionModel; }

    // The codes store behind the tree and the kept answers, one a device:
    // the tree fills them, the window's display and commands read them too.
    TCodesStore &store() { return m_store; }
    const TCodesStore &store() const { return m_store; }
    TArchiveCodesInfos &codesInfos() { return m_codesInfos; }
    const TArchiveCodesInfos &codesInfos() const { return m_codesInfos; }
    // While held, the window's slot of the tree's selection lets the changes
    // pass: the tree is refilled, or the window narrows the selection itself.
    bool isSelectionHeld() const { return m_selectionHeld; }
    void holdSelection(bool held) { m_selectionHeld = held; }
    // The tree folded away (the charts take the window), and the splitter's
    // sizes it unfolds to.
    bool isMinimized() const { return m_minimized; }
    void setMinimized(bool minimized) { m_minimized = minimized; }
    const QList<int> &savedSplitterSizes() const { return m_savedSplitterSizes; }
    void setSavedSplitterSizes(const QList<int> &sizes) { m_savedSplitterSizes = sizes; }

    // The last request of codes sent, and the selection kept for the next
    // answer.
    const SArchiveCodesRequest &codesRequest() const { return m_codesRequest; }
    // The answers awaited from now on: those under request's id.
    void setCodesRequest(const SArchiveCodesRequest &request) { m_codesRequest = request; }
    const SSavedCodesSelection &savedCodesSelection() const { return m_savedCodesSelection; }
    void clearSavedCodesSelection() { m_savedCodesSelection.clear(); }

    void refreshCodesTreeItemWidgets(const QList<QUuid> &subdivisionGuids);
    // What the codes tree, the channels request and the display give.
    QWidget *createCodesViewWidget(int typeOfInformation, int level, const QStringList &texts);
    void requestArchiveCodes(bool periodic);
    // Files the infos of an answer under their devices (the window owns them).
    void keepCodesInfos(const QList<OXTCore::COXTDBKVT80ArchiveCodesInfo *> &infos);
    // The codes tree.
    int currentTypeOfInformation() const;
    void buildCodesTree(bool refresh);
    void addCodesEntry(OXTCore::COXTSystem *system, QUuid deviceGuid, OXTCore::TMapKVT80CodeTypeString codes, QDate date,
                       bool expandGroup, bool expandDate, int selectLevel);
    QStandardItem *findOrAddGroupItem(int type, QUuid subdivisionGuid, OXTCore::TMapKVT80CodeTypeString groupCodes,
                                      QStringList groupTexts);
    QStandardItem *findOrAddGeoGroupItem(int type, QUuid subdivisionGuid, OXTCore::TMapKVT80CodeTypeString groupCodes,
                                         QStringList groupTexts);
    QStandardItem *findOrAddDateItem(QStandardItem *group, QDate date, QUuid subdivisionGuid, QUuid deviceGuid);
    QStandardItem *findOrAddEntryItem(QStandardItem *dateItem, int type, QUuid deviceGuid, QUuid subdivisionGuid,
                                      OXTCore::TMapKVT80CodeTypeString entryCodes, QStringList entryTexts);
    void fillGroupItem(QStandardItem *group);
    // A group the view opened, filled once the view is done with its rows:
    // a recursive expansion (expandAll, "*") tells of each group from inside
    // its own walk over them, where a change of rows would pull them from
    // under it. The days open too when that expansion opened the
    // placeholder. Nothing is done for a group gone, filled or closed since.
    void fillOpenedGroup(const QPersistentModelIndex &group);
    // The program's own opening of a group: filled first, so that its days
    // are there when the call returns.
    void expandGroupItem(QStandardItem *group);
    // Frees every group, day and entry of the codes store.
    void clearCodesStore();
    // The refresh of a shown tree and the removals it shares with the
    // directory upkeep.
    bool isEntryShown(QUuid deviceGuid, OXTCore::TMapKVT80CodeTypeString codes, QDate date) const;
    void pruneCodesTree();
    void removeCodesTreeRows(QMap<QModelIndex, QList<int>> rowsByDateItem);
    void dropCodesEntries(QList<SCodesTreeKey> keys);
    void restoreCodesSelection(const QList<SCodesTreeKey> &keys);
    SCodesTreeKey keyOfCodesTreeItem(QStandardItem *item) const;
    QStandardItem *findCodesTreeItem(const SCodesTreeKey &key) const;
    void saveCodesSelection();
    // The device's serial number as 16 upper-case hex digits, or its GUID
    // text when it has no KVT-80 serial number.
    static QString deviceSerialText(OXTCore::COXTDevice *device);
    // The row a group holds until it is opened and its days are made.
    static bool isPlaceholderItem(const QStandardItem *item);

private:
    void expandDays(QStandardItem *group);
    void storeCodesEntry(const QString &groupKey, const QDate &date, SCodesStoreEntry *entry, bool collectNames);

    IArchiveWindowCodesTreeOwner &m_owner;
    SArchiveCodesTreeWidgets m_widgets;
    TCodesStore m_store;
    TArchiveCodesInfos m_codesInfos;
    bool m_selectionHeld = false;
    bool m_minimized = false;
    QList<int> m_savedSplitterSizes;
    SArchiveCodesRequest m_codesRequest;
    SSavedCodesSelection m_savedCodesSelection;
};

} // namespace OXTGui
