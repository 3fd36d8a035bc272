/*
 * Checks the free helper functions of the core: checksums and hashes, serial numbers and times
 * taken from file names, recursive file lists, size units and names, length-prefixed byte strings,
 * and the archive block key. Each _data function fills a table that feeds the test of the same
 * name row by row. Where a failing call could write to its outputs, they are set to a marker such
 * as 9 or 77 beforehand, so a stray write shows. The stream tests look at both the bytes and the
 * stream status, because short input is reported through the status.
 */
#include "model/corefunctions.h"
#include "model/kvt80serialnumber.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QtTest>

#include <zlib.h>

using namespace OXTCore;

class tst_CoreFunctions : public QObject
{
    Q_OBJECT

private slots:
    void checksums_data();
    void checksums();
    void crcPointerFormMatches();
    void crc32LongPieces_data();
    void crc32LongPieces();
    void sha1HashDecodesDigestAsUtf8_data();
    void sha1HashDecodesDigestAsUtf8();

    void serialNumberFromFileName_data();
    void serialNumberFromFileName();
    void serialNumberFromFileNameWithoutTarget();
    void parseMediaFileName_data();
    void parseMediaFileName();

    void recursiveFileListOrder();
    void recursiveFileListMissingFolder();
    void recursiveFileListSurvivesLinkLoop();

    void sizeInUnits_data();
    void sizeInUnits();
    void sizeUnitName_data();
    void sizeUnitName();
    void codeTypeName_data();
    void codeTypeName();

    void writeCapsLengthAt255();
    void writeEmptyBytes();
    void readShortGivesEmptyAndCorrupt();
    void readIntoShortKeepsWhatArrived();
    void readWithoutLengthByte();
    void skipLengthPrefixed();
    void skipShortIsCorrupt();
    void copyLengthPrefixed();
    void copyShortLeavesOutputUntouched();
    void copyRawBytes_data();
    void copyRawBytes();

    void blockKeyFromIndex();
    void blockKeyFromBlockTime_data();
    void blockKeyFromBlockTime();
    void blockKeyOrder_data();
    void blockKeyOrder();
    void blockKeyInMap();
};

// ------------------------------------------------------------- checksums

void tst_CoreFunctions::checksums_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<uint>("crc16");
    QTest::addColumn<uint>("crc32");
    QTest::newRow("check digits") << QByteArray("123456789") << 0x4B37u << 0xCBF43926u;
    // With no input the start values show through: 0xFFFF for the Modbus CRC-16 and 0 for CRC-32.
    QTest::newRow("no bytes") << QByteArray() << 0xFFFFu << 0u;
    // On the wire the Modbus checksum goes low byte first, so 0xCDC5 follows this request as C5
    // CD.
    QTest::newRow("modbus read request") << QByteArray::fromHex("01030000000A") << 0xCDC5u << 0xDDEBE1C8u;
    QTest::newRow("fox") << QByteArray("The quick brown fox jumps over the lazy dog") << 0xA89Cu << 0x414FA339u;
}

void tst_CoreFunctions::checksums()
{
    QFETCH(QByteArray, data);
    QFETCH(uint, crc16);
    QFETCH(uint, crc32);
    QCOMPARE(uint(crc16Modbus(data)), crc16);
    // The namespace is needed: the local variable hides the function, and zlib.h declares a global
    // crc32 as well.
    QCOMPARE(uint(OXTCore::crc32(data)), crc32);
}

void tst_CoreFunctions::crcPointerFormMatches()
{
    QByteArray data;
    // As 37 is odd, i * 37 + 11 takes each of the 256 byte values once before it repeats, so 1000
    // bytes contain every value at least three times.
    for (int i = 0; i < 1000; ++i)
        data.append(char(i * 37 + 11));
    QCOMPARE(crc16Modbus(data.constData(), data.size()), crc16Modbus(data));
    QCOMPARE(OXTCore::crc32(data.constData(), data.size()), OXTCore::crc32(data));
    // Appending the little-endian CRC-16 gives a residue of 0, as a Modbus receiver checks.
    const quint16 crc = crc16Modbus(data);
    // A copy, so that the checksum is appended to the frame and not to the data it was computed
    // from.
    QByteArray framed = data;
    framed.append(char(crc & 0xFF));
    framed.append(char(crc >> 8));
    QCOMPARE(crc16Modbus(framed), quint16(0));
}

