/*
 * Checks how CBaseDispatcher takes messages from an interaction manager, decides on access,
 * processes and forwards them, and passes sends, settings and signals on. A payload enters through
 * receive() of the recording manager, runs through the dispatcher's hooks and comes out, if at
 * all, as an entry in the manager's sent list. Rights are looked up by conversation in a
 * process-wide registry, so a test that logs in leaves an entry that cleanup() must remove. One
 * test replaces the recorder with a real client manager and a loopback socket.
 */
#include "eventwait.h"
#include "hangbound.h"
#include "loopback.h"

#include "model/account.h"
#include "model/changeinfo.h"
#include "model/interactionaccountregistry.h"
#include "model/jsongraph.h"
#include "model/message.h"
#include "transport/basedispatcher.h"
#include "transport/clientinteractionmanager.h"
#include "transport/interaction.h"

#include <QScopedPointer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

using namespace OXTCore;
using namespace OXTTest;

namespace {

// An endpoint with any number of conversations, standing in for the
// service's listener: it records what the dispatcher hands it.
class CRecordingManager : public CInteractionManager
{
public:
    // One send as the dispatcher asked for it. send() and sendAll() fill it with braces, so the
    // order of the members must stay data, guid, toAll.
    struct SSent
    {
        QByteArray data;
        QUuid interactionGuid;
        // Needed beside the guid: a send() with a null guid would otherwise look the same as a
        // sendAll().
        bool toAll = false;
    };

    // The base call passes on the address and port, which port() reports later. The state is then
    // set to Started at once, since the dispatcher's sends reach the manager only in that state.
    void start(const QHostAddress &address, quint16 port) override
    {
        CInteractionManager::start(address, port);
        startedIn = QThread::currentThread();
        m_state = Started;
    }
    // Emits no signal, so the one signalStopped counted in managerSignalsAreRelayed comes from the
    // test itself.
    void stop() override
    {
        stoppedIn = QThread::currentThread();
        m_state = Stopped;
    }
    // The unnamed flag is not recorded; sendMessageSerialisesAtOnce reads it from the dispatcher's
    // signal instead.
    void send(const QByteArray &data, const QUuid &interactionGuid, bool) override
    {
        sent.append({data, interactionGuid, false});
    }
    void sendAll(const QByteArray &data, bool) override { sent.append({data, QUuid(), true}); }
    // Plays an arriving command. The tests compare right after this call, so they rely on the
    // dispatcher handling the signal within the emit, as a direct connection in one thread does.
    void receive(const QUuid &interactionGuid, const QByteArray &data)
    {
        emit signalInteractionCommandReceived(interactionGuid, data);
    }

    QList<SSent> sent;
    // Both thread pointers stay null until the matching call has run, which lets a test tell a
    // request still queued from one carried out.
    QThread *startedIn = nullptr;
    QThread *stoppedIn = nullptr;
};

// Keeps a record in each overridden hook and lets public fields steer the result, while access
// rules and routing still come from the base class. The dispatcher takes over the manager it is
// given: endToEndOverLoopback creates one with new and never deletes it.
class CRecordingDispatcher : public CBaseDispatcher
{
public:
    explicit CRecordingDispatcher(CInteractionManager *manager)
        : CBaseDispatcher(manager)
    {
    }
    using CBaseDispatcher::applyChangeInfos;

