// The change journal: what a manager had the dispatcher change is in the
// journal on the disk by the time any session is told of it, and applied to
// the configuration as last saved it gives the project the managers were
// told of. A crash is played as the service meets it: the configuration
// saved before the change is loaded again, the journal read from its file
// and applied.

#include "eventwait.h"
#include <QDir>
#include <QFile>
#include <QReadLocker>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <QScopeGuard>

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
#include "model/objecttexts.h"
#include "model/passwordhash.h"
#include "model/serversettings.h"
#include "model/stuff.h"
#include "smalldisk.h"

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
    AddWell,
    AddSubdivision,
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

bool appendText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(text) == text.size();
}

QUuid projectGuid()
{
    return data()->system()->objectGuid();
}

bool holdsField(const QString &code)
{
    QReadLocker locker(CServerSharedDataStorage::lock());
    return data()->system()->geoObjectsHolder()->findFieldByCode(code) != nullptr;
}

// The line a field added makes: its told message, which holds the field.
QByteArray fieldLine(const QString &code, const QString &name, quint64 sequence)
{
    auto *field = named<COXTField>(code);
    field->setName(name);
    QScopedPointer<COXTMessage> told(createAddFieldMessage(field));
    const QByteArray text = QJsonDocument(QJsonArray{QJsonValue(QString::fromUtf8(objectToJson(told.data())))})
                                .toJson(QJsonDocument::Compact);
    return "{\"seq\":" + QByteArray::number(sequence) + ",\"project\":\"" + projectGuid().toString().toLatin1()
         + "\",\"told\":" + text.mid(1, text.size() - 2) + "}\n";
}

bool recordField(const QString &code, const QString &name)
{
    auto *field = named<COXTField>(code);
    field->setName(name);
    QScopedPointer<COXTMessage> told(createAddFieldMessage(field));
    QReadLocker locker(CServerSharedDataStorage::lock());
    return CChangeJournal::instance()->recordTold(told.data());
}

enum ETear { TornOnAFullDisk, TornByACrash, TornAndNotCutBack };
enum ELoaded { TheSaveFollowed, AnOlderSave, AnotherProject };
enum EKind { KindWell, KindSubdivision, KindBrigade, KindUser };

// Objects of the kind, as many, put straight into the project.
void populate(int kind, int count)
{
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTSubdivision *top = CDeviceTestBed::topSubdivision();
    const QString digest = hashLoginDigest(sha1Hash(QStringLiteral("p")), kAccountIterations);
    for (int i = 0; i < count; ++i) {
        const QString code = QStringLiteral("k%1").arg(i);
        switch (kind) {
        case KindWell: data()->system()->geoObjectsHolder()->insertWell(named<COXTWell>(code)); break;
        case KindSubdivision: {
            auto *subdivision = new COXTSubdivision;
            subdivision->setName(code);
            top->insertSubdivision(subdivision);
            break;
        }
        case KindBrigade: top->insertBrigade(named<COXTBrigade>(code)); break;
        case KindUser:
            data()->accountHolder()->insertUserDefinedAccount(
                COXTAccount::create(code, digest, AccountTypeCustom, COXTAccessTable::createNoAccessTable(), QUuid(),
                                    QString()));
            break;
        default: break;
        }
    }
}

qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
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
    void toldChangeWritesOneLine_data();
    void toldChangeWritesOneLine();
    void changeNoSessionHearsOfIsKept();
    void senderHearsOnceOfAnAccountNotWritten();
    void lineAppliedAgainChangesNothing();
    void tornLineIsLeftOutAndTheNextStartsWhole();
    void saveCutsTheLinesItHolds();
    void tornAppendLeavesNoPartOfIt_data();
    void tornAppendLeavesNoPartOfIt();
    void linesOfAnotherSaveAreSetAside_data();
    void linesOfAnotherSaveAreSetAside();
    void bytesPerChangeDoNotGrowWithTheProject_data();
    void bytesPerChangeDoNotGrowWithTheProject();

