/*
 * Sends the dispatcher the requests a client makes about devices (add, delete, switch
 * interviewing, run a kernel, change channel settings, list serial ports) and checks what follows.
 * In most tests the editor client sends, the viewer client shows what is passed on to others, and
 * spies on CKernelManager show which work was ordered, while the shared storage and the database
 * file are read directly. Each test row has its own CDeviceTestBed, but the kernel manager,
 * database manager and pending archive store are singletons, so tests have to undo what they
 * change there. The last two tests take a simulated instrument all the way from the add request to
 * stored archive days, first inside this process and then through the real service program.
 */
#include "eventwait.h"
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtSerialPort/QSerialPortInfo>
#include <QtTest>

#include <algorithm>

#include "dbfixtures.h"
#include "hangbound.h"
#include "serviceprocess.h"
#include "devicetestbed.h"

#include "archive/dbmanager.h"
#include "archive/kvt80archivedata.h"
#include "host/kernelmanager.h"
#include "archive/pendingarchivestorage.h"
#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "model/channel.h"
#include "model/channelsettings.h"
#include "model/devicecandidate.h"
#include "model/messagefactory.h"
#include "model/objectregistry.h"

using namespace OXTCore;
using namespace OXTServer;
using namespace OXTTest;

namespace {

// Upper bounds against a hang, not expected durations. kPollingWaitMs is for results that need the
// instrument to be interviewed first; at present both have the same value.
constexpr int kWaitMs = kHangMs;
constexpr int kPollingWaitMs = kHangMs;

// Covers the operations these tests send. The viewer has none of them, so what it receives shows
// that notices do not depend on the right to edit.
const QList<int> kEditorRights{OperationAddDevice,
                               OperationChangeDeviceInterviewState,
                               OperationEditDeviceParameters,
                               OperationDeleteDevice,
                               OperationChangeDeviceChannelsSettings,
                               OperationCallBrigade};

// Returns null when no candidate has the address. The tests use the result unchecked, so they
// announce the address to the dispatcher first.
COXTKVT80DeviceCandidate *candidateAt(quint32 address)
{
    for (COXTKVT80DeviceCandidate *candidate : CDeviceTestBed::system()->deviceHolder()->kvt80DeviceCandidates()) {
        if (candidate->newAddress() == address)
            return candidate;
    }
    return nullptr;
}

// Channel days of the device in the archive store's file.
int storedChannelDays(const QString &databasePath, const QUuid &deviceGuid)
{
    const QVector<QVariantList> rows = CDbFile(databasePath).rows(
        QStringLiteral("SELECT COUNT(*) FROM T_CHANNEL C JOIN T_DEVICE D ON D.F_ID = C.F_ID_DEVICE WHERE D.F_GUID = ?"),
        {deviceGuid.toString()});
    // COUNT gives one row even for a device the database does not know, and that row holds 0. The
    // -1 is for a query that returned no row, so it cannot be taken for an empty archive, and
    // waits for at least one day go on.
    return rows.isEmpty() ? -1 : rows.first().first().toInt();
}

// The sectors that hold a byte of a record the instrument wrote.
QSet<quint32> sectorsOfRecords(const OXTSim::CSimModel14 &sim)
{
    QSet<quint32> sectors;
    for (const OXTSim::CSimModel14::SWritten &written : sim.writtenRecords()) {
        // Offset of the record's last byte, counted from the start of its first sector. If a
        // sector had 4096 bytes, a record of 200 bytes at offset 4000 would end at 4199, and 4199
        // / 4096 = 1 adds the next sector. One that ends at 4095 adds none, which is what the -1
        // is for.
        const int end = written.offset + written.record.size() - 1;
        for (quint32 s = written.sector; s <= written.sector + quint32(end / OXTSim::CSimModel14::SectorSize); ++s)
            sectors.insert(s % sim.sectorsCount());
    }
    return sectors;
}

// The last map of read sectors the client was told of holds all of them.
bool reportedRead(const CClientConversation *client, const QSet<quint32> &sectors)
{
    TKVT80ReadedSectors map;
    bool told = false;
    for (const COXTChangeInfo *change : receivedChanges(client)) {
        if (change->declaringClassId() == COXTKVT80BaseArchiveState::ClassID
            && change->offset() == COXTKVT80BaseArchiveState::ReadedSectorsMapPropertyId) {
            // Each change brings a whole map, so a later one replaces the earlier instead of being
            // merged with it.
            map = change->value().value<TKVT80ReadedSectors>();
            told = true;
        }
    }
    // A range runs from x to y with both ends included: a map of (0, 3) and (8, 9) holds sector 8
    // but not 5. Without "told" an empty set of sectors would count as read before any map had
    // arrived.
    return told && std::all_of(sectors.cbegin(), sectors.cend(), [&map](quint32 sector) {
        return std::any_of(map.cbegin(), map.cend(), [sector](const QPoint &range) {
            return quint32(range.x()) <= sector && sector <= quint32(range.y());
        });
    });
}

} // namespace

