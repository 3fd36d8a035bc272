/*
 * Drives the manager's main window through its actions, keys and context menus, then checks the
 * widgets, the settings files and the state mirrored from a running service. One service process
 * serves the whole run, while the fixture frames each case and opens and closes the window in it.
 * Modal boxes, dialogs and menus block the call that opens them, so a polling timer or a callback
 * has to be armed before the command is given. Cases that need devices connect as administrator
 * and add them through the service. Expected files are deleted beforehand, so that finding them
 * later proves the step under test wrote them.
 */
#include "eventwait.h"
#include <optional>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include "hangbound.h"
#include "standinpdfviewer.h"
#include "archive/archivetabwidget.h"
#include "adminconnection.h"
#include "mainwindowfixture.h"
#include "directories/formdirectories.h"
#include "modalsteps.h"
#include "connectionholder.h"
#include "passwordprotector.h"
#include "platform/folders.h"
#include "serviceprocess.h"
#include "archive/analysisproductivity.h"
#include "archive/formarchive.h"
#include "devconfig/formdeletedevice.h"
#include <QCheckBox>
#include "devices/alarmsound.h"
#include "soundoutput.h"
#include "model/account.h"
#include "model/accountoperations.h"
#include <QMenuBar>
#include <QSignalSpy>
#include "devices/deviceconnectionswidget.h"
#include "devices/devicesconnectionstreeview.h"
#include "widgets/deviceconnectionssortfilterproxymodel.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"
#include "state/frontsystemsregistry.h"
#include "mainwindow/mainform.h"
#include "mainwindow/managerstartup.h"
#include "trends/formsingletrends.h"
#include "trends/formtrends.h"
#include "trends/trendsgrid.h"
#include "trends/trendstabwidget.h"
#include "video/formvideoarchive.h"
#include "video/formvideopanel.h"
#include "widgets/clikingslider.h"
#include "widgets/treecombobox.h"

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTGui::frontSystemOf;
using OXTGui::COXTManagerMainForm;
using Form = COXTManagerMainForm;

namespace {

// Passed as the limit to each wait on a condition. Fixed pauses, such as the 300 ms one in the
// restore check, use their own numbers.
constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kConnectMs = OXTTest::kHangMs;

// Qt keeps hidden top-level widgets in its list too, so the visibility test keeps out a box that
// was closed but not yet deleted.
QList<QMessageBox *> visibleBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

// Runs the command and gives the "title | text" of every box it showed,
// closing each one.
QStringList boxesShownBy(const std::function<void()> &command)
{
    // The timer ticks only while an event loop runs. A modal box runs one inside command(), and
    // the tick there reads the box and closes it, which lets command() return. A command that
    // shows nothing and spins no loop gives an empty list.
    QStringList seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&seen]() {
        for (QMessageBox *box : visibleBoxes()) {
            // The third part appears only when the box has informative text: the missing manual
            // gives "Help | File is not found | <path>", the about box just two parts.
            seen.append(box->windowTitle() + QStringLiteral(" | ") + box->text()
                        + (box->informativeText().isEmpty() ? QString() : QStringLiteral(" | ") + box->informativeText()));
            // The box must carry an Ok button, because QMessageBox::button() returns null for a
            // button the box lacks. The click also ends the box's modal loop.
            box->button(QMessageBox::Ok)->click();
        }
    });
    watch.start(20);
    command();
    return seen;
}

// Asks the widget for its context menu at the position and gives the texts
// of the entries it shows ("Device/..." for the device submenu's, a trailing
// "-" for a disabled one); null when no menu opened.
std::optional<QStringList> menuShown(QWidget *widget, const QPoint &position)
{
    // Stays empty until a tick finds an open menu, so a caller can tell "no menu" from a menu
    // without entries.
    std::optional<QStringList> seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&seen]() {
        // Ticks before the menu opens or after it has closed find no popup and must leave the
        // recorded result alone.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QStringList texts;
        for (QAction *action : menu->actions()) {
            if (!action->isVisible() || action->isSeparator())
                continue;
            texts.append(action->text());
            // The submenu's entries follow their "Device" parent in one flat list, for example
            // "Device", "Device/Properties...", "Device/Interview". Only these entries get the "-"
            // mark; a disabled entry of the top level looks like an enabled one.
            if (action->menu() && action->menu()->title() == QStringLiteral("Device")) {
                for (QAction *entry : action->menu()->actions()) {
                    if (entry->isVisible() && !entry->isSeparator())
                        texts.append(QStringLiteral("Device/") + entry->text()
                                     + (entry->isEnabled() ? QString() : QStringLiteral("-")));
                }
            }
        }
        // Assigned, not appended: if a second tick meets the menu again, the result is replaced
        // and not doubled.
        seen = texts;
        // The entry count goes into the picture's name, so the menu with just "Columns" and "Add
        // device..." is kept as "devices-menu-2". Menus with equal counts share a name.
        OXTTest::keepPicture(menu, QStringLiteral("devices-menu-") + QString::number(texts.size()));
        menu->close();
    });
    watch.start(20);
    // Emitting the signal directly needs no mouse event. The result is read right after the emit,
    // so the handler has to run its menu before returning.
    emit widget->customContextMenuRequested(position);
    return seen;
}

} // namespace

// Records the addresses handed to the system's URL handler.
class CUrlSink : public QObject
{
    Q_OBJECT

public:
    // Kept in order of arrival; a test clears it between steps to see only the next step's
    // addresses.
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this by the name given to setUrlHandler, through the meta-object. It
    // has to stay a slot called "open" that takes a QUrl, or the handler finds nothing to call.
    void open(const QUrl &url) { opened.append(url); }
};

// The main window's commands against the real service: the tab toggles and
// the devices tab's bar, the map state saved on hide, one modeless window of
// each kind, help, about, the audible-alarm switch and the hidden devices.
class tst_MainFormCommands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order declared here. initTestCase and cleanupTestCase
    // run once, init and cleanup around each case and each data row, and a "_data" slot supplies
    // the rows of the test that shares its name.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void devicesTabBarShowsTheSavedRate_data();
    void devicesTabBarShowsTheSavedRate();
    void devicesTabComesBackWithItsRows();
    void tabTogglesAndTheMapState();
    void archiveTabLivesWithItsPage();
    void oneModelessWindowOfEachKind_data();
    void oneModelessWindowOfEachKind();
    void archiveThresholdsOutliveTheMainWindow();
    void helpOpensThePdfOrSaysItIsMissing();
    void aboutNamesTheVersion();
    void directoriesOpenAsAModalWindow();
    void alarmSwitchPersists();
    void alarmSwitchIsOffWhereNothingCanSound_data();
    void alarmSwitchIsOffWhereNothingCanSound();
    void loadDataSaysWhichRightIsMissing();
    void hideDevicesReachesTheDevicesTab();
    void devicesHeaderLayoutPersists();
    void oneColumnAlwaysStaysAndTheSortMoves();
    void deviceMenuFollowsTheDeviceType_data();
    void deviceMenuFollowsTheDeviceType();
    void deviceCommandsReachTheService();
    void windowKeysPassTheDevicesTable();
    void menuKeyOpensPropertiesOfTheSelectedDeviceOnly();

