// The Oracle export's journal of taken rows over a site's months: the real
// export, its journal file and the saves' forgetting, against a database
// that answers at once and keeps nothing. Four devices hand over their
// instruments' records (four channels, a record every 20 s, 180 rows a
// hand-over), a fifth device of the project has never told its serial
// number, and a save comes every so many rows, its read states having read
// all that was handed over in whole sectors. In the second site, halfway
// between two saves, one device is removed (its waiting records handed over
// as it goes) and a new one reads a new instrument in its place. Printed at
// 10 000, 100 000 and 1 000 000 rows (or the rows asked for): the process's
// resident memory, the journal's size on the disk and the blocks it names,
// each just before a save and just after it.
//
//   bench_takenjournal [rows] [rows between saves] [saves between removals, 0: none]
//
// (bench_takenjournal 184000 184000 0 runs one save interval of 184 000 rows,
// an instrument's whole archive read before the next save.)

#include "benchmemory.h"

#include "archive/archivedatablock.h"
#include "archive/archivereadcoverage.h"
#include "archive/kvt80archivedata.h"
#include "archive/oracleconfig.h"
#include "archive/oracleconnector.h"
#include "archive/oracleexport.h"
#include "archive/oraclepool.h"
#include "model/archivestate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QReadWriteLock>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace OXTCore;

namespace {

constexpr int kChannels = 4;
constexpr int kBlocksPerHandOver = 45;
constexpr int kRowsPerHandOver = kChannels * kBlocksPerHandOver;
constexpr int kDevices = 4;
constexpr int kRecordsPerSector = 100;
constexpr int kSecondsPerRecord = 20;
const QDateTime kStart(QDate(2024, 1, 1), QTime(0, 0));

// Answers as the central database would and keeps nothing: the memory is
// the export's.
class CAnsweringConnector : public IDBConnectorOracle
{
public:
    using IDBConnectorOracle::IDBConnectorOracle;

    bool connect() override { return true; }
    bool open() override { return true; }
    bool performQuery(CDBSqlRequest *request, TOracleRows &rows) override
    {
        static QAtomicInteger<quint64> ids(1000);
        if (request->sql.startsWith(QLatin1String("CALL ")))
            rows.append({QVariant(quint64(ids.fetchAndAddRelaxed(1)))});
        return true;
    }
};

// One device of the site and the instrument it reads.
struct SDevice
{
    QUuid guid = QUuid::createUuid();
    QString serial;
    qint64 records = 0;
};

COXTKVT80ArchiveDataDayItem *dayOf(const QDate &date)
{
    auto *day = new COXTKVT80ArchiveDataDayItem;
    day->setDate(date);
    for (int c = 0; c < kChannels; ++c) {
        auto *info = new COXTKVT80ArchiveDataChannelInfo;
        info->setId(quint16(c));
        info->setName(QByteArray("Channel ") + QByteArray::number(c));
        info->setSymbol("S");
        info->setMeasure("MPa");
        info->setDeviceChannelNumber(quint16(0x0101 * (c + 1)));
        day->addArchiveDataChannelInfo(info);
    }
    auto *codes = new COXTKVT80ArchiveDataCodesInfo;
    codes->setCodeValue(KVT80CodeBrigade, "12");
    codes->setCodeValue(KVT80CodeWork, "3");
    codes->setCodeValue(KVT80CodeField, "45");
    codes->setCodeValue(KVT80CodeCluster, "6");
    codes->setCodeValue(KVT80CodeWell, "789");
    day->addArchiveDataCodesInfo(codes);
    auto *stream = new COXTKVT80ArchiveDataStream;
    stream->setIndex(1);
    day->addArchiveDataStream(stream);
    return day;
}

// The device's next records, in pass 1 of its instrument's flash; a
// hand-over never crosses midnight (180 hand-overs a day).
COXTKVT80ArchiveData *nextRecords(SDevice &device)
{
    const QDateTime first = kStart.addSecs(device.records * kSecondsPerRecord);
    COXTKVT80ArchiveDataDayItem *day = dayOf(first.date());
    COXTKVT80ArchiveDataStream *stream = day->streams().first();
    SKVT80BlockCodes codes{"12", "3", "45", "6", "789"};
    for (int b = 0; b < kBlocksPerHandOver; ++b, ++device.records) {
        auto *block = new COXTKVT80Model14ArchiveParametersDataBlock;
        const quint32 sector = quint32(device.records / kRecordsPerSector);
        const quint32 offset = quint32(device.records % kRecordsPerSector) * 40;
        block->setIndex(COXTKVT80ArchiveDataStream::blockIndex(sector, offset));
        block->setTime(kStart.addSecs(device.records * kSecondsPerRecord).time());
        block->setCodes(codes);
        QVector<SKVT80Model14ChannelValue> values;
        for (int c = 0; c < kChannels; ++c) {
            SKVT80Model14ChannelValue value;
            value.channelId = quint16(c);
            value.packed = qint32(quint32((device.records * 7 + c * 1013) % 100000) << 4) | 1;
            values.append(value);
        }
        block->setValues(values);
        stream->addArchiveDataBlock(block);
    }
    auto *archive = new COXTKVT80ArchiveData;
    archive->setDeviceGuid(device.guid);
    archive->addArchiveDataDayItem(day);
    return archive;
}

bool settle(COXTDatabaseOracle &exporter)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (exporter.isIdle() && exporter.queuedDayCount() == 0 && exporter.waiterCount() == 0
            && exporter.pool()->isIdle())
            return true;
    }
    return false;
}

