// A manager fetches one recorded file of a device's media archive, in chunks.

#include "mediahandler.h"
#include "serverdispatcher.h"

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
// Chunks of one transfer queued at a time; the next ones are queued once the
// client's queue is down to its refill mark (half of these), so that the
// conversation never waits for a chunk to be read and encoded.
constexpr int kMediaWindowChunks = 16;

struct SMediaRequest
{
    uint requestId = 0;
    QUuid deviceGuid;
    QString fileName;
    quint8 camera = 0;
};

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
    for (const QList<SMediaTransfer *> &transfers : qAsConst(m_mediaTransfers))
        qDeleteAll(transfers);
}

CDispatcherHandler::THandler CMediaHandler::handlerFor(int code)
{
    return code == MsgGetMediaFile ? bind(&CMediaHandler::processGetMediaFile) : THandler();
}

void CMediaHandler::processGetMediaFile(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 4 || message->objectCount() != 0)
        return;
    const SMediaRequest request{message->parameter<uint>(0), message->parameter<QUuid>(1),
                                message->parameter<QString>(2), message->parameter<quint8>(3)};
    if (!deviceReachable(interactionGuid, request.deviceGuid))
        return;
    SDeviceMediaFolder folder;
    if (!deviceMediaFolder(request.deviceGuid, folder))
        return;
    const QString path = mediaFilePath(folder.root, folder.serialHex, request.camera, request.fileName);
    // The chunks follow as the client acknowledges them, a few at a time, and
    // the file is read as they go: a long video never sits in the send queue
    // (nor in memory) whole.
    auto *transfer = new SMediaTransfer;
    transfer->file.setFileName(path);
    if (path.isEmpty() || !transfer->file.open(QIODevice::ReadOnly)) {
        delete transfer;
        if (path.isEmpty() && !isMediaFileName(request.fileName))
            CLogger::instance()->writeLog(QStringLiteral("processGetMediaFile: refused file name ")
                                              + CLogger::escaped(request.fileName),
                                          CLogger::Main);
        sendToOne(createMediaFileMissingMessage(request.requestId, request.deviceGuid, request.fileName),
                  interactionGuid);
        return;
    }
    transfer->requestId = request.requestId;
    transfer->deviceGuid = request.deviceGuid;
    transfer->camera = request.camera;
    transfer->fileName = request.fileName;
    transfer->size = transfer->file.size();
    transfer->chunkCount = quint32(transfer->size / kMediaChunkBytes + 1);
    sendToOne(createMediaFileBeginMessage(request.requestId, transfer->chunkCount), interactionGuid);
    m_mediaTransfers[interactionGuid].append(transfer);
    sendMediaChunks(interactionGuid);
}

// The socket's thread reports a drained queue whenever it catches up with
// the chunks as they are queued, so several reports can wait here while a
// window is being queued; answering each with a window would queue window
// after window to a client that has not taken the first. The reports that
// wait are answered together, with one window.
void CMediaHandler::sendQueueDrained(const QUuid &interactionGuid)
{
    if (!m_mediaTransfers.contains(interactionGuid) || m_mediaRefillsPosted.contains(interactionGuid))
        return;
    m_mediaRefillsPosted.insert(interactionGuid);
    QMetaObject::invokeMethod(
        &dispatcher(),
        [this, interactionGuid] {
            m_mediaRefillsPosted.remove(interactionGuid);
            sendMediaChunks(interactionGuid);
        },
        Qt::QueuedConnection);
}

// Up to a window of chunks for every transfer to the client; a transfer whose
// last chunk went, or whose file came up short, is done with.
void CMediaHandler::sendMediaChunks(const QUuid &interactionGuid)
{
    auto it = m_mediaTransfers.find(interactionGuid);
    if (it == m_mediaTransfers.end())
        return;
    QList<SMediaTransfer *> &transfers = it.value();
    for (int i = 0; i < transfers.size();) {
        SMediaTransfer *transfer = transfers.at(i);
        bool done = false;
        for (int sent = 0; sent < kMediaWindowChunks && !done; ++sent) {
            const quint32 index = transfer->nextChunk;
            const qint64 length = index + 1 < transfer->chunkCount
                                      ? kMediaChunkBytes
                                      : transfer->size - qint64(transfer->chunkCount - 1) * kMediaChunkBytes;
            const QByteArray chunk = transfer->file.read(length);
            if (chunk.size() != length) {
                sendToOne(createMediaFileMissingMessage(transfer->requestId, transfer->deviceGuid,
                                                        transfer->fileName),
                          interactionGuid);
                done = true;
                break;
            }
            sendToOne(createMediaFileChunkMessage(transfer->requestId, index, transfer->deviceGuid, transfer->camera,
                                                  transfer->fileName, chunk),
                      interactionGuid);
            ++transfer->nextChunk;
            done = transfer->nextChunk >= transfer->chunkCount;
        }
        if (done) {
            delete transfers.takeAt(i);
            continue;
        }
        ++i;
    }
    if (transfers.isEmpty())
        m_mediaTransfers.erase(it);
}

void CMediaHandler::forgetInteraction(const QUuid &interactionGuid)
{
    qDeleteAll(m_mediaTransfers.take(interactionGuid));
}

} // namespace OXTServer
