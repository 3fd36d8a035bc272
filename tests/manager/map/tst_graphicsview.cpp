/*
 * Drives a real CGraphicsView with synthetic wheel, drag and click events and checks the scroll
 * position, the zoom, the selection and the signals that come out. CGraphicsSingleton holds the
 * map kind and zoom shared by the scene, the view and the checks, so showMap sets it before it
 * builds a scene of the matching size and a view on it. Cases that need items add them after
 * showMap, send their input and read the result from the scroll bars, the scene or a signal spy.
 * Two cases play the part of the receiver themselves, because the view asks through signals for
 * items to be moved or for a point to zoom at. Scene, view and singleton are torn down after each
 * case.
 */
#include "eventwait.h"
#include "hangbound.h"
#include "map/graphicsview.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "map/graphicsitems.h"
#include "map/graphicsscene.h"
#include "state/graphicssingleton.h"
#include "mapinput.h"

using namespace OXTGui;

// Lets a QVariant carry the item list, which itemPressReportsSelectedItems takes back out of the
// recorded signal with value(). The runtime registration in initTestCase completes it.
Q_DECLARE_METATYPE(QList<QGraphicsItem *>)

namespace {

// With no frame the viewport has this size too, so (200, 150) in the cases is its middle.
const QSize ViewSize(400, 300);

} // namespace

// The map view as the operator drives it: wheel zoom steps, pans with the
// left and right buttons, selection and context-menu requests, the double
// click that zooms at a device, and the scroll position it keeps.
class tst_GraphicsView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void constructionSettings();
    void wheelSteps_data();
    void wheelSteps();
    void zoomKeepsThePointUnderTheMouse();
    void zoomClampsScrollAtTheSceneStart();
    void centreIsRestoredAndStored();
    void leftDragPans_data();
    void leftDragPans();
    void rightDragPansWithoutMenu();
    void rightClickSelectsAndAsksForMenu();
    void rightClickOnEmptyMapKeepsSelection();
    void itemPressReportsSelectedItems();
    void shiftDragSelectsWithRubberBand();
    void doubleClickZoomsAtDevice();
    void doubleClickWithoutPointDoesNothing();

private:
    void showMap(int type, int zoom);
    // The pan offset in whole pixels. Values below zero are normal on the coordinate map, whose
    // scene reaches into negative coordinates.
    QPoint scroll() const { return QPoint(m_view->horizontalScrollBar()->value(), m_view->verticalScrollBar()->value()); }
    CDeviceGraphicsItem *addCard(const QPointF &pos);

    // Holds the one settings file that centreIsRestoredAndStored writes; the path named "none"
    // used in init stays without a file.
    QTemporaryDir m_dir;
    CGraphicsScene *m_scene = nullptr;
    CGraphicsView *m_view = nullptr;
};

void tst_GraphicsView::initTestCase()
{
    // QSignalSpy can record an argument only if its type is known to the meta-object system by the
    // time the signal is emitted.
    qRegisterMetaType<QList<QGraphicsItem *>>();
    QVERIFY(m_dir.isValid());
}

void tst_GraphicsView::init()
{
    // Nothing here writes a file of this name, so a centre saved by one case does not reach the
    // next, although both use the same folder.
    CGraphicsSingleton::instance()->load(m_dir.filePath(QStringLiteral("none")));
}

void tst_GraphicsView::cleanup()
{
    // The view goes before the scene it shows, and the scene takes its items with it. The
    // singleton goes last; the next init creates a new one through instance().
    delete m_view;
    m_view = nullptr;
    delete m_scene;
    m_scene = nullptr;
    CGraphicsSingleton::destroyInstance();
}

