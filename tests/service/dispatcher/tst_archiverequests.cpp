/*
 * Drives the service's archive requests end to end: three logged-in clients send messages over
 * loopback, and the tests check the answers, the notices to other sessions, the database rows and
 * the log lines. A day's data can sit in the database (storeDays), in the storage of days still
 * waiting for it (putPending), or in both, and many cases turn on which. The world is set up once,
 * in initTestCase. Between tests and data rows cleanup empties the message lists and the pending
 * storage but leaves the database, so a test has to allow for days stored earlier.
 */
#include "eventwait.h"
#include <QDir>
#include <QFile>
#include <QReadLocker>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QWriteLocker>
#include <QtTest>

#include "hangbound.h"
#include "dbfixtures.h"
#include "dispatcher/serverdispatcher.h"
#include "loopbackdispatcher.h"
#include "archive/pendingarchivestorage.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/accountoperations.h"
#include "model/archivestateholder.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/logger.h"
#include "model/mediainfo.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "model/serversettings.h"
#include "platform/folders.h"
#include "platform/mediafolders.h"

using namespace OXTCore;
using namespace OXTTest;
using OXTServer::CServerDispatcher;

namespace {

// How long a test waits before it takes a message as not sent. A longer pause slows those checks;
// a shorter one could overlook a late message.
constexpr int kQuietMs = 200;

// Builds a serial number of four 16-bit words. The fixed bytes give 0001, 0002, 0003 and the high
// half of the last word, so 4 makes 0001000200030004, the text found in log lines and media
// folders. Just the low byte of lastWord is used, so keep it below 256.
COXTDevice *makeDevice(const QUuid &subdivision, quint16 lastWord)
{
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(subdivision);
    COXTKVT80DeviceState *state = COXTKVT80DeviceState::createDefault();
    state->serialNumber()->fromByteArray(QByteArray::fromHex("00010002000300") + QByteArray(1, char(lastWord)));
    device->setDeviceState(state);
    return device;
}

// Days count from 1 June 2024: offset 2 is 2024-06-03 and offset 30 is 2024-07-01. Dates written
// out as text in the tests rely on this base.
QDate dayOf(int offset)
{
    return QDate(2024, 6, 1).addDays(offset);
}

// Undoes qCompress, the form in which the database keeps its blobs, so that readBack gets the bare
// stream.
QByteArray plainOf(const QByteArray &compressed)
{
    return qUncompress(compressed);
}

// The brigade varies and the other codes are fixed. Work is 3 throughout, which changeCodes uses
// to see that a change of brigade leaves it alone.
SKVT80BlockCodes blockCodes(const QByteArray &brigade)
{
    return {brigade, "3", "45", "6", "789"};
}

COXTKVT80Model7ArchiveCommonDataBlock *model7Block(quint64 index, const QByteArray &brigade)
{
    auto *block = new COXTKVT80Model7ArchiveCommonDataBlock;
    block->setIndex(index);
    block->setTime(QTime(1, 0));
    block->setEvents(3);
    block->setCodes(blockCodes(brigade));
    SKVT80Model7ChannelValue value;
    value.channelId = 0;
    value.raw = 1234;
    value.mode = 2;
    block->setValues({value});
    return block;
}

// Type 3 blocks of brigades 12 and 13, a type 1 block of brigade 12 and a type 4 block.
COXTKVT80ArchiveDataDayItem *mixedDay(const QDate &date)
{
    // The helper's blocks come with brigade 12, as the expected results show. This one is moved to
    // 13 to be the block that a change from 12 must not touch.
    COXTKVT80Model14ArchiveParametersDataBlock *other = parametersBlock(blockIndex(1, 20), 2000, {{0, 0x320}});
    other->setCodes(blockCodes("13"));
    COXTKVT80ArchiveDataDayItem *d =
        day({channelInfo(0, "Pressure")},
            {stream(1, {parametersBlock(blockIndex(1, 10), 1000, {{0, 0x320}}), other, model7Block(blockIndex(1, 30), "12"),
                        eventBlock(blockIndex(1, 40), 4000, 7, {1, 2})})});
    d->setDate(date);
    // The day's list of codes is kept apart from the codes in the blocks: it names brigade 12
    // alone, though one block is of 13.
    d->addArchiveDataCodesInfo(codesInfo("12"));
    return d;
}

// Flattens a day into index and brigade, so that one comparison covers both which blocks exist and
// what they hold. The streams share one map, so an index must be unique within the day. Blocks of
// neither cast type are entered as "event", so that losing one is noticed as well.
QMap<quint64, QByteArray> brigadesByIndex(const COXTKVT80ArchiveDataDayItem *d)
{
    QMap<quint64, QByteArray> brigades;
    for (const COXTKVT80ArchiveDataStream *s : d->streams()) {
        for (const COXTKVT80BaseArchiveDataBlock *block : s->blocks()) {
            if (auto *p = objectCast<COXTKVT80Model14ArchiveParametersDataBlock>(block))
                brigades.insert(block->index(), p->codes().brigade);
            else if (auto *c = objectCast<COXTKVT80Model7ArchiveCommonDataBlock>(block))
                brigades.insert(block->index(), c->codes().brigade);
            else
                brigades.insert(block->index(), "event");
        }
    }
    return brigades;
}

QStringList logLines(int kind)
{
    QFile file(CLogger::logFilePath(kind));
    // A log that cannot be opened counts as one without lines, so callers can start polling before
    // the service has written anything.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// Whatever comes before the tail on its line is ignored. A line from an earlier run matches too,
// so a tail is best made specific, for example by an identifier created in this run.
bool logHasLineEndingWith(int kind, const QString &tail)
{
    for (const QString &line : logLines(kind)) {
        if (line.endsWith(tail))
            return true;
    }
    return false;
}

// Log files outlive a run: tests count what their own request added.
int logCount(int kind, const QString &text)
{
    // The lines are joined again so that a text with a line break in it, such as the two-line
    // entry in changeCodesLogLine, can be found.
    return logLines(kind).join(QLatin1Char('\n')).count(text);
}

} // namespace

class tst_ArchiveRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void codesAnswerCompletesStoredDaysWithPendingOnes();
    void codesAnswerKeepsToTheAccountsDevices();
    void channelsAnswer_data();
    void channelsAnswer();
    void mediaFilesOfTheRequestedDays_data();
    void mediaFilesOfTheRequestedDays();
    void exportAndEventSearchAnswers();
    void channelsOfAnUnknownDeviceAreNotAnswered();
    void deleteDay_data();
    void deleteDay();
    void deleteBrigadeIsAnnounced();
    void dayNoticesStayInScope_data();
    void dayNoticesStayInScope();
    void brigadeNoticesStayInScope_data();
    void brigadeNoticesStayInScope();
    void changeCodes_data();
    void changeCodes();
    void changeCodesLogLine();
    void changeCodesOfADayWaitingForTheStore_data();
    void changeCodesOfADayWaitingForTheStore();
    void journalLines_data();
    void journalLines();
    void blankSettingListsTheUploadFolder_data();
    void blankSettingListsTheUploadFolder();

private:
    void storeDays(const QUuid &device, const QList<COXTKVT80ArchiveDataDayItem *> &days);
    void putPending(const QUuid &device, const QList<COXTKVT80ArchiveDataDayItem *> &days);
    QByteArray storedChannels(const QUuid &device, const QDate &date, int *version = nullptr) const;
    // The day's row of T_CHANNEL or T_CODE; empty when there is none.
    QByteArray storedBlob(const QString &table, const QUuid &device, const QDate &date, int *version = nullptr) const;
    int deviceRow(const QUuid &device) const;

