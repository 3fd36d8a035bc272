/*
 * Runs a real CServerDispatcher on a loopback port and talks to it with client conversations,
 * checking which numbered messages come back, which are dropped and what changes in the project. A
 * test usually prepares objects in CServerSharedDataStorage, logs in through startAndLogin, sends
 * a message or calls a dispatcher slot, and then waits. Expected results are polled for up to
 * kHangMs, while unwanted ones get a fixed quiet time in which they could show up. The project is
 * shared between the test code and the running dispatcher, so several direct accesses take the
 * storage lock. Project, dispatcher and port are built anew for every test function and data row.
 */
#include "eventwait.h"
#include <QReadWriteLock>
#include <functional>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "hangbound.h"
#include "model/archivestate.h"
#include "dispatcher/devicehandler.h"
#include "dispatcher/serverdispatcher.h"
#include "loopbackdispatcher.h"
#include "dispatcher/serverinteractionmanager.h"
#include "dispatcher/trendhandler.h"
#include "dispatcher/trendwatchtable.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/accountoperations.h"
#include "model/archivestateholder.h"
#include "model/device.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/devicecandidate.h"
#include "model/interactionaccountregistry.h"
#include "model/kvt80serialnumber.h"
#include "model/logger.h"
#include "model/messagefactory.h"
#include "model/passwordhash.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/stuff.h"
#include "model/system.h"
#include "platform/folders.h"
#include "transport/interaction.h"
#include "transport/tcpsocketthread.h"

using namespace OXTCore;
using OXTServer::CServerDispatcher;
using namespace OXTTest;

namespace {

// How long a test listens before it concludes that nothing came. A message arriving later than
// this goes unnoticed by the checks for absence, and every such check costs this much time, so the
// value trades certainty against the length of the run.
constexpr int kQuietMs = 150;

} // namespace

// Qt Test calls init before and cleanup after every test function and every row of its data table,
// so no row sees accounts, devices or connections left by another. The functions ending in _data
// only fill the table for the function of the same name.
class tst_ServerDispatcher : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void goodLoginAnswers3Then56();
    void theLoginAnswerLeavesUnderTheSessionsBounds();
    void wrongPasswordAnswers2AndNoBroadcast();
    void loginWithWrongCountsGetsNoAnswer_data();
    void loginWithWrongCountsGetsNoAnswer();
    void rightsComeFromTheCode_data();
    void rightsComeFromTheCode();
    void broadcastReachesLoggedInClientsWithBareCode();
    void refusedEditIsNotForwarded();
    void routingFlags_data();
    void routingFlags();
    void changedRightsTakeEffectAtOnce();
    void removedAccountIsLoggedOut();
    void addedUserIsBroadcastWithoutPassword();
    void moveSubdivision_data();
    void moveSubdivision();
    void reloadArchive_data();
    void reloadArchive();
    void deviceRequestsOutsideScopeAreDropped();
    void candidatesAreAnnounced();
    void setDeviceCodesCounts_data();
    void setDeviceCodesCounts();
    void codesIndicatingAbsence_data();
    void codesIndicatingAbsence();
    void identificationWritesTheConnectLine_data();
    void identificationWritesTheConnectLine();
    void candidateFlagsFollowDevices();
    void sessionsOfOneAccountAreBounded();

private:
    // The client comes back through the reference even when the login fails. It belongs to
    // m_clients, so a test must not delete it without taking it out of that list first.
    bool startAndLogin(CClientConversation *&client, const QString &login, const QString &password);
    // A model 14 device of the top subdivision, put straight into the project.
    QUuid addDevice();
    // Whether today's main log ends a line with the text.
    static bool logEndsWith(const QString &tail);
    void waitQuietly() { QTest::qWait(kQuietMs); }
    // What must come is waited for; then a quiet time for what must not.
    void waitQuietlyAfter(const std::function<bool()> &arrived)
    {
        // A failed QVERIFY2 returns from this helper only: the failure is recorded and the quiet
        // time skipped, but the calling test goes on to its own comparisons.
        QVERIFY2(OXTTest::waitFor(arrived, OXTTest::kHangMs), "what the step must bring did not come");
        waitQuietly();
    }
    // The pointer leads into the live project, not to a copy, and must not be used once cleanup
    // has released the project.
    COXTSubdivision *topSubdivision() const;

    // Comes from installDefaultProject and goes back through releaseProject.
    QTemporaryDir *m_dir = nullptr;
    CServerDispatcher *m_dispatcher = nullptr;
    // Zero means that the dispatcher did not start listening; init checks for it.
    quint16 m_port = 0;
    // Owns the conversations of the running test, including those that never logged in.
    QList<CClientConversation *> m_clients;
    QUuid m_operatorGuid;
    QUuid m_adminGuid;
};

// Three accounts with different rights are the base of all tests: "Operator" may change settings
// and the time, "boss" edits users and directories and loads data, "keeper" deletes and browses. A
// failed check in here keeps the test function from running.
void tst_ServerDispatcher::init()
{
    auto *holder = new COXTAccountHolder;
    // Only this account is given a password of its own. The tests log in to the other two with the
    // login name as the password.
    COXTAccount *op = makeRightsAccount(QStringLiteral("Operator"), {OperationSetServerSettings, OperationSetTime},
                                        QUuid(), QStringLiteral("secret"));
    COXTAccount *admin = makeRightsAccount(QStringLiteral("boss"),
                                           {OperationEditUsers, OperationEditDirectories, OperationSetServerSettings,
                                            OperationLoadData, OperationSetTime, OperationDeleteDevice});
    // The GUIDs are kept because later messages and lookups name an account by its GUID, not by
    // its login.
    m_operatorGuid = op->objectGuid();
    m_adminGuid = admin->objectGuid();
    holder->insertUserDefinedAccount(op);
    holder->insertUserDefinedAccount(admin);
    holder->insertUserDefinedAccount(makeRightsAccount(
        QStringLiteral("keeper"), {OperationDeleteDevice, OperationDeleteData, OperationBrowseArchive, OperationBrowseTrends}));
    // The project is installed before the dispatcher is started, so that the accounts are there
    // when the first client logs in.
    m_dir = installDefaultProject(holder);
    m_dispatcher = new CServerDispatcher;
    m_port = startOnLoopback(m_dispatcher);
    QVERIFY(m_port != 0);
}

