// What the pending store holds when the service saves its unsaved archive
// file must come back from that file at the next start, days and blocks.

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QReadWriteLock>
#include <QTemporaryDir>

#include "archivefixtures.h"

#include "archive/kvt80archivedata.h"
#include "dispatcher/serversharedata.h"
#include "archive/pendingarchivestorage.h"

using namespace OXTCore;
using namespace OXTServer;

namespace {

QJsonArray fileArray(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array() : QJsonArray();
}

} // namespace

class tst_UnsavedArchiveReload : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { COXTKVT80PendingArchiveStorage::destroyInstance(); }
    void pendingDataComesBack_data();
    void pendingDataComesBack();
    void plainArchiveDataIsStillSkipped();
};

void tst_UnsavedArchiveReload::pendingDataComesBack_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("blocks");
    QTest::newRow("one day, one block") << 1 << 1;
    QTest::newRow("three days of forty blocks") << 3 << 40;
}

// The pending objects are made by the store itself, in the form the kernels fill.
void tst_UnsavedArchiveReload::pendingDataComesBack()
{
    QFETCH(int, days);
    QFETCH(int, blocks);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ArchiveUnsavedData"));
    const QUuid device = QUuid::createUuid();
    COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
    COXTKVT80ArchiveData *pending = store->pendingDatabaseData(device);
    QVERIFY(pending);
    for (int d = 0; d < days; ++d) {
        QList<COXTKVT80BaseArchiveDataBlock *> list;
        for (int b = 0; b < blocks; ++b)
            list.append(OXTTest::eventBlock(OXTTest::blockIndex(quint32(8 * d), quint32(16 + b)), 1000 + b, 7));
        COXTKVT80ArchiveDataDayItem *day = OXTTest::day({OXTTest::channelInfo(0, "P")}, {OXTTest::stream(1, list)});
        day->setDate(QDate(2024, 3, 1).addDays(d));
        pending->addArchiveDataDayItem(day);
    }
    QReadWriteLock lock;
    QVERIFY(saveUnsavedArchiveData(path, &lock, store->pendingForDatabase()));
    QCOMPARE(fileArray(path).size(), 1);

    TPendingArchiveMap loaded;
    QVERIFY(loadUnsavedArchiveData(path, &lock, loaded));
    const auto *back = objectCast<COXTKVT80ArchiveData>(loaded.value(device));
    QVERIFY(back);
    QCOMPARE(back->dayItems().size(), days);
    for (const COXTKVT80ArchiveDataDayItem *day : back->dayItems())
        QCOMPARE(day->streams().value(1)->blockCount(), blocks);
    // Written again, it is the same file: the form the kernels gave is kept.
    QCOMPARE(back->type(), pending->type());
    const QString again = dir.filePath(QStringLiteral("again"));
    QVERIFY(saveUnsavedArchiveData(again, &lock, loaded));
    QCOMPARE(fileArray(again), fileArray(path));
    qDeleteAll(loaded);
}

// An entry without days is no KVT-80 archive; it is left out as before.
void tst_UnsavedArchiveReload::plainArchiveDataIsStillSkipped()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ArchiveUnsavedData"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QUuid device = QUuid::createUuid();
    QJsonObject plain{{"Type", 0}, {"DeviceGuid", device.toString()}, {"SourceType", 0}};
    QJsonObject otherType{{"Type", 2}, {"DeviceGuid", device.toString()}, {"SourceType", 0}, {"DataDayItems", QJsonArray()}};
    file.write(QJsonDocument(QJsonArray{plain, otherType}).toJson());
    file.close();
    TPendingArchiveMap loaded;
    QVERIFY(loadUnsavedArchiveData(path, nullptr, loaded));
    QVERIFY(loaded.isEmpty());
}

QTEST_GUILESS_MAIN(tst_UnsavedArchiveReload)
#include "tst_unsavedarchivereload.moc"
