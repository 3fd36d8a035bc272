#include "piecesavefile.h"

#include "savefile.h"

#include <cerrno>
#include <cstring>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace OXTPlatform {

namespace {

// How much the file grows between two write-backs started.
constexpr qint64 kWriteBackStep = 8 * 1024 * 1024;
// How much it grows between two syncs in the background.
constexpr qint64 kSyncStep = 16 * 1024 * 1024;

} // namespace

CPieceSaveFile::CPieceSaveFile(const QString &path) : m_file(path) {}

CPieceSaveFile::~CPieceSaveFile()
{
    // The sync thread uses the descriptor: it ends first. QSaveFile then
    // drops what was not committed.
    waitForSync();
}

bool CPieceSaveFile::open()
{
    return m_file.open(QIODevice::WriteOnly);
}

qint64 CPieceSaveFile::writePiece(const QByteArray &piece)
{
    const qint64 before = m_file.pos();
    const qint64 written = m_file.write(piece);
    if (written > 0 && (before + written) / kWriteBackStep != before / kWriteBackStep)
        startWriteBack(before, written);
    return written;
}

// Only what has reached the system can be written back; a failed flush shows
// again at the commit.
void CPieceSaveFile::startWriteBack(qint64 before, qint64 written)
{
#if defined(Q_OS_LINUX)
    const qint64 upTo = (before + written) / kWriteBackStep * kWriteBackStep;
    if (!m_file.flush() || m_file.handle() < 0)
        return;
    ::sync_file_range(m_file.handle(), upTo - kWriteBackStep, kWriteBackStep, SYNC_FILE_RANGE_WRITE);
    if (upTo - m_syncedUpTo >= kSyncStep)
        startSync();
#else
    Q_UNUSED(before)
    Q_UNUSED(written)
#endif
}

// One sync at a time: while one is still under way the file goes on growing
// and the next one takes the rest.
void CPieceSaveFile::startSync()
{
#if defined(Q_OS_UNIX)
    if (m_sync.valid()) {
        if (m_sync.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        waitForSync();
    }
    m_syncedUpTo = m_file.pos();
    const int descriptor = m_file.handle();
    m_sync = std::async(std::launch::async, [descriptor] { return ::fdatasync(descriptor) == 0 ? 0 : errno; });
#endif
}

bool CPieceSaveFile::waitForSync()
{
    if (!m_sync.valid())
        return m_syncError.isEmpty();
    const int error = m_sync.get();
    if (error != 0 && m_syncError.isEmpty())
        m_syncError = QString::fromLocal8Bit(std::strerror(error));
    return m_syncError.isEmpty();
}

bool CPieceSaveFile::commit(QString *error)
{
    if (!waitForSync()) {
        if (error)
            *error = m_syncError;
        m_file.cancelWriting();
        m_file.commit();
        return false;
    }
    return commitSaveFile(m_file, error);
}

void CPieceSaveFile::cancel()
{
    waitForSync();
    m_file.cancelWriting();
}

} // namespace OXTPlatform
