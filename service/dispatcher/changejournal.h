#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>

#include <functional>

namespace OXTCore {
class COXTChangeInfo;
class COXTMessage;
} // namespace OXTCore

namespace OXTServer {

// The changes the service applied for its managers since the configuration
// was last saved, each on the disk before any manager is told of it: a crash
// at any moment after the telling takes back nothing. One line of JSON a
// change, appended and synced ("ServerConfigurationJournal" beside the
// configuration); at start the lines are applied to the project loaded, and
// every save that puts a configuration in place cuts the lines that came
// before it began.
//
// A line holds what the change left, not the request: the change records as
// applied (a password as its stored hash), a device added as it was stored
// (it starts reading its archive from the beginning, as when it was added),
// the devices deleted, a device's polling switched, or the whole directory,
// places or accounts as the change left them. Applying a line again gives
// what it gave once, so a line a save covered but did not cut yet (a crash
// between the two) does no harm. Each line carries a number that only grows,
// from the file's last on; the cut follows the numbers, not the clock.
// Opened at start, closed after the last save of a stop.
class CChangeJournal
{
public:
    static CChangeJournal *instance();

    static QString fileName() { return QStringLiteral("ServerConfigurationJournal"); }

    // Reads the file at path (missing: none yet); appends go there from now
    // on. A line cut short at a crash, or one that does not read, is left
    // out, and the file is written again without it, so that the next line
    // starts whole.
    void open(const QString &path);
    // Appends are dropped until the next open.
    void close();
    bool isOpen() const;
    // Called after every line appended, in the appending thread.
    void setRecordedHook(const std::function<void()> &hook);

    // Applies the lines read at open, in order, to the project the storage
    // holds; the caller holds the storage's write lock. The number of lines
    // applied.
    int replay() const;

    // The change records a code-4 message applied (those with a valid old
    // value). The caller holds the storage's lock, under which they were
    // applied. False when the line could not be made durable (logged).
    bool recordChanges(const QList<const OXTCore::COXTChangeInfo *> &applied);
    // What a message of a manager's code that the service tells its sessions
    // of changed in the project: looked up in the project as it is now,
    // under the storage's lock the caller holds. Codes that change nothing
    // the configuration holds (or, like 4, are recorded where they are
    // applied) append nothing and give true.
    bool recordTold(const OXTCore::COXTMessage *told);

    // The number of the last line appended or read; read before a save
    // copies the project, every line up to it is in that copy.
    quint64 lastSequence() const;
    // Once a configuration holding every line up to sequence is in place:
    // those lines are dropped and the file written again with the rest.
    bool forgetThrough(quint64 sequence);

    // The lines kept, for tests and the log.
    int count() const;

private:
    CChangeJournal() = default;

    bool append(const QByteArray &kind, const QByteArray &value);
    bool rewrite();

    mutable QMutex m_mutex;
    QString m_path;
    bool m_open = false;
    quint64 m_lastSequence = 0;
    // (number, line without its end)
    QList<QPair<quint64, QByteArray>> m_lines;
    std::function<void()> m_recordedHook;
};

} // namespace OXTServer
