/*
 * Runs the archive window's chart grid against a real service process and checks what the operator
 * would see and get. Curve records made here go through createChartPanel() into cells, charts and
 * row splitters; the cases then resize, drag, click and export, and compare the state of the
 * widgets, the CSV text or the service's journal. One service and one administrator connection,
 * opened in initTestCase(), serve the whole run, while windows are created afresh within the test
 * functions. Clicks that open a modal dialog block until it closes, so its answer has to be queued
 * with answerModal() before the click.
 */
#include "eventwait.h"
#include "standinpdfviewer.h"
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

#include "platform/translations.h"
#include "hangbound.h"
#include "builtfolders.h"
#include "adminconnection.h"
#include "archive/formarchive.h"
#include "archive/formarchiveui.h"
#include "charts/channelcurvedata.h"
#include "charts/chartsettingsdialogs.h"
#include "modalsteps.h"
#include "charts/managerprintdialog.h"
#include "charts/plotmarkers.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/states.h"
#include "model/stuff.h"
#include "passwordprotector.h"
#include "serviceprocess.h"
#include "state/chartdisplaystate.h"
#include "widgets/tablesizeselector.h"

using namespace OXTCore;
using namespace OXTGui;
using OXTClient::CClientConnection;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kConnectMs = OXTTest::kHangMs;

// The export case spells this day out as 04.03.2024 in the CSV text it expects, so a change here
// has to be made there too.
const QDate kDay(2024, 3, 4);

// A curve record as the display builder makes one: samples every 10 minutes
// of the day, a wave around base.
SChannelCurveData *record(const QString &name, const QString &unit, double base, QColor color = QColor(Qt::red))
{
    // The record is allocated anew on each call and belongs to the caller until createChartPanel()
    // names its id as taken.
    auto *data = new SChannelCurveData;
    data->name = name;
    data->unit = unit;
    data->color = color;
    const qint64 start = QDateTime(kDay, QTime(0, 0)).toMSecsSinceEpoch();
    // The upper bound is included, which gives 145 samples, the last one 24 hours after the first.
    // The value climbs for twelve samples and drops back, so the wave repeats every two hours: for
    // base 20 it runs from 20 up to 20 + 11 * 2 = 42.
    for (int i = 0; i <= 144; ++i)
        data->appendPoint(double(start + qint64(i) * 600000), base + (i % 12) * base / 10.0, false, false);
    return data;
}

QStringList titlesOf(const CChannelsChart *chart)
{
    // Stops at the first null, so this relies on channelDataAt() returning null just past the last
    // channel instead of asserting on the index.
    QStringList titles;
    for (int i = 0; chart->channelDataAt(i); ++i)
        titles << chart->channelDataAt(i)->title();
    return titles;
}

// Answers the next modal dialog from the event loop it runs in.
void answerModal(std::function<void(QWidget *)> answer)
{
    // The zero timer only queues the work. The click that follows opens the dialog and blocks in
    // its event loop, which is where the timer fires and waits for the modal widget. Called after
    // the click, this would come too late, as the click does not return before the dialog closes.
    // Callbacks may capture the test's locals by reference for the same reason. If no dialog comes
    // in time, the answer is not run.
    QTimer::singleShot(0, qApp, [answer]() {
        QWidget *modal = nullptr;
        if (OXT_CHECK_WAIT(OXTTest::waitFor([&]() { return (modal = QApplication::activeModalWidget()) != nullptr; },
                                            kWaitMs),
                           "no modal dialog came to be answered"))
            answer(modal);
    });
}

QList<QPushButton *> cellButtons(QGroupBox *cell)
{
    // Callers index this list: 0 is Settings, 1 is Print, 2 is Export to Excel. The search returns
    // children in the order they were added to the cell, and
    // gridBuildsFromRecordsAndStoredLayout() pins that order through the tool tips.
    return cell->findChildren<QPushButton *>();
}

// Records the files the window hands to the desktop.
class COpenedFiles : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Has to stay a slot of this name and signature, because QDesktopServices calls it by the name
    // "open" given to setUrlHandler().
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

// The archive window's chart area as the operator sees it: the grid of
// charts built from curve records and the device's stored layout, its
// resizing, splitters, picker, full-screen cell, Settings, Print and Export
// to Excel buttons, and the header above it with the request journalled by
// a real service.
class tst_FormArchiveCharts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    // Qt Test runs the functions in the order they are declared. One whose name ends in _data
    // supplies the rows for its namesake and is not run as a test itself.
    void gridBuildsFromRecordsAndStoredLayout();
    void singleCellTakesTheRecordsThemselves();
    void noDataDayForcesNothingVisible();
    void refreshMergesByTitle();
    void refreshModesOnAnEmptyGrid();
    void resizeKeepsTheLowestCells();
    void columnWidthsStayInStep();
    void pickerIsMirrored();
    void cellGoesFullScreenAndBack();
    void settingsApplyToOneOrAll();
    void printSurvivesARebuildUnderItsDialog_data();
    void printSurvivesARebuildUnderItsDialog();
    void headerNamesWhatIsShown_data();
    void headerNamesWhatIsShown();
    void headerColumnsShareTheWidth_data();
    void headerColumnsShareTheWidth();
    void opensToTheScreenWithItsTextsWhole_data();
    void opensToTheScreenWithItsTextsWhole();
    void exportWritesTheVisibleCurves();
    void exportFailureIsReported();
    void look();

private:
    // A window showing one day of channel data in a columns x rows grid.
    void showDay(CFormArchive &window, int columns, int rows, COXTFrontDisplayArchiveChartStateHolder *holder = nullptr);
    QMap<quint16, SChannelCurveData *> threeChannels();

    // The folders are declared ahead of the service, so they are destroyed after it and their
    // paths stay valid for as long as the service object exists.
    QTemporaryDir m_appData;
    QTemporaryDir m_publicDocs;
    QTemporaryDir m_files;
    CServiceProcess m_service;
    CClientConnection *m_connection = nullptr;
    COpenedFiles m_openedFiles;
};

// The environment is changed before m_service.start() because a child process gets its environment
// when it is started; later changes would reach this process alone. A failed check in here makes
// Qt Test skip all the test functions, so they may take m_connection as set.
void tst_FormArchiveCharts::initTestCase()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
    qputenv("OXT_PUBLIC_DOCS", m_publicDocs.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    OXTClient::forgetPasswordKeys();
    QFontDatabase::addApplicationFont(QStringLiteral(":/OXTManager/Fonts/fontawesome-webfont.ttf"));
    // From here on, a file URL opened through QDesktopServices lands in m_openedFiles and no
    // program is launched for it.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_openedFiles, "open");
    QVERIFY2(m_service.start(), qPrintable(m_service.log()));
    m_connection = connectAsAdministrator(m_service, QStringLiteral("Archive server"), kConnectMs);
    QVERIFY(m_connection);
}

