/*
 * Keeps, for each server connection, a record of the cards, markers and link lines of its devices,
 * and follows the connection signals to add, rename, move and remove them.
 * slotConnectionSystemInitialized fills a record through slotConnectionAddedDevice, and
 * slotConnectionSystemDeinitialized empties it; a rebuild is the second followed by the first.
 * Positions live in each device's front graphics state, one pair per map kind, and positionItems
 * carries the pair of the kind on show to the scene. Model data is read while a CMapMirror is
 * held. Menu actions work on the device remembered when the menu opened, except deletion, which
 * takes the selection.
 */
#include "graphicswidget.h"

#include <algorithm>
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


CGraphicsWidget::CGraphicsWidget(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("WidgetGraphics"));
    resize(400, 300);
    setWindowTitle(QCoreApplication::translate("WidgetGraphics", "Form"));
    // Matches child objects to slots by object name, which is why the widget's own name is settled
    // before this call.
    QMetaObject::connectSlotsByName(this);

    CGraphicsSingleton *state = CGraphicsSingleton::instance();
    m_view = new CGraphicsView(this);
    m_view->setGeometry(rect());
    // The scene has no parent, so the destructor has to delete it.
    m_scene = new CGraphicsScene(state->currentSceneRect());
    m_view->setScene(m_scene);

    createActions();
    if (state->isGeoServiceType())
        createWebView(false);
    connectSignals();

    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    // Every known connection gets an empty record first, because the slots below return at once
    // when they find no record for a connection.
    for (auto it = holder->connections().cbegin(); it != holder->connections().cend(); ++it)
        m_connectionItems.insert(it.key(), new SConnectionGraphicsItems(it.key()));
    // A connection that is already up may have announced itself before this widget was listening,
    // so its cards are built by a direct call instead of waiting for the signal.
    for (auto it = holder->connections().cbegin(); it != holder->connections().cend(); ++it) {
        if (it.value() && it.value()->state() == CClientConnection::Connected)
            slotConnectionSystemInitialized(it.key());
    }
    requestViewCenter();
}

CGraphicsWidget::~CGraphicsWidget()
{
    // The records go first, then clear deletes whatever items are still in the scene. The view is
    // deleted before the scene it shows. The web view may be null, which delete accepts.
    qDeleteAll(m_connectionItems);
    m_connectionItems.clear();
    m_scene->clear();
    delete m_view;
    m_view = nullptr;
    delete m_scene;
    delete m_webView;
    delete m_mapMenu;
    delete m_deviceMenu;
}

void CGraphicsWidget::createActions()
{
    // The position in this array is the action's index, so the texts must stand in the order of
    // the Action constants used below. The macro only marks a text for translation; the lookup
    // happens when the action is made.
    static const char *const texts[ActionCount] = {
        QT_TRANSLATE_NOOP("Actions", "Graphics settings..."),
        QT_TRANSLATE_NOOP("Actions", "Redraw brigades by default"),
        QT_TRANSLATE_NOOP("Actions", "Add device..."),
        QT_TRANSLATE_NOOP("Actions", "Interview"),
        QT_TRANSLATE_NOOP("Actions", "Properties..."),
        QT_TRANSLATE_NOOP("Actions", "Delete"),
        QT_TRANSLATE_NOOP("Actions", "On the foreground"),
        QT_TRANSLATE_NOOP("Actions", "On the background"),
        QT_TRANSLATE_NOOP("Actions", "Call brigade"),
        QT_TRANSLATE_NOOP("Actions", "Set codes..."),
        QT_TRANSLATE_NOOP("Actions", "Set time..."),
        QT_TRANSLATE_NOOP("Actions", "Channels settings..."),
    };
    for (int index = 0; index < ActionCount; ++index)
        m_actions.append(new QAction(QCoreApplication::translate("Actions", texts[index]), this));
    // A checkable action flips its state before it emits triggered, so the connected slot receives
    // the new interview state as its argument.
    m_actions[ActionInterview]->setCheckable(true);

    using W = CGraphicsWidget;
    // Most of these slots exist with a bool and without an argument, so the bool form has to be
    // picked explicitly to match triggered. slotActionRedrawItems has one form and needs no
    // picking.
    connect(m_actions[ActionGraphicsSettings], &QAction::triggered, this, QOverload<bool>::of(&W::slotActionGraphicsSettings));
    connect(m_actions[ActionRedrawItems], &QAction::triggered, this, &W::slotActionRedrawItems);
    connect(m_actions[ActionAddDevice], &QAction::triggered, this, QOverload<bool>::of(&W::slotActionAddDevice));
    connect(m_actions[ActionInterview], &QAction::triggered, this, QOverload<bool>::of(&W::slotActionInterview));
    connect(m_actions[ActionProperties], &QAction::triggered, this, QOverload<bool>::of(&W::slotActionDeviceProperties));
    connect(m_actions[ActionDelete], &QAction::triggered, this, QOverload<bool>::of(&W::slotActionDeleteDevice));
    connect(m_actions[ActionOnTheForeground], &QAction::triggered, this, QOverload<bool>::of(&W::slotActionOnTheForeground));
    connect(m_actions[ActionOnTheBackground], &QAction::triggered, this, QOverload<bool>::of(&W::slotActionOnTheBackground));
    connect(m_actions[ActionCallBrigade], &QAction::triggered, this, QOverload<bool>::of(&W::slotActionCallBrigade));
    connect(m_actions[ActionSetCodes], &QAction::triggered, this, QOverload<bool>::of(&W::slotActionSetCodes));
    connect(m_actions[ActionSetTime], &QAction::triggered, this, QOverload<bool>::of(&W::slotActionSetTime));
    connect(m_actions[ActionChannelsSettings], &QAction::triggered, this, QOverload<bool>::of(&W::slotActionChannelsSettings));

    // Both menus are built once and reused. What may be chosen for a particular device is decided
    // each time in slotViewContextMenuRequested.
    m_mapMenu = new QMenu(this);
    m_mapMenu->addAction(m_actions[ActionGraphicsSettings]);
    m_mapMenu->addAction(m_actions[ActionRedrawItems]);
    m_mapMenu->addSeparator();
    m_mapMenu->addAction(m_actions[ActionAddDevice]);

    m_deviceMenu = new QMenu(this);
    m_deviceMenu->addAction(m_actions[ActionProperties]);
    m_deviceMenu->addSeparator();
    m_deviceMenu->addAction(m_actions[ActionInterview]);
    m_deviceMenu->addSeparator();
    m_deviceMenu->addAction(m_actions[ActionCallBrigade]);
    m_deviceMenu->addAction(m_actions[ActionChannelsSettings]);
    m_deviceMenu->addAction(m_actions[ActionSetCodes]);
    m_deviceMenu->addAction(m_actions[ActionSetTime]);
    m_deviceMenu->addSeparator();
    m_deviceMenu->addAction(m_actions[ActionOnTheForeground]);
    m_deviceMenu->addAction(m_actions[ActionOnTheBackground]);
    m_deviceMenu->addSeparator();
    m_deviceMenu->addAction(m_actions[ActionDelete]);
}

