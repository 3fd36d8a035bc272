// The devices tab over a real connection to the real service with 200 and
// 1 000 devices of 8 channels each: a flush of 300 channel changes (each a
// new value written into the mirror, as the connection's thread does, then
// its notification), against the 300 proxy invalidations a flush would cost
// if each change re-sorted the table; and a full repaint of the tab, against
// a plain tree view of the same rows. Then the drop of a connection of
// 10 000 and 20 000 devices (20 000 and 40 000 rows), written into its
// mirror as its thread would, beside a second connection whose rows stay,
// with the current row among those that go, three times each: the rows
// gone, then the turns of the event loop that free their cells; and a
// device renamed to 16 MiB.
// "bench_devicestab drop" measures the drops alone, "rename" the rename;
// "fill" the fills alone, of 10 000 and 20 000 devices, or of N and 2 N
// with "fill N" (a small N for a run under a memory checker); after a fill,
// the columns are fitted to the rows left by the listing, a slice a turn.
// "single [N]" measures devices deleted one at a time (a 9 each) and added
// one at a time, 20 000 or N, as bursts of notices reach the GUI thread.

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtMath>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "benchcputime.h"
#include "benchdevices.h"
#include "benchmemory.h"
#include "benchwait.h"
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
using OXTBench::threadCpuMs;
using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CMirrorLocker;

namespace {

constexpr int kChannels = 8;
constexpr int kChanges = 300;
constexpr int kRounds = 10;
constexpr int kRepaints = 20;
constexpr int kLongNameLength = 16 * 1024 * 1024;

COXTDevice *newDevice(const QUuid &subdivision, int index)
{
    return OXTBench::newBenchModel14(subdivision, QStringLiteral("Rig %1").arg(index), kChannels);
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
    OXTBench::requireWait(QTest::qWaitFor(
                              [&]() {
                                  CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
                                  guids = mirror.storage()->system()->deviceHolder()->devices().keys();
                                  return guids.size() >= total;
                              },
                              600000),
                          "every added device in the connection's mirror");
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
    OXTBench::requireWait(QTest::qWaitForWindowExposed(&widget, 5000), "the devices tab on the screen");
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
        // Each a re-sort as the tab makes one.
        for (int i = 0; i < kChanges; ++i)
            widget.proxy()->invalidateNow();
        invalidations.append(ms(timer));
        QCoreApplication::processEvents();
    }

    // The same rows in a plain tree view, without the tab's delegates; the
    // two repaints alternate.
    QTreeView plain;
    plain.setModel(widget.model());
    plain.resize(1600, 1000);
    plain.show();
    OXTBench::requireWait(QTest::qWaitForWindowExposed(&plain, 5000), "the plain tree view on the screen");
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

// Devices written straight into the mirror until it holds total, with their
// front devices, as the connection's thread mirrors a login answer.
void fillMirror(CClientConnection *connection, int total)
{
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Write);
    COXTSystem *system = mirror.storage()->system();
    const QUuid subdivision = system->stuffHolder()->subdivisions().firstKey();
    for (int i = system->deviceHolder()->devices().size(); i < total; ++i)
        system->deviceHolder()->insertDevice(newDevice(subdivision, i));
    frontSystemOf(connection)->synchronizeDevices(system);
}

struct SDropRun
{
    double fill = 0;
    double drop = 0;
    double dropCpu = 0;
    double longestFreeingTurn = 0;
    double longestFreeingTurnCpu = 0;
    double longestSlice = 0;
    double untilFreed = 0;
    int rowsBefore = 0;
    int rowsLeft = 0;
    int kept = 0;
};

