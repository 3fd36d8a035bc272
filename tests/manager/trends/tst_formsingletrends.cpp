#include "eventwait.h"
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include "hangbound.h"
#include "trendfixtures.h"

#include "charts/channelcurvedata.h"
#include "passwordprotector.h"
#include "state/chartdisplaystate.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"
#include "trends/formsingletrends.h"
#include "trends/trendsheader.h"
#include "trends/trendswidget.h"
#include "trends/trendwatches.h"
#include "trends/trendwatchset.h"
#include "widgets/clikingslider.h"
#include "widgets/tablesizeselector.h"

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
const QString kWindowFile = QStringLiteral("FormSingleTrends");

QList<bool> visibility(const CTrendsWidget *chart)
{
    QList<bool> visible;
    for (int i = 0; i < chart->channelsCount(); ++i)
        visible << chart->channelDataAt(i)->visible;
    return visible;
}

int pointsOf(const CTrendsWidget *chart, int index)
{
    const SChannelCurveData *curve = chart->channelDataAt(index);
    return curve ? curve->xValues.size() : -1;
}

} // namespace

// The single-device trends window as the operator uses it, against a real
// service polling a simulated model 14: the sectors, their one watch, the
// header's period, rotation, the per-device state kept in the connection's
// front system, opening one channel, and a lost connection.
class tst_FormSingleTrends : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void firstOpeningShowsNoChartUntilASizeIsPicked();
    void periodRotationAndStateSurviveAReopen();
    void channelAddressShowsExactlyThatChannel();
    void storedSectorCountIsClamped();
    void chartsDetachAndReattachAcrossALostConnection();
    void look();

private:
    COXTFrontDisplaySingleTrendsChartStateHolder *holder() const;
    // The device's state as a device never shown before.
    void resetHolder();
    // The last device the window showed: the simulator's.
    void rememberDevice();
    SFullChannelAddressForTrends address(const QString &channel) const
    {
        return SFullChannelAddressForTrends(m_connection->guid(), m_device, channel);
    }
    CFormSingleTrends *openWindow();

    QTemporaryDir m_appData;
    CServiceProcess *m_service = nullptr;
    CProjectEditor *m_editor = nullptr;
    CClientConnection *m_connection = nullptr;
    CPolledModel14 *m_sim = nullptr;
    QUuid m_device;
};

void tst_FormSingleTrends::initTestCase()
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

    m_connection = connectAsAdministrator(*m_service, QStringLiteral("Rig server"), kWaitMs);
    QVERIFY(m_connection);
    QVERIFY(OXTTest::waitFor([this]() { return !topSubdivision(m_connection).isNull(); }, kWaitMs));
    m_device = addPolledModel14Through(*m_editor, topSubdivision(m_connection), m_sim->port(), kWaitMs);
    QVERIFY(!m_device.isNull());
    QVERIFY(waitForNamedChannels(m_connection, m_device, m_sim->channelCount(), OXTTest::kHangMs));
    OXT_TRY_VERIFY_WITH_TIMEOUT(holder(), kWaitMs);
}

void tst_FormSingleTrends::cleanupTestCase()
{
    CClientConnectionHolder::destroyInstance();
    delete m_editor;
    if (m_service)
        m_service->stop();
    delete m_service;
    delete m_sim;
}

void tst_FormSingleTrends::init()
{
    QFile::remove(CManagerSavedGeometryDialog::formSettingsPath(kWindowFile));
    if (m_connection && m_connection->state() != CClientConnection::Connected)
        QVERIFY(reconnectAndWait(m_connection, kWaitMs));
    resetHolder();
    rememberDevice();
}

COXTFrontDisplaySingleTrendsChartStateHolder *tst_FormSingleTrends::holder() const
{
    const COXTFrontSystem *front = m_connection ? frontSystemOf(m_connection) : nullptr;
    const COXTFrontDevice *device = front ? front->frontDevice(m_device) : nullptr;
    return device ? device->displaySingleTrendsChartStateHolder() : nullptr;
}