void CGraphicsWidget::connectSignals()
{
    using W = CGraphicsWidget;
    connect(m_view, &CGraphicsView::signalShowContextMenu, this, &W::slotViewContextMenuRequested);
    connect(m_view, &CGraphicsView::signalViewMovedBy, this, &W::slotViewMovedBy);
    connect(m_view, &CGraphicsView::signalViewZoomedAt, this, &W::slotViewZoomedAt);
    connect(m_view, &CGraphicsView::signalMustUpdateItemsPositions, this, &W::slotViewUpdateItemsPositions);
    connect(m_view, &CGraphicsView::signalGraphicsItemsMoved, this, &W::slotViewGraphicsItemsMoved);
    connect(m_view, &CGraphicsView::signalzoomatdevice, this, &W::slotzoomatdevice, Qt::DirectConnection);

    CGraphicsSingleton *state = CGraphicsSingleton::instance();
    // The shared state announces a change of map kind or web map type, so a change made elsewhere
    // reaches this widget too.
    connect(state, &CGraphicsSingleton::signalChangeGraphicsWidgetType, this, &W::slotChangeGraphicsWidgetType);
    connect(state, &CGraphicsSingleton::signalChangeGeoServiceMapType, this, &W::slotChangeGeoServiceMapType);

    using H = CClientConnectionHolder;
    // One holder speaks for all connections, and each signal carries the connection's GUID.
    // Connections added later therefore need no further connect calls.
    H *holder = H::instance();
    connect(holder, &H::signalAddedConnection, this, &W::slotConnectionAdded);
    connect(holder, &H::signalConnectionAddedDevice, this, &W::slotConnectionAddedDevice);
    connect(holder, &H::signalConnectionChangedOXTObject, this, &W::slotConnectionChangedOXTObject);
    connect(holder, &H::signalConnectionSystemInitialized, this, &W::slotConnectionSystemInitialized);
    connect(holder, &H::signalConnectionSystemDeinitialized, this, &W::slotConnectionSystemDeinitialized);
    connect(holder, &H::signalConnectionChangedInterviewState, this, &W::slotConnectionChangedInterviewState);
    connect(holder, &H::signalConnectionDeletedDevice, this, &W::slotConnectionDeletedDevice);
    connect(holder, &H::signalConnectionAddedBrigade, this, &W::slotConnectionAddedBrigade);
    connect(holder, &H::signalConnectionRemovedBrigade, this, &W::slotConnectionRemovedBrigade);
    connect(holder, &H::signalConnectionAddedField, this, &W::slotConnectionAddedField);
    connect(holder, &H::signalConnectionAddedCluster, this, &W::slotConnectionAddedCluster);
    connect(holder, &H::signalConnectionAddedWell, this, &W::slotConnectionAddedWell);
    connect(holder, &H::signalConnectionRemovedField, this, &W::slotConnectionRemovedField);
    connect(holder, &H::signalConnectionRemovedCluster, this, &W::slotConnectionRemovedCluster);
    connect(holder, &H::signalConnectionRemovedWell, this, &W::slotConnectionRemovedWell);
    connect(holder, &H::signalConnectionSettedCodesIndicatingAbsenceOfGeoObject, this,
            &W::slotConnectionSettedCodesIndicatingAbsenceOfGeoObject);
}

void CGraphicsWidget::storeViewCenter()
{
    m_view->storeCenter();
}

void CGraphicsWidget::requestViewCenter()
{
    m_view->requestCenter();
}

QString CGraphicsWidget::geoServicePagePath()
{
    return OXTPlatform::joinPath(OXTPlatform::programFolder(), QStringLiteral("GeoService/GoogleMap.htm"));
}

QString CGraphicsWidget::geoServiceTileSource()
{
    // The file is read anew at each call, so an edited value counts from the next call on. A
    // missing file or key gives an empty string.
    const QSettings settings(OXTPlatform::joinPath(OXTPlatform::managerFolder(QStringLiteral("ManagerSettings")),
                                                   QStringLiteral("GeoService")),
                             QSettings::IniFormat);
    return settings.value(QStringLiteral("GeoService/TileSource")).toString().trimmed();
}

// ---- menus and actions ---------------------------------------------------------

void CGraphicsWidget::slotViewContextMenuRequested(const QPoint &pos)
{
    // The position comes in viewport coordinates. There are three outcomes: nothing outside the
    // scene rectangle, the map menu on empty ground, and the device menu on an item that belongs
    // to a device.
    const QPointF scenePoint = m_view->mapToScene(pos);
    if (!m_scene->sceneRect().contains(scenePoint))
        return;
    // Kept for slotActionAddDevice, which puts the new device where the menu was opened and not
    // where the mouse has gone since.
    m_contextMenuPosition = pos;
    const QPoint global = m_view->viewport()->mapToGlobal(pos);
    QGraphicsItem *item = m_view->itemAt(pos);
    if (!item) {
        m_mapMenu->popup(global);
        return;
    }
    const CGraphicsItemIdentificationInfoBase *info = deviceOf(item);
    if (!info)
        return;
    const QUuid connectionGuid = info->connectionGuid();
    const QUuid deviceGuid = info->deviceGuid();
    {
        // The inner block holds the model lock just for reading the device; it is released before
        // the menu opens. A device that has gone meanwhile, or has no interview data, gets no
        // menu.
        CMapMirror mirror(connectionGuid, false);
        const COXTDevice *device = mirror.system() ? mirror.system()->device(deviceGuid) : nullptr;
        if (!device || !device->interviewInfo())
            return;
        // setChecked does not emit triggered, so showing the present state sends no interview
        // command.
        m_actions[ActionInterview]->setChecked(device->interviewInfo()->active());
        m_actions[ActionInterview]->setEnabled(hasRight(connectionGuid, OperationChangeDeviceInterviewState));
        m_actions[ActionProperties]->setEnabled(hasRight(connectionGuid, OperationEditDeviceParameters));
        m_actions[ActionDelete]->setEnabled(hasRight(connectionGuid, OperationDeleteDevice));
        // Stacking order belongs to this program's own display data and not to the device, so no
        // user right is asked for.
        m_actions[ActionOnTheForeground]->setEnabled(true);
        m_actions[ActionOnTheBackground]->setEnabled(true);
        // Calling a brigade is hidden for other models, while a missing right merely greys the
        // entry out.
        m_actions[ActionCallBrigade]->setVisible(device->isKvt80Model7());
        m_actions[ActionCallBrigade]->setEnabled(hasRight(connectionGuid, OperationCallBrigade));
        m_actions[ActionSetCodes]->setEnabled(hasRight(connectionGuid, OperationSetCodes));
        m_actions[ActionSetTime]->setEnabled(hasRight(connectionGuid, OperationSetTime));
        m_actions[ActionChannelsSettings]->setEnabled(hasRight(connectionGuid, OperationChangeDeviceChannelsSettings));
    }
    // Written only when the device menu really opens. The actions look the device up again by
    // these GUIDs, so no pointer is held while the menu is open.
    m_menuConnectionGuid = connectionGuid;
    m_menuDeviceGuid = deviceGuid;
    m_deviceMenu->popup(global);
}

// The forms with a bool take the signal's argument and drop it, so the same action can also be
// called directly.
void CGraphicsWidget::slotActionGraphicsSettings(bool) { slotActionGraphicsSettings(); }

void CGraphicsWidget::slotActionGraphicsSettings()
{
    // The scroll position is stored for the kind now on show, so this must come before the dialog
    // changes any map settings.
    storeViewCenter();
    CFormGraphicsWidgetSettings dialog(this, Qt::WindowCloseButtonHint);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A new picture is drawn at once, and the operator sees the cards on it.
    m_scene->setSceneRect(CGraphicsSingleton::instance()->currentSceneRect());
    m_view->resetCachedContent();
    // A null rectangle means the whole scene. Together with the cache reset above it forces the
    // background to be painted again, even if the scene rectangle has not changed.
    m_scene->invalidate(QRectF(), QGraphicsScene::BackgroundLayer);
    m_cardsIntoViewPending = true;
    QTimer::singleShot(10, this, &CGraphicsWidget::slotUpdateGrapicsPosition);
}