    // Holds the data folder and the database of this run and is removed together with the test
    // object.
    QTemporaryDir m_dir;
    CServerDispatcher *m_dispatcher = nullptr;
    // Tied to no subdivision, so it sees both devices; it may browse and delete.
    CClientConversation *m_archivist = nullptr;
    // Tied to North, with the right to browse but not to delete. It mostly serves as the onlooker
    // that hears of others' deletions.
    CClientConversation *m_north = nullptr;
    // Tied to South and allowed to delete, which makes it the sender with a limited reach in the
    // brigade tests.
    CClientConversation *m_south = nullptr;
    QUuid m_northGuid;
    // North's device. Its serial number ends in 4 and its instrument reports brigade 72.
    QUuid m_deviceA;
    // South's device, with a serial number ending in 5.
    QUuid m_deviceB;
};

void tst_ArchiveRequests::initTestCase()
{
    // Set before the first singleton is touched, so that whatever reads it on creation already
    // sees the temporary folder.
    qputenv("OXT_DATA_DIR", m_dir.path().toUtf8());
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    data->setSystem(COXTSystem::createDefault());
    data->setArchiveStateHolder(new COXTArchiveStateHolder);
    useDbFolder(m_dir.filePath(QStringLiteral("DB")));
    COXTStuffHolder *stuff = data->system()->stuffHolder();
    COXTSubdivision *north = stuff->subdivisions().first();
    north->setName(QStringLiteral("North"));
    m_northGuid = north->objectGuid();
    auto *south = new COXTSubdivision;
    south->setName(QStringLiteral("South"));
    stuff->insertSubdivision(south);
    // Each subdivision's brigade has a code of its own; North's instrument
    // reports a third one now.
    auto *northBrigade = new COXTBrigade;
    northBrigade->setCode(QStringLiteral("71"));
    north->insertBrigade(northBrigade);
    auto *southBrigade = new COXTBrigade;
    southBrigade->setCode(QStringLiteral("81"));
    south->insertBrigade(southBrigade);
    COXTDevice *a = makeDevice(m_northGuid, 4);
    COXTDevice *b = makeDevice(south->objectGuid(), 5);
    objectCast<COXTKVT80DeviceState>(a->deviceState())->setBrigadeCode(QStringLiteral("72"));
    m_deviceA = a->objectGuid();
    m_deviceB = b->objectGuid();
    data->system()->deviceHolder()->insertDevice(a);
    data->system()->deviceHolder()->insertDevice(b);
    auto *accounts = new COXTAccountHolder;
    accounts->insertUserDefinedAccount(
        makeRightsAccount(QStringLiteral("archivist"), {OperationBrowseArchive, OperationDeleteData}));
    accounts->insertUserDefinedAccount(makeRightsAccount(QStringLiteral("north"), {OperationBrowseArchive}, m_northGuid));
    accounts->insertUserDefinedAccount(makeRightsAccount(QStringLiteral("south"),
                                                         {OperationBrowseArchive, OperationDeleteData},
                                                         south->objectGuid()));
    data->setAccountHolder(accounts);

    CDBManager *db = CDBManager::instance();
    // Uses the identifier of the system, which therefore has to be in place by now. The wait makes
    // sure the database is ready before a client can ask for anything.
    db->slotCreateDBAndAddProject(data->system()->objectGuid(), QStringLiteral("Project"));
    QVERIFY(waitIdle(db));

    m_dispatcher = new CServerDispatcher;
    const quint16 port = startOnLoopback(m_dispatcher);
    // The clients need this port to connect; without one there is no point in going on.
    QVERIFY(port != 0);
    m_archivist = new CClientConversation(port);
    // The password of these test accounts is the account name.
    QVERIFY(loginAndWait(m_archivist, QStringLiteral("archivist"), QStringLiteral("archivist")));
    m_north = new CClientConversation(port);
    QVERIFY(loginAndWait(m_north, QStringLiteral("north"), QStringLiteral("north")));
    m_south = new CClientConversation(port);
    QVERIFY(loginAndWait(m_south, QStringLiteral("south"), QStringLiteral("south")));
}

void tst_ArchiveRequests::cleanupTestCase()
{
    // The clients go before the dispatcher they are connected to. The pending storage goes last,
    // because the dispatcher reads and changes it while it serves requests.
    delete m_archivist;
    delete m_north;
    delete m_south;
    stopDispatcher(m_dispatcher);
    COXTKVT80PendingArchiveStorage::destroyInstance();
}

void tst_ArchiveRequests::cleanup()
{
    // Writes still under way belong to the test that just ended. Letting them finish first keeps
    // them, and notices they may cause, out of the next test.
    QVERIFY(waitIdle(CDBManager::instance()));
    m_archivist->clear();
    m_north->clear();
    m_south->clear();
    // The map is shared with the service, so it is emptied under the write lock. It holds bare
    // pointers: the archives have to be deleted before the entries are cleared.
    QWriteLocker locker(COXTKVT80PendingArchiveStorage::lockIfAlive());
    auto &pending = COXTKVT80PendingArchiveStorage::instance()->pendingForDatabase();
    qDeleteAll(pending);
    pending.clear();
}

void tst_ArchiveRequests::storeDays(const QUuid &device, const QList<COXTKVT80ArchiveDataDayItem *> &days)
{
    // The wait lets a caller read the rows back, or request the days, as soon as this returns.
    CDBManager::instance()->addArchiveData(archiveOf(device, days));
    QVERIFY(waitIdle(CDBManager::instance()));
}

