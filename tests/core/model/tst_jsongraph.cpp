/*
 * Checks how graphs of objects become JSON and come back: the form of an entry, owned and shared
 * references, damaged documents, and the snapshot that copies a graph to be written later. Most
 * tests build a few TNode objects, or entries by hand, read them back and compare. Another group
 * holds the direct text writer and reader against Qt's own JSON document, byte for byte. The test
 * classes are registered once before all tests, and several tests compare the object registry's
 * count before and after to show that nothing stays alive.
 */
#include "testnode.h"

#include "model/compactjson.h"
#include "model/jsongraph.h"
#include "model/jsontext.h"
#include "model/message.h"
#include "model/objectregistry.h"
#include "model/variantcodec.h"

#include <QDataStream>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <cstring>

#include <functional>

using namespace OXTCore;
using namespace OXTTest;

namespace {

QJsonArray documentOf(const COXTObject *root)
{
    return objectToJsonDocument(root).array();
}

// The GUIDs are compared as values, so their spelling does not matter. An empty object means that
// no entry was found.
QJsonObject entryOf(const QJsonArray &doc, const QUuid &guid)
{
    for (const QJsonValue &v : doc) {
        if (QUuid(v.toObject().value("ObjectGuid").toString()) == guid)
            return v.toObject();
    }
    return QJsonObject();
}

QByteArray text(const QJsonArray &doc)
{
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

// The least an entry needs; the reader leaves missing fields at their defaults, so a test adds
// only the keys it is about. The class is found by ClassID and not by ClassName, so another
// classId gives an entry of an unknown class although the name still says TNode.
QJsonObject nodeEntry(const QUuid &guid, bool root, int classId = TNode::ClassID)
{
    return QJsonObject{{"ClassID", classId},
                       {"ClassName", "TNode"},
                       {"ObjectGuid", guid.toString()},
                       {"RootObject", root}};
}

// The global generator is seeded anew for each run, so a failure may not come back with the same
// bytes.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// The text as the document writer gives it, long values and all.
QByteArray documentText(const COXTObject *root)
{
    return objectToJsonDocument(root).toJson(QJsonDocument::Compact);
}

// What a text reads as through the document reader alone, written back.
QByteArray readThroughDocument(const QByteArray &text)
{
    QScopedPointer<COXTObject> read(objectFromJsonDocument(parseJsonText(text), ReadPlain));
    // A text that cannot be read gives "null" here and in readThroughText(), so the two readers
    // can also be compared where both refuse.
    return read ? documentText(read.data()) : QByteArray("null");
}

QByteArray readThroughText(const QByteArray &text)
{
    QScopedPointer<COXTObject> read(objectFromJson(text, ReadPlain));
    return read ? documentText(read.data()) : QByteArray("null");
}

using Build = std::function<COXTObject *()>;

// A byte array as a variant streams it.
QByteArray streamedByteArray(const QByteArray &bytes)
{
    QByteArray stream;
    QDataStream out(&stream, QIODevice::WriteOnly);
    // The layout QDataStream writes depends on its version, so it has to be the one the variant
    // codec uses.
    out.setVersion(kVariantStreamVersion);
    out << QVariant(bytes);
    return stream;
}

// The parameters keep the order of the list and are numbered from 0. The caller owns the message.
COXTObject *messageWith(const QVariantList &parameters)
{
    auto *message = new COXTMessage(42, 1);
    for (const QVariant &parameter : parameters)
        message->appendParameter(parameter);
    return message;
}

// A message of code 5 whose one parameter is the given JSON text.
QByteArray parameterText(const QByteArray &valueText)
{
    // The text ends right after the key "Value", so valueText has to bring the colon itself. It
    // may also close the value and add further keys, since only the end of the pair and of the
    // document follows.
    return QByteArray(R"([{"ClassID":2,"ClassName":"COXTMessage","MessageType":5,)"
                      R"("ObjectGuid":"{5a0c9e3b-8f21-4d67-b4a0-1e9d2c7f6a58}","Objects":[],"Operation":1,)"
                      R"("Parameters":[{"Key":0,"Value")")
        + valueText + R"(}],"RootObject":true}])";
}

// A class that writes a key of its base class again, and one field written
// by hand into the entry: a nested object, an array and a text that needs
// its escapes.
class TShadow : public TNode
{
    // Class 203 on top of class 201, which is TNode's, so an entry has the base's fields as well
    // as the ones added here.
    OXT_OBJECT(TShadow, 203, 201)

public:
    QString shadowName;
};

void TShadow::createClassInfo()
{
    SClassInfo *info = newClassInfo<TShadow>("TShadow");
    // TNode writes a Name too, so one entry gets the key twice. The direct writer has to settle
    // that as QJsonObject does: the value inserted last stays.
    addProperty(info, "Name", 24, &TShadow::shadowName, EChange::Yes);
    auto *byHand = new SPropertyInfo;
    byHand->name = QStringLiteral("ByHand");
    byHand->propertyId = 28;
    // This writer fills the entry with plain JSON values and no typed field, so the direct text
    // writer has to handle whatever stands in it: nesting, null, a key that needs an escape and a
    // minus zero.
    byHand->writer = [](SJsonWriteContext &, QJsonObject &entry, const COXTObject *object) {
        const auto *shadow = static_cast<const TShadow *>(object);
        entry.insert(QStringLiteral("ByHand"),
                     QJsonObject{{QStringLiteral("z"), QJsonArray{1.5, QJsonValue::Null, true, shadow->shadowName}},
                                 {QStringLiteral("a\"b"), QJsonObject()},
                                 {QStringLiteral("\u00e9"), -0.0}});
        // The same property adds a second key, one that sorts before "ByHand". The text therefore
        // cannot simply follow the order in which the properties are written.
        entry.insert(QStringLiteral("Aaa"), QJsonArray());
    };
    // The tests only write this field; reading passes over it.
    byHand->reader = [](SJsonReadContext &, const QJsonObject &, COXTObject *) {};
    info->addProperty(byHand);
    registerClassInfo(info);
}

// Texts no writer escapes the same by accident: every control character,
// quotes and backslashes, the edges of each UTF-8 length, characters beyond
// the basic plane, and halves of surrogate pairs alone or the wrong way round.
QStringList awkwardTexts()
{
    QString controls;
    for (ushort c = 0; c < 0x20; ++c)
        controls.append(QChar(c));
    // Together the two halves make one character, U+1F600. Alone or swapped they are no valid
    // UTF-16, but a QString holds them all the same, so the writer has to put out something for
    // them.
    const ushort high = 0xD83D;
    const ushort low = 0xDE00;
    // JSON requires an escape for the controls, the quote and the backslash, but leaves the slash
    // and 0x7f free, so two correct writers could differ on those.
    return {controls + QStringLiteral("\"\\/\x7f"),
            QStringLiteral("\u0080\u07ff\u0800\uffff\ufffe\ufeff"),
            QString::fromUtf8("Скважина «12» — 3½ ° ∑ 漢字 🛢️"),
            QString(QChar(high)),
            QString(QChar(low)) + QStringLiteral("x"),
            QString(QChar(low)) + QChar(high),
            QStringLiteral("a") + QChar(high) + QChar(high) + QChar(low),
            QString(),
            QStringLiteral("   "),
            QString(3000, QChar(0x2028))};
}

// Each unit is drawn on its own from all 65536 values. 2048 of them are surrogates, about one in
// 32, so halves without a partner are common.
QString randomUnits(int size)
{
    QString text(size, Qt::Uninitialized);
    for (QChar &unit : text)
        unit = QChar(ushort(QRandomGenerator::global()->bounded(0x10000)));
    return text;
}

// The kind is taken modulo 4, so a caller that passes a running index gets the four sorts of
// number in turn.
double randomDouble(int kind)
{
    QRandomGenerator *random = QRandomGenerator::global();
    switch (kind % 4) {
    case 0: {
        // Any bits: NaNs, infinities and denormals among them.
        const quint64 bits = random->generate64();
        double value = 0;
        // Copying the bytes is the defined way to read the bits as a double; a cast of the pointer
        // would break the aliasing rules.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case 1:
        // The shift by 0 to 63 bits spreads the whole numbers over all magnitudes. Without it
        // nearly all of them would have 18 or 19 digits.
        return double(qint64(random->generate64()) >> random->bounded(64));
    case 2:
        // The power runs from -30 to 29, so small fractions and large numbers both occur.
        return random->generateDouble() * std::pow(10.0, int(random->bounded(60)) - 30);
    default:
        // Numbers up to 10000 with at most three decimals: 0.1234567891 becomes 1234567.891, is
        // rounded to 1234568 and ends as 1234.568.
        return std::round(random->generateDouble() * 1e7) / 1000.0;
    }
}

// The text Qt's compact document gives a value, the brackets of the array
// that holds it taken off.
QByteArray qtValueText(const QJsonValue &value)
{
    // A document holds an array or an object at its top, so the value travels in an array of one.
    // "[0.5]" without its first and last byte is "0.5".
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

QByteArray writtenNumber(double value)
{
    QByteArray text;
    appendJsonNumber(text, value);
    return text;
}

QByteArray writtenString(const QString &value)
{
    QByteArray text;
    appendJsonString(text, value);
    return text;
}

// Where two texts part, with the bytes about it in hex.
QString firstDifference(const QByteArray &written, const QByteArray &expected)
{
    // If one text is the beginning of the other, the loop ends at the shorter length, and that is
    // the position reported. The excerpts start 40 bytes before it, or at 0 near the beginning,
    // and are up to 80 bytes long.
    int at = 0;
    while (at < written.size() && at < expected.size() && written.at(at) == expected.at(at))
        ++at;
    return QStringLiteral("they differ from byte %1: %2 / %3")
        .arg(at)
        .arg(QString::fromLatin1(written.mid(qMax(0, at - 40), 80).toHex()),
             QString::fromLatin1(expected.mid(qMax(0, at - 40), 80).toHex()));
}

} // namespace

// Lets a builder stand in a column of test data. A row then holds the recipe and not an object, so
// each test makes and frees its own graph.
Q_DECLARE_METATYPE(Build)

class tst_JsonGraph : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Has to come before any writing or reading: an object of an unregistered class gives an
        // empty document, as unknownClasses() shows.
        registerTestClasses();
        TShadow::createClassInfo();
    }
    // The list is shared by all tests and filled while objects are read, so calls from an earlier
    // test would otherwise stand in it.
    void init() { afterDeserializeOrder().clear(); }

    void valuesRoundTrip();
    void base64Forms();
    void base64RefusesOutsideAlphabet();
    void entryShape();
    void integersTravelAsSigned32_data();
    void integersTravelAsSigned32();
    void unsigned64AsDecimalText_data();
    void unsigned64AsDecimalText();
    void wrongJsonTypeLeavesDefault_data();
    void wrongJsonTypeLeavesDefault();
    void sharedObjectWrittenOnce();
    void cycleReadsBackAsCycle();
    void rootNotLast();
    void duplicateGuidUsesFirst();
    void unknownClasses();
    void afterDeserializeOrderAndFlags();
    void ownedObjectHasOneOwner();
    void wrongClassInTypedField();
    void deepChainDoesNotOverflow();
    void notADocument_data();
    void notADocument();
    void listsAndMaps();
    void repeatedObjectKeyKeepsFirst();
    void unresolvedMapReferencesLeftOut_data();
    void unresolvedMapReferencesLeftOut();
    void failedReadFreesSharedObjects();
    void copyOfLiveObjectStaysUnregistered();
    void messageParameterWeb();
    void graphWalkVisitsEachObjectOnce();
    void snapshotWritesTheSameDocument();
    void snapshotKeepsTheValuesOfItsTime();
    void snapshotCopiesEachObjectOnce_data();
    void snapshotCopiesEachObjectOnce();
    void snapshotPutsAPropertyAside();
    void longBytesWrittenAsBefore_data();
    void longBytesWrittenAsBefore();
    void longTextsReadAsBefore_data();
    void longTextsReadAsBefore();
    void messageAboveTheFileBoundReads();
    void compactTextIsTheDocumentsText_data();
    void compactTextIsTheDocumentsText();
    void numbersAreWrittenAsTheDocumentWritesThem_data();
    void numbersAreWrittenAsTheDocumentWritesThem();
    void manyNumbersAreWrittenAsTheDocumentWritesThem();
    void stringsAreWrittenAsTheDocumentWritesThem_data();
    void stringsAreWrittenAsTheDocumentWritesThem();
    void entryKeysStandAsTheDocumentOrdersThem();
};

void tst_JsonGraph::valuesRoundTrip()
{
    TNode node;
    node.name = QStringLiteral("Скважина 12");
    node.u32 = 7;
    // The largest 64-bit value. A JSON number read as a double holds whole numbers exactly only up
    // to 2^53, so this one comes back unharmed only because it travels as text.
    node.u64 = 18446744073709551615ull;
    node.s16 = -300;
    node.u8 = 250;
    node.real = 0.1;
    node.flag = true;
    node.id = QUuid::createUuid();
    node.date = QDate(2024, 3, 15);
    node.stamp = QDateTime(QDate(2024, 3, 15), QTime(12, 0, 5));
    node.colour = QColor("#12ab34");
    node.point = QPoint(-3, 4);
    node.pointF = QPointF(1.5, -2.25);
    // The length is given because the first byte is zero, where the constructor would otherwise
    // stop.
    node.bytes = QByteArray("\x00\x01\xff", 3);
    node.variant = QVariant(QStringList{"a", "b"});
    node.access = {{10, true}, {11, false}};
    node.texts = {"x", "y"};

    QScopedPointer<TNode> back(objectFromJsonAs<TNode>(objectToJson(&node), ReadPlain));
    QVERIFY(back);
    QCOMPARE(back->objectGuid(), node.objectGuid());
    QCOMPARE(back->name, node.name);
    QCOMPARE(back->u32, node.u32);
    QCOMPARE(back->u64, node.u64);
    QCOMPARE(back->s16, node.s16);
    QCOMPARE(back->u8, node.u8);
    QCOMPARE(back->real, node.real);
    QCOMPARE(back->flag, node.flag);
    QCOMPARE(back->id, node.id);
    QCOMPARE(back->date, node.date);
    QCOMPARE(back->stamp, node.stamp);
    QCOMPARE(back->colour, node.colour);
    QCOMPARE(back->point, node.point);
    QCOMPARE(back->pointF, node.pointF);
    QCOMPARE(back->bytes, node.bytes);
    QCOMPARE(back->variant, node.variant);
    QCOMPARE(back->access, node.access);
    QCOMPARE(back->texts, node.texts);
    // The copy shares the live node's GUID, so only the live one holds the registry entry.
    QVERIFY(!back->isRegistered());
}

void tst_JsonGraph::entryShape()
{
    TNode root;
    root.child = new TNode;
    root.children = {new TNode};
    const QJsonArray doc = documentOf(&root);
    QCOMPARE(doc.size(), 3);
    // Post-order: the root entry is the last element.
    const QJsonObject last = doc.last().toObject();
    QCOMPARE(QUuid(last.value("ObjectGuid").toString()), root.objectGuid());
    QCOMPARE(last.value("RootObject").toBool(), true);
    QCOMPARE(last.value("ClassID").toInt(), 201);
    QCOMPARE(last.value("ClassName").toString(), QStringLiteral("TNode"));
    QCOMPARE(last.value("Child").toString(), root.child->objectGuid().toString());
    // A null reference is written as the null GUID and not left out.
    QCOMPARE(last.value("Link").toString(), QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    QVERIFY(!last.contains("ParameterWeb"));
    QCOMPARE(entryOf(doc, root.child->objectGuid()).value("RootObject").toBool(), false);
    // A list is an array of pairs with the index as Key, the same shape a map has.
    const QJsonArray children = last.value("Children").toArray();
    QCOMPARE(children.size(), 1);
    QCOMPARE(children.at(0).toObject().value("Key").toInt(), 0);
    // GUIDs in braced lower-case form.
    QCOMPARE(last.value("ObjectGuid").toString(), last.value("ObjectGuid").toString().toLower());
    QVERIFY(last.value("ObjectGuid").toString().startsWith('{'));
}

void tst_JsonGraph::integersTravelAsSigned32_data()
{
    QTest::addColumn<quint32>("value");
    QTest::addColumn<double>("json");
    // The number in the JSON is the same 32 bits read as a signed integer: from 2147483648 on,
    // 2^32 is taken off, so 4294967295 becomes -1. Reading has to turn it back, which the test
    // checks with the same rows.
    QTest::newRow("max unsigned") << 4294967295u << -1.0;
    QTest::newRow("above int max") << 2147483648u << -2147483648.0;
    QTest::newRow("int max") << 2147483647u << 2147483647.0;
    QTest::newRow("zero") << 0u << 0.0;
}

void tst_JsonGraph::integersTravelAsSigned32()
{
    QFETCH(quint32, value);
    QFETCH(double, json);
    TNode node;
    node.u32 = value;
    const QJsonArray doc = documentOf(&node);
    QCOMPARE(doc.last().toObject().value("U32").toDouble(), json);
    QScopedPointer<TNode> back(objectFromJsonAs<TNode>(text(doc), ReadPlain));
    QCOMPARE(back->u32, value);
}

void tst_JsonGraph::unsigned64AsDecimalText_data()
{
    QTest::addColumn<QJsonValue>("json");
    QTest::addColumn<quint64>("expected");
    QTest::newRow("digits") << QJsonValue("12") << quint64(12);
    QTest::newRow("max") << QJsonValue("18446744073709551615") << quint64(18446744073709551615ull);
    // The whole text has to be a number: "12x" gives 0 and not the 12 it begins with.
    QTest::newRow("not a number") << QJsonValue("12x") << quint64(0);
    QTest::newRow("a number, not text, leaves the default") << QJsonValue(12) << quint64(0);
}

void tst_JsonGraph::unsigned64AsDecimalText()
{
    QFETCH(QJsonValue, json);
    QFETCH(quint64, expected);
    TNode node;
    // The value written is 99, so a 0 read back is the reader's doing and not a remnant of the
    // original.
    node.u64 = 99;
    QJsonArray doc = documentOf(&node);
    QCOMPARE(doc.last().toObject().value("U64").toString(), QStringLiteral("99"));
    QJsonObject entry = doc.last().toObject();
    entry.insert("U64", json);
    // An array hands out its elements as copies, so the changed entry has to be put back;
    // otherwise the old one would be read.
    doc[doc.size() - 1] = entry;
    QScopedPointer<TNode> back(objectFromJsonAs<TNode>(text(doc), ReadPlain));
    QCOMPARE(back->u64, expected);
}

void tst_JsonGraph::wrongJsonTypeLeavesDefault_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("json");
    QTest::newRow("text as number") << "Name" << QJsonValue(5);
    QTest::newRow("number as text") << "U32" << QJsonValue("5");
    QTest::newRow("bool as number") << "Flag" << QJsonValue(1);
    // Half a point must leave the whole default and not set X alone.
    QTest::newRow("point without Y") << "Point" << QJsonValue(QJsonObject{{"X", 1}});
    QTest::newRow("list as object") << "Texts" << QJsonValue(QJsonObject{});
    QTest::newRow("map as text") << "Access" << QJsonValue("x");
    QTest::newRow("reference as number") << "Child" << QJsonValue(3);
}

void tst_JsonGraph::wrongJsonTypeLeavesDefault()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, json);
    // The expected values come from a fresh node, so the test does not depend on what TNode's
    // defaults are. Every row checks the other fields as well, and the entry itself has to be read
    // despite its one bad value.
    TNode defaults;
    QJsonObject entry = nodeEntry(QUuid::createUuid(), true);
    entry.insert(key, json);
    QScopedPointer<TNode> back(objectFromJsonAs<TNode>(text(QJsonArray{entry}), ReadPlain));
    QVERIFY(back);
    QCOMPARE(back->name, defaults.name);
    QCOMPARE(back->u32, defaults.u32);
    QCOMPARE(back->flag, defaults.flag);
    QCOMPARE(back->point, defaults.point);
    QVERIFY(back->texts.isEmpty());
    QVERIFY(back->access.isEmpty());
    QVERIFY(!back->child);
}

