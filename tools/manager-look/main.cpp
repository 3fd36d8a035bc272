// oxt-manager-look: a look at the manager's windows, for people. Starts the
// main window as the program does, logged in to a running OXTService (that
// of tools/first-look.sh, with its simulated instruments), and saves each
// to a PNG in the output folder, at the size of the screen it runs on:
// main-devices.png, main-map.png, main-archive.png, main-trends.png (each
// tab, the archive tab showing the first recorded day of a device, the
// trends tab as a 2 x 2 grid on the first device), trends-window.png (the
// trends window over the whole screen, 2 x 2), archive.png and
// archive-events.png (the archive window at its opening size, showing that
// day, and its Events tab), chart-settings.png (that chart's Settings),
// users.png and directories.png. Then it closes the window with the archive
// tab open, starts it again and saves it before it connects: restarted.png.
//
//   OXT_ADMIN_PASSWORD=... oxt-manager-look [--host H] [--port P] [--login L] --output DIR
//
// The manager's language: Russian, or English with OXT_MANAGER_LANGUAGE=en.
// Its settings go to APPDATA (give it a folder of its own). The password
// is read from OXT_ADMIN_PASSWORD only.

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>

#include <cstdio>
#include <functional>

#include "archive/formarchive.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "mainwindow/mainform.h"
#include "mainwindow/managerstartup.h"
#include "mirrorlocker.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "platform/folders.h"
#include "model/corefunctions.h"
#include "trends/formtrends.h"
#include "trends/trendsgrid.h"
#include "trends/trendstabwidget.h"
#include "trends/trendswidget.h"
#include "widgets/dialogtitleroom.h"
#include "widgets/tablesizeselector.h"

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTGui::COXTManagerMainForm;

namespace {

QString g_output;

bool waitFor(const std::function<bool()> &predicate, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Lets timers, answers and paints run for a while.
void pause(int ms)
{
    waitFor([] { return false; }, ms);
}

void save(QWidget *widget, const QString &name)
{
    const QString path = QDir(g_output).filePath(name);
    const bool saved = widget && widget->grab().save(path);
    std::printf("%s %s (%d x %d)\n", saved ? "saved" : "could not save", qPrintable(path),
                widget ? widget->width() : 0, widget ? widget->height() : 0);
    std::fflush(stdout);
}

template <typename T>
T *shownTopLevel()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<T *>(widget); found && found->isVisible())
            return found;
    }
    return nullptr;
}

// The first row of the tree at that depth (0 the top), its branch opened
// one row at a time as the operator opens it (the archive trees fill a
// branch as it opens).
QModelIndex firstRowAtDepth(QTreeView *tree, int depth)
{
    QModelIndex index = tree->model()->index(0, 0);
    for (int level = 0; level < depth && index.isValid(); ++level) {
        tree->expand(index);
        pause(300);
        index = tree->model()->index(0, 0, index);
    }
    return index;
}

// The archive views' standard interval at its last choice, "All the time".
void showAllTheTime(QWidget *view)
{
    if (auto *interval = view->findChild<QComboBox *>(QStringLiteral("comboBoxDateIntervalStandard")))
        interval->setCurrentIndex(interval->count() - 1);
}

