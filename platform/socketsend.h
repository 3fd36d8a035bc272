#pragma once

#include <QtGlobal>

namespace OXTPlatform {

// Hands bytes to a connected stream socket's descriptor without waiting:
// the count the system took (maybe fewer than asked), 0 when it takes none
// now, -1 on an error. Never raises SIGPIPE.
qint64 sendWithoutWaiting(qintptr descriptor, const char *data, qint64 size);

// Lets the system queue up to that many connections for a listening
// socket (it may hold fewer: the system's own cap); false when it refused.
bool setListenBacklog(qintptr descriptor, int backlog);

// The bytes the system holds for the socket that nobody has read yet; 0
// when it cannot tell.
qint64 unreadBytes(qintptr descriptor);

} // namespace OXTPlatform
