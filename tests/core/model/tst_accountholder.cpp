/*
 * Checks how an account holder gets, completes and gives away its accounts, above all the built-in
 * administrator and guest. Holders come from three sources: the default factory, a JSON document
 * put together by the helper class, or accounts inserted by hand. Documents are read with the
 * after-read hook, which resets or creates built-in accounts, or plainly, which leaves the stored
 * state visible for comparison. The source of built-in logins and passwords is process-wide state,
 * so it is put back after each test. Holders and clones are owned by scoped pointers, while
 * account pointers taken from them are borrowed.
 */
#include "model/accountholder.h"
#include "model/corefunctions.h"
#include "model/jsongraph.h"
#include "model/passwordhash.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace OXTCore;

using TRights = QMap<int, bool>;

namespace {

QUuid guid(int n)
{
    // The number is padded to twelve decimal digits, which are also valid hexadecimal, so the text
    // parses as a guid: guid(7) ends in 000000000007. The same number gives the same guid, which
    // lets a test look up an account it stored earlier.
    return QUuid(QStringLiteral("{00000000-0000-4000-8000-%1}").arg(n, 12, 10, QLatin1Char('0')));
}

QJsonObject entry(int classId, const char *className, const QUuid &id, bool root)
{
    // These four fields head every object the helper writes. The guid is stored as text with
    // braces, the form that references to the object must repeat.
    return QJsonObject{{"ClassID", classId}, {"ClassName", className}, {"ObjectGuid", id.toString()}, {"RootObject", root}};
}

// Gives a full table of 18 rights, all with the same value. Tests compare whole maps with it, so a
// missing or an extra id fails as surely as a wrong value.
TRights allRights(bool held)
{
    TRights map;
    for (int id = 10; id <= 27; ++id)
        map.insert(id, held);
    return map;
}

// Builds a stored holder document account by account.
class CHolderDocument
{
public:
    // tableValues empty: the account is stored without "AccessTable".
    void addAccount(bool system, int n, int type, const QString &login, const TRights &tableValues,
                    const QUuid &subdivision = QUuid())
    {
        // Accounts and tables are written as separate entries of one flat array and refer to each
        // other by guid. Neither is a root; that mark is left for the holder.
        QJsonObject account = entry(4, "COXTAccount", guid(n), false);
        account.insert("Login", login);
        account.insert("Password", "p");
        account.insert("AccountType", type);
        account.insert("SubdivisionGuid", subdivision.toString());
        if (!tableValues.isEmpty()) {
            // The offset of 1000 keeps table guids apart from account guids: account 3 gets table
            // 1003. It holds as long as account numbers stay below 1000 and clear of the holder's
            // 9999.
            const QUuid tableGuid = guid(1000 + n);
            QJsonArray values;
            for (auto it = tableValues.constBegin(); it != tableValues.constEnd(); ++it)
                values.append(QJsonObject{{"Key", it.key()}, {"Value", it.value()}});
            QJsonObject table = entry(3, "COXTAccessTable", tableGuid, false);
            table.insert("Values", values);
            m_document.append(table);
            // The account stores just the guid of its table. If this text differed from the
            // table's ObjectGuid, the reader could not join the two.
            account.insert("AccessTable", tableGuid.toString());
        }
        // The account itself goes into the flat array, and the holder's map gets a pair with the
        // same guid as key and value. The system flag alone picks the map; the account type is not
        // looked at.
        m_document.append(account);
        (system ? m_system : m_user).append(QJsonObject{{"Key", guid(n).toString()}, {"Value", guid(n).toString()}});
    }

    // Works on a copy of the array, so the holder entry is not left behind in the member. A test
    // can therefore read the same document several times, or add accounts between reads.
    QByteArray json() const
    {
        QJsonArray document = m_document;
        // The holder is the one entry marked as root, which tells the reader which object of the
        // flat array to return.
        QJsonObject holder = entry(5, "COXTAccountHolder", guid(9999), true);
        // Both maps are written even when no account was added, as empty arrays, so an empty
        // document still describes a valid holder.
        holder.insert("UserDefinedAccounts", m_user);
        holder.insert("SystemAccounts", m_system);
        document.append(holder);
        return QJsonDocument(document).toJson(QJsonDocument::Compact);
    }