// Long pieces take the folded path where the processor has it: every length
// around its bounds, at every alignment, whole and carried on from a split,
// against zlib's own checksum.
void tst_CoreFunctions::crc32LongPieces_data()
{
    QTest::addColumn<int>("size");
    for (const int size : {63, 255, 256, 257, 271, 1000, 4099, 137000, (1 << 20) + 7})
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

void tst_CoreFunctions::crc32LongPieces()
{
    QFETCH(int, size);
    // The 16 spare bytes leave room for the offsets used below, the largest being 15, without
    // reading past the end.
    QByteArray data(size + 16, Qt::Uninitialized);
    // Seeded with the size, so a failing row meets the same bytes on the next run.
    QRandomGenerator random{quint32(size)};
    for (char &byte : data)
        byte = char(random.generate());
    // Offsets 0, 5, 10 and 15 shift the start against a 16-byte boundary.
    for (int offset = 0; offset < 16; offset += 5) {
        const auto *bytes = reinterpret_cast<const Bytef *>(data.constData() + offset);
        const quint32 expected = quint32(::crc32(0L, bytes, uInt(size)));
        QCOMPARE(OXTCore::crc32(data.constData() + offset, size), expected);
        // The split moves with the offset: size 1000 at offset 5 is cut into 338 and 662 bytes. It
        // stays inside the data even for the smallest size, where 63 / 3 + 15 = 36.
        const int split = size / 3 + offset;
        const quint32 head = crc32Update(0, data.constData() + offset, split);
        QCOMPARE(head, quint32(::crc32(0L, bytes, uInt(split))));
        // The checksum of the head is passed in as the start value, so data that arrives in pieces
        // gives the same result as one call. The first piece starts from 0.
        QCOMPARE(crc32Update(head, data.constData() + offset + split, size - split), expected);
    }
    // Runs of one byte, where a wrong fold constant would cancel out least.
    for (const char fill : {char(0), char(0xFF)}) {
        const QByteArray same(size, fill);
        QCOMPARE(OXTCore::crc32(same),
                 quint32(::crc32(0L, reinterpret_cast<const Bytef *>(same.constData()), uInt(same.size()))));
    }
}

void tst_CoreFunctions::sha1HashDecodesDigestAsUtf8_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("digestHex");
    QTest::newRow("abc") << QStringLiteral("abc") << QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d");
    QTest::newRow("empty") << QString() << QByteArray("da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // UTF-8 bytes of the text are hashed, not Latin-1 or UTF-16.
    QTest::newRow("cyrillic") << QStringLiteral("пароль")
                              << QCryptographicHash::hash(QByteArray("\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c"),
                                                          QCryptographicHash::Sha1)
                                     .toHex();
}

void tst_CoreFunctions::sha1HashDecodesDigestAsUtf8()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, digestHex);
    const QString hash = sha1Hash(text);
    // The 20 raw digest bytes are decoded as if they were UTF-8 text. Sequences that are not valid
    // UTF-8 turn into replacement characters, so the digest can't be recovered from the string,
    // and only strings made the same way can be compared.
    QCOMPARE(hash, QString::fromUtf8(QByteArray::fromHex(digestHex)));
    // Guards against a change to the usual hex form, which would no longer match strings made by
    // this function.
    QVERIFY(hash != QString::fromLatin1(digestHex));
}

// ------------------------------------------------------------- file names

