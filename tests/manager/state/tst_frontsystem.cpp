/*
 * Exercises the manager's display records for the devices of a server system. A front system holds
 * the guid of its server system and, in a holder, a map from device guid to record; each record
 * has a graphics state and two chart holders. The tests build these with create(), change the map
 * directly or through the front system, match it with the server's devices by
 * synchronizeDevices(), and send it through JSON. The two sides are tied by guids alone, so a
 * front system must be created with the server system's objectGuid() before synchronizing has an
 * effect. A record belongs to the front system from a successful add until its removal.
 */
#include "state/frontsystem.h"

#include "state/chartdisplaystate.h"
#include "state/deviceicons.h"

#include "model/device.h"
#include "model/jsongraph.h"
#include "model/system.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

using namespace OXTCore;
using namespace OXTGui;

namespace {

// The system must have a device holder. The device belongs to the system from here on, so callers
// keep a plain pointer and delete it only after taking it out with removeDevice().
COXTDevice *addServerDevice(COXTSystem *system, int deviceType)
{
    auto *device = new COXTDevice;
    device->setDeviceType(deviceType);
    system->deviceHolder()->insertDevice(device);
    return device;
}

// Writes the front system as JSON text and reads it into a separate object graph, which the caller
// owns. The result can be null, so callers check it before use.
std::unique_ptr<COXTFrontSystem> roundTrip(const COXTFrontSystem *frontSystem)
{
    return std::unique_ptr<COXTFrontSystem>(
        objectFromJsonAs<COXTFrontSystem>(objectToJsonIndented(frontSystem), ReadCallAfterDeserialize));
}

// Leaves out the icon index and the pending flag, because they depend on how the record came
// about: -1 and false from create(), the type's icon and true from synchronizeDevices(). A failed
// check returns from this helper only; the calling test goes on, but counts as failed.
void verifyDefaultGraphics(const COXTBaseFrontGraphicsState *state)
{
    QVERIFY(state);
    QCOMPARE(state->xSimpleType(), 150.0);
    QCOMPARE(state->ySimpleType(), 150.0);
    QCOMPARE(state->xCoordinateType(), 180.0);
    QCOMPARE(state->yCoordinateType(), 85.0);
    QCOMPARE(state->xGeoServiceType(), 128.0);
    QCOMPARE(state->yGeoServiceType(), 128.0);
    QCOMPARE(state->deviceZValue(), 3000.0);
    QVERIFY(!state->showChannelsRow());
    QVERIFY(!state->showDeviceRow());
}

// The two holders start out differently: the archive one with a 1 by 1 table, hence one chart
// state and one splitter factor of 1.0, the single-trends one with a 0 by 0 table and no chart
// states.
void verifyDefaultChartHolders(const COXTFrontDevice *record)
{
    const COXTFrontDisplayArchiveChartStateHolder *archive = record->displayArchiveChartStateHolder();
    QVERIFY(archive);
    // The single-trends holder derives from the archive holder, so a pointer of this type could
    // point to either; the class id tells them apart. The cast to int gives QCOMPARE two operands
    // of one type.
    QCOMPARE(archive->classId(), int(COXTFrontDisplayArchiveChartStateHolder::ClassID));
    QCOMPARE(archive->chartsTableSize(), QPoint(1, 1));
    QCOMPARE(archive->displayChartStates().size(), 1);
    QVERIFY(archive->displayArchiveVerticalSplitterState());
    QCOMPARE(archive->displayArchiveVerticalSplitterState()->sizeFactors(), QList<double>{1.0});
    const COXTFrontDisplaySingleTrendsChartStateHolder *single = record->displaySingleTrendsChartStateHolder();
    QVERIFY(single);
    QCOMPARE(single->chartsTableSize(), QPoint(0, 0));
    QCOMPARE(single->mainTimeout(), quint32(1000));
    QVERIFY(single->displayChartStates().isEmpty());
}

} // namespace

