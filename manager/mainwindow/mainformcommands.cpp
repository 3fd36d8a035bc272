// The main window's commands: the four tabs, the modeless windows, help and
// about, the audible alarm, the instrument dock's serial number, and the
// pop-up slots.

#include "mainform.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QSpacerItem>
#include <QStatusBar>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "directoriesimport.h"
#include "mainformtabs.h"
#include "mainformui.h"
#include "connectionholder.h"
#include "platform/folders.h"
#include "admin/adminwindows.h"
#include "archive/archivetabwidget.h"
#include "archive/formarchive.h"
#include "devices/alarmsound.h"
#include "devices/deviceactionsfunctions.h"
#include "devices/deviceconnectionswidget.h"
#include "directories/formdirectories.h"
#include "devconfig/formselectconnection.h"
#include "state/frontsystemsregistry.h"
#include "state/graphicssingleton.h"
#include "map/graphicswidget.h"
#include "trends/formsingletrends.h"
#include "trends/formtrends.h"
#include "trends/trendstabwidget.h"
#include "video/formvideoarchive.h"
#include "video/formvideopanel.h"
#include "widgets/clikingslider.h"
#include "widgets/desktopopen.h"
#include "widgets/popupnotification.h"
#include "widgets/treecombobox.h"

namespace OXTGui {

namespace {

// Carries out the main window's commands and keeps track of the tabs and windows they open. A tab
// command is a switch: it saves and deletes the widget when the page is shown, and otherwise shows
// the page, builds the widget and wires it. A modeless window is kept in a member pointer, so that
// a second command raises the open one instead of making another. Other slots test those pointers
// before passing on a change, so a pointer must be null once its widget is gone. Pop-up notes, the
// alarm switch and a daily save complete the set.
constexpr int kDefaultUpdateTime = 3000;
// Shown in the title of the archive window and in the about box.
const QString kVersion = QStringLiteral("3.0.153.1");

// CustomizeWindowHint turns off the default title bar hints, so each button wanted has to be
// listed.
constexpr Qt::WindowFlags kFullWindowButtons = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                               | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                                               | Qt::WindowMaximizeButtonHint | Qt::WindowFullscreenButtonHint;
// The same without minimize, maximize and full screen, for windows that are only to be closed.
constexpr Qt::WindowFlags kCloseButtonOnly = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                             | Qt::WindowCloseButtonHint;

// Brings the window to the front; false when there is none.
bool raiseWindow(QWidget *window)
{
    if (!window)
        return false;
    // Qt ignores a state equal to the present one, so the active bit is cleared first and then
    // set, which makes the second call activate the window. The other bits, such as maximized, are
    // carried over unchanged.
    window->setWindowState(window->windowState() & ~Qt::WindowActive);
    window->setWindowState(window->windowState() | Qt::WindowActive);
    return true;
}

} // namespace

// This and the accessors below can return null, since tabs and windows exist only while open;
// callers must test the result.
CFormArchive *COXTManagerMainForm::archiveWindow() const { return m_formArchive; }
CTrendsTabWidget *COXTManagerMainForm::trendsTab() const { return m_trendsTab; }
CFormTrends *COXTManagerMainForm::trendsWindow() const { return m_formTrends; }
CFormSingleTrends *COXTManagerMainForm::singleTrendsWindow() const { return m_formSingleTrends; }
CFormVideoArchive *COXTManagerMainForm::videoArchiveWindow() const { return m_formVideoArchive; }
CFormVideoPanel *COXTManagerMainForm::videoPanel() const { return m_formVideoPanel; }

// ------------------------------------------------------------ tabs

void COXTManagerMainForm::slotActionDevicesConnectionsTab()
{
    // One command opens and closes the tab, and the page's own state decides which, not the check
    // mark of the action.
    if (m_tabs->isShown(CMainFormTabs::DevicesTab)) {
        // The signals are cut first, so that no trend request or icon change is handled while the
        // widget is being saved and deleted.
        disconnect(m_devicesWidget, &CDeviceConnectionsWidget::signalOpenTrend, this,
                   &COXTManagerMainForm::slotOpenTrendChannel);
        disconnect(CDeviceActionsFunctions::instance(), &CDeviceActionsFunctions::signalChangedDeviceIcon,
                   m_devicesWidget, &CDeviceConnectionsWidget::slotChangedDeviceIcon);
        // Must come before the delete, as the widget itself holds what is to be saved.
        m_devicesWidget->saveSettings();
        delete m_devicesWidget;
        // Other slots take a non-null pointer to mean an open tab and call through it.
        m_devicesWidget = nullptr;
        m_tabs->deleteDevicesBar();
        m_tabs->hide(CMainFormTabs::DevicesTab);
        return;
    }
    m_tabs->show(CMainFormTabs::DevicesTab, QStringLiteral(":/OXTManager/Images/connections.png"),
            QObject::tr("Devices connections", "mainformoxtmanager"));
    int updateTime = kDefaultUpdateTime;
    {
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        // The default serves twice: for a missing key here, and as the starting value above.
        updateTime = settings.value(QStringLiteral("Settings/UpdateTime"), kDefaultUpdateTime).toInt();
    }
    // Built before the widget, because the slider connected below has to exist by then.
    m_tabs->buildDevicesBar(updateTime);
    m_devicesWidget = new CDeviceConnectionsWidget(this);
    // Index 1 leaves the first item of the layout in its place. The layout also makes the page the
    // parent of the widget.
    ui->devicesLayout->insertWidget(1, m_devicesWidget);
    connect(m_devicesWidget, &CDeviceConnectionsWidget::signalOpenTrend, this,
            &COXTManagerMainForm::slotOpenTrendChannel);
    // The sender outlives the tab, so each opening connects again and each closing disconnects.
    connect(CDeviceActionsFunctions::instance(), &CDeviceActionsFunctions::signalChangedDeviceIcon, m_devicesWidget,
            &CDeviceConnectionsWidget::slotChangedDeviceIcon);
    connect(m_tabs->speedSlider(), &QSlider::valueChanged, m_devicesWidget,
            &CDeviceConnectionsWidget::slotSpeedSliderValueChanged);
    // The slider shows the saved rate: the table refreshes at that rate from
    // the start, not only once the slider has moved.
    m_devicesWidget->slotSpeedSliderValueChanged(m_tabs->speedSlider()->value());
    // A new widget has not heard of earlier changes to the alarm switch, so it takes the present
    // state from the action.
    m_devicesWidget->setSoundAlarmEnabled(action(ActionEnableSoundAlarm)->isChecked());
    // Runs last, when the signals are wired and the refresh rate and alarm state are set.
    m_devicesWidget->loadSettings();
}

void COXTManagerMainForm::slotActionMapTab()
{
    if (m_tabs->isShown(CMainFormTabs::MapTab)) {
        // The tab stays open while its state has nowhere to go.
        if (!QDir().mkpath(OXTPlatform::managerFolder(QStringLiteral("ManagerSettings"))))
            return;
        disconnect(CDeviceActionsFunctions::instance(), &CDeviceActionsFunctions::signalChangedDeviceIcon,
                   m_mapWidget, &CGraphicsWidget::slotChangedDeviceIcon);
        // The centre of the view can be read only while the widget exists, and it is stored before
        // the singleton is saved and the widget deleted.
        m_mapWidget->storeViewCenter();
        CGraphicsSingleton::instance()->save();
        delete m_mapWidget;
        // slotActionHideDevices() tests this pointer, so it must not be left pointing at the
        // deleted map.
        m_mapWidget = nullptr;
        m_tabs->hide(CMainFormTabs::MapTab);
        return;
    }
    m_tabs->show(CMainFormTabs::MapTab, QStringLiteral(":/OXTManager/Images/map2.png"),
            QObject::tr("Map", "mainformoxtmanager"));
    m_mapWidget = new CGraphicsWidget(this);
    ui->mapLayout->insertWidget(0, m_mapWidget);
    connect(CDeviceActionsFunctions::instance(), &CDeviceActionsFunctions::signalChangedDeviceIcon, m_mapWidget,
            &CGraphicsWidget::slotChangedDeviceIcon);
    // Asked for only after the widget has its place in the layout and its connection.
    m_mapWidget->requestViewCenter();
}

// The archive tab's widget lives while its page is open; its load actions
// are the main window's, as the archive window's are.
void COXTManagerMainForm::slotActionArchiveTab()
{
    if (m_tabs->isShown(CMainFormTabs::ArchiveTab)) {
        // The page can be shown without its widget; then there is nothing to save and only the
        // page is hidden.
        if (m_archiveTab) {
            // Saved while the widget is still there to be read.
            m_archiveTab->saveSettings();
            delete m_archiveTab;
            m_archiveTab = nullptr;
        }
        m_tabs->hide(CMainFormTabs::ArchiveTab);
        return;
    }
    m_tabs->show(CMainFormTabs::ArchiveTab, QStringLiteral(":/OXTManager/Images/archive.png"),
            QObject::tr("Archive", "mainformoxtmanager"));
    using W = COXTManagerMainForm;
    m_archiveTab = new CArchiveTabWidget(this);
    ui->archiveLayout->insertWidget(0, m_archiveTab);
    // The load signals go to the same slots as the menu actions, so a load started here runs the
    // same code. The exception is signalLoadOXT3, which goes to slotActionLoadOxt3ArchiveFile and
    // not to the slot of the menu entry.
    connect(m_archiveTab, &CArchiveTabWidget::signalLoadArc, this, &W::slotActionLoadArc);
    connect(m_archiveTab, &CArchiveTabWidget::signalLoadArchiveReg, this, &W::slotActionLoadArchiveReg);
    connect(m_archiveTab, &CArchiveTabWidget::signalLoadVideoReg, this, &W::slotActionLoadVideoReg);
    connect(m_archiveTab, &CArchiveTabWidget::signalLoadDirectoryReg, this, &W::slotActionLoadDirectoryReg);
    connect(m_archiveTab, &CArchiveTabWidget::signalLoadOXT3, this, &W::slotActionLoadOxt3ArchiveFile);
}

// The trends tab's grid lives while the tab is shown: it reloads whenever a
// connection's project tree comes up, and is saved when one goes down and
// before the tab closes.
void COXTManagerMainForm::slotActionTrendsTab()
{
    // The service chosen in the instrument dock tells whether the tab has
    // trends to read and to keep.
    const bool serviceChosen = !m_instrumentDock->currentConnectionGuid().isNull();
    // The choice of service is read before this test because both branches need it: closing uses
    // it to decide on saving, opening passes it to the new widget.
    if (m_tabs->isShown(CMainFormTabs::TrendsTab)) {
        if (m_trendsTab) {
            // With a null connection id the widget is deleted without being saved.
            if (serviceChosen)
                m_trendsTab->saveSettings();
            // The member is a guarded pointer and becomes null by itself when the object is
            // destroyed, so it is not reset here.
            delete m_trendsTab.data();
        }
        m_tabs->hide(CMainFormTabs::TrendsTab);
        return;
    }
    m_tabs->show(CMainFormTabs::TrendsTab, QStringLiteral(":/OXTManager/Images/trends.png"),
            QObject::tr("Group brigade", "mainformoxtmanager"));
    // The parent is the tab's page, not the main window as with the other three tabs.
    auto *tab = new CTrendsTabWidget(serviceChosen, ui->tabTrends);
    m_trendsTab = tab;
    ui->trendsLayout->addWidget(tab);
}

// ------------------------------------------------------------ modeless windows


void COXTManagerMainForm::slotActionArchive()
{
    // While the window is open it is only brought forward; building and connecting happen once for
    // each window.
    if (raiseWindow(m_formArchive))
        return;
    // Without a parent it is an independent top-level window: it does not stay above the main
    // window and is not deleted with it.
    auto *window = new CFormArchive(nullptr, kFullWindowButtons);
    m_formArchive = window;
    window->setWindowTitle(QObject::tr("Archive", "Actions") + QLatin1Char(' ') + kVersion);
    using W = COXTManagerMainForm;
    // Tells the main window that the dialog was closed, by whatever button or key.
    connect(window, &QDialog::finished, this, &W::slotOpenDialogFinished);
    connect(window, &CFormArchive::signalLoadArc, this, &W::slotActionLoadArc);
    connect(window, &CFormArchive::signalLoadArchiveReg, this, &W::slotActionLoadArchiveReg);
    connect(window, &CFormArchive::signalLoadVideoReg, this, &W::slotActionLoadVideoReg);
    connect(window, &CFormArchive::signalLoadDirectoryReg, this, &W::slotActionLoadDirectoryReg);
    connect(window, &CFormArchive::signalLoadOXT3, this, &W::slotActionLoadOxt3ArchiveFile);
    // Notes from the archive window go through the same slot as the others, so they too are headed
    // by the connection's name.
    connect(window, &CFormArchive::signalConnectionPopUpMessage, this, &W::slotShowPopUpNotification);
    window->show();
}

void COXTManagerMainForm::slotActionVideoArchive()
{
    if (raiseWindow(m_formVideoArchive))
        return;
    // No parent, as for the archive window, but with a close button only.
    auto *window = new CFormVideoArchive(nullptr, kCloseButtonOnly);
    m_formVideoArchive = window;
    connect(window, &QDialog::finished, this, &COXTManagerMainForm::slotOpenDialogFinished);
    window->show();
}

void COXTManagerMainForm::slotActionVideoPanel()
{
    if (raiseWindow(m_formVideoPanel))
        return;
    auto *window = new CFormVideoPanel(nullptr, kFullWindowButtons);
    m_formVideoPanel = window;
    connect(window, &QDialog::finished, this, &COXTManagerMainForm::slotOpenDialogFinished);
    // Connected before show(), so that nothing the panel sends once visible is missed.
    connect(window, &CFormVideoPanel::signalSendGarbabeToMain, this, &COXTManagerMainForm::slotGetGarbage);
    window->show();
}

// One single-device trends window at most: a channel's trend opens it, or
// shows that channel in the one open.
void COXTManagerMainForm::slotOpenTrendChannel(const SFullChannelAddressForTrends &channelAddress)
{
    if (m_formSingleTrends) {
        // The channel is switched before the window is raised, and the existing window and its
        // connections are kept.
        m_formSingleTrends->setDevice(channelAddress);
        raiseWindow(m_formSingleTrends);
        return;
    }
    constexpr Qt::WindowFlags flags =
        Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint | Qt::WindowFullscreenButtonHint;
    auto *window = new CFormSingleTrends(nullptr, flags, channelAddress);
    m_formSingleTrends = window;
    // The pointer is cleared only if it still refers to this window, so a late signal cannot wipe
    // out a newer one. deleteLater() is needed because the window is still emitting finished when
    // this runs; deleting it at once would destroy the sender in the middle of its own signal.
    connect(window, &QDialog::finished, this, [this, window]() {
        if (m_formSingleTrends == window)
            m_formSingleTrends = nullptr;
        window->deleteLater();
    });
    window->show();
}

// ------------------------------------------------------------ help, about, devices

void COXTManagerMainForm::slotActionAbout()
{
    QMessageBox box;
    box.setWindowTitle(QObject::tr("About program", "mainformoxtmanager"));
    box.setText(QObject::tr("OXT Manager ", "mainformoxtmanager") + QLatin1Char(' ') + kVersion
                + QStringLiteral("\n\n")
                + QObject::tr("The application which is responsible for remote control and configuring of operation "
                              "the OXT Server and also for provision and data analysis, received from the instruments "
                              "KVT-80. Application is a part of OXT System",
                              "mainformoxtmanager"));
    // exec() blocks until the box is closed, which is why the box can live on the stack.
    box.exec();
}

void COXTManagerMainForm::slotActionHelp()
{
    const QString path = OXTPlatform::programFolder() + QStringLiteral("/Help.pdf");
    // Checked apart from the opening, so that the box can tell a missing file from a missing
    // viewer.
    const bool present = QFileInfo::exists(path);
    // The file test comes first, so no desktop program is started for a path that does not exist.
    if (present && openInDesktopProgram(path, QStringLiteral("application/pdf")))
        return;
    // The box names the file, so that a site knows what is missing where.
    QMessageBox box;
    box.setWindowTitle(QObject::tr("Help", "mainformoxtmanager"));
    box.setText(present ? tr("No program to show the manual was found. Install a PDF viewer to read it.")
                        : tr("File is not found"));
    // Qt paths use forward slashes; this shows the path as the user's system writes it.
    box.setInformativeText(QDir::toNativeSeparators(path));
    box.exec();
}

void COXTManagerMainForm::slotActionHideDevices()
{
    // The action has already been flipped when the slot runs, so this is the new setting.
    const bool show = action(ActionHideDevices)->isChecked();
    if (m_devicesWidget) {
        m_devicesWidget->setShowHiddenDevices(show);
        // The flag is set before the rows are rebuilt, so that the rebuild goes by the new value.
        m_devicesWidget->rebuildConnectedRows();
    }
    // Table and map are open or closed independently, so each is tested by itself.
    if (m_mapWidget)
        m_mapWidget->slotActionShowHideDevices(show);
}

// ------------------------------------------------------------ pop-ups

// Each note names its connection: two services may tell the same thing.
void COXTManagerMainForm::slotShowPopUpNotification(const QUuid &connectionGuid, const QString &nameData)
{
    // The id may no longer belong to a known connection; the note is then shown without the prefix
    // instead of being lost.
    const OXTClient::CClientConnection *connection =
        OXTClient::CClientConnectionHolder::instance()->getConnection(connectionGuid);
    // arg() applies to the prefix alone and the text is joined on afterwards, so a "%1" inside
    // nameData is left as it is.
    m_popUp->addNote(connection ? QObject::tr("Connection '%1': ", "mainformoxtmanager").arg(connection->name())
                                      + nameData
                                : nameData);
}

void COXTManagerMainForm::slotShowPopUpNotificationArchiveIsFullyDownloaded(const QUuid &connectionGuid,
                                                                           const QString &nameData)
{
    // The finished sentence is passed on as the data, so the prefix comes before it: for
    // connection A and data B the note begins "Connection 'A': The data from B".
    slotShowPopUpNotification(connectionGuid,
                              QObject::tr("The data from %1\n was completely processed", "mainformoxtmanager")
                                  .arg(nameData));
}

// ------------------------------------------------------------ sound and the daily timer

void COXTManagerMainForm::slotAtcionEnableSoundAlarm()
{
    QAction *alarm = action(ActionEnableSoundAlarm);
    // Returns before the settings are written, so an earlier choice stored there survives a run
    // without sound. The check mark that the click has just set is taken back.
    if (!CAlarmSound::canSound()) {
        alarm->setChecked(false);
        return;
    }
    const bool on = alarm->isChecked();
    {
        // The inner block ends the life of the settings object, which writes its changes out,
        // before the widget is told.
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("MainSettings/EnableSoundAlarm"), on);
    }
    if (m_devicesWidget) {
        m_devicesWidget->setSoundAlarmEnabled(on);
        // Switching off also silences an alarm that is sounding at that moment; the flag is passed
        // first.
        if (!on)
            m_devicesWidget->stopAlarmSound();
    }
}

