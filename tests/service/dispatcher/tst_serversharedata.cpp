/*
 * Exercises two pieces of state the server shares: the registry of client sessions, and the file
 * that carries unsaved archives over a stop. The session tests fill the registry under fresh guids
 * and query it. The archive tests save a map of archives by device, load it into another map or a
 * fresh store, and compare the two as JSON. The registry, the pending store and the list of
 * unstored archives are shared by the whole process, so they must be released between tests or one
 * test's data shows up in the next.
 */
#include "dispatcher/serversharedata.h"

#include "archivefixtures.h"

#include "archive/kvt80archivedata.h"
#include "archive/pendingarchivestorage.h"
#include "model/accountholder.h"
#include "model/system.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include "archive/dbmanager.h"
#include "archive/unstoredarchives.h"

using namespace OXTCore;
using namespace OXTServer;

namespace {

// Builds the smallest archive the tests need: one day with one channel and one stream holding a
// single event block. The event number tells two archives of the same device apart. The caller
// owns the result.
COXTKVT80ArchiveData *archiveOf(const QUuid &device, qint32 event)
{
    auto *data = new COXTKVT80ArchiveData;
    data->setDeviceGuid(device);
    auto *day = OXTTest::day({OXTTest::channelInfo(0, "P")},
                             {OXTTest::stream(1, {OXTTest::eventBlock(OXTTest::blockIndex(3, 16), 1000, event)})});
    data->addArchiveDataDayItem(day);
    return data;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    // The file is closed when this object goes out of scope, so the bytes are written out before
    // the caller loads them.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class tst_ServerSharedData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    // Runs after each test function and each data row. Tests may leave sessions behind, as
    // subdivisionLoggedIn does with its admin, and rely on this to drop them.
    void cleanup() { CClientSessionRegistry::release(); }

    void clientDescription_data();
    void clientDescription();
    void settersWithoutEntryDoNothing();
    void subdivisionLoggedIn();
    void unsavedArchiveRoundTrip();
    void unwrittenArchivesOfTheStoreAreSavedAndHandedBack();
    void unsavedEmptyMapWritesEmptyArray();
    void pendingStoreSavedAndLoadedBack();
    void unsavedLoadRefusals_data();
    void unsavedLoadRefusals();
    void unsavedLoadReplacesAndSkips();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // One directory serves all the tests, so each test needs file names of its own.
    QTemporaryDir m_dir;
};

void tst_ServerSharedData::clientDescription_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    // Parts not yet set stay empty but keep their separators, so a bare login gives "chief", two
    // separators and a trailing space.
    QTest::newRow("not yet identified") << QString() << QString() << "chief |  | ";
    QTest::newRow("identified") << "ivanov" << "10.0.0.5" << "chief | ivanov | 10.0.0.5";
}

void tst_ServerSharedData::clientDescription()
{
    QFETCH(QString, user);
    QFETCH(QString, address);
    QFETCH(QString, expected);
    const QUuid interaction = QUuid::createUuid();
    CClientSessionRegistry *sessions = CClientSessionRegistry::instance();
    sessions->insert(interaction, QStringLiteral("chief"), QUuid());
    // Skipping the setters in the first row leaves the session as it is between its insertion and
    // its identification.
    if (!user.isEmpty())
        sessions->setClientUserName(interaction, user);
    if (!address.isEmpty())
        sessions->setClientAddress(interaction, address);
    QCOMPARE(sessions->clientDescription(interaction), expected);
    QCOMPARE(sessions->login(interaction), QStringLiteral("chief"));
    QCOMPARE(sessions->clientUserName(interaction), user);
    QCOMPARE(sessions->clientAddress(interaction), address);
}

void tst_ServerSharedData::settersWithoutEntryDoNothing()
{
    const QUuid interaction = QUuid::createUuid();
    CClientSessionRegistry *sessions = CClientSessionRegistry::instance();
    sessions->setClientUserName(interaction, QStringLiteral("x"));
    sessions->setClientAddress(interaction, QStringLiteral("y"));
    // A setter for an unknown guid must not create a session: an entry made this way would have no
    // login or subdivision.
    QVERIFY(!sessions->contains(interaction));
    QVERIFY(sessions->clientDescription(interaction).isEmpty());
    QVERIFY(sessions->login(interaction).isEmpty());
    sessions->insert(interaction, QStringLiteral("a"), QUuid());
    sessions->remove(interaction);
    QVERIFY(sessions->clientDescription(interaction).isEmpty());
}

