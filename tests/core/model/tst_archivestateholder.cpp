/*
 * Checks that separating moves a device's full archive state into the holder and leaves the device
 * a light copy, and that restoring puts the full one back. The two are linked by the device's
 * archiveStateGuid, the key under which the holder keeps the state. The tests wrap a state in a
 * device and a system, separate, then compare what holder and device have. Separation also drops
 * clusters that are fully read and lie outside a window below the head sector. A project has to be
 * restored before it is written, since light copies carry no clusters or dates.
 */
#include "devicefixture.h"

#include "model/archivestateholder.h"
#include "model/objectregistry.h"

#include <QtTest>

using namespace OXTCore;
using namespace OXTTest;

namespace {

COXTKVT80Model14ArchiveCluster *cluster(quint32 base)
{
    auto *c = new COXTKVT80Model14ArchiveCluster;
    c->setBaseSectorIndex(base);
    return c;
}

// Marks count sectors from first on as read, leaving out skip. The default skip is the largest
// quint32, 4294967295, which no range used here reaches, so nothing is left out.
void markRead(COXTKVT80BaseArchiveState *state, quint32 first, quint32 count, quint32 skip = quint32(-1))
{
    for (quint32 s = first; s < first + count; ++s) {
        if (s != skip)
            state->addReadedSector(s);
    }
}

// Apart from stateOfAnotherModelIsKept, the tests here give types 1 and 4 a model 7 state, 2 and 3
// a model 14 state, and 0, 5 and 6 the plain base state.
COXTDevice *deviceWith(int type, COXTBaseArchiveState *state)
{
    auto *device = new COXTDevice;
    device->setDeviceType(type);
    device->setArchiveState(state);
    return device;
}

COXTSystem *systemWith(const QList<COXTDevice *> &devices)
{
    auto *system = new COXTSystem;
    // Must be set before the loop, which reaches the device holder through the system.
    system->setDeviceHolder(new COXTDeviceHolder);
    for (COXTDevice *device : devices)
        system->deviceHolder()->insertDevice(device);
    return system;
}

} // namespace

class tst_ArchiveStateHolder : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test does not run a slot ending in _data as a test; it fills the table whose rows are
    // then fed to the slot of the same name without the ending.
    void pruning_data();
    void pruning();
    void model7LightCopy();
    void model14LightCopy();
    void videoDevicesGetEmptyBaseState_data();
    void videoDevicesGetEmptyBaseState();
    void devicesWithoutStateSkipped();
    void saveTwiceWritesTheSameStates();
    void restartGivesNewKeys();
    void restoreWithoutEntryLeavesNull();
    void secondSeparationKeepsFullState();
    void stateOfAnotherModelIsKept();
    void holderOwnsStates();
};

// Offset is the cluster's base relative to the head. The rows put the window for fully read
// clusters strictly between head - 3072 and head: with head 10000, base 9900 is inside, while 6928
// and 10000 themselves are out. A cluster with an unread sector stays even far below.
void tst_ArchiveStateHolder::pruning_data()
{
    QTest::addColumn<quint32>("head");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<bool>("oneUnread");
    QTest::addColumn<bool>("stays");
    QTest::newRow("near the head, all read") << 10000u << qint64(-100) << false << true;
    QTest::newRow("far below, all read") << 10000u << qint64(-5000) << false << false;
    QTest::newRow("far below, one unread") << 10000u << qint64(-5000) << true << true;
    QTest::newRow("at the window's low end") << 10000u << qint64(-3072) << false << false;
    // In quint32 arithmetic 1000 - 3072 wraps to 4294965224, so base 100 counts as below the
    // window and goes, although it is only 900 sectors under the head.
    QTest::newRow("head below the window wraps") << 1000u << qint64(-900) << false << false;
    QTest::newRow("at the head") << 10000u << qint64(0) << false << false;
}

