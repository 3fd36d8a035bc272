/*
 * Tests the graphics items that stand for one device on the map: a bundle of marker, card and
 * connecting line. Each test gets a fresh map state, scene and bundle. Looks are checked by
 * painting an item straight into an image and reading single pixels, and drags by sending mouse
 * events through a shown view. Item sizes depend on the zoom held in CGraphicsSingleton, so the
 * tests that measure or paint set it first. The last test needs the service program, since the
 * marker's right to move and the tooltip text come from a connection.
 */
#include "eventwait.h"
#include "hangbound.h"
#include "map/graphicsitems.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QTemporaryDir>
#include <QtTest>

#include "clientconnection.h"
#include "connectionholder.h"
#include "map/graphicsscene.h"
#include "state/graphicssingleton.h"
#include "map/graphicsview.h"
#include "mapinput.h"
#include "model/device.h"
#include "model/messagefactory.h"
#include "mirrorlocker.h"
#include "model/stuff.h"
#include "model/system.h"
#include "passwordprotector.h"
#include "serviceprocess.h"

using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

constexpr int WaitMs = OXTTest::kHangMs;

QFont verdana(int points, bool bold = false)
{
    QFont font(QStringLiteral("Verdana"), points);
    font.setBold(bold);
    return font;
}

// The item painted alone, centred in an image of its bounding size.
QImage paintItem(QGraphicsItem *item, bool selected)
{
    // One pixel of margin lies on every side, so an outline on the very edge of the bounds is not
    // cut off. The item's paint() is called without a scene, and selection is passed in the option
    // alone; the item itself is not selected.
    const QRectF bounds = item->boundingRect();
    QImage image(bounds.size().toSize() + QSize(2, 2), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(-bounds.topLeft() + QPointF(1, 1));
    QStyleOptionGraphicsItem option;
    option.state = selected ? QStyle::State_Selected : QStyle::State_None;
    item->paint(&painter, &option, nullptr);
    return image;
}

// The image pixel of an item point.
QColor pixelAt(const QImage &image, QGraphicsItem *item, const QPointF &itemPoint)
{
    // Undoes the shift made by paintItem(). With bounds from (-5, -5), the item point (0, 0) is
    // pixel (6, 6) and (-4, 0) is pixel (2, 6).
    const QPointF p = itemPoint - item->boundingRect().topLeft() + QPointF(1, 1);
    return image.pixelColor(p.toPoint());
}

// The margin in each channel lets gradients and smoothed edges pass: against pure red, (255, 30,
// 30) is accepted and (255, 40, 40) is not.
bool isMostly(const QColor &colour, const QColor &expected)
{
    return qAbs(colour.red() - expected.red()) < 40 && qAbs(colour.green() - expected.green()) < 40
        && qAbs(colour.blue() - expected.blue()) < 40;
}

} // namespace

// The device's marker, card and line: their geometry and look at both zoom
// bands, their drags inside the scene and how they carry each other, and
// whether a marker may be dragged at all, decided against a real service.
class tst_GraphicsItems : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void typesAndCasts();
    void bundleWiringAndOwnership();
    void cardSizeAtTheTwoZoomBands();
    void cardShapeAndMarkerGeometry_data();
    void cardShapeAndMarkerGeometry();
    void cardColours_data();
    void cardColours();
    void selectedCardAndMarkerLook();
    void markerDragCarriesCardAndLine();
    void markerDragStopsAtTheSceneEdge();
    void cardDragStopsWithItsCentreOnTheEdge();
    void programmaticMoveNeitherClampsNorCarries();
    void markerDraggableOnlyWithTheRight();

private:
    void setZoom(int zoom) { CGraphicsSingleton::instance()->setZoom(zoom); }
    void showScene();

    QTemporaryDir m_appData;
    CGraphicsScene *m_scene = nullptr;
    CGraphicsView *m_view = nullptr;
    SDeviceGraphicsItems *m_bundle = nullptr;
};

void tst_GraphicsItems::initTestCase()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
}

