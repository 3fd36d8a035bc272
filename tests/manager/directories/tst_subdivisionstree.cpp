/*
 * Tests the tree of subdivisions, with their brigades and works, against a live service and a
 * second observer connection that records the traffic. Most slots add their own subdivision,
 * select a row, run a tree slot with a prepared dialog step and then compare both the message sent
 * and the rows. The rows change only when the service's notification reaches this client, so they
 * are polled; that nothing was sent is shown by waiting out a quiet period. The service and what
 * the slots add to it last for the whole run, while the view and the tree are new for each slot.
 * Indexes come from the view's sorting proxy and have to be looked up again after rows move.
 */
#include "eventwait.h"
#include "hangbound.h"
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

#include "directories/formaddchangestuff.h"
#include "directories/subdivisionstree.h"
#include "directoryfixture.h"
#include "model/accountoperations.h"
#include "widgets/directoriessortfilterproxymodel.h"
#include "widgets/treecombobox.h"

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTGui::CFormAddChangeStuff;
using OXTGui::CSubdivisionsTree;
using namespace OXTTest;

namespace {

using Step = std::function<void(CFormAddChangeStuff *)>;

// Fills the dialog's line edits and confirms it.
Step typeAndConfirm(const QMap<QString, QString> &texts, int minutes = 0)
{
    // Captured by value, because the step runs after the helper has returned. The map is walked in
    // key order, so the code is typed before the name and the name before the number, whatever
    // order the caller wrote. An empty map types nothing, and zero minutes leave the spin box
    // alone.
    return [texts, minutes](CFormAddChangeStuff *dialog) {
        for (auto it = texts.begin(); it != texts.end(); ++it)
            typeInto(dialog, qPrintable(it.key()), it.value());
        if (minutes > 0)
            dialog->findChild<QSpinBox *>(QStringLiteral("spinBoxStandardTime"))->setValue(minutes);
        clickButton(dialog, "pushButtonOK");
    };
}

// Chooses the subdivision in the parent list and confirms.
Step chooseParent(const QUuid &guid)
{
    return [guid](CFormAddChangeStuff *dialog) {
        OXTGui::CTreeComboBox *combo = dialog->parentSubdivisionCombo();
        // The parent list keeps its guids under Qt::UserRole and not under the GuidRole that the
        // tree uses.
        const QModelIndexList found = combo->model()->match(combo->model()->index(0, 0), Qt::UserRole,
                                                            QVariant::fromValue(guid), 1,
                                                            Qt::MatchExactly | Qt::MatchRecursive);
        // A failed check returns from this step alone, so OK is not pressed and the dialog stays
        // open.
        QVERIFY(!found.isEmpty());
        combo->setCurrentModelIndex(found.first());
        clickButton(dialog, "pushButtonOK");
    };
}

// A parameter the message does not have reads as a null guid, just like one that was sent as null.
QUuid uuidAt(const SSeenMessage &message, int parameter)
{
    return message.parameters.value(parameter).toUuid();
}

} // namespace

// The subdivisions tree over a real service: its shape and order, the
// messages each edit sends, the refusals, and the rows that follow the
// service's notifications.
class tst_SubdivisionsTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void shapeAndOrder();
    void codesSortNumbersFirst();
    void contextMenus_data();
    void contextMenus();
    void addSubdivisionUnderTheSelectionOrAtTheTop();
    void renameSendsTheNameOnlyWhenChanged();
    void moveSubdivisionRebuildsItsSubtree();
    void removeSubdivisionRefusals_data();
    void removeSubdivisionRefusals();
    void removeSubdivisionAfterConfirmation();
    void addBrigadeAndWork();
    void changeBrigadeSendsTheChangedFields();
    void changeWorkSendsTheStandardTimeAsText();
    void copyBrigadeKeepsTheOriginal();
    void copyRefusesACodeTakenThere();
    void moveBrigadeRemovesOnlyAfterTheCopyArrived();
    void moveWorkRemovesOnlyAfterTheCopyArrived();
    void refusedCopyKeepsTheOriginal();
    void removeBrigadeAndWork();
    void notificationsThatDoNotFit();
    void notificationsBehindTheMirrorAddNoRowTwice();
    void accountBoundToASubdivision();
    void viewGoingFirst();

private:
    // Returns an index of the view's proxy; it has to be mapped before it is used with the tree's
    // own model.
    QModelIndex indexOf(const QUuid &guid, int column = 0, const QModelIndex &parent = QModelIndex()) const;
    // Picks the "Brigades" row below a subdivision when the flag is true and the "Works" row when
    // it is false.
    QModelIndex groupOf(const QUuid &subdivision, bool brigades) const;
    QStringList childTexts(const QModelIndex &parent) const;
    void select(const QModelIndex &index);
    void runWithDialog(const Step &step, const std::function<void()> &action);

    SDirectoryService m_bed;
    CClientConnection *m_connection = nullptr;
    CServiceObserver *m_observer = nullptr;
    // The service's top-level subdivision. Most test subdivisions hang under it; those added with
    // a null parent form a top level of their own, which matters for the check on codes already
    // taken.
    QUuid m_top;
    QTreeView *m_view = nullptr;
    CSubdivisionsTree *m_tree = nullptr;
};

void tst_SubdivisionsTree::initTestCase()
{
    QVERIFY(m_bed.start(true));
    m_connection = m_bed.connection;
    m_observer = m_bed.observer;
    m_top = topSubdivisionOf(m_connection);
    QVERIFY(!m_top.isNull());
}

void tst_SubdivisionsTree::cleanupTestCase()
{
    m_bed.stop();
}

void tst_SubdivisionsTree::init()
{
    m_view = new QTreeView;
    m_view->resize(700, 500);
    m_tree = new CSubdivisionsTree(m_view, m_connection->guid(), m_view);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view, OXTTest::kHangMs));
    // Traffic from the previous slot may still be on its way, so init lets the observer settle
    // before the slot starts counting messages.
    QVERIFY(m_observer->settleAndClear());
}

void tst_SubdivisionsTree::cleanup()
{
    closeModalSteps();
    // Deleting the view has to be enough; the tree's pointer is just reset, as the tree was handed
    // the view when init created it.
    delete m_view;
    m_view = nullptr;
    m_tree = nullptr;
}

