/*
 * Exercises the registry that holds one front system for each connection link and stores it as a
 * JSON file named after the server system's GUID. The tests redirect APPDATA to a temporary
 * folder, build server systems in memory, load front systems from them, change a few settings and
 * then check the entries, the counters and the files. Links key the entries in memory while system
 * GUIDs key the files, so a second link to the same system sees what the first one stored. Saves
 * come in two kinds: saveFrontSystem on the registry writes at once, whereas a dropped link and
 * saveFrontSystemLater leave a write in progress, to be awaited before the file is read. The
 * registry is a singleton destroyed after each test, and the next test starts by removing the
 * stored files.
 */
#include "eventwait.h"
#include "state/frontsystemsregistry.h"

#include "state/chartdisplaystate.h"
#include "state/connectionfrontsystems.h"
#include "state/deviceicons.h"
#include "state/frontsystem.h"

#include "model/device.h"
#include "model/jsongraph.h"
#include "model/system.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "hangbound.h"
#include "testfiles.h"

#include <functional>
#include <memory>

using namespace OXTCore;
using namespace OXTGui;

namespace {

// Gives the system a device of the wanted type and returns it only for its GUID. The holder keeps
// the device, so callers must not delete it. The type is set before the insertion, so the holder
// is never handed a device that still lacks it.
COXTDevice *addServerDevice(COXTSystem *system, int deviceType)
{
    auto *device = new COXTDevice;
    device->setDeviceType(deviceType);
    system->deviceHolder()->insertDevice(device);
    return device;
}

// The entries of a written document, by ObjectGuid, without the key order.
QMap<QString, QJsonObject> entriesByGuid(const QByteArray &bytes)
{
    // Keyed by GUID, two documents compare equal even when their arrays list the same objects in a
    // different order. Entries sharing a GUID would collapse into the last one, which is why one
    // test also checks the number of entries.
    QMap<QString, QJsonObject> entries;
    // Bytes that are not a JSON array give an empty array here, so the loop is skipped and the map
    // stays empty.
    for (const QJsonValue &value : QJsonDocument::fromJson(bytes).array())
        entries.insert(value.toObject().value(QLatin1String("ObjectGuid")).toString(), value.toObject());
    return entries;
}

// What a connection does when its link to the service is removed.
void dropLink(const QUuid &link)
{
    // Goes through the connection's own class and not straight to the registry, since that route
    // leaves the write in progress when the call returns. A test must therefore wait before it
    // reads the file, unlike after saveFrontSystem on the registry.
    CConnectionFrontSystems().saveFrontSystem(link, true);
}

} // namespace

// Qt Test runs the private slots as tests in the order declared. The four hooks initTestCase,
// init, cleanup and cleanupTestCase are called around them, and a slot ending in _data supplies
// the rows for the test of the same name.
class tst_FrontSystemsRegistry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void filePath();
    void registryEntries();
    void loadWithoutFile();
    void loadWithoutSystem();
    void writeThenReadTwoDevices();
    void onlyWhatAnOperatorSetIsStored_data();
    void onlyWhatAnOperatorSetIsStored();
    void fileOfEveryRecordStillLoads();
    void unreadableFileGivesFreshFrontSystem_data();
    void unreadableFileGivesFreshFrontSystem();
    void fileOfOtherSystemIsLoadedUntouched();
    void reloginReplacesEntry();
    void saveKeepsOrDrops();
    void saveWithoutEntry();
    void failedSaveKeepsOrDrops();
    void unwrittenFrontSystemIsKeptAndWrittenLater();
    void saveReplacesFileWhole();
    void droppedLinkIsWrittenLaterWhole();
    void laterDropOfTheSameSystemWins();
    void closeWaitsForTheWrite_data();
    void closeWaitsForTheWrite();
    void droppedLinkNotWrittenIsKept();
    void keptLinkIsCopiedThenWrittenWhole();
    void laterSaveNeverLosesToAnEarlierWrite();
    void keptLinkNotWrittenStaysInTheRegistry();

private:
    // Spells the path out independently of the registry, so that filePath() can compare the two
    // and the other tests can plant or read a file without asking the code under test where it is.
    QString systemFile(const QUuid &systemGuid) const
    {
        return QDir(m_appData.path()).filePath(QStringLiteral("R-7092/FrontSystems/") + systemGuid.toString());
    }

    // Stands in for the user's APPDATA during the run. It is deleted with the test object, files
    // included.
    QTemporaryDir m_appData;
    // The value APPDATA had before the run, put back by cleanupTestCase().
    QByteArray m_oldAppData;
};

void tst_FrontSystemsRegistry::initTestCase()
{
    // A failure in initTestCase() makes Qt Test skip the remaining tests, so nothing is written to
    // the real APPDATA when the temporary folder could not be made.
    QVERIFY(m_appData.isValid());
    // Must be read before the next line overwrites it, or there would be nothing to restore.
    m_oldAppData = qgetenv("APPDATA");
    qputenv("APPDATA", QFile::encodeName(m_appData.path()));
}

void tst_FrontSystemsRegistry::init()
{
    // Removes the parent folder and not just FrontSystems, because some tests leave a plain file
    // under that very name. Each test thus begins with no stored front system.
    QDir(QDir(m_appData.path()).filePath(QStringLiteral("R-7092"))).removeRecursively();
}

void tst_FrontSystemsRegistry::cleanup()
{
    // Ends the singleton even when a test failed halfway, so entries, writes in progress and
    // unsaved front systems do not reach the next test. What destroying still writes lands in the
    // temporary folder and is removed by the next init().
    CFrontSystemsRegistry::destroy();
}

void tst_FrontSystemsRegistry::cleanupTestCase()
{
    // Released once after the last test, unlike the registry, which goes after each one.
    CDeviceIconsSingleton::destroy();
    qputenv("APPDATA", m_oldAppData);
}

void tst_FrontSystemsRegistry::filePath()
{
    // Upper case on purpose: QUuid prints its digits in lower case, so the file name must come out
    // in lower case whatever the spelling of the source.
    const QUuid systemGuid("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    QCOMPARE(CFrontSystemsRegistry::frontSystemsFolder(), QDir(m_appData.path()).filePath("R-7092/FrontSystems"));
    const QString path = CFrontSystemsRegistry::frontSystemFilePath(systemGuid);
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}"));
    // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters. A name without the braces
    // would have 36 and would miss the files already stored.
    QCOMPARE(QFileInfo(path).fileName().size(), 38);
    // Ties the helper to the registry's own path. The other tests rely on the two agreeing.
    QCOMPARE(path, systemFile(systemGuid));
}

