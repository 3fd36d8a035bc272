#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPointF>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include "archive/dbarchiveinfo.h"
#include "linkwatch.h"
#include "model/corefunctions.h"
#include "model/mediainfo.h"
#include "model/message.h"
#include "transport/basedispatcher.h"

namespace OXTPlatform {
class CPieceSaveFile;
}

namespace OXTCore {
class CClientInteractionManager;
class COXTSystem;
} // namespace OXTCore

namespace OXTClient {
class CClientMirrorUpdates;
class CClientUpload;
class CClientSharedDataStorage;

// The manager's side of the message layer for one server connection. It keeps
// the connection's mirror of the service's project tree in step with what the
// service announces, passes answers on by signal, assembles media files and
// answers the service's identification request. Lives in the connection's
// worker thread.
class CClientDispatcher : public OXTCore::CBaseDispatcher
{
    Q_OBJECT

public:
    // The packet message an upload travels in.
    enum EUploadKind : int {
        UploadArc = 44,     // one file in 102 400-byte packets
        UploadJson = 46,    // one whole file per packet
        UploadOxt3 = 50,    // one file in 102 400-byte packets
        UploadVideo = 47,   // one file in 102 400-byte packets, with name, serial and camera
    };
    static constexpr int UploadPacketBytes = 102400;

    CClientDispatcher();
    ~CClientDispatcher() override;

    OXTCore::CClientInteractionManager *clientInteractionManager() const;

    // Thread-safe: each only emits the signal of the same name. An upload
    // sends its begin message (43) and then one packet at a time, the next
    // once the service has acknowledged the previous one; the files are read
    // as they go. name: the name in the begin message. JSON uploads take one
    // path per file, the others one path. serial (8 bytes) and camera are
    // for video only.
    void startUpload(uint uploadId, int kind, const QStringList &paths, const QUuid &deviceGuid, const QString &name,
                     const QByteArray &serial = QByteArray(), int camera = 0);
    // Stops sending at once and tells the service (45).
    void cancelUpload(uint uploadId);
    // The bounds of the link watch (see linkwatch.h); thread-safe.
    void setLinkWatchBounds(const CLinkWatch::SBounds &bounds);
    // Stops the link watch, in the dispatcher's thread: its timer cannot be
    // stopped from the thread that deletes the dispatcher afterwards.
    void stopLinkWatch();
    // Notes the id of a media file request (40) before it goes: only the
    // files asked for are taken (51, 42). Thread-safe.
    void sendMessage(const OXTCore::COXTMessage *message, const QUuid &interactionGuid = QUuid(),
                     bool highestPriority = false) override;

signals:
    void signalSetConnectionTimeout(uint timeout);
    void signalAutorizationResult(bool result);
    void signalLoginRefused();
    void signalGettedAvailableComPorts(const QStringList &ports, const QUuid &requestGuid);
    void signalAddedDevice(const QUuid &deviceGuid);
    void signalChangedOXTObject(const QUuid &objectGuid, uint baseClassId, uint offset, const QVariant &additionalInfo,
                                const QVariant &oldValue);
    void signalChangedInterviewState(const QUuid &deviceGuid);
    void signalDeletedDevice(const QUuid &deviceGuid);
    void signalDeletedData(const QUuid &deviceGuid, const QDate &date);
    void signalDeletedBrigadeFromTree(const QString &brigadeName);
    void signalAddedSubdivision(const QUuid &subdivisionGuid, const QUuid &parentGuid);
    void signalRemovedSubdivision(const QUuid &subdivisionGuid);
    void signalAddedBrigade(const QUuid &brigadeGuid, const QUuid &subdivisionGuid);
    void signalRemovedBrigade(const QUuid &brigadeGuid, const QUuid &subdivisionGuid, const QString &code);
    void signalAddedWork(const QUuid &workGuid, const QUuid &subdivisionGuid);
    void signalRemovedWork(const QUuid &workGuid, const QUuid &subdivisionGuid, const QString &code);
    void signalAddedField(const QUuid &fieldGuid);
    void signalRemovedField(const QUuid &fieldGuid, const QString &code);
    void signalAddedCluster(const QUuid &clusterGuid, const QUuid &fieldGuid);
    void signalRemovedCluster(const QUuid &clusterGuid, const QString &code, const QUuid &fieldGuid);
    void signalAddedWell(const QUuid &wellGuid, const QUuid &holderGuid);
    void signalRemovedWell(const QUuid &wellGuid, const QString &code, const QUuid &fieldGuid, const QUuid &clusterGuid);
    void signalEditedCoordinatesOfGeoObject(const QUuid &objectGuid, const QList<QPointF> &lstCoordinates);
    void signalChangedTrendingInterviewState(const QUuid &deviceGuid);
    void signalGettedKvt80ArchiveCodesInfo(uint requestId, const QList<OXTCore::COXTDBKVT80ArchiveCodesInfo *> &infos);
    void signalGettedKvt80ArchiveChannelsInfo(uint requestId, OXTCore::COXTDBKVT80ArchiveChannelsInfo *first,
                                              OXTCore::COXTDBKVT80ArchiveChannelsInfo *second,
                                              OXTCore::COXTMediaInfo *mediaInfo);
    void signalGettedKvt80ArchiveChannelsInfoForExport(uint requestId, OXTCore::COXTDBKVT80ArchiveChannelsInfo *info);
    void signalGettedKvt80ArchiveChannelsInfoForSelectEvents(uint requestId,
                                                             OXTCore::COXTDBKVT80ArchiveChannelsInfo *info);
    void signalSettedCodesIndicatingAbsenceOfGeoObject(OXTCore::EKVT80CodeType kind, const QStringList &previous);
    void signalAddedKvt80DeviceCandidate(const QUuid &interactionGuid);
    void signalRemovedKvt80DeviceCandidate(const QUuid &interactionGuid);
    void signalAddedUser(const QUuid &accountGuid);
    void signalRemovedUser(const QUuid &accountGuid);
    void signalFailedDeleteSubdivisionMessage(const QUuid &subdivisionGuid);
    void signalNoMediaFileMessage(uint requestId, const QUuid &deviceGuid, const QString &fileName);
    void signalGetMediaFileMessage(uint requestId, const QUuid &deviceGuid, const QString &fileName, uchar camera);
    void signalChangedChannelHolder(const QUuid &deviceGuid);
    void signalChangedCameraHolder(const QUuid &deviceGuid);
    void signalArchiveIsFullyDownloaded(const QString &text);
    void signalPopUpMessage(const QString &text);
    // A media file that could not be received; the text says why.
    void signalMediaFileFailed(uint requestId, const QUuid &deviceGuid, const QString &fileName, const QString &text);
    void signalStartUpload(uint uploadId, int kind, const QStringList &paths, const QUuid &deviceGuid,
                           const QString &name, const QByteArray &serial, int camera);
    void signalCancelUpload(uint uploadId);
    // Packets the service has acknowledged so far, of the upload's count.
    void signalUploadProgress(uint uploadId, uint acknowledgedPackets, uint packetCount);
    // Every packet acknowledged; the service's 52 tells when it has processed them.
    void signalUploadSent(uint uploadId);
    // The upload stopped before all was sent (not after a cancel).
    void signalUploadFailed(uint uploadId, const QString &text);
    // The service let the login answer's bound, or an idle link's check, pass.
    void signalServiceSilent(const QString &text);

public slots:
    void slotFreeRelatedObjects(const QUuid &interactionGuid) override;
    void slotSetConnectionTimeout(uint timeout);
    void slotStartUpload(uint uploadId, int kind, const QStringList &paths, const QUuid &deviceGuid,
                         const QString &name, const QByteArray &serial, int camera);
    void slotCancelUpload(uint uploadId);
    void slotInteractionSendQueueDrained(const QUuid &interactionGuid) override;

protected:
    // Whatever it did, the message goes on as the service routed it.
    OXTCore::SHandlerOutcome processMessage(const QUuid &interactionGuid, OXTCore::COXTMessage *message) override;
    // Change records find their targets in this conversation's own mirror:
    // two connections to one service hold objects of the same GUIDs.
    void applyChangeInfos(const QUuid &interactionGuid, const OXTCore::COXTMessage *message,
                          QList<QVariant> &oldValues) override;

private:
    // A media file asked for: the answer is written only there, whatever
    // its chunks name.
    struct SAskedMediaFile
    {
        quint32 requestId = 0;
        QUuid deviceGuid;
        QString fileName;
        int camera = 0;
    };

