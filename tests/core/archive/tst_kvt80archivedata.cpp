/*
 * Checks how a day of KVT-80 archive data turns into its stored forms and back: the codes and
 * channels blobs, plain or compressed and in either byte order, and the JSON built around them.
 * Several tests build a day from the fixtures, write it, read the result into a fresh object and
 * compare what that object writes again. One day is also compared with bytes spelled out by hand,
 * so that a mistake made alike in reading and writing still shows. Other tests feed damaged,
 * incomplete or oddly ordered input and look at what is kept.
 */
#include "archivefixtures.h"

#include "archive/dbarchiveinfo.h"
#include "model/jsongraph.h"

#include <QtTest>

using namespace OXTCore;
using namespace OXTTest;

namespace {

// One channel (Id 0 "P", "p", "MPa") and one stream (Index 3) holding one
// model 14 event block.
COXTKVT80ArchiveDataDayItem *handBuiltDay()
{
    // The block Index packs two numbers: 5 goes into the high 32 bits and 0x10 into the low ones,
    // giving 0x0000000500000010. The 3600000 is a time of day in ms, one hour after midnight. The
    // caller owns the day.
    return day({channelInfo(0, "P", "p", "MPa")}, {stream(3, {eventBlock(blockIndex(5, 0x10), 3600000, 7, {1, 2})})});
}

const char *kHandBuiltChannels = "0100"                      // channel count
                                 "0000 0150 0170 034D5061"   // Id 0, "P", "p", "MPa"
                                 "01000000"                  // stream count
                                 "03000000 01000000"         // Index 3, one block
                                 "1000000005000000 04 80EE3600 07000000 02 01000000 02000000";

COXTKVT80ArchiveDataCodesInfo *codesInfo(const QMap<qint32, QByteArray> &values)
{
    auto *info = new COXTKVT80ArchiveDataCodesInfo;
    info->setCodeValues(values);
    return info;
}

// A block as (Index, time in ms): the time tells apart blocks of one Index.
using TIndexAndTime = QPair<quint64, quint32>;

} // namespace

// QFETCH and addColumn need the list type known to Qt's meta-type system. The macro has to stand
// outside any namespace, and the alias keeps the comma of QPair<quint64, quint32> out of its
// argument, where the preprocessor would split it.
Q_DECLARE_METATYPE(QList<TIndexAndTime>)

class tst_KVT80ArchiveData : public QObject
{
    Q_OBJECT

private slots:
    void emptyBlobs();
    void handBuiltDayBytes();
    void newBlobsUseLevelOne();
    void accountedSizes();
    void jsonRoundTrip();
    // Qt Test calls a slot ending in _data first, then the slot of the same name without the
    // suffix once for each row it added.
    void dayFromJsonRefuses_data();
    void dayFromJsonRefuses();
    void bigEndianCodesVersion();
    void archiveDataFromJson_data();
    void archiveDataFromJson();
    void findCodesInfo();
    void dbInfoEquality();
    void damagedRowReadsEmpty();
    void storedBlockOrder_data();
    void storedBlockOrder();
};

void tst_KVT80ArchiveData::emptyBlobs()
{
    COXTKVT80ArchiveDataDayItem empty;
    // A day without content still writes its counts: two bytes for the code sets, two for the
    // channels and four for the streams.
    QCOMPARE(empty.codesData(false), hex("0000"));
    QCOMPARE(empty.channelsData(false), hex("0000 00000000"));
    QCOMPARE(qUncompress(empty.channelsData(true)), hex("0000 00000000"));
}