void selectRow(QTreeView *tree, const QModelIndex &index)
{
    if (!index.isValid())
        return;
    tree->scrollTo(index);
    tree->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// A modal window the slot opens, saved once it has had the time to fill
// (look: what else to save of it).
void saveModal(const std::function<void()> &open, const QString &name,
               const std::function<void(QWidget *)> &look = std::function<void(QWidget *)>())
{
    QTimer::singleShot(0, [name, look]() {
        QWidget *modal = QApplication::activeModalWidget();
        pause(2500);
        save(modal, name);
        if (look && modal)
            look(modal);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    });
    open();
}

// Each tab of the directories, its tree open.
void lookAtDirectoryTabs(QWidget *directories)
{
    auto *tabs = directories->findChild<QTabWidget *>(QStringLiteral("tabSubdivisionsAndGeoObjects"));
    if (!tabs)
        return;
    for (int index = 0; index < tabs->count(); ++index) {
        tabs->setCurrentIndex(index);
        for (QTreeView *tree : tabs->widget(index)->findChildren<QTreeView *>())
            tree->expandAll();
        pause(800);
        save(directories, QStringLiteral("directories-%1.png").arg(index + 1));
    }
}

COXTManagerMainForm *openMainWindow()
{
    auto *window = new COXTManagerMainForm;
    window->setWindowTitle(OXTGui::managerWindowTitle());
    window->show();
    // No window manager maximises it: it takes the screen itself.
    window->setWindowState(Qt::WindowNoState);
    window->setGeometry(window->screen()->availableGeometry());
    pause(500);
    return window;
}

CClientConnection *connection()
{
    const QMap<QUuid, CClientConnection *> connections = CClientConnectionHolder::instance()->connections();
    for (CClientConnection *candidate : connections) {
        if (candidate->autoConnection())
            return candidate;
    }
    return nullptr;
}

// Sends the message and waits for the service's notice of what it added.
template <typename Signal>
void sendAndWait(CClientConnection *to, OXTCore::COXTMessage *message, Signal notice)
{
    bool noticed = false;
    const QMetaObject::Connection watch =
        QObject::connect(CClientConnectionHolder::instance(), notice, [&noticed]() { noticed = true; });
    to->sendMessage(message);
    delete message;
    waitFor([&noticed] { return noticed; }, 10000);
    QObject::disconnect(watch);
}

// The first look's two instruments as devices of a subdivision with a
// brigade and a work, when the project has no device yet.
void seedProject(CClientConnection *to)
{
    using namespace OXTCore;
    QUuid top;
    {
        OXTClient::CMirrorLocker mirror(to->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        const COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
        if (!system || !system->stuffHolder() || system->stuffHolder()->subdivisions().isEmpty()
            || !system->deviceHolder()->devices().isEmpty())
            return;
        top = system->stuffHolder()->subdivisions().firstKey();
    }
    auto *crews = new COXTSubdivision;
    crews->setName(QStringLiteral("Бригады бурения"));
    const QUuid crewsGuid = crews->objectGuid();
    sendAndWait(to, createAddSubdivisionMessage(crews, top), &CClientConnectionHolder::signalConnectionAddedSubdivision);
    auto *brigade = new COXTBrigade;
    brigade->setName(QStringLiteral("Бригада Петрова"));
    brigade->setCode(QStringLiteral("7"));
    brigade->setNumber(QStringLiteral("12"));
    sendAndWait(to, createAddBrigadeMessage(brigade, crewsGuid), &CClientConnectionHolder::signalConnectionAddedBrigade);
    auto *work = new COXTWork;
    work->setName(QStringLiteral("Спуско-подъёмные операции"));
    work->setCode(QStringLiteral("3"));
    work->setStandartTime(240);
    sendAndWait(to, createAddWorkMessage(work, crewsGuid), &CClientConnectionHolder::signalConnectionAddedWork);
    const auto device = [&](int type, int address, quint16 number, quint16 model, const QString &name) {
        auto *added = new COXTDevice;
        added->setDeviceType(type);
        added->setSubDivisionGuid(crewsGuid);
        added->afterDeserialize();
        added->setDeviceName(name);
        if (auto *state = objectCast<COXTKVT80DeviceState>(added->deviceState())) {
            state->serialNumber()->setSerial(0x1234);
            state->serialNumber()->setRelease(0x0056);
            state->serialNumber()->setNumber(number);
            state->serialNumber()->setModel(model);
        }
        auto *tcp = new COXTKVT80TcpConnectionInfo;
        tcp->setNetAddress(address);
        added->setConnectionInfo(tcp);
        sendAndWait(to, createAddDeviceMessage(added), &CClientConnectionHolder::signalConnectionAddedDevice);
    };
    device(DeviceTypeKvt80Model14, 5, 0x0007, 0x0e00, QStringLiteral("Насосный агрегат 3"));
    device(DeviceTypeKvt80Model7, 6, 0x0008, 0x0700, QStringLiteral("Подъёмник 1"));
}

QUuid firstDevice(CClientConnection *of)
{
    OXTClient::CMirrorLocker mirror(of->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
    const OXTCore::COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
    return system && !system->deviceHolder()->devices().isEmpty() ? system->deviceHolder()->devices().firstKey()
                                                                  : QUuid();
}

// A 2 x 2 grid, each cell on the first device.
void fillTrendsGrid(OXTGui::CTrendsGrid *grid)
{
    grid->tableSizeSelector()->setCurrentSize(2, 2);
    waitFor([grid] { return grid->trendsCells().size() == 4; }, 10000);
    const QUuid device = firstDevice(connection());
    for (OXTGui::CTrendsWidget *cell : grid->trendsCells())
        waitFor([&] { return cell->selectTrend(connection()->guid(), OXTCore::KVT80CodeBrigade, device, true); },
                10000);
}

void lookAtTabs(COXTManagerMainForm *window)
{
    auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("tabWidgetMain"));
    window->slotActionArchiveTab();
    window->slotActionTrendsTab();
    pause(1500);
    for (int index = 0; index < tabs->count(); ++index) {
        tabs->setCurrentIndex(index);
        QWidget *page = tabs->widget(index);
        const QString name = page->objectName();
        if (name == QLatin1String("tabArchive")) {
            showAllTheTime(page);
            auto *tree = page->findChild<QTreeView *>(QStringLiteral("treeViewInfo"));
            waitFor([tree] { return tree && tree->model() && tree->model()->rowCount() > 0; }, 20000);
            if (tree && tree->model())
                selectRow(tree, firstRowAtDepth(tree, 2));
            pause(4000);
        } else if (name == QLatin1String("tabTrends")) {
            if (auto *trends = page->findChild<OXTGui::CTrendsTabWidget *>())
                fillTrendsGrid(trends->grid());
            pause(4000);
        } else {
            pause(1500);
        }
        save(window, QStringLiteral("main-%1.png").arg(name.mid(3).toLower().replace(QStringLiteral("connections"), QString())));
    }
}

void lookAtTrendsWindow(COXTManagerMainForm *window)
{
    window->slotActionTrends();
    pause(500);
    auto *trends = shownTopLevel<OXTGui::CFormTrends>();
    if (!trends)
        return;
    trends->setGeometry(trends->screen()->availableGeometry());
    fillTrendsGrid(trends->grid());
    pause(4000);
    save(trends, QStringLiteral("trends-window.png"));
    trends->close();
    pause(300);
}

void lookAtArchiveWindow(COXTManagerMainForm *window)
{
    window->slotActionArchive();
    pause(500);
    auto *archive = shownTopLevel<OXTGui::CFormArchive>();
    if (!archive)
        return;
    showAllTheTime(archive);
    auto *tree = archive->findChild<QTreeView *>(QStringLiteral("treeViewInfo"));
    waitFor([tree] { return tree && tree->model() && tree->model()->rowCount() > 0; }, 20000);
    pause(1000);
    if (tree && tree->model())
        selectRow(tree, firstRowAtDepth(tree, 2));
    pause(5000);
    save(archive, QStringLiteral("archive.png"));
    if (auto *events = archive->findChild<QTabWidget *>(QStringLiteral("tabWidgetEvents"))) {
        events->setCurrentIndex(0);
        pause(500);
        save(archive, QStringLiteral("archive-events.png"));
    }
    // The first chart's Settings button.
    QAbstractButton *settings = nullptr;
    if (auto *frame = archive->findChild<QWidget *>(QStringLiteral("frameChart"))) {
        for (QGroupBox *cell : frame->findChildren<QGroupBox *>()) {
            const QList<QPushButton *> buttons = cell->findChildren<QPushButton *>();
            if (!buttons.isEmpty()) {
                settings = buttons.first();
                break;
            }
        }
    }
    if (settings)
        saveModal([settings] { settings->click(); }, QStringLiteral("chart-settings.png"));
    archive->close();
    pause(500);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    OXTGui::CDialogTitleRoom::install();
    const QList<QTranslator *> translators = OXTGui::installTranslators(OXTGui::translationsFolder());
    OXTGui::registerMetaTypes();

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("host"), QStringLiteral("Service host."), QStringLiteral("host"),
                      QStringLiteral("127.0.0.1")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("Service port."), QStringLiteral("port"),
                      QStringLiteral("1335")});
    parser.addOption({QStringLiteral("login"), QStringLiteral("Login."), QStringLiteral("login"),
                      QStringLiteral("admin")});
    parser.addOption({QStringLiteral("output"), QStringLiteral("Folder for the pictures."), QStringLiteral("dir")});
    parser.process(application);
    g_output = parser.value(QStringLiteral("output"));
    if (g_output.isEmpty() || !QDir().mkpath(g_output)) {
        std::fprintf(stderr, "--output names no folder that can be made\n");
        return 2;
    }

    {
        auto *saved = new CClientConnection;
        saved->setName(QStringLiteral("OXT"));
        saved->setHost(parser.value(QStringLiteral("host")));
        saved->setPort(quint16(parser.value(QStringLiteral("port")).toUInt()));
        saved->setLogin(parser.value(QStringLiteral("login")));
        saved->setPassword(qEnvironmentVariable("OXT_ADMIN_PASSWORD"));
        saved->setAutoConnection(true);
        saved->setAskPassword(false);
        CClientConnectionHolder::instance()->addConnection(saved);
        QDir().mkpath(OXTPlatform::managerFolder(QStringLiteral("ManagerData")));
        CClientConnectionHolder::instance()->saveConnections(OXTGui::connectionsFilePath());
        CClientConnectionHolder::destroyInstance();
    }

    QPointer<COXTManagerMainForm> window = openMainWindow();
    window->autoConnect();
    if (!waitFor([] { return connection() && connection()->state() == CClientConnection::Connected; }, 30000)) {
        std::fprintf(stderr, "not connected to the service\n");
        return 1;
    }
    pause(2000);
    seedProject(connection());
    // The devices' interview on: their archive reaches the database.
    {
        QList<QUuid> devices;
        {
            OXTClient::CMirrorLocker mirror(connection()->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
            if (mirror.storage() && mirror.storage()->system())
                devices = mirror.storage()->system()->deviceHolder()->devices().keys();
        }
        for (const QUuid &device : devices) {
            OXTCore::COXTMessage *interview = OXTCore::createSetDeviceInterviewMessage(device, true);
            connection()->sendMessage(interview);
            delete interview;
        }
    }
    pause(4000);
    if (qEnvironmentVariableIsSet("OXT_LOOK_SEED_ONLY"))
        return 0;
    // OXT_LOOK_ONLY=archive: the archive window alone.
    const bool archiveOnly = qEnvironmentVariable("OXT_LOOK_ONLY") == QLatin1String("archive");
    if (!archiveOnly) {
        lookAtTabs(window);
        lookAtTrendsWindow(window);
    }
    lookAtArchiveWindow(window);
    if (archiveOnly)
        return 0;
    saveModal([&window] { window->slotActionUsers(); }, QStringLiteral("users.png"));
    saveModal([&window] { window->slotActionDirectories(); }, QStringLiteral("directories.png"), lookAtDirectoryTabs);

    // Closed with the archive tab open, and started again: before it connects.
    if (auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("tabWidgetMain")))
        tabs->setCurrentIndex(tabs->indexOf(window->findChild<QWidget *>(QStringLiteral("tabArchive"))));
    pause(500);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    waitFor([&window] { return window.isNull(); }, 10000);
    CClientConnectionHolder::destroyInstance();
    window = openMainWindow();
    pause(1500);
    save(window, QStringLiteral("restarted.png"));
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    waitFor([&window] { return window.isNull(); }, 10000);

    OXTGui::releaseSingletons();
    for (int i = translators.size() - 1; i >= 0; --i)
        delete translators.at(i);
    return 0;
}