void tst_ServerDispatcher::cleanup()
{
    // The order undoes init from the outside in: clients go while the dispatcher still runs, then
    // the dispatcher stops, and only then is the project it works on released.
    qDeleteAll(m_clients);
    // The same test object serves the next row; pointers left in the list would be deleted a
    // second time by the next cleanup.
    m_clients.clear();
    stopDispatcher(m_dispatcher);
    releaseProject(m_dir);
}

bool tst_ServerDispatcher::startAndLogin(CClientConversation *&client, const QString &login, const QString &password)
{
    client = new CClientConversation(m_port);
    // Entered in the list before the login is tried, so that cleanup deletes the client also when
    // the login fails.
    m_clients.append(client);
    return loginAndWait(client, login, password, 6000);
}

QUuid tst_ServerDispatcher::addDevice()
{
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(topSubdivision()->objectGuid());
    device->afterDeserialize();
    // Read while the device is still the test's own; after the insert the project is shared with
    // the dispatcher, and callers get only the GUID.
    const QUuid guid = device->objectGuid();
    // The dispatcher is running already and uses the same project, so the insert happens under the
    // write lock, which is held until the return.
    QWriteLocker locker(CServerSharedDataStorage::lock());
    CServerSharedDataStorage::instance()->system()->deviceHolder()->insertDevice(device);
    return guid;
}

bool tst_ServerDispatcher::logEndsWith(const QString &tail)
{
    // Text mode turns "\r\n" into "\n" where the platform writes it; a "\r" left at the end of a
    // line would defeat endsWith. A log that cannot be opened counts as a line not found, so that
    // a caller that polls simply tries again.
    QFile log(CLogger::logFilePath(CLogger::Main));
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (QString::fromUtf8(line).endsWith(tail))
            return true;
    }
    return false;
}

COXTSubdivision *tst_ServerDispatcher::topSubdivision() const
{
    // first() needs a non-empty collection, so this relies on the default project having at least
    // one subdivision.
    return CServerSharedDataStorage::instance()->system()->stuffHolder()->subdivisions().first();
}

void tst_ServerDispatcher::goodLoginAnswers3Then56()
{
    CClientConversation *client = nullptr;
    // The stored login is "Operator": blanks around the name and the case of its letters must not
    // matter. The password, in contrast, is compared exactly, as
    // wrongPasswordAnswers2AndNoBroadcast shows.
    QVERIFY(startAndLogin(client, QStringLiteral("  operator "), QStringLiteral("secret")));
    // Comparing the whole list checks the order too, and that nothing else was received up to
    // here.
    QCOMPARE(client->receivedTypes(), (QList<qint32>{3, 56}));
    COXTMessage *accepted = client->first(3);
    QCOMPARE(accepted->objectCount(), 4);
    // The casts fix the position of each object in the answer: current account, accounts, system,
    // settings.
    QVERIFY(objectCast<COXTCurrentAccount>(accepted->object(0)));
    auto *accounts = objectCast<COXTAccountHolder>(accepted->object(1));
    QVERIFY(accounts);
    QVERIFY(objectCast<COXTSystem>(accepted->object(2)));
    QVERIFY(objectCast<COXTServerSettings>(accepted->object(3)));
    // No password leaves the service.
    for (COXTAccount *account : accounts->userDefinedAccounts())
        QVERIFY(account->password().isEmpty());
    // The live project keeps its objects and the stored hashes.
    COXTAccountHolder *live = CServerSharedDataStorage::instance()->accountHolder();
    // The passwords must be blanked in what is sent and not in the project itself; otherwise one
    // login would wipe the hashes that later logins are checked against.
    QVERIFY(isPasswordHash(live->account(m_operatorGuid)->password()));
}

// The client may send its large frames as soon as it has the answer to its
// login: when the answer is handed to its conversation, the conversation
// holds it to the bounds of a logged-in session already, not to those of a
// connection without a login.
void tst_ServerDispatcher::theLoginAnswerLeavesUnderTheSessionsBounds()
{
    OXTServer::CServerInteractionManager *manager = m_dispatcher->serverInteractionManager();
    QVERIFY(manager);
    const OXTServer::SReceiveBounds bounds = manager->receiveBounds();
    // If the two bounds were equal, the comparisons at the end could not tell which of them was in
    // force.
    QVERIFY(bounds.withoutLoginFrameBytes < bounds.loggedInFrameBytes);
    QList<qint64> limitsAtAnswers;
    QList<int> frameTimesAtAnswers;
    // The connections made below capture local lists by reference, while their context object, the
    // test, outlives this function. They are collected here so that they can be cut before the
    // lists go out of scope.
    QList<QMetaObject::Connection> watches;
    // The service's end of the conversation, found once the listener announces it.
    connect(manager, &OXTServer::CServerInteractionManager::signalInteractionAdded, this, [&](const QUuid &guid) {
        // The signal carries only a GUID, so every socket of every thread is looked through for
        // the interaction that bears it.
        for (OXTCore::CTcpSocketThread *thread : manager->server()->socketThreads()) {
            for (int i = 0; i < thread->socketCount(); ++i) {
                auto *socket = qobject_cast<OXTServer::CInteractionTcpSocket *>(thread->socketAt(i));
                // The cast gives null for a socket of another type; that, an absent interaction
                // and one with another GUID are all skipped by the next check.
                CInteraction *interaction = socket ? socket->interaction() : nullptr;
                if (!interaction || interaction->interactionGuid() != guid)
                    continue;
                // Called where the answer is handed over, before the socket's thread can write it.
                watches.append(connect(
                    interaction, &CInteraction::signalSendAnswer, this,
                    [&limitsAtAnswers, &frameTimesAtAnswers, interaction] {
                        // The direct connection runs this inside the emit itself, so the limits
                        // read are those in force at that very moment. A queued call could read
                        // them after a later change and would prove nothing about the order.
                        limitsAtAnswers.append(interaction->receiveLimit());
                        frameTimesAtAnswers.append(interaction->frameTimeLimit());
                    },
                    Qt::DirectConnection));
            }
        }
    });
    CClientConversation *client = nullptr;
    // boss may load data, and so upload: the largest frames.
    QVERIFY(startAndLogin(client, QStringLiteral("boss"), QStringLiteral("boss")));
    disconnect(manager, &OXTServer::CServerInteractionManager::signalInteractionAdded, this, nullptr);
    for (const QMetaObject::Connection &watch : qAsConst(watches))
        disconnect(watch);
    // Without this check the loop below would pass on empty lists, that is, when no answer was
    // observed at all.
    QVERIFY(!limitsAtAnswers.isEmpty());
    // A frame is held to the smaller of two bounds. If a frame could have 100 bytes and the
    // account 60, the limit expected here would be 60.
    const qint64 sessionLimit = qMin(bounds.loggedInFrameBytes, bounds.accountBytes);
    for (int i = 0; i < limitsAtAnswers.size(); ++i) {
        QCOMPARE(limitsAtAnswers.at(i), sessionLimit);
        QCOMPARE(frameTimesAtAnswers.at(i), bounds.frameTimeLimitMs);
    }
}

