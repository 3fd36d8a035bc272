// The change journal: what a manager had the dispatcher change is in the
// journal on the disk by the time any session is told of it, and applied to
// the configuration as last saved it gives the project the managers were
// told of. A crash is played as the service meets it: the configuration
// saved before the change is loaded again, the journal read from its file
// and applied.

#include "eventwait.h"
#include <QFile>
#include <QReadLocker>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "devicetestbed.h"
#include "dispatcher/changejournal.h"
#include "dispatcher/handlercontext.h"
#include "dispatcher/projectdevices.h"
#include "host/serverconfiguration.h"
#include "namedobject.h"
#include "model/accountholder.h"
#include "model/accountoperations.h"
#include "model/archivestateholder.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/messagecatalogue.h"
#include "model/messagefactory.h"
#include "model/passwordhash.h"
#include "model/serversettings.h"

using namespace OXTCore;
using namespace OXTServer;
using namespace OXTTest;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;
const QString kRenamed = QStringLiteral("Renamed rig");
const QString kNewPassword = QStringLiteral("n3w-secret");
const QString kAddedLogin = QStringLiteral("night-shift");
constexpr int kBackups = 21;

enum EChange {
    RenameDevice,
    ChangeSettings,
    ChangePassword,
    AddDevice,
    SwitchPollingOff,
    DeleteDevice,
    AddBrigade,
    AddField,
    AddUser,
    ChangeUserRights,
    RemoveUser
};

COXTMessage *changeMessage(int operation, COXTChangeInfo *change)
{
    COXTMessage *message = createChangeMessage(RouteToAllClients, operation);
    message->appendObject(change);
    return message;
}

CServerSharedDataStorage *data() { return CServerSharedDataStorage::instance(); }

const COXTAccount *accountOf(const QString &login)
{
    for (const COXTAccount *account : data()->accountHolder()->userDefinedAccounts()) {
        if (account->login() == login)
            return account;
    }
    return nullptr;
}

QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

class tst_ChangeJournal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void toldChangeComesBackAfterACrash_data();
    void toldChangeComesBackAfterACrash();
    void changeNoSessionHearsOfIsKept();
    void lineAppliedAgainChangesNothing();
    void tornLineIsLeftOutAndTheNextStartsWhole();
    void saveCutsTheLinesItHolds();

private:
    QString configurationPath() const { return m_dir.filePath(QStringLiteral("ServerConfiguration")); }
    QString journalPath() const { return m_dir.filePath(CChangeJournal::fileName()); }
    // The restart after a crash: the configuration saved at init, then the
    // journal as its file holds it.
    int restartFromDisk();
    void send(CClientConversation *editor, int change);
    static int broadcastCode(int change);
    QString verifyKept(int change);

    QTemporaryDir m_dataDir;
    QTemporaryDir m_dir;
    CDeviceTestBed *m_bed = nullptr;
    QUuid m_device;
    QUuid m_addedDevice;
    QUuid m_brigade;
    QUuid m_field;
};

void tst_ChangeJournal::initTestCase()
{
    qputenv("OXT_DATA_DIR", m_dataDir.path().toUtf8());
}

// One editor that may do all the changes, a viewer, a device polled, all saved.
void tst_ChangeJournal::init()
{
    m_bed = new CDeviceTestBed;
    QVERIFY(m_bed->start({makeRightsAccount(QStringLiteral("editor"),
                                            {OperationAddDevice, OperationChangeDeviceInterviewState,
                                             OperationEditDeviceParameters, OperationDeleteDevice,
                                             OperationEditDirectories, OperationEditUsers,
                                             OperationSetServerSettings, OperationBrowseTrends}),
                          makeRightsAccount(QStringLiteral("viewer"), {OperationBrowseTrends})}));
    COXTDevice *device = CDeviceTestBed::addKvt80Device(DeviceTypeKvt80Model14,
                                                       CDeviceTestBed::topSubdivision()->objectGuid(), 5);
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        device->interviewInfo()->setActive(true);
    }
    m_device = device->objectGuid();
    QVERIFY(saveConfiguration(configurationPath()));
    QFile::remove(journalPath());
    CChangeJournal::instance()->open(journalPath());
}

void tst_ChangeJournal::cleanup()
{
    CChangeJournal::instance()->close();
    delete m_bed;
    m_bed = nullptr;
}

