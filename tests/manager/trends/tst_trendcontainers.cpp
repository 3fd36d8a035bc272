#include "eventwait.h"
#include <QScopeGuard>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include "comboboxtext.h"
#include "frametap.h"
#include "hangbound.h"
#include "servicecaughtup.h"
#include "trendfixtures.h"
#include "modalsteps.h"
#include "operatorscreens.h"
#include "programlanguage.h"

#include "charts/channelcurvedata.h"
#include "charts/channelschart.h"
#include "charts/multiaxisplot.h"
#include "model/channel.h"
#include "model/logger.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/kvt80serialnumber.h"
#include "passwordprotector.h"
#include "state/channeltitle.h"
#include "state/chartdisplaystate.h"
#include "simlinks.h"
#include "siminstrument.h"
#include "simmodel14.h"
#include "trends/formtrends.h"
#include "widgets/clikingslider.h"
#include "trends/trendsgrid.h"
#include "trends/trendstabwidget.h"
#include "trends/trendswidget.h"
#include "trends/trendwatches.h"
#include "trends/trendwatchset.h"
#include "widgets/notewidget.h"
#include "widgets/tablesizeselector.h"
#include "xvfbscreen.h"

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot.h>

using namespace OXTCore;
using namespace OXTGui;
using namespace OXTTest;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;

namespace {

// Bounds a hang only: every wait returns when its event comes, and a loaded
// 2-core machine may take seconds to start the service and log in.
constexpr int kWaitMs = OXTTest::kHangMs;

int pointsOf(const CTrendsWidget *cell, int index)
{
    const SChannelCurveData *curve = cell->channelDataAt(index);
    return curve ? curve->xValues.size() : -1;
}

} // namespace

// The trends tab and the group trends window against a real service polling
// a simulated model 14 whose values change: watches and their timers, what
// the service is told, the ticks, the grid and its settings.
class tst_TrendContainers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void groupWindowWaitsForItsFirstConnection();
    void cellsOfOneDeviceShareOneWatch();
    void periodChangeReachesEveryCellAndTheServer();
    void containersShareTheServersWatch();
    void shrinkingTheGridReleasesTheCells();
    void pickClosesTheSizePicker();
    void ticksTrimTheWindowAndMarkGaps();
    void undefinedNewChannelStartsWithAGap();
    void resumedCellStartsAPaddedChannelWithAGap();
    void tabSettingsRoundTrip();
    void groupWindowAppliesSettingsToAllAndSavesTheWholeGrid();
    void showChannelWaitsForTheNextLoad();
    void closingTellsEachServerOnce();
    void axisTitleWritesTheInstrumentsDecimals_data();
    void axisTitleWritesTheInstrumentsDecimals();
    void headerCombosShowTheirTextsWhole_data();
    void headerCombosShowTheirTextsWhole();
    void groupWindowHeadersReadFromTheirStart_data();
    void groupWindowHeadersReadFromTheirStart();
    void tabGridsFitTheTabsWidth_data();
    void tabGridsFitTheTabsWidth();
    void look();

private:
    void ensureProject();
    QString extendedLog() const;
    int logLines(const char *event) const;
    QString tabPath() const { return CTrendsTabWidget::settingsPath(); }
    // Points the tab's first cell at the polled device.
    bool selectDevice(CTrendsWidget *cell);
    static QStringList gridOverflow(const CTrendsTabWidget &tab);

    QTemporaryDir m_appData;
    CServiceProcess *m_service = nullptr;
    CProjectEditor *m_editor = nullptr;
    CClientConnection *m_connection = nullptr;
    CPolledModel14 *m_sim = nullptr;
    QUuid m_top;
    QUuid m_device;
    QString m_serial;
};

void tst_TrendContainers::initTestCase()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
    OXTClient::forgetPasswordKeys();
    m_service = new CServiceProcess;
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    m_editor = new CProjectEditor(m_service->clientsPort());
    QVERIFY(m_editor->login(kWaitMs));

    // The look shows the first look's instrument.
    m_sim = new CPolledModel14(!qEnvironmentVariableIsEmpty("OXT_TRENDS_LOOK_DIR"));
    QVERIFY(m_sim->listen());
}

void tst_TrendContainers::cleanupTestCase()
{
    CClientConnectionHolder::destroyInstance();
    delete m_editor;
    if (m_service)
        m_service->stop();
    delete m_service;
    delete m_sim;
}

void tst_TrendContainers::init()
{
    QFile::remove(tabPath());
    QFile::remove(CManagerSavedGeometryDialog::formSettingsPath(QStringLiteral("FormTrends")));
    if (QByteArray(QTest::currentTestFunction()) == "groupWindowWaitsForItsFirstConnection")
        return;
    ensureProject();
    // The last test's stop may still be on its way to the service's log.
    QVERIFY(serviceCaughtUp(m_connection));
}

void tst_TrendContainers::ensureProject()
{
    if (m_connection)
        return;
    m_connection = connectAsAdministrator(*m_service, QStringLiteral("Rig server"), kWaitMs);
    QVERIFY(m_connection);
    QVERIFY(OXTTest::waitFor([this]() { return !topSubdivision(m_connection).isNull(); }, kWaitMs));
    m_top = topSubdivision(m_connection);
    m_device = addPolledModel14Through(*m_editor, m_top, m_sim->port(), kWaitMs);
    QVERIFY(!m_device.isNull());
    // The log lines are told apart by the instrument's serial number, which
    // may reach the mirror after the first poll's channels; until then the
    // device's state holds a blank one that the log lines of other runs share.
    const auto serialOfMirror = [this]() {
        CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
        const COXTDevice *device = mirror.storage()->system()->device(m_device);
        const auto *state = device ? objectCast<COXTKVT80DeviceState>(device->deviceState()) : nullptr;
        const COXTKVT80SerialNumber *serial = state ? state->serialNumber() : nullptr;
        m_serial = serial && serial->serial() == m_sim->serial() ? serial->toUpperHex() : QString();
        return !m_serial.isEmpty();
    };
    QVERIFY(OXTTest::waitFor(serialOfMirror, OXTTest::kHangMs));
    QVERIFY(waitForNamedChannels(m_connection, m_device, m_sim->channelCount(), OXTTest::kHangMs));
}

