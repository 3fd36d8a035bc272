/*
 * Checks a serial number made of four 16-bit words, which is written as eight bytes in the order
 * Serial, Release, Number, Model with the high byte of each word first. The byte, 64-bit and hex
 * forms are compared with fixed rows, and partial byte input is laid over known words. Later tests
 * send the words through JSON and through change records, which reach the object by its GUID and
 * pick the word by property id. Those ids run in the opposite direction to the bytes, from 24 for
 * Model up to 30 for Serial.
 */
#include "model/kvt80serialnumber.h"

#include "model/changeinfo.h"
#include "model/jsongraph.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

using namespace OXTCore;

namespace {

// The arguments follow the byte order of the serial number, so a call reads like its hex text:
// 0x1234, 0x0056, 0x0007, 0x000E gives 123400560007000e.
void setWords(COXTKVT80SerialNumber &s, quint16 serial, quint16 release, quint16 number, quint16 model)
{
    s.setSerial(serial);
    s.setRelease(release);
    s.setNumber(number);
    s.setModel(model);
}

} // namespace

class tst_KVT80SerialNumber : public QObject
{
    Q_OBJECT

private slots:
    void classRecord();
    void newHasZeroWords();
    void forms_data();
    void forms();
    void fromByteArrayPartial_data();
    void fromByteArrayPartial();
    void byteRoundTrip();
    void equalityIgnoresGuid();
    void jsonRoundTrip();
    void changeRecordsSetWords_data();
    void changeRecordsSetWords();
    void changeRecordRejectsOutOfRange_data();
    void changeRecordRejectsOutOfRange();
};

void tst_KVT80SerialNumber::classRecord()
{
    const SClassInfo *info = findClassInfo(54);
    QVERIFY(info);
    QCOMPARE(info->className, QStringLiteral("COXTKVT80SerialNumber"));
    // The whole key list is compared, so a property added to this class or moved to another id
    // fails here.
    QCOMPARE(info->baseClassId, 1);
    // ObjectGuid (8) belongs to the base class record.
    QCOMPARE(info->properties.keys(), QList<int>({24, 26, 28, 30}));
    QCOMPARE(info->findProperty(24)->name, QStringLiteral("Model"));
    QCOMPARE(info->findProperty(26)->name, QStringLiteral("Number"));
    QCOMPARE(info->findProperty(28)->name, QStringLiteral("Release"));
    QCOMPARE(info->findProperty(30)->name, QStringLiteral("Serial"));
    // The change tests below address the words by these ids, which needs a change function in each
    // record.
    for (int id : {24, 26, 28, 30})
        QVERIFY(bool(info->findProperty(id)->change));

    // The factory hands over a new object that the caller has to delete.
    std::unique_ptr<COXTObject> made(info->factory());
    QVERIFY(objectCast<COXTKVT80SerialNumber>(made.get()));
    QCOMPARE(made->classId(), 54);
    QCOMPARE(made->baseClassId(), 1);
}

void tst_KVT80SerialNumber::newHasZeroWords()
{
    COXTKVT80SerialNumber s;
    // Four words of two bytes each make eight bytes, and zero words are still written out in full.
    QCOMPARE(s.toByteArray(), QByteArray(8, '\0'));
    QCOMPARE(s.toUInt64(), quint64(0));
    QCOMPARE(s.toHex(), QStringLiteral("0000000000000000"));
}

void tst_KVT80SerialNumber::forms_data()
{
    // QtTest checks the type of each cell against its column, so the literals in the rows carry a
    // u suffix to be uint; a plain int would be refused.
    QTest::addColumn<uint>("serial");
    QTest::addColumn<uint>("release");
    QTest::addColumn<uint>("number");
    QTest::addColumn<uint>("model");
    QTest::addColumn<QByteArray>("bytesHex");
    QTest::addColumn<quint64>("value");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("upperHex");

    // Serial lands in the top 16 bits of the number and Model in the lowest 16. The two hex texts
    // differ only in the last digit, e against E.
    QTest::newRow("worked example") << 0x1234u << 0x0056u << 0x0007u << 0x000Eu << QByteArray("123400560007000e")
                                    << quint64(0x123400560007000Eull) << "123400560007000e" << "123400560007000E";
    QTest::newRow("all bits") << 0xFFFFu << 0xFFFFu << 0xFFFFu << 0xFFFFu << QByteArray("ffffffffffffffff")
                              << quint64(0xFFFFFFFFFFFFFFFFull) << "ffffffffffffffff" << "FFFFFFFFFFFFFFFF";
    // Bytes above 0x7F are taken as unsigned in the 64-bit form.
    QTest::newRow("high bytes") << 0x80ABu << 0x00C0u << 0xFE01u << 0x0E00u << QByteArray("80ab00c0fe010e00")
                                << quint64(0x80AB00C0FE010E00ull) << "80ab00c0fe010e00" << "80AB00C0FE010E00";
}

