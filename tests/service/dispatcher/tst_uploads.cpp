// Uploads through the real dispatcher on loopback into a real SQLite store,
// and one upload through the real OXTService program.

#include "eventwait.h"
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include "hangbound.h"
#include "serviceprocess.h"
#include "dbfixtures.h"
#include "archivedataloaderfixtures.h"
#include "loopbackdispatcher.h"
#include "processtasks.h"

#include "model/archivestate.h"
#include "dispatcher/serverdispatcher.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/accountoperations.h"
#include "model/archivestateholder.h"
#include "model/changeinfo.h"
#include "model/messagecatalogue.h"
#include "model/serversettings.h"
#include "platform/mediafolders.h"
#include "platform/resourcereserve.h"

using namespace OXTCore;
using namespace OXTTest;
using OXTServer::CServerDispatcher;
using OXTSim::CSimModel14Records;

namespace {

// How long a test listens before it takes it that no further message comes.
constexpr int kQuietMs = 300;
constexpr int kWaitMs = OXTTest::kHangMs;
// The size by which the tests cut their files; one byte more is refused.
constexpr int kPacketSize = 102400;
const QDateTime kTime(QDate(2024, 3, 5), QTime(10, 0));

// One channel and 50 key frames, one second apart. The same records fill both clusters, so the
// content is predictable while the size goes past one packet.
QByteArray arcUpload()
{
    SArcChannel channel;
    channel.title = QStringLiteral("Pressure, MPa");
    channel.number = 1;
    QByteArray records;
    for (int i = 0; i < 50; ++i)
        records += CSimModel14Records::keyFrameParameters(kTime.addSecs(i), arcCodes(), {i});
    // Two clusters: the first a full one, so that the upload takes several packets.
    return arcFile({channel}, {records, records});
}

// Reads the file name out of an end answer. Without a message the result is a null string, so a
// comparison fails instead of crashing.
QString uploadedName(const COXTMessage *message)
{
    return message ? message->parameter<QString>(0) : QString();
}

// The service handles a connection's requests in the order they came: once
// it has answered one sent now, whatever the client sent before is handled.
bool caughtUp(CClientConversation *client)
{
    // Counted before sending, because the client may have earlier answers of this kind; only a
    // growing count proves that this request was answered.
    const int answered = client->countOf(MsgComPorts);
    client->send(createGetComPortsMessage(QUuid::createUuid()));
    return OXTTest::waitFor([&] { return client->countOf(MsgComPorts) > answered; }, kWaitMs);
}

// Gives the logins that initTestCase() creates: 1 is "loader", 2 is "loader2", and so on up to 5.
QString loginOf(int account)
{
    return account == 1 ? QStringLiteral("loader") : QStringLiteral("loader%1").arg(account);
}

using TClients = std::vector<std::unique_ptr<CClientConversation>>;

// The texts of the notes the clients were sent.
QStringList notesTo(const TClients &clients)
{
    // The texts are ordered by client and, within a client, by arrival. Each client in the list
    // must still exist, as the pointers are followed unchecked.
    QStringList texts;
    for (const auto &client : clients) {
        for (const COXTMessage *message : client->received()) {
            if (message->messageType() == MsgPopUpNote)
                texts.append(message->parameter<QString>(0));
        }
    }
    return texts;
}

// Each of the accounts logs in that many times and begins that many uploads
// of three packets on each connection, numbered from 100, and sends none of
// their packets.
bool beginWaitingUploads(quint16 port, const QUuid &device, int accounts, int connections, int begins,
                         TClients &clients)
{
    // The ids run on over all accounts and connections, so each file name is unique. With 4
    // accounts, 4 connections and 4 begins they go from 100 to 163, and the first account has 100
    // to 115.
    uint uploadId = 100;
    for (int account = 1; account <= accounts; ++account) {
        for (int c = 0; c < connections; ++c) {
            std::unique_ptr<CClientConversation> client(loginToService(port, loginOf(account), QStringLiteral("pw")));
            if (!client)
                return false;
            // Drops what the login brought, so that later counts concern the uploads only.
            client->clear();
            for (int b = 0; b < begins; ++b, ++uploadId)
                client->send(createUploadBeginMessage(uploadId, 3, device, QStringLiteral("up-%1.arc").arg(uploadId)));
            // Waiting here before the next connection opens makes the service handle the begins in
            // the order of their ids. The test of the shared places relies on upload 100 being the
            // oldest.
            if (!caughtUp(client.get()))
                return false;
            clients.push_back(std::move(client));
        }
    }
    return true;
}

} // namespace

// Accounts, device and database are made once in initTestCase(), while each test gets a new
// dispatcher and a new connection of the account "loader". Rows stay in the database from test to
// test, so tests compare with a count taken at their start. In the answers, 52 ends an upload and
// carries its file name, and 64 is the note that says why one was stopped.
class tst_Uploads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void arcUploadEndsInTheStore();
    void jsonUploadEndsInTheStore();
    void oxt3UploadEndsInTheStore();
    void cancelEndsTheUpload();
    void cancelOfAnUnknownUploadDoesNothing();
    void unknownDeviceMakesTheUploadANoOp();
    void truncatedFileEndsWithItsAnswer();
    void videoIsWrittenIntoTheDevicesFolder();
    void pathLikeVideoNameIsRefused();
    void packetsAboveThePacketSizeAreRefused_data();
    void packetsAboveThePacketSizeAreRefused();
    void mediaFolderIsStoredCleaned();
    void beginningAnIdAgainEndsTheFirstUpload();
    void sameIdFromTwoClientsStaysApart();
    void stopWaitsForTheRunningUploads();
    void uploadsPastTheirBoundsAreRefused_data();
    void uploadsPastTheirBoundsAreRefused();
    void uploadsAreRefusedWhileDescriptorsAreShort();
    void uploadsOfTheServiceAreSharedBetweenAccounts();
    void arcUploadThroughTheService();
    void closedConnectionsLeaveNoUploadBehind();

