#include "builtfolders.h"
#include "eventwait.h"
#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QStyle>
#include <QFontMetricsF>
#include <QTextDocument>
#include <QMenu>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTimer>
#include <QScreen>
#include <QToolTip>
#include <QTreeView>
#include <QTranslator>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <functional>

#include "hangbound.h"
#include "adminconnection.h"

#include "clientconnection.h"
#include "connectionholder.h"
#include "devices/alarmsound.h"
#include "devices/deviceconnectionswidget.h"
#include "devices/devicerowcells.h"
#include "devices/devicerowsmodel.h"
#include "devices/devicesconnectionstreeview.h"
#include "devices/htmlstringfabric.h"
#include "devices/signaling.h"
#include "mirrorlocker.h"
#include "model/changeinfo.h"
#include "model/channel.h"
#include "model/connectioninfo.h"
#include "model/geoobject.h"
#include "model/objectcreation.h"
#include "model/stuff.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/kvt80serialnumber.h"
#include "model/messagefactory.h"
#include "model/accountoperations.h"
#include "model/states.h"
#include "model/system.h"
#include "passwordprotector.h"
#include "serviceprocess.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"
#include "state/fullchanneladdressfortrends.h"
#include "widgets/channelsitemdelegate.h"
#include "widgets/htmlitemdelegate.h"
#include "widgets/deviceconnectionssortfilterproxymodel.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "simmodel14.h"
#include "widgets/channelsitemdelegate.h"
#include "widgets/deviceconnectionssortfilterproxymodel.h"

using namespace OXTCore;
using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;
using W = CDeviceConnectionsWidget;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;
// The service's first poll of a new instrument reads its identity, codes,
// clock and channel table before any value.
constexpr int kFirstPollMs = OXTTest::kHangMs;
// The instrument's next values and codes, polled every 300 ms by a service
// that may share a loaded machine.
constexpr int kPollMs = OXTTest::kHangMs;
// Thresholds of the simulated channel, in its units (no decimals).
constexpr int kLimitHigh = 100;
constexpr int kAlarmHigh = 200;

// A model 14 value word: the value above the valid bit and the point 0.
quint32 valueWord(int value)
{
    return (quint32(qint32(value)) << 4) | 0x8;
}

qint32 thresholdWord(int value)
{
    return qint32(quint32(qint32(value)) << 4);
}

// A simulated model 14 behind a TCP listener with two channels, the first
// of which a test moves across its thresholds.
struct SInstrument
{
    SInstrument()
        : model(&instrument)
        , link(&instrument)
    {
        instrument.setAddress(5);
        OXTSim::SSimSerialNumber serial;
        OXTSim::SSimSerialNumber::fromHex(QStringLiteral("123400560007000e"), serial);
        instrument.setSerialNumber(serial);
        QVector<OXTSim::SSimChannel> channels;
        for (int i = 0; i < 2; ++i) {
            OXTSim::SSimChannel channel;
            // Named as the first look's instrument names them.
            channel.text = i == 0 ? QStringLiteral("Давление на манифольде, МПа") : QStringLiteral("Вес на крюке, т");
            channel.code = quint16(i + 1);
            channel.limitLow = thresholdWord(-500);
            channel.alarmLow = thresholdWord(-1000);
            channel.limitHigh = thresholdWord(kLimitHigh);
            channel.alarmHigh = thresholdWord(kAlarmHigh);
            channel.valueWord = valueWord(10 + i);
            channels.append(channel);
        }
        model.channels = channels;
        // Its clock runs from now, as an instrument's on site does.
        model.runningClock = true;
    }
    void setValue(int value) { model.channels[0].valueWord = valueWord(value); }

    OXTSim::CSimInstrument instrument;
    OXTSim::CSimModel14 model;
    OXTSim::CSimTcpListenLink link;
};

QUuid topSubdivision(CClientConnection *connection)
{
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    return mirror.storage() ? mirror.storage()->system()->stuffHolder()->subdivisions().firstKey() : QUuid();
}

void send(CClientConnection *connection, COXTMessage *message)
{
    connection->sendMessage(message);
    delete message;
}

// A device as the manager adds it; polled when port is not 0, shaped by
// the hook before it is sent.
QUuid addDevice(CClientConnection *connection, int type, const QString &name, quint16 port = 0,
                const std::function<void(COXTDevice *)> &shape = {})
{
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedDevice);
    // The object registry keeps the first object of a GUID: a registered
    // copy still alive here when the service's broadcast reaches the
    // connection's thread would keep the mirror's device out of it, and its
    // changes would never be announced.
    const SUnregisteredCreationScope unregistered;
    auto *device = new COXTDevice;
    device->setDeviceType(type);
    device->setSubDivisionGuid(topSubdivision(connection));
    device->setDeviceName(name);
    device->afterDeserialize();
    if (port != 0) {
        auto *tcp = new COXTTcpConnectionInfo;
        tcp->setHostAddress(QStringLiteral("127.0.0.1"));
        tcp->setPort(port);
        tcp->setConnectionTimeout(1000);
        device->setConnectionInfo(tcp);
        auto *kernel = new COXTKVT80Model14KernelInfo;
        kernel->setNetAddress(5);
        kernel->setTimeout(1000);
        kernel->setSendAttempt(2);
        device->setKernelInfo(kernel);
        device->interviewInfo()->setTimeout(300);
        device->interviewInfo()->setActive(true);
    }
    if (shape)
        shape(device);
    const QUuid guid = device->objectGuid();
    send(connection, createAddDeviceMessage(device));
    if (!OXTTest::waitFor([&]() { return !added.isEmpty(); }, kWaitMs))
        return QUuid();
    return guid;
}

// Many devices sent at once, each named by nameOf; their GUIDs once the
// mirror holds them all, or none.
QList<QUuid> addDevices(CClientConnection *connection, int count, const std::function<QString(int)> &nameOf)
{
    const QUuid subdivision = topSubdivision(connection);
    QList<QUuid> added;
    {
        const SUnregisteredCreationScope unregistered;
        for (int i = 0; i < count; ++i) {
            auto *device = new COXTDevice;
            device->setDeviceType(DeviceTypeKvt80Model7);
            device->setSubDivisionGuid(subdivision);
            device->setDeviceName(nameOf(i));
            device->afterDeserialize();
            added.append(device->objectGuid());
            send(connection, createAddDeviceMessage(device));
        }
    }
    // In the mirror, and told to the GUI thread: each has its display record.
    const bool listed = OXTTest::waitFor(
        [&]() {
            CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
            const COXTSystem *system = mirror.storage()->system();
            const COXTFrontSystem *front = frontSystemOf(connection);
            return front && std::all_of(added.begin(), added.end(), [system, front](const QUuid &guid) {
                       return system->device(guid) && front->frontDevice(guid);
                   });
        },
        kWaitMs);
    return listed ? added : QList<QUuid>();
}

void changeDevice(CClientConnection *connection, const QUuid &device, int offset, const QVariant &value)
{
    COXTMessage *message = createChangeMessage(0x200000, OperationEditDeviceParameters);
    message->appendObject(new COXTChangeInfo(device, COXTDevice::ClassID, offset, value));
    send(connection, message);
}

// Until the spy on the connections' changes holds a change of each of these
// devices (the polled instrument's own changes come in between).
bool waitForDeviceChanges(const QSignalSpy &changed, const QList<QUuid> &devices)
{
    return OXTTest::waitFor(
        [&]() {
            QSet<QUuid> left(devices.begin(), devices.end());
            for (const QList<QVariant> &arguments : changed) {
                if (arguments.at(2).toUInt() == COXTDevice::ClassID)
                    left.remove(arguments.at(1).toUuid());
            }
            return left.isEmpty();
        },
        kWaitMs);
}

QStringList columnTexts(const W &widget)
{
    QStringList texts;
    for (int column = 0; column < W::ColumnCount; ++column)
        texts.append(widget.model()->horizontalHeaderItem(column)->text());
    return texts;
}

// Model 14s written into the connection's mirror, as its thread would, each
// named the prefix and its number and shaped by the hook; no notice tells the
// GUI of them. Their GUIDs, in the order written.
QList<QUuid> writeModel14s(CClientConnection *connection, int count, const QString &prefix,
                           QMap<QUuid, QString> &names, const std::function<void(COXTDevice *, int)> &shape = {})
{
    QList<QUuid> guids;
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Write);
    COXTSystem *system = mirror.storage()->system();
    for (int i = 0; i < count; ++i) {
        auto *device = new COXTDevice;
        device->setDeviceType(DeviceTypeKvt80Model14);
        device->setSubDivisionGuid(system->stuffHolder()->subdivisions().firstKey());
        device->setDeviceName(QStringLiteral("%1 %2").arg(prefix).arg(i, 3, 10, QLatin1Char('0')));
        device->afterDeserialize();
        if (shape)
            shape(device, i);
        guids << device->objectGuid();
        names.insert(device->objectGuid(), device->deviceName());
        system->deviceHolder()->insertDevice(device);
    }
    frontSystemOf(connection)->synchronizeDevices(system);
    return guids;
}

void takeWritten(CClientConnection *connection, const QList<QUuid> &guids)
{
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Write);
    for (const QUuid &guid : guids)
        delete mirror.storage()->system()->deviceHolder()->takeDevice(guid);
    frontSystemOf(connection)->synchronizeDevices(mirror.storage()->system());
}

// Whether the channels row lists the first channel with that value.
bool shows(const QStandardItem *channelsRow, const QString &value)
{
    const auto list = channelsRow->data(Qt::DisplayRole).value<CChannelsItemDelegate::SChannelInfoList>();
    for (const CChannelsItemDelegate::SChannelInfo &info : list) {
        if (info.code == 1 && info.value == value)
            return true;
    }
    return false;
}

QStringList menuTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// What a cell needs to show whole: its rich text laid out in one unbroken
// document, or its plain text in the view's font with the item margins.
int neededWidth(const QTreeView *view, const QString &text)
{
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    if (!Qt::mightBeRichText(text))
        return view->fontMetrics().horizontalAdvance(text) + margin;
    // A rich cell is painted from the cell's left edge, its document's own
    // margin about it: whole when the column is the document's width.
    QTextDocument document;
    document.setHtml(text);
    return int(std::ceil(document.idealWidth()));
}

// Drags the right edge of the column's header section, as the operator
// does, until the column is that wide.
void dragColumnWidth(QHeaderView *header, int column, int width)
{
    const int edge = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
    const int y = header->height() / 2;
    QWidget *viewport = header->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(edge, y));
    QMouseEvent move(QEvent::MouseMove, QPoint(edge + width - header->sectionSize(column), y), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier,
                        QPoint(edge + width - header->sectionSize(column), y));
}

// Hands every call to the delegate it stands in for, and notes the rows
// whose size the view asked for while counting is on.
// Shows the tab at 1600 × 600 and waits until its columns are fitted to
// every row.
bool showFitted(W &widget)
{
    widget.refreshTimer()->stop();
    widget.resize(1600, 600);
    widget.show();
    return QTest::qWaitForWindowExposed(&widget, kWaitMs)
           && OXTTest::waitFor([&widget]() { return widget.rowsToFit() == 0; }, kWaitMs);
}

class CRowSizeCounter : public QStyledItemDelegate
{
public:
    CRowSizeCounter(QAbstractItemDelegate *inner, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_inner(inner)
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_inner->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (counting)
            asked.insert(index.row());
        return m_inner->sizeHint(option, index);
    }
    bool counting = false;
    mutable QSet<int> asked;

private:
    QAbstractItemDelegate *m_inner;
};

} // namespace

