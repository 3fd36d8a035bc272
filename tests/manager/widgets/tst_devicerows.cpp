/*
 * Tests how the devices tree sorts, hides, shades and paints its rows, using a running service and
 * devices added through it. Each device gives two source rows, the device itself and a channels
 * row below it, which buildModel or appendRows fill with guids and sort keys. The proxy under test
 * sorts and filters these rows with the help of each device's display record, and the delegates
 * are painted into images or asked for sizes through proxy indexes. Service, connections and
 * devices are shared by all cases, while init makes a new view, model and proxy for each case.
 */
#include <QConcatenateTablesProxyModel>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include "hangbound.h"
#include "adminconnection.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/device.h"
#include "model/messagefactory.h"
#include "model/stuff.h"
#include "model/system.h"
#include "passwordprotector.h"
#include "serviceprocess.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"
#include "widgets/alignmentitemdelegate.h"
#include "widgets/channelsitemdelegate.h"
#include "widgets/deviceconnectionssortfilterproxymodel.h"
#include "widgets/devicerows.h"
#include "widgets/htmlitemdelegate.h"

using namespace OXTCore;
using namespace OXTClient;
using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using Delegate = CChannelsItemDelegate;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;
// The role must be the same in three places: the proxy sorts by it, appendRows stores the keys
// under it, and CCountingRows counts its reads.
constexpr int kSortRole = Qt::UserRole + 2;

// White with the shading colour laid over it, and the separator line.
const QColor kShaded(244, 244, 244);
const QColor kLine(Qt::lightGray);

// Allows a difference of 2 in each of red, green and blue, for rounding when a translucent colour
// is blended: 244 matches 242 to 246. Alpha is not compared.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
}

// Rows that count how often their sort keys are read.
class CCountingRows : public QStandardItemModel
{
public:
    using QStandardItemModel::QStandardItemModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == kSortRole)
            ++sortKeyReads;
        return QStandardItemModel::data(index, role);
    }
    // Mutable because data() is const. It covers the keys of both columns and of both kinds of
    // row, and the tests set it back to 0 before a step they measure.
    mutable int sortKeyReads = 0;
};

} // namespace

// The devices tree's rows against a real service: devices are added over a
// real connection, whose display records the proxy and the delegates read.
class tst_DeviceRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void channelsRowFollowsItsDeviceInBothOrders_data();
    void channelsRowFollowsItsDeviceInBothOrders();
    void insertionSortsAsASortAndReadsEachKeyOnce_data();
    void insertionSortsAsASortAndReadsEachKeyOnce();
    void channelsRowsHiddenUnlessOpenAndConnected();
    void devicesAlternateAmongVisibleDeviceRows();
    void cachedShadingMatchesTheFullWalk();
    void alignmentDelegateShadesAndLines_data();
    void alignmentDelegateShadesAndLines();
    void htmlDelegateCentresNarrowHtml_data();
    void htmlDelegateCentresNarrowHtml();
    void channelsRowHeightIsKeptFromTheFirstFont();
    void channelsRowDataRoundTrip();
    void channelRecords();

private:
    QUuid addDevice(int deviceType);
    COXTBaseFrontGraphicsState *graphics(const QUuid &device) const;
    // Device rows (even) and their channels rows (odd), with sort keys.
    void buildModel(const QList<QUuid> &devices, const QList<QVariant> &keys, const QUuid &connectionGuid);
    // The same rows appended to rows, named from firstName on.
    void appendRows(QStandardItemModel *rows, const QList<QUuid> &devices, const QList<QVariant> &keys,
                    const QUuid &connectionGuid, int firstName);
    QStringList proxyNames() const;
    bool shadedAt(int proxyRow) const;
    QImage paintCell(QStyledItemDelegate &delegate, int proxyRow, int column, const QSize &size) const;

    QTemporaryDir m_appData;
    CServiceProcess *m_service = nullptr;
    CClientConnection *m_connection = nullptr;
    CClientConnection *m_idle = nullptr;
    // Four devices of one type with display records. Those records outlive a single case, so init
    // closes their channels rows again.
    QList<QUuid> m_devices;
    // A device whose display record is taken away in initTestCase, for the cases where no record
    // is found. It must not be passed to graphics() and then dereferenced.
    QUuid m_videoUnit;
    // Model and proxy are children of m_view, so deleting the view deletes them too.
    QStandardItemModel *m_model = nullptr;
    CDeviceConnectionsSortFilterProxyModel *m_proxy = nullptr;
    QTreeView *m_view = nullptr;
};

