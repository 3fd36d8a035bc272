#pragma once

class QComboBox;
class QDockWidget;
class QHBoxLayout;
class QLabel;
class QMainWindow;
class QMenuBar;
class QStatusBar;
class QTabWidget;
class QTreeView;
class QVBoxLayout;
class QWidget;

namespace OXTGui {

// The main window's fixed layout: the tab widget with its four pages, the
// menu bar and status bar, the server-connections dock at the bottom and the
// instrument dock at the left. The window owns every widget made here.
struct SMainFormUi
{
    QWidget *centralWidget = nullptr;
    QVBoxLayout *centralLayout = nullptr;
    QTabWidget *tabWidgetMain = nullptr;
    QWidget *tabDevicesConnections = nullptr;
    QVBoxLayout *devicesLayout = nullptr;
    QHBoxLayout *devicesBarLayout = nullptr;
    QWidget *tabMap = nullptr;
    QVBoxLayout *mapLayout = nullptr;
    QWidget *tabArchive = nullptr;
    QVBoxLayout *archiveLayout = nullptr;
    QWidget *tabTrends = nullptr;
    QVBoxLayout *trendsLayout = nullptr;
    QMenuBar *menuBar = nullptr;
    QStatusBar *statusBar = nullptr;
    QDockWidget *dockWidgetConnections = nullptr;
    QTreeView *treeViewServerConnections = nullptr;
    QDockWidget *dockWidgetKVT80TcpServerConnections = nullptr;
    QLabel *labelServerConnection = nullptr;
    QComboBox *comboBoxServerConnections = nullptr;
    QTreeView *treeViewKVT80TcpServerConnections = nullptr;

    void setupUi(QMainWindow *window);
    void retranslateUi(QMainWindow *window);
};

} // namespace OXTGui
