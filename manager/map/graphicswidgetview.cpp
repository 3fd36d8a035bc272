/*
 * Keeps the device items, the card positions stored in each front system and the web page in step
 * as the view is zoomed, panned, dragged or switched to another map kind. Slots turn the visible
 * scene area into geographic coordinates and pass them to the page as JavaScript calls, the first
 * being initialize(). Devices are read through a CMapMirror per connection, so a connection
 * without a mirror is passed over. A stored card position is a scene position on the simple map
 * and for located devices, but an offset from the visible area's corner for unlocated ones on the
 * other kinds.
 */
#include "graphicswidget.h"

#include <optional>

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>
#include <QtMath>

#include "clientconnection.h"
#include "connectionholder.h"
#include "devconfig/formaddchangedevice.h"
#include "devices/deviceactionsfunctions.h"
#include "formgraphicswidgetsettings.h"
#include "graphicsitems.h"
#include "graphicsscene.h"
#include "graphicsview.h"
#include "graphicswidgetshared.h"
#include "mirrorlocker.h"
#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "model/device.h"
#include "model/geoobjectsholder.h"
#include "model/interactionaccountregistry.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/presentobjects.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "platform/folders.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;
using namespace OXTCore;

using namespace MapShared;

// ---- web map page ------------------------------------------------------------

void CGraphicsWidget::createWebView(bool show)
{
    m_view->setStyleSheet(QStringLiteral("background: transparent"));
    m_webView = new QWebView(this);
    m_webView->setGeometry(rect());
    // A child created after its parent became visible stays hidden until it is shown explicitly.
    if (show)
        m_webView->show();
    // A new child is stacked above its older siblings, so without this the page would cover the
    // view and take its mouse events.
    m_view->raise();
    m_webView->settings()->setAttribute(QWebSettings::JavascriptEnabled, true);
    const QString path = geoServicePagePath();
    if (!QFileInfo::exists(path))
        return;
    // Connected before load() so that the end of the loading cannot be missed.
    connect(m_webView, &QWebView::loadFinished, this, &CGraphicsWidget::slotWebViewLoadFinished);
    QUrl url = QUrl::fromLocalFile(path);
    QUrlQuery query;
    // Both texts travel in the page's own address, so it has them before any script call reaches
    // it.
    query.addQueryItem(QStringLiteral("tiles"), geoServiceTileSource());
    query.addQueryItem(QStringLiteral("notice"), QCoreApplication::translate(
                                                     "CGraphicsWidget", "The map is unavailable: no tile source is set."));
    url.setQuery(query);
    m_webView->load(url);
}

// Tells that there is a frame to run scripts in, not that the document has finished loading. It is
// false on the map kinds that have no web view.
bool CGraphicsWidget::pageReady() const
{
    return m_webView && m_webView->page() && m_webView->page()->mainFrame();
}

void CGraphicsWidget::evaluateOnPage(const QString &call)
{
    if (pageReady())
        m_webView->page()->mainFrame()->evaluateJavaScript(call);
}

// While the view is hidden this is the largest size the viewport could take, counted without
// scroll bars.
QSize CGraphicsWidget::visibleSize() const
{
    // Before the tab is first shown the viewport has not been laid out yet.
    return m_view->isVisible() ? m_view->viewport()->size() : m_view->maximumViewportSize();
}

// In scene coordinates, which change with the zoom, so a result must not be kept across a zoom or
// a scroll.
QRectF CGraphicsWidget::visibleArea() const
{
    return m_view->mapToScene(m_view->viewport()->rect()).boundingRect();
}

QPointF CGraphicsWidget::visibleCentreGeo() const
{
    return mercatorToGeo(CGraphicsSingleton::instance()->sceneToWorld(visibleArea().center()));
}

void CGraphicsWidget::slotWebViewLoadFinished(bool ok)
{
    if (!ok)
        return;
    // Until the view has carried out its requested centring, the visible centre is not the one to
    // open the page at. The check repeats every 100 ms through slotReinitializeGeoMap().
    if (m_view->centerPending()) {
        QTimer::singleShot(100, this, &CGraphicsWidget::slotReinitializeGeoMap);
        return;
    }
    // The web view may have been deleted during the wait, if the map kind was changed meanwhile.
    if (!pageReady())
        return;
    CGraphicsSingleton *state = CGraphicsSingleton::instance();
    const QPointF centre = visibleCentreGeo();
    // For zoom 10, centre (37.5, 55.7) and map type 1 the call is "initialize(10, 37.5, 55.7, 1)".
    const QString call = QStringLiteral("initialize(%1, %2, %3, %4)")
                             .arg(state->currentZoom())
                             .arg(geoText(centre.x()), geoText(centre.y()))
                             .arg(state->geoServiceMapType());
    // The page is initialized once per web view; a later loadFinished must not start it again.
    disconnect(m_webView, &QWebView::loadFinished, this, &CGraphicsWidget::slotWebViewLoadFinished);
    evaluateOnPage(call);
}

