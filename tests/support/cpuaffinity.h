#pragma once

// Narrows the calling thread to a few of its cores for a test, and puts the
// mask back when it goes; threads started meanwhile inherit the narrow one.

#include <sched.h>

namespace OXTTest {

class CNarrowedAffinity
{
public:
    // The first `cores` cores of the thread's mask; ok() is false when the
    // mask holds fewer or the system refuses.
    explicit CNarrowedAffinity(int cores)
    {
        if (sched_getaffinity(0, sizeof(m_original), &m_original) != 0 || CPU_COUNT(&m_original) < cores)
            return;
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        for (int core = 0, taken = 0; core < CPU_SETSIZE && taken < cores; ++core) {
            if (CPU_ISSET(core, &m_original)) {
                CPU_SET(core, &narrowed);
                ++taken;
            }
        }
        m_narrowed = sched_setaffinity(0, sizeof(narrowed), &narrowed) == 0;
    }
    ~CNarrowedAffinity()
    {
        if (m_narrowed)
            sched_setaffinity(0, sizeof(m_original), &m_original);
    }
    CNarrowedAffinity(const CNarrowedAffinity &) = delete;
    CNarrowedAffinity &operator=(const CNarrowedAffinity &) = delete;

    bool ok() const { return m_narrowed; }

private:
    cpu_set_t m_original;
    bool m_narrowed = false;
};

} // namespace OXTTest
