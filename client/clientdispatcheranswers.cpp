// The handlers that pass answers on, assemble media files and answer the
// service's identification request.

#include "clientdispatcher.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QProcessEnvironment>
#include <QScopedPointer>

#include <algorithm>

#include "archive/dbarchiveinfo.h"
#include "mirrorlocker.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/logger.h"
#include "model/mediainfo.h"
#include "model/messagecatalogue.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/processenvironment.h"
#include "model/states.h"
#include "model/system.h"
#include "platform/folders.h"
#include "platform/mediafolders.h"
#include "platform/piecesavefile.h"

namespace OXTClient {

using namespace OXTCore;

namespace {

// A media file is written as it arrives; nothing bigger is accepted.
constexpr qint64 kMaxMediaFileBytes = qint64(1) << 30;
// Files being received at once; a further one drops the longest-waiting.
constexpr int kMaxMediaReceptions = 8;
// Media files asked for and waiting for their answer; a further request
// forgets the oldest.
constexpr int kMaxAskedMediaFiles = 64;

// The file name the service sent, as a bare name: the last part of whatever
// path it carries, never "." or "..", never empty.
QString mediaFileBaseName(const QString &sent)
{
    QString name = sent;
    // Backslashes become slashes first, so a Windows path is cut the same way on any platform:
    // "D:\video\a.avi" turns into "D:/video/a.avi", and the next line leaves "a.avi".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    // A path that ends in a slash has an empty last part and is refused here too. The null string
    // returned makes openMediaFile report that there is no place for the file.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0)))
        return QString();
    return name;
}

// Resolves this machine's own host name and returns an IPv4 address that is not a loopback one, or
// an empty string when there is none. QHostInfo::fromName blocks until the lookup ends, and the
// calling thread waits with it.
QString localIpv4Address()
{
    const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
    QString address;
    for (const QHostAddress &candidate : info.addresses()) {
        // The loop goes on after a match, so with two suitable addresses the later one in the list
        // is returned.
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol && !candidate.isLoopback())
            address = candidate.toString();
    }
    return address;
}

// Windows sets USERNAME and Unix-like systems usually USER. An empty USERNAME counts as missing,
// and with neither set the result is empty.
QString userName()
{
    const QProcessEnvironment &environment = processEnvironment();
    const QString name = environment.value(QStringLiteral("USERNAME"));
    return name.isEmpty() ? environment.value(QStringLiteral("USER")) : name;
}

} // namespace

// True means that the code belongs to this group, not that the message was good: one with a wrong
// shape gives no signal and still returns true. False leaves the message to the caller.
bool CClientDispatcher::processAnswerMessage(const QUuid &interactionGuid, COXTMessage *message)
{
    switch (message->code()) {
    case MsgComPorts: processComPorts(message); break;
    case MsgArchiveCodes: processArchiveCodes(message); break;
    case MsgArchiveChannels: processArchiveChannels(message); break;
    case MsgSubdivisionRemovalRefused:
        if (message->hasShape(1, 0))
            emit signalFailedDeleteSubdivisionMessage(message->parameter<QUuid>(0));
        break;
    case MsgNoMediaFile: processNoMediaFile(message); break;
    case MsgMediaChunk: processMediaChunk(interactionGuid, message); break;
    case MsgDeleteDayData:
        if (message->hasShape(2, 0))
            emit signalDeletedData(message->parameter<QUuid>(0), message->parameter<QDate>(1));
        break;
    case MsgDeleteBrigadeData:
        if (message->hasShape(1, 0))
            emit signalDeletedBrigadeFromTree(message->parameter<QString>(0));
        break;
    case MsgMediaBegin: processMediaBegin(message); break;
    case MsgUploadProcessed:
        if (message->hasShape(1, 0))
            emit signalArchiveIsFullyDownloaded(message->parameter<QString>(0));
        break;
    case MsgArchiveChannelsForExport: processArchiveChannelsForOne(message, true); break;
    case MsgIdentifyClient:
        // The answer goes back to the conversation that asked, which is why interactionGuid is
        // handed on.
        if (message->hasShape(0, 0))
            processIdentificationRequest(interactionGuid);
        break;
    // The answer to the link watch's check; the watch saw it arrive.
    case MsgClientIdentification: break;
    case MsgArchiveChannelsForSelectEvents: processArchiveChannelsForOne(message, false); break;
    case MsgPopUpNote:
        if (message->hasShape(1, 0))
            emit signalPopUpMessage(message->parameter<QString>(0));
        break;
    default: return false;
    }
    return true;
}