// APPDATA is pointed at the temporary directory before the service object and the connections are
// made, so whatever reads it from then on does not touch the user's own settings. The devices are
// added last, since that needs a working connection.
void tst_DeviceRows::initTestCase()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
    OXTClient::forgetPasswordKeys();
    m_service = new CServiceProcess;
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    m_connection = connectAsAdministrator(*m_service, QStringLiteral("Rows"), kWaitMs);
    QVERIFY(m_connection);
    // A configured connection that never connected.
    m_idle = new CClientConnection;
    m_idle->setHost(QStringLiteral("127.0.0.2"));
    CClientConnectionHolder::instance()->addConnection(m_idle);

    for (int i = 0; i < 4; ++i)
        m_devices.append(addDevice(DeviceTypeKvt80Model7));
    m_videoUnit = addDevice(DeviceTypeVideoreg10);
    // The video unit has no display record of its own.
    COXTFrontDevice *record = frontSystemOf(m_connection)->frontDevice(m_videoUnit);
    QVERIFY(record);
    // Taken out of the front system before the delete, so that the system is not left with a
    // pointer to a deleted record.
    frontSystemOf(m_connection)->removeFrontDevice(m_videoUnit);
    delete record;
}

// Goes from user to provider: first the view with its proxy and model, which read the connection's
// records, then the connection holder, and last the service the connection talks to.
void tst_DeviceRows::cleanupTestCase()
{
    delete m_view;
    m_view = nullptr;
    CClientConnectionHolder::destroyInstance();
    if (m_service)
        m_service->stop();
    delete m_service;
}

// Runs before each test function and each data row. Deleting the old view also deletes its model
// and proxy, so no sorting or cached shading carries over. The channels rows are closed here
// because their open state lives in the shared display records, not in the model.
void tst_DeviceRows::init()
{
    delete m_view;
    m_view = new QTreeView;
    m_model = new QStandardItemModel(m_view);
    m_proxy = new CDeviceConnectionsSortFilterProxyModel(m_view);
    m_proxy->setSortRole(kSortRole);
    for (const QUuid &device : qAsConst(m_devices))
        graphics(device)->setShowChannelsRow(false);
}

QUuid tst_DeviceRows::addDevice(int deviceType)
{
    return addDeviceThroughService(m_connection, deviceType, kWaitMs);
}

// Null for a device without a display record. Callers use the result unchecked, so they pass only
// entries of m_devices.
COXTBaseFrontGraphicsState *tst_DeviceRows::graphics(const QUuid &device) const
{
    COXTFrontDevice *record = frontSystemOf(m_connection)->frontDevice(device);
    return record ? record->graphicsState() : nullptr;
}

// Can be called more than once in a case, as the old rows are cleared first. There must be at
// least as many keys as devices.
void tst_DeviceRows::buildModel(const QList<QUuid> &devices, const QList<QVariant> &keys,
                                const QUuid &connectionGuid)
{
    m_model->clear();
    appendRows(m_model, devices, keys, connectionGuid, 0);
    m_proxy->setSourceModel(m_model);
    m_view->setModel(m_proxy);
}

// Device i takes two rows, so in an empty model device 2 gets rows 4 and 5; proxyNames relies on
// this even and odd pattern. A device row's sort key is a plain value, the same in both columns. A
// channels row's key is the model index of its device's cell in the same column, which is how the
// proxy can keep the two together whichever column is sorted.
void tst_DeviceRows::appendRows(QStandardItemModel *rows, const QList<QUuid> &devices, const QList<QVariant> &keys,
                                const QUuid &connectionGuid, int firstName)
{
    for (int i = 0; i < devices.size(); ++i) {
        const auto guidItem = [&](const QString &text) {
            auto *item = new QStandardItem(text);
            item->setData(connectionGuid, m_proxy->connectionGuidRole);
            item->setData(devices.at(i), m_proxy->deviceGuidRole);
            return item;
        };
        QStandardItem *device = guidItem(QStringLiteral("device %1").arg(firstName + i));
        device->setData(keys.at(i), kSortRole);
        auto *second = new QStandardItem(QStringLiteral("<b>%1</b>").arg(i));
        second->setData(keys.at(i), kSortRole);
        rows->appendRow({device, second});
        QStandardItem *channels = guidItem(QString());
        channels->setData(QVariant::fromValue(Delegate::SChannelInfoList{Delegate::SChannelInfo()}), Qt::DisplayRole);
        auto *channelsSecond = new QStandardItem;
        rows->appendRow({channels, channelsSecond});
        // Both rows have just been appended, so the device row is the last but one. A plain
        // QModelIndex is enough as a key because rows are only appended after this, so it keeps
        // pointing at the same device.
        const int deviceRow = rows->rowCount() - 2;
        channels->setData(QVariant::fromValue(QModelIndex(rows->index(deviceRow, 0))), kSortRole);
        channelsSecond->setData(QVariant::fromValue(QModelIndex(rows->index(deviceRow, 1))), kSortRole);
        channels->setText(QStringLiteral("channels %1").arg(i));
        // setText writes the display role, so the channel list has to be stored after it. The type
        // of that value is what marks a channels row: the full walk in the shading test counts a
        // row without such a list as a device row.
        channels->setData(QVariant::fromValue(Delegate::SChannelInfoList{Delegate::SChannelInfo()}), Qt::DisplayRole);
    }
}

