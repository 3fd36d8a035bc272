/*
 * Takes uploads from begin to end: a begin message registers a helper in m_uploads, and packets
 * are passed to the helper found under their id. Packets for an id with no entry are dropped
 * without a reply. Finished and stopped uploads both arrive in endUpload, which notifies the
 * client, removes the entry and schedules the helper's deletion. For a stop of the whole server,
 * stopAllUploads empties the map and sets two counters, and endUpload uses them to announce the
 * stop once the last helper has reported.
 */
#include "serverdispatcher.h"

#include "dispatcher/serverinteractionmanager.h"
#include "dispatcher/serverreplyfactory.h"
#include "host/archivedataloader.h"
#include "model/logger.h"
#include "model/message.h"
#include "transport/interactionmanager.h"

// Uploads of archive and video files: one loader helper per upload, kept
// under the upload id the client chose, and message 52 to the uploading
// client when the upload ends or is stopped.

namespace OXTServer {

using namespace OXTCore;

namespace {

// Parameter positions in the packet messages. Upload id and index come first in all of them;
// position 2 holds the data in the three-parameter packets but the file name in a video packet.
enum EPacketParameter { PacketUploadId = 0, PacketIndex = 1, PacketData = 2 };
enum EVideoParameter { VideoFileName = 2, VideoData = 3, VideoDeviceId = 4, VideoCamera = 5 };

} // namespace

void CServerDispatcher::processUploadBegin(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 4 || message->objectCount() != 0)
        return;
    const quint32 uploadId = message->parameter<uint>(0);
    const quint32 packetCount = message->parameter<uint>(1);
    const QUuid deviceGuid = message->parameter<QUuid>(2);
    const QString fileName = message->parameter<QString>(3);
    // An unknown device (or one outside the sender's subdivision) makes the upload a no-op.
    if (!deviceReachable(interactionGuid, deviceGuid))
        return;
    // The helper keeps the connection's guid, which is how endUpload later knows whom to notify.
    auto *helper = new CArchiveDataLoaderHelper(uploadId, deviceGuid, packetCount, fileName, interactionGuid);
    // Ties the helper to the dispatcher's thread whatever thread this call runs in, so its
    // deleteLater is carried out by that thread's event loop.
    helper->moveToThread(thread());
    connect(helper, &CArchiveDataLoaderHelper::signalProcessAllDataEnded, this,
            &CServerDispatcher::slotArchiveDataLoaderHelperProcessAllDataEnded);
    connect(helper, &CArchiveDataLoaderHelper::signalProcessDataStopped, this,
            &CServerDispatcher::slotArchiveDataLoaderHelperProcessDataStopped);
    // A second begin of a running id: the first upload is stopped and ends on
    // its own with its 52, instead of running on unseen.
    CArchiveDataLoaderHelper *previous = m_uploads.value(uploadId, nullptr);
    m_uploads.insert(uploadId, helper);
    // The new helper already holds the id at this point. Since stop() can report from inside the
    // call, endUpload must find the new entry there, or it would remove the id along with the old
    // helper.
    if (previous) {
        CLogger::instance()->writeLog(QStringLiteral("processUploadBegin. Upload ") + QString::number(uploadId)
                                          + QStringLiteral(" begun again; the earlier one is stopped"),
                                      CLogger::Main);
        previous->stop();
    }
}

// Returns null for a wrong parameter count or an id that is not running, and the callers then drop
// the packet. The count is checked before the id is read.
CArchiveDataLoaderHelper *CServerDispatcher::uploadOfPacket(const COXTMessage *message, int parameterCount) const
{
    if (message->parameterCount() != parameterCount || message->objectCount() != 0)
        return nullptr;
    return m_uploads.value(message->parameter<uint>(PacketUploadId), nullptr);
}

void CServerDispatcher::processUploadArcPacket(const COXTMessage *message)
{
    if (CArchiveDataLoaderHelper *helper = uploadOfPacket(message, 3))
        helper->addArcPacket(message->parameter<uint>(PacketIndex), message->parameter<QByteArray>(PacketData));
}

