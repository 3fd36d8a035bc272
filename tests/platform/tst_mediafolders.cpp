/*
 * Checks how media folders are named for writing and found again for reading. Writing always uses
 * the serial in upper case, while reading accepts a folder in any case and returns it as spelled
 * on disk. Both give an empty path when the serial is not plain hexadecimal or the root is empty,
 * so callers can test for that one result. The tests for writing compare strings, and those for
 * reading create real folders in a temporary place.
 */
#include "platform/mediafolders.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace OXTPlatform;

class tst_MediaFolders : public QObject
{
    Q_OBJECT

private slots:
    void writingFolderIsUpperCase_data();
    void writingFolderIsUpperCase();
    void foundWhateverTheCase_data();
    void foundWhateverTheCase();
    void exactCaseWins();
    void missingFolders();
    void notHexGivesEmptyPath_data();
    void notHexGivesEmptyPath();
    void emptyRootGivesEmptyPath();
};

void tst_MediaFolders::writingFolderIsUpperCase_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("camera");
    QTest::addColumn<QString>("tail");
    // A camera of -1 means the device folder itself. Numbers from 0 on add a subfolder, so 0 must
    // not be taken for "no camera".
    QTest::newRow("device") << "123400560007000e" << -1 << "/MediaArchive/123400560007000E";
    QTest::newRow("camera 0") << "123400560007000e" << 0 << "/MediaArchive/123400560007000E/0";
    QTest::newRow("camera 3, upper given") << "ABCDEF0123456789" << 3 << "/MediaArchive/ABCDEF0123456789/3";
}

void tst_MediaFolders::writingFolderIsUpperCase()
{
    QFETCH(QString, serial);
    QFETCH(int, camera);
    QFETCH(QString, tail);
    QCOMPARE(mediaArchiveRoot(QStringLiteral("/srv/oxt")), QStringLiteral("/srv/oxt/MediaArchive"));
    // The path is just composed. /srv/oxt need not exist for this to pass.
    QCOMPARE(mediaFolderForWriting(QStringLiteral("/srv/oxt"), serial, camera), "/srv/oxt" + tail);
}

void tst_MediaFolders::foundWhateverTheCase_data()
{
    QTest::addColumn<QString>("onDisk");
    QTest::addColumn<QString>("asked");
    QTest::newRow("upper on disk, lower asked") << "123400560007000E" << "123400560007000e";
    QTest::newRow("lower on disk, upper asked") << "abcdef0123456789" << "ABCDEF0123456789";
    QTest::newRow("mixed") << "AbCdEf0123456789" << "aBcDeF0123456789";
}

void tst_MediaFolders::foundWhateverTheCase()
{
    QFETCH(QString, onDisk);
    QFETCH(QString, asked);
    QTemporaryDir temp;
    const QString device = temp.path() + "/MediaArchive/" + onDisk;
    // Makes the device folder and camera 2 in one call. Camera 1 is left out on purpose for the
    // last check.
    QVERIFY(QDir().mkpath(device + "/2"));
    // The spelling on disk is expected, not the one asked for, since a path in the wrong case
    // would not open on a case-sensitive file system.
    QCOMPARE(findMediaFolder(temp.path(), asked), device);
    QCOMPARE(findMediaFolder(temp.path(), asked, 2), device + "/2");
    // A missing camera gives an empty path and does not fall back to the device folder.
    QVERIFY(findMediaFolder(temp.path(), asked, 1).isEmpty());
}

void tst_MediaFolders::exactCaseWins()
{
    QTemporaryDir temp;
    const QString archive = temp.path() + "/MediaArchive/";
    QVERIFY(QDir().mkpath(archive + "ABCD"));
    // Two folders that differ only in case can exist side by side on a case-sensitive file system.
    // Each request must then get its exact match and not whichever is listed first.
    QVERIFY(QDir().mkpath(archive + "abcd"));
    QCOMPARE(findMediaFolder(temp.path(), QStringLiteral("abcd")), archive + "abcd");
    QCOMPARE(findMediaFolder(temp.path(), QStringLiteral("ABCD")), archive + "ABCD");
}

void tst_MediaFolders::missingFolders()
{
    QTemporaryDir temp;
    // Three stages follow: no archive folder at all, an empty one, and one that holds a file where
    // the device folder should be.
    QVERIFY(findMediaFolder(temp.path(), QStringLiteral("123400560007000e")).isEmpty());
    QVERIFY(QDir().mkpath(temp.path() + "/MediaArchive"));
    QVERIFY(findMediaFolder(temp.path(), QStringLiteral("123400560007000e")).isEmpty());
    // A file of that name is not a device folder.
    QFile file(temp.path() + "/MediaArchive/123400560007000E");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(findMediaFolder(temp.path(), QStringLiteral("123400560007000E")).isEmpty());
}

void tst_MediaFolders::notHexGivesEmptyPath_data()
{
    QTest::addColumn<QString>("serial");
    QTest::newRow("empty") << "";
    // The serial becomes part of a path. A name like this would lead out of the archive folder if
    // it were used as it is.
    QTest::newRow("climbing") << "..";
    QTest::newRow("climbing with slash") << "../../etc";
    QTest::newRow("absolute") << "/etc";
    QTest::newRow("backslash") << "..\\x";
    QTest::newRow("letter beyond f") << "123400560007000g";
    QTest::newRow("blank inside") << "1234 0056";
    // These full-width characters count as digits in Unicode, so a general digit test would let
    // them through. Only 0-9 and the letters a to f in either case may pass.
    QTest::newRow("non-latin digit") << QString::fromUtf8("１２３４");
    QTest::newRow("latin-1 letter") << QString::fromUtf8("12é4");
    // A string of one NUL character has length 1, so a check for emptiness alone would not catch
    // it.
    QTest::newRow("nul") << QString(QChar(0));
}

void tst_MediaFolders::notHexGivesEmptyPath()
{
    QFETCH(QString, serial);
    QTemporaryDir temp;
    // Even where a matching folder exists, the name is refused.
    QDir().mkpath(temp.path() + "/MediaArchive/x");
    // Writing and reading are both tried, with and without a camera, because each of them takes
    // the serial from its caller.
    QVERIFY(mediaFolderForWriting(temp.path(), serial).isEmpty());
    QVERIFY(mediaFolderForWriting(temp.path(), serial, 1).isEmpty());
    QVERIFY(findMediaFolder(temp.path(), serial).isEmpty());
    QVERIFY(findMediaFolder(temp.path(), serial, 1).isEmpty());
}

void tst_MediaFolders::emptyRootGivesEmptyPath()
{
    QVERIFY(mediaFolderForWriting(QString(), QStringLiteral("1234")).isEmpty());
    // A root of blanks counts as empty. Otherwise the archive would become a relative path below a
    // folder named with blanks.
    QVERIFY(mediaFolderForWriting(QStringLiteral("  "), QStringLiteral("1234")).isEmpty());
    QVERIFY(findMediaFolder(QString(), QStringLiteral("1234")).isEmpty());
}

QTEST_GUILESS_MAIN(tst_MediaFolders)
#include "tst_mediafolders.moc"
