/*
 * Spreads loaders over a small pool of event-loop threads and ends each thread when its last
 * loader is gone. Adopting counts a loader into a thread and moves it there; retiring queues its
 * deletion in that thread, which then counts it out. One mutex guards the list and its counts.
 */
#include "uploads/uploadthreads.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QObject>
#include <QThread>

#include "platform/processors.h"

namespace OXTServer {

CUploadThreads &CUploadThreads::instance()
{
    static CUploadThreads threads;
    return threads;
}

// 2 processors give 1, raised to 2; 6 give 3; 16 give 8, cut to 4.
CUploadThreads::CUploadThreads()
    : m_maxThreads(qBound(2, OXTPlatform::usableProcessorCount() / 2, 4))
{
}

void CUploadThreads::adopt(QObject *loader)
{
    QMutexLocker locker(&m_mutex);
    int chosen = -1;
    for (int i = 0; i < m_threads.size(); ++i) {
        if (chosen < 0 || m_threads.at(i).loaders < m_threads.at(chosen).loaders)
            chosen = i;
    }
    if (chosen < 0 || (m_threads.at(chosen).loaders > 0 && m_threads.size() < m_maxThreads)) {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("ArchiveDataLoaderThread"));
        // Deleted in the thread that made it once it has ended.
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start(QThread::NormalPriority);
        m_threads.append({thread, 0});
        chosen = m_threads.size() - 1;
    }
    ++m_threads[chosen].loaders;
    loader->moveToThread(m_threads.at(chosen).thread);
}

void CUploadThreads::retire(QObject *loader)
{
    // Read now, as the loader is gone by the time its thread is counted down.
    QThread *thread = loader->thread();
    QMetaObject::invokeMethod(
        loader,
        [this, loader, thread] {
            delete loader;
            released(thread);
        },
        Qt::QueuedConnection);
}

void CUploadThreads::released(QThread *thread)
{
    QMutexLocker locker(&m_mutex);
    for (int i = 0; i < m_threads.size(); ++i) {
        if (m_threads.at(i).thread != thread)
            continue;
        if (--m_threads[i].loaders == 0) {
            // Removed under the lock before it quits, so adopt cannot choose a thread that is
            // ending.
            m_threads.removeAt(i);
            thread->quit();
        }
        return;
    }
}

int CUploadThreads::threadCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_threads.size();
}

} // namespace OXTServer
