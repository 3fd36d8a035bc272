#pragma once

#include <QMap>
#include <QSet>

#include "dispatcher/dispatcherhandler.h"

namespace OXTServer {

class CArchiveDataLoaderHelper;

// Uploads of archive and video files (codes 43 to 47 and 50).
class CUploadHandler : public CDispatcherHandler
{
public:
    // Uploads one client may run at once; all the connections of one
    // account together; the whole service. Past each the begin is refused
    // with a note, and so is every begin while the service is short of
    // descriptors or tasks. The service's uploads are shared between the
    // accounts: while they are all taken, a begin of an account that runs
    // at least MinShareGap fewer than the one that runs the most is taken,
    // and that account's upload quiet the longest gives way.
    static constexpr int MaxUploadsPerClient = 4;
    static constexpr int MaxUploadsPerAccount = 16;
    static constexpr int MaxUploadsInService = 64;
    static constexpr int MinShareGap = 2;

    using CDispatcherHandler::CDispatcherHandler;

    THandler handlerFor(int code) override;
    // A connection gone: its uploads that wait for packets stop, since none
    // can come and what they would answer reaches no one.
    void forgetInteraction(const QUuid &interactionGuid) override;
    int runningUploads() const { return m_uploads.size(); }

    // Asks every running upload to stop and forgets them; returns how many
    // will still report their end. The dispatcher's stop waits for them.
    int stopAllUploads();
    // The helper's end told to its client. True when it was the last one the
    // stop waited for, while the listener is down.
    bool endUpload(CArchiveDataLoaderHelper *helper, bool listening);

private:
    void processUploadBegin(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    // The sender is told why its upload was refused or stopped (a note).
    void refuseUpload(const QUuid &interactionGuid, const QString &fileName, const QString &reason) const;
    void processUploadArcPacket(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processUploadJsonPacket(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processUploadOxt3Packet(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processUploadVideoPacket(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processUploadCancel(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    int runningUploadsOf(const QUuid &interactionGuid) const;
    int runningUploadsOfAccount(const QUuid &accountGuid) const;
    // Why a new upload of the sender may not begin now (its note's reason),
    // with the log line; empty when it may, and the upload that gives way
    // to it, if one must, stopped.
    QString refusalOfNewUpload(const QUuid &interactionGuid, quint32 uploadId);
    // With the service's uploads all taken: the upload of an account that
    // runs the most that is to give way to a begin of the account given;
    // null when none is.
    CArchiveDataLoaderHelper *uploadGivingWayTo(const QUuid &accountGuid) const;
    // The sender's running upload of that id; null when it has none.
    CArchiveDataLoaderHelper *uploadOf(const QUuid &interactionGuid, quint32 uploadId, const char *what) const;
    // The sender's running upload a packet message names; null when none or
    // when the counts do not fit.
    CArchiveDataLoaderHelper *uploadOfPacket(const QUuid &interactionGuid, const OXTCore::COXTMessage *message,
                                             int parameterCount) const;

    // An upload is the uploading conversation's and numbered by that client.
    struct SUploadKey
    {
        QUuid interactionGuid;
        quint32 uploadId = 0;
        bool operator<(const SUploadKey &other) const
        {
            return interactionGuid != other.interactionGuid ? interactionGuid < other.interactionGuid
                                                            : uploadId < other.uploadId;
        }
    };
    QMap<SUploadKey, CArchiveDataLoaderHelper *> m_uploads;
    // The uploads the dispatcher's stop still waits for.
    QSet<CArchiveDataLoaderHelper *> m_uploadsAwaited;
};

} // namespace OXTServer
