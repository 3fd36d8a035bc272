/*
 * Draws a device on the map as a marker, a card and a line joining them, and keeps them together
 * during drags. Qt reports a move through itemChange, which hands it to itemChangeBase: the new
 * position is clamped to the scene, then a moved marker shifts its attached card, and the card's
 * own change redraws the line. Sizes, fonts and pens depend on the current zoom, so the measuring
 * functions and the painting code must agree on the same distances. SDeviceGraphicsItems creates,
 * wires and deletes the three items, and SConnectionGraphicsItems owns the bundles of one
 * connection.
 */
#include "graphicsitems.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmapCache>
#include <QRadialGradient>
#include <QStyleOptionGraphicsItem>

#include "connectionholder.h"
#include "graphicsscene.h"
#include "state/graphicssingleton.h"
#include "model/interactionaccountregistry.h"
#include "state/deviceicons.h"

namespace OXTGui {

namespace {

// The right "Change device location".
constexpr int ChangeDeviceLocationOperation = 11;

int currentZoom()
{
    return CGraphicsSingleton::instance()->currentZoom();
}

// A null option counts as not selected.
bool optionSelected(const QStyleOptionGraphicsItem *option)
{
    return option && (option->state & QStyle::State_Selected);
}

QColor penColor(const QStyleOptionGraphicsItem *option)
{
    return optionSelected(option) ? Qt::blue : Qt::black;
}

// The pictures of the program's resources, loaded once.
QPixmap resourcePixmap(const QString &path)
{
    // The path is the cache key. QPixmapCache is shared by the whole application and may drop
    // entries when it is full, in which case the picture is loaded again here.
    QPixmap pixmap;
    if (!QPixmapCache::find(path, &pixmap)) {
        pixmap.load(path);
        QPixmapCache::insert(path, pixmap);
    }
    return pixmap;
}

QString foremanPixmapPath()
{
    return QStringLiteral(":/OXTManager/Images/foreman.png");
}

bool markerMayBeDragged(const QUuid &connectionGuid)
{
    // An unknown connection means no dragging, and the account's access is asked for only once the
    // connection is known to be up, since && stops at the first false.
    const OXTClient::CClientConnection *connection =
        OXTClient::CClientConnectionHolder::instance()->getConnection(connectionGuid);
    return connection && connection->state() == OXTClient::CClientConnection::Connected
        && OXTCore::CInteractionAccountRegistry::instance()->hasAccess(connection->interactionGuid(),
                                                                       ChangeDeviceLocationOperation);
}

} // namespace

// ------------------------------------------------------------------ bases

CGraphicsItemBase::CGraphicsItemBase(QGraphicsItem *item)
    : m_item(item)
{
}

CGraphicsItemBase::~CGraphicsItemBase() = default;

bool CGraphicsItemBase::programmaticMove() const
{
    // An item outside a scene, or in a scene of another class, gives a null pointer here and
    // counts as not being moved by the program.
    const auto *scene = dynamic_cast<const CGraphicsScene *>(m_item ? m_item->scene() : nullptr);
    return scene && scene->programmaticMove();
}

// The item must be in a scene, which itemChangeBase tests first. Each coordinate is limited on its
// own: in a scene from (0, 0) to (100, 100), the position (120, 50) becomes (100, 50).
QPointF CGraphicsItemBase::clampedToScene(const QPointF &position) const
{
    const QRectF rect = m_item->scene()->sceneRect();
    if (rect.contains(position))
        return position;
    return QPointF(qMin(qMax(rect.left(), position.x()), rect.right()),
                   qMin(qMax(rect.top(), position.y()), rect.bottom()));
}

QVariant CGraphicsItemBase::itemChangeBase(QGraphicsItem::GraphicsItemChange change, const QVariant &value)
{
    // Changes can arrive before the item has a scene, for example from setFlags in a constructor.
    // They pass through untouched, as do moves made by the program, which neither clamp the item
    // here nor shift what is attached to it.
    if (!m_item || !m_item->scene() || programmaticMove())
        return value;
    switch (change) {
    case QGraphicsItem::ItemPositionChange: {
        const QPointF position = clampedToScene(value.toPointF());
        // Qt sends this change before it moves the item, so pos() is still the old position. The
        // next change needs it: a marker dragged from (10, 10) to (15, 12) shifts its card by (5,
        // 2).
        m_lastPosition = m_item->pos();
        // Qt moves the item to the returned position and not to the requested one, which is how
        // the clamp takes effect.
        return position;
    }
    case QGraphicsItem::ItemPositionHasChanged:
        // The value is the position after clamping, so attached items shift only as far as this
        // item really moved.
        moveAttachedItems(value.toPointF(), m_lastPosition);
        return value;
    default:
        return value;
    }
}

void CGraphicsItemBase::moveAttachedItems(const QPointF &newPosition, const QPointF &lastPosition)
{
    const QPointF delta = newPosition - lastPosition;
    // setPos below runs the other items' itemChange, so the loop walks a copy and does not depend
    // on the member list staying as it is.
    const QList<CGraphicsItemBase *> attached = m_attachedItems;
    for (CGraphicsItemBase *other : attached) {
        // This reaches the attached item's own itemChange. A card is therefore clamped as well and
        // redraws its line.
        if (other && other->item())
            other->item()->setPos(other->item()->pos() + delta);
    }
}

CGraphicsLinkItemBase::CGraphicsLinkItemBase(QGraphicsItem *item)
    : CGraphicsItemBase(item)
{
}

CGraphicsLinkItemBase::~CGraphicsLinkItemBase() = default;

// programmaticMove is not tested at this level, so a card is clamped and its line redrawn even
// when the program moves it.
QVariant CGraphicsLinkItemBase::itemChangeBase(QGraphicsItem::GraphicsItemChange change, const QVariant &value)
{
    if (!m_item || !m_item->scene())
        return value;
    switch (change) {
    case QGraphicsItem::ItemPositionChange:
        return clampedToScene(value.toPointF());
    case QGraphicsItem::ItemPositionHasChanged:
        updateLinkLine(value.toPointF());
        return CGraphicsItemBase::itemChangeBase(change, value);
    default:
        return CGraphicsItemBase::itemChangeBase(change, value);
    }
}

void CGraphicsLinkItemBase::updateLinkLine(const QPointF &newPosition)
{
    if (!m_linkLine || !m_positionItem || !m_positionItem->item())
        return;
    // setLine expects the line item's own coordinates. They match the positions used here as long
    // as the card, the marker and the line have no parent and the line item itself stays at (0,
    // 0).
    m_linkLine->setLine(QLineF(newPosition, m_positionItem->item()->pos()));
}

CGraphicsLinkLineItemBase::CGraphicsLinkLineItemBase(QGraphicsItem *item)
    : CGraphicsItemBase(item)
{
}

CGraphicsLinkLineItemBase::~CGraphicsLinkLineItemBase() = default;

CGraphicsItemIdentificationInfoBase::CGraphicsItemIdentificationInfoBase(const QUuid &connectionGuid,
                                                                         const QUuid &deviceGuid)
    : m_connectionGuid(connectionGuid)
    , m_deviceGuid(deviceGuid)
{
}

CGraphicsItemIdentificationInfoBase::~CGraphicsItemIdentificationInfoBase() = default;

// ----------------------------------------------------------------- marker

CDevicePositionGraphicsItem::CDevicePositionGraphicsItem(const QUuid &connectionGuid, const QUuid &deviceGuid,
                                                         QGraphicsItem *parent)
    : QGraphicsItem(parent)
    , CGraphicsItemBase(this)
    , CGraphicsItemIdentificationInfoBase(connectionGuid, deviceGuid)
{
    // Without ItemSendsGeometryChanges Qt would not report position changes to itemChange, so
    // neither the clamp nor the card's shift would happen. setFlags replaces the whole set, while
    // setFlag below adds to it.
    setFlags(ItemIsSelectable | ItemSendsGeometryChanges);
    if (markerMayBeDragged(connectionGuid))
        setFlag(ItemIsMovable);
}

CDevicePositionGraphicsItem::~CDevicePositionGraphicsItem() = default;

double CDevicePositionGraphicsItem::radius()
{
    return CDeviceGraphicsItem::isLargeLook() ? 4 : 2;
}

QRectF CDevicePositionGraphicsItem::boundingRect() const
{
    const double r = radius();
    // The pen is centred on the outline, so a 2-unit pen reaches 1 unit past the radius. With
    // radius 4 the rectangle runs from -5 to 5; painting outside it could leave traces on the map.
    return QRectF(-r, -r, 2 * r, 2 * r).adjusted(-1, -1, 1, 1);
}

QPainterPath CDevicePositionGraphicsItem::shape() const
{
    QPainterPath path;
    // Clicks are tested against this circle, so the corners of the bounding rectangle do not
    // count. It includes the 1-unit margin: radius 3 in the small look and 5 in the large one.
    path.addEllipse(boundingRect());
    return path;
}

void CDevicePositionGraphicsItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const double r = radius();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->save();
    painter->setPen(QPen(penColor(option), r > 2 ? 2 : 1));
    const QColor magenta(255, 0, 255, 255);
    QRadialGradient gradient(QPointF(0, 0), r);
    // Selection swaps the two ends: magenta centre and white rim normally, white centre and
    // magenta rim when selected.
    gradient.setColorAt(0, optionSelected(option) ? QColor(Qt::white) : magenta);
    gradient.setColorAt(1, optionSelected(option) ? magenta : QColor(Qt::white));
    painter->setBrush(gradient);
    painter->drawEllipse(QPointF(0, 0), r, r);
    painter->restore();
}

QVariant CDevicePositionGraphicsItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    return itemChangeBase(change, value);
}

void CDevicePositionGraphicsItem::updateToolTip()
{
    // Qt stores this string and does not ask again on hover, so the call must be repeated when the
    // device's data change. An empty text leaves the item without a tooltip.
    setToolTip(identificationText());
}

// ------------------------------------------------------------------ lines

CLinkGraphicsItem::CLinkGraphicsItem(QGraphicsItem *parent)
    : QGraphicsLineItem(parent)
    , CGraphicsLinkLineItemBase(this)
{
}

CLinkGraphicsItem::~CLinkGraphicsItem() = default;

QRectF CLinkGraphicsItem::boundingRect() const
{
    // Room for the 2-unit pen of the large look, which the item's own pen
    // does not know of.
    return QGraphicsLineItem::boundingRect().adjusted(-1, -1, 1, 1);
}

void CLinkGraphicsItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing);
    // The pen is set on the painter and not on the item, so the clickable area, which the base
    // class derives from the item's own pen, is the same in both looks.
    painter->setPen(QPen(penColor(option), CDeviceGraphicsItem::isLargeLook() ? 2 : 1));
    painter->drawLine(line());
}

CDeviceLinkGraphicsItem::CDeviceLinkGraphicsItem(const QUuid &connectionGuid, const QUuid &deviceGuid,
                                                 QGraphicsItem *parent)
    : CLinkGraphicsItem(parent)
    , CGraphicsItemIdentificationInfoBase(connectionGuid, deviceGuid)
{
    // Not movable, because the card sets the line's ends through setLine; moving the item itself
    // would shift the line away from both.
    setFlag(ItemIsSelectable);
}

