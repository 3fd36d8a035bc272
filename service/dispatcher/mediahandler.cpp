// A manager fetches one recorded file of a device's media archive, in chunks.

#include "mediahandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "dispatcher/devicemediafolder.h"
#include "model/corefunctions.h"
#include "model/logger.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
#include "platform/mediafolders.h"
#include "serverreplyfactory.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

constexpr qint64 kMediaChunkBytes = 102400;

// A peer names a file, never a path: a bare name that the media name parser
// accepts.
bool isMediaFileName(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    QDateTime start;
    uint length = 0;
    return parseMediaFileName(name, start, length);
}

bool isBelow(const QString &path, const QString &folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    return !canonicalFolder.isEmpty() && path.startsWith(canonicalFolder + QLatin1Char('/'));
}

// The file's canonical path under the camera's folder; empty when there is
// no such regular file there.
QString mediaFilePath(const QString &root, const QString &serialHex, quint8 camera, const QString &name)
{
    if (!isMediaFileName(name))
        return QString();
    const QString folder = OXTPlatform::findMediaFolder(root, serialHex, camera);
    if (folder.isEmpty())
        return QString();
    const QFileInfo file(QDir(folder).filePath(name));
    const QString canonical = file.canonicalFilePath();
    if (canonical.isEmpty() || !file.isFile() || !isBelow(canonical, OXTPlatform::mediaArchiveRoot(root)))
        return QString();
    return canonical;
}

} // namespace

CMediaHandler::~CMediaHandler()
{
    for (const SClientMedia &client : qAsConst(m_clients))
        qDeleteAll(client.sending);
}

CDispatcherHandler::THandler CMediaHandler::handlerFor(int code)
{
    return code == MsgGetMediaFile ? bind(&CMediaHandler::processGetMediaFile) : THandler();
}

// The chunks follow as the client acknowledges them, a few at a time, and
// the file is read as they go: a long video never sits in the send queue
// (nor in memory) whole.
void CMediaHandler::processGetMediaFile(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 4 || message->objectCount() != 0)
        return;
    SMediaRequest request{message->parameter<uint>(0), message->parameter<QUuid>(1), message->parameter<QString>(2),
                          message->parameter<quint8>(3), QString()};
    if (!deviceReachable(interactionGuid, request.deviceGuid))
        return;
    if (!resolveRequest(interactionGuid, request))
        return;
    SClientMedia &client = m_clients[interactionGuid];
    if (client.sending.size() + client.waiting.size() >= RequestedFilesPerClient) {
        CLogger::instance()->writeLog(QStringLiteral("processGetMediaFile: the client has ")
                                          + QString::number(RequestedFilesPerClient)
                                          + QStringLiteral(" media files on their way; refused ")
                                          + CLogger::escaped(request.fileName),
                                      CLogger::Main);
        refuse(interactionGuid, request);
    } else if (client.sending.size() < SendingFilesPerClient) {
        startTransfer(interactionGuid, client, request);
    } else {
        client.waiting.enqueue(request);
    }
    if (client.sending.isEmpty() && client.waiting.isEmpty())
        m_clients.remove(interactionGuid);
    else
        sendMediaChunks(interactionGuid);
}

// False when the device has no media folder (no answer at all); a request
// for a file that is not there is answered 41 at once.
bool CMediaHandler::resolveRequest(const QUuid &interactionGuid, SMediaRequest &request) const
{
    SDeviceMediaFolder folder;
    if (!deviceMediaFolder(request.deviceGuid, folder))
        return false;
    request.path = mediaFilePath(folder.root, folder.serialHex, request.camera, request.fileName);
    if (!request.path.isEmpty())
        return true;
    if (!isMediaFileName(request.fileName))
        CLogger::instance()->writeLog(QStringLiteral("processGetMediaFile: refused file name ")
                                          + CLogger::escaped(request.fileName),
                                      CLogger::Main);
    refuse(interactionGuid, request);
    return false;
}

