/*
 * Runs a recording database manager against a real database in a temporary folder and checks its
 * archive queries, code changes and deletions. A typical test sends a request, waits for the
 * answering signal and compares the answer with data prepared at the start or with rows read and
 * written directly through a second database handle. The tests share one manager and one database,
 * so rows left behind by one test are visible to those after it. The code change tests also follow
 * the handshake in which a device's queue is held until the channel row comes back, is given up or
 * the hold time runs out.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "hangbound.h"
#include "dbfixtures.h"

#include "archive/dbarchiveinfo.h"

using namespace OXTCore;
using namespace OXTTest;

namespace {

// A stored day written the way older versions wrote it: big-endian, F_VER 0.
QByteArray bigEndianChannels(const COXTKVT80ArchiveDataDayItem *d)
{
    // The byte order is set on the stream, so the same writer that produces current blobs yields
    // the old layout here. The result is compressed like a stored blob and can be put into F_DATA
    // unchanged.
    return qCompress(bytesOf([d](QDataStream &out) { d->writeChannelsBlob(out); }, QDataStream::BigEndian), 1);
}

// A null info counts as having no dates, so a missing answer fails the comparison with a non-empty
// list of days instead of crashing inside the helper.
QList<QDate> datesOf(const COXTDBKVT80ArchiveChannelsInfo *info)
{
    return info ? info->getDates() : QList<QDate>();
}

} // namespace

// Qt Test runs the slots in the order of their declaration, and that order matters. The query
// tests come first because they expect the initial data: codesQuery decodes the codes of device A
// for day 1, which changeCodesAnswersChannelRow later replaces with the undecodable text "codes".
// Likewise, its row without a date limit expects infos for just two devices, while later tests
// leave further devices with codes behind.
class tst_DbQueries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void codesQuery_data();
    void codesQuery();
    void codesAnswerKeepsLaterRowOfOneDate();
    void channelsQuery_data();
    void channelsQuery();
    void channelsExportAnswerCarriesOneInfo();
    void oldChannelsRowIsAnsweredLittleEndian();
    void selectEventsQuery_data();
    void selectEventsQuery();
    void changeCodesWithoutChannelRow();
    void changeCodesAnswersChannelRow();
    void changeCodesCarriesRowVersion();
    void oldCodesRowIsAnsweredLittleEndian();
    void codeChangeHoldsTheDeviceQueue();
    void unansweredCodeChangeFreesTheDevice();
    void changeChannelsRewritesRow();
    void deleteDataRemovesBothRows();

private:
    // Day 0 is 2024-03-05, as the date strings in channelsQuery_data show, so d(31) is 2024-04-05.
    QDate d(int offset) const { return day0().addDays(offset); }

    // Removed with the test object, which is after cleanupTestCase has deleted the manager working
    // in it.
    QTemporaryDir m_dir;
    CRecordingDBManager *m_manager = nullptr;
    QUuid m_project = QUuid::createUuid();
    // Device A is added first and device B second. Tests that write SQL directly rely on this and
    // use 1 and 2 as their F_ID_DEVICE.
    QUuid m_deviceA;
    QUuid m_deviceB;
    // The channel blobs of device A by date, taken before the days are handed over, as the
    // reference for what the queries must return.
    QMap<QDate, QByteArray> m_channelsA;
};

// Device A has days 0, 1 and 2; device B day 1.
void tst_DbQueries::initTestCase()
{
    useDbFolder(m_dir.path());
    m_manager = new CRecordingDBManager;
    m_manager->slotCreateDBAndAddProject(m_project, "Project");
    QVERIFY(waitIdle(m_manager));
    m_deviceA = QUuid::createUuid();
    m_deviceB = QUuid::createUuid();
    // Waiting after each device fixes the order of insertion and with it the row ids 1 and 2 that
    // later tests use literally.
    m_manager->slotAddDevice(m_project, m_deviceA);
    QVERIFY(waitIdle(m_manager));
    m_manager->slotAddDevice(m_project, m_deviceB);
    QVERIFY(waitIdle(m_manager));
    QList<COXTKVT80ArchiveDataDayItem *> days;
    for (int i = 0; i < 3; ++i) {
        days.append(eventDay(d(i), {quint32(i)}));
        // The compressed form is kept, since channelsQuery compares it byte for byte with the
        // answered data.
        m_channelsA.insert(d(i), days.last()->channelsData(true));
    }
    // The two devices overlap on day 1 only, so a date range can select both, A alone or neither.
    // The days are not deleted here after being passed on.
    m_manager->slotAddArchiveData(archiveOf(m_deviceA, days));
    m_manager->slotAddArchiveData(archiveOf(m_deviceB, {eventDay(d(1), {5}, "7")}));
    QVERIFY(waitIdle(m_manager));
}

void tst_DbQueries::cleanupTestCase()
{
    delete m_manager;
}

void tst_DbQueries::codesQuery_data()
{
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QList<QDate>>("datesOfA");
    QTest::addColumn<QList<QDate>>("datesOfB");
    const QDate base = day0();
    // Both ends of the range belong to it: days 1 to 2 give A two dates, and B its day 1.
    QTest::newRow("range") << base.addDays(1) << base.addDays(2) << QList<QDate>{base.addDays(1), base.addDays(2)}
                           << QList<QDate>{base.addDays(1)};
    QTest::newRow("range without B") << base << base << QList<QDate>{base} << QList<QDate>();
    // One invalid end switches off the whole date filter, including the valid begin. Here begin is
    // day 0, so it is selectEventsQuery_data that shows a later begin being ignored too.
    QTest::newRow("invalid end gives all") << base << QDate() << QList<QDate>{base, base.addDays(1), base.addDays(2)}
                                           << QList<QDate>{base.addDays(1)};
    QTest::newRow("nothing in range") << base.addDays(10) << base.addDays(11) << QList<QDate>() << QList<QDate>();
}

void tst_DbQueries::codesQuery()
{
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    QFETCH(QList<QDate>, datesOfA);
    QFETCH(QList<QDate>, datesOfB);
    QList<COXTDBKVT80ArchiveCodesInfo *> infos;
    QUuid interaction = QUuid::createUuid();
    QUuid answeredInteraction;
    uint answeredId = 0;
    // The lambda takes the list of info pointers out of the signal, while the spy below serves for
    // waiting. Both are connected before the request, so the answer cannot be missed.
    auto connection = connect(m_manager, &CDBManager::signalKvt80ArchiveCodesInfoResponce, this,
                              [&](QUuid i, uint id, QDate, QDate, QList<COXTDBKVT80ArchiveCodesInfo *> list) {
                                  answeredInteraction = i;
                                  answeredId = id;
                                  infos = list;
                              });
    QSignalSpy spy(m_manager, &CDBManager::signalKvt80ArchiveCodesInfoResponce);
    m_manager->getKvt80ArchiveCodesInfo(interaction, 42, begin, end);
    QVERIFY(spy.wait(OXTTest::hangBound(5000)));
    // The lambda writes to local variables by reference, but its context object outlives this
    // function. Without the disconnect, the answer to a later test's request would write to
    // variables that no longer exist.
    disconnect(connection);
    QCOMPARE(answeredInteraction, interaction);
    QCOMPARE(answeredId, 42u);
    // Keyed by device, because the order of the infos in the answer is not part of what is
    // checked.
    QMap<QUuid, QList<QDate>> byDevice;
    for (COXTDBKVT80ArchiveCodesInfo *info : infos)
        byDevice.insert(info->deviceGuid(), info->getDates());
    QCOMPARE(byDevice.value(m_deviceA), datesOfA);
    QCOMPARE(byDevice.value(m_deviceB), datesOfB);
    // A device without a day in the range must be left out rather than answered with an empty
    // info. For "range without B" this gives 1 + 0 = 1, and for "nothing in range" 0.
    QCOMPARE(infos.size(), int(!datesOfA.isEmpty()) + int(!datesOfB.isEmpty()));
    if (!datesOfA.isEmpty()) {
        // The size check above leaves at most two infos, so if the first is not A's, the last one
        // is. With a single info, both are the same object.
        const COXTDBKVT80ArchiveCodesInfo *a = byDevice.contains(m_deviceA) && infos.first()->deviceGuid() == m_deviceA
                                                   ? infos.first()
                                                   : infos.last();
        COXTKVT80ArchiveDataDayItem decoded;
        decoded.setCodesData(1, a->getDateItem(datesOfA.first())->getData(), true);
        QCOMPARE(decoded.codesInfos().size(), 1);
    }
    // The receiver of the signal owns the infos. A failing check returns earlier and leaves them
    // undeleted, which matters only to a failed run.
    qDeleteAll(infos);
}

void tst_DbQueries::codesAnswerKeepsLaterRowOfOneDate()
{
    CDbFile file(m_manager->databasePath());
    // A second row for device B on day 1, next to the one from initTestCase. It is marked F_VER 1,
    // so its data is answered as it stands and need not be a real blob.
    QVERIFY(file.exec("INSERT INTO T_CODE (F_ID_DEVICE, F_DATE, F_DATA, F_VER) VALUES (2, ?, ?, 1)",
                      {d(1).toString("yyyy-MM-dd"), QByteArray("later")}));
    QList<COXTDBKVT80ArchiveCodesInfo *> infos;
    auto connection = connect(m_manager, &CDBManager::signalKvt80ArchiveCodesInfoResponce, this,
                              [&](QUuid, uint, QDate, QDate, QList<COXTDBKVT80ArchiveCodesInfo *> list) { infos = list; });
    QSignalSpy spy(m_manager, &CDBManager::signalKvt80ArchiveCodesInfoResponce);
    m_manager->getKvt80ArchiveCodesInfo(QUuid(), 1, d(1), d(1));
    QVERIFY(spy.wait(OXTTest::hangBound(5000)));
    disconnect(connection);
    // Removed before the checks, so that a failing comparison does not leave the extra row for the
    // tests that follow.
    QVERIFY(file.exec("DELETE FROM T_CODE WHERE F_DATA = ?", {QByteArray("later")}));
    COXTDBKVT80ArchiveCodesInfo *b = nullptr;
    // Device A has codes on day 1 as well, so B's info has to be picked out of the list.
    for (auto *info : infos)
        b = info->deviceGuid() == m_deviceB ? info : b;
    QVERIFY(b);
    // The two rows collapse into one date, and the data of the row inserted last wins.
    QCOMPARE(b->getDates(), QList<QDate>{d(1)});
    QCOMPARE(b->getDateItem(d(1))->getData(), QByteArray("later"));
    qDeleteAll(infos);
}

void tst_DbQueries::channelsQuery_data()
{
    QTest::addColumn<QStringList>("dateList");
    QTest::addColumn<QStringList>("answeredDates");
    QTest::addColumn<QList<QDate>>("days");
    QTest::newRow("two dates") << QStringList{"2024-03-05", "2024-03-07"} << QStringList{"2024-03-05", "2024-03-07"}
                               << QList<QDate>{day0(), day0().addDays(2)};
    // Only the yyyy-MM-dd form counts as a date. The other two strings are dropped from the filter
    // and from the list sent back with the answer.
    QTest::newRow("some invalid") << QStringList{"05.03.2024", "2024-03-06", "x"} << QStringList{"2024-03-06"}
                                  << QList<QDate>{day0().addDays(1)};
    // With its only entry dropped the filter is empty, and an empty filter means all days, just as
    // an empty request does.
    QTest::newRow("only invalid gives all") << QStringList{"nonsense"} << QStringList()
                                            << QList<QDate>{day0(), day0().addDays(1), day0().addDays(2)};
    QTest::newRow("empty gives all") << QStringList() << QStringList()
                                     << QList<QDate>{day0(), day0().addDays(1), day0().addDays(2)};
    // A valid date stays in the filter even though no row has it, so the result is no days rather
    // than all of them.
    QTest::newRow("a date without row") << QStringList{"2030-01-01"} << QStringList{"2030-01-01"} << QList<QDate>();
}

void tst_DbQueries::channelsQuery()
{
    QFETCH(QStringList, dateList);
    QFETCH(QStringList, answeredDates);
    QFETCH(QList<QDate>, days);
    QStringList answered;
    COXTDBKVT80ArchiveChannelsInfo *first = nullptr;
    COXTDBKVT80ArchiveChannelsInfo *second = nullptr;
    auto connection = connect(m_manager, &CDBManager::signalKvt80ArchiveChannelsInfoResponce, this,
                              [&](QUuid, uint, QStringList list, COXTDBKVT80ArchiveChannelsInfo *a,
                                  COXTDBKVT80ArchiveChannelsInfo *b) {
                                  answered = list;
                                  first = a;
                                  second = b;
                              });
    QSignalSpy spy(m_manager, &CDBManager::signalKvt80ArchiveChannelsInfoResponce);
    // The last argument selects the answering signal: false gives the normal one with two infos,
    // true the export one with a single info.
    m_manager->getKvt80ArchiveChannelsInfo(QUuid::createUuid(), 3, m_deviceA, DeviceTypeKvt80Model14, dateList, false);
    QVERIFY(spy.wait(OXTTest::hangBound(5000)));
    disconnect(connection);
    // Only markers are pasted into the statement; the dates are bound.
    QVERIFY(!m_manager->sqls.last().contains("2024"));
    // One value is bound for the device and one for each valid date: "two dates" binds 3, "some
    // invalid" 2 and "empty gives all" 1. The recorded statement must still be the last one, so no
    // other request may run in between.
    QCOMPARE(m_manager->values.last().size(), 1 + answeredDates.size());
    QCOMPARE(answered, answeredDates);
    QCOMPARE(datesOf(first), days);
    // The answer carries two separate objects with equal content. Each has to be deleted on its
    // own, so handing out the same pointer twice would mean a double delete.
    QVERIFY(first->isEqual(second));
    QVERIFY(first != second);
    QCOMPARE(first->deviceGuid(), m_deviceA);
    // The type comes from the request; the devices were added without one.
    QCOMPARE(first->deviceType(), int(DeviceTypeKvt80Model14));
    for (const QDate &date : days)
        QCOMPARE(first->getDateItem(date)->getData(), m_channelsA.value(date));
    delete first;
    delete second;
}

void tst_DbQueries::channelsExportAnswerCarriesOneInfo()
{
    COXTDBKVT80ArchiveChannelsInfo *info = nullptr;
    auto connection = connect(m_manager, &CDBManager::signalKvt80ArchiveChannelsInfoResponceForExport, this,
                              [&](QUuid, uint, QStringList, COXTDBKVT80ArchiveChannelsInfo *a) { info = a; });
    // Watches the normal signal as well, to show that an export request is not answered on both.
    QSignalSpy normal(m_manager, &CDBManager::signalKvt80ArchiveChannelsInfoResponce);
    QSignalSpy spy(m_manager, &CDBManager::signalKvt80ArchiveChannelsInfoResponceForExport);
    m_manager->getKvt80ArchiveChannelsInfo(QUuid(), 4, m_deviceB, DeviceTypeKvt80Model7, {}, true);
    QVERIFY(spy.wait(OXTTest::hangBound(5000)));
    disconnect(connection);
    QCOMPARE(normal.count(), 0);
    QCOMPARE(datesOf(info), QList<QDate>{d(1)});
    delete info;
}

void tst_DbQueries::oldChannelsRowIsAnsweredLittleEndian()
{
    // A device of its own keeps these rows out of the results that other tests expect for A and B.
    const QUuid device = QUuid::createUuid();
    m_manager->slotAddDevice(m_project, device);
    QVERIFY(waitIdle(m_manager));
    std::unique_ptr<COXTKVT80ArchiveDataDayItem> old(eventDay(d(20), {0, 16, 32}));
    CDbFile file(m_manager->databasePath());
    const int deviceId = file.rows("SELECT F_ID FROM T_DEVICE WHERE F_GUID = ?", {device.toString()}).first().first().toInt();
    QVERIFY(file.exec("INSERT INTO T_CHANNEL (F_ID_DEVICE, F_DATE, F_DATA, F_VER) VALUES (?, ?, ?, 0)",
                      {deviceId, d(20).toString("yyyy-MM-dd"), bigEndianChannels(old.get())}));
    // This text is not compressed data, so it could not survive a byte order conversion. Getting
    // it back unchanged shows that rows with F_VER 1 are passed through.
    QVERIFY(file.exec("INSERT INTO T_CHANNEL (F_ID_DEVICE, F_DATE, F_DATA, F_VER) VALUES (?, ?, ?, 1)",
                      {deviceId, d(21).toString("yyyy-MM-dd"), QByteArray("as stored")}));
    COXTDBKVT80ArchiveChannelsInfo *info = nullptr;
    auto connection = connect(m_manager, &CDBManager::signalKvt80ArchiveChannelsInfoResponceForSelectEvents, this,
                              [&](QUuid, uint, COXTDBKVT80ArchiveChannelsInfo *a) { info = a; });
    QSignalSpy spy(m_manager, &CDBManager::signalKvt80ArchiveChannelsInfoResponceForSelectEvents);
    m_manager->getKvt80ArchiveChannelsInfoForSelectEvents(QUuid(), 5, device, d(20), d(21));
    QVERIFY(spy.wait(OXTTest::hangBound(5000)));
    disconnect(connection);
    QVERIFY(info);
    // The unpacked bytes are compared, because a converted row is compressed anew and equal
    // content need not give equal compressed bytes.
    QCOMPARE(qUncompress(info->getDateItem(d(20))->getData()), old->channelsData(false));
    QCOMPARE(info->getDateItem(d(21))->getData(), QByteArray("as stored"));
    delete info;
}

void tst_DbQueries::selectEventsQuery_data()
{
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QList<QDate>>("days");
    // The range may reach past the stored days: days 1 to 5 give days 1 and 2.
    QTest::newRow("range") << day0().addDays(1) << day0().addDays(5) << QList<QDate>{day0().addDays(1), day0().addDays(2)};
    // Begin is day 1, yet day 0 is expected too: an invalid end cancels the begin as well.
    QTest::newRow("invalid end gives all") << day0().addDays(1) << QDate()
                                           << QList<QDate>{day0(), day0().addDays(1), day0().addDays(2)};
}

void tst_DbQueries::selectEventsQuery()
{
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    QFETCH(QList<QDate>, days);
    COXTDBKVT80ArchiveChannelsInfo *info = nullptr;
    uint answeredId = 0;
    auto connection = connect(m_manager, &CDBManager::signalKvt80ArchiveChannelsInfoResponceForSelectEvents, this,
                              [&](QUuid, uint id, COXTDBKVT80ArchiveChannelsInfo *a) {
                                  info = a;
                                  answeredId = id;
                              });
    QSignalSpy spy(m_manager, &CDBManager::signalKvt80ArchiveChannelsInfoResponceForSelectEvents);
    m_manager->getKvt80ArchiveChannelsInfoForSelectEvents(QUuid(), 6, m_deviceA, begin, end);
    QVERIFY(spy.wait(OXTTest::hangBound(5000)));
    disconnect(connection);
    QCOMPARE(answeredId, 6u);
    QCOMPARE(datesOf(info), days);
    // This request carries no device type, so the info reports 0.
    QCOMPARE(info->deviceType(), 0);
    delete info;
}

void tst_DbQueries::changeCodesWithoutChannelRow()
{
    CDbFile file(m_manager->databasePath());
    // Device A has no channel row on this date, so there is nothing for a receiver to rewrite.
    QVERIFY(file.exec("INSERT INTO T_CODE (F_ID_DEVICE, F_DATE, F_DATA, F_VER) VALUES (1, '2024-04-01', ?, 0)",
                      {QByteArray("old")}));
    QSignalSpy spy(m_manager, &CDBManager::signalChangeCodes);
    m_manager->changeCodes(QUuid(), m_deviceA, QDate(2024, 4, 1), QByteArray("new codes"));
    QVERIFY(waitIdle(m_manager));
    // Without a channel row no signal is sent and the queue is not held, which is why waitIdle
    // succeeds above without changeChannels or abandonChangeChannels. The codes are still stored,
    // and F_VER goes from 0 to 1 with them.
    QCOMPARE(spy.count(), 0);
    QCOMPARE(file.rows("SELECT F_DATA, F_VER FROM T_CODE WHERE F_DATE = '2024-04-01'"),
             (QVector<QVariantList>{{QByteArray("new codes"), 1}}));
    QVERIFY(file.exec("DELETE FROM T_CODE WHERE F_DATE = '2024-04-01'"));
}

void tst_DbQueries::changeCodesAnswersChannelRow()
{
    CDbFile file(m_manager->databasePath());
    // Read before the change, to compare the id and data in the signal with what was stored.
    const auto row = file.rows("SELECT F_ID, F_DATA FROM T_CHANNEL WHERE F_ID_DEVICE = 1 AND F_DATE = ?",
                               {d(1).toString("yyyy-MM-dd")});
    QCOMPARE(row.size(), 1);
    QSignalSpy spy(m_manager, &CDBManager::signalChangeCodes);
    const QUuid interaction = QUuid::createUuid();
    m_manager->changeCodes(interaction, m_deviceA, d(1), QByteArray("codes"));
    QVERIFY(spy.wait(OXTTest::hangBound(5000)));
    // The arguments are, in order, the interaction, the id of the channel row, the device, the
    // date, the channel data and the row's F_VER. The row id is what the receiver must pass back
    // to changeChannels or abandonChangeChannels.
    const QList<QVariant> args = spy.takeFirst();
    QCOMPARE(args.at(0).toUuid(), interaction);
    QCOMPARE(args.at(1).toInt(), row.first().at(0).toInt());
    QCOMPARE(args.at(2).toUuid(), m_deviceA);
    QCOMPARE(args.at(3).toDate(), d(1));
    QCOMPARE(args.at(4).toByteArray(), row.first().at(1).toByteArray());
    QCOMPARE(args.at(5).toInt(), 1);
    // The device's queue waits for the rewritten row until the receiver gives it up.
    QVERIFY(!waitIdle(m_manager, 100));
    // Giving up the rewrite releases the queue but does not undo the codes, which the next check
    // finds in T_CODE.
    m_manager->abandonChangeChannels(args.at(1).toInt());
    QVERIFY(waitIdle(m_manager));
    QCOMPARE(file.rows("SELECT F_DATA FROM T_CODE WHERE F_ID_DEVICE = 1 AND F_DATE = ?", {d(1).toString("yyyy-MM-dd")})
                 .first().first().toByteArray(),
             QByteArray("codes"));
}

// An older row's byte order goes to the receiver with its data.
void tst_DbQueries::changeCodesCarriesRowVersion()
{
    const QUuid device = QUuid::createUuid();
    m_manager->slotAddDevice(m_project, device);
    QVERIFY(waitIdle(m_manager));
    CDbFile file(m_manager->databasePath());
    const int deviceRow = file.rows("SELECT F_ID FROM T_DEVICE WHERE F_GUID = ?", {device.toString()}).first().first().toInt();
    COXTKVT80ArchiveDataDayItem *old = eventDay(d(50), {7});
    const QByteArray blob = bigEndianChannels(old);
    delete old;
    QVERIFY(file.exec("INSERT INTO T_CHANNEL (F_ID_DEVICE, F_DATE, F_DATA, F_VER) VALUES (?, ?, ?, 0)",
                      {deviceRow, d(50).toString("yyyy-MM-dd"), blob}));
    QSignalSpy spy(m_manager, &CDBManager::signalChangeCodes);
    m_manager->changeCodes(QUuid::createUuid(), device, d(50), QByteArray("codes"));
    QVERIFY(spy.wait(OXTTest::hangBound(5000)));
    // The blob arrives exactly as stored, still big-endian. Unlike the query answers it is not
    // converted, so the receiver needs the version 0 to read it correctly.
    QCOMPARE(spy.first().at(4).toByteArray(), blob);
    QCOMPARE(spy.first().at(5).toInt(), 0);
    // Nobody rewrites the row in this test, so the device's queue has to be released by hand
    // before waiting for idle.
    m_manager->abandonChangeChannels(spy.first().at(1).toInt());
    QVERIFY(waitIdle(m_manager));
}

void tst_DbQueries::oldCodesRowIsAnsweredLittleEndian()
{
    const QUuid device = QUuid::createUuid();
    m_manager->slotAddDevice(m_project, device);
    QVERIFY(waitIdle(m_manager));
    CDbFile file(m_manager->databasePath());
    const int deviceRow = file.rows("SELECT F_ID FROM T_DEVICE WHERE F_GUID = ?", {device.toString()}).first().first().toInt();
    COXTKVT80ArchiveDataDayItem *old = eventDay(d(60), {3}, "44");
    // Built like the old channel blobs, but with the codes writer: big-endian, then compressed.
    const QByteArray stored = qCompress(bytesOf([old](QDataStream &out) { old->writeCodesBlob(out); },
                                                QDataStream::BigEndian), 1);
    // These are pointers obtained from the old day, so that day is kept until the comparisons are
    // done and deleted at the end.
    const QList<COXTKVT80ArchiveDataCodesInfo *> expected = old->codesInfos();
    QVERIFY(file.exec("INSERT INTO T_CODE (F_ID_DEVICE, F_DATE, F_DATA, F_VER) VALUES (?, ?, ?, 0)",
                      {deviceRow, d(60).toString("yyyy-MM-dd"), stored}));
    QList<COXTDBKVT80ArchiveCodesInfo *> infos;
    auto connection = connect(m_manager, &CDBManager::signalKvt80ArchiveCodesInfoResponce, this,
                              [&](QUuid, uint, QDate, QDate, QList<COXTDBKVT80ArchiveCodesInfo *> list) { infos = list; });
    QSignalSpy spy(m_manager, &CDBManager::signalKvt80ArchiveCodesInfoResponce);
    m_manager->getKvt80ArchiveCodesInfo(QUuid(), 5, d(60), d(60));
    QVERIFY(spy.wait(OXTTest::hangBound(5000)));
    disconnect(connection);
    // No other device has codes on day 60, so a one-day range gives a single info.
    QCOMPARE(infos.size(), 1);
    COXTKVT80ArchiveDataDayItem decoded;
    // The blob is decoded as a current one. Code values equal to those of the original day show
    // that the row was converted on the way out and not merely copied.
    decoded.setCodesData(1, infos.first()->getDateItem(d(60))->getData(), true);
    QCOMPARE(decoded.codesInfos().size(), expected.size());
    QCOMPARE(decoded.codesInfos().first()->codeValues(), expected.first()->codeValues());
    qDeleteAll(infos);
    delete old;
}

// An archive of the device that arrives during a code change is merged only
// after the rewritten row is back, so the rewrite cannot overwrite it.
void tst_DbQueries::codeChangeHoldsTheDeviceQueue()
{
    COXTKVT80ArchiveDataDayItem *codes = eventDay(d(1), {0}, "8");
    QSignalSpy spy(m_manager, &CDBManager::signalChangeCodes);
    m_manager->changeCodes(QUuid::createUuid(), m_deviceB, d(1), codes->codesData(true));
    delete codes;
    QVERIFY(spy.wait(OXTTest::hangBound(5000)));
    // Clears the statements of the code change itself, so that the count and positions below cover
    // only what follows it.
    m_manager->sqls.clear();
    m_manager->slotAddArchiveData(archiveOf(m_deviceB, {eventDay(d(1), {9}, "8")}));
    QTest::qWait(100);
    // The merge starts by looking up the device. No such statement after 100 ms means that the
    // archive is still waiting behind the held queue.
    QCOMPARE(m_manager->count("SELECT F_ID FROM T_DEVICE"), 0);
    // Sends the row back with the id and data from the signal. This ends the hold and lets the
    // waiting archive proceed.
    m_manager->changeChannels(spy.first().at(1).toInt(), d(1), spy.first().at(4).toByteArray());
    QVERIFY(waitIdle(m_manager));
    const int rewrite = m_manager->indexOf("UPDATE T_CHANNEL SET F_DATA = ?, F_VER = 1 WHERE F_ID = ?");
    const int merge = m_manager->indexOf("SELECT F_ID FROM T_DEVICE");
    // Checked first because a rewrite that was not recorded would have a negative position, and
    // any merge position would then pass the comparison below.
    QVERIFY(rewrite >= 0);
    QVERIFY(merge > rewrite);
}

void tst_DbQueries::unansweredCodeChangeFreesTheDevice()
{
    // The hold is shortened before the change is requested. No one answers the signal here, so the
    // queue can become idle only when these 50 ms have run out.
    m_manager->setCodeChangeHold(50);
    QSignalSpy spy(m_manager, &CDBManager::signalChangeCodes);
    m_manager->changeCodes(QUuid::createUuid(), m_deviceA, d(1), QByteArray("codes"));
    QVERIFY(spy.wait(OXTTest::hangBound(5000)));
    QVERIFY(waitIdle(m_manager));
    // The manager is shared, so the default is restored; otherwise later code changes would lose
    // their hold after 50 ms.
    m_manager->setCodeChangeHold(CDBManager::DefaultCodeChangeHoldMs);
}

void tst_DbQueries::changeChannelsRewritesRow()
{
    CDbFile file(m_manager->databasePath());
    // Only five devices have been added by this point, so device id 9 belongs to none of them and
    // the row can be found and deleted by it alone.
    QVERIFY(file.exec("INSERT INTO T_CHANNEL (F_ID_DEVICE, F_DATE, F_DATA, F_VER) VALUES (9, '2024-05-01', ?, 0)",
                      {QByteArray("old")}));
    const int rowId = file.rows("SELECT F_ID FROM T_CHANNEL WHERE F_ID_DEVICE = 9").first().first().toInt();
    // No changeCodes came before this call. The row is found by its id alone and is written even
    // though no queue is being held for it.
    m_manager->changeChannels(rowId, QDate(2024, 5, 1), QByteArray("rewritten"));
    QVERIFY(waitIdle(m_manager));
    QCOMPARE(file.rows("SELECT F_DATA, F_VER FROM T_CHANNEL WHERE F_ID = ?", {rowId}),
             (QVector<QVariantList>{{QByteArray("rewritten"), 1}}));
    QVERIFY(file.exec("DELETE FROM T_CHANNEL WHERE F_ID_DEVICE = 9"));
}

void tst_DbQueries::deleteDataRemovesBothRows()
{
    const QUuid device = QUuid::createUuid();
    m_manager->slotAddDevice(m_project, device);
    QVERIFY(waitIdle(m_manager));
    m_manager->slotAddArchiveData(archiveOf(device, {eventDay(d(30), {0}), eventDay(d(31), {0})}));
    QVERIFY(waitIdle(m_manager));
    // Cleared once the archive is stored, so that the first deletion's statements are at positions
    // 0 and 1: the channel row goes first, then the codes row.
    m_manager->sqls.clear();
    m_manager->deleteData(device, d(30));
    m_manager->deleteData(device, d(40));   // a day without rows is no error
    QVERIFY(waitIdle(m_manager));
    QVERIFY(m_manager->sqls.at(0).startsWith("DELETE FROM T_CHANNEL"));
    QVERIFY(m_manager->sqls.at(1).startsWith("DELETE FROM T_CODE"));
    CDbFile file(m_manager->databasePath());
    const QString guid = device.toString();
    // QString::arg replaces every %1, so one text serves both tables. The join finds the rows by
    // the device's GUID, without looking up its row id first.
    const QString sql = "SELECT %1.F_DATE FROM %1 INNER JOIN T_DEVICE ON %1.F_ID_DEVICE = T_DEVICE.F_ID WHERE "
                        "T_DEVICE.F_GUID = ?";
    // Day 31 is the one that remains: 31 days after 2024-03-05 is 2024-04-05. Day 30 is gone from
    // both tables, and deleting day 40 changed nothing.
    QCOMPARE(file.rows(sql.arg("T_CHANNEL"), {guid}), (QVector<QVariantList>{{"2024-04-05"}}));
    QCOMPARE(file.rows(sql.arg("T_CODE"), {guid}), (QVector<QVariantList>{{"2024-04-05"}}));
}

// Creates a QCoreApplication, which gives the event loop that QSignalSpy::wait needs without
// requiring a display. The moc file is included below because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(tst_DbQueries)
#include "tst_dbqueries.moc"
