// The map tab as the operator uses it, against a real OXTService on
// loopback: cards per subdivision and brigade code, their arrangement, the
// menus, marker and card drags, positions kept in the front system across
// a reconnection, the settings dialog switching the map kind and the web
// map page driven through its JavaScript calls.

#include "eventwait.h"
#include "hangbound.h"
#include "reservedport.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <QScrollBar>
#include <QtTest>

#include <cmath>
#include <functional>

#include "adminconnection.h"
#include "builtfolders.h"
#include "builtinmapplace.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "map/formgraphicswidgetsettings.h"
#include "map/graphicsitems.h"
#include "map/graphicsscene.h"
#include "state/graphicssingleton.h"
#include "map/graphicsview.h"
#include "map/graphicswidget.h"
#include "map/formaddchangecoordinatepixmap.h"
#include "devconfig/formaddchangedevice.h"
#include "mirrorlocker.h"
#include "modalsteps.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/messagefactory.h"
#include "model/objectcreation.h"
#include "model/states.h"
#include "passwordprotector.h"
#include "platform/folders.h"
#include "serviceprocess.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"
#include "state/frontsystemsregistry.h"
#include "simlinks.h"
#include "siminstrument.h"
#include "simmodel14.h"
#include "devconfig/formdeletedevice.h"

using namespace OXTGui;
using namespace OXTCore;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;

namespace {

// Waits end as soon as their condition holds, so a generous bound costs time only when a case
// fails.
constexpr int WaitMs = OXTTest::kHangMs;
// The service's first poll of a new instrument reads its identity and codes.
constexpr int FirstPollMs = 20000;

// The first subdivision in key order, or a null GUID if the connection has no mirror yet. The
// mirror must hold at least one subdivision, since firstKey needs a map that is not empty. The
// lock is released on return.
QUuid topSubdivision(CClientConnection *connection)
{
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    return mirror.storage() ? mirror.storage()->system()->stuffHolder()->subdivisions().firstKey() : QUuid();
}

// Takes over the message: it is deleted once sent, so callers pass a freshly created one and do
// not touch it again.
void send(CClientConnection *connection, COXTMessage *message)
{
    connection->sendMessage(message);
    delete message;
}

// A device added through the service as the manager adds it, shaped by
// the hook; its GUID once the mirror has it.
QUuid addDevice(CClientConnection *connection, int type, const QString &brigadeCode, const QPointF &location = {},
                const std::function<void(COXTDevice *)> &shape = {})
{
    // Set up before the message is sent, so that a quick answer from the service is not missed.
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedDevice);
    // A registered copy alive when the broadcast is decoded would keep the
    // mirror's device out of the registry.
    const SUnregisteredCreationScope unregistered;
    auto *device = new COXTDevice;
    device->setDeviceType(type);
    device->setSubDivisionGuid(topSubdivision(connection));
    device->afterDeserialize();
    // The code is written only where the device state is of this kind; for other device types the
    // argument has no effect.
    if (auto *state = dynamic_cast<COXTKVT80DeviceState *>(device->deviceState()))
        state->setBrigadeCode(brigadeCode);
    device->geoState()->setLocation(location);
    // The hook runs after the defaults above, so it can override any of them, and before the
    // message is built, so its changes travel with the device.
    if (shape)
        shape(device);
    // Read before the device is handed to the message, as send deletes that message and the device
    // is not used here afterwards.
    const QUuid guid = device->objectGuid();
    send(connection, createAddDeviceMessage(device));
    // Devices are added one after another, so the first signal since the spy was made is taken as
    // the answer for this one. On a timeout the null GUID tells the caller that the add failed.
    if (!OXTTest::waitFor([&]() { return !added.isEmpty(); }, WaitMs))
        return QUuid();
    return guid;
}

// Returns a copy of the keys, so the list stays usable after the lock is gone. It is empty both
// for a system without devices and for a connection without a mirror.
QList<QUuid> deviceGuids(CClientConnection *connection)
{
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    return mirror.storage() ? mirror.storage()->system()->deviceHolder()->devices().keys() : QList<QUuid>();
}

// The fallback (-1000, -1000) lies outside the range of longitudes and latitudes, so a missing
// device cannot pass for one at a real place, as (0, 0) could.
QPointF mirroredLocation(CClientConnection *connection, const QUuid &deviceGuid)
{
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    const COXTDevice *device = mirror.storage() ? mirror.storage()->system()->device(deviceGuid) : nullptr;
    return device && device->geoState() ? device->geoState()->location() : QPointF(-1000, -1000);
}

// Points into the connection's front system, or is null when a link on the way is missing. Fetch
// it again after a reconnection instead of keeping the old pointer; positionsPersistAndAreRescaled
// does so.
COXTBaseFrontGraphicsState *graphicsOf(CClientConnection *connection, const QUuid &deviceGuid)
{
    const COXTFrontDevice *front = frontSystemOf(connection) ? frontSystemOf(connection)->frontDevice(deviceGuid) : nullptr;
    return front ? front->graphicsState() : nullptr;
}

// Null if the widget has no record of the connection or no card for the device. The cases use this
// as the test for whether a card exists, and poll it while waiting for one to come or go.
SDeviceGraphicsItems *itemsOf(const CGraphicsWidget &widget, const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    SConnectionGraphicsItems *record = widget.connectionItems().value(connectionGuid, nullptr);
    return record ? record->items.value(deviceGuid, nullptr) : nullptr;
}

// Separators are written as "-" without asking whether they are visible, while hidden actions are
// left out. Expected lists must therefore name the separators around hidden entries too.
QStringList visibleTexts(const QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            texts << QStringLiteral("-");
        else if (action->isVisible())
            texts << action->text();
    }
    return texts;
}

// Asks the page for its state as JSON text and parses it. Without a web view, or with text that is
// not a JSON object, the result is empty; "initialized" then reads as false, so a wait can poll
// this while the page is still loading.
QJsonObject pageState(const CGraphicsWidget &widget)
{
    if (!widget.webView())
        return QJsonObject();
    const QString json = widget.webView()->page()->mainFrame()->evaluateJavaScript(QStringLiteral("mapState()")).toString();
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// Shapes an added model 14 as one the service polls every 300 ms over TCP
// from the instrument listening on that port.
std::function<void(COXTDevice *)> polledOn(quint16 port)
{
    // The port is captured by value, so the returned function may outlive this call. Net address 5
    // has to match the address SInstrument gives its instrument, or the two would not be talking
    // about the same one.
    return [port](COXTDevice *added) {
        auto *tcp = new COXTTcpConnectionInfo;
        tcp->setHostAddress(QStringLiteral("127.0.0.1"));
        tcp->setPort(port);
        tcp->setConnectionTimeout(1000);
        added->setConnectionInfo(tcp);
        auto *kernel = new COXTKVT80Model14KernelInfo;
        kernel->setNetAddress(5);
        kernel->setTimeout(1000);
        kernel->setSendAttempt(2);
        added->setKernelInfo(kernel);
        added->interviewInfo()->setTimeout(300);
        added->interviewInfo()->setActive(true);
    };
}

// A model 14 behind a TCP listener that reports the brigade code 123.
struct SInstrument
{
    // The instrument is declared before the model and the link because both are built with its
    // address; members are constructed in declaration order and destroyed in reverse. The link
    // does not listen yet: each case chooses when and on which port.
    SInstrument()
        : model(&instrument)
        , link(&instrument)
    {
        instrument.setAddress(5);
        OXTSim::SSimSerialNumber serial;
        OXTSim::SSimSerialNumber::fromHex(QStringLiteral("123400560007000e"), serial);
        instrument.setSerialNumber(serial);
        model.codes.brigade = 123;
    }
    OXTSim::CSimInstrument instrument;
    OXTSim::CSimModel14 model;
    OXTSim::CSimTcpListenLink link;
};

} // namespace

// One service and the connection "North" last for the whole run, while devices and the
// CGraphicsSingleton are cleared after each case. Widgets are locals of the cases, so they are
// gone before cleanup runs. A case that creates a second service or connection has to take it down
// itself.
class tst_GraphicsWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void oneCardPerSubdivisionAndBrigadeCode();
    void newCardsAreArrangedInColumns();
    void tooSmallAreaArrangesNothing();
    void newCardsStandWholeInsideTheView();
    void firstShowOfTheTabShowsEveryCardApart_data();
    void firstShowOfTheTabShowsEveryCardApart();
    void locatedDeviceStandsOnItsPlace_data();
    void locatedDeviceStandsOnItsPlace();
    void menusFollowTheDevice();
    void markerDragSendsTheLocation();
    void positionsPersistAndAreRescaled();
    void savedPositionOfAGoneDeviceIsSkipped();
    void deleteKeyPassesBothConnections();
    void addDeviceAtTheMenuPoint();
    void instrumentBrigadeCodeRenamesTheCard();
    void deviceGetsItsCardOnceItsBrigadeIsKnown();
    void cardTooltipWritesTheInstrumentsDecimals_data();
    void cardTooltipWritesTheInstrumentsDecimals();
    void newPictureShowsWithTheCardsInView();
    void settingsSwitchTheMapKindAndThePage();
    void webMapNoticeInTheProgramsLanguage();
    void pageShowsTilesFromTheSource();
    void look();

