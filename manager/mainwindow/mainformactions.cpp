// The main window's actions and menus.

#include "mainformactions.h"

#include "mainform.h"

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>

#include "mainformui.h"
#include "connectionholder.h"
#include "model/accountoperations.h"
#include "widgets/refusedactions.h"

namespace OXTGui {

namespace {

using C = COXTManagerMainForm;

// Builds the main window's commands from one table and hangs them in its menus. A row of the table
// gives an action its text, tool tip, checkable flag and slot, and the row's position is the index
// by which the action is found later. The constructor makes the actions before the menus, because
// the menus only refer to actions that exist already. The load entries are enabled or disabled
// afresh each time their menu is about to open, and the destructor removes the menus, submenus
// before their parents.
struct SText
{
    const char *source;
    // QT_TRANSLATE_NOOP3 expands to a brace pair of source and comment, which fills this struct in
    // member order. The comment has to be passed to tr again later, because a translation is
    // looked up by both strings.
    const char *comment;
};

// One row of the table below. Rows are filled by position, so a member moved or added here means
// changing the rows as well.
struct SActionInfo
{
    // Kept untranslated: static data can be set up before a translator is installed, so the lookup
    // waits until the action is created.
    const char *text;
    SText toolTip;
    // Qt flips a checkable action before it emits triggered, so a slot that reads isChecked() sees
    // the new state.
    bool checkable;
    // Holds slots without arguments only. A null pointer makes the wiring loop pass over the row,
    // and that action must then be connected by hand.
    void (C::*slot)();
};

// In the order of COXTManagerMainForm::EAction. The first command takes the
// triggered flag and is connected on its own.
const SActionInfo kActions[C::ActionCount] = {
    {QT_TRANSLATE_NOOP("Actions", "Configurate connections..."),
     QT_TRANSLATE_NOOP3("QObject", "Confgurate connnection", "mainformoxtmanager"), false, nullptr},
    {QT_TRANSLATE_NOOP("Actions", "Audible alert at alarm"),
     QT_TRANSLATE_NOOP3("QObject", "Enable audible alert at alarm thresholds", "mainformoxtmanager"), true,
     &C::slotAtcionEnableSoundAlarm},
    {QT_TRANSLATE_NOOP("Actions", "Directories..."), QT_TRANSLATE_NOOP3("QObject", "Directories", "mainformoxtmanager"),
     false, &C::slotActionDirectories},
    {QT_TRANSLATE_NOOP("Actions", "Archive..."), QT_TRANSLATE_NOOP3("QObject", "Archive", "mainformoxtmanager"), false,
     &C::slotActionArchive},
    {QT_TRANSLATE_NOOP("Actions", "Group brigade..."),
     QT_TRANSLATE_NOOP3("QObject", "Group brigade", "mainformoxtmanager"), false, &C::slotActionTrends},
    {QT_TRANSLATE_NOOP("Actions", "One brigade..."), QT_TRANSLATE_NOOP3("QObject", "One brigade", "mainformoxtmanager"),
     false, &C::slotActionSingleTrends},
    {QT_TRANSLATE_NOOP("Actions", "Map"),
     QT_TRANSLATE_NOOP3("QObject", "Show hide and deleted devices", "mainformoxtmanager"), true,
     &C::slotActionHideDevices},
    {QT_TRANSLATE_NOOP("Actions", "Devices connections"),
     QT_TRANSLATE_NOOP3("QObject", "Devices connections", "mainformoxtmanager"), true,
     &C::slotActionDevicesConnectionsTab},
    {QT_TRANSLATE_NOOP("Actions", "Map"), QT_TRANSLATE_NOOP3("QObject", "Map", "mainformoxtmanager"), true,
     &C::slotActionMapTab},
    {QT_TRANSLATE_NOOP("Actions", "Archive"), QT_TRANSLATE_NOOP3("QObject", "Archive", "mainformoxtmanager"), true,
     &C::slotActionArchiveTab},
    {QT_TRANSLATE_NOOP("Actions", "Trends"), QT_TRANSLATE_NOOP3("QObject", "Group brigade", "mainformoxtmanager"), true,
     &C::slotActionTrendsTab},
    {QT_TRANSLATE_NOOP("Actions", "Video archive..."),
     QT_TRANSLATE_NOOP3("QObject", "Video archive", "mainformoxtmanager"), false, &C::slotActionVideoArchive},
    {QT_TRANSLATE_NOOP("Actions", "Video panel..."), QT_TRANSLATE_NOOP3("QObject", "Video panel", "mainformoxtmanager"),
     false, &C::slotActionVideoPanel},
    {QT_TRANSLATE_NOOP("Actions", "Add device"), QT_TRANSLATE_NOOP3("QObject", "Add device", "mainformoxtmanager"),
     false, &C::slotActionAddDevice},
    {QT_TRANSLATE_NOOP("Actions", "Copy serial number"),
     QT_TRANSLATE_NOOP3("QObject", "Copy serial number", "mainformoxtmanager"), false, &C::slotActionCopySerialNumber},
    {QT_TRANSLATE_NOOP("Actions", "Users..."), QT_TRANSLATE_NOOP3("QObject", "Users", "mainformoxtmanager"), false,
     &C::slotActionUsers},
    {QT_TRANSLATE_NOOP("Actions", "Settings..."), QT_TRANSLATE_NOOP3("QObject", "Settings", "mainformoxtmanager"),
     false, &C::slotActionServerSettings},
    {QT_TRANSLATE_NOOP("Actions", "Check Update"), QT_TRANSLATE_NOOP3("QObject", "Check update", "mainformoxtmanager"),
     false, &C::slotActionCheckUpdate},
    {QT_TRANSLATE_NOOP("Actions", "Archive"),
     QT_TRANSLATE_NOOP3("QObject", "Load archive from registrator", "mainformoxtmanager"), false,
     &C::slotActionLoadArchiveReg},
    {QT_TRANSLATE_NOOP("Actions", "Load archive from device"),
     QT_TRANSLATE_NOOP3("QObject", "Load archive from the device", "mainformoxtmanager"), false, &C::slotActionLoadArc},
    {QT_TRANSLATE_NOOP("Actions", "Video"),
     QT_TRANSLATE_NOOP3("QObject", "Load video from registrator", "mainformoxtmanager"), false,
     &C::slotActionLoadVideoReg},
    {QT_TRANSLATE_NOOP("Actions", "Directory"),
     QT_TRANSLATE_NOOP3("QObject", "Load directory of registrator", "mainformoxtmanager"), false,
     &C::slotActionLoadDirectoryReg},
    {QT_TRANSLATE_NOOP("Actions", "Load OXT 3.0 - archive"),
     QT_TRANSLATE_NOOP3("QObject", "Load archive OXT 3.0", "mainformoxtmanager"), false, &C::slotActionLoadOxt3Archive},
    {QT_TRANSLATE_NOOP("Actions", "Load directories"),
     QT_TRANSLATE_NOOP3("QObject", "Load directories", "mainformoxtmanager"), false, &C::slotActionLoadDirectories},
    {QT_TRANSLATE_NOOP("Actions", "About program"),
     QT_TRANSLATE_NOOP3("QObject", "About program", "mainformoxtmanager"), false, &C::slotActionAbout},
    {QT_TRANSLATE_NOOP("Actions", "Help\tF1"), QT_TRANSLATE_NOOP3("QObject", "Help", "mainformoxtmanager"), false,
     &C::slotActionHelp},
    {QT_TRANSLATE_NOOP("Actions", "Report about error"),
     QT_TRANSLATE_NOOP3("QObject", "Report about error", "mainformoxtmanager"), false, &C::slotActionReportError},
    {QT_TRANSLATE_NOOP("Actions", "Only main window"),
     QT_TRANSLATE_NOOP3("QObject", "When the program starts, the main window opens", "mainformoxtmanager"), true,
     &C::slotStartWindowIsMain},
    {QT_TRANSLATE_NOOP("Actions", "Trends"),
     QT_TRANSLATE_NOOP3("QObject", "When the program starts, Trends opens", "mainformoxtmanager"), true,
     &C::slotStartWindowIsTrends},
    {QT_TRANSLATE_NOOP("Actions", "Archive"),
     QT_TRANSLATE_NOOP3("QObject", "When the program starts, Archive opens", "mainformoxtmanager"), true,
     &C::slotStartWindowIsArchive},
};

// Looks the text up in the "Actions" context, the one QT_TRANSLATE_NOOP marks in the table's first
// column.
QString actionsText(const char *text)
{
    return QCoreApplication::translate("Actions", text);
}

// Texts set again after creation: the static tr with the "Actions" group.
QString actionsGroupText(const char *text)
{
    // Here "Actions" is the disambiguation and the context is QObject, so this finds a different
    // catalogue entry from actionsText() for the same source text.
    return QObject::tr(text, "Actions");
}

} // namespace

// Both steps use the docks and the menu bar of ui, so these must have been created before this
// object.
CMainFormActions::CMainFormActions(COXTManagerMainForm *window, SMainFormUi *ui)
    : m_window(window)
    , m_ui(ui)
{
    createActions();
    createMenus();
}

// The actions are not deleted here: they are children of the window, which destroys them. The
// menus belong to the menu bar or to a parent menu, so this must run while those still exist, or
// the pointers kept here would be stale.
CMainFormActions::~CMainFormActions()
{
    // Submenus were made after their menus: they go first.
    while (!m_menus.isEmpty())
        delete m_menus.takeLast();
    // This menu is not in m_menus, so it needs its own delete. Deleting it also takes it off the
    // window's list of children.
    delete m_instrumentMenu;
    m_instrumentMenu = nullptr;
}

void CMainFormActions::checkStartWindow(int index)
{
    // No action group keeps these three exclusive; this loop does. With ActionStartWindowIsTrends
    // they become unchecked, checked, unchecked. setChecked() emits toggled but not triggered, so
    // the slots connected below do not run.
    for (int action : {C::ActionStartWindowIsMain, C::ActionStartWindowIsTrends, C::ActionStartWindowIsArchive})
        m_actions[action]->setChecked(action == index);
}

void CMainFormActions::createActions()
{
    // Starting from an empty list keeps the position of an action equal to its row number, on
    // which the lookups by index depend.
    m_actions.clear();
    for (const SActionInfo &info : kActions)
        m_actions.append(new QAction(actionsText(info.text), m_window));
    // Texts set a second time, as the menus show them.
    m_actions[C::ActionHideDevices]->setText(QObject::tr("Hide devices", "Actions"));
    // The source text stays that of the table, only the lookup changes: "Map" is now sought under
    // QObject with the comment "Actions".
    for (int index : {C::ActionDevicesConnectionsTab, C::ActionMapTab, C::ActionArchiveTab, C::ActionTrendsTab})
        m_actions[index]->setText(actionsGroupText(kActions[index].text));
    // Replaces the wording of the table as well as the lookup: "Load OXT 3.0 - archive" becomes
    // "Load archive OXT 3.0".
    m_actions[C::ActionLoadOxt3Archive]->setText(QObject::tr("Load archive OXT 3.0", "mainformoxtmanager"));

    // Table and action list are walked with one index, so row and action must correspond.
    for (int index = 0; index < C::ActionCount; ++index) {
        const SActionInfo &info = kActions[index];
        QAction *action = m_actions[index];
        // Source and comment must be the pair marked in the table, or the lookup falls back to the
        // untranslated text.
        action->setToolTip(QObject::tr(info.toolTip.source, info.toolTip.comment));
        action->setCheckable(info.checkable);
        if (info.slot)
            QObject::connect(action, &QAction::triggered, m_window, info.slot);
    }
    // This slot takes the checked flag, so its pointer does not fit the table's slot type. For the
    // other slots Qt drops the argument of triggered.
    QObject::connect(m_actions[C::ActionConfigurateConnections], &QAction::triggered, m_window,
            &COXTManagerMainForm::slotAtcionConfigurateConnections);

    // The dock owns this action and Qt keeps its check mark in step with the dock's visibility, so
    // it needs no slot here. Later calls return the same object, which is how createMenus() gets
    // these texts.
    QAction *connectionsToggle = m_ui->dockWidgetConnections->toggleViewAction();
    connectionsToggle->setText(QObject::tr("Connections", "Actions"));
    connectionsToggle->setToolTip(QObject::tr("Connections", "mainformoxtmanager"));
    QAction *kvt80Toggle = m_ui->dockWidgetKVT80TcpServerConnections->toggleViewAction();
    kvt80Toggle->setText(QObject::tr("KVT-80 connections (TCP Server)", "Actions"));
    kvt80Toggle->setToolTip(QObject::tr("KVT-80 connections (TCP Server)", "mainformoxtmanager"));
}

namespace {

// Three entries of the "Load data" menu and three of its submenu. An entry missing here would keep
// its state whatever the accounts may do.
constexpr int kLoadActions[] = {C::ActionLoadArc,        C::ActionLoadOxt3Archive, C::ActionLoadDirectories,
                                C::ActionLoadArchiveReg, C::ActionLoadVideoReg,    C::ActionLoadDirectoryReg};

} // namespace

void CMainFormActions::updateLoadActions()
{
    // Asked once and used for the whole list, so the entries change together.
    const QString missing =
        OXTClient::CClientConnectionHolder::instance()->refusedOnEveryConnection(OXTCore::OperationLoadData);
    for (int index : kLoadActions) {
        // The usual tool tip is translated from the table again instead of being read back from
        // the action, whose tip may by then hold the refusal.
        enableUnlessRefused(m_actions[index], missing,
                            QObject::tr(kActions[index].toolTip.source, kActions[index].toolTip.comment));
    }
}

// Menus and entries appear in the order in which they are added here.
void CMainFormActions::createMenus()
{
    // A null parent puts the menu on the menu bar, otherwise it becomes a submenu.
    auto menu = [this](QMenu *parent, const QString &title) {
        QMenu *created = parent ? parent->addMenu(title) : m_ui->menuBar->addMenu(title);
        // QMenu does not show the tool tips of its actions unless told to.
        created->setToolTipsVisible(true);
        // Appending in order of creation places a parent before its submenus; the destructor
        // depends on this when it deletes from the end.
        m_menus.append(created);
        return created;
    };
    // Adding an action to a menu does not transfer ownership, so deleting the menu leaves the
    // action alive.
    auto add = [this](QMenu *target, std::initializer_list<int> actions) {
        for (int index : actions)
            target->addAction(m_actions[index]);
    };

    QMenu *client = menu(nullptr, QObject::tr("Client", "mainformoxtmanager"));
    add(client, {C::ActionConfigurateConnections, C::ActionEnableSoundAlarm});
    add(menu(client, QObject::tr("Start window", "mainformoxtmanager")), {C::ActionStartWindowIsMain, C::ActionStartWindowIsTrends, C::ActionStartWindowIsArchive});

    QMenu *view = menu(nullptr, QObject::tr("View", "mainformoxtmanager"));
    // The dock's own action, already given its text in createActions(); it is not in m_actions and
    // so has no index.
    view->addAction(m_ui->dockWidgetConnections->toggleViewAction());
    view->addAction(m_ui->dockWidgetKVT80TcpServerConnections->toggleViewAction());
    view->addSeparator();
    // The four tabs, checked while shown: a closed tab comes back from here.
    add(view, {C::ActionDevicesConnectionsTab, C::ActionMapTab, C::ActionArchiveTab, C::ActionTrendsTab});
    view->addSeparator();
    add(view, {C::ActionHideDevices});

    QMenu *data = menu(nullptr, QObject::tr("Data", "mainformoxtmanager"));
    add(data, {C::ActionDirectories, C::ActionArchive, C::ActionVideoArchive, C::ActionVideoPanel});
    add(menu(data, QObject::tr("Trends", "mainformoxtmanager")), {C::ActionTrends, C::ActionSingleTrends});
    QMenu *load = menu(data, QObject::tr("Load data", "mainformoxtmanager"));
    // The submenu is reached through this menu, so its three entries are refreshed too before they
    // can be seen. The lambda uses this object, which is sound because the destructor deletes the
    // menu and the connection with it.
    QObject::connect(load, &QMenu::aboutToShow, m_window, [this]() { updateLoadActions(); });
    add(load, {C::ActionLoadArc, C::ActionLoadOxt3Archive, C::ActionLoadDirectories});
    add(menu(load, QObject::tr("Load data from the registrator", "mainformoxtmanager")), {C::ActionLoadArchiveReg, C::ActionLoadVideoReg, C::ActionLoadDirectoryReg});

    QMenu *server = menu(nullptr, QObject::tr("Server", "mainformoxtmanager"));
    add(server, {C::ActionServerSettings});
    server->addSeparator();
    add(server, {C::ActionUsers});

    QMenu *help = menu(nullptr, QObject::tr("Help", "mainformoxtmanager"));
    add(help, {C::ActionHelp, C::ActionAbout});
    help->addSeparator();
    add(help, {C::ActionReportError});
    help->addSeparator();
    add(help, {C::ActionCheckUpdate});

    // A context menu that hangs on no bar and is handed out by instrumentMenu(). It is made
    // without the helper, so tool tips are switched on by hand and the destructor treats it
    // separately.
    m_instrumentMenu = new QMenu(m_window);
    m_instrumentMenu->setToolTipsVisible(true);
    add(m_instrumentMenu, {C::ActionAddDevice, C::ActionCopySerialNumber});
}

} // namespace OXTGui