    // The caller owns the result. The read mode runs the after-read hook, so what comes back may
    // differ from what was stored.
    COXTAccountHolder *read() const { return objectFromJsonAs<COXTAccountHolder>(json(), ReadCallAfterDeserialize); }

private:
    QJsonArray m_document;
    QJsonArray m_user;
    QJsonArray m_system;
};

// Gives borrowed pointers that live no longer than the holder. With no match the list is empty, so
// callers that use value(0) get null and must check it before use.
QList<COXTAccount *> systemAccountsOfType(const COXTAccountHolder *holder, int type)
{
    QList<COXTAccount *> result;
    for (COXTAccount *account : holder->systemAccounts()) {
        if (account->accountType() == type)
            result.append(account);
    }
    return result;
}

} // namespace

class tst_AccountHolder : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function and every data row, also when a check has failed. Passing
    // null brings back the default provider; without it one test's logins would leak into the
    // next, and a lambda that captured a local by reference would outlive it.
    void cleanup() { setBuiltInAccountProvider(nullptr); }

    void defaultHolderHoldsBuiltInAccounts();
    void providerGivesLoginsAndPasswords();
    void builtInRightsResetOnRead();
    void missingBuiltInAccountsCreated();
    void onlyLastAdministratorReset();
    void builtInAccountWithoutTable();
    void customAccountReadCompletes();
    void editsOfBuiltInTablesDoNotSurvive();
    void hasLogin_data();
    void hasLogin();
    void hasSubdivisionAccounts();
    void accountLooksUserDefinedFirst();
    void insertAndTake();
    void clientViewHasNoPasswords();
    void clearPasswordsHashed();
};

// Pins down the state of a fresh installation: no user-defined accounts, one administrator holding
// all rights and one guest holding none.
void tst_AccountHolder::defaultHolderHoldsBuiltInAccounts()
{
    QScopedPointer<COXTAccountHolder> holder(COXTAccountHolder::createDefault());
    QVERIFY(holder->userDefinedAccounts().isEmpty());
    QCOMPARE(holder->systemAccounts().size(), 2);
    const QList<COXTAccount *> admins = systemAccountsOfType(holder.data(), AccountTypeAdministrator);
    const QList<COXTAccount *> guests = systemAccountsOfType(holder.data(), AccountTypeGuest);
    QCOMPARE(admins.size(), 1);
    QCOMPARE(guests.size(), 1);
    QCOMPARE(admins.first()->login(), QStringLiteral("admin"));
    QCOMPARE(guests.first()->login(), QStringLiteral("guest"));
    QCOMPARE(admins.first()->accessTable()->values(), allRights(true));
    QCOMPARE(guests.first()->accessTable()->values(), allRights(false));
    QVERIFY(admins.first()->subdivisionGuid().isNull());
    QVERIFY(admins.first()->description().isEmpty());
    for (COXTAccount *account : holder->systemAccounts()) {
        // The reverse lookup shows that the map key is the account's own guid, which account()
        // relies on.
        QCOMPARE(holder->systemAccounts().key(account), account->objectGuid());
        // The default provider gives no usable password.
        QVERIFY(isPasswordHash(account->password()));
        // The stored value is a well-formed hash, yet neither an empty password nor the login used
        // as password opens the account. Verification takes the SHA-1 digest of the entered text,
        // not the text.
        QVERIFY(!verifyLoginDigest(sha1Hash(QString()), account->password()));
        QVERIFY(!verifyLoginDigest(sha1Hash(account->login()), account->password()));
    }
}

