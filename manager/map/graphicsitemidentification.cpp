// The HTML that the map shows as the tooltip of a device's marker, card and
// line: version, identity, codes, position, archive and channel values.

#include "graphicsitems.h"

#include <QMap>
#include <QObject>
#include <QtMath>

#include "model/archivestate.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/channel.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/geoobjectsholder.h"
#include "model/kvt80serialnumber.h"
#include "model/presentobjects.h"
#include "state/shownnumber.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"

using namespace OXTCore;

namespace OXTGui {

namespace {

// Columns of channel/value pairs grow by one every 30 channels.
constexpr double ChannelsPerColumn = 30.0;
const char TableTag[] = "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" align=\"center\">";
const char DateTimeFormat[] = "dd.MM.yyyy hh:mm";

// Markup characters become entities, so a name such as "R&D" goes into the HTML as "R&amp;D" and
// shows as it was written.
QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

// Neither argument is escaped here, unlike the value in codesRow: the callers pass translated
// labels, numbers, dates, unit names and hex digits. Run free text through esc first.
QString labelledLine(const QString &label, const QString &value)
{
    return QStringLiteral("<br><b>") + label + QStringLiteral(": </b>") + value;
}

QString codesRow(const QString &label, const QString &value)
{
    return QStringLiteral("<tr><td><b>") + label + QStringLiteral("</b></td><td>") + esc(value)
        + QStringLiteral("</td></tr>");
}

// The pointers are used without a test, so the caller must have checked them, as
// identificationText does. Brigade and work names are looked up in the subdivision; field, cluster
// and well names come from the geo objects.
QString codesTable(const COXTKVT80DeviceState *state, const COXTSubdivision *subdivision,
                   const COXTGeoObjectsHolder *geoObjects)
{
    bool brigadeFound = false;
    QUuid brigadeSubdivision;
    QUuid brigadeGuid;
    const QString brigade =
        subdivision->brigadeNameByCode(state->brigadeCode(), brigadeFound, brigadeSubdivision, brigadeGuid);
    bool workFound = false;
    QUuid workGuid;
    // This must follow the brigade lookup: brigadeSubdivision, handed to that call by reference,
    // is an input here. The found flags are not consulted, so whatever name a lookup returns is
    // what the table shows.
    const QString work = subdivision->workNameByCode(state->workCode(), brigadeSubdivision, workFound, workGuid);
    QString field;
    QString cluster;
    QString well;
    geoObjects->geoNamesByCodes(state->fieldCode(), state->clusterCode(), state->wellCode(), field, cluster, well);

    return QLatin1String(TableTag)
        + codesRow(QObject::tr("Subdivision", "GraphicsItemIdentificationInfoBase"), subdivision->name())
        + codesRow(QObject::tr("Brigade", "GraphicsItemIdentificationInfoBase"), brigade)
        + codesRow(QObject::tr("Work", "GraphicsItemIdentificationInfoBase"), work)
        + codesRow(QObject::tr("Field", "GraphicsItemIdentificationInfoBase"), field)
        + codesRow(QObject::tr("Cluster", "GraphicsItemIdentificationInfoBase"), cluster)
        + codesRow(QObject::tr("Well", "GraphicsItemIdentificationInfoBase"), well) + QStringLiteral("</table>");
}

QString cell(const QString &text)
{
    return QStringLiteral("<td>") + text + QStringLiteral("</td>");
}

QString boldCell(const QString &text)
{
    return QStringLiteral("<td><b>") + text + QStringLiteral("</b></td>");
}

// Display name to value text; a later channel of the same name wins.
QMap<QString, QString> channelValues(const COXTChannelHolder *holder)
{
    // QMap keeps its keys sorted, so the table lists the channels by name and not in the holder's
    // order. Names and values stay unescaped here; channelTable escapes them as it writes the
    // cells.
    QMap<QString, QString> values;
    for (const COXTBaseChannel *channel : OXTCore::presentObjects(holder->channels())) {
        if (!channel)
            continue;
        values.insert(channel->displayName(), shownChannelValue(channel));
    }
    return values;
}

QString channelTable(const COXTChannelHolder *holder)
{
    const QString headerPair = boldCell(QObject::tr("Channel", "GraphicsItemIdentificationInfoBase"))
        + boldCell(QObject::tr("Value", "GraphicsItemIdentificationInfoBase"));
    QString text = QLatin1String(TableTag);
    // Without a holder the table consists of one header pair and no values.
    if (!holder)
        return text + QStringLiteral("<tr>") + headerPair + QStringLiteral("</tr></table>");
    // Dividing by a double keeps the fraction for ceil: 30 channels give 1 column, 31 give 2 and
    // 61 give 3. The size also counts null and same-named channels, which channelValues drops or
    // merges, so there may be fewer values than it suggests. No channels give 0 columns, and the
    // loop below then has nothing to place.
    const qint16 columns = qint16(std::ceil(holder->channels().size() / ChannelsPerColumn));
    text += QStringLiteral("<tr>");
    for (int i = 0; i < columns; ++i)
        text += headerPair;
    text += QStringLiteral("</tr>");

    const QMap<QString, QString> values = channelValues(holder);
    // Pairs run from left to right, then down. With 2 columns, 3 values make one full row and a
    // second row with a single pair.
    int inRow = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (inRow == 0)
            text += QStringLiteral("<tr>");
        text += cell(esc(it.key())) + cell(esc(it.value()));
        if (++inRow == columns) {
            text += QStringLiteral("</tr>");
            inRow = 0;
        }
    }
    // Closes a last row that the values did not fill; a full one was already closed in the loop.
    if (inRow != 0)
        text += QStringLiteral("</tr>");
    return text + QStringLiteral("</table>");
}

QString identityLines(const COXTDevice *device, const COXTKVT80DeviceState *state)
{
    QString text;
    // Without a serial number this line and the device number are left out, while both times are
    // still shown. The bytes 0x0a and 0x1f read 0A1F.
    const COXTKVT80SerialNumber *serial = state->serialNumber();
    if (serial)
        text += labelledLine(QObject::tr("Serial number", "GraphicsItemIdentificationInfoBase"),
                             QString::fromLatin1(serial->toByteArray().toHex().toUpper()));
    text += labelledLine(QObject::tr("Time of adding", "GraphicsItemIdentificationInfoBase"),
                         device->addDateTime().toString(QLatin1String(DateTimeFormat)));
    if (serial && device->deviceType() == DeviceTypeKvt80Model14)
        text += labelledLine(QObject::tr("Device number", "GraphicsItemIdentificationInfoBase"),
                             QString::number(serial->number()));
    text += labelledLine(QObject::tr("Time", "GraphicsItemIdentificationInfoBase"),
                         state->deviceTime().toString(QLatin1String(DateTimeFormat)));
    return text;
}

QString positionLine(const COXTBaseGeoState *geoState)
{
    // x is the longitude and y the latitude, so the text takes them in reverse order: (73.5,
    // 61.25) is latitude 61.25 and longitude 73.5.
    const QPointF location = geoState->location();
    const QString latitude = QObject::tr("Latitude", "GraphicsItemIdentificationInfoBase");
    const QString longitude = QObject::tr("Longtitude", "GraphicsItemIdentificationInfoBase");
    return QStringLiteral("<br><b>") + latitude + QStringLiteral(": </b>") + shownNumber(location.y(), 'f', 6)
        + QStringLiteral("°; <b>") + longitude + QStringLiteral(": </b>") + shownNumber(location.x(), 'f', 6)
        + QStringLiteral("°");
}

QString archiveLines(const COXTKVT80BaseArchiveState *archive)
{
    int unit = 0;
    // The call also sets unit, so it must be finished before sizeUnitName(unit) runs. Inside one
    // larger expression that order would not be guaranteed.
    const double size = archive->archiveSize(unit);
    return labelledLine(QObject::tr("Archive size", "GraphicsItemIdentificationInfoBase"),
                        shownNumber(size, 'f', 2) + QLatin1Char(' ') + sizeUnitName(unit))
        + labelledLine(QObject::tr("Archive load", "GraphicsItemIdentificationInfoBase"),
                       shownNumber(archive->archiveLoad(), 'f', 2) + QStringLiteral(" %"));
}

} // namespace

