#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace OXTCore {
class CArchiveReadCoverage;
}

namespace OXTServer {

// Kinds of backup a name may stand for.
enum EBackupMode { BackupModeShort = 0, BackupModeLong = 1, BackupModeAny = 2 };

// The form of backup times in names ("ServerConfiguration_<time>[_long]").
inline QString backupTimeFormat() { return QStringLiteral("yyyy-MM-dd-hh-mm-ss"); }

// Whether a base name is a backup of that mode: 2 parts (short) or 3 parts
// (long) split at "_", the second a valid backup time, which goes to time.
bool parseBackupName(const QString &baseName, int mode, QDateTime *time = nullptr);

// How long one save held the storage lock, built its text and wrote its file.
struct SConfigurationSaveStats
{
    qint64 writeLockNs = 0;   // preparing, copying and restoring, in one hold of the write lock
    qint64 copyNs = 0;        // of which copying the project's values
    qint64 documentNs = 0;    // building the text from the copy, without a lock
    qint64 fileNs = 0;        // writing the file, without a lock
    qint64 bytes = 0;
};

// Loads the configuration file into the shared data storage; true when a
// complete project was installed.
bool loadConfiguration(const QString &path);
// Writes the storage's project to the file (atomically, owner-only; one save
// at a time); true when the file was written. coverage, when given, gets the
// read state of every instrument's device, as the file holds it.
bool saveConfiguration(const QString &path, SConfigurationSaveStats *stats = nullptr,
                       OXTCore::CArchiveReadCoverage *coverage = nullptr);
// Installs a default project: built-in accounts, default system, default
// settings and an empty archive state holder.
void createDefaults();
// Appends one entry of object counts to the statistics journal.
bool appendObjectStatisticJournal(const QString &path);

// Called under the storage's write lock when a configuration has been
// installed: the Oracle export collects its devices here.
// Tests: run between preparing and copying, and between copying and
// restoring, while a save holds the project; the second after the save let
// the lock go and before it builds the text.
using TConfigurationSaveStepHook = std::function<void()>;
void setConfigurationSaveStepHook(TConfigurationSaveStepHook hook);
void setConfigurationSaveUnlockedHook(TConfigurationSaveStepHook hook);
using TConfigurationLoadedHook = std::function<void()>;
void setConfigurationLoadedHook(TConfigurationLoadedHook hook);

} // namespace OXTServer
