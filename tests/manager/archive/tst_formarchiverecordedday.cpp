#include "eventwait.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QScreen>
#include <QTabWidget>
#include <QTranslator>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include "hangbound.h"
#include "modalsteps.h"
#include "trendfixtures.h"

#include "archive/archivetabchartarea.h"
#include "archive/archivetabcodestree.h"
#include "archive/archivetabwidget.h"
#include "archive/archivewindowexport.h"
#include "archive/codesstore.h"
#include "archive/formarchive.h"
#include "archivedayfixtures.h"
#include "codesgroupopening.h"
#include "charts/channelcurve.h"
#include "charts/channelcurvedata.h"
#include "charts/channelschart.h"
#include "charts/managerprintdialog.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"
#include "widgets/codessortfilterproxymodel.h"

using namespace OXTCore;
using namespace OXTGui;
using namespace OXTTest;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;
// A record every five minutes (the works change on the half hour): a few
// hundred for the days the service reads.
constexpr int kRhythmMs = 300000;

// The crew's brigade and well move on at the shift's start every few days;
// a day on which neither moves keeps one brigade and one well all day, so
// that each work's stretches are the schedule's own. The latest such day
// before today.
QDate dayOfOneCrew(const OXTSim::SSimCrewSchedule &schedule)
{
    for (QDate day = QDate::currentDate().addDays(-1);; day = day.addDays(-1)) {
        const OXTSim::SSimCrewCodes before = schedule.codesAt(QDateTime(day, QTime(0, 0)), {});
        const OXTSim::SSimCrewCodes after = schedule.codesAt(QDateTime(day, QTime(23, 59)), {});
        if (before.brigade == after.brigade && before.well == after.well)
            return day;
    }
}

// The latest day before today on which the crew changes at the shift's
// start.
QDate dayOfCrewChange(const OXTSim::SSimCrewSchedule &schedule)
{
    for (QDate day = QDate::currentDate().addDays(-1);; day = day.addDays(-1)) {
        const OXTSim::SSimCrewCodes before = schedule.codesAt(QDateTime(day, schedule.shiftTime.addMSecs(-1)), {});
        const OXTSim::SSimCrewCodes after = schedule.codesAt(QDateTime(day, schedule.shiftTime), {});
        if (before.brigade != after.brigade)
            return day;
    }
}

// The stretches of a work by the schedule: from each of its starts to the
// next work's.
QList<QPair<QTime, QTime>> scheduledStretches(const OXTSim::SSimCrewSchedule &schedule, quint32 work)
{
    QList<QPair<QTime, QTime>> stretches;
    for (int i = 0; i < schedule.works.size(); ++i) {
        if (schedule.works.at(i).second != work)
            continue;
        const QTime end = i + 1 < schedule.works.size() ? schedule.works.at(i + 1).first : QTime(23, 59, 59, 999);
        stretches.append({schedule.works.at(i).first, end});
    }
    return stretches;
}

QString duration(const QTime &from, const QTime &to)
{
    return QTime(0, 0).addMSecs(from.msecsTo(to)).toString(QStringLiteral("hh:mm:ss"));
}

// The times of an events table's rows ("date | time | text").
QList<QTime> eventTimesOf(const QStringList &rows)
{
    QList<QTime> times;
    for (const QString &row : rows)
        times << QTime::fromString(row.section(QStringLiteral(" | "), 1, 1), QStringLiteral("hh:mm:ss"));
    return times;
}

// The rows of a Time table of one day ("from | date | to | date | length")
// as spans of the day.
QList<QPair<QTime, QTime>> timeSpansOf(const QStringList &rows)
{
    QList<QPair<QTime, QTime>> spans;
    for (const QString &row : rows)
        spans.append({QTime::fromString(row.section(QStringLiteral(" | "), 0, 0), QStringLiteral("hh:mm:ss")),
                      QTime::fromString(row.section(QStringLiteral(" | "), 2, 2), QStringLiteral("hh:mm:ss"))});
    return spans;
}

SChannelCurveData *firstLoadedCurve(const CFormArchive &window)
{
    for (CChannelsChart *chart : window.grid().charts())
        for (CChannelCurve *curve : chart->channelCurves())
            if (curve->curveData() && curve->curveData()->dataLoaded && !curve->curveData()->xValues.isEmpty())
                return curve->curveData();
    return nullptr;
}


// The codes tree's rows by the schedule, for the type "Brigade": each
// brigade's days from the first record on to the last day, each day with
// the works and wells of the brigade's records (the instrument's own field
// and cluster throughout).
using TScheduledTree = QMap<quint32, QMap<QDate, QSet<QPair<quint32, QByteArray>>>>;