void tst_FormArchiveCharts::cleanupTestCase()
{
    // The handler is taken back while m_openedFiles still exists, so that no later call can reach
    // a destroyed object. Qt Test also runs this function after a failed initTestCase(), which is
    // why the connection may be null. The closing wait keeps the event loop turning so that work
    // queued by the disconnect can still run.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    if (m_connection)
        m_connection->disconnectFromServer();
    QTest::qWait(200);
}

void tst_FormArchiveCharts::init()
{
    // Runs before every test function and every data row, so the exact lists of opened files
    // compared in the export cases hold nothing from an earlier one.
    m_openedFiles.opened.clear();
}

QMap<quint16, SChannelCurveData *> tst_FormArchiveCharts::threeChannels()
{
    // The keys are the channel ids that come back in the taken set. Every call makes new records,
    // so two grids built from two calls share none.
    return {{0, record(QStringLiteral("Weight"), QStringLiteral("t"), 20.0, QColor(200, 30, 30))},
            {1, record(QStringLiteral("Pressure"), QStringLiteral("MPa"), 8.0, QColor(30, 30, 200))},
            {2, record(QStringLiteral("Torque"), QStringLiteral("kN*m"), 3.0, QColor(30, 150, 30))}};
}

void tst_FormArchiveCharts::showDay(CFormArchive &window, int columns, int rows,
                                    COXTFrontDisplayArchiveChartStateHolder *holder)
{
    // The request is filled in before the grid is built because the charts take their time
    // interval from it.
    window.display().shownRequest().dates = {kDay};
    window.display().shownRequest().windowBegin = QDateTime(kDay, QTime(0, 0));
    window.display().shownRequest().windowEnd = QDateTime(kDay, QTime(23, 59, 59, 999));
    window.display().shownRequest().itemCount = 1;
    QScopedPointer<COXTFrontDisplayArchiveChartStateHolder> own;
    // Without a holder, a default one is given the wanted size and equal row shares, for example
    // 0.5 and 0.5 for two rows. It is deleted when this function returns, so the grid must not
    // need the layout object after createChartPanel().
    if (!holder) {
        own.reset(COXTFrontDisplayArchiveChartStateHolder::createDefault());
        own->setChartsTableSize(QPoint(columns, rows));
        auto *vertical = new COXTFrontDisplayArchiveSplitterState;
        QList<double> shares;
        for (int row = 0; row < rows; ++row)
            shares.append(1.0 / rows);
        vertical->setSizeFactors(shares);
        own->setDisplayArchiveVerticalSplitterState(vertical);
        holder = own.data();
    }
    const QMap<quint16, SChannelCurveData *> curves = threeChannels();
    const QSet<quint16> taken = window.grid().createChartPanel(false, false, holder, curves, {0, 1, 2});
    // The returned set names the records the grid has taken over; whatever is left out stays with
    // the caller to delete. A failure here leaves this helper but not the test that called it,
    // which goes on with its next line.
    QCOMPARE(taken, (QSet<quint16>{0, 1, 2}));
}

void tst_FormArchiveCharts::gridBuildsFromRecordsAndStoredLayout()
{
    CFormArchive window;
    window.resize(1400, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, OXTTest::kHangMs));
    // Paired with the isVisible() check after the build: together they show that building the grid
    // is what reveals the button.
    QVERIFY(OXTTest::child<QPushButton>(&window, "pushButtonShowGrid")->isHidden());

    // The stored layout: 2 x 2, rows of 30 % and 70 %, the second chart
    // with its legend off and "Pressure" shown in its own colour.
    auto *holder = COXTFrontDisplayArchiveChartStateHolder::createDefault();
    holder->setChartsTableSize(QPoint(2, 2));
    auto *vertical = new COXTFrontDisplayArchiveSplitterState;
    vertical->setSizeFactors({0.3, 0.7});
    holder->setDisplayArchiveVerticalSplitterState(vertical);
    // A default holder may have fewer than two chart states, so the list is filled up before the
    // second is taken. The loop relies on displayChartStates() giving access to the holder's own
    // list; appending to a copy would leave the size unchanged and the loop would not end.
    while (holder->displayChartStates().size() < 2)
        holder->displayChartStates().append(new COXTFrontDisplayChartState);
    COXTFrontDisplayChartState *second = holder->displayChartStates().at(1);
    second->setLegendVisible(false);
    auto *pressure = new COXTFrontDisplayChannelState;
    // A stored channel state is matched to a curve by its title, which joins name and unit as in
    // "Pressure, MPa". Taking the title from a record keeps the test in step with that format; the
    // base value of 1 plays no part in it.
    pressure->setTitle(record(QStringLiteral("Pressure"), QStringLiteral("MPa"), 1)->title());
    pressure->setVisible(true);
    pressure->setColor(QColor(250, 120, 0));
    second->addDisplayChannelState(pressure);

    const QMap<quint16, SChannelCurveData *> curves = threeChannels();
    window.display().shownRequest().dates = {kDay};
    window.display().shownRequest().windowBegin = QDateTime(kDay, QTime(0, 0));
    window.display().shownRequest().windowEnd = QDateTime(kDay, QTime(23, 59, 59, 999));
    window.display().shownRequest().itemCount = 1;
    // The last argument lists the ids whose samples are loaded. Channel 2 is missing from it, yet
    // in this mode its record is still taken and placed in the charts, just marked as not loaded.
    // A refresh, with the second argument true, leaves such a record with the caller instead.
    const QSet<quint16> taken = window.grid().createChartPanel(false, false, holder, curves, {0, 1});
    QCOMPARE(taken, (QSet<quint16>{0, 1, 2}));

    QCOMPARE(window.grid().charts().size(), 4);
    QCOMPARE(window.grid().cells().size(), 4);
    QCOMPARE(window.grid().rowSplitters().size(), 2);
    QCOMPARE(window.grid().sizeSelector()->currentWidth(), uchar(2));
    QCOMPARE(window.grid().sizeSelector()->currentHeight(), uchar(2));
    for (QPushButton *button : {OXTTest::child<QPushButton>(&window, "pushButtonMinimizeTree"), OXTTest::child<QPushButton>(&window, "pushButtonShowGrid"),
                                OXTTest::child<QPushButton>(&window, "pushButtonShowWarning")})
        QVERIFY(button->isVisible());

    // Cells: their charts row by row, buttons tagged with the cell index.
    for (int index = 0; index < 4; ++index) {
        QGroupBox *cell = window.grid().cells().at(index);
        QCOMPARE(window.grid().charts().at(index)->parentWidget(), cell);
        // Cells are numbered row by row and there are two columns, so index / 2 is the row: cells
        // 0 and 1 sit in splitter 0, cells 2 and 3 in splitter 1.
        QCOMPARE(cell->parentWidget(), window.grid().rowSplitters().at(index / 2));
        QStringList tips;
        for (QPushButton *button : cellButtons(cell)) {
            tips << button->toolTip();
            QCOMPARE(button->property("Tag").toInt(), index);
            QCOMPARE(button->size(), QSize(20, 20));
            QVERIFY(button->isEnabled());
        }
        QCOMPARE(tips, (QStringList{"Settings", "Print", "Export to Excel"}));
        QCOMPARE(window.grid().charts().at(index)->beginTime(), QDateTime(kDay, QTime(0, 0)));
    }

    // The last chart holds the builder's records, the others copies.
    CChannelsChart *last = window.grid().charts().last();
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(last->channelDataAt(i), curves.value(quint16(i)));
        // Visibility and colour are kept in the curve record, so the charts need records of their
        // own. With shared ones, the second chart could not show Pressure while the first shows
        // Weight.
        QVERIFY(window.grid().charts().first()->channelDataAt(i) != curves.value(quint16(i)));
        QCOMPARE(window.grid().charts().first()->channelDataAt(i)->title(), curves.value(quint16(i))->title());
    }
    QVERIFY(last->isChannelDataLoaded(0) && last->isChannelDataLoaded(1) && !last->isChannelDataLoaded(2));

    // Without a stored channel state the first channel is shown; the second
    // chart shows what its state says.
    QCOMPARE(window.grid().charts().at(0)->visibleCurvesData().size(), 1);
    QCOMPARE(window.grid().charts().at(0)->visibleCurvesData().first()->name, QStringLiteral("Weight"));
    const QList<SChannelCurveData *> shown = window.grid().charts().at(1)->visibleCurvesData();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first()->name, QStringLiteral("Pressure"));
    // Compares the packed RGB values, because QColor's own comparison also looks at the colour
    // model and at 16-bit components, which can differ for a colour that looks the same.
    QCOMPARE(shown.first()->color.rgb(), QColor(250, 120, 0).rgb());
    QVERIFY(!window.grid().charts().at(1)->isLegendVisible());
    QVERIFY(window.grid().charts().at(0)->isLegendVisible());

    // Rows take their stored shares of the grid's height.
    const QList<int> heights = window.grid().gridSplitter()->sizes();
    QCOMPARE(heights.size(), 2);
    // Checks which row is taller and not the exact 30 to 70 split, since a splitter also has to
    // fit its handle and the minimum heights of its children into the pixels it has.
    QVERIFY2(heights.at(0) < heights.at(1), qPrintable(QStringLiteral("%1 %2").arg(heights.at(0)).arg(heights.at(1))));
    // The grid has read the layout but not taken it over, so the holder is still this test's to
    // delete.
    delete holder;
}

