#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QSet>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include "clientconnection.h"

namespace OXTClient {

class COXTConnectionHolderCore;

// Every server connection of the manager: loaded from and saved to the
// Connections file, looked up by GUID, and with all their signals funnelled
// into one set that carries the connection's GUID first. GUI thread only.
class CClientConnectionHolder : public QObject
{
    Q_OBJECT

public:
    using EConnectionState = CClientConnection::EConnectionState;

    static CClientConnectionHolder *instance();
    static void destroyInstance();

    void loadConnections(const QString &path);
    void saveConnections(const QString &path) const;
    // Takes the connection over.
    void addConnection(CClientConnection *connection);
    // The caller keeps, disconnects and destroys the connection.
    void removeConnection(const QUuid &guid);
    CClientConnection *getConnection(const QUuid &guid) const { return m_connections.value(guid, nullptr); }
    // A connection to that host (compared as trimmed, upper-cased text) and
    // port in any state but Disconnected; null when none.
    CClientConnection *findActiveConnection(const QString &host, quint16 port) const;
    const QMap<QUuid, CClientConnection *> &connections() const { return m_connections; }
    // Why the manager cannot do the operation (an OXTCore::EOperation) on
    // any server: some connection is connected and none of their accounts
    // holds the right. Empty when one does, or when none is connected. The
    // menus that lead to a choice among the connections that may do it
    // disable their entries with this text as the reason.
    QString refusedOnEveryConnection(int operation) const;
    const OXTClient::COXTConnectionHolderCore *holderCore() const { return m_holderCore; }

