#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QThread;
class QTimer;

namespace OXTPlatform {

// The service's side of systemd's watchdog. A timer in the thread that owns
// the watchdog (the service's main thread) calls the ping, WATCHDOG=1, on
// every tick while the service is healthy: the tick itself shows that the main
// event loop turns, and each watched thread must have run the probe posted to
// its event loop on the tick before. A thread that hangs withholds the pings,
// and systemd restarts the service once its watchdog time has passed.
class CServiceWatchdog : public QObject
{
public:
    using TPing = std::function<void()>;
    using TThreads = std::function<QList<QThread *>()>;

    CServiceWatchdog(int intervalMs, TPing ping, TThreads threads, QObject *parent = nullptr);
    ~CServiceWatchdog() override;

    void start();
    void stop();
    int intervalMs() const;

    // The ping interval systemd asks for (a third of WATCHDOG_USEC for this
    // process), or 0 when the service runs without a watchdog.
    static int intervalFromEnvironment();

private:
    struct SProbe
    {
        QPointer<QThread> thread;
        std::shared_ptr<QAtomicInt> answered;
    };

    void tick();
    bool post(SProbe &probe);

    QTimer *m_timer = nullptr;
    TPing m_ping;
    TThreads m_threads;
    QList<SProbe> m_probes;
};

} // namespace OXTPlatform
