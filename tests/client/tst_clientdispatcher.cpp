/*
 * Feeds serialized server messages to a CClientDispatcher and checks what follows: the mirror of
 * the server's project kept for a conversation, the signals emitted and the media files written.
 * Most tests start with login(), which delivers a fixture project and leaves its GUIDs in m_p;
 * later messages name their targets by those GUIDs. deliver() stands in for the network by handing
 * message bytes straight to the receiving slot, and only the identification test opens a real
 * socket. The mirrors, their locks and the registries of objects and accounts are reached through
 * process-wide instances, so init() takes a fresh conversation GUID and cleanup() has to clear
 * whatever was stored under it.
 */
#include "eventwait.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QReadWriteLock>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "hangbound.h"
#include "clientdispatcher.h"
#include "clientshareddata.h"
#include "dispatcher/serverreplyfactory.h"
#include "documentedits.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/accountoperations.h"
#include "model/camera.h"
#include "model/changeinfo.h"
#include "model/channel.h"
#include "model/device.h"
#include "model/devicecandidate.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/interactionaccountregistry.h"
#include "model/jsongraph.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/objectregistry.h"
#include "model/processenvironment.h"
#include "model/serversettings.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "platform/folders.h"
#include "platform/mediafolders.h"
#include "transport/interaction.h"

using namespace OXTCore;
using namespace OXTClient;
using OXTTest::named;

namespace {

// Upper limit for the socket waits of identificationIsAnswered(). A wait that succeeds ends early,
// so the value costs time only when something hangs.
constexpr int kWaitMs = OXTTest::kHangMs;

// GUIDs of the fixture's project, known before the originals are deleted.
struct SProject
{
    // The three subdivisions form a chain, top > child > grandChild. This lets tests tell a
    // top-level subdivision, a nested one and a descendant of the moved one apart.
    QUuid top;
    QUuid child;
    QUuid grandChild;
    // Sits directly under top.
    QUuid brigade;
    // The field holds fieldWell directly and also fieldCluster, which holds clusterWell;
    // freeCluster and freeWell belong to no field. There is thus one well for each kind of holder:
    // none, a field, and a cluster inside a field.
    QUuid field;
    QUuid fieldCluster;
    QUuid fieldWell;
    QUuid clusterWell;
    QUuid freeCluster;
    QUuid freeWell;
    // The two devices differ in their state: device has a KVT-80 state with channels and a serial
    // number, video has a state with cameras.
    QUuid device;
    QUuid video;
    // Filled by buildAccounts(), not by buildSystem().
    QUuid user;
};

// Builds the project and copies the GUID of each part into p while the objects are still alive,
// because the message that carries them is serialized and then deleted. It leaves p.user alone, so
// it and buildAccounts() can run in either order on the same p.
COXTSystem *buildSystem(SProject &p)
{
    COXTSystem *system = COXTSystem::createDefault();
    // first() needs a non-empty container, so the fixture relies on createDefault() supplying a
    // top-level subdivision.
    COXTSubdivision *top = system->stuffHolder()->subdivisions().first();
    p.top = top->objectGuid();
    auto *child = new COXTSubdivision;
    auto *grandChild = new COXTSubdivision;
    p.child = child->objectGuid();
    p.grandChild = grandChild->objectGuid();
    // Linked from the bottom up: grandChild is already inside child when child enters top.
    child->insertSubdivision(grandChild);
    top->insertSubdivision(child);
    // The code "12" is what brigadesAndWorks() expects to read back from the removal signal.
    auto *brigade = named<COXTBrigade>(QStringLiteral("Crew"), QStringLiteral("12"));
    p.brigade = brigade->objectGuid();
    top->insertBrigade(brigade);

    COXTGeoObjectsHolder *geo = system->geoObjectsHolder();
    // Tests quote these names and codes literally: freeWell is "W3" with code "6", fieldWell is
    // "W1" with code "3", and "Pad A", "Pad B" and "W2" serve in codesIndicatingAbsence() as names
    // already taken. Changing one here means changing the expected values there.
    auto *field = named<COXTField>(QStringLiteral("North"), QStringLiteral("1"));
    auto *fieldCluster = named<COXTCluster>(QStringLiteral("Pad A"), QStringLiteral("2"));
    auto *fieldWell = named<COXTWell>(QStringLiteral("W1"), QStringLiteral("3"));
    auto *clusterWell = named<COXTWell>(QStringLiteral("W2"), QStringLiteral("4"));
    auto *freeCluster = named<COXTCluster>(QStringLiteral("Pad B"), QStringLiteral("5"));
    auto *freeWell = named<COXTWell>(QStringLiteral("W3"), QStringLiteral("6"));
    p.field = field->objectGuid();
    p.fieldCluster = fieldCluster->objectGuid();
    p.fieldWell = fieldWell->objectGuid();
    p.clusterWell = clusterWell->objectGuid();
    p.freeCluster = freeCluster->objectGuid();
    p.freeWell = freeWell->objectGuid();
    fieldCluster->insertWell(clusterWell);
    field->insertCluster(fieldCluster);
    field->insertWell(fieldWell);
    geo->insertField(field);
    geo->insertCluster(freeCluster);
    geo->insertWell(freeWell);
    // Makes "0" the code for "no well". Change records and added wells with that code must be
    // refused, and codesIndicatingAbsence() expects this list as the former value.
    geo->setCodesIndicatingAbsenceOfWell({QStringLiteral("0")});

    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(p.top);
    // The device type is set before this call and the typed state is fetched only after it; the
    // cast on the next line counts on a KVT-80 state being in place by then.
    device->afterDeserialize();
    auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    // These eight bytes, written as hex digits, are the serial number that mediaFolder() passes
    // for the device's folder, so the two literals have to stay equal.
    state->serialNumber()->fromByteArray(QByteArray::fromHex("12340056000700ab"));
    p.device = device->objectGuid();
    system->deviceHolder()->insertDevice(device);

    auto *video = new COXTDevice;
    // This type gives the device a camera holder instead of a KVT-80 state. cameraList() needs the
    // former, mediaFileNeedsKvt80State() the lack of the latter.
    video->setDeviceType(DeviceTypeVideoreg11);
    video->setSubDivisionGuid(p.top);
    video->afterDeserialize();
    p.video = video->objectGuid();
    system->deviceHolder()->insertDevice(video);
    return system;
}

// The single user starts with an access table that grants nothing, so a right found set in
// changedUser() can only come from the message under test.
COXTAccountHolder *buildAccounts(SProject &p)
{
    auto *holder = new COXTAccountHolder;
    auto *user = new COXTAccount;
    user->setLogin(QStringLiteral("Operator"));
    user->setAccessTable(COXTAccessTable::createNoAccessTable());
    p.user = user->objectGuid();
    holder->insertUserDefinedAccount(user);
    return holder;
}

// The account the manager is logged in as, with full rights. A null GUID leaves it bound to no
// subdivision; a GUID binds it to that one, which restricts changes at the top level, as
// addedSubdivision() and removedSubdivision() check.
COXTCurrentAccount *buildCurrentAccount(const QUuid &subdivision)
{
    auto *account = new COXTCurrentAccount;
    account->setLogin(QStringLiteral("admin"));
    account->setAccessTable(COXTAccessTable::createFullAccessTable());
    account->setSubdivisionGuid(subdivision);
    return account;
}

// Takes one argument from each recorded emission, in the order of emission, so a single comparison
// covers number, order and identity. A value that cannot be read as a GUID comes out null.
QList<QUuid> guids(const QSignalSpy &spy, int argument = 0)
{
    QList<QUuid> list;
    for (const QList<QVariant> &call : spy)
        list.append(call.at(argument).toUuid());
    return list;
}

} // namespace

// QtTest runs init() and cleanup() around each test function and, where a _data function exists,
// around each of its rows, so rows never share a dispatcher or a mirror. Tests of plain answers
// and notices skip login(), since those messages are handled without a mirror.
class tst_ClientDispatcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginCreatesTheMirror();
    void noticesGoOutInTheWorkerThread();
    void loginAnswers_data();
    void loginAnswers();
    void freeingKeepsTheLock();
    void unknownCodesAreIgnored_data();
    void unknownCodesAreIgnored();

    void changeRecordsSkipAbsentCodes();
    void changeRecordsReportLiveTargetsOnly();
    void changeRecordsStayInTheirMirror();
    void changeRecordsFindTheirObjectsByGuid();
    void addedDevice_data();
    void addedDevice();
    void interviewState_data();
    void interviewState();
    void deletedDevicesSkipNullGuids();
    void channelList();
    void cameraList();

    void addedSubdivision_data();
    void addedSubdivision();
    void removedSubdivision_data();
    void removedSubdivision();
    void movedSubdivision_data();
    void movedSubdivision();
    void brigadesAndWorks();

    void geoObjects();
    void removedWell_data();
    void removedWell();
    void coordinates_data();
    void coordinates();
    void codesIndicatingAbsence();

    void candidates();
    void users();
    void changedUser_data();
    void changedUser();

    void comPorts_data();
    void comPorts();
    void archiveCodes();
    void archiveChannels_data();
    void archiveChannels();
    void notices();

    void mediaFile_data();
    void mediaFile();
    void mediaFileWriteErrorIsReported();
    void mediaFileReplacesTheFormer();
    void mediaFileOfRequestsApart();
    void mediaFileNeedsKvt80State();

    void identificationIsAnswered();

private:
    void deliver(COXTMessage *message);
    // The manager asks for a media file: only an answer to that is taken.
    void askMediaFile(uint requestId, const QString &fileName, int camera, const QUuid &device = QUuid());
    void login(const QUuid &accountSubdivision = QUuid());
    // Null until a login has been accepted and again after slotFreeRelatedObjects(). The helpers
    // below dereference it, so they may be used only in between. The lookup is repeated on each
    // call, so no test holds on to a storage that has been freed.
    CClientSharedDataStorage *mirror() const { return CClientSharedDataStorageHolder::instance()->storage(m_interaction); }
    COXTSystem *system() const { return mirror()->system(); }
    COXTGeoObjectsHolder *geo() const { return system()->geoObjectsHolder(); }
    COXTStuffHolder *stuff() const { return system()->stuffHolder(); }
    QString mediaFolder(int camera) const;
    qint64 renameTime(int wellCount);

    QTemporaryDir *m_appData = nullptr;
    CClientDispatcher *m_dispatcher = nullptr;
    // Key under which the mirror, its lock and the account of the current test are stored.
    QUuid m_interaction;
    // All GUIDs are null until login(), or a test that builds its own login message, has filled
    // them.
    SProject m_p;
};