// Names the visible rows from top to bottom by their place in the source. The even and odd rule
// also holds for joined tables, because the first one has an even number of rows: after its 4
// rows, source row 5 is the channels row of device 5 / 2 = 2.
QStringList tst_DeviceRows::proxyNames() const
{
    QStringList names;
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        const QModelIndex source = m_proxy->mapToSource(m_proxy->index(row, 0));
        names.append(source.row() % 2 == 0 ? source.data().toString()
                                           : QStringLiteral("channels of %1").arg(source.row() / 2));
    }
    return names;
}

// False means either not shaded or that the row's state could not be read, so a case that must
// tell these apart calls readDeviceRowState itself.
bool tst_DeviceRows::shadedAt(int proxyRow) const
{
    bool showChannelsRow = false;
    bool shaded = false;
    QModelIndex source;
    if (!readDeviceRowState(m_proxy->index(proxyRow, 0), showChannelsRow, source, shaded))
        return false;
    return shaded;
}

// Paints one cell on white, so a pixel shows white, the shading or the separator line. The
// selected state is cleared because a highlight would cover the shading. The painter is ended
// before the image is returned, as an image should not be handed on while it is being painted.
QImage tst_DeviceRows::paintCell(QStyledItemDelegate &delegate, int proxyRow, int column, const QSize &size) const
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.initFrom(m_view);
    option.rect = QRect(QPoint(0, 0), size);
    option.state &= ~QStyle::State_Selected;
    delegate.paint(&painter, option, m_proxy->index(proxyRow, column));
    painter.end();
    return image;
}

// The keys are b, c, 7 and d for devices 0 to 3, so ascending gives 2, 0, 1, 3. Descending
// reverses the devices but not the pairs: a channels row still stands below its device, where a
// plain reversal would put it above.
void tst_DeviceRows::channelsRowFollowsItsDeviceInBothOrders_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("ascending") << int(Qt::AscendingOrder)
                               << QStringList{"device 2", "channels of 2", "device 0", "channels of 0", "device 1",
                                              "channels of 1", "device 3", "channels of 3"};
    QTest::newRow("descending") << int(Qt::DescendingOrder)
                                << QStringList{"device 3", "channels of 3", "device 1", "channels of 1", "device 0",
                                               "channels of 0", "device 2", "channels of 2"};
}

void tst_DeviceRows::channelsRowFollowsItsDeviceInBothOrders()
{
    QFETCH(int, order);
    QFETCH(QStringList, expected);
    for (const QUuid &device : qAsConst(m_devices))
        graphics(device)->setShowChannelsRow(true);
    // Int keys sort before text keys.
    buildModel(m_devices, {QStringLiteral("b"), QStringLiteral("c"), 7, QStringLiteral("d")},
               m_connection->guid());
    m_proxy->sortOrder = Qt::SortOrder(order);
    m_proxy->sort(0, Qt::SortOrder(order));
    QCOMPARE(proxyNames(), expected);
    // Both columns carry the same keys, so sorting by the second must give the same rows. It shows
    // that the channels cells of that column point to their device as well.
    m_proxy->sort(1, Qt::SortOrder(order));
    QCOMPARE(proxyNames(), expected);
}

