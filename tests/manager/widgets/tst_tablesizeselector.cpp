/*
 * Drives a grid of size-choosing cells with synthetic mouse events and reads it back as text
 * pictures of the cell states. A move sets the hover size, which the cells show as an outline. A
 * release turns the hover size into the current size and emits one signal with the new and the old
 * size. The data-driven tests check the starting size and the clamping of sizes set from code, and
 * the last ones check the look of a single cell and a release with nothing hovered. Sizes are
 * given as width then height, but cells are addressed by row then column.
 */
#include <QApplication>
#include "hangbound.h"
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

#include "widgets/tablesizeselector.h"

using OXTGui::CTableSizeSelector;
using OXTGui::CTableSizeSelectorFrame;

namespace {

// Cells with bit 0 (blue) and bit 1 (orange) as strings of rows, "b", "o", "x" (both) or ".".
QStringList picture(const CTableSizeSelector &selector, int rows, int columns)
{
    QStringList lines;
    for (int r = 0; r < rows; ++r) {
        QString line;
        for (int c = 0; c < columns; ++c) {
            // State 3 is tested before the single bits, so a cell that is both chosen and hovered
            // becomes "x". A state outside 1 to 3 becomes ".".
            const int state = selector.frame(r, c)->state();
            line += state == 3 ? QLatin1Char('x') : state == 1 ? QLatin1Char('b') : state == 2 ? QLatin1Char('o')
                                                                                             : QLatin1Char('.');
        }
        lines.append(line);
    }
    return lines;
}

// Sends the move straight to the widget, so the handler has run when this returns and the real
// cursor stays where it is. The position is in the widget's own coordinates, and no button is
// held, as in plain hovering.
void moveTo(QWidget *widget, const QPoint &position)
{
    QMouseEvent event(QEvent::MouseMove, position, widget->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class tst_TableSizeSelector : public QObject
{
    Q_OBJECT

private slots:
    void startsAtItsMinimum_data();
    void startsAtItsMinimum();
    void hoverOutlinesAndReleaseChooses();
    void setCurrentSizeClampsAndStaysSilentWhenUnchanged_data();
    void setCurrentSizeClampsAndStaysSilentWhenUnchanged();
    void leavingClearsTheOutlineOnly();
    void cellLooks_data();
    void cellLooks();
    void releaseWithoutHoverChoosesNothing();
};

void tst_TableSizeSelector::startsAtItsMinimum_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("kind");
    // One column serves both width and height, because each row here starts at a square minimum.
    QTest::addColumn<int>("expected");
    QTest::addColumn<QStringList>("cells");
    // Kind 3 starts at 1x1, so the top left cell alone is blue. Kind 4 below starts at 0x0 and has
    // no blue cell at all.
    QTest::newRow("trends 4x4") << 4 << 4 << 3 << 1 << QStringList{"b...", "....", "....", "...."};
    QTest::newRow("single trends 6x1") << 6 << 1 << 4 << 0 << QStringList{"......"};
}

void tst_TableSizeSelector::startsAtItsMinimum()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, kind);
    QFETCH(int, expected);
    QFETCH(QStringList, cells);
    // The constructor takes columns before rows. The table holds int, hence the casts to uchar
    // here and back to int in the comparisons.
    CTableSizeSelector selector(uchar(columns), uchar(rows), kind);
    QCOMPARE(int(selector.currentWidth()), expected);
    QCOMPARE(int(selector.currentHeight()), expected);
    QCOMPARE(picture(selector, rows, columns), cells);
    QCOMPARE(selector.frame(0, 0)->size(), QSize(10, 10));
    // Valid rows run from 0 to rows - 1, so this asks one past the end and must get a null pointer
    // instead of a cell.
    QVERIFY(!selector.frame(rows, 0));
    QCOMPARE(selector.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    // Without tracking, Qt delivers moves only while a button is held, and hovering would outline
    // nothing.
    QVERIFY(selector.hasMouseTracking());
}

void tst_TableSizeSelector::hoverOutlinesAndReleaseChooses()
{
    CTableSizeSelector selector(4, 4, 3);
    selector.show();
    // The cells need their laid-out positions before a point can be matched to one of them.
    QVERIFY(QTest::qWaitForWindowExposed(&selector, OXTTest::kHangMs));
    QSignalSpy changed(&selector, &CTableSizeSelector::signalCurrentSizeChanged);
    CTableSizeSelectorFrame *cell = selector.frame(1, 2);
    moveTo(cell, QPoint(5, 5));
    // Row 1, column 2 counts from zero, so the hovered size is 3 wide and 2 high.
    QCOMPARE(int(selector.hoverWidth()), 3);
    QCOMPARE(int(selector.hoverHeight()), 2);
    // The outline lies over the size chosen so far. That is still 1x1, so the top left cell
    // carries both bits and the other five only the hover bit.
    QCOMPARE(picture(selector, 4, 4), (QStringList{"xoo.", "ooo.", "....", "...."}));
    // The release goes to the cell and not to the selector, as it does when the user clicks on a
    // cell.
    QTest::mouseRelease(cell, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(changed.count(), 1);
    // The signal carries the new width and height first, then the previous ones: 3, 2, 1, 1.
    const QList<QVariant> arguments = changed.first();
    QCOMPARE(arguments.at(0).value<uchar>(), uchar(3));
    QCOMPARE(arguments.at(1).value<uchar>(), uchar(2));
    QCOMPARE(arguments.at(2).value<uchar>(), uchar(1));
    QCOMPARE(arguments.at(3).value<uchar>(), uchar(1));
    // The pointer has not left, so the outline stays on the six cells that are now chosen as well.
    QCOMPARE(picture(selector, 4, 4), (QStringList{"xxx.", "xxx.", "....", "...."}));

    // A move over the selector itself, in a gap between cells, works the same way.
    const QPoint gap = selector.frame(2, 2)->pos() + QPoint(11, 11);
    // Cells are 10 pixels wide and high, so an offset of 11 from the corner lies past both edges
    // of cell (2, 2). The gap still counts towards that cell and gives 3x3.
    moveTo(&selector, gap);
    QCOMPARE(int(selector.hoverWidth()), 3);
    QCOMPARE(int(selector.hoverHeight()), 3);
    QTest::mouseRelease(&selector, Qt::LeftButton, Qt::NoModifier, gap);
    QCOMPARE(int(selector.currentWidth()), 3);
    QCOMPARE(int(selector.currentHeight()), 3);
    QCOMPARE(changed.count(), 2);
}

void tst_TableSizeSelector::setCurrentSizeClampsAndStaysSilentWhenUnchanged_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("expectedWidth");
    QTest::addColumn<int>("expectedHeight");
    QTest::addColumn<int>("emitted");
    // 9x9 is cut to the 4x4 grid. That differs from the starting 1x1, so one signal is due.
    QTest::newRow("too large") << 4 << 4 << 3 << 9 << 9 << 4 << 4 << 1;
    // 0x0 is raised to the minimum 1x1, which is already the current size, so no signal is due.
    QTest::newRow("below the minimum") << 4 << 4 << 2 << 0 << 0 << 1 << 1 << 0;
    QTest::newRow("kind 4 at zero") << 6 << 1 << 4 << 0 << 0 << 0 << 0 << 0;
    // Each dimension is clamped on its own: width 3 fits the six columns, and height 5 is cut to
    // the single row. Both change from 0, yet one signal covers them.
    QTest::newRow("kind 4 to three") << 6 << 1 << 4 << 3 << 5 << 3 << 1 << 1;
}

void tst_TableSizeSelector::setCurrentSizeClampsAndStaysSilentWhenUnchanged()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, kind);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, expectedWidth);
    QFETCH(int, expectedHeight);
    QFETCH(int, emitted);
    CTableSizeSelector selector(uchar(columns), uchar(rows), kind);
    // The spy is attached after construction, so it counts just what setCurrentSize() emits.
    QSignalSpy changed(&selector, &CTableSizeSelector::signalCurrentSizeChanged);
    selector.setCurrentSize(uchar(width), uchar(height));
    QCOMPARE(int(selector.currentWidth()), expectedWidth);
    QCOMPARE(int(selector.currentHeight()), expectedHeight);
    QCOMPARE(changed.count(), emitted);
}

