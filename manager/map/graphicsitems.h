#pragma once

// The three items that show one device on the map (position marker, card
// and the line between them), the bases they share, and the bundles that
// hold them. Sizes and looks follow the map's current zoom each time Qt
// asks: zoom 10 or less is the small look, above 10 the large one.

#include <QFont>
#include <QGraphicsItem>
#include <QGraphicsLineItem>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>
#include <QUuid>
#include <QVariant>

namespace OXTCore {
class COXTSystem;
}

namespace OXTGui {

enum EMapItemType {
    DevicePositionItemType = QGraphicsItem::UserType + 1,
    LinkItemType = QGraphicsItem::UserType + 2,
    DeviceLinkItemType = QGraphicsItem::UserType + 3,
    DeviceItemType = QGraphicsItem::UserType + 4,
};

// The part of a map item that clamps its drags to the scene and carries
// the items attached to it.
class CGraphicsItemBase
{
public:
    explicit CGraphicsItemBase(QGraphicsItem *item);
    virtual ~CGraphicsItemBase();
    CGraphicsItemBase(const CGraphicsItemBase &) = delete;
    CGraphicsItemBase &operator=(const CGraphicsItemBase &) = delete;

    // What the item's itemChange returns.
    virtual QVariant itemChangeBase(QGraphicsItem::GraphicsItemChange change, const QVariant &value);
    // Shifts every attached item by newPosition - lastPosition.
    void moveAttachedItems(const QPointF &newPosition, const QPointF &lastPosition);

    QGraphicsItem *item() const { return m_item; }
    // Not owned.
    QList<CGraphicsItemBase *> &attachedItems() { return m_attachedItems; }
    QPointF lastPosition() const { return m_lastPosition; }

protected:
    // The scene rectangle's nearest point to the position.
    QPointF clampedToScene(const QPointF &position) const;
    bool programmaticMove() const;

    QGraphicsItem *m_item;
    QList<CGraphicsItemBase *> m_attachedItems;
    QPointF m_lastPosition;
};

// A card: it points at a position marker through a line that follows it.
class CGraphicsLinkItemBase : public CGraphicsItemBase
{
public:
    explicit CGraphicsLinkItemBase(QGraphicsItem *item);
    ~CGraphicsLinkItemBase() override;

    QVariant itemChangeBase(QGraphicsItem::GraphicsItemChange change, const QVariant &value) override;
    // The line from newPosition to the marker; nothing without line or marker.
    void updateLinkLine(const QPointF &newPosition);

    CGraphicsItemBase *positionItem() const { return m_positionItem; }
    void setPositionItem(CGraphicsItemBase *marker) { m_positionItem = marker; }
    QGraphicsLineItem *linkLine() const { return m_linkLine; }
    void setLinkLine(QGraphicsLineItem *line) { m_linkLine = line; }

private:
    CGraphicsItemBase *m_positionItem = nullptr;
    QGraphicsLineItem *m_linkLine = nullptr;
};

// A line with a card at one end.
class CGraphicsLinkLineItemBase : public CGraphicsItemBase
{
public:
    explicit CGraphicsLinkLineItemBase(QGraphicsItem *item);
    ~CGraphicsLinkLineItemBase() override;

    CGraphicsItemBase *deviceItem() const { return m_deviceItem; }
    void setDeviceItem(CGraphicsItemBase *card) { m_deviceItem = card; }

private:
    CGraphicsItemBase *m_deviceItem = nullptr;
};

// Which device of which server connection an item shows, and its HTML
// description for the tooltip.
class CGraphicsItemIdentificationInfoBase
{
public:
    CGraphicsItemIdentificationInfoBase(const QUuid &connectionGuid, const QUuid &deviceGuid);
    virtual ~CGraphicsItemIdentificationInfoBase();

    QUuid connectionGuid() const { return m_connectionGuid; }
    QUuid deviceGuid() const { return m_deviceGuid; }

    // Read from the connection's mirror under its read lock; empty when the
    // connection, its mirror or anything the text needs is missing.
    QString identificationText() const;
    // The same text from a system the caller has locked.
    static QString identificationText(const OXTCore::COXTSystem *system, const QUuid &deviceGuid);

private:
    const QUuid m_connectionGuid;
    const QUuid m_deviceGuid;
};

// The dot at the device's location.
class CDevicePositionGraphicsItem : public QGraphicsItem,
                                    public CGraphicsItemBase,
                                    public CGraphicsItemIdentificationInfoBase
{
public:
    enum { Type = DevicePositionItemType };

    // Draggable only when the connection is up and its account may change
    // device locations, as it is now; never decided again.
    CDevicePositionGraphicsItem(const QUuid &connectionGuid, const QUuid &deviceGuid,
                                QGraphicsItem *parent = nullptr);
    ~CDevicePositionGraphicsItem() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget = nullptr) override;
    int type() const override { return Type; }