class tst_DeviceRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addDevice_data();
    void addDevice();
    void addedDeviceClaimsCandidates();
    void deleteDevices();
    void deleteKeepsSharedAddressInUse();
    void deletedDeviceKeepsItsUnsavedArchive();
    void setInterview_data();
    void setInterview();
    void runKernel_data();
    void runKernel();
    void channelSettingsModel7();
    void channelSettingsWithoutSettings_data();
    void channelSettingsWithoutSettings();
    void comPorts();
    void simulatedModel14IsPolledAndArchived();
    void serviceProgramPollsAndArchivesAnAddedInstrument();

private:
    // One folder for the whole run, unlike the pointers below, which init() renews for each test
    // row.
    QTemporaryDir m_dataDir;
    CDeviceTestBed *m_bed = nullptr;
    CClientConversation *m_editor = nullptr;
    CClientConversation *m_viewer = nullptr;
    // Record what the kernel manager is asked to do from the end of init() on. m_mainAdded also
    // tells cleanup() which interviewers to remove.
    QSignalSpy *m_mainAdded = nullptr;
    QSignalSpy *m_mainRemoved = nullptr;
    QSignalSpy *m_performed = nullptr;
};

void tst_DeviceRequests::initTestCase()
{
    // Set before the first test bed starts, so that whatever looks the variable up finds the
    // temporary folder.
    qputenv("OXT_DATA_DIR", m_dataDir.path().toUtf8());
}

void tst_DeviceRequests::init()
{
    m_bed = new CDeviceTestBed;
    // A GUID that belongs to no subdivision of the project. The outsider has the same rights as
    // the editor, so a refusal can only come from where the account belongs.
    const QUuid nowhere = QUuid::createUuid();
    QVERIFY(m_bed->start({makeRightsAccount(QStringLiteral("editor"), kEditorRights),
                          makeRightsAccount(QStringLiteral("viewer"), {OperationBrowseTrends}),
                          makeRightsAccount(QStringLiteral("outsider"), kEditorRights, nowhere)}));
    m_editor = m_bed->login(QStringLiteral("editor"));
    m_viewer = m_bed->login(QStringLiteral("viewer"));
    QVERIFY(m_editor && m_viewer);
    // The spies are made after the start and the logins, so the counts in the tests begin at zero.
    CKernelManager *kernels = CKernelManager::instance();
    m_mainAdded = new QSignalSpy(kernels, &CKernelManager::signalAddDeviceMainInterviewer);
    m_mainRemoved = new QSignalSpy(kernels, &CKernelManager::signalRemoveDeviceMainInterviewer);
    m_performed = new QSignalSpy(kernels, &CKernelManager::signalPerformKernel);
}

void tst_DeviceRequests::cleanup()
{
    // The kernel manager outlives the test bed, and an interviewer left in it would go on into the
    // next test. The GUIDs come from the spy, so this has to run before the spy is deleted.
    for (const QList<QVariant> &added : qAsConst(*m_mainAdded))
        CKernelManager::instance()->slotRemoveDeviceMainInterviewer(added.first().toUuid());
    delete m_mainAdded;
    delete m_mainRemoved;
    delete m_performed;
    m_mainAdded = m_mainRemoved = m_performed = nullptr;
    delete m_bed;
    m_bed = nullptr;
}

// The rows with "added" false must leave no trace at all; those with true also differ in whether
// interviewing starts.
void tst_DeviceRequests::addDevice_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("added");
    QTest::newRow("active model 14") << "active" << true;
    QTest::newRow("inactive model 7") << "inactive" << true;
    QTest::newRow("null subdivision") << "nullSubdivision" << false;
    QTest::newRow("duplicate GUID") << "duplicate" << false;
    QTest::newRow("outside the sender's subdivision") << "outsider" << false;
}

