/*
 * Builds model objects with predictable values and takes them through the JSON writer and reader.
 * The functions ending in "For" each pick the class that fits a device type and fall back to a
 * base class; fullDevice joins their results into one device, and buildProject does so for each
 * type and adds the directory around them. Values follow from the type or the index, so a test can
 * work out what to expect, while object guids differ from run to run. The builders return plain
 * pointers to new objects, which the caller hands to an owner or deletes.
 */
#pragma once

// Small helpers of the device and project tests: one-entry documents, round
// trips and a project with devices of every type.

#include "model/jsongraph.h"
#include "model/object.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace OXTTest {

// A document holding one root entry of the class with the given properties.
inline QByteArray oneEntryDocument(int classId, const QString &className, QJsonObject properties,
                                   const QUuid &guid = QUuid::createUuid())
{
    // These four keys replace entries of the same name in properties, which is a copy, so the
    // caller's object stays as it was.
    properties.insert(QStringLiteral("ClassID"), classId);
    properties.insert(QStringLiteral("ClassName"), className);
    properties.insert(QStringLiteral("ObjectGuid"), guid.toString());
    properties.insert(QStringLiteral("RootObject"), true);
    return QJsonDocument(QJsonArray{properties}).toJson(QJsonDocument::Compact);
}

// The class ID comes from T but the name from the caller, so the two must belong together. Each
// call gets a fresh guid, even if properties has an ObjectGuid; a test that needs a known one
// calls oneEntryDocument itself.
template <class T>
T *readOne(const QJsonObject &properties, const QString &className)
{
    return OXTCore::objectFromJsonAs<T>(oneEntryDocument(T::ClassID, className, properties),
                                        OXTCore::ReadCallAfterDeserialize);
}

// The object written and read back with the after-read hook.
template <class T>
T *roundTrip(const T *object)
{
    return OXTCore::objectFromJsonAs<T>(OXTCore::objectToJson(object), OXTCore::ReadCallAfterDeserialize);
}

// The root entry of an object's document.
inline QJsonObject rootEntry(const OXTCore::COXTObject *object)
{
    // Relies on the writer putting the root's entry last in the array, behind those of the objects
    // written with it.
    return OXTCore::objectToJsonDocument(object).array().last().toObject();
}

} // namespace OXTTest

#include "model/archivestate.h"
#include "model/camera.h"
#include "model/channel.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/devicecandidate.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/kernelinfo.h"
#include "model/kvt80serialnumber.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"

