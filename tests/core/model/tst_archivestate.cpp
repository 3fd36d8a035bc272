/*
 * Checks the reading state of two device models: which sectors were read, how large and how full
 * the ring archive is, and which clusters or sectors are kept. Read sectors are held as a list of
 * inclusive ranges that merge and split as sectors are added and removed. Most tests set up a
 * state by hand and compare plain values, many of them from data rows. The later ones send a state
 * through JSON, and carry changed properties through an encoded message back to the live object,
 * which is found by its guid.
 */
#include "model/archivestate.h"

#include "model/changeinfo.h"
#include "model/jsongraph.h"
#include "model/message.h"
#include "model/objectregistry.h"

#include <QtTest>

using namespace OXTCore;

namespace {

// A range is stored as a point: x is the first sector and y the last, both included, so {3, 3} is
// a single sector. The order of the pairs is kept as given.
TKVT80ReadedSectors ranges(const QList<QPair<int, int>> &pairs)
{
    TKVT80ReadedSectors result;
    for (const auto &pair : pairs)
        result.append(QPoint(pair.first, pair.second));
    return result;
}

// The caller owns the cluster until it is added to a state.
COXTKVT80Model14ArchiveCluster *cluster(quint32 base)
{
    auto *c = new COXTKVT80Model14ArchiveCluster;
    c->setBaseSectorIndex(base);
    return c;
}

} // namespace

class tst_ArchiveState : public QObject
{
    Q_OBJECT

private slots:
    void addReadedSector_data();
    void addReadedSector();
    void removeReadedSectors_data();
    void removeReadedSectors();
    void readCountAndLookup();
    void model14Figures_data();
    void model14Figures();
    void model7Figures_data();
    void model7Figures();
    void removeClusters_data();
    void removeClusters();
    void removeSectors();
    void clearDeletesClusters();
    void configurationRoundTrip();
    void containerChangeThroughMessage_data();
    void containerChangeThroughMessage();
    // Shares the rows of the message test, so the same values are applied once through a message
    // and once directly.
    void containerChangeApplied_data() { containerChangeThroughMessage_data(); }
    void containerChangeApplied();
    void defaults();
};

void tst_ArchiveState::addReadedSector_data()
{
    QTest::addColumn<QList<int>>("sectors");
    QTest::addColumn<TKVT80ReadedSectors>("expected");
    // 5 and 7 first form {5, 5} and {7, 7}. Sector 6 touches both, so the three collapse into one
    // range, {5, 7}.
    QTest::newRow("5, 7, 6") << QList<int>{5, 7, 6} << ranges({{5, 7}});
    QTest::newRow("then 4") << QList<int>{5, 7, 6, 4} << ranges({{4, 7}});
    // Sector 5 already lies inside {4, 7}, so adding it again changes nothing.
    QTest::newRow("5 again") << QList<int>{5, 7, 6, 4, 5} << ranges({{4, 7}});
    // A sector below the existing ranges is placed in front of them: the list stays sorted
    // whatever the order of reading.
    QTest::newRow("10, 3") << QList<int>{10, 3} << ranges({{3, 3}, {10, 10}});
    QTest::newRow("append after") << QList<int>{1, 3, 8} << ranges({{1, 1}, {3, 3}, {8, 8}});
    QTest::newRow("extend last") << QList<int>{1, 3, 4} << ranges({{1, 1}, {3, 4}});
}

void tst_ArchiveState::addReadedSector()
{
    QFETCH(QList<int>, sectors);
    QFETCH(TKVT80ReadedSectors, expected);
    COXTKVT80Model7ArchiveState state;
    for (int s : sectors)
        state.addReadedSector(quint32(s));
    QCOMPARE(state.readedSectorsMap(), expected);
}

void tst_ArchiveState::removeReadedSectors_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<TKVT80ReadedSectors>("expected");
    // Removing 3 to 4 from the middle of {0, 9} leaves two ranges, {0, 2} and {5, 9}. Both ends of
    // the removed span are included.
    QTest::newRow("split") << 3 << 4 << ranges({{0, 2}, {5, 9}, {20, 20}});
    QTest::newRow("cut right end") << 8 << 15 << ranges({{0, 7}, {20, 20}});
    // The span may start and end in gaps: 15 to 25 swallows {20, 20} and leaves {0, 9} untouched.
    QTest::newRow("whole range") << 15 << 25 << ranges({{0, 9}});
    // An inverted span is empty and removes nothing.
    QTest::newRow("last below first") << 5 << 4 << ranges({{0, 9}, {20, 20}});
}

