#pragma once

// The processors this process may run on.
namespace OXTPlatform {

// The cores of the process's affinity mask (sched_getaffinity), which a
// slice of the machine (taskset, a container's cpuset) narrows; Qt's
// QThread::idealThreadCount counts every online core. At least 1.
int usableProcessorCount();

} // namespace OXTPlatform
