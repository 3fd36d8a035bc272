/*
 * Tests the database manager from two sides: the SQL and bound values that CRecordingDBManager
 * logs as it sends them, and the rows that a separate CDbFile connection reads back. Most cases
 * prepare the database with createdDb and addDeviceRow, which clear the log, then pass archives to
 * slotAddArchiveData and let waitIdle run the event loop until the manager has finished. Failures
 * are provoked with SQLite triggers or damaged rows. The loaded system and the list of unstored
 * archives are shared by the whole process, so cleanup resets the first and tests filter the
 * second by device GUID.
 */
#include "eventwait.h"
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>
#include <QThread>
#include <QTemporaryDir>
#include <QtTest>

#include "hangbound.h"
#include "dbfixtures.h"
#include "archive/dbschema.h"
#include "archive/unstoredarchives.h"

#include "archive/dbconnectionpool.h"
#include "archive/kvt80archivedata.h"
#include "model/device.h"
#include "model/system.h"

using namespace OXTCore;
using namespace OXTTest;

namespace {

// These are openings of statements, matched with startsWith. The same constants serve as the
// expected values, so a test compares the order of steps without spelling out each statement.
const char kDeviceSelect[] = "SELECT F_ID FROM T_DEVICE WHERE F_GUID = ?";
const char kCodesSelect[] = "SELECT F_DATA, F_VER FROM T_CODE";
const char kChannelsSelect[] = "SELECT F_DATA, F_VER FROM T_CHANNEL";
const char kCodesInsert[] = "INSERT INTO T_CODE";
const char kChannelsInsert[] = "INSERT INTO T_CHANNEL";
const char kCodesUpdate[] = "UPDATE T_CODE";
const char kChannelsUpdate[] = "UPDATE T_CHANNEL";

// Reduces the log to the known openings, in the order sent. A statement that matches none is left
// out, and since no opening is the start of another, each statement adds at most one entry.
QStringList startsOf(const QStringList &sqls)
{
    const QStringList known{kDeviceSelect, kCodesSelect, kChannelsSelect, kCodesInsert,
                            kChannelsInsert, kCodesUpdate, kChannelsUpdate};
    QStringList result;
    for (const QString &sql : sqls) {
        for (const QString &start : known) {
            if (sql.startsWith(start))
                result.append(start);
        }
    }
    return result;
}

} // namespace

class tst_DbManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void freshFolderGetsFullSchema();
    void projectRowAddedOnEveryCall();
    void addDeviceTakesFirstProjectRow();
    void olderDatabaseIsUpgraded();
    void missingTablesAndIndexesAreCreated_data();
    void missingTablesAndIndexesAreCreated();
    void waitFlagWithNothingPending();
    void twoDaysFollowStatementOrder();
    void restoredDayIsMerged();
    void secondArchiveOfDeviceWaits();
    void unknownDeviceIsDroppedAndQueueMovesOn();
    void loadedProjectGetsRowsOnDemand();
    void leavingDeviceGetsRowsOnDemand();
    void otherArchiveClassIsDeleted();
    void failedWriteIsRetriedAfterBackoff();
    void failingWriteIsSetAsideAfterFiveTries();
    void unusableStoredRowIsSetAside();
    void setAsideDayIsStoredOnceWritesSucceed();
    void setAsideDaysAreRetriedAtStart();
    void unreadableSetAsideFileIsKept_data();
    void unreadableSetAsideFileIsKept();
    void poolSettingsReachThePool();
    void destructorDropsQueuedArchives();
    void unwrittenArchivesAreListedUntilWritten();
    void handedOverArchiveIsListedAtOnce();

private:
    CRecordingDBManager *createdDb();
    QUuid addDeviceRow(CRecordingDBManager *manager);
    // A loaded project of one device, installed in the shared storage.
    static QUuid loadProjectWithDevice(COXTSystem *&system);
    QString dbPath() const { return m_dir->filePath(QStringLiteral("OXTDB")); }

    QTemporaryDir *m_dir = nullptr;
    // Created by each test and not by init, because some tests must first prepare a database file,
    // a set-aside file or a loaded project.
    CRecordingDBManager *m_manager = nullptr;
    QUuid m_project;
};

void tst_DbManager::init()
{
    m_dir = new QTemporaryDir;
    useDbFolder(m_dir->path());
    m_project = QUuid::createUuid();
}

void tst_DbManager::cleanup()
{
    // The manager goes before the folder that holds its files.
    delete m_manager;
    m_manager = nullptr;
    QWriteLocker locker(CServerSharedDataStorage::lock());
    // A system left here would outlive the test, and a later one that counts on an unknown device
    // could then get rows on demand from it.
    CServerSharedDataStorage::instance()->setSystem(nullptr);
    locker.unlock();
    delete m_dir;
}

CRecordingDBManager *tst_DbManager::createdDb()
{
    m_manager = new CRecordingDBManager;
    // Keeps the pauses between tries short, so that cases that use up all tries finish quickly.
    m_manager->setRetryBackoff(10);
    m_manager->slotCreateDBAndAddProject(m_project, QStringLiteral("Project"));
    waitIdle(m_manager);
    // From here on the log holds only what the test itself causes, which lets tests count
    // statements and address them by index.
    m_manager->sqls.clear();
    m_manager->values.clear();
    return m_manager;
}