// ------------------------------------------------------------ answers

void CClientDispatcher::processComPorts(const COXTMessage *message)
{
    if (message->objectCount() != 0 || message->parameterCount() < 2)
        return;
    // Parameter 0 is the request's GUID, 1 the number of ports, and the names follow from 2. Three
    // ports therefore make five parameters, and any other total drops the message.
    const int count = message->parameter<int>(1);
    if (count < 0 || message->parameterCount() != count + 2)
        return;
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(message->parameter<QString>(2 + i));
    emit signalGettedAvailableComPorts(names, message->parameter<QUuid>(0));
}

void CClientDispatcher::processArchiveCodes(COXTMessage *message)
{
    // The number of objects is left open: an answer without any still emits the signal, with an
    // empty list, so the requester learns that nothing was found.
    if (message->parameterCount() != 1)
        return;
    QList<COXTDBKVT80ArchiveCodesInfo *> infos;
    message->takeEachObjectAs<COXTDBKVT80ArchiveCodesInfo>(
        [&infos](COXTDBKVT80ArchiveCodesInfo *info) { infos.append(info); });
    // The list carries raw pointers that nothing here frees afterwards; they are the receiver's
    // from this point.
    emit signalGettedKvt80ArchiveCodesInfo(message->parameter<quint32>(0), infos);
}

void CClientDispatcher::processArchiveChannels(COXTMessage *message)
{
    if (!message->hasShape(1, 3))
        return;
    // Taking an object removes it from the message, so index 0 names the next one each time. The
    // order is fixed: first channels, second channels, media information.
    QScopedPointer<COXTObject> first(message->takeObject(0));
    QScopedPointer<COXTObject> second(message->takeObject(0));
    QScopedPointer<COXTObject> media(message->takeObject(0));
    // One object of a wrong type drops the whole answer, and the scoped pointers destroy all
    // three.
    if (!objectCast<COXTDBKVT80ArchiveChannelsInfo>(first.data())
        || !objectCast<COXTDBKVT80ArchiveChannelsInfo>(second.data()) || !objectCast<COXTMediaInfo>(media.data()))
        return;
    // take() lets go of each object, so the receiver owns them. The static casts rest on the type
    // checks just above.
    emit signalGettedKvt80ArchiveChannelsInfo(message->parameter<quint32>(0),
                                              static_cast<COXTDBKVT80ArchiveChannelsInfo *>(first.take()),
                                              static_cast<COXTDBKVT80ArchiveChannelsInfo *>(second.take()),
                                              static_cast<COXTMediaInfo *>(media.take()));
}

// Both requests are answered with the same layout, a request id and one channels object; forExport
// only selects the signal, and the receiver of that signal gets the object.
void CClientDispatcher::processArchiveChannelsForOne(COXTMessage *message, bool forExport)
{
    if (!message->hasShape(1, 1))
        return;
    COXTDBKVT80ArchiveChannelsInfo *info = message->takeObjectAs<COXTDBKVT80ArchiveChannelsInfo>(0);
    if (!info)
        return;
    if (forExport)
        emit signalGettedKvt80ArchiveChannelsInfoForExport(message->parameter<quint32>(0), info);
    else
        emit signalGettedKvt80ArchiveChannelsInfoForSelectEvents(message->parameter<quint32>(0), info);
}

void CClientDispatcher::processNoMediaFile(const COXTMessage *message)
{
    if (!message->hasShape(3, 0))
        return;
    // The request is answered, so its entry goes, and a later begin message with this id is
    // ignored until the file is asked for again. The signal below does not depend on whether the
    // id was listed.
    takeAskedMediaFile(message->parameter<quint32>(0));
    emit signalNoMediaFileMessage(message->parameter<quint32>(0), message->parameter<QUuid>(1), message->parameter<QString>(2));
}

