#include "fuzzsupport.h"

#include <QCoreApplication>
#ifdef OXT_FUZZ_WIDGETS
#include <QApplication>
#endif
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <ftw.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace OXTFuzz {

namespace {

QTemporaryDir *s_root = nullptr;

// Targets that save files sync each one to disk; in memory a sync costs
// nothing, where on disk it held a target to a few dozen inputs a second.
QString privateRootTemplate()
{
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    const QString base = memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("oxt-fuzz-XXXXXX"));
}

// The engine ends a run with exit(), after Qt's own statics may be gone:
// the private folder is removed without Qt.
std::string s_rootPath;

int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    return ::remove(path);
}

void removePrivateRoot()
{
    if (!s_rootPath.empty())
        ::nftw(s_rootPath.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::abort();
    }
}

} // namespace

void setUpProcess()
{
    if (QCoreApplication::instance())
        return;
    qputenv("TZ", "UTC");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    s_root = new QTemporaryDir(privateRootTemplate());
    s_root->setAutoRemove(false);
    s_rootPath = QFile::encodeName(s_root->path()).toStdString();
    std::atexit(removePrivateRoot);
    const QByteArray root = s_root->path().toUtf8();
    qputenv("OXT_DATA_DIR", root);
    qputenv("OXT_PUBLIC_DOCS", root);
    qputenv("XDG_CONFIG_HOME", root);
    qputenv("HOME", root);
    // Qt would otherwise make a runtime folder of its own beside the private one.
    const QString runtime = QDir(s_root->path()).filePath(QStringLiteral("runtime"));
    QDir().mkdir(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // No keyring: its backends would only time out.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!qEnvironmentVariableIsSet("OXT_FUZZ_VERBOSE"))
        qInstallMessageHandler(quietMessages);
    static int argc = 1;
    static char name[] = "oxt-fuzz";
    static char *argv[] = {name, nullptr};
#ifdef OXT_FUZZ_WIDGETS
    new QApplication(argc, argv);
#else
    new QCoreApplication(argc, argv);
#endif
}

QString dataRoot()
{
    return s_root ? s_root->path() : QString();
}

void fail(const char *what, const QByteArray &input)
{
    std::fprintf(stderr, "round trip failed: %s (input %d bytes: %s)\n", what, int(input.size()),
                 input.left(256).toHex().constData());
    removePrivateRoot();
    std::abort();
}

} // namespace OXTFuzz

// ------------------------------------------------------------ engine entry points

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    OXTFuzz::setUpProcess();
    fuzzInitialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzOne(OXTFuzz::bytesOf(data, size));
    return 0;
}

namespace OXTFuzz {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace OXTFuzz
