/*
 * Turns device, brigade and channel data into the HTML of tree cells and tool tips, and into the
 * plain runs used to compare cell widths. Small private helpers write the shared pieces (label
 * lines, font openings, icon tables, the three-line device cell), and the public functions put
 * them together. esc() bounds and escapes a text for HTML, while the Runs functions only bound it,
 * since they carry plain text. Each Runs function mirrors an Html function and has to change with
 * it. The signalling tool tip is built from channel tool tips, which in turn add the threshold
 * lines. Nothing is kept between calls.
 */
#include "devices/htmlstringfabric.h"

#include <QObject>
#include <cfloat>
#include <cmath>

#include "devices/signaling.h"
#include "model/channel.h"
#include "model/corefunctions.h"
#include "model/presentobjects.h"
#include "state/deviceicons.h"
#include "state/shownnumber.h"
#include "widgets/boundedtext.h"

namespace OXTGui {
namespace HTMLStringFabric {

using namespace OXTCore;

namespace {

// Texts from the service, shown bounded.
QString esc(const QString &text)
{
    // Shortened first and escaped second: the other way round, the cut could fall inside an entity
    // and leave half of it on show.
    return elidedText(text).toHtmlEscaped();
}

// "<b>label:</b> value", the value inserted as given.
QString labelLine(const QString &label, const QString &value)
{
    // The two-argument arg() fills both places in one pass, so a %1 inside the label or the value
    // is left as it is.
    return QStringLiteral("<b>%1:</b> %2").arg(label, value);
}

// Starts with its own line break, so callers append it straight to a label line.
QString directoryWarning()
{
    return QStringLiteral("<br/><b><font color=\"red\">%1</font></b>").arg(QObject::tr("Insert code in directories!", "HTMLStringFabric"));
}

// Opens a font element and leaves closing it to the caller. The size is in points: a 9 pt font
// with a delta of -2 gives 7pt. The font must have its size set in points, as pointSize() is -1
// for one sized in pixels.
QString fontStyle(const QFont &font, int sizeDelta, bool bold = false)
{
    return QStringLiteral("<font style=\" font-family: %1;%2 font-size: %3pt;\">")
        .arg(font.family(), bold ? QStringLiteral(" font-weight: bold;") : QString())
        .arg(font.pointSize() + sizeDelta);
}

QString iconTable(const QString &icon)
{
    return QStringLiteral("<table><tr><td valign=\"middle\"><img src=\"%1\" width=\"20\" height=\"20\"/></td></tr></table>")
        .arg(icon);
}

QString sizeText(double size, int unit)
{
    return shownNumber(size, 'f', 2) + QLatin1Char(' ') + sizeUnitName(unit);
}

QString loadText(double loadPercent)
{
    return shownNumber(loadPercent, 'f', 2) + QStringLiteral(" %");
}

// An invalid date gives an empty text, which leaves the label with nothing after it.
QString addedText(const QDateTime &added)
{
    return added.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

// Opens the brigade cell and stops inside the cell of the connection icon, so that the caller can
// add more icon cells to the same row. Must be followed by brigadeTail(), which closes both
// tables. The arg() at the end applies to the last literal only, so a %1 in the title is not
// touched.
QString brigadeHead(const QString &title, const QFont &font, bool active, bool available, bool goodConnect)
{
    return QStringLiteral("<table><tr><td valign=\"middle\"><img src=\":/OXTManager/Images/foreman.png\" width=\"32\" "
                          "height=\"32\"/></td><td><table><tr><td>")
           + fontStyle(font, 2, true) + esc(title)
           + QStringLiteral("</font></td><td valign=\"middle\"><img src=\"%1\" width=\"20\" height=\"20\"/>")
                 .arg(connectionIconPath(active, available, goodConnect));
}

// Ends the row that brigadeHead() left open, puts the subtitle in a second row two points smaller
// than the view's font, and closes the inner and the outer table.
QString brigadeTail(const QString &subtitle, const QFont &font)
{
    return QStringLiteral("</tr><tr><td>") + fontStyle(font, -2) + esc(subtitle)
           + QStringLiteral("</font></td></tr></table></td></tr></table>");
}

QString deviceCell(const QString &image, const QString &first, const QString &second, const QString &third,
                   const QFont &font)
{
    // A template for one line. It is filled separately for each text, so a %1 inside one text
    // cannot be replaced by the next.
    const QString line = QStringLiteral("<tr><td align=\"left\">") + fontStyle(font, -2) + QStringLiteral("%1</td></tr>");
    // The picture's cell keeps the room between the picture and the texts.
    return QStringLiteral("<table cellspacing=\"0\"><tr><td valign=\"middle\" align=\"center\" width=\"%1\">")
               .arg(CDeviceIconsSingleton::instance()->smallIconCellWidth())
           + image
           + QStringLiteral("</td><td><table cellspacing=\"0\">") + line.arg(first) + line.arg(second) + line.arg(third)
           + QStringLiteral("</table></td></td></tr></table>");
}

// The three lines of a device cell as deviceCell() writes them, unescaped.
SHtmlCellRuns deviceCellRuns(const QString &image, const QString &first, const QString &second,
                             const QString &third, const QFont &font)
{
    // The same font as in deviceCell(); if one changes its size, so must the other, or widths are
    // compared for a font that is not drawn.
    const QString style = fontStyle(font, -2);
    // Picture and font make up the shape, so devices with different icons are never compared by
    // their runs alone.
    return {image + QLatin1Char('|') + style, {style, style, style}, {first, second, third}};
}

QString deviceImage(int iconIndex)
{
    // Without a path there is no picture, but deviceCell() still gives the picture's cell its
    // width, so the texts stay aligned with those of other rows.
    const QString path = CDeviceIconsSingleton::instance()->smallIconPath(iconIndex);
    return path.isEmpty() ? QString()
                          : QStringLiteral("<img src=\"%1\" height=\"%2\"/>")
                                .arg(path)
                                .arg(CDeviceIconsSingleton::SmallIconCellHeight);
}

// The leading space and the brackets belong to the part, so an empty version leaves no trace:
// version 1.2 gives " (1.2)".
QString versionPart(const QString &version)
{
    return version.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(esc(version));
}

// The unescaped twin of versionPart(), for runs: an escaped character would be measured as the
// several characters of its entity.
QString plainVersionPart(const QString &version)
{
    return version.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(elidedText(version));
}

QString placeToolTip(const QString &label, const QString &notSpecified, const QString &name, bool found, bool absent)
{
    // absent outranks found: with no place given there is nothing to look up, so the directory
    // warning is not shown either.
    if (absent)
        return notSpecified;
    return labelLine(label, esc(name)) + (found ? QString() : directoryWarning());
}

} // namespace

QString connectionIconPath(bool active, bool available, bool goodConnect)
{
    // The first flag that is false decides, so the later ones matter only when those before them
    // are true: an inactive connection is gray even if goodConnect is true.
    if (!active)
        return QStringLiteral(":/OXTManager/Images/connection_gray.png");
    if (!available)
        return QStringLiteral(":/OXTManager/Images/connection_red.png");
    if (!goodConnect)
        return QStringLiteral(":/OXTManager/Images/connection_yellow.png");
    return QStringLiteral(":/OXTManager/Images/connection_green.png");
}

QString makeArchiveLoadHtml(double size, int unit, double loadPercent, const QFont &font)
{
    QString bar;
    // Ten lamps, lamp i lit from a load of i times 10 percent. A load of 37.5 lights three, since
    // the fourth needs 40; a load under 10 lights none and one above 100 lights all ten.
    for (int i = 1; i <= 10; ++i) {
        const bool lit = loadPercent + DBL_EPSILON >= i * 100.0 / 10;
        bar += QStringLiteral("<td><img src='%1'></td>")
                   .arg(lit ? QStringLiteral(":/OXTManager/Images/greenProgress.png")
                            : QStringLiteral(":/OXTManager/Images/grayProgress.png"));
    }
    return QStringLiteral("<table><tr><td><table><tr>") + bar
           + QStringLiteral("</tr></table></td></tr><tr><td><table width=100%><tr><td align=\"left\">")
           + fontStyle(font, 0) + sizeText(size, unit)
           // The load stays apart from the size however narrow the column.
           + QStringLiteral("</td><td align=\"right\" style=\" padding-left: 8px;\">") + fontStyle(font, 0)
           + loadText(loadPercent) + QStringLiteral("</td></tr></table></td></tr>");
}

// The runs of makeArchiveLoadHtml(): the lamps go into the shape and the size and load into the
// texts, in the order in which the cell shows them.
SHtmlCellRuns makeArchiveLoadRuns(double size, int unit, double loadPercent, const QFont &font)
{
    // One digit per lamp, by the same test as in makeArchiveLoadHtml(): a load of 37.5 gives
    // 1110000000. The lamps count from 1 and the string from 0, hence i - 1 below.
    QString bar(10, QLatin1Char('0'));
    for (int i = 1; i <= 10; ++i) {
        if (loadPercent + DBL_EPSILON >= i * 100.0 / 10)
            bar[i - 1] = QLatin1Char('1');
    }
    const QString style = fontStyle(font, 0);
    return {QStringLiteral("archive|") + bar + QLatin1Char('|') + style, {style, style},
            {sizeText(size, unit), loadText(loadPercent)}};
}

QString makeBrigadeHtml(const QString &title, const QString &subtitle, const QFont &font, bool active,
                        bool available, bool goodConnect, bool haveGps, bool haveVideo)
{
    QString html = brigadeHead(title, font, active, available, goodConnect);
    // Each added icon starts by closing the cell left open before it and leaves its own open, so
    // GPS and video can be present in either combination. An icon whose flag is false is left out
    // here, unlike in makeGpsHtml() and makeVideoHtml(), which show an "off" picture.
    if (haveGps)
        html += QStringLiteral(
            "</td><td valign=\"middle\"><img src=\":/OXTManager/Images/gps_on.png\" width=\"20\" height=\"20\"/>");
    if (haveVideo)
        html += QStringLiteral(
            "</td><td valign=\"middle\"><img src=\":/OXTManager/Images/video.png\" width=\"20\" height=\"20\"/>");
    // Closes whichever icon cell came last: the connection's, the GPS or the video one.
    return html + QStringLiteral("</td>") + brigadeTail(subtitle, font);
}

QString makeVideoUnitBrigadeHtml(const QString &title, const QString &subtitle, const QFont &font, bool active,
                                 bool available, bool goodConnect)
{
    return brigadeHead(title, font, active, available, goodConnect) + brigadeTail(subtitle, font);
}

QString makeDeviceConnectionHtml(bool active, bool available, bool goodConnect)
{
    return iconTable(connectionIconPath(active, available, goodConnect));
}

QString makeGpsHtml(bool haveGps)
{
    return iconTable(haveGps ? QStringLiteral(":/OXTManager/Images/gps_on.png")
                             : QStringLiteral(":/OXTManager/Images/gps.png"));
}

QString makeVideoHtml(bool haveVideo)
{
    return iconTable(haveVideo ? QStringLiteral(":/OXTManager/Images/video.png")
                               : QStringLiteral(":/OXTManager/Images/video_off.png"));
}

QString makeDeviceHtml(const QString &typeName, const QString &version, const QString &name, const QString &time,
                       const QFont &font, int iconIndex)
{
    // First line: type and version; second: name; third: time. makeDeviceRuns() must keep the same
    // order and the same shortening.
    return deviceCell(deviceImage(iconIndex), esc(typeName) + versionPart(version), esc(name), esc(time), font);
}

QString makeNumberedDeviceHtml(const QString &typeName, const QString &version, const QString &name,
                               const QString &time, const QFont &font, int iconIndex, const QString &number)
{
    // The number joins the name on the second line: name Unit with number 7 reads "Unit, #7".
    return deviceCell(deviceImage(iconIndex), esc(typeName) + versionPart(version),
                      esc(name) + QStringLiteral(", #") + number, esc(time), font);
}

SHtmlCellRuns makeDeviceRuns(const QString &typeName, const QString &version, const QString &name,
                             const QString &time, const QFont &font, int iconIndex)
{
    // Shortened just as esc() does for the cell, but not escaped, so that the widths measured are
    // those of the characters drawn.
    return deviceCellRuns(deviceImage(iconIndex), elidedText(typeName) + plainVersionPart(version), elidedText(name),
                          elidedText(time), font);
}

SHtmlCellRuns makeNumberedDeviceRuns(const QString &typeName, const QString &version, const QString &name,
                                     const QString &time, const QFont &font, int iconIndex, const QString &number)
{
    return deviceCellRuns(deviceImage(iconIndex), elidedText(typeName) + plainVersionPart(version),
                          elidedText(name) + QStringLiteral(", #") + number, elidedText(time), font);
}

// Uses the device cell with a fixed picture, the address in the place of the name and the time of
// adding in the place of the device's time. No version is shown.
QString makeVideoUnitDeviceHtml(const QString &typeName, const QString &address, const QString &addedTime,
                                const QFont &font)
{
    return deviceCell(deviceImage(3), esc(typeName), esc(address), esc(addedTime), font);
}

QString makeSignalingIconHtml(int state)
{
    // The sizes are passed as strings because the arg() overload that fills several places in one
    // pass takes strings only.
    return QStringLiteral("<img src='%1' width='%2' height='%3'/>")
        .arg(signalingIconPath(state), QStringLiteral("40"), QStringLiteral("40"));
}

QString makeArchiveLoadToolTip(double size, int unit, double loadPercent)
{
    return labelLine(QObject::tr("Archive size", "HTMLStringFabric"), esc(sizeText(size, unit))) + QStringLiteral("<br/>")
           + labelLine(QObject::tr("Archive load", "HTMLStringFabric"), esc(loadText(loadPercent)));
}

QString makeBrigadeToolTip(const QString &brigade, const QString &subdivision, bool found)
{
    // One warning serves both lines: found tells of the pair and not which of the two is missing.
    return labelLine(QObject::tr("Brigade", "HTMLStringFabric"), esc(brigade)) + QStringLiteral("<br/>") + labelLine(QObject::tr("Subdivision", "HTMLStringFabric"), esc(subdivision))
           + (found ? QString() : directoryWarning());
}

QString makeWorkToolTip(const QString &work, bool found)
{
    return labelLine(QObject::tr("Work", "HTMLStringFabric"), esc(work)) + (found ? QString() : directoryWarning());
}

QString makeFieldToolTip(const QString &name, bool found, bool absent)
{
    return placeToolTip(QObject::tr("Field", "HTMLStringFabric"), QObject::tr("Field is not specify", "HTMLStringFabric"), name, found, absent);
}

QString makeClusterToolTip(const QString &name, bool found, bool absent)
{
    return placeToolTip(QObject::tr("Cluster", "HTMLStringFabric"), QObject::tr("Cluster is not specify", "HTMLStringFabric"), name, found, absent);
}

QString makeWellToolTip(const QString &name, bool found, bool absent)
{
    return placeToolTip(QObject::tr("Well", "HTMLStringFabric"), QObject::tr("Well is not specify", "HTMLStringFabric"), name, found, absent);
}

QString makeDeviceConnectionToolTip(const QString &stateText)
{
    return labelLine(QObject::tr("Device connection", "HTMLStringFabric"), esc(stateText));
}

QString makeGpsToolTip(const QString &text)
{
    return labelLine(QObject::tr("GPS/GLONASS", "HTMLStringFabric"), esc(text));
}

QString makeVideoToolTip(const QString &text)
{
    return labelLine(QObject::tr("Video", "HTMLStringFabric"), esc(text));
}

QString makeServerConnectionToolTip(const QString &connectionName)
{
    return labelLine(QObject::tr("Server connection", "HTMLStringFabric"), esc(connectionName));
}

QString makeDeviceToolTip(const QString &version, const QString &serial, const QString &time, const QDateTime &added)
{
    // The time of adding needs no escaping: addedText() gives only digits, dots, a colon and a
    // space.
    return labelLine(QObject::tr("Version", "HTMLStringFabric"), esc(version)) + QStringLiteral("<br/>") + labelLine(QObject::tr("Time of adding", "HTMLStringFabric"), addedText(added))
           + QStringLiteral("<br/>") + labelLine(QObject::tr("Serial number", "HTMLStringFabric"), esc(serial)) + QStringLiteral("<br/>")
           + labelLine(QObject::tr("Time", "HTMLStringFabric"), esc(time));
}

QString makeNumberedDeviceToolTip(const QString &version, const QString &serial, const QString &time,
                                  const QString &number, const QDateTime &added)
{
    // As makeDeviceToolTip(), with the device number between the serial number and the time.
    return labelLine(QObject::tr("Version", "HTMLStringFabric"), esc(version)) + QStringLiteral("<br/>") + labelLine(QObject::tr("Time of adding", "HTMLStringFabric"), addedText(added))
           + QStringLiteral("<br/>") + labelLine(QObject::tr("Serial number", "HTMLStringFabric"), esc(serial)) + QStringLiteral("<br/>")
           + labelLine(QObject::tr("Device number", "HTMLStringFabric"), number) + QStringLiteral("<br/>") + labelLine(QObject::tr("Time", "HTMLStringFabric"), esc(time));
}

QString makeVideoUnitToolTip(const QString &address, const QStringList &cameras, const QDateTime &added)
{
    QString text = QStringLiteral("<b>ip:</b> %1<br>").arg(esc(address)) + labelLine(QObject::tr("Time of adding", "HTMLStringFabric"), addedText(added))
                   + QStringLiteral("<br/>");
    // Each camera brings its own line break in front, so the list starts below its heading.
    // Without cameras the heading is left out as well.
    if (!cameras.isEmpty()) {
        text += QStringLiteral("<b>%1:</b>").arg(QObject::tr("Camera list", "HTMLStringFabric"));
        for (const QString &camera : cameras)
            text += QStringLiteral("<br>") + esc(camera);
    }
    return text;
}

// Puts a headline for the overall state above the tool tips of the channels that are out of range.
// The state comes from the caller and is not worked out from the channels here.
QString makeSignalingToolTip(int state, const COXTChannelHolder *holder)
{
    // A bold text in the colour of the given state, used for the main headline and for the second
    // one above the limit channels.
    const auto headline = [](const QString &text, int colourState) {
        return QStringLiteral("<b><font color = \"%1\">%2</font></b>").arg(getSignalingColor(colourState).name(), text);
    };
    QString head = QStringLiteral("<b>%1:</b> ").arg(QObject::tr("Signaling", "HTMLStringFabric"));
    if (state == SignalingLimit)
        head += headline(QObject::tr("Exceeding limit values!", "HTMLStringFabric"), SignalingLimit);
    else if (state == SignalingAlarm)
        head += headline(QObject::tr("Exceeding alarm values!", "HTMLStringFabric"), SignalingAlarm);
    else
        head += QObject::tr("OK", "HTMLStringFabric");
    // In the normal state the channels are not looked at, so holder may then be null.
    if (state == SignalingNormal)
        return head + QStringLiteral("<br/>");
    // Without channels the headline has to do.
    if (!holder)
        return head;
    // Gathered apart so that alarms come before limits whatever the order of the channels.
    QString alarmText;
    QString limitText;
    for (const COXTBaseChannel *channel : OXTCore::presentObjects(holder->channels())) {
        // Channels of other kinds are passed over before their state is asked for.
        if (!objectCast<COXTKVT80BaseChannel>(channel))
            continue;
        switch (getChannelSignalingState(channel)) {
        case SignalingAlarm:
            // The break goes in front of each alarm because the text follows the headline
            // directly. The limit texts take one only between entries, as a break already stands
            // before the first.
            alarmText += QStringLiteral("<br/>") + makeChannelToolTip(channel);
            break;
        case SignalingLimit:
            if (!limitText.isEmpty())
                limitText += QStringLiteral("<br/>");
            limitText += makeChannelToolTip(channel);
            break;
        default:
            break;
        }
    }
    // In the alarm state the main headline speaks of alarms only, so the limit channels get their
    // own. In the limit state the main headline already says it. With channel A in alarm and B and
    // C over the limit, the order is: alarm headline, A, limit headline, B, C.
    if (!limitText.isEmpty() && state == SignalingAlarm)
        limitText.prepend(headline(QObject::tr("Exceeding limit values!", "HTMLStringFabric"), SignalingLimit) + QStringLiteral("<br/>"));
    return head + alarmText + QStringLiteral("<br/>") + limitText;
}

// Gives the title and the shown value, then at most one exceeded threshold. A null channel gives
// an empty text. Also supplies the entries of makeSignalingToolTip().
QString makeChannelToolTip(const COXTBaseChannel *channel)
{
    if (!channel)
        return QString();
    const QString title = formatChannelTitle(channel->name(), channel->symbol(), channel->measure());
    QString text = labelLine(QObject::tr("Channel", "HTMLStringFabric"), esc(title)) + QStringLiteral("<br/>")
                   + labelLine(QObject::tr("Value", "HTMLStringFabric"), esc(shownChannelValue(channel)));
    // The thresholds are tested against the stored value, defined or not.
    const double value = channel->value();
    if (const auto *model7 = objectCast<COXTKVT80Model7Channel>(channel)) {
        // Stored thresholds are multiplied by a scale that depends on the channel's point before
        // they are compared with the value; the same scaled number is then shown.
        const int point = model7->point();
        const double k = thresholdScale(point);
        // The alarm is tested first, so a value beyond both thresholds reports the alarm alone.
        // With scaled thresholds of 90 and 80, a value of 95 shows alarm 90 and excess 5, and 85
        // shows limit 80 and excess 5. Reaching a threshold exactly counts, with an excess of 0.
        if (value >= model7->alarm() * k)
            text += makeSignalingExcessHtml(value, model7->alarm() * k, point, SignalingAlarm);
        else if (value >= model7->limit() * k)
            text += makeSignalingExcessHtml(value, model7->limit() * k, point, SignalingLimit);
    } else if (const auto *model14 = objectCast<COXTKVT80Model14Channel>(channel)) {
        const int point = model14->point();
        const double k = thresholdScale(point);
        // Each of the four goes through model14Threshold() before the scaling, so the comparisons
        // below and the shown texts work on the same converted numbers.
        const double alarmHigh = model14Threshold(model14->alarmHigh()) * k;
        const double alarmLow = model14Threshold(model14->alarmLow()) * k;
        const double limitHigh = model14Threshold(model14->limitHigh()) * k;
        const double limitLow = model14Threshold(model14->limitLow()) * k;
        // Both alarms are tested before either limit, so that a milder limit cannot hide an alarm.
        // A value strictly between the two limits and the two alarms adds no line.
        if (value >= alarmHigh)
            text += makeSignalingExcessHtml(value, alarmHigh, point, SignalingAlarm);
        else if (value <= alarmLow)
            text += makeSignalingExcessHtml(value, alarmLow, point, SignalingAlarm);
        else if (value >= limitHigh)
            text += makeSignalingExcessHtml(value, limitHigh, point, SignalingLimit);
        else if (value <= limitLow)
            text += makeSignalingExcessHtml(value, limitLow, point, SignalingLimit);
    }
    return text;
}

// Two lines, the threshold and the excess over it, beginning with a break so that they can be
// appended to the channel's text. A state other than limit or alarm gives an empty text.
QString makeSignalingExcessHtml(double value, double threshold, int point, int state)
{
    QString label;
    if (state == SignalingLimit)
        label = QObject::tr("Limit value", "HTMLStringFabric");
    else if (state == SignalingAlarm)
        label = QObject::tr("Alarm value", "HTMLStringFabric");
    else
        return QString();
    // The excess keeps its sign: a value of 5 against a low threshold of 8 shows -3. Only the
    // excess line takes the colour of the state.
    return QStringLiteral("<br/><b>%1:</b> %2<br/><font color = \"%3\"><b>%4:</b> %5</font>")
        .arg(label, shownChannelNumber(threshold, point), getSignalingColor(state).name(),
             QObject::tr("Excess", "HTMLStringFabric"), shownChannelNumber(value - threshold, point));
}

} // namespace HTMLStringFabric
} // namespace OXTGui
