/*
 * Checks a narrow strip that opens a larger area from one edge when the pointer enters it, and
 * hides the area when the pointer leaves. The edge number picks the direction: 0 is left, 1 top, 2
 * right, 3 bottom, and other numbers never open. Most cases place the strip in a shown window,
 * send it a made-up enter event and wait for the animation to reach the expected global rectangle.
 * The rest build a bare strip to check who owns the content and how the hatching is painted.
 */
#include "eventwait.h"
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QtTest>

#include "hangbound.h"
#include "widgets/notewidget.h"

using OXTGui::CNoteWidget;

// The strip sits at a known place on the screen; the area is a top-level
// window, so every rectangle is global.
class tst_NoteWidget : public QObject
{
    Q_OBJECT

private slots:
    void opensFromItsEdge_data();
    void opensFromItsEdge();
    void leavingTheAreaHidesIt();
    void otherEdgesNeverOpen();
    void newContentDeletesThePrevious();
    void hatchingFollowsTheEdge_data();
    void hatchingFollowsTheEdge();

private:
    // The window owns the strip as its child, so the plain pointer is valid while the host lives
    // and needs no delete.
    struct SHost
    {
        QWidget window;
        CNoteWidget *note = nullptr;
    };
    static void place(SHost &host, int edge, const QSize &size, int extent);
    static void enter(CNoteWidget *note);
};

// Window at (100, 100) plus strip at (150, 120) gives the global corner (250, 220) on which the
// expected rectangles rest. A window manager that moves the window would shift them all, which is
// why a test compares that corner first.
void tst_NoteWidget::place(SHost &host, int edge, const QSize &size, int extent)
{
    host.window.setGeometry(100, 100, 400, 300);
    host.note = new CNoteWidget(edge, &host.window);
    host.note->setGeometry(QRect(QPoint(150, 120), size));
    auto *content = new QLabel(QStringLiteral("content"));
    host.note->setWidget(content, extent);
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window, OXTTest::kHangMs));
}

// The event is sent, not posted: when this returns, the strip has already handled it, and the real
// pointer plays no part.
void tst_NoteWidget::enter(CNoteWidget *note)
{
    QEvent event(QEvent::Enter);
    QCoreApplication::sendEvent(note, &event);
}

void tst_NoteWidget::opensFromItsEdge_data()
{
    QTest::addColumn<int>("edge");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("extent");
    QTest::addColumn<QRect>("expectedStart");
    QTest::addColumn<QRect>("expectedEnd");
    // The strip's global top-left corner is (250, 220).
    QTest::newRow("top 80x10, extent 80") << 1 << QSize(80, 10) << 80 << QRect(250, 220, 80, 0)
                                          << QRect(250, 220, 80, 80);
    QTest::newRow("left 10x80, extent 60") << 0 << QSize(10, 80) << 60 << QRect(250, 220, 0, 80)
                                           << QRect(250, 220, 60, 80);
    // The area ends where the strip does: 250 + 10 = 260, less the extent of 60, gives a left side
    // of 200. The start is left null and is checked only by its fixed side.
    QTest::newRow("right 10x80, extent 60") << 2 << QSize(10, 80) << 60 << QRect() << QRect(200, 220, 60, 80);
    // The strip ends at 220 + 10 = 230, and 230 - 70 puts the top of the area at 160.
    QTest::newRow("bottom 80x10, extent 70") << 3 << QSize(80, 10) << 70 << QRect() << QRect(250, 160, 80, 70);
}

void tst_NoteWidget::opensFromItsEdge()
{
    QFETCH(int, edge);
    QFETCH(QSize, size);
    QFETCH(int, extent);
    QFETCH(QRect, expectedStart);
    QFETCH(QRect, expectedEnd);
    SHost host;
    place(host, edge, size, extent);
    QCOMPARE(host.note->mapToGlobal(QPoint(0, 0)), QPoint(250, 220));
    QRect start;
    QRect end;
    // A start such as 80 x 0 is empty but not null, since QRect is null only when both sides are
    // 0. So the top and left rows do get their start compared below.
    QVERIFY(host.note->openingRects(start, end));
    QCOMPARE(end, expectedEnd);
    // The edges that open towards the strip's origin start at the laid-out size.
    if (!expectedStart.isNull())
        QCOMPARE(start, expectedStart);
    // Opening to the left keeps the right side fixed while the left one moves, so the area seems
    // to grow out of the strip.
    if (edge == 2)
        QCOMPARE(start.right(), end.right());
    if (edge == 3)
        QCOMPARE(start.bottom(), end.bottom());

    enter(host.note);
    QVERIFY(host.note->area()->isVisible());
    // Qt::ToolTip is made of several bits shared with other window types, so the masked value is
    // compared whole instead of being tested for non-zero.
    QCOMPARE(host.note->area()->windowFlags() & Qt::ToolTip, Qt::ToolTip);
    OXT_TRY_COMPARE_WITH_TIMEOUT(host.note->area()->geometry(), expectedEnd, OXTTest::kHangMs);
}