void tst_ServerDispatcher::wrongPasswordAnswers2AndNoBroadcast()
{
    auto *client = new CClientConversation(m_port);
    m_clients.append(client);
    // Differs from the right password "secret" only in the case of the first letter.
    client->login(QStringLiteral("Operator"), QStringLiteral("Secret"));
    QVERIFY(client->waitFor(2));
    // To a logged-in client this identification is announced with message 34, as
    // candidatesAreAnnounced shows. This client was refused, so its list must still hold nothing
    // but the 2.
    m_dispatcher->slotKvt80TcpInteractionManagerInteractionIdentifyed(QUuid::createUuid(), 7, 42);
    waitQuietly();
    QCOMPARE(client->receivedTypes(), QList<qint32>{2});
}

void tst_ServerDispatcher::loginWithWrongCountsGetsNoAnswer_data()
{
    QTest::addColumn<int>("parameters");
    QTest::addColumn<bool>("withObject");
    QTest::newRow("three parameters") << 3 << false;
    // Two is the count a proper login message has, so this row is wrong by its object alone.
    QTest::newRow("one object") << 2 << true;
}

void tst_ServerDispatcher::loginWithWrongCountsGetsNoAnswer()
{
    QFETCH(int, parameters);
    QFETCH(bool, withObject);
    auto *client = new CClientConversation(m_port);
    m_clients.append(client);
    COXTMessage *login = createLoginMessage(QStringLiteral("Operator"), sha1Hash(QStringLiteral("secret")));
    // The factory sets login and digest; one more parameter makes three.
    if (parameters == 3)
        login->appendParameter(1);
    if (withObject)
        login->appendObject(new COXTServerSettings);
    client->send(login);
    waitQuietly();
    // Such a message does not even get the refusal 2 that a wrong password gets. Login and
    // password are right here, so the counts alone are the reason.
    QVERIFY(client->received().isEmpty());
}

// Each code needs the right its catalogue gives it, whatever Operation it
// carries (63: 24; 9: 14, sent with Operation 1; 61: 26; 100: 20; 102: 21);
// nothing is served before login. "Operator" holds 24 and 15 only, "keeper"
// the others.
void tst_ServerDispatcher::rightsComeFromTheCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("login");
    QTest::addColumn<int>("operation");
    QTest::addColumn<bool>("logIn");
    QTest::addColumn<bool>("served");
    QTest::newRow("63, right held") << 63 << "Operator" << 1 << true << true;
    // The account holds the right and still gets nothing: a message with Operation 0 is dropped.
    QTest::newRow("63, right held, operation 0") << 63 << "Operator" << 0 << true << false;
    QTest::newRow("63, not logged in") << 63 << "Operator" << 1 << false << false;
    QTest::newRow("9, right held") << 9 << "keeper" << 1 << true << true;
    QTest::newRow("9 with operation 1, right missing") << 9 << "Operator" << 1 << true << false;
    QTest::newRow("61, right held") << 61 << "keeper" << 1 << true << true;
    // Here the message carries the very Operation its code needs while the account lacks the
    // right. Naming a right in the message must not stand in for holding it; the rows for 100 and
    // 102 check the same.
    QTest::newRow("61, right missing") << 61 << "Operator" << int(OperationDeleteData) << true << false;
    QTest::newRow("100, right held") << 100 << "keeper" << 1 << true << true;
    QTest::newRow("100, right missing") << 100 << "Operator" << int(OperationBrowseArchive) << true << false;
    QTest::newRow("102, right held") << 102 << "keeper" << 1 << true << true;
    QTest::newRow("102, right missing") << 102 << "Operator" << int(OperationBrowseTrends) << true << false;
}

