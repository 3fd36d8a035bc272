/*
 * Runs the log upkeep once over a made-up folder tree and compares the files left, with their
 * sizes, to a list. Each data row gives a number of days kept and the expected list; the test
 * writes the same files for every row, fills in the upkeep's fields, runs it and reads the folders
 * back. File sizes are 150 or 10 bytes around a limit of 100, so cutting and deleting can be told
 * apart.
 */
#include "host/logupkeep.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace OXTServer;

namespace {

// The upkeep's clock: 15 March 2026. Thirty days before it is 13 February.
const QDate Today(2026, 3, 15);
// In bytes; the same for day files, named logs and the other files.
constexpr qint64 kLimit = 100;

// A file of `size` bytes whose first and last bytes mark its two ends.
bool writeFile(const QString &path, int size)
{
    // The size must be at least 1, since the last byte is written by index. The two marks let the
    // test see which end of a cut file was kept.
    QByteArray bytes(size, 'a');
    bytes[0] = 'F';
    bytes[size - 1] = 'L';
    QFile file(path);
    // The folder has to exist before the file can be opened, hence the order of the conditions. A
    // short write counts as failure.
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly)
           && file.write(bytes) == size;
}

// The files of the folders, as "folder/name size".
QStringList filesOf(const QString &root)
{
    // Goes folder by folder, by name within each. QDir::Files leaves out the extended_ folder
    // inside Logs, whose files come with their own pass.
    QStringList seen;
    for (const QString &folder : {QStringLiteral("Logs"), QStringLiteral("Logs/extended_"),
                                  QStringLiteral("OXT3Logs")}) {
        for (const QFileInfo &file : QDir(QDir(root).filePath(folder)).entryInfoList(QDir::Files, QDir::Name))
            seen.append(folder + QLatin1Char('/') + file.fileName() + QLatin1Char(' ') + QString::number(file.size()));
    }
    return seen;
}

} // namespace

class tst_LogUpkeep : public QObject
{
    Q_OBJECT

private slots:
    void dayFilesPastTheDaysKeptGo_data();
    void dayFilesPastTheDaysKeptGo();
};

void tst_LogUpkeep::dayFilesPastTheDaysKeptGo_data()
{
    QTest::addColumn<int>("daysKept");
    QTest::addColumn<QStringList>("expected");
    // Every log keeps its last 100 bytes; the day files older than the days
    // kept go, whatever their size. Named logs, other extensions, names
    // that are no day and days after today stay.
    const QStringList always{
        QStringLiteral("Logs/1234.log 100"),            // a brigade's interview log, cut
        QStringLiteral("Logs/OXT_15.03.26.log 100"),    // today, cut
        QStringLiteral("Logs/OXT_16.03.26.log 10"),     // tomorrow: a clock set back
        QStringLiteral("Logs/OXT_31.02.26.log 10"),     // no day
        QStringLiteral("Logs/OXT_31.12.99.txt 10"),     // no log
        QStringLiteral("Logs/Oracle.log 10"),
        QStringLiteral("Logs/extended_/extended_15.03.26.log 100"),
        QStringLiteral("OXT3Logs/OXT_15.03.26.log 100"),
    };
    // 13 February is the oldest day kept with 31 days, because today counts as one of them. These
    // files are still cut from 150 to 100 bytes.
    const QStringList month{
        QStringLiteral("Logs/OXT_13.02.26.log 100"),
        QStringLiteral("Logs/extended_/extended_13.02.26.log 100"),
    };
    // The year 99 has to be read as past: taken as 2099 it would lie after today, and the file
    // would stay. The sizes are those seen when nothing is deleted for age.
    const QStringList older{
        QStringLiteral("Logs/OXT_12.02.26.log 100"),
        QStringLiteral("Logs/OXT_31.12.99.log 10"),
        QStringLiteral("Logs/extended_/extended_12.02.26.log 100"),
        QStringLiteral("OXT3Logs/OXT_01.01.25.log 10"),
    };
    // Puts the expected names in the order filesOf() gives, as the comparison goes by position.
    // This holds while names directly in Logs sort before "extended_": capitals and digits do, but
    // a name such as "z.log" would land in different places in the two lists.
    const auto sorted = [](QStringList files) {
        files.sort();
        return files;
    };
    QTest::newRow("31 days, the default") << 31 << sorted(always + month);
    // One day kept means today's files only; even 13 February goes.
    QTest::newRow("today alone") << 1 << sorted(always);
    // Zero switches off deletion by age, not the cutting to the limit.
    QTest::newRow("0 keeps every day") << 0 << sorted(always + month + older);
}