SDropRun dropOnce(CClientConnection *dropped, CClientConnection *staying)
{
    SDropRun run;
    QElapsedTimer timer;
    timer.start();
    CDeviceConnectionsWidget widget;
    widget.refreshTimer()->stop();
    run.fill = ms(timer);
    widget.resize(1600, 1000);
    widget.show();
    OXTBench::requireWait(QTest::qWaitForWindowExposed(&widget, 5000), "the devices tab on the screen");
    QCoreApplication::processEvents();
    run.rowsBefore = widget.model()->rowCount();
    // The operator's current row is one of the connection that drops.
    QAbstractItemModel *shown = widget.treeView()->model();
    for (int row = 0; row < shown->rowCount(); ++row) {
        const QModelIndex index = shown->index(row, 0);
        if (index.data(CDeviceConnectionsWidget::ConnectionGuidRole).toUuid() == dropped->guid()) {
            widget.treeView()->setCurrentIndex(index);
            break;
        }
    }
    QCoreApplication::processEvents();
    timer.restart();
    const double cpuBefore = threadCpuMs();
    widget.slotConnectionSystemDeinitialized(dropped->guid());
    run.drop = ms(timer);
    run.dropCpu = threadCpuMs() - cpuBefore;
    run.rowsLeft = widget.model()->rowCount();
    // The turns of the event loop that follow, until the cells are freed;
    // the repaint after the removal is one of them.
    QElapsedTimer turn;
    while (widget.itemRelease()->pending() > 0) {
        turn.start();
        const double cpu = threadCpuMs();
        QCoreApplication::processEvents();
        run.longestFreeingTurn = std::max(run.longestFreeingTurn, ms(turn));
        run.longestFreeingTurnCpu = std::max(run.longestFreeingTurnCpu, threadCpuMs() - cpu);
    }
    run.untilFreed = ms(timer);
    run.longestSlice = widget.itemRelease()->longestSliceMs();
    for (int row = 0; row < widget.model()->rowCount(); ++row)
        run.kept += widget.model()->item(row, 0)->data(CDeviceConnectionsWidget::ConnectionGuidRole).toUuid()
                    == staying->guid();
    return run;
}

// Min / median / max of three.
void printSpread(const char *what, QVector<double> values, const char *goal = "")
{
    std::sort(values.begin(), values.end());
    std::printf("  %-34s %8.2f / %8.2f / %8.2f ms%s\n", what, values.first(), values.at(values.size() / 2),
                values.last(), goal);
}

void measureDrop(CClientConnection *dropped, CClientConnection *staying, int devices)
{
    fillMirror(dropped, devices);
    QVector<SDropRun> runs;
    for (int i = 0; i < 3; ++i)
        runs.append(dropOnce(dropped, staying));
    auto column = [&](double SDropRun::*field) {
        QVector<double> values;
        for (const SDropRun &run : runs)
            values.append(run.*field);
        return values;
    };
    std::printf("%5d devices dropped of %d rows, %d rows of the other connection kept, %d rows left; "
                "min / median / max of %d runs\n",
                devices, runs.first().rowsBefore, runs.first().kept, runs.first().rowsLeft, int(runs.size()));
    printSpread("rows of both connections built:", column(&SDropRun::fill));
    printSpread("the connection's rows removed:", column(&SDropRun::drop), " (goal under 100 ms)");
    printSpread("  of it CPU time:", column(&SDropRun::dropCpu));
    printSpread("longest slice freeing afterwards:", column(&SDropRun::longestSlice));
    printSpread("longest turn until freed:", column(&SDropRun::longestFreeingTurn), " (the repaint is one)");
    // On a loaded machine the thread also waits for a processor inside a turn.
    printSpread("  most CPU time of one turn:", column(&SDropRun::longestFreeingTurnCpu));
    printSpread("from the drop until all freed:", column(&SDropRun::untilFreed));
    std::fflush(stdout);
}