void tst_ServerDispatcher::rightsComeFromTheCode()
{
    QFETCH(int, code);
    QFETCH(QString, login);
    QFETCH(int, operation);
    QFETCH(bool, logIn);
    QFETCH(bool, served);
    // Added in every row, although only 9, 61 and 102 refer to it.
    const QUuid device = addDevice();
    QSignalSpy backups(m_dispatcher, &CServerDispatcher::signalMakeConfigBackup);
    CClientConversation *client = nullptr;
    if (logIn) {
        QVERIFY(startAndLogin(client, login, login == QLatin1String("Operator") ? "secret" : login));
    } else {
        // The connection is open but no login is sent, so the request arrives from an unknown
        // client.
        client = new CClientConversation(m_port);
        m_clients.append(client);
    }
    // Drops the answers to the login, so that only what follows the request is looked at.
    client->clear();
    // The line carries the GUID of this row's device, so a line that another row left in today's
    // log does not match.
    const QString changeCodesLine = QStringLiteral("DeviceGuid: ") + device.toString();
    COXTMessage *message = nullptr;
    switch (code) {
    case 63: message = createMakeBackupMessage(); break;
    case 9: message = createDeleteDeviceMessage({device}); break;
    case 61:
        message = createChangeCodesMessage(device, QDate(2024, 7, 1), QByteArray("codes"), {QStringLiteral("12")},
                                           {QStringLiteral("13")});
        break;
    case 100: message = new COXTMessage(100, 1); break;
    default:
        message = new COXTMessage(102, 1);
        message->setParameterWeb(QStringLiteral("{\"RequiredGuids\": [\"%1\"], \"UnnecessaryGuids\": []}")
                                     .arg(device.toString()));
        break;
    }
    // Replaces the Operation set when the message was made, which is what lets a row send a code
    // with a foreign Operation.
    message->setOperation(operation);
    client->send(message);
    // Gives one visible effect for each code: a signal, a device gone, a log line, the reply 101
    // or an entry in the watch table. The same test is polled when the request should be served
    // and checked once after the quiet time when it should not.
    const auto done = [&]() {
        switch (code) {
        case 63: return backups.count() > 0;
        case 9: {
            // The device is removed by the dispatcher, possibly while this is being polled, so the
            // lookup takes the read lock.
            QReadLocker locker(CServerSharedDataStorage::lock());
            return !CServerSharedDataStorage::instance()->system()->device(device);
        }
        case 61: return logEndsWith(changeCodesLine);
        case 100: return client->countOf(101) > 0;
        default: return m_dispatcher->trends().trendWatchTable().find(device) != nullptr;
        }
    };
    if (served)
        OXT_TRY_VERIFY_WITH_TIMEOUT(done(), OXTTest::kHangMs);
    else
        waitQuietly();
    QCOMPARE(done(), served);
}

void tst_ServerDispatcher::broadcastReachesLoggedInClientsWithBareCode()
{
    CClientConversation *admin = nullptr;
    CClientConversation *other = nullptr;
    QVERIFY(startAndLogin(admin, QStringLiteral("boss"), QStringLiteral("boss")));
    QVERIFY(startAndLogin(other, QStringLiteral("Operator"), QStringLiteral("secret")));
    // Connected but never logged in: a broadcast must pass this client by.
    auto *stranger = new CClientConversation(m_port);
    m_clients.append(stranger);
    admin->clear();
    other->clear();
    admin->send(createChangeUserMessage(m_operatorGuid, {{OperationSetTime, false}}));
    // The sender of the edit gets the broadcast as well, not only the other clients.
    QVERIFY(admin->waitFor(38));
    QVERIFY(other->waitFor(38));
    waitQuietly();
    QVERIFY(stranger->received().isEmpty());
}

void tst_ServerDispatcher::refusedEditIsNotForwarded()
{
    CClientConversation *admin = nullptr;
    CClientConversation *other = nullptr;
    QVERIFY(startAndLogin(admin, QStringLiteral("boss"), QStringLiteral("boss")));
    QVERIFY(startAndLogin(other, QStringLiteral("Operator"), QStringLiteral("secret")));
    other->clear();
    // Unknown account, and a right the sender does not hold: both refused.
    admin->send(createChangeUserMessage(QUuid::createUuid(), {{OperationSetTime, false}}));
    // "boss" may edit users but does not hold OperationChangeCodes, and nobody can grant a right
    // they lack.
    admin->send(createChangeUserMessage(m_operatorGuid, {{OperationChangeCodes, true}}));
    waitQuietly();
    QVERIFY(other->received().isEmpty());
    // Silence towards the other client is not enough; the table of the live account must be
    // unchanged too.
    QVERIFY(!CServerSharedDataStorage::instance()->accountHolder()->account(m_operatorGuid)->accessTable()->value(
        OperationChangeCodes));
}

void tst_ServerDispatcher::routingFlags_data()
{
    QTest::addColumn<int>("routing");
    QTest::addColumn<int>("senderCopies");
    QTest::addColumn<int>("otherCopies");
    // "All" includes the sender, who gets one copy and not a second one as the author of the
    // request.
    QTest::newRow("to all") << int(RouteToAllClients) << 1 << 1;
    QTest::newRow("to sender") << int(RouteToSender) << 1 << 0;
    // The two flags do not add up: a message that carries both is delivered to nobody.
    QTest::newRow("both flags") << int(RouteToSender | RouteToAllClients) << 0 << 0;
    QTest::newRow("none") << 0 << 0 << 0;
}

void tst_ServerDispatcher::routingFlags()
{
    QFETCH(int, routing);
    QFETCH(int, senderCopies);
    QFETCH(int, otherCopies);
    CClientConversation *admin = nullptr;
    CClientConversation *other = nullptr;
    QVERIFY(startAndLogin(admin, QStringLiteral("boss"), QStringLiteral("boss")));
    QVERIFY(startAndLogin(other, QStringLiteral("Operator"), QStringLiteral("secret")));
    admin->clear();
    other->clear();
    COXTMessage *change = createChangeUserMessage(m_operatorGuid, {{OperationSetTime, true}});
    // The routing flags share the type field with the code and are combined with it bit by bit.
    // This replaces whatever flags the factory had set.
    change->setMessageType(38 | routing);
    admin->send(change);
    // Waiting for at least the expected copies and then comparing exactly after the quiet time
    // also catches a copy too many. Where both counts are 0 the condition holds at once and only
    // the quiet time counts.
    waitQuietlyAfter([&] { return admin->countOf(38) >= senderCopies && other->countOf(38) >= otherCopies; });
    QCOMPARE(admin->countOf(38), senderCopies);
    QCOMPARE(other->countOf(38), otherCopies);
}

void tst_ServerDispatcher::changedRightsTakeEffectAtOnce()
{
    CClientConversation *admin = nullptr;
    CClientConversation *op = nullptr;
    QVERIFY(startAndLogin(admin, QStringLiteral("boss"), QStringLiteral("boss")));
    QVERIFY(startAndLogin(op, QStringLiteral("Operator"), QStringLiteral("secret")));
    // Takes away the right that a backup request, code 63, needs; "Operator" is logged in the
    // whole time and does not log in again.
    admin->send(createChangeUserMessage(m_operatorGuid, {{OperationSetServerSettings, false}}));
    // Once the sender has the 38 the change has been made, so the request below is judged by the
    // new rights and not by chance by the old ones.
    QVERIFY(admin->waitFor(38));
    QSignalSpy backups(m_dispatcher, &CServerDispatcher::signalMakeConfigBackup);
    op->send(createMakeBackupMessage());
    waitQuietly();
    QCOMPARE(backups.count(), 0);
}