void tst_DeviceRows::insertionSortsAsASortAndReadsEachKeyOnce_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QStringList>("expected");
    // Two orders are expected: "expected" holds right after the insertion, "resorted" after the
    // whole table is sorted. Without regard to case they differ in one pair, the equal keys b of
    // device 0 and B of device 2.
    QTest::addColumn<QStringList>("resorted");
    // Shown before: device 0 "b", device 1 7. Inserted at once: device 2 "B",
    // 3 "a", 4 3, 5 "c", 6 "A", 7 "\u042f", 8 "\u044f" (Cyrillic capital and
    // small ya, after the Latin letters). Numbers before texts. Without
    // regard to case, of equal keys the inserted rows come first in their
    // order, then the row shown before, in both orders. Devices 0, 4 and 8
    // show their channels rows.
    const QStringList ascending{"device 4", "channels of 4", "device 1", "device 3", "device 6",
                                "device 2", "device 0", "channels of 0", "device 5", "device 7",
                                "device 8", "channels of 8"};
    const QStringList descending{"device 7", "device 8", "channels of 8", "device 5", "device 2",
                                 "device 0", "channels of 0", "device 3", "device 6", "device 1",
                                 "device 4", "channels of 4"};
    // Sorted whole, equal keys keep the rows' order.
    const QStringList ascendingWhole{"device 4", "channels of 4", "device 1", "device 3", "device 6",
                                     "device 0", "channels of 0", "device 2", "device 5", "device 7",
                                     "device 8", "channels of 8"};
    const QStringList descendingWhole{"device 7", "device 8", "channels of 8", "device 5", "device 0",
                                      "channels of 0", "device 2", "device 3", "device 6", "device 1",
                                      "device 4", "channels of 4"};
    // With regard to case, capitals first, and no keys are equal.
    const QStringList ascendingCased{"device 4", "channels of 4", "device 1", "device 6", "device 2",
                                     "device 3", "device 0", "channels of 0", "device 5", "device 7",
                                     "device 8", "channels of 8"};
    // Without equal keys this is the exact reverse of the ascending devices: 8, 7, 5, 0, 3, 2, 6,
    // 1, 4. Each channels row still follows its device.
    const QStringList descendingCased{"device 8", "channels of 8", "device 7", "device 5", "device 0",
                                      "channels of 0", "device 3", "device 2", "device 6", "device 1",
                                      "device 4", "channels of 4"};
    for (int column : {0, 1}) {
        QTest::addRow("column %d ascending", column)
            << column << int(Qt::AscendingOrder) << false << ascending << ascendingWhole;
        QTest::addRow("column %d descending", column)
            << column << int(Qt::DescendingOrder) << false << descending << descendingWhole;
        QTest::addRow("column %d ascending, case", column)
            << column << int(Qt::AscendingOrder) << true << ascendingCased << ascendingCased;
        QTest::addRow("column %d descending, case", column)
            << column << int(Qt::DescendingOrder) << true << descendingCased << descendingCased;
    }
}