void tst_GraphicsItems::init()
{
    // No test makes the file "none", so nothing is restored from an earlier one. The map type is
    // chosen before the scene is built, because currentSceneRect() answers for the current type.
    CGraphicsSingleton::instance()->load(m_appData.filePath(QStringLiteral("none")));
    CGraphicsSingleton::instance()->setCurrentType(CoordinateType);
    m_scene = new CGraphicsScene(CGraphicsSingleton::instance()->currentSceneRect());
    m_bundle = new SDeviceGraphicsItems(QUuid::createUuid(), QUuid::createUuid());
}

// A scene's destructor deletes the items still in it, so the bundle goes first, while its pointers
// are good, and the view goes before the scene it shows. The view is null in tests that did not
// call showScene(), and deleting null has no effect.
void tst_GraphicsItems::cleanup()
{
    delete m_bundle;
    m_bundle = nullptr;
    delete m_view;
    m_view = nullptr;
    delete m_scene;
    m_scene = nullptr;
    CGraphicsSingleton::destroyInstance();
}

void tst_GraphicsItems::cleanupTestCase()
{
    // The service test destroys the holder itself when it runs to the end; this call covers a run
    // that stopped at a failed check.
    CClientConnectionHolder::destroyInstance();
}

// Puts the bundle into the scene and shows it in a view, which the drag tests need. The view is
// smaller than the scene, so they scroll with centerOn() before they work out where to press.
void tst_GraphicsItems::showScene()
{
    m_scene->addItem(m_bundle->linkItem);
    m_scene->addItem(m_bundle->positionItem);
    m_scene->addItem(m_bundle->deviceItem);
    m_view = new CGraphicsView;
    m_view->setScene(m_scene);
    m_view->resize(600, 400);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view, OXTTest::kHangMs));
}

void tst_GraphicsItems::typesAndCasts()
{
    CLinkGraphicsItem plain;
    // Custom item types lie above QGraphicsItem::UserType, which is 65536. The plain line has a
    // number apart from the device's line, and the cast for the latter refuses it.
    QCOMPARE(m_bundle->positionItem->type(), 65537);
    QCOMPARE(plain.type(), 65538);
    QCOMPARE(m_bundle->linkItem->type(), 65539);
    QCOMPARE(m_bundle->deviceItem->type(), 65540);

    QGraphicsItem *marker = m_bundle->positionItem;
    QGraphicsItem *card = m_bundle->deviceItem;
    QGraphicsItem *link = m_bundle->linkItem;
    QCOMPARE(devicePositionGraphicsItemCast(marker), m_bundle->positionItem);
    QCOMPARE(deviceGraphicsItemCast(card), m_bundle->deviceItem);
    QCOMPARE(deviceLinkGraphicsItemCast(link), m_bundle->linkItem);
    QVERIFY(!deviceGraphicsItemCast(marker));
    QVERIFY(!devicePositionGraphicsItemCast(nullptr));
    QVERIFY(!deviceLinkGraphicsItemCast(&plain));
    QGraphicsRectItem other;
    QVERIFY(!graphicsItemBaseCast(&other));
    // Whichever kind of item goes in, item() on the result must lead back to the very same
    // QGraphicsItem.
    QCOMPARE(graphicsItemBaseCast(card)->item(), card);
    QCOMPARE(graphicsItemBaseCast(marker)->item(), marker);
    QCOMPARE(graphicsItemBaseCast(link)->item(), link);
    QCOMPARE(graphicsItemBaseCast(&plain)->item(), static_cast<QGraphicsItem *>(&plain));

    QVERIFY(m_bundle->deviceItem->flags().testFlag(QGraphicsItem::ItemIsMovable));
    QVERIFY(m_bundle->deviceItem->flags().testFlag(QGraphicsItem::ItemIsSelectable));
    QVERIFY(m_bundle->positionItem->flags().testFlag(QGraphicsItem::ItemIsSelectable));
    QVERIFY(m_bundle->linkItem->flags().testFlag(QGraphicsItem::ItemIsSelectable));
    QCOMPARE(plain.flags(), QGraphicsItem::GraphicsItemFlags());
}

