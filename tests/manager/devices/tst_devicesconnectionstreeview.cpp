/*
 * Checks a tree view that draws a device's channels as a strip of chips with scroll buttons, first
 * through its static layout function, then through a view shown on screen. The view tests share
 * one service, one connection and one device made at the start, and buildModel() puts a new view,
 * source model and proxy around them. A paint leaves the chip and button shapes in the channels
 * item under the draw info role, so a test repaints, reads them with drawInfo() and aims its mouse
 * events at them. HTML cells are compared pixel by pixel with a plain text document. Pictures are
 * saved when environment variables name a file for them.
 */
#include <QHeaderView>
#include <QPaintEngine>
#include <QPainter>
#include <QTextDocument>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>

#include "hangbound.h"
#include "adminconnection.h"

#include "clientconnection.h"
#include "connectionholder.h"
#include "devices/devicesconnectionstreeview.h"
#include "devices/htmlstringfabric.h"
#include "devices/signaling.h"
#include "model/channel.h"
#include "widgets/htmlitemdelegate.h"
#include "mirrorlocker.h"
#include "model/device.h"
#include "model/messagefactory.h"
#include "model/stuff.h"
#include "model/system.h"
#include "passwordprotector.h"
#include "serviceprocess.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"
#include "widgets/channelsitemdelegate.h"
#include "widgets/deviceconnectionssortfilterproxymodel.h"

using namespace OXTCore;
using namespace OXTGui;
using OXTClient::CMirrorLocker;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using Delegate = CChannelsItemDelegate;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kW = 50; // chip width in the layout tables
// Text height handed to the layout. The caption and value bands are both this tall, and the value
// band starts int(14 * 1.25 + 2) = 19 pixels below the chip's top.
constexpr int kFh = 14;

// Makes n channels whose texts follow from their place in the list, so a test can tell from a
// caption or a value which channel it sees: place 2 gives the symbol "C2" and the value 2 * 1.5 =
// "3.0".
Delegate::SChannelInfoList channelList(int n)
{
    Delegate::SChannelInfoList list;
    for (int i = 0; i < n; ++i) {
        Delegate::SChannelInfo info;
        // Codes start at 1 while places start at 0. The tool tip callback in buildModel()
        // subtracts the 1 again, so both have to change together.
        info.code = quint16(i + 1);
        info.name = QStringLiteral("Channel %1").arg(i);
        // Odd places have no symbol, which lets the tests see a caption fall back to the name.
        info.symbol = i % 2 == 0 ? QStringLiteral("C%1").arg(i) : QString();
        info.value = QString::number(i * 1.5, 'f', 1);
        // A single red channel at place 1 shows that colours reach the right cells; in a list of
        // two it is the last one.
        info.color = i == 1 ? QColor(Qt::red) : QColor(Qt::transparent);
        list.append(info);
    }
    return list;
}

// What the view shows as a tool tip at that point: the text it asks the
// model for after a help event, as the pointer resting there brings.
QString toolTipAt(QWidget *viewport, const QModelIndex &cell, const QPoint &position)
{
    // sendEvent() delivers the event before it returns, so the event can live on the stack and the
    // text read next is the answer to this position.
    QHelpEvent event(QEvent::ToolTip, position, viewport->mapToGlobal(position));
    QApplication::sendEvent(viewport, &event);
    return cell.data(Qt::ToolTipRole).toString();
}

// A move with no button held, as mouse tracking delivers it.
void hover(QWidget *viewport, const QPoint &position)
{
    QMouseEvent event(QEvent::MouseMove, position, viewport->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

// A paint device that keeps the texts painted on it, where they start on the
// device and in which font, and draws nothing else: what a clip would hide
// of a text is still seen here.
class CTextCatcher : public QPaintDevice
{
public:
    // One text item as the painter handed it over: its baseline start in device coordinates, and
    // the font needed to measure its width afterwards.
    struct SText
    {
        QPointF at;
        QString text;
        QFont font;
    };

    explicit CTextCatcher(const QSize &size) : m_size(size) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    // Refers to the list inside the engine, so it is valid for as long as the catcher lives and
    // grows with further painting.
    const QList<SText> &texts() const { return m_engine.texts; }

protected:
    // Answers the painter's questions about size and resolution. A fixed 96 dots per inch keeps
    // font sizes apart from those of a real screen, and the millimetres follow from it: 960 pixels
    // are 960 * 254 / 960 = 254 mm.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        // Qt asks for this ratio as a scaled integer; the bare scale factor stands for a ratio of
        // 1, in agreement with the case above.
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 96; // the dots per inch, logical and physical
        }
    }

private:
    // Receives the painter's primitives. Shapes and pixmaps are dropped by empty overrides, and
    // texts are appended to a list after mapping them with the transform last reported.
    class CEngine : public QPaintEngine
    {
    public:
        // With all features claimed, the painter leaves transforming to the engine instead of
        // emulating it, so text positions arrive untransformed and have to be mapped in
        // drawTextItem().
        CEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        // The painter counts as active only if this returns true; with false it would draw nothing
        // and no text would be caught.
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &state) override
        {
            // The state holds a meaningful transform only when its dirty flag is set. Keeping the
            // last one matters because many texts may follow a single change.
            if (state.state() & QPaintEngine::DirtyTransform)
                m_transform = state.transform();
        }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        void drawRects(const QRectF *, int) override {}
        void drawLines(const QLineF *, int) override {}
        void drawTextItem(const QPointF &at, const QTextItem &item) override
        {
            // The position is relative to the painter's current origin. Mapping it gives device
            // coordinates, which can be compared with the cell rectangles of the draw info.
            texts.append({m_transform.map(at), item.text(), item.font()});
        }
        Type type() const override { return QPaintEngine::User; }

        QList<SText> texts;

    private:
        QTransform m_transform;
    };

    QSize m_size;
    // paintEngine() is const in the base class yet must return a pointer that can be painted
    // through, hence mutable.
    mutable CEngine m_engine;
};

} // namespace