void tst_ClientDispatcher::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariant and can record only types known to the
    // meta-type system. The list of points is registered once for the whole run.
    qRegisterMetaType<QList<QPointF>>();
}

void tst_ClientDispatcher::init()
{
    m_appData = new QTemporaryDir;
    // The variable is set first, then the process environment is dropped so that an earlier value
    // does not linger, and the dispatcher is created last, with the new folder already in force.
    // Files of one test therefore do not show up in the next.
    qputenv("APPDATA", m_appData->path().toUtf8());
    destroyProcessEnvironment();
    m_dispatcher = new CClientDispatcher;
    m_interaction = QUuid::createUuid();
}

void tst_ClientDispatcher::cleanup()
{
    // The order counts: the dispatcher is still needed to free the mirror and the registry entries
    // of the conversation, and only afterwards may the lock and the dispatcher itself go.
    m_dispatcher->slotFreeRelatedObjects(m_interaction);
    // Freeing the mirror leaves its lock behind, as freeingKeepsTheLock() checks, so the lock is
    // taken out here. removeLock() hands it over to the caller, hence the delete.
    delete CClientSharedDataStorageHolder::instance()->removeLock(m_interaction);
    delete m_dispatcher;
    m_dispatcher = nullptr;
    // Deleting the QTemporaryDir also removes the folder with all the media files written below
    // it.
    delete m_appData;
    m_appData = nullptr;
}

// The bytes leave the test's objects behind: the mirror's own copies are
// the only live objects of those GUIDs, as in a manager process.
void tst_ClientDispatcher::deliver(COXTMessage *message)
{
    // Takes ownership of the message, so callers read the GUIDs they need before calling. The slot
    // is called directly and not queued, so the mirror and the signal spies can be checked as soon
    // as this returns.
    const QByteArray bytes = objectToJson(message);
    delete message;
    m_dispatcher->slotReceivedCommand(m_interaction, bytes);
}

// A null device stands for the fixture's KVT-80 device. No connection is open at this point; the
// call matters because the dispatcher sees the request, with its id, device and file name, before
// any answer comes.
void tst_ClientDispatcher::askMediaFile(uint requestId, const QString &fileName, int camera, const QUuid &device)
{
    // Unlike a message given to deliver(), the request remains the test's own, and the scoped
    // pointer deletes it.
    QScopedPointer<COXTMessage> request(
        createGetMediaFileMessage(requestId, device.isNull() ? m_p.device : device, fileName, quint8(camera)));
    m_dispatcher->sendMessage(request.data(), m_interaction, false);
}

// Brings the dispatcher to the state most tests start from: a mirror of a freshly built project. A
// null argument gives an account bound to no subdivision.
void tst_ClientDispatcher::login(const QUuid &accountSubdivision)
{
    m_p = SProject();
    auto *settings = new COXTServerSettings;
    // C++ does not fix the order in which the arguments are evaluated. That does no harm here,
    // because buildAccounts() writes only p.user and buildSystem() only the other fields.
    deliver(OXTServer::createLoginAcceptedMessage(buildCurrentAccount(accountSubdivision), buildAccounts(m_p),
                                                  buildSystem(m_p), settings));
    QVERIFY(mirror());
}

// Folder in which the tests look for files of the fixture's KVT-80 device. The serial number is
// the one set in buildSystem(), so the result does not apply to any other device.
QString tst_ClientDispatcher::mediaFolder(int camera) const
{
    return OXTPlatform::mediaFolderForWriting(OXTPlatform::managerFolder(), QStringLiteral("12340056000700ab"), camera);
}

// ------------------------------------------------------------ login

void tst_ClientDispatcher::loginCreatesTheMirror()
{
    // The spy has to exist before login(), because the result is signalled while the message is
    // being handled.
    QSignalSpy result(m_dispatcher, &CClientDispatcher::signalAutorizationResult);
    login();
    QCOMPARE(result.count(), 1);
    QCOMPARE(result.first().first().toBool(), true);
    QVERIFY(mirror()->accountHolder());
    QVERIFY(mirror()->serverSettings());
    QVERIFY(system()->device(m_p.device));
    QVERIFY(CInteractionAccountRegistry::instance()->contains(m_interaction));
    // The registry must lead to the mirror's own device, not to the fixture's original, which
    // shares the GUID but was left behind by deliver().
    QCOMPARE(CObjectRegistry::instance()->object(m_p.device), system()->device(m_p.device));
    // A second login on the same conversation is refused and changes nothing.
    COXTSystem *before = system();
    // A separate SProject receives the GUIDs of the second project, so m_p goes on describing the
    // mirror that must survive.
    SProject other;
    deliver(OXTServer::createLoginAcceptedMessage(buildCurrentAccount(QUuid()), buildAccounts(other),
                                                  buildSystem(other), new COXTServerSettings));
    // The refusal is announced as well: a second emission, this time with false. The unchanged
    // system pointer shows that the mirror was not rebuilt.
    QCOMPARE(result.count(), 2);
    QCOMPARE(result.last().first().toBool(), false);
    QCOMPARE(system(), before);
}

// In the connection's worker thread, as a manager runs it: a receiver
// connected directly hears of a change in that thread, while the message is
// handled and once the mirror holds it; a receiver in another thread hears of
// it once, by its own queue.
void tst_ClientDispatcher::noticesGoOutInTheWorkerThread()
{
    QThread worker;
    worker.start();
    QThread *const testThread = QThread::currentThread();
    // An object can be moved only from the thread it lives in, and only if it has no parent. Both
    // hold here, as init() creates the dispatcher in the test thread without one.
    m_dispatcher->moveToThread(&worker);
    // Both lists are written in the worker and read by the test only after worker.wait() has
    // succeeded, so they need no lock.
    QList<QThread *> heardIn;
    QList<bool> mirrorHeld;
    const QUuid interaction = m_interaction;
    // With a direct connection the lambda runs in the thread that emits, whatever thread the
    // receiver belongs to. It looks up the mirror at that moment, which shows whether the mirror
    // was stored before the signal went out.
    connect(
        m_dispatcher, &CClientDispatcher::signalAutorizationResult, m_dispatcher,
        [&heardIn, &mirrorHeld, interaction](bool) {
            heardIn.append(QThread::currentThread());
            mirrorHeld.append(CClientSharedDataStorageHolder::instance()->storage(interaction) != nullptr);
        },
        Qt::DirectConnection);
    QList<QThread *> queuedIn;
    // The receiver is this test object, which lives in the test thread. The default connection
    // type therefore turns an emission from the worker into an event queued for the test thread.
    connect(m_dispatcher, &CClientDispatcher::signalAutorizationResult, this,
            [&queuedIn](bool) { queuedIn.append(QThread::currentThread()); });

    // deliver() is no use here, since it would call the slot in the test thread. The bytes are
    // made by hand and handled inside the worker instead.
    auto *message = OXTServer::createLoginAcceptedMessage(buildCurrentAccount(QUuid()), buildAccounts(m_p),
                                                          buildSystem(m_p), new COXTServerSettings);
    const QByteArray bytes = objectToJson(message);
    delete message;
    CClientDispatcher *dispatcher = m_dispatcher;
    int heardWhileHandled = -1;
    // Called from another thread, invokeMethod() only posts the lambda to the worker and returns.
    // The count is taken right after the slot returns, so a 1 proves that the direct receiver was
    // called during the handling and not later from the event loop.
    QMetaObject::invokeMethod(dispatcher, [dispatcher, interaction, bytes, &heardIn, &heardWhileHandled] {
        dispatcher->slotReceivedCommand(interaction, bytes);
        heardWhileHandled = heardIn.count();
    });
    // The queued notice arrives only while the test thread processes events, so the test has to
    // wait for it and cannot compare at once.
    OXT_TRY_COMPARE_WITH_TIMEOUT(queuedIn.count(), 1, OXTTest::kHangMs);
    // Only the worker may push the dispatcher back out of the worker. The blocking call makes sure
    // this is done before the thread is told to quit, so cleanup() can use and delete the
    // dispatcher in the test thread.
    QMetaObject::invokeMethod(
        dispatcher, [dispatcher, testThread] { dispatcher->moveToThread(testThread); }, Qt::BlockingQueuedConnection);
    worker.quit();
    QVERIFY(worker.wait(OXTTest::kHangMs));

    QCOMPARE(heardWhileHandled, 1);
    QCOMPARE(heardIn, QList<QThread *>{&worker});
    QCOMPARE(mirrorHeld, QList<bool>{true});
    QCOMPARE(queuedIn, QList<QThread *>{testThread});
}

// Covers answers that must leave the client logged out: a plain refusal, an acceptance whose
// fourth object has the wrong type, and one with its fourth object absent.
void tst_ClientDispatcher::loginAnswers_data()
{
    QTest::addColumn<int>("variant");
    QTest::newRow("refused (2)") << 0;
    QTest::newRow("3 with the system in place of the settings") << 1;
    QTest::newRow("3 with three objects") << 2;
}

void tst_ClientDispatcher::loginAnswers()
{
    QFETCH(int, variant);
    QSignalSpy result(m_dispatcher, &CClientDispatcher::signalAutorizationResult);
    SProject p;
    if (variant == 0) {
        deliver(OXTServer::createLoginRefusedMessage());
    } else {
        // Built by hand because createLoginAcceptedMessage() takes a settings object as its last
        // argument and so cannot produce these two shapes.
        auto *message = new COXTMessage(3, 1);
        message->appendObject(buildCurrentAccount(QUuid()));
        message->appendObject(buildAccounts(p));
        message->appendObject(buildSystem(p));
        // Variant 1 puts a system in the fourth place; variant 2 stops after three objects.
        if (variant == 1)
            message->appendObject(COXTSystem::createDefault());
        deliver(message);
    }
    // A message with three objects is not taken as an answer at all and raises no signal, while
    // the refusal and the wrong fourth object each report false once. None of the three leaves a
    // mirror or an account behind.
    QCOMPARE(result.count(), variant == 2 ? 0 : 1);
    if (variant != 2)
        QCOMPARE(result.first().first().toBool(), false);
    QVERIFY(!mirror());
    QVERIFY(!CInteractionAccountRegistry::instance()->contains(m_interaction));
}