private:
    // Covers the arc, JSON and oxt3 packets; video packets need further arguments and are built
    // where they are used.
    void upload(int code, uint uploadId, const QList<QByteArray> &packets);
    int channelRows() const;
    int codeRows() const;
    // Takes the total to reach, not the number of new rows.
    bool waitForRows(int channels);

    QTemporaryDir m_root;
    QUuid m_device;
    quint16 m_port = 0;
    CServerDispatcher *m_dispatcher = nullptr;
    CClientConversation *m_client = nullptr;
};

void tst_Uploads::initTestCase()
{
    // Time zone and data root are fixed before the shared storage is first touched.
    pinTimeZone();
    useDataRoot(m_root.path());
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        auto *accounts = new COXTAccountHolder;
        // This account may load data and nothing else, which is all that most tests need. "keeper"
        // below may only change server settings, and loader2 to loader5 serve the tests that need
        // several uploading accounts.
        accounts->insertUserDefinedAccount(
            makeRightsAccount(QStringLiteral("loader"), {OperationLoadData}, QUuid(), QStringLiteral("pw")));
        accounts->insertUserDefinedAccount(makeRightsAccount(QStringLiteral("keeper"), {OperationSetServerSettings},
                                                             QUuid(), QStringLiteral("pw")));
        for (int i = 2; i <= 5; ++i) {
            accounts->insertUserDefinedAccount(makeRightsAccount(QStringLiteral("loader%1").arg(i),
                                                                 {OperationLoadData}, QUuid(), QStringLiteral("pw")));
        }
        data->setAccountHolder(accounts);
        data->setArchiveStateHolder(new COXTArchiveStateHolder);
    }
    m_device = installDevice();
    CDBManager *db = CDBManager::instance();
    db->slotCreateDB();
    // Creating the database goes on after the call returns. The tests count rows in the file from
    // their first line, so it has to be finished here.
    QVERIFY(waitIdle(db));
}

void tst_Uploads::cleanupTestCase()
{
    CServerSharedDataStorage::destroyInstance();
}

void tst_Uploads::init()
{
    m_dispatcher = new CServerDispatcher;
    m_port = startOnLoopback(m_dispatcher);
    QVERIFY(m_port != 0);
    m_client = loginToService(m_port, QStringLiteral("loader"), QStringLiteral("pw"));
    QVERIFY(m_client);
    // The answers to the login are dropped, so that first() and countOf() in the tests see only
    // what the uploads cause.
    m_client->clear();
}

void tst_Uploads::cleanup()
{
    // The client is closed while its dispatcher still runs.
    delete m_client;
    m_client = nullptr;
    stopDispatcher(m_dispatcher);
    // The idle time is a setting shared by the whole process, and one test shortens it. Resetting
    // it here also works when that test ends early on a failed check.
    OXTServer::CArchiveDataLoaderHelper::setIdleTimeout(OXTServer::UploadIdleTimeoutMs);
}

// Sends the packets in order, numbered from 0. The code picks the kind: 44 is arc, 46 is JSON, and
// any other value is sent as oxt3. The upload must have been begun with the same id before.
void tst_Uploads::upload(int code, uint uploadId, const QList<QByteArray> &packets)
{
    for (int i = 0; i < packets.size(); ++i) {
        switch (code) {
        case 44: m_client->send(createUploadArcPacketMessage(uploadId, uint(i), packets.at(i))); break;
        case 46: m_client->send(createUploadJsonPacketMessage(uploadId, uint(i), packets.at(i))); break;
        default: m_client->send(createUploadOxt3PacketMessage(uploadId, uint(i), packets.at(i))); break;
        }
    }
}

// Opens the database file anew on each call, beside the manager that writes it, so that the result
// is what has reached the file.
int tst_Uploads::channelRows() const
{
    CDbFile file(CDBManager::instance()->databasePath());
    return file.rows(QStringLiteral("SELECT F_ID FROM T_CHANNEL")).size();
}

int tst_Uploads::codeRows() const
{
    CDbFile file(CDBManager::instance()->databasePath());
    return file.rows(QStringLiteral("SELECT F_ID FROM T_CODE")).size();
}

// Polls until at least the given number of channel rows exists. The tests call it after the answer
// 52 and allow the rows to appear later than that; false means the time ran out.
bool tst_Uploads::waitForRows(int channels)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kWaitMs) {
        // The result is ignored on purpose: whether or not the manager went idle within 500 ms,
        // the rows decide.
        waitIdle(CDBManager::instance(), 500);
        if (channelRows() >= channels)
            return true;
        QTest::qWait(20);
    }
    return false;
}

void tst_Uploads::arcUploadEndsInTheStore()
{
    const int before = channelRows();
    const QList<QByteArray> packets = splitEvery(arcUpload(), kPacketSize);
    // Guards the fixture: with a single packet the test would no longer show that packets are
    // joined.
    QVERIFY(packets.size() > 1);
    m_client->send(createUploadBeginMessage(1, uint(packets.size()), m_device, QStringLiteral("day.arc")));
    upload(44, 1, packets);
    QVERIFY(m_client->waitFor(52, kWaitMs));
    QCOMPARE(uploadedName(m_client->first(52)), QStringLiteral("day.arc"));
    QVERIFY(waitForRows(before + 1));
    QVERIFY(codeRows() >= 1);
    // Leaves time for a second answer, which would be wrong: an upload ends once.
    QTest::qWait(kQuietMs);
    QCOMPARE(m_client->countOf(52), 1);
}

void tst_Uploads::jsonUploadEndsInTheStore()
{
    const int before = channelRows();
    const QJsonArray info{jsonChannel(QStringLiteral("P, MPa"), 1, 1)};
    const QDateTime day(QDate(2024, 4, 1), QTime(8, 0));
    m_client->send(createUploadBeginMessage(2, 2, m_device, QStringLiteral("readings.json")));
    // Each packet is a complete JSON file with one reading, the first on 1 April and the second a
    // day later. Two new channel rows are awaited, one for each.
    upload(46, 2, {jsonFile(2, info, {jsonReading(day.toMSecsSinceEpoch(), {1.5})}),
                   jsonFile(2, info, {jsonReading(day.addDays(1).toMSecsSinceEpoch(), {2.5})})});
    QVERIFY(m_client->waitFor(52, kWaitMs));
    QCOMPARE(uploadedName(m_client->first(52)), QStringLiteral("readings.json"));
    QVERIFY(waitForRows(before + 2));
}

