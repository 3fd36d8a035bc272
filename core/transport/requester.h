#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;

namespace OXTCore {

// One synchronous HTTP GET at a time, with optional credentials and an
// optional time limit; the body goes to processResponce.
class CRequester : public QObject
{
    Q_OBJECT

public:
    explicit CRequester(QObject *parent = nullptr);
    ~CRequester() override;

    void setUserAndPassword(const QString &user, const QString &password);
    // Returns once the reply has finished, failed or run out of time. Events
    // of the caller's thread are processed meanwhile.
    void get(const QString &url);

    QString user() const { return m_user; }
    QString password() const { return m_password; }
    int requestTimeout() const { return m_requestTimeout; }
    QNetworkAccessManager *networkManager() const { return m_networkManager; }

signals:
    // A QNetworkReply::NetworkError code, 0 after a time-out.
    void requestError(int errorString);
    // The body, empty after a time-out.
    void signalResponceGetted(const QByteArray &body);

public slots:
    void authenticationSlot(QNetworkReply *reply, QAuthenticator *authenticator);
    void onResult(QNetworkReply *reply);
    void setRequestTimeout(int val);
    void resetRequestTimeout();

protected:
    virtual void processResponce(const QByteArray &body);

private:
    void deliverReply(QNetworkReply *reply);
    void abandonReply(QNetworkReply *reply);

    QString m_user;
    QString m_password;
    QNetworkAccessManager *m_networkManager = nullptr;
    int m_requestTimeout = 0;
};

} // namespace OXTCore