// Walks the proxy depth first, looking at a row before its children, and returns the first row
// with the guid, moved to the wanted column. The search starts at the top level when no parent is
// given. A null guid would match the first row that carries none, so callers should pass a real
// one.
QModelIndex tst_SubdivisionsTree::indexOf(const QUuid &guid, int column, const QModelIndex &parent) const
{
    QAbstractItemModel *proxy = m_view->model();
    for (int row = 0; row < proxy->rowCount(parent); ++row) {
        const QModelIndex index = proxy->index(row, 0, parent);
        if (index.data(OXTGui::GuidRole).toUuid() == guid)
            return index.siblingAtColumn(column);
        const QModelIndex below = indexOf(guid, column, index);
        if (below.isValid())
            return below;
    }
    return QModelIndex();
}

// Finds the group by its kind and not by its text, so it still works after a test has renamed the
// group. If the subdivision has no row, the parent index is invalid and the top-level rows are
// searched instead. An invalid result needs care too: rowCount() of an invalid index counts the
// top-level rows.
QModelIndex tst_SubdivisionsTree::groupOf(const QUuid &subdivision, bool brigades) const
{
    const QModelIndex parent = indexOf(subdivision);
    const int kind = brigades ? OXTGui::StuffItemBrigadesGroup : OXTGui::StuffItemWorksGroup;
    for (int row = 0; row < m_view->model()->rowCount(parent); ++row) {
        const QModelIndex child = m_view->model()->index(row, 0, parent);
        if (child.data(OXTGui::KindRole).toInt() == kind)
            return child;
    }
    return QModelIndex();
}

// Lists the texts in the proxy's order, so comparing the result checks the sorting as well as the
// content.
QStringList tst_SubdivisionsTree::childTexts(const QModelIndex &parent) const
{
    QStringList texts;
    for (int row = 0; row < m_view->model()->rowCount(parent); ++row)
        texts.append(m_view->model()->index(row, 0, parent).data().toString());
    return texts;
}

