#pragma once

#include <QList>
#include <QMap>
#include <QString>

namespace OXTGui {

struct SChannelCurveData;

// The archive tab words the stored events with its own texts (those of the
// device analysers, "KVT80Model7ResponceAnalyzerConstant" and
// "KVT80Model14ResponceAnalyzerConstant"); an event that names a channel the
// shown record has no curve for gives no row. Each returns false when the
// event gives no row.

// A model 7 events block: Event, Tag1 (a channel id where the text names
// one), Tag2, Tag3.
bool archiveTabModel7EventText(quint16 event, quint16 tag1, quint32 tag2, quint16 tag3,
                               const QMap<quint16, SChannelCurveData *> &curves, QString &text);

// A model 14 event block. latestCodes are the codes of the last parameters
// block (0 brigade .. 4 well), empty before the first; pendingCode becomes 0
// or 1 when the row's text waits for the new brigade or work code, else -1.
bool archiveTabModel14EventText(quint32 event, const QList<quint32> &parameters, const QMap<int, QString> &latestCodes,
                                const QMap<quint16, SChannelCurveData *> &curves, QString &text, int &pendingCode);

} // namespace OXTGui
