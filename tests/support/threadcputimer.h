#pragma once

// The processor time the calling thread has used since start(): what a
// test of "this is refused at once" measures, since a loaded machine
// stretches the wall time around the work but not the work itself.

#include <QtGlobal>

#include <time.h>

namespace OXTTest {

class CThreadCpuTimer
{
public:
    void start() { m_start = now(); }
    qint64 elapsedMs() const { return (now() - m_start) / 1000000; }
    qint64 elapsedNs() const { return now() - m_start; }

private:
    static qint64 now()
    {
        timespec reading{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &reading);
        return qint64(reading.tv_sec) * 1000000000 + reading.tv_nsec;
    }

    qint64 m_start = now();
};

} // namespace OXTTest