// ------------------------------------------------------------ media files

void CClientDispatcher::sendMessage(const COXTMessage *message, const QUuid &interactionGuid, bool highestPriority)
{
    // The entry is made before the request is sent: the answer is handled in the worker thread and
    // could otherwise arrive while the id is still unknown there.
    if (message && message->code() == MsgGetMediaFile && message->hasShape(4, -1)) {
        SAskedMediaFile asked;
        asked.requestId = message->parameter<quint32>(0);
        asked.deviceGuid = message->parameter<QUuid>(1);
        asked.fileName = message->parameter<QString>(2);
        asked.camera = message->parameter<int>(3);
        const QMutexLocker lock(&m_askedMediaFilesMutex);
        // An id used again replaces its older entry, so the list holds an id at most once. The
        // mutex is already held and not recursive, so calling takeAskedMediaFile here would
        // deadlock.
        takeAskedMediaFileLocked(asked.requestId, nullptr);
        // With 64 entries waiting, the first one makes room. An answer to that forgotten request
        // is then ignored by processMediaBegin.
        if (m_askedMediaFiles.size() >= kMaxAskedMediaFiles)
            m_askedMediaFiles.removeFirst();
        m_askedMediaFiles.append(asked);
    }
    // The lock ended with the block above, so the mutex is not held while the base class sends.
    CBaseDispatcher::sendMessage(message, interactionGuid, highestPriority);
}

bool CClientDispatcher::takeAskedMediaFile(quint32 requestId, SAskedMediaFile *asked)
{
    const QMutexLocker lock(&m_askedMediaFilesMutex);
    return takeAskedMediaFileLocked(requestId, asked);
}

// The caller must hold m_askedMediaFilesMutex. The search ends at the first hit, which is enough
// because sendMessage keeps the ids unique.
bool CClientDispatcher::takeAskedMediaFileLocked(quint32 requestId, SAskedMediaFile *asked)
{
    for (int i = 0; i < m_askedMediaFiles.size(); ++i) {
        if (m_askedMediaFiles.at(i).requestId != requestId)
            continue;
        // Copied before removeAt, which destroys the entry.
        if (asked)
            *asked = m_askedMediaFiles.at(i);
        m_askedMediaFiles.removeAt(i);
        return true;
    }
    return false;
}

bool CClientDispatcher::chunkMatchesRequest(const SAskedMediaFile &asked, const COXTMessage *chunk)
{
    // The chunk's camera is widened to int rather than the asked one narrowed, so a request for
    // camera 257 does not match a chunk of camera 1. The name must be equal to the letter,
    // including case and any path.
    return chunk->parameter<QUuid>(2) == asked.deviceGuid && int(chunk->parameter<quint8>(3)) == asked.camera
           && chunk->parameter<QString>(4) == asked.fileName;
}

// A file starts with its chunk count and is kept under its request id, so
// that chunks of another request never mix into it.
void CClientDispatcher::processMediaBegin(const COXTMessage *message)
{
    if (!message->hasShape(2, 0))
        return;
    const quint32 requestId = message->parameter<quint32>(0);
    // A file nobody asked for never reaches the media folder: it could take
    // the name of a video the operator keeps there.
    SAskedMediaFile asked;
    // Taking the entry also means that a second begin message for the same request finds nothing
    // and cannot restart a running reception.
    if (!takeAskedMediaFile(requestId, &asked))
        return;
    // A repeated request starts afresh. Dropping its old reception before the limit is tested
    // spares the others: with eight running, one of them under this id, seven remain and no other
    // file has to go.
    m_mediaReceptions.remove(requestId);
    if (m_mediaReceptions.size() >= kMaxMediaReceptions) {
        // The map is ordered by request id, which says nothing about age, so the oldest is found
        // by its start number.
        auto oldest = std::min_element(m_mediaReceptions.begin(), m_mediaReceptions.end(),
                                       [](const SMediaReception &a, const SMediaReception &b) {
                                           return a.startedAt < b.startedAt;
                                       });
        // Device and file name go out empty here; the receiver has to recognise the download by
        // its request id.
        failMediaReception(oldest.key(), QUuid(), QString(),
                           tr("Too many media files at once; the longest-waiting one is dropped", "ClientDispatcher"));
    }
    SMediaReception reception;
    reception.asked = asked;
    // An announced count of 0 is stored as it is; the first chunk then fails the range test in
    // processMediaChunk.
    reception.mediaChunkCount = message->parameter<quint32>(1);
    reception.startedAt = ++m_mediaReceptionsStarted;
    m_mediaReceptions.insert(requestId, reception);
}