// The devices tree's channels rows: chip layout and scroll buttons as tables,
// and the view as the operator uses it, over a real logged-in connection.
class tst_DevicesConnectionsTreeView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void layout_data();
    void layout();
    void layoutOfCells();
    void scrollingWalksTheStrip();

    void rightButtonScrollsByOneChannel();
    void hoverSetsTheChipToolTip();
    void longNamesStayInsideTheirChips_data();
    void longNamesStayInsideTheirChips();
    void doubleClickOpensTheTrend();
    void otherRowsAreTheTreeViewsOwn();
    void htmlCellsDrawAsAPlainDocument_data();
    void htmlCellsDrawAsAPlainDocument();
    void screenshot();

private:
    QUuid addDevice();
    void buildModel(int channels, const QStringList &names = {});
    QModelIndex channelsIndex() const;
    Delegate::SChannelsDrawInfo drawInfo() const;
    // In viewport coordinates, as visualRect() gives them, so it fits viewport grabs and mouse
    // positions directly.
    QRect channelsRect() const;

    QTemporaryDir m_appData;
    CServiceProcess *m_service = nullptr;
    // Made once for all the tests. The model items refer to it by its guid, which is how the
    // view's rows are tied to a connection.
    CClientConnection *m_connection = nullptr;
    QUuid m_device;
    // The view is the parent of both the model and the proxy: deleting m_view deletes them too,
    // and these pointers must not be used until they are set again.
    QStandardItemModel *m_model = nullptr;
    CDeviceConnectionsSortFilterProxyModel *m_proxy = nullptr;
    // Null until a test builds a view, then replaced by each build and deleted in
    // cleanupTestCase(). Code that may run before any build has to check it.
    CDevicesConnectionsTreeView *m_view = nullptr;
};

// Brings up what the view tests share. The environment is changed first, then the service started,
// then the connection made, as each later step depends on the ones before it. A service that does
// not start fails the test with its log as the message.
void tst_DevicesConnectionsTreeView::initTestCase()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
    OXTClient::forgetPasswordKeys();
    m_service = new CServiceProcess;
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    m_connection = connectAsAdministrator(*m_service, QStringLiteral("Tree"), kWaitMs);
    QVERIFY(m_connection);
    m_device = addDevice();
    QVERIFY(!m_device.isNull());
    // Switches on the channels row in the front record of the one device that buildModel() puts
    // into its rows. Both the record and its graphics state are checked before use, as either
    // pointer may be null.
    COXTFrontDevice *record = frontSystemOf(m_connection)->frontDevice(m_device);
    QVERIFY(record && record->graphicsState());
    record->graphicsState()->setShowChannelsRow(true);
}

// Takes things down in the reverse of their making: the view whose items refer to the connection,
// then the connection holder, and the service last, so that it still runs while the connections
// go.
void tst_DevicesConnectionsTreeView::cleanupTestCase()
{
    delete m_view;
    m_view = nullptr;
    CClientConnectionHolder::destroyInstance();
    // delete accepts null but a method call does not, so stop() needs this check.
    if (m_service)
        m_service->stop();
    delete m_service;
}

QUuid tst_DevicesConnectionsTreeView::addDevice()
{
    return addDeviceThroughService(m_connection, DeviceTypeKvt80Model7, kWaitMs);
}

