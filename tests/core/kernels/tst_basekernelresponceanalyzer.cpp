/*
 * Feeds hand-made responses to an analyzer and checks two results together: the messages it
 * returns and the state it leaves in the device's interview info. The analyzer gets only a device
 * guid and finds the device through the shared storage, so init() puts a new system with one
 * device there before each test and cleanup() removes it. Tests set the state before the run,
 * because a change record is expected only where a value really changes.
 */
#include <QtTest>

#include "kernels/basekernelresponceanalyzer.h"
#include "kernels/kerneltask.h"
#include "model/changeinfo.h"
#include "model/device.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"

using namespace OXTCore;

// An analyzer whose hook adds a message of its own and a follow-up kernel.
class CHookAnalyzer : public CBaseKernelResponceAnalyzer
{
public:
    using CBaseKernelResponceAnalyzer::CBaseKernelResponceAnalyzer;
    // Counted before the type is looked at, so it tells how many responses reached the hook,
    // whatever their task.
    int hookCalls = 0;

protected:
    // Stands in for a device family's own analysis: a time response adds one message to the common
    // list and asks for one more kernel. The other task types are just counted.
    void analyzeResponce(COXTDevice *, QList<COXTMessage *> &messages, CKernelResponce *responce) override
    {
        ++hookCalls;
        if (responce->task()->type() == GetTime) {
            messages.append(new COXTMessage(30, 1));
            addFollowUpKernel(ArchiveBlocksRead, {1, 2, 3});
        }
    }
};

class tst_basekernelresponceanalyzer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void failedRunMarksUnavailable();
    void firstSuccessMarksAvailable();
    void successOnAvailableDeviceSendsNothing();
    void archiveReadsJudgeGoodConnect_data();
    void archiveReadsJudgeGoodConnect();
    void hookMessageBeforeChangeMessage();
    void unknownDeviceChangesNothing();

private:
    // The response holds the task it answers, because the analyzer judges by task type as well as
    // by success. The caller keeps the result in m_responces, which cleanup() frees.
    static CKernelResponce *responce(CKernelTask *task, bool success)
    {
        auto *result = new CKernelResponce(task);
        result->setSuccess(success);
        return result;
    }
    static const COXTChangeInfo *change(const COXTMessage *message, int index)
    {
        return objectCast<COXTChangeInfo>(message->object(index));
    }

    QUuid m_deviceGuid;
    // Belongs to the device, which the stored system holds. It is set again by each init() and
    // must not be used after cleanup() has destroyed the storage.
    COXTBaseInterviewInfo *m_interviewInfo = nullptr;
    // Owned by the test: the analyzer reads the responses but does not free them. The messages it
    // returns are the caller's to delete.
    QVector<CKernelResponce *> m_responces;
};

void tst_basekernelresponceanalyzer::init()
{
    COXTSystem *system = COXTSystem::createDefault();
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->afterDeserialize();
    m_deviceGuid = device->objectGuid();
    m_interviewInfo = device->interviewInfo();
    system->deviceHolder()->insertDevice(device);
    CServerSharedDataStorage::instance()->setSystem(system);
}

void tst_basekernelresponceanalyzer::cleanup()
{
    qDeleteAll(m_responces);
    // qDeleteAll() leaves the pointers in the vector, and the same test object serves the next
    // test, so without clear() the next cleanup could delete them twice.
    m_responces.clear();
    CServerSharedDataStorage::destroyInstance();
}

// When no task succeeded, an available device becomes unavailable. The change is both made in the
// interview info and reported as one message of code 4 with one record.
void tst_basekernelresponceanalyzer::failedRunMarksUnavailable()
{
    m_interviewInfo->setAvailable(true);
    m_responces = {responce(CKernelTask::createGetVersionTask(), false)};
    CBaseKernelResponceAnalyzer analyzer(m_deviceGuid);
    const QList<COXTMessage *> messages = analyzer.analyzeResponces(m_responces);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0)->code(), 4);
    QCOMPARE(messages.at(0)->objectCount(), 1);
    const COXTChangeInfo *record = change(messages.at(0), 0);
    // The record names the interview info as the changed object and carries the device guid as
    // additional information, so a reader can find the device it belongs to.
    QCOMPARE(record->oxtObjectGuid(), m_interviewInfo->objectGuid());
    QCOMPARE(record->declaringClassId(), 26);
    QCOMPARE(record->offset(), 24);
    QCOMPARE(record->value(), QVariant(false));
    QCOMPARE(record->additionalInfo().toUuid(), m_deviceGuid);
    QVERIFY(!m_interviewInfo->available());
    qDeleteAll(messages);

    // Already unavailable, and an empty list after a failed start: nothing new.
    CBaseKernelResponceAnalyzer again(m_deviceGuid);
    // The first analyzer has already set the flag to false, so a second failure changes no value
    // and gives no message.
    QVERIFY(again.analyzeResponces({}).isEmpty());
}