void tst_KVT80ArchiveData::handBuiltDayBytes()
{
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(handBuiltDay());
    // The map sorts by code number, so listing 1 before 0 has no effect on the blob: one set, two
    // values, then 00 02 3132 for "12" and 01 01 33 for "3".
    d->addArchiveDataCodesInfo(codesInfo({{1, "3"}, {0, "12"}}));
    QCOMPARE(d->channelsData(false), hex(kHandBuiltChannels));
    QCOMPARE(d->codesData(false), hex("0100 02 00023132 010133"));

    COXTKVT80ArchiveDataDayItem read;
    // Channels are read plain and codes compressed, which covers both settings of the last
    // argument. The leading 1 is the version flag of little-endian data.
    read.setChannelsData(1, hex(kHandBuiltChannels), false);
    read.setCodesData(1, d->codesData(true), true);
    QCOMPARE(read.channelsData(false), hex(kHandBuiltChannels));
    QCOMPARE(read.codesData(false), d->codesData(false));
    QCOMPARE(read.channelInfos().value(0)->deviceChannelNumber(), quint16(0));

    // A row of an older version: the same day big-endian, version flag 0.
    const QByteArray bigEndian = bytesOf([&](QDataStream &out) { d->writeChannelsBlob(out); }, QDataStream::BigEndian);
    // If both byte orders gave the same bytes, the version 0 read below would pass even with the
    // flag ignored.
    QVERIFY(bigEndian != hex(kHandBuiltChannels));
    COXTKVT80ArchiveDataDayItem old;
    old.setChannelsData(0, qCompress(bigEndian), true);
    QCOMPARE(old.channelsData(false), hex(kHandBuiltChannels));
}

// The default zlib level would put 0x78 0x9C in the same place. Such a blob still unpacks, so only
// a look at the header shows which level was used.
void tst_KVT80ArchiveData::newBlobsUseLevelOne()
{
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(handBuiltDay());
    // qCompress: a 4-byte size, then the zlib header; 0x78 0x01 marks level 1.
    QCOMPARE(d->channelsData(true).mid(4, 2), hex("7801"));
    QCOMPARE(d->codesData(true).mid(4, 2), hex("7801"));
}

// The accounted size is not the blob length. The same day takes 10 bytes of plain codes and 50 of
// plain channels, 60 in all, against 51 here: the sum leaves out, for example, the stream's block
// count and the block's parameter count.
void tst_KVT80ArchiveData::accountedSizes()
{
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(handBuiltDay());
    d->addArchiveDataCodesInfo(codesInfo({{0, "12"}, {1, "3"}}));
    // 4 + codes (1 + 4 + 3) + channel (5 + 1 + 1 + 3) + stream (4 + 13 + 4 + 8)
    QCOMPARE(d->dataSize(), qint64(4 + 8 + 10 + 29));
    COXTKVT80ArchiveData archive;
    // take() makes the scoped pointer let go, as the archive goes on using the day and a second
    // owner would delete it too early.
    archive.addArchiveDataDayItem(d.take());
    QCOMPARE(archive.dataSize(), qint64(51));
    QCOMPARE(archive.type(), 1);
}

// Sends two days through both JSON forms, the one read by archiveDataFromJson and the object
// graph. Equal blobs before and after mean that channels, streams, blocks and codes all came
// through.
void tst_KVT80ArchiveData::jsonRoundTrip()
{
    COXTKVT80ArchiveData archive;
    archive.setDeviceGuid(QUuid::createUuid());
    archive.setSourceType(1);
    COXTKVT80ArchiveDataDayItem *d = handBuiltDay();
    d->addArchiveDataCodesInfo(codesInfo({{0, "12"}}));
    archive.addArchiveDataDayItem(d);
    COXTKVT80ArchiveDataDayItem *later = handBuiltDay();
    // The archive finds its days by date and the fixture dates them 5 March 2024, so the second
    // needs a date of its own before it is added.
    later->setDate(QDate(2024, 3, 6));
    archive.addArchiveDataDayItem(later);

    const QJsonObject json = archive.toJson();
    QCOMPARE(json.value("Type").toInt(), 1);
    QCOMPARE(json.value("DeviceGuid").toString(), archive.deviceGuid().toString());
    const QJsonArray days = json.value("DataDayItems").toArray();
    QCOMPARE(days.size(), 2);
    QCOMPARE(days.at(0).toObject().value("Date").toString(), QStringLiteral("05.03.2024"));
    // Days are written with version 1, little-endian, whatever version they were once read with.
    QCOMPARE(days.at(0).toObject().value("CodesVersion").toInt(), 1);
    QCOMPARE(days.at(0).toObject().value("ChannelsVersion").toInt(), 1);

    QScopedPointer<COXTBaseArchiveData> read(OXTCore::archiveDataFromJson(json));
    auto *copy = objectCast<COXTKVT80ArchiveData>(read.data());
    QVERIFY(copy);
    QCOMPARE(copy->deviceGuid(), archive.deviceGuid());
    QCOMPARE(copy->sourceType(), 1);
    QCOMPARE(copy->dayItems().keys(), archive.dayItems().keys());
    QCOMPARE(copy->getDayItem(QDate(2024, 3, 5))->channelsData(false), d->channelsData(false));
    QCOMPARE(copy->getDayItem(QDate(2024, 3, 5))->codesData(false), d->codesData(false));

    // The object-graph form keeps the tree as well.
    QScopedPointer<COXTKVT80ArchiveData> graph(objectFromJsonAs<COXTKVT80ArchiveData>(objectToJson(&archive), ReadPlain));
    QVERIFY(graph);
    QCOMPARE(graph->getDayItem(QDate(2024, 3, 5))->channelsData(false), d->channelsData(false));
}

