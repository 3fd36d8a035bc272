#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace OXTCore {

class COXTBaseConnectionInfo;

// The byte pipe between a kernel and its device. It knows nothing of frames
// or tasks: it opens the medium, sends what it is given and passes every
// received chunk up unchanged. This base opens nothing and never answers.
class CBaseConnection : public QObject
{
    Q_OBJECT

public:
    // Takes ownership of the info, a private copy of the device's settings.
    explicit CBaseConnection(COXTBaseConnectionInfo *connectionInfo = nullptr, QObject *parent = nullptr);
    ~CBaseConnection() override;

    COXTBaseConnectionInfo *connectionInfo() const { return m_connectionInfo; }
    bool isStarted() const { return m_started; }

    virtual void start();
    virtual void stop();
    virtual void send(const QByteArray &data);

    // A connection that can work without ever blocking its thread, once told
    // to, may serve its kernel in a thread shared with other kernels: its
    // start and its failed start are then reported from the event loop, and
    // it never waits in a call. The base blocks nowhere but is not offered.
    virtual bool canRunWithoutBlocking() const { return false; }
    void setRunsWithoutBlocking(bool runs) { m_runsWithoutBlocking = runs && canRunWithoutBlocking(); }
    bool runsWithoutBlocking() const { return m_runsWithoutBlocking; }

signals:
    void signalStarted();
    void signalFailedStart(const QString &error);
    void signalStopped();
    void signalResponceGetted(const QByteArray &responce);
    // Informational: nothing acts on it.
    void signalError(const QString &error);

protected:
    void markStarted();
    void markStopped();
    // The info as the subclass needs it, or null.
    template<typename T>
    T *infoAs() const;

private:
    COXTBaseConnectionInfo *m_connectionInfo;
    bool m_started = false;
    bool m_runsWithoutBlocking = false;
};

// A device that hands over files in a folder; it never answers a request.
class CKVT80FilesConnection : public CBaseConnection
{
    Q_OBJECT

public:
    using CBaseConnection::CBaseConnection;
};

// The text of a failed start when the info is missing or of another class.
QString noConnectionInfoText();

} // namespace OXTCore

#include "model/object.h"

namespace OXTCore {

template<typename T>
T *CBaseConnection::infoAs() const
{
    return objectCast<T>(m_connectionInfo);
}

} // namespace OXTCore