void tst_CoreFunctions::serialNumberFromFileName_data()
{
    // A name needs six parts between underscores, and parts two to five hold model, number,
    // release and serial. In the example, model 14 is stored one byte higher, as 14 * 256 = 3584,
    // while 3, 1 and 57 are kept as they are.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("model");
    QTest::addColumn<uint>("number");
    QTest::addColumn<uint>("release");
    QTest::addColumn<uint>("serial");

    // Failing rows expect the words the test sets beforehand (all 9).
    QTest::newRow("worked example") << "X_14_3_1_57_20230101.json" << true << 3584u << 3u << 1u << 57u;
    // The number of parts must be exactly six: five and seven are both refused, even though the
    // four numbers are in their places.
    QTest::newRow("five parts") << "X_14_3_1_57.json" << false << 9u << 9u << 9u << 9u;
    QTest::newRow("seven parts") << "X_14_3_1_57_a_b.json" << false << 9u << 9u << 9u << 9u;
    QTest::newRow("no extension") << "X_14_3_1_57_20230101" << true << 3584u << 3u << 1u << 57u;
    // A dot in the first part doesn't end the name early. Model 7 gives 7 * 256 = 1792.
    QTest::newRow("dot inside") << "a.b_7_2_3_4_c.mp4" << true << 1792u << 2u << 3u << 4u;
    // The empty part still counts, so this name does have six parts. It fails because the model is
    // not a number.
    QTest::newRow("empty part kept") << "X__3_1_57_y.json" << false << 9u << 9u << 9u << 9u;
    QTest::newRow("not a number") << "X_14_3_x_57_y.json" << false << 9u << 9u << 9u << 9u;
    QTest::newRow("negative") << "X_14_-3_1_57_y.json" << false << 9u << 9u << 9u << 9u;
    QTest::newRow("model 255") << "X_255_0_0_0_y.json" << true << 65280u << 0u << 0u << 0u;
    QTest::newRow("model 256 wraps") << "X_256_0_0_0_y.json" << true << 256u << 0u << 0u << 0u;
    // Number, release and serial keep their low 16 bits: 70000 - 65536 = 4464, 65535 just fits and
    // 65536 becomes 0. Too large a number is not an error.
    QTest::newRow("words kept to 16 bits") << "X_1_70000_65535_65536_y.json" << true << 256u << 4464u << 65535u << 0u;
    // The first and the last part are not looked at, so they may be empty as long as their
    // underscores are there.
    QTest::newRow("unused parts may be empty") << "_1_2_3_4_.json" << true << 256u << 2u << 3u << 4u;
    QTest::newRow("empty name") << "" << false << 9u << 9u << 9u << 9u;
}

void tst_CoreFunctions::serialNumberFromFileName()
{
    QFETCH(QString, name);
    QFETCH(bool, ok);
    COXTKVT80SerialNumber serial;
    // Marker values that a failed call must leave alone. In "X_14_3_x_57_y.json" the first two
    // numbers are fine, yet the model stays 9, so nothing may be stored before all four are read.
    serial.setModel(9);
    serial.setNumber(9);
    serial.setRelease(9);
    serial.setSerial(9);
    QCOMPARE(OXTCore::serialNumberFromFileName(name, &serial), ok);
    QTEST(uint(serial.model()), "model");
    QTEST(uint(serial.number()), "number");
    QTEST(uint(serial.release()), "release");
    QTEST(uint(serial.serial()), "serial");
}

void tst_CoreFunctions::serialNumberFromFileNameWithoutTarget()
{
    // The name is a good one, so false can only come from the missing target.
    QVERIFY(!OXTCore::serialNumberFromFileName(QStringLiteral("X_14_3_1_57_20230101.json"), nullptr));
}

