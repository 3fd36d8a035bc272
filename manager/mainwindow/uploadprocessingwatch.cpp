// The processed notices the manager waits for after its uploads, and the
// report of those that do not come in time.

#include "uploadprocessingwatch.h"

#include <QTimer>

#include "connectionholder.h"
#include "model/logger.h"

namespace OXTGui {

using OXTClient::CClientConnectionHolder;
using OXTCore::CLogger;

namespace {

// The longest pause between two checks; uploadEnded shortens it for small time-outs.
constexpr int kWatchIntervalMs = 1000;

} // namespace

// The timer is only prepared here and starts with the first ended upload that awaits a notice. The
// holder's signals come for every connection, so both slots compare the GUID.
CUploadProcessingWatch::CUploadProcessingWatch(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(kWatchIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &CUploadProcessingWatch::slotCheck);
    connect(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionArchiveIsFullyDownloaded,
            this, &CUploadProcessingWatch::slotProcessed);
    connect(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionPopUpMessage, this,
            &CUploadProcessingWatch::slotNote);
}

// The timer in the new entry is left invalid, which marks the upload as still running: slotCheck
// passes over it however long the sending takes.
void CUploadProcessingWatch::expect(const QUuid &connectionGuid, const QString &name)
{
    m_pending.append(SPending{connectionGuid, name, QElapsedTimer()});
}

bool CUploadProcessingWatch::uploadEnded(const QUuid &connectionGuid, const QString &name, bool noticeFollows)
{
    for (int i = 0; i < m_pending.size(); ++i) {
        SPending &pending = m_pending[i];
        // An entry whose clock runs belongs to an earlier upload of the same name and is passed
        // over.
        if (pending.connectionGuid != connectionGuid || pending.name != name || pending.since.isValid())
            continue;
        if (!noticeFollows) {
            m_pending.removeAt(i);
            return false;
        }
        pending.since.start();
        // Checks four times per time-out, within 10 to 1000 ms: 600000 gives 1000, 2000 gives 500,
        // 20 gives 10.
        m_timer->setInterval(qBound(10, m_timeoutMs / 4, kWatchIntervalMs));
        if (!m_timer->isActive())
            m_timer->start();
        return false;
    }
    // The service was quicker than the last acknowledgement.
    return noticeFollows;
}

// Takes out one entry per notice, the oldest of that name, even while its upload still runs;
// uploadEnded then finds none and returns true.
void CUploadProcessingWatch::slotProcessed(const QUuid &connectionGuid, const QString &name)
{
    for (int i = 0; i < m_pending.size(); ++i) {
        if (m_pending.at(i).connectionGuid == connectionGuid && m_pending.at(i).name == name) {
            m_pending.removeAt(i);
            break;
        }
    }
    if (m_pending.isEmpty())
        m_timer->stop();
}

void CUploadProcessingWatch::slotNote(const QUuid &connectionGuid, const QString &text)
{
    // Goes backwards so that a removal does not shift entries yet to be visited. Empty names are
    // excluded because each text contains the empty string.
    for (int i = m_pending.size() - 1; i >= 0; --i) {
        const SPending &pending = m_pending.at(i);
        if (pending.connectionGuid == connectionGuid && !pending.name.isEmpty() && text.contains(pending.name))
            m_pending.removeAt(i);
    }
    if (m_pending.isEmpty())
        m_timer->stop();
}

void CUploadProcessingWatch::slotCheck()
{
    for (int i = 0; i < m_pending.size();) {
        if (!m_pending.at(i).since.isValid() || m_pending.at(i).since.elapsed() < m_timeoutMs) {
            ++i;
            continue;
        }
        // Taken out before the signal, so each late upload is reported once; the index stays, as
        // the next entry has moved into its place.
        const SPending late = m_pending.takeAt(i);
        CLogger::instance()->writeLog(QStringLiteral("No processed notice for the upload ") + late.name,
                                      CLogger::Main);
        emit signalNotConfirmed(late.connectionGuid, late.name);
    }
    if (m_pending.isEmpty())
        m_timer->stop();
}

} // namespace OXTGui
