#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>

class QTextCodec;
class QXmlStreamWriter;

namespace OXTCore {
class COXTSystem;
} // namespace OXTCore

namespace OXTGui {

// Writes the mirrored directory of one connection (divisions, brigades,
// works, geo-objects and KVT-80 meters) to a .lst file: XML in Windows-1251.
// Unencodable: a name holds a letter the code page lacks, and no file was
// touched.
enum class EDirectoriesExportResult { Nothing, Saved, Failed, Unencodable };

// The file's content below its root element, from what the system holds:
// false when a holder is missing (the writer keeps what was written before).
bool writeDirectories(QXmlStreamWriter &xml, const OXTCore::COXTSystem *system);

// The name the file is written under: ".lst" is appended when the name does
// not contain it anywhere (in any case).
QString directoriesExportFileName(const QString &chosen);

// The export of the directories window. `askFileName` runs with the mirror
// unlocked and returns an empty name when the operator cancels. Nothing when
// the connection is not connected or the name was cancelled. The file is
// replaced only by a whole export; `unwritable` receives, for Unencodable,
// one line per entry: its element, its name and the letters it cannot keep.
EDirectoriesExportResult exportDirectories(const QUuid &connectionGuid, const std::function<QString()> &askFileName,
                                           QStringList *unwritable = nullptr);

// The entries of the system whose texts hold letters `codec` cannot encode,
// as described above.
QStringList unencodableEntries(const OXTCore::COXTSystem *system, QTextCodec *codec);

} // namespace OXTGui