void tst_JsonGraph::sharedObjectWrittenOnce()
{
    TNode root;
    root.child = new TNode;
    root.link = root.child;
    root.link2 = root.child;
    const QJsonArray doc = documentOf(&root);
    // Three references lead to the child, but it gets one entry and the references name it by
    // GUID.
    QCOMPARE(doc.size(), 2);
    QScopedPointer<TNode> back(objectFromJsonAs<TNode>(text(doc), ReadPlain));
    QVERIFY(back->child);
    QCOMPARE(back->link, back->child);
    QCOMPARE(back->link2, back->child);
}

void tst_JsonGraph::cycleReadsBackAsCycle()
{
    TNode root;
    root.child = new TNode;
    // The child refers back to an object that is still being written. The writer has to stop
    // there, or it would never end, and the reader has to give the same root object and not a
    // second one.
    root.child->link = &root;
    root.link = root.child;
    const QJsonArray doc = documentOf(&root);
    QCOMPARE(doc.size(), 2);
    QScopedPointer<TNode> back(objectFromJsonAs<TNode>(text(doc), ReadPlain));
    QVERIFY(back->child);
    QCOMPARE(back->child->link, back.data());
    QCOMPARE(back->link, back->child);
}

void tst_JsonGraph::rootNotLast()
{
    TNode root;
    root.name = "root";
    root.child = new TNode;
    root.child->name = "child";
    QJsonArray doc = documentOf(&root);
    QJsonArray reordered;
    // The writer puts the root last, but the reader must not count on that: it finds the root by
    // its RootObject mark and resolves a reference to an entry that comes later.
    reordered.append(doc.last());
    reordered.append(doc.first());
    QScopedPointer<TNode> back(objectFromJsonAs<TNode>(text(reordered), ReadPlain));
    QCOMPARE(back->name, QStringLiteral("root"));
    QVERIFY(back->child);
    QCOMPARE(back->child->name, QStringLiteral("child"));
}

