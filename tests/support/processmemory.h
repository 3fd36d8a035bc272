#pragma once

// The resident memory of a process as Linux reports it, for the tests and
// benchmarks that hold a side of a transfer to a bound.

#include <QFile>
#include <QString>

namespace OXTTest {

// A "Name:  value kB" figure of /proc/<pid>/status, in bytes; -1 when it
// cannot be read. "VmRSS:" is the present resident size, "VmHWM:" its peak.
inline qint64 statusBytes(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// Resets the process's peak resident size to its present one, so that the
// peak read later belongs to what came after.
inline void resetPeak(qint64 pid)
{
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A process built with a sanitizer: its allocator holds freed memory back,
// so its resident size says nothing of what it keeps.
inline bool sanitizerBuilt(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = maps.readAll();
    return text.contains("libasan") || text.contains("libtsan");
}

} // namespace OXTTest
