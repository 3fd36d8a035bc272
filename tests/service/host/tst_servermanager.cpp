/*
 * Checks the server manager's work on disk and its timers: configuration backups and their
 * rotation, saving, log trimming, timer intervals and the repair of serial numbers. A temporary
 * data folder is set once, before the first manager exists; each test then gets default settings,
 * a built project, a new manager and an empty configurations folder. Most backup tests plant files
 * whose names carry chosen times, call the manager and look at which files remain. Tests of saving
 * drop the shared storage and load the file again, so that what they compare can come only from
 * disk.
 */
#include "host/servermanager.h"

#include "devicefixture.h"

#include "accounts/builtinaccounts.h"
#include "host/serverconfiguration.h"
#include "model/serversettings.h"
#include "model/logger.h"
#include "model/shareddatastorage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWriteLocker>
#include <QtTest>

using namespace OXTCore;
using namespace OXTServer;

namespace {

// A failed QVERIFY leaves only this helper: the calling test is marked failed but runs on. The
// file is closed on return, so the manager reads the complete bytes.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Builds a name the manager takes for one of its own backups, with the time in its own format.
// Without a suffix the backup counts as short; a suffix adds a third field, as in
// ServerConfiguration_<time>_long, and makes it a long one.
QString backupName(const QDateTime &time, const QString &suffix = QString())
{
    QString name = QStringLiteral("ServerConfiguration_") + time.toString(backupTimeFormat());
    if (!suffix.isEmpty())
        name += QLatin1Char('_') + suffix;
    return name;
}

} // namespace

// QtTest runs init() and cleanup() around each data row too, so the rows of one test share no
// manager and no settings.
class tst_ServerManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { uninstallBuiltInAccounts(); }
    void init();
    void cleanup();

    void stateTexts();
    void firstShortBackupIsPrecededByLong();
    void noBackupWithoutConfiguration();
    void shortRotationKeepsLimit();
    void longRotationCountsAnyThirdField();
    void limitZeroDeletesAllOfItsKind();
    void sameSecondBackupIsReplaced();
    void twoSavesInOneSecondKeepTheLimit_data();
    void twoSavesInOneSecondKeepTheLimit();
    void saveProjectWritesFileBackupAndJournal();
    void overlappingSavesDoNotInterleave();
    void trimLogs_data();
    void trimLogs();
    void trimLogsKeepsTheDaysOfTheSettings_data();
    void trimLogsKeepsTheDaysOfTheSettings();
    void intervalChangeRestartsRunningTimer();
    void repairedSerialWord_data();
    void repairedSerialWord();
    void repairTouchesKvt80TcpDevicesOnly();
    void intervalChangeOnStoppedTimerOnlyStores();

private:
    QStringList configurationFiles() const;
    QTemporaryDir m_dir;
    CServerManager *m_manager = nullptr;
};

void tst_ServerManager::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Must come before the first manager is built, since the folders it works in lie below this
    // path.
    qputenv("OXT_DATA_DIR", m_dir.path().toUtf8());
    SBuiltInAccountSettings accounts;
    accounts.administratorPassword = QStringLiteral("test-admin");
    installBuiltInAccounts(accounts, m_dir.path(), 1000);
}

void tst_ServerManager::init()
{
    createDefaults();
    // Set after createDefaults(), so that the tests work on the built project;
    // saveProjectWritesFileBackupAndJournal() counts on its seven devices.
    CServerSharedDataStorage::instance()->setSystem(OXTTest::buildProject());
    m_manager = new CServerManager;
    // Removes the folder itself with the backups of the test before, which would otherwise count
    // towards the limits. It has to be made again, because opening a QFile creates no folders.
    QDir(m_manager->configurationsFolder()).removeRecursively();
    QVERIFY(QDir().mkpath(m_manager->configurationsFolder()));
}

void tst_ServerManager::cleanup()
{
    delete m_manager;
    m_manager = nullptr;
    // Settings changed by a test, such as a backup limit of 0, end here and do not reach the next
    // one. The manager goes first, as its methods read this storage.
    CServerSharedDataStorage::destroyInstance();
}

// The list includes the configuration itself, so an empty one means that neither it nor a backup
// exists.
QStringList tst_ServerManager::configurationFiles() const
{
    return QDir(m_manager->configurationsFolder()).entryList(QDir::Files, QDir::Name);
}