void tst_GraphicsItems::bundleWiringAndOwnership()
{
    // The marker lists the card as attached, the card knows its marker and its line, and the line
    // knows its card. The drag tests further down show the parts following each other.
    QCOMPARE(m_bundle->positionItem->attachedItems(), QList<CGraphicsItemBase *>{m_bundle->deviceItem});
    QCOMPARE(m_bundle->deviceItem->positionItem(), static_cast<CGraphicsItemBase *>(m_bundle->positionItem));
    QCOMPARE(m_bundle->deviceItem->linkLine(), static_cast<QGraphicsLineItem *>(m_bundle->linkItem));
    QCOMPARE(m_bundle->linkItem->deviceItem(), static_cast<CGraphicsItemBase *>(m_bundle->deviceItem));
    QVERIFY(!m_bundle->deviceItem->placementPending);
    QVERIFY(!m_bundle->positionItem->scene());

    SConnectionGraphicsItems connection(QUuid::createUuid());
    // Three bundles of three items make the 9 expected in the scene. The bundles are put into the
    // connection's map, keyed by device, and nothing is deleted here: cleanup() has to empty both
    // the map and the scene.
    for (int i = 0; i < 3; ++i) {
        auto *bundle = new SDeviceGraphicsItems(connection.connectionGuid, QUuid::createUuid());
        m_scene->addItem(bundle->positionItem);
        m_scene->addItem(bundle->deviceItem);
        m_scene->addItem(bundle->linkItem);
        connection.items.insert(bundle->deviceGuid, bundle);
    }
    QCOMPARE(m_scene->items().size(), 9);
    connection.cleanup();
    QVERIFY(connection.items.isEmpty());
    QVERIFY(m_scene->items().isEmpty());
}

void tst_GraphicsItems::cardSizeAtTheTwoZoomBands()
{
    CDeviceGraphicsItem *card = m_bundle->deviceItem;
    card->brigadeName = QStringLiteral("Бригада КРС-12");
    card->fieldName = QStringLiteral("Самотлорское");
    card->clusterName = QStringLiteral("Куст 1204");
    card->wellName = QStringLiteral("Скважина 31");

    setZoom(10);
    // Text widths are measured and not written as numbers, since they depend on the fonts
    // installed. With a name 100 wide the card is 144 x 40, and its bounds add 1 on each side:
    // (-73, -21, 146, 42).
    const double smallName = QFontMetrics(verdana(8, true)).horizontalAdvance(card->brigadeName);
    QCOMPARE(card->itemHeight(CDeviceGraphicsItem::normalFont()), 40.0);
    QCOMPARE(card->itemWidth(CDeviceGraphicsItem::normalFont()), smallName + 44);
    QCOMPARE(card->boundingRect(), QRectF(-(smallName + 44) / 2 - 1, -21, smallName + 46, 42));

    setZoom(11);
    const QFont normal = verdana(10);
    QCOMPARE(CDeviceGraphicsItem::normalFont(), normal);
    const QFontMetrics metrics(normal);
    const double c = metrics.height();
    // The widest of three texts counts: the field name with its comma, cluster and well together,
    // or the bold brigade name with 40 added.
    const double textW = qMax(qMax<double>(metrics.horizontalAdvance(card->fieldName + QLatin1Char(',')),
                                           metrics.horizontalAdvance(card->clusterName + QStringLiteral(", ")
                                                                     + card->wellName)),
                              QFontMetrics(verdana(10, true)).horizontalAdvance(card->brigadeName) + 40.0);
    QCOMPARE(card->itemWidth(normal), textW + 116);
    // The height has a floor of 112. A line height of 20 gives 36 + 40 + 24 = 100, so 112 is used;
    // a line height of 30 gives 36 + 60 + 24 = 120.
    QCOMPARE(card->itemHeight(normal), qMax(qMax(c, 36.0) + 2 * c + 24, 112.0));
    QVERIFY(card->itemHeight(normal) >= 112);
}

void tst_GraphicsItems::cardShapeAndMarkerGeometry_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<double>("radius");
    QTest::newRow("small") << 10 << 2.0;
    QTest::newRow("large") << 11 << 4.0;
}

