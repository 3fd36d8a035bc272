/*
 * Shows a connection's fields, clusters and wells as a three-column tree and lets the operator
 * edit them. Rows are built from the objects a CDirectoryReader gives, either all at once in
 * fillTree or singly when a notification names a new object. An edit runs the dialog or a question
 * and then sends a message; it does not touch the rows itself. The rows change when the connection
 * holder's signals come back, and their slots find the row by GUID. The context menu and the add
 * slots share m_emptySpace, which tells whether a new object goes to the top level or under the
 * selected row.
 */
#include "geoobjectstree.h"

#include <QAction>
#include <QCoreApplication>
#include <QItemSelection>
#include <QMenu>
#include <QStandardItemModel>
#include <QTreeView>

#include <cmath>

#include "connectionholder.h"
#include "directories/directoryaccess.h"
#include "directories/formaddchangegeoobject.h"
#include "model/changeinfo.h"
#include "model/geoobjectsholder.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/presentobjects.h"

namespace OXTGui {

using OXTClient::CClientConnectionHolder;
using OXTCore::COXTCluster;
using OXTCore::COXTField;
using OXTCore::COXTGeoObject;
using OXTCore::COXTGeoObjectsHolder;
using OXTCore::COXTWell;

namespace {

constexpr int kEditDirectoriesOperation = 19;

// Each point is wrapped on its own, so the role holds a plain QVariantList that pointsOf can read
// back.
QVariantList pointsVariant(const QList<QPointF> &points)
{
    QVariantList list;
    for (const QPointF &point : points)
        list.append(QVariant::fromValue(point));
    return list;
}

// Reverse of pointsVariant. A cell with no points stored gives an invalid variant, which toList
// turns into an empty list.
QList<QPointF> pointsOf(const QVariant &value)
{
    QList<QPointF> points;
    for (const QVariant &point : value.toList())
        points.append(point.toPointF());
    return points;
}

// Sets the text, the exact points and the sort key together, so they can't drift apart. The text
// is rounded, so code that needs the real values must read PointsRole and not parse the cell. The
// sort key is the text, and as plain strings "(10" comes before "(9".
void setCoordinatesCell(QStandardItem *item, const QList<QPointF> &points)
{
    const QString text = CGeoObjectsTree::coordinatesText(points);
    item->setText(text);
    item->setData(pointsVariant(points), PointsRole);
    item->setData(text, SortKeyRole);
}

// Compares point by point in order, so the same points in another order count as a change. The
// tolerance is absolute: coordinates 5e-13 apart are the same, 1e-9 apart are not. Two empty lists
// are the same.
bool samePoints(const QList<QPointF> &a, const QList<QPointF> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (std::fabs(a.at(i).x() - b.at(i).x()) > 1e-12 || std::fabs(a.at(i).y() - b.at(i).y()) > 1e-12)
            return false;
    }
    return true;
}

// The second argument of tr is a disambiguation, not a context: the translation is looked up in
// the QObject context. Without an entry there the source text is shown.
QString geoText(const char *text)
{
    return QObject::tr(text, "GeoObjectsTree");
}

// The item of the cell of the row the first-column item starts.
QStandardItem *cellOf(QStandardItemModel *model, QStandardItem *first, int column)
{
    // QStandardItem::parent() is null for a top-level item, although such rows are children of the
    // invisible root. Without this step the cells of top-level rows could not be reached.
    QStandardItem *parent = first->parent() ? first->parent() : model->invisibleRootItem();
    return parent->child(first->row(), column);
}

} // namespace

