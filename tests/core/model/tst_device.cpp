/*
 * Checks how a device object picks, keeps, saves and frees its member objects, and what the shared
 * table of device and connection types answers. Members are filled in when a device is read from
 * JSON, so most tests go through readOne with a small hand-made entry or through roundTrip on a
 * device built in place. Rows from a _data slot feed the slot of the same name through QFETCH. The
 * object registry and the type table are process-wide singletons, so they outlive a single test,
 * while the devices don't.
 */
#include "devicefixture.h"

#include "model/devicetypes.h"
#include "model/objectregistry.h"

#include <QtTest>

using namespace OXTCore;
using namespace OXTTest;

class tst_Device : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void membersCreatedByType_data();
    void membersCreatedByType();
    void model14WithoutSomeMembers();
    void readMembersStayEvenOfAnotherClass();
    void newMembersHaveFreshGuids();
    void changeRecords_data();
    void changeRecords();
    void typeTests();
    void archiveStateGuidNotWritten();
    void roundTripEveryType_data();
    void roundTripEveryType();
    void deletesMembers();

    void typeNames();
    void allowedConnectionTypes_data();
    void allowedConnectionTypes();
    void tableRebuiltAfterDestroy();
};

void tst_Device::defaults()
{
    // Built directly and not read, so nothing has created the members: the pointers are null, and
    // code using such a device must test them first.
    COXTDevice device;
    QVERIFY(device.subDivisionGuid().isNull());
    QCOMPARE(device.deviceType(), 0);
    QVERIFY(!device.deviceState());
    QVERIFY(!device.geoState());
    QVERIFY(!device.archiveState());
    QVERIFY(!device.connectionInfo());
    QVERIFY(!device.kernelInfo());
    QVERIFY(!device.interviewInfo());
    QVERIFY(device.addDateTime().isNull());
    QVERIFY(device.deviceName().isEmpty());
    QVERIFY(!device.hiden());
    QVERIFY(device.archiveStateGuid().isNull());
}

void tst_Device::membersCreatedByType_data()
{
    QTest::addColumn<int>("type");
    // The last four columns hold expected class ids. Geo state and interview info have no column
    // because their ids, 42 and 26, are the same for each type listed here.
    QTest::addColumn<int>("deviceState");
    QTest::addColumn<int>("archiveState");
    QTest::addColumn<int>("connectionInfo");
    QTest::addColumn<int>("kernelInfo");
    QTest::newRow("model 7") << 1 << 19 << 55 << 20 << 23;
    QTest::newRow("model 14") << 2 << 19 << 56 << 20 << 52;
    // Type 3 expects 41, 49, 20 and 22, exactly like the unset and unknown rows below, so it ends
    // up with the fallback classes.
    QTest::newRow("model 14 VC") << 3 << 41 << 49 << 20 << 22;
    QTest::newRow("memory unit") << 4 << 19 << 55 << 20 << 92;
    // Both video types share device state 100 and archive state 49; only the connection (94 or 97)
    // and the kernel info (98 or 99) tell them apart.
    QTest::newRow("video 10") << 5 << 100 << 49 << 94 << 98;
    QTest::newRow("video 11") << 6 << 100 << 49 << 97 << 99;
    QTest::newRow("unset") << 0 << 41 << 49 << 20 << 22;
    QTest::newRow("unknown") << 42 << 41 << 49 << 20 << 22;
}

// A device read without member objects gets the classes of its type.
void tst_Device::membersCreatedByType()
{
    QFETCH(int, type);
    QFETCH(int, deviceState);
    QFETCH(int, archiveState);
    QFETCH(int, connectionInfo);
    QFETCH(int, kernelInfo);
    // The entry holds nothing but the type, so each member found below must have been created
    // during reading. The scoped pointer also frees the device when a failed check returns early.
    QScopedPointer<COXTDevice> device(readOne<COXTDevice>(QJsonObject{{"DeviceType", type}}, "COXTDevice"));
    QVERIFY(device);
    QCOMPARE(device->deviceType(), type);
    QCOMPARE(device->deviceState()->classId(), deviceState);
    QCOMPARE(device->geoState()->classId(), 42);
    QCOMPARE(device->archiveState()->classId(), archiveState);
    QCOMPARE(device->connectionInfo()->classId(), connectionInfo);
    QCOMPARE(device->kernelInfo()->classId(), kernelInfo);
    QCOMPARE(device->interviewInfo()->classId(), 26);
    QVERIFY(device->deviceState()->channelHolder());
    // The cast yields null for a device state of another class, so each of these two checks runs
    // only for the types it fits. A newly created state starts with serial number 0 or with no
    // cameras.
    if (auto *kvt = objectCast<COXTKVT80DeviceState>(device->deviceState()))
        QCOMPARE(kvt->serialNumber()->toUInt64(), quint64(0));
    if (auto *video = objectCast<COXTBaseVideoregState>(device->deviceState()))
        QVERIFY(video->cameraHolder()->cameraList().isEmpty());
}