void CMediaHandler::refuse(const QUuid &interactionGuid, const SMediaRequest &request) const
{
    sendToOne(createMediaFileMissingMessage(request.requestId, request.deviceGuid, request.fileName),
              interactionGuid);
}

bool CMediaHandler::startTransfer(const QUuid &interactionGuid, SClientMedia &client, const SMediaRequest &request)
{
    auto *transfer = new SMediaTransfer;
    transfer->request = request;
    transfer->file.setFileName(request.path);
    if (!transfer->file.open(QIODevice::ReadOnly)) {
        delete transfer;
        refuse(interactionGuid, request);
        return false;
    }
    transfer->size = transfer->file.size();
    transfer->chunkCount = quint32(transfer->size / kMediaChunkBytes + 1);
    sendToOne(createMediaFileBeginMessage(request.requestId, transfer->chunkCount), interactionGuid);
    client.sending.append(transfer);
    return true;
}

void CMediaHandler::startWaitingTransfers(const QUuid &interactionGuid, SClientMedia &client)
{
    while (client.sending.size() < SendingFilesPerClient && !client.waiting.isEmpty())
        startTransfer(interactionGuid, client, client.waiting.dequeue());
}

// The socket's thread reports a drained queue whenever it catches up with
// the chunks as they are queued, so several reports can wait here while a
// window is being queued; answering each with a window would queue window
// after window to a client that has not taken the first. The reports that
// wait are answered together, with one window.
void CMediaHandler::sendQueueDrained(const QUuid &interactionGuid)
{
    if (!m_clients.contains(interactionGuid) || m_mediaRefillsPosted.contains(interactionGuid))
        return;
    m_mediaRefillsPosted.insert(interactionGuid);
    QMetaObject::invokeMethod(
        &context().contextObject(),
        [this, interactionGuid] {
            m_mediaRefillsPosted.remove(interactionGuid);
            sendMediaChunks(interactionGuid);
        },
        Qt::QueuedConnection);
}

bool CMediaHandler::sendNextChunk(const QUuid &interactionGuid, SMediaTransfer *transfer)
{
    const SMediaRequest &request = transfer->request;
    const quint32 index = transfer->nextChunk;
    const qint64 length = index + 1 < transfer->chunkCount
                              ? kMediaChunkBytes
                              : transfer->size - qint64(transfer->chunkCount - 1) * kMediaChunkBytes;
    const QByteArray chunk = transfer->file.read(length);
    if (chunk.size() != length) {
        refuse(interactionGuid, request);
        return true;
    }
    sendToOne(createMediaFileChunkMessage(request.requestId, index, request.deviceGuid, request.camera,
                                          request.fileName, chunk),
              interactionGuid);
    ++transfer->nextChunk;
    return transfer->nextChunk >= transfer->chunkCount;
}

// Whatever the client asked for, it has one window of packets on their way;
// a file whose last chunk went (or that came up short) makes room for the
// next one waiting.
void CMediaHandler::sendMediaChunks(const QUuid &interactionGuid)
{
    auto it = m_clients.find(interactionGuid);
    if (it == m_clients.end())
        return;
    SClientMedia &client = it.value();
    int room = WindowChunks - packetsOnTheirWay(interactionGuid);
    while (room > 0 && !client.sending.isEmpty()) {
        client.turn %= client.sending.size();
        SMediaTransfer *transfer = client.sending.at(client.turn);
        --room;
        if (sendNextChunk(interactionGuid, transfer)) {
            delete client.sending.takeAt(client.turn);
            startWaitingTransfers(interactionGuid, client);
        } else {
            ++client.turn;
        }
    }
    if (client.sending.isEmpty() && client.waiting.isEmpty())
        m_clients.erase(it);
}

int CMediaHandler::packetsOnTheirWay(const QUuid &interactionGuid) const
{
    return context().outstandingPackets(interactionGuid);
}

void CMediaHandler::forgetInteraction(const QUuid &interactionGuid)
{
    qDeleteAll(m_clients.take(interactionGuid).sending);
}

} // namespace OXTServer