    // Copies of the fields, not the message itself, because processMessage() may change the
    // message after recording it.
    struct SProcessed
    {
        QUuid interactionGuid;
        qint32 messageType = 0;
        qint32 operation = 0;
    };
    QList<SProcessed> processed;
    // One shared timeline for the hooks and for lambdas in the tests, so that the order of two
    // events can be compared as a list.
    QStringList events;
    bool denyAll = false;
    // Wins over outcome: when set, processing reports "not applied" whatever outcome holds.
    bool forwardNothing = false;
    // A negative value leaves the message alone; 0 and above is written into the message as its
    // new type.
    qint32 rewriteTypeTo = -1;
    // What processing returns, and what the forwarding was handed.
    SHandlerOutcome outcome = SHandlerOutcome::applied();
    QList<SHandlerOutcome> forwardedBy;

protected:
    SHandlerOutcome processMessage(const QUuid &interactionGuid, COXTMessage *message) override
    {
        // Recorded before the rewrite below, so the entry holds the type as it was received.
        processed.append({interactionGuid, message->messageType(), message->operation()});
        events << "processed";
        if (rewriteTypeTo >= 0)
            message->setMessageType(rewriteTypeTo);
        return forwardNothing ? SHandlerOutcome::notApplied() : outcome;
    }
    // Notes the outcome and then calls the base, so the manager's sent list still shows what the
    // base routing decided.
    void forwardProcessed(const QUuid &interactionGuid, const COXTMessage *message, const QByteArray &command,
                          const SHandlerOutcome &processed) override
    {
        forwardedBy.append(processed);
        CBaseDispatcher::forwardProcessed(interactionGuid, message, command, processed);
    }
    // With denyAll unset the answer is the base's own, which is what the rows of receiving() test.
    bool hasAccess(const QUuid &interactionGuid, const COXTMessage *message) const override
    {
        return !denyAll && CBaseDispatcher::hasAccess(interactionGuid, message);
    }
    // The base is not called, so no object is released here; only the moment of the call is noted.
    void slotFreeRelatedObjects(const QUuid &) override { events << "freed"; }
};

// An invalid QVariant means "no parameter", so a message built here has either none or exactly
// one.
QByteArray encoded(qint32 messageType, qint32 operation, const QVariant &parameter = QVariant())
{
    COXTMessage message(messageType, operation);
    if (parameter.isValid())
        message.appendParameter(parameter);
    return message.encode();
}

// Logs an account holding only the given operations in on the conversation.
void logIn(const QUuid &interactionGuid, const QList<int> &operations)
{
    // Starts from a table that grants nothing, so only the listed operations are held: with {10}
    // operation 11 stays refused. The local account ends with this function, while the registry
    // entry made from it stays until cleanup().
    COXTAccessTable *table = COXTAccessTable::createNoAccessTable();
    QMap<int, bool> values;
    for (int operation : operations)
        values.insert(operation, true);
    table->setValues(values);
    QScopedPointer<COXTAccount> account(
        COXTAccount::create("operator", QString(), AccountTypeCustom, table, QUuid(), QString()));
    CInteractionAccountRegistry::instance()->insert(interactionGuid, account->createCurrentAccount());
}

} // namespace

// QtTest runs init() and cleanup() around each test function and each data row, so nothing
// recorded in one row is seen by the next.
class tst_BaseDispatcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void receiving_data();
    void receiving();
    void forwarding_data();
    void forwarding();
    void forwardedCopyIsTheMessageAsItArrived();
    void hooksDecideAccessAndForwarding();
    void outcomeDecidesForwarding_data();
    void outcomeDecidesForwarding();
    void sendMessageSerialisesAtOnce();
    void sendsOnlyWhileStarted();
    void requestsRunInTheDispatchersThread();
    void settingsReachTheManager();
    void managerSignalsAreRelayed();
    void removalIsAnnouncedBeforeObjectsAreFreed();
    void applyChangeInfos();
    void applyChangeInfosSkipsMessagesWithParameters();
    void endToEndOverLoopback();

private:
    // Shared by all tests and removed from disk with the test object, so the folder named in the
    // environment exists for as long as the tests run.
    QTemporaryDir m_dir;
    // Only borrowed: the dispatcher deletes it, and both pointers are valid from init() to
    // cleanup().
    CRecordingManager *m_manager = nullptr;
    CRecordingDispatcher *m_dispatcher = nullptr;
    // A new guid for each test, so rights given to one conversation cannot count for another.
    QUuid m_sender;
};

// Runs before the first init(), so the folders are set before a manager or dispatcher exists. The
// validity check comes first because an invalid folder has no usable path.
void tst_BaseDispatcher::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateFolders(m_dir);
}

// The dispatcher is started here because a stopped one drops its sends, and the forwarding tests
// would then find an empty list for the wrong reason.
void tst_BaseDispatcher::init()
{
    m_manager = new CRecordingManager;
    m_dispatcher = new CRecordingDispatcher(m_manager);
    m_dispatcher->start(QHostAddress::LocalHost, 1335);
    m_sender = QUuid::createUuid();
}