void tst_ServerManager::stateTexts()
{
    QCOMPARE(CServerManager::stateText(0), QStringLiteral("Initiated the start of the application..."));
    QCOMPARE(CServerManager::stateText(13), QStringLiteral("Application is working now!"));
    QCOMPARE(CServerManager::stateText(28), QStringLiteral("Application is stopped!"));
    // 28 is the last state with a text; the numbers just outside the range, 29 and -1, give an
    // empty string.
    QVERIFY(CServerManager::stateText(29).isEmpty());
    QVERIFY(CServerManager::stateText(-1).isEmpty());
    QCOMPARE(m_manager->state(), CServerManager::StateStopped);
    QCOMPARE(m_manager->configurationFile(),
             QDir(m_dir.path()).filePath(QStringLiteral("R-7092/Configurations/ServerConfiguration")));
}

void tst_ServerManager::firstShortBackupIsPrecededByLong()
{
    writeBytes(m_manager->configurationFile(), "saved");
    m_manager->makeBackup(false);
    QCOMPARE(m_manager->backups(BackupModeShort).size(), 1);
    // Only a short backup was asked for; the long one came with it because the folder held no
    // backup yet.
    QCOMPARE(m_manager->backups(BackupModeLong).size(), 1);
    const QString backup = m_manager->backups(BackupModeShort).first();
    QCOMPARE(QFileInfo(backup).absolutePath(), QFileInfo(m_manager->configurationFile()).absolutePath());
    QFile file(backup);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("saved"));
    // The mask picks out the read bits of group and others, and both must be off.
    QCOMPARE(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    // The next short backup within the long period makes no long one.
    QTest::qWait(1100);
    // Backup names count whole seconds. After 1.1 s the new name surely differs; within the same
    // second the file would replace the first and the count would stay 1.
    m_manager->makeBackup(false);
    QCOMPARE(m_manager->backups(BackupModeShort).size(), 2);
    QCOMPARE(m_manager->backups(BackupModeLong).size(), 1);
}

void tst_ServerManager::noBackupWithoutConfiguration()
{
    m_manager->makeBackup(false);
    m_manager->makeBackup(true);
    QVERIFY(configurationFiles().isEmpty());
}

void tst_ServerManager::shortRotationKeepsLimit()
{
    writeBytes(m_manager->configurationFile(), "saved");
    const QDateTime now = QDateTime::currentDateTime();
    const QDir folder(m_manager->configurationsFolder());
    // Fifteen short backups, 1 to 15 minutes old, fill the limit, so the next one must push out
    // the oldest.
    for (int i = 1; i <= 15; ++i)
        writeBytes(folder.filePath(backupName(now.addSecs(-60 * i))), "old");
    // The prefix fits but the rest is no time: the file must neither count as a backup nor be
    // deleted.
    writeBytes(folder.filePath(QStringLiteral("ServerConfiguration_bad")), "ignored");
    // The map is sorted by time, so its first key is the oldest. It is taken from the map and not
    // computed from now, whose milliseconds the file name does not hold.
    const QDateTime oldest = m_manager->backups(BackupModeShort).firstKey();

    m_manager->makeBackup(false);
    const QMap<QDateTime, QString> shortBackups = m_manager->backups(BackupModeShort);
    QCOMPARE(shortBackups.size(), 15);
    QVERIFY(!shortBackups.contains(oldest));
    // No long backup exists here either, yet none is made: the short ones already present reach
    // back only 15 minutes.
    QVERIFY(m_manager->backups(BackupModeLong).isEmpty());
    QVERIFY(folder.exists(QStringLiteral("ServerConfiguration_bad")));
}

void tst_ServerManager::longRotationCountsAnyThirdField()
{
    writeBytes(m_manager->configurationFile(), "saved");
    const QDateTime now = QDateTime::currentDateTime();
    const QDir folder(m_manager->configurationsFolder());
    for (int i = 1; i <= 29; ++i)
        writeBytes(folder.filePath(backupName(now.addDays(-i), QStringLiteral("long"))), "old");
    // Any third field makes a backup long, not just the word long. With the 29 above this one
    // fills the limit of 30, and its date in 2020 makes it the first to go.
    const QString odd = backupName(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)), QStringLiteral("x"));
    writeBytes(folder.filePath(odd), "odd");
    QCOMPARE(m_manager->backups(BackupModeLong).size(), 30);

    m_manager->makeBackup(true);
    QCOMPARE(m_manager->backups(BackupModeLong).size(), 30);
    QVERIFY(!folder.exists(odd));  // the oldest long backup went
}

