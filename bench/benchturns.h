#pragma once

// How long the GUI thread of a window bench could not answer the operator:
// the longest gap between two ticks of a short timer of its event loop, with
// the processor time the thread spent in it, and the thread's processor time
// from a start until the window shows all of it, in an event loop as the
// program's own (it waits for events between turns). Min / median / max of
// the runs are printed a figure a line.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "benchcputime.h"
#include "benchwait.h"

namespace OXTBench {

inline double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

class CTurnProbe
{
public:
    static constexpr int kProbeMs = 10;

    CTurnProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kProbeMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_longest = 0;
        m_longestCpu = 0;
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuMs();
        m_timer.start();
    }
    void stop()
    {
        tick();
        m_timer.stop();
    }
    double longestMs() const { return m_longest; }
    double longestCpuMs() const { return m_longestCpu; }
    // When the longest turn ended, on CLOCK_MONOTONIC, in seconds.
    double longestEnded() const { return m_longestEnded; }

private:
    void tick()
    {
        const double now = m_clock.nsecsElapsed() / 1e6;
        const double cpu = threadCpuMs();
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_longestCpu = cpu - m_lastCpu;
            m_longestEnded = monotonicSeconds();
        }
        m_last = now;
        m_lastCpu = cpu;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_lastCpu = 0;
    double m_longest = 0;
    double m_longestCpu = 0;
    double m_longestEnded = 0;
};

struct SFigures
{
    double guiMs = 0;
    double wallMs = 0;
    double longestTurnMs = 0;
    double longestTurnCpuMs = 0;
};

// The number after the word name among a bench's arguments, or fallback
// when there is none above 0.
inline int argumentValue(const QStringList &arguments, const char *name, int fallback)
{
    const int at = arguments.indexOf(QLatin1String(name));
    const int value = at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : 0;
    return value > 0 ? value : fallback;
}


// From start() until done() holds and the turns after it settled, at most
// boundMs. OXT_BENCH_MARKS=1 writes to stderr when each stretch began and
// ended on CLOCK_MONOTONIC, for `perf record -k CLOCK_MONOTONIC` and
// `perf report --time begin,end`.
inline SFigures measureUntil(CTurnProbe &probe, const std::function<void()> &start, const std::function<bool()> &done,
                             const char *what, int boundMs = 15 * 60 * 1000)
{
    constexpr int kSettleMs = 300;
    static const bool marks = qEnvironmentVariableIntValue("OXT_BENCH_MARKS") != 0;
    const double begun = monotonicSeconds();
    SFigures figures;
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer check;
    check.setInterval(100);
    bool finished = false;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (finished || wall.elapsed() > boundMs) {
            loop.quit();
        } else if (done()) {
            finished = true;
            figures.wallMs = wall.nsecsElapsed() / 1e6;
            check.setInterval(kSettleMs);
        }
    });
    const double cpuBefore = threadCpuMs();
    probe.start();
    check.start();
    start();
    loop.exec();
    probe.stop();
    figures.guiMs = threadCpuMs() - cpuBefore;
    figures.longestTurnMs = probe.longestMs();
    figures.longestTurnCpuMs = probe.longestCpuMs();
    if (marks) {
        std::fprintf(stderr, "%s: %.6f,%.6f\n", what, begun, monotonicSeconds());
        std::fprintf(stderr, "%s, its longest turn: %.6f,%.6f\n", what,
                     probe.longestEnded() - figures.longestTurnMs / 1000, probe.longestEnded());
    }
    requireWait(finished, what);
    return figures;
}

inline void printSpread(const char *what, QVector<double> values, const char *goal)
{
    std::sort(values.begin(), values.end());
    std::printf("  %-44s %9.1f / %9.1f / %9.1f ms%s\n", what, values.first(), values.at(values.size() / 2),
                values.last(), goal);
}

// One figure a line, min / median / max over the runs.
template <class SRun>
void printScenario(const char *title, const QVector<SRun> &runs, SFigures SRun::*scenario, const char *guiGoal,
                   const char *turnGoal)
{
    auto column = [&](double SFigures::*field) {
        QVector<double> values;
        for (const SRun &run : runs)
            values.append((run.*scenario).*field);
        return values;
    };
    std::printf("%s\n", title);
    printSpread("GUI thread's processor time:", column(&SFigures::guiMs), guiGoal);
    printSpread("longest turn of the event loop:", column(&SFigures::longestTurnMs), turnGoal);
    printSpread("  the GUI thread's processor time in it:", column(&SFigures::longestTurnCpuMs), "");
    printSpread("until the window showed all of it:", column(&SFigures::wallMs), "");
}

} // namespace OXTBench
