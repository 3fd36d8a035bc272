/*
 * Builds and deletes a shared heap object under one mutex; the lock ends on return, so callers
 * must drop their references before destruction.
 */
#include "processenvironment.h"

#include <mutex>

namespace OXTCore {

namespace {
std::mutex s_mutex;
QProcessEnvironment *s_environment = nullptr;
} // namespace

const QProcessEnvironment &processEnvironment()
{
    std::lock_guard<std::mutex> locker(s_mutex);
    if (!s_environment)
        s_environment = new QProcessEnvironment(QProcessEnvironment::systemEnvironment());
    return *s_environment;
}

void destroyProcessEnvironment()
{
    std::lock_guard<std::mutex> locker(s_mutex);
    delete s_environment;
    // Null makes a repeated destroy a no-op and triggers the rebuild.
    s_environment = nullptr;
}

} // namespace OXTCore
