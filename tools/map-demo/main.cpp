// oxt-map-demo: logs in to a running OXTService and shows its devices on the
// coordinate map: each device's marker at its location, its card with the
// brigade, field, cluster and well names of its codes, and the line between
// them. A project with fewer than ten devices gets model 14 and model 7
// instruments named "Map demo N" (with a brigade each, and one field,
// cluster and wells for their codes) until it has ten; half of them are
// switched to polling. With --screenshot it saves the map at zoom 8, at zoom
// 12 (<name>-large.png, the large cards around one device) and the tooltip
// text of that device (<name>-tooltip.png), then quits.
//
//   OXT_ADMIN_PASSWORD=... oxt-map-demo [--host H] [--port P] [--login L]
//                                       [--screenshot file.png] [--russian]

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QTranslator>

#include "clientconnection.h"
#include "connectionholder.h"
#include "map/graphicsitems.h"
#include "map/graphicsscene.h"
#include "state/graphicssingleton.h"
#include "map/graphicsview.h"
#include "mirrorlocker.h"
#include "model/device.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"

using namespace OXTCore;
using OXTClient::CMirrorLocker;
using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

// Counts the brigades and wells as well as the devices, so that device number i has a brigade B<i>
// and a well S<i> to name in its codes.
constexpr int DemoDevices = 10;
constexpr int WaitMs = 15000;
// This code and the next also serve to find the field and cluster again, so a later run uses those
// already there and adds no second ones.
const QString FieldCode = QStringLiteral("F1");
const QString ClusterCode = QStringLiteral("C12");

// Keeps events running until the condition holds, since the mirror changes only as messages are
// handled. The condition is tested first, so one that already holds returns at once. False means
// the time ran out; a condition that is always false makes a plain pause.
bool waitFor(const std::function<bool()> &done, int ms = WaitMs)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Deletes the message after sending, so callers must not use it again.
void send(CClientConnection *connection, COXTMessage *message)
{
    connection->sendMessage(message);
    delete message;
}

// A snapshot of what the demo needs from the project. A null field or cluster GUID means that it
// was not found.
struct SProject
{
    QUuid topSubdivision;
    QStringList brigadeCodes;
    QUuid field;
    QUuid cluster;
    QStringList wellCodes;
    int devices = 0;
};

SProject readProject(const CClientConnection *connection)
{
    SProject project;
    // The read lock lasts until the function returns. Everything is copied out under it, so no
    // pointer into the mirror leaves, and the lock is not held while waitFor() handles events.
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    // Without a mirror the result is the empty snapshot: null GUIDs, no codes, no devices.
    if (!mirror.storage() || !mirror.storage()->system())
        return project;
    const COXTSystem *system = mirror.storage()->system();
    const COXTSubdivision *top = system->stuffHolder()->subdivisions().first();
    project.topSubdivision = top->objectGuid();
    for (const COXTBrigade *brigade : top->brigades())
        project.brigadeCodes.append(brigade->code());
    for (const COXTField *field : system->geoObjectsHolder()->fields()) {
        if (field->code() != FieldCode)
            continue;
        project.field = field->objectGuid();
        for (const COXTCluster *cluster : field->clusters()) {
            if (cluster->code() != ClusterCode)
                continue;
            // Wells are gathered from this one cluster, so a well S1 elsewhere does not count as
            // present.
            project.cluster = cluster->objectGuid();
            for (const COXTWell *well : cluster->wells())
                project.wellCodes.append(well->code());
        }
    }
    project.devices = system->deviceHolder()->devices().size();
    return project;
}

template <class T>
T *named(const QString &code, const QString &name)
{
    auto *object = new T;
    object->setCode(code);
    object->setName(name);
    return object;
}

// Brigades B1..B10, the field F1 with the cluster C12 and the wells S1..S10.
void addDirectory(CClientConnection *connection)
{
    // Adds just what is missing by code, so running it again on a filled project sends nothing.
    // Brigades need no wait, because nothing added later in this function refers to them.
    SProject project = readProject(connection);
    for (int i = 1; i <= DemoDevices; ++i) {
        const QString code = QStringLiteral("B%1").arg(i);
        if (!project.brigadeCodes.contains(code))
            send(connection, createAddBrigadeMessage(named<COXTBrigade>(code, QStringLiteral("Бригада КРС-%1").arg(i)),
                                                     project.topSubdivision));
    }
    if (project.field.isNull()) {
        send(connection, createAddFieldMessage(named<COXTField>(FieldCode, QStringLiteral("Самотлорское"))));
        // The cluster needs its field's GUID as parent, so the field has to be in the mirror
        // before the function goes on. The snapshot is then read afresh to pick that GUID up.
        waitFor([&] { return !readProject(connection).field.isNull(); });
        project = readProject(connection);
    }
    if (project.cluster.isNull()) {
        send(connection, createAddClusterMessage(named<COXTCluster>(ClusterCode, QStringLiteral("Куст 12")),
                                                 project.field));
        // The same wait for the wells, whose parent is the cluster.
        waitFor([&] { return !readProject(connection).cluster.isNull(); });
        project = readProject(connection);
    }
    for (int i = 1; i <= DemoDevices; ++i) {
        // Well S1 is named with 1201, and so on up to S10 with 1210.
        const QString code = QStringLiteral("S%1").arg(i);
        if (!project.wellCodes.contains(code))
            send(connection, createAddWellMessage(named<COXTWell>(code, QStringLiteral("Скважина %1").arg(1200 + i)),
                                                  project.cluster, 1));
    }
}