void tst_AccountHolder::providerGivesLoginsAndPasswords()
{
    // Must outlive its use by the provider, which holds a reference to it. Should a check fail and
    // leave the function early, cleanup() drops the provider.
    QList<int> asked;
    setBuiltInAccountProvider([&asked](int type) {
        asked.append(type);
        return type == AccountTypeAdministrator ? SBuiltInAccount{"root", "stored-admin"}
                                                : SBuiltInAccount{"visitor", "stored-guest"};
    });
    QScopedPointer<COXTAccountHolder> holder(COXTAccountHolder::createDefault());
    // The factory asks once for each type, administrator first. This is checked before the read
    // further down, because that read uses the provider too.
    QCOMPARE(asked, (QList<int>{AccountTypeAdministrator, AccountTypeGuest}));
    COXTAccount *admin = systemAccountsOfType(holder.data(), AccountTypeAdministrator).value(0);
    COXTAccount *guest = systemAccountsOfType(holder.data(), AccountTypeGuest).value(0);
    // Guards the dereferences below: value(0) gave null if an account of that type was not
    // created.
    QVERIFY(admin && guest);
    QCOMPARE(admin->login(), QStringLiteral("root"));
    // The provider's password is taken over as it is. It is expected in stored form, so the holder
    // does not hash it again.
    QCOMPARE(admin->password(), QStringLiteral("stored-admin"));
    QCOMPARE(guest->login(), QStringLiteral("visitor"));
    QCOMPARE(guest->password(), QStringLiteral("stored-guest"));

    // Reading a document without built-in accounts uses the same provider.
    CHolderDocument document;
    QScopedPointer<COXTAccountHolder> read(document.read());
    QVERIFY(read);
    QCOMPARE(systemAccountsOfType(read.data(), AccountTypeAdministrator).value(0)->login(), QStringLiteral("root"));

    setBuiltInAccountProvider(nullptr);
    QCOMPARE(builtInAccount(AccountTypeAdministrator).login, QStringLiteral("admin"));
    QCOMPARE(builtInAccount(AccountTypeGuest).login, QStringLiteral("guest"));
}

// Rights of built-in accounts are not configurable: whatever the document says, reading it with
// the hook gives the administrator everything and the guest nothing.
void tst_AccountHolder::builtInRightsResetOnRead()
{
    TRights adminStored = allRights(true);
    adminStored[12] = false;
    adminStored[20] = false;
    TRights guestStored = allRights(false);
    guestStored[10] = true;
    // Id 99 lies outside the range 10 to 27. As the result must equal allRights(false) exactly,
    // the reset has to replace the table; setting the existing entries to false would leave 99
    // behind.
    guestStored[99] = true;
    CHolderDocument document;
    document.addAccount(true, 1, AccountTypeAdministrator, "boss", adminStored);
    document.addAccount(true, 2, AccountTypeGuest, "visitor", guestStored);
    QScopedPointer<COXTAccountHolder> holder(document.read());
    QVERIFY(holder);
    QCOMPARE(holder->systemAccounts().size(), 2);
    QCOMPARE(holder->account(guid(1))->accessTable()->values(), allRights(true));
    QCOMPARE(holder->account(guid(2))->accessTable()->values(), allRights(false));
    // The reset touches the rights and not the identity: guid and login stay as stored.
    QCOMPARE(holder->account(guid(1))->login(), QStringLiteral("boss"));

    // Messages are read without the after-read hook: what was stored stays.
    QScopedPointer<COXTAccountHolder> plain(objectFromJsonAs<COXTAccountHolder>(document.json(), ReadPlain));
    QCOMPARE(plain->account(guid(1))->accessTable()->values(), adminStored);
}

// A document with user accounts alone gains both built-in accounts on reading, while its own
// account stays in the user-defined map.
void tst_AccountHolder::missingBuiltInAccountsCreated()
{
    CHolderDocument document;
    document.addAccount(false, 3, AccountTypeCustom, "user", allRights(false));
    QScopedPointer<COXTAccountHolder> holder(document.read());
    QVERIFY(holder);
    QCOMPARE(holder->userDefinedAccounts().size(), 1);
    QCOMPARE(holder->systemAccounts().size(), 2);
    for (COXTAccount *account : holder->systemAccounts()) {
        // Created accounts need guids of their own. A null guid or a reused one would make them
        // collide with other entries in a lookup.
        QVERIFY(account->objectGuid() != guid(3));
        QVERIFY(!account->objectGuid().isNull());
        QCOMPARE(holder->systemAccounts().value(account->objectGuid()), account);
    }
    QCOMPARE(systemAccountsOfType(holder.data(), AccountTypeAdministrator).size(), 1);
    QCOMPARE(systemAccountsOfType(holder.data(), AccountTypeGuest).size(), 1);
}

