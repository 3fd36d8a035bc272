#include "threadcollector.h"

namespace OXTGui {

CThreadGarbageCollector::CThreadGarbageCollector(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(30000);
    connect(&m_timer, &QTimer::timeout, this, &CThreadGarbageCollector::slotPoolCleanerTimeout);
}

CThreadGarbageCollector::~CThreadGarbageCollector()
{
    // At exit a thread still running is waited for: deleting it running would abort the program.
    for (QThread *thread : qAsConst(m_threads)) {
        if (thread && thread->wait())
            delete thread;
    }
}

void CThreadGarbageCollector::append(QThread *thread)
{
    m_threads.append(thread);
}

void CThreadGarbageCollector::slotGetGarbage(const QList<QThread *> &threads)
{
    m_threads.append(threads);
    if (!m_timer.isActive())
        m_timer.start();
}

void CThreadGarbageCollector::slotPoolCleanerTimeout()
{
    m_threads.removeAll(nullptr);
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        // A converter with nothing to convert never starts: it is done as well.
        if (!(*it)->isRunning()) {
            (*it)->deleteLater();
            it = m_threads.erase(it);
        } else {
            ++it;
        }
    }
    if (m_threads.isEmpty())
        m_timer.stop();
}

} // namespace OXTGui