private:
    QString configurationPath() const { return m_dir.filePath(QStringLiteral("ServerConfiguration")); }
    QString journalPath() const { return m_journalPath.isEmpty() ? m_dir.filePath(CChangeJournal::fileName()) : m_journalPath; }
    QString setAsidePath() const
    {
        return QFileInfo(journalPath()).absoluteDir().filePath(CChangeJournal::setAsideFileName());
    }
    // The restart after a crash: the configuration saved at init (or the
    // one at path), then the journal as its file holds it.
    int restartFromDisk(const QString &path = QString());
    // The service's save: the journal's mark before the copy, the file, the
    // note of it, and the cut once it is in place.
    bool saveThroughJournal(const QString &path, bool cut = true);
    // The journal opened afresh at path, following the configuration saved at init.
    void openJournalAt(const QString &path);
    void send(CClientConversation *editor, int change);
    // The change sent by the editor and told: to the session that hears of
    // it (the editor for accounts, else the viewer), or, for a change told
    // to nobody, its line written. False when it does not get there.
    bool sendAndAwaitTold(CClientConversation *editor, CClientConversation *viewer, int change);
    static int broadcastCode(int change);
    QString verifyKept(int change);

    QTemporaryDir m_dataDir;
    QTemporaryDir m_dir;
    CDeviceTestBed *m_bed = nullptr;
    QUuid m_device;
    QUuid m_addedDevice;
    QUuid m_brigade;
    QUuid m_field;
    QUuid m_well;
    QUuid m_subdivision;
    QString m_journalPath;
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
    m_journalPath.clear();
    openJournalAt(journalPath());
}

void tst_ChangeJournal::cleanup()
{
    CChangeJournal::instance()->close();
    delete m_bed;
    m_bed = nullptr;
    QFile::remove(setAsidePath());
    m_journalPath.clear();
}

void tst_ChangeJournal::openJournalAt(const QString &path)
{
    m_journalPath = path;
    QFile::remove(path);
    CChangeJournal *journal = CChangeJournal::instance();
    journal->close();
    journal->open(path);
    QWriteLocker locker(CServerSharedDataStorage::lock());
    QCOMPARE(journal->replay(projectGuid(), CChangeJournal::savedIdentity(configurationPath())), 0);
}

int tst_ChangeJournal::restartFromDisk(const QString &path)
{
    const QString file = path.isEmpty() ? configurationPath() : path;
    // A start has no clients whose mirrors hold copies of the project.
    for (CClientConversation *client : qAsConst(m_bed->clients))
        client->clear();
    if (!loadConfiguration(file))
        return -1;
    CChangeJournal *journal = CChangeJournal::instance();
    journal->close();
    journal->open(journalPath());
    QWriteLocker locker(CServerSharedDataStorage::lock());
    return journal->replay(projectGuid(), CChangeJournal::savedIdentity(file));
}

