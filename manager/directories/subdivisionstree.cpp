/*
 * Shows the subdivisions of one connection as a tree, each with a group of brigades and a group of
 * works, and turns menu choices and double clicks into messages to the service. A user action
 * reads the selected row, runs a dialog or a question and sends a message; it does not touch the
 * rows itself. Rows follow the signals of the connection holder: additions and changes read the
 * object again through CDirectoryReader, removals go by guid. Moving a brigade or work is a copy
 * whose original is removed once the copy's arrival is signalled, with m_pendingMoves keeping the
 * state in between.
 */
#include "subdivisionstree.h"

#include <QAction>
#include <QCoreApplication>
#include <QFont>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QMenu>
#include <QStandardItemModel>
#include <QTreeView>

#include "clientconnection.h"
#include "connectionholder.h"
#include "directories/directoryaccess.h"
#include "directories/formaddchangestuff.h"
#include "model/accountholder.h"
#include "model/changeinfo.h"
#include "model/interactionaccountregistry.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/presentobjects.h"
#include "model/stuff.h"
#include "model/system.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTCore::COXTBrigade;
using OXTCore::COXTStuffHolder;
using OXTCore::COXTSubdivision;
using OXTCore::COXTWork;

namespace {

// Goes into the change messages of both slotChangeSubdivision() and changePart(), so a rename and
// an edit of a brigade or work travel under the same operation number.
constexpr int kEditDirectoriesOperation = 19;

// Serves as the label of the group and as the key by which groupItem() finds it again, so creation
// and lookup must both take the text from here.
QString brigadesText()
{
    return QObject::tr("Brigades", "SubdivisionsTree");
}

// Must differ from brigadesText() in every translation, because groupItem() tells the two groups
// apart by their text alone.
QString worksText()
{
    return QObject::tr("Works", "SubdivisionsTree");
}

QStandardItem *kindItem(const QString &text, ETypeOfStuffItem kind, const QVariant &sortKey)
{
    auto *item = new QStandardItem(text);
    item->setData(int(kind), KindRole);
    // An invalid key leaves SortKeyRole unset instead of storing an empty value there.
    if (sortKey.isValid())
        item->setData(sortKey, SortKeyRole);
    return item;
}

// Text and sort key are replaced together; a new text with the old key would leave the row sorted
// by a value it no longer shows. A null item is accepted because cellOf() returns null for a cell
// that does not exist.
void setCell(QStandardItem *item, const QString &text, const QVariant &sortKey)
{
    if (!item)
        return;
    item->setText(text);
    item->setData(sortKey, SortKeyRole);
}

// Builds the three cells of a brigade or work in column order. The third text and its key are
// separate arguments because a work shows its minutes as text but sorts them as a number.
QList<QStandardItem *> partRow(const QUuid &guid, ETypeOfStuffItem kind, const QString &name, const QString &code,
                               const QString &third, const QVariant &thirdKey)
{
    QStandardItem *first = kindItem(name, kind, name);
    // Only the first cell carries the guid. The other cells of the row are reached from it through
    // cellOf().
    first->setData(QVariant::fromValue(guid), GuidRole);
    QList<QStandardItem *> row{first, kindItem(code, kind, codeSortKey(code)), kindItem(third, kind, thirdKey)};
    CAbstractTree::setRowNotEditable(row);
    CAbstractTree::copyKindToRow(row);
    return row;
}

// A text read as a decimal number of minutes; 0 when it is none.
quint32 minutesOf(const QString &text)
{
    bool ok = false;
    // The whole text must be a number: "45" gives 45, while "45 min", "4.5", "-5" and an empty
    // text fail the conversion and give 0.
    const uint minutes = text.toUInt(&ok, 10);
    return ok ? minutes : 0;
}

// Every brigade of the subtree (the subdivision and all below it).
QList<const COXTBrigade *> brigadesOfSubtree(const COXTSubdivision *subdivision)
{
    // Collects borrowed pointers: the brigades stay with their subdivisions, and the caller must
    // not delete them or keep the list beyond its use of the directory. A null subdivision gives
    // an empty list.
    QList<const COXTBrigade *> brigades;
    if (!subdivision)
        return brigades;
    // The list holds only what lies below the subdivision, so the subdivision itself is put in
    // front. The const_cast merely fits the element type of the list; the loop reads through const
    // pointers.
    QList<COXTSubdivision *> subtree = subdivision->allSubdivisions();
    subtree.prepend(const_cast<COXTSubdivision *>(subdivision));
    for (const COXTSubdivision *each : qAsConst(subtree)) {
        for (const COXTBrigade *brigade : OXTCore::presentObjects(each->brigades()))
            brigades.append(brigade);
    }
    return brigades;
}

} // namespace

