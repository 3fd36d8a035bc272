// The archive tab's wording of stored events. Where its texts are those of
// the archive window the window's formatter words them; the tab differs
// where its rows leave out what the window shows (relay lists, channels the
// record does not describe, event kinds the tab does not list).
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

// The kinds (low byte) of model 14 events beyond the listed codes that the
// tab words, and which of them name the channel in the bits above.
bool model14KindWorded(quint32 kind, bool &namesChannel)
{
    switch (kind) {
    case 3:
        namesChannel = false;
        return true;
    case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 18:
        namesChannel = true;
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

bool archiveTabModel14EventText(quint32 event, const QList<quint32> &parameters, const QMap<int, QString> &latestCodes,
                                const QMap<quint16, SChannelCurveData *> &curves, QString &text, int &pendingCode)
{
    text.clear();
    pendingCode = -1;
    if (parameters.isEmpty())
        return false;
    const quint32 p0 = parameters.first();
    const SArchiveChannelLabels labels = archiveChannelLabels(curves, false);
    switch (event) {
    case 0: case 2: case 15: case 16: case 100:
        break;
    case 1:
        if (p0 >= 128) {
            text = QObject::tr("Error: ", "KVT80Model14ResponceAnalyzerConstant")
                + QObject::tr("Not working MI", "KVT80Model14ResponceAnalyzerConstant") + QLatin1Char(' ')
                + QString::number(p0 - 128);
            return true;
        }
        if (p0 == 0 || p0 >= 12) {
            text = QObject::tr("Error: ", "KVT80Model14ResponceAnalyzerConstant")
                + QObject::tr("Critical error: ", "KVT80Model14ResponceAnalyzerConstant") + QString::number(p0);
            return true;
        }
        break;
    case 4: {
        const SChannelCurveData *record = p0 <= 0xFFFF ? curves.value(quint16(p0), nullptr) : nullptr;
        if (!record || record->pointCount() == 0)
            return false;
        break;
    }
    case 5:
        text = QObject::tr("Switching state lock relays. Relays in the on state: ",
                           "KVT80Model14ResponceAnalyzerConstant");
        return true;
    case 6:
        text = QObject::tr("Switching inversion relays. Inverted relays: ", "KVT80Model14ResponceAnalyzerConstant");
        return true;
    case 7:
        if (p0 == 19) {
            text = QObject::tr("Change settings: ", "KVT80Model14ResponceAnalyzerConstant")
                + QObject::tr("check locks for 3 sec. Checked relays: ", "KVT80Model14ResponceAnalyzerConstant");
            return true;
        }
        if (p0 > 18)
            return false;
        break;
    default: {
        bool namesChannel = false;
        if (!model14KindWorded(event & 0xFF, namesChannel))
            return false;
        if (namesChannel && !curves.value(quint16(event >> 8), nullptr))
            return false;
        break;
    }
    }
    text = model14ArchiveEventText(event, parameters, latestCodes, labels, pendingCode);
    return !text.isEmpty();
}

} // namespace OXTGui
