/*
 * Checks a combo box whose pop-up shows a tree and whose current item may lie at any depth. A
 * combo box counts rows below one root index, so the chosen node is held as a root, the node's
 * parent, plus a row. Opening the pop-up moves the root to the top to show the whole tree, and
 * closing it must settle the root again. The tests therefore compare text, node and root after a
 * choice, after a cancelled pop-up and after a change from code. Pop-ups open and close through
 * the event loop, so most visibility checks wait up to a bound.
 */
#include "eventwait.h"
#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

#include "hangbound.h"
#include "widgets/treecombobox.h"

using OXTGui::CTreeComboBox;

namespace {

// Service A > Subdivision 1 > Brigade 7, and Service B.
QStandardItemModel *makeTree(QObject *parent)
{
    // The model belongs to the given parent, and the items belong to the model once appended. The
    // tests pass the combo box as parent, so nothing has to be deleted by hand.
    auto *model = new QStandardItemModel(parent);
    auto *serviceA = new QStandardItem(QStringLiteral("Service A"));
    auto *subdivision = new QStandardItem(QStringLiteral("Subdivision 1"));
    subdivision->appendRow(new QStandardItem(QStringLiteral("Brigade 7")));
    serviceA->appendRow(subdivision);
    model->appendRow(serviceA);
    model->appendRow(new QStandardItem(QStringLiteral("Service B")));
    return model;
}

} // namespace

class tst_TreeComboBox : public QObject
{
    Q_OBJECT

private slots:
    void choosingADeepNodeShowsIt();
    void closingWithoutAChoiceKeepsTheNode_data();
    void closingWithoutAChoiceKeepsTheNode();
    void popupOpensOnTheWholeTree();
    void clickBesideAnItemKeepsThePopupOpenOnce();
    void setCurrentModelIndex();
};

void tst_TreeComboBox::choosingADeepNodeShowsIt()
{
    CTreeComboBox combo;
    QStandardItemModel *model = makeTree(&combo);
    combo.setModel(model);
    combo.show();
    QModelIndex seen;
    // Reads the node inside the slot, so the test sees what a listener gets at the moment of the
    // signal and not just the state afterwards.
    connect(&combo, QOverload<int>::of(&QComboBox::currentIndexChanged), &combo,
            [&]() { seen = combo.currentModelIndex(); });
    combo.showPopup();
    OXT_TRY_VERIFY_WITH_TIMEOUT(combo.treeView()->isVisible(), OXTTest::kHangMs);
    // Read from the inside out: Service A at the top, its child Subdivision 1, then Brigade 7.
    const QModelIndex brigade = model->index(0, 0, model->index(0, 0, model->index(0, 0)));
    // This moves the highlight in the view. The combo box takes the node over when Enter is
    // pressed.
    combo.treeView()->setCurrentIndex(brigade);
    // Enter on the highlighted row chooses it.
    QTest::keyClick(combo.treeView(), Qt::Key_Return);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!combo.treeView()->isVisible(), OXTTest::kHangMs);
    QCOMPARE(combo.currentText(), QStringLiteral("Brigade 7"));
    QCOMPARE(combo.currentModelIndex(), brigade);
    QCOMPARE(seen, brigade);
    // After the choice the root is Subdivision 1, and Brigade 7 is row 0 below it.
    QCOMPARE(combo.rootModelIndex(), brigade.parent());
}

// The mouse passes over other rows on its way; the pop-up then closes
// without a choice, and the node chosen before stays, without a signal.
void tst_TreeComboBox::closingWithoutAChoiceKeepsTheNode_data()
{
    QTest::addColumn<QString>("close");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("press outside the pop-up") << "outside";
}