void tst_BaseDispatcher::cleanup()
{
    delete m_dispatcher;  // deletes the manager too
    m_dispatcher = nullptr;
    m_manager = nullptr;
    CInteractionAccountRegistry::instance()->remove(m_sender);
}

// All rows use type 7, which has no routing bit. That is why receiving() can expect no send even
// for the rows that are processed.
void tst_BaseDispatcher::receiving_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QList<int>>("rights");
    QTest::addColumn<bool>("processed");

    // Well-formed data of another class: it gets past the parsing that stops the row before it and
    // has to be turned away because it is no message.
    QScopedPointer<COXTAccessTable> notAMessage(COXTAccessTable::createFullAccessTable());
    QTest::newRow("undecodable") << QByteArray("{not json") << QList<int>{} << false;
    QTest::newRow("not a message") << objectToJson(notAMessage.data()) << QList<int>{} << false;
    // Refused although the account holds rights, while operation 1 in the next row passes with no
    // account at all.
    QTest::newRow("operation 0") << encoded(7, 0) << QList<int>{10, 11} << false;
    QTest::newRow("operation 1 without account") << encoded(7, 1) << QList<int>{} << true;
    QTest::newRow("right lacking") << encoded(7, 11) << QList<int>{10} << false;
    QTest::newRow("right held") << encoded(7, 11) << QList<int>{10, 11} << true;
    QTest::newRow("no account for a right") << encoded(7, 11) << QList<int>{} << false;
}

void tst_BaseDispatcher::receiving()
{
    QFETCH(QByteArray, payload);
    QFETCH(QList<int>, rights);
    QFETCH(bool, processed);
    // An empty list means no login at all, not an account without rights.
    if (!rights.isEmpty())
        logIn(m_sender, rights);
    m_manager->receive(m_sender, payload);
    QCOMPARE(m_dispatcher->processed.size(), processed ? 1 : 0);
    if (processed)
        QCOMPARE(m_dispatcher->processed.at(0).interactionGuid, m_sender);
    // Nothing goes back for a dropped message either.
    QVERIFY(m_manager->sent.isEmpty());
}

// Bit 0x200000 alone sends to everybody and 0x100000 alone sends back. Both together (0x300007) or
// neither (7) send nothing, though the message is still processed. The toAll column has no meaning
// in rows with 0 sends.
void tst_BaseDispatcher::forwarding_data()
{
    QTest::addColumn<qint32>("messageType");
    QTest::addColumn<int>("sends");
    QTest::addColumn<bool>("toAll");
    QTest::newRow("to everybody") << qint32(0x200007) << 1 << true;
    QTest::newRow("back to the sender") << qint32(0x100007) << 1 << false;
    QTest::newRow("both bits") << qint32(0x300007) << 0 << false;
    QTest::newRow("no flags") << qint32(7) << 0 << false;
    QTest::newRow("another high bit") << qint32(0x400007) << 0 << false;
}

// Processing sees the type with its routing bit, the receiver does not: 0x200007 is recorded as it
// came and goes out as 7. Operation 1 is used so that no login is needed.
void tst_BaseDispatcher::forwarding()
{
    QFETCH(qint32, messageType);
    QFETCH(int, sends);
    QFETCH(bool, toAll);
    m_manager->receive(m_sender, encoded(messageType, 1, 42));
    QCOMPARE(m_dispatcher->processed.size(), 1);
    QCOMPARE(m_dispatcher->processed.at(0).messageType, messageType);
    QCOMPARE(m_manager->sent.size(), sends);
    // There is no first entry to look at in these rows.
    if (sends == 0)
        return;
    const CRecordingManager::SSent sent = m_manager->sent.at(0);
    QCOMPARE(sent.toAll, toAll);
    // The recorder stores a null guid for a send to everybody, so a broadcast must not name the
    // sender.
    QCOMPARE(sent.interactionGuid, toAll ? QUuid() : m_sender);
    QScopedPointer<COXTMessage> copy(COXTMessage::decode(sent.data));
    QVERIFY(copy);
    QCOMPARE(copy->messageType(), 7);
    QCOMPARE(copy->operation(), 1);
    QCOMPARE(copy->parameter(0).toInt(), 42);
}

