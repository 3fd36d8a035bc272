/*
 * Checks the kernel's HTTP polling against a local server, and the analyzer that turns camera JSON
 * into changes of the object model. Each case gets a new default system with one device, placed in
 * the shared storage before the case and dropped with it afterwards; the listening server is kept
 * between cases. The analyzer is given only the device's guid, so the device must be in that
 * storage before analysis starts. The polling cases go through the harness, while the analysis
 * cases hand a ready-made response straight to the analyzer.
 */
#include <QtTest>

#include "kernelharness.h"
#include "unithttpserver.h"
#include "kernels/authrequestconnection.h"
#include "kernels/videoreg11kernel.h"
#include "model/camera.h"
#include "model/changeinfo.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/logger.h"
#include "model/message.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"

using namespace OXTCore;

// Three elements that give two cameras, since the trailing string is skipped. The second stream of
// the first camera has no rtsp key, which must yield an empty link. The rows of reconcile_data
// replace parts of this text, so its spelling, spaces included, has to match their search strings;
// otherwise the replacement changes nothing.
static const QByteArray twoCameras =
    "[{\"channel\": 1, \"name\": \"Gate\", \"streams\": [{\"rtsp\": \"rtsp://u/1\"}, {}], \"isAvailable\": true},"
    " {\"channel\": 2, \"name\": \"Yard\", \"streams\": [{\"rtsp\": \"rtsp://u/2\"}], \"isAvailable\": false},"
    " \"not a camera\"]";

class tst_videoreg11kernel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();
    void pollsBothResources();
    void missingResourceFails();
    void parsesCameras();
    void reconcile_data();
    void reconcile();
    void invalidJsonLogged();

private:
    QList<COXTMessage *> analyzeCameras(const QByteArray &data);
    CVideoreg11Kernel *kernel();

    CUnitHttpServer m_unit;
    QUuid m_deviceGuid;
    // Borrowed from the current case's device and set anew by init, so it must not be used after
    // cleanup.
    COXTBaseVideoregState *m_state = nullptr;
};

void tst_videoreg11kernel::init()
{
    // The first case opens the server on a free port, and later cases find it listening and reuse
    // it.
    if (!m_unit.isListening()) {
        QVERIFY(m_unit.listen(QHostAddress::LocalHost, 0));
        CVideoreg11Kernel::setHttpPort(m_unit.serverPort());
    }
    COXTSystem *system = COXTSystem::createDefault();
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeVideoreg11);
    // The device was not read from a document, so the hook is called by hand before its state is
    // fetched. The check below stops the case if the state or its camera holder is absent.
    device->afterDeserialize();
    m_deviceGuid = device->objectGuid();
    m_state = objectCast<COXTBaseVideoregState>(device->deviceState());
    QVERIFY(m_state && m_state->cameraHolder());
    system->deviceHolder()->insertDevice(device);
    CServerSharedDataStorage::instance()->setSystem(system);
}

void tst_videoreg11kernel::cleanup()
{
    CServerSharedDataStorage::destroyInstance();
}

void tst_videoreg11kernel::cleanupTestCase()
{
    // The port is static and outlives the test object, so it is moved away from the test server at
    // the end.
    CVideoreg11Kernel::setHttpPort(8000);
}

// Carries the guid of the device made by init, and allows a single send attempt, so a missing page
// is not asked for again.
CVideoreg11Kernel *tst_videoreg11kernel::kernel()
{
    auto *info = new COXTVideoreg11KernelInfo;
    info->setTimeout(2000);
    info->setSendAttempt(1);
    auto *connectionInfo = new COXTAPIConnectionInfo;
    connectionInfo->setHostAddress(QStringLiteral("127.0.0.1"));
    auto *result = new CVideoreg11Kernel(m_deviceGuid, MainInterview);
    result->setKernelInfo(info);
    result->setConnection(new CAuthRequestConnection(connectionInfo));
    result->addTask(CKernelTask::createGetCamerasTask());
    result->addTask(CKernelTask::createGetTrendsTask());
    return result;
}

void tst_videoreg11kernel::pollsBothResources()
{
    m_unit.pages = {{"/Camera/GetAll", twoCameras}, {"/Device/GetTrends", "{\"t\":1}"}};
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(kernel(), 8000, responces));
    QCOMPARE(responces.size(), 2);
    QVERIFY(responces.at(0).success);
    QCOMPARE(responces.at(0).data, twoCameras);
    QVERIFY(responces.at(1).success);
    QCOMPARE(responces.at(1).data, QByteArray("{\"t\":1}"));
}

void tst_videoreg11kernel::missingResourceFails()
{
    // The assignment replaces the whole page map, so a trends page served in an earlier case is
    // gone and that request has to fail.
    m_unit.pages = {{"/Camera/GetAll", twoCameras}};
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(kernel(), 8000, responces));
    QVERIFY(responces.at(0).success);
    QVERIFY(!responces.at(1).success);
}

