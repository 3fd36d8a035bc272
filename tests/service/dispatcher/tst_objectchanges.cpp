/*
 * Checks what the service does when a client sends a message that changes fields of stored
 * objects. Most tests start a test bed with an "editor" and a "viewer" account, log one or both
 * in, send change records and then compare three things: the stored model, the signals emitted
 * inside the service, and the change messages that reach the clients. The model lives in the
 * test's own process and is read directly, so a test first waits for a broadcast, a signal or a
 * fixed pause before it looks. One test calls the path check alone, and the last one drives the
 * real service program over the network.
 */
#include "eventwait.h"
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "hangbound.h"
#include "serviceprocess.h"
#include "devicetestbed.h"
#include "dispatcher/changepermissions.h"
#include "host/kernelmanager.h"
#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "model/devicecandidate.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/messagefactory.h"
#include "model/objectregistry.h"
#include "platform/folders.h"

using namespace OXTCore;
using namespace OXTServer;
using namespace OXTTest;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;

// Packs the records into one message in list order. The operation is the right under which the
// sender asks for the change, and the tests rely on all records travelling together.
COXTMessage *changeMessage(int operation, const QList<COXTChangeInfo *> &changes)
{
    COXTMessage *message = createChangeMessage(0x200000, operation);
    for (COXTChangeInfo *change : changes)
        message->appendObject(change);
    return message;
}

// Packs four 16-bit parts with the model lowest and the serial highest: (14, 0x56, 7, 0x1234)
// gives 0x123400070056000E. Each part is widened before its shift, because a quint16 would be
// promoted to int, which is too narrow for shifts by 32 and 48.
quint64 serialValue(quint16 model, quint16 number, quint16 release, quint16 serial)
{
    return quint64(model) | quint64(number) << 16 | quint64(release) << 32 | quint64(serial) << 48;
}

// Both address and serial must match, since a test may register two candidates at the same
// address. The result is null when there is none, and callers use it unchecked, so the dispatcher
// slot that registers the candidate has to be called first.
COXTKVT80DeviceCandidate *candidateOf(quint32 address, quint64 serial)
{
    for (COXTKVT80DeviceCandidate *candidate : CDeviceTestBed::system()->deviceHolder()->kvt80DeviceCandidates()) {
        if (candidate->newAddress() == address && candidate->serialNumber()->toUInt64() == serial)
            return candidate;
    }
    return nullptr;
}

} // namespace

// Each test, and each data row, builds its own test bed through startWith() and loses it in
// cleanup(). Only the data folder and process-wide singletons carry over from one to the next.
class tst_ObjectChanges : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void serialChangesAccumulate();
    void netAddressStillUsedIsNotReleased();
    void settingsSignals_data();
    void settingsSignals();
    void interviewTimeout_data();
    void interviewTimeout();
    void absenceCodesAreNotApplied_data();
    void absenceCodesAreNotApplied();
    void messageWithParameterChangesNothing();
    void storageFolderStaysInsideTheDataRoot_data();
    void storageFolderStaysInsideTheDataRoot();
    void whatAChangeMayTouch_data();
    void whatAChangeMayTouch();
    void accountPasswordIsHashedAndNeverSent();
    void unitPasswordReachesOnlyDeviceEditors();
    void clientsPortChangeRestartsTheListener();
    void serviceProgramMovesToTheNewClientsPort();

private:
    bool startWith(const QList<int> &rights, const QUuid &subdivision = QUuid());

    // One folder for the whole run; the test beds come and go inside its lifetime.
    QTemporaryDir m_dataDir;
    // Null in the tests that work without a test bed.
    CDeviceTestBed *m_bed = nullptr;
};

void tst_ObjectChanges::initTestCase()
{
    // Runs before the first test and data function, so every later look at the data root happens
    // with the variable already set.
    qputenv("OXT_DATA_DIR", m_dataDir.path().toUtf8());
}

void tst_ObjectChanges::cleanup()
{
    // Also reached when a failed check has left the test body early. Setting the pointer to null
    // keeps the next cleanup() from deleting the same bed again if that test never calls
    // startWith().
    delete m_bed;
    m_bed = nullptr;
}

// "editor" holds the rights; "viewer" only watches trends.
bool tst_ObjectChanges::startWith(const QList<int> &rights, const QUuid &subdivision)
{
    // Stored before start() is called, so cleanup() frees the bed even when starting fails. Each
    // account's password equals its login.
    m_bed = new CDeviceTestBed;
    return m_bed->start({makeRightsAccount(QStringLiteral("editor"), rights, subdivision),
                         makeRightsAccount(QStringLiteral("viewer"), {OperationBrowseTrends})});
}