// Centres the view on the cards when none of them is in view.
void CGraphicsWidget::bringCardsIntoView()
{
    QRectF cards;
    // Taken once, so all cards are tested against the same area.
    const QRectF shown = visibleArea();
    for (SConnectionGraphicsItems *record : qAsConst(m_connectionItems)) {
        for (SDeviceGraphicsItems *items : qAsConst(record->items)) {
            if (!items->deviceItem->scene())
                continue;
            const QRectF card = items->deviceItem->sceneBoundingRect();
            // One card even partly in view ends the search, and the operator's scroll position
            // stays.
            if (card.intersects(shown))
                return;
            // The union starts as a null rectangle, which adds nothing, so after the first card it
            // equals that card's rectangle.
            cards |= card;
        }
    }
    // Still null when no card is in the scene, and then the view is left alone.
    if (!cards.isNull())
        m_view->centerOn(cards.center());
}

void CGraphicsWidget::slotActionRedrawItems()
{
    QMessageBox box(QMessageBox::Warning, QObject::tr("Confirmation", "MessageBox"),
                    QObject::tr("This action will redarw all icons of devices on a map by default, having sorted them "
                                "by subdividings and codes of brigades. You are sure that you want to continue?",
                                "GraphicsWidget"),
                    QMessageBox::NoButton, this);
    QPushButton *ok = box.addButton(QObject::tr("OK", "MessageBox"), QMessageBox::AcceptRole);
    box.addButton(QObject::tr("Cancel", "MessageBox"), QMessageBox::RejectRole);
    box.exec();
    // Cancel, Escape and closing the box all fail this test, so only a click on OK goes on.
    if (box.clickedButton() != ok)
        return;
    // A copy of the keys, so the loop does not depend on the map while rebuilding changes the
    // records.
    const QList<QUuid> connections = m_connectionItems.keys();
    for (const QUuid &connectionGuid : connections) {
        if (!isConnected(connectionGuid))
            continue;
        // Makes slotConnectionAddedDevice arrange each device anew, even one with a position of
        // its own. It is set just around the rebuild; left on, it would also move cards of devices
        // that are added later.
        m_redrawAll = true;
        rebuildConnection(connectionGuid);
        m_redrawAll = false;
    }
}

void CGraphicsWidget::rebuildConnection(const QUuid &connectionGuid)
{
    // The record must be emptied first, because slotConnectionAddedDevice skips a device that
    // already has items.
    slotConnectionSystemDeinitialized(connectionGuid);
    slotConnectionSystemInitialized(connectionGuid);
}

void CGraphicsWidget::slotActionInterview(bool checked)
{
    CDeviceActionsFunctions::instance()->setDeviceInterview(m_menuConnectionGuid, m_menuDeviceGuid, checked);
}

// Without an argument the wanted state is read back from the action, which holds what the operator
// last set or the menu last showed.
void CGraphicsWidget::slotActionInterview() { slotActionInterview(m_actions[ActionInterview]->isChecked()); }

void CGraphicsWidget::slotActionDeviceProperties(bool) { slotActionDeviceProperties(); }

void CGraphicsWidget::slotActionDeviceProperties()
{
    CDeviceActionsFunctions::instance()->showProperties(m_menuConnectionGuid, m_menuDeviceGuid, this);
}

void CGraphicsWidget::slotActionSetCodes(bool) { slotActionSetCodes(); }

void CGraphicsWidget::slotActionSetCodes()
{
    CDeviceActionsFunctions::instance()->setCodes(m_menuConnectionGuid, m_menuDeviceGuid, this);
}

void CGraphicsWidget::slotActionSetTime(bool) { slotActionSetTime(); }

void CGraphicsWidget::slotActionSetTime()
{
    CDeviceActionsFunctions::instance()->setTime(m_menuConnectionGuid, m_menuDeviceGuid, this);
}

void CGraphicsWidget::slotActionChannelsSettings(bool) { slotActionChannelsSettings(); }

void CGraphicsWidget::slotActionChannelsSettings()
{
    CDeviceActionsFunctions::instance()->openChannelsSettings(m_menuConnectionGuid, m_menuDeviceGuid, this);
}

void CGraphicsWidget::slotActionCallBrigade(bool) { slotActionCallBrigade(); }

void CGraphicsWidget::slotActionCallBrigade()
{
    CDeviceActionsFunctions::instance()->callBrigade(m_menuConnectionGuid, m_menuDeviceGuid);
}

void CGraphicsWidget::slotActionDeleteDevice(bool) { slotActionDeleteDevice(); }

void CGraphicsWidget::slotActionDeleteDevice()
{
    // Groups the selection by connection, so one call covers devices of several servers. Several
    // selected items can belong to one device; items of A, A and B on one connection give the list
    // A, B.
    QMap<QUuid, QList<QUuid>> devices;
    for (QGraphicsItem *item : m_scene->selectedItems()) {
        const CGraphicsItemIdentificationInfoBase *info = deviceOf(item);
        if (!info)
            continue;
        QList<QUuid> &list = devices[info->connectionGuid()];
        if (!list.contains(info->deviceGuid()))
            list.append(info->deviceGuid());
    }
    if (devices.isEmpty())
        return;
    // The right-clicked item is in the selection as well, since the view selects it before it asks
    // for the menu.
    CDeviceActionsFunctions::instance()->deleteDevice(devices, this);
}

void CGraphicsWidget::slotActionOnTheForeground(bool) { slotActionOnTheForeground(); }

void CGraphicsWidget::slotActionOnTheForeground() { raiseOrLowerDevice(true); }

void CGraphicsWidget::slotActionOnTheBackground(bool) { slotActionOnTheBackground(); }

void CGraphicsWidget::slotActionOnTheBackground() { raiseOrLowerDevice(false); }

void CGraphicsWidget::keyPressEvent(QKeyEvent *event)
{
    // The key needs no open menu, because deletion takes its devices from the selection.
    if (event->key() == Qt::Key_Delete) {
        slotActionDeleteDevice();
        return;
    }
    // An ignored key event travels on to the parent widget, so its shortcuts keep working.
    event->ignore();
}

void CGraphicsWidget::resizeEvent(QResizeEvent *event)
{
    // No layout manages the children. The view and the web view are given the same full area, one
    // over the other, and must be resized together.
    m_view->setGeometry(rect());
    if (m_webView)
        m_webView->setGeometry(rect());
    QWidget::resizeEvent(event);
}

// ---- placing the device items ------------------------------------------------

void CGraphicsWidget::positionItems(SDeviceGraphicsItems *record, COXTBaseFrontGraphicsState *state,
                                    const QPointF &location)
{
    CGraphicsSingleton *map = CGraphicsSingleton::instance();
    // A device without a location stores its card position relative to the corner of the visible
    // area. Stored (70, 40) with that corner at (1000, 500) puts the card at (1070, 540). A
    // located device stores scene coordinates, so nothing is added.
    const QPointF offset = isLocated(location) ? QPointF(0, 0) : visibleArea().topLeft();
    CDeviceGraphicsItem *card = record->deviceItem;
    CDevicePositionGraphicsItem *marker = record->positionItem;
    // The earlier value is put back at the end, so a call made during another programmatic move
    // does not end that move's protection.
    const bool wasProgrammatic = m_scene->programmaticMove();
    m_scene->setProgrammaticMove(true);
    if (map->isSimpleType()) {
        // The simple picture shows just the card; a marker and its line appear on the two
        // geographic kinds.
        marker->hide();
        record->linkItem->hide();
        // The simple pair is a scene position whether or not the device is located, so no offset
        // is added.
        card->setPos(state->xSimpleType(), state->ySimpleType());
    } else {
        marker->show();
        record->linkItem->show();
        const bool coordinate = map->isCoordinateType();
        // The coordinate map takes degrees directly. The web map works in Mercator world
        // coordinates, so the location is projected first.
        marker->setPos(coordinate ? map->coordinateToScene(location)
                                  : map->worldToScene(geoToMercator(location)));
        const QPointF stored = coordinate ? QPointF(state->xCoordinateType(), state->yCoordinateType())
                                          : QPointF(state->xGeoServiceType(), state->yGeoServiceType());
        card->setPos(stored + offset);
        // Comes last, when marker and card both stand at their new places.
        card->updateLinkLine(card->pos());
    }
    m_scene->setProgrammaticMove(wasProgrammatic);
}