// Fills the project up to ten devices and waits until the mirror shows them. addDirectory() has to
// run first, or the codes set here would have no names behind them.
void addDevices(CClientConnection *connection)
{
    const SProject project = readProject(connection);
    // Numbering goes on from the devices present: with seven there, 8, 9 and 10 are added; with
    // ten or more, none. The number also spreads the places: i = 7 gives longitude 73.2 + 2 * 0.9
    // = 75.0 and latitude 60.6 + 0.7 + 0.25 = 61.55.
    for (int i = project.devices + 1; i <= DemoDevices; ++i) {
        auto *device = new COXTDevice;
        // Numbers 3, 6 and 9 become model 7, the others model 14.
        device->setDeviceType(i % 3 == 0 ? DeviceTypeKvt80Model7 : DeviceTypeKvt80Model14);
        device->setDeviceName(QStringLiteral("Map demo %1").arg(i));
        device->setSubDivisionGuid(project.topSubdivision);
        device->afterDeserialize();
        // Around Nizhnevartovsk and Surgut.
        device->geoState()->setLocation(QPointF(73.2 + (i % 5) * 0.9, 60.6 + (i / 5) * 0.7 + (i % 2) * 0.25));
        if (auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState())) {
            state->setBrigadeCode(QStringLiteral("B%1").arg(i));
            state->setFieldCode(FieldCode);
            state->setClusterCode(ClusterCode);
            state->setWellCode(QStringLiteral("S%1").arg(i));
        }
        // Kept because the device must not be touched once its message is sent, while the polling
        // message still needs the GUID.
        const QUuid guid = device->objectGuid();
        send(connection, createAddDeviceMessage(device));
        // Sent after the device itself, so that the GUID it names has been announced first. Even
        // numbers are polled.
        if (i % 2 == 0)
            send(connection, createSetDeviceInterviewMessage(guid, true));
    }
    // The outcome is not tested: after a timeout the demo goes on with the devices that have
    // arrived.
    waitFor([&] { return readProject(connection).devices >= DemoDevices; });
}

// What one card shows, copied by value so that the scene can be built after the mirror's lock is
// released.
struct SCardTexts
{
    QUuid guid;
    QPointF location;
    QString brigade;
    QString field;
    QString cluster;
    QString well;
    bool active = false;
    bool available = false;
    bool goodConnect = false;
};

QList<SCardTexts> readCards(const CClientConnection *connection)
{
    QList<SCardTexts> cards;
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    if (!mirror.storage() || !mirror.storage()->system())
        return cards;
    const COXTSystem *system = mirror.storage()->system();
    // Counts the devices without a location. They are set in a row along latitude 59.8, at
    // longitudes 72.5, 73.1, 73.7 and onwards, so that they do not lie on top of each other.
    int spare = 0;
    for (const COXTDevice *device : system->deviceHolder()->devices()) {
        SCardTexts card;
        card.guid = device->objectGuid();
        card.location = device->geoState() ? device->geoState()->location() : QPointF();
        // QPointF counts (0, 0) as null, so a device placed exactly there is treated as having no
        // location.
        if (card.location.isNull())
            card.location = QPointF(72.5 + spare++ * 0.6, 59.8);
        // The device's own name stands in until a brigade is found for its code.
        card.brigade = device->deviceName();
        const COXTSubdivision *subdivision = system->stuffHolder()->findSubdivision(device->subDivisionGuid());
        const auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
        if (state && subdivision) {
            bool found = false;
            QUuid where;
            QUuid brigade;
            // The last three arguments are filled by the call; only the found flag is used here.
            const QString name = subdivision->brigadeNameByCode(state->brigadeCode(), found, where, brigade);
            if (found)
                card.brigade = name;
            system->geoObjectsHolder()->geoNamesByCodes(state->fieldCode(), state->clusterCode(), state->wellCode(),
                                                        card.field, card.cluster, card.well);
        }
        // A device with no polling information keeps all three flags false.
        if (const COXTBaseInterviewInfo *interview = device->interviewInfo()) {
            card.active = interview->active();
            card.available = interview->available();
            card.goodConnect = interview->goodConnect();
        }
        cards.append(card);
    }
    return cards;
}

