/*
 * Checks that the records written to a simulated instrument arrive in the database unchanged and
 * under the same keys. writeDay appends records to the simulator and notes in m_expected what each
 * should look like. The test then runs the interview, hands over what is still pending, waits for
 * the manager and decodes the stored rows into the same SBlock form, to compare them by day and
 * key. The pending store and the shared storage are single instances that outlive a test, so init
 * and cleanup handle them around each data row.
 */
#include <QtTest>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThreadPool>

#include "dbfixtures.h"
#include "kernelharness.h"

#include "archive/archivedatablock.h"
#include "model/archivestate.h"
#include "archive/dbmanager.h"
#include "archive/kvt80archivedata.h"
#include "kernels/basekernel.h"
#include "kernels/basekernelresponceanalyzer.h"
#include "kernels/kernelfactory.h"
#include "kernels/kvt80model14responceanalyzer.h"
#include "archive/pendingarchivestorage.h"
#include "model/archivestateholder.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/message.h"
#include "model/shareddatastorage.h"
#include "model/system.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "simmodel14.h"

using namespace OXTCore;
using namespace OXTSim;
using namespace OXTTest;

// From the instrument's flash ring to the rows of OXTDB: the simulated model 14
// is interviewed over loopback TCP, the pending store hands the decoded days to
// the real database manager, and the file is read back.
class tst_dbendtoend : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void ringReachesDatabase_data();
    void ringReachesDatabase();

private:
    // One stored block as the instrument wrote it: the whole value vector
    // (channel id, packed value) of a parameters record, or an event.
    struct SBlock
    {
        // Filled only for parameters records, while the other three fields are set only for
        // events. All four are compared, so one kind cannot pass for the other.
        QVector<QPair<quint16, qint32>> values;
        bool event = false;
        qint32 code = 0;
        QList<quint32> parameters;
        bool operator==(const SBlock &other) const
        {
            return values == other.values && event == other.event && code == other.code
                   && parameters == other.parameters;
        }
        // Used in the failure message, for instance "0=1014 1=-25" for a key frame or "event 1283
        // 7 7" for the first event of a day.
        QString text() const
        {
            QStringList parts;
            for (const auto &value : values)
                parts << QStringLiteral("%1=%2").arg(value.first).arg(value.second);
            if (event) {
                parts << QStringLiteral("event %1").arg(code);
                for (quint32 parameter : parameters)
                    parts << QString::number(parameter);
            }
            return parts.join(QLatin1Char(' '));
        }
    };
    int interview(int maxKernels = 200);
    void writeDay(const QDate &date, int records);
    void handOverPending();
    quint64 lastRecordKey() const;

    QTemporaryDir *m_dir = nullptr;
    CDBManager *m_manager = nullptr;
    QUuid m_project;
    QUuid m_deviceGuid;
    CSimInstrument *m_instrument = nullptr;
    CSimModel14 *m_sim = nullptr;
    CSimTcpListenLink *m_link = nullptr;
    CKernelHarness m_harness;
    // What the instrument holds: per day, the record keys and the values they set.
    QMap<QDate, QMap<quint64, SBlock>> m_expected;
};

void tst_dbendtoend::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    useDbFolder(m_dir->path());
    m_project = QUuid::createUuid();

    // Static state that would otherwise carry read failures from one data row into the next.
    CKVT80Model14ResponceAnalyzer::clearSectorReadFailures();
    m_deviceGuid = installModel14Device(new COXTKVT80Model14ArchiveState);

    m_manager = new CDBManager;
    m_manager->setRetryBackoff(10);
    m_manager->slotCreateDBAndAddProject(m_project, QStringLiteral("Project"));
    // The device row is attached to the project's row, so the project has to be stored first.
    QVERIFY(waitIdle(m_manager));
    m_manager->slotAddDevice(m_project, m_deviceGuid);
    QVERIFY(waitIdle(m_manager));

    // Every decoded batch goes to the manager at once; nothing is exported.
    COXTKVT80PendingArchiveStorage::destroyInstance();
    COXTKVT80PendingArchiveStorage::SSinks sinks;
    // The sink below captures this copy of the pointer. It must not be called once the manager is
    // deleted, so cleanup destroys the pending store first.
    CDBManager *manager = m_manager;
    sinks.toDatabase = [manager](COXTBaseArchiveData *data) { manager->addArchiveData(data); };
    // Whoever receives the data owns it, so this sink frees what it does not use.
    sinks.toExport = [](COXTBaseArchiveData *data, const QString &, int) { delete data; };
    sinks.exportActive = [] { return false; };
    sinks.exportCountBlocks = [] { return 10u; };
    COXTKVT80PendingArchiveStorage::instance()->setSinks(sinks);
    COXTKVT80PendingArchiveStorage::instance()->setDatabaseThreshold(1);

    m_instrument = new CSimInstrument;
    m_instrument->setAddress(1);
    m_sim = new CSimModel14(m_instrument, 64, 8);
    m_link = new CSimTcpListenLink(m_instrument);
    // Port 0 lets the system pick a free port; interview asks the link which one it got.
    QVERIFY(m_link->listen(QHostAddress::LocalHost, 0));
    m_expected.clear();
}