void tst_GraphicsItems::cardShapeAndMarkerGeometry()
{
    QFETCH(int, zoom);
    QFETCH(double, radius);
    setZoom(zoom);
    CDevicePositionGraphicsItem *marker = m_bundle->positionItem;
    // Radius 4 gives bounds of (-5, -5, 10, 10), one unit wider than the circle on every side. The
    // shape is round, so the point (-4.7, -4.7) near the corner is outside it although within the
    // bounds.
    QCOMPARE(marker->boundingRect(), QRectF(-radius - 1, -radius - 1, 2 * radius + 2, 2 * radius + 2));
    QVERIFY(marker->shape().contains(QPointF(0, 0)));
    QVERIFY(!marker->shape().contains(marker->boundingRect().topLeft() + QPointF(0.3, 0.3)));

    CDeviceGraphicsItem *card = m_bundle->deviceItem;
    card->brigadeName = QStringLiteral("Бригада 3");
    const QRectF bounds = card->boundingRect();
    // Rounded corners: the very corner is outside, the middle of an edge inside.
    QVERIFY(!card->shape().contains(bounds.topLeft() + QPointF(0.5, 0.5)));
    QVERIFY(card->shape().contains(QPointF(bounds.left() + 0.5, 0)));
}

void tst_GraphicsItems::cardColours_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("goodConnect");
    QTest::addColumn<QColor>("colour");
    // The rows show which flag wins: grey and red both appear although goodConnect is set, and
    // grey although available is set as well. Yellow is expected with the first two flags set.
    QTest::newRow("not polled") << false << true << true << QColor(Qt::lightGray);
    QTest::newRow("not available") << true << false << true << QColor(Qt::red);
    QTest::newRow("good") << true << true << true << QColor(Qt::green);
    QTest::newRow("bad connection") << true << true << false << QColor(Qt::yellow);
}

void tst_GraphicsItems::cardColours()
{
    QFETCH(bool, active);
    QFETCH(bool, available);
    QFETCH(bool, goodConnect);
    QFETCH(QColor, colour);
    CDeviceGraphicsItem *card = m_bundle->deviceItem;
    card->active = active;
    card->available = available;
    card->goodConnect = goodConnect;
    card->brigadeName = QStringLiteral("Бригада 5");
    // One zoom from each size band. The samples lie 4 units inside the two ends at mid height,
    // away from the frame.
    for (int zoom : {10, 12}) {
        setZoom(zoom);
        const QImage image = paintItem(card, false);
        const double w = card->itemWidth(CDeviceGraphicsItem::normalFont());
        // The gradient starts in the state colour at the left and ends white.
        QVERIFY2(isMostly(pixelAt(image, card, QPointF(-w / 2 + 4, 0)), colour), qPrintable(QString::number(zoom)));
        QVERIFY(isMostly(pixelAt(image, card, QPointF(w / 2 - 4, 0)), Qt::white));
    }
}

void tst_GraphicsItems::selectedCardAndMarkerLook()
{
    CDeviceGraphicsItem *card = m_bundle->deviceItem;
    card->active = card->available = card->goodConnect = true;
    card->brigadeName = QStringLiteral("Бригада 5");
    setZoom(10);
    const QImage image = paintItem(card, true);
    const double w = card->itemWidth(CDeviceGraphicsItem::normalFont());
    // Selection turns the gradient round: white at the left and the state colour at the right, the
    // reverse of cardColours().
    QVERIFY(isMostly(pixelAt(image, card, QPointF(-w / 2 + 4, 0)), Qt::white));
    QVERIFY(isMostly(pixelAt(image, card, QPointF(w / 2 - 4, 0)), Qt::green));
    const QColor frame = pixelAt(image, card, QPointF(-w / 2, 0));
    QVERIFY(frame.blue() > 150 && frame.red() < 150);

    CDevicePositionGraphicsItem *marker = m_bundle->positionItem;
    setZoom(12);
    // Magenta fading to white from the centre; white fading to magenta when selected.
    const QColor centre = pixelAt(paintItem(marker, false), marker, QPointF(0, 0));
    QVERIFY(centre.red() > 200 && centre.blue() > 200 && centre.green() < 110);
    const QImage selected = paintItem(marker, true);
    QVERIFY(pixelAt(selected, marker, QPointF(0, 0)).green() > 150);
    // At zoom 12 the marker's radius is 4, so this point lies on its outline.
    const QColor outline = pixelAt(selected, marker, QPointF(-4, 0));
    QVERIFY(outline.blue() > 150 && outline.green() < 120);
}