void tst_DeviceRequests::addDevice()
{
    QFETCH(QString, kind);
    QFETCH(bool, added);
    const QUuid top = CDeviceTestBed::topSubdivision()->objectGuid();
    CClientConversation *sender = m_editor;
    if (kind == QLatin1String("outsider")) {
        sender = m_bed->login(QStringLiteral("outsider"));
        QVERIFY(sender);
    }
    COXTDevice *live = nullptr;
    COXTDevice *device = nullptr;
    if (kind == QLatin1String("active") || kind == QLatin1String("outsider")) {
        device = newDevice(DeviceTypeKvt80Model14, top, true, 30000);
    } else if (kind == QLatin1String("inactive")) {
        device = newDevice(DeviceTypeKvt80Model7, top);
    } else if (kind == QLatin1String("nullSubdivision")) {
        device = newDevice(DeviceTypeKvt80Model14, QUuid(), true);
    } else {
        // The live device is a model 14 and the request brings a model 7 under the same GUID, so a
        // replacement would be noticed.
        live = CDeviceTestBed::addKvt80Device(DeviceTypeKvt80Model14, top, 5);
        device = newDevice(DeviceTypeKvt80Model7, top);
        device->setObjectGuid(live->objectGuid());
    }
    const QUuid deviceGuid = device->objectGuid();
    QSignalSpy dbAdded(CDBManager::instance(), &CDBManager::signalAddDevice);
    // Taken after the live device of the duplicate row is in place, so only what the request
    // itself adds can change the count.
    const int statesBefore = CServerSharedDataStorage::instance()->archiveStateHolder()->count();
    sender->send(createAddDeviceMessage(device));
    if (added) {
        OXT_TRY_COMPARE_WITH_TIMEOUT(m_viewer->countOf(7), 1, kWaitMs);
    } else {
        // A refused request has no answer to wait for. The test gives it time and then checks each
        // place where an accepted one would show: the notice, the database, the interviewer and
        // the archive states.
        QTest::qWait(kQuietMs);
        QCOMPARE(m_viewer->countOf(7), 0);
        QCOMPARE(dbAdded.count(), 0);
        QVERIFY(m_mainAdded->isEmpty());
        QCOMPARE(CServerSharedDataStorage::instance()->archiveStateHolder()->count(), statesBefore);
        // Compares pointers: the very object that was there before must still be the one found
        // under the GUID.
        if (live)
            QCOMPARE(CDeviceTestBed::system()->device(deviceGuid), live);
        else
            QVERIFY(!CDeviceTestBed::system()->device(deviceGuid));
        return;
    }
    const COXTDevice *stored = CDeviceTestBed::system()->device(deviceGuid);
    QVERIFY(stored);
    QCOMPARE(dbAdded.count(), 1);
    QCOMPARE(dbAdded.first(), (QVariantList{CDeviceTestBed::system()->objectGuid(), deviceGuid}));
    // The storage keeps the archive state under the device's archiveStateGuid. It must have the
    // same object GUID as the state the device carries, and its class must fit the device type.
    const COXTBaseArchiveState *full =
        CServerSharedDataStorage::instance()->archiveStateHolder()->archiveState(stored->archiveStateGuid());
    QVERIFY(full);
    QCOMPARE(full->objectGuid(), stored->archiveState()->objectGuid());
    if (kind == QLatin1String("active")) {
        QVERIFY(objectCast<COXTKVT80Model14ArchiveState>(full));
        QCOMPARE(m_mainAdded->count(), 1);
        // The signal carries the device and its interview period, here the 30000 given to
        // newDevice(). An inactive device gets its archive state and database entry but no
        // interviewer.
        QCOMPARE(m_mainAdded->first(), (QVariantList{deviceGuid, 30000}));
    } else {
        QVERIFY(objectCast<COXTKVT80Model7ArchiveState>(full));
        QVERIFY(m_mainAdded->isEmpty());
    }
    // The sender gets the bare code too.
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_editor->countOf(7), 1, kWaitMs);
}