void tst_GraphicsView::showMap(int type, int zoom)
{
    // The order matters: the zoom is kept per map kind and setZoom acts on the current one, and
    // currentSceneRect depends on both. Building the scene earlier would give it the size of
    // another map.
    CGraphicsSingleton *map = CGraphicsSingleton::instance();
    map->setCurrentType(type);
    map->setZoom(zoom);
    m_scene = new CGraphicsScene(map->currentSceneRect());
    m_view = new CGraphicsView;
    m_view->setScene(m_scene);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->resize(ViewSize);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view, OXTTest::kHangMs));
}

CDeviceGraphicsItem *tst_GraphicsView::addCard(const QPointF &pos)
{
    // Needs showMap first, as m_scene is null until then. The scene owns the card once it is
    // added, so no case deletes it.
    auto *card = new CDeviceGraphicsItem(QUuid::createUuid(), QUuid::createUuid());
    card->brigadeName = QStringLiteral("Бригада 7");
    m_scene->addItem(card);
    card->setPos(pos);
    return card;
}

void tst_GraphicsView::constructionSettings()
{
    // A view of its own, without a scene and not shown, so these values come from the constructor
    // alone. The drag cases check that ScrollHandDrag is in force again once their gesture ends.
    CGraphicsView view;
    QCOMPARE(view.transformationAnchor(), QGraphicsView::AnchorUnderMouse);
    QCOMPARE(view.dragMode(), QGraphicsView::ScrollHandDrag);
    QCOMPARE(view.alignment(), Qt::AlignCenter);
    QCOMPARE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(!view.centerPending());
}

void tst_GraphicsView::wheelSteps_data()
{
    // A row whose expected zoom equals its starting zoom is a refused step. The refused rows pin
    // the limits: 20 at the top and 3 at the bottom for the web map, 2 for the simple map, 3 for
    // the coordinate map. A delta of 139 is not a single step: from 4 it lands on 10, where the
    // double-click case ends as well.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("expected");
    QTest::newRow("geo in") << int(GeoServiceType) << 4 << 120 << 5;
    QTest::newRow("geo in at 20") << int(GeoServiceType) << 20 << 120 << 20;
    QTest::newRow("geo out at 3") << int(GeoServiceType) << 3 << -120 << 3;
    QTest::newRow("geo 139 jumps to 10") << int(GeoServiceType) << 4 << 139 << 10;
    QTest::newRow("simple out at 3") << int(SimpleType) << 3 << -120 << 2;
    QTest::newRow("simple out at 2") << int(SimpleType) << 2 << -120 << 2;
    QTest::newRow("coordinate out at 3") << int(CoordinateType) << 3 << -120 << 3;
    QTest::newRow("coordinate out") << int(CoordinateType) << 6 << -120 << 5;
}

void tst_GraphicsView::wheelSteps()
{
    QFETCH(int, type);
    QFETCH(int, zoom);
    QFETCH(int, delta);
    QFETCH(int, expected);
    showMap(type, zoom);
    QSignalSpy updates(m_view, &CGraphicsView::signalMustUpdateItemsPositions);
    QSignalSpy zoomedAt(m_view, &CGraphicsView::signalViewZoomedAt);
    // Taken before the wheel turns, because the signal reports the area seen at the old zoom and
    // the view shows another one afterwards.
    const QPolygonF visible = m_view->mapToScene(m_view->viewport()->rect());

    OXTTest::wheel(m_view, QPoint(200, 150), delta);

    CGraphicsSingleton *map = CGraphicsSingleton::instance();
    QCOMPARE(map->currentZoom(), expected);
    QCOMPARE(m_scene->sceneRect(), map->currentSceneRect());
    // A step refused at a limit must stay silent; a signal with equal zooms would set receivers
    // rescaling for nothing.
    if (expected == zoom) {
        QCOMPARE(updates.count(), 0);
        QCOMPARE(zoomedAt.count(), 0);
        return;
    }
    QCOMPARE(updates.count(), 1);
    // The new zoom comes first, then the old one. Receivers that rescale items depend on this
    // order.
    QCOMPARE(updates.at(0).at(0).value<unsigned char>(), uchar(expected));
    QCOMPARE(updates.at(0).at(1).value<unsigned char>(), uchar(zoom));
    QCOMPARE(updates.at(0).at(2).value<QPolygonF>(), visible);
    QCOMPARE(zoomedAt.count(), type == GeoServiceType ? 1 : 0);
}

