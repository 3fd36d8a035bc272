#include "sharedfile.h"

#include "savefile.h"

#include <QFile>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OXTPlatform {

namespace {

// The file's own lines cannot say that the file failed: standard error does.
bool reportFailure(const QByteArray &path, const char *step)
{
    qWarning("%s: cannot %s the shared file: %s", path.constData(), step, std::strerror(errno));
    return false;
}

// An open descriptor whose lock is held; closing it lets the lock go.
class CLockedFile
{
public:
    CLockedFile() = default;
    CLockedFile(const CLockedFile &) = delete;
    CLockedFile &operator=(const CLockedFile &) = delete;
    ~CLockedFile() { close(); }

    // Opens path and takes its lock. A trim renames a new file over the
    // path, so the descriptor may name a file the path no longer does: then
    // it opens the path again, with no bound on the tries. A trim replaces
    // only a file above its limit and leaves it at the limit, so each
    // replacement follows an append that went through: the writers as a
    // whole make progress, and no line is dropped for a busy trimmer. False
    // only on an error, which it reports.
    bool open(const QByteArray &path, int flags)
    {
        for (;;) {
            close();
            m_fd = ::open(path.constData(), flags | O_CLOEXEC, 0644);
            if (m_fd < 0)
                return failed(path, "open");
            int locked;
            do {
                locked = ::flock(m_fd, LOCK_EX);
            } while (locked != 0 && errno == EINTR);
            if (locked != 0)
                return failed(path, "lock");
            struct stat held;
            struct stat named;
            if (::fstat(m_fd, &held) != 0)
                return failed(path, "stat");
            if (::stat(path.constData(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
                return true;
        }
    }

    int fd() const { return m_fd; }

private:
    bool failed(const QByteArray &path, const char *step)
    {
        reportFailure(path, step);
        close();
        return false;
    }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
};

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// From the offset to the end of the file.
bool readFrom(int fd, qint64 offset, QByteArray &bytes)
{
    bytes.clear();
    if (::lseek(fd, off_t(offset), SEEK_SET) < 0)
        return false;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        bytes.append(buffer, int(got));
    }
}

} // namespace

bool appendToSharedFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    CLockedFile file;
    if (!file.open(name, O_WRONLY | O_APPEND | O_CREAT))
        return false;
    return writeAll(file.fd(), bytes.constData(), bytes.size()) || reportFailure(name, "write");
}

ETrimResult trimSharedFile(const QString &path, qint64 limit)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::stat(name.constData(), &info) != 0)
        return errno == ENOENT ? ETrimResult::Kept : ETrimResult::Unreadable;
    // A file at the limit stays: replaced again and again, it would send
    // every waiting append back to open the path anew.
    if (info.st_size <= limit)
        return ETrimResult::Kept;
    CLockedFile file;
    if (!file.open(name, O_RDONLY))
        return ETrimResult::Unreadable;
    // Only the bytes kept are read: a file that grew far past its limit
    // between two trims (a journal line for every connection of a flood)
    // costs no more than one at it, and never more memory than the limit.
    struct stat locked;
    if (::fstat(file.fd(), &locked) != 0)
        return ETrimResult::Unreadable;
    if (locked.st_size <= limit)
        return ETrimResult::Kept;
    QByteArray bytes;
    if (!readFrom(file.fd(), qint64(locked.st_size) - limit, bytes))
        return ETrimResult::Unreadable;
    // Replaced while the lock is held: an append that waits for it finds the
    // new file in place and writes there.
    switch (saveFileAtomically(path, bytes.right(int(limit)))) {
    case ESaveFailure::None:
        return ETrimResult::Trimmed;
    case ESaveFailure::Open:
        return ETrimResult::OpenFailed;
    case ESaveFailure::Write:
        break;
    }
    return ETrimResult::WriteFailed;
}

} // namespace OXTPlatform