bool tst_ChangeJournal::saveThroughJournal(const QString &path, bool cut)
{
    CChangeJournal *journal = CChangeJournal::instance();
    SJournalSave save = journal->mark();
    if (!saveConfiguration(path))
        return false;
    save.project = projectGuid();
    save.identity = CChangeJournal::savedIdentity(path);
    return journal->noteSaving(save) && (!cut || journal->forgetThrough(save));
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
    QTest::newRow("a well added (25)") << int(AddWell);
    QTest::newRow("a subdivision added (15)") << int(AddSubdivision);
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
    QVERIFY(sendAndAwaitTold(editor, viewer, change));
    QVERIFY(fileText(journalPath()).size() > before.size());
    QVERIFY(restartFromDisk() >= 1);
    const QString fault = verifyKept(change);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void tst_ChangeJournal::toldChangeWritesOneLine_data()
{
    toldChangeComesBackAfterACrash_data();
}

// However the sessions are told (the frame's forwarding within scopes among
// them), a change is one line.
void tst_ChangeJournal::toldChangeWritesOneLine()
{
    QFETCH(int, change);
    CClientConversation *editor = m_bed->login(QStringLiteral("editor"));
    CClientConversation *viewer = m_bed->login(QStringLiteral("viewer"));
    QVERIFY(editor && viewer);
    QVERIFY(sendAndAwaitTold(editor, viewer, change));
    QCOMPARE(CChangeJournal::instance()->count(), 1);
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
    case AddWell: {
        auto *well = named<COXTWell>(QStringLiteral("W-1"));
        m_well = well->objectGuid();
        editor->send(createAddWellMessage(well, QUuid(), 0));
        break;
    }
    case AddSubdivision: {
        auto *subdivision = new COXTSubdivision;
        subdivision->setName(QStringLiteral("Night crews"));
        subdivision->insertBrigade(named<COXTBrigade>(QStringLiteral("7")));
        m_subdivision = subdivision->objectGuid();
        editor->send(createAddSubdivisionMessage(subdivision, top));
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

bool tst_ChangeJournal::sendAndAwaitTold(CClientConversation *editor, CClientConversation *viewer, int change)
{
    send(editor, change);
    const int code = broadcastCode(change);
    if (code == 0)
        return OXTTest::waitFor([&] { return CChangeJournal::instance()->count() > 0; }, hangBound(kWaitMs));
    CClientConversation *told =
        change == AddUser || change == ChangeUserRights || change == RemoveUser ? editor : viewer;
    return OXTTest::waitFor([&] { return told->countOf(code) > 0; }, hangBound(kWaitMs));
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
    case AddWell: return MsgAddWell;
    case AddSubdivision: return MsgAddSubdivision;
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
    case AddWell:
        return system->geoObjectsHolder()->wells().contains(m_well) ? QString() : QStringLiteral("the well is lost");
    case AddSubdivision: {
        const COXTSubdivision *added = system->stuffHolder()->findSubdivision(m_subdivision);
        return added && added->brigades().size() == 1 ? QString() : QStringLiteral("the subdivision is lost");
    }
    case AddUser: {
        // As stored: with the hash of its password, which no session is told.
        const COXTAccount *added = accountOf(kAddedLogin);
        return added && verifyLoginDigest(sha1Hash(QStringLiteral("night-password")), added->password())
                   ? QString()
                   : QStringLiteral("the added user is lost");
    }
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
        }, {});
    }
    QCOMPARE(noted.count(), 1);
    QCOMPARE(CChangeJournal::instance()->count(), 1);
    QCOMPARE(restartFromDisk(), 1);
    QVERIFY(!data()->system()->device(m_device));
}

// The disk fills while the new account's password is hashed, after the
// check that let the change in: the account is added, nobody is told of it,
// and the sender hears why, once. The message goes to the dispatcher as its
// listener hands it over, so that the disk is filled before the hashing's
// continuation can run.
void tst_ChangeJournal::senderHearsOnceOfAnAccountNotWritten()
{
    QTemporaryDir mount;
    if (!mountSmallDisk(mount, "256k"))
        QSKIP("mounting a small tmpfs needs root");
    const auto unmount = qScopeGuard([&] {
        CChangeJournal::instance()->close();
        unmountSmallDisk(mount);
    });
    openJournalAt(QDir(mount.path()).filePath(CChangeJournal::fileName()));
    CClientConversation *editor = m_bed->login(QStringLiteral("editor"));
    QVERIFY(editor);
    IHandlerContext *context = m_bed->dispatcher;
    const QUuid editorSession = context->sessionAccounts().key(accountOf(QStringLiteral("editor"))->objectGuid());
    QVERIFY(!editorSession.isNull());
    auto *account = new COXTAccount;
    account->setLogin(kAddedLogin);
    account->setPassword(QStringLiteral("night-password"));
    // Longer than a page of the disk, so that no room left in the journal's last one holds it.
    account->setDescription(QString(kMaxTextFieldLength, QLatin1Char('d')));
    QByteArray added;
    {
        // Gone before it is read, as a client's is.
        QScopedPointer<COXTMessage> message(createAddUserMessage(account));
        added = objectToJson(message.data());
    }
    QVERIFY(CChangeJournal::instance()->refusal().isEmpty());
    m_bed->dispatcher->slotReceivedCommand(editorSession, added);
    fillDisk(QDir(mount.path()).filePath(QStringLiteral("ballast")));
    // The editor's next message waits for the hashing's continuation.
    editor->send(createGetComPortsMessage(QUuid::createUuid()));
    QVERIFY(OXTTest::waitFor([&] { return editor->countOf(MsgComPorts) > 0; }, hangBound(kWaitMs)));
    QVERIFY(accountOf(kAddedLogin));
    QCOMPARE(editor->countOf(MsgAddUser), 0);
    QCOMPARE(editor->countOf(MsgPopUpNote), 1);
    const QString note = editor->first(MsgPopUpNote)->parameter<QString>(0);
    QVERIFY2(note.startsWith(QStringLiteral("The change was made but could not be written to the disk")),
             qPrintable(note));
}

