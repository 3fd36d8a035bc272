#include "uploadhandler.h"

#include "dispatcher/serverreplyfactory.h"
#include "uploads/archivedataloader.h"
#include "model/logger.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
#include "model/messagefactory.h"
#include "platform/resourcereserve.h"

// Uploads of archive and video files: one loader helper per upload, kept
// under the uploading conversation and the upload id that client chose (every
// manager numbers its uploads on its own), and message 52 to the uploading
// client when the upload ends or is stopped.

namespace OXTServer {

using namespace OXTCore;

namespace {

enum EPacketParameter { PacketUploadId = 0, PacketIndex = 1, PacketData = 2 };
enum EVideoParameter { VideoFileName = 2, VideoData = 3, VideoDeviceId = 4, VideoCamera = 5 };

} // namespace

CDispatcherHandler::THandler CUploadHandler::handlerFor(int code)
{
    switch (code) {
    case MsgUploadBegin: return bind(&CUploadHandler::processUploadBegin);
    case MsgUploadArcPacket: return bind(&CUploadHandler::processUploadArcPacket);
    case MsgUploadCancel: return bind(&CUploadHandler::processUploadCancel);
    case MsgUploadJsonPacket: return bind(&CUploadHandler::processUploadJsonPacket);
    case MsgUploadVideoPacket: return bind(&CUploadHandler::processUploadVideoPacket);
    case MsgUploadOxt3Packet: return bind(&CUploadHandler::processUploadOxt3Packet);
    default: return THandler();
    }
}

void CUploadHandler::processUploadBegin(const QUuid &interactionGuid, const COXTMessage *message)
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
    const SUploadKey key{interactionGuid, uploadId};
    if (!m_uploads.contains(key)) {
        const QString refusal = refusalOfNewUpload(interactionGuid, uploadId);
        if (!refusal.isEmpty()) {
            refuseUpload(interactionGuid, fileName, refusal);
            return;
        }
    }
    if (packetCount > UploadMaxPackets) {
        CLogger::instance()->writeLog(QStringLiteral("processUploadBegin. Upload ") + QString::number(uploadId)
                                          + QStringLiteral(" refused: ") + QString::number(packetCount)
                                          + QStringLiteral(" packets would hold more than ")
                                          + QString::number(UploadMaxTotalBytes) + QStringLiteral(" bytes"),
                                      CLogger::Main);
        refuseUpload(interactionGuid, fileName,
                     QObject::tr("it holds more than %1 bytes", "Upload").arg(UploadMaxTotalBytes));
        return;
    }
    auto *helper = new CArchiveDataLoaderHelper(uploadId, deviceGuid, packetCount, fileName, interactionGuid);
    context().adoptUpload(helper);
    // A second begin of a running id by the same client: the first upload is
    // stopped and ends on its own with its 52, instead of running on unseen.
    // Another client's upload of the same number is a different upload.
    CArchiveDataLoaderHelper *previous = m_uploads.value(key, nullptr);
    m_uploads.insert(key, helper);
    if (previous) {
        CLogger::instance()->writeLog(QStringLiteral("processUploadBegin. Upload ") + QString::number(uploadId)
                                          + QStringLiteral(" begun again; the earlier one is stopped"),
                                      CLogger::Main);
        previous->stop(QObject::tr("it was begun again", "Upload"));
    }
}

// In place of the end of a stored upload, which the manager would report as
// processed.
void CUploadHandler::refuseUpload(const QUuid &interactionGuid, const QString &fileName, const QString &reason) const
{
    sendToOne(createPopUpNoteMessage(QObject::tr("The upload of %1 was stopped: %2.", "Upload")
                                         .arg(CLogger::escaped(fileName), reason)),
              interactionGuid);
}