// Each test builds its own systems and records, so they do not depend on one another's order; the
// device icon table is shared between them.
class tst_FrontSystem : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void createFrontSystem();
    void bareObjects();
    void createFrontDevice();
    void frontDeviceLookups();
    void lookupsFollowTheMapHoweverItChanges();
    void addFrontDeviceWithoutHolder();
    void addFrontDeviceReplaces();
    void removeFrontDevice();
    void synchronizeAddsWithTypeIcon_data();
    void synchronizeAddsWithTypeIcon();
    void synchronizeDropsDepartedAndKeepsOthers();
    void synchronizeIgnoresForeignOrEmptySystem();
    void synchronizeLeavesNullEntriesAndReplacesThemForServerDevices();
    void roundTripKeepsValuesButNotPendingPlacement();
    void readRepairsMissingParts();
    void pendingPlacementIsNotWritten();
};

void tst_FrontSystem::cleanupTestCase()
{
    // Frees the icon table if a test caused it to be made; destroy() may also be called when there
    // is none.
    CDeviceIconsSingleton::destroy();
}

// Unlike a plainly constructed front system, one from create() has its holder at once, so records
// can be added without further setup.
void tst_FrontSystem::createFrontSystem()
{
    const QUuid systemGuid = QUuid::createUuid();
    std::unique_ptr<COXTFrontSystem> frontSystem(COXTFrontSystem::create(systemGuid));
    QCOMPARE(frontSystem->oxtSystemGuid(), systemGuid);
    QVERIFY(frontSystem->frontDeviceHolder());
    QVERIFY(frontSystem->frontDeviceHolder()->devices().isEmpty());
    QCOMPARE(frontSystem->zoomSimpleGraphics(), quint8(0));
    QCOMPARE(frontSystem->zoomCoordinateGraphics(), quint8(0));
    QCOMPARE(frontSystem->zoomGeoServiceGraphics(), quint8(0));
}

// Objects from the registered factories, 30 for the front system and 32 for the front device, come
// without sub-objects and with null guids. create() builds those parts, so code that gets an
// object in this way must expect null pointers. The graphics state holds plain values and has its
// defaults even when bare.
void tst_FrontSystem::bareObjects()
{
    std::unique_ptr<COXTObject> system(findClassInfo(30)->factory());
    // The cast pointer is only a view; the unique_ptr above keeps the object. It is null if the
    // factory made some other class.
    auto *frontSystem = objectCast<COXTFrontSystem>(system.get());
    QVERIFY(frontSystem);
    QVERIFY(!frontSystem->frontDeviceHolder());
    QVERIFY(frontSystem->oxtSystemGuid().isNull());

    std::unique_ptr<COXTObject> device(findClassInfo(32)->factory());
    auto *record = objectCast<COXTFrontDevice>(device.get());
    QVERIFY(record);
    QVERIFY(!record->graphicsState());
    QVERIFY(!record->displayArchiveChartStateHolder());
    QVERIFY(!record->displaySingleTrendsChartStateHolder());
    QVERIFY(record->oxtDeviceGuid().isNull());

    COXTBaseFrontGraphicsState graphics;
    verifyDefaultGraphics(&graphics);
    QCOMPARE(graphics.iconIndex(), -1);
    QVERIFY(!graphics.placementPending());
}

// create() is given a guid but no device type, so the icon stays at -1, and the placement is not
// marked as pending.
void tst_FrontSystem::createFrontDevice()
{
    const QUuid deviceGuid = QUuid::createUuid();
    std::unique_ptr<COXTFrontDevice> record(COXTFrontDevice::create(deviceGuid));
    QCOMPARE(record->oxtDeviceGuid(), deviceGuid);
    verifyDefaultGraphics(record->graphicsState());
    QCOMPARE(record->graphicsState()->iconIndex(), -1);
    QVERIFY(!record->graphicsState()->placementPending());
    verifyDefaultChartHolders(record.get());
}