void tst_Uploads::oxt3UploadEndsInTheStore()
{
    const int before = channelRows();
    SOxt3Channel channel;
    channel.code = 0;
    channel.name = "Pressure";
    COXTKVT80Model14ArchiveParametersDataBlock block;
    block.setIndex(1);
    block.setTime(QTime(9, 0));
    SKVT80Model14ChannelValue value;
    value.packed = 2009;
    block.setValues({value});
    SOxt3Stream stream;
    stream.index = 1;
    stream.blocks = {oxt3Block(block)};
    const QByteArray file = oxt3Header() + oxt3ItemOfDay(oxt3Day({channel}, QDate(2024, 5, 1), {stream}));
    m_client->send(createUploadBeginMessage(3, 2, m_device, QStringLiteral("export.oxt3")));
    // Cuts the file at byte 15 into the two packets that were announced, so the reader has to
    // carry on from one packet to the next.
    upload(50, 3, splitAt(file, {15}));
    QVERIFY(m_client->waitFor(52, kWaitMs));
    QCOMPARE(uploadedName(m_client->first(52)), QStringLiteral("export.oxt3"));
    QVERIFY(waitForRows(before + 1));
}

void tst_Uploads::cancelEndsTheUpload()
{
    // Three packets are announced and one is sent, so the upload is still waiting when the cancel
    // comes and cannot have ended by itself.
    m_client->send(createUploadBeginMessage(4, 3, m_device, QStringLiteral("cancelled.arc")));
    upload(44, 4, {arcUpload().left(100)});
    QTest::qWait(50);
    m_client->send(createUploadCancelMessage(4));
    QVERIFY(m_client->waitFor(52, kWaitMs));
    // A cancel asked for by the sender is answered with 52 and the file name, and not with the
    // note.
    QCOMPARE(uploadedName(m_client->first(52)), QStringLiteral("cancelled.arc"));
    // Packets after the end are dropped.
    m_client->clear();
    // The id is no longer known, so these packets neither revive the upload nor bring a second
    // answer.
    upload(44, 4, {arcUpload().left(100), arcUpload().mid(100, 100)});
    QTest::qWait(kQuietMs);
    QCOMPARE(m_client->countOf(52), 0);
}

void tst_Uploads::cancelOfAnUnknownUploadDoesNothing()
{
    m_client->send(createUploadCancelMessage(99));
    // A packet for an id that was never begun is dropped without an answer too.
    m_client->send(createUploadArcPacketMessage(99, 0, "x"));
    QTest::qWait(kQuietMs);
    QCOMPARE(m_client->countOf(52), 0);
}

void tst_Uploads::unknownDeviceMakesTheUploadANoOp()
{
    // With an unknown device the begin is accepted in silence and nothing runs behind it. The
    // packet would complete the upload and the cancel would end it, yet neither brings a 52.
    m_client->send(createUploadBeginMessage(5, 1, QUuid::createUuid(), QStringLiteral("stranger.json")));
    upload(46, 5, {jsonFile(2, {}, {})});
    m_client->send(createUploadCancelMessage(5));
    QTest::qWait(kQuietMs);
    QCOMPARE(m_client->countOf(52), 0);
}

void tst_Uploads::truncatedFileEndsWithItsAnswer()
{
    // Marks the log's present end, so that since() returns only what this upload writes.
    const CLogMark mark;
    m_client->send(createUploadBeginMessage(6, 2, m_device, QStringLiteral("short.oxt3")));
    // Both announced packets arrive, so it is the content that fails: after the header come just
    // two bytes, which do not make up an item.
    upload(50, 6, {oxt3Header(), QByteArray::fromHex("ff00")});
    // A broken file is not reported as stored: its sender is told why.
    QVERIFY(m_client->waitFor(64, kWaitMs));
    QVERIFY2(m_client->first(64)->parameter<QString>(0).startsWith(QStringLiteral("The upload of short.oxt3 was stopped: ")),
             qPrintable(m_client->first(64)->parameter<QString>(0)));
    QCOMPARE(m_client->countOf(52), 0);
    QVERIFY2(mark.since().contains(QStringLiteral("processDataStateOxt3")), qPrintable(mark.since()));
}

void tst_Uploads::videoIsWrittenIntoTheDevicesFolder()
{
    // The 3 passed here is the same number that the video packets carry last, and it names the
    // innermost folder.
    const QString folder = OXTPlatform::mediaFolderForWriting(mediaRootOf(m_root.path()), kSerialHex, 3);
    QVERIFY(folder.endsWith(QStringLiteral("/MediaArchive/") + kSerialHex + QStringLiteral("/3")));
    const QByteArray id = QByteArray::fromHex(kSerialHex.toLatin1());
    m_client->send(createUploadBeginMessage(7, 2, m_device, kVideoName));
    m_client->send(createUploadVideoPacketMessage(7, 0, kVideoName, "first-", id, 3));
    // Without this wait the next check could pass merely because the first packet had not been
    // handled yet.
    QVERIFY(caughtUp(m_client));
    // Until the last packet only a temporary file exists.
    QVERIFY(!QFile::exists(QDir(folder).filePath(kVideoName)));
    m_client->send(createUploadVideoPacketMessage(7, 1, kVideoName, "second", id, 3));
    QVERIFY(m_client->waitFor(52, kWaitMs));
    QCOMPARE(uploadedName(m_client->first(52)), kVideoName);
    QFile file(QDir(folder).filePath(kVideoName));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("first-second"));
    // The finished video is the only file left, so the temporary one is gone.
    QCOMPARE(filesBelow(folder), QStringList{QDir(folder).filePath(kVideoName)});
}

void tst_Uploads::pathLikeVideoNameIsRefused()
{
    // Three steps up from MediaArchive/<serial>/3 lead to the folder that holds MediaArchive. The
    // last check therefore searches everything below the data root for the name, not only the
    // device's folder.
    const QString name = QStringLiteral("../../../escape.mp4");
    const QByteArray id = QByteArray::fromHex(kSerialHex.toLatin1());
    m_client->send(createUploadBeginMessage(8, 1, m_device, name));
    m_client->send(createUploadVideoPacketMessage(8, 0, name, "x", id, 3));
    // Told it was stopped, never that it was stored.
    QVERIFY(m_client->waitFor(64, kWaitMs));
    QVERIFY2(m_client->first(64)->parameter<QString>(0).startsWith(QStringLiteral("The upload of %1 was stopped: ")
                                                                       .arg(name)),
             qPrintable(m_client->first(64)->parameter<QString>(0)));
    QCOMPARE(m_client->countOf(52), 0);
    QVERIFY(filesBelow(m_root.path()).filter(QStringLiteral("escape")).isEmpty());
}