private:
    void removeAllDevices();
    void resizeToVisibleHeight(CGraphicsWidget &widget, int height);

    // APPDATA points here during the run, so files kept below that folder do not mix with those of
    // a real installation and vanish at the end.
    QTemporaryDir m_appData;
    CServiceProcess *m_service = nullptr;
    CClientConnection *m_connection = nullptr;
};

void tst_GraphicsWidget::initTestCase()
{
    // The environment is settled before anything else is created, so that whatever reads it later,
    // in this process, finds the temporary folder.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
    OXTClient::forgetPasswordKeys();
    m_service = new CServiceProcess;
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    m_connection = connectAsAdministrator(*m_service, QStringLiteral("North"), WaitMs);
    QVERIFY(m_connection);
}

void tst_GraphicsWidget::init()
{
    // There is no file at this path, so each case starts from the same map state. The cases build
    // on it: simple map at zoom 2, coordinate map at 3, web map at 4.
    CGraphicsSingleton::instance()->load(m_appData.filePath(QStringLiteral("none")));
}

void tst_GraphicsWidget::cleanup()
{
    // Drops steps still waiting for a dialog that did not appear in this case; left alone, they
    // would answer a dialog of the next one.
    qDeleteAll(OXTTest::pendingSteps()->children());
    removeAllDevices();
    CGraphicsSingleton::destroyInstance();
}

void tst_GraphicsWidget::cleanupTestCase()
{
    // The connections go while the service is still running. The service pointer stays null if
    // initTestCase failed before creating it, hence the check.
    CClientConnectionHolder::destroyInstance();
    if (m_service)
        m_service->stop();
    delete m_service;
}

void tst_GraphicsWidget::removeAllDevices()
{
    // Also called after a failed start or a case that ended disconnected; without a live
    // connection there is nobody to ask.
    if (!m_connection || m_connection->state() != CClientConnection::Connected)
        return;
    const QList<QUuid> devices = deviceGuids(m_connection);
    if (devices.isEmpty())
        return;
    send(m_connection, createDeleteDeviceMessage(devices));
    // The mirror must be seen empty before the next case starts, as several cases compare the
    // exact set or number of cards.
    QVERIFY2(OXTTest::waitFor([this]() { return deviceGuids(m_connection).isEmpty(); }, WaitMs),
             "the deleted devices are still there");
}

void tst_GraphicsWidget::resizeToVisibleHeight(CGraphicsWidget &widget, int height)
{
    widget.resize(800, height);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget, OXTTest::kHangMs));
    // The viewport is smaller than the view by the frame, which is measured once the widget is on
    // screen and then added to the height. With a frame of 2 pixels, a wanted height of 360 makes
    // the widget 362 high. The row arithmetic of the cases needs the exact viewport height.
    const int frame = widget.view()->height() - widget.view()->viewport()->height();
    widget.resize(800, height + frame);
    OXT_TRY_COMPARE_WITH_TIMEOUT(widget.view()->viewport()->height(), height, WaitMs);
}

// Hidden devices and those without a brigade code get a card only while
// all devices are shown; of two devices with one code the later in GUID
// order gets it; video units never do.
void tst_GraphicsWidget::oneCardPerSubdivisionAndBrigadeCode()
{
    const QUuid first = addDevice(m_connection, DeviceTypeKvt80Model14, QStringLiteral("12"));
    const QUuid second = addDevice(m_connection, DeviceTypeKvt80Model7, QStringLiteral("12"));
    const QUuid blank = addDevice(m_connection, DeviceTypeKvt80Model14, QStringLiteral(" "));
    const QUuid hidden = addDevice(m_connection, DeviceTypeKvt80Model14, QStringLiteral("7"), {},
                                   [](COXTDevice *device) { device->setHiden(true); });
    const QUuid video = addDevice(m_connection, DeviceTypeVideoreg11, QString());
    QVERIFY(!first.isNull() && !second.isNull() && !blank.isNull() && !hidden.isNull() && !video.isNull());
    // Both devices have the code 12, so the greater GUID tells which one gets the card. GUIDs are
    // random, so it can be either from run to run.
    const QUuid shown = qMax(first, second);

    // Created after the devices, so the cards come from what the mirror already holds and not from
    // add signals.
    CGraphicsWidget widget;
    const QUuid connectionGuid = m_connection->guid();
    QCOMPARE(widget.objectName(), QStringLiteral("WidgetGraphics"));
    QCOMPARE(widget.connectionItems().value(connectionGuid)->items.keys(), QList<QUuid>{shown});
    QCOMPARE(widget.placedCount(), 1);
    // Four of the five devices count here, including the one with a blank code, the hidden one and
    // the one that lost its card to a twin; the video unit does not.
    QCOMPARE(widget.brigadeDeviceCount(), 4);
    CDeviceGraphicsItem *card = itemsOf(widget, connectionGuid, shown)->deviceItem;
    QCOMPARE(card->brigadeName, QStringLiteral("<12>"));
    QCOMPARE(card->scene(), static_cast<QGraphicsScene *>(widget.scene()));
    // Simple map: only the card is in the scene.
    QVERIFY(!itemsOf(widget, connectionGuid, shown)->positionItem->scene());

    widget.slotActionShowHideDevices(true);
    // Showing all devices adds the blank and the hidden one but not the second device with code
    // 12: one card per code still holds. The list is sorted because the widget's keys come in GUID
    // order.
    QList<QUuid> all{shown, blank, hidden};
    std::sort(all.begin(), all.end());
    QCOMPARE(widget.connectionItems().value(connectionGuid)->items.keys(), all);
    widget.slotActionShowHideDevices(false);
    QCOMPARE(widget.connectionItems().value(connectionGuid)->items.keys(), QList<QUuid>{shown});

    // Deleted at the service: the card goes.
    send(m_connection, createDeleteDeviceMessage({shown}));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!itemsOf(widget, connectionGuid, shown), WaitMs);
    // With the shown device gone and the others without a card, nothing may be left behind in the
    // scene, the unused position item included.
    QVERIFY(widget.scene()->items().isEmpty());
}

