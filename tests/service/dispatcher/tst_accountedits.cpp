// Account requests (add, remove, rights) and account change records never
// widen what their sender can reach; each request is applied or refused as
// a whole, and only what was applied reaches the clients.

#include "eventwait.h"
#include <QtTest>

#include "hangbound.h"
#include "devicetestbed.h"
#include "model/accountoperations.h"
#include "model/messagefactory.h"

using namespace OXTCore;
using namespace OXTServer;
using namespace OXTTest;

namespace {

// Upper limit for things that must happen; the wait ends as soon as they do. Things that must not
// happen get the short fixed kQuietMs instead.
constexpr int kWaitMs = OXTTest::kHangMs;

// Both ends of the range are included.
QList<int> everyRight()
{
    QList<int> rights;
    for (int right = kFirstAccessOperation; right <= kLastAccessOperation; ++right)
        rights.append(right);
    return rights;
}

// Compares the stored spelling exactly, without trimming or folding case, and looks among
// user-defined accounts before system ones. Looking for " crewa" therefore does not find "crewA".
COXTAccount *accountWithLogin(const QString &login)
{
    const COXTAccountHolder *holder = CServerSharedDataStorage::instance()->accountHolder();
    for (const QMap<QUuid, COXTAccount *> &accounts : {holder->userDefinedAccounts(), holder->systemAccounts()}) {
        for (COXTAccount *account : accounts) {
            if (account->login() == login)
                return account;
        }
    }
    return nullptr;
}

// Change records of the property the client received.
QList<const COXTChangeInfo *> accountRecords(const CClientConversation *client, int offset)
{
    // The pointers lead into messages the client holds, so they must not be used once the client
    // is cleared or deleted.
    QList<const COXTChangeInfo *> records;
    for (const COXTChangeInfo *change : receivedChanges(client)) {
        if (change->declaringClassId() == COXTAccount::ClassID && change->offset() == offset)
            records.append(change);
    }
    return records;
}

} // namespace

// Each case calls startProject for a fresh project and dispatcher, logs clients in over loopback,
// sends a request and then checks two things: the account in the shared data, which lives in the
// same process, and what the clients received.
class tst_AccountEdits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void editsStayWithinTheSendersReach_data();
    void editsStayWithinTheSendersReach();
    void movedAccountsSessionsFollowAtOnce();

private:
    // Subdivisions A (with A1 below it) and B under the top one; accounts
    // "crewA" and "crewB" (trends right) in A and B, "watch" (trends right,
    // no subdivision), the built-in administrator "root" and, unless the
    // sender is "root", "sender" with the rights in the scope given.
    bool startProject(const QString &senderScope, const QList<int> &senderRights);
    QUuid subdivision(const QString &name) const;

    // Kept for the whole run while the test beds come and go, because the archive store holds on
    // to the first path it opened.
    QTemporaryDir m_dataDir;
    // Made by startProject and deleted by cleanup; null in between.
    CDeviceTestBed *m_bed = nullptr;
    QUuid m_a;
    QUuid m_a1;
    QUuid m_b;
};

void tst_AccountEdits::initTestCase()
{
    qputenv("OXT_DATA_DIR", m_dataDir.path().toUtf8());
}

void tst_AccountEdits::cleanup()
{
    // Runs after a failed case as well. The bed's destructor deletes the clients, stops the
    // dispatcher and destroys the shared data, so accounts changed by one row do not reach the
    // next.
    delete m_bed;
    m_bed = nullptr;
}

QUuid tst_AccountEdits::subdivision(const QString &name) const
{
    if (name == QLatin1String("A"))
        return m_a;
    if (name == QLatin1String("A1"))
        return m_a1;
    if (name == QLatin1String("B"))
        return m_b;
    // "none" ends here, and so does every other name. A null GUID means bound to no subdivision.
    return QUuid();
}

