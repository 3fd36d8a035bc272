/*
 * Tests three functions over JSON text: a scan that reports an object repeating a key whose
 * earlier value was an array or object, a parse that turns such text away and can bound a
 * top-level array, and a search for the next quote or backslash. Tables of small texts drive most
 * checks, each row carrying its input and the expected verdict. The repeat table feeds both the
 * scan and the parse, so the two must agree on what is refused. The tests share no state and can
 * run in any order.
 */
#include "model/jsontext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

using namespace OXTCore;

// Qt Test finds tests through the meta-object, so each must be a private slot. A slot ending in
// _data isn't run as a test; it fills the table for the slot of the same name, which then runs
// once per row.
class tst_JsonText : public QObject
{
    Q_OBJECT

private slots:
    void repeatedKeys_data();
    void repeatedKeys();
    void parseGivesTheReadersReason();
    void largeDocumentsPass();
    void entriesCountedBeforeParsing_data();
    void entriesCountedBeforeParsing();
    void quoteOrEscapeFoundAtEveryOffset_data();
    void quoteOrEscapeFoundAtEveryOffset();
};

// The verdict depends on the earlier value of a repeated key: an array or object there means
// refusal, whatever follows, while a plain value lets the repeat pass.
void tst_JsonText::repeatedKeys_data()
{
    // Column names and types must match the QFETCH lines in repeatedKeys(), since columns are
    // looked up by name at run time.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("refused");
    QTest::newRow("array, then array") << QByteArray(R"({"a":[1,2],"a":[3]})") << true;
    QTest::newRow("object, then number") << QByteArray(R"({"a":{"x":1},"a":3})") << true;
    QTest::newRow("object, then string") << QByteArray(R"({"a":{},"a":"b"})") << true;
    QTest::newRow("escaped spelling of the same key") << QByteArray(R"({"a":[1],"\u0061":2})") << true;
    QTest::newRow("escaped quote in the key") << QByteArray(R"({"a\"b":[1],"a\"b":2})") << true;
    QTest::newRow("escaped letter inside the key") << QByteArray(R"({"key":[1],"k\u0065y":2})") << true;
    QTest::newRow("non-ASCII key, escaped") << QByteArray("{\"\xc3\xa9\":{},\"\\u00e9\":1}") << true;
    // The four bytes encode U+1F600. Less 0x10000 that is 0xF600, whose upper ten bits give d83d
    // and lower ten de00, so both halves must be joined before comparing.
    QTest::newRow("surrogate pair for a plain four-byte key")
        << QByteArray("{\"\xf0\x9f\x98\x80\":[],\"\\ud83d\\ude00\":1}") << true;
    // The repeat comes ten keys later, so early keys must still be remembered once many have been
    // collected.
    QTest::newRow("many container keys, then the first again")
        << QByteArray(R"({"k0":[],"k1":[],"k2":[],"k3":[],"k4":{},"k5":[],"k6":[],"k7":[],"k8":[],"k9":[],"k0":1})")
        << true;
    QTest::newRow("many container keys, then the last again")
        << QByteArray(R"({"k0":[],"k1":[],"k2":[],"k3":[],"k4":{},"k5":[],"k6":[],"k7":[],"k8":[],"k9":[],"k9":1})")
        << true;
    QTest::newRow("two escaped keys, then the first plainly")
        << QByteArray(R"({"ab":[1],"cd":[2],"ab":3})") << true;
    QTest::newRow("deep inside arrays") << QByteArray(R"([[{"k":1,"m":[{"x":[],"x":0}]}]])") << true;
    // Keys and texts longer than a block of sixteen bytes, with the escape on
    // either side of a block's end.
    QTest::newRow("escaped quote ending a block of the key")
        << QByteArray(R"({"xxxxxxxxxxxxxx\"yyyyyyyyyyyyyyyy":[1],"xxxxxxxxxxxxxx\"yyyyyyyyyyyyyyyy":2})") << true;
    // Fifteen x's put the backslash at offset 15 and its quote at 16, counted from the key's first
    // byte, so the pair straddles two blocks.
    QTest::newRow("escaped quote starting a block of the key")
        << QByteArray(R"({"xxxxxxxxxxxxxxx\"yyyyyyyyyyyyyyy":[1],"xxxxxxxxxxxxxxx\"yyyyyyyyyyyyyyy":2})") << true;
    // The keys differ in their last byte alone, so a comparison that stopped at the escape would
    // wrongly refuse this.
    QTest::newRow("long keys that differ after their escapes")
        << QByteArray(R"({"xxxxxxxxxxxxxx\"yyyyyyyyyyyyyyyy":[1],"xxxxxxxxxxxxxx\"yyyyyyyyyyyyyyyz":2})") << false;
    QTest::newRow("long text holding a quoted repeat")
        << QByteArray(R"({"a":[1],"b":"xxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"a\":[2] and \\ more text past two blocks"})")
        << false;
    QTest::newRow("with white space") << QByteArray("{ \"a\" :\n [ ] ,\r\n\t\"a\" : null }") << true;
    // Qt keeps the later value and frees nothing else in these: let them through.
    QTest::newRow("number, then number") << QByteArray(R"({"a":1,"a":2})") << false;
    // The same two kinds of value in the other order are refused above; here the earlier value is
    // a number.
    QTest::newRow("number, then object") << QByteArray(R"({"a":3,"a":{"x":1}})") << false;
    QTest::newRow("strings") << QByteArray(R"({"a":"x","a":"y"})") << false;
    QTest::newRow("same key in sibling objects") << QByteArray(R"([{"a":[1]},{"a":[2]}])") << false;
    QTest::newRow("same key at two depths") << QByteArray(R"({"a":{"a":[1]},"b":[{"a":[]}]})") << false;
    QTest::newRow("key text inside a value") << QByteArray(R"({"a":[1],"b":"\"a\":[2]"})") << false;
    // "k10" begins with the known key "k1", so a match on the prefix alone would refuse it.
    QTest::newRow("many container keys, all different")
        << QByteArray(R"({"k0":[],"k1":[],"k2":[],"k3":[],"k4":{},"k5":[],"k6":[],"k7":[],"k8":[],"k9":[],"k10":1})")
        << false;
    // Keys belong to one object: k0 from the first must be forgotten when the second opens.
    QTest::newRow("a sibling after an object of many keys")
        << QByteArray(R"([{"k0":[],"k1":[],"k2":[],"k3":[],"k4":[],"k5":[],"k6":[],"k7":[],"k8":[]},{"k0":[]}])")
        << false;
    QTest::newRow("keys differing in case") << QByteArray(R"({"a":[1],"A":[2]})") << false;
    QTest::newRow("message form") << QByteArray(R"([{"ClassID":4,"Parameters":[{"Key":0,"Value":1},{"Key":1,"Value":2}]}])")
                                  << false;
    // Not JSON: the reader refuses it; the scan only has to end.
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("cut in a string") << QByteArray(R"({"a":[1],"a)") << false;
    QTest::newRow("cut in an escape") << QByteArray(R"({"a\u00)") << false;
    QTest::newRow("stray closers") << QByteArray("]]}}{") << false;
    // The explicit length is needed because QByteArray would otherwise end the text at the first
    // zero byte.
    QTest::newRow("zero bytes") << QByteArray("{\"a\":[1],\0\0\"b\":1}", 16) << false;
    QTest::newRow("bare words") << QByteArray("truefalse nullnull") << false;
    QTest::newRow("deeper than the reader goes") << QByteArray(3000, '[') << false;
}