void tst_CoreFunctions::parseMediaFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<uint>("number");

    // In the names the time is written with dots, 10.20.30, and a "T" divides it from the date.
    // The number is the last of six parts, and the four parts between are not checked.
    const QDateTime may1(QDate(2023, 5, 1), QTime(10, 20, 30));
    QTest::newRow("worked example") << "2023-05-01T10.20.30_a_b_c_d_2.mp4" << true << may1 << 2u;
    // The cut at the last "." then falls inside the time.
    QTest::newRow("no extension") << "2023-05-01T10.20.30_a_b_c_d_2" << false << QDateTime() << 77u;
    QTest::newRow("large number") << "2023-05-01T10.20.30_a_b_c_d_3600.avi" << true << may1 << 3600u;
    QTest::newRow("no T") << "2023-05-01_10.20.30_a_b_c_d_2.mp4" << false << QDateTime() << 77u;
    // Exactly one "T" is allowed in the whole name, so one in a later part spoils it too.
    QTest::newRow("two T") << "2023-05-01T10.20.30_T_b_c_d_2.mp4" << false << QDateTime() << 77u;
    QTest::newRow("five parts") << "2023-05-01T10.20.30_a_b_c_2.mp4" << false << QDateTime() << 77u;
    // Once the name has split correctly, both outputs are written even when the call fails. Here
    // the time is good and the number becomes 0, while the next row has an invalid time beside the
    // good number 2. Callers have to go by the return value.
    QTest::newRow("number not decimal") << "2023-05-01T10.20.30_a_b_c_d_x.mp4" << false << may1 << 0u;
    QTest::newRow("invalid month") << "2023-13-01T10.20.30_a_b_c_d_2.mp4" << false << QDateTime() << 2u;
    QTest::newRow("time misses seconds") << "2023-05-01T10.20_a_b_c_d_2.mp4" << false << QDateTime() << 2u;
}

void tst_CoreFunctions::parseMediaFileName()
{
    QFETCH(QString, name);
    QFETCH(bool, ok);
    QFETCH(QDateTime, dateTime);
    QDateTime parsed;
    // The marker 77 stays only in rows that fail before the parts are read.
    uint number = 77;
    QCOMPARE(OXTCore::parseMediaFileName(name, parsed, number), ok);
    QCOMPARE(parsed, dateTime);
    QTEST(number, "number");
}

// ------------------------------------------------------------- file lists

namespace {

// Creates the parent folders as well, so tests can name deep paths directly. A failed open is
// recorded as a test failure but leaves only this helper, not the test that called it.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

} // namespace

void tst_CoreFunctions::recursiveFileListOrder()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString root = temp.path();
    // Created out of order on purpose, so the sorted result can't simply follow the order of
    // creation.
    touch(root + "/b.txt");
    touch(root + "/A.txt");
    touch(root + "/z/one.bin");
    touch(root + "/c/d/deep.bin");
    touch(root + "/c/top.bin");
    QDir(root).mkpath("empty");

    const QString abs = QDir(root).absolutePath();
    // The files of a folder come before those of its subfolders: c/top.bin precedes c/d/deep.bin.
    // The empty folder adds no entry.
    const QStringList expected = {abs + "/A.txt", abs + "/b.txt", abs + "/c/top.bin", abs + "/c/d/deep.bin",
                                  abs + "/z/one.bin"};
    QCOMPARE(recursiveFileList(root), expected);
    // A relative folder gives absolute paths as well.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(root);
    QCOMPARE(recursiveFileList(QStringLiteral("c")), QStringList({abs + "/c/top.bin", abs + "/c/d/deep.bin"}));
    // The current folder belongs to the whole process. It is put back for the tests that follow,
    // and before the temporary folder is removed.
    QDir::setCurrent(previous);
}

void tst_CoreFunctions::recursiveFileListMissingFolder()
{
    QTemporaryDir temp;
    // A folder that doesn't exist gives an empty list, the same as one without files, so the
    // result alone can't tell the two apart.
    QVERIFY(recursiveFileList(temp.path() + "/missing").isEmpty());
}

void tst_CoreFunctions::recursiveFileListSurvivesLinkLoop()
{
    QTemporaryDir temp;
    const QString root = temp.path();
    touch(root + "/a/file.txt");
    // This link leads back to the folder that contains it, so a plain descent would go on through
    // a/back/back without end.
    QVERIFY(QFile::link(root + "/a", root + "/a/back"));
    // A link beside the folder is no loop: its files are listed under it too.
    QVERIFY(QFile::link(root + "/a", root + "/b"));
    const QString abs = QDir(root).absolutePath();
    // The file appears once under each of the two folders and never below "back", so links are
    // followed except where they close a loop.
    QCOMPARE(recursiveFileList(root), QStringList({abs + "/a/file.txt", abs + "/b/file.txt"}));
}