void tst_FormArchiveCharts::singleCellTakesTheRecordsThemselves()
{
    CFormArchive window;
    QMap<quint16, SChannelCurveData *> curves = threeChannels();
    // A null record must be passed over: id 7 is missing from the taken set below, and the chart
    // ends after three channels with no gap for it.
    curves.insert(7, nullptr);
    window.display().shownRequest().itemCount = 2;
    window.display().shownRequest().windowBegin = QDateTime(kDay, QTime(6, 0));
    window.display().shownRequest().windowEnd = QDateTime(kDay, QTime(18, 0));
    // With the first argument true and no stored layout, the grid falls back to one cell. As that
    // cell is also the last one, it gets the records themselves and no copies are made. The loaded
    // set is empty, and still all three non-null records are taken.
    const QSet<quint16> taken = window.grid().createChartPanel(true, false, nullptr, curves, {});
    QCOMPARE(taken, (QSet<quint16>{0, 1, 2}));
    QCOMPARE(window.grid().charts().size(), 1);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(window.grid().charts().first()->channelDataAt(i), curves.value(quint16(i)));
    QCOMPARE(window.grid().charts().first()->channelDataAt(3), nullptr);
    // Two items: the window runs to the second day at the end's time.
    QCOMPARE(window.grid().charts().first()->beginTime(), QDateTime(kDay, QTime(6, 0)));
    QCOMPARE(window.grid().charts().first()->endTime(), QDateTime(kDay.addDays(1), QTime(18, 0)));
}

void tst_FormArchiveCharts::noDataDayForcesNothingVisible()
{
    CFormArchive window;
    // Set before the grid is built, since the checks look at the outcome of the build itself. The
    // records are still taken over, as showDay() verifies; just no curve is shown and the cell
    // buttons are disabled.
    window.display().setWarningButtonForced(true, false);
    showDay(window, 2, 1);
    for (CChannelsChart *chart : window.grid().charts())
        QVERIFY(chart->visibleCurvesData().isEmpty());
    for (QGroupBox *cell : window.grid().cells()) {
        for (QPushButton *button : cellButtons(cell))
            QVERIFY(!button->isEnabled());
    }
}

void tst_FormArchiveCharts::refreshMergesByTitle()
{
    CFormArchive window;
    auto *holder = COXTFrontDisplayArchiveChartStateHolder::createDefault();
    holder->setChartsTableSize(QPoint(2, 1));
    // "A" and "C" first; then "B" is loaded and "C" comes with new samples.
    window.grid().createChartPanel(false, false, holder,
                            {{0, record(QStringLiteral("A"), QStringLiteral("u"), 1)},
                             {2, record(QStringLiteral("C"), QStringLiteral("u"), 3)}},
                            {0, 2});
    SChannelCurveData *b = record(QStringLiteral("B"), QStringLiteral("u"), 2);
    SChannelCurveData *c = record(QStringLiteral("C"), QStringLiteral("u"), 30);
    // The extra sample, one second after the last and with the value 99, marks the new "C".
    // Finding 99 at the end of the merged curve proves that the old samples gave way to the new
    // ones.
    c->appendPoint(c->lastX + 1000, 99, false, false);
    SChannelCurveData *notDecoded = record(QStringLiteral("D"), QStringLiteral("u"), 4);
    // The second argument asks for a refresh of the existing grid. "C" is already there and is
    // updated in place of being added twice, "B" is new and is added, and "D" is ignored because
    // its id 3 is not among the loaded ones. The ids of B and C alone come back.
    const QSet<quint16> taken =
        window.grid().createChartPanel(false, true, holder, {{1, b}, {2, c}, {3, notDecoded}}, {1, 2});
    QCOMPARE(taken, (QSet<quint16>{1, 2}));
    for (CChannelsChart *chart : window.grid().charts()) {
        QCOMPARE(titlesOf(chart), (QStringList{"A, u", "B, u", "C, u"}));
        QCOMPARE(chart->channelDataAt(2)->yValues.last(), 99.0);
        QVERIFY(chart->isChannelDataLoaded(1));
    }
    // As with a full build, the last chart gets the record itself and the chart before it a copy.
    QCOMPARE(window.grid().charts().last()->channelDataAt(1), b);
    // Its id was not in the taken set, so the record still belongs to the test.
    delete notDecoded;
    delete holder;
}

