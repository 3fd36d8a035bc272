// Which records a start from a saved read state decodes again, worked out by
// hand from how the analyzers go on reading: a model 14 cluster in the state
// from its cursor, any other sector when it is not marked read; a model 7
// sector in the state from its offset; a pass that is over never again.
#include <QtTest>

#include <memory>

#include "archive/archivereadcoverage.h"
#include "archive/kvt80archivedata.h"
#include "model/archivestate.h"
#include "model/device.h"

using namespace OXTCore;

namespace {

const QString Serial = QStringLiteral("00000000000012a1");

quint64 block(quint32 sector, quint32 offset)
{
    return COXTKVT80ArchiveDataStream::blockIndex(sector, offset);
}

// Pass 3 of a ring of 1024 sectors in clusters of 8, tail 16, head 100;
// sectors 16 to 63 read; the cluster at 64 decoded up to sector 66 byte 200
// (read in pass 3), the one at 96 (the head's) read in pass 2.
COXTKVT80Model14ArchiveState *model14State(quint32 tail = 16, quint32 head = 100)
{
    auto *state = new COXTKVT80Model14ArchiveState;
    state->setSectorsCount(1024);
    state->setSectorsPerCluster(8);
    state->setCurrentTailSector(tail);
    state->setCurrentHeadSector(head);
    state->setCurrentArchiveIndex(3);
    state->setFirstRead(false);
    state->setReadedSectorsMap({QPoint(16, 63), QPoint(64, 66)});
    auto *cluster = new COXTKVT80Model14ArchiveCluster;
    cluster->setBaseSectorIndex(64);
    cluster->setCurrentSectorIndex(66);
    cluster->setCurrentSectorOffset(200);
    cluster->setArchiveIndex(3);
    state->addArchiveCluster(cluster);
    auto *older = new COXTKVT80Model14ArchiveCluster;
    older->setBaseSectorIndex(96);
    older->setCurrentSectorIndex(97);
    older->setArchiveIndex(2);
    state->addArchiveCluster(older);
    return state;
}

// Pass 5 written up to sector 40 (the ring not yet whole in the pass);
// sectors 0 to 39 read; the instrument's current sector decoded up to 300.
COXTKVT80Model7ArchiveState *model7State()
{
    auto *state = new COXTKVT80Model7ArchiveState;
    state->setSectorsCount(512);
    state->setCurrentSector(40);
    state->setCurrentArchiveIndex(5);
    state->setFirstRead(false);
    state->setReadedSectorsMap({QPoint(0, 39), QPoint(100, 120)});
    auto *current = new COXTKVT80Model7ArchiveSector;
    current->setIndex(40);
    current->setCurrentOffset(300);
    current->setArchiveIndex(5);
    state->addArchiveSector(current);
    return state;
}

enum EStateKind { Model14, Model14Wrapped, Model7, NeverRead, NoState, VideoUnit, TwoDevices, Unidentified };

// Who read a record, beside the project's device of Serial and a device not
// yet identified (zeros for its serial number).
enum EReader {
    ReaderNotKnown,     // a line of an earlier build
    ReaderGone,         // a device no longer in the project, or one that knows another serial now
    ReaderUnidentified, // the device not yet identified
    ReaderGoneAndUnidentified,
};

const QUuid UnidentifiedDevice(QStringLiteral("{0b7c1e44-91d2-4c3f-8a65-3e2f1d9a7c20}"));
const QString OtherSerial = QStringLiteral("00000000000012a2");

} // namespace

class tst_ArchiveReadCoverage : public QObject
{
    Q_OBJECT

private slots:
    void covers_data();
    void covers();
    void coversByReader_data();
    void coversByReader();
};

