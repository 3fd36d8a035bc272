#include "platform/resourcereserve.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>

#include <climits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace OXTPlatform {

namespace {

constexpr qint64 kRecountMs = 100;
// What a call is taken to cost until the next count: a socket and a share
// of a socket thread.
constexpr int kDescriptorsPerCall = 2;

int softLimit(int resource)
{
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return int(qMin<rlim_t>(limit.rlim_cur, INT_MAX));
}

// The entries of /proc/self/fd, less the one that reads them; the limit
// when not even that one could be opened.
int countOpenDescriptors(int limit)
{
    DIR *folder = ::opendir("/proc/self/fd");
    if (!folder)
        return limit;
    int count = 0;
    while (const dirent *entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(folder);
    return qMax(0, count - 1);
}

// The first line of a small file; empty when it cannot be read.
QByteArray firstLine(const char *path)
{
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return QByteArray();
    char buffer[512];
    const ssize_t read = ::read(descriptor, buffer, sizeof(buffer) - 1);
    ::close(descriptor);
    if (read <= 0)
        return QByteArray();
    QByteArray line(buffer, int(read));
    const int end = line.indexOf('\n');
    return end >= 0 ? line.left(end) : line;
}

// The folder of the process's pids controller, found once: the unified
// hierarchy's or the first one's; empty when there is none.
QByteArray pidsFolder()
{
    static const QByteArray folder = [] {
        const int descriptor = ::open("/proc/self/cgroup", O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            return QByteArray();
        QByteArray text;
        char buffer[1024];
        ssize_t read = 0;
        while ((read = ::read(descriptor, buffer, sizeof(buffer))) > 0)
            text.append(buffer, int(read));
        ::close(descriptor);
        QList<QByteArray> candidates;
        for (const QByteArray &line : text.split('\n')) {
            const QList<QByteArray> fields = line.split(':');
            if (fields.size() < 3)
                continue;
            const QByteArray path = fields.mid(2).join(':');
            if (fields.at(0) == "0" && fields.at(1).isEmpty()) {
                candidates.append("/sys/fs/cgroup" + path);
                candidates.append("/sys/fs/cgroup/unified" + path);
            } else if (fields.at(1).split(',').contains("pids")) {
                candidates.append("/sys/fs/cgroup/pids" + path);
            }
        }
        for (const QByteArray &candidate : qAsConst(candidates)) {
            if (::access((candidate + "/pids.max").constData(), R_OK) == 0)
                return candidate;
        }
        return QByteArray();
    }();
    return folder;
}

// The threads of this process, from /proc/self/stat; 0 when unknown.
int ownThreads()
{
    const QByteArray stat = firstLine("/proc/self/stat");
    // The name in parentheses may hold blanks: the fields count from its end.
    const int nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
    // num_threads is field 20; the list begins at field 3.
    return fields.size() > 17 ? fields.at(17).toInt() : 0;
}

int tasksFree()
{
    int free = -1;
    const QByteArray folder = pidsFolder();
    if (!folder.isEmpty()) {
        bool bounded = false;
        const int max = firstLine((folder + "/pids.max").constData()).toInt(&bounded);
        bool known = false;
        const int current = firstLine((folder + "/pids.current").constData()).toInt(&known);
        if (bounded && known)
            free = qMax(0, max - current);
    }
    // An account that may not pass its own limit: its other processes are
    // not counted, this one's threads are.
    const int processes = ::geteuid() != 0 ? softLimit(RLIMIT_NPROC) : 0;
    if (processes > 0) {
        const int threads = ownThreads();
        if (threads > 0)
            free = free < 0 ? qMax(0, processes - threads) : qMin(free, qMax(0, processes - threads));
    }
    return free;
}

struct SLastCount
{
    QMutex mutex;
    QElapsedTimer at;
    SResourceHeadroom headroom;
    int callsSince = 0;
};

SLastCount &lastCount()
{
    static SLastCount last;
    return last;
}

} // namespace

bool SResourceHeadroom::isShort() const
{
    if (descriptorLimit > 0 && descriptorsFree() < descriptorReserve)
        return true;
    return tasksFree >= 0 && tasksFree < taskReserve;
}

QString SResourceHeadroom::text() const
{
    QString descriptors = descriptorLimit > 0 ? QStringLiteral("%1 of %2 descriptors free, %3 kept in reserve")
                                                    .arg(qMax(0, descriptorsFree()))
                                                    .arg(descriptorLimit)
                                                    .arg(descriptorReserve)
                                              : QStringLiteral("%1 descriptors open, no limit").arg(descriptorsOpen);
    if (tasksFree >= 0)
        descriptors += QStringLiteral("; %1 more tasks possible, %2 kept in reserve").arg(tasksFree).arg(taskReserve);
    return descriptors;
}

int descriptorReserveFor(int limit)
{
    return qBound(32, limit / 8, 256);
}

SResourceHeadroom resourceHeadroom()
{
    SResourceHeadroom headroom;
    headroom.descriptorLimit = softLimit(RLIMIT_NOFILE);
    headroom.descriptorReserve = headroom.descriptorLimit > 0 ? descriptorReserveFor(headroom.descriptorLimit) : 0;
    headroom.descriptorsOpen = countOpenDescriptors(headroom.descriptorLimit);
    headroom.tasksFree = tasksFree();
    headroom.taskReserve = kTaskReserve;
    return headroom;
}

bool resourcesShort()
{
    SLastCount &last = lastCount();
    QMutexLocker locker(&last.mutex);
    bool recount = !last.at.isValid() || last.at.elapsed() >= kRecountMs;
    if (!recount && !last.headroom.isShort() && last.headroom.descriptorLimit > 0) {
        // Plenty free at the last count, less what the calls since may have taken.
        const int estimated = last.headroom.descriptorsFree() - kDescriptorsPerCall * (last.callsSince + 1);
        recount = estimated < last.headroom.descriptorReserve;
    }
    if (recount) {
        last.headroom = resourceHeadroom();
        last.at.start();
        last.callsSince = 0;
    } else {
        ++last.callsSince;
    }
    return last.headroom.isShort();
}

SResourceHeadroom lastResourceHeadroom()
{
    SLastCount &last = lastCount();
    QMutexLocker locker(&last.mutex);
    return last.headroom;
}

} // namespace OXTPlatform