void tst_FormArchiveCharts::refreshModesOnAnEmptyGrid()
{
    // Loading given channels without a grid builds none, yet shows the
    // marker buttons.
    CFormArchive window;
    // Nothing is taken when there is no grid to refresh, so this record has to be deleted here.
    // The second call, with the first flag set, does build a cell and takes its record over.
    SChannelCurveData *kept = record(QStringLiteral("A"), QStringLiteral("u"), 1);
    const QSet<quint16> taken = window.grid().createChartPanel(false, true, nullptr, {{0, kept}}, {0});
    QVERIFY(taken.isEmpty());
    QVERIFY(window.grid().charts().isEmpty());
    QVERIFY(!OXTTest::child<QPushButton>(&window, "pushButtonShowDate")->isHidden());
    delete kept;

    // Keeping the loaded channels without a grid builds one.
    window.grid().createChartPanel(true, false, nullptr, {{0, record(QStringLiteral("A"), QStringLiteral("u"), 1)}}, {0});
    QCOMPARE(window.grid().charts().size(), 1);
}

void tst_FormArchiveCharts::resizeKeepsTheLowestCells()
{
    CFormArchive window;
    window.resize(1400, 900);
    window.show();
    showDay(window, 2, 2);
    // A copy of the list, so it keeps the old order and pointers after the grid has dropped charts
    // from its own. The entries of removed charts must not be dereferenced afterwards.
    const QList<CChannelsChart *> before = window.grid().charts();

    // 2 x 2 to 1 x 1: charts 1 to 3 go, chart 0 stays.
    QPointer<CChannelsChart> gone = before.at(3);
    window.grid().sizeSelector()->setCurrentSize(1, 1);
    QCOMPARE(window.grid().charts(), QList<CChannelsChart *>{before.first()});
    QCOMPARE(window.grid().cells().size(), 1);
    QCOMPARE(window.grid().rowSplitters().size(), 1);
    // The guarded pointer clears itself on destruction, so the removed chart must already be
    // deleted when setCurrentSize() returns, not at some later turn of the event loop.
    QVERIFY(!gone);

    // 1 x 1 to 2 x 2: copies of chart 0, its curves, interval and marker.
    CChannelsChart *first = window.grid().charts().first();
    // Set before the grid grows, so the new charts can have the marker, and its time of 09:30,
    // only by copying it from chart 0.
    first->setPositionMarker(QDateTime(kDay, QTime(9, 30)));
    first->setPositionMarkerVisible(true);
    window.grid().sizeSelector()->setCurrentSize(2, 2);
    QCOMPARE(window.grid().charts().size(), 4);
    QCOMPARE(window.grid().charts().first(), first);
    for (int index = 1; index < 4; ++index) {
        CChannelsChart *copy = window.grid().charts().at(index);
        QCOMPARE(titlesOf(copy), titlesOf(first));
        // Equal titles but different addresses: the copy has curve records of its own, so removing
        // one chart cannot leave another with dangling data.
        QVERIFY(copy->channelDataAt(0) != first->channelDataAt(0));
        QCOMPARE(copy->beginTime(), first->beginTime());
        QCOMPARE(copy->endTime(), first->endTime());
        QVERIFY(copy->isPositionMarkerVisible());
        QCOMPARE(copy->positionMarkerTime(), QDateTime(kDay, QTime(9, 30)));
        for (QPushButton *button : cellButtons(window.grid().cells().at(index))) {
            QCOMPARE(button->property("Tag").toInt(), index);
            QVERIFY(button->isEnabled());
        }
        // A widget counts as visible only when all its ancestors are shown too, so this check
        // needs the window.show() at the top.
        QVERIFY(window.grid().cells().at(index)->isVisible());
    }

    // 2 x 1 to 1 x 2: the same cells, one a row, in index order.
    window.grid().sizeSelector()->setCurrentSize(2, 1);
    // Read after the shrink to 2 x 1, so it holds cells 0 and 1. Going to 1 x 2 keeps the total at
    // two: no cell is made or deleted, and cell 1 moves from the first row splitter to the second.
    const QList<QGroupBox *> cells = window.grid().cells();
    window.grid().sizeSelector()->setCurrentSize(1, 2);
    QCOMPARE(window.grid().cells(), cells);
    QCOMPARE(window.grid().rowSplitters().size(), 2);
    QCOMPARE(cells.at(0)->parentWidget(), window.grid().rowSplitters().at(0));
    QCOMPARE(cells.at(1)->parentWidget(), window.grid().rowSplitters().at(1));
}