void tst_TableSizeSelector::leavingClearsTheOutlineOnly()
{
    CTableSizeSelector selector(4, 4, 3);
    selector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&selector, OXTTest::kHangMs));
    selector.setCurrentSize(2, 2);
    // The top left corner of cell (2, 2) belongs to that cell, so the hover becomes 3x3 around the
    // chosen 2x2.
    selector.updateHover(selector.frame(2, 2)->pos());
    QCOMPARE(picture(selector, 4, 4), (QStringList{"xxo.", "xxo.", "ooo.", "...."}));
    // The leave event is sent by hand, so the result does not depend on where the real cursor is.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&selector, &leave);
    QCOMPARE(picture(selector, 4, 4), (QStringList{"bb..", "bb..", "....", "...."}));
    QCOMPARE(int(selector.hoverWidth()), 0);
}

void tst_TableSizeSelector::cellLooks_data()
{
    // Bit 0 gives the background and bit 1 the text colour. Either bit raises the line width from
    // 1 to 2.
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<int>("lineWidth");
    QTest::newRow("idle") << 0 << QString() << 1;
    QTest::newRow("chosen") << 1 << QStringLiteral("background: #00bfff") << 2;
    QTest::newRow("hovered") << 2 << QStringLiteral("color: #FF7F00") << 2;
    // The style sheet is compared as text, so the order of the two parts and the "; " between them
    // matter.
    QTest::newRow("both") << 3 << QStringLiteral("background: #00bfff; color: #FF7F00") << 2;
}

void tst_TableSizeSelector::cellLooks()
{
    QFETCH(int, state);
    QFETCH(QString, styleSheet);
    QFETCH(int, lineWidth);
    CTableSizeSelectorFrame cell;
    cell.setState(state);
    QCOMPARE(cell.styleSheet(), styleSheet);
    QCOMPARE(cell.lineWidth(), lineWidth);
    QCOMPARE(cell.frameShape(), QFrame::Box);
}

void tst_TableSizeSelector::releaseWithoutHoverChoosesNothing()
{
    CTableSizeSelector selector(4, 4, 5);
    QSignalSpy changed(&selector, &CTableSizeSelector::signalCurrentSizeChanged);
    // With no position given, QTest releases at the centre of the widget, which is over the grid.
    // Still nothing is chosen, because the choice comes from the last hover and not from the place
    // of the release.
    QTest::mouseRelease(&selector, Qt::LeftButton);
    QCOMPARE(changed.count(), 0);
}

QTEST_MAIN(tst_TableSizeSelector)
#include "tst_tablesizeselector.moc"