// A listing's rows join in one insertion, sorted with the keys kept while
// it runs: the rows come in order, and each key of the sorted column is
// read once.
void tst_DeviceRows::insertionSortsAsASortAndReadsEachKeyOnce()
{
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(bool, caseSensitive);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, resorted);
    // Opening this one record opens three channels rows, since devices 4 and 8 of the listing
    // stand for the same real device.
    graphics(m_devices.at(0))->setShowChannelsRow(true);
    m_proxy->setSortCaseSensitivity(caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    const QUuid connection = m_connection->guid();
    // Spreads nine listed devices over the four real ones by the remainder: first 2, count 7 gives
    // the real devices 2, 3, 0, 1, 2, 3, 0.
    const auto devices = [this](int first, int count) {
        QList<QUuid> guids;
        for (int i = first; i < first + count; ++i)
            guids.append(m_devices.at(i % m_devices.size()));
        return guids;
    };
    // With joined tables a whole listing can arrive in one step: adding a filled source model
    // reaches the proxy as a single insertion of all its rows.
    auto *table = new QConcatenateTablesProxyModel(m_view);
    auto *shown = new CCountingRows(m_view);
    appendRows(shown, devices(0, 2), {QStringLiteral("b"), 7}, connection, 0);
    table->addSourceModel(shown);
    m_proxy->setSourceModel(table);
    m_view->setModel(m_proxy);
    m_proxy->sortOrder = Qt::SortOrder(order);
    m_proxy->sort(column, Qt::SortOrder(order));

    auto *inserted = new CCountingRows(m_view);
    appendRows(inserted, devices(2, 7),
               {QStringLiteral("B"), QStringLiteral("a"), 3, QStringLiteral("c"), QStringLiteral("A"),
                QString(QChar(0x042f)), QString(QChar(0x044f))},
               connection, 2);
    // The inserted model needs no reset here: its rows were only written so far, so its count is
    // still 0.
    shown->sortKeyReads = 0;
    {
        // The sort keys are kept for as long as this object lives, so the insertion has to happen
        // inside the block.
        const CDeviceConnectionsSortFilterProxyModel::CSortKeyScope keys(m_proxy);
        table->addSourceModel(inserted);
    }
    QCOMPARE(proxyNames(), expected);
    // The bound is one read per row, device and channels rows alike: 4 shown and 14 inserted rows
    // allow 18 reads.
    const int reads = shown->sortKeyReads + inserted->sortKeyReads;
    QVERIFY2(reads <= table->rowCount(), qPrintable(QStringLiteral("%1 reads of %2 rows' keys")
                                                         .arg(reads)
                                                         .arg(table->rowCount())));
    // Sorted whole without kept keys, when the view asks for the rows.
    m_proxy->invalidate();
    QCOMPARE(proxyNames(), resorted);
    // A sort, as a click on the header asks it, and a re-sort of the tab
    // read each key once; the order is the same.
    const auto readOnce = [&](const char *what) {
        const int reads = shown->sortKeyReads + inserted->sortKeyReads;
        QVERIFY2(reads <= table->rowCount(), qPrintable(QStringLiteral("%1: %2 reads of %3 rows' keys")
                                                             .arg(QLatin1String(what))
                                                             .arg(reads)
                                                             .arg(table->rowCount())));
    };
    // Unsorted first (its rows mapped), so that the sort is a whole one.
    m_proxy->sort(-1, Qt::SortOrder(order));
    // The proxy builds its mapping when rows are first asked for. Asking here, before the counters
    // are reset, keeps that work out of the count.
    QVERIFY(m_proxy->rowCount() > 0);
    shown->sortKeyReads = inserted->sortKeyReads = 0;
    m_proxy->sort(column, Qt::SortOrder(order));
    readOnce("sort");
    QCOMPARE(proxyNames(), resorted);
    shown->sortKeyReads = inserted->sortKeyReads = 0;
    m_proxy->invalidateNow();
    readOnce("re-sort");
    QCOMPARE(proxyNames(), resorted);
    // And whole with them, the same.
    m_proxy->invalidate();
    {
        const CDeviceConnectionsSortFilterProxyModel::CSortKeyScope keys(m_proxy);
        m_proxy->sort(column, Qt::SortOrder(order));
        QCOMPARE(proxyNames(), resorted);
    }
    // The joined table and its parts are local to this case. View and proxy are taken off them,
    // and the proxy goes back to the model that init made.
    m_view->setModel(nullptr);
    m_proxy->setSourceModel(m_model);
}

void tst_DeviceRows::channelsRowsHiddenUnlessOpenAndConnected()
{
    graphics(m_devices.at(0))->setShowChannelsRow(true);
    graphics(m_devices.at(1))->setShowChannelsRow(false);
    // Covers three reasons at once: the first device is open, the second is closed, and the third
    // has no display record, which counts as closed.
    buildModel({m_devices.at(0), m_devices.at(1), m_videoUnit}, {1, 2, 3}, m_connection->guid());
    m_proxy->sort(0);
    QCOMPARE(proxyNames(), (QStringList{"device 0", "channels of 0", "device 1", "device 2"}));

    // The same rows under a connection that is not connected, or unknown.
    for (const QUuid &connection : {m_idle->guid(), QUuid::createUuid()}) {
        buildModel({m_devices.at(0)}, {1}, connection);
        QCOMPARE(proxyNames(), QStringList{"device 0"});
        // Both flags start as true, so the checks below prove that a failed read sets them to
        // false instead of leaving them alone.
        bool showChannelsRow = true;
        bool shaded = true;
        QModelIndex source;
        QVERIFY(!readDeviceRowState(m_proxy->index(0, 0), showChannelsRow, source, shaded));
        QVERIFY(!showChannelsRow);
        QVERIFY(!shaded);
    }
}

