#pragma once

// The calling thread's processor time, in ms: on a loaded machine the wall
// clock also counts the time other processes had the processor.

#include <ctime>

namespace OXTBench {

inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

} // namespace OXTBench
