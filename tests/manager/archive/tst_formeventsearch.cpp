/*
 * Runs the event search dialog against a real service process and checks what it shows. The shared
 * setup starts the service in a temporary data folder, adds one device per case and stores
 * compressed archive days for three of them; the tests then only read that archive, each through a
 * dialog of its own. A typical test ticks kinds, picks an interval, clicks Search, waits until the
 * dialog stops waiting and compares the result rows as text. The expected rows therefore depend
 * directly on the blocks stored in the setup, and a changed block there changes several tests. One
 * test bypasses the service and emits the connection holder's answer signal itself, to show which
 * answers are ignored.
 */
#include "eventwait.h"
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTranslator>
#include <QTreeView>
#include <QtTest>

#include "hangbound.h"
#include "builtfolders.h"
#include "adminconnection.h"
#include "archive/dbarchiveinfo.h"
#include "archive/formeventsearch.h"
#include "archivefixtures.h"
#include "dbfixtures.h"
#include "servicearchivedays.h"
#include "archivedayfixtures.h"
#include "widgets/waitwidget.h"

using namespace OXTCore;
using namespace OXTGui;
using namespace OXTTest;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

// The limit for adding devices, storing days and waiting for searches; the one below covers only
// the connection made in the setup.
constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kConnectMs = OXTTest::kHangMs;

// On its round mark, which the button takes clicks on whatever its width.
void clickRadio(QRadioButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
    // QVERIFY returns only from this helper. The calling test is marked as failed but still goes
    // on to its next line.
    QVERIFY(button->isChecked());
}

QStringList kindLabels(const CFormEventSearch &dialog)
{
    QStringList labels;
    for (int row = 0; row < dialog.kindsModel()->rowCount(); ++row)
        labels << dialog.kindsModel()->item(row)->text();
    return labels;
}

} // namespace

// The event search opened for devices of a real service whose archive holds
// stored days: the kinds it offers, the interval it asks for, and what it
// lists from the service's answer.
class tst_FormEventSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void opensAsTheOperatorFirstSeesIt();
    // Qt Test finds this by its _data suffix and runs the test of the same name once for each row
    // it adds.
    void kindsFollowTheDeviceType_data();
    void kindsFollowTheDeviceType();
    void intervalControls();
    void searchListsModel14EventsInTimeOrder();
    void searchListsModel7EventsEvenUnworded();
    void allTheTimeReachesEveryStoredDay();
    void nothingCheckedSendsNothing();
    void foreignStaleAndLateAnswersChangeNothing();
    void damagedDayKeepsWhatWasRead();
    void withoutConnectionItOpensInert();
    void look();

private:
    void storeDay(const QUuid &device, const QDate &date, const QByteArray &blob);
    // Checks the kinds of those codes as the operator does: current row, Space.
    static void checkKinds(CFormEventSearch &dialog, const QList<int> &codes);
    static void chooseCustomInterval(CFormEventSearch &dialog, const QDate &from, const QDate &to);
    bool search(CFormEventSearch &dialog);

    // Belongs to the test object, so the folder is removed only after cleanupTestCase has deleted
    // the service that was started on it.
    QTemporaryDir m_appData;
    CServiceProcess *m_service = nullptr;
    CClientConnection *m_connection = nullptr;
    // The device guids are filled once in initTestCase. Tests must not store more days for them,
    // since the expected row counts rely on exactly the days stored there.
    QUuid m_model14;
    QUuid m_model7;
    QUuid m_memoryUnit;
    QUuid m_video;
    // The same device type as m_model14, but kept apart so that its broken days do not affect the
    // rows expected for that device.
    QUuid m_damaged;
};

