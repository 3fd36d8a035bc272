// The archive window's display build over stored days of one model 14
// device, the real decoder, grid and tables, without a service:
//  - a week at 1 s, 16 channels, every channel decoded and drawn: ms from the
//    answer to the first drawn chart (decode, grid, one paint of the window);
//  - a month with a parameters block every 10 s and 10 000 events, channel 0
//    decoded: ms from the answer to the filled events table.
// Best and worst of three runs.
//
//   build/bench/bench_archivedisplay
#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTextStream>

#include "benchmemory.h"
#include "benchoffscreen.h"
#include "archive/archivedisplaydecoder.h"
#include "archivedaysbench.h"
#include "archive/dbarchiveinfo.h"
#include "archive/formarchive.h"
#include "charts/channelcurvedata.h"
#include "state/chartdisplaystate.h"

using namespace OXTCore;
using namespace OXTGui;
using namespace OXTBench;

namespace {

// Puts the window into the state of having asked for these days: the same request is stored as the
// shown one and as the sent one, so both agree on dates and window. It needs days >= 1, since
// dates.first() and dates.last() are taken.
void aim(CFormArchive &window, const QDate &first, int days)
{
    QList<QDate> dates;
    for (int d = 0; d < days; ++d)
        dates.append(first.addDays(d));
    SArchiveChannelsRequest request;
    request.dates = dates;
    // The same text as the first of the five codes benchStoredDay writes into each parameters
    // block.
    request.codes.insert(KVT80CodeBrigade, QStringLiteral("12"));
    request.windowBegin = QDateTime(dates.first(), QTime(0, 0));
    // The last millisecond of the last day, so 7 days from 4 March end at 23:59:59.999 on 10
    // March.
    request.windowEnd = QDateTime(dates.last(), QTime(23, 59, 59, 999));
    request.itemCount = days;
    window.display().shownRequest() = request;
    window.display().sentChannelsRequest().request = request;
    window.display().setShiftWindowShown(true);
}

// Times one run from the decoder's construction until the window has been rendered; points returns
// the x values summed over the curves.
qint64 weekToFirstDraw(CFormArchive &window, COXTDBKVT80ArchiveChannelsInfo *info,
                       COXTFrontDisplayArchiveChartStateHolder *holder, int &points)
{
    QElapsedTimer timer;
    timer.start();
    CArchiveDisplayDecoder decoder(window.display(), window.codes().currentTypeOfInformation(), window.display().markers(), nullptr, nullptr, QDateTime());
    window.display().clearMarkerLists();
    decoder.readChannels(info);
    // The curves exist once readChannels has run; their ids must be in decodedChannels before
    // decodeDates, which is how all channels get selected here.
    for (auto it = decoder.curves.constBegin(); it != decoder.curves.constEnd(); ++it) {
        decoder.decodedChannels.insert(it.key());
        it.value()->visible = true;
    }
    decoder.decodeDates(info);
    // Counted before the grid is built, because curves it takes leave the decoder's map below.
    points = 0;
    for (SChannelCurveData *curve : decoder.curves)
        points += curve->xValues.size();
    const QSet<quint16> taken = window.grid().createChartPanel(false, false, holder, decoder.curves, decoder.decodedChannels);
    // Removing an entry drops only the pointer, not the curve, so the decoder no longer holds what
    // the grid took when it goes out of scope.
    for (quint16 id : taken)
        decoder.curves.remove(id);
    window.repaint();
    QApplication::processEvents();
    // The pixmap is discarded; rendering it puts a full drawing of the window inside the measured
    // time.
    window.grab();
    return timer.elapsed();
}

// Times decoding plus the filling of the events, works, time and analysis tables, with no chart
// built; rows comes from the events model afterwards.
qint64 monthToFilledTable(CFormArchive &window, COXTDBKVT80ArchiveChannelsInfo *info, int &rows)
{
    QElapsedTimer timer;
    timer.start();
    CArchiveDisplayDecoder decoder(window.display(), window.codes().currentTypeOfInformation(), window.display().markers(), nullptr, nullptr, QDateTime());
    window.display().clearMarkerLists();
    decoder.readChannels(info);
    // Set after readChannels and before decodeDates, replacing the set so that it names channel 0
    // alone.
    decoder.decodedChannels = {0};
    decoder.decodeDates(info);
    window.display().fillEventsTable(decoder.eventTimes, decoder.eventTexts);
    window.display().fillWorksTable(decoder.workStarts, decoder.analysis.lastSample.time,
                                    decoder.analysis.intervalBounds);
    window.display().fillTimeTable(decoder.analysis.intervalBounds, decoder.analysis.intervalStartFlags,
                         decoder.analysis.totalDataTime);
    window.display().fillAnalysisTable(decoder.analysis.totalDataTime, decoder.analysis.unproductiveTime);
    QApplication::processEvents();
    rows = window.display().eventsModel()->rowCount();
    return timer.elapsed();
}

} // namespace

int main(int argc, char **argv)
{
    // Comes before QApplication, which picks its platform plugin on construction.
    OXTBench::drawOffscreenUnlessAsked();
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QDate first(2024, 3, 4);

    CFormArchive window;
    window.resize(1500, 950);
    window.show();
    // Handles the events of the first show now, so they don't fall into the first timed run.
    QApplication::processEvents();

    const QByteArray weekDay = benchStoredDay(16, 1, 0);
    QScopedPointer<COXTDBKVT80ArchiveChannelsInfo> week(benchAnswer(first, 7, weekDay));
    QScopedPointer<COXTFrontDisplayArchiveChartStateHolder> holder(COXTFrontDisplayArchiveChartStateHolder::createDefault());
    aim(window, first, 7);
    int points = 0;
    const SBenchTimes draw = timeRuns(3, [&] { return weekToFirstDraw(window, week.data(), holder.data(), points); });
    out << "week at 1 s, 16 channels (" << points << " points, " << weekDay.size() / 1024
        << " KiB a day compressed): first draw " << draw.best << " ms best, " << draw.worst << " ms worst\n";

    // 10000 / 31 + 1 is 323 events a day, 10 013 over the 31 days; with 8640 blocks a day, one
    // follows every 26th block until 323 are written.
    const QByteArray monthDay = benchStoredDay(16, 10, 10000 / 31 + 1);
    QScopedPointer<COXTDBKVT80ArchiveChannelsInfo> month(benchAnswer(first, 31, monthDay));
    // Replaces the week's request before the month is timed; the same window is reused.
    aim(window, first, 31);
    int rows = 0;
    const SBenchTimes table = timeRuns(3, [&] { return monthToFilledTable(window, month.data(), rows); });
    out << "month, a block every 10 s, " << rows << " events: filled events table " << table.best << " ms best, "
        << table.worst << " ms worst\n";
    OXTBench::printPeakResident();
    return 0;
}
