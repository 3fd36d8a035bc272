// The devices tab's frame: its members, columns, actions, menus and wiring.
// Rows are built in deviceconnectionsrows.cpp, follow the servers in
// deviceconnectionsupdates.cpp, and their signalling and alarm live in
// deviceconnectionssignaling.cpp.

#include "devices/deviceconnectionswidget.h"
#include "devices/devicestatistics.h"

#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include "connectionholder.h"
#include "devconfig/formaddchangedevice.h"
#include "devices/alarmsound.h"
#include "devices/deviceactionsfunctions.h"
#include "devices/devicesconnectionstreeview.h"
#include "devices/newdevice.h"
#include "widgets/alignmentitemdelegate.h"
#include "widgets/channelsitemdelegate.h"
#include "widgets/deviceconnectionssortfilterproxymodel.h"
#include "widgets/htmlitemdelegate.h"
#include "widgets/wrappingheaderstyle.h"

namespace OXTGui {

using OXTClient::CClientConnectionHolder;

namespace {

// A column title kept untranslated, as the pair of source text and disambiguation that
// QT_TRANSLATE_NOOP3 expands to. columnTitle() translates it when a title is asked for, so a
// static table can hold it.
struct STitle
{
    const char *source;
    const char *comment;
};

// Indexed by EColumn, so the order here has to follow that enum. A column inserted in only one of
// the two shifts the titles after it, and the compiler still accepts the table if its length fits.
// Entry 0 only holds the place of ColumnChannels.
const STitle ColumnTitles[CDeviceConnectionsWidget::ColumnCount] = {
    {"", ""},
    QT_TRANSLATE_NOOP3("QObject", "Server connection", "DeviceConnectionsWidget"),
    QT_TRANSLATE_NOOP3("QObject", "Brigade", "DeviceConnectionsWidget"),
    QT_TRANSLATE_NOOP3("QObject", "Field", "DeviceConnectionsWidget"),
    QT_TRANSLATE_NOOP3("QObject", "Cluster", "DeviceConnectionsWidget"),
    QT_TRANSLATE_NOOP3("QObject", "Well", "DeviceConnectionsWidget"),
    QT_TRANSLATE_NOOP3("QObject", "Work", "DeviceConnectionsWidget"),
    QT_TRANSLATE_NOOP3("QObject", "Archive", "DeviceConnectionsWidget"),
    QT_TRANSLATE_NOOP3("QObject", "Device", "DeviceConnectionsWidget"),
    QT_TRANSLATE_NOOP3("QObject", "Signaling", "DeviceConnectionsWidget"),
    QT_TRANSLATE_NOOP3("QObject", "GPS/GLONASS", "DeviceConnectionsWidget"),
    QT_TRANSLATE_NOOP3("QObject", "Video", "DeviceConnectionsWidget"),
    QT_TRANSLATE_NOOP3("QObject", "Device connection", "DeviceConnectionsWidget"),
};
// Language-independent names for the columns, also in EColumn order. Index 10, ColumnGps, has the
// title "GPS/GLONASS" but the key "GPS". Callers find column actions by these strings, so a
// changed key breaks their lookups even though the menu looks the same.
const char *const ColumnKeys[CDeviceConnectionsWidget::ColumnCount] = {
    "",     "SERVER_CONNECTION", "BRIGADE", "FIELD",     "CLUSTER", "WELL",
    "WORK", "ARCHIVE",           "DEVICE",  "SIGNALING", "GPS",     "VIDEO",
    "DEVICE_CONNECTION"};
// In ECommandAction order: the text at index i becomes the action at index i of m_commandActions.
// The "Actions" context has to match the one createCommandActions() passes to translate(),
// otherwise the texts stay untranslated.
const char *const CommandTexts[CDeviceConnectionsWidget::CommandActionCount] = {
    QT_TRANSLATE_NOOP("Actions", "Channels"),
    QT_TRANSLATE_NOOP("Actions", "Add device..."),
    QT_TRANSLATE_NOOP("Actions", "Properties..."),
    QT_TRANSLATE_NOOP("Actions", "Interview"),
    QT_TRANSLATE_NOOP("Actions", "Call brigade"),
    QT_TRANSLATE_NOOP("Actions", "Set codes..."),
    QT_TRANSLATE_NOOP("Actions", "Set time..."),
    QT_TRANSLATE_NOOP("Actions", "Channels settings..."),
    QT_TRANSLATE_NOOP("Actions", "Delete"),
    QT_TRANSLATE_NOOP("Actions", "Clear data"),
    QT_TRANSLATE_NOOP("Actions", "Hidden"),
};

// Gives the title in the current language. Column 0 returns a null string without a lookup. The
// tr() context is QObject, the same as in the table's macros, and has to stay so for the
// translations to be found.
QString columnTitle(int column)
{
    return column == 0 ? QString() : QObject::tr(ColumnTitles[column].source, ColumnTitles[column].comment);
}

} // namespace

// The order of the steps matters. The context menu takes actions that createCommandActions() made,
// the view needs the proxy with its columns in place, and createColumnActions() adds to the
// Columns menu that createContextMenu() made. The timers and the subdivision filter exist before
// the first rows are filled.
CDeviceConnectionsWidget::CDeviceConnectionsWidget(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , m_form(new SForm)
    , m_model(new CDeviceRowsModel(ColumnCount, this))
    , m_proxy(new CDeviceConnectionsSortFilterProxyModel(this))
    , m_treeView(new CDevicesConnectionsTreeView(this))
    , m_updater(new CDeviceCellsUpdater(this))
    , m_itemRelease(new CDeferredItemRelease(this))
{
    // signalOpenTrend carries this type. Qt can copy it into a queued call only once it is
    // registered, and the name has to be spelled as in the signal's signature.
    qRegisterMetaType<SFullChannelAddressForTrends>("OXTGui::SFullChannelAddressForTrends");
    setupForm();
    m_showHiddenDevices = false;
    m_soundAlarmEnabled = true;
    createCommandActions();
    createContextMenu();
    setupModel();
    setupTreeView();
    m_form->verticalLayoutMain->insertWidget(0, m_treeView);
    // Empty at first, so the first fill lists the devices of all subdivisions. subdivisionFilter()
    // and exportStatistics() dereference the set without a check, so it has to live as long as the
    // tab.
    m_subdivisionFilter = new QSet<QUuid>;
    // A zero interval: after the notices already waiting.
    m_removalTimer = new QTimer(this);
    // Starting a single-shot timer again while it waits only restarts it, so several deletions
    // noticed in one turn of the event loop can end in one removeDeletedRows().
    m_removalTimer->setSingleShot(true);
    m_removalTimer->setInterval(0);
    connect(m_removalTimer, &QTimer::timeout, this, &CDeviceConnectionsWidget::removeDeletedRows);
    m_addTimer = new QTimer(this);
    m_addTimer->setSingleShot(true);
    m_addTimer->setInterval(0);
    connect(m_addTimer, &QTimer::timeout, this, &CDeviceConnectionsWidget::endAddedBurst);
    m_listingTimer = new QTimer(this);
    m_listingTimer->setSingleShot(true);
    m_listingTimer->setInterval(0);
    connect(m_listingTimer, &QTimer::timeout, this, &CDeviceConnectionsWidget::listSlice);
    connectColumnFitting();
    fitAllColumns();
    // Takes in the connections that are up already: Qt does not repeat signals emitted before a
    // receiver was connected. Connections that come up later arrive through
    // slotConnectionSystemInitialized(), wired in the next step.
    fillConnectedRows();
    connectSignals();
    // Made without a parent, unlike the other timers here, so the delete in the destructor is what
    // frees it.
    m_refreshTimer = new QTimer;
    m_refreshTimer->setInterval(DefaultRefreshIntervalMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &CDeviceConnectionsWidget::slotUpdateTimerTimeout);
    m_refreshTimer->start();
    m_alarmSound = new CAlarmSound(QStringLiteral(":/OXTManager/Sounds/Alarm.wav"));
    createColumnActions();
}

// Frees the parts in a chosen order rather than leaving it to the widget's child list. A QObject
// deleted here leaves its parent's list, so it is not freed twice. Children not named here, such
// as the actions, the three zero-interval timers and m_itemRelease, go afterwards with the QWidget
// base.
CDeviceConnectionsWidget::~CDeviceConnectionsWidget()
{
    // The view still sends events while it goes, after its header and the
    // header's viewport are freed: the filter must not look at them then.
    m_treeView->removeEventFilter(this);
    m_treeView->header()->viewport()->removeEventFilter(this);
    // Frees only the struct. The layout it points to belongs to the widget.
    delete m_form;
    delete m_refreshTimer;
    // The source goes before the proxy, and the proxy before the view. Qt's proxy models and item
    // views notice when their model is destroyed and let go of it, so neither keeps a dangling
    // pointer in between.
    delete m_model;
    delete m_proxy;
    delete m_treeView;
    // Both submenus are children of m_contextMenu, as addMenu() makes them, so they have to go
    // first. Deleting the context menu before them would free them, and these two deletes would
    // then hit freed memory.
    delete m_columnsMenu;
    delete m_deviceMenu;
    delete m_contextMenu;
    delete m_subdivisionFilter;
    delete m_alarmSound;
    delete m_updater;
}

void CDeviceConnectionsWidget::setupForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("WidgetDevicesConnections"));
    resize(400, 300);
    // Given the widget as parent, the layout becomes the widget's own, and the view inserted later
    // is laid out by it. With zero margins the table reaches the edges of the tab.
    m_form->verticalLayoutMain = new QVBoxLayout(this);
    m_form->verticalLayoutMain->setObjectName(QStringLiteral("verticalLayoutMain"));
    m_form->verticalLayoutMain->setContentsMargins(0, 0, 0, 0);
    setWindowTitle(QCoreApplication::translate("WidgetDevicesConnections", "Form"));
    QMetaObject::connectSlotsByName(this);
}