// The reception is destroyed before the signal goes out, so the arguments must not refer into it,
// and a caller's iterator to it is invalid afterwards.
void CClientDispatcher::failMediaReception(quint32 requestId, const QUuid &deviceGuid, const QString &fileName,
                                           const QString &text)
{
    // The temporary file goes with the reception, never put in place.
    m_mediaReceptions.remove(requestId);
    emit signalMediaFileFailed(requestId, deviceGuid, fileName, text);
}

// Chunks must come in order, 0, 1, 2, ...; a missing or repeated one drops
// the file, so that no incomplete file is ever written. Each chunk is written
// as it comes, and the last one puts the file in place. The file is the one
// the request asked for: a chunk that names another file, device or camera
// drops the reception, so that no answer chooses what it overwrites.
void CClientDispatcher::processMediaChunk(const QUuid &interactionGuid, const COXTMessage *message)
{
    // The parameters are request id, chunk index, device, camera, file name and bytes.
    if (!message->hasShape(6, 0))
        return;
    const quint32 requestId = message->parameter<quint32>(0);
    const quint32 index = message->parameter<quint32>(1);
    auto it = m_mediaReceptions.find(requestId);
    // After a failure the remaining chunks of that file end here, so one broken download gives one
    // failure signal.
    if (it == m_mediaReceptions.end())
        return;
    // A copy, because failMediaReception removes the entry while it still needs the GUID and the
    // name.
    const SAskedMediaFile asked = it->asked;
    if (!chunkMatchesRequest(asked, message)) {
        CLogger::instance()->writeLog(
            QStringLiteral("CClientDispatcher::processMediaChunk: media request %1 asked for %2 of device %3, camera %4; "
                           "dropped its answer naming %5 of device %6, camera %7")
                .arg(requestId)
                .arg(CLogger::escaped(asked.fileName), asked.deviceGuid.toString())
                .arg(asked.camera)
                .arg(CLogger::escaped(message->parameter<QString>(4)), message->parameter<QUuid>(2).toString())
                .arg(int(message->parameter<quint8>(3))));
        failMediaReception(requestId, asked.deviceGuid, asked.fileName,
                           tr("The media file received is not the one asked for", "ClientDispatcher"));
        return;
    }
    const QUuid deviceGuid = asked.deviceGuid;
    // Nothing is lost in the narrowing: the match above showed that the asked camera equals an
    // 8-bit value.
    const quint8 camera = quint8(asked.camera);
    const QString fileName = asked.fileName;
    // Bytes only: a value of another type, or one whose bytes fall short of
    // the length it gives (read as no value), is no part of the file.
    if (message->parameter(5).userType() != QMetaType::QByteArray) {
        failMediaReception(requestId, deviceGuid, fileName,
                           tr("Chunk %1 of the media file is damaged", "ClientDispatcher").arg(index));
        return;
    }
    const QByteArray chunk = message->parameter<QByteArray>(5);
    // With a count of 3 the indexes 0, 1 and 2 are accepted, and the reception ends with 2. The
    // second test is what stops index 0 when the announced count is 0.
    if (index != it->nextChunkIndex || index >= it->mediaChunkCount) {
        failMediaReception(requestId, deviceGuid, fileName,
                           tr("Chunk %1 of the media file came out of order", "ClientDispatcher").arg(index));
        return;
    }
    // Tested before anything is opened or written; a file of exactly the limit still passes.
    if (it->receivedBytes + chunk.size() > kMaxMediaFileBytes) {
        failMediaReception(requestId, deviceGuid, fileName,
                           tr("The media file is larger than %1 bytes", "ClientDispatcher").arg(kMaxMediaFileBytes));
        return;
    }
    // The file is opened with the first chunk, not with the announcement, so a download that never
    // starts leaves nothing on disk. The order test guarantees that later chunks find it open.
    if (index == 0) {
        QString error;
        it->file = openMediaFile(interactionGuid, deviceGuid, camera, fileName, error);
        if (!it->file) {
            failMediaReception(requestId, deviceGuid, fileName, error);
            return;
        }
    }
    // A short write counts as a failure. The error text is built before the reception, and with it
    // the file, is dropped.
    if (it->file->writePiece(chunk) != chunk.size()) {
        failMediaReception(requestId, deviceGuid, fileName,
                           tr("The media file cannot be written: %1", "ClientDispatcher").arg(it->file->errorString()));
        return;
    }
    it->receivedBytes += chunk.size();
    ++it->nextChunkIndex;
    if (it->nextChunkIndex != it->mediaChunkCount)
        return;
    // This second reference keeps the file alive past the erase. The reception ends before the
    // commit, so whatever the commit gives, the request no longer takes up a place.
    const QSharedPointer<OXTPlatform::CPieceSaveFile> file = it->file;
    m_mediaReceptions.erase(it);
    QString error;
    // The signal is emitted directly because there is no reception left for failMediaReception to
    // remove.
    if (!file->commit(&error)) {
        emit signalMediaFileFailed(requestId, deviceGuid, fileName,
                                   tr("The media file cannot be written: %1", "ClientDispatcher").arg(error));
        return;
    }
    // The name is the one asked for, while the file on disk carries its last part, as cut by
    // mediaFileBaseName.
    emit signalGetMediaFileMessage(requestId, deviceGuid, fileName, camera);
}

