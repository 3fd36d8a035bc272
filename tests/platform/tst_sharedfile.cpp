// Files several programs append to while one of them trims: the logs beside
// the programs. A trim drops the oldest bytes only; no append made while it
// ran is lost, whether it comes from a thread of the trimming process or
// from another process.

#include "eventwait.h"
#include "platform/sharedfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hangbound.h"

extern char **environ;

using namespace OXTPlatform;

namespace {

constexpr int kLines = 2000;

// Set in the environment of a writer process, "<writer> <path>": the test
// program started again to append that writer's lines (see initMain).
const char kWriterVariable[] = "OXT_SHARED_FILE_WRITER";

QByteArray lineOf(int writer, int number)
{
    return QByteArray("writer ") + QByteArray::number(writer) + ' ' + QByteArray::number(number) + '\n';
}

// Appends the writer's numbered lines and gives how many went in. Before
// the last one it calls beforeTheLast, which returns once every writer has
// come that far: the last lines of all writers then follow the others, and
// all of them fit in what a trim keeps.
int appendLines(const QString &path, int writer, const std::function<void()> &beforeTheLast)
{
    int appended = 0;
    for (int i = 0; i < kLines; ++i) {
        if (i == kLines - 1)
            beforeTheLast();
        if (appendToSharedFile(path, lineOf(writer, i)))
            ++appended;
    }
    return appended;
}

// A line on a writer process's standard output, for the test to read.
bool report(const QByteArray &line)
{
    QFile output;
    return output.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered)
           && output.write(line) == line.size();
}

