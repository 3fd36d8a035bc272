/*
 * Checks the whole COXTSystem tree: completion of its holders on reading, stable JSON output,
 * device lookup and removal, and the walk over all objects. Many cases start from buildProject,
 * which gives a system with seven devices and one device candidate, and compare documents made by
 * objectToJson before and after some step. Reading goes through objectFromJsonAs or the readOne
 * and roundTrip helpers, after which absent members are expected to be filled in. Objects are
 * matched by guid, and CObjectRegistry is asked whether a deleted object is really gone.
 */
#include "devicefixture.h"

#include "model/accountholder.h"
#include "model/message.h"
#include "model/objectregistry.h"
#include "model/serversettings.h"

#include <QtTest>

using namespace OXTCore;
using namespace OXTTest;

class tst_System : public QObject
{
    Q_OBJECT

private slots:
    void factoryHasNoHolders();
    void rootCompletedAfterReading();
    void readHoldersStay();
    void projectRoundTrip();
    void configurationRoundTrip();
    void devicesReadWithoutMembers();
    void deviceLookup();
    void removeDevice();
    void removeUnknownDeviceChangesNothing();
    void mapsWrittenAsGuidPairs();
    void devicesOfSubdivision();
    void deviceCandidates_data();
    void deviceCandidates();
    void instrumentListenerUse();
    void holderDeletesDevicesAndCandidates();
    void graphWalkMatchesDocument();
};

void tst_System::factoryHasNoHolders()
{
    COXTSystem system;
    QVERIFY(!system.geoObjectsHolder());
    QVERIFY(!system.stuffHolder());
    QVERIFY(!system.deviceHolder());
    QVERIFY(!system.device(QUuid::createUuid()));
    // There is no device holder at this point, so the removal must do nothing; the test passes if
    // the call simply returns.
    system.removeDevice(QUuid::createUuid());
}

void tst_System::rootCompletedAfterReading()
{
    QScopedPointer<COXTSystem> system(readOne<COXTSystem>(QJsonObject(), "COXTSystem"));
    QVERIFY(system);
    QVERIFY(system->geoObjectsHolder());
    // A holder made to fill the gap is not blank: each of the three lists starts with the single
    // code "0".
    QCOMPARE(system->geoObjectsHolder()->codesIndicatingAbsenceOfField(), QStringList{"0"});
    QCOMPARE(system->geoObjectsHolder()->codesIndicatingAbsenceOfCluster(), QStringList{"0"});
    QCOMPARE(system->geoObjectsHolder()->codesIndicatingAbsenceOfWell(), QStringList{"0"});
    QVERIFY(system->geoObjectsHolder()->fields().isEmpty());
    QVERIFY(system->stuffHolder());
    // The filled-in stuff holder brings one default subdivision. The next test relies on this to
    // tell it from a holder that was read.
    QCOMPARE(system->stuffHolder()->subdivisions().size(), 1);
    QVERIFY(system->deviceHolder());
    QVERIFY(system->deviceHolder()->devices().isEmpty());
    QVERIFY(system->deviceHolder()->kvt80DeviceCandidates().isEmpty());
}

void tst_System::readHoldersStay()
{
    COXTSystem written;
    written.setStuffHolder(new COXTStuffHolder);  // no subdivision at all
    QScopedPointer<COXTSystem> system(roundTrip(&written));
    // The same guid and the empty map together show that the written holder was kept. A filled-in
    // one would have a new guid and one subdivision.
    QCOMPARE(system->stuffHolder()->objectGuid(), written.stuffHolder()->objectGuid());
    QVERIFY(system->stuffHolder()->subdivisions().isEmpty());
    // These two were not set before writing, so they are filled in even though the third holder
    // was read.
    QVERIFY(system->geoObjectsHolder());
    QVERIFY(system->deviceHolder());
}