void tst_FormArchiveCharts::columnWidthsStayInStep()
{
    CFormArchive window;
    window.resize(1400, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, OXTTest::kHangMs));
    showDay(window, 2, 2);
    // Lets the pending layout run, so that the handle has its final position before the drag is
    // worked out from it.
    QApplication::processEvents();
    QSplitter *top = window.grid().rowSplitters().at(0);
    // Handle 0 of a QSplitter stays hidden; handle 1 is the one between the first and the second
    // widget.
    QSplitterHandle *handle = top->handle(1);
    QVERIFY(handle && handle->isVisible());
    // Drag the top row's handle 80 px to the left, as with the mouse.
    const QPoint start = handle->rect().center();
    const QPoint end = start - QPoint(80, 0);
    // The drag goes through the handle because QSplitter emits splitterMoved() for a moved handle
    // but not for setSizes(), so setting the sizes in code would not show whether the rows follow
    // each other. sendEvent() delivers at once, and the sizes can be read right after the release.
    // A move event names no button of its own and reports the held one in the second button
    // argument.
    QMouseEvent press(QEvent::MouseButtonPress, start, handle->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    QMouseEvent move(QEvent::MouseMove, end, handle->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, end, handle->mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
    const QList<int> sizes = top->sizes();
    QVERIFY2(sizes.at(0) < sizes.at(1), qPrintable(QStringLiteral("%1 %2").arg(sizes.at(0)).arg(sizes.at(1))));
    QCOMPARE(window.grid().rowSplitters().at(1)->sizes(), sizes);
}

void tst_FormArchiveCharts::pickerIsMirrored()
{
    CFormArchive window;
    showDay(window, 2, 1);
    CChannelsChart *left = window.grid().charts().at(0);
    CChannelsChart *right = window.grid().charts().at(1);
    const QDateTime moment(kDay, QTime(12, 0));
    // Emitting the chart's signals stands in for a mouse moving over it. The marker appears in the
    // other chart only, as the one under the mouse has its picker already. Visibility here is that
    // of an item in the plot, so it can be true although the window is not shown.
    emit left->signalChangedCurrentPickerActivity(true);
    QVERIFY(!left->plotPickerMarker()->isVisible());
    QVERIFY(right->plotPickerMarker()->isVisible());
    emit left->signalChangedCurrentPickerPosition(moment);
    // The time axis counts milliseconds since the epoch, the same unit that record() gives its
    // samples.
    QCOMPARE(right->plotPickerMarker()->xValue(), double(moment.toMSecsSinceEpoch()));
    emit left->signalChangedCurrentPickerActivity(false);
    QVERIFY(!right->plotPickerMarker()->isVisible());
}

void tst_FormArchiveCharts::cellGoesFullScreenAndBack()
{
    CFormArchive window;
    window.resize(1400, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, OXTTest::kHangMs));
    showDay(window, 2, 2);
    QApplication::processEvents();
    // Chart 2 of a 2 x 2 grid is in row 2 / 2 = 1, column 2 % 2 = 0, hence this splitter and the
    // index 0 expected when the cell returns.
    QSplitter *row = window.grid().rowSplitters().at(1);
    // Uneven widths tell a real restore from a fresh equal split. They are read back on the next
    // line because a splitter scales the requested sizes to the room it has.
    row->setSizes({500, 700});
    const QList<int> sizes = row->sizes();
    CChannelsChart *chart = window.grid().charts().at(2);
    QGroupBox *cell = window.grid().cells().at(2);

    // One action toggles both ways. On the way out the cell gets a new parent, the window itself,
    // and the splitter with the code tree and the grid is hidden. The row loses a child and its
    // remaining cell spreads out, so the old sizes must be kept somewhere and put back on return.
    chart->fullScreenAction()->trigger();
    QVERIFY(chart->isFullScreenMode());
    QCOMPARE(cell->parentWidget(), &window);
    QVERIFY(OXTTest::child<QVBoxLayout>(&window, "verticalLayout_3")->indexOf(cell) >= 0);
    QVERIFY(!OXTTest::child<QSplitter>(&window, "splitterCodesTreeAndChart")->isVisible());
    QCOMPARE(row->count(), 1);

    chart->fullScreenAction()->trigger();
    QVERIFY(!chart->isFullScreenMode());
    QCOMPARE(row->indexOf(cell), 0);
    QCOMPARE(row->count(), 2);
    QCOMPARE(row->sizes(), sizes);
    QVERIFY(OXTTest::child<QSplitter>(&window, "splitterCodesTreeAndChart")->isVisible());
    QVERIFY(chart->isVisible());
}

void tst_FormArchiveCharts::settingsApplyToOneOrAll()
{
    CFormArchive window;
    window.show();
    showDay(window, 2, 1);
    // Queues the answer first and clicks second, the order answerModal() needs; the click returns
    // once the dialog has been accepted.
    const auto clickSettings = [&](int index, bool applyToAll) {
        answerModal([applyToAll](QWidget *modal) {
            auto *dialog = qobject_cast<ManagerSettingsArchive *>(modal);
            QVERIFY(dialog);
            dialog->form().groupBoxLegendLocation->setChecked(false);
            dialog->form().checkBoxApplyToAll->setChecked(applyToAll);
            dialog->accept();
        });
        QTest::mouseClick(cellButtons(window.grid().cells().at(index)).at(0), Qt::LeftButton);
    };
    // The two calls differ only in the check box. The first turns the legend off in chart 1 and
    // leaves chart 0 alone, the second reaches chart 0 through the dialog of chart 1.
    clickSettings(1, false);
    QVERIFY(window.grid().charts().at(0)->isLegendVisible());
    QVERIFY(!window.grid().charts().at(1)->isLegendVisible());
    QCOMPARE(window.grid().settingsChart(), window.grid().charts().at(1));
    clickSettings(1, true);
    QVERIFY(!window.grid().charts().at(0)->isLegendVisible());
}

void tst_FormArchiveCharts::printSurvivesARebuildUnderItsDialog_data()
{
    QTest::addColumn<bool>("cleared");
    // A channels answer arrives while the dialog runs: a new grid.
    QTest::newRow("rebuilt") << false;
    // A deletion notice of the shown day arrives: the chart area is emptied.
    QTest::newRow("cleared") << true;
}

void tst_FormArchiveCharts::printSurvivesARebuildUnderItsDialog()
{
    QFETCH(bool, cleared);
    CFormArchive window;
    window.show();
    showDay(window, 1, 1);
    QPointer<CChannelsChart> printed = window.grid().charts().first();
    bool sawDialog = false;
    // This runs in the dialog's event loop, while the print code that opened it is still on the
    // call stack. The chart being printed must therefore leave the grid without being deleted;
    // freeing it here would leave that code with a dangling pointer.
    answerModal([&](QWidget *modal) {
        sawDialog = qobject_cast<CManagerPrintDialog *>(modal) != nullptr;
        if (cleared)
            window.display().clearArchiveDisplay();
        else
            showDay(window, 1, 1);
        QVERIFY(printed);
        QVERIFY(!window.grid().charts().contains(printed.data()));
        modal->close();
    });
    QTest::mouseClick(cellButtons(window.grid().cells().first()).at(1), Qt::LeftButton);
    QVERIFY(sawDialog);
    // Once the dialog is closed the old chart has to go as well, or each rebuild during printing
    // would leak one. The deletion may wait for the event loop, hence the timed check.
    OXT_TRY_VERIFY_WITH_TIMEOUT(!printed, kWaitMs);
    QVERIFY(!window.grid().printDialog());
    // The report keeps the day it was made for, even in the row where the display was cleared
    // while the dialog was open.
    QCOMPARE(window.display().printReport().dates, QList<QDate>{kDay});
    QCOMPARE(window.grid().charts().size(), cleared ? 0 : 1);
}