void tst_dbendtoend::cleanup()
{
    // The link and the simulator were built on the instrument, so both go before it.
    delete m_link;
    delete m_sim;
    delete m_instrument;
    m_link = nullptr;
    m_sim = nullptr;
    m_instrument = nullptr;
    // Destroyed before the manager, because its database sink still points there.
    COXTKVT80PendingArchiveStorage::destroyInstance();
    delete m_manager;
    m_manager = nullptr;
    CServerSharedDataStorage::destroyInstance();
    delete m_dir;
    m_dir = nullptr;
}

int tst_dbendtoend::interview(int maxKernels)
{
    SModel14Interview interview;
    interview.deviceGuid = m_deviceGuid;
    interview.port = m_link->port();
    return m_harness.interviewModel14(interview, maxKernels);
}

quint64 tst_dbendtoend::lastRecordKey() const
{
    // The sector fills the upper 32 bits of the key and the offset the lower: sector 2 with offset
    // 0x40 gives 0x200000040. Keys therefore sort by sector, then by offset. Only the last record
    // written is looked at, so this must be called right after each appendRecord.
    const CSimModel14::SWritten written = m_sim->writtenRecords().last();
    return (quint64(written.sector) << 32) | quint32(written.offset);
}

// One key frame setting both channels, then delta records changing one at a
// time, and now and then an event.
void tst_dbendtoend::writeDay(const QDate &date, int records)
{
    QMap<quint64, SBlock> &day = m_expected[date];
    const qint32 first = 1000 + date.day();
    m_sim->appendRecord(CSimModel14Records::keyFrameParameters(QDateTime(date, QTime(8, 0)), m_sim->codes,
                                                               {first, -25}));
    // Carries the values forward from record to record. A delta record names one channel, but the
    // expected block holds both: after i = 1 and i = 2 it is 0=2002 and 1=2001.
    SBlock state;
    state.values = {{0, first}, {1, -25}};
    day.insert(lastRecordKey(), state);
    for (int i = 1; i < records; ++i) {
        // Events fall on i = 7, 14, 21 and so on. They leave state untouched, so the next delta
        // still builds on the last parameters record.
        if (i % 7 == 0) {
            m_sim->appendRecord(CSimModel14Records::deltaEvent(quint16(i * 10), 0x0503, {i, 7}));
            SBlock event;
            event.event = true;
            event.code = 0x0503;
            event.parameters = {quint32(i), 7u};
            day.insert(lastRecordKey(), event);
            continue;
        }
        const qint32 value = 2000 + i;
        // The first argument must fit quint16, which i * 10 does up to i = 6553; the days here
        // have at most 40 records.
        m_sim->appendRecord(CSimModel14Records::deltaParameters(quint16(i * 10), {{i % 2, value}}, 2));
        state.values[i % 2].second = value;
        day.insert(lastRecordKey(), state);
    }
}

// What stayed under the threshold at the end of the interview.
void tst_dbendtoend::handOverPending()
{
    // take gives null when nothing is left; otherwise the archive passes to the manager.
    if (COXTBaseArchiveData *rest = COXTKVT80PendingArchiveStorage::instance()->take(m_deviceGuid))
        m_manager->addArchiveData(rest);
}

