// One tick of a trends container over a real connection to the real service:
// 16 cells showing one device of 20 channels, every curve holding 3 600
// points (an hour at one second), so each tick trims one point and appends
// one per curve. Printed: ms per tick (sampling, trimming, appending and the
// charts' refresh, offscreen) and how long the connection's read lock is
// held, against the goals of 20 ms and 2 ms.

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>

#include "benchmemory.h"
#include "benchwait.h"
#include "adminconnection.h"
#include "charts/channelcurvedata.h"
#include "model/channel.h"
#include "model/messagefactory.h"
#include "model/states.h"
#include "passwordprotector.h"
#include "benchservice.h"
#include "serviceprocess.h"
#include "trends/trendswidget.h"
#include "trends/trendwatches.h"

using namespace OXTCore;
using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CMirrorLocker;

namespace {

// The window is laid out for exactly this many cells: four columns by four rows of 400 x 250 fill
// its 1600 x 1000.
constexpr int kCells = 16;
constexpr int kChannels = 20;
constexpr int kPoints = 3600;
// The first tick is reported apart, so 29 remain for the median and maximum; at least two are
// needed, as the maximum is read from a list that must not be empty.
constexpr int kTicks = 30;

// Builds the device locally, sends it to the service and returns its guid only once the
// connection's own mirror shows it, so callers can select it at once.
QUuid addDevice(CClientConnection *connection)
{
    QUuid subdivision;
    {
        // The inner block ends the read lock before anything is sent or waited for.
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        subdivision = mirror.storage()->system()->stuffHolder()->subdivisions().firstKey();
    }
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(subdivision);
    device->setDeviceName(QStringLiteral("Rig"));
    // Has to come before deviceState() is used: it makes the states whose channel holder is filled
    // below.
    device->afterDeserialize();
    COXTChannelHolder *holder = device->deviceState()->channelHolder();
    for (int i = 0; i < kChannels; ++i) {
        auto *channel = new COXTKVT80Model14Channel;
        // Codes count from 1 while positions count from 0: the first channel has code 1, position
        // 0 and value 10, the last code 20, position 19 and value 29.
        channel->setCode(i + 1);
        channel->setName(QStringLiteral("Channel %1").arg(i + 1, 2, 10, QLatin1Char('0')));
        channel->setSymbol(QStringLiteral("C%1").arg(i + 1));
        channel->setIsDefinedValue(true);
        channel->setValue(10 + i);
        holder->insertChannel(channel);
        holder->setChannelPosition(i, channel->objectGuid());
    }
    // Taken before the device goes into the message, since only the guid is used after the message
    // is deleted.
    const QUuid guid = device->objectGuid();
    COXTMessage *message = createAddDeviceMessage(device);
    connection->sendMessage(message);
    delete message;
    // Each check takes the read lock anew and drops it on return, so it is not held while the wait
    // runs the event loop that brings the mirror up to date.
    OXTBench::requireWait(QTest::qWaitFor(
                              [&]() {
                                  CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
                                  return mirror.storage()->system()->device(guid) != nullptr;
                              },
                              10000),
                          "the added device in the connection's mirror");
    return guid;
}

// Sorts its own copy, so the caller's order stays. An even count gives the upper of the two middle
// values, an empty list 0.
double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int benchMain(int argc, char **argv)
{
    QTemporaryDir appData;
    OXTBench::prepareManagerEnvironment(appData);
    QApplication app(argc, argv);

    CServiceProcess service;
    CClientConnection *connection = OXTBench::connectToNewService(service);
    if (!connection)
        return 1;
    const QUuid device = addDevice(connection);

    CTrendWatchRegistry registry(3600000, false);
    QWidget window;
    window.resize(1600, 1000);
    QList<CTrendsWidget *> cells;
    for (int i = 0; i < kCells; ++i) {
        auto *cell = new CTrendsWidget(3, &window);
        // Cell 5, for example, lands in column 1, row 1, at (400, 250).
        cell->setGeometry((i % 4) * 400, (i / 4) * 250, 400, 250);
        cell->setTimeout(10000);
        if (!QTest::qWaitFor([&]() { return cell->selectTrend(connection->guid(), 0, device, true); }, 10000)) {
            std::fprintf(stderr, "the device is not offered\n");
            return 1;
        }
        cells.append(cell);
    }
    window.show();
    // The cells settle on their choice (their first announcement is deferred).
    QTest::qWait(1000);
    // An hour of points in the first cell; the others copy them.
    registry.registerTrend(cells.first(), nullptr);
    // Point p lies kPoints - p seconds before now: the first 3600 s back, the last 1 s back.
    // Values repeat every seven points, so channel 2 runs from 12 to 18.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int c = 0; c < cells.first()->channelsCount(); ++c) {
        SChannelCurveData *curve = cells.first()->channelDataAt(c);
        curve->visible = true;
        curve->xValues.clear();
        curve->yValues.clear();
        for (int p = 0; p < kPoints; ++p)
            curve->appendPoint(double(now - qint64(kPoints - p) * 1000), 10 + c + (p % 7), false, false);
    }
    // Registered only after the first cell is filled, because registration is when they copy its
    // points.
    for (int i = 1; i < kCells; ++i)
        registry.registerTrend(cells.at(i), nullptr);
    STrendDeviceWatch *watch = registry.deviceWatch(connection->guid(), device);
    if (!watch || watch->trendsWidgets.size() != kCells || cells.last()->channelsCount() != kChannels) {
        std::fprintf(stderr, "the cells did not share one watch of %d channels\n", kChannels);
        return 1;
    }
    // From here on only the explicit updateWatch() calls below should tick; the wait lets events
    // already queued run out before measuring.
    watch->timer->stop();
    QTest::qWait(200);
    if (cells.last()->channelDataAt(0)->xValues.size() < kPoints) {
        std::fprintf(stderr, "the copies lost their points\n");
        return 1;
    }