void tst_GraphicsItems::markerDragCarriesCardAndLine()
{
    // The bundle's connection is unknown to the holder, so its marker was built without the right
    // to move; the test grants it.
    m_bundle->positionItem->setFlag(QGraphicsItem::ItemIsMovable);
    showScene();
    m_bundle->positionItem->setPos(100, -400);
    // The card is placed after the marker, so the offset of (60, -40) holds even if the marker's
    // move took the card along.
    m_bundle->deviceItem->setPos(160, -440);
    m_view->centerOn(m_bundle->positionItem);
    const QPoint at = m_view->mapFromScene(m_bundle->positionItem->pos());

    OXTTest::drag(m_view, at, at + QPoint(40, 25));

    // The view shows the scene at its own scale, so 40 pixels are 40 units. Marker and card both
    // move by (40, 25) and keep their offset; the line runs from the card to the marker.
    QCOMPARE(m_bundle->positionItem->pos(), QPointF(140, -375));
    QCOMPARE(m_bundle->deviceItem->pos(), QPointF(200, -415));
    QCOMPARE(m_bundle->linkItem->line(), QLineF(QPointF(200, -415), QPointF(140, -375)));
}

void tst_GraphicsItems::markerDragStopsAtTheSceneEdge()
{
    m_bundle->positionItem->setFlag(QGraphicsItem::ItemIsMovable);
    showScene();
    const QRectF rect = m_scene->sceneRect();  // (-1440, -680, 2880, 1360)
    m_bundle->positionItem->setPos(rect.left() + 10, 0);
    m_bundle->deviceItem->setPos(rect.left() + 70, -40);
    m_view->centerOn(m_bundle->positionItem);
    // Near the edge the view cannot scroll far enough to centre the marker, so the press point is
    // read from the view after centerOn().
    const QPoint at = m_view->mapFromScene(m_bundle->positionItem->pos());

    // The marker starts at -1430 and would reach -1490, but is held at -1440.
    OXTTest::drag(m_view, at, at + QPoint(-60, 0));

    QCOMPARE(m_bundle->positionItem->pos(), QPointF(rect.left(), 0));
    // The card moved by the clamped 10 units only.
    QCOMPARE(m_bundle->deviceItem->pos(), QPointF(rect.left() + 60, -40));
}

void tst_GraphicsItems::cardDragStopsWithItsCentreOnTheEdge()
{
    showScene();
    const QRectF rect = m_scene->sceneRect();
    m_bundle->positionItem->setPos(0, rect.top() + 50);
    m_bundle->deviceItem->setPos(0, rect.top() + 20);
    m_view->centerOn(m_bundle->deviceItem);
    const QPoint at = m_view->mapFromScene(m_bundle->deviceItem->pos());

    // The drag would take the card from 20 below the top edge to 60 above it. Only the upward part
    // is cut short; the 15 to the right still count. The limit applies to the card's position,
    // which is its centre, so its upper half may stand out of the scene. The marker stays where it
    // is, because a card does not carry its marker.
    OXTTest::drag(m_view, at, at + QPoint(15, -80));

    QCOMPARE(m_bundle->deviceItem->pos(), QPointF(15, rect.top()));
    QCOMPARE(m_bundle->positionItem->pos(), QPointF(0, rect.top() + 50));
    QCOMPARE(m_bundle->linkItem->line(), QLineF(QPointF(15, rect.top()), QPointF(0, rect.top() + 50)));
}

void tst_GraphicsItems::programmaticMoveNeitherClampsNorCarries()
{
    showScene();
    m_bundle->deviceItem->setPos(10, 10);
    // With the flag set the marker may leave the scene, whose right edge is at 1440, and is not
    // pulled back. The flag stays on until it is cleared.
    m_scene->setProgrammaticMove(true);
    m_bundle->positionItem->setPos(5000, 5000);
    m_bundle->deviceItem->setPos(9000, 20);
    m_scene->setProgrammaticMove(false);
    QCOMPARE(m_bundle->positionItem->pos(), QPointF(5000, 5000));
    // Cards are still clamped and still move their line.
    QCOMPARE(m_bundle->deviceItem->pos(), QPointF(m_scene->sceneRect().right(), 20));
    QCOMPARE(m_bundle->linkItem->line().p2(), QPointF(5000, 5000));
}