    // The archive answers (codes infos, channels infos, media info) reach
    // every receiver of their signal: the archive windows, the archive tab,
    // the event search. The receiver that takes an answer as its own claims
    // each of its objects here and owns them from then on; whatever nobody
    // claimed is deleted by the holder once every receiver has seen it. A
    // receiver never deletes an object it did not claim. Receivers live in
    // the GUI thread with the holder (the signal reaches them directly).
    // False when the object is not an answer being handed out, or was
    // claimed already.
    bool claimAnswer(const void *object);
    // Hand an answer of connection guid to the receivers as above (a null
    // guid reaches nobody); the connections' answers come through these.
    void deliverArchiveCodesInfo(const QUuid &guid, uint requestId,
                                 const QList<OXTCore::COXTDBKVT80ArchiveCodesInfo *> &infos);
    void deliverArchiveChannelsInfo(const QUuid &guid, uint requestId, OXTCore::COXTDBKVT80ArchiveChannelsInfo *first,
                                    OXTCore::COXTDBKVT80ArchiveChannelsInfo *second, OXTCore::COXTMediaInfo *mediaInfo);
    void deliverArchiveChannelsInfoForExport(const QUuid &guid, uint requestId,
                                             OXTCore::COXTDBKVT80ArchiveChannelsInfo *info);
    void deliverArchiveChannelsInfoForSelectEvents(const QUuid &guid, uint requestId,
                                                   OXTCore::COXTDBKVT80ArchiveChannelsInfo *info);

signals:
    void signalConnectinonError(const QUuid &guid, const QString &text);
    void signalChangedConnectionState(const QUuid &guid, OXTClient::CClientConnection::EConnectionState newState,
                                      OXTClient::CClientConnection::EConnectionState oldState,
                                      const QString &additionalInfo);
    void signalAddedConnection(const QUuid &guid);
    void signalConnectionAddedDevice(const QUuid &guid, const QUuid &deviceGuid);
    void signalConnectionChangedOXTObject(const QUuid &guid, const QUuid &objectGuid, uint baseClassId, uint offset,
                                          const QVariant &additionalInfo, const QVariant &oldValue);
    void signalConnectionSystemInitialized(const QUuid &guid);
    void signalConnectionSystemDeinitialized(const QUuid &guid);
    void signalConnectionChangedName(const QUuid &guid, const QString &name);
    void signalConnectionChangedInterviewState(const QUuid &guid, const QUuid &deviceGuid);
    void signalConnectionDeletedDevice(const QUuid &guid, const QUuid &deviceGuid);
    void signalConnectionDeletedData(const QUuid &guid, const QUuid &deviceGuid, const QDate &date);
    void signalConnectionDeletedBrigadeFromTree(const QUuid &guid, const QString &brigadeName);
    void signalConnectionAddedSubdivision(const QUuid &guid, const QUuid &subdivisionGuid, const QUuid &parentGuid);
    void signalConnectionRemovedSubdivision(const QUuid &guid, const QUuid &subdivisionGuid);
    void signalConnectionAddedBrigade(const QUuid &guid, const QUuid &brigadeGuid, const QUuid &subdivisionGuid);
    void signalConnectionRemovedBrigade(const QUuid &guid, const QUuid &brigadeGuid, const QUuid &subdivisionGuid,
                                        const QString &code);
    void signalConnectionAddedWork(const QUuid &guid, const QUuid &workGuid, const QUuid &subdivisionGuid);
    void signalConnectionRemovedWork(const QUuid &guid, const QUuid &workGuid, const QUuid &subdivisionGuid,
                                     const QString &code);
    void signalConnectionAddedField(const QUuid &guid, const QUuid &fieldGuid);
    void signalConnectionAddedCluster(const QUuid &guid, const QUuid &clusterGuid, const QUuid &fieldGuid);
    void signalConnectionAddedWell(const QUuid &guid, const QUuid &wellGuid, const QUuid &holderGuid);
    void signalConnectionRemovedField(const QUuid &guid, const QUuid &fieldGuid, const QString &code);
    void signalConnectionRemovedCluster(const QUuid &guid, const QUuid &clusterGuid, const QString &code,
                                        const QUuid &fieldGuid);
    void signalConnectionRemovedWell(const QUuid &guid, const QUuid &wellGuid, const QString &code,
                                     const QUuid &fieldGuid, const QUuid &clusterGuid);
    void signalConnectionEditedCoordinatesOfGeoObject(const QUuid &guid, const QUuid &objectGuid,
                                                      const QList<QPointF> &points);
    void signalConnectionChangedTrendingInterviewState(const QUuid &guid, const QUuid &deviceGuid);
    void signalConnectionGettedKvt80ArchiveCodesInfo(const QUuid &guid, uint requestId,
                                                     const QList<OXTCore::COXTDBKVT80ArchiveCodesInfo *> &infos);
    void signalConnectionGettedKvt80ArchiveChannelsInfo(const QUuid &guid, uint requestId,
                                                        OXTCore::COXTDBKVT80ArchiveChannelsInfo *first,
                                                        OXTCore::COXTDBKVT80ArchiveChannelsInfo *second,
                                                        OXTCore::COXTMediaInfo *mediaInfo);
    void signalConnectionGettedKvt80ArchiveChannelsInfoForExport(const QUuid &guid, uint requestId,
                                                                 OXTCore::COXTDBKVT80ArchiveChannelsInfo *info,
                                                                 bool flag);
    void signalConnectionGettedKvt80ArchiveChannelsInfoForSelectEvents(const QUuid &guid, uint requestId,
                                                                       OXTCore::COXTDBKVT80ArchiveChannelsInfo *info);
    void signalConnectionSettedCodesIndicatingAbsenceOfGeoObject(const QUuid &guid, OXTCore::EKVT80CodeType kind,
                                                                 const QStringList &previous);
    void signalConnectionAddedKvt80DeviceCandidate(const QUuid &guid, const QUuid &interactionGuid);
    void signalConnectionRemovedKvt80DeviceCandidate(const QUuid &guid, const QUuid &interactionGuid);
    void signalConnectionAddedUser(const QUuid &guid, const QUuid &accountGuid);
    void signalConnectionRemovedUser(const QUuid &guid, const QUuid &accountGuid);
    void signalConnectionFailedDeleteSubdivision(const QUuid &guid, const QUuid &subdivisionGuid);
    void signalConnectionNoMediaFile(const QUuid &guid, uint requestId, const QUuid &deviceGuid,
                                     const QString &fileName);
    void signalConnectionGetMediaFile(const QUuid &guid, uint requestId, const QUuid &deviceGuid,
                                      const QString &fileName, uchar camera);
    void signalConnectionChangedChannelHolder(const QUuid &guid, const QUuid &deviceGuid);
    void signalConnectionChangedCameraHolder(const QUuid &guid, const QUuid &deviceGuid);
    void signalConnectionArchiveIsFullyDownloaded(const QUuid &guid, const QString &text);
    void signalConnectionPopUpMessage(const QUuid &guid, const QString &text);

public slots:
    void slotConnectionError(const QString &error);
    void slotChangedConnectionState(OXTClient::CClientConnection::EConnectionState newState,
                                    OXTClient::CClientConnection::EConnectionState oldState,
                                    const QString &additionalInfo);
    void slotConnectionAddedDevice(const QUuid &deviceGuid);
    void slotConnectionSystemInitialized();
    void slotConnectionSystemDeinitialized();
    void slotConnectionChangedName(const QString &name);
    void slotConnectionChangedInterviewState(const QUuid &deviceGuid);
    void slotConnectionDeletedDevice(const QUuid &deviceGuid);
    void slotConnectionChangedOXTObject(const QUuid &objectGuid, uint baseClassId, uint offset,
                                        const QVariant &additionalInfo, const QVariant &oldValue);
    void slotConnectionDeletedData(const QUuid &deviceGuid, const QDate &date);
    void slotConnectiondeletedBrigadeFromTree(const QString &brigadeName);
    void slotConnectionAddedSubdivision(const QUuid &subdivisionGuid, const QUuid &parentGuid);
    void slotConnectionRemovedSubdivision(const QUuid &subdivisionGuid);
    void slotConnectionAddedBrigade(const QUuid &brigadeGuid, const QUuid &subdivisionGuid);
    void slotConnectionRemovedBrigade(const QUuid &brigadeGuid, const QUuid &subdivisionGuid, const QString &code);
    void slotConnectionAddedWork(const QUuid &workGuid, const QUuid &subdivisionGuid);
    void slotConnectionRemovedWork(const QUuid &workGuid, const QUuid &subdivisionGuid, const QString &code);
    void slotConnectionAddedField(const QUuid &fieldGuid);
    void slotConnectionAddedCluster(const QUuid &clusterGuid, const QUuid &fieldGuid);
    void slotConnectionAddedWell(const QUuid &wellGuid, const QUuid &holderGuid);
    void slotConnectionRemovedField(const QUuid &fieldGuid, const QString &code);
    void slotConnectionRemovedCluster(const QUuid &clusterGuid, const QString &code, const QUuid &fieldGuid);
    void slotConnectionRemovedWell(const QUuid &wellGuid, const QString &code, const QUuid &fieldGuid,
                                   const QUuid &clusterGuid);
    void slotConnectionEditedCoordinatesOfGeoObject(const QUuid &objectGuid, const QList<QPointF> &points);
    void slotConnectionChangedTrendingInterviewState(const QUuid &deviceGuid);
    void slotConnectionGettedKvt80ArchiveCodesInfo(uint requestId,
                                                   const QList<OXTCore::COXTDBKVT80ArchiveCodesInfo *> &infos);
    void slotConnectionGettedKvt80ArchiveChannelsInfo(uint requestId, OXTCore::COXTDBKVT80ArchiveChannelsInfo *first,
                                                      OXTCore::COXTDBKVT80ArchiveChannelsInfo *second,
                                                      OXTCore::COXTMediaInfo *mediaInfo);
    void slotConnectionGettedKvt80ArchiveChannelsInfoForExport(uint requestId,
                                                               OXTCore::COXTDBKVT80ArchiveChannelsInfo *info);
    void slotConnectionGettedKvt80ArchiveChannelsInfoForSelectEvents(uint requestId,
                                                                     OXTCore::COXTDBKVT80ArchiveChannelsInfo *info);
    void slotConnectionSettedCodesIndicatingAbsenceOfGeoObject(OXTCore::EKVT80CodeType kind,
                                                               const QStringList &previous);
    void slotConnectionAddedKvt80DeviceCandidate(const QUuid &interactionGuid);
    void slotConnectionRemovedKvt80DeviceCandidate(const QUuid &interactionGuid);
    void slotConnectionAddedUser(const QUuid &accountGuid);
    void slotConnectionRemovedUser(const QUuid &accountGuid);
    void slotConnectionFailedDeleteSubdivision(const QUuid &subdivisionGuid);
    void slotConnectionNoMediaFile(uint requestId, const QUuid &deviceGuid, const QString &fileName);
    void slotConnectionGetMediaFile(uint requestId, const QUuid &deviceGuid, const QString &fileName, uchar camera);
    void slotConnectionChangedChannelHolder(const QUuid &deviceGuid);
    void slotConnectionChangedCameraHolder(const QUuid &deviceGuid);
    void slotConnectionArchiveIsFullyDownloaded(const QString &text);
    void slotConnectionPopUpMessage(const QString &text);

private:
    CClientConnectionHolder();
    ~CClientConnectionHolder() override;

    static OXTClient::COXTConnectionHolderCore *readHolderCore(const QString &path);
    void insertConnection(CClientConnection *connection);
    void connectConnectionSignals(CClientConnection *connection);
    // The GUID of the connection that sent the signal being relayed; null
    // when the sender is no connection.
    QUuid senderGuid() const;
    void holdUnclaimed(const void *object);
    // Frees the objects of the answer just relayed that nobody claimed.
    template <typename T> void deleteUnclaimed(T *object);

    QMap<QUuid, CClientConnection *> m_connections;
    QSet<const void *> m_unclaimedAnswers;
    OXTClient::COXTConnectionHolderCore *m_holderCore = nullptr;
};

} // namespace OXTClient