// The devices tab over a real logged-in connection to the real service: its
// frame, its rows, how they follow the service's broadcasts, and the
// signalling and alarm of an instrument the service polls.
class tst_DeviceConnectionsWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void frame();
    void leftmostVisibleColumn_data();
    void leftmostVisibleColumn();
    void rowsOfTheConnectedServer();
    void deviceCellAsListedAddedAndChanged();
    void listing_data();
    void listing();
    void videoUnitRows();
    void rowsFollowTheService();
    void deletedDevicesLeaveTheOthersWhole_data();
    void deletedDevicesLeaveTheOthersWhole();
    void addedDevicesJoinWholeInTheirOrder_data();
    void addedDevicesJoinWholeInTheirOrder();
    void droppedRowsGoAtOnceTheirCellsLater();
    void connectionListedWholeIsOneInsertion();
    void ctrlEndAndCtrlHomeAskAPageOfRows();
    void largeListingFitsEveryRowInTheEnd();
    void repaintLaysOutNoCellAgain();
    void batchIsAppliedAtTheTickOrAt300();
    void speedSliderSetsTheInterval();
    void signalingFollowsTheInstrument();
    void rowBuiltInAlarmSoundsAtItsFirstRefresh();
    void toolTipsTellTheDeviceAsItIsWhenShown();
    void chipDoubleClickOpensItsTrend_data();
    void chipDoubleClickOpensItsTrend();
    void directoryAndCodesFollowTheService();
    void titlesAndCellsFitAtFirstStart_data();
    void titlesAndCellsFitAtFirstStart();
    void savedHeaderStateWins();
    void renamesWidenTheColumnToTheWidestNewText_data();
    void renamesWidenTheColumnToTheWidestNewText();
    void sortFollowsABurstOfChangedKeys();
    void largeConnectionIsListedOverTurns();
    void listingWaitingGoesOnWhenTheListedSystemGoes();
    void look();

private:
    QStandardItem *cell(const W &widget, const QUuid &device, int column) const
    {
        return widget.findDeviceItem(m_connection->guid(), device, column);
    }
    int signalingState(const W &widget, const QUuid &device) const
    {
        QStandardItem *item = cell(widget, device, W::ColumnSignaling);
        return item ? item->data(W::SignalingStateRole).toInt() : -1;
    }
    bool startPolledDevice();

    QTemporaryDir m_appData;
    CServiceProcess *m_service = nullptr;
    CClientConnection *m_connection = nullptr;
    QUuid m_model7;
    SInstrument *m_instrument = nullptr;
    QUuid m_polled;
};

void tst_DeviceConnectionsWidget::initTestCase()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
    OXTClient::forgetPasswordKeys();
    m_service = new CServiceProcess;
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    m_connection = connectAsAdministrator(*m_service, QStringLiteral("North"), kWaitMs);
    QVERIFY(m_connection);
    m_model7 = addDevice(m_connection, DeviceTypeKvt80Model7, QStringLiteral("Rig 7"));
    QVERIFY(!m_model7.isNull());
}

void tst_DeviceConnectionsWidget::cleanupTestCase()
{
    delete m_instrument;
    CClientConnectionHolder::destroyInstance();
    if (m_service)
        m_service->stop();
    delete m_service;
}

// Once per run: a model 14 the service polls through its listener.
bool tst_DeviceConnectionsWidget::startPolledDevice()
{
    if (m_instrument)
        return !m_polled.isNull();
    m_instrument = new SInstrument;
    if (!m_instrument->link.listen(QHostAddress::LocalHost, 0))
        return false;
    m_polled = addDevice(m_connection, DeviceTypeKvt80Model14, QStringLiteral("Polled"), m_instrument->link.port());
    if (m_polled.isNull())
        return false;
    // Its first channel reaches the mirror with its value.
    return OXTTest::waitFor(
        [&]() {
            CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
            const COXTDevice *device = mirror.storage()->system()->device(m_polled);
            const COXTChannelHolder *holder = device ? device->deviceState()->channelHolder() : nullptr;
            if (!holder)
                return false;
            for (const COXTBaseChannel *channel : holder->channels()) {
                if (channel->code() == 1 && channel->isDefinedValue() && channel->value() == 10)
                    return true;
            }
            return false;
        },
        kFirstPollMs);
}

void tst_DeviceConnectionsWidget::frame()
{
    W widget;
    QCOMPARE(widget.objectName(), QStringLiteral("WidgetDevicesConnections"));
    QCOMPARE(widget.model()->columnCount(), 13);
    QCOMPARE(columnTexts(widget),
             (QStringList{QString(), "Server connection", "Brigade", "Field", "Cluster", "Well", "Work", "Archive",
                          "Device", "Signaling", "GPS/GLONASS", "Video", "Device connection"}));
    QCOMPARE(widget.model()->horizontalHeaderItem(5)->textAlignment(), Qt::Alignment(Qt::AlignHCenter));
    QCOMPARE(QStringList(widget.columnActions().keys()),
             (QStringList{"ARCHIVE", "BRIGADE", "CLUSTER", "DEVICE", "DEVICE_CONNECTION", "FIELD", "GPS",
                          "SERVER_CONNECTION", "SIGNALING", "VIDEO", "WELL", "WORK"}));
    QCOMPARE(widget.columnActions().value("SIGNALING")->property("Index").toInt(), 9);
    QCOMPARE(menuTexts(widget.columnsMenu()).size(), 12);
    QVERIFY(widget.columnsMenu()->isTearOffEnabled());
    QCOMPARE(menuTexts(widget.contextMenu()),
             (QStringList{"Columns", "-", "Channels", "-", "Add device...", "Device"}));
    QCOMPARE(menuTexts(widget.deviceMenu()),
             (QStringList{"Properties...", "-", "Interview", "-", "Call brigade", "Channels settings...",
                          "Set codes...", "Set time...", "-", "Hidden", "-", "Clear data", "Delete"}));
    QVERIFY(widget.commandAction(W::ActionHidden)->isChecked());
    QVERIFY(!widget.commandAction(W::ActionChannels)->isChecked());
    QCOMPARE(widget.proxy()->sortRole(), 258);
    QCOMPARE(widget.treeView()->header()->sortIndicatorSection(), 1);
    QCOMPARE(widget.treeView()->iconSize(), QSize(40, 40));
    QVERIFY(widget.refreshTimer()->isActive());
    QCOMPARE(widget.refreshTimer()->interval(), 5000);
    QVERIFY(widget.soundAlarmEnabled());
    QVERIFY(!widget.showHiddenDevices());
    QVERIFY(widget.subdivisionFilter().isEmpty());
}

void tst_DeviceConnectionsWidget::leftmostVisibleColumn_data()
{
    QTest::addColumn<QList<int>>("visible");
    QTest::addColumn<int>("moveFrom");
    QTest::addColumn<int>("moveTo");
    QTest::addColumn<int>("leftmost");
    QTest::newRow("all") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12} << -1 << -1 << 1;
    QTest::newRow("only the archive") << QList<int>{7} << -1 << -1 << 7;
    QTest::newRow("signaling dragged before the field") << QList<int>{3, 9} << 9 << 3 << 9;
    QTest::newRow("none") << QList<int>{} << -1 << -1 << -1;
}

void tst_DeviceConnectionsWidget::leftmostVisibleColumn()
{
    QFETCH(QList<int>, visible);
    QFETCH(int, moveFrom);
    QFETCH(int, moveTo);
    QFETCH(int, leftmost);
    W widget;
    QHeaderView *header = widget.treeView()->header();
    for (int column = 1; column < W::ColumnCount; ++column)
        header->setSectionHidden(column, !visible.contains(column));
    if (moveFrom >= 0)
        header->moveSection(header->visualIndex(moveFrom), header->visualIndex(moveTo));
    QCOMPARE(widget.leftmostVisibleColumn(), leftmost);
}

void tst_DeviceConnectionsWidget::rowsOfTheConnectedServer()
{
    W widget;
    QStandardItem *device = cell(widget, m_model7, W::ColumnDevice);
    QVERIFY(device);
    const int row = device->row();
    QCOMPARE(row % 2, 0);
    auto *model = widget.model();
    for (int r : {row, row + 1}) {
        QCOMPARE(model->item(r, 0)->data(W::ConnectionGuidRole).toUuid(), m_connection->guid());
        QCOMPARE(model->item(r, 0)->data(W::DeviceGuidRole).toUuid(), m_model7);
    }
    QString serial;
    {
        CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
        const auto *state =
            objectCast<COXTKVT80DeviceState>(mirror.storage()->system()->device(m_model7)->deviceState());
        serial = state->serialNumber()->toUpperHex();
    }
    QCOMPARE(model->item(row, W::ColumnServerConnection)->text(), QStringLiteral("North"));
    QCOMPARE(model->item(row, W::ColumnServerConnection)->data(W::SortKeyRole).toString(), "North " + serial);
    QVERIFY(device->text().contains(QStringLiteral("Rig 7")));
    QVERIFY(!device->isEditable());
    // Signalling sorts as text with the serial, like every text cell.
    QStandardItem *signaling = model->item(row, W::ColumnSignaling);
    QCOMPARE(signaling->data(W::SortKeyRole).toString(), HTMLStringFabric::makeSignalingIconHtml(0) + " " + serial);
    QCOMPARE(signaling->data(W::SignalingStateRole).toInt(), 0);
    QCOMPARE(model->item(row, W::ColumnDeviceConnection)->toolTip(),
             HTMLStringFabric::makeDeviceConnectionToolTip(QStringLiteral("Not active")));
    // The channels row sorts by its device row's cells.
    for (int column = 0; column < W::ColumnCount; ++column)
        QCOMPARE(model->item(row + 1, column)->data(W::SortKeyRole).value<QModelIndex>(),
                 model->index(row, column));
    QVERIFY(model->item(row + 1, 0)->data(Qt::DisplayRole).canConvert<CChannelsItemDelegate::SChannelInfoList>());
}

// The Device cell of a listed row, of a row added later and of a row whose
// device changed: the HTML and tool tip of the cell made alone from the
// device, and a tool tip that tells the device's version, adding time,
// serial number and time.
void tst_DeviceConnectionsWidget::deviceCellAsListedAddedAndChanged()
{
    W widget;
    widget.refreshTimer()->stop();
    const QFont font = widget.treeView()->font();
    const auto alone = [&](const QUuid &guid) {
        CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
        const COXTDevice *device = mirror.storage()->system()->device(guid);
        return DeviceRowCells::deviceCell(device, objectCast<COXTKVT80DeviceState>(device->deviceState()),
                                          frontSystemOf(m_connection)->frontDevice(guid), font);
    };
    const auto toolTip = [this](const QUuid &guid) {
        CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
        const COXTDevice *device = mirror.storage()->system()->device(guid);
        const auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
        return HTMLStringFabric::makeDeviceToolTip(state->version(), state->serialNumber()->toUpperHex(),
                                                   state->deviceTime().toString(QStringLiteral("dd.MM.yyyy hh:mm")),
                                                   device->addDateTime());
    };
    const auto check = [&](const QUuid &guid, const QString &name) {
        QStandardItem *item = cell(widget, guid, W::ColumnDevice);
        QVERIFY(item);
        const SDeviceCell made = alone(guid);
        QVERIFY(item->text().contains(name));
        QCOMPARE(item->text(), made.text);
        QCOMPARE(item->toolTip(), made.toolTip);
        QCOMPARE(item->toolTip(), toolTip(guid));
        QCOMPARE(item->data(W::SortKeyRole), made.sortKey);
        const QModelIndex index = widget.model()->indexFromItem(item);
        QCOMPARE(index.data(Qt::DisplayRole).toString(), made.text);
        QCOMPARE(index.data(Qt::EditRole).toString(), made.text);
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), made.toolTip);
    };
    check(m_model7, QStringLiteral("Rig 7"));

    const QUuid added = addDevice(m_connection, DeviceTypeKvt80Model7, QStringLiteral("Tipped"));
    QVERIFY(!added.isNull());
    OXT_TRY_VERIFY_WITH_TIMEOUT(cell(widget, added, W::ColumnDevice), kWaitMs);
    check(added, QStringLiteral("Tipped"));

    // Listed, then renamed: the cell is made anew.
    widget.rebuildConnectedRows();
    check(added, QStringLiteral("Tipped"));
    QSignalSpy changed(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionChangedOXTObject);
    changeDevice(m_connection, added, 72, QStringLiteral("Tipped again"));
    QVERIFY(waitForDeviceChanges(changed, {added}));
    widget.slotUpdateTimerTimeout();
    check(added, QStringLiteral("Tipped again"));

    send(m_connection, createDeleteDeviceMessage({added}));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!cell(widget, added, W::ColumnDevice), kWaitMs);
}