// Shows the devices on one scene and view. The constructor builds a bundle of link, marker and
// card for each device but sets no positions: place() must follow, and again after each change of
// zoom. The bundle and location lists run in parallel, one entry a device.
class CMapDemo
{
public:
    CMapDemo(CClientConnection *connection)
        : m_connection(connection)
        , m_map(CGraphicsSingleton::instance())
    {
        m_map->load(QString());
        // Type and zoom are set before the scene is made, because the scene takes its rectangle
        // from the map's current state.
        m_map->setCurrentType(CoordinateType);
        m_map->setZoom(8);
        m_scene = new CGraphicsScene(m_map->currentSceneRect());
        m_view = new CGraphicsView;
        m_view->setScene(m_scene);
        m_view->setWindowTitle(QStringLiteral("Map demo: %1").arg(connection->name()));
        m_view->resize(1400, 900);
        for (const SCardTexts &texts : readCards(connection))
            addBundle(texts);
    }
    // A scene deletes the items still in it when it goes, so the bundles are deleted first, while
    // their items exist. The view goes before the scene it shows.
    ~CMapDemo()
    {
        qDeleteAll(m_bundles);
        delete m_view;
        delete m_scene;
    }

    void show() { m_view->show(); }
    CGraphicsView *view() const { return m_view; }
    const QList<SDeviceGraphicsItems *> &bundles() const { return m_bundles; }

    // Every item placed for the map's current zoom, the view centred on the devices.
    void place(const QPointF &centreDegrees)
    {
        // The size of the scene depends on the zoom, so it is taken again at each placing.
        m_scene->setSceneRect(m_map->currentSceneRect());
        // Spans all the moves below and is cleared after the loop. A return added in between would
        // have to clear it as well.
        m_scene->setProgrammaticMove(true);
        const bool large = CDeviceGraphicsItem::isLargeLook();
        for (int i = 0; i < m_bundles.size(); ++i) {
            SDeviceGraphicsItems *bundle = m_bundles.at(i);
            const QPointF marker = m_map->coordinateToScene(m_locations.at(i));
            bundle->positionItem->setPos(marker);
            // Large cards stand 110 above their marker. Small ones go right for odd i and left for
            // even, and down when i divides by 3, else up: i = 0 gives (-70, 35), i = 1 gives (70,
            // -35).
            const QPointF offset = large ? QPointF(0, -110) : QPointF(i % 2 ? 70 : -70, i % 3 ? -35 : 35);
            bundle->deviceItem->setPos(marker + offset);
        }
        m_scene->setProgrammaticMove(false);
        m_view->centerOn(m_map->coordinateToScene(centreDegrees));
    }
    // The mean of the locations in degrees; with no devices a fixed point is returned, which
    // avoids dividing by zero.
    QPointF centreOfDevices() const
    {
        QPointF sum;
        for (const QPointF &p : m_locations)
            sum += p;
        return m_locations.isEmpty() ? QPointF(75, 61) : sum / m_locations.size();
    }
    // An index past the end gives (0, 0) instead of failing.
    QPointF location(int i) const { return m_locations.value(i); }

private:
    void addBundle(const SCardTexts &texts)
    {
        auto *bundle = new SDeviceGraphicsItems(m_connection->guid(), texts.guid);
        CDeviceGraphicsItem *card = bundle->deviceItem;
        card->brigadeName = texts.brigade;
        card->fieldName = texts.field;
        card->clusterName = texts.cluster;
        card->wellName = texts.well;
        card->active = texts.active;
        card->available = texts.available;
        card->goodConnect = texts.goodConnect;
        // The icon is taken over only if the front system knows the device; otherwise the card
        // keeps the index it was built with.
        if (const COXTFrontDevice *front = frontSystemOf(m_connection)->frontDevice(texts.guid))
            card->iconIndex = front->graphicsState()->iconIndex();
        m_scene->addItem(bundle->linkItem);
        m_scene->addItem(bundle->positionItem);
        m_scene->addItem(card);
        // Links lie under the markers and markers under the cards. Each card also gets a height of
        // its own, so overlapping cards stack in the order they were added.
        bundle->linkItem->setZValue(1000);
        bundle->positionItem->setZValue(2000);
        card->setZValue(3000 + m_bundles.size());
        // Both lists grow together here, and place() pairs their entries by index.
        m_bundles.append(bundle);
        m_locations.append(texts.location);
    }