void tst_ServerDispatcher::removedAccountIsLoggedOut()
{
    CClientConversation *admin = nullptr;
    CClientConversation *op = nullptr;
    QVERIFY(startAndLogin(admin, QStringLiteral("boss"), QStringLiteral("boss")));
    QVERIFY(startAndLogin(op, QStringLiteral("Operator"), QStringLiteral("secret")));
    admin->send(createRemoveUserMessage(m_operatorGuid));
    QVERIFY(admin->waitFor(37));
    QVERIFY(!CServerSharedDataStorage::instance()->accountHolder()->account(m_operatorGuid));
    // From here on two things are tried on the connection of the removed account: a request, which
    // must have no effect, and a broadcast, which must not reach it.
    op->clear();
    QSignalSpy backups(m_dispatcher, &CServerDispatcher::signalMakeConfigBackup);
    op->send(createMakeBackupMessage());
    m_dispatcher->slotKvt80TcpInteractionManagerInteractionIdentifyed(QUuid::createUuid(), 7, 42);
    waitQuietly();
    QCOMPARE(backups.count(), 0);
    QVERIFY(op->received().isEmpty());
}

void tst_ServerDispatcher::addedUserIsBroadcastWithoutPassword()
{
    CClientConversation *admin = nullptr;
    QVERIFY(startAndLogin(admin, QStringLiteral("boss"), QStringLiteral("boss")));
    COXTAccessTable *table = COXTAccessTable::createNoAccessTable();
    // A right that "boss" holds; one it lacks would get the whole request refused, as in
    // refusedEditIsNotForwarded.
    table->setValues({{OperationSetTime, true}});
    COXTAccount *account = COXTAccount::create(QStringLiteral("new"), QStringLiteral("typed"), AccountTypeCustom,
                                               table, QUuid(), QString());
    // Noted before the account is put into the message, for the lookup in the project later.
    const QUuid guid = account->objectGuid();
    admin->clear();
    admin->send(createAddUserMessage(account));
    QVERIFY(admin->waitFor(36));
    auto *sent = objectCast<COXTAccount>(admin->first(36)->object(0));
    QVERIFY(sent);
    // The other clients learn of the account but not of its password, although the request carried
    // it.
    QVERIFY(sent->password().isEmpty());
    COXTAccount *stored = CServerSharedDataStorage::instance()->accountHolder()->account(guid);
    QVERIFY(stored);
    // The password was sent as "typed", yet the stored value is checked as a hash of its digest:
    // the service must hash what it receives before it keeps it.
    QVERIFY(verifyLoginDigest(sha1Hash(QStringLiteral("typed")), stored->password()));
}

void tst_ServerDispatcher::moveSubdivision_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("moved");
    QTest::newRow("to the top") << "top" << true;
    // A subdivision put under itself or under its own child would form a ring cut off from the
    // tree, so both moves are refused.
    QTest::newRow("under itself") << "self" << false;
    QTest::newRow("under its child") << "child" << false;
    QTest::newRow("to a parent that does not exist") << "missing" << false;
}

void tst_ServerDispatcher::moveSubdivision()
{
    QFETCH(QString, target);
    QFETCH(bool, moved);
    COXTSubdivision *top = topSubdivision();
    auto *middle = new COXTSubdivision;
    auto *child = new COXTSubdivision;
    // Builds the branch top, middle, child straight in the project. It is done before any client
    // logs in, so no request can be working on the tree.
    middle->insertSubdivision(child);
    top->insertSubdivision(middle);
    CClientConversation *admin = nullptr;
    QVERIFY(startAndLogin(admin, QStringLiteral("boss"), QStringLiteral("boss")));
    admin->clear();
    // A null GUID as the new parent stands for the top level. The fallback is a fresh GUID, which
    // no subdivision has.
    const QUuid newParent = target == QLatin1String("top")     ? QUuid()
                          : target == QLatin1String("self")    ? middle->objectGuid()
                          : target == QLatin1String("child")   ? child->objectGuid()
                                                               : QUuid::createUuid();
    admin->send(createMoveSubdivisionMessage(middle->objectGuid(), top->objectGuid(), newParent));
    waitQuietlyAfter([&] { return admin->countOf(53) >= (moved ? 1 : 0); });
    QCOMPARE(admin->countOf(53), moved ? 1 : 0);
    COXTStuffHolder *holder = CServerSharedDataStorage::instance()->system()->stuffHolder();
    // The two checks together make sure that the subdivision is in exactly one place: at the top
    // level after a move, still under its old parent after a refusal.
    QCOMPARE(holder->subdivisions().contains(middle->objectGuid()), moved);
    QCOMPARE(top->subdivisions().contains(middle->objectGuid()), !moved);
}

void tst_ServerDispatcher::reloadArchive_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("sectorsPerCluster");
    QTest::addColumn<int>("kernels");
    QTest::addColumn<QVariant>("startSector");
    // What the operator is told when the reload does not start.
    QTest::addColumn<QString>("note");
    // The head stands at sector 1000 and a cluster has 16 sectors. 62 * 16 = 992 is the last
    // cluster boundary not above 1000, and that is where the reload is expected to start.
    QTest::newRow("model 14") << int(DeviceTypeKvt80Model14) << 16 << 1 << QVariant(quint32(992)) << QString();
    QTest::newRow("model 14, geometry unknown")
        << int(DeviceTypeKvt80Model14) << 0 << 0 << QVariant()
        << "The archive of 01.03.2026 - 01.03.2026 was not reloaded: the instrument's archive has not been read yet.";
    QTest::newRow("model 7") << int(DeviceTypeKvt80Model7) << 0 << 1 << QVariant(qint32(896)) << QString();
}