// ------------------------------------------------------------- sizes and names

void tst_CoreFunctions::sizeInUnits_data()
{
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("value");
    QTest::newRow("zero") << quint64(0) << 0 << 0.0;
    QTest::newRow("1023") << quint64(1023) << 0 << 1023.0;
    QTest::newRow("1024") << quint64(1024) << 1 << 1.0;
    QTest::newRow("1536") << quint64(1536) << 1 << 1.5;
    // One byte short of 1 Mb stays in Kb: 1048575 / 1024 = 1023 + 1023/1024. The value isn't
    // rounded up into the next unit.
    QTest::newRow("just below 1 Mb") << quint64(1048575) << 1 << 1023.0 + 1023.0 / 1024.0;
    QTest::newRow("1 Mb") << quint64(1048576) << 2 << 1.0;
    QTest::newRow("1 Gb") << quint64(1073741824) << 3 << 1.0;
    QTest::newRow("5 Gb and 3 bytes") << (quint64(5) << 30) + 3 << 3 << 5.0 + 3.0 / 1073741824.0;
    // Gb is the largest unit, so 2 to the power of 42 bytes stay there as 4096.
    QTest::newRow("4096 Gb") << (quint64(1) << 42) << 3 << 4096.0;
}

void tst_CoreFunctions::sizeInUnits()
{
    QFETCH(quint64, bytes);
    QFETCH(double, value);
    // Neither a valid unit nor a likely default, so the call has to set it.
    int unit = -7;
    const double result = OXTCore::sizeInUnits(bytes, unit);
    QTEST(unit, "unit");
    // Compared with == because QCOMPARE lets doubles differ slightly. That works here as dividing
    // by 1024 loses nothing for these sizes. On failure, 17 digits are enough to show any
    // difference.
    QVERIFY2(result == value, qPrintable(QString::number(result, 'g', 17)));
}

void tst_CoreFunctions::sizeUnitName_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "b.";
    QTest::newRow("1") << 1 << "Kb.";
    QTest::newRow("2") << 2 << "Mb.";
    QTest::newRow("3") << 3 << "Gb.";
    // Numbers on either side of the known units give an empty name, not an error.
    QTest::newRow("4") << 4 << "";
    QTest::newRow("-1") << -1 << "";
}

void tst_CoreFunctions::sizeUnitName()
{
    QFETCH(int, unit);
    QFETCH(QString, name);
    QCOMPARE(OXTCore::sizeUnitName(unit), name);
}

void tst_CoreFunctions::codeTypeName_data()
{
    QTest::addColumn<int>("codeType");
    QTest::addColumn<QString>("name");
    QTest::newRow("brigade") << int(KVT80CodeBrigade) << "Brigade";
    QTest::newRow("work") << int(KVT80CodeWork) << "Work";
    QTest::newRow("field") << int(KVT80CodeField) << "Field";
    QTest::newRow("cluster") << int(KVT80CodeCluster) << "Cluster";
    QTest::newRow("well") << int(KVT80CodeWell) << "Well";
    // The same rule as for size units: a number outside the known code types has an empty name.
    QTest::newRow("5") << 5 << "";
    QTest::newRow("-1") << -1 << "";
}

void tst_CoreFunctions::codeTypeName()
{
    QFETCH(int, codeType);
    QFETCH(QString, name);
    QCOMPARE(OXTCore::codeTypeName(codeType), name);
}

// ------------------------------------------------------------- byte strings

void tst_CoreFunctions::writeCapsLengthAt255()
{
    QByteArray payload(300, '\0');
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char(i);
    QByteArray buffer;
    {
        QDataStream out(&buffer, QIODevice::WriteOnly);
        writeLengthPrefixedBytes(out, payload);
    }
    QCOMPARE(buffer.size(), 256);
    QCOMPARE(quint8(buffer.at(0)), quint8(255));
    QDataStream in(buffer);
    QCOMPARE(readLengthPrefixedBytes(in), payload.left(255));
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(in.atEnd());
}

