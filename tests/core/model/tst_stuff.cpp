/*
 * Checks the tree of subdivisions with their brigades and works: lookup by guid and by code,
 * writing and reading as JSON, and property changes by numeric id. Before each test function and
 * each data row, init() builds the same tree with fixture() and cleanup() deletes it, so a test
 * may alter or drop the tree freely. guid() turns small numbers into fixed ids, which lets the
 * data tables name expected objects as constants. The code lookups return a text and report the
 * rest through reference arguments, so those tests check both.
 */
#include "model/jsongraph.h"
#include "model/stuff.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace OXTCore;

namespace {

// Writes n as eight hex digits into the first group: guid(0x20) is
// {00000020-0000-4000-8000-000000000000}. Nothing else varies, so these guids sort in the order of
// n, and the tests on sibling order depend on that.
QUuid guid(int n)
{
    return QUuid(QStringLiteral("{%1-0000-4000-8000-000000000000}").arg(n, 8, 16, QLatin1Char('0')));
}

// Gives a new object a known guid in place of its own. This must happen before the object is
// inserted into a parent, because the parents' maps are keyed by guid.
template <class T>
T *made(int n)
{
    auto *object = new T;
    object->setObjectGuid(guid(n));
    return object;
}

COXTBrigade *brigade(int n, const QString &code, const QString &name)
{
    COXTBrigade *b = made<COXTBrigade>(n);
    b->setCode(code);
    b->setName(name);
    return b;
}

COXTWork *work(int n, const QString &code, const QString &name)
{
    COXTWork *w = made<COXTWork>(n);
    w->setCode(code);
    w->setName(name);
    return w;
}

// Top (1) holds A (0x20) and B (0x30); A holds A1 (0x21); B holds B1 (0x31).
//   Top:  brigade "7" "Top seven"; work "w1" "Top drilling"
//   A:    brigade "12" "Alpha"; work "w1" "Alpha drilling"
//   A1:   brigade "  13 " "  Deep  "; brigade "15" ""
//   B:    brigade "12" "Beta"; brigade "14" "Beta fourteen"; work "w2" "Beta repair"
//   B1:   brigade "16" "Beta one"
COXTStuffHolder *fixture()
{
    // The numbers are kept apart by kind: subdivisions up to 0x31, brigades from 0x101, works from
    // 0x201, the holder 0x900. Don't use 0x99 or 0xdead for a new object, as the tests take them
    // for guids that match nothing.
    auto *holder = made<COXTStuffHolder>(0x900);
    COXTSubdivision *top = made<COXTSubdivision>(1);
    top->setName("Top");
    top->insertBrigade(brigade(0x101, "7", "Top seven"));
    top->insertWork(work(0x201, "w1", "Top drilling"));

    // Only Top gets a name; the tests reach the other subdivisions by guid.
    COXTSubdivision *a = made<COXTSubdivision>(0x20);
    a->insertBrigade(brigade(0x120, "12", "Alpha"));
    a->insertWork(work(0x220, "w1", "Alpha drilling"));
    COXTSubdivision *a1 = made<COXTSubdivision>(0x21);
    // The blanks are deliberate: a search for "13 " must match this code and return the name as
    // "Deep".
    a1->insertBrigade(brigade(0x121, "  13 ", "  Deep  "));
    // An empty name lets a test tell "found, but nameless" from "not found".
    a1->insertBrigade(brigade(0x122, "15", ""));
    a->insertSubdivision(a1);

    COXTSubdivision *b = made<COXTSubdivision>(0x30);
    b->insertBrigade(brigade(0x130, "12", "Beta"));
    b->insertBrigade(brigade(0x131, "14", "Beta fourteen"));
    b->insertWork(work(0x230, "w2", "Beta repair"));
    COXTSubdivision *b1 = made<COXTSubdivision>(0x31);
    b1->insertBrigade(brigade(0x132, "16", "Beta one"));
    b->insertSubdivision(b1);

    // B goes in before A on purpose. The expected results put A first, so they hold only if
    // siblings are visited by guid (0x20 before 0x30) and not by insertion.
    top->insertSubdivision(b);
    top->insertSubdivision(a);
    holder->insertSubdivision(top);
    return holder;
}

} // namespace