// Every whole sector handed over is read in the saved state.
void addReadState(CArchiveReadCoverage &coverage, const SDevice &device)
{
    COXTKVT80Model14ArchiveState state;
    state.setSectorsCount(1u << 20);
    state.setSectorsPerCluster(8);
    state.setCurrentHeadSector((1u << 20) - 1);
    state.setCurrentArchiveIndex(1);
    state.setFirstRead(false);
    const qint64 whole = device.records / kRecordsPerSector;
    if (whole > 0)
        state.setReadedSectorsMap({QPoint(0, int(whole - 1))});
    coverage.addDevice(device.serial, &state);
}

struct SFigures
{
    double residentMb = 0;
    qint64 fileBytes = 0;
    int blocks = 0;
};

SFigures figures(const COXTDatabaseOracle &exporter, const QString &journal)
{
    return {OXTBench::residentMb(), QFileInfo(journal).size(), exporter.takenBlockCount()};
}

// One site: false when the export stalled.
bool runSite(const QString &name, int savesPerChange, qint64 rows, qint64 rowsPerSave)
{
    QTemporaryDir folder;
    const QJsonObject configuration{{QStringLiteral("host"), QStringLiteral("bench")},
                                    {QStringLiteral("dataBaseName"), QStringLiteral("bench")},
                                    {QStringLiteral("user"), QStringLiteral("bench")},
                                    {QStringLiteral("password"), QStringLiteral("bench")},
                                    {QStringLiteral("countConnections"), 2},
                                    {QStringLiteral("countBlocks"), 1},
                                    {QStringLiteral("countPoints"), 100},
                                    {QStringLiteral("path"), folder.path()},
                                    {QStringLiteral("vng"), 0}};
    QFile file(QDir(folder.path()).filePath(QStringLiteral("ConfigurationOracle")));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(configuration).toJson()) <= 0)
        return false;
    file.close();
    COXTConfigOracle::setFolder(folder.path());
    setOracleConnectorFactory([](const QString &host, const QString &driver, const QString &database,
                                 const QString &user, const QString &password, const QString &connection) {
        return new CAnsweringConnector(host, driver, database, user, password, connection);
    });
    const QString journal = QDir(folder.path()).filePath(COXTDatabaseOracle::takenFileName());
    const QString backlog = QDir(folder.path()).filePath(COXTDatabaseOracle::backlogFileName());
    bool settled = false;
    {
        auto exporter = std::make_unique<COXTDatabaseOracle>();
        if (!exporter->enabled() || !settle(*exporter))
            return false;
        std::printf("\n%s (resident at the start %.1f MB)\n%10s  %-12s %12s %14s %10s\n", qPrintable(name),
                    OXTBench::residentMb(), "rows", "", "resident MB", "journal bytes", "blocks");
        exporter->openTakenJournal(journal);
        int serials = 0;
        const auto newDevice = [&serials] {
            SDevice device;
            device.serial = QStringLiteral("0e0000010002%1").arg(++serials, 4, 16, QLatin1Char('0'));
            return device;
        };
        QVector<SDevice> devices;
        for (int d = 0; d < kDevices; ++d)
            devices.append(newDevice());
        const QUuid unidentified = QUuid::createUuid();
        COXTKVT80Model14ArchiveState neverRead;
        QReadWriteLock pendingLock(QReadWriteLock::Recursive);
        qint64 exported = 0;
        qint64 nextReport = 10000;
        qint64 saves = 0;
        qint64 handOvers = 0;
        QElapsedTimer clock;
        clock.start();
        settled = true;
        // On to the first save at or past the last figure asked for.
        while (nextReport <= rows && settled) {
            SDevice &device = devices[int(handOvers++ % kDevices)];
            exporter->addArchiveData(nextRecords(device), device.serial, DeviceTypeKvt80Model14);
            exported += kRowsPerHandOver;
            settled = settle(*exporter);
            if (!settled)
                break;
            const qint64 interval = exported / rowsPerSave;
            const bool halfway = (exported - kRowsPerHandOver) % rowsPerSave < rowsPerSave / 2
                                 && exported % rowsPerSave >= rowsPerSave / 2;
            if (savesPerChange > 0 && halfway && interval % savesPerChange == 0) {
                // A device removed: what it still had waiting goes as it goes.
                SDevice &gone = devices[int(interval / savesPerChange % kDevices)];
                exporter->addArchiveData(nextRecords(gone), gone.serial, DeviceTypeKvt80Model14);
                exported += kRowsPerHandOver;
                settled = settle(*exporter);
                gone = newDevice();
            }
            if (interval == (exported - kRowsPerHandOver) / rowsPerSave)
                continue;
            const SFigures before = figures(*exporter, journal);
            ++saves;
            CArchiveReadCoverage coverage;
            for (const SDevice &each : qAsConst(devices))
                addReadState(coverage, each);
            coverage.addUnidentifiedDevice(unidentified, &neverRead);
            if (!exporter->saveBacklog(backlog, &pendingLock, {}))
                return false;
            exporter->forgetTakenCoveredBy(coverage);
            if (exported >= nextReport) {
                const SFigures after = figures(*exporter, journal);
                std::printf("%10lld  %-12s %12.1f %14lld %10d\n", exported, "before save", before.residentMb,
                            before.fileBytes, before.blocks);
                std::printf("%10s  %-12s %12.1f %14lld %10d\n", "", "after save", after.residentMb, after.fileBytes,
                            after.blocks);
                std::fflush(stdout);
                while (nextReport <= exported)
                    nextReport *= 10;
            }
        }
        std::printf("%lld saves, %.1f s\n", saves, clock.elapsed() / 1000.0);
    }
    setOracleConnectorFactory({});
    COXTConfigOracle::setFolder(QString());
    return settled;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const qint64 rowsPerSave = argc > 2 ? QByteArray(argv[2]).toLongLong() : 7200;
    const int savesPerChange = argc > 3 ? QByteArray(argv[3]).toInt() : 1;
    std::printf("%lld rows, a save every %lld rows (%d rows a hand-over, four devices and one that never told "
                "its serial number)\n",
                rows, rowsPerSave, kRowsPerHandOver);
    const QString changing = savesPerChange == 1
                                 ? QStringLiteral("a device removed and another added between every two saves")
                                 : QStringLiteral("a device removed and another added every %1 saves").arg(savesPerChange);
    if (!runSite(QStringLiteral("the same four devices all along"), 0, rows, rowsPerSave)
        || (savesPerChange > 0 && !runSite(changing, savesPerChange, rows, rowsPerSave))) {
        std::printf("the export stalled\n");
        return 1;
    }
    OXTBench::printPeakResident();
    return 0;
}