private:
    Form *openWindow();
    void closeWindow();
    // QAction::trigger() flips a checkable action before it emits triggered, and does nothing on a
    // disabled one. The window must be open.
    void trigger(int action) { m_window->action(action)->trigger(); }

    CMainWindowFixture m_fixture;
    // Points into m_fixture and is not owned here; valid from initTestCase on.
    CServiceProcess *m_service = nullptr;
    // A QPointer, so it turns null by itself when the window is deleted.
    QPointer<Form> m_window;
};

void tst_MainFormCommands::initTestCase()
{
    // On failure the service's log becomes the message, and Qt Test then skips the test functions.
    QVERIFY2(m_fixture.startService(), qPrintable(m_fixture.service().log()));
    m_service = &m_fixture.service();
}

void tst_MainFormCommands::cleanupTestCase()
{
    m_fixture.stopService();
}

void tst_MainFormCommands::init()
{
    m_fixture.beginCase();
}

void tst_MainFormCommands::cleanup()
{
    m_fixture.endCase();
}

Form *tst_MainFormCommands::openWindow()
{
    // The fixture makes the window. The event pass after it lets work queued during construction
    // run before a test looks at the window.
    m_window = m_fixture.openWindow();
    QCoreApplication::processEvents();
    return m_window;
}

void tst_MainFormCommands::closeWindow()
{
    // A failed QVERIFY marks the case as failed but returns only from this helper; the calling
    // test goes on with its next line.
    QVERIFY(m_fixture.closeWindow(kWaitMs));
}

// ------------------------------------------------------------ the devices tab

void tst_MainFormCommands::devicesTabBarShowsTheSavedRate_data()
{
    // An invalid QVariant stands for "leave the key out", which must give the 3000 ms default; a
    // stored 7000 must be shown as it is.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("shown");
    QTest::newRow("no key") << QVariant() << 3000;
    QTest::newRow("7000") << QVariant(7000) << 7000;
}

void tst_MainFormCommands::devicesTabBarShowsTheSavedRate()
{
    QFETCH(QVariant, stored);
    QFETCH(int, shown);
    // The settings have to be in the file before the window opens. The inner scope ends the
    // QSettings object, and its destructor writes the value out.
    if (stored.isValid()) {
        QSettings settings(Form::settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Settings/UpdateTime"), stored);
    }
    Form *window = openWindow();
    QVERIFY(window->speedSlider());
    QCOMPARE(window->speedSlider()->value(), shown);
    QVERIFY(window->speedSlider()->invertedAppearance());
    // The table refreshes at the rate the slider shows from the start.
    QCOMPARE(window->devicesWidget()->refreshTimer()->interval(), shown);

    // Hiding and showing the tab leaves one set of bar controls.
    trigger(Form::ActionDevicesConnectionsTab);
    // Hiding the tab deletes its widget and the slider, and both accessors must then give null and
    // not a stale pointer.
    QVERIFY(!window->devicesWidget());
    QVERIFY(!window->speedSlider());
    trigger(Form::ActionDevicesConnectionsTab);
    QVERIFY(window->devicesWidget());
    // Taken after the tab was opened again, so that the new slider is looked for under the page
    // now in use.
    QWidget *page = window->devicesPage();
    int rateLabels = 0;
    int filterLabels = 0;
    for (QLabel *label : window->findChildren<QLabel *>()) {
        // The comparison adds 0 or 1. The search covers the whole window, so a label left over
        // from the first opening would make the count 2.
        rateLabels += label->text() == QStringLiteral("Update rate:");
        filterLabels += label->text() == QStringLiteral("Filter of subdivisions:");
    }
    QCOMPARE(rateLabels, 1);
    QCOMPARE(filterLabels, 1);
    QCOMPARE(window->findChildren<OXTGui::CClikingSlider *>().size(), 1);
    QCOMPARE(window->findChildren<OXTGui::CTreeComboBox *>().size(), 1);
    QVERIFY(page->isAncestorOf(window->speedSlider()));
    // The timer belongs to a newly made widget, so the rate has to be applied again on reopening
    // and not just when the window starts.
    QCOMPARE(window->devicesWidget()->refreshTimer()->interval(), shown);

    // The slider's value is what the window stores on closing.
    window->speedSlider()->setValue(4000);
    // 4000 differs from both the default 3000 and the stored 7000, so the value read afterwards
    // can only come from the slider at closing.
    closeWindow();
    QSettings settings(Form::settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("Settings/UpdateTime")).toInt(), 4000);
}

void tst_MainFormCommands::devicesTabComesBackWithItsRows()
{
    // The device is added before the window exists, so the window has to list what the connection
    // already holds and not only later additions.
    CClientConnection *connection = connectAsAdministrator(*m_service, QStringLiteral("Service"), kConnectMs);
    QVERIFY(connection);
    const QUuid device = addDeviceThroughService(connection, 2, kWaitMs);
    QVERIFY(!device.isNull());
    Form *window = openWindow();
    // The first listing may take a while after the window opens, so the row is awaited.
    OXT_TRY_VERIFY_WITH_TIMEOUT(window->devicesWidget()->findDeviceItem(connection->guid(), device, 0),
                             kWaitMs);
    trigger(Form::ActionDevicesConnectionsTab);
    QCOMPARE(window->findChildren<OXTGui::CDeviceConnectionsWidget *>().size(), 0);
    trigger(Form::ActionDevicesConnectionsTab);
    // No wait here: a reopened tab must have its rows by the time the trigger returns.
    QVERIFY(window->devicesWidget()->findDeviceItem(connection->guid(), device, 0));
    OXT_TRY_COMPARE_WITH_TIMEOUT(window->findChild<QTabWidget *>(QStringLiteral("tabWidgetMain"))->currentWidget(),
                              window->devicesPage(), kWaitMs);
}

// ------------------------------------------------------------ tab toggles