void tst_ArchiveRequests::putPending(const QUuid &device, const QList<COXTKVT80ArchiveDataDayItem *> &days)
{
    QWriteLocker locker(COXTKVT80PendingArchiveStorage::lockIfAlive());
    // There is one entry for a device, and insert replaces the pointer without deleting the old
    // archive. Pass all days of a device in one call.
    COXTKVT80PendingArchiveStorage::instance()->pendingForDatabase().insert(device, archiveOf(device, days));
}

int tst_ArchiveRequests::deviceRow(const QUuid &device) const
{
    // Archive rows refer to a device by the number of its T_DEVICE row, not by its identifier. The
    // result is -1 when the device has no row yet.
    CDbFile file(CDBManager::instance()->databasePath());
    const auto rows = file.rows(QStringLiteral("SELECT F_ID FROM T_DEVICE WHERE F_GUID = ?"), {device.toString()});
    return rows.isEmpty() ? -1 : rows.first().first().toInt();
}

QByteArray tst_ArchiveRequests::storedChannels(const QUuid &device, const QDate &date, int *version) const
{
    return storedBlob(QStringLiteral("T_CHANNEL"), device, date, version);
}

QByteArray tst_ArchiveRequests::storedBlob(const QString &table, const QUuid &device, const QDate &date,
                                           int *version) const
{
    CDbFile file(CDBManager::instance()->databasePath());
    // SQL parameters can carry values but not table names, so the table is joined into the text.
    // Pass fixed names only.
    const auto rows = file.rows(QStringLiteral("SELECT F_DATA, F_VER FROM ") + table
                                    + QStringLiteral(" WHERE F_ID_DEVICE = ? AND F_DATE = ?"),
                                {deviceRow(device), date.toString(QStringLiteral("yyyy-MM-dd"))});
    if (rows.isEmpty())
        return QByteArray();
    // When no row is found version keeps its old value. A caller that sets it to -1 beforehand can
    // tell a missing row from a stored version.
    if (version)
        *version = rows.first().at(1).toInt();
    return rows.first().at(0).toByteArray();
}

void tst_ArchiveRequests::codesAnswerCompletesStoredDaysWithPendingOnes()
{
    // The same day is stored with brigade 12 and pending with 14, so its answer has to be a merge.
    // The pending dayOf(9) lies outside the requested range and must not appear.
    storeDays(m_deviceA, {eventDay(dayOf(0), {1}, "12")});
    putPending(m_deviceA, {eventDay(dayOf(0), {2}, "14"), eventDay(dayOf(1), {3}), eventDay(dayOf(9), {3})});
    m_archivist->send(createGetArchiveCodesMessage(7, dayOf(0), dayOf(1)));
    QVERIFY(m_archivist->waitFor(30));
    const COXTMessage *answer = m_archivist->first(30);
    QCOMPARE(answer->operation(), 1);
    // The request's number comes back as the first parameter, which lets a client match answer and
    // request.
    QCOMPARE(answer->parameter<uint>(0), 7u);
    const COXTDBKVT80ArchiveCodesInfo *a = nullptr;
    for (COXTObject *object : answer->objects()) {
        auto *info = objectCast<COXTDBKVT80ArchiveCodesInfo>(object);
        QVERIFY(info);
        // The archivist sees other devices too, so the entry of device A has to be picked out by
        // its identifier.
        a = info->deviceGuid() == m_deviceA ? info : a;
    }
    QVERIFY(a);
    QCOMPARE(a->getDates(), (QList<QDate>{dayOf(0), dayOf(1)}));
    COXTKVT80ArchiveDataDayItem merged;
    merged.setCodesData(1, a->getDateItem(dayOf(0))->getData(), true);
    // One entry is the stored 12, the other the pending 14. A single one would mean that one
    // source had replaced the other.
    QCOMPARE(merged.codesInfos().size(), 2);
}

void tst_ArchiveRequests::codesAnswerKeepsToTheAccountsDevices()
{
    storeDays(m_deviceB, {eventDay(dayOf(0), {1})});
    putPending(m_deviceB, {eventDay(dayOf(1), {1})});
    // No date range narrows the request, and neither the stored nor the pending day of South's
    // device may reach North's account.
    m_north->send(createGetArchiveCodesMessage(8, QDate(), QDate()));
    QVERIFY(m_north->waitFor(30));
    for (COXTObject *object : m_north->first(30)->objects())
        QVERIFY(objectCast<COXTDBKVT80ArchiveCodesInfo>(object)->deviceGuid() != m_deviceB);
}

void tst_ArchiveRequests::channelsAnswer_data()
{
    QTest::addColumn<QStringList>("dates");
    QTest::addColumn<QList<QDate>>("answered");
    QTest::newRow("listed stored day, pending day not listed") << QStringList{"2024-06-03"}
                                                                << QList<QDate>{dayOf(2)};
    QTest::newRow("listed pending day") << QStringList{"2024-06-03", "2024-06-04"}
                                        << QList<QDate>{dayOf(2), dayOf(3)};
    QTest::newRow("no dates: every stored and pending day")
        << QStringList() << QList<QDate>{dayOf(0), dayOf(2), dayOf(3)};
}

void tst_ArchiveRequests::channelsAnswer()
{
    QFETCH(QStringList, dates);
    QFETCH(QList<QDate>, answered);
    // Each row gets a new device. Days stored by an earlier row stay in the database and would
    // otherwise turn up in later answers.
    const QUuid device = QUuid::createUuid();
    {
        // The dispatcher uses the same data, hence the write lock. The block ends it before the
        // store and the request have to run.
        QWriteLocker locker(CServerSharedDataStorage::lock());
        COXTDevice *d = makeDevice(m_northGuid, 6);
        d->setObjectGuid(device);
        CServerSharedDataStorage::instance()->system()->deviceHolder()->insertDevice(d);
    }
    storeDays(device, {eventDay(dayOf(0), {1}), eventDay(dayOf(2), {1})});
    // Day 0 is now stored only, day 3 pending only, and day 2 is in both places with different
    // events.
    putPending(device, {eventDay(dayOf(2), {2}), eventDay(dayOf(3), {5})});
    m_archivist->send(createGetArchiveChannelsMessage(11, device, dates));
    QVERIFY(m_archivist->waitFor(32));
    const COXTMessage *answer = m_archivist->first(32);
    QCOMPARE(answer->parameter<uint>(0), 11u);
    // Two lists of channel days and one of media files. The first two are of the same type, so the
    // position tells them apart.
    QCOMPARE(answer->objectCount(), 3);
    auto *first = objectCast<COXTDBKVT80ArchiveChannelsInfo>(answer->object(0));
    auto *second = objectCast<COXTDBKVT80ArchiveChannelsInfo>(answer->object(1));
    QVERIFY(first && second);
    QVERIFY(objectCast<COXTMediaInfo>(answer->object(2)));
    QCOMPARE(first->getDates(), answered);
    QCOMPARE(second->getDates(), answered);
    // The stored day 2 holds the pending blocks as well.
    if (answered.contains(dayOf(2))) {
        QScopedPointer<COXTKVT80ArchiveDataDayItem> d(readBack(plainOf(first->getDateItem(dayOf(2))->getData())));
        int blocks = 0;
        for (const COXTKVT80ArchiveDataStream *s : d->streams())
            blocks += s->blockCount();
        // One event block from the store and one from the pending copy make two; a count of one
        // would mean that the copies were not merged.
        QCOMPARE(blocks, 2);
    }
}