void tst_JsonGraph::duplicateGuidUsesFirst()
{
    const QUuid rootGuid = QUuid::createUuid();
    const QUuid childGuid = QUuid::createUuid();
    QJsonObject first = nodeEntry(childGuid, false);
    first.insert("Name", "first");
    QJsonObject second = nodeEntry(childGuid, false);
    second.insert("Name", "second");
    QJsonObject root = nodeEntry(rootGuid, true);
    root.insert("Child", childGuid.toString());
    QScopedPointer<TNode> back(objectFromJsonAs<TNode>(text(QJsonArray{first, second, root}), ReadPlain));
    QVERIFY(back->child);
    QCOMPARE(back->child->name, QStringLiteral("first"));
}

void tst_JsonGraph::unknownClasses()
{
    const QUuid rootGuid = QUuid::createUuid();
    const QUuid unknown = QUuid::createUuid();
    const QUuid good = QUuid::createUuid();
    QJsonObject root = nodeEntry(rootGuid, true);
    root.insert("Child", unknown.toString());
    root.insert("Children", QJsonArray{QJsonObject{{"Key", 0}, {"Value", unknown.toString()}},
                                       QJsonObject{{"Key", 1}, {"Value", good.toString()}},
                                       QJsonObject{{"Key", 2}, {"Value", QUuid::createUuid().toString()}}});
    const QJsonArray doc{nodeEntry(unknown, false, 999), nodeEntry(good, false), root};
    QScopedPointer<TNode> back(objectFromJsonAs<TNode>(text(doc), ReadPlain));
    QVERIFY(back);
    QVERIFY(!back->child);
    // The list keeps its length: the unknown class and the GUID without an entry leave nulls at 0
    // and 2, so the good node stays at its index 1. Maps leave such entries out instead, see
    // unresolvedMapReferencesLeftOut().
    QCOMPARE(back->children.size(), 3);
    QVERIFY(!back->children.at(0));
    QVERIFY(back->children.at(1));
    QVERIFY(!back->children.at(2));

    // A root without a known class reads as null.
    QString error;
    QVERIFY(!objectFromJson(text(QJsonArray{nodeEntry(rootGuid, true, 999)}), ReadPlain, &error));
    QVERIFY(!error.isEmpty());
    // Writing an object of an unregistered class gives an empty document.
    struct TUnregistered : COXTObject {
        int classId() const override { return 998; }
    } unregistered;
    QVERIFY(objectToJsonDocument(&unregistered).isEmpty());
    QVERIFY(objectToJsonDocument(nullptr).isEmpty());
}

void tst_JsonGraph::afterDeserializeOrderAndFlags()
{
    TNode root;
    root.name = "root";
    root.child = new TNode;
    root.child->name = "child";
    root.child->child = new TNode;
    root.child->child->name = "grandchild";
    const QByteArray bytes = objectToJson(&root);

    delete objectFromJson(bytes, ReadPlain);
    QVERIFY(afterDeserializeOrder().isEmpty());

    delete objectFromJson(bytes, ReadCallAfterDeserialize);
    // What an object owns is finished before the object itself, so its own call can rely on its
    // children being complete.
    QCOMPARE(afterDeserializeOrder(), (QStringList{"grandchild", "child", "root"}));
}

void tst_JsonGraph::ownedObjectHasOneOwner()
{
    // A document that names one object as the owned child of two parents,
    // and the root as an owned child of its own child, would free objects
    // twice: the second owning reference reads as null.
    const QUuid rootGuid = QUuid::createUuid();
    const QUuid a = QUuid::createUuid();
    const QUuid shared = QUuid::createUuid();
    // The root owns a, a owns shared, and shared names the root as its child. The root's Child is
    // read before its Children, so a gets the shared node first and the list finds it taken.
    QJsonObject sharedEntry = nodeEntry(shared, false);
    sharedEntry.insert("Child", rootGuid.toString());
    QJsonObject aEntry = nodeEntry(a, false);
    aEntry.insert("Child", shared.toString());
    QJsonObject root = nodeEntry(rootGuid, true);
    root.insert("Child", a.toString());
    root.insert("Children", QJsonArray{QJsonObject{{"Key", 0}, {"Value", shared.toString()}}});
    root.insert("Link", shared.toString());
    const QJsonArray doc{sharedEntry, aEntry, root};
    QScopedPointer<TNode> back(objectFromJsonAs<TNode>(text(doc), ReadPlain));
    QVERIFY(back);
    QVERIFY(back->child);
    QVERIFY(back->child->child);
    QVERIFY(!back->child->child->child);          // the root has its owner already
    QCOMPARE(back->children.size(), 1);
    QVERIFY(!back->children.at(0));                // the shared node has its owner already
    QCOMPARE(back->link, back->child->child);      // a non-owning reference still resolves
}

void tst_JsonGraph::wrongClassInTypedField()
{
    // "Objects" of a message takes any class, but a TLeaf field must not take a
    // plain node: a message whose Objects hold a TNode still decodes, while a
    // node typed as a message root does not become a message.
    TNode node;
    QVERIFY(!COXTMessage::decode(objectToJson(&node)));

    COXTMessage message(7, 10);
    message.appendObject(new TLeaf);
    QScopedPointer<COXTMessage> back(COXTMessage::decode(message.encode()));
    QVERIFY(back);
    QCOMPARE(back->objectCount(), 1);
    QVERIFY(objectCast<TLeaf>(back->object(0)));
}

void tst_JsonGraph::deepChainDoesNotOverflow()
{
    // A chain of references far deeper than any project tree.
    const int depth = 20000;
    QJsonArray doc;
    QList<QUuid> guids;
    for (int i = 0; i <= depth; ++i)
        guids.append(QUuid::createUuid());
    // The entries go from the deepest up to the root, which therefore stands last as in a written
    // document. Each names the next as its Child, so the reader has to go down one level per
    // entry.
    for (int i = depth; i >= 0; --i) {
        QJsonObject entry = nodeEntry(guids[i], i == 0);
        if (i < depth)
            entry.insert("Child", guids[i + 1].toString());
        doc.append(entry);
    }
    // The document is plain JSON so far, with no objects made from it. An equal count after the
    // refused read shows that the part of the chain already built was freed.
    const int before = CObjectRegistry::instance()->count();
    QString error;
    QVERIFY(!objectFromJson(text(doc), ReadPlain, &error));
    QVERIFY(error.contains("deeper"));
    QCOMPARE(CObjectRegistry::instance()->count(), before);

    // A chain of a depth real trees have reads completely.
    QJsonArray shallow;
    const int levels = 50;
    for (int i = levels; i >= 0; --i) {
        QJsonObject entry = nodeEntry(guids[i], i == 0);
        if (i < levels)
            entry.insert("Child", guids[i + 1].toString());
        shallow.append(entry);
    }
    QScopedPointer<TNode> back(objectFromJsonAs<TNode>(text(shallow), ReadPlain));
    int count = 0;
    for (TNode *n = back.data(); n; n = n->child)
        ++count;
    // The 50 references join 51 nodes, the entries 0 to 50.
    QCOMPARE(count, levels + 1);
}