QString CUploadHandler::refusalOfNewUpload(const QUuid &interactionGuid, quint32 uploadId)
{
    const auto refused = [uploadId](const QString &why) {
        CLogger::instance()->writeLog(QStringLiteral("processUploadBegin. Upload ") + QString::number(uploadId)
                                          + QStringLiteral(" refused: ") + why,
                                      CLogger::Main);
    };
    if (runningUploadsOf(interactionGuid) >= MaxUploadsPerClient) {
        refused(QStringLiteral("the client runs %1 uploads already").arg(MaxUploadsPerClient));
        return QObject::tr("%1 uploads of this connection run already", "Upload").arg(MaxUploadsPerClient);
    }
    const QUuid account = sessionAccountGuid(interactionGuid);
    if (!account.isNull() && runningUploadsOfAccount(account) >= MaxUploadsPerAccount) {
        refused(QStringLiteral("the account runs %1 uploads already").arg(MaxUploadsPerAccount));
        return QObject::tr("%1 uploads of this account run already", "Upload").arg(MaxUploadsPerAccount);
    }
    const bool full = m_uploads.size() >= MaxUploadsInService;
    CArchiveDataLoaderHelper *givingWay = full ? uploadGivingWayTo(account) : nullptr;
    if (full && !givingWay) {
        refused(QStringLiteral("the service runs %1 uploads already").arg(MaxUploadsInService));
        return QObject::tr("the service runs %1 uploads already", "Upload").arg(MaxUploadsInService);
    }
    if (OXTPlatform::resourcesShort()) {
        refused(QStringLiteral("the service is short of descriptors or tasks (%1)")
                    .arg(OXTPlatform::lastResourceHeadroom().text()));
        return QObject::tr("the service cannot take another one now", "Upload");
    }
    if (givingWay) {
        CLogger::instance()->writeLog(QStringLiteral("processUploadBegin. Upload %1: the service runs %2 uploads; "
                                                     "upload %3 of an account that runs the most gives way")
                                          .arg(uploadId)
                                          .arg(m_uploads.size())
                                          .arg(givingWay->uploadId()),
                                      CLogger::Main);
        // An idle one ends at once, from inside stop(), and leaves the map.
        givingWay->stop(QObject::tr("it gave way to an upload of an account that ran fewer", "Upload"));
    }
    return QString();
}

// Only an upload that waits for its sender's packets gives way, not one whose
// loader is at work, and only to an account that still runs fewer once it
// has its upload, so that accounts never trade uploads back and forth.
CArchiveDataLoaderHelper *CUploadHandler::uploadGivingWayTo(const QUuid &accountGuid) const
{
    const QHash<QUuid, QUuid> &accounts = sessionAccounts();
    QHash<QUuid, int> perAccount;
    for (auto it = m_uploads.cbegin(); it != m_uploads.cend(); ++it)
        ++perAccount[accounts.value(it.key().interactionGuid)];
    int most = 0;
    for (const int count : qAsConst(perAccount))
        most = qMax(most, count);
    if (most - perAccount.value(accountGuid) < MinShareGap)
        return nullptr;
    CArchiveDataLoaderHelper *quietest = nullptr;
    for (auto it = m_uploads.cbegin(); it != m_uploads.cend(); ++it) {
        CArchiveDataLoaderHelper *helper = it.value();
        if (perAccount.value(accounts.value(it.key().interactionGuid)) != most || !helper->isIdle()
            || helper->isStopped())
            continue;
        if (!quietest || helper->lastHeard() < quietest->lastHeard())
            quietest = helper;
    }
    return quietest;
}

int CUploadHandler::runningUploadsOfAccount(const QUuid &accountGuid) const
{
    const QHash<QUuid, QUuid> &accounts = sessionAccounts();
    int count = 0;
    for (auto it = m_uploads.cbegin(); it != m_uploads.cend(); ++it) {
        if (accounts.value(it.key().interactionGuid) == accountGuid)
            ++count;
    }
    return count;
}

int CUploadHandler::runningUploadsOf(const QUuid &interactionGuid) const
{
    int count = 0;
    for (auto it = m_uploads.lowerBound(SUploadKey{interactionGuid, 0});
         it != m_uploads.cend() && it.key().interactionGuid == interactionGuid; ++it)
        ++count;
    return count;
}

// Only the conversation that began an upload may feed or cancel it; a message
// naming another client's upload is dropped with a log line.
CArchiveDataLoaderHelper *CUploadHandler::uploadOf(const QUuid &interactionGuid, quint32 uploadId,
                                                      const char *what) const
{
    if (CArchiveDataLoaderHelper *helper = m_uploads.value(SUploadKey{interactionGuid, uploadId}, nullptr))
        return helper;
    for (auto it = m_uploads.cbegin(); it != m_uploads.cend(); ++it) {
        if (it.key().uploadId == uploadId) {
            CLogger::instance()->writeLog(QStringLiteral("Upload ") + QString::number(uploadId)
                                              + QStringLiteral(": ") + QLatin1String(what)
                                              + QStringLiteral(" from another client ignored"),
                                          CLogger::Main);
            break;
        }
    }
    return nullptr;
}

