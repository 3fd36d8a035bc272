#pragma once

#include <QByteArray>
#include <QString>

namespace OXTGui {

// The whole of a stored JSON file, without a leading UTF-8 byte-order mark.
// False when the file is missing, does not open, or is larger than any JSON
// document Qt can hold.
bool readJsonFileBytes(const QString &path, QByteArray &bytes);

} // namespace OXTGui
