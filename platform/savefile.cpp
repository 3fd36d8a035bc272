#include "savefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


namespace OXTPlatform {

namespace {

ESaveFailure failWith(QSaveFile &file, ESaveFailure failure, const QString &reason, QString *error)
{
    file.cancelWriting();
    if (error)
        *error = reason;
    return failure;
}

} // namespace

ESaveFailure saveFileAtomically(const QString &path, const QByteArray &bytes, QString *error, bool ownerOnly)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failWith(file, ESaveFailure::Open, file.errorString(), error);
    // On the temporary file, so the data is never readable by others, not even briefly.
    if (ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return failWith(file, ESaveFailure::Open, file.errorString(), error);
    const qint64 written = file.write(bytes);
    if (written != bytes.size()) {
        const QString reason = written < 0 ? file.errorString()
                                           : QStringLiteral("Only %1 of %2 bytes written").arg(written).arg(bytes.size());
        return failWith(file, ESaveFailure::Write, reason, error);
    }
    return commitSaveFile(file, error) ? ESaveFailure::None : ESaveFailure::Write;
}

bool commitSaveFile(QSaveFile &file, QString *error)
{
    // The data is buffered: a full disk shows here, not at the write.
    if (!file.flush()) {
        failWith(file, ESaveFailure::Write, file.errorString(), error);
        file.commit();
        return false;
    }
    if (!file.commit()) {
        // commit() has already removed the temporary file.
        if (error)
            *error = file.errorString();
        return false;
    }
    syncFolderOf(file.fileName());
    return true;
}

bool renameIntoPlace(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    syncFolderOf(to);
    return true;
}

bool syncFolderOf(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return synced;
}

namespace {

bool appendFailure(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

bool writeWhole(int descriptor, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(descriptor, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0)
            errno = EIO;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

bool appendDurably(const QString &path, const QByteArray &bytes, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    const bool created = !QFileInfo::exists(path);
    const int descriptor = ::open(name.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return appendFailure(error, qt_error_string(errno));
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const QString reason = qt_error_string(errno);
        ::close(descriptor);
        return appendFailure(error, reason);
    }
    const off_t before = status.st_size;
    // An earlier append that could not be cut back left part of its line:
    // this one starts on a line of its own all the same.
    char last = '\n';
    QByteArray whole = bytes;
    if (before > 0 && !bytes.startsWith('\n') && ::pread(descriptor, &last, 1, before - 1) == 1 && last != '\n')
        whole.prepend('\n');
    QString reason;
    if (!writeWhole(descriptor, whole))
        reason = qt_error_string(errno);
    else if (::fdatasync(descriptor) != 0)
        reason = QStringLiteral("The file could not be synced to the disk (%1)").arg(qt_error_string(errno));
    if (!reason.isEmpty()) {
        // Cutting a file back needs no room on the disk: what reached it of
        // this append is gone again, and the next starts where it began.
        if (::ftruncate(descriptor, before) == 0)
            ::fdatasync(descriptor);
        ::close(descriptor);
        return appendFailure(error, reason);
    }
    ::close(descriptor);
    if (created && !syncFolderOf(path))
        return appendFailure(error, QStringLiteral("The folder of the new file could not be synced to the disk"));
    return true;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error, bool ownerOnly)
{
    return saveFileAtomically(path, bytes, error, ownerOnly) == ESaveFailure::None;
}

} // namespace OXTPlatform