void tst_ArchiveStateHolder::pruning()
{
    QFETCH(quint32, head);
    QFETCH(qint64, offset);
    QFETCH(bool, oneUnread);
    QFETCH(bool, stays);
    const quint32 base = quint32(qint64(head) + offset);
    auto *state = new COXTKVT80Model14ArchiveState;
    state->setSectorsPerCluster(64);  // the pruning spans 256 sectors whatever this says
    state->setCurrentHeadSector(head);
    state->addArchiveCluster(cluster(base));
    // The unread sector is base + 200, past the 64 sectors the state claims per cluster. A check
    // of just those 64 would find them all read and drop the cluster.
    markRead(state, base, 256, oneUnread ? base + 200 : quint32(-1));
    QScopedPointer<COXTSystem> system(systemWith({deviceWith(2, state)}));
    // Declared after the system, so it is destroyed first, together with the full states it owns;
    // the system with the light copies follows.
    COXTArchiveStateHolder holder;
    holder.separateArchiveStates(system.data());
    QCOMPARE(holder.count(), 1);
    auto *full = objectCast<COXTKVT80Model14ArchiveState>(holder.archiveStates().begin().value());
    QCOMPARE(full, state);
    QCOMPARE(full->archiveCluster(base) != nullptr, stays);
}

// The light copy shares the object guid and takes over the counters, the crc and the map of read
// sectors, but not the dates, the reload list or the sectors. The numbers set here differ from
// each other, so a field copied from the wrong place shows up.
void tst_ArchiveStateHolder::model7LightCopy()
{
    auto *full = new COXTKVT80Model7ArchiveState;
    full->setSectorsCount(4096);
    full->setSectorSize(512);
    full->setCurrentArchiveIndex(3);
    full->addReadedSector(7);
    full->setFlags(2);
    full->setCurrentSector(99);
    full->setCurrentOffset(12);
    full->setFirstRead(false);
    full->setCrcSector(5);
    full->setCrc(0xDEADBEEF);
    full->insertDate(7, QDate(2024, 1, 1));
    full->setDaysReloadList({{QDate(2024, 1, 1), QDate(2024, 1, 2)}});
    auto *sector = new COXTKVT80Model7ArchiveSector;
    sector->setIndex(7);
    full->addArchiveSector(sector);
    COXTDevice *device = deviceWith(4, full);
    QScopedPointer<COXTSystem> system(systemWith({device}));
    COXTArchiveStateHolder holder;
    holder.separateArchiveStates(system.data());
    QVERIFY(!device->archiveStateGuid().isNull());
    QCOMPARE(holder.archiveState(device->archiveStateGuid()), full);
    auto *light = objectCast<COXTKVT80Model7ArchiveState>(device->archiveState());
    QVERIFY(light);
    QVERIFY(light != full);
    QCOMPARE(light->objectGuid(), full->objectGuid());
    QCOMPARE(light->sectorsCount(), 4096u);
    QCOMPARE(light->sectorSize(), 512u);
    QCOMPARE(light->currentArchiveIndex(), 3u);
    QCOMPARE(light->readedSectorsMap(), full->readedSectorsMap());
    QCOMPARE(light->flags(), quint8(2));
    QCOMPARE(light->currentSector(), 99u);
    QCOMPARE(light->currentOffset(), 12u);
    QVERIFY(!light->firstRead());
    QCOMPARE(light->crcSector(), 5u);
    QCOMPARE(light->crc(), 0xDEADBEEFu);
    QVERIFY(light->datesMap().isEmpty());
    QVERIFY(light->daysReloadList().isEmpty());
    QVERIFY(light->sectors().isEmpty());
    QCOMPARE(full->sectors().size(), 1);
}