void tst_DeviceConnectionsWidget::listing_data()
{
    QTest::addColumn<QString>("brigadeCode");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("showHidden");
    QTest::addColumn<int>("filter"); // 0 none, 1 its subdivision, 2 another one
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QVariant>("brigadeKey");
    QTest::newRow("plain") << "0042" << false << false << 0 << true << QVariant(42);
    QTest::newRow("a text code") << "A7" << false << false << 0 << true << QVariant(QStringLiteral("A7"));
    QTest::newRow("one blank hides") << " " << false << false << 0 << false << QVariant();
    QTest::newRow("one blank, hidden shown") << " " << false << true << 0 << true << QVariant(QStringLiteral(" "));
    QTest::newRow("two blanks are listed") << "  " << false << false << 0 << true << QVariant(QStringLiteral("  "));
    QTest::newRow("hidden") << "1" << true << false << 0 << false << QVariant();
    QTest::newRow("hidden, shown") << "1" << true << true << 0 << true << QVariant(1);
    QTest::newRow("its subdivision filtered") << "1" << false << false << 1 << true << QVariant(1);
    QTest::newRow("another subdivision filtered") << "1" << false << false << 2 << false << QVariant();
}

void tst_DeviceConnectionsWidget::listing()
{
    QFETCH(QString, brigadeCode);
    QFETCH(bool, hidden);
    QFETCH(bool, showHidden);
    QFETCH(int, filter);
    QFETCH(bool, listed);
    QFETCH(QVariant, brigadeKey);
    const QUuid guid = addDevice(m_connection, DeviceTypeKvt80Model7, QStringLiteral("Listed?"), 0,
                                 [&](COXTDevice *device) {
                                     device->setHiden(hidden);
                                     objectCast<COXTKVT80DeviceState>(device->deviceState())
                                         ->setBrigadeCode(brigadeCode);
                                 });
    QVERIFY(!guid.isNull());
    W widget;
    widget.setShowHiddenDevices(showHidden);
    if (filter != 0)
        widget.subdivisionFilter().insert(filter == 1 ? topSubdivision(m_connection) : QUuid::createUuid());
    widget.rebuildConnectedRows();
    QStandardItem *brigade = cell(widget, guid, W::ColumnBrigade);
    QCOMPARE(brigade != nullptr, listed);
    if (brigade)
        QCOMPARE(brigade->data(W::SortKeyRole), brigadeKey);
    send(m_connection, createDeleteDeviceMessage({guid}));
    OXT_TRY_VERIFY_WITH_TIMEOUT(
        [&]() {
            CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
            return !mirror.storage()->system()->device(guid);
        }(),
        kWaitMs);
}

// A video unit: its host in the brigade and device cells, its host as every
// sort key, and a channels row without channels.
void tst_DeviceConnectionsWidget::videoUnitRows()
{
    const QUuid guid = addDevice(m_connection, DeviceTypeVideoreg11, QStringLiteral("Gate"), 0, [](COXTDevice *device) {
        auto *info = new COXTAuthRequestConnectionInfo;
        info->setHostAddress(QStringLiteral("10.0.0.7"));
        device->setConnectionInfo(info);
    });
    QVERIFY(!guid.isNull());
    W widget;
    QStandardItem *brigade = cell(widget, guid, W::ColumnBrigade);
    QVERIFY(brigade);
    QVERIFY(brigade->text().contains(QStringLiteral("10.0.0.7")));
    QVERIFY(cell(widget, guid, W::ColumnDevice)->text().contains(QStringLiteral("10.0.0.7")));
    for (int column = W::ColumnBrigade; column < W::ColumnCount; ++column)
        QCOMPARE(cell(widget, guid, column)->data(W::SortKeyRole).toString(), QStringLiteral("10.0.0.7"));
    QCOMPARE(cell(widget, guid, W::ColumnServerConnection)->data(W::SortKeyRole).toString(), QStringLiteral("North"));
    QCOMPARE(cell(widget, guid, W::ColumnSignaling)->text(), QString());
    const QStandardItem *channels = widget.model()->item(brigade->row() + 1, 0);
    QVERIFY(channels->data(Qt::DisplayRole).value<CChannelsItemDelegate::SChannelInfoList>().isEmpty());
    send(m_connection, createDeleteDeviceMessage({guid}));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!cell(widget, guid, W::ColumnBrigade), kWaitMs);
}

void tst_DeviceConnectionsWidget::rowsFollowTheService()
{
    W widget;
    widget.refreshTimer()->stop();
    const int before = widget.model()->rowCount();
    const QUuid added = addDevice(m_connection, DeviceTypeKvt80Model7, QStringLiteral("Newcomer"));
    QVERIFY(!added.isNull());
    OXT_TRY_COMPARE_WITH_TIMEOUT(widget.model()->rowCount(), before + 2, kWaitMs);
    QVERIFY(cell(widget, added, W::ColumnDevice)->text().contains(QStringLiteral("Newcomer")));

    // Renamed at the next flush.
    QSignalSpy changed(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionChangedOXTObject);
    changeDevice(m_connection, added, 72, QStringLiteral("Pump 3"));
    QVERIFY(waitForDeviceChanges(changed, {added}));
    QVERIFY(!cell(widget, added, W::ColumnDevice)->text().contains(QStringLiteral("Pump 3")));
    widget.slotUpdateTimerTimeout();
    QVERIFY(cell(widget, added, W::ColumnDevice)->text().contains(QStringLiteral("Pump 3")));
    // A longer name that comes at a flush widens the column to hold it.
    const int narrower = widget.treeView()->header()->sectionSize(W::ColumnDevice);
    changed.clear();
    changeDevice(m_connection, added, 72, QStringLiteral("Pump 3 of the far northern cluster, rig B"));
    QVERIFY(waitForDeviceChanges(changed, {added}));
    widget.slotUpdateTimerTimeout();
    QVERIFY(cell(widget, added, W::ColumnDevice)->text().contains(QStringLiteral("far northern cluster")));
    QVERIFY2(widget.treeView()->header()->sectionSize(W::ColumnDevice) > narrower,
             qPrintable(QString::number(narrower)));

    // The connection's name: its rows, keys with the serial as when built.
    m_connection->setName(QStringLiteral("South"));
    QStandardItem *connectionCell = cell(widget, added, W::ColumnServerConnection);
    QCOMPARE(connectionCell->text(), QStringLiteral("South"));
    QVERIFY(connectionCell->data(W::SortKeyRole).toString().startsWith(QStringLiteral("South ")));
    QCOMPARE(connectionCell->data(W::SortKeyRole).toString().size(), 6 + 16);
    m_connection->setName(QStringLiteral("North"));

    // Hidden: its rows go at the flush; shown with hidden devices listed.
    changed.clear();
    changeDevice(m_connection, added, 104, true);
    QVERIFY(waitForDeviceChanges(changed, {added}));
    widget.slotUpdateTimerTimeout();
    QVERIFY(!cell(widget, added, W::ColumnDevice));
    QCOMPARE(widget.model()->rowCount(), before);
    widget.setShowHiddenDevices(true);
    widget.rebuildConnectedRows();
    QVERIFY(cell(widget, added, W::ColumnDevice));

    // Deleted: its two rows go at once.
    send(m_connection, createDeleteDeviceMessage({added}));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!cell(widget, added, W::ColumnDevice), kWaitMs);
    QCOMPARE(widget.model()->rowCount(), before);
    QCOMPARE(widget.model()->rowCount() % 2, 0);
}

void tst_DeviceConnectionsWidget::deletedDevicesLeaveTheOthersWhole_data()
{
    QTest::addColumn<int>("devices");
    QTest::addColumn<QList<int>>("deleted");
    QTest::newRow("the first of five") << 5 << QList<int>{0};
    QTest::newRow("one in the middle") << 5 << QList<int>{2};
    QTest::newRow("the last") << 5 << QList<int>{4};
    QList<int> everyOther;
    for (int i = 0; i < 80; i += 2)
        everyOther << i;
    QTest::newRow("every other of 80") << 80 << everyOther;
    QTest::newRow("every other of 80, then the rest") << 80 << QList<int>();
}

// A burst of deletions leaves each remaining device's two rows whole and
// its own, findable, shown once, with the operator's selection and current
// cell still on the device they were on, whichever rows moved meanwhile.
void tst_DeviceConnectionsWidget::deletedDevicesLeaveTheOthersWhole()
{
    QFETCH(int, devices);
    QFETCH(QList<int>, deleted);
    QMap<QUuid, QString> names;
    const QList<QUuid> guids = writeModel14s(m_connection, devices, QStringLiteral("Burst"), names);
    const auto cleanUp = qScopeGuard([&] { takeWritten(m_connection, guids); });
    W widget;
    QVERIFY(showFitted(widget));
    QSet<QUuid> gone;
    const auto deleteBurst = [&](const QList<int> &indexes) {
        for (int i : indexes) {
            gone.insert(guids.at(i));
            widget.slotConnectionDeletedDevice(m_connection->guid(), guids.at(i));
        }
    };
    // The last device left, whose rows move if any do, is the operator's.
    int chosenIndex = devices - 1;
    while (deleted.contains(chosenIndex))
        --chosenIndex;
    const QUuid chosen = guids.at(chosenIndex);
    QTreeView *view = widget.treeView();
    const QModelIndex shown =
        widget.proxy()->mapFromSource(widget.model()->indexFromItem(cell(widget, chosen, W::ColumnDevice)));
    QVERIFY(shown.isValid());
    view->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (deleted.isEmpty()) {
        QList<int> first;
        QList<int> rest;
        for (int i = 0; i < devices - 1; ++i)
            (i % 2 ? rest : first) << i;
        deleteBurst(first);
        OXT_TRY_VERIFY_WITH_TIMEOUT(!cell(widget, guids.at(first.last()), W::ColumnDevice), kWaitMs);
        deleteBurst(rest);
    } else {
        deleteBurst(deleted);
    }
    OXT_TRY_VERIFY_WITH_TIMEOUT(std::none_of(gone.cbegin(), gone.cend(),
                                             [&](const QUuid &guid) { return cell(widget, guid, W::ColumnDevice); }),
                                kWaitMs);
    int listed = 0;
    for (int row = 0; row < widget.model()->rowCount(); row += 2) {
        const QStandardItem *key = widget.model()->item(row, W::ColumnChannels);
        const QStandardItem *below = widget.model()->item(row + 1, W::ColumnChannels);
        QVERIFY(key && below);
        QCOMPARE(below->data(W::DeviceGuidRole).toUuid(), key->data(W::DeviceGuidRole).toUuid());
        const QUuid device = key->data(W::DeviceGuidRole).toUuid();
        if (!names.contains(device))
            continue;
        ++listed;
        QVERIFY(!gone.contains(device));
        QCOMPARE(cell(widget, device, W::ColumnChannels), key);
        QVERIFY2(widget.model()->item(row, W::ColumnDevice)->text().contains(names.value(device)),
                 qPrintable(names.value(device)));
    }
    QCOMPARE(listed, devices - gone.size());
    // Shown as often as listed: each device row once in the view.
    int shownRows = 0;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        shownRows += names.contains(view->model()->index(row, 0).data(W::DeviceGuidRole).toUuid())
                     && !view->model()->index(row, W::ColumnDevice).data().toString().isEmpty();
    QCOMPARE(shownRows, listed);
    const QModelIndexList selected = view->selectionModel()->selectedRows(W::ColumnChannels);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().data(W::DeviceGuidRole).toUuid(), chosen);
    QVERIFY(view->selectionModel()->currentIndex().sibling(view->selectionModel()->currentIndex().row(), 0)
                .data(W::DeviceGuidRole)
                .toUuid()
            == chosen);
    QCOMPARE(view->selectionModel()->currentIndex().column(), int(W::ColumnDevice));
}

