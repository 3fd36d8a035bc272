/*
 * Feeds hand-built instrument answers to the model 7 response analyzer and checks three outputs:
 * the device and archive state it updates, the messages it returns and the follow-up kernels it
 * names. init() builds a new device, ring state and pending storage for each test row, and
 * cleanup() tears them down. A test usually shapes the ring with prepareRing(), passes one task
 * and its raw answer through run(), then looks up changes by class id and offset. Progress that
 * must outlast one answer, such as read sectors, CRC and reload ranges, is checked on the shared
 * archive state, because each kernel run gets its own analyzer.
 */
#include <QtTest>

#include <QTemporaryDir>

#include "kernels/kerneltask.h"
#include "kernels/kvt80model7responceanalyzer.h"
#include "archive/pendingarchivestorage.h"
#include "kvt80model7records.h"
#include "model/archivestateholder.h"
#include "model/changeinfo.h"
#include "model/channel.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/logger.h"
#include "model/message.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"
#include "simlz.h"

using namespace OXTCore;
using namespace Model7Records;

namespace {

// A fixed moment keeps the expected dates and log texts constant; the 30 records built from it at
// one-second steps end at 13:45:59 and so stay within one day.
const QDateTime T0(QDate(2024, 5, 17), QTime(13, 45, 30));

// Builds the 48-byte archive state answer: sector size at byte 2, sector count at 4, current
// sector at 8, offset at 12 and the flags in the last byte, 47. The bytes not set here stay zero.
// Tests of a wrong length resize the result, so this layout has to stay exactly 48 bytes long.
QByteArray archiveStateAnswer(quint16 sectorSize, quint32 count, quint32 current, quint16 offset, quint8 flags)
{
    QByteArray b(48, '\0');
    putU16(b, 2, sectorSize);
    putU32(b, 4, count);
    putU32(b, 8, current);
    putU16(b, 12, offset);
    b[47] = char(flags);
    return b;
}

} // namespace

class tst_kvt80model7responceanalyzer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void codes_data();
    void codes();
    void clockAnswer();
    void summerTime();
    void serialReleaseSetsFirstRead();
    void currentValues();
    void channelTableShrinks();
    void channelTableUnchanged();
    void limitsIgnoreExtraValues();
    void firstReadPlan_data();
    void firstReadPlan();
    void archiveStateWrongSize_data();
    void archiveStateWrongSize();
    void ringWrapRemovesSectors();
    void crcMismatchStartsNewPass();
    void sendPlanGroups_data();
    void sendPlanGroups();
    void emptySectorWalksBack();
    void blockDecodesAndMarksRead();
    void dueDataHandedOver_data();
    void dueDataHandedOver();
    void currentSectorIsNotMarked();
    void failedFormat2SectorRetried();
    void truncatedFormat2SectorRetried();
    void emptyBlockMarksRead();
    void reloadResolvedInOneStep();
    void reloadProbesUnknownDate();
    void reloadWrapsAtRingSize_data();
    void reloadWrapsAtRingSize();

private:
    // The returned messages are also kept in m_messages and freed in cleanup(), so a caller must
    // not delete them.
    QList<COXTMessage *> run(CKVT80Model7ResponceAnalyzer &analyzer, CKernelTask *task, const QByteArray &data);
    QList<COXTChangeInfo *> changes(const QList<COXTMessage *> &messages) const;
    COXTChangeInfo *change(const QList<COXTMessage *> &messages, int classId, int id) const;
    // Puts the archive state into the middle of its life, with the first read already done, so
    // that the next answer continues a pass instead of starting one. In the flags, 0x02 marks a
    // wrapped ring, 0x04 format 1 and 0x08 format 2; 0x06 is therefore a wrapped ring in format 1.
    void prepareRing(quint32 count, quint32 current, quint8 flags);

    QTemporaryDir m_dataDir;
    COXTDevice *m_device = nullptr;
    COXTKVT80DeviceState *m_state = nullptr;
    COXTKVT80Model7ArchiveState *m_archive = nullptr;
    // Holds the response of the latest run() until the next run() or cleanup() deletes it.
    QVector<CKernelResponce *> m_responces;
    QList<COXTMessage *> m_messages;
    // Data handed to the database sink ends up here and belongs to the test from then on.
    QList<COXTBaseArchiveData *> m_stored;
};

void tst_kvt80model7responceanalyzer::initTestCase()
{
    // Set before the first init(), so that whatever resolves the data directory later finds the
    // temporary one, which QTemporaryDir removes when the test object goes.
    qputenv("OXT_DATA_DIR", m_dataDir.path().toUtf8());
}