// Freeing a conversation removes its mirror, its objects and its account from the shared
// registries, but not its lock: the same pointer is found before and after. Code that fetched the
// lock earlier can thus still use it until removeLock() takes it out.
void tst_ClientDispatcher::freeingKeepsTheLock()
{
    login();
    QReadWriteLock *lock = CClientSharedDataStorageHolder::instance()->lock(m_interaction);
    QVERIFY(lock);
    m_dispatcher->slotFreeRelatedObjects(m_interaction);
    QVERIFY(!mirror());
    QCOMPARE(CClientSharedDataStorageHolder::instance()->lock(m_interaction), lock);
    QVERIFY(!CObjectRegistry::instance()->object(m_p.device));
    QVERIFY(!CInteractionAccountRegistry::instance()->contains(m_interaction));
}

void tst_ClientDispatcher::unknownCodesAreIgnored_data()
{
    QTest::addColumn<int>("code");
    // Codes on which the dispatcher must do nothing. Each becomes a row of its own and so meets a
    // freshly built mirror.
    for (int code : {0, 1, 5, 29, 100})
        QTest::newRow(qPrintable(QString::number(code))) << code;
}

void tst_ClientDispatcher::unknownCodesAreIgnored()
{
    QFETCH(int, code);
    login();
    QSignalSpy any(m_dispatcher, &CClientDispatcher::signalAddedDevice);
    auto *message = new COXTMessage(code, 1);
    // The device is bait: if one of these codes were handled as an added device, the count would
    // rise from the fixture's 2 or signalAddedDevice would fire.
    message->appendObject(new COXTDevice);
    deliver(message);
    QCOMPARE(system()->deviceHolder()->devices().count(), 2);
    QCOMPARE(any.count(), 0);
}

// ------------------------------------------------------------ change records

void tst_ClientDispatcher::changeRecordsSkipAbsentCodes()
{
    login();
    QSignalSpy changed(m_dispatcher, &CClientDispatcher::signalChangedOXTObject);
    COXTMessage *message = createChangeMessage(0, OperationEditDirectories);
    // In a change record for a geo object, property 24 is the name and 28 the code. The first
    // record renames freeWell and is applied as usual.
    message->appendObject(new COXTChangeInfo(m_p.freeWell, COXTGeoObject::ClassID, 24, QStringLiteral("Renamed")));
    // "0" is on the list of codes that mean "no well", so this record alone is skipped; the
    // records before and after it in the same message still take effect.
    message->appendObject(new COXTChangeInfo(m_p.freeWell, COXTGeoObject::ClassID, 28, QStringLiteral("0"),
                                             QVariant::fromValue<quint8>(2)));
    message->appendObject(new COXTChangeInfo(m_p.fieldWell, COXTGeoObject::ClassID, 28, QStringLiteral("77"),
                                             QVariant::fromValue<quint8>(2)));
    deliver(message);
    const COXTWell *freeWell = geo()->wells().value(m_p.freeWell);
    QCOMPARE(freeWell->name(), QStringLiteral("Renamed"));
    QCOMPARE(freeWell->code(), QStringLiteral("6"));
    // fieldWell hangs below a field, so it is looked up with findWell(), which searches there too.
    QCOMPARE(geo()->findWell(m_p.fieldWell)->code(), QStringLiteral("77"));
    // Three records give two signals. Argument 0 is the object, 2 the property and 4 the value
    // before the change: "W3" for the renamed well and "3" for the well whose code became "77".
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).toUuid(), m_p.freeWell);
    QCOMPARE(changed.at(0).at(2).toUInt(), 24u);
    QCOMPARE(changed.at(0).at(4).toString(), QStringLiteral("W3"));
    QCOMPARE(changed.at(1).at(0).toUuid(), m_p.fieldWell);
    QCOMPARE(changed.at(1).at(4).toString(), QStringLiteral("3"));
}

void tst_ClientDispatcher::changeRecordsReportLiveTargetsOnly()
{
    login();
    QSignalSpy changed(m_dispatcher, &CClientDispatcher::signalChangedOXTObject);
    COXTMessage *message = createChangeMessage(0, OperationEditDirectories);
    message->appendObject(new COXTChangeInfo(m_p.brigade, COXTBrigade::ClassID, 24, QStringLiteral("A")));
    // No object has this GUID. The record must be passed over in silence without stopping the one
    // after it.
    message->appendObject(new COXTChangeInfo(QUuid::createUuid(), COXTBrigade::ClassID, 24, QStringLiteral("B")));
    message->appendObject(new COXTChangeInfo(m_p.field, COXTGeoObject::ClassID, 24, QStringLiteral("C")));
    deliver(message);
    // The signals follow the order of the records, with the unknown target simply left out.
    QCOMPARE(guids(changed), (QList<QUuid>{m_p.brigade, m_p.field}));
    QCOMPARE(changed.at(1).at(4).toString(), QStringLiteral("North"));
}

// 2000 change records, one a message, as live values come, renaming wells
// of a mirror of that many wells in turn; the time they take.
qint64 tst_ClientDispatcher::renameTime(int wellCount)
{
    // Project, conversation and dispatcher are all local, so two timed runs affect neither each
    // other nor the fixture in m_p.
    SProject project;
    COXTSystem *system = buildSystem(project);
    QList<QUuid> wells;
    for (int i = 0; i < wellCount; ++i) {
        // These wells come on top of the fixture's own. Their GUIDs are noted before the message
        // is deleted, since the records address the wells by them.
        auto *well = named<COXTWell>(QStringLiteral("W%1").arg(i), QString::number(1000 + i));
        wells.append(well->objectGuid());
        system->geoObjectsHolder()->insertWell(well);
    }
    COXTMessage *login = OXTServer::createLoginAcceptedMessage(buildCurrentAccount(QUuid()), buildAccounts(project),
                                                               system, new COXTServerSettings);
    const QUuid interaction = QUuid::createUuid();
    CClientDispatcher dispatcher;
    dispatcher.slotReceivedCommand(interaction, objectToJson(login));
    delete login;
    // Started after the login, so building and loading the project is not counted. Making and
    // serializing each small change message is counted, but that cost does not depend on the size
    // of the project.
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 2000; ++i) {
        COXTMessage *message = createChangeMessage(0, OperationEditDirectories);
        // The index wraps around: with 200 wells each one is renamed ten times, with 20000 only
        // the first 2000 are touched. The number of records is the same in both cases, which keeps
        // the times comparable.
        message->appendObject(
            new COXTChangeInfo(wells.at(i % wellCount), COXTGeoObject::ClassID, 24, QStringLiteral("R%1").arg(i)));
        dispatcher.slotReceivedCommand(interaction, objectToJson(message));
        delete message;
    }
    const qint64 elapsed = timer.elapsed();
    CClientSharedDataStorage *storage = CClientSharedDataStorageHolder::instance()->storage(interaction);
    // Checks the last record, i = 1999, which goes to well 199 of 200 or to well 1999 of 20000 and
    // must have left the name "R1999". This has to be read before the mirror is freed below.
    const bool renamed = storage && storage->system()->geoObjectsHolder()->wells().value(wells.at(1999 % wellCount))
                         && storage->system()->geoObjectsHolder()->wells().value(wells.at(1999 % wellCount))->name()
                                == QStringLiteral("R1999");
    dispatcher.slotFreeRelatedObjects(interaction);
    delete CClientSharedDataStorageHolder::instance()->removeLock(interaction);
    // A negative time tells the caller that the last rename never reached the mirror, so a run
    // that was fast only because it did nothing cannot pass.
    return renamed ? elapsed : -1;
}

// A change record finds its object without a walk of the project: in a
// mirror a hundred times larger, the records cost about the same. Objects
// added or removed in between are found or not.
void tst_ClientDispatcher::changeRecordsFindTheirObjectsByGuid()
{
    const qint64 small = renameTime(200);
    const qint64 large = renameTime(20000);
    qInfo("2000 change records: %lld ms in a project of 200 wells, %lld ms in one of 20000", small, large);
    QVERIFY(small >= 0 && large >= 0);
    // The limit is generous but far below linear growth. If the small project takes 50 ms, the
    // large one may take up to 400 ms, whereas a walk through a hundred times more wells would
    // head for 5000 ms. The fixed 200 ms absorbs jitter when the small time is close to zero.
    QVERIFY2(large < 4 * small + 200, qPrintable(QStringLiteral("%1 ms against %2 ms").arg(large).arg(small)));

    login();
    QSignalSpy changed(m_dispatcher, &CClientDispatcher::signalChangedOXTObject);
    // The name is property 24 of a geo object, 36 of a subdivision.
    auto rename = [this](const QUuid &guid, int classId, const QString &name) {
        COXTMessage *message = createChangeMessage(0, OperationEditDirectories);
        const int offset = classId == COXTSubdivision::ClassID ? 36 : 24;
        message->appendObject(new COXTChangeInfo(guid, classId, offset, name));
        deliver(message);
    };
    // Done before anything is added or removed, so that a lookup prepared at the first record
    // would be out of date for the steps that follow.
    rename(m_p.fieldWell, COXTGeoObject::ClassID, QStringLiteral("Before"));
    auto *subdivision = new COXTSubdivision;
    const QUuid added = subdivision->objectGuid();
    // Adds an object after that first lookup; the rename that comes next must already find it.
    deliver(createAddSubdivisionMessage(subdivision, m_p.child));
    rename(added, COXTSubdivision::ClassID, QStringLiteral("Added"));
    QVERIFY(stuff()->findSubdivision(added));
    QCOMPARE(stuff()->findSubdivision(added)->name(), QStringLiteral("Added"));
    // The null GUID says that the well has no holder, which is true of freeWell. Its removal must
    // also take it out of the registry.
    deliver(createRemoveWellMessage(m_p.freeWell, QUuid(), 5));
    QVERIFY(!CObjectRegistry::instance()->object(m_p.freeWell));
    // Drops the signals of the renames so far, so that only the last two records count.
    changed.clear();
    rename(m_p.freeWell, COXTGeoObject::ClassID, QStringLiteral("Gone"));
    rename(m_p.fieldWell, COXTGeoObject::ClassID, QStringLiteral("After"));
    // The removed well yields no signal, while the well renamed at the start is still found after
    // an addition and a removal.
    QCOMPARE(guids(changed), QList<QUuid>{m_p.fieldWell});
    QCOMPARE(geo()->findWell(m_p.fieldWell)->name(), QStringLiteral("After"));
}

