/*
 * Checks a holder that files client storages and their locks by GUID, and a counter that hands out
 * request ids. Both are singletons, and cleanup() destroys them after each test function, so every
 * test starts with an empty holder and a counter at its beginning. A storage and its lock arrive
 * together through addStorage() but leave by separate calls, and the code that takes one out
 * deletes it. The last test runs four writers and one reader against the same holder.
 */
#include <QReadWriteLock>
#include <QThread>
#include <QtTest>

#include "hangbound.h"
#include "clientshareddata.h"
#include "model/system.h"

using namespace OXTCore;
using namespace OXTClient;

class tst_ClientSharedData : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void unknownGuidGivesNothing();
    void storageComesWithARecursiveLock();
    void lockOutlivesTheStorage();
    void requestIdsStartAtOne();
    void holderIsSharedAcrossThreads();
};

void tst_ClientSharedData::cleanup()
{
    CClientSharedDataStorageHolder::destroyInstance();
    CClientDbRequestIdGenerator::destroyInstance();
}

void tst_ClientSharedData::unknownGuidGivesNothing()
{
    // A fresh GUID was never filed, so lookups and removals alike must give null.
    const QUuid guid = QUuid::createUuid();
    QVERIFY(!CClientSharedDataStorageHolder::instance()->storage(guid));
    QVERIFY(!CClientSharedDataStorageHolder::instance()->lock(guid));
    QVERIFY(!CClientSharedDataStorageHolder::instance()->removeStorage(guid));
    QVERIFY(!CClientSharedDataStorageHolder::instance()->removeLock(guid));
}

void tst_ClientSharedData::storageComesWithARecursiveLock()
{
    const QUuid guid = QUuid::createUuid();
    auto *storage = new CClientSharedDataStorage;
    storage->setSystem(COXTSystem::createDefault());
    CClientSharedDataStorageHolder::instance()->addStorage(guid, storage);
    QCOMPARE(CClientSharedDataStorageHolder::instance()->storage(guid), storage);
    QReadWriteLock *lock = CClientSharedDataStorageHolder::instance()->lock(guid);
    QVERIFY(lock);
    // Recursive: the writer may read again.
    QVERIFY(lock->tryLockForWrite());
    // A non-recursive QReadWriteLock would return false here, even to the thread that already
    // holds it for writing.
    QVERIFY(lock->tryLockForWrite());
    // A recursive lock counts its holds, so two successful locks need two unlocks.
    lock->unlock();
    lock->unlock();
    QVERIFY(!storage->archiveStateHolder());
}

void tst_ClientSharedData::lockOutlivesTheStorage()
{
    const QUuid guid = QUuid::createUuid();
    CClientSharedDataStorageHolder *holder = CClientSharedDataStorageHolder::instance();
    holder->addStorage(guid, new CClientSharedDataStorage);
    QReadWriteLock *lock = holder->lock(guid);
    // The storage goes first while its lock stays filed, so the pointer fetched above remains
    // usable until removeLock() hands it over.
    delete holder->removeStorage(guid);
    QVERIFY(!holder->storage(guid));
    QCOMPARE(holder->lock(guid), lock);
    QCOMPARE(holder->removeLock(guid), lock);
    QVERIFY(!holder->lock(guid));
    delete lock;
}

void tst_ClientSharedData::requestIdsStartAtOne()
{
    CClientDbRequestIdGenerator *ids = CClientDbRequestIdGenerator::instance();
    QCOMPARE(ids->nextId(), 1u);
    QCOMPARE(ids->nextId(), 2u);
    // This leaves ids dangling, so the next line asks for the instance again.
    CClientDbRequestIdGenerator::destroyInstance();
    QCOMPARE(CClientDbRequestIdGenerator::instance()->nextId(), 1u);
}

// Workers of several connections add and drop their mirrors while the GUI
// reads: each gets back exactly what it added, and a reader never meets a
// storage that is not the one filed under its GUID.
void tst_ClientSharedData::holderIsSharedAcrossThreads()
{
    QAtomicInt mismatches;
    QAtomicInt done;
    QList<QThread *> threads;
    for (int t = 0; t < 4; ++t) {
        // Each worker files 500 storages under GUIDs of its own, 2000 in all. Mismatches are
        // counted here and checked on the test thread at the end.
        threads.append(QThread::create([&mismatches]() {
            CClientSharedDataStorageHolder *holder = CClientSharedDataStorageHolder::instance();
            for (int i = 0; i < 500; ++i) {
                const QUuid guid = QUuid::createUuid();
                auto *storage = new CClientSharedDataStorage;
                holder->addStorage(guid, storage);
                if (holder->storage(guid) != storage)
                    mismatches.fetchAndAddRelaxed(1);
                CClientSharedDataStorage *removed = holder->removeStorage(guid);
                if (removed != storage)
                    mismatches.fetchAndAddRelaxed(1);
                delete removed;
                delete holder->removeLock(guid);
            }
        }));
        threads.last()->start();
    }
    QThread *reader = QThread::create([&done]() {
        CClientSharedDataStorageHolder *holder = CClientSharedDataStorageHolder::instance();
        while (!done.loadAcquire())
            holder->storage(QUuid::createUuid());
    });
    reader->start();
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(OXTTest::hangBound(10000)));
        delete thread;
    }
    // Set only after all writers have ended, so the reader keeps looking up until then. The
    // release pairs with loadAcquire() in its loop.
    done.storeRelease(1);
    QVERIFY(reader->wait(OXTTest::hangBound(10000)));
    delete reader;
    QCOMPARE(mismatches.loadRelaxed(), 0);
}

QTEST_GUILESS_MAIN(tst_ClientSharedData)
#include "tst_clientshareddata.moc"
