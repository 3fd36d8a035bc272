/*
 * Runs the real kernels over a loopback TCP link against simulated instruments and checks what
 * arrives in the device state and the pending archive. addDevice() sets up the shared storage, and
 * runChain() then starts one kernel and follows the kernels that its analyzer names, until none is
 * left. The simulator and its link must be listening, with m_port set, before a chain starts.
 * Archive tests compare the pending blocks with the simulator's own records; the others write
 * values or move a waveform and read the result back.
 */
#include <QtTest>

#include <QTemporaryDir>

#include "model/archivestate.h"
#include "archive/kvt80archivedata.h"
#include "kernelharness.h"
#include "kernels/kernelfactory.h"
#include "archive/pendingarchivestorage.h"
#include "kernels/tcpconnection.h"
#include "model/archivestateholder.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/channel.h"
#include "model/kvt80serialnumber.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "simmemoryunit.h"
#include "simmodel7.h"

using namespace OXTCore;
using namespace OXTSim;

namespace {

const QDateTime Start(QDate(2024, 6, 1), QTime(8, 0, 0));

// Blocks of the device's pending database copy by (sector, offset).
QMap<quint64, COXTKVT80BaseArchiveDataBlock *> pendingBlocks(const QUuid &deviceGuid)
{
    QMap<quint64, COXTKVT80BaseArchiveDataBlock *> blocks;
    auto *data = objectCast<COXTKVT80ArchiveData>(
        COXTKVT80PendingArchiveStorage::instance()->pendingForDatabase().value(deviceGuid));
    if (!data)
        return blocks;
    for (COXTKVT80ArchiveDataDayItem *day : data->dayItems()) {
        for (COXTKVT80ArchiveDataStream *stream : day->streams()) {
            for (auto it = stream->blocks().cbegin(); it != stream->blocks().cend(); ++it)
                blocks.insert(it.key(), it.value());
        }
    }
    return blocks;
}

} // namespace

class tst_kvt80model7sim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void ringReadNewestFirst_data();
    void ringReadNewestFirst();
    void memoryUnitReadAndCleared();
    void writeCommandsAreReadBack();
    void waveformMovesTheValue();

private:
    // Runs the kernel of the kind and then every follow-up it names, as the
    // kernel manager does; the kinds in the order they ran.
    QList<int> runChain(COXTBaseKernelInfo &info, EKernelType kind, const QVariantList &args = {});
    // Must run before runChain(), which needs m_device; the archive state passed in goes to the
    // shared holder.
    void addDevice(EDeviceType type, COXTKVT80BaseArchiveState *state);
    // Serves the simulated model 7 on the link, adds a model 7 device and runs
    // its main interview; the device state, or null.
    COXTKVT80DeviceState *interviewModel7(CSimTcpListenLink &link, COXTKVT80Model7KernelInfo &info);

    QTemporaryDir m_dataDir;
    COXTDevice *m_device = nullptr;
    quint16 m_port = 0;
    // Arguments of each ArchiveBlocksRead kernel in the order run; a test clears the list to look
    // at one interview on its own.
    QList<QList<QVariant>> m_blockReads;
};

void tst_kvt80model7sim::initTestCase()
{
    qputenv("OXT_DATA_DIR", m_dataDir.path().toUtf8());
}

void tst_kvt80model7sim::init()
{
    m_blockReads.clear();
}

void tst_kvt80model7sim::cleanup()
{
    COXTKVT80PendingArchiveStorage::destroyInstance();
    CServerSharedDataStorage::destroyInstance();
}