// Two connections to one service ("localhost" and "127.0.0.1"): both
// mirrors hold objects of the same GUIDs, and a change record of one
// connection edits that connection's mirror alone.
void tst_ClientDispatcher::changeRecordsStayInTheirMirror()
{
    m_p = SProject();
    COXTMessage *loginMessage = OXTServer::createLoginAcceptedMessage(
        buildCurrentAccount(QUuid()), buildAccounts(m_p), buildSystem(m_p), new COXTServerSettings);
    // login() would build a new project with new GUIDs for each connection. Serializing once and
    // giving the same bytes to both dispatchers is what makes the GUIDs in the two mirrors
    // coincide.
    const QByteArray loginBytes = objectToJson(loginMessage);
    delete loginMessage;
    CClientDispatcher second;
    const QUuid secondInteraction = QUuid::createUuid();
    m_dispatcher->slotReceivedCommand(m_interaction, loginBytes);
    second.slotReceivedCommand(secondInteraction, loginBytes);
    CClientSharedDataStorage *otherMirror = CClientSharedDataStorageHolder::instance()->storage(secondInteraction);
    QVERIFY(mirror() && otherMirror && otherMirror != mirror());
    auto wellOf = [this](CClientSharedDataStorage *storage) {
        return storage->system()->geoObjectsHolder()->wells().value(m_p.freeWell);
    };
    // Two separate objects share one GUID, so the GUID alone cannot decide which is meant; the
    // conversation the record came through has to.
    QVERIFY(wellOf(mirror()) != wellOf(otherMirror));
    const QString before = wellOf(mirror())->name();

    auto rename = [&](CClientDispatcher *dispatcher, const QUuid &interaction, const QString &name) {
        COXTMessage *message = createChangeMessage(0, OperationEditDirectories);
        message->appendObject(new COXTChangeInfo(m_p.freeWell, COXTGeoObject::ClassID, 24, name));
        const QByteArray bytes = objectToJson(message);
        delete message;
        dispatcher->slotReceivedCommand(interaction, bytes);
    };
    // Renames in the mirror created last and then in the one created first, checking the other
    // mirror each time. A lookup that favoured either the newest or the oldest object would fail
    // one of the two.
    rename(&second, secondInteraction, QStringLiteral("Second"));
    QCOMPARE(wellOf(otherMirror)->name(), QStringLiteral("Second"));
    QCOMPARE(wellOf(mirror())->name(), before);
    rename(m_dispatcher, m_interaction, QStringLiteral("First"));
    QCOMPARE(wellOf(mirror())->name(), QStringLiteral("First"));
    QCOMPARE(wellOf(otherMirror)->name(), QStringLiteral("Second"));

    // cleanup() knows only m_interaction, so the mirror and the lock of the second conversation
    // have to be released here, in the same order.
    second.slotFreeRelatedObjects(secondInteraction);
    delete CClientSharedDataStorageHolder::instance()->removeLock(secondInteraction);
}

// ------------------------------------------------------------ devices

void tst_ClientDispatcher::addedDevice_data()
{
    QTest::addColumn<bool>("knownSubdivision");
    QTest::newRow("subdivision in the tree") << true;
    QTest::newRow("subdivision unknown") << false;
}

void tst_ClientDispatcher::addedDevice()
{
    QFETCH(bool, knownSubdivision);
    login();
    QSignalSpy added(m_dispatcher, &CClientDispatcher::signalAddedDevice);
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model7);
    // grandChild lies two levels below top, so the accepted row also shows that the whole tree is
    // searched and not only its upper level.
    device->setSubDivisionGuid(knownSubdivision ? m_p.grandChild : QUuid::createUuid());
    device->afterDeserialize();
    const QUuid guid = device->objectGuid();
    deliver(createAddDeviceMessage(device));
    // A device of an unknown subdivision is neither stored nor announced.
    QCOMPARE(bool(system()->device(guid)), knownSubdivision);
    QCOMPARE(guids(added), knownSubdivision ? QList<QUuid>{guid} : QList<QUuid>());
}

void tst_ClientDispatcher::interviewState_data()
{
    QTest::addColumn<bool>("active");
    QTest::newRow("on") << true;
    QTest::newRow("off clears Available") << false;
}

void tst_ClientDispatcher::interviewState()
{
    QFETCH(bool, active);
    login();
    QSignalSpy changed(m_dispatcher, &CClientDispatcher::signalChangedInterviewState);
    // The message edits this object in place, so the pointer remains good for the checks after it.
    COXTBaseInterviewInfo *interview = system()->device(m_p.device)->interviewInfo();
    interview->setAvailable(true);
    // Starts from the opposite value, so that the message has something to change in both rows.
    interview->setActive(!active);
    deliver(createSetDeviceInterviewMessage(m_p.device, active));
    QCOMPARE(interview->active(), active);
    // Available was true beforehand. Switching the interview on leaves it true and switching it
    // off clears it, so in both rows it ends up equal to active.
    QCOMPARE(interview->available(), active);
    // An unknown device is ignored: the spy still holds only the signal for the fixture's device.
    deliver(createSetDeviceInterviewMessage(QUuid::createUuid(), active));
    QCOMPARE(guids(changed), QList<QUuid>{m_p.device});
}

void tst_ClientDispatcher::deletedDevicesSkipNullGuids()
{
    login();
    QSignalSpy deleted(m_dispatcher, &CClientDispatcher::signalDeletedDevice);
    // Four GUIDs go out, two of them with no device behind them: a null one and a random one.
    // These are skipped, and the list is still worked through to its end, so the last device is
    // deleted too.
    deliver(createDeleteDeviceMessage({m_p.device, QUuid(), QUuid::createUuid(), m_p.video}));
    QCOMPARE(guids(deleted), (QList<QUuid>{m_p.device, m_p.video}));
    QVERIFY(system()->deviceHolder()->devices().isEmpty());
    QVERIFY(!CObjectRegistry::instance()->object(m_p.device));
}

void tst_ClientDispatcher::channelList()
{
    login();
    QSignalSpy changed(m_dispatcher, &CClientDispatcher::signalChangedChannelHolder);
    COXTChannelHolder *holder = system()->device(m_p.device)->deviceState()->channelHolder();
    auto *first = new COXTKVT80Model14Channel;
    auto *second = new COXTKVT80Model14Channel;
    const QUuid a = first->objectGuid();
    const QUuid b = second->objectGuid();
    // After the device come the channels to remove, then the order of positions, then the channel
    // objects. Position equals the index in the order list, giving 0 for a and 1 for b.
    deliver(createChannelsChangedMessage(m_p.device, {}, {a, b}, QList<COXTBaseChannel *>{first, second}));
    QCOMPARE(holder->channels().keys().count(), 2);
    QCOMPARE(holder->channelsPositions(), (QMap<int, QUuid>{{0, a}, {1, b}}));
    // n = 0 and m = 0: channels replaced from the objects, positions emptied.
    auto *replaced = new COXTKVT80Model14Channel;
    // With the GUID of an existing channel the object takes that channel's place and does not
    // become a third one.
    replaced->setObjectGuid(a);
    replaced->setName(QStringLiteral("Pressure"));
    auto *message = createChannelsChangedMessage(m_p.device, {}, {}, QList<COXTBaseChannel *>{replaced});
    deliver(message);
    QCOMPARE(holder->channel(a)->name(), QStringLiteral("Pressure"));
    QVERIFY(holder->channelsPositions().isEmpty());
    // Removes a and lists only b in the order. b is kept from the first message although no object
    // is sent for it, and it now takes position 0 instead of 1.
    deliver(createChannelsChangedMessage(m_p.device, {a}, {b}, QList<COXTBaseChannel *>{}));
    QCOMPARE(holder->channels().keys(), QList<QUuid>{b});
    QCOMPARE(holder->channelsPositions(), (QMap<int, QUuid>{{0, b}}));
    QCOMPARE(changed.count(), 3);
}

void tst_ClientDispatcher::cameraList()
{
    login();
    QSignalSpy changed(m_dispatcher, &CClientDispatcher::signalChangedCameraHolder);
    auto *state = objectCast<COXTBaseVideoregState>(system()->device(m_p.video)->deviceState());
    QVERIFY(state && state->cameraHolder());
    auto *camera = new COXTBaseCameraInfo;
    const QUuid guid = camera->objectGuid();
    // Same scheme as for channels but without an order list: first the GUIDs to remove, then the
    // camera objects to add.
    deliver(createCamerasChangedMessage(m_p.video, {}, QList<COXTBaseCameraInfo *>{camera}));
    QVERIFY(state->cameraHolder()->camera(guid));
    deliver(createCamerasChangedMessage(m_p.video, {guid}, QList<COXTBaseCameraInfo *>{}));
    QVERIFY(state->cameraHolder()->cameraList().isEmpty());
    // A KVT-80 device has no cameras: nothing changes, nothing is announced.
    deliver(createCamerasChangedMessage(m_p.device, {}, QList<COXTBaseCameraInfo *>{new COXTBaseCameraInfo}));
    // Two signals, one for the added and one for the removed camera. The message to the KVT-80
    // device adds none.
    QCOMPARE(guids(changed), (QList<QUuid>{m_p.video, m_p.video}));
}

// ------------------------------------------------------------ directory

