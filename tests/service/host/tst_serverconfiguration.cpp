/*
 * Checks how the server's configuration is saved to a JSON file and loaded back, together with the
 * backup name parser and the object count journal. Most tests fill the process-wide storage, save
 * or load a file in one shared temporary directory, then look at both the file's entries and the
 * storage. The storage is destroyed after each test, so a test has to install what it needs first.
 * Hooks called in the middle of a save let other threads try to change the project, which shows
 * where the storage lock is held.
 */
#include "hangbound.h"
#include "host/serverconfiguration.h"

#include "devicefixture.h"

#include "accounts/builtinaccounts.h"
#include "archive/archivereadcoverage.h"
#include "model/archivestate.h"
#include "model/kvt80serialnumber.h"
#include "model/states.h"
#include "model/accountholder.h"
#include "model/archivestateholder.h"
#include "model/devicecandidate.h"
#include "model/message.h"
#include "model/passwordhash.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"

#include <QFile>
#include <QReadWriteLock>
#include <QThread>
#include <QWriteLocker>
#include <QTemporaryDir>
#include <QtTest>

using namespace OXTCore;
using namespace OXTServer;
using namespace OXTTest;

namespace {

// A saved configuration is one flat JSON array with an entry per object. A file that can't be
// opened, or whose text is not an array, gives an empty array, so the callers' size checks fail.
QJsonArray entriesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

// Keeps the file's order. An entry without a ClassID counts as class 0, because toInt() falls back
// to 0.
QList<QJsonObject> entriesOfClass(const QJsonArray &entries, int classId)
{
    QList<QJsonObject> found;
    for (const QJsonValue &value : entries) {
        if (value.toObject().value(QStringLiteral("ClassID")).toInt() == classId)
            found.append(value.toObject());
    }
    return found;
}

// Truncates first, so a shorter text leaves no tail of an earlier one. A failed QVERIFY here
// returns from this helper only: the test is marked as failed but its next lines still run.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A storage holding a project of every device type with available devices.
void installProject()
{
    // The defaults come first, since they supply the accounts and settings that a save needs
    // beside the system; the built project then takes the place of the default system.
    createDefaults();
    CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
    COXTSystem *system = buildProject();
    // Every device is made available so that a save which writes false can be told apart from one
    // which just copies memory.
    for (COXTDevice *device : system->deviceHolder()->devices())
        device->interviewInfo()->setAvailable(true);
    storage->setSystem(system);
    // From here on the tests find a device's archive state in the storage's holder, under the
    // device's archiveStateGuid().
    storage->separateArchiveStates(system);
}

// Keeps the order of the list. The load tests pass account holder, system and settings, in that
// order, or put a wrong object in one of these places.
QByteArray messageDocument(const QList<COXTObject *> &objects)
{
    COXTMessage message;
    for (COXTObject *object : objects)
        message.appendObject(object);
    return objectToJsonIndented(&message);
}

} // namespace

class tst_ServerConfiguration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { uninstallBuiltInAccounts(); }
    // Qt Test calls this after every test function and every data row, failed ones included, so
    // the next one begins with an empty storage.
    void cleanup() { CServerSharedDataStorage::destroyInstance(); }

    void parseBackupName_data();
    void parseBackupName();
    void saveWritesUnavailableDevicesWithoutCandidates();
    void saveIsOwnerOnly();
    void saveAndLoadRoundTrip();
    void saveTakesTheReadStates_data();
    void saveTakesTheReadStates();
    void changesDuringSaveAreKept();
    void textIsBuiltWithoutTheLock();
    void refusedSaveKeepsFileAndLock();
    void loadRefusesWrongObjectCount_data();
    void loadRefusesWrongObjectCount();
    void loadMissingObjectGetsDefault();
    void loadHashesClearPasswords();
    void loadCallsHook();
    void objectStatisticJournal();
    void objectStatisticJournalIsCut();

private:
    // The directory is shared by all the tests, so each uses file names of its own. Nothing may
    // create "Absent", which loadMissingObjectGetsDefault needs to be missing.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void tst_ServerConfiguration::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The data directory is set before the accounts are installed, and both point at the temporary
    // directory, so a run leaves nothing in a real data folder.
    qputenv("OXT_DATA_DIR", m_dir.path().toUtf8());
    SBuiltInAccountSettings accounts;
    accounts.administratorPassword = QStringLiteral("test-admin");
    installBuiltInAccounts(accounts, m_dir.path(), 1000);
}

