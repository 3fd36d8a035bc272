/*
 * Counts usable cores, preferring the affinity mask to Qt's count.
 */
#include "platform/processors.h"

#include <QThread>

#include <sched.h>

namespace OXTPlatform {

int usableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    // Also reached where the kernel's mask outgrows the fixed-size cpu_set_t.
    return qMax(1, QThread::idealThreadCount());
}

} // namespace OXTPlatform
