/*
 * Writes records into a simulated ring of sectors, lets interviews fetch them, and checks that the
 * decoded blocks, the read marks and the device tree match what the simulator holds. Blocks are
 * matched by a key made of sector and offset, built the same way on both sides. The simulator's
 * count of sector reads shows what was fetched again and what was not. Archive state lives on
 * between the interviews of one case, so most cases interview, change the ring or the state, and
 * interview again. init has to set up the device, the storage sinks and the listening link before
 * the first interview.
 */
#include <QtTest>

#include <QElapsedTimer>
#include <QThreadPool>

#include "archive/archivedatablock.h"
#include "model/archivestate.h"
#include "archive/kvt80archivedata.h"
#include "kernelharness.h"
#include "kernels/basekernel.h"
#include "kernels/basekernelresponceanalyzer.h"
#include "kernels/kernelfactory.h"
#include "kernels/kvt80model14responceanalyzer.h"
#include "archive/pendingarchivestorage.h"
#include "model/archivestateholder.h"
#include "model/changeinfo.h"
#include "model/channel.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "simmodel14.h"

using namespace OXTCore;
using namespace OXTSim;

// The archive read end to end: main interviews and their follow-up kernels
// against the simulated instrument over loopback TCP.
class tst_kvt80model14archive : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void identityReachesTree();
    void waveformMovesTheValue();
    void ringIsReadAndDecoded();
    void tailAdvanceKeepsWhatWasRead();
    void changedReferenceStartsNewPass();
    void damagedSectorIsReadAgain();
    void lostSectorIsGivenUp();
    void reloadUnmarksClusters();

private:
    // Names a changed property by class id and offset; the new value is not kept.
    struct SChangeSeen
    {
        int classId;
        int offset;
    };
    // Runs a main interview and every follow-up until none is left.
    int interview(int maxKernels = 400);
    void writeDay(const QDate &date, int records);
    QSet<quint64> decodedBlockKeys() const;
    QSet<quint64> simulatorRecordKeys() const;
    COXTDevice *device() const;

    QUuid m_deviceGuid;
    // Handed to the device in init and not deleted here; the cases read the pass index and the
    // sector marks through it.
    COXTKVT80Model14ArchiveState *m_archive = nullptr;
    CSimInstrument *m_instrument = nullptr;
    CSimModel14 *m_sim = nullptr;
    CSimTcpListenLink *m_link = nullptr;
    // Grows over all interviews of a case and is emptied by init.
    QList<SChangeSeen> m_changes;
    // Data the storage has given up to the database sink; the fixture owns it until cleanup.
    QList<COXTBaseArchiveData *> m_toDatabase;
    CKernelHarness m_harness;
};

void tst_kvt80model14archive::init()
{
    // The failure counts are static and outlive a case, while damagedSectorIsReadAgain expects a
    // count of exactly 1.
    CKVT80Model14ResponceAnalyzer::clearSectorReadFailures();
    m_archive = new COXTKVT80Model14ArchiveState;
    m_deviceGuid = installModel14Device(m_archive);

    // A fresh instance, so that nothing pending from before reaches the sinks set below.
    COXTKVT80PendingArchiveStorage::destroyInstance();
    COXTKVT80PendingArchiveStorage::SSinks sinks;
    // The sinks take ownership of the data: this one keeps it for the checks, the export one
    // deletes it at once.
    sinks.toDatabase = [this](COXTBaseArchiveData *data) { m_toDatabase.append(data); };
    sinks.toExport = [](COXTBaseArchiveData *data, const QString &, int) { delete data; };
    sinks.exportActive = [] { return false; };
    sinks.exportCountBlocks = [] { return 10u; };
    COXTKVT80PendingArchiveStorage::instance()->setSinks(sinks);

    m_instrument = new CSimInstrument;
    m_instrument->setAddress(1);
    // 64 sectors in clusters of 8 make a ring of 8 clusters; tailAdvanceKeepsWhatWasRead counts on
    // both numbers.
    m_sim = new CSimModel14(m_instrument, 64, 8);
    m_link = new CSimTcpListenLink(m_instrument);
    // Port 0 lets the system choose a free port, which interview asks the link for.
    QVERIFY(m_link->listen(QHostAddress::LocalHost, 0));
    m_changes.clear();
}

