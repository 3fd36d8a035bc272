#pragma once

// The peak resident memory of this process, for the benches to print next to
// their figures.

#include <sys/resource.h>

#include <cstdio>

namespace OXTBench {

// The resident set's high-water mark since the process started, in MB.
inline double peakResidentMb()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return -1;
    return usage.ru_maxrss / 1024.0;  // kB on Linux
}

inline void printPeakResident(const char *what = "this process")
{
    std::printf("peak resident memory (%s): %.1f MB\n", what, peakResidentMb());
    std::fflush(stdout);
}

} // namespace OXTBench