void CServerDispatcher::processUploadJsonPacket(const COXTMessage *message)
{
    if (CArchiveDataLoaderHelper *helper = uploadOfPacket(message, 3))
        helper->addJsonPacket(message->parameter<uint>(PacketIndex), message->parameter<QByteArray>(PacketData));
}

void CServerDispatcher::processUploadOxt3Packet(const COXTMessage *message)
{
    if (CArchiveDataLoaderHelper *helper = uploadOfPacket(message, 3))
        helper->addOxt3Packet(message->parameter<uint>(PacketIndex), message->parameter<QByteArray>(PacketData));
}

void CServerDispatcher::processUploadVideoPacket(const COXTMessage *message)
{
    // Video packets carry six parameters, since each one also names its file, device and camera.
    if (CArchiveDataLoaderHelper *helper = uploadOfPacket(message, 6)) {
        helper->addVideoPacket(message->parameter<uint>(PacketIndex), message->parameter<QString>(VideoFileName),
                               message->parameter<QByteArray>(VideoData),
                               message->parameter<QByteArray>(VideoDeviceId),
                               message->parameter<quint8>(VideoCamera));
    }
}

void CServerDispatcher::processUploadCancel(const COXTMessage *message)
{
    if (message->parameterCount() != 1 || message->objectCount() != 0)
        return;
    // The entry stays in the map until the helper reports its stop; endUpload then removes it and
    // notifies the client. An unknown id is ignored.
    if (CArchiveDataLoaderHelper *helper = m_uploads.value(message->parameter<uint>(PacketUploadId), nullptr))
        helper->stop();
}

// Returns how many uploads were told to stop. With zero no helper will report, so the caller has
// to announce the stop itself.
int CServerDispatcher::stopAllUploads()
{
    const QList<CArchiveDataLoaderHelper *> helpers = m_uploads.values();
    // Both counters are set before the first stop(), because a helper that reports from inside
    // that call is already counted in endUpload.
    m_uploadsStopped = 0;
    m_uploadsToWaitFor = helpers.size();
    // Emptied first: an idle helper reports its stop at once, from inside stop().
    m_uploads.clear();
    for (CArchiveDataLoaderHelper *helper : helpers)
        helper->stop();
    return helpers.size();
}

void CServerDispatcher::slotArchiveDataLoaderHelperProcessAllDataEnded()
{
    // sender() is valid only while the slot is being called by a signal. Otherwise the cast gives
    // null and endUpload returns at once.
    endUpload(qobject_cast<CArchiveDataLoaderHelper *>(sender()));
}

void CServerDispatcher::slotArchiveDataLoaderHelperProcessDataStopped()
{
    endUpload(qobject_cast<CArchiveDataLoaderHelper *>(sender()));
}

void CServerDispatcher::endUpload(CArchiveDataLoaderHelper *helper)
{
    if (!helper)
        return;
    COXTMessage *ended = createUploadProcessedMessage(helper->fileName());
    sendMessage(ended, helper->interactionGuid());
    // Deletion is deferred because the helper may still be in the middle of emitting the signal
    // that led here, and its id is read again below.
    helper->deleteLater();
    // Only this helper's own entry goes: a repeated begin may hold the id now.
    const bool running = m_uploads.value(helper->uploadId(), nullptr) == helper;
    if (running)
        m_uploads.remove(helper->uploadId());
    const CInteractionManager *listener = interactionManager();
    // A pending port change counts as listening: the listener is down only for the move, and
    // uploads that end meanwhile must not be taken for part of a server stop.
    const bool listening = (listener && listener->state() == CInteractionManager::Started)
                           || m_clientsPortChangePending;
    // An upload counts towards the stop only if its entry is gone, the listener is down and a stop
    // is waiting. With 3 uploads to wait for, the first two reports only raise the counter and the
    // third calls the base slotStopped.
    if (!running && !listening && m_uploadsToWaitFor > 0) {
        ++m_uploadsStopped;
        if (m_uploadsStopped == m_uploadsToWaitFor) {
            // Back to zero, so that an upload ending later cannot announce the stop a second time.
            m_uploadsToWaitFor = 0;
            CBaseDispatcher::slotStopped();
        }
    }
    delete ended;
}

} // namespace OXTServer