void tst_DeviceRequests::addedDeviceClaimsCandidates()
{
    // Announces an instrument at address 21. No device has that address yet, so the candidate
    // starts out unused.
    m_bed->dispatcher->slotKvt80TcpInteractionManagerInteractionIdentifyed(QUuid::createUuid(), 21, 1);
    QVERIFY(!candidateAt(21)->usingFlag());
    // The device is left inactive, so the candidate is claimed by the address alone and not by an
    // interview.
    COXTDevice *device = newDevice(DeviceTypeKvt80Model14, CDeviceTestBed::topSubdivision()->objectGuid());
    auto *connection = new COXTKVT80TcpConnectionInfo;
    connection->afterDeserialize();
    connection->setNetAddress(21);
    device->setConnectionInfo(connection);
    m_editor->send(createAddDeviceMessage(device));
    OXT_TRY_VERIFY_WITH_TIMEOUT(candidateAt(21)->usingFlag(), kWaitMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(countChanges(m_viewer, 73, 40), 1, kWaitMs);
}

// The same device twice: the second is skipped. The full state goes with its
// clusters, and the unsaved data is handed to the database.
void tst_DeviceRequests::deleteDevices()
{
    COXTDevice *device =
        CDeviceTestBed::addKvt80Device(DeviceTypeKvt80Model14, CDeviceTestBed::topSubdivision()->objectGuid(), 5);
    const QUuid deviceGuid = device->objectGuid();
    auto *full = new COXTKVT80Model14ArchiveState;
    auto *cluster = new COXTKVT80Model14ArchiveCluster;
    cluster->setBaseSectorIndex(16);
    full->addArchiveCluster(cluster);
    // The GUIDs are copied now because the objects themselves are gone by the time they are looked
    // up.
    const QUuid clusterGuid = cluster->objectGuid();
    const QUuid fullGuid = full->objectGuid();
    QList<COXTBaseArchiveData *> handedOver;
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        CServerSharedDataStorage::instance()->archiveStateHolder()->insertArchiveState(device->archiveStateGuid(), full);
        COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
        COXTKVT80PendingArchiveStorage::SSinks sinks = store->sinks();
        // Catches what would go to the database. The test then owns the caught data and frees it
        // with qDeleteAll() below.
        sinks.toDatabase = [&handedOver](COXTBaseArchiveData *data) { handedOver.append(data); };
        sinks.exportActive = [] { return false; };
        store->setSinks(sinks);
        // Called for their effect: each leaves an entry for the device in the store, and the
        // delete request has to clear both, even though exportActive reports that no export is
        // running.
        store->pendingDatabaseData(deviceGuid);
        store->pendingExportData(deviceGuid);
    }
    QSignalSpy trendRemoved(CKernelManager::instance(), &CKernelManager::signalRemoveDeviceTrendInterviewer);
    // The third GUID belongs to no device. It must neither stop the request nor appear in the
    // notice, which names the deleted device once.
    m_editor->send(createDeleteDeviceMessage({deviceGuid, deviceGuid, QUuid::createUuid()}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_viewer->countOf(9), 1, kWaitMs);
    QCOMPARE(m_viewer->first(9)->parameters(), (QVariantList{deviceGuid}));
    QVERIFY(!CDeviceTestBed::system()->device(deviceGuid));
    // The registry finds objects by GUID, so null means that the device, the archive state and its
    // cluster are no longer registered.
    QVERIFY(!CObjectRegistry::instance()->object(deviceGuid));
    QVERIFY(!CObjectRegistry::instance()->object(clusterGuid));
    QVERIFY(!CObjectRegistry::instance()->object(fullGuid));
    QCOMPARE(CServerSharedDataStorage::instance()->archiveStateHolder()->count(), 0);
    QCOMPARE(m_mainRemoved->count(), 1);
    QCOMPARE(trendRemoved.count(), 1);
    QCOMPARE(handedOver.size(), 1);
    QCOMPARE(handedOver.first()->deviceGuid(), deviceGuid);
    qDeleteAll(handedOver);
    COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
    QVERIFY(!store->pendingForDatabase().contains(deviceGuid) && !store->pendingForExport().contains(deviceGuid));
    // The store is a singleton and the sink above refers to a list local to this test, so the
    // default sinks have to be back before the test returns.
    store->setSinks(COXTKVT80PendingArchiveStorage::defaultSinks());
}

// A device deleted before any of its archive was stored has no row in the
// database yet: the day read from it, handed over as it goes, is still stored,
// under rows made for it in the project it left.
void tst_DeviceRequests::deletedDeviceKeepsItsUnsavedArchive()
{
    CDBManager *db = CDBManager::instance();
    // The project needs its row first, since the rows made for the deleted device are to hang
    // below it. waitIdle() lets the database finish before anything is read from its file.
    db->slotCreateDBAndAddProject(CDeviceTestBed::system()->objectGuid(), QStringLiteral("Project"));
    QVERIFY(waitIdle(db));
    COXTDevice *device =
        CDeviceTestBed::addKvt80Device(DeviceTypeKvt80Model14, CDeviceTestBed::topSubdivision()->objectGuid(), 5);
    const QUuid deviceGuid = device->objectGuid();
    // Shows that nothing is stored beforehand, so the one day found later comes from the deletion.
    QCOMPARE(storedChannelDays(db->databasePath(), deviceGuid), 0);
    {
        // This is the lock of the pending archive store, taken while a day is put in as if it had
        // been read from the instrument.
        QWriteLocker locker(COXTKVT80PendingArchiveStorage::lockIfAlive());
        COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
        store->setSinks(COXTKVT80PendingArchiveStorage::defaultSinks());
        store->pendingDatabaseData(deviceGuid)->addArchiveDataDayItem(eventDay(day0(), {0, 16}));
    }
    m_editor->send(createDeleteDeviceMessage({deviceGuid}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_viewer->countOf(9), 1, kWaitMs);
    QVERIFY(!CDeviceTestBed::system()->device(deviceGuid));
    // Notice 9 says only that the device has left the project. The writing may still be going on,
    // so the file is read once the database is idle.
    QVERIFY(waitIdle(db));
    QCOMPARE(storedChannelDays(db->databasePath(), deviceGuid), 1);
    const QVector<QVariantList> rows = CDbFile(db->databasePath()).rows(
        QStringLiteral("SELECT P.F_GUID FROM T_DEVICE D JOIN T_PROJECT P ON P.F_ID = D.F_PROJECT_ID WHERE D.F_GUID = ?"),
        {deviceGuid.toString()});
    QCOMPARE(rows, (QVector<QVariantList>{{CDeviceTestBed::system()->objectGuid().toString()}}));
}

void tst_DeviceRequests::deleteKeepsSharedAddressInUse()
{
    const QUuid top = CDeviceTestBed::topSubdivision()->objectGuid();
    // Two devices share address 5. Only their GUIDs are kept, because the objects go away with the
    // delete requests.
    const QUuid first = CDeviceTestBed::addKvt80Device(DeviceTypeKvt80Model14, top, 5)->objectGuid();
    const QUuid second = CDeviceTestBed::addKvt80Device(DeviceTypeKvt80Model7, top, 5)->objectGuid();
    m_bed->dispatcher->slotKvt80TcpInteractionManagerInteractionIdentifyed(QUuid::createUuid(), 5, 1);
    // Unlike in addedDeviceClaimsCandidates(), the devices are there before the candidate, so it
    // must be in use from the moment it appears.
    QVERIFY(candidateAt(5)->usingFlag());
    m_editor->send(createDeleteDeviceMessage({first}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_viewer->countOf(9), 1, kWaitMs);
    // The second device still has address 5. Only when it is deleted too may the candidate become
    // free.
    QVERIFY(candidateAt(5)->usingFlag());
    m_editor->send(createDeleteDeviceMessage({second}));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!candidateAt(5)->usingFlag(), kWaitMs);
}

void tst_DeviceRequests::setInterview_data()
{
    QTest::addColumn<bool>("on");
    QTest::newRow("off") << false;
    QTest::newRow("on") << true;
}

void tst_DeviceRequests::setInterview()
{
    QFETCH(bool, on);
    COXTDevice *device =
        CDeviceTestBed::addKvt80Device(DeviceTypeKvt80Model14, CDeviceTestBed::topSubdivision()->objectGuid(), 5);
    COXTBaseInterviewInfo *info = device->interviewInfo();
    // Starts from the opposite state so that the request has something to change. "Available"
    // starts true in both rows: switching off must clear it, switching on must leave it set.
    info->setActive(!on);
    info->setAvailable(true);
    info->setTimeout(45000);
    m_editor->send(createSetDeviceInterviewMessage(device->objectGuid(), on));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_viewer->countOf(8), 1, kWaitMs);
    QCOMPARE(info->active(), on);
    QCOMPARE(info->available(), on);
    if (on) {
        QCOMPARE(m_mainAdded->count(), 1);
        // The interviewer is started with the timeout already stored in the device, as the request
        // itself carries only the GUID and the new state.
        QCOMPARE(m_mainAdded->first(), (QVariantList{device->objectGuid(), 45000}));
    } else {
        QCOMPARE(m_mainRemoved->count(), 1);
    }
}

// The same code with the wrong number of parameters must order nothing, which the last two rows
// mark with kernel type 0.
void tst_DeviceRequests::runKernel_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("parameters");
    QTest::addColumn<int>("kernelType"); // 0: none
    QTest::newRow("code 14") << 14 << 1 << 2;
    QTest::newRow("code 65") << 65 << 1 << 14;
    QTest::newRow("code 14 with two parameters") << 14 << 2 << 0;
    QTest::newRow("code 65 without parameters") << 65 << 0 << 0;
}

