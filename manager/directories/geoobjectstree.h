/*
 * Declares the tree of geo-objects and the numbers its parts agree on. The constructor sets up
 * actions, menus and subscriptions and fills the model. After that the add, change and remove
 * slots send requests, and the slots ending in "FromServer" bring the rows up to date. Both groups
 * address objects by GUID and row kind.
 */
#pragma once

#include <QList>
#include <QMenu>
#include <QPointF>
#include <QPointer>
#include <QVariant>

#include "directories/abstracttree.h"

class QAction;

namespace OXTCore {
class COXTGeoObject;
class COXTField;
class COXTCluster;
}

namespace OXTGui {

// The kind of a row of the geo-objects tree; 0 when nothing is selected.
enum ETypeOfGeoObjectItem : quint8 {
    // These numbers are stored in KindRole and compared there as ints. The geo-object dialog
    // counts its kinds from 0, one lower, so a value must not pass between the two without the
    // shift.
    GeoItemNone = 0,
    GeoItemField = 1,
    GeoItemCluster = 2,
    GeoItemWell = 3,
};

// The fields, clusters and wells of one connection with their codes and
// points. The operator adds, changes and removes them through the geo-object
// dialog; every edit goes to the service, and the rows follow its
// notifications.
class CGeoObjectsTree : public CAbstractTree
{
    Q_OBJECT

public:
    // ColumnCount must stay last, as createModel inserts that many columns. The order also fixes
    // the order of items in makeGeoRow.
    enum EColumn { ColumnName, ColumnCode, ColumnCoordinates, ColumnCount };
    // Indexes into m_actions; the constructor's text table follows the same order and takes its
    // size from ActionCount.
    enum EAction { ActionAddField, ActionChangeField, ActionRemoveField, ActionAddCluster, ActionChangeCluster,
                   ActionRemoveCluster, ActionAddWell, ActionChangeWell, ActionRemoveWell, ActionCount };
    enum EMenu { MenuAdd, MenuField, MenuCluster, MenuWell, MenuCount };

    CGeoObjectsTree(QTreeView *view, const QUuid &connectionGuid, QObject *parent = nullptr);
    ~CGeoObjectsTree() override;

    void fillTree() override;
    void createModel() override;

    // value() gives null for an index outside the list, so callers must expect null from a tree
    // built without a view.
    QAction *action(EAction which) const { return m_actions.value(which); }
    QMenu *menu(EMenu which) const { return m_menus.value(which); }
    bool emptySpaceFlag() const { return m_emptySpace; }

    // "(x°:y°);(x°:y°)" with six significant digits; empty without points.
    static QString coordinatesText(const QList<QPointF> &points);
    // The three items of the object's row, of the kind.
    static QList<QStandardItem *> makeGeoRow(const OXTCore::COXTGeoObject *object, ETypeOfGeoObjectItem kind);

signals:
    // Carries the row kind as a number of this enum, recast from the base class's kind.
    void signalChangeTreeSelection(OXTGui::ETypeOfGeoObjectItem typeOfGeoObjectItem);

public slots:
    void slotAddField();
    void slotChangeField();
    void slotRemoveField();
    void slotAddCluster();
    void slotAddClusterFromOutside();
    void slotChangeCluster();
    void slotRemoveCluster();
    void slotAddWell();
    void slotAddWellFromOutside();
    void slotChangeWell();
    void slotRemoveWell();
    void slotChangeTriggered();

    void slotGetFieldFromServer(const QUuid &connectionGuid, const QUuid &fieldGuid);
    void slotGetClusterFromServer(const QUuid &connectionGuid, const QUuid &clusterGuid, const QUuid &fieldGuid);
    void slotGetWellFromServer(const QUuid &connectionGuid, const QUuid &wellGuid, const QUuid &parentGuid);
    void slotGetFieldForDeleteingFromServer(const QUuid &connectionGuid, const QUuid &fieldGuid, const QString &code);
    void slotGetClusterForDeleteingFromServer(const QUuid &connectionGuid, const QUuid &clusterGuid,
                                              const QString &code, const QUuid &fieldGuid);
    void slotGetWellForDeleteingFromServer(const QUuid &connectionGuid, const QUuid &wellGuid, const QString &code,
                                           const QUuid &fieldGuid, const QUuid &clusterGuid);
    void slotGetEditedCoordinatesOfGeoObjectFromServer(const QUuid &connectionGuid, const QUuid &objectGuid,
                                                       const QList<QPointF> &points);
    void slotGetChangedOXTObjectFromServer(const QUuid &connectionGuid, const QUuid &objectGuid, uint baseClassId,
                                           uint offset, const QVariant &additionalInfo, const QVariant &oldValue);

    void slotTreeViewContextMenuRequested(const QPoint &pos) override;
    void slotTreeViewDoubleClicked(const QModelIndex &proxyIndex) override;
    void slotTreeViewSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    void addFieldChildren(QStandardItem *fieldItem, const OXTCore::COXTField *field);
    void addClusterChildren(QStandardItem *clusterItem, const OXTCore::COXTCluster *cluster);
    // clicked only picks the dialog's starting field and may be invalid; the object itself comes
    // from the selection.
    void changeGeoObject(int geoKind, const QString &title, const QModelIndex &clicked);
    void removeGeoObject(ETypeOfGeoObjectItem kind);
    void appendRow(QStandardItem *parent, const QList<QStandardItem *> &row);
    ETypeOfGeoObjectItem geoKindAt(const QModelIndex &proxyIndex) const;

    QList<QAction *> m_actions;
    // Guarded pointers, because the view owns the menus and may delete them first.
    QList<QPointer<QMenu>> m_menus;
    // True when the last right click hit no row. The cluster and well add slots then use no
    // parent; adding a field doesn't look at it.
    bool m_emptySpace = false;
};

} // namespace OXTGui

// Lets a QVariant hold the enum. The macro has to stand outside the namespaces, after the full
// enum definition.
Q_DECLARE_METATYPE(OXTGui::ETypeOfGeoObjectItem)