void tst_ArchiveStateHolder::model14LightCopy()
{
    auto *full = new COXTKVT80Model14ArchiveState;
    full->setSectorsCount(8192);
    full->setCurrentArchiveIndex(2);
    full->setSectorsPerCluster(256);
    full->setCompressMethod(1);
    full->setCurrentTailSector(10);
    full->setCurrentHeadSector(4000);
    full->setFirstRead(false);
    full->setCrcSector(11);
    full->setCrc(77);
    full->addReadedSector(3999);
    full->insertDate(15, QDate(2024, 2, 2));
    full->addArchiveCluster(cluster(3840));
    COXTDevice *device = deviceWith(3, full);
    QScopedPointer<COXTSystem> system(systemWith({device}));
    COXTArchiveStateHolder holder;
    holder.separateArchiveStates(system.data());
    auto *light = objectCast<COXTKVT80Model14ArchiveState>(device->archiveState());
    QVERIFY(light);
    QCOMPARE(light->objectGuid(), full->objectGuid());
    QCOMPARE(light->sectorsCount(), 8192u);
    // Nothing above sets the sector size, so 512 is the default of a model 14 state.
    QCOMPARE(light->sectorSize(), 512u);
    QCOMPARE(light->currentArchiveIndex(), 2u);
    QCOMPARE(light->sectorsPerCluster(), quint16(256));
    QCOMPARE(light->compressMethod(), quint8(1));
    QCOMPARE(light->currentTailSector(), 10u);
    QCOMPARE(light->currentHeadSector(), 4000u);
    QVERIFY(!light->firstRead());
    QCOMPARE(light->crcSector(), 11u);
    QCOMPARE(light->crc(), 77u);
    QCOMPARE(light->readedSectorsMap(), full->readedSectorsMap());
    QVERIFY(light->datesMap().isEmpty());
    QVERIFY(light->clusters().isEmpty());
    // The cluster survives the pruning: 3840 lies between 4000 - 3072 = 928 and 4000, and just one
    // of its sectors, 3999, is marked read.
    QCOMPARE(full->clusters().size(), 1);
}

void tst_ArchiveStateHolder::videoDevicesGetEmptyBaseState_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("video 10") << 5;
    QTest::newRow("video 11") << 6;
    QTest::newRow("unset") << 0;
}

// For these types the device gets a new, plain base state instead of a copy of the full one. It
// therefore has its own object guid, where the model 7 and 14 copies share theirs with the full
// state.
void tst_ArchiveStateHolder::videoDevicesGetEmptyBaseState()
{
    QFETCH(int, type);
    auto *full = new COXTBaseArchiveState;
    COXTDevice *device = deviceWith(type, full);
    QScopedPointer<COXTSystem> system(systemWith({device}));
    COXTArchiveStateHolder holder;
    holder.separateArchiveStates(system.data());
    QCOMPARE(device->archiveState()->classId(), int(COXTBaseArchiveState::ClassID));
    QVERIFY(device->archiveState() != full);
    QVERIFY(device->archiveState()->objectGuid() != full->objectGuid());
    QCOMPARE(holder.archiveState(device->archiveStateGuid()), full);
}

// A device without a state gets neither a key nor an entry, so its archiveStateGuid stays null.
void tst_ArchiveStateHolder::devicesWithoutStateSkipped()
{
    COXTDevice *device = deviceWith(2, nullptr);
    QScopedPointer<COXTSystem> system(systemWith({device}));
    COXTArchiveStateHolder holder;
    holder.separateArchiveStates(system.data());
    QVERIFY(device->archiveStateGuid().isNull());
    QCOMPARE(holder.count(), 0);
}

// Restore, write, separate, as a save does: twice in a row, same states and keys.
void tst_ArchiveStateHolder::saveTwiceWritesTheSameStates()
{
    QScopedPointer<COXTSystem> system(buildProject(1));
    COXTArchiveStateHolder holder;
    holder.separateArchiveStates(system.data());
    QMap<QUuid, QUuid> keys;
    for (const COXTDevice *device : system->deviceHolder()->devices())
        keys.insert(device->objectGuid(), device->archiveStateGuid());

    QByteArray written[2];
    for (QByteArray &document : written) {
        holder.restoreArchiveStates(system.data());
        QCOMPARE(holder.count(), 0);
        // Has to run between restoring and separating. Once separated, the devices hold light
        // copies and the document would lose the clusters.
        document = objectToJson(system.data());
        holder.separateArchiveStates(system.data());
        QCOMPARE(holder.count(), 7);
    }
    QCOMPARE(written[1], written[0]);
    for (const COXTDevice *device : system->deviceHolder()->devices())
        QCOMPARE(device->archiveStateGuid(), keys.value(device->objectGuid()));
    // The full model 14 state kept its cluster (it is near the head).
    QVERIFY(written[0].contains("COXTKVT80Model14ArchiveCluster"));
}

