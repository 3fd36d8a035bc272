/*
 * Checks how channel settings compare with each other, clone themselves and come back from JSON.
 * The helpers model14() and model7() build filled objects, and the tests then call isEqual() in
 * one or both directions. Direction matters: the object asked decides which class it accepts and
 * which fields count, so a base object can equal a model 7 object that does not equal it in
 * return.
 */
#include "devicefixture.h"

#include "model/channelsettings.h"

#include <QtTest>

using namespace OXTCore;
using namespace OXTTest;

namespace {

// Limits come before alarms and low before high, all as plain ints, so a mixed-up call still
// compiles. The caller owns the returned object.
COXTKVT80Model14ChannelSettings *model14(const QUuid &channel, qint16 point, int ll, int lh, int al, int ah)
{
    auto *s = new COXTKVT80Model14ChannelSettings;
    s->setChannelGuid(channel);
    s->setPoint(point);
    s->setLimitLow(ll);
    s->setLimitHigh(lh);
    s->setAlarmLow(al);
    s->setAlarmHigh(ah);
    return s;
}

COXTKVT80Model7ChannelSettings *model7(const QUuid &channel, qint16 point, int limit, int alarm)
{
    auto *s = new COXTKVT80Model7ChannelSettings;
    s->setChannelGuid(channel);
    s->setPoint(point);
    s->setLimit(limit);
    s->setAlarm(alarm);
    return s;
}

} // namespace

class tst_ChannelSettings : public QObject
{
    Q_OBJECT

private slots:
    void model14DiffersInAlarmHigh();
    void cloneEqualsOriginal_data();
    void cloneEqualsOriginal();
    void model7AndModel14NeverEqual();
    void baseComparesChannelOnly();
    void kvt80BaseAcceptsSubclass();
    void nullAndForeignObjects();
    void model7JsonReadsBackEqual();
    void noChangeFunctions();
};

void tst_ChannelSettings::model14DiffersInAlarmHigh()
{
    const QUuid channel = QUuid::createUuid();
    QScopedPointer<COXTKVT80Model14ChannelSettings> a(model14(channel, 1, 10, 20, 5, 30));
    // Differs from the first object only in the last argument, 31 against 30, so isEqual() has to
    // look at the high alarm to tell them apart.
    QScopedPointer<COXTKVT80Model14ChannelSettings> b(model14(channel, 1, 10, 20, 5, 31));
    QVERIFY(!a->isEqual(b.data()));
    QVERIFY(!b->isEqual(a.data()));
    QScopedPointer<COXTBaseChannelSettings> cloneA(a->clone());
    QScopedPointer<COXTBaseChannelSettings> cloneB(b->clone());
    QVERIFY(cloneA->isEqual(a.data()));
    QVERIFY(a->isEqual(cloneA.data()));
    QVERIFY(cloneB->isEqual(b.data()));
}

// The kinds are the class numbers of the settings, which the test also uses to choose what to
// build.
void tst_ChannelSettings::cloneEqualsOriginal_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("base") << 62;
    QTest::newRow("kvt80 base") << 63;
    QTest::newRow("model 7") << 64;
    QTest::newRow("model 14") << 65;
}

void tst_ChannelSettings::cloneEqualsOriginal()
{
    QFETCH(int, kind);
    const QUuid channel = QUuid::createUuid();
    QScopedPointer<COXTBaseChannelSettings> original;
    switch (kind) {
    case 62: original.reset(new COXTBaseChannelSettings); break;
    case 63: original.reset(new COXTKVT80BaseChannelSettings); static_cast<COXTKVT80BaseChannelSettings *>(original.data())->setPoint(3); break;
    case 64: original.reset(model7(channel, 2, 150, 200)); break;
    // Takes kind 65. A new row with another number would also land here and test model 14 again,
    // so it needs its own case.
    default: original.reset(model14(channel, 2, -5, 5, -10, 10)); break;
    }
    // Set after the switch because the two base kinds are built without a channel. For models 7
    // and 14 it repeats the guid they already have.
    original->setChannelGuid(channel);
    QScopedPointer<COXTBaseChannelSettings> copy(original->clone());
    QCOMPARE(copy->classId(), original->classId());
    QCOMPARE(copy->channelGuid(), channel);
    // A clone is an object of its own with a new object guid, while the channel guid is carried
    // over. As the two must still be equal, isEqual() can't count the object guid.
    QVERIFY(copy->objectGuid() != original->objectGuid());
    QVERIFY(copy->isEqual(original.data()));
    QVERIFY(original->isEqual(copy.data()));
}

