// The devices tab over a real connection to the real service with 200 and
// 1 000 devices of 8 channels each: a flush of 300 channel changes (each a
// new value written into the mirror, as the connection's thread does, then
// its notification), against the 300 proxy invalidations a flush would cost
// if each change re-sorted the table; and a full repaint of the tab, against
// a plain tree view of the same rows.

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtMath>

#include <algorithm>
#include <cstdio>

#include "adminconnection.h"
#include "benchpairs.h"
#include "devices/deviceconnectionswidget.h"
#include "devices/devicesconnectionstreeview.h"
#include "model/channel.h"
#include "model/states.h"
#include "passwordprotector.h"
#include "benchservice.h"
#include "serviceprocess.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"
#include "widgets/deviceconnectionssortfilterproxymodel.h"

using namespace OXTCore;
using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CMirrorLocker;

namespace {

constexpr int kChannels = 8;
constexpr int kChanges = 300;
constexpr int kRounds = 10;
constexpr int kRepaints = 20;

qint32 word(int value)
{
    return qint32(quint32(qint32(value)) << 4);
}

COXTDevice *newDevice(const QUuid &subdivision, int index)
{
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(subdivision);
    device->setDeviceName(QStringLiteral("Rig %1").arg(index));
    device->afterDeserialize();
    COXTChannelHolder *holder = device->deviceState()->channelHolder();
    for (int i = 0; i < kChannels; ++i) {
        auto *channel = new COXTKVT80Model14Channel;
        channel->setCode(i + 1);
        channel->setName(QStringLiteral("Channel %1").arg(i + 1));
        channel->setSymbol(QStringLiteral("C%1").arg(i + 1));
        channel->setLimitHigh(word(100));
        channel->setAlarmHigh(word(200));
        channel->setLimitLow(word(-100));
        channel->setAlarmLow(word(-200));
        channel->setIsDefinedValue(true);
        channel->setValue(10 + i);
        holder->insertChannel(channel);
        holder->setChannelPosition(i, channel->objectGuid());
    }
    return device;
}

// Adds devices until the project holds total; the GUIDs of all.
QList<QUuid> addDevices(CClientConnection *connection, int count, int total)
{
    QUuid subdivision;
    {
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        subdivision = mirror.storage()->system()->stuffHolder()->subdivisions().firstKey();
    }
    for (int i = 0; i < count; ++i) {
        COXTMessage *message = createAddDeviceMessage(newDevice(subdivision, i));
        connection->sendMessage(message);
        delete message;
    }
    QList<QUuid> guids;
    QTest::qWaitFor(
        [&]() {
            CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
            guids = mirror.storage()->system()->deviceHolder()->devices().keys();
            return guids.size() >= total;
        },
        600000);
    return guids;
}

// Writes new values into the mirror for the round, as the connection's
// thread applies a broadcast: one channel per change, crossing thresholds
// so that states, icons and tool tips change.
QList<QPair<QUuid, QUuid>> writeValues(CClientConnection *connection, const QList<QUuid> &devices, int round)
{
    QList<QPair<QUuid, QUuid>> changes;
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Write);
    for (int i = 0; i < kChanges; ++i) {
        const QUuid deviceGuid = devices.at((i * 7 + round * 131) % devices.size());
        COXTDevice *device = mirror.storage()->system()->device(deviceGuid);
        const QList<COXTBaseChannel *> channels = device->deviceState()->channelHolder()->channels().values();
        COXTBaseChannel *channel = channels.at((i + round) % channels.size());
        const double values[] = {10.0, 150.0, 250.0};
        channel->setValue(values[(i + round) % 3] + round * 0.1);
        changes.append({channel->objectGuid(), deviceGuid});
    }
    return changes;
}

struct SFigures
{
    double mean = 0;
    double worst = 0;
};

SFigures figures(const QList<double> &samples)
{
    SFigures f;
    for (double s : samples) {
        f.mean += s / samples.size();
        f.worst = qMax(f.worst, s);
    }
    return f;
}

