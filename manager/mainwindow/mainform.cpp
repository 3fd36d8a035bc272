#include "mainform.h"

#include "video/threadcollector.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QFontDatabase>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QThread>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include "connectionholder.h"
#include "mainformui.h"
#include "managerstartup.h"
#include "admin/connectionstree.h"
#include "devices/deviceconnectionswidget.h"
#include "admin/adminwindows.h"
#include "archive/archivetabwidget.h"
#include "archive/formarchive.h"
#include "video/formvideoarchive.h"
#include "video/formvideopanel.h"
#include "map/graphicswidget.h"
#include "trends/formsingletrends.h"
#include "trends/formtrends.h"
#include "trends/trendstabwidget.h"
#include "widgets/managerdialog.h"
#include "widgets/popupnotification.h"

namespace OXTGui {

using OXTClient::CClientConnectionHolder;

namespace {

constexpr int kRowsUpdateIntervalMs = 1000;
constexpr int kFormUpdateIntervalMs = 86400000;

} // namespace

COXTManagerMainForm::COXTManagerMainForm(QWidget *parent)
    : QMainWindow(parent)
    , ui(new SMainFormUi)
    , m_connectionsModel(new QStandardItemModel(this))
    , m_rowsUpdateTimer(new QTimer(this))
    , m_instrumentModel(new QStandardItemModel(this))
    , m_instrumentProxy(new QSortFilterProxyModel(this))
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowState(Qt::WindowMaximized);

    createActions();
    createMenus();
    createConnectionsModel();
    createInstrumentModel();
    setDockOptions(QMainWindow::AllowTabbedDocks);

    ui->comboBoxServerConnections->addItem(QObject::tr("No available server connections", "stdafx"),
                                           QVariant::fromValue(QUuid()));
    connect(ui->comboBoxServerConnections, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &COXTManagerMainForm::slotComboBoxServerConnectionsIndexChanged);

    loadSettings();
    loadServerConnections();
    fillConnectionsModel();
    // Until the operator has sized them, the columns fit their texts.
    if (!m_connectionsHeaderRestored) {
        for (int column = 0; column < ConnectionsColumnCount; ++column)
            ui->treeViewServerConnections->resizeColumnToContents(column);
    }
    if (!m_instrumentHeaderRestored) {
        fitInstrumentColumns();
        connect(m_instrumentModel, &QStandardItemModel::rowsInserted, this,
                &COXTManagerMainForm::fitInstrumentColumns);
    }
    connectHolderSignals();
    startUpdateCheck();
    addApplicationFonts();
    createTimers();
    m_popUp = new CPopUpNotification(this);
}

COXTManagerMainForm::~COXTManagerMainForm()
{
    // The modeless windows still open go first: the video panel hands its
    // stream threads over as it closes. An open archive tab keeps its layout.
    if (m_archiveTab) {
        m_archiveTab->saveSettings();
        delete m_archiveTab;
        m_archiveTab = nullptr;
    }
    delete m_formArchive.data();
    delete m_formVideoArchive.data();
    delete m_formVideoPanel.data();
    delete m_formTrends.data();
    delete m_formSingleTrends.data();
    delete m_threadCollector;
    m_threadCollector = nullptr;
    delete m_connectionsTree;
    m_connectionsTree = nullptr;
    // Submenus were made after their menus: they go first.
    while (!m_menus.isEmpty())
        delete m_menus.takeLast();
    delete m_instrumentMenu;
    m_instrumentMenu = nullptr;
    saveConnectionsAndFrontSystems();
    delete ui;
    ui = nullptr;
}

QString COXTManagerMainForm::settingsFilePath()
{
    return CManagerSavedGeometryDialog::formSettingsPath(QStringLiteral("OXTManagerMainForm"));
}

QWidget *COXTManagerMainForm::devicesPage() const { return ui->tabDevicesConnections; }
QWidget *COXTManagerMainForm::mapPage() const { return ui->tabMap; }
QWidget *COXTManagerMainForm::archivePage() const { return ui->tabArchive; }
QWidget *COXTManagerMainForm::trendsPage() const { return ui->tabTrends; }

// ------------------------------------------------------------ building