void tst_MainFormCommands::tabTogglesAndTheMapState()
{
    // Follows the number of tabs: 2 at the start, 1 after the map closes, 4 with map, archive and
    // trends open, and 1 again once those three are closed.
    Form *window = openWindow();
    auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("tabWidgetMain"));
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 2);
    const QString mapFile = OXTPlatform::managerFolder(QStringLiteral("ManagerSettings/GraphicsWidget"));
    // Removed so that its presence after the map tab closes proves that closing wrote it.
    QFile::remove(mapFile);

    trigger(Form::ActionMapTab);
    // An index of -1 means the page is no longer in the tab widget. The page object itself must
    // live on, since it is put into the list of toggles below.
    QCOMPARE(tabs->indexOf(window->mapPage()), -1);
    QVERIFY(!window->mapWidget());
    QVERIFY(QFile::exists(mapFile));
    QVERIFY(!window->action(Form::ActionMapTab)->isChecked());

    struct SToggle
    {
        int action;
        QWidget *page;
        QString title;
    };
    // The page pointers are taken once and compared after each reopening, so opening a tab has to
    // insert the same page object again.
    const QList<SToggle> toggles = {
        {Form::ActionMapTab, window->mapPage(), QStringLiteral("Map")},
        {Form::ActionArchiveTab, window->archivePage(), QStringLiteral("Archive")},
        {Form::ActionTrendsTab, window->trendsPage(), QStringLiteral("Group brigade")},
    };
    for (const SToggle &toggle : toggles) {
        trigger(toggle.action);
        const int index = tabs->indexOf(toggle.page);
        // A reopened tab goes to the end. With one tab left, the map lands at index 1, the archive
        // at 2 and the trends at 3.
        QCOMPARE(index, tabs->count() - 1);
        QCOMPARE(tabs->tabText(index), toggle.title);
        // The new tab may become current only after the trigger has returned, so this is awaited
        // while the index is checked at once.
        OXT_TRY_COMPARE_WITH_TIMEOUT(tabs->currentIndex(), index, kWaitMs);
        QVERIFY(window->action(toggle.action)->isChecked());
    }
    QVERIFY(window->mapWidget());
    // The trends page holds the grid of trend cells while it is shown; it is
    // saved as the tab closes.
    QVERIFY(window->trendsTab());
    QCOMPARE(window->trendsTab()->parentWidget(), window->trendsPage());
    QCOMPARE(window->trendsTab()->grid()->trendsCells().size(), 1);
    // Clears any earlier file, so that its absence after the close below shows that nothing was
    // written.
    QFile::remove(OXTGui::CTrendsTabWidget::settingsPath());
    for (const SToggle &toggle : toggles) {
        trigger(toggle.action);
        QCOMPARE(tabs->indexOf(toggle.page), -1);
    }
    QVERIFY(!window->trendsTab());
    // No service is chosen in the instrument dock: nothing to keep.
    QVERIFY(!QFile::exists(OXTGui::CTrendsTabWidget::settingsPath()));
    QCOMPARE(tabs->count(), 1);

    // With a connected service chosen there, the tab keeps its trends as it
    // closes.
    CClientConnection *connection = connectAsAdministrator(*m_service, QStringLiteral("Service"), kConnectMs);
    QVERIFY(connection);
    // Called directly to tell the window that this connection's system is ready, without waiting
    // for the signal. The services combo box must then have the connection as its current entry.
    window->slotConnectionSystemInitialized(connection->guid());
    auto *services = window->findChild<QComboBox *>(QStringLiteral("comboBoxServerConnections"));
    QVERIFY(services);
    QCOMPARE(services->currentData(Qt::UserRole).toUuid(), connection->guid());
    // One round of opening and closing is enough. The file was absent just before, so finding it
    // afterwards ties it to this close.
    trigger(Form::ActionTrendsTab);
    QVERIFY(window->trendsTab());
    trigger(Form::ActionTrendsTab);
    QVERIFY(!window->trendsTab());
    QVERIFY(QFile::exists(OXTGui::CTrendsTabWidget::settingsPath()));
}

// The archive tab's widget is made when its page opens and, its settings
// written, deleted when the page closes.
void tst_MainFormCommands::archiveTabLivesWithItsPage()
{
    Form *window = openWindow();
    const QString settings = OXTGui::CArchiveTabWidget::settingsFilePath();
    // Any file from before is removed, so the later check sees only what closing the page wrote.
    QFile::remove(settings);
    QVERIFY(!window->archiveTab());
    trigger(Form::ActionArchiveTab);
    // The QPointer turns null when the widget is deleted. That shows the deletion itself, apart
    // from the window merely forgetting its pointer, which archiveTab() shows.
    QPointer<OXTGui::CArchiveTabWidget> tab = window->archiveTab();
    QVERIFY(tab);
    QVERIFY(window->archivePage()->isAncestorOf(tab));
    QCOMPARE(tab->objectName(), QStringLiteral("CArchiveTabWidget"));
    trigger(Form::ActionArchiveTab);
    // Checked without a wait: the widget must be deleted within the trigger, not by a later pass
    // of the event loop.
    QVERIFY(!tab);
    QVERIFY(!window->archiveTab());
    QVERIFY(QFile::exists(settings));
    // Opened again, it is made anew.
    trigger(Form::ActionArchiveTab);
    QVERIFY(window->archiveTab());
    trigger(Form::ActionArchiveTab);
}

// ------------------------------------------------------------ modeless windows

void tst_MainFormCommands::oneModelessWindowOfEachKind_data()
{
    // The action travels as an int, the type that trigger() and the switch in the test take.
    QTest::addColumn<int>("action");
    QTest::newRow("archive") << int(Form::ActionArchive);
    QTest::newRow("video archive") << int(Form::ActionVideoArchive);
    QTest::newRow("video panel") << int(Form::ActionVideoPanel);
    QTest::newRow("group trends") << int(Form::ActionTrends);
    QTest::newRow("single trends") << int(Form::ActionSingleTrends);
}

void tst_MainFormCommands::oneModelessWindowOfEachKind()
{
    QFETCH(int, action);
    Form *window = openWindow();
    // Asks the window anew on each call, so it shows what the window holds now. The video panel is
    // served by the default branch; a further row needs its own case, or it would be checked
    // against the panel.
    auto kept = [window, action]() -> QDialog * {
        switch (action) {
        case Form::ActionArchive:
            return window->archiveWindow();
        case Form::ActionVideoArchive:
            return window->videoArchiveWindow();
        case Form::ActionTrends:
            return window->trendsWindow();
        case Form::ActionSingleTrends:
            return window->singleTrendsWindow();
        default:
            return window->videoPanel();
        }
    };
    QVERIFY(!kept());
    trigger(action);
    QPointer<QDialog> first = kept();
    QVERIFY(first);
    QVERIFY(first->isVisible());
    // Without a parent the dialog is not deleted by Qt's parent and child rule, so the main window
    // has to end it itself, as the last check requires.
    QVERIFY(!first->parent());
    QVERIFY(first->windowFlags() & Qt::WindowCloseButtonHint);
    // Of the five windows only the video archive goes without a maximize button.
    QCOMPARE(bool(first->windowFlags() & Qt::WindowMaximizeButtonHint), action != Form::ActionVideoArchive);
    if (action == Form::ActionArchive)
        QCOMPARE(first->windowTitle(), QStringLiteral("Archive 3.0.153.1"));

    trigger(action);
    // The second command must reuse the open window. The count below also makes sure it is listed
    // once among the top-level widgets.
    QCOMPARE(kept(), first.data());
    QCOMPARE(QApplication::topLevelWidgets().count(first.data()), 1);
    if (action == Form::ActionSingleTrends) {
        // A channel's trend from the devices tab goes to the window open.
        window->slotOpenTrendChannel(OXTGui::SFullChannelAddressForTrends());
        QCOMPARE(kept(), first.data());
    }

    // The window must forget the dialog at once, while the deletion may come later through the
    // event loop. Hence the plain check first and the awaited one after it.
    first->close();
    QVERIFY(!kept());
    OXT_TRY_VERIFY_WITH_TIMEOUT(first.isNull(), kWaitMs);
    trigger(action);
    QVERIFY(kept());
    QVERIFY(kept()->isVisible());
    // The window's end takes the one still open with it.
    QPointer<QDialog> second = kept();
    closeWindow();
    // Checked right after closeWindow(), so the open dialog has to be gone by the time the close
    // has finished.
    QVERIFY(second.isNull());
}