// Each row spoils one field and leaves the others present: a date in the right format that no
// calendar has, a missing blob, and numbers where text is required. One such field is enough for
// fromJson to give null instead of a half-filled day.
void tst_KVT80ArchiveData::dayFromJsonRefuses_data()
{
    QTest::addColumn<QJsonObject>("json");
    const QString data = QString::fromLatin1(QByteArray(hex("0000")).toBase64());
    QTest::newRow("31 February") << QJsonObject{{"Date", "31.02.2024"}, {"CodesData", data}, {"ChannelsData", data}};
    QTest::newRow("no ChannelsData") << QJsonObject{{"Date", "01.02.2024"}, {"CodesData", data}};
    QTest::newRow("number Date") << QJsonObject{{"Date", 5}, {"CodesData", data}, {"ChannelsData", data}};
    QTest::newRow("number CodesData") << QJsonObject{{"Date", "01.02.2024"}, {"CodesData", 1}, {"ChannelsData", data}};
}

void tst_KVT80ArchiveData::dayFromJsonRefuses()
{
    QFETCH(QJsonObject, json);
    QVERIFY(!COXTKVT80ArchiveDataDayItem::fromJson(json));
}

// JSON without CodesVersion and ChannelsVersion is read as version 0, big-endian. The set count 1
// then starts the codes blob as 00 01; taken as little-endian it would mean 256 sets.
void tst_KVT80ArchiveData::bigEndianCodesVersion()
{
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(new COXTKVT80ArchiveDataDayItem);
    d->addArchiveDataCodesInfo(codesInfo({{0, "12"}, {4, "9"}}));
    const QByteArray bigEndian = bytesOf([&](QDataStream &out) { d->writeCodesBlob(out); }, QDataStream::BigEndian);
    QCOMPARE(bigEndian.left(2), hex("0001"));
    const QJsonObject json{{"Date", "01.02.2024"},
                           {"CodesData", QString::fromLatin1(qCompress(bigEndian).toBase64())},
                           {"ChannelsData", QString::fromLatin1(qCompress(hex("0000 00000000")).toBase64())}};
    QScopedPointer<COXTKVT80ArchiveDataDayItem> read(COXTKVT80ArchiveDataDayItem::fromJson(json));
    QVERIFY(read);
    QCOMPARE(read->codesInfos().size(), 1);
    QCOMPARE(read->codesInfos().first()->getCodeValue(4), QByteArray("9"));
}

void tst_KVT80ArchiveData::archiveDataFromJson_data()
{
    QTest::addColumn<QJsonObject>("json");
    // A classId of 0 stands for a null result, 74 for the plain base archive and 75 for KVT-80
    // data.
    QTest::addColumn<int>("classId");
    const QString guid = QUuid::createUuid().toString();
    QTest::newRow("type 2") << QJsonObject{{"Type", 2}, {"DeviceGuid", guid}} << 0;
    QTest::newRow("number guid") << QJsonObject{{"Type", 1}, {"DeviceGuid", 5}} << 0;
    QTest::newRow("no type") << QJsonObject{{"DeviceGuid", guid}} << 0;
    // The SourceType of 7 is not taken over: the test expects 0 for each archive it gets back.
    QTest::newRow("type 0") << QJsonObject{{"Type", 0}, {"DeviceGuid", guid}, {"SourceType", 7}} << 74;
    // Neither the number 5 nor the object with the unreadable date makes a day. They are dropped
    // one by one and the archive itself is still returned, empty.
    QTest::newRow("type 1, bad day skipped")
        << QJsonObject{{"Type", 1}, {"DeviceGuid", guid}, {"DataDayItems", QJsonArray{5, QJsonObject{{"Date", "x"}}}}}
        << 75;
    // The pending store's form: Type 0 with days is KVT-80 data and keeps its Type.
    QTest::newRow("type 0 with days") << QJsonObject{{"Type", 0}, {"DeviceGuid", guid}, {"DataDayItems", QJsonArray{}}}
                                      << 75;
}

