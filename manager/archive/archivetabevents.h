#pragma once

#include <QList>
#include <QMap>
#include <QString>

namespace OXTGui {

struct SChannelCurveData;

// The archive tab words the stored events with its own texts (those of the
// device analysers, "KVT80Model7ResponceAnalyzerConstant" and
// "KVT80Model14ResponceAnalyzerConstant"); an event that names a channel the
// shown record has no curve for gives no row. Returns false when the event
// gives no row. Model 14 events take the archive window's wording
// (model14ArchiveEventText), as the window does.

// A model 7 events block: Event, Tag1 (a channel id where the text names
// one), Tag2, Tag3.
bool archiveTabModel7EventText(quint16 event, quint16 tag1, quint32 tag2, quint16 tag3,
                               const QMap<quint16, SChannelCurveData *> &curves, QString &text);

} // namespace OXTGui
