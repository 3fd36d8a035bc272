/*
 * Pins down the stored form of the archive data blocks and what is built on it: reading, copying,
 * indexing, remapping channel ids, keys, JSON and the memory of decoded blocks. makeBlock()
 * supplies one sample per row, and blockBytes() sends it through the readers and writers in both
 * byte orders against fixed bytes. Other tests feed cut or contradictory bytes and check the
 * result, the stream status and how much was left unread. The last two decode whole days and look
 * at the block objects themselves: their registry entries, GUIDs, addresses and deletion.
 */
#include "threadcputimer.h"
#include "archivefixtures.h"

#include "model/jsongraph.h"
#include "model/objectregistry.h"

#include <QJsonDocument>
#include <QThread>
#include <QtTest>

using namespace OXTCore;
using namespace OXTTest;

namespace {

// Carried as an int in the test tables. The two type 1 rows complement each other: one has a value
// but no codes, the other codes but no values.
enum EBlockRow { BaseNullTime, Model14Event, Model14Parameters, Model7Common, Model7CommonEmpty, Model7Events };

// Gives a new block that the caller has to delete or hand on; a number outside the enum gives
// null.
COXTKVT80BaseArchiveDataBlock *makeBlock(int row)
{
    switch (row) {
    case BaseNullTime: {
        auto *block = new COXTKVT80BaseArchiveDataBlock;
        // Eight different bytes, so a wrong byte order shows at each place.
        block->setIndex(0x0102030405060708ULL);
        return block;
    }
    case Model14Event:
        return eventBlock(blockIndex(5, 0x10), 3600000, 7, {1, 2});
    case Model14Parameters:
        return parametersBlock(1, 0, {{0, 0x123}, {1, -16}});
    case Model7Common:
    case Model7CommonEmpty: {
        auto *block = new COXTKVT80Model7ArchiveCommonDataBlock;
        block->setIndex(2);
        block->setTime(QTime::fromMSecsSinceStartOfDay(1000));
        block->setEvents(0x0A0B0C0D);
        if (row == Model7Common) {
            SKVT80Model7ChannelValue value;
            value.channelId = 2;
            value.raw = 0x7FFF;
            value.mode = 0x21;
            block->setValues({value});
        } else {
            // Empty codes between filled ones: they keep their place in the bytes as a zero
            // length, so the fifth code stays the fifth.
            block->setCodes({"1", "22", "", "", "4444"});
        }
        return block;
    }
    case Model7Events: {
        auto *block = new COXTKVT80Model7ArchiveEventsDataBlock;
        block->setIndex(3);
        block->setTime(QTime::fromMSecsSinceStartOfDay(1000));
        block->setEvent(0x0102);
        block->setTag1(3);
        // A negative value shows the width of this field: it is stored as four FF bytes, while its
        // neighbours take two bytes each.
        block->setTag2(-1);
        block->setTag3(5);
        block->setBrigadeCode("77");
        return block;
    }
    }
    return nullptr;
}

// Copies one stored block between byte orders and returns the status of the input, which tells
// whether the source could be read. The buffer is replaced, not added to, so it can serve several
// calls.
QDataStream::Status copyStatus(const QByteArray &from, QDataStream::ByteOrder fromOrder, QDataStream::ByteOrder toOrder,
                               QByteArray &copied)
{
    QDataStream in(from);
    in.setVersion(QDataStream::Qt_5_2);
    in.setByteOrder(fromOrder);
    copied = bytesOf([&](QDataStream &out) { copyStoredArchiveDataBlock(out, in, true, 0); }, toOrder);
    return in.status();
}

} // namespace