void tst_GraphicsView::zoomKeepsThePointUnderTheMouse()
{
    // A zoom step doubles scene coordinates. With the scroll at (-200, -1500) the mouse at (120,
    // 90) is over scene point (-80, -1410), which becomes (-160, -2820) one zoom in. Scroll bars
    // hold whole pixels, hence the tolerance of 2.
    showMap(CoordinateType, 5);
    m_view->horizontalScrollBar()->setValue(-200);
    m_view->verticalScrollBar()->setValue(-1500);
    const QPoint mouse(120, 90);
    const QPointF before = m_view->mapToScene(mouse);
    OXTTest::wheel(m_view, mouse, 120);
    const QPointF after = m_view->mapToScene(mouse);
    QVERIFY2(QLineF(after, before * 2).length() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(after.x()).arg(after.y())));
    OXTTest::wheel(m_view, mouse, -120);
    QVERIFY(QLineF(m_view->mapToScene(mouse), before).length() <= 2);
}

void tst_GraphicsView::zoomClampsScrollAtTheSceneStart()
{
    showMap(GeoServiceType, 5);
    // At scroll (0, 0) the viewport's middle is (200, 150). A new centre of (5, 5) would ask for a
    // scroll of (-195, -145), so the result must stop at the scroll bars' minimum.
    m_view->horizontalScrollBar()->setValue(0);
    m_view->verticalScrollBar()->setValue(0);
    // The new centre, (2 c - m) / 2 = (5, 5), lies within half a viewport of
    // the scene's top-left corner.
    OXTTest::wheel(m_view, QPoint(390, 290), -120);
    QCOMPARE(CGraphicsSingleton::instance()->currentZoom(), 4);
    QCOMPARE(scroll(), QPoint(m_view->horizontalScrollBar()->minimum(), m_view->verticalScrollBar()->minimum()));
}

void tst_GraphicsView::centreIsRestoredAndStored()
{
    showMap(GeoServiceType, 4);
    m_view->requestCenter();
    // The request is carried out later from the event loop: it is still pending right after the
    // call, and the scroll position may be read only once the flag has dropped.
    QVERIFY(m_view->centerPending());
    OXT_TRY_VERIFY_WITH_TIMEOUT(!m_view->centerPending(), OXTTest::kHangMs);
    QCOMPARE(scroll(), QPoint(2408, 670));

    m_view->horizontalScrollBar()->setValue(1000);
    m_view->verticalScrollBar()->setValue(1234);
    // What is stored is the pair of scroll values, not the scene point in the middle of the view.
    // Destroying the singleton between save and load makes sure that the value read back comes
    // from the file.
    m_view->storeCenter();
    const QString path = m_dir.filePath(QStringLiteral("GraphicsWidget"));
    CGraphicsSingleton::instance()->save(path);
    CGraphicsSingleton::destroyInstance();
    CGraphicsSingleton::instance()->load(path);
    QCOMPARE(CGraphicsSingleton::instance()->currentCenter(), QPointF(1000, 1234));
}

void tst_GraphicsView::leftDragPans_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("simple") << int(SimpleType);
    QTest::newRow("coordinate") << int(CoordinateType);
    QTest::newRow("geo service") << int(GeoServiceType);
}