void tst_kvt80model14archive::cleanup()
{
    // The link and the simulator were built on the instrument, so they go before it.
    delete m_link;
    delete m_sim;
    delete m_instrument;
    qDeleteAll(m_toDatabase);
    m_toDatabase.clear();
    COXTKVT80PendingArchiveStorage::destroyInstance();
    CServerSharedDataStorage::destroyInstance();
}

COXTDevice *tst_kvt80model14archive::device() const
{
    return CServerSharedDataStorage::instance()->system()->deviceHolder()->device(m_deviceGuid);
}

// The change records of every analysis are kept: which properties a read changed.
int tst_kvt80model14archive::interview(int maxKernels)
{
    // Returns the harness's result, which the cases require to be above zero. A limit of 1 stops
    // after the main interview, with no follow-ups.
    SModel14Interview interview;
    interview.deviceGuid = m_deviceGuid;
    interview.port = m_link->port();
    // Needed by identityReachesTree, which checks the location.
    interview.askGeoInformation = true;
    interview.inspect = [this](const QList<COXTMessage *> &messages) {
        for (COXTMessage *message : messages) {
            for (COXTObject *object : message->objects()) {
                if (auto *change = objectCast<COXTChangeInfo>(object))
                    m_changes.append({change->declaringClassId(), change->offset()});
            }
        }
    };
    return m_harness.interviewModel14(interview, maxKernels);
}

// One key frame, then delta records and an event, for one day.
void tst_kvt80model14archive::writeDay(const QDate &date, int records)
{
    const QDateTime start(date, QTime(8, 0));
    // The key frame comes first because it carries the full date and time; the records after it
    // hold only an offset from it in tenths of a second. Record 3 has offset 30 and so lies at
    // 08:00:03.
    m_sim->appendRecord(CSimModel14Records::keyFrameParameters(start, m_sim->codes, {1000, -25}));
    for (int i = 1; i < records; ++i) {
        // Each fifth record is an event. With 40 records that gives 7 events, at 5, 10 and so on
        // to 35, and 32 parameter records that alternate between channels 0 and 1.
        // reloadUnmarksClusters relies on the second event parameter being 7.
        if (i % 5 == 0)
            m_sim->appendRecord(CSimModel14Records::deltaEvent(quint16(i * 10), 3, {qint32(i), 7}));
        else
            m_sim->appendRecord(CSimModel14Records::deltaParameters(quint16(i * 10), {{i % 2, 1000 + i}}, 2));
    }
}

// Looks in both places a decoded block can be: already handed to the database sink, or still
// pending in the storage. A set hides repeats, so a block decoded twice counts once.
QSet<quint64> tst_kvt80model14archive::decodedBlockKeys() const
{
    QSet<quint64> keys;
    QList<COXTBaseArchiveData *> all = m_toDatabase;
    all += COXTKVT80PendingArchiveStorage::instance()->pendingForDatabase().values();
    for (COXTBaseArchiveData *base : all) {
        auto *data = objectCast<COXTKVT80ArchiveData>(base);
        for (const COXTKVT80ArchiveDataDayItem *day : data->dayItems())
            for (const COXTKVT80ArchiveDataStream *stream : day->streams())
                for (quint64 key : stream->blocks().keys())
                    keys.insert(key);
    }
    return keys;
}

QSet<quint64> tst_kvt80model14archive::simulatorRecordKeys() const
{
    QSet<quint64> keys;
    // The sector goes into the upper half and the offset into the lower: sector 2, offset 100
    // gives 0x0000000200000064. Widening before the shift keeps the sector bits from being lost.
    for (const CSimModel14::SWritten &written : m_sim->writtenRecords())
        keys.insert((quint64(written.sector) << 32) | quint32(written.offset));
    return keys;
}