// Model, then Serial of one serial number in one message: one before/after pair.
void tst_ObjectChanges::serialChangesAccumulate()
{
    QVERIFY(startWith({OperationEditDeviceParameters}));
    // The two values differ in model and serial: 0x123400070056000E becomes 0x432100070056000F.
    // After the first record alone the value would be 0x123400070056000F, which belongs to neither
    // candidate.
    const quint64 before = serialValue(14, 0x56, 7, 0x1234);
    const quint64 after = serialValue(15, 0x56, 7, 0x4321);
    COXTDevice *device = CDeviceTestBed::addKvt80Device(DeviceTypeKvt80Model14,
                                                       CDeviceTestBed::topSubdivision()->objectGuid(), 5, true, before);
    const QUuid serialGuid = objectCast<COXTKVT80TcpConnectionInfo>(device->connectionInfo())->serialNumber()->objectGuid();
    // Both candidates report from address 9 while the device was made with address 5, so their
    // flags here follow the serial and not the address.
    m_bed->dispatcher->slotKvt80TcpInteractionManagerInteractionIdentifyed(QUuid::createUuid(), 9, before);
    m_bed->dispatcher->slotKvt80TcpInteractionManagerInteractionIdentifyed(QUuid::createUuid(), 9, after);
    QVERIFY(candidateOf(9, before)->usingFlag());
    QVERIFY(!candidateOf(9, after)->usingFlag());

    CClientConversation *editor = m_bed->login(QStringLiteral("editor"));
    CClientConversation *viewer = m_bed->login(QStringLiteral("viewer"));
    QVERIFY(editor && viewer);
    // A record names the object, its class number, the field's offset, the new value and, as
    // additional information, the device that owns the object. Offset 24 is the model and 30 the
    // serial.
    editor->send(changeMessage(OperationEditDeviceParameters,
                               {new COXTChangeInfo(serialGuid, 54, 24, 15, device->objectGuid()),
                                new COXTChangeInfo(serialGuid, 54, 30, 0x4321, device->objectGuid())}));
    // One message for the candidate that is released and one for the candidate that is taken.
    // Handling the two records separately could release the old candidate without finding a new
    // one.
    OXT_TRY_COMPARE_WITH_TIMEOUT(countChanges(viewer, 73, 40), 2, kWaitMs);
    // Gives a surplus flag change time to arrive before the count is checked again.
    QTest::qWait(kQuietMs);
    QCOMPARE(countChanges(viewer, 73, 40), 2);
    QVERIFY(!candidateOf(9, before)->usingFlag());
    QVERIFY(candidateOf(9, after)->usingFlag());
    // Both applied records reach the other client.
    QCOMPARE(countChanges(viewer, 54, 24), 1);
    QCOMPARE(countChanges(viewer, 54, 30), 1);
}

void tst_ObjectChanges::netAddressStillUsedIsNotReleased()
{
    QVERIFY(startWith({OperationEditDeviceParameters}));
    const QUuid top = CDeviceTestBed::topSubdivision()->objectGuid();
    // Two devices share address 5. Only the first one moves to 9, so the candidate at 5 must keep
    // its flag for the sake of the second.
    COXTDevice *first = CDeviceTestBed::addKvt80Device(DeviceTypeKvt80Model14, top, 5);
    CDeviceTestBed::addKvt80Device(DeviceTypeKvt80Model14, top, 5);
    m_bed->dispatcher->slotKvt80TcpInteractionManagerInteractionIdentifyed(QUuid::createUuid(), 5, 1);
    m_bed->dispatcher->slotKvt80TcpInteractionManagerInteractionIdentifyed(QUuid::createUuid(), 9, 2);
    QVERIFY(candidateOf(5, 1)->usingFlag());
    CClientConversation *editor = m_bed->login(QStringLiteral("editor"));
    QVERIFY(editor);
    editor->send(changeMessage(OperationEditDeviceParameters,
                               {new COXTChangeInfo(first->connectionInfo()->objectGuid(), 43, 28, 9u,
                                                   first->objectGuid())}));
    // The newly taken address is the event to wait for; the flag at address 5 is already set
    // beforehand and would prove nothing if it were looked at too early.
    OXT_TRY_VERIFY_WITH_TIMEOUT(candidateOf(9, 2)->usingFlag(), kWaitMs);
    QVERIFY(candidateOf(5, 1)->usingFlag());
    QCOMPARE(objectCast<COXTKVT80TcpConnectionInfo>(first->connectionInfo())->netAddress(), 9u);
}

