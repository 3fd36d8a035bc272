#include "requester.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace OXTCore {

CRequester::CRequester(QObject *parent)
    : QObject(parent)
    , m_networkManager(new QNetworkAccessManager)
{
    connect(m_networkManager, &QNetworkAccessManager::authenticationRequired, this,
            &CRequester::authenticationSlot);
}

CRequester::~CRequester()
{
    delete m_networkManager;
}

void CRequester::setUserAndPassword(const QString &user, const QString &password)
{
    m_user = user;
    m_password = password;
}

void CRequester::authenticationSlot(QNetworkReply *reply, QAuthenticator *authenticator)
{
    Q_UNUSED(reply)
    authenticator->setUser(m_user);
    authenticator->setPassword(m_password);
}

void CRequester::setRequestTimeout(int val)
{
    if (val >= 0)
        m_requestTimeout = val;
}

void CRequester::resetRequestTimeout()
{
    m_requestTimeout = 0;
}

void CRequester::processResponce(const QByteArray &body)
{
    emit signalResponceGetted(body);
}

void CRequester::get(const QString &url)
{
    const QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    QNetworkReply *reply = m_networkManager->get(request);

    QTimer timer;
    timer.setSingleShot(true);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (m_requestTimeout != 0) {
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(m_requestTimeout);
    }
    // A reply that finished before the loop runs would never end it.
    if (!reply->isFinished())
        loop.exec();

    if (m_requestTimeout == 0 || timer.isActive() || reply->isFinished()) {
        timer.stop();
        deliverReply(reply);
        return;
    }
    disconnect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    abandonReply(reply);
    emit requestError(0);
    emit signalResponceGetted(QByteArray());
}

void CRequester::onResult(QNetworkReply *reply)
{
    if (reply)
        deliverReply(reply);
}

// The requester serves a connection for its whole life, so each reply is
// released as soon as it has been read.
void CRequester::deliverReply(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError)
        emit requestError(int(reply->error()));
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    processResponce(body);
}

// A request that ran out of time is never read: it is cancelled and released.
void CRequester::abandonReply(QNetworkReply *reply)
{
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

} // namespace OXTCore