// Lines whose changes the saved file holds already (a copy taken after the
// changes were applied and before their lines were written) are applied to
// a project that holds them: nothing changes, nothing is doubled.
void tst_ChangeJournal::lineAppliedAgainChangesNothing()
{
    CClientConversation *editor = m_bed->login(QStringLiteral("editor"));
    QVERIFY(editor);
    const SJournalSave before = CChangeJournal::instance()->mark();
    send(editor, AddDevice);
    QVERIFY(OXTTest::waitFor([&] { return editor->countOf(MsgAddDevice) > 0; }, hangBound(kWaitMs)));
    send(editor, RenameDevice);
    QVERIFY(OXTTest::waitFor([&] { return editor->countOf(MsgChange) > 0; }, hangBound(kWaitMs)));
    QVERIFY(saveConfiguration(configurationPath()));
    SJournalSave save = before;
    save.project = projectGuid();
    save.identity = CChangeJournal::savedIdentity(configurationPath());
    QVERIFY(CChangeJournal::instance()->noteSaving(save));
    QCOMPARE(restartFromDisk(), 1);  // the device is held already; the name is set again
    QCOMPARE(data()->system()->deviceHolder()->devices().size(), 2);
    QCOMPARE(data()->archiveStateHolder()->count(), 2);
    QCOMPARE(data()->system()->device(m_device)->deviceName(), kRenamed);
    QCOMPARE(data()->system()->device(m_addedDevice)->deviceName(), kRenamed);
}

// A line cut short at a crash is cut off the file, the lines before it
// kept, so that the next line does not join it; numbers go on from the last.
void tst_ChangeJournal::tornLineIsLeftOutAndTheNextStartsWhole()
{
    CChangeJournal *journal = CChangeJournal::instance();
    const QByteArray whole = fileText(journalPath()) + "{\"seq\":7,\"project\":\""
                           + projectGuid().toString().toLatin1() + "\",\"deletedDevices\":[\""
                           + m_device.toString().toLatin1() + "\"]}\n";
    journal->close();
    QVERIFY(writeText(journalPath(), whole + "{\"seq\":8,\"deletedDev"));
    journal->open(journalPath());
    QCOMPARE(journal->count(), 1);
    QCOMPARE(journal->lastSequence(), quint64(7));
    QCOMPARE(fileText(journalPath()), whole);
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        QCOMPARE(journal->replay(projectGuid(), CChangeJournal::savedIdentity(configurationPath())), 1);
    }
    QVERIFY(recordField(QStringLiteral("South"), QStringLiteral("South")));
    const QList<QByteArray> lines = fileText(journalPath()).split('\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.at(2).startsWith("{\"seq\":8,\"project\":"));
    QVERIFY(lines.at(3).isEmpty());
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
    SJournalSave save{projectGuid(), QByteArrayLiteral("0123"), third - 1, 0};
    QVERIFY(journal->forgetThrough(save));
    QCOMPARE(journal->count(), 1);
    QList<QByteArray> lines = fileText(journalPath()).split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).startsWith("{\"saved\":\"0123\","));
    QVERIFY(lines.at(1).startsWith("{\"seq\":" + QByteArray::number(third) + ','));
    save.sequence = third;
    QVERIFY(journal->forgetThrough(save));
    QCOMPARE(journal->count(), 0);
    QCOMPARE(fileText(journalPath()).count('\n'), 1);
    COXTMessage *told = createSetDeviceInterviewMessage(m_device, true);
    QVERIFY(journal->recordTold(told));
    delete told;
    QCOMPARE(journal->lastSequence(), third + 1);
    // Nor after a start, when the cut left no line but the save's.
    QVERIFY(journal->forgetThrough(SJournalSave{projectGuid(), QByteArrayLiteral("4567"), third + 1, 0}));
    journal->close();
    journal->open(journalPath());
    QCOMPARE(journal->count(), 0);
    QCOMPARE(journal->lastSequence(), third + 1);
}

