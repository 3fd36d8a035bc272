/*
 * Checks the tree of fields, clusters and wells against a live service, from the rows it builds to
 * the messages its edits send. One service and seven stored objects serve the whole run, while
 * init and cleanup give each slot its own view and tree. An edit goes round in a circle:
 * runWithDialog registers a step, a tree slot opens the dialog, the step confirms it, the observer
 * records the message, and the row changes once the notification returns. That is why rows are
 * awaited rather than read at once. Objects added by a slot can stay in the service, so rows are
 * mostly looked up by guid.
 */
#include "eventwait.h"
#include "hangbound.h"
#include <QStandardItemModel>
#include <QTreeView>

#include "directories/formaddchangegeoobject.h"
#include "directories/geoobjectstree.h"
#include "directoryfixture.h"

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTGui::CFormAddChangeGeoObject;
using OXTGui::CGeoObjectsTree;
using namespace OXTTest;

namespace {

using Step = std::function<void(CFormAddChangeGeoObject *)>;

// Builds a step that fills the two line edits and presses OK. A null string leaves its field
// untouched, whereas an empty but non-null one is still typed. The texts are captured by value
// because the step runs after this function has returned.
Step typeAndConfirm(const QString &name, const QString &code)
{
    return [name, code](CFormAddChangeGeoObject *dialog) {
        if (!name.isNull())
            typeInto(dialog, "lineEditName", name);
        if (!code.isNull())
            typeInto(dialog, "lineEditCode", code);
        clickButton(dialog, "pushButtonOK");
    };
}

} // namespace

// The geo-objects tree over a real service: its shape, its menus, the
// messages each edit sends and the rows that follow the notifications.
class tst_GeoObjectsTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void shapeAndCells();
    void contextMenus_data();
    void contextMenus();
    void addFieldClusterAndWell();
    void changeSendsRecordsThenPoints();
    void pointsWithinRoundingSendNothing();
    void removeSendsTheParentAndItsKind();
    void notificationsThatDoNotFit();

private:
    // The returned index is good only until the rows change, so the tests look it up again for
    // each check instead of keeping it.
    QModelIndex indexOf(const QUuid &guid, int column = 0) const;
    void select(const QModelIndex &index);
    void runWithDialog(const Step &step, const std::function<void()> &action, QString *title = nullptr);

    SDirectoryService m_bed;
    CClientConnection *m_connection = nullptr;
    CServiceObserver *m_observer = nullptr;
    // The view and the tree live for one slot: init creates them and cleanup resets both pointers.
    QTreeView *m_view = nullptr;
    CGeoObjectsTree *m_tree = nullptr;
    // The field holds m_cluster, with m_clusterWell inside, and m_fieldWell directly.
    // m_freeCluster, with m_freeClusterWell inside, and m_freeWell have no parent and stand at the
    // top level.
    QUuid m_field;
    QUuid m_cluster;
    QUuid m_clusterWell;
    QUuid m_fieldWell;
    QUuid m_freeCluster;
    QUuid m_freeClusterWell;
    QUuid m_freeWell;
};

void tst_GeoObjectsTree::initTestCase()
{
    QVERIFY(m_bed.start(true));
    m_connection = m_bed.connection;
    m_observer = m_bed.observer;
    // The second point has more digits than a cell shows, so shapeAndCells can tell the displayed
    // text from the stored value.
    m_field = addField(m_connection, QStringLiteral("North"), QStringLiteral("1"),
                       {QPointF(60.5, 61.25), QPointF(37.6173, 55.755826)});
    m_cluster = addCluster(m_connection, m_field, QStringLiteral("Pad 5"), QStringLiteral("5"));
    // The number after the parent guid tells what the parent is: 1 for a cluster, 0 for a field. A
    // free well passes a null guid together with 0.
    m_clusterWell = addWell(m_connection, m_cluster, 1, QStringLiteral("Well 7"), QStringLiteral("7"));
    m_fieldWell = addWell(m_connection, m_field, 0, QStringLiteral("Well 8"), QStringLiteral("8"));
    m_freeCluster = addCluster(m_connection, QUuid(), QStringLiteral("Loose pad"), QStringLiteral("30"));
    m_freeClusterWell = addWell(m_connection, m_freeCluster, 1, QStringLiteral("Well 31"), QStringLiteral("31"));
    m_freeWell = addWell(m_connection, QUuid(), 0, QStringLiteral("Alone"), QStringLiteral("40"));
    for (const QUuid &guid : {m_field, m_cluster, m_clusterWell, m_fieldWell, m_freeCluster, m_freeClusterWell, m_freeWell})
        QVERIFY(!guid.isNull());
}