void tst_FrontSystemsRegistry::registryEntries()
{
    CFrontSystemsRegistry *registry = CFrontSystemsRegistry::instance();
    QCOMPARE(CFrontSystemsRegistry::instance(), registry);
    QVERIFY(registry->frontSystems().isEmpty());
    const QUuid link = QUuid::createUuid();
    // An unknown link gives null and must not create an entry as a side effect.
    QVERIFY(!registry->frontSystem(link));

    COXTFrontSystem *first = COXTFrontSystem::create(QUuid::createUuid());
    registry->insertFrontSystem(link, first);
    QVERIFY(registry->contains(link));
    QCOMPARE(registry->frontSystem(link), first);
    // Inserting the pointer that is already there must leave it alive. Replacing an entry by
    // freeing the old one first would leave the registry holding a freed object in this case.
    registry->insertFrontSystem(link, first);
    QCOMPARE(registry->frontSystem(link), first);
    COXTFrontSystem *second = COXTFrontSystem::create(QUuid::createUuid());
    // A different pointer under the same link replaces the entry. From here on the test no longer
    // touches first, which was the registry's to free.
    registry->insertFrontSystem(link, second);
    QCOMPARE(registry->frontSystem(link), second);
    QCOMPARE(registry->frontSystems().size(), 1);

    // Taking hands ownership back to the caller, hence the unique_ptr; without it the front system
    // would leak.
    std::unique_ptr<COXTFrontSystem> taken(registry->takeFrontSystem(link));
    QCOMPARE(taken.get(), second);
    QVERIFY(!registry->contains(link));
    // The link was already taken, so a second take finds nothing and gives null. The test frees
    // the front system once, through taken.
    QVERIFY(!registry->takeFrontSystem(link));

    // Removing, unlike taking, returns nothing, so the test keeps no pointer to the front system
    // it inserts here.
    registry->insertFrontSystem(link, COXTFrontSystem::create(QUuid::createUuid()));
    registry->removeFrontSystem(link);
    QVERIFY(registry->frontSystems().isEmpty());

    // Destroying frees what it still holds, without writing anything.
    registry->insertFrontSystem(QUuid::createUuid(), COXTFrontSystem::create(QUuid::createUuid()));
    CFrontSystemsRegistry::destroy();
    QVERIFY(CFrontSystemsRegistry::instance()->frontSystems().isEmpty());
    // Not even the folder was made. This holds for plain entries; front systems that failed to be
    // written are treated differently, as unwrittenFrontSystemIsKeptAndWrittenLater() shows.
    QVERIFY(!QDir(CFrontSystemsRegistry::frontSystemsFolder()).exists());
}

void tst_FrontSystemsRegistry::loadWithoutFile()
{
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    // Types 1 and 6 are used because their icons differ: the checks below expect icon 0 for type 1
    // and icon 3 for type 6, so an icon index left at one fixed value would be noticed.
    const COXTDevice *first = addServerDevice(system.get(), 1);
    const COXTDevice *second = addServerDevice(system.get(), 6);
    const QUuid link = QUuid::createUuid();

    // With no file for the system, loading builds a front system with one record for each server
    // device. The registry owns the result; the returned pointer is borrowed.
    COXTFrontSystem *frontSystem = CFrontSystemsRegistry::instance()->loadFrontSystem(link, system.get());
    QVERIFY(frontSystem);
    QCOMPARE(CFrontSystemsRegistry::instance()->frontSystem(link), frontSystem);
    QCOMPARE(frontSystem->oxtSystemGuid(), system->objectGuid());
    QCOMPARE(frontSystem->frontDeviceHolder()->devices().size(), 2);
    // A new record has no position yet and says so through placementPending. The flag tells it
    // apart from a device really placed at the default coordinates.
    QVERIFY(frontSystem->frontDevice(first->objectGuid())->graphicsState()->placementPending());
    QCOMPARE(frontSystem->frontDevice(first->objectGuid())->graphicsState()->iconIndex(), 0);
    QVERIFY(frontSystem->frontDevice(second->objectGuid())->graphicsState()->placementPending());
    QCOMPARE(frontSystem->frontDevice(second->objectGuid())->graphicsState()->iconIndex(), 3);
    // Loading writes nothing.
    QVERIFY(!QFile::exists(systemFile(system->objectGuid())));
}

void tst_FrontSystemsRegistry::loadWithoutSystem()
{
    const QUuid link = QUuid::createUuid();
    // Without a server system there is no GUID to find a file by. The load gives null and leaves
    // no entry under the link.
    QVERIFY(!CFrontSystemsRegistry::instance()->loadFrontSystem(link, nullptr));
    QVERIFY(!CFrontSystemsRegistry::instance()->contains(link));
}