CSubdivisionsTree::CSubdivisionsTree(QTreeView *view, const QUuid &connectionGuid, QObject *parent)
    : CAbstractTree(view, connectionGuid, parent)
{
    // Without a view there is nothing to attach menus or rows to, so no action, connection or
    // model content is set up.
    if (!view)
        return;
    // The entries follow the order of the action enumeration, and handlers[] below must keep the
    // same order, since one index picks both the text and the slot. QT_TRANSLATE_NOOP only marks
    // the texts; the loop translates them in the same "Actions" context.
    static const char *const texts[ActionCount] = {
        QT_TRANSLATE_NOOP("Actions", "Add subdivsion..."), QT_TRANSLATE_NOOP("Actions", "Change subdivsion..."),
        QT_TRANSLATE_NOOP("Actions", "Move subdivsion"), QT_TRANSLATE_NOOP("Actions", "Remove subdivsion"),
        QT_TRANSLATE_NOOP("Actions", "Add brigade..."), QT_TRANSLATE_NOOP("Actions", "Change brigade..."),
        QT_TRANSLATE_NOOP("Actions", "Copy brigade..."), QT_TRANSLATE_NOOP("Actions", "Move brigade..."),
        QT_TRANSLATE_NOOP("Actions", "Remove brigade"), QT_TRANSLATE_NOOP("Actions", "Add work..."),
        QT_TRANSLATE_NOOP("Actions", "Change work..."), QT_TRANSLATE_NOOP("Actions", "Copy work..."),
        QT_TRANSLATE_NOOP("Actions", "Move work..."), QT_TRANSLATE_NOOP("Actions", "Remove work")};
    using Slot = void (CSubdivisionsTree::*)();
    // The three change actions share slotChangeTriggered(), which finds out from sender() which of
    // them was chosen.
    static const Slot handlers[ActionCount] = {
        &CSubdivisionsTree::slotAddSubdivision, &CSubdivisionsTree::slotChangeTriggered,
        &CSubdivisionsTree::slotMoveSubdivision, &CSubdivisionsTree::slotRemoveSubdivision,
        &CSubdivisionsTree::slotAddBrigade, &CSubdivisionsTree::slotChangeTriggered,
        &CSubdivisionsTree::slotCopyBrigade, &CSubdivisionsTree::slotMoveBrigade,
        &CSubdivisionsTree::slotRemoveBrigade, &CSubdivisionsTree::slotAddWork,
        &CSubdivisionsTree::slotChangeTriggered, &CSubdivisionsTree::slotCopyWork,
        &CSubdivisionsTree::slotMoveWork, &CSubdivisionsTree::slotRemoveWork};
    for (int which = 0; which < ActionCount; ++which) {
        // The tree is the parent of the actions, so they are destroyed with it and need no delete
        // in the destructor.
        m_actions[which] = new QAction(QCoreApplication::translate("Actions", texts[which]), this);
        connect(m_actions[which], &QAction::triggered, this, handlers[which]);
    }
    // Each menu: its actions, a separator before the last (the removal).
    const int firsts[MenuCount + 1] = {ActionAddSubdivision, ActionAddBrigade, ActionAddWork, ActionCount};
    // The extra last entry of firsts[] closes the range of the last menu. In the order of texts[],
    // the brigade menu takes entries 4 to 8 and gets its separator before 8. A new action must
    // therefore be placed inside the range of its menu, with the removal kept last.
    for (int menu = 0; menu < MenuCount; ++menu) {
        m_menus[menu] = new QMenu(view);
        for (int which = firsts[menu]; which < firsts[menu + 1]; ++which) {
            if (which == firsts[menu + 1] - 1)
                m_menus[menu]->addSeparator();
            m_menus[menu]->addAction(m_actions[which]);
        }
    }

    // The holder signals for its connections in general, so each connected slot compares the
    // connection guid with the one of this tree and drops the rest.
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    connect(holder, &CClientConnectionHolder::signalConnectionAddedSubdivision, this,
            &CSubdivisionsTree::slotGetSubdivisionFromServer);
    connect(holder, &CClientConnectionHolder::signalConnectionRemovedSubdivision, this,
            &CSubdivisionsTree::slotGetSubdivisionForDeletingFromServer);
    connect(holder, &CClientConnectionHolder::signalConnectionAddedBrigade, this,
            &CSubdivisionsTree::slotGetBrigadeFromServer);
    connect(holder, &CClientConnectionHolder::signalConnectionRemovedBrigade, this,
            &CSubdivisionsTree::slotGetBrigadeForDeletingFromServer);
    connect(holder, &CClientConnectionHolder::signalConnectionAddedWork, this,
            &CSubdivisionsTree::slotGetWorkFromServer);
    connect(holder, &CClientConnectionHolder::signalConnectionRemovedWork, this,
            &CSubdivisionsTree::slotGetWorkForDeletingFromServer);
    connect(holder, &CClientConnectionHolder::signalConnectionChangedOXTObject, this,
            &CSubdivisionsTree::slotGetChangedOXTObjectFromServer);
    // The columns and headers must exist before the rows are filled in.
    createModel();
    fillTree();
    view->sortByColumn(ColumnName, Qt::AscendingOrder);
}

CSubdivisionsTree::~CSubdivisionsTree()
{
    // The menus are children of the view. If the view went first, the QPointers are null already
    // and the delete does nothing; otherwise the menus are deleted here, as they would stay with
    // the view after the tree is gone.
    for (const QPointer<QMenu> &menu : m_menus)
        delete menu.data();
}

void CSubdivisionsTree::createModel()
{
    if (isIncomplete())
        return;
    // The labels follow the order ColumnName, ColumnCode, ColumnNumberOrTime. The third column is
    // shared: a brigade shows its number there, a work its standard time in minutes.
    model()->insertColumns(0, ColumnCount);
    model()->setHorizontalHeaderLabels({QObject::tr("Name", "DirectoriesConstants"),
                                        QObject::tr("Code", "DirectoriesConstants"),
                                        QObject::tr("Number/Standard time (min.)", "SubdivisionsTree")});
}

void CSubdivisionsTree::fillTree()
{
    if (isIncomplete())
        return;
    // Removes only the rows. QStandardItemModel::clear() would take the columns and header labels
    // from createModel() away as well.
    model()->removeRows(0, model()->rowCount());
    CDirectoryReader reader(connectionGuid());
    // Without a directory to read, the tree simply stays empty.
    if (const COXTStuffHolder *holder = reader.stuffHolder()) {
        for (const COXTSubdivision *subdivision : OXTCore::presentObjects(holder->subdivisions()))
            addSubdivision(subdivision, nullptr);
    }
}

