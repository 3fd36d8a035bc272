/*
 * Feeds hand-built device answers through the responce analyzer and checks what it leaves behind.
 * A test builds a task for one read, hands it to analyze with the raw answer bytes, and gets back
 * the change records the analyzer put into its messages. The analyzer finds the device by its guid
 * in the shared data storage, so a test checks two results: the changed model and the records
 * describing the change. The device is built anew before a test and the storage destroyed after
 * it, so the order of tests does not matter.
 */
#include <QtTest>

#include "kernelharness.h"
#include "model/archivestate.h"
#include "kernels/kerneltask.h"
#include "kernels/kvt80model14responceanalyzer.h"
#include "model/archivestateholder.h"
#include "model/changeinfo.h"
#include "model/channel.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"

using namespace OXTCore;

// A copy of one change record, by value, so that it can be examined after the messages that held
// the record are deleted. A record is identified by the class that declares the changed property
// together with the property's offset there.
struct SChange
{
    int classId;
    int offset;
    QVariant value;
};

class tst_kvt80model14responceanalyzer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void valueWords_data();
    void valueWords();
    void currentValues();
    void codes();
    void deviceTime();
    void serialNumberSetsFirstRead();
    void channelTable();
    void channelCountSameOnlyAsksTable();
    void channelCountLowered();
    void position_data();
    void position();
    void wrongLengthsIgnored();

private:
    QList<SChange> analyze(CKernelTask *task, const QByteArray &data, QList<SFollowUpKernel> *followUps = nullptr,
                           QList<int> *codes = nullptr);
    COXTDevice *device() const;
    COXTKVT80DeviceState *state() const;
    void setChannels(int count);

    // The device is looked up by this guid at each use, the same way the analyzer finds it.
    QUuid m_deviceGuid;
    // Points at the archive state given to the installed device. The tests use it to watch the
    // first-read flag, and it is replaced by init before the next test.
    COXTKVT80Model14ArchiveState *m_archive = nullptr;
};

void tst_kvt80model14responceanalyzer::init()
{
    m_archive = new COXTKVT80Model14ArchiveState;
    // The flag starts cleared so that serialNumberSetsFirstRead can tell that the analyzer, and
    // not the set-up, raised it.
    m_archive->setFirstRead(false);
    m_deviceGuid = installModel14Device(m_archive);
}

// Qt Test calls this after each test function and each data row, so channels, codes and positions
// stored by one case cannot make the next one look unchanged.
void tst_kvt80model14responceanalyzer::cleanup()
{
    CServerSharedDataStorage::destroyInstance();
}

COXTDevice *tst_kvt80model14responceanalyzer::device() const
{
    return CServerSharedDataStorage::instance()->system()->deviceHolder()->device(m_deviceGuid);
}

COXTKVT80DeviceState *tst_kvt80model14responceanalyzer::state() const
{
    return objectCast<COXTKVT80DeviceState>(device()->deviceState());
}

// Replaces the channels with count fresh ones at positions 0 to count - 1. The position table maps
// an index to a channel's guid, which is why the guid is entered there as well as the channel
// being inserted.
void tst_kvt80model14responceanalyzer::setChannels(int count)
{
    COXTChannelHolder *holder = state()->channelHolder();
    holder->clearChannels();
    for (int i = 0; i < count; ++i) {
        auto *channel = new COXTKVT80Model14Channel;
        holder->setChannelPosition(i, channel->objectGuid());
        holder->insertChannel(channel);
    }
}

// Runs one answer through a new analyzer as a successful responce and flattens the resulting
// messages into a list of changes, in message order. The optional outputs give the follow-up reads
// the analyzer asks for and the codes of its messages, including messages whose changes are
// filtered out below. The model is altered as a side effect, so a second call with the same data
// shows whether unchanged input stays silent.
QList<SChange> tst_kvt80model14responceanalyzer::analyze(CKernelTask *task, const QByteArray &data,
                                                         QList<SFollowUpKernel> *followUps, QList<int> *codes)
{
    auto *responce = new CKernelResponce(task);
    responce->setSuccess(true);
    responce->setData(data);
    CKVT80Model14ResponceAnalyzer analyzer(m_deviceGuid);
    const QList<COXTMessage *> messages = analyzer.analyzeResponces({responce});
    QList<SChange> changes;
    for (COXTMessage *message : messages) {
        if (codes)
            codes->append(message->code());
        for (COXTObject *object : message->objects()) {
            auto *change = objectCast<COXTChangeInfo>(object);
            // The availability and video flag of the base analyzers are not this test's.
            if (change && change->declaringClassId() != COXTBaseInterviewInfo::ClassID
                && !(change->declaringClassId() == COXTKVT80DeviceState::ClassID && change->offset() == 64))
                changes.append({change->declaringClassId(), change->offset(), change->value()});
        }
    }
    if (followUps)
        *followUps = analyzer.followUpKernels();
    // The messages belong to the caller of analyzeResponces. Deleting them here is possible
    // because the changes were copied out above.
    qDeleteAll(messages);
    delete responce;
    return changes;
}

