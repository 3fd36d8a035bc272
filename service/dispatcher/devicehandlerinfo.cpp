// Code 100: a JSON summary of the KVT-80 devices for clients that read JSON.

#include "devicehandler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QReadLocker>
#include <QtMath>

#include "model/archivestate.h"
#include "dispatcher/accountscopedview.h"
#include "model/archivestateholder.h"
#include "model/channel.h"
#include "model/device.h"
#include "model/devicetypes.h"
#include "model/geoobjectsholder.h"
#include "model/interactionaccountregistry.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "serverreplyfactory.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

// What one listed device needs, all present.
struct SDeviceParts
{
    // Borrowed pointers into the shared storage: nothing here is owned, so they may be used only
    // while the storage's lock is held.
    const COXTDevice *device = nullptr;
    const COXTKVT80DeviceState *state = nullptr;
    const COXTKVT80BaseArchiveState *archive = nullptr;
    const COXTBaseGeoState *geo = nullptr;
    const COXTBaseInterviewInfo *interview = nullptr;
};

// Fills parts and tells whether the device can be described. After true, the object builders below
// may use the pointers and the channel holder without testing them; after false, parts may be half
// filled. The serial number is not checked here but in isListed().
bool gatherParts(const COXTDevice *device, const COXTStuffHolder *stuff, const COXTArchiveStateHolder *states,
                 SDeviceParts &parts)
{
    // The null test on the device comes first because the next operand already reads its
    // subdivision GUID.
    if (!device || !stuff->findSubdivision(device->subDivisionGuid()) || !states)
        return false;
    parts.device = device;
    parts.state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    parts.archive = objectCast<COXTKVT80BaseArchiveState>(states->archiveState(device->archiveStateGuid()));
    parts.geo = device->geoState();
    parts.interview = device->interviewInfo();
    return parts.state && parts.archive && parts.geo && parts.interview && parts.state->channelHolder();
}

bool isListed(const SDeviceParts &parts)
{
    // A brigade code of exactly one space keeps the device off the list.
    if (parts.state->brigadeCode() == QLatin1String(" ") || parts.device->hiden())
        return false;
    const COXTKVT80SerialNumber *serial = parts.state->serialNumber();
    // One nonzero part of the serial number is enough. identityObject() relies on the null test
    // made here.
    return serial && (serial->serial() || serial->release() || serial->number() || serial->model());
}

// The display value is cut to a whole number of its unit first, then scaled
// to bytes: 1.5 MiB is reported as 1048576, as the readers of this summary
// expect.
qint64 archiveBytes(const COXTKVT80BaseArchiveState *archive)
{
    int unit = 0;
    const double value = archive->archiveSize(unit);
    // The unit counts steps of 1024 and is held to 0..3: unit 2 shifts by 20 bits, unit 3 by 30.
    // The shift is done in 64 bits because 4 of unit 3 is already 4294967296, past a 32-bit
    // integer.
    return qint64(value) * (qint64(1) << (10 * qBound(0, unit, 3)));
}

// Places the decimal point: raw 1234 with point 2 gives 1234 * 10^-2 = 12.34.
double scaled(int raw, qint16 point)
{
    return double(raw) * qPow(10.0, -double(point));
}

// An undefined value becomes JSON null, so a reader can tell it from a measured 0.
QJsonValue channelValue(const COXTBaseChannel *channel)
{
    return channel->isDefinedValue() ? QJsonValue(channel->value()) : QJsonValue(QJsonValue::Null);
}

// Two channel classes add limits and a code of their own; a channel of another class gets just the
// name, symbol, measure and value.
QJsonObject channelObject(const COXTBaseChannel *channel)
{
    QJsonObject object;
    if (const auto *model14 = objectCast<COXTKVT80Model14Channel>(channel)) {
        // The low four bits are dropped before scaling: 0x4D25 >> 4 is 0x4D2, or 1234, which point
        // 2 turns into 12.34.
        object.insert(QStringLiteral("LimitHigh"), scaled(model14->limitHigh() >> 4, model14->point()));
        object.insert(QStringLiteral("LimitLow"), scaled(model14->limitLow() >> 4, model14->point()));
        object.insert(QStringLiteral("AlarmHigh"), scaled(model14->alarmHigh() >> 4, model14->point()));
        object.insert(QStringLiteral("AlarmLow"), scaled(model14->alarmLow() >> 4, model14->point()));
        // The low byte is the code, the next one the number: 0x0203 gives Code 3 and Num 2.
        object.insert(QStringLiteral("Code"), int(channel->code() & 0xFF));
        object.insert(QStringLiteral("Num"), int((channel->code() >> 8) & 0xFF));
    } else if (const auto *model7 = objectCast<COXTKVT80Model7Channel>(channel)) {
        // A model 7 has one limit and one alarm, sent under the high keys; the low keys are
        // absent. Its code takes the low 16 bits whole, so Num is fixed at 0.
        object.insert(QStringLiteral("LimitHigh"), scaled(model7->limit(), model7->point()));
        object.insert(QStringLiteral("AlarmHigh"), scaled(model7->alarm(), model7->point()));
        object.insert(QStringLiteral("Code"), int(channel->code() & 0xFFFF));
        object.insert(QStringLiteral("Num"), 0);
    }
    object.insert(QStringLiteral("Name"), channel->name());
    object.insert(QStringLiteral("Symbol"), channel->symbol());
    object.insert(QStringLiteral("Measure"), channel->measure());
    object.insert(QStringLiteral("Value"), channelValue(channel));
    return object;
}

