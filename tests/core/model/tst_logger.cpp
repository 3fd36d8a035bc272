/*
 * Checks where the logger puts its files and what it writes into them. Three numbered kinds have
 * fixed places, and named logs go to the Logs folder beside the program. The start of the run
 * points the data, public documents and APPDATA variables at temporary folders, and some tests
 * swap a variable for a moment and put it back before their first check. Since logs are appended
 * to, the tests use random names or markers to find their own text. The last test lets several
 * threads write to one log and looks for torn, lost or reordered lines.
 */
#include "hangbound.h"
#include "model/logger.h"

#include "platform/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <QtTest>

#include <memory>
#include <vector>

using namespace OXTCore;

namespace {

// Matches a stamp such as 05.03.2024 14:07:09 with the colon and space behind it. One test cuts
// off those last two characters, so they have to stay at the end.
const QString kStampPattern = QStringLiteral("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d: ");

// A file that can't be opened gives an empty array, so a missing log shows up as a failed
// comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// File names carry a two-digit year, unlike the four-digit year in the line stamps.
QString todayShort()
{
    return QDate::currentDate().toString(QStringLiteral("dd.MM.yy"));
}

// The text holds only hex digits and hyphens, so it can go into a file name or a regular
// expression without escaping.
QString uniqueText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Every entry below a folder, recursively, for "nothing was created" checks.
QStringList treeOf(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(it.next());
    // The directory iterator promises no order, and two listings are compared entry by entry, so
    // they are sorted.
    entries.sort();
    return entries;
}

// Writes numbered lines to one named log through the shared logger, so that several of these
// threads compete for the same file.
class CWriterThread : public QThread
{
public:
    CWriterThread(const QString &logName, int id, int count)
        : m_logName(logName), m_id(id), m_count(count)
    {
    }

protected:
    void run() override
    {
        // Long lines make a torn write far more likely to show.
        const QString padding(200, QLatin1Char('x'));
        // The thread number and the running number in each line let the reader notice lost,
        // doubled or reordered lines.
        for (int i = 0; i < m_count; ++i)
            CLogger::instance()->writeFileLog(m_logName, QStringLiteral("t%1 n%2 %3").arg(m_id).arg(i).arg(padding));
    }

private:
    QString m_logName;
    int m_id;
    int m_count;
};

} // namespace

class tst_Logger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void kindPaths_data();
    void kindPaths();
    void mainLogBesideWritableProgram();
    void lineFormat_data();
    void lineFormat();
    void twoCallsAppend();
    void multiLineMessageUnchanged();
    void textIsUtf8();
    void unknownKindWritesNothing_data();
    void unknownKindWritesNothing();
    void namedLog();
    void namedLogStaysInLogsFolder_data();
    void namedLogStaysInLogsFolder();
    void publicLogNeverAtRootOrBackslash_data();
    void publicLogNeverAtRootOrBackslash();
    void unwritableFolderWritesNothing();
    void concurrentLinesNeverMix();

private:
    QString logsFolder() const { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Logs")); }

    // The folders live as long as the test object and are removed with it, so the environment
    // variables can point at them during the whole run.
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<QTemporaryDir> m_publicDocs;
    std::unique_ptr<QTemporaryDir> m_appData;
    // Named logs land beside the test program and not in a temporary folder, so their paths are
    // collected here for removal at the end.
    QStringList m_namedLogs;
};

void tst_Logger::initTestCase()
{
    // QtTest calls this slot before the first data slot, which matters because kindPaths_data
    // already reads the public documents folder.
    m_data.reset(new QTemporaryDir);
    m_publicDocs.reset(new QTemporaryDir);
    m_appData.reset(new QTemporaryDir);
    QVERIFY(m_data->isValid() && m_publicDocs->isValid() && m_appData->isValid());
    qputenv("OXT_DATA_DIR", m_data->path().toUtf8());
    qputenv("OXT_PUBLIC_DOCS", m_publicDocs->path().toUtf8());
    qputenv("APPDATA", m_appData->path().toUtf8());
}

