// The header above the charts: date, brigade and work on the left, field,
// cluster and well on the right, the print report's heading, and the line
// the service journals for every archive request.
#include "archive/archivewindowgrid.h"

#include <algorithm>

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>

#include "archive/archiverequests.h"
#include "archive/archivewindowcodestree.h"
#include "archive/formarchiveui.h"
#include "clientconnection.h"
#include "model/device.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/stuff.h"

namespace OXTGui {

namespace {

// Width of the chart frame that is set aside before the two header columns share the rest.
constexpr int kHeaderReserve = 300;
// Taken off the right column's share only, before it becomes the field label's minimum width.
constexpr int kRightColumnReserve = 150;
constexpr int kSerialNumberType = 6;

// The first of equal names stays in its place, so the order of the list is kept.
QStringList withoutRepeats(QStringList names)
{
    names.removeDuplicates();
    return names;
}

QString withSubdivision(const QString &text, const OXTCore::COXTSubdivision *subdivision)
{
    return subdivision ? text + QStringLiteral(" [") + subdivision->name() + QLatin1Char(']') : text;
}

} // namespace

// Each name brings its own separator and the last one is cut off: "A" and "B" give "A, B, " and
// then "A, B". An empty list gives an empty text, as chop() has nothing to cut.
QString CArchiveWindowGrid::joinNames(QStringList names)
{
    QString joined;
    for (const QString &name : qAsConst(names))
        joined += name + QStringLiteral(", ");
    joined.chop(2);
    return joined;
}

// Joins neighbouring days into ranges: days 1, 2, 3 and 5 of a month come out as "1 - 3, 5", each
// written as a full date. The list must be in ascending order, since each date is compared only
// with the one before it; a repeated date is one day apart from nothing and is written again.
QString CArchiveWindowGrid::formatDateList(QList<QDate> dates)
{
    const QString format = QStringLiteral("dd.MM.yyyy");
    if (dates.isEmpty())
        return QString();
    QString text = dates.first().toString(format);
    int runLength = 1;
    for (int i = 1; i < dates.size(); ++i) {
        const QDate &previous = dates.at(i - 1);
        const QDate &date = dates.at(i);
        if (previous.daysTo(date) == 1) {
            ++runLength;
            // A run that lasts to the end of the list is closed here, because no later gap would
            // write its last day.
            if (i == dates.size() - 1)
                text += QStringLiteral(" - ") + date.toString(format);
            continue;
        }
        // The gap ends a run: its first day is already in the text, so only its last day is added.
        // A run of one day needs no range.
        if (runLength > 1)
            text += QStringLiteral(" - ") + previous.toString(format);
        text += QStringLiteral(", ") + date.toString(format);
        runLength = 1;
    }
    return text;
}

// Gives hours, minutes and seconds, dropping the fraction: 3725500 ms is 1 hour, 2 minutes and 5
// seconds, so "01:02:05". Hours are not turned into days, and from 100 on they take more than two
// digits. Zero and negative durations both show as zero.
QString CArchiveWindowGrid::durationText(qint64 milliseconds)
{
    if (milliseconds <= 0)
        return QStringLiteral("00:00:00");
    const qint64 hours = milliseconds / 3600000;
    const qint64 minutes = (milliseconds - hours * 3600000) / 60000;
    const qint64 seconds = (milliseconds - (milliseconds / 60000) * 60000) / 1000;
    const auto two = [](qint64 number) { return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')); };
    return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds);
}

// Fills the labels first, then sends the log line and sets the report heading from the same texts.
// Brigades and works are listed in full, while of the fields, clusters and wells only the first is
// shown.
void CArchiveWindowGrid::buildChartHeader(OXTCore::COXTSubdivision *deviceSubdivision, OXTCore::TMapKVT80CodeTypeString codes,
                                    QStringList brigades, QStringList fields, QStringList clusters, QStringList wells,
                                    OXTCore::COXTDevice *device, OXTClient::CClientConnection *connection)
{
    using namespace OXTCore;
    QString brigadeName;
    COXTSubdivision *brigadeSubdivision = nullptr;
    if (deviceSubdivision) {
        bool found = false;
        QUuid subdivisionGuid;
        QUuid brigadeGuid;
        // Besides the name, the call fills in the guid of the subdivision the brigade belongs to,
        // which the next step looks up.
        brigadeName = deviceSubdivision->brigadeNameByCode(codes.value(KVT80CodeBrigade), found, subdivisionGuid,
                                                           brigadeGuid);
        // The brigade may belong to the device's own subdivision or to another one found from
        // there. When none is found the pointer is null and withSubdivision() leaves the texts
        // without a suffix.
        brigadeSubdivision = subdivisionGuid == deviceSubdivision->objectGuid()
                                 ? deviceSubdivision
                                 : deviceSubdivision->findSubdivision(subdivisionGuid);
    } else {
        // Without a subdivision there is nowhere to look the name up, so the code itself stands in
        // angle brackets, 17 as "<17>".
        brigadeName = QLatin1Char('<') + codes.value(KVT80CodeBrigade) + QLatin1Char('>');
    }

    const QStringList brigadeList = withoutRepeats(brigades);
    QString brigadeText = joinNames(brigadeList);
    const QString workText = joinNames(withoutRepeats(m_owner.windowMarkers().workNames));
    // value(0) gives an empty text for an empty list, where first() would not be allowed.
    const QString fieldText = fields.value(0);
    const QString clusterText = clusters.value(0);
    const QString wellText = wells.value(0);
    const int type = m_owner.typeOfInformation();

    QString serialText;
    if (type == kSerialNumberType) {
        // The brackets make the subdivision's suffix count for the whole list, as in "(A, B) [S]".
        if (brigadeSubdivision && brigadeList.size() > 1)
            brigadeText = QLatin1Char('(') + brigadeText + QLatin1Char(')');
        serialText = CArchiveWindowCodesTree::deviceSerialText(device);
    }

    const SArchiveChannelsRequest &request = m_owner.shownChannelsRequest();
    const QString dateFormat = QStringLiteral("dd.MM.yyyy");
    QString dateText;
    // Outside the shift window the first date is enough. A shift window that begins at 01:00 or
    // later and has two dates is named by the first of them alone; one that begins in the first
    // hour of the day, or has another number of dates, shows the whole list.
    if (!m_owner.shiftWindowShown())
        dateText = request.dates.value(0).toString(dateFormat);
    else if (request.windowBegin.time().hour() >= 1 && request.dates.size() == 2)
        dateText = request.dates.first().toString(dateFormat);
    else
        dateText = formatDateList(request.dates);

    m_ui->labelDate->setText(dateText);
    m_ui->labelBrigade->setText(withSubdivision(brigadeText, brigadeSubdivision));
    m_ui->labelWork->setText(workText);
    m_ui->labelField->setText(fieldText);
    m_ui->labelCluster->setText(clusterText);
    m_ui->labelWell->setText(wellText);
    adjustHeaderWidths();

    // The log line names the single brigade found by its code, whereas the label shows the joined
    // list of brigades.
    const QString brigadeFull = withSubdivision(brigadeName, brigadeSubdivision);
    const QString serialFull = withSubdivision(serialText, brigadeSubdivision);
    sendArchiveRequestLog(type, brigadeFull, serialFull, brigadeName, workText, fieldText, clusterText, wellText,
                          dateText, connection);

    // The printed pages name the brigades the screen's header names.
    m_owner.setReportHeading(dateText, m_ui->labelBrigade->text(), fieldText, clusterText, wellText);
}

// Puts the request into two texts: the object is what the type of information groups by, and the
// extra text holds the details around it. A type not handled leaves both empty, and the message is
// sent all the same.
void CArchiveWindowGrid::sendArchiveRequestLog(int type, const QString &brigadeFull, const QString &serialFull,
                                         const QString &brigadeName, const QString &workText, const QString &fieldText,
                                         const QString &clusterText, const QString &wellText, const QString &dateText,
                                         OXTClient::CClientConnection *connection)
{
    const QString slash = QStringLiteral("/");
    QString objectText;
    QString extraText;
    // In the shift window only the brigade types 0 and 1 and the serial number type name an
    // object; the extra text stays empty for every type.
    if (m_owner.shiftWindowShown()) {
        if (type == 0 || type == 1)
            objectText = brigadeFull;
        else if (type == kSerialNumberType)
            objectText = serialFull;
    } else {
        switch (type) {
        case 0:
            objectText = brigadeFull;
            extraText = workText;
            break;
        case 1:
            objectText = brigadeFull;
            extraText = fieldText + slash + clusterText + slash + wellText;
            break;
        case 2:
            objectText = workText;
            extraText = brigadeFull;
            break;
        case 3:
            objectText = fieldText;
            extraText = brigadeFull;
            break;
        case 4:
            // The cluster is written with its field, so cluster 5 of field North reads "5[North]".
            objectText = clusterText + QLatin1Char('[') + fieldText + QLatin1Char(']');
            extraText = brigadeFull;
            break;
        case 5:
            // The well carries field and cluster, so well 12 there reads "12[North/5]".
            objectText = wellText + QLatin1Char('[') + fieldText + slash + clusterText + QLatin1Char(']');
            extraText = brigadeFull;
            break;
        case kSerialNumberType:
            objectText = serialFull;
            extraText = brigadeName + slash + workText + slash + fieldText + slash + clusterText + slash + wellText;
            break;
        default:
            break;
        }
    }
    if (!connection)
        return;
    // The message belongs to this function, which deletes it after sending; the check for a
    // connection comes first so that none is created in vain.
    OXTCore::COXTMessage *message = OXTCore::createArchiveRequestLogMessage(type, objectText, dateText, extraText);
    connection->sendMessage(message);
    delete message;
}

// Shows texts that are ready made. Unlike buildChartHeader() it sends no log line and leaves the
// report heading alone.
void CArchiveWindowGrid::setHeaderTexts(QString date, QString brigade, QString work, QString field, QString cluster,
                                  QString well)
{
    m_ui->labelDate->setText(date);
    m_ui->labelBrigade->setText(brigade);
    m_ui->labelWork->setText(work);
    m_ui->labelField->setText(field);
    m_ui->labelCluster->setText(cluster);
    m_ui->labelWell->setText(well);
    adjustHeaderWidths();
}

// Splits the frame's width between the columns: the left one gets what its longest text needs, but
// at most half. With a frame of 1000 there are 700 to share; a text of 200 gives 200 on the left
// and 350 on the right, while a text of 500 is held to 350 and leaves 200.
void CArchiveWindowGrid::adjustHeaderWidths()
{
    const int available = m_ui->frameChart->frameRect().width() - kHeaderReserve;
    // The room the longest of the left column's texts takes in the labels' font.
    const QFontMetrics metrics(m_ui->labelBrigade->font());
    const int wanted = std::max({metrics.horizontalAdvance(m_ui->labelDate->text().trimmed()),
                                 metrics.horizontalAdvance(m_ui->labelBrigade->text().trimmed()),
                                 metrics.horizontalAdvance(m_ui->labelWork->text().trimmed())});
    const int half = available / 2;
    const int left = wanted < half ? wanted : half;
    // A frame narrower than the reserves gives no room rather than a
    // negative width.
    m_ui->labelBrigade->setMinimumWidth(std::max(0, left));
    m_ui->labelField->setMinimumWidth(std::max(0, available - left - kRightColumnReserve));
}

// Measures again only when the width has changed, so a resize in height alone costs nothing. New
// texts at the same width do not pass through here: buildChartHeader() and setHeaderTexts() call
// adjustHeaderWidths() themselves.
void CArchiveWindowGrid::adjustHeaderWidthsOnResize()
{
    const int width = m_ui->frameChart->frameRect().width();
    if (width == m_lastChartFrameWidth)
        return;
    m_lastChartFrameWidth = width;
    adjustHeaderWidths();
}

} // namespace OXTGui