class tst_ArchiveDataBlock : public QObject
{
    Q_OBJECT

private slots:
    void blockBytes_data();
    void blockBytes();
    void readFailures_data();
    void readFailures();
    void remappedWrite();
    void emptyMapEqualsPlainWriteWithOffset();
    void longCodeIsCut();
    void largestIndexWraps();
    void channelValues_data();
    void channelValues();
    void blockKey();
    void jsonRoundTrip();
    void streamReaderReplacesSameIndex();
    void indexVisitsEveryHeader();
    void damagedCountsStopQuickly_data();
    void damagedCountsStopQuickly();
    void blocksStayOutOfRegistry();
    void dayBlocksComeInRunsAndGoOneByOne();
};

void tst_ArchiveDataBlock::blockBytes_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("expected");
    // What serializedSize() gives, which is not the length of the expected bytes: the length byte
    // of each code and the count before the values or parameters are not in it. The first type 1
    // row is 29 bytes long but accounted as 22, less five code lengths and a two-byte count.
    QTest::addColumn<int>("accountedSize");
    // A null time is stored as FFFFFFFF, which keeps it apart from midnight, stored as zero. The
    // block is its 13-byte header alone: eight of index, one of type, four of time.
    QTest::newRow("base, null time") << int(BaseNullTime) << hex("0807060504030201 00 FFFFFFFF") << 13;
    QTest::newRow("type 4 event") << int(Model14Event)
                                  << hex("1000000005000000 04 80EE3600 07000000 02 01000000 02000000") << 25;
    // 34 is 13 for the header, 9 code characters and two values of 6 bytes each: a two-byte
    // channel id and a four-byte packed reading.
    QTest::newRow("type 3 parameters")
        << int(Model14Parameters)
        << hex("0100000000000000 03 00000000 023132 0133 023435 0136 03373839 0200 000023010000 0100F0FFFFFF") << 34;
    QTest::newRow("type 1 common") << int(Model7Common)
                                   << hex("0200000000000000 01 E8030000 0D0C0B0A 00 00 00 00 00 0100 0200FF7F21") << 22;
    // 17 is the header with the four-byte events field, 7 the characters of the codes "1", "22"
    // and "4444".
    QTest::newRow("type 1 without values") << int(Model7CommonEmpty)
                                           << hex("0200000000000000 01 E8030000 0D0C0B0A 0131 023232 00 00 0434343434 0000")
                                           << 17 + 7;
    QTest::newRow("type 2 events") << int(Model7Events)
                                   << hex("0300000000000000 02 E8030000 0201 0300 FFFFFFFF 0500 023737") << 25;
}

// Written little-endian, read back, written big-endian and read back, copied
// as stored bytes in both orders: every path gives the same bytes.
void tst_ArchiveDataBlock::blockBytes()
{
    QFETCH(int, row);
    QFETCH(QByteArray, expected);
    QFETCH(int, accountedSize);
    QScopedPointer<COXTKVT80BaseArchiveDataBlock> block(makeBlock(row));
    QCOMPARE(block->serializedSize(), accountedSize);
    QCOMPARE(bytesOf([&](QDataStream &out) { block->writeToStream(out); }), expected);

    // Big-endian bytes are read too, and then written little-endian, so one set of expected bytes
    // serves both orders.
    for (QDataStream::ByteOrder order : {QDataStream::LittleEndian, QDataStream::BigEndian}) {
        const QByteArray written = bytesOf([&](QDataStream &out) { block->writeToStream(out); }, order);
        QDataStream in(written);
        in.setVersion(QDataStream::Qt_5_2);
        in.setByteOrder(order);
        QScopedPointer<COXTKVT80BaseArchiveDataBlock> read(readArchiveDataBlock(in));
        QVERIFY(read);
        QCOMPARE(in.status(), QDataStream::Ok);
        // The reader must take exactly one block; a byte too few or too many would put the next
        // block of a stream out of step.
        QVERIFY(in.atEnd());
        QCOMPARE(read->classId(), block->classId());
        QCOMPARE(read->time().isNull(), block->time().isNull());
        QCOMPARE(bytesOf([&](QDataStream &out) { read->writeToStream(out); }), expected);

        QByteArray copied;
        // A copy into little-endian has to match the expected bytes whatever the order of the
        // source; the copy in the same order further down has to match its source byte for byte.
        QCOMPARE(copyStatus(written, order, QDataStream::LittleEndian, copied), QDataStream::Ok);
        QCOMPARE(copied, expected);
        QCOMPARE(copyStatus(written, order, order, copied), QDataStream::Ok);
        QCOMPARE(copied, written);

        // Indexing has to step over the contents of each block type to reach the end, though the
        // index is what is checked of the entry.
        QDataStream indexIn(written);
        indexIn.setByteOrder(order);
        TStoredBlockIndex index;
        QVERIFY(indexStoredArchiveDataBlock(indexIn, index));
        QVERIFY(indexIn.atEnd());
        QCOMPARE(index.size(), 1);
        QCOMPARE(index.first().index, block->index());
    }
}

