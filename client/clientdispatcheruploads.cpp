// The sending half of uploads: a begin message, then the file's packets a
// few at a time, the next ones as the service acknowledges those that went
// before, so that a long file is never queued (nor held in memory) whole.

#include "clientdispatcher.h"

#include <QFile>
#include <QScopedPointer>

#include "model/message.h"
#include "model/messagefactory.h"
#include "transport/clientinteractionmanager.h"
#include "transport/interaction.h"

namespace OXTClient {

using namespace OXTCore;

namespace {

// Packets kept in flight and queued on the conversation; the next ones are
// read and queued while the last eight still wait, so that the conversation
// always has a framed packet ready when an acknowledgement comes, even when
// this thread wakes late (the conversation runs in a thread of its own).
constexpr int kUploadWindowPackets = 16;
constexpr int kUploadRefillMark = 8;

} // namespace

// One upload on its way to the service.
class CClientUpload
{
public:
    uint uploadId = 0;
    int kind = CClientDispatcher::UploadArc;
    QStringList paths;
    QUuid deviceGuid;
    QString name;
    QByteArray serial;
    int camera = 0;
    QFile file;
    quint32 packetCount = 0;
    quint32 sentPackets = 0;
    // The most packets known to be acknowledged, as last reported.
    quint32 acknowledgedPackets = 0;
    qint64 size = 0;

    bool wholeFiles() const { return kind == CClientDispatcher::UploadJson; }