// Processing changes the type, yet the copy must carry the old one: 7 from 0x200007, where a copy
// encoded after processing would show 9. The equal object guid shows that it is the same message
// and not a new one.
void tst_BaseDispatcher::forwardedCopyIsTheMessageAsItArrived()
{
    // Keeps the broadcast bit, so a send takes place whichever of the two types is used for
    // routing, and only the low part tells them apart.
    m_dispatcher->rewriteTypeTo = 0x200009;
    const QByteArray payload = encoded(0x200007, 1, QStringLiteral("as sent"));
    QScopedPointer<COXTMessage> original(COXTMessage::decode(payload));
    m_manager->receive(m_sender, payload);
    QCOMPARE(m_manager->sent.size(), 1);
    QScopedPointer<COXTMessage> copy(COXTMessage::decode(m_manager->sent.at(0).data));
    QCOMPARE(copy->messageType(), 7);
    QCOMPARE(copy->objectGuid(), original->objectGuid());
    QCOMPARE(copy->parameter(0).toString(), QStringLiteral("as sent"));
}

// Operation 1 would pass the base's access rule, so only denyAll can stop the first message. The
// count of 1 after the second shows that the first was never processed.
void tst_BaseDispatcher::hooksDecideAccessAndForwarding()
{
    m_dispatcher->denyAll = true;
    m_manager->receive(m_sender, encoded(0x200007, 1));
    QVERIFY(m_dispatcher->processed.isEmpty());
    m_dispatcher->denyAll = false;
    m_dispatcher->forwardNothing = true;
    m_manager->receive(m_sender, encoded(0x200007, 1));
    QCOMPARE(m_dispatcher->processed.size(), 1);
    QVERIFY(m_manager->sent.isEmpty());
}

// The kinds of outcome are passed as int and turned back into an outcome by the test's switch.
void tst_BaseDispatcher::outcomeDecidesForwarding_data()
{
    QTest::addColumn<int>("forward");
    QTest::addColumn<int>("sends");
    QTest::newRow("not applied") << int(SHandlerOutcome::Nowhere) << 0;
    QTest::newRow("applied") << int(SHandlerOutcome::AsRouted) << 1;
    // The base knows no subdivisions: the routing decides alone.
    QTest::newRow("kept within a subdivision") << int(SHandlerOutcome::WithinScopes) << 1;
    QTest::newRow("kept within, as received") << int(SHandlerOutcome::WithinScopesAsReceived) << 1;
}

// The forwarding is handed the outcome the processing of the same message
// returned, and goes by it.
void tst_BaseDispatcher::outcomeDecidesForwarding()
{
    QFETCH(int, forward);
    QFETCH(int, sends);
    const QUuid subdivision = QUuid::createUuid();
    // The default branch takes the "as received" row. The comparison after the switch checks that
    // the outcome built really is of the kind the row names.
    switch (forward) {
    case SHandlerOutcome::Nowhere: m_dispatcher->outcome = SHandlerOutcome::notApplied(); break;
    case SHandlerOutcome::AsRouted: m_dispatcher->outcome = SHandlerOutcome::applied(); break;
    case SHandlerOutcome::WithinScopes: m_dispatcher->outcome = SHandlerOutcome::appliedWithin(subdivision); break;
    default: m_dispatcher->outcome = SHandlerOutcome::receivedAppliedWithin(subdivision); break;
    }
    QCOMPARE(int(m_dispatcher->outcome.forward), forward);
    m_manager->receive(m_sender, encoded(0x200007, 1, 42));
    QCOMPARE(m_dispatcher->processed.size(), 1);
    QCOMPARE(m_dispatcher->forwardedBy.size(), 1);
    QVERIFY(m_dispatcher->forwardedBy.at(0) == m_dispatcher->outcome);
    QCOMPARE(m_manager->sent.size(), sends);
    if (sends > 0)
        QVERIFY(m_manager->sent.at(0).toAll);
}