void tst_KVT80ArchiveData::archiveDataFromJson()
{
    QFETCH(QJsonObject, json);
    QFETCH(int, classId);
    QScopedPointer<COXTBaseArchiveData> read(OXTCore::archiveDataFromJson(json));
    QCOMPARE(read ? read->classId() : 0, classId);
    if (read) {
        QCOMPARE(read->sourceType(), 0);
        QCOMPARE(read->deviceGuid(), QUuid(json.value("DeviceGuid").toString()));
        // The class may follow from the presence of days, but type() repeats the Type given, so a
        // class 75 archive can report type 0.
        QCOMPARE(read->type(), json.value("Type").toInt());
        if (auto *kvt = objectCast<COXTKVT80ArchiveData>(read.data()))
            QVERIFY(kvt->dayItems().isEmpty());
    }
}

// A set of codes matches only as a whole. The first set contains all of the second, yet the search
// must return the second; a part of a set or one differing value finds nothing.
void tst_KVT80ArchiveData::findCodesInfo()
{
    COXTKVT80ArchiveDataDayItem d;
    d.addArchiveDataCodesInfo(codesInfo({{0, "1"}, {1, "2"}, {2, "3"}}));
    d.addArchiveDataCodesInfo(codesInfo({{0, "1"}, {1, "2"}}));
    QCOMPARE(d.findArchiveDataCodesInfo({{0, "1"}, {1, "2"}}), d.codesInfos().at(1));
    QVERIFY(!d.findArchiveDataCodesInfo({{0, "1"}}));
    QVERIFY(!d.findArchiveDataCodesInfo({{0, "1"}, {1, "9"}}));
    d.addArchiveDataChannelInfo(channelInfo(1, "B"));
    // Both channels have the same name, symbol and measure. The search is expected to return the
    // lower Id, 0, and not the channel added first.
    d.addArchiveDataChannelInfo(channelInfo(0, "B"));
    QCOMPARE(d.findArchiveDataChannelInfo("B", "s", "m")->id(), quint16(0));
}

void tst_KVT80ArchiveData::dbInfoEquality()
{
    auto make = [](const QByteArray &secondDay) {
        auto *info = new COXTDBKVT80ArchiveChannelsInfo;
        info->setDeviceGuid(QUuid("{00000000-0000-0000-0000-000000000001}"));
        info->setDeviceType(2);
        // The first day holds "abc" in each object and only the second varies. "xyz" and "xyw"
        // differ in their last byte, so a comparison that stopped after the first day, or looked
        // at sizes alone, would call them equal.
        for (int i = 0; i < 2; ++i) {
            auto *item = new COXTDBKVT80ArchiveChannelsDateItem;
            item->setDate(QDate(2024, 1, 1 + i));
            item->setData(i ? secondDay : QByteArray("abc"));
            info->insertDateItem(item);
        }
        return info;
    };
    QScopedPointer<COXTDBKVT80ArchiveChannelsInfo> a(make("xyz")), b(make("xyz")), c(make("xyw"));
    QVERIFY(a->isEqual(b.data()));
    QVERIFY(!a->isEqual(c.data()));
    // The type is changed only after b has been found equal to a, which leaves it as the one
    // difference.
    b->setDeviceType(1);
    QVERIFY(!a->isEqual(b.data()));
    QCOMPARE(a->getDates(), (QList<QDate>{QDate(2024, 1, 1), QDate(2024, 1, 2)}));
}