void tst_basekernelresponceanalyzer::firstSuccessMarksAvailable()
{
    m_interviewInfo->setAvailable(false);
    m_responces = {responce(CKernelTask::createGetVersionTask(), true)};
    const QDateTime before = QDateTime::currentDateTime();
    CBaseKernelResponceAnalyzer analyzer(m_deviceGuid);
    const QList<COXTMessage *> messages = analyzer.analyzeResponces(m_responces);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0)->objectCount(), 1);
    QCOMPARE(change(messages.at(0), 0)->value(), QVariant(true));
    QVERIFY(m_interviewInfo->available());
    // The time of the last contact is stamped with the success; one second of slack allows for a
    // coarser stored time.
    QVERIFY(m_interviewInfo->lastAvailableDateTime() >= before.addMSecs(-1000));
    qDeleteAll(messages);
}

// One success is enough to keep the device available, and as it was so before, no message is sent.
void tst_basekernelresponceanalyzer::successOnAvailableDeviceSendsNothing()
{
    m_interviewInfo->setAvailable(true);
    // The failed reload stands beside the success on purpose: it must lower neither the
    // availability nor the connection quality.
    m_responces = {responce(CKernelTask::createGetVersionTask(), true),
                   responce(CKernelTask::createReloadArchiveTask(1, 2, 3), false)};
    CBaseKernelResponceAnalyzer analyzer(m_deviceGuid);
    QVERIFY(analyzer.analyzeResponces(m_responces).isEmpty());
    QVERIFY(m_interviewInfo->goodConnect()); // reloads do not count
}

// The connection is good only if no archive read failed, and a record appears only on a change. A
// failure next to a success turns good into bad (1 record); two successes turn bad into good (1)
// or leave good as it is (0).
void tst_basekernelresponceanalyzer::archiveReadsJudgeGoodConnect_data()
{
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("second");
    QTest::addColumn<bool>("goodBefore");
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("goodAfter");
    QTest::newRow("one failed, one succeeded") << false << true << true << 1 << false;
    QTest::newRow("all succeeded, was bad") << true << true << false << 1 << true;
    QTest::newRow("all succeeded, was good") << true << true << true << 0 << true;
}

void tst_basekernelresponceanalyzer::archiveReadsJudgeGoodConnect()
{
    QFETCH(bool, first);
    QFETCH(bool, second);
    QFETCH(bool, goodBefore);
    QFETCH(int, records);
    QFETCH(bool, goodAfter);
    m_interviewInfo->setAvailable(true);
    m_interviewInfo->setGoodConnect(goodBefore);
    // A block read and a sector read are mixed to show that both kinds count, unlike the reload in
    // the test above.
    m_responces = {responce(CKernelTask::createReadArchiveBlockTask(1, 0, 256), first),
                   responce(CKernelTask::createGetSectorTask(2, 0, 256), second)};
    CBaseKernelResponceAnalyzer analyzer(m_deviceGuid);
    const QList<COXTMessage *> messages = analyzer.analyzeResponces(m_responces);
    // With no change the list itself may be empty, so the count is taken from the first message
    // only if there is one.
    QCOMPARE(messages.isEmpty() ? 0 : messages.at(0)->objectCount(), records);
    // Offset 26 marks the connection quality record, where 24 marked the availability in
    // failedRunMarksUnavailable().
    if (records)
        QCOMPARE(change(messages.at(0), 0)->offset(), 26);
    QCOMPARE(m_interviewInfo->goodConnect(), goodAfter);
    // One read succeeded even in the first row, so a bad connection does not make the device
    // unavailable.
    QVERIFY(m_interviewInfo->available());
    qDeleteAll(messages);
}

void tst_basekernelresponceanalyzer::hookMessageBeforeChangeMessage()
{
    m_interviewInfo->setAvailable(false);
    // Three entries, but one call of the hook: the null entry and the failed response are passed
    // over, and only the successful time response gets through.
    m_responces = {nullptr, responce(CKernelTask::createGetTimeTask(), true),
                   responce(CKernelTask::createGetCodesTask(), false)};
    CHookAnalyzer analyzer(m_deviceGuid);
    const QList<COXTMessage *> messages = analyzer.analyzeResponces(m_responces);
    QCOMPARE(analyzer.hookCalls, 1);
    QCOMPARE(messages.size(), 2);
    // The order matters to whoever handles the list: the hook's message (30) comes first, the
    // change message (4) after it. The change exists because the device was set unavailable above.
    QCOMPARE(messages.at(0)->code(), 30);
    QCOMPARE(messages.at(1)->code(), 4);
    QCOMPARE(analyzer.followUpKernels().size(), 1);
    QCOMPARE(analyzer.followUpKernels().at(0).kind, ArchiveBlocksRead);
    QCOMPARE(analyzer.followUpKernels().at(0).arguments, QList<QVariant>({1, 2, 3}));
    qDeleteAll(messages);
}

// The same failed response marks a known device unavailable. With a guid that is not in the
// storage nothing is reported, and the stored device keeps its state.
void tst_basekernelresponceanalyzer::unknownDeviceChangesNothing()
{
    m_interviewInfo->setAvailable(true);
    m_responces = {responce(CKernelTask::createGetVersionTask(), false)};
    CBaseKernelResponceAnalyzer analyzer(QUuid::createUuid());
    QVERIFY(analyzer.analyzeResponces(m_responces).isEmpty());
    QVERIFY(m_interviewInfo->available());
}

QTEST_GUILESS_MAIN(tst_basekernelresponceanalyzer)
#include "tst_basekernelresponceanalyzer.moc"