// A whole tree written, read and written again gives the same document.
void tst_System::projectRoundTrip()
{
    QScopedPointer<COXTSystem> project(buildProject(4));
    const QByteArray first = objectToJson(project.data());
    QScopedPointer<COXTSystem> back(objectFromJsonAs<COXTSystem>(first, ReadCallAfterDeserialize));
    QVERIFY(back);
    // Text equality is strict: guids, values and the order of entries must all survive reading, or
    // the second document differs from the first.
    QCOMPARE(objectToJson(back.data()), first);
    QCOMPARE(back->deviceHolder()->devices().size(), 7);
    QCOMPARE(back->deviceHolder()->kvt80DeviceCandidates().size(), 1);
    // Devices are paired by guid. Comparing class ids then shows that each member came back as the
    // class it was written from, since different device types use different member classes.
    for (const COXTDevice *device : back->deviceHolder()->devices()) {
        const COXTDevice *original = project->device(device->objectGuid());
        QVERIFY(original);
        QCOMPARE(device->deviceType(), original->deviceType());
        QCOMPARE(device->deviceState()->classId(), original->deviceState()->classId());
        QCOMPARE(device->archiveState()->classId(), original->archiveState()->classId());
        QCOMPARE(device->connectionInfo()->classId(), original->connectionInfo()->classId());
        QCOMPARE(device->kernelInfo()->classId(), original->kernelInfo()->classId());
        // Four is the number passed to buildProject above.
        QCOMPARE(device->deviceState()->channelHolder()->channels().size(), 4);
    }
    // The indented data-file form reads back the same.
    QScopedPointer<COXTSystem> indented(
        objectFromJsonAs<COXTSystem>(objectToJsonIndented(project.data()), ReadCallAfterDeserialize));
    // The indented text is read but written again in the compact form, so only the content is
    // compared and not the layout.
    QCOMPARE(objectToJson(indented.data()), first);
}

// The configuration's message: accounts, system and server settings.
void tst_System::configurationRoundTrip()
{
    COXTMessage message;
    // The order of the three appends matters, because the checks below fetch the objects by
    // position: accounts at 0, system at 1, settings at 2.
    message.appendObject(COXTAccountHolder::createDefault());
    message.appendObject(buildProject(2));
    auto *settings = new COXTServerSettings;
    settings->setClientsPort(2001);
    message.appendObject(settings);
    const QByteArray first = objectToJsonIndented(&message);
    QScopedPointer<COXTMessage> back(objectFromJsonAs<COXTMessage>(first, ReadCallAfterDeserialize));
    QVERIFY(back);
    QCOMPARE(back->objects().size(), 3);
    // objectCast gives null for an object of another class, so these checks also confirm the type
    // at each position.
    QVERIFY(objectCast<COXTAccountHolder>(back->objects().at(0)));
    QVERIFY(objectCast<COXTSystem>(back->objects().at(1)));
    auto *backSettings = objectCast<COXTServerSettings>(back->objects().at(2));
    QVERIFY(backSettings);
    QCOMPARE(backSettings->clientsPort(), quint16(2001));
    QCOMPARE(objectToJsonIndented(back.data()), first);
}