void tst_SubdivisionsTree::select(const QModelIndex &index)
{
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Expects the action to return only after the dialog has been handled, which is why the flag is
// checked at once and not polled. An action that merely queues the dialog would fail here. The
// observer is emptied first, so what it holds afterwards belongs to this edit.
void tst_SubdivisionsTree::runWithDialog(const Step &step, const std::function<void()> &action)
{
    QVERIFY(m_observer->settleAndClear());
    bool shown = false;
    whenShown<CFormAddChangeStuff>([&shown, step](CFormAddChangeStuff *dialog) {
        shown = true;
        step(dialog);
    });
    action();
    QVERIFY(shown);
}

void tst_SubdivisionsTree::shapeAndOrder()
{
    const QUuid field = addSubdivision(m_connection, QStringLiteral("Field team"), m_top);
    const QUuid child = addSubdivision(m_connection, QStringLiteral("Night shift"), field);
    QVERIFY(!field.isNull() && !child.isNull());
    QVERIFY(!addBrigade(m_connection, field, QStringLiteral("Crew B"), QStringLiteral("2"), QStringLiteral("20")).isNull());
    // Crew B was added before Crew A, so the order A, B checked below can come only from sorting.
    QVERIFY(!addBrigade(m_connection, field, QStringLiteral("Crew A"), QStringLiteral("1"), QStringLiteral("10")).isNull());
    // Builds the rows anew from the stored data, so the checks below cover the fill rather than
    // single notifications.
    m_tree->fillTree();
    const QModelIndex fieldIndex = indexOf(field);
    QVERIFY(fieldIndex.isValid());
    // Not expanded after a fill; below a subdivision: its subdivisions, then the two groups.
    QVERIFY(!m_view->isExpanded(fieldIndex));
    // "Night shift" stays ahead of "Brigades" although B sorts before N: the kind of row decides
    // before the text does.
    QCOMPARE(childTexts(fieldIndex), (QStringList{"Night shift", "Brigades", "Works"}));
    const QModelIndex brigades = groupOf(field, true);
    QVERIFY(brigades.data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(childTexts(brigades), (QStringList{"Crew A", "Crew B"}));
    QCOMPARE(m_view->model()->rowCount(groupOf(field, false)), 0);
    const QModelIndex crew = m_view->model()->index(0, 0, brigades);
    // Column 1 holds the code and column 2 the number. For works the same column 2 holds the
    // standard time, hence the double heading checked below.
    QCOMPARE(crew.siblingAtColumn(1).data().toString(), QStringLiteral("1"));
    QCOMPARE(crew.siblingAtColumn(2).data().toString(), QStringLiteral("10"));
    // Menus and selections may start from any column, so the kind has to be present in all three.
    for (int column = 0; column < 3; ++column)
        QCOMPARE(crew.siblingAtColumn(column).data(OXTGui::KindRole).toInt(), int(OXTGui::StuffItemBrigade));
    QCOMPARE(m_tree->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Number/Standard time (min.)"));

    QSignalSpy selection(m_tree, &CSubdivisionsTree::signalChangeTreeSelection);
    select(brigades);
    QCOMPARE(selection.last().first().value<OXTGui::ETypeOfStuffItem>(), OXTGui::StuffItemBrigadesGroup);
    // Selecting by the last column must report the brigade, and clearing the selection must report
    // that nothing is selected.
    select(crew.siblingAtColumn(2));
    QCOMPARE(selection.last().first().value<OXTGui::ETypeOfStuffItem>(), OXTGui::StuffItemBrigade);
    m_view->selectionModel()->clearSelection();
    QCOMPARE(selection.last().first().value<OXTGui::ETypeOfStuffItem>(), OXTGui::StuffItemNone);

    // The picture is written only on request and plays no part in the result.
    if (qEnvironmentVariableIsSet("OXT_SCREENSHOT_DIR")) {
        m_view->expandAll();
        m_view->grab().save(QDir(qEnvironmentVariable("OXT_SCREENSHOT_DIR")).filePath(QStringLiteral("subdivisions.png")));
    }
}

void tst_SubdivisionsTree::codesSortNumbersFirst()
{
    const QUuid team = addSubdivision(m_connection, QStringLiteral("Codes"), m_top);
    for (const QString &code : {QStringLiteral("A1"), QStringLiteral("10"), QStringLiteral("007"), QStringLiteral("9")})
        QVERIFY(!addBrigade(m_connection, team, QStringLiteral("Crew ") + code, code, QStringLiteral("1")).isNull());
    // Rows that arrive by notification sort as the filled ones do.
    const QModelIndex brigades = groupOf(team, true);
    // The rows come by notification after addBrigade has returned, so the count is awaited before
    // the sort.
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_view->model()->rowCount(brigades), 4, kWaitMs);
    m_view->sortByColumn(1, Qt::AscendingOrder);
    QStringList codes;
    // The group is looked up again for each row, because sorting may have moved it.
    for (int row = 0; row < 4; ++row)
        codes.append(m_view->model()->index(row, 1, groupOf(team, true)).data().toString());
    // Numeric codes sort by value, 7, 9, 10, and a code with letters follows them. Sorting as
    // plain text would put "10" ahead of "9".
    QCOMPARE(codes, (QStringList{"007", "9", "10", "A1"}));
}

void tst_SubdivisionsTree::contextMenus_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("subdivision") << int(OXTGui::StuffItemSubdivision)
                                 << QStringList{"Add subdivsion...", "Change subdivsion...", "Move subdivsion", "-",
                                                "Remove subdivsion"};
    QTest::newRow("brigades") << int(OXTGui::StuffItemBrigadesGroup) << QStringList{"Add brigade..."};
    QTest::newRow("brigade") << int(OXTGui::StuffItemBrigade)
                             << QStringList{"Add brigade...", "Change brigade...", "Copy brigade...",
                                            "Move brigade...", "-", "Remove brigade"};
    QTest::newRow("works") << int(OXTGui::StuffItemWorksGroup) << QStringList{"Add work..."};
    QTest::newRow("work") << int(OXTGui::StuffItemWork)
                          << QStringList{"Add work...", "Change work...", "Copy work...", "Move work...", "-",
                                         "Remove work"};
    // No case of the switch in contextMenus matches this kind, so the target stays invalid and the
    // click goes beside the rows.
    QTest::newRow("empty space") << int(OXTGui::StuffItemNone) << QStringList{"Add subdivsion...", "-"};
}

void tst_SubdivisionsTree::contextMenus()
{
    QFETCH(int, kind);
    QFETCH(QStringList, entries);
    const QUuid team = addSubdivision(m_connection, QStringLiteral("Menus"), m_top);
    const QUuid brigade = addBrigade(m_connection, team, QStringLiteral("Crew"), QStringLiteral("5"), QStringLiteral("1"));
    const QUuid work = addWork(m_connection, team, QStringLiteral("Job"), QStringLiteral("5"), 10);
    QVERIFY(!work.isNull() && !brigade.isNull());
    // Rows inside closed branches have no visible rectangle, and the click position is taken from
    // that rectangle.
    m_view->expandAll();
    QModelIndex target;
    switch (kind) {
    // The targets use different columns on purpose, as the menu depends on the row and not on the
    // cell.
    case OXTGui::StuffItemSubdivision: target = indexOf(team, 1); break;
    case OXTGui::StuffItemBrigadesGroup: target = groupOf(team, true); break;
    case OXTGui::StuffItemBrigade: target = indexOf(brigade, 2); break;
    case OXTGui::StuffItemWorksGroup: target = groupOf(team, false); break;
    case OXTGui::StuffItemWork: target = indexOf(work, 1); break;
    default: break;
    }
    // Closing the branches clears the area near the lower edge for the empty-space click; a real
    // target is scrolled into view instead.
    if (!target.isValid())
        m_view->collapseAll();
    else
        m_view->scrollTo(target);
    const QPoint point = target.isValid() ? m_view->visualRect(target).center()
                                          : QPoint(10, m_view->viewport()->height() - 3);
    QStringList shown;
    whenMenuShown([&shown](QMenu *menu) {
        shown = visibleEntries(menu);
        menu->close();
    });
    m_tree->slotTreeViewContextMenuRequested(point);
    // The separator before the removal stays when only the add is offered.
    if (entries.size() == 1)
        entries.append(QStringLiteral("-"));
    QCOMPARE(shown, entries);
    QCOMPARE(m_tree->isTopLevelFlagSet(), !target.isValid());
    // The test selects nothing itself, so the selected item must come from the row under the
    // pointer.
    if (target.isValid())
        QCOMPARE(m_tree->selectedItem().first->data(OXTGui::KindRole).toInt(), kind);
}

void tst_SubdivisionsTree::addSubdivisionUnderTheSelectionOrAtTheTop()
{
    const QUuid parent = addSubdivision(m_connection, QStringLiteral("Parent"), m_top);
    select(indexOf(parent));
    // The name is typed with blanks on both sides and has to arrive as "Workshop".
    runWithDialog(typeAndConfirm({{"lineEditName", QStringLiteral("  Workshop ")}}),
                  [this]() { m_tree->slotAddSubdivisionFromOutside(); });
    QVERIFY(m_observer->waitFor(OXTCore::MsgAddSubdivision));
    SSeenMessage added = m_observer->ofCode(OXTCore::MsgAddSubdivision).first();
    QCOMPARE(added.operation, 19);
    QCOMPARE(uuidAt(added, 0), parent);
    QCOMPARE(added.property(0, "Name").toString(), QStringLiteral("Workshop"));
    // The guid in the outgoing object is the one the row will carry, which makes it possible to
    // wait for this very row.
    const QUuid workshop = QUuid(added.property(0, "ObjectGuid").toString());
    OXT_TRY_VERIFY_WITH_TIMEOUT(indexOf(workshop).isValid(), kWaitMs);
    QCOMPARE(indexOf(workshop).parent().data(OXTGui::GuidRole).toUuid(), parent);
    // A subdivision that arrives by notification gets its two empty groups at once, so brigades
    // and works added later have a place to go.
    QCOMPARE(childTexts(indexOf(workshop)), (QStringList{"Brigades", "Works"}));

    // From the menu over empty space: a top-level one, whatever is selected.
    m_view->collapseAll();
    select(indexOf(parent));
    // The first entry is triggered from inside the menu's handler. The dialog thus opens and
    // closes before the context menu slot returns, as runWithDialog requires.
    whenMenuShown([](QMenu *menu) { menu->actions().first()->trigger(); });
    runWithDialog(typeAndConfirm({{"lineEditName", QStringLiteral("Head office")}}), [this]() {
        m_tree->slotTreeViewContextMenuRequested(QPoint(10, m_view->viewport()->height() - 3));
    });
    QVERIFY(m_observer->waitFor(OXTCore::MsgAddSubdivision));
    added = m_observer->ofCode(OXTCore::MsgAddSubdivision).first();
    // A null parent is how a top-level subdivision is sent; the selected "Parent" must not slip
    // in.
    QVERIFY(uuidAt(added, 0).isNull());
    OXT_TRY_VERIFY_WITH_TIMEOUT(indexOf(QUuid(added.property(0, "ObjectGuid").toString())).isValid(), kWaitMs);
    QVERIFY(!indexOf(QUuid(added.property(0, "ObjectGuid").toString())).parent().isValid());
}

void tst_SubdivisionsTree::renameSendsTheNameOnlyWhenChanged()
{
    const QUuid team = addSubdivision(m_connection, QStringLiteral("Old name"), m_top);
    select(indexOf(team));
    // Confirms the dialog without typing anything, so the name equals the stored one and no change
    // may go out.
    runWithDialog(typeAndConfirm({}), [this]() { m_tree->slotChangeSubdivision(); });
    QTest::qWait(kQuietMs);
    QVERIFY(m_observer->ofCode(OXTCore::MsgChange).isEmpty());

    QString title;
    runWithDialog(
        [&title](CFormAddChangeStuff *dialog) {
            title = dialog->windowTitle();
            // The trailing blank is cut off before the name is compared and sent.
            typeAndConfirm({{"lineEditName", QStringLiteral("New name ")}})(dialog);
        },
        [this]() { m_tree->slotChangeSubdivision(); });
    QCOMPARE(title, QStringLiteral("Change suddivision"));
    QVERIFY(m_observer->waitFor(OXTCore::MsgChange));
    const SSeenMessage change = m_observer->ofCode(OXTCore::MsgChange).first();
    QCOMPARE(change.objects.size(), 1);
    // A subdivision's name is addressed by class 15 and offset 36. The extra information stays
    // invalid here, whereas for a brigade it holds the guid of its subdivision.
    QCOMPARE(change.property(0, "BaseClassId").toInt(), 15);
    QCOMPARE(change.property(0, "Offset").toInt(), 36);
    QCOMPARE(change.variantProperty(0, "Value").toString(), QStringLiteral("New name"));
    QVERIFY(!change.variantProperty(0, "AdditionalInfo").isValid());
    OXT_TRY_COMPARE_WITH_TIMEOUT(indexOf(team).data().toString(), QStringLiteral("New name"), kWaitMs);
}

void tst_SubdivisionsTree::moveSubdivisionRebuildsItsSubtree()
{
    // Builds From > Moved > Inner with a brigade in the innermost one, so the move has to carry
    // two levels and a filled group along.
    const QUuid from = addSubdivision(m_connection, QStringLiteral("From"), m_top);
    const QUuid moved = addSubdivision(m_connection, QStringLiteral("Moved"), from);
    const QUuid inner = addSubdivision(m_connection, QStringLiteral("Inner"), moved);
    const QUuid to = addSubdivision(m_connection, QStringLiteral("To"), QUuid());
    QVERIFY(!addBrigade(m_connection, inner, QStringLiteral("Deep crew"), QStringLiteral("31"), QStringLiteral("1")).isNull());
    select(indexOf(moved));
    QString title;
    runWithDialog(
        [&title, to](CFormAddChangeStuff *dialog) {
            title = dialog->windowTitle();
            chooseParent(to)(dialog);
        },
        [this]() { m_tree->slotMoveSubdivision(); });
    QCOMPARE(title, QStringLiteral("Move suddivision"));
    QVERIFY(m_observer->waitFor(OXTCore::MsgMoveSubdivision));
    const SSeenMessage move = m_observer->ofCode(OXTCore::MsgMoveSubdivision).first();
    QCOMPARE(move.parameters.size(), 3);
    QCOMPARE(uuidAt(move, 0), moved);
    // The message names the old parent as well as the new one, after the subdivision itself.
    QCOMPARE(uuidAt(move, 1), from);
    QCOMPARE(uuidAt(move, 2), to);
    // While the row is missing between the two places, the lookup gives an invalid index and a
    // null guid, which differs from the target, so the polling simply goes on.
    OXT_TRY_COMPARE_WITH_TIMEOUT(indexOf(moved).parent().data(OXTGui::GuidRole).toUuid(), to, kWaitMs);
    // Once the moved row is in place its subtree must be complete too, so the rest is checked
    // without waiting.
    QCOMPARE(indexOf(inner).parent(), indexOf(moved));
    QCOMPARE(m_view->model()->rowCount(groupOf(inner, true)), 1);
    QCOMPARE(childTexts(indexOf(from)), (QStringList{"Brigades", "Works"}));
}

void tst_SubdivisionsTree::removeSubdivisionRefusals_data()
{
    QTest::addColumn<bool>("device");
    QTest::addColumn<QString>("refusal");
    // Both rows put the obstacle into a child of the subdivision being removed, so looking at the
    // selected one alone would miss it.
    QTest::newRow("device below") << true
                                  << "You can not remove this subdivision, because there is device related with "
                                     "this subdivision.";
    QTest::newRow("user below") << false
                                << "You can not remove this subdivision, because there is user related with this "
                                   "subdivision.";
}

void tst_SubdivisionsTree::removeSubdivisionRefusals()
{
    QFETCH(bool, device);
    QFETCH(QString, refusal);
    const QUuid team = addSubdivision(m_connection, QStringLiteral("Busy"), m_top);
    const QUuid below = addSubdivision(m_connection, QStringLiteral("Busy below"), team);
    if (device) {
        QVERIFY(!addDevice(m_connection, below, OXTCore::DeviceTypeKvt80Model14, {1, 2, 3, 14}, QStringLiteral("Held"),
                           QString()).isNull());
    } else {
        // The login comes from the data tag with its blanks removed: "user below" gives
        // "crew-userbelow".
        auto *account = OXTCore::COXTAccount::create(QStringLiteral("crew-%1").arg(QTest::currentDataTag()).remove(' '),
                                                     QStringLiteral("crew password"), OXTCore::AccountTypeCustom,
                                                     OXTCore::COXTAccessTable::createNoAccessTable(), below, QString());
        QSignalSpy users(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedUser);
        OXTCore::COXTMessage *message = OXTCore::createAddUserMessage(account);
        m_connection->sendMessage(message);
        // sendMessage leaves the message with the caller, who deletes it right after sending. The
        // account was handed to the message and is not deleted here.
        delete message;
        // The tree can refuse only for a user this client already knows, so the notification has
        // to arrive before the removal is tried.
        OXT_TRY_COMPARE_WITH_TIMEOUT(users.count(), 1, kWaitMs);
    }
    select(indexOf(team));
    QVERIFY(m_observer->settleAndClear());
    QString shown;
    answerBox(&shown);
    m_tree->slotRemoveSubdivision();
    // The refusal takes the place of the confirmation question; nothing may be sent and the row
    // stays.
    QCOMPARE(shown, refusal);
    QTest::qWait(kQuietMs);
    QVERIFY(m_observer->ofCode(OXTCore::MsgRemoveSubdivision).isEmpty());
    QVERIFY(indexOf(team).isValid());
}

void tst_SubdivisionsTree::removeSubdivisionAfterConfirmation()
{
    // What cannot be looked up counts as held.
    QVERIFY(m_tree->hasDevices(QUuid::createUuid()));
    QVERIFY(m_tree->hasUsers(QUuid::createUuid()));

    const QUuid team = addSubdivision(m_connection, QStringLiteral("Free"), m_top);
    addSubdivision(m_connection, QStringLiteral("Free below"), team);
    select(indexOf(team));
    QVERIFY(m_observer->settleAndClear());
    QString question;
    // The first round is cancelled. The observer is not cleared between the rounds, so the count
    // of one below also proves that cancelling sent nothing.
    answerBox(&question, QMessageBox::Cancel);
    m_tree->slotRemoveSubdivision();
    QCOMPARE(question, QStringLiteral("Do you really want to remove this subdivision? All child elements will be "
                                      "removed also!"));
    answerBox(nullptr, QMessageBox::Yes);
    m_tree->slotRemoveSubdivision();
    QVERIFY(m_observer->waitFor(OXTCore::MsgRemoveSubdivision));
    QCOMPARE(m_observer->ofCode(OXTCore::MsgRemoveSubdivision).size(), 1);
    const SSeenMessage removed = m_observer->ofCode(OXTCore::MsgRemoveSubdivision).first();
    QCOMPARE(uuidAt(removed, 0), team);
    // The second parameter is the parent from which the subdivision is removed.
    QCOMPARE(uuidAt(removed, 1), m_top);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!indexOf(team).isValid(), kWaitMs);
}