// The rows fix the meaning of mode: 0 takes a name of two parts split at the underscores, 1 needs
// a third part, whose text may be anything or empty, and 2 is tried with the short form. A date
// that does not exist, such as month 13, is refused.
void tst_ServerConfiguration::parseBackupName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("short as short") << "ServerConfiguration_2020-01-02-03-04-05" << 0 << true;
    QTest::newRow("short as long") << "ServerConfiguration_2020-01-02-03-04-05" << 1 << false;
    QTest::newRow("short as any") << "ServerConfiguration_2020-01-02-03-04-05" << 2 << true;
    QTest::newRow("long as short") << "ServerConfiguration_2020-01-02-03-04-05_long" << 0 << false;
    QTest::newRow("long as long") << "ServerConfiguration_2020-01-02-03-04-05_long" << 1 << true;
    QTest::newRow("third field anything") << "ServerConfiguration_2020-01-02-03-04-05_x" << 1 << true;
    QTest::newRow("empty third field") << "ServerConfiguration_2020-01-02-03-04-05_" << 1 << true;
    QTest::newRow("bad") << "ServerConfiguration_bad" << 2 << false;
    QTest::newRow("invalid date") << "ServerConfiguration_2020-13-02-03-04-05" << 2 << false;
    QTest::newRow("four parts") << "ServerConfiguration_2020-01-02-03-04-05_long_x" << 2 << false;
    QTest::newRow("configuration itself") << "ServerConfiguration" << 2 << false;
}

