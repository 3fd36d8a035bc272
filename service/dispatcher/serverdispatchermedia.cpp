// A manager fetches one recorded file of a device's media archive, in chunks.

#include "serverdispatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "dispatcher/devicemediafolder.h"
#include "model/corefunctions.h"
#include "model/logger.h"
#include "model/message.h"
#include "platform/mediafolders.h"
#include "serverreplyfactory.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

// Upper limit for the file data in one chunk message; the chunk count sent to the client is worked
// out from it.
constexpr qint64 kMediaChunkBytes = 102400;

// The members stand in the order of the message parameters, because processGetMediaFile fills them
// by position.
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
    // Both kinds of slash are refused on every platform.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // The parsed start and length are thrown away; only the parser's verdict on the name counts.
    QDateTime start;
    uint length = 0;
    return parseMediaFileName(name, start, length);
}

// The path must already be canonical. The slash added to the folder keeps out siblings:
// /a/media2/x is not below /a/media. A folder that does not exist has an empty canonical path and
// contains nothing.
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
    // Resolves symbolic links, so a link that leads out of the archive root fails the check below.
    // The result is empty when the file does not exist.
    const QString canonical = file.canonicalFilePath();
    if (canonical.isEmpty() || !file.isFile() || !isBelow(canonical, OXTPlatform::mediaArchiveRoot(root)))
        return QString();
    return canonical;
}

} // namespace

// Replies with a begin message giving the chunk count, then the chunks in order from index 0, all
// within this one call. A malformed request, an unreachable device or an unknown media folder gets
// no reply.
void CServerDispatcher::processGetMediaFile(const QUuid &interactionGuid, const COXTMessage *message)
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
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        // Only a refused name is logged; a well-formed name with no file behind it is an ordinary
        // miss. The client gets the same message for both.
        if (path.isEmpty() && !isMediaFileName(request.fileName))
            CLogger::instance()->writeLog(QStringLiteral("processGetMediaFile: refused file name ")
                                              + CLogger::escaped(request.fileName),
                                          CLogger::Main);
        sendToOne(createMediaFileMissingMessage(request.requestId, request.deviceGuid, request.fileName),
                  interactionGuid);
        return;
    }
    const qint64 size = file.size();
    // Index of the last chunk, which is always shorter than a full one. 250000 bytes give 2, so
    // chunks of 102400, 102400 and 45200. An exact 204800 also gives 2, and the third chunk is
    // empty. An empty file is sent as one empty chunk.
    const qint64 lastChunk = size / kMediaChunkBytes;
    sendToOne(createMediaFileBeginMessage(request.requestId, uint(lastChunk + 1)), interactionGuid);
    for (qint64 index = 0; index <= lastChunk; ++index) {
        const qint64 length = index < lastChunk ? kMediaChunkBytes : size - lastChunk * kMediaChunkBytes;
        const QByteArray chunk = file.read(length);
        // A read error or a file that shrank ends the transfer. The client may already have the
        // begin message and some chunks, so it must accept the missing message in the middle of a
        // transfer.
        if (chunk.size() != length) {
            sendToOne(createMediaFileMissingMessage(request.requestId, request.deviceGuid, request.fileName),
                      interactionGuid);
            return;
        }
        sendToOne(createMediaFileChunkMessage(request.requestId, uint(index), request.deviceGuid, request.camera,
                                              request.fileName, chunk),
                  interactionGuid);
    }
}

} // namespace OXTServer