void tst_Uploads::packetsAboveThePacketSizeAreRefused_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("arc") << 44 << QStringLiteral("big.arc");
    QTest::newRow("oxt3") << 50 << QStringLiteral("big.oxt3");
    QTest::newRow("video") << 47 << kVideoName;
}

// The manager sends 102 400 bytes a packet: one byte more ends the upload
// with the note, and nothing of it is stored.
void tst_Uploads::packetsAboveThePacketSizeAreRefused()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    const QByteArray oversized(kPacketSize + 1, 'x');
    // Three packets are announced, so the upload would go on waiting after this one; its end can
    // come only from the packet's size.
    m_client->send(createUploadBeginMessage(12, 3, m_device, name));
    // upload() has no branch for video, so that packet is built here.
    if (code == 47)
        m_client->send(createUploadVideoPacketMessage(12, 0, name, oversized,
                                                      QByteArray::fromHex(kSerialHex.toLatin1()), 3));
    else
        upload(code, 12, {oversized});
    QVERIFY(m_client->waitFor(64, kWaitMs));
    const QString note = m_client->first(64)->parameter<QString>(0);
    QCOMPARE(note, QStringLiteral("The upload of %1 was stopped: a packet of it holds more than 102400 bytes.").arg(name));
    QTest::qWait(kQuietMs);
    QCOMPARE(m_client->countOf(52), 0);
    // One note, even though the upload was expecting two more packets.
    QCOMPARE(m_client->countOf(64), 1);
}

// An administrator sets the media archive to "<root>//x/./../y", "x" not
// there: the service keeps "<root>/y", and a video then goes there.
void tst_Uploads::mediaFolderIsStoredCleaned()
{
    // The path that should be stored: the doubled slash and "." vanish, and ".." takes "x" away
    // again without "x" having to exist.
    const QString cleaned = QDir(m_root.path()).filePath(QStringLiteral("y"));
    QUuid settingsGuid;
    {
        QReadLocker locker(CServerSharedDataStorage::lock());
        // A change message names the object it changes by GUID, so the GUID of the settings is
        // read first.
        settingsGuid = CServerSharedDataStorage::instance()->serverSettings()->objectGuid();
    }
    // Takes the lock anew for each look, so that the dispatcher can store the value between two
    // polls.
    const auto stored = [] {
        QReadLocker locker(CServerSharedDataStorage::lock());
        return CServerSharedDataStorage::instance()->serverSettings()->mediaArchiveFolderPath();
    };
    std::unique_ptr<CClientConversation> keeper(loginToService(m_port, QStringLiteral("keeper"), QStringLiteral("pw")));
    QVERIFY(keeper);
    COXTMessage *change = createChangeMessage(RouteToAllClients, OperationSetServerSettings);
    change->appendObject(new COXTChangeInfo(settingsGuid, COXTServerSettings::ClassID,
                                            COXTServerSettings::MediaArchiveFolderPathPropertyId,
                                            m_root.path() + QStringLiteral("//x/./../y")));
    keeper->send(change);
    // The change is seen in the stored settings themselves; no answer to the keeper is relied on.
    OXT_TRY_COMPARE_WITH_TIMEOUT(stored(), cleaned, kWaitMs);

    const QByteArray id = QByteArray::fromHex(kSerialHex.toLatin1());
    m_client->send(createUploadBeginMessage(11, 1, m_device, kVideoName));
    m_client->send(createUploadVideoPacketMessage(11, 0, kVideoName, "clean", id, 3));
    QVERIFY(m_client->waitFor(52, kWaitMs));
    const QString folder = OXTPlatform::mediaFolderForWriting(cleaned, kSerialHex, 3);
    QVERIFY(QFile::exists(QDir(folder).filePath(kVideoName)));
    // The settings are shared by all tests, and the others look for their videos below
    // mediaRootOf(), so the old folder is put back.
    QWriteLocker locker(CServerSharedDataStorage::lock());
    CServerSharedDataStorage::instance()->serverSettings()->setMediaArchiveFolderPath(mediaRootOf(m_root.path()));
}

void tst_Uploads::beginningAnIdAgainEndsTheFirstUpload()
{
    m_client->send(createUploadBeginMessage(9, 2, m_device, QStringLiteral("first.arc")));
    // Fifty bytes of one packet out of two: the first upload is running and incomplete when its id
    // is begun again.
    upload(44, 9, {arcUpload().left(50)});
    m_client->send(createUploadBeginMessage(9, 1, m_device, QStringLiteral("second.json")));
    // The first is stopped, and its sender told so, never that it was stored.
    QVERIFY(m_client->waitFor(64, kWaitMs));
    QVERIFY2(m_client->first(64)->parameter<QString>(0).startsWith(QStringLiteral("The upload of first.arc was stopped: ")),
             qPrintable(m_client->first(64)->parameter<QString>(0)));
    QCOMPARE(m_client->countOf(52), 0);
    m_client->clear();
    // Id 9 now belongs to the second upload, which expects one JSON packet and is completed by it.
    upload(46, 9, {jsonFile(2, {}, {})});
    QVERIFY(m_client->waitFor(52, kWaitMs));
    QCOMPARE(uploadedName(m_client->first(52)), QStringLiteral("second.json"));
}