void tst_SubdivisionsTree::addBrigadeAndWork()
{
    const QUuid team = addSubdivision(m_connection, QStringLiteral("Adding"), m_top);
    // Adding starts from the group row, which is not a subdivision itself; the guid sent has to be
    // that of the subdivision above it.
    select(groupOf(team, true));
    runWithDialog(typeAndConfirm({{"lineEditName", QStringLiteral(" Crew 7 ")}, {"lineEditCode", QStringLiteral(" 70 ")},
                                  {"lineEditNumber", QStringLiteral("7")}}),
                  [this]() { m_tree->slotAddBrigade(); });
    QVERIFY(m_observer->waitFor(OXTCore::MsgAddBrigade));
    const SSeenMessage brigade = m_observer->ofCode(OXTCore::MsgAddBrigade).first();
    QCOMPARE(uuidAt(brigade, 0), team);
    QCOMPARE(brigade.property(0, "Name").toString(), QStringLiteral("Crew 7"));
    // The code was typed as " 70 " and is trimmed just like the name.
    QCOMPARE(brigade.property(0, "Code").toString(), QStringLiteral("70"));
    QCOMPARE(brigade.property(0, "Number").toString(), QStringLiteral("7"));
    const QUuid brigadeGuid(brigade.property(0, "ObjectGuid").toString());
    OXT_TRY_VERIFY_WITH_TIMEOUT(indexOf(brigadeGuid).isValid(), kWaitMs);
    QCOMPARE(indexOf(brigadeGuid).parent(), groupOf(team, true));

    // From a work row, the work goes to the same subdivision.
    const QUuid first = addWork(m_connection, team, QStringLiteral("Rigging"), QStringLiteral("1"), 30);
    // Selects through the last column of an existing work, so the target has to be found two
    // levels up, past the group.
    select(indexOf(first, 2));
    runWithDialog(typeAndConfirm({{"lineEditName", QStringLiteral("Tripping")}, {"lineEditCode", QStringLiteral("2")}},
                                 45),
                  [this]() { m_tree->slotAddWork(); });
    QVERIFY(m_observer->waitFor(OXTCore::MsgAddWork));
    const SSeenMessage work = m_observer->ofCode(OXTCore::MsgAddWork).first();
    QCOMPARE(uuidAt(work, 0), team);
    QCOMPARE(work.property(0, "Name").toString(), QStringLiteral("Tripping"));
    // The property really bears this spelling on the message object; a corrected spelling would
    // read an invalid value, and toInt() would give 0.
    QCOMPARE(work.property(0, "StandartTime").toInt(), 45);
    const QUuid workGuid(work.property(0, "ObjectGuid").toString());
    OXT_TRY_VERIFY_WITH_TIMEOUT(indexOf(workGuid).isValid(), kWaitMs);
    QCOMPARE(indexOf(workGuid, 2).data().toString(), QStringLiteral("45"));
    // The sort key is the number of minutes and not its text, so 45 sorts before 100.
    QCOMPARE(indexOf(workGuid, 2).data(OXTGui::SortKeyRole).toUInt(), 45u);
}

