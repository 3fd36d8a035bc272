/*
 * Checks, without any window, how a measured value becomes a state (0 normal, 1 limit, 2 alarm),
 * how that state becomes a colour or an icon path, and how a device's channels become the records
 * of a row. Two helpers build channels with chosen raw thresholds, and the tests pass these to the
 * free signalling functions either alone or through a channel holder. The holder tests depend on
 * the single-channel rules: a device takes the greatest state among its channels, and a record
 * takes its channel's colour. No state is shared between tests, so they can run in any order.
 */
#include <QtTest>
#include <cmath>

#include "devices/htmlstringfabric.h"
#include "devices/signaling.h"
#include "model/channel.h"

using namespace OXTCore;
using namespace OXTGui;

namespace {

// Thresholds are raw integers that Point scales by powers of ten: raw 50 means 5.0 with Point 1
// and 500 with Point -1. The value itself is not scaled. The caller gets a bare pointer and must
// put it in a scoped pointer or insert it into a holder. Point is cut to 16 bits, so pass only
// -32768 to 32767.
COXTKVT80Model7Channel *model7(int point, int limit, int alarm, double value, bool defined = true)
{
    auto *channel = new COXTKVT80Model7Channel;
    channel->setPoint(qint16(point));
    channel->setLimit(limit);
    channel->setAlarm(alarm);
    channel->setValue(value);
    channel->setIsDefinedValue(defined);
    return channel;
}

// Thresholds as raw values; each is written into the upper 28 bits of its word.
COXTKVT80Model14Channel *model14(int point, int limitLow, int limitHigh, int alarmLow, int alarmHigh, double value)
{
    auto *channel = new COXTKVT80Model14Channel;
    channel->setPoint(qint16(point));
    channel->setLimitLow(limitLow);
    channel->setLimitHigh(limitHigh);
    channel->setAlarmLow(alarmLow);
    channel->setAlarmHigh(alarmHigh);
    channel->setValue(value);
    // Must be set, because a channel whose value is undefined reports state 0 whatever its
    // thresholds are.
    channel->setIsDefinedValue(true);
    return channel;
}

} // namespace

// The signalling state of channels and devices, its colours and pictures, and
// the records of a channels row.
class tst_Signaling : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot once for each row that its namesake ending in _data creates, so the two
    // names must stay in step.
    void model7Thresholds_data();
    void model7Thresholds();
    void model14Thresholds_data();
    void model14Thresholds();
    void model14WordKeepsItsUpperBits_data();
    void model14WordKeepsItsUpperBits();
    void channelsWithoutState();
    void colours_data();
    void colours();
    void iconPaths_data();
    void iconPaths();
    void deviceStateIsTheGreatest();
    void channelRecords();
    void channelRecordDecimals_data();
    void channelRecordDecimals();
};

void tst_Signaling::model7Thresholds_data()
{
    QTest::addColumn<int>("point");
    // Row values must have exactly the column's type, which is checked only at run time. That is
    // why whole numbers are written as 499.0 and not 499.
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("state");
    // Limit 50, alarm 80 in tenths: 5.0 and 8.0.
    QTest::newRow("below limit") << 1 << 4.99 << 0;
    // A value equal to a threshold already belongs to the higher state, here 5.0 to limit and
    // below 8.0 to alarm.
    QTest::newRow("at limit") << 1 << 5.0 << 1;
    QTest::newRow("between") << 1 << 7.99 << 1;
    QTest::newRow("at alarm") << 1 << 8.0 << 2;
    QTest::newRow("far above") << 1 << 1e9 << 2;
    // Point -1 multiplies the thresholds by 10: 500 and 800.
    QTest::newRow("point -1, 499") << -1 << 499.0 << 0;
    QTest::newRow("point -1, 500") << -1 << 500.0 << 1;
    QTest::newRow("point -1, 800") << -1 << 800.0 << 2;
    // NaN compares false with every threshold, so it must end as normal and not as an alarm.
    QTest::newRow("NaN") << 1 << double(NAN) << 0;
}

