/*
 * Checks channel objects and the holder that owns them: the display name, the defaults, the
 * settings object a channel makes from itself, property changes by number and the JSON form. The
 * channel tests build a channel on the stack, set a few fields and compare what comes out.
 * Settings made by createSettings() are told apart by class number or objectCast before their
 * fields are compared with the source channel. The holder tests hand over heap channels, because
 * the holder deletes them, and pass through JSON with readOne, rootEntry and roundTrip from the
 * fixture.
 */
#include "devicefixture.h"

#include "model/channel.h"
#include "model/channelsettings.h"
#include "model/objectregistry.h"

#include <QtTest>

using namespace OXTCore;
using namespace OXTTest;

class tst_Channel : public QObject
{
    Q_OBJECT

private slots:
    void displayName_data();
    void displayName();
    void defaults();
    void createSettingsPerClass();
    void model7Settings();
    void model14SettingsMatchChannel();
    void changeRecords_data();
    void changeRecords();
    void positionsSkipIncompleteElements();
    void positionsNotAnArray();
    void holderRoundTrip();
    void holderDeletesChannels();
};

// The code stands in for a missing name: code 1 with the name "Weight" does not show, while code
// 12 without a name gives "<12>". The symbol goes in parentheses and the unit follows a comma, and
// an empty one leaves no stray bracket or comma behind.
void tst_Channel::displayName_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("measure");
    QTest::addColumn<QString>("shown");
    QTest::newRow("all") << 1u << "Weight" << "W" << "t" << "Weight (W), t";
    QTest::newRow("code only") << 12u << "" << "" << "" << "<12>";
    QTest::newRow("code and unit") << 7u << "" << "" << "bar" << "<7>, bar";
    QTest::newRow("name and symbol") << 0u << "Pressure" << "P" << "" << "Pressure (P)";
}

void tst_Channel::displayName()
{
    QFETCH(quint32, code);
    QFETCH(QString, name);
    QFETCH(QString, symbol);
    QFETCH(QString, measure);
    QFETCH(QString, shown);
    COXTBaseChannel channel;
    channel.setCode(code);
    channel.setName(name);
    channel.setSymbol(symbol);
    channel.setMeasure(measure);
    QCOMPARE(channel.displayName(), shown);
}

void tst_Channel::defaults()
{
    COXTKVT80Model14Channel channel;
    QCOMPARE(channel.code(), 0u);
    QVERIFY(channel.name().isEmpty());
    // The value itself reads 0.0 here, so only this flag tells an unset channel from one that
    // holds a real zero.
    QVERIFY(!channel.isDefinedValue());
    QCOMPARE(channel.value(), 0.0);
    QCOMPARE(channel.point(), qint16(0));
    QCOMPARE(channel.limitLow(), 0);
    QCOMPARE(channel.limitHigh(), 0);
    QCOMPARE(channel.alarmLow(), 0);
    QCOMPARE(channel.alarmHigh(), 0);
    QCOMPARE(channel.classId(), 61);
    QCOMPARE(channel.baseClassId(), 17);
}

// createSettings() picks the settings class from the channel's own class, although it returns a
// base pointer. The caller owns the result, hence the scoped pointers.
void tst_Channel::createSettingsPerClass()
{
    COXTBaseChannel base;
    COXTKVT80BaseChannel kvt;
    kvt.setPoint(3);
    QScopedPointer<COXTBaseChannelSettings> fromBase(base.createSettings());
    QCOMPARE(fromBase->classId(), 62);
    QCOMPARE(fromBase->channelGuid(), base.objectGuid());
    QScopedPointer<COXTBaseChannelSettings> fromKvt(kvt.createSettings());
    QCOMPARE(fromKvt->classId(), 63);
    // The cast relies on the class number checked just above: a failed QCOMPARE leaves the test,
    // so another class never gets here.
    QCOMPARE(static_cast<COXTKVT80BaseChannelSettings *>(fromKvt.data())->point(), qint16(3));
}