// The order matters: GUIDs first, since the accounts refer to them, then the start, which creates
// the default project, and then the subdivisions, which need that project's top one. No client
// logs in before this returns, so none sees the half-built state.
bool tst_AccountEdits::startProject(const QString &senderScope, const QList<int> &senderRights)
{
    m_bed = new CDeviceTestBed;
    // The subdivisions get their GUIDs before the accounts are made.
    auto *a = new COXTSubdivision;
    auto *a1 = new COXTSubdivision;
    auto *b = new COXTSubdivision;
    // From here a1 goes with a, which is why the failure path deletes just a and b.
    a->insertSubdivision(a1);
    m_a = a->objectGuid();
    m_a1 = a1->objectGuid();
    m_b = b->objectGuid();
    QList<COXTAccount *> accounts{makeRightsAccount(QStringLiteral("crewA"), {OperationBrowseTrends}, m_a),
                                  makeRightsAccount(QStringLiteral("crewB"), {OperationBrowseTrends}, m_b),
                                  makeRightsAccount(QStringLiteral("watch"), {OperationBrowseTrends})};
    // For the scope "root" the administrator sends the request itself, so no extra account is made
    // and senderRights goes unused.
    if (senderScope != QLatin1String("root"))
        accounts.append(makeRightsAccount(QStringLiteral("sender"), senderRights, subdivision(senderScope)));
    if (!m_bed->start(accounts)) {
        // The subdivisions are not in the project yet, so nothing else would free them.
        delete a;
        delete b;
        return false;
    }
    // The dispatcher is already running, so the shared project is changed under the write lock.
    QWriteLocker locker(CServerSharedDataStorage::lock());
    CDeviceTestBed::topSubdivision()->insertSubdivision(a);
    CDeviceTestBed::topSubdivision()->insertSubdivision(b);
    // The bed puts the accounts it is given among the user-defined ones. The administrator has to
    // be a system account, so it is added here, and its type is set by hand because
    // makeRightsAccount makes custom accounts.
    COXTAccount *root = makeRightsAccount(QStringLiteral("root"), everyRight());
    root->setAccountType(AccountTypeAdministrator);
    CServerSharedDataStorage::instance()->accountHolder()->insertSystemAccount(root);
    return true;
}