QString CGraphicsItemIdentificationInfoBase::identificationText(const COXTSystem *system, const QUuid &deviceGuid)
{
    if (!system)
        return QString();
    const COXTDevice *device = system->device(deviceGuid);
    const COXTGeoObjectsHolder *geoObjects = system->geoObjectsHolder();
    const COXTStuffHolder *stuff = system->stuffHolder();
    // All lookups are tested before any text is written, so a missing object gives an empty string
    // and not a tooltip that breaks off halfway.
    if (!device || !geoObjects || !stuff)
        return QString();
    const COXTBaseDeviceState *deviceState = device->deviceState();
    const COXTBaseGeoState *geoState = device->geoState();
    const COXTBaseArchiveState *archiveState = device->archiveState();
    const COXTSubdivision *subdivision = stuff->findSubdivision(device->subDivisionGuid());
    if (!deviceState || !geoState || !archiveState || !subdivision)
        return QString();

    // Qt wraps rich text in tooltips by default; white-space:pre keeps each line in one piece.
    QString text = QStringLiteral("<p style = 'white-space:pre'><b>")
        + QObject::tr("Version", "GraphicsItemIdentificationInfoBase") + QStringLiteral(": </b>")
        + esc(deviceState->version());
    // For another kind of device state the identity lines and the codes table are left out, and
    // version, position and channels remain.
    if (const auto *kvt80 = objectCast<COXTKVT80DeviceState>(deviceState))
        text += identityLines(device, kvt80) + codesTable(kvt80, subdivision, geoObjects);
    text += positionLine(geoState);
    if (const auto *archive = objectCast<COXTKVT80BaseArchiveState>(archiveState))
        text += archiveLines(archive);
    return text + channelTable(deviceState->channelHolder());
}

QString CGraphicsItemIdentificationInfoBase::identificationText() const
{
    // The connection is looked up by its GUID on each call and not kept as a pointer, so an item
    // whose connection is no longer found gets an empty text.
    const OXTClient::CClientConnection *connection =
        OXTClient::CClientConnectionHolder::instance()->getConnection(m_connectionGuid);
    if (!connection)
        return QString();
    // The lock lasts as long as this object, so the whole text is built before it is released.
    // Returning a pointer into the system instead of a string would break that.
    const OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
    if (!mirror.storage())
        return QString();
    return identificationText(mirror.storage()->system(), m_deviceGuid);
}

} // namespace OXTGui