void tst_KVT80SerialNumber::forms()
{
    QFETCH(uint, serial);
    QFETCH(uint, release);
    QFETCH(uint, number);
    QFETCH(uint, model);
    QFETCH(QByteArray, bytesHex);
    COXTKVT80SerialNumber s;
    setWords(s, quint16(serial), quint16(release), quint16(number), quint16(model));
    QCOMPARE(s.toByteArray(), QByteArray::fromHex(bytesHex));
    // QTEST compares with the column of the given name, so these values need no QFETCH.
    QTEST(s.toUInt64(), "value");
    QTEST(s.toHex(), "hex");
    QTEST(s.toUpperHex(), "upperHex");
    // Sixteen digits of base 16 cover the 64 bits. This ties the hex text to the number as well as
    // to the row.
    QCOMPARE(QStringLiteral("%1").arg(s.toUInt64(), 16, 16, QLatin1Char('0')), s.toHex());
}

void tst_KVT80SerialNumber::fromByteArrayPartial_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("resultHex");   // starting from aaaa bbbb cccc dddd

    QTest::newRow("none") << QByteArray() << QByteArray("aaaabbbbccccdddd");
    // A single byte replaces only the high half of Serial, turning 0xAAAA into 0x12AA; the low
    // half and the other words stay.
    QTest::newRow("one byte: high of Serial") << QByteArray::fromHex("12") << QByteArray("12aabbbbccccdddd");
    QTest::newRow("three bytes") << QByteArray::fromHex("123456") << QByteArray("123456bbccccdddd");
    // The seventh byte is the high half of Model, so 0xDDDD becomes 0x07DD.
    QTest::newRow("seven bytes") << QByteArray::fromHex("01020304050607") << QByteArray("01020304050607dd");
    QTest::newRow("eight bytes") << QByteArray::fromHex("0102030405060708") << QByteArray("0102030405060708");
    // The ninth and tenth bytes, 09 and 10, are left unused and don't make the input invalid.
    QTest::newRow("ten bytes use eight") << QByteArray::fromHex("01020304050607080910") << QByteArray("0102030405060708");
}

void tst_KVT80SerialNumber::fromByteArrayPartial()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, resultHex);
    COXTKVT80SerialNumber s;
    // The four words differ from each other so that the result shows which bytes were kept and
    // where they stand.
    setWords(s, 0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD);
    s.fromByteArray(bytes);
    QCOMPARE(s.toByteArray().toHex(), resultHex);
}

void tst_KVT80SerialNumber::byteRoundTrip()
{
    COXTKVT80SerialNumber a;
    setWords(a, 0x1234, 0x0056, 0x0007, 0x000E);
    COXTKVT80SerialNumber b;
    b.fromByteArray(a.toByteArray());
    QVERIFY(a == b);
    // Reading the words one by one keeps the test from resting on operator== alone.
    QCOMPARE(b.serial(), quint16(0x1234));
    QCOMPARE(b.release(), quint16(0x0056));
    QCOMPARE(b.number(), quint16(0x0007));
    QCOMPARE(b.model(), quint16(0x000E));
}

void tst_KVT80SerialNumber::equalityIgnoresGuid()
{
    COXTKVT80SerialNumber a;
    COXTKVT80SerialNumber b;
    // The GUIDs have to differ first, otherwise the equality below would say nothing about
    // ignoring them.
    QVERIFY(a.objectGuid() != b.objectGuid());
    setWords(a, 1, 2, 3, 4);
    setWords(b, 1, 2, 3, 4);
    QVERIFY(a == b);
    QVERIFY(!(a != b));
    // Each pass changes one word of a fresh copy, so a word left out of the comparison is caught.
    // With word 0 the copy goes from 1, 2, 3, 4 to 9, 2, 3, 4; 9 occurs nowhere in the original.
    for (int word = 0; word < 4; ++word) {
        COXTKVT80SerialNumber c;
        c.copyWordsFrom(a);
        QVERIFY(c == a);
        switch (word) {
        case 0: c.setSerial(9); break;
        case 1: c.setRelease(9); break;
        case 2: c.setNumber(9); break;
        default: c.setModel(9); break;
        }
        // Both operators are asked, since a class can define them separately and let them drift
        // apart.
        QVERIFY(c != a);
        QVERIFY(!(c == a));
    }
}