// A file from 23:30 to 00:30 is listed under every day it covers, once for
// each requested day it covers; a file of one evening only under its day.
void tst_ArchiveRequests::mediaFilesOfTheRequestedDays_data()
{
    QTest::addColumn<QStringList>("dates");
    QTest::addColumn<int>("spanningFirstDay");
    QTest::addColumn<int>("spanningSecondDay");
    QTest::addColumn<int>("evening");
    // Each of the two requested days finds the spanning file and lists it under both days it
    // covers, hence 2 and 2. The evening file is found once, through its own day.
    QTest::newRow("both days") << QStringList{"2024-06-11", "2024-06-12"} << 2 << 2 << 1;
    QTest::newRow("first day") << QStringList{"2024-06-11"} << 1 << 1 << 1;
    // The spanning file starts before the requested day but reaches half an hour into it. That is
    // enough to list it, and it appears under the day of its start as well.
    QTest::newRow("second day") << QStringList{"2024-06-12"} << 1 << 1 << 0;
    QTest::newRow("no day") << QStringList{} << 0 << 0 << 0;
}

void tst_ArchiveRequests::mediaFilesOfTheRequestedDays()
{
    QFETCH(QStringList, dates);
    QFETCH(int, spanningFirstDay);
    QFETCH(int, spanningSecondDay);
    QFETCH(int, evening);
    // The last two folders are the serial number of device A and the camera number 2; the answer
    // is expected to give both back.
    const QString cameraFolder = OXTPlatform::joinPath(CServerSharedDataStorage::instance()->serverSettings()->mediaArchiveFolderPath(),
                                                       QStringLiteral("MediaArchive/0001000200030004/2"));
    QVERIFY(QDir().mkpath(cameraFolder));
    // The name carries the start and the length in seconds: 23:30 plus 3600 s ends at 00:30 the
    // next day. The files stay empty, so nothing can be learned from their content.
    const QString spanning = QStringLiteral("2024-06-11T23.30.00_a_b_c_d_3600.mp4");
    const QString eveningFile = QStringLiteral("2024-06-11T20.00.00_a_b_c_d_60.mp4");
    for (const QString &name : {spanning, eveningFile, QStringLiteral("notes.txt")}) {
        QFile file(cameraFolder + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    m_archivist->send(createGetArchiveChannelsMessage(16, m_deviceA, dates));
    QVERIFY(m_archivist->waitFor(32));
    auto *media = objectCast<COXTMediaInfo>(m_archivist->first(32)->object(2));
    QVERIFY(media);
    QCOMPARE(media->deviceGuid(), m_deviceA);
    QMap<QDate, QStringList> listed;
    for (COXTMediaInfoDateItem *item : media->dateItems()) {
        for (COXTMediaInfoItem *file : item->items()) {
            QCOMPARE(int(file->cameraNumber()), 2);
            listed[item->date()].append(file->filename());
        }
    }
    QCOMPARE(listed.value(dayOf(10)).count(spanning), spanningFirstDay);
    QCOMPARE(listed.value(dayOf(11)).count(spanning), spanningSecondDay);
    QCOMPARE(listed.value(dayOf(10)).count(eveningFile), evening);
    QCOMPARE(listed.value(dayOf(11)).count(eveningFile), 0);
    // The sum rules out anything else in the listing, notes.txt above all. For the row with both
    // days it is 2 + 2 + 1 = 5.
    QCOMPARE(listed.value(dayOf(10)).size() + listed.value(dayOf(11)).size(),
             spanningFirstDay + spanningSecondDay + evening);
    QVERIFY(listed.keys().size() <= 2);
}

void tst_ArchiveRequests::exportAndEventSearchAnswers()
{
    storeDays(m_deviceA, {eventDay(dayOf(20), {1})});
    putPending(m_deviceA, {eventDay(dayOf(21), {1})});
    // 2024-06-22 is dayOf(21), which is pending only: the export has to find it although no row
    // was stored for it.
    m_archivist->send(createGetArchiveChannelsForExportMessage(12, m_deviceA, {QStringLiteral("2024-06-22")}));
    m_archivist->send(createGetArchiveChannelsForSelectEventsMessage(13, m_deviceA, dayOf(20), dayOf(21)));
    // Both requests are sent before either answer is awaited. Waiting by message code makes the
    // order of the answers irrelevant.
    QVERIFY(m_archivist->waitFor(55));
    QVERIFY(m_archivist->waitFor(60));
    const COXTMessage *forExport = m_archivist->first(55);
    QCOMPARE(forExport->parameter<uint>(0), 12u);
    // A single object, against three for a plain channels request: no second list and no media
    // files.
    QCOMPARE(forExport->objectCount(), 1);
    QCOMPARE(objectCast<COXTDBKVT80ArchiveChannelsInfo>(forExport->object(0))->getDates(), QList<QDate>{dayOf(21)});
    const COXTMessage *events = m_archivist->first(60);
    QCOMPARE(events->parameter<uint>(0), 13u);
    QCOMPARE(events->objectCount(), 1);
    // The search takes a range instead of a list of days, and joins the stored day 20 with the
    // pending day 21.
    QCOMPARE(objectCast<COXTDBKVT80ArchiveChannelsInfo>(events->object(0))->getDates(),
             (QList<QDate>{dayOf(20), dayOf(21)}));
}

void tst_ArchiveRequests::channelsOfAnUnknownDeviceAreNotAnswered()
{
    // A random identifier belongs to no device. The service is expected to stay silent, not to
    // send an empty answer.
    m_archivist->send(createGetArchiveChannelsMessage(14, QUuid::createUuid(), {}));
    // A device of another subdivision is out of the account's reach.
    m_north->send(createGetArchiveChannelsMessage(15, m_deviceB, {}));
    // Silence cannot be waited for, so both counts are read after a fixed pause.
    QTest::qWait(kQuietMs);
    QCOMPARE(m_archivist->countOf(32), 0);
    QCOMPARE(m_north->countOf(32), 0);
}

void tst_ArchiveRequests::deleteDay_data()
{
    QTest::addColumn<bool>("pending");
    QTest::addColumn<int>("notices");
    // Message 48 is passed on in both rows; the additional 0x200030 comes just when a pending copy
    // of the day was dropped.
    QTest::newRow("day still pending") << true << 1;
    QTest::newRow("nothing pending") << false << 0;
}

void tst_ArchiveRequests::deleteDay()
{
    QFETCH(bool, pending);
    QFETCH(int, notices);
    // Both rows store the day anew, since the row before has deleted it.
    storeDays(m_deviceA, {eventDay(dayOf(30), {1})});
    // The pending archive holds a second day, to show that deleting one day leaves its neighbour
    // alone.
    if (pending)
        putPending(m_deviceA, {eventDay(dayOf(30), {2}), eventDay(dayOf(31), {2})});
    QVERIFY(!storedChannels(m_deviceA, dayOf(30)).isEmpty());
    m_archivist->send(createDeleteDayDataMessage(m_deviceA, dayOf(30)));
    // Watched on North's session, which sees device A but did not send the request. The pause
    // after it leaves time for a surplus notice to arrive before the counts are read.
    QVERIFY(m_north->waitFor(48));
    QTest::qWait(kQuietMs);
    // 0x30 is 48, so the two types share their low byte, yet they are different messages and are
    // counted apart.
    QCOMPARE(m_north->countOf(0x200030), notices);
    QCOMPARE(m_north->countOf(48), 1);
    if (notices) {
        const COXTMessage *notice = m_north->first(0x200030);
        QCOMPARE(notice->operation(), 26);
        QCOMPARE(notice->parameter<QUuid>(0), m_deviceA);
        QCOMPARE(notice->parameter<QDate>(1), dayOf(30));
    }
    // The notice can arrive before the row is gone, so the lookup waits until the database is
    // idle.
    QVERIFY(waitIdle(CDBManager::instance()));
    QVERIFY(storedChannels(m_deviceA, dayOf(30)).isEmpty());
    QReadLocker locker(COXTKVT80PendingArchiveStorage::lockIfAlive());
    // Null when nothing is pending, because cleanup has emptied the map. That is why data is used
    // below under the check of pending alone.
    auto *data = objectCast<COXTKVT80ArchiveData>(
        COXTKVT80PendingArchiveStorage::instance()->pendingForDatabase().value(m_deviceA));
    if (pending) {
        QVERIFY(!data->getDayItem(dayOf(30)));
        QVERIFY(data->getDayItem(dayOf(31)));
    }
    // 2024-07-01 is dayOf(30). The identifier of device A ties the line to this run.
    QVERIFY(logHasLineEndingWith(CLogger::Main, QStringLiteral("Delete Data. Date:2024-07-01. DeviceGuid: ")
                                                    + m_deviceA.toString()));
}

void tst_ArchiveRequests::deleteBrigadeIsAnnounced()
{
    // The code of North's own brigade, so North's session is among those that must be told.
    const QString brigade = QStringLiteral("71");
    m_archivist->send(createDeleteBrigadeDataMessage(brigade));
    QVERIFY(m_north->waitFor(0x200031));
    QVERIFY(m_north->waitFor(49));
    QCOMPARE(m_north->first(0x200031)->operation(), 26);
    QCOMPARE(m_north->first(0x200031)->parameter<QString>(0), brigade);
    QVERIFY(logHasLineEndingWith(CLogger::Main, QStringLiteral("Delete Brigade:") + brigade));
}

void tst_ArchiveRequests::dayNoticesStayInScope_data()
{
    QTest::addColumn<bool>("ofSouth");
    QTest::newRow("a day of South's device") << true;
    QTest::newRow("a day of North's device") << false;
}

// A day still pending, so that both notices go: the echo of the request and
// the service's own; each only to the sessions that see the device.
void tst_ArchiveRequests::dayNoticesStayInScope()
{
    QFETCH(bool, ofSouth);
    const QUuid device = ofSouth ? m_deviceB : m_deviceA;
    CClientConversation *sees = ofSouth ? m_south : m_north;
    CClientConversation *seesNot = ofSouth ? m_north : m_south;
    putPending(device, {eventDay(dayOf(50), {2})});
    m_archivist->send(createDeleteDayDataMessage(device, dayOf(50)));
    // The archivist sent the request and still gets both messages; the sender is not left out.
    for (CClientConversation *session : {m_archivist, sees}) {
        QVERIFY(session->waitFor(48));
        QVERIFY(session->waitFor(0x200030));
    }
    QTest::qWait(kQuietMs);
    // The two counts are added, so a single stray message of either type is enough to fail.
    QCOMPARE(seesNot->countOf(48) + seesNot->countOf(0x200030), 0);
}

void tst_ArchiveRequests::brigadeNoticesStayInScope_data()
{
    QTest::addColumn<bool>("fromSouth");
    QTest::addColumn<QString>("brigade");
    // A day of that brigade on North's or South's device ("" for none),
    // stored or waiting for the store, and deleted by the sender (its
    // plain 48, as the managers send) before the brigade.
    QTest::addColumn<QString>("dayOn");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("deletedFirst");
    QTest::addColumn<bool>("archivistHears");
    QTest::addColumn<bool>("northHears");
    QTest::addColumn<bool>("southHears");
    QTest::newRow("South's brigade's code") << false << "81" << "" << false << false << true << false << true;
    // No brigade is listed under 82, so the stored days alone can show that South is concerned.
    QTest::newRow("only the stored days of South's device hold it")
        << false << "82" << "south" << false << false << true << false << true;
    QTest::newRow("North's brigade's code") << false << "71" << "" << false << false << true << true << false;
    // Nobody is concerned, and the sender alone gets its confirmation.
    QTest::newRow("a code nothing holds") << false << "99" << "" << false << false << true << false << false;
    // No brigade is listed under 72. The code that device A's instrument reports at present is
    // enough to concern North.
    QTest::newRow("North's instrument reports it now") << false << "72" << "" << false << false << true << true << false;
    // The database knows nothing of 83, so the pending days have to be searched as well.
    QTest::newRow("only a day of South's device waiting for the store")
        << false << "83" << "south" << true << false << true << false << true;
    // When the brigade is deleted no stored day holds 84 any more, yet South must still be told,
    // because this sender has just removed the day that did.
    QTest::newRow("South's device's day, deleted by the sender just before")
        << false << "84" << "south" << false << true << true << false << true;
    // The archivist is not the sender here but sees South's brigade, which lies within the
    // sender's reach, and so hears of it too.
    QTest::newRow("South's account, its own brigade's code")
        << true << "81" << "" << false << false << true << false << true;
    // Device A does hold 74, but it lies outside the reach of South's account and does not count.
    // Neither North nor the archivist is told.
    QTest::newRow("South's account, a code only North's device's days hold")
        << true << "74" << "north" << false << false << false << false << true;
    QTest::newRow("South's account, a code nothing holds")
        << true << "98" << "" << false << false << false << false << true;
}

// A brigade's days were deleted: the sessions that see a brigade or a device
// holding its code within the sender's reach hear of it, and the sender.
void tst_ArchiveRequests::brigadeNoticesStayInScope()
{
    QFETCH(bool, fromSouth);
    QFETCH(QString, brigade);
    QFETCH(QString, dayOn);
    QFETCH(bool, pending);
    QFETCH(bool, deletedFirst);
    QFETCH(bool, archivistHears);
    QFETCH(bool, northHears);
    QFETCH(bool, southHears);
    CClientConversation *sender = fromSouth ? m_south : m_archivist;
    // Grows from row to row, so the ten rows get the days 70 to 79 and none of them finds a
    // brigade that another has left in its day.
    static int row = 0;
    const QDate day = dayOf(70 + row++);
    if (!dayOn.isEmpty()) {
        const QUuid device = dayOn == QLatin1String("south") ? m_deviceB : m_deviceA;
        const QList<COXTKVT80ArchiveDataDayItem *> days{eventDay(day, {2}, brigade.toUtf8())};
        pending ? putPending(device, days) : storeDays(device, days);
        if (deletedFirst) {
            COXTMessage *deletion = createDeleteDayDataMessage(device, day);
            // Replaces the type the factory gave the message by its bare code, the plain 48.
            deletion->setMessageType(deletion->code());
            sender->send(deletion);
            // Both rows gone: the store no longer holds the code.
            OXT_TRY_VERIFY_WITH_TIMEOUT(storedChannels(device, day).isEmpty()
                                         && storedBlob(QStringLiteral("T_CODE"), device, day).isEmpty(),
                                     OXTTest::kHangMs);
        }
    }
    sender->send(createDeleteBrigadeDataMessage(brigade));
    const QList<QPair<CClientConversation *, bool>> sessions{
        {m_archivist, archivistHears}, {m_north, northHears}, {m_south, southHears}};
    // The sessions that should hear are waited for first. After that one pause serves for all that
    // should stay silent.
    for (const auto &session : sessions) {
        if (!session.second)
            continue;
        QVERIFY(session.first->waitFor(0x200031));
        QVERIFY(session.first->waitFor(49));
        QCOMPARE(session.first->first(0x200031)->parameter<QString>(0), brigade);
    }
    QTest::qWait(kQuietMs);
    for (const auto &session : sessions) {
        if (!session.second)
            QCOMPARE(session.first->countOf(49) + session.first->countOf(0x200031), 0);
    }
}

void tst_ArchiveRequests::changeCodes_data()
{
    QTest::addColumn<bool>("oldRow");
    QTest::addColumn<QString>("fromBrigade");
    QTest::addColumn<QByteArray>("otherBrigadeAfter");
    QTest::newRow("current row") << false << "12" << QByteArray("13");
    // The stored blob is replaced by an old one, so the service has to convert the row before it
    // can change the codes.
    QTest::newRow("big-endian row of an older version") << true << "12" << QByteArray("13");
    // An empty from-code sets no condition, so the block of brigade 13 becomes 15 as well.
    QTest::newRow("empty from-codes match every block") << false << "" << QByteArray("15");
}

// Brigade 12 becomes 15 in the type 1 and 3 blocks of brigade 12; the rest stays.
void tst_ArchiveRequests::changeCodes()
{
    QFETCH(bool, oldRow);
    QFETCH(QString, fromBrigade);
    QFETCH(QByteArray, otherBrigadeAfter);
    // A day for each row: 41 for the old row, 42 for the empty from-code and 40 for the plain
    // case, so that no row meets blocks already changed.
    const QDate date = dayOf(oldRow ? 41 : fromBrigade.isEmpty() ? 42 : 40);
    COXTKVT80ArchiveDataDayItem *source = mixedDay(date);
    if (oldRow) {
        // Creates the rows of the day. Its channel data is overwritten right after, so the event
        // 99 plays no part in the result.
        storeDays(m_deviceA, {eventDay(date, {99})});
        // The old form is the same channel data written big-endian, compressed and marked as
        // version 0. Read in the wrong byte order it would not give the expected blocks.
        const QByteArray bigEndian =
            qCompress(bytesOf([source](QDataStream &out) { source->writeChannelsBlob(out); }, QDataStream::BigEndian));
        CDbFile file(CDBManager::instance()->databasePath());
        QVERIFY(file.exec(QStringLiteral("UPDATE T_CHANNEL SET F_DATA = ?, F_VER = 0 WHERE F_ID_DEVICE = ? AND F_DATE = ?"),
                          {bigEndian, deviceRow(m_deviceA), date.toString(QStringLiteral("yyyy-MM-dd"))}));
        // This branch does not hand the day to storeDays, so it has to be freed here. The other
        // branch gives it away and must not delete it.
        delete source;
    } else {
        storeDays(m_deviceA, {source});
    }
    COXTKVT80ArchiveDataDayItem newCodes;
    newCodes.addArchiveDataCodesInfo(codesInfo("15"));
    const QStringList from{fromBrigade, QString(), QString(), QString(), QString()};
    // Blank entries in the new codes keep what a block already has: work stays 3, as is checked
    // further down.
    const QStringList to{QStringLiteral("15"), QString(), QString(), QString(), QString()};
    m_archivist->send(createChangeCodesMessage(m_deviceA, date, newCodes.codesData(true), from, to));
    const QMap<quint64, QByteArray> expected{{blockIndex(1, 10), "15"},
                                             {blockIndex(1, 20), otherBrigadeAfter},
                                             {blockIndex(1, 30), "15"},
                                             {blockIndex(1, 40), "event"}};
    // Polled, since the row is rewritten some time after the message is sent. The version is part
    // of the condition: a converted row has to be marked 1, or later readers would take it for an
    // old one.
    const auto rewritten = [&] {
        int version = -1;
        const QByteArray blob = storedChannels(m_deviceA, date, &version);
        QScopedPointer<COXTKVT80ArchiveDataDayItem> d(readBack(plainOf(blob)));
        return version == 1 && brigadesByIndex(d.data()) == expected;
    };
    OXT_TRY_VERIFY_WITH_TIMEOUT(rewritten(), OXTTest::kHangMs);
    QScopedPointer<COXTKVT80ArchiveDataDayItem> stored(readBack(plainOf(storedChannels(m_deviceA, date))));
    for (const COXTKVT80ArchiveDataStream *s : stored->streams()) {
        const auto *p = objectCast<COXTKVT80Model14ArchiveParametersDataBlock>(s->blocks().value(blockIndex(1, 10)));
        QVERIFY(p);
        // The codes next to the brigade and the measured values have to come through the rewrite
        // unchanged.
        QCOMPARE(p->codes().work, QByteArray("3"));
        QCOMPARE(p->values().first().packed, qint32(0x320));
    }
    CDbFile file(CDBManager::instance()->databasePath());
    const auto codes = file.rows(QStringLiteral("SELECT F_DATA FROM T_CODE WHERE F_ID_DEVICE = ? AND F_DATE = ?"),
                                 {deviceRow(m_deviceA), date.toString(QStringLiteral("yyyy-MM-dd"))});
    // The row of codes becomes the very blob sent with the request; it is not worked out again
    // from the blocks.
    QCOMPARE(codes.first().first().toByteArray(), newCodes.codesData(true));
    // Five codes are joined by single spaces, so the four blank ones leave four spaces behind the
    // brigade, and the one before "to" makes five.
    QVERIFY(logHasLineEndingWith(CLogger::Main, QStringLiteral("Change Codes. Date:") + date.toString("yyyy-MM-dd")
                                                    + QStringLiteral(". From ") + fromBrigade
                                                    + QStringLiteral("     to 15     . DeviceGuid: ")
                                                    + m_deviceA.toString()));
}

void tst_ArchiveRequests::changeCodesLogLine()
{
    const QDate date = dayOf(45);
    storeDays(m_deviceA, {mixedDay(date)});
    // Lists of fewer than five codes are accepted. The missing ones appear as blank fields in the
    // journal and are absent from the line in the main log.
    const QStringList from{QStringLiteral("1"), QStringLiteral("2")};
    const QStringList to{QStringLiteral("3")};
    COXTKVT80ArchiveDataDayItem newCodes;
    newCodes.addArchiveDataCodesInfo(codesInfo("3"));
    // The entry runs over two lines. The second is indented by the 15 characters of the account
    // prefix plus 22, which makes 37 blanks. 16.07.2024 is dayOf(45).
    const QString event = QStringLiteral("archivist |  |  Change of the codes. Device: 0001000200030004 [North]. "
                                         "Dates: 16.07.2024\n")
                        + QString(QStringLiteral("archivist |  | ").size() + 22, QLatin1Char(' '))
                        + QStringLiteral("from (Brigade: <1>, Work: <2>, Field: , Cluster: , Well: )\n");
    // The same text can be left from an earlier run, so the test looks for one more than before,
    // not for its mere presence.
    const int before = logCount(CLogger::Extended, event);
    m_archivist->send(createChangeCodesMessage(m_deviceA, date, newCodes.codesData(true), from, to));
    OXT_TRY_COMPARE_WITH_TIMEOUT(logCount(CLogger::Extended, event), before + 1, OXTTest::kHangMs);
    QVERIFY(logHasLineEndingWith(CLogger::Main, QStringLiteral(". From 1 2 to 3 . DeviceGuid: ") + m_deviceA.toString()));
}

void tst_ArchiveRequests::changeCodesOfADayWaitingForTheStore_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("pending");
    QTest::newRow("only waiting for the store") << false << true;
    QTest::newRow("stored and waiting") << true << true;
    QTest::newRow("nowhere") << false << false;
}

// Brigade 12 becomes 15 wherever the day is: in the store, in the copy that
// waits for it, or the operator is told that nothing was changed.
void tst_ArchiveRequests::changeCodesOfADayWaitingForTheStore()
{
    QFETCH(bool, stored);
    QFETCH(bool, pending);
    // Gives day 52 when only pending, 53 when in both places and 50 when in neither. No test
    // stores day 50, on which the last case depends.
    const QDate date = dayOf(50 + (stored ? 1 : 0) + (pending ? 2 : 0));
    if (stored)
        storeDays(m_deviceA, {mixedDay(date)});
    // mixedDay is called a second time so that the store and the pending storage get an object
    // each; both take over what they are given.
    if (pending)
        putPending(m_deviceA, {mixedDay(date)});
    COXTKVT80ArchiveDataDayItem newCodes;
    newCodes.addArchiveDataCodesInfo(codesInfo("15"));
    const QStringList from{QStringLiteral("12"), QString(), QString(), QString(), QString()};
    const QStringList to{QStringLiteral("15"), QString(), QString(), QString(), QString()};
    const QString journal = QStringLiteral("archivist |  |  Change of the codes. Device: 0001000200030004 [North]. "
                                           "Dates: ")
                          + date.toString(QStringLiteral("dd.MM.yyyy"));
    const int journalBefore = logCount(CLogger::Extended, journal);
    m_archivist->send(createChangeCodesMessage(m_deviceA, date, newCodes.codesData(true), from, to));
    const QMap<quint64, QByteArray> expected{{blockIndex(1, 10), "15"},
                                             {blockIndex(1, 20), "13"},
                                             {blockIndex(1, 30), "15"},
                                             {blockIndex(1, 40), "event"}};
    // With nothing to change the operator gets an explanation in message 64, and the journal must
    // not report a change that was not made.
    if (!pending && !stored) {
        QVERIFY(m_archivist->waitFor(64));
        QCOMPARE(m_archivist->first(64)->parameter<QString>(0),
                 QStringLiteral("The codes of ") + date.toString(QStringLiteral("dd.MM.yyyy"))
                     + QStringLiteral(" of the device 0001000200030004 were not changed: the service holds no "
                                      "archive of that day."));
        QCOMPARE(logCount(CLogger::Extended, journal), journalBefore);
        return;
    }
    // One journal line for the day, wherever it was changed.
    OXT_TRY_COMPARE_WITH_TIMEOUT(logCount(CLogger::Extended, journal), journalBefore + 1, OXTTest::kHangMs);
    if (stored) {
        const auto rewritten = [&] {
            QScopedPointer<COXTKVT80ArchiveDataDayItem> d(readBack(plainOf(storedChannels(m_deviceA, date))));
            return brigadesByIndex(d.data()) == expected;
        };
        OXT_TRY_VERIFY_WITH_TIMEOUT(rewritten(), OXTTest::kHangMs);
    }
    // Both kinds of late trouble need time to show: a refusal sent in spite of the change, and a
    // second journal line.
    QVERIFY(waitIdle(CDBManager::instance()));
    QTest::qWait(kQuietMs);
    QCOMPARE(m_archivist->countOf(64), 0);
    // Read once more after the pause. A line for each of the two places would push the count to
    // two only after the earlier wait had ended.
    QCOMPARE(logCount(CLogger::Extended, journal), journalBefore + 1);
    // Held until the end of the test, so that the pending day is not changed or removed while it
    // is compared.
    QReadLocker locker(COXTKVT80PendingArchiveStorage::lockIfAlive());
    auto *data = objectCast<COXTKVT80ArchiveData>(
        COXTKVT80PendingArchiveStorage::instance()->pendingForDatabase().value(m_deviceA));
    QVERIFY(data);
    const COXTKVT80ArchiveDataDayItem *waiting = data->getDayItem(date);
    QVERIFY(waiting);
    // The pending copy has to be changed in place and stay pending. Left with the old codes, it
    // could bring brigade 12 back once it is stored.
    QCOMPARE(brigadesByIndex(waiting), expected);
    // Its list of codes names the new brigade once, the old one no more.
    QCOMPARE(waiting->codesInfos().size(), 1);
    QCOMPARE(waiting->codesInfos().first()->getCodeValue(0), QByteArray("15"));
}

void tst_ArchiveRequests::journalLines_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text3");
    QTest::addColumn<QString>("tail");
    // Without a third text this entry still ends in an empty Brigade part, whereas the brigade
    // entry in the next row drops its Work part.
    QTest::newRow("work, no extra text") << 58 << 2 << "" << "Archive request. Work: %1 -> %2 -> Brigade: ";
    QTest::newRow("brigade, no extra text") << 58 << 0 << "" << "Archive request. Brigade: %1 -> %2";
    QTest::newRow("brigade with work") << 58 << 0 << "W" << "Archive request. Brigade: %1 -> %2 -> Work: W";
    // There is no name for kind 9. The entry is written all the same, with nothing in front of the
    // colon.
    QTest::newRow("unknown kind") << 58 << 9 << "X" << "Archive request. : %1 -> %2";
    // Deletions number their kinds in another way: 1 is the brigade here, while it is 0 for
    // archive requests.
    QTest::newRow("deletion of kind 1") << 62 << 1 << "" << "Delete Archive. Brigade: %1. Dates: %2";
}