void tst_ObjectChanges::settingsSignals_data()
{
    // Each row sends one value to one field of the server settings and names the signal that must
    // follow. The value travels as a plain uint, while the expected argument has the signal's own
    // type: 47123u is sent and ushort 47123 expected.
    QTest::addColumn<int>("offset");
    QTest::addColumn<QVariant>("value");
    // Tells which object emits the signal: the kernel manager if true, the dispatcher if false.
    QTest::addColumn<bool>("onKernelManager");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QVariant>("argument");
    QTest::newRow("ConfigAutoSaveTimeout") << 24 << QVariant(123456u) << false
                                           << QByteArray(SIGNAL(signalChangedConfigAutoSaveTimeout(uint)))
                                           << QVariant(123456u);
    QTest::newRow("ConfigAutoSaveTimeoutLong") << 32 << QVariant(7654321u) << false
                                               << QByteArray(SIGNAL(signalChangedConfigAutoSaveTimeoutLong(uint)))
                                               << QVariant(7654321u);
    QTest::newRow("ClientsWaitAnswerTimeout") << 56 << QVariant(4000u) << false
                                              << QByteArray(SIGNAL(signalSetWaitAnswerTimeout(uint)))
                                              << QVariant(4000u);
    QTest::newRow("ClientsCountForOneThread") << 66 << QVariant(1u) << false
                                              << QByteArray(SIGNAL(signalSetCountSocketsForOneThread(uchar)))
                                              << QVariant::fromValue(uchar(1));
    QTest::newRow("Kvt80Port") << 70 << QVariant(47123u) << false
                               << QByteArray(SIGNAL(signalSetNewKVT80Port(ushort)))
                               << QVariant::fromValue(ushort(47123));
    QTest::newRow("MediaArchiveCheckTimeout") << 120 << QVariant(600000u) << false
                                              << QByteArray(SIGNAL(signalChangedMediaArchiveCheckTimeout(uint)))
                                              << QVariant(600000u);
    QTest::newRow("KernelMaxThreadsInPool") << 68 << QVariant(20u) << true
                                            << QByteArray(SIGNAL(signalSetMaxThreadCountInPool(quint16)))
                                            << QVariant::fromValue(quint16(20));
    QTest::newRow("SaveArchiveData") << 92 << QVariant(false) << true
                                     << QByteArray(SIGNAL(signalSetSaveArchiveData(bool))) << QVariant(false);
    // An empty signal name means that no spy is set and all the listed dispatcher signals must
    // stay silent.
    QTest::newRow("ConfigMaxBackupsCount emits nothing") << 28 << QVariant(3u) << false << QByteArray()
                                                         << QVariant();
}

void tst_ObjectChanges::settingsSignals()
{
    QFETCH(int, offset);
    QFETCH(QVariant, value);
    QFETCH(bool, onKernelManager);
    QFETCH(QByteArray, signal);
    QFETCH(QVariant, argument);
    QVERIFY(startWith({OperationSetServerSettings}));
    // Each of these signals except the row's own must stay quiet. In the rows for the kernel
    // manager none is left out, so all seven are watched. SIGNAL() is used here and in the rows,
    // which lets the names be compared as plain byte arrays.
    const QList<QByteArray> dispatcherSignals{
        SIGNAL(signalChangedConfigAutoSaveTimeout(uint)), SIGNAL(signalChangedConfigAutoSaveTimeoutLong(uint)),
        SIGNAL(signalSetWaitAnswerTimeout(uint)),         SIGNAL(signalSetCountSocketsForOneThread(uchar)),
        SIGNAL(signalSetNewKVT80Port(ushort)),            SIGNAL(signalChangedMediaArchiveCheckTimeout(uint)),
        SIGNAL(signalSetNewClientsPort(ushort))};
    QList<QSignalSpy *> others;
    for (const QByteArray &name : dispatcherSignals) {
        if (name != signal)
            others.append(new QSignalSpy(m_bed->dispatcher, name.constData()));
    }
    QScopedPointer<QSignalSpy> spy;
    // Stays null for the row without a signal. The spies have to exist before the message is sent,
    // or an early emission would be lost.
    if (!signal.isEmpty())
        spy.reset(new QSignalSpy(onKernelManager ? static_cast<QObject *>(CKernelManager::instance())
                                                 : static_cast<QObject *>(m_bed->dispatcher),
                                 signal.constData()));
    CClientConversation *editor = m_bed->login(QStringLiteral("editor"));
    QVERIFY(editor);
    const QUuid settings = CServerSharedDataStorage::instance()->serverSettings()->objectGuid();
    editor->send(changeMessage(OperationSetServerSettings, {new COXTChangeInfo(settings, 87, offset, value)}));
    // The sender gets the change back as message 4, which shows that the service has handled it;
    // only then do the counts of zero mean anything.
    OXT_TRY_COMPARE_WITH_TIMEOUT(editor->countOf(4), 1, kWaitMs);
    if (spy) {
        QCOMPARE(spy->count(), 1);
        QCOMPARE(spy->first().first(), argument);
    }
    for (QSignalSpy *other : others)
        QCOMPARE(other->count(), 0);
    qDeleteAll(others);
    // The kernel manager is a singleton that outlives the test bed, so saving is switched on again
    // for the tests that follow.
    if (onKernelManager)
        CKernelManager::instance()->slotSetSaveArchiveData(true);
}