namespace OXTTest {

// Only model and number vary; release and serial are fixed, so two serial numbers made here differ
// just by the arguments.
inline OXTCore::COXTKVT80SerialNumber *serialNumber(quint16 model, quint16 number)
{
    auto *serial = new OXTCore::COXTKVT80SerialNumber;
    serial->setModel(model);
    serial->setNumber(number);
    serial->setRelease(1);
    serial->setSerial(2);
    return serial;
}

// Gives each index its own values, so swapped or lost channels show up in a comparison. Types
// without limits of their own get the base channel with the common fields only.
inline OXTCore::COXTBaseChannel *channelFor(int deviceType, int index)
{
    using namespace OXTCore;
    COXTBaseChannel *channel = nullptr;
    if (deviceType == DeviceTypeKvt80Model7 || deviceType == DeviceTypePortableMemoryUnit) {
        auto *seven = new COXTKVT80Model7Channel;
        seven->setPoint(2);
        // Limit and alarm lie in separate ranges for small indexes: channel 3 has limit 103 and
        // alarm 203, so the two can't be mistaken for each other.
        seven->setLimit(100 + index);
        seven->setAlarm(200 + index);
        channel = seven;
    } else if (deviceType == DeviceTypeKvt80Model14) {
        auto *fourteen = new COXTKVT80Model14Channel;
        fourteen->setPoint(1);
        // Symmetric about zero, with the alarms twice as far out: index 3 gives limits -3 and 3
        // and alarms -6 and 6, while index 0 gives zero for all four.
        fourteen->setLimitLow(-index);
        fourteen->setLimitHigh(index);
        fourteen->setAlarmLow(-2 * index);
        fourteen->setAlarmHigh(2 * index);
        channel = fourteen;
    } else {
        channel = new COXTBaseChannel;
    }
    channel->setCode(quint32(index));
    channel->setName(QStringLiteral("Channel %1").arg(index));
    channel->setSymbol(QStringLiteral("C%1").arg(index));
    channel->setMeasure(QStringLiteral("bar"));
    // Halves are exact in binary, so the value can be compared for equality after a trip through
    // JSON.
    channel->setValue(index * 0.5);
    // Both cases occur once there are two channels: of three, 0 and 2 are defined and 1 is not.
    channel->setIsDefinedValue(index % 2 == 0);
    return channel;
}

// Starts from createDefault() rather than a bare new, because the holders inside the state are
// used at once without a null check. Zero channels leaves the channel holder as it was created.
inline OXTCore::COXTBaseDeviceState *deviceStateFor(int deviceType, int channels)
{
    using namespace OXTCore;
    COXTBaseDeviceState *state = nullptr;
    if (deviceType == DeviceTypeKvt80Model7 || deviceType == DeviceTypeKvt80Model14
        || deviceType == DeviceTypePortableMemoryUnit) {
        auto *kvt = COXTKVT80DeviceState::createDefault();
        // The model here is the device type constant itself, unlike the literal 14 in
        // connectionInfoFor, and the number 77 is shared by these devices.
        kvt->setSerialNumber(serialNumber(quint16(deviceType), 77));
        // The same code as the brigade in buildProject, so these devices can be matched to an
        // entry of the directory.
        kvt->setBrigadeCode(QStringLiteral("12"));
        kvt->setDeviceTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        state = kvt;
    } else if (deviceType == DeviceTypeVideoreg10 || deviceType == DeviceTypeVideoreg11) {
        auto *video = COXTBaseVideoregState::createDefault();
        auto *camera = new COXTBaseCameraInfo;
        camera->setChannel(1);
        camera->setName(QStringLiteral("Front"));
        video->cameraHolder()->addCamera(camera);
        state = video;
    } else {
        state = COXTBaseDeviceState::createDefault();
    }
    state->setVersion(QStringLiteral("v%1").arg(deviceType));
    for (int i = 0; i < channels; ++i) {
        COXTBaseChannel *channel = channelFor(deviceType, i);
        // Positions refer to channels by guid, so the order is stored apart from the channels;
        // position i goes to the channel made from index i.
        state->channelHolder()->insertChannel(channel);
        state->channelHolder()->setChannelPosition(i, channel->objectGuid());
    }
    return state;
}

// Fills the sector bookkeeping so that its parts agree with each other. Types other than the two
// KVT80 models and the portable memory unit get an empty base state.
inline OXTCore::COXTBaseArchiveState *archiveStateFor(int deviceType)
{
    using namespace OXTCore;
    if (deviceType == DeviceTypeKvt80Model7 || deviceType == DeviceTypePortableMemoryUnit) {
        auto *seven = new COXTKVT80Model7ArchiveState;
        seven->setSectorsCount(4096);
        seven->setSectorSize(512);
        seven->setFlags(2);
        seven->setCurrentSector(100);
        // The read mark, the date and the stored data all concern sector 3. Its data is a 16-byte
        // sample, shorter than the sector size of 512 set above.
        seven->addReadedSector(3);
        seven->insertDate(3, QDate(2024, 5, 1));
        auto *sector = new COXTKVT80Model7ArchiveSector;
        sector->setIndex(3);
        sector->setData(QByteArray(16, '\x5a'));
        seven->addArchiveSector(sector);
        return seven;
    }
    if (deviceType == DeviceTypeKvt80Model14) {
        auto *fourteen = new COXTKVT80Model14ArchiveState;
        fourteen->setSectorsCount(8192);
        // With 256 sectors per cluster, the cluster based at 512 is the third and covers 512 to
        // 767. That range holds both the sector marked as read, 512, and the current head sector,
        // 600, so a change to one number needs the others checked.
        fourteen->setSectorsPerCluster(256);
        fourteen->setCurrentHeadSector(600);
        fourteen->addReadedSector(512);
        fourteen->setDaysReloadList({{QDate(2024, 5, 1), QDate(2024, 5, 2)}});
        auto *cluster = new COXTKVT80Model14ArchiveCluster;
        cluster->setBaseSectorIndex(512);
        fourteen->addArchiveCluster(cluster);
        return fourteen;
    }
    return new OXTCore::COXTBaseArchiveState;
}

// Each type gets a different class, so a project with every type also covers each connection class
// used here. The two Videoreg types have different hosts and passwords, which shows if their data
// gets mixed up.
inline OXTCore::COXTBaseConnectionInfo *connectionInfoFor(int deviceType)
{
    using namespace OXTCore;
    switch (deviceType) {
    case DeviceTypeKvt80Model7: {
        auto *com = new COXTComConnectionInfo;
        com->setPortName(QStringLiteral("/dev/ttyUSB0"));
        return com;
    }
    case DeviceTypeKvt80Model14: {
        auto *tcp = new COXTKVT80TcpConnectionInfo;
        tcp->setNetAddress(12);
        tcp->setSerialNumber(serialNumber(14, 5));
        return tcp;
    }
    case DeviceTypeKvt80Model14VC: return new COXTTcpConnectionThroughReceiverInfo;
    case DeviceTypePortableMemoryUnit: return new COXTKVT80FilesConnectionInfo;
    case DeviceTypeVideoreg10: {
        auto *ssh = new COXTSSHConnectionInfo;
        ssh->setHostAddress(QStringLiteral("10.0.0.10"));
        ssh->setUser(QStringLiteral("unit"));
        ssh->setPassword(QStringLiteral("unit-secret"));
        return ssh;
    }
    case DeviceTypeVideoreg11: {
        auto *api = new COXTAPIConnectionInfo;
        api->setHostAddress(QStringLiteral("10.0.0.11"));
        api->setPassword(QStringLiteral("api-secret"));
        return api;
    }
    // Types without a case still get an object, so fullDevice never sets a null connection;
    // kernelInfoFor does the same.
    default: return new COXTBaseConnectionInfo;
    }
}

// The portable memory unit has a class of its own here, although it shares the Model 7 channel and
// archive state classes.
inline OXTCore::COXTBaseKernelInfo *kernelInfoFor(int deviceType)
{
    using namespace OXTCore;
    switch (deviceType) {
    case DeviceTypeKvt80Model7: return new COXTKVT80Model7KernelInfo;
    case DeviceTypeKvt80Model14: {
        auto *info = new COXTKVT80Model14KernelInfo;
        info->setAskGeoInformation(true);
        return info;
    }
    case DeviceTypeKvt80Model14VC: return new COXTKVT80Model14VCKernelInfo;
    case DeviceTypePortableMemoryUnit: return new COXTPortableMemoryUnitKernelInfo;
    case DeviceTypeVideoreg10: {
        auto *info = new COXTVideoreg10KernelInfo;
        info->setLinkFormat(1);
        return info;
    }
    case DeviceTypeVideoreg11: return new COXTVideoreg11KernelInfo;
    default: return new COXTBaseKernelInfo;
    }
}

// A device of the type with all six members set as the device dialog would.
inline OXTCore::COXTDevice *fullDevice(int deviceType, int channels, const QUuid &subdivision = QUuid())
{
    using namespace OXTCore;
    auto *device = new COXTDevice;
    device->setDeviceType(deviceType);
    device->setSubDivisionGuid(subdivision);
    device->setDeviceName(QStringLiteral("Device %1").arg(deviceType));
    device->setDeviceDescription(QStringLiteral("Type %1").arg(deviceType));
    device->setAddDateTime(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    device->setDeviceState(deviceStateFor(deviceType, channels));
    auto *geo = new COXTBaseGeoState;
    // The x coordinate moves by one per type, so type 4 lies at 41.5 and no two types share a
    // place.
    geo->setLocation(QPointF(37.5 + deviceType, 55.7));
    device->setGeoState(geo);
    device->setArchiveState(archiveStateFor(deviceType));
    device->setConnectionInfo(connectionInfoFor(deviceType));
    device->setKernelInfo(kernelInfoFor(deviceType));
    auto *interview = new COXTBaseInterviewInfo;
    // One second after the add time, so a test can tell the two fields apart.
    interview->setLastAvailableDateTime(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 6)));
    device->setInterviewInfo(interview);
    return device;
}

