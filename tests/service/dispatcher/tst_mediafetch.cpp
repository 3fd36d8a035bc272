/*
 * Checks how the service answers a client that asks for a recorded media file. Before each test a
 * project with one account and two devices is set up, a dispatcher starts on a loopback port and a
 * client logs in; the test then sends requests and examines the messages that come back. A file
 * that is found arrives as one message 51 followed by messages 42 with the data, and a refused or
 * absent one is answered with message 41. The stored project is shared with the dispatcher, so it
 * is filled before the dispatcher starts and released after it has stopped.
 */
#include "eventwait.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWriteLocker>
#include <QtTest>

#include "hangbound.h"
#include "dispatcher/serverdispatcher.h"
#include "loopbackdispatcher.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/accountoperations.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "platform/folders.h"
#include "platform/mediafolders.h"

using namespace OXTCore;
using OXTServer::CServerDispatcher;
using namespace OXTTest;

namespace {

// The absence of an answer cannot be awaited, so the test lets this much time pass and then looks.
constexpr int kQuietMs = 200;
const char kFileName[] = "2024-05-01T10.20.30_a_b_c_d_60.mp4";

// The i / 256 term shifts each 256-byte block by one, so chunks of the test file joined in the
// wrong order do not compare equal. Byte 0 is 0 and byte 256 is 1793 cut to 1; the second chunk,
// from offset 102400, starts with 144.
QByteArray content(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 256);
    return bytes;
}

// A folder that could not be made shows up as a failed open(). A short write gives false, while an
// empty array gives true because 0 bytes are written and 0 expected.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class tst_MediaFetch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void chunks_data();
    void chunks();
    void missingFileAnswers41();
    void namesThatAreNoMediaNamesAnswer41_data();
    void namesThatAreNoMediaNamesAnswer41();
    void deviceWithoutSerialGetsNoAnswer();
    void blankSettingFetchesFromTheUploadFolder_data();
    void blankSettingFetchesFromTheUploadFolder();

private:
    // The serial is the one set in init(), and the last folder is the 3 that the requests pass as
    // their last argument.
    QString cameraFolder() const { return m_media + QStringLiteral("/MediaArchive/00050001000E0007/3"); }

    QTemporaryDir *m_dir = nullptr;
    QString m_media;
    CServerDispatcher *m_dispatcher = nullptr;
    CClientConversation *m_client = nullptr;
    QUuid m_device;
    // Known to the service, but init() gives it no serial number.
    QUuid m_bare;
};

void tst_MediaFetch::init()
{
    auto *accounts = new COXTAccountHolder;
    accounts->insertUserDefinedAccount(makeRightsAccount(QStringLiteral("viewer"), {OperationBrowseArchive}));
    auto *settings = new COXTServerSettings;
    m_dir = installDefaultProject(accounts, settings);
    m_media = m_dir->filePath(QStringLiteral("media"));
    settings->setMediaArchiveFolderPath(m_media);
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    // firstKey() needs a non-empty map, so the default project has to bring at least one
    // subdivision.
    const QUuid subdivision = data->system()->stuffHolder()->subdivisions().firstKey();
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(subdivision);
    COXTKVT80DeviceState *state = COXTKVT80DeviceState::createDefault();
    // The same digits name the folder in cameraFolder(), which ties this device to its files.
    state->serialNumber()->fromByteArray(QByteArray::fromHex("00050001000E0007"));
    device->setDeviceState(state);
    m_device = device->objectGuid();
    data->system()->deviceHolder()->insertDevice(device);
    auto *bare = new COXTDevice;
    bare->setDeviceType(DeviceTypeVideoreg10);
    bare->setSubDivisionGuid(subdivision);
    m_bare = bare->objectGuid();
    data->system()->deviceHolder()->insertDevice(bare);

    // Started only now because the devices above are inserted without taking the storage lock.
    m_dispatcher = new CServerDispatcher;
    const quint16 port = startOnLoopback(m_dispatcher);
    QVERIFY(port != 0);
    m_client = new CClientConversation(port);
    QVERIFY(loginAndWait(m_client, QStringLiteral("viewer"), QStringLiteral("viewer")));
    // Drops whatever the login brought, so that counts and first() see only answers to the test's
    // own requests.
    m_client->clear();
}

void tst_MediaFetch::cleanup()
{
    // The client goes before the dispatcher it is connected to, and the project data goes last
    // because the running dispatcher uses it.
    delete m_client;
    m_client = nullptr;
    stopDispatcher(m_dispatcher);
    releaseProject(m_dir);
}

void tst_MediaFetch::chunks_data()
{
    // The number of chunks is size / 102400 + 1, the last one holding the remainder: 250000 gives
    // 2 + 1 with 45200 left, 102400 gives 1 + 1 with an empty last chunk, and an empty file still
    // gives one.
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("chunkSizes");
    QTest::newRow("250000 bytes") << 250000 << QList<int>{102400, 102400, 45200};
    QTest::newRow("exactly one chunk's size") << 102400 << QList<int>{102400, 0};
    QTest::newRow("empty file") << 0 << QList<int>{0};
}