void tst_SubdivisionsTree::changeBrigadeSendsTheChangedFields()
{
    const QUuid team = addSubdivision(m_connection, QStringLiteral("Changing"), m_top);
    const QUuid brigade = addBrigade(m_connection, team, QStringLiteral("Crew"), QStringLiteral("40"), QStringLiteral("4"));
    // The double click needs a visible cell, so the branch has to be open first.
    m_view->expandAll();
    QVERIFY(m_observer->settleAndClear());
    QString focused;
    whenShown<CFormAddChangeStuff>([&focused](CFormAddChangeStuff *dialog) {
        // The focus is read before anything is typed, since typing may move it.
        focused = dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
        typeAndConfirm({{"lineEditCode", QStringLiteral("041")}, {"lineEditNumber", QStringLiteral("5")}})(dialog);
    });
    doubleClickCell(m_view, indexOf(brigade, 1));
    QCOMPARE(focused, QStringLiteral("lineEditCode"));
    QVERIFY(m_observer->waitFor(OXTCore::MsgChange));
    const SSeenMessage change = m_observer->ofCode(OXTCore::MsgChange).first();
    // Two fields were edited and the name was left alone, so exactly two objects go out: offset 28
    // for the code and 32 for the number.
    QCOMPARE(change.objects.size(), 2);
    QCOMPARE(change.property(0, "Offset").toInt(), 28);
    QCOMPARE(change.property(1, "Offset").toInt(), 32);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(change.property(i, "BaseClassId").toInt(), 13);
        // Each object repeats the guid of the owning subdivision.
        QCOMPARE(change.variantProperty(i, "AdditionalInfo").toUuid(), team);
    }
    QCOMPARE(change.variantProperty(0, "Value").toString(), QStringLiteral("041"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(indexOf(brigade, 1).data().toString(), QStringLiteral("041"), kWaitMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(indexOf(brigade, 2).data().toString(), QStringLiteral("5"), kWaitMs);
    // The cell keeps the text "041" while the sort key is 41, so a leading zero does not change
    // the order.
    QCOMPARE(indexOf(brigade, 1).data(OXTGui::SortKeyRole), QVariant(41));
    QCOMPARE(indexOf(brigade, 0).data().toString(), QStringLiteral("Crew"));
}

void tst_SubdivisionsTree::changeWorkSendsTheStandardTimeAsText()
{
    const QUuid team = addSubdivision(m_connection, QStringLiteral("Timing"), m_top);
    const QUuid work = addWork(m_connection, team, QStringLiteral("Job"), QStringLiteral("8"), 30);
    m_view->expandAll();
    QVERIFY(m_observer->settleAndClear());
    QString focused;
    int minutes = 0;
    whenShown<CFormAddChangeStuff>([&](CFormAddChangeStuff *dialog) {
        // A spin box may take the focus through its line edit.
        const QWidget *focus = dialog->focusWidget();
        if (focus && !qobject_cast<const QSpinBox *>(focus))
            focus = focus->parentWidget();
        focused = focus ? focus->objectName() : QString();
        // The old value is read before the step overwrites it with 90, which shows that the dialog
        // was filled from the stored 30.
        minutes = int(dialog->getStandardTime());
        typeAndConfirm({}, 90)(dialog);
    });
    doubleClickCell(m_view, indexOf(work, 2));
    QCOMPARE(focused, QStringLiteral("spinBoxStandardTime"));
    QCOMPARE(minutes, 30);
    QVERIFY(m_observer->waitFor(OXTCore::MsgChange));
    const SSeenMessage change = m_observer->ofCode(OXTCore::MsgChange).first();
    QCOMPARE(change.objects.size(), 1);
    QCOMPARE(change.property(0, "BaseClassId").toInt(), 14);
    // The standard time of a work sits at offset 32 of class 14. Offsets have a meaning only
    // together with their class: 32 in class 13 is a brigade's number.
    QCOMPARE(change.property(0, "Offset").toInt(), 32);
    const QVariant value = change.variantProperty(0, "Value");
    // The type is checked because toString() on a number would give "90" as well and hide a change
    // of type.
    QCOMPARE(value.userType(), int(QMetaType::QString));
    QCOMPARE(value.toString(), QStringLiteral("90"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(indexOf(work, 2).data().toString(), QStringLiteral("90"), kWaitMs);
}

void tst_SubdivisionsTree::copyBrigadeKeepsTheOriginal()
{
    const QUuid from = addSubdivision(m_connection, QStringLiteral("Copy from"), m_top);
    // A null parent puts the target into a top-level tree of its own, where code 50 is free
    // although the original keeps it.
    const QUuid to = addSubdivision(m_connection, QStringLiteral("Copy to"), QUuid());
    const QUuid brigade = addBrigade(m_connection, from, QStringLiteral("Crew"), QStringLiteral("50"), QStringLiteral("5"));
    m_view->expandAll();
    select(indexOf(brigade));
    runWithDialog(chooseParent(to), [this]() { m_tree->slotCopyBrigade(); });
    QVERIFY(m_observer->waitFor(OXTCore::MsgAddBrigade));
    const SSeenMessage copy = m_observer->ofCode(OXTCore::MsgAddBrigade).first();
    QCOMPARE(uuidAt(copy, 0), to);
    QCOMPARE(copy.property(0, "Code").toString(), QStringLiteral("50"));
    // The copy needs its own guid; with the old one it could not be told from the original.
    QVERIFY(QUuid(copy.property(0, "ObjectGuid").toString()) != brigade);
    // The observer's copy of the broadcast says nothing of this window's:
    // each connection gets its own, and this one may come later.
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_view->model()->rowCount(groupOf(to, true)), 1, kWaitMs);
    // The wait starts after the copy has arrived, because a removal, as in a move, would follow
    // only then.
    QTest::qWait(kQuietMs);
    QVERIFY(m_observer->ofCode(OXTCore::MsgRemoveBrigade).isEmpty());
    QCOMPARE(m_view->model()->rowCount(groupOf(to, true)), 1);
    QVERIFY(indexOf(brigade).isValid());
}

void tst_SubdivisionsTree::copyRefusesACodeTakenThere()
{
    const QUuid from = addSubdivision(m_connection, QStringLiteral("Same tree"), m_top);
    // Both subdivisions hang under the same top-level one. Codes must be unique within such a
    // tree, so the original itself makes 60 taken for its copy.
    const QUuid sibling = addSubdivision(m_connection, QStringLiteral("Same tree too"), m_top);
    const QUuid brigade = addBrigade(m_connection, from, QStringLiteral("Crew"), QStringLiteral("60"), QStringLiteral("6"));
    m_view->expandAll();
    select(indexOf(brigade));
    QString shown;
    // Has to be registered before the dialog opens, as the refusal follows directly from
    // confirming it.
    answerBox(&shown);
    runWithDialog(chooseParent(sibling), [this]() { m_tree->slotCopyBrigade(); });
    QCOMPARE(shown, QStringLiteral("Brigade with code '60' already exist."));
    QTest::qWait(kQuietMs);
    // The refusal is made on this side: no add message reaches the service at all.
    QVERIFY(m_observer->ofCode(OXTCore::MsgAddBrigade).isEmpty());
}

void tst_SubdivisionsTree::moveBrigadeRemovesOnlyAfterTheCopyArrived()
{
    const QUuid from = addSubdivision(m_connection, QStringLiteral("Move from"), m_top);
    const QUuid to = addSubdivision(m_connection, QStringLiteral("Move to"), m_top);
    const QUuid brigade = addBrigade(m_connection, from, QStringLiteral("Crew"), QStringLiteral("72"), QStringLiteral("7"));
    m_view->expandAll();
    select(indexOf(brigade));
    // Within one top-level subdivision: the moved original does not count as taken.
    runWithDialog(chooseParent(to), [this]() { m_tree->slotMoveBrigade(); });
    // The removal comes last, so once it has been seen the add message must already be recorded
    // too.
    QVERIFY(m_observer->waitFor(OXTCore::MsgRemoveBrigade));
    // The order is the point of this check. Were the removal sent first, a refused copy would lose
    // the brigade.
    QCOMPARE(m_observer->codesAmong({OXTCore::MsgAddBrigade, OXTCore::MsgRemoveBrigade}),
             (QList<int>{OXTCore::MsgAddBrigade, OXTCore::MsgRemoveBrigade}));
    const SSeenMessage removal = m_observer->ofCode(OXTCore::MsgRemoveBrigade).first();
    QCOMPARE(uuidAt(removal, 0), brigade);
    // The removal still names the old subdivision and the old guid; the moved brigade lives on
    // under a new one.
    QCOMPARE(uuidAt(removal, 1), from);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!indexOf(brigade).isValid(), kWaitMs);
    QCOMPARE(m_view->model()->rowCount(groupOf(to, true)), 1);
    QCOMPARE(m_view->model()->index(0, 1, groupOf(to, true)).data().toString(), QStringLiteral("72"));
}

void tst_SubdivisionsTree::moveWorkRemovesOnlyAfterTheCopyArrived()
{
    const QUuid from = addSubdivision(m_connection, QStringLiteral("Work from"), m_top);
    // Unlike the brigade's move, this one crosses into another top-level tree.
    const QUuid to = addSubdivision(m_connection, QStringLiteral("Work to"), QUuid());
    const QUuid work = addWork(m_connection, from, QStringLiteral("Job"), QStringLiteral("71"), 25);
    m_view->expandAll();
    select(indexOf(work));
    runWithDialog(chooseParent(to), [this]() { m_tree->slotMoveWork(); });
    QVERIFY(m_observer->waitFor(OXTCore::MsgRemoveWork));
    QCOMPARE(m_observer->codesAmong({OXTCore::MsgAddWork, OXTCore::MsgRemoveWork}),
             (QList<int>{OXTCore::MsgAddWork, OXTCore::MsgRemoveWork}));
    // The copy has to take the standard time along, as the original is removed afterwards.
    QCOMPARE(m_observer->ofCode(OXTCore::MsgAddWork).first().property(0, "StandartTime").toInt(), 25);
    QCOMPARE(uuidAt(m_observer->ofCode(OXTCore::MsgRemoveWork).first(), 0), work);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!indexOf(work).isValid(), kWaitMs);
    QCOMPARE(m_view->model()->rowCount(groupOf(to, false)), 1);
}

void tst_SubdivisionsTree::refusedCopyKeepsTheOriginal()
{
    const QUuid from = addSubdivision(m_connection, QStringLiteral("Keep from"), m_top);
    const QUuid gone = addSubdivision(m_connection, QStringLiteral("Gone"), QUuid());
    const QUuid brigade = addBrigade(m_connection, from, QStringLiteral("Crew"), QStringLiteral("80"), QStringLiteral("8"));
    m_view->expandAll();
    select(indexOf(brigade));
    // The target goes while the dialog is open: the service refuses the copy.
    runWithDialog(
        [this, gone](CFormAddChangeStuff *dialog) {
            // The target is removed after the dialog has opened, yet chooseParent must still find
            // it, so the step relies on the open dialog keeping the entry.
            QVERIFY(removeSubdivision(m_connection, gone, QUuid()));
            chooseParent(gone)(dialog);
        },
        [this]() { m_tree->slotMoveBrigade(); });
    // Waits twice the usual time, because the copy would have to reach the service before a
    // removal could follow.
    QTest::qWait(kQuietMs * 2);
    QVERIFY(m_observer->ofCode(OXTCore::MsgAddBrigade).isEmpty());
    QVERIFY(m_observer->ofCode(OXTCore::MsgRemoveBrigade).isEmpty());
    QVERIFY(indexOf(brigade).isValid());
    OXTClient::CMirrorLocker mirror(m_connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
    // The row alone could be out of date, so the mirror is asked as well whether the subdivision
    // still owns the brigade.
    QVERIFY(mirror.storage()->system()->stuffHolder()->findSubdivision(from)->brigades().contains(brigade));
}

void tst_SubdivisionsTree::removeBrigadeAndWork()
{
    const QUuid team = addSubdivision(m_connection, QStringLiteral("Removing"), m_top);
    const QUuid brigade = addBrigade(m_connection, team, QStringLiteral("Crew"), QStringLiteral("90"), QStringLiteral("9"));
    const QUuid work = addWork(m_connection, team, QStringLiteral("Job"), QStringLiteral("90"), 5);
    m_view->expandAll();
    select(indexOf(brigade));
    QVERIFY(m_observer->settleAndClear());
    QString question;
    answerBox(&question, QMessageBox::Yes);
    m_tree->slotRemoveBrigade();
    QCOMPARE(question, QStringLiteral("Do you really want to remove this brigade?"));
    QVERIFY(m_observer->waitFor(OXTCore::MsgRemoveBrigade));
    const SSeenMessage removal = m_observer->ofCode(OXTCore::MsgRemoveBrigade).first();
    QCOMPARE(uuidAt(removal, 0), brigade);
    // The guid of the owning subdivision goes along as the second parameter, for a brigade as for
    // a work.
    QCOMPARE(uuidAt(removal, 1), team);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!indexOf(brigade).isValid(), kWaitMs);

    select(indexOf(work));
    // No clearing is needed between the two removals, since brigade and work have different
    // message codes.
    answerBox(&question, QMessageBox::Yes);
    m_tree->slotRemoveWork();
    QCOMPARE(question, QStringLiteral("Do you really want to remove this work?"));
    QVERIFY(m_observer->waitFor(OXTCore::MsgRemoveWork));
    QCOMPARE(uuidAt(m_observer->ofCode(OXTCore::MsgRemoveWork).first(), 1), team);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!indexOf(work).isValid(), kWaitMs);
}