void tst_ServerSharedData::subdivisionLoggedIn()
{
    const QUuid subdivision = QUuid::createUuid();
    const QUuid interaction = QUuid::createUuid();
    CClientSessionRegistry *sessions = CClientSessionRegistry::instance();
    QVERIFY(!sessions->isSubdivisionLoggedIn(subdivision));
    sessions->insert(interaction, QStringLiteral("crew"), subdivision);
    // This session belongs to no subdivision and outlives the crew's, so the last check gets its
    // false from comparing subdivisions, not from an empty registry.
    sessions->insert(QUuid::createUuid(), QStringLiteral("admin"), QUuid());
    QVERIFY(sessions->isSubdivisionLoggedIn(subdivision));
    sessions->remove(interaction);
    QVERIFY(!sessions->isSubdivisionLoggedIn(subdivision));
}

void tst_ServerSharedData::unsavedArchiveRoundTrip()
{
    QReadWriteLock lock(QReadWriteLock::Recursive);
    TPendingArchiveMap saved;
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    saved.insert(first, archiveOf(first, 7));
    saved.insert(second, archiveOf(second, 9));
    const QString file = path(QStringLiteral("ArchiveUnsavedData"));
    QVERIFY(saveUnsavedArchiveData(file, &lock, saved));
    // Only the owner may read the file: the mask keeps the group and other read bits, so 0600
    // passes and 0644 fails.
    QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    TPendingArchiveMap loaded;
    QVERIFY(loadUnsavedArchiveData(file, &lock, loaded));
    // Loading leaves the file in place; removing it is up to the caller.
    QVERIFY(QFile::exists(file));
    QCOMPARE(loaded.keys(), saved.keys());
    for (const QUuid &device : saved.keys()) {
        auto *before = objectCast<COXTKVT80ArchiveData>(saved.value(device));
        auto *after = objectCast<COXTKVT80ArchiveData>(loaded.value(device));
        QVERIFY(after);
        QCOMPARE(after->deviceGuid(), device);
        QCOMPARE(after->dayItems().keys(), before->dayItems().keys());
        QCOMPARE(after->dataSize(), before->dataSize());
        // The archives are separate objects, so their pointers differ; the JSON text compares
        // everything toJson writes.
        QCOMPARE(QJsonDocument(after->toJson()).toJson(), QJsonDocument(before->toJson()).toJson());
    }
    // Saving does not take over the archives, and loading gives new ones to the caller, so both
    // maps are deleted here.
    qDeleteAll(saved);
    qDeleteAll(loaded);
}

// What the pending archive store holds for the database survives a stop:
// written under its own lock, read back into it after a fresh start.
void tst_ServerSharedData::pendingStoreSavedAndLoadedBack()
{
    const QUuid device = QUuid::createUuid();
    const QString file = path(QStringLiteral("PendingArchiveUnsavedData"));
    QByteArray before;
    {
        COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
        store->pendingForDatabase().insert(device, archiveOf(device, 5));
        // The JSON is taken now because the archive belongs to the store and cannot be used once
        // the store is destroyed.
        before = QJsonDocument(objectCast<COXTKVT80ArchiveData>(store->pendingForDatabase().value(device))->toJson()).toJson();
        QVERIFY(saveUnsavedArchiveData(file, COXTKVT80PendingArchiveStorage::lockIfAlive(), store->pendingForDatabase()));
        COXTKVT80PendingArchiveStorage::destroyInstance();
    }
    COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
    // An empty new store proves that what is found after the load came from the file.
    QVERIFY(store->pendingForDatabase().isEmpty());
    QVERIFY(loadUnsavedArchiveData(file, COXTKVT80PendingArchiveStorage::lockIfAlive(), store->pendingForDatabase()));
    auto *after = objectCast<COXTKVT80ArchiveData>(store->pendingForDatabase().value(device));
    QVERIFY(after);
    QCOMPARE(QJsonDocument(after->toJson()).toJson(), before);
    COXTKVT80PendingArchiveStorage::destroyInstance();
}