void tst_Signaling::model7Thresholds()
{
    QFETCH(int, point);
    QFETCH(double, value);
    QFETCH(int, state);
    // The scoped pointer frees the channel even when QCOMPARE fails and returns early.
    QScopedPointer<COXTBaseChannel> channel(model7(point, 50, 80, value));
    QCOMPARE(getChannelSignalingState(channel.data()), state);
}

void tst_Signaling::model14Thresholds_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("state");
    // Words 0x50, 0x320, 0x20, 0x3E8: limits 5 and 50, alarms 2 and 62.
    QTest::newRow("at low alarm") << 2.0 << 2;
    QTest::newRow("below low alarm") << -100.0 << 2;
    // The low side is checked downwards: 3 is at or below the low limit 5 but still above the low
    // alarm 2, so it is only a limit.
    QTest::newRow("3") << 3.0 << 1;
    QTest::newRow("at low limit") << 5.0 << 1;
    QTest::newRow("6") << 6.0 << 0;
    QTest::newRow("49") << 49.0 << 0;
    QTest::newRow("at high limit") << 50.0 << 1;
    QTest::newRow("61") << 61.0 << 1;
    // The word 0x3E8 is 1000, and 1000 / 16 is 62.5. The fraction is dropped, so the alarm starts
    // at 62.0 and not at 62.5.
    QTest::newRow("at high alarm") << 62.0 << 2;
    QTest::newRow("NaN") << double(NAN) << 0;
}

void tst_Signaling::model14Thresholds()
{
    QFETCH(double, value);
    QFETCH(int, state);
    QScopedPointer<COXTBaseChannel> channel(model14(0, 0x50, 0x320, 0x20, 0x3E8, value));
    QCOMPARE(getChannelSignalingState(channel.data()), state);
}

void tst_Signaling::model14WordKeepsItsUpperBits_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("threshold");
    QTest::newRow("400") << 400 << 25;
    // Negative words keep their sign: -144 / 16 is exactly -9.
    QTest::newRow("-144") << -144 << -9;
    QTest::newRow("805") << 805 << 50;
    // The low four bits are dropped by rounding down, not towards zero: -11 / 16 is -0.69 and
    // gives -1, where an integer division would give 0.
    QTest::newRow("-11") << -11 << -1;
    QTest::newRow("0x3E8") << 0x3E8 << 62;
    QTest::newRow("0x3EF, low bits set") << 0x3EF << 62;
}

void tst_Signaling::model14WordKeepsItsUpperBits()
{
    QFETCH(int, word);
    QFETCH(int, threshold);
    QCOMPARE(model14Threshold(word), threshold);
    // The high alarm word with its low bits set still alarms at 62, not below.
    QScopedPointer<COXTBaseChannel> below(model14(0, 0x50, 0x320, 0x20, 0x3EF, 61.9));
    QCOMPARE(getChannelSignalingState(below.data()), 1);
}

void tst_Signaling::channelsWithoutState()
{
    QCOMPARE(getChannelSignalingState(nullptr), 0);
    // An undefined value counts as normal, however far it lies above the alarm.
    QScopedPointer<COXTBaseChannel> undefined(model7(1, 50, 80, 1000.0, false));
    // The value 1000.0 is far above the alarm of 8.0, so only the undefined flag can explain state
    // 0.
    QCOMPARE(getChannelSignalingState(undefined.data()), 0);
    // Neither model 7 nor model 14.
    QScopedPointer<COXTBaseChannel> plain(new COXTKVT80BaseChannel);
    plain->setIsDefinedValue(true);
    plain->setValue(1e9);
    QCOMPARE(getChannelSignalingState(plain.data()), 0);

    QCOMPARE(getChannelHolderSignalingState(nullptr), 0);
    COXTChannelHolder holder;
    // An empty holder has no channel to raise its state and counts as normal, just like a null
    // holder.
    QCOMPARE(getChannelHolderSignalingState(&holder), 0);
    auto *base = new COXTBaseChannel;
    base->setIsDefinedValue(true);
    base->setValue(1e9);
    holder.insertChannel(base);
    QCOMPARE(getChannelHolderSignalingState(&holder), 0);
}

