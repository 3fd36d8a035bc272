// The devices tab on the screen while the real service sends it the changes
// another operator's work makes it send, each as the manager meets it: the
// service's messages read by the real connection on its own thread, their
// notices queued to the GUI thread. Another client of the service, on a
// thread of its own, sends the service:
//  - 20 000 devices added one at a time, spread over 20 s;
//  - one change message renaming all of them;
//  - 20 000 renames, one a message, spread over 20 s;
// and then the tab, opened again, lists the 20 000 devices.
// For each, until the tab shows all of it and its columns are fitted: the
// GUI thread's processor time, and the longest turn of its event loop (the
// longest gap between two ticks of a 10 ms timer: how long the window could
// not answer the operator), with the processor time of that turn. Min /
// median / max of the runs. Then the service's processor time over all the
// runs, which on a machine of two cores is taken from the manager's.
//
//   xvfb-run -a env QT_QPA_PLATFORM=xcb [OXT_SERVICE=program] build/bench/bench_devicestabturns [devices N] [span MS] [runs N] [norenames]
//
// norenames measures the adds and the listing alone.
//
// Goals: no turn over 100 ms, under 2 000 ms of GUI time for each.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

#include "benchcputime.h"
#include "benchdevices.h"
#include "benchmemory.h"
#include "benchsender.h"
#include "benchservice.h"
#include "benchturns.h"
#include "benchwait.h"
#include "devices/deviceconnectionswidget.h"
#include "mirrorlocker.h"
#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "model/channel.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"

using namespace OXTCore;
using OXTBench::CTurnProbe;
using OXTBench::measureUntil;
using OXTBench::SFigures;
using OXTBench::threadCpuMs;
using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CMirrorLocker;

namespace {

constexpr int kChannels = 8;
constexpr int kBoundMs = 15 * 60 * 1000;

// A complete model 14 with its channels, a serial number of its own and a
// brigade.
COXTDevice *newDevice(const QUuid &subdivision, int index, int run)
{
    COXTDevice *device = OXTBench::newBenchModel14(subdivision, QStringLiteral("Rig %1-%2").arg(run).arg(index), kChannels);
    if (auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState())) {
        state->serialNumber()->setNumber(quint16(index));
        state->serialNumber()->setSerial(quint16(index >> 16));
        state->setBrigadeCode(QString::number(index % 40));
    }
    return device;
}

QByteArray textOf(COXTMessage *message)
{
    const QByteArray text = objectToJson(message);
    delete message;
    return text;
}

// A few names far longer than the others, so that renames widen columns.
QString renamed(int index, int run, const char *how)
{
    const QString name = QStringLiteral("Rig %1-%2 %3").arg(run).arg(index).arg(QLatin1String(how));
    return index % 997 == 0 ? name + QStringLiteral(" of the far northern cluster, pad 17") : name;
}

QByteArray renameText(const QList<QUuid> &devices, const QStringList &names)
{
    COXTMessage *message = createChangeMessage(0x200000, OperationEditDeviceParameters);
    for (int i = 0; i < devices.size(); ++i)
        message->appendObject(
            new COXTChangeInfo(devices.at(i), COXTDevice::ClassID, COXTDevice::DeviceNamePropertyId, names.at(i)));
    return textOf(message);
}

bool shows(const CDeviceConnectionsWidget &widget, const QUuid &connection, const QUuid &device, const QString &name)
{
    const QStandardItem *item = widget.findDeviceItem(connection, device, CDeviceConnectionsWidget::ColumnDevice);
    return item && item->text().contains(name);
}

struct SRun
{
    SFigures added;
    SFigures renamedAtOnce;
    SFigures renamedSpread;
    SFigures listed;
};

// The devices tab as the operator has it: opened, on the screen.
void showTab(CDeviceConnectionsWidget &widget)
{
    widget.resize(1600, 1000);
    widget.show();
    OXTBench::requireWait(QTest::qWaitForWindowExposed(&widget, 5000), "the devices tab on the screen");
    OXTBench::requireWait(QTest::qWaitFor([&] { return widget.rowsToFit() == 0; }, kBoundMs),
                          "the columns of the tab fitted");
}