void tst_Logger::cleanupTestCase()
{
    // qAsConst keeps the loop from detaching, and so copying, the shared list.
    for (const QString &path : qAsConst(m_namedLogs))
        QFile::remove(path);
}

void tst_Logger::kindPaths_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("fileName");
    // On 5 March 2024 this row expects OXT_05.03.24.log.
    QTest::newRow("main") << 0 << logsFolder() << "OXT_" + todayShort() + ".log";
    QTest::newRow("extended") << 1 << logsFolder() + "/extended_" << "extended_" + todayShort() + ".log";
    QTest::newRow("public documents") << 2 << m_publicDocs->path() + "/OXT3Logs" << "OXT_" + todayShort() + ".log";
}

void tst_Logger::kindPaths()
{
    QFETCH(int, kind);
    QFETCH(QString, folder);
    QFETCH(QString, fileName);
    // The expected path is cleaned so that joining folder and name with a slash can't cause a
    // mismatch by itself.
    QCOMPARE(CLogger::logFilePath(kind), QDir::cleanPath(folder + "/" + fileName));
}

void tst_Logger::mainLogBesideWritableProgram()
{
    // The test's own folder is writable: the logs go beside the program,
    // whatever the data root is.
    QVERIFY(QFileInfo(QCoreApplication::applicationDirPath()).isWritable());
    QCOMPARE(OXTPlatform::programDataFolder(), QCoreApplication::applicationDirPath());
    QVERIFY(!CLogger::logFilePath(0).startsWith(m_data->path()));
}

void tst_Logger::lineFormat_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("main") << 0;
    QTest::newRow("extended") << 1;
    QTest::newRow("public documents") << 2;
}