void tst_ServerManager::limitZeroDeletesAllOfItsKind()
{
    CServerSharedDataStorage::instance()->serverSettings()->setConfigMaxBackupsCount(0);
    writeBytes(m_manager->configurationFile(), "saved");
    const QDir folder(m_manager->configurationsFolder());
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 1; i <= 3; ++i)
        writeBytes(folder.filePath(backupName(now.addSecs(-10 * i))), "old");
    m_manager->makeBackup(false);
    const QMap<QDateTime, QString> shortBackups = m_manager->backups(BackupModeShort);
    // With a limit of 0 the three old backups go, but the one just made stays.
    QCOMPARE(shortBackups.size(), 1);
    // The name drops the fraction of the second: a backup made at 12:00:05.700 reads back as
    // 12:00:05.000, earlier than now but within one second of it. The old ones are at least 10 s
    // back, so they cannot pass.
    QVERIFY(shortBackups.firstKey() >= now.addSecs(-1));
}

void tst_ServerManager::sameSecondBackupIsReplaced()
{
    writeBytes(m_manager->configurationFile(), "first");
    m_manager->makeBackup(true);
    writeBytes(m_manager->configurationFile(), "second");
    // The second backup has to overwrite a file of the same name, which QFile::copy() alone
    // refuses to do. Should the clock tick in between, there are two files and the last still
    // holds the newer bytes.
    m_manager->makeBackup(true);
    const QMap<QDateTime, QString> longBackups = m_manager->backups(BackupModeLong);
    QVERIFY(!longBackups.isEmpty());
    QFile file(longBackups.last());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("second"));
}

void tst_ServerManager::twoSavesInOneSecondKeepTheLimit_data()
{
    QTest::addColumn<bool>("longBackup");
    QTest::addColumn<int>("limit");
    QTest::newRow("short") << false << 15;
    QTest::newRow("long") << true << 30;
}

// One backup short of the limit: the first save fills it, and the second,
// which replaces the first's file, deletes none of the others.
void tst_ServerManager::twoSavesInOneSecondKeepTheLimit()
{
    QFETCH(bool, longBackup);
    QFETCH(int, limit);
    const int mode = longBackup ? BackupModeLong : BackupModeShort;
    const QDir folder(m_manager->configurationsFolder());
    bool sameSecond = false;
    // The second may change between the two saves, which would test another case. Up to five
    // attempts are made, each with the folder filled anew.
    for (int attempt = 0; attempt < 5 && !sameSecond; ++attempt) {
        QDir(m_manager->configurationsFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(m_manager->configurationsFolder()));
        writeBytes(m_manager->configurationFile(), "saved");
        const QDateTime now = QDateTime::currentDateTime();
        // Plants one fewer than the limit: for 15, 14 files. The first save makes 15, and the
        // second must leave 15, where a rotation that made room for a new file would leave 14.
        for (int i = 1; i < limit; ++i)
            writeBytes(folder.filePath(backupName(now.addSecs(-60 * i), longBackup ? "long" : QString())), "old");
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        m_manager->makeBackup(longBackup);
        m_manager->makeBackup(longBackup);
        // The same second before and after both saves means that both used the same name.
        sameSecond = QDateTime::currentSecsSinceEpoch() == second;
    }
    QVERIFY(sameSecond);
    QCOMPARE(m_manager->backups(mode).size(), limit);
}

void tst_ServerManager::saveProjectWritesFileBackupAndJournal()
{
    m_manager->saveProject(false);
    QVERIFY(QFile::exists(m_manager->configurationFile()));
    QVERIFY(m_manager->backups(BackupModeAny).isEmpty());  // nothing saved before
    QVERIFY(QFile::exists(CServerManager::objectStatisticJournalPath()));

    // The backup holds the file of the save before, so only this second save has something to
    // copy.
    m_manager->saveProject(false);
    QCOMPARE(m_manager->backups(BackupModeShort).size(), 1);
    QCOMPARE(m_manager->backups(BackupModeLong).size(), 1);

    // Without this the devices in memory would be counted, whatever the file holds.
    CServerSharedDataStorage::destroyInstance();
    QVERIFY(loadConfiguration(m_manager->configurationFile()));
    QCOMPARE(CServerSharedDataStorage::instance()->system()->deviceHolder()->devices().size(), 7);
}

