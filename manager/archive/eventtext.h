#pragma once

#include <QMap>
#include <QString>

#include "archive/eventkinds.h"

namespace OXTGui {

// The sentence shown for one stored event: a working copy of its kind's row
// (code and parameters overwritten with the stored event's, see
// CFormEventSearch), worded with the channel names of the event's day.
// Model 7 (device types 1 and 4): code = Event, param1..3 = Tag1..Tag3.
// Model 14 (device type 2): code = the stored 32-bit event code (low byte
// the kind, the bits above a channel or a level), param1..3 = its first
// three parameters, -1 where it has none.
// An event that cannot be worded gives an empty text.
QString formatEventText(const TEventKindTable *table, const SEventKindInfo &event,
                        QMap<quint16, QString> channelNames);

} // namespace OXTGui
