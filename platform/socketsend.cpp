/*
 * Thin wrappers over socket system calls that turn their results into plain counts or a bool.
 */
#include "socketsend.h"

#include <cerrno>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>

namespace OXTPlatform {

qint64 sendWithoutWaiting(qintptr descriptor, const char *data, qint64 size)
{
    // A negative size would become a huge size_t in the call below.
    if (descriptor < 0 || size < 0)
        return -1;
    for (;;) {
        const ssize_t sent = ::send(int(descriptor), data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0)
            return sent;
        // A signal cut the call short before any byte was taken, so trying again sends nothing
        // twice.
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return -1;
    }
}

bool setListenBacklog(qintptr descriptor, int backlog)
{
    // Listening again on a listening socket only changes its queue.
    return descriptor >= 0 && ::listen(int(descriptor), backlog) == 0;
}

qint64 unreadBytes(qintptr descriptor)
{
    int count = 0;
    if (descriptor < 0 || ::ioctl(int(descriptor), FIONREAD, &count) != 0)
        return 0;
    return count;
}

} // namespace OXTPlatform