// Rebuilds the whole shared state before each test function and each data row. A QVERIFY that
// fails here makes Qt Test skip the test function, so tests may use m_state and its serial number
// without checking them again.
void tst_kvt80model7responceanalyzer::init()
{
    COXTSystem *system = COXTSystem::createDefault();
    m_device = new COXTDevice;
    m_device->setDeviceType(DeviceTypeKvt80Model7);
    m_device->afterDeserialize();
    m_device->setArchiveStateGuid(QUuid::createUuid());
    m_state = objectCast<COXTKVT80DeviceState>(m_device->deviceState());
    QVERIFY(m_state && m_state->serialNumber());
    m_state->serialNumber()->setModel(7);
    // The hexadecimal digits of this serial are the "12" under which dueDataHandedOver() looks for
    // the device's log.
    m_state->serialNumber()->setSerial(0x12);
    system->deviceHolder()->insertDevice(m_device);
    CServerSharedDataStorage::instance()->setSystem(system);
    CServerSharedDataStorage::instance()->setServerSettings(new COXTServerSettings);
    auto *holder = new COXTArchiveStateHolder;
    // A new archive state starts with firstRead() true. firstReadPlan() and
    // archiveStateWrongSize() build on that default; the tests that need a running pass switch it
    // off.
    m_archive = new COXTKVT80Model7ArchiveState;
    holder->insertArchiveState(m_device->archiveStateGuid(), m_archive);
    CServerSharedDataStorage::instance()->setArchiveStateHolder(holder);
    COXTKVT80PendingArchiveStorage::SSinks sinks;
    sinks.toDatabase = [this](COXTBaseArchiveData *data) { m_stored.append(data); };
    // Exported data is deleted at once because no test looks at it after the hand-over; only the
    // database sink collects what it receives.
    sinks.toExport = [](COXTBaseArchiveData *data, const QString &, int) { delete data; };
    sinks.exportActive = [] { return true; };
    // The block count for export is set far above the 30 records that the largest test here
    // stores.
    sinks.exportCountBlocks = [] { return quint32(1000000); };
    COXTKVT80PendingArchiveStorage::instance()->setSinks(sinks);
}

// qDeleteAll() frees the objects but leaves their pointers in the list, so each list is cleared as
// well; otherwise the next cleanup would delete the same objects again. Dropping both singletons
// keeps pending blocks and ring state from reaching the next test.
void tst_kvt80model7responceanalyzer::cleanup()
{
    qDeleteAll(m_responces);
    m_responces.clear();
    qDeleteAll(m_messages);
    m_messages.clear();
    qDeleteAll(m_stored);
    m_stored.clear();
    COXTKVT80PendingArchiveStorage::destroyInstance();
    CServerSharedDataStorage::destroyInstance();
}

QList<COXTMessage *> tst_kvt80model7responceanalyzer::run(CKVT80Model7ResponceAnalyzer &analyzer, CKernelTask *task,
                                                          const QByteArray &data)
{
    // The previous response goes before the new one is added, so the analyzer sees exactly one
    // response per call.
    qDeleteAll(m_responces);
    m_responces.clear();
    auto *responce = new CKernelResponce(task);
    responce->setSuccess(true);
    responce->setData(data);
    m_responces.append(responce);
    const QList<COXTMessage *> messages = analyzer.analyzeResponces(m_responces);
    m_messages += messages;
    return messages;
}

// Flattens the change records of all messages into one list and leaves out those about the
// device's interview info. Tests that count changes, such as an expected size of 1, depend on this
// filter.
QList<COXTChangeInfo *> tst_kvt80model7responceanalyzer::changes(const QList<COXTMessage *> &messages) const
{
    QList<COXTChangeInfo *> list;
    for (COXTMessage *message : messages) {
        for (COXTObject *object : message->objects()) {
            // The availability records of the base are not this analyzer's.
            auto *info = objectCast<COXTChangeInfo>(object);
            if (info && info->oxtObjectGuid() != m_device->interviewInfo()->objectGuid())
                list.append(info);
        }
    }
    return list;
}

// Finds the first change whose declaring class id and offset both match, or returns null when
// there is none. Null is a valid result that failedFormat2SectorRetried() uses to show that a
// change was not announced.
COXTChangeInfo *tst_kvt80model7responceanalyzer::change(const QList<COXTMessage *> &messages, int classId,
                                                        int id) const
{
    for (COXTChangeInfo *info : changes(messages)) {
        if (info->declaringClassId() == classId && info->offset() == id)
            return info;
    }
    return nullptr;
}

void tst_kvt80model7responceanalyzer::prepareRing(quint32 count, quint32 current, quint8 flags)
{
    m_archive->setSectorsCount(count);
    m_archive->setSectorSize(512);
    m_archive->setCurrentSector(current);
    m_archive->setFlags(flags);
    // A state left with firstRead() true would make the next archive state answer plan a full
    // first pass, and the ring tests would no longer test continuation.
    m_archive->setFirstRead(false);
}