void CGraphicsWidget::placeNewDevice(COXTBaseFrontGraphicsState *state, const QPointF &location) const
{
    CGraphicsSingleton *map = CGraphicsSingleton::instance();
    // Fills the positions for all three map kinds and not just the one on show, so the device has
    // a place after a later switch. On the simple map it starts in the middle.
    const QPointF centre = map->sceneRect(SimpleType).center();
    state->setXSimpleType(centre.x());
    state->setYSimpleType(centre.y());
    // Pushes a point back to the nearest edge. In an area from (0, 0) to (2400, 2400), a point at
    // (2420, -20) becomes (2400, 0).
    const auto clamped = [](const QPointF &point, const QRectF &area) {
        return QPointF(qBound(area.left(), point.x(), area.right()), qBound(area.top(), point.y(), area.bottom()));
    };
    // The card stands up and to the right of its marker, 30 units each way, or 60 once the zoom is
    // above 10.
    const QPointF coordinateShift = map->zoom(CoordinateType) > 10 ? QPointF(60, -60) : QPointF(30, -30);
    const QPointF coordinate =
        clamped(map->coordinateToScene(location) + coordinateShift, map->sceneRect(CoordinateType));
    state->setXCoordinateType(coordinate.x());
    state->setYCoordinateType(coordinate.y());
    // The web map has a zoom of its own, so its shift is chosen separately and may differ from the
    // one above.
    const QPointF geoShift = map->zoom(GeoServiceType) > 10 ? QPointF(60, -60) : QPointF(30, -30);
    const QPointF geo = clamped(map->worldToScene(geoToMercator(location)) + geoShift, map->sceneRect(GeoServiceType));
    state->setXGeoServiceType(geo.x());
    state->setYGeoServiceType(geo.y());
}

// The automatic arrangement. A device with a place stands there on the
// built-in picture; the others stand in columns down the visible area,
// each card whole inside it and the rows at least a card's height apart.
void CGraphicsWidget::arrangeDevice(COXTBaseFrontGraphicsState *state, const QPointF &location, const QSizeF &card,
                                    int index)
{
    CGraphicsSingleton *map = CGraphicsSingleton::instance();
    const bool located = isLocated(location);
    QPointF onPicture;
    // If the location falls on the picture, only the simple pair is set and the pairs of the
    // geographic kinds stay. If it does not, the device falls through to the columns.
    if (located && map->simpleSceneOfLocation(location, onPicture)) {
        state->setXSimpleType(onPicture.x());
        state->setYSimpleType(onPicture.y());
        return;
    }
    const int z = map->zoom(SimpleType);
    const QSize visible = visibleSize();
    // The window height in scene units, so rows are counted in the units in which cards are
    // placed.
    const double height = m_view->mapToScene(QRect(QPoint(0, 0), visible)).boundingRect().height();
    // Cards stand on their centres: half a card from the area's edges.
    const double left = qMax(60.0, card.width() / 2 + CardMargin);
    const double top = qMax(24.0, card.height() / 2 + CardMargin);
    // The row height doubles with each zoom step above 2 and halves below it, but never drops
    // under a card's height plus the margin, which would make rows overlap.
    const double step = qMax(RowHeight * std::pow(2.0, z - 2), card.height() + CardMargin);
    // With no room for a single row between the margins, the stored positions are left as they
    // are.
    if (height < 2 * top)
        return;
    // With height 600, top 24 and step 60, (600 - 48) / 60 gives 9, plus one makes 10 rows.
    // Because of the check above there is at least one row, so the divisions below are sound.
    const int rows = int((height - 2 * top) / step) + 1;
    const int i = index;
    // Cards fill a column downwards before the next begins. With 10 rows and step 60, index 23
    // lands in row 3 of column 2, at y 3 * 60 + 24 = 204.
    const double y = (i % rows) * step + top;
    // Column width as a fraction of the full width: more devices give narrower columns. 10 rows
    // and a count of 190 give 10 / 200 = 0.05; a count of 40 would give 0.2 and is capped at 0.12.
    const double w = qMin(double(rows) / (m_brigadeDeviceCount + 10), 0.12);
    const double d = (i / rows) * w;
    const QPointF origin = simpleVisibleTopLeft();
    state->setYSimpleType(origin.y() + y);
    // The fraction is scaled to scene units with 300 * 2^z. At zoom 2 a fraction of 0.24 becomes
    // 0.24 * 1200 = 288, added to the left margin and the visible corner.
    state->setXSimpleType(origin.x() + left + std::pow(2.0, z) * d * 300);
    // These pairs leave out the visible corner, because positionItems adds it for devices without
    // a location. A located device keeps its geographic positions.
    if (!located) {
        const double x = visible.width() * d + left;
        state->setXCoordinateType(x);
        state->setYCoordinateType(y);
        state->setXGeoServiceType(x);
        state->setYGeoServiceType(y);
    }
}

// The cards arranged while the view was hidden are arranged again where
// its first showing looks.
void CGraphicsWidget::arrangeUnseenCards()
{
    // The list is copied and emptied first, so each entry is handled once whatever the loop does.
    const QVector<SUnseenCard> cards = m_unseenCards;
    m_unseenCards.clear();
    for (const SUnseenCard &unseen : cards) {
        SConnectionGraphicsItems *record = m_connectionItems.value(unseen.connectionGuid, nullptr);
        SDeviceGraphicsItems *items = record ? record->items.value(unseen.deviceGuid, nullptr) : nullptr;
        // The device may have been removed since it was noted, so it is looked up again by GUID.
        if (!items)
            continue;
        CMapMirror mirror(unseen.connectionGuid, true);
        if (!mirror.isValid())
            continue;
        const COXTDevice *device = mirror.system()->device(unseen.deviceGuid);
        COXTBaseFrontGraphicsState *graphics = frontGraphicsState(mirror.frontSystem(), unseen.deviceGuid);
        if (!device || !device->geoState() || !graphics)
            continue;
        const QPointF location = device->geoState()->location();
        // The old index is used again, so the card keeps its turn in the columns and only the size
        // and place of the visible area differ.
        arrangeDevice(graphics, location, items->deviceItem->boundingRect().size(), unseen.index);
        positionItems(items, graphics, location);
    }
}

void CGraphicsWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing arranges cards. Later ones would undo moves made by the operator.
    if (m_viewShown)
        return;
    m_viewShown = true;
    // After the view's pending centre and layout.
    QTimer::singleShot(0, this, &CGraphicsWidget::arrangeUnseenCards);
}

// The top-left corner of what the view shows of the simple scene; its own
// top-left corner while another map kind is shown.
QPointF CGraphicsWidget::simpleVisibleTopLeft() const
{
    const QRectF scene = CGraphicsSingleton::instance()->sceneRect(SimpleType);
    if (!CGraphicsSingleton::instance()->isSimpleType())
        return scene.topLeft();
    // The view can be larger than the scene, so the shown area is cut to it. Without a common part
    // the scene's own corner serves.
    const QRectF shown = visibleArea().intersected(scene);
    return shown.isEmpty() ? scene.topLeft() : shown.topLeft();
}