void tst_ArchiveReadCoverage::covers_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("stream");
    QTest::addColumn<quint64>("block");
    QTest::addColumn<bool>("covered");
    QTest::newRow("14: read sector of the pass") << int(Model14) << Serial << 3 << block(40, 12) << true;
    QTest::newRow("14: sector not read yet") << int(Model14) << Serial << 3 << block(80, 0) << false;
    QTest::newRow("14: before the cluster's cursor") << int(Model14) << Serial << 3 << block(66, 199) << true;
    QTest::newRow("14: at the cluster's cursor") << int(Model14) << Serial << 3 << block(66, 200) << false;
    QTest::newRow("14: past the cluster's cursor") << int(Model14) << Serial << 3 << block(67, 4) << false;
    QTest::newRow("14: a pass that is over") << int(Model14) << Serial << 2 << block(70, 0) << true;
    QTest::newRow("14: a pass still to come") << int(Model14) << Serial << 4 << block(40, 12) << false;
    QTest::newRow("14: a cluster still in an older pass") << int(Model14) << Serial << 2 << block(97, 10) << false;
    QTest::newRow("14: a newer pass than the cluster's") << int(Model14) << Serial << 1 << block(97, 10) << true;
    QTest::newRow("14 wrapped: above the head, the pass before") << int(Model14Wrapped) << Serial << 2
                                                                 << block(900, 0) << false;
    QTest::newRow("14 wrapped: above the head, two passes before") << int(Model14Wrapped) << Serial << 1
                                                                   << block(900, 0) << true;
    QTest::newRow("7: read sector") << int(Model7) << Serial << 5 << block(12, 40) << true;
    QTest::newRow("7: current sector before its offset") << int(Model7) << Serial << 5 << block(40, 299) << true;
    QTest::newRow("7: current sector at its offset") << int(Model7) << Serial << 5 << block(40, 300) << false;
    QTest::newRow("7: past the current sector, the pass before") << int(Model7) << Serial << 4 << block(110, 0)
                                                                 << true;
    QTest::newRow("7: past the current sector, unread") << int(Model7) << Serial << 4 << block(200, 0) << false;
    QTest::newRow("a state never read") << int(NeverRead) << Serial << 1 << block(0, 0) << false;
    QTest::newRow("a device without a state") << int(NoState) << Serial << 1 << block(0, 0) << false;
    QTest::newRow("a device that reads no archive") << int(VideoUnit) << Serial << 1 << block(0, 0) << true;
    QTest::newRow("an instrument no device reads") << int(Model14) << QStringLiteral("00000000000012a2") << 3
                                                   << block(70, 0) << true;
    QTest::newRow("an instrument a device not yet identified may read")
        << int(Unidentified) << QStringLiteral("00000000000012a2") << 3 << block(40, 12) << false;
    QTest::newRow("an uploaded file's stream") << int(Model14) << Serial << int(ArchiveUploadStreamIndexJson)
                                               << block(70, 0) << true;
    QTest::newRow("two devices of one serial: the one behind holds")
        << int(TwoDevices) << Serial << 3 << block(40, 12) << false;
}

void tst_ArchiveReadCoverage::covers()
{
    QFETCH(int, kind);
    QFETCH(QString, serial);
    QFETCH(int, stream);
    QFETCH(quint64, block);
    QFETCH(bool, covered);
    CArchiveReadCoverage coverage;
    switch (kind) {
    case Model14: {
        std::unique_ptr<COXTKVT80Model14ArchiveState> state(model14State());
        coverage.addDevice(Serial, state.get());
        break;
    }
    case Model14Wrapped: {
        // Tail 950, head 100: the sectors above the head are of pass 2.
        std::unique_ptr<COXTKVT80Model14ArchiveState> state(model14State(950, 100));
        coverage.addDevice(Serial, state.get());
        break;
    }
    case Model7: {
        std::unique_ptr<COXTKVT80Model7ArchiveState> state(model7State());
        coverage.addDevice(Serial, state.get());
        break;
    }
    case NeverRead: {
        COXTKVT80Model14ArchiveState state;
        coverage.addDevice(Serial, &state);
        break;
    }
    case NoState:
        coverage.addDevice(Serial, nullptr);
        break;
    case VideoUnit: {
        COXTBaseArchiveState state;
        coverage.addDevice(Serial, &state);
        break;
    }
    case Unidentified: {
        std::unique_ptr<COXTKVT80Model14ArchiveState> state(model14State());
        coverage.addDevice(Serial, state.get());
        coverage.addUnidentifiedDevice(QUuid::createUuid(), nullptr);
        break;
    }
    case TwoDevices: {
        std::unique_ptr<COXTKVT80Model14ArchiveState> state(model14State());
        COXTKVT80Model14ArchiveState fresh;
        coverage.addDevice(Serial, state.get());
        coverage.addDevice(Serial, &fresh);
        break;
    }
    }
    // Read by a device not known, as lines of earlier builds name none.
    QCOMPARE(coverage.covers(serial, {QUuid()}, qint32(stream), block), covered);
}