// With several administrators just one is reset. The account with guid 7 is written first and guid
// 5 second, yet 7 is the one that gets full rights, so the order of guids decides and not the
// position in the document.
void tst_AccountHolder::onlyLastAdministratorReset()
{
    // One right out of 18 is held, so this table differs from both reset results. Any reset, up or
    // down, therefore shows.
    TRights partial = allRights(false);
    partial[15] = true;
    CHolderDocument document;
    document.addAccount(true, 7, AccountTypeAdministrator, "later", partial);
    document.addAccount(true, 5, AccountTypeAdministrator, "earlier", partial);
    document.addAccount(true, 6, AccountTypeGuest, "guest", partial);
    QScopedPointer<COXTAccountHolder> holder(document.read());
    QVERIFY(holder);
    // Three accounts went in and three came out: the surplus administrator is neither removed nor
    // a reason to create another.
    QCOMPARE(holder->systemAccounts().size(), 3);
    QCOMPARE(holder->account(guid(7))->accessTable()->values(), allRights(true));
    QCOMPARE(holder->account(guid(5))->accessTable()->values(), partial);
    QCOMPARE(holder->account(guid(6))->accessTable()->values(), allRights(false));
}

// A built-in account stored without a table must end up with one, both in a normal read and when
// the holder's hook runs alone.
void tst_AccountHolder::builtInAccountWithoutTable()
{
    CHolderDocument document;
    document.addAccount(true, 1, AccountTypeAdministrator, "admin", TRights());
    document.addAccount(true, 2, AccountTypeGuest, "guest", TRights());
    QScopedPointer<COXTAccountHolder> holder(document.read());
    QCOMPARE(holder->account(guid(1))->accessTable()->values(), allRights(true));
    QCOMPARE(holder->account(guid(2))->accessTable()->values(), allRights(false));

    // Without the accounts' own completion the holder still gives them tables.
    QScopedPointer<COXTAccountHolder> plain(objectFromJsonAs<COXTAccountHolder>(document.json(), ReadPlain));
    // A plain read leaves the pointer null, which proves that the table seen afterwards comes from
    // the explicit hook call. That call must come before accessTable() is dereferenced.
    QVERIFY(!plain->account(guid(1))->accessTable());
    plain->afterDeserialize();
    QCOMPARE(plain->account(guid(1))->accessTable()->values(), allRights(true));
    QCOMPARE(plain->account(guid(2))->accessTable()->values(), allRights(false));
}

// User-defined accounts are completed rather than reset: ids absent from the stored table are
// added as not held, and values that are present stay.
void tst_AccountHolder::customAccountReadCompletes()
{
    CHolderDocument document;
    document.addAccount(false, 3, AccountTypeCustom, "user", TRights{{10, true}});
    document.addAccount(false, 4, AccountTypeCustom, "bare", TRights());
    QScopedPointer<COXTAccountHolder> holder(document.read());
    // The stored table has the single entry 10 = true. After reading, 10 is still true and 11 to
    // 27 have been added as false.
    TRights expected = allRights(false);
    expected[10] = true;
    QCOMPARE(holder->account(guid(3))->accessTable()->values(), expected);
    QCOMPARE(holder->account(guid(4))->accessTable()->values(), allRights(false));
}

// The same rule as for a hand-written document, this time over a full write and read: rights
// changed in memory on a built-in account are written out, but the next read discards them.
void tst_AccountHolder::editsOfBuiltInTablesDoNotSurvive()
{
    QScopedPointer<COXTAccountHolder> holder(COXTAccountHolder::createDefault());
    COXTAccount *admin = systemAccountsOfType(holder.data(), AccountTypeAdministrator).value(0);
    COXTAccount *guest = systemAccountsOfType(holder.data(), AccountTypeGuest).value(0);
    // Replaces the whole table by one entry that contradicts the role: a right withdrawn from the
    // administrator, and one granted to the guest on the next line.
    admin->accessTable()->setValues({{22, false}});
    guest->accessTable()->setValues({{20, true}});
    // The guids are copied now because the account pointers become invalid when the holder is
    // deleted below.
    const QUuid adminGuid = admin->objectGuid();
    const QUuid guestGuid = guest->objectGuid();
    const QByteArray json = objectToJsonIndented(holder.data());
    // Deletes the first object graph before a second one with the same guids is read, so the
    // checks cannot reach the old objects.
    holder.reset();

    QScopedPointer<COXTAccountHolder> read(objectFromJsonAs<COXTAccountHolder>(json, ReadCallAfterDeserialize));
    QVERIFY(read);
    QCOMPARE(read->systemAccounts().size(), 2);
    QCOMPARE(read->account(adminGuid)->accessTable()->values(), allRights(true));
    QCOMPARE(read->account(guestGuid)->accessTable()->values(), allRights(false));
}