void tst_ArchiveDataBlock::readFailures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("blockReturned");
    QTest::addColumn<int>("statusAfter");
    QTest::addColumn<int>("bytesLeft");
    // The count says two records, 12 bytes, but 10 are there: one whole record and four bytes of
    // the next.
    const QByteArray type3 = hex("0100000000000000 03 00000000 00 00 00 00 00 0200 000023010000 0100F0FF");
    // The short run is refused as a whole: the 10 bytes stay unread, and the first record, though
    // complete, does not bring a block back.
    QTest::newRow("type 3 record run cut short") << type3 << false << int(QDataStream::ReadCorruptData) << 10;
    // A bare header is a full block of type 0; the byte after it belongs to whatever follows and
    // is left.
    QTest::newRow("type 0 header") << hex("0100000000000000 00 00000000 AA") << true << int(QDataStream::Ok) << 1;
    // An unknown type gives no block but leaves the status Ok, with the header already taken. A
    // caller has to look at the pointer as well as the status.
    QTest::newRow("type 5 header") << hex("0100000000000000 05 00000000 AABB") << false << int(QDataStream::Ok) << 2;
    // The code announces five characters and one is there; here the rest of the input is used up.
    QTest::newRow("type 1 code cut short") << hex("0100000000000000 01 00000000 00000000 0531") << false
                                           << int(QDataStream::ReadCorruptData) << 0;
}

void tst_ArchiveDataBlock::readFailures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, blockReturned);
    QFETCH(int, statusAfter);
    QFETCH(int, bytesLeft);
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    QScopedPointer<COXTKVT80BaseArchiveDataBlock> block(readArchiveDataBlock(in));
    QCOMPARE(bool(block), blockReturned);
    QCOMPARE(int(in.status()), statusAfter);
    QCOMPARE(int(in.device()->bytesAvailable()), bytesLeft);
}

// Channel ids are replaced while writing, and the readings and the size stay the same. Id 0
// becomes 4 and id 9 becomes 2; id 1 is not in the map and keeps its number.
void tst_ArchiveDataBlock::remappedWrite()
{
    QScopedPointer<COXTKVT80BaseArchiveDataBlock> block(parametersBlock(1, 0, {{0, 0x123}, {1, -16}, {9, 5}}));
    const QByteArray plain = bytesOf([&](QDataStream &out) { block->writeToStream(out); });
    const QByteArray remapped =
        bytesOf([&](QDataStream &out) { block->writeToStreamRemapped(out, {{0, 4}, {9, 2}}, 0); });
    QCOMPARE(remapped.size(), plain.size());
    // The last 18 bytes are the three records of 6 bytes each.
    const QByteArray values = remapped.right(18);
    QCOMPARE(values, hex("040023010000 0100F0FFFFFF 020005000000"));
}