void tst_GraphicsView::leftDragPans()
{
    QFETCH(int, type);
    showMap(type, type == SimpleType ? 4 : 5);
    // Starting 500 in from the minimum leaves room to pan, so the end of the scroll range cannot
    // cut the distance short.
    m_view->horizontalScrollBar()->setValue(m_view->horizontalScrollBar()->minimum() + 500);
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->minimum() + 500);
    const QPoint start = scroll();
    QSignalSpy moved(m_view, &CGraphicsView::signalViewMovedBy);

    // The map follows the hand: dragging 60 left and 40 up raises the scroll values by 60 and 40.
    // On the simple map the pan is not reported.
    OXTTest::drag(m_view, QPoint(200, 150), QPoint(140, 110));

    QCOMPARE(scroll(), start + QPoint(60, 40));
    if (type == SimpleType) {
        QCOMPARE(moved.count(), 0);
        return;
    }
    // How many reports a drag gives depends on its move events, so their sum is compared and not
    // their count.
    QPoint total;
    for (const QList<QVariant> &report : qAsConst(moved))
        total += report.at(0).toPoint();
    QCOMPARE(total, QPoint(60, 40));
}

void tst_GraphicsView::rightDragPansWithoutMenu()
{
    showMap(CoordinateType, 5);
    m_view->horizontalScrollBar()->setValue(0);
    m_view->verticalScrollBar()->setValue(-2000);
    QSignalSpy menu(m_view, &CGraphicsView::signalShowContextMenu);
    QSignalSpy moved(m_view, &CGraphicsView::signalViewMovedBy);
    // The same button opens the menu on a plain click, so movement between press and release has
    // to turn the gesture into a pan. Dragging 50 right and 30 down lowers the scroll from (0,
    // -2000) to (-50, -2030).
    OXTTest::drag(m_view, QPoint(100, 100), QPoint(150, 130), Qt::RightButton);
    QCOMPARE(scroll(), QPoint(-50, -2030));
    QCOMPARE(menu.count(), 0);
    QPoint total;
    for (const QList<QVariant> &report : qAsConst(moved))
        total += report.at(0).toPoint();
    QCOMPARE(total, QPoint(-50, -30));
    QCOMPARE(m_view->dragMode(), QGraphicsView::ScrollHandDrag);
}

void tst_GraphicsView::rightClickSelectsAndAsksForMenu()
{
    showMap(SimpleType, 2);
    CDeviceGraphicsItem *first = addCard(QPointF(300, 300));
    CDeviceGraphicsItem *second = addCard(QPointF(700, 700));
    first->setSelected(true);
    QSignalSpy menu(m_view, &CGraphicsView::signalShowContextMenu);
    const QPoint at = m_view->mapFromScene(second->pos());
    // The card under the mouse replaces the earlier selection before the menu is asked for, so a
    // menu acts on the card that was clicked. The signal carries the point in viewport
    // coordinates.
    OXTTest::click(m_view, at, Qt::RightButton);
    QCOMPARE(m_scene->selectedItems(), QList<QGraphicsItem *>{second});
    QCOMPARE(menu.count(), 1);
    QCOMPARE(menu.at(0).at(0).toPoint(), at);
}

void tst_GraphicsView::rightClickOnEmptyMapKeepsSelection()
{
    showMap(SimpleType, 2);
    CDeviceGraphicsItem *card = addCard(QPointF(300, 300));
    card->setSelected(true);
    QSignalSpy menu(m_view, &CGraphicsView::signalShowContextMenu);
    const QPoint empty = m_view->mapFromScene(QPointF(900, 900));
    OXTTest::click(m_view, empty, Qt::RightButton);
    QCOMPARE(m_scene->selectedItems(), QList<QGraphicsItem *>{card});
    QCOMPARE(menu.count(), 1);
    QCOMPARE(menu.at(0).at(0).toPoint(), empty);
}

void tst_GraphicsView::itemPressReportsSelectedItems()
{
    showMap(SimpleType, 2);
    CDeviceGraphicsItem *card = addCard(QPointF(600, 600));
    QSignalSpy moved(m_view, &CGraphicsView::signalGraphicsItemsMoved);
    const QPoint at = m_view->mapFromScene(card->pos());
    // The card is not selected beforehand; the press does that. The whole drag gives one report,
    // and the card ends at (600 + 30, 600 + 20).
    OXTTest::drag(m_view, at, at + QPoint(30, 20));
    QCOMPARE(card->pos(), QPointF(630, 620));
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.at(0).at(0).value<QList<QGraphicsItem *>>(), QList<QGraphicsItem *>{card});
}