void CGraphicsWidget::slotConnectionAddedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    SConnectionGraphicsItems *record = m_connectionItems.value(connectionGuid, nullptr);
    // A device that already has items is left alone. Repeated signals, and the calls from the
    // change handler, can therefore come here without a check of their own.
    if (!record || record->items.contains(deviceGuid))
        return;
    CMapMirror mirror(connectionGuid, true);
    if (!mirror.isValid())
        return;
    const COXTSystem *system = mirror.system();
    const COXTDevice *device = system->device(deviceGuid);
    if (!device || !system->stuffHolder() || !system->geoObjectsHolder())
        return;
    const COXTSubdivision *subdivision = system->stuffHolder()->findSubdivision(device->subDivisionGuid());
    const auto *state = dynamic_cast<const COXTKVT80DeviceState *>(device->deviceState());
    COXTBaseFrontGraphicsState *graphics = frontGraphicsState(mirror.frontSystem(), deviceGuid);
    // All these parts are needed for a card. A device that lacks one is passed over now and tried
    // again when a later change of its location, brigade code or subdivision comes here.
    if (!subdivision || !device->geoState() || !state || !device->interviewInfo() || !graphics)
        return;
    // A brigade code of one space, or the device's hiden flag, keeps it off the map unless all
    // devices are to be shown. The code is compared exactly, so an empty string does not count as
    // a space.
    if (!m_showAllDevices && (state->brigadeCode() == QLatin1String(" ") || device->hiden()))
        return;

    const QPointF location = device->geoState()->location();
    // The flag marks a state whose positions have not been filled. Clearing it makes this happen
    // once, so later moves of the card survive.
    if (graphics->placementPending()) {
        placeNewDevice(graphics, location);
        graphics->setPlacementPending(false);
    }
    auto *items = new SDeviceGraphicsItems(connectionGuid, deviceGuid);
    record->items.insert(deviceGuid, items);
    CDeviceGraphicsItem *card = items->deviceItem;
    card->placementPending = false;
    card->active = device->interviewInfo()->active();
    card->available = device->interviewInfo()->available();
    card->goodConnect = device->interviewInfo()->goodConnect();
    // Names are written straight into the card, as it is not in the scene yet. They must be set
    // before boundingRect is asked below, because the arrangement works with the card's size.
    card->brigadeName = brigadeNameOf(system, device, state);
    geoNamesOf(system, state, card->fieldName, card->clusterName, card->wellName);
    card->iconIndex = graphics->iconIndex();

    const int z = CGraphicsSingleton::instance()->zoom(SimpleType);
    // A card at exactly this point on both axes counts as not arranged yet. At zoom 2 the value is
    // 300 * 2 = 600. A card that was moved differs from it and keeps its place.
    const double centre = 300 * std::pow(2.0, z - 1);
    if (m_redrawAll || (graphics->xSimpleType() == centre && graphics->ySimpleType() == centre)) {
        arrangeDevice(graphics, location, card->boundingRect().size(), m_placedCount);
        // Before the first showing the view's size and scroll position are not settled, so the
        // card is noted with its index and arranged again by arrangeUnseenCards.
        if (!m_viewShown)
            m_unseenCards.append({connectionGuid, deviceGuid, m_placedCount});
    }
    // Counts cards that kept a stored position too, so the index of the next arranged card also
    // skips their turns.
    ++m_placedCount;

    positionItems(items, graphics, location);
    items->linkItem->setZValue(LinkZValue);
    items->positionItem->setZValue(MarkerZValue);
    // The card's height in the stack is read from its stored state, where raiseOrLowerDevice saved
    // it.
    card->setZValue(graphics->deviceZValue());
    // Without a location the marker and line stay out of the scene but remain in the record.
    // locationChanged adds them when a location arrives.
    if (isLocated(location)) {
        m_scene->addItem(items->linkItem);
        m_scene->addItem(items->positionItem);
    }
    m_scene->addItem(card);
}

namespace {

// Positions stored at other zooms are carried to the current ones. A
// record whose device has gone is left as it is.
void carryPositionsToZooms(COXTSystem *system, COXTFrontSystem *front, const int (&stored)[3], const int (&current)[3])
{
    // In both arrays index 0 is the simple map, 1 the coordinate map and 2 the web map. A kind is
    // rescaled only where its stored and current zooms differ.
    if (!front->frontDeviceHolder())
        return;
    for (COXTFrontDevice *frontDevice : OXTCore::presentObjects(qAsConst(*front->frontDeviceHolder()).devices())) {
        COXTBaseFrontGraphicsState *graphics = frontDevice ? frontDevice->graphicsState() : nullptr;
        // A pending record holds no positions worth scaling; slotConnectionAddedDevice fills it at
        // the current zooms.
        if (!graphics || graphics->placementPending())
            continue;
        // The simple pair is a scene position for any device, so it is scaled before the location
        // is looked at.
        if (stored[0] != current[0]) {
            const QPointF p = CGraphicsSingleton::rescaleToZoom(
                QPointF(graphics->xSimpleType(), graphics->ySimpleType()), current[0], stored[0]);
            graphics->setXSimpleType(p.x());
            graphics->setYSimpleType(p.y());
        }
        // The rest concerns the two geographic kinds, so the device lookup is saved when neither
        // zoom has changed.
        if (stored[1] == current[1] && stored[2] == current[2])
            continue;
        const COXTDevice *device = system->device(frontDevice->oxtDeviceGuid());
        if (!device || !device->geoState())
            continue;
        // Without a location these pairs are distances from the corner of the visible area and do
        // not grow with the zoom.
        if (!isLocated(device->geoState()->location()))
            continue;
        if (stored[1] != current[1]) {
            const QPointF p = CGraphicsSingleton::rescaleToZoom(
                QPointF(graphics->xCoordinateType(), graphics->yCoordinateType()), current[1], stored[1]);
            graphics->setXCoordinateType(p.x());
            graphics->setYCoordinateType(p.y());
        }
        if (stored[2] != current[2]) {
            const QPointF p = CGraphicsSingleton::rescaleToZoom(
                QPointF(graphics->xGeoServiceType(), graphics->yGeoServiceType()), current[2], stored[2]);
            graphics->setXGeoServiceType(p.x());
            graphics->setYGeoServiceType(p.y());
        }
    }
}

} // namespace

void CGraphicsWidget::slotConnectionSystemInitialized(const QUuid &connectionGuid)
{
    // The hash has no order, so this list keeps the sequence in which the subdivisions were found.
    QList<QUuid> subdivisionOrder;
    QHash<QUuid, QMap<QString, QUuid>> byBrigade;
    {
        CMapMirror mirror(connectionGuid, false);
        if (!mirror.isValid())
            return;
        COXTSystem *system = mirror.system();
        COXTFrontSystem *front = mirror.frontSystem();
        CGraphicsSingleton *map = CGraphicsSingleton::instance();
        // Read before the setters below overwrite them; afterwards the old zooms are lost and
        // nothing could be carried over.
        const int stored[3] = {front->zoomSimpleGraphics(), front->zoomCoordinateGraphics(),
                               front->zoomGeoServiceGraphics()};
        const int current[3] = {map->zoom(SimpleType), map->zoom(CoordinateType), map->zoom(GeoServiceType)};
        // The front system now states the zooms its positions are about to be given. A second run
        // finds both sets equal and scales nothing.
        front->setZoomSimpleGraphics(quint8(current[0]));
        front->setZoomCoordinateGraphics(quint8(current[1]));
        front->setZoomGeoServiceGraphics(quint8(current[2]));

        carryPositionsToZooms(system, front, stored, current);

        // One device per subdivision and brigade code, the last in GUID order.
        if (COXTStuffHolder *stuff = system->stuffHolder()) {
            for (COXTSubdivision *top : OXTCore::presentObjects(stuff->subdivisions())) {
                if (!top)
                    continue;
                // Each top subdivision comes first, followed by those below it, so their devices
                // are arranged in neighbouring places.
                QList<COXTSubdivision *> all{top};
                all += top->allSubdivisions();
                for (COXTSubdivision *subdivision : all) {
                    // A subdivision met twice is entered once. The empty map also marks it as
                    // known, which the device loop tests below.
                    if (subdivision && !byBrigade.contains(subdivision->objectGuid())) {
                        byBrigade.insert(subdivision->objectGuid(), QMap<QString, QUuid>());
                        subdivisionOrder.append(subdivision->objectGuid());
                    }
                }
            }
        }
        // With no card on the map the count starts afresh. Otherwise it goes on from the other
        // connections, since all cards share the same columns.
        if (m_placedCount == 0)
            m_brigadeDeviceCount = 1;
        if (system->deviceHolder()) {
            for (const COXTDevice *device : OXTCore::presentObjects(system->deviceHolder()->devices())) {
                const auto *state = device ? dynamic_cast<const COXTKVT80DeviceState *>(device->deviceState()) : nullptr;
                // A device of another kind, or one whose subdivision was not found above, gets no
                // place in the order and so no card here.
                if (!state || !byBrigade.contains(device->subDivisionGuid()))
                    continue;
                byBrigade[device->subDivisionGuid()].insert(state->brigadeCode(), device->objectGuid());
                // Feeds the column width in arrangeDevice. Devices whose code is one space are not
                // counted.
                if (state->brigadeCode() != QLatin1String(" "))
                    ++m_brigadeDeviceCount;
            }
        }
        // The recursive lock is taken again for each device below.
        for (const QUuid &subdivision : qAsConst(subdivisionOrder)) {
            // The map is sorted by brigade code, so cards are placed in that order within a
            // subdivision. Codes compare as text: "10" comes before "9".
            const QMap<QString, QUuid> devices = byBrigade.value(subdivision);
            for (const QUuid &deviceGuid : devices)
                slotConnectionAddedDevice(connectionGuid, deviceGuid);
        }
    }
}