// Shading goes by a device's place among the device rows: places 0 and 2 are shaded, place 1 is
// not. The channels row takes no place of its own and looks like its device, so the last row is
// shaded although it is the fourth on screen.
void tst_DeviceRows::devicesAlternateAmongVisibleDeviceRows()
{
    graphics(m_devices.at(1))->setShowChannelsRow(true);
    buildModel(m_devices.mid(0, 3), {1, 2, 3}, m_connection->guid());
    m_proxy->sort(0);
    QCOMPARE(proxyNames(), (QStringList{"device 0", "device 1", "channels of 1", "device 2"}));
    QCOMPARE(shadedAt(0), true);
    QCOMPARE(shadedAt(1), false);
    QCOMPARE(shadedAt(2), false);
    QCOMPARE(shadedAt(3), true);
}

void tst_DeviceRows::cachedShadingMatchesTheFullWalk()
{
    buildModel(m_devices, {4, 3, 2, 1}, m_connection->guid());
    m_proxy->sort(0);
    // Works out the shading afresh by counting the device rows above a row; an even count means
    // shaded. A channels row starts at -1 because its own device is among the rows above. In the
    // order device, device, channels, row 2 gives -1 + 2 = 1, the same as its device in row 1, so
    // neither is shaded.
    const auto fullWalk = [this](int proxyRow) {
        const QModelIndex source = m_proxy->mapToSource(m_proxy->index(proxyRow, 0));
        int counter = source.row() % 2 == 0 ? 0 : -1;
        for (int j = 0; j < proxyRow; ++j) {
            const QVariant data = m_proxy->mapToSource(m_proxy->index(j, 0)).data(Qt::DisplayRole);
            if (data.userType() != qMetaTypeId<Delegate::SChannelInfoList>())
                ++counter;
        }
        return counter % 2 == 0;
    };
    // Open channels rows one by one, re-sorting in between: the cache follows.
    for (int step = 0; step <= m_devices.size(); ++step) {
        if (step > 0)
            graphics(m_devices.at(step - 1))->setShowChannelsRow(true);
        // The open state was changed in the display record and not in the model's rows, so the
        // proxy is told to filter and shade anew.
        m_proxy->invalidate();
        m_proxy->sort(0, step % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
        QCOMPARE(m_proxy->rowCount(), m_devices.size() + step);
        for (int row = 0; row < m_proxy->rowCount(); ++row)
            QVERIFY2(shadedAt(row) == fullWalk(row), qPrintable(QStringLiteral("step %1 row %2").arg(step).arg(row)));
    }
    // Drawing state written on paint keeps the cache; the view still agrees.
    CChannelsItemDelegate::SChannelsDrawInfo drawInfo;
    drawInfo.firstChannel = 2;
    // All four channels rows are open by now, so proxy row 1 is a channels row, the kind of row
    // that holds drawing state.
    QVERIFY(storeChannelsDrawInfo(m_proxy->index(1, 0), drawInfo));
    for (int row = 0; row < m_proxy->rowCount(); ++row)
        QCOMPARE(shadedAt(row), fullWalk(row));
}

void tst_DeviceRows::alignmentDelegateShadesAndLines_data()
{
    QTest::addColumn<bool>("videoUnit");
    QTest::addColumn<bool>("open");
    QTest::newRow("closed channels row") << false << false;
    QTest::newRow("open channels row") << false << true;
    QTest::newRow("video unit without record") << true << false;
}

void tst_DeviceRows::alignmentDelegateShadesAndLines()
{
    QFETCH(bool, videoUnit);
    QFETCH(bool, open);
    const QUuid device = videoUnit ? m_videoUnit : m_devices.at(0);
    if (!videoUnit)
        graphics(device)->setShowChannelsRow(open);
    buildModel({device, m_devices.at(1)}, {1, 2}, m_connection->guid());
    m_proxy->sort(0);
    CAlignmentItemDelegate alignment(m_view);
    CHTMLItemDelegate html(m_view);
    // Both delegates must draw the same background and line, so that the cells of a row match
    // whichever delegate paints them.
    for (QStyledItemDelegate *delegate : {static_cast<QStyledItemDelegate *>(&alignment),
                                          static_cast<QStyledItemDelegate *>(&html)}) {
        // The first device row is shaded; the second is not.
        const QImage first = paintCell(*delegate, 0, 0, QSize(120, 24));
        QVERIFY2(near(first.pixelColor(3, 3), kShaded), qPrintable(first.pixelColor(3, 3).name()));
        // Pixel (60, 23) is the middle of the bottom edge of the 120 by 24 cell. An open device
        // row has no line there; a closed one does, and so does a device without a record.
        QCOMPARE(near(first.pixelColor(60, 23), kLine), !open);
        // The second device stands in proxy row 2 when the first one's channels row is open in
        // between, otherwise in row 1.
        const int second = open ? 2 : 1;
        const QImage other = paintCell(*delegate, second, 0, QSize(120, 24));
        QCOMPARE(other.pixelColor(3, 3), QColor(Qt::white));
        QVERIFY(near(other.pixelColor(60, 23), kLine));
    }
}

void tst_DeviceRows::htmlDelegateCentresNarrowHtml_data()
{
    QTest::addColumn<int>("cellWidth");
    QTest::addColumn<bool>("centred");
    QTest::newRow("narrow HTML is centred") << 200 << true;
    QTest::newRow("wide HTML starts at the left") << 12 << false;
}

void tst_DeviceRows::htmlDelegateCentresNarrowHtml()
{
    QFETCH(int, cellWidth);
    QFETCH(bool, centred);
    graphics(m_devices.at(0))->setShowChannelsRow(true);
    buildModel({m_devices.at(0)}, {1}, m_connection->guid());
    m_model->item(0, 1)->setText(QStringLiteral("<b>WWWW</b>"));
    CHTMLItemDelegate html(m_view);
    html.alignment = CHTMLItemDelegate::AlignCentred;
    const QImage image = paintCell(html, 0, 1, QSize(cellWidth, 60));
    // The ink's bounding box.
    QRect ink;
    // Collects the dark pixels, which are those of the text: the shading at 244 and the line at
    // 192 are both lighter than the limit of 128.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < 128)
                ink |= QRect(x, y, 1, 1);
    QVERIFY(!ink.isEmpty());
    if (centred) {
        // Compares the free space on both sides, up to 6 pixels apart. In a cell 200 wide, ink
        // from 70 to 127 leaves 70 on the left and 199 - 127 = 72 on the right, which passes.
        QVERIFY2(qAbs(ink.left() - (cellWidth - 1 - ink.right())) <= 6, qPrintable(QStringLiteral("%1..%2")
                                                                               .arg(ink.left())
                                                                               .arg(ink.right())));
        QVERIFY(qAbs(ink.top() - (59 - ink.bottom())) <= 6);
    } else {
        // Centring text wider than the cell would start it left of the cell and cut off its
        // beginning, so it has to start at the left edge.
        QVERIFY(ink.left() <= 6);
    }
}

void tst_DeviceRows::channelsRowHeightIsKeptFromTheFirstFont()
{
    graphics(m_devices.at(0))->setShowChannelsRow(true);
    buildModel({m_devices.at(0)}, {1}, m_connection->guid());
    // The height is 2.25 font heights plus 6 pixels twice: a font 16 high gives 36 + 12 = 48, with
    // any fraction cut off.
    const int expected = int(m_view->fontMetrics().height() * 2.25 + 6 + 6);
    CChannelsItemDelegate channels(m_view);
    CAlignmentItemDelegate alignment(m_view);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 90, 20);
    const QModelIndex channelsRow = m_proxy->index(1, 0);
    QCOMPARE(channels.sizeHint(option, channelsRow), QSize(1, expected));
    // Both delegates must agree on the height, as they share the row. The widths differ: the
    // channels delegate asks for 1, the alignment delegate for the width of the option's
    // rectangle.
    QCOMPARE(alignment.sizeHint(option, channelsRow), QSize(90, expected));
    QFont bigger = m_view->font();
    bigger.setPointSize(bigger.pointSize() * 3);
    m_view->setFont(bigger);
    // The font is now three times as large, yet the height from the first request must still be
    // given. The order matters: the calls above are what fix the height before the font changes.
    QCOMPARE(channels.sizeHint(option, channelsRow), QSize(1, expected));
    // A device row, and a delegate whose parent is no tree view, size as the base does.
    QStyledItemDelegate base;
    QCOMPARE(channels.sizeHint(option, m_proxy->index(0, 0)), base.sizeHint(option, m_proxy->index(0, 0)));
    CChannelsItemDelegate orphan;
    QCOMPARE(orphan.sizeHint(option, channelsRow), base.sizeHint(option, channelsRow));
}

