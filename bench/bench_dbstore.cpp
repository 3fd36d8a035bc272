// The SQLite archive store under load: 100 device-days (10 devices x 10 days,
// 16 channels every 10 s) arrive as pending hand-overs of 409 600 accounted
// bytes and are stored (merged into their rows) through the pool, against
// inserting the same final blobs with plain QSqlQuery in one transaction.
// Then the latency of a one-month channels query for one device among 100.

#include "benchmemory.h"
#include "archive/dbarchiveinfo.h"
#include "archive/dbconnectionpool.h"
#include "archive/dbmanager.h"
#include "archive/dbschema.h"
#include "archive/kvt80archivedata.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWriteLocker>

#include <algorithm>

using namespace OXTCore;

namespace {

constexpr int kDevices = 10;
constexpr int kDays = 10;
constexpr int kChannels = 16;
constexpr int kRecordStepSeconds = 10;
constexpr qint64 kHandOverBytes = 409600;
constexpr int kQueryDevices = 100;
constexpr int kQueryDays = 31;
constexpr int kQueryRuns = 20;

const QDate kFirstDay(2024, 3, 1);

// Describes a day and gives it one empty stream. Each piece of a day is built by this function, so
// all pieces of one date carry the same channel and code descriptions and differ only in their
// records.
COXTKVT80ArchiveDataDayItem *newDayItem(const QDate &date)
{
    auto *day = new COXTKVT80ArchiveDataDayItem;
    day->setDate(date);
    // These ids, 0 to 15, are the ones record() puts into channelId; both loops run to kChannels
    // and have to stay in step.
    for (quint16 id = 0; id < kChannels; ++id) {
        auto *info = new COXTKVT80ArchiveDataChannelInfo;
        info->setId(id);
        info->setName("Channel_" + QByteArray::number(id));
        info->setSymbol("Ch_" + QByteArray::number(id));
        info->setMeasure("MPa");
        day->addArchiveDataChannelInfo(info);
    }
    auto *codes = new COXTKVT80ArchiveDataCodesInfo;
    // The five texts, in order of their keys, are the same as the codes record() sets on each
    // block.
    codes->setCodeValues({{0, "12"}, {1, "3"}, {2, "101"}, {3, "7"}, {4, "1234"}});
    day->addArchiveDataCodesInfo(codes);
    auto *stream = new COXTKVT80ArchiveDataStream;
    // handOversOfDay() fetches the stream by this index with stream(1), so the two numbers belong
    // together.
    stream->setIndex(1);
    day->addArchiveDataStream(stream);
    return day;
}

// Builds the record for one second of the day. Its content depends on the second alone, so every
// device and every date gets the same values.
COXTKVT80BaseArchiveDataBlock *record(int second)
{
    const int n = second / kRecordStepSeconds;
    auto *block = new COXTKVT80Model14ArchiveParametersDataBlock;
    // Three records share one upper half, and the lower half steps by 160 among them. Second 50
    // gives n = 5: upper half 1, lower half 320. The index thus rises strictly through the day and
    // no two records of a day share one.
    block->setIndex((quint64(n / 3) << 32) | quint64((n % 3) * 160));
    block->setTime(QTime::fromMSecsSinceStartOfDay(second * 1000));
    block->setCodes({"12", "3", "101", "7", "1234"});
    QVector<SKVT80Model14ChannelValue> values(kChannels);
    for (int c = 0; c < kChannels; ++c) {
        values[c].channelId = quint16(c);
        // The value sits above the low four bits, which are fixed at 2. Channel 2 at second 3000
        // gives 2000 + 9000 % 5000 = 6000, packed as 6000 * 16 + 2 = 96002. The largest possible
        // value, 19999, still fits easily after the shift.
        values[c].packed = qint32(((1000 * c + (second * (c + 1)) % 5000) << 4) | 2);
    }
    block->setValues(values);
    return block;
}

COXTKVT80ArchiveData *archiveOf(const QUuid &device, COXTKVT80ArchiveDataDayItem *day)
{
    auto *archive = new COXTKVT80ArchiveData;
    archive->setDeviceGuid(device);
    archive->addArchiveDataDayItem(day);
    return archive;
}

// The hand-overs of one device-day, in arrival order.
QList<COXTKVT80ArchiveDataDayItem *> handOversOfDay(const QDate &date)
{
    QList<COXTKVT80ArchiveDataDayItem *> pieces;
    COXTKVT80ArchiveDataDayItem *piece = newDayItem(date);
    for (int second = 0; second < 86400; second += kRecordStepSeconds) {
        // A day has 8640 records. The size is looked at only when the piece's own count reaches a
        // multiple of 100, so a piece can pass kHandOverBytes by up to 100 records before it is
        // closed. The count starts again with each new piece.
        piece->stream(1)->addArchiveDataBlock(record(second));
        // The pending store is checked after each analysis of 100 records.
        if (piece->stream(1)->blockCount() % 100 == 0 && piece->dataSize() >= kHandOverBytes) {
            pieces.append(piece);
            piece = newDayItem(date);
        }
    }
    // The rest of the day goes out however small it is. Full pieces take whole hundreds of the
    // 8640 records, so at least 40 remain here; a piece without records would be deleted, not
    // handed over.
    if (piece->stream(1)->blockCount() > 0)
        pieces.append(piece);
    else
        delete piece;
    return pieces;
}

// Puts fresh settings with this folder into the shared storage, under its write lock. Both
// benchmarks call it before they make their manager, so that each works in its own temporary
// folder.
void useDbFolder(const QString &folder)
{
    QWriteLocker locker(CServerSharedDataStorage::lock());
    auto *settings = new COXTServerSettings;
    settings->setDbFolderPath(folder);
    CServerSharedDataStorage::instance()->setServerSettings(settings);
}

// Blocks until the manager reports the end of its waiting, while events go on being handled.
void waitIdle(CDBManager *manager)
{
    QEventLoop loop;
    QObject::connect(manager, &CDBManager::signalWaitEnd, &loop, &QEventLoop::quit);
    // The flag is set from inside the running loop. Set directly, it could bring signalWaitEnd
    // before exec(), where quit() has no effect, and the loop would then never end.
    QTimer::singleShot(0, manager, &CDBManager::slotSetWaitFlag);
    loop.exec();
}

// Returns a manager whose project and devices are already in place: the first wait finishes the
// database before devices are added, the second finishes the devices, so neither is counted in a
// later timing. The caller deletes the manager.
CDBManager *newManager(const QUuid &project, const QList<QUuid> &devices)
{
    auto *manager = new CDBManager;
    manager->slotCreateDBAndAddProject(project, QStringLiteral("Project"));
    waitIdle(manager);
    for (const QUuid &device : devices)
        manager->slotAddDevice(project, device);
    waitIdle(manager);
    return manager;
}

QList<QUuid> newGuids(int count)
{
    QList<QUuid> guids;
    for (int i = 0; i < count; ++i)
        guids.append(QUuid::createUuid());
    return guids;
}

// Gives 0 for a time of zero instead of dividing by it; 100 items in 2 000 000 000 ns give 50.
double perSecond(int count, qint64 nanoseconds)
{
    return nanoseconds > 0 ? double(count) / (double(nanoseconds) / 1e9) : 0.0;
}

struct SFinalBlobs
{
    QByteArray codes;
    QByteArray channels;
};

// The same rows written the plain way: one transaction, prepared inserts.
qint64 plainInserts(const QString &path, const QList<SFinalBlobs> &blobs)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery query(db);
        for (const QString &sql : CDBSchema::statements())
            query.exec(sql);
        // Opening the file and making the tables stay outside the timing; preparing the inserts
        // and the commit are inside it.
        QElapsedTimer timer;
        timer.start();
        db.transaction();
        QSqlQuery codes(db);
        codes.prepare(QStringLiteral("INSERT INTO T_CODE (F_ID_DEVICE, F_DATE, F_DATA, F_VER) VALUES (?, ?, ?, 1)"));
        QSqlQuery channels(db);
        channels.prepare(
            QStringLiteral("INSERT INTO T_CHANNEL (F_ID_DEVICE, F_DATE, F_DATA, F_VER) VALUES (?, ?, ?, 1)"));
        for (int i = 0; i < blobs.size(); ++i) {
            // Turns the position in the list back into a row key, which holds only for a complete
            // list sorted by device and then date, as storeHandOvers() reads it. Position 23
            // becomes device 3 and 4 March.
            const QVariantList values{i / kDays + 1, kFirstDay.addDays(i % kDays)};
            for (QSqlQuery *q : {&codes, &channels}) {
                q->addBindValue(values.at(0));
                q->addBindValue(values.at(1));
                q->addBindValue(q == &codes ? blobs.at(i).codes : blobs.at(i).channels, QSql::In | QSql::Binary);
                q->exec();
            }
        }
        db.commit();
        const qint64 elapsed = timer.nsecsElapsed();
        db.close();
        return elapsed;
    }
}