void tst_FormEventSearch::initTestCase()
{
    // Must come before the service starts, because a child process gets a copy of the environment
    // as it is at its start.
    qputenv("APPDATA", m_appData.path().toUtf8());
    m_service = new CServiceProcess;
    QVERIFY(m_service->start(20000));
    m_connection = connectAsAdministrator(*m_service, QStringLiteral("Field server"), kConnectMs);
    // The lines below use the connection, so a failure has to stop here. Qt Test then skips all
    // test functions but still calls cleanupTestCase.
    QVERIFY(m_connection);
    m_model14 = addDeviceThroughService(m_connection, DeviceTypeKvt80Model14, kWaitMs);
    m_model7 = addDeviceThroughService(m_connection, DeviceTypeKvt80Model7, kWaitMs);
    m_memoryUnit = addDeviceThroughService(m_connection, DeviceTypePortableMemoryUnit, kWaitMs);
    m_video = addDeviceThroughService(m_connection, DeviceTypeVideoreg10, kWaitMs);
    m_damaged = addDeviceThroughService(m_connection, DeviceTypeKvt80Model14, kWaitMs);
    for (const QUuid &device : {m_model14, m_model7, m_memoryUnit, m_video, m_damaged})
        QVERIFY(!device.isNull());

    // Passed for a day that brings no channel list of its own.
    const QList<COXTKVT80ArchiveDataChannelInfo *> none;
    // The low byte of a code is the kind and the high byte a detail of it: 0x0208 with data 1 is
    // kind 8 for channel 2, listed as "channel Pressure, table 2", so the table shown is the data
    // plus one. The parameters block at 09:59 is no event and must give no row. Two events share
    // 10:00 to test the order of equal times, and kind 15 at 12:30 is there to be left out when it
    // is not checked.
    storeDay(m_model14, QDate(2024, 3, 4),
             storedDay(QDate(2024, 3, 4), {channelInfo(2, "Pressure"), channelInfo(3, "Torque")},
                       {parametersBlock(blockIndex(1, 1), msecsAt(9, 59), {{2, 0x320}}),
                        eventBlock(blockIndex(1, 2), msecsAt(10), 0x0208, {1}),
                        eventBlock(blockIndex(1, 3), msecsAt(10), 0x0103),
                        eventBlock(blockIndex(1, 4), msecsAt(11), 0x0403),
                        eventBlock(blockIndex(1, 5), msecsAt(12), 1, {129}),
                        eventBlock(blockIndex(1, 6), msecsAt(12, 30), 15)}));
    // Both events have the same time, code and channel and differ only in their data, 0 and 2,
    // which become table 1 and table 3.
    storeDay(m_model14, QDate(2024, 3, 5),
             storedDay(QDate(2024, 3, 5), {channelInfo(3, "Torque")},
                       {eventBlock(blockIndex(2, 1), msecsAt(9), 0x0308, {0}),
                        eventBlock(blockIndex(2, 2), msecsAt(9), 0x0308, {2})}));
    // No channels of its own: the names of the earlier days serve.
    storeDay(m_model14, QDate(2024, 3, 6),
             storedDay(QDate(2024, 3, 6), none, {eventBlock(blockIndex(3, 1), msecsAt(8), 0x0208, {0})}));

    // Here kind and detail are separate arguments. Kind 9 names a channel: 5 is Weight, while 7 is
    // not in the day's list and so leads to a row without text. Kind 1 at 09:30 stays unchecked in
    // the search and must not appear.
    storeDay(m_model7, QDate(2024, 3, 4),
             storedDay(QDate(2024, 3, 4), {channelInfo(5, "Weight")},
                       {model7Event(blockIndex(1, 1), msecsAt(8), 9, 5),
                        model7Event(blockIndex(1, 2), msecsAt(8), 9, 7),
                        model7Event(blockIndex(1, 3), msecsAt(9), 2, 1),
                        model7Event(blockIndex(1, 4), msecsAt(9, 30), 1, 0)}));

    // A day cut short after its first event, then a sound one.
    QByteArray cut = qUncompress(storedDay(QDate(2024, 3, 4), {channelInfo(2, "Pressure")},
                                           {eventBlock(blockIndex(1, 1), msecsAt(7), 2),
                                            eventBlock(blockIndex(1, 2), msecsAt(8), 2)}));
    // The bytes are cut from the unpacked day, which is then packed again. The blob still unpacks
    // without error, and the data runs out only while the second event, at 08:00, is being read.
    cut.chop(10);
    storeDay(m_damaged, QDate(2024, 3, 4), qCompress(cut));
    // This blob fails earlier than the cut one, already at unpacking, so the day has no readable
    // event at all.
    storeDay(m_damaged, QDate(2024, 3, 5), QByteArray("not compressed at all"));
    storeDay(m_damaged, QDate(2024, 3, 6),
             storedDay(QDate(2024, 3, 6), none, {eventBlock(blockIndex(2, 1), msecsAt(6), 2)}));
}