void tst_JsonGraph::notADocument_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not json") << QByteArray("{{{");
    QTest::newRow("an object") << QByteArray("{\"ClassID\":201}");
    QTest::newRow("empty array") << QByteArray("[]");
    // This row and the next two each take away one thing a root needs: the mark, a GUID that is
    // not null, and a class id given as a number.
    QTest::newRow("no root") << QByteArray("[{\"ClassID\":201,\"ObjectGuid\":\"{2b1c6e0a-4d3f-4a8e-9c71-5e0f3d2a9b14}\"}]");
    QTest::newRow("null root guid")
        << QByteArray("[{\"ClassID\":201,\"RootObject\":true,\"ObjectGuid\":\"{00000000-0000-0000-0000-000000000000}\"}]");
    QTest::newRow("class id as text")
        << QByteArray("[{\"ClassID\":\"201\",\"RootObject\":true,\"ObjectGuid\":\"{2b1c6e0a-4d3f-4a8e-9c71-5e0f3d2a9b14}\"}]");
    // Qt would leak the first list; refused before it is read.
    QTest::newRow("a key repeated over a list")
        << QByteArray("[{\"ClassID\":201,\"RootObject\":true,\"ObjectGuid\":\"{2b1c6e0a-4d3f-4a8e-9c71-5e0f3d2a9b14}\","
                      "\"Children\":[],\"Children\":[]}]");
}

void tst_JsonGraph::notADocument()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!objectFromJson(bytes, ReadCallAfterDeserialize));
}