// Makes the command actions and wires them to their slots. They are children of the tab, so the
// menus only refer to them, and a change to an action's text or check mark shows in whichever menu
// holds it.
void CDeviceConnectionsWidget::createCommandActions()
{
    // Appending in index order is what makes at(ActionDelete) and the like return the right
    // action.
    for (int i = 0; i < CommandActionCount; ++i)
        m_commandActions.append(new QAction(QCoreApplication::translate("Actions", CommandTexts[i]), this));
    using W = CDeviceConnectionsWidget;
    QAction *channels = m_commandActions.at(ActionChannels);
    channels->setCheckable(true);
    channels->setChecked(false);
    // Uses toggled, while the other commands use triggered: a setChecked() from code that changes
    // the state also runs the slot, not just a click by the operator.
    connect(channels, &QAction::toggled, this, &W::slotActionShowChannelsRow);
    connect(m_commandActions.at(ActionAddDevice), &QAction::triggered, this, &W::slotActionAddDevice);
    connect(m_commandActions.at(ActionProperties), &QAction::triggered, this, &W::slotActionDeviceProperties);
    // slotActionInterview has two overloads, so its plain address would be ambiguous. The bool one
    // is chosen because it receives the action's check state after the click: ticking the item
    // asks for interviewing, unticking it ends it.
    connect(m_commandActions.at(ActionInterview), &QAction::triggered, this,
            QOverload<bool>::of(&W::slotActionInterview));
    connect(m_commandActions.at(ActionCallBrigade), &QAction::triggered, this, &W::slotActionCallBrigade);
    connect(m_commandActions.at(ActionSetCodes), &QAction::triggered, this, &W::slotActionSetCodes);
    connect(m_commandActions.at(ActionSetTime), &QAction::triggered, this, &W::slotActionSetTime);
    connect(m_commandActions.at(ActionChannelsSettings), &QAction::triggered, this, &W::slotActionChannelsSettings);
    connect(m_commandActions.at(ActionDelete), &QAction::triggered, this, &W::slotActionDeleteDevice);
    connect(m_commandActions.at(ActionClearData), &QAction::triggered, this, &W::slotActionClearData);
    connect(m_commandActions.at(ActionHidden), &QAction::triggered, this, &W::slotActionHidden);
    m_commandActions.at(ActionInterview)->setCheckable(true);
    m_commandActions.at(ActionHidden)->setCheckable(true);
    // Emits toggled but not triggered, so setting the mark here does not run slotActionHidden(),
    // although it is already connected.
    m_commandActions.at(ActionHidden)->setChecked(true);
}