void tst_FormEventSearch::cleanupTestCase()
{
    // The client side is torn down before the service object is deleted. This also runs after a
    // failed setup, so nothing here may count on m_connection being set.
    CClientConnectionHolder::destroyInstance();
    delete m_service;
    qunsetenv("APPDATA");
}

void tst_FormEventSearch::storeDay(const QUuid &device, const QDate &date, const QByteArray &blob)
{
    // A failure returns only to initTestCase, which goes on storing the other days; the setup
    // still counts as failed, so no test runs on a partly filled archive.
    QVERIFY(storeServiceDay(*m_service, QStringLiteral("T_CHANNEL"), device, date, blob, kWaitMs));
}

void tst_FormEventSearch::checkKinds(CFormEventSearch &dialog, const QList<int> &codes)
{
    // Works on the view's own model and real key events, so the check state changes the way it
    // does for a user and not through a direct call on the item.
    QTreeView *view = dialog.form().treeViewSelectEvents;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex index = view->model()->index(row, 0);
        // The role Qt::UserRole + 1 holds the kind's code. A code that no row carries is passed
        // over silently, so a test notices it only through its results.
        if (!codes.contains(index.data(Qt::UserRole + 1).toInt()))
            continue;
        // Space acts on the current index, so this has to be set first.
        view->setCurrentIndex(index);
        QTest::keyClick(view, Qt::Key_Space);
        // Space toggles the box. A kind that was already checked would be unchecked and fail here,
        // so call this once per code on a fresh dialog.
        QCOMPARE(index.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    }
}

void tst_FormEventSearch::chooseCustomInterval(CFormEventSearch &dialog, const QDate &from, const QDate &to)
{
    clickRadio(dialog.form().radioButtonDateIntevalCustom);
    // The dialog keeps the start from lying after the end by moving the other date. With both at
    // today, setting the end to 5 March 2024 pulls the start back to 5 March, and setting the
    // start to 4 March then leaves the end alone. The caller must pass a start that is not after
    // the end, or the second call moves the end.
    dialog.form().dateEditDateIntervalTo->setDate(to);
    dialog.form().dateEditDateIntervalFrom->setDate(from);
}

// Returns a bool because QVERIFY cannot be used in a function with a return value; callers wrap
// the call in QVERIFY. True says only that a request was begun and the waiting ended, not that
// anything was found, so tests compare the rows afterwards.
bool tst_FormEventSearch::search(CFormEventSearch &dialog)
{
    QTest::mouseClick(dialog.form().pushButtonSearch, Qt::LeftButton);
    // The click is handled before mouseClick returns, so a dialog that is not waiting by now has
    // sent no request, as when no kind is checked.
    if (!dialog.isWaiting())
        return false;
    return OXTTest::waitFor([&dialog] { return !dialog.isWaiting(); }, kWaitMs);
}

