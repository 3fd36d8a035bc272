#pragma once

#include <QList>
#include <QMutex>

class QObject;
class QThread;

namespace OXTServer {

// The threads the uploads' loaders run in, shared by them: at most a few,
// each started for the first loader that finds none with room and ended
// with its last one. A loader works in turns of its thread's event loop, so
// that the loaders of one thread take turns; none of them sleeps its thread.
// Callable from any thread.
class CUploadThreads
{
public:
    static CUploadThreads &instance();

    // The loader moves into the thread that holds the fewest.
    void adopt(QObject *loader);
    // The loader is deleted in its thread, and a thread that keeps none
    // ends.
    void retire(QObject *loader);
    int threadCount() const;
    int maxThreads() const { return m_maxThreads; }

private:
    CUploadThreads();
    struct SThread
    {
        QThread *thread = nullptr;
        int loaders = 0;
    };
    void released(QThread *thread);

    mutable QMutex m_mutex;
    QList<SThread> m_threads;
    int m_maxThreads = 2;
};

} // namespace OXTServer