// The last argument is added to the index on the way out. With an empty map that has to be the one
// difference from a plain write, also for the block types that carry no channel ids.
void tst_ArchiveDataBlock::emptyMapEqualsPlainWriteWithOffset()
{
    for (int row : {int(Model14Event), int(Model14Parameters), int(Model7Common), int(Model7Events)}) {
        QScopedPointer<COXTKVT80BaseArchiveDataBlock> block(makeBlock(row));
        // Taken before setIndex() below: this call must see the old index, and the plain write
        // after it the moved one.
        const QByteArray remapped =
            bytesOf([&](QDataStream &out) { block->writeToStreamRemapped(out, {}, quint64(1) << 40); });
        block->setIndex(block->index() + (quint64(1) << 40));
        QCOMPARE(remapped, bytesOf([&](QDataStream &out) { block->writeToStream(out); }));
    }
}

// The length in front of a code is one byte, so 300 characters are cut to 255 and the length says
// 255, keeping the bytes readable.
void tst_ArchiveDataBlock::longCodeIsCut()
{
    auto *block = new COXTKVT80Model7ArchiveEventsDataBlock;
    QScopedPointer<COXTKVT80BaseArchiveDataBlock> owner(block);
    block->setBrigadeCode(QByteArray(300, 'x'));
    const QByteArray bytes = bytesOf([&](QDataStream &out) { block->writeToStream(out); });
    // Header 13, the event and the three tags 10, the length byte 1, then the characters; this
    // puts the length at offset 23.
    QCOMPARE(bytes.size(), 13 + 10 + 1 + 255);
    QCOMPARE(quint8(bytes.at(23)), quint8(255));
}

void tst_ArchiveDataBlock::largestIndexWraps()
{
    // The largest 64-bit index plus an offset of 1 wraps to 0, as unsigned addition does, so the
    // first eight bytes are zero.
    QScopedPointer<COXTKVT80BaseArchiveDataBlock> block(eventBlock(~quint64(0), 0, 1));
    const QByteArray bytes = bytesOf([&](QDataStream &out) { block->writeToStreamRemapped(out, {}, 1); });
    QCOMPARE(bytes.left(8), QByteArray(8, '\0'));
}

void tst_ArchiveDataBlock::channelValues_data()
{
    QTest::addColumn<bool>("model14");
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("precision");
    QTest::addColumn<double>("value");
    // 0xFFF6 read as signed is -10, with one decimal -1.0. The next row reads the same bits as
    // unsigned: 65526 with two decimals is 655.26.
    QTest::newRow("model 7 signed") << false << 0xFFF6 << 0x21 << true << 1 << -1.0;
    QTest::newRow("model 7 unsigned") << false << 0xFFF6 << 0x02 << true << 2 << 655.26;
    // An invalid reading still gives its number from value(), so callers have to ask isValid()
    // first.
    QTest::newRow("model 7 invalid 7FFF") << false << 0x7FFF << 0 << false << 0 << 32767.0;
    QTest::newRow("model 7 invalid FFFF") << false << 0xFFFF << 0 << false << 0 << 65535.0;
    // Setting the decimals in the low bits of a negative number does not disturb it: -400 | 2 is
    // -398, and shifted down by four bits that is -25 again.
    QTest::newRow("model 14 negative") << true << int((-25 * 16) | 2) << 0 << true << 2 << -0.25;
    // Bit 3 is the flag and must not count as decimals: the low four bits are 11, yet the
    // precision is 3.
    QTest::newRow("model 14 flag") << true << int((1234 << 4) | 8 | 3) << 0 << true << 3 << 1.234;
    // 0x7FFFFFFF taken apart like other readings: low three bits 7, upper part 134217727, hence
    // 13.4217727.
    QTest::newRow("model 14 invalid") << true << 0x7FFFFFFF << 0 << false << 7 << 13.4217727;
}