void tst_kvt80model7responceanalyzer::codes_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("texts"); // brigade, work, field, cluster, well
    // This layout holds five 16-bit values, low byte first, in the order brigade, cluster, well,
    // work, field. That is why 5 and 6 come second and third here but last in the expected texts.
    QTest::newRow("10 bytes") << QByteArray::fromHex("0c00 0500 0600 0300 0400")
                              << QStringList{"12", "3", "4", "5", "6"};
    // The longer layout has 16-bit brigade and work codes, then 32-bit cluster, well and field
    // codes. The bytes a0 86 01 00 are 0x000186A0, or 100000, a cluster code that would not fit
    // into 16 bits.
    QTest::newRow("16 bytes") << QByteArray::fromHex("0c00 0300 a0860100 06000000 04000000")
                              << QStringList{"12", "3", "4", "100000", "6"};
    // Twelve bytes match neither layout, so the answer must be dropped whole. The bytes are
    // non-zero so that a wrongly accepted answer would show up as codes instead of empty texts.
    QTest::newRow("12 bytes") << QByteArray(12, '\1') << QStringList{"", "", "", "", ""};
}

void tst_kvt80model7responceanalyzer::codes()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, texts);
    CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
    const QList<COXTMessage *> messages = run(analyzer, CKernelTask::createGetCodesTask(), answer);
    QCOMPARE(QStringList({m_state->brigadeCode(), m_state->workCode(), m_state->fieldCode(),
                          m_state->clusterCode(), m_state->wellCode()}),
             texts);
    // A rejected answer announces no code, so the change is looked up only when a brigade code is
    // expected; change() would return null otherwise.
    if (!texts.first().isEmpty())
        QCOMPARE(change(messages, 19, 44)->value().toString(), QStringLiteral("12"));
}

// The time occupies four bytes, from byte 2 of a record header. Three of them must leave the
// device time invalid, and all four must give back T0 exactly and announce the change.
void tst_kvt80model7responceanalyzer::clockAnswer()
{
    CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
    QByteArray header(6, '\0');
    putTime(header, T0);
    run(analyzer, CKernelTask::createGetTimeTask(), header.mid(2, 3));
    QVERIFY(!m_state->deviceTime().isValid());
    CKVT80Model7ResponceAnalyzer second(m_device->objectGuid()); // one analyzer per kernel run
    const QList<COXTMessage *> messages = run(second, CKernelTask::createGetTimeTask(), header.mid(2));
    QCOMPARE(m_state->deviceTime(), T0);
    QVERIFY(change(messages, 19, 36));
}

void tst_kvt80model7responceanalyzer::summerTime()
{
    CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
    // Two bytes are the wrong length for this answer, so even non-zero content must not switch
    // summer time on; the single byte 02 below does.
    run(analyzer, CKernelTask::createGetSummerTimeTask(), QByteArray::fromHex("0101"));
    QVERIFY(!m_state->summerTime());
    CKVT80Model7ResponceAnalyzer second(m_device->objectGuid());
    const QList<COXTMessage *> messages = run(second, CKernelTask::createGetSummerTimeTask(), QByteArray::fromHex("02"));
    QVERIFY(m_state->summerTime());
    QVERIFY(change(messages, 19, 40));
}

// Repeats the known serial number with just the release raised by one. That must give exactly one
// change and also request a new first read of the archive.
void tst_kvt80model7responceanalyzer::serialReleaseSetsFirstRead()
{
    COXTKVT80SerialNumber *serial = m_state->serialNumber();
    // The default is true, so without this reset the last check would pass even if the analyzer
    // did nothing.
    m_archive->setFirstRead(false);
    QByteArray answer(8, '\0');
    putU16(answer, 0, serial->model());
    putU16(answer, 2, serial->number());
    putU16(answer, 4, serial->release() + 1);
    putU16(answer, 6, serial->serial());
    CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
    const QList<COXTMessage *> messages = run(analyzer, CKernelTask::createGetSerialNumberTask(), answer);
    QCOMPARE(changes(messages).size(), 1);
    QVERIFY(change(messages, 54, 28));
    QVERIFY(m_archive->firstRead());
}

