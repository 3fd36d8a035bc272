#pragma once

#include <functional>

#include <QList>
#include <QMap>
#include <QString>

namespace OXTGui {

// What the event texts need of the shown channels: a channel's label ("<3>"
// for a channel the day does not describe) and its unit (empty then), and
// the id of the channel at a model 14 event's position (the position itself
// when not set).
struct SArchiveChannelLabels
{
    std::function<QString(quint16)> label;
    std::function<QString(quint16)> unit;
    std::function<quint16(quint16)> channelAt;
};

// The text of a model 7 event block (code, a, b, c); empty for a code or
// argument that is not worded.
QString model7ArchiveEventText(quint16 code, quint16 a, quint32 b, quint16 c, const SArchiveChannelLabels &channels);

// The text of a model 14 event block. currentCodes are the codes of the last
// parameters block (0 brigade .. 4 well); pendingCode becomes 0 or 1 when the
// text of a brigade or work code change waits for the new code, else -1.
QString model14ArchiveEventText(quint32 code, const QList<quint32> &params, const QMap<int, QString> &currentCodes,
                                const SArchiveChannelLabels &channels, int &pendingCode);

// What the text of a model 14 code change gets once the next parameters
// block shows the new code.
QString archiveCodeChangeCompletion(const QString &newCode);

// A measured value in an event text: six significant digits in the
// program's locale (a comma in Russian), without group separators.
QString archiveEventValueText(double value);

// "R0, R3" for the set bits of a relay mask, "-" for none.
QString relayListText(quint32 mask);
// The eight bits of a byte, bit 0 first.
QString bitStringText(quint8 byte);

} // namespace OXTGui
