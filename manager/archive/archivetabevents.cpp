// The archive tab's wording of stored model 7 events. Where its texts are
// those of the archive window the window's formatter words them; the tab
// differs where its rows leave out what the window shows (relay lists,
// channels the record does not describe). Model 14 events are worded by the
// window's formatter alone, so that both views list the same events.
#include "archivetabevents.h"

#include <QCoreApplication>

#include "archive/archivedaydecoding.h"
#include "archive/archiveeventtext.h"
#include "charts/channelcurvedata.h"

namespace OXTGui {

namespace {

// Model 7 events whose Tag1 is a channel.
bool model7NamesChannel(quint16 event)
{
    switch (event) {
    case 8: case 9: case 10: case 12: case 14: case 16: case 18: case 20: case 21: case 22: case 23: case 24:
    case 25: case 27: case 29: case 38: case 90: case 91: case 92: case 93: case 94: case 95: case 96: case 97:
    case 200: case 201: case 206:
        return true;
    default:
        return false;
    }
}

} // namespace

bool archiveTabModel7EventText(quint16 event, quint16 tag1, quint32 tag2, quint16 tag3,
                               const QMap<quint16, SChannelCurveData *> &curves, QString &text)
{
    text.clear();
    if (model7NamesChannel(event) && !curves.value(tag1, nullptr))
        return false;
    switch (event) {
    case 7:
        // A relay the tab does not name still gets its (empty) row.
        text = tag1 == 1 ? QObject::tr("Switching lock relay", "KVT80Model7ResponceAnalyzerConstant")
            : tag1 == 2  ? QObject::tr("Switching inversion relay", "KVT80Model7ResponceAnalyzerConstant")
                         : QString();
        return true;
    case 23:
        text = QObject::tr("Channel %1 changed the calibration table for %2", "KVT80Model7ResponceAnalyzerConstant")
                   .arg(curves.value(tag1)->name, QString::number(quint64(tag2) + 1));
        return true;
    case 24:
        text = QObject::tr("Channel %1 calibrated to %2 table", "KVT80Model7ResponceAnalyzerConstant")
                   .arg(curves.value(tag1)->name, QString::number(quint64(tag2) + 1));
        return true;
    default:
        text = model7ArchiveEventText(event, tag1, tag2, tag3, archiveChannelLabels(curves, false));
        return !text.isEmpty();
    }
}

} // namespace OXTGui