// Eleven devices added while the tab is open, visible height 360 at the
// simple zoom 2: a card is 40 pixels high and 42 with its outline, so the
// rows stand 42 + 3 = 45 pixels apart (not the 36 of the zoom, which would
// lay the cards over each other); seven rows fit whole (24 + 6 * 45 + 24 =
// 318 <= 360, an eighth would need 363), the eighth card in row 0 of column
// 1; the first column 60 pixels in from the visible left edge.
void tst_GraphicsWidget::newCardsAreArrangedInColumns()
{
    CGraphicsWidget widget;
    // The height has to be set before the first device arrives, since each card is placed as it is
    // added, by what the view shows at that moment.
    resizeToVisibleHeight(widget, 360);
    QList<QUuid> devices;
    for (int i = 1; i <= 11; ++i) {
        // Pads the code to two digits, "01" to "11", so that the names are of equal length.
        devices << addDevice(m_connection, DeviceTypeKvt80Model14, QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(!devices.last().isNull());
    }
    const QUuid connectionGuid = m_connection->guid();
    OXT_TRY_COMPARE_WITH_TIMEOUT(widget.connectionItems().value(connectionGuid)->items.size(), 11, WaitMs);
    QCOMPARE(itemsOf(widget, connectionGuid, devices.at(0))->deviceItem->pos(), QPointF(60, 24));
    QCOMPARE(itemsOf(widget, connectionGuid, devices.at(1))->deviceItem->pos(), QPointF(60, 69));
    // The seventh card is the last of the first column: 6 * 45 + 24 = 294, and its lower half of
    // 24 still ends at 318, inside the 360.
    QCOMPARE(itemsOf(widget, connectionGuid, devices.at(6))->deviceItem->pos(), QPointF(60, 6 * 45 + 24));
    const QPointF eighth = itemsOf(widget, connectionGuid, devices.at(7))->deviceItem->pos();
    QCOMPARE(eighth.y(), 24.0);
    // Columns stand 4 * 0.12 * 300 = 144 apart, which puts the second one at x = 204. The product
    // is not exact in floating point, hence the small tolerance.
    QVERIFY(qAbs(eighth.x() - (60 + 4 * 0.12 * 300)) < 1e-9);
    const QPointF eleventh = itemsOf(widget, connectionGuid, devices.at(10))->deviceItem->pos();
    // Index 10 less the seven cards of the first column is row 3 of the second: 3 * 45 + 24 = 159.
    QCOMPARE(eleventh.y(), 3 * 45 + 24.0);
    // Kept in the front system.
    QCOMPARE(graphicsOf(m_connection, devices.at(10))->ySimpleType(), 3 * 45 + 24.0);
    // Once arranged, a card no longer counts as waiting for a place, so its position is kept from
    // then on.
    QVERIFY(!graphicsOf(m_connection, devices.at(10))->placementPending());
}

// Less than one 36-pixel row visible: the new card keeps its first place.
void tst_GraphicsWidget::tooSmallAreaArrangesNothing()
{
    CGraphicsWidget widget;
    resizeToVisibleHeight(widget, 20);
    const QUuid device = addDevice(m_connection, DeviceTypeKvt80Model14, QStringLiteral("05"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(itemsOf(widget, m_connection->guid(), device), WaitMs);
    // The first place is the middle of the 1200 by 1200 simple map. The card exists and counts as
    // placed although no row could be laid out.
    QCOMPARE(itemsOf(widget, m_connection->guid(), device)->deviceItem->pos(), QPointF(600, 600));
    QCOMPARE(widget.placedCount(), 1);
}

// Cards of devices without a place, added while the view shows the middle
// of the simple map, stand whole inside what the view shows, long names
// too.
void tst_GraphicsWidget::newCardsStandWholeInsideTheView()
{
    CGraphicsWidget widget;
    widget.resize(700, 500);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget, WaitMs));
    // A scroll bar cuts a value to its current range, so the values below would not hold before
    // the layout has widened it.
    OXT_TRY_VERIFY_WITH_TIMEOUT(widget.view()->horizontalScrollBar()->maximum() > 300, WaitMs);
    widget.view()->horizontalScrollBar()->setValue(250);
    widget.view()->verticalScrollBar()->setValue(300);
    // Taken before the devices are added. The cards must come to where the operator was looking; a
    // view that scrolled to the cards instead would not satisfy this rectangle.
    const QRectF shown = widget.view()->mapToScene(widget.view()->viewport()->rect()).boundingRect();
    QList<QUuid> devices;
    // One, twenty-two and two characters: the long name makes a wide card, which must fit inside
    // the view at the sides as well.
    for (const QString &code : {QStringLiteral("1"), QStringLiteral("1234567890123456789012"), QStringLiteral("77")}) {
        devices << addDevice(m_connection, DeviceTypeKvt80Model14, code);
        QVERIFY(!devices.last().isNull());
    }
    const QUuid connectionGuid = m_connection->guid();
    OXT_TRY_COMPARE_WITH_TIMEOUT(widget.connectionItems().value(connectionGuid)->items.size(), 3, WaitMs);
    for (const QUuid &device : devices) {
        const CDeviceGraphicsItem *card = itemsOf(widget, connectionGuid, device)->deviceItem;
        QVERIFY2(shown.contains(card->sceneBoundingRect()),
                 qPrintable(QStringLiteral("%1 at %2,%3 outside %4,%5 %6x%7")
                                .arg(card->brigadeName)
                                .arg(card->sceneBoundingRect().left())
                                .arg(card->sceneBoundingRect().top())
                                .arg(shown.left())
                                .arg(shown.top())
                                .arg(shown.width())
                                .arg(shown.height())));
    }
}

void tst_GraphicsWidget::firstShowOfTheTabShowsEveryCardApart_data()
{
    QTest::addColumn<QSize>("window");
    QTest::newRow("1600x1000") << QSize(1600, 1000);
    QTest::newRow("1280x800") << QSize(1280, 800);
}

// The map is a tab the operator opens later: devices known while it was
// never shown get cards that the first view of the tab shows, each whole
// and none over another.
void tst_GraphicsWidget::firstShowOfTheTabShowsEveryCardApart()
{
    QFETCH(QSize, window);
    // The devices are known before the widget exists, and the widget starts on a tab that is not
    // in front. Its cards are thus created while its view has not yet had its real size.
    QList<QUuid> devices;
    for (const QString &code : {QStringLiteral("11"), QStringLiteral("22"), QStringLiteral("33"), QStringLiteral("44")}) {
        devices << addDevice(m_connection, DeviceTypeKvt80Model14, code);
        QVERIFY(!devices.last().isNull());
    }
    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("Devices"));
    auto *widget = new CGraphicsWidget;
    tabs.addTab(widget, QStringLiteral("Map"));
    tabs.resize(window);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs, WaitMs));
    const QUuid connectionGuid = m_connection->guid();
    // The cards exist already while the tab is hidden; what is left for the first show is where
    // they stand and what the view looks at.
    QCOMPARE(widget->connectionItems().value(connectionGuid)->items.size(), devices.size());
    QVERIFY(!widget->isVisible());

    tabs.setCurrentIndex(1);
    QVERIFY(widget->isVisible());
    // These are functions and not stored values because cards and scroll position may both change
    // while the wait below runs; each poll has to see the current state.
    const auto cardRects = [&]() {
        QList<QRectF> rects;
        for (const QUuid &device : devices)
            rects << itemsOf(*widget, connectionGuid, device)->deviceItem->sceneBoundingRect();
        return rects;
    };
    const auto shown = [&]() { return widget->view()->mapToScene(widget->view()->viewport()->rect()).boundingRect(); };
    const auto allInView = [&]() {
        for (const QRectF &card : cardRects()) {
            if (!shown().contains(card))
                return false;
        }
        return true;
    };
    const auto describe = [&]() {
        QString text = QStringLiteral("view %1,%2 %3x%4; cards").arg(shown().left()).arg(shown().top())
                           .arg(shown().width()).arg(shown().height());
        for (const QRectF &card : cardRects())
            text += QStringLiteral(" %1,%2 %3x%4").arg(card.left()).arg(card.top()).arg(card.width()).arg(card.height());
        return text;
    };
    QVERIFY2(OXTTest::waitFor(allInView, WaitMs), qPrintable(describe()));
    // Optional: with the variable set, a picture of the tab is saved for each row, named after its
    // window size.
    const QString folder = qEnvironmentVariable("OXT_MAP_TAB_SCREENSHOT");
    if (!folder.isEmpty())
        tabs.grab().save(folder + QStringLiteral("/map-first-show-%1.png").arg(QTest::currentDataTag()));
    const QList<QRectF> rects = cardRects();
    // Compares each pair once, six for four cards. Cards that merely share an edge do not count as
    // intersecting.
    for (int a = 0; a < rects.size(); ++a) {
        for (int b = a + 1; b < rects.size(); ++b)
            QVERIFY2(!rects.at(a).intersects(rects.at(b)), qPrintable(describe()));
    }
}

void tst_GraphicsWidget::locatedDeviceStandsOnItsPlace_data()
{
    // Longitude comes before latitude, as in the QPointF locations. The last row has a negative
    // longitude although the place lies farther east than Vladivostok, so it shows whether
    // placement copes with the change of sign at 180 degrees.
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("latitude");
    QTest::newRow("Surgut") << 73.3962 << 61.2540;
    QTest::newRow("Moscow") << 37.6173 << 55.7558;
    QTest::newRow("Vladivostok") << 131.8869 << 43.1198;
    QTest::newRow("Chukotka, west of the antimeridian") << -172.5 << 64.4;
}

// On the simple map with the built-in picture, a new device with a place
// stands on it: its card's centre where the picture draws that place.
void tst_GraphicsWidget::locatedDeviceStandsOnItsPlace()
{
    QFETCH(double, longitude);
    QFETCH(double, latitude);
    CGraphicsWidget widget;
    widget.resize(900, 700);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget, WaitMs));
    const QUuid device = addDevice(m_connection, DeviceTypeKvt80Model14, QStringLiteral("31"),
                                   QPointF(longitude, latitude));
    QVERIFY(!device.isNull());
    OXT_TRY_VERIFY_WITH_TIMEOUT(itemsOf(widget, m_connection->guid(), device), WaitMs);
    // Simple zoom 2: the picture is stretched over 1200 x 1200.
    const QPointF expected = OXTTest::onBuiltInPicture(longitude, latitude) * 1200;
    // The position of a card is its centre, so it is compared with the picture point directly,
    // without an offset for the card's size.
    const QPointF card = itemsOf(widget, m_connection->guid(), device)->deviceItem->pos();
    QVERIFY2(QLineF(card, expected).length() < 1e-6,
             qPrintable(QStringLiteral("%1,%2 instead of %3,%4").arg(card.x()).arg(card.y()).arg(expected.x()).arg(expected.y())));
    // The place must also have reached the front system, from which later sessions take it.
    QCOMPARE(graphicsOf(m_connection, device)->xSimpleType(), card.x());
}

