// Prints the systemd unit that OXTService -i would write for a program at the
// given path, with the data in /var/lib/oxt and the serial ports open, naming
// the manual page the package installs beside it: the unit a package ships,
// made from the same text.

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

#include "host/serverservice.h"
#include "platform/servicehost.h"

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "Usage: %s PROGRAM-PATH OUTPUT-FILE\n", argv[0]);
        return 2;
    }
    OXTPlatform::SServiceUnit unit;
    unit.programPath = arguments.at(1);
    unit.description = OXTPlatform::serviceUnitDescription(OXTServer::CServerService::serviceDisplayName(),
                                                           OXTServer::CServerService::serviceDescription());
    unit.user = OXTPlatform::serviceUserName();
    // A package cannot know whether the project has a device on a serial port.
    unit.serialPorts = true;
    // The package installs the service's manual page with the unit.
    unit.documentation = QStringLiteral("man:OXTService(8)");
    QFile output(arguments.at(2));
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || output.write(OXTPlatform::serviceUnitText(unit).toUtf8()) < 0) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(arguments.at(2)));
        return 1;
    }
    return 0;
}