void tst_JsonText::repeatedKeys()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, refused);
    QCOMPARE(jsonRepeatsContainerKey(text), refused);
    QString error;
    const QJsonDocument document = parseJsonText(text, &error);
    // Rows that aren't refused get no check on the document, because some are malformed and the
    // reader rejects them for reasons of its own.
    if (refused) {
        QVERIFY(document.isNull());
        QVERIFY(error.contains(QLatin1String("repeats a key")));
    }
}

void tst_JsonText::parseGivesTheReadersReason()
{
    QString error;
    QVERIFY(parseJsonText("{\"a\":", &error).isNull());
    QVERIFY(!error.isEmpty());
    QVERIFY(!error.contains(QLatin1String("repeats")));
    // Drops the message from the failed parse, so the emptiness check below speaks for the second
    // parse alone.
    error.clear();
    const QJsonDocument document = parseJsonText(R"({"a":[1,2],"b":{"c":"d"}})", &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(document.object().value("a").toArray().size(), 2);
    QCOMPARE(document.object().value("b").toObject().value("c").toString(), QStringLiteral("d"));
}

// An upload file of a million values is scanned without trouble.
void tst_JsonText::largeDocumentsPass()
{
    // The large array sits under a key rather than at the top, and no key repeats, so neither rule
    // applies.
    QByteArray text("{\"Values\":[");
    for (int i = 0; i < 1000000; ++i) {
        if (i)
            text += ',';
        text += QByteArray::number(i % 977);
    }
    text += "],\"Name\":\"x\"}";
    QVERIFY(!jsonRepeatsContainerKey(text));
    QCOMPARE(parseJsonText(text).object().value("Values").toArray().size(), 1000000);
}

// The elements of a top-level array are bounded while the text is scanned;
// nested arrays, commas in texts and objects count for nothing.
void tst_JsonText::entriesCountedBeforeParsing_data()
{
    QTest::addColumn<QByteArray>("text");
    // The highest number of top-level elements accepted: with 3, three elements pass and four are
    // refused. Zero means no limit.
    QTest::addColumn<int>("bound");
    QTest::addColumn<bool>("refused");
    QTest::newRow("at the bound") << QByteArray(R"([{"a":1},{"b":2},{"c":3}])") << 3 << false;
    QTest::newRow("one over") << QByteArray(R"([{"a":1},{"b":2},{"c":3},{}])") << 3 << true;
    QTest::newRow("plain values") << QByteArray("[1, 2, 3, 4]") << 3 << true;
    // Two elements at the top, although the inner arrays hold six and four values, both above the
    // bound.
    QTest::newRow("nested arrays") << QByteArray(R"([{"a":[1,2,3,4,5,6]},[7,8,9,10]])") << 3 << false;
    QTest::newRow("commas inside texts") << QByteArray(R"(["a,b,c,d,e", "f"])") << 2 << false;
    QTest::newRow("an object at the top") << QByteArray(R"({"a":1,"b":2,"c":3,"d":4})") << 2 << false;
    QTest::newRow("no bound") << QByteArray("[1,2,3,4,5]") << 0 << false;
    QTest::newRow("empty array") << QByteArray("[]") << 1 << false;
}

void tst_JsonText::entriesCountedBeforeParsing()
{
    QFETCH(QByteArray, text);
    QFETCH(int, bound);
    QFETCH(bool, refused);
    QString error;
    const QJsonDocument document = parseJsonText(text, &error, bound);
    // Each text in the table is valid JSON, so a null document can come only from the bound. An
    // empty array still gives a document that isn't null.
    QCOMPARE(document.isNull(), refused);
    QCOMPARE(error.contains(QLatin1String("holds more than")), refused);
}

void tst_JsonText::quoteOrEscapeFoundAtEveryOffset_data()
{
    QTest::addColumn<char>("special");
    QTest::newRow("quote") << '"';
    QTest::newRow("backslash") << '\\';
}

// Every place in a text of three blocks and a tail, from every start before
// it: the one special byte is where it was put; with none, the end.
void tst_JsonText::quoteOrEscapeFoundAtEveryOffset()
{
    QFETCH(char, special);
    // Three blocks of sixteen bytes make 48, leaving a tail of 5.
    const int size = 53;
    // The last round, place == size, leaves the text without a special byte, and the search must
    // then return the end pointer.
    for (int place = 0; place <= size; ++place) {
        QByteArray text(size, 'a');
        if (place < size)
            text[place] = special;
        // Taken after the write above, since changing a QByteArray may move its storage and leave
        // an older pointer dangling.
        const char *data = text.constData();
        // Starts beyond the place would have the byte behind them. When place and start both equal
        // size, the range is empty and its end is expected.
        for (int start = 0; start <= qMin(place, size); ++start) {
            const char *found = jsonQuoteOrEscape(data + start, data + size);
            // Measured from the start of the text, not of the search: with the byte at 20 and a
            // start of 7, the result must be 20.
            if (int(found - data) != place)
                QFAIL(qPrintable(QStringLiteral("special at %1, start %2: found at %3")
                                     .arg(place).arg(start).arg(found - data)));
        }
    }
}

// Runs without a GUI application, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_JsonText)
#include "tst_jsontext.moc"