// code: the request. scope: the sender's subdivision ("none", "A") or "root"
// for the built-in administrator itself. target: an account's login, or for
// code 36 the new account's subdivision. field: the property of a change
// record, the right of code 38, or for code 36 1 when the new account takes
// crewB's GUID. value: the new value (a subdivision's name for property 40,
// the right's "true"/"false" for code 38, the login for code 36).
void tst_AccountEdits::editsStayWithinTheSendersReach_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QList<int>>("rights");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("applied");
    const QList<int> users{OperationEditUsers};
    const QList<int> usersTrends{OperationEditUsers, OperationBrowseTrends};
    const QList<int> all = everyRight();
    // Property offsets as the change records carry them. The switches in the test body use the
    // same numbers, so the two places must be changed together.
    const int password = 28;
    const int login = 24;
    const int scope = 40;
    const int description = 56;

    QTest::newRow("4, scoped: administrator's password") << 4 << "A" << users << "root" << password << "x" << false;
    // Together with the rows around it this separates the two conditions: every right does not
    // make up for a narrower scope, nor does a missing scope limit make up for lacking rights.
    // With both met, the change is applied.
    QTest::newRow("4, scoped with every right: administrator's password")
        << 4 << "A" << all << "root" << password << "x" << false;
    QTest::newRow("4, unscoped lacking rights: administrator's password")
        << 4 << "none" << usersTrends << "root" << password << "x" << false;
    QTest::newRow("4, unscoped with every right: administrator's password")
        << 4 << "none" << all << "root" << password << "x" << true;
    QTest::newRow("4, administrator: own password") << 4 << "root" << all << "root" << password << "x" << true;
    QTest::newRow("4, scoped: password in scope") << 4 << "A" << usersTrends << "crewA" << password << "x" << true;
    // An empty text is no new password: nothing is stored, so the row counts as not applied.
    QTest::newRow("4, empty password keeps the stored one")
        << 4 << "none" << usersTrends << "crewA" << password << "" << false;
    QTest::newRow("4, scoped: account of another subdivision")
        << 4 << "A" << usersTrends << "crewB" << description << "x" << false;
    QTest::newRow("4, scoped: unscoped account") << 4 << "A" << usersTrends << "watch" << description << "x" << false;
    // crewA lies within scope but holds the trends right, which this sender lacks, so even its
    // description is out of reach.
    QTest::newRow("4, account holding a right the sender lacks")
        << 4 << "A" << users << "crewA" << description << "x" << false;
    QTest::newRow("4, scoped: description in scope")
        << 4 << "A" << usersTrends << "crewA" << description << "x" << true;
    QTest::newRow("4, scoped: subdivision out of scope") << 4 << "A" << usersTrends << "crewA" << scope << "B" << false;
    // Clearing the subdivision would free crewA from the limit the sender itself is under. A1 in
    // the next row lies below A and is therefore allowed.
    QTest::newRow("4, scoped: subdivision cleared") << 4 << "A" << usersTrends << "crewA" << scope << "none" << false;
    QTest::newRow("4, scoped: subdivision within scope")
        << 4 << "A" << usersTrends << "crewA" << scope << "A1" << true;
    QTest::newRow("4, unscoped: subdivision cleared")
        << 4 << "none" << usersTrends << "crewA" << scope << "none" << true;
    // The test body turns "missing" into a random GUID that belongs to no subdivision.
    QTest::newRow("4, unscoped: subdivision that does not exist")
        << 4 << "none" << usersTrends << "crewA" << scope << "missing" << false;
    // Logins are compared without blanks and case, so " CREWB " is taken by crewB. The row with
    // "CrewA" shows that an account does not clash with itself.
    QTest::newRow("4, login of another account") << 4 << "none" << usersTrends << "crewA" << login << " CREWB " << false;
    QTest::newRow("4, login of the administrator") << 4 << "none" << usersTrends << "crewA" << login << "root" << false;
    QTest::newRow("4, login of its own") << 4 << "none" << usersTrends << "crewA" << login << "fresh" << true;
    QTest::newRow("4, login changed in case only") << 4 << "none" << usersTrends << "crewA" << login << "CrewA" << true;

    QTest::newRow("36, scoped: account bound to none") << 36 << "A" << usersTrends << "none" << 0 << "new" << false;
    QTest::newRow("36, scoped: account of another subdivision")
        << 36 << "A" << usersTrends << "B" << 0 << "new" << false;
    QTest::newRow("36, scoped: account within scope") << 36 << "A" << usersTrends << "A1" << 0 << "new" << true;
    QTest::newRow("36, unscoped: account bound to none") << 36 << "none" << usersTrends << "none" << 0 << "new" << true;
    QTest::newRow("36, taken login") << 36 << "none" << usersTrends << "none" << 0 << " crewa" << false;
    // Field 1 gives the new account crewB's GUID. Were it accepted, it could take crewB's place,
    // which the checks on crewB at the end of the test would notice.
    QTest::newRow("36, another account's GUID") << 36 << "none" << usersTrends << "none" << 1 << "new" << false;
    // The new account carries the trends right, which a sender with just the user-editing right
    // cannot give.
    QTest::newRow("36, right the sender lacks") << 36 << "none" << users << "none" << 0 << "new" << false;

    QTest::newRow("37, scoped: account of another subdivision") << 37 << "A" << usersTrends << "crewB" << 0 << "" << false;
    QTest::newRow("37, scoped: account in scope") << 37 << "A" << usersTrends << "crewA" << 0 << "" << true;
    QTest::newRow("37, scoped: unscoped account") << 37 << "A" << usersTrends << "watch" << 0 << "" << false;

    QTest::newRow("38, scoped: account of another subdivision")
        << 38 << "A" << usersTrends << "crewB" << int(OperationBrowseTrends) << "false" << false;
    QTest::newRow("38, scoped: account in scope")
        << 38 << "A" << usersTrends << "crewA" << int(OperationBrowseTrends) << "false" << true;
    // The sender does not hold the right to set the time, so it cannot grant it either.
    QTest::newRow("38, right the sender lacks")
        << 38 << "A" << usersTrends << "crewA" << int(OperationSetTime) << "true" << false;
    // The sender does hold the trends right it wants to take away; the refusal comes from the
    // other rights of the administrator.
    QTest::newRow("38, unscoped lacking rights: administrator")
        << 38 << "none" << usersTrends << "root" << int(OperationBrowseTrends) << "false" << false;
}