// The folder is found whatever the letter case of its serial (uploads write upper case).
void tst_MediaFetch::chunks()
{
    QFETCH(int, size);
    QFETCH(QList<int>, chunkSizes);
    const QByteArray bytes = content(size);
    QVERIFY(writeFile(cameraFolder() + QLatin1Char('/') + kFileName, bytes));
    m_client->send(createGetMediaFileMessage(77, m_device, kFileName, 3));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_client->countOf(42), chunkSizes.size(), OXTTest::kHangMs);
    QCOMPARE(m_client->receivedTypes().first(), 51);
    const COXTMessage *begin = m_client->first(51);
    QCOMPARE(begin->parameter<uint>(0), 77u);
    QCOMPARE(begin->parameter<uint>(1), uint(chunkSizes.size()));
    QByteArray joined;
    int index = 0;
    // Messages are walked in order of arrival, so comparing with index proves that chunk numbers
    // start at 0 and rise without gaps.
    for (const COXTMessage *message : m_client->received()) {
        if (message->messageType() != 42)
            continue;
        QCOMPARE(message->parameterCount(), 6);
        QCOMPARE(message->parameter<uint>(0), 77u);
        QCOMPARE(message->parameter<uint>(1), uint(index));
        QCOMPARE(message->parameter<QUuid>(2), m_device);
        QCOMPARE(message->parameter(3).userType(), int(QMetaType::Int));
        QCOMPARE(message->parameter<int>(3), 3);
        QCOMPARE(message->parameter<QString>(4), QString::fromLatin1(kFileName));
        QCOMPARE(message->parameter<QByteArray>(5).size(), chunkSizes.at(index));
        joined += message->parameter<QByteArray>(5);
        ++index;
    }
    QCOMPARE(joined, bytes);
    QCOMPARE(m_client->countOf(41), 0);
}

void tst_MediaFetch::missingFileAnswers41()
{
    // The folder exists, so the answer is due to the file alone.
    QVERIFY(QDir().mkpath(cameraFolder()));
    m_client->send(createGetMediaFileMessage(5, m_device, kFileName, 3));
    QVERIFY(m_client->waitFor(41, OXTTest::kHangMs));
    const COXTMessage *missing = m_client->first(41);
    QCOMPARE(missing->parameter<uint>(0), 5u);
    QCOMPARE(missing->parameter<QUuid>(1), m_device);
    QCOMPARE(missing->parameter<QString>(2), QString::fromLatin1(kFileName));
    QCOMPARE(m_client->countOf(51), 0);
}

void tst_MediaFetch::namesThatAreNoMediaNamesAnswer41_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("climbing to the configuration") << "../../Configurations/ServerConfiguration";
    QTest::newRow("absolute path") << "";   // filled in with the real file's absolute path
    QTest::newRow("not a media name") << "notes.txt";
    QTest::newRow("media name in a subfolder") << QStringLiteral("x/") + kFileName;
}

void tst_MediaFetch::namesThatAreNoMediaNamesAnswer41()
{
    // Each name leads to a file that really exists, so a 41 can only come from the check of the
    // name and not from a failed lookup.
    QFETCH(QString, name);
    const QString secret = m_dir->filePath(QStringLiteral("R-7092/Configurations/ServerConfiguration"));
    QVERIFY(writeFile(secret, "accounts"));
    QVERIFY(writeFile(cameraFolder() + QStringLiteral("/notes.txt"), "notes"));
    QVERIFY(writeFile(cameraFolder() + QStringLiteral("/x/") + kFileName, "nested"));
    // The climb from the camera folder, as the unchecked path would take it.
    QVERIFY(writeFile(m_media + QStringLiteral("/MediaArchive/Configurations/ServerConfiguration"), "accounts"));
    // The data function runs before init() has made the project folder, so the absolute path can
    // only be filled in here.
    if (name.isEmpty())
        name = secret;
    m_client->send(createGetMediaFileMessage(6, m_device, name, 3));
    QVERIFY(m_client->waitFor(41, OXTTest::kHangMs));
    QCOMPARE(m_client->countOf(51), 0);
    QCOMPARE(m_client->countOf(42), 0);
}

void tst_MediaFetch::deviceWithoutSerialGetsNoAnswer()
{
    // Neither a device without a serial nor an unknown GUID gets even a 41.
    m_client->send(createGetMediaFileMessage(8, m_bare, kFileName, 3));
    m_client->send(createGetMediaFileMessage(9, QUuid::createUuid(), kFileName, 3));
    QTest::qWait(kQuietMs);
    QVERIFY(m_client->received().isEmpty());
}

void tst_MediaFetch::blankSettingFetchesFromTheUploadFolder_data()
{
    QTest::addColumn<QString>("setting");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ");
    QTest::newRow("tab and line break") << QStringLiteral(" \t\n");
}

// Uploads write below the service folder when the setting is blank; the
// fetch must look there too.
void tst_MediaFetch::blankSettingFetchesFromTheUploadFolder()
{
    QFETCH(QString, setting);
    {
        // The dispatcher is already running here, so the setting is changed under the write lock.
        QWriteLocker locker(CServerSharedDataStorage::lock());
        CServerSharedDataStorage::instance()->serverSettings()->setMediaArchiveFolderPath(setting);
    }
    const QString uploads =
        OXTPlatform::mediaFolderForWriting(OXTPlatform::serviceFolder(), QStringLiteral("00050001000E0007"), 3);
    // 1000 bytes fit into one chunk, so the first message 42 must hold the whole file.
    const QByteArray bytes = content(1000);
    QVERIFY(writeFile(uploads + QLatin1Char('/') + kFileName, bytes));
    m_client->send(createGetMediaFileMessage(78, m_device, kFileName, 3));
    QVERIFY(m_client->waitFor(42, OXTTest::kHangMs));
    QCOMPARE(m_client->countOf(41), 0);
    QCOMPARE(m_client->first(42)->parameter<QByteArray>(5), bytes);
}

// The include below is needed because a class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(tst_MediaFetch)
#include "tst_mediafetch.moc"