    // The next packet's message; null with the reason when it cannot be read.
    COXTMessage *nextPacket(QString &error)
    {
        const uint index = sentPackets;
        QByteArray data;
        if (wholeFiles()) {
            QFile whole(paths.value(int(index)));
            if (!whole.open(QIODevice::ReadOnly | QIODevice::Text)) {
                error = whole.errorString();
                return nullptr;
            }
            data = whole.readAll();
            return createUploadJsonPacketMessage(uploadId, index, data);
        }
        const qint64 length = index + 1 < packetCount ? CClientDispatcher::UploadPacketBytes
                                                      : size - qint64(packetCount - 1) * CClientDispatcher::UploadPacketBytes;
        data = file.read(length);
        if (data.size() != length) {
            error = QObject::tr("The file became shorter while it was sent", "ClientDispatcher");
            return nullptr;
        }
        switch (kind) {
        case CClientDispatcher::UploadOxt3: return createUploadOxt3PacketMessage(uploadId, index, data);
        case CClientDispatcher::UploadVideo:
            return createUploadVideoPacketMessage(uploadId, index, name, data, serial, camera);
        default: return createUploadArcPacketMessage(uploadId, index, data);
        }
    }
};

void CClientDispatcher::startUpload(uint uploadId, int kind, const QStringList &paths, const QUuid &deviceGuid,
                                    const QString &name, const QByteArray &serial, int camera)
{
    emit signalStartUpload(uploadId, kind, paths, deviceGuid, name, serial, camera);
}

void CClientDispatcher::cancelUpload(uint uploadId)
{
    emit signalCancelUpload(uploadId);
}

void CClientDispatcher::slotStartUpload(uint uploadId, int kind, const QStringList &paths, const QUuid &deviceGuid,
                                        const QString &name, const QByteArray &serial, int camera)
{
    QScopedPointer<CClientUpload> upload(new CClientUpload);
    upload->uploadId = uploadId;
    upload->kind = kind;
    upload->paths = paths;
    upload->deviceGuid = deviceGuid;
    upload->name = name;
    upload->serial = serial;
    upload->camera = camera;
    const QUuid live = clientInteractionManager() ? clientInteractionManager()->interactionGuid() : QUuid();
    if (live.isNull()) {
        emit signalUploadFailed(uploadId, tr("There is no connection to the service", "ClientDispatcher"));
        return;
    }
    if (upload->wholeFiles()) {
        upload->packetCount = quint32(paths.size());
    } else {
        upload->file.setFileName(paths.value(0));
        if (!upload->file.open(QIODevice::ReadOnly)) {
            emit signalUploadFailed(uploadId, upload->file.errorString());
            return;
        }
        upload->size = upload->file.size();
        // Archives that hold nothing are not sent; an empty video is one empty packet.
        if (upload->size == 0 && kind != UploadVideo) {
            emit signalUploadSent(uploadId);
            return;
        }
        upload->packetCount = quint32(upload->size / UploadPacketBytes + 1);
    }
    if (upload->packetCount == 0) {
        emit signalUploadSent(uploadId);
        return;
    }
    QScopedPointer<COXTMessage> begin(createUploadBeginMessage(uploadId, upload->packetCount, deviceGuid, name));
    sendMessage(begin.data(), live);
    m_uploads.append(upload.take());
    sendUploadPackets();
}

void CClientDispatcher::slotCancelUpload(uint uploadId)
{
    for (CClientUpload *upload : qAsConst(m_uploads)) {
        if (upload->uploadId != uploadId)
            continue;
        QScopedPointer<COXTMessage> cancel(createUploadCancelMessage(uploadId));
        sendMessage(cancel.data(), clientInteractionManager()->interactionGuid());
        endUpload(uploadId, QString());
        return;
    }
}

// The conversation is down to its refill mark, or has nothing left: each
// upload reports what is surely acknowledged (all it sent but what is still
// outstanding), an upload whose packets are all acknowledged is done, and the
// others queue their next packets.
void CClientDispatcher::slotInteractionSendQueueDrained(const QUuid &interactionGuid)
{
    Q_UNUSED(interactionGuid)
    if (m_uploads.isEmpty())
        return;
    CClientInteractionManager *manager = clientInteractionManager();
    CInteraction *interaction = manager ? manager->interaction() : nullptr;
    const quint32 outstanding = interaction ? quint32(interaction->outstandingPacketCount()) : 0;
    const QList<CClientUpload *> uploads = m_uploads;
    for (CClientUpload *upload : uploads) {
        const quint32 surely = upload->sentPackets > outstanding ? upload->sentPackets - outstanding : 0;
        upload->acknowledgedPackets = qMax(upload->acknowledgedPackets, surely);
        emit signalUploadProgress(upload->uploadId, upload->acknowledgedPackets, upload->packetCount);
        if (upload->acknowledgedPackets == upload->packetCount) {
            const uint id = upload->uploadId;
            endUpload(id, QString());
            emit signalUploadSent(id);
        }
    }
    sendUploadPackets();
}

// The next packets of the uploads that have not sent all of theirs, taken in
// turn, until the conversation holds a window of packets in flight and queued.
void CClientDispatcher::sendUploadPackets()
{
    CClientInteractionManager *manager = clientInteractionManager();
    CInteraction *interaction = manager ? manager->interaction() : nullptr;
    if (!interaction)
        return;
    interaction->setRefillMark(kUploadRefillMark);
    // Every packet asked for counts as outstanding at once, whether the
    // conversation is connected or not, while acknowledgements lower the
    // figure meanwhile from the socket's thread: the loop goes on by what it
    // queued, not by how the figure moved. A peer that acknowledges as fast
    // as this loop queues keeps the figure low: at most a window's worth of
    // rounds per call, so that this thread returns to its events (a cancel
    // among them) and the next drain goes on from here.
    for (int round = 0; round < kUploadWindowPackets; ++round) {
        if (interaction->outstandingPacketCount() >= kUploadWindowPackets || !sendNextUploadPackets(manager))
            break;
    }
}

// One packet of each upload that has some left; false when none had.
bool CClientDispatcher::sendNextUploadPackets(CClientInteractionManager *manager)
{
    bool queued = false;
    const QList<CClientUpload *> uploads = m_uploads;
    for (CClientUpload *upload : uploads) {
        if (upload->sentPackets >= upload->packetCount)
            continue;
        queued = true;
        QString error;
        QScopedPointer<COXTMessage> packet(upload->nextPacket(error));
        if (!packet) {
            const uint id = upload->uploadId;
            QScopedPointer<COXTMessage> cancel(createUploadCancelMessage(id));
            sendMessage(cancel.data(), manager->interactionGuid());
            endUpload(id, error);
            continue;
        }
        ++upload->sentPackets;
        sendMessage(packet.data(), manager->interactionGuid());
    }
    return queued;
}

void CClientDispatcher::endUpload(uint uploadId, const QString &failure)
{
    for (int i = 0; i < m_uploads.size(); ++i) {
        if (m_uploads.at(i)->uploadId != uploadId)
            continue;
        delete m_uploads.takeAt(i);
        if (!failure.isEmpty())
            emit signalUploadFailed(uploadId, failure);
        return;
    }
}

void CClientDispatcher::endAllUploads(const QString &failure)
{
    while (!m_uploads.isEmpty())
        endUpload(m_uploads.first()->uploadId, failure);
}

} // namespace OXTClient