void tst_Logger::lineFormat()
{
    QFETCH(int, kind);
    const QString marker = uniqueText();
    // A second of slack on both sides of the call keeps the time check from being too tight.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    CLogger::instance()->writeLog(marker, kind);
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1000);

    const QString text = QString::fromUtf8(readAll(CLogger::logFilePath(kind)));
    // The stamp without its colon and space goes into the capture group, so the group can be
    // parsed as a date. The multiline option lets the match start at any line, since the log may
    // already hold earlier text.
    const QRegularExpression line("^(" + kStampPattern.left(kStampPattern.size() - 2) + "): " + marker + "\n",
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(text);
    // On failure the last 300 characters of the log are shown, which is where a fresh line would
    // stand.
    QVERIFY2(match.hasMatch(), qPrintable(text.right(300)));
    const QDateTime stamp = QDateTime::fromString(match.captured(1), QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    // The stamp has whole seconds only, so the lower bound drops its milliseconds: 12:00:05.700
    // becomes 12:00:05.000, and a stamp of 12:00:05 still passes.
    QVERIFY(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after);
}

void tst_Logger::twoCallsAppend()
{
    const QString name = "two_" + uniqueText();
    const QString path = CLogger::namedLogFilePath(name);
    m_namedLogs << path;
    CLogger::instance()->writeFileLog(name, QStringLiteral("first"));
    CLogger::instance()->writeFileLog(name, QStringLiteral("second"));
    const QStringList lines = QString::fromUtf8(readAll(path)).split('\n');
    // Two lines that each end in a newline split into three parts, the last of them empty.
    QCOMPARE(lines.size(), 3);
    QVERIFY(QRegularExpression("^" + kStampPattern + "first$").match(lines.at(0)).hasMatch());
    QVERIFY(QRegularExpression("^" + kStampPattern + "second$").match(lines.at(1)).hasMatch());
    QVERIFY(lines.at(2).isEmpty());
}

void tst_Logger::multiLineMessageUnchanged()
{
    const QString name = "multi_" + uniqueText();
    const QString path = CLogger::namedLogFilePath(name);
    m_namedLogs << path;
    const QString message = QStringLiteral("line one\nline two\r\n\tline three");
    CLogger::instance()->writeFileLog(name, message);
    const QByteArray bytes = readAll(path);
    // The line breaks, the carriage return and the tab have to arrive byte for byte, with one
    // newline added at the end.
    QVERIFY(bytes.endsWith(": " + message.toUtf8() + "\n"));
    // The format text serves as a ruler, being as long as a real stamp. It has 21 bytes and the
    // message 30, so with the closing newline the file has 52. A second stamp on an inner line
    // would make it longer.
    QCOMPARE(bytes.size(), QByteArray("dd.MM.yyyy hh:mm:ss: ").size() + message.toUtf8().size() + 1);
}

void tst_Logger::textIsUtf8()
{
    const QString name = "utf8_" + uniqueText();
    const QString path = CLogger::namedLogFilePath(name);
    m_namedLogs << path;
    CLogger::instance()->writeFileLog(name, QStringLiteral("Сервер ОХТ"));
    // The expected bytes are spelled out, two for each Cyrillic letter, so the check doesn't
    // depend on another conversion to UTF-8.
    QVERIFY(readAll(path).endsWith(": \xd0\xa1\xd0\xb5\xd1\x80\xd0\xb2\xd0\xb5\xd1\x80 \xd0\x9e\xd0\xa5\xd0\xa2\n"));
}

void tst_Logger::unknownKindWritesNothing_data()
{
    QTest::addColumn<int>("kind");
    // The valid kinds are 0 to 2, so 3 and -1 are the nearest numbers outside on either side.
    QTest::newRow("3") << 3;
    QTest::newRow("-1") << -1;
    QTest::newRow("100") << 100;
}

void tst_Logger::unknownKindWritesNothing()
{
    QFETCH(int, kind);
    QVERIFY(CLogger::logFilePath(kind).isEmpty());
    // Fresh, empty roots show any folder or file the call would create.
    QTemporaryDir data;
    QTemporaryDir docs;
    qputenv("OXT_DATA_DIR", data.path().toUtf8());
    qputenv("OXT_PUBLIC_DOCS", docs.path().toUtf8());
    // The Logs folder may hold files from other tests, so it is compared with its own earlier
    // listing and not expected to be empty.
    const QStringList programTree = treeOf(logsFolder());
    CLogger::instance()->writeLog(QStringLiteral("must not appear"), kind);
    // The variables are put back before the checks. A failed check leaves the function at once,
    // and later tests would then point at temporary folders that are gone.
    qputenv("OXT_DATA_DIR", m_data->path().toUtf8());
    qputenv("OXT_PUBLIC_DOCS", m_publicDocs->path().toUtf8());
    QVERIFY(treeOf(data.path()).isEmpty());
    QVERIFY(treeOf(docs.path()).isEmpty());
    QCOMPARE(treeOf(logsFolder()), programTree);
}

void tst_Logger::namedLog()
{
    const QString name = "PBP_" + uniqueText();
    const QString path = CLogger::namedLogFilePath(name);
    m_namedLogs << path;
    QCOMPARE(path, logsFolder() + "/" + name + ".log");
    CLogger::instance()->writeFileLog(name, QStringLiteral("sector 12"));
    // Without the multiline option the pattern has to cover the file from its start, which works
    // because the random name makes the file new.
    QVERIFY(QRegularExpression("^" + kStampPattern + "sector 12\n$").match(QString::fromUtf8(readAll(path))).hasMatch());
}

void tst_Logger::namedLogStaysInLogsFolder_data()
{
    QTest::addColumn<QString>("name");
    // The rows try names that could lead out of the folder, break the file name or leave it empty.
    // Only the path is computed; no row writes a file.
    QTest::newRow("climbing") << "../../escape";
    QTest::newRow("absolute") << "/tmp/escape";
    QTest::newRow("backslashes") << "..\\..\\escape";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("empty") << "";
    QTest::newRow("control") << "a\nb";
}

void tst_Logger::namedLogStaysInLogsFolder()
{
    QFETCH(QString, name);
    const QString path = CLogger::namedLogFilePath(name);
    QCOMPARE(QFileInfo(path).absolutePath(), logsFolder());
    // Where a backslash is not a separator it would remain inside the file name, and the folder
    // check above would not see it.
    QVERIFY(!QFileInfo(path).fileName().contains('\\'));
    QVERIFY(!QFileInfo(path).fileName().contains('\n'));
    QVERIFY(path.endsWith(".log"));
}

void tst_Logger::publicLogNeverAtRootOrBackslash_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("blank") << QByteArray("   ");
    QTest::newRow("root") << QByteArray("/");
    QTest::newRow("windows path") << QByteArray("C:\\Users\\Public\\Documents");
}