void COXTManagerMainForm::createConnectionsModel()
{
    const QStringList headers = {
        QObject::tr("Connection name", "ConnectionsConst"),   QObject::tr("Connection state", "ConnectionsConst"),
        QObject::tr("Host", "ConnectionsConst"),              QObject::tr("Port", "ConnectionsConst"),
        QObject::tr("Login", "ConnectionsConst"),             QObject::tr("Automatic connection", "ConnectionsConst"),
        QObject::tr("Automatic reconnection", "ConnectionsConst")};
    m_connectionsModel->insertColumns(0, ConnectionsColumnCount);
    for (int column = 0; column < headers.size(); ++column)
        m_connectionsModel->setHorizontalHeaderItem(column, new QStandardItem(headers.at(column)));
    m_connectionsModel->setSortRole(Qt::UserRole);
    QTreeView *tree = ui->treeViewServerConnections;
    tree->setModel(m_connectionsModel);
    tree->setSortingEnabled(true);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_connectionsTree = new CConnectionsTree(tree, nullptr);
}

void COXTManagerMainForm::createInstrumentModel()
{
    const QStringList headers = {
        QObject::tr("Using", "mainformoxtmanager"), QObject::tr("Model", "mainformoxtmanager"),
        QObject::tr("Serial number", "mainformoxtmanager"), QObject::tr("Network address", "mainformoxtmanager")};
    m_instrumentModel->insertColumns(0, headers.size());
    for (int column = 0; column < headers.size(); ++column)
        m_instrumentModel->setHorizontalHeaderItem(column, new QStandardItem(headers.at(column)));
    m_instrumentProxy->setSourceModel(m_instrumentModel);
    m_instrumentProxy->setSortRole(Qt::UserRole);
    m_instrumentProxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    QTreeView *tree = ui->treeViewKVT80TcpServerConnections;
    tree->setModel(m_instrumentProxy);
    tree->setSortingEnabled(true);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this,
            &COXTManagerMainForm::slotTreeViewKVT80TcpServerConnectionsContextMenuRequested);
}

// The instrument dock's columns show their titles and texts whole; at the
// first start the dock is as wide as they are, up to a third of the window.
void COXTManagerMainForm::fitInstrumentColumns()
{
    QTreeView *tree = ui->treeViewKVT80TcpServerConnections;
    int width = 2 * tree->frameWidth() + tree->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < m_instrumentModel->columnCount(); ++column) {
        tree->resizeColumnToContents(column);
        width += tree->columnWidth(column);
    }
    QDockWidget *dock = ui->dockWidgetKVT80TcpServerConnections;
    const int wanted = qMin(width, this->width() / 3);
    if (!m_windowStateRestored && wanted > dock->width())
        resizeDocks({dock}, {wanted}, Qt::Horizontal);
}

void COXTManagerMainForm::connectHolderSignals()
{
    using H = CClientConnectionHolder;
    using W = COXTManagerMainForm;
    H *holder = H::instance();
    connect(holder, &H::signalConnectinonError, this, &W::slotConnectionError);
    connect(holder, &H::signalChangedConnectionState, this, &W::slotConnectionChangedState);
    connect(holder, &H::signalConnectionSystemInitialized, this, &W::slotConnectionSystemInitialized);
    connect(holder, &H::signalConnectionSystemDeinitialized, this, &W::slotConnectionSystemDeinitialized);
    connect(holder, &H::signalConnectionChangedName, this, &W::slotConnectionChangedName);
    connect(holder, &H::signalConnectionAddedKvt80DeviceCandidate, this, &W::slotConnectionAddedKvt80DeviceCandidate);
    connect(holder, &H::signalConnectionRemovedKvt80DeviceCandidate, this,
            &W::slotConnectionRemovedKvt80DeviceCandidate);
    connect(holder, &H::signalConnectionChangedOXTObject, this, &W::slotConnectionChangedOXTObject);
    connect(holder, &H::signalConnectionArchiveIsFullyDownloaded, this,
            &W::slotShowPopUpNotificationArchiveIsFullyDownloaded);
    connect(holder, &H::signalConnectionPopUpMessage, this, &W::slotShowPopUpNotification);
}