QSharedPointer<OXTPlatform::CPieceSaveFile> CClientDispatcher::openMediaFile(const QUuid &interactionGuid,
                                                                             const QUuid &deviceGuid, quint8 camera,
                                                                             const QString &fileName,
                                                                             QString &error) const
{
    // The reason for every early return below but the failed open. It stays set on success too, so
    // callers must test the pointer and not the text.
    error = tr("There is no place for the media file", "ClientDispatcher");
    const QString baseName = mediaFileBaseName(fileName);
    if (baseName.isEmpty())
        return {};
    QString folder;
    {
        // The read lock covers only the lookup in the mirror; the folder is a copy of its own, and
        // the disk work happens after the lock is gone.
        CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Read);
        COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
        if (!system || !mirror.storage()->serverSettings())
            return {};
        COXTDevice *device = system->device(deviceGuid);
        auto *state = device ? objectCast<COXTKVT80DeviceState>(device->deviceState()) : nullptr;
        // The folder is named by the serial number, which is read from a COXTKVT80DeviceState; a
        // device with another kind of state has no place for media files.
        COXTKVT80SerialNumber *serial = state ? state->serialNumber() : nullptr;
        if (!serial)
            return {};
        folder = OXTPlatform::mediaFolderForWriting(OXTPlatform::managerFolder(), serial->toHex(), camera);
    }
    // mkpath also succeeds when the folder exists already.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    const QString path = QDir(folder).filePath(baseName);
    // The joined path must stay in the camera's folder.
    if (QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath())
        return {};
    QSharedPointer<OXTPlatform::CPieceSaveFile> file(new OXTPlatform::CPieceSaveFile(path));
    if (!file->open()) {
        error = tr("The media file cannot be written: %1", "ClientDispatcher").arg(file->errorString());
        return {};
    }
    return file;
}

// ------------------------------------------------------------ identification

void CClientDispatcher::processIdentificationRequest(const QUuid &interactionGuid)
{
    // The message stays owned here and is destroyed when the method returns, after sendMessage is
    // done with it.
    QScopedPointer<COXTMessage> answer(createClientIdentificationMessage(userName(), localIpv4Address()));
    sendMessage(answer.data(), interactionGuid, false);
}

} // namespace OXTClient