// Stores the hand-overs; returns the elapsed time and the final blobs.
qint64 storeHandOvers(const QString &folder, QList<SFinalBlobs> &finalBlobs, int &handOvers, qint64 &accounted,
                      qint64 &mergeOnlyNs)
{
    useDbFolder(folder);
    const QList<QUuid> devices = newGuids(kDevices);
    CDBManager *manager = newManager(QUuid::createUuid(), devices);
    QList<QPair<QUuid, QList<COXTKVT80ArchiveDataDayItem *>>> arrivals;
    for (int day = 0; day < kDays; ++day) {
        // All pieces are built before any timer starts, so making the records costs the store
        // nothing. With the day as the outer loop, consecutive arrivals belong to different
        // devices.
        for (const QUuid &device : devices)
            arrivals.append({device, handOversOfDay(kFirstDay.addDays(day))});
    }
    // The same merges without the database, to tell them from the store's own cost.
    QElapsedTimer timer;
    timer.start();
    for (const auto &arrival : qAsConst(arrivals)) {
        QByteArray channels;
        QByteArray codes;
        for (COXTKVT80ArchiveDataDayItem *piece : arrival.second) {
            // A null blob marks the first piece of a device-day, which is encoded by itself; each
            // later piece is merged into the result so far. This pass must come before the
            // hand-over below, after which the pieces are no longer touched here.
            channels = channels.isNull() ? piece->channelsData(true)
                                         : piece->getChannelsData(0, 1, channels, true, true);
            codes = codes.isNull() ? piece->codesData(true) : piece->getCodesData(1, codes, true, true);
        }
    }
    mergeOnlyNs = timer.nsecsElapsed();

    timer.restart();
    // Every device hands its pieces over in turn, as the analyzers do.
    for (const auto &arrival : qAsConst(arrivals)) {
        for (COXTKVT80ArchiveDataDayItem *piece : arrival.second) {
            // The size is read while the piece is still in hand, before addArchiveData() receives
            // it.
            accounted += piece->dataSize();
            ++handOvers;
            manager->addArchiveData(archiveOf(arrival.first, piece));
        }
    }
    // Part of the timing, so that work still pending after the last addArchiveData() counts as
    // well.
    waitIdle(manager);
    const qint64 elapsed = timer.nsecsElapsed();
    delete manager;

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("read"));
    db.setDatabaseName(folder + QStringLiteral("/OXTDB"));
    db.open();
    QSqlQuery query(db);
    // The join gives one row per device-day that has both its codes and its channels. The sort
    // order is what lets plainInserts() work out device and date from the position.
    query.exec(QStringLiteral("SELECT T_CODE.F_DATA, T_CHANNEL.F_DATA FROM T_CODE INNER JOIN T_CHANNEL ON "
                              "T_CODE.F_ID_DEVICE = T_CHANNEL.F_ID_DEVICE AND T_CODE.F_DATE = T_CHANNEL.F_DATE "
                              "ORDER BY T_CODE.F_ID_DEVICE, T_CODE.F_DATE"));
    while (query.next())
        finalBlobs.append({query.value(0).toByteArray(), query.value(1).toByteArray()});
    // Qt wants no query or database object left on a connection when it is removed by name, so
    // both are replaced by empty ones first.
    query = QSqlQuery();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("read"));
    return elapsed;
}