// A key does not outlive the system in memory: a project that is written and read again gets
// different keys at its next separation, so they are no use as lasting references.
void tst_ArchiveStateHolder::restartGivesNewKeys()
{
    QScopedPointer<COXTSystem> system(buildProject(1));
    COXTArchiveStateHolder holder;
    holder.separateArchiveStates(system.data());
    holder.restoreArchiveStates(system.data());
    QScopedPointer<COXTSystem> loaded(objectFromJsonAs<COXTSystem>(objectToJson(system.data()), ReadCallAfterDeserialize));
    COXTArchiveStateHolder second;
    second.separateArchiveStates(loaded.data());
    for (const COXTDevice *device : loaded->deviceHolder()->devices()) {
        QVERIFY(!device->archiveStateGuid().isNull());
        QVERIFY(device->archiveStateGuid() != system->device(device->objectGuid())->archiveStateGuid());
    }
}

void tst_ArchiveStateHolder::restoreWithoutEntryLeavesNull()
{
    COXTDevice *device = deviceWith(1, new COXTKVT80Model7ArchiveState);
    // The holder never received this key. Restoring then replaces the state the device already has
    // with null instead of leaving it in place.
    device->setArchiveStateGuid(QUuid::createUuid());
    QScopedPointer<COXTSystem> system(systemWith({device}));
    COXTArchiveStateHolder holder;
    holder.restoreArchiveStates(system.data());
    QVERIFY(!device->archiveState());
}

// Separating an already separated system must change nothing. If the second call took the light
// copy for a full state, a state without clusters would displace the full one in the holder.
void tst_ArchiveStateHolder::secondSeparationKeepsFullState()
{
    auto *full = new COXTKVT80Model14ArchiveState;
    full->setCurrentHeadSector(10000);
    full->addArchiveCluster(cluster(9900));
    COXTDevice *device = deviceWith(2, full);
    QScopedPointer<COXTSystem> system(systemWith({device}));
    COXTArchiveStateHolder holder;
    holder.separateArchiveStates(system.data());
    COXTBaseArchiveState *light = device->archiveState();
    holder.separateArchiveStates(system.data());
    QCOMPARE(holder.archiveState(device->archiveStateGuid()), full);
    QCOMPARE(device->archiveState(), light);
    QCOMPARE(full->clusters().size(), 1);
}

// Type 1 goes with a model 7 state in restoreWithoutEntryLeavesNull, but here the device has a
// model 14 one. The light copy follows the class of the state and not the device type, so the head
// sector is kept.
void tst_ArchiveStateHolder::stateOfAnotherModelIsKept()
{
    auto *full = new COXTKVT80Model14ArchiveState;
    full->setCurrentHeadSector(123);
    COXTDevice *device = deviceWith(1, full);
    QScopedPointer<COXTSystem> system(systemWith({device}));
    COXTArchiveStateHolder holder;
    holder.separateArchiveStates(system.data());
    QCOMPARE(holder.archiveState(device->archiveStateGuid()), full);
    auto *light = objectCast<COXTKVT80Model14ArchiveState>(device->archiveState());
    QVERIFY(light);
    QCOMPARE(light->currentHeadSector(), 123u);
}

void tst_ArchiveStateHolder::holderOwnsStates()
{
    auto *holder = new COXTArchiveStateHolder;
    auto *state = new COXTKVT80Model7ArchiveState;
    // Read before the delete: the state goes with its holder, and afterwards it can be asked for
    // only by guid.
    const QUuid guid = state->objectGuid();
    holder->insertArchiveState(QUuid::createUuid(), state);
    QCOMPARE(holder->classId(), 1);
    delete holder;
    QVERIFY(!CObjectRegistry::instance()->object(guid));
}

QTEST_GUILESS_MAIN(tst_ArchiveStateHolder)
#include "tst_archivestateholder.moc"