// An invalid QVariant, the default, matches a record of that class and offset whatever its value;
// a valid one must also be equal.
static bool hasChange(const QList<SChange> &changes, int classId, int offset, const QVariant &value = QVariant())
{
    for (const SChange &change : changes) {
        if (change.classId == classId && change.offset == offset && (!value.isValid() || change.value == value))
            return true;
    }
    return false;
}

void tst_kvt80model14responceanalyzer::valueWords_data()
{
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    // Little-endian 0x000004CA: the low four bits are 0xA, bit 3 marking the value valid and the
    // lower bits giving 2 decimals. The rest is 0x4C = 76, hence 0.76.
    QTest::newRow("0.76") << QByteArray::fromHex("CA040000") << true << 0.76;
    // 0xFFFFFF89 has the low bits 9, so it is valid with 1 decimal. The upper part must be shifted
    // with its sign, giving -8 and thus -0.8; an unsigned shift would give a huge positive number.
    QTest::newRow("-0.8") << QByteArray::fromHex("89FFFFFF") << true << -0.8;
    QTest::newRow("bit 3 clear") << QByteArray::fromHex("C2040000") << false << 0.0;
    // 0x7FFFFFFF has bit 3 set like a valid word, so this case fails if the decoder looks at that
    // bit alone.
    QTest::newRow("no value") << QByteArray::fromHex("FFFFFF7F") << false << 0.0;
}

void tst_kvt80model14responceanalyzer::valueWords()
{
    QFETCH(QByteArray, word);
    QFETCH(bool, valid);
    QFETCH(double, value);
    double decoded = 0;
    QCOMPARE(CKVT80Model14ResponceAnalyzer::decodeValueWord(qFromLittleEndian<quint32>(word.constData()), decoded),
             valid);
    if (valid)
        QVERIFY(qAbs(decoded - value) < 1e-12);
}

void tst_kvt80model14responceanalyzer::currentValues()
{
    setChannels(3);
    COXTChannelHolder *holder = state()->channelHolder();
    // Channel 1 starts defined with 5 because its word below, C2040000, has bit 3 clear. The
    // analyzer then has to clear the defined flag but leave the old value standing.
    holder->channelAt(1)->setIsDefinedValue(true);
    holder->channelAt(1)->setValue(5);
    const QByteArray data = QByteArray::fromHex("CA040000" "C2040000" "89FFFFFF");
    const QList<SChange> changes = analyze(CKernelTask::createGetCurrentValuesTask(0, 0), data);
    QVERIFY(qAbs(holder->channelAt(0)->value() - 0.76) < 1e-12);
    QVERIFY(holder->channelAt(0)->isDefinedValue());
    QVERIFY(!holder->channelAt(1)->isDefinedValue());
    QCOMPARE(holder->channelAt(1)->value(), 5.0);
    QVERIFY(qAbs(holder->channelAt(2)->value() + 0.8) < 1e-12);
    QCOMPARE(changes.size(), 5); // two per valid channel, one for the channel gone undefined
    // This is the record for channel 1 losing its defined state; the two valid channels report
    // true here.
    QVERIFY(hasChange(changes, 40, 40, false));
    // Unchanged values make no records.
    QVERIFY(analyze(CKernelTask::createGetCurrentValuesTask(0, 0), data).isEmpty());
    // A group read starts at its first channel.
    analyze(CKernelTask::createGetCurrentValuesTask(2, 1), QByteArray::fromHex("CA040000"));
    QVERIFY(qAbs(holder->channelAt(2)->value() - 0.76) < 1e-12);
}

void tst_kvt80model14responceanalyzer::codes()
{
    // The answer is 32 bytes: two little-endian 32-bit numbers, 0x7B = 123 and 5, then three text
    // fields of eight bytes. Shorter texts are padded with zeros that must not reach the stored
    // code, while WELL1234 fills its field and has no terminator, so the decoder has to stop at
    // eight bytes.
    QByteArray data = QByteArray::fromHex("7B000000" "05000000");
    data += QByteArray("CL") + QByteArray(6, '\0');
    data += QByteArray("WELL1234");
    data += QByteArray("FLD") + QByteArray(5, '\0');
    const QList<SChange> changes = analyze(CKernelTask::createGetCodesTask(), data);
    QCOMPARE(state()->brigadeCode(), QStringLiteral("123"));
    QCOMPARE(state()->workCode(), QStringLiteral("5"));
    QCOMPARE(state()->clusterCode(), QStringLiteral("CL"));
    QCOMPARE(state()->wellCode(), QStringLiteral("WELL1234"));
    QCOMPARE(state()->fieldCode(), QStringLiteral("FLD"));
    QCOMPARE(changes.size(), 5);
    // The position in the list is checked as well as the offset, since the records have to come in
    // a fixed order.
    QCOMPARE(changes.at(0).offset, 44);
    QCOMPARE(changes.at(2).offset, 56);
    QCOMPARE(changes.at(4).offset, 52);
}

