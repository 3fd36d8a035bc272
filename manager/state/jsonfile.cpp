/*
 * Loads a stored file whole for JSON parsing. The size is checked before reading, and the output
 * stays untouched on failure.
 */
#include "jsonfile.h"

#include <QFile>

#include "model/jsongraph.h"

namespace OXTGui {

using namespace OXTCore;

bool readJsonFileBytes(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.exists() || file.size() > kMaxJsonDocumentBytes || !file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return true;
}

} // namespace OXTGui
