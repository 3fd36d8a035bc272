// Preloaded into a program under test (LD_PRELOAD), it writes one line for
// each rename and link the program makes and each sync of a folder, in the
// order the program makes them, to the file OXT_SYNC_WATCH_LOG names:
//   rename <the new name>
//   link <the new name>
//   sync-folder <the folder>
// so that a test sees whether a file put in place by a rename had its folder
// synced after it. The calls themselves go on to the C library unchanged.

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

int logDescriptor()
{
    static const int descriptor = [] {
        const char *path = getenv("OXT_SYNC_WATCH_LOG");
        return path ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }();
    return descriptor;
}

// One write a line: lines of two threads never mix.
void logLine(const char *what, const std::string &path)
{
    const int descriptor = logDescriptor();
    if (descriptor < 0)
        return;
    const std::string line = std::string(what) + ' ' + path + '\n';
    if (::write(descriptor, line.data(), line.size()) < 0)
        return;
}

std::string absolute(const char *path)
{
    if (!path || path[0] == '/')
        return path ? path : "";
    char folder[PATH_MAX];
    return getcwd(folder, sizeof folder) ? std::string(folder) + '/' + path : path;
}

void noteFolderSync(int descriptor)
{
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISDIR(status.st_mode))
        return;
    char link[64];
    char target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length > 0)
        logLine("sync-folder", std::string(target, size_t(length)));
}

template <class F>
F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int rename(const char *from, const char *to)
{
    static const auto real = next<int (*)(const char *, const char *)>("rename");
    const int result = real(from, to);
    if (result == 0)
        logLine("rename", absolute(to));
    return result;
}

int renameat(int fromFolder, const char *from, int toFolder, const char *to)
{
    static const auto real = next<int (*)(int, const char *, int, const char *)>("renameat");
    const int result = real(fromFolder, from, toFolder, to);
    if (result == 0)
        logLine("rename", absolute(to));
    return result;
}

int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags)
{
    static const auto real = next<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    const int result = real(fromFolder, from, toFolder, to, flags);
    if (result == 0)
        logLine("rename", absolute(to));
    return result;
}

int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags)
{
    static const auto real = next<int (*)(int, const char *, int, const char *, int)>("linkat");
    const int result = real(fromFolder, from, toFolder, to, flags);
    if (result == 0)
        logLine("link", absolute(to));
    return result;
}

int fsync(int descriptor)
{
    static const auto real = next<int (*)(int)>("fsync");
    const int result = real(descriptor);
    if (result == 0)
        noteFolderSync(descriptor);
    return result;
}

int fdatasync(int descriptor)
{
    static const auto real = next<int (*)(int)>("fdatasync");
    const int result = real(descriptor);
    if (result == 0)
        noteFolderSync(descriptor);
    return result;
}

} // extern "C"