void tst_GraphicsItems::markerDraggableOnlyWithTheRight()
{
#ifndef OXT_SERVICE_BINARY
    QSKIP("built without the service program");
#else
    OXTClient::forgetPasswordKeys();
    CServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.log()));
    auto *connection = new CClientConnection;
    connection->setHost(QStringLiteral("127.0.0.1"));
    connection->setPort(service.clientsPort());
    connection->setLogin(CServiceProcess::adminLogin());
    connection->setPassword(CServiceProcess::adminPassword());
    connection->setConnectionTimeout(2000);
    // The markers below get only the connection's GUID, so the connection must be in the holder
    // for them to find it.
    CClientConnectionHolder::instance()->addConnection(connection);
    const QUuid connectionGuid = connection->guid();

    CDevicePositionGraphicsItem before(connectionGuid, QUuid::createUuid());
    QVERIFY(!before.flags().testFlag(QGraphicsItem::ItemIsMovable));
    connection->connectToServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Connected, WaitMs);
    CDevicePositionGraphicsItem after(connectionGuid, QUuid::createUuid());
    QVERIFY(after.flags().testFlag(QGraphicsItem::ItemIsMovable));
    // Decided once, at construction.
    QVERIFY(!before.flags().testFlag(QGraphicsItem::ItemIsMovable));
    CDevicePositionGraphicsItem unknown(QUuid::createUuid(), QUuid::createUuid());
    QVERIFY(!unknown.flags().testFlag(QGraphicsItem::ItemIsMovable));

    // The tooltip of a device the service knows is read from the mirror.
    QUuid subdivision;
    {
        // The locker lives only inside this block, so it is gone before the wait for the new
        // device. firstKey() needs a map that is not empty, so the service must start with at
        // least one subdivision.
        OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        QVERIFY(mirror.storage());
        subdivision = mirror.storage()->system()->stuffHolder()->subdivisions().firstKey();
    }
    // The spy is set up before the message goes out, or the signal could come before anyone counts
    // it.
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedDevice);
    auto *device = new OXTCore::COXTDevice;
    device->setDeviceType(OXTCore::DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(subdivision);
    device->afterDeserialize();
    const QUuid deviceGuid = device->objectGuid();
    OXTCore::COXTMessage *message = OXTCore::createAddDeviceMessage(device);
    connection->sendMessage(message);
    delete message;
    OXT_TRY_VERIFY_WITH_TIMEOUT(!added.isEmpty(), WaitMs);
    // Built once the device has been reported as added. The three items describe the same device,
    // so their tooltips must be equal.
    SDeviceGraphicsItems bundle(connectionGuid, deviceGuid);
    bundle.deviceItem->updateToolTip();
    QVERIFY2(bundle.deviceItem->toolTip().startsWith(QStringLiteral("<p style = 'white-space:pre'><b>")),
             qPrintable(bundle.deviceItem->toolTip()));
    QVERIFY(bundle.deviceItem->toolTip().contains(QStringLiteral("<b>Latitude: </b>0.000000°")));
    bundle.positionItem->updateToolTip();
    bundle.linkItem->updateToolTip();
    QCOMPARE(bundle.positionItem->toolTip(), bundle.deviceItem->toolTip());
    QCOMPARE(bundle.linkItem->toolTip(), bundle.deviceItem->toolTip());

    connection->disconnectFromServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Disconnected, WaitMs);
    // Without the connection the text is emptied rather than left stale.
    bundle.deviceItem->updateToolTip();
    QCOMPARE(bundle.deviceItem->toolTip(), QString());
    CClientConnectionHolder::destroyInstance();
    QCOMPARE(service.stop(), 0);
#endif
}

QTEST_MAIN(tst_GraphicsItems)
#include "tst_graphicsitems.moc"