void tst_SubdivisionsTree::notificationsThatDoNotFit()
{
    const QUuid team = addSubdivision(m_connection, QStringLiteral("Edges"), m_top);
    QVERIFY(indexOf(team).isValid());
    // A group whose text is not the current translation's gets no rows.
    QStandardItem *group = m_tree->model()->itemFromIndex(m_tree->proxy()->mapToSource(groupOf(team, true)));
    group->setText(QStringLiteral("Бригады"));
    const QUuid brigade = addBrigade(m_connection, team, QStringLiteral("Crew"), QStringLiteral("95"), QStringLiteral("1"));
    QVERIFY(!brigade.isNull());
    // groupOf still finds the renamed group by its kind, so the zero means that the tree found no
    // place for the brigade and not that the lookup failed.
    QCOMPARE(m_view->model()->rowCount(groupOf(team, true)), 0);
    QVERIFY(!indexOf(brigade).isValid());
    // A subdivision property other than the name changes nothing; another
    // connection's notification neither.
    {
        // Changes the name in the mirror without any notification. The braces end the write lock
        // before the slots below, which take the new name from the mirror.
        OXTClient::CMirrorLocker mirror(m_connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Write);
        mirror.storage()->system()->stuffHolder()->findSubdivision(team)->setName(QStringLiteral("Behind"));
    }
    // Offset 40 is not the name's, and the next call comes from an unknown connection, so both
    // must leave the old text in place.
    m_tree->slotGetChangedOXTObjectFromServer(m_connection->guid(), team, 15, 40, QVariant(), QVariant());
    m_tree->slotGetChangedOXTObjectFromServer(QUuid::createUuid(), team, 15, 36, QVariant(), QVariant());
    QCOMPARE(indexOf(team).data().toString(), QStringLiteral("Edges"));
    // The same call with offset 36 and the right connection. Its values are empty, so the new text
    // can come only from the mirror.
    m_tree->slotGetChangedOXTObjectFromServer(m_connection->guid(), team, 15, 36, QVariant(), QVariant());
    QCOMPARE(indexOf(team).data().toString(), QStringLiteral("Behind"));
}