QString tst_TrendContainers::extendedLog() const
{
    const QString folder = QFileInfo(QStringLiteral(OXT_SERVICE_BINARY)).absolutePath();
    // The service's log beside its program, under the name of today's.
    QFile file(QDir(folder).filePath(QStringLiteral("Logs/extended_/")
                                     + QFileInfo(CLogger::logFilePath(CLogger::Extended)).fileName()));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// event: "Start" or "Stop"; the line as the service writes it, through its
// Russian translation when it has one.
int tst_TrendContainers::logLines(const char *event) const
{
    const QString source = QLatin1String(event) + QStringLiteral(" watching Trends. Device: %1, %2");
    QTranslator translator;
    QString text = source;
    const QString folder = QFileInfo(QStringLiteral(OXT_SERVICE_BINARY)).absolutePath() + QStringLiteral("/Translations");
    if (translator.load(QStringLiteral("oxtserver_ru"), folder)) {
        const QString translated = translator.translate("QObject", source.toUtf8().constData(), "LogEvent");
        if (!translated.isEmpty())
            text = translated;
    }
    return extendedLog().count(text.left(text.indexOf(QLatin1String("%1"))) + m_serial);
}

bool tst_TrendContainers::selectDevice(CTrendsWidget *cell)
{
    return OXTTest::waitFor([&]() { return cell->selectTrend(m_connection->guid(), KVT80CodeBrigade, m_device, true); },
                           kWaitMs);
}

// Without a server connection the window keeps its one default cell; it
// loads its stored grid (a 0 x 3 counts as 1 x 3) once one is offered.
void tst_TrendContainers::groupWindowWaitsForItsFirstConnection()
{
    {
        const QString path = CManagerSavedGeometryDialog::formSettingsPath(QStringLiteral("FormTrends"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Trends/TableSize"), QPoint(0, 3));
    }
    CFormTrends window(nullptr);
    QCOMPARE(window.objectName(), QStringLiteral("DialogTrends"));
    QCOMPARE(window.formName(), QStringLiteral("FormTrends"));
    QTest::qWait(350);
    QVERIFY(!window.settingsLoaded());
    QVERIFY(window.firstConnectionWatcher()->isActive());
    QCOMPARE(window.grid()->trendsCells().size(), 1);

    ensureProject();
    OXT_TRY_VERIFY_WITH_TIMEOUT(window.settingsLoaded(), kWaitMs);
    QCOMPARE(window.grid()->columns(), 1);
    QCOMPARE(window.grid()->rows(), 3);
    QCOMPARE(window.grid()->trendsCells().size(), 3);
    QCOMPARE(window.grid()->rowSplitters().size(), 3);
    const CTrendsWidget *first = window.grid()->trendsCells().first();
    window.slotLoadSettings();
    QCOMPARE(window.grid()->trendsCells().first(), first);
}

// A second cell of the same device takes the first one's period, window and
// curves; the one watch's timer feeds both with one point per channel a tick,
// and the service logs the start once.
void tst_TrendContainers::cellsOfOneDeviceShareOneWatch()
{
    const int starts = logLines("Start");
    CTrendsTabWidget tab(false);
    tab.resize(1200, 600);
    CTrendsGrid *grid = tab.grid();
    CTrendsWidget *first = grid->trendsCells().first();
    first->setTimeout(1000);
    QVERIFY(selectDevice(first));
    OXT_TRY_VERIFY_WITH_TIMEOUT(grid->registry()->deviceWatch(m_connection->guid(), m_device), kWaitMs);
    QCOMPARE(first->channelsCount(), 2);
    QCOMPARE(CTrendWatchSet::instance()->announcedPeriod(m_connection->guid(), m_device), 1000u);
    OXT_TRY_COMPARE_WITH_TIMEOUT(logLines("Start"), starts + 1, kWaitMs);
    QVERIFY(first->currentTime().isValid());

    grid->tableSizeSelector()->setCurrentSize(2, 1);
    QCOMPARE(grid->trendsCells().size(), 2);
    CTrendsWidget *second = grid->trendsCells().at(1);
    OXT_TRY_COMPARE_WITH_TIMEOUT(second->channelsCount(), 2, kWaitMs);
    STrendDeviceWatch *watch = grid->registry()->deviceWatch(m_connection->guid(), m_device);
    QCOMPARE(watch->trendsWidgets, QList<CTrendsWidget *>({first, second}));
    QCOMPARE(grid->registry()->trendWatches().size(), 1);
    QCOMPARE(second->timeout(), 1000);
    QCOMPARE(second->channelTitles(), first->channelTitles());
    QCOMPARE(second->currentTime(), first->currentTime());
    QCOMPARE(second->beginTime(), first->beginTime());
    QCOMPARE(second->endTime(), first->endTime());

    const int before = pointsOf(first, 0);
    OXT_TRY_VERIFY_WITH_TIMEOUT(pointsOf(first, 0) >= before + 2, kWaitMs);
    // Same ticks, same points (the copy took the first cell's points along).
    OXT_TRY_COMPARE_WITH_TIMEOUT(pointsOf(second, 0), pointsOf(first, 0), OXTTest::kHangMs);
    QCOMPARE(pointsOf(first, 1), pointsOf(first, 0));
    // The values move: the simulator's waveforms change between polls.
    const SChannelCurveData *weight = first->channelDataAt(1);
    OXT_TRY_VERIFY_WITH_TIMEOUT(weight->minValue < weight->maxValue, kWaitMs);
    // The live window slides with the ticks.
    QVERIFY(first->currentTime() > watch->lastUpdateTime.addSecs(-3));
    QCOMPARE(logLines("Start"), starts + 1);
}

// A period changed in either cell reaches the other, restarts the shared timer
// and goes to the service as the device's new period.
void tst_TrendContainers::periodChangeReachesEveryCellAndTheServer()
{
    CTrendsTabWidget tab(false);
    CTrendsGrid *grid = tab.grid();
    QVERIFY(selectDevice(grid->trendsCells().first()));
    grid->tableSizeSelector()->setCurrentSize(2, 1);
    CTrendsWidget *second = grid->trendsCells().at(1);
    OXT_TRY_VERIFY_WITH_TIMEOUT(grid->registry()->deviceWatch(m_connection->guid(), m_device)
                                 && grid->registry()->deviceWatch(m_connection->guid(), m_device)->trendsWidgets.size() == 2,
                             kWaitMs);
    // The operator clicks the second cell's slider near its slow end.
    tab.resize(1800, 600);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab, kWaitMs));
    CClikingSlider *slider = second->speedSlider();
    QSignalSpy changed(second, &CTrendSourceSelection::signalTimeoutChanged);
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(4, slider->height() / 2));
    QCOMPARE(changed.count(), 1);
    const int period = second->timeout();
    QVERIFY(period != 3000);
    STrendDeviceWatch *watch = grid->registry()->deviceWatch(m_connection->guid(), m_device);
    QCOMPARE(grid->trendsCells().first()->timeout(), period);
    QCOMPARE(watch->timer->interval(), period);
    QVERIFY(watch->timer->isActive());
    QCOMPARE(CTrendWatchSet::instance()->announcedPeriod(m_connection->guid(), m_device), uint(period));
}