void tst_ArchiveReadCoverage::coversByReader_data()
{
    QTest::addColumn<int>("reader");
    // The read state of the device not yet identified.
    QTest::addColumn<int>("unidentifiedState");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("stream");
    QTest::addColumn<quint64>("block");
    QTest::addColumn<bool>("covered");
    QTest::newRow("a gone device's instrument") << int(ReaderGone) << int(NeverRead) << OtherSerial << 3
                                                << block(40, 12) << true;
    QTest::newRow("read by the device not yet identified, its state never read")
        << int(ReaderUnidentified) << int(NeverRead) << OtherSerial << 3 << block(40, 12) << false;
    QTest::newRow("read by the device not yet identified, without a state")
        << int(ReaderUnidentified) << int(NoState) << OtherSerial << 3 << block(40, 12) << false;
    QTest::newRow("read by the device not yet identified, its state has it read")
        << int(ReaderUnidentified) << int(Model14) << OtherSerial << 3 << block(40, 12) << true;
    QTest::newRow("read by the device not yet identified, past its cluster's cursor")
        << int(ReaderUnidentified) << int(Model14) << OtherSerial << 3 << block(67, 4) << false;
    QTest::newRow("read by a gone device and the one not yet identified")
        << int(ReaderGoneAndUnidentified) << int(NeverRead) << OtherSerial << 3 << block(40, 12) << false;
    QTest::newRow("a reader not known, a device not yet identified")
        << int(ReaderNotKnown) << int(NeverRead) << OtherSerial << 3 << block(40, 12) << false;
    QTest::newRow("a gone device's record of the project's instrument, read there")
        << int(ReaderGone) << int(NeverRead) << Serial << 3 << block(40, 12) << true;
    QTest::newRow("a gone device's record of the project's instrument, not read there")
        << int(ReaderGone) << int(NeverRead) << Serial << 3 << block(80, 0) << false;
    QTest::newRow("the project's instrument, read by the device not yet identified, its state never read")
        << int(ReaderUnidentified) << int(NeverRead) << Serial << 3 << block(40, 12) << false;
    QTest::newRow("the project's instrument, a reader not known") << int(ReaderNotKnown) << int(NeverRead) << Serial
                                                                  << 3 << block(40, 12) << true;
    QTest::newRow("an uploaded file's stream, read by the device not yet identified")
        << int(ReaderUnidentified) << int(NeverRead) << OtherSerial << int(ArchiveUploadStreamIndexJson)
        << block(40, 12) << true;
}

// A device gone from the project reads its instrument no more; one that has
// not told its serial number yet may learn it again after a crash and goes on
// from its own read state.
void tst_ArchiveReadCoverage::coversByReader()
{
    QFETCH(int, reader);
    QFETCH(int, unidentifiedState);
    QFETCH(QString, serial);
    QFETCH(int, stream);
    QFETCH(quint64, block);
    QFETCH(bool, covered);
    std::unique_ptr<COXTKVT80Model14ArchiveState> state(model14State());
    CArchiveReadCoverage coverage;
    coverage.addDevice(Serial, state.get());
    std::unique_ptr<COXTKVT80Model14ArchiveState> unidentified;
    if (unidentifiedState == Model14)
        unidentified.reset(model14State());
    else if (unidentifiedState == NeverRead)
        unidentified = std::make_unique<COXTKVT80Model14ArchiveState>();
    coverage.addUnidentifiedDevice(UnidentifiedDevice, unidentified.get());
    QSet<QUuid> readers;
    if (reader == ReaderNotKnown)
        readers.insert(QUuid());
    if (reader == ReaderGone || reader == ReaderGoneAndUnidentified)
        readers.insert(QUuid::createUuid());
    if (reader == ReaderUnidentified || reader == ReaderGoneAndUnidentified)
        readers.insert(UnidentifiedDevice);
    QCOMPARE(coverage.covers(serial, readers, qint32(stream), block), covered);
}

QTEST_GUILESS_MAIN(tst_ArchiveReadCoverage)
#include "tst_archivereadcoverage.moc"