void tst_GraphicsWidget::menusFollowTheDevice()
{
    const QUuid fourteen = addDevice(m_connection, DeviceTypeKvt80Model14, QStringLiteral("21"));
    const QUuid seven = addDevice(m_connection, DeviceTypeKvt80Model7, QStringLiteral("22"));
    CGraphicsWidget widget;
    // Wider than the simple scene of 1200, so that a point beside the map still lies inside the
    // viewport; the check of outside below relies on it.
    widget.resize(1500, 700);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget, OXTTest::kHangMs));
    widget.view()->slotSetCenter();
    const QUuid connectionGuid = m_connection->guid();
    QWidget *viewport = widget.view()->viewport();
    // Goes through the bounding rectangle's centre in the card's own coordinates and then scene to
    // viewport, so the click lands on the card wherever it was placed and however the view is
    // scrolled.
    const auto pointOf = [&](const QUuid &device) {
        CDeviceGraphicsItem *card = itemsOf(widget, connectionGuid, device)->deviceItem;
        return widget.view()->mapFromScene(card->mapToScene(card->boundingRect().center()));
    };

    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, pointOf(fourteen));
    OXT_TRY_VERIFY_WITH_TIMEOUT(widget.deviceMenu()->isVisible(), WaitMs);
    // The whole list is compared, order and separators included, so an entry meant for another
    // device type that shows up here fails the case.
    QCOMPARE(visibleTexts(widget.deviceMenu()),
             (QStringList{"Properties...", "-", "Interview", "-", "Channels settings...", "Set codes...",
                          "Set time...", "-", "On the foreground", "On the background", "-", "Delete"}));
    // The administrator holds every right.
    for (QAction *action : widget.deviceMenu()->actions())
        QVERIFY2(!action->isVisible() || action->isEnabled(), qPrintable(action->text()));
    QVERIFY(!widget.actions().at(3)->isChecked());
    // The menu's actions have no argument for their target: the widget remembers the device and
    // connection the menu was opened on, and these must follow each click.
    QCOMPARE(widget.menuDeviceGuid(), fourteen);
    QCOMPARE(widget.menuConnectionGuid(), connectionGuid);
    // An open popup takes the next mouse press for itself, so each menu is closed before the next
    // click.
    widget.deviceMenu()->close();

    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, pointOf(seven));
    OXT_TRY_VERIFY_WITH_TIMEOUT(widget.deviceMenu()->isVisible(), WaitMs);
    QVERIFY(visibleTexts(widget.deviceMenu()).contains(QStringLiteral("Call brigade")));
    QVERIFY(widget.actions().at(8)->isEnabled());
    QCOMPARE(widget.menuDeviceGuid(), seven);
    widget.deviceMenu()->close();

    // Empty map: the map menu.
    const QPoint empty = widget.view()->mapFromScene(QPointF(1100, 1100));
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, empty);
    OXT_TRY_VERIFY_WITH_TIMEOUT(widget.mapMenu()->isVisible(), WaitMs);
    QCOMPARE(visibleTexts(widget.mapMenu()),
             (QStringList{"Graphics settings...", "Redraw brigades by default", "-", "Add device..."}));
    widget.mapMenu()->close();

    // Outside the scene rectangle (the simple scene is 1200 wide): nothing.
    const QPoint outside = widget.view()->mapFromScene(QPointF(1250, 100));
    QVERIFY(viewport->rect().contains(outside));
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, outside);
    // That something does not appear cannot be waited for, so a menu is given some time to open
    // before both are checked.
    QTest::qWait(200);
    QVERIFY(!widget.mapMenu()->isVisible());
    QVERIFY(!widget.deviceMenu()->isVisible());

    // "Redraw brigades by default" asks first, then arranges every card anew.
    graphicsOf(m_connection, fourteen)->setXSimpleType(900);
    QString question;
    QString title;
    // The confirmation is modal and slotActionRedrawItems does not return until it is closed, so
    // the answer has to be arranged before the call. The captured texts can be read straight after
    // it.
    OXTTest::whenShown<QMessageBox>([&](QMessageBox *box) {
        question = box->text();
        title = box->windowTitle();
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QStringLiteral("Cancel"))
                button->click();
    });
    widget.slotActionRedrawItems();
    QCOMPARE(title, QStringLiteral("Confirmation"));
    QVERIFY(question.startsWith(QStringLiteral("This action will redarw all icons")));
    // 900 is a place the arrangement would not give, so finding it unchanged shows that Cancel
    // kept the cards where they were.
    QCOMPARE(graphicsOf(m_connection, fourteen)->xSimpleType(), 900.0);
    OXTTest::whenShown<QMessageBox>([](QMessageBox *box) {
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QStringLiteral("OK"))
                button->click();
    });
    widget.slotActionRedrawItems();
    // Back in the first column, 60 pixels in from the visible left edge.
    QCOMPARE(graphicsOf(m_connection, fourteen)->xSimpleType(), 60.0);
}

// In the coordinate map, dragging a marker moves its card and sends the
// new location; the service's answer moves the mirror.
void tst_GraphicsWidget::markerDragSendsTheLocation()
{
    CGraphicsSingleton *map = CGraphicsSingleton::instance();
    // Chosen before the widget is built, so that it starts with a coordinate scene; only then is
    // the marker in the scene beside its card.
    map->setCurrentType(CoordinateType);
    const QUuid device = addDevice(m_connection, DeviceTypeKvt80Model14, QStringLiteral("31"), QPointF(70, 60));
    CGraphicsWidget widget;
    widget.resize(900, 700);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget, OXTTest::kHangMs));
    SDeviceGraphicsItems *items = itemsOf(widget, m_connection->guid(), device);
    QVERIFY(items);
    QCOMPARE(items->positionItem->scene(), static_cast<QGraphicsScene *>(widget.scene()));
    QCOMPARE(items->positionItem->pos(), map->coordinateToScene(QPointF(70, 60)));
    QVERIFY(items->positionItem->flags().testFlag(QGraphicsItem::ItemIsMovable));
    // Brings the marker into the viewport, so that the drag starts and ends inside it.
    widget.view()->centerOn(items->positionItem);
    const QPointF cardBefore = items->deviceItem->pos();

    QWidget *viewport = widget.view()->viewport();
    const QPoint start = widget.view()->mapFromScene(items->positionItem->pos());
    const QPoint end = start + QPoint(40, 24);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    // The moves are built by hand so that each one says the left button is held. The offset (40,
    // 24) is covered in quarters: (10, 6), (20, 12), (30, 18), (40, 24).
    for (int step = 1; step <= 4; ++step) {
        QMouseEvent move(QEvent::MouseMove, start + (end - start) * step / 4, Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, end);

    // The marker's own final position is the reference, not the mouse point: view points are whole
    // pixels while the marker may stand on a fraction.
    const QPointF dropped = items->positionItem->pos();
    QVERIFY(dropped != map->coordinateToScene(QPointF(70, 60)));
    // The card keeps its offset from the marker: it moves by exactly the distance the marker was
    // dragged.
    QCOMPARE(items->deviceItem->pos(), cardBefore + (dropped - map->coordinateToScene(QPointF(70, 60))));
    const QPointF expected = map->sceneToCoordinate(dropped);
    // The mirror changes only when the service's answer arrives, so this wait covers the whole way
    // there and back. The card's position is local and is compared without waiting.
    OXT_TRY_VERIFY_WITH_TIMEOUT((mirroredLocation(m_connection, device) - expected).manhattanLength() < 1e-6, WaitMs);
    COXTBaseFrontGraphicsState *graphics = graphicsOf(m_connection, device);
    QCOMPARE(QPointF(graphics->xCoordinateType(), graphics->yCoordinateType()), items->deviceItem->pos());
    // The answer places the marker where the service put it.
    OXT_TRY_COMPARE_WITH_TIMEOUT(items->positionItem->pos(), map->coordinateToScene(expected), WaitMs);
}