void tst_FormSingleTrends::resetHolder()
{
    COXTFrontSystem *front = frontSystemOf(m_connection);
    QVERIFY(front && front->frontDevice(m_device));
    front->frontDevice(m_device)->setDisplaySingleTrendsChartStateHolder(
        COXTFrontDisplaySingleTrendsChartStateHolder::createDefault());
}

void tst_FormSingleTrends::rememberDevice()
{
    const QString path = CManagerSavedGeometryDialog::formSettingsPath(kWindowFile);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(QStringLiteral("SingleTrends/ConnectionGuid"), m_connection->guid());
    settings.setValue(QStringLiteral("SingleTrends/CodeType"), int(KVT80CodeBrigade));
    settings.setValue(QStringLiteral("SingleTrends/DeviceGuid"), m_device);
}

CFormSingleTrends *tst_FormSingleTrends::openWindow()
{
    auto *window = new CFormSingleTrends(nullptr, Qt::WindowFlags());
    window->resize(1200, 800);
    window->show();
    if (!QTest::qWaitForWindowExposed(window, kWaitMs)) {
        delete window;
        return nullptr;
    }
    return window;
}

// A device never shown before: 1000 ms, no sector, stacked; settings and
// rotation wait for a size. Four sectors then share one watch at the
// header's period, drawn horizontally, every curve hidden and kept so.
void tst_FormSingleTrends::firstOpeningShowsNoChartUntilASizeIsPicked()
{
    QScopedPointer<CFormSingleTrends> window(openWindow());
    QVERIFY(window);
    QCOMPARE(window->objectName(), QStringLiteral("DialogSingleTrends"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Trends"));
    QCOMPARE(window->formName(), kWindowFile);
    QCOMPARE(window->header()->deviceGuid(), m_device);
    QCOMPARE(window->layoutState(), CFormSingleTrends::Idle);
    QCOMPARE(window->header()->timeout(), 1000);
    QCOMPARE(window->trendWidgets().size(), 0);
    QCOMPARE(window->sectorsDirection(), 2);
    QVERIFY(window->tableSizeSelector()->isEnabled());
    QVERIFY(!window->rotateButton()->isEnabled());
    QVERIFY(!window->header()->settingsButton()->isEnabled());
    QCOMPARE(window->rotateButton()->toolTip(), QStringLiteral("Change the direction of the sectors"));
    QVERIFY(window->trendWatches().isEmpty());

    window->tableSizeSelector()->setCurrentSize(4, 1);
    QCOMPARE(window->trendWidgets().size(), 4);
    QCOMPARE(window->rowSplitters().size(), 4);
    QVERIFY(window->rotateButton()->isEnabled());
    QVERIFY(window->header()->settingsButton()->isEnabled());
    STrendDeviceWatch *watch = window->registry()->deviceWatch(m_connection->guid(), m_device);
    QVERIFY(watch);
    QCOMPARE(watch->trendsWidgets, window->trendWidgets());
    QCOMPARE(watch->timer->interval(), 1000);
    QCOMPARE(CTrendWatchSet::instance()->announcedPeriod(m_connection->guid(), m_device), 1000u);
    for (const CTrendsWidget *chart : window->trendWidgets()) {
        QCOMPARE(chart->timeout(), 1000);
        QCOMPARE(chart->channelsCount(), 2);
        QCOMPARE(chart->orientation(), int(Qt::Horizontal));
        QVERIFY(!chart->legendVisible());
        QCOMPARE(visibility(chart), QList<bool>({false, false}));
        QVERIFY(chart->form().scrollArea->isHidden());
    }
    QCOMPARE(holder()->chartsTableSize(), QPoint(4, 1));
    QCOMPARE(holder()->displayChartStates().size(), 4);
    for (const COXTFrontDisplayChartState *state : holder()->displayChartStates()) {
        QCOMPARE(state->displayChannelStates().size(), 2);
        for (const COXTFrontDisplayChannelState *channel : state->displayChannelStates())
            QVERIFY(!channel->visible());
    }
    // The ticks feed every sector alike.
    const int before = pointsOf(window->trendWidgets().first(), 0);
    OXT_TRY_VERIFY_WITH_TIMEOUT(pointsOf(window->trendWidgets().first(), 0) >= before + 2, kWaitMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(pointsOf(window->trendWidgets().last(), 0), pointsOf(window->trendWidgets().first(), 0),
                              OXTTest::kHangMs);

    // One sector full screen fills the window; back, its row has its sizes.
    CTrendsWidget *third = window->trendWidgets().at(2);
    QSplitter *row = window->rowSplitters().at(2);
    const QList<int> sizes = row->sizes();
    third->setFullScreenMode(true);
    QCOMPARE(row->count(), 0);
    QVERIFY(window->header()->isHidden());
    third->setFullScreenMode(false);
    QCOMPARE(row->count(), 1);
    QCOMPARE(row->widget(0), third);
    QCOMPARE(row->sizes(), sizes);
    QVERIFY(!window->header()->isHidden());

    // Fewer sectors: the surplus ones leave the watch before they go.
    window->tableSizeSelector()->setCurrentSize(2, 1);
    QCOMPARE(window->trendWidgets().size(), 2);
    QCOMPARE(watch->trendsWidgets, window->trendWidgets());
    window.reset();
    QCOMPARE(CTrendWatchSet::instance()->holdersCount(m_connection->guid(), m_device), 0);
}

// The header's slider sets every sector's period, the watch's and the
// server's; rotation lays the sectors side by side, drawn vertically. A
// curve switched on, the period, the size and the direction come back in a
// new window, which restores the device it closed with.
void tst_FormSingleTrends::periodRotationAndStateSurviveAReopen()
{
    int period = 0;
    {
        QScopedPointer<CFormSingleTrends> window(openWindow());
        QVERIFY(window);
        window->tableSizeSelector()->setCurrentSize(3, 1);
        QCOMPARE(window->trendWidgets().size(), 3);
        CClikingSlider *slider = window->header()->speedSlider();
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(4, slider->height() / 2));
        period = window->header()->timeout();
        QVERIFY(period != 1000);
        for (const CTrendsWidget *chart : window->trendWidgets())
            QCOMPARE(chart->timeout(), period);
        STrendDeviceWatch *watch = window->registry()->deviceWatch(m_connection->guid(), m_device);
        QCOMPARE(watch->timer->interval(), period);
        QVERIFY(watch->timer->isActive());
        QCOMPARE(CTrendWatchSet::instance()->announcedPeriod(m_connection->guid(), m_device), uint(period));
        QCOMPARE(holder()->mainTimeout(), quint32(period));

        QTest::mouseClick(window->rotateButton(), Qt::LeftButton);
        QCOMPARE(window->sectorsDirection(), 1);
        QCOMPARE(window->rowSplitters().size(), 1);
        QCOMPARE(window->rowSplitters().first()->count(), 3);
        for (const CTrendsWidget *chart : window->trendWidgets())
            QCOMPARE(chart->orientation(), int(Qt::Vertical));
        QCOMPARE(int(holder()->displayChartStates().first()->orientation()), int(Qt::Vertical));

        // The operator shows the weight in the second sector only.
        window->slotApplySettingsToAllCharts({{}, {false, true}, {}}, TMapChartSettings());
        QCOMPARE(visibility(window->trendWidgets().at(1)), QList<bool>({false, true}));
        window->done(QDialog::Accepted);
    }
    QSettings settings(CManagerSavedGeometryDialog::formSettingsPath(kWindowFile), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("SingleTrends/DeviceGuid")).toUuid(), m_device);
    QVERIFY(holder()->displayArchiveVerticalSplitterState());
    QCOMPARE(holder()->displayArchiveHorizontalSplitterStates().size(), 1);

    QScopedPointer<CFormSingleTrends> window(openWindow());
    QVERIFY(window);
    QCOMPARE(window->header()->deviceGuid(), m_device);
    QCOMPARE(window->header()->timeout(), period);
    QCOMPARE(window->sectorsDirection(), 1);
    QCOMPARE(window->trendWidgets().size(), 3);
    QCOMPARE(window->rowSplitters().size(), 1);
    QCOMPARE(window->trendWidgets().first()->orientation(), int(Qt::Vertical));
    QCOMPARE(visibility(window->trendWidgets().at(0)), QList<bool>({false, false}));
    QCOMPARE(visibility(window->trendWidgets().at(1)), QList<bool>({false, true}));
    STrendDeviceWatch *watch = window->registry()->deviceWatch(m_connection->guid(), m_device);
    QCOMPARE(watch->timer->interval(), period);
    QCOMPARE(window->trendWidgets().last()->timeout(), period);

    // With the window closed the same state goes to the front system's file
    // when the conversation ends, and reads back from it.
    window.reset();
    QVERIFY(disconnectAndWait(m_connection, kWaitMs));
    QVERIFY(reconnectAndWait(m_connection, kWaitMs));
    OXT_TRY_VERIFY_WITH_TIMEOUT(holder(), kWaitMs);
    QCOMPARE(holder()->mainTimeout(), quint32(period));
    QCOMPARE(holder()->chartsTableSize(), QPoint(3, 1));
    QCOMPARE(holder()->displayChartStates().size(), 3);
}

// From a channel's address: one sector showing only the first channel of
// that name (names are compared exactly); a window already open switches
// channel; an unknown name hides everything.
void tst_FormSingleTrends::channelAddressShowsExactlyThatChannel()
{
    holder()->setChartsTableSize(QPoint(4, 1));
    auto *window = new CFormSingleTrends(nullptr, Qt::WindowFlags(), address(QStringLiteral("Weight")));
    QScopedPointer<CFormSingleTrends> owner(window);
    QCOMPARE(window->layoutState(), CFormSingleTrends::Idle);
    QCOMPARE(window->trendWidgets().size(), 1);
    QCOMPARE(visibility(window->trendWidgets().first()), QList<bool>({false, true}));
    window->resize(1200, 600);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window, kWaitMs));
    QCOMPARE(window->layoutState(), CFormSingleTrends::Idle);
    QCOMPARE(window->trendWidgets().size(), 1);
    QCOMPARE(visibility(window->trendWidgets().first()), QList<bool>({false, true}));
    QCOMPARE(holder()->chartsTableSize(), QPoint(1, 1));

    window->setDevice(address(QStringLiteral("Pressure")));
    QCOMPARE(visibility(window->trendWidgets().first()), QList<bool>({true, false}));
    window->setDevice(address(QStringLiteral("pressure")));
    QCOMPARE(visibility(window->trendWidgets().first()), QList<bool>({false, false}));
    // A device the header does not offer changes nothing.
    window->setDevice(SFullChannelAddressForTrends(m_connection->guid(), QUuid::createUuid(), QStringLiteral("Weight")));
    QCOMPARE(window->layoutState(), CFormSingleTrends::Idle);
    QCOMPARE(window->header()->deviceGuid(), m_device);
}

