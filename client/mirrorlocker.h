#pragma once

#include <QReadWriteLock>
#include <QThread>
#include <QUuid>

#include "clientshareddata.h"

namespace OXTClient {

// A conversation's mirror held under its lock for the scope: the lock is
// fetched first, then the storage, so that a mirror dropped meanwhile is
// seen as absent. storage() is null without lock or mirror.
class CMirrorLocker
{
public:
    // WriteValues: a write that sets values of the mirror's objects but adds
    // or removes none; any other write may, so the mirror's index of its
    // objects is made again after it.
    enum class EMode { Read, Write, WriteValues };

    CMirrorLocker(const QUuid &interactionGuid, EMode mode)
        : m_lock(CClientSharedDataStorageHolder::instance()->lock(interactionGuid))
    {
        if (!m_lock)
            return;
        if (mode == EMode::Read)
            lockForReading(m_lock);
        else
            m_lock->lockForWrite();
        m_storage = CClientSharedDataStorageHolder::instance()->storage(interactionGuid);
        if (m_storage && mode == EMode::Write)
            m_storage->objectsChanged();
    }
    ~CMirrorLocker()
    {
        if (m_lock)
            m_lock->unlock();
    }
    CMirrorLocker(const CMirrorLocker &) = delete;
    CMirrorLocker &operator=(const CMirrorLocker &) = delete;

    CClientSharedDataStorage *storage() const { return m_storage; }
    // Releases the lock before the scope ends.
    void unlock()
    {
        if (m_lock)
            m_lock->unlock();
        m_lock = nullptr;
        m_storage = nullptr;
    }

private:
    // The connection's thread holds the write lock for a moment only, and
    // tells what it wrote before it lets go: the GUI thread, woken by that
    // notice, found the lock still held nearly every time, and its sleep and
    // wake on it cost more than the wait (a tenth of the GUI thread's time in
    // a burst of added devices). A reader tries again for a moment first.
    static void lockForReading(QReadWriteLock *lock)
    {
        constexpr int kTries = 64;
        for (int i = 0; i < kTries; ++i) {
            if (lock->tryLockForRead())
                return;
            QThread::yieldCurrentThread();
        }
        lock->lockForRead();
    }

    QReadWriteLock *m_lock = nullptr;
    CClientSharedDataStorage *m_storage = nullptr;
};

} // namespace OXTClient