// A card dragged in the simple map keeps its place in the front-system
// file; after a reconnection at another zoom it is rescaled.
void tst_GraphicsWidget::positionsPersistAndAreRescaled()
{
    // One device has a place on the earth and one has none, as their stored coordinate-map
    // positions are treated differently when the zoom changes.
    const QUuid device = addDevice(m_connection, DeviceTypeKvt80Model14, QStringLiteral("41"), QPointF(70, 60));
    const QUuid floating = addDevice(m_connection, DeviceTypeKvt80Model14, QStringLiteral("42"));
    QUuid systemGuid;
    {
        // The block ends the read lock as soon as the GUID is copied; the steps after it work on
        // the mirror themselves.
        CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
        systemGuid = mirror.storage()->system()->objectGuid();
    }
    QPointF dropped;
    QPointF floatingCoordinate;
    {
        // The first session's widget lives in this block, so it is gone before the connection
        // drops and the second session starts with a new one.
        CGraphicsWidget widget;
        widget.resize(900, 700);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget, OXTTest::kHangMs));
        widget.view()->slotSetCenter();
        CDeviceGraphicsItem *card = itemsOf(widget, m_connection->guid(), device)->deviceItem;
        QWidget *viewport = widget.view()->viewport();
        const QPoint start = widget.view()->mapFromScene(card->mapToScene(card->boundingRect().center()));
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
        for (int step = 1; step <= 4; ++step) {
            QMouseEvent move(QEvent::MouseMove, start + QPoint(10 * step, 5 * step), Qt::LeftButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, start + QPoint(40, 20));
        dropped = card->pos();
        COXTBaseFrontGraphicsState *graphics = graphicsOf(m_connection, device);
        QCOMPARE(QPointF(graphics->xSimpleType(), graphics->ySimpleType()), dropped);
        // Positions for the coordinate map are kept although the simple map is on screen; the
        // check after the reconnection needs both.
        floatingCoordinate = QPointF(graphicsOf(m_connection, floating)->xCoordinateType(),
                                     graphicsOf(m_connection, floating)->yCoordinateType());
        widget.storeViewCenter();
    }
    const QPointF coordinate(graphicsOf(m_connection, device)->xCoordinateType(),
                             graphicsOf(m_connection, device)->yCoordinateType());

    m_connection->disconnectFromServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_connection->state(), CClientConnection::Disconnected, WaitMs);
    // A dropped connection's display state is written by the registry's
    // writer thread, after the drop.
    OXT_TRY_VERIFY_WITH_TIMEOUT(QFile::exists(CFrontSystemsRegistry::frontSystemFilePath(systemGuid))
                                 && CFrontSystemsRegistry::instance()->writesInProgress() == 0,
                             WaitMs);

    // The next session runs at zoom 3 in the simple map and 4 in the coordinate map.
    CGraphicsSingleton *map = CGraphicsSingleton::instance();
    // setZoom acts on the current kind, so the zooms are set by switching to the kind first. The
    // last switch returns to the simple map, which the new widget is to show.
    map->setZoom(3);
    map->setCurrentType(CoordinateType);
    map->setZoom(4);
    map->setCurrentType(SimpleType);
    // Built while the connection is down, so its cards can come only from the reconnection and the
    // stored file.
    CGraphicsWidget widget;
    m_connection->connectToServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_connection->state(), CClientConnection::Connected, WaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(itemsOf(widget, m_connection->guid(), device), WaitMs);
    // From simple zoom 2 to 3 distances double: a card dropped at (300, 200) would now stand at
    // (600, 400).
    QCOMPARE(itemsOf(widget, m_connection->guid(), device)->deviceItem->pos(), dropped * 2);
    COXTBaseFrontGraphicsState *graphics = graphicsOf(m_connection, device);
    // The coordinate map went from 3 to 4 and is rescaled as well, although it is not the kind on
    // screen.
    QCOMPARE(QPointF(graphics->xCoordinateType(), graphics->yCoordinateType()), coordinate * 2);
    // The floating card's offset from the visible corner is not rescaled.
    QCOMPARE(QPointF(graphicsOf(m_connection, floating)->xCoordinateType(),
                     graphicsOf(m_connection, floating)->yCoordinateType()),
             floatingCoordinate);
    // The front system now records the zooms its positions belong to. If it kept the old ones, the
    // next session would scale the same positions again.
    QCOMPARE(int(frontSystemOf(m_connection)->zoomSimpleGraphics()), 3);
    QCOMPARE(int(frontSystemOf(m_connection)->zoomCoordinateGraphics()), 4);
}

// A stored position of a device the service no longer has does not stop
// the others from being rescaled and placed.
void tst_GraphicsWidget::savedPositionOfAGoneDeviceIsSkipped()
{
    const QUuid device = addDevice(m_connection, DeviceTypeKvt80Model14, QStringLiteral("51"), QPointF(70, 60));
    COXTFrontSystem *front = frontSystemOf(m_connection);
    // A front device whose GUID no device in the service has, standing for one that was deleted
    // while its position stayed on file.
    COXTFrontDevice *gone = COXTFrontDevice::create(QUuid(QStringLiteral("{00000000-0000-0000-0000-000000000001}")));
    QVERIFY(front->addFrontDevice(gone));
    // The gone device has to sort before the real one: in GUID order it is met first, so a loop
    // that gave up on it would leave the real device unscaled.
    QVERIFY(QUuid(QStringLiteral("{00000000-0000-0000-0000-000000000001}")) < device);
    COXTBaseFrontGraphicsState *graphics = graphicsOf(m_connection, device);
    graphics->setXCoordinateType(100);
    graphics->setYCoordinateType(50);
    // Marks the position as already given, so that it is rescaled and not replaced by a newly
    // arranged place.
    graphics->setPlacementPending(false);
    // Stored one zoom below the current coordinate zoom.
    front->setZoomCoordinateGraphics(quint8(CGraphicsSingleton::instance()->zoom(CoordinateType) - 1));
    // The other two kinds are stored at their current zoom, so only the coordinate positions have
    // something to rescale.
    front->setZoomSimpleGraphics(quint8(CGraphicsSingleton::instance()->zoom(SimpleType)));
    front->setZoomGeoServiceGraphics(quint8(CGraphicsSingleton::instance()->zoom(GeoServiceType)));

    CGraphicsWidget widget;
    QVERIFY(itemsOf(widget, m_connection->guid(), device));
    // One zoom step doubles (100, 50). The rescaling is finished when the constructor returns, so
    // no wait is needed.
    QCOMPARE(QPointF(graphics->xCoordinateType(), graphics->yCoordinateType()), QPointF(200, 100));
    // Taken out of the front system first and then deleted, so that the system is not left with a
    // pointer to freed memory.
    front->removeFrontDevice(gone->oxtDeviceGuid());
    delete gone;
}

// The Delete key with cards of two connections selected passes each
// connection with its device; the service deletes both.
void tst_GraphicsWidget::deleteKeyPassesBothConnections()
{
    // A second service with its own connection, used in this case alone and therefore taken down
    // at its end.
    CServiceProcess southService;
    QVERIFY2(southService.start(), qPrintable(southService.log()));
    CClientConnection *south = connectAsAdministrator(southService, QStringLiteral("South"), WaitMs);
    QVERIFY(south);
    const QUuid north = addDevice(m_connection, DeviceTypeKvt80Model14, QStringLiteral("61"));
    const QUuid other = addDevice(south, DeviceTypeKvt80Model14, QStringLiteral("62"));
    QVERIFY(!north.isNull() && !other.isNull());
    // Built once both connections hold their device, so one scene shows cards of both and a
    // selection can span them.
    CGraphicsWidget widget;
    SDeviceGraphicsItems *first = itemsOf(widget, m_connection->guid(), north);
    SDeviceGraphicsItems *second = itemsOf(widget, south->guid(), other);
    QVERIFY(first && second);
    first->deviceItem->setSelected(true);
    second->deviceItem->setSelected(true);

    bool asked = false;
    OXTTest::whenShown<CFormDeleteDevice>([&](CFormDeleteDevice *form) {
        asked = true;
        // Ticked before accepting, so the request passed on is for deletion together with the
        // archive.
        OXTTest::child<QCheckBox>(form, "checkBoxDeleteArchive")->setChecked(true);
        form->accept();
    });
    // The dialog opens inside the key event and closes before keyClick returns, so asked can be
    // checked at once. The deletions themselves come back from the services and are waited for.
    QTest::keyClick(&widget, Qt::Key_Delete);
    QVERIFY(asked);
    OXT_TRY_VERIFY_WITH_TIMEOUT(deviceGuids(m_connection).isEmpty(), WaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(deviceGuids(south).isEmpty(), WaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!itemsOf(widget, m_connection->guid(), north), WaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!itemsOf(widget, south->guid(), other), WaitMs);

    // The holder lets go of the connection before it is closed and deleted, so the shared holder
    // does not keep a dangling pointer for later cases. The service is stopped after its client
    // has gone.
    CClientConnectionHolder::instance()->removeConnection(south->guid());
    south->disconnectFromServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(south->state(), CClientConnection::Disconnected, WaitMs);
    delete south;
    QCOMPARE(southService.stop(), 0);
}

// "Add device..." from the map menu of the coordinate map: the dialog is
// preset with the location under the menu, and the new device's card and
// marker appear there once the service has added it.
void tst_GraphicsWidget::addDeviceAtTheMenuPoint()
{
    CGraphicsSingleton *map = CGraphicsSingleton::instance();
    map->setCurrentType(CoordinateType);
    CGraphicsWidget widget;
    widget.resize(900, 700);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget, OXTTest::kHangMs));
    // The dialog steps below set no brigade code, and a device without one has a card only while
    // all devices are shown.
    widget.slotActionShowHideDevices(true);
    widget.view()->centerOn(map->coordinateToScene(QPointF(70, 60)));
    const QPoint point = widget.view()->mapFromScene(map->coordinateToScene(QPointF(70, 60)));
    QTest::mouseClick(widget.view()->viewport(), Qt::RightButton, Qt::NoModifier, point);
    // The menu is opened for the sake of the point the widget remembers with it; the action is
    // triggered directly further down and uses that point.
    OXT_TRY_VERIFY_WITH_TIMEOUT(widget.mapMenu()->isVisible(), WaitMs);
    widget.mapMenu()->close();
    // Calculated back from the pixel and not taken as (70, 60), because the click point was
    // rounded to whole pixels.
    const QPointF expected = map->sceneToCoordinate(widget.view()->mapToScene(point));

    QString title;
    QPointF preset;
    OXTTest::whenShown<CFormAddChangeDevice>([&](CFormAddChangeDevice *dialog) {
        title = dialog->windowTitle();
        // If a spin box is not found, -1000 is reported, which fails the comparison below instead
        // of ending the run on a null pointer.
        preset = QPointF(dialog->findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBoxLongtitude"))
                             ? dialog->findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBoxLongtitude"))->value()
                             : -1000,
                         dialog->findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBoxLatitude"))
                             ? dialog->findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBoxLatitude"))->value()
                             : -1000);
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("comboBoxDeviceType"));
        // Entries are picked by their data value, so neither the order in the list nor the
        // language of the texts matters.
        types->setCurrentIndex(types->findData(2));
        auto *connections = dialog->findChild<QComboBox *>(QStringLiteral("comboBoxConnectionType"));
        connections->setCurrentIndex(connections->findData(3));
        // Polling is off, as no instrument answers at the host entered here.
        dialog->findChild<QCheckBox *>(QStringLiteral("checkBoxEnableInterview"))->setChecked(false);
        if (auto *host = dialog->findChild<QLineEdit *>(QStringLiteral("lineEditHost")))
            host->setText(QStringLiteral("10.9.9.77"));
        dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->click();
    });
    // Made before the action, because the device may be added while the dialog's event loop is
    // still winding up.
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedDevice);
    widget.actions().at(2)->trigger();
    QCOMPARE(title, QStringLiteral("Add device"));
    // A spin box rounds to its number of decimals, hence a tolerance wider than that of the marker
    // drag.
    QVERIFY(qAbs(preset.x() - expected.x()) < 1e-5 && qAbs(preset.y() - expected.y()) < 1e-5);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!added.isEmpty(), WaitMs);
    // The second argument of the signal is the device's GUID; the first belongs to the connection.
    const QUuid device = added.last().at(1).toUuid();
    OXT_TRY_VERIFY_WITH_TIMEOUT(itemsOf(widget, m_connection->guid(), device), WaitMs);
    SDeviceGraphicsItems *items = itemsOf(widget, m_connection->guid(), device);
    // The marker is compared with the location the service returned, which carries the dialog's
    // rounding, so an exact comparison is possible.
    const QPointF location = mirroredLocation(m_connection, device);
    QVERIFY(qAbs(location.x() - expected.x()) < 1e-5);
    QCOMPARE(items->positionItem->pos(), map->coordinateToScene(location));
    QCOMPARE(items->positionItem->scene(), static_cast<QGraphicsScene *>(widget.scene()));
    // The card stands beside its marker, up and to the right.
    QCOMPARE(items->deviceItem->pos(), map->coordinateToScene(location) + QPointF(30, -30));
}

