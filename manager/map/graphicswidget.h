#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QUuid>
#include <QVariant>
#include <QVector>
#include <QWidget>

#include "state/graphicssingleton.h"

class QAction;
class QGraphicsItem;
class QMenu;
class QWebView;

namespace OXTCore {
class COXTSystem;
}

namespace OXTGui {

class CGraphicsScene;
class CGraphicsView;
class COXTBaseFrontGraphicsState;
struct SConnectionGraphicsItems;
struct SDeviceGraphicsItems;

// The content of the main window's "Map" tab: the devices of every server
// connection as cards, markers and link lines over the current map kind's
// background, with the map's and the devices' context menus. For the web map
// a page lies under the transparent view and follows its zoom and panning.
// Card positions are the operator's, kept per map kind in each connection's
// front system; locations belong to the service, so dragging a marker sends
// a change and the marker follows the service's answer. GUI thread only.
//
// The main window creates it when the tab opens, calls requestViewCenter,
// and calls storeViewCenter before deleting it.
class CGraphicsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CGraphicsWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CGraphicsWidget() override;

    void storeViewCenter();
    void requestViewCenter();

    // The page beside the program that shows the web map.
    static QString geoServicePagePath();
    // The web map's tile address template ({z}, {x}, {y}, {type}); empty
    // (the default) leaves the page showing that the map is unavailable.
    static QString geoServiceTileSource();