void tst_LogUpkeep::dayFilesPastTheDaysKeptGo()
{
    QFETCH(int, daysKept);
    QFETCH(QStringList, expected);
    QTemporaryDir root;
    const auto put = [&root](const QString &name, int size) { return writeFile(root.filePath(name), size); };
    QVERIFY(put(QStringLiteral("Logs/1234.log"), 150));
    QVERIFY(put(QStringLiteral("Logs/Oracle.log"), 10));
    QVERIFY(put(QStringLiteral("Logs/OXT_15.03.26.log"), 150));
    QVERIFY(put(QStringLiteral("Logs/OXT_16.03.26.log"), 10));
    QVERIFY(put(QStringLiteral("Logs/OXT_13.02.26.log"), 150));
    QVERIFY(put(QStringLiteral("Logs/OXT_12.02.26.log"), 150));
    QVERIFY(put(QStringLiteral("Logs/OXT_31.12.99.log"), 10));
    QVERIFY(put(QStringLiteral("Logs/OXT_31.02.26.log"), 10));
    QVERIFY(put(QStringLiteral("Logs/OXT_31.12.99.txt"), 10));
    QVERIFY(put(QStringLiteral("Logs/extended_/extended_15.03.26.log"), 150));
    QVERIFY(put(QStringLiteral("Logs/extended_/extended_13.02.26.log"), 150));
    QVERIFY(put(QStringLiteral("Logs/extended_/extended_12.02.26.log"), 150));
    QVERIFY(put(QStringLiteral("OXT3Logs/OXT_15.03.26.log"), 150));
    QVERIFY(put(QStringLiteral("OXT3Logs/OXT_01.01.25.log"), 10));
    // Lies outside the three folders that filesOf() lists, so its size is checked separately
    // below.
    QVERIFY(put(QStringLiteral("ClientJournal"), 150));

    SLogUpkeep upkeep;
    upkeep.logsFolder = root.filePath(QStringLiteral("Logs"));
    upkeep.extendedFolder = root.filePath(QStringLiteral("Logs/extended_"));
    upkeep.publicFolder = root.filePath(QStringLiteral("OXT3Logs"));
    upkeep.otherFiles = QStringList{root.filePath(QStringLiteral("ClientJournal"))};
    upkeep.limit = kLimit;
    upkeep.daysKept = daysKept;
    // The date is handed in, so the outcome does not depend on the day the test is run.
    upkeep.today = Today;
    QVERIFY(upkeep.run());

    QCOMPARE(filesOf(root.path()), expected);
    QCOMPARE(QFileInfo(root.filePath(QStringLiteral("ClientJournal"))).size(), kLimit);
    // A cut log keeps its last bytes.
    QFile extended(root.filePath(QStringLiteral("Logs/extended_/extended_15.03.26.log")));
    QVERIFY(extended.open(QIODevice::ReadOnly));
    const QByteArray kept = extended.readAll();
    // Of 150 bytes the last 100 remain: the end mark is still there, and the start mark went with
    // the first 50.
    QCOMPARE(kept.right(1), QByteArray("L"));
    QCOMPARE(kept.count('F'), 0);
}

QTEST_GUILESS_MAIN(tst_LogUpkeep)
#include "tst_logupkeep.moc"