void tst_FrontSystem::frontDeviceLookups()
{
    COXTFrontSystem bare;
    // Without a holder there is no map to search: the look-up gives null and the removal does
    // nothing.
    QVERIFY(!bare.frontDevice(QUuid::createUuid()));
    bare.removeFrontDevice(QUuid::createUuid());

    std::unique_ptr<COXTFrontSystem> frontSystem(COXTFrontSystem::create(QUuid::createUuid()));
    QVERIFY(!frontSystem->frontDevice(QUuid::createUuid()));
    const QUuid nullEntry = QUuid::createUuid();
    // A key may be present with a null record. frontDevice() gives null for it just as for an
    // unknown guid, so only the map's contains() tells the two apart.
    frontSystem->frontDeviceHolder()->devices().insert(nullEntry, nullptr);
    QVERIFY(!frontSystem->frontDevice(nullEntry));
    COXTFrontDevice *record = COXTFrontDevice::create(QUuid::createUuid());
    // True means that the front system has taken the record, so the test does not delete it.
    QVERIFY(frontSystem->addFrontDevice(record));
    QCOMPARE(frontSystem->frontDevice(record->oxtDeviceGuid()), record);
}

// The look-ups go through an index of the map: each way the map changes
// after a look-up is seen by the next one.
void tst_FrontSystem::lookupsFollowTheMapHoweverItChanges()
{
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    // The one device on the server, so that synchronizeDevices() further down has a record to
    // keep.
    const COXTDevice *server = addServerDevice(system.get(), 1);
    std::unique_ptr<COXTFrontSystem> frontSystem(COXTFrontSystem::create(system->objectGuid()));
    COXTFrontDeviceHolder *holder = frontSystem->frontDeviceHolder();

    // Put in and taken out through the map itself.
    const QUuid direct = QUuid::createUuid();
    // This look-up comes before the insert on purpose: an index filled once and never refreshed
    // would still miss the guid afterwards.
    QVERIFY(!frontSystem->frontDevice(direct));
    std::unique_ptr<COXTFrontDevice> directRecord(COXTFrontDevice::create(direct));
    // The map gets a pointer that directRecord still owns. It has to be taken out again below, or
    // both the front system and the unique_ptr would free the record.
    holder->devices().insert(direct, directRecord.get());
    QCOMPARE(frontSystem->frontDevice(direct), directRecord.get());
    holder->devices().remove(direct);
    QVERIFY(!frontSystem->frontDevice(direct));

    // Added, replaced and removed through the front system.
    COXTFrontDevice *first = COXTFrontDevice::create(server->objectGuid());
    QVERIFY(frontSystem->addFrontDevice(first));
    QCOMPARE(frontSystem->frontDevice(server->objectGuid()), first);
    // The guid is the key, so second takes the place of first instead of standing beside it; first
    // is not used after this.
    COXTFrontDevice *second = COXTFrontDevice::create(server->objectGuid());
    QVERIFY(frontSystem->addFrontDevice(second));
    QCOMPARE(frontSystem->frontDevice(server->objectGuid()), second);
    const QUuid departed = QUuid::createUuid();
    // Here the front system makes the record itself, from a guid and a device type. The server has
    // no device with this guid, which matters when synchronizing below.
    COXTFrontDevice *departedRecord = frontSystem->addNewFrontDevice(departed, 2);
    QCOMPARE(frontSystem->frontDevice(departed), departedRecord);

    // Added, replaced, and added and removed, before the map is next asked
    // for: the map holds what the look-ups find.
    const QUuid late = QUuid::createUuid();
    QVERIFY(frontSystem->addNewFrontDevice(late, 2));
    COXTFrontDevice *lateRecord = COXTFrontDevice::create(late);
    QVERIFY(frontSystem->addFrontDevice(lateRecord));
    const QUuid brief = QUuid::createUuid();
    // The unique_ptr takes the pointer now because removeFrontDevice() on the next line hands the
    // record back without deleting it.
    std::unique_ptr<COXTFrontDevice> briefRecord(frontSystem->addNewFrontDevice(brief, 2));
    frontSystem->removeFrontDevice(brief);
    QVERIFY(!frontSystem->frontDevice(brief));
    // qAsConst selects the const devices(), which gives the map for reading only.
    QCOMPARE(qAsConst(*holder).devices().value(late), lateRecord);
    QVERIFY(!qAsConst(*holder).devices().contains(brief));
    // The three are the records of the server's device, departed and late; direct and brief have
    // been taken out again.
    QCOMPARE(qAsConst(*holder).devices().size(), 3);

    // A device gone from the server loses its record.
    frontSystem->synchronizeDevices(system.get());
    QVERIFY(!frontSystem->frontDevice(departed));
    QCOMPARE(frontSystem->frontDevice(server->objectGuid()), second);

    // While the stored records stand in for all, only they are found; all
    // are again after.
    const QUuid untouched = QUuid::createUuid();
    COXTFrontDevice *untouchedRecord = COXTFrontDevice::create(untouched);
    // The icon equals the type's icon and the other values stand at their defaults, so the record
    // holds nothing an operator set. That is what keeps it out of the stored records below.
    untouchedRecord->graphicsState()->setTypeIconIndex(0);
    untouchedRecord->graphicsState()->setIconIndex(0);
    QVERIFY(!untouchedRecord->holdsOperatorState());
    QVERIFY(frontSystem->addFrontDevice(untouchedRecord));
    QVERIFY(frontSystem->frontDevice(untouched));
    // Differs from the default of false, so second now holds operator state and stays among the
    // stored records.
    second->graphicsState()->setShowChannelsRow(true);
    {
        // Works for as long as the object lives: its constructor puts the stored records in place
        // of all, its destructor brings the others back. The braces end it before the look-up that
        // follows, and it needs a name, since a temporary would be gone at the end of this
        // statement.
        const CStoredFrontDevices stored(frontSystem.get());
        QVERIFY(!frontSystem->frontDevice(untouched));
        QCOMPARE(frontSystem->frontDevice(server->objectGuid()), second);
    }
    QVERIFY(frontSystem->frontDevice(untouched));

    // A front system read from its file finds what it holds.
    const std::unique_ptr<COXTFrontSystem> read = roundTrip(frontSystem.get());
    QVERIFY(read);
    // second was written because of its channels row, and that value comes back with it. departed
    // is absent since synchronizing had dropped it before the write.
    QVERIFY(read->frontDevice(server->objectGuid()));
    QVERIFY(read->frontDevice(server->objectGuid())->graphicsState()->showChannelsRow());
    QVERIFY(!read->frontDevice(departed));
}