// A stored size beyond the selector's six sectors gives six.
void tst_FormSingleTrends::storedSectorCountIsClamped()
{
    holder()->setChartsTableSize(QPoint(200, 9));
    QScopedPointer<CFormSingleTrends> window(openWindow());
    QVERIFY(window);
    QCOMPARE(window->trendWidgets().size(), 6);
    QCOMPARE(window->tableSizeSelector()->currentWidth(), quint8(6));
    QCOMPARE(window->tableSizeSelector()->currentHeight(), quint8(1));
    QCOMPARE(holder()->chartsTableSize(), QPoint(6, 1));
}

// The connection goes: the sectors are stopped and kept out of the layout;
// it comes back: the same sectors show the device again with their points,
// the first new one starting a new segment.
void tst_FormSingleTrends::chartsDetachAndReattachAcrossALostConnection()
{
    holder()->setChartsTableSize(QPoint(2, 1));
    holder()->setMainTimeout(1000);
    QScopedPointer<CFormSingleTrends> window(openWindow());
    QVERIFY(window);
    const QList<CTrendsWidget *> charts = window->trendWidgets();
    QCOMPARE(charts.size(), 2);
    window->slotApplySettingsToAllCharts({{true, true}, {true, true}}, TMapChartSettings());
    OXT_TRY_VERIFY_WITH_TIMEOUT(pointsOf(charts.first(), 0) >= 2, kWaitMs);
    const CChannelsChart *chart = charts.first()->chart();

    QVERIFY(disconnectAndWait(m_connection, kWaitMs));
    OXT_TRY_COMPARE_WITH_TIMEOUT(window->layoutState(), CFormSingleTrends::Detached, kWaitMs);
    QCOMPARE(window->trendWidgets(), charts);
    QVERIFY(window->rowSplitters().isEmpty());
    QVERIFY(window->trendWatches().isEmpty());
    QVERIFY(!window->rotateButton()->isEnabled());
    // Nothing to rotate without the connection.
    const int direction = window->sectorsDirection();
    window->slotRotateChartsAndGrid();
    QCOMPARE(window->sectorsDirection(), direction);

    QVERIFY(reconnectAndWait(m_connection, kWaitMs));
    OXT_TRY_COMPARE_WITH_TIMEOUT(window->layoutState(), CFormSingleTrends::Idle, kWaitMs);
    QCOMPARE(window->trendWidgets(), charts);
    QCOMPARE(window->header()->deviceGuid(), m_device);
    OXT_TRY_COMPARE_WITH_TIMEOUT(charts.first()->chart(), chart, kWaitMs);
    STrendDeviceWatch *watch = window->registry()->deviceWatch(m_connection->guid(), m_device);
    QVERIFY(watch);
    QCOMPARE(watch->trendsWidgets, charts);
    const SChannelCurveData *curve = charts.first()->channelDataAt(0);
    const int points = curve->xValues.size();
    OXT_TRY_VERIFY_WITH_TIMEOUT(curve->xValues.size() > points, kWaitMs);
    QVERIFY(curve->gapIndexes.contains(points));
}

