/*
 * Holds the started flag and reports its changes by signal; start() and stop() act only on a real
 * change, so repeated calls emit nothing.
 */
#include "baseconnection.h"

#include "model/connectioninfo.h"

namespace OXTCore {

CBaseConnection::CBaseConnection(COXTBaseConnectionInfo *connectionInfo, QObject *parent)
    : QObject(parent)
    , m_connectionInfo(connectionInfo)
{
}

CBaseConnection::~CBaseConnection()
{
    // A virtual stop() called here would not reach a subclass, so the base reports the stop
    // itself, with the flag already cleared for receivers that ask isStarted().
    if (m_started) {
        m_started = false;
        emit signalStopped();
    }
    delete m_connectionInfo;
}

void CBaseConnection::start()
{
    if (m_started)
        return;
    markStarted();
}

void CBaseConnection::stop()
{
    if (!m_started)
        return;
    markStopped();
}

void CBaseConnection::send(const QByteArray &)
{
}

void CBaseConnection::markStarted()
{
    m_started = true;
    emit signalStarted();
}

void CBaseConnection::markStopped()
{
    m_started = false;
    emit signalStopped();
}

QString noConnectionInfoText()
{
    return QObject::tr("No information about connection", "ConnectionConstant");
}

} // namespace OXTCore