CDeviceLinkGraphicsItem::~CDeviceLinkGraphicsItem() = default;

void CDeviceLinkGraphicsItem::updateToolTip()
{
    setToolTip(identificationText());
}

// ------------------------------------------------------------------- card

CDeviceGraphicsItem::CDeviceGraphicsItem(const QUuid &connectionGuid, const QUuid &deviceGuid,
                                         QGraphicsItem *parent)
    : QGraphicsItem(parent)
    , CGraphicsLinkItemBase(this)
    , CGraphicsItemIdentificationInfoBase(connectionGuid, deviceGuid)
{
    // Movable without the access check that the marker needs: dragging a card redraws its line but
    // leaves the marker, and so the shown location, in place.
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
}

CDeviceGraphicsItem::~CDeviceGraphicsItem() = default;

bool CDeviceGraphicsItem::isLargeLook()
{
    // Zoom 10 is still small, 11 is large. The marker and the line ask here too, so a changed
    // limit applies to all three.
    return currentZoom() > 10;
}

QFont CDeviceGraphicsItem::normalFont()
{
    return QFont(QStringLiteral("Verdana"), isLargeLook() ? 10 : 8);
}

double CDeviceGraphicsItem::nameWidth(const QFont &font) const
{
    // Both looks draw the brigade name in bold, so it has to be measured in bold; regular metrics
    // could give it too little room.
    QFont bold(font);
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(brigadeName);
}

