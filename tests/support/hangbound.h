#pragma once

// How long a test waits for an event before it calls the wait a hang. Waits
// end as soon as the event comes; the bound holds on a loaded two-core
// machine, where a step that takes milliseconds alone can take seconds.

namespace OXTTest {

constexpr int kHangMs = 60000;

// At least the hang bound, for waits whose callers name a shorter one.
constexpr int hangBound(int ms)
{
    return ms > kHangMs ? ms : kHangMs;
}

} // namespace OXTTest