void tst_ArchiveDataBlock::channelValues()
{
    QFETCH(bool, model14);
    QFETCH(int, raw);
    QFETCH(int, mode);
    QFETCH(bool, valid);
    QFETCH(int, precision);
    QFETCH(double, value);
    if (model14) {
        SKVT80Model14ChannelValue v;
        v.packed = raw;
        QCOMPARE(v.isValid(), valid);
        QCOMPARE(v.precision(), precision);
        // Dividing by powers of ten does not give exact decimals, so the values are compared
        // within a small tolerance.
        QVERIFY(qAbs(v.value() - value) < 1e-9);
        QCOMPARE(v.isFlagSet(), (raw & 8) != 0);
    } else {
        SKVT80Model7ChannelValue v;
        v.raw = quint16(raw);
        v.mode = quint8(mode);
        QCOMPARE(v.isValid(), valid);
        QCOMPARE(v.precision(), precision);
        QVERIFY(qAbs(v.value() - value) < 1e-9);
    }
}

void tst_ArchiveDataBlock::blockKey()
{
    QScopedPointer<COXTKVT80BaseArchiveDataBlock> block(eventBlock(0xABCDEF1200000034ULL, 5000, 1));
    const SKVT80ArchiveDataBlockKey key = block->key();
    QCOMPARE(key.timeOfDay, 5000);
    // Of the upper half of the index, 0xABCDEF12, the key holds the lowest byte alone; the lower
    // half is kept whole. Indexes that differ in the top three bytes therefore agree in this part
    // of the key.
    QCOMPARE(key.indexHigh, quint8(0x12));
    QCOMPARE(key.indexLow, quint32(0x34));
    QCOMPARE(key.type, quint8(4));
    COXTKVT80BaseArchiveDataBlock nullTime;
    // A null time and midnight share the time of day 0 in a key, unlike in the stored bytes.
    QCOMPARE(nullTime.key().timeOfDay, 0);
}

void tst_ArchiveDataBlock::jsonRoundTrip()
{
    QScopedPointer<COXTKVT80BaseArchiveDataBlock> block(parametersBlock(0xFFFFFFFFFFFFFFF0ULL, 2000, {{3, -5}, {4, 7}}));
    const QByteArray json = objectToJson(block.data());
    const QJsonArray entries = QJsonDocument::fromJson(json).array();
    const QJsonObject entry = entries.last().toObject();
    // The index is written as text, since a JSON number held as a double cannot keep 64 bits
    // exactly; this one lies 16 below the top of the range.
    QCOMPARE(entry.value("Index").toString(), QStringLiteral("18446744073709551600"));
    QCOMPARE(entry.value("Type").toInt(), 3);
    const QJsonObject first = entry.value("ArchiveDataChannelsValues2").toArray().at(0).toObject();
    QCOMPARE(first.value("Key").toInt(), 0);
    // The stored value is the packed number itself, -5, not the reading decoded from it. That lets
    // the block come back bit for bit.
    QCOMPARE(first.value("Value").toObject(), (QJsonObject{{"channelId", 3}, {"value", -5}}));
    QScopedPointer<COXTObject> read(objectFromJson(json, ReadPlain));
    auto *copy = objectCast<COXTKVT80BaseArchiveDataBlock>(read.data());
    QVERIFY(copy);
    // Comparing the written bytes covers the fields that the JSON checks above do not look at.
    QCOMPARE(bytesOf([&](QDataStream &out) { copy->writeToStream(out); }),
             bytesOf([&](QDataStream &out) { block->writeToStream(out); }));
}

void tst_ArchiveDataBlock::streamReaderReplacesSameIndex()
{
    const QByteArray bytes = bytesOf([](QDataStream &out) {
        // The head of a stored stream: its own index, 9, and the number of blocks to follow.
        out << quint32(9) << qint32(2);
        QScopedPointer<COXTKVT80BaseArchiveDataBlock> a(eventBlock(4, 0, 1));
        QScopedPointer<COXTKVT80BaseArchiveDataBlock> b(eventBlock(4, 0, 2));
        a->writeToStream(out);
        b->writeToStream(out);
    });
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    QScopedPointer<COXTKVT80ArchiveDataStream> s(readArchiveDataStream(in, true));
    QCOMPARE(s->index(), 9);
    // Both blocks have index 4. The later one takes the place of the earlier, so the count falls
    // below the two announced, and event 2 is left.
    QCOMPARE(s->blockCount(), 1);
    QCOMPARE(static_cast<COXTKVT80Model14ArchiveEventDataBlock *>(s->blocks().first())->event(), 2);
}