void CGraphicsWidget::removeDeviceItems(SDeviceGraphicsItems *record)
{
    // The caller must take the record out of its map as well, since the pointer is dead
    // afterwards. The items leave the scene before the record is deleted.
    for (QGraphicsItem *item : {static_cast<QGraphicsItem *>(record->deviceItem),
                                static_cast<QGraphicsItem *>(record->positionItem),
                                static_cast<QGraphicsItem *>(record->linkItem)}) {
        // Marker and line are not in the scene while the device has no location.
        if (item->scene())
            item->scene()->removeItem(item);
    }
    delete record;
}

void CGraphicsWidget::slotConnectionSystemDeinitialized(const QUuid &connectionGuid)
{
    SConnectionGraphicsItems *record = m_connectionItems.value(connectionGuid, nullptr);
    if (!record)
        return;
    for (SDeviceGraphicsItems *items : qAsConst(record->items)) {
        removeDeviceItems(items);
        // Gives back the card's number, so a rebuilt connection is arranged from the start of the
        // columns again when no other cards stand.
        --m_placedCount;
    }
    // The loop has deleted the values, so the map is emptied at once. The connection's own record
    // stays and can be filled again.
    record->items.clear();
    // Cards of this connection still waiting for the first showing are dropped too. Otherwise a
    // rebuild before it would list them twice.
    m_unseenCards.erase(std::remove_if(m_unseenCards.begin(), m_unseenCards.end(),
                                       [&](const SUnseenCard &card) { return card.connectionGuid == connectionGuid; }),
                        m_unseenCards.end());
    m_brigadeDeviceCount = 1;
}

void CGraphicsWidget::slotConnectionAdded(const QUuid &connectionGuid)
{
    // Inserting over an existing record would lose its items. The cards themselves come when the
    // system is initialized.
    if (!m_connectionItems.contains(connectionGuid))
        m_connectionItems.insert(connectionGuid, new SConnectionGraphicsItems(connectionGuid));
}

void CGraphicsWidget::slotConnectionDeletedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    SConnectionGraphicsItems *record = m_connectionItems.value(connectionGuid, nullptr);
    // take removes the entry from the map before the record is deleted, so no dead pointer stays
    // behind.
    SDeviceGraphicsItems *items = record ? record->items.take(deviceGuid) : nullptr;
    if (items)
        removeDeviceItems(items);
}

void CGraphicsWidget::slotConnectionChangedInterviewState(const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    SConnectionGraphicsItems *record = m_connectionItems.value(connectionGuid, nullptr);
    SDeviceGraphicsItems *items = record ? record->items.value(deviceGuid, nullptr) : nullptr;
    if (!items)
        return;
    CMapMirror mirror(connectionGuid, false);
    const COXTDevice *device = mirror.system() ? mirror.system()->device(deviceGuid) : nullptr;
    if (!device || !device->interviewInfo())
        return;
    // The card holds copies of these flags because painting does not go back to the model. They do
    // not touch its text, so a repaint is enough.
    items->deviceItem->active = device->interviewInfo()->active();
    items->deviceItem->available = device->interviewInfo()->available();
    items->deviceItem->goodConnect = device->interviewInfo()->goodConnect();
    items->deviceItem->update();
}

void CGraphicsWidget::slotConnectionChangedOXTObject(const QUuid &connectionGuid, const QUuid &objectGuid,
                                                     uint baseClassId, uint offset, const QVariant &additionalInfo,
                                                     const QVariant &)
{
    SConnectionGraphicsItems *record = m_connectionItems.value(connectionGuid, nullptr);
    if (!record)
        return;
    // Held for the whole dispatch. The helpers called below read the model under this lock, and
    // slotConnectionAddedDevice takes it again recursively.
    CMapMirror mirror(connectionGuid, true);
    if (!mirror.isValid())
        return;
    const COXTSystem *system = mirror.system();
    QUuid deviceGuid;
    // The class tells what changed and the offset which property. For most classes the GUID that
    // matters arrives in additionalInfo; a change of the device object itself carries it in
    // objectGuid.
    switch (baseClassId) {
    case COXTBaseGeoState::ClassID:
        if (offset == COXTBaseGeoState::LocationPropertyId && toGuid(additionalInfo, deviceGuid)) {
            // A location can be the part that a device without a card was still lacking, so adding
            // it is tried first.
            if (!record->items.contains(deviceGuid))
                slotConnectionAddedDevice(connectionGuid, deviceGuid);
            else
                locationChanged(record, system, deviceGuid);
        }
        return;
    case COXTBaseInterviewInfo::ClassID:
        // Only availability is taken from here; slotConnectionChangedInterviewState refreshes all
        // three flags.
        if (offset == COXTBaseInterviewInfo::AvailablePropertyId && toGuid(additionalInfo, deviceGuid)) {
            SDeviceGraphicsItems *items = record->items.value(deviceGuid, nullptr);
            const COXTDevice *device = system->device(deviceGuid);
            if (items && device && device->interviewInfo()) {
                items->deviceItem->available = device->interviewInfo()->available();
                items->deviceItem->update();
            }
        }
        return;
    case COXTKVT80DeviceState::ClassID: {
        if (!toGuid(additionalInfo, deviceGuid))
            return;
        SDeviceGraphicsItems *items = record->items.value(deviceGuid, nullptr);
        const COXTDevice *device = system->device(deviceGuid);
        const auto *state = device ? dynamic_cast<const COXTKVT80DeviceState *>(device->deviceState()) : nullptr;
        // A device without a card gets one once its instrument names its brigade.
        if (!items && state && offset == COXTKVT80DeviceState::BrigadeCodePropertyId) {
            slotConnectionAddedDevice(connectionGuid, deviceGuid);
            return;
        }
        // A device without a card, or of another kind, has nothing to refresh.
        if (!items || !state)
            return;
        CDeviceGraphicsItem *card = items->deviceItem;
        if (offset == COXTKVT80DeviceState::BrigadeCodePropertyId) {
            changeCardText(card, [&]() { card->brigadeName = brigadeNameOf(system, device, state); });
        } else if (offset == COXTKVT80DeviceState::FieldCodePropertyId || offset == COXTKVT80DeviceState::ClusterCodePropertyId || offset == COXTKVT80DeviceState::WellCodePropertyId) {
            // The three names are worked out together, because geoNamesOf returns them in one call
            // whichever code has changed.
            changeCardText(card, [&]() { geoNamesOf(system, state, card->fieldName, card->clusterName, card->wellName); });
        }
        return;
    }
    case COXTDevice::ClassID: {
        if (offset != COXTDevice::SubDivisionGuidPropertyId)
            return;
        SDeviceGraphicsItems *items = record->items.value(objectGuid, nullptr);
        const COXTDevice *device = system->device(objectGuid);
        const auto *state = device ? dynamic_cast<const COXTKVT80DeviceState *>(device->deviceState()) : nullptr;
        // Moving to a known subdivision can be what lets the device have a card, so it is tried
        // here.
        if (!items && state) {
            slotConnectionAddedDevice(connectionGuid, objectGuid);
            return;
        }
        if (!items || !state)
            return;
        const QString name = brigadeNameOf(system, device, state);
        // Names that differ only in outer spaces count as equal and leave the card untouched.
        if (name.trimmed() != items->deviceItem->brigadeName.trimmed())
            changeCardText(items->deviceItem, [&]() { items->deviceItem->brigadeName = name; });
        return;
    }
    case COXTBrigade::ClassID:
        // For a brigade the extra information is the GUID of its subdivision; deviceGuid merely
        // holds it here.
        if ((offset == COXTBrigade::NamePropertyId || offset == COXTBrigade::CodePropertyId) && toGuid(additionalInfo, deviceGuid))
            refreshBrigadeNames(system, record, deviceGuid);
        return;
    case COXTGeoObject::ClassID:
        // A field, cluster or well can be named on many cards, so the whole connection is
        // compared.
        if (offset == COXTGeoObject::NamePropertyId || offset == COXTGeoObject::CodePropertyId)
            refreshGeoObjectNames(system, record);
        return;
    default:
        return;
    }
}

