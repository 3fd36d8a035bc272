// A login costs the one who tries it, not the service: repeated failures are
// slowed down per connection and per peer address, the slow password check
// holds no lock, new accounts are hashed by the service, and a connection
// that has not logged in writes nothing.

#include "eventwait.h"
#include <QtTest>

#include <atomic>

#include "hangbound.h"
#include "devicetestbed.h"
#include "dispatcher/loginthrottle.h"
#include "host/servermanager.h"
#include "model/accountoperations.h"
#include "dispatcher/serverinteractionmanager.h"
#include "dispatcher/serverreplyfactory.h"
#include "dispatcher/serversharedata.h"
#include "model/messagecatalogue.h"
#include "model/messagefactory.h"
#include "platform/folders.h"

using namespace OXTCore;
using namespace OXTServer;
using namespace OXTTest;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;

QString journalText()
{
    QFile journal(OXTPlatform::joinPath(OXTPlatform::programDataFolder(), "OXTClientStatisticJournal"));
    return journal.open(QIODevice::ReadOnly) ? QString::fromUtf8(journal.readAll()) : QString();
}

int iterationsOf(const QString &storedPassword)
{
    return storedPassword.section(QLatin1Char('$'), 1, 1).toInt();
}

} // namespace

class tst_LoginCost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void pauseAfterFailures_data();
    void pauseAfterFailures();
    void pauseIsPerConnectionAndAddress();
    void repeatedFailuresAreSlowedNotRefused();
    void passwordCheckHoldsNoLock();
    void largeAnswerLetsWritersIn();
    void answerIsTheProjectAsWritten_data();
    void answerIsTheProjectAsWritten();
    void othersAreAnsweredDuringALargeAnswer();
    void changeDuringTheAnswerFollowsIt_data();
    void changeDuringTheAnswerFollowsIt();
    void slowAnswerOutlastsTheLoginTimeout();
    void addedAccountIsHashedByTheService();
    void identificationBeforeLoginWritesNothing();
    void clientJournalIsTrimmedWithTheLogs();

private:
    CClientConversation *connect();

    QTemporaryDir m_dataDir;
    CDeviceTestBed *m_bed = nullptr;
};

void tst_LoginCost::initTestCase()
{
    qputenv("OXT_DATA_DIR", m_dataDir.path().toUtf8());
}

void tst_LoginCost::cleanup()
{
    delete m_bed;
    m_bed = nullptr;
}

CClientConversation *tst_LoginCost::connect()
{
    auto *client = new CClientConversation(m_bed->port);
    m_bed->clients.append(client);
    return client;
}

void tst_LoginCost::pauseAfterFailures_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<qint64>("pauseMs");
    QTest::newRow("none") << 0 << qint64(0);
    QTest::newRow("two") << 2 << qint64(0);
    QTest::newRow("three") << 3 << qint64(500);
    QTest::newRow("four") << 4 << qint64(1000);
    QTest::newRow("five") << 5 << qint64(2000);
    QTest::newRow("six") << 6 << qint64(4000);
    QTest::newRow("forty") << 40 << qint64(4000);
}

void tst_LoginCost::pauseAfterFailures()
{
    QFETCH(int, failures);
    QFETCH(qint64, pauseMs);
    QCOMPARE(CLoginThrottle::delayAfter(failures), pauseMs);
}

void tst_LoginCost::pauseIsPerConnectionAndAddress()
{
    qint64 clock = 1000;
    CLoginThrottle throttle([&clock] { return clock; });
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    const QUuid third = QUuid::createUuid();
    const QString address = QStringLiteral("10.0.0.7");
    for (int i = 0; i < 3; ++i)
        throttle.noteFailure(first, address);
    QCOMPARE(throttle.waitBefore(first, address), qint64(500));
    // Another connection from the same address waits too; one from elsewhere does not.
    QCOMPARE(throttle.waitBefore(second, address), qint64(500));
    QCOMPARE(throttle.waitBefore(third, QStringLiteral("10.0.0.8")), qint64(0));
    // The connection's own count follows it to another address.
    QCOMPARE(throttle.waitBefore(first, QStringLiteral("10.0.0.8")), qint64(500));
    clock += 200;
    QCOMPARE(throttle.waitBefore(second, address), qint64(300));
    clock += 300;
    QCOMPARE(throttle.waitBefore(second, address), qint64(0));
    // A connection that logs in starts afresh; its address does not.
    throttle.noteFailure(first, address);
    throttle.forgetConnection(first);
    QCOMPARE(throttle.waitBefore(first, QStringLiteral("10.0.0.8")), qint64(0));
    QCOMPARE(throttle.waitBefore(first, address), qint64(1000));
    // An address is forgotten a while after its last failure.
    clock += CLoginThrottle::kAddressMemoryMs + 1;
    throttle.noteFailure(third, QStringLiteral("10.0.0.9"));
    QCOMPARE(throttle.waitBefore(second, address), qint64(0));
}