CGeoObjectsTree::CGeoObjectsTree(QTreeView *view, const QUuid &connectionGuid, QObject *parent)
    : CAbstractTree(view, connectionGuid, parent)
{
    // Without a view the action and menu lists stay empty, and action() and menu() then return
    // null.
    if (!view)
        return;
    // The texts stand in EAction order, because m_actions is indexed by those values below. A text
    // moved here without its enumerator would label another command.
    static const char *const texts[ActionCount] = {"Add field...",    "Change field...",   "Remove field",
                                                   "Add cluster...",  "Change cluster...", "Remove cluster",
                                                   "Add well...",     "Change well...",    "Remove well"};
    for (const char *text : texts)
        m_actions.append(new QAction(QCoreApplication::translate("Actions", text), this));
    connect(m_actions[ActionAddField], &QAction::triggered, this, &CGeoObjectsTree::slotAddField);
    connect(m_actions[ActionRemoveField], &QAction::triggered, this, &CGeoObjectsTree::slotRemoveField);
    connect(m_actions[ActionAddCluster], &QAction::triggered, this, &CGeoObjectsTree::slotAddCluster);
    connect(m_actions[ActionRemoveCluster], &QAction::triggered, this, &CGeoObjectsTree::slotRemoveCluster);
    connect(m_actions[ActionAddWell], &QAction::triggered, this, &CGeoObjectsTree::slotAddWell);
    connect(m_actions[ActionRemoveWell], &QAction::triggered, this, &CGeoObjectsTree::slotRemoveWell);
    // The three change actions share one slot, which tells them apart by sender().
    for (EAction change : {ActionChangeField, ActionChangeCluster, ActionChangeWell})
        connect(m_actions[change], &QAction::triggered, this, &CGeoObjectsTree::slotChangeTriggered);

    // One QAction sits in several menus: "Add well..." is in the empty-space, field and cluster
    // menus. Its slot therefore can't tell from the action where the click was, and reads
    // m_emptySpace and the selection instead.
    auto *add = new QMenu(view);
    add->addActions({m_actions[ActionAddField], m_actions[ActionAddCluster], m_actions[ActionAddWell]});
    auto *field = new QMenu(view);
    field->addAction(m_actions[ActionChangeField]);
    field->addSeparator();
    field->addActions({m_actions[ActionAddCluster], m_actions[ActionAddWell]});
    field->addSeparator();
    field->addAction(m_actions[ActionRemoveField]);
    auto *cluster = new QMenu(view);
    cluster->addAction(m_actions[ActionChangeCluster]);
    cluster->addSeparator();
    cluster->addAction(m_actions[ActionAddWell]);
    cluster->addSeparator();
    cluster->addAction(m_actions[ActionRemoveCluster]);
    auto *well = new QMenu(view);
    well->addAction(m_actions[ActionChangeWell]);
    well->addSeparator();
    well->addAction(m_actions[ActionRemoveWell]);
    // Must keep the order of EMenu, by which the context menu slot picks.
    m_menus = {add, field, cluster, well};

    // The holder is one instance for all connections, so each of these slots compares the
    // connection GUID before it touches a row.
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    connect(holder, &CClientConnectionHolder::signalConnectionAddedField, this, &CGeoObjectsTree::slotGetFieldFromServer);
    connect(holder, &CClientConnectionHolder::signalConnectionAddedCluster, this,
            &CGeoObjectsTree::slotGetClusterFromServer);
    connect(holder, &CClientConnectionHolder::signalConnectionAddedWell, this, &CGeoObjectsTree::slotGetWellFromServer);
    connect(holder, &CClientConnectionHolder::signalConnectionRemovedField, this,
            &CGeoObjectsTree::slotGetFieldForDeleteingFromServer);
    connect(holder, &CClientConnectionHolder::signalConnectionRemovedCluster, this,
            &CGeoObjectsTree::slotGetClusterForDeleteingFromServer);
    connect(holder, &CClientConnectionHolder::signalConnectionRemovedWell, this,
            &CGeoObjectsTree::slotGetWellForDeleteingFromServer);
    connect(holder, &CClientConnectionHolder::signalConnectionEditedCoordinatesOfGeoObject, this,
            &CGeoObjectsTree::slotGetEditedCoordinatesOfGeoObjectFromServer);
    connect(holder, &CClientConnectionHolder::signalConnectionChangedOXTObject, this,
            &CGeoObjectsTree::slotGetChangedOXTObjectFromServer);
    // The columns must exist before rows are filled in. Both calls are virtual, but from a
    // constructor they run this class's versions, even when a derived class overrides them.
    createModel();
    fillTree();
    view->sortByColumn(ColumnName, Qt::AscendingOrder);
}

