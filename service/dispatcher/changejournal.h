#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUuid>

#include <functional>

namespace OXTCore {
class COXTChangeInfo;
class COXTMessage;
} // namespace OXTCore

namespace OXTServer {

// A save of the configuration as the journal knows it: the project saved,
// the identity of the file put in place (savedIdentity) and the number of
// the last line the copy holds, with the count of failed appends when that
// number was read.
struct SJournalSave
{
    QUuid project;
    QByteArray identity;
    quint64 sequence = 0;
    quint64 failures = 0;
};

// The changes the service applied for its managers since the configuration
// was last saved, each on the disk before any manager is told of it: a crash
// at any moment after the telling takes back nothing. One line of JSON a
// change, appended and synced ("ServerConfigurationJournal" beside the
// configuration); at start the lines that follow the configuration loaded
// are applied to it, and every save that puts a configuration in place
// starts the file again with the lines that came after its copy.
//
// A line holds what the change did, never more: the change records as
// applied (a password as its stored hash), a device added as it was stored
// (it starts reading its archive from the beginning, as when it was added),
// the devices deleted, a device's polling switched, an account added as
// stored, or the message the sessions were told of a directory edit, an
// account removed or an account's rights, which is applied again through the
// checks its handler made. Each line carries a number that only grows and
// the GUID of its project. A save names, before it puts its file in place,
// the file (by its bytes: a backup, a byte copy, is the same) and the last
// line its copy holds; the lines a start applies are those of the loaded
// project after the last line the loaded file holds. Lines of another
// project, or that follow another save (an older backup loaded), are set
// aside in "ServerConfigurationJournal.set-aside" with a log line. Applying
// a line again gives what it gave once. Opened at start, closed after the
// last save of a stop.
class CChangeJournal
{
public:
    static CChangeJournal *instance();

    static QString fileName() { return QStringLiteral("ServerConfigurationJournal"); }
    static QString setAsideFileName() { return fileName() + QStringLiteral(".set-aside"); }
    // What the journal names a saved configuration by: the SHA-1 of the
    // file's bytes, in hex; empty when the file cannot be read.
    static QByteArray savedIdentity(const QString &configurationPath);
    // Whether a manager's message of the code may change what the journal
    // keeps, so that it is refused while no line can be written.
    static bool records(int code);

    // Reads through the file at path (missing: none yet); appends go there
    // from now on. A line cut short at a crash is cut off the file, so that
    // the next line starts whole; nothing of the lines is kept in memory.
    void open(const QString &path);
    // Appends are dropped until the next open.
    void close();
    bool isOpen() const;
    // Called after every line appended, in the appending thread.
    void setRecordedHook(const std::function<void()> &hook);

    // Applies the lines that follow the configuration loaded (its project's
    // GUID and savedIdentity; empty: a default project, which no line
    // follows), in order, to the project the storage holds; the caller
    // holds the storage's write lock. The lines from now on follow it. The
    // number of lines applied.
    int replay(const QUuid &project, const QByteArray &loaded);

    // Why no change can be made durable now (the disk full, the journal's
    // file not writable, an append failed since the last save, or no saved
    // configuration the lines could follow); empty when one can.
    QString refusal() const;

    // The change records a code-4 message applied (those with a valid old
    // value). The caller holds the storage's lock, under which they were
    // applied. False when the line could not be made durable (logged).
    bool recordChanges(const QList<const OXTCore::COXTChangeInfo *> &applied);
    // What a message of a manager's code that the service tells its sessions
    // of changed in the project, under the storage's lock the caller holds:
    // the message as told (toldBytes, when the handler took its objects into
    // the project; else the message itself), or what it changed looked up in
    // the project as it is now. Codes that change nothing the configuration
    // holds (or, like 4, are recorded where they are applied) append nothing
    // and give true.
    bool recordTold(const OXTCore::COXTMessage *told, const QByteArray &toldBytes = QByteArray());

    // The number of the last line appended or read.
    quint64 lastSequence() const;
    // Read before a save copies the project: every line up to its sequence
    // is in that copy.
    SJournalSave mark() const;
    // Before the save puts its file in place: the file and what it holds are
    // named in the journal. False when that could not be written: the file
    // must not go in place then.
    bool noteSaving(const SJournalSave &save);
    // Once the saved file is in place: the journal starts again with the
    // lines after the save's sequence; an append that failed before its mark
    // is forgotten (the copy holds its change). False when the file could
    // not be started again (the lines stay, and the note tells which of them
    // the configuration holds).
    bool forgetThrough(const SJournalSave &save);

    // The lines of changes in the file, for tests and the log.
    int count() const;

private:
    CChangeJournal() = default;

    bool append(const QByteArray &kind, const QByteArray &value);
    bool appendLine(const QByteArray &line);
    void failAppend(const QString &reason);

    mutable QMutex m_mutex;
    QString m_path;
    bool m_open = false;
    quint64 m_lastSequence = 0;
    int m_count = 0;
    // The file's size after its last whole line.
    qint64 m_size = 0;
    // The saves the file names: identity -> (project, last line held).
    QHash<QByteArray, QPair<QUuid, quint64>> m_saves;
    // The save named by the file's first line.
    QByteArray m_firstSave;
    // The save the lines appended now follow, and its project; empty while
    // none is on the disk.
    QByteArray m_follows;
    QUuid m_project;
    QString m_failure;
    quint64 m_failures = 0;
    std::function<void()> m_recordedHook;
};

} // namespace OXTServer