    void updateToolTip();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    static double radius();
};

// A plain line between two map points.
class CLinkGraphicsItem : public QGraphicsLineItem, public CGraphicsLinkLineItemBase
{
public:
    enum { Type = LinkItemType };

    explicit CLinkGraphicsItem(QGraphicsItem *parent = nullptr);
    ~CLinkGraphicsItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget = nullptr) override;
    int type() const override { return Type; }
};

// The line from a device's card to its marker.
class CDeviceLinkGraphicsItem : public CLinkGraphicsItem, public CGraphicsItemIdentificationInfoBase
{
public:
    enum { Type = DeviceLinkItemType };

    CDeviceLinkGraphicsItem(const QUuid &connectionGuid, const QUuid &deviceGuid, QGraphicsItem *parent = nullptr);
    ~CDeviceLinkGraphicsItem() override;

    int type() const override { return Type; }

    void updateToolTip();
};

// The device's card: brigade name and foreman picture; in the large look
// also the field, cluster and well and the device's picture.
class CDeviceGraphicsItem : public QGraphicsItem,
                            public CGraphicsLinkItemBase,
                            public CGraphicsItemIdentificationInfoBase
{
public:
    enum { Type = DeviceItemType };

    CDeviceGraphicsItem(const QUuid &connectionGuid, const QUuid &deviceGuid, QGraphicsItem *parent = nullptr);
    ~CDeviceGraphicsItem() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget = nullptr) override;
    int type() const override { return Type; }

    void updateToolTip();
    // Call after changing the texts below: the card's size follows them.
    void textsChanged()
    {
        prepareGeometryChange();
        update();
    }

    // The card's size at the current zoom with that normal font.
    double itemWidth(const QFont &font) const;
    double itemHeight(const QFont &font) const;
    // "Verdana", 8 points in the small look and 10 in the large one.
    static QFont normalFont();
    static bool isLargeLook();

    // The display state, written by the map tab.
    bool active = false;
    bool available = false;
    bool goodConnect = false;
    QString brigadeName;
    QString fieldName;
    QString clusterName;
    QString wellName;
    int iconIndex = -1;
    bool placementPending = false;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    // The width of the field and cluster/well lines in the large look.
    double textWidth(const QFont &font) const;
    double nameWidth(const QFont &font) const;
    QColor stateColor() const;
    void paintSmall(QPainter *painter, double x0, double y0) const;
    void paintLarge(QPainter *painter, const QFont &font, double x0, double y0) const;
};

// Null for a null item or another type.
CDeviceGraphicsItem *deviceGraphicsItemCast(QGraphicsItem *item);
CDeviceLinkGraphicsItem *deviceLinkGraphicsItemCast(QGraphicsItem *item);
CDevicePositionGraphicsItem *devicePositionGraphicsItemCast(QGraphicsItem *item);
// The map-item part of a marker, line, device line or card.
CGraphicsItemBase *graphicsItemBaseCast(QGraphicsItem *item);

// One device's three items, wired together and owned; not yet in a scene.
struct SDeviceGraphicsItems
{
    SDeviceGraphicsItems(const QUuid &connectionGuid, const QUuid &deviceGuid);
    // Deletes the marker, the card and the line, in that order.
    ~SDeviceGraphicsItems();
    SDeviceGraphicsItems(const SDeviceGraphicsItems &) = delete;
    SDeviceGraphicsItems &operator=(const SDeviceGraphicsItems &) = delete;

    QUuid deviceGuid;
    CDevicePositionGraphicsItem *positionItem = nullptr;
    CDeviceGraphicsItem *deviceItem = nullptr;
    CDeviceLinkGraphicsItem *linkItem = nullptr;
};

// The bundles of one server connection, by device GUID; owned.
struct SConnectionGraphicsItems
{
    explicit SConnectionGraphicsItems(const QUuid &connectionGuid);
    ~SConnectionGraphicsItems();
    SConnectionGraphicsItems(const SConnectionGraphicsItems &) = delete;
    SConnectionGraphicsItems &operator=(const SConnectionGraphicsItems &) = delete;

    // Destroys every bundle and empties the map.
    void cleanup();

    QUuid connectionGuid;
    QMap<QUuid, SDeviceGraphicsItems *> items;
};

} // namespace OXTGui
