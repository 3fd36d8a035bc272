/*
 * Holds the set of the manager's connections, reads and writes their settings records, and repeats
 * each connection's signals as its own with the connection's GUID in front, so that a listener
 * needs to connect to one object only. Two structures run side by side: m_connections owns the
 * live connections, while m_holderCore refers to their settings records and is what goes into the
 * file, so adding and removing must touch both. Archive answers carry heap objects and take a
 * longer way than the plain relays: listeners claim what they keep while the signal is being
 * emitted, and the rest is freed.
 */
#include "connectionholder.h"

#include "passwordprotector.h"

#include <QFile>

#include "connectionsettings.h"
#include "model/accountoperations.h"
#include "model/interactionaccountregistry.h"
#include "model/jsongraph.h"
#include "platform/savefile.h"

namespace OXTClient {

namespace {

// No mutex protects the creation or the deletion, so instance() and destroyInstance() belong in
// one thread.
CClientConnectionHolder *s_instance = nullptr;

} // namespace

CClientConnectionHolder *CClientConnectionHolder::instance()
{
    if (!s_instance)
        s_instance = new CClientConnectionHolder;
    return s_instance;
}

// A later instance() call makes a new, empty holder; the connections have to be loaded again.
void CClientConnectionHolder::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

// Starts with an empty record holder, so that adding and saving work before any file has been
// loaded.
CClientConnectionHolder::CClientConnectionHolder()
    : QObject(nullptr)
    , m_holderCore(new COXTConnectionHolderCore)
{
}

// The connections first: each frees its own settings record, which the
// holder record only refers to.
CClientConnectionHolder::~CClientConnectionHolder()
{
    // The set is emptied before the deletes, so that code running while a connection is being
    // destroyed finds no connections instead of freed pointers.
    const QMap<QUuid, CClientConnection *> connections = m_connections;
    m_connections.clear();
    qDeleteAll(connections);
    delete m_holderCore;
}

// ------------------------------------------------------------ the file

COXTConnectionHolderCore *CClientConnectionHolder::readHolderCore(const QString &path)
{
    // A missing, oversized or unreadable file gives an empty holder, as does a document that
    // yields no object of the expected type. The caller therefore gets a valid pointer in each
    // case, which it owns, but no word of what went wrong.
    QFile file(path);
    if (!file.exists() || file.size() > OXTCore::kMaxJsonDocumentBytes || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return new COXTConnectionHolderCore;
    const QByteArray bytes = file.readAll();
    // The keys first: the reader then opens passwords without a keyring job.
    OXTClient::preparePasswordKeys(false);
    auto *core = OXTCore::objectFromJsonAs<COXTConnectionHolderCore>(bytes, OXTCore::ReadCallAfterDeserialize);
    return core ? core : new COXTConnectionHolderCore;
}

void CClientConnectionHolder::loadConnections(const QString &path)
{
    delete m_holderCore;
    m_holderCore = readHolderCore(path);
    // Works on a copy of the map, because the loop removes entries from the holder itself and must
    // not disturb its own iteration.
    const QMap<QUuid, COXTConnectionCore *> records = m_holderCore->connectionsMap();
    for (COXTConnectionCore *record : records) {
        if (!record)
            continue;
        // One live connection per GUID: a second record of the same GUID is
        // dropped; a record referenced twice is still one connection.
        if (CClientConnection *existing = m_connections.value(record->objectGuid(), nullptr)) {
            // Compares addresses, not contents. If keys K1 and K2 both refer to record P, the
            // first pass builds the connection on P and the second finds P already in use;
            // deleting it then would free the settings of a live connection.
            if (existing->settings() != record) {
                for (auto it = records.constBegin(); it != records.constEnd(); ++it) {
                    if (it.value() == record)
                        m_holderCore->removeConnection(it.key());
                }
                delete record;
            }
            continue;
        }
        // Goes to insertConnection directly and not through addConnection, since the record is
        // already in m_holderCore. Each loaded connection is announced like one added by hand.
        insertConnection(new CClientConnection(record));
    }
}

// Written aside and renamed into place: a crash never leaves half a file.
void CClientConnectionHolder::saveConnections(const QString &path) const
{
    // Has to come before the serializing in the next statement, which writes the passwords out.
    // What gets saved is m_holderCore, so a connection whose record is not registered there does
    // not reach the file.
    OXTClient::preparePasswordKeys(true);
    OXTPlatform::writeFileAtomically(path, OXTCore::objectToJsonIndented(m_holderCore));
}

// ------------------------------------------------------------ the set

void CClientConnectionHolder::insertConnection(CClientConnection *connection)
{
    // By the time the new connection is announced it is in the set and its signals are relayed. A
    // listener may thus look it up by the GUID at once, or open it, without missing a state
    // change.
    const QUuid guid = connection->guid();
    m_connections.insert(guid, connection);
    connectConnectionSignals(connection);
    emit signalAddedConnection(guid);
}

// Takes the connection over: from here on the destructor deletes it unless removeConnection has
// taken it out before.
void CClientConnectionHolder::addConnection(CClientConnection *connection)
{
    // Null is ignored, and so is a connection that is already in the set; going on with the latter
    // would connect its signals a second time.
    if (!connection || m_connections.value(connection->guid()) == connection)
        return;
    // The record is registered before the connection is announced, so a listener that saves on
    // signalAddedConnection already writes the new entry.
    m_holderCore->insertConnection(connection->guid(), connection->settings());
    insertConnection(connection);
}

// Takes the connection out of the set without deleting it, and emits no signal. The caller must
// have its pointer beforehand, because the holder cannot supply it afterwards and no longer frees
// it.
void CClientConnectionHolder::removeConnection(const QUuid &guid)
{
    // The null signal and null slot are wildcards: they cut each link from this connection to the
    // holder, while links to other receivers stay.
    if (CClientConnection *connection = m_connections.take(guid))
        disconnect(connection, nullptr, this, nullptr);
    // Also runs when no live connection was found, so that a record left without one still goes.
    m_holderCore->removeConnection(guid);
}

// Looks for a connection to the same host and port that is in use, where each state except
// Disconnected counts, an attempt still under way included. Returns null when there is none.
CClientConnection *CClientConnectionHolder::findActiveConnection(const QString &host, quint16 port) const
{
    // Hosts are compared as text, without regard to case or outer blanks: " srv1" and "SRV1 " both
    // become "SRV1". Nothing is resolved, so a host's name and its numeric address count as
    // different.
    const QString wanted = host.trimmed().toUpper();
    for (CClientConnection *connection : m_connections) {
        if (connection->host().trimmed().toUpper() == wanted && connection->port() == port
            && connection->state() != CClientConnection::Disconnected)
            return connection;
    }
    return nullptr;
}

// Returns an empty string when nothing speaks against the operation, otherwise the text to show.
// With A connected but lacking the right, and B connected and having it, the result is empty; if B
// is disconnected, its rights do not count and the text is returned.
QString CClientConnectionHolder::refusedOnEveryConnection(int operation) const
{
    bool connected = false;
    const OXTCore::CInteractionAccountRegistry *rights = OXTCore::CInteractionAccountRegistry::instance();
    for (const CClientConnection *connection : m_connections) {
        if (!connection || connection->state() != CClientConnection::Connected)
            continue;
        connected = true;
        // One server that grants the right is enough, so the search ends here.
        if (rights->hasAccess(connection->interactionGuid(), operation))
            return QString();
    }
    // Without a connected server nothing has been refused, and the text about connected servers
    // would be wrong.
    if (!connected)
        return QString();
    // An operation the holder does not know gives null here; the text then has an empty name
    // between the quotes.
    const OXTCore::SOperationInfo *right = OXTCore::COperationHolder::instance()->operation(operation);
    return tr("Your account lacks the right \"%1\" on every connected server.", "ConnectionHolder")
        .arg(right ? right->displayName : QString());
}

// ------------------------------------------------------------ relaying

void CClientConnectionHolder::connectConnectionSignals(CClientConnection *c)
{
    using C = CClientConnection;
    using H = CClientConnectionHolder;
    // The default connection type runs each slot in the holder's own thread, which senderGuid()
    // depends on: Qt's sender() is not valid in a slot called directly from another thread. The
    // method must run once for each connection, because Qt would accept duplicate links and each
    // event would then be relayed twice.
    connect(c, &C::signalConnectionError, this, &H::slotConnectionError);
    connect(c, &C::signalChangedConnectionState, this, &H::slotChangedConnectionState);
    connect(c, &C::signalSystemInitialized, this, &H::slotConnectionSystemInitialized);
    connect(c, &C::signalSystemDeinitialized, this, &H::slotConnectionSystemDeinitialized);
    connect(c, &C::signalChangedName, this, &H::slotConnectionChangedName);
    connect(c, &C::signalDispatcherAddedDevice, this, &H::slotConnectionAddedDevice);
    connect(c, &C::signalDispatcherChangedOXTObject, this, &H::slotConnectionChangedOXTObject);
    connect(c, &C::signalDispatcherChangedInterviewState, this, &H::slotConnectionChangedInterviewState);
    connect(c, &C::signalDispatcherDeletedDevice, this, &H::slotConnectionDeletedDevice);
    connect(c, &C::signalDispatcherDeletedData, this, &H::slotConnectionDeletedData);
    connect(c, &C::signalDispatcherDeletedBrigadeFromTree, this, &H::slotConnectiondeletedBrigadeFromTree);
    connect(c, &C::signalDispatcherArchiveIsFullyDownloaded, this, &H::slotConnectionArchiveIsFullyDownloaded);
    connect(c, &C::signalDispatcherPopUpMessage, this, &H::slotConnectionPopUpMessage);
    connect(c, &C::signalDispatcherAddedSubdivision, this, &H::slotConnectionAddedSubdivision);
    connect(c, &C::signalDispatcherRemovedSubdivision, this, &H::slotConnectionRemovedSubdivision);
    connect(c, &C::signalDispatcherRemovedBrigade, this, &H::slotConnectionRemovedBrigade);
    connect(c, &C::signalDispatcherAddedBrigade, this, &H::slotConnectionAddedBrigade);
    connect(c, &C::signalDispatcherAddedWork, this, &H::slotConnectionAddedWork);
    connect(c, &C::signalDispatcherRemovedWork, this, &H::slotConnectionRemovedWork);
    connect(c, &C::signalDispatcherAddedField, this, &H::slotConnectionAddedField);
    connect(c, &C::signalDispatcherAddedCluster, this, &H::slotConnectionAddedCluster);
    connect(c, &C::signalDispatcherAddedWell, this, &H::slotConnectionAddedWell);
    connect(c, &C::signalDispatcherRemovedField, this, &H::slotConnectionRemovedField);
    connect(c, &C::signalDispatcherRemovedCluster, this, &H::slotConnectionRemovedCluster);
    connect(c, &C::signalDispatcherRemovedWell, this, &H::slotConnectionRemovedWell);
    connect(c, &C::signalDispatcherEditedCoordinatesOfGeoObject, this, &H::slotConnectionEditedCoordinatesOfGeoObject);
    connect(c, &C::signalDispatcherChangedTrendingInterviewState, this,
            &H::slotConnectionChangedTrendingInterviewState);
    // This signal and the three ArchiveChannelsInfo signals after it carry pointers to heap
    // objects. Their slots lead to the deliver methods, not to the plain relay, so that the
    // objects are freed when nobody takes them.
    connect(c, &C::signalDispatcherGettedKvt80ArchiveCodesInfo, this, &H::slotConnectionGettedKvt80ArchiveCodesInfo);
    connect(c, &C::signalDispatcherGettedKvt80ArchiveChannelsInfo, this,
            &H::slotConnectionGettedKvt80ArchiveChannelsInfo);
    connect(c, &C::signalDispatcherGettedKvt80ArchiveChannelsInfoForExport, this,
            &H::slotConnectionGettedKvt80ArchiveChannelsInfoForExport);
    connect(c, &C::signalDispatcherGettedKvt80ArchiveChannelsInfoForSelectEvents, this,
            &H::slotConnectionGettedKvt80ArchiveChannelsInfoForSelectEvents);
    connect(c, &C::signalDispatcherSettedCodesIndicatingAbsenceOfGeoObject, this,
            &H::slotConnectionSettedCodesIndicatingAbsenceOfGeoObject);
    connect(c, &C::signalDispatcherAddedKvt80DeviceCandidate, this, &H::slotConnectionAddedKvt80DeviceCandidate);
    connect(c, &C::signalDispatcherRemovedKvt80DeviceCandidate, this, &H::slotConnectionRemovedKvt80DeviceCandidate);
    connect(c, &C::signalDispatcherAddedUser, this, &H::slotConnectionAddedUser);
    connect(c, &C::signalDispatcherRemovedUser, this, &H::slotConnectionRemovedUser);
    connect(c, &C::signalDispatcherFailedDeleteSubdivision, this, &H::slotConnectionFailedDeleteSubdivision);
    connect(c, &C::signalDispatcherNoMediaFile, this, &H::slotConnectionNoMediaFile);
    connect(c, &C::signalDispatcherGetMediaFile, this, &H::slotConnectionGetMediaFile);
    connect(c, &C::signalDispatcherChangedChannelHolder, this, &H::slotConnectionChangedChannelHolder);
    connect(c, &C::signalDispatcherChangedCameraHolder, this, &H::slotConnectionChangedCameraHolder);
}

// Works only inside a slot that a connection's signal has started. Called in another way, sender()
// gives nothing, the cast yields null and the result is a null GUID, which the callers treat as
// having no one to report for.
QUuid CClientConnectionHolder::senderGuid() const
{
    const auto *connection = qobject_cast<const CClientConnection *>(sender());
    return connection ? connection->guid() : QUuid();
}

// Each relay passes its arguments on behind the sending connection's GUID.
#define OXT_RELAY(signal, ...)                 \
    const QUuid guid = senderGuid();           \
    if (guid.isNull())                         \
        return;                                \
    emit signal(guid, ##__VA_ARGS__)

// The relay macro declares a local variable and may return early, so it has to be the whole body
// of a void slot; used twice in one slot, it would not compile.
void CClientConnectionHolder::slotConnectionError(const QString &error) { OXT_RELAY(signalConnectinonError, error); }
void CClientConnectionHolder::slotChangedConnectionState(EConnectionState newState, EConnectionState oldState,
                                                         const QString &additionalInfo)
{
    // Both states have the same type, so only their order, new before old, tells them apart.
    OXT_RELAY(signalChangedConnectionState, newState, oldState, additionalInfo);
}
void CClientConnectionHolder::slotConnectionAddedDevice(const QUuid &d) { OXT_RELAY(signalConnectionAddedDevice, d); }
// With no further arguments, the ## in the macro drops the comma, which leaves emit signal(guid).
void CClientConnectionHolder::slotConnectionSystemInitialized() { OXT_RELAY(signalConnectionSystemInitialized); }
void CClientConnectionHolder::slotConnectionSystemDeinitialized() { OXT_RELAY(signalConnectionSystemDeinitialized); }
void CClientConnectionHolder::slotConnectionChangedName(const QString &n) { OXT_RELAY(signalConnectionChangedName, n); }
void CClientConnectionHolder::slotConnectionChangedInterviewState(const QUuid &d)
{
    OXT_RELAY(signalConnectionChangedInterviewState, d);
}
void CClientConnectionHolder::slotConnectionDeletedDevice(const QUuid &d) { OXT_RELAY(signalConnectionDeletedDevice, d); }
void CClientConnectionHolder::slotConnectionChangedOXTObject(const QUuid &objectGuid, uint baseClassId, uint offset,
                                                             const QVariant &additionalInfo, const QVariant &oldValue)
{
    // The old value is passed on because a listener that looks at the object now can find the new
    // value there.
    OXT_RELAY(signalConnectionChangedOXTObject, objectGuid, baseClassId, offset, additionalInfo, oldValue);
}
void CClientConnectionHolder::slotConnectionDeletedData(const QUuid &d, const QDate &date)
{
    OXT_RELAY(signalConnectionDeletedData, d, date);
}
void CClientConnectionHolder::slotConnectiondeletedBrigadeFromTree(const QString &name)
{
    OXT_RELAY(signalConnectionDeletedBrigadeFromTree, name);
}
void CClientConnectionHolder::slotConnectionAddedSubdivision(const QUuid &s, const QUuid &p)
{
    OXT_RELAY(signalConnectionAddedSubdivision, s, p);
}
void CClientConnectionHolder::slotConnectionRemovedSubdivision(const QUuid &s)
{
    OXT_RELAY(signalConnectionRemovedSubdivision, s);
}
void CClientConnectionHolder::slotConnectionAddedBrigade(const QUuid &b, const QUuid &s)
{
    OXT_RELAY(signalConnectionAddedBrigade, b, s);
}
void CClientConnectionHolder::slotConnectionRemovedBrigade(const QUuid &b, const QUuid &s, const QString &code)
{
    // For brigades and works the holder's GUID comes before the code; for clusters and wells the
    // code comes first. The GUIDs share one type, so a mix-up among them would go unnoticed by the
    // compiler.
    OXT_RELAY(signalConnectionRemovedBrigade, b, s, code);
}
void CClientConnectionHolder::slotConnectionAddedWork(const QUuid &w, const QUuid &s)
{
    OXT_RELAY(signalConnectionAddedWork, w, s);
}
void CClientConnectionHolder::slotConnectionRemovedWork(const QUuid &w, const QUuid &s, const QString &code)
{
    OXT_RELAY(signalConnectionRemovedWork, w, s, code);
}
void CClientConnectionHolder::slotConnectionAddedField(const QUuid &f) { OXT_RELAY(signalConnectionAddedField, f); }
void CClientConnectionHolder::slotConnectionAddedCluster(const QUuid &c, const QUuid &f)
{
    OXT_RELAY(signalConnectionAddedCluster, c, f);
}
void CClientConnectionHolder::slotConnectionAddedWell(const QUuid &w, const QUuid &h)
{
    OXT_RELAY(signalConnectionAddedWell, w, h);
}
void CClientConnectionHolder::slotConnectionRemovedField(const QUuid &f, const QString &code)
{
    OXT_RELAY(signalConnectionRemovedField, f, code);
}
void CClientConnectionHolder::slotConnectionRemovedCluster(const QUuid &c, const QString &code, const QUuid &f)
{
    OXT_RELAY(signalConnectionRemovedCluster, c, code, f);
}
void CClientConnectionHolder::slotConnectionRemovedWell(const QUuid &w, const QString &code, const QUuid &f,
                                                        const QUuid &c)
{
    // The GUID of the field comes before that of the cluster, in the same order as in the
    // dispatcher's signal.
    OXT_RELAY(signalConnectionRemovedWell, w, code, f, c);
}
void CClientConnectionHolder::slotConnectionEditedCoordinatesOfGeoObject(const QUuid &o, const QList<QPointF> &points)
{
    OXT_RELAY(signalConnectionEditedCoordinatesOfGeoObject, o, points);
}
void CClientConnectionHolder::slotConnectionChangedTrendingInterviewState(const QUuid &d)
{
    OXT_RELAY(signalConnectionChangedTrendingInterviewState, d);
}
// Called by a listener while the signal is being emitted, to take an object over. The first call
// for a pointer removes it from the set and returns true, and that caller must delete the object
// later. A second listener asking for the same pointer gets false and must not keep it; null also
// gives false.
bool CClientConnectionHolder::claimAnswer(const void *object)
{
    return object && m_unclaimedAnswers.remove(object);
}

// Only the address is stored and compared, the object is not touched. A listener must therefore
// claim with the pointer as it was received: a cast to another base class could change the
// address, and the claim would fail.
void CClientConnectionHolder::holdUnclaimed(const void *object)
{
    if (object)
        m_unclaimedAnswers.insert(object);
}

// The set holds untyped addresses, so the type has to come from the caller: deleting through a
// void pointer would not run the destructor. Taking the address out first also keeps an object
// from being deleted twice.
template <typename T> void CClientConnectionHolder::deleteUnclaimed(T *object)
{
    if (object && m_unclaimedAnswers.remove(object))
        delete object;
}

// Carries out the hand-over in three steps: register each object, emit, delete what is still
// registered. With three infos of which a listener claims the second, the first and the third are
// deleted at the end; without listeners, all three are. Claims have to be made during the emit, so
// a listener connected through a queue would come too late and find freed objects.
void CClientConnectionHolder::deliverArchiveCodesInfo(const QUuid &guid, uint requestId,
                                                      const QList<OXTCore::COXTDBKVT80ArchiveCodesInfo *> &infos)
{
    // The whole list is registered before the emit, because a listener receives it at once and may
    // claim its entries in whatever order it likes.
    for (OXTCore::COXTDBKVT80ArchiveCodesInfo *info : infos)
        holdUnclaimed(info);
    // Without a sender nothing is emitted, but the method goes on: the objects are all unclaimed
    // then, and the loop below frees them.
    if (!guid.isNull())
        emit signalConnectionGettedKvt80ArchiveCodesInfo(guid, requestId, infos);
    for (OXTCore::COXTDBKVT80ArchiveCodesInfo *info : infos)
        deleteUnclaimed(info);
}
void CClientConnectionHolder::deliverArchiveChannelsInfo(const QUuid &guid, uint requestId,
                                                         OXTCore::COXTDBKVT80ArchiveChannelsInfo *first,
                                                         OXTCore::COXTDBKVT80ArchiveChannelsInfo *second,
                                                         OXTCore::COXTMediaInfo *mediaInfo)
{
    // Each of the three can be null, which both registering and deleting skip. Were first and
    // second the same object, it would be registered once and deleted once.
    holdUnclaimed(first);
    holdUnclaimed(second);
    holdUnclaimed(mediaInfo);
    if (!guid.isNull())
        emit signalConnectionGettedKvt80ArchiveChannelsInfo(guid, requestId, first, second, mediaInfo);
    // The three are claimed one by one, so a listener may keep the media info, say, and leave the
    // channel data to be freed here.
    deleteUnclaimed(first);
    deleteUnclaimed(second);
    deleteUnclaimed(mediaInfo);
}
void CClientConnectionHolder::deliverArchiveChannelsInfoForExport(const QUuid &guid, uint requestId,
                                                                  OXTCore::COXTDBKVT80ArchiveChannelsInfo *info)
{
    holdUnclaimed(info);
    // The slot receives no such flag from the connection, so the last argument is fixed to false
    // for answers that come this way.
    if (!guid.isNull())
        emit signalConnectionGettedKvt80ArchiveChannelsInfoForExport(guid, requestId, info, false);
    deleteUnclaimed(info);
}
void CClientConnectionHolder::deliverArchiveChannelsInfoForSelectEvents(const QUuid &guid, uint requestId,
                                                                        OXTCore::COXTDBKVT80ArchiveChannelsInfo *info)
{
    // The answer has the same type as the one for export; only the separate signal tells listeners
    // which request it belongs to.
    holdUnclaimed(info);
    if (!guid.isNull())
        emit signalConnectionGettedKvt80ArchiveChannelsInfoForSelectEvents(guid, requestId, info);
    deleteUnclaimed(info);
}

void CClientConnectionHolder::slotConnectionGettedKvt80ArchiveCodesInfo(
    uint requestId, const QList<OXTCore::COXTDBKVT80ArchiveCodesInfo *> &infos)
{
    // Hands a null GUID on instead of returning early as the plain relays do, since returning here
    // would leave the objects with no owner.
    deliverArchiveCodesInfo(senderGuid(), requestId, infos);
}
void CClientConnectionHolder::slotConnectionGettedKvt80ArchiveChannelsInfo(
    uint requestId, OXTCore::COXTDBKVT80ArchiveChannelsInfo *first, OXTCore::COXTDBKVT80ArchiveChannelsInfo *second,
    OXTCore::COXTMediaInfo *mediaInfo)
{
    // Ownership of all three objects passes to the holder with this call, and the connection must
    // not use them afterwards.
    deliverArchiveChannelsInfo(senderGuid(), requestId, first, second, mediaInfo);
}
void CClientConnectionHolder::slotConnectionGettedKvt80ArchiveChannelsInfoForExport(
    uint requestId, OXTCore::COXTDBKVT80ArchiveChannelsInfo *info)
{
    deliverArchiveChannelsInfoForExport(senderGuid(), requestId, info);
}
void CClientConnectionHolder::slotConnectionGettedKvt80ArchiveChannelsInfoForSelectEvents(
    uint requestId, OXTCore::COXTDBKVT80ArchiveChannelsInfo *info)
{
    deliverArchiveChannelsInfoForSelectEvents(senderGuid(), requestId, info);
}
void CClientConnectionHolder::slotConnectionSettedCodesIndicatingAbsenceOfGeoObject(OXTCore::EKVT80CodeType kind,
                                                                                    const QStringList &previous)
{
    OXT_RELAY(signalConnectionSettedCodesIndicatingAbsenceOfGeoObject, kind, previous);
}
void CClientConnectionHolder::slotConnectionAddedKvt80DeviceCandidate(const QUuid &i)
{
    // Listeners get two GUIDs of the same type: first the connection's, then the one the signal
    // brought.
    OXT_RELAY(signalConnectionAddedKvt80DeviceCandidate, i);
}
void CClientConnectionHolder::slotConnectionRemovedKvt80DeviceCandidate(const QUuid &i)
{
    OXT_RELAY(signalConnectionRemovedKvt80DeviceCandidate, i);
}
void CClientConnectionHolder::slotConnectionAddedUser(const QUuid &a) { OXT_RELAY(signalConnectionAddedUser, a); }
void CClientConnectionHolder::slotConnectionRemovedUser(const QUuid &a) { OXT_RELAY(signalConnectionRemovedUser, a); }
void CClientConnectionHolder::slotConnectionFailedDeleteSubdivision(const QUuid &s)
{
    OXT_RELAY(signalConnectionFailedDeleteSubdivision, s);
}
void CClientConnectionHolder::slotConnectionNoMediaFile(uint requestId, const QUuid &d, const QString &fileName)
{
    // The request number stays in front of the device and the file name, directly behind the
    // connection's GUID. Numbers of this kind are no substitute for that GUID, which is what names
    // the connection.
    OXT_RELAY(signalConnectionNoMediaFile, requestId, d, fileName);
}
void CClientConnectionHolder::slotConnectionGetMediaFile(uint requestId, const QUuid &d, const QString &fileName,
                                                         uchar camera)
{
    // Only values are passed here and no heap object, so the plain relay is enough and nothing has
    // to be claimed.
    OXT_RELAY(signalConnectionGetMediaFile, requestId, d, fileName, camera);
}
void CClientConnectionHolder::slotConnectionChangedChannelHolder(const QUuid &d)
{
    OXT_RELAY(signalConnectionChangedChannelHolder, d);
}
void CClientConnectionHolder::slotConnectionChangedCameraHolder(const QUuid &d)
{
    OXT_RELAY(signalConnectionChangedCameraHolder, d);
}
void CClientConnectionHolder::slotConnectionArchiveIsFullyDownloaded(const QString &text)
{
    OXT_RELAY(signalConnectionArchiveIsFullyDownloaded, text);
}
void CClientConnectionHolder::slotConnectionPopUpMessage(const QString &text)
{
    // The text goes on unchanged; the GUID in front lets a listener show which connection it came
    // from.
    OXT_RELAY(signalConnectionPopUpMessage, text);
}

#undef OXT_RELAY

} // namespace OXTClient