// A simulated instrument polled by the service reports its brigade code;
// the card follows with the code's text.
void tst_GraphicsWidget::instrumentBrigadeCodeRenamesTheCard()
{
    SInstrument instrument;
    // Port 0 lets the system choose a free port, which is then read back for the device's
    // settings. The instrument listens before the device is added, so the first poll already finds
    // it.
    QVERIFY(instrument.link.listen(QHostAddress::LocalHost, 0));
    CGraphicsWidget widget;
    // The device starts with a blank code and would have no card otherwise, and the case is about
    // an existing card being renamed.
    widget.slotActionShowHideDevices(true);
    const QUuid device = addDevice(m_connection, DeviceTypeKvt80Model14, QStringLiteral(" "), {},
                                   polledOn(instrument.link.port()));
    OXT_TRY_VERIFY_WITH_TIMEOUT(itemsOf(widget, m_connection->guid(), device), WaitMs);
    CDeviceGraphicsItem *card = itemsOf(widget, m_connection->guid(), device)->deviceItem;
    // The blank code gives way to the 123 set in SInstrument. The wait has the longer bound, since
    // the first poll reads more than later ones.
    OXT_TRY_COMPARE_WITH_TIMEOUT(card->brigadeName, QStringLiteral("<123>"), FirstPollMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(card->active, WaitMs);
    // The device goes before the instrument, which is destroyed at the end of the case, so the
    // service is not left polling a closed port.
    send(m_connection, createDeleteDeviceMessage({device}));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!itemsOf(widget, m_connection->guid(), device), WaitMs);
}

// A device added without a brigade code (as from the instrument dock) has
// no card while hidden devices are not shown; the card comes as soon as
// the service's poll reads the instrument's code.
void tst_GraphicsWidget::deviceGetsItsCardOnceItsBrigadeIsKnown()
{
    // The instrument listens only once the card's absence is seen: the
    // service polls the device as soon as it is added, and an instrument
    // already listening could give its code before the test looks.
    SInstrument instrument;
    // The device's settings need the port before anything listens on it, so port 0 will not do
    // here; the port is reserved first and opened further down.
    const quint16 port = OXTTest::reservedPort();
    QVERIFY(port != 0);
    CGraphicsWidget widget;
    widget.resize(800, 600);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget, OXTTest::kHangMs));
    const QUuid device = addDevice(m_connection, DeviceTypeKvt80Model14, QStringLiteral(" "), {},
                                   polledOn(port));
    QVERIFY(!device.isNull());
    // Checked with no wait: the device is in the mirror by now, and with nothing listening its
    // code cannot have arrived.
    QVERIFY(!itemsOf(widget, m_connection->guid(), device));
    // From here on a poll can succeed. The code reaches the mirror, and the card has to be created
    // by that change, not by an add signal.
    QVERIFY(instrument.link.listen(QHostAddress::LocalHost, port));
    OXT_TRY_VERIFY_WITH_TIMEOUT(itemsOf(widget, m_connection->guid(), device), FirstPollMs);
    CDeviceGraphicsItem *card = itemsOf(widget, m_connection->guid(), device)->deviceItem;
    QCOMPARE(card->brigadeName, QStringLiteral("<123>"));
    // A card created late must also be put into the scene, not just into the widget's record.
    QCOMPARE(card->scene(), static_cast<QGraphicsScene *>(widget.scene()));
    send(m_connection, createDeleteDeviceMessage({device}));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!itemsOf(widget, m_connection->guid(), device), WaitMs);
}

// The instrument's channel with its decimals, a value that ends in a 0: the
// card's tooltip writes it as the instrument records it, "3.10" and "29.0",
// as the devices tab's chips do.
void tst_GraphicsWidget::cardTooltipWritesTheInstrumentsDecimals_data()
{
    // The channel text holds name and unit, parted by a comma. The expected text has as many
    // decimals as the channel records, so 3.1 with 2 decimals is "3.10" and 60 with none has no
    // point.
    QTest::addColumn<QString>("channel");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("waveform");
    QTest::addColumn<QString>("shown");
    QTest::newRow("manifold pressure, 2 decimals") << "Pressure, MPa" << 2 << "constant:3.1" << "3.10";
    QTest::newRow("hook weight, 1 decimal") << "Weight, t" << 1 << "constant:29" << "29.0";
    QTest::newRow("rotor speed, no decimals") << "Speed, rpm" << 0 << "constant:60" << "60";
}

void tst_GraphicsWidget::cardTooltipWritesTheInstrumentsDecimals()
{
    QFETCH(QString, channel);
    QFETCH(int, decimals);
    QFETCH(QString, waveform);
    QFETCH(QString, shown);
    SInstrument instrument;
    OXTSim::SSimChannel recorded;
    recorded.text = channel;
    recorded.code = 1;
    recorded.point = quint8(decimals);
    // Turns text such as "constant:3.1" into the waveform; a text that cannot be read fails here
    // and not later as a missing value.
    QVERIFY(OXTSim::SSimWaveform::fromText(waveform, recorded.waveform));
    // Replaces the model's channels, so that the tooltip's value can come from this one alone.
    instrument.model.channels = {recorded};
    QVERIFY(instrument.link.listen(QHostAddress::LocalHost, 0));
    CGraphicsWidget widget;
    widget.slotActionShowHideDevices(true);
    const QUuid device = addDevice(m_connection, DeviceTypeKvt80Model14, QStringLiteral("123"), {},
                                   polledOn(instrument.link.port()));
    OXT_TRY_VERIFY_WITH_TIMEOUT(itemsOf(widget, m_connection->guid(), device), WaitMs);
    CDeviceGraphicsItem *card = itemsOf(widget, m_connection->guid(), device)->deviceItem;
    // The tooltip has name and unit apart, so only the part before the comma is looked for:
    // "Pressure" from "Pressure, MPa".
    const QString name = channel.section(QLatin1Char(','), 0, 0);
    OXT_TRY_VERIFY_WITH_TIMEOUT(card->identificationText().contains(QStringLiteral("<td>%1").arg(name)), FirstPollMs);
    // The closing tags are part of the text searched for, so the whole cell has to match: a cell
    // with "3.1" does not pass for "3.10".
    OXT_TRY_VERIFY2_WITH_TIMEOUT(card->identificationText().contains(QStringLiteral("<td>%1</td></tr>").arg(shown)),
                                 qPrintable(card->identificationText()), FirstPollMs);
    send(m_connection, createDeleteDeviceMessage({device}));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!itemsOf(widget, m_connection->guid(), device), WaitMs);
}