double CDeviceGraphicsItem::textWidth(const QFont &font) const
{
    const QFontMetrics metrics(font);
    const double field = metrics.horizontalAdvance(fieldName + QLatin1Char(','));
    const double clusterWell = metrics.horizontalAdvance(clusterName + QStringLiteral(", ") + wellName);
    // The 40 is the 36-unit foreman picture plus a gap of 4 before the name. With a field line of
    // 70, a cluster and well line of 90 and a name of 60, the result is 100.
    return qMax(qMax(field, clusterWell), nameWidth(font) + 40);
}

double CDeviceGraphicsItem::itemWidth(const QFont &font) const
{
    // Two margins of 8, a gap of 4 and the 24-unit foreman picture, laid out as in paintSmall: a
    // name 60 wide gives a card of 104.
    if (!isLargeLook())
        return nameWidth(font) + 16 + 4 + 24;
    // Here the last term is the space for the device picture: text 100 wide gives a card of 216.
    return textWidth(font) + 16 + 4 + 96;
}

double CDeviceGraphicsItem::itemHeight(const QFont &font) const
{
    if (!isLargeLook())
        return 40;
    const double c = QFontMetrics(font).height();
    // The minimum of 112 is the 96-unit picture with 8 above and below. A font height of 16 gives
    // 36 + 32 + 24 = 92 and is raised to 112; a height of 28 gives 116 and stands.
    return qMax(qMax(c, 36.0) + 2 * c + 24, 112.0);
}

QRectF CDeviceGraphicsItem::boundingRect() const
{
    const QFont font = normalFont();
    const double w = itemWidth(font);
    const double h = itemHeight(font);
    return QRectF(-w / 2, -h / 2, w, h).adjusted(-1, -1, 1, 1);
}

QPainterPath CDeviceGraphicsItem::shape() const
{
    QFont bold(QStringLiteral("Verdana"), 8);
    bold.setBold(true);
    const double radius = itemHeight(bold) / 4;
    QPainterPath path;
    path.addRoundedRect(boundingRect(), radius, radius, Qt::AbsoluteSize);
    return path;
}

// The first test that applies decides: an inactive card is grey whatever the other flags say, and
// goodConnect matters only for a device that is both active and available.
QColor CDeviceGraphicsItem::stateColor() const
{
    if (!active)
        return Qt::lightGray;
    if (!available)
        return Qt::red;
    return goodConnect ? Qt::green : Qt::yellow;
}

void CDeviceGraphicsItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const bool large = isLargeLook();
    const QFont font = normalFont();
    QFont bold(font);
    bold.setBold(true);
    painter->setRenderHint(QPainter::Antialiasing);
    // Both paint functions rely on this bold font for the brigade name, whose width was measured
    // in bold.
    painter->setFont(bold);
    const double w = itemWidth(font);
    const double h = itemHeight(font);
    const double x0 = -w / 2;
    const double y0 = -h / 2;
    painter->save();

    painter->setPen(QPen(penColor(option), large ? 2 : 1));
    QLinearGradient gradient(QPointF(x0, y0), QPointF(x0 + w, y0 + h));
    gradient.setColorAt(0, optionSelected(option) ? QColor(Qt::white) : stateColor());
    gradient.setColorAt(1, optionSelected(option) ? stateColor() : QColor(Qt::white));
    painter->setBrush(gradient);
    // A small card is 40 high and gets corners of 10; a large one at its minimum of 112 gets 14.
    const double radius = large ? h / 8 : h / 4;
    painter->drawRoundedRect(QRectF(x0, y0, w, h), radius, radius, Qt::AbsoluteSize);

    if (large)
        paintLarge(painter, font, x0, y0);
    else
        paintSmall(painter, x0, y0);
    painter->restore();
}

void CDeviceGraphicsItem::paintSmall(QPainter *painter, double x0, double y0) const
{
    const QPixmap foreman = resourcePixmap(foremanPixmapPath());
    painter->drawPixmap(QRectF(x0 + 8, y0 + 8, 24, 24), foreman, foreman.rect());
    // The name starts at 36: the margin of 8, the picture of 24 and a gap of 4. Change these
    // together with itemWidth, or the name will no longer fit the card.
    painter->drawText(QRectF(x0 + 36, y0 + 8, nameWidth(normalFont()), 24), Qt::AlignCenter, brigadeName);
}

void CDeviceGraphicsItem::paintLarge(QPainter *painter, const QFont &font, double x0, double y0) const
{
    const QFontMetrics metrics(font);
    const double c = metrics.height();
    const double k = qMax(c, 36.0);
    const double f = k + 2 * c + 12;
    // f is the height of the text block, and the lower of block and picture area is moved down to
    // centre it on the other. A font height of 16 gives f = 36 + 32 + 12 = 80, so h is 8 and v is
    // 0.
    const double h = f < 96 ? (96 - f) / 2 : 0;
    const double v = f > 96 ? (f - 96) / 2 : 0;
    const double textW = textWidth(font);

    const QPixmap foreman = resourcePixmap(foremanPixmapPath());
    painter->drawPixmap(QRectF(x0 + 8, y0 + 8 + h, 36, 36), foreman, foreman.rect());
    painter->drawText(QRectF(x0 + 48, y0 + 8 + h, nameWidth(font), 36), Qt::AlignCenter, brigadeName);

    const QPixmap picture = OXTGui::CDeviceIconsSingleton::instance()->largePixmaps().value(iconIndex);
    // An iconIndex without a picture leaves this area blank; the card does not shrink, because
    // itemWidth reserves the 96 units regardless.
    if (!picture.isNull()) {
        const QPixmap scaled = picture.scaled(96, 96, Qt::KeepAspectRatio, Qt::FastTransformation);
        // Scaling keeps the proportions, so a picture of 200 by 100 becomes 96 by 48 and is set 24
        // lower to centre it vertically.
        painter->drawPixmap(QPointF(x0 + 8 + textW + 4, y0 + 8 + v + (96 - scaled.height()) / 2), scaled);
    }

    // The remaining two lines are measured with the regular font's metrics, so the switch must
    // come after the bold brigade name and before them.
    painter->setFont(font);
    const QString fieldLine = fieldName + QLatin1Char(',');
    // The 16 is the top margin of 8 plus a gap of 8 under the brigade row; the 20 in the next line
    // adds a further gap of 4. The two gaps are the 12 in f.
    painter->drawText(QRectF(x0 + 8, y0 + 16 + h + k, metrics.horizontalAdvance(fieldLine), c), Qt::AlignCenter,
                      fieldLine);
    const QString clusterWellLine = clusterName + QStringLiteral(", ") + wellName;
    painter->drawText(QRectF(x0 + 8, y0 + 20 + h + k + c, metrics.horizontalAdvance(clusterWellLine), c),
                      Qt::AlignCenter, clusterWellLine);
}