// A login answer listing a large connection, beside another connection's
// rows already shown: the rows filled and the event-loop turn after it (the
// view's layout and repaint), then dropped again and freed before the next run.
void measureFill(CClientConnection *filled, int devices)
{
    CDeviceConnectionsWidget widget;
    widget.refreshTimer()->stop();
    widget.resize(1600, 1000);
    widget.show();
    OXTBench::requireWait(QTest::qWaitForWindowExposed(&widget, 5000), "the devices tab on the screen");
    QCoreApplication::processEvents();
    // Filled from nothing, as at a login: rows the tab built at its start go.
    widget.slotConnectionSystemDeinitialized(filled->guid());
    while (widget.itemRelease()->pending() > 0)
        QCoreApplication::processEvents();
    const int rowsBefore = widget.model()->rowCount();
    fillMirror(filled, devices);
    QVector<double> fills;
    QVector<double> fillsCpu;
    QVector<double> turns;
    QVector<double> toEnd;
    QVector<double> toHome;
    QVector<double> pageDown;
    QVector<double> fitTurns;
    QVector<double> fitted;
    int rowsFilled = 0;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = threadCpuMs();
        widget.slotConnectionSystemInitialized(filled->guid());
        fills.append(ms(timer));
        fillsCpu.append(threadCpuMs() - cpuBefore);
        timer.restart();
        QCoreApplication::processEvents();
        turns.append(ms(timer));
        // The columns fitted to the rest of the rows, a slice a turn.
        QElapsedTimer turn;
        double longest = 0;
        while (widget.rowsToFit() > 0) {
            turn.start();
            QCoreApplication::processEvents();
            longest = std::max(longest, ms(turn));
        }
        fitTurns.append(longest);
        fitted.append(ms(timer));
        rowsFilled = widget.model()->rowCount() - rowsBefore;
        for (auto key : {Qt::Key_End, Qt::Key_Home}) {
            timer.restart();
            QTest::keyClick(widget.treeView(), key, Qt::ControlModifier);
            QCoreApplication::processEvents();
            (key == Qt::Key_End ? toEnd : toHome).append(ms(timer));
        }
        timer.restart();
        QTest::keyClick(widget.treeView(), Qt::Key_PageDown);
        QCoreApplication::processEvents();
        pageDown.append(ms(timer));
        widget.slotConnectionSystemDeinitialized(filled->guid());
        while (widget.itemRelease()->pending() > 0)
            QCoreApplication::processEvents();
    }
    std::printf("%5d devices filled (%d rows) beside %d rows shown; min / median / max of %d runs\n", devices,
                rowsFilled, rowsBefore, int(fills.size()));
    printSpread("the connection's rows filled:", fills);
    printSpread("  of it CPU time:", fillsCpu);
    printSpread("the turn after it:", turns, " (layout and repaint)");
    printSpread("longest turn fitting the rest:", fitTurns);
    printSpread("until every row fitted:", fitted);
    printSpread("Ctrl+End, to its last row:", toEnd);
    printSpread("Ctrl+Home, back to the first:", toHome);
    printSpread("Page Down (baseline):", pageDown);
    std::fflush(stdout);
}

// A device renamed to 16 MiB, as the connection's thread applies a 4: the
// change, the repaint after it and the device column fitted to its texts.
void measureLongName(CClientConnection *connection, const QList<QUuid> &devices)
{
    CDeviceConnectionsWidget widget;
    widget.refreshTimer()->stop();
    widget.resize(1600, 1000);
    widget.show();
    OXTBench::requireWait(QTest::qWaitForWindowExposed(&widget, 5000), "the devices tab on the screen");
    QCoreApplication::processEvents();
    const QUuid renamed = devices.first();
    // Its row in view, where the operator sees it.
    QAbstractItemModel *rows = widget.treeView()->model();
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (rows->index(row, 0).data(CDeviceConnectionsWidget::DeviceGuidRole).toUuid() == renamed) {
            widget.treeView()->scrollTo(rows->index(row, 0));
            break;
        }
    }
    QCoreApplication::processEvents();
    {
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Write);
        mirror.storage()->system()->device(renamed)->setDeviceName(QString(kLongNameLength, QLatin1Char('W')));
    }
    QElapsedTimer timer;
    timer.start();
    widget.slotConnectionChangedOXTObject(connection->guid(), renamed, 21, 72, renamed, QVariant());
    // The refresh tick applies what the batch holds.
    widget.slotUpdateTimerTimeout();
    QCoreApplication::processEvents();
    widget.treeView()->viewport()->repaint();
    const double shown = ms(timer);
    int cellLength = 0;
    for (int row = 0; row < widget.model()->rowCount(); ++row) {
        const QStandardItem *item = widget.model()->item(row, CDeviceConnectionsWidget::ColumnDevice);
        if (widget.model()->item(row, 0)->data(CDeviceConnectionsWidget::DeviceGuidRole).toUuid() == renamed && item)
            cellLength = qMax(cellLength, item->text().size());
    }
    timer.restart();
    widget.treeView()->resizeColumnToContents(CDeviceConnectionsWidget::ColumnDevice);
    const double fitted = ms(timer);
    std::printf("a device renamed to %d MiB among %d devices (its cell holds %d characters)\n", kLongNameLength >> 20,
                int(devices.size()), cellLength);
    std::printf("  the change and the repaint:      %8.2f ms\n", shown);
    std::printf("  the device column fitted:        %8.2f ms\n", fitted);
    std::fflush(stdout);
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Write);
    mirror.storage()->system()->device(renamed)->setDeviceName(QStringLiteral("Rig 0"));
}