// A background picture chosen in "Graphics settings..." is drawn at once,
// and a view that shows none of the cards is brought to them.
void tst_GraphicsWidget::newPictureShowsWithTheCardsInView()
{
    QTemporaryDir folder;
    const QString picturePath = folder.filePath(QStringLiteral("red.png"));
    // One plain colour, saved as PNG without loss, so a single pixel of the view can be compared
    // exactly, however the picture is stretched.
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    QVERIFY(red.save(picturePath));
    CGraphicsWidget widget;
    // Smaller than the map, so that the view can look away from the card.
    widget.resize(300, 240);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget, OXTTest::kHangMs));
    const QUuid device = addDevice(m_connection, DeviceTypeKvt80Model14, QStringLiteral("12"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(itemsOf(widget, m_connection->guid(), device), WaitMs);
    CDeviceGraphicsItem *card = itemsOf(widget, m_connection->guid(), device)->deviceItem;
    // The view far from the card, at the other corner of the map.
    const QRectF scene = widget.scene()->sceneRect();
    // Picks the corner on the side away from the card. centerOn stops at the scene's edge, so the
    // view ends in that corner.
    const QPointF far = card->sceneBoundingRect().center().x() < scene.center().x() ? scene.bottomRight()
                                                                                   : scene.topLeft();
    widget.view()->centerOn(far);
    const auto visible = [&]() {
        return widget.view()->mapToScene(widget.view()->viewport()->rect()).boundingRect();
    };
    // Without this the wait further down would prove nothing, as the card might have been in view
    // all along.
    QVERIFY(!visible().intersects(card->sceneBoundingRect()));

    // Arranged before the action is triggered, since the settings dialog is modal and the action
    // returns only when it has closed.
    OXTTest::whenShown<CFormGraphicsWidgetSettings>([&](CFormGraphicsWidgetSettings *dialog) {
        dialog->findChild<QRadioButton *>(QStringLiteral("radioButtonSimpleType"))->setChecked(true);
        dialog->findChild<QLineEdit *>(QStringLiteral("lineEditBackgroundPixmap"))->setText(picturePath);
        dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->click();
    });
    widget.actions().at(0)->trigger();
    QCOMPARE(CGraphicsSingleton::instance()->simplePixmapPath(), picturePath);
    OXT_TRY_VERIFY_WITH_TIMEOUT(visible().intersects(card->sceneBoundingRect()), WaitMs);
    // The picture stands behind the cards, where the view shows no card.
    const QImage shown = widget.view()->viewport()->grab().toImage();
    // A point near the viewport's corner. It must be free of items, which the next check makes
    // sure of, or the colour could be that of a card.
    const QPoint corner(3, 3);
    QVERIFY(!widget.view()->itemAt(corner));
    QCOMPARE(QColor(shown.pixel(corner)), QColor(255, 0, 0));
}

// The Russian program's web map says in Russian that it has no tile source.
void tst_GraphicsWidget::webMapNoticeInTheProgramsLanguage()
{
    QTranslator russian;
    QVERIFY(russian.load(QStringLiteral("oxtmanager_ru"), OXTTest::builtTranslationsFolder()));
    // Installed before the widget is built, so that texts it translates when it is created or when
    // it loads the page are already Russian.
    QCoreApplication::installTranslator(&russian);
    // Runs on an early return from a failed check as well, so later cases do not meet Russian
    // texts. Declared after the translator, it runs before the translator is destroyed.
    const auto removeTranslator = qScopeGuard([&russian] { QCoreApplication::removeTranslator(&russian); });
    CGraphicsWidget widget;
    widget.resize(900, 700);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget, OXTTest::kHangMs));
    OXTTest::whenShown<CFormGraphicsWidgetSettings>([](CFormGraphicsWidgetSettings *dialog) {
        dialog->findChild<QRadioButton *>(QStringLiteral("radioButtonGeoServiceType"))->setChecked(true);
        dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->click();
    });
    widget.actions().at(0)->trigger();
    QVERIFY(widget.webView());
    // The web view exists as soon as the dialog closes, but its page loads in the background; the
    // notice is meaningful only once the page reports itself initialised.
    OXT_TRY_VERIFY_WITH_TIMEOUT(pageState(widget).value(QStringLiteral("initialized")).toBool(), WaitMs);
    QCOMPARE(pageState(widget).value(QStringLiteral("notice")).toString(),
             QStringLiteral("Карта недоступна: источник фрагментов карты не задан."));
    // Back to the simple map, as the other cases expect.
    OXTTest::whenShown<CFormGraphicsWidgetSettings>([](CFormGraphicsWidgetSettings *dialog) {
        dialog->findChild<QRadioButton *>(QStringLiteral("radioButtonSimpleType"))->setChecked(true);
        dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->click();
    });
    widget.actions().at(0)->trigger();
}

// "Graphics settings..." switches to the web map: the page beside the
// program is loaded under the transparent view and initialised with the
// web map's zoom and centre; without a tile source it says so. Back on the
// simple map the page goes and the view is opaque again.
void tst_GraphicsWidget::settingsSwitchTheMapKindAndThePage()
{
    QVERIFY(QFile::exists(CGraphicsWidget::geoServicePagePath()));
    CGraphicsWidget widget;
    widget.resize(900, 700);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget, OXTTest::kHangMs));
    QVERIFY(!widget.webView());

    // Only arranges the answer, so each call must come before its trigger. The inner function
    // copies the two pointers because it runs after this one has returned; they point to string
    // literals, which stay valid. A null mapTypeButton leaves the page's map type as it is.
    const auto chooseInSettings = [](const char *typeButton, const char *mapTypeButton) {
        OXTTest::whenShown<CFormGraphicsWidgetSettings>([=](CFormGraphicsWidgetSettings *dialog) {
            dialog->findChild<QRadioButton *>(QLatin1String(typeButton))->setChecked(true);
            if (mapTypeButton)
                dialog->findChild<QRadioButton *>(QLatin1String(mapTypeButton))->setChecked(true);
            dialog->findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->click();
        });
    };
    chooseInSettings("radioButtonGeoServiceType", "radioButtonHybrid");
    widget.actions().at(0)->trigger();
    QVERIFY(CGraphicsSingleton::instance()->isGeoServiceType());
    QVERIFY(widget.webView());
    QCOMPARE(widget.view()->styleSheet(), QStringLiteral("background: transparent"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(pageState(widget).value(QStringLiteral("initialized")).toBool(), WaitMs);
    // A snapshot: it does not follow the page and is read again after the pan and the zoom below.
    QJsonObject page = pageState(widget);
    QCOMPARE(page.value(QStringLiteral("zoom")).toInt(), 4);
    QCOMPARE(page.value(QStringLiteral("mapType")).toInt(), int(Hybrid));
    QCOMPARE(page.value(QStringLiteral("notice")).toString(), QStringLiteral("The map is unavailable: no tile source is set."));
    // The expected centre is worked out from the view: viewport middle to scene, scene to world,
    // world to longitude and latitude. It shows that the transparent view and the page below it
    // look at the same place.
    const QPointF centre = mercatorToGeo(CGraphicsSingleton::instance()->sceneToWorld(
        widget.view()->mapToScene(widget.view()->viewport()->rect()).boundingRect().center()));
    QVERIFY(qAbs(page.value(QStringLiteral("longitude")).toDouble() - centre.x()) < 1e-3);
    QVERIFY(qAbs(page.value(QStringLiteral("latitude")).toDouble() - centre.y()) < 1e-3);

    // Panning with the mouse and a zoom step reach the page.
    QWidget *viewport = widget.view()->viewport();
    const QPoint start(400, 300);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    // Four moves of 20 pixels to the left, 80 in all, each with the button held, so the view pans
    // and passes the movement on.
    for (int step = 1; step <= 4; ++step) {
        QMouseEvent move(QEvent::MouseMove, start + QPoint(-20 * step, 0), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, start + QPoint(-80, 0));
    // A delta of 120 is one step in, which takes the web map from 4 to 5. The page is asked
    // straight away, because its functions are called directly and not over the network.
    widget.view()->zoomAt(QPoint(400, 300), 120);
    page = pageState(widget);
    // The page keeps a list of the calls made to it, which shows that it was moved by calls and
    // not loaded anew.
    const QJsonArray calls = page.value(QStringLiteral("calls")).toArray();
    QVERIFY2(calls.contains(QStringLiteral("panBy")), qPrintable(QJsonDocument(calls).toJson()));
    QVERIFY(calls.contains(QStringLiteral("setZoom")));
    QCOMPARE(page.value(QStringLiteral("zoom")).toInt(), 5);

    chooseInSettings("radioButtonGeoServiceType", "radioButtonSatellite");
    widget.actions().at(0)->trigger();
    // The page was already loaded, so a change of map type reaches it at once and needs no wait.
    QCOMPARE(pageState(widget).value(QStringLiteral("mapType")).toInt(), int(Satellite));

    chooseInSettings("radioButtonSimpleType", nullptr);
    widget.actions().at(0)->trigger();
    QVERIFY(!widget.webView());
    QCOMPARE(widget.view()->styleSheet(), QString());

    // Back to the web map: a new page, initialised with the stored zoom 5.
    chooseInSettings("radioButtonGeoServiceType", nullptr);
    widget.actions().at(0)->trigger();
    QVERIFY(widget.webView());
    OXT_TRY_VERIFY_WITH_TIMEOUT(pageState(widget).value(QStringLiteral("initialized")).toBool(), WaitMs);
    QCOMPARE(pageState(widget).value(QStringLiteral("zoom")).toInt(), 5);
    // A single call on record means that this is a new page: the old one had panBy and setZoom in
    // its list too.
    QCOMPARE(pageState(widget).value(QStringLiteral("calls")).toArray().size(), 1);
}

// With a tile source set, the page draws tiles from it (here local files).
void tst_GraphicsWidget::pageShowsTilesFromTheSource()
{
    const QString tile = m_appData.filePath(QStringLiteral("tile.png"));
    // One tile of 256 by 256 serves for the whole map.
    QPixmap pixmap(256, 256);
    pixmap.fill(Qt::cyan);
    QVERIFY(pixmap.save(tile, "PNG"));
    const QString settingsPath =
        OXTPlatform::joinPath(OXTPlatform::managerFolder(QStringLiteral("ManagerSettings")), QStringLiteral("GeoService"));
    {
        // The block closes the settings object, and its destructor writes the file before the
        // widget's code reads the tile source from the same path.
        QSettings settings(settingsPath, QSettings::IniFormat);
        // The placeholders stand after the question mark, in the query of the address. A local
        // file is found by its path alone, so each tile leads to the same picture.
        settings.setValue(QStringLiteral("GeoService/TileSource"), QUrl::fromLocalFile(tile).toString() + QStringLiteral("?{z}/{x}/{y}/{type}"));
    }
    QVERIFY(CGraphicsWidget::geoServiceTileSource().startsWith(QStringLiteral("file://")));
    // Set before the widget is built, so the web page is there from the start and no settings
    // dialog is needed.
    CGraphicsSingleton::instance()->setCurrentType(GeoServiceType);
    CGraphicsWidget widget;
    widget.resize(900, 700);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget, OXTTest::kHangMs));
    OXT_TRY_VERIFY_WITH_TIMEOUT(pageState(widget).value(QStringLiteral("initialized")).toBool(), WaitMs);
    const QJsonObject page = pageState(widget);
    QVERIFY(page.value(QStringLiteral("tiles")).toInt() > 0);
    QCOMPARE(page.value(QStringLiteral("notice")).toString(), QString());
    // The tile source is taken away again, as other cases expect the web map without one.
    QFile::remove(settingsPath);
}