void tst_kvt80model7responceanalyzer::currentValues()
{
    COXTChannelHolder *holder = m_state->channelHolder();
    auto *a = new COXTKVT80Model7Channel;
    a->setPoint(2);
    a->setIsDefinedValue(true);
    a->setValue(5);
    auto *b = new COXTKVT80Model7Channel;
    b->setPoint(2);
    holder->insertChannel(a);
    holder->insertChannel(b);
    holder->setChannelPosition(0, a->objectGuid());
    holder->setChannelPosition(1, b->objectGuid());
    QByteArray answer(4, '\0');
    // The raw value 0x7FFF means that there is no reading: the channel becomes undefined but keeps
    // its old value of 5. It must not turn into 327.67, which is what two decimal places would
    // make of it.
    putU16(answer, 0, 0x7FFF);
    // Raw values are signed and scaled by the channel's point: -1234 with point 2 gives -12.34.
    putU16(answer, 2, quint16(-1234));
    CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
    run(analyzer, CKernelTask::createGetAllCurrentValuesTask(), answer);
    QVERIFY(!a->isDefinedValue());
    QCOMPARE(a->value(), 5.0);
    QVERIFY(b->isDefinedValue());
    QVERIFY(qFuzzyCompare(b->value(), -12.34));
}

// Five channels with codes 1 to 5 meet an answer with three codes. The channels at positions 3 and
// 4 must go, while the first three keep their objects, as the guid comparison shows. The whole
// shrink is announced by a single message with code 13.
void tst_kvt80model7responceanalyzer::channelTableShrinks()
{
    COXTChannelHolder *holder = m_state->channelHolder();
    QList<QUuid> guids;
    for (int i = 0; i < 5; ++i) {
        auto *channel = new COXTKVT80Model7Channel;
        channel->setCode(quint32(i + 1));
        holder->insertChannel(channel);
        holder->setChannelPosition(i, channel->objectGuid());
        guids.append(channel->objectGuid());
    }
    CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
    const QList<COXTMessage *> messages =
        run(analyzer, CKernelTask::createGetChannelsDescriptionTask(), QByteArray::fromHex("0100 0200 0300"));
    QCOMPARE(holder->channels().size(), 3);
    QCOMPARE(holder->channelsPositions().keys(), QList<int>({0, 1, 2}));
    QCOMPARE(holder->channelsPositions().value(2), guids.at(2));
    int channelMessages = 0;
    for (COXTMessage *message : messages)
        channelMessages += message->code() == 13 ? 1 : 0;
    QCOMPARE(channelMessages, 1);
}

// An answer that repeats the known code, 07 00 for code 7, must cause neither a change nor a
// message with code 13, so an unchanged table produces no announcement.
void tst_kvt80model7responceanalyzer::channelTableUnchanged()
{
    COXTChannelHolder *holder = m_state->channelHolder();
    auto *channel = new COXTKVT80Model7Channel;
    channel->setCode(7);
    holder->insertChannel(channel);
    holder->setChannelPosition(0, channel->objectGuid());
    CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
    const QList<COXTMessage *> messages =
        run(analyzer, CKernelTask::createGetChannelsDescriptionTask(), QByteArray::fromHex("0700"));
    QVERIFY(changes(messages).isEmpty());
    for (COXTMessage *message : messages)
        QVERIFY(message->code() != 13);
}

void tst_kvt80model7responceanalyzer::limitsIgnoreExtraValues()
{
    COXTChannelHolder *holder = m_state->channelHolder();
    auto *channel = new COXTKVT80Model7Channel;
    holder->insertChannel(channel);
    holder->setChannelPosition(0, channel->objectGuid());
    CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
    // Three limits arrive for one channel. The first, ff ff, must be stored as 65535 and not as
    // -1; the values 2 and 3 have no channel and must be ignored without adding a change.
    const QList<COXTMessage *> messages =
        run(analyzer, CKernelTask::createGetChannelsLimitTask(), QByteArray::fromHex("ffff 0200 0300"));
    QCOMPARE(channel->limit(), 0xFFFF); // unsigned raw value
    QCOMPARE(changes(messages).size(), 1);
    QVERIFY(change(messages, 60, 64));
}

void tst_kvt80model7responceanalyzer::firstReadPlan_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QList<quint32>>("planned");
    QList<quint32> wrapped{5, 4, 3, 2, 1, 0};
    // Continues the plan below sector 0 at the end of the ring: 6 sectors from 5 down to 0 plus 94
    // from 999 down to 906 make 100, although the ring has 1000. The unsigned counter is fine here
    // because the loop stops far above zero.
    for (quint32 s = 999; s >= 906; --s)
        wrapped.append(s);
    QTest::newRow("wrapped") << 0x02 << wrapped;
    // Without the wrap flag the sectors above the current one hold nothing yet, so the plan ends
    // at sector 0.
    QTest::newRow("not wrapped") << 0x00 << QList<quint32>{5, 4, 3, 2, 1, 0};
}