// Adds the row of a subdivision, its two groups with their contents, and then calls itself for
// each child, so one call builds the whole subtree. A null parentItem puts the row at the top
// level.
void CSubdivisionsTree::addSubdivision(const COXTSubdivision *subdivision, QStandardItem *parentItem)
{
    if (!subdivision)
        return;
    QStandardItem *item = kindItem(subdivision->name(), StuffItemSubdivision, subdivision->name());
    item->setData(QVariant::fromValue(subdivision->objectGuid()), GuidRole);
    const QList<QStandardItem *> row = makeRow(item);
    QFont bold;
    bold.setBold(true);
    // Both groups are made even when they stay empty: groupItem() needs them for parts that arrive
    // later, and the context menu offers the addition on them. They get no guid, having no object
    // of their own.
    QStandardItem *brigades = kindItem(brigadesText(), StuffItemBrigadesGroup, brigadesText());
    QStandardItem *works = kindItem(worksText(), StuffItemWorksGroup, worksText());
    brigades->setFont(bold);
    works->setFont(bold);
    item->appendRow(makeRow(brigades));
    item->appendRow(makeRow(works));
    (parentItem ? parentItem : model()->invisibleRootItem())->appendRow(row);
    for (const COXTBrigade *brigade : OXTCore::presentObjects(subdivision->brigades()))
        addBrigadeRow(brigade, brigades);
    for (const COXTWork *work : OXTCore::presentObjects(subdivision->works()))
        addWorkRow(work, works);
    for (const COXTSubdivision *child : OXTCore::presentObjects(subdivision->subdivisions()))
        addSubdivision(child, item);
}

// Null arguments are expected here: partFromServer() passes on whatever its lookups of the brigade
// and of the group returned.
void CSubdivisionsTree::addBrigadeRow(const COXTBrigade *brigade, QStandardItem *group)
{
    if (!brigade || !group)
        return;
    // The number of a brigade is a text, so it serves unchanged as its own sort key.
    group->appendRow(partRow(brigade->objectGuid(), StuffItemBrigade, brigade->name(), brigade->code(),
                             brigade->number(), brigade->number()));
}

void CSubdivisionsTree::addWorkRow(const COXTWork *work, QStandardItem *group)
{
    if (!work || !group)
        return;
    // The key is the number itself, so 90 minutes sort before 120; as texts, "120" would come
    // before "90".
    group->appendRow(partRow(work->objectGuid(), StuffItemWork, work->name(), work->code(),
                             QString::number(work->standartTime()), uint(work->standartTime())));
}

// A group carries no guid, so it is looked for among the direct children of its subdivision by its
// label. Gives null when the subdivision has no row.
QStandardItem *CSubdivisionsTree::groupItem(const QUuid &subdivisionGuid, bool brigades) const
{
    const QStandardItem *subdivision = findItem(subdivisionGuid);
    if (!subdivision)
        return nullptr;
    const QString text = brigades ? brigadesText() : worksText();
    for (int row = 0; row < subdivision->rowCount(); ++row) {
        QStandardItem *child = subdivision->child(row, 0);
        if (child && child->text() == text)
            return child;
    }
    return nullptr;
}

QStandardItem *CSubdivisionsTree::cellOf(const QStandardItem *first, int column) const
{
    if (!first)
        return nullptr;
    // QStandardItem::parent() is null for a top-level item, whose siblings hang on the invisible
    // root item of the model instead.
    const QStandardItem *parent = first->parent() ? first->parent() : model()->invisibleRootItem();
    return parent->child(first->row(), column);
}

// The list has exactly ColumnCount entries, with an empty text for a missing cell, so callers can
// use at() with any column without checking the size.
QStringList CSubdivisionsTree::rowTexts(const QStandardItem *first) const
{
    QStringList texts;
    for (int column = 0; column < ColumnCount; ++column) {
        const QStandardItem *cell = cellOf(first, column);
        texts.append(cell ? cell->text() : QString());
    }
    return texts;
}

// Gives the selected row only if it is of the wanted kind, brigade or work. On null the output
// arguments are left untouched, so callers must check the result before using them. Outputs that
// are not needed may be null.
QStandardItem *CSubdivisionsTree::selectedPart(bool brigades, QUuid *guid, QUuid *subdivisionGuid,
                                               QStringList *texts) const
{
    const QPair<QStandardItem *, QUuid> selected = selectedItem();
    QStandardItem *item = selected.first;
    const int wanted = brigades ? StuffItemBrigade : StuffItemWork;
    if (!item || !item->parent() || int(quint8(item->data(KindRole).toUInt())) != wanted)
        return nullptr;
    if (guid)
        *guid = selected.second;
    // The parent of a part is its group, and only the parent of that group is the subdivision.
    // Passing the group to parentGuid() makes the second step.
    if (subdivisionGuid)
        *subdivisionGuid = parentGuid(item->parent());
    if (texts)
        *texts = rowTexts(item);
    return item;
}

// Gives a null item and a null guid when nothing is selected or the selection is of another kind,
// so callers only need to check the first member.
QPair<QStandardItem *, QUuid> CSubdivisionsTree::selectedSubdivision() const
{
    const QPair<QStandardItem *, QUuid> selected = selectedItem();
    if (!selected.first || quint8(selected.first->data(KindRole).toUInt()) != StuffItemSubdivision)
        return {nullptr, QUuid()};
    return selected;
}

// ------------------------------------------------------------ view