// Each device of a document that lacks its member entries ends with the
// member classes of its type.
void tst_System::devicesReadWithoutMembers()
{
    // The document is put together by hand: one entry per device, then the holder that refers to
    // them by guid, then the system as the only entry marked as root. The devices carry nothing
    // but their type, so every member must be made after reading.
    QJsonArray doc;
    QJsonArray devices;
    const QList<int> types{1, 2, 3, 4, 5, 6};
    for (int type : types) {
        const QUuid guid = QUuid::createUuid();
        doc.append(QJsonObject{{"ClassID", 21}, {"ClassName", "COXTDevice"}, {"ObjectGuid", guid.toString()},
                               {"RootObject", false}, {"DeviceType", type}});
        devices.append(QJsonObject{{"Key", guid.toString()}, {"Value", guid.toString()}});
    }
    const QUuid holderGuid = QUuid::createUuid();
    doc.append(QJsonObject{{"ClassID", 24}, {"ClassName", "COXTDeviceHolder"}, {"ObjectGuid", holderGuid.toString()},
                           {"RootObject", false}, {"Devices", devices}});
    doc.append(QJsonObject{{"ClassID", 7}, {"ClassName", "COXTSystem"}, {"ObjectGuid", QUuid::createUuid().toString()},
                           {"RootObject", true}, {"DeviceHolder", holderGuid.toString()}});
    QScopedPointer<COXTSystem> system(
        objectFromJsonAs<COXTSystem>(QJsonDocument(doc).toJson(), ReadCallAfterDeserialize));
    QVERIFY(system);
    QCOMPARE(system->deviceHolder()->devices().size(), 6);
    // For each device type, the class ids of its device state, archive state, connection info and
    // kernel info, in the order in which the loop below collects them. Type 3, for example, must
    // end with 41, 49, 20 and 22. A new device type needs a row here and an entry in types.
    const QMap<int, QList<int>> expected{{1, {19, 55, 20, 23}}, {2, {19, 56, 20, 52}}, {3, {41, 49, 20, 22}},
                                         {4, {19, 55, 20, 92}}, {5, {100, 49, 94, 98}}, {6, {100, 49, 97, 99}}};
    for (const COXTDevice *device : system->deviceHolder()->devices()) {
        const QList<int> classes{device->deviceState()->classId(), device->archiveState()->classId(),
                                 device->connectionInfo()->classId(), device->kernelInfo()->classId()};
        // value() gives an empty list for a type without a row, so an unexpected type fails here
        // and doesn't slip through.
        QCOMPARE(classes, expected.value(device->deviceType()));
        // These two are required for every type, but their classes are not compared.
        QVERIFY(device->geoState());
        QVERIFY(device->interviewInfo());
    }
}

void tst_System::deviceLookup()
{
    QScopedPointer<COXTSystem> project(buildProject(1));
    const COXTDevice *first = project->deviceHolder()->devices().first();
    // The pointers themselves are compared, so the lookup must hand out the held device and not a
    // copy.
    QCOMPARE(project->device(first->objectGuid()), first);
    QVERIFY(!project->device(QUuid::createUuid()));
}

void tst_System::removeDevice()
{
    QScopedPointer<COXTSystem> project(buildProject(1));
    COXTDevice *device = project->deviceHolder()->devices().first();
    project->removeDevice(device->objectGuid());
    // Reading the guid through device already depends on the removal having only detached it.
    QVERIFY(!project->device(device->objectGuid()));
    QCOMPARE(project->deviceHolder()->devices().size(), 6);
    QVERIFY(device->deviceState());  // not deleted: the caller owns it now
    delete device;
}

void tst_System::removeUnknownDeviceChangesNothing()
{
    QScopedPointer<COXTSystem> project(buildProject(1));
    // The document serves as a snapshot of the whole tree, so a change anywhere in it would be
    // noticed.
    const QByteArray before = objectToJson(project.data());
    project->removeDevice(QUuid::createUuid());
    QCOMPARE(objectToJson(project.data()), before);
}

void tst_System::mapsWrittenAsGuidPairs()
{
    QScopedPointer<COXTSystem> project(buildProject(1));
    const QJsonArray doc = objectToJsonDocument(project.data()).array();
    QJsonObject holder;
    for (const QJsonValue &entry : doc) {
        // Class id 24 is the device holder. Every object has its own entry at the top level of the
        // array, so one flat loop finds it without descending.
        if (entry.toObject().value("ClassID").toInt() == 24)
            holder = entry.toObject();
    }
    const QJsonArray devices = holder.value("Devices").toArray();
    QCOMPARE(devices.size(), 7);
    QUuid previous;
    for (const QJsonValue &pair : devices) {
        const QUuid key(pair.toObject().value("Key").toString());
        // The value is a reference to the device, written as its guid, and so repeats the key.
        QCOMPARE(pair.toObject().value("Value").toString(), key.toString());
        // previous starts as null, which lets the first key through. After that each key must be
        // strictly greater than the one before, which rules out both disorder and duplicates.
        QVERIFY(previous.isNull() || previous < key);
        previous = key;
    }
    QCOMPARE(holder.value("Kvt80DeviceCandidates").toArray().size(), 1);
}