// The menus are children of the view, which may be destroyed before this object. The QPointer is
// null in that case and the delete does nothing; otherwise the menus would stay on the view after
// the tree is gone. The actions are children of this object and go with it.
CGeoObjectsTree::~CGeoObjectsTree()
{
    for (const QPointer<QMenu> &menu : qAsConst(m_menus))
        delete menu.data();
}

void CGeoObjectsTree::createModel()
{
    if (isIncomplete())
        return;
    // Inserts columns each time it runs, so a second call on the same model would leave six
    // instead of three.
    model()->insertColumns(0, ColumnCount);
    model()->setHorizontalHeaderLabels({QObject::tr("Name", "DirectoriesConstants"),
                                        QObject::tr("Code", "DirectoriesConstants"),
                                        geoText("Geographic coordinates")});
}

// The separator comes from join, so it stands between points and not after the last: two points
// give one ";", one point gives none.
QString CGeoObjectsTree::coordinatesText(const QList<QPointF> &points)
{
    QStringList parts;
    for (const QPointF &point : points)
        parts.append(QStringLiteral("(%1:%2)").arg(coordinateText(point.x()), coordinateText(point.y())));
    return parts.join(QLatin1Char(';'));
}

// Builds a row that belongs to no model yet; the caller must hand it to appendRow, which passes
// the items to the model. The name item carries the GUID and is the item that lookups and edits
// start from.
QList<QStandardItem *> CGeoObjectsTree::makeGeoRow(const COXTGeoObject *object, ETypeOfGeoObjectItem kind)
{
    auto *name = new QStandardItem(object->name());
    name->setData(QVariant::fromValue(object->objectGuid()), GuidRole);
    name->setData(int(kind), KindRole);
    name->setData(object->name(), SortKeyRole);
    auto *code = new QStandardItem(object->code());
    // The key differs from the shown code, so whoever changes the code later must set both, as
    // slotGetChangedOXTObjectFromServer does.
    code->setData(codeSortKey(object->code()), SortKeyRole);
    auto *coordinates = new QStandardItem;
    setCoordinatesCell(coordinates, object->coordinates());
    const QList<QStandardItem *> row{name, code, coordinates};
    setRowNotEditable(row);
    // Gets only the row, so the kind must already be set on the name item.
    copyKindToRow(row);
    return row;
}

// A null parent means the top level. The model owns the items afterwards.
void CGeoObjectsTree::appendRow(QStandardItem *parent, const QList<QStandardItem *> &row)
{
    (parent ? parent : model()->invisibleRootItem())->appendRow(row);
}

void CGeoObjectsTree::addClusterChildren(QStandardItem *clusterItem, const COXTCluster *cluster)
{
    for (const COXTWell *well : OXTCore::presentObjects(cluster->wells()))
        appendRow(clusterItem, makeGeoRow(well, GeoItemWell));
}

// Builds the subtree of one field: its clusters, each with its own wells, and then the wells that
// hang directly on the field, as siblings of the clusters.
void CGeoObjectsTree::addFieldChildren(QStandardItem *fieldItem, const COXTField *field)
{
    for (const COXTCluster *cluster : OXTCore::presentObjects(field->clusters())) {
        const QList<QStandardItem *> row = makeGeoRow(cluster, GeoItemCluster);
        appendRow(fieldItem, row);
        addClusterChildren(row.first(), cluster);
    }
    for (const COXTWell *well : OXTCore::presentObjects(field->wells()))
        appendRow(fieldItem, makeGeoRow(well, GeoItemWell));
}

void CGeoObjectsTree::fillTree()
{
    if (isIncomplete())
        return;
    // Removes rows and does not call clear(), which would also drop the columns and headers set by
    // createModel. The old rows go before the holder is looked up, so without a holder the tree is
    // left empty.
    model()->removeRows(0, model()->rowCount());
    // The holder and its objects are used only while the reader is in scope. The rows keep copies
    // of names, codes, GUIDs and points, no pointers to the objects.
    CDirectoryReader reader(connectionGuid());
    const COXTGeoObjectsHolder *holder = reader.geoObjectsHolder();
    if (!holder)
        return;
    for (const COXTField *field : OXTCore::presentObjects(holder->fields())) {
        const QList<QStandardItem *> row = makeGeoRow(field, GeoItemField);
        appendRow(nullptr, row);
        addFieldChildren(row.first(), field);
    }
    // From here on come the objects without a parent: clusters outside a field, then wells outside
    // both. They stand at the top level beside the fields.
    for (const COXTCluster *cluster : OXTCore::presentObjects(holder->clusters())) {
        const QList<QStandardItem *> row = makeGeoRow(cluster, GeoItemCluster);
        appendRow(nullptr, row);
        addClusterChildren(row.first(), cluster);
    }
    for (const COXTWell *well : OXTCore::presentObjects(holder->wells()))
        appendRow(nullptr, makeGeoRow(well, GeoItemWell));
}