void tst_ServerDispatcher::reloadArchive()
{
    QFETCH(int, deviceType);
    QFETCH(int, sectorsPerCluster);
    QFETCH(int, kernels);
    QFETCH(QVariant, startSector);
    QFETCH(QString, note);
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    auto *device = new COXTDevice;
    device->setDeviceType(deviceType);
    // The device and its archive state are tied together by this GUID alone; the state is inserted
    // under the same one below.
    device->setArchiveStateGuid(QUuid::createUuid());
    data->system()->deviceHolder()->insertDevice(device);
    if (deviceType == DeviceTypeKvt80Model14) {
        auto *state = new COXTKVT80Model14ArchiveState;
        // With 0 here the geometry counts as not read yet, and the reload must be declined with a
        // note instead of starting.
        state->setSectorsPerCluster(quint16(sectorsPerCluster));
        state->setCurrentHeadSector(1000);
        data->archiveStateHolder()->insertArchiveState(device->archiveStateGuid(), state);
    } else {
        auto *state = new COXTKVT80Model7ArchiveState;
        state->setCurrentSector(1000);
        data->archiveStateHolder()->insertArchiveState(device->archiveStateGuid(), state);
    }
    CClientConversation *admin = nullptr;
    QVERIFY(startAndLogin(admin, QStringLiteral("boss"), QStringLiteral("boss")));
    QSignalSpy performed(m_dispatcher, &CServerDispatcher::signalPerformKernel);
    const QDate day(2026, 3, 1);
    admin->send(createReloadArchiveMessage(device->objectGuid(), day, day));
    // The same request again. In the rows that start a reload the expected count stays 1, so the
    // second request must not start another; in the row that declines, both requests get their
    // note.
    admin->send(createReloadArchiveMessage(device->objectGuid(), day, day));
    waitQuietlyAfter([&] { return performed.count() >= kernels && admin->countOf(64) >= (note.isEmpty() ? 0 : 2); });
    QCOMPARE(performed.count(), kernels);
    if (kernels) {
        // The signal carries the device's GUID, the number of the kernel and its list of
        // parameters, in this order. The start sector is the first parameter.
        QCOMPARE(performed.first().at(1).toInt(), 15);
        const QVariantList parameters = performed.first().at(2).toList();
        QCOMPARE(parameters.value(0), startSector);
    }
    // Once for each of the two requests that did not start.
    QCOMPARE(admin->countOf(64), note.isEmpty() ? 0 : 2);
    if (!note.isEmpty())
        QCOMPARE(admin->first(64)->parameter<QString>(0), note);
}

void tst_ServerDispatcher::deviceRequestsOutsideScopeAreDropped()
{
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    COXTSubdivision *top = topSubdivision();
    auto *leaf = new COXTSubdivision;
    top->insertSubdivision(leaf);
    auto *inside = new COXTDevice;
    inside->setSubDivisionGuid(leaf->objectGuid());
    auto *outside = new COXTDevice;
    // This device is in the parent of the account's subdivision: the scope of an account does not
    // reach upwards.
    outside->setSubDivisionGuid(top->objectGuid());
    data->system()->deviceHolder()->insertDevice(inside);
    data->system()->deviceHolder()->insertDevice(outside);
    data->accountHolder()->insertUserDefinedAccount(
        makeRightsAccount(QStringLiteral("crew"), {OperationSetTime}, leaf->objectGuid()));
    CClientConversation *crew = nullptr;
    QVERIFY(startAndLogin(crew, QStringLiteral("crew"), QStringLiteral("crew")));
    QSignalSpy performed(m_dispatcher, &CServerDispatcher::signalPerformKernel);
    // The request to be dropped goes first. Were it served, its kernel would be the first one in
    // the spy and the GUID compared below would be the wrong one.
    crew->send(createSetDeviceTimeMessage(outside->objectGuid(), QDateTime::currentDateTime(), true));
    crew->send(createSetDeviceTimeMessage(inside->objectGuid(), QDateTime::currentDateTime(), true));
    OXT_TRY_COMPARE_WITH_TIMEOUT(performed.count(), 1, OXTTest::kHangMs);
    QCOMPARE(performed.first().at(0).toUuid(), inside->objectGuid());
    QCOMPARE(performed.first().at(1).toInt(), 3);
}

void tst_ServerDispatcher::candidatesAreAnnounced()
{
    CClientConversation *op = nullptr;
    QVERIFY(startAndLogin(op, QStringLiteral("Operator"), QStringLiteral("secret")));
    const QUuid interaction = QUuid::createUuid();
    // Four groups of 16 bits. The lowest, 0x0001, is read as the model and the highest, 0x0004, as
    // the serial, hence the 1 and the 4 expected below.
    const quint64 serial = 0x0004000300020001ULL;
    m_dispatcher->slotKvt80TcpInteractionManagerInteractionIdentifyed(interaction, 5, serial);
    // The same conversation identified twice is announced twice but must leave a single candidate
    // in the holder.
    m_dispatcher->slotKvt80TcpInteractionManagerInteractionIdentifyed(interaction, 5, serial);
    OXT_TRY_COMPARE_WITH_TIMEOUT(op->countOf(34), 2, OXTTest::kHangMs);
    auto *candidate = objectCast<COXTKVT80DeviceCandidate>(op->first(34)->object(0));
    QVERIFY(candidate);
    QCOMPARE(candidate->intercationGuid(), interaction);
    QCOMPARE(candidate->newAddress(), quint32(5));
    QCOMPARE(candidate->serialNumber()->model(), quint16(1));
    QCOMPARE(candidate->serialNumber()->serial(), quint16(4));
    COXTDeviceHolder *holder = CServerSharedDataStorage::instance()->system()->deviceHolder();
    QCOMPARE(holder->kvt80DeviceCandidates().size(), 1);
    // Stored under the instrument's conversation, not under its own GUID.
    QCOMPARE(holder->kvt80DeviceCandidates().firstKey(), interaction);
    QVERIFY(holder->deviceCandidate(interaction));
    // The second identification replaced the first candidate.
    QCOMPARE(holder->deviceCandidate(interaction)->newAddress(), quint32(5));
    m_dispatcher->slotKvt80TcpInteractionManagerInteractionRemoved(interaction);
    // The second removal finds no candidate any more and must stay silent, so exactly one 35 is
    // expected.
    m_dispatcher->slotKvt80TcpInteractionManagerInteractionRemoved(interaction);
    QVERIFY(op->waitFor(35));
    waitQuietly();
    QCOMPARE(op->countOf(35), 1);
    QCOMPARE(op->first(35)->parameter<QUuid>(0), interaction);
    QVERIFY(holder->kvt80DeviceCandidates().isEmpty());
}