void CSubdivisionsTree::slotTreeViewContextMenuRequested(const QPoint &pos)
{
    if (isIncomplete())
        return;
    // The position is relative to the viewport, which is what indexAt() expects, while the menu
    // has to be opened at a screen position.
    const QPoint global = view()->viewport()->mapToGlobal(pos);
    const QModelIndex index = view()->indexAt(pos);
    QMenu *menu = nullptr;
    QList<int> shown;
    if (index.isValid()) {
        // m_topLevel tells slotAddSubdivision() where the new subdivision belongs: below the
        // selected row, or at the top level after a click on empty space.
        m_topLevel = false;
        // The slots behind the menu work on the selected row and know nothing of the click
        // position, so the clicked row is selected before the menu opens.
        if (view()->selectionModel())
            view()->selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        const auto kind = kindAt(index);
        switch (kind) {
        case StuffItemSubdivision:
            menu = m_menus[MenuSubdivision];
            shown = {ActionAddSubdivision, ActionChangeSubdivision, ActionMoveSubdivision, ActionRemoveSubdivision};
            break;
        case StuffItemBrigadesGroup:
        case StuffItemBrigade:
        case StuffItemWorksGroup:
        case StuffItemWork: {
            // Brigades and works have the same actions, each in its own menu;
            // a group offers only the first, the addition.
            const bool brigades = kind == StuffItemBrigadesGroup || kind == StuffItemBrigade;
            const bool group = kind == StuffItemBrigadesGroup || kind == StuffItemWorksGroup;
            // The range runs through consecutive action values, from the addition to the removal.
            // A work row thus offers its five actions, while the works group has last equal to
            // first and offers the addition alone.
            const int first = brigades ? ActionAddBrigade : ActionAddWork;
            const int last = group ? first : brigades ? ActionRemoveBrigade : ActionRemoveWork;
            menu = m_menus[brigades ? MenuBrigade : MenuWork];
            for (int which = first; which <= last; ++which)
                shown.append(which);
            break;
        }
        default:
            return;
        }
    } else {
        // Empty space offers one thing, a new top-level subdivision, and only to an account that
        // isAccountUnbound() reports as not bound.
        if (!isAccountUnbound(connectionGuid()))
            return;
        m_topLevel = true;
        menu = m_menus[MenuSubdivision];
        shown = {ActionAddSubdivision};
    }
    // The visibility is set for all actions, not just those of this menu, because it persists
    // between clicks: after a click on a group, the hidden actions must come back for a click on a
    // brigade.
    for (int which = 0; which < ActionCount; ++which)
        m_actions[which]->setVisible(shown.contains(which));
    menu->exec(global);
}

void CSubdivisionsTree::slotTreeViewDoubleClicked(const QModelIndex &proxyIndex)
{
    if (isIncomplete())
        return;
    // Brigades and works get the clicked index so that the dialog can start in the matching field.
    // A subdivision has only its name to edit, so its slot goes by the selection alone.
    switch (kindAt(proxyIndex)) {
    case StuffItemSubdivision: slotChangeSubdivision(); break;
    case StuffItemBrigade: changeBrigade(proxyIndex); break;
    case StuffItemWork: changeWork(proxyIndex); break;
    default: break;
    }
}

void CSubdivisionsTree::slotTreeViewSelectionChanged(const QItemSelection &selected, const QItemSelection &)
{
    ETypeOfStuffItem kind = StuffItemNone;
    // The signal is sent only when selectionKind() reports that it determined a kind.
    if (selectionKind(selected, kind))
        emit signalChangeTreeSelection(kind);
}

void CSubdivisionsTree::slotChangeTriggered()
{
    // The menu gives no clicked cell, so an invalid index is passed and the dialog starts in the
    // name field.
    if (sender() == m_actions[ActionChangeSubdivision])
        slotChangeSubdivision();
    else if (sender() == m_actions[ActionChangeBrigade])
        changeBrigade(QModelIndex());
    else if (sender() == m_actions[ActionChangeWork])
        changeWork(QModelIndex());
}

// ------------------------------------------------------------ subdivisions

void CSubdivisionsTree::slotAddSubdivisionFromOutside()
{
    // Clears what an earlier click on empty space may have left behind; otherwise this call would
    // add at the top level instead of below the selection.
    m_topLevel = false;
    slotAddSubdivision();
}

