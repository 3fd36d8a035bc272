/*
 * Feeds single records and short bit streams to the model 14 decoding functions, with no device,
 * instrument or network involved. Checksums, bit fields and packed texts are compared with bytes
 * worked out by hand, because an encoder and a decoder sharing one mistake would still agree with
 * each other. Whole records are then encoded by the simulator and must decode to the values that
 * went in. The last case goes one step further and assigns decoded values to channels of a day
 * item. The cases share no state and can run in any order.
 */
#include <QtTest>

#include "archive/archivedatablock.h"
#include "archive/kvt80archivedata.h"
#include "kernels/kvt80model14decoding.h"
#include "model/channel.h"
#include "simmodel14.h"

using namespace OXTCore;
using namespace OXTSim;

// The decoder's functions against worked bytes and against the simulator's
// own encoder of the record layout.
class tst_kvt80model14decoding : public QObject
{
    Q_OBJECT

private slots:
    void checksum();
    void fields_data();
    void fields();
    void packedText_data();
    void packedText();
    void indexWidth_data();
    void indexWidth();
    void keyFrameRoundTrip();
    void deltaRoundTrip();
    void eventRoundTrip();
    void shortKeyFrameRefused();
    void splitNameAndUnit();
    void valuesBeyondChannelTable_data();
    void valuesBeyondChannelTable();
};

void tst_kvt80model14decoding::checksum()
{
    // The first four bytes add up to 0x08, and the last is its complement: 0x08 + 0xF7 = 0xFF. One
    // less in the last byte, as in the next check, must be refused.
    QVERIFY(checkArchiveRecord(QByteArray::fromHex("05000102F7")));
    QVERIFY(!checkArchiveRecord(QByteArray::fromHex("05000102F6")));
    QVERIFY(!checkArchiveRecord(QByteArray()));
}

// A field is 5 bits of width, 1 sign bit and then the value, lowest bit first. The bits column is
// the position after the whole field, 6 plus the width.
void tst_kvt80model14decoding::fields_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("bits");
    // width 3 (bits 1,1,0,0,0), sign 1, value bits 1,0,1: 0b101_1_00011 -> bytes 0x63 0x01
    QTest::newRow("-3") << QByteArray::fromHex("6301") << -3 << 9;
    // A sign sets all bits above the value: 101 under a sign reads as ...11101, which is -3. With
    // width 0 nothing but ones remains, which is -1.
    QTest::newRow("width 0, sign") << QByteArray::fromHex("20") << -1 << 6;
    QTest::newRow("width 0") << QByteArray::fromHex("00") << 0 << 6;
    // width 4, no sign, value 9: 0b1001_0_00100
    QTest::newRow("9") << QByteArray::fromHex("4402") << 9 << 10;
}

void tst_kvt80model14decoding::fields()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, value);
    QFETCH(int, bits);
    int position = 0;
    quint8 width = 0;
    bool sign = false;
    // Moves the position past the header, and kernelReadBits goes on from there, so the two have
    // to be called in this order.
    kernelReadFieldHeader(stream, position, width, sign);
    QCOMPARE(position, 6);
    QCOMPARE(kernelReadBits(stream, position, width, sign), value);
    QCOMPARE(position, bits);
}

// Characters are taken from the lowest byte up: 0x34333231 gives 1234 and 0x3635 adds 56. A zero
// byte ends the text, so in the rows "two" and "empty" the second word is ignored.
void tst_kvt80model14decoding::packedText_data()
{
    QTest::addColumn<quint32>("first");
    QTest::addColumn<quint32>("second");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("six") << 0x34333231u << 0x00003635u << QByteArray("123456");
    QTest::newRow("two") << 0x00003231u << 0x35353535u << QByteArray("12");
    QTest::newRow("empty") << 0u << 0x31u << QByteArray();
}

void tst_kvt80model14decoding::packedText()
{
    QFETCH(quint32, first);
    QFETCH(quint32, second);
    QFETCH(QByteArray, text);
    QCOMPARE(kernelPackedText(first, second), text);
}

// The width has to hold the largest index, count - 1: 5 channels need 3 bits for index 4, and 128
// still fit in 7 bits because the last index is 127. A single channel takes 1 bit, not 0.
void tst_kvt80model14decoding::indexWidth_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("width");
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("2") << 2 << 1;
    QTest::newRow("5") << 5 << 3;
    QTest::newRow("128") << 128 << 7;
    QTest::newRow("200") << 200 << 8;
}