// Where nothing can sound the switch stays off and cannot be checked; the
// settings keep what they hold for a run that can sound, and the status bar
// says why when they ask for the sound.
void COXTManagerMainForm::restoreSoundAlarm(bool stored)
{
    QAction *alarm = action(ActionEnableSoundAlarm);
    const bool canSound = CAlarmSound::canSound();
    // A stored true with no sound device gives false here, and nothing is written back, so the
    // stored true remains.
    const bool on = stored && canSound;
    // setChecked() does not emit triggered, so slotAtcionEnableSoundAlarm() does not run and the
    // settings are not touched by the restore.
    alarm->setChecked(on);
    alarm->setEnabled(canSound);
    if (!canSound) {
        const QString why = QObject::tr("No sound device is available here: alarms cannot sound, they show by "
                                        "their colour.",
                                        "mainformoxtmanager");
        // The reason replaces the ordinary tool tip, since a disabled entry would otherwise give
        // no hint why.
        alarm->setToolTip(why);
        alarm->setStatusTip(why);
        // Shown only if the user had asked for sound; others lose nothing and are not told.
        if (stored)
            statusBar()->showMessage(why);
    }
    // On opening, the devices tab reads the state from the action; a tab that is already open has
    // to be told here.
    if (m_devicesWidget) {
        m_devicesWidget->setSoundAlarmEnabled(on);
        if (!on)
            m_devicesWidget->stopAlarmSound();
    }
}