void tst_ServerDispatcher::candidateFlagsFollowDevices()
{
    CClientConversation *op = nullptr;
    QVERIFY(startAndLogin(op, QStringLiteral("Operator"), QStringLiteral("secret")));
    // Two instruments with different serials, 100 and 101, report the same address 5, so one
    // update by address has to reach both.
    for (int i = 0; i < 2; ++i)
        m_dispatcher->slotKvt80TcpInteractionManagerInteractionIdentifyed(QUuid::createUuid(), 5, 100 + i);
    OXT_TRY_COMPARE_WITH_TIMEOUT(op->countOf(34), 2, OXTTest::kHangMs);
    op->clear();
    COXTDeviceHolder *holder = CServerSharedDataStorage::instance()->system()->deviceHolder();
    {
        // The caller takes the write lock for the update, as the flags of candidates in the shared
        // project are changed.
        QWriteLocker locker(CServerSharedDataStorage::lock());
        m_dispatcher->devices().updateCandidatesByAddress(holder, true, 5);
    }
    QVERIFY(op->waitFor(4));
    // Both candidates come in a single message, not in one message each.
    QCOMPARE(op->first(4)->objectCount(), 2);
    for (COXTKVT80DeviceCandidate *candidate : holder->kvt80DeviceCandidates())
        QVERIFY(candidate->usingFlag());
    op->clear();
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        // The flags are set already, so this call changes nothing and must send nothing. Only the
        // next call, which clears them, accounts for the one message expected.
        m_dispatcher->devices().updateCandidatesByAddress(holder, true, 5);
        m_dispatcher->devices().updateCandidatesByAddress(holder, false, 5);
    }
    QVERIFY(op->waitFor(4));
    waitQuietly();
    QCOMPARE(op->countOf(4), 1);
    for (COXTKVT80DeviceCandidate *candidate : holder->kvt80DeviceCandidates())
        QVERIFY(!candidate->usingFlag());
}

void tst_ServerDispatcher::identificationWritesTheConnectLine_data()
{
    QTest::addColumn<int>("parameters");
    QTest::addColumn<bool>("written");
    QTest::newRow("two parameters") << 2 << true;
    QTest::newRow("three parameters") << 3 << true;
    QTest::newRow("four parameters") << 4 << false;
}

void tst_ServerDispatcher::identificationWritesTheConnectLine()
{
    QFETCH(int, parameters);
    QFETCH(bool, written);
    // Other tests running at the same time append to the same journal beside
    // the program: look for this row's own line only.
    const QString path = OXTPlatform::joinPath(OXTPlatform::programDataFolder(), "OXTClientStatisticJournal");
    // A name made up for this row lets its line be told from all others in the shared journal.
    const QString user = QStringLiteral("crew-") + QUuid::createUuid().toString(QUuid::Id128);
    CClientConversation *op = nullptr;
    QVERIFY(startAndLogin(op, QStringLiteral("Operator"), QStringLiteral("secret")));
    // The line break in the name checks that it is written as the two characters \n. Written as it
    // is, it would let a name start a line of its own in the journal.
    COXTMessage *identification = createClientIdentificationMessage(user + QStringLiteral("\nfake"), "10.0.0.7");
    // The factory gives two parameters; empty ones are added up to the count of the row, so the
    // third and fourth carry no information.
    while (identification->parameterCount() < parameters)
        identification->appendParameter(QString());
    op->send(identification);
    // The text before ": Connect" is left out of the comparison, while the closing line break
    // makes sure that nothing follows the address.
    const QString expected = QStringLiteral(": Connect Operator, ") + user + QStringLiteral("\\nfake, 10.0.0.7\n");
    const auto lines = [&path, &expected] {
        QFile journal(path);
        // A journal that cannot be opened counts as 0 lines: polling goes on, and the row that
        // expects no line passes even where no journal exists.
        return journal.open(QIODevice::ReadOnly) ? QString::fromUtf8(journal.readAll()).count(expected) : 0;
    };
    // A loaded machine writes the line later: wait for it where it is due.
    if (written) {
        OXT_TRY_COMPARE_WITH_TIMEOUT(lines(), 1, OXTTest::kHangMs);
    } else {
        waitQuietly();
        QCOMPARE(lines(), 0);
    }
}

void tst_ServerDispatcher::codesIndicatingAbsence_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("notices");
    QTest::addColumn<QStringList>("stored");
    // The codes sent are "none" and " North ". The second, without its blanks, is the name of the
    // cluster North, so it cannot stand for the absence of one and only "none" is kept.
    QTest::newRow("cluster codes, one names a cluster") << 3 << 1 << QStringList{"none"};
    QTest::newRow("kind 5 changes nothing") << 5 << 0 << QStringList{"unchanged"};
}

void tst_ServerDispatcher::codesIndicatingAbsence()
{
    QFETCH(int, kind);
    QFETCH(int, notices);
    QFETCH(QStringList, stored);
    auto *cluster = new COXTCluster;
    cluster->setName(QStringLiteral("North"));
    COXTGeoObjectsHolder *holder = CServerSharedDataStorage::instance()->system()->geoObjectsHolder();
    holder->insertCluster(cluster);
    const QStringList before = holder->codesIndicatingAbsenceOfCluster();
    // The word is only a marker in the table: the codes the project starts with are known here at
    // run time, so the expectation is filled in now.
    if (stored == QStringList{"unchanged"})
        stored = before;
    CClientConversation *admin = nullptr;
    CClientConversation *other = nullptr;
    QVERIFY(startAndLogin(admin, QStringLiteral("boss"), QStringLiteral("boss")));
    QVERIFY(startAndLogin(other, QStringLiteral("Operator"), QStringLiteral("secret")));
    admin->send(createSetCodesIndicatingAbsenceMessage(quint8(kind), {"none", " North "}));
    waitQuietlyAfter([&] { return other->countOf(33) >= notices && admin->countOf(33) >= notices; });
    // Both the sender and the other client are told, once each, or neither is.
    QCOMPARE(other->countOf(33), notices);
    QCOMPARE(admin->countOf(33), notices);
    if (notices)
        QCOMPARE(other->first(33)->parameter<QStringList>(1), stored);
    QCOMPARE(holder->codesIndicatingAbsenceOfCluster(), stored);
}