// One device row and its channels row, as the devices tab builds them.
void tst_DevicesConnectionsTreeView::buildModel(int channels, const QStringList &names)
{
    // Builds row 0 for the device and row 1 for its channels, shows them in a new view and waits
    // until the window is exposed. Given names replace the generated ones from the start of the
    // list; names beyond the number of channels are ignored.
    Delegate::SChannelInfoList list = channelList(channels);
    for (int i = 0; i < names.size() && i < list.size(); ++i) {
        list[i].name = names.at(i);
        // A caption prefers the symbol, so it is cleared to make the given name the text shown on
        // the chip.
        list[i].symbol.clear();
    }
    // Frees the previous model, proxy and delegate along with the view, being its children.
    // Indexes and item pointers a test took earlier are invalid from here on.
    delete m_view;
    m_view = new CDevicesConnectionsTreeView;
    // The tab makes the text from the device; here the chip's name or its
    // place in the list tells which chip was asked for.
    m_view->setChannelToolTip([names](const QModelIndex &, const Delegate::SChannelInfo &channel) {
        const int place = channel.code - 1;
        return place < names.size() ? names.at(place) : QStringLiteral("tip %1").arg(place);
    });
    m_model = new QStandardItemModel(m_view);
    m_proxy = new CDeviceConnectionsSortFilterProxyModel(m_view);
    // Marks an item with the connection and the device it belongs to. It reads the roles through
    // m_proxy, so the proxy has to exist before the first call.
    const auto guidItem = [&](const QString &text) {
        auto *item = new QStandardItem(text);
        item->setData(m_connection->guid(), m_proxy->connectionGuidRole);
        item->setData(m_device, m_proxy->deviceGuidRole);
        return item;
    };
    m_model->appendRow({guidItem(QStringLiteral("Rig 7")), new QStandardItem(QStringLiteral("North"))});
    QStandardItem *channelsItem = guidItem(QString());
    // The whole channel list travels as one value under the display role, and the channels
    // delegate set below is the one for its column.
    channelsItem->setData(QVariant::fromValue(list), Qt::DisplayRole);
    m_model->appendRow({channelsItem, new QStandardItem});
    m_proxy->setSourceModel(m_model);
    m_view->setModel(m_proxy);
    m_view->setItemDelegateForColumn(0, new Delegate(m_view));
    // The view looks up the index of row 1 at once, so this has to come after setModel(), with the
    // row already in the model.
    m_view->setFirstColumnSpanned(1, QModelIndex(), true);
    m_view->resize(600, 300);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view, kWaitMs));
}

QModelIndex tst_DevicesConnectionsTreeView::channelsIndex() const
{
    // An index of the proxy, since that is the model the view knows. The tests take row 1 to be
    // the channels row in both the proxy and the source model.
    return m_proxy->index(1, 0);
}

Delegate::SChannelsDrawInfo tst_DevicesConnectionsTreeView::drawInfo() const
{
    // Reads what the last paint or click stored in the source model. The result is a copy, so a
    // test has to call this again after each event or repaint. Where nothing is stored it is a
    // default-constructed value.
    return m_model->index(1, 0).data(m_proxy->drawInfoRole).value<Delegate::SChannelsDrawInfo>();
}

QRect tst_DevicesConnectionsTreeView::channelsRect() const
{
    return m_view->visualRect(channelsIndex());
}

void tst_DevicesConnectionsTreeView::layout_data()
{
    // The columns "first", "last" and "pressed" are what the layout is given, and the "After"
    // columns what it must turn them into. "pressed" is 0 for none, 1 for the left button and 2
    // for the right one.
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("pressed");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("firstAfter");
    QTest::addColumn<int>("lastAfter");
    QTest::addColumn<bool>("left");
    QTest::addColumn<bool>("right");
    // Row height 36: buttons are 10 wide. Each chip takes 52 with its gap.
    QTest::newRow("empty") << 0 << 300 << 0 << 0 << 0 << 0 << -1 << false << false;
    // Four chips take 4 * 52 = 208 pixels and 4 more for the margins, 212 in all. As everything
    // fits, the run goes back to 0..3 although the right button was pressed with 2..3 showing.
    QTest::newRow("fits, whatever was pressed") << 4 << 212 << 2 << 2 << 3 << 0 << 3 << false << false;
    // The limit itself: 5 * 52 + 4 = 264.
    QTest::newRow("fits exactly") << 5 << 264 << 0 << 0 << 0 << 0 << 4 << false << false;
    // With one pixel less the right button appears, and the room it takes costs a whole chip: four
    // remain, 0 to 3.
    QTest::newRow("one short: right button") << 5 << 263 << 0 << 0 << 0 << 0 << 3 << false << true;
    QTest::newRow("from the start") << 10 << 300 << 0 << 0 << 0 << 0 << 4 << false << true;
    // After a left press the first channel is kept and the last one computed: five chips from 3
    // end at 7.
    QTest::newRow("left pressed, in the middle") << 10 << 300 << 1 << 3 << 7 << 3 << 7 << true << true;
    // After a right press the last channel is kept and the first one computed: five chips ending
    // at 9 start at 5, so the given 4 is replaced. No channel follows 9, hence no right button.
    QTest::newRow("right pressed to the end") << 10 << 300 << 2 << 4 << 9 << 5 << 9 << true << false;
    // The same with channels left on both sides: the last stays 6, the first moves from 1 to 2,
    // and both buttons show.
    QTest::newRow("right pressed, in the middle") << 10 << 300 << 2 << 1 << 6 << 2 << 6 << true << true;
}