// A writer process: its lines, with "ready <writer>" on its standard output
// before the last one, which waits for the end of its standard input; then
// "appended <writer> <count>".
[[noreturn]] void runWriterProcess(const QByteArray &job)
{
    const int space = job.indexOf(' ');
    const int writer = job.left(space).toInt();
    const QString path = QFile::decodeName(job.mid(space + 1));
    const int appended = appendLines(path, writer, [writer] {
        report("ready " + QByteArray::number(writer) + '\n');
        char byte;
        for (;;) {
            const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
            if (got == 0 || (got < 0 && errno != EINTR))
                break;
        }
    });
    const bool reported =
        report("appended " + QByteArray::number(writer) + ' ' + QByteArray::number(appended) + '\n');
    ::_exit(reported ? 0 : 1);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether some process waits for a lock held on another's file.
bool someoneWaitsForALock()
{
    QFile locks(QStringLiteral("/proc/locks"));
    return locks.open(QIODevice::ReadOnly) && locks.readAll().contains("->");
}

// Starts this test program again as writer process number writer, its
// standard input and output the given descriptors. posix_spawn, not fork:
// this process runs threads (QtTest's watchdog among them), and a forked
// child of a threaded process may find a lock another thread held.
pid_t startWriterProcess(const QString &path, int writer, int input, int output)
{
    QByteArrayList variables;
    for (char **variable = environ; *variable; ++variable) {
        if (!QByteArray(*variable).startsWith(QByteArray(kWriterVariable) + '='))
            variables.append(*variable);
    }
    variables.append(QByteArray(kWriterVariable) + '=' + QByteArray::number(writer) + ' ' + QFile::encodeName(path));
    std::vector<char *> envp;
    for (QByteArray &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    // The batch program runs the test its first argument's name names.
    char name[] = "tst_sharedfile";
    char *argv[] = {name, nullptr};
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    pid_t child = -1;
    if (::posix_spawn(&child, program.constData(), &actions, nullptr, argv, envp.data()) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

} // namespace

class tst_SharedFile : public QObject
{
    Q_OBJECT

public:
    // Before the application and any thread: a writer process started by
    // trimsDropOnlyTheOldestLines does its work and ends here.
    static void initMain()
    {
        const QByteArray job = qgetenv(kWriterVariable);
        if (!job.isEmpty())
            runWriterProcess(job);
    }

private slots:
    void trimsDropOnlyTheOldestLines_data();
    void trimsDropOnlyTheOldestLines();
    void appendWaitingForATrimGoesToTheNewFile();
    void appendThatCannotWriteSaysSo_data();
    void appendThatCannotWriteSaysSo();
    void trimKeepsTheLastBytes_data();
    void trimKeepsTheLastBytes();
    void trimReadsOnlyWhatItKeeps();
};

void tst_SharedFile::trimsDropOnlyTheOldestLines_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("processes");
    QTest::newRow("threads of the trimming process") << 3 << 0;
    QTest::newRow("other processes") << 0 << 3;
    QTest::newRow("both") << 2 << 2;
}

// Each writer appends its numbered lines in order while the file is trimmed
// again and again, as fast as this thread can. What is left of a writer
// must be a run of its lines that ends with its last one: a trim may take a
// prefix of the file, never a line out of its middle or its end. No append
// may fail, and every writer's last line must be there: the writers append
// their last lines once all have come that far, and a trim keeps more than
// those.
void tst_SharedFile::trimsDropOnlyTheOldestLines()
{
    QFETCH(int, threads);
    QFETCH(int, processes);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("OXT_shared.log"));
    const qint64 limit = 4096;
    const int writersCount = threads + processes;
    QVERIFY(writersCount * lineOf(writersCount, kLines - 1).size() < limit);

    // The processes' standard input ends when they may append their last
    // lines; their reports come on one pipe.
    int go[2];
    int reports[2];
    QCOMPARE(::pipe2(go, O_CLOEXEC), 0);
    QCOMPARE(::pipe2(reports, O_CLOEXEC), 0);
    QCOMPARE(::fcntl(reports[0], F_SETFL, O_NONBLOCK), 0);
    QList<pid_t> children;
    QList<QThread *> writers;
    QSemaphore threadsGo;
    bool released = false;
    auto release = [&] {
        if (released)
            return;
        released = true;
        ::close(go[1]);
        threadsGo.release(threads);
    };
    // A failed check leaves no writer behind.
    auto cleanUp = qScopeGuard([&] {
        release();
        for (QThread *writer : qAsConst(writers)) {
            writer->wait();
            delete writer;
        }
        for (pid_t child : qAsConst(children)) {
            if (child > 0) {
                ::kill(child, SIGKILL);
                ::waitpid(child, nullptr, 0);
            }
        }
        for (int fd : {go[0], reports[0], reports[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    });
    for (int i = 0; i < processes; ++i) {
        const pid_t child = startWriterProcess(path, threads + i, go[0], reports[1]);
        QVERIFY2(child > 0, "a writer process did not start");
        children.append(child);
    }
    // Only the writers hold the reports' other end now: it ends with them.
    ::close(reports[1]);
    reports[1] = -1;

    std::atomic<int> running(threads);
    std::atomic<int> threadsReady(0);
    QHash<int, int> appended;
    QVector<int> threadAppended(threads, 0);
    for (int i = 0; i < threads; ++i) {
        writers.append(QThread::create([&, i] {
            threadAppended[i] = appendLines(path, i, [&] {
                ++threadsReady;
                threadsGo.acquire();
            });
            --running;
        }));
        writers.last()->start();
    }
    int failedProcesses = 0;
    auto childrenRunning = [&children, &failedProcesses] {
        for (pid_t &child : children) {
            int status = 0;
            if (child > 0 && ::waitpid(child, &status, WNOHANG) == child) {
                child = 0;
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                    ++failedProcesses;
            }
        }
        return std::any_of(children.begin(), children.end(), [](pid_t child) { return child > 0; });
    };
    int processesReady = 0;
    QByteArray reported;
    auto readReports = [&] {
        char buffer[512];
        ssize_t got;
        while ((got = ::read(reports[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
            if (got > 0)
                reported.append(buffer, int(got));
        }
        int end;
        while ((end = reported.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = reported.left(end).split(' ');
            reported.remove(0, end + 1);
            if (words.size() == 2 && words.at(0) == "ready")
                ++processesReady;
            else if (words.size() == 3 && words.at(0) == "appended")
                appended[words.at(1).toInt()] = words.at(2).toInt();
        }
    };

    int trims = 0;
    QElapsedTimer bound;
    bound.start();
    while ((running > 0 || childrenRunning()) && bound.elapsed() < OXTTest::kHangMs) {
        if (trimSharedFile(path, limit) == ETrimResult::Trimmed)
            ++trims;
        readReports();
        if (processesReady == processes && threadsReady == threads)
            release();
    }
    QVERIFY2(released, qPrintable(QStringLiteral("%1 of %2 writers came to their last line")
                                      .arg(processesReady + threadsReady).arg(writersCount)));
    for (QThread *writer : qAsConst(writers))
        QVERIFY2(writer->wait(OXTTest::kHangMs), "a writer thread did not end");
    QVERIFY2(!childrenRunning(), "the writer processes did not end");
    readReports();
    QCOMPARE(failedProcesses, 0);
    for (int i = 0; i < threads; ++i)
        appended[i] = threadAppended.at(i);
    for (int writer = 0; writer < writersCount; ++writer)
        QVERIFY2(appended.value(writer, -1) == kLines,
                 qPrintable(QStringLiteral("writer %1 appended %2 of its %3 lines")
                                .arg(writer).arg(appended.value(writer, -1)).arg(kLines)));
    QVERIFY2(trims > 0, "the writers finished before any trim");

    QList<QByteArray> lines = readAll(path).split('\n');
    QVERIFY(lines.size() > 2);
    lines.removeFirst();  // a trim may have cut the oldest line in two
    lines.removeLast();   // the empty piece after the last line's end
    QHash<int, int> lastSeen;
    for (const QByteArray &line : qAsConst(lines)) {
        const QList<QByteArray> words = line.split(' ');
        QVERIFY2(words.size() == 3 && words.at(0) == "writer", line.constData());
        const int writer = words.at(1).toInt();
        const int number = words.at(2).toInt();
        const auto seen = lastSeen.constFind(writer);
        if (seen != lastSeen.constEnd())
            QVERIFY2(number == seen.value() + 1, qPrintable(QStringLiteral("writer %1: line %2 after %3")
                                                                .arg(writer).arg(number).arg(seen.value())));
        lastSeen[writer] = number;
    }
    for (int writer = 0; writer < writersCount; ++writer)
        QVERIFY2(lastSeen.value(writer, -1) == kLines - 1,
                 qPrintable(QStringLiteral("writer %1 ends at line %2 in the file")
                                .arg(writer).arg(lastSeen.value(writer, -1))));
}

// The append opened the file the trim then replaced: it waits for the lock,
// sees that the path names another file now, and writes there.
void tst_SharedFile::appendWaitingForATrimGoesToTheNewFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("OXT_shared.log"));
    QVERIFY(appendToSharedFile(path, "old\n"));
    const int held = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX), 0);

    bool appended = false;
    QThread *writer = QThread::create([&path, &appended] { appended = appendToSharedFile(path, "new\n"); });
    writer->start();
    OXT_TRY_VERIFY2_WITH_TIMEOUT(someoneWaitsForALock(), "the append never waited for the lock", OXTTest::kHangMs);
    const QString replacement = path + QStringLiteral(".next");
    {
        QFile next(replacement);
        QVERIFY(next.open(QIODevice::WriteOnly));
        next.write("kept\n");
    }
    QCOMPARE(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(path).constData()), 0);
    ::close(held);
    QVERIFY(writer->wait(OXTTest::kHangMs));
    delete writer;
    QVERIFY(appended);
    QCOMPARE(readAll(path), QByteArray("kept\nnew\n"));
}

void tst_SharedFile::appendThatCannotWriteSaysSo_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such folder") << QStringLiteral("gone/OXT_shared.log") << QStringLiteral("open")
                                    << QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("open")
                              << QString::fromLocal8Bit(std::strerror(EISDIR));
    QTest::newRow("a full disk") << QStringLiteral("/dev/full") << QStringLiteral("write")
                                 << QString::fromLocal8Bit(std::strerror(ENOSPC));
}

// An append that meets an error gives up at once, false, and says on
// standard error which file it could not open or write, and why.
void tst_SharedFile::appendThatCannotWriteSaysSo()
{
    QFETCH(QString, name);
    QFETCH(QString, step);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("folder")));
    const QString path = QDir(folder.path()).filePath(name);
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("%1: cannot %2 the shared file: %3").arg(path, step, reason)));
    QVERIFY(!appendToSharedFile(path, "lost\n"));
}