void tst_Channel::model7Settings()
{
    COXTKVT80Model7Channel channel;
    channel.setPoint(2);
    // Limit and alarm get different values, so settings that mixed up the two would fail.
    channel.setLimit(150);
    channel.setAlarm(200);
    QScopedPointer<COXTBaseChannelSettings> settings(channel.createSettings());
    auto *seven = objectCast<COXTKVT80Model7ChannelSettings>(settings.data());
    // Must come before the dereferences below, since a settings object of another class would fail
    // the cast.
    QVERIFY(seven);
    QCOMPARE(seven->channelGuid(), channel.objectGuid());
    QCOMPARE(seven->point(), qint16(2));
    QCOMPARE(seven->limit(), 150);
    QCOMPARE(seven->alarm(), 200);
}

void tst_Channel::model14SettingsMatchChannel()
{
    COXTKVT80Model14Channel channel;
    channel.setPoint(1);
    // Four different numbers, two of them negative, catch a swap of low and high or of limit and
    // alarm as well as a lost sign.
    channel.setLimitLow(-20);
    channel.setLimitHigh(300);
    channel.setAlarmLow(-40);
    channel.setAlarmHigh(450);
    QScopedPointer<COXTBaseChannelSettings> settings(channel.createSettings());
    auto *fourteen = objectCast<COXTKVT80Model14ChannelSettings>(settings.data());
    QVERIFY(fourteen);
    QCOMPARE(fourteen->channelGuid(), channel.objectGuid());
    QCOMPARE(fourteen->point(), channel.point());
    QCOMPARE(fourteen->limitLow(), channel.limitLow());
    QCOMPARE(fourteen->limitHigh(), channel.limitHigh());
    QCOMPARE(fourteen->alarmLow(), channel.alarmLow());
    QCOMPARE(fourteen->alarmHigh(), channel.alarmHigh());
}

void tst_Channel::changeRecords_data()
{
    QTest::addColumn<int>("propertyId");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("applied");
    QTest::newRow("Code") << 24 << QVariant(5u) << true;
    QTest::newRow("Name") << 28 << QVariant("Load") << true;
    QTest::newRow("Value") << 48 << QVariant(2.5) << true;
    QTest::newRow("IsDefinedValue") << 40 << QVariant(true) << true;
    QTest::newRow("Point") << 56 << QVariant(2) << true;
    // The point is a qint16, with 32767 as its largest value. 70000 must be refused, not cut down
    // to 70000 - 65536 = 4464.
    QTest::newRow("Point out of range") << 56 << QVariant(70000) << false;
    QTest::newRow("LimitLow") << 64 << QVariant(-3) << true;
    QTest::newRow("AlarmHigh") << 76 << QVariant(900) << true;
    QTest::newRow("AlarmHigh not a number") << 76 << QVariant("high") << false;
}

void tst_Channel::changeRecords()
{
    QFETCH(int, propertyId);
    QFETCH(QVariant, value);
    QFETCH(bool, applied);
    COXTKVT80Model14Channel channel;
    QVariant old;
    QCOMPARE(channel.changeProperty(propertyId, value, old), applied);
    // The old value is handed out only with an applied change. After a refusal the variant is
    // still invalid, so a caller can't mistake it for a previous value.
    QCOMPARE(old.isValid(), applied);
}

void tst_Channel::positionsSkipIncompleteElements()
{
    const QUuid guid = QUuid::createUuid();
    // One complete pair, one object without "Value" and one bare number. Only the first may reach
    // the map, and the two bad elements must not spoil it.
    const QJsonArray positions{QJsonObject{{"Key", 0}, {"Value", guid.toString()}}, QJsonObject{{"Key", 1}},
                               QJsonValue(5)};
    QScopedPointer<COXTChannelHolder> holder(
        readOne<COXTChannelHolder>(QJsonObject{{"ChannelsPositions", positions}}, "COXTChannelHolder"));
    QVERIFY(holder);
    QCOMPARE(holder->channelsPositions().size(), 1);
    QCOMPARE(holder->channelsPositions().value(0), guid);
}

