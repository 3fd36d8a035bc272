#pragma once

#include <QDateTime>
#include <QFont>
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