// On loopback every connection has the same address: the fourth failure of
// a connection, and a login on a fresh connection after it, both wait. The
// right password still logs in.
void tst_LoginCost::repeatedFailuresAreSlowedNotRefused()
{
    m_bed = new CDeviceTestBed;
    QVERIFY(m_bed->start({makeRightsAccount(QStringLiteral("crew"), {OperationBrowseTrends})}));
    CClientConversation *guesser = connect();
    QVERIFY(guesser->isConnected());
    for (int i = 1; i <= 3; ++i) {
        guesser->login(QStringLiteral("crew"), QStringLiteral("guess"));
        OXT_TRY_COMPARE_WITH_TIMEOUT(guesser->countOf(2), i, kLoginMs);
    }
    QElapsedTimer clock;
    clock.start();
    guesser->login(QStringLiteral("crew"), QStringLiteral("guess"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(guesser->countOf(2), 4, kLoginMs);
    QVERIFY2(clock.elapsed() >= 450, qPrintable(QString::number(clock.elapsed())));

    CClientConversation *crew = connect();
    QVERIFY(crew->isConnected());
    clock.restart();
    QVERIFY(loginAndWait(crew, QStringLiteral("crew"), QStringLiteral("crew")));
    QVERIFY2(clock.elapsed() >= 450, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(crew->countOf(2), 0);
}

// While a slow stored hash is checked, a writer in another thread gets the
// project's lock long before the answer.
void tst_LoginCost::passwordCheckHoldsNoLock()
{
    m_bed = new CDeviceTestBed;
    COXTAccount *slow = makeRightsAccount(QStringLiteral("slow"), {OperationBrowseTrends});
    slow->setPassword(hashLoginDigest(sha1Hash(QStringLiteral("slow")), 600000));
    QVERIFY(m_bed->start({slow}));
    CClientConversation *client = connect();
    QVERIFY(client->isConnected());
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> lockedAt{-1};
    client->login(QStringLiteral("slow"), QStringLiteral("slow"));
    QScopedPointer<QThread> writer(QThread::create([&clock, &lockedAt] {
        QThread::msleep(100);
        while (clock.elapsed() < 30000) {
            if (CServerSharedDataStorage::lock()->tryLockForWrite(20)) {
                lockedAt = clock.elapsed();
                CServerSharedDataStorage::lock()->unlock();
                return;
            }
        }
    }));
    writer->start();
    QVERIFY(client->waitFor(56, OXTTest::kHangMs));
    const qint64 answeredAt = clock.elapsed();
    QVERIFY(writer->wait(OXTTest::hangBound(35000)));
    if (answeredAt < 700)
        QSKIP("the check was too quick to tell");
    QVERIFY2(lockedAt >= 0 && answeredAt - lockedAt > 400,
             qPrintable(QStringLiteral("locked at %1 ms, answered at %2 ms").arg(lockedAt.load()).arg(answeredAt)));
}

// The answer to a login into a project of many devices is copied in short
// turns of the lock and written without it: a writer in another thread is
// never kept out for more than a fraction of the answer's time, and the
// answer still holds every device.
void tst_LoginCost::largeAnswerLetsWritersIn()
{
    constexpr int kDevices = 4000;
    m_bed = new CDeviceTestBed;
    QVERIFY(m_bed->start({makeRightsAccount(QStringLiteral("chief"), {OperationBrowseTrends})}));
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        for (int i = 0; i < kDevices; ++i) {
            COXTDevice *device = newDevice(DeviceTypeKvt80Model14, CDeviceTestBed::topSubdivision()->objectGuid());
            device->setDeviceName(QStringLiteral("Rig %1").arg(i));
            CDeviceTestBed::system()->deviceHolder()->insertDevice(device);
        }
    }
    CClientConversation *client = connect();
    QVERIFY(client->isConnected());
    std::atomic<bool> answered{false};
    std::atomic<qint64> longestWaitMs{0};
    QScopedPointer<QThread> writer(QThread::create([&answered, &longestWaitMs] {
        QElapsedTimer wait;
        while (!answered) {
            wait.start();
            CServerSharedDataStorage::lock()->lockForWrite();
            longestWaitMs = std::max<qint64>(longestWaitMs, wait.elapsed());
            CServerSharedDataStorage::lock()->unlock();
            QThread::msleep(1);
        }
    }));
    QElapsedTimer clock;
    clock.start();
    writer->start();
    client->login(QStringLiteral("chief"), QStringLiteral("chief"));
    const bool received = client->waitFor(56, kWaitMs);
    const qint64 answeredMs = clock.elapsed();
    answered = true;
    QVERIFY(writer->wait(kWaitMs));
    QVERIFY(received);
    const COXTMessage *accepted = client->first(3);
    QVERIFY(accepted);
    const COXTSystem *view = nullptr;
    for (const COXTObject *object : accepted->objects())
        view = view ? view : objectCast<COXTSystem>(object);
    QVERIFY(view && view->deviceHolder());
    QCOMPARE(view->deviceHolder()->devices().size(), kDevices);
    if (answeredMs < 400)
        QSKIP("the answer was too quick to tell");
    QVERIFY2(longestWaitMs * 3 < answeredMs, qPrintable(QStringLiteral("a writer waited %1 ms, answered at %2 ms")
                                                            .arg(longestWaitMs.load())
                                                            .arg(answeredMs)));
}

// The answer is the text one writer makes of the project's own objects: the
// session's account, the client views of the accounts, the system and the
// settings, under the message. Only the GUIDs made for this login, the
// message's and the session account's with its rights, are taken from the
// answer. An account that sees every device and may edit them gets the
// system as copied; one that may not, a view with its passwords blanked.
void tst_LoginCost::answerIsTheProjectAsWritten_data()
{
    QTest::addColumn<QList<int>>("rights");
    QTest::newRow("editor of devices") << QList<int>{OperationBrowseTrends, OperationEditDeviceParameters};
    QTest::newRow("viewer") << QList<int>{OperationBrowseTrends};
}

void tst_LoginCost::answerIsTheProjectAsWritten()
{
    QFETCH(QList<int>, rights);
    m_bed = new CDeviceTestBed;
    QVERIFY(m_bed->start({makeRightsAccount(QStringLiteral("chief"), rights),
                          makeRightsAccount(QStringLiteral("crew"), {OperationBrowseTrends})}));
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        for (int i = 0; i < 3; ++i) {
            COXTDevice *device = newDevice(DeviceTypeKvt80Model14, CDeviceTestBed::topSubdivision()->objectGuid());
            device->setDeviceName(QStringLiteral("Буровая %1 \"Север\"").arg(i));
            CDeviceTestBed::system()->deviceHolder()->insertDevice(device);
        }
    }
    CClientConversation *client = connect();
    QVERIFY(loginAndWait(client, QStringLiteral("chief"), QStringLiteral("chief")));
    const QByteArray answer = client->firstText(3);
    const QJsonArray entries = QJsonDocument::fromJson(answer).array();
    QVERIFY(!entries.isEmpty());
    const QJsonObject messageEntry = entries.last().toObject();
    const QString sessionAccountGuid = messageEntry.value("Objects").toArray().first().toObject().value("Value").toString();
    QString rightsGuid;
    for (const QJsonValue &entry : entries) {
        if (entry.toObject().value("ObjectGuid").toString() == sessionAccountGuid)
            rightsGuid = entry.toObject().value("AccessTable").toString();
    }
    QVERIFY(!rightsGuid.isEmpty());

    QWriteLocker locker(CServerSharedDataStorage::lock());
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    const COXTAccountHolder *accounts = data->accountHolder();
    const COXTAccount *chief = nullptr;
    auto *accountsView = new COXTAccountHolder;
    accountsView->setObjectGuid(accounts->objectGuid());
    for (COXTAccount *account : accounts->systemAccounts())
        accountsView->insertSystemAccount(account->createClientView());
    for (COXTAccount *account : accounts->userDefinedAccounts()) {
        accountsView->insertUserDefinedAccount(account->createClientView());
        chief = account->login() == QLatin1String("chief") ? account : chief;
    }
    QVERIFY(chief);
    COXTCurrentAccount *session = chief->createCurrentAccount();
    session->setObjectGuid(QUuid(sessionAccountGuid));
    session->accessTable()->setObjectGuid(QUuid(rightsGuid));
    COXTMessage *expected = createLoginAcceptedMessage(session, accountsView, data->system(), data->serverSettings());
    expected->setObjectGuid(QUuid(messageEntry.value("ObjectGuid").toString()));
    const QByteArray expectedText = objectToJson(expected);
    removeMessageObject(expected, data->system());
    removeMessageObject(expected, data->serverSettings());
    delete expected;
    int differsAt = 0;
    while (differsAt < std::min(answer.size(), expectedText.size()) && answer.at(differsAt) == expectedText.at(differsAt))
        ++differsAt;
    QVERIFY2(answer == expectedText,
             qPrintable(QStringLiteral("differs at %1 of %2: %3").arg(differsAt).arg(answer.size())
                            .arg(QString::fromUtf8(answer.mid(std::max(0, differsAt - 80), 200)))));
    QVERIFY(answer.contains("Буровая 2 \\\"Север\\\""));
}

// While a login's large answer is made, another manager logged in already is
// answered as ever: the dispatcher goes on serving it.
void tst_LoginCost::othersAreAnsweredDuringALargeAnswer()
{
    constexpr int kDevices = 4000;
    m_bed = new CDeviceTestBed;
    QVERIFY(m_bed->start({makeRightsAccount(QStringLiteral("chief"), {OperationBrowseTrends})}));
    const QUuid emptyCrew = CDeviceTestBed::addSubdivision(QStringLiteral("Crew"));
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        CServerSharedDataStorage::instance()->accountHolder()->insertUserDefinedAccount(
            makeRightsAccount(QStringLiteral("watcher"), {OperationBrowseTrends}, emptyCrew));
        for (int i = 0; i < kDevices; ++i) {
            COXTDevice *device = newDevice(DeviceTypeKvt80Model14, CDeviceTestBed::topSubdivision()->objectGuid());
            device->setDeviceName(QStringLiteral("Rig %1").arg(i));
            CDeviceTestBed::system()->deviceHolder()->insertDevice(device);
        }
    }
    CClientConversation *other = connect();
    QVERIFY(loginAndWait(other, QStringLiteral("watcher"), QStringLiteral("watcher")));
    other->clear();

    // The large answer is only counted, not decoded: this thread stays free
    // to see the other's answers as they come.
    QTcpSocket socket;
    auto *interaction = new CInteraction(&socket, &socket);
    bool answered = false;
    QObject::connect(interaction, &CInteraction::signalCommandReceived, &socket,
                     [&answered](const QUuid &, const QByteArray &data) {
                         answered = answered || data.contains("\"MessageType\":3,");
                     });
    socket.connectToHost(QHostAddress::LocalHost, m_bed->port);
    QVERIFY(socket.waitForConnected(kWaitMs));
    QElapsedTimer clock;
    clock.start();
    COXTMessage *login = createLoginMessage(QStringLiteral("chief"), sha1Hash(QStringLiteral("chief")));
    interaction->sendCommand(objectToJson(login));
    delete login;
    qint64 longestWaitMs = 0;
    int asked = 0;
    QElapsedTimer wait;
    while (!answered && clock.elapsed() < kWaitMs) {
        if (other->countOf(MsgClientIdentification) == asked) {
            if (asked > 0)
                longestWaitMs = std::max(longestWaitMs, wait.elapsed());
            other->send(createIdentificationRequestMessage());
            ++asked;
            wait.start();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const qint64 answeredMs = clock.elapsed();
    QVERIFY(answered);
    if (other->countOf(MsgClientIdentification) < asked)
        longestWaitMs = std::max(longestWaitMs, wait.elapsed());
    if (answeredMs < 400)
        QSKIP("the answer was too quick to tell");
    QVERIFY2(longestWaitMs * 3 < answeredMs, qPrintable(QStringLiteral("the other waited %1 ms, answered at %2 ms")
                                                            .arg(longestWaitMs)
                                                            .arg(answeredMs)));
}

// What another manager changes while a large answer is made, after the
// session was recorded, reaches the new session after its answer: an account
// added comes once, after it; its own account removed leaves it logged out.
void tst_LoginCost::changeDuringTheAnswerFollowsIt_data()
{
    QTest::addColumn<bool>("removeOwnAccount");
    QTest::newRow("account added") << false;
    QTest::newRow("own account removed") << true;
}

void tst_LoginCost::changeDuringTheAnswerFollowsIt()
{
    QFETCH(bool, removeOwnAccount);
    constexpr int kDevices = 4000;
    m_bed = new CDeviceTestBed;
    COXTAccount *chief = makeRightsAccount(QStringLiteral("chief"), {OperationBrowseTrends});
    const QUuid chiefAccountGuid = chief->objectGuid();
    QVERIFY(m_bed->start({chief, makeRightsAccount(QStringLiteral("keeper"), {OperationEditUsers, OperationBrowseTrends})}));
    const QUuid emptyCrew = CDeviceTestBed::addSubdivision(QStringLiteral("Crew"));
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        for (int i = 0; i < kDevices; ++i) {
            COXTDevice *device = newDevice(DeviceTypeKvt80Model14, CDeviceTestBed::topSubdivision()->objectGuid());
            CDeviceTestBed::system()->deviceHolder()->insertDevice(device);
        }
    }
    CClientConversation *keeper = connect();
    QVERIFY(loginAndWait(keeper, QStringLiteral("keeper"), QStringLiteral("keeper")));

    QTcpSocket socket;
    auto *interaction = new CInteraction(&socket, &socket);
    QList<qint32> types;
    QObject::connect(interaction, &CInteraction::signalCommandReceived, &socket,
                     [&types](const QUuid &, const QByteArray &data) {
                         if (data.contains("\"MessageType\":3,")) {
                             types.append(3);
                             return;
                         }
                         QScopedPointer<COXTMessage> message(COXTMessage::decode(data));
                         if (message)
                             types.append(message->messageType());
                     });
    socket.connectToHost(QHostAddress::LocalHost, m_bed->port);
    QVERIFY(socket.waitForConnected(kWaitMs));
    COXTMessage *login = createLoginMessage(QStringLiteral("chief"), sha1Hash(QStringLiteral("chief")));
    interaction->sendCommand(objectToJson(login));
    delete login;
    // The session is recorded before its answer is made.
    CServerInteractionManager *manager = m_bed->dispatcher->serverInteractionManager();
    QUuid chiefSession;
    const auto chiefRecorded = [manager, &chiefSession] {
        for (const QUuid &guid : manager->interactionGuids()) {
            if (CClientSessionRegistry::instance()->contains(guid)
                && CClientSessionRegistry::instance()->login(guid) == QLatin1String("chief"))
                chiefSession = guid;
        }
        return !chiefSession.isNull();
    };
    OXT_TRY_VERIFY_WITH_TIMEOUT(chiefRecorded(), kWaitMs);
    const bool answeredBefore = types.contains(3);
    if (removeOwnAccount) {
        keeper->send(createRemoveUserMessage(chiefAccountGuid));
        const auto removed = [] {
            QReadLocker locker(CServerSharedDataStorage::lock());
            for (const COXTAccount *account : CServerSharedDataStorage::instance()->accountHolder()->userDefinedAccounts()) {
                if (account->login() == QLatin1String("chief"))
                    return false;
            }
            return true;
        };
        OXT_TRY_VERIFY_WITH_TIMEOUT(removed(), kWaitMs);
        OXT_TRY_VERIFY_WITH_TIMEOUT(types.contains(56), kWaitMs);
        QCOMPARE(types.count(3), 1);
        QVERIFY(!manager->isLoggedIn(chiefSession));
    } else {
        keeper->send(
            createAddUserMessage(makeRightsAccount(QStringLiteral("newcomer"), {OperationBrowseTrends}, emptyCrew)));
        QVERIFY(keeper->waitFor(36, kWaitMs));
        OXT_TRY_VERIFY_WITH_TIMEOUT(types.contains(36), kWaitMs);
        QCOMPARE(types.count(3), 1);
        QCOMPARE(types.count(36), 1);
        QVERIFY2(types.indexOf(3) < types.indexOf(36) && types.indexOf(56) < types.indexOf(36),
                 qPrintable(QStringLiteral("%1").arg(types.size())));
    }
    if (answeredBefore)
        QSKIP("the answer went before the other manager's change");
}

// A login accepted is no longer waited for, however long its answer takes:
// the connection is not closed for want of a login meanwhile.
void tst_LoginCost::slowAnswerOutlastsTheLoginTimeout()
{
    constexpr int kDevices = 4000;
    constexpr int kLoginTimeoutMs = 1000;
    m_bed = new CDeviceTestBed;
    QVERIFY(m_bed->start({makeRightsAccount(QStringLiteral("chief"), {OperationBrowseTrends})}));
    SLoginBounds bounds;
    bounds.loginTimeoutMs = kLoginTimeoutMs;
    m_bed->dispatcher->serverInteractionManager()->setLoginBounds(bounds);
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        for (int i = 0; i < kDevices; ++i) {
            COXTDevice *device = newDevice(DeviceTypeKvt80Model14, CDeviceTestBed::topSubdivision()->objectGuid());
            CDeviceTestBed::system()->deviceHolder()->insertDevice(device);
        }
    }
    CClientConversation *client = connect();
    QVERIFY(client->isConnected());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(loginAndWait(client, QStringLiteral("chief"), QStringLiteral("chief"), kWaitMs));
    if (clock.elapsed() < kLoginTimeoutMs * 3 / 2)
        QSKIP("the answer was too quick to tell");
}