void tst_FormArchiveCharts::headerNamesWhatIsShown_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<int>("beginHour");
    QTest::addColumn<QList<QDate>>("dates");
    QTest::addColumn<QStringList>("brigades");
    QTest::addColumn<QString>("dateLabel");
    QTest::addColumn<QString>("brigadeLabel");
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QString>("extra");

    // In the expected texts, North is a placeholder that the test replaces by a name unique to the
    // run. The journal column is what a log line must contain, and extra is what must come after
    // it in the same line.
    const QDate d1(2024, 1, 1), d2(2024, 1, 2);
    QTest::newRow("brigade and work") << 0 << false << 0 << QList<QDate>{d1} << QStringList{"Brigade 7"} << "01.01.2024"
                                      << "Brigade 7 [North]"
                                      << "Brigade 7 [North] -> 01.01.2024" << "Drilling";
    // Type 6 identifies the device by serial number: four fields of four hex digits each, in the
    // order serial, release, number, model, so 00A1, 0002, 0003 and 0004 join to 00A1000200030004.
    // Brigade 7 is given twice but named once, and the brigades stand in round brackets.
    QTest::newRow("serial number, two brigades")
        << 6 << false << 0 << QList<QDate>{d1} << QStringList{"Brigade 7", "Brigade 8", "Brigade 7"} << "01.01.2024"
        << "(Brigade 7, Brigade 8) [North]" << "00A1000200030004 [North] -> 01.01.2024"
        << "Brigade 7/Drilling/Field 1/Cluster 2/Well 3";
    // A window starting at 20:00 reaches into the second date, yet the header names the first day
    // alone. The rows after this one have the same two dates but start at midnight, and there the
    // header shows the range.
    QTest::newRow("shift over midnight") << 0 << true << 20 << QList<QDate>{d1, d2} << QStringList{"Brigade 7"}
                                         << "01.01.2024" << "Brigade 7 [North]"
                                         << "Brigade 7 [North] -> 01.01.2024" << "";
    // The label lists both brigades, while the journal line names Brigade 7 alone.
    QTest::newRow("a week of two brigades") << 0 << true << 0 << QList<QDate>{d1, d2}
                                            << QStringList{"Brigade 7", "Brigade 8"} << "01.01.2024 - 02.01.2024"
                                            << "Brigade 7, Brigade 8 [North]"
                                            << "Brigade 7 [North] -> 01.01.2024 - 02.01.2024" << "";
    QTest::newRow("two days from midnight") << 0 << true << 0 << QList<QDate>{d1, d2} << QStringList{"Brigade 7"}
                                            << "01.01.2024 - 02.01.2024" << "Brigade 7 [North]"
                                            << "Brigade 7 [North] -> 01.01.2024 - 02.01.2024" << "";
}

void tst_FormArchiveCharts::headerNamesWhatIsShown()
{
    QFETCH(int, type);
    QFETCH(bool, shift);
    QFETCH(int, beginHour);
    QFETCH(QList<QDate>, dates);
    QFETCH(QStringList, brigades);
    QFETCH(QString, dateLabel);
    QFETCH(QString, brigadeLabel);
    QFETCH(QString, journal);
    QFETCH(QString, extra);

    // The directory of the shown device: brigade 7 in the subdivision North
    // below the device's own.
    // Journal lines outlive a run: the subdivision's name is this run's own.
    const QString northName = QStringLiteral("North ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    dateLabel.replace(QLatin1String("North"), northName);
    brigadeLabel.replace(QLatin1String("North"), northName);
    journal.replace(QLatin1String("North"), northName);
    // The brigade hangs one level below the top, so the expected [North] appears only if the
    // search goes down the tree and names the subdivision that holds the brigade, not the root.
    COXTSubdivision top;
    top.setName(QStringLiteral("Top"));
    auto *north = new COXTSubdivision;
    north->setName(northName);
    auto *brigade = new COXTBrigade;
    brigade->setName(QStringLiteral("Brigade 7"));
    brigade->setCode(QStringLiteral("7"));
    north->insertBrigade(brigade);
    top.insertSubdivision(north);
    COXTDevice device;
    auto *state = new COXTKVT80DeviceState;
    auto *serial = new COXTKVT80SerialNumber;
    serial->setSerial(0x00A1);
    serial->setRelease(0x0002);
    serial->setNumber(0x0003);
    serial->setModel(0x0004);
    state->setSerialNumber(serial);
    device.setDeviceState(state);

    CFormArchive window;
    // The type, the shift flag, the request and the work names are all set before
    // buildChartHeader(), which puts them into the labels, the print report and the journal in one
    // call.
    OXTTest::child<QComboBox>(&window, "comboBoxTypeOfInformation")->setCurrentIndex(type);
    window.display().setShiftWindowShown(shift);
    window.display().shownRequest().dates = dates;
    window.display().shownRequest().windowBegin = QDateTime(dates.first(), QTime(beginHour, 0));
    // The same work twice must appear once in the label. Of the two wells passed below, the first
    // is the one shown and printed.
    window.display().markers().workNames = QStringList{"Drilling", "Drilling"};
    const QString field = QStringLiteral("Field 1");
    TMapKVT80CodeTypeString codes;
    codes.insert(KVT80CodeBrigade, QStringLiteral("7"));
    window.grid().buildChartHeader(&top, codes, brigades, {field}, {"Cluster 2"}, {"Well 3", "Well 4"}, &device, m_connection);

    QCOMPARE(OXTTest::child<QLabel>(&window, "labelDate")->text(), dateLabel);
    QCOMPARE(OXTTest::child<QLabel>(&window, "labelBrigade")->text(), brigadeLabel);
    QCOMPARE(OXTTest::child<QLabel>(&window, "labelWork")->text(), QStringLiteral("Drilling"));
    QCOMPARE(OXTTest::child<QLabel>(&window, "labelField")->text(), field);
    QCOMPARE(OXTTest::child<QLabel>(&window, "labelCluster")->text(), QStringLiteral("Cluster 2"));
    QCOMPARE(OXTTest::child<QLabel>(&window, "labelWell")->text(), QStringLiteral("Well 3"));
    QCOMPARE(window.display().printReport().dateText, dateLabel);
    // The printed pages name the brigades as the screen does.
    QCOMPARE(window.display().printReport().brigade, brigadeLabel);
    QCOMPARE(window.display().printReport().field, field);
    QCOMPARE(window.display().printReport().well, QStringLiteral("Well 3"));

    // The service journals the request (message 58).
    const QString program = QStringLiteral(OXT_SERVICE_BINARY);
    const QString name = QStringLiteral("extended_") + QDate::currentDate().toString(QStringLiteral("dd.MM.yy"))
                         + QStringLiteral(".log");
    // The log may be beside the service program or below its data folder, so both places are tried
    // and a file that cannot be opened is passed over.
    const QStringList candidates{QFileInfo(program).absolutePath() + QStringLiteral("/Logs/extended_/") + name,
                                 m_service.dataRoot() + QStringLiteral("/Logs/extended_/") + name};
    // Opens and reads the file again on every try, because another process writes it and the line
    // may turn up only after the header has been built.
    const auto journalled = [&]() {
        for (const QString &path : candidates) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // The service words its lines in its own language; the texts
            // the window sent stand in them as they are.
            for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
                // The second search starts where the first match ends, so a text such as
                // "Drilling" counts only after the journal text and not somewhere before it in the
                // line.
                if (line.contains(journal) && line.indexOf(extra, line.indexOf(journal) + journal.size()) >= 0)
                    return true;
            }
        }
        return false;
    };
    QVERIFY2(OXTTest::waitFor(journalled, kWaitMs), qPrintable(journal));
}

void tst_FormArchiveCharts::headerColumnsShareTheWidth_data()
{
    QTest::addColumn<QString>("brigade");
    QTest::addColumn<bool>("capped");
    // The frame is 1000 px wide: 700 px for the columns after the reserve,
    // the left one at most 350 px of them, the right one what the left one
    // leaves less 150 px. The left one is as wide as its longest text in
    // the labels' font.
    QTest::newRow("20 characters") << QString(20, QLatin1Char('b')) << false;
    QTest::newRow("a Russian brigade") << QStringLiteral("Бригада Юг [R-7092]") << false;
    QTest::newRow("100 characters") << QString(100, QLatin1Char('b')) << true;
}