void tst_ClientDispatcher::addedSubdivision_data()
{
    QTest::addColumn<bool>("boundAccount");
    QTest::addColumn<int>("parent");   // 0 none, 1 the child, 2 unknown
    QTest::addColumn<bool>("added");
    // An account bound to a subdivision may add below it but not beside it at the top level. An
    // unknown parent is refused whatever the account.
    QTest::newRow("top level, free account") << false << 0 << true;
    QTest::newRow("top level, bound account") << true << 0 << false;
    QTest::newRow("under a subdivision") << true << 1 << true;
    QTest::newRow("under an unknown parent") << false << 2 << false;
}

void tst_ClientDispatcher::addedSubdivision()
{
    QFETCH(bool, boundAccount);
    QFETCH(int, parent);
    QFETCH(bool, added);
    login(boundAccount ? QUuid::createUuid() : QUuid());
    // m_p.top is known only once login() has built the project, so the account bound to it is
    // entered in the registry afterwards, replacing the one that came with the login.
    if (boundAccount)
        CInteractionAccountRegistry::instance()->insert(m_interaction, buildCurrentAccount(m_p.top));
    QSignalSpy spy(m_dispatcher, &CClientDispatcher::signalAddedSubdivision);
    auto *subdivision = new COXTSubdivision;
    const QUuid guid = subdivision->objectGuid();
    const QUuid parentGuid = parent == 0 ? QUuid() : parent == 1 ? m_p.child : QUuid::createUuid();
    deliver(createAddSubdivisionMessage(subdivision, parentGuid));
    QCOMPARE(bool(stuff()->findSubdivision(guid)), added);
    QCOMPARE(spy.count(), added ? 1 : 0);
    // Argument 1 is the parent, null for a subdivision added at the top level.
    if (added)
        QCOMPARE(spy.first().at(1).toUuid(), parentGuid);
    // Tree and registry must agree: an accepted subdivision can be found by GUID, and a refused
    // one leaves no trace.
    QVERIFY(!added || CObjectRegistry::instance()->object(guid));
    QVERIFY(added || !CObjectRegistry::instance()->object(guid));
}

void tst_ClientDispatcher::removedSubdivision_data()
{
    QTest::addColumn<bool>("ownSubdivision");
    QTest::addColumn<bool>("removed");
    QTest::newRow("another top subdivision") << false << true;
    QTest::newRow("the account's own") << true << false;
}

void tst_ClientDispatcher::removedSubdivision()
{
    QFETCH(bool, ownSubdivision);
    QFETCH(bool, removed);
    login();
    // Makes top the account's own subdivision, which must not be removed from under it.
    if (ownSubdivision)
        CInteractionAccountRegistry::instance()->insert(m_interaction, buildCurrentAccount(m_p.top));
    QSignalSpy spy(m_dispatcher, &CClientDispatcher::signalRemovedSubdivision);
    // A null parent means that the subdivision is at the top level.
    deliver(createRemoveSubdivisionMessage(m_p.top, QUuid()));
    QCOMPARE(!stuff()->findSubdivision(m_p.top), removed);
    // Removing top takes its whole branch along, down to grandChild, so the registry holds no
    // leftovers.
    QCOMPARE(!CObjectRegistry::instance()->object(m_p.grandChild), removed);
    QCOMPARE(spy.count(), removed ? 1 : 0);
    // Under its parent.
    deliver(createRemoveSubdivisionMessage(m_p.grandChild, m_p.child));
    // True in both rows, for different reasons: in the first grandChild went together with top, in
    // the second this message removes it from the child that stayed.
    QVERIFY(!stuff()->findSubdivision(m_p.grandChild));
}

void tst_ClientDispatcher::movedSubdivision_data()
{
    QTest::addColumn<int>("target");   // 0 top level, 1 its own descendant
    QTest::addColumn<int>("removals");
    QTest::addColumn<int>("additions");
    // A completed move is reported as one removal and one addition.
    QTest::newRow("to the top level") << 0 << 1 << 1;
    // grandChild leaves the tree together with child, so the new parent can no longer be found:
    // the removal is reported and no addition follows.
    QTest::newRow("under its own descendant") << 1 << 1 << 0;
}

void tst_ClientDispatcher::movedSubdivision()
{
    QFETCH(int, target);
    QFETCH(int, removals);
    QFETCH(int, additions);
    login();
    QSignalSpy removed(m_dispatcher, &CClientDispatcher::signalRemovedSubdivision);
    QSignalSpy added(m_dispatcher, &CClientDispatcher::signalAddedSubdivision);
    const QUuid newParent = target == 0 ? QUuid() : m_p.grandChild;
    deliver(createMoveSubdivisionMessage(m_p.child, m_p.top, newParent));
    QCOMPARE(removed.count(), removals);
    QCOMPARE(added.count(), additions);
    // child is at the top level only in the first row, while its former parent has lost it in
    // both.
    QCOMPARE(bool(stuff()->subdivisions().value(m_p.child)), target == 0);
    QVERIFY(!stuff()->findSubdivision(m_p.top)->subdivisions().contains(m_p.child));
    // Nothing where the subdivision is not.
    deliver(createMoveSubdivisionMessage(m_p.child, m_p.top, QUuid()));
    // top no longer holds child after the first message, so repeating the move raises no signal in
    // either row.
    QCOMPARE(removed.count(), removals);
}

void tst_ClientDispatcher::brigadesAndWorks()
{
    login();
    QSignalSpy addedBrigade(m_dispatcher, &CClientDispatcher::signalAddedBrigade);
    QSignalSpy removedBrigade(m_dispatcher, &CClientDispatcher::signalRemovedBrigade);
    QSignalSpy addedWork(m_dispatcher, &CClientDispatcher::signalAddedWork);
    QSignalSpy removedWork(m_dispatcher, &CClientDispatcher::signalRemovedWork);
    auto *brigade = named<COXTBrigade>(QStringLiteral("Night"), QStringLiteral("44"));
    const QUuid brigadeGuid = brigade->objectGuid();
    deliver(createAddBrigadeMessage(brigade, m_p.child));
    QVERIFY(stuff()->findSubdivision(m_p.child)->brigades().contains(brigadeGuid));
    // A brigade always needs a subdivision; with a null one it is dropped, and the count stays at
    // 1.
    deliver(createAddBrigadeMessage(named<COXTBrigade>(QString(), QString()), QUuid()));
    QCOMPARE(addedBrigade.count(), 1);
    deliver(createRemoveBrigadeMessage(m_p.brigade, m_p.top));
    QCOMPARE(removedBrigade.count(), 1);
    // The removal signal carries the code, because a receiver can no longer look up the removed
    // object.
    QCOMPARE(removedBrigade.first().at(2).toString(), QStringLiteral("12"));

    auto *work = named<COXTWork>(QStringLiteral("Drilling"), QStringLiteral("9"));
    const QUuid workGuid = work->objectGuid();
    deliver(createAddWorkMessage(work, m_p.top));
    QVERIFY(stuff()->findSubdivision(m_p.top)->works().contains(workGuid));
    // The work exists but belongs to top. Naming the wrong holder must remove nothing, and the
    // next message with the right holder succeeds.
    deliver(createRemoveWorkMessage(workGuid, m_p.child));
    QCOMPARE(removedWork.count(), 0);
    deliver(createRemoveWorkMessage(workGuid, m_p.top));
    QCOMPARE(addedWork.count(), 1);
    QCOMPARE(removedWork.count(), 1);
    QCOMPARE(removedWork.first().at(2).toString(), QStringLiteral("9"));
}

// ------------------------------------------------------------ geo objects

void tst_ClientDispatcher::geoObjects()
{
    login();
    QSignalSpy addedField(m_dispatcher, &CClientDispatcher::signalAddedField);
    QSignalSpy addedCluster(m_dispatcher, &CClientDispatcher::signalAddedCluster);
    QSignalSpy addedWell(m_dispatcher, &CClientDispatcher::signalAddedWell);
    QSignalSpy removedField(m_dispatcher, &CClientDispatcher::signalRemovedField);
    QSignalSpy removedCluster(m_dispatcher, &CClientDispatcher::signalRemovedCluster);

    auto *field = named<COXTField>(QStringLiteral("South"), QStringLiteral("8"));
    const QUuid fieldGuid = field->objectGuid();
    deliver(createAddFieldMessage(field));
    QVERIFY(geo()->findField(fieldGuid));

    auto *cluster = named<COXTCluster>(QStringLiteral("Pad C"), QStringLiteral("9"));
    const QUuid clusterGuid = cluster->objectGuid();
    deliver(createAddClusterMessage(cluster, fieldGuid));
    QVERIFY(geo()->findField(fieldGuid)->findCluster(clusterGuid));
    // No field has this GUID, so the cluster is dropped; the comparison at the end finds only the
    // first cluster announced.
    deliver(createAddClusterMessage(named<COXTCluster>(QString(), QString()), QUuid::createUuid()));

    // A well whose code means "no well" never enters the mirror.
    deliver(createAddWellMessage(named<COXTWell>(QStringLiteral("none"), QStringLiteral("0")), QUuid(), 0));
    auto *well = named<COXTWell>(QStringLiteral("W9"), QStringLiteral("10"));
    const QUuid wellGuid = well->objectGuid();
    // The last argument is the kind of the holder, where 1 stands for a cluster and 0 for a field.
    deliver(createAddWellMessage(well, clusterGuid, 1));
    QVERIFY(geo()->findCluster(clusterGuid)->findWell(wellGuid));
    // The holder exists, but 7 is no known kind, so the well is refused.
    deliver(createAddWellMessage(named<COXTWell>(QString(), QStringLiteral("11")), fieldGuid, 7));
    QCOMPARE(guids(addedWell), QList<QUuid>{wellGuid});
    QCOMPARE(addedWell.first().at(1).toUuid(), clusterGuid);

    // A null field asks for a cluster that belongs to none. This one lies in a field, so nothing
    // is removed until the field is named.
    deliver(createRemoveClusterMessage(clusterGuid, QUuid()));
    QCOMPARE(removedCluster.count(), 0);
    deliver(createRemoveClusterMessage(clusterGuid, fieldGuid));
    QCOMPARE(removedCluster.count(), 1);
    QCOMPARE(removedCluster.first().at(1).toString(), QStringLiteral("9"));
    // The well went with its cluster, without a message of its own.
    QVERIFY(!CObjectRegistry::instance()->object(wellGuid));
    deliver(createRemoveFieldMessage(fieldGuid));
    QCOMPARE(removedField.count(), 1);
    QCOMPARE(removedField.first().at(1).toString(), QStringLiteral("8"));
    QCOMPARE(guids(addedField), QList<QUuid>{fieldGuid});
    QCOMPARE(guids(addedCluster), QList<QUuid>{clusterGuid});
}