// Every manager numbers its uploads from its own counter: two clients that
// begin the same id at once upload two files, each ends with its own data
// under its own device, and a third client can neither feed nor cancel them.
void tst_Uploads::sameIdFromTwoClientsStaysApart()
{
    // The second device has a serial of its own. Videos are filed by serial, so its files land in
    // a separate folder and a mix-up would be visible.
    auto *other = new COXTDevice;
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        COXTSystem *system = CServerSharedDataStorage::instance()->system();
        other->setDeviceType(DeviceTypeKvt80Model14);
        other->setSubDivisionGuid(system->stuffHolder()->subdivisions().firstKey());
        COXTKVT80DeviceState *state = COXTKVT80DeviceState::createDefault();
        state->serialNumber()->fromByteArray(QByteArray::fromHex("0006000100100009"));
        other->setDeviceState(state);
        system->deviceHolder()->insertDevice(other);
    }
    const QUuid otherDevice = other->objectGuid();
    const QString otherSerialHex = QStringLiteral("0006000100100009").toUpper();
    std::unique_ptr<CClientConversation> second(loginToService(m_port, QStringLiteral("loader"), QStringLiteral("pw")));
    std::unique_ptr<CClientConversation> third(loginToService(m_port, QStringLiteral("loader"), QStringLiteral("pw")));
    QVERIFY(second && third);
    second->clear();
    third->clear();
    const QByteArray firstId = QByteArray::fromHex(kSerialHex.toLatin1());
    const QByteArray secondId = QByteArray::fromHex(otherSerialHex.toLatin1());
    const QString firstName = QStringLiteral("first.mp4");
    const QString secondName = QStringLiteral("second.mp4");
    m_client->send(createUploadBeginMessage(1, 3, m_device, firstName));
    m_client->send(createUploadVideoPacketMessage(1, 0, firstName, "A0-", firstId, 1));
    // Each client's first packet is known to be handled before the next step, so both uploads run
    // under id 1 when the third client interferes.
    QVERIFY(caughtUp(m_client));
    second->send(createUploadBeginMessage(1, 3, otherDevice, secondName));
    second->send(createUploadVideoPacketMessage(1, 0, secondName, "B0-", secondId, 1));
    QVERIFY(caughtUp(second.get()));
    // A stranger's packet and cancel of the same id go nowhere.
    third->send(createUploadVideoPacketMessage(1, 1, QStringLiteral("x.mp4"), "X1-", firstId, 1));
    third->send(createUploadCancelMessage(1));
    QVERIFY(caughtUp(third.get()));
    // The remaining packets are interleaved between the two clients. Only the connection tells
    // them apart, as the upload id and the packet indexes are equal.
    m_client->send(createUploadVideoPacketMessage(1, 1, firstName, "A1-", firstId, 1));
    second->send(createUploadVideoPacketMessage(1, 1, secondName, "B1-", secondId, 1));
    m_client->send(createUploadVideoPacketMessage(1, 2, firstName, "A2", firstId, 1));
    second->send(createUploadVideoPacketMessage(1, 2, secondName, "B2", secondId, 1));
    QVERIFY(m_client->waitFor(52, kWaitMs));
    QVERIFY(second->waitFor(52, kWaitMs));
    QCOMPARE(uploadedName(m_client->first(52)), firstName);
    QCOMPARE(uploadedName(second->first(52)), secondName);
    // Gives a stray answer to the third client, or a repeated one to the others, time to show up.
    QTest::qWait(kQuietMs);
    QCOMPARE(m_client->countOf(52), 1);
    QCOMPARE(second->countOf(52), 1);
    QCOMPARE(third->countOf(52), 0);
    const QString firstFolder = OXTPlatform::mediaFolderForWriting(mediaRootOf(m_root.path()), kSerialHex, 1);
    const QString secondFolder = OXTPlatform::mediaFolderForWriting(mediaRootOf(m_root.path()), otherSerialHex, 1);
    QFile firstFile(QDir(firstFolder).filePath(firstName));
    QFile secondFile(QDir(secondFolder).filePath(secondName));
    QVERIFY(firstFile.open(QIODevice::ReadOnly));
    QVERIFY(secondFile.open(QIODevice::ReadOnly));
    // The pieces are in order and the stranger's "X1-", sent with the same packet index, is not
    // among them.
    QCOMPARE(firstFile.readAll(), QByteArray("A0-A1-A2"));
    QCOMPARE(secondFile.readAll(), QByteArray("B0-B1-B2"));
    QCOMPARE(filesBelow(firstFolder), QStringList{firstFile.fileName()});
    QCOMPARE(filesBelow(secondFolder), QStringList{secondFile.fileName()});
    QWriteLocker locker(CServerSharedDataStorage::lock());
    // takeDevice() removes the device from the shared system and hands it back to be deleted, so
    // that later tests find only the common device.
    delete CServerSharedDataStorage::instance()->system()->deviceHolder()->takeDevice(otherDevice);
}

void tst_Uploads::stopWaitsForTheRunningUploads()
{
    // Each upload announces three packets and gets one, so neither can end by itself; their ends
    // below are the work of the stop.
    m_client->send(createUploadBeginMessage(10, 3, m_device, QStringLiteral("a.arc")));
    m_client->send(createUploadBeginMessage(11, 3, m_device, QStringLiteral("b.arc")));
    upload(44, 10, {arcUpload().left(50)});
    upload(44, 11, {arcUpload().left(50)});
    // Both uploads run.
    QVERIFY(caughtUp(m_client));
    // The uploads' ends as the dispatcher sends them, and those that had been
    // sent when the stop was announced; both seen in the dispatcher's thread.
    QStringList ended;
    QStringList endedAtStop;
    int stops = 0;
    // Declared after the variables that the lambdas capture by reference, so it is destroyed first
    // and its connections go before those variables do.
    QObject watcher;
    connect(
        m_dispatcher, &CServerDispatcher::signalSend, &watcher,
        [&ended](const QByteArray &data) {
            // The decoded message belongs to the caller, and the pointer is checked because
            // decoding may give none.
            std::unique_ptr<COXTMessage> message(COXTMessage::decode(data));
            if (message && message->messageType() == 52)
                ended.append(uploadedName(message.get()));
        },
        Qt::DirectConnection);
    connect(
        m_dispatcher, &CServerDispatcher::signalStopped, &watcher,
        [&] {
            // Only the first announcement takes the snapshot. An upload that ended after it would
            // be missing from the copy, which is how the test sees whether the stop waited.
            if (stops++ == 0)
                endedAtStop = ended;
        },
        Qt::DirectConnection);
    m_dispatcher->slotStop();
    OXT_TRY_COMPARE_WITH_TIMEOUT(stops, 1, kWaitMs);
    // The two uploads may end in either order.
    endedAtStop.sort();
    QCOMPARE(endedAtStop, (QStringList{QStringLiteral("a.arc"), QStringLiteral("b.arc")}));
    QTest::qWait(kQuietMs);
    QCOMPARE(stops, 1);
    // No further end was sent during the quiet time after the stop.
    QCOMPARE(ended.size(), 2);
    // The stopped listener delivers nothing.
    QCOMPARE(m_client->countOf(52), 0);
}