void tst_GraphicsView::shiftDragSelectsWithRubberBand()
{
    showMap(SimpleType, 2);
    CDeviceGraphicsItem *inside = addCard(QPointF(500, 500));
    CDeviceGraphicsItem *outside = addCard(QPointF(1000, 1000));
    // The band runs from (420, 440) to (580, 560) around the card at (500, 500); the other card is
    // far outside. Shift changes the drag mode for this gesture only.
    const QPoint from = m_view->mapFromScene(QPointF(420, 440));
    const QPoint to = m_view->mapFromScene(QPointF(580, 560));
    OXTTest::drag(m_view, from, to, Qt::LeftButton, Qt::ShiftModifier);
    QVERIFY(inside->isSelected());
    QVERIFY(!outside->isSelected());
    QCOMPARE(m_view->dragMode(), QGraphicsView::ScrollHandDrag);
}

void tst_GraphicsView::doubleClickZoomsAtDevice()
{
    showMap(CoordinateType, 4);
    auto *marker = new CDevicePositionGraphicsItem(QUuid::createUuid(), QUuid::createUuid());
    m_scene->addItem(marker);
    // Surgut, on whole scene units: the view's points are whole pixels, and
    // each step doubles whatever fraction lies between them.
    marker->setPos(CGraphicsSingleton::instance()->coordinateToScene(QPointF(73.4, 61.25)).toPoint());
    m_view->centerOn(marker);
    // The map tab moves the items to each new zoom; here the receiver does.
    connect(m_view, &CGraphicsView::signalMustUpdateItemsPositions, this,
            [marker](unsigned char newZoom, unsigned char oldZoom) {
                marker->setPos(CGraphicsSingleton::rescaleToZoom(marker->pos(), newZoom, oldZoom));
            });
    QGraphicsItem *asked = nullptr;
    // The view asks by reference: the slot runs inside the emit, and what it writes into pos is
    // the point the view zooms at.
    connect(m_view, &CGraphicsView::signalzoomatdevice, this, [&](QGraphicsItem *item, QPoint &pos) {
        asked = item;
        pos = m_view->mapFromScene(item->pos());
    });
    // Taken before the zoom. From 4 to 10 there are six doublings, a factor of 64, so an offset of
    // half a unit would grow to 32 pixels; from whole units the marker stays within 3.
    const QPoint at = m_view->mapFromScene(marker->pos());
    OXTTest::doubleClick(m_view, at);
    QCOMPARE(asked, static_cast<QGraphicsItem *>(marker));
    QCOMPARE(CGraphicsSingleton::instance()->currentZoom(), 10);
    QVERIFY(QLineF(m_view->mapFromScene(marker->pos()), at).length() <= 3);
}

void tst_GraphicsView::doubleClickWithoutPointDoesNothing()
{
    showMap(CoordinateType, 4);
    CDeviceGraphicsItem *card = addCard(QPointF(0, 0));
    m_view->centerOn(card);
    int asked = 0;
    // This receiver counts the question but leaves the point as it came, and the zoom must then
    // stay at 4.
    connect(m_view, &CGraphicsView::signalzoomatdevice, this, [&](QGraphicsItem *, QPoint &) { ++asked; });
    OXTTest::doubleClick(m_view, m_view->mapFromScene(card->pos()));
    QCOMPARE(asked, 1);
    QCOMPARE(CGraphicsSingleton::instance()->currentZoom(), 4);
    // Nothing under the mouse: no question at all.
    OXTTest::doubleClick(m_view, m_view->mapFromScene(QPointF(300, -300)));
    QCOMPARE(asked, 1);
}

QTEST_MAIN(tst_GraphicsView)
#include "tst_graphicsview.moc"