void tst_CoreFunctions::writeEmptyBytes()
{
    QByteArray buffer;
    {
        QDataStream out(&buffer, QIODevice::WriteOnly);
        writeLengthPrefixedBytes(out, QByteArray());
    }
    // Empty bytes still take one byte, the length 0. They read back with status Ok, which tells
    // them from a failed read.
    QCOMPARE(buffer, QByteArray(1, '\0'));
    QDataStream in(buffer);
    QVERIFY(readLengthPrefixedBytes(in).isEmpty());
    QCOMPARE(in.status(), QDataStream::Ok);
}

void tst_CoreFunctions::readShortGivesEmptyAndCorrupt()
{
    // The length byte promises 10 bytes and only 4 follow. The four are dropped, and the status is
    // the only sign of the failure.
    const QByteArray buffer = QByteArray(1, char(10)) + QByteArray("abcd");
    QDataStream in(buffer);
    QVERIFY(readLengthPrefixedBytes(in).isEmpty());
    QCOMPARE(in.status(), QDataStream::ReadCorruptData);
}

void tst_CoreFunctions::readIntoShortKeepsWhatArrived()
{
    const QByteArray buffer = QByteArray(1, char(10)) + QByteArray("abcd");
    QDataStream in(buffer);
    // Old content, longer than the new, shows whether anything of it survives the call.
    QByteArray bytes("previous content");
    readLengthPrefixedBytesInto(in, bytes);
    QCOMPARE(in.status(), QDataStream::ReadCorruptData);
    // Unlike readLengthPrefixedBytes(), this form keeps the promised size: the 4 bytes that
    // arrived, then 6 zeros. A caller that ignores the status would take the padding for data.
    QCOMPARE(bytes.size(), 10);
    QCOMPARE(bytes.left(4), QByteArray("abcd"));
    QCOMPARE(bytes.mid(4), QByteArray(6, '\0'));

    const QByteArray whole = QByteArray(1, char(3)) + QByteArray("xyz");
    QDataStream good(whole);
    // The same array is used again and has to shrink from 10 bytes to 3.
    readLengthPrefixedBytesInto(good, bytes);
    QCOMPARE(good.status(), QDataStream::Ok);
    QCOMPARE(bytes, QByteArray("xyz"));
}

void tst_CoreFunctions::readWithoutLengthByte()
{
    // The braces make this an object; with empty parentheses it would declare a function.
    QDataStream in(QByteArray{});
    QVERIFY(readLengthPrefixedBytes(in).isEmpty());
    QVERIFY(in.status() != QDataStream::Ok);
}

void tst_CoreFunctions::skipLengthPrefixed()
{
    const QByteArray buffer = QByteArray(1, char(3)) + QByteArray("abc") + QByteArray(1, char(2)) + QByteArray("de");
    QDataStream in(buffer);
    skipLengthPrefixedBytes(in);
    QCOMPARE(in.status(), QDataStream::Ok);
    // The second string comes out whole only if the skip moved past the length byte and exactly 3
    // bytes.
    QCOMPARE(readLengthPrefixedBytes(in), QByteArray("de"));
}

void tst_CoreFunctions::skipShortIsCorrupt()
{
    const QByteArray buffer = QByteArray(1, char(9)) + QByteArray("abc");
    QDataStream in(buffer);
    skipLengthPrefixedBytes(in);
    // Running off the end while skipping sets the same status as a short read, so callers can
    // treat both alike.
    QCOMPARE(in.status(), QDataStream::ReadCorruptData);
}

void tst_CoreFunctions::copyLengthPrefixed()
{
    // "rest" lies beyond the 3 counted bytes and must not be copied, while the length byte itself
    // must be.
    const QByteArray buffer = QByteArray(1, char(3)) + QByteArray("abcrest");
    QDataStream in(buffer);
    QByteArray copied;
    {
        QDataStream out(&copied, QIODevice::WriteOnly);
        copyLengthPrefixedBytes(in, out);
    }
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(copied, QByteArray(1, char(3)) + QByteArray("abc"));
}