void tst_System::devicesOfSubdivision()
{
    QScopedPointer<COXTSystem> project(buildProject(1));
    // firstKey() needs a map that is not empty; buildProject is expected to supply a subdivision
    // and to assign devices to it.
    const QUuid subdivision = project->stuffHolder()->subdivisions().firstKey();
    QVERIFY(project->deviceHolder()->hasDevicesOfSubdivision(subdivision));
    QVERIFY(!project->deviceHolder()->hasDevicesOfSubdivision(QUuid::createUuid()));
}

void tst_System::deviceCandidates_data()
{
    QTest::addColumn<bool>("withSerial");
    QTest::addColumn<quint64>("asked");
    QTest::addColumn<bool>("found");
    // This object is needed only to work out the number for the rows. The rows keep plain
    // integers, so it may go when the function ends.
    QScopedPointer<COXTKVT80SerialNumber> serial(serialNumber(14, 999));
    QTest::newRow("same serial") << true << serial->toUInt64() << true;
    QTest::newRow("other serial") << true << serial->toUInt64() + 1 << false;
    // A candidate without a serial number must not be taken for one whose number is 0.
    QTest::newRow("no serial") << false << quint64(0) << false;
}

void tst_System::deviceCandidates()
{
    QFETCH(bool, withSerial);
    QFETCH(quint64, asked);
    QFETCH(bool, found);
    COXTDeviceHolder holder;
    auto *candidate = new COXTKVT80DeviceCandidate;
    const QUuid interaction = QUuid::createUuid();
    candidate->setIntercationGuid(interaction);
    if (withSerial)
        candidate->setSerialNumber(serialNumber(14, 999));
    holder.insertDeviceCandidate(candidate);
    QCOMPARE(holder.hasDeviceCandidate(asked), found);
    // Looked up by the instrument's conversation, as the instrument dock does.
    QCOMPARE(holder.deviceCandidate(interaction), candidate);
    // The candidate's own guid is not a key here; only the guid of the conversation finds it.
    QVERIFY(!holder.deviceCandidate(candidate->objectGuid()));
    // A later candidate of the same conversation replaces the earlier one.
    const QUuid earlier = candidate->objectGuid();
    auto *later = new COXTKVT80DeviceCandidate;
    later->setIntercationGuid(interaction);
    // Inserting under a conversation that is already present deletes the earlier candidate, so its
    // pointer must not be used from here on. That is why its guid was copied beforehand.
    holder.insertDeviceCandidate(later);
    QCOMPARE(holder.kvt80DeviceCandidates().size(), 1);
    QCOMPARE(holder.deviceCandidate(interaction), later);
    // The registry no longer knows the guid, which shows that the replaced candidate was deleted
    // and not just dropped from the map.
    QVERIFY(!CObjectRegistry::instance()->object(earlier));
}

