/*
 * Passes a list of files through a worker thread and gives it back unchanged in a signal.
 */
#include "convertervideo.h"

namespace OXTGui {

void CConverterVideo::addFiles(const QStringList &files)
{
    // run() reads m_files without a lock, so the list is replaced only after the previous run has
    // ended; the caller blocks until then.
    if (isRunning())
        wait();
    m_files = files;
    start();
}

void CConverterVideo::run()
{
    emit signalConversionFinished(m_files);
}

} // namespace OXTGui