// Screenshots for a look: OXT_MAP_TAB_SCREENSHOT=<folder>.
void tst_GraphicsWidget::look()
{
    const QString folder = qEnvironmentVariable("OXT_MAP_TAB_SCREENSHOT");
    // Skipped in a normal run: the case saves pictures for a person to look at and compares
    // nothing.
    if (folder.isEmpty())
        QSKIP("set OXT_MAP_TAB_SCREENSHOT to a folder to save the screenshots");
    // OXT_MAP_TAB_TRANSLATIONS names a folder with oxtmanager_ru.qm for a Russian look.
    QTranslator russian;
    const QString translations = qEnvironmentVariable("OXT_MAP_TAB_TRANSLATIONS");
    if (!translations.isEmpty()) {
        // The translator is a local of this case, and QTranslator removes itself from the
        // application when destroyed.
        QVERIFY(russian.load(QStringLiteral("oxtmanager_ru"), translations));
        QCoreApplication::installTranslator(&russian);
    }
    // Three at Khanty-Mansiysk, Surgut and Nizhnevartovsk, three without a place.
    const QList<QPointF> places{{69.019, 61.0042}, {73.3962, 61.254}, {76.5697, 60.9398}};
    // Odd numbers are model 14 and even ones model 7, with the codes 11 to 66. The first three get
    // the places above; the others get a null point, which stands for no place.
    for (int i = 1; i <= 6; ++i)
        addDevice(m_connection, i % 2 ? DeviceTypeKvt80Model14 : DeviceTypeKvt80Model7,
                  QStringLiteral("%1").arg(i * 11), i <= 3 ? places.at(i - 1) : QPointF());
    // The first view of the simple map, about as large as in the maximised
    // main window: the placed cards on their towns, the others inside the view.
    {
        CGraphicsWidget simple;
        simple.resize(1350, 860);
        simple.show();
        QVERIFY(QTest::qWaitForWindowExposed(&simple, OXTTest::kHangMs));
        // Gives the cards and the view time to settle and paint before the picture is taken.
        QTest::qWait(300);
        simple.grab().save(folder + QStringLiteral("/map-simple.png"));
    }
    // The simple widget is gone by now, so kind and zoom change while no widget is showing the
    // map.
    CGraphicsSingleton::instance()->setCurrentType(CoordinateType);
    CGraphicsSingleton::instance()->setZoom(6);
    CGraphicsWidget widget;
    widget.resize(1400, 900);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget, OXTTest::kHangMs));
    widget.view()->centerOn(CGraphicsSingleton::instance()->coordinateToScene(QPointF(72, 61)));
    // The question that slotActionRedrawItems asks is modal, so its answer has to be waiting
    // before the call.
    OXTTest::whenShown<QMessageBox>([](QMessageBox *box) { box->buttons().first()->click(); });
    widget.slotActionRedrawItems();
    QTest::qWait(300);
    widget.grab().save(folder + QStringLiteral("/map-tab.png"));

    QWidget *viewport = widget.view()->viewport();
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, QPoint(700, 450));
    QTest::qWait(300);
    // Saved only if the menu did open; at this point of the view there may be a card instead of
    // empty map.
    if (widget.mapMenu()->isVisible())
        widget.mapMenu()->grab().save(folder + QStringLiteral("/map-menu.png"));
    widget.mapMenu()->close();
    // The first card in GUID order, so which of the six it is changes from run to run.
    CDeviceGraphicsItem *card = widget.connectionItems().value(m_connection->guid())->items.first()->deviceItem;
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier,
                      widget.view()->mapFromScene(card->mapToScene(card->boundingRect().center())));
    QTest::qWait(300);
    if (widget.deviceMenu()->isVisible())
        widget.deviceMenu()->grab().save(folder + QStringLiteral("/map-device-menu.png"));
    widget.deviceMenu()->close();

    // The picture is built in a function called on the spot and handed over before the settings
    // dialog is created, so the dialog finds it in the singleton.
    CGraphicsSingleton::instance()->addCoordinatePixmap([] {
        auto *pixmap = new COXTCoordinatePixmap;
        pixmap->setPixmapPath(QStringLiteral(":/OXTManager/Images/mapRussia.jpg"));
        pixmap->setLeft(19.5);
        pixmap->setTop(77.5);
        pixmap->setRight(180);
        pixmap->setBottom(41.2);
        return pixmap;
    }());
    CFormGraphicsWidgetSettings settings(&widget, Qt::WindowCloseButtonHint);
    // Opened with show and not exec, so the case runs on and can take pictures and change tabs
    // while the dialog is open.
    settings.show();
    QTest::qWait(300);
    settings.grab().save(folder + QStringLiteral("/map-settings.png"));
    QTabWidget *tabs = settings.findChild<QTabWidget *>(QStringLiteral("tabWidgetGraphicsTypes"));
    tabs->setCurrentIndex(1);
    QTest::qWait(200);
    settings.grab().save(folder + QStringLiteral("/map-settings-coordinate.png"));
    // Closes the dialog without accepting it, as the pictures are all that is wanted.
    settings.reject();
    CFormAddChangeCoordinatePixmap picture(&widget, Qt::WindowCloseButtonHint);
    // The dialog is filled through its setters with the same picture and borders as above, as if
    // that entry had been opened for a change.
    picture.setWindowTitle(QStringLiteral("Change pixmap"));
    picture.setPixmapPath(QStringLiteral(":/OXTManager/Images/mapRussia.jpg"));
    picture.setLeft(19.5);
    picture.setTop(77.5);
    picture.setRight(180);
    picture.setBottom(41.2);
    picture.show();
    QTest::qWait(300);
    picture.grab().save(folder + QStringLiteral("/map-picture.png"));
}

QTEST_MAIN(tst_GraphicsWidget)
#include "tst_graphicswidget.moc"