// The number in KindRole is the one makeGeoRow wrote, so it can be cast straight to this tree's
// enum: 2 is a cluster.
ETypeOfGeoObjectItem CGeoObjectsTree::geoKindAt(const QModelIndex &proxyIndex) const
{
    return ETypeOfGeoObjectItem(quint8(kindAt(proxyIndex)));
}

// ----------------------------------------------------------------- view

void CGeoObjectsTree::slotTreeViewContextMenuRequested(const QPoint &pos)
{
    if (isIncomplete())
        return;
    const QModelIndex index = view()->indexAt(pos);
    QMenu *chosen = nullptr;
    // m_emptySpace must be set before the menu opens, because the chosen action's slot runs inside
    // exec(). It keeps its value after the menu closes, until the next right click or a
    // "FromOutside" slot sets it again.
    if (index.isValid()) {
        m_emptySpace = false;
        switch (geoKindAt(index)) {
        case GeoItemField: chosen = m_menus.value(MenuField); break;
        case GeoItemCluster: chosen = m_menus.value(MenuCluster); break;
        case GeoItemWell: chosen = m_menus.value(MenuWell); break;
        default: break;
        }
    } else {
        m_emptySpace = true;
        chosen = m_menus.value(MenuAdd);
    }
    // indexAt and pos use viewport coordinates, so the viewport does the mapping; the view itself
    // would be off by the header's height.
    if (chosen)
        chosen->exec(view()->viewport()->mapToGlobal(pos));
}

// Passes the clicked index on, so the dialog opens with the focus on the field of the clicked
// column. The object changed is still the selected one, and changeGeoObject checks that its kind
// fits.
void CGeoObjectsTree::slotTreeViewDoubleClicked(const QModelIndex &proxyIndex)
{
    if (isIncomplete())
        return;
    switch (geoKindAt(proxyIndex)) {
    case GeoItemField: changeGeoObject(CFormAddChangeGeoObject::KindField, geoText("Change field"), proxyIndex); break;
    case GeoItemCluster:
        changeGeoObject(CFormAddChangeGeoObject::KindCluster, geoText("Change cluster"), proxyIndex);
        break;
    case GeoItemWell: changeGeoObject(CFormAddChangeGeoObject::KindWell, geoText("Change well"), proxyIndex); break;
    default: break;
    }
}

void CGeoObjectsTree::slotTreeViewSelectionChanged(const QItemSelection &selected, const QItemSelection &)
{
    // selectionKind fills in the base class's enum; the number is then recast to this tree's kinds
    // for the signal.
    ETypeOfStuffItem kind = StuffItemNone;
    if (selectionKind(selected, kind))
        emit signalChangeTreeSelection(ETypeOfGeoObjectItem(quint8(kind)));
}

// ---------------------------------------------------------------- edits

