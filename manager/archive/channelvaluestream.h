#pragma once

#include <QDataStream>

#include "archive/archivedatablock.h"

// The channel value records in a data stream, field by field in the stream's
// byte order: model 7 channel id, raw value, mode (5 bytes); model 14
// channel id, packed value (6 bytes). A read stops at the first field the
// stream fails on; the fields not read keep their values.
namespace OXTCore {

QDataStream &operator>>(QDataStream &in, SKVT80Model7ChannelValue &value);
QDataStream &operator>>(QDataStream &in, SKVT80Model14ChannelValue &value);
QDataStream &operator<<(QDataStream &out, const SKVT80Model7ChannelValue &value);
QDataStream &operator<<(QDataStream &out, const SKVT80Model14ChannelValue &value);

} // namespace OXTCore