void CGraphicsWidget::slotReinitializeGeoMap()
{
    slotWebViewLoadFinished(true);
}

// The centre is sent along with the zoom because zooming may also shift it; the page then ends on
// the same centre as the view.
void CGraphicsWidget::slotViewZoomedAt(unsigned char zoom)
{
    if (!pageReady())
        return;
    const QPointF centre = visibleCentreGeo();
    evaluateOnPage(QStringLiteral("setZoom(%1, %2, %3)").arg(int(zoom)).arg(geoText(centre.x()), geoText(centre.y())));
}

void CGraphicsWidget::slotViewMovedBy(const QPoint &delta)
{
    if (pageReady())
        evaluateOnPage(QStringLiteral("panBy(%1, %2)").arg(delta.x()).arg(delta.y()));

    // Floating cards stay at their place on the screen.
    for (SConnectionGraphicsItems *record : qAsConst(m_connectionItems)) {
        CMapMirror mirror(record->connectionGuid, false);
        if (!mirror.isValid())
            continue;
        for (SDeviceGraphicsItems *items : qAsConst(record->items)) {
            const COXTDevice *device = mirror.system()->device(items->deviceGuid);
            if (!device)
                return;
            const auto *state = dynamic_cast<const COXTKVT80DeviceState *>(device->deviceState());
            // A device without a geo state counts as unlocated. Cards of located devices are left
            // alone here and scroll with the scene.
            const bool located = device->geoState() && isLocated(device->geoState()->location());
            if (!located && state && state->brigadeCode() != QLatin1String(" "))
                items->deviceItem->moveBy(delta.x(), delta.y());
        }
    }
}

// Without a web page the change needs no call: initialize() passes the current map type when a
// page is next loaded.
void CGraphicsWidget::slotChangeGeoServiceMapType(int newMapType, int)
{
    if (CGraphicsSingleton::instance()->isGeoServiceType() && pageReady())
        evaluateOnPage(QStringLiteral("setMapType(%1)").arg(newMapType));
}

void CGraphicsWidget::slotChangeGraphicsWidgetType(int newType, int oldType)
{
    // Set before the centre is requested, since by default a view can scroll only within its
    // scene's rectangle.
    m_scene->setSceneRect(CGraphicsSingleton::instance()->currentSceneRect());
    requestViewCenter();
    if (newType == SimpleType || newType == CoordinateType) {
        if (oldType == GeoServiceType) {
            delete m_webView;
            m_webView = nullptr;
        }
        m_view->setStyleSheet(QString());
    } else if (newType == GeoServiceType) {
        // Any earlier page goes first, so there is at most one web view; deleting a null pointer
        // does nothing.
        delete m_webView;
        m_webView = nullptr;
        createWebView(true);
    }
    // Deferred so that this slot and the events already waiting are finished before the items are
    // placed for the new map kind.
    QTimer::singleShot(10, this, &CGraphicsWidget::slotUpdateGrapicsPosition);
}

void CGraphicsWidget::slotUpdateGrapicsPosition()
{
    for (SConnectionGraphicsItems *record : qAsConst(m_connectionItems)) {
        CMapMirror mirror(record->connectionGuid, true);
        if (!mirror.isValid())
            continue;
        for (SDeviceGraphicsItems *items : qAsConst(record->items)) {
            const COXTDevice *device = mirror.system()->device(items->deviceGuid);
            COXTBaseFrontGraphicsState *graphics = frontGraphicsState(mirror.frontSystem(), items->deviceGuid);
            if (!device || !device->geoState() || !graphics)
                continue;
            const QPointF location = device->geoState()->location();
            positionItems(items, graphics, location);
            // The marker and line belong in the scene exactly while the device is located.
            const bool located = isLocated(location);
            for (QGraphicsItem *item : {static_cast<QGraphicsItem *>(items->positionItem),
                                        static_cast<QGraphicsItem *>(items->linkItem)}) {
                // Testing the scene first makes repeated calls harmless. removeItem() does not
                // delete the item, so the record's pointer stays good for adding it again.
                if (located && !item->scene())
                    m_scene->addItem(item);
                else if (!located && item->scene())
                    m_scene->removeItem(item);
            }
        }
    }
    // Done last, when the cards have their positions for this map kind, and once per request.
    if (m_cardsIntoViewPending) {
        m_cardsIntoViewPending = false;
        bringCardsIntoView();
    }
}