// Stores drawing state through a proxy index and reads it back together with the row's channel
// list. The list holds the single channel that appendRows put there, so storing the drawing state
// must not disturb it.
void tst_DeviceRows::channelsRowDataRoundTrip()
{
    graphics(m_devices.at(0))->setShowChannelsRow(true);
    buildModel({m_devices.at(0)}, {1}, m_connection->guid());
    const QModelIndex channelsRow = m_proxy->index(1, 0);
    Delegate::SChannelsDrawInfo drawInfo;
    QPainterPath left;
    left.addRect(0, 0, 10, 10);
    drawInfo.leftButton = left;
    drawInfo.channelCells = {Delegate::SChannelCell{QRect(0, 0, 40, 20), "A", "1", {}, {}, Qt::red, 0},
                             Delegate::SChannelCell{QRect(50, 0, 40, 20), "B", "2", {}, {}, Qt::green, 1}};
    drawInfo.lastChannel = 1;
    drawInfo.pressedButton = 1;
    QVERIFY(storeChannelsDrawInfo(channelsRow, drawInfo));
    Delegate::SChannelInfoList channels;
    Delegate::SChannelsDrawInfo read;
    QVERIFY(readChannelsRowData(channelsRow, channels, read));
    QCOMPARE(channels.size(), 1);
    QCOMPARE(read.lastChannel, 1);
    QCOMPARE(read.pressedButton, 1);
    QVERIFY(read.leftButtonContains(QPoint(5, 5)));
    // The right button's path was never set, and an empty path contains no point.
    QVERIFY(!read.rightButtonContains(QPoint(5, 5)));
    QCOMPARE(read.channelAt(20), 0);
    // The second cell starts at 50 and is 40 wide. 90 is one past QRect's right edge of 89 but
    // still counts as a hit, while 45 falls into the gap between the cells and gives -1.
    QCOMPARE(read.channelAt(90), 1);
    QCOMPARE(read.channelAt(45), -1);

    QVERIFY(setSourceItemToolTip(m_proxy->index(0, 0), QStringLiteral("tip")));
    QCOMPARE(m_model->item(0, 0)->toolTip(), QStringLiteral("tip"));

    // Anything but the devices proxy.
    QVERIFY(!readChannelsRowData(m_model->index(1, 0), channels, read));
    QVERIFY(channels.isEmpty());
    QCOMPARE(read.lastChannel, 0);
    QVERIFY(!storeChannelsDrawInfo(m_model->index(1, 0), drawInfo));
    QVERIFY(!setSourceItemToolTip(m_model->index(0, 0), QStringLiteral("x")));
}