void tst_ServerManager::overlappingSavesDoNotInterleave()
{
    QList<QThread *> threads;
    for (int i = 0; i < 3; ++i)
        threads.append(QThread::create([this, i] {
            // Nine saves in all, three in each thread; true is passed just once, in the first
            // thread's last round.
            for (int round = 0; round < 3; ++round)
                m_manager->saveProject(i == 0 && round == 2);
        }));
    for (QThread *thread : threads)
        thread->start();
    for (QThread *thread : threads) {
        // Every save must have ended before the storage they read is destroyed below.
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    CServerSharedDataStorage::destroyInstance();
    QVERIFY(loadConfiguration(m_manager->configurationFile()));
    // Checks contents and not the number of files, since saves within one second replace each
    // other's backup. Bytes of two saves mixed in one file would not parse, and fromJson() would
    // return a null document.
    for (const QString &backup : m_manager->backups(BackupModeAny)) {
        QFile file(backup);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!QJsonDocument::fromJson(file.readAll()).isNull());
    }
}

void tst_ServerManager::trimLogs_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("expected");

    // 10 MiB, the size handed to trimLogs(). It is a qint64 because QtTest requires a row's values
    // to have exactly the column's type.
    const qint64 limit = 10485760;
    QTest::newRow("exactly the limit") << limit << "trim_exact.log" << limit;
    QTest::newRow("one byte more") << limit + 1 << "trim_more.log" << limit;
    QTest::newRow("below the limit") << limit - 1 << "trim_less.log" << limit - 1;
    // The extension is matched by case: a .LOG file stays at its 10485765 bytes.
    QTest::newRow("other extension") << limit + 5 << "trim_other.LOG" << limit + 5;
}

void tst_ServerManager::trimLogs()
{
    QFETCH(qint64, size);
    QFETCH(QString, name);
    QFETCH(qint64, expected);

    QVERIFY(QDir().mkpath(CServerManager::logsFolder()));
    const QString path = QDir(CServerManager::logsFolder()).filePath(name);
    QByteArray bytes(int(size), 'a');
    // Different first and last bytes show which end was cut. One byte over the limit, the F must
    // go and the L stay, since the newest lines are at the end.
    bytes[0] = 'F';
    bytes[bytes.size() - 1] = 'L';
    writeBytes(path, bytes);
    m_manager->trimLogs(10485760);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray kept = file.readAll();
    file.close();
    // Removed before the comparisons, because a failed QCOMPARE leaves the test at once and init()
    // does not empty the logs folder.
    QFile::remove(path);
    QCOMPARE(qint64(kept.size()), expected);
    QCOMPARE(kept, bytes.right(int(expected)));
}

void tst_ServerManager::trimLogsKeepsTheDaysOfTheSettings_data()
{
    QTest::addColumn<int>("daysKept");   // -1: the settings' default
    QTest::addColumn<bool>("twentyDaysKept");
    QTest::addColumn<bool>("fortyDaysKept");
    QTest::newRow("default, a month") << -1 << true << false;
    QTest::newRow("50 days") << 50 << true << true;
    QTest::newRow("10 days") << 10 << false << false;
}

// The general and the extended log's files of 20 and of 40 days ago.
void tst_ServerManager::trimLogsKeepsTheDaysOfTheSettings()
{
    QFETCH(int, daysKept);
    QFETCH(bool, twentyDaysKept);
    QFETCH(bool, fortyDaysKept);
    // For -1 nothing is set, so the default stays in force. The write lock ends with this block
    // and is not held while trimLogs() runs.
    if (daysKept >= 0) {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        CServerSharedDataStorage::instance()->serverSettings()->setJournalsMaxDaysOfLogs(quint16(daysKept));
    }
    const QDate today = QDate::currentDate();
    QStringList twenty;
    QStringList forty;
    for (int kind : {CLogger::Main, CLogger::Extended}) {
        twenty.append(CLogger::logFilePath(kind, today.addDays(-20)));
        forty.append(CLogger::logFilePath(kind, today.addDays(-40)));
    }
    // The files are written now, so their modification time is today, and only the date in the
    // path can make them old. At eleven bytes each they are far below the size limit, so age alone
    // decides.
    for (const QString &path : twenty + forty) {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        writeBytes(path, "an old day\n");
    }
    m_manager->trimLogs(10485760);
    for (const QString &path : twenty) {
        QCOMPARE(QFileInfo::exists(path), twentyDaysKept);
        QFile::remove(path);
    }
    for (const QString &path : forty) {
        QCOMPARE(QFileInfo::exists(path), fortyDaysKept);
        QFile::remove(path);
    }
}