int tst_ChangeJournal::restartFromDisk()
{
    if (!loadConfiguration(configurationPath()))
        return -1;
    CChangeJournal *journal = CChangeJournal::instance();
    journal->close();
    journal->open(journalPath());
    QWriteLocker locker(CServerSharedDataStorage::lock());
    return journal->replay();
}

void tst_ChangeJournal::toldChangeComesBackAfterACrash_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("a device renamed (4)") << int(RenameDevice);
    QTest::newRow("a setting changed (4)") << int(ChangeSettings);
    QTest::newRow("an account's password, which no session hears of (4)") << int(ChangePassword);
    QTest::newRow("a device added (7)") << int(AddDevice);
    QTest::newRow("a device's polling switched off (8)") << int(SwitchPollingOff);
    QTest::newRow("a device deleted (9)") << int(DeleteDevice);
    QTest::newRow("a brigade added (17)") << int(AddBrigade);
    QTest::newRow("a field added (21)") << int(AddField);
    QTest::newRow("a user added (36)") << int(AddUser);
    QTest::newRow("a user's rights changed (38)") << int(ChangeUserRights);
    QTest::newRow("a user removed (37)") << int(RemoveUser);
}

// The viewer hears of the change (the sender alone of the password); by then
// the line is on the disk.
void tst_ChangeJournal::toldChangeComesBackAfterACrash()
{
    QFETCH(int, change);
    CClientConversation *editor = m_bed->login(QStringLiteral("editor"));
    CClientConversation *viewer = m_bed->login(QStringLiteral("viewer"));
    QVERIFY(editor && viewer);
    const QByteArray before = fileText(journalPath());
    send(editor, change);
    const int code = broadcastCode(change);
    if (code != 0) {
        CClientConversation *told = change == AddUser || change == ChangeUserRights || change == RemoveUser
                                        ? editor
                                        : viewer;
        QVERIFY(OXTTest::waitFor([&] { return told->countOf(code) > 0; }, hangBound(kWaitMs)));
    } else {
        QVERIFY(OXTTest::waitFor([&] { return CChangeJournal::instance()->count() > 0; }, hangBound(kWaitMs)));
    }
    QVERIFY(fileText(journalPath()).size() > before.size());
    QVERIFY(restartFromDisk() >= 1);
    const QString fault = verifyKept(change);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void tst_ChangeJournal::send(CClientConversation *editor, int change)
{
    const QUuid top = CDeviceTestBed::topSubdivision()->objectGuid();
    switch (change) {
    case RenameDevice:
        editor->send(changeMessage(OperationEditDeviceParameters,
                                   new COXTChangeInfo(m_device, COXTDevice::ClassID, COXTDevice::DeviceNamePropertyId,
                                                      kRenamed)));
        break;
    case ChangeSettings: {
        const QUuid settings = data()->serverSettings()->objectGuid();
        editor->send(changeMessage(OperationSetServerSettings,
                                   new COXTChangeInfo(settings, COXTServerSettings::ClassID,
                                                      COXTServerSettings::ConfigMaxBackupsCountPropertyId, kBackups)));
        break;
    }
    case ChangePassword:
        editor->send(changeMessage(OperationEditUsers,
                                   new COXTChangeInfo(accountOf(QStringLiteral("viewer"))->objectGuid(),
                                                      COXTAccount::ClassID, COXTAccount::PasswordPropertyId,
                                                      kNewPassword)));
        break;
    case AddDevice: {
        COXTDevice *device = newDevice(DeviceTypeKvt80Model14, top);
        device->setDeviceName(kRenamed);
        m_addedDevice = device->objectGuid();
        editor->send(createAddDeviceMessage(device));
        break;
    }
    case SwitchPollingOff:
        editor->send(createSetDeviceInterviewMessage(m_device, false));
        break;
    case DeleteDevice:
        editor->send(createDeleteDeviceMessage({m_device}));
        break;
    case AddBrigade: {
        auto *brigade = named<COXTBrigade>(QStringLiteral("12"));
        m_brigade = brigade->objectGuid();
        editor->send(createAddBrigadeMessage(brigade, top));
        break;
    }
    case AddField: {
        auto *field = named<COXTField>(QStringLiteral("North"));
        m_field = field->objectGuid();
        editor->send(createAddFieldMessage(field));
        break;
    }
    case AddUser: {
        auto *account = new COXTAccount;
        account->setLogin(kAddedLogin);
        account->setPassword(QStringLiteral("night-password"));
        editor->send(createAddUserMessage(account));
        break;
    }
    case ChangeUserRights:
        editor->send(createChangeUserMessage(accountOf(QStringLiteral("viewer"))->objectGuid(),
                                             {{OperationBrowseTrends, false}}));
        break;
    case RemoveUser:
        editor->send(createRemoveUserMessage(accountOf(QStringLiteral("viewer"))->objectGuid()));
        break;
    default:
        QFAIL("unknown change");
    }
}

// What a session is told by; 0 when no session hears of it.
int tst_ChangeJournal::broadcastCode(int change)
{
    switch (change) {
    case RenameDevice:
    case ChangeSettings: return MsgChange;
    case AddDevice: return MsgAddDevice;
    case SwitchPollingOff: return MsgSetDeviceInterview;
    case DeleteDevice: return MsgDeleteDevice;
    case AddBrigade: return MsgAddBrigade;
    case AddField: return MsgAddField;
    case AddUser: return MsgAddUser;
    case ChangeUserRights: return MsgChangeUser;
    case RemoveUser: return MsgRemoveUser;
    default: return 0;
    }
}

// Empty when the project holds the change.
QString tst_ChangeJournal::verifyKept(int change)
{
    QReadLocker locker(CServerSharedDataStorage::lock());
    const COXTSystem *system = data()->system();
    const COXTDevice *device = system->device(m_device);
    switch (change) {
    case RenameDevice:
        return device && device->deviceName() == kRenamed ? QString() : QStringLiteral("the device's name is lost");
    case ChangeSettings:
        return data()->serverSettings()->configMaxBackupsCount() == kBackups ? QString()
                                                                             : QStringLiteral("the setting is lost");
    case ChangePassword: {
        const COXTAccount *viewer = accountOf(QStringLiteral("viewer"));
        return viewer && verifyLoginDigest(sha1Hash(kNewPassword), viewer->password())
                   ? QString()
                   : QStringLiteral("the new password is lost");
    }
    case AddDevice: {
        const COXTDevice *added = system->device(m_addedDevice);
        if (!added || added->deviceName() != kRenamed)
            return QStringLiteral("the added device is lost");
        // It reads its archive from the start, as when it was added.
        const COXTBaseArchiveState *full = data()->archiveStateHolder()->archiveState(added->archiveStateGuid());
        return full && objectCast<COXTKVT80Model14ArchiveState>(full) ? QString()
                                                                       : QStringLiteral("the added device has no archive state");
    }
    case SwitchPollingOff:
        return device && !device->interviewInfo()->active() ? QString() : QStringLiteral("the polling is on again");
    case DeleteDevice:
        return !device && !system->deviceHolder()->devices().contains(m_device)
                   ? QString()
                   : QStringLiteral("the deleted device is back");
    case AddBrigade:
        return CDeviceTestBed::topSubdivision()->brigades().contains(m_brigade) ? QString()
                                                                                 : QStringLiteral("the brigade is lost");
    case AddField:
        return system->geoObjectsHolder()->fields().contains(m_field) ? QString() : QStringLiteral("the field is lost");
    case AddUser:
        return accountOf(kAddedLogin) ? QString() : QStringLiteral("the added user is lost");
    case ChangeUserRights: {
        const COXTAccount *viewer = accountOf(QStringLiteral("viewer"));
        return viewer && !viewer->accessTable()->value(OperationBrowseTrends) ? QString()
                                                                               : QStringLiteral("the right is back");
    }
    case RemoveUser:
        return !accountOf(QStringLiteral("viewer")) ? QString() : QStringLiteral("the removed user is back");
    default:
        return QStringLiteral("unknown change");
    }
}

// The sender gone before the broadcast, nobody left to tell: the change is
// journaled, and the save it starts is asked for all the same.
void tst_ChangeJournal::changeNoSessionHearsOfIsKept()
{
    QSignalSpy noted(m_bed->dispatcher, &CServerDispatcher::signalProjectChanged);
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        removeDeviceWithArchiveState(data()->system(), data()->archiveStateHolder(), m_device);
        IHandlerContext *context = m_bed->dispatcher;
        context->sendPerAudience([this](const QUuid &, bool) {
            COXTMessage *notice = createDeleteDeviceMessage({m_device});
            notice->setMessageType(notice->code());
            return notice;
        });
    }
    QCOMPARE(noted.count(), 1);
    QCOMPARE(CChangeJournal::instance()->count(), 1);
    QCOMPARE(restartFromDisk(), 1);
    QVERIFY(!data()->system()->device(m_device));
}