void tst_KVT80SerialNumber::jsonRoundTrip()
{
    COXTKVT80SerialNumber s;
    setWords(s, 0xFFFF, 0x0056, 0x8001, 0x0E00);
    const QByteArray json = objectToJson(&s);

    const QJsonArray entries = QJsonDocument::fromJson(json).array();
    QCOMPARE(entries.size(), 1);
    const QJsonObject entry = entries.first().toObject();
    // The words have to be JSON numbers, not text. The key is passed as the message so that a
    // failure names the word.
    for (const char *key : {"Model", "Number", "Release", "Serial"})
        QVERIFY2(entry.value(QLatin1String(key)).isDouble(), key);

    // A copy with the same GUID cannot live beside the original in the registry.
    const QUuid guid = s.objectGuid();
    // The text has to be taken before the GUID is replaced, because the object read back is
    // expected to carry the old one.
    const QByteArray indented = objectToJsonIndented(&s);
    // Giving the original a new GUID frees the old one for the object about to be read.
    s.setObjectGuid(QUuid::createUuid());
    std::unique_ptr<COXTKVT80SerialNumber> read(objectFromJsonAs<COXTKVT80SerialNumber>(indented, ReadCallAfterDeserialize));
    QVERIFY(read);
    QCOMPARE(read->objectGuid(), guid);
    QVERIFY(*read == s);
    QCOMPARE(read->toHex(), QStringLiteral("ffff005680010e00"));
}

void tst_KVT80SerialNumber::changeRecordsSetWords_data()
{
    QTest::addColumn<int>("propertyId");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("hex");
    QTest::newRow("Model") << 24 << QVariant::fromValue(quint16(0x0E00)) << "1111222233330e00";
    // The rows mix quint16, int and text values to show that a change converts what it is given.
    QTest::newRow("Number as int") << 26 << QVariant(7) << "1111222200074444";
    // The text 65535 is 0xFFFF and replaces 0x2222 in the second group of four digits.
    QTest::newRow("Release as text") << 28 << QVariant(QStringLiteral("65535")) << "1111ffff33334444";
    QTest::newRow("Serial") << 30 << QVariant::fromValue(quint16(0x1234)) << "1234222233334444";
}

void tst_KVT80SerialNumber::changeRecordsSetWords()
{
    QFETCH(int, propertyId);
    QFETCH(QVariant, value);
    COXTKVT80SerialNumber s;
    // Four different words make a write to the wrong one visible in the hex text.
    setWords(s, 0x1111, 0x2222, 0x3333, 0x4444);
    // The bytes are saved before the change, as the replaced word can't be read from the object
    // afterwards.
    const QByteArray before = s.toByteArray();
    // The record names its target by GUID, class id and property id only. The object is found from
    // those, so it has to be alive when the change is applied.
    const COXTChangeInfo change(s.objectGuid(), COXTKVT80SerialNumber::ClassID, propertyId, value);
    const QVariant old = applyChangeInfo(&change);
    QVERIFY(old.isValid());
    QTEST(s.toHex(), "hex");
    // The old value is the word that was replaced.
    const int wordIndex = (30 - propertyId) / 2;   // Serial 0, Release 1, Number 2, Model 3
    // The bytes come out as char, which may be signed, so each is made unsigned before the two are
    // joined. For Release the index is 1, and bytes 2 and 3 give 0x22 and 0x22, joined to 0x2222.
    const quint16 oldWord = quint16((quint8(before.at(wordIndex * 2)) << 8) | quint8(before.at(wordIndex * 2 + 1)));
    QCOMPARE(old.toUInt(), uint(oldWord));
}

void tst_KVT80SerialNumber::changeRecordRejectsOutOfRange_data()
{
    QTest::addColumn<int>("propertyId");
    QTest::addColumn<QVariant>("value");
    // 65536 is one above the largest 16-bit value; cut down to 16 bits it would turn into 0.
    QTest::newRow("too large") << 24 << QVariant(65536);
    QTest::newRow("negative") << 26 << QVariant(-1);
    QTest::newRow("text") << 28 << QVariant(QStringLiteral("twelve"));
    // 32 is the next even number after the last property id, 30, and the class record has no entry
    // for it.
    QTest::newRow("unknown property") << 32 << QVariant(1);
}

void tst_KVT80SerialNumber::changeRecordRejectsOutOfRange()
{
    QFETCH(int, propertyId);
    QFETCH(QVariant, value);
    COXTKVT80SerialNumber s;
    setWords(s, 0x1111, 0x2222, 0x3333, 0x4444);
    const COXTChangeInfo change(s.objectGuid(), COXTKVT80SerialNumber::ClassID, propertyId, value);
    // An invalid variant is how a refused change is told apart from an applied one, which returns
    // the old value.
    QVERIFY(!applyChangeInfo(&change).isValid());
    // A refused change has to leave the other words alone too, so the full text is compared.
    QCOMPARE(s.toHex(), QStringLiteral("1111222233334444"));
}

QTEST_GUILESS_MAIN(tst_KVT80SerialNumber)
#include "tst_kvt80serialnumber.moc"