void COXTManagerMainForm::slotTimerFormUpdate()
{
    saveConnectionsAndFrontSystems();
    // 24 * 60 * 60 * 1000 = 86400000 ms, one day, counted from the end of the save. The single
    // shot is armed again by each run, so one call keeps the chain going and a second call from
    // elsewhere would start a second chain.
    QTimer::singleShot(86400000, this, &COXTManagerMainForm::slotTimerFormUpdate);
}

// ------------------------------------------------------------ not built yet

void COXTManagerMainForm::slotActionDirectories()
{
    // A modal dialog on the stack: exec() returns when it closes, and the object goes with the end
    // of the slot.
    CFormDirectories form(this, kCloseButtonOnly);
    form.exec();
}
void COXTManagerMainForm::slotActionTrends()
{
    // An open window is raised as it is; a new one is made only when the pointer is null.
    if (raiseWindow(m_formTrends))
        return;
    auto *window = new CFormTrends(nullptr, kFullWindowButtons);
    m_formTrends = window;
    // The same closing rule as for the single-device window: clear the pointer if it is still this
    // window's, then delete once the signal has been dealt with.
    connect(window, &QDialog::finished, this, [this, window]() {
        if (m_formTrends == window)
            m_formTrends = nullptr;
        window->deleteLater();
    });
    window->show();
}
void COXTManagerMainForm::slotActionSingleTrends()
{
    // Tested here as well, because slotOpenTrendChannel() would otherwise give the open window the
    // empty address and replace the channel it shows.
    if (raiseWindow(m_formSingleTrends))
        return;
    // The pointer is null at this point, so the call takes the branch that creates a window, with
    // a default-constructed address for no particular channel.
    slotOpenTrendChannel(SFullChannelAddressForTrends());
}
void COXTManagerMainForm::slotActionServerSettings()
{
    execServerSettings(this);
}