void tst_DeviceRequests::runKernel()
{
    QFETCH(int, code);
    QFETCH(int, parameters);
    QFETCH(int, kernelType);
    const QUuid deviceGuid =
        CDeviceTestBed::addKvt80Device(DeviceTypeKvt80Model14, CDeviceTestBed::topSubdivision()->objectGuid(), 5)
            ->objectGuid();
    // The operation is chosen to fit the code, and the editor has the right to both, so a request
    // without effect is due to its parameters and not to a missing right.
    auto *message = new COXTMessage(code, code == 14 ? OperationCallBrigade : OperationDeleteDevice);
    for (int i = 0; i < parameters; ++i)
        message->appendParameter(deviceGuid);
    m_editor->send(message);
    if (!kernelType) {
        QTest::qWait(kQuietMs);
        QVERIFY(m_performed->isEmpty());
        return;
    }
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_performed->count(), 1, kWaitMs);
    // Device, kernel type and an empty list: neither request passes parameters on to the kernel.
    QCOMPARE(m_performed->first(), (QVariantList{deviceGuid, kernelType, QVariantList()}));
}

// Positions 2, 0 and 1; only the channel at position 1 has new settings.
void tst_DeviceRequests::channelSettingsModel7()
{
    COXTDevice *device =
        CDeviceTestBed::addKvt80Device(DeviceTypeKvt80Model7, CDeviceTestBed::topSubdivision()->objectGuid(), 5);
    QList<QUuid> channels;
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        COXTChannelHolder *holder = device->deviceState()->channelHolder();
        // Inserted out of order, with the position added to each number, so that the value alone
        // tells which channel it came from. channels.at(2) is therefore the channel at position 1.
        for (int position : {2, 0, 1}) {
            auto *channel = new COXTKVT80Model7Channel;
            channel->setLimit(100 + position);
            channel->setAlarm(200 + position);
            holder->insertChannel(channel);
            holder->setChannelPosition(position, channel->objectGuid());
            channels.append(channel->objectGuid());
        }
    }
    auto *settings = new COXTKVT80Model7ChannelSettings;
    settings->setChannelGuid(channels.at(2));
    settings->setLimit(11);
    settings->setAlarm(22);
    // Settings of the model 14 class for the model 7 channel at position 2. They must be passed
    // over, which the unchanged 102 and 202 below show.
    auto *otherClass = new COXTKVT80Model14ChannelSettings;
    otherClass->setChannelGuid(channels.at(0));
    m_editor->send(createChangeChannelSettingsMessage(device->objectGuid(), TObjectList{otherClass, settings}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_performed->count(), 1, kWaitMs);
    const QVariantList call = m_performed->first();
    QCOMPARE(call.at(1).toInt(), 4);
    const QVariantList lists = call.at(2).toList();
    QCOMPARE(lists.size(), 2);
    // The lists follow the positions, not the order of insertion, and are complete: limits first,
    // then alarms. Channels without new settings keep their current values, and only position 1
    // changes, to 11 and 22.
    QCOMPARE(lists.at(0).value<QList<int>>(), (QList<int>{100, 11, 102}));
    QCOMPARE(lists.at(1).value<QList<int>>(), (QList<int>{200, 22, 202}));
}

