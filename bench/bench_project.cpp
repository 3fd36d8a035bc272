// Writes and reads a project of 1 000 devices with 32 channels each, as the
// configuration file (indented, with the after-read hook) and as the tree a
// login answer carries (compact); prints the times and the document sizes.
// Then the lookup every change message makes, which objects each device's
// tree holds: by walking the references, and by writing each device's
// document as it was once done.

#include "benchmemory.h"
#include "model/archivestate.h"
#include "model/channel.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/jsongraph.h"
#include "model/kernelinfo.h"
#include "model/kvt80serialnumber.h"
#include "model/states.h"
#include "model/system.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

using namespace OXTCore;

namespace {

// The figures bound the derived numbers below: device indices run from 0 to 999 and channel
// indices from 0 to 31, so the casts to quint16 and quint32 lose nothing.
constexpr int kDevices = 1000;
constexpr int kChannels = 32;
constexpr int kRounds = 3;

// Everything numeric follows from the index, so channels differ and a run is repeatable: channel 5
// gets value 6.25, limits -500 and 500, alarms -1000 and 1000. Channel 0 has zero for all of
// these. The caller takes over the returned object.
COXTBaseChannel *newChannel(int index)
{
    auto *channel = new COXTKVT80Model14Channel;
    channel->setCode(quint32(index));
    channel->setName(QStringLiteral("Channel %1").arg(index));
    channel->setSymbol(QStringLiteral("C%1").arg(index));
    channel->setMeasure(QStringLiteral("kN"));
    channel->setPoint(2);
    channel->setValue(index * 1.25);
    channel->setIsDefinedValue(true);
    channel->setLimitLow(-100 * index);
    channel->setLimitHigh(100 * index);
    channel->setAlarmLow(-200 * index);
    channel->setAlarmHigh(200 * index);
    return channel;
}

// Fills each part of a device, so that its document and its object graph have every branch to go
// through. Numbers come from the index; only the add time is taken from the clock.
COXTDevice *newDevice(int index)
{
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setDeviceName(QStringLiteral("Rig %1").arg(index));
    device->setAddDateTime(QDateTime::currentDateTime());
    COXTKVT80DeviceState *state = COXTKVT80DeviceState::createDefault();
    state->serialNumber()->setNumber(quint16(index));
    // Codes run from 0 to 49, so 20 devices share each one.
    state->setBrigadeCode(QString::number(index % 50));
    for (int c = 0; c < kChannels; ++c) {
        COXTBaseChannel *channel = newChannel(c);
        state->channelHolder()->insertChannel(channel);
        // The position is given by the channel's own guid, so the channel is inserted first and
        // then placed at the index it was made with.
        state->channelHolder()->setChannelPosition(c, channel->objectGuid());
    }
    device->setDeviceState(state);
    device->setGeoState(new COXTBaseGeoState);
    auto *archive = new COXTKVT80Model14ArchiveState;
    archive->setSectorsCount(8192);
    archive->addReadedSector(quint32(index));
    device->setArchiveState(archive);
    auto *connection = new COXTKVT80TcpConnectionInfo;
    // The address repeats every 250 devices: devices 3, 253, 503 and 753 all get 3.
    connection->setNetAddress(quint32(index % 250));
    connection->setSerialNumber(new COXTKVT80SerialNumber);
    device->setConnectionInfo(connection);
    device->setKernelInfo(new COXTKVT80Model14KernelInfo);
    device->setInterviewInfo(new COXTBaseInterviewInfo);
    return device;
}

COXTSystem *newProject()
{
    COXTSystem *system = COXTSystem::createDefault();
    for (int i = 0; i < kDevices; ++i)
        system->deviceHolder()->insertDevice(newDevice(i));
    return system;
}

// Returns the shortest round in seconds; rounds of 12, 10 and 11 ms give 0.010. The work runs
// kRounds times, so whatever it counts must be reset inside it.
double bestOf(const std::function<void()> &work)
{
    double best = 1e300;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = qMin(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

// Takes seconds and prints milliseconds and decimal megabytes: 50 000 000 bytes in 0.5 s show as
// 500.0 ms and 100.0 MB/s.
void report(const char *what, double seconds, qint64 bytes)
{
    std::printf("%-34s %9.1f ms %9.1f MB/s\n", what, seconds * 1e3, bytes / seconds / 1e6);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QScopedPointer<COXTSystem> project(newProject());

    // Both documents outlive the write rounds, because the last one written is the input of the
    // matching read below; the writes therefore have to come first.
    QByteArray compact;
    QByteArray indented;
    const double writeCompact = bestOf([&] { compact = objectToJson(project.data()); });
    const double writeIndented = bestOf([&] { indented = objectToJsonIndented(project.data()); });
    int devicesRead = 0;
    const double readCompact = bestOf([&] {
        // The tree read is destroyed when the lambda ends, before the timer is read, so the read
        // times include freeing it. A null result is recorded as -1.
        QScopedPointer<COXTSystem> back(objectFromJsonAs<COXTSystem>(compact, ReadPlain));
        devicesRead = back ? back->deviceHolder()->devices().size() : -1;
    });
    const double readIndented = bestOf([&] {
        QScopedPointer<COXTSystem> back(objectFromJsonAs<COXTSystem>(indented, ReadCallAfterDeserialize));
        devicesRead = back ? back->deviceHolder()->devices().size() : -1;
    });

    std::printf("project of %d devices x %d channels (best of %d); %d devices read back\n", kDevices, kChannels,
                kRounds, devicesRead);
    std::printf("document size: compact %lld bytes, indented %lld bytes\n", static_cast<long long>(compact.size()),
                static_cast<long long>(indented.size()));
    report("write compact", writeCompact, compact.size());
    report("read compact", readCompact, compact.size());
    report("write indented (configuration)", writeIndented, indented.size());
    report("read indented with after-read", readIndented, indented.size());

    int walked = 0;
    const double walk = bestOf([&] {
        // Restarted each round; otherwise the total would be three times the objects of one walk.
        walked = 0;
        for (const COXTDevice *device : project->deviceHolder()->devices())
            visitObjectGraph(device, [&](const COXTObject *) { ++walked; });
    });
    int written = 0;
    const double write = bestOf([&] {
        written = 0;
        for (const COXTDevice *device : project->deviceHolder()->devices())
            written += objectToJsonDocument(device).array().size();
    });
    std::printf("objects of every device's tree: %d walked in %.1f ms, %d written as documents in %.1f ms\n", walked,
                walk * 1e3, written, write * 1e3);
    OXTBench::printPeakResident();
    // The exit code also checks the work: the walk and the documents must count the same number of
    // objects, and the last read must give back kDevices devices.
    return devicesRead == kDevices && walked == written ? 0 : 1;
}
