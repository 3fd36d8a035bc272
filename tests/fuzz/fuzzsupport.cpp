#include "fuzzsupport.h"

#include <QCoreApplication>
#ifdef OXT_FUZZ_WIDGETS
#include <QApplication>
#endif
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace OXTFuzz {

namespace {

QTemporaryDir *s_root = nullptr;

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
    s_root = new QTemporaryDir;
    qputenv("OXT_DATA_DIR", s_root->path().toUtf8());
    qputenv("OXT_PUBLIC_DOCS", s_root->path().toUtf8());
    qputenv("XDG_CONFIG_HOME", s_root->path().toUtf8());
    qputenv("HOME", s_root->path().toUtf8());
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