void tst_kvt80model7responceanalyzer::firstReadPlan()
{
    QFETCH(int, flags);
    QFETCH(QList<quint32>, planned);
    CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
    const quint32 indexBefore = m_archive->currentArchiveIndex();
    const QList<COXTMessage *> messages =
        run(analyzer, CKernelTask::createGetArchiveStateTask(), archiveStateAnswer(512, 1000, 5, 40, quint8(flags)));
    QList<quint32> pending;
    for (int i = 0; i < m_archive->sectorDataRequestsCount(); ++i)
        pending.append(m_archive->sectorDataRequest(i)->sector);
    QCOMPARE(pending, planned);
    QVERIFY(!m_archive->firstRead());
    QCOMPARE(m_archive->currentArchiveIndex(), indexBefore + 1);
    QCOMPARE(m_archive->currentSector(), 5u);
    QCOMPARE(m_archive->sectorsCount(), 1000u);
    QCOMPARE(analyzer.followUpKernels().size(), 1);
    QCOMPARE(analyzer.followUpKernels().at(0).kind, ArchiveSectorRead);
    // The plan itself is not sent yet. The sector before the current one, 4 for current sector 5,
    // is read first; sendPlanGroups() shows that its answer sets the CRC and releases the plan.
    QCOMPARE(analyzer.followUpKernels().at(0).arguments, QList<QVariant>({4u, 0u, 512u}));
    QVERIFY(change(messages, 55, 52));
    QVERIFY(change(messages, 50, 36));
}

void tst_kvt80model7responceanalyzer::archiveStateWrongSize_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("47") << 47;
    QTest::newRow("49") << 49;
}

void tst_kvt80model7responceanalyzer::archiveStateWrongSize()
{
    QFETCH(int, size);
    QByteArray answer = archiveStateAnswer(512, 1000, 5, 40, 2);
    // At 47 bytes the flags byte is cut off, and at 49 there is one byte too many. Both must be
    // rejected by length alone, leaving the state untouched, so firstRead() stays true and no
    // kernel follows.
    answer.resize(size);
    CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
    const QList<COXTMessage *> messages = run(analyzer, CKernelTask::createGetArchiveStateTask(), answer);
    QVERIFY(changes(messages).isEmpty());
    QVERIFY(analyzer.followUpKernels().isEmpty());
    QVERIFY(m_archive->firstRead());
}

// The instrument has moved on from sector 998 to 3 and has passed the end of the ring. Sectors
// 998, 999, 0, 1, 2 and 3 have been written since, so they must leave the map of read sectors: 0
// to 997 and 999 become 4 to 997. The points hold inclusive ranges, first sector in x and last in
// y.
void tst_kvt80model7responceanalyzer::ringWrapRemovesSectors()
{
    prepareRing(1000, 998, 2);
    m_archive->setReadedSectorsMap({QPoint(0, 997), QPoint(999, 999)});
    m_archive->setCrcSector(997);
    const quint32 indexBefore = m_archive->currentArchiveIndex();
    CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
    run(analyzer, CKernelTask::createGetArchiveStateTask(), archiveStateAnswer(512, 1000, 3, 0, 2));
    QCOMPARE(m_archive->readedSectorsMap(), TKVT80ReadedSectors({QPoint(4, 997)}));
    QCOMPARE(m_archive->currentArchiveIndex(), indexBefore + 1);
    QCOMPARE(analyzer.followUpKernels().size(), 1);
    QCOMPARE(analyzer.followUpKernels().at(0).kind, ArchiveCrcRead);
    // Sector 997 was not overwritten, so its stored CRC can still prove that the ring is the same
    // one, and it is read again before anything else.
    QCOMPARE(analyzer.followUpKernels().at(0).arguments, QList<QVariant>({997u, 0u, 512u}));
}

// A stored CRC that no longer matches means that the sector's content changed, so nothing read
// earlier can be relied on. The map is emptied, the archive index moves on by one and a new plan
// covers sectors 5 to 0, six requests.
void tst_kvt80model7responceanalyzer::crcMismatchStartsNewPass()
{
    prepareRing(1000, 5, 0);
    m_archive->setReadedSectorsMap({QPoint(0, 4)});
    m_archive->setCrcSector(4);
    m_archive->setCrc(crc32(QByteArray("old")));
    const quint32 indexBefore = m_archive->currentArchiveIndex();
    CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
    run(analyzer, CKernelTask::createReadArchiveCrcTask(4u, 0u, 512u), QByteArray("new"));
    QVERIFY(m_archive->readedSectorsMap().isEmpty());
    QCOMPARE(m_archive->currentArchiveIndex(), indexBefore + 1);
    QCOMPARE(m_archive->sectorDataRequestsCount(), 6);
    QCOMPARE(analyzer.followUpKernels().at(0).kind, ArchiveSectorRead);

    // The same CRC on the previous sector sends the plan.
    CKVT80Model7ResponceAnalyzer again(m_device->objectGuid());
    // The first half left six requests queued. They are cleared so that the single request
    // expected below has to come from the matching CRC: sectors 0 to 4 count as read, which leaves
    // the current sector 5.
    m_archive->clearSectorDataRequests();
    m_archive->setCrc(crc32(QByteArray("new")));
    m_archive->setReadedSectorsMap({QPoint(0, 4)});
    run(again, CKernelTask::createReadArchiveCrcTask(4u, 0u, 512u), QByteArray("new"));
    QCOMPARE(again.followUpKernels().size(), 1);
    QCOMPARE(again.followUpKernels().at(0).kind, ArchiveBlocksRead);
    QCOMPARE(again.followUpKernels().at(0).arguments, QList<QVariant>({5u, 0u, 512u}));
}