TScheduledTree scheduledTree(const OXTSim::SSimCrewSchedule &schedule, const QDateTime &first, const QDate &last,
                             int rhythmMs)
{
    TScheduledTree tree;
    for (QDateTime time = first; time.date() <= last; time = time.addMSecs(rhythmMs)) {
        const OXTSim::SSimCrewCodes codes = schedule.codesAt(time, {});
        tree[codes.brigade][time.date()].insert({codes.work, codes.well});
    }
    return tree;
}

// The rows the tree shows with the brigades opened (their days open too
// when daysOpen), one line each: "brigade B", "  dd.MM.yyyy",
// "    work W well N". The tree sorts by the codes as numbers.
QStringList scheduledRows(const TScheduledTree &tree, const QList<quint32> &opened, bool daysOpen)
{
    QStringList rows;
    for (auto brigade = tree.cbegin(); brigade != tree.cend(); ++brigade) {
        rows << QStringLiteral("brigade %1").arg(brigade.key());
        if (!opened.contains(brigade.key()))
            continue;
        for (auto day = brigade->cbegin(); day != brigade->cend(); ++day) {
            rows << QStringLiteral("  ") + day.key().toString(QStringLiteral("dd.MM.yyyy"));
            if (!daysOpen)
                continue;
            QList<QPair<quint32, quint32>> entries;
            for (const QPair<quint32, QByteArray> &entry : day.value())
                entries.append({entry.first, entry.second.toUInt()});
            std::sort(entries.begin(), entries.end());
            for (const auto &entry : qAsConst(entries))
                rows << QStringLiteral("    work %1 well %2").arg(entry.first).arg(entry.second);
        }
    }
    return rows;
}

// What the view shows, top to bottom, in the lines of scheduledRows; a row
// out of its place (not right below the one before, or its item widget
// elsewhere) is named in problems.
QStringList shownRows(const QTreeView *tree, QStringList *problems)
{
    QStringList rows;
    QRect above;
    for (QModelIndex index = tree->model()->index(0, 0); index.isValid(); index = tree->indexBelow(index)) {
        const TMapKVT80CodeTypeString codes = index.data(Qt::UserRole + 2).value<TMapKVT80CodeTypeString>();
        QString row;
        if (!index.parent().isValid())
            row = QStringLiteral("brigade ") + codes.value(KVT80CodeBrigade);
        else if (!index.parent().parent().isValid())
            row = QStringLiteral("  ") + (index.data(Qt::UserRole + 4).type() == QVariant::Date
                                              ? index.data(Qt::UserRole + 4).toDate().toString(QStringLiteral("dd.MM.yyyy"))
                                              : QStringLiteral("placeholder"));
        else
            row = QStringLiteral("    work %1 well %2").arg(codes.value(KVT80CodeWork), codes.value(KVT80CodeWell));
        rows << row;
        const QRect rect = tree->visualRect(index);
        if (above.isValid() && rect.top() != above.bottom() + 1)
            *problems << row + QStringLiteral(" at %1, the row above ends at %2").arg(rect.top()).arg(above.bottom());
        const bool drawnByWidget = !index.parent().isValid() || index.parent().parent().isValid();
        const QWidget *widget = tree->indexWidget(index);
        if (drawnByWidget && (!widget || widget->isHidden() || widget->geometry().top() != rect.top()))
            *problems << row + QStringLiteral(": its item widget is not on it");
        above = rect;
    }
    return rows;
}
} // namespace

// A day of a model 14 as the simulator records it on its rig (the first
// look's instrument: its crew's works by the time of day), polled by the
// real service and shown in the archive window from its codes tree: the
// day's row and the row of one work, whose view shows each of its stretches
// with the times the record gives.
class tst_FormArchiveRecordedDay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void aWorksViewShowsEachOfItsStretches();
    void aBrigadesDayListsItsOwnEvents_data();
    void aBrigadesDayListsItsOwnEvents();
    void everyWayOfOpeningTheCodesTreeShowsItsRows_data();
    void everyWayOfOpeningTheCodesTreeShowsItsRows();
    void look();

private:
    bool showRow(CFormArchive &window, QStandardItem *item);
    // The window shown on the day, the day row of the brigade (any, when
    // empty) chosen once the service has read the brigade's records of the
    // day from first to last; that row, else null.
    QStandardItem *showRecordedDay(CFormArchive &window, const QDate &day, const QString &brigade, const QTime &first,
                                   const QTime &last);
    QStandardItem *showRecordedDay(CFormArchive &window)
    {
        return showRecordedDay(window, m_day, QString(), QTime(0, 0), QTime(23, 55));
    }
    QStandardItem *workRow(QStandardItem *dayRow, const QString &work);
    // The window on the days from the first record to the last whole day, by
    // brigade, once the service has read them all as the schedule has them;
    // false when it does not get there.
    bool showRecordedDays(CFormArchive &window, const TScheduledTree &expected);
    // The group row of a brigade, shown through the proxy.
    static QModelIndex brigadeRow(CFormArchive &window, quint32 brigade);
    // The archive tab on the day, the brigade's day row shown; false when it
    // does not get there.
    bool showTabDay(CArchiveTabWidget &tab, const QDate &day, const QString &brigade);

    QTemporaryDir m_appData;
    CServiceProcess *m_service = nullptr;
    CClientConnection *m_connection = nullptr;
    OXTSim::CSimInstrument m_sim;
    OXTSim::CSimModel14 *m_model = nullptr;
    OXTSim::CSimModel14Recorder *m_recorder = nullptr;
    OXTSim::CSimTcpListenLink *m_link = nullptr;
    QUuid m_device;
    QDate m_day;
    // The time of the first record, and the last day recorded whole.
    QDateTime m_firstRecord;
    QDate m_lastDay;
    // The day on which the crew changes at the shift's start.
    QDate m_crewDay;
};

