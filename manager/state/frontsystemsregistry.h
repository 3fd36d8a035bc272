#pragma once

#include <memory>

#include <QMap>
#include <QString>
#include <QUuid>

namespace OXTCore {
class COXTSystem;
} // namespace OXTCore

namespace OXTGui {
class COXTFrontSystem;

// The front systems of the live connections, each kept under the GUID of its
// connection's link to the service (not the server system's GUID, which
// names the file). Owns them. GUI thread only.
class CFrontSystemsRegistry
{
public:
    // Created empty on first use (GUI thread, no lock).
    static CFrontSystemsRegistry *instance();
    // Deletes every front system still held, without saving, then the
    // registry; those kept aside after a failed write get a last try first.
    static void destroy();

    const QMap<QUuid, COXTFrontSystem *> &frontSystems() const { return m_frontSystems; }
    // The front system of that connection, or null.
    COXTFrontSystem *frontSystem(const QUuid &interactionGuid) const;
    bool contains(const QUuid &interactionGuid) const { return m_frontSystems.contains(interactionGuid); }
    // Takes ownership; a different front system held under that GUID is deleted.
    void insertFrontSystem(const QUuid &interactionGuid, COXTFrontSystem *frontSystem);
    // Hands the front system over to the caller; null when there is none.
    COXTFrontSystem *takeFrontSystem(const QUuid &interactionGuid);
    // Removes and deletes the front system of that connection.
    void removeFrontSystem(const QUuid &interactionGuid);

    // The load sequence after a login, for the caller that holds the read lock
    // of its mirrored system: the stored front system of that server system
    // (a fresh one when there is no readable file), synchronised with it and
    // stored under the connection's GUID. Null, with nothing stored, when the
    // system is null.
    COXTFrontSystem *loadFrontSystem(const QUuid &interactionGuid, const OXTCore::COXTSystem *system);
    // The save sequence: writes the connection's front system to its file and,
    // with drop set, then removes it from the connections' entries. One that
    // could not be written is not lost with its link: it is kept aside under
    // its server system, logged, written again at every later save, and is
    // what the next login to that system gets instead of the older file.
    // True when written.
    bool saveFrontSystem(const QUuid &interactionGuid, bool drop);
    // The save of a dropped link, which the GUI thread must not wait for:
    // the connection's front system leaves the entries at once and is
    // written and freed by the writer's thread. Writes run one at a time in
    // the order they were asked for, so a later one never loses to an
    // earlier one; one that fails is kept aside as saveFrontSystem does,
    // once the GUI thread hears of it. False when there is no entry.
    bool dropFrontSystemLater(const QUuid &interactionGuid);
    // The save of a link that stays, which the GUI thread must not wait for
    // either: the front system's values are copied at once, the entry stays,
    // and the writer's thread writes the copy in its turn among the other
    // writes. One that fails is logged as saveFrontSystem logs it; the entry
    // is written again at its next save or drop. False when there is no
    // entry.
    bool saveFrontSystemLater(const QUuid &interactionGuid);
    // Waits for the writes asked for so far, then settles them (a failed one
    // is kept aside). Every other save and load, and destroy(), waits first.
    void waitForWrites();
    // Writes asked for and not yet settled.
    int writesInProgress() const;
    // Front systems kept aside because their file could not be written.
    int unsavedCount() const { return m_unsaved.size(); }

    // "<%APPDATA%>/R-7092/FrontSystems".
    static QString frontSystemsFolder();
    // The file of a server system: its GUID's braced text form in that folder.
    static QString frontSystemFilePath(const QUuid &systemGuid);
    // The front system stored for that server system, or a fresh one when the
    // file is missing, unreadable, not JSON or not of a front system.
    static COXTFrontSystem *readFrontSystemFile(const QUuid &systemGuid);
    // Makes the folder and replaces the file of the front system's
    // OXTSystemGuid atomically, with the records that hold something an
    // operator set (CStoredFrontDevices), in compact JSON. False when nothing
    // was written.
    static bool writeFrontSystemFile(const COXTFrontSystem *frontSystem);
    // The same for the document of a front system, in the file of that
    // server system.
    static bool writeFrontSystemDocument(const QUuid &systemGuid, const QByteArray &document);

private:
    class CWriter;

    CFrontSystemsRegistry();
    ~CFrontSystemsRegistry();

    static COXTFrontSystem *readStoredFrontSystem(const QString &path);
    // Writes what was kept aside; what is written leaves the list.
    void saveUnsaved();
    // Hands what was kept aside to the writer, ahead of what is asked next.
    void writeUnsavedLater();
    static void logNotSaved(const QUuid &systemGuid);
    // Settles the writes the writer has finished, in the order written:
    // frees the written front systems (and what was kept aside of their
    // system), keeps aside the others in place of an older one of theirs.
    void settleWrites();
    // Keeps aside a front system that could not be written, in place of an
    // older one of its server system.
    void keepUnsaved(COXTFrontSystem *frontSystem);

    QMap<QUuid, COXTFrontSystem *> m_frontSystems;
    // By server system GUID.
    QMap<QUuid, COXTFrontSystem *> m_unsaved;
    std::unique_ptr<CWriter> m_writer;

    static CFrontSystemsRegistry *s_instance;
};

} // namespace OXTGui