void tst_FrontSystemsRegistry::writeThenReadTwoDevices()
{
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    const COXTDevice *first = addServerDevice(system.get(), 2);
    const COXTDevice *second = addServerDevice(system.get(), 4);
    const QUuid link = QUuid::createUuid();
    CFrontSystemsRegistry *registry = CFrontSystemsRegistry::instance();
    COXTFrontSystem *frontSystem = registry->loadFrontSystem(link, system.get());
    // A setting of the front system itself, not of a device record, so that both levels are
    // covered by the round trip.
    frontSystem->setZoomCoordinateGraphics(12);
    COXTFrontDevice *record = frontSystem->frontDevice(first->objectGuid());
    // The position counts only because the pending flag is cleared on the next line. A record
    // moved while still to be placed is left out of the file, as a row of
    // onlyWhatAnOperatorSetIsStored_data() shows.
    record->graphicsState()->setXGeoServiceType(99.5);
    record->graphicsState()->setPlacementPending(false);
    record->displayArchiveChartStateHolder()->setChartsTableSize(QPoint(2, 2));
    // Handed over to the chart state below, so the test does not delete it. Its title is also the
    // key by which it is looked up after reading.
    auto *channel = new COXTFrontDisplayChannelState;
    channel->setTitle(QStringLiteral("Channel 1"));
    channel->setColor(QColor(1, 2, 3));
    record->displayArchiveChartStateHolder()->getDisplayChartState(0)->addDisplayChannelState(channel);

    // False keeps the entry in place, so frontSystem stays valid for the comparisons that follow.
    QVERIFY(registry->saveFrontSystem(link, false));
    QCOMPARE(registry->frontSystem(link), frontSystem);
    const QByteArray written = readFile(systemFile(system->objectGuid()));
    // The first character of this key is written as the three bytes EF BF BD, the UTF-8 form of
    // U+FFFD. The spelling is part of the file format, and the check fails if a writer turns it
    // into a plain letter.
    QVERIFY(written.contains("\"\xEF\xBF\xBDhartsTableSize\""));
    QVERIFY(QJsonDocument::fromJson(written).isArray());
    // Compact form: one line.
    QVERIFY(written.count('\n') <= 1);

    // Reading a file directly makes a separate tree that the caller owns and that never enters the
    // registry.
    std::unique_ptr<COXTFrontSystem> read(CFrontSystemsRegistry::readFrontSystemFile(system->objectGuid()));
    QVERIFY(read);
    QCOMPARE(read->objectGuid(), frontSystem->objectGuid());
    QCOMPARE(read->zoomCoordinateGraphics(), quint8(12));
    // The second device's record holds nothing an operator set: the file
    // leaves it out, and the next load makes it again.
    QCOMPARE(read->frontDeviceHolder()->devices().keys(), QList<QUuid>{first->objectGuid()});
    const COXTFrontDevice *readRecord = read->frontDevice(first->objectGuid());
    QCOMPARE(readRecord->graphicsState()->xGeoServiceType(), 99.5);
    // The icon of type 2, though no one chose it. Once a record is kept for another reason, it is
    // stored with its defaults too.
    QCOMPARE(readRecord->graphicsState()->iconIndex(), 2);
    QCOMPARE(readRecord->displayArchiveChartStateHolder()->chartsTableSize(), QPoint(2, 2));
    QCOMPARE(readRecord->displayArchiveChartStateHolder()
                 ->getDisplayChartState(0)
                 ->displayChannelState(QStringLiteral("Channel 1"))
                 ->color(),
             QColor(1, 2, 3));
    // Writing the tree read back gives the same document: the system, its
    // holder, one record of four objects, its chart and splitter, the curve.
    QCOMPARE(entriesByGuid(objectToJsonIndented(read.get())), entriesByGuid(written));
    // Nine entries in all. The count also shows that no two objects of the file share a GUID,
    // which the map comparison alone would hide.
    QCOMPARE(entriesByGuid(written).size(), 1 + 1 + 4 + 2 + 1);
    // Drops the entry without writing, so the load below can only get its values from the file.
    registry->removeFrontSystem(link);
    // A fresh link finds the same settings, because the file belongs to the server system and not
    // to the link.
    COXTFrontSystem *loaded = registry->loadFrontSystem(QUuid::createUuid(), system.get());
    // One record comes from the file and the other is made anew for the device the file leaves
    // out.
    QCOMPARE(loaded->frontDeviceHolder()->devices().size(), 2);
    QCOMPARE(loaded->frontDevice(first->objectGuid())->graphicsState()->xGeoServiceType(), 99.5);
    QCOMPARE(loaded->frontDevice(second->objectGuid())->graphicsState()->iconIndex(), 0);
    QVERIFY(loaded->frontDevice(second->objectGuid())->graphicsState()->placementPending());
}

using RecordChange = std::function<void(COXTFrontDevice *)>;
// Lets a function be stored in a QVariant, which the column of the test table and QFETCH both
// need.
Q_DECLARE_METATYPE(RecordChange)

void tst_FrontSystemsRegistry::onlyWhatAnOperatorSetIsStored_data()
{
    // Each row gives one change to a fresh record of a type 1 device and tells whether that change
    // alone must bring the record into the file.
    QTest::addColumn<RecordChange>("change");
    QTest::addColumn<bool>("stored");
    // Turns a change of the graphics state into a change of the whole record. The inner function
    // is captured by value, because the row runs long after the argument passed here is gone.
    const auto graphics = [](const std::function<void(COXTBaseFrontGraphicsState *)> &set) {
        return RecordChange([set](COXTFrontDevice *record) { set(record->graphicsState()); });
    };
    QTest::newRow("nothing") << RecordChange([](COXTFrontDevice *) {}) << false;
    // Clearing the flag alone leaves every coordinate at its default, so there is no position
    // worth storing. At the next load the device counts as still to be placed.
    QTest::newRow("placed by the map at the defaults")
        << graphics([](COXTBaseFrontGraphicsState *state) { state->setPlacementPending(false); }) << false;
    // The coordinate differs from the default but the flag is still set, so the position is not
    // taken as an operator's choice.
    QTest::newRow("moved while still to be placed")
        << graphics([](COXTBaseFrontGraphicsState *state) { state->setXSimpleType(10); }) << false;
    // Together with the two rows above, this shows that a position is stored only when the
    // placement is done and a coordinate has moved. One coordinate of one map is enough.
    QTest::newRow("placed on the simple map") << graphics([](COXTBaseFrontGraphicsState *state) {
        state->setPlacementPending(false);
        state->setYSimpleType(10);
    }) << true;
    QTest::newRow("placed on the web map") << graphics([](COXTBaseFrontGraphicsState *state) {
        state->setPlacementPending(false);
        state->setXGeoServiceType(10);
    }) << true;
    // Type 1's icon is 0.
    QTest::newRow("its type's icon") << graphics([](COXTBaseFrontGraphicsState *state) { state->setIconIndex(0); })
                                     << false;
    // The comparison is with the icon of the device's own type. For type 1 that is 0, so 5 is a
    // choice and 0 is not.
    QTest::newRow("an icon chosen") << graphics([](COXTBaseFrontGraphicsState *state) { state->setIconIndex(5); })
                                    << true;
    // Having no icon also differs from the type's icon 0, so -1 must not be mistaken for a value
    // that was never set.
    QTest::newRow("no icon") << graphics([](COXTBaseFrontGraphicsState *state) { state->setIconIndex(-1); }) << true;
    // Stored although the placement is still pending: the pending flag holds back coordinates, not
    // the other settings.
    QTest::newRow("brought to the front")
        << graphics([](COXTBaseFrontGraphicsState *state) { state->setDeviceZValue(3001); }) << true;
    QTest::newRow("channels row shown")
        << graphics([](COXTBaseFrontGraphicsState *state) { state->setShowChannelsRow(true); }) << true;
    QTest::newRow("device row flag")
        << graphics([](COXTBaseFrontGraphicsState *state) { state->setShowDeviceRow(true); }) << true;
    QTest::newRow("archive grid") << RecordChange([](COXTFrontDevice *record) {
        record->displayArchiveChartStateHolder()->setChartsTableSize(QPoint(1, 2));
    }) << true;
    // The curve is passed on to the chart state, so the lambda does not free it. No other setting
    // of the chart changes, so a curve alone must suffice.
    QTest::newRow("archive curve") << RecordChange([](COXTFrontDevice *record) {
        auto *curve = new COXTFrontDisplayChannelState;
        curve->setTitle(QStringLiteral("Weight"));
        record->displayArchiveChartStateHolder()->getDisplayChartState(0)->addDisplayChannelState(curve);
    }) << true;
    QTest::newRow("archive legend hidden") << RecordChange([](COXTFrontDevice *record) {
        record->displayArchiveChartStateHolder()->getDisplayChartState(0)->setLegendVisible(false);
    }) << true;
    // The splitter is created and handed over with its factors already set. It covers an object
    // that hangs on the holder and not on one of its charts.
    QTest::newRow("archive splitter moved") << RecordChange([](COXTFrontDevice *record) {
        auto *splitter = new COXTFrontDisplayArchiveSplitterState;
        splitter->setSizeFactors({0.5, 0.5});
        record->displayArchiveChartStateHolder()->setDisplayArchiveVerticalSplitterState(splitter);
    }) << true;
    // The trends holder is separate from the archive one, so a check that looked at the archive
    // alone would lose this row and the next.
    QTest::newRow("single trends grid") << RecordChange([](COXTFrontDevice *record) {
        record->displaySingleTrendsChartStateHolder()->setChartsTableSize(QPoint(1, 1));
    }) << true;
    QTest::newRow("single trends period") << RecordChange([](COXTFrontDevice *record) {
        record->displaySingleTrendsChartStateHolder()->setMainTimeout(2000);
    }) << true;
}

