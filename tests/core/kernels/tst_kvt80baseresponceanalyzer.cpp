/*
 * Runs the shared KVT80 analyzer over kernel responses built by hand and checks the device state
 * and the change messages that come out. init puts a device and server settings into the shared
 * storage, an analyzer is then created from the device guid alone, and cleanup tears the storage
 * down again. The video flag is driven by putting empty files into temporary media folders, the
 * version text by response bytes. The last case needs no analyzer and compares the Windows-1251
 * readers with Qt's codec.
 */
#include <QtTest>

#include <QTemporaryDir>
#include <QTextCodec>

#include "hangbound.h"
#include "kernels/kerneltask.h"
#include "kernels/kvt80baseresponceanalyzer.h"
#include "model/bytefields.h"
#include "model/changeinfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"
#include "platform/folders.h"
#include "platform/mediafolders.h"

using namespace OXTCore;

// Exposes the shared version handler the way a model analyzer uses it.
class CVersionAnalyzer : public CKVT80BaseResponceAnalyzer
{
public:
    using CKVT80BaseResponceAnalyzer::CKVT80BaseResponceAnalyzer;

protected:
    // analyzeResponces leads here, so a case can reach the protected analyzeVersion by passing in
    // a GetVersion response.
    void analyzeResponce(COXTDevice *device, QList<COXTMessage *> &messages, CKernelResponce *responce) override
    {
        if (responce->task()->type() == GetVersion)
            analyzeVersion(device, messages, responce);
    }
};

class tst_kvt80baseresponceanalyzer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void settingDefaults();
    void haveVideoFollowsMediaFolder_data();
    void haveVideoFollowsMediaFolder();
    void haveVideoFollowsFilesPutAndRemoved();
    void emptySettingUsesServiceFolder();
    void noSerialNumberLeavesFlag();
    void versionAnswer();
    void windows1251TextsReadAsTheCodecReads();

private:
    void putFile(const QString &root, const QString &relative);
    QList<COXTMessage *> run(CKVT80BaseResponceAnalyzer &analyzer, bool success = true);

    // Both directories last as long as the test object, so cleanup has to empty them between
    // cases.
    QTemporaryDir m_dataDir;
    QTemporaryDir m_mediaDir;
    QUuid m_deviceGuid;
    // Taken from m_device in init; use neither pointer after cleanup has destroyed the shared
    // storage.
    COXTKVT80DeviceState *m_state = nullptr;
    COXTDevice *m_device = nullptr;
    // Owned by the fixture. The analyzers do not delete the responses, which is why versionAnswer
    // can pass the same list twice.
    QVector<CKernelResponce *> m_responces;
};

void tst_kvt80baseresponceanalyzer::initTestCase()
{
    // Set before the first case, so that the service folder falls inside the temporary directory.
    qputenv("OXT_DATA_DIR", m_dataDir.path().toUtf8());
}

void tst_kvt80baseresponceanalyzer::init()
{
    // Each case starts from folders not looked at yet.
    CKVT80BaseResponceAnalyzer::setVideoRescanPeriod(CKVT80BaseResponceAnalyzer::DefaultVideoRescanPeriodMs);
    COXTSystem *system = COXTSystem::createDefault();
    m_device = new COXTDevice;
    m_device->setDeviceType(DeviceTypeKvt80Model14);
    // The type is set before this call and the state fetched after it; the check below stops the
    // case if the state is not a KVT80 one with a serial number.
    m_device->afterDeserialize();
    m_deviceGuid = m_device->objectGuid();
    m_state = objectCast<COXTKVT80DeviceState>(m_device->deviceState());
    QVERIFY(m_state && m_state->serialNumber());
    m_state->serialNumber()->setSerial(0x12AB);
    m_state->serialNumber()->setModel(14);
    // Already available, so a successful run changes nothing here and the video flag is left as
    // the one source of change records.
    m_device->interviewInfo()->setAvailable(true);
    system->deviceHolder()->insertDevice(m_device);
    auto *settings = new COXTServerSettings;
    settings->setMediaArchiveFolderPath(m_mediaDir.path());
    CServerSharedDataStorage::instance()->setSystem(system);
    CServerSharedDataStorage::instance()->setServerSettings(settings);
}

void tst_kvt80baseresponceanalyzer::cleanup()
{
    qDeleteAll(m_responces);
    m_responces.clear();
    CServerSharedDataStorage::destroyInstance();
    // A media file left behind would turn the flag on in the next case, which uses the same serial
    // number.
    QDir(m_mediaDir.path() + QStringLiteral("/MediaArchive")).removeRecursively();
    QDir(m_dataDir.path()).removeRecursively();
    // The directory itself must come back, because OXT_DATA_DIR still names it in the next case.
    QDir().mkpath(m_dataDir.path());
}