void tst_kvt80model7responceanalyzer::sendPlanGroups_data()
{
    QTest::addColumn<int>("perTask");
    QTest::addColumn<bool>("trends");
    QTest::addColumn<QList<int>>("groupSizes");
    // The sizes count kernel arguments, and each request takes three: sector, offset and size.
    // Three requests thus give three kernels of 3 arguments, or one of 6 and one of 3 when two
    // requests share a task.
    QTest::newRow("default") << 1 << false << QList<int>{3, 3, 3};
    QTest::newRow("two per task") << 2 << false << QList<int>{6, 3};
    // Watched trends override the limit of two, so each request gets its own kernel.
    QTest::newRow("trends watched") << 2 << true << QList<int>{3, 3, 3};
}

void tst_kvt80model7responceanalyzer::sendPlanGroups()
{
    QFETCH(int, perTask);
    QFETCH(bool, trends);
    QFETCH(QList<int>, groupSizes);
    prepareRing(1000, 2, 0);
    m_state->setTrendsWatched(trends);
    for (quint32 s : {2u, 1u, 0u})
        m_archive->addSectorDataRequest(new SSectorDataRequest{s, 0, 512});
    CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
    analyzer.setMaxGetSectorDataRequestInOneTask(quint16(perTask));
    // Sector 1 precedes the current sector 2, so its content supplies the new reference CRC, and
    // its arrival sends the queued plan.
    run(analyzer, CKernelTask::createGetSectorTask(1u, 0u, 512u), QByteArray("sector one"));
    QList<int> sizes;
    for (const SFollowUpKernel &kernel : analyzer.followUpKernels()) {
        QCOMPARE(kernel.kind, ArchiveBlocksRead);
        sizes.append(kernel.arguments.size());
    }
    QCOMPARE(sizes, groupSizes);
    QCOMPARE(m_archive->sectorDataRequestsCount(), 0);
    QCOMPARE(m_archive->crcSector(), 1u);
    QCOMPARE(m_archive->crc(), crc32(QByteArray("sector one")));
}

// An empty answer gives no content for a CRC, so the search goes one sector further back. Before
// sector 0 comes the last sector, 999 in a ring of 1000.
void tst_kvt80model7responceanalyzer::emptySectorWalksBack()
{
    prepareRing(1000, 1, 0);
    CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
    run(analyzer, CKernelTask::createGetSectorTask(0u, 0u, 512u), QByteArray());
    QCOMPARE(analyzer.followUpKernels().size(), 1);
    QCOMPARE(analyzer.followUpKernels().at(0).kind, ArchiveSectorRead);
    QCOMPARE(analyzer.followUpKernels().at(0).arguments, QList<QVariant>({999u, 0u, 512u}));
}

void tst_kvt80model7responceanalyzer::blockDecodesAndMarksRead()
{
    prepareRing(1000, 9, 0x08); // format 2
    QByteArray plain;
    for (int i = 0; i < 30; ++i)
        plain += channelRecord(T0.addSecs(i), {quint16(i), 7}, {1, 2});
    const QByteArray packed = OXTSim::simLzCompress(plain);
    // Makes sure that the data really shrank, so that the test passes through the decompression.
    QVERIFY(packed.size() < plain.size());
    CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
    run(analyzer, CKernelTask::createReadArchiveBlockTask(4u, 0u, 512u), packed);
    QVERIFY(m_archive->isSectorReaded(4));
    QVERIFY(!m_archive->archiveSector(4)); // done with
    COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
    auto *data = objectCast<COXTKVT80ArchiveData>(store->pendingForDatabase().value(m_device->objectGuid()));
    auto *exportData = objectCast<COXTKVT80ArchiveData>(store->pendingForExport().value(m_device->objectGuid()));
    QVERIFY(data && exportData);
    QCOMPARE(data->getDayItem(T0.date())->streams().first()->blockCount(), 30);
    // The export copy may already have been handed over when it is checked, so either remaining
    // data or something stored satisfies this line.
    QVERIFY(exportData->dataSize() > 0 || !m_stored.isEmpty());
}