// The tab and the group window on one device: the window's close does not
// stop what the tab still shows; the last one out tells the service.
void tst_TrendContainers::containersShareTheServersWatch()
{
    const int stops = logLines("Stop");
    QScopedPointer<CTrendsTabWidget> tab(new CTrendsTabWidget(false));
    tab->grid()->trendsCells().first()->setTimeout(2000);
    QVERIFY(selectDevice(tab->grid()->trendsCells().first()));
    QScopedPointer<CFormTrends> window(new CFormTrends(nullptr));
    OXT_TRY_VERIFY_WITH_TIMEOUT(window->settingsLoaded(), kWaitMs);
    CTrendsWidget *cell = window->grid()->trendsCells().first();
    cell->setTimeout(1000);
    QVERIFY(selectDevice(cell));
    OXT_TRY_VERIFY_WITH_TIMEOUT(window->grid()->registry()->deviceWatch(m_connection->guid(), m_device), kWaitMs);
    QCOMPARE(CTrendWatchSet::instance()->holdersCount(m_connection->guid(), m_device), 2);
    // The smallest period of the two is the one polled.
    QCOMPARE(CTrendWatchSet::instance()->announcedPeriod(m_connection->guid(), m_device), 1000u);

    window->done(QDialog::Rejected);
    window.reset();
    QCOMPARE(CTrendWatchSet::instance()->holdersCount(m_connection->guid(), m_device), 1);
    QCOMPARE(CTrendWatchSet::instance()->announcedPeriod(m_connection->guid(), m_device), 2000u);
    QTest::qWait(500);
    QCOMPARE(logLines("Stop"), stops);

    tab.reset();
    QCOMPARE(CTrendWatchSet::instance()->holdersCount(m_connection->guid(), m_device), 0);
    OXT_TRY_COMPARE_WITH_TIMEOUT(logLines("Stop"), stops + 1, kWaitMs);
}

// 2 x 2 down to 1 x 2: cells 2 and 3 leave their watch before they go; the
// watch stays with the two left, and goes with the last of them.
void tst_TrendContainers::shrinkingTheGridReleasesTheCells()
{
    CTrendsTabWidget tab(false);
    CTrendsGrid *grid = tab.grid();
    QVERIFY(selectDevice(grid->trendsCells().first()));
    grid->tableSizeSelector()->setCurrentSize(2, 2);
    QCOMPARE(grid->rowSplitters().size(), 2);
    OXT_TRY_COMPARE_WITH_TIMEOUT(grid->registry()->deviceWatch(m_connection->guid(), m_device)->trendsWidgets.size(), 4,
                              kWaitMs);
    const QList<CTrendsWidget *> before = grid->trendsCells();
    grid->tableSizeSelector()->setCurrentSize(1, 2);
    QCOMPARE(grid->trendsCells(), before.mid(0, 2));
    STrendDeviceWatch *watch = grid->registry()->deviceWatch(m_connection->guid(), m_device);
    QCOMPARE(watch->trendsWidgets, before.mid(0, 2));
    QCOMPARE(grid->rowSplitters().size(), 2);
    QCOMPARE(grid->rowSplitters().first()->count(), 1);

    // Moving both cells elsewhere drops the watch and tells the service.
    for (CTrendsWidget *cell : grid->trendsCells())
        cell->informationComboBox()->setCurrentIndex(-1);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!grid->registry()->deviceWatch(m_connection->guid(), m_device), kWaitMs);
    QCOMPARE(CTrendWatchSet::instance()->holdersCount(m_connection->guid(), m_device), 0);
}

// A size picked in the picker that slides out over the charts closes it:
// left open it would stand over the new charts.
void tst_TrendContainers::pickClosesTheSizePicker()
{
    CTrendsTabWidget tab(false);
    tab.resize(900, 600);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab, OXTTest::kHangMs));
    CTrendsGrid *grid = tab.grid();
    CNoteWidget *note = grid->tableSizeNote();
    QVERIFY(note);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(note, &enter);
    OXT_TRY_VERIFY_WITH_TIMEOUT(note->area()->isVisible(), kWaitMs);
    // Slid out whole, its cells laid out.
    OXT_TRY_COMPARE_WITH_TIMEOUT(note->area()->height(), note->extent(), kWaitMs);
    CTableSizeSelectorFrame *frame = grid->tableSizeSelector()->frame(0, 2);
    QVERIFY(frame);
    QMouseEvent move(QEvent::MouseMove, QPoint(5, 5), frame->mapToGlobal(QPoint(5, 5)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(frame, &move);
    QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(int(grid->tableSizeSelector()->currentWidth()), 3);
    QCOMPARE(int(grid->tableSizeSelector()->currentHeight()), 1);
    QCOMPARE(grid->trendsCells().size(), 3);
    QVERIFY(!note->area()->isVisible());
}

// Points older than the kept hour go at each tick; a device that is not
// polled gets its points as gaps.
void tst_TrendContainers::ticksTrimTheWindowAndMarkGaps()
{
    CTrendsTabWidget tab(false);
    CTrendsWidget *cell = tab.grid()->trendsCells().first();
    cell->setTimeout(1000);
    QVERIFY(selectDevice(cell));
    OXT_TRY_VERIFY_WITH_TIMEOUT(pointsOf(cell, 0) >= 1, kWaitMs);
    SChannelCurveData *curve = cell->channelDataAt(0);
    const double hourAndMore = double(QDateTime::currentMSecsSinceEpoch() - CTrendsGrid::KeptWindowMs - 60000);
    curve->xValues.prepend(hourAndMore);
    curve->yValues.prepend(0.5);
    const int count = curve->xValues.size();
    OXT_TRY_VERIFY_WITH_TIMEOUT(curve->xValues.size() > count - 1 && curve->xValues.first() > hourAndMore, kWaitMs);

    const int gaps = curve->gapIndexes.size();
    m_editor->send(createSetDeviceInterviewMessage(m_device, false));
    OXT_TRY_VERIFY_WITH_TIMEOUT(curve->gapIndexes.size() >= gaps + 2, OXTTest::kHangMs);
    m_editor->send(createSetDeviceInterviewMessage(m_device, true));
}

// A channel that reaches the mirror without a value gets an empty hidden
// curve; its first value starts a new segment.
void tst_TrendContainers::undefinedNewChannelStartsWithAGap()
{
    CTrendsTabWidget tab(false);
    CTrendsWidget *cell = tab.grid()->trendsCells().first();
    cell->setTimeout(1000);
    QVERIFY(selectDevice(cell));
    OXT_TRY_VERIFY_WITH_TIMEOUT(tab.grid()->registry()->deviceWatch(m_connection->guid(), m_device), kWaitMs);
    auto *channel = new COXTKVT80BaseChannel;
    channel->setName(QStringLiteral("Added"));
    channel->setMeasure(QStringLiteral("m"));
    channel->setIsDefinedValue(false);
    channel->setValue(42);
    const QUuid channelGuid = channel->objectGuid();
    {
        CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Write);
        mirror.storage()->system()->device(m_device)->deviceState()->channelHolder()->insertChannel(channel);
    }
    const QString title = formatChannelTitle(QStringLiteral("Added"), QString(), QStringLiteral("m"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(cell->containsChannel(title), kWaitMs);
    SChannelCurveData *added = cell->channelData(title);
    QCOMPARE(added->xValues.size(), 0);
    QVERIFY(!added->visible);
    {
        CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Write);
        channel->setIsDefinedValue(true);
    }
    OXT_TRY_COMPARE_WITH_TIMEOUT(added->xValues.size(), 1, kWaitMs);
    QCOMPARE(added->gapIndexes, QList<int>({0}));
    {
        CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Write);
        delete mirror.storage()->system()->device(m_device)->deviceState()->channelHolder()->takeChannel(channelGuid);
    }
}