void tst_ClientDispatcher::removedWell_data()
{
    QTest::addColumn<int>("which");   // 0 free, 1 field's, 2 field cluster's, 3 wrong kind
    QTest::addColumn<bool>("removed");
    QTest::newRow("free well") << 0 << true;
    QTest::newRow("well of a field") << 1 << true;
    QTest::newRow("well of a field's cluster") << 2 << true;
    QTest::newRow("holder kind 5") << 3 << false;
}

void tst_ClientDispatcher::removedWell()
{
    QFETCH(int, which);
    QFETCH(bool, removed);
    login();
    QSignalSpy spy(m_dispatcher, &CClientDispatcher::signalRemovedWell);
    // Row 3 falls through to clusterWell and its real holder, so only the kind is wrong there and
    // the refusal cannot be put down to a GUID that does not exist.
    const QUuid well = which == 0 ? m_p.freeWell : which == 1 ? m_p.fieldWell : m_p.clusterWell;
    const QUuid holder = which == 0 ? QUuid() : which == 1 ? m_p.field : m_p.fieldCluster;
    // Holder kind 0 is a field and 1 a cluster. Rows 0 and 3 both send 5: a free well with a null
    // holder is removed all the same, a well in a cluster is not.
    const quint8 kind = which == 1 ? 0 : which == 2 ? 1 : 5;
    deliver(createRemoveWellMessage(well, holder, kind));
    QCOMPARE(!CObjectRegistry::instance()->object(well), removed);
    QCOMPARE(spy.count(), removed ? 1 : 0);
    // Without an emission there are no arguments to look at.
    if (!removed)
        return;
    // The signal names the field as well as the cluster. For clusterWell the message gave only the
    // cluster, so the dispatcher has to supply the enclosing field itself.
    const QUuid expectedField = which == 0 ? QUuid() : m_p.field;
    const QUuid expectedCluster = which == 2 ? m_p.fieldCluster : QUuid();
    QCOMPARE(spy.first().at(2).toUuid(), expectedField);
    QCOMPARE(spy.first().at(3).toUuid(), expectedCluster);
}

void tst_ClientDispatcher::coordinates_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("found");
    QTest::newRow("field") << 0 << true;
    QTest::newRow("cluster") << 1 << true;
    QTest::newRow("well") << 2 << true;
    QTest::newRow("kind 3") << 3 << false;
}

void tst_ClientDispatcher::coordinates()
{
    QFETCH(int, kind);
    QFETCH(bool, found);
    login();
    QSignalSpy spy(m_dispatcher, &CClientDispatcher::signalEditedCoordinatesOfGeoObject);
    // Kind 3 is paired with clusterWell, which exists, so it is the kind alone that makes the
    // message fail.
    const QUuid guid = kind == 0 ? m_p.field : kind == 1 ? m_p.freeCluster : m_p.clusterWell;
    const QList<QPointF> points{{1.5, 2.5}, {3, 4}};
    deliver(createSetGeoObjectCoordinatesMessage(guid, points, quint8(kind)));
    QCOMPARE(spy.count(), found ? 1 : 0);
    // The plain cast relies on each GUID used here belonging to a geo object.
    auto *object = static_cast<COXTGeoObject *>(CObjectRegistry::instance()->object(guid));
    // After a refused message the list of points is still empty, as the fixture left it.
    QCOMPARE(object->coordinates(), found ? points : QList<QPointF>());
}

void tst_ClientDispatcher::codesIndicatingAbsence()
{
    login();
    QSignalSpy spy(m_dispatcher, &CClientDispatcher::signalSettedCodesIndicatingAbsenceOfGeoObject);
    // Read before the first change, because the signal has to report this list as the former one.
    const QStringList defaults = geo()->codesIndicatingAbsenceOfCluster();
    // A code that names an existing cluster is no code of absence.
    deliver(createSetCodesIndicatingAbsenceMessage(KVT80CodeCluster, {QStringLiteral("X"), QStringLiteral(" Pad A")}));
    // The match is made by name, ignores surrounding blanks and includes clusters inside a field:
    // " Pad A" meets fieldCluster and is dropped, which leaves "X".
    QCOMPARE(geo()->codesIndicatingAbsenceOfCluster(), QStringList{QStringLiteral("X")});
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(0).value<EKVT80CodeType>(), KVT80CodeCluster);
    QCOMPARE(spy.first().at(1).toStringList(), defaults);
    deliver(createSetCodesIndicatingAbsenceMessage(KVT80CodeCluster, {QStringLiteral("X"), QStringLiteral("Pad B")}));
    // "Pad B" is the name of freeCluster and drops out, leaving the same list that is already set,
    // so no signal is sent.
    QCOMPARE(spy.count(), 1);
    // Brigade codes are not among the lists kept here, so the message changes and reports nothing.
    deliver(createSetCodesIndicatingAbsenceMessage(KVT80CodeBrigade, {QStringLiteral("1")}));
    QCOMPARE(spy.count(), 1);
    // The trailing blank does not hide the match with "W2", a well inside a cluster of a field, so
    // only "-" is taken over.
    deliver(createSetCodesIndicatingAbsenceMessage(KVT80CodeWell, {QStringLiteral("-"), QStringLiteral("W2 ")}));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(geo()->codesIndicatingAbsenceOfWell(), QStringList{QStringLiteral("-")});
    QCOMPARE(spy.last().at(1).toStringList(), QStringList{QStringLiteral("0")});
}

// ------------------------------------------------------------ candidates and users

void tst_ClientDispatcher::candidates()
{
    login();
    QSignalSpy added(m_dispatcher, &CClientDispatcher::signalAddedKvt80DeviceCandidate);
    QSignalSpy removed(m_dispatcher, &CClientDispatcher::signalRemovedKvt80DeviceCandidate);
    const QUuid instrument = QUuid::createUuid();
    for (int i = 0; i < 2; ++i) {
        auto *candidate = new COXTKVT80DeviceCandidate;
        // Both rounds use the same conversation but different addresses, 7 and then 8, so the
        // address shows which report was kept.
        candidate->setIntercationGuid(instrument);
        candidate->setNewAddress(quint32(7 + i));
        deliver(OXTServer::createKvt80DeviceCandidateAddedMessage(candidate));
    }
    // One candidate per instrument conversation: the later report wins.
    const auto held = system()->deviceHolder()->kvt80DeviceCandidates();
    QCOMPARE(held.count(), 1);
    QCOMPARE(held.firstKey(), instrument);
    QCOMPARE(held.first()->newAddress(), 8u);
    QCOMPARE(system()->deviceHolder()->deviceCandidate(instrument), held.first());
    // Each report is announced, even though the second only replaces the first.
    QCOMPARE(guids(added), (QList<QUuid>{instrument, instrument}));
    // Removing an unknown candidate gives no signal and leaves the real one for the next message.
    deliver(OXTServer::createKvt80DeviceCandidateRemovedMessage(QUuid::createUuid()));
    deliver(OXTServer::createKvt80DeviceCandidateRemovedMessage(instrument));
    QVERIFY(system()->deviceHolder()->kvt80DeviceCandidates().isEmpty());
    QCOMPARE(guids(removed), QList<QUuid>{instrument});
}

void tst_ClientDispatcher::users()
{
    login();
    QSignalSpy added(m_dispatcher, &CClientDispatcher::signalAddedUser);
    QSignalSpy removed(m_dispatcher, &CClientDispatcher::signalRemovedUser);
    auto *inTree = new COXTAccount;
    // A new user is accepted if its subdivision is somewhere in the mirrored tree, here two levels
    // below top; the one with a random subdivision is dropped.
    inTree->setSubdivisionGuid(m_p.grandChild);
    auto *outside = new COXTAccount;
    outside->setSubdivisionGuid(QUuid::createUuid());
    const QUuid inTreeGuid = inTree->objectGuid();
    deliver(createAddUserMessage(inTree));
    deliver(createAddUserMessage(outside));
    QCOMPARE(guids(added), QList<QUuid>{inTreeGuid});
    QVERIFY(mirror()->accountHolder()->userDefinedAccounts().contains(inTreeGuid));
    deliver(createRemoveUserMessage(m_p.user));
    // There is no such user, so only the removal of the fixture's user is reported.
    deliver(createRemoveUserMessage(QUuid::createUuid()));
    QCOMPARE(guids(removed), QList<QUuid>{m_p.user});
}

void tst_ClientDispatcher::changedUser_data()
{
    QTest::addColumn<bool>("evenCount");
    QTest::newRow("account and two pairs") << false;
    QTest::newRow("even number of parameters") << true;
}

void tst_ClientDispatcher::changedUser()
{
    QFETCH(bool, evenCount);
    login();
    // The parameters are the account followed by pairs of operation and value: 1 + 2 * 2 = 5. A
    // complete message therefore has an odd number of them.
    COXTMessage *message = createChangeUserMessage(m_p.user, {{OperationAddDevice, true}, {OperationSetTime, true}});
    // A sixth parameter leaves a pair incomplete. The message must then be refused as a whole, not
    // applied up to the point where it breaks.
    if (evenCount)
        message->appendParameter(QVariant(true));
    deliver(message);
    const COXTAccessTable *table = mirror()->accountHolder()->account(m_p.user)->accessTable();
    QCOMPARE(table->value(OperationAddDevice), !evenCount);
    QCOMPARE(table->value(OperationSetTime), !evenCount);
    // This right is not mentioned in the message and keeps its initial value in both rows.
    QCOMPARE(table->value(OperationEditUsers), false);
}

// ------------------------------------------------------------ answers

void tst_ClientDispatcher::comPorts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("answered");
    QTest::newRow("two names") << 2 << QStringList{QStringLiteral("COM1"), QStringLiteral("/dev/ttyS1")} << true;
    QTest::newRow("none") << 0 << QStringList() << true;
    // The announced count and the number of names disagree, so the answer must be dropped and not
    // cut to two names.
    QTest::newRow("count 2, three names") << 2
                                          << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
                                          << false;
}