// The productivity thresholds the operator set in the archive window stay
// when the main window is closed with the archive window still open.
void tst_MainFormCommands::archiveThresholdsOutliveTheMainWindow()
{
    // Opens the thresholds dialog from the Analysis table's menu, as the
    // operator does, and hands it to the step; true once the step ran.
    const auto thresholds = [](QDialog *archive, const std::function<void(OXTGui::CAnalysisProductivity *)> &step) {
        // Shared, because the callback holds it too and may outlive this call if the wait runs
        // out. Both the dialog's callback and the menu pick are armed before the menu is asked
        // for, since opening it can block until they have acted.
        auto answered = std::make_shared<bool>(false);
        OXTTest::whenShown<OXTGui::CAnalysisProductivity>([answered, step](OXTGui::CAnalysisProductivity *dialog) {
            step(dialog);
            *answered = true;
        });
        OXTTest::pickFromMenu(QStringLiteral("Analysis of productivity"));
        auto *table = archive->findChild<QTreeView *>(QStringLiteral("treeViewAnalysis"));
        // Without the table no menu can be asked for, so the caller gets false and its QVERIFY
        // fails.
        if (!table)
            return false;
        emit table->customContextMenuRequested(QPoint(5, 5));
        // The dialog may appear after the menu has closed, so the step's completion is awaited and
        // not assumed once the emit returns.
        return OXTTest::waitFor([answered]() { return *answered; }, kWaitMs);
    };

    Form *window = openWindow();
    trigger(Form::ActionArchive);
    QPointer<QDialog> archive = window->archiveWindow();
    QVERIFY(archive);
    QVERIFY(thresholds(archive, [](OXTGui::CAnalysisProductivity *dialog) {
        // Selecting all first makes the typed digits replace the value in the field instead of
        // being added to it.
        dialog->ui->lineEditWeight->selectAll();
        QTest::keyClicks(dialog->ui->lineEditWeight, QStringLiteral("12"));
        dialog->ui->lineEditDuration->selectAll();
        QTest::keyClicks(dialog->ui->lineEditDuration, QStringLiteral("900"));
        QTest::mouseClick(dialog->ui->pushButtonOk, Qt::LeftButton);
    }));
    QVERIFY(archive->isVisible());
    // Only the thresholds dialog was confirmed. The archive window is still open here, so the
    // values must be kept without the operator closing it.
    closeWindow();
    QVERIFY(archive.isNull());

    window = openWindow();
    trigger(Form::ActionArchive);
    archive = window->archiveWindow();
    QVERIFY(archive);
    QString weight;
    QString duration;
    // Reads the fields and cancels, so the values compared are those loaded into the new window.
    // The locals captured by reference stay valid because the helper waits for the step.
    QVERIFY(thresholds(archive, [&weight, &duration](OXTGui::CAnalysisProductivity *dialog) {
        weight = dialog->ui->lineEditWeight->text();
        duration = dialog->ui->lineEditDuration->text();
        QTest::mouseClick(dialog->ui->pushButtonCancel, Qt::LeftButton);
    }));
    QCOMPARE(weight, QStringLiteral("12"));
    QCOMPARE(duration, QStringLiteral("900"));
}

// ------------------------------------------------------------ help and about

void tst_MainFormCommands::helpOpensThePdfOrSaysItIsMissing()
{
    CUrlSink sink;
    // From here on "file" addresses go to the sink and open no program. The sink is a local, so
    // the handler is unset before it goes out of scope at the end.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open");
    Form *window = openWindow();
    const QString help = OXTPlatform::programFolder() + QStringLiteral("/Help.pdf");
    // The first part needs the manual to be absent; the box must name the path looked for, and no
    // address may reach the handler.
    QFile::remove(help);
    QCOMPARE(boxesShownBy([window]() { window->action(Form::ActionHelp)->trigger(); }),
             QStringList{QStringLiteral("Help | File is not found | ") + QDir::toNativeSeparators(help)});
    QVERIFY(sink.opened.isEmpty());

    QFile file(help);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A bare PDF header will do, because the sink records the address without reading the file.
    file.write("%PDF-1.4\n");
    file.close();
    // Expected twice: when the desktop names no program for PDF files, and when PATH holds no
    // programs at all.
    const QStringList noViewerBox{QStringLiteral("Help | No program to show the manual was found. Install a PDF viewer "
                                                 "to read it. | ")
                                  + QDir::toNativeSeparators(help)};
    {
        CStandInPdfViewer desktop;
        QVERIFY(desktop.ready());
        QVERIFY(desktop.installViewer());
        // F1 reaches help as the menu does.
        QCOMPARE(boxesShownBy([window]() { QTest::keyClick(window, Qt::Key_F1); }), QStringList());
        // The address has to reach the sink exactly once, as a file URL of the same path.
        QCOMPARE(sink.opened, QList<QUrl>{QUrl::fromLocalFile(help)});

        // The launcher is there and would report the file opened, but the
        // desktop names no program for a PDF.
        sink.opened.clear();
        // Takes away the default program while the launcher stays. Help must see the difference
        // before handing the address over, so the sink stays empty.
        QVERIFY(desktop.setDefault(QByteArray()));
        QCOMPARE(boxesShownBy([window]() { QTest::keyClick(window, Qt::Key_F1); }), noViewerBox);
        QVERIFY(sink.opened.isEmpty());
    }

    // A machine with nothing to open a PDF: the box says where the manual is
    // and what it needs.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir noPrograms;
    // PATH now names just a new empty directory, so a search for programs through it finds none.
    qputenv("PATH", noPrograms.path().toUtf8());
    const QStringList shown = boxesShownBy([window]() { QTest::keyClick(window, Qt::Key_F1); });
    // Put back before the comparison. A failed QCOMPARE leaves the function at once and would
    // otherwise leave later cases with the empty PATH.
    qputenv("PATH", path);
    QCOMPARE(shown, noViewerBox);
    QFile::remove(help);
}

void tst_MainFormCommands::aboutNamesTheVersion()
{
    // Only the fixed start and end of the text are compared, so the wording in between may change.
    // The two blanks before the version are part of the expected text.
    Form *window = openWindow();
    const QStringList shown = boxesShownBy([window]() { window->action(Form::ActionAbout)->trigger(); });
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(QStringLiteral("About program | OXT Manager  3.0.153.1\n\nThe application ")),
             qPrintable(shown.first()));
    QVERIFY(shown.first().endsWith(QStringLiteral("Application is a part of OXT System")));
}