void tst_FormArchiveCharts::headerColumnsShareTheWidth()
{
    QFETCH(QString, brigade);
    QFETCH(bool, capped);
    CFormArchive window;
    // Sized before the texts are set, because the column widths are worked out from the frame's
    // width at that moment.
    OXTTest::child<QFrame>(&window, "frameChart")->resize(1000, 300);
    window.grid().setHeaderTexts(QStringLiteral("01.01.2024"), brigade, QStringLiteral("w"),
                          QStringLiteral("f"), QStringLiteral("c"), QStringLiteral("w"));
    const QLabel *label = OXTTest::child<QLabel>(&window, "labelBrigade");
    const int textWidth = label->fontMetrics().horizontalAdvance(brigade);
    const int brigadeWidth = capped ? 350 : textWidth;
    // Guards the rows themselves: text widths depend on the machine's font, and a row marked as
    // capped must really measure more than 350 px, the others no more than that.
    QCOMPARE(capped, textWidth > 350);
    QCOMPARE(label->minimumWidth(), brigadeWidth);
    // The right column gets the rest. With the left one capped at 350 px it is 1000 - 300 - 350 -
    // 150 = 200 px; a left column of 160 px would leave it 390 px.
    QCOMPARE(OXTTest::child<QLabel>(&window, "labelField")->minimumWidth(), 1000 - 300 - brigadeWidth - 150);
    QCOMPARE(OXTTest::child<QLabel>(&window, "labelDate")->text(), QStringLiteral("01.01.2024"));
}

void tst_FormArchiveCharts::opensToTheScreenWithItsTextsWhole_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("window");
    // Nine tenths of the room, never below the form's 800 x 700 but within the room.
    QTest::newRow("1600 x 1000") << QSize(1600, 1000) << QSize(1440, 900);
    QTest::newRow("1280 x 800") << QSize(1280, 800) << QSize(1152, 720);
}

// The window opens as large as most of the screen; there the header shows
// its texts whole, and an event text longer than its column goes on to
// further lines.
void tst_FormArchiveCharts::opensToTheScreenWithItsTextsWhole()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, window);
    QCOMPARE(CFormArchive::openingSize(screen), window);
    // Nine tenths of 1024 is 921.6, cut to 921. Nine tenths of 768 is 691, which is raised to the
    // form's 700.
    QCOMPARE(CFormArchive::openingSize(QSize(1024, 768)), QSize(921, 700));
    // Here the limits meet: nine tenths of 600 is 540, the form's minimum would make it 700, and
    // the screen's own 600 wins.
    QCOMPARE(CFormArchive::openingSize(QSize(1024, 600)), QSize(921, 600));
    CFormArchive archive;
    archive.resize(CFormArchive::openingSize(screen));
    archive.show();
    QVERIFY(QTest::qWaitForWindowExposed(&archive, kWaitMs));
    const QStringList texts{QStringLiteral("21.12.2025"), QStringLiteral("Бригада Юг [R-7092]"),
                            QStringLiteral("Бурение, Спуско-подъёмные операции"), QStringLiteral("Северное"),
                            QStringLiteral("Куст 12"), QStringLiteral("Скважина 1044")};
    archive.grid().setHeaderTexts(texts.at(0), texts.at(1), texts.at(2), texts.at(3), texts.at(4), texts.at(5));
    const QStringList labels{"labelDate", "labelBrigade", "labelWork", "labelField", "labelCluster", "labelWell"};
    for (int i = 0; i < labels.size(); ++i) {
        const QLabel *label = OXTTest::child<QLabel>(&archive, qPrintable(labels.at(i)));
        // On one line, or a text of several words on several lines.
        const auto whole = [&] {
            const int room = label->contentsRect().width();
            const QFontMetrics metrics = label->fontMetrics();
            if (room >= metrics.horizontalAdvance(texts.at(i)))
                return true;
            // The height of 10000 leaves wrapping free to use as many lines as it needs. A single
            // word wider than the column cannot be broken, which makes the resulting rectangle
            // wider than the room, so the width is checked as well as the height.
            const QRect wrapped = metrics.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, texts.at(i));
            return label->wordWrap() && texts.at(i).contains(QLatin1Char(' ')) && wrapped.width() <= room
                   && label->contentsRect().height() >= wrapped.height();
        };
        // Repeated until it holds, since the labels get their final geometry from layout passes
        // that run in the event loop after the texts were set.
        OXT_TRY_VERIFY2_WITH_TIMEOUT(whole(), qPrintable(labels.at(i) + QStringLiteral(": ") + texts.at(i)), kWaitMs);
    }
    const QString event = QStringLiteral("Превышение аварийного значения на канале Давление на манифольде: 31,52 МПа "
                                         "(Авария: 30,00 МПа)");
    archive.display().fillEventsTable({QDateTime(kDay, QTime(9, 0))}, {event});
    const auto *events = OXTTest::child<QTreeView>(&archive, "treeViewEvents");
    // On one line, or on as many as its words need at the column's width.
    const QModelIndex cell = events->model()->index(0, 2);
    // The row's height as laid out is compared with the height the wrapped text needs. A width of
    // zero means the view is not laid out yet and counts as not done.
    const auto wholeEvent = [&] {
        const QRect rect = events->visualRect(cell);
        const QRect needed =
            events->fontMetrics().boundingRect(QRect(0, 0, rect.width() - 8, 10000), Qt::TextWordWrap, event);
        return rect.width() > 0 && rect.height() >= needed.height();
    };
    OXT_TRY_VERIFY_WITH_TIMEOUT(wholeEvent(), kWaitMs);
}