void tst_Uploads::uploadsPastTheirBoundsAreRefused_data()
{
    QTest::addColumn<int>("accounts");
    QTest::addColumn<int>("connections");
    QTest::addColumn<int>("begins");
    QTest::addColumn<int>("running");
    QTest::addColumn<QString>("reason");
    // 1 account x 1 connection x 5 begins: 4 run and 1 is refused, by the bound of the connection.
    QTest::newRow("a connection's fifth") << 1 << 1 << 5 << 4
                                          << QStringLiteral("4 uploads of this connection run already");
    // 1 x 5 x 4 = 20 begins: 16 run and 4 are refused. No connection goes past its own 4, so it is
    // the account's bound that answers the whole fifth connection.
    QTest::newRow("an account's seventeenth") << 1 << 5 << 4 << 16
                                              << QStringLiteral("16 uploads of this account run already");
}

// Accounts that may upload begin uploads on their connections, one after
// the other, and send none of their packets: a connection runs 4, an account
// 16 on all its connections; every begin past a bound gets the note, and
// none of them a 52. Once the first connection closes, its
// uploads stop, and a whole upload on a new connection of the last account
// ends as stored.
void tst_Uploads::uploadsPastTheirBoundsAreRefused()
{
    QFETCH(int, accounts);
    QFETCH(int, connections);
    QFETCH(int, begins);
    QFETCH(int, running);
    QFETCH(QString, reason);
    TClients clients;
    QVERIFY(beginWaitingUploads(m_port, m_device, accounts, connections, begins, clients));
    // Each begin either runs or is refused with one note, so the notes must number all begins less
    // the running ones.
    const int refused = accounts * connections * begins - running;
    OXT_TRY_COMPARE_WITH_TIMEOUT(notesTo(clients).size(), refused, kWaitMs);
    const QStringList notes = notesTo(clients);
    for (const QString &note : notes) {
        QVERIFY2(note.startsWith(QStringLiteral("The upload of up-"))
                     && note.endsWith(QStringLiteral(".arc was stopped: %1.").arg(reason)),
                 qPrintable(note));
    }
    for (const auto &client : clients)
        QCOMPARE(client->countOf(52), 0);

    // Set before the connection closes, so that the awaited line can only come from this close.
    const CLogMark mark;
    // Closes the first connection and leaves a null pointer in its place, so the list must not be
    // walked with notesTo() after this.
    clients.front().reset();
    // The line shows that the closed connection's uploads have been stopped. Beginning the new
    // upload sooner could still meet the account's bound.
    OXT_TRY_VERIFY_WITH_TIMEOUT(mark.since().contains(QStringLiteral("of its uploads waited for packets and are stopped")),
                                kWaitMs);
    std::unique_ptr<CClientConversation> fresh(loginToService(m_port, loginOf(accounts), QStringLiteral("pw")));
    QVERIFY(fresh);
    CClientConversation *last = fresh.get();
    last->clear();
    last->send(createUploadBeginMessage(999, 1, m_device, QStringLiteral("after.json")));
    last->send(createUploadJsonPacketMessage(999, 0, jsonFile(2, {}, {})));
    QVERIFY(last->waitFor(52, kWaitMs));
    QCOMPARE(uploadedName(last->first(52)), QStringLiteral("after.json"));
    QCOMPARE(last->countOf(64), 0);
}

// The process may open only a few more descriptors than it has open, fewer
// than the reserve: a begin gets the note, and once the limit is back, the
// same upload is taken and stored.
void tst_Uploads::uploadsAreRefusedWhileDescriptorsAreShort()
{
    // Lets the service finish with what the login started before the open descriptors are counted.
    QVERIFY(caughtUp(m_client));
    {
        const OXTPlatform::SResourceHeadroom now = OXTPlatform::resourceHeadroom();
        // Allows just 8 descriptors beyond those open now. The limit is narrowed only as long as
        // this object lives, which is why the refusal is provoked inside the block.
        CDescriptorLimit limit(rlim_t(now.descriptorsOpen + 8));
        if (!limit.ok())
            QSKIP("the descriptor limit cannot be narrowed here");
        // The next count, at most 100 ms later, sees it.
        OXT_TRY_VERIFY_WITH_TIMEOUT(OXTPlatform::resourcesShort(), kWaitMs);
        m_client->send(createUploadBeginMessage(20, 1, m_device, QStringLiteral("short.json")));
        QVERIFY(m_client->waitFor(64, kWaitMs));
    }
    QCOMPARE(m_client->first(64)->parameter<QString>(0),
             QStringLiteral("The upload of short.json was stopped: the service cannot take another one now."));
    // The shortage is noticed by a periodic count, so its end shows with a delay as well, and the
    // begin has to wait for that.
    OXT_TRY_VERIFY_WITH_TIMEOUT(!OXTPlatform::resourcesShort(), kWaitMs);
    m_client->clear();
    // The same id is used again: the refused begin has left nothing behind that would stop it.
    m_client->send(createUploadBeginMessage(20, 1, m_device, QStringLiteral("short.json")));
    upload(46, 20, {jsonFile(2, {}, {})});
    QVERIFY(m_client->waitFor(52, kWaitMs));
    QCOMPARE(m_client->countOf(64), 0);
}