// A hash sent as a new account's password is taken for a clear password: the
// service stores its own hash of it, with its own work factor.
void tst_LoginCost::addedAccountIsHashedByTheService()
{
    m_bed = new CDeviceTestBed;
    QVERIFY(m_bed->start({makeRightsAccount(QStringLiteral("admin"), {OperationEditUsers, OperationBrowseTrends})}));
    CClientConversation *admin = m_bed->login(QStringLiteral("admin"));
    QVERIFY(admin);
    const QString sent = hashLoginDigest(sha1Hash(QStringLiteral("weak")), 1);
    COXTAccount *account = makeRightsAccount(QStringLiteral("newcomer"), {OperationBrowseTrends});
    account->setPassword(sent);
    const QUuid guid = account->objectGuid();
    admin->send(createAddUserMessage(account));
    QVERIFY(admin->waitFor(36, kWaitMs));
    QReadLocker locker(CServerSharedDataStorage::lock());
    const COXTAccount *stored = CServerSharedDataStorage::instance()->accountHolder()->account(guid);
    QVERIFY(stored);
    QVERIFY(stored->password() != sent);
    QCOMPARE(iterationsOf(stored->password()), kPasswordHashIterations);
    QVERIFY(verifyLoginDigest(sha1Hash(sent), stored->password()));
    QVERIFY(!verifyLoginDigest(sha1Hash(QStringLiteral("weak")), stored->password()));
}