// A record is kept in the file when it holds something an operator set, and
// only then; whatever it holds reads back, and a record left out is made
// again at the next load as for a device seen for the first time.
void tst_FrontSystemsRegistry::onlyWhatAnOperatorSetIsStored()
{
    QFETCH(RecordChange, change);
    QFETCH(bool, stored);
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    // Only the GUIDs are kept, since records are looked up by GUID both in memory and after
    // reading.
    const QUuid device = addServerDevice(system.get(), 1)->objectGuid();
    // A second device that no row changes. It shows that storing one record does not pull in its
    // neighbours.
    const QUuid untouched = addServerDevice(system.get(), 1)->objectGuid();
    CFrontSystemsRegistry *registry = CFrontSystemsRegistry::instance();
    const QUuid link = QUuid::createUuid();
    COXTFrontSystem *frontSystem = registry->loadFrontSystem(link, system.get());
    change(frontSystem->frontDevice(device));
    // Must be taken before the drop. Afterwards the front system is no longer this test's to read,
    // as its link has left the registry.
    const QByteArray record = objectToJson(frontSystem->frontDevice(device));
    dropLink(link);
    // Turns the event loop until the write is settled. Without it the file might not be there yet
    // when it is read below.
    OXT_TRY_COMPARE_WITH_TIMEOUT(registry->writesInProgress(), 0, OXTTest::kHangMs);

    std::unique_ptr<COXTFrontSystem> read(CFrontSystemsRegistry::readFrontSystemFile(system->objectGuid()));
    // The list is empty for an unstored row, but the file itself must still exist and read back as
    // a front system.
    QCOMPARE(read->frontDeviceHolder()->devices().keys(), stored ? QList<QUuid>{device} : QList<QUuid>());
    if (stored) {
        // The record's objects as they were, the pending placement aside.
        QMap<QString, QJsonObject> expected = entriesByGuid(record);
        QCOMPARE(entriesByGuid(objectToJson(read->frontDevice(device))), expected);
    }
    COXTFrontSystem *loaded = registry->loadFrontSystem(QUuid::createUuid(), system.get());
    QCOMPARE(loaded->frontDeviceHolder()->devices().size(), 2);
    QVERIFY(loaded->frontDevice(untouched)->graphicsState()->placementPending());
    QCOMPARE(loaded->frontDevice(untouched)->graphicsState()->iconIndex(), 0);
    // The pending flag is not kept in the file: a stored record comes back as placed, even if it
    // was still pending when dropped. With "channels row shown", for example, pending is true
    // before the drop and false after the load.
    QCOMPARE(loaded->frontDevice(device)->graphicsState()->placementPending(), !stored);
}

// A file of an earlier version, indented and with a record for every
// device, loads whole; its next write keeps what an operator set.
void tst_FrontSystemsRegistry::fileOfEveryRecordStillLoads()
{
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    QList<QUuid> devices;
    for (int i = 0; i < 4; ++i)
        devices << addServerDevice(system.get(), 1)->objectGuid();
    // Built by hand and not through the registry, which would leave out the untouched records at
    // its next write.
    std::unique_ptr<COXTFrontSystem> old(COXTFrontSystem::create(system->objectGuid()));
    for (const QUuid &device : qAsConst(devices)) {
        COXTFrontDevice *record = COXTFrontDevice::create(device);
        // A record made from a GUID alone knows no device type. Giving it icon 0, the icon of type
        // 1, makes it a record with nothing chosen, which the later save is expected to leave out.
        record->graphicsState()->setIconIndex(0);
        old->addFrontDevice(record);
    }
    // The only setting an operator made among the four records, so only the third one should
    // survive the save below.
    old->frontDevice(devices.at(2))->graphicsState()->setXCoordinateType(42.0);
    writeFile(systemFile(system->objectGuid()), objectToJsonIndented(old.get()));

    CFrontSystemsRegistry *registry = CFrontSystemsRegistry::instance();
    const QUuid link = QUuid::createUuid();
    COXTFrontSystem *loaded = registry->loadFrontSystem(link, system.get());
    QCOMPARE(loaded->objectGuid(), old->objectGuid());
    QCOMPARE(loaded->frontDeviceHolder()->devices().size(), 4);
    for (const QUuid &device : qAsConst(devices)) {
        // The same object GUIDs prove that the records came from the file. Records made anew would
        // have GUIDs of their own.
        QCOMPARE(loaded->frontDevice(device)->objectGuid(), old->frontDevice(device)->objectGuid());
        // A record found in a file counts as placed even at the default coordinates, so these
        // devices are not treated as new.
        QVERIFY(!loaded->frontDevice(device)->graphicsState()->placementPending());
    }
    QCOMPARE(loaded->frontDevice(devices.at(2))->graphicsState()->xCoordinateType(), 42.0);
    QVERIFY(registry->saveFrontSystem(link, true));
    std::unique_ptr<COXTFrontSystem> read(CFrontSystemsRegistry::readFrontSystemFile(system->objectGuid()));
    // The other three records held only defaults and are gone from the file, without harming the
    // one that was set.
    QCOMPARE(read->frontDeviceHolder()->devices().keys(), QList<QUuid>{devices.at(2)});
    QCOMPARE(read->frontDevice(devices.at(2))->graphicsState()->xCoordinateType(), 42.0);
}

