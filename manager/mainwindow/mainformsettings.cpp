// The main window's settings file: window state, tabs, start window, sound.

#include "mainform.h"

#include <limits>

#include <QAction>
#include <QHeaderView>
#include <QMultiMap>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include "mainformtabs.h"
#include "mainformui.h"
#include "devices/deviceconnectionswidget.h"
#include "state/graphicssingleton.h"
#include "widgets/clikingslider.h"
#include "widgets/screenfit.h"

namespace OXTGui {

namespace {

// Reads the main window's state from an ini file at start and writes it back at the end. Loading
// depends on its order: the tabs are taken off and reopened through their menu actions, and only
// then can the saved current tab be checked against their number. Saving notes the tab positions
// first, and only after that lets the devices widget save its own settings and runs the slots of
// the tabs still open.
constexpr int kStartWindowDelayMs = 100;
constexpr int kDefaultUpdateTime = 3000;

void restoreBytes(QSettings &settings, const QString &key, const std::function<void(const QByteArray &)> &apply)
{
    // A missing key gives an empty array and apply is not called, so the default layout stays and
    // flags set inside apply keep their earlier value.
    const QByteArray bytes = settings.value(key).toByteArray();
    if (!bytes.isEmpty())
        apply(bytes);
}

} // namespace

void COXTManagerMainForm::loadSettings()
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    restoreBytes(settings, QStringLiteral("MainWindow/WindowState"),
                 [this](const QByteArray &b) { m_windowStateRestored = restoreState(b); });
    restoreBytes(settings, QStringLiteral("MainWindow/WindowGeometry"),
                 [this](const QByteArray &b) { restoreGeometryWithinScreen(this, b); });

    CGraphicsSingleton::instance()->load();

    ui->tabWidgetMain->setIconSize(QSize(24, 24));
    // From the last to the first, so that a removal does not shift the indexes still to come.
    // removeTab does not delete the page, which can be added again.
    for (int index = 3; index >= 0; --index)
        ui->tabWidgetMain->removeTab(index);

    restoreTabs(settings);

    bool converts = false;
    // A missing key gives 0 and counts as converted; only text that is not a number leaves the tab
    // choice alone.
    const int currentTab = settings.value(QStringLiteral("MainTabs/CurrentTab"), 0).toInt(&converts);
    if (converts) {
        // With four tabs open 0 to 3 are kept, while -1 or 4 becomes 0. CMainFormTabs::show sets
        // this same index for a tab it opens, so the saved one has to be set after restoreTabs.
        m_tabs->setIndexToRestore((currentTab < 0 || currentTab >= ui->tabWidgetMain->count()) ? 0 : currentTab);
        QTimer::singleShot(0, this, &COXTManagerMainForm::slotUpdateMainTabWidgetIndex);
    }

    restoreStartWindow(settings.value(QStringLiteral("MainSettings/StartWindow"), 1).toInt());
    restoreSoundAlarm(settings.value(QStringLiteral("MainSettings/EnableSoundAlarm"), false).toBool());

    restoreBytes(settings, QStringLiteral("TreeViewServerConnections/HeaderState"), [this](const QByteArray &b) {
        ui->treeViewServerConnections->header()->restoreState(b);
        m_connectionsHeaderRestored = true;
    });
    restoreBytes(settings, QStringLiteral("TreeViewKVT80TcpServerConnections/HeaderState"),
                 [this](const QByteArray &b) {
                     m_instrumentHeaderRestored = ui->treeViewKVT80TcpServerConnections->header()->restoreState(b);
                 });
}

