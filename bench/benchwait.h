#pragma once

// A bench's set-up that did not come in time (the devices the service should
// hold, a window that should be shown) stops the bench with what it waited
// for: figures measured without it would mean nothing. The wait throws, and
// runBench, around the bench's main, says so and ends it with 1, after the
// objects on the way (the service process among them) are gone as usual.

#include <cstdio>

namespace OXTBench {

struct SSetUpMissing
{
    const char *what;
};

inline void requireWait(bool waited, const char *what)
{
    if (!waited)
        throw SSetUpMissing{what};
}

template <typename Run>
int runBench(Run run)
{
    try {
        return run();
    } catch (const SSetUpMissing &missing) {
        std::fprintf(stderr, "the bench stops: %s did not come in time\n", missing.what);
        return 1;
    }
}

} // namespace OXTBench