    CGraphicsView *view() const { return m_view; }
    CGraphicsScene *scene() const { return m_scene; }
    QWebView *webView() const { return m_webView; }
    QMenu *mapMenu() const { return m_mapMenu; }
    QMenu *deviceMenu() const { return m_deviceMenu; }
    QList<QAction *> actions() const { return m_actions; }
    const QMap<QUuid, SConnectionGraphicsItems *> &connectionItems() const { return m_connectionItems; }
    int placedCount() const { return m_placedCount; }
    int brigadeDeviceCount() const { return m_brigadeDeviceCount; }
    QUuid menuConnectionGuid() const { return m_menuConnectionGuid; }
    QUuid menuDeviceGuid() const { return m_menuDeviceGuid; }

public slots:
    void slotViewContextMenuRequested(const QPoint &pos);
    void slotActionGraphicsSettings(bool checked);
    void slotActionGraphicsSettings();
    void slotActionRedrawItems();
    void slotActionAddDevice(bool checked);
    void slotActionAddDevice();
    void slotActionInterview(bool checked);
    void slotActionInterview();
    void slotActionDeviceProperties(bool checked);
    void slotActionDeviceProperties();
    void slotActionDeleteDevice(bool checked);
    void slotActionDeleteDevice();
    void slotActionOnTheForeground(bool checked);
    void slotActionOnTheForeground();
    void slotActionOnTheBackground(bool checked);
    void slotActionOnTheBackground();
    void slotActionCallBrigade(bool checked);
    void slotActionCallBrigade();
    void slotActionSetCodes(bool checked);
    void slotActionSetCodes();
    void slotActionSetTime(bool checked);
    void slotActionSetTime();
    void slotActionChannelsSettings(bool checked);
    void slotActionChannelsSettings();
    void slotWebViewLoadFinished(bool ok);
    void slotViewMovedBy(const QPoint &delta);
    void slotViewZoomedAt(unsigned char zoom);
    void slotReinitializeGeoMap();
    void slotUpdateGrapicsPosition();
    void slotViewUpdateItemsPositions(unsigned char newZoom, unsigned char oldZoom, const QPolygonF &oldPos);
    void slotViewGraphicsItemsMoved(const QList<QGraphicsItem *> &movedItems);
    void slotChangeGeoServiceMapType(int newMapType, int oldMapType);
    void slotChangeGraphicsWidgetType(int newType, int oldType);
    void slotConnectionAdded(const QUuid &connectionGuid);
    void slotConnectionAddedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid);
    void slotConnectionChangedOXTObject(const QUuid &connectionGuid, const QUuid &objectGuid, uint baseClassId,
                                        uint offset, const QVariant &additionalInfo, const QVariant &oldValue);
    void slotConnectionSystemInitialized(const QUuid &connectionGuid);
    void slotConnectionSystemDeinitialized(const QUuid &connectionGuid);
    void slotConnectionChangedInterviewState(const QUuid &connectionGuid, const QUuid &deviceGuid);
    void slotConnectionDeletedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid);
    void slotConnectionAddedBrigade(const QUuid &connectionGuid, const QUuid &brigadeGuid, const QUuid &subdivisionGuid);
    void slotConnectionRemovedBrigade(const QUuid &connectionGuid, const QUuid &brigadeGuid,
                                      const QUuid &subdivisionGuid, const QString &code);
    void slotConnectionAddedField(const QUuid &connectionGuid, const QUuid &fieldGuid);
    void slotConnectionAddedCluster(const QUuid &connectionGuid, const QUuid &clusterGuid, const QUuid &fieldGuid);
    void slotConnectionAddedWell(const QUuid &connectionGuid, const QUuid &wellGuid, const QUuid &holderGuid);
    void slotConnectionRemovedField(const QUuid &connectionGuid, const QUuid &fieldGuid, const QString &code);
    void slotConnectionRemovedCluster(const QUuid &connectionGuid, const QUuid &clusterGuid, const QString &code,
                                      const QUuid &fieldGuid);
    void slotConnectionRemovedWell(const QUuid &connectionGuid, const QUuid &wellGuid, const QString &code);
    void slotConnectionSettedCodesIndicatingAbsenceOfGeoObject(const QUuid &connectionGuid);
    void slotzoomatdevice(QGraphicsItem *item, QPoint &pos);
    void slotChangedDeviceIcon(const QUuid &connectionGuid, const QUuid &deviceGuid, int iconIndex);
    void slotActionShowHideDevices(bool flag);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    enum EAction {
        ActionGraphicsSettings,
        ActionRedrawItems,
        ActionAddDevice,
        ActionInterview,
        ActionProperties,
        ActionDelete,
        ActionOnTheForeground,
        ActionOnTheBackground,
        ActionCallBrigade,
        ActionSetCodes,
        ActionSetTime,
        ActionChannelsSettings,
        ActionCount
    };

    void createActions();
    void connectSignals();
    void createWebView(bool show);
    void evaluateOnPage(const QString &call);
    bool pageReady() const;
    QRectF visibleArea() const;
    QSize visibleSize() const;
    QPointF visibleCentreGeo() const;

    void positionItems(SDeviceGraphicsItems *record, COXTBaseFrontGraphicsState *state, const QPointF &location);
    void placeNewDevice(COXTBaseFrontGraphicsState *state, const QPointF &location) const;
    void arrangeDevice(COXTBaseFrontGraphicsState *state, const QPointF &location, const QSizeF &card, int index);
    void arrangeUnseenCards();
    QPointF simpleVisibleTopLeft() const;
    void raiseOrLowerDevice(bool raise);
    void refreshBrigadeNames(const OXTCore::COXTSystem *system, SConnectionGraphicsItems *record,
                             const QUuid &subdivisionGuid);
    void refreshGeoObjectNames(const OXTCore::COXTSystem *system, SConnectionGraphicsItems *record);
    void refreshConnectionGeoObjectNames(const QUuid &connectionGuid);
    void removeDeviceItems(SDeviceGraphicsItems *record);
    void locationChanged(SConnectionGraphicsItems *record, const OXTCore::COXTSystem *system, const QUuid &deviceGuid);
    QList<QGraphicsItem *> collectLinkedItems(const QList<QGraphicsItem *> &items) const;
    void sendLocation(const QUuid &connectionGuid, const QUuid &deviceGuid, const QPointF &location);
    void rebuildConnection(const QUuid &connectionGuid);
    void bringCardsIntoView();

    CGraphicsScene *m_scene = nullptr;
    CGraphicsView *m_view = nullptr;
    QWebView *m_webView = nullptr;
    QMenu *m_mapMenu = nullptr;
    QMenu *m_deviceMenu = nullptr;
    QList<QAction *> m_actions;
    QPoint m_contextMenuPosition;
    QUuid m_menuConnectionGuid;
    QUuid m_menuDeviceGuid;

    QMap<QUuid, SConnectionGraphicsItems *> m_connectionItems;
    int m_placedCount = 0;
    int m_brigadeDeviceCount = 1;
    bool m_redrawAll = false;
    bool m_cardsIntoViewPending = false;
    bool m_showAllDevices = false;
    // Cards arranged before the view was first shown, with their places in
    // the arrangement: the hidden view's area is not what the operator sees.
    struct SUnseenCard
    {
        QUuid connectionGuid;
        QUuid deviceGuid;
        int index;
    };
    QVector<SUnseenCard> m_unseenCards;
    bool m_viewShown = false;
};

} // namespace OXTGui