void tst_ClientDispatcher::comPorts()
{
    QFETCH(int, count);
    QFETCH(QStringList, names);
    QFETCH(bool, answered);
    QSignalSpy spy(m_dispatcher, &CClientDispatcher::signalGettedAvailableComPorts);
    const QUuid request = QUuid::createUuid();
    // Assembled by hand so that the count can differ from the names that follow. Parameter 0 is
    // the request, 1 the count, and the names come after.
    auto *message = new COXTMessage(6, 1);
    message->appendParameter(request);
    message->appendParameter(count);
    for (const QString &name : names)
        message->appendParameter(name);
    deliver(message);
    QCOMPARE(spy.count(), answered ? 1 : 0);
    // An empty list is a valid answer too: with count 0 the signal still arrives and carries no
    // names.
    if (answered) {
        QCOMPARE(spy.first().at(0).toStringList(), names);
        QCOMPARE(spy.first().at(1).toUuid(), request);
    }
}

void tst_ClientDispatcher::archiveCodes()
{
    QSignalSpy spy(m_dispatcher, &CClientDispatcher::signalGettedKvt80ArchiveCodesInfo);
    deliver(OXTServer::createArchiveCodesMessage(17, {}));
    // The brigade between the two infos has the wrong type. It is left out and the infos around it
    // are kept, so the list has two entries.
    deliver(OXTServer::createArchiveCodesMessage(18, {new COXTDBKVT80ArchiveCodesInfo, new COXTBrigade,
                                                      new COXTDBKVT80ArchiveCodesInfo}));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toUInt(), 17u);
    QVERIFY(spy.at(0).at(1).value<QList<COXTDBKVT80ArchiveCodesInfo *>>().isEmpty());
    const auto infos = spy.at(1).at(1).value<QList<COXTDBKVT80ArchiveCodesInfo *>>();
    QCOMPARE(infos.count(), 2);
    // The signal passes bare pointers, and whoever receives them has to delete them; the spy only
    // records them.
    qDeleteAll(infos);
}

void tst_ClientDispatcher::archiveChannels_data()
{
    QTest::addColumn<bool>("mediaThird");
    QTest::newRow("two channel infos and a media info") << true;
    QTest::newRow("third is no media info") << false;
}

void tst_ClientDispatcher::archiveChannels()
{
    QFETCH(bool, mediaThird);
    QSignalSpy spy(m_dispatcher, &CClientDispatcher::signalGettedKvt80ArchiveChannelsInfo);
    QSignalSpy exportSpy(m_dispatcher, &CClientDispatcher::signalGettedKvt80ArchiveChannelsInfoForExport);
    QSignalSpy eventsSpy(m_dispatcher, &CClientDispatcher::signalGettedKvt80ArchiveChannelsInfoForSelectEvents);
    // Both branches of the conditional need a common type, hence the cast to the base class. In
    // the second row a further channel info takes the place of the media info.
    COXTObject *third = mediaThird ? static_cast<COXTObject *>(new COXTMediaInfo) : new COXTDBKVT80ArchiveChannelsInfo;
    deliver(OXTServer::createArchiveChannelsMessage(5, new COXTDBKVT80ArchiveChannelsInfo,
                                                    new COXTDBKVT80ArchiveChannelsInfo, third));
    QCOMPARE(spy.count(), mediaThird ? 1 : 0);
    if (mediaThird) {
        QCOMPARE(spy.first().at(0).toUInt(), 5u);
        // As with the archive codes, the receiver owns the objects the signal delivers.
        delete spy.first().at(1).value<COXTDBKVT80ArchiveChannelsInfo *>();
        delete spy.first().at(2).value<COXTDBKVT80ArchiveChannelsInfo *>();
        delete spy.first().at(3).value<COXTMediaInfo *>();
    }
    deliver(OXTServer::createArchiveChannelsForExportMessage(6, new COXTDBKVT80ArchiveChannelsInfo));
    deliver(OXTServer::createArchiveChannelsForSelectEventsMessage(7, new COXTDBKVT80ArchiveChannelsInfo));
    // A media info where a channel info is expected: request 8 is not announced, so the count for
    // export stays at 1.
    deliver(OXTServer::createArchiveChannelsForExportMessage(8, new COXTMediaInfo));
    QCOMPARE(exportSpy.count(), 1);
    QCOMPARE(eventsSpy.count(), 1);
    QCOMPARE(exportSpy.first().at(0).toUInt(), 6u);
    QCOMPARE(eventsSpy.first().at(0).toUInt(), 7u);
    delete exportSpy.first().at(1).value<COXTDBKVT80ArchiveChannelsInfo *>();
    delete eventsSpy.first().at(1).value<COXTDBKVT80ArchiveChannelsInfo *>();
}

void tst_ClientDispatcher::notices()
{
    QSignalSpy failed(m_dispatcher, &CClientDispatcher::signalFailedDeleteSubdivisionMessage);
    QSignalSpy noFile(m_dispatcher, &CClientDispatcher::signalNoMediaFileMessage);
    QSignalSpy deletedData(m_dispatcher, &CClientDispatcher::signalDeletedData);
    QSignalSpy deletedBrigade(m_dispatcher, &CClientDispatcher::signalDeletedBrigadeFromTree);
    QSignalSpy downloaded(m_dispatcher, &CClientDispatcher::signalArchiveIsFullyDownloaded);
    QSignalSpy popUp(m_dispatcher, &CClientDispatcher::signalPopUpMessage);
    const QUuid guid = QUuid::createUuid();
    deliver(OXTServer::createSubdivisionNotRemovedMessage(guid));
    deliver(OXTServer::createMediaFileMissingMessage(9, guid, QStringLiteral("a.mp4")));
    // Codes 48, 49 and 64 are put together by hand, parameter by parameter, in the order in which
    // the signals are later expected to carry them.
    auto *data = new COXTMessage(48, 1);
    data->appendParameter(guid);
    data->appendParameter(QDate(2026, 3, 4));
    deliver(data);
    auto *brigade = new COXTMessage(49, 1);
    brigade->appendParameter(QStringLiteral("Crew 7"));
    deliver(brigade);
    deliver(OXTServer::createUploadProcessedMessage(QStringLiteral("day.arc")));
    auto *pop = new COXTMessage(64, 1);
    pop->appendParameter(QStringLiteral("Hello"));
    deliver(pop);
    QCOMPARE(guids(failed), QList<QUuid>{guid});
    QCOMPARE(noFile.count(), 1);
    QCOMPARE(noFile.first().at(0).toUInt(), 9u);
    QCOMPARE(noFile.first().at(2).toString(), QStringLiteral("a.mp4"));
    QCOMPARE(deletedData.first().at(1).toDate(), QDate(2026, 3, 4));
    QCOMPARE(deletedBrigade.first().at(0).toString(), QStringLiteral("Crew 7"));
    QCOMPARE(downloaded.count(), 1);
    QCOMPARE(popUp.first().at(0).toString(), QStringLiteral("Hello"));
}

// ------------------------------------------------------------ media files

void tst_ClientDispatcher::mediaFile_data()
{
    QTest::addColumn<QList<int>>("indexes");
    QTest::addColumn<int>("announced");
    QTest::addColumn<bool>("written");
    QTest::newRow("three chunks in order") << QList<int>{0, 1, 2} << 3 << true;
    QTest::newRow("one chunk") << QList<int>{0} << 1 << true;
    // Index 2 arrives where 1 is due, and the download is dropped at that moment. Chunk 3 then
    // belongs to nothing and must not cause a second failure.
    QTest::newRow("a chunk missing") << QList<int>{0, 2, 3} << 3 << false;
    // The second 0 arrives where 1 is due. The chunk 1 that follows cannot revive the download,
    // although the announced number would then be reached.
    QTest::newRow("a chunk repeated") << QList<int>{0, 0, 1} << 2 << false;
    QTest::newRow("count 0 completes nothing") << QList<int>{0} << 0 << false;
}

void tst_ClientDispatcher::mediaFile()
{
    QFETCH(QList<int>, indexes);
    QFETCH(int, announced);
    QFETCH(bool, written);
    login();
    QSignalSpy spy(m_dispatcher, &CClientDispatcher::signalGetMediaFileMessage);
    QSignalSpy failed(m_dispatcher, &CClientDispatcher::signalMediaFileFailed);
    askMediaFile(21, QStringLiteral("clip.mp4"), 2);
    // Announces the number of chunks to come; the file is complete when that many have arrived in
    // order.
    deliver(OXTServer::createMediaFileBeginMessage(21, uint(announced)));
    QByteArray expected;
    for (int index : indexes) {
        // Each chunk is filled with its own letter, 'a' for index 0 and 'b' for 1, so chunks
        // joined in the wrong order would show in the content.
        const QByteArray chunk = QByteArray(100, char('a' + index));
        expected += chunk;
        deliver(OXTServer::createMediaFileChunkMessage(21, uint(index), m_p.device, 2, QStringLiteral("clip.mp4"), chunk));
    }
    const QString path = QDir(mediaFolder(2)).filePath(QStringLiteral("clip.mp4"));
    QCOMPARE(QFile::exists(path), written);
    QCOMPARE(spy.count(), written ? 1 : 0);
    // A download that cannot complete says so at once, with its reason.
    QCOMPARE(failed.count(), written ? 0 : 1);
    // Nothing of a dropped download stays behind, not even its temporary file.
    QCOMPARE(QDir(mediaFolder(2)).entryList(QDir::Files | QDir::Hidden).size(), written ? 1 : 0);
    if (!written) {
        QCOMPARE(failed.first().at(0).toUInt(), 21u);
        QVERIFY(failed.first().at(3).toString().contains(QStringLiteral("out of order")));
        return;
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);
    QCOMPARE(spy.first().at(0).toUInt(), 21u);
    QCOMPARE(spy.first().at(1).toUuid(), m_p.device);
    QCOMPARE(spy.first().at(2).toString(), QStringLiteral("clip.mp4"));
    QCOMPARE(spy.first().at(3).value<uchar>(), uchar(2));
}