// "Directories..." runs the directories window modally over the main window.
void tst_MainFormCommands::directoriesOpenAsAModalWindow()
{
    Form *window = openWindow();
    QString title;
    QWidget *parent = nullptr;
    bool modal = false;
    // Armed before the command, because the modal window blocks the trigger until reject() is
    // called. The locals captured by reference are therefore still alive when the callback fills
    // them.
    OXTTest::whenShown<OXTGui::CFormDirectories>([&](OXTGui::CFormDirectories *form) {
        title = form->windowTitle();
        parent = form->parentWidget();
        modal = form->isModal();
        form->reject();
    });
    trigger(Form::ActionDirectories);
    QCOMPARE(title, QStringLiteral("Directories"));
    QCOMPARE(parent, static_cast<QWidget *>(window));
    QVERIFY(modal);
    // The window must be deleted once it has been dismissed, not kept as a hidden child of the
    // main window.
    QVERIFY(!window->findChild<OXTGui::CFormDirectories *>());
}

// ------------------------------------------------------------ switches

// On a machine that can sound.
void tst_MainFormCommands::alarmSwitchPersists()
{
    // Made before the window opens and kept to the end of the test, so that both windows meet a
    // machine with sound.
    const OXTTest::CSoundOutput sound(true);
    Form *window = openWindow();
    QAction *alarm = window->action(Form::ActionEnableSoundAlarm);
    QVERIFY(alarm->isEnabled());
    QVERIFY(!alarm->isChecked());
    alarm->trigger();
    QVERIFY(window->devicesWidget()->soundAlarmEnabled());
    {
        // Read while the window is still open: the switch is stored when it is used, not only at
        // closing.
        QSettings settings(Form::settingsFilePath(), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("MainSettings/EnableSoundAlarm")).toBool(), true);
    }
    closeWindow();
    window = openWindow();
    QVERIFY(window->action(Form::ActionEnableSoundAlarm)->isChecked());
    QVERIFY(window->devicesWidget()->soundAlarmEnabled());
    // The restored switch is on, so this trigger turns it off. Both directions of the change must
    // reach the widget and the file.
    window->action(Form::ActionEnableSoundAlarm)->trigger();
    QVERIFY(!window->devicesWidget()->soundAlarmEnabled());
    QSettings settings(Form::settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("MainSettings/EnableSoundAlarm")).toBool(), false);
}

// Where the audio system has no output (no sound card, no sound server, as
// on a test machine), the audible alert stays unchecked and cannot be
// checked: it says why, and the status bar says so when the settings asked
// for it. The settings keep what they hold.
void tst_MainFormCommands::alarmSwitchIsOffWhereNothingCanSound_data()
{
    // The two rows differ only in the stored setting; the switch must look the same in both, and
    // only the status bar tells them apart.
    QTest::addColumn<bool>("stored");
    QTest::newRow("the settings ask for no sound") << false;
    QTest::newRow("the settings ask for the sound") << true;
}

void tst_MainFormCommands::alarmSwitchIsOffWhereNothingCanSound()
{
    QFETCH(bool, stored);
    const OXTTest::CSoundOutput sound(false);
    const QString why =
        QStringLiteral("No sound device is available here: alarms cannot sound, they show by their colour.");
    // The temporary QSettings ends with the statement, which writes the value out before the
    // window reads it.
    QSettings(Form::settingsFilePath(), QSettings::IniFormat).setValue(QStringLiteral("MainSettings/EnableSoundAlarm"),
                                                                      stored);
    Form *window = openWindow();
    QAction *alarm = window->action(Form::ActionEnableSoundAlarm);
    QVERIFY(!alarm->isChecked());
    QVERIFY(!alarm->isEnabled());
    QCOMPARE(alarm->toolTip(), why);
    QVERIFY(!window->devicesWidget()->soundAlarmEnabled());
    auto *bar = window->findChild<QStatusBar *>();
    // The reason is expected only if sound was stored as on. Without a status bar the message
    // counts as empty, so the row with stored false would still pass.
    QCOMPARE(bar ? bar->currentMessage() : QString(), stored ? why : QString());
    // QAction ignores trigger() while disabled, so neither the check mark nor the widget may
    // change.
    alarm->trigger();
    QVERIFY(!alarm->isChecked());
    QVERIFY(!window->devicesWidget()->soundAlarmEnabled());
    // The switch shows "off", but that must not overwrite the stored wish: a stored true has to be
    // still true.
    QCOMPARE(QSettings(Form::settingsFilePath(), QSettings::IniFormat)
                 .value(QStringLiteral("MainSettings/EnableSoundAlarm"))
                 .toBool(),
             stored);
}

// An account that may not load data is not offered the "Load data"
// entries: they are disabled and say which right is missing.
void tst_MainFormCommands::loadDataSaysWhichRightIsMissing()
{
    // Goes through three states in turn: an administrator connected (entries enabled), only an
    // account without the right (disabled), and nobody connected (enabled again).
    Form *window = openWindow();
    CClientConnection *admin = connectAsAdministrator(*m_service, QStringLiteral("Admin"), kConnectMs);
    QVERIFY(admin);
    {
        auto *account = new OXTCore::COXTAccount;
        account->setLogin(QStringLiteral("viewer"));
        account->setPassword(QStringLiteral("viewer-password"));
        account->setAccountType(OXTCore::AccountTypeCustom);
        OXTCore::COXTAccessTable *table = OXTCore::COXTAccessTable::createFullAccessTable();
        // Starts from a table with full rights and changes one entry in a copy of its values, so
        // "Load data" is the only right the account lacks.
        QMap<int, bool> values = table->values();
        values.insert(OXTCore::OperationLoadData, false);
        table->setValues(values);
        account->setAccessTable(table);
        // The spy has to exist before the message is sent, or a quick answer from the service
        // could be missed.
        QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedUser);
        OXTCore::COXTMessage *message = OXTCore::createAddUserMessage(account);
        admin->sendMessage(message);
        // The caller still owns the message after sending and deletes it here.
        delete message;
        QVERIFY(OXTTest::waitFor([&added] { return !added.isEmpty(); }, kWaitMs));
    }
    // The submenu is found by its visible text, first "Data" in the menu bar and then "Load data"
    // in it, so renaming either entry means changing this test.
    QMenu *data = nullptr;
    for (QAction *entry : window->menuBar()->actions()) {
        if (entry->text() == QStringLiteral("Data"))
            data = entry->menu();
    }
    QVERIFY(data);
    QMenu *load = nullptr;
    for (QAction *entry : data->actions()) {
        if (entry->text() == QStringLiteral("Load data"))
            load = entry->menu();
    }
    QVERIFY(load);
    const QList<int> loads{Form::ActionLoadArc,        Form::ActionLoadOxt3Archive, Form::ActionLoadDirectories,
                           Form::ActionLoadArchiveReg, Form::ActionLoadVideoReg,    Form::ActionLoadDirectoryReg};
    // popup() emits aboutToShow and returns without blocking, which gives the window the chance to
    // refresh the entries; hide() then closes the menu. Their states are therefore read only after
    // this call.
    auto opened = [load]() {
        load->popup(QPoint(0, 0));
        load->hide();
    };
    opened();
    for (int index : loads)
        QVERIFY(window->action(index)->isEnabled());

    // The administrator has to leave first. The tooltip speaks of every connected server, and this
    // connection still has the right.
    admin->disconnectFromServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(admin->state(), CClientConnection::Disconnected, kWaitMs);
    CClientConnection *viewer = connectAsAccount(*m_service, QStringLiteral("Viewer"), QStringLiteral("viewer"),
                                                 QStringLiteral("viewer-password"), kConnectMs);
    QVERIFY(viewer);
    opened();
    for (int index : loads) {
        QVERIFY(!window->action(index)->isEnabled());
        QCOMPARE(window->action(index)->toolTip(),
                 QStringLiteral("Your account lacks the right \"Load data\" on every connected server."));
    }
    // With no connection there is no account that lacks the right, so the entries must come back.
    viewer->disconnectFromServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(viewer->state(), CClientConnection::Disconnected, kWaitMs);
    opened();
    for (int index : loads)
        QVERIFY(window->action(index)->isEnabled());
}