void tst_ArchiveState::removeReadedSectors()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(TKVT80ReadedSectors, expected);
    COXTKVT80Model14ArchiveState state;
    state.setReadedSectorsMap(ranges({{0, 9}, {20, 20}}));
    state.removeReadedSectors(quint32(first), quint32(last));
    QCOMPARE(state.readedSectorsMap(), expected);
}

// {0, 9} counts ten sectors and {20, 20} one, which makes 11. Sectors 9 and 10 test the inclusive
// end of a range.
void tst_ArchiveState::readCountAndLookup()
{
    COXTKVT80Model14ArchiveState state;
    state.setReadedSectorsMap(ranges({{0, 9}, {20, 20}}));
    QCOMPARE(state.readedSectorsCount(), 11);
    QVERIFY(state.isSectorReaded(9));
    QVERIFY(state.isSectorReaded(20));
    QVERIFY(!state.isSectorReaded(10));
}

void tst_ArchiveState::model14Figures_data()
{
    QTest::addColumn<int>("tail");
    QTest::addColumn<int>("head");
    QTest::addColumn<int>("readed");
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("load");
    // 951 sectors of 512 bytes = 486912 bytes = 475.5 Kb.
    QTest::newRow("wrapped ring") << 100 << 50 << 475 << 475.5 << 1 << 50.0;
    // Equal head and tail still mean one sector in size, 1 * 512 bytes, reported in unit 0. The
    // load is 0 and no division by a zero distance happens.
    QTest::newRow("head = tail") << 7 << 7 << 0 << 512.0 << 0 << 0.0;
    // The size counts both ends: 1001 * 512 / 1024 = 500.5. The load uses the distance of 1000
    // sectors, and 995 of them, 99.5 %, is reported as 100. In the wrapped row above the distance
    // is 1000 - 100 + 50 = 950, of which 475 is half.
    QTest::newRow("99.5 % read") << 0 << 1000 << 995 << 500.5 << 1 << 100.0;
}

void tst_ArchiveState::model14Figures()
{
    QFETCH(int, tail);
    QFETCH(int, head);
    QFETCH(int, readed);
    QFETCH(double, size);
    QFETCH(int, unit);
    QFETCH(double, load);
    COXTKVT80Model14ArchiveState state;
    state.setSectorsCount(1000);
    state.setCurrentTailSector(quint32(tail));
    state.setCurrentHeadSector(quint32(head));
    // With nothing read the map stays empty; the range would otherwise be {0, -1}.
    if (readed > 0)
        state.setReadedSectorsMap(ranges({{0, readed - 1}}));
    // Starts at a value that is not a unit, so the check below proves that archiveSize() sets it.
    int gotUnit = -1;
    QCOMPARE(state.archiveSize(gotUnit), size);
    QCOMPARE(gotUnit, unit);
    QCOMPARE(state.archiveLoad(), load);
    // Sectors above the head of a wrapped ring belong to the previous pass.
    state.setCurrentArchiveIndex(5);
    // With tail 100 and head 50 the ring has wrapped, so sector 60 was written one pass earlier
    // and has index 4. Without wrapping, the sector gets the current index 5. The head itself
    // belongs to the current pass in both cases.
    const bool wrapped = head < tail;
    QCOMPARE(state.archiveIndexOfSector(quint32(head) + 10), quint32(wrapped ? 4 : 5));
    QCOMPARE(state.archiveIndexOfSector(quint32(head)), quint32(5));
}

void tst_ArchiveState::model7Figures_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("currentSector");
    QTest::addColumn<int>("readed");
    QTest::addColumn<double>("load");
    QTest::addColumn<int>("passOfSector60");
    // Bit 2 in the flags makes the whole ring count as the current pass: 50 of 100 sectors is 50
    // %, and sector 60 has index 5 although the current sector is 10.
    QTest::newRow("whole ring in pass") << 2 << 10 << 50 << 50.0 << 5;
    // Without the bit, the current sector is the limit: 25 of 50 is 50 %, and sector 60 lies
    // beyond it, so it has index 4.
    QTest::newRow("up to the current sector") << 0 << 50 << 25 << 50.0 << 4;
    QTest::newRow("more than current, not capped") << 0 << 10 << 20 << 200.0 << 4;
    // The current sector is the divisor of the load, so 0 has to be handled apart and gives 0.
    QTest::newRow("nothing written") << 0 << 0 << 5 << 0.0 << 4;
}

