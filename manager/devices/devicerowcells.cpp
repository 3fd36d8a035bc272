/*
 * Builds the cells of a device's table row: text or HTML, tool tip, sort key and, for some cells,
 * text runs. readDeviceRow checks that the device has the parts its row needs, then works out the
 * serial suffix and the channel list before calling the cell builders. Most builders look their
 * content up in an optional per-listing store, keyed by the values that content depends on, and
 * add the sort key to their own copy afterwards. The video unit builders stand apart: they use no
 * store and sort by host. SDeviceCell::applyTo writes a finished cell to its model item.
 */
#include "devices/devicerowcells.h"

#include <QObject>
#include <QStandardItem>

#include <cstring>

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

// Seconds are dropped, and hh without an AM/PM marker counts 24 hours: 5 March 2024, 14:07:59
// shows as 05.03.2024 14:07.
const char DateTimeFormat[] = "dd.MM.yyyy hh:mm";

QString typeName(const COXTDevice *device)
{
    return CSystemSingleton::instance()->deviceTypeName(device->deviceType());
}

QString dateTimeText(const QDateTime &time)
{
    return time.toString(QLatin1String(DateTimeFormat));
}

// Reads one flag through a member pointer. A device without interview information answers false to
// each flag, so interviewStatus reports it as "Not active".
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
    // "007" and "7" both give the number 7. "12a", an empty code and a number too large for int
    // fail the conversion and stay text.
    const int number = code.toInt(&isNumber, 10);
    return isNumber ? QVariant(number) : QVariant(elidedText(code));
}


using DeviceRowCells::CListingCells;

// The kind keeps cells of different columns apart in one hash: a GPS cell and a video cell that
// are both present have empty strings and flags 1 alike, and differ by kind alone. Numbering
// starts at 1, so a default-made key, with kind 0, matches none of them.
enum ESharedCell {
    SharedArchive = 1,
    SharedBrigade,
    SharedConnection,
    SharedField,
    SharedCluster,
    SharedWell,
    SharedWork,
    SharedSignaling,
    SharedGps,
    SharedVideo,
    SharedInterview,
};

quint64 bits(double value)
{
    // memcpy reads the representation without breaking the aliasing rules. Comparing bits also
    // lets a NaN find its own entry again, which comparing doubles would never do.
    quint64 word = 0;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

// The cell made by make, or the one the listing made for the same key. Its
// sort key holds what the row's own is made from (the shown text for most).
template <typename Make>
SDeviceCell sharedCell(CListingCells *shared, const CListingCells::SKey &key, Make make)
{
    // The result is returned by value, so a caller may set its row's sort key without changing the
    // stored cell. make runs, if at all, before this returns, which is why the callers' lambdas
    // can capture locals by reference.
    return shared ? shared->cell(key, make) : make();
}

CListingCells::SKey key(int kind, const QString &first = QString(), const QString &second = QString(), int flags = 0)
{
    // x and y stay 0 here; archiveCell, whose content depends on two doubles, fills them in
    // itself.
    CListingCells::SKey k;
    k.kind = kind;
    k.first = first;
    k.second = second;
    k.flags = flags;
    return k;
}

// A plain-text cell of a name from the service and its tool tip, by the name
// and the flags its tool tip tells. The cell and its sort key keep no more
// of the name than a cell shows: each whole name of megabytes kept its
// copies here (the key is a new text) after the mirror's was replaced.
template <typename ToolTip>
SDeviceCell sharedPlainCell(CListingCells *shared, int kind, const QString &name, int flags, const QString &suffix,
                            ToolTip toolTip)
{
    // The lookup takes the whole name, not the shortened one, so two long names that shorten to
    // the same text still have separate entries and tool tips.
    SDeviceCell cell = sharedCell(shared, key(kind, name, QString(), flags), [&]() {
        return SDeviceCell{elidedText(name), toolTip(), QVariant()};
    });
    // Set after the lookup because the suffix holds this device's serial number. Made inside the
    // lambda, it would give the first device's key to each later row with the same name.
    cell.sortKey = DeviceRowCells::sortKey(cell.text, suffix);
    return cell;
}

int flagBits(std::initializer_list<bool> flags)
{
    // The first flag takes bit 0, the next bit 1, and so on: {true, false, true} gives 1 + 4 = 5.
    // Flags of one kind must be listed in the same order wherever that kind's key is made.
    int word = 0;
    int bit = 1;
    for (bool flag : flags) {
        word |= flag ? bit : 0;
        bit <<= 1;
    }
    return word;
}

} // namespace