// A run from an empty project: its devices' names carry the run, so that no
// text measured by an earlier run is known to this one.
SRun runOnce(CClientConnection *connection, OXTBench::CPacedSender &sender, int devices, int spanMs, int run,
             bool renames)
{
    SRun figures;
    CTurnProbe probe;
    const QUuid connectionGuid = connection->guid();
    QUuid subdivision;
    {
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        subdivision = mirror.storage()->system()->stuffHolder()->subdivisions().firstKey();
    }
    QList<QUuid> guids;
    QVector<QByteArray> adds;
    for (int i = 0; i < devices; ++i) {
        COXTDevice *device = newDevice(subdivision, i, run);
        guids.append(device->objectGuid());
        adds.append(textOf(createAddDeviceMessage(device)));
    }
    QScopedPointer<CDeviceConnectionsWidget> widget(new CDeviceConnectionsWidget);
    showTab(*widget);
    const int rowsBefore = widget->model()->rowCount();
    const int rowsWith = rowsBefore + 2 * devices;
    figures.added = measureUntil(
        probe, [&] { sender.sendSpread(adds, spanMs); },
        [&] { return widget->model()->rowCount() >= rowsWith && widget->rowsToFit() == 0; }, "every device added");
    adds.clear();

    QStringList names;
    for (int i = 0; i < devices && renames; ++i)
        names.append(renamed(i, run, "renamed"));
    const QVector<QByteArray> atOnce{renames ? renameText(guids, names) : QByteArray()};
    if (renames)
        figures.renamedAtOnce = measureUntil(
            probe, [&] { sender.sendSpread(atOnce, 0); },
            [&] {
                return widget->pendingChanges() == 0 && shows(*widget, connectionGuid, guids.last(), names.last());
            },
            "the devices renamed by one message");

    QVector<QByteArray> one;
    names.clear();
    for (int i = 0; i < devices && renames; ++i) {
        names.append(renamed(i, run, "again"));
        one.append(renameText({guids.at(i)}, {names.last()}));
    }
    if (renames)
        figures.renamedSpread = measureUntil(
            probe, [&] { sender.sendSpread(one, spanMs); },
            [&] {
                return widget->pendingChanges() == 0 && shows(*widget, connectionGuid, guids.last(), names.last());
            },
            "the devices renamed one a message");
    one.clear();

    // The tab opened again: its rows listed from the mirror, its columns
    // fitted to them.
    widget.reset();
    figures.listed = measureUntil(
        probe,
        [&] {
            widget.reset(new CDeviceConnectionsWidget);
            widget->resize(1600, 1000);
            widget->show();
        },
        [&] { return widget->isVisible() && widget->model()->rowCount() >= rowsWith && widget->rowsToFit() == 0; },
        "the listing");

    // Gone again before the next run.
    sender.sendSpread({textOf(createDeleteDeviceMessage(guids))}, 0);
    OXTBench::requireWait(QTest::qWaitFor([&] { return widget->model()->rowCount() <= rowsBefore; }, kBoundMs),
                          "every device deleted");
    return figures;
}

int benchMain(int argc, char **argv)
{
    QTemporaryDir appData;
    OXTBench::prepareManagerEnvironment(appData);
    QApplication app(argc, argv);
    const int devices = OXTBench::argumentValue(app.arguments(), "devices", 20000);
    const int spanMs = OXTBench::argumentValue(app.arguments(), "span", 20000);
    const int runs = OXTBench::argumentValue(app.arguments(), "runs", 3);
    const bool renames = !app.arguments().contains(QLatin1String("norenames"));

    // OXT_SERVICE names another service program.
    const QString program = qEnvironmentVariable("OXT_SERVICE");
    CServiceProcess service(program.isEmpty() ? QStringLiteral(OXT_SERVICE_BINARY) : program);
    CClientConnection *connection = OXTBench::connectToNewService(service);
    if (!connection)
        return 1;
    OXTBench::CPacedSender sender;
    OXTBench::requireWait(
        sender.login(service.clientsPort(), CServiceProcess::adminLogin(), CServiceProcess::adminPassword(), 20000),
        "the second client's login");

    QVector<SRun> figures;
    const double serviceCpuBefore = OXTBench::processCpuMs(service.processId());
    for (int run = 0; run < runs; ++run)
        figures.append(runOnce(connection, sender, devices, spanMs, run, renames));
    const double serviceCpuMs = OXTBench::processCpuMs(service.processId()) - serviceCpuBefore;

    std::printf("the devices tab on the %s platform, 1600 x 1000, %d devices of %d channels, %d runs; "
                "min / median / max\n",
                qPrintable(QGuiApplication::platformName()), devices, kChannels, runs);
    const QByteArray spread = QByteArray::number(spanMs / 1000.0, 'g', 3);
    const char *guiGoal = " (goal under 2 000 ms)";
    const char *turnGoal = " (goal at most 100 ms)";
    OXTBench::printScenario(
        qPrintable(QStringLiteral("%1 devices added one at a time over %2 s:").arg(devices).arg(QString::fromLatin1(spread))),
        figures, &SRun::added, guiGoal, turnGoal);
    if (renames) {
        OXTBench::printScenario(qPrintable(QStringLiteral("one change message renaming the %1:").arg(devices)),
                                figures, &SRun::renamedAtOnce, guiGoal, turnGoal);
        OXTBench::printScenario(qPrintable(QStringLiteral("%1 renames, one a message, over %2 s:")
                                               .arg(devices)
                                               .arg(QString::fromLatin1(spread))),
                                figures, &SRun::renamedSpread, guiGoal, turnGoal);
    }
    OXTBench::printScenario(qPrintable(QStringLiteral("the tab opened on the %1 devices:").arg(devices)), figures,
                            &SRun::listed, guiGoal, turnGoal);
    // It shares the processors with the manager: what it spends is taken
    // from the manager's turns.
    std::printf("the service's processor time over the runs: %.0f ms\n", serviceCpuMs);
    OXTBench::printPeakResident();
    std::fflush(stdout);
    OXTClient::CClientConnectionHolder::destroyInstance();
    service.stop();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return OXTBench::runBench([&] { return benchMain(argc, argv); });
}