// Whether or not the instrument's channel table could be read before its
// archive, every value lands under a channel of its own.
void tst_dbendtoend::ringReachesDatabase_data()
{
    QTest::addColumn<bool>("channelCountAnswered");
    QTest::addColumn<QList<QByteArray>>("channelNames");
    QTest::newRow("channel table read") << true << QList<QByteArray>{"Pressure", "Weight"};
    QTest::newRow("channel count request fails") << false << QList<QByteArray>{"Channel_0", "Channel_1"};
}

void tst_dbendtoend::ringReachesDatabase()
{
    QFETCH(bool, channelCountAnswered);
    QFETCH(QList<QByteArray>, channelNames);
    // Must be in place before the interview. With this request refused, the channels are expected
    // under the names Channel_0 and Channel_1.
    if (!channelCountAnswered)
        m_instrument->setHandler(0xB4, [](const QByteArray &, QByteArray &) { return false; });
    writeDay(QDate(2024, 3, 14), 40);
    m_sim->closeCluster();
    writeDay(QDate(2024, 3, 15), 30);
    m_sim->closeCluster();
    QVERIFY(interview() > 0);
    handOverPending();
    QVERIFY(waitIdle(m_manager));

    CDbFile file(m_manager->databasePath());
    const QVector<QVariantList> rows = file.rows(QStringLiteral(
        "SELECT C.F_DATE, C.F_DATA, C.F_VER FROM T_CHANNEL C JOIN T_DEVICE D ON D.F_ID = C.F_ID_DEVICE "
        "WHERE D.F_GUID = ? ORDER BY C.F_DATE"), {m_deviceGuid.toString()});
    QMap<QDate, QMap<quint64, SBlock>> stored;
    for (const QVariantList &row : rows) {
        const QDate date = row.at(0).toDate();
        // Two rows for one day would be merged in the map below and go unseen, so a repeated date
        // fails here.
        QVERIFY2(!stored.contains(date), qPrintable(row.at(0).toString()));
        COXTKVT80ArchiveDataDayItem day;
        day.setChannelsData(row.at(2).toInt(), row.at(1).toByteArray(), true);
        QList<QByteArray> names;
        for (const COXTKVT80ArchiveDataChannelInfo *info : day.channelInfos())
            names.append(info->getName());
        QCOMPARE(names, channelNames);
        QMap<quint64, SBlock> &blocks = stored[date];
        // The blocks of all streams go into one map: the key identifies a record, however the day
        // was divided into streams.
        for (const COXTKVT80ArchiveDataStream *stream : day.streams()) {
            for (auto it = stream->blocks().constBegin(); it != stream->blocks().constEnd(); ++it) {
                SBlock block;
                // A block of any other class stays empty and fails the comparison, since every
                // expected block has values or an event.
                if (auto *parameters = objectCast<COXTKVT80Model14ArchiveParametersDataBlock>(it.value())) {
                    for (const SKVT80Model14ChannelValue &value : parameters->values())
                        block.values.append({value.channelId, value.packed});
                } else if (auto *event = objectCast<COXTKVT80Model14ArchiveEventDataBlock>(it.value())) {
                    block.event = true;
                    block.code = event->event();
                    block.parameters = event->parameters();
                }
                blocks.insert(it.key(), block);
            }
        }
    }
    // Days are compared first and record keys next, so the lookups by key below find a real entry
    // and never compare a default one.
    QCOMPARE(stored.keys(), m_expected.keys());
    for (auto day = m_expected.constBegin(); day != m_expected.constEnd(); ++day) {
        const QMap<quint64, SBlock> &blocks = stored.value(day.key());
        QCOMPARE(blocks.keys(), day.value().keys());
        for (auto record = day.value().constBegin(); record != day.value().constEnd(); ++record) {
            const SBlock block = blocks.value(record.key());
            QVERIFY2(block == record.value(),
                     qPrintable(QStringLiteral("%1 record %2: [%3] stored, [%4] written")
                                    .arg(day.key().toString(Qt::ISODate))
                                    .arg(record.key(), 0, 16)
                                    .arg(block.text(), record.value().text())));
        }
    }
}

QTEST_GUILESS_MAIN(tst_dbendtoend)
#include "tst_dbendtoend.moc"