// A null message must raise no signal at all. A real one is encoded within the call, so the signal
// carries bytes and not a pointer that could dangle.
void tst_BaseDispatcher::sendMessageSerialisesAtOnce()
{
    QSignalSpy sends(m_dispatcher, &CBaseDispatcher::signalSend);
    QSignalSpy sendsAll(m_dispatcher, &CBaseDispatcher::signalSendAll);
    m_dispatcher->sendMessage(nullptr, m_sender, false);
    m_dispatcher->sendMessageToAll(nullptr, false);
    QCOMPARE(sends.count(), 0);
    QCOMPARE(sendsAll.count(), 0);

    auto *message = new COXTMessage(5, 1);
    const QUuid guid = message->objectGuid();
    m_dispatcher->sendMessage(message, m_sender, true);
    m_dispatcher->sendMessageToAll(message, false);
    delete message;  // the caller may drop it as soon as the call returns
    QCOMPARE(sends.count(), 1);
    // The arguments of signalSend are the encoded bytes, the conversation's guid and the flag, in
    // this order.
    QCOMPARE(sends.at(0).at(1).toUuid(), m_sender);
    QCOMPARE(sends.at(0).at(2).toBool(), true);
    QScopedPointer<COXTMessage> sent(COXTMessage::decode(sends.at(0).at(0).toByteArray()));
    QCOMPARE(sent->objectGuid(), guid);
    QCOMPARE(sendsAll.count(), 1);
    QCOMPARE(m_manager->sent.size(), 2);
    QVERIFY(!m_manager->sent.at(0).toAll);
    QVERIFY(m_manager->sent.at(1).toAll);
}

// Data sent while stopped is dropped and not held back: after the restart the list has one entry,
// the "kept" one, and not three.
void tst_BaseDispatcher::sendsOnlyWhileStarted()
{
    m_dispatcher->stop();
    QCOMPARE(m_manager->state(), int(CInteractionManager::Stopped));
    m_dispatcher->slotSend("dropped", m_sender);
    m_dispatcher->slotSendAll("dropped");
    QVERIFY(m_manager->sent.isEmpty());
    m_dispatcher->start(QHostAddress::LocalHost, 1335);
    m_dispatcher->slotSend("kept", m_sender);
    QCOMPARE(m_manager->sent.size(), 1);
}

// Calls made from another thread must be queued and carried out, in the order asked, by the thread
// the dispatcher lives in.
void tst_BaseDispatcher::requestsRunInTheDispatchersThread()
{
    // Undoes the start from init(). The pointers are cleared only afterwards, because this stop()
    // has just recorded the current thread.
    m_dispatcher->stop();
    m_manager->startedIn = nullptr;
    m_manager->stoppedIn = nullptr;
    QScopedPointer<QThread> caller(QThread::create([this] {
        m_dispatcher->start(QHostAddress::LocalHost, 4242);
        // Lives on the worker's stack and is gone before the queued send is carried out, which
        // works only because sendMessage() encodes at once.
        COXTMessage message(6, 1);
        m_dispatcher->sendMessage(&message, m_sender);
        emit m_dispatcher->signalSetWaitAnswerTimeout(123);
        m_dispatcher->stop();
    }));
    caller->start();
    // wait() blocks without running this thread's event loop, so the queued requests cannot have
    // been carried out when the next line looks.
    QVERIFY(caller->wait(OXTTest::hangBound(3000)));
    QVERIFY(m_manager->startedIn == nullptr);  // queued until this thread's loop runs
    // The state alone would not do, as it is Stopped from the beginning; stoppedIn shows that the
    // last queued request has run. The single send checked below must have come between start and
    // stop, or it would have been dropped.
    OXT_TRY_VERIFY_WITH_TIMEOUT(m_manager->stoppedIn != nullptr && m_manager->state() == CInteractionManager::Stopped, OXTTest::kHangMs);
    QCOMPARE(m_manager->startedIn, QThread::currentThread());
    QCOMPARE(m_manager->stoppedIn, QThread::currentThread());
    // Differs from the 1335 of init(), so it can only come from the worker's start().
    QCOMPARE(m_manager->port(), quint16(4242));
    QCOMPARE(m_manager->waitAnswerTimeout(), 123);
    // In the order asked: started, sent, stopped.
    QCOMPARE(m_manager->sent.size(), 1);
}