QJsonObject identityObject(const SDeviceParts &parts)
{
    return QJsonObject{
        {QStringLiteral("Serial"), parts.state->serialNumber()->toUpperHex()},
        {QStringLiteral("Version"), parts.state->version()},
        {QStringLiteral("Type"), CSystemSingleton::instance()->deviceTypeName(parts.device->deviceType())},
        {QStringLiteral("OxtGuid"), parts.device->objectGuid().toString()},
    };
}

QJsonObject positionObject(const COXTKVT80DeviceState *state)
{
    return QJsonObject{
        {QStringLiteral("Brigade"), state->brigadeCode()}, {QStringLiteral("Work"), state->workCode()},
        {QStringLiteral("Field"), state->fieldCode()},     {QStringLiteral("Cluster"), state->clusterCode()},
        {QStringLiteral("Well"), state->wellCode()},
    };
}

QJsonObject infoObject(const SDeviceParts &parts)
{
    QJsonObject info{
        {QStringLiteral("Time"), parts.state->deviceTime().toString(QStringLiteral("dd.MM.yyyyThh:mm:ss"))},
        {QStringLiteral("Video"), parts.state->haveVideo()},
        {QStringLiteral("Available"), parts.interview->available()},
        {QStringLiteral("Active"), parts.interview->active()},
        {QStringLiteral("GoodConnect"), parts.interview->goodConnect()},
    };
    // Without GPS the Location key is missing altogether, so a reader must test for it and not
    // expect zeros.
    if (parts.state->haveGps()) {
        const QPointF location = parts.geo->location();
        info.insert(QStringLiteral("Location"),
                    QJsonObject{{QStringLiteral("X"), location.x()}, {QStringLiteral("Y"), location.y()}});
    }
    return info;
}

// A model 14 names its channels in the table read after its first
// interview; until then a channel has no name, and the summary's readers key
// on it. A model 7's name is the dictionary's, or its code, from the start.
bool isNamed(const COXTBaseChannel *channel)
{
    return !channel->name().isEmpty() || !objectCast<COXTKVT80Model14Channel>(channel);
}

QJsonObject deviceObject(const SDeviceParts &parts)
{
    QJsonArray channels;
    // Null entries and unnamed channels are skipped, so a position in this array need not match
    // the position in the holder.
    for (const COXTBaseChannel *channel : parts.state->channelHolder()->channels()) {
        if (channel && isNamed(channel))
            channels.append(channelObject(channel));
    }
    return QJsonObject{
        {QStringLiteral("Device"), identityObject(parts)},
        {QStringLiteral("Position"), positionObject(parts.state)},
        {QStringLiteral("Archive"),
         QJsonObject{{QStringLiteral("Size"), archiveBytes(parts.archive)},
                     {QStringLiteral("Load"), parts.archive->archiveLoad()}}},
        {QStringLiteral("Info"), infoObject(parts)},
        {QStringLiteral("Channels"), channels},
    };
}

} // namespace

// Devices that cannot be described (a video unit, a device without its
// states) are left out; the others are still answered.
void CDeviceHandler::processGetSystemInfo(const QUuid &interactionGuid, const COXTMessage *message)
{
    Q_UNUSED(message)
    QReadLocker locker(CServerSharedDataStorage::lock());
    // The read lock above lasts until the function returns, which keeps the pointers taken from
    // the storage usable through the loop and the send.
    const CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    const COXTSystem *system = data->system();
    const COXTStuffHolder *stuff = system ? system->stuffHolder() : nullptr;
    const COXTDeviceHolder *devices = system ? system->deviceHolder() : nullptr;
    // Without these holders the request gets no reply from here, while a system with no matching
    // devices is answered with an empty array.
    if (!stuff || !devices || !system->geoObjectsHolder())
        return;
    const QUuid scope = CInteractionAccountRegistry::instance()->subdivisionGuid(interactionGuid);
    QJsonArray list;
    for (const COXTDevice *device : devices->devices()) {
        SDeviceParts parts;
        // The order matters: gatherParts() fills what isListed() reads. It also catches a null
        // archive state holder.
        if (!isDeviceInScope(stuff, scope, device) || !gatherParts(device, stuff, data->archiveStateHolder(), parts)
            || !isListed(parts))
            continue;
        list.append(deviceObject(parts));
    }
    sendToOne(createSystemInfoMessage(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))),
              interactionGuid);
}

} // namespace OXTServer