void tst_DevicesConnectionsTreeView::layout()
{
    QFETCH(int, channels);
    QFETCH(int, width);
    QFETCH(int, pressed);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, firstAfter);
    QFETCH(int, lastAfter);
    QFETCH(bool, left);
    QFETCH(bool, right);
    // The draw info goes both ways: the pressed button and the old run go in, and the new run, the
    // button shapes and the cells come out of the same object.
    Delegate::SChannelsDrawInfo info;
    info.pressedButton = pressed;
    info.firstChannel = first;
    info.lastChannel = last;
    CDevicesConnectionsTreeView::layoutChannelsRow(info, channelList(channels), QRect(0, 0, width, 36), kW, kFh);
    QCOMPARE(info.firstChannel, firstAfter);
    QCOMPARE(info.lastChannel, lastAfter);
    // A button that is not needed is an empty path, which is how the drawing info says there is
    // nothing to scroll on that side.
    QCOMPARE(!info.leftButton.isEmpty(), left);
    QCOMPARE(!info.rightButton.isEmpty(), right);
    // The run includes both ends, so 3..7 is five cells, and 0..-1 of the empty list gives none.
    QCOMPARE(info.channelCells.size(), qMax(0, lastAfter - firstAfter + 1));
    // Every chip lies inside the row and clear of the buttons.
    for (const Delegate::SChannelCell &cell : qAsConst(info.channelCells)) {
        QVERIFY(cell.rect.left() >= 0 && cell.rect.right() < width);
        if (left)
            QVERIFY(cell.rect.left() > info.leftButton.boundingRect().right());
        if (right)
            QVERIFY(cell.rect.right() < info.rightButton.boundingRect().left());
    }
}

// Pins the exact pixels for a row that does not start at the origin, so a coordinate counted from
// 0 instead of from the row's corner would show up.
void tst_DevicesConnectionsTreeView::layoutOfCells()
{
    Delegate::SChannelsDrawInfo info;
    // First and last are both given as 2, yet more than one cell comes out: after a left press the
    // last channel is computed anew from the first.
    info.pressedButton = 1;
    info.firstChannel = 2;
    info.lastChannel = 2;
    // The row lies at (20, 40): the chips follow it.
    CDevicesConnectionsTreeView::layoutChannelsRow(info, channelList(10), QRect(20, 40, 300, 36), kW, kFh);
    // One pixel in from the row's left edge and three down: 20 + 1 and 40 + 3.
    QCOMPARE(info.leftButton.boundingRect(), QRectF(21, 43, 10, 29));
    QCOMPARE(info.leftButton.elementAt(2).y, 43.0 + 18);
    // The right button ends at 308 + 10 = 318, two pixels short of the row's end at 320.
    QCOMPARE(info.rightButton.boundingRect(), QRectF(308, 43, 10, 29));
    // Refers into info.channelCells, so it must not be used once info is assigned anew further
    // down.
    const Delegate::SChannelCell &cell = info.channelCells.first();
    QCOMPARE(cell.rect, QRect(20 + 10 + 4, 43, kW - 1, 29));
    QCOMPARE(cell.captionRect, QRect(34, 45, kW - 1, kFh));
    // 14 * 1.25 + 43 + 2 = 62.5, cut to 62 by the conversion to int.
    QCOMPARE(cell.valueRect, QRect(34, int(kFh * 1.25 + 43 + 2), kW - 1, kFh));
    QCOMPARE(cell.caption, QStringLiteral("C2"));
    QCOMPARE(info.channelCells.at(1).caption, QStringLiteral("Channel 3")); // no symbol: the name
    // The second chip starts at 34 + 52 = 86, while the first, 49 pixels wide, ends with pixel 82.
    // That leaves pixels 83 to 85 as the gap, and right() + 2 = 84 lies in its middle.
    QCOMPARE(info.channelCells.at(1).rect.x(), 34 + kW + 2);
    QCOMPARE(cell.value, QStringLiteral("3.0"));
    // The cell carries the channel's place in the whole list, not its place among the visible
    // cells, where this one is 0.
    QCOMPARE(cell.channel, 2);

    // Without the left button the chips start 3 pixels into the row.
    info = Delegate::SChannelsDrawInfo();
    CDevicesConnectionsTreeView::layoutChannelsRow(info, channelList(2), QRect(20, 40, 300, 36), kW, kFh);
    QCOMPARE(info.channelCells.first().rect.x(), 23);
    QCOMPARE(info.channelCells.first().color, QColor(Qt::transparent));
    QCOMPARE(info.channelCells.last().color, QColor(Qt::red));
}