void tst_FormArchiveRecordedDay::initTestCase()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
    m_sim.setAddress(5);
    OXTSim::SSimSerialNumber serial;
    serial.serial = quint16(0x1000 + QRandomGenerator::global()->bounded(0xE000));
    m_sim.setSerialNumber(serial);
    m_model = new OXTSim::CSimModel14(&m_sim, 4096, 8);
    OXTSim::applyFieldProfile(*m_model);
    // The rig's channels on swings whose periods divide a day, so that every
    // day is recorded alike whatever day it is (the pressure past its limit
    // now and then).
    const char *waves[] = {"square:28:16:675+sine:0:4:3456+sine:0:3:14400", "sine:6.5:1.5:1350+sine:0:2.3:10800",
                           "triangle:7:4:675+sine:0:2:21600", "square:40:25:1350+sine:0:8:2700"};
    for (int i = 0; i < m_model->channels.size() && i < 4; ++i)
        QVERIFY(OXTSim::SSimWaveform::fromText(QString::fromLatin1(waves[i]), m_model->channels[i].waveform));
    m_recorder = new OXTSim::CSimModel14Recorder(m_model);
    m_recorder->schedule = OXTSim::fieldSchedule14();
    m_recorder->setRhythmMs(kRhythmMs);
    m_day = dayOfOneCrew(m_recorder->schedule);
    m_crewDay = dayOfCrewChange(m_recorder->schedule);
    m_firstRecord = QDateTime(qMin(m_day, m_crewDay), QTime(0, 0));
    m_lastDay = QDate::currentDate().addDays(-1);
    m_recorder->recordHistory(m_firstRecord);
    // The poller reads a cluster once it is complete.
    m_model->closeCluster();
    m_link = new OXTSim::CSimTcpListenLink(&m_sim);
    QVERIFY(m_link->listen(QHostAddress::LocalHost, 0));

    m_service = new CServiceProcess;
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    CProjectEditor editor(m_service->clientsPort());
    QVERIFY(editor.login(kWaitMs));
    m_connection = connectAsAdministrator(*m_service, QStringLiteral("Rig server"), kWaitMs);
    QVERIFY(m_connection);
    QVERIFY(OXTTest::waitFor([&] { return !topSubdivision(m_connection).isNull(); }, kWaitMs));
    m_device = addPolledModel14Through(editor, topSubdivision(m_connection), m_link->port(), kWaitMs);
    QVERIFY(!m_device.isNull());
    frontSystemOf(m_connection)->addFrontDevice(COXTFrontDevice::create(m_device));
}

void tst_FormArchiveRecordedDay::cleanupTestCase()
{
    CClientConnectionHolder::destroyInstance();
    delete m_service;
    delete m_link;
    delete m_recorder;
    delete m_model;
    qunsetenv("APPDATA");
}

bool tst_FormArchiveRecordedDay::showRow(CFormArchive &window, QStandardItem *item)
{
    const quint32 before = window.display().sentChannelsRequest().requestId;
    window.codes().selectionModel()->clearSelection();
    window.codes().selectionModel()->select(window.codes().proxyModel()->mapFromSource(item->index()),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // A row whose choice asks for nothing (one the tree is filling again) is
    // chosen again by the caller.
    if (!OXTTest::waitFor([&] { return window.display().sentChannelsRequest().requestId != before; }, 2000))
        return false;
    return OXTTest::waitFor([&] { return !window.isWaiting() && !window.grid().charts().isEmpty(); }, kWaitMs);
}

namespace {
// The window's interval asked for again, half a second apart, until what
// the test waits for is in its answer (true), or the bound passes. The
// service reads the ring a cluster at a time and may hold part of it for a
// minute.
bool askUntil(CFormArchive &window, const std::function<bool()> &done)
{
    QElapsedTimer reading;
    reading.start();
    while (reading.elapsed() < 2 * hangBound(kWaitMs)) {
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("pushButtonDateOk")), Qt::LeftButton);
        if (!OXTTest::waitFor([&] { return !window.isWaiting(); }, kWaitMs))
            return false;
        if (done())
            return true;
        QTest::qWait(500);
    }
    return false;
}
} // namespace