void tst_JsonGraph::listsAndMaps()
{
    TNode root;
    for (int i = 0; i < 3; ++i) {
        auto *n = new TNode;
        n->name = QString::number(i);
        root.byGuid.insert(n->objectGuid(), n);
        auto *c = new TNode;
        c->name = QString::number(i);
        root.children.append(c);
    }
    QJsonArray doc = documentOf(&root);
    // Map entries come in ascending key order.
    const QJsonArray map = doc.last().toObject().value("ByGuid").toArray();
    QCOMPARE(map.size(), 3);
    // The keys are compared as GUIDs, since that is the order the map keeps.
    QVERIFY(QUuid(map.at(0).toObject().value("Key").toString()) < QUuid(map.at(1).toObject().value("Key").toString()));

    QScopedPointer<TNode> back(objectFromJsonAs<TNode>(text(doc), ReadPlain));
    QCOMPARE(back->byGuid.size(), 3);
    for (auto it = back->byGuid.constBegin(); it != back->byGuid.constEnd(); ++it)
        QCOMPARE(it.value()->objectGuid(), it.key());
    QCOMPARE(back->children.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(back->children.at(i)->name, QString::number(i));

    // Elements without Key or Value are skipped; a repeated map key replaces the earlier value.
    QJsonObject entry = doc.last().toObject();
    entry.insert("Access", QJsonArray{QJsonObject{{"Key", 10}, {"Value", true}}, QJsonObject{{"Key", 10}, {"Value", false}},
                                      QJsonObject{{"Value", true}}});
    // Only the first element is whole. Its Key 5 gives no position: the text ends up at index 0,
    // as list elements are taken in the order of the array.
    entry.insert("Texts", QJsonArray{QJsonObject{{"Key", 5}, {"Value", "a"}}, QJsonObject{{"Key", 0}}, 7});
    doc[doc.size() - 1] = entry;
    QScopedPointer<TNode> edited(objectFromJsonAs<TNode>(text(doc), ReadPlain));
    QCOMPARE(edited->access, (QMap<int, bool>{{10, false}}));
    QCOMPARE(edited->texts, QList<QString>{"a"});
}

// Two map keys that read as one GUID (neither is a GUID): the first object
// stays, the second is never made. Dropping either would leave an object the
// reader made with no owner, or free one the second refers to.
void tst_JsonGraph::repeatedObjectKeyKeepsFirst()
{
    const QUuid rootGuid = QUuid::createUuid(), first = QUuid::createUuid(), second = QUuid::createUuid();
    QJsonObject root = nodeEntry(rootGuid, true);
    // Neither text can be read as a GUID, and QUuid makes a null GUID of both, so the two pairs
    // meet at one key of the map.
    root.insert("ByGuid", QJsonArray{QJsonObject{{"Key", "not a guid"}, {"Value", first.toString()}},
                                     QJsonObject{{"Key", "nor this"}, {"Value", second.toString()}}});
    QJsonObject firstEntry = nodeEntry(first, false);
    firstEntry.insert("Name", "first");
    QJsonObject secondEntry = nodeEntry(second, false);
    secondEntry.insert("Link", first.toString());
    const QJsonArray doc{root, firstEntry, secondEntry};
    const int before = CObjectRegistry::instance()->count();
    {
        // The block ends the graph's life before the registry's count is compared with the earlier
        // one.
        QScopedPointer<TNode> back(objectFromJsonAs<TNode>(text(doc), ReadPlain));
        QVERIFY(back);
        QCOMPARE(back->byGuid.size(), 1);
        QVERIFY(back->byGuid.contains(QUuid()));
        QCOMPARE(back->byGuid.value(QUuid())->objectGuid(), first);
        QCOMPARE(back->byGuid.value(QUuid())->name, QStringLiteral("first"));
        QVERIFY(!CObjectRegistry::instance()->object(second));
    }
    QCOMPARE(CObjectRegistry::instance()->count(), before);
}

// A map of references never holds a null: an entry whose reference resolves
// to nothing is left out and counted. The map sits on M, the root's second
// child; A, the first, owns B.
void tst_JsonGraph::unresolvedMapReferencesLeftOut_data()
{
    QTest::addColumn<QString>("mapKey");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("kept");

    const struct
    {
        const char *target;
        bool keptByOwner;
        bool keptByLink;
    } targets[] = {
        {"null guid", false, false},
        {"dangling", false, false},
        {"unknown class", false, false},
        {"self", false, true},
        {"second owner", false, true},
        {"root", false, true},
    };
    // Each target is tried in ByGuid, whose references own their objects, and in LinksByGuid,
    // whose references do not. The first three targets resolve to nothing in either. The last
    // three exist but have their owner already, so only a link may still name them.
    for (const auto &row : targets) {
        QTest::newRow(qPrintable(QStringLiteral("owned, %1").arg(QLatin1String(row.target))))
            << QStringLiteral("ByGuid") << QString::fromLatin1(row.target) << row.keptByOwner;
        QTest::newRow(qPrintable(QStringLiteral("shared, %1").arg(QLatin1String(row.target))))
            << QStringLiteral("LinksByGuid") << QString::fromLatin1(row.target) << row.keptByLink;
    }
}

void tst_JsonGraph::unresolvedMapReferencesLeftOut()
{
    QFETCH(QString, mapKey);
    QFETCH(QString, target);
    QFETCH(bool, kept);

    const QUuid r = QUuid::createUuid(), a = QUuid::createUuid(), b = QUuid::createUuid(), m = QUuid::createUuid();
    const QUuid missing = QUuid::createUuid(), strange = QUuid::createUuid(), sibling = QUuid::createUuid();
    // missing gets no entry in the document at all, while strange gets one with a class id nobody
    // registered. Both must end as an unresolved reference.
    const QMap<QString, QUuid> guidOf{{"null guid", QUuid()}, {"dangling", missing}, {"unknown class", strange},
                                      {"self", m},          {"second owner", b},    {"root", r}};
    const QUuid pointed = guidOf.value(target);

    QJsonObject root = nodeEntry(r, true);
    // A is reached through Child and M through Children, which is read later. So B already belongs
    // to A when M's map asks for it, which makes the "second owner" case.
    root.insert("Child", a.toString());
    root.insert("Children", QJsonArray{QJsonObject{{"Key", 0}, {"Value", m.toString()}}});
    QJsonObject aEntry = nodeEntry(a, false);
    aEntry.insert("Child", b.toString());
    QJsonObject mEntry = nodeEntry(m, false);
    // A sound entry beside the bad one stays: a new object in the owning
    // map, one owned elsewhere in the other.
    const QUuid sound = mapKey == QLatin1String("ByGuid") ? sibling : a;
    // The pair in question comes first, so finding the sound one shows that the reader goes on
    // after leaving a pair out.
    mEntry.insert(mapKey, QJsonArray{QJsonObject{{"Key", pointed.toString()}, {"Value", pointed.toString()}},
                                     QJsonObject{{"Key", sound.toString()}, {"Value", sound.toString()}}});
    QJsonObject strangeEntry = nodeEntry(strange, false, 9999);
    const QJsonArray doc{nodeEntry(b, false), aEntry, nodeEntry(sibling, false), strangeEntry, mEntry, root};

    const int before = CObjectRegistry::instance()->count();
    {
        SJsonReadReport report;
        QScopedPointer<TNode> back(objectFromJsonAs<TNode>(text(doc), ReadPlain, nullptr, &report));
        QVERIFY(back);
        QCOMPARE(back->children.size(), 1);
        const TNode *holder = back->children.first();
        QVERIFY(holder);
        QCOMPARE(holder->objectGuid(), m);
        const QMap<QUuid, TNode *> &map = mapKey == QLatin1String("ByGuid") ? holder->byGuid : holder->linksByGuid;
        for (const TNode *value : map)
            QVERIFY(value);
        // The sound entry is there in every case, so the map has two entries when the other was
        // kept and one when it was not.
        QCOMPARE(map.size(), kept ? 2 : 1);
        QCOMPARE(map.contains(pointed), kept);
        QVERIFY(map.contains(sound));
        QCOMPARE(report.droppedReferences, kept ? 0 : 1);
        // Written back, the map names only objects of the graph.
        const QJsonObject written = entryOf(documentOf(back.data()), m);
        for (const QJsonValue &pair : written.value(mapKey).toArray())
            QVERIFY(!QUuid(pair.toObject().value("Value").toString()).isNull());
        if (kept && target == QLatin1String("root"))
            QCOMPARE(map.value(pointed), back.data());
        // Whatever M's map holds, the objects owned elsewhere stay with their owner.
        QVERIFY(back->child && back->child->child);
        QCOMPARE(back->child->child->objectGuid(), b);
        if (kept && target == QLatin1String("second owner"))
            QCOMPARE(map.value(pointed), back->child->child);
    }
    QCOMPARE(CObjectRegistry::instance()->count(), before);
}

// A read that fails frees every object it made, also those only shared
// references reached.
void tst_JsonGraph::failedReadFreesSharedObjects()
{
    // This has to lie above the depth the reader accepts, while the 50 levels read by
    // deepChainDoesNotOverflow() lie below it.
    const int depth = 200;
    QList<QUuid> chain;
    for (int i = 0; i <= depth; ++i)
        chain.append(QUuid::createUuid());
    const QUuid rootGuid = QUuid::createUuid(), shared = QUuid::createUuid();
    QJsonObject root = nodeEntry(rootGuid, true);
    // Nothing in the document owns this node; the root merely links to it. When the read breaks
    // off in the chain, freeing the tree of owned objects alone would miss it, and the count at
    // the end would show that.
    root.insert("Link", shared.toString());
    root.insert("Children", QJsonArray{QJsonObject{{"Key", 0}, {"Value", chain.first().toString()}}});
    QJsonArray doc{root, nodeEntry(shared, false)};
    for (int i = 0; i <= depth; ++i) {
        QJsonObject entry = nodeEntry(chain.at(i), false);
        if (i < depth)
            entry.insert("Child", chain.at(i + 1).toString());
        doc.append(entry);
    }
    const int before = CObjectRegistry::instance()->count();
    QString error;
    QVERIFY(!objectFromJson(text(doc), ReadPlain, &error));
    QVERIFY2(error.contains("deeper"), qPrintable(error));
    QCOMPARE(CObjectRegistry::instance()->count(), before);
}

void tst_JsonGraph::copyOfLiveObjectStaysUnregistered()
{
    TNode live;
    const QByteArray bytes = objectToJson(&live);
    {
        QScopedPointer<TNode> copy(objectFromJsonAs<TNode>(bytes, ReadPlain));
        // The registry keeps one object for a GUID. The live one was there first, so the copy
        // stays out, and its destructor must not remove an entry that is not its own.
        QVERIFY(!copy->isRegistered());
        QCOMPARE(CObjectRegistry::instance()->object(live.objectGuid()), &live);
    }
    // Deleting the copy left the live object's entry alone.
    QCOMPARE(CObjectRegistry::instance()->object(live.objectGuid()), &live);
}

void tst_JsonGraph::messageParameterWeb()
{
    COXTMessage message(101, 1);
    message.setParameterWeb(QStringLiteral("[{\"Serial\":\"1\"}]"));
    const QJsonArray doc = documentOf(&message);
    // The value looks like JSON but travels as one text. Had it been written as a nested array,
    // toString() would give an empty string here.
    QCOMPARE(doc.last().toObject().value("ParameterWeb").toString(), message.parameterWeb());
    QScopedPointer<COXTMessage> back(COXTMessage::decode(text(doc)));
    QCOMPARE(back->parameterWeb(), message.parameterWeb());
}

// Shared objects, cycles, maps and lists: the walk meets the objects the
// document holds, each once, root first.
void tst_JsonGraph::graphWalkVisitsEachObjectOnce()
{
    TNode root;
    auto *shared = new TNode;
    root.children.append(shared);
    auto *mapped = new TNode;
    root.byGuid.insert(mapped->objectGuid(), mapped);
    mapped->children.append(new TNode);
    shared->children.append(new TNode);
    // A reference back to the root and to an object met elsewhere.
    root.byGuid.insert(root.objectGuid(), &root);
    mapped->byGuid.insert(shared->objectGuid(), shared);

    QSet<QUuid> written;
    for (const QJsonValue &entry : documentOf(&root))
        written.insert(QUuid(entry.toObject().value("ObjectGuid").toString()));
    QList<QUuid> walked;
    visitObjectGraph(&root, [&](const COXTObject *object) { walked.append(object->objectGuid()); });
    QCOMPARE(walked.first(), root.objectGuid());
    // The sizes are compared before the sets, because a set would hide an object that was visited
    // twice.
    QCOMPARE(walked.size(), written.size());
    QCOMPARE(QSet<QUuid>(walked.begin(), walked.end()), written);
    // These entries name objects that belong elsewhere, the root itself among them, but the map
    // owns what it holds. They have to go before the destructors run, or the objects would be
    // freed twice.
    root.byGuid.remove(root.objectGuid());
    mapped->byGuid.clear();

    int visits = 0;
    visitObjectGraph(nullptr, [&](const COXTObject *) { ++visits; });
    QCOMPARE(visits, 0);
}

// A graph with a value of every kind, an owned chain, shared links, a
// reference back to the root and a list and a map of children.
TNode *richGraph()
{
    auto *root = new TNode;
    root->name = QStringLiteral("root");
    root->u32 = 4294967295u;
    root->u64 = 12345678901234ull;
    root->s16 = -7;
    root->real = 2.5;
    root->flag = true;
    root->id = QUuid::createUuid();
    root->date = QDate(2024, 3, 1);
    root->stamp = QDateTime(QDate(2024, 3, 1), QTime(12, 30), Qt::UTC);
    root->colour = QColor(10, 20, 30);
    root->bytes = QByteArray("abc");
    root->variant = QVariant::fromValue<quint16>(513);
    root->access.insert(3, true);
    root->texts = {QStringLiteral("x"), QStringLiteral("y")};
    root->child = new TNode;
    root->child->child = new TLeaf;
    auto *shared = new TNode;
    root->children.append(shared);
    // A null element, which has to keep its place in the written list.
    root->children.append(nullptr);
    auto *mapped = new TNode;
    root->byGuid.insert(mapped->objectGuid(), mapped);
    root->link = shared;
    mapped->link = root;
    root->child->link2 = mapped;
    return root;
}

// Copied under a lock and written later: the same document as the writer
// gives straight from the objects.
void tst_JsonGraph::snapshotWritesTheSameDocument()
{
    QScopedPointer<TNode> root(richGraph());
    const CJsonGraphSnapshot snapshot(root.data());
    // The root, its child, the leaf below that, the node of the list and the node of the map. The
    // null element and the three links add nothing.
    QCOMPARE(snapshot.objectCount(), 5);
    QCOMPARE(snapshot.document().toJson(), objectToJsonDocument(root.data()).toJson());
    // Written entry by entry, the compact text is the whole document's.
    QCOMPARE(snapshot.compactText(), objectToJsonDocument(root.data()).toJson(QJsonDocument::Compact));

    QScopedPointer<COXTObject> message(
        messageWith({1u, QUuid::createUuid(), QStringLiteral("clip.mp4"), randomBytes(5000)}));
    QCOMPARE(CJsonGraphSnapshot(message.data()).document().toJson(),
             objectToJsonDocument(message.data()).toJson());
    QCOMPARE(CJsonGraphSnapshot(message.data()).compactText(),
             objectToJsonDocument(message.data()).toJson(QJsonDocument::Compact));
    // Without a root there is no document at all, and the text is empty rather than an empty
    // array.
    QVERIFY(CJsonGraphSnapshot(nullptr).document().isNull());
    QVERIFY(CJsonGraphSnapshot(nullptr).compactText().isEmpty());
}

// What changes after the copy, objects freed too, is not in its document.
void tst_JsonGraph::snapshotKeepsTheValuesOfItsTime()
{
    QScopedPointer<TNode> root(richGraph());
    const QByteArray before = objectToJsonDocument(root.data()).toJson();
    const CJsonGraphSnapshot snapshot(root.data());
    root->name = QStringLiteral("renamed");
    root->texts.append(QStringLiteral("z"));
    // A QByteArray shares its buffer until it is written to. The snapshot may hold the same
    // buffer, and this write gives the live object one of its own.
    root->bytes[0] = 'X';
    // The snapshot must not follow pointers when it writes: this child and the leaf below it no
    // longer exist by then.
    delete root->child;
    root->child = new TNode;
    // The old child held a link to the mapped node. With the child replaced, the node freed and
    // the map emptied, the live graph has no dangling reference when it is written again below.
    qDeleteAll(root->byGuid);
    root->byGuid.clear();
    QCOMPARE(snapshot.document().toJson(), before);
    QVERIFY(objectToJsonDocument(root.data()).toJson() != before);
}

// Objects reached by references that own them and by others: each is
// copied once, whichever kind of reference meets it first.
void tst_JsonGraph::snapshotCopiesEachObjectOnce_data()
{
    QTest::addColumn<Build>("build");
    QTest::addColumn<int>("objects");
    // The root, three children and a leaf under each: 1 + 3 + 3 = 7.
    QTest::newRow("owners only") << Build([] {
        auto *root = new TNode;
        for (int i = 0; i < 3; ++i) {
            auto *child = new TNode;
            child->child = new TLeaf;
            root->children.append(child);
        }
        return root;
    }) << 7;
    QTest::newRow("a link met before the owner") << Build([] {
        auto *root = new TNode;
        root->children.append(new TNode);
        root->link = root->children.first();
        return root;
    }) << 2;
    QTest::newRow("a link met after the owner") << Build([] {
        auto *root = new TNode;
        root->child = new TNode;
        auto *other = new TNode;
        other->link = root->child;
        root->children.append(other);
        return root;
    }) << 3;
    QTest::newRow("a link back to the root") << Build([] {
        auto *root = new TNode;
        root->children.append(new TNode);
        root->children.first()->link = root;
        return root;
    }) << 2;
    // The root, four children and one node under each make 9. The eight entries of the map are
    // links to objects already owned and add none.
    QTest::newRow("a map of links to owned objects") << Build([] {
        auto *root = new TNode;
        for (int i = 0; i < 4; ++i) {
            auto *child = new TNode;
            child->child = new TNode;
            root->children.append(child);
            root->linksByGuid.insert(child->objectGuid(), child);
            root->linksByGuid.insert(child->child->objectGuid(), child->child);
        }
        return root;
    }) << 9;
}

void tst_JsonGraph::snapshotCopiesEachObjectOnce()
{
    QFETCH(Build, build);
    QFETCH(int, objects);
    QScopedPointer<COXTObject> root(build());
    const CJsonGraphSnapshot snapshot(root.data());
    QCOMPARE(snapshot.objectCount(), objects);
    QCOMPARE(snapshot.document().toJson(), objectToJsonDocument(root.data()).toJson());
}

namespace {

// A node that counts how often the copy looks at it.
class TCountedNode : public TNode
{
public:
    // The copy has to ask an object for its class before it can find its fields, so a count of 0
    // means the object was left alone. The id given back is still TNode's, so the registered
    // fields apply. The counter is mutable because this method is const.
    int classId() const override
    {
        ++looks;
        return TNode::classId();
    }
    mutable int looks = 0;
};

} // namespace

// The objects of a property put aside are not looked at until each is
// copied in its turn; until then they stand as null references.
void tst_JsonGraph::snapshotPutsAPropertyAside()
{
    // The property to put aside is named by its registered description, so it is looked up by its
    // key and not made here.
    const SPropertyInfo *aside = nullptr;
    for (const SPropertyInfo *property : findClassInfo(TNode::ClassID)->properties) {
        if (property->name == QLatin1String("ByGuid"))
            aside = property;
    }
    QVERIFY(aside);
    TNode root;
    root.child = new TNode;
    QList<TCountedNode *> mapped;
    for (int i = 0; i < 3; ++i) {
        auto *node = new TCountedNode;
        node->name = QStringLiteral("mapped %1").arg(i);
        node->child = new TLeaf;
        root.byGuid.insert(node->objectGuid(), node);
        mapped.append(node);
    }
    CJsonGraphSnapshot snapshot(&root, aside);
    // At first only the root and its child are copied. The three mapped nodes own a leaf each, so
    // every copyAside() adds two objects: 4 after the first and 8 after all three.
    QCOMPARE(snapshot.objectCount(), 2);
    for (const TCountedNode *node : qAsConst(mapped))
        QCOMPARE(node->looks, 0);
    const QJsonArray entries = snapshot.document().array();
    QCOMPARE(entries.size(), 2);
    const QJsonArray pairs = entries.last().toObject().value(QLatin1String("ByGuid")).toArray();
    // The root's entry already holds all three pairs, since the keys are known without a look at
    // the objects. Only the Values are null until the objects are copied.
    QCOMPARE(pairs.size(), 3);
    for (const QJsonValue &pair : pairs)
        QCOMPARE(pair.toObject().value(QLatin1String("Value")).toString(), QUuid().toString());

    // The nodes are copied in the order 1, 0, 2, yet the finished document has to equal the one
    // the ordinary writer gives for the graph.
    snapshot.copyAside(mapped.at(1));
    QCOMPARE(snapshot.objectCount(), 4);
    QVERIFY(mapped.at(1)->looks > 0);
    QCOMPARE(mapped.at(0)->looks, 0);
    snapshot.copyAside(mapped.at(0));
    snapshot.copyAside(mapped.at(2));
    QCOMPARE(snapshot.objectCount(), 8);
    // Changed after its turn: not in the copy.
    mapped.at(1)->name = QStringLiteral("renamed");
    const QByteArray copied = snapshot.document().toJson();
    const QByteArray compact = snapshot.compactText();
    // The old name is put back so that the live graph gives the expected text. The snapshot was
    // written while the node was called "renamed", so a name looked up late would show.
    mapped.at(1)->name = QStringLiteral("mapped 1");
    QCOMPARE(copied, objectToJsonDocument(&root).toJson());
    QCOMPARE(compact, objectToJsonDocument(&root).toJson(QJsonDocument::Compact));
}

// Long byte values go into the text without the document writer, and long
// texts come out of it without the parser: the text and what it reads as are
// the same as the document forms give.
void tst_JsonGraph::longBytesWrittenAsBefore_data()
{
    QTest::addColumn<Build>("build");
    const QByteArray chunk = randomBytes(102400);
    const QUuid device = QUuid::createUuid();
    QTest::newRow("media chunk") << Build([=] {
        return messageWith({1u, 7u, device, QVariant::fromValue<quint8>(2), QStringLiteral("clip.mp4"), chunk});
    });
    QTest::newRow("empty and null bytes") << Build([] { return messageWith({QByteArray(""), QByteArray()}); });
    // Consecutive sizes take every remainder by three, whatever the stream puts in front of the
    // bytes, so the base64 texts end with no, one and two padding signs.
    for (int size : {2046, 2047, 2048, 2049, 2050, 3000})
        QTest::newRow(qPrintable(QStringLiteral("%1 bytes").arg(size)))
            << Build([size] { return messageWith({randomBytes(size)}); });
    QTest::newRow("several long values") << Build([] {
        return messageWith({randomBytes(5000), QStringLiteral("between"), randomBytes(70000), QByteArray(9000, '\\')});
    });
    QTest::newRow("long list of texts") << Build([] {
        QStringList names;
        for (int i = 0; i < 2000; ++i)
            names.append(QStringLiteral("channel %1").arg(i));
        return messageWith({names, randomBytes(4096)});
    });
    QTest::newRow("byte field and variant field") << Build([] {
        auto *node = new TNode;
        node->bytes = randomBytes(6000);
        node->variant = randomBytes(4000);
        node->child = new TNode;
        node->child->bytes = randomBytes(2048);
        // Long texts that are no byte values: one consists of base64 letters only, the other holds
        // blanks, and the last equals the key that stands before a value.
        node->texts = {QString(5000, QLatin1Char('A')), QStringLiteral("a text with blanks ").repeated(300),
                       QStringLiteral("Value")};
        return node;
    });
    QTest::newRow("a text holding the marker character") << Build([] {
        // The value itself holds the character with code 1 and a digit, next to a long byte value
        // in the same message. It has to come out as ordinary text.
        return messageWith({QString(QChar(1)) + QStringLiteral("0"), randomBytes(3000)});
    });
    QTest::newRow("a field holding the marker character") << Build([] {
        auto *node = new TNode;
        node->name = QString(QChar(1)) + QStringLiteral("0");
        node->bytes = randomBytes(3000);
        node->texts = {QString(QChar(1)), QStringLiteral("\\u0001")};
        return node;
    });
}

void tst_JsonGraph::longBytesWrittenAsBefore()
{
    QFETCH(Build, build);
    // Most builders draw new random bytes at each call, so the expected and the written text have
    // to come from one object.
    QScopedPointer<COXTObject> root(build());
    const QByteArray expected = documentText(root.data());
    const QByteArray written = objectToJson(root.data());
    // Compared first, since two numbers say more in a failure than the contents, which can be far
    // over 100000 bytes.
    QCOMPARE(written.size(), expected.size());
    QVERIFY(written == expected);
    QVERIFY(readThroughText(written) == expected);
    QVERIFY(readThroughDocument(written) == expected);
}

// Texts from outside: whatever a long text under "Value" holds, and whatever
// stands around it, it reads as the parser alone reads it.
void tst_JsonGraph::longTextsReadAsBefore_data()
{
    QTest::addColumn<QByteArray>("text");
    const QByteArray stream = streamedByteArray(randomBytes(3000));
    const QByteArray base64 = stream.toBase64();
    QTest::newRow("plain") << parameterText(":\"" + base64 + '"');
    QTest::newRow("blanks around the colon") << parameterText(" : \"" + base64 + '"');
    QTest::newRow("no padding") << parameterText(":\"" + streamedByteArray(randomBytes(3001)).toBase64() + '"');
    // Padding signs belong at the end of base64. Here they stand in the middle, and the quick
    // reader must not make other bytes of it than the parser's path does.
    QTest::newRow("padding inside") << parameterText(":\"" + base64.left(100) + "==" + base64.mid(100) + '"');
    QTest::newRow("a blank inside") << parameterText(":\"" + base64.left(100) + ' ' + base64.mid(100) + '"');
    // Eight characters are two whole groups, so the text is still base64, but the length stated in
    // the stream promises more bytes than follow.
    QTest::newRow("length short") << parameterText(":\"" + base64.left(base64.size() - 8) + '"');
    // Every 'A' stands for six zero bits, so the text decodes without fault, but the zero bytes it
    // gives are not the stream of a byte array.
    QTest::newRow("not a byte array") << parameterText(":\"" + QByteArray(4000, 'A') + '"');
    // The text holds a backslash and an n, which the parser turns into a line break. Its raw
    // characters are therefore not the value.
    QTest::newRow("an escape inside") << parameterText(":\"" + base64.left(100) + "\\n" + base64.mid(100) + '"');
    QTest::newRow("an escaped marker elsewhere")
        << parameterText(":\"" + base64 + "\",\"Other\":\"\\u0001\"");
    // A raw control byte inside a string is not allowed by the JSON standard. Whatever the parser
    // makes of it, the quick reader has to come to the same end.
    QTest::newRow("a raw marker elsewhere") << parameterText(":\"" + base64 + "\",\"Other\":\"\x01\"");
    QTest::newRow("a marker look-alike") << parameterText(":\"\\u00010\"");
    QTest::newRow("non-ASCII inside") << parameterText(":\"" + base64.left(100) + "\xC3\xA9" + base64.mid(100) + '"');
    QTest::newRow("under another key") << parameterText(",\"Values\":\"" + base64 + "\",\"Value\":\"AAAAAQA=\"");
    // The same long text stands here as a value under "Value", as a key and as the value of an
    // unknown key, so a reader that goes by length alone would take the wrong ones.
    QTest::newRow("key and value both long")
        << QByteArray("[{\"ClassID\":201,\"ClassName\":\"TNode\",\"ObjectGuid\":\"{5a0c9e3b-8f21-4d67-b4a0-1e9d2c7f6a58}\","
                      "\"RootObject\":true,\"Texts\":[{\"Key\":0,\"Value\":\"")
               + base64 + "\"}],\"" + base64 + "\":\"" + base64 + "\"}]";
    // The cut falls inside the long value, which is left without its closing quote.
    QTest::newRow("text cut short") << parameterText(":\"" + base64).left(3000);
}

void tst_JsonGraph::longTextsReadAsBefore()
{
    QFETCH(QByteArray, text);
    // The expected outcome is not written out but taken from the document reader. Where that one
    // refuses the text, both give "null" and the row still holds.
    const QByteArray expected = readThroughDocument(text);
    QVERIFY(readThroughText(text) == expected);
}

// A message is bounded by the conversation it came in, not by the bound of
// a file: a large project's login answer is read whole.
void tst_JsonGraph::messageAboveTheFileBoundReads()
{
    // In base64 the 100 MiB grow by a third, to about 133 MiB of text.
    const QByteArray bytes(100 * 1024 * 1024, 'x');
    QByteArray text;
    {
        QScopedPointer<COXTObject> message(messageWith({1u, bytes}));
        text = objectToJson(message.data());
    }
    // Guards the test itself: if the file bound were raised above this size, a successful read
    // would prove nothing.
    QVERIFY(text.size() > kMaxJsonDocumentBytes);
    QString error;
    QScopedPointer<COXTMessage> read(COXTMessage::decode(text, &error));
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->parameterCount(), 2);
    QVERIFY(read->parameter<QByteArray>(1) == bytes);
}