// Pressing the right button until the end, then the left one back to the start.
void tst_DevicesConnectionsTreeView::scrollingWalksTheStrip()
{
    const Delegate::SChannelInfoList channels = channelList(10);
    const QRect row(0, 0, 300, 36);
    Delegate::SChannelsDrawInfo info;
    // With a default-constructed draw info the strip starts at channel 0, so 0..4 shows with a
    // right button alone.
    CDevicesConnectionsTreeView::layoutChannelsRow(info, channels, row, kW, kFh);
    QList<QPair<int, int>> runs;
    while (!info.rightButton.isEmpty()) {
        // Stands in for a click: it marks the button and moves the last channel on by one, limited
        // to the list's end. The layout then finds the first channel. The runs go 1..5, 2..6,
        // 3..7, 4..8 and 5..9, where the button disappears.
        info.pressedButton = 2;
        info.lastChannel = qMin(info.lastChannel + 1, channels.size() - 1);
        CDevicesConnectionsTreeView::layoutChannelsRow(info, channels, row, kW, kFh);
        runs.append({info.firstChannel, info.lastChannel});
        // Ends the loop with a failure should the right button never go away.
        QVERIFY(runs.size() < 20);
    }
    QCOMPARE(runs.last().second, 9);
    QVERIFY(!info.leftButton.isEmpty());
    // Each press has to bring in exactly one new channel, with none skipped or repeated.
    for (int i = 1; i < runs.size(); ++i)
        QCOMPARE(runs.at(i).second, runs.at(i - 1).second + 1);
    while (!info.leftButton.isEmpty()) {
        info.pressedButton = 1;
        // The mirror image for the left button: the first channel steps back and the layout finds
        // the last. From 5 it takes five presses to reach 0, where the left button goes.
        info.firstChannel = qMax(info.firstChannel - 1, 0);
        CDevicesConnectionsTreeView::layoutChannelsRow(info, channels, row, kW, kFh);
        QVERIFY(info.firstChannel >= 0);
    }
    QCOMPARE(info.firstChannel, 0);
    QVERIFY(!info.rightButton.isEmpty());
}

// Runs through the real events: a repaint stores the shapes, a click on them changes the stored
// run, and the next repaint settles it. Twenty channels are too many for a view 600 pixels wide,
// so there is something to scroll.
void tst_DevicesConnectionsTreeView::rightButtonScrollsByOneChannel()
{
    buildModel(20);
    m_view->viewport()->repaint();
    Delegate::SChannelsDrawInfo before = drawInfo();
    QCOMPARE(before.firstChannel, 0);
    QVERIFY(before.leftButton.isEmpty());
    QVERIFY(!before.rightButton.isEmpty());
    QVERIFY(before.channelCells.size() > 3);

    const QPoint right = before.rightButton.boundingRect().center().toPoint();
    hover(m_view->viewport(), right);
    QCOMPARE(m_view->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, right);
    // The click itself has to store the pressed button and the new last channel, as the next paint
    // works from these two. The first channel is checked after the repaint.
    Delegate::SChannelsDrawInfo after = drawInfo();
    QCOMPARE(after.pressedButton, 2);
    QCOMPARE(after.lastChannel, before.lastChannel + 1);
    m_view->viewport()->repaint();
    after = drawInfo();
    // Painting must not step again: the last channel is still one further than before, and the
    // first has followed from 0 to 1.
    QCOMPARE(after.lastChannel, before.lastChannel + 1);
    QCOMPARE(after.firstChannel, 1);
    QVERIFY(!after.leftButton.isEmpty());

    // The left button exists only since the scroll, so its place is taken from the fresh draw
    // info.
    const QPoint left = after.leftButton.boundingRect().center().toPoint();
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, left);
    m_view->viewport()->repaint();
    after = drawInfo();
    QCOMPARE(after.pressedButton, 1);
    QCOMPARE(after.firstChannel, 0);
    QVERIFY(after.leftButton.isEmpty());
    // A click on a chip is the tree view's: it selects the row, scrolls nothing.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      after.channelCells.at(1).rect.center());
    QCOMPARE(drawInfo().firstChannel, 0);
    QCOMPARE(m_view->currentIndex().row(), 1);
}

void tst_DevicesConnectionsTreeView::hoverSetsTheChipToolTip()
{
    buildModel(3);
    m_view->viewport()->repaint();
    const Delegate::SChannelsDrawInfo info = drawInfo();
    QCOMPARE(info.channelCells.size(), 3);
    // An index of the source model, so the test sees whether the text really reached the item
    // behind the proxy.
    const QModelIndex item = m_model->index(1, 0);
    QWidget *viewport = m_view->viewport();
    hover(viewport, info.channelCells.at(2).rect.center());
    // The hand cursor is for the scroll buttons; over a chip the pointer stays an arrow.
    QCOMPARE(m_view->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(toolTipAt(viewport, item, info.channelCells.at(2).rect.center()), QStringLiteral("tip 2"));
    // The gap between two chips, and the room past the last one.
    QCOMPARE(toolTipAt(viewport, item,
                       QPoint(info.channelCells.at(0).rect.right() + 2, info.channelCells.at(0).rect.center().y())),
             QString());
    // Back on a chip after the gap: the text emptied there has to be set again for the chip now
    // under the pointer.
    QCOMPARE(toolTipAt(viewport, item, info.channelCells.at(1).rect.center()), QStringLiteral("tip 1"));
    QCOMPARE(toolTipAt(viewport, item,
                       QPoint(info.channelCells.at(2).rect.right() + 40, info.channelCells.at(2).rect.center().y())),
             QString());
}

// Channel names as the simulated instruments give them, most longer than a
// chip: no caption may spill over the chip's border into the gap beside it.
void tst_DevicesConnectionsTreeView::longNamesStayInsideTheirChips_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("whole");
    // The row has room: the chips widen until every name shows whole.
    QTest::newRow("wide row") << 1600 << true;
    // 0: just wide enough for five chips of the usual width.
    QTest::newRow("narrow row") << 0 << false;
}

