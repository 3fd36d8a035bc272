// The event search's build over a month of one model 14 device: an answer of
// 31 stored days holding 10 000 events among parameter blocks (one every
// 10 s), ten kinds checked. Prints the milliseconds from the answer to the
// filled results list (decode, wording, sorting and the list's rows, with
// the list shown as in the dialog), best and worst of five runs.
//
//   build/bench/bench_eventsearch
#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTextStream>
#include <QTreeView>

#include "benchmemory.h"
#include "benchoffscreen.h"
#include "archive/archivedatablock.h"
#include "archive/dbarchiveinfo.h"
#include "archive/eventkinds.h"
#include "archive/formeventsearch.h"
#include "archive/kvt80archivedata.h"

using namespace OXTCore;

namespace {

constexpr int kDays = 31;
constexpr int kEvents = 10000;
// Must divide into the day: 10 gives 86400 / 10 = 8640 parameter blocks a day, 267 840 over the 31
// days, so the search passes about 27 of them for each event it lists.
constexpr int kParametersEverySeconds = 10;

COXTKVT80BaseArchiveDataBlock *eventBlock(quint64 index, int seconds, qint32 event, quint32 parameter)
{
    auto *block = new COXTKVT80Model14ArchiveEventDataBlock;
    block->setIndex(index);
    // Seconds must stay within 0 to 86399, as QTime has no valid time beyond one day.
    block->setTime(QTime::fromMSecsSinceStartOfDay(seconds * 1000));
    block->setEvent(event);
    block->setParameters({parameter});
    return block;
}

COXTKVT80BaseArchiveDataBlock *parametersBlock(quint64 index, int seconds)
{
    auto *block = new COXTKVT80Model14ArchiveParametersDataBlock;
    block->setIndex(index);
    block->setTime(QTime::fromMSecsSinceStartOfDay(seconds * 1000));
    block->setCodes({"12", "3", "45", "6", "789"});
    QVector<SKVT80Model14ChannelValue> values;
    for (quint16 channel = 0; channel < 4; ++channel) {
        SKVT80Model14ChannelValue value;
        value.channelId = channel;
        // Changes with the time, so blocks differ from one another; the last second gives 86399 *
        // 16 = 1 382 384, well inside qint32.
        value.packed = qint32(seconds) << 4;
        values.append(value);
    }
    block->setValues(values);
    return block;
}

// Kinds 8, 10, 11 and 14 in turn, on channels 0 to 3: every one is listed.
qint32 eventCode(int n)
{
    static const qint32 kinds[] = {0x08, 0x0A, 0x0B, 0x0E};
    // The kind sits in the low byte, the channel above it, and the pair repeats every 16 events: n
    // = 6 gives kinds[2] = 0x0B and channel 6 / 4 % 4 = 1, so 0x10B.
    return kinds[n % 4] | ((n / 4 % 4) << 8);
}

// Builds each day as objects, then keeps only its encoded data in the answer, which leaves the
// decoding to the timed search. The caller owns the result.
COXTDBKVT80ArchiveChannelsInfo *monthAnswer(const QUuid &device)
{
    auto *info = new COXTDBKVT80ArchiveChannelsInfo;
    info->setDeviceGuid(device);
    const QDate first(2024, 3, 1);
    int made = 0;
    for (int d = 0; d < kDays; ++d) {
        // Shares what is left among the days left, so rounding loses no event: 13 days get 322,
        // the last 18 get 323, together 10 000.
        const int eventsToday = (kEvents - made) / (kDays - d);
        COXTKVT80ArchiveDataDayItem day;
        day.setDate(first.addDays(d));
        for (quint16 channel = 0; channel < 4; ++channel) {
            auto *channelInfo = new COXTKVT80ArchiveDataChannelInfo;
            // The same ids 0 to 3 that the parameter blocks and event codes refer to.
            channelInfo->setId(channel);
            channelInfo->setName(QByteArray("Channel ") + QByteArray::number(channel));
            day.addArchiveDataChannelInfo(channelInfo);
        }
        auto *stream = new COXTKVT80ArchiveDataStream;
        stream->setIndex(1);
        quint64 index = 0;
        // 322 events give a step of 268 s, the last at 321 * 268 = 86028, inside the day. More
        // than 86400 events a day would make the step 0 and place just one.
        const int step = 86400 / qMax(1, eventsToday);
        int next = 0;
        for (int second = 0; second < 86400; ++second) {
            if (second % kParametersEverySeconds == 0)
                stream->addArchiveDataBlock(parametersBlock(++index, second));
            // Comes after the parameters of the same second, so indexes rise with time: at second
            // 0 the parameters take 1, the event 2.
            if (second == next * step && next < eventsToday) {
                stream->addArchiveDataBlock(eventBlock(++index, second, eventCode(made + next), 0x7D1));
                ++next;
            }
        }
        made += next;
        day.addArchiveDataStream(stream);
        auto *item = new COXTDBKVT80ArchiveChannelsDateItem;
        item->setDate(day.date());
        item->setData(day.channelsData(true));
        info->insertDateItem(item);
    }
    return info;
}

} // namespace

int main(int argc, char **argv)
{
    // Before QApplication, which picks its platform plugin when constructed.
    OXTBench::drawOffscreenUnlessAsked();
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QScopedPointer<COXTDBKVT80ArchiveChannelsInfo> answer(monthAnswer(QUuid::createUuid()));
    QList<const OXTGui::SEventKindInfo *> kinds;
    // Kinds 0 to 5 have no event in the answer; eventCode makes just the other four.
    for (int code : {0, 1, 2, 3, 4, 5, 8, 10, 11, 14})
        kinds.append(OXTGui::findEventKind(OXTGui::eventKindTable(), code, -1, -1, -1, 2));
    QStandardItemModel results;
    results.setHorizontalHeaderLabels({"Date", "Time", "Event"});
    QTreeView view;
    view.setModel(&results);
    view.resize(590, 500);
    view.show();
    qint64 best = -1;
    qint64 worst = 0;
    int rows = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        OXTGui::fillEventResults(&results, OXTGui::collectFoundEvents(answer.data(), kinds));
        const qint64 ms = timer.elapsed();
        rows = results.rowCount();
        best = best < 0 ? ms : qMin(best, ms);
        worst = qMax(worst, ms);
        // After the clock is read, so the view's deferred layout and painting stay out of this
        // figure and are done before the next run starts.
        app.processEvents();
    }
    out << "event search, " << kDays << " days, " << rows << " events listed (" << kinds.size()
        << " kinds checked): " << best << " ms best, " << worst << " ms worst (goal: under 500 ms)\n";
    OXTBench::printPeakResident();
    return 0;
}
