/*
 * Checks how the media archive is held to a size limit per device. Most tests write small files
 * into camera folders of a temporary archive, call checkMediaFolders() directly and look at two
 * results: which files still exist and what the returned journal entry says. The last two go
 * further, through the function that writes the entry to the journal file and through the server
 * manager's slot, and these need server settings in the shared storage. Every test gets a folder
 * of its own from init(), and cleanup() drops the storage again.
 */
#include "host/mediaarchivecheck.h"

#include "host/servermanager.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "platform/mediafolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace OXTCore;
using namespace OXTServer;

namespace {

// The folder name of the main test device. The second device used below differs only in the last
// digit.
const QString kSerial = QStringLiteral("000E000500010002");

// The minute is padded to two digits: 1 gives "2024-05-06T10.01.00_a_b_c_d_60.mp4". Within one
// hour a higher minute is thus a later file, which is how the tests set the age.
QString mediaName(int minute)
{
    return QStringLiteral("2024-05-06T10.%1.00_a_b_c_d_60.mp4").arg(minute, 2, 10, QLatin1Char('0'));
}

// Creates the folder if needed and returns the full path, which the tests compare with the
// journal's text. The path comes back even if the file could not be opened.
QString writeFile(const QString &folder, const QString &name, int size)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(size, 'v'));
    return path;
}

QStringList journalLines(const QByteArray &entry)
{
    return QString::fromUtf8(entry).split(QLatin1Char('\n'));
}

} // namespace

class tst_MediaArchiveCheck : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test. The environment variable is set again each time because
    // the folder is new.
    void init();
    void cleanup() { CServerSharedDataStorage::destroyInstance(); }

    void capIsPerDeviceOverCameraFolders();
    void totalEqualToLimitDeletesOldest();
    void sameTimeInTwoCamerasBothRemovable();
    void unparsedFilesAreNeitherCountedNorDeleted();
    void badFolderNameAndMissingArchive();
    void undeletableFileIsNotCounted();
    void journalIsAppendedAndCut();
    void slotUsesServiceFolders();

private:
    QString root() const { return m_dir->path(); }
    QString camera(int number) const { return OXTPlatform::mediaFolderForWriting(root(), kSerial, number); }
    SMediaCheckSettings settings(quint64 limit) const
    {
        SMediaCheckSettings s;
        s.mediaArchiveFolderPath = root();
        s.maxSizeForDevice = limit;
        return s;
    }
    // Replacing or destroying the object removes the folder with its contents, so files of one
    // test do not add to the sizes in the next.
    QScopedPointer<QTemporaryDir> m_dir;
};

void tst_MediaArchiveCheck::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    qputenv("OXT_DATA_DIR", m_dir->path().toUtf8());
}