void tst_DevicesConnectionsTreeView::longNamesStayInsideTheirChips()
{
    QFETCH(int, width);
    QFETCH(bool, whole);
    const QStringList names{QStringLiteral("Вес на крюке"), QStringLiteral("Давление на манифольде"),
                            QStringLiteral("Момент на ключе"), QStringLiteral("Обороты ротора"), QStringLiteral("W")};
    // All the names together are the whole list here, so no scroll buttons are needed and cell i
    // shows names.at(i).
    buildModel(names.size(), names);
    // Room for the chips and the 4 pixel margin, the frame on both sides and 4 spare pixels. With
    // chips of 50 and a frame of 1 this would be 5 * 52 + 4 + 2 + 4 = 270.
    if (width == 0)
        width = names.size() * (m_view->chipWidth() + 2) + 4 + 2 * m_view->frameWidth() + 4;
    m_view->resize(width, 300);
    // The resize has to be worked off before the viewport's size is read, as the catcher is made
    // to that size.
    QCoreApplication::processEvents();
    CTextCatcher catcher(m_view->viewport()->size());
    // Paints without a screen in between. The viewport's corner falls on the catcher's origin, so
    // caught positions and the cells stored by this paint share one coordinate system.
    m_view->viewport()->render(&catcher);
    const Delegate::SChannelsDrawInfo info = drawInfo();
    QCOMPARE(info.channelCells.size(), names.size());
    // Each caption painted in a chip's caption band goes to the chip nearest its middle.
    QVector<QStringList> captions(names.size());
    for (const CTextCatcher::SText &text : catcher.texts()) {
        // Measured with the font the text was painted in, which need not be the view's own.
        const QFontMetricsF metrics(text.font);
        const double middle = text.at.x() + metrics.horizontalAdvance(text.text) / 2;
        for (int i = 0; i < info.channelCells.size(); ++i) {
            const Delegate::SChannelCell &cell = info.channelCells.at(i);
            // Skips texts that belong to another chip or to another band, such as the value below
            // the caption. The vertical test uses the baseline, the point a text item is placed
            // by.
            if (qAbs(middle - cell.captionRect.center().x()) > cell.rect.width() / 2.0
                || text.at.y() < cell.captionRect.top() || text.at.y() > cell.captionRect.bottom() + 1)
                continue;
            captions[i] << text.text;
            // QRect::right() is the last pixel inside, so the band's edge lies one further, hence
            // the + 1.
            QVERIFY2(text.at.x() >= cell.captionRect.left()
                         && text.at.x() + metrics.horizontalAdvance(text.text) <= cell.captionRect.right() + 1,
                     qPrintable(QStringLiteral("\"%1\" does not fit its chip").arg(text.text)));
        }
    }
    for (int i = 0; i < names.size(); ++i) {
        // Exactly one text per chip: none would mean a missing caption, two a caption painted
        // twice or one from a neighbour.
        QCOMPARE(captions.at(i).size(), 1);
        const QString &caption = captions.at(i).first();
        // Whole when it fits, else its beginning and "…".
        if (whole)
            QCOMPARE(caption, names.at(i));
        // In the wide row the check above has already settled this, so what remains is a shortened
        // caption. For "Вес…" the part before the ellipsis, "Вес", has to be the start of "Вес на
        // крюке".
        if (caption != names.at(i)) {
            QVERIFY2(caption.endsWith(QChar(0x2026)), qPrintable(caption));
            QVERIFY2(names.at(i).startsWith(caption.chopped(1)), qPrintable(caption));
        }
        // The tool tip tells the whole name.
        QCOMPARE(toolTipAt(m_view->viewport(), m_model->index(1, 0), info.channelCells.at(i).rect.center()),
                 names.at(i));
    }
    // A name this short has to stay whole even in the narrow row.
    QCOMPARE(captions.last().first(), QStringLiteral("W"));
    // OXT_DEVICES_CHIPS_SCREENSHOT names a PNG for a look at the chips.
    const QString look = qEnvironmentVariable("OXT_DEVICES_CHIPS_SCREENSHOT");
    if (!look.isEmpty())
        QVERIFY(m_view->viewport()->grab(QRect(0, 0, 600, channelsRect().bottom() + 2)).save(look));
}

void tst_DevicesConnectionsTreeView::doubleClickOpensTheTrend()
{
    buildModel(20);
    m_view->viewport()->repaint();
    QSignalSpy trend(m_view, &CDevicesConnectionsTreeView::signalOpenTrend);
    Delegate::SChannelsDrawInfo info = drawInfo();
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, info.channelCells.at(1).rect.center());
    QCOMPARE(trend.count(), 1);
    // The signal's first argument is the channel's place, 1, and not its code, which is 2. The
    // second is the caption, so it is the name here and the symbol "C0" for the next chip.
    QCOMPARE(trend.at(0).at(0).toInt(), 1);
    QCOMPARE(trend.at(0).at(1).toString(), QStringLiteral("Channel 1"));
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, info.channelCells.at(0).rect.center());
    QCOMPARE(trend.count(), 2);
    QCOMPARE(trend.at(1).at(1).toString(), QStringLiteral("C0"));
    // Between chips, and on a scroll button: nothing.
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(info.channelCells.at(0).rect.right() + 2, info.channelCells.at(0).rect.center().y()));
    // Painted and read anew so that the click goes to where the right button is now.
    m_view->viewport()->repaint();
    info = drawInfo();
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier,
                       info.rightButton.boundingRect().center().toPoint());
    QCOMPARE(trend.count(), 2);
}