void tst_ArchiveState::model7Figures()
{
    QFETCH(int, flags);
    QFETCH(int, currentSector);
    QFETCH(int, readed);
    QFETCH(double, load);
    QFETCH(int, passOfSector60);
    COXTKVT80Model7ArchiveState state;
    state.setSectorsCount(100);
    state.setSectorSize(4096);
    state.setFlags(quint8(flags));
    state.setCurrentSector(quint32(currentSector));
    state.setCurrentArchiveIndex(5);
    state.setReadedSectorsMap(ranges({{0, readed - 1}}));
    QCOMPARE(state.archiveLoad(), load);
    QCOMPARE(state.archiveIndexOfSector(60), quint32(passOfSector60));
    QCOMPARE(state.archiveIndexOfSector(0), quint32(5));
    int unit = -1;
    // The size includes the current sector itself, unlike the load: at current sector 50 it is 51
    // * 4096 / 1024 = 204, while the full ring gives 400.
    const double sectors = (flags & 2) ? 100 : currentSector + 1;
    QCOMPARE(state.archiveSize(unit), sectors * 4096 / 1024);
    QCOMPARE(unit, 1);
}

void tst_ArchiveState::removeClusters_data()
{
    QTest::addColumn<int>("perCluster");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QList<quint32>>("left");
    // A cluster goes as soon as the span touches any of its sectors. Cluster 128 covers 128 to 191
    // and so contains 130 to 135, although its base lies outside the span.
    QTest::newRow("130 to 135, 64 per cluster") << 64 << 130 << 135 << QList<quint32>{0, 64, 192};
    // Sector 60 falls in cluster 0 and sector 130 in cluster 128, so both go together with 64
    // between them.
    QTest::newRow("60 to 130") << 64 << 60 << 130 << QList<quint32>{192};
    QTest::newRow("last below first") << 64 << 130 << 120 << QList<quint32>{0, 64, 128, 192};
    // Before the cluster size is known, a cluster is judged by its base alone: 64 and 128 lie in
    // the span, 0 and 192 do not.
    QTest::newRow("cluster size still 0") << 0 << 64 << 128 << QList<quint32>{0, 192};
}

void tst_ArchiveState::removeClusters()
{
    QFETCH(int, perCluster);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QList<quint32>, left);
    COXTKVT80Model14ArchiveState state;
    state.setSectorsPerCluster(quint16(perCluster));
    for (quint32 base : {0u, 64u, 128u, 192u})
        state.addArchiveCluster(cluster(base));
    state.removeArchiveClusters(quint32(first), quint32(last));
    QCOMPARE(state.clusters().keys(), left);
}

// Sectors are removed by index with both ends included, so 2 to 4 takes three of the six. The
// inverted span 5 to 1 removes none, and looking up a removed sector gives null.
void tst_ArchiveState::removeSectors()
{
    COXTKVT80Model7ArchiveState state;
    for (quint32 i = 0; i < 6; ++i) {
        auto *sector = new COXTKVT80Model7ArchiveSector;
        sector->setIndex(i);
        state.addArchiveSector(sector);
    }
    state.removeArchiveSectors(2, 4);
    QCOMPARE(state.sectors().keys(), (QList<quint32>{0, 1, 5}));
    state.removeArchiveSectors(5, 1);
    QCOMPARE(state.sectors().size(), 3);
    QVERIFY(state.archiveSector(5));
    QVERIFY(!state.archiveSector(2));
}

