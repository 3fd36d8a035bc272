#pragma once

#include <QObject>

#include "host/servermanager.h"
#include "platform/servicehost.h"

class QThread;

namespace OXTServer {

// The OXTService program's service: it creates the server manager in
// "ServerManagerThread", runs the manager's start sequence in the calling
// thread, and at stop drives the manager through its stop chain and tears
// its thread down. Every state the manager passes goes to the system log.
class CServerService : public QObject, public OXTPlatform::CServiceHost
{
    Q_OBJECT

public:
    // How long a stop may take before the service gives up waiting.
    static constexpr int StopBoundMs = 240000;

    CServerService(int argc, char **argv);
    ~CServerService() override;

    // The service's name and description, as the systemd unit shows them.
    static QString serviceDisplayName();
    static QString serviceDescription();

    // Before the application exists: every thread of the process runs Qt's
    // own event loop rather than glib's. The service needs nothing of glib,
    // and glib's loop wakes itself with an extra write and read each time a
    // socket's notifier is switched, several times in every request of a
    // polled device.
    static void useQtEventLoops();

    // Null before start and after stop.
    CServerManager *manager() const { return m_manager; }

    void start() override;
    bool stop() override;

public slots:
    void slotServerManagerStateChanged(OXTServer::CServerManager::EState newState,
                                       OXTServer::CServerManager::EState oldState);
    void slotStop();

protected:
    void createApplication(int &argc, char **argv) override;
    QList<QThread *> watchedThreads() const override;
    bool serialPortsConfigured(const QString &dataRoot) const override;

private:
    void installTranslators();
    void warnOfExposedSiteFiles();
    void saveWhatCanBeSaved();
    void tearDownManagerThread();

    CServerManager *m_manager = nullptr;
    QThread *m_managerThread = nullptr;
};

} // namespace OXTServer