void tst_MainFormCommands::hideDevicesReachesTheDevicesTab()
{
    Form *window = openWindow();
    QAction *hidden = window->action(Form::ActionHideDevices);
    QVERIFY(hidden->isCheckable());
    QVERIFY(!window->devicesWidget()->showHiddenDevices());
    hidden->trigger();
    // Checked means that hidden devices are shown, in spite of the action's name. The widget
    // starts with them not shown, and after the trigger its state has to equal the check mark.
    QCOMPARE(window->devicesWidget()->showHiddenDevices(), hidden->isChecked());
    // With the tab hidden the command reaches nothing and does no harm.
    trigger(Form::ActionDevicesConnectionsTab);
    hidden->trigger();
    // Also makes sure that the command did not bring the closed tab back.
    QVERIFY(!window->devicesWidget());
}

// ------------------------------------------------------------ the devices tab's own commands

void tst_MainFormCommands::devicesHeaderLayoutPersists()
{
    Form *window = openWindow();
    OXTGui::CDeviceConnectionsWidget *devices = window->devicesWidget();
    QHeaderView *header = devices->treeView()->header();
    // The column entries take their states when a menu opens.
    QVERIFY(menuShown(header, QPoint(5, 5)));
    QAction *well = devices->columnActions().value(QStringLiteral("WELL"));
    QVERIFY(well);
    // The "Index" property holds the column's section number in the header, here 5, which the
    // checks below use directly.
    QCOMPARE(well->property("Index").toInt(), 5);
    // setChecked() emits toggled but not triggered, so triggered is emitted by hand to act like
    // the operator's click.
    well->setChecked(false);
    emit well->triggered(false);
    QVERIFY(header->isSectionHidden(5));
    header->resizeSection(2, 230);
    closeWindow();
    {
        QSettings settings(OXTGui::CDeviceConnectionsWidget::settingsFilePath(), QSettings::IniFormat);
        // Read after the close, which is when the hidden column and the new width must have been
        // saved.
        QVERIFY(!settings.value(QStringLiteral("TreeViewDevicesConnections/HeaderState")).toByteArray().isEmpty());
    }
    window = openWindow();
    header = window->devicesWidget()->treeView()->header();
    QVERIFY(header->isSectionHidden(5));
    QCOMPARE(header->sectionSize(2), 230);
    // Column 0 has to come back one pixel wide and fixed, whatever layout was restored.
    QCOMPARE(header->sectionSize(0), 1);
    QCOMPARE(header->sectionResizeMode(0), QHeaderView::Fixed);
    // The header's menu offers the columns only, with their states.
    const auto shown = menuShown(header, QPoint(5, 5));
    QVERIFY(shown);
    // A click on the header concerns no device, so "Channels", "Add device..." and "Device" are
    // left out.
    QCOMPARE(*shown, QStringList{QStringLiteral("Columns")});
    QVERIFY(!window->devicesWidget()->columnActions().value(QStringLiteral("WELL"))->isChecked());
    // Without rows the area offers the columns and adding a device.
    QTreeView *tree = window->devicesWidget()->treeView();
    // Makes sure the point lies on no row; otherwise the menu of a device would be tested.
    QVERIFY(!tree->indexAt(QPoint(5, 5)).isValid());
    const auto empty = menuShown(tree, QPoint(5, 5));
    QVERIFY(empty);
    QCOMPARE(*empty, (QStringList{QStringLiteral("Columns"), QStringLiteral("Add device...")}));
    QVERIFY(window->devicesWidget()->columnActions().value(QStringLiteral("BRIGADE"))->isChecked());
}

void tst_MainFormCommands::oneColumnAlwaysStaysAndTheSortMoves()
{
    Form *window = openWindow();
    OXTGui::CDeviceConnectionsWidget *devices = window->devicesWidget();
    QHeaderView *header = devices->treeView()->header();
    // Acts like a click on a column's entry: setChecked() changes the mark and the emitted signal
    // runs the command.
    auto toggle = [devices](const QString &key, bool checked) {
        QAction *action = devices->columnActions().value(key);
        action->setChecked(checked);
        emit action->triggered(checked);
    };
    QVERIFY(menuShown(header, QPoint(5, 5)));
    devices->treeView()->sortByColumn(3, Qt::DescendingOrder);
    toggle(QStringLiteral("FIELD"), false);
    QVERIFY(header->isSectionHidden(3));
    // Hiding the sorted column moves the sort to the leftmost visible one. The descending order
    // has to survive in both the header and the proxy.
    QCOMPARE(header->sortIndicatorSection(), devices->leftmostVisibleColumn());
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(devices->proxy()->sortOrder, Qt::DescendingOrder);

    // The keys are taken once, so the order of hiding is fixed and the last key is the column that
    // must refuse to go. FIELD is hidden already; hiding it again changes nothing.
    const QStringList keys = devices->columnActions().keys();
    for (const QString &key : keys)
        toggle(key, false);
    int visible = 0;
    // Starts at 1, because column 0 is the fixed one-pixel column and does not count as visible to
    // the operator.
    for (int column = 1; column < OXTGui::CDeviceConnectionsWidget::ColumnCount; ++column)
        visible += header->isSectionHidden(column) ? 0 : 1;
    QCOMPARE(visible, 1);
    QCOMPARE(devices->leftmostVisibleColumn(), devices->columnActions().value(keys.last())->property("Index").toInt());
    // The refused entry must be checked again, although the toggle had just cleared its mark.
    QVERIFY(devices->columnActions().value(keys.last())->isChecked());

    // A column shown again is 110 pixels wide, whatever it was before.
    header->resizeSection(3, 300);
    toggle(QStringLiteral("FIELD"), true);
    QVERIFY(!header->isSectionHidden(3));
    // The 300 set while the column was hidden must not come back.
    QCOMPARE(header->sectionSize(3), 110);
}