void tst_Signaling::colours_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("name");
    // QColor::name() leaves out the alpha channel, so transparent reads as black here. The colour
    // itself is therefore compared as well as its name.
    QTest::newRow("normal") << 0 << QColor(Qt::transparent) << "#000000";
    QTest::newRow("limit") << 1 << QColor("orange") << "#ffa500";
    QTest::newRow("alarm") << 2 << QColor(Qt::red) << "#ff0000";
    QTest::newRow("unknown") << 3 << QColor(Qt::transparent) << "#000000";
}

void tst_Signaling::colours()
{
    QFETCH(int, state);
    QFETCH(QColor, colour);
    QFETCH(QString, name);
    QCOMPARE(getSignalingColor(state), colour);
    QCOMPARE(getSignalingColor(state).name(), name);
}

void tst_Signaling::iconPaths_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("path");
    QTest::newRow("0") << 0 << ":/OXTManager/Images/signaling_ok.png";
    QTest::newRow("1") << 1 << ":/OXTManager/Images/signaling_limit.png";
    QTest::newRow("2") << 2 << ":/OXTManager/Images/signaling_alarm.png";
    // States outside 0 to 2 have no picture, so the path is empty on both sides of the range.
    QTest::newRow("-1") << -1 << "";
    QTest::newRow("3") << 3 << "";
}

void tst_Signaling::iconPaths()
{
    QFETCH(int, state);
    QFETCH(QString, path);
    QCOMPARE(signalingIconPath(state), path);
}

void tst_Signaling::deviceStateIsTheGreatest()
{
    COXTChannelHolder holder;
    holder.insertChannel(model7(1, 50, 80, 6.0));
    QCOMPARE(getChannelHolderSignalingState(&holder), 1);
    holder.insertChannel(model14(0, 0x50, 0x320, 0x20, 0x3E8, 70.0));
    QCOMPARE(getChannelHolderSignalingState(&holder), 2);
    // The value 1.0 is normal and is inserted last, so the result would drop to 0 if the last
    // channel decided instead of the greatest state.
    holder.insertChannel(model7(1, 50, 80, 1.0));
    QCOMPARE(getChannelHolderSignalingState(&holder), 2);
}

