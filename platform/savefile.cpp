#include "savefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

#include <fcntl.h>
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

bool appendDurably(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile file(path);
    const bool created = !file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (created)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (::fdatasync(file.handle()) != 0) {
        if (error)
            *error = QStringLiteral("The file could not be synced to the disk");
        return false;
    }
    if (created && !syncFolderOf(path)) {
        if (error)
            *error = QStringLiteral("The folder of the new file could not be synced to the disk");
        return false;
    }
    return true;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error, bool ownerOnly)
{
    return saveFileAtomically(path, bytes, error, ownerOnly) == ESaveFailure::None;
}

} // namespace OXTPlatform