void tst_kvt80model14decoding::indexWidth()
{
    QFETCH(int, count);
    QFETCH(int, width);
    QCOMPARE(model14IndexWidth(count), width);
    // The simulator computes the width on its own; if the two differed, delta records would be
    // read at the wrong bit positions.
    QCOMPARE(CSimModel14Records::indexWidth(count), width);
}

void tst_kvt80model14decoding::keyFrameRoundTrip()
{
    CSimModel14Records::SCodes codes;
    codes.brigade = 123;
    codes.work = 45;
    codes.cluster = "12";
    codes.well = "10441234";
    codes.field = "SAM";
    const QDateTime time(QDate(2024, 3, 15), QTime(12, 30, 15, 300));
    // Covers zero, -1, which needs no value bits, both signs, and a large number that is still
    // below the missing-value marker 0x7FFFFFFF.
    const QList<qint32> values{0, -1, 1000, -123456, 0x7FFFFFF};
    const QByteArray record = CSimModel14Records::keyFrameParameters(time, codes, values);
    QVERIFY(checkArchiveRecord(record));
    // The first word holds the record length under the mask and the key frame flag beside it, so
    // the length must be masked before it is compared.
    QCOMPARE(int(model14RecordWord(record, 0) & Model14RecordLengthMask), record.size());
    QVERIFY(model14RecordWord(record, 0) & Model14KeyFrameFlag);
    // Starts at 1 so that the 0 expected below can only come from the parser.
    quint32 number = 1;
    quint8 extra = 1;
    QDateTime parsed;
    QVERIFY(kernelParseRecordHeader(record, number, parsed, extra));
    QCOMPARE(parsed, time);
    QCOMPARE(number, 0u);
    SModel14RecordTexts texts;
    QList<qint32> decoded;
    kernelParseRecordTexts(record, texts, decoded);
    QCOMPARE(texts.brigade, QByteArray("123"));
    QCOMPARE(texts.work, QByteArray("45"));
    QCOMPARE(texts.cluster, QByteArray("12"));
    QCOMPARE(texts.well, QByteArray("10441234"));
    QCOMPARE(texts.field, QByteArray("SAM"));
    QCOMPARE(decoded, values);
}

void tst_kvt80model14decoding::deltaRoundTrip()
{
    // The channels are out of order on purpose, and the order must survive. A change to 0 is a
    // real change and must not be dropped.
    const QList<QPair<int, qint32>> changes{{0, 5}, {4, -7}, {2, 0}};
    const QByteArray record = CSimModel14Records::deltaParameters(25, changes, 5);
    QVERIFY(checkArchiveRecord(record));
    QList<QPair<int, qint32>> decoded;
    // The channel count sets the width of the index, here 3 bits, so it must be the count the
    // record was written with.
    kernelParseRecordFieldsB(record, 5, decoded);
    QCOMPARE(decoded, changes);
    QDateTime time;
    const QDateTime key(QDate(2024, 3, 15), QTime(8, 0));
    kernelRecordTime(record, key, time);
    // The record holds 25 tenths of a second: 25 * 100 = 2500 ms after the key frame.
    QCOMPARE(time, key.addMSecs(2500));
    // Without a valid key frame time there is nothing to add the offset to. The variable still
    // holds the earlier result, so it must be overwritten, not left alone.
    kernelRecordTime(record, QDateTime(), time);
    QVERIFY(!time.isValid());
}

void tst_kvt80model14decoding::eventRoundTrip()
{
    const QByteArray delta = CSimModel14Records::deltaEvent(3, 17, {1, 2, 300});
    qint32 event = 0;
    QList<quint32> parameters;
    kernelParseRecordFieldsA(delta, event, parameters);
    QCOMPARE(event, 17);
    QCOMPARE(parameters, (QList<quint32>{1, 2, 300}));
    const QByteArray key = CSimModel14Records::keyFrameEvent(QDateTime(QDate(2024, 1, 2), QTime(3, 4)), 9, {});
    // Cleared so that parameters left by the first parse cannot be mistaken for those of the
    // second.
    parameters.clear();
    kernelParseRecordFieldsC(key, event, parameters);
    QCOMPARE(event, 9);
    QVERIFY(parameters.isEmpty());
}

void tst_kvt80model14decoding::shortKeyFrameRefused()
{
    quint32 number = 0;
    quint8 extra = 0;
    QDateTime time;
    // The cut leaves 10 bytes, and the low byte of the first word is also 10, so the stated length
    // matches the size and is no reason for the refusal.
    QVERIFY(!kernelParseRecordHeader(QByteArray::fromHex("0A80000000000000000000").left(10), number, time, extra));
}