void tst_FrontSystem::addFrontDeviceWithoutHolder()
{
    // Constructed directly, not by create(), so it has no holder to put a record into.
    COXTFrontSystem bare;
    std::unique_ptr<COXTFrontDevice> record(COXTFrontDevice::create(QUuid::createUuid()));
    QVERIFY(!bare.addFrontDevice(record.get()));
    QVERIFY(!bare.frontDevice(record->oxtDeviceGuid()));
    // Ownership stayed here: the unique_ptr frees it.
}

void tst_FrontSystem::addFrontDeviceReplaces()
{
    std::unique_ptr<COXTFrontSystem> frontSystem(COXTFrontSystem::create(QUuid::createUuid()));
    const QUuid deviceGuid = QUuid::createUuid();
    COXTFrontDevice *first = COXTFrontDevice::create(deviceGuid);
    QVERIFY(frontSystem->addFrontDevice(first));
    // Adding the record already in the map must succeed and leave it alive; a replacement that
    // freed the old entry without comparing pointers would leave the map with a dangling one.
    QVERIFY(frontSystem->addFrontDevice(first));
    QCOMPARE(frontSystem->frontDevice(deviceGuid), first);
    COXTFrontDevice *second = COXTFrontDevice::create(deviceGuid);
    QVERIFY(frontSystem->addFrontDevice(second));
    QCOMPARE(frontSystem->frontDevice(deviceGuid), second);
    QCOMPARE(frontSystem->frontDeviceHolder()->devices().size(), 1);
    // Null is refused with false, although devices() itself lets a null entry be inserted.
    QVERIFY(!frontSystem->addFrontDevice(nullptr));
}