// Makes sure the chip handling keeps to channels rows with a live connection: other rows store no
// draw info and open no trend.
void tst_DevicesConnectionsTreeView::otherRowsAreTheTreeViewsOwn()
{
    buildModel(20);
    m_view->viewport()->repaint();
    QVERIFY(!drawInfo().channelCells.isEmpty());
    // The device row keeps no draw info.
    QVERIFY(!m_model->index(0, 0).data(m_proxy->drawInfoRole).isValid());
    QSignalSpy trend(m_view, &CDevicesConnectionsTreeView::signalOpenTrend);
    // A double click in the device row's middle, where a chip could be if the view did not look at
    // the row's kind.
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier,
                       m_view->visualRect(m_proxy->index(0, 0)).center());
    QCOMPARE(trend.count(), 0);

    // A channels row of a connection that is not connected is drawn plainly.
    auto *idle = new CClientConnection;
    idle->setHost(QStringLiteral("127.0.0.2"));
    // The holder gets the idle connection before the row is pointed at its guid, so the guid names
    // a connection known there.
    CClientConnectionHolder::instance()->addConnection(idle);
    // The draw info of the earlier paint has to go first, or the check at the end would find that
    // old value whatever the new paint did.
    m_model->setData(m_model->index(1, 0), QVariant(), m_proxy->drawInfoRole);
    m_model->setData(m_model->index(1, 0), idle->guid(), m_proxy->connectionGuidRole);
    m_view->viewport()->repaint();
    QVERIFY(!m_model->index(1, 0).data(m_proxy->drawInfoRole).isValid());
}

// With OXT_DEVICES_SCREENSHOT set to a PNG path: a populated tree, rows filled
// by hand from real channel objects, saved for a look.
void tst_DevicesConnectionsTreeView::screenshot()
{
    const QString path = qEnvironmentVariable("OXT_DEVICES_SCREENSHOT");
    if (path.isEmpty())
        QSKIP("OXT_DEVICES_SCREENSHOT is not set");
    // Made after the skip, so ordinary runs do not add a second device to the service.
    const QUuid second = addDevice();
    QVERIFY(!second.isNull());
    frontSystemOf(m_connection)->frontDevice(second)->graphicsState()->setShowChannelsRow(true);

    // Also deletes the old model and proxy, which is why both are made anew below, this time with
    // five columns.
    delete m_view;
    m_view = new CDevicesConnectionsTreeView;
    m_model = new QStandardItemModel(0, 5, m_view);
    m_model->setHorizontalHeaderLabels({"Server", "Device", "Signaling", "Brigade", "Archive"});
    m_proxy = new CDeviceConnectionsSortFilterProxyModel(m_view);
    const QFont font = m_view->font();
    // What one device contributes to the picture; its number of values is also its number of
    // channels.
    struct SRow
    {
        QUuid device;
        QList<double> values;
        QString name;
    };
    // Ten channels for the first device and three for the second show a long and a short strip.
    // The angle brackets in the first name are characters that mean markup in HTML.
    const QList<SRow> rows{{m_device, {4.2, 6.5, 3.0, 12.25, 0.5, 7.0, 1.0, 2.0, 9.5, 33.0}, "Rig 7 <north>"},
                           {second, {1.0, 2.0, 8.5}, "Rig 12"}};
    QList<COXTChannelHolder *> holders;
    for (const SRow &row : rows) {
        auto *holder = new COXTChannelHolder;
        holders.append(holder);
        const QStringList symbols{"W", "P", "M", "Q", "V", "T", "H", "N", "D", "L"};
        for (int i = 0; i < row.values.size(); ++i) {
            auto *channel = new COXTKVT80Model7Channel;
            channel->setCode(quint32(i + 1));
            channel->setName(QStringLiteral("Channel %1").arg(i + 1));
            channel->setSymbol(symbols.at(i % symbols.size()));
            channel->setMeasure(QStringLiteral("t"));
            channel->setPoint(1);
            channel->setLimit(50);
            channel->setAlarm(80);
            channel->setValue(row.values.at(i));
            // The third channel of each device is marked as having no defined value, so the
            // picture shows that look as well.
            channel->setIsDefinedValue(i != 2);
            holder->insertChannel(channel);
        }
        // Computed after all the channels are in the holder, since the state is taken from the
        // holder as a whole.
        const int state = getChannelHolderSignalingState(holder);
        const auto guidItem = [&](const QString &text) {
            auto *item = new QStandardItem(text);
            item->setData(m_connection->guid(), m_proxy->connectionGuidRole);
            item->setData(row.device, m_proxy->deviceGuidRole);
            return item;
        };
        QStandardItem *server = guidItem(m_connection->name());
        auto *device = new QStandardItem(HTMLStringFabric::makeDeviceHtml(
            "KVT-80 model 7", "2.1", row.name, "17.12.2026 06:30", font, 0));
        auto *signaling = new QStandardItem(HTMLStringFabric::makeSignalingIconHtml(state));
        signaling->setToolTip(HTMLStringFabric::makeSignalingToolTip(state, holder));
        auto *brigade = new QStandardItem(
            HTMLStringFabric::makeBrigadeHtml("Crew 4", "North field", font, true, true, true, true, false));
        auto *archive = new QStandardItem(HTMLStringFabric::makeArchiveLoadHtml(1.5, 2, 42.0, font));
        m_model->appendRow({server, device, signaling, brigade, archive});
        CChannelsItemDelegate::SChannelInfoList list;
        makeChannelInfoList(holder, list);
        QStandardItem *channelsItem = guidItem(QString());
        channelsItem->setData(QVariant::fromValue(list), Qt::DisplayRole);
        // Five items, as in the device row, although the first one will span the width.
        m_model->appendRow({channelsItem, new QStandardItem, new QStandardItem, new QStandardItem, new QStandardItem});
    }
    // Deleted after the loop, because the state, the tool tip and the channel list of each device
    // are all made from its holder.
    qDeleteAll(holders);
    m_proxy->setSourceModel(m_model);
    m_view->setModel(m_proxy);
    m_view->setRootIsDecorated(false);
    m_view->setItemDelegateForColumn(0, new Delegate(m_view));
    for (int column = 1; column < 5; ++column)
        m_view->setItemDelegateForColumn(column, new CHTMLItemDelegate(m_view));
    // Each device adds two rows, its own and its channels row, so the channels rows are 1 and 3.
    m_view->setFirstColumnSpanned(1, QModelIndex(), true);
    m_view->setFirstColumnSpanned(3, QModelIndex(), true);
    m_view->resize(1000, 300);
    // Four widths for five columns: the last one takes the rest, as a tree view's header stretches
    // its last section by default.
    const QList<int> widths{70, 260, 80, 230};
    for (int column = 0; column < widths.size(); ++column)
        m_view->header()->resizeSection(column, widths.at(column));
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view, kWaitMs));
    m_view->viewport()->repaint();
    QVERIFY(m_view->grab().save(path));
}