// Moves the items to their places at the new zoom and stores the card positions. oldPos is the
// area visible before the zoom and is compared with the area visible now, so the view must already
// have been zoomed when this runs.
void CGraphicsWidget::slotViewUpdateItemsPositions(unsigned char newZoom, unsigned char oldZoom,
                                                   const QPolygonF &oldPos)
{
    CGraphicsSingleton *map = CGraphicsSingleton::instance();
    const QRectF before = oldPos.boundingRect();
    const double w = before.width();
    const double h = before.height();
    const QRectF now = visibleArea();
    // Marks the setPos() calls below as made by the program, so the scene can tell them from the
    // operator's drags.
    m_scene->setProgrammaticMove(true);
    // A return inside the lambda leaves both loops but still reaches setProgrammaticMove(false)
    // below.
    [&]() {
        for (SConnectionGraphicsItems *record : qAsConst(m_connectionItems)) {
            CMapMirror mirror(record->connectionGuid, false);
            if (!mirror.connection() || !mirror.frontSystem())
                continue;
            COXTFrontSystem *front = mirror.frontSystem();
            // Each map kind has its own stored zoom. It is written before the system is checked,
            // so it is kept even when no devices can be read.
            if (map->isSimpleType())
                front->setZoomSimpleGraphics(newZoom);
            else if (map->isCoordinateType())
                front->setZoomCoordinateGraphics(newZoom);
            else
                front->setZoomGeoServiceGraphics(newZoom);
            if (!mirror.system())
                return;
            for (SDeviceGraphicsItems *items : qAsConst(record->items)) {
                COXTBaseFrontGraphicsState *graphics = frontGraphicsState(front, items->deviceGuid);
                if (!graphics)
                    continue;
                const COXTDevice *device = mirror.system()->device(items->deviceGuid);
                if (!device || !device->geoState())
                    return;
                CDeviceGraphicsItem *card = items->deviceItem;
                // The card's place as a fraction of the old area, taken before setPos() overwrites
                // the position. An empty old area gives 0, which puts a floating card in the
                // visible corner.
                const double rx = w > 0 ? (card->pos().x() - before.left()) / w : 0;
                const double ry = h > 0 ? (card->pos().y() - before.top()) / h : 0;
                card->setPos(CGraphicsSingleton::rescaleToZoom(card->pos(), newZoom, oldZoom));
                const bool located = isLocated(device->geoState()->location());
                if (located) {
                    items->positionItem->setPos(
                        CGraphicsSingleton::rescaleToZoom(items->positionItem->pos(), newZoom, oldZoom));
                    card->updateLinkLine(card->pos());
                }
                // The simple map has no floating cards: the rescaled scene position is stored as
                // it is.
                if (map->isSimpleType()) {
                    graphics->setXSimpleType(card->pos().x());
                    graphics->setYSimpleType(card->pos().y());
                    continue;
                }
                QPointF stored = card->pos();
                // These cards keep their place on the screen instead of following the map. With
                // the old area starting at x = 1000 and 800 wide, a card at 1200 has rx = 0.25; if
                // the area now starts at 2100, the card goes to 2300 and 200 is stored.
                if (!located || card->placementPending) {
                    card->setPos(now.topLeft() + QPointF(rx * w, ry * h));
                    if (located)
                        card->updateLinkLine(card->pos());
                    stored = card->pos() - now.topLeft();
                    // A card marked by slotzoomatdevice() holds its screen place through zooms up
                    // to 9. The first zoom of 10 or more ends that, and its scene position is
                    // stored from then on.
                    if (card->placementPending && newZoom > 9) {
                        card->placementPending = false;
                        stored = card->pos();
                    }
                }
                if (map->isCoordinateType()) {
                    graphics->setXCoordinateType(stored.x());
                    graphics->setYCoordinateType(stored.y());
                } else {
                    graphics->setXGeoServiceType(stored.x());
                    graphics->setYGeoServiceType(stored.y());
                }
            }
        }
    }();
    m_scene->setProgrammaticMove(false);
    m_scene->update(now);
}

// Follows attachments outward from the given items and returns the cards and markers reached, each
// once. Link lines and other items are dropped and not followed.
QList<QGraphicsItem *> CGraphicsWidget::collectLinkedItems(const QList<QGraphicsItem *> &items) const
{
    QList<QGraphicsItem *> collected;
    QList<QGraphicsItem *> pending = items;
    while (!pending.isEmpty()) {
        QGraphicsItem *item = pending.takeFirst();
        if (!deviceGraphicsItemCast(item) && !devicePositionGraphicsItemCast(item))
            continue;
        // Items attached to each other would otherwise be queued for ever.
        if (collected.contains(item))
            continue;
        collected.append(item);
        if (CGraphicsItemBase *base = graphicsItemBaseCast(item)) {
            for (CGraphicsItemBase *attached : base->attachedItems())
                pending.append(attached->item());
        }
    }
    return collected;
}