QStandardItem *tst_FormArchiveRecordedDay::showRecordedDay(CFormArchive &window, const QDate &day,
                                                           const QString &brigade, const QTime &first,
                                                           const QTime &last)
{
    window.show();
    if (!OXTTest::waitFor([&] { return !window.choice().isLoadingSettings() && !window.isWaiting(); }, kWaitMs))
        return nullptr;
    child<QDateEdit>(&window, "dateEditDateIntervalTo")->setDate(day);
    child<QDateEdit>(&window, "dateEditDateIntervalFrom")->setDate(day);
    // The service reads the ring a cluster at a time, newest first, and may
    // hold part of it for a minute before its answers hold it: the day is
    // asked for again until the brigade's first record and its last are in.
    QStandardItem *shown = nullptr;
    const bool got = askUntil(window, [&]() {
        QStandardItem *group = nullptr;
        for (int row = 0; row < window.codes().model()->rowCount() && !group; ++row) {
            QStandardItem *item = window.codes().model()->item(row);
            const TMapKVT80CodeTypeString codes = item->data(Qt::UserRole + 2).value<TMapKVT80CodeTypeString>();
            if (brigade.isEmpty() || codes.value(KVT80CodeBrigade) == brigade)
                group = item;
        }
        QStandardItem *dayRow = nullptr;
        if (group) {
            if (!openCodesGroup(window, group))
                return false;
            dayRow = group->child(0);
        }
        if (dayRow && dayRow->data(Qt::UserRole).toUuid() == m_device && showRow(window, dayRow)) {
            const SChannelCurveData *curve = firstLoadedCurve(window);
            const double firstMs = double(QDateTime(day, first).toMSecsSinceEpoch());
            const double lastMs = double(QDateTime(day, last).toMSecsSinceEpoch());
            if (curve && curve->xValues.contains(firstMs) && curve->xValues.contains(lastMs)) {
                shown = dayRow;
                return true;
            }
        }
        return false;
    });
    return got ? shown : nullptr;
}

bool tst_FormArchiveRecordedDay::showTabDay(CArchiveTabWidget &tab, const QDate &day, const QString &brigade)
{
    tab.resize(1600, 1000);
    tab.show();
    if (!OXTTest::waitFor([&] { return child<QTimer>(&tab, "codesRefreshTimer")->isActive(); }, kWaitMs))
        return false;
    child<QRadioButton>(&tab, "radioButtonDateIntevalCustom")->setChecked(true);
    child<QDateEdit>(&tab, "dateEditDateIntervalTo")->setDate(day);
    child<QDateEdit>(&tab, "dateEditDateIntervalFrom")->setDate(day);
    QTest::mouseClick(child<QPushButton>(&tab, "pushButtonDateOk"), Qt::LeftButton);
    QStandardItem *dayRow = nullptr;
    const auto findDayRow = [&] {
        for (int row = 0; row < tab.codesTree().model()->rowCount() && !dayRow; ++row) {
            // The brigade's rows: its days, each with the device's records.
            QStandardItem *top = tab.codesTree().model()->item(row);
            if (top->data(Qt::UserRole + 2).value<TMapKVT80CodeTypeString>().value(KVT80CodeBrigade) != brigade)
                continue;
            for (int d = 0; d < top->rowCount() && !dayRow; ++d) {
                QStandardItem *candidate = top->child(d);
                QStandardItem *entry = candidate ? candidate->child(0) : nullptr;
                if (candidate->data(Qt::UserRole + 4).toDate() == day && entry
                    && entry->data(Qt::UserRole).toUuid() == m_device)
                    dayRow = candidate;
            }
        }
        return dayRow != nullptr;
    };
    if (!OXTTest::waitFor(findDayRow, kWaitMs))
        return false;
    QSignalSpy answers(CClientConnectionHolder::instance(),
                       &CClientConnectionHolder::signalConnectionGettedKvt80ArchiveChannelsInfo);
    const QModelIndex index = tab.codesTree().proxy()->mapFromSource(dayRow->index());
    tab.codesTree().selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const uint id = tab.chartArea().pendingRequest().requestId;
    return OXTTest::waitFor([&] {
        for (const QList<QVariant> &answer : qAsConst(answers))
            if (answer.at(1).toUInt() == id)
                return true;
        return false;
    }, kWaitMs) && !tab.chartArea().charts().isEmpty();
}

QStandardItem *tst_FormArchiveRecordedDay::workRow(QStandardItem *dayRow, const QString &work)
{
    for (int row = 0; row < dayRow->rowCount(); ++row) {
        const TMapKVT80CodeTypeString codes = dayRow->child(row)->data(Qt::UserRole + 2).value<TMapKVT80CodeTypeString>();
        if (codes.value(KVT80CodeWork) == work)
            return dayRow->child(row);
    }
    return nullptr;
}

