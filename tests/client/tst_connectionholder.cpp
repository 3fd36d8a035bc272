/*
 * Checks how the connection holder loads, saves, relays signals and manages ownership. Each test
 * gets its own temporary folder and a holder created on first use. Tests of the file format build
 * a settings core, serialise it, sometimes edit the JSON, write it to path() and let the holder
 * load it. Round trips destroy the holder between save and load, so the result can come only from
 * the file. Signal tests emit straight from a connection and watch the holder with spies or
 * lambdas, so no server is needed.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "clientconnection.h"
#include "connectionholder.h"
#include "connectionsettings.h"
#include "archive/dbarchiveinfo.h"
#include "model/mediainfo.h"
#include "model/jsongraph.h"
#include "model/objectregistry.h"
#include "passwordprotector.h"

using namespace OXTCore;
using namespace OXTClient;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

class tst_ConnectionHolder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void badFilesGiveNoConnection_data();
    void badFilesGiveNoConnection();
    void loadingAnnouncesInGuidOrder();
    void saveAndLoadGiveTheSameConnections();
    void clearPasswordIsProtectedBySave();
    void removedConnectionLeavesTheFile();
    void unwritableFileIsLeftAlone();
    void sharedRecordMakesOneConnection();
    void keysThatAreNoGuidsLeaveNoRecordBehind();
    void relaysCarryTheConnectionGuid();
    void answersAreFreedExactlyOnce();
    void relaysFromOthersAreIgnored();
    void activeConnectionNeedsALiveState();

private:
    // Valid only between init() and cleanup(), while m_dir exists.
    QString path() const { return QDir(m_dir->path()).filePath(QStringLiteral("Connections")); }
    void write(const QByteArray &bytes) const;
    CClientConnection *newConnection(const QString &name, const QString &host = QStringLiteral("127.0.0.1"));

    QTemporaryDir *m_dir = nullptr;
};

void tst_ConnectionHolder::init()
{
    m_dir = new QTemporaryDir;
    // The environment is changed before the password keys are forgotten, so a key needed later is
    // looked up under the new settings and not carried over from the previous test.
    qputenv("APPDATA", m_dir->path().toUtf8());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    OXTClient::forgetPasswordKeys();
}

void tst_ConnectionHolder::cleanup()
{
    // The holder goes before the folder its file lies in. The next instance() call then builds a
    // new one.
    CClientConnectionHolder::destroyInstance();
    delete m_dir;
    m_dir = nullptr;
}

void tst_ConnectionHolder::write(const QByteArray &bytes) const
{
    // The local QFile closes at the end of this function, which flushes the bytes before the
    // holder reads the file.
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The caller owns the result until it passes it to addConnection(). Each connection already has
// its own GUID, which the tests read to find it again.
CClientConnection *tst_ConnectionHolder::newConnection(const QString &name, const QString &host)
{
    auto *connection = new CClientConnection;
    connection->setName(name);
    connection->setHost(host);
    return connection;
}

void tst_ConnectionHolder::badFilesGiveNoConnection_data()
{
    // A null array and an empty one differ here: only a null one means that no file is written.
    QTest::addColumn<QByteArray>("content");   // null: no file
    COXTConnectionHolderCore empty;
    COXTConnectionCore single;
    QTest::newRow("no file") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("Connections, but not JSON");
    QTest::newRow("no root") << QByteArray("[{\"ObjectGuid\": \"{00000000-0000-0000-0000-000000000001}\"}]");
    // This row is a valid file with nothing in it, whereas the next one is a valid document whose
    // root is of the wrong class. Both must load as no connections.
    QTest::newRow("empty map") << objectToJsonIndented(&empty);
    QTest::newRow("a settings record as root") << objectToJsonIndented(&single);
}

void tst_ConnectionHolder::badFilesGiveNoConnection()
{
    QFETCH(QByteArray, content);
    if (!content.isNull())
        write(content);
    // The spy has to exist before loading, because it records only signals emitted after its
    // creation.
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalAddedConnection);
    CClientConnectionHolder::instance()->loadConnections(path());
    QVERIFY(CClientConnectionHolder::instance()->connections().isEmpty());
    QCOMPARE(added.count(), 0);
    // The bad file stays until the next save.
    QCOMPARE(QFile::exists(path()), !content.isNull());
}

void tst_ConnectionHolder::loadingAnnouncesInGuidOrder()
{
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    QList<QUuid> expected;
    for (const QString &name : {QStringLiteral("one"), QStringLiteral("two")}) {
        CClientConnection *connection = newConnection(name);
        expected.append(connection->guid());
        holder->addConnection(connection);
    }
    // GUIDs are random, so the order of adding says nothing. If "two" happens to get the smaller
    // GUID, it must be announced first.
    std::sort(expected.begin(), expected.end());
    holder->saveConnections(path());
    CClientConnectionHolder::destroyInstance();

    holder = CClientConnectionHolder::instance();
    // The spy is bound to the new holder, as the one that saved the file is gone.
    QSignalSpy added(holder, &CClientConnectionHolder::signalAddedConnection);
    holder->loadConnections(path());
    QCOMPARE(added.count(), 2);
    QCOMPARE(added.at(0).at(0).toUuid(), expected.at(0));
    QCOMPARE(added.at(1).at(0).toUuid(), expected.at(1));
    QCOMPARE(holder->connections().keys(), expected);
}

void tst_ConnectionHolder::saveAndLoadGiveTheSameConnections()
{
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    CClientConnection *connection = newConnection(QStringLiteral("Field office"), QStringLiteral("oxt.example"));
    connection->setPort(4000);
    connection->setLogin(QStringLiteral("Operator"));
    connection->setPassword(QStringLiteral("secret"));
    connection->setAutoConnection(true);
    connection->setReconnectTimeout(5000);
    // Copied now, because the connection must not be touched once its holder is destroyed.
    const QUuid guid = connection->guid();
    holder->addConnection(connection);
    holder->saveConnections(path());
    CClientConnectionHolder::destroyInstance();

    holder = CClientConnectionHolder::instance();
    holder->loadConnections(path());
    CClientConnection *read = holder->getConnection(guid);
    QVERIFY(read);
    QCOMPARE(read->name(), QStringLiteral("Field office"));
    QCOMPARE(read->host(), QStringLiteral("oxt.example"));
    QCOMPARE(read->port(), quint16(4000));
    QCOMPARE(read->login(), QStringLiteral("Operator"));
    QCOMPARE(read->password(), QStringLiteral("secret"));
    QCOMPARE(read->autoConnection(), true);
    // Connecting and reconnecting automatically are separate settings. Only the first was switched
    // on, hence Yes here and No below.
    QCOMPARE(read->autoConnectionText(), QStringLiteral("Yes"));
    QCOMPARE(read->autoReconnectionText(), QStringLiteral("No"));
    QCOMPARE(read->reconnectTimeout(), 5000u);
    // Loading must not open the connection, even with automatic connection switched on.
    QCOMPARE(read->state(), CClientConnection::Disconnected);
    // This compares pointers: the connection works on the very record in the holder's map, not on
    // a copy of it.
    QCOMPARE(holder->holderCore()->connectionsMap().value(guid), read->settings());
}

void tst_ConnectionHolder::clearPasswordIsProtectedBySave()
{
    COXTConnectionHolderCore core;
    auto *record = new COXTConnectionCore;
    core.insertConnection(record->objectGuid(), record);
    QJsonArray document = QJsonDocument::fromJson(objectToJsonIndented(&core)).array();
    // Read before the record is deleted. The core does not free its records, so the test does.
    const QUuid guid = record->objectGuid();
    delete record;
    // The document is a flat array with one entry per object, so the settings record is found by
    // its class id and not by position.
    for (int i = 0; i < document.size(); ++i) {
        QJsonObject entry = document.at(i).toObject();
        if (entry.value(QStringLiteral("ClassID")).toInt() == COXTConnectionCore::ClassID) {
            entry.insert(QStringLiteral("Password"), QStringLiteral("written by hand"));
            // at() gave a copy, so the edited entry has to be put back into the array.
            document.replace(i, entry);
        }
    }
    write(QJsonDocument(document).toJson());
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    holder->loadConnections(path());
    // A password without protection is accepted as it stands. Saving is what converts it, as the
    // checks on the raw bytes below show.
    QCOMPARE(holder->getConnection(guid)->password(), QStringLiteral("written by hand"));
    holder->saveConnections(path());
    QFile file(path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    QVERIFY(!saved.contains("written by hand"));
    QVERIFY(saved.contains("prot1:"));
}

void tst_ConnectionHolder::removedConnectionLeavesTheFile()
{
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    CClientConnection *kept = newConnection(QStringLiteral("kept"));
    CClientConnection *removed = newConnection(QStringLiteral("removed"));
    holder->addConnection(kept);
    holder->addConnection(removed);
    const QUuid removedGuid = removed->guid();
    const QUuid keptGuid = kept->guid();
    // Removal passes ownership back to the test, which deletes the connection further down.
    holder->removeConnection(removedGuid);
    QVERIFY(!holder->getConnection(removedGuid));
    holder->saveConnections(path());
    // Still usable by whoever holds it.
    QCOMPARE(removed->name(), QStringLiteral("removed"));
    // The spy starts after the removal, so a single count would mean the holder still listens to a
    // connection it gave up.
    QSignalSpy names(holder, &CClientConnectionHolder::signalConnectionChangedName);
    removed->setName(QStringLiteral("renamed"));
    QCOMPARE(names.count(), 0);
    delete removed;
    CClientConnectionHolder::destroyInstance();
    CClientConnectionHolder::instance()->loadConnections(path());
    QCOMPARE(CClientConnectionHolder::instance()->connections().keys(), QList<QUuid>{keptGuid});
}

void tst_ConnectionHolder::unwritableFileIsLeftAlone()
{
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    holder->addConnection(newConnection(QStringLiteral("x")));
    const QString missingFolder = QDir(m_dir->path()).filePath(QStringLiteral("no/such/folder/Connections"));
    // The parent folders do not exist. Saving must neither create them nor lose the connection,
    // which the second save still needs.
    holder->saveConnections(missingFolder);
    QVERIFY(!QFile::exists(missingFolder));
    // An existing file is replaced whole, never left half written.
    write("old content");
    holder->saveConnections(path());
    QFile file(path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The old content is not JSON and would parse to a null document, so an array proves that the
    // new content took its place.
    QVERIFY(QJsonDocument::fromJson(file.readAll()).isArray());
}

void tst_ConnectionHolder::sharedRecordMakesOneConnection()
{
    auto *record = new COXTConnectionCore;
    COXTConnectionHolderCore core;
    core.insertConnection(record->objectGuid(), record);
    // The same record is filed a second time under a random key. Either key may sort first, yet
    // the loaded connection must carry the record's own GUID.
    core.insertConnection(QUuid::createUuid(), record);
    const QByteArray document = objectToJsonIndented(&core);
    const QUuid guid = record->objectGuid();
    // Serialising is finished, so the record can go, and the load has to build its own from the
    // file.
    delete record;
    write(document);
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    holder->loadConnections(path());
    QCOMPARE(holder->connections().keys(), QList<QUuid>{guid});
}

// Two map keys that are no GUIDs both read as the null key: the first record
// is kept, and no record is left without an owner, however often it loads.
void tst_ConnectionHolder::keysThatAreNoGuidsLeaveNoRecordBehind()
{
    auto *first = new COXTConnectionCore;
    first->setName(QStringLiteral("first"));
    auto *second = new COXTConnectionCore;
    second->setName(QStringLiteral("second"));
    COXTConnectionHolderCore core;
    core.insertConnection(first->objectGuid(), first);
    core.insertConnection(second->objectGuid(), second);
    QJsonArray document = QJsonDocument::fromJson(objectToJson(&core)).array();
    for (int i = 0; i < document.size(); ++i) {
        QJsonObject entry = document.at(i).toObject();
        // Only the root entry holds the map. The records it refers to are entries of their own and
        // stay unchanged.
        if (entry.value(QStringLiteral("ClassID")).toInt() != COXTConnectionHolderCore::ClassID)
            continue;
        QJsonArray map = entry.value(QStringLiteral("ConnectionsMap")).toArray();
        for (int k = 0; k < map.size(); ++k) {
            QJsonObject pair = map.at(k).toObject();
            pair.insert(QStringLiteral("Key"), k == 0 ? QStringLiteral("crew") : QStringLiteral("reserve"));
            // JSON values are copies, so each level is written back in turn: the pair into the
            // map, the map into the entry, the entry into the document.
            map[k] = pair;
        }
        entry.insert(QStringLiteral("ConnectionsMap"), map);
        document[i] = entry;
    }
    // The survivor is the first in GUID order, which need not be the record named "first". If the
    // second record has the smaller GUID, its name is the one expected.
    const QString kept = core.connectionsMap().first()->name();
    const QUuid keptGuid = core.connectionsMap().first()->objectGuid();
    delete first;
    delete second;
    // Taken after both records are deleted, so the count holds nothing that the loads below could
    // be blamed for.
    const int before = CObjectRegistry::instance()->count();
    write(QJsonDocument(document).toJson());
    for (int round = 0; round < 2; ++round) {
        CClientConnectionHolder *holder = CClientConnectionHolder::instance();
        holder->loadConnections(path());
        // The connection is filed under the GUID of its record, not under the null key read from
        // the file.
        QCOMPARE(holder->connections().keys(), QList<QUuid>{keptGuid});
        QCOMPARE(holder->connections().first()->name(), kept);
        CClientConnectionHolder::destroyInstance();
        // The holder must be gone before counting. A dropped record that nobody freed would show
        // here as one more than before.
        QCOMPARE(CObjectRegistry::instance()->count(), before);
    }
}

void tst_ConnectionHolder::relaysCarryTheConnectionGuid()
{
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    CClientConnection *connection = newConnection(QStringLiteral("relay"));
    holder->addConnection(connection);
    QSignalSpy exported(holder, &CClientConnectionHolder::signalConnectionGettedKvt80ArchiveChannelsInfoForExport);
    QSignalSpy names(holder, &CClientConnectionHolder::signalConnectionChangedName);
    QSignalSpy media(holder, &CClientConnectionHolder::signalConnectionGetMediaFile);
    QSignalSpy errors(holder, &CClientConnectionHolder::signalConnectinonError);
    auto *info = new COXTDBKVT80ArchiveChannelsInfo;
    emit connection->signalDispatcherGettedKvt80ArchiveChannelsInfoForExport(12, info);
    // Setting the name it already has must not be relayed, so of these two calls only the second
    // counts.
    connection->setName(QStringLiteral("relay"));
    connection->setName(QStringLiteral("renamed"));
    const QUuid device = QUuid::createUuid();
    emit connection->signalDispatcherGetMediaFile(3, device, QStringLiteral("a.jpg"), 2);
    emit connection->signalConnectionError(QStringLiteral("boom"));
    QCOMPARE(exported.count(), 1);
    // The holder puts the connection's GUID in front, which moves each original argument up by
    // one: request id 12 is found at index 1.
    QCOMPARE(exported.first().at(0).toUuid(), connection->guid());
    QCOMPARE(exported.first().at(1).toUInt(), 12u);
    // Only the address is compared. The object itself was freed once the relay returned, so it
    // must not be read.
    QCOMPARE(exported.first().at(2).value<COXTDBKVT80ArchiveChannelsInfo *>(), info);
    // The emit above passes two arguments, and this last one arrives as false.
    QCOMPARE(exported.first().at(3).toBool(), false);
    QCOMPARE(names.count(), 1);
    QCOMPARE(names.first().at(1).toString(), QStringLiteral("renamed"));
    QCOMPARE(media.first().at(2).toUuid(), device);
    // The same shift applies here: 2 was the fourth argument of the emit and arrives at index 4.
    QCOMPARE(media.first().at(4).value<uchar>(), uchar(2));
    QCOMPARE(errors.first().at(1).toString(), QStringLiteral("boom"));
    // Nobody claimed the answer: the holder freed it.
}

namespace {

// Answer objects that count how many of them are alive.
struct CCountedChannelsInfo : COXTDBKVT80ArchiveChannelsInfo
{
    static int alive;
    CCountedChannelsInfo() { ++alive; }
    // The holder knows these objects only by their base class. The destructor is virtual, so a
    // delete through the base pointer still lowers the count.
    ~CCountedChannelsInfo() override { --alive; }
};
int CCountedChannelsInfo::alive = 0;

// Media objects have their own counter, so a leak of one kind cannot be hidden by the other.
struct CCountedMediaInfo : COXTMediaInfo
{
    static int alive;
    CCountedMediaInfo() { ++alive; }
    ~CCountedMediaInfo() override { --alive; }
};
int CCountedMediaInfo::alive = 0;

} // namespace

// An archive answer reaches every receiver: each object is owned by the one
// receiver that claims it, and freed by the holder when nobody does, so two
// windows on one answer never free it twice.
void tst_ConnectionHolder::answersAreFreedExactlyOnce()
{
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    CClientConnection *connection = newConnection(QStringLiteral("answers"));
    holder->addConnection(connection);
    QList<COXTDBKVT80ArchiveChannelsInfo *> claimedByFirst;
    QList<COXTDBKVT80ArchiveChannelsInfo *> claimedBySecond;
    QObject first;
    QObject second;
    using H = CClientConnectionHolder;
    // Direct connections run in the order they were made, so this receiver gets the first object
    // before the second receiver asks for it.
    connect(holder, &H::signalConnectionGettedKvt80ArchiveChannelsInfo, &first,
            [&](const QUuid &, uint requestId, COXTDBKVT80ArchiveChannelsInfo *a, COXTDBKVT80ArchiveChannelsInfo *,
                COXTMediaInfo *) {
                if (requestId == 1 && holder->claimAnswer(a))
                    claimedByFirst << a;
            });
    connect(holder, &H::signalConnectionGettedKvt80ArchiveChannelsInfo, &second,
            [&](const QUuid &, uint requestId, COXTDBKVT80ArchiveChannelsInfo *a, COXTDBKVT80ArchiveChannelsInfo *b,
                COXTMediaInfo *) {
                // A second claim of the same object is refused.
                if (requestId == 1 && holder->claimAnswer(a))
                    claimedBySecond << a;
                // The second object has no other claimant, so this claim succeeds and each
                // receiver ends up with one object.
                if (requestId == 1 && holder->claimAnswer(b))
                    claimedBySecond << b;
            });

    // Both receivers have run by the time the emit returns, and the holder has then freed whatever
    // was left unclaimed.
    emit connection->signalDispatcherGettedKvt80ArchiveChannelsInfo(1, new CCountedChannelsInfo,
                                                                    new CCountedChannelsInfo, new CCountedMediaInfo);
    QCOMPARE(claimedByFirst.size(), 1);
    QCOMPARE(claimedBySecond.size(), 1);
    QVERIFY(claimedByFirst.first() != claimedBySecond.first());
    // Two of the three objects were claimed and live on. The media object was claimed by nobody
    // and is gone.
    QCOMPARE(CCountedChannelsInfo::alive, 2);
    QCOMPARE(CCountedMediaInfo::alive, 0);
    // A claimed object belongs to its receiver. Deleting both brings the counter back to 0, which
    // the second half relies on.
    qDeleteAll(claimedByFirst);
    qDeleteAll(claimedBySecond);

    // An answer nobody wants is freed whole; a claim afterwards is refused.
    auto *late = new CCountedChannelsInfo;
    // Request id 2 makes both receivers skip their claims, so the holder has to free all three
    // objects.
    emit connection->signalDispatcherGettedKvt80ArchiveChannelsInfo(2, late, new CCountedChannelsInfo,
                                                                    new CCountedMediaInfo);
    QCOMPARE(CCountedChannelsInfo::alive, 0);
    QCOMPARE(CCountedMediaInfo::alive, 0);
    // The pointer is dangling by now and serves only as a value to look up. A claim counts only
    // while its answer is being delivered.
    QVERIFY(!holder->claimAnswer(late));
    QVERIFY(!holder->claimAnswer(nullptr));
}

void tst_ConnectionHolder::relaysFromOthersAreIgnored()
{
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    QSignalSpy errors(holder, &CClientConnectionHolder::signalConnectinonError);
    // Called directly, the slot has no sender, so there is no connection whose GUID could be
    // relayed.
    holder->slotConnectionError(QStringLiteral("nobody's"));
    QObject other;
    // This time there is a sender, but it is a plain QObject. The signal is used because it
    // carries a string, as the slot expects.
    connect(&other, &QObject::objectNameChanged, holder, &CClientConnectionHolder::slotConnectionError);
    other.setObjectName(QStringLiteral("not a connection"));
    QCOMPARE(errors.count(), 0);
}

// Only a connection in some state but Disconnected is active; the live
// cases run against the service in the connection's own test.
void tst_ConnectionHolder::activeConnectionNeedsALiveState()
{
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    CClientConnection *connection = newConnection(QStringLiteral("idle"), QStringLiteral(" LocalHost "));
    holder->addConnection(connection);
    // The connection was never opened, so the result must be null although the port is its own.
    QVERIFY(!holder->findActiveConnection(QStringLiteral("localhost"), connection->port()));
}

// Runs the tests with a core application, so no display is needed. The moc include follows because
// the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(tst_ConnectionHolder)
#include "tst_connectionholder.moc"
