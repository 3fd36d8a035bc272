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
    combo.showPopup();
    const QModelIndex brigade = model->index(0, 0, model->index(0, 0, model->index(0, 0)));
    combo.treeView()->setCurrentIndex(brigade);
    combo.hidePopup();
    QCOMPARE(combo.currentText(), QStringLiteral("Brigade 7"));
    QCOMPARE(combo.currentModelIndex(), brigade);
}

void tst_TreeComboBox::popupOpensOnTheWholeTree()
{
    CTreeComboBox combo;
    QStandardItemModel *model = makeTree(&combo);
    combo.setModel(model);
    combo.show();
    combo.setCurrentModelIndex(model->index(0, 0, model->index(0, 0)));
    QCOMPARE(combo.rootModelIndex(), model->index(0, 0));
    combo.showPopup();
    QCOMPARE(combo.rootModelIndex(), QModelIndex());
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
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), OXTTest::kHangMs);
    const QModelIndex subdivision = model->index(0, 0, model->index(0, 0));
    const QRect item = view->visualRect(subdivision);
    QVERIFY(item.left() > 2);
    // A press in the indentation, left of the item.
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(item.left() - 2, item.center().y()));
    combo.hidePopup();
    QVERIFY(view->isVisible());
    combo.hidePopup();
    QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), OXTTest::kHangMs);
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
    combo.setCurrentModelIndex(serviceB);
    QCOMPARE(combo.currentText(), QStringLiteral("Service B"));
    QCOMPARE(combo.currentModelIndex(), serviceB);
    QCOMPARE(seen, serviceB);
}

QTEST_MAIN(tst_TreeComboBox)
#include "tst_treecombobox.moc"