// Every length around the blocks of the fast paths, and a chunk's: the text
// Qt writes, and back the same bytes.
void tst_JsonGraph::base64Forms()
{
    QList<int> sizes;
    // Up to 100 every remainder by three occurs with many lengths, the empty one included. 102400,
    // 102401 and 102402 leave the remainders 1, 2 and 0, so the three endings are tried at full
    // length too.
    for (int size = 0; size <= 100; ++size)
        sizes.append(size);
    sizes << 102400 << 102401 << 102402;
    for (const int size : qAsConst(sizes)) {
        const QByteArray bytes = randomBytes(size);
        const QByteArray text = base64Text(bytes);
        QCOMPARE(text, bytes.toBase64());
        QByteArray back;
        QVERIFY(bytesOfBase64(text, back));
        QCOMPARE(back, bytes);
    }
}

// Any byte outside the alphabet, anywhere in a long text, makes the text
// unreadable here (and so left to Qt's reader); '=' only at the end is padding.
void tst_JsonGraph::base64RefusesOutsideAlphabet()
{
    const QByteArray alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    // 48 bytes give exactly 64 characters without padding. In steps of 7 the changed position runs
    // from 0 to 63, so it reaches the last character and every place within a group of four and a
    // block of eight.
    const QByteArray text = base64Text(randomBytes(48));
    for (int at = 0; at < text.size(); at += 7) {
        for (int c = 0; c < 256; ++c) {
            QByteArray changed = text;
            changed[at] = char(c);
            QByteArray bytes;
            const bool read = bytesOfBase64(changed, bytes);
            // One '=' in the last place is proper padding, and the text then stands for 47 bytes.
            // Anywhere else the same sign has to be refused.
            const bool padding = c == '=' && at == text.size() - 1;
            if (read != (alphabet.contains(char(c)) || padding))
                QFAIL(qPrintable(QStringLiteral("byte %1 at %2").arg(c).arg(at)));
            if (read && !padding)
                QCOMPARE(bytes, QByteArray::fromBase64(changed));
        }
    }
    QByteArray bytes;
    // 47 bytes leave a remainder of 2, so this text ends in one '='. The result must be cut to 47
    // bytes and not keep the 48 that the groups have room for.
    QVERIFY(bytesOfBase64(base64Text(randomBytes(47)), bytes));
    QCOMPARE(bytes.size(), 47);
}