void tst_kvt80model14responceanalyzer::deviceTime()
{
    // The first two bytes, 0x306F, carry day 15 in the low five bits, month 3 in the next four and
    // year 24 above them. The other three bytes, 0x00A8C0, are 43200 seconds since midnight, which
    // is 12:00.
    const QList<SChange> changes = analyze(CKernelTask::createGetTimeTask(), QByteArray::fromHex("6F30C0A800"));
    QCOMPARE(state()->deviceTime(), QDateTime(QDate(2024, 3, 15), QTime(12, 0)));
    QVERIFY(hasChange(changes, 19, 36));
}

void tst_kvt80model14responceanalyzer::serialNumberSetsFirstRead()
{
    // The model is the first little-endian word of the eight bytes, 0x000E = 14. A serial number
    // that differs from the stored one raises the archive's first-read flag.
    const QList<SChange> changes =
        analyze(CKernelTask::createGetSerialNumberTask(), QByteArray::fromHex("0E00000000000000"));
    QCOMPARE(state()->serialNumber()->model(), quint16(14));
    QCOMPARE(changes.size(), 1);
    QVERIFY(hasChange(changes, 54, 24, 14));
    QVERIFY(m_archive->firstRead());
    // With the flag cleared by hand, the same serial number again must neither make a record nor
    // raise it a second time.
    m_archive->setFirstRead(false);
    QVERIFY(analyze(CKernelTask::createGetSerialNumberTask(), QByteArray::fromHex("0E00000000000000")).isEmpty());
    QVERIFY(!m_archive->firstRead());
}

void tst_kvt80model14responceanalyzer::channelTable()
{
    setChannels(3);
    // A table record takes 48 bytes: 28 of text padded with zeros, four for decimals, code and a
    // filler, then four signed 32-bit limits. The text is split at the comma into name and unit,
    // and the blanks around the comma are dropped.
    QByteArray record = QByteArray("Pressure , MPa") + QByteArray(14, '\0');
    // In little-endian order this gives code 0x0102, then low limit -1, high limit 100, low alarm
    // -2 and high alarm 200. The byte 0x0A yields 2 decimals, as the low bits of a value word do.
    record += QByteArray::fromHex("0A" "0201" "00" "FFFFFFFF" "64000000" "FEFFFFFF" "C8000000");
    // A text without a comma is a name alone, so the unit has to stay empty.
    QByteArray plain = QByteArray("Level") + QByteArray(23, '\0');
    plain += QByteArray::fromHex("01" "0300" "00" "00000000" "00000000" "00000000" "00000000");
    // The task names first index 1 and count 2, so the records belong to channels 1 and 2 and
    // channel 0 must keep its empty name.
    const QList<SChange> changes =
        analyze(CKernelTask::createGetChannelsSettingsTask(1, 2), record + plain);
    auto *first = objectCast<COXTKVT80Model14Channel>(state()->channelHolder()->channelAt(1));
    QCOMPARE(first->name(), QStringLiteral("Pressure"));
    QCOMPARE(first->measure(), QStringLiteral("MPa"));
    QCOMPARE(first->point(), qint16(2));
    QCOMPARE(first->code(), 0x0102u);
    QCOMPARE(first->limitLow(), -1);
    QCOMPARE(first->limitHigh(), 100);
    QCOMPARE(first->alarmLow(), -2);
    QCOMPARE(first->alarmHigh(), 200);
    auto *second = objectCast<COXTKVT80Model14Channel>(state()->channelHolder()->channelAt(2));
    QCOMPARE(second->name(), QStringLiteral("Level"));
    QVERIFY(second->measure().isEmpty());
    QVERIFY(state()->channelHolder()->channelAt(0)->name().isEmpty());
    QVERIFY(hasChange(changes, 61, 64, -1));
    QVERIFY(hasChange(changes, 17, 56));
    // A count of 0 changes nothing.
    QVERIFY(analyze(CKernelTask::createGetChannelsSettingsTask(0, 0), record).isEmpty());
}

void tst_kvt80model14responceanalyzer::channelCountSameOnlyAsksTable()
{
    setChannels(4);
    QList<SFollowUpKernel> followUps;
    QList<int> codes;
    // The reported count, 0x0004, equals the channels already present. The list is left alone and
    // no message with code 13 is made, but the channel table is still requested, with the count as
    // its first argument.
    analyze(CKernelTask::createGetChannelsCountTask(), QByteArray::fromHex("0400"), &followUps, &codes);
    QCOMPARE(followUps.size(), 1);
    QCOMPARE(followUps.at(0).kind, ChannelsTableRead);
    QCOMPARE(followUps.at(0).arguments.value(0).toUInt(), 4u);
    QVERIFY(!codes.contains(13));
    QCOMPARE(state()->channelHolder()->channels().size(), 4);
}