void tst_Logger::publicLogNeverAtRootOrBackslash()
{
    QFETCH(QByteArray, value);
    qputenv("OXT_PUBLIC_DOCS", value);
    // The path is taken and the line written while the variable holds the value of the row. It is
    // put back before the first check so that a failure can't carry the value into later tests.
    const QString path = CLogger::logFilePath(2);
    const QString marker = uniqueText();
    CLogger::instance()->writeLog(marker, 2);
    qputenv("OXT_PUBLIC_DOCS", m_publicDocs->path().toUtf8());
    // Without a usable variable the public log goes below the data root.
    QCOMPARE(path, m_data->path() + "/OXT3Logs/OXT_" + todayShort() + ".log");
    QVERIFY(!path.contains('\\'));
    QVERIFY(QString::fromUtf8(readAll(path)).contains(": " + marker + "\n"));
    // An empty or root value joined with the folder name would give a path at the root of the file
    // system.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/OXT3Logs/OXT_") + todayShort() + ".log"));
}

void tst_Logger::unwritableFolderWritesNothing()
{
    // A file standing where the folder should be makes the folder impossible.
    QTemporaryDir docs;
    QFile blocker(docs.filePath("OXT3Logs"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    // The blocker is closed empty, so a single byte written into it would show in the size check
    // below.
    blocker.close();
    qputenv("OXT_PUBLIC_DOCS", docs.path().toUtf8());
    CLogger::instance()->writeLog(QStringLiteral("lost"), 2);
    qputenv("OXT_PUBLIC_DOCS", m_publicDocs->path().toUtf8());
    // The blocker has to be the only entry left, so the log was not placed under another name in
    // the same folder either.
    QCOMPARE(treeOf(docs.path()), QStringList({docs.filePath("OXT3Logs")}));
    QCOMPARE(QFileInfo(docs.filePath("OXT3Logs")).size(), qint64(0));
}

void tst_Logger::concurrentLinesNeverMix()
{
    const QString name = "threads_" + uniqueText();
    const QString path = CLogger::namedLogFilePath(name);
    m_namedLogs << path;
    const int threadCount = 8;
    const int linesEach = 150;
    std::vector<std::unique_ptr<CWriterThread>> threads;
    // The threads are created first and started in a second loop, which lets their writing overlap
    // more.
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back(new CWriterThread(name, t, linesEach));
    for (auto &thread : threads)
        thread->start();
    for (auto &thread : threads)
        QVERIFY(thread->wait(OXTTest::hangBound(20000)));

    QStringList lines = QString::fromUtf8(readAll(path)).split('\n');
    // The part after the final newline is empty and is taken off, leaving 8 times 150, or 1200
    // lines.
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines.size(), threadCount * linesEach);
    // Exactly 200 filler characters up to the end of the line are required, so a line cut short or
    // mixed with another does not match.
    const QRegularExpression pattern("^" + kStampPattern + "t(\\d+) n(\\d+) x{200}$");
    // Holds the number expected next from each thread. Lines of different threads may alternate
    // freely, but the count of a single thread has to rise by one each time.
    QVector<int> next(threadCount, 0);
    for (const QString &line : qAsConst(lines)) {
        const QRegularExpressionMatch match = pattern.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        const int t = match.captured(1).toInt();
        QCOMPARE(match.captured(2).toInt(), next[t]);   // each thread's lines in its own order
        ++next[t];
    }
}

QTEST_GUILESS_MAIN(tst_Logger)
#include "tst_logger.moc"
