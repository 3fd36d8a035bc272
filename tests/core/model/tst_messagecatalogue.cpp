/*
 * Checks the message catalogue against a table kept here, one row per code, so that a changed
 * direction, broadcast flag, operation or right shows up as a failed row. The table feeds rows(),
 * which compares it with the entry found by code and with the helper functions that take a code.
 * Separate tests cover the catalogue's order and completeness, codes it must not know, the codes
 * open before login, and code 4, whose right depends on the operation the message carries. QtTest
 * calls a _data slot before its namesake and runs the namesake once per row.
 */
#include "model/messagecatalogue.h"

#include <QtTest>

using namespace OXTCore;

// Test data columns pass the direction through QVariant, which works on types known to the
// meta-type system. The macro has to stand at global scope, hence the qualified name.
Q_DECLARE_METATYPE(OXTCore::EMessageDirection)

namespace {

constexpr auto MS = EMessageDirection::ManagerToService;
constexpr auto SM = EMessageDirection::ServiceToManager;
constexpr auto Both = EMessageDirection::Both;

// Nothing in a row is computed from the catalogue; if it were, the comparison could not fail.
struct SExpectedRow
{
    int code;
    EMessageDirection direction;
    bool broadcast;
    // What messageOperation must return for the code. Codes 4, 100 and 102 have a named marker
    // here instead of a literal; for 4 the real number is given when the message is built.
    int operation;
    // Can differ from the operation: codes 54 and 63 both have operation 1 but need rights 20 and
    // 24.
    int right;
};

// The client protocol's table of codes; the right is what the service checks.
const SExpectedRow kExpected[] = {
    {1, MS, false, 1, 1},     {2, SM, false, 1, 1},     {3, SM, false, 1, 1},
    {4, Both, true, OperationOfEditedKind, RightCarriedByMessage},
    {5, MS, false, 1, 1},     {6, SM, false, 1, 1},     {7, MS, true, 10, 10},    {8, MS, true, 12, 12},
    {9, MS, true, 14, 14},    {10, MS, false, 15, 15},  {11, MS, false, 16, 16},  {12, MS, false, 17, 17},
    {13, SM, false, 1, 1},    {14, MS, false, 18, 18},  {15, MS, true, 19, 19},   {16, Both, false, 19, 19},
    {17, MS, true, 19, 19},   {18, MS, true, 19, 19},   {19, MS, true, 19, 19},   {20, MS, true, 19, 19},
    {21, MS, true, 19, 19},   {22, MS, true, 19, 19},   {23, MS, true, 19, 19},   {24, MS, true, 19, 19},
    {25, MS, true, 19, 19},   {26, MS, true, 19, 19},   {27, MS, true, 19, 19},   {28, MS, false, 21, 21},
    {29, MS, false, 20, 20},  {30, SM, false, 1, 1},    {31, MS, false, 20, 20},  {32, SM, false, 1, 1},
    {33, MS, true, 19, 19},   {34, SM, false, 1, 1},    {35, SM, false, 1, 1},    {36, MS, true, 22, 22},
    {37, MS, true, 22, 22},   {38, MS, true, 22, 22},   {39, SM, false, 1, 1},    {40, MS, false, 20, 20},
    {41, SM, false, 1, 1},    {42, SM, false, 1, 1},    {43, MS, false, 25, 25},  {44, MS, false, 25, 25},
    {45, MS, false, 25, 25},  {46, MS, false, 25, 25},  {47, MS, false, 25, 25},  {48, MS, true, 26, 26},
    {49, MS, true, 26, 26},   {50, MS, false, 25, 25},  {51, SM, false, 1, 1},    {52, SM, false, 1, 1},
    {53, Both, false, 19, 19}, {54, MS, false, 1, 20},  {55, SM, false, 1, 1},    {56, Both, false, 1, 1},
    {57, Both, false, 1, 1},  {58, MS, false, 1, 1},    {59, MS, false, 20, 20},  {60, SM, false, 1, 1},
    {61, MS, false, 26, 26},  {62, MS, false, 1, 1},    {63, MS, false, 1, 24},   {64, SM, false, 1, 1},
    {65, MS, false, 14, 14},  {66, MS, false, 25, 25},  {67, SM, false, 1, 1},
    {100, EMessageDirection::OtherClientToService, false, OperationSetBySender, 20},
    {101, EMessageDirection::ServiceToOtherClient, false, 1, 1},
    {102, EMessageDirection::OtherClientToService, false, OperationSetBySender, 21},
};

} // namespace

class tst_MessageCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void everyCodeListed();
    void rows_data();
    void rows();
    void unknownCodes_data();
    void unknownCodes();
    void onlyLoginAndIdentificationBeforeLogin();
    void changeMessageRight_data();
    void changeMessageRight();
    void directions();
};

void tst_MessageCatalogue::everyCodeListed()
{
    const QVector<SMessageCodeInfo> &catalogue = messageCatalogue();
    // Codes 1 to 67 plus 100, 101 and 102 make 70. A new code changes this number, the expected
    // list below and kExpected together.
    QCOMPARE(catalogue.size(), 70);
    QList<int> codes;
    for (const SMessageCodeInfo &info : catalogue) {
        codes.append(info.code);
        // qstrlen gives 0 for a null pointer as well as for an empty string, so either one fails
        // here, with the code in the output.
        QVERIFY2(qstrlen(info.meaning) > 0, qPrintable(QString::number(info.code)));
    }
    QList<int> expected;
    for (int code = 1; code <= 67; ++code)
        expected.append(code);
    expected << 100 << 101 << 102;
    // Comparing whole lists also rejects duplicates and entries out of ascending order.
    QCOMPARE(codes, expected);
}