    // One media file being received: the file asked for, its announced
    // chunk count, the index the next chunk must carry and the bytes so far.
    struct SMediaReception
    {
        SAskedMediaFile asked;
        quint32 mediaChunkCount = 0;
        quint32 nextChunkIndex = 0;
        qint64 receivedBytes = 0;
        // Written as the chunks come; put in place by the last one.
        QSharedPointer<OXTPlatform::CPieceSaveFile> file;
        quint64 startedAt = 0;   // order of the announcements
    };

    // Answers, notices, media files and identification.
    bool processAnswerMessage(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processComPorts(const OXTCore::COXTMessage *message);
    void processArchiveCodes(OXTCore::COXTMessage *message);
    void processArchiveChannels(OXTCore::COXTMessage *message);
    void processArchiveChannelsForOne(OXTCore::COXTMessage *message, bool forExport);
    void processNoMediaFile(const OXTCore::COXTMessage *message);
    void processMediaBegin(const OXTCore::COXTMessage *message);
    void processMediaChunk(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    // The file a media download is written to; null (with the reason) when
    // there is no place for it.
    QSharedPointer<OXTPlatform::CPieceSaveFile> openMediaFile(const QUuid &interactionGuid, const QUuid &deviceGuid,
                                                              quint8 camera, const QString &fileName,
                                                              QString &error) const;
    void failMediaReception(quint32 requestId, const QUuid &deviceGuid, const QString &fileName, const QString &text);
    // Takes the id off the media files asked for, giving what it asked for;
    // false when none of them has it (never asked for, or answered already).
    bool takeAskedMediaFile(quint32 requestId, SAskedMediaFile *asked = nullptr);
    bool takeAskedMediaFileLocked(quint32 requestId, SAskedMediaFile *asked);
    // True when the chunk names the file its request asked for.
    static bool chunkMatchesRequest(const SAskedMediaFile &asked, const OXTCore::COXTMessage *chunk);
    // Uploads.
    void sendUploadPackets();
    bool sendNextUploadPackets(OXTCore::CClientInteractionManager *manager);
    void endUpload(uint uploadId, const QString &failure);
    void endAllUploads(const QString &failure);
    void processIdentificationRequest(const QUuid &interactionGuid);

    void sendLinkCheck();
    void forwardMirrorUpdates();

    CLinkWatch *m_linkWatch = nullptr;
    // A child: it moves into the worker thread with the dispatcher.
    CClientMirrorUpdates *m_mirrorUpdates = nullptr;
    QMap<quint32, SMediaReception> m_mediaReceptions;   // by request id
    quint64 m_mediaReceptionsStarted = 0;
    // The media files asked for and not yet answered, the oldest first;
    // written by the thread that sends, read by the worker.
    QMutex m_askedMediaFilesMutex;
    QList<SAskedMediaFile> m_askedMediaFiles;
    // The uploads being sent, in the order they began; each has at most one
    // packet in flight.
    QList<CClientUpload *> m_uploads;
};

} // namespace OXTClient