void tst_kvt80model7responceanalyzer::dueDataHandedOver_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("saved") << true;
    QTest::newRow("not saved") << false;
}

void tst_kvt80model7responceanalyzer::dueDataHandedOver()
{
    QFETCH(bool, save);
    // Removes the log of an earlier row; otherwise the text written by the "saved" row would also
    // be found in the "not saved" row.
    QFile::remove(CLogger::namedLogFilePath(QStringLiteral("12")));
    prepareRing(1000, 9, 0x04);
    // With a threshold of 1 a single record is enough to make the data due within this one answer.
    COXTKVT80PendingArchiveStorage::instance()->setDatabaseThreshold(1);
    CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
    analyzer.setSaveArchiveData(save);
    run(analyzer, CKernelTask::createReadArchiveBlockTask(4u, 0u, 512u), channelRecord(T0, {1}, {1}));
    QCOMPARE(m_stored.size(), save ? 1 : 0);
    QFile log(CLogger::namedLogFilePath(QStringLiteral("12")));
    // A log that cannot be opened counts as not logged, which is a proper result when saving is
    // off. The entry names the sector, 4, and the record's time to the minute.
    const bool logged = log.open(QIODevice::ReadOnly) && log.readAll().contains("AddInDB. Current: 4. Time: 17.05.24 13:45");
    QCOMPARE(logged, save);
}

// The instrument is still writing to its current sector, so a complete answer must not mark it as
// read. Its sector object stays, and its offset equals the bytes consumed, from where the next
// read goes on.
void tst_kvt80model7responceanalyzer::currentSectorIsNotMarked()
{
    prepareRing(1000, 9, 0x04); // format 1
    const QByteArray key = channelRecord(T0, {1}, {1});
    CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
    run(analyzer, CKernelTask::createReadArchiveBlockTask(9u, 0u, 512u), key);
    QVERIFY(!m_archive->isSectorReaded(9));
    QVERIFY(m_archive->archiveSector(9)); // kept to go on from
    QCOMPARE(int(m_archive->archiveSector(9)->currentOffset()), key.size());
}

// A sector that cannot be unpacked is tried three times. The first two failures leave it unread;
// the third marks it read, so that one bad sector cannot hold up the archive for ever, and
// announces the change. A new analyzer serves each read, so the number of failures has to be kept
// outside it.
void tst_kvt80model7responceanalyzer::failedFormat2SectorRetried()
{
    prepareRing(1000, 9, 0x08);
    const QByteArray broken = QByteArray::fromHex("0004 04 6162 0c05"); // reaches before the start
    for (int read = 1; read <= 3; ++read) {
        CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
        const QList<COXTMessage *> messages =
            run(analyzer, CKernelTask::createReadArchiveBlockTask(4u, 0u, 512u), broken);
        QCOMPARE(m_archive->isSectorReaded(4), read == 3);
        QCOMPARE(change(messages, 50, 36) != nullptr, read == 3);
    }
}

// Here the unpacking works, but ten zero bytes follow the last record, so the content ends early.
// It gets the same three attempts as a sector that fails to unpack.
void tst_kvt80model7responceanalyzer::truncatedFormat2SectorRetried()
{
    prepareRing(1000, 9, 0x08);
    QByteArray plain;
    for (int i = 0; i < 30; ++i)
        plain += channelRecord(T0.addSecs(i), {quint16(i), 7}, {1, 2});
    plain += QByteArray(10, '\0'); // the records end before the stated length
    const QByteArray packed = OXTSim::simLzCompress(plain);
    CKVT80Model7ResponceAnalyzer first(m_device->objectGuid());
    run(first, CKernelTask::createReadArchiveBlockTask(3u, 0u, 512u), packed);
    QVERIFY(!m_archive->isSectorReaded(3));
    for (int read = 2; read <= 3; ++read) {
        CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
        run(analyzer, CKernelTask::createReadArchiveBlockTask(3u, 0u, 512u), packed);
    }
    QVERIFY(m_archive->isSectorReaded(3));
}

void tst_kvt80model7responceanalyzer::emptyBlockMarksRead()
{
    prepareRing(1000, 9, 0x08);
    CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
    // An empty answer is not a failure: it marks the sector read at once, without the three
    // attempts given to broken data.
    run(analyzer, CKernelTask::createReadArchiveBlockTask(2u, 0u, 512u), QByteArray());
    QVERIFY(m_archive->isSectorReaded(2));
}