// A cell taken up again from its saved trend starts each curve with a gap,
// also the curve of a channel whose name the instrument pads with blanks:
// its curve is known by the trimmed title at every tick as at the start.
void tst_TrendContainers::resumedCellStartsAPaddedChannelWithAGap()
{
    CTrendsTabWidget tab(false);
    CTrendsWidget *cell = tab.grid()->trendsCells().first();
    cell->setTimeout(1000);
    QVERIFY(selectDevice(cell));
    OXT_TRY_VERIFY_WITH_TIMEOUT(tab.grid()->registry()->deviceWatch(m_connection->guid(), m_device), kWaitMs);
    auto *channel = new COXTKVT80BaseChannel;
    channel->setName(QStringLiteral(" Padded"));
    channel->setMeasure(QStringLiteral("m"));
    channel->setIsDefinedValue(true);
    channel->setValue(7);
    const QUuid channelGuid = channel->objectGuid();
    {
        CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Write);
        mirror.storage()->system()->device(m_device)->deviceState()->channelHolder()->insertChannel(channel);
    }
    // The next tests see the device's own channels only, whatever happens here.
    auto removeChannel = qScopeGuard([&]() {
        CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Write);
        delete mirror.storage()->system()->device(m_device)->deviceState()->channelHolder()->takeChannel(channelGuid);
    });
    const QString title = QStringLiteral("Padded, m");
    OXT_TRY_VERIFY_WITH_TIMEOUT(cell->containsChannel(title), kWaitMs);
    SChannelCurveData *padded = cell->channelData(title);
    OXT_TRY_VERIFY_WITH_TIMEOUT(padded->xValues.size() >= 1, kWaitMs);

    // Taken up again as from its saved trend: the next point opens a segment.
    CTrendWatchRegistry *registry = tab.grid()->registry();
    registry->detachTrend(cell);
    QVERIFY(!registry->deviceWatch(m_connection->guid(), m_device));
    const int before = padded->xValues.size();
    registry->watchTrend(cell, m_connection->guid(), m_device, true);
    OXT_TRY_VERIFY_WITH_TIMEOUT(padded->xValues.size() > before, kWaitMs);
    QStringList gaps;
    for (int index : qAsConst(padded->gapIndexes))
        gaps.append(QString::number(index));
    QVERIFY2(padded->gapIndexes.contains(before),
             qPrintable(QStringLiteral("gaps at %1 of %2 points, the first new one %3")
                            .arg(gaps.join(QLatin1Char(',')))
                            .arg(padded->xValues.size())
                            .arg(before)));
}

