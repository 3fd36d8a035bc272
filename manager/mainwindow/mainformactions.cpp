// The main window's actions and menus.

#include "mainform.h"

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>

#include "mainformui.h"

namespace OXTGui {

namespace {

using C = COXTManagerMainForm;

struct SText
{
    const char *source;
    const char *comment;
};

struct SActionInfo
{
    const char *text;
    SText toolTip;
    bool checkable;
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

QString actionsText(const char *text)
{
    return QCoreApplication::translate("Actions", text);
}

// Texts set again after creation: the static tr with the "Actions" group.
QString actionsGroupText(const char *text)
{
    return QObject::tr(text, "Actions");
}

} // namespace

void COXTManagerMainForm::createActions()
{
    m_actions.clear();
    for (const SActionInfo &info : kActions)
        m_actions.append(new QAction(actionsText(info.text), this));
    // Texts set a second time, as the menus show them.
    m_actions[ActionHideDevices]->setText(QObject::tr("Hide devices", "Actions"));
    for (int index : {ActionDevicesConnectionsTab, ActionMapTab, ActionArchiveTab, ActionTrendsTab})
        m_actions[index]->setText(actionsGroupText(kActions[index].text));
    m_actions[ActionLoadOxt3Archive]->setText(QObject::tr("Load archive OXT 3.0", "mainformoxtmanager"));

    for (int index = 0; index < ActionCount; ++index) {
        const SActionInfo &info = kActions[index];
        QAction *action = m_actions[index];
        action->setToolTip(QObject::tr(info.toolTip.source, info.toolTip.comment));
        action->setCheckable(info.checkable);
        if (info.slot)
            connect(action, &QAction::triggered, this, info.slot);
    }
    connect(m_actions[ActionConfigurateConnections], &QAction::triggered, this,
            &COXTManagerMainForm::slotAtcionConfigurateConnections);

    QAction *connectionsToggle = ui->dockWidgetConnections->toggleViewAction();
    connectionsToggle->setText(QObject::tr("Connections", "Actions"));
    connectionsToggle->setToolTip(QObject::tr("Connections", "mainformoxtmanager"));
    QAction *kvt80Toggle = ui->dockWidgetKVT80TcpServerConnections->toggleViewAction();
    kvt80Toggle->setText(QObject::tr("KVT-80 connections (TCP Server)", "Actions"));
    kvt80Toggle->setToolTip(QObject::tr("KVT-80 connections (TCP Server)", "mainformoxtmanager"));
}

void COXTManagerMainForm::createMenus()
{
    auto menu = [this](QMenu *parent, const QString &title) {
        QMenu *created = parent ? parent->addMenu(title) : ui->menuBar->addMenu(title);
        created->setToolTipsVisible(true);
        m_menus.append(created);
        return created;
    };
    auto add = [this](QMenu *target, std::initializer_list<int> actions) {
        for (int index : actions)
            target->addAction(m_actions[index]);
    };

    QMenu *client = menu(nullptr, QObject::tr("Client", "mainformoxtmanager"));
    add(client, {ActionConfigurateConnections, ActionEnableSoundAlarm});
    add(menu(client, QObject::tr("Start window", "mainformoxtmanager")), {ActionStartWindowIsMain, ActionStartWindowIsTrends, ActionStartWindowIsArchive});

    QMenu *view = menu(nullptr, QObject::tr("View", "mainformoxtmanager"));
    view->addAction(ui->dockWidgetConnections->toggleViewAction());
    view->addAction(ui->dockWidgetKVT80TcpServerConnections->toggleViewAction());
    view->addSeparator();
    // The four tabs, checked while shown: a closed tab comes back from here.
    add(view, {ActionDevicesConnectionsTab, ActionMapTab, ActionArchiveTab, ActionTrendsTab});
    view->addSeparator();
    add(view, {ActionHideDevices});

    QMenu *data = menu(nullptr, QObject::tr("Data", "mainformoxtmanager"));
    add(data, {ActionDirectories, ActionArchive, ActionVideoArchive, ActionVideoPanel});
    add(menu(data, QObject::tr("Trends", "mainformoxtmanager")), {ActionTrends, ActionSingleTrends});
    QMenu *load = menu(data, QObject::tr("Load data", "mainformoxtmanager"));
    add(load, {ActionLoadArc, ActionLoadOxt3Archive, ActionLoadDirectories});
    add(menu(load, QObject::tr("Load data from the registrator", "mainformoxtmanager")), {ActionLoadArchiveReg, ActionLoadVideoReg, ActionLoadDirectoryReg});

    QMenu *server = menu(nullptr, QObject::tr("Server", "mainformoxtmanager"));
    add(server, {ActionServerSettings});
    server->addSeparator();
    add(server, {ActionUsers});

    QMenu *help = menu(nullptr, QObject::tr("Help", "mainformoxtmanager"));
    add(help, {ActionHelp, ActionAbout});
    help->addSeparator();
    add(help, {ActionReportError});
    help->addSeparator();
    add(help, {ActionCheckUpdate});

    m_instrumentMenu = new QMenu(this);
    m_instrumentMenu->setToolTipsVisible(true);
    add(m_instrumentMenu, {ActionAddDevice, ActionCopySerialNumber});
}

} // namespace OXTGui