void tst_FrontSystem::removeFrontDevice()
{
    std::unique_ptr<COXTFrontSystem> frontSystem(COXTFrontSystem::create(QUuid::createUuid()));
    const QUuid deviceGuid = QUuid::createUuid();
    COXTFrontDevice *record = COXTFrontDevice::create(deviceGuid);
    frontSystem->addFrontDevice(record);
    // A guid without an entry leaves the map as it was.
    frontSystem->removeFrontDevice(QUuid::createUuid());
    QCOMPARE(frontSystem->frontDeviceHolder()->devices().size(), 1);

    frontSystem->removeFrontDevice(deviceGuid);
    QVERIFY(frontSystem->frontDeviceHolder()->devices().isEmpty());
    // The record is not deleted with its removal: the caller deletes it.
    QCOMPARE(record->oxtDeviceGuid(), deviceGuid);
    delete record;
}

// The icons are those tst_DeviceIcons expects for types 1 to 6. Type 3 has no picture, yet its
// device must still get a record, with icon -1.
void tst_FrontSystem::synchronizeAddsWithTypeIcon_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("iconIndex");
    QTest::newRow("model 7") << 1 << 0;
    QTest::newRow("model 14") << 2 << 2;
    QTest::newRow("model 14 VC") << 3 << -1;
    QTest::newRow("portable memory unit") << 4 << 0;
    QTest::newRow("video 10") << 5 << 3;
    QTest::newRow("video 11") << 6 << 3;
}

void tst_FrontSystem::synchronizeAddsWithTypeIcon()
{
    QFETCH(int, deviceType);
    QFETCH(int, iconIndex);
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    const COXTDevice *device = addServerDevice(system.get(), deviceType);
    // The guid has to be that of the server system; with another one synchronizeDevices() would
    // leave the map empty.
    std::unique_ptr<COXTFrontSystem> frontSystem(COXTFrontSystem::create(system->objectGuid()));

    frontSystem->synchronizeDevices(system.get());

    const COXTFrontDevice *record = frontSystem->frontDevice(device->objectGuid());
    QVERIFY(record);
    QCOMPARE(record->oxtDeviceGuid(), device->objectGuid());
    verifyDefaultGraphics(record->graphicsState());
    QCOMPARE(record->graphicsState()->iconIndex(), iconIndex);
    // The positions are still the defaults checked above, and the flag marks them as such; a
    // record from create() does not carry it.
    QVERIFY(record->graphicsState()->placementPending());
    verifyDefaultChartHolders(record);
}

// Starts with one record that has a device, one device without a record and one record without a
// device, then checks that these are kept, added and dropped in a single run.
void tst_FrontSystem::synchronizeDropsDepartedAndKeepsOthers()
{
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    const COXTDevice *kept = addServerDevice(system.get(), 1);
    const COXTDevice *added = addServerDevice(system.get(), 2);
    std::unique_ptr<COXTFrontSystem> frontSystem(COXTFrontSystem::create(system->objectGuid()));

    COXTFrontDevice *keptRecord = COXTFrontDevice::create(kept->objectGuid());
    keptRecord->graphicsState()->setXSimpleType(11.0);
    // Device type 1 would give icon 0, so the 1 shows whether synchronizing overwrites what an
    // existing record holds.
    keptRecord->graphicsState()->setIconIndex(1);
    frontSystem->addFrontDevice(keptRecord);
    const QUuid departedGuid = QUuid::createUuid();
    frontSystem->addFrontDevice(COXTFrontDevice::create(departedGuid));

    frontSystem->synchronizeDevices(system.get());

    // The two are the kept record and the one made for added; the departed one is gone.
    QCOMPARE(frontSystem->frontDeviceHolder()->devices().keys().size(), 2);
    QVERIFY(!frontSystem->frontDeviceHolder()->devices().contains(departedGuid));
    QCOMPARE(frontSystem->frontDevice(kept->objectGuid()), keptRecord);
    QCOMPARE(keptRecord->graphicsState()->xSimpleType(), 11.0);
    QCOMPARE(keptRecord->graphicsState()->iconIndex(), 1);
    QVERIFY(!keptRecord->graphicsState()->placementPending());
    QVERIFY(frontSystem->frontDevice(added->objectGuid()));
    QVERIFY(frontSystem->frontDevice(added->objectGuid())->graphicsState()->placementPending());

    // A second run finds nothing to do.
    COXTFrontDevice *addedRecord = frontSystem->frontDevice(added->objectGuid());
    frontSystem->synchronizeDevices(system.get());
    // Equal pointers show that the record was left in place, not replaced by a fresh one with the
    // same values.
    QCOMPARE(frontSystem->frontDevice(added->objectGuid()), addedRecord);
    QCOMPARE(frontSystem->frontDeviceHolder()->devices().size(), 2);

    // A device deleted on the server loses its record at the next run.
    system->removeDevice(added->objectGuid());
    // removeDevice() only takes the device out of the system, so it is deleted here. Its guid must
    // not be read after this line; the last check needs only that of kept.
    delete added;
    frontSystem->synchronizeDevices(system.get());
    QCOMPARE(frontSystem->frontDeviceHolder()->devices().keys(), QList<QUuid>{kept->objectGuid()});
}