// Saved and loaded unchanged: grid, splitters, each cell's source and period,
// each curve's look, the legend and orientation.
void tst_TrendContainers::tabSettingsRoundTrip()
{
    QList<int> rowSizes;
    {
        CTrendsTabWidget tab(false);
        tab.resize(2200, 700);
        tab.show();
        CTrendsGrid *grid = tab.grid();
        grid->trendsCells().first()->setTimeout(4000);
        QVERIFY(selectDevice(grid->trendsCells().first()));
        grid->tableSizeSelector()->setCurrentSize(2, 2);
        OXT_TRY_COMPARE_WITH_TIMEOUT(grid->trendsCells().at(3)->channelsCount(), m_sim->channelCount(), kWaitMs);
        QVERIFY(QTest::qWaitForWindowExposed(&tab, kWaitMs));
        grid->rowSplitters().first()->setSizes({1250, 900});
        // Wider than two cells' minimum widths, so the columns can differ;
        // what is saved is what the operator sees: the sizes once the
        // layouts have taken those minimum widths into account.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        rowSizes = grid->rowSplitters().first()->sizes();
        CTrendsWidget *cell = grid->trendsCells().at(2);
        SChannelCurveData *curve = cell->channelDataAt(1);
        curve->color = QColor(Qt::darkGreen);
        curve->visible = true;
        curve->automaticAdjustment = false;
        curve->minimum = -5;
        curve->maximum = 50;
        curve->majorTicksCount = 4;
        curve->thickness = 3;
        curve->showLinePoints = true;
        curve->pointSymbol = 2;
        curve->pointSymbolSize = 5;
        cell->setLegendVisible(false);
        tab.saveSettings();
    }
    CTrendsTabWidget tab(true);
    tab.resize(2200, 700);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab, kWaitMs));
    CTrendsGrid *grid = tab.grid();
    QCOMPARE(grid->columns(), 2);
    QCOMPARE(grid->rows(), 2);
    QCOMPARE(grid->trendsCells().size(), 4);
    QCOMPARE(grid->verticalSplitter()->count(), 2);
    QCOMPARE(grid->rowSplitters().first()->sizes(), rowSizes);
    for (const CTrendsWidget *cell : grid->trendsCells()) {
        QCOMPARE(cell->connectionGuid(), m_connection->guid());
        QCOMPARE(cell->deviceGuid(), m_device);
        QCOMPARE(cell->codeType(), int(KVT80CodeBrigade));
        QCOMPARE(cell->timeout(), 4000);
    }
    const CTrendsWidget *cell = grid->trendsCells().at(2);
    QVERIFY(!cell->legendVisible());
    const SChannelCurveData *curve = cell->channelDataAt(1);
    QVERIFY(curve);
    QCOMPARE(curve->color, QColor(Qt::darkGreen));
    QVERIFY(curve->visible);
    QVERIFY(!curve->automaticAdjustment);
    QCOMPARE(curve->minimum, -5.0);
    QCOMPARE(curve->maximum, 50.0);
    QCOMPARE(int(curve->majorTicksCount), 4);
    QCOMPARE(int(curve->thickness), 3);
    QVERIFY(curve->showLinePoints);
    QCOMPARE(curve->pointSymbol, 2);
    QCOMPARE(int(curve->pointSymbolSize), 5);
    QCOMPARE(grid->registry()->trendWatches().size(), 1);
    QCOMPARE(grid->registry()->deviceWatch(m_connection->guid(), m_device)->trendsWidgets.size(), 4);

    // Saved while a cell offers no connection (its server is down): the
    // stored choice of that cell stays.
    grid->trendsCells().at(1)->serverConnectionComboBox()->setCurrentIndex(-1);
    tab.saveSettings();
    QSettings settings(tabPath(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("Trends/DeviceGuid1")).toUuid(), m_device);
    QCOMPARE(settings.value(QStringLiteral("Trends/ConnectionGuid1")).toUuid(), m_connection->guid());
}

// "Apply to all" changes every cell, the asking one included; a window closed
// while a cell is full screen saves the rows of the whole grid.
void tst_TrendContainers::groupWindowAppliesSettingsToAllAndSavesTheWholeGrid()
{
    CFormTrends window(nullptr);
    window.show();
    OXT_TRY_VERIFY_WITH_TIMEOUT(window.settingsLoaded(), kWaitMs);
    CTrendsGrid *grid = window.grid();
    QVERIFY(selectDevice(grid->trendsCells().first()));
    grid->tableSizeSelector()->setCurrentSize(2, 1);
    OXT_TRY_COMPARE_WITH_TIMEOUT(grid->trendsCells().at(1)->channelsCount(), 2, kWaitMs);
    CTrendsWidget *second = grid->trendsCells().at(1);
    emit second->signalApplySettingsToAllCharts({false, true}, TMapChartSettings());
    for (const CTrendsWidget *cell : grid->trendsCells()) {
        QVERIFY(!cell->channelDataAt(0)->visible);
        QVERIFY(cell->channelDataAt(1)->visible);
    }

    second->setFullScreenMode(true);
    QCOMPARE(grid->rowSplitters().first()->count(), 1);
    QVERIFY(!grid->form().scrollAreaTrends->isVisible());
    window.done(QDialog::Accepted);
    QCOMPARE(grid->rowSplitters().first()->count(), 2);
    QCOMPARE(grid->rowSplitters().first()->widget(1), second);
    QSettings settings(window.settingsPath(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("Trends/TableSize")).toPoint(), QPoint(2, 1));
    QSplitter probe(Qt::Horizontal);
    probe.addWidget(new QWidget);
    probe.addWidget(new QWidget);
    QVERIFY(probe.restoreState(settings.value(QStringLiteral("Trends/HorizontalSplitterState0")).toByteArray()));
    QCOMPARE(probe.sizes().size(), 2);
    QVERIFY(probe.sizes().at(1) > 0);
    const QByteArray state = settings.value(QStringLiteral("Trends/ChartState1")).toByteArray();
    QScopedPointer<COXTFrontDisplayChartState> chart(chartStateFromBytes(state));
    QVERIFY(chart);
    QCOMPARE(chart->displayChannelStates().size(), 2);
}

// A request to show a channel waits for the next load: the new curves then
// show only that channel (its name in any case), and the first cell selects
// the connection and the brigade by name.
void tst_TrendContainers::showChannelWaitsForTheNextLoad()
{
    {
        CTrendsTabWidget tab(false);
        QVERIFY(selectDevice(tab.grid()->trendsCells().first()));
        OXT_TRY_VERIFY_WITH_TIMEOUT(tab.grid()->registry()->deviceWatch(m_connection->guid(), m_device), kWaitMs);
        tab.saveSettings();
    }
    {
        // No chart state: the curves come out as new.
        QSettings settings(tabPath(), QSettings::IniFormat);
        settings.remove(QStringLiteral("Trends/ChartState0"));
    }
    CTrendsTabWidget tab(false);
    tab.slotShowChannel(QStringLiteral("Rig server"), QStringLiteral("<7>"), QStringLiteral("WEIGHT"));
    QVERIFY(tab.showChannelPending());
    QCOMPARE(tab.grid()->registry()->trendWatches().size(), 0);
    tab.loadSettings(true);
    QVERIFY(!tab.showChannelPending());
    const CTrendsWidget *cell = tab.grid()->trendsCells().first();
    QCOMPARE(cell->channelsCount(), 2);
    for (int i = 0; i < cell->channelsCount(); ++i)
        QCOMPARE(cell->channelDataAt(i)->visible, cell->channelDataAt(i)->name == QStringLiteral("Weight"));
    QCOMPARE(cell->serverConnectionComboBox()->currentText(), QStringLiteral("Rig server"));
    QCOMPARE(cell->informationComboBox()->currentText(), QStringLiteral("<7>"));
}