void tst_Signaling::channelRecords()
{
    // The list starts with one record, to prove that a null holder empties it rather than leaving
    // old records behind.
    CChannelsItemDelegate::SChannelInfoList list{CChannelsItemDelegate::SChannelInfo()};
    makeChannelInfoList(nullptr, list);
    QVERIFY(list.isEmpty());

    COXTChannelHolder holder;
    COXTKVT80Model7Channel *limit = model7(1, 50, 80, 6.5);
    // The code is wider than 16 bits on purpose: the record keeps only 0x0102 of 0x10102.
    limit->setCode(0x10102);
    limit->setName(QStringLiteral("Weight"));
    limit->setSymbol(QStringLiteral("W"));
    limit->setMeasure(QStringLiteral("t"));
    COXTKVT80Model14Channel *alarm = model14(0, 0x50, 0x320, 0x20, 0x3E8, 70.0);
    alarm->setCode(0x0201);
    alarm->setName(QStringLiteral("Pressure"));
    // With Point 2 the alarm is 0.8, so 3.0 would be red if it were defined. The record must show
    // a dash and no colour instead.
    COXTKVT80Model7Channel *undefined = model7(2, 50, 80, 3.0, false);
    undefined->setCode(0x0101);
    auto *notKvt80 = new COXTBaseChannel;
    notKvt80->setCode(0x0001);
    // The casts give the braced list a single element type, which the loop needs. The order of
    // insertion differs from the order expected of the records.
    for (COXTBaseChannel *channel : {static_cast<COXTBaseChannel *>(limit), static_cast<COXTBaseChannel *>(alarm),
                                     static_cast<COXTBaseChannel *>(undefined), notKvt80})
        holder.insertChannel(channel);

    makeChannelInfoList(&holder, list);
    QCOMPARE(list.size(), 3);
    // Low bytes 01, 01, 02; the two with low byte 01 by their high bytes.
    QCOMPARE(list.at(0).code, quint16(0x0101));
    // In plain numeric order 0x0102 would come before 0x0201; comparing the low byte first puts it
    // last.
    QCOMPARE(list.at(1).code, quint16(0x0201));
    QCOMPARE(list.at(2).code, quint16(0x0102));

    QCOMPARE(list.at(0).value, QStringLiteral("-"));
    QCOMPARE(list.at(0).color, QColor(Qt::transparent));
    QCOMPARE(list.at(1).name, QStringLiteral("Pressure"));
    QCOMPARE(list.at(1).value, QStringLiteral("70"));
    QCOMPARE(list.at(1).color, QColor(Qt::red));
    QCOMPARE(list.at(2).name, QStringLiteral("Weight"));
    QCOMPARE(list.at(2).symbol, QStringLiteral("W"));
    QCOMPARE(list.at(2).measure, QStringLiteral("t"));
    QCOMPARE(list.at(2).value, QStringLiteral("6.5"));
    QCOMPARE(list.at(2).color, QColor("orange"));
    // The record keeps the code its chip's tool tip is made from: the code's
    // low 16 bits find the channel again.
    QCOMPARE(findChannelByCode(&holder, list.at(2).code), limit);
    QCOMPARE(findChannelByCode(&holder, 0x0201), alarm);
    QCOMPARE(findChannelByCode(&holder, 0x0001), nullptr); // not a KVT-80 channel
    QCOMPARE(findChannelByCode(&holder, 0x0303), nullptr);
    QCOMPARE(findChannelByCode(nullptr, 0x0102), nullptr);
    QVERIFY(HTMLStringFabric::makeChannelToolTip(findChannelByCode(&holder, list.at(2).code))
                .startsWith(QStringLiteral("<b>Channel:</b> Weight (W), t<br/><b>Value:</b> 6.5")));

    // Texts of megabytes are kept as far as a chip shows them: the first
    // 1024 characters and an ellipsis.
    const QString longName = QString(16 * 1024 * 1024, QLatin1Char('N'));
    limit->setName(longName);
    limit->setSymbol(longName);
    limit->setMeasure(longName);
    // The list still holds the three records of the earlier call, so index 2 shows the long texts
    // only if they are replaced and not appended to.
    makeChannelInfoList(&holder, list);
    const QString kept = QString(1024, QLatin1Char('N')) + QChar(0x2026);
    QCOMPARE(list.at(2).name, kept);
    QCOMPARE(list.at(2).symbol, kept);
    QCOMPARE(list.at(2).measure, kept);
}

void tst_Signaling::channelRecordDecimals_data()
{
    QTest::addColumn<int>("point");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Point 2") << 2 << "6.25";
    QTest::newRow("Point 7") << 7 << "6.2500000";
    // Both ends of the 16-bit range are tried: 32767 is held to 7 decimals and -32768 to none,
    // where 6.25 is rounded to 6.
    QTest::newRow("Point 32767") << 32767 << "6.2500000";
    QTest::newRow("Point -1") << -1 << "6";
    QTest::newRow("Point -32768") << -32768 << "6";
}

// The chip's value of a live update: a Point no instrument sends is shown
// with 0 to 7 decimals, not as a text of 32 767 digits.
void tst_Signaling::channelRecordDecimals()
{
    QFETCH(int, point);
    QFETCH(QString, expected);
    COXTChannelHolder holder;
    COXTKVT80Model7Channel *channel = model7(point, 50, 80, 6.25);
    channel->setCode(0x0101);
    holder.insertChannel(channel);
    CChannelsItemDelegate::SChannelInfoList list;
    makeChannelInfoList(&holder, list);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().value, expected);
}

// A core application is enough, since QColor and the path strings need no display.
QTEST_GUILESS_MAIN(tst_Signaling)
#include "tst_signaling.moc"