// Creates an empty file under the folder that belongs to the serial number, so only its name and
// place can matter to the analyzer. A failed check returns from this helper alone; the calling
// case is marked failed but runs on.
void tst_kvt80baseresponceanalyzer::putFile(const QString &root, const QString &relative)
{
    const QString folder = OXTPlatform::mediaFolderForWriting(root, m_state->serialNumber()->toHex());
    QVERIFY(!folder.isEmpty());
    const QString path = folder + QLatin1Char('/') + relative;
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Adds one get-time response and analyzes the whole list, so later calls in a case pass the
// earlier responses too. The caller owns the returned messages.
QList<COXTMessage *> tst_kvt80baseresponceanalyzer::run(CKVT80BaseResponceAnalyzer &analyzer, bool success)
{
    auto *responce = new CKernelResponce(CKernelTask::createGetTimeTask());
    responce->setSuccess(success);
    m_responces.append(responce);
    return analyzer.analyzeResponces(m_responces);
}

void tst_kvt80baseresponceanalyzer::settingDefaults()
{
    CKVT80BaseResponceAnalyzer analyzer(m_deviceGuid);
    QCOMPARE(analyzer.maxArchiveReadBlocksInOneAnalize(), quint16(100));
    QCOMPARE(analyzer.maxGetSectorDataRequestInOneTask(), quint16(1));
    QVERIFY(analyzer.saveArchiveData());
    QVERIFY(analyzer.writeInterviewLogs());
}

// The second row puts a file into the same camera folder, which shows that the folder's existence
// is not enough. The null name in the third row makes the case skip putFile.
void tst_kvt80baseresponceanalyzer::haveVideoFollowsMediaFolder_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("video");
    QTest::newRow("media file in a camera folder") << "1/2023-05-01T10.20.30_a_b_c_d_2.mp4" << true;
    QTest::newRow("other names only") << "1/notes.txt" << false;
    QTest::newRow("no folder") << QString() << false;
}

void tst_kvt80baseresponceanalyzer::haveVideoFollowsMediaFolder()
{
    QFETCH(QString, file);
    QFETCH(bool, video);
    if (!file.isEmpty())
        putFile(m_mediaDir.path(), file);
    CKVT80BaseResponceAnalyzer analyzer(m_deviceGuid);
    const QList<COXTMessage *> messages = run(analyzer);
    QCOMPARE(m_state->haveVideo(), video);
    // The flag starts out false, so a run that finds no video turns nothing and sends no message.
    QCOMPARE(messages.size(), video ? 1 : 0);
    if (video) {
        const auto *record = objectCast<COXTChangeInfo>(messages.at(0)->object(0));
        QCOMPARE(record->oxtObjectGuid(), m_state->objectGuid());
        // Class id and offset together name the changed property. The record carries the guid of
        // the state as its object and the guid of the device as additional info.
        QCOMPARE(record->declaringClassId(), 19);
        QCOMPARE(record->offset(), 64);
        QCOMPARE(record->value(), QVariant(true));
        QCOMPARE(record->additionalInfo().toUuid(), m_deviceGuid);
    }
    qDeleteAll(messages);
}

// Runs within the period reuse the last look at the folder; once it has
// passed, the flag follows a file put into and removed from the folder, with
// a change record each time it turns.
void tst_kvt80baseresponceanalyzer::haveVideoFollowsFilesPutAndRemoved()
{
    // Four times the hang bound, so the next two runs fall within one period even on a slow
    // machine.
    CKVT80BaseResponceAnalyzer::setVideoRescanPeriod(OXTTest::kHangMs * 4);
    // An analyzer serves one run, as in the kernel manager.
    const auto runOnce = [this] {
        CKVT80BaseResponceAnalyzer analyzer(m_deviceGuid);
        return run(analyzer);
    };
    // This look at the still empty folder is the one the second run has to reuse.
    qDeleteAll(runOnce());
    QVERIFY(!m_state->haveVideo());
    const QString relative = QStringLiteral("1/2023-05-01T10.20.30_a_b_c_d_2.mp4");
    putFile(m_mediaDir.path(), relative);
    QList<COXTMessage *> messages = runOnce();
    QVERIFY2(!m_state->haveVideo(), "a run within the period looked at the folder again");
    QVERIFY(messages.isEmpty());

    CKVT80BaseResponceAnalyzer::setVideoRescanPeriod(50);
    // Repeats runs until the flag has the wanted value or the hang bound passes. On success the
    // messages of the turning run stay in the outer variable for the caller to check and delete;
    // on failure they are already deleted and must not be read.
    const auto turnsTo = [&](bool video) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < OXTTest::kHangMs) {
            messages = runOnce();
            if (m_state->haveVideo() == video)
                return true;
            qDeleteAll(messages);
            QTest::qWait(10);
        }
        return false;
    };
    for (const bool video : {true, false}) {
        QVERIFY2(turnsTo(video), video ? "the file put in was not seen" : "the file removed was still seen");
        QCOMPARE(messages.size(), 1);
        const auto *record = objectCast<COXTChangeInfo>(messages.last()->object(messages.last()->objectCount() - 1));
        QCOMPARE(record->oxtObjectGuid(), m_state->objectGuid());
        QCOMPARE(record->offset(), 64);
        QCOMPARE(record->value(), QVariant(video));
        qDeleteAll(messages);
        // Removing the file after the first pass gives the second pass its turn back to false.
        if (video) {
            const QString folder = OXTPlatform::findMediaFolder(m_mediaDir.path(), m_state->serialNumber()->toHex());
            QVERIFY(QFile::remove(folder + QLatin1Char('/') + relative));
        }
    }
}

