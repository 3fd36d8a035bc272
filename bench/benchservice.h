#pragma once

// The set-up the window benches share: an offscreen manager with a private
// data folder, a real service program and the administrator's connection
// to it.

#include <QByteArray>
#include <QTemporaryDir>

#include <cstdio>

#include "adminconnection.h"
#include "benchoffscreen.h"
#include "passwordprotector.h"
#include "serviceprocess.h"

namespace OXTBench {

// Before the QApplication is made: offscreen unless asked otherwise, the
// manager's files under folder, no desktop bus.
inline void prepareManagerEnvironment(const QTemporaryDir &folder)
{
    drawOffscreenUnlessAsked();
    qputenv("APPDATA", folder.path().toUtf8());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// After it: starts the service and logs in as its administrator; null, with
// the reason on stderr, when either fails.
inline OXTClient::CClientConnection *connectToNewService(CServiceProcess &service)
{
    OXTClient::forgetPasswordKeys();
    if (!service.start()) {
        std::fprintf(stderr, "the service did not start:\n%s\n", qPrintable(service.log()));
        return nullptr;
    }
    OXTClient::CClientConnection *connection = connectAsAdministrator(service, QStringLiteral("Bench"), 10000);
    if (!connection)
        std::fprintf(stderr, "no connection to the service\n");
    return connection;
}

} // namespace OXTBench
