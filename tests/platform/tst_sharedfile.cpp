// Files several programs append to while one of them trims: the logs beside
// the programs. A trim drops the oldest bytes only; no append made while it
// ran is lost, whether it comes from a thread of the trimming process or
// from another process.

#include "eventwait.h"
#include "platform/sharedfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hangbound.h"

using namespace OXTPlatform;

namespace {

constexpr int kLines = 2000;

QByteArray lineOf(int writer, int number)
{
    return QByteArray("writer ") + QByteArray::number(writer) + ' ' + QByteArray::number(number) + '\n';
}

// The number of appends that failed.
int appendLines(const QString &path, int writer)
{
    int failed = 0;
    for (int i = 0; i < kLines; ++i) {
        if (!appendToSharedFile(path, lineOf(writer, i)))
            ++failed;
    }
    return failed;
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

} // namespace

class tst_SharedFile : public QObject
{
    Q_OBJECT

private slots:
    void trimsDropOnlyTheOldestLines_data();
    void trimsDropOnlyTheOldestLines();
    void appendWaitingForATrimGoesToTheNewFile();
    void trimKeepsTheLastBytes_data();
    void trimKeepsTheLastBytes();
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
// again and again. What is left of a writer must be a run of its lines that
// ends with its last one: a trim may take a prefix of the file, never a line
// out of its middle or its end.
void tst_SharedFile::trimsDropOnlyTheOldestLines()
{
    QFETCH(int, threads);
    QFETCH(int, processes);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("OXT_shared.log"));
    const qint64 limit = 4096;

    // The children start before any thread does, so that each forks a
    // process with one thread.
    QList<pid_t> children;
    for (int i = 0; i < processes; ++i) {
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::_exit(appendLines(path, threads + i) == 0 ? 0 : 1);
        }
        children.append(child);
    }
    std::atomic<int> running(threads);
    std::atomic<int> failed(0);
    QList<QThread *> writers;
    for (int i = 0; i < threads; ++i) {
        writers.append(QThread::create([&path, &running, &failed, i] {
            failed += appendLines(path, i);
            --running;
        }));
        writers.last()->start();
    }
    int trims = 0;
    auto childrenRunning = [&children, &failed] {
        for (pid_t &child : children) {
            int status = 0;
            if (child > 0 && ::waitpid(child, &status, WNOHANG) == child) {
                child = 0;
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                    ++failed;
            }
        }
        return std::any_of(children.begin(), children.end(), [](pid_t child) { return child > 0; });
    };
    QElapsedTimer bound;
    bound.start();
    while ((running > 0 || childrenRunning()) && bound.elapsed() < OXTTest::kHangMs) {
        if (trimSharedFile(path, limit) == ETrimResult::Trimmed)
            ++trims;
    }
    for (QThread *writer : qAsConst(writers)) {
        QVERIFY(writer->wait(OXTTest::kHangMs));
        delete writer;
    }
    QVERIFY(!childrenRunning());
    QVERIFY2(trims > 0, "the writers finished before any trim");
    QCOMPARE(int(failed), 0);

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
    for (auto it = lastSeen.constBegin(); it != lastSeen.constEnd(); ++it)
        QVERIFY2(it.value() == kLines - 1, qPrintable(QStringLiteral("writer %1 ends at line %2")
                                                          .arg(it.key()).arg(it.value())));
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

void tst_SharedFile::trimKeepsTheLastBytes_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("result");
    QTest::newRow("below the limit") << 99 << 100 << 99 << int(ETrimResult::Kept);
    QTest::newRow("at the limit") << 100 << 100 << 100 << int(ETrimResult::Trimmed);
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

QTEST_GUILESS_MAIN(tst_SharedFile)
#include "tst_sharedfile.moc"