void tst_CoreFunctions::copyShortLeavesOutputUntouched()
{
    const QByteArray buffer = QByteArray(1, char(8)) + QByteArray("abc");
    QDataStream in(buffer);
    QByteArray copied;
    {
        QDataStream out(&copied, QIODevice::WriteOnly);
        copyLengthPrefixedBytes(in, out);
    }
    QCOMPARE(in.status(), QDataStream::ReadCorruptData);
    // Nothing is written before the input proves long enough. Even a lone length byte would leave
    // the output unreadable from there on.
    QVERIFY(copied.isEmpty());

    // Without even a length byte the copy must not write a 0 length, which would turn a failure
    // into a valid empty string.
    QDataStream empty(QByteArray{});
    QDataStream out(&copied, QIODevice::WriteOnly);
    copyLengthPrefixedBytes(empty, out);
    QVERIFY(empty.status() != QDataStream::Ok);
    QVERIFY(copied.isEmpty());
}

void tst_CoreFunctions::copyRawBytes_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("copied");
    QTest::addColumn<int>("status");
    QTest::newRow("part") << 3 << QByteArray("abc") << int(QDataStream::Ok);
    QTest::newRow("all") << 6 << QByteArray("abcdef") << int(QDataStream::Ok);
    QTest::newRow("none") << 0 << QByteArray() << int(QDataStream::Ok);
    // One byte more than there is copies nothing at all, not the six available bytes. A negative
    // count gets the same status, while 0 is a valid request.
    QTest::newRow("more than there is") << 7 << QByteArray() << int(QDataStream::ReadCorruptData);
    QTest::newRow("negative") << -1 << QByteArray() << int(QDataStream::ReadCorruptData);
}

void tst_CoreFunctions::copyRawBytes()
{
    QFETCH(int, count);
    QFETCH(QByteArray, copied);
    QDataStream in(QByteArray("abcdef"));
    QByteArray output;
    {
        QDataStream out(&output, QIODevice::WriteOnly);
        OXTCore::copyRawBytes(in, out, count);
    }
    QCOMPARE(output, copied);
    QTEST(int(in.status()), "status");
}

// ------------------------------------------------------------- block key

void tst_CoreFunctions::blockKeyFromIndex()
{
    // The index is split into 8 high and 32 low bits, so 0xFFAB12345678 loses its top 0xFF and
    // becomes 0xAB and 0x12345678.
    const SKVT80ArchiveDataBlockKey key = SKVT80ArchiveDataBlockKey::fromIndex(0xFFAB12345678ull, 1234, 0x103);
    QCOMPARE(key.timeOfDay, 1234);
    QCOMPARE(key.indexHigh, quint8(0xAB));   // bits 32 to 39 only
    QCOMPARE(key.indexLow, quint32(0x12345678));
    QCOMPARE(key.type, quint8(0x03));        // the type's low byte
}

void tst_CoreFunctions::blockKeyFromBlockTime_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<int>("timeOfDay");
    // A null time gives 0, the same as midnight, so the key can't tell the two apart.
    QTest::newRow("null") << QDateTime() << 0;
    QTest::newRow("midnight") << QDateTime(QDate(2023, 5, 1), QTime(0, 0)) << 0;
    // Milliseconds since midnight: 3600 * 1000 + 5. The last one of the day is 86400000 - 1.
    QTest::newRow("one hour and 5 ms") << QDateTime(QDate(2023, 5, 1), QTime(1, 0, 0, 5)) << 3600005;
    QTest::newRow("last ms") << QDateTime(QDate(2023, 5, 1), QTime(23, 59, 59, 999)) << 86399999;
}