// Builds the one menu that prepareRowMenu() readies for each right-click. The Columns submenu
// stays empty until createColumnActions() fills it at the end of construction.
void CDeviceConnectionsWidget::createContextMenu()
{
    m_contextMenu = new QMenu(this);
    m_columnsMenu = m_contextMenu->addMenu(QObject::tr("Columns", "DeviceConnectionsWidget"));
    // A torn-off menu stays open as a window of its own, so several columns can be switched one
    // after another.
    m_columnsMenu->setTearOffEnabled(true);
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(m_commandActions.at(ActionChannels));
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(m_commandActions.at(ActionAddDevice));
    m_deviceMenu = m_contextMenu->addMenu(QObject::tr("Device", "DeviceConnectionsWidget"));
    m_deviceMenu->addAction(m_commandActions.at(ActionProperties));
    m_deviceMenu->addSeparator();
    m_deviceMenu->addAction(m_commandActions.at(ActionInterview));
    m_deviceMenu->addSeparator();
    m_deviceMenu->addAction(m_commandActions.at(ActionCallBrigade));
    m_deviceMenu->addAction(m_commandActions.at(ActionChannelsSettings));
    m_deviceMenu->addAction(m_commandActions.at(ActionSetCodes));
    m_deviceMenu->addAction(m_commandActions.at(ActionSetTime));
    m_deviceMenu->addSeparator();
    m_deviceMenu->addAction(m_commandActions.at(ActionHidden));
    m_deviceMenu->addSeparator();
    m_deviceMenu->addAction(m_commandActions.at(ActionClearData));
    m_deviceMenu->addAction(m_commandActions.at(ActionDelete));
}

