/*
 * Times a regular tick that decides whether to ping systemd. Each tick asks for the current list
 * of threads, looks up the probe each one got before, and posts a new probe only where the old one
 * was answered. One thread that is late or cannot be probed holds back the ping for that tick, and
 * the next tick judges afresh.
 */
#include "servicewatchdog.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <QTimer>

#ifdef OXT_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

namespace OXTPlatform {

CServiceWatchdog::CServiceWatchdog(int intervalMs, TPing ping, TThreads threads, QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
    , m_ping(std::move(ping))
    , m_threads(std::move(threads))
{
    m_timer->setInterval(intervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] { tick(); });
}

CServiceWatchdog::~CServiceWatchdog() = default;

void CServiceWatchdog::start()
{
    // Forgets answers from an earlier run, so each thread starts as new to the watch.
    m_probes.clear();
    m_timer->start();
}

void CServiceWatchdog::stop()
{
    m_timer->stop();
    m_probes.clear();
}

int CServiceWatchdog::intervalMs() const
{
    return m_timer->interval();
}

int CServiceWatchdog::intervalFromEnvironment()
{
#ifdef OXT_HAVE_SYSTEMD
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0)
        return 0;
    // A third of the limit, from microseconds to milliseconds: 30000000 gives 10000, a ping every
    // 10 s. The bounds keep it from 1 ms, as 0 means no watchdog, to one hour.
    return int(qBound<uint64_t>(1, usec / 3000, 3600 * 1000));
#else
    return 0;
#endif
}

// Posts a probe to the thread's event loop; false when the thread has none.
bool CServiceWatchdog::post(SProbe &probe)
{
    QAbstractEventDispatcher *dispatcher = probe.thread ? QAbstractEventDispatcher::instance(probe.thread) : nullptr;
    if (!dispatcher || !probe.thread->isRunning())
        return false;
    probe.answered->storeRelease(0);
    // The queued call holds its own reference to the flag, so an answer that comes after the probe
    // was dropped still writes to live memory.
    std::shared_ptr<QAtomicInt> answered = probe.answered;
    QMetaObject::invokeMethod(dispatcher, [answered] { answered->storeRelease(1); }, Qt::QueuedConnection);
    return true;
}

void CServiceWatchdog::tick()
{
    const QList<QThread *> threads = m_threads ? m_threads() : QList<QThread *>();
    bool healthy = true;
    QList<SProbe> probes;
    for (QThread *thread : threads) {
        if (!thread)
            continue;
        SProbe probe;
        for (const SProbe &known : qAsConst(m_probes)) {
            if (known.thread == thread)
                probe = known;
        }
        if (!probe.answered) {
            // New to the watch: its first probe is posted now.
            probe.thread = thread;
            probe.answered = std::make_shared<QAtomicInt>(0);
            if (!post(probe))
                healthy = false;
        } else if (probe.answered->loadAcquire() == 0) {
            // Still busy with the probe of the tick before; none is added.
            healthy = false;
        } else if (!post(probe)) {
            healthy = false;
        }
        probes.append(probe);
    }
    // Threads no longer listed lose their probes here.
    m_probes = probes;
    if (healthy && m_ping)
        m_ping();
}

} // namespace OXTPlatform