// With no archive path set, the media root falls back to the service folder, so the file is put
// there and m_mediaDir stays empty.
void tst_kvt80baseresponceanalyzer::emptySettingUsesServiceFolder()
{
    CServerSharedDataStorage::instance()->serverSettings()->setMediaArchiveFolderPath(QString());
    QCOMPARE(CKVT80BaseResponceAnalyzer::mediaRoot(), OXTPlatform::serviceFolder());
    QVERIFY(OXTPlatform::serviceFolder().startsWith(m_dataDir.path()));
    putFile(OXTPlatform::serviceFolder(), QStringLiteral("2/2023-05-01T10.20.30_a_b_c_d_2.mp4"));
    // The successful run turns this back on, which adds a second record beside the one for the
    // video flag.
    m_device->interviewInfo()->setAvailable(false);
    CKVT80BaseResponceAnalyzer analyzer(m_deviceGuid);
    const QList<COXTMessage *> messages = run(analyzer);
    QVERIFY(m_state->haveVideo());
    // One change message, at the end, holding both the availability and the video flag.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0)->objectCount(), 2);
    qDeleteAll(messages);
}

// The flag is set beforehand, because an analyzer that took a missing number for a missing folder
// would clear it and send a record.
void tst_kvt80baseresponceanalyzer::noSerialNumberLeavesFlag()
{
    m_state->setHaveVideo(true);
    m_state->setSerialNumber(nullptr);
    CKVT80BaseResponceAnalyzer analyzer(m_deviceGuid);
    QVERIFY(run(analyzer).isEmpty());
    QVERIFY(m_state->haveVideo());
}

void tst_kvt80baseresponceanalyzer::versionAnswer()
{
    auto *responce = new CKernelResponce(CKernelTask::createGetVersionTask());
    responce->setSuccess(true);
    // The length is given because the constructor would otherwise stop at the first zero. Of the 8
    // bytes, 5 are text and the 3 zeros must not reach the stored version.
    responce->setData(QByteArray("V 2.1\0\0\0", 8));
    m_responces.append(responce);
    CVersionAnalyzer analyzer(m_deviceGuid);
    QList<COXTMessage *> messages = analyzer.analyzeResponces(m_responces);
    QCOMPARE(m_state->version(), QStringLiteral("V 2.1"));
    QCOMPARE(m_device->kernelInfo()->versionDevice(), QStringLiteral("V 2.1"));
    QCOMPARE(messages.size(), 1);
    const auto *record = objectCast<COXTChangeInfo>(messages.at(0)->object(0));
    QCOMPARE(record->declaringClassId(), 41);
    QCOMPARE(record->offset(), 28);
    QCOMPARE(record->value(), QVariant(QStringLiteral("V 2.1")));
    qDeleteAll(messages);

    // The same answer again equals the stored text, so no change record may come out.
    CVersionAnalyzer again(m_deviceGuid);
    messages = again.analyzeResponces(m_responces);
    QVERIFY(messages.isEmpty());
}

// The instruments' code names and texts: every byte, and a field cut at its
// first zero, read as Qt's codec reads them.
void tst_kvt80baseresponceanalyzer::windows1251TextsReadAsTheCodecReads()
{
    QTextCodec *codec = QTextCodec::codecForName("Windows-1251");
    QVERIFY(codec);
    QByteArray every;
    // Counting down puts the zero byte last; it must be decoded like the others, since the codec
    // converts the full length.
    for (int byte = 255; byte >= 0; --byte)
        every.append(char(byte));
    QCOMPARE(fromWindows1251(every), codec->toUnicode(every));
    QCOMPARE(fromWindows1251(QByteArray()), QString());
    // The byte ff is a letter in this code page: the two before the zero are kept as text, the two
    // after it are dropped, leaving 11 characters.
    const QByteArray field = QByteArray::fromHex("cde5f4f2ffede0ff20313200ffff");
    QCOMPARE(fromWindows1251UpToZero(field), QStringLiteral("\u041D\u0435\u0444\u0442\u044F\u043D\u0430\u044F 12"));
}

// Runs without a GUI application. The moc include below is needed because the Q_OBJECT class is
// declared in a source file.
QTEST_GUILESS_MAIN(tst_kvt80baseresponceanalyzer)
#include "tst_kvt80baseresponceanalyzer.moc"