// A file that cannot be put in place (here a folder holds its name) is
// reported, not left to time out.
void tst_ClientDispatcher::mediaFileWriteErrorIsReported()
{
    login();
    // Creates a folder where the file should go, and the camera's folder along with it, so the
    // finished file cannot take its name.
    QVERIFY(QDir().mkpath(QDir(mediaFolder(2)).filePath(QStringLiteral("clip.mp4"))));
    QSignalSpy spy(m_dispatcher, &CClientDispatcher::signalGetMediaFileMessage);
    QSignalSpy failed(m_dispatcher, &CClientDispatcher::signalMediaFileFailed);
    askMediaFile(22, QStringLiteral("clip.mp4"), 2);
    deliver(OXTServer::createMediaFileBeginMessage(22, 2));
    deliver(OXTServer::createMediaFileChunkMessage(22, 0, m_p.device, 2, QStringLiteral("clip.mp4"), "first"));
    // The second and last chunk completes the download, and only then must the file be put under
    // its final name.
    deliver(OXTServer::createMediaFileChunkMessage(22, 1, m_p.device, 2, QStringLiteral("clip.mp4"), "second"));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toUInt(), 22u);
    QCOMPARE(failed.first().at(1).toUuid(), m_p.device);
    QCOMPARE(failed.first().at(2).toString(), QStringLiteral("clip.mp4"));
    QVERIFY(failed.first().at(3).toString().contains(QStringLiteral("cannot be written")));
    // The obstacle itself must be left untouched, and the check after it makes sure that no
    // temporary file remains beside it.
    QVERIFY(QFileInfo(QDir(mediaFolder(2)).filePath(QStringLiteral("clip.mp4"))).isDir());
    QCOMPARE(QDir(mediaFolder(2)).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

void tst_ClientDispatcher::mediaFileReplacesTheFormer()
{
    login();
    // The same request id and name are used twice. The second content is shorter, 6 bytes after
    // 10, so a file that was merely overwritten from the start would keep a tail of the first.
    for (const QByteArray &content : {QByteArray("first file"), QByteArray("second")}) {
        askMediaFile(3, QStringLiteral("same.jpg"), 0);
        deliver(OXTServer::createMediaFileBeginMessage(3, 1));
        deliver(OXTServer::createMediaFileChunkMessage(3, 0, m_p.device, 0, QStringLiteral("same.jpg"), content));
    }
    QFile file(QDir(mediaFolder(0)).filePath(QStringLiteral("same.jpg")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("second"));
    // A name that carries a path is only a name: the file lands in the camera's folder.
    askMediaFile(4, QStringLiteral("..\\..\\evil.txt"), 0);
    deliver(OXTServer::createMediaFileBeginMessage(4, 1));
    deliver(OXTServer::createMediaFileChunkMessage(4, 0, m_p.device, 0, QStringLiteral("..\\..\\evil.txt"), "x"));
    QVERIFY(QFile::exists(QDir(mediaFolder(0)).filePath(QStringLiteral("evil.txt"))));
    // The place the name would lead to if its two steps upwards were followed.
    QVERIFY(!QFile::exists(QDir(OXTPlatform::managerFolder()).filePath(QStringLiteral("MediaArchive/evil.txt"))));
    // Nothing usable is left of this name once the path is taken away, so no file may appear.
    askMediaFile(5, QStringLiteral(".."), 0);
    deliver(OXTServer::createMediaFileBeginMessage(5, 1));
    deliver(OXTServer::createMediaFileChunkMessage(5, 0, m_p.device, 0, QStringLiteral(".."), "x"));
    // Just same.jpg and evil.txt.
    QCOMPARE(QDir(mediaFolder(0)).entryList(QDir::Files).count(), 2);
}

void tst_ClientDispatcher::mediaFileOfRequestsApart()
{
    login();
    QSignalSpy spy(m_dispatcher, &CClientDispatcher::signalGetMediaFileMessage);
    // Two downloads run at once, and their chunks arrive as 1, 2, 2, 1. Each chunk has to be
    // matched by its request id, since device and camera are the same for both.
    askMediaFile(1, QStringLiteral("one.mp4"), 1);
    deliver(OXTServer::createMediaFileBeginMessage(1, 2));
    askMediaFile(2, QStringLiteral("two.mp4"), 1);
    deliver(OXTServer::createMediaFileBeginMessage(2, 2));
    deliver(OXTServer::createMediaFileChunkMessage(1, 0, m_p.device, 1, QStringLiteral("one.mp4"), "1a"));
    deliver(OXTServer::createMediaFileChunkMessage(2, 0, m_p.device, 1, QStringLiteral("two.mp4"), "2a"));
    deliver(OXTServer::createMediaFileChunkMessage(2, 1, m_p.device, 1, QStringLiteral("two.mp4"), "2b"));
    deliver(OXTServer::createMediaFileChunkMessage(1, 1, m_p.device, 1, QStringLiteral("one.mp4"), "1b"));
    // Chunks without a preceding begin are not collected.
    deliver(OXTServer::createMediaFileChunkMessage(9, 0, m_p.device, 1, QStringLiteral("stray.mp4"), "s"));
    // Two completed files; the stray chunk of request 9 adds none.
    QCOMPARE(spy.count(), 2);
    QFile one(QDir(mediaFolder(1)).filePath(QStringLiteral("one.mp4")));
    QFile two(QDir(mediaFolder(1)).filePath(QStringLiteral("two.mp4")));
    QVERIFY(one.open(QIODevice::ReadOnly) && two.open(QIODevice::ReadOnly));
    QCOMPARE(one.readAll(), QByteArray("1a1b"));
    QCOMPARE(two.readAll(), QByteArray("2a2b"));
    QVERIFY(!QFile::exists(QDir(mediaFolder(1)).filePath(QStringLiteral("stray.mp4"))));
    // Only a few files are collected at once: the longest-waiting one gives way.
    for (uint id = 100; id < 109; ++id) {
        // Nine requests, 100 to 108, are open together and none has received a chunk yet. Only the
        // oldest has a file name of its own; the others share "last.mp4", of which just number 108
        // gets its data.
        askMediaFile(id, id == 100 ? QStringLiteral("first.mp4") : QStringLiteral("last.mp4"), 1);
        deliver(OXTServer::createMediaFileBeginMessage(id, 1));
    }
    // Request 100 has been pushed out by now, so its only chunk must not produce a file, while the
    // newest request still completes.
    deliver(OXTServer::createMediaFileChunkMessage(100, 0, m_p.device, 1, QStringLiteral("first.mp4"), "f"));
    deliver(OXTServer::createMediaFileChunkMessage(108, 0, m_p.device, 1, QStringLiteral("last.mp4"), "l"));
    QVERIFY(!QFile::exists(QDir(mediaFolder(1)).filePath(QStringLiteral("first.mp4"))));
    QVERIFY(QFile::exists(QDir(mediaFolder(1)).filePath(QStringLiteral("last.mp4"))));
}

void tst_ClientDispatcher::mediaFileNeedsKvt80State()
{
    login();
    QSignalSpy spy(m_dispatcher, &CClientDispatcher::signalGetMediaFileMessage);
    // The video device has no KVT-80 state and therefore no serial number from which a media
    // folder could be named.
    askMediaFile(1, QStringLiteral("v.mp4"), 0, m_p.video);
    deliver(OXTServer::createMediaFileBeginMessage(1, 1));
    deliver(OXTServer::createMediaFileChunkMessage(1, 0, m_p.video, 0, QStringLiteral("v.mp4"), "v"));
    QCOMPARE(spy.count(), 0);
    // The refusal comes before any folder is made: not even the root of the archive exists.
    QVERIFY(!QDir(OXTPlatform::mediaArchiveRoot(OXTPlatform::managerFolder())).exists());
}

// ------------------------------------------------------------ identification

void tst_ClientDispatcher::identificationIsAnswered()
{
    // The environment is dropped after the variable is set, so that the dispatcher's answer uses
    // this name and not one read earlier.
    qputenv("USERNAME", "field-operator");
    destroyProcessEnvironment();
    QTcpServer server;
    // Port 0 lets the system choose a free port, which is then passed to the dispatcher.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QSignalSpy added(m_dispatcher, &CClientDispatcher::signalInteractionAdded);
    m_dispatcher->start(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(server.waitForNewConnection(kWaitMs) || server.hasPendingConnections());
    QTcpSocket *socket = server.nextPendingConnection();
    QVERIFY(socket);
    // Wraps the accepted socket and plays the service's side of the conversation, using the same
    // transport class to send and receive whole commands.
    CInteraction service(socket, nullptr);
    QList<QByteArray> received;
    // Connected before the request goes out, so the answer cannot slip by unrecorded.
    connect(&service, &CInteraction::signalCommandReceived, this,
            [&received](const QUuid &, const QByteArray &data) { received.append(data); });
    // The request is sent only after the dispatcher has announced its end of the connection.
    OXT_TRY_COMPARE_WITH_TIMEOUT(added.count(), 1, kWaitMs);
    COXTMessage *request = OXTServer::createIdentificationRequestMessage();
    service.sendCommand(objectToJson(request));
    delete request;
    OXT_TRY_COMPARE_WITH_TIMEOUT(received.count(), 1, kWaitMs);
    QScopedPointer<COXTMessage> answer(COXTMessage::decode(received.first()));
    QVERIFY(answer);
    QCOMPARE(answer->code(), 57);
    QCOMPARE(answer->parameter<QString>(0), QStringLiteral("field-operator"));
    // The second parameter is the client's network address. It may be empty, as on a machine with
    // no outside network, but if present it must be an IPv4 address other than loopback, even
    // though this very connection runs over loopback.
    const QHostAddress address(answer->parameter<QString>(1));
    QVERIFY(answer->parameter<QString>(1).isEmpty()
            || (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()));
    // Stops the client while the local server and the service's side still exist; both are
    // destroyed when the function returns.
    m_dispatcher->stop();
    qunsetenv("USERNAME");
    destroyProcessEnvironment();
}

// Runs with a QCoreApplication, which provides the event loop for sockets and queued signals
// without needing a display. The .moc file is included below because the class with Q_OBJECT is
// defined in a source file, not in a header.
QTEST_GUILESS_MAIN(tst_ClientDispatcher)
#include "tst_clientdispatcher.moc"
