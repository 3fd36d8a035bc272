#pragma once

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
    // Deletes every front system still held, without saving, then the registry.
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
    // with drop set, then removes and deletes it, written or not: the
    // connection lets go of its link right after, and nothing could reach a
    // front system kept under that link again. True when written.
    bool saveFrontSystem(const QUuid &interactionGuid, bool drop);

    // "<%APPDATA%>/R-7092/FrontSystems".
    static QString frontSystemsFolder();
    // The file of a server system: its GUID's braced text form in that folder.
    static QString frontSystemFilePath(const QUuid &systemGuid);
    // The front system stored for that server system, or a fresh one when the
    // file is missing, unreadable, not JSON or not of a front system.
    static COXTFrontSystem *readFrontSystemFile(const QUuid &systemGuid);
    // Makes the folder and replaces the file of the front system's
    // OXTSystemGuid atomically. False when nothing was written.
    static bool writeFrontSystemFile(const COXTFrontSystem *frontSystem);

private:
    CFrontSystemsRegistry() = default;
    ~CFrontSystemsRegistry();

    static COXTFrontSystem *readStoredFrontSystem(const QString &path);

    QMap<QUuid, COXTFrontSystem *> m_frontSystems;

    static CFrontSystemsRegistry *s_instance;
};

} // namespace OXTGui