// A container that goes tells each server in one message which devices it
// no longer watches, however many they were.
void tst_TrendContainers::closingTellsEachServerOnce()
{
    CFrameTap tap(m_service->clientsPort());
    auto *connection = new CClientConnection;
    connection->setName(QStringLiteral("Tapped"));
    connection->setHost(QStringLiteral("127.0.0.1"));
    connection->setPort(tap.port());
    connection->setLogin(CServiceProcess::adminLogin());
    connection->setPassword(CServiceProcess::adminPassword());
    connection->setConnectionTimeout(2000);
    CClientConnectionHolder::instance()->addConnection(connection);
    const QUuid connectionGuid = connection->guid();
    connection->connectToServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Connected, kWaitMs);
    {
        CTrendWatchRegistry registry(60000, false);
        CTrendsWidget first(3);
        CTrendsWidget second(3);
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();
        registry.watchTrend(&first, connectionGuid, a, false);
        registry.watchTrend(&second, connectionGuid, b, false);
        OXT_TRY_COMPARE_WITH_TIMEOUT(tap.sentOfType(28).size(), 2, kWaitMs);
        registry.unwatchAllTrends();
        OXT_TRY_VERIFY_WITH_TIMEOUT(tap.sentOfType(28).size() > 2, kWaitMs);
        // Whatever else was on its way has reached the relay by now.
        QVERIFY(serviceCaughtUp(m_connection));
        QTest::qWait(200);
        const QList<COXTMessage *> sent = tap.sentOfType(28);
        QCOMPARE(sent.size(), 3);
        // No added, the two removed, no changed.
        const COXTMessage *last = sent.last();
        QCOMPARE(last->parameterCount(), 5);
        QCOMPARE(last->parameter<int>(0), 0);
        QCOMPARE(last->parameter<int>(1), 2);
        QCOMPARE((QSet<QUuid>{last->parameter<QUuid>(2), last->parameter<QUuid>(3)}), (QSet<QUuid>{a, b}));
        QCOMPARE(last->parameter<int>(4), 0);
    }
    CClientConnectionHolder::instance()->removeConnection(connectionGuid);
}

// The value in a trend's axis title, of an instrument's channel whose value
// ends in a 0: written with the channel's decimals as the instrument records
// it, "3.10" and "29.0", as the devices tab's chips write it.
void tst_TrendContainers::axisTitleWritesTheInstrumentsDecimals_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("waveform");
    QTest::addColumn<QString>("title");
    QTest::newRow("manifold pressure, 2 decimals") << "Pressure, MPa" << 2 << "constant:3.1" << "Pressure, 3.10 MPa";
    QTest::newRow("hook weight, 1 decimal") << "Weight, t" << 1 << "constant:29" << "Weight, 29.0 t";
    QTest::newRow("rotor speed, no decimals") << "Speed, rpm" << 0 << "constant:60" << "Speed, 60 rpm";
}

void tst_TrendContainers::axisTitleWritesTheInstrumentsDecimals()
{
    QFETCH(QString, channel);
    QFETCH(int, decimals);
    QFETCH(QString, waveform);
    QFETCH(QString, title);
    OXTSim::CSimInstrument sim;
    sim.setAddress(5);
    OXTSim::CSimModel14 model(&sim);
    OXTSim::SSimChannel recorded;
    recorded.text = channel;
    recorded.code = 1;
    recorded.point = quint8(decimals);
    QVERIFY(OXTSim::SSimWaveform::fromText(waveform, recorded.waveform));
    model.channels = {recorded};
    model.codes.brigade = 7;
    OXTSim::CSimTcpListenLink link(&sim);
    QVERIFY(link.listen(QHostAddress::LocalHost, 0));
    const QUuid device = addPolledModel14Through(*m_editor, m_top, link.port(), kWaitMs);
    QVERIFY(!device.isNull());
    QVERIFY(waitForNamedChannels(m_connection, device, 1, OXTTest::kHangMs));

    CTrendsTabWidget tab(false);
    CTrendsWidget *cell = tab.grid()->trendsCells().first();
    cell->setTimeout(1000);
    QVERIFY(OXTTest::waitFor([&]() { return cell->selectTrend(m_connection->guid(), KVT80CodeBrigade, device, true); },
                             kWaitMs));
    OXT_TRY_VERIFY_WITH_TIMEOUT(pointsOf(cell, 0) >= 1, kWaitMs);
    const auto axisTitle = [cell]() {
        return cell->chart()->plotWidget()->axisTitle(cell->chart()->chartAxes().valueAxis(0)).text();
    };
    OXT_TRY_COMPARE_WITH_TIMEOUT(axisTitle(), title, kWaitMs);
    QSignalSpy deleted(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionDeletedDevice);
    m_editor->send(createDeleteDeviceMessage({device}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(deleted.count(), 1, kWaitMs);
}

// A 2 x 2 tab of the maximised main window, at both of the operators' window
// sizes, on a first look's connection: each cell's boxes show their texts
// whole ("Локальное подключение", not "Локальное подключе…").
void tst_TrendContainers::headerCombosShowTheirTextsWhole_data()
{
    OXTTest::addTabRowsInBothLanguages();
}

void tst_TrendContainers::headerCombosShowTheirTextsWhole()
{
    QFETCH(bool, russian);
    QFETCH(QSize, size);
    const OXTTest::CProgramLanguage language(russian, {"oxtmanager_ru", "oxtcore_ru"});
    QVERIFY(language.loaded());
    const QString name = m_connection->name();
    m_connection->setName(QObject::tr("Local connection", "mainformoxtmanager"));
    const auto restore = qScopeGuard([this, name]() { m_connection->setName(name); });
    QCOMPARE(m_connection->name() == QStringLiteral("Local connection"), !russian);

    CTrendsTabWidget tab(false);
    tab.resize(size);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab, kWaitMs));
    tab.grid()->tableSizeSelector()->setCurrentSize(2, 2);
    OXT_TRY_COMPARE_WITH_TIMEOUT(tab.grid()->trendsCells().size(), 4, kWaitMs);
    for (CTrendsWidget *cell : tab.grid()->trendsCells())
        QVERIFY(selectDevice(cell));
    QCoreApplication::processEvents();
    QStringList cuts;
    for (CTrendsWidget *cell : tab.grid()->trendsCells()) {
        for (const QComboBox *combo :
             {cell->serverConnectionComboBox(), cell->typeOfInformationComboBox(), cell->informationComboBox()}) {
            if (!OXTTest::cutComboText(combo).isEmpty())
                cuts.append(OXTTest::cutComboText(combo));
        }
    }
    QVERIFY2(cuts.isEmpty(), qPrintable(cuts.join(QLatin1Char('\n'))));
    QCOMPARE(tab.grid()->trendsCells().first()->serverConnectionComboBox()->currentText(), m_connection->name());
    // Not a check: with OXT_SCREENSHOT_DIR set (under Xvfb), the tab as the operator sees it.
    OXTTest::keepPicture(&tab, QStringLiteral("trends-2x2-") + QLatin1String(russian ? "ru-" : "en-")
                                   + QString::number(size.width()));
}

