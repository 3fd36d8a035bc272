#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUuid>

#include "model/corefunctions.h"

class QComboBox;
class QItemSelectionModel;
class QPoint;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class QWidget;

namespace OXTCore {
class COXTDBKVT80ArchiveCodesInfo;
class COXTSubdivision;
class COXTSystem;
} // namespace OXTCore

namespace OXTGui {

class CArhiveCodesSortFilterProxyModel;
class CTreeComboBox;

// What the codes tree asks of the tab that holds it.
class IArchiveTabCodesOwner
{
public:
    virtual QUuid currentConnectionGuid() const = 0;
    // The chosen interval; both stay as given when no interval is chosen.
    virtual void intervalDates(QDate &from, QDate &to) const = 0;
    // The header above the charts, for a device row the tree selects.
    virtual void showRecordHeader(const QStringList &texts) = 0;

protected:
    ~IArchiveTabCodesOwner() = default;
};

// The tab's widgets the codes tree works on.
struct SArchiveTabCodesWidgets
{
    QTreeView *tree = nullptr;
    QComboBox *connections = nullptr;
    QComboBox *typeOfInformation = nullptr;
    CTreeComboBox *subdivisions = nullptr;
};

// The archive tab's codes tree: the codes request of the interval, the top,
// day and device rows it files the answers under, their widgets, the rows
// that go stale, and the subdivision combo's items.
class CArchiveTabCodesTree
{
public:
    CArchiveTabCodesTree(IArchiveTabCodesOwner &owner, const SArchiveTabCodesWidgets &widgets);
    ~CArchiveTabCodesTree();
    CArchiveTabCodesTree(const CArchiveTabCodesTree &) = delete;
    CArchiveTabCodesTree &operator=(const CArchiveTabCodesTree &) = delete;

    // Requests and the codes tree.
    void sendCodesRequest(bool update);
    // The answer to the last codes request: the claimed infos replace those
    // of their devices and the tree is built; false when it is no answer
    // to that request. Whether it was a refresh tells update.
    bool takeCodesAnswer(uint requestId, const QList<OXTCore::COXTDBKVT80ArchiveCodesInfo *> &infos, bool &update);
    void buildCodesTree(bool update);
    // Every row goes and the tree is built again from the stored answers.
    void rebuildCodesTree();
    void addCodesInfoItem(OXTCore::COXTSystem *system, const QUuid &deviceGuid, const QMap<int, QString> &codes,
                          const QDate &day, bool expandTop, bool expandDay, int selectMode);
    QStandardItem *findOrAddStuffTopItem(int type, const QUuid &subdivisionGuid,
                                         const OXTCore::TMapKVT80CodeTypeString &codes, const QStringList &names);
    QStandardItem *findOrAddGeoTopItem(int type, const QUuid &subdivisionGuid,
                                       const OXTCore::TMapKVT80CodeTypeString &codes, const QStringList &names);
    QStandardItem *findOrAddDateItem(QStandardItem *top, const QDate &day, const QUuid &subdivisionGuid);
    QStandardItem *findOrAddDeviceItem(QStandardItem *dayRow, int type, const QUuid &deviceGuid,
                                       const QUuid &subdivisionGuid, const OXTCore::TMapKVT80CodeTypeString &codes,
                                       const QStringList &names);
    static QWidget *createCodesViewWidget(int type, int mode, const QStringList &names);
    void refreshCodesIndexWidgets();
    bool containsDeviceItem(const QUuid &deviceGuid, const OXTCore::TMapKVT80CodeTypeString &codes,
                            const QDate &day) const;
    void removeStaleDeviceItems();
    void removeCodesTreeRows(const QMap<QModelIndex, QList<int>> &rows);
    // The stored answer of a device deleted on the service goes; false when
    // the tree had none.
    bool forgetCodesInfo(const QUuid &deviceGuid);
    // Whether the top and day rows are open and which of the three rows the
    // selected codes-model index is: {1, 2 or 3, true}, else {0, false}.
    void codesItemsViewState(QStandardItem *top, QStandardItem *day, QStandardItem *device,
                             const QModelIndex &selected, bool &topExpanded, bool &dayExpanded,
                             QPair<int, bool> &selection) const;
    QModelIndex selectedSourceIndex() const;
    // The codes-model rows of the selection, in its order (null where a
    // selected index has none), and the first of them.
    QList<QStandardItem *> selectedItems() const;
    QStandardItem *selectedItem() const;
    int selectedCount() const;
    // The codes-model row under a point of the tree's viewport, or null.
    QStandardItem *itemAt(const QPoint &pos) const;
    void fillSubdivisions();
    void appendCodesTreeItems(OXTCore::COXTSubdivision *subdivision, QStandardItem *parent);
    // The rows of the subdivisions given and of none else; all with none.
    void filterSubdivisions(const QList<QUuid> &guids);
    void setSortRole(int role);
    // The type of information chosen, and whether there is any to choose.
    int typeOfInformation() const;
    bool hasTypeOfInformation() const;
    // While rows are filed again the selection they get back chooses no record.
    void setRefiling(bool on) { m_refiling = on; }
    bool isRefiling() const { return m_refiling; }

    QStandardItemModel *model() const { return m_model; }
    CArhiveCodesSortFilterProxyModel *proxy() const { return m_proxy; }
    QItemSelectionModel *selectionModel() const { return m_selectionModel; }
    QStandardItemModel *subdivisionModel() const { return m_subdivisionModel; }
    CTreeComboBox *subdivisionCombo() const { return m_widgets.subdivisions; }
    const QMap<QUuid, OXTCore::COXTDBKVT80ArchiveCodesInfo *> &codesInfos() const { return m_codesInfos; }
    quint32 requestId() const { return m_requestId; }
    bool isUpdateRequest() const { return m_update; }

private:
    void showCodesInfoRows(QStandardItem *top, QStandardItem *dayRow, QStandardItem *deviceRow, bool expandTop,
                           bool expandDay, int selectMode);
    void clearCodesInfos();

    IArchiveTabCodesOwner &m_owner;
    const SArchiveTabCodesWidgets m_widgets;
    QStandardItemModel *m_model = nullptr;
    CArhiveCodesSortFilterProxyModel *m_proxy = nullptr;
    QItemSelectionModel *m_selectionModel = nullptr;
    QStandardItemModel *m_subdivisionModel = nullptr;
    QMap<QUuid, OXTCore::COXTDBKVT80ArchiveCodesInfo *> m_codesInfos;
    quint32 m_requestId = 0;
    bool m_update = false;
    bool m_refiling = false;
};

} // namespace OXTGui