void tst_ArchiveDataBlock::indexVisitsEveryHeader()
{
    COXTKVT80BaseArchiveDataBlock *second = makeBlock(Model7CommonEmpty);
    // Given an index of its own, because a second block with the same index would replace the
    // first.
    second->setIndex(blockIndex(2, 7));
    QScopedPointer<COXTKVT80ArchiveDataStream> s(stream(1, {makeBlock(Model7Common), second}));
    // Written without the stream's own index, so the bytes begin with the four-byte block count.
    const QByteArray bytes = bytesOf([&](QDataStream &out) { s->writeToStream(out, false); });
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    TStoredBlockIndex index;
    QVERIFY(indexStoredArchiveDataBlocks(in, index));
    QVERIFY(in.atEnd());
    QCOMPARE(index.size(), 2);
    QList<qint64> positions;
    for (const SStoredBlockPosition &p : index)
        positions.append(p.position);
    // Sorted so that the check does not depend on the order in which the index keeps its entries.
    std::sort(positions.begin(), positions.end());
    // The first block starts after the four-byte count and is 29 bytes long: 17 of header and
    // events, five empty codes, a two-byte count and one 5-byte value. The second starts at 33.
    QCOMPARE(positions, (QList<qint64>{4, 4 + 29}));
}

void tst_ArchiveDataBlock::damagedCountsStopQuickly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The count announces 2147483647 blocks, with bytes for one bare header.
    QTest::newRow("huge block count") << hex("FFFFFF7F 0100000000000000 00 00000000");
    QTest::newRow("negative block count") << hex("FFFFFFFF");
    // Nothing tells how long a block of type 9 is, so the second block, itself whole, cannot be
    // found behind it.
    QTest::newRow("unknown type") << hex("02000000 0100000000000000 09 00000000 0100000000000000 00 00000000");
    // 255 parameters are announced and the bytes of one are there.
    QTest::newRow("type 4 parameters cut") << hex("01000000 0100000000000000 04 00000000 07000000 FF 01000000");
}

// A stored stream whose counts exceed its bytes is refused at once, without
// reading past its end.
void tst_ArchiveDataBlock::damagedCountsStopQuickly()
{
    QFETCH(QByteArray, bytes);
    OXTTest::CThreadCpuTimer timer;
    timer.start();
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    QByteArray copied;
    // A second stream over the same bytes, so that copying and indexing both start at the
    // beginning.
    QDataStream copyIn(bytes);
    copyIn.setByteOrder(QDataStream::LittleEndian);
    // Starts as true, so that false can come from the copy call alone. It is passed out by
    // reference because bytesOf() hands back the written bytes.
    bool copiedOk = true;
    copied = bytesOf([&](QDataStream &out) { copiedOk = copyStoredArchiveDataBlocks(out, copyIn); });
    QVERIFY(!copiedOk);
    TStoredBlockIndex index;
    QVERIFY(!indexStoredArchiveDataBlocks(in, index));
    // One limit for both calls together. A loop that ran to the huge count above would take over
    // two billion turns.
    QVERIFY2(timer.elapsedMs() < 1000, qPrintable(QString::number(timer.elapsedMs())));
}