void tst_ServerDispatcher::setDeviceCodesCounts_data()
{
    QTest::addColumn<int>("parameters");
    QTest::addColumn<bool>("withObject");
    QTest::addColumn<int>("kernels");
    // The six are the device's GUID and the five codes.
    QTest::newRow("six parameters") << 6 << false << 1;
    QTest::newRow("five parameters") << 5 << false << 0;
    QTest::newRow("six parameters and an object") << 6 << true << 0;
}

void tst_ServerDispatcher::setDeviceCodesCounts()
{
    QFETCH(int, parameters);
    QFETCH(bool, withObject);
    QFETCH(int, kernels);
    auto *device = new COXTDevice;
    CServerSharedDataStorage::instance()->system()->deviceHolder()->insertDevice(device);
    // init gives "boss" no right to set codes. It is granted straight in the live account, before
    // the login.
    CServerSharedDataStorage::instance()->accountHolder()->account(m_adminGuid)->accessTable()->setValues(
        {{OperationSetCodes, true}});
    CClientConversation *admin = nullptr;
    QVERIFY(startAndLogin(admin, QStringLiteral("boss"), QStringLiteral("boss")));
    QSignalSpy performed(m_dispatcher, &CServerDispatcher::signalPerformKernel);
    COXTMessage *codes = createSetDeviceCodesMessage(device->objectGuid(), "1", "2", "3", "4", "5");
    // The message is built again with its first five parameters, leaving out the last code, while
    // type and Operation stay the same. The count is then the only thing wrong with it.
    if (parameters == 5) {
        COXTMessage *shorter = new COXTMessage(codes->messageType(), codes->operation());
        for (int i = 0; i < 5; ++i)
            shorter->appendParameter(codes->parameter(i));
        // The full message is never sent, so it has to be deleted here.
        delete codes;
        codes = shorter;
    }
    if (withObject)
        codes->appendObject(new COXTServerSettings);
    admin->send(codes);
    waitQuietlyAfter([&] { return performed.count() >= kernels; });
    QCOMPARE(performed.count(), kernels);
    if (kernels) {
        QCOMPARE(performed.first().at(1).toInt(), 5);
        // The GUID is not among the parameters; it travels as the first argument of the signal,
        // and the five codes keep their order.
        QCOMPARE(performed.first().at(2).toList(), (QVariantList{"1", "2", "3", "4", "5"}));
    }
}

// One account holds 64 sessions: its next login is told why and refused,
// and gets in again once one of them has gone. The built-in administrator
// is not held to the bound: past 64 sessions of its own it still logs in.
void tst_ServerDispatcher::sessionsOfOneAccountAreBounded()
{
    constexpr int kBound = 64;
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        // This account is created with a ready hash in the form the service stores: the SHA-1
        // digest of the password, hashed once more. It is what the login digest is checked
        // against.
        CServerSharedDataStorage::instance()->accountHolder()->insertSystemAccount(COXTAccount::create(
            QStringLiteral("administrator"), hashLoginDigest(sha1Hash(QStringLiteral("root")), kAccountIterations),
            AccountTypeAdministrator, COXTAccessTable::createFullAccessTable(), QUuid(), QString()));
    }
    QList<CClientConversation *> sessions;
    // None of these clients is closed, so after the loop the account has exactly as many sessions
    // as it may have.
    for (int i = 0; i < kBound; ++i) {
        CClientConversation *client = nullptr;
        QVERIFY2(startAndLogin(client, QStringLiteral("keeper"), QStringLiteral("keeper")), qPrintable(QString::number(i)));
        sessions.append(client);
    }
    CClientConversation *past = new CClientConversation(m_port);
    m_clients.append(past);
    past->login(QStringLiteral("keeper"), QStringLiteral("keeper"));
    // Waits for either decision, so that a login wrongly admitted ends the wait at once and fails
    // at the comparison below.
    QVERIFY(OXTTest::waitFor([past] { return past->countOf(2) + past->countOf(3) > 0; }, OXTTest::kHangMs));
    // The 64 here is the code of the message with the reason, not the bound that happens to have
    // the same value. The reason has to come before the refusal 2.
    QCOMPARE(past->receivedTypes(), (QList<qint32>{64, 2}));
    QCOMPARE(past->first(64)->parameter<QString>(0),
             QStringLiteral("The login was refused: 64 sessions of this account are open already."));
    // Runs from 0 to 64 inclusive, that is 65 logins, one more than another account could have.
    for (int i = 0; i <= kBound; ++i) {
        CClientConversation *client = nullptr;
        QVERIFY2(startAndLogin(client, QStringLiteral("administrator"), QStringLiteral("root")),
                 qPrintable(QString::number(i)));
    }
    // A session gone makes room, once the service has seen it go.
    m_clients.removeOne(sessions.first());
    delete sessions.first();
    // Tries one login on a new connection and tells whether it was admitted. A refused client
    // stays open until cleanup.
    const auto loggedIn = [this] {
        CClientConversation *client = new CClientConversation(m_port);
        m_clients.append(client);
        client->login(QStringLiteral("keeper"), QStringLiteral("keeper"));
        return OXTTest::waitFor([client] { return client->countOf(2) + client->countOf(3) > 0; }, OXTTest::kHangMs)
            && client->countOf(3) > 0;
    };
    bool admitted = false;
    // The service may notice the closed connection only after a while, so refused logins are
    // repeated. Once one is admitted, the flag stops further tries: the account is full again, and
    // another login would be refused and turn the success into a failure.
    QVERIFY(OXTTest::waitFor([&] { return admitted || (admitted = loggedIn()); }, OXTTest::kHangMs));
}

// Sets up a QCoreApplication, whose event loop the sockets and queued signals need, without
// requiring a display. The moc file is included below because the class with Q_OBJECT is defined
// in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_ServerDispatcher)
#include "tst_serverdispatcher.moc"