void tst_videoreg11kernel::parsesCameras()
{
    QList<COXTBaseCameraInfo *> cameras;
    QVERIFY(CVideoreg11ResponceAnalyzer::parseCameras(twoCameras, cameras));
    QCOMPARE(cameras.size(), 2);
    QCOMPARE(cameras.at(0)->channel(), 1);
    QCOMPARE(cameras.at(0)->name(), QStringLiteral("Gate"));
    // A stream without a link keeps its place as an empty string, so positions in the list still
    // match the stream numbers.
    QCOMPARE(cameras.at(0)->threadLinkList(), QList<QString>({"rtsp://u/1", ""}));
    QVERIFY(cameras.at(0)->isAvailable());
    QVERIFY(!cameras.at(1)->isAvailable());
    qDeleteAll(cameras);
}

// Feeds one successful cameras response to the analyzer without any network. The response is still
// owned here and is deleted after the analysis; the returned messages belong to the caller, who
// deletes them.
QList<COXTMessage *> tst_videoreg11kernel::analyzeCameras(const QByteArray &data)
{
    auto *responce = new CKernelResponce(CKernelTask::createGetCamerasTask());
    responce->setSuccess(true);
    responce->setData(data);
    CVideoreg11ResponceAnalyzer analyzer(m_deviceGuid);
    const QList<COXTMessage *> messages = analyzer.analyzeResponces({responce});
    delete responce;
    return messages;
}

// Each row holds a second document, the message codes it must cause and the cameras left
// afterwards. A changed list or name gives 67, a change of availability alone gives 4. An empty
// array is a valid list and removes both cameras, while an object is no list and leaves them in
// place.
void tst_videoreg11kernel::reconcile_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<int>("cameras");
    QTest::newRow("empty array removes all") << QByteArray("[]") << QList<int>({67}) << 0;
    QTest::newRow("same list twice") << twoCameras << QList<int>() << 2;
    // Only Yard has false here, so the replacement flips one flag and a single change record is
    // expected. The copy is needed because replace works in place.
    QTest::newRow("availability only")
        << QByteArray(twoCameras).replace("\"isAvailable\": false", "\"isAvailable\": true") << QList<int>({4}) << 2;
    QTest::newRow("renamed camera") << QByteArray(twoCameras).replace("Yard", "Back") << QList<int>({67}) << 2;
    QTest::newRow("object, not array") << QByteArray("{\"a\":1}") << QList<int>() << 2;
}

void tst_videoreg11kernel::reconcile()
{
    QFETCH(QByteArray, second);
    QFETCH(QList<int>, codes);
    QFETCH(int, cameras);
    CServerSharedDataStorage::instance()->system()->device(m_deviceGuid)->interviewInfo()->setAvailable(true);
    QList<COXTMessage *> messages = analyzeCameras(twoCameras);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0)->code(), 67);
    qDeleteAll(messages);
    // The guids from the first pass are kept to show that an availability change is reported for a
    // camera already known, not for a newly made one.
    const QList<QUuid> before = m_state->cameraHolder()->cameraList().keys();
    QCOMPARE(before.size(), 2);

    messages = analyzeCameras(second);
    QList<int> got;
    for (const COXTMessage *message : qAsConst(messages))
        got.append(message->code());
    QCOMPARE(got, codes);
    QCOMPARE(m_state->cameraHolder()->cameraList().size(), cameras);
    if (codes == QList<int>({4})) {
        QCOMPARE(messages.at(0)->objectCount(), 1);
        const auto *record = objectCast<COXTChangeInfo>(messages.at(0)->object(0));
        QCOMPARE(record->declaringClassId(), 102);
        QCOMPARE(record->offset(), 36);
        QCOMPARE(record->value(), QVariant(true));
        QCOMPARE(record->additionalInfo().toUuid(), m_deviceGuid);
        QVERIFY(before.contains(record->oxtObjectGuid()));
    }
    qDeleteAll(messages);
}

void tst_videoreg11kernel::invalidJsonLogged()
{
    CServerSharedDataStorage::instance()->system()->device(m_deviceGuid)->interviewInfo()->setAvailable(true);
    qDeleteAll(analyzeCameras(twoCameras));
    const QString logPath = CLogger::logFilePath(CLogger::Main);
    // Only text added after this point is searched, so an error logged earlier cannot make the
    // case pass. The size is 0 if the log does not exist yet.
    const qint64 sizeBefore = QFileInfo(logPath).size();
    // The document is cut off and cannot be parsed. Unlike an empty array, it must leave the two
    // cameras alone.
    const QList<COXTMessage *> messages = analyzeCameras("[{\"channel\": ");
    QVERIFY(messages.isEmpty()); // holder unchanged, device still available
    QCOMPARE(m_state->cameraHolder()->cameraList().size(), 2);
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    log.seek(sizeBefore);
    QVERIFY(log.readAll().contains("ERROR PARSING JSON VIDEOREG CAMERA INFO: "));
}

QTEST_GUILESS_MAIN(tst_videoreg11kernel)
#include "tst_videoreg11kernel.moc"