void tst_Device::model14WithoutSomeMembers()
{
    COXTDevice written;
    // Type 2 is written with a device state and interview info only. Reading must create the other
    // three for model 14 and leave these two alone.
    written.setDeviceType(2);
    written.setDeviceState(COXTKVT80DeviceState::createDefault());
    written.setInterviewInfo(new COXTBaseInterviewInfo);
    QScopedPointer<COXTDevice> device(roundTrip(&written));
    QVERIFY(device);
    QVERIFY(objectCast<COXTKVT80Model14KernelInfo>(device->kernelInfo()));
    QCOMPARE(device->connectionInfo()->classId(), int(COXTBaseConnectionInfo::ClassID));
    QVERIFY(objectCast<COXTKVT80Model14ArchiveState>(device->archiveState()));
    // Comparing guids, not classes, shows that the written members came back: a replacement of the
    // right class would carry a fresh guid.
    QCOMPARE(device->deviceState()->objectGuid(), written.deviceState()->objectGuid());
    QCOMPARE(device->interviewInfo()->objectGuid(), written.interviewInfo()->objectGuid());
}

void tst_Device::readMembersStayEvenOfAnotherClass()
{
    COXTDevice written;
    // Left without members, type 5 would get connection class 94 and kernel class 98. The ones
    // written here don't fit the type and must still survive, because reading fills gaps and
    // doesn't correct what is present.
    written.setDeviceType(5);
    written.setConnectionInfo(new COXTComConnectionInfo);
    written.setKernelInfo(new COXTKVT80Model14KernelInfo);
    QScopedPointer<COXTDevice> device(roundTrip(&written));
    QCOMPARE(device->connectionInfo()->classId(), int(COXTComConnectionInfo::ClassID));
    QCOMPARE(device->kernelInfo()->classId(), int(COXTKVT80Model14KernelInfo::ClassID));
}

void tst_Device::newMembersHaveFreshGuids()
{
    QScopedPointer<COXTDevice> a(readOne<COXTDevice>(QJsonObject{{"DeviceType", 1}}, "COXTDevice"));
    QScopedPointer<COXTDevice> b(readOne<COXTDevice>(QJsonObject{{"DeviceType", 1}}, "COXTDevice"));
    QVERIFY(!a->kernelInfo()->objectGuid().isNull());
    // Both devices come from identical input, so a guid that was fixed or derived from the type
    // would be equal here and fail.
    QVERIFY(a->kernelInfo()->objectGuid() != b->kernelInfo()->objectGuid());
    QVERIFY(a->kernelInfo()->isRegistered());
}

void tst_Device::changeRecords_data()
{
    QTest::addColumn<int>("propertyId");
    QTest::addColumn<QVariant>("value");
    // Expected return value of changeProperty. The subdivision, name, description and hidden flag
    // can be changed by record; the type, the member objects and the dates in these rows are
    // refused.
    QTest::addColumn<bool>("applied");
    QTest::newRow("SubDivisionGuid") << 24 << QVariant(QUuid::createUuid()) << true;
    QTest::newRow("DeviceType") << 40 << QVariant(2) << false;
    QTest::newRow("DeviceState") << 44 << QVariant() << false;
    QTest::newRow("InterviewInfo") << 64 << QVariant() << false;
    QTest::newRow("AddDateTime") << 68 << QVariant(QDateTime::currentDateTime()) << false;
    QTest::newRow("DeviceName") << 72 << QVariant("Rig 4") << true;
    QTest::newRow("DeviceDescription") << 76 << QVariant("spare") << true;
    QTest::newRow("LastDtSendArchiveToOracle") << 96 << QVariant(QDateTime::currentDateTime()) << false;
    QTest::newRow("LastDtSendArchiveToSQLite") << 100 << QVariant(QDateTime::currentDateTime()) << false;
    QTest::newRow("Hiden") << 104 << QVariant(true) << true;
}

void tst_Device::changeRecords()
{
    QFETCH(int, propertyId);
    QFETCH(QVariant, value);
    QFETCH(bool, applied);
    COXTDevice device;
    QVariant old;
    QCOMPARE(device.changeProperty(propertyId, value, old), applied);
}

void tst_Device::typeTests()
{
    COXTDevice device;
    device.setDeviceType(1);
    QVERIFY(device.isKvt80Model7());
    QVERIFY(!device.isType4());
    // The same device is switched from 1 to 4, so the answers must follow the current type and not
    // the first one set.
    device.setDeviceType(4);
    QVERIFY(!device.isKvt80Model7());
    QVERIFY(device.isType4());
}

void tst_Device::archiveStateGuidNotWritten()
{
    COXTDevice device;
    device.setArchiveStateGuid(QUuid::createUuid());
    const QJsonObject entry = rootEntry(&device);
    // Looks at the values under whatever key, so writing the guid under another name would fail
    // too. Values that aren't strings convert to an empty string and can't match.
    for (const QJsonValue &value : entry)
        QVERIFY(value.toString() != device.archiveStateGuid().toString());
    QScopedPointer<COXTDevice> back(roundTrip(&device));
    QVERIFY(back->archiveStateGuid().isNull());
}