void CGraphicsWidget::locationChanged(SConnectionGraphicsItems *record, const COXTSystem *system,
                                      const QUuid &deviceGuid)
{
    SDeviceGraphicsItems *items = record->items.value(deviceGuid, nullptr);
    const COXTDevice *device = system->device(deviceGuid);
    if (!items || !device || !device->geoState())
        return;
    CGraphicsSingleton *map = CGraphicsSingleton::instance();
    // The simple map shows no marker or line, and a card there does not follow the device's
    // location.
    if (map->isSimpleType())
        return;
    const QPointF location = device->geoState()->location();
    m_scene->setProgrammaticMove(true);
    CDeviceGraphicsItem *card = items->deviceItem;
    // When the location is lost, marker and line leave the scene and the card stays where it is.
    // The items stay in the record, ready to be added again.
    if (!isLocated(location)) {
        if (items->positionItem->scene())
            m_scene->removeItem(items->positionItem);
        if (items->linkItem->scene())
            m_scene->removeItem(items->linkItem);
    } else if (map->isCoordinateType()) {
        // Only the marker moves. The card keeps its place, and the line is drawn anew between
        // them.
        items->positionItem->setPos(map->coordinateToScene(location));
        card->updateLinkLine(card->pos());
        if (!items->positionItem->scene())
            m_scene->addItem(items->positionItem);
        if (!items->linkItem->scene())
            m_scene->addItem(items->linkItem);
    } else {
        // A marker outside the scene means the device had no location until now. This must be read
        // before the marker is added below.
        const bool wasFloating = !items->positionItem->scene();
        items->positionItem->setPos(map->worldToScene(geoToMercator(location)));
        card->updateLinkLine(card->pos());
        if (!items->positionItem->scene())
            m_scene->addItem(items->positionItem);
        if (!items->linkItem->scene())
            m_scene->addItem(items->linkItem);
        COXTBaseFrontGraphicsState *graphics = frontGraphicsState(
            frontSystemOf(CClientConnectionHolder::instance()->getConnection(record->connectionGuid)), deviceGuid);
        if (graphics && wasFloating) {
            // The stored pair was a distance from the visible corner and becomes a scene position,
            // as a located device needs. (70, 40) with the corner at (1000, 500) is stored as
            // (1070, 540), so the card stays where it is seen.
            const QPointF topLeft = visibleArea().topLeft();
            graphics->setXGeoServiceType(graphics->xGeoServiceType() + topLeft.x());
            graphics->setYGeoServiceType(graphics->yGeoServiceType() + topLeft.y());
        }
    }
    m_scene->setProgrammaticMove(false);
}

void CGraphicsWidget::refreshBrigadeNames(const COXTSystem *system, SConnectionGraphicsItems *record,
                                          const QUuid &subdivisionGuid)
{
    const COXTStuffHolder *stuff = system->stuffHolder();
    const COXTSubdivision *changed = stuff ? stuff->findSubdivision(subdivisionGuid) : nullptr;
    // A subdivision that is no longer in the model leaves the cards unchanged.
    if (!changed)
        return;
    for (SDeviceGraphicsItems *items : qAsConst(record->items)) {
        const COXTDevice *device = system->device(items->deviceGuid);
        const auto *state = device ? dynamic_cast<const COXTKVT80DeviceState *>(device->deviceState()) : nullptr;
        if (!state)
            continue;
        // The device's subdivision is the changed one or lies below it.
        if (device->subDivisionGuid() != subdivisionGuid && !changed->findSubdivision(device->subDivisionGuid()))
            continue;
        // The name is worked out from the model again instead of being taken from the signal, so
        // adding, renaming and removing a brigade share this path.
        const QString name = brigadeNameOf(system, device, state);
        if (name.trimmed() != items->deviceItem->brigadeName.trimmed())
            changeCardText(items->deviceItem, [&]() { items->deviceItem->brigadeName = name; });
    }
}

void CGraphicsWidget::refreshGeoObjectNames(const COXTSystem *system, SConnectionGraphicsItems *record)
{
    for (SDeviceGraphicsItems *items : qAsConst(record->items)) {
        const COXTDevice *device = system->device(items->deviceGuid);
        const auto *state = device ? dynamic_cast<const COXTKVT80DeviceState *>(device->deviceState()) : nullptr;
        if (!state)
            continue;
        QString field, cluster, well;
        geoNamesOf(system, state, field, cluster, well);
        CDeviceGraphicsItem *card = items->deviceItem;
        // A card is touched only if at least one of its three names differs, which spares the
        // others a change of text.
        if (field.trimmed() == card->fieldName.trimmed() && cluster.trimmed() == card->clusterName.trimmed()
            && well.trimmed() == card->wellName.trimmed())
            continue;
        changeCardText(card, [&]() {
            card->fieldName = field;
            card->clusterName = cluster;
            card->wellName = well;
        });
    }
}

void CGraphicsWidget::refreshConnectionGeoObjectNames(const QUuid &connectionGuid)
{
    SConnectionGraphicsItems *record = m_connectionItems.value(connectionGuid, nullptr);
    if (!record)
        return;
    // The shared path of the slots for added and removed geo objects. It takes the lock that
    // refreshGeoObjectNames expects its caller to hold.
    CMapMirror mirror(connectionGuid, true);
    if (mirror.isValid())
        refreshGeoObjectNames(mirror.system(), record);
}

void CGraphicsWidget::slotConnectionAddedBrigade(const QUuid &connectionGuid, const QUuid &, const QUuid &subdivisionGuid)
{
    SConnectionGraphicsItems *record = m_connectionItems.value(connectionGuid, nullptr);
    // The brigade's own GUID is not needed, as the cards are found through its subdivision.
    CMapMirror mirror(connectionGuid, true);
    if (record && mirror.isValid())
        refreshBrigadeNames(mirror.system(), record, subdivisionGuid);
}