// Not a check: with OXT_TRENDS_LOOK_DIR set, four sectors of the polled
// simulator, every curve on, fed for a while, drawn into a PNG there.
void tst_FormSingleTrends::look()
{
    const QString folder = qEnvironmentVariable("OXT_TRENDS_LOOK_DIR");
    if (folder.isEmpty())
        QSKIP("OXT_TRENDS_LOOK_DIR not set");
    const QString translations =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../../bin/Translations"));
    QTranslator manager;
    QTranslator core;
    if (manager.load(QStringLiteral("oxtmanager_ru"), translations))
        QCoreApplication::installTranslator(&manager);
    if (core.load(QStringLiteral("oxtcore_ru"), translations))
        QCoreApplication::installTranslator(&core);

    holder()->setChartsTableSize(QPoint(4, 1));
    holder()->setMainTimeout(1000);
    QScopedPointer<CFormSingleTrends> window(openWindow());
    QVERIFY(window);
    window->resize(1500, 950);
    QCOMPARE(window->trendWidgets().size(), 4);
    // A chart takes a visibility list only when it names each of its curves:
    // all of them in the first and last sector, one half each in the others.
    QList<QList<bool>> visible;
    for (int sector = 0; sector < 4; ++sector) {
        const int curves = window->trendWidgets().at(sector)->channelsCount();
        QList<bool> shown;
        for (int curve = 0; curve < curves; ++curve)
            shown << (sector == 0 || sector == 3 || (curve < curves / 2) == (sector == 1));
        visible << shown;
    }
    QVERIFY(!visible.first().isEmpty());
    window->slotApplySettingsToAllCharts(visible, TMapChartSettings());
    QTest::qWait(30000);
    const QString path = QDir(folder).filePath(QStringLiteral("single-trends.png"));
    QVERIFY(window->grab().save(path));
    qInfo("%s", qPrintable(path));
    QTest::mouseClick(window->rotateButton(), Qt::LeftButton);
    QTest::qWait(3000);
    const QString rotated = QDir(folder).filePath(QStringLiteral("single-trends-rotated.png"));
    QVERIFY(window->grab().save(rotated));
    qInfo("%s", qPrintable(rotated));
}

QTEST_MAIN(tst_FormSingleTrends)
#include "tst_formsingletrends.moc"
