#pragma once

#include <QString>

// What the process may still open before it meets its limits. A thread that
// cannot get the descriptor of its event loop ends the whole process, and one
// that cannot be created leaves its work undone: so peers never take the last
// descriptors or tasks. While fewer than a reserve are free, the listeners
// refuse new peers and the service refuses new uploads; the sessions it has
// go on, and so does the service's own work, which the reserve is for.
namespace OXTPlatform {

struct SResourceHeadroom
{
    // The soft limit of open descriptors; 0 when there is none.
    int descriptorLimit = 0;
    int descriptorsOpen = 0;
    int descriptorReserve = 0;
    // What the tasks of the process may still grow by (its cgroup's
    // pids.max, and RLIMIT_NPROC for an account that cannot pass it); -1
    // when nothing bounds them.
    int tasksFree = -1;
    int taskReserve = 0;

    int descriptorsFree() const { return descriptorLimit > 0 ? descriptorLimit - descriptorsOpen : -1; }
    bool isShort() const;
    // For a log line: "12 of 150 descriptors free, 32 kept in reserve".
    QString text() const;
};

// The descriptors kept free under a limit: an eighth of it, at least 32 and
// at most 256.
int descriptorReserveFor(int limit);
constexpr int kTaskReserve = 16;

// Counted now (a walk of the open descriptors).
SResourceHeadroom resourceHeadroom();

// Whether the process is short now; callable from any thread. The count is
// made again at most every 100 ms while plenty are free (each call counts
// as a few descriptors taken meanwhile, so a burst of calls counts again
// sooner), and a shortage holds for 100 ms before it is counted again.
bool resourcesShort();
// The headroom of the last count resourcesShort made.
SResourceHeadroom lastResourceHeadroom();

} // namespace OXTPlatform