void tst_AccountEdits::editsStayWithinTheSendersReach()
{
    QFETCH(int, code);
    QFETCH(QString, scope);
    QFETCH(QList<int>, rights);
    QFETCH(QString, target);
    QFETCH(int, field);
    QFETCH(QString, value);
    QFETCH(bool, applied);
    QVERIFY(startProject(scope, rights));
    CClientConversation *sender = m_bed->login(scope == QLatin1String("root") ? "root" : "sender");
    // A second client that sends nothing, to show what reaches others than the sender.
    CClientConversation *watcher = m_bed->login(QStringLiteral("watch"));
    QVERIFY(sender && watcher);
    // For code 36 the target names a subdivision and the account does not exist yet, so there is
    // nothing to look up.
    COXTAccount *account = code == 36 ? nullptr : accountWithLogin(target);
    QVERIFY(code == 36 || account);
    const QUuid accountGuid = account ? account->objectGuid() : QUuid();
    // Noted before the request goes out, so that the end of the test can tell crewB from an
    // account that took its place.
    const QUuid crewBGuid = accountWithLogin(QStringLiteral("crewB"))->objectGuid();
    const QUuid newScope = value == QLatin1String("missing") ? QUuid::createUuid() : subdivision(value);

    // Set by each request below to a test of whether its effect is there. It reads the shared data
    // anew on every call, so it can be polled.
    std::function<bool()> changed;
    switch (code) {
    case 4: {
        QVariant newValue = value;
        if (field == 40)
            newValue = newScope;
        auto *message = createChangeMessage(0x200000, OperationEditUsers);
        message->appendObject(new COXTChangeInfo(accountGuid, COXTAccount::ClassID, field, newValue));
        sender->send(message);
        const QString before = account->password();
        changed = [=] {
            switch (field) {
            case 24: return account->login() == value;
            // Passwords are stored hashed, so the new one is recognised by verifying its digest,
            // not by comparing text.
            case 28: return account->password() != before && verifyLoginDigest(sha1Hash(value), account->password());
            case 40: return account->subdivisionGuid() == newScope;
            default: return account->description() == value;
            }
        };
        break;
    }
    case 36: {
        COXTAccount *added = makeRightsAccount(value, {OperationBrowseTrends}, subdivision(target));
        // Replaces the digest made by makeRightsAccount, so the account handed to
        // createAddUserMessage holds plain text.
        added->setPassword(QStringLiteral("typed"));
        if (field == 1)
            added->setObjectGuid(crewBGuid);
        sender->send(createAddUserMessage(added));
        changed = [=] { return accountWithLogin(value) != nullptr; };
        break;
    }
    case 37:
        sender->send(createRemoveUserMessage(accountGuid));
        // Asks by GUID, because the account pointer must not be followed once the account has been
        // removed.
        changed = [=] { return !CServerSharedDataStorage::instance()->accountHolder()->account(accountGuid); };
        break;
    case 38: {
        const bool allowed = value == QLatin1String("true");
        sender->send(createChangeUserMessage(accountGuid, {{field, allowed}}));
        // Refused rows ask for the opposite of what is stored: crewB has the trends right and the
        // request says false, so this stays false until a change is really made.
        changed = [=] { return account->accessTable()->value(field) == allowed; };
        break;
    }
    // Stops a row with an unknown code here; otherwise the empty function would be called below
    // and throw.
    default:
        QFAIL("no such request");
    }
    // An applied change is awaited and ends the wait early. For a refused one there is no event to
    // wait for, so it gets a fixed time in which a wrong change would show.
    if (applied)
        OXT_TRY_VERIFY_WITH_TIMEOUT(changed(), kWaitMs);
    else
        QTest::qWait(kQuietMs);
    QCOMPARE(changed(), applied);
    // No row may remove, rename or replace crewB, whatever its request was.
    QVERIFY(accountWithLogin(QStringLiteral("crewB")));
    QCOMPARE(accountWithLogin(QStringLiteral("crewB"))->objectGuid(), crewBGuid);

    // Only what was applied goes out; a password to nobody, not even its sender.
    QTest::qWait(20);
    if (code == 4 && field == 28) {
        // No record may come even when the password was changed, so the extra wait gives a stray
        // one time to arrive before counting.
        QTest::qWait(kQuietMs);
        QCOMPARE(accountRecords(sender, field).size(), 0);
        QCOMPARE(accountRecords(watcher, field).size(), 0);
    } else if (code == 4) {
        // Each session's copy comes in its own time: the sender's may follow the watcher's.
        OXT_TRY_COMPARE_WITH_TIMEOUT(accountRecords(watcher, field).size(), applied ? 1 : 0, kWaitMs);
        OXT_TRY_COMPARE_WITH_TIMEOUT(accountRecords(sender, field).size(), applied ? 1 : 0, kWaitMs);
    } else {
        // These requests are passed on under their own code, to the sender too. Logging in cleared
        // the earlier messages, so the counts start from zero.
        OXT_TRY_COMPARE_WITH_TIMEOUT(watcher->countOf(code), applied ? 1 : 0, kWaitMs);
        OXT_TRY_COMPARE_WITH_TIMEOUT(sender->countOf(code), applied ? 1 : 0, kWaitMs);
    }
}

