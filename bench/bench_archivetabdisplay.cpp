// The archive tab's display build over stored days of one model 14 device,
// with the tab's own decoder, chart grid and events table (no service: the
// answer is handed to the steps its display build runs after the checks):
//  - a week at 1 s, 16 channels: ms from the answer to the first drawn chart
//    (decode, grid of one cell with every channel, one paint of the tab);
//  - a month with a parameters block every 10 s and 10 000 worded events:
//    ms from the answer to the filled events table (the curves' points are
//    still being decoded on their own thread then, as in the tab).
// Best and worst of three runs.
//
//   build/bench/bench_archivetabdisplay [month]
#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTextStream>

#include "benchmemory.h"
#include "benchoffscreen.h"
#include "archive/archivetabdecoder.h"
#include "archive/archivetabwidget.h"
#include "archivedaysbench.h"
#include "charts/channelcurvedata.h"
#include "state/chartdisplaystate.h"

using namespace OXTCore;
using namespace OXTGui;
using namespace OXTBench;

namespace {

SArchiveChannelsRequest request(const QDate &first, int days)
{
    SArchiveChannelsRequest r;
    for (int d = 0; d < days; ++d)
        r.dates.append(first.addDays(d));
    const char *codes[] = {"12", "3", "45", "6", "789"};
    for (int kind = 0; kind < 5; ++kind)
        r.codes.insert(EKVT80CodeType(kind), QString::fromLatin1(codes[kind]));
    return r;
}

qint64 weekToFirstDraw(CArchiveTabWidget &tab, const COXTDBKVT80ArchiveChannelsInfo *info,
                       const COXTFrontDisplayArchiveChartStateHolder *holder, const SArchiveChannelsRequest &r,
                       int &points, qint64 &decodeMs)
{
    QElapsedTimer timer;
    timer.start();
    CArchiveTabDecoder decoder(r, false);
    decoder.run(info);
    decodeMs = timer.elapsed();
    points = 0;
    QList<SChannelCurveData *> curves = decoder.takeCurves();
    for (SChannelCurveData *curve : curves) {
        points += curve->pointCount();
        curve->visible = true;
    }
    tab.chartArea().fillEventsTable(decoder.eventTimes, decoder.eventTexts);
    tab.chartArea().buildChartGrid(holder, r.dates.first(), decoder.dayCount);
    tab.chartArea().fillNewCharts(holder, curves);
    tab.repaint();
    QApplication::processEvents();
    tab.grab();
    return timer.elapsed();
}

qint64 monthToFilledTable(CArchiveTabWidget &tab, const COXTDBKVT80ArchiveChannelsInfo *info,
                          const SArchiveChannelsRequest &r, int &rows, qint64 &decodeMs)
{
    QElapsedTimer timer;
    timer.start();
    CArchiveTabDecoder decoder(r, false);
    // As the tab's display build: the table is filled from the events while
    // the curves' points are still being decoded.
    decoder.runEvents(info);
    decodeMs = timer.elapsed();
    tab.chartArea().fillEventsTable(decoder.eventTimes, decoder.eventTexts);
    QApplication::processEvents();
    rows = tab.chartArea().eventsModel()->rowCount();
    const qint64 filled = timer.elapsed();
    decoder.finishCurves();
    return filled;
}

} // namespace

int main(int argc, char **argv)
{
    OXTBench::drawOffscreenUnlessAsked();
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QDate first(2024, 3, 4);

    CArchiveTabWidget tab;
    tab.resize(1500, 950);
    tab.show();
    QApplication::processEvents();

    // "bench_archivetabdisplay month": the month alone, for perf record.
    const bool monthOnly = app.arguments().contains(QStringLiteral("month"));
    const QByteArray weekDay = benchStoredDay(16, monthOnly ? 3600 : 1, 0);
    QScopedPointer<COXTDBKVT80ArchiveChannelsInfo> week(benchAnswer(first, 7, weekDay));
    QScopedPointer<COXTFrontDisplayArchiveChartStateHolder> holder(COXTFrontDisplayArchiveChartStateHolder::createDefault());
    const SArchiveChannelsRequest weekRequest = request(first, 7);
    int points = 0;
    qint64 decodeMs = 0;
    qint64 bestDecode = -1;
    const SBenchTimes draw = timeRuns(monthOnly ? 0 : 3, [&] {
        const qint64 ms = weekToFirstDraw(tab, week.data(), holder.data(), weekRequest, points, decodeMs);
        bestDecode = bestDecode < 0 ? decodeMs : qMin(bestDecode, decodeMs);
        return ms;
    });
    out << "week at 1 s, 16 channels (" << points << " points, " << weekDay.size() / 1024
        << " KiB a day compressed): first draw " << draw.best << " ms best (decoding " << bestDecode << " ms), "
        << draw.worst << " ms worst\n";

    // Events of kind 10 on channel 1: "Change of the lower limit value ...".
    const QByteArray monthDay = benchStoredDay(16, 10, 10000 / 31 + 1, 0x010A);
    QScopedPointer<COXTDBKVT80ArchiveChannelsInfo> month(benchAnswer(first, 31, monthDay));
    const SArchiveChannelsRequest monthRequest = request(first, 31);
    int rows = 0;
    qint64 monthDecodeMs = 0;
    qint64 bestMonthDecode = -1;
    const SBenchTimes table = timeRuns(monthOnly ? 10 : 3, [&] {
        const qint64 ms = monthToFilledTable(tab, month.data(), monthRequest, rows, monthDecodeMs);
        bestMonthDecode = bestMonthDecode < 0 ? monthDecodeMs : qMin(bestMonthDecode, monthDecodeMs);
        return ms;
    });
    out << "month, a block every 10 s, " << rows << " worded events: filled events table " << table.best
        << " ms best (decoding " << bestMonthDecode << " ms), " << table.worst << " ms worst\n";
    OXTBench::printPeakResident();
    return 0;
}
