#include "servicestateworker.h"

namespace OXTServerController {

CServiceStateWorker::CServiceStateWorker(const QString &programPath)
    : m_control(programPath)
{
}

void CServiceStateWorker::poll()
{
    const bool installed = m_control.installed();
    emit stateRead(installed, m_control.running());
}

// The results of start and stop are not reported: the next state tells.
void CServiceStateWorker::startService()
{
    if (m_control.installed() && !m_control.running())
        m_control.start();
    poll();
}

void CServiceStateWorker::stopService()
{
    if (m_control.running())
        m_control.stop();
    poll();
}

void CServiceStateWorker::stopForExit()
{
    if (m_control.running())
        m_control.stop();
    emit stoppedForExit();
}

} // namespace OXTServerController
