// Whole-file writes: a file is replaced only by the complete new content; a
// write that fails leaves the file from before and no temporary behind. The
// full-disk row mounts a small tmpfs, which needs root; elsewhere it is skipped.

#include "platform/savefile.h"
#include "platform/piecesavefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSaveFile>
#include <QtTest>

#include "smalldisk.h"

using namespace OXTPlatform;
using namespace OXTTest;

// addColumn() and QFETCH pass their values through the meta-type system, which knows an enum of
// another namespace only once it is declared.
Q_DECLARE_METATYPE(OXTPlatform::ESaveFailure)

namespace {

// Qt reports the current user's rights on a file of his own twice, as owner and as user, so an
// exact comparison needs both sets of flags.
const QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// A file that cannot be opened reads as empty, so a caller that must tell a missing file from an
// empty one asks QFile::exists() too.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writePlain(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();
    // Others may read the old file, so that the row that replaces it with an owner-only one shows
    // the rights being narrowed.
    QVERIFY(QFile::setPermissions(path, kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

} // namespace

// Both tests put an old file in place, write over it and then compare the content and the folder's
// listing. Rows for a full disk work in m_mount, the others in m_dir.
class tst_SaveFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void writes_data();
    void writes();
    void piecewise_data();
    void piecewise();

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_mount;
    bool m_mounted = false;
};

void tst_SaveFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_mount.isValid());
    // A mount that fails is no test failure: m_mounted stays false and the full-disk rows skip
    // themselves.
    m_mounted = mountSmallDisk(m_mount, "256k");
}

void tst_SaveFile::cleanupTestCase()
{
    // Unmounted here because the QTemporaryDir member deletes its folder when the test object
    // goes, and a mount point cannot be removed.
    if (m_mounted)
        unmountSmallDisk(m_mount);
}

void tst_SaveFile::writes_data()
{
    QTest::addColumn<QString>("name");            // below the test folder
    QTest::addColumn<QByteArray>("before");       // the file from before; null for none
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ownerOnly");
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<ESaveFailure>("failure");

    const QByteArray big(200 * 1024, 'x');
    QTest::newRow("new file") << "a.json" << QByteArray() << QByteArray("{\"a\":1}\n") << false << false
                              << ESaveFailure::None;
    QTest::newRow("replaces") << "b.json" << QByteArray("old and longer content") << QByteArray("new")
                              << false << false << ESaveFailure::None;
    // QByteArray("") is empty but not null: the save must succeed and leave a file of no bytes in
    // place of the old one.
    QTest::newRow("empty buffer") << "c.json" << QByteArray("old") << QByteArray("") << false << false
                                  << ESaveFailure::None;
    QTest::newRow("larger than the buffer") << "d.bin" << QByteArray("old") << big << false << false
                                            << ESaveFailure::None;
    QTest::newRow("owner only, new") << "e.key" << QByteArray() << QByteArray("secret\n") << true << false
                                     << ESaveFailure::None;
    QTest::newRow("owner only, replaces readable") << "f.key" << QByteArray("old") << QByteArray("secret\n")
                                                   << true << false << ESaveFailure::None;
    QTest::newRow("missing folder") << "missing/sub/g.json" << QByteArray() << QByteArray("x") << false << false
                                    << ESaveFailure::Open;
    QTest::newRow("full disk keeps the old file") << "h.json" << QByteArray("old") << big << false << true
                                                  << ESaveFailure::Write;
}