void tst_ObjectChanges::interviewTimeout_data()
{
    // The text stands for a device GUID that is known only once the test has created its devices.
    QTest::addColumn<QString>("additionalInfo");
    QTest::addColumn<bool>("passedOn");
    QTest::newRow("owning device") << "own" << true;
    QTest::newRow("no device GUID") << "none" << false;
    QTest::newRow("another device") << "other" << false;
}

void tst_ObjectChanges::interviewTimeout()
{
    QFETCH(QString, additionalInfo);
    QFETCH(bool, passedOn);
    QVERIFY(startWith({OperationEditDeviceParameters}));
    const QUuid top = CDeviceTestBed::topSubdivision()->objectGuid();
    COXTDevice *device = CDeviceTestBed::addKvt80Device(DeviceTypeKvt80Model14, top, 5);
    COXTDevice *other = CDeviceTestBed::addKvt80Device(DeviceTypeKvt80Model14, top, 6);
    // Stays an invalid variant in the "none" row, so the record then carries no owner at all.
    QVariant info;
    if (additionalInfo == QLatin1String("own"))
        info = device->objectGuid();
    else if (additionalInfo == QLatin1String("other"))
        info = other->objectGuid();
    QSignalSpy changed(CKernelManager::instance(), &CKernelManager::signalChangeDeviceMainInterviewer);
    CClientConversation *editor = m_bed->login(QStringLiteral("editor"));
    QVERIFY(editor);
    editor->send(changeMessage(OperationEditDeviceParameters,
                               {new COXTChangeInfo(device->interviewInfo()->objectGuid(), 26, 28, 30000u, info)}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(editor->countOf(4), 1, kWaitMs);
    // The field itself is changed in all three rows; the additional information decides only
    // whether the kernel manager is told.
    QCOMPARE(device->interviewInfo()->timeout(), 30000u);
    // The signal is passed on only if the record names the device that owns this interview object.
    // Its second argument is an int, although the value was sent as uint.
    QCOMPARE(changed.count(), passedOn ? 1 : 0);
    if (passedOn)
        QCOMPARE(changed.first(), (QVariantList{device->objectGuid(), 30000}));
}

void tst_ObjectChanges::absenceCodesAreNotApplied_data()
{
    // The kind is sent as the record's additional information. The object is a well in all rows,
    // so the outcome depends on the kind the sender states: "0" is refused for kind 2 but stored
    // for kind 3.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("applied");
    QTest::newRow("well kind, absence code") << 2 << "0" << false;
    QTest::newRow("kind 3 is not checked") << 3 << "0" << true;
    QTest::newRow("well kind, ordinary code") << 2 << "117" << true;
}

void tst_ObjectChanges::absenceCodesAreNotApplied()
{
    QFETCH(int, kind);
    QFETCH(QString, code);
    QFETCH(bool, applied);
    QVERIFY(startWith({OperationEditDirectories}));
    auto *well = new COXTWell;
    // A code other than those in the rows, so a refused change can be told from an applied one.
    well->setCode(QStringLiteral("12"));
    {
        // The test bed's service is already running, hence the write lock around the insertion.
        QWriteLocker locker(CServerSharedDataStorage::lock());
        CDeviceTestBed::system()->geoObjectsHolder()->insertWell(well);
    }
    CClientConversation *editor = m_bed->login(QStringLiteral("editor"));
    QVERIFY(editor);
    // The name goes along as a second record. It must be stored in each row, which shows that a
    // refused code drops only its own record and not the rest of the message.
    editor->send(changeMessage(OperationEditDirectories,
                               {new COXTChangeInfo(well->objectGuid(), 8, 28, code, kind),
                                new COXTChangeInfo(well->objectGuid(), 8, 24, QStringLiteral("North"))}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(editor->countOf(4), 1, kWaitMs);
    QCOMPARE(well->name(), QStringLiteral("North"));
    QCOMPARE(well->code(), applied ? code : QStringLiteral("12"));
    // The broadcast carries only what was applied, so a refused code is not sent back even to its
    // sender.
    QCOMPARE(countChanges(editor, 8, 28), applied ? 1 : 0);
}

void tst_ObjectChanges::messageWithParameterChangesNothing()
{
    QVERIFY(startWith({OperationSetServerSettings}));
    CClientConversation *editor = m_bed->login(QStringLiteral("editor"));
    CClientConversation *viewer = m_bed->login(QStringLiteral("viewer"));
    QVERIFY(editor && viewer);
    COXTServerSettings *settings = CServerSharedDataStorage::instance()->serverSettings();
    // This same field and value are accepted in settingsSignals(); what differs here is the extra
    // parameter, which makes the service ignore the message as a whole.
    COXTMessage *message =
        changeMessage(OperationSetServerSettings, {new COXTChangeInfo(settings->objectGuid(), 87, 28, 3u)});
    message->appendParameter(1);
    editor->send(message);
    // Nothing will arrive to wait for, so a fixed pause stands in. The setting must then still be
    // 15 and not the 3 that was sent.
    QTest::qWait(kQuietMs);
    QCOMPARE(settings->configMaxBackupsCount(), quint16(15));
    // Nothing was applied, so no client mirrors it.
    QCOMPARE(viewer->countOf(4), 0);
    QCOMPARE(editor->countOf(4), 0);
}

void tst_ObjectChanges::storageFolderStaysInsideTheDataRoot_data()
{
    QTest::addColumn<QString>("path"); // ROOT: the data root
    QTest::addColumn<bool>("inside");
    QTest::newRow("the root") << "ROOT" << true;
    QTest::newRow("a new folder below it") << "ROOT/R-7092/New/DB" << true;
    // The first ".." leads from R-7092 back to the root and the second one above it, so the path
    // ends beside the root although it begins with it.
    QTest::newRow("climbing out") << "ROOT/R-7092/../../elsewhere" << false;
    // ROOTX begins with the same characters as the root but is another folder, so comparing
    // prefixes without a separator would accept it.
    QTest::newRow("a sibling with the same prefix") << "ROOTX/DB" << false;
    QTest::newRow("relative") << "R-7092/DB" << false;
    QTest::newRow("backslashes") << "ROOT\\R-7092" << false;
    QTest::newRow("empty") << "" << false;
    // The text of this path stays below the root; only following the link "out" shows that it ends
    // elsewhere.
    QTest::newRow("through a link leading out") << "ROOT/out/DB" << false;
}

void tst_ObjectChanges::storageFolderStaysInsideTheDataRoot()
{
    QFETCH(QString, path);
    QFETCH(bool, inside);
    // The check is called directly, without a service or a login, so this test has no bed.
    const QString root = OXTPlatform::commonAppDataRoot();
    QTemporaryDir outside;
    QFile::link(outside.path(), root + QStringLiteral("/out"));
    // Replaces the placeholder wherever it occurs, so "ROOTX/DB" becomes the root's path with an X
    // added to its last folder.
    path.replace(QStringLiteral("ROOT"), root);
    QCOMPARE(CChangePermissions::isInsideDataRoot(path), inside);
    // Removes the link and not the folder it points to. QFile::link() does not overwrite, so a
    // link left behind would make the next row's call fail.
    QFile::remove(root + QStringLiteral("/out"));
}

void tst_ObjectChanges::whatAChangeMayTouch_data()
{
    // The first right in the list is also the operation named in the message; the others are
    // merely held by the editor's account.
    QTest::addColumn<QList<int>>("rights");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("applied");
    const QList<int> device{OperationEditDeviceParameters};
    const QList<int> settings{OperationSetServerSettings};
    const QList<int> users{OperationEditUsers};
    // The viewer holds the trends right: only an editor holding it too may change the viewer.
    const QList<int> usersTrends{OperationEditUsers, OperationBrowseTrends};
    QTest::newRow("device name with the device right") << device << "deviceName" << true;
    QTest::newRow("device name with the location right only")
        << QList<int>{OperationChangeDeviceLocation} << "deviceName" << false;
    QTest::newRow("device location with the location right")
        << QList<int>{OperationChangeDeviceLocation} << "deviceLocation" << true;
    QTest::newRow("device moved to an unknown subdivision") << device << "deviceToUnknownSubdivision" << false;
    // The record gives the GUID of the device but the class number of its location object, and
    // must be refused for that mismatch.
    QTest::newRow("record naming another class") << device << "wrongClass" << false;
    QTest::newRow("candidate flag") << device << "candidateFlag" << false;
    QTest::newRow("database folder inside the data root") << settings << "dbInside" << true;
    QTest::newRow("database folder outside the data root") << settings << "dbOutside" << false;
    QTest::newRow("relative media folder") << settings << "mediaRelative" << false;
    QTest::newRow("media folder climbing out") << settings << "mediaDotDot" << false;
    QTest::newRow("settings without the settings right") << device << "dbInside" << false;
    QTest::newRow("another account's subdivision") << usersTrends << "otherSubdivision" << true;
    QTest::newRow("own subdivision") << users << "ownSubdivision" << false;
    QTest::newRow("own account type") << users << "ownType" << false;
    QTest::newRow("own session") << users << "ownSession" << false;
    QTest::newRow("account without the users right") << device << "otherSubdivision" << false;
}

void tst_ObjectChanges::whatAChangeMayTouch()
{
    QFETCH(QList<int>, rights);
    QFETCH(QString, target);
    QFETCH(bool, applied);
    QVERIFY(startWith(rights));
    const QUuid top = CDeviceTestBed::topSubdivision()->objectGuid();
    const QUuid second = CDeviceTestBed::addSubdivision(QStringLiteral("Second"));
    COXTDevice *device = CDeviceTestBed::addKvt80Device(DeviceTypeKvt80Model14, top, 5);
    // Registers a candidate at address 77, which no device uses, so its flag starts out unset and
    // a change to it would show.
    m_bed->dispatcher->slotKvt80TcpInteractionManagerInteractionIdentifyed(QUuid::createUuid(), 77, 1);
    COXTKVT80DeviceCandidate *candidate = candidateOf(77, 1);
    COXTAccountHolder *accounts = CServerSharedDataStorage::instance()->accountHolder();
    COXTAccount *editorAccount = nullptr;
    COXTAccount *viewerAccount = nullptr;
    // The conditional yields a variable to assign to: the account named "editor" goes into the
    // first pointer and the other one, "viewer", into the second.
    for (COXTAccount *account : accounts->userDefinedAccounts())
        (account->login() == QLatin1String("editor") ? editorAccount : viewerAccount) = account;
    COXTServerSettings *settings = CServerSharedDataStorage::instance()->serverSettings();
    const QString root = OXTPlatform::commonAppDataRoot();

    QUuid sessionGuid;
    // The login also hands back the GUID of the session object, which the "ownSession" row tries
    // to change.
    CClientConversation *editor = m_bed->login(QStringLiteral("editor"), &sessionGuid);
    QVERIFY(editor && !sessionGuid.isNull());
    COXTChangeInfo *change = nullptr;
    // Answers whether the new value has reached the model. It is built together with the record
    // but called only after the message has been handled, so it captures copies of the pointers
    // and GUIDs.
    std::function<bool()> changed;
    if (target == QLatin1String("deviceName")) {
        change = new COXTChangeInfo(device->objectGuid(), 21, 72, QStringLiteral("Pump 3"));
        changed = [=] { return device->deviceName() == QLatin1String("Pump 3"); };
    } else if (target == QLatin1String("deviceLocation")) {
        change = new COXTChangeInfo(device->geoState()->objectGuid(), 42, 24, QPointF(37.5, 55.7));
        changed = [=] { return device->geoState()->location() == QPointF(37.5, 55.7); };
    } else if (target == QLatin1String("deviceToUnknownSubdivision")) {
        change = new COXTChangeInfo(device->objectGuid(), 21, 24, QUuid::createUuid());
        changed = [=] { return device->subDivisionGuid() != top; };
    } else if (target == QLatin1String("wrongClass")) {
        change = new COXTChangeInfo(device->objectGuid(), 42, 24, QPointF(1, 1));
        // A mismatched record has no field of its own to look at, so this row rests on the number
        // of broadcast changes at the end.
        changed = [=] { return false; };
    } else if (target == QLatin1String("candidateFlag")) {
        change = new COXTChangeInfo(candidate->objectGuid(), 73, 40, true);
        changed = [=] { return candidate->usingFlag(); };
    } else if (target == QLatin1String("dbInside")) {
        const QString inside = root + QStringLiteral("/R-7092/OtherDB");
        change = new COXTChangeInfo(settings->objectGuid(), 87, 96, inside);
        changed = [=] { return settings->dbFolderPath() == inside; };
    } else if (target == QLatin1String("dbOutside")) {
        change = new COXTChangeInfo(settings->objectGuid(), 87, 96, QStringLiteral("/etc/oxt"));
        changed = [=] { return settings->dbFolderPath() == QLatin1String("/etc/oxt"); };
    } else if (target == QLatin1String("mediaRelative")) {
        change = new COXTChangeInfo(settings->objectGuid(), 87, 108, QStringLiteral("Media"));
        changed = [=] { return settings->mediaArchiveFolderPath() == QLatin1String("Media"); };
    } else if (target == QLatin1String("mediaDotDot")) {
        const QString out = root + QStringLiteral("/../outside");
        change = new COXTChangeInfo(settings->objectGuid(), 87, 108, out);
        changed = [=] { return settings->mediaArchiveFolderPath() == out; };
    } else if (target == QLatin1String("otherSubdivision")) {
        change = new COXTChangeInfo(viewerAccount->objectGuid(), 4, 40, second);
        changed = [=] { return viewerAccount->subdivisionGuid() == second; };
    } else if (target == QLatin1String("ownSubdivision")) {
        change = new COXTChangeInfo(editorAccount->objectGuid(), 4, 40, second);
        changed = [=] { return editorAccount->subdivisionGuid() == second; };
    } else if (target == QLatin1String("ownType")) {
        change = new COXTChangeInfo(editorAccount->objectGuid(), 4, 32, int(AccountTypeAdministrator));
        changed = [=] { return editorAccount->accountType() == AccountTypeAdministrator; };
    } else if (target == QLatin1String("ownSession")) {
        change = new COXTChangeInfo(sessionGuid, 6, 44, second);
        changed = [=] {
            // Looked up by GUID at the time of the check, because the session object may be gone
            // by then; a null result counts as unchanged.
            const auto *session = objectCast<COXTCurrentAccount>(CObjectRegistry::instance()->object(sessionGuid));
            return session && session->subdivisionGuid() == second;
        };
    }
    // A target name that matches none of the branches leaves the pointer null and stops the row
    // here.
    QVERIFY(change);
    // A second, harmless record shows when the message has been handled.
    auto *marker = new COXTChangeInfo(device->objectGuid(), 21, 76, QStringLiteral("marker"));
    // The marker changes a device field, so it is itself refused when the editor lacks the device
    // right.
    const bool markerApplies = rights.contains(OperationEditDeviceParameters);
    editor->send(changeMessage(rights.first(), {change, marker}));
    // Without the device right the marker never shows up in the model, which leaves only a fixed
    // pause to wait with.
    if (markerApplies)
        OXT_TRY_VERIFY_WITH_TIMEOUT(device->deviceDescription() == QLatin1String("marker"), kWaitMs);
    else
        QTest::qWait(kQuietMs);
    QCOMPARE(changed(), applied);
    // The broadcasts follow the change on the service: waited for, not timed.
    OXT_TRY_COMPARE_WITH_TIMEOUT(receivedChanges(editor).size(), (applied ? 1 : 0) + (markerApplies ? 1 : 0), kWaitMs);
}

void tst_ObjectChanges::accountPasswordIsHashedAndNeverSent()
{
    QVERIFY(startWith({OperationEditUsers, OperationBrowseTrends}));
    COXTAccount *viewerAccount = nullptr;
    for (COXTAccount *account : CServerSharedDataStorage::instance()->accountHolder()->userDefinedAccounts()) {
        if (account->login() == QLatin1String("viewer"))
            viewerAccount = account;
    }
    CClientConversation *editor = m_bed->login(QStringLiteral("editor"));
    CClientConversation *viewer = m_bed->login(QStringLiteral("viewer"));
    QVERIFY(editor && viewer);
    // Field 28 is the password and 56 the description. The description gives the clients something
    // to receive, so it can be seen that the password was taken out of the same message.
    editor->send(changeMessage(OperationEditUsers,
                               {new COXTChangeInfo(viewerAccount->objectGuid(), 4, 28, QStringLiteral("n3w")),
                                new COXTChangeInfo(viewerAccount->objectGuid(), 4, 56, QStringLiteral("crew"))}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(viewer->countOf(4), 1, kWaitMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(editor->countOf(4), 1, kWaitMs);
    QVERIFY(isPasswordHash(viewerAccount->password()));
    // The stored hash must accept the SHA-1 digest of the new password, so the account can still
    // log in after the change.
    QVERIFY(verifyLoginDigest(sha1Hash(QStringLiteral("n3w")), viewerAccount->password()));
    QCOMPARE(viewerAccount->description(), QStringLiteral("crew"));
    for (const CClientConversation *client : {editor, viewer})
        QCOMPARE(countChanges(client, 4, 56), 1);
    // No client hears of the new password, its sender included.
    QTest::qWait(kQuietMs);
    QCOMPARE(countChanges(viewer, 4, 28), 0);
    QCOMPARE(countChanges(editor, 4, 28), 0);
    QCOMPARE(editor->countOf(4), 1);
    // An empty password keeps the stored one.
    const QString stored = viewerAccount->password();
    editor->send(changeMessage(OperationEditUsers,
                               {new COXTChangeInfo(viewerAccount->objectGuid(), 4, 28, QString())}));
    // The password is never broadcast, so there is no message to wait for before comparing.
    QTest::qWait(kQuietMs);
    QCOMPARE(viewerAccount->password(), stored);
}

void tst_ObjectChanges::unitPasswordReachesOnlyDeviceEditors()
{
    QVERIFY(startWith({OperationEditDeviceParameters}));
    auto *video = new COXTDevice;
    video->setDeviceType(DeviceTypeVideoreg11);
    video->setSubDivisionGuid(CDeviceTestBed::topSubdivision()->objectGuid());
    video->afterDeserialize();
    {
        // The clients log in later, but the service already runs, so the device is inserted under
        // the write lock.
        QWriteLocker locker(CServerSharedDataStorage::lock());
        CDeviceTestBed::system()->deviceHolder()->insertDevice(video);
    }
    const QUuid connection = video->connectionInfo()->objectGuid();
    CClientConversation *editor = m_bed->login(QStringLiteral("editor"));
    CClientConversation *viewer = m_bed->login(QStringLiteral("viewer"));
    QVERIFY(editor && viewer);
    // Field 40 is the unit's password and 36 its user name. Sending both in one message shows that
    // the service builds a different broadcast for each receiver.
    editor->send(changeMessage(OperationEditDeviceParameters,
                               {new COXTChangeInfo(connection, 96, 40, QStringLiteral("unit-secret"),
                                                   video->objectGuid()),
                                new COXTChangeInfo(connection, 96, 36, QStringLiteral("operator"),
                                                   video->objectGuid())}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(viewer->countOf(4), 1, kWaitMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(editor->countOf(4), 1, kWaitMs);
    QCOMPARE(objectCast<COXTAuthRequestConnectionInfo>(video->connectionInfo())->storedPassword(),
             QStringLiteral("unit-secret"));
    // The editor holds the device right and gets both records. The viewer, who only browses
    // trends, gets the message with the user name alone.
    QCOMPARE(countChanges(editor, 96, 40), 1);
    QCOMPARE(countChanges(editor, 96, 36), 1);
    QCOMPARE(countChanges(viewer, 96, 40), 0);
    QCOMPARE(countChanges(viewer, 96, 36), 1);
}

// The listener stops, every client connection ends, and it listens again on the new port.
void tst_ObjectChanges::clientsPortChangeRestartsTheListener()
{
    QVERIFY(startWith({OperationSetServerSettings}));
    const quint16 newPort = CServiceProcess::reservedPort();
    // Has to be set up before the change is sent, since the signal is what this test waits for.
    QSignalSpy newPortSpy(m_bed->dispatcher, &CServerDispatcher::signalSetNewClientsPort);
    CClientConversation *editor = m_bed->login(QStringLiteral("editor"));
    QVERIFY(editor);
    const QUuid settings = CServerSharedDataStorage::instance()->serverSettings()->objectGuid();
    editor->send(changeMessage(OperationSetServerSettings, {new COXTChangeInfo(settings, 87, 50, uint(newPort))}));
    // The change ends the editor's own connection, so the test waits for the signal and not for a
    // message to the editor.
    OXT_TRY_COMPARE_WITH_TIMEOUT(newPortSpy.count(), 1, kWaitMs);
    QCOMPARE(newPortSpy.first().first().value<ushort>(), newPort);
    CClientConversation *again = loginToService(newPort, QStringLiteral("viewer"), QStringLiteral("viewer"));
    QVERIFY(again);
    // Joins the connections kept by the test bed, next to those made through login().
    m_bed->clients.append(again);
    QCOMPARE(CServerSharedDataStorage::instance()->serverSettings()->clientsPort(), newPort);
}

// The same change through the real OXTService program.
void tst_ObjectChanges::serviceProgramMovesToTheNewClientsPort()
{
    // The service runs as a separate process here, so its model and signals are out of reach and
    // the outcome is judged by logging in again. The log is printed when a step fails.
    CServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.log()));
    // Declared after the service, so it is destroyed first and the connection closes while the
    // process object still exists.
    QScopedPointer<CClientConversation> conversation(
        loginToService(service.clientsPort(), CServiceProcess::adminLogin(), CServiceProcess::adminPassword()));
    QVERIFY2(conversation, qPrintable(service.log()));
    CClientConversation &admin = *conversation;
    // The GUID of the settings is not known to this process beforehand. It is taken from message
    // 3, received with the login, where the settings are the object at index 3.
    const auto *settings = objectCast<COXTServerSettings>(admin.first(3)->object(3));
    QVERIFY(settings);
    const quint16 newPort = CServiceProcess::reservedPort();
    admin.send(changeMessage(OperationSetServerSettings,
                             {new COXTChangeInfo(settings->objectGuid(), 87, 50, uint(newPort))}));
    // A successful login on the new port is the proof that the listener moved.
    QScopedPointer<CClientConversation> again(
        loginToService(newPort, CServiceProcess::adminLogin(), CServiceProcess::adminPassword()));
    const bool loggedIn = !again.isNull();
    QVERIFY2(loggedIn, qPrintable(service.log()));
    // The program must also end with 0 after its listener has been restarted, while the new
    // connection is still held.
    QCOMPARE(service.stop(), 0);
}

// A core application without a GUI is enough for the sockets, timers and child process used here.
QTEST_GUILESS_MAIN(tst_ObjectChanges)
#include "tst_objectchanges.moc"