    // The connection and the map are borrowed; the scene, the view and the bundles are owned and
    // deleted in the destructor.
    CClientConnection *m_connection;
    CGraphicsSingleton *m_map;
    CGraphicsScene *m_scene = nullptr;
    CGraphicsView *m_view = nullptr;
    QList<SDeviceGraphicsItems *> m_bundles;
    // In degrees and not scene units, so that place() can work out the positions anew for any
    // zoom.
    QList<QPointF> m_locations;
};

// Handles waiting events first, so that pending layout and repaints are in the picture. The format
// is PNG whatever the name ends in.
bool grab(QWidget *widget, const QString &path)
{
    QCoreApplication::processEvents();
    const bool saved = widget->grab().save(path, "PNG");
    qInfo("%s %s", saved ? "saved" : "could not save", qPrintable(path));
    return saved;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Service host."), QStringLiteral("host"),
                                  QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Clients port."), QStringLiteral("port"),
                                  QStringLiteral("1335"));
    const QCommandLineOption login(QStringLiteral("login"), QStringLiteral("Login."), QStringLiteral("login"),
                                   QStringLiteral("admin"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save PNGs and quit."),
                                        QStringLiteral("file"));
    const QCommandLineOption russian(QStringLiteral("russian"),
                                     QStringLiteral("Russian texts, from the Translations folder beside the program."));
    parser.addOptions({host, port, login, screenshot, russian});
    parser.process(app);
    // Done before any widget or text is made, so that all of them can be translated. A translation
    // file that cannot be loaded is passed over without a message.
    if (parser.isSet(russian)) {
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/Translations");
        for (const char *name : {"oxtmanager_ru", "oxtcore_ru"}) {
            auto *translator = new QTranslator(&app);
            if (translator->load(QLatin1String(name), folder))
                QCoreApplication::installTranslator(translator);
        }
    }

    auto *connection = new CClientConnection;
    connection->setName(QStringLiteral("Map demo"));
    connection->setHost(parser.value(host));
    connection->setPort(quint16(parser.value(port).toUInt()));
    connection->setLogin(parser.value(login));
    connection->setPassword(qEnvironmentVariable("OXT_ADMIN_PASSWORD"));
    CClientConnectionHolder::instance()->addConnection(connection);
    connection->connectToServer();
    // Login runs through the event loop, so the state is polled while events are handled, for at
    // most the default 15 seconds.
    if (!waitFor([&] { return connection->state() == CClientConnection::Connected; })) {
        qCritical("Could not log in to %s:%s", qPrintable(parser.value(host)), qPrintable(parser.value(port)));
        return 1;
    }
    // The order matters: the devices refer to brigades, field, cluster and wells by their codes.
    addDirectory(connection);
    addDevices(connection);
    // Let the polling switches and their broadcasts arrive.
    waitFor([] { return false; }, 1500);

    int result = 0;
    {
        // The inner block ends the demo before the two singletons it works with are destroyed
        // below.
        CMapDemo demo(connection);
        demo.place(demo.centreOfDevices());
        demo.show();
        if (parser.isSet(screenshot)) {
            const QString path = parser.value(screenshot);
            // "map.png" gives the stem "map" and so "map-large.png". A name without that ending is
            // kept whole, and the additions go after it.
            const QString stem = path.endsWith(QLatin1String(".png")) ? path.chopped(4) : path;
            // A plain pause that lets the window come up and paint before it is grabbed.
            waitFor([] { return false; }, 500);
            // Failures are gathered with |=, so the remaining pictures are still tried and the
            // exit code is 2 if any of them was not saved.
            result |= grab(demo.view(), path) ? 0 : 2;
            CGraphicsSingleton::instance()->setZoom(12);
            // Positions worked out for zoom 8 do not fit zoom 12, so everything is placed again.
            // Index 1 is also the device whose tooltip is saved below, so both pictures show the
            // same one.
            demo.place(demo.location(1));
            waitFor([] { return false; }, 300);
            result |= grab(demo.view(), stem + QStringLiteral("-large.png")) ? 0 : 2;

            // The tooltip text is put in an ordinary label, which can be grabbed like any other
            // widget. The item's text has to be brought up to date before it is read.
            QLabel tooltip;
            demo.bundles().value(1)->deviceItem->updateToolTip();
            tooltip.setText(demo.bundles().value(1)->deviceItem->toolTip());
            tooltip.setStyleSheet(QStringLiteral("background: #ffffdc; border: 1px solid black; padding: 4px"));
            // Fits the label to its text, so that the picture has no empty border.
            tooltip.adjustSize();
            tooltip.show();
            result |= grab(&tooltip, stem + QStringLiteral("-tooltip.png")) ? 0 : 2;
        } else {
            result = app.exec();
        }
    }
    // Comes last, when neither the demo nor its items need the connection or the map any more.
    CClientConnectionHolder::destroyInstance();
    CGraphicsSingleton::destroyInstance();
    return result;
}