void tst_DeviceRows::channelRecords()
{
    // The two records differ only in spaces around their texts, which the comparison ignores; the
    // colour does count.
    Delegate::SChannelInfo a{0x0102, " Pressure ", "P", "MPa", "1.5 ", Qt::red};
    Delegate::SChannelInfo b{0x0102, "Pressure", " P", "MPa ", "1.5", Qt::red};
    QVERIFY(a == b);
    b.color = Qt::blue;
    QVERIFY(a != b);
    // Low byte first, then the high byte.
    const Delegate::SChannelInfo low{0x0201, {}, {}, {}, {}, {}};
    const Delegate::SChannelInfo high{0x0102, {}, {}, {}, {}, {}};
    const Delegate::SChannelInfo sameLow{0x0301, {}, {}, {}, {}, {}};
    // 0x0201 has the low byte 1 and 0x0102 the low byte 2, so the first sorts lower although it is
    // the larger number. For 0x0201 and 0x0301 the low bytes are equal and the high bytes 2 and 3
    // decide.
    QVERIFY(low < high);
    QVERIFY(low < sameLow);
    QVERIFY(!(high < low));
    // Qt looks up a type by the exact text of its name, so the names with and without the
    // namespace must both be registered and lead to the same type id.
    for (const char *name : {"OXTGui::CChannelsItemDelegate::SChannelInfo", "CChannelsItemDelegate::SChannelInfo"})
        QCOMPARE(QMetaType::type(name), qMetaTypeId<Delegate::SChannelInfo>());
    for (const char *name :
         {"OXTGui::CChannelsItemDelegate::SChannelInfoList", "CChannelsItemDelegate::SChannelInfoList"})
        QCOMPARE(QMetaType::type(name), qMetaTypeId<Delegate::SChannelInfoList>());
    for (const char *name :
         {"OXTGui::CChannelsItemDelegate::SChannelsDrawInfo", "CChannelsItemDelegate::SChannelsDrawInfo"})
        QCOMPARE(QMetaType::type(name), qMetaTypeId<Delegate::SChannelsDrawInfo>());
}

QTEST_MAIN(tst_DeviceRows)
#include "tst_devicerows.moc"