void tst_TrendContainers::groupWindowHeadersReadFromTheirStart_data()
{
    OXTTest::addScreenRowsInBothLanguages();
}

// The group trends window over the whole screen, 2 x 2 on the device, and
// opened so again: each cell's header shows its first label, its settings
// button and its speed slider wholly, its texts whole, however narrow the
// cell (each row on an X server of the screen's size).
void tst_TrendContainers::groupWindowHeadersReadFromTheirStart()
{
    QFETCH(bool, russian);
    QFETCH(QSize, screen);
    OXT_RUN_ON_XVFB_SCREEN(screen);
    const OXTTest::CProgramLanguage language(russian, {"oxtmanager_ru", "oxtcore_ru"});
    QVERIFY(language.loaded());
    // The name a first start gives the local service.
    const QString name = m_connection->name();
    m_connection->setName(QObject::tr("Local connection", "mainformoxtmanager"));
    const auto restore = qScopeGuard([this, name]() { m_connection->setName(name); });
    // Wholly in view: nothing of it clipped by the cell or a scrolled row.
    const auto inView = [](const QWidget *widget) {
        return widget->isVisible() && widget->visibleRegion().boundingRect().size() == widget->size();
    };
    const auto headersRead = [&inView](CFormTrends &window) {
        QStringList faults;
        for (CTrendsWidget *cell : window.grid()->trendsCells()) {
            const auto *header = cell->findChild<QScrollArea *>(QStringLiteral("scrollArea"));
            const QLabel *first = header->widget()->findChild<QLabel *>(QStringLiteral("labelServerConnection"));
            const QList<const QWidget *> parts{first, cell->settingsButton(), cell->speedSlider()};
            for (const QWidget *part : parts) {
                if (!inView(part))
                    faults.append(QStringLiteral("%1 shows %2 of %3 px")
                                      .arg(part == first ? first->text() : QString::fromLatin1(part->metaObject()->className()))
                                      .arg(part->visibleRegion().boundingRect().width())
                                      .arg(part->width()));
            }
            for (const QLabel *label : header->widget()->findChildren<QLabel *>()) {
                if (label->width() < label->fontMetrics().horizontalAdvance(label->text()))
                    faults.append(QStringLiteral("\"%1\" needs %2 of %3")
                                      .arg(label->text())
                                      .arg(label->fontMetrics().horizontalAdvance(label->text()))
                                      .arg(label->width()));
            }
            for (const QComboBox *combo :
                 {cell->serverConnectionComboBox(), cell->typeOfInformationComboBox(), cell->informationComboBox()}) {
                if (!OXTTest::cutComboText(combo).isEmpty())
                    faults.append(OXTTest::cutComboText(combo));
            }
        }
        return faults.join(QLatin1Char('\n'));
    };
    // Maximised as a window manager does it: once the window is on the screen.
    const auto maximise = [](CFormTrends &window) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kWaitMs));
        QCoreApplication::processEvents();
        window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    };
    {
        CFormTrends window(nullptr);
        maximise(window);
        OXT_TRY_VERIFY_WITH_TIMEOUT(window.settingsLoaded(), kWaitMs);
        window.grid()->tableSizeSelector()->setCurrentSize(2, 2);
        OXT_TRY_COMPARE_WITH_TIMEOUT(window.grid()->trendsCells().size(), 4, kWaitMs);
        for (CTrendsWidget *cell : window.grid()->trendsCells())
            QVERIFY(selectDevice(cell));
        QCoreApplication::processEvents();
        OXT_TRY_VERIFY2_WITH_TIMEOUT(headersRead(window).isEmpty(), qPrintable(headersRead(window)), kWaitMs);
        window.done(QDialog::Accepted);
    }
    CFormTrends window(nullptr);
    maximise(window);
    OXT_TRY_VERIFY_WITH_TIMEOUT(window.settingsLoaded() && window.grid()->trendsCells().size() == 4, kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(window.grid()->trendsCells().last()->informationComboBox()->count() > 0, kWaitMs);
    QCoreApplication::processEvents();
    OXT_TRY_VERIFY2_WITH_TIMEOUT(headersRead(window).isEmpty(), qPrintable(headersRead(window)), kWaitMs);
    OXTTest::keepPicture(&window, QStringLiteral("trends-window-") + QLatin1String(russian ? "ru-" : "en-")
                                      + QString::number(screen.width()));
}

void tst_TrendContainers::tabGridsFitTheTabsWidth_data()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("tab");
    QTest::addColumn<int>("widest");
    // The most columns the tab's width gives room for, on each of the
    // operators' screens.
    const int widest[] = {3, 2};
    for (int i = 0; i < OXTTest::operatorScreens().size(); ++i) {
        const OXTTest::SOperatorScreen &screen = OXTTest::operatorScreens().at(i);
        for (bool russian : {false, true})
            QTest::newRow(OXTTest::operatorRowName(russian, screen.screen).constData())
                << russian << screen.screen << screen.tab << widest[i];
    }
}