void tst_kvt80model7responceanalyzer::reloadResolvedInOneStep()
{
    prepareRing(1000, 300, 0x04);
    m_archive->setReadedSectorsMap({QPoint(0, 299)});
    TKVT80ArchiveDatesMap dates;
    // Ten sectors share a date, so 11 January, ten days after the first, covers sectors 100 to 109
    // and 12 January covers 110 to 119.
    for (quint16 s = 0; s <= 300; ++s)
        dates.insert(s, QDate(2024, 1, 1).addDays(s / 10));
    m_archive->setDatesMap(dates);
    m_archive->setDaysReloadList({qMakePair(QDate(2024, 1, 11), QDate(2024, 1, 12))});
    CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
    // The empty answer carries no date; it just starts the search. With all dates known, both ends
    // are found at once, the range leaves the reload list and no probe is needed.
    run(analyzer, CKernelTask::createReloadArchiveTask(0u, 0u, 512u), QByteArray());
    QVERIFY(analyzer.followUpKernels().isEmpty());
    QVERIFY(m_archive->daysReloadList().isEmpty());
    // Sector 99 is the last one older than the first date; 119 the last of the last date.
    QVERIFY(m_archive->isSectorReaded(98));
    QVERIFY(!m_archive->isSectorReaded(99));
    QVERIFY(!m_archive->isSectorReaded(119));
    QVERIFY(m_archive->isSectorReaded(120));
}

// Without known dates the search has to ask the instrument. It names one probe, sector 256, below
// the current sector 300, and a later answer for that sector fills the dates map.
void tst_kvt80model7responceanalyzer::reloadProbesUnknownDate()
{
    prepareRing(1000, 300, 0x04);
    m_archive->setDaysReloadList({qMakePair(QDate(2024, 1, 11), QDate(2024, 1, 12))});
    CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
    run(analyzer, CKernelTask::createReloadArchiveTask(0u, 0u, 512u), QByteArray());
    QCOMPARE(analyzer.followUpKernels().size(), 1);
    QCOMPARE(analyzer.followUpKernels().at(0).kind, ArchiveReload);
    QCOMPARE(analyzer.followUpKernels().at(0).arguments, QList<QVariant>({256u, 0u, 512u}));
    // The probe's answer stores the date of its first key record.
    CKVT80Model7ResponceAnalyzer next(m_device->objectGuid());
    run(next, CKernelTask::createReloadArchiveTask(256u, 0u, 512u), channelRecord(T0, {1}, {1}));
    QCOMPARE(m_archive->datesMap().value(256), T0.date());
}

// The lower end of the search walks back past sector 0 onto the ring's last
// sectors, whatever the ring's size.
void tst_kvt80model7responceanalyzer::reloadWrapsAtRingSize_data()
{
    QTest::addColumn<quint32>("sectors");
    QTest::addColumn<uint>("probed");
    // Going back 128 sectors from sector 0 lands on 1000 - 128 = 872. The other rows follow the
    // same rule: 4096 - 128 = 3968 and 16384 - 128 = 16256.
    QTest::newRow("1000 sectors") << 1000u << 872u;
    QTest::newRow("4096 sectors") << 4096u << 3968u;
    QTest::newRow("16384 sectors") << 16384u << 16256u;
}

void tst_kvt80model7responceanalyzer::reloadWrapsAtRingSize()
{
    QFETCH(quint32, sectors);
    QFETCH(uint, probed);
    prepareRing(sectors, 5, 0x06);
    TKVT80ArchiveDatesMap dates;
    // Sector 0 dates from 20 January, later than the wanted 11 January, so the start of the range
    // must lie further back, past the wrap.
    dates.insert(0, QDate(2024, 1, 20));
    m_archive->setDatesMap(dates);
    m_archive->setDaysReloadList({qMakePair(QDate(2024, 1, 11), QDate(2024, 1, 12))});
    CKVT80Model7ResponceAnalyzer analyzer(m_device->objectGuid());
    run(analyzer, CKernelTask::createReloadArchiveTask(0u, 0u, 512u), QByteArray());
    QCOMPARE(analyzer.followUpKernels().size(), 1);
    QCOMPARE(analyzer.followUpKernels().at(0).kind, ArchiveReload);
    QCOMPARE(analyzer.followUpKernels().at(0).arguments, QList<QVariant>({probed, 0u, 512u}));
    // The range stays listed until its ends are known, so that the probe's answer can continue the
    // search.
    QCOMPARE(m_archive->daysReloadList().size(), 1);
}

// Runs with a QCoreApplication and so needs no display. The moc output is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_kvt80model7responceanalyzer)
#include "tst_kvt80model7responceanalyzer.moc"
