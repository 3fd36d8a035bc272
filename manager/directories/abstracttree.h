#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTreeView>
#include <QUuid>

#include "directories/directoriestypes.h"

class QItemSelection;
class QModelIndex;
class QPoint;
class QStandardItem;
class QStandardItemModel;

namespace OXTGui {

class CDirectoriesSortFilterProxyModel;

// The common base of the directory trees: it puts its own item model and the
// directory sort proxy behind a tree view of the window, remembers the server
// connection it shows and finds, builds and removes rows for its subclasses.
// It reacts to the view only while it has a connection. Its columns widen to
// the longest name or code in sight.
class CAbstractTree : public QObject
{
    Q_OBJECT

public:
    CAbstractTree(QTreeView *view, const QUuid &connectionGuid, QObject *parent = nullptr);
    ~CAbstractTree() override;

    QUuid connectionGuid() const { return m_connectionGuid; }
    void setConnectionGuid(const QUuid &connectionGuid);

    // Empties the model and rebuilds it from the connection's mirror.
    virtual void fillTree() = 0;
    // The columns and their header items.
    virtual void createModel() = 0;

    QTreeView *view() const { return m_view; }
    QStandardItemModel *model() const { return m_model; }
    CDirectoriesSortFilterProxyModel *proxy() const { return m_proxy; }

    // The first-column item holding that GUID, at any depth; null when none.
    QStandardItem *findItem(const QUuid &guid) const;
    // The GUID of the item's parent; null for a top-level item.
    static QUuid parentGuid(const QStandardItem *item);
    // The first-column item of the selected row and its GUID; both null when
    // nothing is selected.
    QPair<QStandardItem *, QUuid> selectedItem() const;
    // Removes the row holding that GUID, with everything below it.
    void removeItem(const QUuid &guid);
    // [first, empty, empty], not editable, every item of the first's kind.
    static QList<QStandardItem *> makeRow(QStandardItem *first);
    static void setRowNotEditable(const QList<QStandardItem *> &row);
    // Gives every item of the row the first item's kind, so that a click on
    // any column sees it.
    static void copyKindToRow(const QList<QStandardItem *> &row);
    // The kind of the source item behind a proxy index; 0 for none.
    ETypeOfStuffItem kindAt(const QModelIndex &proxyIndex) const;
    QStandardItem *sourceItem(const QModelIndex &proxyIndex) const;
    // What a selection change reports: 0 when nothing is selected, else the
    // kind of the first selected row; false when there is nothing to report.
    bool selectionKind(const QItemSelection &selected, ETypeOfStuffItem &kind) const;
    // The view, the model or the proxy is missing: every operation does nothing.
    bool isIncomplete() const;

public slots:
    virtual void slotTreeViewContextMenuRequested(const QPoint &pos) = 0;
    virtual void slotTreeViewDoubleClicked(const QModelIndex &proxyIndex) = 0;
    virtual void slotTreeViewSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected) = 0;

private:
    void connectView();
    void disconnectView();
    void keepNamesWhole();
    void fitNames();

    QPointer<QTreeView> m_view;
    QUuid m_connectionGuid;
    QStandardItemModel *m_model = nullptr;
    CDirectoriesSortFilterProxyModel *m_proxy = nullptr;
    QList<QMetaObject::Connection> m_viewConnections;
    bool m_namesFitPending = false;
};

} // namespace OXTGui
