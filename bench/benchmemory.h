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

// A figure of /proc/self/status in kB ("VmRSS: %lf kB"), in MB.
inline double statusMb(const char *format)
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    double kb = -1;
    while (std::fgets(line, sizeof(line), status)) {
        if (std::sscanf(line, format, &kb) == 1)
            break;
    }
    std::fclose(status);
    return kb < 0 ? -1 : kb / 1024.0;
}

// The resident set now, in MB.
inline double residentMb() { return statusMb("VmRSS: %lf kB"); }

// The resident set's high-water mark since the last resetPeakResident, in MB.
inline double peakResidentSinceResetMb() { return statusMb("VmHWM: %lf kB"); }

// The high-water mark starts again from the resident set now.
inline void resetPeakResident()
{
    if (FILE *clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
}

inline void printPeakResident(const char *what = "this process")
{
    std::printf("peak resident memory (%s): %.1f MB\n", what, peakResidentMb());
    std::fflush(stdout);
}

} // namespace OXTBench
