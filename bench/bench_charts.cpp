// Offscreen replot of a day-long chart: 20 channels of 86 400 samples (one
// day at 1 s), each on its own value axis, drawn as the chart draws them;
// once with continuous lines and once with every sample a gap. Qwt's own
// step curve on the same data is shown for comparison.
// Then the label layout of the chart's marker lines: 100, 500 and 1 000
// lines spread evenly over one day, horizontal and vertical text.
#include "benchmemory.h"
#include "benchoffscreen.h"
#include "benchpairs.h"
#include "charts/channelcurve.h"
#include "charts/channelcurvedata.h"
#include "charts/channelschart.h"
#include "charts/multiaxisplot.h"
#include "charts/plotmarkers.h"

#include <QApplication>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ctime>
#include <cstdio>

using namespace OXTGui;

namespace {

const int kCurves = 20;
const int kSamples = 86400;
const double kDayStart = 1.7e12;

SChannelCurveData *dayOfSamples(int channel, bool allGaps)
{
    auto *data = new SChannelCurveData;
    data->color = QColor::fromHsv(channel * 17 % 360, 220, 200);
    data->xValues.reserve(kSamples);
    data->yValues.reserve(kSamples);
    quint32 seed = 977u * (channel + 1);
    for (int i = 0; i < kSamples; ++i) {
        seed = seed * 1103515245u + 12345u;
        const double y = 50 + 30 * std::sin(i / (600.0 + channel * 40)) + ((seed >> 16) % 1000) / 100.0;
        data->appendPoint(kDayStart + 1000.0 * i, y, allGaps, false);
    }
    return data;
}

void buildPlot(CMultiAxisPlot &plot, bool allGaps, bool qwtCurves)
{
    plot.setCanvasBackground(Qt::white);
    plot.setAxesCount(QwtPlot::yLeft, kCurves);
    plot.setAxisScale(QwtPlot::xBottom, kDayStart, kDayStart + 1000.0 * kSamples);
    for (int k = 0; k < kCurves; ++k) {
        const QwtAxisId axis(QwtPlot::yLeft, k);
        plot.setAxisScale(axis, 0, 100);
        SChannelCurveData *data = dayOfSamples(k, allGaps);
        QwtPlotCurve *curve = nullptr;
        if (qwtCurves) {
            curve = new QwtPlotCurve;
            curve->setStyle(QwtPlotCurve::Steps);
            curve->setCurveAttribute(QwtPlotCurve::Inverted, true);
            curve->setPen(data->color);
            curve->setSamples(data->xValues, data->yValues);
            delete data;
        } else {
            auto *channel = new CChannelCurve(QStringLiteral("channel %1").arg(k));
            channel->setCurveData(data);
            curve = channel;
        }
        curve->attach(&plot);
        plot.setItemAxes(curve, QwtPlot::xBottom, axis);
    }
    plot.resize(1920, 1000);
    plot.show();
    plot.replot();
    QCoreApplication::processEvents();
}

struct Timing
{
    double wallMs;
    double cpuMs;
};

// ms per replot: the axes brought up to date, then the canvas drawn. The
// processor time is shown too: on a busy machine the wall time is not ours.
Timing msPerReplot(CMultiAxisPlot &plot, int rounds)
{
    QImage image(plot.canvas()->size(), QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpuStart = std::clock();
    for (int i = 0; i < rounds; ++i) {
        plot.updateAxes();
        image.fill(Qt::white);
        QPainter painter(&image);
        plot.drawCanvas(&painter);
    }
    const double cpu = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
    return {double(timer.nsecsElapsed()) / 1e6 / rounds, cpu / rounds};
}

// ms per walk over every sample of the plot's chart curves, the least a
// drawing by pixel column must do: each time compared with a column's end,
// each value with the column's lowest and highest.
Timing msPerWalk(CMultiAxisPlot &plot, int rounds)
{
    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpuStart = std::clock();
    double sink = 0;
    for (int r = 0; r < rounds; ++r) {
        for (QwtPlotItem *item : plot.itemList(QwtPlotItem::Rtti_PlotCurve)) {
            const auto *curve = dynamic_cast<CChannelCurve *>(item);
            if (!curve || !curve->curveData())
                continue;
            const double *t = curve->curveData()->xValues.constData();
            const double *v = curve->curveData()->yValues.constData();
            const int n = curve->curveData()->xValues.size();
            const double step = (t[n - 1] - t[0]) / 1920;
            double end = t[0] + step;
            double low = v[0];
            double high = v[0];
            int columns = 0;
            for (int i = 1; i < n; ++i) {
                if (t[i] >= end) {
                    end += step;
                    ++columns;
                    sink += high - low;
                    low = high = v[i];
                }
                low = std::min(low, v[i]);
                high = std::max(high, v[i]);
            }
            sink += columns;
        }
    }
    const double cpu = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
    if (sink == 42)
        std::printf(" ");
    return {double(timer.nsecsElapsed()) / 1e6 / rounds, cpu / rounds};
}

// ms per label layout of count marker lines over one day on a chart of
// 1920 x 1000, with the marker texts horizontal (1) or vertical (2).
Timing msPerLayout(int count, int textOrientation, int rounds)
{
    CChannelsChart chart(0, 2);
    const QDateTime day(QDate(2026, 3, 10), QTime(0, 0));
    chart.setTimeInterval(day, day.addDays(1));
    chart.setOrientationMarkersText(textOrientation);
    QList<QDateTime> times;
    QStringList labels;
    for (int i = 0; i < count; ++i) {
        times.append(day.addMSecs(qint64(86400000.0 * i / count)));
        labels.append(QStringLiteral("Work %1: tripping in hole").arg(i));
    }
    chart.addStraights(times, labels, StraightWork, {});
    chart.resize(1920, 1000);
    chart.show();
    QCoreApplication::processEvents();
    chart.slotChangeVisibleStraightsWork(true);
    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpuStart = std::clock();
    for (int i = 0; i < rounds; ++i)
        chart.updateStraightsVisibility();
    const double cpu = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
    return {double(timer.nsecsElapsed()) / 1e6 / rounds, cpu / rounds};
}

} // namespace

int main(int argc, char **argv)
{
    OXTBench::drawOffscreenUnlessAsked();
    QApplication app(argc, argv);
    struct Case
    {
        const char *name;
        bool allGaps;
        bool qwt;
        int rounds;
    } cases[] = {{"chart curves, continuous", false, false, 10},
                 {"chart curves, every sample a gap", true, false, 10},
                 {"Qwt step curves, continuous (reference)", false, true, 3}};
    // An argument picks one case (0, 1 or 2, 3 the label layout), for a profiler.
    const int only = argc > 1 ? QByteArray(argv[1]).toInt() : -1;
    // The chart reads its settings from a folder of its own, never the user's.
    QTemporaryDir settings;
    qputenv("APPDATA", settings.path().toUtf8());
    QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf"));
    if (only < 0 || only == 3) {
        for (const int count : {100, 500, 1000}) {
            for (const int text : {1, 2}) {
                const Timing t = msPerLayout(count, text, 5);
                std::printf("label layout, %4d lines, %s text %8.1f ms per layout (%.1f ms processor time)\n",
                            count, text == 1 ? "horizontal" : "vertical  ", t.wallMs, t.cpuMs);
            }
        }
        if (only == 3)
            return 0;
    }
    std::printf("%d curves x %d samples, canvas 1920x1000 less %d value axes\n", kCurves, kSamples, kCurves);
    // All cases' plots are built first; their replots then alternate, three
    // times round, so that the continuous chart and Qwt's reference share
    // the machine's spells alike.
    constexpr int kTurns = 3;
    std::unique_ptr<CMultiAxisPlot> plots[3];
    QVector<double> wall[3];
    QVector<double> cpu[3];
    QVector<double> walkWall;
    QVector<double> walkCpu;
    for (int i = 0; i < 3; ++i) {
        if (only >= 0 && i != only)
            continue;
        plots[i] = std::make_unique<CMultiAxisPlot>();
        buildPlot(*plots[i], cases[i].allGaps, cases[i].qwt);
        msPerReplot(*plots[i], 1);
    }
    for (int turn = 0; turn < kTurns; ++turn) {
        for (int i = 0; i < 3; ++i) {
            if (!plots[i])
                continue;
            const Timing t = msPerReplot(*plots[i], cases[i].rounds);
            wall[i].append(t.wallMs);
            cpu[i].append(t.cpuMs);
            if (i == 0) {
                const Timing w = msPerWalk(*plots[0], cases[0].rounds);
                walkWall.append(w.wallMs);
                walkCpu.append(w.cpuMs);
            }
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (!plots[i])
            continue;
        std::printf("%-42s %8.1f ms per replot (%.1f ms processor time), best of %d\n", cases[i].name,
                    *std::min_element(wall[i].cbegin(), wall[i].cend()),
                    *std::min_element(cpu[i].cbegin(), cpu[i].cend()), kTurns);
    }
    if (plots[0]) {
        std::printf("%-42s %8.1f ms per walk (%.1f ms processor time), best of %d\n",
                    "one walk of the samples (reference)", *std::min_element(walkWall.cbegin(), walkWall.cend()),
                    *std::min_element(walkCpu.cbegin(), walkCpu.cend()), kTurns);
    }
    if (plots[0] && plots[1]) {
        QVector<double> floor;
        for (int turn = 0; turn < kTurns; ++turn)
            floor.append(cpu[1].at(turn) + walkCpu.at(turn));
        std::printf("continuous / (every sample a gap + one walk), processor time: %.2f (median of the turns)\n",
                    OXTBench::medianRatio(cpu[0], floor));
    }
    if (plots[0] && plots[2])
        std::printf("chart / Qwt reference, continuous: %.2f (median of the turns)\n",
                    OXTBench::medianRatio(wall[0], wall[2]));
    OXTBench::printPeakResident();
    return 0;
}
