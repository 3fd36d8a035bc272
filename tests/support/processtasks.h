#pragma once

// What a process holds, as /proc shows it: its threads by name and its open
// descriptors; and this process's descriptor limit narrowed for a while.

#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace OXTTest {

// The names of the process's threads (as the system keeps them, 15
// characters at most).
inline QStringList threadNames(qint64 pid)
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            names.append(QString::fromUtf8(comm.readAll()).trimmed());
    }
    return names;
}

// Threads of a QThreadPool: they end on their own once idle for 30 s.
inline int threadsOutsidePools(qint64 pid)
{
    const QStringList names = threadNames(pid);
    return names.size() - names.count(QStringLiteral("Thread (pooled)"));
}

inline int openDescriptors(qint64 pid)
{
    return QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}

// The open descriptors less the one the event loop of each pool thread
// holds for its wake-ups: a pool that had to start another thread for a
// moment keeps it, and its descriptor, until it has been idle for 30 s.
inline int descriptorsOutsidePools(qint64 pid)
{
    return openDescriptors(pid) - int(threadNames(pid).count(QStringLiteral("Thread (pooled)")));
}

// The soft limit of this process's open descriptors for the holder's time.
class CDescriptorLimit
{
public:
    explicit CDescriptorLimit(rlim_t soft)
    {
        m_ok = ::getrlimit(RLIMIT_NOFILE, &m_saved) == 0 && soft <= m_saved.rlim_max;
        if (!m_ok)
            return;
        rlimit narrowed = m_saved;
        narrowed.rlim_cur = soft;
        m_ok = ::setrlimit(RLIMIT_NOFILE, &narrowed) == 0;
    }
    ~CDescriptorLimit()
    {
        if (m_ok)
            ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    CDescriptorLimit(const CDescriptorLimit &) = delete;
    CDescriptorLimit &operator=(const CDescriptorLimit &) = delete;
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
};

} // namespace OXTTest