void tst_ArchiveRequests::journalLines()
{
    QFETCH(int, code);
    QFETCH(int, kind);
    QFETCH(QString, text3);
    QFETCH(QString, tail);
    // A fresh identifier makes the expected line unique, so an entry of an earlier row or run
    // cannot satisfy the search.
    const QString text1 = QUuid::createUuid().toString();
    const QString text2 = QStringLiteral("01.06.2024");
    // A deletion has no third text, so text3 is left unused for code 62.
    m_archivist->send(code == 58 ? createArchiveRequestLogMessage(kind, text1, text2, text3)
                                 : createDeleteArchiveLogMessage(kind, text1, text2));
    // Both texts are filled in by a single arg call, so a percent sign in the first would not be
    // taken for the place of the second.
    const QString expected = QStringLiteral("archivist |  |  ") + tail.arg(text1, text2);
    OXT_TRY_VERIFY_WITH_TIMEOUT(logHasLineEndingWith(CLogger::Extended, expected), OXTTest::kHangMs);
}

void tst_ArchiveRequests::blankSettingListsTheUploadFolder_data()
{
    QTest::addColumn<QString>("setting");
    QTest::newRow("blanks") << QStringLiteral("   ");
    // Blank covers tabs and line breaks too, so a test for an empty string or for spaces alone
    // would not be enough.
    QTest::newRow("tab and line break") << QStringLiteral(" \t\n");
}