void CSubdivisionsTree::slotAddSubdivision()
{
    if (isIncomplete())
        return;
    // Copied before the dialog runs, because its nested event loop can let other slots of this
    // tree set the member anew.
    const bool topLevel = m_topLevel;
    CFormAddChangeStuff dialog(connectionGuid(), QUuid(), CFormAddChangeStuff::ModeSubdivision, view(),
                               Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(QObject::tr("Add subdivision", "SubdivisionsTree"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    auto *subdivision = newOutgoingObject<COXTSubdivision>();
    subdivision->setName(dialog.getName());
    // A null parent guid stands for the top level, just as slotGetSubdivisionFromServer() reads it
    // when the new subdivision is signalled. The selection is read here, after the dialog has been
    // accepted.
    const QUuid parent = topLevel ? QUuid() : selectedItem().second;
    sendToService(connectionGuid(), OXTCore::createAddSubdivisionMessage(subdivision, parent));
}

void CSubdivisionsTree::slotChangeSubdivision()
{
    if (isIncomplete())
        return;
    const QPair<QStandardItem *, QUuid> selected = selectedSubdivision();
    if (!selected.first)
        return;
    // The old name is kept as a copy, since a notification handled while the dialog is open may
    // remove the row and with it the item. After the dialog only the copied name and guid are
    // used.
    const QString oldName = selected.first->text();
    CFormAddChangeStuff dialog(connectionGuid(), QUuid(), CFormAddChangeStuff::ModeSubdivision, view(),
                               Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(QObject::tr("Change suddivision", "SubdivisionsTree"));
    dialog.setName(oldName);
    // An unchanged name sends nothing, so no empty edit reaches the other clients.
    if (dialog.exec() != QDialog::Accepted || dialog.getName() == oldName)
        return;
    OXTCore::COXTMessage *message = OXTCore::createChangeMessage(OXTCore::RouteToAllClients,
                                                                 kEditDirectoriesOperation);
    // One entry names the object, its class, the property and the new value. The row is renamed
    // when the change is signalled back to slotGetChangedOXTObjectFromServer().
    message->appendObject(new OXTCore::COXTChangeInfo(selected.second, COXTSubdivision::ClassID,
                                                      COXTSubdivision::NamePropertyId, dialog.getName()));
    sendToService(connectionGuid(), message);
}

void CSubdivisionsTree::slotMoveSubdivision()
{
    if (isIncomplete())
        return;
    const QPair<QStandardItem *, QUuid> selected = selectedSubdivision();
    if (!selected.first)
        return;
    // Determined before the dialog opens, while the item is certain to exist. It is null for a
    // top-level subdivision.
    const QUuid oldParent = parentGuid(selected.first);
    CFormAddChangeStuff dialog(connectionGuid(), selected.second, CFormAddChangeStuff::ModeParentSubdivision, view(),
                               Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(QObject::tr("Move suddivision", "SubdivisionsTree"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    sendToService(connectionGuid(), OXTCore::createMoveSubdivisionMessage(selected.second, oldParent,
                                                                          dialog.getParentSubdivision()));
}

// Tells whether the subdivision or anything below it has devices or, with devices false, accounts.
// When the subdivision or the directory asked for cannot be read, the answer is true, so that
// slotRemoveSubdivision() refuses instead of removing on incomplete knowledge.
bool CSubdivisionsTree::subdivisionTreeHas(const QUuid &subdivisionGuid, bool devices) const
{
    CDirectoryReader reader(connectionGuid());
    const COXTStuffHolder *holder = reader.stuffHolder();
    const OXTCore::COXTDeviceHolder *deviceHolder = reader.deviceHolder();
    const OXTCore::COXTAccountHolder *accounts = reader.accountHolder();
    const COXTSubdivision *subdivision = holder ? holder->findSubdivision(subdivisionGuid) : nullptr;
    if (!subdivision || (devices && !deviceHolder) || (!devices && !accounts))
        return true;
    // Removal takes the child elements along, so a device or account several levels down has to
    // count as well. As in brigadesOfSubtree(), the subdivision itself is added to the list of
    // those below it.
    QList<COXTSubdivision *> subtree = subdivision->allSubdivisions();
    subtree.prepend(const_cast<COXTSubdivision *>(subdivision));
    for (const COXTSubdivision *each : qAsConst(subtree)) {
        const QUuid guid = each->objectGuid();
        if (devices ? deviceHolder->hasDevicesOfSubdivision(guid) : accounts->hasSubdivisionAccounts(guid))
            return true;
    }
    return false;
}

bool CSubdivisionsTree::hasDevices(const QUuid &subdivisionGuid) const
{
    return subdivisionTreeHas(subdivisionGuid, true);
}

bool CSubdivisionsTree::hasUsers(const QUuid &subdivisionGuid) const
{
    return subdivisionTreeHas(subdivisionGuid, false);
}

void CSubdivisionsTree::slotRemoveSubdivision()
{
    if (isIncomplete())
        return;
    const QPair<QStandardItem *, QUuid> selected = selectedSubdivision();
    if (!selected.first)
        return;
    const QUuid parent = parentGuid(selected.first);
    // The connection is needed for its interaction guid, by which the registry finds the
    // subdivision of the current account.
    const CClientConnection *connection = connectedConnection(connectionGuid());
    if (!connection)
        return;
    const bool bound =
        !OXTCore::CInteractionAccountRegistry::instance()->subdivisionGuid(connection->interactionGuid()).isNull();
    // An account bound to a subdivision may not remove a top-level one; deeper subdivisions, which
    // have a parent, pass this check.
    if (parent.isNull() && bound)
        return showDirectoryWarning(view(), QObject::tr("You can not remove this subdivision, because your current "
                                                        "authorization is related with this subdivision.", "SubdivisionsTree"));
    // The refusals come before the question, so the user is asked to confirm only what can go
    // ahead.
    if (hasDevices(selected.second))
        return showDirectoryWarning(view(), QObject::tr("You can not remove this subdivision, because there is "
                                                        "device related with this subdivision.", "SubdivisionsTree"));
    if (hasUsers(selected.second))
        return showDirectoryWarning(view(), QObject::tr("You can not remove this subdivision, because there is "
                                                        "user related with this subdivision.", "SubdivisionsTree"));
    if (!confirmDirectoryRemoval(view(), QObject::tr("Do you really want to remove this subdivision? All child "
                                                     "elements will be removed also!", "SubdivisionsTree")))
        return;
    sendToService(connectionGuid(), OXTCore::createRemoveSubdivisionMessage(selected.second, parent));
}

// ------------------------------------------------------------ brigades and works

void CSubdivisionsTree::addPart(bool brigades)
{
    if (isIncomplete())
        return;
    const QPair<QStandardItem *, QUuid> selected = selectedItem();
    QStandardItem *item = selected.first;
    // Groups and parts lie below some other item; a top-level item cannot be either and is refused
    // at once.
    if (!item || !item->parent())
        return;
    const int kind = quint8(item->data(KindRole).toUInt());
    QUuid subdivisionGuid;
    // A group is one step below its subdivision and a part two steps, so the part passes its group
    // to parentGuid(). Any other kind of row, also a row of the opposite kind, ends the addition.
    if (kind == (brigades ? StuffItemBrigadesGroup : StuffItemWorksGroup))
        subdivisionGuid = parentGuid(item);
    else if (kind == (brigades ? StuffItemBrigade : StuffItemWork))
        subdivisionGuid = parentGuid(item->parent());
    else
        return;
    CFormAddChangeStuff dialog(connectionGuid(), subdivisionGuid,
                               brigades ? CFormAddChangeStuff::ModeBrigade : CFormAddChangeStuff::ModeWork, view(),
                               Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(brigades ? QObject::tr("Add brigade", "SubdivisionsTree") : QObject::tr("Add work", "SubdivisionsTree"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    OXTCore::COXTMessage *message = nullptr;
    if (brigades) {
        auto *brigade = newOutgoingObject<COXTBrigade>();
        brigade->setName(dialog.getName());
        brigade->setCode(dialog.getCode());
        brigade->setNumber(dialog.getNumber());
        // The subdivision travels in the message beside the new object, which does not get it set
        // here.
        message = OXTCore::createAddBrigadeMessage(brigade, subdivisionGuid);
    } else {
        auto *work = newOutgoingObject<COXTWork>();
        work->setName(dialog.getName());
        work->setCode(dialog.getCode());
        work->setStandartTime(dialog.getStandardTime());
        message = OXTCore::createAddWorkMessage(work, subdivisionGuid);
    }
    sendToService(connectionGuid(), message);
}

void CSubdivisionsTree::slotAddBrigade()
{
    addPart(true);
}

void CSubdivisionsTree::slotAddWork()
{
    addPart(false);
}

// Compares the row's texts from before the dialog with the dialog's values and sends one entry for
// each column that differs. A valid clickedIndex only decides which field gets the focus.
void CSubdivisionsTree::changePart(bool brigades, const QModelIndex &clickedIndex)
{
    QUuid guid;
    QUuid subdivisionGuid;
    QStringList old;
    // Guids and texts are all copied out here and no item pointer is kept, so the row may
    // disappear while the dialog is open without harm to the code after it.
    if (isIncomplete() || !selectedPart(brigades, &guid, &subdivisionGuid, &old))
        return;
    CFormAddChangeStuff dialog(connectionGuid(), subdivisionGuid,
                               brigades ? CFormAddChangeStuff::ModeBrigade : CFormAddChangeStuff::ModeWork, view(),
                               Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(brigades ? QObject::tr("Change brigade", "SubdivisionsTree") : QObject::tr("Change work", "SubdivisionsTree"));
    dialog.setName(old.at(ColumnName));
    dialog.setCode(old.at(ColumnCode));
    // The time comes from the text of the cell through minutesOf(), so a cell that does not hold a
    // number starts the dialog with 0.
    if (brigades)
        dialog.setNumber(old.at(ColumnNumberOrTime));
    else
        dialog.setStandardTime(int(minutesOf(old.at(ColumnNumberOrTime))));
    // The name field is the default, used for a click on the name as well as for a call without a
    // clicked cell.
    int focus = CFormAddChangeStuff::FieldName;
    if (clickedIndex.isValid() && clickedIndex.column() == ColumnCode)
        focus = CFormAddChangeStuff::FieldCode;
    else if (clickedIndex.isValid() && clickedIndex.column() == ColumnNumberOrTime)
        focus = brigades ? CFormAddChangeStuff::FieldNumber : CFormAddChangeStuff::FieldStandardTime;
    dialog.setFocusField(focus);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString third = brigades ? dialog.getNumber() : QString::number(dialog.getStandardTime());
    // The values must stand in column order, since the loop below compares old, now and offsets
    // under one index. The time is written as plain digits, the same form addWorkRow() uses, so an
    // untouched time compares equal.
    const QStringList now{dialog.getName(), dialog.getCode(), third};
    const int offsets[ColumnCount] = {
        brigades ? int(COXTBrigade::NamePropertyId) : int(COXTWork::NamePropertyId),
        brigades ? int(COXTBrigade::CodePropertyId) : int(COXTWork::CodePropertyId),
        brigades ? int(COXTBrigade::NumberPropertyId) : int(COXTWork::StandartTimePropertyId)};
    const int classId = brigades ? int(COXTBrigade::ClassID) : int(COXTWork::ClassID);
    OXTCore::COXTMessage *message = OXTCore::createChangeMessage(OXTCore::RouteToAllClients,
                                                                 kEditDirectoriesOperation);
    // For a work whose cells were "Wash", "12" and "30", setting the time to 45 adds a single
    // entry, with StandartTimePropertyId and the text "45". Name and code compare equal and are
    // left out.
    for (int column = 0; column < ColumnCount; ++column) {
        // The subdivision guid goes along as additional information, because a brigade or work is
        // looked up through its subdivision; slotGetChangedOXTObjectFromServer() expects such a
        // guid when the change comes in.
        if (old.at(column) != now.at(column))
            message->appendObject(new OXTCore::COXTChangeInfo(guid, classId, offsets[column], now.at(column),
                                                              QVariant::fromValue(subdivisionGuid)));
    }
    // Accepting the dialog without an edit leaves the message empty. It is then not sent, so it
    // has to be deleted here.
    if (message->objectCount() == 0) {
        delete message;
        return;
    }
    sendToService(connectionGuid(), message);
}

void CSubdivisionsTree::changeBrigade(const QModelIndex &clickedIndex)
{
    changePart(true, clickedIndex);
}

void CSubdivisionsTree::changeWork(const QModelIndex &clickedIndex)
{
    changePart(false, clickedIndex);
}

void CSubdivisionsTree::slotChangeBrigade()
{
    changeBrigade(QModelIndex());
}

void CSubdivisionsTree::slotChangeWork()
{
    changeWork(QModelIndex());
}

// Warns and returns true when the code is in use where the part is to go. Brigade codes must be
// unique in the whole tree of the target's top subdivision, work codes only within the target
// itself. The object with ownGuid is not counted; a null ownGuid excludes none.
bool CSubdivisionsTree::refuseTakenCode(bool brigades, const QString &code, const QUuid &targetGuid,
                                        const QUuid &ownGuid)
{
    // Codes are compared without surrounding spaces, so " 12" and "12" collide. Two empty codes
    // count as equal too.
    const QString trimmed = code.trimmed();
    bool taken = false;
    {
        // The reader lives only in this block, so none is open while the warning below waits for
        // the user.
        CDirectoryReader reader(connectionGuid());
        const COXTStuffHolder *holder = reader.stuffHolder();
        if (brigades) {
            // If the directory cannot be read or the subdivision is not found, there is nothing to
            // compare and the code counts as free.
            for (const COXTBrigade *brigade : brigadesOfSubtree(holder ? holder->findTopSubdivision(targetGuid)
                                                                       : nullptr)) {
                if (brigade->objectGuid() != ownGuid && brigade->code().trimmed() == trimmed)
                    taken = true;
            }
        } else if (const COXTSubdivision *target = holder ? holder->findSubdivision(targetGuid) : nullptr) {
            for (const COXTWork *work : OXTCore::presentObjects(target->works())) {
                if (work->objectGuid() != ownGuid && work->code().trimmed() == trimmed)
                    taken = true;
            }
        }
    }
    if (taken) {
        const QString text = brigades ? QObject::tr("Brigade with code '%1' already exist.", "DirectoriesConstants")
                                      : QObject::tr("Work with code '%1' already exist.", "DirectoriesConstants");
        showDirectoryWarning(view(), text.arg(trimmed));
    }
    return taken;
}

// Sends a new object with the texts of the selected row to the chosen subdivision. A move starts
// in the same way and only notes the original, which onPartAdded() has removed later.
void CSubdivisionsTree::copyPart(bool brigades, bool move)
{
    QUuid guid;
    QUuid subdivisionGuid;
    QStringList texts;
    if (isIncomplete() || !selectedPart(brigades, &guid, &subdivisionGuid, &texts))
        return;
    CFormAddChangeStuff dialog(connectionGuid(), QUuid(), CFormAddChangeStuff::ModeParentSubdivision, view(),
                               Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(QObject::tr("Move suddivision", "SubdivisionsTree"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QUuid target = dialog.getParentSubdivision();
    // A copy keeps its code: the target's directory must not hold it already
    // (a moved original does not count, it goes once the copy is there).
    if (refuseTakenCode(brigades, texts.at(ColumnCode), target, move ? guid : QUuid()))
        return;
    OXTCore::COXTMessage *message = nullptr;
    QUuid newGuid;
    if (brigades) {
        auto *brigade = newOutgoingObject<COXTBrigade>();
        brigade->setName(texts.at(ColumnName));
        brigade->setCode(texts.at(ColumnCode));
        brigade->setNumber(texts.at(ColumnNumberOrTime));
        // The new guid is the only link between this request and the later notification, so it is
        // noted before the brigade goes into the message.
        newGuid = brigade->objectGuid();
        message = OXTCore::createAddBrigadeMessage(brigade, target);
    } else {
        auto *work = newOutgoingObject<COXTWork>();
        work->setName(texts.at(ColumnName));
        work->setCode(texts.at(ColumnCode));
        // The row holds the time as text, so it is turned back into minutes here.
        work->setStandartTime(minutesOf(texts.at(ColumnNumberOrTime)));
        newGuid = work->objectGuid();
        message = OXTCore::createAddWorkMessage(work, target);
    }
    // A move is noted only if the addition could be sent. The original is left alone until the
    // copy is signalled, so if that never happens the part still exists in its old place.
    if (sendToService(connectionGuid(), message) && move)
        m_pendingMoves.insert(newGuid, {connectionGuid(), guid, subdivisionGuid, brigades});
}

// Second half of a move: once the copy is known to be there, the removal of the original is sent.
// Additions that belong to no move of this tree find no entry and are ignored.
void CSubdivisionsTree::onPartAdded(const QUuid &connectionGuid, const QUuid &guid)
{
    const auto pending = m_pendingMoves.find(guid);
    if (pending == m_pendingMoves.end() || pending->connectionGuid != connectionGuid)
        return;
    // The entry is copied first because erasing it invalidates the iterator. It is erased before
    // sending, so a repeated notification for the same copy does not ask for a second removal.
    const SPendingMove move = pending.value();
    m_pendingMoves.erase(pending);
    sendToService(connectionGuid, move.brigade
                                      ? OXTCore::createRemoveBrigadeMessage(move.oldGuid, move.oldSubdivisionGuid)
                                      : OXTCore::createRemoveWorkMessage(move.oldGuid, move.oldSubdivisionGuid));
}

void CSubdivisionsTree::slotCopyBrigade()
{
    copyPart(true, false);
}

void CSubdivisionsTree::slotMoveBrigade()
{
    copyPart(true, true);
}

void CSubdivisionsTree::slotCopyWork()
{
    copyPart(false, false);
}

void CSubdivisionsTree::slotMoveWork()
{
    copyPart(false, true);
}

void CSubdivisionsTree::removePart(bool brigades)
{
    if (isIncomplete())
        return;
    const QString question = brigades ? QObject::tr("Do you really want to remove this brigade?", "SubdivisionsTree")
                                      : QObject::tr("Do you really want to remove this work?", "SubdivisionsTree");
    if (!confirmDirectoryRemoval(view(), question))
        return;
    // Read after the question, so the removal applies to the row selected when the user answered.
    // If no row of the right kind is selected by then, nothing is sent.
    QUuid guid;
    QUuid subdivisionGuid;
    if (!selectedPart(brigades, &guid, &subdivisionGuid))
        return;
    sendToService(connectionGuid(), brigades ? OXTCore::createRemoveBrigadeMessage(guid, subdivisionGuid)
                                             : OXTCore::createRemoveWorkMessage(guid, subdivisionGuid));
}

void CSubdivisionsTree::slotRemoveBrigade()
{
    removePart(true);
}

void CSubdivisionsTree::slotRemoveWork()
{
    removePart(false);
}

// ------------------------------------------------------------ notifications

void CSubdivisionsTree::slotGetSubdivisionFromServer(const QUuid &connectionGuid, const QUuid &subdivisionGuid,
                                                     const QUuid &parentGuid)
{
    // The parameter hides the method of the same name, so this-> is needed to compare with the
    // tree's own connection.
    if (isIncomplete() || connectionGuid != this->connectionGuid())
        return;
    // The mirror may be ahead of its notifications: a row built with its
    // parent's subtree is there already.
    if (findItem(subdivisionGuid))
        return;
    CDirectoryReader reader(connectionGuid);
    const COXTStuffHolder *holder = reader.stuffHolder();
    // The subdivision may be missing from the directory by the time its notification is handled;
    // no row is made then.
    const COXTSubdivision *subdivision = holder ? holder->findSubdivision(subdivisionGuid) : nullptr;
    if (!subdivision)
        return;
    if (parentGuid.isNull()) {
        addSubdivision(subdivision, nullptr);
    } else if (QStandardItem *parent = findItem(parentGuid)) {
        // A parent without a row is passed over. When the parent gets its row, addSubdivision()
        // brings the children it finds along.
        addSubdivision(subdivision, parent);
    }
}

void CSubdivisionsTree::slotGetSubdivisionForDeletingFromServer(const QUuid &connectionGuid,
                                                                const QUuid &subdivisionGuid)
{
    if (!isIncomplete() && connectionGuid == this->connectionGuid())
        removeItem(subdivisionGuid);
}

// Adds the row of a new brigade or work and then completes a move that was waiting for it.
void CSubdivisionsTree::partFromServer(const QUuid &connectionGuid, const QUuid &guid, const QUuid &subdivisionGuid,
                                       bool brigades)
{
    if (isIncomplete() || connectionGuid != this->connectionGuid())
        return;
    {
        CDirectoryReader reader(connectionGuid);
        const COXTStuffHolder *holder = reader.stuffHolder();
        const COXTSubdivision *subdivision = holder ? holder->findSubdivision(subdivisionGuid) : nullptr;
        // A row built earlier together with its subdivision is not added twice.
        if (subdivision && !findItem(guid)) {
            // The lookup gives null for a part the directory does not hold, and addBrigadeRow()
            // and addWorkRow() then add nothing.
            if (brigades)
                addBrigadeRow(subdivision->brigades().value(guid, nullptr), groupItem(subdivisionGuid, true));
            else
                addWorkRow(subdivision->works().value(guid, nullptr), groupItem(subdivisionGuid, false));
        }
    }
    // Stands outside the block so that the reader is closed before a message goes out. It runs
    // even when no row was added, since a row that was there already must still finish its move.
    onPartAdded(connectionGuid, guid);
}

void CSubdivisionsTree::slotGetBrigadeFromServer(const QUuid &connectionGuid, const QUuid &brigadeGuid,
                                                 const QUuid &subdivisionGuid)
{
    partFromServer(connectionGuid, brigadeGuid, subdivisionGuid, true);
}

void CSubdivisionsTree::slotGetWorkFromServer(const QUuid &connectionGuid, const QUuid &workGuid,
                                              const QUuid &subdivisionGuid)
{
    partFromServer(connectionGuid, workGuid, subdivisionGuid, false);
}

void CSubdivisionsTree::slotGetBrigadeForDeletingFromServer(const QUuid &connectionGuid, const QUuid &brigadeGuid,
                                                            const QUuid &, const QString &)
{
    // The guid alone finds the row, so the subdivision and the text that come with the signal are
    // not used.
    if (!isIncomplete() && connectionGuid == this->connectionGuid())
        removeItem(brigadeGuid);
}

void CSubdivisionsTree::slotGetWorkForDeletingFromServer(const QUuid &connectionGuid, const QUuid &workGuid,
                                                         const QUuid &, const QString &)
{
    if (!isIncomplete() && connectionGuid == this->connectionGuid())
        removeItem(workGuid);
}

// Updates the one cell that belongs to the changed property. The new value in the signal is
// ignored; the cell shows what the directory holds now.
void CSubdivisionsTree::slotGetChangedOXTObjectFromServer(const QUuid &connectionGuid, const QUuid &objectGuid,
                                                          uint baseClassId, uint offset,
                                                          const QVariant &additionalInfo, const QVariant &)
{
    if (isIncomplete() || connectionGuid != this->connectionGuid())
        return;
    CDirectoryReader reader(connectionGuid);
    const COXTStuffHolder *holder = reader.stuffHolder();
    if (!holder)
        return;
    if (baseClassId == uint(COXTSubdivision::ClassID)) {
        const COXTSubdivision *subdivision = holder->findSubdivision(objectGuid);
        QStandardItem *item = subdivision ? findItem(objectGuid) : nullptr;
        // The name is the only property of a subdivision shown in the tree, so other changes end
        // here without an effect.
        if (item && offset == uint(COXTSubdivision::NamePropertyId))
            setCell(item, subdivision->name(), subdivision->name());
        return;
    }
    const bool brigade = baseClassId == uint(COXTBrigade::ClassID);
    // Brigades and works can only be looked up through their subdivision, so a change that does
    // not bring its guid cannot be placed and is dropped.
    if ((!brigade && baseClassId != uint(COXTWork::ClassID)) || !additionalInfo.canConvert<QUuid>())
        return;
    const COXTSubdivision *subdivision = holder->findSubdivision(additionalInfo.toUuid());
    if (!subdivision)
        return;
    const COXTBrigade *changedBrigade = brigade ? subdivision->brigades().value(objectGuid, nullptr) : nullptr;
    const COXTWork *changedWork = brigade ? nullptr : subdivision->works().value(objectGuid, nullptr);
    // There is a row to update only if one of the two lookups succeeded. Past the check, a null
    // changedBrigade therefore means that changedWork is set, which the choices below rely on.
    QStandardItem *first = changedBrigade || changedWork ? findItem(objectGuid) : nullptr;
    if (!first)
        return;
    const QString name = changedBrigade ? changedBrigade->name() : changedWork->name();
    const QString code = changedBrigade ? changedBrigade->code() : changedWork->code();
    const uint nameId = brigade ? uint(COXTBrigade::NamePropertyId) : uint(COXTWork::NamePropertyId);
    const uint codeId = brigade ? uint(COXTBrigade::CodePropertyId) : uint(COXTWork::CodePropertyId);
    const uint thirdId = brigade ? uint(COXTBrigade::NumberPropertyId) : uint(COXTWork::StandartTimePropertyId);
    if (offset == nameId) {
        setCell(first, name, name);
    } else if (offset == codeId) {
        // The key is computed anew as in partRow(), so the row keeps its right place when sorted
        // by code.
        setCell(cellOf(first, ColumnCode), code, codeSortKey(code));
    } else if (offset == thirdId) {
        // Text and key have the same forms as in addBrigadeRow() and addWorkRow(): a text for the
        // number, an unsigned number for the time. A key of another type would not compare
        // properly with those of the other rows.
        if (changedBrigade)
            setCell(cellOf(first, ColumnNumberOrTime), changedBrigade->number(), changedBrigade->number());
        else
            setCell(cellOf(first, ColumnNumberOrTime), QString::number(changedWork->standartTime()),
                    uint(changedWork->standartTime()));
    }
}

} // namespace OXTGui