// A session follows its account into the new subdivision as soon as the
// change record is applied, not at its next login.
void tst_AccountEdits::movedAccountsSessionsFollowAtOnce()
{
    // The sender needs the right to set the time because crewB is about to get it: a sender
    // lacking a right of the target account could not move it.
    QVERIFY(startProject(QStringLiteral("none"), {OperationEditUsers, OperationBrowseTrends, OperationSetTime}));
    COXTAccount *crewB = accountWithLogin(QStringLiteral("crewB"));
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        crewB->accessTable()->setValues({{OperationSetTime, true}});
    }
    // The device is in A while crewB is still bound to B, so it starts outside that session's
    // reach.
    COXTDevice *inA = CDeviceTestBed::addKvt80Device(DeviceTypeKvt80Model14, m_a, 5);
    CClientConversation *sender = m_bed->login(QStringLiteral("sender"));
    CClientConversation *crew = m_bed->login(QStringLiteral("crewB"));
    QVERIFY(sender && crew);
    // Counts the requests the dispatcher lets through to be performed; no instrument has to answer
    // for that.
    QSignalSpy performed(m_bed->dispatcher, &CServerDispatcher::signalPerformKernel);
    crew->send(createSetDeviceTimeMessage(inA->objectGuid(), QDateTime::currentDateTime(), true));
    QTest::qWait(kQuietMs);
    QCOMPARE(performed.count(), 0);
    auto *message = createChangeMessage(0x200000, OperationEditUsers);
    // Offset 40 is the account's subdivision, as in the data rows above.
    message->appendObject(new COXTChangeInfo(crewB->objectGuid(), COXTAccount::ClassID, 40, m_a));
    sender->send(message);
    // The two clients use separate connections, so the second request could overtake the move if
    // it were sent before the move shows.
    OXT_TRY_COMPARE_WITH_TIMEOUT(crewB->subdivisionGuid(), m_a, kWaitMs);
    // The same request on the same connection, with no new login in between.
    crew->send(createSetDeviceTimeMessage(inA->objectGuid(), QDateTime::currentDateTime(), true));
    // Exactly one: the request refused before the move must not be carried out afterwards.
    OXT_TRY_COMPARE_WITH_TIMEOUT(performed.count(), 1, kWaitMs);
}

QTEST_GUILESS_MAIN(tst_AccountEdits)
#include "tst_accountedits.moc"