void tst_CoreFunctions::blockKeyFromBlockTime()
{
    QFETCH(QDateTime, time);
    QFETCH(int, timeOfDay);
    QCOMPARE(SKVT80ArchiveDataBlockKey::fromBlock(7, time, 2).timeOfDay, timeOfDay);
    // Both forms must give the same key. The date plays no part in it, so blocks of different days
    // can share a key if the rest matches.
    QCOMPARE(SKVT80ArchiveDataBlockKey::fromBlock(7, time.time(), 2).timeOfDay, timeOfDay);
}

void tst_CoreFunctions::blockKeyOrder_data()
{
    QTest::addColumn<int>("timeA");
    QTest::addColumn<quint64>("indexA");
    QTest::addColumn<int>("typeA");
    QTest::addColumn<int>("timeB");
    QTest::addColumn<quint64>("indexB");
    QTest::addColumn<int>("typeB");
    QTest::addColumn<int>("order");   // -1 a < b, 0 equal, 1 a > b

    // The first key has the larger index and type but the earlier time, and the time decides.
    QTest::newRow("time first") << 1 << quint64(0xFF00000000ull) << 4 << 2 << quint64(0) << 1 << -1;
    // High parts 1 and 2 decide, although the low part of the first key is 0xFFFFFFFF and that of
    // the second is 0.
    QTest::newRow("index high before low") << 5 << quint64(0x01FFFFFFFFull) << 1 << 5 << quint64(0x0200000000ull) << 1 << -1;
    QTest::newRow("index low") << 5 << quint64(10) << 4 << 5 << quint64(9) << 1 << 1;
    QTest::newRow("type last") << 5 << quint64(10) << 1 << 5 << quint64(10) << 2 << -1;
    QTest::newRow("equal") << 5 << quint64(10) << 3 << 5 << quint64(10) << 3 << 0;
    // 0x10000000001 has bit 40 set, which the key doesn't keep. Both sides end up as index 1 and
    // are equal, so indexes that far apart would collide.
    QTest::newRow("bits above 39 ignored") << 5 << quint64(0x10000000001ull) << 3 << 5 << quint64(1) << 3 << 0;
}

void tst_CoreFunctions::blockKeyOrder()
{
    QFETCH(int, timeA);
    QFETCH(quint64, indexA);
    QFETCH(int, typeA);
    QFETCH(int, timeB);
    QFETCH(quint64, indexB);
    QFETCH(int, typeB);
    QFETCH(int, order);
    const auto a = SKVT80ArchiveDataBlockKey::fromIndex(indexA, timeA, typeA);
    const auto b = SKVT80ArchiveDataBlockKey::fromIndex(indexB, timeB, typeB);
    // The operators are all held against the same expected order, so they can't contradict each
    // other. A sorted container depends on that.
    QCOMPARE(a < b, order < 0);
    QCOMPARE(b < a, order > 0);
    QCOMPARE(a == b, order == 0);
    QCOMPARE(a != b, order != 0);
    QCOMPARE(a <= b, order <= 0);
    QCOMPARE(a >= b, order >= 0);
}

void tst_CoreFunctions::blockKeyInMap()
{
    QMap<SKVT80ArchiveDataBlockKey, int> map;
    // Takes time, high index, low index and type in that order, all as plain numbers. The keys go
    // in backwards, and the map has to sort them.
    map.insert(SKVT80ArchiveDataBlockKey(200, 0, 1, 1), 3);
    map.insert(SKVT80ArchiveDataBlockKey(100, 1, 0, 1), 2);
    map.insert(SKVT80ArchiveDataBlockKey(100, 0, 5, 2), 1);
    // The same key again replaces the entry, so the map ends with 3 entries, not 4.
    map.insert(SKVT80ArchiveDataBlockKey(100, 0, 5, 2), 1);
    QCOMPARE(map.size(), 3);
    QCOMPARE(map.values(), QList<int>({1, 2, 3}));
    // An index of 1 << 32 splits into high 1 and low 0, which is the second key inserted above.
    QVERIFY(map.contains(SKVT80ArchiveDataBlockKey::fromIndex(quint64(1) << 32, 100, 1)));
}

QTEST_GUILESS_MAIN(tst_CoreFunctions)
#include "tst_corefunctions.moc"
