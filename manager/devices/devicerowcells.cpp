#include "devices/devicerowcells.h"

#include <QObject>
#include <QStandardItem>

#include "devices/htmlstringfabric.h"
#include "devices/signaling.h"
#include "model/archivestate.h"
#include "model/camera.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/devicetypes.h"
#include "model/geoobjectsholder.h"
#include "model/kvt80serialnumber.h"
#include "model/states.h"
#include "model/stuff.h"
#include "state/frontsystem.h"
#include "widgets/boundedtext.h"

namespace OXTGui {

using namespace OXTCore;
namespace Html = HTMLStringFabric;

namespace {

const char DateTimeFormat[] = "dd.MM.yyyy hh:mm";

QString typeName(const COXTDevice *device)
{
    return CSystemSingleton::instance()->deviceTypeName(device->deviceType());
}

QString dateTimeText(const QDateTime &time)
{
    return time.toString(QLatin1String(DateTimeFormat));
}

bool interviewFlag(const COXTDevice *device, bool (COXTBaseInterviewInfo::*flag)() const)
{
    const COXTBaseInterviewInfo *interview = device->interviewInfo();
    return interview && (interview->*flag)();
}

bool isActive(const COXTDevice *device) { return interviewFlag(device, &COXTBaseInterviewInfo::active); }
bool isAvailable(const COXTDevice *device) { return interviewFlag(device, &COXTBaseInterviewInfo::available); }
bool isGoodConnect(const COXTDevice *device) { return interviewFlag(device, &COXTBaseInterviewInfo::goodConnect); }

// A code that reads as a base-10 integer sorts as that number, any other as
// text (as much of it as a cell shows).
QVariant brigadeSortKey(const QString &code)
{
    bool isNumber = false;
    const int number = code.toInt(&isNumber, 10);
    return isNumber ? QVariant(number) : QVariant(elidedText(code));
}

// A plain-text cell of a name from the service. The cell and its sort key
// keep no more of it than a cell shows: each whole name of megabytes kept
// its copies here (the key is a new text) after the mirror's was replaced.
SDeviceCell plainCell(const QString &name, const QString &toolTip, const QString &suffix)
{
    const QString shown = elidedText(name);
    return {shown, toolTip, DeviceRowCells::sortKey(shown, suffix)};
}

} // namespace

void SDeviceCell::applyTo(QStandardItem *item) const
{
    item->setText(text);
    item->setToolTip(toolTip);
    item->setData(sortKey, Qt::UserRole + 2);
}

namespace DeviceRowCells {

QString serialText(const COXTKVT80DeviceState *state)
{
    const COXTKVT80SerialNumber *serial = state ? state->serialNumber() : nullptr;
    return serial ? serial->toUpperHex() : QString();
}

QString sortSuffix(const COXTKVT80DeviceState *state)
{
    return QLatin1Char(' ') + serialText(state);
}

QString interviewStatus(const COXTDevice *device)
{
    if (!isActive(device))
        return QObject::tr("Not active", "DeviceConnectionsWidget");
    if (!isAvailable(device))
        return QObject::tr("Not have", "DeviceConnectionsWidget");
    if (!isGoodConnect(device))
        return QObject::tr("Bad", "DeviceConnectionsWidget");
    return QObject::tr("Have", "DeviceConnectionsWidget");
}

QString haveText(bool have)
{
    return have ? QObject::tr("Have", "DeviceConnectionsWidget") : QObject::tr("Not have", "DeviceConnectionsWidget");
}

SDeviceCell connectionCell(const QString &connectionName, const QString &suffix)
{
    return plainCell(connectionName, Html::makeServerConnectionToolTip(connectionName), suffix);
}

SDeviceCell brigadeCell(const COXTDevice *device, const COXTKVT80DeviceState *state,
                        const COXTSubdivision *subdivision, const COXTStuffHolder *stuff, const QFont &font)
{
    bool found = false;
    QUuid holdingSubdivision;
    QUuid brigadeGuid;
    const QString brigade =
        subdivision->brigadeNameByCode(state->brigadeCode().trimmed(), found, holdingSubdivision, brigadeGuid);
    const COXTSubdivision *holder = stuff->findSubdivision(holdingSubdivision);
    const QString subdivisionName = holder ? holder->name() : QStringLiteral("-");
    return {Html::makeBrigadeHtml(brigade, subdivisionName, font, isActive(device), isAvailable(device),
                                  isGoodConnect(device), state->haveGps(), state->haveVideo()),
            Html::makeBrigadeToolTip(brigade, subdivisionName, found), brigadeSortKey(state->brigadeCode())};
}

QString workName(const COXTKVT80DeviceState *state, const COXTSubdivision *subdivision, bool &found)
{
    bool brigadeFound = false;
    QUuid holdingSubdivision;
    QUuid brigadeGuid;
    subdivision->brigadeNameByCode(state->brigadeCode().trimmed(), brigadeFound, holdingSubdivision, brigadeGuid);
    QUuid workGuid;
    return subdivision->workNameByCode(state->workCode(), holdingSubdivision, found, workGuid);
}

SDeviceCell workCell(const COXTKVT80DeviceState *state, const COXTSubdivision *subdivision, const QString &suffix)
{
    bool found = false;
    const QString work = workName(state, subdivision, found);
    return plainCell(work, Html::makeWorkToolTip(work, found), suffix);
}

void geoCells(const COXTKVT80DeviceState *state, const COXTGeoObjectsHolder *geo, const QString &suffix,
              SDeviceCell cells[3])
{
    QString field;
    QString cluster;
    QString well;
    geo->geoNamesByCodes(state->fieldCode(), state->clusterCode(), state->wellCode(), field, cluster, well);
    const auto absent = [](const QString &code, const QStringList &absence) {
        return code.isEmpty() || absence.contains(code);
    };
    cells[0] = plainCell(field,
                         Html::makeFieldToolTip(field, geo->findFieldByCode(state->fieldCode()) != nullptr,
                                                absent(state->fieldCode(), geo->codesIndicatingAbsenceOfField())),
                         suffix);
    cells[1] = plainCell(cluster,
                         Html::makeClusterToolTip(cluster, geo->findClusterByCode(state->clusterCode()) != nullptr,
                                                  absent(state->clusterCode(), geo->codesIndicatingAbsenceOfCluster())),
                         suffix);
    cells[2] = plainCell(well,
                         Html::makeWellToolTip(well, geo->findWellByCode(state->wellCode()) != nullptr,
                                               absent(state->wellCode(), geo->codesIndicatingAbsenceOfWell())),
                         suffix);
}

bool archiveCell(const COXTBaseArchiveState *archiveState, const QFont &font, const QString &suffix,
                 SDeviceCell &cell)
{
    const auto *archive = objectCast<COXTKVT80BaseArchiveState>(archiveState);
    if (!archive)
        return false;
    int unit = 0;
    const double size = archive->archiveSize(unit);
    const double percent = archive->archiveLoad();
    const QString text = Html::makeArchiveLoadHtml(size, unit, percent, font);
    cell = {text, Html::makeArchiveLoadToolTip(size, unit, percent), sortKey(text, suffix)};
    return true;
}

SDeviceCell deviceCell(const COXTDevice *device, const COXTKVT80DeviceState *state,
                       const COXTFrontDevice *frontDevice, const QFont &font)
{
    const QString serial = serialText(state);
    const QString type = typeName(device);
    const QString name = device->deviceName().isEmpty() ? serial : device->deviceName();
    const QString time = dateTimeText(state->deviceTime());
    const int iconIndex = frontDevice->graphicsState() ? frontDevice->graphicsState()->iconIndex() : -1;
    SDeviceCell cell;
    if (device->deviceType() == DeviceTypeKvt80Model14) {
        const QString number = QString::number(state->serialNumber()->number());
        cell.text = Html::makeNumberedDeviceHtml(type, state->version(), name, time, font, iconIndex, number);
        cell.toolTip =
            Html::makeNumberedDeviceToolTip(state->version(), serial, time, number, device->addDateTime());
    } else {
        cell.text = Html::makeDeviceHtml(type, state->version(), name, time, font, iconIndex);
        cell.toolTip = Html::makeDeviceToolTip(state->version(), serial, time, device->addDateTime());
    }
    cell.sortKey = sortKey(type, sortSuffix(state));
    return cell;
}

SDeviceCell signalingCell(int state, const QString &suffix)
{
    const QString text = Html::makeSignalingIconHtml(state);
    return {text, QString(), sortKey(text, suffix)};
}

SDeviceCell gpsCell(bool haveGps, const QString &suffix)
{
    const QString text = haveText(haveGps);
    return {Html::makeGpsHtml(haveGps), Html::makeGpsToolTip(text), sortKey(text, suffix)};
}

SDeviceCell videoCell(bool haveVideo, const QString &suffix)
{
    const QString text = haveText(haveVideo);
    return {Html::makeVideoHtml(haveVideo), Html::makeVideoToolTip(text), sortKey(text, suffix)};
}

SDeviceCell interviewCell(const COXTDevice *device, const QString &suffix)
{
    const QString status = interviewStatus(device);
    return {Html::makeDeviceConnectionHtml(isActive(device), isAvailable(device), isGoodConnect(device)),
            Html::makeDeviceConnectionToolTip(status), sortKey(status, suffix)};
}

QString videoUnitHost(const COXTDevice *device)
{
    const auto *info = objectCast<COXTAuthRequestConnectionInfo>(device->connectionInfo());
    return info ? info->hostAddress() : QString();
}

QStringList videoUnitCameras(const COXTDevice *device)
{
    QStringList names;
    const auto *state = objectCast<COXTBaseVideoregState>(device->deviceState());
    const COXTBaseCameraHolder *cameras = state ? state->cameraHolder() : nullptr;
    if (!cameras)
        return names;
    const QMap<int, QUuid> byChannel = cameras->camerasByChannel();
    for (const QUuid &guid : byChannel) {
        if (const COXTBaseCameraInfo *camera = cameras->camera(guid))
            names.append(camera->displayName());
    }
    return names;
}

SDeviceCell videoUnitBrigadeCell(const COXTDevice *device, const QFont &font)
{
    const QString host = videoUnitHost(device);
    return {Html::makeVideoUnitBrigadeHtml(typeName(device), host, font, isActive(device), isAvailable(device),
                                           isGoodConnect(device)),
            Html::makeVideoUnitToolTip(host, videoUnitCameras(device), device->addDateTime()), elidedText(host)};
}

SDeviceCell videoUnitDeviceCell(const COXTDevice *device, const QFont &font)
{
    const QString host = videoUnitHost(device);
    return {Html::makeVideoUnitDeviceHtml(typeName(device), host, dateTimeText(device->addDateTime()), font),
            Html::makeVideoUnitToolTip(host, videoUnitCameras(device), device->addDateTime()), elidedText(host)};
}

SDeviceCell videoUnitInterviewCell(const COXTDevice *device)
{
    return {Html::makeDeviceConnectionHtml(isActive(device), isAvailable(device), isGoodConnect(device)),
            Html::makeDeviceConnectionToolTip(interviewStatus(device)), elidedText(videoUnitHost(device))};
}

bool readDeviceRow(const COXTDevice *device, const COXTFrontDevice *frontDevice, const COXTStuffHolder *stuff,
                   const COXTGeoObjectsHolder *geo, const QString &connectionName, const QFont &font,
                   bool showHidden, SDeviceRow &row)
{
    if (!device || !stuff || !geo || !frontDevice)
        return false;
    const COXTSubdivision *subdivision = stuff->findSubdivision(device->subDivisionGuid());
    if (!subdivision || !device->deviceState() || !device->geoState() || !device->archiveState()
        || !device->interviewInfo() || !frontDevice->graphicsState())
        return false;
    const auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    const COXTChannelHolder *channels = state ? state->channelHolder() : nullptr;
    if (!channels || !state->serialNumber() || !objectCast<COXTKVT80BaseArchiveState>(device->archiveState()))
        return false;
    if (!showHidden && (state->brigadeCode() == QLatin1String(" ") || device->hiden()))
        return false;

    row.state = state;
    row.channels = channels;
    row.suffix = sortSuffix(state);
    row.signaling = getChannelHolderSignalingState(channels);
    row.connection = connectionCell(connectionName, row.suffix);
    row.brigade = brigadeCell(device, state, subdivision, stuff, font);
    geoCells(state, geo, row.suffix, row.geo);
    row.work = workCell(state, subdivision, row.suffix);
    archiveCell(device->archiveState(), font, row.suffix, row.archive);
    row.device = deviceCell(device, state, frontDevice, font);
    row.signalingCell = signalingCell(row.signaling, row.suffix);
    row.gps = gpsCell(state->haveGps(), row.suffix);
    row.video = videoCell(state->haveVideo(), row.suffix);
    row.interview = interviewCell(device, row.suffix);
    return true;
}

} // namespace DeviceRowCells

} // namespace OXTGui