// Works in two passes: card positions are written straight to the front systems, then marker
// positions are sent as location changes. Linked items are included, so a card carried along by
// its marker is stored too.
void CGraphicsWidget::slotViewGraphicsItemsMoved(const QList<QGraphicsItem *> &movedItems)
{
    CGraphicsSingleton *map = CGraphicsSingleton::instance();
    const QList<QGraphicsItem *> items = collectLinkedItems(movedItems);
    const QPointF topLeft = visibleArea().topLeft();
    for (QGraphicsItem *item : items) {
        if (CDeviceGraphicsItem *card = deviceGraphicsItemCast(item)) {
            CMapMirror mirror(card->connectionGuid(), true);
            if (!mirror.isValid())
                continue;
            COXTBaseFrontGraphicsState *graphics = frontGraphicsState(mirror.frontSystem(), card->deviceGuid());
            if (!graphics)
                continue;
            if (map->isSimpleType()) {
                graphics->setXSimpleType(card->pos().x());
                graphics->setYSimpleType(card->pos().y());
                continue;
            }
            const COXTDevice *device = mirror.system()->device(card->deviceGuid());
            const bool located = device && device->geoState() && isLocated(device->geoState()->location());
            // An unlocated device's card is stored relative to the visible corner: a card at
            // (1300, 700) with the corner at (1000, 600) is kept as (300, 100).
            const QPointF stored = located ? card->pos() : card->pos() - topLeft;
            if (map->isCoordinateType()) {
                graphics->setXCoordinateType(stored.x());
                graphics->setYCoordinateType(stored.y());
            } else {
                graphics->setXGeoServiceType(stored.x());
                graphics->setYGeoServiceType(stored.y());
            }
        }
    }
    for (QGraphicsItem *item : items) {
        CDevicePositionGraphicsItem *marker = devicePositionGraphicsItemCast(item);
        if (!marker)
            continue;
        // The coordinate map converts from the scene directly; otherwise the marker goes through
        // world coordinates, as in visibleCentreGeo().
        const QPointF location = map->isCoordinateType() ? map->sceneToCoordinate(marker->pos())
                                                         : mercatorToGeo(map->sceneToWorld(marker->pos()));
        sendLocation(marker->connectionGuid(), marker->deviceGuid(), location);
    }
}

void CGraphicsWidget::sendLocation(const QUuid &connectionGuid, const QUuid &deviceGuid, const QPointF &location)
{
    CMapMirror mirror(connectionGuid, true);
    if (!mirror.isValid())
        return;
    const COXTDevice *device = mirror.system()->device(deviceGuid);
    if (!device || !device->geoState())
        return;
    // The identifier and the connection are fetched while the mirror is held, because the device
    // must not be touched after release().
    const QUuid geoStateGuid = device->geoState()->objectGuid();
    CClientConnection *connection = mirror.connection();
    // Ends the read lock first, so the mirror is not held while the message is sent.
    mirror.release();
    COXTMessage *message = createChangeMessage(RouteToAllClients, OperationChangeDeviceLocation);
    message->appendObject(new COXTChangeInfo(geoStateGuid, COXTBaseGeoState::ClassID, COXTBaseGeoState::LocationPropertyId, location, deviceGuid));
    connection->sendMessage(message);
    // The message still belongs to this method after sendMessage().
    delete message;
}

// Gives the viewport point of the device's marker in pos and marks its card to keep its screen
// place during the zoom. pos is left as it was when the item is not a card or marker, the device
// is unlocated or the visible area is empty.
void CGraphicsWidget::slotzoomatdevice(QGraphicsItem *item, QPoint &pos)
{
    const CGraphicsItemIdentificationInfoBase *info = deviceOf(item, false);
    if (!info)
        return;
    for (SConnectionGraphicsItems *record : qAsConst(m_connectionItems)) {
        SDeviceGraphicsItems *items = record->items.value(info->deviceGuid(), nullptr);
        if (!items)
            continue;
        CMapMirror mirror(record->connectionGuid, false);
        const COXTDevice *device = mirror.system() ? mirror.system()->device(info->deviceGuid()) : nullptr;
        if (!device || !device->geoState() || !isLocated(device->geoState()->location()))
            return;
        const QRectF area = visibleArea();
        if (area.width() <= 0 || area.height() <= 0)
            return;
        // Scales from scene to viewport: an offset of 200 in an area 1000 wide, shown in 500
        // pixels, gives 100. A marker outside the visible area gives a point outside the viewport.
        const QPointF offset = items->positionItem->pos() - area.topLeft();
        pos = QPoint(int(offset.x() / area.width() * m_view->viewport()->width()),
                     int(offset.y() / area.height() * m_view->viewport()->height()));
        // Set on the card even when the item was the marker; slotViewUpdateItemsPositions() reads
        // and clears it.
        items->deviceItem->placementPending = true;
        return;
    }
}

} // namespace OXTGui