// Goes through the four cases in which synchronizing must do nothing: another system's guid, no
// system, a system without device holder and a front system without holder. The record for
// departedGuid has no device on the server, so a run that did take effect would drop it; its
// survival is the proof.
void tst_FrontSystem::synchronizeIgnoresForeignOrEmptySystem()
{
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    addServerDevice(system.get(), 1);
    const QUuid departedGuid = QUuid::createUuid();

    std::unique_ptr<COXTFrontSystem> foreign(COXTFrontSystem::create(QUuid::createUuid()));
    foreign->addFrontDevice(COXTFrontDevice::create(departedGuid));
    foreign->synchronizeDevices(system.get());
    QCOMPARE(foreign->frontDeviceHolder()->devices().keys(), QList<QUuid>{departedGuid});

    std::unique_ptr<COXTFrontSystem> own(COXTFrontSystem::create(system->objectGuid()));
    own->addFrontDevice(COXTFrontDevice::create(departedGuid));
    own->synchronizeDevices(nullptr);
    QCOMPARE(own->frontDeviceHolder()->devices().keys(), QList<QUuid>{departedGuid});

    // A missing device list is not an empty one: read as "no devices", it would cost the front
    // system all its records.
    system->setDeviceHolder(nullptr);
    own->synchronizeDevices(system.get());
    QCOMPARE(own->frontDeviceHolder()->devices().keys(), QList<QUuid>{departedGuid});

    COXTFrontSystem bare;
    bare.setOxtSystemGuid(system->objectGuid());
    // Gives the system a holder and a device again, so that the front system's own missing holder
    // is the one reason left for doing nothing. addServerDevice() needs the holder as well.
    system->setDeviceHolder(new COXTDeviceHolder);
    addServerDevice(system.get(), 1);
    bare.synchronizeDevices(system.get());
    // Synchronizing does not create the missing holder either.
    QVERIFY(!bare.frontDeviceHolder());
}

// A null entry is treated by whether the server has its device. The stray one stays, where a real
// record without a device would be dropped; the other is replaced by a new record, with icon 3 for
// device type 5.
void tst_FrontSystem::synchronizeLeavesNullEntriesAndReplacesThemForServerDevices()
{
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    const COXTDevice *device = addServerDevice(system.get(), 5);
    std::unique_ptr<COXTFrontSystem> frontSystem(COXTFrontSystem::create(system->objectGuid()));
    const QUuid strayNull = QUuid::createUuid();
    frontSystem->frontDeviceHolder()->devices().insert(strayNull, nullptr);
    frontSystem->frontDeviceHolder()->devices().insert(device->objectGuid(), nullptr);

    frontSystem->synchronizeDevices(system.get());

    // contains() is needed here because frontDevice() gives null whether or not the key is there.
    QVERIFY(frontSystem->frontDeviceHolder()->devices().contains(strayNull));
    QVERIFY(!frontSystem->frontDevice(strayNull));
    QVERIFY(frontSystem->frontDevice(device->objectGuid()));
    QCOMPARE(frontSystem->frontDevice(device->objectGuid())->graphicsState()->iconIndex(), 3);
}

