/*
 * Passes each byte array as a URL to a requester and forwards its replies and errors as the
 * connection's own signals. The requester is created on the first start and survives stop(), which
 * only disconnects it.
 */
#include "authrequestconnection.h"

#include "model/connectioninfo.h"
#include "transport/requester.h"

namespace OXTCore {

namespace {

constexpr int RequestTimeoutMs = 3000;

} // namespace

void CAuthRequestConnection::start()
{
    if (isStarted())
        return;
    const auto *info = infoAs<COXTAuthRequestConnectionInfo>();
    if (!info) {
        emit signalFailedStart(noConnectionInfoText());
        return;
    }
    // The login is set only when the requester is created; a restart reuses both.
    if (!m_requester) {
        m_requester = new CRequester(this);
        // Only the API units log in; the others carry the login in the URL.
        if (info->connectionType() == ConnectionTypeApi)
            m_requester->setUserAndPassword(info->user(), info->password());
    }
    // Paired with the disconnects in stop(): connections left in place would deliver each reply
    // twice after a restart.
    connect(m_requester, &CRequester::requestError, this, &CAuthRequestConnection::slotError);
    connect(m_requester, &CRequester::signalResponceGetted, this, &CBaseConnection::signalResponceGetted);
    markStarted();
}

void CAuthRequestConnection::stop()
{
    if (!isStarted())
        return;
    disconnect(m_requester, &CRequester::requestError, this, &CAuthRequestConnection::slotError);
    disconnect(m_requester, &CRequester::signalResponceGetted, this, &CBaseConnection::signalResponceGetted);
    markStopped();
}

void CAuthRequestConnection::send(const QByteArray &data)
{
    if (!isStarted() || !m_requester)
        return;
    m_requester->setRequestTimeout(RequestTimeoutMs);
    m_requester->get(QString::fromUtf8(data));
}

void CAuthRequestConnection::slotError(int error)
{
    // The numeric code travels as decimal text.
    emit signalError(QString::number(error));
}

} // namespace OXTCore