void tst_NoteWidget::leavingTheAreaHidesIt()
{
    SHost host;
    place(host, 1, QSize(80, 10), 80);
    enter(host.note);
    OXT_TRY_COMPARE_WITH_TIMEOUT(host.note->area()->geometry(), QRect(250, 220, 80, 80), OXTTest::kHangMs);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(host.note->area(), &leave);
    // Hiding is immediate: no wait is needed between the leave event and this check.
    QVERIFY(!host.note->area()->isVisible());
    // Opening again starts over from the strip.
    enter(host.note);
    QVERIFY(host.note->area()->isVisible());
    // Still below its full 80 right after the event, so the animation has started again and the
    // old final size was not kept.
    QVERIFY(host.note->area()->height() < 80);
    OXT_TRY_COMPARE_WITH_TIMEOUT(host.note->area()->geometry(), QRect(250, 220, 80, 80), OXTTest::kHangMs);
}

// With a number outside 0 to 3 no rectangles are given and the enter event is ignored, yet the
// area itself exists and can be asked for.
void tst_NoteWidget::otherEdgesNeverOpen()
{
    SHost host;
    place(host, 7, QSize(80, 10), 80);
    QRect start;
    QRect end;
    QVERIFY(!host.note->openingRects(start, end));
    enter(host.note);
    QVERIFY(!host.note->area()->isVisible());
}

void tst_NoteWidget::newContentDeletesThePrevious()
{
    CNoteWidget note(1);
    // The guarded pointer turns null when the label is destroyed, which makes the deletion visible
    // below.
    QPointer<QLabel> first = new QLabel(QStringLiteral("first"));
    note.setWidget(first, 40);
    QCOMPARE(first->parentWidget(), note.area());
    // With an ignored policy the content's size hint has no say, so the area can shrink to nothing
    // at the start of the animation.
    QCOMPARE(first->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    QCOMPARE(first->sizePolicy().verticalPolicy(), QSizePolicy::Ignored);
    auto *second = new QLabel(QStringLiteral("second"));
    note.setWidget(second, 50);
    // The old content is deleted within setWidget() itself, so callers must not use their pointer
    // to it afterwards.
    QVERIFY(first.isNull());
    QCOMPARE(note.area()->widget(), second);
    QCOMPARE(note.extent(), 50);
}

void tst_NoteWidget::hatchingFollowsTheEdge_data()
{
    QTest::addColumn<int>("edge");
    QTest::addColumn<QPoint>("hatched");
    QTest::addColumn<QPoint>("clear");
    // 80 x 10 strip: rows 3 and 6 hatched for a horizontal edge, columns 3, 6, ... for a vertical one.
    QTest::newRow("top") << 1 << QPoint(40, 3) << QPoint(40, 4);
    QTest::newRow("bottom") << 3 << QPoint(40, 6) << QPoint(40, 5);
    // Column 9 is a multiple of 3 and column 10 is not. The strip is 80 x 10 here too, although it
    // is meant for a vertical edge, to leave room for many columns.
    QTest::newRow("left") << 0 << QPoint(9, 5) << QPoint(10, 5);
    QTest::newRow("right") << 2 << QPoint(30, 5) << QPoint(31, 5);
}

void tst_NoteWidget::hatchingFollowsTheEdge()
{
    QFETCH(int, edge);
    QFETCH(QPoint, hatched);
    QFETCH(QPoint, clear);
    CNoteWidget note(edge);
    note.resize(80, 10);
    // grab() paints the strip without showing it. The points are widget coordinates, which match
    // image pixels at a device pixel ratio of 1.
    const QImage image = note.grab().toImage();
    QCOMPARE(QColor(image.pixel(0, 0)), QColor(Qt::black));
    // Column 79 is no multiple of 3, so with a vertical edge the hatching doesn't account for this
    // black corner.
    QCOMPARE(QColor(image.pixel(79, 9)), QColor(Qt::black));
    QCOMPARE(QColor(image.pixel(hatched)), QColor(Qt::black));
    QVERIFY(QColor(image.pixel(clear)) != QColor(Qt::black));
}

QTEST_MAIN(tst_NoteWidget)
#include "tst_notewidget.moc"