void CDeviceConnectionsWidget::setupModel()
{
    for (int column = 0; column < ColumnCount; ++column) {
        auto *header = new QStandardItem(columnTitle(column));
        header->setTextAlignment(Qt::AlignHCenter);
        // The model takes ownership of the header item.
        m_model->setHorizontalHeaderItem(column, header);
    }
    m_proxy->setSourceModel(m_model);
    // Rows are ordered by the key stored in each cell, not by the text shown, so a cell whose text
    // changes has to get a new key as well to move. The case setting below applies to keys that
    // are strings.
    m_proxy->setSortRole(SortKeyRole);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->sortOrder = Qt::AscendingOrder;
    // The proxy is told where to find the GUIDs and the draw info by plain numbers and does not
    // take them from this widget's enums. Moving the key cell or renumbering a role means keeping
    // these assignments in step.
    m_proxy->guidColumn = ColumnChannels;
    m_proxy->connectionGuidRole = ConnectionGuidRole;
    m_proxy->deviceGuidRole = DeviceGuidRole;
    m_proxy->drawInfoRole = DrawInfoRole;
}

void CDeviceConnectionsWidget::setupTreeView()
{
    // Has to come first: the header has no sections before it has a model, and the widths and
    // resize modes below address sections by number.
    m_treeView->setModel(m_proxy);
    // The tip may be asked for from any cell of the row, so the GUIDs are read from column 0,
    // which carries them in device rows and channels rows alike. The lambda captures nothing and
    // calls a static method, so it does not depend on this widget's lifetime.
    m_treeView->setChannelToolTip([](const QModelIndex &sourceIndex, const CChannelsItemDelegate::SChannelInfo &channel) {
        const QModelIndex guidCell = sourceIndex.siblingAtColumn(ColumnChannels);
        return channelToolTip(guidCell.data(ConnectionGuidRole).toUuid(), guidCell.data(DeviceGuidRole).toUuid(),
                              channel.code);
    });
    m_treeView->setSortingEnabled(true);
    // Sets the opening order, ascending by server connection. The header's sortIndicatorChanged is
    // connected only later, in connectSignals(), so this first sort does not reach
    // slotTreeViewHeaderSortIndicatorChanged().
    m_treeView->sortByColumn(ColumnServerConnection, Qt::AscendingOrder);
    m_treeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With this policy Qt emits customContextMenuRequested instead of opening a menu itself. The
    // header gets the same policy but a slot of its own in connectSignals().
    m_treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_treeView->installEventFilter(this);
    m_treeView->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    // Two-line titles leave the icon columns as narrow as their icons.
    CWrappingHeaderStyle::install(m_treeView->header());
    m_treeView->setRootIsDecorated(false);
    m_treeView->setIconSize(QSize(40, 40));
    // Column 0 has no title and serves as the key cell, so it is kept one pixel wide. Fixed stops
    // the operator from dragging it wider, while code can still resize it.
    m_treeView->setColumnWidth(ColumnChannels, 1);
    m_treeView->header()->setSectionResizeMode(ColumnChannels, QHeaderView::Fixed);
    m_treeView->header()->setMinimumSectionSize(50);

    // A view does not take ownership of a column delegate, hence the view as parent of each one
    // made here. Together the assignments below give each of the 13 columns exactly one delegate.
    m_treeView->setItemDelegateForColumn(ColumnChannels, new CChannelsItemDelegate(m_treeView));
    auto *aligned = new CAlignmentItemDelegate(m_treeView);
    for (int column : {ColumnServerConnection, ColumnField, ColumnCluster, ColumnWell, ColumnWork})
        m_treeView->setItemDelegateForColumn(column, aligned);
    auto *html = new CHTMLItemDelegate(m_treeView);
    for (int column : {ColumnBrigade, ColumnArchive, ColumnDevice})
        m_treeView->setItemDelegateForColumn(column, html);
    // The alignment belongs to the delegate object, so these icon and state columns cannot share
    // the left-hand HTML delegate used above.
    for (int column : {ColumnSignaling, ColumnGps, ColumnVideo, ColumnDeviceConnection}) {
        auto *centred = new CHTMLItemDelegate(m_treeView);
        centred->alignment = Qt::AlignHCenter; // the delegate's "centred" code
        m_treeView->setItemDelegateForColumn(column, centred);
    }
}

