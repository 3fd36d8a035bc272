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

class QStandardItem;
class QWidget;

namespace OXTCore {
class COXTSubdivision;
class COXTSystem;
} // namespace OXTCore

namespace OXTGui {

class CArchiveTabWidget;

// The archive tab's codes tree: the codes request of the interval, the top,
// day and device rows it files the answers under, their widgets, the rows
// that go stale, and the subdivision combo's items.
class CArchiveTabCodesTree
{
public:
    explicit CArchiveTabCodesTree(CArchiveTabWidget &owner)
        : w(owner)
    {
    }

    // Requests and the codes tree.
    void sendCodesRequest(bool update);
    void buildCodesTree(bool update);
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
    // Whether the top and day rows are open and which of the three rows the
    // selected codes-model index is: {1, 2 or 3, true}, else {0, false}.
    void codesItemsViewState(QStandardItem *top, QStandardItem *day, QStandardItem *device,
                             const QModelIndex &selected, bool &topExpanded, bool &dayExpanded,
                             QPair<int, bool> &selection) const;
    QModelIndex selectedSourceIndex() const;
    void fillSubdivisions();
    void appendCodesTreeItems(OXTCore::COXTSubdivision *subdivision, QStandardItem *parent);

private:
    void showCodesInfoRows(QStandardItem *top, QStandardItem *dayRow, QStandardItem *deviceRow, bool expandTop,
                           bool expandDay, int selectMode);

    CArchiveTabWidget &w;
};

} // namespace OXTGui