// The six coordinates differ from their defaults and from one another, so a property that is lost,
// or swapped with another, shows up after reading.
void tst_FrontSystem::roundTripKeepsValuesButNotPendingPlacement()
{
    std::unique_ptr<COXTFrontSystem> frontSystem(COXTFrontSystem::create(QUuid::createUuid()));
    frontSystem->setZoomSimpleGraphics(3);
    frontSystem->setZoomCoordinateGraphics(7);
    // The largest quint8, so the whole range of the type has to survive the JSON number.
    frontSystem->setZoomGeoServiceGraphics(255);
    COXTFrontDevice *record = COXTFrontDevice::create(QUuid::createUuid());
    COXTBaseFrontGraphicsState *graphics = record->graphicsState();
    graphics->setXSimpleType(1.5);
    graphics->setYSimpleType(-2.5);
    graphics->setXCoordinateType(300.25);
    graphics->setYCoordinateType(12.0);
    graphics->setXGeoServiceType(64.0);
    graphics->setYGeoServiceType(32.0);
    graphics->setIconIndex(2);
    graphics->setDeviceZValue(3001.0);
    graphics->setShowChannelsRow(true);
    graphics->setShowDeviceRow(true);
    // Set to true here so that the false after reading proves the flag was not carried over; false
    // is also what a new graphics state starts with.
    graphics->setPlacementPending(true);
    record->displaySingleTrendsChartStateHolder()->setMainTimeout(5000);
    frontSystem->addFrontDevice(record);

    std::unique_ptr<COXTFrontSystem> read = roundTrip(frontSystem.get());
    QVERIFY(read);
    // The objects keep their identity too: front system, record, graphics state and archive holder
    // come back with the guids they were written with.
    QCOMPARE(read->objectGuid(), frontSystem->objectGuid());
    QCOMPARE(read->oxtSystemGuid(), frontSystem->oxtSystemGuid());
    QCOMPARE(read->zoomSimpleGraphics(), quint8(3));
    QCOMPARE(read->zoomCoordinateGraphics(), quint8(7));
    QCOMPARE(read->zoomGeoServiceGraphics(), quint8(255));
    const COXTFrontDevice *readRecord = read->frontDevice(record->oxtDeviceGuid());
    QVERIFY(readRecord);
    QCOMPARE(readRecord->objectGuid(), record->objectGuid());
    const COXTBaseFrontGraphicsState *readGraphics = readRecord->graphicsState();
    QCOMPARE(readGraphics->objectGuid(), graphics->objectGuid());
    QCOMPARE(readGraphics->xSimpleType(), 1.5);
    QCOMPARE(readGraphics->ySimpleType(), -2.5);
    QCOMPARE(readGraphics->xCoordinateType(), 300.25);
    QCOMPARE(readGraphics->yCoordinateType(), 12.0);
    QCOMPARE(readGraphics->xGeoServiceType(), 64.0);
    QCOMPARE(readGraphics->yGeoServiceType(), 32.0);
    QCOMPARE(readGraphics->iconIndex(), 2);
    QCOMPARE(readGraphics->deviceZValue(), 3001.0);
    QVERIFY(readGraphics->showChannelsRow());
    QVERIFY(readGraphics->showDeviceRow());
    QVERIFY(!readGraphics->placementPending());
    QCOMPARE(readRecord->displayArchiveChartStateHolder()->objectGuid(),
             record->displayArchiveChartStateHolder()->objectGuid());
    QCOMPARE(readRecord->displaySingleTrendsChartStateHolder()->mainTimeout(), quint32(5000));
}