void tst_DevicesConnectionsTreeView::htmlCellsDrawAsAPlainDocument_data()
{
    using namespace HTMLStringFabric;
    QTest::addColumn<QString>("html");
    // There is no view yet when this test is run by itself, so the font then falls back to the
    // application's default.
    QFont font = m_view ? m_view->font() : QFont();
    QTest::newRow("brigade, all icons") << makeBrigadeHtml(QStringLiteral("B-12"), QStringLiteral("North"), font,
                                                           true, true, true, true, true);
    QTest::newRow("brigade, gone") << makeBrigadeHtml(QStringLiteral("B-12"), QStringLiteral("North"), font, false,
                                                      false, false, false, false);
    QTest::newRow("archive load") << makeArchiveLoadHtml(5.5, 2, 37.0, font);
    QTest::newRow("connection") << makeDeviceConnectionHtml(true, true, true);
    QTest::newRow("gps") << makeGpsHtml(true);
    QTest::newRow("video") << makeVideoHtml(true);
    QTest::newRow("signaling") << makeSignalingIconHtml(2);
    QTest::newRow("missing picture") << QStringLiteral("<img src=\":/OXTManager/Images/none.png\"/> text");
}

// The cells' documents take their pictures from a cache: drawn the first
// time and the next, a cell looks as a plain document draws it.
void tst_DevicesConnectionsTreeView::htmlCellsDrawAsAPlainDocument()
{
    QFETCH(QString, html);
    // Draws the HTML through a base class reference, so the plain document and the cell's one go
    // through the same steps and differ just in what the cell's class does itself.
    const auto draw = [&html](QTextDocument &document) {
        document.setHtml(html);
        document.setTextWidth(300);
        QImage image(320, 120, QImage::Format_ARGB32);
        // A new QImage has undefined contents; without the fill, untouched pixels could differ
        // between two equal drawings.
        image.fill(Qt::white);
        QPainter painter(&image);
        document.drawContents(&painter);
        return image;
    };
    QTextDocument plain;
    const QImage expected = draw(plain);
    for (int pass = 0; pass < 2; ++pass) {
        // A new document in each pass, so pictures reused in the second pass have to come from
        // something that outlives the first document.
        CHtmlCellDocument cell;
        QCOMPARE(draw(cell), expected);
        // The size is compared too, because a difference outside the 320 by 120 image would not
        // show in the pixels.
        QCOMPARE(cell.size(), plain.size());
    }
}

// Makes a QApplication before running the tests, which widgets need. The include below is there
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(tst_DevicesConnectionsTreeView)
#include "tst_devicesconnectionstreeview.moc"
