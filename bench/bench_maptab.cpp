// The map tab with 500 devices' cards over the real connection to the real
// service program: the placement pass (every card built and arranged, as
// "Redraw brigades by default" does it) and one refresh of the tab (every
// item placed for the map kind and the view repainted), in ms.

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

#include "benchmemory.h"
#include "benchwait.h"
#include "adminconnection.h"
#include "map/graphicsitems.h"
#include "state/graphicssingleton.h"
#include "map/graphicsview.h"
#include "map/graphicswidget.h"
#include "model/objectcreation.h"
#include "passwordprotector.h"
#include "benchservice.h"
#include "serviceprocess.h"

using namespace OXTCore;
using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CMirrorLocker;

namespace {

constexpr int Devices = 500;
constexpr int Rounds = 10;

// Sends one add message for each device, then waits until the manager's mirror of the project
// lists them; false when that takes longer than ten minutes. The odd-numbered devices get a place
// on a grid 40 columns wide with steps of 0.5: device 41 falls in column 1 of row 1, at (60.5,
// 55.5).
bool addDevices(CClientConnection *connection)
{
    QUuid subdivision;
    {
        // Held only for this block, which copies the guid out, so the mirror is not locked while
        // the messages are sent.
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        subdivision = mirror.storage()->system()->stuffHolder()->subdivisions().firstKey();
    }
    for (int i = 0; i < Devices; ++i) {
        const SUnregisteredCreationScope unregistered;
        auto *device = new COXTDevice;
        device->setDeviceType(DeviceTypeKvt80Model14);
        device->setSubDivisionGuid(subdivision);
        device->afterDeserialize();
        // The cast is unchecked and holds only because the type set above is a KVT-80 one. The
        // codes run from 1000 to 1499, one for each device.
        static_cast<COXTKVT80DeviceState *>(device->deviceState())->setBrigadeCode(QString::number(1000 + i));
        // Every other device has a location.
        if (i % 2)
            device->geoState()->setLocation(QPointF(60 + (i % 40) * 0.5, 55 + (i / 40) * 0.5));
        COXTMessage *message = createAddDeviceMessage(device);
        connection->sendMessage(message);
        delete message;
    }
    // The mirror is locked anew for each check and released between checks, so the answers can be
    // written into it while the wait processes events.
    return QTest::qWaitFor(
        [&]() {
            CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
            return mirror.storage()->system()->deviceHolder()->devices().size() >= Devices;
        },
        600000);
}

// Takes the samples by value because it sorts them. The list must not be empty. With ten rounds
// the median is the sixth smallest sample, not the mean of the middle two.
void report(const char *what, QList<double> samples)
{
    std::sort(samples.begin(), samples.end());
    double mean = 0;
    for (double s : samples)
        mean += s / samples.size();
    std::printf("%-44s mean %7.1f ms  median %7.1f ms  worst %7.1f ms\n", what, mean, samples.at(samples.size() / 2),
                samples.last());
}

} // namespace

int benchMain(int argc, char **argv)
{
    QTemporaryDir appData;
    // Comes before the application object, which then starts in the prepared environment.
    OXTBench::prepareManagerEnvironment(appData);
    QApplication app(argc, argv);

    CServiceProcess service;
    CClientConnection *connection = OXTBench::connectToNewService(service);
    if (!connection)
        return 1;
    if (!addDevices(connection)) {
        std::fprintf(stderr, "not all devices listed\n");
        return 1;
    }
    CGraphicsSingleton::instance()->load(appData.filePath(QStringLiteral("none")));
    for (int type : {int(SimpleType), int(CoordinateType)}) {
        CGraphicsSingleton::instance()->setCurrentType(type);
        CGraphicsWidget widget;
        widget.resize(1400, 900);
        widget.show();
        // A window not yet exposed may skip painting, and the refresh figure would then lack it.
        OXTBench::requireWait(QTest::qWaitForWindowExposed(&widget), "the map tab on the screen");
        QTest::qWait(50);
        const int cards = widget.connectionItems().value(connection->guid())->items.size();
        QList<double> placement;
        QList<double> refresh;
        for (int round = 0; round < Rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            widget.slotActionShowHideDevices(false);
            placement << timer.nsecsElapsed() / 1e6;
            // Restarted so that the refresh does not include the placement pass before it.
            timer.restart();
            widget.slotUpdateGrapicsPosition();
            // repaint() draws before it returns, so the drawing is timed; update() would only
            // queue it.
            widget.view()->viewport()->repaint();
            refresh << timer.nsecsElapsed() / 1e6;
        }
        std::printf("%s map, %d cards of %d devices\n", type == SimpleType ? "simple" : "coordinate", cards, Devices);
        report("placement pass (all cards built and placed)", placement);
        report("one refresh (items placed, view repainted)", refresh);
    }
    // By now the widgets of both rounds of the loop are gone, and the connections go before their
    // service is stopped.
    CGraphicsSingleton::destroyInstance();
    OXTClient::CClientConnectionHolder::destroyInstance();
    service.stop();
    OXTBench::printPeakResident();
    return 0;
}

int main(int argc, char **argv)
{
    return OXTBench::runBench([&] { return benchMain(argc, argv); });
}
