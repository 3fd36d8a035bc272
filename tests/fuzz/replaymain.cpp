// The replay program of a fuzz target: feeds every file of the folders (or
// the files) it is given to the target, once each. With --write-seeds DIR it
// writes the target's seed inputs into DIR instead.

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include "fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

int writeSeeds(const QString &folder)
{
    QDir().mkpath(folder);
    int written = 0;
    for (const QByteArray &seed : fuzzSeeds()) {
        const QByteArray name = QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex();
        QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(seed) != seed.size())
            return 1;
        ++written;
    }
    std::printf("%d seeds written to %s\n", written, qPrintable(folder));
    return 0;
}

// The files of a corpus folder, or the file itself; false when the path
// names nothing, so that a mistyped corpus does not pass on the seeds alone.
bool inputFiles(const QString &path, QStringList &files)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        std::fprintf(stderr, "no such corpus: %s\n", qPrintable(path));
        return false;
    }
    if (info.isFile()) {
        files = QStringList{path};
        return true;
    }
    files.clear();
    QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    if (argc == 3 && qstrcmp(argv[1], "--write-seeds") == 0)
        return writeSeeds(QString::fromLocal8Bit(argv[2]));
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        QStringList files;
        if (!inputFiles(QString::fromLocal8Bit(argv[i]), files))
            return 1;
        for (const QString &name : qAsConst(files)) {
            QFile file(name);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(name));
                return 1;
            }
            const QByteArray bytes = file.readAll();
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
            ++replayed;
        }
    }
    // The seeds themselves too, so that a fresh corpus folder still tests something.
    for (const QByteArray &seed : fuzzSeeds()) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(seed.constData()), size_t(seed.size()));
        ++replayed;
    }
    std::printf("%d inputs replayed\n", replayed);
    return replayed > 0 ? 0 : 1;
}
