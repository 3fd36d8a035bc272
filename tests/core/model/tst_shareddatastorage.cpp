/*
 * Checks the process-wide storage for accounts, system, server settings and archive states: who
 * owns the objects, how its lock behaves, and how archive states move out of a system and back.
 * Each test uses the same singleton, and cleanup destroys it afterwards so that the next test
 * starts empty. Deletion is observed through the object registry, where the GUID of a deleted
 * object is no longer found.
 */
#include "hangbound.h"
#include "devicefixture.h"

#include "model/accountholder.h"
#include "model/archivestateholder.h"
#include "model/objectregistry.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"

#include <QReadWriteLock>
#include <QThread>
#include <QtTest>

#include <atomic>

using namespace OXTCore;
using namespace OXTTest;

class tst_SharedDataStorage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function, also after a failed one, so no stored object
    // reaches the next test.
    void cleanup() { CServerSharedDataStorage::destroyInstance(); }

    void newStorageIsEmpty();
    void storageOwnsItsObjects();
    void settersReplaceAndDelete();
    void takeHandsOver();
    void oneRecursiveLock();
    void lockSharedByReaders();
    void separationInstallsHolder();
    void separationWithoutDeviceHolderInstallsNothing();
};

void tst_SharedDataStorage::newStorageIsEmpty()
{
    CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
    QCOMPARE(CServerSharedDataStorage::instance(), storage);
    QVERIFY(!storage->accountHolder());
    QVERIFY(!storage->system());
    QVERIFY(!storage->serverSettings());
    QVERIFY(!storage->archiveStateHolder());
}

void tst_SharedDataStorage::storageOwnsItsObjects()
{
    CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
    storage->setAccountHolder(COXTAccountHolder::createDefault());
    storage->setSystem(buildProject(1));
    storage->setServerSettings(new COXTServerSettings);
    storage->setArchiveStateHolder(new COXTArchiveStateHolder);
    // The GUIDs are noted first, because the objects can no longer be asked once the storage is
    // destroyed.
    const QUuid system = storage->system()->objectGuid();
    const QUuid settings = storage->serverSettings()->objectGuid();
    const QUuid accounts = storage->accountHolder()->objectGuid();
    CServerSharedDataStorage::destroyInstance();
    QVERIFY(!CObjectRegistry::instance()->object(system));
    QVERIFY(!CObjectRegistry::instance()->object(settings));
    QVERIFY(!CObjectRegistry::instance()->object(accounts));
    // Asking for the instance after destruction creates a new, empty storage, so pointers to the
    // old one must not be kept.
    QVERIFY(!CServerSharedDataStorage::instance()->system());
}

void tst_SharedDataStorage::settersReplaceAndDelete()
{
    CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
    auto *first = new COXTServerSettings;
    const QUuid firstGuid = first->objectGuid();
    storage->setServerSettings(first);
    // Setting the object already held must not delete it, or the storage would keep a pointer to
    // freed memory. A different object does replace and delete the old one, as the GUID lookup
    // below shows.
    storage->setServerSettings(first);  // the same object stays
    QCOMPARE(storage->serverSettings(), first);
    storage->setServerSettings(new COXTServerSettings);
    QVERIFY(!CObjectRegistry::instance()->object(firstGuid));
}

void tst_SharedDataStorage::takeHandsOver()
{
    CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
    storage->setSystem(new COXTSystem);
    // Ownership passes to the caller and the storage forgets the pointer. If it kept it, cleanup
    // would delete the system a second time.
    QScopedPointer<COXTSystem> system(storage->takeSystem());
    QVERIFY(system);
    QVERIFY(!storage->system());
}

void tst_SharedDataStorage::oneRecursiveLock()
{
    QReadWriteLock *lock = CServerSharedDataStorage::lock();
    QVERIFY(lock);
    QCOMPARE(CServerSharedDataStorage::lock(), lock);
    QCOMPARE(CServerSharedDataStorage::lockIfAlive(), lock);
    // The same thread takes it again, for writing and for reading.
    QVERIFY(lock->tryLockForWrite());
    // A non-recursive QReadWriteLock would return false here. Each successful lock needs its own
    // unlock, so two follow.
    QVERIFY(lock->tryLockForWrite());
    lock->unlock();
    lock->unlock();
    QVERIFY(lock->tryLockForRead());
    QVERIFY(lock->tryLockForRead());
    lock->unlock();
    lock->unlock();
}

void tst_SharedDataStorage::lockSharedByReaders()
{
    QReadWriteLock *lock = CServerSharedDataStorage::lock();
    // Held to the end of the test, so the other thread meets a lock that is already taken for
    // reading.
    QReadLocker reader(lock);
    std::atomic<int> readerGot{0};
    std::atomic<int> writerGot{0};
    QScopedPointer<QThread> other(QThread::create([&] {
        // A second reader gets in beside the first. The writer gives up after 50 ms because the
        // main thread never releases its read lock meanwhile.
        if (lock->tryLockForRead(100)) {
            readerGot = 1;
            lock->unlock();
        }
        if (lock->tryLockForWrite(50)) {
            writerGot = 1;
            lock->unlock();
        }
    }));
    other->start();
    // The thread uses local variables by reference, so it must finish before they are read and go
    // out of scope. Its lock attempts wait at most about 150 ms.
    QVERIFY(other->wait(OXTTest::hangBound(2000)));
    QCOMPARE(readerGot.load(), 1);
    QCOMPARE(writerGot.load(), 0);
}

void tst_SharedDataStorage::separationInstallsHolder()
{
    CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
    QScopedPointer<COXTSystem> system(buildProject(1));
    storage->separateArchiveStates(system.data());
    QVERIFY(storage->archiveStateHolder());
    // The project built here yields seven archive states. Restoring puts them back and leaves the
    // holder installed but empty, so its count is 0.
    QCOMPARE(storage->archiveStateHolder()->count(), 7);
    storage->restoreArchiveStates(system.data());
    QCOMPARE(storage->archiveStateHolder()->count(), 0);
}

void tst_SharedDataStorage::separationWithoutDeviceHolderInstallsNothing()
{
    CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
    // A bare system has no device holder and so nothing to separate. The storage's holder stays
    // null, which code reading it has to expect.
    COXTSystem system;
    storage->separateArchiveStates(&system);
    QVERIFY(!storage->archiveStateHolder());
}

QTEST_GUILESS_MAIN(tst_SharedDataStorage)
#include "tst_shareddatastorage.moc"