QUuid tst_DbManager::addDeviceRow(CRecordingDBManager *manager)
{
    // In a fresh database the first device added gets row id 1 and the next one 2. Tests rely on
    // this when they bind or select F_ID_DEVICE = 1.
    const QUuid device = QUuid::createUuid();
    manager->slotAddDevice(m_project, device);
    waitIdle(manager);
    manager->sqls.clear();
    manager->values.clear();
    return device;
}

QUuid tst_DbManager::loadProjectWithDevice(COXTSystem *&system)
{
    system = COXTSystem::createDefault();
    auto *device = new COXTDevice;
    // Read before the device is handed to the system. The system itself stays with the shared
    // storage, and callers use the returned pointer only to read its GUID.
    const QUuid deviceGuid = device->objectGuid();
    system->deviceHolder()->insertDevice(device);
    // Held until the function returns, so the shared system is replaced under the write lock.
    QWriteLocker locker(CServerSharedDataStorage::lock());
    CServerSharedDataStorage::instance()->setSystem(system);
    return deviceGuid;
}

void tst_DbManager::freshFolderGetsFullSchema()
{
    m_manager = new CRecordingDBManager;
    QCOMPARE(m_manager->databasePath(), dbPath());
    m_manager->slotCreateDB();
    QVERIFY(waitIdle(m_manager));
    // One statement goes out on each start even when there is nothing to create, so the comparison
    // begins after it. The rest must be the complete schema in its defined order.
    QCOMPARE(m_manager->sqls.mid(1), CDBSchema::statements());
    CDbFile file(dbPath());
    const QSet<QString> names = file.schemaNames();
    for (const char *name : {"T_VERSION", "T_PROJECT", "T_DEVICE", "T_CODE", "T_CHANNEL", "IDX_PROJECT_GUID",
                             "IDX_DEVICE_GUID", "IDX_CODE_ID_DEVICE_DATE", "IDX_CHANNEL_ID_DEVICE_DATE"})
        QVERIFY2(names.contains(name), name);
    QCOMPARE(file.rows("SELECT F_ID, F_VALUE FROM T_VERSION"), (QVector<QVariantList>{{1, 1}}));
    QVERIFY(file.columns("T_CHANNEL").contains("F_VER"));
    QVERIFY(file.columns("T_CODE").contains("F_VER"));
}

void tst_DbManager::projectRowAddedOnEveryCall()
{
    createdDb();
    m_manager->slotCreateDBAndAddProject(m_project, QStringLiteral("Project"));
    QVERIFY(waitIdle(m_manager));
    // The schema is complete: the insert runs alone.
    QCOMPARE(m_manager->sqls.size(), 2);
    CDbFile file(dbPath());
    // createdDb has already added this project once. The same GUID is stored again and not
    // recognised as a duplicate, so two rows are expected.
    QCOMPARE(file.rows("SELECT F_GUID, F_NAME FROM T_PROJECT").size(), 2);
    QCOMPARE(file.rows("SELECT F_GUID FROM T_PROJECT").first().first().toString(), m_project.toString());
}

void tst_DbManager::addDeviceTakesFirstProjectRow()
{
    createdDb();
    // Now two project rows share one GUID. The device must get a single row that points to the
    // first of them, not one row for each match.
    m_manager->slotCreateDBAndAddProject(m_project, QStringLiteral("Project"));
    QVERIFY(waitIdle(m_manager));
    const QUuid device = addDeviceRow(m_manager);
    CDbFile file(dbPath());
    QCOMPARE(file.rows("SELECT F_PROJECT_ID, F_GUID FROM T_DEVICE"),
             (QVector<QVariantList>{{1, device.toString()}}));
    // An unknown project inserts nothing.
    m_manager->slotAddDevice(QUuid::createUuid(), QUuid::createUuid());
    QVERIFY(waitIdle(m_manager));
    QCOMPARE(file.rows("SELECT F_ID FROM T_DEVICE").size(), 1);
}

