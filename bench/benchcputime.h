#pragma once

// The calling thread's processor time, in ms: on a loaded machine the wall
// clock also counts the time other processes had the processor.

#include <QFile>
#include <QList>

#include <ctime>
#include <unistd.h>

namespace OXTBench {

inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Another process's processor time so far (user and system), in ms; -1
// once it is gone.
inline double processCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return -1;
    // The name, in parentheses, may hold blanks: the fields are counted from
    // after it, the state being the third field of the line.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
    return ticks * 1e3 / double(sysconf(_SC_CLK_TCK));
}

} // namespace OXTBench