// Milliseconds from asking for one month of one device to the answer.
QList<double> queryLatencies(const QString &folder, const QByteArray &channelsBlob, const QByteArray &codesBlob)
{
    useDbFolder(folder);
    const QList<QUuid> devices = newGuids(kQueryDevices);
    CDBManager *manager = newManager(QUuid::createUuid(), devices);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(manager->databasePath());
        db.open();
        db.transaction();
        QSqlQuery insert(db);
        for (const char *sql : {"INSERT INTO T_CHANNEL (F_ID_DEVICE, F_DATE, F_DATA, F_VER) VALUES (?, ?, ?, 1)",
                                "INSERT INTO T_CODE (F_ID_DEVICE, F_DATE, F_DATA, F_VER) VALUES (?, ?, ?, 1)"}) {
            insert.prepare(QString::fromLatin1(sql));
            // Rows are written straight into the manager's database under device ids 1 to 100, the
            // numbers its devices must have there for the queries to find them. The two tables
            // take 6200 inserts, all in one transaction.
            for (int device = 1; device <= kQueryDevices; ++device) {
                for (int day = 0; day < kQueryDays; ++day) {
                    insert.addBindValue(device);
                    insert.addBindValue(kFirstDay.addDays(day));
                    // Every row of a table gets the same blob, so each query reads the same amount
                    // whichever device it asks for.
                    insert.addBindValue(QString(sql).contains("T_CHANNEL") ? channelsBlob : codesBlob,
                                        QSql::In | QSql::Binary);
                    insert.exec();
                }
            }
        }
        db.commit();
        // The statement has to let go of the connection before it is closed and removed.
        insert = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    }
    QStringList dates;
    for (int day = 0; day < kQueryDays; ++day)
        dates.append(kFirstDay.addDays(day).toString(QStringLiteral("yyyy-MM-dd")));

    QList<double> latencies;
    QEventLoop loop;
    QElapsedTimer timer;
    QObject::connect(manager, &CDBManager::signalKvt80ArchiveChannelsInfoResponce, &loop,
                     [&](QUuid, uint, QStringList, COXTDBKVT80ArchiveChannelsInfo *a,
                         COXTDBKVT80ArchiveChannelsInfo *b) {
                         // The time is taken first, so freeing the answer is not measured. The two
                         // results belong to this handler, which deletes them.
                         latencies.append(double(timer.nsecsElapsed()) / 1e6);
                         delete a;
                         delete b;
                         loop.quit();
                     });
    // One request is out at a time: the next waits until the handler has ended the loop. The 20
    // runs ask 20 different devices, so no run repeats an earlier one's rows.
    for (int run = 0; run < kQueryRuns; ++run) {
        timer.restart();
        manager->getKvt80ArchiveChannelsInfo(QUuid(), uint(run), devices.at(run % kQueryDevices),
                                             DeviceTypeKvt80Model14, dates, false);
        loop.exec();
    }
    delete manager;
    return latencies;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // A folder for each part, so that every database starts empty.
    QTemporaryDir storeDir;
    QTemporaryDir plainDir;
    QTemporaryDir queryDir;

    QList<SFinalBlobs> finalBlobs;
    int handOvers = 0;
    qint64 accounted = 0;
    qint64 mergeOnlyNs = 0;
    // Runs first because the other two parts feed on its final blobs.
    const qint64 storeNs = storeHandOvers(storeDir.path(), finalBlobs, handOvers, accounted, mergeOnlyNs);
    const int deviceDays = kDevices * kDays;
    // A device-day ends as two rows, one in T_CODE and one in T_CHANNEL, hence the factor 2 in the
    // row rate.
    out << "store: " << deviceDays << " device-days in " << handOvers << " hand-overs (" << accounted
        << " accounted bytes): " << storeNs / 1000000 << " ms, " << perSecond(deviceDays, storeNs)
        << " device-days/s, " << perSecond(2 * deviceDays, storeNs) << " final rows/s, "
        << perSecond(4 * handOvers, storeNs) << " statements/s\n";
    out << "  of which the day merges alone (same pieces, no database, one thread): " << mergeOnlyNs / 1000000
        << " ms\n";

    const qint64 plainNs = plainInserts(plainDir.filePath(QStringLiteral("OXTDB")), finalBlobs);
    out << "plain QSqlQuery, one transaction: " << finalBlobs.size() << " device-days: " << plainNs / 1000000
        << " ms, " << perSecond(finalBlobs.size(), plainNs) << " device-days/s, "
        << perSecond(2 * finalBlobs.size(), plainNs) << " rows/s\n";

    // Without stored rows there is no blob to fill the query database with, and first() needs a
    // list that is not empty.
    if (finalBlobs.isEmpty())
        return 1;
    QList<double> latencies = queryLatencies(queryDir.path(), finalBlobs.first().channels, finalBlobs.first().codes);
    // Median, minimum and maximum are read by position below. With 20 runs the median is the
    // eleventh value, the upper of the two middle ones.
    std::sort(latencies.begin(), latencies.end());
    out << "one-month channels query, 1 device of " << kQueryDevices << " (" << kQueryDays << " days, blob "
        << finalBlobs.first().channels.size() << " bytes): median " << latencies.at(latencies.size() / 2)
        << " ms, min " << latencies.first() << " ms, max " << latencies.last() << " ms over " << latencies.size()
        << " runs\n";
    // The stream keeps its own buffer; flushing it here puts the figures out ahead of the memory
    // line.
    out.flush();
    OXTBench::printPeakResident();
    return 0;
}