// The rows go from a file that cannot be parsed to a valid document of the wrong kind. In each
// case the load must give a fresh front system instead of failing.
void tst_FrontSystemsRegistry::unreadableFileGivesFreshFrontSystem_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("front system?");
    // Valid JSON, but an object at the top where the format has an array.
    QTest::newRow("JSON object") << QByteArray("{\"ClassID\": 30}");
    QTest::newRow("no root") << QByteArray("[{\"ClassID\": 30, \"ObjectGuid\": \"{1b4e28ba-2fa1-11d2-883f-0016d3cca427}\"}]");
    std::unique_ptr<COXTSystem> otherClass(COXTSystem::createDefault());
    // A complete, well-formed document whose root is a server system, so parsing succeeds and only
    // the class of the root is wrong.
    QTest::newRow("other class") << objectToJsonIndented(otherClass.get());
    std::unique_ptr<COXTFrontDevice> record(COXTFrontDevice::create(QUuid::createUuid()));
    // The root is a device record this time: a class that belongs inside a front system file but
    // cannot stand for the whole.
    QTest::newRow("front device") << objectToJsonIndented(record.get());
}

void tst_FrontSystemsRegistry::unreadableFileGivesFreshFrontSystem()
{
    QFETCH(QByteArray, content);
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    const COXTDevice *device = addServerDevice(system.get(), 2);
    writeFile(systemFile(system->objectGuid()), content);
    const QUuid link = QUuid::createUuid();

    // The file's content must not reach the result: the new front system names the right server
    // system and has a pending record for its one device.
    COXTFrontSystem *frontSystem = CFrontSystemsRegistry::instance()->loadFrontSystem(link, system.get());
    QVERIFY(frontSystem);
    QCOMPARE(frontSystem->oxtSystemGuid(), system->objectGuid());
    QCOMPARE(frontSystem->frontDeviceHolder()->devices().size(), 1);
    QVERIFY(frontSystem->frontDevice(device->objectGuid())->graphicsState()->placementPending());

    // The bad file is replaced at the next save.
    frontSystem->frontDevice(device->objectGuid())->graphicsState()->setShowChannelsRow(true);
    // The flag set just above is what brings the record into the file. Without it the record would
    // hold only defaults, be left out, and the lookup after reading would give null.
    QVERIFY(CFrontSystemsRegistry::instance()->saveFrontSystem(link, true));
    QVERIFY(!CFrontSystemsRegistry::instance()->contains(link));
    std::unique_ptr<COXTFrontSystem> read(CFrontSystemsRegistry::readFrontSystemFile(system->objectGuid()));
    QVERIFY(read->frontDevice(device->objectGuid()));
    QVERIFY(!read->frontDevice(device->objectGuid())->graphicsState()->placementPending());
}

void tst_FrontSystemsRegistry::fileOfOtherSystemIsLoadedUntouched()
{
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    addServerDevice(system.get(), 1);
    // Carries a GUID of its own choosing instead of the server system's, so the file name and the
    // content disagree.
    std::unique_ptr<COXTFrontSystem> stored(COXTFrontSystem::create(QUuid::createUuid()));
    const QUuid strayDevice = QUuid::createUuid();
    stored->addFrontDevice(COXTFrontDevice::create(strayDevice));
    writeFile(systemFile(system->objectGuid()), objectToJsonIndented(stored.get()));

    // The file is found by name and its content taken as it stands. The system GUID inside is not
    // corrected to match.
    COXTFrontSystem *loaded = CFrontSystemsRegistry::instance()->loadFrontSystem(QUuid::createUuid(), system.get());
    QCOMPARE(loaded->objectGuid(), stored->objectGuid());
    QCOMPARE(loaded->oxtSystemGuid(), stored->oxtSystemGuid());
    // The stray record stays, and the server system's own device gets none. Filling in missing
    // records therefore does not happen for a file that names another system.
    QCOMPARE(loaded->frontDeviceHolder()->devices().keys(), QList<QUuid>{strayDevice});
}

void tst_FrontSystemsRegistry::reloginReplacesEntry()
{
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    const COXTDevice *device = addServerDevice(system.get(), 1);
    const QUuid link = QUuid::createUuid();
    CFrontSystemsRegistry *registry = CFrontSystemsRegistry::instance();
    COXTFrontSystem *first = registry->loadFrontSystem(link, system.get());
    first->frontDevice(device->objectGuid())->graphicsState()->setDeviceZValue(5.0);
    QVERIFY(registry->saveFrontSystem(link, false));
    // Changed after the save, so 6.0 exists only in memory and 5.0 only on disk. Which of them
    // comes back tells where the second load reads from.
    first->frontDevice(device->objectGuid())->graphicsState()->setDeviceZValue(6.0);

    // Loading again under the same link replaces the entry, so first must not be used after this
    // line.
    COXTFrontSystem *second = registry->loadFrontSystem(link, system.get());
    QCOMPARE(registry->frontSystem(link), second);
    QCOMPARE(registry->frontSystems().size(), 1);
    // The file wins: changes not saved before a new login are lost.
    QCOMPARE(second->frontDevice(device->objectGuid())->graphicsState()->deviceZValue(), 5.0);
    QVERIFY(!second->frontDevice(device->objectGuid())->graphicsState()->placementPending());
}

