#pragma once

#include <QProcessEnvironment>

namespace OXTCore {

// One copy of the system environment, taken on first use.
const QProcessEnvironment &processEnvironment();
// Forgets the copy; the next use takes a new one.
void destroyProcessEnvironment();

} // namespace OXTCore