void tst_Device::roundTripEveryType_data()
{
    QTest::addColumn<int>("type");
    // Includes 0 and 3, which have no entry in the type table but must still be saved and read
    // without loss.
    for (int type = 0; type <= 6; ++type)
        QTest::newRow(qPrintable(QString::number(type))) << type;
}

void tst_Device::roundTripEveryType()
{
    QFETCH(int, type);
    QScopedPointer<COXTDevice> device(fullDevice(type, 4));
    device->setLastDtSendArchiveToSQLite(QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6)));
    // The flag is false by default, so finding it true after the round trip proves that it
    // travelled through the JSON.
    device->setHiden(true);
    QScopedPointer<COXTDevice> back(roundTrip(device.data()));
    QVERIFY(back);
    // One comparison covers all that is written. A property left out of both texts would still
    // compare equal, which is why the lines below ask the object itself.
    QCOMPARE(objectToJson(back.data()), objectToJson(device.data()));
    QCOMPARE(back->deviceState()->channelHolder()->channels().size(), 4);
    QCOMPARE(back->connectionInfo()->connectionType(), device->connectionInfo()->connectionType());
    QVERIFY(back->hiden());
}

void tst_Device::deletesMembers()
{
    auto *device = fullDevice(2, 2);
    // The guids are copied first, since the members can't be asked once the device is gone.
    const QUuid channelHolder = device->deviceState()->channelHolder()->objectGuid();
    const QUuid kernelInfo = device->kernelInfo()->objectGuid();
    delete device;
    // The channel holder belongs to the device state, so its absence from the registry shows that
    // deletion reaches nested objects, not just direct members.
    QVERIFY(!CObjectRegistry::instance()->object(channelHolder));
    QVERIFY(!CObjectRegistry::instance()->object(kernelInfo));
}

void tst_Device::typeNames()
{
    CSystemSingleton *table = CSystemSingleton::instance();
    // Type 3 is absent from the names, as is connection type 4 further down; looking either up
    // gives an empty string.
    QCOMPARE(table->deviceTypeNames().keys(), (QList<int>{1, 2, 4, 5, 6}));
    QCOMPARE(table->deviceTypeName(1), QStringLiteral("KVT-80 model 7"));
    QCOMPARE(table->deviceTypeName(4), QStringLiteral("Portable memory unit (PBP)"));
    QCOMPARE(table->deviceTypeName(6), QStringLiteral("Video surveillance 11.XX"));
    QVERIFY(table->deviceTypeName(3).isEmpty());
    QCOMPARE(table->connectionTypeNames().keys(), (QList<int>{1, 2, 3, 5, 6, 7}));
    QCOMPARE(table->connectionTypeName(1), QStringLiteral("COM"));
    QCOMPARE(table->connectionTypeName(5), QStringLiteral("TCP/IP (TCP Client through receiver)"));
    QCOMPARE(table->connectionTypeName(7), QStringLiteral("API"));
    QVERIFY(table->connectionTypeName(4).isEmpty());
}

void tst_Device::allowedConnectionTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<int>>("allowed");
    QTest::newRow("model 7") << 1 << QList<int>{1, 2, 5};
    // Lists are compared element by element, so order counts as well as content. Model 14 allows
    // what model 7 does, plus connection type 3.
    QTest::newRow("model 14") << 2 << QList<int>{1, 2, 3, 5};
    QTest::newRow("model 14 VC") << 3 << QList<int>{};
    QTest::newRow("memory unit") << 4 << QList<int>{1};
    QTest::newRow("video 10") << 5 << QList<int>{6};
    QTest::newRow("video 11") << 6 << QList<int>{7};
    QTest::newRow("unset") << 0 << QList<int>{};
    QTest::newRow("unknown") << 9 << QList<int>{};
}

void tst_Device::allowedConnectionTypes()
{
    QFETCH(int, type);
    QFETCH(QList<int>, allowed);
    QCOMPARE(CSystemSingleton::instance()->allowedConnectionTypes(type), allowed);
    // Asked after the single lookup on purpose: a lookup that inserted a missing key, as the index
    // operator of a map does, would leave 0, 3 or 9 among the keys.
    QCOMPARE(CSystemSingleton::instance()->allowedConnectionTypes().keys(), (QList<int>{1, 2, 4, 5, 6}));
}

void tst_Device::tableRebuiltAfterDestroy()
{
    CSystemSingleton *first = CSystemSingleton::instance();
    QVERIFY(first);
    // From here on the first pointer dangles. It isn't compared with the second, because a new
    // table may land at the same address; the five names show that it was filled again.
    CSystemSingleton::destroyInstance();
    CSystemSingleton *second = CSystemSingleton::instance();
    QVERIFY(second);
    QCOMPARE(second->deviceTypeNames().size(), 5);
}

QTEST_GUILESS_MAIN(tst_Device)
#include "tst_device.moc"