// The day's row lists every work of the day, work 3 among them at the
// times of the schedule; the row of work 3 shows those stretches alone, as
// long, with the events within them, and its CSV holds every second once.
void tst_FormArchiveRecordedDay::aWorksViewShowsEachOfItsStretches()
{
    const QList<QPair<QTime, QTime>> stretches = scheduledStretches(m_recorder->schedule, 3);
    QCOMPARE(stretches.size(), 2);
    const QString dayText = m_day.toString(QStringLiteral("dd.MM.yyyy"));
    QStringList timeRows;
    QStringList workRows;
    QTime total(0, 0);
    for (int i = 0; i < stretches.size(); ++i) {
        const QString from = stretches.at(i).first.toString(QStringLiteral("hh:mm:ss"));
        const QString to = stretches.at(i).second.toString(QStringLiteral("hh:mm:ss"));
        const QString length = duration(stretches.at(i).first, stretches.at(i).second);
        timeRows << QStringList{from, i == 0 ? dayText : QString(), to, i == 0 ? dayText : QString(), length}.join(
            QStringLiteral(" | "));
        workRows << QStringList{i == 0 ? dayText : QString(), from, QStringLiteral("<3>"), length}.join(
            QStringLiteral(" | "));
        total = total.addMSecs(stretches.at(i).first.msecsTo(stretches.at(i).second));
    }

    CFormArchive window;
    window.resize(1600, 1000);
    QStandardItem *dayRow = showRecordedDay(window);
    QVERIFY(dayRow);
    // The day's row: work 3 at its two starts, each to the next work's start.
    const QStringList dayWorks = rowTexts(window.display().worksModel());
    for (int i = 0; i < stretches.size(); ++i) {
        const QString start = stretches.at(i).first.toString(QStringLiteral("hh:mm:ss"));
        QVERIFY2(dayWorks.filter(QStringLiteral(" | ") + start + QStringLiteral(" | <3> | ")
                                 + duration(stretches.at(i).first, stretches.at(i).second))
                         .size()
                     == 1,
                 qPrintable(dayWorks.join(QLatin1Char('\n'))));
    }
    // The day's events within work 3's stretches.
    QStringList expectedEvents;
    {
        const QStringList all = rowTexts(window.display().eventsModel());
        QVERIFY(!all.isEmpty());
        for (const QString &row : all) {
            const QTime time = QTime::fromString(row.section(QStringLiteral(" | "), 1, 1), QStringLiteral("hh:mm:ss"));
            for (const auto &stretch : stretches)
                if (stretch.first <= time && time < stretch.second)
                    expectedEvents << row.section(QStringLiteral(" | "), 1);
        }
    }

    // The row of work 3.
    QStandardItem *work = workRow(dayRow, QStringLiteral("3"));
    QVERIFY(work);
    QVERIFY(showRow(window, work));
    QCOMPARE(rowTexts(window.display().timeModel()), timeRows);
    QCOMPARE(rowTexts(window.display().worksModel()), workRows);
    QCOMPARE(rowTexts(window.display().analysisModel()).value(0),
             QStringLiteral("Total time | ") + total.toString(QStringLiteral("hh:mm:ss")));
    QStringList events;
    for (const QString &row : rowTexts(window.display().eventsModel()))
        events << row.section(QStringLiteral(" | "), 1);
    QCOMPARE(events, expectedEvents);
    QCOMPARE(child<QLabel>(&window, "labelWork")->text(), QStringLiteral("<3>"));

    // Its chart's CSV: the gap between the stretches is one row of its own.
    SChannelCurveData *curve = firstLoadedCurve(window);
    QVERIFY(curve);
    const QStringList csv = CArchiveWindowExport::chartCsvText({curve}).split(QLatin1Char('\n'));
    QVERIFY2(csvRowsTile(csv).isEmpty(), qPrintable(csvRowsTile(csv)));
    const QString gap = QStringLiteral(";") + stretches.first().second.toString(QStringLiteral("hh:mm:ss"))
                        + QStringLiteral(";=\"-\";") + duration(stretches.first().second, stretches.last().first)
                        + QLatin1Char(';');
    QVERIFY2(csv.contains(gap), qPrintable(csv.mid(0, 8).join(QLatin1Char('\n'))));
}