void tst_MediaArchiveCheck::capIsPerDeviceOverCameraFolders()
{
    // The ages alternate between the two cameras, so the right files go only if both folders are
    // judged as one list. The total is 400 against a limit of 250: removing the first leaves 300,
    // the second 200, and there it stops.
    const QString a = writeFile(camera(1), mediaName(1), 100);
    const QString b = writeFile(camera(2), mediaName(2), 100);
    const QString c = writeFile(camera(1), mediaName(3), 100);
    const QString d = writeFile(camera(2), mediaName(4), 100);
    // The oldest file of all, but of another device, whose own total of 100 is below the limit.
    const QString other = writeFile(OXTPlatform::mediaFolderForWriting(root(), QStringLiteral("000E000500010003"), 1),
                                    mediaName(0), 100);

    // A fixed time is passed so that the heading of the entry can be compared exactly.
    const QByteArray entry = checkMediaFolders(settings(250), QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
    const QStringList lines = journalLines(entry);
    QCOMPARE(lines.at(0), QStringLiteral("2024-06-01-12-00-00"));
    QCOMPARE(lines.at(1), QStringLiteral("Check folder: ") + kSerial);
    QCOMPARE(lines.at(2), QStringLiteral("Media archive size: 400"));
    QCOMPARE(lines.at(3), QStringLiteral("Remove file: ") + a);
    QCOMPARE(lines.at(4), QStringLiteral("Remove file: ") + b);
    QCOMPARE(lines.at(5), QStringLiteral("Check folder: 000E000500010003"));
    QCOMPARE(lines.at(6), QStringLiteral("Media archive size: 100"));
    QVERIFY(entry.endsWith("\n-----------------------\n\n"));
    QVERIFY(!QFile::exists(a));
    QVERIFY(!QFile::exists(b));
    QVERIFY(QFile::exists(c));
    QVERIFY(QFile::exists(d));
    QVERIFY(QFile::exists(other));
}

void tst_MediaArchiveCheck::totalEqualToLimitDeletesOldest()
{
    const QString a = writeFile(camera(1), mediaName(1), 100);
    const QString b = writeFile(camera(1), mediaName(2), 100);
    // The total of 200 equals the limit and already counts as too much; one removal brings it to
    // 100.
    checkMediaFolders(settings(200), QDateTime::currentDateTime());
    QVERIFY(!QFile::exists(a));
    QVERIFY(QFile::exists(b));
}

void tst_MediaArchiveCheck::sameTimeInTwoCamerasBothRemovable()
{
    // Same file name and time in two folders. The limit of 50 forces both out, 200 to 100 to 0,
    // which would fail if files were collected by time alone and one replaced the other.
    const QString a = writeFile(camera(1), mediaName(5), 100);
    const QString b = writeFile(camera(2), mediaName(5), 100);
    const QByteArray entry = checkMediaFolders(settings(50), QDateTime::currentDateTime());
    QVERIFY(!QFile::exists(a));
    QVERIFY(!QFile::exists(b));
    QCOMPARE(entry.count("Remove file: "), 2);
}

void tst_MediaArchiveCheck::unparsedFilesAreNeitherCountedNorDeleted()
{
    // Counted, this file would bring the total to 1100, above the limit of 500, and the media file
    // would be removed.
    const QString odd = writeFile(camera(1), QStringLiteral("notes.txt"), 1000);
    const QString media = writeFile(camera(1), mediaName(1), 100);
    const QByteArray entry = checkMediaFolders(settings(500), QDateTime::currentDateTime());
    QVERIFY(entry.contains("Media archive size: 100\n"));
    QVERIFY(QFile::exists(odd));
    QVERIFY(QFile::exists(media));
}

void tst_MediaArchiveCheck::badFolderNameAndMissingArchive()
{
    // Has to run before any file is written, as writeFile() would create the archive folder.
    QByteArray entry = checkMediaFolders(settings(100), QDateTime::currentDateTime());
    QVERIFY(entry.contains("\nMedia archive is not found\n\n-----------------------\n\n"));

    // 1000 bytes against a limit of 100: the file would have to go if its folder were accepted as
    // a device's.
    const QString file = writeFile(QDir(OXTPlatform::mediaArchiveRoot(root())).filePath(QStringLiteral("short")),
                                   mediaName(1), 1000);
    entry = checkMediaFolders(settings(100), QDateTime::currentDateTime());
    QVERIFY(entry.contains("Check folder: short\nBad folder name\n"));
    QVERIFY(QFile::exists(file));
}

void tst_MediaArchiveCheck::undeletableFileIsNotCounted()
{
    // Permission bits do not stop the superuser, so the removal would succeed and the case could
    // not be shown.
    if (geteuid() == 0)
        QSKIP("the superuser may delete from a read-only folder");
    const QString a = writeFile(camera(1), mediaName(1), 100);
    const QString b = writeFile(camera(2), mediaName(2), 100);
    // On Unix, deleting a file takes write permission on its folder, not on the file itself.
    QFile::setPermissions(camera(1), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The total is 200 and the limit 150. Were the failed removal of the older file subtracted,
    // 100 would seem to be left and the second file would stay.
    const QByteArray entry = checkMediaFolders(settings(150), QDateTime::currentDateTime());
    // Given back before the checks, because a failing QVERIFY leaves the function at once and the
    // temporary folder could then not be removed.
    QFile::setPermissions(camera(1), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(QFile::exists(a));
    QVERIFY(!QFile::exists(b));  // the failed one did not count as removed
    QVERIFY(entry.contains("Cannot remove file: " + a.toUtf8()));
    QVERIFY(entry.contains("Remove file: " + b.toUtf8()));
}

void tst_MediaArchiveCheck::journalIsAppendedAndCut()
{
    CServerSharedDataStorage::instance()->setServerSettings(new COXTServerSettings);
    COXTServerSettings *server = CServerSharedDataStorage::instance()->serverSettings();
    server->setMediaArchiveFolderPath(root());
    server->setJournalsMaxSizeOfCheckMediaArchive(100);
    const QString journal = QDir(root()).filePath(QStringLiteral("journal/CheckMediaArchiveJournal"));
    // Called for its side effect of creating the journal folder; the empty file is filled just
    // below.
    writeFile(QFileInfo(journal).absolutePath(), QFileInfo(journal).fileName(), 0);
    {
        // The block closes the file, so all 300 bytes are on disk before the check opens the
        // journal.
        QFile file(journal);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(300, 'o'));
    }
    checkMediaArchive(journal);
    QFile file(journal);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The cut takes place after the new entry is added, and at the front. The end must be the new
    // entry, and the old bytes still at the start show that it was appended and did not replace
    // the journal.
    QCOMPARE(bytes.size(), 100);
    QVERIFY(bytes.endsWith("Media archive is not found\n\n-----------------------\n\n"));
    QVERIFY(bytes.startsWith('o'));
}

void tst_MediaArchiveCheck::slotUsesServiceFolders()
{
    CServerSharedDataStorage::instance()->setServerSettings(new COXTServerSettings);
    CServerSharedDataStorage::instance()->serverSettings()->setMediaArchiveFolderPath(QString());
    CServerSharedDataStorage::instance()->serverSettings()->setMediaArchiveMaxSizeForDevice(10);
    // The file is put under R-7092 in the data folder, where the slot must find it. Its 20 bytes
    // exceed the limit of 10 set above.
    const QString media = writeFile(OXTPlatform::mediaFolderForWriting(QDir(root()).filePath(QStringLiteral("R-7092")),
                                                                       kSerial, 0),
                                    mediaName(1), 20);
    CServerManager manager;
    // Called directly, without a running timer. The results are looked at right after, so the slot
    // must have finished its work on return.
    manager.slotCheckMediaDataTimerTimeout();
    QVERIFY(!QFile::exists(media));
    QFile file(checkMediaArchiveJournalPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("Remove file: " + media.toUtf8()));

    // Without settings nothing happens.
    CServerSharedDataStorage::instance()->setServerSettings(nullptr);
    // The journal from the first call is removed, so that finding none afterwards proves that the
    // second call wrote nothing.
    QFile::remove(checkMediaArchiveJournalPath());
    manager.slotCheckMediaDataTimerTimeout();
    QVERIFY(!QFile::exists(checkMediaArchiveJournalPath()));
}

QTEST_GUILESS_MAIN(tst_MediaArchiveCheck)
#include "tst_mediaarchivecheck.moc"
