/*
 * Checks that a combo box shortens the text it shows when it is too narrow and gives the whole
 * text in its tool tip, and that a layout may squeeze it below its preferred width. One test sets
 * the width directly, the other lets a row's layout choose it.
 */
#include <QFontMetrics>
#include "hangbound.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QtTest>

#include "widgets/elidedcombobox.h"

using OXTGui::CElidedComboBox;

// The combo box that narrows with its layout, and windows kept as wide as
// their titles.
class tst_ElidedComboBox : public QObject
{
    Q_OBJECT

private slots:
    void narrowBoxElidesAndTellsTheWholeText_data();
    void narrowBoxElidesAndTellsTheWholeText();
    void layoutMayNarrowTheBox();
};

void tst_ElidedComboBox::narrowBoxElidesAndTellsTheWholeText_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("elided");
    QTest::newRow("wide") << 600 << false;
    QTest::newRow("narrow") << 120 << true;
}

void tst_ElidedComboBox::narrowBoxElidesAndTellsTheWholeText()
{
    QFETCH(int, width);
    QFETCH(bool, elided);
    const QString text = QStringLiteral("Нет доступной информации о бригаде");
    CElidedComboBox box;
    box.addItem(text);
    // Only the width varies between rows; the height stays at the hint.
    box.resize(width, box.sizeHint().height());
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box, OXTTest::kHangMs));
    QCOMPARE(box.shownText().endsWith(QChar(0x2026)), elided);
    QCOMPARE(box.shownText() == text, !elided);
    // The tool tip appears only when text is cut, so at 600 px it must be empty.
    QCOMPARE(box.toolTip(), elided ? text : QString());
    // What is shown fits the box.
    QVERIFY(box.fontMetrics().horizontalAdvance(box.shownText()) < width);
}

void tst_ElidedComboBox::layoutMayNarrowTheBox()
{
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    auto *label = new QLabel(QStringLiteral("Server connection:"));
    auto *box = new CElidedComboBox;
    box->addItem(QStringLiteral("A rather long name of a server connection, longer than the row"));
    layout->addWidget(label);
    layout->addWidget(box);
    QVERIFY(box->minimumSizeHint().width() < box->sizeHint().width());
    // The label gets its full hint, and the box its minimum plus whatever the layout's margins and
    // spacing leave of the 40 px.
    row.resize(label->sizeHint().width() + box->minimumSizeHint().width() + 40, 40);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row, OXTTest::kHangMs));
    QVERIFY(box->width() < box->sizeHint().width());
    QVERIFY(box->shownText().endsWith(QChar(0x2026)));
}

QTEST_MAIN(tst_ElidedComboBox)
#include "tst_elidedcombobox.moc"