void tst_FormArchiveRecordedDay::aBrigadesDayListsItsOwnEvents_data()
{
    QTest::addColumn<QString>("brigade");
    QTest::addColumn<QTime>("from");
    QTest::addColumn<QTime>("to");
    // The last record of the brigade's records.
    QTest::addColumn<QTime>("last");
    const OXTSim::SSimCrewSchedule &schedule = m_recorder->schedule;
    const QTime shift = schedule.shiftTime;
    const auto brigadeAt = [&](const QTime &time) {
        return QString::number(schedule.codesAt(QDateTime(m_crewDay, time), {}).brigade);
    };
    // The crew of the night to the shift's start, whose stretch ends at the
    // next crew's first record; the next crew to the day's end.
    QTest::newRow("brigade day on a day whose brigade changes at the shift: the crew before")
        << brigadeAt(shift.addMSecs(-1)) << QTime(0, 0) << shift << shift.addMSecs(-kRhythmMs);
    QTest::newRow("brigade day on a day whose brigade changes at the shift: the crew after")
        << brigadeAt(shift) << shift << QTime(23, 59, 59, 999) << QTime(23, 55);
}

// A brigade's day row on a day whose crew changes at the shift: the window
// shows the brigade's records and only the events the instrument recorded
// with them, inside the Time table's rows; the report, the chart's CSV and
// the archive tab's day row of the brigade give the same.
void tst_FormArchiveRecordedDay::aBrigadesDayListsItsOwnEvents()
{
    QFETCH(QString, brigade);
    QFETCH(QTime, from);
    QFETCH(QTime, to);
    QFETCH(QTime, last);
    const QString dayText = m_crewDay.toString(QStringLiteral("dd.MM.yyyy"));
    // The events the instrument wrote with the brigade's records.
    QList<QTime> expectedTimes;
    for (const OXTSim::SSimWrittenEvent &event : m_recorder->writtenEvents()) {
        const QDateTime local = event.time.toLocalTime();
        if (local.date() == m_crewDay && QString::number(event.brigade) == brigade)
            expectedTimes << QTime(local.time().hour(), local.time().minute(), local.time().second());
    }
    QVERIFY(!expectedTimes.isEmpty());

    CFormArchive window;
    window.resize(1600, 1000);
    QVERIFY(showRecordedDay(window, m_crewDay, brigade, from, last));
    const QString timeRow = QStringList{from.toString(QStringLiteral("hh:mm:ss")), dayText,
                                        to.toString(QStringLiteral("hh:mm:ss")), dayText, duration(from, to)}
                                .join(QStringLiteral(" | "));
    QCOMPARE(rowTexts(window.display().timeModel()), QStringList{timeRow});
    const QStringList events = rowTexts(window.display().eventsModel());
    QCOMPARE(eventTimesOf(events), expectedTimes);
    const QList<QPair<QTime, QTime>> spans = timeSpansOf(rowTexts(window.display().timeModel()));
    for (const QTime &time : eventTimesOf(events))
        QVERIFY2(std::any_of(spans.cbegin(), spans.cend(),
                             [&](const QPair<QTime, QTime> &span) { return span.first <= time && time <= span.second; }),
                 qPrintable(time.toString()));

    // The report prints the same events.
    QStringList texts;
    QStringList times;
    for (const QString &row : events) {
        times << row.section(QStringLiteral(" | "), 1, 1);
        texts << row.section(QStringLiteral(" | "), 2);
    }
    QCOMPARE(window.display().printReport().eventTimes, times);
    QCOMPARE(window.display().printReport().eventTexts, texts);
    QCOMPARE(window.display().printReport().eventDates.value(0), dayText);

    // The chart's CSV runs over the Time table's rows, every second once.
    SChannelCurveData *curve = firstLoadedCurve(window);
    QVERIFY(curve);
    QStringList csv = CArchiveWindowExport::chartCsvText({curve}).split(QLatin1Char('\n'));
    csv.removeAll(QString());
    QVERIFY2(csvRowsTile(csv).isEmpty(), qPrintable(csvRowsTile(csv)));
    QCOMPARE(csv.value(1).section(QLatin1Char(';'), 1, 1), from.toString(QStringLiteral("hh:mm:ss")));
    QCOMPARE(csv.last().section(QLatin1Char(';'), 1, 1), to.toString(QStringLiteral("hh:mm:ss")));

    // The archive tab's day row of the brigade lists them alike.
    CArchiveTabWidget tab;
    QVERIFY(showTabDay(tab, m_crewDay, brigade));
    QCOMPARE(rowTexts(tab.chartArea().eventsModel()), events);
    tab.saveSettings();
}