void SDeviceCell::applyTo(QStandardItem *item) const
{
    item->setText(text);
    item->setToolTip(toolTip);
    item->setData(sortKey, Qt::UserRole + 2);
    // An item that showed runs before would keep them beside its new text, so a cell without runs
    // clears the role. The role is read first so that an item that never had runs is not written
    // needlessly.
    if (!runs.isEmpty())
        item->setData(QVariant::fromValue(runs), DeviceRowCells::CellRunsRole);
    else if (item->data(DeviceRowCells::CellRunsRole).isValid())
        item->setData(QVariant(), DeviceRowCells::CellRunsRole);
}

namespace DeviceRowCells {

QString serialText(const COXTKVT80DeviceState *state)
{
    // A missing state or serial number gives an empty text, and sortSuffix is then a single blank.
    const COXTKVT80SerialNumber *serial = state ? state->serialNumber() : nullptr;
    return serial ? serial->toUpperHex() : QString();
}

QString sortSuffix(const COXTKVT80DeviceState *state)
{
    return QLatin1Char(' ') + serialText(state);
}

QString interviewStatus(const COXTDevice *device)
{
    // The first failing check decides: an active, available device with a poor connection gives
    // "Bad", while an inactive one gives "Not active" whatever its other flags say. The second
    // argument of tr is a disambiguation that takes part in finding the translation, so changing
    // it can lose the translated text.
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

SDeviceCell connectionCell(const QString &connectionName, const QString &suffix, CListingCells *shared)
{
    // The flags are 0 because the name alone determines this cell's text and tool tip.
    return sharedPlainCell(shared, SharedConnection, connectionName, 0, suffix,
                           [&]() { return Html::makeServerConnectionToolTip(connectionName); });
}

SDeviceCell brigadeCell(const COXTDevice *device, const COXTKVT80DeviceState *state,
                        const COXTSubdivision *subdivision, const COXTStuffHolder *stuff, const QFont &font,
                        CListingCells *shared)
{
    bool found = false;
    QUuid holdingSubdivision;
    QUuid brigadeGuid;
    // One lookup gives the name, whether it was found, and the GUID of the subdivision holding the
    // brigade, which may differ from the device's own. The code is trimmed for the lookup only.
    const QString brigade =
        subdivision->brigadeNameByCode(state->brigadeCode().trimmed(), found, holdingSubdivision, brigadeGuid);
    const COXTSubdivision *holder = stuff->findSubdivision(holdingSubdivision);
    const QString subdivisionName = holder ? holder->name() : QStringLiteral("-");
    const bool active = isActive(device);
    const bool available = isAvailable(device);
    const bool goodConnect = isGoodConnect(device);
    // Each value the lambda uses that can differ between rows must be in the key, or one row would
    // show another's cell; the font is left out because it holds still for a listing. A found
    // brigade on an active, available, well-connected device with GPS but no video gives 1 + 2 + 4
    // + 8 + 16 = 31.
    const int flags = flagBits({found, active, available, goodConnect, state->haveGps(), state->haveVideo()});
    SDeviceCell cell = sharedCell(shared, key(SharedBrigade, brigade, subdivisionName, flags), [&]() {
        return SDeviceCell{Html::makeBrigadeHtml(brigade, subdivisionName, font, active, available, goodConnect,
                                                 state->haveGps(), state->haveVideo()),
                           Html::makeBrigadeToolTip(brigade, subdivisionName, found), QVariant()};
    });
    // Sorts by the code, not by the HTML shown, and without the serial suffix, so devices with the
    // same code have equal keys.
    cell.sortKey = brigadeSortKey(state->brigadeCode());
    return cell;
}

QString workName(const COXTKVT80DeviceState *state, const COXTSubdivision *subdivision, bool &found)
{
    // The brigade is looked up for the GUID of its subdivision, in which the work code is then
    // resolved. brigadeFound is not passed on; the caller's found speaks of the work alone.
    bool brigadeFound = false;
    QUuid holdingSubdivision;
    QUuid brigadeGuid;
    subdivision->brigadeNameByCode(state->brigadeCode().trimmed(), brigadeFound, holdingSubdivision, brigadeGuid);
    QUuid workGuid;
    return subdivision->workNameByCode(state->workCode(), holdingSubdivision, found, workGuid);
}

SDeviceCell workCell(const COXTKVT80DeviceState *state, const COXTSubdivision *subdivision, const QString &suffix,
                     CListingCells *shared)
{
    bool found = false;
    const QString work = workName(state, subdivision, found);
    // found goes into the key as 0 or 1 because the tool tip depends on it as well as on the name.
    return sharedPlainCell(shared, SharedWork, work, found, suffix, [&]() { return Html::makeWorkToolTip(work, found); });
}

void geoCells(const COXTKVT80DeviceState *state, const COXTGeoObjectsHolder *geo, const QString &suffix,
              SDeviceCell cells[3], CListingCells *shared)
{
    QString field;
    QString cluster;
    QString well;
    // The names are resolved from the three codes together, while the found flags below test each
    // code by itself.
    geo->geoNamesByCodes(state->fieldCode(), state->clusterCode(), state->wellCode(), field, cluster, well);
    // An empty code, or one the directory lists as meaning "none", counts as absent. This is kept
    // apart from not being found: a code that is neither known nor listed gives flags 0, a known
    // one sets 1 and an absent one sets 2.
    const auto absent = [](const QString &code, const QStringList &absence) {
        return code.isEmpty() || absence.contains(code);
    };
    const bool fieldFound = geo->findFieldByCode(state->fieldCode()) != nullptr;
    const bool fieldAbsent = absent(state->fieldCode(), geo->codesIndicatingAbsenceOfField());
    cells[0] = sharedPlainCell(shared, SharedField, field, flagBits({fieldFound, fieldAbsent}), suffix,
                               [&]() { return Html::makeFieldToolTip(field, fieldFound, fieldAbsent); });
    const bool clusterFound = geo->findClusterByCode(state->clusterCode()) != nullptr;
    const bool clusterAbsent = absent(state->clusterCode(), geo->codesIndicatingAbsenceOfCluster());
    cells[1] = sharedPlainCell(shared, SharedCluster, cluster, flagBits({clusterFound, clusterAbsent}), suffix,
                               [&]() { return Html::makeClusterToolTip(cluster, clusterFound, clusterAbsent); });
    const bool wellFound = geo->findWellByCode(state->wellCode()) != nullptr;
    const bool wellAbsent = absent(state->wellCode(), geo->codesIndicatingAbsenceOfWell());
    cells[2] = sharedPlainCell(shared, SharedWell, well, flagBits({wellFound, wellAbsent}), suffix,
                               [&]() { return Html::makeWellToolTip(well, wellFound, wellAbsent); });
}

bool archiveCell(const COXTBaseArchiveState *archiveState, const QFont &font, const QString &suffix,
                 SDeviceCell &cell, CListingCells *shared)
{
    // On a failed cast cell is left as the caller had it.
    const auto *archive = objectCast<COXTKVT80BaseArchiveState>(archiveState);
    if (!archive)
        return false;
    int unit = 0;
    const double size = archive->archiveSize(unit);
    const double percent = archive->archiveLoad();
    // The unit goes in the flags and the two numbers go in by their exact bits. Values that differ
    // only in the last bit make two entries even if they print alike, which costs an extra making
    // but never shows a wrong cell.
    CListingCells::SKey k = key(SharedArchive, QString(), QString(), unit);
    k.x = bits(size);
    k.y = bits(percent);
    cell = sharedCell(shared, k, [&]() {
        return SDeviceCell{Html::makeArchiveLoadHtml(size, unit, percent, font),
                           Html::makeArchiveLoadToolTip(size, unit, percent), QVariant(),
                           Html::makeArchiveLoadRuns(size, unit, percent, font)};
    });
    cell.sortKey = sortKey(cell.text, suffix);
    return true;
}

QString SDeviceCellParts::html() const
{
    // html, toolTip and runs choose by the same flag, and html and runs take the same arguments,
    // so a change to what one shows has to be made in the other too.
    return numbered ? Html::makeNumberedDeviceHtml(type, version, name, time, font, iconIndex, number)
                    : Html::makeDeviceHtml(type, version, name, time, font, iconIndex);
}

QString SDeviceCellParts::toolTip() const
{
    return numbered ? Html::makeNumberedDeviceToolTip(version, serial, time, number, added)
                    : Html::makeDeviceToolTip(version, serial, time, added);
}

HTMLStringFabric::SHtmlCellRuns SDeviceCellParts::runs() const
{
    return numbered ? Html::makeNumberedDeviceRuns(type, version, name, time, font, iconIndex, number)
                    : Html::makeDeviceRuns(type, version, name, time, font, iconIndex);
}

SDeviceCell deviceCell(const COXTDevice *device, const COXTKVT80DeviceState *state,
                       const COXTFrontDevice *frontDevice, const QFont &font, SDeviceCellParts *deferred)
{
    SDeviceCellParts parts;
    parts.serial = serialText(state);
    parts.type = typeName(device);
    parts.version = state->version();
    // A device without a name is shown by its serial number.
    parts.name = device->deviceName().isEmpty() ? parts.serial : device->deviceName();
    parts.time = dateTimeText(state->deviceTime());
    parts.added = device->addDateTime();
    // -1 stands for a device without a graphics state; readDeviceRow turns such devices away
    // before coming here.
    parts.iconIndex = frontDevice->graphicsState() ? frontDevice->graphicsState()->iconIndex() : -1;
    parts.font = font;
    if (device->deviceType() == DeviceTypeKvt80Model14) {
        parts.numbered = true;
        // Needs a serial number, which is not checked here; readDeviceRow checks it beforehand.
        parts.number = QString::number(state->serialNumber()->number());
    }
    SDeviceCell cell;
    // Devices group by type, then by serial number. The key is made even for a deferred cell,
    // since sorting cannot wait for drawing, and before parts is moved from below.
    cell.sortKey = sortKey(parts.type, QLatin1Char(' ') + parts.serial);
    if (deferred) {
        parts.deferred = true;
        *deferred = std::move(parts);
    } else {
        cell.text = parts.html();
        cell.toolTip = parts.toolTip();
        cell.runs = parts.runs();
    }
    return cell;
}

SDeviceCell signalingCell(int state, const QString &suffix, CListingCells *shared)
{
    // The signalling state is the whole key, and the cell has no tool tip.
    SDeviceCell cell = sharedCell(shared, key(SharedSignaling, QString(), QString(), state), [&]() {
        return SDeviceCell{Html::makeSignalingIconHtml(state), QString(), QVariant()};
    });
    cell.sortKey = sortKey(cell.text, suffix);
    return cell;
}

// The GPS and video cells: an icon for whether the device has it, sorting by
// the text their tool tip tells.
SDeviceCell haveCell(int kind, bool have, const QString &suffix, CListingCells *shared, QString (*html)(bool),
                     QString (*toolTip)(const QString &))
{
    SDeviceCell cell = sharedCell(shared, key(kind, QString(), QString(), have), [&]() {
        const QString text = haveText(have);
        // The stored cell carries the bare status text as its sort key. When the cell is already
        // known this lambda does not run, so that is where the line below gets the text to which
        // it adds the row's suffix.
        return SDeviceCell{html(have), toolTip(text), text};
    });
    cell.sortKey = sortKey(cell.sortKey.toString(), suffix);
    return cell;
}

SDeviceCell gpsCell(bool haveGps, const QString &suffix, CListingCells *shared)
{
    return haveCell(SharedGps, haveGps, suffix, shared, Html::makeGpsHtml, Html::makeGpsToolTip);
}

SDeviceCell videoCell(bool haveVideo, const QString &suffix, CListingCells *shared)
{
    return haveCell(SharedVideo, haveVideo, suffix, shared, Html::makeVideoHtml, Html::makeVideoToolTip);
}

SDeviceCell interviewCell(const COXTDevice *device, const QString &suffix, CListingCells *shared)
{
    const bool active = isActive(device);
    const bool available = isAvailable(device);
    const bool goodConnect = isGoodConnect(device);
    SDeviceCell cell =
        sharedCell(shared, key(SharedInterview, QString(), QString(), flagBits({active, available, goodConnect})), [&]() {
            const QString status = interviewStatus(device);
            return SDeviceCell{Html::makeDeviceConnectionHtml(active, available, goodConnect),
                               Html::makeDeviceConnectionToolTip(status), status};
        });
    cell.sortKey = sortKey(cell.sortKey.toString(), suffix);
    return cell;
}

QString videoUnitHost(const COXTDevice *device)
{
    // Connection information of another kind gives an empty host.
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
    // QMap iterates by ascending key, so the names come in channel order: channels 3 and 1 are
    // listed as 1, 3.
    const QMap<int, QUuid> byChannel = cameras->camerasByChannel();
    for (const QUuid &guid : byChannel) {
        // A GUID without a camera is skipped, so a position in the list does not tell the channel.
        if (const COXTBaseCameraInfo *camera = cameras->camera(guid))
            names.append(camera->displayName());
    }
    return names;
}

SDeviceCell videoUnitBrigadeCell(const COXTDevice *device, const QFont &font)
{
    const QString host = videoUnitHost(device);
    // The HTML and tool tip get the whole host and only the sort key is shortened. The three video
    // unit cells use this same key, so sorting by any of them orders the units by host.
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
    // Shows the connection status but sorts by host, unlike interviewCell, which sorts by status.
    return {Html::makeDeviceConnectionHtml(isActive(device), isAvailable(device), isGoodConnect(device)),
            Html::makeDeviceConnectionToolTip(interviewStatus(device)), elidedText(videoUnitHost(device))};
}

bool readDeviceRow(const COXTDevice *device, const COXTFrontDevice *frontDevice, const COXTStuffHolder *stuff,
                   const COXTGeoObjectsHolder *geo, const QString &connectionName, const QFont &font,
                   bool showHidden, SDeviceRow &row, CListingCells *shared)
{
    if (!device || !stuff || !geo || !frontDevice)
        return false;
    const COXTSubdivision *subdivision = stuff->findSubdivision(device->subDivisionGuid());
    // The builders below use these parts without checking them again, so a new builder that needs
    // another part should have it checked here.
    if (!subdivision || !device->deviceState() || !device->geoState() || !device->archiveState()
        || !device->interviewInfo() || !frontDevice->graphicsState())
        return false;
    const auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    const COXTChannelHolder *channels = state ? state->channelHolder() : nullptr;
    // The serial number is dereferenced by deviceCell for one device type, and the archive cast is
    // why the result of archiveCell can be ignored further down.
    if (!channels || !state->serialNumber() || !objectCast<COXTKVT80BaseArchiveState>(device->archiveState()))
        return false;
    // A brigade code of exactly one blank hides the device just as its own flag does; an empty
    // code does not. Up to here row has not been touched, so a false result leaves it as it was.
    if (!showHidden && (state->brigadeCode() == QLatin1String(" ") || device->hiden()))
        return false;

    // The row borrows these pointers and does not own them, so they must not be used after the
    // device's state is gone.
    row.state = state;
    row.channels = channels;
    // Comes before the cells because most of their sort keys end in it.
    row.suffix = sortSuffix(state);
    // Also fills row.signaling, which the signalling cell below reads, so this call has to stay
    // ahead of it.
    makeChannelInfoList(channels, row.channelList, &row.signaling);
    row.connection = connectionCell(connectionName, row.suffix, shared);
    row.brigade = brigadeCell(device, state, subdivision, stuff, font, shared);
    geoCells(state, geo, row.suffix, row.geo, shared);
    row.work = workCell(state, subdivision, row.suffix, shared);
    archiveCell(device->archiveState(), font, row.suffix, row.archive, shared);
    // With shared, the device cell gets only its sort key, and deviceParts holds what its text,
    // tool tip and runs are made from later. Without it the cell is complete and deviceParts is
    // not written.
    row.device = deviceCell(device, state, frontDevice, font, shared ? &row.deviceParts : nullptr);
    row.signalingCell = signalingCell(row.signaling, row.suffix, shared);
    row.gps = gpsCell(state->haveGps(), row.suffix, shared);
    row.video = videoCell(state->haveVideo(), row.suffix, shared);
    row.interview = interviewCell(device, row.suffix, shared);
    return true;
}

} // namespace DeviceRowCells

} // namespace OXTGui