// What of a tab's grid lies outside its view: the grid scrolled sideways, a
// cell past the view's edge, a chart past its cell, a legend past its plot
// or scrolling sideways, an entry cut without its text as its tooltip.
QStringList tst_TrendContainers::gridOverflow(const CTrendsTabWidget &tab)
{
    QStringList faults;
    const QScrollArea *area = tab.grid()->form().scrollAreaTrends;
    const QRect view = area->viewport()->rect();
    if (area->widget()->width() > view.width() || area->horizontalScrollBar()->isVisible())
        faults << QStringLiteral("the grid is %1 px wide in a view of %2").arg(area->widget()->width()).arg(view.width());
    // What the cells ask for at least, so that no later layout widens the grid.
    for (const QSplitter *row : tab.grid()->rowSplitters()) {
        int least = 0;
        for (int i = 0; i < row->count(); ++i)
            least += row->widget(i)->minimumSizeHint().width() + (i > 0 ? row->handleWidth() : 0);
        if (least > view.width())
            faults << QStringLiteral("a row's cells need %1 px at least").arg(least);
    }
    for (int i = 0; i < tab.grid()->trendsCells().size(); ++i) {
        const CTrendsWidget *cell = tab.grid()->trendsCells().at(i);
        const QRect shown(cell->mapTo(area->viewport(), QPoint(0, 0)), cell->size());
        if (shown.left() < view.left() || shown.right() > view.right())
            faults << QStringLiteral("cell %1 spans %2 to %3").arg(i).arg(shown.left()).arg(shown.right());
        const auto *chart = cell->findChild<CChannelsChart *>();
        const auto *plot = chart ? chart->findChild<QwtPlot *>() : nullptr;
        if (!plot) {
            faults << QStringLiteral("cell %1 has no chart").arg(i);
            continue;
        }
        if (!cell->rect().contains(QRect(chart->mapTo(cell, QPoint(0, 0)), chart->size())))
            faults << QStringLiteral("the chart of cell %1 is %2 px wide in %3").arg(i).arg(chart->width()).arg(cell->width());
        const auto *legend = qobject_cast<const QwtLegend *>(plot->legend());
        if (!legend)
            continue;
        if (!plot->rect().contains(legend->geometry()) || legend->horizontalScrollBar()->isVisible())
            faults << QStringLiteral("the legend of cell %1 does not fit its plot").arg(i);
        for (const QwtLegendLabel *label : legend->contentsWidget()->findChildren<QwtLegendLabel *>()) {
            if (label->width() < label->sizeHint().width() && label->toolTip() != label->text().text())
                faults << QStringLiteral("\"%1\" is cut without its tooltip").arg(label->text().text());
        }
    }
    return faults;
}

// The tab at its width in the maximised main window, on an instrument with
// the field's channel names: grids of one column up to the most the width
// gives room for lie in the tab's view, each cell's chart whole within the
// cell, its legend's entries whole or elided with their texts as tooltips
// (each row on an X server of the screen's size).
void tst_TrendContainers::tabGridsFitTheTabsWidth()
{
    QFETCH(bool, russian);
    QFETCH(QSize, screen);
    QFETCH(QSize, tab);
    QFETCH(int, widest);
    OXT_RUN_ON_XVFB_SCREEN(screen);
    const OXTTest::CProgramLanguage language(russian, {"oxtmanager_ru", "oxtcore_ru"});
    QVERIFY(language.loaded());
    CPolledModel14 field(true);
    QVERIFY(field.listen());
    const QUuid device = addPolledModel14Through(*m_editor, m_top, field.port(), kWaitMs);
    QVERIFY(!device.isNull());
    QVERIFY(waitForNamedChannels(m_connection, device, field.channelCount(), kWaitMs));

    CTrendsTabWidget widget(false);
    widget.resize(tab);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget, kWaitMs));
    for (int columns = 1; columns <= widest; ++columns) {
        const int rows = std::min(columns, 2);
        widget.grid()->tableSizeSelector()->setCurrentSize(uchar(columns), uchar(rows));
        OXT_TRY_COMPARE_WITH_TIMEOUT(widget.grid()->trendsCells().size(), columns * rows, kWaitMs);
        for (CTrendsWidget *cell : widget.grid()->trendsCells()) {
            QVERIFY(OXTTest::waitFor(
                [&]() { return cell->selectTrend(m_connection->guid(), KVT80CodeBrigade, device, true); }, kWaitMs));
        }
        for (CTrendsWidget *cell : widget.grid()->trendsCells())
            OXT_TRY_COMPARE_WITH_TIMEOUT(cell->channelsCount(), field.channelCount(), kWaitMs);
        OXT_TRY_VERIFY2(gridOverflow(widget).isEmpty(),
                        qPrintable(QStringLiteral("%1 x %2: ").arg(columns).arg(rows) + gridOverflow(widget).join(QLatin1Char('\n'))));
        // Not a check: with OXT_SCREENSHOT_DIR set, the tab as the operator sees it.
        OXTTest::keepPicture(&widget, QStringLiteral("trends-tab-%1x%2-%3-%4")
                                          .arg(columns)
                                          .arg(rows)
                                          .arg(QLatin1String(russian ? "ru" : "en"))
                                          .arg(screen.width()));
    }
}

// Not a check: with OXT_TRENDS_LOOK_DIR set, a 2 x 2 trends tab on the
// polled simulator, fed for a while, drawn into a PNG there.
void tst_TrendContainers::look()
{
    const QString folder = qEnvironmentVariable("OXT_TRENDS_LOOK_DIR");
    if (folder.isEmpty())
        QSKIP("OXT_TRENDS_LOOK_DIR not set");
    const QString translations = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../../bin/Translations"));
    QTranslator manager;
    QTranslator core;
    // OXT_TRENDS_LOOK_ENGLISH set: the source texts; OXT_TRENDS_LOOK_SIZE
    // ("1150x780", the tab beside the docks of the maximised main window).
    const bool english = qEnvironmentVariableIsSet("OXT_TRENDS_LOOK_ENGLISH");
    if (!english && manager.load(QStringLiteral("oxtmanager_ru"), translations))
        QCoreApplication::installTranslator(&manager);
    if (!english && core.load(QStringLiteral("oxtcore_ru"), translations))
        QCoreApplication::installTranslator(&core);

    CTrendsTabWidget tab(false);
    const QStringList size = qEnvironmentVariable("OXT_TRENDS_LOOK_SIZE").split(QLatin1Char('x'));
    tab.resize(size.size() == 2 ? QSize(size.at(0).toInt(), size.at(1).toInt()) : QSize(1600, 950));
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab, kWaitMs));
    CTrendsGrid *grid = tab.grid();
    grid->trendsCells().first()->setTimeout(1000);
    QVERIFY(selectDevice(grid->trendsCells().first()));
    grid->tableSizeSelector()->setCurrentSize(2, 2);
    OXT_TRY_COMPARE_WITH_TIMEOUT(grid->trendsCells().at(3)->channelsCount(), m_sim->channelCount(), kWaitMs);
    QTest::qWait(30000);
    const QString path = QDir(folder).filePath(QStringLiteral("trends-tab.png"));
    QVERIFY(tab.grab().save(path));
    qInfo("%s", qPrintable(path));
}

QTEST_MAIN(tst_TrendContainers)
#include "tst_trendcontainers.moc"