void tst_KVT80ArchiveData::damagedRowReadsEmpty()
{
    COXTKVT80ArchiveDataDayItem d;
    d.setChannelsData(1, "not compressed data", true);
    QVERIFY(d.channelInfos().isEmpty());
    QVERIFY(d.streams().isEmpty());
    // Counts beyond the bytes present are refused rather than read as zeros.
    d.setChannelsData(1, hex("FFFF 0000"), false);
    QVERIFY(d.channelInfos().isEmpty());
    d.setChannelsData(1, hex("0000 FFFFFFFF"), false);
    QVERIFY(d.streams().isEmpty());
}

void tst_KVT80ArchiveData::storedBlockOrder_data()
{
    QTest::addColumn<QList<TIndexAndTime>>("stored");
    QTest::addColumn<bool>("cutAfter");
    QTest::addColumn<QList<TIndexAndTime>>("expected");
    const QList<TIndexAndTime> ascending{{1, 10}, {2, 20}, {5, 50}};
    QTest::newRow("ascending") << ascending << false << ascending;
    QTest::newRow("descending") << QList<TIndexAndTime>{{5, 50}, {2, 20}, {1, 10}} << false << ascending;
    QTest::newRow("one block") << QList<TIndexAndTime>{{7, 70}} << false << QList<TIndexAndTime>{{7, 70}};
    QTest::newRow("same Index twice in a row: the later stays")
        << QList<TIndexAndTime>{{1, 10}, {2, 20}, {2, 21}, {3, 30}} << false
        << QList<TIndexAndTime>{{1, 10}, {2, 21}, {3, 30}};
    QTest::newRow("same Index after others: the later stays")
        << QList<TIndexAndTime>{{1, 10}, {4, 40}, {1, 11}, {6, 60}, {5, 50}} << false
        << QList<TIndexAndTime>{{1, 11}, {4, 40}, {5, 50}, {6, 60}};
    QTest::newRow("cut after an ascending run") << ascending << true << ascending;
    // Shows that the blocks kept before a damaged one are sorted too: 3 is stored before 2, and
    // the bad block follows both.
    QTest::newRow("cut after one out of order")
        << QList<TIndexAndTime>{{1, 10}, {3, 30}, {2, 20}} << true << QList<TIndexAndTime>{{1, 10}, {2, 20}, {3, 30}};
}

// A stored stream of base blocks reads into the blocks by Index, whatever
// their stored order; a block of one Index replaces the one read before it,
// and the blocks read before a damaged one stay.
void tst_KVT80ArchiveData::storedBlockOrder()
{
    QFETCH(QList<TIndexAndTime>, stored);
    QFETCH(bool, cutAfter);
    QFETCH(QList<TIndexAndTime>, expected);
    const QByteArray blob = bytesOf([&](QDataStream &out) {
        // No channels, one stream with Index 3, then its block count. The count includes the bad
        // block, otherwise the reader would stop before reaching it.
        out << quint16(0) << quint32(1) << quint32(3) << qint32(stored.size() + (cutAfter ? 1 : 0));
        for (const TIndexAndTime &block : stored)
            out << block.first << quint8(0) << block.second;
        if (cutAfter)
            out << quint64(9) << quint8(9) << quint32(0);   // a Type no block has
    });
    for (const bool compressed : {false, true}) {
        COXTKVT80ArchiveDataDayItem d;
        d.setChannelsData(1, compressed ? qCompress(blob) : blob, compressed);
        QVERIFY(d.stream(3));
        QList<TIndexAndTime> read;
        const auto &blocks = d.stream(3)->blocks();
        for (auto it = blocks.cbegin(); it != blocks.cend(); ++it) {
            // The key must agree with the Index inside the block. A base block's time is in ms
            // since midnight, so a stored 21 comes back as 21 and tells which of two blocks with
            // Index 2 was kept.
            QCOMPARE(it.value()->index(), it.key());
            read.append({it.key(), quint32(it.value()->time().msecsSinceStartOfDay())});
        }
        QCOMPARE(read, expected);
    }
}

// Runs the tests with a QCoreApplication and no display. The include after it brings in the moc
// output, which a Q_OBJECT class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(tst_KVT80ArchiveData)
#include "tst_kvt80archivedata.moc"