void tst_kvt80model7sim::addDevice(EDeviceType type, COXTKVT80BaseArchiveState *state)
{
    COXTSystem *system = COXTSystem::createDefault();
    m_device = new COXTDevice;
    m_device->setDeviceType(type);
    m_device->afterDeserialize();
    m_device->setArchiveStateGuid(QUuid::createUuid());
    system->deviceHolder()->insertDevice(m_device);
    CServerSharedDataStorage::instance()->setSystem(system);
    CServerSharedDataStorage::instance()->setServerSettings(new COXTServerSettings);
    auto *holder = new COXTArchiveStateHolder;
    holder->insertArchiveState(m_device->archiveStateGuid(), state);
    CServerSharedDataStorage::instance()->setArchiveStateHolder(holder);
    // The highest threshold keeps the blocks in the pending copy, where pendingBlocks() can find
    // them, instead of letting them fall due.
    COXTKVT80PendingArchiveStorage::instance()->setDatabaseThreshold(0x7FFFFFFF);
}

QList<int> tst_kvt80model7sim::runChain(COXTBaseKernelInfo &info, EKernelType kind, const QVariantList &args)
{
    QList<int> kinds;
    QList<SFollowUpKernel> queue{{kind, args}};
    CKernelHarness harness;
    // The limit of 200 kernels ends a chain whose analyzers keep naming follow-ups; the longest
    // one expected here, for a ring of 12 sectors, stays far below it.
    while (!queue.isEmpty() && kinds.size() < 200) {
        const SFollowUpKernel next = queue.takeFirst();
        // The kind is noted before the kernel is created, so the list also shows a kind for which
        // createKernel() returns null and which is then skipped.
        kinds.append(next.kind);
        if (next.kind == ArchiveBlocksRead)
            m_blockReads.append(next.arguments);
        auto *connectionInfo = new COXTTcpConnectionInfo;
        connectionInfo->setHostAddress(QStringLiteral("127.0.0.1"));
        connectionInfo->setPort(m_port);
        connectionInfo->setConnectionTimeout(1000);
        CBaseKernel *kernel = createKernel(&info, m_device->objectGuid(), next.kind, next.arguments,
                                           new CTcpConnection(connectionInfo), QString());
        if (!kernel)
            continue;
        // Each kernel gets a new analyzer and its own connection; what one step learns reaches the
        // next through the shared state and the follow-up arguments.
        QScopedPointer<CBaseKernelResponceAnalyzer> analyzer(createResponceAnalyzer(&info, m_device->objectGuid()));
        QList<SResponceCopy> responces;
        // A failed run ends the chain, so the test sees a shorter list of kinds or missing data.
        if (!harness.run(kernel, 5000, responces, analyzer.data()))
            break;
        queue += analyzer->followUpKernels();
    }
    return kinds;
}

COXTKVT80DeviceState *tst_kvt80model7sim::interviewModel7(CSimTcpListenLink &link, COXTKVT80Model7KernelInfo &info)
{
    // Port 0 lets the system choose a free port, so parallel test runs do not collide; the chosen
    // one is read back below.
    if (!link.listen(QHostAddress::LocalHost, 0))
        return nullptr;
    m_port = link.port();
    addDevice(DeviceTypeKvt80Model7, new COXTKVT80Model7ArchiveState);
    info.setNetAddress(5);
    info.setTimeout(1000);
    info.setSendAttempt(1);
    runChain(info, MainInterview);
    return objectCast<COXTKVT80DeviceState>(m_device->deviceState());
}

void tst_kvt80model7sim::ringReadNewestFirst_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("format 1") << 1;
    QTest::newRow("format 2") << 2;
}