void tst_SharedFile::trimKeepsTheLastBytes_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("result");
    QTest::newRow("below the limit") << 99 << 100 << 99 << int(ETrimResult::Kept);
    QTest::newRow("at the limit") << 100 << 100 << 100 << int(ETrimResult::Kept);
    QTest::newRow("a byte above the limit") << 101 << 100 << 100 << int(ETrimResult::Trimmed);
    QTest::newRow("above the limit") << 250 << 100 << 100 << int(ETrimResult::Trimmed);
    QTest::newRow("no file") << -1 << 100 << -1 << int(ETrimResult::Kept);
}

void tst_SharedFile::trimKeepsTheLastBytes()
{
    QFETCH(int, size);
    QFETCH(int, limit);
    QFETCH(int, kept);
    QFETCH(int, result);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("OXT_shared.log"));
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char('a' + i % 26));
    if (size >= 0)
        QVERIFY(appendToSharedFile(path, bytes));
    QCOMPARE(int(trimSharedFile(path, limit)), result);
    QCOMPARE(QFile::exists(path), size >= 0);
    if (size >= 0)
        QCOMPARE(readAll(path), bytes.right(kept));
}

// A journal that grew far past its limit between two trims, as one line for
// each connection of a long flood makes it: more bytes than a buffer can
// hold (a sparse file, which costs no disk). The trim keeps the last bytes
// and reads no more than those.
void tst_SharedFile::trimReadsOnlyWhatItKeeps()
{
    constexpr qint64 kGrown = Q_INT64_C(3) * 1024 * 1024 * 1024;
    constexpr int kLimit = 1000;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("OXTClientStatisticJournal"));
    QByteArray tail;
    for (int i = 0; i < 2 * kLimit; ++i)
        tail.append(char('a' + i % 26));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(kGrown - tail.size()));
    }
    QVERIFY(appendToSharedFile(path, tail));
    QCOMPARE(QFileInfo(path).size(), kGrown);
    QCOMPARE(int(trimSharedFile(path, kLimit)), int(ETrimResult::Trimmed));
    QCOMPARE(readAll(path), tail.right(kLimit));
}

QTEST_GUILESS_MAIN(tst_SharedFile)
#include "tst_sharedfile.moc"