void tst_DbManager::olderDatabaseIsUpgraded()
{
    {
        // The block closes this connection before the manager opens the same file. The tables lack
        // F_VER, and there is neither a version table nor an index.
        CDbFile file(dbPath());
        QVERIFY(file.exec("CREATE TABLE T_PROJECT (F_ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                          "F_GUID TEXT(38) NOT NULL, F_NAME TEXT)"));
        QVERIFY(file.exec("CREATE TABLE T_DEVICE (F_ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                          "F_PROJECT_ID INTEGER NOT NULL, F_GUID TEXT(38) NOT NULL)"));
        QVERIFY(file.exec("CREATE TABLE T_CODE (F_ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                          "F_ID_DEVICE INTEGER NOT NULL, F_DATE DATE NOT NULL, F_DATA BLOB NOT NULL)"));
        QVERIFY(file.exec("CREATE TABLE T_CHANNEL (F_ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                          "F_ID_DEVICE INTEGER NOT NULL, F_DATE DATE NOT NULL, F_DATA BLOB NOT NULL)"));
        QVERIFY(file.exec("INSERT INTO T_CHANNEL (F_ID_DEVICE, F_DATE, F_DATA) VALUES (1, '2020-01-01', ?)",
                          {QByteArray("old")}));
    }
    m_manager = new CRecordingDBManager;
    m_manager->slotCreateDB();
    QVERIFY(waitIdle(m_manager));
    // After the statement sent on each start, the four that follow must be exactly the migration
    // from version 0.
    QCOMPARE(m_manager->sqls.mid(1, 4), CDBSchema::migrationStatements(0));
    CDbFile file(dbPath());
    QCOMPARE(file.rows("SELECT F_VALUE FROM T_VERSION WHERE F_ID = 1"), (QVector<QVariantList>{{1}}));
    // The row that was there before gets version 0, whereas rows the manager writes itself carry
    // 1.
    QCOMPARE(file.rows("SELECT F_VER FROM T_CHANNEL"), (QVector<QVariantList>{{0}}));
    QVERIFY(file.columns("T_CODE").contains("F_VER"));
    QVERIFY(file.schemaNames().contains("IDX_CHANNEL_ID_DEVICE_DATE"));
}

void tst_DbManager::missingTablesAndIndexesAreCreated_data()
{
    QTest::addColumn<QStringList>("existing");
    // Only the table is created, without a row in it, so the manager meets a version table that
    // names no version.
    const QString version = "CREATE TABLE T_VERSION (F_ID INTEGER PRIMARY KEY NOT NULL, F_VALUE INTEGER NOT NULL)";
    const QString code = "CREATE TABLE T_CODE (F_ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, F_ID_DEVICE "
                         "INTEGER NOT NULL, F_DATE DATE NOT NULL, F_DATA BLOB NOT NULL, F_VER INTEGER NOT NULL DEFAULT 0)";
    QTest::newRow("version and codes, no channels") << QStringList{version, code};
    QTest::newRow("codes only") << QStringList{code};
    // Takes statements 0 to 7 and then 9 onwards, which leaves out just the one at index 8.
    QTest::newRow("all but one index")
        << QStringList(CDBSchema::statements().mid(0, 8) + CDBSchema::statements().mid(9));
}

void tst_DbManager::missingTablesAndIndexesAreCreated()
{
    QFETCH(QStringList, existing);
    {
        CDbFile file(dbPath());
        for (const QString &sql : existing)
            QVERIFY2(file.exec(sql), qPrintable(sql));
    }
    m_manager = new CRecordingDBManager;
    m_manager->slotCreateDB();
    QVERIFY(waitIdle(m_manager));
    CDbFile file(dbPath());
    const QSet<QString> names = file.schemaNames();
    for (const char *name : {"T_VERSION", "T_PROJECT", "T_DEVICE", "T_CODE", "T_CHANNEL", "IDX_PROJECT_GUID",
                             "IDX_DEVICE_GUID", "IDX_CODE_ID_DEVICE_DATE", "IDX_CHANNEL_ID_DEVICE_DATE"})
        QVERIFY2(names.contains(name), name);
    QVERIFY(file.columns("T_CHANNEL").contains("F_VER"));
    QVERIFY(file.columns("T_CODE").contains("F_VER"));
    // A second start finds nothing to do.
    m_manager->sqls.clear();
    m_manager->slotCreateDB();
    QVERIFY(waitIdle(m_manager));
    // Only the statement sent on each start is left; anything more would mean that the first run
    // had not completed the schema.
    QCOMPARE(m_manager->sqls.size(), 1);
}

void tst_DbManager::waitFlagWithNothingPending()
{
    m_manager = new CRecordingDBManager;
    QSignalSpy spy(m_manager, &CDBManager::signalWaitEnd);
    m_manager->slotSetWaitFlag();
    // Checked without running the event loop, so the signal has to be emitted within the slot call
    // itself.
    QCOMPARE(spy.count(), 1);
}

void tst_DbManager::twoDaysFollowStatementOrder()
{
    createdDb();
    const QUuid device = addDeviceRow(m_manager);
    COXTKVT80ArchiveDataDayItem *first = eventDay(day0(), {0, 16});
    COXTKVT80ArchiveDataDayItem *second = eventDay(day0().addDays(1), {32});
    // Encoded before the handover, because the archive belongs to the manager once
    // slotAddArchiveData has been called.
    const QByteArray firstChannels = first->channelsData(true);
    const QByteArray secondCodes = second->codesData(true);
    m_manager->slotAddArchiveData(archiveOf(device, {first, second}));
    QVERIFY(waitIdle(m_manager));
    const QStringList day{kCodesSelect, kCodesInsert, kChannelsSelect, kChannelsInsert};
    // The device is looked up once per archive. Each day then follows as a whole, codes before
    // channels, with a select that decides between insert and update; here nothing is stored yet,
    // so both are inserts.
    QCOMPARE(startsOf(m_manager->sqls), QStringList{kDeviceSelect} + day + day);
    QCOMPARE(m_manager->values.at(1), (QVariantList{1, day0()}));
    // Index 5 is the codes select of the second day: index 0 is the device select and 1 to 4 are
    // the four statements of the first day.
    QCOMPARE(m_manager->values.at(5), (QVariantList{1, day0().addDays(1)}));

    CDbFile file(dbPath());
    const auto channels = file.rows("SELECT F_DATE, F_DATA, F_VER FROM T_CHANNEL ORDER BY F_DATE");
    QCOMPARE(channels.size(), 2);
    QCOMPARE(channels.at(0).at(0).toString(), QString("2024-03-05"));
    QCOMPARE(channels.at(0).at(1).toByteArray(), firstChannels);
    QCOMPARE(channels.at(0).at(2).toInt(), 1);
    const auto codes = file.rows("SELECT F_DATE, F_DATA, F_VER FROM T_CODE ORDER BY F_DATE");
    QCOMPARE(codes.size(), 2);
    QCOMPARE(codes.at(1).at(1).toByteArray(), secondCodes);
    QCOMPARE(codes.at(1).at(2).toInt(), 1);
}

void tst_DbManager::restoredDayIsMerged()
{
    createdDb();
    const QUuid device = addDeviceRow(m_manager);
    m_manager->slotAddArchiveData(archiveOf(device, {eventDay(day0(), {0})}));
    QVERIFY(waitIdle(m_manager));
    m_manager->sqls.clear();
    // Same day, but another block and another codes text, so both the channels and the codes have
    // something to merge.
    m_manager->slotAddArchiveData(archiveOf(device, {eventDay(day0(), {16}, "9")}));
    QVERIFY(waitIdle(m_manager));
    // The selects now find rows, so each insert of the first archive becomes an update and the day
    // keeps a single row per table.
    QCOMPARE(startsOf(m_manager->sqls),
             (QStringList{kDeviceSelect, kCodesSelect, kCodesUpdate, kChannelsSelect, kChannelsUpdate}));

    CDbFile file(dbPath());
    const auto channels = file.rows("SELECT F_DATA, F_VER FROM T_CHANNEL");
    QCOMPARE(channels.size(), 1);
    QCOMPARE(channels.first().at(1).toInt(), 1);
    // The 2 counts the blocks: the one at 0 from the first archive and the one at 16 from the
    // second now lie in one stream.
    QCOMPARE(streamLayout(qUncompress(channels.first().first().toByteArray())),
             (QList<QPair<quint32, int>>{{1, 2}}));
    const auto codes = file.rows("SELECT F_DATA FROM T_CODE");
    QCOMPARE(codes.size(), 1);
    COXTKVT80ArchiveDataDayItem merged;
    merged.setCodesData(1, codes.first().first().toByteArray(), true);
    // The codes of the two archives differ, so both are kept. Equal codes would leave one entry,
    // as the retry test shows.
    QCOMPARE(merged.codesInfos().size(), 2);
}

void tst_DbManager::secondArchiveOfDeviceWaits()
{
    createdDb();
    const QUuid deviceA = addDeviceRow(m_manager);
    const QUuid deviceB = addDeviceRow(m_manager);
    m_manager->slotAddArchiveData(archiveOf(deviceA, {eventDay(day0(), {0})}));
    m_manager->slotAddArchiveData(archiveOf(deviceA, {eventDay(day0(), {16})}));
    m_manager->slotAddArchiveData(archiveOf(deviceB, {eventDay(day0(), {0})}));
    // A's second archive waits; B starts at once.
    QCOMPARE(m_manager->sqls.size(), 2);
    QCOMPARE(m_manager->values.at(0).first().toString(), deviceA.toString());
    QCOMPARE(m_manager->values.at(1).first().toString(), deviceB.toString());
    QVERIFY(waitIdle(m_manager));

    // The log is searched for two places: the device select that starts A's second archive, and
    // the last channel insert for device row 1 before it. Index 0 is A's first select and is
    // skipped.
    int secondSelectOfA = -1;
    int lastWriteOfFirstA = -1;
    for (int i = 0; i < m_manager->sqls.size(); ++i) {
        const QString &sql = m_manager->sqls.at(i);
        if (i > 0 && sql.startsWith(kDeviceSelect) && m_manager->values.at(i).first() == deviceA.toString())
            secondSelectOfA = i;
        // The second archive of A finds the day already stored and updates it, so an insert for
        // row 1 can only come from the first.
        if (sql.startsWith(kChannelsInsert) && m_manager->values.at(i).first() == 1 && secondSelectOfA < 0)
            lastWriteOfFirstA = i;
    }
    QVERIFY(secondSelectOfA > lastWriteOfFirstA);
    // Without this, a search that found no insert would leave -1 and still pass the comparison
    // above.
    QVERIFY(lastWriteOfFirstA > 0);
    CDbFile file(dbPath());
    // One row for A, whose two archives share a day, and one for B.
    QCOMPARE(file.rows("SELECT F_ID FROM T_CHANNEL").size(), 2);
    const auto rowA = file.rows("SELECT F_DATA FROM T_CHANNEL WHERE F_ID_DEVICE = 1");
    QCOMPARE(streamLayout(qUncompress(rowA.first().first().toByteArray())), (QList<QPair<quint32, int>>{{1, 2}}));
}

void tst_DbManager::unknownDeviceIsDroppedAndQueueMovesOn()
{
    createdDb();
    const QUuid unknown = QUuid::createUuid();
    m_manager->slotAddArchiveData(archiveOf(unknown, {eventDay(day0(), {0})}));
    m_manager->slotAddArchiveData(archiveOf(unknown, {eventDay(day0(), {16})}));
    QVERIFY(waitIdle(m_manager));
    // No project is loaded, so no device row can be created on demand. The second select shows
    // that dropping the first archive released the queue of that device.
    QCOMPARE(startsOf(m_manager->sqls), (QStringList{kDeviceSelect, kDeviceSelect}));
    CDbFile file(dbPath());
    QVERIFY(file.rows("SELECT F_ID FROM T_CODE").isEmpty());
}

void tst_DbManager::loadedProjectGetsRowsOnDemand()
{
    COXTSystem *system = nullptr;
    const QUuid deviceGuid = loadProjectWithDevice(system);
    // A loaded project only opens the database: no project row yet.
    m_manager = new CRecordingDBManager;
    m_manager->slotCreateDB();
    QVERIFY(waitIdle(m_manager));
    m_manager->slotAddArchiveData(archiveOf(deviceGuid, {eventDay(day0(), {0})}));
    // The second archive must find the rows that the first one created; a repeated insert would
    // show up as a second project or device row below.
    m_manager->slotAddArchiveData(archiveOf(deviceGuid, {eventDay(day0().addDays(1), {0})}));
    QVERIFY(waitIdle(m_manager));
    CDbFile file(dbPath());
    QCOMPARE(file.rows("SELECT F_GUID, F_NAME FROM T_PROJECT"),
             (QVector<QVariantList>{{system->objectGuid().toString(), "Project"}}));
    QCOMPARE(file.rows("SELECT F_ID, F_PROJECT_ID, F_GUID FROM T_DEVICE"),
             (QVector<QVariantList>{{1, 1, deviceGuid.toString()}}));
    QCOMPARE(file.rows("SELECT F_DATE FROM T_CHANNEL WHERE F_ID_DEVICE = 1").size(), 2);
}

// A device that left the loaded project with its archive on the way: rows in
// the project it left, as if it were still there.
void tst_DbManager::leavingDeviceGetsRowsOnDemand()
{
    COXTSystem *system = nullptr;
    loadProjectWithDevice(system);
    const QUuid gone = QUuid::createUuid();
    m_manager = new CRecordingDBManager;
    m_manager->slotCreateDB();
    QVERIFY(waitIdle(m_manager));
    // Has to come before the archive: the device is not in the loaded system, so this note is what
    // ties it to a project.
    CDBManager::noteLeavingDevice(gone, system->objectGuid());
    m_manager->slotAddArchiveData(archiveOf(gone, {eventDay(day0(), {0})}));
    QVERIFY(waitIdle(m_manager));
    CDbFile file(dbPath());
    QCOMPARE(file.rows("SELECT F_GUID FROM T_PROJECT"), (QVector<QVariantList>{{system->objectGuid().toString()}}));
    QCOMPARE(file.rows("SELECT F_ID, F_PROJECT_ID, F_GUID FROM T_DEVICE"),
             (QVector<QVariantList>{{1, 1, gone.toString()}}));
    QCOMPARE(file.rows("SELECT F_DATE FROM T_CHANNEL WHERE F_ID_DEVICE = 1").size(), 1);
}

void tst_DbManager::otherArchiveClassIsDeleted()
{
    createdDb();
    const QUuid device = addDeviceRow(m_manager);
    // Sent for the same device as the archive after it, so a plain archive that stayed in the
    // queue would hold that one back.
    auto *plain = new COXTBaseArchiveData;
    plain->setDeviceGuid(device);
    m_manager->slotAddArchiveData(plain);
    m_manager->slotAddArchiveData(archiveOf(device, {eventDay(day0(), {0})}));
    QVERIFY(waitIdle(m_manager));
    QCOMPARE(startsOf(m_manager->sqls).first(), QString(kDeviceSelect));
    // The only device select belongs to the second archive; the plain one was discarded before any
    // SQL was sent.
    QCOMPARE(m_manager->count(kDeviceSelect), 1);
    QCOMPARE(m_manager->count(kChannelsInsert), 1);
}

void tst_DbManager::failedWriteIsRetriedAfterBackoff()
{
    createdDb();
    // A longer pause than the 10 set by createdDb, so that the trigger can be dropped before the
    // tries run out.
    m_manager->setRetryBackoff(150);
    const QUuid device = addDeviceRow(m_manager);
    CDbFile file(dbPath());
    // Only the channel insert is refused. The codes of that day are written before it, so the
    // retry meets a codes row that its own first try left behind.
    QVERIFY(file.exec("CREATE TRIGGER T_FAIL BEFORE INSERT ON T_CHANNEL BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    m_manager->slotAddArchiveData(archiveOf(device, {eventDay(day0(), {0}), eventDay(day0().addDays(1), {0})}));
    OXT_TRY_VERIFY_WITH_TIMEOUT(m_manager->count(kChannelsInsert) >= 1, OXTTest::kHangMs);
    // An insert is counted before it runs: the write has surely failed once
    // its retry starts again at the device select.
    OXT_TRY_VERIFY_WITH_TIMEOUT(m_manager->count(kDeviceSelect) >= 2, OXTTest::kHangMs);
    QVERIFY(file.exec("DROP TRIGGER T_FAIL"));
    QSignalSpy waitEnd(m_manager, &CDBManager::signalWaitEnd);
    QVERIFY(waitIdle(m_manager));
    // The retry starts again at the device select, and the codes merge keeps one row.
    QVERIFY(m_manager->count(kDeviceSelect) >= 2);
    // Both days arrive, including the second one, which comes after the failing day in the same
    // archive.
    QCOMPARE(file.rows("SELECT F_DATE FROM T_CHANNEL ORDER BY F_DATE").size(), 2);
    QCOMPARE(file.rows("SELECT F_DATE FROM T_CODE").size(), 2);
    COXTKVT80ArchiveDataDayItem codes;
    codes.setCodesData(1, file.rows("SELECT F_DATA FROM T_CODE ORDER BY F_DATE").first().first().toByteArray(), true);
    // The same codes were merged into the row again by the retry, and equal codes must not pile
    // up.
    QCOMPARE(codes.codesInfos().size(), 1);
    // The write succeeded before the tries were used up, so nothing was set aside.
    QVERIFY(!QFile::exists(m_manager->setAsideFilePath()));
}

void tst_DbManager::failingWriteIsSetAsideAfterFiveTries()
{
    createdDb();
    const QUuid device = addDeviceRow(m_manager);
    CDbFile file(dbPath());
    // Refuses 5 March only, so the other day of the same archive and the archive after it can
    // still be stored.
    QVERIFY(file.exec("CREATE TRIGGER T_FAIL BEFORE INSERT ON T_CHANNEL WHEN NEW.F_DATE = '2024-03-05' "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    m_manager->slotAddArchiveData(archiveOf(device, {eventDay(day0(), {0}), eventDay(day0().addDays(1), {0})}));
    m_manager->slotAddArchiveData(archiveOf(device, {eventDay(day0().addDays(2), {0})}));
    QVERIFY(waitIdle(m_manager));
    // Five tries, the two good days, and one more try of the set-aside day
    // once a write succeeded again.
    QCOMPARE(m_manager->count(kChannelsInsert), CDBManager::MaxStoreTries + 3);
    QCOMPARE(file.rows("SELECT F_DATE FROM T_CHANNEL ORDER BY F_DATE"),
             (QVector<QVariantList>{{"2024-03-06"}, {"2024-03-07"}}));

    QFile aside(m_manager->setAsideFilePath());
    QVERIFY(aside.open(QIODevice::ReadOnly));
    const QJsonArray entries = QJsonDocument::fromJson(aside.readAll()).array();
    // The last try failed as well, and the day must still be in the file just once.
    QCOMPARE(entries.size(), 1);
    COXTBaseArchiveData *read = archiveDataFromJson(entries.first().toObject());
    // The object built from the entry belongs to the test. It is deleted through the base pointer,
    // as objectCast only gives another view of it.
    auto *archive = objectCast<COXTKVT80ArchiveData>(read);
    QVERIFY(archive);
    QCOMPARE(archive->deviceGuid(), device);
    // The archive had two days, but only the refused one is set aside; 6 March is already in the
    // database.
    QCOMPARE(archive->dayItems().keys(), QList<QDate>{day0()});
    delete read;
}

void tst_DbManager::unusableStoredRowIsSetAside()
{
    createdDb();
    const QUuid device = addDeviceRow(m_manager);
    CDbFile file(dbPath());
    // A stored day claiming five channels that are not there.
    QVERIFY(file.exec("INSERT INTO T_CHANNEL (F_ID_DEVICE, F_DATE, F_DATA, F_VER) VALUES (1, '2024-03-05', ?, 1)",
                      {qCompress(QByteArray("\x05\x00", 2))}));
    m_manager->slotAddArchiveData(archiveOf(device, {eventDay(day0(), {0})}));
    m_manager->slotAddArchiveData(archiveOf(device, {eventDay(day0().addDays(1), {0})}));
    QVERIFY(waitIdle(m_manager));
    // The damaged row is kept, the day set aside at once, the next archive stored.
    QCOMPARE(m_manager->count(kChannelsUpdate), 0);
    // Compared with the very bytes put in above, to show that the merge did not write over a row
    // it could not decode.
    QCOMPARE(file.rows("SELECT F_DATA FROM T_CHANNEL WHERE F_DATE = '2024-03-05'").first().first().toByteArray(),
             qCompress(QByteArray("\x05\x00", 2)));
    QCOMPARE(file.rows("SELECT F_DATE FROM T_CHANNEL WHERE F_DATE = '2024-03-06'").size(), 1);
    QVERIFY(QFile::exists(m_manager->setAsideFilePath()));
}

void tst_DbManager::setAsideDayIsStoredOnceWritesSucceed()
{
    createdDb();
    const QUuid device = addDeviceRow(m_manager);
    CDbFile file(dbPath());
    QVERIFY(file.exec("CREATE TRIGGER T_FAIL BEFORE INSERT ON T_CHANNEL BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    m_manager->slotAddArchiveData(archiveOf(device, {eventDay(day0(), {0, 16})}));
    // The manager counts as idle although the day is not in the database: a set-aside day waits in
    // the file and does not keep the queue busy.
    QVERIFY(waitIdle(m_manager));
    QVERIFY(QFile::exists(m_manager->setAsideFilePath()));
    QVERIFY(file.exec("DROP TRIGGER T_FAIL"));
    // The next day written brings the set-aside one back; it leaves the file.
    m_manager->slotAddArchiveData(archiveOf(device, {eventDay(day0().addDays(1), {0})}));
    QVERIFY(waitIdle(m_manager));
    QCOMPARE(file.rows("SELECT F_DATE FROM T_CHANNEL ORDER BY F_DATE"),
             (QVector<QVariantList>{{"2024-03-05"}, {"2024-03-06"}}));
    const auto row = file.rows("SELECT F_DATA FROM T_CHANNEL WHERE F_DATE = '2024-03-05'");
    // Both blocks, at 0 and 16, have survived the way through the JSON file.
    QCOMPARE(streamLayout(qUncompress(row.first().first().toByteArray())), (QList<QPair<quint32, int>>{{1, 2}}));
    QVERIFY(!QFile::exists(m_manager->setAsideFilePath()));
}

void tst_DbManager::setAsideDaysAreRetriedAtStart()
{
    COXTSystem *system = nullptr;
    // The database starts without any project or device row, so the days from the file can only be
    // stored if their rows are created on demand from this project.
    const QUuid deviceGuid = loadProjectWithDevice(system);
    // These two archives only serve to write the file and are never handed to the manager, so the
    // test frees them itself.
    QScopedPointer<COXTKVT80ArchiveData> first(archiveOf(deviceGuid, {eventDay(day0(), {0})}));
    QScopedPointer<COXTKVT80ArchiveData> second(archiveOf(deviceGuid, {eventDay(day0().addDays(1), {16})}));
    QFile aside(m_dir->filePath(QStringLiteral("ArchiveSetAsideData")));
    QVERIFY(aside.open(QIODevice::WriteOnly));
    aside.write(QJsonDocument(QJsonArray{first->toJson(), second->toJson()}).toJson());
    // The content must be on disk before the manager reads the file.
    aside.close();
    m_manager = new CRecordingDBManager;
    QCOMPARE(m_manager->setAsideFilePath(), aside.fileName());
    // No archive is added in this test; the start alone has to pick up the file.
    m_manager->slotCreateDB();
    QVERIFY(waitIdle(m_manager));
    CDbFile file(dbPath());
    QCOMPARE(file.rows("SELECT F_DATE FROM T_CHANNEL ORDER BY F_DATE"),
             (QVector<QVariantList>{{"2024-03-05"}, {"2024-03-06"}}));
    // The file goes once its last day has been stored.
    QVERIFY(!QFile::exists(aside.fileName()));
    // Read back from the file, not listed as unstored: the file kept them.
    for (const QJsonValue &value : CUnstoredArchives::list()) {
        QScopedPointer<COXTBaseArchiveData> data(archiveDataFromJson(value.toObject()));
        QVERIFY(!data || data->deviceGuid() != deviceGuid);
    }
}

void tst_DbManager::unreadableSetAsideFileIsKept_data()
{
    // The first content is broken JSON, the second is valid JSON whose top level is an object
    // where a list is expected.
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("cut short") << QByteArray("[{\"ArchiveDataDayItems\": [");
    QTest::newRow("not a list") << QByteArray("{\"a\": 1}");
}

// A set-aside file that does not read is renamed aside, never written over;
// the next day set aside starts a new file.
void tst_DbManager::unreadableSetAsideFileIsKept()
{
    QFETCH(QByteArray, content);
    createdDb();
    const QUuid device = addDeviceRow(m_manager);
    {
        // Written after createdDb, so the start is already over and the file is met only while the
        // archive below is handled. The block closes it before that.
        QFile aside(m_manager->setAsideFilePath());
        QVERIFY(aside.open(QIODevice::WriteOnly));
        aside.write(content);
    }
    CDbFile file(dbPath());
    // A stored row that cannot be decoded gets the new day set aside without the need for a
    // trigger.
    QVERIFY(file.exec("INSERT INTO T_CHANNEL (F_ID_DEVICE, F_DATE, F_DATA, F_VER) VALUES (1, '2024-03-05', ?, 1)",
                      {qCompress(QByteArray("\x05\x00", 2))}));
    m_manager->slotAddArchiveData(archiveOf(device, {eventDay(day0(), {0})}));
    QVERIFY(waitIdle(m_manager));
    // The ending of the new name varies, so the file is found by pattern.
    const QStringList kept = QDir(m_dir->path()).entryList({QStringLiteral("ArchiveSetAsideData.unreadable-*")});
    QCOMPARE(kept.size(), 1);
    QFile old(m_dir->filePath(kept.first()));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), content);
    QFile aside(m_manager->setAsideFilePath());
    QVERIFY(aside.open(QIODevice::ReadOnly));
    // Only the new day is in the fresh file; nothing was taken over from the unreadable one.
    QCOMPARE(QJsonDocument::fromJson(aside.readAll()).array().size(), 1);
}

void tst_DbManager::poolSettingsReachThePool()
{
    m_manager = new CRecordingDBManager;
    m_manager->slotSetMaxCountOfDbConnections(2);
    m_manager->slotSetUsingConnectionTimeout(1234);
    // The settings are applied within the slot calls: no event loop runs here and no database has
    // been created.
    QCOMPARE(m_manager->pool()->maxCount(), quint8(2));
    QCOMPARE(m_manager->pool()->usingTimeout(), 1234u);
}

void tst_DbManager::destructorDropsQueuedArchives()
{
    createdDb();
    const QUuid device = addDeviceRow(m_manager);
    // All three belong to one device, so two of them wait behind the first. The event loop never
    // runs, so the manager is deleted with work in hand and work queued.
    for (int i = 0; i < 3; ++i)
        m_manager->slotAddArchiveData(archiveOf(device, {eventDay(day0().addDays(i), {0})}));
    QSignalSpy beforeDelete(m_manager, &CDBManager::signalBeforeDelete);
    delete m_manager;
    m_manager = nullptr;
    // The spy keeps its count after the manager is gone, so the signal sent during destruction can
    // be checked here.
    QCOMPARE(beforeDelete.count(), 1);
}

// An autosave persists what the store holds unwritten: listed from arrival
// until its chain ends, and still listed when the store is deleted first.
void tst_DbManager::unwrittenArchivesAreListedUntilWritten()
{
    createdDb();
    const QUuid device = addDeviceRow(m_manager);
    // Earlier cases may have deleted stores with archives still queued.
    auto listedOf = [device] {
        int count = 0;
        for (const QJsonValue &value : CUnstoredArchives::list()) {
            QScopedPointer<COXTBaseArchiveData> data(archiveDataFromJson(value.toObject()));
            if (data && data->deviceGuid() == device)
                ++count;
        }
        return count;
    };
    QCOMPARE(listedOf(), 0);
    m_manager->slotAddArchiveData(archiveOf(device, {eventDay(day0(), {0})}));
    m_manager->slotAddArchiveData(archiveOf(device, {eventDay(day0().addDays(1), {0})}));
    // Counted before the event loop runs: the archive in work and the one waiting behind it are
    // both listed.
    QCOMPARE(listedOf(), 2);
    QVERIFY(waitIdle(m_manager));
    QCOMPARE(listedOf(), 0);

    m_manager->slotAddArchiveData(archiveOf(device, {eventDay(day0().addDays(2), {0})}));
    // Deleted without waiting, so this archive cannot have been written and must stay listed.
    delete m_manager;
    m_manager = nullptr;
    QCOMPARE(listedOf(), 1);
}

// The store's thread may be busy when an archive is handed over: the archive
// is listed before the queued slot runs, so an autosave in between keeps it.
void tst_DbManager::handedOverArchiveIsListedAtOnce()
{
    createdDb();
    const QUuid device = addDeviceRow(m_manager);
    QThread thread;
    // An object can only be pushed away by the thread it lives in, so the move is made here,
    // before the other thread has started.
    m_manager->moveToThread(&thread);
    thread.start();
    QSemaphore busy;
    QSemaphore release;
    // With the manager as context the lambda runs in its new thread and holds it there until
    // release is signalled, so no other queued call can run.
    QMetaObject::invokeMethod(m_manager, [&] {
        busy.release();
        release.acquire();
    });
    // Waits until the thread is really held. Without this the archive could be handled before the
    // block takes effect, and the list would prove nothing.
    QVERIFY(busy.tryAcquire(1, OXTTest::kHangMs));
    // Unlike slotAddArchiveData in the other tests, this call is made from outside the manager's
    // thread.
    m_manager->addArchiveData(archiveOf(device, {eventDay(day0(), {0})}));
    int listed = 0;
    for (const QJsonValue &value : CUnstoredArchives::list()) {
        QScopedPointer<COXTBaseArchiveData> data(archiveDataFromJson(value.toObject()));
        listed += data && data->deviceGuid() == device ? 1 : 0;
    }
    // Let go before the check, because a failing QCOMPARE returns from the function at once and
    // the thread would stay blocked.
    release.release();
    QCOMPARE(listed, 1);
    // Stored once the store's thread goes on, and forgotten again.
    OXT_TRY_VERIFY_WITH_TIMEOUT(CDbFile(dbPath()).rows("SELECT F_ID FROM T_CHANNEL").size() == 1, OXTTest::kHangMs);
    // Needs its own wait: the row can be visible in the file before the manager's thread has
    // handled the answer and dropped the entry. The lambda is called anew on each poll.
    OXT_TRY_VERIFY_WITH_TIMEOUT(
        [device] {
            for (const QJsonValue &value : CUnstoredArchives::list()) {
                QScopedPointer<COXTBaseArchiveData> data(archiveDataFromJson(value.toObject()));
                if (data && data->deviceGuid() == device)
                    return false;
            }
            return true;
        }(),
        OXTTest::kHangMs);
    // The move back must also run in the thread the manager lives in, and so before quit ends its
    // event loop. The blocking call makes sure that it is done before cleanup deletes the manager
    // from the test's thread.
    QMetaObject::invokeMethod(m_manager, [this] { m_manager->moveToThread(QCoreApplication::instance()->thread()); },
                              Qt::BlockingQueuedConnection);
    thread.quit();
    // The thread object is local and must not be destroyed while its thread is still running.
    thread.wait();
}

QTEST_GUILESS_MAIN(tst_DbManager)
#include "tst_dbmanager.moc"