QVariant CDeviceGraphicsItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    return itemChangeBase(change, value);
}

void CDeviceGraphicsItem::updateToolTip()
{
    setToolTip(identificationText());
}

// ------------------------------------------------------------------ casts

CDeviceGraphicsItem *deviceGraphicsItemCast(QGraphicsItem *item)
{
    // The cast relies on type() alone, so no other item class in the scene may report the same
    // number.
    return item && item->type() == DeviceItemType ? static_cast<CDeviceGraphicsItem *>(item) : nullptr;
}

CDeviceLinkGraphicsItem *deviceLinkGraphicsItemCast(QGraphicsItem *item)
{
    // A plain CLinkGraphicsItem reports LinkItemType and so gives null here.
    return item && item->type() == DeviceLinkItemType ? static_cast<CDeviceLinkGraphicsItem *>(item) : nullptr;
}

CDevicePositionGraphicsItem *devicePositionGraphicsItemCast(QGraphicsItem *item)
{
    return item && item->type() == DevicePositionItemType ? static_cast<CDevicePositionGraphicsItem *>(item)
                                                          : nullptr;
}

CGraphicsItemBase *graphicsItemBaseCast(QGraphicsItem *item)
{
    if (!item)
        return nullptr;
    // CGraphicsItemBase does not derive from QGraphicsItem, so the pointer is first cast to the
    // item's own class, and the return then converts it to the right base address. A new item
    // class needs its own case, or it ends up as null.
    switch (item->type()) {
    case DevicePositionItemType:
        return static_cast<CDevicePositionGraphicsItem *>(item);
    case LinkItemType:
        return static_cast<CLinkGraphicsItem *>(item);
    case DeviceLinkItemType:
        return static_cast<CDeviceLinkGraphicsItem *>(item);
    case DeviceItemType:
        return static_cast<CDeviceGraphicsItem *>(item);
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------- bundles

SDeviceGraphicsItems::SDeviceGraphicsItems(const QUuid &connectionGuid, const QUuid &guid)
    : deviceGuid(guid)
    , positionItem(new CDevicePositionGraphicsItem(connectionGuid, guid))
    , deviceItem(new CDeviceGraphicsItem(connectionGuid, guid))
    , linkItem(new CDeviceLinkGraphicsItem(connectionGuid, guid))
{
    // Only the marker carries an attached item, so dragging it takes the card along while dragging
    // the card leaves the marker. The card needs both pointers below, since updateLinkLine does
    // nothing without them.
    positionItem->attachedItems().append(deviceItem);
    deviceItem->setPositionItem(positionItem);
    deviceItem->setLinkLine(linkItem);
    linkItem->setDeviceItem(deviceItem);
}

SDeviceGraphicsItems::~SDeviceGraphicsItems()
{
    // Deleting an item also takes it out of its scene. A scene deletes the items it still holds,
    // so the bundle must go before the scene does, or the items would be deleted twice.
    delete positionItem;
    delete deviceItem;
    delete linkItem;
}

SConnectionGraphicsItems::SConnectionGraphicsItems(const QUuid &guid)
    : connectionGuid(guid)
{
}

SConnectionGraphicsItems::~SConnectionGraphicsItems()
{
    cleanup();
}

void SConnectionGraphicsItems::cleanup()
{
    // qDeleteAll frees the bundles but leaves their pointers in the map. Clearing it lets cleanup
    // run again, as it does from the destructor after an explicit call.
    qDeleteAll(items);
    items.clear();
}

} // namespace OXTGui