double ms(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

void measure(CClientConnection *connection, const QList<QUuid> &devices)
{
    CDeviceConnectionsWidget widget;
    widget.refreshTimer()->stop();
    // Every other device shows its channels row.
    for (int i = 0; i < devices.size(); i += 2) {
        if (COXTFrontDevice *front = frontSystemOf(connection)->frontDevice(devices.at(i)))
            front->graphicsState()->setShowChannelsRow(true);
    }
    widget.resize(1600, 1000);
    widget.show();
    QTest::qWaitForWindowExposed(&widget, 5000);
    widget.proxy()->invalidate();
    QCoreApplication::processEvents();

    QList<double> flushes;
    QList<double> flushesShown;
    QList<double> invalidations;
    for (int round = 0; round < kRounds; ++round) {
        const QList<QPair<QUuid, QUuid>> changes = writeValues(connection, devices, round);
        QElapsedTimer timer;
        timer.start();
        for (const auto &change : changes)
            widget.slotConnectionChangedOXTObject(connection->guid(), change.first, 40, 48, change.second, QVariant());
        flushes.append(ms(timer));
        widget.treeView()->viewport()->repaint();
        flushesShown.append(ms(timer));
        timer.restart();
        for (int i = 0; i < kChanges; ++i)
            widget.proxy()->invalidate();
        invalidations.append(ms(timer));
        QCoreApplication::processEvents();
    }

    // The same rows in a plain tree view, without the tab's delegates; the
    // two repaints alternate.
    QTreeView plain;
    plain.setModel(widget.model());
    plain.resize(1600, 1000);
    plain.show();
    QTest::qWaitForWindowExposed(&plain, 5000);
    QList<double> repaints;
    QList<double> plainRepaints;
    for (int i = 0; i < kRepaints; ++i) {
        QElapsedTimer timer;
        timer.start();
        widget.treeView()->viewport()->repaint();
        repaints.append(ms(timer));
        timer.restart();
        plain.viewport()->repaint();
        plainRepaints.append(ms(timer));
    }

    const SFigures flush = figures(flushes);
    const SFigures shown = figures(flushesShown);
    const SFigures invalidate = figures(invalidations);
    const SFigures repaint = figures(repaints);
    const SFigures plainRepaint = figures(plainRepaints);
    std::printf("%5d devices, %d rows\n", int(devices.size()), widget.model()->rowCount());
    std::printf("  flush of %d channel changes: %8.2f ms mean, %8.2f ms worst (goal under 50 ms at 1 000 devices)\n",
                kChanges, flush.mean, flush.worst);
    std::printf("  the same and the repaint after it: %8.2f ms mean, %8.2f ms worst\n", shown.mean, shown.worst);
    std::printf("  baseline, %d proxy invalidations: %8.2f ms mean (flush / baseline %.2f, median of the rounds)\n",
                kChanges, invalidate.mean, OXTBench::medianRatio(flushes, invalidations));
    std::printf("  full repaint of the tab:       %8.2f ms mean, %8.2f ms worst\n", repaint.mean, repaint.worst);
    std::printf("  baseline, plain tree view:     %8.2f ms mean (tab / plain %.2f, median of the pairs)\n",
                plainRepaint.mean, OXTBench::medianRatio(repaints, plainRepaints));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir appData;
    OXTBench::prepareManagerEnvironment(appData);
    QApplication app(argc, argv);

    CServiceProcess service;
    CClientConnection *connection = OXTBench::connectToNewService(service);
    if (!connection)
        return 1;
    QList<QUuid> devices;
    for (int count : {200, 1000}) {
        devices = addDevices(connection, count - devices.size(), count);
        if (devices.size() < count) {
            std::fprintf(stderr, "the service listed %d devices of %d\n", int(devices.size()), count);
            return 1;
        }
        measure(connection, devices);
    }
    OXTClient::CClientConnectionHolder::destroyInstance();
    service.stop();
    return 0;
}