void CGeoObjectsTree::slotAddField()
{
    if (isIncomplete())
        return;
    CFormAddChangeGeoObject dialog(connectionGuid(), CFormAddChangeGeoObject::KindField, view(),
                                   Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(geoText("Add field"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Created only after the dialog is accepted, so a cancelled dialog leaves no object to free.
    // The same holds for clusters and wells.
    auto *field = newOutgoingObject<COXTField>();
    field->setName(dialog.getName());
    field->setCode(dialog.getCode());
    field->setCoordinates(dialog.getCoordinates());
    sendToService(connectionGuid(), OXTCore::createAddFieldMessage(field));
}

// For callers other than the context menu: no click has set m_emptySpace, so it is derived from
// the selection. With nothing selected the cluster goes to the top level.
void CGeoObjectsTree::slotAddClusterFromOutside()
{
    m_emptySpace = !selectedItem().first;
    slotAddCluster();
}

void CGeoObjectsTree::slotAddCluster()
{
    if (isIncomplete())
        return;
    // A null GUID stands for a cluster outside a field. Among the row menus only the field's
    // offers this action. The same parent goes to the dialog and into the message.
    const QUuid parent = m_emptySpace ? QUuid() : selectedItem().second;
    CFormAddChangeGeoObject dialog(connectionGuid(), CFormAddChangeGeoObject::KindCluster, view(),
                                   Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(geoText("Add cluster"));
    dialog.parentFieldGuid = parent;
    if (dialog.exec() != QDialog::Accepted)
        return;
    auto *cluster = newOutgoingObject<COXTCluster>();
    cluster->setName(dialog.getName());
    cluster->setCode(dialog.getCode());
    cluster->setCoordinates(dialog.getCoordinates());
    sendToService(connectionGuid(), OXTCore::createAddClusterMessage(cluster, parent));
}

// Derives the flag as slotAddClusterFromOutside does. With a well selected, slotAddWell then
// returns without a dialog, since a well can't hold another.
void CGeoObjectsTree::slotAddWellFromOutside()
{
    m_emptySpace = !selectedItem().first;
    slotAddWell();
}

// The message names only the direct parent and its kind, 0 for a field and 1 for a cluster, while
// the dialog gets the whole path. For cluster C in field F, parent is C, parentKind is 1, and the
// dialog receives both F and C. On empty space the GUIDs stay null and the kind stays 0.
void CGeoObjectsTree::slotAddWell()
{
    if (isIncomplete())
        return;
    QUuid parent;
    quint8 parentKind = 0;
    QUuid parentField;
    QUuid parentCluster;
    if (!m_emptySpace) {
        const QPair<QStandardItem *, QUuid> selected = selectedItem();
        // The flag says a row was meant but none is selected; stopping here keeps the well from
        // landing at the top level by accident.
        if (!selected.first)
            return;
        const int kind = selected.first->data(KindRole).toInt();
        if (kind == GeoItemField) {
            parent = selected.second;
            parentField = parent;
        } else if (kind == GeoItemCluster) {
            parent = selected.second;
            parentKind = 1;
            parentCluster = parent;
            parentField = parentGuid(selected.first);
        } else {
            return;
        }
    }
    CFormAddChangeGeoObject dialog(connectionGuid(), CFormAddChangeGeoObject::KindWell, view(),
                                   Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(geoText("Add well"));
    dialog.parentFieldGuid = parentField;
    dialog.parentClusterGuid = parentCluster;
    if (dialog.exec() != QDialog::Accepted)
        return;
    auto *well = newOutgoingObject<COXTWell>();
    well->setName(dialog.getName());
    well->setCode(dialog.getCode());
    well->setCoordinates(dialog.getCoordinates());
    sendToService(connectionGuid(), OXTCore::createAddWellMessage(well, parent, parentKind));
}

// Works only when an action's signal calls it: a plain call has no sender to match and changes
// nothing.
void CGeoObjectsTree::slotChangeTriggered()
{
    if (sender() == m_actions.value(ActionChangeField))
        slotChangeField();
    else if (sender() == m_actions.value(ActionChangeCluster))
        slotChangeCluster();
    else if (sender() == m_actions.value(ActionChangeWell))
        slotChangeWell();
}

void CGeoObjectsTree::slotChangeField()
{
    // The invalid index means no cell was clicked, so the dialog starts on the name.
    changeGeoObject(CFormAddChangeGeoObject::KindField, geoText("Change field"), QModelIndex());
}

void CGeoObjectsTree::slotChangeCluster()
{
    changeGeoObject(CFormAddChangeGeoObject::KindCluster, geoText("Change cluster"), QModelIndex());
}

void CGeoObjectsTree::slotChangeWell()
{
    changeGeoObject(CFormAddChangeGeoObject::KindWell, geoText("Change well"), QModelIndex());
}

// Changes the selected object and sends only what differs. geoKind is the dialog's numbering, one
// below the row kinds: a cluster is 1 here and 2 in KindRole, hence the "+ 1" in the check.
void CGeoObjectsTree::changeGeoObject(int geoKind, const QString &title, const QModelIndex &clicked)
{
    if (isIncomplete())
        return;
    const QPair<QStandardItem *, QUuid> selected = selectedItem();
    QStandardItem *first = selected.first;
    // The row must be of the kind being changed: another kind's GUID would
    // reach the service under the wrong class.
    if (!first || first->data(KindRole).toInt() != geoKind + 1)
        return;
    // The old values are copied before the dialog runs, because notifications can alter or remove
    // the row while it is open. After exec() the item pointer must not be used, only these copies
    // and the GUID. A value the operator left alone is not sent, even if someone else changed it
    // meanwhile.
    const QString oldName = first->text();
    const QString oldCode = cellOf(model(), first, ColumnCode)->text();
    const QList<QPointF> oldPoints = pointsOf(cellOf(model(), first, ColumnCoordinates)->data(PointsRole));

    CFormAddChangeGeoObject dialog(connectionGuid(), geoKind, view(), Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(title);
    dialog.setName(oldName);
    dialog.setCode(oldCode);
    dialog.setCoordinates(oldPoints);
    // The dialog needs the object's place in the tree. For a well in a cluster that is two steps:
    // the cluster is the parent of the well's row, the field the parent of the cluster's row. A
    // top-level well leaves both GUIDs unset.
    QStandardItem *parent = first->parent();
    const int parentKind = parent ? parent->data(KindRole).toInt() : GeoItemNone;
    if (geoKind == CFormAddChangeGeoObject::KindCluster) {
        dialog.parentFieldGuid = parentGuid(first);
    } else if (geoKind == CFormAddChangeGeoObject::KindWell) {
        if (parentKind == GeoItemField) {
            dialog.parentFieldGuid = parentGuid(first);
        } else if (parentKind == GeoItemCluster) {
            dialog.parentClusterGuid = parentGuid(first);
            dialog.parentFieldGuid = parentGuid(parent);
        }
    }
    // -1 matches no column, so a change started from a menu puts the focus on the name.
    const int column = clicked.isValid() ? clicked.column() : -1;
    dialog.setFocusField(column == ColumnCode ? CFormAddChangeGeoObject::FieldCode
                         : column == ColumnCoordinates ? CFormAddChangeGeoObject::FieldCoordinates
                                                       : CFormAddChangeGeoObject::FieldName);
    if (dialog.exec() != QDialog::Accepted)
        return;

    const QUuid objectGuid = selected.second;
    // The type matters as well as the number: slotGetChangedOXTObjectFromServer takes the kind
    // only from a variant of type UChar, and an int would be ignored there.
    const QVariant kindInfo = QVariant::fromValue(quint8(geoKind));
    // Name and code travel in one message with an entry for each that changed, so it holds none,
    // one or two.
    OXTCore::COXTMessage *change = OXTCore::createChangeMessage(OXTCore::RouteToAllClients, kEditDirectoriesOperation);
    if (dialog.getName() != oldName)
        change->appendObject(new OXTCore::COXTChangeInfo(objectGuid, int(COXTGeoObject::ClassID), COXTGeoObject::NamePropertyId,
                                                         dialog.getName(), kindInfo));
    if (dialog.getCode() != oldCode)
        change->appendObject(new OXTCore::COXTChangeInfo(objectGuid, int(COXTGeoObject::ClassID), COXTGeoObject::CodePropertyId,
                                                         dialog.getCode(), kindInfo));
    // With no entries nothing is sent, so the message still belongs to this method and is deleted.
    if (change->objectCount() > 0)
        sendToService(connectionGuid(), change);
    else
        delete change;
    // Points go in a message of their own. Renaming and moving a well sends two messages; moving
    // it alone sends just this one.
    const QList<QPointF> newPoints = dialog.getCoordinates();
    if (!samePoints(oldPoints, newPoints))
        sendToService(connectionGuid(),
                      OXTCore::createSetGeoObjectCoordinatesMessage(objectGuid, newPoints, quint8(geoKind)));
}

void CGeoObjectsTree::slotRemoveField()
{
    removeGeoObject(GeoItemField);
}

void CGeoObjectsTree::slotRemoveCluster()
{
    removeGeoObject(GeoItemCluster);
}

void CGeoObjectsTree::slotRemoveWell()
{
    removeGeoObject(GeoItemWell);
}

// Takes the row kind, so it compares with KindRole directly, without the offset changeGeoObject
// needs.
void CGeoObjectsTree::removeGeoObject(ETypeOfGeoObjectItem kind)
{
    if (isIncomplete())
        return;
    const QString question =
        kind == GeoItemField ? geoText("Do you really want to remove this field? All child elements will be removed also!")
        : kind == GeoItemCluster
            ? geoText("Do you really want to remove this cluster? All child elements will be removed also!")
            : geoText("Do you really want to remove this well?");
    if (!confirmDirectoryRemoval(view(), question))
        return;
    // Read after the question and not before, since the row may have gone or the selection moved
    // while the operator was deciding. An item fetched earlier could be dangling by now.
    const QPair<QStandardItem *, QUuid> selected = selectedItem();
    // Only a row of that kind: a field's GUID sent as a well's removes nothing
    // the operator meant.
    if (!selected.first || selected.first->data(KindRole).toInt() != kind)
        return;
    const QUuid parent = parentGuid(selected.first);
    OXTCore::COXTMessage *message = nullptr;
    if (kind == GeoItemField) {
        message = OXTCore::createRemoveFieldMessage(selected.second);
    } else if (kind == GeoItemCluster) {
        message = OXTCore::createRemoveClusterMessage(selected.second, parent);
    } else {
        // Same coding as in slotAddWell: 1 for a well in a cluster, 0 for one in a field or at the
        // top level, where parentItem is null.
        const QStandardItem *parentItem = selected.first->parent();
        const quint8 parentKind = parentItem && parentItem->data(KindRole).toInt() == GeoItemCluster ? 1 : 0;
        message = OXTCore::createRemoveWellMessage(selected.second, parent, parentKind);
    }
    sendToService(connectionGuid(), message);
}

// -------------------------------------------------------- notifications

void CGeoObjectsTree::slotGetFieldFromServer(const QUuid &connectionGuid, const QUuid &fieldGuid)
{
    // The findItem test keeps a repeated notification, or one for an object fillTree has already
    // shown, from adding a second row.
    if (isIncomplete() || connectionGuid != this->connectionGuid() || findItem(fieldGuid))
        return;
    CDirectoryReader reader(connectionGuid);
    const COXTGeoObjectsHolder *holder = reader.geoObjectsHolder();
    // Adds the field's row alone; clusters and wells under it are appended by their own slots.
    if (const COXTField *field = holder ? holder->findField(fieldGuid) : nullptr)
        appendRow(nullptr, makeGeoRow(field, GeoItemField));
}

void CGeoObjectsTree::slotGetClusterFromServer(const QUuid &connectionGuid, const QUuid &clusterGuid,
                                               const QUuid &fieldGuid)
{
    if (isIncomplete() || connectionGuid != this->connectionGuid() || findItem(clusterGuid))
        return;
    // A null field GUID means a top-level cluster. A field that is named but has no row is another
    // case: the cluster is skipped, because at the top level it would look as if it had no field.
    QStandardItem *parent = fieldGuid.isNull() ? nullptr : findItem(fieldGuid);
    if (!fieldGuid.isNull() && !parent)
        return;
    CDirectoryReader reader(connectionGuid);
    const COXTGeoObjectsHolder *holder = reader.geoObjectsHolder();
    if (const COXTCluster *cluster = holder ? holder->findCluster(clusterGuid) : nullptr)
        appendRow(parent, makeGeoRow(cluster, GeoItemCluster));
}

void CGeoObjectsTree::slotGetWellFromServer(const QUuid &connectionGuid, const QUuid &wellGuid,
                                            const QUuid &parentGuid)
{
    if (isIncomplete() || connectionGuid != this->connectionGuid() || findItem(wellGuid))
        return;
    // The parent may be a field or a cluster; the lookup goes by GUID alone, so the kind isn't
    // needed. The parameter hides the method parentGuid() in this slot.
    QStandardItem *parent = parentGuid.isNull() ? nullptr : findItem(parentGuid);
    if (!parentGuid.isNull() && !parent)
        return;
    CDirectoryReader reader(connectionGuid);
    const COXTGeoObjectsHolder *holder = reader.geoObjectsHolder();
    if (const COXTWell *well = holder ? holder->findWell(wellGuid) : nullptr)
        appendRow(parent, makeGeoRow(well, GeoItemWell));
}

// The GUID is enough to find the row, so the code is not used. The cluster and well slots likewise
// ignore their code and parent arguments.
void CGeoObjectsTree::slotGetFieldForDeleteingFromServer(const QUuid &connectionGuid, const QUuid &fieldGuid,
                                                         const QString &)
{
    if (!isIncomplete() && connectionGuid == this->connectionGuid())
        removeItem(fieldGuid);
}

void CGeoObjectsTree::slotGetClusterForDeleteingFromServer(const QUuid &connectionGuid, const QUuid &clusterGuid,
                                                           const QString &, const QUuid &)
{
    if (!isIncomplete() && connectionGuid == this->connectionGuid())
        removeItem(clusterGuid);
}

void CGeoObjectsTree::slotGetWellForDeleteingFromServer(const QUuid &connectionGuid, const QUuid &wellGuid,
                                                        const QString &, const QUuid &, const QUuid &)
{
    if (!isIncomplete() && connectionGuid == this->connectionGuid())
        removeItem(wellGuid);
}

void CGeoObjectsTree::slotGetEditedCoordinatesOfGeoObjectFromServer(const QUuid &connectionGuid,
                                                                    const QUuid &objectGuid,
                                                                    const QList<QPointF> &points)
{
    if (isIncomplete() || connectionGuid != this->connectionGuid())
        return;
    // The points come with the signal, so no reader is needed. An object without a row is ignored.
    if (QStandardItem *first = findItem(objectGuid)) {
        if (QStandardItem *cell = cellOf(model(), first, ColumnCoordinates))
            setCoordinatesCell(cell, points);
    }
}

// Refreshes a name or code cell after a change. The signal serves other classes and properties
// too, so the checks first narrow it to geo-objects, to a kind of the expected type, and to these
// two properties.
void CGeoObjectsTree::slotGetChangedOXTObjectFromServer(const QUuid &connectionGuid, const QUuid &objectGuid,
                                                        uint baseClassId, uint offset, const QVariant &additionalInfo,
                                                        const QVariant &)
{
    if (isIncomplete() || connectionGuid != this->connectionGuid() || baseClassId != uint(int(COXTGeoObject::ClassID)))
        return;
    if (additionalInfo.userType() != QMetaType::UChar)
        return;
    if (offset != uint(COXTGeoObject::NamePropertyId) && offset != uint(COXTGeoObject::CodePropertyId))
        return;
    // The dialog's numbering again, as changeGeoObject sent it: 0 field, 1 cluster, 2 well. It
    // decides which lookup is used.
    const int geoKind = additionalInfo.value<quint8>();
    CDirectoryReader reader(connectionGuid);
    const COXTGeoObjectsHolder *holder = reader.geoObjectsHolder();
    if (!holder)
        return;
    // The new value is read from the object and not from the signal, so the row shows what the
    // holder has now.
    const COXTGeoObject *object = nullptr;
    switch (geoKind) {
    case CFormAddChangeGeoObject::KindField: object = holder->findField(objectGuid); break;
    case CFormAddChangeGeoObject::KindCluster: object = holder->findCluster(objectGuid); break;
    case CFormAddChangeGeoObject::KindWell: object = holder->findWell(objectGuid); break;
    default: return;
    }
    QStandardItem *first = object ? findItem(objectGuid) : nullptr;
    if (!first)
        return;
    // Text and sort key change together, otherwise the row would keep sorting by its old name. The
    // other branch can only be the code, since other properties were turned away above.
    if (offset == uint(COXTGeoObject::NamePropertyId)) {
        first->setText(object->name());
        first->setData(object->name(), SortKeyRole);
    } else if (QStandardItem *code = cellOf(model(), first, ColumnCode)) {
        code->setText(object->code());
        code->setData(codeSortKey(object->code()), SortKeyRole);
    }
}

} // namespace OXTGui