void tst_DeviceConnectionsWidget::addedDevicesJoinWholeInTheirOrder_data()
{
    QTest::addColumn<int>("devices");
    // The device looked for right after its notice, and the one deleted
    // right after the notice of the one after it; -1 for none.
    QTest::addColumn<int>("lookedUp");
    QTest::addColumn<int>("deleted");
    // The device before whose notice the view's font grows; -1 for none.
    QTest::addColumn<int>("fontFrom");
    // Counted by hand: a burst joins the table in one insertion, and a row
    // looked for or deleted makes the rows before it join first.
    QTest::addColumn<int>("insertions");
    QTest::newRow("one device") << 1 << -1 << -1 << -1 << 1;
    QTest::newRow("a burst of 40") << 40 << -1 << -1 << -1 << 1;
    QTest::newRow("40, the 11th looked for at once") << 40 << 10 << -1 << -1 << 2;
    QTest::newRow("40, the 21st deleted in the burst") << 40 << -1 << 20 << -1 << 2;
    QTest::newRow("40, a larger font from the 16th") << 40 << -1 << -1 << 15 << 1;
}

// Devices added one at a time in one burst of notices: each gets its two
// rows, whole and the same as a listing shows them, in the order of the
// notices, shown in the sorted order a listing gives; a device looked for
// right after its notice is found in the table and the view; the operator's
// selection and current cell stay where they were.
void tst_DeviceConnectionsWidget::addedDevicesJoinWholeInTheirOrder()
{
    QFETCH(int, devices);
    QFETCH(int, lookedUp);
    QFETCH(int, deleted);
    QFETCH(int, fontFrom);
    QFETCH(int, insertions);
    W widget;
    QVERIFY(showFitted(widget));
    QMap<QUuid, QString> names;
    // Serial numbers against the order of the notices: the rows, sorted by
    // them, are shown the other way round.
    const QList<QUuid> guids =
        writeModel14s(m_connection, devices, QStringLiteral("Added"), names, [devices](COXTDevice *device, int i) {
            const auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
            if (state && state->serialNumber())
                state->serialNumber()->setNumber(quint16(0x7000 + devices - i));
        });
    const auto cleanUp = qScopeGuard([&] { takeWritten(m_connection, guids); });
    QTreeView *view = widget.treeView();
    const QModelIndex chosen =
        widget.proxy()->mapFromSource(widget.model()->indexFromItem(cell(widget, m_model7, W::ColumnDevice)));
    QVERIFY(chosen.isValid());
    view->selectionModel()->setCurrentIndex(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const int before = widget.model()->rowCount();
    QSignalSpy inserted(widget.model(), &QAbstractItemModel::rowsInserted);
    // The view's paints since rows last joined it.
    int paintsSinceJoin = 0;
    connect(widget.model(), &QAbstractItemModel::rowsInserted, &widget, [&paintsSinceJoin] { paintsSinceJoin = 0; });
    connect(widget.treeView(), &CDevicesConnectionsTreeView::signalPainted, &widget,
            [&paintsSinceJoin] { ++paintsSinceJoin; });

    // The burst: every notice waits in the queue before the first runs.
    const QUuid connection = m_connection->guid();
    bool foundAtOnce = false;
    QFont larger = widget.treeView()->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.5);
    for (int i = 0; i < devices; ++i) {
        const QUuid guid = guids.at(i);
        if (i == fontFrom) {
            QMetaObject::invokeMethod(
                &widget, [&widget, larger]() { widget.treeView()->setFont(larger); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(
            &widget, [&widget, connection, guid]() { widget.slotConnectionAddedDevice(connection, guid); },
            Qt::QueuedConnection);
        if (i == lookedUp) {
            QMetaObject::invokeMethod(
                &widget,
                [&widget, &names, &foundAtOnce, connection, guid]() {
                    const QStandardItem *item = widget.findDeviceItem(connection, guid, W::ColumnDevice);
                    const QModelIndex shown = widget.proxy()->mapFromSource(widget.model()->indexFromItem(item));
                    foundAtOnce = item && item->text().contains(names.value(guid)) && shown.isValid()
                                  && shown.data().toString() == item->text();
                },
                Qt::QueuedConnection);
        }
        if (deleted >= 0 && i == deleted + 1) {
            const QUuid gone = guids.at(deleted);
            QMetaObject::invokeMethod(
                &widget, [&widget, connection, gone]() { widget.slotConnectionDeletedDevice(connection, gone); },
                Qt::QueuedConnection);
        }
    }
    QList<QUuid> listed = guids;
    if (deleted >= 0)
        listed.removeAt(deleted);
    OXT_TRY_COMPARE_WITH_TIMEOUT(widget.model()->rowCount(), before + 2 * listed.size(), kWaitMs);
    QCOMPARE(inserted.count(), insertions);
    QCOMPARE(foundAtOnce, lookedUp >= 0);
    // The rows that joined are painted, and the view takes paints again.
    OXT_TRY_VERIFY_WITH_TIMEOUT(paintsSinceJoin > 0, kWaitMs);
    QVERIFY(view->viewport()->updatesEnabled());

    // In the order of the notices, after the rows there were, each device
    // row with its own channels row under it.
    for (int i = 0; i < listed.size(); ++i) {
        const QStandardItem *key = widget.model()->item(before + 2 * i, W::ColumnChannels);
        const QStandardItem *below = widget.model()->item(before + 2 * i + 1, W::ColumnChannels);
        QVERIFY(key && below);
        QCOMPARE(key->data(W::DeviceGuidRole).toUuid(), listed.at(i));
        QCOMPARE(below->data(W::DeviceGuidRole).toUuid(), listed.at(i));
        QCOMPARE(cell(widget, listed.at(i), W::ColumnChannels), key);
        QVERIFY(cell(widget, listed.at(i), W::ColumnDevice));
        QVERIFY2(cell(widget, listed.at(i), W::ColumnDevice)->text().contains(names.value(listed.at(i))),
                 qPrintable(names.value(listed.at(i))));
    }
    // Cell for cell what a listing of the same devices shows, in the font
    // the view had when their notices came.
    W listing;
    listing.refreshTimer()->stop();
    if (fontFrom >= 0) {
        listing.treeView()->setFont(larger);
        listing.rebuildConnectedRows();
    }
    // Listed over turns on a loaded machine.
    QVERIFY(OXTTest::waitFor([&listing] { return listing.devicesToList() == 0; }, kWaitMs));
    for (const QUuid &guid : qAsConst(listed)) {
        if (guids.indexOf(guid) < fontFrom)
            continue;
        for (int column = 0; column < W::ColumnCount; ++column) {
            const QStandardItem *added = cell(widget, guid, column);
            const QStandardItem *shown = cell(listing, guid, column);
            QVERIFY(added && shown);
            for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(W::SortKeyRole), int(W::SortSuffixRole),
                             int(W::SignalingStateRole), int(W::AlarmPendingRole), int(W::ConnectionGuidRole)}) {
                if (column == W::ColumnChannels && role == Qt::DisplayRole)
                    continue;
                QVERIFY2(added->data(role) == shown->data(role),
                         qPrintable(QStringLiteral("column %1, role %2").arg(column).arg(role)));
            }
        }
        const QStandardItem *addedChannels = cell(widget, guid, W::ColumnChannels);
        const QStandardItem *shownChannels = cell(listing, guid, W::ColumnChannels);
        using List = CChannelsItemDelegate::SChannelInfoList;
        QCOMPARE(widget.model()->item(addedChannels->row() + 1, 0)->data(Qt::DisplayRole).value<List>(),
                 listing.model()->item(shownChannels->row() + 1, 0)->data(Qt::DisplayRole).value<List>());
    }
    // Shown in the order a listing sorts them in.
    const auto shownOrder = [&listed](const QAbstractItemModel *rows) {
        QList<QUuid> order;
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QUuid guid = rows->index(row, 0).data(W::DeviceGuidRole).toUuid();
            if (listed.contains(guid) && (order.isEmpty() || order.last() != guid))
                order.append(guid);
        }
        return order;
    };
    QCOMPARE(shownOrder(widget.proxy()).size(), listed.size());
    QCOMPARE(shownOrder(widget.proxy()), shownOrder(listing.proxy()));
    if (listed.size() > 1)
        QVERIFY(shownOrder(widget.proxy()) != listed);
    // The operator's row is still the one chosen.
    const QModelIndexList selected = view->selectionModel()->selectedRows(W::ColumnChannels);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().data(W::DeviceGuidRole).toUuid(), m_model7);
    const QModelIndex current = view->selectionModel()->currentIndex();
    QCOMPARE(current.sibling(current.row(), 0).data(W::DeviceGuidRole).toUuid(), m_model7);
    QCOMPARE(current.column(), int(W::ColumnDevice));
}

// A dropped connection's rows are gone at once and its reconnect's rows come
// at once, while the old cells are still being freed; the event loop keeps
// turning between the slices, and in the end nothing is left held.
// A connection's rows, listed whole after a reconnect, reach the table, the
// sort/filter proxy and the view as one insertion of the whole range: one
// insertion for each row made a large connection's fill quadratic.
void tst_DeviceConnectionsWidget::connectionListedWholeIsOneInsertion()
{
    // A second device, so one insertion for each row would be several.
    const QUuid twin = addDevice(m_connection, DeviceTypeKvt80Model7, QStringLiteral("Twin"));
    QVERIFY(!twin.isNull());
    W widget;
    widget.refreshTimer()->stop();
    QVERIFY(cell(widget, twin, W::ColumnDevice));
    const int rows = widget.model()->rowCount();
    const int shown = widget.proxy()->rowCount();
    QVERIFY(rows >= 4);
    widget.slotConnectionSystemDeinitialized(m_connection->guid());
    QCOMPARE(widget.model()->rowCount(), 0);

    QSignalSpy tableInserted(widget.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy proxyInserted(widget.proxy(), &QAbstractItemModel::rowsInserted);
    widget.slotConnectionSystemInitialized(m_connection->guid());
    QCOMPARE(tableInserted.count(), 1);
    QCOMPARE(tableInserted.first().at(1).toInt(), 0);
    QCOMPARE(tableInserted.first().at(2).toInt(), rows - 1);
    QCOMPARE(proxyInserted.count(), 1);
    QCOMPARE(proxyInserted.first().at(2).toInt() - proxyInserted.first().at(1).toInt() + 1, shown);
    QCOMPARE(widget.model()->rowCount(), rows);
    QCOMPARE(widget.proxy()->rowCount(), shown);
    // The channels row still sorts by the cells of its device row.
    QStandardItem *device = cell(widget, m_model7, W::ColumnDevice);
    QVERIFY(device);
    const int row = widget.model()->indexFromItem(device).row();
    for (int column = 0; column < W::ColumnCount; ++column)
        QCOMPARE(widget.model()->item(row + 1, column)->data(W::SortKeyRole).value<QModelIndex>(),
                 widget.model()->index(row, column));

    send(m_connection, createDeleteDeviceMessage({twin}));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!cell(widget, twin, W::ColumnDevice), kWaitMs);
}