void tst_SaveFile::writes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ownerOnly);
    QFETCH(bool, fullDisk);
    QFETCH(ESaveFailure, failure);

    if (fullDisk && !m_mounted)
        QSKIP("mounting a small tmpfs needs root");
    const QString folder = fullDisk ? m_mount.path() : m_dir.path();
    const QString path = QDir(folder).filePath(name);
    const QString ballast = QDir(folder).filePath(QStringLiteral("ballast"));
    // Null means that no file was there before; the check is isNull(), as isEmpty() would also
    // match an old file of no bytes.
    if (!before.isNull())
        writePlain(path, before);
    // The ballast comes after the old file, which needs room of its own, and before the listing,
    // so that it counts in both listings.
    if (fullDisk)
        fillDisk(ballast);
    const QStringList filesBefore = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    QString error;
    const ESaveFailure result = saveFileAtomically(path, bytes, &error, ownerOnly);
    const QStringList filesAfter = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Removed before the first check, because a failing QCOMPARE leaves the function at once and
    // the disk would stay full for later rows.
    if (fullDisk)
        QFile::remove(ballast);

    QCOMPARE(result, failure);
    QCOMPARE(error.isEmpty(), failure == ESaveFailure::None);
    if (failure == ESaveFailure::None) {
        QCOMPARE(readAll(path), bytes);
        if (ownerOnly)
            QCOMPARE(QFile::permissions(path), kOwnerOnly);
    } else {
        // A null "before" reads back as equal to an empty file, so existence is checked apart from
        // the content.
        QCOMPARE(QFile::exists(path), !before.isNull());
        QCOMPARE(readAll(path), before);
    }
    // No temporary file stays beside it, and a missing folder is not made.
    QStringList expected = filesBefore;
    // A replaced file is in the list already and is not added twice. For the missing folder both
    // lists are empty, which shows that it was not created.
    if (!expected.contains(QFileInfo(name).fileName()) && failure == ESaveFailure::None)
        expected.append(QFileInfo(name).fileName());
    expected.sort();
    QStringList after = filesAfter;
    after.sort();
    QCOMPARE(after, expected);
    // The bool form agrees.
    if (failure == ESaveFailure::None)
        QVERIFY(writeFileAtomically(path, bytes, nullptr, ownerOnly));
}

// A long file written in packets, its write-back and its syncs started as it
// grows: the file in place holds every piece in order; on a disk too small,
// the piece or the commit fails and the file from before stays; a file never
// committed, or cancelled, leaves the file from before and no temporary.
void tst_SaveFile::piecewise_data()
{
    QTest::addColumn<int>("pieces");
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<QString>("end");
    // A piece is 102400 bytes, so 600 pieces make 61440000 bytes and 170 make 17408000; 8 make
    // 819200, more than three times the 262144 bytes of the small disk.
    QTest::newRow("past several syncs") << 600 << false << "commit";
    QTest::newRow("one piece") << 1 << false << "commit";
    QTest::newRow("full disk") << 8 << true << "commit";
    QTest::newRow("cancelled during a sync") << 170 << false << "cancel";
    QTest::newRow("never committed") << 170 << false << "drop";
}

void tst_SaveFile::piecewise()
{
    QFETCH(int, pieces);
    QFETCH(bool, fullDisk);
    QFETCH(QString, end);
    if (fullDisk && !m_mounted)
        QSKIP("mounting a small tmpfs needs root");
    const QString folder = fullDisk ? m_mount.path() : m_dir.path();
    const QString path = QDir(folder).filePath(QStringLiteral("video.mp4"));
    const QByteArray before("the file from before");
    writePlain(path, before);
    QByteArray expected;
    bool committed = false;
    {
        // The block ends the object's life before the checks; for "drop" its destructor is all
        // that cleans up.
        CPieceSaveFile file(path);
        QVERIFY(file.open());
        bool written = true;
        for (int i = 0; i < pieces && written; ++i) {
            // Neighbouring pieces hold different letters, so a piece lost, doubled or out of place
            // shows in the comparison.
            const QByteArray piece(102400, char('a' + i % 26));
            written = file.writePiece(piece) == piece.size();
            expected += piece;
        }
        QString error;
        // Commit is tried only when each piece was taken whole; after a short write the file is
        // cancelled below instead.
        if (end == QLatin1String("commit"))
            committed = written && file.commit(&error);
        else if (end == QLatin1String("cancel"))
            file.cancel();
        if (!written)
            file.cancel();
    }
    const bool kept = end == QLatin1String("commit") && !fullDisk;
    QCOMPARE(committed, kept);
    QCOMPARE(readAll(path), kept ? expected : before);
    // The pattern matches names that begin with the target's, so a temporary named after it would
    // be listed as a second entry.
    QCOMPARE(QDir(folder).entryList({QStringLiteral("video.mp4*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("video.mp4")});
}

QTEST_GUILESS_MAIN(tst_SaveFile)
#include "tst_savefile.moc"