void tst_FrontSystemsRegistry::saveKeepsOrDrops()
{
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    const QUuid link = QUuid::createUuid();
    CFrontSystemsRegistry *registry = CFrontSystemsRegistry::instance();
    registry->loadFrontSystem(link, system.get());
    // The flag tells whether to drop the entry after the write. False writes the file and keeps
    // the link's front system.
    QVERIFY(registry->saveFrontSystem(link, false));
    QVERIFY(registry->contains(link));
    QVERIFY(QFile::exists(systemFile(system->objectGuid())));
    QVERIFY(registry->saveFrontSystem(link, true));
    QVERIFY(!registry->contains(link));
    // Nothing but the one file is left in the folder.
    QCOMPARE(QDir(CFrontSystemsRegistry::frontSystemsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{system->objectGuid().toString()});
}

void tst_FrontSystemsRegistry::saveWithoutEntry()
{
    // Asking to drop makes no difference for an unknown link: there is nothing to write, and the
    // result is false.
    QVERIFY(!CFrontSystemsRegistry::instance()->saveFrontSystem(QUuid::createUuid(), true));
    QVERIFY(!CFrontSystemsRegistry::writeFrontSystemFile(nullptr));
}

void tst_FrontSystemsRegistry::failedSaveKeepsOrDrops()
{
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    const QUuid link = QUuid::createUuid();
    CFrontSystemsRegistry *registry = CFrontSystemsRegistry::instance();
    // Loaded before the folder is blocked, so only the save meets the obstacle.
    COXTFrontSystem *frontSystem = registry->loadFrontSystem(link, system.get());
    // A plain file where the folder should be: the folder cannot be made.
    writeFile(QDir(m_appData.path()).filePath(QStringLiteral("R-7092/FrontSystems")), "in the way");

    QVERIFY(!registry->saveFrontSystem(link, false));
    // With the drop flag false, a failed write leaves the very same object in place, and the save
    // can be tried again.
    QCOMPARE(registry->frontSystem(link), frontSystem);
    // The link is let go of after a drop: its entry goes, written or not.
    QVERIFY(!registry->saveFrontSystem(link, true));
    QVERIFY(!registry->contains(link));
}

// A front system whose file cannot be written at logout is kept aside, not
// lost: the next login to its system gets it back, and the next save (or
// the registry's end) writes it once the folder takes it.
void tst_FrontSystemsRegistry::unwrittenFrontSystemIsKeptAndWrittenLater()
{
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    const COXTDevice *device = addServerDevice(system.get(), 1);
    CFrontSystemsRegistry *registry = CFrontSystemsRegistry::instance();
    const QUuid link = QUuid::createUuid();
    registry->loadFrontSystem(link, system.get())->frontDevice(device->objectGuid())->graphicsState()->setDeviceZValue(7.0);
    const QString folder = QDir(m_appData.path()).filePath(QStringLiteral("R-7092/FrontSystems"));
    writeFile(folder, "in the way");
    QVERIFY(!registry->saveFrontSystem(link, true));
    QVERIFY(!registry->contains(link));
    // The entry is gone but its front system is not: it moved to the unsaved ones, counted here.
    QCOMPARE(registry->unsavedCount(), 1);

    // Logged in again: the placement made before is there.
    const QUuid again = QUuid::createUuid();
    // The link is new and no file could be written, so 7.0 can only come from the front system
    // kept aside. It is found by its server system, not by its old link.
    COXTFrontSystem *back = registry->loadFrontSystem(again, system.get());
    QCOMPARE(back->frontDevice(device->objectGuid())->graphicsState()->deviceZValue(), 7.0);
    // Handed back to an entry, it is no longer counted as unsaved, so it has one owner at a time.
    QCOMPARE(registry->unsavedCount(), 0);
    QVERIFY(!registry->saveFrontSystem(again, true));
    QCOMPARE(registry->unsavedCount(), 1);

    // The folder is usable again: another connection's save writes it too.
    QVERIFY(QFile::remove(folder));
    std::unique_ptr<COXTSystem> other(COXTSystem::createDefault());
    const QUuid otherLink = QUuid::createUuid();
    registry->loadFrontSystem(otherLink, other.get());
    // Saving the other system succeeds and also retries the one kept aside, although that one has
    // no link any more.
    QVERIFY(registry->saveFrontSystem(otherLink, false));
    QCOMPARE(registry->unsavedCount(), 0);
    std::unique_ptr<COXTFrontSystem> stored(CFrontSystemsRegistry::readFrontSystemFile(system->objectGuid()));
    QVERIFY(stored->frontDevice(device->objectGuid()));
    QCOMPARE(stored->frontDevice(device->objectGuid())->graphicsState()->deviceZValue(), 7.0);

    // Kept aside at the program's end: written on the way out.
    const QUuid last = QUuid::createUuid();
    registry->loadFrontSystem(last, system.get())->frontDevice(device->objectGuid())->graphicsState()->setDeviceZValue(8.0);
    // By now FrontSystems is a real folder with files in it, so it has to be removed before a
    // plain file can take its name.
    QVERIFY(QDir(folder).removeRecursively());
    writeFile(folder, "in the way");
    QVERIFY(!registry->saveFrontSystem(last, true));
    QVERIFY(QFile::remove(folder));
    // The obstacle is removed just before, since this is the last chance to write. Destroying
    // writes what was kept aside, while plain entries are freed unwritten.
    CFrontSystemsRegistry::destroy();
    stored.reset(CFrontSystemsRegistry::readFrontSystemFile(system->objectGuid()));
    QVERIFY(stored->frontDevice(device->objectGuid()));
    QCOMPARE(stored->frontDevice(device->objectGuid())->graphicsState()->deviceZValue(), 8.0);
}

void tst_FrontSystemsRegistry::saveReplacesFileWhole()
{
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    const QUuid link = QUuid::createUuid();
    const QString path = systemFile(system->objectGuid());
    // Much longer than the document that replaces it. A write over the old bytes that did not cut
    // the file would leave a tail of x behind. The load below also meets this content and falls
    // back to a fresh front system.
    writeFile(path, QByteArray(200000, 'x'));
    CFrontSystemsRegistry *registry = CFrontSystemsRegistry::instance();
    COXTFrontSystem *frontSystem = registry->loadFrontSystem(link, system.get());
    QVERIFY(registry->saveFrontSystem(link, false));
    const QByteArray written = readFile(path);
    // The whole document can be compared byte for byte because the system has no devices, so there
    // is no record to leave out.
    QCOMPARE(written, objectToJson(frontSystem));
}

// A dropped link's front system leaves the entries at once; the GUI thread
// only hears later that its file was written, whole, and it reads back.
void tst_FrontSystemsRegistry::droppedLinkIsWrittenLaterWhole()
{
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    QList<QUuid> devices;
    // The types run through 1, 2, 3, 4 and start again: device 0 has type 1, device 3 has type 4
    // and device 4 has type 1.
    for (int i = 0; i < 300; ++i)
        devices << addServerDevice(system.get(), 1 + i % 4)->objectGuid();
    const QUuid link = QUuid::createUuid();
    CFrontSystemsRegistry *registry = CFrontSystemsRegistry::instance();
    COXTFrontSystem *frontSystem = registry->loadFrontSystem(link, system.get());
    // The values run from 0.5 to 299.5, one for each device, so swapped records would show. Each
    // record now holds a set value, so none is left out and the file can equal the full document.
    for (int i = 0; i < devices.size(); ++i)
        frontSystem->frontDevice(devices.at(i))->graphicsState()->setDeviceZValue(i + 0.5);
    // Taken while the link still owns the front system. After the drop the pointer must not be
    // used.
    const QByteArray expected = objectToJson(frontSystem);
    const QString path = systemFile(system->objectGuid());
    writeFile(path, QByteArray(500000, 'x'));

    dropLink(link);
    QVERIFY(!registry->contains(link));
    // Settled only by the GUI thread, at a later turn of its loop.
    QCOMPARE(registry->writesInProgress(), 1);
    OXT_TRY_COMPARE_WITH_TIMEOUT(registry->writesInProgress(), 0, OXTTest::kHangMs);
    QCOMPARE(registry->unsavedCount(), 0);
    // Equal to the last byte, so neither the old content nor a part of the new document can be on
    // disk.
    QCOMPARE(readFile(path), expected);
    std::unique_ptr<COXTFrontSystem> read(CFrontSystemsRegistry::readFrontSystemFile(system->objectGuid()));
    QCOMPARE(read->frontDeviceHolder()->devices().size(), devices.size());
    for (int i = 0; i < devices.size(); ++i)
        QCOMPARE(read->frontDevice(devices.at(i))->graphicsState()->deviceZValue(), i + 0.5);
}

// Two links to one server system dropped one after the other: the file holds
// the one dropped last.
void tst_FrontSystemsRegistry::laterDropOfTheSameSystemWins()
{
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    QList<QUuid> devices;
    for (int i = 0; i < 300; ++i)
        devices << addServerDevice(system.get(), 1)->objectGuid();
    CFrontSystemsRegistry *registry = CFrontSystemsRegistry::instance();
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    // No file exists yet, so the two loads give two independent front systems for one server
    // system, told apart by their values 1.0 and 2.0.
    for (const QUuid &link : {first, second}) {
        COXTFrontSystem *frontSystem = registry->loadFrontSystem(link, system.get());
        for (const QUuid &device : qAsConst(devices))
            frontSystem->frontDevice(device)->graphicsState()->setDeviceZValue(link == first ? 1.0 : 2.0);
    }
    dropLink(first);
    dropLink(second);
    // The event loop has not turned since the drops, so both writes still count, however far they
    // have got.
    QCOMPARE(registry->writesInProgress(), 2);
    // A login meanwhile reads what the last drop left.
    const QUuid again = QUuid::createUuid();
    // Loading a system has to finish its writes first. Reading right away could find no file, or
    // the one from the first drop.
    COXTFrontSystem *back = registry->loadFrontSystem(again, system.get());
    // Settled by the load itself, since the test never turned the event loop.
    QCOMPARE(registry->writesInProgress(), 0);
    for (const QUuid &device : qAsConst(devices))
        QCOMPARE(back->frontDevice(device)->graphicsState()->deviceZValue(), 2.0);
}

void tst_FrontSystemsRegistry::closeWaitsForTheWrite_data()
{
    QTest::addColumn<bool>("dropped");
    QTest::newRow("a dropped link's") << true;
    QTest::newRow("a kept link's copy") << false;
}

// Both kinds of write must survive an immediate end of the registry, with no turn of the event
// loop in between.
void tst_FrontSystemsRegistry::closeWaitsForTheWrite()
{
    QFETCH(bool, dropped);
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    const COXTDevice *device = addServerDevice(system.get(), 1);
    const QUuid link = QUuid::createUuid();
    CFrontSystemsRegistry::instance()
        ->loadFrontSystem(link, system.get())
        ->frontDevice(device->objectGuid())
        ->graphicsState()
        ->setDeviceZValue(3.0);
    if (dropped)
        dropLink(link);
    else
        QVERIFY(CFrontSystemsRegistry::instance()->saveFrontSystemLater(link));
    // Plain entries are not written on destruction, so for the kept link the value 3.0 can only
    // reach the disk through the copy already asked for. Destroying must wait for it.
    CFrontSystemsRegistry::destroy();
    // A static call that reads the file directly, so no registry is needed at this point.
    std::unique_ptr<COXTFrontSystem> stored(CFrontSystemsRegistry::readFrontSystemFile(system->objectGuid()));
    QVERIFY(stored->frontDevice(device->objectGuid()));
    QCOMPARE(stored->frontDevice(device->objectGuid())->graphicsState()->deviceZValue(), 3.0);
}

// A dropped link whose file cannot be written is kept aside once the GUI
// thread hears of it, and the next login gets it back.
void tst_FrontSystemsRegistry::droppedLinkNotWrittenIsKept()
{
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    const COXTDevice *device = addServerDevice(system.get(), 1);
    CFrontSystemsRegistry *registry = CFrontSystemsRegistry::instance();
    const QUuid link = QUuid::createUuid();
    // Set before the folder is blocked and the link dropped. The value 5.0 marks this front system
    // when it comes back.
    registry->loadFrontSystem(link, system.get())->frontDevice(device->objectGuid())->graphicsState()->setDeviceZValue(5.0);
    writeFile(QDir(m_appData.path()).filePath(QStringLiteral("R-7092/FrontSystems")), "in the way");
    dropLink(link);
    OXT_TRY_COMPARE_WITH_TIMEOUT(registry->writesInProgress(), 0, OXTTest::kHangMs);
    // A background write that fails ends like a failed save at once: no entry, but one front
    // system kept aside.
    QCOMPARE(registry->unsavedCount(), 1);
    // A different link gets it back, because the server system is the same. The unsaved count
    // falls to 0 with it.
    COXTFrontSystem *back = registry->loadFrontSystem(QUuid::createUuid(), system.get());
    QCOMPARE(back->frontDevice(device->objectGuid())->graphicsState()->deviceZValue(), 5.0);
    QCOMPARE(registry->unsavedCount(), 0);
}

// The save of a link that stays: what the front system was when asked is
// on disk, in the very bytes the synchronous save writes, however the front
// system changed after.
void tst_FrontSystemsRegistry::keptLinkIsCopiedThenWrittenWhole()
{
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    QList<QUuid> devices;
    for (int i = 0; i < 300; ++i)
        devices << addServerDevice(system.get(), 1 + i % 4)->objectGuid();
    const QUuid link = QUuid::createUuid();
    CFrontSystemsRegistry *registry = CFrontSystemsRegistry::instance();
    COXTFrontSystem *frontSystem = registry->loadFrontSystem(link, system.get());
    // The zoom belongs to the front system and not to a record, so the copy has to take in the top
    // level as well.
    frontSystem->setZoomCoordinateGraphics(3);
    for (int i = 0; i < devices.size(); ++i) {
        COXTFrontDevice *frontDevice = frontSystem->frontDevice(devices.at(i));
        COXTBaseFrontGraphicsState *state = frontDevice->graphicsState();
        // A quarter is added so that each record holds a set value and stays in the file; the
        // later -1.0 cannot be confused with any of them.
        state->setDeviceZValue(i + 0.25);
        state->setShowChannelsRow(i % 3 == 0);
        // Charts with curves: objects only their chart state refers to.
        if (i % 10 == 0) {
            // Reached for devices 0, 10, 20 and so on up to 290, 30 in all. The check after
            // reading uses the same condition.
            COXTFrontDisplayArchiveChartStateHolder *charts = frontDevice->displayArchiveChartStateHolder();
            QVERIFY(charts && !charts->displayChartStates().isEmpty());
            auto *curve = new COXTFrontDisplayChannelState;
            curve->setTitle(QStringLiteral("Pressure %1").arg(i));
            curve->setLineThickness(quint8(1 + i % 5));
            charts->displayChartStates().first()->addDisplayChannelState(curve);
            // The second number follows i % 3: device 0 gets (2, 1), device 10 gets (2, 2) and
            // device 20 gets (2, 3).
            charts->setChartsTableSize(QPoint(2, 1 + i % 3));
        }
    }
    // The reference is taken before the save is asked for, as the front system is changed straight
    // afterwards.
    const QByteArray expected = objectToJson(frontSystem);
    const QString path = systemFile(system->objectGuid());
    writeFile(path, QByteArray(500000, 'x'));

    // True means that the save was accepted, not that the file is written.
    // keptLinkNotWrittenStaysInTheRegistry() gets true even where the write fails.
    QVERIFY(registry->saveFrontSystemLater(link));
    QCOMPARE(registry->frontSystem(link), frontSystem);
    QCOMPARE(registry->writesInProgress(), 1);
    // Changed at once, while the copy may still be on its way.
    for (const QUuid &device : qAsConst(devices))
        frontSystem->frontDevice(device)->graphicsState()->setDeviceZValue(-1.0);
    // The file must still show 3. A save that read the live front system while writing could pick
    // up the 9.
    frontSystem->setZoomCoordinateGraphics(9);
    OXT_TRY_COMPARE_WITH_TIMEOUT(registry->writesInProgress(), 0, OXTTest::kHangMs);
    QCOMPARE(registry->unsavedCount(), 0);
    // The same bytes as before the changes, so the copy kept the objects, their order and their
    // GUIDs.
    QCOMPARE(readFile(path), expected);
    std::unique_ptr<COXTFrontSystem> read(CFrontSystemsRegistry::readFrontSystemFile(system->objectGuid()));
    QCOMPARE(read->zoomCoordinateGraphics(), quint8(3));
    QCOMPARE(read->frontDeviceHolder()->devices().size(), devices.size());
    for (int i = 0; i < devices.size(); ++i) {
        const COXTFrontDevice *frontDevice = read->frontDevice(devices.at(i));
        QCOMPARE(frontDevice->graphicsState()->deviceZValue(), i + 0.25);
        const COXTFrontDisplayChartState *chart =
            frontDevice->displayArchiveChartStateHolder()->displayChartStates().first();
        const COXTFrontDisplayChannelState *curve = chart->displayChannelState(QStringLiteral("Pressure %1").arg(i));
        // The curve must be present for the multiples of ten and absent elsewhere, so a copy that
        // mixed up its records would fail in one direction or the other.
        QCOMPARE(curve != nullptr, i % 10 == 0);
        if (curve)
            QCOMPARE(curve->lineThickness(), quint8(1 + i % 5));
    }
    // With no entry under the link there is nothing to copy, and the call says so at once.
    QVERIFY(!registry->saveFrontSystemLater(QUuid::createUuid()));
}

// Saves and drops of one server system in a row: the file holds the last
// asked for, whichever kind each was.
void tst_FrontSystemsRegistry::laterSaveNeverLosesToAnEarlierWrite()
{
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    QList<QUuid> devices;
    for (int i = 0; i < 300; ++i)
        devices << addServerDevice(system.get(), 1)->objectGuid();
    CFrontSystemsRegistry *registry = CFrontSystemsRegistry::instance();
    const QUuid kept = QUuid::createUuid();
    const QUuid dropped = QUuid::createUuid();
    // Two separate front systems for one server system, and so one file that both write to.
    COXTFrontSystem *keptSystem = registry->loadFrontSystem(kept, system.get());
    COXTFrontSystem *droppedSystem = registry->loadFrontSystem(dropped, system.get());
    // Gives all records one value, so that a single number tells which save a file came from.
    const auto setAll = [&devices](COXTFrontSystem *frontSystem, double z) {
        for (const QUuid &device : qAsConst(devices))
            frontSystem->frontDevice(device)->graphicsState()->setDeviceZValue(z);
    };
    setAll(keptSystem, 1.0);
    // The copy is taken with 1.0. The change to 3.0 further down must not alter it, even if it is
    // still being written then.
    QVERIFY(registry->saveFrontSystemLater(kept));
    setAll(droppedSystem, 2.0);
    dropLink(dropped);
    setAll(keptSystem, 3.0);
    QVERIFY(registry->saveFrontSystemLater(kept));
    // Each request counts on its own: copy, drop and copy again make three, though they share one
    // file. They have to reach it in the order asked, or 1.0 or 2.0 would remain.
    QCOMPARE(registry->writesInProgress(), 3);
    // A login meanwhile reads what the last write left.
    COXTFrontSystem *back = registry->loadFrontSystem(QUuid::createUuid(), system.get());
    // The load waited for all three writes, not just for the latest one.
    QCOMPARE(registry->writesInProgress(), 0);
    for (const QUuid &device : qAsConst(devices))
        QCOMPARE(back->frontDevice(device)->graphicsState()->deviceZValue(), 3.0);
}

// A copy whose file cannot be written is only logged: its front system is
// still the link's, and its next save writes it once the folder takes it.
void tst_FrontSystemsRegistry::keptLinkNotWrittenStaysInTheRegistry()
{
    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    const COXTDevice *device = addServerDevice(system.get(), 1);
    CFrontSystemsRegistry *registry = CFrontSystemsRegistry::instance();
    const QUuid link = QUuid::createUuid();
    COXTFrontSystem *frontSystem = registry->loadFrontSystem(link, system.get());
    frontSystem->frontDevice(device->objectGuid())->graphicsState()->setDeviceZValue(6.0);
    const QString folder = QDir(m_appData.path()).filePath(QStringLiteral("R-7092/FrontSystems"));
    writeFile(folder, "in the way");
    // Accepted although the folder cannot be made. The failure shows up later, when the write
    // runs.
    QVERIFY(registry->saveFrontSystemLater(link));
    OXT_TRY_COMPARE_WITH_TIMEOUT(registry->writesInProgress(), 0, OXTTest::kHangMs);
    // Unlike a dropped link's, this front system is not kept aside, because the entry still holds
    // it. Keeping both would give one server system two competing versions.
    QCOMPARE(registry->unsavedCount(), 0);
    QCOMPARE(registry->frontSystem(link), frontSystem);

    QVERIFY(QFile::remove(folder));
    // The unchanged front system is saved once more, so the earlier failure has not cost it the
    // value 6.0.
    QVERIFY(registry->saveFrontSystemLater(link));
    // Blocks until the writes are done, without turning the event loop as the timed wait above
    // does.
    registry->waitForWrites();
    std::unique_ptr<COXTFrontSystem> stored(CFrontSystemsRegistry::readFrontSystemFile(system->objectGuid()));
    QCOMPARE(stored->frontDevice(device->objectGuid())->graphicsState()->deviceZValue(), 6.0);
}

// Supplies a main() with an application object but no GUI, so the tests run without a display. The
// generated file included next is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_FrontSystemsRegistry)
#include "tst_frontsystemsregistry.moc"