void tst_GeoObjectsTree::cleanupTestCase()
{
    m_bed.stop();
}

void tst_GeoObjectsTree::init()
{
    m_view = new QTreeView;
    m_view->resize(700, 500);
    m_tree = new CGeoObjectsTree(m_view, m_connection->guid(), m_view);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view, OXTTest::kHangMs));
    // Messages recorded during earlier slots must not be taken for this slot's.
    m_observer->clear();
}

void tst_GeoObjectsTree::cleanup()
{
    closeModalSteps();
    // Just the view is deleted here; the tree was given it as its last constructor argument, and
    // its pointer is dropped along with the view's.
    delete m_view;
    m_view = nullptr;
    m_tree = nullptr;
}

// Searches column 0 recursively for the guid, stops at the first hit and then steps sideways to
// the wanted column. A guid without a row gives an invalid index, which the tests use to check
// that a row is gone.
QModelIndex tst_GeoObjectsTree::indexOf(const QUuid &guid, int column) const
{
    const QModelIndexList found = m_view->model()->match(m_view->model()->index(0, 0), OXTGui::GuidRole,
                                                         QVariant::fromValue(guid), 1,
                                                         Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? QModelIndex() : found.first().siblingAtColumn(column);
}

// Makes the row current as well as selected. The change, remove and add slots take no argument and
// work on this row.
void tst_GeoObjectsTree::select(const QModelIndex &index)
{
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Registers the step first, since the action may not return until the dialog is closed. Clearing
// the observer beforehand lets callers take the first message of a code as the one this edit sent.
// The flag is polled afterwards because a dialog opened from a menu can appear later than the
// action's own return.
void tst_GeoObjectsTree::runWithDialog(const Step &step, const std::function<void()> &action, QString *title)
{
    m_observer->clear();
    bool shown = false;
    whenShown<CFormAddChangeGeoObject>([&shown, step, title](CFormAddChangeGeoObject *dialog) {
        shown = true;
        if (title)
            *title = dialog->windowTitle();
        step(dialog);
    });
    action();
    OXT_TRY_VERIFY_WITH_TIMEOUT(shown, kWaitMs);
}

void tst_GeoObjectsTree::shapeAndCells()
{
    QAbstractItemModel *model = m_view->model();
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Geographic coordinates"));
    // Fields, then free clusters, then free wells; not expanded.
    QStringList top;
    for (int row = 0; row < model->rowCount(); ++row)
        top.append(model->index(row, 0).data().toString());
    // Only the first three rows are compared, which covers one row of each kind and with it the
    // order of the kinds.
    QCOMPARE(top.mid(0, 3), (QStringList{"North", "Loose pad", "Alone"}));
    QVERIFY(!m_view->isExpanded(indexOf(m_field)));
    const QModelIndex field = indexOf(m_field);
    // Inside a field the clusters come before its own wells, so "Pad 5" is row 0 and "Well 8" row
    // 1. "Well 7" is not counted because it sits under the cluster.
    QCOMPARE(model->rowCount(field), 2);
    QCOMPARE(model->index(0, 0, field).data().toString(), QStringLiteral("Pad 5"));
    QCOMPARE(model->index(1, 0, field).data().toString(), QStringLiteral("Well 8"));
    QCOMPARE(indexOf(m_clusterWell).parent(), indexOf(m_cluster));
    QCOMPARE(m_tree->findItem(m_clusterWell)->text(), QStringLiteral("Well 7"));
    QCOMPARE(indexOf(m_freeClusterWell).parent(), indexOf(m_freeCluster));
    // The cell shortens 55.755826 to 55.7558, while PointsRole, checked next, keeps the full
    // value. Code that needs the coordinates has to read the role and not the text.
    QCOMPARE(indexOf(m_field, 2).data().toString(), QStringLiteral("(60.5°:61.25°);(37.6173°:55.7558°)"));
    QCOMPARE(indexOf(m_field, 2).data(OXTGui::PointsRole).toList().value(1).toPointF(), QPointF(37.6173, 55.755826));
    QCOMPARE(indexOf(m_cluster, 2).data().toString(), QString());
    // The sort key of a numeric code is a number, so 10 can sort after 9.
    QCOMPARE(indexOf(m_field, 1).data(OXTGui::SortKeyRole), QVariant(1));
    // The kind is stored in each of the three columns, because a click or a selection can land on
    // any of them.
    for (int column = 0; column < 3; ++column) {
        QCOMPARE(indexOf(m_freeWell, column).data(OXTGui::KindRole).toInt(), int(OXTGui::GeoItemWell));
        QVERIFY(!(indexOf(m_freeWell, column).flags() & Qt::ItemIsEditable));
    }
    QSignalSpy selection(m_tree, &CGeoObjectsTree::signalChangeTreeSelection);
    // Selecting through column 1 must still report the kind of the whole row.
    select(indexOf(m_cluster, 1));
    QCOMPARE(selection.last().first().value<OXTGui::ETypeOfGeoObjectItem>(), OXTGui::GeoItemCluster);
    m_view->selectionModel()->clearSelection();
    QCOMPARE(selection.last().first().value<OXTGui::ETypeOfGeoObjectItem>(), OXTGui::GeoItemNone);
    m_view->expandAll();
    keepPicture(m_view, QStringLiteral("geoobjects"));
}

void tst_GeoObjectsTree::contextMenus_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QStringList>("entries");
    // In these lists "-" stands for a separator.
    QTest::newRow("field") << "field"
                           << QStringList{"Change field...", "-", "Add cluster...", "Add well...", "-", "Remove field"};
    QTest::newRow("cluster") << "cluster" << QStringList{"Change cluster...", "-", "Add well...", "-", "Remove cluster"};
    QTest::newRow("well") << "well" << QStringList{"Change well...", "-", "Remove well"};
    // An empty row name means a click beside the rows.
    QTest::newRow("empty space") << "" << QStringList{"Add field...", "Add cluster...", "Add well..."};
}

void tst_GeoObjectsTree::contextMenus()
{
    QFETCH(QString, row);
    QFETCH(QStringList, entries);
    m_view->expandAll();
    const QMap<QString, QUuid> rows{{"field", m_field}, {"cluster", m_cluster}, {"well", m_clusterWell}};
    const QModelIndex target = row.isEmpty() ? QModelIndex() : indexOf(rows.value(row), 1);
    // With the branches closed, the point three pixels above the lower edge of the viewport lies
    // below the last row.
    if (!target.isValid())
        m_view->collapseAll();
    const QPoint point = target.isValid() ? m_view->visualRect(target).center()
                                          : QPoint(10, m_view->viewport()->height() - 3);
    QStringList shown;
    // The handler is registered before the slot is called. The entries are compared right after
    // the call, so the slot has to return only once the menu has been shown and closed.
    whenMenuShown([&shown](QMenu *menu) {
        shown = visibleEntries(menu);
        menu->close();
    });
    m_tree->slotTreeViewContextMenuRequested(point);
    QCOMPARE(shown, entries);
    // The flag tells the add entries that the click hit no row, and a click on a row must leave it
    // unset.
    QCOMPARE(m_tree->emptySpaceFlag(), !target.isValid());
}

void tst_GeoObjectsTree::addFieldClusterAndWell()
{
    QString title;
    runWithDialog(typeAndConfirm(QStringLiteral(" South "), QStringLiteral("2")), [this]() { m_tree->slotAddField(); },
                  &title);
    QCOMPARE(title, QStringLiteral("Add field"));
    QVERIFY(m_observer->waitFor(OXTCore::MsgAddField));
    const SSeenMessage field = m_observer->ofCode(OXTCore::MsgAddField).first();
    // The name was typed as " South " and is sent trimmed.
    QCOMPARE(field.property(0, "Name").toString(), QStringLiteral("South"));
    // The new object's guid is already in the outgoing message, so the test can wait for exactly
    // that row.
    const QUuid south(field.property(0, "ObjectGuid").toString());
    OXT_TRY_VERIFY_WITH_TIMEOUT(indexOf(south).isValid(), kWaitMs);
    QVERIFY(!indexOf(south).parent().isValid());

    // A cluster from the field's menu goes into that field.
    select(indexOf(south));
    whenMenuShown([](QMenu *menu) {
        for (QAction *action : menu->actions()) {
            // The action is triggered from a zero timer, so it runs from the event loop after the
            // menu has been told to close. Triggering it right here would open the dialog inside
            // the menu's handler.
            if (action->text() == QLatin1String("Add cluster..."))
                QTimer::singleShot(0, action, &QAction::trigger);
        }
        menu->close();
    });
    runWithDialog(typeAndConfirm(QStringLiteral("Pad 9"), QStringLiteral("9")), [this, south]() {
        m_tree->slotTreeViewContextMenuRequested(m_view->visualRect(indexOf(south)).center());
        // Gives the event loop time to run the queued action and with it the dialog.
        QTest::qWait(200);
    });
    QVERIFY(m_observer->waitFor(OXTCore::MsgAddCluster));
    const SSeenMessage cluster = m_observer->ofCode(OXTCore::MsgAddCluster).first();
    // The first parameter of an add message is the parent's guid.
    QCOMPARE(cluster.parameters.value(0).toUuid(), south);
    const QUuid pad(cluster.property(0, "ObjectGuid").toString());
    OXT_TRY_VERIFY_WITH_TIMEOUT(indexOf(pad).isValid(), kWaitMs);
    QCOMPARE(indexOf(pad).parent(), indexOf(south));

    // A well from the buttons with a cluster selected goes into the cluster.
    select(indexOf(pad));
    runWithDialog(typeAndConfirm(QStringLiteral("Well 91"), QStringLiteral("91")),
                  [this]() { m_tree->slotAddWellFromOutside(); }, &title);
    QCOMPARE(title, QStringLiteral("Add well"));
    QVERIFY(m_observer->waitFor(OXTCore::MsgAddWell));
    SSeenMessage well = m_observer->ofCode(OXTCore::MsgAddWell).first();
    QCOMPARE(well.parameters.value(0).toUuid(), pad);
    // The second parameter gives the kind of parent, here 1 for a cluster.
    QCOMPARE(well.parameters.value(1).toInt(), 1);
    OXT_TRY_VERIFY_WITH_TIMEOUT(indexOf(QUuid(well.property(0, "ObjectGuid").toString())).parent() == indexOf(pad),
                             kWaitMs);

    // From the menu over empty space: a free well, whatever is selected.
    select(indexOf(south));
    // Collapsing frees the space near the lower edge, while the selection of "South" stays as a
    // decoy that must not become the parent.
    m_view->collapseAll();
    whenMenuShown([](QMenu *menu) {
        // Entry 2 of the empty-space menu is "Add well...", as the rows of contextMenus list it.
        QTimer::singleShot(0, menu->actions().at(2), &QAction::trigger);
        menu->close();
    });
    runWithDialog(typeAndConfirm(QStringLiteral("Stray"), QStringLiteral("92")), [this]() {
        m_tree->slotTreeViewContextMenuRequested(QPoint(10, m_view->viewport()->height() - 3));
        QTest::qWait(200);
    });
    QVERIFY(m_observer->waitFor(OXTCore::MsgAddWell));
    well = m_observer->ofCode(OXTCore::MsgAddWell).first();
    // A free well is sent with a null parent and the parent kind 0.
    QVERIFY(well.parameters.value(0).toUuid().isNull());
    QCOMPARE(well.parameters.value(1).toInt(), 0);
    const QUuid stray(well.property(0, "ObjectGuid").toString());
    OXT_TRY_VERIFY_WITH_TIMEOUT(indexOf(stray).isValid(), kWaitMs);
    QVERIFY(!indexOf(stray).parent().isValid());
}

void tst_GeoObjectsTree::changeSendsRecordsThenPoints()
{
    const QUuid pad = addCluster(m_connection, m_field, QStringLiteral("Pad 6"), QStringLiteral("6"), {QPointF(1, 2)});
    OXT_TRY_VERIFY_WITH_TIMEOUT(indexOf(pad).isValid(), kWaitMs);
    m_view->expandAll();
    select(indexOf(pad));
    QString title;
    int focusField = -1;
    QList<QPointF> oldPoints;
    QUuid parentField;
    runWithDialog(
        [&](CFormAddChangeGeoObject *dialog) {
            // Gives 1 when the code field has the focus, 0 when another widget has it and -1 when
            // none does. The double click on column 1 below must lead to 1.
            focusField = dialog->focusWidget() ? dialog->focusWidget()->objectName() == QLatin1String("lineEditCode") : -1;
            oldPoints = dialog->getCoordinates();
            parentField = dialog->parentFieldGuid;
            // The old point (1, 2) is taken out first, so the dialog ends up with just (3, 4).
            dialog->coordinateModel()->removeRow(0);
            dialog->setCoordinates({QPointF(3, 4)});
            typeAndConfirm(QStringLiteral("Pad six"), QStringLiteral("66"))(dialog);
        },
        [this, pad]() { OXTTest::doubleClickCell(m_view, indexOf(pad, 1)); }, &title);
    QCOMPARE(title, QStringLiteral("Change cluster"));
    QCOMPARE(focusField, 1);
    QCOMPARE(oldPoints, (QList<QPointF>{QPointF(1, 2)}));
    QCOMPARE(parentField, m_field);
    QVERIFY(m_observer->waitFor(OXTCore::MsgSetGeoObjectCoordinates));
    // One confirmation sends two messages, and their order is part of the check: first the changed
    // fields, then the points.
    QCOMPARE(m_observer->codesAmong({OXTCore::MsgChange, OXTCore::MsgSetGeoObjectCoordinates}),
             (QList<int>{OXTCore::MsgChange, OXTCore::MsgSetGeoObjectCoordinates}));
    const SSeenMessage change = m_observer->ofCode(OXTCore::MsgChange).first();
    QCOMPARE(change.operation, 19);
    // Each changed field travels as an object of its own. Offset 28 carries the code "66", which
    // leaves offset 24 for the name.
    QCOMPARE(change.objects.size(), 2);
    QCOMPARE(change.property(0, "BaseClassId").toInt(), 8);
    QCOMPARE(change.property(0, "Offset").toInt(), 24);
    QCOMPARE(change.property(1, "Offset").toInt(), 28);
    QCOMPARE(change.variantProperty(1, "Value").toString(), QStringLiteral("66"));
    // The exact type is checked because toInt() would accept a wider integer as well, and the tree
    // is strict about this type when the change comes back.
    QCOMPARE(change.variantProperty(0, "AdditionalInfo").userType(), int(QMetaType::UChar));
    QCOMPARE(change.variantProperty(0, "AdditionalInfo").toInt(), 1);
    const SSeenMessage points = m_observer->ofCode(OXTCore::MsgSetGeoObjectCoordinates).first();
    QCOMPARE(points.parameters.value(0).toUuid(), pad);
    QCOMPARE(points.parameters.value(1).toInt(), 1);
    QCOMPARE(points.parameters.value(2).toPointF(), QPointF(3, 4));
    // The rows follow the notifications.
    OXT_TRY_COMPARE_WITH_TIMEOUT(indexOf(pad).data().toString(), QStringLiteral("Pad six"), kWaitMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(indexOf(pad, 1).data().toString(), QStringLiteral("66"), kWaitMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(indexOf(pad, 2).data().toString(), QStringLiteral("(3°:4°)"), kWaitMs);
    // The sort key must follow the new code; left at 6, the row would sort in its old place.
    QCOMPARE(indexOf(pad, 1).data(OXTGui::SortKeyRole), QVariant(66));
}

void tst_GeoObjectsTree::pointsWithinRoundingSendNothing()
{
    m_view->expandAll();
    select(indexOf(m_clusterWell));
    QUuid parentCluster;
    QUuid parentField;
    runWithDialog(
        [&](CFormAddChangeGeoObject *dialog) {
            parentCluster = dialog->parentClusterGuid;
            parentField = dialog->parentFieldGuid;
            dialog->setCoordinates({QPointF(5, 6)});
            // Writes x straight into the item, past setCoordinates. This first edit gives the well
            // a point it did not have, so a message is due whatever the tiny offset.
            dialog->coordinateModel()->item(0, 0)->setData(5 + 1e-13, Qt::UserRole);
            clickButton(dialog, "pushButtonOK");
        },
        [this]() { m_tree->slotChangeWell(); });
    QCOMPARE(parentCluster, m_cluster);
    QCOMPARE(parentField, m_field);
    QVERIFY(m_observer->waitFor(OXTCore::MsgSetGeoObjectCoordinates));
    m_observer->clear();
    // The tree must hold the point before the dialog opens again, because the next step calls
    // first() on the dialog's list and needs at least one entry there.
    OXT_TRY_COMPARE_WITH_TIMEOUT(indexOf(m_clusterWell, 2).data().toString(), QStringLiteral("(5°:6°)"), kWaitMs);
    // Now the same point within 1e-12: nothing is sent.
    select(indexOf(m_clusterWell));
    runWithDialog(
        [](CFormAddChangeGeoObject *dialog) {
            // Adds 5e-13, half the tolerance. Doubles near 5 are about 9e-16 apart, so the values
            // really differ and only the comparison with a tolerance keeps the message back.
            dialog->coordinateModel()->item(0, 0)->setData(dialog->getCoordinates().first().x() + 5e-13, Qt::UserRole);
            clickButton(dialog, "pushButtonOK");
        },
        [this]() { m_tree->slotChangeWell(); });
    QTest::qWait(kQuietMs);
    QVERIFY(m_observer->ofCode(OXTCore::MsgSetGeoObjectCoordinates).isEmpty());
    QVERIFY(m_observer->ofCode(OXTCore::MsgChange).isEmpty());
}

void tst_GeoObjectsTree::removeSendsTheParentAndItsKind()
{
    const QUuid doomed = addWell(m_connection, m_freeCluster, 1, QStringLiteral("Doomed"), QStringLiteral("33"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(indexOf(doomed).isValid(), kWaitMs);
    m_view->expandAll();
    select(indexOf(doomed));
    QString question;
    // Cancel comes first, to show that the question alone sends nothing. The selection survives
    // it, so the second call works on the same well.
    answerBox(&question, QMessageBox::Cancel);
    m_tree->slotRemoveWell();
    QCOMPARE(question, QStringLiteral("Do you really want to remove this well?"));
    QTest::qWait(kQuietMs);
    QVERIFY(m_observer->ofCode(OXTCore::MsgRemoveWell).isEmpty());
    answerBox(nullptr, QMessageBox::Yes);
    m_tree->slotRemoveWell();
    QVERIFY(m_observer->waitFor(OXTCore::MsgRemoveWell));
    const SSeenMessage removal = m_observer->ofCode(OXTCore::MsgRemoveWell).first();
    QCOMPARE(removal.parameters.value(0).toUuid(), doomed);
    // The removal names the well, then its parent, then the parent's kind, 1 for a cluster.
    QCOMPARE(removal.parameters.value(1).toUuid(), m_freeCluster);
    QCOMPARE(removal.parameters.value(2).toInt(), 1);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!indexOf(doomed).isValid(), kWaitMs);

    // A field takes its subtree with it.
    const QUuid field = addField(m_connection, QStringLiteral("Gone"), QStringLiteral("77"));
    const QUuid pad = addCluster(m_connection, field, QStringLiteral("Gone pad"), QStringLiteral("1"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(indexOf(pad).isValid(), kWaitMs);
    select(indexOf(field));
    answerBox(&question, QMessageBox::Yes);
    m_tree->slotRemoveField();
    QCOMPARE(question, QStringLiteral("Do you really want to remove this field? All child elements will be removed also!"));
    QVERIFY(m_observer->waitFor(OXTCore::MsgRemoveField));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!indexOf(field).isValid(), kWaitMs);
    // Checked without waiting, since the cluster's row has to vanish together with the field's.
    QVERIFY(!indexOf(pad).isValid());
}

void tst_GeoObjectsTree::notificationsThatDoNotFit()
{
    const QString before = indexOf(m_freeWell).data().toString();
    const QUuid guid = m_connection->guid();
    // The slots are called directly, so the result can be read at once. Each of these four calls
    // has one thing wrong: an int instead of an unsigned char, offset 32 instead of 24, class 15
    // instead of 8, and the guid of another connection.
    m_tree->slotGetChangedOXTObjectFromServer(guid, m_freeWell, 8, 24, QVariant(2), QVariant());
    m_tree->slotGetChangedOXTObjectFromServer(guid, m_freeWell, 8, 32, QVariant::fromValue(quint8(2)), QVariant());
    m_tree->slotGetChangedOXTObjectFromServer(guid, m_freeWell, 15, 24, QVariant::fromValue(quint8(2)), QVariant());
    m_tree->slotGetChangedOXTObjectFromServer(QUuid::createUuid(), m_freeWell, 8, 24, QVariant::fromValue(quint8(2)),
                                              QVariant());
    QCOMPARE(indexOf(m_freeWell).data().toString(), before);
    // Points come only with their own notification, whatever the connection's state.
    m_tree->slotGetEditedCoordinatesOfGeoObjectFromServer(guid, m_freeWell, {QPointF(7, 8)});
    QCOMPARE(indexOf(m_freeWell, 2).data().toString(), QStringLiteral("(7°:8°)"));
    // An add for a parent the tree does not show adds nothing.
    m_tree->slotGetWellFromServer(guid, m_freeClusterWell, QUuid::createUuid());
    // The hit limit of -1 collects all matches, so a second row for the same well would raise the
    // count to 2.
    QCOMPARE(m_view->model()->match(m_view->model()->index(0, 0), OXTGui::GuidRole,
                                    QVariant::fromValue(m_freeClusterWell), -1, Qt::MatchExactly | Qt::MatchRecursive)
                 .size(),
             1);
}

QTEST_MAIN(tst_GeoObjectsTree)
#include "tst_geoobjectstree.moc"