// Four accounts that may upload each log in four times and begin four
// uploads on each connection, sending none of their packets: the service's
// 64 uploads are all taken. Another account's upload is taken all the same:
// of the accounts that run the most, the upload quiet the longest gives way,
// and its sender is told. An account that runs one fewer than the most is
// refused while the service is full. An upload that sends nothing for its
// idle time ends, and its place is taken.
void tst_Uploads::uploadsOfTheServiceAreSharedBetweenAccounts()
{
    TClients clients;
    // 4 accounts x 4 connections x 4 begins = 64, with each account exactly at its 16 and each
    // connection at its 4.
    QVERIFY(beginWaitingUploads(m_port, m_device, 4, 4, 4, clients));
    QCOMPARE(notesTo(clients), QStringList());

    std::unique_ptr<CClientConversation> other(loginToService(m_port, loginOf(5), QStringLiteral("pw")));
    QVERIFY(other);
    other->clear();
    other->send(createUploadBeginMessage(999, 1, m_device, QStringLiteral("other.json")));
    other->send(createUploadJsonPacketMessage(999, 0, jsonFile(2, {}, {})));
    // Waits for either outcome, so that a refusal fails at the next check and not after the full
    // waiting time.
    OXT_TRY_VERIFY_WITH_TIMEOUT(other->countOf(52) + other->countOf(MsgPopUpNote) > 0, kWaitMs);
    QCOMPARE(other->countOf(MsgPopUpNote), 0);
    QCOMPARE(uploadedName(other->first(52)), QStringLiteral("other.json"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(notesTo(clients).size(), 1, kWaitMs);
    // All four accounts run 16, so the oldest upload decides. That is number 100, begun first by
    // the first connection, and the note goes to that connection.
    QCOMPARE(clients.front()->countOf(MsgPopUpNote), 1);
    QCOMPARE(notesTo(clients).first(),
             QStringLiteral("The upload of up-100.arc was stopped: it gave way to an upload of an account that ran fewer."));

    // The other account runs one again, the first account 15, the others 16.
    other->send(createUploadBeginMessage(1000, 1, m_device, QStringLiteral("held.json")));
    // other.json has ended and held.json has taken its place, so the service is full again: 15 +
    // 16 + 16 + 16 + 1 = 64.
    QVERIFY(caughtUp(other.get()));
    std::unique_ptr<CClientConversation> runnerUp(loginToService(m_port, loginOf(1), QStringLiteral("pw")));
    QVERIFY(runnerUp);
    runnerUp->clear();
    // The first account runs 15 and the largest ones 16. Taking a place from one of them would
    // only swap the two counts, so the begin is refused and nobody gives way.
    runnerUp->send(createUploadBeginMessage(1001, 1, m_device, QStringLiteral("near.json")));
    QVERIFY(runnerUp->waitFor(MsgPopUpNote, kWaitMs));
    QCOMPARE(runnerUp->first(MsgPopUpNote)->parameter<QString>(0),
             QStringLiteral("The upload of near.json was stopped: the service runs 64 uploads already."));
    QCOMPARE(notesTo(clients).size(), 1);

    other->send(createUploadCancelMessage(1000));
    // The second 52 on this connection answers the cancel; the first belonged to other.json. With
    // it one place is free.
    OXT_TRY_COMPARE_WITH_TIMEOUT(other->countOf(52), 2, kWaitMs);
    // Set only now, so that it governs idle.arc. The uploads begun earlier get no idle note, as
    // the last check of the test shows. The note below gives the 1000 ms as 1 s.
    OXTServer::CArchiveDataLoaderHelper::setIdleTimeout(1000);
    other->send(createUploadBeginMessage(1002, 3, m_device, QStringLiteral("idle.arc")));
    QVERIFY(other->waitFor(MsgPopUpNote, kWaitMs));
    QCOMPARE(other->first(MsgPopUpNote)->parameter<QString>(0),
             QStringLiteral("The upload of idle.arc was stopped: nothing of it came for 1 s."));
    // Repeats the begin that was refused before. It can succeed only if the end of idle.arc has
    // freed its place.
    runnerUp->clear();
    runnerUp->send(createUploadBeginMessage(1001, 1, m_device, QStringLiteral("near.json")));
    runnerUp->send(createUploadJsonPacketMessage(1001, 0, jsonFile(2, {}, {})));
    QVERIFY(runnerUp->waitFor(52, kWaitMs));
    QCOMPARE(uploadedName(runnerUp->first(52)), QStringLiteral("near.json"));
    QCOMPARE(runnerUp->countOf(MsgPopUpNote), 0);
    QCOMPARE(notesTo(clients).size(), 1);
}

void tst_Uploads::arcUploadThroughTheService()
{
    CServiceProcess service;
    // On failure the service's own log is shown, as the program runs outside the test process.
    QVERIFY2(service.start(), qPrintable(service.log()));
    std::unique_ptr<CClientConversation> conversation(
        loginToService(service.clientsPort(), CServiceProcess::adminLogin(), CServiceProcess::adminPassword()));
    QVERIFY2(conversation, qPrintable(service.log()));
    CClientConversation &client = *conversation;
    // The login's answer carries the system with its subdivisions. It is read before the first
    // clear() below drops the received messages.
    auto *system = objectCast<COXTSystem>(client.first(3)->object(2));
    QVERIFY(system && system->stuffHolder() && !system->stuffHolder()->subdivisions().isEmpty());
    const QUuid subdivisionGuid = system->stuffHolder()->subdivisions().firstKey();
    // The same file for two devices, one after the other: each upload ends
    // with its own answer.
    for (uint uploadId = 1; uploadId <= 2; ++uploadId) {
        auto *device = new COXTDevice;
        device->setDeviceType(DeviceTypeKvt80Model14);
        device->setSubDivisionGuid(subdivisionGuid);
        device->afterDeserialize();
        // Noted before the device is handed to the message that carries it away.
        const QUuid deviceGuid = device->objectGuid();
        // Each round starts with no messages, so the 52 awaited below cannot be the answer from
        // the round before.
        client.clear();
        client.send(createAddDeviceMessage(device));
        // The upload names the device by GUID, so the service must have taken the device first; an
        // upload for an unknown one would get no answer.
        QVERIFY(client.waitFor(7, kWaitMs));
        const QList<QByteArray> packets = splitEvery(arcUpload(), kPacketSize);
        client.send(createUploadBeginMessage(uploadId, uint(packets.size()), deviceGuid, QStringLiteral("service.arc")));
        for (int i = 0; i < packets.size(); ++i)
            client.send(createUploadArcPacketMessage(uploadId, uint(i), packets.at(i)));
        QVERIFY2(client.waitFor(52, kWaitMs), qPrintable(QString::number(uploadId)));
        QCOMPARE(uploadedName(client.first(52)), QStringLiteral("service.arc"));
    }
    // The service is stopped and must exit with 0 before its database file is opened, so the rows
    // are read after the writer has gone.
    QCOMPARE(service.stop(), 0);
    CDbFile file(QDir(service.serviceFolder(QStringLiteral("DBData"))).filePath(QStringLiteral("OXTDB")));
    QVERIFY(!file.rows(QStringLiteral("SELECT F_ID FROM T_CHANNEL")).isEmpty());
    QVERIFY(!file.rows(QStringLiteral("SELECT F_ID FROM T_CODE")).isEmpty());
}

namespace {

// The names the system gives the threads of the uploads' loaders.
int loaderThreads(qint64 pid)
{
    // "ArchiveDataLoad" has 15 characters, which is as much of a thread's name as Linux keeps; a
    // longer name would be listed in this cut form.
    return threadNames(pid).count(QStringLiteral("ArchiveDataLoad"));
}

} // namespace

// 20 connections of an account that may only upload each begin 4 uploads of
// three packets, send the first packet of each and close. The account runs
// 16 of them (the others are refused with the note), on a few threads; once
// the connections have closed, the service holds no more threads nor
// descriptors than before they came, within a second. The pools that hash
// passwords and make login answers keep an idle thread for 30 s: they are
// not counted.
void tst_Uploads::closedConnectionsLeaveNoUploadBehind()
{
    constexpr int kConnections = 20;
    constexpr int kBegins = 4;
    // Has to equal the number of uploads the service lets one account run, as the expected number
    // of notes is reckoned from it.
    constexpr int kAccountBound = 16;
    CServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.log()));
    const qint64 pid = service.processId();
    std::unique_ptr<CClientConversation> admin(
        loginToService(service.clientsPort(), CServiceProcess::adminLogin(), CServiceProcess::adminPassword()));
    QVERIFY2(admin, qPrintable(service.log()));
    auto *system = objectCast<COXTSystem>(admin->first(3)->object(2));
    QVERIFY(system && !system->stuffHolder()->subdivisions().isEmpty());
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(system->stuffHolder()->subdivisions().firstKey());
    device->afterDeserialize();
    const QUuid deviceGuid = device->objectGuid();
    admin->send(createAddDeviceMessage(device));
    QVERIFY(admin->waitFor(MsgAddDevice, kWaitMs));
    auto *uploader = new COXTAccount;
    uploader->setLogin(QStringLiteral("uploader"));
    uploader->setPassword(QStringLiteral("pw"));
    // Starts from a table without any rights and grants loading alone.
    COXTAccessTable *rights = COXTAccessTable::createNoAccessTable();
    rights->setValues({{OperationLoadData, true}});
    uploader->setAccessTable(rights);
    admin->send(createAddUserMessage(uploader));
    QVERIFY(admin->waitFor(MsgAddUser, kWaitMs));
    // The answers to adding the device and the account may come before all the work for them is
    // done; the baseline below should not include any of it.
    QVERIFY(caughtUp(admin.get()));
    // The administrator stays connected to the end of the test, so that connection is part of both
    // the counts before and the counts after.
    const int threadsBefore = threadsOutsidePools(pid);
    const int descriptorsBefore = descriptorsOutsidePools(pid);

    // A full packet of a valid archive, so the loaders have real data to work on while they wait
    // for the other two.
    const QByteArray first = arcUpload().left(kPacketSize);
    std::vector<std::unique_ptr<CClientConversation>> clients;
    uint uploadId = 1;
    for (int c = 0; c < kConnections; ++c) {
        std::unique_ptr<CClientConversation> client(
            loginToService(service.clientsPort(), QStringLiteral("uploader"), QStringLiteral("pw")));
        QVERIFY2(client, qPrintable(service.log()));
        for (int b = 0; b < kBegins; ++b, ++uploadId) {
            client->send(createUploadBeginMessage(uploadId, 3, deviceGuid, QStringLiteral("half-%1.arc").arg(uploadId)));
            client->send(createUploadArcPacketMessage(uploadId, 0, first));
        }
        // Notes for refused begins are sent before this answer, so the count taken below is
        // complete.
        QVERIFY(caughtUp(client.get()));
        clients.push_back(std::move(client));
    }
    int refused = 0;
    for (const auto &client : clients)
        refused += client->countOf(64);
    // 20 x 4 = 80 begins, of which 16 run, leaving 64 notes.
    QCOMPARE(refused, kConnections * kBegins - kAccountBound);
    const int loaders = loaderThreads(pid);
    qInfo("%d uploads running: %d loader threads; the service holds %d threads (%d before) and %d descriptors (%d "
          "before)",
          kAccountBound, loaders, threadsOutsidePools(pid), threadsBefore, descriptorsOutsidePools(pid),
          descriptorsBefore);
    // At least one loader shows that the uploads really run; at most four shows that 16 uploads
    // share threads instead of having one each.
    QVERIFY2(loaders >= 1 && loaders <= 4, qPrintable(QString::number(loaders)));

    QElapsedTimer closed;
    // Destroys the conversations and so closes all 20 connections; the clock starts once that is
    // done.
    clients.clear();
    closed.start();
    // Waits much longer than the permitted second, so that a slow return is reported with its true
    // time and not merely as a timeout. Threads and descriptors must both be back in the same
    // look.
    const bool back = OXTTest::waitFor(
        [&] { return threadsOutsidePools(pid) <= threadsBefore && descriptorsOutsidePools(pid) <= descriptorsBefore; },
        kWaitMs);
    const qint64 took = closed.elapsed();
    qInfo("back to %d threads and %d descriptors after %lld ms", threadsOutsidePools(pid), descriptorsOutsidePools(pid),
          took);
    QVERIFY2(back, qPrintable(threadNames(pid).join(QLatin1Char(','))));
    QVERIFY2(took < 1000, qPrintable(QString::number(took)));
    // Checked apart from the totals, in which a leftover loader could be hidden by some other
    // thread that has ended.
    QCOMPARE(loaderThreads(pid), 0);
    QCOMPARE(service.stop(), 0);
}

QTEST_GUILESS_MAIN(tst_Uploads)
#include "tst_uploads.moc"