// The worker may have applied several edits before the first notification
// is handled: the subtree built from the mirror already holds the later ones.
void tst_SubdivisionsTree::notificationsBehindTheMirrorAddNoRowTwice()
{
    // The guid exists as soon as the object is created, so the child and the brigade can refer to
    // parents the service has not confirmed yet.
    auto *parent = OXTGui::newOutgoingObject<OXTCore::COXTSubdivision>();
    parent->setName(QStringLiteral("Burst"));
    const QUuid parentGuid = parent->objectGuid();
    auto *child = OXTGui::newOutgoingObject<OXTCore::COXTSubdivision>();
    child->setName(QStringLiteral("Burst child"));
    const QUuid childGuid = child->objectGuid();
    auto *brigade = OXTGui::newOutgoingObject<OXTCore::COXTBrigade>();
    brigade->setName(QStringLiteral("Burst crew"));
    brigade->setCode(QStringLiteral("96"));
    brigade->setNumber(QStringLiteral("1"));
    const QUuid brigadeGuid = brigade->objectGuid();
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedBrigade);
    // The messages go out back to back without waiting, in an order where each parent is sent
    // before what it contains. This gives the mirror the chance to run ahead of the rows.
    for (OXTCore::COXTMessage *message : {OXTCore::createAddSubdivisionMessage(parent, m_top),
                                          OXTCore::createAddSubdivisionMessage(child, parentGuid),
                                          OXTCore::createAddBrigadeMessage(brigade, childGuid)}) {
        m_connection->sendMessage(message);
        delete message;
    }
    // The brigade was sent last, so its notification marks the end of the burst.
    OXT_TRY_COMPARE_WITH_TIMEOUT(added.count(), 1, kWaitMs);
    // Handled once more, as a notification that lags the mirror is.
    m_tree->slotGetSubdivisionFromServer(m_connection->guid(), childGuid, parentGuid);
    m_tree->slotGetBrigadeFromServer(m_connection->guid(), brigadeGuid, childGuid);
    // A repeated notification for a row that is already there must be ignored; otherwise the child
    // or the crew would be listed twice.
    QCOMPARE(childTexts(indexOf(parentGuid)), (QStringList{"Burst child", "Brigades", "Works"}));
    QCOMPARE(childTexts(groupOf(childGuid, true)), QStringList{"Burst crew"});
}

