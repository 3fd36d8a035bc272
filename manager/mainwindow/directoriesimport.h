#pragma once

#include <QBitArray>
#include <QString>
#include <QUuid>

#include <memory>
#include <vector>

class QIODevice;
class QWidget;

namespace OXTClient {
class CClientConnection;
} // namespace OXTClient

namespace OXTCore {
class COXTMessage;
class COXTSystem;
} // namespace OXTCore

namespace OXTGui {

// The groups of a directories file the operator may load.
enum EDirectoriesGroup { DirectoriesStuff = 0, DirectoriesGeoObjects = 1, DirectoriesDevices = 2 };

// What a directories file (".lst") asks of one service: the edit messages
// in the order they are sent (fields, clusters and wells as their elements
// end, the devices' name and description changes as met, then one message
// per top-level subdivision with its brigades, works and subdivisions). The
// whole file is read before anything goes out; on an error in it nothing
// is planned and the place of the error is kept.
struct SDirectoriesImport
{
    std::vector<std::unique_ptr<OXTCore::COXTMessage>> messages;
    bool failed = false;
    qint64 line = 0;
    qint64 column = 0;
    QString error;
};

// Reads the file's ticked groups. `mirror` is the service's mirrored
// system, held for reading by the caller: the meters are matched against
// its devices by serial number.
SDirectoriesImport readDirectoriesFile(QIODevice *file, const QBitArray &groups, const OXTCore::COXTSystem &mirror);

// "Error in the directories file at line %1, column %2: %3".
QString directoriesImportErrorText(const SDirectoriesImport &import);

// Sends the planned messages in order while the connection stays connected;
// the number sent.
int sendDirectoriesImport(OXTClient::CClientConnection *connection, const SDirectoriesImport &import);

// The whole import of the file to the connection, after the operator chose
// them: a connection that is not connected or has no mirrored directory
// ends it silently; an error in the file is shown in a "Warning" box over
// `parent` and sends nothing.
void importDirectories(QWidget *parent, const QString &path, const QUuid &connectionGuid, const QBitArray &groups);

} // namespace OXTGui
