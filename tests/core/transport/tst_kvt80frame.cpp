/*
 * Checks the byte format of KVT80 frames by building them, parsing them and sending one through
 * the other. The build tests compare whole frames byte for byte, which pins the layout the parse
 * tests then feed in by hand. Parsing works on a receive buffer that it shortens in place, so
 * those tests check what remains in the buffer as well as the result.
 */
#include <QtTest>

#include "transport/kvt80frame.h"
#include "model/kernelinfo.h"

using namespace OXTCore;

// QtTest runs the private slots as tests. A slot whose name ends in _data fills a table first, and
// the slot it is named after then runs once per row.
class tst_kvt80frame : public QObject
{
    Q_OBJECT

private slots:
    void build_data();
    void build();
    void buildFromKernelInfo();
    void sizeLimit_data();
    void sizeLimit();
    void parse_data();
    void parse();
    void incompleteFrameLeavesBuffer_data();
    void incompleteFrameLeavesBuffer();
    void takesOneFrameAtATime();
    void roundTrip_data();
    void roundTrip();
};

static QByteArray hex(const char *text)
{
    // fromHex skips characters that are not hex digits, so a typo in a row shortens the bytes
    // instead of failing here.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A frame is C0, address, payload, checksum, C1. The checksum brings the sum of the unescaped
// bytes between the marks to 0 modulo 256: 05 + 00 + FB = 100 hex. Between the marks C0 is written
// DB DC, C1 is DB DE and DB is DB DD.
void tst_kvt80frame::build_data()
{
    QTest::addColumn<quint32>("netAddress");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("address 5 command 0") << 5u << hex("00") << hex("C0 05 00 FB C1");
    QTest::newRow("escaped data byte") << 1u << hex("07 00 DB") << hex("C0 01 07 00 DB DD 1D C1");
    // 300 is 12C hex, sent as FF FF and then four bytes, lowest first: 2C 01 00 00. Both FF bytes
    // count in the checksum: the sum ends in 2C, so D4 follows.
    QTest::newRow("long address 300") << 300u << hex("01") << hex("C0 FF FF 2C 01 00 00 01 D4 C1");
    QTest::newRow("identification request") << 255u << hex("01") << hex("C0 FF 01 00 C1");
    // The smallest address in the long form; 255 in the row above still fits in one byte.
    QTest::newRow("address 256 long form") << 256u << hex("01") << hex("C0 FF FF 00 01 00 00 01 00 C1");
    QTest::newRow("payload C0") << 2u << hex("C0") << hex("C0 02 DB DC 3E C1");
    QTest::newRow("payload C1") << 2u << hex("C1") << hex("C0 02 DB DE 3D C1");
    QTest::newRow("address DB") << 0xDBu << hex("00") << hex("C0 DB DD 00 25 C1");
    // The checksum is escaped like the data: 00 + 40 needs C0, which must not appear bare inside a
    // frame.
    QTest::newRow("checksum C0") << 0u << hex("40") << hex("C0 00 40 DB DC C1");
    QTest::newRow("checksum C1") << 0u << hex("3F") << hex("C0 00 3F DB DE C1");
    QTest::newRow("checksum DB") << 0u << hex("25") << hex("C0 00 25 DB DD C1");
}

void tst_kvt80frame::build()
{
    QFETCH(quint32, netAddress);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, frame);
    // Compared as spaced hex text, so that a failure shows the differing bytes.
    QCOMPARE(buildKvt80Frame(netAddress, payload).toHex(' '), frame.toHex(' '));
}

void tst_kvt80frame::buildFromKernelInfo()
{
    COXTKVT80Model14KernelInfo info;
    info.setNetAddress(5);
    QCOMPARE(buildKvt80Frame(info, hex("00")), hex("C0 05 00 FB C1"));
}

