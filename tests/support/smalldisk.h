#pragma once

// A small filesystem for the full-disk tests: a tmpfs mounted on a temporary
// folder (which needs root) and a ballast file that fills it.

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>
#include <unistd.h>

namespace OXTTest {

// Mounts a tmpfs of the given size ("256k", "1m") on folder; false where
// that is not allowed.
inline bool mountSmallDisk(const QTemporaryDir &folder, const char *size)
{
    const QByteArray options = QByteArray("size=") + size;
    return folder.isValid() && ::geteuid() == 0
        && ::mount("tmpfs", QFile::encodeName(folder.path()).constData(), "tmpfs", 0, options.constData()) == 0;
}

// A program killed just before may still hold files there for a moment: the
// disk is then detached at once and goes when they are closed.
inline void unmountSmallDisk(const QTemporaryDir &folder)
{
    const QByteArray path = QFile::encodeName(folder.path());
    if (::umount(path.constData()) != 0)
        ::umount2(path.constData(), MNT_DETACH);
}

// A small disk that goes at the end of its scope. Declared before the
// program that uses it, so that the program is stopped first.
class CSmallDisk
{
public:
    CSmallDisk() = default;
    ~CSmallDisk()
    {
        if (m_mounted)
            unmountSmallDisk(m_folder);
    }
    CSmallDisk(const CSmallDisk &) = delete;
    CSmallDisk &operator=(const CSmallDisk &) = delete;

    bool mount(const char *size) { return m_mounted = m_mounted || mountSmallDisk(m_folder, size); }
    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
};

// Writes until the filesystem refuses another byte.
inline void fillDisk(const QString &path)
{
    QFile ballast(path);
    QVERIFY(ballast.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const int size : {64 * 1024, 512, 1}) {
        const QByteArray chunk(size, 'b');
        while (ballast.write(chunk) == chunk.size() && ballast.flush()) {
        }
    }
}

} // namespace OXTTest
