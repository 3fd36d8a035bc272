#pragma once

#include <QtGlobal>

namespace OXTPlatform {

// Hands bytes to a connected stream socket's descriptor without waiting:
// the count the system took (maybe fewer than asked), 0 when it takes none
// now, -1 on an error. Never raises SIGPIPE.
qint64 sendWithoutWaiting(qintptr descriptor, const char *data, qint64 size);

} // namespace OXTPlatform