// An empty request still orders the kernel. For model 14 it passes eight lists and for a video
// unit none, so the number of lists depends on the device type.
void tst_DeviceRequests::channelSettingsWithoutSettings_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("lists");
    QTest::newRow("model 14") << int(DeviceTypeKvt80Model14) << 8;
    QTest::newRow("video unit") << int(DeviceTypeVideoreg11) << 0;
}

void tst_DeviceRequests::channelSettingsWithoutSettings()
{
    QFETCH(int, deviceType);
    QFETCH(int, lists);
    COXTDevice *device = newDevice(deviceType, CDeviceTestBed::topSubdivision()->objectGuid());
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        if (deviceType == DeviceTypeKvt80Model14) {
            auto *channel = new COXTKVT80Model14Channel;
            device->deviceState()->channelHolder()->insertChannel(channel);
            device->deviceState()->channelHolder()->setChannelPosition(0, channel->objectGuid());
        }
        CDeviceTestBed::system()->deviceHolder()->insertDevice(device);
    }
    m_editor->send(createChangeChannelSettingsMessage(device->objectGuid(), TObjectList{}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_performed->count(), 1, kWaitMs);
    const QVariantList parameters = m_performed->first().at(2).toList();
    QCOMPARE(parameters.size(), lists);
    // The model 14 does have a channel at position 0, yet it adds nothing to the lists. Model 7
    // differs here: its lists carry the current values of unchanged channels.
    for (const QVariant &list : parameters)
        QCOMPARE(list.toList().size(), 0);
}