void tst_JsonGraph::compactTextIsTheDocumentsText_data()
{
    QTest::addColumn<Build>("build");
    QTest::newRow("texts needing escapes") << Build([] {
        auto *root = new TNode;
        for (const QString &text : awkwardTexts()) {
            auto *node = new TNode;
            node->name = text;
            // Doubling can join halves across the seam: a low half followed by a high one, written
            // twice, has a valid pair in its middle.
            node->texts = {text, text + text};
            node->stamp = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999));
            root->children.append(node);
        }
        return root;
    });
    QTest::newRow("every UTF-16 unit") << Build([] {
        auto *node = new TNode;
        // In ascending order the surrogates stand alone except at one place, where 0xDBFF is
        // followed by 0xDC00 and the two make a valid pair.
        for (int unit = 0; unit < 0x10000; ++unit)
            node->name.append(QChar(ushort(unit)));
        return node;
    });
    QTest::newRow("random units") << Build([] {
        auto *root = new TNode;
        for (int i = 0; i < 300; ++i) {
            auto *node = new TNode;
            node->name = randomUnits(int(QRandomGenerator::global()->bounded(40)));
            // 32 random bits cast to int give keys of both signs, and i % 2 becomes the flag.
            node->access.insert(int(QRandomGenerator::global()->generate()), i % 2);
            root->byGuid.insert(node->objectGuid(), node);
        }
        return root;
    });
    QTest::newRow("doubles") << Build([] {
        auto *root = new TNode;
        // Values at which the text of a double changes its form: around 2^53, 2^63 and 2^64, at
        // the smallest and largest doubles, and those that are not finite. 9007199254740993 has no
        // double of its own and is rounded to 2^53.
        const double chosen[] = {0.0, -0.0, 1.0, -1.0, 0.1, 1.0 / 3, 2.5e-300, 5e-324, 1e15, 1e16, 1e17,
                                 9007199254740992.0, 9007199254740993.0, -9007199254740994.0, 3.2557166753080003e18,
                                 9.2233720368547758e18, 9.453484709462999e18, 18446744073709549568.0,
                                 18446744073709551616.0, -18446744073709551616.0, 1.9e19, 1e21, 1.7976931348623157e308,
                                 std::nan(""), HUGE_VAL, -HUGE_VAL, 4294967295.0, -2147483648.0, 123456.789};
        for (double value : chosen) {
            auto *node = new TNode;
            node->real = value;
            node->pointF = QPointF(value, -value);
            root->children.append(node);
        }
        for (int i = 0; i < 2000; ++i) {
            auto *node = new TNode;
            // The indices i, i + 1 and i + 2 pick three different kinds for the numbers of one
            // node.
            node->real = randomDouble(i);
            node->pointF = QPointF(randomDouble(i + 1), randomDouble(i + 2));
            root->children.append(node);
        }
        return root;
    });
    QTest::newRow("integers at their ends") << Build([] {
        auto *node = new TNode;
        node->u32 = 4294967295u;
        node->u64 = 18446744073709551615ull;
        node->s16 = -32768;
        node->u8 = 255;
        // The smallest int is written as a difference because 2147483648 does not fit an int, so
        // putting a minus before it would not give an int literal.
        node->point = QPoint(-2147483647 - 1, 2147483647);
        node->access = {{-2147483647 - 1, true}, {0, false}, {2147483647, true}};
        auto *zero = new TNode;
        node->children.append(zero);
        return node;
    });
    QTest::newRow("empty and null values") << Build([] {
        auto *node = new TNode;
        node->children = {nullptr, nullptr};
        // Qt tells a null string from an empty one, but in JSON both are an empty text.
        node->texts = {QString(), QStringLiteral("")};
        return node;
    });
    QTest::newRow("nesting, shared and circular references") << Build([] {
        auto *root = new TNode;
        TNode *at = root;
        // Each of the 60 nodes refers to the root and to its parent, so the writer keeps meeting
        // objects it has not finished yet.
        for (int depth = 0; depth < 60; ++depth) {
            at->child = new TNode;
            at->child->link = root;
            at->child->link2 = at;
            at = at->child;
        }
        auto *shared = new TNode;
        root->children = {shared, new TLeaf, nullptr};
        root->linksByGuid.insert(shared->objectGuid(), shared);
        // A null in a map: the reader never leaves one there, but a live graph can hold it and the
        // writer has to cope.
        root->linksByGuid.insert(QUuid::createUuid(), nullptr);
        shared->link = at;
        return root;
    });
    QTest::newRow("bytes and variants") << Build([] {
        auto *root = new TNode;
        const QList<QVariant> variants = {QVariant(), QVariant(7), QVariant(QStringLiteral("a\"b")),
                                          QVariant(QStringList{QStringLiteral("x"), QString()}),
                                          QVariant(randomBytes(10)), QVariant(randomBytes(2047)),
                                          QVariant(randomBytes(2048)), QVariant(randomBytes(70001)),
                                          QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4)))};
        for (const QVariant &variant : variants) {
            auto *node = new TNode;
            node->variant = variant;
            node->bytes = randomBytes(int(QRandomGenerator::global()->bounded(6000)));
            root->children.append(node);
        }
        return root;
    });
    QTest::newRow("message with its parameters") << Build([] {
        return messageWith({1u, QUuid::createUuid(), awkwardTexts().first(), randomBytes(3000), 2.5, true,
                            QVariantList{1, QStringLiteral("x"), QVariantList()}, QVariantMap{{"k", -0.5}},
                            QStringList(), QByteArray()});
    });
    QTest::newRow("a key written again, a field written by hand") << Build([] {
        auto *shadow = new TShadow;
        // Both texts go under the key Name. The direct writer has to drop the base's and keep the
        // derived one, as the document does.
        shadow->name = QStringLiteral("base's");
        shadow->shadowName = QStringLiteral("derived's \"own\"\n");
        shadow->child = new TShadow;
        return shadow;
    });
}