void tst_DeviceConnectionsWidget::ctrlEndAndCtrlHomeAskAPageOfRows()
{
    // Enough rows that the whole table is many pages of the view.
    constexpr int Devices = 400;
    const QList<QUuid> added = addDevices(m_connection, Devices, [](int i) {
        return QStringLiteral("Bulk %1").arg(i, 3, 10, QLatin1Char('0'));
    });
    QCOMPARE(added.size(), Devices);
    const auto cleanup = qScopeGuard([&]() { send(m_connection, createDeleteDeviceMessage(added)); });

    W widget;
    widget.refreshTimer()->stop();
    CDevicesConnectionsTreeView *view = widget.treeView();
    auto *counter = new CRowSizeCounter(view->itemDelegateForColumn(W::ColumnDevice), view);
    view->setItemDelegateForColumn(W::ColumnDevice, counter);
    widget.resize(1600, 600);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget, kWaitMs));
    // Listed over turns on a loaded machine.
    QVERIFY(OXTTest::waitFor([&widget] { return widget.devicesToList() == 0; }, kWaitMs));
    QCoreApplication::processEvents();
    QAbstractItemModel *rows = view->model();
    QVERIFY(rows->rowCount() > Devices);
    view->setFocus();
    view->setCurrentIndex(rows->index(0, 0));
    QCoreApplication::processEvents();
    // The rows that fit the view at once: every row is at least a line high.
    const int rowsInView = view->viewport()->height() / view->fontMetrics().height() + 1;
    QVERIFY(rows->rowCount() > 8 * rowsInView);

    const auto inView = [view](const QModelIndex &index) {
        return view->viewport()->rect().contains(view->visualRect(index));
    };
    struct SJump
    {
        Qt::Key key;
        int row;
    };
    for (const SJump &jump : {SJump{Qt::Key_End, rows->rowCount() - 1}, SJump{Qt::Key_Home, 0}}) {
        counter->asked.clear();
        counter->counting = true;
        QTest::keyClick(view, jump.key, Qt::ControlModifier);
        counter->counting = false;
        QCOMPARE(view->currentIndex().row(), jump.row);
        QVERIFY(view->selectionModel()->isRowSelected(jump.row, QModelIndex()));
        QVERIFY(!rows->index(jump.row, 0).data(W::DeviceGuidRole).toUuid().isNull());
        QCoreApplication::processEvents();
        QVERIFY(inView(view->currentIndex()));
        // The rows between were never laid out: a page to scroll by, a page
        // to draw.
        QVERIFY2(counter->asked.size() <= 4 * rowsInView,
                 qPrintable(QStringLiteral("%1 rows asked for their size, %2 fit the view")
                                .arg(counter->asked.size())
                                .arg(rowsInView)));
    }
}

// However many turns the fitting of a large listing takes, once it is done
// the device column shows the widest device cell whole, wherever its row is.
void tst_DeviceConnectionsWidget::largeListingFitsEveryRowInTheEnd()
{
    constexpr int Devices = 600;
    // One name far wider than the others, the one before last sent.
    const QList<QUuid> added = addDevices(m_connection, Devices, [](int i) {
        return i == Devices - 2 ? QStringLiteral("Wide rig of the northern field, pad 17")
                                : QStringLiteral("R%1").arg(i);
    });
    QCOMPARE(added.size(), Devices);
    const auto cleanup = qScopeGuard([&]() { send(m_connection, createDeleteDeviceMessage(added)); });

    W widget;
    QVERIFY(showFitted(widget));
    const QStandardItem *wide = cell(widget, added.at(Devices - 2), W::ColumnDevice);
    QVERIFY(wide);
    const int needed = qMin(neededWidth(widget.treeView(), wide->text()), 420);
    QVERIFY2(widget.treeView()->columnWidth(W::ColumnDevice) >= needed,
             qPrintable(QStringLiteral("%1 wide, %2 needed")
                            .arg(widget.treeView()->columnWidth(W::ColumnDevice))
                            .arg(needed)));
}

// A page repainted draws its rich cells from the layouts of the first paint,
// pixel for pixel as before; another application font lays them out anew.
void tst_DeviceConnectionsWidget::repaintLaysOutNoCellAgain()
{
    W widget;
    QVERIFY(showFitted(widget));
    CDevicesConnectionsTreeView *view = widget.treeView();
    QList<const CHTMLItemDelegate *> delegates;
    for (int column = 0; column < W::ColumnCount; ++column) {
        if (const auto *html = qobject_cast<const CHTMLItemDelegate *>(view->itemDelegateForColumn(column)))
            delegates.append(html);
    }
    QCOMPARE(delegates.size(), 7);
    const auto laidOut = [&delegates]() {
        int documents = 0;
        for (const CHTMLItemDelegate *html : qAsConst(delegates))
            documents += html->documentsLaidOut();
        return documents;
    };
    QVERIFY(cell(widget, m_model7, W::ColumnDevice));
    view->viewport()->repaint();
    const QImage first = view->viewport()->grab().toImage();
    const int afterFirst = laidOut();
    QVERIFY(afterFirst > 0);
    for (int i = 0; i < 3; ++i) {
        view->viewport()->repaint();
        QCOMPARE(laidOut(), afterFirst);
    }
    QCOMPARE(view->viewport()->grab().toImage(), first);

    // Layouts in another font are not those of the first paint.
    const QFont original = QApplication::font();
    const auto restore = qScopeGuard([&original]() { QApplication::setFont(original); });
    QFont larger = original;
    larger.setPointSize(original.pointSize() * 2);
    QApplication::setFont(larger);
    QCoreApplication::processEvents();
    view->viewport()->repaint();
    QVERIFY(laidOut() > afterFirst);
}

void tst_DeviceConnectionsWidget::droppedRowsGoAtOnceTheirCellsLater()
{
    W widget;
    widget.refreshTimer()->stop();
    const int before = widget.model()->rowCount();
    const int shownBefore = widget.proxy()->rowCount();
    QVERIFY(before >= 2);
    QVERIFY(shownBefore >= 1);
    QVERIFY(cell(widget, m_model7, W::ColumnDevice));
    CDeferredItemRelease *release = widget.itemRelease();
    QCOMPARE(release->pending(), 0);

    widget.slotConnectionSystemDeinitialized(m_connection->guid());
    QCOMPARE(widget.model()->rowCount(), 0);
    QVERIFY(!cell(widget, m_model7, W::ColumnDevice));
    QCOMPARE(widget.proxy()->rowCount(), 0);
    // The two rows of every device, none freed yet.
    QCOMPARE(release->pending(), before);

    QSignalSpy released(release, &CDeferredItemRelease::released);
    widget.slotConnectionSystemInitialized(m_connection->guid());
    QCOMPARE(widget.model()->rowCount(), before);
    QVERIFY(cell(widget, m_model7, W::ColumnDevice)->text().contains(QStringLiteral("Rig 7")));
    QCOMPARE(widget.proxy()->rowCount(), shownBefore);
    QCOMPARE(release->pending(), before);
    QVERIFY(released.wait(kWaitMs));
    QCOMPARE(release->pending(), 0);
    QCOMPARE(widget.model()->rowCount(), before);

    // Many rows: freed over several turns, other events served between.
    constexpr int Many = 40000;
    auto *many = new QStandardItemModel(0, W::ColumnCount);
    QPointer<QStandardItemModel> manyLeft(many);
    for (int i = 0; i < Many; ++i) {
        QList<QStandardItem *> row;
        for (int column = 0; column < W::ColumnCount; ++column)
            row.append(new QStandardItem(QString::number(i)));
        many->appendRow(row);
    }
    release->add(many);
    // Another timer of the same loop fires between two slices.
    bool servedBetween = false;
    QTimer other;
    other.setInterval(0);
    connect(&other, &QTimer::timeout, this, [&]() {
        if (release->pending() > 0 && release->pending() < Many)
            servedBetween = true;
    });
    other.start();
    released.clear();
    QVERIFY(released.wait(kWaitMs));
    other.stop();
    QVERIFY(servedBetween);
    QCOMPARE(release->pending(), 0);
    // The model went with its last row.
    QVERIFY(manyLeft.isNull());
}

// Each step comes in a turn of the event loop of its own, as the ticks and
// the server's notices do: the first batch of a turn is applied whatever it
// costs (a loaded machine may leave a second one of the same turn to the
// next).
void tst_DeviceConnectionsWidget::batchIsAppliedAtTheTickOrAt300()
{
    W widget;
    widget.refreshTimer()->stop();
    // Only the changes told here (a polled instrument's would count too).
    QObject::disconnect(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionChangedOXTObject,
                        &widget, nullptr);
    const QUuid connection = m_connection->guid();
    for (int i = 0; i < W::BatchLimit - 1; ++i)
        widget.slotConnectionChangedOXTObject(connection, m_model7, 41, 28, m_model7, QVariant());
    QCOMPARE(widget.pendingChanges(), 299);
    QCoreApplication::processEvents();
    QCOMPARE(widget.pendingChanges(), 299);
    // Applied from the tick on, a turn's share at a time.
    widget.slotUpdateTimerTimeout();
    OXT_TRY_COMPARE_WITH_TIMEOUT(widget.pendingChanges(), 0, kWaitMs);
    for (int i = 0; i < W::BatchLimit - 1; ++i)
        widget.slotConnectionChangedOXTObject(connection, m_model7, 41, 28, m_model7, QVariant());
    QCoreApplication::processEvents();
    QCOMPARE(widget.pendingChanges(), 299);
    widget.slotConnectionChangedOXTObject(connection, m_model7, 41, 28, m_model7, QVariant());
    OXT_TRY_COMPARE_WITH_TIMEOUT(widget.pendingChanges(), 0, kWaitMs);
    // A change of an unknown connection is dropped at the flush.
    widget.slotConnectionChangedOXTObject(QUuid::createUuid(), m_model7, 21, 104, QVariant(), QVariant());
    const int rows = widget.model()->rowCount();
    widget.slotUpdateTimerTimeout();
    OXT_TRY_COMPARE_WITH_TIMEOUT(widget.pendingChanges(), 0, kWaitMs);
    QCOMPARE(widget.model()->rowCount(), rows);
}

void tst_DeviceConnectionsWidget::speedSliderSetsTheInterval()
{
    W widget;
    widget.slotSpeedSliderValueChanged(2000);
    QCOMPARE(widget.refreshTimer()->interval(), 2000);
    QVERIFY(widget.refreshTimer()->isActive());
    const int timerId = widget.refreshTimer()->timerId();
    widget.slotSpeedSliderValueChanged(2000);
    QCOMPARE(widget.refreshTimer()->timerId(), timerId);
}

// The first channel goes 10 -> 150 -> 250 -> 260 -> 150 -> 250: states 0, 1,
// 2, 2, 1, 2, and the alarm sounds on each entry into alarm only.
void tst_DeviceConnectionsWidget::signalingFollowsTheInstrument()
{
    QVERIFY(startPolledDevice());
    W widget;
    widget.slotSpeedSliderValueChanged(1000);
    QCOMPARE(signalingState(widget, m_polled), 0);
    QStandardItem *channels = widget.model()->item(cell(widget, m_polled, W::ColumnSignaling)->row() + 1, 0);

    struct SStep
    {
        int value;
        int state;
        int plays;
        bool sound;
    };
    const QList<SStep> steps{{150, 1, 0, true}, {250, 2, 1, true}, {260, 2, 1, true},
                             {150, 1, 1, true}, {250, 2, 2, true}, {150, 1, 2, true},
                             {250, 2, 2, false}};
    for (const SStep &step : steps) {
        widget.setSoundAlarmEnabled(step.sound);
        m_instrument->setValue(step.value);
        const QString value = QString::number(step.value);
        OXT_TRY_VERIFY_WITH_TIMEOUT(shows(channels, value), kPollMs);
        QCOMPARE(signalingState(widget, m_polled), step.state);
        QStandardItem *signaling = cell(widget, m_polled, W::ColumnSignaling);
        QCOMPARE(signaling->text(), HTMLStringFabric::makeSignalingIconHtml(step.state));
        QVERIFY2(signaling->toolTip().contains(value), qPrintable(signaling->toolTip()));
        QVERIFY(signaling->data(W::SortKeyRole).toString().startsWith(signaling->text() + " "));
        QCOMPARE(widget.alarmSound()->playCount(), step.plays);
    }
    widget.setSoundAlarmEnabled(true);
    m_instrument->setValue(10);
    OXT_TRY_COMPARE_WITH_TIMEOUT(signalingState(widget, m_polled), 0, kPollMs);
    QCOMPARE(widget.alarmSound()->playCount(), 2);
}

