#include "noticerelay.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <utility>

namespace OXTClient {

CNoticeRelay::CNoticeRelay(QObject *parent)
    : QObject(parent)
    , m_resumeTimer(new QTimer(this))
{
    m_resumeTimer->setSingleShot(true);
    m_resumeTimer->setInterval(0);
    connect(m_resumeTimer, &QTimer::timeout, this, &CNoticeRelay::deliver);
}

CNoticeRelay::~CNoticeRelay() = default;

bool CNoticeRelay::inOwnThread() const
{
    return QThread::currentThread() == thread();
}

void CNoticeRelay::post(Notice notice)
{
    if (inOwnThread()) {
        notice();
        return;
    }
    SNotice posted;
    posted.run = std::move(notice);
    append(std::move(posted));
}

void CNoticeRelay::postToBatch(int kind, const QUuid &guid, BatchNotice notice)
{
    if (inOwnThread()) {
        notice({guid});
        return;
    }
    {
        // A batch still waiting has its wake-up asked.
        const QMutexLocker lock(&m_mutex);
        if (!m_incoming.isEmpty() && m_incoming.last().kind == kind && m_incoming.last().guids.size() < BatchLimit) {
            m_incoming.last().guids.append(guid);
            return;
        }
    }
    SNotice posted;
    posted.batch = std::move(notice);
    posted.kind = kind;
    posted.guids.append(guid);
    append(std::move(posted));
}

// The wake-up is posted once the mutex is let go: posted under it, it woke
// the relay's thread into a delivery that found the mutex still held nearly
// every time, and slept on it. A delivery that runs meanwhile takes the
// notice; the delivery woken then finds nothing to run.
void CNoticeRelay::append(SNotice &&notice)
{
    bool wake = false;
    {
        const QMutexLocker lock(&m_mutex);
        m_incoming.append(std::move(notice));
        wake = claimWakeLocked();
    }
    if (wake)
        postWake();
}

bool CNoticeRelay::claimWakeLocked()
{
    if (m_wakeQueued)
        return false;
    m_wakeQueued = true;
    return true;
}

void CNoticeRelay::postWake()
{
    QMetaObject::invokeMethod(this, &CNoticeRelay::deliver, Qt::QueuedConnection);
}

void CNoticeRelay::deliver()
{
    {
        const QMutexLocker lock(&m_mutex);
        m_wakeQueued = false;
        for (SNotice &notice : m_incoming)
            m_ready.push_back(std::move(notice));
        m_incoming.clear();
    }
    QElapsedTimer clock;
    clock.start();
    const QPointer<CNoticeRelay> alive(this);
    while (!m_ready.empty()) {
        if (clock.elapsed() >= SliceMs) {
            m_resumeTimer->stop();
            bool wake = false;
            {
                const QMutexLocker lock(&m_mutex);
                wake = claimWakeLocked();
            }
            if (wake)
                postWake();
            return;
        }
        // Taken off before it runs: an event loop it runs (a modal dialog)
        // goes on with the next, as it would with queued signals.
        SNotice notice = std::move(m_ready.front());
        m_ready.pop_front();
        if (!m_ready.empty() && !m_resumeTimer->isActive())
            m_resumeTimer->start();
        if (notice.batch)
            notice.batch(notice.guids);
        else
            notice.run();
        // A notice may end the connection, and the relay with it.
        if (!alive)
            return;
    }
    // Notices posted meanwhile have their wake-up asked already: they run
    // at the event loop's next pass.
    m_resumeTimer->stop();
}

} // namespace OXTClient