// Blocks decoded from a stored row are made by the hundred thousand and looked
// up by nobody: they have GUIDs of their own, but no entry in the object
// registry; the object graph still writes every one of them.
void tst_ArchiveDataBlock::blocksStayOutOfRegistry()
{
    QScopedPointer<COXTKVT80ArchiveDataStream> s(
        stream(3, {eventBlock(11, 0, 11), eventBlock(12, 0, 12), makeBlock(Model7Common), makeBlock(Model7Events)}));
    COXTKVT80ArchiveDataDayItem source;
    source.addArchiveDataStream(s.take());
    const QByteArray blob = source.channelsData(false);
    COXTKVT80ArchiveDataDayItem decoded;
    // Counted after the source and the empty day exist, so the difference is what decoding itself
    // registers.
    const int registered = CObjectRegistry::instance()->count();
    decoded.setChannelsData(1, blob, false);
    QCOMPARE(CObjectRegistry::instance()->count(), registered + 1);   // the stream alone
    const COXTKVT80ArchiveDataStream *read = decoded.stream(3);
    QVERIFY(read);
    QCOMPARE(read->blockCount(), 4);
    QSet<QUuid> guids;
    for (const COXTKVT80BaseArchiveDataBlock *block : read->blocks()) {
        QVERIFY(!block->isRegistered());
        // Though made without the registry, the GUIDs must still be well-formed random ones, and
        // the set below shows that no two are alike.
        QCOMPARE(block->objectGuid().version(), QUuid::Random);
        QCOMPARE(block->objectGuid().variant(), QUuid::DCE);
        guids.insert(block->objectGuid());
    }
    QCOMPARE(guids.size(), read->blockCount());
    QScopedPointer<COXTObject> back(objectFromJson(objectToJson(read), ReadPlain));
    auto *copy = objectCast<COXTKVT80ArchiveDataStream>(back.data());
    QVERIFY(copy);
    QCOMPARE(copy->blockCount(), read->blockCount());
    // The copy went through the object graph, so equal bytes mean that no block was lost or
    // changed there for want of a registry entry.
    QCOMPARE(bytesOf([&](QDataStream &out) { copy->writeToStream(out, true); }),
             bytesOf([&](QDataStream &out) { read->writeToStream(out, true); }));
}