void tst_ServerConfiguration::parseBackupName()
{
    QFETCH(QString, name);
    QFETCH(int, mode);
    QFETCH(bool, accepted);
    QDateTime time;
    QCOMPARE(OXTServer::parseBackupName(name, mode, &time), accepted);
    // The time is compared only for accepted names. Its fields all differ (2 January 2020,
    // 03:04:05), so two swapped fields would be noticed.
    if (accepted)
        QCOMPARE(time, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
}

void tst_ServerConfiguration::saveWritesUnavailableDevicesWithoutCandidates()
{
    installProject();
    CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
    // Counted before the save and compared at the end: the save must not lose or add archive
    // states in memory.
    const int states = storage->archiveStateHolder()->count();
    QVERIFY(states > 0);
    QVERIFY(saveConfiguration(path(QStringLiteral("ServerConfiguration"))));

    const QJsonArray entries = entriesOf(path(QStringLiteral("ServerConfiguration")));
    QList<QJsonObject> roots;
    // Objects lie side by side in the array, and the RootObject mark tells where reading starts.
    // Exactly one entry, the message, may carry it.
    for (const QJsonValue &value : entries) {
        if (value.toObject().value(QStringLiteral("RootObject")).toBool())
            roots.append(value.toObject());
    }
    QCOMPARE(roots.size(), 1);
    QCOMPARE(roots.first().value(QStringLiteral("ClassID")).toInt(), int(COXTMessage::ClassID));
    const QList<QJsonObject> interviews = entriesOfClass(entries, 26);
    QCOMPARE(interviews.size(), 7);
    // The fallback is true, so an entry that lacks the Available key fails here instead of passing
    // as false.
    for (const QJsonObject &interview : interviews)
        QCOMPARE(interview.value(QStringLiteral("Available")).toBool(true), false);
    // The project does hold a candidate in memory, as checked below, so the empty list shows that
    // the save left it out.
    QVERIFY(entriesOfClass(entries, 73).isEmpty());
    // The full model 14 state, with its cluster, is written.
    QCOMPARE(entriesOfClass(entries, 57).size(), 1);

    // Memory is as before.
    COXTDeviceHolder *holder = storage->system()->deviceHolder();
    QCOMPARE(holder->kvt80DeviceCandidates().size(), 1);
    for (COXTDevice *device : holder->devices()) {
        QVERIFY(device->interviewInfo()->available());
        QVERIFY(storage->archiveStateHolder()->contains(device->archiveStateGuid()));
    }
    QCOMPARE(storage->archiveStateHolder()->count(), states);
}

void tst_ServerConfiguration::saveIsOwnerOnly()
{
    installProject();
    const QString file = path(QStringLiteral("OwnerOnly"));
    QVERIFY(saveConfiguration(file));
    // Qt reports the current user's rights beside the owner's, so the User bits are masked out.
    // With Qt's values, 0x6600 without 0x0600 leaves 0x6000, owner read and write; a group or
    // other bit would remain and fail the comparison.
    QCOMPARE(QFile::permissions(file) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void tst_ServerConfiguration::saveAndLoadRoundTrip()
{
    installProject();
    const QString file = path(QStringLiteral("RoundTrip"));
    SConfigurationSaveStats stats;
    QVERIFY(saveConfiguration(file, &stats));
    QCOMPARE(stats.bytes, QFileInfo(file).size());
    // Dropping the storage makes the load rebuild everything from the file; otherwise objects left
    // in memory could satisfy the checks below.
    CServerSharedDataStorage::destroyInstance();

    QVERIFY(loadConfiguration(file));
    CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
    QVERIFY(storage->accountHolder());
    QVERIFY(storage->serverSettings());
    QVERIFY(storage->archiveStateHolder());
    COXTDeviceHolder *holder = storage->system()->deviceHolder();
    QCOMPARE(holder->devices().size(), 7);
    QVERIFY(holder->kvt80DeviceCandidates().isEmpty());
    for (COXTDevice *device : holder->devices()) {
        QVERIFY(storage->archiveStateHolder()->contains(device->archiveStateGuid()));
        // The version is held in two places, which must agree after a load. Devices that lack
        // either object are passed over.
        if (device->kernelInfo() && device->deviceState())
            QCOMPARE(device->kernelInfo()->versionDevice(), device->deviceState()->version());
    }
}

namespace {

// Chooses the GUID that the coverage is asked about: the device's own, or a fresh one that no
// device in the project has.
enum EReadBy { ReadByTheDevice, ReadByAGoneDevice };

// Of pass 1 of the model 14 device's instrument: a sector its state has read,
// and one it has not.
const quint64 ReadBlock = quint64(100) << 32;
// The sector number lies above the low 32 bits, so this is 101 * 4294967296 = 433791696896. The
// conversion to quint64 has to come before the shift, as an int is too narrow for it.
const quint64 UnreadBlock = quint64(101) << 32;

} // namespace

// The last row asks about the same unread sector as the row before it, and only the reader
// differs. The answer turns to true: what a device no longer in the project read counts as
// covered.
void tst_ServerConfiguration::saveTakesTheReadStates_data()
{
    QTest::addColumn<bool>("identified");
    QTest::addColumn<int>("readBy");
    QTest::addColumn<quint64>("block");
    QTest::addColumn<bool>("covered");
    QTest::newRow("its instrument, read") << true << int(ReadByTheDevice) << ReadBlock << true;
    QTest::newRow("its instrument, not read") << true << int(ReadByTheDevice) << UnreadBlock << false;
    QTest::newRow("not identified: what it read, read") << false << int(ReadByTheDevice) << ReadBlock << true;
    QTest::newRow("not identified: what it read, not read") << false << int(ReadByTheDevice) << UnreadBlock << false;
    QTest::newRow("not identified: what a removed device read") << false << int(ReadByAGoneDevice) << UnreadBlock
                                                                << true;
}

// The read states a save takes for the export's journal, under its lock: a
// device by its instrument's serial number, or, while that is zeros, by its
// GUID, each with its full state.
void tst_ServerConfiguration::saveTakesTheReadStates()
{
    QFETCH(bool, identified);
    QFETCH(int, readBy);
    QFETCH(quint64, block);
    QFETCH(bool, covered);
    installProject();
    CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
    COXTDevice *device = nullptr;
    for (COXTDevice *each : storage->system()->deviceHolder()->devices()) {
        if (each->deviceType() == DeviceTypeKvt80Model14)
            device = each;
    }
    QVERIFY(device);
    auto *state = objectCast<COXTKVT80Model14ArchiveState>(
        storage->archiveStateHolder()->archiveState(device->archiveStateGuid()));
    QVERIFY(state);
    // Pass 1 is the one that covers() is asked about below, and sector 100 is the one ReadBlock
    // names. Changing a number here means changing it there too.
    state->setCurrentArchiveIndex(1);
    state->addReadedSector(100);
    COXTKVT80SerialNumber *serial = objectCast<COXTKVT80DeviceState>(device->deviceState())->serialNumber();
    // Taken before the number is set to zeros. In the rows that are not identified, the question
    // therefore carries the real serial number while the saved device has none, and the answer has
    // to come from the reader's GUID.
    const QString serialText = QString::fromLatin1(serial->toByteArray().toHex());
    if (!identified) {
        serial->setModel(0);
        serial->setNumber(0);
        serial->setRelease(0);
        serial->setSerial(0);
    }
    CArchiveReadCoverage coverage;
    QVERIFY(saveConfiguration(path(QStringLiteral("Covered")), nullptr, &coverage));
    const QUuid reader = readBy == ReadByTheDevice ? device->objectGuid() : QUuid::createUuid();
    QCOMPARE(coverage.covers(serialText, {reader}, 1, block), covered);
}

// Another thread changes the project while a save is under way: a candidate
// is removed and another identified, a device becomes available. None of it
// is undone by the save's restore, and nothing is changed half-way through.
void tst_ServerConfiguration::changesDuringSaveAreKept()
{
    installProject();
    CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
    COXTDeviceHolder *holder = storage->system()->deviceHolder();
    QCOMPARE(holder->kvt80DeviceCandidates().size(), 1);
    const QUuid removed = holder->kvt80DeviceCandidates().firstKey();
    COXTDevice *device = holder->devices().first();
    // Starts as unavailable, so that the change to available made by the second thread is a real
    // one that a wrong restore would undo.
    device->interviewInfo()->setAvailable(false);
    auto *identified = new COXTKVT80DeviceCandidate;
    // Candidates are filed under the instrument connection that identified them.
    const QUuid identifiedGuid = QUuid::createUuid();
    identified->setIntercationGuid(identifiedGuid);

    int step = 0;
    QList<QThread *> changers;
    // The hook runs twice within a save. The first call starts a thread that swaps the candidates,
    // the second one that makes the device available.
    setConfigurationSaveStepHook([&] {
        ++step;
        // step is captured by value: the first thread may still be waiting for the lock when the
        // second call raises the counter, and by reference it could then read 2 and take the wrong
        // branch. The other captures are locals that stay alive until the threads are joined
        // below.
        QThread *changer = QThread::create([&, step] {
            QWriteLocker locker(CServerSharedDataStorage::lock());
            if (step == 1) {
                delete holder->takeDeviceCandidate(removed);
                holder->insertDeviceCandidate(identified);
            } else {
                device->interviewInfo()->setAvailable(true);
            }
        });
        changers.append(changer);
        changer->start();
        // A change that can get in now would be made in the middle of the save.
        changer->wait(100);
    });
    const bool saved = saveConfiguration(path(QStringLiteral("ChangedMeanwhile")));
    // Cleared before any check can leave the function, since the hook refers to locals of this
    // test.
    setConfigurationSaveStepHook({});
    // The threads get the lock once the save lets it go. They are joined before the checks, which
    // read the project without locking.
    for (QThread *changer : changers) {
        QVERIFY(changer->wait(OXTTest::hangBound(2000)));
        delete changer;
    }
    QVERIFY(saved);
    QCOMPARE(step, 2);
    // Exactly the new candidate is left: the restore neither brought the removed one back nor
    // dropped the one inserted meanwhile.
    QCOMPARE(holder->kvt80DeviceCandidates().keys(), QList<QUuid>{identifiedGuid});
    QVERIFY(device->interviewInfo()->available());
    for (COXTDevice *each : holder->devices())
        QVERIFY(storage->archiveStateHolder()->contains(each->archiveStateGuid()));
}

// The text is built from a copy after the lock is let go: a change made then
// gets the lock at once and is not in the file, which holds the project as it
// was copied.
void tst_ServerConfiguration::textIsBuiltWithoutTheLock()
{
    installProject();
    COXTDevice *device = CServerSharedDataStorage::instance()->system()->deviceHolder()->devices().first();
    // Remembered before the save, because the file must hold this name while memory ends up with
    // the new one.
    const QString name = device->deviceName();
    const QUuid guid = device->objectGuid();
    bool changedAtOnce = false;
    setConfigurationSaveUnlockedHook([&] {
        QScopedPointer<QThread> changer(QThread::create([&] {
            QWriteLocker locker(CServerSharedDataStorage::lock());
            device->setDeviceName(QStringLiteral("renamed meanwhile"));
        }));
        changer->start();
        // wait() returns as soon as the thread has finished, so the ten seconds are only an upper
        // bound. True means that the thread got the write lock while the save was still inside
        // this hook.
        changedAtOnce = changer->wait(10000);
    });
    const QString file = path(QStringLiteral("Copied"));
    const bool saved = saveConfiguration(file);
    setConfigurationSaveUnlockedHook({});
    QVERIFY(saved);
    QVERIFY(changedAtOnce);
    QCOMPARE(device->deviceName(), QStringLiteral("renamed meanwhile"));
    bool found = false;
    for (const QJsonObject &entry : entriesOfClass(entriesOf(file), COXTDevice::ClassID)) {
        if (QUuid(entry.value(QStringLiteral("ObjectGuid")).toString()) != guid)
            continue;
        found = true;
        QCOMPARE(entry.value(QStringLiteral("DeviceName")).toString(), name);
    }
    // Without this check the loop would also pass if the device were missing from the file.
    QVERIFY(found);
}

void tst_ServerConfiguration::refusedSaveKeepsFileAndLock()
{
    const QString file = path(QStringLiteral("Refused"));
    writeBytes(file, "previous content");
    CServerSharedDataStorage::instance();  // empty storage: nothing to save
    QVERIFY(!saveConfiguration(file));
    QFile read(file);
    QVERIFY(read.open(QIODevice::ReadOnly));
    QCOMPARE(read.readAll(), QByteArray("previous content"));
    // A writer gets in only when nobody holds the lock, for reading or writing, so this fails if
    // the refused save kept it. It must be unlocked again, or the next save would wait for this
    // very thread.
    QVERIFY(CServerSharedDataStorage::lock()->tryLockForWrite(10));
    CServerSharedDataStorage::lock()->unlock();

    // A system without a device holder is refused too.
    createDefaults();
    CServerSharedDataStorage::instance()->system()->setDeviceHolder(nullptr);
    QVERIFY(!saveConfiguration(file));
    QVERIFY(CServerSharedDataStorage::lock()->tryLockForWrite(10));
    CServerSharedDataStorage::lock()->unlock();
}

void tst_ServerConfiguration::loadRefusesWrongObjectCount_data()
{
    QTest::addColumn<int>("objects");
    QTest::addColumn<bool>("withParameter");
    QTest::newRow("four objects") << 4 << false;
    QTest::newRow("two objects") << 2 << false;
    QTest::newRow("a parameter") << 3 << true;
}

void tst_ServerConfiguration::loadRefusesWrongObjectCount()
{
    QFETCH(int, objects);
    QFETCH(bool, withParameter);
    COXTMessage message;
    message.appendObject(COXTAccountHolder::createDefault());
    message.appendObject(COXTSystem::createDefault());
    message.appendObject(new COXTServerSettings);
    if (objects == 4)
        message.appendObject(new COXTServerSettings);
    // Index 2 is the settings object appended above. takeObject() hands it to the caller, who
    // deletes it.
    if (objects == 2)
        delete message.takeObject(2);
    if (withParameter)
        message.appendParameter(1);
    const QString file = path(QStringLiteral("Wrong"));
    writeBytes(file, objectToJsonIndented(&message));
    QVERIFY(!loadConfiguration(file));
    // The storage was empty before, so a system here would mean that the refused load had
    // installed part of the document.
    QVERIFY(!CServerSharedDataStorage::instance()->system());
}

void tst_ServerConfiguration::loadMissingObjectGetsDefault()
{
    const QString file = path(QStringLiteral("MissingSettings"));
    // The count of three is right, but a second system stands where the settings belong. Such a
    // document is accepted, and the settings are filled in with defaults, among them 15 backups.
    writeBytes(file, messageDocument({COXTAccountHolder::createDefault(), COXTSystem::createDefault(),
                                      COXTSystem::createDefault()}));
    QVERIFY(loadConfiguration(file));
    CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
    QVERIFY(storage->serverSettings());
    QCOMPARE(storage->serverSettings()->configMaxBackupsCount(), quint16(15));
    QVERIFY(storage->system());

    QVERIFY(!loadConfiguration(path(QStringLiteral("Absent"))));
    writeBytes(file, "{ not json");
    QVERIFY(!loadConfiguration(file));
    QVERIFY(storage->system());  // a refused load keeps the project
}

void tst_ServerConfiguration::loadHashesClearPasswords()
{
    auto *accounts = COXTAccountHolder::createDefault();
    accounts->insertUserDefinedAccount(COXTAccount::create(QStringLiteral("old"), QStringLiteral("clear"), AccountTypeCustom,
                                                           COXTAccessTable::createNoAccessTable(), QUuid(), QString()));
    const QString file = path(QStringLiteral("Clear"));
    writeBytes(file, messageDocument({accounts, COXTSystem::createDefault(), new COXTServerSettings}));
    QVERIFY(loadConfiguration(file));
    // The account went into the file with the plain text "clear", so the hash can only have been
    // made while loading.
    for (COXTAccount *account : CServerSharedDataStorage::instance()->accountHolder()->userDefinedAccounts())
        QVERIFY(isPasswordHash(account->password()));
}

void tst_ServerConfiguration::loadCallsHook()
{
    int calls = 0;
    setConfigurationLoadedHook([&] { ++calls; });
    const QString file = path(QStringLiteral("Hook"));
    writeBytes(file, messageDocument({COXTAccountHolder::createDefault(), COXTSystem::createDefault(),
                                      new COXTServerSettings}));
    QVERIFY(loadConfiguration(file));
    // Removed before the comparison, as the hook refers to the local counter and would outlive it
    // if the check failed.
    setConfigurationLoadedHook(nullptr);
    QCOMPARE(calls, 1);
}

void tst_ServerConfiguration::objectStatisticJournal()
{
    installProject();
    // Held by no project: the journal counts it all the same.
    QScopedPointer<COXTDevice> stray(new COXTDevice);
    const QString file = path(QStringLiteral("Statistic"));
    QVERIFY(appendObjectStatisticJournal(file));
    // The second call shows that an entry is added behind the first and does not replace it.
    QVERIFY(appendObjectStatisticJournal(file));
    QFile read(file);
    QVERIFY(read.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(read.readAll());
    // Every entry ends with the separator, so two entries split into three parts, the last one
    // empty. Skipping empty parts leaves the two that are counted.
    const QStringList entries = text.split(QStringLiteral("\n-----------------------\n\n"), Qt::SkipEmptyParts);
    QCOMPARE(entries.size(), 2);
    const QStringList lines = entries.first().split(QLatin1Char('\n'));
    QVERIFY(QDateTime::fromString(lines.first(), QStringLiteral("dd.MM.yyyy hh.mm.ss")).isValid());
    QVERIFY(lines.contains(QStringLiteral("21: 8")));   // the project's seven devices and the stray one
    QVERIFY(lines.contains(QStringLiteral("87: 1")));   // settings
    // Starts below zero so that an id of 0 would pass too. Each id must be greater than the one
    // before, which also means that no class is listed twice.
    int previous = -1;
    for (int i = 1; i < lines.size() && !lines.at(i).isEmpty(); ++i) {
        const int id = lines.at(i).section(QStringLiteral(": "), 0, 0).toInt();
        QVERIFY(id > previous);
        previous = id;
    }
}

void tst_ServerConfiguration::objectStatisticJournalIsCut()
{
    installProject();
    CServerSharedDataStorage::instance()->serverSettings()->setJournalsMaxSizeOfOXTObjectStatistic(100);
    const QString file = path(QStringLiteral("StatisticCut"));
    // These 500 bytes are already over the limit of 100 set above, so the append has to cut.
    writeBytes(file, QByteArray(500, 'x'));
    QVERIFY(appendObjectStatisticJournal(file));
    QFile read(file);
    QVERIFY(read.open(QIODevice::ReadOnly));
    const QByteArray bytes = read.readAll();
    QCOMPARE(bytes.size(), 100);
    // The end of the newest entry survives, so the cut takes bytes from the front of the journal.
    QVERIFY(bytes.endsWith("\n-----------------------\n\n"));

    // Without settings there is no size limit to go by, and the append reports failure.
    CServerSharedDataStorage::instance()->setServerSettings(nullptr);
    QVERIFY(!appendObjectStatisticJournal(file));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is declared in a .cpp and not in a header.
QTEST_GUILESS_MAIN(tst_ServerConfiguration)
#include "tst_serverconfiguration.moc"
