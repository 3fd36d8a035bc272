#pragma once

#include <QDateTime>
#include <QFont>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include "state/channeltitle.h"

namespace OXTCore {
class COXTBaseChannel;
class COXTChannelHolder;
} // namespace OXTCore

namespace OXTGui {

// The rich texts of the devices tree: the HTML fragments its cells show and
// their tool tips. Every text that comes from the service is escaped; only
// the markup built here is markup. Labels are translated in the context
// "QObject" with the disambiguation "HTMLStringFabric".
namespace HTMLStringFabric {

// What of a cell's HTML is its texts: each run of text as plain text, with
// the HTML that opens its font, and the rest, its shape. Two cells of one
// shape lay out alike but for their runs, and no cell is wider than another
// of its shape whose every run is at least as wide: a column is fitted to
// thousands of such cells by the widths of their runs, and only a cell that
// could be the widest is laid out.
struct SHtmlCellRuns
{
    QString shape;
    QStringList styles;
    QStringList texts;

    bool isEmpty() const { return texts.isEmpty(); }
    bool operator==(const SHtmlCellRuns &other) const
    {
        return shape == other.shape && styles == other.styles && texts == other.texts;
    }
};

// The runs of the cells that tell a device apart, as the builders below
// write them.
SHtmlCellRuns makeArchiveLoadRuns(double size, int unit, double loadPercent, const QFont &font);
SHtmlCellRuns makeDeviceRuns(const QString &typeName, const QString &version, const QString &name,
                             const QString &time, const QFont &font, int iconIndex);
SHtmlCellRuns makeNumberedDeviceRuns(const QString &typeName, const QString &version, const QString &name,
                                     const QString &time, const QFont &font, int iconIndex, const QString &number);

// Cells.
QString makeArchiveLoadHtml(double size, int unit, double loadPercent, const QFont &font);
QString makeBrigadeHtml(const QString &title, const QString &subtitle, const QFont &font, bool active,
                        bool available, bool goodConnect, bool haveGps, bool haveVideo);
QString makeVideoUnitBrigadeHtml(const QString &title, const QString &subtitle, const QFont &font, bool active,
                                 bool available, bool goodConnect);
QString makeDeviceConnectionHtml(bool active, bool available, bool goodConnect);
QString makeGpsHtml(bool haveGps);
QString makeVideoHtml(bool haveVideo);
QString makeDeviceHtml(const QString &typeName, const QString &version, const QString &name, const QString &time,
                       const QFont &font, int iconIndex);
QString makeNumberedDeviceHtml(const QString &typeName, const QString &version, const QString &name,
                               const QString &time, const QFont &font, int iconIndex, const QString &number);
QString makeVideoUnitDeviceHtml(const QString &typeName, const QString &address, const QString &addedTime,
                                const QFont &font);
QString makeSignalingIconHtml(int state);

// The picture of the interview flags: gray (not polled), red (no answer),
// yellow (bad exchange), green.
QString connectionIconPath(bool active, bool available, bool goodConnect);

// Tool tips.
QString makeArchiveLoadToolTip(double size, int unit, double loadPercent);
QString makeBrigadeToolTip(const QString &brigade, const QString &subdivision, bool found);
QString makeWorkToolTip(const QString &work, bool found);
QString makeFieldToolTip(const QString &name, bool found, bool absent);
QString makeClusterToolTip(const QString &name, bool found, bool absent);
QString makeWellToolTip(const QString &name, bool found, bool absent);
QString makeDeviceConnectionToolTip(const QString &stateText);
QString makeGpsToolTip(const QString &text);
QString makeVideoToolTip(const QString &text);
QString makeServerConnectionToolTip(const QString &connectionName);
QString makeDeviceToolTip(const QString &version, const QString &serial, const QString &time,
                          const QDateTime &added);
QString makeNumberedDeviceToolTip(const QString &version, const QString &serial, const QString &time,
                                  const QString &number, const QDateTime &added);
QString makeVideoUnitToolTip(const QString &address, const QStringList &cameras, const QDateTime &added);
QString makeSignalingToolTip(int state, const OXTCore::COXTChannelHolder *holder);
QString makeChannelToolTip(const OXTCore::COXTBaseChannel *channel);
QString makeSignalingExcessHtml(double value, double threshold, int point, int state);

} // namespace HTMLStringFabric

} // namespace OXTGui

Q_DECLARE_METATYPE(OXTGui::HTMLStringFabric::SHtmlCellRuns)
