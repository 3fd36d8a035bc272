#pragma once

#include <QString>
#include <QUuid>

#include <functional>

class QXmlStreamWriter;

namespace OXTCore {
class COXTSystem;
} // namespace OXTCore

namespace OXTGui {

// Writes the mirrored directory of one connection (divisions, brigades,
// works, geo-objects and KVT-80 meters) to a .lst file: XML in Windows-1251.
enum class EDirectoriesExportResult { Nothing, Saved, Failed };

// The file's content below its root element, from what the system holds:
// false when a holder is missing (the writer keeps what was written before).
bool writeDirectories(QXmlStreamWriter &xml, const OXTCore::COXTSystem *system);

// The name the file is written under: ".lst" is appended when the name does
// not contain it anywhere (in any case).
QString directoriesExportFileName(const QString &chosen);

// The export of the directories window. `askFileName` runs with the mirror
// unlocked and returns an empty name when the operator cancels. Nothing when
// the connection is not connected or the name was cancelled.
EDirectoriesExportResult exportDirectories(const QUuid &connectionGuid, const std::function<QString()> &askFileName);

} // namespace OXTGui