// Asked by the viewer, so none of the editing rights is needed. The answer repeats the request's
// GUID, then gives the count and one name per port: two ports make four parameters, and a machine
// without any makes two.
void tst_DeviceRequests::comPorts()
{
    const QUuid request = QUuid::createUuid();
    m_viewer->send(createGetComPortsMessage(request));
    QVERIFY(m_viewer->waitFor(6, kWaitMs));
    const QVariantList parameters = m_viewer->first(6)->parameters();
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    QCOMPARE(parameters.size(), 2 + ports.size());
    QCOMPARE(parameters.at(0).toUuid(), request);
    QCOMPARE(parameters.at(1).toInt(), ports.size());
    for (int i = 0; i < ports.size(); ++i)
        QCOMPARE(parameters.at(2 + i).toString(), ports.at(i).portName());
}

// A manager adds a simulated model 14 on loopback: it is polled on its
// interview period, its values reach the clients, its archive lands in OXTDB.
void tst_DeviceRequests::simulatedModel14IsPolledAndArchived()
{
    CDBManager *db = CDBManager::instance();
    db->slotCreateDBAndAddProject(CDeviceTestBed::system()->objectGuid(), QStringLiteral("Project"));
    QVERIFY(waitIdle(db));
    // Here the days have to reach the database while the device is still in the project, so the
    // store works with its default sinks and a threshold of 1.
    COXTKVT80PendingArchiveStorage::instance()->setSinks(COXTKVT80PendingArchiveStorage::defaultSinks());
    COXTKVT80PendingArchiveStorage::instance()->setDatabaseThreshold(1);

    SSimulatedModel14 simulated;
    QVERIFY(simulated.listen());
    int interviews = 0;
    connect(&simulated.instrument, &OXTSim::CSimInstrument::requestReceived, this, [&interviews](quint8 command) {
        if (command == OXTSim::CSimInstrument::CommandGetSerialNumber)
            ++interviews;
    });
    CKernelManager *kernels = CKernelManager::instance();
    // Lets the kernel manager pass device changes to the clients through this dispatcher. It is
    // set before the device is added, so that the first values are not missed.
    kernels->setDeviceAudience(*m_bed->dispatcher);

    COXTDevice *device = simulated.newPolledDevice(CDeviceTestBed::topSubdivision()->objectGuid());
    const QUuid deviceGuid = device->objectGuid();
    m_editor->send(createAddDeviceMessage(device));

    OXT_TRY_COMPARE_WITH_TIMEOUT(m_viewer->countOf(7), 1, kWaitMs);
    // Current channel values come as change messages to every client.
    OXT_TRY_VERIFY_WITH_TIMEOUT(countChanges(m_viewer, 40, 48) > 0 && countChanges(m_editor, 40, 48) > 0,
                             kPollingWaitMs);
    // Interviewed again on its period: each main interview asks who the instrument is.
    OXT_TRY_VERIFY_WITH_TIMEOUT(interviews >= 3, kPollingWaitMs);
    // Values alone would not prove that the archive was touched: the instrument must also have
    // been asked for sectors.
    QVERIFY(simulated.sim.sectorReads() > 0);
    OXT_TRY_VERIFY_WITH_TIMEOUT(storedChannelDays(db->databasePath(), deviceGuid) >= 1, kPollingWaitMs);

    // Interviewing is switched off and the kernels of the device are waited for while the
    // simulated instrument still exists, since it goes away at the end of this function.
    m_editor->send(createSetDeviceInterviewMessage(deviceGuid, false));
    // A QPointer turns null when its kernel is deleted, so it can be kept from one check to the
    // next.
    QPointer<CBaseKernel> lastKernel;
    OXT_TRY_VERIFY_WITH_TIMEOUT(deviceKernelsOver(kernels, deviceGuid, lastKernel), kPollingWaitMs);
    // The audience is the test bed's dispatcher, which cleanup() destroys, so the kernel manager
    // has to let go of it here, after the last kernel is done.
    kernels->clearDeviceAudience();
    QVERIFY(waitIdle(db));
}