void tst_FrontSystem::readRepairsMissingParts()
{
    std::unique_ptr<COXTFrontSystem> frontSystem(COXTFrontSystem::create(QUuid::createUuid()));
    const QUuid deviceGuid = QUuid::createUuid();
    frontSystem->addFrontDevice(COXTFrontDevice::create(deviceGuid));
    // Drop the record's sub-objects and the holder reference from the document.
    QJsonArray array = objectToJsonDocument(frontSystem.get()).array();
    // The document is an array with one entry per object, and entries refer to each other by guid.
    // Only the references in the record are spoiled; the entries of the sub-objects stay in the
    // array.
    for (int i = 0; i < array.size(); ++i) {
        QJsonObject entry = array.at(i).toObject();
        const int classId = entry.value(QLatin1String("ClassID")).toInt();
        if (classId == COXTFrontDevice::ClassID) {
            // Three kinds of damage, one for each part: a key that is absent, a null guid, and a
            // number where a guid belongs. All of them must end in a default part.
            entry.remove(QStringLiteral("GraphicsState"));
            entry.insert(QStringLiteral("DisplayArchiveChartStateHolder"), QUuid().toString());
            entry.insert(QStringLiteral("DisplaySingleTrendsChartStateHolder"), 17);
        }
        // toObject() returned a copy, so the changed entry has to be put back into the array.
        array.replace(i, entry);
    }
    std::unique_ptr<COXTFrontSystem> read(
        objectFromJsonAs<COXTFrontSystem>(QJsonDocument(array).toJson(), ReadCallAfterDeserialize));
    QVERIFY(read);
    const COXTFrontDevice *record = read->frontDevice(deviceGuid);
    QVERIFY(record);
    // The replaced parts must equal those that create() gives a new record, so the same helpers
    // check them.
    verifyDefaultGraphics(record->graphicsState());
    verifyDefaultChartHolders(record);

    // A front system without holder reference gets an empty holder.
    for (int i = 0; i < array.size(); ++i) {
        QJsonObject entry = array.at(i).toObject();
        // The front system is the object that was written, so its entry is the one marked as root;
        // for an entry without the key toBool() gives false.
        if (entry.value(QLatin1String("RootObject")).toBool())
            entry.remove(QStringLiteral("FrontDeviceHolder"));
        array.replace(i, entry);
    }
    std::unique_ptr<COXTFrontSystem> withoutHolder(
        objectFromJsonAs<COXTFrontSystem>(QJsonDocument(array).toJson(), ReadCallAfterDeserialize));
    QVERIFY(withoutHolder);
    QVERIFY(withoutHolder->frontDeviceHolder());
    // Empty even though the old holder and its record still have entries in the array: nothing
    // refers to them from the root any more.
    QVERIFY(withoutHolder->frontDeviceHolder()->devices().isEmpty());
}

void tst_FrontSystem::pendingPlacementIsNotWritten()
{
    COXTBaseFrontGraphicsState graphics;
    graphics.setPlacementPending(true);
    const QJsonArray array = objectToJsonDocument(&graphics).array();
    // A graphics state refers to no other object, so its document has a single entry.
    QCOMPARE(array.size(), 1);
    const QJsonObject entry = array.at(0).toObject();
    QCOMPARE(entry.value(QLatin1String("IconIndex")).toInt(), -1);
    QCOMPARE(entry.value(QLatin1String("DeviceZValue")).toDouble(), 3000.0);
    QStringList keys = entry.keys();
    keys.sort();
    // Comparing the whole key set makes any additional key fail, whatever its name, so the pending
    // flag cannot slip in unnoticed. The ten properties of the class record stand beside four
    // bookkeeping keys: ClassID, ClassName, ObjectGuid and RootObject. A new stored property has
    // to be added here as well.
    QCOMPARE(keys, (QStringList{"ClassID", "ClassName", "DeviceZValue", "IconIndex", "ObjectGuid", "RootObject",
                                "ShowChannelsRow", "ShowDeviceRow", "XCoordinateType", "XGeoServiceType",
                                "XSimpleType", "YCoordinateType", "YGeoServiceType", "YSimpleType"}));
}

// The tests need icon indices but no pixmaps, so a core application is enough.
QTEST_GUILESS_MAIN(tst_FrontSystem)
#include "tst_frontsystem.moc"