CArchiveDataLoaderHelper *CUploadHandler::uploadOfPacket(const QUuid &interactionGuid, const COXTMessage *message,
                                                            int parameterCount) const
{
    if (message->parameterCount() != parameterCount || message->objectCount() != 0)
        return nullptr;
    return uploadOf(interactionGuid, message->parameter<uint>(PacketUploadId), "packet");
}

void CUploadHandler::processUploadArcPacket(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (CArchiveDataLoaderHelper *helper = uploadOfPacket(interactionGuid, message, 3))
        helper->addArcPacket(message->parameter<uint>(PacketIndex), message->parameter<QByteArray>(PacketData));
}

void CUploadHandler::processUploadJsonPacket(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (CArchiveDataLoaderHelper *helper = uploadOfPacket(interactionGuid, message, 3))
        helper->addJsonPacket(message->parameter<uint>(PacketIndex), message->parameter<QByteArray>(PacketData));
}

void CUploadHandler::processUploadOxt3Packet(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (CArchiveDataLoaderHelper *helper = uploadOfPacket(interactionGuid, message, 3))
        helper->addOxt3Packet(message->parameter<uint>(PacketIndex), message->parameter<QByteArray>(PacketData));
}

void CUploadHandler::processUploadVideoPacket(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (CArchiveDataLoaderHelper *helper = uploadOfPacket(interactionGuid, message, 6)) {
        helper->addVideoPacket(message->parameter<uint>(PacketIndex), message->parameter<QString>(VideoFileName),
                               message->parameter<QByteArray>(VideoData),
                               message->parameter<QByteArray>(VideoDeviceId),
                               message->parameter<quint8>(VideoCamera));
    }
}

void CUploadHandler::processUploadCancel(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 1 || message->objectCount() != 0)
        return;
    if (CArchiveDataLoaderHelper *helper = uploadOf(interactionGuid, message->parameter<uint>(PacketUploadId), "cancel"))
        helper->stop();
}

// An upload that has every packet finishes: its file is whole. One that
// waits for packets would wait for ever.
void CUploadHandler::forgetInteraction(const QUuid &interactionGuid)
{
    QList<CArchiveDataLoaderHelper *> waiting;
    for (auto it = m_uploads.lowerBound(SUploadKey{interactionGuid, 0});
         it != m_uploads.cend() && it.key().interactionGuid == interactionGuid; ++it) {
        if (!it.value()->hasEveryPacket())
            waiting.append(it.value());
    }
    if (waiting.isEmpty())
        return;
    CLogger::instance()->writeLog(QStringLiteral("Uploads: connection %1 closed; %2 of its uploads waited for packets "
                                                 "and are stopped")
                                      .arg(interactionGuid.toString())
                                      .arg(waiting.size()),
                                  CLogger::Main);
    // An idle one ends at once, from inside stop(), and leaves the map.
    for (CArchiveDataLoaderHelper *helper : qAsConst(waiting))
        helper->stop();
}

int CUploadHandler::stopAllUploads()
{
    const QList<CArchiveDataLoaderHelper *> helpers = m_uploads.values();
    // Only these report towards the stop: a helper replaced earlier by a
    // repeated begin ends on its own and is not waited for.
    m_uploadsAwaited = QSet<CArchiveDataLoaderHelper *>(helpers.cbegin(), helpers.cend());
    // Emptied first: an idle helper reports its stop at once, from inside stop().
    m_uploads.clear();
    for (CArchiveDataLoaderHelper *helper : helpers)
        helper->stop();
    return helpers.size();
}

bool CUploadHandler::endUpload(CArchiveDataLoaderHelper *helper, bool listening)
{
    if (!helper)
        return false;
    if (helper->stopReason().isEmpty())
        sendToOne(createUploadProcessedMessage(helper->fileName()), helper->interactionGuid());
    else
        refuseUpload(helper->interactionGuid(), helper->fileName(), helper->stopReason());
    helper->deleteLater();
    // Only this helper's own entry goes: a repeated begin may hold the key now.
    const SUploadKey key{helper->interactionGuid(), helper->uploadId()};
    if (m_uploads.value(key, nullptr) == helper) {
        m_uploads.remove(key);
        return false;
    }
    return !listening && m_uploadsAwaited.remove(helper) && m_uploadsAwaited.isEmpty();
}

} // namespace OXTServer