void tst_LoginCost::identificationBeforeLoginWritesNothing()
{
    m_bed = new CDeviceTestBed;
    QVERIFY(m_bed->start({makeRightsAccount(QStringLiteral("crew"), {OperationBrowseTrends})}));
    const QString stranger = QStringLiteral("stranger-") + QUuid::createUuid().toString(QUuid::Id128);
    CClientConversation *client = connect();
    QVERIFY(client->isConnected());
    // Long, but within what a frame may hold before a login (16 KiB): a longer one closes the connection.
    client->send(createClientIdentificationMessage(stranger + QString(4000, QLatin1Char('x')), "10.0.0.7"));
    QTest::qWait(kQuietMs);
    QVERIFY(!journalText().contains(stranger));

    // After login the texts are kept, cut to a sane length. Long, but within
    // what a frame of an account that sends only small messages may hold
    // (256 KiB: the text goes as UTF-16 in base64).
    QVERIFY(loginAndWait(client, QStringLiteral("crew"), QStringLiteral("crew")));
    const QString user = QStringLiteral("crew-") + QUuid::createUuid().toString(QUuid::Id128);
    client->send(createClientIdentificationMessage(user + QString(50000, QLatin1Char('x')), "10.0.0.7"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(journalText().contains(user), kWaitMs);
    const QString text = journalText();
    const QString line = text.mid(text.indexOf(user)).section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(line.size() < 1000, qPrintable(QString::number(line.size())));
}

// The journal lies beside this program, in a folder of its own: the trim
// takes the whole folder's logs to the limit, and no other test's with them.
// It ends up at the limit, give or take the lines this process appends.
void tst_LoginCost::clientJournalIsTrimmedWithTheLogs()
{
    const qint64 limit = 1024 * 1024;
    const QString path = OXTPlatform::joinPath(OXTPlatform::programDataFolder(), "OXTClientStatisticJournal");
    {
        QFile journal(path);
        QVERIFY(journal.open(QIODevice::WriteOnly | QIODevice::Append));
        QVERIFY(journal.write(QByteArray(int(limit) + 4096, 'j')) > 0);
    }
    CServerManager manager;
    manager.trimLogs(limit);
    const qint64 size = QFileInfo(path).size();
    QVERIFY2(size >= limit && size < limit + 4096, qPrintable(QString::number(size)));
}

QTEST_GUILESS_MAIN(tst_LoginCost)
#include "tst_logincost.moc"
