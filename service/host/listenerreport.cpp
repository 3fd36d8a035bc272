/*
 * Turns a listener's start, failure and retry signals into one line of text each, writes it to the
 * main log and then emits it for the journal. The attempt number is kept between slots, so a
 * failure line depends on the restart reported before it.
 */
#include "listenerreport.h"

#include "model/logger.h"

namespace OXTServer {

using OXTCore::CLogger;

CListenerReport::CListenerReport(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
{
}

QString CListenerReport::failedText(const QString &name, int port, int attempt, const QString &error, int retryMs)
{
    return QStringLiteral("CServerManager: %1 cannot listen on port %2 (try %3): %4; next try in %5 ms")
        .arg(name)
        .arg(port)
        .arg(attempt)
        .arg(error)
        .arg(retryMs);
}

QString CListenerReport::listeningText(const QString &name, int port)
{
    return QStringLiteral("CServerManager: %1 listens on port %2").arg(name).arg(port);
}

void CListenerReport::slotStarted(int port)
{
    // Counting begins anew, so a failure after a successful start reads as try 1 again.
    m_attempt = 1;
    report(listeningText(m_name, port), false);
}

void CListenerReport::slotStartedFailed(int port, const QString &error)
{
    report(failedText(m_name, port, m_attempt, error, m_retryInterval), true);
}

// The retry's outcome comes next, as a start or a failure of its own.
void CListenerReport::slotRestarting(int retryNumber)
{
    // The first listen was try 1, so retry 1 is reported as try 2.
    m_attempt = retryNumber + 1;
}

void CListenerReport::report(const QString &text, bool failure)
{
    CLogger::instance()->writeLog(text, CLogger::Main);
    emit signalReport(text, failure);
}

} // namespace OXTServer