// Uploads write below the service folder when the setting is blank; the
// listing must look there too.
void tst_ArchiveRequests::blankSettingListsTheUploadFolder()
{
    QFETCH(QString, setting);
    COXTServerSettings *settings = CServerSharedDataStorage::instance()->serverSettings();
    QVERIFY(settings);
    const QString configured = settings->mediaArchiveFolderPath();
    // The folder comes from the platform function for writing, not from a path spelled out here,
    // so the test follows any change in the layout.
    const QString folder =
        OXTPlatform::mediaFolderForWriting(OXTPlatform::serviceFolder(), QStringLiteral("0001000200030004"), 2);
    const QString name = QStringLiteral("2024-06-11T08.00.00_a_b_c_d_60.mp4");
    // The settings are shared by the whole run and QVERIFY returns at once on failure, so a guard
    // puts the old value back on every way out. It captures by reference, so configured, folder
    // and name have to be declared before it.
    const auto restore = qScopeGuard([&]() {
        QFile::remove(folder + QLatin1Char('/') + name);
        QWriteLocker locker(CServerSharedDataStorage::lock());
        settings->setMediaArchiveFolderPath(configured);
    });
    {
        // The lock covers just the assignment and is released before the request is sent, because
        // the service needs the same data to answer it.
        QWriteLocker locker(CServerSharedDataStorage::lock());
        settings->setMediaArchiveFolderPath(setting);
    }
    QVERIFY(QDir().mkpath(folder));
    // Declared after the guard and so destroyed before it: the file is closed by the time the
    // guard removes it, even on an early return.
    QFile file(folder + QLatin1Char('/') + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    m_archivist->send(createGetArchiveChannelsMessage(17, m_deviceA, {"2024-06-11"}));
    QVERIFY(m_archivist->waitFor(32));
    auto *media = objectCast<COXTMediaInfo>(m_archivist->first(32)->object(2));
    QVERIFY(media);
    QStringList listed;
    for (COXTMediaInfoDateItem *item : media->dateItems()) {
        for (COXTMediaInfoItem *entry : item->items())
            listed.append(entry->filename());
    }
    // Looks for this one name, so other recordings of the same day, such as those of
    // mediaFilesOfTheRequestedDays, would do no harm.
    QVERIFY(listed.contains(name));
}

QTEST_GUILESS_MAIN(tst_ArchiveRequests)
#include "tst_archiverequests.moc"
