#pragma once

#include <QString>

class QHeaderView;

namespace OXTGui {

// A tree header's state in a form's settings file, key "HeaderState" of the
// group. Restoring gives false (and leaves the header as built) when the
// stored value is missing, empty or no byte array.
bool restoreHeaderState(QHeaderView *header, const QString &settingsPath, const QString &group);
void saveHeaderState(const QHeaderView *header, const QString &settingsPath, const QString &group);

} // namespace OXTGui
