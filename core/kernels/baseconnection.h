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