// A line a save covered but had not cut when the service died is applied to
// a project that holds it already: nothing changes, nothing is doubled.
void tst_ChangeJournal::lineAppliedAgainChangesNothing()
{
    CClientConversation *editor = m_bed->login(QStringLiteral("editor"));
    QVERIFY(editor);
    send(editor, AddDevice);
    QVERIFY(OXTTest::waitFor([&] { return editor->countOf(MsgAddDevice) > 0; }, hangBound(kWaitMs)));
    send(editor, RenameDevice);
    QVERIFY(OXTTest::waitFor([&] { return editor->countOf(MsgChange) > 0; }, hangBound(kWaitMs)));
    QVERIFY(saveConfiguration(configurationPath()));
    QCOMPARE(restartFromDisk(), 1);  // the device is held already; the name is set again
    QCOMPARE(data()->system()->deviceHolder()->devices().size(), 2);
    QCOMPARE(data()->archiveStateHolder()->count(), 2);
    QCOMPARE(data()->system()->device(m_device)->deviceName(), kRenamed);
    QCOMPARE(data()->system()->device(m_addedDevice)->deviceName(), kRenamed);
}

// A line cut short at a crash is left out, the lines before it kept, and
// the file written again so that the next line does not join it; numbers
// go on from the last.
void tst_ChangeJournal::tornLineIsLeftOutAndTheNextStartsWhole()
{
    CChangeJournal *journal = CChangeJournal::instance();
    journal->close();
    const QByteArray whole = "{\"seq\":7,\"deletedDevices\":[\"" + m_device.toString().toLatin1() + "\"]}\n";
    QVERIFY(writeText(journalPath(), whole + "{\"seq\":8,\"deletedDev"));
    journal->open(journalPath());
    QCOMPARE(journal->count(), 1);
    QCOMPARE(journal->lastSequence(), quint64(7));
    QCOMPARE(fileText(journalPath()), whole);
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        COXTMessage *told = createSetDeviceInterviewMessage(m_device, false);
        QVERIFY(journal->recordTold(told));
        delete told;
    }
    const QList<QByteArray> lines = fileText(journalPath()).split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(1).startsWith("{\"seq\":8,\"interview\":"));
    QVERIFY(lines.at(2).isEmpty());
    journal->close();
    journal->open(journalPath());
    QCOMPARE(journal->count(), 2);
}