    QVector<double> ticks;
    QVector<double> locks;
    for (int t = 0; t < kTicks; ++t) {
        // A second later, as the timer would have it.
        watch->lastUpdateTime = QDateTime::currentDateTime().addMSecs(-1000);
        QElapsedTimer timer;
        timer.start();
        registry.updateWatch(connection->guid(), watch);
        // Read before processEvents(), so work left to the event loop is not in the figure.
        ticks.append(timer.nsecsElapsed() / 1e6);
        locks.append(registry.lastLockHeldNs() / 1e6);
        QCoreApplication::processEvents();
    }
    std::printf("trend tick: %d cells x %d channels, %d points per curve (%d ticks)\n", kCells, kChannels,
                int(cells.first()->channelDataAt(0)->xValues.size()), kTicks);
    // The first tick also lays out the sixteen charts' first replot.
    const double first = ticks.takeFirst();
    // Dropped as well, so that both lists cover the same ticks.
    locks.takeFirst();
    std::printf("  first tick  %7.2f ms\n", first);
    std::printf("  tick        median %7.2f ms  max %7.2f ms  (goal < 20 ms)\n", median(ticks),
                *std::max_element(ticks.cbegin(), ticks.cend()));
    std::printf("  read lock   median %7.3f ms  max %7.3f ms  (goal < 2 ms)\n", median(locks),
                *std::max_element(locks.cbegin(), locks.cend()));
    // The registry lets go of the cells before they are deleted, and the connection goes before
    // its service stops.
    registry.unwatchAllTrends();
    qDeleteAll(cells);
    OXTClient::CClientConnectionHolder::destroyInstance();
    service.stop();
    OXTBench::printPeakResident();
    return 0;
}

int main(int argc, char **argv)
{
    return OXTBench::runBench([&] { return benchMain(argc, argv); });
}