// The same road through the real OXTService program: the device added by a
// manager is polled, its values reach the manager, and the archive read from
// the instrument is stored in OXTDB when the device is deleted.
void tst_DeviceRequests::serviceProgramPollsAndArchivesAnAddedInstrument()
{
    // The service is a process of its own, so the storage and managers of this process say nothing
    // about it. The test sees only the messages to its client and the database file, and prints
    // the service log when the start or the login fails.
    CServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.log()));
    QScopedPointer<CClientConversation> conversation(
        loginToService(service.clientsPort(), CServiceProcess::adminLogin(), CServiceProcess::adminPassword()));
    QVERIFY2(conversation, qPrintable(service.log()));
    CClientConversation &client = *conversation;
    // Message 3 brings the project as its third object. The test needs it for a subdivision that
    // really exists in the service, since an add request with a null one is refused.
    const auto *project = objectCast<COXTSystem>(client.first(3)->object(2));
    QVERIFY(project && project->stuffHolder() && !project->stuffHolder()->subdivisions().isEmpty());
    const QUuid subdivision = project->stuffHolder()->subdivisions().firstKey();

    SSimulatedModel14 simulated;
    QVERIFY(simulated.listen());
    const QSet<quint32> recordSectors = sectorsOfRecords(simulated.sim);
    // With no sectors to look for, reportedRead() would be satisfied by the first map of any
    // content.
    QVERIFY(!recordSectors.isEmpty());
    COXTDevice *device = simulated.newPolledDevice(subdivision);
    const QUuid deviceGuid = device->objectGuid();
    client.send(createAddDeviceMessage(device));
    QVERIFY(client.waitFor(7, kWaitMs));
    OXT_TRY_VERIFY_WITH_TIMEOUT(countChanges(&client, 40, 48) > 0, kPollingWaitMs);
    // Both days' sectors are read and decoded: a read sector is reported once
    // its run's answers are decoded, and a slow machine may need more than one
    // interview for them (an answer late past the kernel's time-out is read
    // again on the next).
    OXT_TRY_VERIFY_WITH_TIMEOUT(reportedRead(&client, recordSectors), kPollingWaitMs);
    // Sent only after the sectors were reported, so that there are decoded days to store when the
    // device goes.
    client.send(createDeleteDeviceMessage({deviceGuid}));
    QVERIFY(client.waitFor(9, kWaitMs));
    const QString database = service.serviceFolder(QStringLiteral("DBData/OXTDB"));
    // The database belongs to the other process and waitIdle() cannot be used on it, so the file
    // is queried until the day appears.
    OXT_TRY_VERIFY_WITH_TIMEOUT(storedChannelDays(database, deviceGuid) >= 1, kPollingWaitMs);
    QCOMPARE(service.stop(), 0);
}

QTEST_GUILESS_MAIN(tst_DeviceRequests)
#include "tst_devicerequests.moc"