// Wires the view and header to the tab, then the connection holder's broadcasts. The holder speaks
// for all servers at once, which is why its signals carry a connection GUID. Qt drops these links
// when either side is destroyed, so the destructor disconnects none of them. A notice emitted in
// another thread would be queued to this one.
void CDeviceConnectionsWidget::connectSignals()
{
    using W = CDeviceConnectionsWidget;
    using H = CClientConnectionHolder;
    QHeaderView *header = m_treeView->header();
    connect(m_treeView, &QWidget::customContextMenuRequested, this,
            &W::slotTreeViewDevicesConnectionsContextMenuRequested);
    connect(header, &QWidget::customContextMenuRequested, this,
            &W::slotTreeViewHeaderDevicesConnectionsContextMenuRequested);
    connect(header, &QHeaderView::sortIndicatorChanged, this, &W::slotTreeViewHeaderSortIndicatorChanged);
    connect(m_treeView->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &W::slotTreeViewHorizontalBarValueChanged);
    connect(header, &QHeaderView::sectionResized, this, &W::slotTreeViewHeaderSectionResized);
    connect(m_treeView, &CDevicesConnectionsTreeView::signalOpenTrend, this, &W::slotOpenTrend);

    const H *holder = H::instance();
    connect(holder, &H::signalConnectionSystemInitialized, this, &W::slotConnectionSystemInitialized);
    connect(holder, &H::signalConnectionSystemDeinitialized, this, &W::slotConnectionSystemDeinitialized);
    connect(holder, &H::signalConnectionChangedName, this, &W::slotConnectionChangedName);
    connect(holder, &H::signalConnectionAddedDevice, this, &W::slotConnectionAddedDevice);
    connect(holder, &H::signalConnectionDeletedDevice, this, &W::slotConnectionDeletedDevice);
    connect(holder, &H::signalConnectionAddedBrigade, this, &W::slotConnectionAddedBrigade);
    connect(holder, &H::signalConnectionRemovedBrigade, this, &W::slotConnectionRemovedBrigade);
    connect(holder, &H::signalConnectionAddedWork, this, &W::slotConnectionAddedWork);
    connect(holder, &H::signalConnectionRemovedWork, this, &W::slotConnectionRemovedWork);
    connect(holder, &H::signalConnectionAddedField, this, &W::slotConnectionAddedField);
    connect(holder, &H::signalConnectionRemovedField, this, &W::slotConnectionRemovedField);
    connect(holder, &H::signalConnectionAddedCluster, this, &W::slotConnectionAddedCluster);
    connect(holder, &H::signalConnectionRemovedCluster, this, &W::slotConnectionRemovedCluster);
    connect(holder, &H::signalConnectionAddedWell, this, &W::slotConnectionAddedWell);
    connect(holder, &H::signalConnectionRemovedWell, this, &W::slotConnectionRemovedWell);
    connect(holder, &H::signalConnectionSettedCodesIndicatingAbsenceOfGeoObject, this,
            &W::slotConnectionSettedCodesIndicatingAbsenceOfGeoObject);
    connect(holder, &H::signalConnectionChangedOXTObject, this, &W::slotConnectionChangedOXTObject);
    connect(holder, &H::signalConnectionChangedChannelHolder, this, &W::slotConnectionChangedChannelHolder);
    connect(holder, &H::signalConnectionChangedCameraHolder, this, &W::slotConnectionChangedCameraHolder);
    connect(holder, &H::signalConnectionChangedInterviewState, this, &W::slotConnectionChangedInterviewState);
}