void tst_ArchiveState::clearDeletesClusters()
{
    COXTKVT80Model14ArchiveState state;
    COXTKVT80Model14ArchiveCluster *c = cluster(64);
    auto *sector = new COXTKVT80Model14ArchiveSector;
    sector->setIndex(65);
    c->addSector(sector);
    // The guids are copied while the objects live, since the pointers may not be used after the
    // clear.
    const QUuid clusterGuid = c->objectGuid();
    state.addArchiveCluster(c);
    const QUuid sectorGuid = sector->objectGuid();
    // Makes sure the cluster was registered at all; otherwise the lookups after the clear would
    // pass without proving anything.
    QVERIFY(CObjectRegistry::instance()->object(clusterGuid));
    state.clearArchiveClusters();
    QVERIFY(state.clusters().isEmpty());
    // Deleted with its sectors: both have left the object registry.
    QVERIFY(!CObjectRegistry::instance()->object(clusterGuid));
    QVERIFY(!CObjectRegistry::instance()->object(sectorGuid));
}

// Sets values that are easily damaged on the way through JSON, then compares both the text written
// again and selected fields.
void tst_ArchiveState::configurationRoundTrip()
{
    COXTKVT80Model14ArchiveState state;
    state.setSectorsCount(4096);
    state.setSectorsPerCluster(64);
    state.setCompressMethod(2);
    state.setCurrentTailSector(3000);
    state.setCurrentHeadSector(100);
    // The largest unsigned 32-bit value: it would be lost if the number passed through a signed
    // 32-bit integer.
    state.setCurrentArchiveIndex(0xFFFFFFFFu);
    state.setFirstRead(false);
    state.setCrcSector(3000);
    state.setCrc(0xCBF43926u);
    // Deliberately not sorted, and the first date pair below runs backwards: reading must return
    // both lists as stored, without putting them in order.
    state.setReadedSectorsMap(ranges({{30, 40}, {5, 7}}));
    state.setDatesMap({{3, QDate(2024, 1, 2)}, {1, QDate(2023, 12, 31)}});
    state.setDaysReloadList({{QDate(2024, 2, 1), QDate(2024, 1, 1)}, {QDate(2023, 1, 1), QDate(2023, 1, 5)}});
    COXTKVT80Model14ArchiveCluster *c = cluster(128);
    c->setCurrentSectorOffset(17);
    c->setLastKeyFrameDateTime(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    c->setLastCodes("1", "2", "3", "4", "5");
    c->setLastChannelValues({-1, 7});
    auto *sector = new COXTKVT80Model14ArchiveSector;
    sector->setIndex(129);
    sector->setData("raw sector");
    c->addSector(sector);
    state.addArchiveCluster(c);

    const QByteArray json = objectToJsonIndented(&state);
    QScopedPointer<COXTKVT80Model14ArchiveState> read(
        objectFromJsonAs<COXTKVT80Model14ArchiveState>(json, ReadCallAfterDeserialize));
    QVERIFY(read);
    // Writing the copy again must give the same bytes, which covers every stored field at once,
    // including those without a check of their own below.
    QCOMPARE(objectToJsonIndented(read.data()), json);
    QCOMPARE(read->readedSectorsMap(), state.readedSectorsMap());
    QCOMPARE(read->daysReloadList(), state.daysReloadList());
    QCOMPARE(read->datesMap(), state.datesMap());
    QCOMPARE(read->currentArchiveIndex(), 0xFFFFFFFFu);
    QCOMPARE(read->archiveCluster(128)->sector(129)->data(), QByteArray("raw sector"));
    // The fifth argument of setLastCodes() is the one that returns here, so the codes have kept
    // their places.
    QCOMPARE(read->archiveCluster(128)->lastWellCode(), QByteArray("5"));
}

// Each value is wrapped in its exact container type, because the change function refuses a value
// of another type.
void tst_ArchiveState::containerChangeThroughMessage_data()
{
    QTest::addColumn<int>("propertyId");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("ReadedSectorsMap") << 36 << QVariant::fromValue(ranges({{1, 4}, {9, 9}}));
    QTest::newRow("DatesMap") << 40 << QVariant::fromValue(TKVT80ArchiveDatesMap{{2, QDate(2024, 5, 6)}});
    QTest::newRow("DaysRealoadList")
        << 44 << QVariant::fromValue(TKVT80DatePairs{{QDate(2024, 5, 6), QDate(2024, 5, 7)}});
    QTest::newRow("SectorsCount") << 24 << QVariant(1000u);
}

// A change record carrying a whole container crosses a message and replaces
// the property of the live state.
void tst_ArchiveState::containerChangeThroughMessage()
{
    QFETCH(int, propertyId);
    QFETCH(QVariant, value);
    COXTKVT80Model7ArchiveState state;
    COXTMessage message(4, 11);
    message.appendObject(new COXTChangeInfo(state.objectGuid(), 50, propertyId, value));
    // The record is encoded and decoded again, so the value applied below was rebuilt from bytes
    // and is not the original variant.
    QScopedPointer<COXTMessage> received(COXTMessage::decode(message.encode()));
    QVERIFY(received);
    auto *change = objectCast<COXTChangeInfo>(received->object(0));
    QVERIFY(change);
    // The container type must survive the transfer, or applying the change would be refused.
    QCOMPARE(change->value().userType(), value.userType());
    const QList<QVariant> old = applyChangeInfos(received.data());
    QCOMPARE(old.size(), 1);
    // The result is the value that was replaced; an invalid one would mean that the change was not
    // made.
    QVERIFY(old.first().isValid());
    if (propertyId == 36)
        QCOMPARE(state.readedSectorsMap(), value.value<TKVT80ReadedSectors>());
    else if (propertyId == 40)
        QCOMPARE(state.datesMap(), value.value<TKVT80ArchiveDatesMap>());
    else if (propertyId == 44)
        QCOMPARE(state.daysReloadList(), value.value<TKVT80DatePairs>());
    else
        QCOMPARE(state.sectorsCount(), value.toUInt());
}

// The change function replaces the whole container and gives the old one.
void tst_ArchiveState::containerChangeApplied()
{
    QFETCH(int, propertyId);
    QFETCH(QVariant, value);
    COXTKVT80Model7ArchiveState state;
    // Gives the read map a content of its own, so for property 36 the returned old value {100,
    // 100} can be told from the new one.
    state.addReadedSector(100);
    const COXTChangeInfo change(state.objectGuid(), 50, propertyId, value);
    const QVariant old = applyChangeInfo(&change);
    QVERIFY(old.isValid());
    if (propertyId == 36) {
        QCOMPARE(old.value<TKVT80ReadedSectors>(), ranges({{100, 100}}));
        QCOMPARE(state.readedSectorsMap(), value.value<TKVT80ReadedSectors>());
    } else if (propertyId == 40) {
        QCOMPARE(state.datesMap(), value.value<TKVT80ArchiveDatesMap>());
    } else if (propertyId == 44) {
        QCOMPARE(state.daysReloadList(), value.value<TKVT80DatePairs>());
    }
    // A value of another type is refused and changes nothing.
    const COXTChangeInfo wrong(state.objectGuid(), 50, 36, QStringLiteral("1,2"));
    const TKVT80ReadedSectors before = state.readedSectorsMap();
    QVERIFY(!applyChangeInfo(&wrong).isValid());
    QCOMPARE(state.readedSectorsMap(), before);
}

// Model 14 starts with a sector size of 512, which its size test above relies on. Model 7 starts
// with 0, so its size must be set before archive sizes mean anything.
void tst_ArchiveState::defaults()
{
    COXTKVT80Model14ArchiveState model14;
    QCOMPARE(model14.sectorSize(), 512u);
    QVERIFY(model14.firstRead());
    COXTKVT80Model7ArchiveState model7;
    QCOMPARE(model7.sectorSize(), 0u);
    QVERIFY(model7.firstRead());
    model7.addSectorDataRequest(new SSectorDataRequest{1, 0, 512});
    QCOMPARE(model7.sectorDataRequestsCount(), 1);
    QCOMPARE(model7.sectorDataRequest(0)->length, 512u);
    // An index past the end gives null instead of failing.
    QVERIFY(!model7.sectorDataRequest(1));
    model7.clearSectorDataRequests();
    QCOMPARE(model7.sectorDataRequestsCount(), 0);
    COXTKVT80BaseArchiveState base;
    int unit = -1;
    // The base state knows no archive layout and reports size 0 in unit 0, and a load of 0.
    QCOMPARE(base.archiveSize(unit), 0.0);
    QCOMPARE(unit, 0);
    QCOMPARE(base.archiveLoad(), 0.0);
    QCOMPARE(findClassInfo(49)->className, QStringLiteral("COXTBaseArchiveState"));
    QCOMPARE(findClassInfo(56)->baseClassId, 50);
}

QTEST_GUILESS_MAIN(tst_ArchiveState)
#include "tst_archivestate.moc"