void tst_System::instrumentListenerUse()
{
    // Holds three devices: one reached by address 12, one by serial number, and one with no
    // connection info, which both searches must get past.
    COXTDeviceHolder holder;
    auto *byAddress = new COXTDevice;
    auto *addressInfo = new COXTKVT80TcpConnectionInfo;
    addressInfo->setNetAddress(12);
    byAddress->setConnectionInfo(addressInfo);
    holder.insertDevice(byAddress);
    auto *bySerial = new COXTDevice;
    auto *serialInfo = new COXTKVT80TcpConnectionInfo;
    serialInfo->setUseSerialNumber(true);
    // An address is set here too, although the device is reached by serial number; it must be
    // ignored.
    serialInfo->setNetAddress(13);
    serialInfo->setSerialNumber(serialNumber(14, 5));
    bySerial->setConnectionInfo(serialInfo);
    holder.insertDevice(bySerial);
    holder.insertDevice(new COXTDevice);  // no connection info at all

    QVERIFY(holder.isAddressInUse(12));
    // 13 is stored in a connection info, but that one uses the serial number, so the address still
    // counts as free.
    QVERIFY(!holder.isAddressInUse(13));
    // A second object with the same parts as the stored one: the match is made on the number from
    // toUInt64(), not on the object.
    QScopedPointer<COXTKVT80SerialNumber> serial(serialNumber(14, 5));
    QVERIFY(holder.isSerialInUse(serial->toUInt64()));
    QVERIFY(!holder.isSerialInUse(serial->toUInt64() + 1));
}

void tst_System::holderDeletesDevicesAndCandidates()
{
    // Created on the heap so that the test can choose when it is deleted.
    auto *holder = new COXTDeviceHolder;
    auto *device = new COXTDevice;
    auto *candidate = new COXTKVT80DeviceCandidate;
    // Both guids are copied now, because the device and the candidate are gone once the holder is
    // deleted.
    const QUuid deviceGuid = device->objectGuid();
    const QUuid candidateGuid = candidate->objectGuid();
    holder->insertDevice(device);
    holder->insertDeviceCandidate(candidate);
    delete holder;
    QVERIFY(!CObjectRegistry::instance()->object(deviceGuid));
    QVERIFY(!CObjectRegistry::instance()->object(candidateGuid));
}

// The walk that answers "which objects does this tree hold" without writing
// the tree must find exactly the objects its document holds.
void tst_System::graphWalkMatchesDocument()
{
    QScopedPointer<COXTSystem> system(buildProject(4));
    // The walk is tried from several starting points, not only from the system, since a branch
    // could be right as part of the tree and wrong as a root.
    QList<const COXTObject *> roots{system.data(), system->stuffHolder(), system->geoObjectsHolder()};
    for (const COXTDevice *device : system->deviceHolder()->devices())
        roots.append(device);
    // Three fixed roots and seven devices make ten. The check keeps the test from passing on a
    // project that has no devices.
    QVERIFY(roots.size() > 5);
    for (const COXTObject *root : roots) {
        // Filled anew for each root, from the document written with that object as its root.
        QSet<QUuid> written;
        QMap<QUuid, int> classes;
        for (const QJsonValue &entry : objectToJsonDocument(root).array()) {
            const QUuid guid(entry.toObject().value("ObjectGuid").toString());
            written.insert(guid);
            classes.insert(guid, entry.toObject().value("ClassID").toInt());
        }
        QSet<QUuid> walked;
        int visits = 0;
        bool classesMatch = true;
        visitObjectGraph(root, [&](const COXTObject *object) {
            ++visits;
            walked.insert(object->objectGuid());
            // value() gives 0 for a guid that is not in the document, so an object found only by
            // the walk fails this check as well. The result is gathered in a flag and verified
            // after the walk, because QVERIFY inside the lambda would return from the lambda only.
            classesMatch = classesMatch && object->classId() == classes.value(object->objectGuid());
        });
        QVERIFY(classesMatch);
        // An object visited twice raises visits but not the size of the set, so equal numbers mean
        // one visit per object.
        QCOMPARE(visits, walked.size());
        // Equal sets rule out both kinds of error: objects the walk misses and objects the
        // document doesn't have.
        QCOMPARE(walked, written);
    }
}

// Runs the tests with a core application and no GUI. The moc include below is needed because the
// Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_System)
#include "tst_system.moc"