// Logins are compared without regard to case or to blanks at either end, on both the stored and
// the asked side. Blanks inside the login still count.
void tst_AccountHolder::hasLogin_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("expected");
    QTest::newRow("same") << "Operator" << "Operator" << true;
    QTest::newRow("case") << "Operator" << "oPERATOR" << true;
    QTest::newRow("blanks around") << "  Operator " << "operator\t" << true;
    // Case folding must work beyond ASCII, so a comparison of bytes or of Latin letters alone
    // would fail this row.
    QTest::newRow("cyrillic case") << QString::fromUtf8("Оператор") << QString::fromUtf8(" оПЕРАТОР") << true;
    QTest::newRow("inner blank differs") << "Op erator" << "Operator" << false;
    QTest::newRow("other") << "Operator" << "Operator2" << false;
    // The document holds just the custom account. The guest is created during the read with the
    // default login, so this row shows that system accounts are searched too.
    QTest::newRow("built-in guest") << "Operator" << " GUEST " << true;
}

void tst_AccountHolder::hasLogin()
{
    QFETCH(QString, stored);
    QFETCH(QString, asked);
    QFETCH(bool, expected);
    CHolderDocument document;
    document.addAccount(false, 3, AccountTypeCustom, stored, allRights(false));
    QScopedPointer<COXTAccountHolder> holder(document.read());
    QCOMPARE(holder->hasLogin(asked), expected);
}

// An account counts for the subdivision whose guid it carries. The null guid is treated as an
// ordinary value and matches accounts that have none.
void tst_AccountHolder::hasSubdivisionAccounts()
{
    const QUuid subdivision = guid(500);
    CHolderDocument document;
    document.addAccount(false, 3, AccountTypeCustom, "user", allRights(false), subdivision);
    QScopedPointer<COXTAccountHolder> holder(document.read());
    QVERIFY(holder->hasSubdivisionAccounts(subdivision));
    QVERIFY(!holder->hasSubdivisionAccounts(guid(501)));
    // The built-in accounts belong to no subdivision.
    QVERIFY(holder->hasSubdivisionAccounts(QUuid()));
}

// One lookup serves both maps: an account is found by guid whichever map holds it, and an unknown
// guid gives null.
void tst_AccountHolder::accountLooksUserDefinedFirst()
{
    QScopedPointer<COXTAccountHolder> holder(new COXTAccountHolder);
    COXTAccount *user = COXTAccount::create("u", "", AccountTypeCustom, nullptr, QUuid(), "");
    // The holder owns the account from here on; the local pointer is kept just for comparison.
    holder->insertUserDefinedAccount(user);
    COXTAccount *system = COXTAccount::create("s", "", AccountTypeAdministrator, nullptr, QUuid(), "");
    holder->insertSystemAccount(system);
    QCOMPARE(holder->account(user->objectGuid()), user);
    QCOMPARE(holder->account(system->objectGuid()), system);
    QVERIFY(!holder->account(QUuid::createUuid()));
}

// Follows ownership through the user-defined map. Inserting the same account twice leaves one
// entry and must not delete it, and inserting null is ignored.
void tst_AccountHolder::insertAndTake()
{
    QScopedPointer<COXTAccountHolder> holder(new COXTAccountHolder);
    COXTAccount *account = COXTAccount::create("u", "", AccountTypeCustom, nullptr, QUuid(), "");
    const QUuid id = account->objectGuid();
    holder->insertUserDefinedAccount(account);
    holder->insertUserDefinedAccount(account);
    holder->insertUserDefinedAccount(nullptr);
    QCOMPARE(holder->userDefinedAccounts().size(), 1);
    // Taking removes the entry and hands ownership back, hence the scoped pointer. A second take
    // with the same guid finds nothing and gives null.
    QScopedPointer<COXTAccount> taken(holder->takeUserDefinedAccount(id));
    QCOMPARE(taken.data(), account);
    QVERIFY(holder->userDefinedAccounts().isEmpty());
    QVERIFY(!holder->takeUserDefinedAccount(id));
}