void CDeviceConnectionsWidget::createColumnActions()
{
    // Starts at 1: column 0 is the key column, with neither title nor key, and is not offered for
    // hiding.
    for (int column = 1; column < ColumnCount; ++column) {
        auto *action = new QAction(columnTitle(column), this);
        action->setCheckable(true);
        // slotActionShowColumn() takes no argument, so the action itself carries its logical
        // column number.
        action->setProperty("Index", column);
        // Uses triggered, so bringing a check mark into line with the header from code does not
        // switch the column.
        connect(action, &QAction::triggered, this, &CDeviceConnectionsWidget::slotActionShowColumn);
        m_columnsMenu->addAction(action);
        // A QMap iterates by key, so walking columnActions() gives "ARCHIVE" first and not the
        // server connection. The menu keeps the column order because it is filled in the loop.
        m_columnActions.insert(QLatin1String(ColumnKeys[column]), action);
    }
}

int CDeviceConnectionsWidget::leftmostVisibleColumn() const
{
    const QHeaderView *header = m_treeView->header();
    int leftmost = -1;
    for (int column = 1; column < ColumnCount; ++column) {
        if (header->isSectionHidden(column))
            continue;
        // Compares places on screen, since header sections can be dragged. With Brigade (2) moved
        // in front of Server connection (1), their visual indexes are 1 and 2, so column 1 is
        // taken first and then replaced by 2. The test for a negative value comes first so that
        // visualIndex() is not asked about column -1.
        if (leftmost < 0 || header->visualIndex(column) < header->visualIndex(leftmost))
            leftmost = column;
    }
    return leftmost;
}