struct SBurst
{
    double calls = 0;    // until every notice ran and the view repainted
    double fitting = 0;  // the slices that fitted the columns to the rows after it
    double longestFittingTurn = 0;
};

// Each call queued to the widget, as a burst of the connection's notices
// reaches the GUI thread, then the turns until all ran and the view has laid
// out and repainted: the notices, the turn that ends the burst (its rows
// removed or inserted), the view's layout and the repaint it asks for; then
// the turns that fit the columns to what came, a slice a turn. The GUI
// thread's CPU time.
SBurst queuedCalls(CDeviceConnectionsWidget &widget, const QList<QUuid> &devices, const QUuid &connectionGuid,
                   void (CDeviceConnectionsWidget::*slot)(const QUuid &, const QUuid &))
{
    SBurst burst;
    const double cpuBefore = threadCpuMs();
    for (const QUuid &device : devices) {
        QMetaObject::invokeMethod(
            &widget, [&widget, slot, connectionGuid, device] { (widget.*slot)(connectionGuid, device); },
            Qt::QueuedConnection);
    }
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    widget.treeView()->viewport()->repaint();
    burst.calls = threadCpuMs() - cpuBefore;
    while (widget.rowsToFit() > 0) {
        const double turnBefore = threadCpuMs();
        QCoreApplication::processEvents();
        burst.longestFittingTurn = std::max(burst.longestFittingTurn, threadCpuMs() - turnBefore);
    }
    burst.fitting = threadCpuMs() - cpuBefore - burst.calls;
    return burst;
}

int rowsOf(const CDeviceConnectionsWidget &widget, const QUuid &connectionGuid)
{
    int rows = 0;
    for (int row = 0; row < widget.model()->rowCount(); ++row)
        rows += widget.model()->item(row, 0)->data(CDeviceConnectionsWidget::ConnectionGuidRole).toUuid()
                == connectionGuid;
    return rows;
}