void tst_TreeComboBox::closingWithoutAChoiceKeepsTheNode()
{
    QFETCH(QString, close);
    CTreeComboBox combo;
    QStandardItemModel *model = makeTree(&combo);
    combo.setModel(model);
    const QModelIndex brigade = model->index(0, 0, model->index(0, 0, model->index(0, 0)));
    // Set before the spy is attached, so this change is not counted among those the pop-up might
    // cause.
    combo.setCurrentModelIndex(brigade);
    combo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&combo, OXTTest::kHangMs));
    QSignalSpy changes(&combo, QOverload<int>::of(&QComboBox::currentIndexChanged));
    // Opens by a click on the box, as a user does, where other tests call showPopup().
    QTest::mouseClick(&combo, Qt::LeftButton);
    QTreeView *view = combo.treeView();
    OXT_TRY_VERIFY_WITH_TIMEOUT(view->isVisible(), OXTTest::kHangMs);
    const QModelIndex serviceB = model->index(1, 0);
    // visualRect() is in viewport coordinates, so the move is mapped from the viewport and sent to
    // it, not to the view.
    const QPoint over = view->visualRect(serviceB).center();
    QMouseEvent move(QEvent::MouseMove, over, view->viewport()->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    // Passing over a row already makes it the view's current index. This is the state that must
    // not reach the combo box when the pop-up closes without a choice.
    QCOMPARE(view->currentIndex(), serviceB);
    if (close == QLatin1String("escape")) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
        QWidget *popup = view->parentWidget();
        // The point lies 20 pixels left of the pop-up and 20 below it. The event still goes to the
        // pop-up widget, because an open pop-up grabs the mouse and also receives presses outside
        // itself.
        QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, QPoint(-20, popup->height() + 20));
    }
    OXT_TRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), OXTTest::kHangMs);
    QCOMPARE(combo.currentText(), QStringLiteral("Brigade 7"));
    QCOMPARE(combo.currentModelIndex(), brigade);
    // The root moves to the top and back while the pop-up opens and closes, and a listener must
    // notice none of it.
    QCOMPARE(changes.count(), 0);
    // Opened again, it offers the kept node.
    combo.showPopup();
    OXT_TRY_VERIFY_WITH_TIMEOUT(view->isVisible(), OXTTest::kHangMs);
    // The highlight is back on Brigade 7 and not on Service B, the last row the mouse passed.
    QCOMPARE(view->currentIndex(), brigade);
    combo.hidePopup();
}

void tst_TreeComboBox::popupOpensOnTheWholeTree()
{
    CTreeComboBox combo;
    QStandardItemModel *model = makeTree(&combo);
    combo.setModel(model);
    combo.show();
    combo.setCurrentModelIndex(model->index(0, 0, model->index(0, 0)));
    // Subdivision 1 is current, so its parent Service A is the root until the pop-up opens.
    QCOMPARE(combo.rootModelIndex(), model->index(0, 0));
    combo.showPopup();
    // An invalid index stands for the top of the model. With any other root the view would show
    // just one branch.
    QCOMPARE(combo.rootModelIndex(), QModelIndex());
    // Both nodes that have children are open, so each row can be reached without expanding
    // anything.
    QVERIFY(combo.treeView()->isExpanded(model->index(0, 0)));
    QVERIFY(combo.treeView()->isExpanded(model->index(0, 0, model->index(0, 0))));
    QVERIFY(combo.treeView()->isHeaderHidden());
    combo.hidePopup();
}

void tst_TreeComboBox::clickBesideAnItemKeepsThePopupOpenOnce()
{
    CTreeComboBox combo;
    QStandardItemModel *model = makeTree(&combo);
    combo.setModel(model);
    combo.show();
    combo.showPopup();
    QTreeView *view = combo.treeView();
    OXT_TRY_VERIFY_WITH_TIMEOUT(view->isVisible(), OXTTest::kHangMs);
    const QModelIndex subdivision = model->index(0, 0, model->index(0, 0));
    const QRect item = view->visualRect(subdivision);
    // Makes sure there is indentation to press in. Otherwise the point 2 pixels left of the item
    // would fall outside the viewport.
    QVERIFY(item.left() > 2);
    // A press in the indentation, left of the item.
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(item.left() - 2, item.center().y()));
    // The first request to close after such a press is ignored, and the second one is obeyed. Were
    // the press remembered longer, the pop-up could not be closed.
    combo.hidePopup();
    QVERIFY(view->isVisible());
    combo.hidePopup();
    OXT_TRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), OXTTest::kHangMs);
}

void tst_TreeComboBox::setCurrentModelIndex()
{
    CTreeComboBox combo;
    QStandardItemModel *model = makeTree(&combo);
    combo.setModel(model);
    const QModelIndex serviceB = model->index(1, 0);
    // What a slot on the change signal reads is already the new node.
    QModelIndex seen;
    connect(&combo, QOverload<int>::of(&QComboBox::currentIndexChanged), &combo,
            [&]() { seen = combo.currentModelIndex(); });
    // The pop-up is never opened here, so the root and row must be set without its help. Service B
    // is at the top level and its parent is the invalid index.
    combo.setCurrentModelIndex(serviceB);
    QCOMPARE(combo.currentText(), QStringLiteral("Service B"));
    QCOMPARE(combo.currentModelIndex(), serviceB);
    QCOMPARE(seen, serviceB);
}

QTEST_MAIN(tst_TreeComboBox)
#include "tst_treecombobox.moc"