void tst_FormArchiveCharts::exportWritesTheVisibleCurves()
{
    // A program that opens CSV files, whatever the machine's desktop has.
    CStandInPdfViewer desktop;
    QVERIFY(desktop.ready());
    QVERIFY(desktop.installViewer());
    CFormArchive window;
    window.show();
    auto *holder = COXTFrontDisplayArchiveChartStateHolder::createDefault();
    holder->setChartsTableSize(QPoint(2, 1));
    // Built by hand and not with record(), because the expected file needs few and exactly known
    // samples: 5 at 08:00:00, 5 at 08:00:10 and 7 at 08:00:20.
    SChannelCurveData *weight = new SChannelCurveData;
    weight->name = QStringLiteral("Вес на крюке");
    weight->unit = QStringLiteral("т");
    weight->visible = true;
    const qint64 t0 = QDateTime(kDay, QTime(8, 0)).toMSecsSinceEpoch();
    weight->appendPoint(double(t0), 5, false, false);
    weight->appendPoint(double(t0 + 10000), 5, false, false);
    weight->appendPoint(double(t0 + 20000), 7, false, false);
    SChannelCurveData *hidden = record(QStringLiteral("Hidden"), QStringLiteral("u"), 1);
    window.grid().createChartPanel(false, false, holder, {{0, weight}, {1, hidden}}, {0, 1});
    delete holder;
    // The export's suggested file name is put together from the date and brigade shown in the
    // header, so these must be set before the click.
    window.grid().setHeaderTexts(QStringLiteral("04.03.2024"), QStringLiteral("<7> [North]"), QString(), QString(), QString(),
                          QString());

    const QString path = m_files.filePath(QStringLiteral("chart.csv"));
    QString suggested;
    answerModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        // fileNameEdit is the name of the line edit inside Qt's own file dialog. A native dialog
        // has no such child, so the window has to open the Qt one for this to work.
        suggested = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        OXTTest::typeFileName(dialog, path);
        // QFileDialog declares accept() as protected; through the base class the same virtual
        // function can be called.
        static_cast<QDialog *>(dialog)->accept();
    });
    QTest::mouseClick(cellButtons(window.grid().cells().at(1)).at(2), Qt::LeftButton);
    // The angle brackets of the header text are dropped, as Windows does not allow them in file
    // names, while the square brackets stay.
    QCOMPARE(suggested, QStringLiteral("Archive 7 [North] 04.03.2024.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Equal samples in a row are joined into one line. The value 5 holds from 08:00:00 until the 7
    // at 08:00:20, so its duration is 00:00:20; the last value has no successor and gets a dash.
    // The date is written on the first line only. The second curve is loaded but not visible, so
    // it has no column.
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QStringLiteral("       Date;Time; Вес на крюке (т);Duration;\r\n"
                            "04.03.2024;08:00:00;=\"5\";00:00:20;\r\n"
                            ";08:00:20;=\"7\";-;\r\n"));
    QCOMPARE(m_openedFiles.opened, QList<QUrl>{QUrl::fromLocalFile(path)});

    // Cancelled: nothing written, nothing opened.
    m_openedFiles.opened.clear();
    // Cancelling must end the export before anything is written or handed to the desktop, which
    // the cleared list shows.
    answerModal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    QTest::mouseClick(cellButtons(window.grid().cells().at(0)).at(2), Qt::LeftButton);
    QVERIFY(m_openedFiles.opened.isEmpty());
}

void tst_FormArchiveCharts::exportFailureIsReported()
{
    CFormArchive window;
    window.show();
    showDay(window, 1, 1);
    // The folder of the chosen file is a plain file: nothing can be written.
    const QString blocker = m_files.filePath(QStringLiteral("not-a-folder"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    const QString path = blocker + QStringLiteral("/chart.csv");
    QString error;
    answerModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
        // The error box follows from the same click.
        answerModal([&](QWidget *box) {
            auto *message = qobject_cast<QMessageBox *>(box);
            QVERIFY(message);
            error = message->windowTitle() + QStringLiteral(": ") + message->text();
            message->accept();
        });
        // The answer to the error box is already queued at this point. Accepting ends the file
        // dialog, the export fails, and the message box's event loop then runs the queued answer.
        static_cast<QDialog *>(dialog)->accept();
    });
    QTest::mouseClick(cellButtons(window.grid().cells().at(0)).at(2), Qt::LeftButton);
    QCOMPARE(error, QStringLiteral("Error: Error writing data to file"));
    // A file that could not be written must not be handed to the desktop.
    QVERIFY(m_openedFiles.opened.isEmpty());
}

void tst_FormArchiveCharts::look()
{
    // Saves a picture for a person to look at, so it runs only when the environment names a folder
    // for it.
    const QString folder = qEnvironmentVariable("OXT_ARCHIVE_LOOK_DIR");
    if (folder.isEmpty())
        QSKIP("OXT_ARCHIVE_LOOK_DIR not set");
    QTranslator qt;
    QTranslator manager;
    const bool russian = qEnvironmentVariableIsSet("OXT_ARCHIVE_LOOK_RUSSIAN");
    // The translators are installed before the window is built, because texts set during
    // construction are not translated afterwards by themselves. The program's own translation must
    // load; Qt's is optional, and without it Qt's built-in texts stay in English.
    if (russian) {
        const QString translations = OXTTest::builtTranslationsFolder();
        QVERIFY(manager.load(QStringLiteral("oxtmanager_ru"), translations));
        if (OXTPlatform::loadTranslation(qt, QStringLiteral("qt_ru"), translations))
            QCoreApplication::installTranslator(&qt);
        QCoreApplication::installTranslator(&manager);
    }
    CFormArchive window;
    window.setWindowTitle(QStringLiteral("Archive 3.0.153.1"));
    window.resize(1500, 950);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, OXTTest::kHangMs));
    // The operator gives the charts most of the height.
    OXTTest::child<QSplitter>(&window, "splitterChartAndEvents")->setSizes({720, 160});
    QTest::qWait(300);
    showDay(window, 2, 2);
    window.display().markers().dateTimes = {QDateTime(kDay, QTime(0, 0))};
    window.display().markers().dateTexts = {kDay.toString(QStringLiteral("dd.MM.yyyy"))};
    for (CChannelsChart *chart : window.grid().charts()) {
        chart->addStraights(window.display().markers().dateTimes, window.display().markers().dateTexts, 1, {});
        chart->updateStraightsVisibility(0, 0);
    }
    window.grid().setHeaderTexts(QStringLiteral("04.03.2024"), QStringLiteral("Brigade 7 [North]"), QStringLiteral("Drilling"),
                          QStringLiteral("Field 1"), QStringLiteral("Cluster 2"), QStringLiteral("Well 3"));
    // Gives the layout and the charts time to settle and repaint before the window is grabbed.
    QTest::qWait(500);
    // Saving does not create the folder, so one that does not exist fails the check here.
    QVERIFY(window.grab().save(folder + (russian ? QStringLiteral("/archive-grid-ru.png")
                                                 : QStringLiteral("/archive-grid.png"))));
    if (russian) {
        // The tool tips of a cell, as the operator reads them.
        QStringList tips;
        for (QPushButton *button : cellButtons(window.grid().cells().first()))
            tips << button->toolTip();
        qInfo() << tips;
    }
    // Both translators are locals, so they are taken out of the application before they go out of
    // scope. In a run without Russian neither was installed and the calls do nothing.
    QCoreApplication::removeTranslator(&manager);
    QCoreApplication::removeTranslator(&qt);
}

// The include that follows brings in the meta-object code for the Q_OBJECT classes declared in
// this source file; without it the program would not link.
QTEST_MAIN(tst_FormArchiveCharts)
#include "tst_formarchivecharts.moc"