void tst_kvt80model14archive::identityReachesTree()
{
    // The last number is the raw reading. 0x7FFFFFFF marks a missing value, so this third channel
    // must arrive with its name and limits but undefined.
    m_sim->channels.append({QStringLiteral("Level, m"), 0, 3, 0, 10, 0, 9, 0x7FFFFFFF});
    QVERIFY(interview() > 0);
    auto *state = objectCast<COXTKVT80DeviceState>(device()->deviceState());
    QCOMPARE(state->brigadeCode(), QStringLiteral("123"));
    QCOMPARE(state->wellCode(), QStringLiteral("1044"));
    QCOMPARE(state->deviceTime(), m_sim->clock);
    QCOMPARE(state->serialNumber()->model(), quint16(14));
    QVERIFY(state->haveGps());
    QVERIFY(qAbs(device()->geoState()->location().y() - 55.7583333) < 1e-6);
    COXTChannelHolder *holder = state->channelHolder();
    QCOMPARE(holder->channelsPositions().size(), 3);
    QCOMPARE(holder->channelAt(0)->name(), QStringLiteral("Pressure"));
    QCOMPARE(holder->channelAt(0)->measure(), QStringLiteral("MPa"));
    QVERIFY(qAbs(holder->channelAt(0)->value() - 0.76) < 1e-12);
    QVERIFY(qAbs(holder->channelAt(1)->value() + 0.8) < 1e-12);
    QVERIFY(!holder->channelAt(2)->isDefinedValue());
    QCOMPARE(objectCast<COXTKVT80Model14Channel>(holder->channelAt(2))->alarmHigh(), 9);
    // A right value in the tree does not prove that a change record was made for it, so the
    // records are searched separately.
    auto seen = [this](int classId, int offset) {
        for (const SChangeSeen &change : m_changes)
            if (change.classId == classId && change.offset == offset)
                return true;
        return false;
    };
    QVERIFY(seen(19, 44));
    QVERIFY(seen(19, 36));
    QVERIFY(seen(42, 24));
    QVERIFY(seen(40, 28));
    QVERIFY(seen(40, 48));
    QVERIFY(seen(61, 76));
}

// A channel on a waveform reads as a different value at each interview.
void tst_kvt80model14archive::waveformMovesTheValue()
{
    double now = 15.0;
    // The clock reads the local variable, so assigning to it moves the simulated time without
    // waiting.
    m_sim->waveClock.setSource([&now] { return now; });
    QVERIFY(SSimWaveform::fromText(QStringLiteral("sine:0.7:0.3:60"), m_sim->channels[0].waveform));
    // At 15 s the sine with period 60 is at its peak, 0.7 + 0.3 = 1.0. The square with period 10
    // is 5 s into its cycle, in the low half: -5 - 2.5 = -7.5.
    QVERIFY(SSimWaveform::fromText(QStringLiteral("square:-5:2.5:10"), m_sim->channels[1].waveform));
    QVERIFY(interview() > 0);
    COXTChannelHolder *holder = objectCast<COXTKVT80DeviceState>(device()->deviceState())->channelHolder();
    QVERIFY2(qAbs(holder->channelAt(0)->value() - 1.0) < 1e-9, qPrintable(QString::number(holder->channelAt(0)->value())));
    QVERIFY2(qAbs(holder->channelAt(1)->value() + 7.5) < 1e-9, qPrintable(QString::number(holder->channelAt(1)->value())));
    // Three quarters through the sine, 0.7 - 0.3 = 0.4; the square is again 5 s into its cycle and
    // stays low.
    now = 45.0;
    // One kernel is enough, since the main interview already brings the channel values.
    QVERIFY(interview(1) > 0);
    QVERIFY(qAbs(holder->channelAt(0)->value() - 0.4) < 1e-9);
    QVERIFY(qAbs(holder->channelAt(1)->value() + 7.5) < 1e-9);
    // 2 s into its cycle the square is in the high half: -5 + 2.5 = -2.5.
    now = 42.0;
    QVERIFY(interview(1) > 0);
    QVERIFY(qAbs(holder->channelAt(1)->value() + 2.5) < 1e-9);
    QVERIFY(holder->channelAt(1)->isDefinedValue());
}