bool tst_FormArchiveRecordedDay::showRecordedDays(CFormArchive &window, const TScheduledTree &expected)
{
    window.resize(1280, 800);
    window.show();
    if (!OXTTest::waitFor([&] { return !window.choice().isLoadingSettings() && !window.isWaiting(); }, kWaitMs))
        return false;
    child<QComboBox>(&window, "comboBoxTypeOfInformation")->setCurrentIndex(0);
    if (child<QAction>(&window, "actionShowAllWorks")->isChecked())
        child<QAction>(&window, "actionShowAllWorks")->trigger();
    child<QDateEdit>(&window, "dateEditDateIntervalTo")->setDate(m_lastDay);
    child<QDateEdit>(&window, "dateEditDateIntervalFrom")->setDate(m_firstRecord.date());
    // The days the store holds, by brigade, as the schedule gives them.
    const auto stored = [&]() {
        TScheduledTree tree;
        const TCodesStore &store = window.codes().store();
        for (int row = 0; row < window.codes().model()->rowCount(); ++row) {
            QStandardItem *group = window.codes().model()->item(row);
            const quint32 brigade =
                group->data(Qt::UserRole + 2).value<TMapKVT80CodeTypeString>().value(KVT80CodeBrigade).toUInt();
            const QMap<QDate, SCodesStoreDay *> *days = store.value(window.codes().keyOfCodesTreeItem(group).groupKey);
            if (!days)
                continue;
            for (auto day = days->cbegin(); day != days->cend(); ++day) {
                for (const SCodesStoreEntry *entry : qAsConst(*day.value()->entries)) {
                    const TMapKVT80CodeTypeString codes = entry->getCodes();
                    tree[brigade][day.key()].insert({codes.value(KVT80CodeWork).toUInt(), codes.value(KVT80CodeWell).toLatin1()});
                }
            }
        }
        return tree;
    };
    // The service reads the ring a cluster at a time: the days are asked
    // for again until they are all in.
    return askUntil(window, [&]() { return stored() == expected; });
}

QModelIndex tst_FormArchiveRecordedDay::brigadeRow(CFormArchive &window, quint32 brigade)
{
    const QAbstractItemModel *proxy = window.codes().proxyModel();
    for (int row = 0; row < proxy->rowCount(); ++row) {
        const QModelIndex index = proxy->index(row, 0);
        if (index.data(Qt::UserRole + 2).value<TMapKVT80CodeTypeString>().value(KVT80CodeBrigade)
            == QString::number(brigade))
            return index;
    }
    return QModelIndex();
}

void tst_FormArchiveRecordedDay::everyWayOfOpeningTheCodesTreeShowsItsRows_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("everyBrigade");
    QTest::addColumn<bool>("daysOpen");
    QTest::newRow("the * key on a brigade's row") << QStringLiteral("*") << false << true;
    QTest::newRow("expandAll") << QStringLiteral("expandAll") << true << true;
    QTest::newRow("expandRecursively") << QStringLiteral("expandRecursively") << false << true;
    QTest::newRow("the + key") << QStringLiteral("+") << false << false;
    QTest::newRow("the right arrow") << QStringLiteral("right") << false << false;
    QTest::newRow("a double click") << QStringLiteral("double click") << false << false;
    QTest::newRow("a click on its arrow") << QStringLiteral("arrow") << false << false;
}

// The days from the first record on, each brigade unopened: a brigade's row
// opened as the operator may open it (or the whole tree) shows its days,
// and its days' works when the way opens all below it, each row right below
// the one before with its item widget on it, and no row in the place of
// the days still to be made.
void tst_FormArchiveRecordedDay::everyWayOfOpeningTheCodesTreeShowsItsRows()
{
    QFETCH(QString, way);
    QFETCH(bool, everyBrigade);
    QFETCH(bool, daysOpen);
    const OXTSim::SSimCrewSchedule &schedule = m_recorder->schedule;
    const TScheduledTree expected =
        scheduledTree(schedule, m_firstRecord, m_lastDay, kRhythmMs);
    // The crew of the day it changes at the shift, after the change: two
    // brigades at least, each unopened.
    const quint32 brigade = schedule.codesAt(QDateTime(m_crewDay, schedule.shiftTime), {}).brigade;
    QVERIFY(expected.size() >= 2 && expected.contains(brigade));

    CFormArchive window;
    QVERIFY(showRecordedDays(window, expected));
    auto *tree = child<QTreeView>(&window, "treeViewInfo");
    QStringList problems;
    QCOMPARE(shownRows(tree, &problems), scheduledRows(expected, {}, false));

    const QModelIndex row = brigadeRow(window, brigade);
    QVERIFY(row.isValid());
    tree->setFocus();
    tree->setCurrentIndex(row);
    const QRect rect = tree->visualRect(row);
    if (way == QLatin1String("*")) {
        QTest::keyClick(tree, Qt::Key_Asterisk);
    } else if (way == QLatin1String("expandAll")) {
        tree->expandAll();
    } else if (way == QLatin1String("expandRecursively")) {
        tree->expandRecursively(row);
    } else if (way == QLatin1String("+")) {
        QTest::keyClick(tree, Qt::Key_Plus);
    } else if (way == QLatin1String("right")) {
        QTest::keyClick(tree, Qt::Key_Right);
    } else if (way == QLatin1String("double click")) {
        // On the row's item widget, as the operator's pointer finds it: the
        // first click, then the second that makes it double.
        QWidget *target = tree->viewport()->childAt(rect.center());
        QVERIFY(target);
        const QPoint at = target->mapFrom(tree->viewport(), rect.center());
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        QTest::mouseDClick(target, Qt::LeftButton, {}, at);
    } else {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          QPoint(rect.left() - tree->indentation() / 2, rect.center().y()));
    }
    const QStringList rows = scheduledRows(expected, everyBrigade ? expected.keys() : QList<quint32>{brigade}, daysOpen);
    OXT_TRY_COMPARE(shownRows(tree, &problems), rows);
    problems.clear();
    shownRows(tree, &problems);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// Under Xvfb with OXT_ARCHIVE_LOOK_DIR: the window at the size it opens at