class tst_Stuff : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_holder.reset(fixture()); }
    void cleanup() { m_holder.reset(); }

    void defaultHolder();
    void findSubdivision_data();
    void findSubdivision();
    void findTopSubdivision();
    void allSubdivisionsPreOrder();
    void brigadeNameByCode_data();
    void brigadeNameByCode();
    void ownWorkNameByCode_data();
    void ownWorkNameByCode();
    void workNameByCode_data();
    void workNameByCode();
    void roundTrip();
    void changeRecords_data();
    void changeRecords();

private:
    // The pointer is borrowed from m_holder and dangles once the holder is reset; it is null if
    // the guid is not in the map.
    COXTSubdivision *top() const { return m_holder->subdivisions().value(guid(1)); }
    QScopedPointer<COXTStuffHolder> m_holder;
};

void tst_Stuff::defaultHolder()
{
    QScopedPointer<COXTStuffHolder> holder(COXTStuffHolder::createDefault());
    QCOMPARE(holder->subdivisions().size(), 1);
    COXTSubdivision *only = holder->subdivisions().first();
    QCOMPARE(only->name(), QStringLiteral("R-7092"));
    // The map key must be the subdivision's own guid, or a lookup by guid would miss it.
    QCOMPARE(holder->subdivisions().firstKey(), only->objectGuid());
    QVERIFY(only->brigades().isEmpty());
    QVERIFY(only->works().isEmpty());
    QVERIFY(only->subdivisions().isEmpty());
}

void tst_Stuff::findSubdivision_data()
{
    QTest::addColumn<QUuid>("wanted");
    // Chooses where the search starts: true asks the holder, false asks Top.
    QTest::addColumn<bool>("fromHolder");
    QTest::addColumn<bool>("found");
    QTest::newRow("holder: top") << guid(1) << true << true;
    QTest::newRow("holder: deep") << guid(0x31) << true << true;
    QTest::newRow("holder: unknown") << guid(0x99) << true << false;
    // A subdivision searches only what lies below it, so Top does not find itself, while the
    // holder does find Top in the first row.
    QTest::newRow("top: own guid is no candidate") << guid(1) << false << false;
    QTest::newRow("top: child") << guid(0x20) << false << true;
    QTest::newRow("top: grandchild") << guid(0x21) << false << true;
    QTest::newRow("top: null") << QUuid() << false << false;
}

void tst_Stuff::findSubdivision()
{
    QFETCH(QUuid, wanted);
    QFETCH(bool, fromHolder);
    QFETCH(bool, found);
    COXTSubdivision *result = fromHolder ? m_holder->findSubdivision(wanted) : top()->findSubdivision(wanted);
    QCOMPARE(result != nullptr, found);
    if (found)
        QCOMPARE(result->objectGuid(), wanted);
}

void tst_Stuff::findTopSubdivision()
{
    QCOMPARE(m_holder->findTopSubdivision(guid(1)), top());
    // 0x31 is B1, two levels down. The answer is the ancestor directly under the holder, not the
    // parent B.
    QCOMPARE(m_holder->findTopSubdivision(guid(0x31)), top());
    QVERIFY(!m_holder->findTopSubdivision(guid(0x99)));
}

void tst_Stuff::allSubdivisionsPreOrder()
{
    QList<QUuid> order;
    for (COXTSubdivision *s : top()->allSubdivisions())
        order.append(s->objectGuid());
    // Each subdivision comes before its own children and siblings go by guid, giving A, A1, B, B1.
    // Top, where the walk starts, is not in the list.
    QCOMPARE(order, (QList<QUuid>{guid(0x20), guid(0x21), guid(0x30), guid(0x31)}));
    QVERIFY(top()->findSubdivision(guid(0x31))->allSubdivisions().isEmpty());
}