// Archives the store was handed but had not written are saved after the
// pending data; read back, a device's further entries go back to the store.
void tst_ServerSharedData::unwrittenArchivesOfTheStoreAreSavedAndHandedBack()
{
    const QUuid device = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    auto *store = new CDBManager;
    // No database yet: the store only queues what it is handed.
    store->slotAddArchiveData(archiveOf(device, 21));
    TPendingArchiveMap pending;
    pending.insert(device, archiveOf(device, 20));
    pending.insert(other, archiveOf(other, 30));
    const QString file = path(QStringLiteral("WithUnwritten"));
    // Only archives 20 and 30 are passed in. Archive 21 gets into the file through shared state,
    // so the save must come before the store is deleted and the unstored archives are released.
    QVERIFY(saveUnsavedArchiveData(file, nullptr, pending));
    delete store;
    // An archive left here would also be added to the file of the next test, which expects an
    // empty array.
    CUnstoredArchives::release();

    TPendingArchiveMap loaded;
    QList<COXTKVT80ArchiveData *> further;
    QVERIFY(loadUnsavedArchiveData(file, nullptr, loaded, &further));
    // The file holds three archives for two devices. The map has one place per device, so it keeps
    // 20 and 30, and 21, the later entry of its device, goes to the further list.
    QCOMPARE(loaded.size(), 2);
    QCOMPARE(QJsonDocument(objectCast<COXTKVT80ArchiveData>(loaded.value(device))->toJson()).toJson(),
             QJsonDocument(objectCast<COXTKVT80ArchiveData>(pending.value(device))->toJson()).toJson());
    int ofDevice = 0;
    for (COXTKVT80ArchiveData *data : further)
        ofDevice += data->deviceGuid() == device;
    QCOMPARE(ofDevice, 1);
    qDeleteAll(pending);
    qDeleteAll(loaded);
    qDeleteAll(further);
}

void tst_ServerSharedData::unsavedEmptyMapWritesEmptyArray()
{
    const QString file = path(QStringLiteral("Empty"));
    // A null lock is accepted, and an empty map still writes a file, with an empty array in it.
    QVERIFY(saveUnsavedArchiveData(file, nullptr, TPendingArchiveMap()));
    QFile read(file);
    QVERIFY(read.open(QIODevice::ReadOnly));
    const QJsonDocument document = QJsonDocument::fromJson(read.readAll());
    QVERIFY(document.isArray());
    QVERIFY(document.array().isEmpty());

    // "Empty" is a regular file by now, so nothing can be created beneath it and the save reports
    // failure.
    QVERIFY(!saveUnsavedArchiveData(path(QStringLiteral("Empty/cannot")), nullptr, TPendingArchiveMap()));
}

void tst_ServerSharedData::unsavedLoadRefusals_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("create");
    // The flag tells a file that does not exist from one with empty content.
    QTest::newRow("missing file") << QByteArray() << false;
    QTest::newRow("top-level object") << QByteArray(R"({"Type":1})") << true;
    QTest::newRow("not json") << QByteArray("[{") << true;
}

void tst_ServerSharedData::unsavedLoadRefusals()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, create);
    // The row's tag gives each row its own file, so "missing file" cannot find one written by
    // another row.
    const QString file = path(QStringLiteral("Refused%1").arg(QTest::currentDataTag()));
    if (create)
        writeBytes(file, content);
    TPendingArchiveMap map;
    QVERIFY(!loadUnsavedArchiveData(file, nullptr, map));
    QVERIFY(map.isEmpty());
}

void tst_ServerSharedData::unsavedLoadReplacesAndSkips()
{
    const QUuid device = QUuid::createUuid();
    QScopedPointer<COXTKVT80ArchiveData> fresh(archiveOf(device, 11));
    // Three elements that give no archive, then a valid one. Unlike a wrong top level, a bad
    // element does not fail the load: it is skipped and the rest is read.
    QJsonArray array{1, QStringLiteral("x"), QJsonObject{{QStringLiteral("Type"), 99}}, fresh->toJson()};
    const QString file = path(QStringLiteral("Mixed"));
    writeBytes(file, QJsonDocument(array).toJson());

    TPendingArchiveMap map;
    map.insert(device, new COXTKVT80ArchiveData);  // replaced and deleted
    QVERIFY(loadUnsavedArchiveData(file, nullptr, map));
    QCOMPARE(map.size(), 1);
    // The entry put in beforehand was an empty archive, so the matching size shows that the one
    // from the file took its place.
    QCOMPARE(map.value(device)->dataSize(), fresh->dataSize());
    qDeleteAll(map);
}

QTEST_GUILESS_MAIN(tst_ServerSharedData)
#include "tst_serversharedata.moc"
