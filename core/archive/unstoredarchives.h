#pragma once

#include <QJsonArray>

namespace OXTCore {

class COXTBaseArchiveData;

// The archives handed to the archive store and not yet written, each as the
// JSON of its archive data when it arrived; callable from any thread. They
// stay listed when the store is deleted unwritten, so that the last save of
// the unsaved archive data still holds them.
class CUnstoredArchives
{
public:
    CUnstoredArchives() = delete;

    static QJsonArray list();
    // Forgets the list, once it has been saved for the last time.
    static void release();
    // Lists an archive as handed over and unwritten (once per archive).
    static void remember(const COXTBaseArchiveData *archive);
    // Written, or given up: no longer listed.
    static void forget(const COXTBaseArchiveData *archive);
    // The archive is deleted unwritten: its listing stays, apart from it.
    static void keepOrphaned(const COXTBaseArchiveData *archive);
};

} // namespace OXTCore