// The four values differ, so a signal wired to the wrong setter would show up.
void tst_BaseDispatcher::settingsReachTheManager()
{
    emit m_dispatcher->signalSetReconnectTimeout(50);
    emit m_dispatcher->signalSetWaitAnswerTimeout(60);
    emit m_dispatcher->signalSetWaitWriteDataTimeout(70);
    emit m_dispatcher->signalSetAttemptOfResendData(5);
    QCOMPARE(m_manager->reconnectTimeout(), 50);
    QCOMPARE(m_manager->waitAnswerTimeout(), 60);
    QCOMPARE(m_manager->waitWriteDataTimeout(), 70);
    QCOMPARE(m_manager->attemptsOfResendData(), quint16(5));
}

// The spies are read with value(), which gives a default for an absent entry, so a signal that was
// not relayed fails its comparison instead of running past the end of the list.
void tst_BaseDispatcher::managerSignalsAreRelayed()
{
    const QUuid guid = QUuid::createUuid();
    QSignalSpy started(m_dispatcher, &CBaseDispatcher::signalStarted);
    QSignalSpy failed(m_dispatcher, &CBaseDispatcher::signalStartedFailed);
    QSignalSpy restarting(m_dispatcher, &CBaseDispatcher::signalRestarting);
    QSignalSpy stopped(m_dispatcher, &CBaseDispatcher::signalStopped);
    QSignalSpy added(m_dispatcher, &CBaseDispatcher::signalInteractionAdded);
    QSignalSpy error(m_dispatcher, &CBaseDispatcher::signalInteractionError);
    QSignalSpy lost(m_dispatcher, &CBaseDispatcher::signalInteractionLostConnection);
    QSignalSpy stuck(m_dispatcher, &CBaseDispatcher::signalInteractionStuckConnection);
    QSignalSpy restored(m_dispatcher, &CBaseDispatcher::signalInteractionRestoreConnection);
    emit m_manager->signalStarted(1335);
    emit m_manager->signalStartedFailed(1335, "refused");
    emit m_manager->signalRestarting(3);
    emit m_manager->signalStopped();
    emit m_manager->signalInteractionAdded(guid);
    emit m_manager->signalInteractionError(guid, "broken");
    emit m_manager->signalInteractionLostConnection(guid);
    emit m_manager->signalInteractionStuckConnection(guid);
    emit m_manager->signalInteractionRestoreConnection(guid);
    QCOMPARE(started.value(0).value(0).toInt(), 1335);
    QCOMPARE(failed.value(0).value(1).toString(), QStringLiteral("refused"));
    QCOMPARE(restarting.value(0).value(0).toInt(), 3);
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(added.value(0).value(0).toUuid(), guid);
    QCOMPARE(error.value(0).value(1).toString(), QStringLiteral("broken"));
    QCOMPARE(lost.value(0).value(0).toUuid(), guid);
    QCOMPARE(stuck.value(0).value(0).toUuid(), guid);
    QCOMPARE(restored.value(0).value(0).toUuid(), guid);
}

// Both steps write to the same events list, so a wrong order would read "freed", "announced".
// Listeners to the removal thus run before the slot that frees the related objects.
void tst_BaseDispatcher::removalIsAnnouncedBeforeObjectsAreFreed()
{
    const QUuid guid = QUuid::createUuid();
    connect(m_dispatcher, &CBaseDispatcher::signalInteractionRemoved, this, [this, guid](const QUuid &removed) {
        QCOMPARE(removed, guid);
        m_dispatcher->events << "announced";
    });
    emit m_manager->signalInteractionRemoved(guid);
    QCOMPARE(m_dispatcher->events, (QStringList{"announced", "freed"}));
}