void tst_kvt80model14responceanalyzer::channelCountLowered()
{
    setChannels(12);
    COXTChannelHolder *holder = state()->channelHolder();
    // Going from 12 channels to 8 keeps indexes 0 to 7, so 7 and 8 are the two sides of the cut.
    // Comparing guids shows that the surviving channel is the same object entry and not a new one
    // at the old index.
    const QUuid kept = holder->channelsPositions().value(7);
    const QUuid dropped = holder->channelsPositions().value(8);
    QList<int> codes;
    analyze(CKernelTask::createGetChannelsCountTask(), QByteArray::fromHex("0800"), nullptr, &codes);
    QCOMPARE(holder->channels().size(), 8);
    QCOMPARE(holder->channelsPositions().size(), 8);
    QCOMPARE(holder->channelsPositions().value(7), kept);
    QVERIFY(!holder->channel(dropped));
    QVERIFY(codes.contains(13));
    // Raised again: new model 14 channels for the missing indexes.
    analyze(CKernelTask::createGetChannelsCountTask(), QByteArray::fromHex("0A00"));
    QCOMPARE(holder->channels().size(), 10);
    QVERIFY(objectCast<COXTKVT80Model14Channel>(holder->channelAt(9)));
    QCOMPARE(holder->channelAt(7)->objectGuid(), kept);
}

// An accepted text is exactly 29 bytes, with degrees and minutes run together. In the first row
// 5545.5 is 55 degrees and 45.5 minutes, 55 + 45.5 / 60 = 55.7583, and 03730 is 37 + 30 / 60 =
// 37.5. Longitude has three degree digits, latitude two, and S or W turns the sign.
void tst_kvt80model14responceanalyzer::position_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    // Bytes 0, 5, 12, 14, 20 and 27 are separators the decoder skips.
    QTest::newRow("north east") << QByteArray("+5545.500000,N,03730.000000,E") << true << 55.7583333333 << 37.5;
    QTest::newRow("south west") << QByteArray("+1000.000000,S,00130.000000,W") << true << -10.0 << -1.5;
    QTest::newRow("bad hemisphere") << QByteArray("+5545.500000,X,03730.000000,E") << false << 0.0 << 0.0;
    QTest::newRow("letter in digits") << QByteArray("+55A5.500000,N,03730.000000,E") << false << 0.0 << 0.0;
    // The hemisphere letter of the longitude is cut off, leaving 28 bytes.
    QTest::newRow("short") << QByteArray("+5545.500000,N,03730.000000,") << false << 0.0 << 0.0;
}

void tst_kvt80model14responceanalyzer::position()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    const QList<SChange> changes = analyze(CKernelTask::createGetGeoPositionTask(), text);
    // The point holds longitude in x and latitude in y.
    const QPointF location = device()->geoState()->location();
    // A rejected text must leave no trace: no change record, and the device still counts as having
    // no GPS.
    if (!accepted) {
        QVERIFY(changes.isEmpty());
        QVERIFY(!state()->haveGps());
        return;
    }
    QVERIFY(qAbs(location.y() - latitude) < 1e-7);
    QVERIFY(qAbs(location.x() - longitude) < 1e-7);
    QVERIFY(state()->haveGps());
    QVERIFY(hasChange(changes, 42, 24));
    QVERIFY(hasChange(changes, 19, 65, true));
}

// Answers must have the exact length, and both directions are tried: 31 bytes instead of 32 for
// the codes, 6 instead of 5 for the time, 2 instead of 8 for the serial number and 3 instead of 2
// for the channel count. The count answer must not trigger a table read either.
void tst_kvt80model14responceanalyzer::wrongLengthsIgnored()
{
    QVERIFY(analyze(CKernelTask::createGetCodesTask(), QByteArray(31, '\0')).isEmpty());
    QVERIFY(analyze(CKernelTask::createGetTimeTask(), QByteArray::fromHex("6F30C0A80000")).isEmpty());
    QVERIFY(analyze(CKernelTask::createGetSerialNumberTask(), QByteArray::fromHex("0E00")).isEmpty());
    QList<SFollowUpKernel> followUps;
    analyze(CKernelTask::createGetChannelsCountTask(), QByteArray::fromHex("040000"), &followUps);
    QVERIFY(followUps.isEmpty());
}

QTEST_GUILESS_MAIN(tst_kvt80model14responceanalyzer)
#include "tst_kvt80model14responceanalyzer.moc"
