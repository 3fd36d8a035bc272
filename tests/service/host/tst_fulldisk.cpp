// The service's files on a full disk: a save that cannot be written fails,
// leaves the file from before as it was, and works again once room returns.
// A small tmpfs is mounted for it, which needs root; elsewhere it is skipped.

#include <QtTest>

#include <QReadWriteLock>
#include <QTemporaryDir>

#include "archivefixtures.h"

#include "archive/kvt80archivedata.h"
#include "dispatcher/serversharedata.h"
#include "host/serverconfiguration.h"
#include "model/shareddatastorage.h"
#include "model/system.h"

#include "smalldisk.h"

using namespace OXTCore;
using namespace OXTServer;
using namespace OXTTest;

namespace {

// A file that cannot be opened reads as empty, so a save that lost the old file fails the
// comparison with the earlier bytes.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds unsaved data for one device: one day with one channel and one stream of the given number
// of event blocks. The map holds plain pointers, which the caller must delete.
TPendingArchiveMap pendingOf(const QUuid &device, int events)
{
    auto *data = new COXTKVT80ArchiveData;
    data->setDeviceGuid(device);
    QList<COXTKVT80BaseArchiveDataBlock *> blocks;
    for (int i = 0; i < events; ++i)
        blocks.append(OXTTest::eventBlock(OXTTest::blockIndex(3, 16 + i), 1000 + i, 7));
    data->addArchiveDataDayItem(OXTTest::day({OXTTest::channelInfo(0, "P")}, {OXTTest::stream(1, blocks)}));
    TPendingArchiveMap map;
    map.insert(device, data);
    return map;
}

} // namespace

// initTestCase() mounts the small disk once; each test saves with room, fills the disk with a file
// named ballast, and saves again.
class tst_FullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void configurationSaveKeepsTheOldFile();
    void unsavedArchiveSaveKeepsTheOldFile();

private:
    QString path(const QString &name) const { return m_mount.path() + QLatin1Char('/') + name; }

    QTemporaryDir m_mount;
    // Set only after the mount has succeeded, so that cleanupTestCase() never unmounts what was
    // not mounted.
    bool m_mounted = false;
};

void tst_FullDisk::initTestCase()
{
    // A skip here skips every test of the class, since none makes sense without the small disk.
    if (geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    QVERIFY(m_mount.isValid());
    if (!mountSmallDisk(m_mount, "1m"))
        QSKIP("no tmpfs can be mounted here");
    m_mounted = true;
}

void tst_FullDisk::cleanupTestCase()
{
    if (m_mounted)
        unmountSmallDisk(m_mount);
}

void tst_FullDisk::cleanup()
{
    // Runs after a failed test too, so that a ballast left behind does not take the next test's
    // room.
    QFile::remove(path(QStringLiteral("ballast")));
    CServerSharedDataStorage::destroyInstance();
}

void tst_FullDisk::configurationSaveKeepsTheOldFile()
{
    const QString file = path(QStringLiteral("ServerConfiguration"));
    createDefaults();
    QVERIFY(saveConfiguration(file));
    const QByteArray before = readAll(file);
    fillDisk(path(QStringLiteral("ballast")));
    QVERIFY(!saveConfiguration(file));
    QCOMPARE(readAll(file), before);
    // The two are the configuration and the ballast. Hidden files are listed as well, so a
    // temporary under a dotted name would make three.
    QCOMPARE(QDir(m_mount.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no temporary left
    // Drops the configuration in memory, so that the load below has to take it from the file.
    CServerSharedDataStorage::destroyInstance();
    QVERIFY(loadConfiguration(file));
    QFile::remove(path(QStringLiteral("ballast")));
    QVERIFY(saveConfiguration(file));
}

void tst_FullDisk::unsavedArchiveSaveKeepsTheOldFile()
{
    const QString file = path(QStringLiteral("ArchiveUnsavedData"));
    const QUuid device = QUuid::createUuid();
    QReadWriteLock lock;
    TPendingArchiveMap small = pendingOf(device, 2);
    QVERIFY(saveUnsavedArchiveData(file, &lock, small));
    const QByteArray before = readAll(file);
    fillDisk(path(QStringLiteral("ballast")));
    // Far more events than the two saved before, so the new content needs more room and differs
    // from the old.
    TPendingArchiveMap large = pendingOf(device, 2000);
    QVERIFY(!saveUnsavedArchiveData(file, &lock, large));
    QCOMPARE(readAll(file), before);
    QFile::remove(path(QStringLiteral("ballast")));
    QVERIFY(saveUnsavedArchiveData(file, &lock, large));
    TPendingArchiveMap loaded;
    QVERIFY(loadUnsavedArchiveData(file, nullptr, loaded));
    const auto *data = objectCast<COXTKVT80ArchiveData>(loaded.value(device));
    QVERIFY(data);
    // 2000 blocks show that the large set replaced the small one once there was room; the old file
    // held 2.
    QCOMPARE(data->dayItems().first()->streams().first()->blockCount(), 2000);
    // The loaded map has objects of its own besides those of the two built here, so all three are
    // emptied.
    qDeleteAll(small);
    qDeleteAll(large);
    qDeleteAll(loaded);
}

QTEST_GUILESS_MAIN(tst_FullDisk)
#include "tst_fulldisk.moc"