void tst_kvt80model14archive::ringIsReadAndDecoded()
{
    writeDay(QDate(2024, 3, 14), 40);
    // Closing the cluster makes the next day start in a cluster of its own.
    m_sim->closeCluster();
    writeDay(QDate(2024, 3, 15), 30);
    m_sim->closeCluster();
    QVERIFY(interview() > 0);
    // Equality rules out both missing blocks and blocks the instrument never wrote.
    QCOMPARE(decodedBlockKeys(), simulatorRecordKeys());
    // Every sector but the head was read once.
    QCOMPARE(m_archive->readedSectorsCount(), int(m_sim->head()));
    const int reads = m_sim->sectorReads();
    QVERIFY(interview() > 0);
    QCOMPARE(m_sim->sectorReads() - reads, 1); // only the reference sector again
}

void tst_kvt80model14archive::tailAdvanceKeepsWhatWasRead()
{
    for (int day = 0; day < 6; ++day) {
        writeDay(QDate(2024, 3, 1 + day), 60);
        m_sim->closeCluster();
    }
    QVERIFY(interview() > 0);
    QCOMPARE(decodedBlockKeys(), simulatorRecordKeys());
    const QSet<quint64> before = decodedBlockKeys();
    // The ring of 8 clusters wraps: the oldest clusters are erased.
    for (int day = 6; day < 10; ++day) {
        writeDay(QDate(2024, 3, 1 + day), 60);
        m_sim->closeCluster();
    }
    // Ten clusters were filled in a ring of 8. Had the tail not moved, the checks below would
    // prove nothing.
    QVERIFY(m_sim->tail() != 0);
    const quint32 index = m_archive->currentArchiveIndex();
    const int reads = m_sim->sectorReads();
    QVERIFY(interview() > 0);
    // An unchanged index means the same pass went on; compare changedReferenceStartsNewPass, where
    // it goes up by one.
    QCOMPARE(m_archive->currentArchiveIndex(), index);
    QVERIFY(decodedBlockKeys().contains(simulatorRecordKeys()));
    // Only the four new clusters, the reference sector and the new reference.
    QCOMPARE(m_sim->sectorReads() - reads, 4 * 8 + 2);
    // What was read before the tail moved stays, though the device erased it.
    const QSet<quint64> after = decodedBlockKeys();
    QVERIFY(after.contains(before));
    QVERIFY(after.size() > before.size());
}

void tst_kvt80model14archive::changedReferenceStartsNewPass()
{
    writeDay(QDate(2024, 3, 14), 40);
    m_sim->closeCluster();
    QVERIFY(interview() > 0);
    const quint32 index = m_archive->currentArchiveIndex();
    const quint32 reference = m_archive->crcSector();
    QByteArray changed = m_sim->sectorData(reference);
    // Flipping all bits of one byte guarantees that the sector differs, whatever it held.
    changed[100] = char(changed.at(100) ^ 0xFF);
    m_sim->setSectorData(reference, changed);
    QVERIFY(interview() > 0);
    QCOMPARE(m_archive->currentArchiveIndex(), index + 1);
    QCOMPARE(m_archive->readedSectorsCount(), int(m_sim->head()));
}

void tst_kvt80model14archive::damagedSectorIsReadAgain()
{
    writeDay(QDate(2024, 3, 14), 40);
    m_sim->closeCluster();
    // Sector 2 is spoiled for one read only, so the second interview gets it whole.
    m_sim->damageReads(2, 1);
    QVERIFY(interview() > 0);
    // The damaged read was not taken as read; the next interview fetches it.
    QVERIFY(!m_archive->isSectorReaded(2));
    QCOMPARE(CKVT80Model14ResponceAnalyzer::sectorReadFailures(m_deviceGuid, 2), 1);
    QVERIFY(interview() > 0);
    QVERIFY(m_archive->isSectorReaded(2));
    QCOMPARE(decodedBlockKeys(), simulatorRecordKeys());
}