// Each object in the message yields one old value at the same index, and an invalid one where
// nothing was changed. The two misses in the middle must not stop the fourth change. As the
// results show, 24 addresses the login and 56 the description.
void tst_BaseDispatcher::applyChangeInfos()
{
    QScopedPointer<COXTAccount> account(COXTAccount::create("old login", QString(), AccountTypeCustom,
                                                            COXTAccessTable::createNoAccessTable(), QUuid(),
                                                            "old description"));
    COXTMessage message(4, 11);
    message.appendObject(new COXTChangeInfo(account->objectGuid(), COXTAccount::ClassID, 24, QStringLiteral("new login")));
    // No object has this guid, so the entry has no old value to report.
    message.appendObject(new COXTChangeInfo(QUuid::createUuid(), COXTAccount::ClassID, 24, QStringLiteral("nobody")));
    // Not a change at all, but it still takes up index 2; without its entry the old description
    // would move from 3 to 2.
    message.appendObject(COXTAccessTable::createNoAccessTable());
    message.appendObject(new COXTChangeInfo(account->objectGuid(), COXTAccount::ClassID, 56, QStringLiteral("new description")));
    QList<QVariant> oldValues;
    m_dispatcher->applyChangeInfos(m_sender, &message, oldValues);
    QCOMPARE(oldValues.size(), 4);
    QCOMPARE(oldValues.at(0).toString(), QStringLiteral("old login"));
    QVERIFY(!oldValues.at(1).isValid());
    QVERIFY(!oldValues.at(2).isValid());
    QCOMPARE(oldValues.at(3).toString(), QStringLiteral("old description"));
    QCOMPARE(account->login(), QStringLiteral("new login"));
    QCOMPARE(account->description(), QStringLiteral("new description"));
}

// The change itself would apply, as in the test before; only the added parameter makes the call
// leave the account alone. The list stays empty instead of getting an invalid entry.
void tst_BaseDispatcher::applyChangeInfosSkipsMessagesWithParameters()
{
    QScopedPointer<COXTAccount> account(COXTAccount::create("kept", QString(), AccountTypeCustom,
                                                            COXTAccessTable::createNoAccessTable(), QUuid(), QString()));
    COXTMessage message(4, 11);
    message.appendParameter(1);
    message.appendObject(new COXTChangeInfo(account->objectGuid(), COXTAccount::ClassID, 24, QStringLiteral("changed")));
    QList<QVariant> oldValues;
    m_dispatcher->applyChangeInfos(m_sender, &message, oldValues);
    QVERIFY(oldValues.isEmpty());
    QCOMPARE(account->login(), QStringLiteral("kept"));
}

void tst_BaseDispatcher::endToEndOverLoopback()
{
    // The manager's side: a dispatcher on a real client manager; the service's
    // side: one conversation on the accepted socket.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // Not deleted here, since the dispatcher on the stack takes it over.
    auto *manager = new CClientInteractionManager;
    manager->setConnectionTimeout(1000);
    CRecordingDispatcher dispatcher(manager);
    QSignalSpy started(&dispatcher, &CBaseDispatcher::signalStarted);
    dispatcher.start(QHostAddress::LocalHost, server.serverPort());
    // Already announced when start() returns, although the server has not accepted yet: the system
    // completes the connection for a listening socket by itself.
    QCOMPARE(started.count(), 1);
    QVERIFY(server.waitForNewConnection(OXTTest::kHangMs));
    QScopedPointer<QTcpSocket> socket(server.nextPendingConnection());
    // Takes the socket from the server, leaving the scoped pointer as its only owner. It is
    // declared before the conversation, so it outlives it.
    socket->setParent(nullptr);
    CInteraction service(socket.data());
    QList<QByteArray> atService;
    connect(&service, &CInteraction::signalCommandReceived, [&](const QUuid &, const QByteArray &d) { atService << d; });

    // Type 0x100005 asks for a copy to the sender, so the message makes the round trip and arrives
    // as plain type 5. Operation 1 needs no account.
    service.sendCommand(encoded(0x100005, 1, 17));
    OXT_TRY_COMPARE_WITH_TIMEOUT(atService.size(), 1, OXTTest::kHangMs);
    QCOMPARE(dispatcher.processed.size(), 1);
    QCOMPARE(dispatcher.processed.at(0).interactionGuid, manager->interactionGuid());
    QScopedPointer<COXTMessage> back(COXTMessage::decode(atService.at(0)));
    QCOMPARE(back->messageType(), 5);
    QCOMPARE(back->parameter(0).toInt(), 17);

    COXTMessage request(6, 1);
    // No conversation is named, and the client manager sends it over the only one it has.
    dispatcher.sendMessage(&request);
    OXT_TRY_COMPARE_WITH_TIMEOUT(atService.size(), 2, OXTTest::kHangMs);
    QScopedPointer<COXTMessage> received(COXTMessage::decode(atService.at(1)));
    QCOMPARE(received->objectGuid(), request.objectGuid());
}

QTEST_GUILESS_MAIN(tst_BaseDispatcher)
#include "tst_basedispatcher.moc"