void tst_kvt80model7sim::ringReadNewestFirst()
{
    QFETCH(int, format);
    CSimInstrument sim;
    sim.setAddress(5);
    CSimModel7 model(&sim);
    // A wrapped ring of 12 sectors of 512 bytes with sector 5 current: the newest data lies in 5
    // down to 0, the older data in 11 down to 6, which is the order expected below.
    model.buildRing(format, 12, 512, 5, true, Start);
    CSimTcpListenLink link(&sim);
    QVERIFY(link.listen(QHostAddress::LocalHost, 0));
    m_port = link.port();

    auto *state = new COXTKVT80Model7ArchiveState;
    addDevice(DeviceTypeKvt80Model7, state);
    COXTKVT80Model7KernelInfo info;
    info.setNetAddress(5);
    info.setTimeout(1000);
    info.setSendAttempt(1);

    const QList<int> kinds = runChain(info, MainInterview);
    QCOMPARE(kinds.mid(0, 2), QList<int>({MainInterview, ArchiveSectorRead}));
    QList<uint> order;
    // The first argument of a block read is its sector; one request per kernel is the default, so
    // each entry stands for one sector.
    for (const QList<QVariant> &arguments : m_blockReads)
        order.append(arguments.value(0).toUInt());
    QCOMPARE(order, QList<uint>({5, 4, 3, 2, 1, 0, 11, 10, 9, 8, 7, 6}));

    // Exactly the records the instrument holds, each under its sector and offset.
    const QMap<quint64, COXTKVT80BaseArchiveDataBlock *> blocks = pendingBlocks(m_device->objectGuid());
    QCOMPARE(blocks.size(), model.records().size());
    for (const SSimModel7Record &record : model.records()) {
        auto *block = objectCast<COXTKVT80Model7ArchiveCommonDataBlock>(
            blocks.value((quint64(record.sector) << 32) | record.offset));
        QVERIFY2(block, qPrintable(QString("sector %1 offset %2").arg(record.sector).arg(record.offset)));
        // Bytes 6 and 7 of a record hold its first value, low byte first: 34 12 gives 0x1234. The
        // casts to quint8 matter because char may be signed, and a byte of 0x80 or more would
        // otherwise spread its sign into the high bits.
        QCOMPARE(block->values().at(0).raw, quint16(quint8(record.bytes.at(6)) | (quint8(record.bytes.at(7)) << 8)));
    }
    QCOMPARE(state->readedSectorsCount(), 11); // all but the current sector

    // The next interview finds the ring unchanged and reads only the current sector again.
    m_blockReads.clear();
    runChain(info, MainInterview);
    QCOMPARE(m_blockReads.size(), 1);
    QCOMPARE(m_blockReads.at(0).value(0).toUInt(), 5u);
    // Sector 5 was read twice, yet the number of blocks must stay the same, since its records
    // return under the same sector and offset.
    QCOMPARE(pendingBlocks(m_device->objectGuid()).size(), model.records().size());
}

// One MemorySectorsRead kernel fetches the whole unit, hence just two kinds in the chain. Clearing
// must empty the unit and also reset the ring state, or the next read would skip sectors that it
// still believes to be read.
void tst_kvt80model7sim::memoryUnitReadAndCleared()
{
    CSimInstrument sim;
    sim.setAddress(5);
    CSimMemoryUnit unit(&sim);
    unit.fill(2, Start);
    CSimTcpListenLink link(&sim);
    QVERIFY(link.listen(QHostAddress::LocalHost, 0));
    m_port = link.port();

    auto *state = new COXTKVT80Model7ArchiveState;
    addDevice(DeviceTypePortableMemoryUnit, state);
    COXTPortableMemoryUnitKernelInfo info;
    info.setNetAddress(5);
    info.setTimeout(1000);
    info.setSendAttempt(1);
    QCOMPARE(runChain(info, MainInterview), QList<int>({MainInterview, MemorySectorsRead}));
    QCOMPARE(unit.readCount(), 3);
    QCOMPARE(pendingBlocks(m_device->objectGuid()).size(), unit.records().size());

    runChain(info, MemoryClear);
    QVERIFY(unit.isCleared());
    QVERIFY(state->readedSectorsMap().isEmpty());
    QCOMPARE(state->currentSector(), 0u);
}

