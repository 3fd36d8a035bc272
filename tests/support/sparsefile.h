#pragma once

// Large files for the tests of transfers: sparse, so that hundreds of
// megabytes cost no disk, with marks of distinct bytes every few megabytes
// and at the end, so that a chunk out of place changes the file's hash.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace OXTTest {

inline bool writeSparseFile(const QString &path, qint64 size)
{
    constexpr qint64 kMarkStep = 7 * 1000 * 1000 + 12345;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        return false;
    for (qint64 at = 0; at < size; at += kMarkStep) {
        QByteArray mark = QByteArray::number(at).repeated(64).left(int(qMin<qint64>(4096, size - at)));
        if (!file.seek(at) || file.write(mark) != mark.size())
            return false;
    }
    const QByteArray tail("the end of the file");
    return file.seek(size - tail.size()) && file.write(tail) == tail.size();
}

} // namespace OXTTest
