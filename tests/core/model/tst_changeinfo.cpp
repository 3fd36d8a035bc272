/*
 * Checks change records, each of which sets one property of an object named by guid.
 * applyChangeInfo finds the target through the object registry, converts the value to the type of
 * the field and returns the old value; an invalid one means that nothing was changed.
 * applyChangeInfos does this in order for the records in a message, and changeProperty works
 * directly on an object at hand. Two classes defined here, a base and a child, serve as targets. A
 * target has to be alive when its record is applied, because the record holds no pointer to it.
 */
#include "model/changeinfo.h"
#include "model/jsongraph.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/objectregistry.h"
#include "model/properties.h"

#include <QtTest>

using namespace OXTCore;

// A field of every type a change record may set, and one that none may.
class TChangeTarget : public COXTObject
{
    // 211 is the id of this class and 1 that of its base; the child below names 211 as its base in
    // the same way.
    OXT_OBJECT(TChangeTarget, 211, 1)

public:
    // The starting values double as the old values the tests expect, such as 502 for port and 5
    // for number, so altering one here breaks those checks.
    bool flag = false;
    qint32 number = 5;
    quint32 unsignedNumber = 6;
    quint64 bigNumber = 7;
    double real = 1.5;
    QString text = QStringLiteral("old");
    QDateTime stamp = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5));
    QPointF point = QPointF(1, 2);
    QUuid guid = QUuid("{11111111-2222-3333-4444-555555555555}");
    qint16 shortNumber = -3;
    quint16 port = 502;
    quint8 byte = 8;
    QString fixed = QStringLiteral("fixed");
};

// Redeclares id 24 without a change function: the base's is not consulted.
class TChangeChild : public TChangeTarget
{
    OXT_OBJECT(TChangeChild, 212, 211)

public:
    // Has the id of the base's flag but is a field of its own, so a test can tell which of the two
    // was written.
    bool shadow = false;
};

void TChangeTarget::createClassInfo()
{
    // The numbers are the property ids that a record carries as its offset. They must differ
    // within the class and agree with the cases in fieldValue. EChange::Yes gives a property its
    // change function, while EChange::No closes it to records.
    SClassInfo *info = newClassInfo<TChangeTarget>("TChangeTarget");
    addProperty(info, "Flag", 24, &TChangeTarget::flag, EChange::Yes);
    addProperty(info, "Number", 28, &TChangeTarget::number, EChange::Yes);
    addProperty(info, "UnsignedNumber", 32, &TChangeTarget::unsignedNumber, EChange::Yes);
    addProperty(info, "BigNumber", 36, &TChangeTarget::bigNumber, EChange::Yes);
    addProperty(info, "Real", 40, &TChangeTarget::real, EChange::Yes);
    addProperty(info, "Text", 44, &TChangeTarget::text, EChange::Yes);
    addProperty(info, "Stamp", 48, &TChangeTarget::stamp, EChange::Yes);
    addProperty(info, "Point", 52, &TChangeTarget::point, EChange::Yes);
    addProperty(info, "Guid", 56, &TChangeTarget::guid, EChange::Yes);
    addProperty(info, "ShortNumber", 60, &TChangeTarget::shortNumber, EChange::Yes);
    addProperty(info, "Port", 64, &TChangeTarget::port, EChange::Yes);
    addProperty(info, "Byte", 66, &TChangeTarget::byte, EChange::Yes);
    addProperty(info, "Fixed", 68, &TChangeTarget::fixed, EChange::No);
    registerClassInfo(info);
}

