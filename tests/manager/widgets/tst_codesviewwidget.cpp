/*
 * Tests CCodesViewWidget, a panel of fifteen QLabel elements addressed by index. The cases change
 * the panel through its index-based methods and check the result on the labels themselves, which
 * are looked up by object name, so a wrong mapping from index to label shows up. They also pass
 * indexes just outside 0 to 14, which must be ignored.
 */
#include <QLabel>
#include <QLayout>
#include <QtTest>

#include "widgets/codesviewwidget.h"

using namespace OXTGui;

// The panel of a codes-tree row: its fifteen elements by index, as the tree
// builders address them.
class tst_CodesViewWidget : public QObject
{
    Q_OBJECT

private slots:
    void startsWithSeparatorsOnly();
    void textsGoOnlyToTextElements();
    void elementsHideOneByOne();
};

namespace {

// The position in this table is the element index: 0 to 5 are icons, 6 to 11 texts and 12 to 14
// the separators that show a slash.
const char *const kNames[15] = {"labelIconLeftTop",   "labelIconRightTop1", "labelIconRightTop2", "labelIconBottom1",
                                "labelIconBottom2",   "labelIconBottom3",   "labelTextLeftTop",   "labelTextRightTop1",
                                "labelTextRightTop2", "labelTextBottom1",   "labelTextBottom2",   "labelTextBottom3",
                                "labelRightTopStar",  "labelBottomStar1",   "labelBottomStar2"};

// Null if the panel has no label of that name. The index must be 0 to 14, as the table is read
// without a check.
QLabel *label(const CCodesViewWidget &panel, int index)
{
    return panel.findChild<QLabel *>(QLatin1String(kNames[index]));
}

} // namespace

void tst_CodesViewWidget::startsWithSeparatorsOnly()
{
    CCodesViewWidget panel;
    QCOMPARE(panel.size(), QSize(100, 47));
    QCOMPARE(panel.windowTitle(), QStringLiteral("Form"));
    QCOMPARE(panel.layout()->spacing(), 1);
    QCOMPARE(panel.layout()->contentsMargins(), QMargins(3, 0, 3, 0));
    for (int index = 0; index < 15; ++index) {
        QLabel *element = label(panel, index);
        QVERIFY2(element, kNames[index]);
        QCOMPARE(panel.element(index), element);
        // The panel is never shown here, so isVisible would be false for all labels; isHidden
        // tells whether a label itself was hidden.
        QVERIFY(!element->isHidden());
        QCOMPARE(element->text(), index >= 12 ? QStringLiteral("/") : QString());
        QVERIFY(element->pixmap(Qt::ReturnByValue).isNull());
    }
    QCOMPARE(label(panel, 0)->size(), QSize(16, 16));
    for (int index = 1; index < 6; ++index)
        QCOMPARE(label(panel, index)->size(), QSize(12, 12));
    QCOMPARE(label(panel, 6)->font().pointSize(), 9);
    for (int index = 7; index < 15; ++index)
        QCOMPARE(label(panel, index)->font().pointSize(), 7);
    QVERIFY(!panel.element(-1) && !panel.element(15));
}

void tst_CodesViewWidget::textsGoOnlyToTextElements()
{
    CCodesViewWidget panel;
    // These lie just outside the text range 6 to 11 or outside the panel: 5 is the last icon, 12
    // and 14 are separators, -1 and 15 are no elements.
    for (int index : {-1, 5, 12, 14, 15})
        panel.setLabelsByCodeType(index, QStringLiteral("X"));
    for (int index = 0; index < 15; ++index)
        QVERIFY(label(panel, index)->text() != QStringLiteral("X"));
    panel.setLabelsByCodeType(6, QStringLiteral("Brigade 7"));
    panel.setLabelsByCodeType(11, QStringLiteral("Well 12"));
    QCOMPARE(label(panel, 6)->text(), QStringLiteral("Brigade 7"));
    QCOMPARE(label(panel, 11)->text(), QStringLiteral("Well 12"));
}

void tst_CodesViewWidget::elementsHideOneByOne()
{
    CCodesViewWidget panel;
    // A child counts as visible only while its window is shown, which the last check relies on.
    panel.show();
    panel.setElementVisible(0, false);
    panel.setElementVisible(9, false);
    panel.setElementVisible(15, false);
    panel.setElementVisible(-1, false);
    QVERIFY(label(panel, 0)->isHidden());
    QVERIFY(!label(panel, 6)->isHidden());
    QVERIFY(label(panel, 9)->isHidden());
    QVERIFY(!label(panel, 3)->isHidden() && !label(panel, 13)->isHidden());
    panel.setElementVisible(9, true);
    QVERIFY(label(panel, 9)->isVisible());
}

QTEST_MAIN(tst_CodesViewWidget)
#include "tst_codesviewwidget.moc"