void tst_Channel::positionsNotAnArray()
{
    // A string where the array belongs costs only the positions: the holder is still created, with
    // an empty map.
    QScopedPointer<COXTChannelHolder> holder(
        readOne<COXTChannelHolder>(QJsonObject{{"ChannelsPositions", "nothing"}}, "COXTChannelHolder"));
    QVERIFY(holder);
    QVERIFY(holder->channelsPositions().isEmpty());
}

void tst_Channel::holderRoundTrip()
{
    COXTChannelHolder holder;
    // The channels must come from the heap, as the holder deletes what is inserted. A channel on
    // the stack would be destroyed twice.
    auto *seven = new COXTKVT80Model7Channel;
    seven->setName("Weight");
    seven->setLimit(10);
    auto *fourteen = new COXTKVT80Model14Channel;
    fourteen->setAlarmHigh(77);
    fourteen->setValue(1.25);
    fourteen->setIsDefinedValue(true);
    holder.insertChannel(seven);
    holder.insertChannel(fourteen);
    // Positions run against the order of insertion: the model 14 channel went in second but stands
    // at position 0. So channelAt(0) below has to go through the position map.
    holder.setChannelPosition(0, fourteen->objectGuid());
    holder.setChannelPosition(1, seven->objectGuid());

    const QJsonObject entry = rootEntry(&holder);
    const QJsonArray positions = entry.value("ChannelsPositions").toArray();
    // The map is written as an array of Key/Value objects in the order of the keys, with the guid
    // as text.
    QCOMPARE(positions.size(), 2);
    QCOMPARE(positions.at(0).toObject().value("Key").toInt(), 0);
    QCOMPARE(positions.at(0).toObject().value("Value").toString(), fourteen->objectGuid().toString());

    QScopedPointer<COXTChannelHolder> back(roundTrip(&holder));
    QVERIFY(back);
    QCOMPARE(back->channels().size(), 2);
    QCOMPARE(back->channelsPositions(), holder.channelsPositions());
    auto *backFourteen = objectCast<COXTKVT80Model14Channel>(back->channelAt(0));
    QVERIFY(backFourteen);
    QCOMPARE(backFourteen->alarmHigh(), 77);
    QCOMPARE(backFourteen->value(), 1.25);
    QVERIFY(backFourteen->isDefinedValue());
    auto *backSeven = objectCast<COXTKVT80Model7Channel>(back->channelAt(1));
    QVERIFY(backSeven);
    QCOMPARE(backSeven->name(), QStringLiteral("Weight"));
    QCOMPARE(backSeven->limit(), 10);
    // Comparing the JSON of both holders also covers what the lines above don't look at, such as
    // the guids of the channels.
    QCOMPARE(objectToJson(back.data()), objectToJson(&holder));
}

void tst_Channel::holderDeletesChannels()
{
    auto *holder = new COXTChannelHolder;
    auto *channel = new COXTBaseChannel;
    // Taken as a copy now, because the channel is gone by the time the guid is looked up again.
    const QUuid guid = channel->objectGuid();
    holder->insertChannel(channel);
    holder->setChannelPosition(0, guid);
    // Position 1 names a guid that no channel has, so the holder is also destroyed with a position
    // that leads nowhere.
    holder->setChannelPosition(1, QUuid::createUuid());
    // Without this check the last one would also pass for a channel that had never been
    // registered.
    QVERIFY(CObjectRegistry::instance()->object(guid));
    delete holder;
    QVERIFY(!CObjectRegistry::instance()->object(guid));
}

// Makes a main() with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_GUILESS_MAIN(tst_Channel)
#include "tst_channel.moc"
