/*
 * Checks the registry that ties a conversation's GUID to an account and answers questions about
 * rights, account type and subdivision from it. The tests insert accounts made by account(), which
 * the registry then owns, and query them by GUID; a conversation without an account must be
 * refused everything. Replacing, removing, nested locking and a new registry after destroy() are
 * covered as well. cleanup() destroys the registry, so no entry passes from one test to the next.
 * The last test turns to the process environment, which is also taken once and kept until it is
 * destroyed.
 */
#include "model/account.h"
#include "model/interactionaccountregistry.h"
#include "model/objectregistry.h"
#include "model/processenvironment.h"

#include <QThread>
#include <QtTest>

using namespace OXTCore;

namespace {

// Without rights the account gets no table at all, which is not the same as a table that denies
// everything; accountWithoutTable() needs that case. The caller owns the account until it is
// inserted.
COXTCurrentAccount *account(int type, const QMap<int, bool> &rights, const QUuid &subdivision = QUuid())
{
    auto *current = new COXTCurrentAccount;
    current->setAccountType(type);
    current->setSubdivisionGuid(subdivision);
    if (!rights.isEmpty()) {
        auto *table = COXTAccessTable::createNoAccessTable();
        table->setValues(rights);
        current->setAccessTable(table);
    }
    return current;
}

} // namespace

class tst_InteractionAccountRegistry : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { CInteractionAccountRegistry::destroy(); }

    void noAccountNoAccess_data();
    void noAccountNoAccess();
    void accessFromTable_data();
    void accessFromTable();
    void accountWithoutTable();
    void replaceAndRemove();
    void removeUnknownChangesNothing();
    void lockIsRecursive();
    void registryRecreatedAfterDestroy();
    void environmentTakenOnce();
};

void tst_InteractionAccountRegistry::noAccountNoAccess_data()
{
    QTest::addColumn<int>("operation");
    for (int operation : {0, 1, 10, 13, 22, 27, 99})
        QTest::newRow(qPrintable(QString::number(operation))) << operation;
}

void tst_InteractionAccountRegistry::noAccountNoAccess()
{
    QFETCH(int, operation);
    CInteractionAccountRegistry *registry = CInteractionAccountRegistry::instance();
    const QUuid conversation = QUuid::createUuid();
    QVERIFY(!registry->hasAccess(conversation, operation));
    // Type 0 is the answer for a conversation without an account, so the tests use 1 to 3 for real
    // accounts.
    QCOMPARE(registry->accountType(conversation), 0);
    QVERIFY(registry->subdivisionGuid(conversation).isNull());
}

void tst_InteractionAccountRegistry::accessFromTable_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("held") << 13 << true;
    // The account is given right 13 only. Neither 14 nor 5 is set by the test, and both have to be
    // refused.
    QTest::newRow("denied") << 14 << false;
    QTest::newRow("not in the table") << 5 << false;
}

void tst_InteractionAccountRegistry::accessFromTable()
{
    QFETCH(int, operation);
    QFETCH(bool, allowed);
    const QUuid conversation = QUuid::createUuid();
    const QUuid subdivision = QUuid::createUuid();
    CInteractionAccountRegistry::instance()->insert(conversation, account(3, {{13, true}}, subdivision));
    QCOMPARE(CInteractionAccountRegistry::instance()->hasAccess(conversation, operation), allowed);
    QCOMPARE(CInteractionAccountRegistry::instance()->accountType(conversation), 3);
    QCOMPARE(CInteractionAccountRegistry::instance()->subdivisionGuid(conversation), subdivision);
}

void tst_InteractionAccountRegistry::accountWithoutTable()
{
    const QUuid conversation = QUuid::createUuid();
    CInteractionAccountRegistry::instance()->insert(conversation, account(1, {}));
    // No table means no rights, but the account's type must still be readable.
    QVERIFY(!CInteractionAccountRegistry::instance()->hasAccess(conversation, 10));
    QCOMPARE(CInteractionAccountRegistry::instance()->accountType(conversation), 1);
}

void tst_InteractionAccountRegistry::replaceAndRemove()
{
    CInteractionAccountRegistry *registry = CInteractionAccountRegistry::instance();
    const QUuid conversation = QUuid::createUuid();
    auto *first = account(3, {{10, true}});
    // Taken before the insert, because first is deleted when the second account replaces it and
    // must not be touched after that. The registry of objects then shows by this GUID that it is
    // gone.
    const QUuid firstGuid = first->objectGuid();
    registry->insert(conversation, first);
    registry->insert(conversation, account(2, {{10, false}}));
    QVERIFY(!CObjectRegistry::instance()->object(firstGuid));  // the replaced account is deleted
    QCOMPARE(registry->accountType(conversation), 2);
    QVERIFY(!registry->hasAccess(conversation, 10));
    registry->remove(conversation);
    QVERIFY(!registry->contains(conversation));
    QCOMPARE(registry->accountType(conversation), 0);
}

void tst_InteractionAccountRegistry::removeUnknownChangesNothing()
{
    CInteractionAccountRegistry *registry = CInteractionAccountRegistry::instance();
    const QUuid conversation = QUuid::createUuid();
    registry->insert(conversation, account(3, {{20, true}}));
    registry->remove(QUuid::createUuid());
    QVERIFY(registry->hasAccess(conversation, 20));
}

void tst_InteractionAccountRegistry::lockIsRecursive()
{
    CInteractionAccountRegistry *registry = CInteractionAccountRegistry::instance();
    const QUuid conversation = QUuid::createUuid();
    {
        // This locker lives in a block of its own, so the write lock is released before the same
        // thread asks for the read lock below.
        QWriteLocker outer(registry->lock());
        registry->insert(conversation, account(3, {{21, true}}));  // writes again inside a write
    }
    // Reads again inside a read. (Qt 5's recursive lock cannot read inside a
    // write on the same thread: callers keep to one mode per nesting.)
    QReadLocker outer(registry->lock());
    QVERIFY(registry->hasAccess(conversation, 21));
    QCOMPARE(registry->accountType(conversation), 3);
}

void tst_InteractionAccountRegistry::registryRecreatedAfterDestroy()
{
    const QUuid conversation = QUuid::createUuid();
    CInteractionAccountRegistry::instance()->insert(conversation, account(3, {{10, true}}));
    CInteractionAccountRegistry::destroy();
    // instance() is called anew here, since a pointer kept from before destroy() would dangle. The
    // new registry must not know the old conversation.
    QVERIFY(!CInteractionAccountRegistry::instance()->hasAccess(conversation, 10));
}

void tst_InteractionAccountRegistry::environmentTakenOnce()
{
    qputenv("OXT_TEST_ENVIRONMENT", "first");
    // The first call takes the copy, so the variable has to be set before it, and nothing in this
    // process may have asked for the environment earlier. The second value stays unseen until the
    // copy is destroyed.
    QCOMPARE(processEnvironment().value("OXT_TEST_ENVIRONMENT"), QStringLiteral("first"));
    qputenv("OXT_TEST_ENVIRONMENT", "second");
    QCOMPARE(processEnvironment().value("OXT_TEST_ENVIRONMENT"), QStringLiteral("first"));
    destroyProcessEnvironment();
    QCOMPARE(processEnvironment().value("OXT_TEST_ENVIRONMENT"), QStringLiteral("second"));
}

QTEST_GUILESS_MAIN(tst_InteractionAccountRegistry)
#include "tst_interactionaccountregistry.moc"