// A project with a small directory, one device of every type (0 to 6) and a candidate.
inline OXTCore::COXTSystem *buildProject(int channelsPerDevice = 3)
{
    using namespace OXTCore;
    auto *system = new COXTSystem;
    // The tree is put together from the inside out: well into cluster, cluster into field, field
    // into holder, and the holder goes to the system last.
    auto *geo = COXTGeoObjectsHolder::createDefault();
    auto *field = new COXTField;
    field->setName(QStringLiteral("North"));
    field->setCode(QStringLiteral("400"));
    auto *cluster = new COXTCluster;
    cluster->setName(QStringLiteral("Pad 5"));
    cluster->setCode(QStringLiteral("5"));
    auto *well = new COXTWell;
    well->setName(QStringLiteral("Well 6001"));
    well->setCode(QStringLiteral("6001"));
    cluster->insertWell(well);
    field->insertCluster(cluster);
    geo->insertField(field);
    system->setGeoObjectsHolder(geo);

    // The staff side has one subdivision, whose guid is passed to each device below, so it has to
    // exist before the device loop.
    auto *stuff = new COXTStuffHolder;
    auto *subdivision = new COXTSubdivision;
    subdivision->setName(QStringLiteral("Crew office"));
    auto *brigade = new COXTBrigade;
    brigade->setName(QStringLiteral("Brigade 12"));
    brigade->setCode(QStringLiteral("12"));
    subdivision->insertBrigade(brigade);
    auto *work = new COXTWork;
    work->setName(QStringLiteral("Workover"));
    work->setCode(QStringLiteral("3"));
    subdivision->insertWork(work);
    stuff->insertSubdivision(subdivision);
    system->setStuffHolder(stuff);

    auto *devices = new COXTDeviceHolder;
    // Runs over the type numbers themselves, so a new device type is covered only when this bound
    // is raised.
    for (int type = 0; type <= 6; ++type)
        devices->insertDevice(fullDevice(type, channelsPerDevice, subdivision->objectGuid()));
    // Tied to no device of the project: its guid is fresh, and its number 999 differs from the 77
    // and 5 used in the devices.
    auto *candidate = new COXTKVT80DeviceCandidate;
    candidate->setIntercationGuid(QUuid::createUuid());
    candidate->setNewAddress(17);
    candidate->setSerialNumber(serialNumber(14, 999));
    devices->insertDeviceCandidate(candidate);
    system->setDeviceHolder(devices);
    return system;
}

} // namespace OXTTest