// The text written straight from the graph is byte for byte the text of its
// document, as Qt writes it: what peers and files receive stays the same.
void tst_JsonGraph::compactTextIsTheDocumentsText()
{
    QFETCH(Build, build);
    QScopedPointer<COXTObject> root(build());
    const QByteArray expected = documentText(root.data());
    const QByteArray written = objectToJson(root.data());
    QVERIFY2(written == expected, qPrintable(firstDifference(written, expected)));
    // The snapshot puts its text together entry by entry, so it is held against the document's
    // text as well as the direct writer.
    QCOMPARE(CJsonGraphSnapshot(root.data()).compactText(), expected);
}

void tst_JsonGraph::numbersAreWrittenAsTheDocumentWritesThem_data()
{
    QTest::addColumn<double>("value");
    // The texts Qt gives them, written out by hand: a whole number a double
    // holds exactly is an integer, -0 is 0, a larger whole number up to 2^64
    // is written in full from its shortest digits, any other number from its
    // shortest digits in the shorter of the fixed and the exponent forms, and
    // what is not finite is null.
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("zero") << 0.0 << QByteArray("0");
    QTest::newRow("minus zero") << -0.0 << QByteArray("0");
    QTest::newRow("one") << 1.0 << QByteArray("1");
    QTest::newRow("minus one") << -1.0 << QByteArray("-1");
    QTest::newRow("a half") << 0.5 << QByteArray("0.5");
    QTest::newRow("a tenth") << 0.1 << QByteArray("0.1");
    QTest::newRow("a third") << 1.0 / 3 << QByteArray("0.3333333333333333");
    // Between 2^51 and 2^52 neighbouring doubles are 0.5 apart, so this number still has its
    // fraction and must not be taken for a whole one.
    QTest::newRow("a fraction past 2^51") << 3.0e15 + 0.5 << QByteArray("3000000000000000.5");
    QTest::newRow("1e15") << 1e15 << QByteArray("1000000000000000");
    QTest::newRow("1e17") << 1e17 << QByteArray("100000000000000000");
    QTest::newRow("2^53") << 9007199254740992.0 << QByteArray("9007199254740992");
    QTest::newRow("-2^53") << -9007199254740992.0 << QByteArray("-9007199254740992");
    QTest::newRow("2^53 + 2") << 9007199254740994.0 << QByteArray("9007199254740994");
    // Doubles of this size are 16 apart, so the literal itself becomes 123456789012345680.
    QTest::newRow("beyond 2^53") << 123456789012345678.0 << QByteArray("123456789012345680");
    QTest::newRow("1.8e19") << 1.8e19 << QByteArray("18000000000000000000");
    QTest::newRow("-1e19") << -1e19 << QByteArray("-10000000000000000000");
    // The double is exactly 18446744073709549568, but its shortest digits are 1844674407370955,
    // filled up with zeros. The text is therefore not the exact value, though it reads back as the
    // same double.
    QTest::newRow("just below 2^64") << 18446744073709549568.0 << QByteArray("18446744073709550000");
    QTest::newRow("2^64") << 18446744073709551616.0 << QByteArray("18446744073709552000");
    QTest::newRow("-2^64") << -18446744073709551616.0 << QByteArray("-18446744073709552000");
    // Past 2^64 the shorter form wins. This number takes 20 characters in full and 22 with an
    // exponent, whereas 1.5e20 in the next row takes 21 in full and 7 with one.
    QTest::newRow("2^64 + 2^12") << 18446744073709555712.0 << QByteArray("18446744073709556000");
    QTest::newRow("1.5e20") << 1.5e20 << QByteArray("1.5e+20");
    QTest::newRow("1e21") << 1e21 << QByteArray("1e+21");
    QTest::newRow("1e22") << 1e22 << QByteArray("1e+22");
    QTest::newRow("1e300") << 1e300 << QByteArray("1e+300");
    QTest::newRow("largest") << 1.7976931348623157e308 << QByteArray("1.7976931348623157e+308");
    // The exponent has at least two digits, hence the zero in "1e-07".
    QTest::newRow("1e-7") << 1e-7 << QByteArray("1e-07");
    QTest::newRow("2.5e-300") << 2.5e-300 << QByteArray("2.5e-300");
    QTest::newRow("smallest denormal") << 5e-324 << QByteArray("5e-324");
    QTest::newRow("2^32 - 1") << 4294967295.0 << QByteArray("4294967295");
    QTest::newRow("-2^31") << -2147483648.0 << QByteArray("-2147483648");
    QTest::newRow("a decimal") << 123456.789 << QByteArray("123456.789");
    QTest::newRow("NaN") << std::nan("") << QByteArray("null");
    QTest::newRow("infinity") << HUGE_VAL << QByteArray("null");
    QTest::newRow("minus infinity") << -HUGE_VAL << QByteArray("null");
}

// A number of the graph is written as Qt's document writes the double.
void tst_JsonGraph::numbersAreWrittenAsTheDocumentWritesThem()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    // The text written by hand is held against Qt first. If Qt gives a number another form, the
    // test fails here and not at the writer.
    QCOMPARE(qtValueText(value), text);
    QCOMPARE(writtenNumber(value), text);
}

// Random doubles of every kind: any bits (NaNs, infinities, denormals among
// them), whole numbers of every size, decimals of every exponent.
void tst_JsonGraph::manyNumbersAreWrittenAsTheDocumentWritesThem()
{
    int differ = 0;
    for (int i = 0; i < 400000; ++i) {
        const double value = randomDouble(i);
        const QByteArray expected = qtValueText(value);
        const QByteArray written = writtenNumber(value);
        // The differences are counted only when the texts differ, and the first five are printed,
        // so one run shows several examples and the total. 400000 numbers make 100000 of each
        // kind.
        if (written != expected && ++differ <= 5)
            qWarning("%.17g: %s, Qt %s", value, written.constData(), expected.constData());
    }
    QCOMPARE(differ, 0);
}

void tst_JsonGraph::stringsAreWrittenAsTheDocumentWritesThem_data()
{
    QTest::addColumn<QString>("text");
    // The rows are named by index, because the texts hold characters that cannot serve as a row's
    // name.
    const QStringList awkward = awkwardTexts();
    for (int i = 0; i < awkward.size(); ++i)
        QTest::addRow("awkward %d", i) << awkward.at(i);
    QString units;
    for (int unit = 0; unit < 0x10000; ++unit)
        units.append(QChar(ushort(unit)));
    QTest::newRow("every UTF-16 unit") << units;
    // Every pair of units about the surrogates' edges and ASCII's.
    const ushort edges[] = {0, 0x1f, 0x20, '"', '\\', 0x7f, 0x80, 0x7ff, 0x800, 0xd7ff, 0xd800,
                            0xdbff, 0xdc00, 0xdfff, 0xe000, 0xfffd, 0xffff};
    QString pairs;
    // 17 units give 289 ordered pairs. The bar after each keeps the second unit of one pair from
    // joining the first of the next into a surrogate pair.
    for (ushort first : edges) {
        for (ushort second : edges)
            pairs.append(QChar(first)).append(QChar(second)).append(QLatin1Char('|'));
    }
    QTest::newRow("pairs of edge units") << pairs;
    for (int i = 0; i < 20; ++i)
        QTest::addRow("random units %d", i) << randomUnits(int(QRandomGenerator::global()->bounded(2000)));
}

// A string of the graph is written as Qt's document writes it: its escapes,
// its UTF-8, and a half of a surrogate pair alone.
void tst_JsonGraph::stringsAreWrittenAsTheDocumentWritesThem()
{
    QFETCH(QString, text);
    const QByteArray expected = qtValueText(text);
    const QByteArray written = writtenString(text);
    QVERIFY2(written == expected, qPrintable(firstDifference(written, expected)));
}

// An entry's fields stand in the order of their keys as a document keeps
// them, a key written twice holding the value written last; an entry
// without fields is an empty object.
void tst_JsonGraph::entryKeysStandAsTheDocumentOrdersThem()
{
    // "a" and "b" occur twice. U+1F6E2 begins with the unit 0xD83D and so sorts before 0xE000 by
    // UTF-16 units, but after it by code points, which tells the two orders apart.
    const QStringList keys = {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("_"),
                              QStringLiteral("ab"), QString::fromUtf8("\u00e9"), QString(), QStringLiteral("a"),
                              QStringLiteral("Z9"), QString::fromUtf8("\u0416"), QString(QChar(0xe000)),
                              QString::fromUtf8("\U0001F6E2"), QStringLiteral("a\"b"), QStringLiteral("a\nb"),
                              QStringLiteral("b"), QStringLiteral("aa")};
    CJsonEntryText entry;
    QByteArray empty;
    entry.writeTo(empty);
    QCOMPARE(empty, QJsonDocument(QJsonObject()).toJson(QJsonDocument::Compact));
    // The second round fills the same entry again after writeTo(), with the same keys and values
    // one higher, so nothing of the first round may remain.
    for (int round = 0; round < 2; ++round) {
        QJsonObject object;
        for (int i = 0; i < keys.size(); ++i) {
            // The value tells which insertion won. "a" stands at 1 and at 7, so the text has to
            // hold 70 in the first round and 71 in the second, not 10 or 11.
            const int value = 10 * i + round;
            object.insert(keys.at(i), value);
            appendJsonInteger(entry.field(keys.at(i)), value);
        }
        QByteArray written;
        entry.writeTo(written);
        QCOMPARE(written, QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
}

QTEST_GUILESS_MAIN(tst_JsonGraph)
#include "tst_jsongraph.moc"
