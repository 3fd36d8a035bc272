#pragma once

#include <QObject>

#include "platform/servicecontrol.h"

namespace OXTServerController {

// The service's controller side, run in a thread of its own: every call may
// wait for systemctl (up to 30 s) or for the service to stop (up to 180 s),
// which the tray's GUI thread must never do.
class CServiceStateWorker : public QObject
{
    Q_OBJECT

public:
    explicit CServiceStateWorker(const QString &programPath = QString());

public slots:
    void poll();
    // Start or stop as the menu offers them, then a fresh state.
    void startService();
    void stopService();
    // Leaving the tray program stops a running service.
    void stopForExit();

signals:
    void stateRead(bool installed, bool running);
    void stoppedForExit();

private:
    OXTPlatform::CServiceControl m_control;
};

} // namespace OXTServerController