void tst_kvt80model14archive::lostSectorIsGivenUp()
{
    // Enough records to run past sector 4; the final check on the counter confirms it.
    writeDay(QDate(2024, 3, 14), 300);
    m_sim->closeCluster();
    // More bad reads than three interviews will use up, so the sector never arrives whole.
    m_sim->damageReads(2, 100);
    for (int i = 0; i < 3; ++i)
        QVERIFY(interview() > 0);
    // Read here means no longer to be fetched: after repeated failures the sector is marked
    // although its data never came.
    QVERIFY(m_archive->isSectorReaded(2));
    // Records wholly after sector 2 were still decoded.
    const QSet<quint64> decoded = decodedBlockKeys();
    int later = 0;
    for (const CSimModel14::SWritten &written : m_sim->writtenRecords()) {
        // Sector 3 is left out because it directly follows the lost one, and the head because it
        // is not read while still being filled.
        if (written.sector >= 4 && written.sector < m_sim->head()) {
            ++later;
            QVERIFY(decoded.contains((quint64(written.sector) << 32) | quint32(written.offset)));
        }
    }
    QVERIFY(later > 0);
}

void tst_kvt80model14archive::reloadUnmarksClusters()
{
    for (int day = 0; day < 5; ++day) {
        writeDay(QDate(2024, 3, 1 + day), 60);
        m_sim->closeCluster();
    }
    QVERIFY(interview() > 0);
    QCOMPARE(m_archive->readedSectorsCount(), int(m_sim->head()));
    // Clusters 0-4 hold one day each; reloading day 3 covers clusters 1 to 2
    // (the cluster before the first date may hold it too).
    m_archive->setDaysReloadList({{QDate(2024, 3, 3), QDate(2024, 3, 3)}});
    // The first interview uses up the list and clears the read marks; the second fetches those
    // sectors.
    QVERIFY(interview() > 0);
    QVERIFY(interview() > 0);
    QVERIFY(m_archive->daysReloadList().isEmpty());
    QVERIFY(m_archive->datesMap().size() >= 3);
    // The map goes from cluster to date: days start at March 1 in cluster 0, so cluster 2 holds
    // March 3.
    QCOMPARE(m_archive->datesMap().value(2), QDate(2024, 3, 3));
    // The next interview fetched the un-marked sectors again and decoded them.
    QCOMPARE(m_archive->readedSectorsCount(), int(m_sim->head()));
    QCOMPARE(decodedBlockKeys(), simulatorRecordKeys());
    // Every event read again holds the two parameters the instrument wrote,
    // once, wherever its day is.
    QList<COXTBaseArchiveData *> all = m_toDatabase;
    all += COXTKVT80PendingArchiveStorage::instance()->pendingForDatabase().values();
    // Guards the loops below, which would pass without checking anything if no event was found.
    int events = 0;
    for (COXTBaseArchiveData *base : all) {
        for (const COXTKVT80ArchiveDataDayItem *day : objectCast<COXTKVT80ArchiveData>(base)->dayItems())
            for (const COXTKVT80ArchiveDataStream *stream : day->streams())
                for (const COXTKVT80BaseArchiveDataBlock *block : stream->blocks()) {
                    if (const auto *event = objectCast<COXTKVT80Model14ArchiveEventDataBlock>(block)) {
                        ++events;
                        // Parameters added a second time on re-reading would show up here as 4
                        // instead of 2.
                        QCOMPARE(event->parameters().size(), 2);
                        QCOMPARE(event->parameters().at(1), quint32(7));
                    }
                }
    }
    QVERIFY(events > 0);
}

QTEST_GUILESS_MAIN(tst_kvt80model14archive)
#include "tst_kvt80model14archive.moc"