void tst_DeviceConnectionsWidget::chipDoubleClickOpensItsTrend_data()
{
    QTest::addColumn<int>("rowsBefore");
    QTest::newRow("first device") << 0;
    // Past 16 384 devices the channels row's number no longer fits 16 bits.
    QTest::newRow("after 16 384 devices") << 2 * 16384;
}

// A double click on a chip asks for the trend of that device's channel,
// named whole, wherever its row stands in the table.
void tst_DeviceConnectionsWidget::chipDoubleClickOpensItsTrend()
{
    QFETCH(int, rowsBefore);
    QVERIFY(startPolledDevice());
    // The device shows its channels row.
    COXTFrontDevice *front = frontSystemOf(m_connection)->frontDevice(m_polled);
    QVERIFY(front && front->graphicsState());
    front->graphicsState()->setShowChannelsRow(true);
    const auto hideChannels = qScopeGuard([front]() { front->graphicsState()->setShowChannelsRow(false); });
    W widget;
    widget.resize(1600, 600);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget, OXTTest::kHangMs));
    if (rowsBefore > 0) {
        // Another connection's rows come first in the table.
        widget.slotConnectionSystemDeinitialized(m_connection->guid());
        const QUuid other = QUuid::createUuid();
        widget.model()->beginConnectionFill(other);
        for (int row = 0; row < rowsBefore; ++row)
            widget.model()->appendRow(other, {new QStandardItem});
        widget.model()->endConnectionFill();
        widget.slotConnectionSystemInitialized(m_connection->guid());
    }
    OXT_TRY_VERIFY_WITH_TIMEOUT(cell(widget, m_polled, 0), kWaitMs);
    const int channelsRow = widget.model()->indexFromItem(cell(widget, m_polled, 0)).row() + 1;
    QVERIFY(channelsRow > rowsBefore);
    QStandardItem *channels = widget.model()->item(channelsRow, 0);
    OXT_TRY_VERIFY_WITH_TIMEOUT(shows(channels, QStringLiteral("10")), kPollMs);
    const QModelIndex shown = widget.proxy()->mapFromSource(widget.model()->index(channelsRow, 0));
    QVERIFY(shown.isValid());
    widget.treeView()->scrollTo(shown);
    widget.treeView()->viewport()->repaint();
    const auto info = widget.model()
                          ->index(channelsRow, 0)
                          .data(widget.proxy()->drawInfoRole)
                          .value<CChannelsItemDelegate::SChannelsDrawInfo>();
    QCOMPARE(info.channelCells.size(), 2);

    QSignalSpy trend(&widget, &W::signalOpenTrend);
    QTest::mouseDClick(widget.treeView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                       info.channelCells.at(1).rect.center());
    QCOMPARE(trend.count(), 1);
    const auto address = trend.at(0).at(0).value<SFullChannelAddressForTrends>();
    QCOMPARE(address.connectionGuid, m_connection->guid());
    QCOMPARE(address.deviceGuid, m_polled);
    // The instrument's text "Вес на крюке, т" is the name and the unit.
    QCOMPARE(address.channelName, QStringLiteral("Вес на крюке"));
}

// A device in alarm when the tab opens sounds once, at the first refresh
// that carries a change of its channels, not when its row is built.
void tst_DeviceConnectionsWidget::rowBuiltInAlarmSoundsAtItsFirstRefresh()
{
    QVERIFY(startPolledDevice());
    m_instrument->setValue(300);
    OXT_TRY_VERIFY_WITH_TIMEOUT(
        [&]() {
            CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
            const COXTDevice *device = mirror.storage()->system()->device(m_polled);
            return getChannelHolderSignalingState(device->deviceState()->channelHolder()) == SignalingAlarm;
        }(),
        kPollMs);
    W widget;
    QCOMPARE(signalingState(widget, m_polled), 2);
    QCOMPARE(cell(widget, m_polled, W::ColumnSignaling)->text(), HTMLStringFabric::makeSignalingIconHtml(2));
    QCOMPARE(widget.alarmSound()->playCount(), 0);
    widget.slotUpdateTimerTimeout();
    QCOMPARE(widget.alarmSound()->playCount(), 0);
    widget.slotSpeedSliderValueChanged(1000);
    m_instrument->setValue(310);
    OXT_TRY_COMPARE_WITH_TIMEOUT(widget.alarmSound()->playCount(), 1, kPollMs);
    m_instrument->setValue(320);
    OXT_TRY_VERIFY_WITH_TIMEOUT(cell(widget, m_polled, W::ColumnSignaling)->toolTip().contains(QStringLiteral("320")),
                             kPollMs);
    QCOMPARE(widget.alarmSound()->playCount(), 1);
    m_instrument->setValue(10);
    OXT_TRY_COMPARE_WITH_TIMEOUT(signalingState(widget, m_polled), 0, kPollMs);
}

namespace {

// The tool tip of the polled instrument's first channel past its alarm
// threshold of 200, and that of its Signaling cell, written out by hand.
QString alarmChipToolTip(int value)
{
    return QStringLiteral("<b>Channel:</b> Давление на манифольде, МПа<br/><b>Value:</b> %1"
                          "<br/><b>Alarm value:</b> 200<br/><font color = \"#ff0000\"><b>Excess:</b> %2</font>")
        .arg(value)
        .arg(value - 200);
}

QString alarmSignalingToolTip(int value)
{
    return QStringLiteral("<b>Signaling:</b> <b><font color = \"#ff0000\">Exceeding alarm values!</font></b><br/>")
           + alarmChipToolTip(value) + QStringLiteral("<br/>");
}

// What the view shows at a point: the text it asks the model for after the
// help event that a pointer resting there brings.
QString toolTipAt(QTreeView *view, const QPoint &position)
{
    QHelpEvent event(QEvent::ToolTip, position, view->viewport()->mapToGlobal(position));
    QApplication::sendEvent(view->viewport(), &event);
    return view->indexAt(position).data(Qt::ToolTipRole).toString();
}

} // namespace

// The tool tips of a chip and of the Signaling cell are made when shown, from
// the device as the mirror holds it then, even while its row waits for the
// next refresh.
void tst_DeviceConnectionsWidget::toolTipsTellTheDeviceAsItIsWhenShown()
{
    QVERIFY(startPolledDevice());
    // The device shows its channels row.
    COXTFrontDevice *front = frontSystemOf(m_connection)->frontDevice(m_polled);
    QVERIFY(front && front->graphicsState());
    front->graphicsState()->setShowChannelsRow(true);
    const auto hideChannels = qScopeGuard([front]() { front->graphicsState()->setShowChannelsRow(false); });
    m_instrument->setValue(250);
    W widget;
    widget.resize(1400, 500);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget, OXTTest::kHangMs));
    widget.slotSpeedSliderValueChanged(1000);
    QStandardItem *signaling = cell(widget, m_polled, W::ColumnSignaling);
    QVERIFY(signaling);
    QStandardItem *channels = widget.model()->item(signaling->row() + 1, 0);
    OXT_TRY_VERIFY_WITH_TIMEOUT(shows(channels, QStringLiteral("250")), kPollMs);

    CDevicesConnectionsTreeView *view = widget.treeView();
    view->scrollTo(widget.proxy()->mapFromSource(widget.model()->indexFromItem(channels)));
    const auto chipRect = [&]() {
        view->viewport()->repaint();
        const auto list = channels->data(Qt::DisplayRole).value<CChannelsItemDelegate::SChannelInfoList>();
        const auto drawInfo = channels->data(W::DrawInfoRole).value<CChannelsItemDelegate::SChannelsDrawInfo>();
        for (const CChannelsItemDelegate::SChannelCell &chip : drawInfo.channelCells) {
            if (chip.channel >= 0 && chip.channel < list.size() && list.at(chip.channel).code == 1)
                return chip.rect;
        }
        return QRect();
    };
    QRect chip = chipRect();
    QVERIFY(chip.isValid());
    QCOMPARE(toolTipAt(view, chip.center()), alarmChipToolTip(250));
    QCOMPARE(signaling->toolTip(), alarmSignalingToolTip(250));
    QCOMPARE(widget.model()->indexFromItem(signaling).data(Qt::ToolTipRole).toString(), alarmSignalingToolTip(250));

    // The row is refreshed once an hour now; the mirror has the next value.
    widget.slotSpeedSliderValueChanged(3600 * 1000);
    m_instrument->setValue(260);
    QVERIFY(OXTTest::waitFor(
        [&]() {
            CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
            const COXTDevice *device = mirror.storage()->system()->device(m_polled);
            const COXTBaseChannel *first =
                device ? findChannelByCode(device->deviceState()->channelHolder(), 1) : nullptr;
            return first && first->value() == 260;
        },
        kPollMs));
    QVERIFY(shows(channels, QStringLiteral("250")));
    chip = chipRect();
    QCOMPARE(toolTipAt(view, chip.center()), alarmChipToolTip(260));
    QCOMPARE(signaling->toolTip(), alarmSignalingToolTip(260));
    // OXT_DEVICES_TOOLTIP_SCREENSHOT names a PNG for a look at the chip's
    // tool tip as the view shows it (under a real display server).
    const QString look = qEnvironmentVariable("OXT_DEVICES_TOOLTIP_SCREENSHOT");
    if (!look.isEmpty()) {
        QTest::mouseMove(view->viewport(), chip.center());
        QHelpEvent event(QEvent::ToolTip, chip.center(), view->viewport()->mapToGlobal(chip.center()));
        QApplication::sendEvent(view->viewport(), &event);
        OXT_TRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), kWaitMs);
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->inherits("QTipLabel"))
                QVERIFY(QTest::qWaitForWindowExposed(top, OXTTest::kHangMs));
        }
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(look));
        QToolTip::hideText();
    }
    // Between the chips there is none.
    QCOMPARE(toolTipAt(view, QPoint(chip.right() + 2, chip.center().y())), QString());
    widget.slotSpeedSliderValueChanged(1000);
    m_instrument->setValue(10);
    OXT_TRY_COMPARE_WITH_TIMEOUT(signalingState(widget, m_polled), 0, kPollMs);
}