void TChangeChild::createClassInfo()
{
    SClassInfo *info = newClassInfo<TChangeChild>("TChangeChild");
    addProperty(info, "Shadow", 24, &TChangeChild::shadow, EChange::No);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(TChangeTarget)
OXT_REGISTER_CLASS(TChangeChild)

namespace {

// The field a property id names, as a variant of the field's own type.
QVariant fieldValue(const TChangeTarget &target, int propertyId)
{
    // fromValue keeps the exact type of the field, such as quint16 for port, where passing the
    // number to a QVariant constructor would make it an int. changeFunctions compares these types.
    switch (propertyId) {
    case 24: return QVariant::fromValue(target.flag);
    case 28: return QVariant::fromValue(target.number);
    case 32: return QVariant::fromValue(target.unsignedNumber);
    case 36: return QVariant::fromValue(target.bigNumber);
    case 40: return QVariant::fromValue(target.real);
    case 44: return QVariant::fromValue(target.text);
    case 48: return QVariant::fromValue(target.stamp);
    case 52: return QVariant::fromValue(target.point);
    case 56: return QVariant::fromValue(target.guid);
    case 60: return QVariant::fromValue(target.shortNumber);
    case 64: return QVariant::fromValue(target.port);
    case 66: return QVariant::fromValue(target.byte);
    case 68: return QVariant::fromValue(target.fixed);
    }
    return QVariant();
}

// The target is named by guid and class id, so the record may outlive it but can then no longer be
// applied. The caller owns the record until a message takes it.
COXTChangeInfo *record(const COXTObject &target, int offset, const QVariant &value)
{
    return new COXTChangeInfo(target.objectGuid(), target.classId(), offset, value);
}

} // namespace

class tst_ChangeInfo : public QObject
{
    Q_OBJECT

private slots:
    void changeInfoClass();
    void changeFunctions_data();
    void changeFunctions();
    void propertyWithoutChangeFunction();
    void objectGuidRefused();
    void unknownPropertyId();
    void derivedClassShadowsBase();
    void unknownTargetChangesNothing();
    void threeRecordsThreeOldValues();
    void messageWithParametersNotApplied();
    void recordTravelsAndApplies();
};

void tst_ChangeInfo::changeInfoClass()
{
    const SClassInfo *info = findClassInfo(27);
    QVERIFY(info);
    QCOMPARE(info->className, QStringLiteral("COXTChangeInfo"));
    QCOMPARE(info->baseClassId, 1);
    // The keys come out in ascending order, and names below follows that order. Id 40 is
    // registered as BaseClassId although its accessor is declaringClassId().
    const QList<int> ids = info->properties.keys();
    QCOMPARE(ids, (QList<int>{24, 40, 44, 48, 64}));
    const QStringList names{"OxtObjectGuid", "BaseClassId", "Offset", "Value", "AdditionalInfo"};
    for (int i = 0; i < ids.size(); ++i) {
        QCOMPARE(info->findProperty(ids.at(i))->name, names.at(i));
        // Without change functions, a record cannot itself be altered by another record.
        QVERIFY(!info->findProperty(ids.at(i))->change);
    }
    QScopedPointer<COXTObject> made(info->factory());
    const auto *change = objectCast<COXTChangeInfo>(made.data());
    QVERIFY(change);
    QVERIFY(change->oxtObjectGuid().isNull());
    QCOMPARE(change->declaringClassId(), 0);
    QCOMPARE(change->offset(), 0);
    QVERIFY(!change->value().isValid());
    QVERIFY(!change->additionalInfo().isValid());
}

// The column applied says whether the value must be accepted, and stored is what the field must
// then contain. Refused rows leave stored invalid, as the test returns before using it. Values may
// be converted, but one that does not fit is refused whole and not cut, wrapped or replaced by a
// default.
void tst_ChangeInfo::changeFunctions_data()
{
    QTest::addColumn<int>("propertyId");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QVariant>("stored");

    const QDateTime later(QDate(2025, 6, 7), QTime(8, 9, 10));
    const QUuid guid("{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}");

    QTest::newRow("bool") << 24 << QVariant(true) << true << QVariant(true);
    QTest::newRow("bool from text") << 24 << QVariant("true") << true << QVariant(true);
    // QVariant::toBool takes nearly any text other than 0 and false as true, so refusing this one
    // needs a stricter check.
    QTest::newRow("bool from other text") << 24 << QVariant("maybe") << false << QVariant();
    QTest::newRow("int") << 28 << QVariant(-42) << true << QVariant(-42);
    QTest::newRow("int from text") << 28 << QVariant("17") << true << QVariant(17);
    QTest::newRow("int from bad text") << 28 << QVariant("x") << false << QVariant();
    // 2^40 is above the qint32 maximum of 2147483647, and its low 32 bits are zero, so a plain cut
    // would store 0. The cast comes before the shift because an int cannot be shifted by 40.
    QTest::newRow("int out of range") << 28 << QVariant(qlonglong(1) << 40) << false << QVariant();
    QTest::newRow("int from a real rounds") << 28 << QVariant(2.6) << true << QVariant(3);
    // C++ leaves the conversion of infinity, not-a-number or a too large real to an integer
    // undefined, so this row and the next two must be refused before it takes place.
    QTest::newRow("int from infinity") << 28 << QVariant(qInf()) << false << QVariant();
    QTest::newRow("int from not a number") << 28 << QVariant(qQNaN()) << false << QVariant();
    QTest::newRow("uint64 from a huge real") << 36 << QVariant(1e300) << false << QVariant();
    QTest::newRow("uint") << 32 << QVariant(4294967295u) << true << QVariant(4294967295u);
    // Wrapping would turn -1 into 4294967295, the very value the row above accepts.
    QTest::newRow("uint from negative") << 32 << QVariant(-1) << false << QVariant();
    // 2^64 - 1 is too large for a signed 64-bit integer and has no exact double, so the text has
    // to be read as an unsigned number.
    QTest::newRow("uint64 from text") << 36 << QVariant("18446744073709551615") << true
                                      << QVariant(Q_UINT64_C(18446744073709551615));
    QTest::newRow("uint64 from negative") << 36 << QVariant(-5) << false << QVariant();
    QTest::newRow("double") << 40 << QVariant(2.25) << true << QVariant(2.25);
    QTest::newRow("double from int") << 40 << QVariant(3) << true << QVariant(3.0);
    QTest::newRow("double from bad text") << 40 << QVariant("x") << false << QVariant();
    QTest::newRow("text") << 44 << QVariant("new") << true << QVariant("new");
    QTest::newRow("text from int") << 44 << QVariant(5) << true << QVariant("5");
    // A number can become text, but a list of two texts or a point has no single text to store.
    QTest::newRow("text from two texts") << 44 << QVariant(QStringList{"a", "b"}) << false << QVariant();
    QTest::newRow("text from a point") << 44 << QVariant(QPointF(1, 1)) << false << QVariant();
    QTest::newRow("date-time") << 48 << QVariant(later) << true << QVariant(later);
    QTest::newRow("date-time from bad text") << 48 << QVariant("garbage") << false << QVariant();
    QTest::newRow("point") << 52 << QVariant(QPointF(55.5, 37.5)) << true << QVariant(QPointF(55.5, 37.5));
    QTest::newRow("point from text") << 52 << QVariant("1,2") << false << QVariant();
    QTest::newRow("guid") << 56 << QVariant(guid) << true << QVariant(guid);
    QTest::newRow("guid from text") << 56 << QVariant(guid.toString()) << true << QVariant(guid);
    QTest::newRow("guid from bad text") << 56 << QVariant("x") << false << QVariant();
    QTest::newRow("int16") << 60 << QVariant::fromValue(qint16(-300)) << true << QVariant::fromValue(qint16(-300));
    // -32768 is the lowest qint16 and still accepted; 40000 in the next row is above the highest,
    // 32767.
    QTest::newRow("int16 from int") << 60 << QVariant(-32768) << true << QVariant::fromValue(qint16(-32768));
    QTest::newRow("int16 out of range") << 60 << QVariant(40000) << false << QVariant();
    QTest::newRow("uint16 from text 12") << 64 << QVariant("12") << true << QVariant::fromValue(quint16(12));
    QTest::newRow("uint16 from text x") << 64 << QVariant("x") << false << QVariant();
    // Cut to 16 bits, 70000 would become 4464 and look like a proper port.
    QTest::newRow("uint16 out of range") << 64 << QVariant(70000) << false << QVariant();
    QTest::newRow("uint16 from negative") << 64 << QVariant(-1) << false << QVariant();
    QTest::newRow("uint16") << 64 << QVariant::fromValue(quint16(65535)) << true << QVariant::fromValue(quint16(65535));
    QTest::newRow("uint8") << 66 << QVariant(255) << true << QVariant::fromValue(quint8(255));
    // Cut to 8 bits, 256 would become 0.
    QTest::newRow("uint8 out of range") << 66 << QVariant(256) << false << QVariant();
    // QVariant's number conversions give 0 for an invalid value, so it has to be told apart from a
    // real 0.
    QTest::newRow("invalid value") << 64 << QVariant() << false << QVariant();
    QTest::newRow("guid into a number") << 28 << QVariant(guid) << false << QVariant();
}

void tst_ChangeInfo::changeFunctions()
{
    QFETCH(int, propertyId);
    QFETCH(QVariant, value);
    QFETCH(bool, applied);
    QFETCH(QVariant, stored);

    TChangeTarget target;
    const QVariant before = fieldValue(target, propertyId);
    // Starts out valid so that the check below notices a refusal that fails to clear it.
    QVariant oldValue(QStringLiteral("not touched"));
    QCOMPARE(target.changeProperty(propertyId, value, oldValue), applied);
    if (!applied) {
        // Rejected: the field keeps its value and the old value is invalid.
        QVERIFY(!oldValue.isValid());
        QCOMPARE(fieldValue(target, propertyId), before);
        return;
    }
    // The types are compared separately because QVariant equality converts between numbers: an int
    // 502 equals a quint16 502. The old value must have the type of the field, whatever type the
    // new value came in.
    QCOMPARE(oldValue.userType(), before.userType());
    QCOMPARE(oldValue, before);
    const QVariant after = fieldValue(target, propertyId);
    QCOMPARE(after.userType(), stored.userType());
    QCOMPARE(after, stored);
}

// The caller sees the same result as for a missing target, an invalid old value, and cannot tell
// the two apart from it.
void tst_ChangeInfo::propertyWithoutChangeFunction()
{
    TChangeTarget target;
    QScopedPointer<COXTChangeInfo> change(record(target, 68, QVariant("new")));
    const QVariant oldValue = applyChangeInfo(change.data());
    QVERIFY(!oldValue.isValid());
    QCOMPARE(target.fixed, QStringLiteral("fixed"));
}

// Property 8 is the object guid. The registry finds objects by it, so if a record could alter it,
// the entry under the old guid would no longer fit the object.
void tst_ChangeInfo::objectGuidRefused()
{
    TChangeTarget target;
    const QUuid guid = target.objectGuid();
    QScopedPointer<COXTChangeInfo> change(record(target, 8, QVariant(QUuid::createUuid())));
    QVERIFY(!applyChangeInfo(change.data()).isValid());
    QCOMPARE(target.objectGuid(), guid);
    QCOMPARE(CObjectRegistry::instance()->object(guid), &target);
}

void tst_ChangeInfo::unknownPropertyId()
{
    TChangeTarget target;
    QScopedPointer<COXTChangeInfo> change(record(target, 999, QVariant(1)));
    QVERIFY(!applyChangeInfo(change.data()).isValid());
    QVERIFY(!applyChangeInfo(nullptr).isValid());
}

void tst_ChangeInfo::derivedClassShadowsBase()
{
    TChangeChild child;
    QVariant oldValue;
    // The search stops at the nearest class that declares id 24, which is the child, and its
    // property has no change function. Neither bool may change, even though the base could have
    // set flag.
    QVERIFY(!child.changeProperty(24, QVariant(true), oldValue));
    QVERIFY(!oldValue.isValid());
    QCOMPARE(child.flag, false);
    QCOMPARE(child.shadow, false);
    // Ids only the base registers still reach the base's change function.
    QVERIFY(child.changeProperty(64, QVariant(8080), oldValue));
    QCOMPARE(oldValue, QVariant::fromValue(quint16(502)));
    QCOMPARE(child.port, quint16(8080));
}

void tst_ChangeInfo::unknownTargetChangesNothing()
{
    TChangeTarget target;
    // Class id and property id fit the live target, so the unknown guid alone stops this record.
    // The class id is not used to pick some other object of that class.
    QScopedPointer<COXTChangeInfo> change(new COXTChangeInfo(QUuid::createUuid(), 211, 64, QVariant(1)));
    QVERIFY(!applyChangeInfo(change.data()).isValid());
    QCOMPARE(target.port, quint16(502));
}

void tst_ChangeInfo::threeRecordsThreeOldValues()
{
    TChangeTarget target;
    QScopedPointer<COXTMessage> message(createChangeMessage(RouteToAllClients, 13));
    message->appendObject(record(target, 64, QVariant("12")));
    message->appendObject(record(target, 44, QVariant("new")));
    message->appendObject(record(target, 28, QVariant(99)));
    // Each record has its old value at the same index, so the caller can pair them up.
    const QList<QVariant> oldValues = applyChangeInfos(message.data());
    QCOMPARE(oldValues.size(), 3);
    QCOMPARE(oldValues.at(0), QVariant::fromValue(quint16(502)));
    QCOMPARE(oldValues.at(1), QVariant(QStringLiteral("old")));
    QCOMPARE(oldValues.at(2), QVariant(5));
    QCOMPARE(target.port, quint16(12));
    QCOMPARE(target.text, QStringLiteral("new"));
    QCOMPARE(target.number, 99);

    // Anything that is not an applicable record yields an invalid old value
    // in its place.
    QScopedPointer<COXTMessage> mixed(createChangeMessage(0, 1));
    mixed->appendObject(record(target, 28, QVariant(100)));
    mixed->appendObject(new COXTMessage(5, 1));
    mixed->appendObject(nullptr);
    mixed->appendObject(new COXTChangeInfo(QUuid::createUuid(), 211, 28, QVariant(1)));
    // A bad value in one record does not undo the others: number ends at 100 while port keeps the
    // 12 from the first message.
    mixed->appendObject(record(target, 64, QVariant("x")));
    const QList<QVariant> mixedOld = applyChangeInfos(mixed.data());
    QCOMPARE(mixedOld.size(), 5);
    // 99 is what the first message left in number, not the starting value.
    QCOMPARE(mixedOld.at(0), QVariant(99));
    for (int i = 1; i < 5; ++i)
        QVERIFY(!mixedOld.at(i).isValid());
    QCOMPARE(target.number, 100);
    QCOMPARE(target.port, quint16(12));
}

// A message with a parameter is refused as a whole. The result is then an empty list, not a list
// with an invalid value for its record, and a null message gives the same.
void tst_ChangeInfo::messageWithParametersNotApplied()
{
    TChangeTarget target;
    QScopedPointer<COXTMessage> message(createChangeMessage(RouteToAllClients, 13));
    message->appendParameter(QVariant(1));
    message->appendObject(record(target, 28, QVariant(77)));
    QVERIFY(applyChangeInfos(message.data()).isEmpty());
    QCOMPARE(target.number, 5);
    QVERIFY(applyChangeInfos(nullptr).isEmpty());
}

void tst_ChangeInfo::recordTravelsAndApplies()
{
    TChangeTarget target;
    const QUuid device = QUuid::createUuid();
    QByteArray bytes;
    {
        // The inner scope deletes the message and its records before anything is decoded, so what
        // is applied below can come from the bytes alone.
        QScopedPointer<COXTMessage> message(createChangeMessage(RouteToAllClients, 13));
        auto *change = record(target, 56, QVariant(device));
        change->setAdditionalInfo(QVariant(device));
        message->appendObject(change);
        message->appendObject(record(target, 64, QVariant::fromValue(quint16(1338))));
        bytes = message->encode();
    }
    QScopedPointer<COXTMessage> received(COXTMessage::decode(bytes));
    QVERIFY(received);
    QCOMPARE(received->objectCount(), 2);
    const auto *first = objectCast<COXTChangeInfo>(received->object(0));
    QVERIFY(first);
    QCOMPARE(first->oxtObjectGuid(), target.objectGuid());
    QCOMPARE(first->declaringClassId(), 211);
    QCOMPARE(first->offset(), 56);
    QCOMPARE(first->additionalInfo(), QVariant(device));
    // Property 56 is an ordinary field of the target and not its object guid, so the second record
    // still finds the target after the first has been applied.
    const QList<QVariant> oldValues = applyChangeInfos(received.data());
    QCOMPARE(oldValues.size(), 2);
    QCOMPARE(oldValues.at(0), QVariant(QUuid("{11111111-2222-3333-4444-555555555555}")));
    QCOMPARE(oldValues.at(1), QVariant::fromValue(quint16(502)));
    QCOMPARE(target.guid, device);
    QCOMPARE(target.port, quint16(1338));
}

// Runs the tests under a QCoreApplication, without a display. The moc file below is needed because
// a class with Q_OBJECT is defined in this .cpp; without it the program does not link.
QTEST_GUILESS_MAIN(tst_ChangeInfo)
#include "tst_changeinfo.moc"