void tst_MainFormCommands::deviceMenuFollowsTheDeviceType_data()
{
    // The lists give the exact order of the menu, and no entry ends in "-", so all device entries
    // must be enabled. The six common entries come first: type 2 then adds four for a total of 10,
    // type 1 adds "Call brigade" as well, and type 4 adds "Clear data".
    const QString d = QStringLiteral("Device/");
    const QStringList head = {QStringLiteral("Columns"), QStringLiteral("Channels"), QStringLiteral("Add device..."),
                              QStringLiteral("Device"), d + QStringLiteral("Properties..."),
                              d + QStringLiteral("Interview")};
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("KVT-80 model 7") << 1
                                    << head + QStringList{d + "Call brigade", d + "Channels settings...",
                                                          d + "Set codes...", d + "Set time...", d + "Delete"};
    QTest::newRow("KVT-80 model 14") << 2
                                     << head + QStringList{d + "Channels settings...", d + "Set codes...",
                                                           d + "Set time...", d + "Delete"};
    QTest::newRow("memory unit") << 4
                                 << head + QStringList{d + "Channels settings...", d + "Set codes...",
                                                       d + "Set time...", d + "Clear data", d + "Delete"};
}

void tst_MainFormCommands::deviceMenuFollowsTheDeviceType()
{
    QFETCH(int, deviceType);
    QFETCH(QStringList, entries);
    CClientConnection *connection = connectAsAdministrator(*m_service, QStringLiteral("Service"), kConnectMs);
    QVERIFY(connection);
    const QUuid device = addDeviceThroughService(connection, deviceType, kWaitMs);
    QVERIFY(!device.isNull());
    Form *window = openWindow();
    OXTGui::CDeviceConnectionsWidget *devices = window->devicesWidget();
    OXT_TRY_VERIFY_WITH_TIMEOUT(devices->findDeviceItem(connection->guid(), device, 0), kWaitMs);
    // The item belongs to the source model while the view shows the proxy, so the index has to be
    // mapped before the view can use it.
    const QModelIndex row =
        devices->proxy()->mapFromSource(devices->model()->indexFromItem(devices->findDeviceItem(connection->guid(), device, 0)));
    QVERIFY(row.isValid());
    // Brings the row into view first, since visualRect() gives a position that depends on the
    // scrolling. Column 2 is used for the point because column 0 is just one pixel wide.
    devices->treeView()->scrollTo(row);
    const QPoint onRow = devices->treeView()->visualRect(row.siblingAtColumn(2)).center();

    OXTTest::keepPicture(window, QStringLiteral("main-window-devices-") + QString::number(deviceType));
    const auto shown = menuShown(devices->treeView(), onRow);
    QVERIFY(shown);
    QCOMPARE(*shown, entries);

    // The channels switch of the selected device sets its front state.
    devices->treeView()->selectionModel()->select(
        row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(devices->selectedDevice(), qMakePair(connection->guid(), device));
    // Only setChecked() is called, without a trigger, so the change of the check mark alone has to
    // reach the front state.
    devices->commandAction(OXTGui::CDeviceConnectionsWidget::ActionChannels)->setChecked(true);
    QVERIFY(frontSystemOf(connection)->frontDevice(device)->graphicsState()->showChannelsRow());
}

// ------------------------------------------------------------ device commands

void tst_MainFormCommands::deviceCommandsReachTheService()
{
    CClientConnection *connection = connectAsAdministrator(*m_service, QStringLiteral("Service"), kConnectMs);
    QVERIFY(connection);
    const QUuid device = addDeviceThroughService(connection, 2, kWaitMs);
    QVERIFY(!device.isNull());
    Form *window = openWindow();
    OXTGui::CDeviceConnectionsWidget *devices = window->devicesWidget();
    OXT_TRY_VERIFY_WITH_TIMEOUT(devices->findDeviceItem(connection->guid(), device, 0), kWaitMs);
    // Looks the item up on each call, because the row may be removed and made again as the device
    // is hidden and restored. The row has to be listed at that moment.
    auto select = [devices, connection, device]() {
        const QModelIndex row =
            devices->proxy()->mapFromSource(devices->model()->indexFromItem(devices->findDeviceItem(connection->guid(), device, 0)));
        devices->treeView()->selectionModel()->select(
            row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    // What the mirror holds of the device, as the service broadcast it.
    auto mirrored = [connection, device](auto read) {
        // The read lock lasts until the lambda returns, so read() runs under it and hands out a
        // plain value, not a pointer into the mirror.
        OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        const OXTCore::COXTDevice *found =
            mirror.storage() ? mirror.storage()->system()->deviceHolder()->device(device) : nullptr;
        // A device that is not in the mirror gives a default value, false for a bool. So
        // !mirrored(hidden) alone does not prove that the device exists.
        return found ? read(found) : decltype(read(found))();
    };
    // A device without interview information counts as not polled.
    auto active = [](const OXTCore::COXTDevice *d) { return d->interviewInfo() && d->interviewInfo()->active(); };
    auto hidden = [](const OXTCore::COXTDevice *d) { return d->hiden(); };
    using W = OXTGui::CDeviceConnectionsWidget;

    select();
    QAction *interview = devices->commandAction(W::ActionInterview);
    // Clearing the mark first makes the trigger turn it on whatever it was before, so the command
    // starts the polling and does not stop it.
    interview->setChecked(false);
    interview->trigger();
    OXT_TRY_VERIFY_WITH_TIMEOUT(mirrored(active), kWaitMs);

    // Delete without the archive hides the device and stops its polling.
    QString question;
    OXTTest::whenShown<OXTGui::CFormDeleteDevice>([&question](OXTGui::CFormDeleteDevice *form) {
        question = form->findChild<QLabel *>()->text();
        auto *deleteArchive = form->findChild<QCheckBox *>(QStringLiteral("checkBoxDeleteArchive"));
        // Deleting the archive too is the preset choice. The later deletion relies on it when it
        // accepts the form untouched.
        QVERIFY(deleteArchive->isChecked());
        deleteArchive->setChecked(false);
        form->accept();
    });
    // The callback above answers the form while this call is blocked in it, so the question can be
    // compared on the next line.
    QTest::keyClick(devices, Qt::Key_Delete);
    QCOMPARE(question, QStringLiteral("Do you really want to delete device(s)?"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(mirrored(hidden), kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!mirrored(active), kWaitMs);

    // Restore asks first; Cancel leaves it hidden, Yes restores it.
    auto answerRestore = [](const QString &button, QString *text) {
        // Presses the button whose text equals the given one exactly. The text pointer has to stay
        // valid until the box is shown; here it points to a local of the test.
        OXTTest::whenShown<QMessageBox>([button, text](QMessageBox *box) {
            *text = box->windowTitle() + QStringLiteral(" | ") + box->text();
            for (QAbstractButton *b : box->buttons()) {
                if (b->text() == button)
                    b->click();
            }
        });
    };
    // Hidden devices are listed once the operator asks for them.
    QAction *showHidden = window->action(Form::ActionHideDevices);
    showHidden->setChecked(false);
    showHidden->trigger();
    QVERIFY(devices->showHiddenDevices());
    OXT_TRY_VERIFY_WITH_TIMEOUT(devices->findDeviceItem(connection->guid(), device, 0), kWaitMs);
    select();
    QString asked;
    answerRestore(QStringLiteral("Cancel"), &asked);
    devices->commandAction(W::ActionHidden)->trigger();
    QCOMPARE(asked, QStringLiteral("Warning | Do you really want to restore device?"));
    // That nothing happens cannot be awaited as a condition, so a restore sent by mistake gets 300
    // ms to show up in the mirror.
    QTest::qWait(300);
    QVERIFY(mirrored(hidden));
    answerRestore(QStringLiteral("Yes"), &asked);
    devices->commandAction(W::ActionHidden)->trigger();
    OXT_TRY_VERIFY_WITH_TIMEOUT(!mirrored(hidden), kWaitMs);
    // Restoring does not start the polling again; the device comes back with it stopped.
    QVERIFY(!mirrored(active));

    // Delete with the archive removes it from the service.
    OXT_TRY_VERIFY_WITH_TIMEOUT(devices->findDeviceItem(connection->guid(), device, 0), kWaitMs);
    select();
    OXTTest::whenShown<OXTGui::CFormDeleteDevice>([](OXTGui::CFormDeleteDevice *form) { form->accept(); });
    devices->commandAction(W::ActionDelete)->trigger();
    // Hidden devices are still listed at this point, so a missing row means the device was removed
    // and not merely hidden.
    OXT_TRY_VERIFY_WITH_TIMEOUT(!devices->findDeviceItem(connection->guid(), device, 0), kWaitMs);
    // The reader returns true for a device it is given, so false can only mean that the mirror no
    // longer holds it.
    QVERIFY(!mirrored([](const OXTCore::COXTDevice *) { return true; }));
}

// The devices table has the focus in its normal state: the window's keys
// still reach the window, the tab's own stay the tab's.
void tst_MainFormCommands::windowKeysPassTheDevicesTable()
{
    // The device gives the table a row, so the keys are tried on a filled table.
    CClientConnection *connection = connectAsAdministrator(*m_service, QStringLiteral("Service"), kConnectMs);
    QVERIFY(connection);
    const QUuid device = addDeviceThroughService(connection, 2, kWaitMs);
    QVERIFY(!device.isNull());
    CUrlSink sink;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open");
    CStandInPdfViewer desktop;
    QVERIFY(desktop.ready());
    QVERIFY(desktop.installViewer());
    const QString help = OXTPlatform::programFolder() + QStringLiteral("/Help.pdf");
    QFile file(help);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n");
    file.close();
    Form *window = openWindow();
    OXTGui::CDeviceConnectionsWidget *devices = window->devicesWidget();
    OXT_TRY_VERIFY_WITH_TIMEOUT(devices->findDeviceItem(connection->guid(), device, 0), kWaitMs);
    // Ctrl+T plays the alarm again once the sound alarm is on (switched on
    // as where something can sound; the plays are counted, not heard).
    if (!window->action(Form::ActionEnableSoundAlarm)->isChecked()) {
        const OXTTest::CSoundOutput sound(true);
        window->action(Form::ActionEnableSoundAlarm)->trigger();
    }
    window->activateWindow();
    // A widget gets the keyboard focus only in an active window, so activation is awaited before
    // the focus is set and checked.
    QVERIFY(QTest::qWaitForWindowActive(window, OXTTest::kHangMs));
    devices->treeView()->setFocus();
    OXT_TRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(devices->treeView()), kWaitMs);

    // Sent to the focused table and not to the window, so the key has to find its way past the
    // table by itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QCOMPARE(sink.opened, QList<QUrl>{QUrl::fromLocalFile(help)});
    // Compared as a difference, because the alarm may have played before this point.
    const int plays = devices->alarmSound()->playCount();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(devices->alarmSound()->playCount(), plays + 1);
    QFile::remove(help);
    // The sink is about to go out of scope, so the handler that points to it is taken away first.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// The menu key opens Properties of the selected device, once, whether it
// comes as a key or (on X11) as a keyboard context menu followed by the key;
// with nothing selected it opens nothing.
void tst_MainFormCommands::menuKeyOpensPropertiesOfTheSelectedDeviceOnly()
{
    CClientConnection *connection = connectAsAdministrator(*m_service, QStringLiteral("Service"), kConnectMs);
    QVERIFY(connection);
    const QUuid device = addDeviceThroughService(connection, 2, kWaitMs);
    QVERIFY(!device.isNull());
    Form *window = openWindow();
    OXTGui::CDeviceConnectionsWidget *devices = window->devicesWidget();
    OXT_TRY_VERIFY_WITH_TIMEOUT(devices->findDeviceItem(connection->guid(), device, 0), kWaitMs);
    // Ctrl+T plays the alarm again once the sound alarm is on (switched on
    // as where something can sound; the plays are counted, not heard).
    if (!window->action(Form::ActionEnableSoundAlarm)->isChecked()) {
        const OXTTest::CSoundOutput sound(true);
        window->action(Form::ActionEnableSoundAlarm)->trigger();
    }
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window, OXTTest::kHangMs));
    QTreeView *tree = devices->treeView();
    tree->setFocus();
    OXT_TRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(tree), kWaitMs);
    // Takes away the selection only; the table keeps the focus, so the keys sent below still reach
    // it.
    tree->clearSelection();

    // Any dialog the key opens is counted and closed.
    QStringList opened;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&opened]() {
        // Records a popup menu as "menu" and a modal dialog by its title, so an unexpected context
        // menu shows up in the comparison as well.
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            opened.append(QStringLiteral("menu"));
            menu->close();
        }
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            opened.append(dialog->windowTitle());
            dialog->reject();
        }
    });
    watch.start(20);
    // Tries both ways in with nothing selected: the key itself, then a context menu event marked
    // as coming from the keyboard.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Menu);
    QContextMenuEvent unselected(QContextMenuEvent::Keyboard, QPoint(5, 5));
    QApplication::sendEvent(tree, &unselected);
    // About ten ticks of the 20 ms timer, enough to notice a dialog or menu that opens late.
    QTest::qWait(200);
    QCOMPARE(opened, QStringList());

    const QModelIndex row = devices->proxy()->mapFromSource(devices->model()->indexFromItem(devices->findDeviceItem(connection->guid(), device, 0)));
    tree->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Menu);
    // Compared without a wait, so the dialog has to open, be recorded and be closed while
    // keyClick() is still running.
    QCOMPARE(opened, QStringList{QStringLiteral("Properties")});
    opened.clear();
    // X11: the context menu event first, the key right after it.
    QTimer::singleShot(0, tree, [tree]() { QTest::keyClick(tree, Qt::Key_Menu); });
    QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(5, 5));
    // The queued key press is delivered once an event loop runs, be it the dialog's own or the
    // wait below. Both events together may open Properties only once, so a second title would fail
    // the comparison.
    QApplication::sendEvent(tree, &keyboard);
    QTest::qWait(200);
    QCOMPARE(opened, QStringList{QStringLiteral("Properties")});
}

// Supplies main() with a QApplication. The .moc file is included after it because the classes with
// Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(tst_MainFormCommands)
#include "tst_mainformcommands.moc"