void tst_ChangeJournal::tornAppendLeavesNoPartOfIt_data()
{
    QTest::addColumn<int>("tear");
    QTest::newRow("torn by a full disk after part of its bytes, the next after room came back and a save")
        << int(TornOnAFullDisk);
    QTest::newRow("torn by a crash in its append, the next after the start") << int(TornByACrash);
    QTest::newRow("torn, and its part left in the file, the next without a start") << int(TornAndNotCutBack);
}

// The first change's line is torn; the second's is appended whole after it.
// After a start the second is there and the first is not: it was refused
// (its append failed, or never ended), and no part of it spoils the second.
void tst_ChangeJournal::tornAppendLeavesNoPartOfIt()
{
    QFETCH(int, tear);
    QTemporaryDir mount;
    bool mounted = false;
    const auto unmount = qScopeGuard([&] {
        if (mounted) {
            CChangeJournal::instance()->close();
            unmountSmallDisk(mount);
        }
    });
    if (tear == TornOnAFullDisk) {
        if (!mountSmallDisk(mount, "256k"))
            QSKIP("mounting a small tmpfs needs root");
        mounted = true;
        openJournalAt(QDir(mount.path()).filePath(CChangeJournal::fileName()));
    }
    // Longer than a page of the disk, so that a full one takes part of it.
    const QString longName(6000, QLatin1Char('n'));
    const QByteArray before = fileText(journalPath());
    QVERIFY(before.size() % 4096 != 0);
    CChangeJournal *journal = CChangeJournal::instance();
    switch (tear) {
    case TornOnAFullDisk:
        fillDisk(QDir(mount.path()).filePath(QStringLiteral("ballast")));
        QVERIFY(!recordField(QStringLiteral("North"), longName));
        QCOMPARE(fileText(journalPath()), before);
        QVERIFY(!journal->refusal().isEmpty());
        QVERIFY(QFile::remove(QDir(mount.path()).filePath(QStringLiteral("ballast"))));
        QVERIFY(saveThroughJournal(m_dir.filePath(QStringLiteral("ServerConfiguration.again"))));
        QVERIFY(journal->refusal().isEmpty());
        break;
    case TornByACrash:
        QVERIFY(appendText(journalPath(), fieldLine(QStringLiteral("North"), longName, 1).left(5000)));
        QCOMPARE(restartFromDisk(), 0);
        QCOMPARE(fileText(journalPath()), before);
        break;
    case TornAndNotCutBack:
        QVERIFY(appendText(journalPath(), fieldLine(QStringLiteral("North"), longName, 1).left(5000)));
        break;
    default:
        QFAIL("unknown tear");
    }
    QVERIFY(recordField(QStringLiteral("South"), QStringLiteral("South")));
    const QString loaded = tear == TornOnAFullDisk ? m_dir.filePath(QStringLiteral("ServerConfiguration.again"))
                                                   : configurationPath();
    QCOMPARE(restartFromDisk(loaded), 1);
    QVERIFY(!holdsField(QStringLiteral("North")));
    QVERIFY(holdsField(QStringLiteral("South")));
    QCOMPARE(QFileInfo::exists(setAsidePath()), tear == TornAndNotCutBack);
}

void tst_ChangeJournal::linesOfAnotherSaveAreSetAside_data()
{
    QTest::addColumn<int>("loaded");
    QTest::addColumn<int>("applied");
    QTest::newRow("the save the lines follow") << int(TheSaveFollowed) << 1;
    QTest::newRow("an older save of the project (a backup)") << int(AnOlderSave) << 0;
    QTest::newRow("another project") << int(AnotherProject) << 0;
}