void CGraphicsWidget::slotConnectionRemovedBrigade(const QUuid &connectionGuid, const QUuid &,
                                                   const QUuid &subdivisionGuid, const QString &)
{
    SConnectionGraphicsItems *record = m_connectionItems.value(connectionGuid, nullptr);
    CMapMirror mirror(connectionGuid, false);
    if (record && mirror.isValid())
        refreshBrigadeNames(mirror.system(), record, subdivisionGuid);
}

void CGraphicsWidget::slotConnectionAddedField(const QUuid &connectionGuid, const QUuid &)
{
    // A device may already carry the code of an object that is only now added, so any card of the
    // connection can gain a name.
    refreshConnectionGeoObjectNames(connectionGuid);
}

void CGraphicsWidget::slotConnectionAddedCluster(const QUuid &connectionGuid, const QUuid &, const QUuid &)
{
    refreshConnectionGeoObjectNames(connectionGuid);
}

void CGraphicsWidget::slotConnectionAddedWell(const QUuid &connectionGuid, const QUuid &, const QUuid &)
{
    refreshConnectionGeoObjectNames(connectionGuid);
}

void CGraphicsWidget::slotConnectionRemovedField(const QUuid &connectionGuid, const QUuid &, const QString &)
{
    // Names are read from what is left in the model, so the arguments describing the removed
    // object are not used.
    refreshConnectionGeoObjectNames(connectionGuid);
}

void CGraphicsWidget::slotConnectionRemovedCluster(const QUuid &connectionGuid, const QUuid &, const QString &,
                                                   const QUuid &)
{
    refreshConnectionGeoObjectNames(connectionGuid);
}

void CGraphicsWidget::slotConnectionRemovedWell(const QUuid &connectionGuid, const QUuid &, const QString &)
{
    refreshConnectionGeoObjectNames(connectionGuid);
}

void CGraphicsWidget::slotConnectionSettedCodesIndicatingAbsenceOfGeoObject(const QUuid &connectionGuid)
{
    // These codes also bear on which names the cards show, so all of them are worked out again.
    refreshConnectionGeoObjectNames(connectionGuid);
}


void CGraphicsWidget::raiseOrLowerDevice(bool raise)
{
    SConnectionGraphicsItems *record = m_connectionItems.value(m_menuConnectionGuid, nullptr);
    SDeviceGraphicsItems *items = record ? record->items.value(m_menuDeviceGuid, nullptr) : nullptr;
    if (!items)
        return;
    CDeviceGraphicsItem *card = items->deviceItem;
    QList<double> zValues;
    // Only cards that touch this one matter. Markers and lines are passed over, and a card is not
    // among its own colliding items.
    for (QGraphicsItem *other : card->collidingItems(Qt::IntersectsItemShape)) {
        if (deviceGraphicsItemCast(other))
            zValues.append(other->zValue());
    }
    // A card that touches no other has nothing to go above or below, so its value is neither
    // changed nor stored.
    if (zValues.isEmpty())
        return;
    double z = card->zValue();
    if (raise) {
        const double m = *std::max_element(zValues.cbegin(), zValues.cend());
        // Equal values count as not yet above. A card at 1 touching others at 1 and 3 goes to 3 +
        // ZStep; one already at 4 stays there, so repeated calls do not push the value up.
        if (m >= z)
            z = m + ZStep;
    } else {
        const double m = *std::min_element(zValues.cbegin(), zValues.cend());
        if (m <= z)
            z = m - ZStep;
    }
    card->setZValue(z);
    CMapMirror mirror(m_menuConnectionGuid, false);
    // Stored so that the order outlasts the item: slotConnectionAddedDevice reads it back when the
    // card is built again.
    if (COXTBaseFrontGraphicsState *graphics = frontGraphicsState(mirror.frontSystem(), m_menuDeviceGuid))
        graphics->setDeviceZValue(z);
}

void CGraphicsWidget::slotChangedDeviceIcon(const QUuid &connectionGuid, const QUuid &deviceGuid, int iconIndex)
{
    SConnectionGraphicsItems *record = m_connectionItems.value(connectionGuid, nullptr);
    SDeviceGraphicsItems *items = record ? record->items.value(deviceGuid, nullptr) : nullptr;
    if (!items)
        return;
    // Changes the card on show only; the icon in the stored state is not written here.
    items->deviceItem->iconIndex = iconIndex;
    items->deviceItem->update();
}

void CGraphicsWidget::slotActionShowHideDevices(bool flag)
{
    // slotConnectionAddedDevice reads this flag when it decides on a card. Hidden devices have no
    // card that could just be shown, so the connections are rebuilt.
    m_showAllDevices = flag;
    const QList<QUuid> connections = m_connectionItems.keys();
    for (const QUuid &connectionGuid : connections) {
        if (isConnected(connectionGuid))
            rebuildConnection(connectionGuid);
    }
}

void CGraphicsWidget::slotActionAddDevice(bool) { slotActionAddDevice(); }

void CGraphicsWidget::slotActionAddDevice()
{
    CGraphicsSingleton *map = CGraphicsSingleton::instance();
    CFormAddChangeDevice dialog(QUuid(), QUuid(), this);
    dialog.setWindowTitle(QObject::tr("Add device", "GraphicsWidget"));
    // The point where the map menu was opened, turned into scene units before the dialog, during
    // which the view may scroll.
    const QPointF p = m_view->mapToScene(m_contextMenuPosition);
    // On the two geographic kinds the dialog starts with the clicked place as its location. The
    // simple map has no scale in degrees, so nothing is filled in.
    if (map->isCoordinateType())
        dialog.setLocation(map->sceneToCoordinate(p));
    else if (map->isGeoServiceType())
        dialog.setLocation(mercatorToGeo(map->sceneToWorld(p)));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QUuid connectionGuid = dialog.getServerConnectionGuid();
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    // The connection is looked up after the dialog has closed, because it may have dropped while
    // the dialog was open.
    if (!connection || connection->state() != CClientConnection::Connected)
        return;
    // This method owns the message from here on and deletes it at the end, whether or not it was
    // sent.
    COXTMessage *message = dialog.createMessage();
    if (!message)
        return;
    COXTDevice *device = nullptr;
    // The message may hold several objects; the first device in it is the new one. The loop leaves
    // device null if there is none.
    for (COXTObject *object : message->objects()) {
        if ((device = dynamic_cast<COXTDevice *>(object)))
            break;
    }
    COXTFrontSystem *front = frontSystemOf(connection);
    if (device && device->geoState() && front) {
        COXTFrontDevice *frontDevice = COXTFrontDevice::create(device->objectGuid());
        // On success the front system keeps the new record. If it refuses, the record is deleted
        // here and nothing is sent.
        if (front->addFrontDevice(frontDevice)) {
            COXTBaseFrontGraphicsState *graphics = frontDevice->graphicsState();
            placeNewDevice(graphics, device->geoState()->location());
            // Replaces the middle that placeNewDevice chose for the simple map with the clicked
            // point, if that map is on show.
            const QPointF simple = map->isSimpleType() ? p : map->sceneRect(SimpleType).center();
            graphics->setXSimpleType(simple.x());
            graphics->setYSimpleType(simple.y());
            graphics->setIconIndex(dialog.getIconIndex());
            const QUuid deviceGuid = device->objectGuid();
            // Sent after the front record is in place, so the record with its positions and icon
            // can be found when the device is reported as added.
            connection->sendMessage(message);
            // The interview state follows the device message, since it refers to a device the
            // server must know first.
            CDeviceActionsFunctions::instance()->setDeviceInterview(connectionGuid, deviceGuid,
                                                                    dialog.isInterviewEnabled());
        } else {
            delete frontDevice;
        }
    }
    delete message;
}

} // namespace OXTGui