void tst_Stuff::brigadeNameByCode_data()
{
    // The first two columns are the input; the other four are the returned text, the found flag,
    // and the guids of the subdivision that holds the brigade and of the brigade itself.
    QTest::addColumn<QUuid>("start");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QUuid>("subdivision");
    QTest::addColumn<QUuid>("brigade");
    QTest::newRow("own brigade first") << guid(1) << "7" << "Top seven" << true << guid(1) << guid(0x101);
    // Both A and B have a brigade "12"; A is searched first because its guid is smaller.
    QTest::newRow("smaller sibling wins") << guid(1) << "12" << "Alpha" << true << guid(0x20) << guid(0x120);
    QTest::newRow("own before children") << guid(0x30) << "12" << "Beta" << true << guid(0x30) << guid(0x130);
    QTest::newRow("in a grandchild") << guid(1) << "16" << "Beta one" << true << guid(0x31) << guid(0x132);
    QTest::newRow("trimmed both sides") << guid(1) << "13 " << "Deep" << true << guid(0x21) << guid(0x121);
    QTest::newRow("empty name") << guid(1) << " 15" << "" << true << guid(0x21) << guid(0x122);
    // A miss returns the code in angle brackets and null guids. The next row shows that the
    // brackets hold the code as it was passed, although matching trims it.
    QTest::newRow("no match") << guid(1) << "99" << "<99>" << false << QUuid() << QUuid();
    QTest::newRow("no match keeps blanks") << guid(1) << " 99 " << "< 99 >" << false << QUuid() << QUuid();
    QTest::newRow("case-sensitive") << guid(0x21) << "W" << "<W>" << false << QUuid() << QUuid();
    // Brigade 13 belongs to A1 under A. Starting from B the search goes only downwards, so it
    // can't reach that branch.
    QTest::newRow("not above the start") << guid(0x30) << "13" << "<13>" << false << QUuid() << QUuid();
}

void tst_Stuff::brigadeNameByCode()
{
    QFETCH(QUuid, start);
    QFETCH(QString, code);
    QFETCH(QString, text);
    QFETCH(bool, found);
    QFETCH(QUuid, subdivision);
    QFETCH(QUuid, brigade);
    const COXTSubdivision *from = m_holder->findSubdivision(start);
    QVERIFY(from);
    // The output arguments start with wrong values, the opposite flag and a guid no row expects,
    // so a method that leaves one of them unwritten fails the comparison, on a miss too.
    bool isFound = !found;
    QUuid subdivisionGuid = guid(0xdead);
    QUuid brigadeGuid = guid(0xdead);
    QCOMPARE(from->brigadeNameByCode(code, isFound, subdivisionGuid, brigadeGuid), text);
    QCOMPARE(isFound, found);
    QCOMPARE(subdivisionGuid, subdivision);
    QCOMPARE(brigadeGuid, brigade);
}

void tst_Stuff::ownWorkNameByCode_data()
{
    QTest::addColumn<QUuid>("in");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QUuid>("work");
    QTest::newRow("own work") << guid(1) << " w1 " << "Top drilling" << true << guid(0x201);
    // w2 exists, but in B. Asked of Top it is a miss, because this lookup stays within the
    // subdivision's own works.
    QTest::newRow("children not searched") << guid(1) << "w2" << "<w2>" << false << QUuid();
    QTest::newRow("in B") << guid(0x30) << "w2" << "Beta repair" << true << guid(0x230);
}

void tst_Stuff::ownWorkNameByCode()
{
    QFETCH(QUuid, in);
    QFETCH(QString, code);
    QFETCH(QString, text);
    QFETCH(bool, found);
    QFETCH(QUuid, work);
    bool isFound = !found;
    QUuid workGuid = guid(0xdead);
    // Rows must name a subdivision of the fixture, since the result of the lookup is used
    // directly.
    QCOMPARE(m_holder->findSubdivision(in)->ownWorkNameByCode(code, isFound, workGuid), text);
    QCOMPARE(isFound, found);
    QCOMPARE(workGuid, work);
}

void tst_Stuff::workNameByCode_data()
{
    QTest::addColumn<QUuid>("subdivision");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QUuid>("work");
    QTest::newRow("this subdivision") << guid(1) << "w1" << "Top drilling" << true << guid(0x201);
    // Top and A both have a work "w1". The call is made on Top, so getting "Alpha drilling" shows
    // that the guid argument decides whose works are read.
    QTest::newRow("a descendant") << guid(0x20) << "w1" << "Alpha drilling" << true << guid(0x220);
    // A1 has no works, and the lookup does not fall back to the "w1" of its parent A or of Top.
    QTest::newRow("descendant lacks it") << guid(0x21) << "w1" << "<w1>" << false << QUuid();
    QTest::newRow("null subdivision") << QUuid() << "w1" << "<w1>" << false << QUuid();
    QTest::newRow("unknown subdivision") << guid(0x99) << "w1" << "<w1>" << false << QUuid();
}