void tst_kvt80model14decoding::splitNameAndUnit()
{
    QString name;
    QString unit;
    // Cut at the commas and trimmed; whatever follows the second comma is dropped.
    splitChannelNameAndUnit(QStringLiteral(" Pressure , MPa , x"), name, unit);
    QCOMPARE(name, QStringLiteral("Pressure"));
    QCOMPARE(unit, QStringLiteral("MPa"));
    // The unit still holds MPa from the call before, so a name without a comma has to empty it.
    splitChannelNameAndUnit(QStringLiteral("Level"), name, unit);
    QCOMPARE(name, QStringLiteral("Level"));
    QVERIFY(unit.isEmpty());
}

// A record holding more values than the holder has channels (the channel
// table was not read yet): every value keeps its place under a channel info
// of its own, none becomes a reading of channel 0.
void tst_kvt80model14decoding::valuesBeyondChannelTable_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::newRow("no channel table") << 0 << QList<QByteArray>{"Channel_0", "Channel_1", "Channel_2"};
    QTest::newRow("one of three") << 1 << QList<QByteArray>{"Pressure", "Channel_1", "Channel_2"};
    QTest::newRow("all known") << 3 << QList<QByteArray>{"Pressure", "Weight", "Level"};
}

void tst_kvt80model14decoding::valuesBeyondChannelTable()
{
    QFETCH(int, channels);
    QFETCH(QList<QByteArray>, names);
    COXTChannelHolder holder;
    const QStringList known{QStringLiteral("Pressure"), QStringLiteral("Weight"), QStringLiteral("Level")};
    for (int i = 0; i < channels; ++i) {
        auto *channel = new COXTKVT80Model14Channel;
        channel->setName(known.at(i));
        channel->setSymbol(QStringLiteral("S%1").arg(i));
        channel->setCode(quint32(10 + i));
        holder.insertChannel(channel);
        // Values are matched to channels by position, which is set apart from inserting the
        // channel.
        holder.setChannelPosition(i, channel->objectGuid());
    }
    COXTKVT80ArchiveDataDayItem day;
    COXTKVT80Model14ArchiveParametersDataBlock block;
    const QList<qint32> values{1000, -25, 7};
    fillArchiveDataChannelsInfo(&holder, &day, &block, values);
    // One entry per value, in record order, whether or not the table knows the channel.
    QCOMPARE(block.values().size(), values.size());
    QCOMPARE(day.channelInfos().size(), values.size());
    for (int i = 0; i < values.size(); ++i) {
        const SKVT80Model14ChannelValue value = block.values().at(i);
        QCOMPARE(value.packed, values.at(i));
        // Infos are looked up by the id stored with the value; the null default makes a missing
        // info fail the next check.
        const COXTKVT80ArchiveDataChannelInfo *info = day.channelInfos().value(value.channelId, nullptr);
        QVERIFY(info);
        QCOMPARE(info->id(), quint16(i));
        QCOMPARE(info->getName(), names.at(i));
        // Past the table both symbol and number come from the position: with one known channel,
        // position 2 gets Ch_2 and number 2.
        if (i >= channels) {
            QCOMPARE(info->getSymbol(), "Ch_" + QByteArray::number(i));
            QCOMPARE(info->deviceChannelNumber(), quint16(i));
        }
    }
    // A position past the table without a value (the invalid marker) names no channel.
    COXTKVT80Model14ArchiveParametersDataBlock padded;
    // The first three positions find the infos already made. The fourth keeps its place as an
    // invalid value and adds no info, so the day stays at 3.
    fillArchiveDataChannelsInfo(&holder, &day, &padded, {1, 2, 3, 0x7FFFFFFF});
    QCOMPARE(padded.values().size(), 4);
    QVERIFY(!padded.values().at(3).isValid());
    QCOMPARE(day.channelInfos().size(), values.size());
    // The next record of the day finds the same infos.
    COXTKVT80Model14ArchiveParametersDataBlock next;
    // Infos made up for unknown channels must be found again too; otherwise each record would add
    // new ones to the day.
    fillArchiveDataChannelsInfo(&holder, &day, &next, values);
    QCOMPARE(day.channelInfos().size(), values.size());
    QCOMPARE(next.values().at(2).channelId, quint16(2));
}

QTEST_GUILESS_MAIN(tst_kvt80model14decoding)
#include "tst_kvt80model14decoding.moc"
