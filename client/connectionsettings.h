#pragma once

#include <QMap>
#include <QString>
#include <QUuid>

#include "model/object.h"

namespace OXTClient {

// The settings of one configured server connection. In memory the password
// is clear text (the login digest and the shell's password check need it);
// in the Connections file it is stored protected.
class COXTConnectionCore : public OXTCore::COXTObject
{
    OXT_OBJECT(COXTConnectionCore, 28, 1)

public:
    COXTConnectionCore() = default;
    ~COXTConnectionCore() override;

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString host() const { return m_host; }
    void setHost(const QString &host) { m_host = host; }
    quint16 port() const { return m_port; }
    void setPort(quint16 port) { m_port = port; }
    QString login() const { return m_login; }
    void setLogin(const QString &login) { m_login = login; }
    QString getPassword() const { return m_password; }
    // Sealed at once (see passwordprotector.h): the file is written without
    // fetching a key.
    void setPassword(const QString &password);
    // The protected text the file gets: the one read when it could not be
    // opened here (kept until a new password is set), or the new one sealed.
    QString storedPassword() const { return m_storedPassword; }
    bool autoConnection() const { return m_autoConnection; }
    void setAutoConnection(bool on) { m_autoConnection = on; }
    bool askPassword() const { return m_askPassword; }
    void setAskPassword(bool on) { m_askPassword = on; }
    bool autoReconnection() const { return m_autoReconnection; }
    void setAutoReconnection(bool on) { m_autoReconnection = on; }
    quint32 reconnectTimeout() const { return m_reconnectTimeout; }
    void setReconnectTimeout(quint32 ms) { m_reconnectTimeout = ms; }
    quint32 connectionTimeout() const { return m_connectionTimeout; }
    void setConnectionTimeout(quint32 ms) { m_connectionTimeout = ms; }
    quint32 waitAnswerTimeout() const { return m_waitAnswerTimeout; }
    void setWaitAnswerTimeout(quint32 ms) { m_waitAnswerTimeout = ms; }
    quint32 waitWriteDataTimeout() const { return m_waitWriteDataTimeout; }
    void setWaitWriteDataTimeout(quint32 ms) { m_waitWriteDataTimeout = ms; }
    quint16 attemptsOfResendData() const { return m_attemptsOfResendData; }
    void setAttemptsOfResendData(quint16 count) { m_attemptsOfResendData = count; }
    // How the manager tells a service that stopped answering from a quiet one:
    // the longest pause in the login answer (however long the whole answer
    // takes while its bytes keep coming); on an idle link, the quiet time
    // after which a 56 asks whether the service still answers, and the
    // longest wait for its 57 (0 in either: no such check).
    quint32 loginAnswerTimeout() const { return m_loginAnswerTimeout; }
    void setLoginAnswerTimeout(quint32 ms) { m_loginAnswerTimeout = ms; }
    quint32 idleCheckInterval() const { return m_idleCheckInterval; }
    void setIdleCheckInterval(quint32 ms) { m_idleCheckInterval = ms; }
    quint32 idleCheckAnswerTimeout() const { return m_idleCheckAnswerTimeout; }
    void setIdleCheckAnswerTimeout(quint32 ms) { m_idleCheckAnswerTimeout = ms; }

private:
    static void addPasswordProperty(OXTCore::SClassInfo *info);

    QString m_name;
    QString m_host = QStringLiteral("127.0.0.1");
    quint16 m_port = 1335;
    QString m_login;
    QString m_password;
    QString m_storedPassword;
    bool m_autoConnection = false;
    bool m_askPassword = true;
    bool m_autoReconnection = false;
    quint32 m_reconnectTimeout = 60000;
    quint32 m_connectionTimeout = 10000;
    quint32 m_waitAnswerTimeout = 10000;
    quint32 m_waitWriteDataTimeout = 3000;
    quint16 m_attemptsOfResendData = 3;
    quint32 m_loginAnswerTimeout = 60000;
    quint32 m_idleCheckInterval = 20000;
    quint32 m_idleCheckAnswerTimeout = 40000;
};

// The root of the Connections file: every configured connection by GUID. The
// records belong to their live connections, so the map does not own them.
class COXTConnectionHolderCore : public OXTCore::COXTObject
{
    OXT_OBJECT(COXTConnectionHolderCore, 29, 1)

public:
    COXTConnectionHolderCore() = default;
    ~COXTConnectionHolderCore() override;

    const QMap<QUuid, COXTConnectionCore *> &connectionsMap() const { return m_connectionsMap; }
    void insertConnection(const QUuid &guid, COXTConnectionCore *connection) { m_connectionsMap.insert(guid, connection); }
    void removeConnection(const QUuid &guid) { m_connectionsMap.remove(guid); }

private:
    QMap<QUuid, COXTConnectionCore *> m_connectionsMap;
};

} // namespace OXTClient