// Opens the tabs that were open when the window last closed, in the order
// they had. The devices and map tabs open at every start, after the others
// when they were closed: the devices tab owns the audible alarm and the
// signalling, which must not stay off while the alarm is checked.
void COXTManagerMainForm::restoreTabs(QSettings &settings)
{
    const std::pair<QString, EAction> keys[] = {
        {QStringLiteral("MainTabs/DevicesConnectionsTab"), ActionDevicesConnectionsTab},
        {QStringLiteral("MainTabs/MapTab"), ActionMapTab},
        {QStringLiteral("MainTabs/ArchiveTab"), ActionArchiveTab},
        {QStringLiteral("MainTabs/TrendsTab"), ActionTrendsTab},
    };
    // Sorted by saved index, which gives the old order. A multimap, so that two tabs saved with
    // the same index both open.
    QMultiMap<int, EAction> open;
    for (const auto &[key, action] : keys) {
        bool converts = false;
        const int index = settings.value(key).toInt(&converts);
        // A tab that was closed is saved as -1 and left out here, as is one whose key is missing
        // or not a number.
        if (converts && index >= 0)
            open.insert(index, action);
    }
    const QList<EAction> opened = open.values();
    // The two largest int values sort behind any real index, devices before map. Archive saved at
    // 0 and trends at 1, with the others closed, gives archive, trends, devices, map.
    if (!opened.contains(ActionDevicesConnectionsTab))
        open.insert(std::numeric_limits<int>::max() - 1, ActionDevicesConnectionsTab);
    if (!opened.contains(ActionMapTab))
        open.insert(std::numeric_limits<int>::max(), ActionMapTab);
    // Triggering checks the tab's View item and opens the tab.
    for (EAction tab : open)
        action(tab)->trigger();
}

void COXTManagerMainForm::restoreStartWindow(int window)
{
    switch (window) {
    case 1:
        action(ActionStartWindowIsMain)->setChecked(true);
        break;
    case 2:
        action(ActionStartWindowIsTrends)->setChecked(true);
        // Opened from the event loop, once loadSettings has long returned, and not in the middle
        // of it.
        QTimer::singleShot(kStartWindowDelayMs, this, &COXTManagerMainForm::slotActionTrends);
        break;
    case 3:
        action(ActionStartWindowIsArchive)->setChecked(true);
        QTimer::singleShot(kStartWindowDelayMs, this, &COXTManagerMainForm::slotActionArchive);
        break;
    // Any other number in the file leaves the menu's check marks as they stand and opens nothing.
    default:
        break;
    }
}

// 1 main window, 2 trends, 3 archive: the start window checked in the menu,
// the main window when none is.
int COXTManagerMainForm::checkedStartWindow() const
{
    // The numbers returned must stay the same as the cases in restoreStartWindow, which reads them
    // back.
    if (action(ActionStartWindowIsTrends)->isChecked())
        return 2;
    if (action(ActionStartWindowIsArchive)->isChecked())
        return 3;
    return 1;
}

void COXTManagerMainForm::saveSettings()
{
    QTabWidget *tabs = ui->tabWidgetMain;
    {
        // The block ends the life of this object, and its destructor writes pending changes to the
        // file before the parts below save theirs.
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("MainWindow/WindowState"), saveState(0));
        settings.setValue(QStringLiteral("MainWindow/WindowGeometry"), saveGeometry());
        settings.setValue(QStringLiteral("TreeViewServerConnections/HeaderState"),
                          ui->treeViewServerConnections->header()->saveState());
        settings.setValue(QStringLiteral("TreeViewKVT80TcpServerConnections/HeaderState"),
                          ui->treeViewKVT80TcpServerConnections->header()->saveState());
        settings.setValue(QStringLiteral("MainTabs/CurrentTab"), tabs->currentIndex());
        // indexOf gives -1 for a closed tab, which restoreTabs takes as not open.
        settings.setValue(QStringLiteral("MainTabs/DevicesConnectionsTab"), tabs->indexOf(ui->tabDevicesConnections));
        settings.setValue(QStringLiteral("MainTabs/MapTab"), tabs->indexOf(ui->tabMap));
        settings.setValue(QStringLiteral("MainTabs/TrendsTab"), tabs->indexOf(ui->tabTrends));
        settings.setValue(QStringLiteral("MainTabs/ArchiveTab"), tabs->indexOf(ui->tabArchive));
        // The slider exists only while the devices bar is built; without it 3000 is written.
        settings.setValue(QStringLiteral("Settings/UpdateTime"),
                          m_tabs->speedSlider() ? m_tabs->speedSlider()->value() : kDefaultUpdateTime);
        settings.setValue(QStringLiteral("MainSettings/StartWindow"), checkedStartWindow());
    }
    if (m_devicesWidget)
        m_devicesWidget->saveSettings();
    // Runs after the positions above are stored, so whatever these slots do to the tabs cannot
    // change the saved order. Each slot is called only for a tab that is still open.
    if (tabs->indexOf(ui->tabMap) >= 0)
        slotActionMapTab();
    if (tabs->indexOf(ui->tabArchive) >= 0)
        slotActionArchiveTab();
    if (tabs->indexOf(ui->tabTrends) >= 0)
        slotActionTrendsTab();
}

} // namespace OXTGui