void tst_ChannelSettings::model7AndModel14NeverEqual()
{
    const QUuid channel = QUuid::createUuid();
    // Same channel, same point and zeros everywhere else, so nothing but the class can make the
    // two differ.
    QScopedPointer<COXTKVT80Model7ChannelSettings> seven(model7(channel, 2, 0, 0));
    QScopedPointer<COXTKVT80Model14ChannelSettings> fourteen(model14(channel, 2, 0, 0, 0, 0));
    QVERIFY(!seven->isEqual(fourteen.data()));
    QVERIFY(!fourteen->isEqual(seven.data()));
}

void tst_ChannelSettings::baseComparesChannelOnly()
{
    const QUuid channel = QUuid::createUuid();
    COXTBaseChannelSettings base;
    base.setChannelGuid(channel);
    QScopedPointer<COXTKVT80Model7ChannelSettings> seven(model7(channel, 4, 1, 2));
    QScopedPointer<COXTKVT80Model14ChannelSettings> other(model14(QUuid::createUuid(), 0, 0, 0, 0, 0));
    // Point 4, limit 1 and alarm 2 are unknown to the base class, so the shared channel guid is
    // enough for equality.
    QVERIFY(base.isEqual(seven.data()));
    QVERIFY(!base.isEqual(other.data()));
}

void tst_ChannelSettings::kvt80BaseAcceptsSubclass()
{
    const QUuid channel = QUuid::createUuid();
    COXTKVT80BaseChannelSettings base;
    base.setChannelGuid(channel);
    base.setPoint(2);
    // Limit 99 and alarm 100 have no counterpart in the base object and must not count. The point
    // does: changing it from 2 to 3 below ends the equality.
    QScopedPointer<COXTKVT80Model7ChannelSettings> seven(model7(channel, 2, 99, 100));
    QVERIFY(base.isEqual(seven.data()));
    seven->setPoint(3);
    QVERIFY(!base.isEqual(seven.data()));
    // The model 7 object asks for its own class, which the base lacks.
    seven->setPoint(2);
    QVERIFY(!seven->isEqual(&base));
}

void tst_ChannelSettings::nullAndForeignObjects()
{
    COXTKVT80Model14ChannelSettings settings;
    // Null and an object of an unrelated class give false, so callers need no check of their own
    // before comparing.
    QVERIFY(!settings.isEqual(nullptr));
    COXTObject foreign;
    QVERIFY(!settings.isEqual(&foreign));
    COXTBaseChannelSettings base;
    QVERIFY(!base.isEqual(nullptr));
    QVERIFY(!base.isEqual(&foreign));
}

void tst_ChannelSettings::model7JsonReadsBackEqual()
{
    const QUuid channel = QUuid::createUuid();
    // Written by hand, so the property names in the JSON are checked too. A round trip alone would
    // still pass if writer and reader shared a wrong name.
    const QJsonObject properties{{"ChannelGuid", channel.toString()}, {"Point", 2}, {"Limit", 150}, {"Alarm", 200}};
    QScopedPointer<COXTKVT80Model7ChannelSettings> read(
        readOne<COXTKVT80Model7ChannelSettings>(properties, "COXTKVT80Model7ChannelSettings"));
    QVERIFY(read);
    QScopedPointer<COXTKVT80Model7ChannelSettings> expected(model7(channel, 2, 150, 200));
    QVERIFY(read->isEqual(expected.data()));
    QScopedPointer<COXTKVT80Model7ChannelSettings> back(roundTrip(read.data()));
    QVERIFY(back);
    QVERIFY(back->isEqual(read.data()));
}

// Settings refuse changes by property number, even for numbers such as 24, 48 and 56 that a model
// 14 channel accepts. The message names the number that failed, which the loop would otherwise
// hide.
void tst_ChannelSettings::noChangeFunctions()
{
    COXTKVT80Model14ChannelSettings settings;
    QVariant old;
    for (int id : {24, 40, 44, 48, 52, 56})
        QVERIFY2(!settings.changeProperty(id, 1, old), qPrintable(QString::number(id)));
    QCOMPARE(settings.limitLow(), 0);
}

QTEST_GUILESS_MAIN(tst_ChannelSettings)
#include "tst_channelsettings.moc"