// The update check runs from the event loop, never inside this constructor,
// and only when its address (a setting, empty by default) names a server.
void COXTManagerMainForm::startUpdateCheck()
{
    m_updateChecker = new CUpdateChecker(this, this);
    m_updateChecker->start();
}

void COXTManagerMainForm::addApplicationFonts()
{
    QFontDatabase::addApplicationFont(QStringLiteral(":/OXTManager/Fonts/fontawesome-webfont.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/OXTManager/Fonts/icofont.ttf"));
}

void COXTManagerMainForm::createTimers()
{
    m_threadCollector = new CThreadGarbageCollector;
    m_rowsUpdateTimer->setInterval(kRowsUpdateIntervalMs);
    connect(m_rowsUpdateTimer, &QTimer::timeout, this, &COXTManagerMainForm::slotServerConnectionRowsUpdateTimeout);
    QTimer::singleShot(kFormUpdateIntervalMs, this, &COXTManagerMainForm::slotTimerFormUpdate);
}

// ------------------------------------------------------------ closing, keys

void COXTManagerMainForm::closeEvent(QCloseEvent *event)
{
    saveSettings();
    QMainWindow::closeEvent(event);
}

void COXTManagerMainForm::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_F1 && modifiers == Qt::NoModifier) {
        slotActionHelp();
        return;
    }
    if (modifiers != Qt::ControlModifier || !m_devicesWidget)
        return;
    if (event->key() == Qt::Key_P) {
        m_devicesWidget->exportStatistics();
    } else if (event->key() == Qt::Key_T) {
        m_devicesWidget->stopAlarmSound();
        m_devicesWidget->playAlarmSound();
    }
}

// ------------------------------------------------------------ worker threads handed over

void COXTManagerMainForm::slotGetGarbage(const QList<QThread *> &garbage)
{
    m_threadCollector->slotGetGarbage(garbage);
}

void COXTManagerMainForm::slotPoolCleanerTimeout()
{
    m_threadCollector->slotPoolCleanerTimeout();
}

bool COXTManagerMainForm::poolCleanerActive() const
{
    return m_threadCollector && m_threadCollector->timer()->isActive();
}

int COXTManagerMainForm::garbageCount() const
{
    return m_threadCollector ? m_threadCollector->count() : 0;
}

// ------------------------------------------------------------ start window

void COXTManagerMainForm::saveStartWindow(int window)
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("MainSettings/StartWindow"), window);
}

void COXTManagerMainForm::checkStartWindowAction(int index)
{
    for (int action : {ActionStartWindowIsMain, ActionStartWindowIsTrends, ActionStartWindowIsArchive})
        m_actions[action]->setChecked(action == index);
}

void COXTManagerMainForm::slotStartWindowIsMain()
{
    saveStartWindow(1);
    checkStartWindowAction(ActionStartWindowIsMain);
}

void COXTManagerMainForm::slotStartWindowIsTrends()
{
    saveStartWindow(2);
    checkStartWindowAction(ActionStartWindowIsTrends);
}

void COXTManagerMainForm::slotStartWindowIsArchive()
{
    saveStartWindow(3);
    checkStartWindowAction(ActionStartWindowIsArchive);
}

// ------------------------------------------------------------ tabs

void COXTManagerMainForm::slotUpdateMainTabWidgetIndex()
{
    ui->tabWidgetMain->setCurrentIndex(m_tabIndexToRestore);
}

void COXTManagerMainForm::addTabTest()
{
    ui->tabWidgetMain->addTab(new QWidget, QStringLiteral("Tab #%1").arg(ui->tabWidgetMain->count() + 1));
}

void COXTManagerMainForm::showTab(QWidget *page, const QString &iconPath, const QString &title)
{
    ui->tabWidgetMain->addTab(page, QIcon(iconPath), title);
    m_tabIndexToRestore = ui->tabWidgetMain->count() - 1;
    QTimer::singleShot(0, this, &COXTManagerMainForm::slotUpdateMainTabWidgetIndex);
}

void COXTManagerMainForm::hideTab(QWidget *page)
{
    const int index = ui->tabWidgetMain->indexOf(page);
    if (index >= 0)
        ui->tabWidgetMain->removeTab(index);
}

} // namespace OXTGui