void COXTManagerMainForm::slotActionCheckUpdate()
{
    // Saved first, and on disk: an installer started from the dialog ends
    // the program.
    saveConnectionsAndFrontSystems();
    // Has to follow the save and precede the dialog, so that the program is not ended while data
    // is still being written.
    CFrontSystemsRegistry::instance()->waitForWrites();
    execUpdateCheck(this);
}

void COXTManagerMainForm::slotActionLoadDirectories()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QObject::tr("Load data", "mainformoxtmanager"), QString(),
                                     QObject::tr("Directories", "mainformoxtmanager") + QStringLiteral("(*.lst)"));
    // Cancelling the file dialog gives an empty path, and the command ends without asking for a
    // connection.
    if (path.isEmpty())
        return;
    CFormSelectConnection form(this, kCloseButtonOnly);
    // Accepting is not enough: with a null connection id there is no server to import into, so
    // that ends the command too.
    if (form.exec() != QDialog::Accepted || form.getServerConnectionGuid().isNull())
        return;
    // The choices are read from the dialog after it has closed, which works because the object
    // lives until the slot ends.
    importDirectories(this, path, form.getServerConnectionGuid(), form.getSelectedDirectories());
}
void COXTManagerMainForm::slotActionReportError()
{
    execErrorReport(this);
}

} // namespace OXTGui