void tst_Stuff::workNameByCode()
{
    QFETCH(QUuid, subdivision);
    QFETCH(QString, code);
    QFETCH(QString, text);
    QFETCH(bool, found);
    QFETCH(QUuid, work);
    bool isFound = !found;
    QUuid workGuid = guid(0xdead);
    QCOMPARE(top()->workNameByCode(code, subdivision, isFound, workGuid), text);
    QCOMPARE(isFound, found);
    QCOMPARE(workGuid, work);
}

void tst_Stuff::roundTrip()
{
    // The largest 32-bit unsigned value, which would not survive a detour through a signed 32-bit
    // integer. B has a single work, so first() is w2.
    top()->findSubdivision(guid(0x30))->works().first()->setStandartTime(4294967295u);
    const QByteArray json = objectToJsonIndented(m_holder.data());
    // The original tree is deleted before reading, so everything checked below can come only from
    // the JSON text. cleanup() then finds an empty pointer, which is harmless.
    m_holder.reset();

    QScopedPointer<COXTStuffHolder> back(objectFromJsonAs<COXTStuffHolder>(json, ReadCallAfterDeserialize));
    QVERIFY(back);
    COXTSubdivision *readTop = back->subdivisions().value(guid(1));
    QVERIFY(readTop);
    QCOMPARE(readTop->name(), QStringLiteral("Top"));
    // Four are A, A1, B and B1, as Top does not count itself.
    QCOMPARE(readTop->allSubdivisions().size(), 4);
    COXTSubdivision *b = back->findSubdivision(guid(0x30));
    QCOMPARE(b->brigades().size(), 2);
    QCOMPARE(b->brigades().value(guid(0x131))->name(), QStringLiteral("Beta fourteen"));
    QCOMPARE(b->works().value(guid(0x230))->standartTime(), 4294967295u);
    QCOMPARE(b->works().value(guid(0x230))->code(), QStringLiteral("w2"));

    // The map is written as [{"Key": GUID text, "Value": reference}].
    const QJsonArray document = QJsonDocument::fromJson(json).array();
    // The document is a flat array of objects, and the root is expected as its last entry.
    const QJsonObject rootEntry = document.last().toObject();
    QCOMPARE(rootEntry.value("ClassName"), QJsonValue("COXTStuffHolder"));
    QCOMPARE(rootEntry.value("Subdivisions").toArray().first().toObject(),
             (QJsonObject{{"Key", guid(1).toString()}, {"Value", guid(1).toString()}}));
}

void tst_Stuff::changeRecords_data()
{
    QTest::addColumn<int>("classId");
    QTest::addColumn<int>("propertyId");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("applied");
    QTest::newRow("brigade name") << 13 << 24 << QVariant("N") << true;
    QTest::newRow("brigade code") << 13 << 28 << QVariant("C") << true;
    QTest::newRow("brigade number") << 13 << 32 << QVariant("9") << true;
    QTest::newRow("work standard time") << 14 << 32 << QVariant(90u) << true;
    // The standard time is unsigned, so a negative number must be refused and not wrapped to a
    // large one.
    QTest::newRow("work negative time") << 14 << 32 << QVariant(-5) << false;
    QTest::newRow("subdivision name") << 15 << 36 << QVariant("S") << true;
    // The maps of child objects can't be replaced through a change record, neither here nor on the
    // holder in the next row.
    QTest::newRow("subdivision map") << 15 << 24 << QVariant("S") << false;
    QTest::newRow("holder map") << 16 << 24 << QVariant("S") << false;
}

void tst_Stuff::changeRecords()
{
    QFETCH(int, classId);
    QFETCH(int, propertyId);
    QFETCH(QVariant, value);
    QFETCH(bool, applied);
    QScopedPointer<COXTObject> object(findClassInfo(classId)->factory());
    QVariant oldValue;
    object->changeProperty(propertyId, value, oldValue);
    // Whether the change was applied is read from oldValue: it stays invalid on a refusal and
    // receives the previous value otherwise. Even an empty string makes a valid QVariant, so an
    // empty previous name still counts as applied.
    QCOMPARE(oldValue.isValid(), applied);
    // Class id 14 is COXTWork, which the unchecked cast relies on. A new row for 14 that is
    // applied must use 90, or this comparison fails.
    if (classId == 14 && applied)
        QCOMPARE(static_cast<COXTWork *>(object.data())->standartTime(), 90u);
}

QTEST_GUILESS_MAIN(tst_Stuff)
#include "tst_stuff.moc"
