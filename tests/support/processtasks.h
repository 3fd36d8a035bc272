#pragma once

// What a process holds, as /proc shows it: its threads by name and its open
// descriptors.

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

} // namespace OXTTest