void tst_FormEventSearch::opensAsTheOperatorFirstSeesIt()
{
    CFormEventSearch dialog(m_model14, m_connection->guid());
    dialog.show();
    const SFormEventSearchUi &ui = dialog.form();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Event search"));
    QCOMPARE(dialog.size(), QSize(1000, 540));
    // Minimum and maximum equal the size, so the dialog cannot be resized and the splitter
    // geometry below can be compared exactly.
    QCOMPARE(dialog.minimumSize(), QSize(1000, 540));
    QCOMPARE(dialog.maximumSize(), QSize(1000, 540));
    QCOMPARE(ui.splitter->geometry(), QRect(11, 11, 981, 521));
    QCOMPARE(ui.groupBoxDateInterval->title(), QStringLiteral("Interval of dates"));
    QVERIFY(ui.radioButtonDateIntervalStandard->isChecked());
    QCOMPARE(ui.radioButtonDateIntevalCustom->text(), QStringLiteral("Custom"));
    QStringList intervals;
    for (int i = 0; i < ui.comboBoxDateIntervalStandard->count(); ++i) {
        intervals << ui.comboBoxDateIntervalStandard->itemText(i);
        // Each entry's data equals its position, which lets the other tests pick an interval by
        // index: 0 is Today and 8 is All the time.
        QCOMPARE(ui.comboBoxDateIntervalStandard->itemData(i).toInt(), i);
    }
    QCOMPARE(intervals, QStringList({"Today", "Yesterday", "Current week", "Previous week", "Current month",
                                     "Previous month", "Current year", "Previous year", "All the time"}));
    QCOMPARE(ui.labelDateIntervalFrom->text(), QStringLiteral("From:"));
    QCOMPARE(ui.labelDateIntervalTo->text(), QStringLiteral("To:"));
    QCOMPARE(ui.dateEditDateIntervalFrom->date(), QDate::currentDate());
    QCOMPARE(ui.dateEditDateIntervalTo->date(), QDate::currentDate());
    // The date fields are locked while the standard interval is chosen; intervalControls checks
    // the change in both directions.
    QVERIFY(!ui.dateEditDateIntervalFrom->isEnabled());
    QVERIFY(!ui.dateEditDateIntervalTo->isEnabled());
    QCOMPARE(ui.pushButtonSearch->text(), QStringLiteral("Search"));
    QCOMPARE(ui.treeViewSelectEvents->model()->headerData(0, Qt::Horizontal).toString(),
             QStringLiteral("Select events"));
    QCOMPARE(dialog.resultsModel()->columnCount(), 3);
    QCOMPARE(ui.treeViewTableEvents->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Event"));
    QCOMPARE(dialog.resultsModel()->rowCount(), 0);
    QVERIFY(!dialog.isWaiting());
    QCOMPARE(dialog.formName(), QStringLiteral("FormEventSearch"));
}

void tst_FormEventSearch::kindsFollowTheDeviceType_data()
{
    // An index into the devices array of kindsFollowTheDeviceType, so both orders have to be
    // changed together.
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("firstLabels");
    // The trailing spaces in the first two labels are part of the expected text, as the comparison
    // is exact.
    QTest::newRow("model 14") << 0 << 20 << 2
                              << QStringList{"Switching-on the device ", "Error ", "Entering incorrect PIN-code",
                                             "Entering correct PIN-code", "Installation 0 on a channel"};
    QTest::newRow("model 7") << 1 << 63 << 1
                             << QStringList{"Start device", "Switching off the device", "System errors",
                                            "System errors of measuring modules", "Switching lock relay or Switching inversion relay",
                                            "Changing lock relay of a channel"};
    // Expects the same type and number of kinds as model 7, so only the first label is compared
    // again.
    QTest::newRow("portable memory unit") << 2 << 63 << 1 << QStringList{"Start device"};
    // A known device can have a type of its own and still offer no kinds, unlike the unknown
    // device below, whose type is 0.
    QTest::newRow("video unit") << 3 << 0 << 5 << QStringList{};
    QTest::newRow("unknown device") << 4 << 0 << 0 << QStringList{};
}

void tst_FormEventSearch::kindsFollowTheDeviceType()
{
    QFETCH(int, which);
    QFETCH(int, count);
    QFETCH(int, type);
    QFETCH(QStringList, firstLabels);
    // The last guid is freshly made, so the service has no device for it.
    const QUuid devices[] = {m_model14, m_model7, m_memoryUnit, m_video, QUuid::createUuid()};
    CFormEventSearch dialog(devices[which], m_connection->guid());
    QCOMPARE(dialog.deviceType(), type);
    const QStringList labels = kindLabels(dialog);
    QCOMPARE(labels.size(), count);
    // Compares only as many labels as the row lists; for an empty list this always holds, and the
    // count above is the real check.
    QCOMPARE(labels.mid(0, firstLabels.size()), firstLabels);
    if (type == 1)
        QVERIFY(labels.contains(QStringLiteral("Change of a channel zero level")));
    // With type 0 the result table does not even get its columns, the same state that
    // withoutConnectionItOpensInert expects.
    if (type == 0)
        QCOMPARE(dialog.resultsModel()->columnCount(), 0);
    for (int row = 0; row < dialog.kindsModel()->rowCount(); ++row) {
        const QStandardItem *item = dialog.kindsModel()->item(row);
        QVERIFY(item->isCheckable());
        QVERIFY(!item->isEditable());
        QCOMPARE(item->checkState(), Qt::Unchecked);
        QCOMPARE(item->data(Qt::UserRole + 2).toList(), (QVariantList{-1, -1, -1}));
    }
}

void tst_FormEventSearch::intervalControls()
{
    CFormEventSearch dialog(m_model14, m_connection->guid());
    const SFormEventSearchUi &ui = dialog.form();
    clickRadio(ui.radioButtonDateIntevalCustom);
    QVERIFY(ui.dateEditDateIntervalFrom->isEnabled());
    QVERIFY(ui.dateEditDateIntervalTo->isEnabled());
    QVERIFY(!ui.comboBoxDateIntervalStandard->isEnabled());
    ui.dateEditDateIntervalFrom->setDate(QDate(2024, 3, 1));
    ui.dateEditDateIntervalTo->setDate(QDate(2024, 3, 10));
    // The start passes the end of 10 March, so the end must follow to 20 March. Setting the end to
    // 1 February below then pulls the start back in the same way.
    ui.dateEditDateIntervalFrom->setDate(QDate(2024, 3, 20));
    QCOMPARE(ui.dateEditDateIntervalTo->date(), QDate(2024, 3, 20));
    ui.dateEditDateIntervalTo->setDate(QDate(2024, 2, 1));
    QCOMPARE(ui.dateEditDateIntervalFrom->date(), QDate(2024, 2, 1));
    QDate from;
    QDate to;
    dialog.dateInterval(from, to);
    QCOMPARE(from, QDate(2024, 2, 1));
    QCOMPARE(to, QDate(2024, 2, 1));
    clickRadio(ui.radioButtonDateIntervalStandard);
    QVERIFY(ui.comboBoxDateIntervalStandard->isEnabled());
    QVERIFY(!ui.dateEditDateIntervalFrom->isEnabled());
    ui.comboBoxDateIntervalStandard->setCurrentIndex(8);
    dialog.dateInterval(from, to);
    // All the time is expressed as two null dates, so code that uses the interval must take null
    // as "no limit" and not as an invalid date.
    QVERIFY(from.isNull() && to.isNull());
    ui.comboBoxDateIntervalStandard->setCurrentIndex(0);
    dialog.dateInterval(from, to);
    QCOMPARE(from, QDate::currentDate());
}

void tst_FormEventSearch::searchListsModel14EventsInTimeOrder()
{
    CFormEventSearch dialog(m_model14, m_connection->guid());
    dialog.show();
    // Checks kinds 1, 3 and 8 but not 15, whose event at 12:30 lies within the interval and must
    // be missing from the rows.
    checkKinds(dialog, {1, 3, 8});
    chooseCustomInterval(dialog, QDate(2024, 3, 4), QDate(2024, 3, 5));
    QVERIFY(search(dialog));
    QCOMPARE(dialog.selectedKinds().size(), 3);
    // The date is shown only in the first row of each day. Events of equal time keep their stored
    // order, as with the calibration before the PIN code at 10:00. The 11:00 event 0x0403 has the
    // checked kind 3 but the detail 4, and no row is expected for it. The error at 12:00 comes
    // from kind 1 with data 129.
    QCOMPARE(rowTexts(dialog.resultsModel()),
             QStringList({"04.03.2024 | 10:00:00 | Saving calibration: channel Pressure, table 2",
                          " | 10:00:00 | Entering correct PIN-code (level of drilling master)",
                          " | 12:00:00 | Error: MI1 does not work",
                          "05.03.2024 | 09:00:00 | Saving calibration: channel Torque, table 1",
                          " | 09:00:00 | Saving calibration: channel Torque, table 3"}));
    const QStandardItemModel *results = dialog.resultsModel();
    // Row 1 shows an empty date cell, yet the role behind it still holds the full date, so code
    // that needs a row's day should read the role and not the text.
    QCOMPARE(results->item(1, 0)->data(Qt::UserRole + 1).toDate(), QDate(2024, 3, 4));
    QCOMPARE(results->item(1, 1)->data(Qt::UserRole + 1).toTime(), QTime(10, 0));
    QCOMPARE(results->item(2, 2)->data(Qt::UserRole + 1).toString(), QStringLiteral("Error: MI1 does not work"));
    QVERIFY(!results->item(0, 2)->isEditable());
}

void tst_FormEventSearch::searchListsModel7EventsEvenUnworded()
{
    CFormEventSearch dialog(m_model7, m_connection->guid());
    dialog.show();
    checkKinds(dialog, {2, 9});
    chooseCustomInterval(dialog, QDate(2024, 3, 1), QDate(2024, 3, 31));
    QVERIFY(search(dialog));
    // The second row has a time but no text: an event whose channel 7 has no name is still listed
    // rather than dropped.
    QCOMPARE(rowTexts(dialog.resultsModel()),
             QStringList({"04.03.2024 | 08:00:00 | The value of channel Weight was changed", " | 08:00:00 | ",
                          " | 09:00:00 | Switching off the device (emergency)"}));
}

void tst_FormEventSearch::allTheTimeReachesEveryStoredDay()
{
    CFormEventSearch dialog(m_model14, m_connection->guid());
    checkKinds(dialog, {8});
    dialog.form().comboBoxDateIntervalStandard->setCurrentIndex(8);
    QVERIFY(search(dialog));
    // One calibration on 4 March, two on 5 March and one on 6 March. The last row takes the name
    // Pressure from the list of 4 March, because its own day has no channels.
    QCOMPARE(rowTexts(dialog.resultsModel()).size(), 4);
    QCOMPARE(rowTexts(dialog.resultsModel()).last(),
             QStringLiteral("06.03.2024 | 08:00:00 | Saving calibration: channel Pressure, table 1"));
    // The results stay while a search of another interval finds nothing.
    dialog.form().comboBoxDateIntervalStandard->setCurrentIndex(0);
    QVERIFY(search(dialog));
    // All stored days lie in March 2024, so Today matches none of them, and the four rows of the
    // first search are gone once the wait is over.
    QCOMPARE(dialog.resultsModel()->rowCount(), 0);
}

void tst_FormEventSearch::nothingCheckedSendsNothing()
{
    CFormEventSearch dialog(m_model14, m_connection->guid());
    QTest::mouseClick(dialog.form().pushButtonSearch, Qt::LeftButton);
    QVERIFY(!dialog.isWaiting());
    // Zero means that this dialog has not sent a request.
    QCOMPARE(dialog.pendingRequestId(), 0u);
}

void tst_FormEventSearch::foreignStaleAndLateAnswersChangeNothing()
{
    CFormEventSearch dialog(m_model14, m_connection->guid());
    checkKinds(dialog, {8});
    chooseCustomInterval(dialog, QDate(2024, 3, 5), QDate(2024, 3, 5));
    QVERIFY(search(dialog));
    // Two rows are the baseline. The made-up answer holds three events of the checked kind, so
    // accepting it would show in the row count.
    QCOMPARE(dialog.resultsModel()->rowCount(), 2);

    // A day of events the dialog would list, were the answer its own.
    auto answer = [this](const QUuid &device) {
        auto *info = new COXTDBKVT80ArchiveChannelsInfo;
        info->setDeviceGuid(device);
        auto *item = new COXTDBKVT80ArchiveChannelsDateItem;
        item->setDate(QDate(2024, 3, 7));
        item->setData(storedDay(QDate(2024, 3, 7), {channelInfo(2, "Pressure")},
                                {eventBlock(1, msecsAt(1), 0x0208), eventBlock(2, msecsAt(2), 0x0208),
                                 eventBlock(3, msecsAt(3), 0x0208)}));
        info->insertDateItem(item);
        return info;
    };
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    // Read before the second click, so that it differs from the id of the request that click
    // sends.
    const uint pending = dialog.pendingRequestId();
    QTest::mouseClick(dialog.form().pushButtonSearch, Qt::LeftButton);
    QVERIFY(dialog.isWaiting());
    const uint newer = dialog.pendingRequestId();
    QVERIFY(newer > pending);
    // Each of these four answers has one thing wrong: an unknown connection, an old request id,
    // another device's data, and no data at all. The dialog must match connection, request and
    // device before it touches its rows.
    emit holder->signalConnectionGettedKvt80ArchiveChannelsInfoForSelectEvents(QUuid::createUuid(), newer,
                                                                               answer(m_model14));
    emit holder->signalConnectionGettedKvt80ArchiveChannelsInfoForSelectEvents(m_connection->guid(), pending,
                                                                               answer(m_model14));
    emit holder->signalConnectionGettedKvt80ArchiveChannelsInfoForSelectEvents(m_connection->guid(), newer,
                                                                               answer(m_model7));
    emit holder->signalConnectionGettedKvt80ArchiveChannelsInfoForSelectEvents(m_connection->guid(), newer, nullptr);
    QCOMPARE(dialog.resultsModel()->rowCount(), 2);
    // The wait is now ended by the service's own answer, which holds the same two events of 5
    // March, so the count stays at 2.
    QVERIFY(OXTTest::waitFor([&dialog] { return !dialog.isWaiting(); }, kWaitMs));
    QCOMPARE(dialog.resultsModel()->rowCount(), 2);
    // After the wait ended even the right answer is too late.
    emit holder->signalConnectionGettedKvt80ArchiveChannelsInfoForSelectEvents(m_connection->guid(), newer,
                                                                               answer(m_model14));
    QCOMPARE(dialog.resultsModel()->rowCount(), 2);
}

void tst_FormEventSearch::damagedDayKeepsWhatWasRead()
{
    CFormEventSearch dialog(m_damaged, m_connection->guid());
    checkKinds(dialog, {2});
    chooseCustomInterval(dialog, QDate(2024, 3, 4), QDate(2024, 3, 6));
    QVERIFY(search(dialog));
    // The cut day keeps its 07:00 event, the day that cannot be unpacked adds nothing, and neither
    // stops the search from reaching 6 March.
    QCOMPARE(rowTexts(dialog.resultsModel()),
             QStringList({"04.03.2024 | 07:00:00 | Entering incorrect PIN-code",
                          "06.03.2024 | 06:00:00 | Entering incorrect PIN-code"}));
}

void tst_FormEventSearch::withoutConnectionItOpensInert()
{
    // The device is a real one and only the connection guid is unknown, so the empty state below
    // comes from the missing connection.
    CFormEventSearch dialog(m_model14, QUuid::createUuid());
    QCOMPARE(dialog.deviceType(), 0);
    QCOMPARE(dialog.kindsModel()->rowCount(), 0);
    QCOMPARE(dialog.resultsModel()->columnCount(), 0);
    QTest::mouseClick(dialog.form().pushButtonSearch, Qt::LeftButton);
    QVERIFY(!dialog.isWaiting());
}

// OXT_EVENTSEARCH_LOOK_DIR=<folder>: the dialog after a search, in English and
// (with OXT_EVENTSEARCH_LOOK_RUSSIAN=1) in Russian, as PNGs there.
void tst_FormEventSearch::look()
{
    const QString folder = qEnvironmentVariable("OXT_EVENTSEARCH_LOOK_DIR");
    // A variable that is set but empty also skips the test, so ordinary runs write no pictures.
    if (folder.isEmpty())
        QSKIP("OXT_EVENTSEARCH_LOOK_DIR not set");
    QTranslator translator;
    // Unset or non-numeric values read as 0 and leave the dialog in English.
    if (qEnvironmentVariableIntValue("OXT_EVENTSEARCH_LOOK_RUSSIAN")) {
        QVERIFY(translator.load(QStringLiteral("oxtmanager_ru"),
                                OXTTest::builtTranslationsFolder()));
        // Installed before the dialog is created, so that its texts are already translated when
        // they are first set.
        QCoreApplication::installTranslator(&translator);
    }
    CFormEventSearch dialog(m_model14, m_connection->guid());
    dialog.show();
    checkKinds(dialog, {1, 3, 8});
    dialog.form().comboBoxDateIntervalStandard->setCurrentIndex(8);
    QVERIFY(search(dialog));
    // Lets the event loop handle outstanding layout and paint work before the picture is taken.
    QTest::qWait(200);
    // The folder must already exist, since saving does not create it. The file names are the same
    // for both languages, so a second run into the same folder overwrites the first.
    QVERIFY(dialog.grab().save(QDir(folder).filePath(QStringLiteral("eventsearch.png"))));
    // The wait overlay over a search that is still under way.
    QTest::mouseClick(dialog.form().pushButtonSearch, Qt::LeftButton);
    // Called directly, with no wait between the click and the grab, so the picture is taken before
    // the answer can end the search.
    dialog.slotBeforeWaitTimeout();
    QVERIFY(dialog.grab().save(QDir(folder).filePath(QStringLiteral("eventsearch-wait.png"))));
    // Harmless in an English run: removing a translator that was not installed only returns false.
    QCoreApplication::removeTranslator(&translator);
}

// Creates the QApplication that the widgets need. The moc include below is required because a
// class with Q_OBJECT is defined in this source file, and its name has to follow the file's.
QTEST_MAIN(tst_FormEventSearch)
#include "tst_formeventsearch.moc"