// The tests defined after this line still run: Qt Test finds them through the class declaration
// above and the moc data included at the end.
QTEST_GUILESS_MAIN(tst_kvt80model7sim)
// The device dialogs' write jobs: each sets a value on the instrument and
// reads it back, and what it reads back is what was written.
void tst_kvt80model7sim::writeCommandsAreReadBack()
{
    CSimInstrument sim;
    sim.setAddress(5);
    CSimModel7 model(&sim);
    model.buildRing(2, 12, 512, 5, true, Start);
    CSimTcpListenLink link(&sim);
    COXTKVT80Model7KernelInfo info;
    COXTKVT80DeviceState *state = interviewModel7(link, info);
    QVERIFY(state && state->channelHolder());
    // The code held by the simulator shows that the first interview got through, so the later
    // comparisons start from known values.
    QCOMPARE(state->brigadeCode(), QStringLiteral("12"));

    const QDateTime set(QDate(2024, 6, 1), QTime(9, 30, 14));
    runChain(info, TimeSetting, {set, true});
    QCOMPARE(model.clock, set);
    QCOMPARE(state->deviceTime(), set);
    QVERIFY(state->summerTime());

    // The first list holds the limits and the second the alarms, both by channel position: channel
    // 0 gets 1500 and 150, channel 1 gets 2500 and 250.
    runChain(info, ChannelsSetting, {QVariantList{1500, 2500}, QVariantList{150, 250}});
    auto *first = objectCast<COXTKVT80Model7Channel>(state->channelHolder()->channelAt(0));
    auto *second = objectCast<COXTKVT80Model7Channel>(state->channelHolder()->channelAt(1));
    QVERIFY(first && second);
    QCOMPARE(first->limit(), 1500);
    QCOMPARE(second->limit(), 2500);
    QCOMPARE(first->alarm(), 150);
    QCOMPARE(second->alarm(), 250);

    // Brigade, work, field, cluster, well, as the codes dialog passes them.
    runChain(info, CodesSetting, {"21", "31", "41", "8", "9"});
    // The instrument keeps the codes as brigade, cluster, well, work, field, so 8 and 9 move ahead
    // of 31 and 41. The extra parentheses keep the macro from splitting the list at its commas.
    QCOMPARE(model.codes, (QVector<quint16>{21, 8, 9, 31, 41}));
    QCOMPARE(state->brigadeCode(), QStringLiteral("21"));
    QCOMPARE(state->workCode(), QStringLiteral("31"));
    QCOMPARE(state->fieldCode(), QStringLiteral("41"));
    QCOMPARE(state->clusterCode(), QStringLiteral("8"));
    QCOMPARE(state->wellCode(), QStringLiteral("9"));
}

void tst_kvt80model7sim::waveformMovesTheValue()
{
    CSimInstrument sim;
    sim.setAddress(5);
    CSimModel7 model(&sim);
    model.buildRing(2, 12, 512, 5, true, Start);
    double now = 0.0;
    // The lambda holds a reference to now, so assigning to now moves the simulator's clock without
    // any waiting.
    model.waveClock.setSource([&now] { return now; });
    // The wave swings by 50 around 100 with a period of 90: it rises from 50 at 0 through 100 at
    // 22.5 to 150 at 45. It is set before the interview, so the first value read is already 50.
    QVERIFY(SSimWaveform::fromText(QStringLiteral("triangle:100:50:90"), model.channels[0].waveform));
    CSimTcpListenLink link(&sim);
    COXTKVT80Model7KernelInfo info;
    COXTKVT80DeviceState *state = interviewModel7(link, info);
    QVERIFY(state && state->channelHolder());
    COXTBaseChannel *channel = state->channelHolder()->channelAt(0);
    QVERIFY(channel);
    QVERIFY(qAbs(channel->value() - 50.0) < 1e-9);   // point 1: raw 500
    now = 22.5;
    runChain(info, TrendInterview);
    QVERIFY(qAbs(channel->value() - 100.0) < 1e-9);
    now = 45.0;
    runChain(info, TrendInterview);
    QVERIFY(qAbs(channel->value() - 150.0) < 1e-9);
    // The other channel keeps its fixed raw value.
    QVERIFY(qAbs(state->channelHolder()->channelAt(1)->value() + 0.01) < 1e-9);
}

#include "tst_kvt80model7sim.moc"