// The brigade and field of the polled instrument's codes enter the directory
// through the service; then the instrument reports another brigade code.
void tst_DeviceConnectionsWidget::directoryAndCodesFollowTheService()
{
    QVERIFY(startPolledDevice());
    W widget;
    widget.slotSpeedSliderValueChanged(1000);
    QStandardItem *brigade = cell(widget, m_polled, W::ColumnBrigade);
    QStandardItem *field = cell(widget, m_polled, W::ColumnField);
    QVERIFY(brigade && field);
    QVERIFY(brigade->text().contains(QStringLiteral("&lt;123&gt;")));
    QCOMPARE(brigade->data(W::SortKeyRole), QVariant(123));
    QCOMPARE(field->text(), QStringLiteral("<SAM>"));
    // The column holds its text as the style lays it out, to the fraction of
    // a pixel, inside the text margins of either side: nothing is elided.
    {
        const QTreeView *view = widget.treeView();
        const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        const qreal text = QFontMetricsF(view->font(), view).horizontalAdvance(field->text());
        QVERIFY2(view->header()->sectionSize(W::ColumnField) >= text + margins,
                 qPrintable(QStringLiteral("%1 + %2 in %3").arg(text).arg(margins)
                                .arg(view->header()->sectionSize(W::ColumnField))));
    }
    const QString suffix = field->data(W::SortKeyRole).toString().mid(5);
    QCOMPARE(suffix, QStringLiteral(" 123400560007000E"));

    // The device's codes are looked up below its subdivision too: a brigade
    // and a work added in a subdivision under it name its cells at once.
    QStandardItem *work = cell(widget, m_polled, W::ColumnWork);
    QVERIFY(work);
    const QString insertCode = QStringLiteral("Insert code in directories!");
    QVERIFY(brigade->toolTip().contains(insertCode));
    QString workCode;
    {
        CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
        const COXTDevice *device = mirror.storage()->system()->device(m_polled);
        const auto *state = device ? objectCast<COXTKVT80DeviceState>(device->deviceState()) : nullptr;
        QVERIFY(state);
        workCode = state->workCode();
    }
    QVERIFY(work->toolTip().contains(insertCode));
    QUuid crews;
    {
        const SUnregisteredCreationScope unregistered;
        auto *subdivision = new COXTSubdivision;
        subdivision->setName(QStringLiteral("Crews"));
        crews = subdivision->objectGuid();
        send(m_connection, createAddSubdivisionMessage(subdivision, topSubdivision(m_connection)));
        auto *crew12 = new COXTBrigade;
        crew12->setName(QStringLiteral("Crew 12"));
        crew12->setCode(QStringLiteral("123"));
        send(m_connection, createAddBrigadeMessage(crew12, crews));
    }
    OXT_TRY_VERIFY_WITH_TIMEOUT(brigade->text().contains(QStringLiteral("Crew 12")), kPollMs);
    QVERIFY(!brigade->toolTip().contains(insertCode));
    {
        const SUnregisteredCreationScope unregistered;
        auto *drilling = new COXTWork;
        drilling->setName(QStringLiteral("Drilling"));
        drilling->setCode(workCode);
        send(m_connection, createAddWorkMessage(drilling, crews));
    }
    OXT_TRY_COMPARE_WITH_TIMEOUT(work->text().trimmed(), QStringLiteral("Drilling"), kPollMs);
    QVERIFY(!work->toolTip().contains(insertCode));

    auto *crew = new COXTBrigade;
    crew->setName(QStringLiteral("Crew 5"));
    crew->setCode(QStringLiteral("123"));
    send(m_connection, createAddBrigadeMessage(crew, topSubdivision(m_connection)));
    OXT_TRY_VERIFY_WITH_TIMEOUT(brigade->text().contains(QStringLiteral("Crew 5")), kPollMs);
    QCOMPARE(brigade->data(W::SortKeyRole), QVariant(123));

    auto *samotlor = new COXTField;
    samotlor->setName(QStringLiteral("Samotlor"));
    samotlor->setCode(QStringLiteral("SAM"));
    send(m_connection, createAddFieldMessage(samotlor));
    OXT_TRY_COMPARE_WITH_TIMEOUT(field->text(), QStringLiteral("Samotlor"), kPollMs);
    QCOMPARE(field->data(W::SortKeyRole).toString(), QStringLiteral("Samotlor") + suffix);

    m_instrument->model.codes.brigade = 77;
    OXT_TRY_VERIFY_WITH_TIMEOUT(brigade->text().contains(QStringLiteral("&lt;77&gt;")), kPollMs);
    QCOMPARE(brigade->data(W::SortKeyRole), QVariant(77));
    QCOMPARE(cell(widget, m_polled, W::ColumnDeviceConnection)->data(W::SortKeyRole).toString(),
             QStringLiteral("Have") + suffix);
    m_instrument->model.codes.brigade = 123;
    OXT_TRY_VERIFY_WITH_TIMEOUT(brigade->text().contains(QStringLiteral("Crew 5")), kPollMs);
}

void tst_DeviceConnectionsWidget::titlesAndCellsFitAtFirstStart_data()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<bool>("savedNarrow");
    QTest::newRow("English") << false << false;
    QTest::newRow("Russian") << true << false;
    // A header saved by a session that had no rows to fit, its widths never
    // dragged: the columns still widen for the rows that come.
    QTest::newRow("after a session on an empty table") << false << true;
}

// With no saved header state, or one whose widths the operator never
// dragged, every title of the tab and every cell of its device rows is
// shown whole once the rows are there.
void tst_DeviceConnectionsWidget::titlesAndCellsFitAtFirstStart()
{
    QFETCH(bool, russian);
    QFETCH(bool, savedNarrow);
    QVERIFY(startPolledDevice());
    QFile::remove(W::settingsFilePath());
    if (savedNarrow) {
        W empty;
        empty.loadSettings();
        for (int column = W::ColumnServerConnection; column < W::ColumnCount; ++column)
            empty.treeView()->setColumnWidth(column, 30);
        empty.saveSettings();
    }
    QTranslator translator;
    if (russian) {
        QVERIFY(translator.load(QStringLiteral("oxtmanager_ru"),
                                OXTTest::builtTranslationsFolder()));
        QCoreApplication::installTranslator(&translator);
    }
    W widget;
    widget.loadSettings();
    widget.resize(1600, 400);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget, kWaitMs));
    OXT_TRY_VERIFY_WITH_TIMEOUT(cell(widget, m_polled, W::ColumnArchive) && cell(widget, m_model7, W::ColumnDevice),
                             kWaitMs);
    // The titles are the translated ones.
    QCOMPARE(widget.model()->horizontalHeaderItem(W::ColumnServerConnection)->text() == QStringLiteral("Server connection"),
             !russian);
    const QTreeView *view = widget.treeView();
    const QHeaderView *header = view->header();
    const int headerMargin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int column = W::ColumnServerConnection; column < W::ColumnCount; ++column) {
        const QString title = widget.model()->horizontalHeaderItem(column)->text();
        // A title may take two lines, broken at a space, after a slash or at
        // a soft hyphen, which then shows as a hyphen.
        const QFontMetrics metrics = header->fontMetrics();
        const QChar softHyphen(0x00AD);
        const auto advance = [&metrics, softHyphen](QString text) {
            return metrics.horizontalAdvance(text.remove(softHyphen));
        };
        int narrowest = advance(title);
        for (int i = 1; i + 1 < title.size(); ++i) {
            if (title.at(i) == QLatin1Char(' '))
                narrowest = qMin(narrowest, qMax(advance(title.left(i)), advance(title.mid(i + 1))));
            else if (title.at(i) == QLatin1Char('/'))
                narrowest = qMin(narrowest, qMax(advance(title.left(i + 1)), advance(title.mid(i + 1))));
            else if (title.at(i) == softHyphen)
                narrowest = qMin(narrowest, qMax(advance(title.left(i) + QLatin1Char('-')), advance(title.mid(i + 1))));
        }
        const int needed = narrowest + headerMargin;
        QVERIFY2(header->sectionSize(column) >= needed,
                 qPrintable(QStringLiteral("title \"%1\": %2 < %3").arg(title).arg(header->sectionSize(column)).arg(needed)));
        for (const QUuid &device : {m_polled, m_model7}) {
            const QString text = cell(widget, device, column)->text();
            QVERIFY2(header->sectionSize(column) >= neededWidth(view, text),
                     qPrintable(QStringLiteral("%1: %2 < %3 for %4")
                                    .arg(title)
                                    .arg(header->sectionSize(column))
                                    .arg(neededWidth(view, text))
                                    .arg(text.left(120))));
        }
    }
    if (russian)
        QCoreApplication::removeTranslator(&translator);
}

// Widths the operator dragged and the tab saved come back as they were,
// not fitted again.
void tst_DeviceConnectionsWidget::savedHeaderStateWins()
{
    QFile::remove(W::settingsFilePath());
    {
        W widget;
        widget.loadSettings();
        widget.resize(1600, 400);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget, kWaitMs));
        OXT_TRY_VERIFY_WITH_TIMEOUT(cell(widget, m_model7, W::ColumnDevice), kWaitMs);
        QHeaderView *header = widget.treeView()->header();
        dragColumnWidth(header, W::ColumnBrigade, 61);
        dragColumnWidth(header, W::ColumnDevice, 73);
        QCOMPARE(widget.treeView()->columnWidth(W::ColumnBrigade), 61);
        QCOMPARE(widget.treeView()->columnWidth(W::ColumnDevice), 73);
        widget.saveSettings();
    }
    W widget;
    widget.loadSettings();
    widget.resize(1600, 400);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget, kWaitMs));
    OXT_TRY_VERIFY_WITH_TIMEOUT(cell(widget, m_model7, W::ColumnDevice), kWaitMs);
    QCOMPARE(widget.treeView()->columnWidth(W::ColumnBrigade), 61);
    QCOMPARE(widget.treeView()->columnWidth(W::ColumnDevice), 73);
    QFile::remove(W::settingsFilePath());
}

void tst_DeviceConnectionsWidget::renamesWidenTheColumnToTheWidestNewText_data()
{
    QTest::addColumn<int>("widest");
    QTest::addColumn<QString>("widestName");
    QTest::addColumn<QString>("nearlyName");
    // Most new names are as wide as one another (the digits of the font are);
    // one is the widest, another nearly so.
    const QString far = QStringLiteral("Rig of the far northern cluster, pad 17");
    QTest::newRow("the widest last") << 296 << far << QStringLiteral("Rig of the far northern cluster");
    QTest::newRow("the widest first") << 0 << far << QStringLiteral("Rig of the far northern cluster");
    QTest::newRow("wider by one narrow letter") << 150 << QStringLiteral("Rig 1500i") << QString();
}

// A change message renaming hundreds of devices at once: once the tab has
// applied it, the Device column is as wide as the widest of the new texts
// asks, whatever their order (the widths of the other rows' cells aside).
void tst_DeviceConnectionsWidget::renamesWidenTheColumnToTheWidestNewText()
{
    QFETCH(int, widest);
    QFETCH(QString, widestName);
    QFETCH(QString, nearlyName);
    constexpr int Devices = 300;
    const QList<QUuid> added = addDevices(m_connection, Devices, [](int i) { return QStringLiteral("R%1").arg(i); });
    QCOMPARE(added.size(), Devices);
    const auto cleanup = qScopeGuard([&]() {
        send(m_connection, createDeleteDeviceMessage(added));
        const bool gone = OXTTest::waitFor(
            [&]() {
                CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
                return !mirror.storage()->system()->device(added.last());
            },
            kWaitMs);
        if (!gone)
            qWarning("the renamed devices were not deleted in time");
    });
    W widget;
    QVERIFY(showFitted(widget));
    const int before = widget.treeView()->columnWidth(W::ColumnDevice);

    QSignalSpy changed(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionChangedOXTObject);
    COXTMessage *message = createChangeMessage(0x200000, OperationEditDeviceParameters);
    QStringList names;
    for (int i = 0; i < Devices; ++i) {
        names.append(i == widest                                ? widestName
                     : i == Devices / 3 && !nearlyName.isEmpty() ? nearlyName
                                                                 : QStringLiteral("Rig %1").arg(1000 + i));
        message->appendObject(new COXTChangeInfo(added.at(i), COXTDevice::ClassID, 72, names.last()));
    }
    send(m_connection, message);
    QVERIFY(waitForDeviceChanges(changed, added));
    widget.slotUpdateTimerTimeout();
    // Every rename shown: the polled instrument's changes keep coming, so
    // the tab's queue of changes is seldom empty on a loaded machine.
    const auto notRenamed = [&]() {
        for (int i = 0; i < Devices; ++i) {
            const QStandardItem *item = cell(widget, added.at(i), W::ColumnDevice);
            if (!item || !item->text().contains(names.at(i).toHtmlEscaped()))
                return QStringLiteral("device %1 shows %2 for %3")
                    .arg(i)
                    .arg(item ? item->text().left(200) : QStringLiteral("no cell"), names.at(i));
        }
        return QString();
    };
    const bool renamed = OXTTest::waitFor([&]() { return notRenamed().isEmpty(); }, kWaitMs);
    QVERIFY2(renamed, qPrintable(notRenamed()));
    QVERIFY(cell(widget, added.at(widest), W::ColumnDevice)->text().contains(widestName.toHtmlEscaped()));

    // As wide as the widest cell asks (another test's device may be wider).
    int needed = 0;
    for (int row = 0; row < widget.model()->rowCount(); row += 2)
        needed = qMax(needed, neededWidth(widget.treeView(), widget.model()->item(row, W::ColumnDevice)->text()));
    needed = qMin(needed, 420);
    QCOMPARE(widget.treeView()->columnWidth(W::ColumnDevice), qMax(needed, before));
    const int widestNeeded = qMin(neededWidth(widget.treeView(), cell(widget, added.at(widest), W::ColumnDevice)->text()), 420);
    QVERIFY(widget.treeView()->columnWidth(W::ColumnDevice) >= widestNeeded);
}

