/*
 * Reads and writes the channel value records one field at a time, so the stream holds no padding
 * and the reading order must match the writing order.
 */
#include "channelvaluestream.h"

namespace OXTCore {

namespace {

template <class T>
bool readField(QDataStream &in, T &field)
{
    // Qt clears the target of a failed read, so the value goes through a local and the field
    // changes only on success.
    T read = 0;
    in >> read;
    if (in.status() != QDataStream::Ok)
        return false;
    field = read;
    return true;
}

} // namespace

QDataStream &operator>>(QDataStream &in, SKVT80Model7ChannelValue &value)
{
    // The && stops at the first failed field, leaving the later ones unread.
    if (readField(in, value.channelId) && readField(in, value.raw))
        readField(in, value.mode);
    return in;
}

QDataStream &operator>>(QDataStream &in, SKVT80Model14ChannelValue &value)
{
    if (readField(in, value.channelId))
        readField(in, value.packed);
    return in;
}

QDataStream &operator<<(QDataStream &out, const SKVT80Model7ChannelValue &value)
{
    return out << value.channelId << value.raw << value.mode;
}

QDataStream &operator<<(QDataStream &out, const SKVT80Model14ChannelValue &value)
{
    return out << value.channelId << value.packed;
}

} // namespace OXTCore
