/*
 * Checks access tables, accounts, the reduced views made from accounts, and the list of operations
 * behind the rights. Small helpers build JSON documents for reading and pick an entry out of
 * written ones by class id. Tables are compared with a full map of the rights 10 to 27, all held
 * or all denied, adjusted where a case differs. Two read modes recur: one calls the after-read
 * hook, which fills gaps in the data, and the plain one leaves the object as it was written.
 */
#include "model/account.h"
#include "model/accountoperations.h"
#include "model/jsongraph.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace OXTCore;

using TRights = QMap<int, bool>;

namespace {

// Makes only the header of a document entry; the caller adds the properties. A property left out
// is how a case plays an incomplete document.
QJsonObject entry(int classId, const char *className, const QUuid &guid, bool root)
{
    return QJsonObject{{"ClassID", classId},
                       {"ClassName", className},
                       {"ObjectGuid", guid.toString()},
                       {"RootObject", root}};
}

QByteArray compact(const QJsonArray &document)
{
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

// Takes a list of pairs and not a map, because a case needs the same key twice and in a given
// order.
QJsonArray valuesArray(const QList<QPair<int, bool>> &pairs)
{
    QJsonArray array;
    for (const auto &pair : pairs)
        array.append(QJsonObject{{"Key", pair.first}, {"Value", pair.second}});
    return array;
}

// Both ends are included, which makes 18 entries, the same number as the operations known to
// COperationHolder.
QMap<int, bool> allRights(bool held)
{
    QMap<int, bool> map;
    for (int id = 10; id <= 27; ++id)
        map.insert(id, held);
    return map;
}

// Returns the first entry with that class id, or an empty object if there is none. A value looked
// up in the empty object is undefined, so comparing it with an expected value fails.
QJsonObject entryOf(const QByteArray &json, int classId)
{
    for (const QJsonValue &value : QJsonDocument::fromJson(json).array()) {
        if (value.toObject().value("ClassID").toInt() == classId)
            return value.toObject();
    }
    return QJsonObject();
}

} // namespace

class tst_Account : public QObject
{
    Q_OBJECT

private slots:
    void accessTableReadCompletes_data();
    void accessTableReadCompletes();
    void accessTableWrittenInOperationOrder();
    void allowAndDenyDropForeignEntries();
    void setValuesMerges();
    void accountWithoutTableGetsDenyingTable();
    void accountCreateHoldsValues();
    void accountChangeRecords_data();
    void accountChangeRecords();
    void clientViewHasNoPassword();
    void currentAccountFromAccount();
    void currentAccountWrittenWithoutDescription();
    void hasAccess_data();
    void hasAccess();
    void accountTypeTexts_data();
    void accountTypeTexts();
    void operationNames();
};

// The expected maps start from all rights denied, because the hook adds a false entry for each
// right the document lacks. An undefined value stands for a document with no Values key at all.
void tst_Account::accessTableReadCompletes_data()
{
    QTest::addColumn<QJsonValue>("values");
    QTest::addColumn<TRights>("expected");

    QMap<int, bool> only10 = allRights(false);
    only10[10] = true;
    QTest::newRow("one right held") << QJsonValue(valuesArray({{10, true}})) << only10;

    QMap<int, bool> foreign = allRights(false);
    foreign[99] = true;
    QTest::newRow("foreign entry kept") << QJsonValue(valuesArray({{99, true}})) << foreign;

    // Key 12 occurs as false and then as true; the elements are taken in order, so true remains.
    QMap<int, bool> later = allRights(false);
    later[12] = true;
    QTest::newRow("later key wins") << QJsonValue(valuesArray({{12, false}, {12, true}})) << later;

    // One element has a key but no value and the other is not an object. Neither may spoil the
    // reading of right 11, and right 13 still ends up denied.
    QJsonArray malformed = valuesArray({{11, true}});
    malformed.append(QJsonObject{{"Key", 13}});
    malformed.append(5);
    QMap<int, bool> skip = allRights(false);
    skip[11] = true;
    QTest::newRow("malformed elements skipped") << QJsonValue(malformed) << skip;

    QTest::newRow("not an array") << QJsonValue("x") << allRights(false);
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << allRights(false);
}

void tst_Account::accessTableReadCompletes()
{
    QFETCH(QJsonValue, values);
    QFETCH(TRights, expected);
    QJsonObject table = entry(3, "COXTAccessTable", QUuid::createUuid(), true);
    if (!values.isUndefined())
        table.insert("Values", values);
    QScopedPointer<COXTAccessTable> read(
        objectFromJsonAs<COXTAccessTable>(compact(QJsonArray{table}), ReadCallAfterDeserialize));
    QVERIFY(read);
    QCOMPARE(read->values(), expected);

    // Without the after-read hook nothing is added.
    QScopedPointer<COXTAccessTable> plain(objectFromJsonAs<COXTAccessTable>(compact(QJsonArray{table}), ReadPlain));
    QVERIFY(plain);
    // No row supplies 27, so finding it here would mean that the plain read had filled the table
    // too.
    QVERIFY(!plain->values().contains(27));
}

// Entry 99 is given first but must be written last, after the 18 known rights: 18 + 1 = 19
// elements. Right 11 was not set here, so it keeps the false of the denying table.
void tst_Account::accessTableWrittenInOperationOrder()
{
    QScopedPointer<COXTAccessTable> table(COXTAccessTable::createNoAccessTable());
    table->setValues({{99, true}, {10, true}});
    const QJsonArray values = entryOf(objectToJson(table.data()), 3).value("Values").toArray();
    QCOMPARE(values.size(), 19);
    QCOMPARE(values.first().toObject(), (QJsonObject{{"Key", 10}, {"Value", true}}));
    QCOMPARE(values.at(1).toObject(), (QJsonObject{{"Key", 11}, {"Value", false}}));
    QCOMPARE(values.last().toObject(), (QJsonObject{{"Key", 99}, {"Value", true}}));

    // The entry for 99 survives a round trip.
    QScopedPointer<COXTAccessTable> back(
        objectFromJsonAs<COXTAccessTable>(objectToJson(table.data()), ReadCallAfterDeserialize));
    QVERIFY(back);
    QCOMPARE(back->values(), table->values());
}

// Setting all rights rebuilds the map instead of only overwriting it: entries 99 and 5 lie outside
// 10 to 27 and have to be gone. This differs from reading and from setValues, which keep them.
void tst_Account::allowAndDenyDropForeignEntries()
{
    QScopedPointer<COXTAccessTable> table(new COXTAccessTable);
    table->setValues({{99, true}, {5, false}});
    table->allowAll();
    QCOMPARE(table->values(), allRights(true));
    table->setValues({{99, true}});
    table->denyAll();
    QCOMPARE(table->values(), allRights(false));

    QScopedPointer<COXTAccessTable> full(COXTAccessTable::createFullAccessTable());
    QScopedPointer<COXTAccessTable> none(COXTAccessTable::createNoAccessTable());
    QCOMPARE(full->values(), allRights(true));
    QCOMPARE(none->values(), allRights(false));
}

// Keys not named in a call keep their value. After the second call right 10 is false again, while
// 27 is still true from the first.
void tst_Account::setValuesMerges()
{
    QScopedPointer<COXTAccessTable> table(COXTAccessTable::createNoAccessTable());
    table->setValues({{10, true}, {27, true}});
    QMap<int, bool> expected = allRights(false);
    expected[10] = true;
    expected[27] = true;
    QCOMPARE(table->values(), expected);
    table->setValues({{10, false}});
    expected[10] = false;
    QCOMPARE(table->values(), expected);
}

// An account read without a table must not end up with a null one, so the hook supplies a table
// that denies everything. The plain read shows that the table comes from the hook, as the pointer
// stays null there.
void tst_Account::accountWithoutTableGetsDenyingTable()
{
    QJsonObject account = entry(4, "COXTAccount", QUuid::createUuid(), true);
    account.insert("Login", "user");
    account.insert("AccountType", 3);
    QScopedPointer<COXTAccount> read(objectFromJsonAs<COXTAccount>(compact(QJsonArray{account}), ReadCallAfterDeserialize));
    QVERIFY(read);
    QVERIFY(read->accessTable());
    QCOMPARE(read->accessTable()->values(), allRights(false));
    QCOMPARE(read->login(), QStringLiteral("user"));
    QCOMPARE(read->accountType(), 3);

    QScopedPointer<COXTAccount> plain(objectFromJsonAs<COXTAccount>(compact(QJsonArray{account}), ReadPlain));
    QVERIFY(plain);
    QVERIFY(!plain->accessTable());
}

void tst_Account::accountCreateHoldsValues()
{
    const QUuid subdivision = QUuid::createUuid();
    COXTAccessTable *table = COXTAccessTable::createFullAccessTable();
    QScopedPointer<COXTAccount> account(
        COXTAccount::create("login", "secret", AccountTypeCustom, table, subdivision, "text"));
    QCOMPARE(account->login(), QStringLiteral("login"));
    QCOMPARE(account->password(), QStringLiteral("secret"));
    QCOMPARE(account->accountType(), 3);
    // The same pointer comes back, so create stores the given table itself and makes no copy.
    QCOMPARE(account->accessTable(), table);
    QCOMPARE(account->subdivisionGuid(), subdivision);
    QCOMPARE(account->description(), QStringLiteral("text"));
    QVERIFY(!account->objectGuid().isNull());
    QVERIFY(account->isRegistered());

    // An object from the class factory starts blank, with type 0 and no table, in contrast to one
    // from create. The table pointer therefore has to be checked before use on such an object.
    QScopedPointer<COXTAccount> made(static_cast<COXTAccount *>(findClassInfo(4)->factory()));
    QVERIFY(made->login().isEmpty());
    QCOMPARE(made->accountType(), 0);
    QVERIFY(!made->accessTable());
    QVERIFY(made->subdivisionGuid().isNull());
}

// The account type and the access table cannot be changed through a property change; the other
// four properties can. The last column tells which result a row expects.
void tst_Account::accountChangeRecords_data()
{
    QTest::addColumn<int>("propertyId");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("applied");
    QTest::newRow("login") << 24 << QVariant("other") << true;
    QTest::newRow("password") << 28 << QVariant("new") << true;
    QTest::newRow("account type refused") << 32 << QVariant(1) << false;
    QTest::newRow("access table refused") << 36 << QVariant(QUuid::createUuid()) << false;
    QTest::newRow("subdivision") << 40 << QVariant(QUuid::createUuid()) << true;
    QTest::newRow("description") << 56 << QVariant("note") << true;
}

void tst_Account::accountChangeRecords()
{
    QFETCH(int, propertyId);
    QFETCH(QVariant, value);
    QFETCH(bool, applied);
    QScopedPointer<COXTAccount> account(
        COXTAccount::create("a", "b", AccountTypeCustom, COXTAccessTable::createNoAccessTable(), QUuid(), "c"));
    QVariant oldValue;
    account->changeProperty(propertyId, value, oldValue);
    // The old value doubles as the result: it is filled in when the change is applied and stays
    // invalid when it is refused. In the row for property 32 the new value 1 is refused, so the
    // type is still 3 below.
    QCOMPARE(oldValue.isValid(), applied);
    QCOMPARE(account->accountType(), 3);
}

void tst_Account::clientViewHasNoPassword()
{
    QScopedPointer<COXTAccount> account(COXTAccount::create("user", "pbkdf2-sha256$1$AAAA$BBBB", AccountTypeCustom,
                                                            COXTAccessTable::createFullAccessTable(),
                                                            QUuid::createUuid(), "desc"));
    QScopedPointer<COXTAccount> view(account->createClientView());
    QCOMPARE(view->objectGuid(), account->objectGuid());
    // The view has its own copy of the table under the same guid, so the two objects can be
    // deleted independently while a receiver still sees the same identity.
    QVERIFY(view->accessTable() != account->accessTable());
    QCOMPARE(view->accessTable()->objectGuid(), account->accessTable()->objectGuid());
    QCOMPARE(view->accessTable()->values(), account->accessTable()->values());
    QCOMPARE(view->login(), account->login());
    QCOMPARE(view->subdivisionGuid(), account->subdivisionGuid());
    QCOMPARE(view->description(), account->description());
    // The original keeps its registry entry.
    QVERIFY(account->isRegistered());
    // The view repeats the account's guid, so it has to stay out of the registry, where that guid
    // already stands for the account.
    QVERIFY(!view->isRegistered());

    const QByteArray json = objectToJson(view.data());
    // The Password key is still written, but empty. The search through the whole text below also
    // covers the other fields and the nested table.
    QCOMPARE(entryOf(json, 4).value("Password"), QJsonValue(""));
    QVERIFY(!json.contains("pbkdf2"));
    QCOMPARE(account->password(), QStringLiteral("pbkdf2-sha256$1$AAAA$BBBB"));
}

void tst_Account::currentAccountFromAccount()
{
    const QUuid subdivision = QUuid::createUuid();
    QScopedPointer<COXTAccount> account(COXTAccount::create("user", "secret", AccountTypeCustom,
                                                            COXTAccessTable::createNoAccessTable(), subdivision,
                                                            "desc"));
    // The right is set before the current account is made, because that object gets its own copy
    // of the table and would not see a later change.
    account->accessTable()->setValues({{20, true}});
    QScopedPointer<COXTCurrentAccount> current(account->createCurrentAccount());
    QCOMPARE(current->login(), QStringLiteral("user"));
    QCOMPARE(current->accountType(), 3);
    QCOMPARE(current->subdivisionGuid(), subdivision);
    QCOMPARE(current->description(), QStringLiteral("desc"));
    QVERIFY(current->accessTable());
    QVERIFY(current->accessTable() != account->accessTable());
    QCOMPARE(current->accessTable()->values(), account->accessTable()->values());
    QVERIFY(current->hasAccess(20));
    QVERIFY(!current->hasAccess(21));
}

// The password is left out completely here, unlike in the client view, where its key remains. The
// description is held in memory but not written, so it is empty after reading back.
void tst_Account::currentAccountWrittenWithoutDescription()
{
    QScopedPointer<COXTAccount> account(COXTAccount::create("user", "secret", AccountTypeCustom,
                                                            COXTAccessTable::createFullAccessTable(), QUuid(),
                                                            "desc"));
    QScopedPointer<COXTCurrentAccount> current(account->createCurrentAccount());
    const QByteArray json = objectToJson(current.data());
    const QJsonObject written = entryOf(json, 6);
    // The entry would be an empty object if class 6 were not found, and the two checks for missing
    // keys would then pass for the wrong reason. Comparing the login rules that out.
    QCOMPARE(written.value("Login"), QJsonValue("user"));
    QVERIFY(!written.contains("Password"));
    QVERIFY(!written.contains("Description"));
    QVERIFY(!json.contains("secret"));

    QScopedPointer<COXTCurrentAccount> back(objectFromJsonAs<COXTCurrentAccount>(json, ReadPlain));
    QVERIFY(back);
    // The plain read adds no rights, so 27 being held shows that the table itself was written
    // along with the account.
    QVERIFY(back->hasAccess(27));
    QVERIFY(back->description().isEmpty());
}

void tst_Account::hasAccess_data()
{
    QTest::addColumn<int>("tableKind");  // 0 none, 1 full, 2 denying
    QTest::addColumn<int>("operation");
    QTest::addColumn<bool>("expected");
    QTest::newRow("no table") << 0 << 10 << false;
    QTest::newRow("full table") << 1 << 27 << true;
    QTest::newRow("denying table") << 2 << 10 << false;
    // A full table covers only 10 to 27. An operation below that range has no entry and is denied,
    // even for an account that holds all rights.
    QTest::newRow("operation 5 has no entry") << 1 << 5 << false;
    QTest::newRow("operation 1 has no entry") << 1 << 1 << false;
}

void tst_Account::hasAccess()
{
    QFETCH(int, tableKind);
    QFETCH(int, operation);
    QFETCH(bool, expected);
    // With kind 0 neither branch runs and the table stays null, which hasAccess must answer with
    // false.
    COXTCurrentAccount current;
    if (tableKind == 1)
        current.setAccessTable(COXTAccessTable::createFullAccessTable());
    else if (tableKind == 2)
        current.setAccessTable(COXTAccessTable::createNoAccessTable());
    QCOMPARE(current.hasAccess(operation), expected);
}

// Types 1 and 2 alone count as system types. Type 0 has a text of its own, while values outside 0
// to 3 give an empty text and not the one for undefined.
void tst_Account::accountTypeTexts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("system");
    QTest::newRow("undefined") << 0 << "Undefined type" << false;
    QTest::newRow("administrator") << 1 << "Administrator (system type)" << true;
    QTest::newRow("guest") << 2 << "Guest (system type)" << true;
    QTest::newRow("custom") << 3 << "Custom type" << false;
    QTest::newRow("other") << 4 << "" << false;
    QTest::newRow("negative") << -1 << "" << false;
}