void CDeviceConnectionsWidget::slotTreeViewHeaderSectionResized(int, int, int) {}

// ------------------------------------------------------------ commands
//
// The device commands act on the selected device through the device actions.
// The menus, columns, keys and settings are in deviceconnectionscommands.cpp.

// The new device is placed on the maps and sent; its rows come with the
// service's broadcast.
void CDeviceConnectionsWidget::slotActionAddDevice()
{
    // Null GUIDs stand for no existing device. The window flags are spelled out so that the dialog
    // has just a title and a close button. The form stays alive after exec(), because
    // sendNewDevice() still reads it.
    CFormAddChangeDevice form(QUuid(), QUuid(), this,
                              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    form.setWindowTitle(QObject::tr("Add device", "DeviceConnectionsWidget"));
    if (form.exec() != QDialog::Accepted)
        return;
    sendNewDevice(form);
}

void CDeviceConnectionsWidget::slotActionDeviceProperties()
{
    // A second request that arrives while the first call is still running is dropped. The guard
    // lasts only as long as showProperties() does, so it relies on that call not returning before
    // the window is closed.
    if (m_showingProperties)
        return;
    // With no row selected this is a pair of null GUIDs, handed on as it is. The other
    // single-device commands do the same.
    const QPair<QUuid, QUuid> device = selectedDevice();
    m_showingProperties = true;
    CDeviceActionsFunctions::instance()->showProperties(device.first, device.second, this);
    m_showingProperties = false;
}

void CDeviceConnectionsWidget::slotActionInterview(bool checked)
{
    const QPair<QUuid, QUuid> device = selectedDevice();
    CDeviceActionsFunctions::instance()->setDeviceInterview(device.first, device.second, checked);
}

// Without an argument it asks for interviewing to be switched off, whatever the action's check
// mark shows.
void CDeviceConnectionsWidget::slotActionInterview()
{
    slotActionInterview(false);
}

void CDeviceConnectionsWidget::slotActionCallBrigade()
{
    const QPair<QUuid, QUuid> device = selectedDevice();
    CDeviceActionsFunctions::instance()->callBrigade(device.first, device.second);
}

void CDeviceConnectionsWidget::slotActionSetCodes()
{
    const QPair<QUuid, QUuid> device = selectedDevice();
    CDeviceActionsFunctions::instance()->setCodes(device.first, device.second, this);
}

void CDeviceConnectionsWidget::slotActionSetTime()
{
    const QPair<QUuid, QUuid> device = selectedDevice();
    CDeviceActionsFunctions::instance()->setTime(device.first, device.second, this);
}

void CDeviceConnectionsWidget::slotActionChannelsSettings()
{
    const QPair<QUuid, QUuid> device = selectedDevice();
    CDeviceActionsFunctions::instance()->openChannelsSettings(device.first, device.second, this);
}

// The one command that takes the whole selection, grouped by connection. The others act on a
// single device even when several rows are selected. No row is removed here: that follows from the
// holder's notice of a deleted device.
void CDeviceConnectionsWidget::slotActionDeleteDevice()
{
    CDeviceActionsFunctions::instance()->deleteDevice(selectedDevices(), this);
}

void CDeviceConnectionsWidget::slotActionClearData()
{
    const QPair<QUuid, QUuid> device = selectedDevice();
    CDeviceActionsFunctions::instance()->clearData(device.first, device.second);
}

// Only restores a device. The click's new check state is not passed on, and nothing here hides
// one.
void CDeviceConnectionsWidget::slotActionHidden()
{
    const QPair<QUuid, QUuid> device = selectedDevice();
    CDeviceActionsFunctions::instance()->restoreDevice(device.first, device.second, this);
}

void CDeviceConnectionsWidget::exportStatistics()
{
    // Reads the filter as it stands now, whereas the table follows it only from the next rebuild.
    // After a change without a rebuild, the export can therefore cover other subdivisions than the
    // rows on screen.
    exportDeviceStatistics(this, *m_subdivisionFilter);
}

} // namespace OXTGui