// What came after the save's copy was taken stays; numbers never go back.
void tst_ChangeJournal::saveCutsTheLinesItHolds()
{
    CChangeJournal *journal = CChangeJournal::instance();
    QWriteLocker locker(CServerSharedDataStorage::lock());
    for (bool on : {false, true, false}) {
        COXTMessage *told = createSetDeviceInterviewMessage(m_device, on);
        data()->system()->device(m_device)->interviewInfo()->setActive(on);
        QVERIFY(journal->recordTold(told));
        delete told;
    }
    const quint64 third = journal->lastSequence();
    QVERIFY(journal->forgetThrough(third - 1));
    QCOMPARE(journal->count(), 1);
    QCOMPARE(fileText(journalPath()).count('\n'), 1);
    QVERIFY(fileText(journalPath()).startsWith("{\"seq\":" + QByteArray::number(third) + ','));
    QVERIFY(journal->forgetThrough(third));
    QCOMPARE(journal->count(), 0);
    QVERIFY(fileText(journalPath()).isEmpty());
    COXTMessage *told = createSetDeviceInterviewMessage(m_device, true);
    QVERIFY(journal->recordTold(told));
    delete told;
    QCOMPARE(journal->lastSequence(), third + 1);
}

QTEST_GUILESS_MAIN(tst_ChangeJournal)
#include "tst_changejournal.moc"