// The client view is a separate holder with the same guids, so clients can refer to accounts, but
// with every password blanked.
void tst_AccountHolder::clientViewHasNoPasswords()
{
    setBuiltInAccountProvider([](int type) {
        // The built-in accounts get real hashes here, so the search for the hash prefix below has
        // something to find if blanking fails.
        return SBuiltInAccount{type == AccountTypeAdministrator ? "admin" : "guest", hashLoginDigest("x", 1)};
    });
    QScopedPointer<COXTAccountHolder> holder(COXTAccountHolder::createDefault());
    holder->insertUserDefinedAccount(COXTAccount::create("user", "clear-secret", AccountTypeCustom,
                                                         COXTAccessTable::createNoAccessTable(), QUuid(), ""));
    QScopedPointer<COXTAccountHolder> view(holder->createClientView());
    QCOMPARE(view->objectGuid(), holder->objectGuid());
    QCOMPARE(view->userDefinedAccounts().keys(), holder->userDefinedAccounts().keys());
    QCOMPARE(view->systemAccounts().keys(), holder->systemAccounts().keys());

    // The serialized text is searched as a whole, so a password would be noticed in whatever
    // object or field it ended up.
    const QByteArray json = objectToJson(view.data());
    QVERIFY(!json.contains("clear-secret"));
    QVERIFY(!json.contains("pbkdf2"));
    int accounts = 0;
    for (const QJsonValue &value : QJsonDocument::fromJson(json).array()) {
        const QJsonObject object = value.toObject();
        // The document is a flat array of mixed objects; class 4 is the account, as in the helper
        // at the top.
        if (object.value("ClassID").toInt() != 4)
            continue;
        ++accounts;
        // The field must be present and hold an empty string. A missing field gives an undefined
        // value, which would not compare equal.
        QCOMPARE(object.value("Password"), QJsonValue(""));
    }
    // Administrator, guest and the inserted user make three. Without this count the loop would
    // pass even if it met no account.
    QCOMPARE(accounts, 3);
    // Blanking must act on copies: the passwords of the source holder are still hashes afterwards.
    for (COXTAccount *account : holder->systemAccounts())
        QVERIFY(isPasswordHash(account->password()));
}

// Covers the move from clear to hashed passwords, which must reach both maps, leave existing
// hashes alone and be harmless when repeated.
void tst_AccountHolder::clearPasswordsHashed()
{
    QScopedPointer<COXTAccountHolder> holder(new COXTAccountHolder);
    // Hashed with 2, while the pass below uses 3. If an existing hash were processed again, its
    // text would change and the comparison would fail.
    const QString stored = hashLoginDigest(sha1Hash("kept"), 2);
    COXTAccount *hashed = COXTAccount::create("a", stored, AccountTypeCustom, nullptr, QUuid(), "");
    COXTAccount *clear = COXTAccount::create("b", "older", AccountTypeCustom, nullptr, QUuid(), "");
    COXTAccount *empty = COXTAccount::create("c", "", AccountTypeGuest, nullptr, QUuid(), "");
    holder->insertUserDefinedAccount(hashed);
    holder->insertUserDefinedAccount(clear);
    holder->insertSystemAccount(empty);
    // Two of the three are converted: "older" and the empty password. An empty password counts as
    // clear text and not as already done.
    QCOMPARE(holder->hashClearPasswords(3), 2);
    QCOMPARE(hashed->password(), stored);
    QVERIFY(isPasswordHash(clear->password()));
    QVERIFY(clear->password().startsWith("pbkdf2-sha256$3$"));
    // The clear text goes through SHA-1 before it is hashed, so a login digest made from the old
    // password still verifies.
    QVERIFY(verifyLoginDigest(sha1Hash("older"), clear->password()));
    QVERIFY(verifyLoginDigest(sha1Hash(""), empty->password()));
    // Nothing clear is left, so a second pass converts none.
    QCOMPARE(holder->hashClearPasswords(3), 0);
}

// Supplies main() with a core application and no GUI. The generated moc file is included after it
// because the test class is declared in this source file.
QTEST_GUILESS_MAIN(tst_AccountHolder)
#include "tst_accountholder.moc"