// Changes of the brigade of every device in one burst, the tab sorted by its
// Brigade column: once they are applied, the rows stand in the order a tab
// listing the devices as they are now gives.
void tst_DeviceConnectionsWidget::sortFollowsABurstOfChangedKeys()
{
    constexpr int Devices = 700;
    QMap<QUuid, QString> names;
    const QList<QUuid> guids = writeModel14s(m_connection, Devices, QStringLiteral("Sorted"), names,
                                             [](COXTDevice *device, int i) {
                                                 objectCast<COXTKVT80DeviceState>(device->deviceState())
                                                     ->setBrigadeCode(QString::number(i));
                                             });
    const auto cleanUp = qScopeGuard([&] { takeWritten(m_connection, guids); });
    W widget;
    QVERIFY(showFitted(widget));
    widget.treeView()->sortByColumn(W::ColumnBrigade, Qt::AscendingOrder);
    QCoreApplication::processEvents();

    // The codes the other way round, each change told as the connection tells it.
    QList<QPair<QUuid, QUuid>> states;
    {
        CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Write);
        for (int i = 0; i < Devices; ++i) {
            COXTDevice *device = mirror.storage()->system()->device(guids.at(i));
            auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
            state->setBrigadeCode(QString::number(5000 - 7 * i));
            states.append({state->objectGuid(), guids.at(i)});
        }
    }
    for (const auto &state : qAsConst(states))
        widget.slotConnectionChangedOXTObject(m_connection->guid(), state.first, COXTKVT80DeviceState::ClassID,
                                              COXTKVT80DeviceState::BrigadeCodePropertyId, state.second, QVariant());
    widget.slotUpdateTimerTimeout();

    W listing;
    listing.refreshTimer()->stop();
    listing.treeView()->sortByColumn(W::ColumnBrigade, Qt::AscendingOrder);
    const auto shownOrder = [&guids](const QAbstractItemModel *rows) {
        QList<QUuid> order;
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QUuid guid = rows->index(row, 0).data(W::DeviceGuidRole).toUuid();
            if (guids.contains(guid) && (order.isEmpty() || order.last() != guid))
                order.append(guid);
        }
        return order;
    };
    // A listing's rows join the table once all are made, over turns.
    QVERIFY(OXTTest::waitFor([&listing] { return listing.devicesToList() == 0; }, kWaitMs));
    QCOMPARE(shownOrder(listing.proxy()).size(), Devices);
    QCOMPARE(shownOrder(listing.proxy()).first(), guids.last());
    // (A polled instrument's changes may keep coming meanwhile.)
    OXT_TRY_VERIFY_WITH_TIMEOUT(shownOrder(widget.proxy()) == shownOrder(listing.proxy()), kWaitMs);
    QCOMPARE(cell(widget, guids.first(), W::ColumnBrigade)->data(W::SortKeyRole), QVariant(5000));
}

// A connection of thousands of devices is listed a slice of the turn at a
// time: its rows join the table in one insertion once all are made, a device
// deleted meanwhile is left out, one added meanwhile is listed once.
void tst_DeviceConnectionsWidget::largeConnectionIsListedOverTurns()
{
    constexpr int Devices = 8000;
    QMap<QUuid, QString> names;
    QList<QUuid> guids = writeModel14s(m_connection, Devices, QStringLiteral("Many"), names);
    const auto cleanUp = qScopeGuard([&] { takeWritten(m_connection, guids); });
    W widget;
    widget.refreshTimer()->stop();
    QSignalSpy inserted(widget.model(), &QAbstractItemModel::rowsInserted);
    // Left to the turns after the tab was made, none of its rows in the table yet.
    QVERIFY(widget.devicesToList() > 0);
    QVERIFY(widget.model()->rowCount() < 2 * Devices);

    const QUuid gone = guids.takeAt(Devices - 2);
    takeWritten(m_connection, {gone});
    widget.slotConnectionDeletedDevice(m_connection->guid(), gone);
    QMap<QUuid, QString> lateName;
    const QUuid late = writeModel14s(m_connection, 1, QStringLiteral("Late"), lateName).first();
    guids.append(late);
    widget.slotConnectionAddedDevice(m_connection->guid(), late);

    OXT_TRY_COMPARE_WITH_TIMEOUT(widget.devicesToList(), 0, kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(cell(widget, late, W::ColumnDevice) != nullptr, kWaitMs);
    // The listing joined in one insertion (the late device with it, or
    // after it).
    QVERIFY(inserted.count() >= 1 && inserted.count() <= 2);
    QVERIFY(inserted.first().at(2).toInt() - inserted.first().at(1).toInt() + 1 >= 2 * (Devices - 1));
    QVERIFY(!cell(widget, gone, W::ColumnDevice));
    int listedRows = 0;
    for (int row = 0; row < widget.model()->rowCount(); row += 2) {
        const QUuid guid = widget.model()->item(row, 0)->data(W::DeviceGuidRole).toUuid();
        listedRows += guids.contains(guid);
        QCOMPARE(widget.model()->item(row + 1, 0)->data(W::DeviceGuidRole).toUuid(), guid);
    }
    QCOMPARE(listedRows, guids.size());
    QVERIFY(cell(widget, guids.at(Devices / 2), W::ColumnDevice)->text().contains(names.value(guids.at(Devices / 2))));
}


// Two large connections: the second waits while the first is listed over
// turns. When the first one's system goes in the middle of its listing, the
// second is listed all the same, and nothing of the first is left.
void tst_DeviceConnectionsWidget::listingWaitingGoesOnWhenTheListedSystemGoes()
{
    constexpr int Devices = 6000;
    // The second to a service of its own.
    CServiceProcess southService;
    QVERIFY2(southService.start(), qPrintable(southService.log()));
    CClientConnection *south = connectAsAdministrator(southService, QStringLiteral("South"), kWaitMs);
    QVERIFY(south);
    const auto dropSouth = qScopeGuard([&] { CClientConnectionHolder::instance()->removeConnection(south->guid()); });
    QMap<QUuid, QString> northNames;
    QMap<QUuid, QString> southNames;
    const QList<QUuid> northGuids = writeModel14s(m_connection, Devices, QStringLiteral("NorthMany"), northNames);
    const auto cleanNorth = qScopeGuard([&] { takeWritten(m_connection, northGuids); });
    const QList<QUuid> southGuids = writeModel14s(south, Devices, QStringLiteral("SouthMany"), southNames);
    // The connections are listed in the order of their GUIDs.
    const bool northFirst = m_connection->guid() < south->guid();
    CClientConnection *first = northFirst ? m_connection : south;
    CClientConnection *second = northFirst ? south : m_connection;
    const QUuid firstDevice = northFirst ? northGuids.first() : southGuids.first();
    const QUuid secondDevice = northFirst ? southGuids.first() : northGuids.first();

    W widget;
    widget.refreshTimer()->stop();
    // The first is being listed, the second waits.
    QVERIFY(widget.devicesToList() >= 2 * Devices);
    widget.slotConnectionSystemDeinitialized(first->guid());

    OXT_TRY_VERIFY_WITH_TIMEOUT(widget.findDeviceItem(second->guid(), secondDevice, W::ColumnDevice) != nullptr,
                                kWaitMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(widget.devicesToList(), 0, kWaitMs);
    QVERIFY(!widget.findDeviceItem(first->guid(), firstDevice, W::ColumnDevice));
    int firstRows = 0;
    int secondRows = 0;
    for (int row = 0; row < widget.model()->rowCount(); row += 2) {
        const QUuid guid = widget.model()->item(row, 0)->data(W::DeviceGuidRole).toUuid();
        firstRows += (northFirst ? northGuids : southGuids).contains(guid);
        secondRows += (northFirst ? southGuids : northGuids).contains(guid);
    }
    QCOMPARE(firstRows, 0);
    QCOMPARE(secondRows, Devices);
}

// Under Xvfb, with OXT_DEVICES_TAB_SCREENSHOT naming a PNG: the tab with the
// polled instrument above its limit, its channels row open, the model 7, and
// a model 14 added while the tab shows.
void tst_DeviceConnectionsWidget::look()
{
    const QString file = qEnvironmentVariable("OXT_DEVICES_TAB_SCREENSHOT");
    if (file.isEmpty())
        QSKIP("OXT_DEVICES_TAB_SCREENSHOT names no file");
    QVERIFY(startPolledDevice());
    COXTFrontDevice *front = frontSystemOf(m_connection)->frontDevice(m_polled);
    QVERIFY(front && front->graphicsState());
    front->graphicsState()->setShowChannelsRow(true);
    m_instrument->setValue(150);
    // OXT_DEVICES_TAB_TRANSLATIONS names a folder with oxtmanager_ru.qm for a Russian look.
    QTranslator russian;
    const QString translations = qEnvironmentVariable("OXT_DEVICES_TAB_TRANSLATIONS");
    if (!translations.isEmpty()) {
        QVERIFY(russian.load(QStringLiteral("oxtmanager_ru"), translations));
        QCoreApplication::installTranslator(&russian);
    }
    // A second connection, to a service of its own with one device.
    CServiceProcess southService;
    QVERIFY2(southService.start(), qPrintable(southService.log()));
    CClientConnection *south = connectAsAdministrator(southService, QStringLiteral("South"), kWaitMs);
    QVERIFY(south);
    QVERIFY(!addDevice(south, DeviceTypeKvt80Model7, QStringLiteral("Rig 7 South")).isNull());
    W widget;
    const auto rowsOf = [&widget](const QUuid &connection) {
        int rows = 0;
        for (int row = 0; row < widget.model()->rowCount(); ++row)
            rows += widget.model()->item(row, 0)->data(W::ConnectionGuidRole).toUuid() == connection;
        return rows;
    };
    OXT_TRY_COMPARE_WITH_TIMEOUT(rowsOf(south->guid()), 2, kWaitMs);
    widget.slotSpeedSliderValueChanged(1000);
    widget.resize(1600, 360);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget, kWaitMs));
    // The widths are the tab's own at first start.
    widget.loadSettings();
    OXT_TRY_COMPARE_WITH_TIMEOUT(signalingState(widget, m_polled), 1, kWaitMs);
    // One more added while the tab shows: its rows join those listed.
    QVERIFY(!addDevice(south, DeviceTypeKvt80Model14, QStringLiteral("Rig 8 South")).isNull());
    OXT_TRY_COMPARE_WITH_TIMEOUT(rowsOf(south->guid()), 4, kWaitMs);
    QTest::qWait(300);
    QVERIFY(widget.grab().save(file));
    QCoreApplication::removeTranslator(&russian);
}

QTEST_MAIN(tst_DeviceConnectionsWidget)
#include "tst_deviceconnectionswidget.moc"