// A field is added after a save of project P; the start loads that save,
// an older one, or a project Q. Only the first takes the line; for the
// others the project loaded stays as it was, and the line is set aside.
void tst_ChangeJournal::linesOfAnotherSaveAreSetAside()
{
    QFETCH(int, loaded);
    QFETCH(int, applied);
    const QString older = configurationPath();
    const QString newer = m_dir.filePath(QStringLiteral("ServerConfiguration_2024-01-02-03-04-05"));
    const QString other = m_dir.filePath(QStringLiteral("OtherConfiguration"));
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        removeDeviceWithArchiveState(data()->system(), data()->archiveStateHolder(), m_device);
    }
    QVERIFY(saveThroughJournal(newer));
    CClientConversation *editor = m_bed->login(QStringLiteral("editor"));
    QVERIFY(editor);
    send(editor, AddField);
    QVERIFY(OXTTest::waitFor([&] { return editor->countOf(MsgAddField) > 0; }, hangBound(kWaitMs)));
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        data()->setSystem(COXTSystem::createDefault());
    }
    QVERIFY(saveConfiguration(other));
    const QString path = loaded == TheSaveFollowed ? newer : loaded == AnOlderSave ? older : other;
    QVERIFY(loadConfiguration(path));
    // What the lines could have changed.
    const auto directories = [] {
        QReadLocker locker(CServerSharedDataStorage::lock());
        return objectToJson(data()->system()->geoObjectsHolder()) + objectToJson(data()->system()->stuffHolder());
    };
    const QByteArray project = directories();
    QCOMPARE(restartFromDisk(path), applied);
    QCOMPARE(data()->system()->geoObjectsHolder()->fields().contains(m_field), applied == 1);
    QCOMPARE(QFileInfo::exists(setAsidePath()), applied == 0);
    if (applied == 0) {
        QCOMPARE(directories(), project);
        QCOMPARE(fileText(setAsidePath()).count('\n'), 1);
    }
    // Set aside once: a later start finds the journal following what it loaded.
    QCOMPARE(restartFromDisk(path), applied);
    QCOMPARE(data()->system()->geoObjectsHolder()->fields().contains(m_field), applied == 1);
    if (applied == 0)
        QCOMPARE(fileText(setAsidePath()).count('\n'), 1);
}

void tst_ChangeJournal::bytesPerChangeDoNotGrowWithTheProject_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    const struct
    {
        const char *name;
        EChange change;
        EKind kind;
    } kinds[] = {{"well", AddWell, KindWell},
                 {"subdivision", AddSubdivision, KindSubdivision},
                 {"brigade", AddBrigade, KindBrigade},
                 {"user", AddUser, KindUser}};
    for (const auto &kind : kinds) {
        for (int count : {100, 20000})
            QTest::addRow("a %s added to %d of them", kind.name, count) << int(kind.change) << int(kind.kind) << count;
    }
}

// One object added to a project of many of its kind appends one line of
// about its own size, far below a page, whatever the project holds.
void tst_ChangeJournal::bytesPerChangeDoNotGrowWithTheProject()
{
    QFETCH(int, change);
    QFETCH(int, kind);
    QFETCH(int, count);
    constexpr qint64 kBound = 4096;
    CClientConversation *editor = m_bed->login(QStringLiteral("editor"));
    QVERIFY(editor);
    populate(kind, count);
    const qint64 before = fileSize(journalPath());
    send(editor, change);
    QVERIFY(OXTTest::waitFor([&] { return editor->countOf(broadcastCode(change)) > 0; }, hangBound(kWaitMs)));
    const qint64 appended = fileSize(journalPath()) - before;
    qInfo() << "bytes appended:" << appended;
    QVERIFY(appended > 0);
    QVERIFY2(appended < kBound, qPrintable(QStringLiteral("%1 bytes for one change").arg(appended)));
}

QTEST_GUILESS_MAIN(tst_ChangeJournal)
#include "tst_changejournal.moc"