void tst_MessageCatalogue::rows_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<EMessageDirection>("direction");
    QTest::addColumn<bool>("broadcast");
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("right");
    for (const SExpectedRow &row : kExpected)
        QTest::addRow("%d", row.code) << row.code << row.direction << row.broadcast << row.operation << row.right;
}

void tst_MessageCatalogue::rows()
{
    QFETCH(int, code);
    QFETCH(EMessageDirection, direction);
    QFETCH(bool, broadcast);
    QFETCH(int, operation);
    QFETCH(int, right);
    const SMessageCodeInfo *info = findMessageCodeInfo(code);
    // Ends the test on a null result, before the lines below dereference it.
    QVERIFY(info);
    QCOMPARE(info->code, code);
    QCOMPARE(info->direction, direction);
    QCOMPARE(info->broadcast, broadcast);
    QCOMPARE(info->operation, operation);
    QCOMPARE(info->requiredRight, right);
    QVERIFY(isKnownMessageCode(code));
    QCOMPARE(messageOperation(code), operation);
    // The right for code 4 follows the second argument, so there is no fixed value to compare;
    // changeMessageRight() tests it. For the other codes the 1 passed here must have no effect.
    if (code != 4)
        QCOMPARE(messageRequiredRight(code, 1), right);
}

void tst_MessageCatalogue::unknownCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("0") << 0;
    QTest::newRow("68") << 68;
    QTest::newRow("99") << 99;
    QTest::newRow("103") << 103;
    QTest::newRow("negative") << -4;
    // Code 7 with the broadcast bit, 0x200000 + 7. Lookups take the bare code, so a full message
    // type is unknown to them.
    QTest::newRow("with routing bits") << 0x200007;
}

void tst_MessageCatalogue::unknownCodes()
{
    QFETCH(int, code);
    QVERIFY(!findMessageCodeInfo(code));
    QVERIFY(!isKnownMessageCode(code));
    QCOMPARE(messageOperation(code), 0);
    // Code 4 would accept 13, so RightNone shows that a carried value counts for nothing when the
    // code is unknown.
    QCOMPARE(messageRequiredRight(code, 13), int(RightNone));
    QVERIFY(!isMessageAllowedBeforeLogin(code));
}

void tst_MessageCatalogue::onlyLoginAndIdentificationBeforeLogin()
{
    QList<int> open;
    for (const SMessageCodeInfo &info : messageCatalogue()) {
        if (info.allowedBeforeLogin)
            open.append(info.code);
        QCOMPARE(isMessageAllowedBeforeLogin(info.code), info.allowedBeforeLogin);
    }
    // An exact list in catalogue order: opening one more code before login fails here until it is
    // added.
    QCOMPARE(open, (QList<int>{1, 57}));
}

void tst_MessageCatalogue::changeMessageRight_data()
{
    // Carried values from 10 to 27 come back unchanged. Those outside, tried right at the edges
    // with 9 and 28, give RightNone.
    QTest::addColumn<int>("carried");
    QTest::addColumn<int>("right");
    QTest::newRow("device parameters") << 13 << 13;
    QTest::newRow("directories") << 19 << 19;
    QTest::newRow("device location") << 11 << 11;
    QTest::newRow("users") << 22 << 22;
    QTest::newRow("server settings") << 24 << 24;
    QTest::newRow("lowest right") << 10 << 10;
    QTest::newRow("highest right") << 27 << 27;
    QTest::newRow("always allowed is refused") << 1 << int(RightNone);
    QTest::newRow("zero") << 0 << int(RightNone);
    QTest::newRow("below the rights") << 9 << int(RightNone);
    QTest::newRow("above the rights") << 28 << int(RightNone);
    QTest::newRow("negative") << -1 << int(RightNone);
}

void tst_MessageCatalogue::changeMessageRight()
{
    QFETCH(int, carried);
    QFETCH(int, right);
    QCOMPARE(messageRequiredRight(4, carried), right);
}

void tst_MessageCatalogue::directions()
{
    QVERIFY(findMessageCodeInfo(7)->sentToService());
    QVERIFY(!findMessageCodeInfo(7)->sentToClients());
    QVERIFY(!findMessageCodeInfo(13)->sentToService());
    QVERIFY(findMessageCodeInfo(13)->sentToClients());
    QVERIFY(findMessageCodeInfo(16)->sentToService());
    QVERIFY(findMessageCodeInfo(16)->sentToClients());
    // The other-client directions must answer the same two questions: 100 goes to the service, 101
    // comes from it.
    QVERIFY(findMessageCodeInfo(100)->sentToService());
    QVERIFY(findMessageCodeInfo(101)->sentToClients());
    QVERIFY(!findMessageCodeInfo(101)->sentToService());
    // A manager asks with 56 on an idle link; the service answers with 57.
    QVERIFY(findMessageCodeInfo(56)->sentToService());
    QVERIFY(findMessageCodeInfo(57)->sentToClients());
}

QTEST_GUILESS_MAIN(tst_MessageCatalogue)
#include "tst_messagecatalogue.moc"