// Every device of the connection deleted one at a time and added back one at
// a time, beside the other connection's rows; with the channels row of every
// other device open.
void measureSingleChanges(CClientConnection *connection, CClientConnection *staying, int devices)
{
    fillMirror(connection, devices);
    QList<QUuid> guids;
    {
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        guids = mirror.storage()->system()->deviceHolder()->devices().keys().mid(0, devices);
    }
    std::printf("%5d devices deleted one at a time, then added one at a time, beside another connection's "
                "rows; GUI thread CPU (goal well under 1 000 ms each)\n",
                devices);
    CDeviceConnectionsWidget widget;
    widget.refreshTimer()->stop();
    widget.resize(1600, 1000);
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget, 5000))
        std::printf("  the window was not shown within 5 s\n");
    while (widget.rowsToFit() > 0)
        QCoreApplication::processEvents();
    const int rowsBefore = rowsOf(widget, connection->guid());
    // Every other device first, then the rest: rows apart, then rows side
    // by side.
    QList<QUuid> apart;
    QList<QUuid> rest;
    for (int i = 0; i < guids.size(); ++i)
        (i % 2 ? rest : apart).append(guids.at(i));
    const SBurst deletedApart =
        queuedCalls(widget, apart, connection->guid(), &CDeviceConnectionsWidget::slotConnectionDeletedDevice);
    const int rowsBetween = rowsOf(widget, connection->guid());
    const SBurst deletedRest =
        queuedCalls(widget, rest, connection->guid(), &CDeviceConnectionsWidget::slotConnectionDeletedDevice);
    const int rowsLeft = rowsOf(widget, connection->guid());
    const SBurst added = queuedCalls(widget, guids, connection->guid(), &CDeviceConnectionsWidget::slotConnectionAddedDevice);
    const int rowsAfter = rowsOf(widget, connection->guid());
    const SBurst deletedAll =
        queuedCalls(widget, guids, connection->guid(), &CDeviceConnectionsWidget::slotConnectionDeletedDevice);
    const int rowsAtEnd = rowsOf(widget, connection->guid());
    std::printf("  %d rows, %d of them the other connection's\n", rowsBefore + rowsOf(widget, staying->guid()),
                rowsOf(widget, staying->guid()));
    std::printf("  every other one deleted:  %8.1f ms (%d rows left)\n", deletedApart.calls, rowsBetween);
    std::printf("  the rest deleted:         %8.1f ms (%d rows left)\n", deletedRest.calls, rowsLeft);
    std::printf("  %d deletions:          %8.1f ms\n", int(guids.size()), deletedApart.calls + deletedRest.calls);
    std::printf("  %d added:              %8.1f ms (%d rows)\n", int(guids.size()), added.calls, rowsAfter);
    std::printf("    then columns fitted:    %8.1f ms in slices, the longest %.1f ms\n", added.fitting,
                added.longestFittingTurn);
    std::printf("  all deleted in one burst: %8.1f ms (%d rows left)\n", deletedAll.calls, rowsAtEnd);
    std::fflush(stdout);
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
    // "drop": only the drops of the large connection; "fill": only its
    // fills; "rename": only the device renamed to 16 MiB.
    const bool fillOnly = app.arguments().contains(QStringLiteral("fill"));
    const bool dropOnly = fillOnly || app.arguments().contains(QStringLiteral("drop"));
    const bool renameOnly = app.arguments().contains(QStringLiteral("rename"));
    const int singleAt = app.arguments().indexOf(QStringLiteral("single"));
    if (singleAt > 0) {
        const int count = singleAt + 1 < app.arguments().size() && app.arguments().at(singleAt + 1).toInt() > 0
                              ? app.arguments().at(singleAt + 1).toInt()
                              : 20000;
        CServiceProcess other;
        CClientConnection *staying = OXTBench::connectToNewService(other);
        if (!staying)
            return 1;
        fillMirror(staying, 200);
        measureSingleChanges(connection, staying, count);
        OXTClient::CClientConnectionHolder::destroyInstance();
        service.stop();
        other.stop();
        return 0;
    }
    QList<QUuid> devices;
    for (int count : {200, 1000}) {
        if (dropOnly)
            break;
        devices = addDevices(connection, count - devices.size(), count);
        if (devices.size() < count) {
            std::fprintf(stderr, "the service listed %d devices of %d\n", int(devices.size()), count);
            return 1;
        }
        if (!renameOnly)
            measure(connection, devices);
    }
    if (!dropOnly)
        measureLongName(connection, devices);
    if (renameOnly) {
        OXTClient::CClientConnectionHolder::destroyInstance();
        service.stop();
        return 0;
    }
    CServiceProcess other;
    CClientConnection *staying = OXTBench::connectToNewService(other);
    if (!staying)
        return 1;
    fillMirror(staying, 200);
    // The mirror only grows: the full run fills after its drops, at 20 000.
    if (!fillOnly) {
        for (int devices : {10000, 20000})
            measureDrop(connection, staying, devices);
    }
    int fillSize = 10000;
    const int sizeAt = app.arguments().indexOf(QStringLiteral("fill")) + 1;
    if (fillOnly && sizeAt < app.arguments().size() && app.arguments().at(sizeAt).toInt() > 0)
        fillSize = app.arguments().at(sizeAt).toInt();
    for (int devices : {fillSize, 2 * fillSize}) {
        if (fillOnly || devices == 20000)
            measureFill(connection, devices);
    }
    if (!dropOnly)
        measureSingleChanges(connection, staying, 20000);
    OXTClient::CClientConnectionHolder::destroyInstance();
    service.stop();
    other.stop();
    OXTBench::printPeakResident();
    return 0;
}

int main(int argc, char **argv)
{
    return OXTBench::runBench([&] { return benchMain(argc, argv); });
}