void tst_Account::accountTypeTexts()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(bool, system);
    QCOMPARE(accountTypeText(type), text);
    QCOMPARE(isSystemAccountType(type), system);
}

void tst_Account::operationNames()
{
    const QMap<int, SOperationInfo *> &operations = COperationHolder::instance()->operations();
    // First key 10, last key 27 and 27 - 10 + 1 = 18 entries together prove that the range has no
    // gaps.
    QCOMPARE(operations.size(), 18);
    QCOMPARE(operations.firstKey(), 10);
    QCOMPARE(operations.lastKey(), 27);
    QCOMPARE(operations.value(10)->displayName, QStringLiteral("Add device"));
    QCOMPARE(operations.value(23)->displayName, QStringLiteral("Browse KVT-80 connections (TCP Server)"));
    QCOMPARE(operations.value(27)->displayName, QStringLiteral("Change codes"));
    // Each record repeats its id, so it must agree with the key it is stored under.
    for (auto it = operations.constBegin(); it != operations.constEnd(); ++it) {
        QCOMPARE(it.value()->operation, it.key());
        QVERIFY(!it.value()->displayName.isEmpty());
    }
    // An id just below the range gives a null pointer, so callers have to check the result before
    // using it.
    QVERIFY(!COperationHolder::instance()->operation(9));
    // The map reference taken above belongs to the destroyed holder and must not be used from here
    // on. The next call to instance builds a new holder, which has to be filled in full again.
    COperationHolder::destroyInstance();
    QCOMPARE(COperationHolder::instance()->operations().size(), 18);
    COperationHolder::destroyInstance();
}

QTEST_GUILESS_MAIN(tst_Account)
#include "tst_account.moc"