// A decoded day's blocks share runs of memory, yet each is its own: taken
// out of the day, it outlives the day and the others, and goes whenever and
// from whichever thread it is deleted (a run's memory with its last block;
// the memcheck run of this test finds any slip).
void tst_ArchiveDataBlock::dayBlocksComeInRunsAndGoOneByOne()
{
    // Three runs and a part, events among the parameters.
    const int count = 3 * CArchiveBlockRuns::RunSlots + 7;
    QList<COXTKVT80BaseArchiveDataBlock *> written;
    // Each block can be checked later from its index alone: block i has index i + 1, time i * 100
    // and either event 7 + i or a second reading of (i * 3) << 4. Each fifth block is an event, so
    // runs hold both types.
    for (int i = 0; i < count; ++i) {
        if (i % 5 == 4)
            written << eventBlock(quint64(i + 1), i * 100, 7 + i, {quint32(i)});
        else
            written << parametersBlock(quint64(i + 1), i * 100, {{0, qint32(i << 4)}, {1, qint32((i * 3) << 4)}});
    }
    QScopedPointer<COXTKVT80ArchiveDataDayItem> source(day({channelInfo(0, "P"), channelInfo(1, "T")}, {stream(1, written)}));
    const QByteArray blob = source->channelsData(false);
    // The written blocks go first, so what is examined below is made by the decoding alone.
    source.reset();

    QScopedPointer<COXTKVT80ArchiveDataDayItem> decoded(readBack(blob));
    QVERIFY(decoded->stream(1));
    // From here the blocks belong to the test. The map goes by index, which rises in the order of
    // writing, so walking it follows the order in which the blocks were made.
    QMap<quint64, COXTKVT80BaseArchiveDataBlock *> taken = decoded->stream(1)->takeArchiveDataBlocks();
    QCOMPARE(taken.size(), count);
    // Made one after another in runs: within a run each block lies one
    // slot past the one before.
    QVector<quintptr> at;
    for (COXTKVT80BaseArchiveDataBlock *block : qAsConst(taken))
        at << quintptr(block);
    // Blocks 0 and 1 are both parameters blocks; their distance is taken as the slot size and used
    // again at the end.
    const quintptr slot = at.at(1) - at.at(0);
    QVERIFY(slot >= sizeof(COXTKVT80Model14ArchiveParametersDataBlock) && slot < 512);
    // Stays within the first run, since the address of the next run is unrelated. Block 4 is an
    // event, so the check also shows that both types take slots of equal size.
    for (int i = 1; i < CArchiveBlockRuns::RunSlots; ++i)
        QCOMPARE(at.at(i) - at.at(i - 1), slot);
    decoded.reset();   // the day goes; the blocks taken stay

    // Every other block deleted here, out of order, the rest by another
    // thread; the ones left readable until they go.
    QList<COXTKVT80BaseArchiveDataBlock *> blocks = taken.values();
    QList<COXTKVT80BaseArchiveDataBlock *> theirs;
    // Going down from the end, taking one out does not shift the places still to be visited.
    // Neighbours in a run thus end up with different threads.
    for (int i = blocks.size() - 1; i >= 0; i -= 2)
        theirs << blocks.takeAt(i);
    // The list is captured by reference, so it has to outlive the thread; the wait() below sees to
    // that.
    QThread *other = QThread::create([&theirs] { qDeleteAll(theirs); });
    other->start();
    for (int i = blocks.size() - 1; i >= 0; --i) {
        COXTKVT80BaseArchiveDataBlock *block = blocks.at(i);
        // Gets back the number the block was written with; the fields are then compared with the
        // values worked out from it.
        const int n = int(block->index()) - 1;
        QCOMPARE(block->timeOfDayMs(), n * 100);
        if (auto *parameters = dynamic_cast<COXTKVT80Model14ArchiveParametersDataBlock *>(block)) {
            QCOMPARE(parameters->values().size(), 2);
            QCOMPARE(parameters->values().at(1).packed, qint32((n * 3) << 4));
        } else {
            QCOMPARE(static_cast<COXTKVT80Model14ArchiveEventDataBlock *>(block)->event(), 7 + n);
        }
        // Deleted right after being read, while the other thread deletes its neighbours; the
        // blocks still to come must remain readable.
        delete block;
    }
    QVERIFY(other->wait(30000));
    // Reached after the thread has finished, as a running QThread must not be deleted.
    delete other;

    // Outside a day's decode a block is made alone, and runs nest.
    QScopedPointer<COXTKVT80BaseArchiveDataBlock> alone(makeBlock(Model14Event));
    {
        // While this object lives, blocks made with plain new on this thread lie in its run, one
        // slot apart.
        CArchiveBlockRuns outer;
        QScopedPointer<COXTKVT80BaseArchiveDataBlock> a(makeBlock(Model14Parameters));
        QScopedPointer<COXTKVT80BaseArchiveDataBlock> b(makeBlock(Model14Parameters));
        {
            CArchiveBlockRuns inner;
            QScopedPointer<COXTKVT80BaseArchiveDataBlock> c(makeBlock(Model14Parameters));
            // The inner object starts a run of its own, so c does not take the slot after b.
            QVERIFY(quintptr(c.data()) - quintptr(b.data()) != slot);
        }
        QScopedPointer<COXTKVT80BaseArchiveDataBlock> d(makeBlock(Model14Parameters));
        QCOMPARE(quintptr(b.data()) - quintptr(a.data()), slot);
        // Once the inner object is gone the outer run goes on where it stopped: d lies directly
        // after b, with no slot spent on c.
        QCOMPARE(quintptr(d.data()) - quintptr(b.data()), slot);
    }
}

QTEST_GUILESS_MAIN(tst_ArchiveDataBlock)
#include "tst_archivedatablock.moc"