// An account bound to the top subdivision may neither remove it nor add a
// subdivision at the top.
void tst_SubdivisionsTree::accountBoundToASubdivision()
{
    const QString login = QStringLiteral("bound-crew");
    const QString password = QStringLiteral("bound crew password");
    QSignalSpy users(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedUser);
    OXTCore::COXTMessage *message = OXTCore::createAddUserMessage(OXTCore::COXTAccount::create(
        login, password, OXTCore::AccountTypeCustom, OXTCore::COXTAccessTable::createFullAccessTable(), m_top,
        QString()));
    m_connection->sendMessage(message);
    delete message;
    OXT_TRY_COMPARE_WITH_TIMEOUT(users.count(), 1, kWaitMs);

    // One connection per address: this one reaches the service by name.
    auto *bound = new CClientConnection;
    bound->setName(QStringLiteral("Bound"));
    bound->setHost(QStringLiteral("localhost"));
    bound->setPort(m_bed.service->clientsPort());
    bound->setLogin(login);
    bound->setPassword(password);
    bound->setConnectionTimeout(2000);
    // The holder is given the connection here, and this slot does not delete it.
    CClientConnectionHolder::instance()->addConnection(bound);
    bound->connectToServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(bound->state(), CClientConnection::Connected, kConnectMs);

    QTreeView view;
    // A second view and tree are needed because the fixture's pair is tied to the first
    // connection. The view is declared before the tree, so the tree is destroyed first.
    view.resize(500, 400);
    CSubdivisionsTree tree(&view, bound->guid());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, OXTTest::kHangMs));
    view.collapseAll();
    QModelIndex top;
    // The member indexOf searches the fixture's view, so the top row has to be found by hand in
    // this one.
    for (int row = 0; row < view.model()->rowCount(); ++row) {
        if (view.model()->index(row, 0).data(OXTGui::GuidRole).toUuid() == m_top)
            top = view.model()->index(row, 0);
    }
    QVERIFY(top.isValid());
    view.selectionModel()->setCurrentIndex(top, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QString shown;
    answerBox(&shown);
    tree.slotRemoveSubdivision();
    QCOMPARE(shown, QStringLiteral("You can not remove this subdivision, because your current authorization is "
                                   "related with this subdivision."));

    bool opened = false;
    whenMenuShown([&opened](QMenu *menu) {
        opened = true;
        menu->close();
    });
    tree.slotTreeViewContextMenuRequested(QPoint(10, view.viewport()->height() - 3));
    // The menu must not appear at all, so the handler gets some time in which it could have run
    // before the flag is read.
    QTest::qWait(100);
    QVERIFY(!opened);
    // As no menu opens, the top-level flag may not be left set either, or a later add could aim at
    // the top level.
    QVERIFY(!tree.isTopLevelFlagSet());
    bound->disconnectFromServer();
    // Waits until the second connection is really down, so it does not run on into the next slot.
    OXT_TRY_COMPARE_WITH_TIMEOUT(bound->state(), CClientConnection::Disconnected, kWaitMs);
}

// The window may delete its views before the trees.
void tst_SubdivisionsTree::viewGoingFirst()
{
    auto *view = new QTreeView;
    // The tree lives on the stack and is given no parent, so it outlives the view that is deleted
    // below.
    CSubdivisionsTree tree(view, m_connection->guid());
    QVERIFY(tree.menu(CSubdivisionsTree::MenuBrigade));
    delete view;
    // The menu existed a moment ago and must read as null once the view is gone, not as a dangling
    // pointer.
    QVERIFY(!tree.menu(CSubdivisionsTree::MenuBrigade));
    QVERIFY(tree.isIncomplete());
    // Neither call has a result to check; they pass by returning without touching the deleted
    // view.
    tree.fillTree();
    tree.slotAddBrigade();
}

QTEST_MAIN(tst_SubdivisionsTree)
#include "tst_subdivisionstree.moc"