// on the screen, the crew's brigade named as a crew names it, the day's row
// on its Events tab and work 3's row on its Events and Works tabs; the
// next crew's day row on the day the crew changes, with its report's PDF.
// OXT_ARCHIVE_LOOK_RUSSIAN with OXT_BINARY_DIR: in Russian.
void tst_FormArchiveRecordedDay::look()
{
    const QString folder = qEnvironmentVariable("OXT_ARCHIVE_LOOK_DIR");
    if (folder.isEmpty())
        QSKIP("OXT_ARCHIVE_LOOK_DIR not set");
    QTranslator qt, manager, core;
    if (qEnvironmentVariableIsSet("OXT_ARCHIVE_LOOK_RUSSIAN"))
        QVERIFY(speakRussian(qt, manager, core));
    const QByteArray brigadeCode =
        QByteArray::number(m_recorder->schedule.codesAt(QDateTime(m_day, QTime(12, 0)), {}).brigade);
    QSignalSpy brigades(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedBrigade);
    auto *brigade = new COXTBrigade;
    brigade->setCode(QString::fromLatin1(brigadeCode));
    brigade->setName(QStringLiteral("Бригада Юг"));
    QScopedPointer<COXTMessage> message(createAddBrigadeMessage(brigade, topSubdivision(m_connection)));
    m_connection->sendMessage(message.data());
    QVERIFY(OXTTest::waitFor([&] { return !brigades.isEmpty(); }, kWaitMs));

    CFormArchive window;
    window.setWindowTitle(QStringLiteral("Archive 3.0.153.1"));
    QStandardItem *dayRow = showRecordedDay(window);
    QVERIFY(dayRow);
    const QString size = QStringLiteral("%1x%2").arg(window.screen()->size().width()).arg(window.screen()->size().height());
    const QString language = qEnvironmentVariableIsSet("OXT_ARCHIVE_LOOK_RUSSIAN") ? QStringLiteral("ru") : QStringLiteral("en");
    const auto save = [&](const QString &name) {
        QTest::qWait(300);
        QVERIFY(window.grab().save(QDir(folder).filePath(
            QStringLiteral("archive-recorded-%1-%2-%3.png").arg(name, language, size))));
    };
    auto *tabs = child<QTabWidget>(&window, "tabWidgetEvents");
    tabs->setCurrentIndex(0);
    save(QStringLiteral("day-events"));
    QStandardItem *work = workRow(dayRow, QStringLiteral("3"));
    QVERIFY(work);
    QVERIFY(showRow(window, work));
    save(QStringLiteral("work3-events"));
    tabs->setCurrentIndex(1);
    save(QStringLiteral("work3-works"));
    // The day whose crew changes at the shift, the next crew's day row: its
    // own events, and its report as a PDF.
    const OXTSim::SSimCrewSchedule &schedule = m_recorder->schedule;
    const QString next = QString::number(schedule.codesAt(QDateTime(m_crewDay, schedule.shiftTime), {}).brigade);
    QVERIFY(showRecordedDay(window, m_crewDay, next, schedule.shiftTime, QTime(23, 55)));
    tabs->setCurrentIndex(0);
    save(QStringLiteral("crewday-events"));
    QVERIFY(!window.grid().charts().isEmpty());
    CManagerPrintDialog report(&window, window.grid().charts().first(), window.display().printReport());
    for (QCheckBox *table : {report.form().checkBoxTime, report.form().checkBoxWorks, report.form().checkBoxEvents,
                             report.form().checkBoxAnalysis})
        table->setChecked(true);
    QTest::mouseClick(report.form().pushButtonApply, Qt::LeftButton);
    QVERIFY(report.saveToPdf(QDir(folder).filePath(
        QStringLiteral("archive-recorded-crewday-report-%1-%2.pdf").arg(language, size))));
    for (QTranslator *translator : {&qt, &manager, &core})
        QCoreApplication::removeTranslator(translator);
    QLocale::setDefault(QLocale::c());
}

QTEST_MAIN(tst_FormArchiveRecordedDay)
#include "tst_formarchiverecordedday.moc"