void tst_kvt80frame::sizeLimit_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("frameSize");
    // Start, address, payload, checksum FF, end: the payload plus 4 bytes.
    QTest::newRow("512 bytes go out") << QByteArray(508, '\0') << 512;
    // A frame over the limit comes back as an empty array, not cut short.
    QTest::newRow("513 bytes do not") << QByteArray(509, '\0') << 0;
    // Escaping counts: 254 escaped bytes make 508 body bytes.
    QTest::newRow("escaped 512") << QByteArray(254, char(0xC0)) << 512;
    // The checksum here is BF and needs no escape, so the size is 510 + 4 = 514.
    QTest::newRow("escaped 514") << QByteArray(255, char(0xC0)) << 0;
}

void tst_kvt80frame::sizeLimit()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, frameSize);
    QCOMPARE(buildKvt80Frame(1, payload).size(), frameSize);
}

void tst_kvt80frame::parse_data()
{
    QTest::addColumn<quint32>("netAddress");
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<bool>("found");
    QTest::addColumn<quint32>("address");
    // An int, because the rows give int literals and QtTest requires a value's type to match its
    // column.
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("rest");

    QTest::newRow("plain") << 5u << hex("C0 05 00 FB C1") << true << 5u << 0x00 << QByteArray() << QByteArray();
    QTest::newRow("escaped data") << 1u << hex("C0 01 07 00 DB DD 1D C1") << true << 1u << 0x07 << hex("00 DB")
                                  << QByteArray();
    QTest::newRow("long address") << 300u << hex("C0 FF FF 2C 01 00 00 01 D4 C1") << true << 300u << 0x01
                                  << QByteArray() << QByteArray();
    // At 255 and 256 a frame is taken whatever its sender, and the address returned is the
    // sender's, here 6.
    QTest::newRow("any sender at 255") << 255u << hex("C0 06 01 F9 C1") << true << 6u << 0x01 << QByteArray()
                                       << QByteArray();
    QTest::newRow("any sender at 256") << 256u << hex("C0 FF FF 2C 01 00 00 01 D4 C1") << true << 300u << 0x01
                                       << QByteArray() << QByteArray();
    // A complete frame for another address is removed from the buffer although nothing is
    // returned.
    QTest::newRow("other address dropped") << 5u << hex("C0 06 01 F9 C1") << false << 0u << 0 << QByteArray()
                                           << QByteArray();
    // 05 + 00 + FA gives FF, not 0. The same call goes on to the next frame, so a bad one does not
    // hide the good one behind it.
    QTest::newRow("bad checksum dropped, next taken")
        << 5u << hex("C0 05 00 FA C1 C0 05 02 F9 C1") << true << 5u << 0x02 << QByteArray() << QByteArray();
    // The sum is right, but two bytes hold only an address and a checksum, with no command.
    QTest::newRow("too short dropped") << 255u << hex("C0 00 00 C1") << false << 0u << 0 << QByteArray()
                                       << QByteArray();
    QTest::newRow("short for long address") << 256u << hex("C0 05 00 FB C1") << false << 0u << 0 << QByteArray()
                                            << QByteArray();
    QTest::newRow("tail of old frame dropped")
        << 5u << hex("12 34 C1 C0 05 00 FB C1") << true << 5u << 0x00 << QByteArray() << QByteArray();
    QTest::newRow("garbage before frame") << 5u << hex("77 C0 05 00 FB C1") << true << 5u << 0x00 << QByteArray()
                                          << QByteArray();
    QTest::newRow("bytes behind stay") << 5u << hex("C0 05 00 FB C1 C0 05") << true << 5u << 0x00 << QByteArray()
                                       << hex("C0 05");
    QTest::newRow("escaped checksum") << 0u << hex("C0 00 40 DB DC C1") << true << 0u << 0x40 << QByteArray()
                                      << QByteArray();
    // DB followed by 1D is no escape pair, so DB stays as data and 1D is the checksum: 01 + 07 +
    // DB + 1D = 100 hex.
    QTest::newRow("lone escape stays") << 255u << hex("C0 01 07 DB 1D C1") << true << 1u << 0x07 << hex("DB")
                                       << QByteArray();
}

