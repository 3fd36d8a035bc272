/*
 * Builds the main window's widget tree and fills in its translated texts. setupUi works from the
 * outside in: it makes each widget, hands it to a parent, layout or dock, and keeps the pointers
 * in the struct's fields, through which retranslateUi reaches them later. Two local helpers cover
 * the parts that repeat, tab pages and trees. Pages and docks are created untitled, so setupUi
 * calls retranslateUi near its end; calling retranslateUi before setupUi would dereference null
 * pointers.
 */
#include "mainformui.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace OXTGui {

namespace {

// Gives back two things: the page as the result and its vertical layout through the out parameter,
// which must not be null.
QWidget *makePage(QTabWidget *tabs, const char *name, QVBoxLayout **layout)
{
    auto *page = new QWidget;
    page->setObjectName(QLatin1String(name));
    *layout = new QVBoxLayout(page);
    (*layout)->setSpacing(6);
    // addTab gives the page its parent, which is why it is created without one. The title stays
    // empty until retranslateUi sets it.
    tabs->addTab(page, QString());
    return page;
}

// The parent owns the tree but does not place it: the caller still has to add it to a layout.
// Without root decoration top-level rows show no expand arrows and read like a flat table.
QTreeView *makeTree(QWidget *parent, const char *name)
{
    auto *tree = new QTreeView(parent);
    tree->setObjectName(QLatin1String(name));
    tree->setRootIsDecorated(false);
    return tree;
}

} // namespace

void SMainFormUi::setupUi(QMainWindow *window)
{
    window->setObjectName(QStringLiteral("OXTManagerMainWindow"));
    window->resize(1026, 828);

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    centralLayout = new QVBoxLayout(centralWidget);
    centralLayout->setSpacing(0);
    tabWidgetMain = new QTabWidget(centralWidget);
    tabWidgetMain->setObjectName(QStringLiteral("tabWidgetMain"));
    // The order of the makePage calls is the order of the tabs: devices 0, map 1, archive 2,
    // trends 3.
    tabDevicesConnections = makePage(tabWidgetMain, "tabDevicesConnections", &devicesLayout);
    devicesBarLayout = new QHBoxLayout;
    // The bar's layout goes in empty and first, so that anything appended to devicesLayout later
    // stands below it.
    devicesLayout->addLayout(devicesBarLayout);
    tabMap = makePage(tabWidgetMain, "tabMap", &mapLayout);
    tabArchive = makePage(tabWidgetMain, "tabArchive", &archiveLayout);
    tabTrends = makePage(tabWidgetMain, "tabTrends", &trendsLayout);
    centralLayout->addWidget(tabWidgetMain);
    window->setCentralWidget(centralWidget);

    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    menuBar->setGeometry(0, 0, 1026, 21);
    window->setMenuBar(menuBar);
    statusBar = new QStatusBar(window);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    window->setStatusBar(statusBar);

    dockWidgetConnections = new QDockWidget(window);
    // QMainWindow's saveState and restoreState recognise a dock by its object name; renaming it
    // would make a saved layout lose this dock's place.
    dockWidgetConnections->setObjectName(QStringLiteral("dockWidgetConnections"));
    auto *connectionsContents = new QWidget;
    auto *connectionsLayout = new QVBoxLayout(connectionsContents);
    connectionsLayout->setSpacing(0);
    connectionsLayout->setContentsMargins(0, 0, 0, 0);
    treeViewServerConnections = makeTree(connectionsContents, "treeViewServerConnections");
    connectionsLayout->addWidget(treeViewServerConnections);
    // QDockWidget wants the contents to have their layout before setWidget, which also makes the
    // dock their owner.
    dockWidgetConnections->setWidget(connectionsContents);
    window->addDockWidget(Qt::BottomDockWidgetArea, dockWidgetConnections);

    dockWidgetKVT80TcpServerConnections = new QDockWidget(window);
    dockWidgetKVT80TcpServerConnections->setObjectName(QStringLiteral("dockWidgetKVT80TcpServerConnections"));
    auto *kvt80Contents = new QWidget;
    auto *kvt80Layout = new QVBoxLayout(kvt80Contents);
    kvt80Layout->setSpacing(6);
    kvt80Layout->setContentsMargins(0, 3, 0, 0);
    // The choice goes under its label when the dock is too narrow for both
    // on one line, so that the dock may be narrow without cutting either.
    auto *serverRow = new QFormLayout;
    serverRow->setRowWrapPolicy(QFormLayout::WrapLongRows);
    serverRow->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    serverRow->setHorizontalSpacing(6);
    serverRow->setVerticalSpacing(3);
    // A margin of -1 counts as not set, so only the sides get a fixed 4 pixels.
    serverRow->setContentsMargins(4, -1, 4, -1);
    labelServerConnection = new QLabel(kvt80Contents);
    labelServerConnection->setObjectName(QStringLiteral("labelServerConnection"));
    comboBoxServerConnections = new QComboBox(kvt80Contents);
    comboBoxServerConnections->setObjectName(QStringLiteral("comboBoxServerConnections"));
    // The expanding width lets the form row stretch the box with the dock; the fixed height keeps
    // it to one line.
    comboBoxServerConnections->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Never narrower than its text ("No available server connections").
    comboBoxServerConnections->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    serverRow->addRow(labelServerConnection, comboBoxServerConnections);
    kvt80Layout->addLayout(serverRow);
    treeViewKVT80TcpServerConnections = makeTree(kvt80Contents, "treeViewKVT80TcpServerConnections");
    kvt80Layout->addWidget(treeViewKVT80TcpServerConnections);
    dockWidgetKVT80TcpServerConnections->setWidget(kvt80Contents);
    window->addDockWidget(Qt::LeftDockWidgetArea, dockWidgetKVT80TcpServerConnections);

    // Must follow the creation of every page, dock and label, since it uses their pointers.
    retranslateUi(window);
    tabWidgetMain->setCurrentIndex(0);
}

// Pages are found by pointer, not by a fixed index, so the texts stay right when tabs were removed
// or added again in another order. For a page outside the tab widget indexOf gives -1 and
// setTabText does nothing.
void SMainFormUi::retranslateUi(QMainWindow *window)
{
    window->setWindowTitle(QCoreApplication::translate("OXTManagerMainWindow", "OXTManager"));
    tabWidgetMain->setTabText(tabWidgetMain->indexOf(tabDevicesConnections), QCoreApplication::translate("OXTManagerMainWindow", "Devices connections"));
    tabWidgetMain->setTabText(tabWidgetMain->indexOf(tabMap), QCoreApplication::translate("OXTManagerMainWindow", "Map"));
    tabWidgetMain->setTabText(tabWidgetMain->indexOf(tabArchive), QCoreApplication::translate("OXTManagerMainWindow", "Archive"));
    tabWidgetMain->setTabText(tabWidgetMain->indexOf(tabTrends), QCoreApplication::translate("OXTManagerMainWindow", "Trends"));
    dockWidgetConnections->setWindowTitle(QCoreApplication::translate("OXTManagerMainWindow", "Servers connections"));
    dockWidgetKVT80TcpServerConnections->setWindowTitle(QCoreApplication::translate("OXTManagerMainWindow", "KVT-80 connections (TCP Server)"));
    labelServerConnection->setText(QCoreApplication::translate("OXTManagerMainWindow", "Server connection:"));
}

} // namespace OXTGui