void tst_ServerManager::intervalChangeRestartsRunningTimer()
{
    m_manager->autoSaveTimer()->start();
    m_manager->slotChangedConfigAutoSaveTimeout(5000);
    QCoreApplication::processEvents();
    // Needed beside the check of the remaining time, which is -1 for a stopped timer and would
    // pass that one.
    QVERIFY(m_manager->autoSaveTimer()->isActive());
    QCOMPARE(m_manager->autoSaveTimer()->interval(), 5000);
    QVERIFY(m_manager->autoSaveTimer()->remainingTime() <= 6000);  // a coarse timer may report 5 % more
    m_manager->autoSaveTimer()->stop();
}

void tst_ServerManager::intervalChangeOnStoppedTimerOnlyStores()
{
    // The two timers get different values, so an interval stored in the wrong one would show.
    m_manager->slotChangedMediaArchiveCheckTimeout(7000);
    m_manager->slotChangedConfigAutoSaveTimeoutLong(9000);
    QCoreApplication::processEvents();
    QVERIFY(!m_manager->checkMediaDataTimer()->isActive());
    QVERIFY(!m_manager->autoSaveTimerLong()->isActive());
    QCOMPARE(m_manager->checkMediaDataTimer()->interval(), 7000);
    QCOMPARE(m_manager->autoSaveTimerLong()->interval(), 9000);
}

void tst_ServerManager::repairedSerialWord_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("repaired");

    QTest::newRow("low byte 0xF0 gains 256") << 0x12F0 << 0x13F0;
    QTest::newRow("low byte 0x70 stays") << 0x1270 << 0x1270;
    QTest::newRow("low byte 0x80 is the first repaired") << 0x0080 << 0x0180;
    QTest::newRow("low byte 0x7F stays") << 0x007F << 0x007F;
    // A low byte of 0x80 or more adds 0x100: 0xFF80 becomes 0x10080, of which 16 bits keep 0x0080.
    QTest::newRow("the sum wraps at 65536") << 0xFF80 << 0x0080;
}

void tst_ServerManager::repairedSerialWord()
{
    QFETCH(int, word);
    QFETCH(int, repaired);
    // The namespace is needed: inside the class the plain name means this test slot, not the
    // function under test.
    QCOMPARE(int(OXTServer::repairedSerialWord(quint16(word))), repaired);
}

void tst_ServerManager::repairTouchesKvt80TcpDevicesOnly()
{
    COXTDeviceHolder holder;
    auto *tcpDevice = new COXTDevice;
    auto *state = new COXTKVT80DeviceState;
    // The first word, the model, has the low byte 0xF0 and must become 0x13F0; the second, the
    // number, ends in 0x70 and must stay.
    state->setSerialNumber(OXTTest::serialNumber(0x12F0, 0x1270));
    tcpDevice->setDeviceState(state);
    auto *tcp = new COXTKVT80TcpConnectionInfo;
    // The connection holds a serial number of its own, repaired as well: 0x00A0 becomes 0x01A0,
    // and 0x0001 stays.
    tcp->setSerialNumber(OXTTest::serialNumber(0x00A0, 0x0001));
    tcpDevice->setConnectionInfo(tcp);
    holder.insertDevice(tcpDevice);
    auto *comDevice = new COXTDevice;
    auto *comState = new COXTKVT80DeviceState;
    comState->setSerialNumber(OXTTest::serialNumber(0x12F0, 0x1270));
    comDevice->setDeviceState(comState);
    // State and serial number equal those of the first device; only the kind of connection
    // differs, so the untouched 0x12F0 below shows that the connection decides.
    comDevice->setConnectionInfo(new COXTComConnectionInfo);
    holder.insertDevice(comDevice);

    repairSerialNumbers(&holder);
    QCOMPARE(int(state->serialNumber()->model()), 0x13F0);
    QCOMPARE(int(state->serialNumber()->number()), 0x1270);
    QCOMPARE(int(tcp->serialNumber()->model()), 0x01A0);
    QCOMPARE(int(tcp->serialNumber()->number()), 0x0001);
    QCOMPARE(int(comState->serialNumber()->model()), 0x12F0);
}

// Gives the tests a QCoreApplication, which the timers need, without requiring a display.
QTEST_GUILESS_MAIN(tst_ServerManager)
#include "tst_servermanager.moc"