void tst_kvt80frame::parse()
{
    QFETCH(quint32, netAddress);
    QFETCH(QByteArray, buffer);
    QFETCH(bool, found);
    QFETCH(quint32, address);
    QFETCH(int, command);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, rest);

    QByteArray outData;
    quint32 outAddress = 0;
    quint8 outCommand = 0;
    QCOMPARE(parseKvt80Frame(netAddress, buffer, outData, outAddress, outCommand), found);
    QCOMPARE(buffer.toHex(' '), rest.toHex(' '));
    // Without a frame the expected address, command and data are mere fillers; only the result and
    // the buffer count.
    if (!found)
        return;
    QCOMPARE(outAddress, address);
    QCOMPARE(int(outCommand), command);
    QCOMPARE(outData.toHex(' '), data.toHex(' '));
}

void tst_kvt80frame::incompleteFrameLeavesBuffer_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::newRow("no end yet") << hex("C0 05 00");
    // An end mark alone removes nothing. The bytes before a start mark go only once a whole frame
    // follows, as in the parse rows.
    QTest::newRow("no start") << hex("05 00 FB C1");
    QTest::newRow("empty") << QByteArray();
}

void tst_kvt80frame::incompleteFrameLeavesBuffer()
{
    QFETCH(QByteArray, buffer);
    const QByteArray before = buffer;
    QByteArray data;
    quint32 address = 0;
    quint8 command = 0;
    QVERIFY(!parseKvt80Frame(5, buffer, data, address, command));
    QCOMPARE(buffer, before);
}

void tst_kvt80frame::takesOneFrameAtATime()
{
    COXTKVT80Model7KernelInfo info;
    info.setNetAddress(7);
    // Two frames back to back, as one read from a stream may deliver them; each call must take
    // just the first.
    QByteArray buffer = buildKvt80Frame(info, hex("03 AA")) + buildKvt80Frame(info, hex("04 BB"));
    QByteArray data;
    quint32 address = 0;
    quint8 command = 0;
    QVERIFY(parseKvt80Frame(info, buffer, data, address, command));
    QCOMPARE(int(command), 3);
    QCOMPARE(data, hex("AA"));
    QVERIFY(parseKvt80Frame(info, buffer, data, address, command));
    QCOMPARE(int(command), 4);
    QCOMPARE(data, hex("BB"));
    QVERIFY(buffer.isEmpty());
}

void tst_kvt80frame::roundTrip_data()
{
    QTest::addColumn<quint32>("netAddress");
    QTest::addColumn<QByteArray>("payload");
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.append(char(i));
    QTest::newRow("every byte value, short address") << 9u << everyByte;
    // The address bytes go out as DB C1 C0 00, so the three special values are escaped inside the
    // address too.
    QTest::newRow("every byte value, long address") << 0xC0C1DBu << everyByte;
}

void tst_kvt80frame::roundTrip()
{
    QFETCH(quint32, netAddress);
    QFETCH(QByteArray, payload);
    QByteArray buffer = buildKvt80Frame(netAddress, payload);
    // An empty result would mean the size limit was hit. With the short address, 256 payload
    // bytes, three of them escaped, make 263 bytes, well below 512.
    QVERIFY(!buffer.isEmpty());
    QByteArray data;
    quint32 address = 0;
    quint8 command = 0;
    QVERIFY(parseKvt80Frame(netAddress, buffer, data, address, command));
    QCOMPARE(address, netAddress);
    // The first payload byte comes back as the command and the remaining 255 as data.
    QCOMPARE(int(command), int(quint8(payload.at(0))));
    QCOMPARE(data, payload.mid(1));
}

QTEST_GUILESS_MAIN(tst_kvt80frame)
#include "tst_kvt80frame.moc"
