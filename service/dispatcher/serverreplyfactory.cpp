/*
 * Builds the messages the service sends to its manager clients, one function per kind of message.
 * Each builder takes a fresh message from reply(), appends its parameters and objects in a fixed
 * order and hands it to the caller. Parameters go in without names, so the order of the append
 * calls is what tells them apart, and reordering them changes what a client reads.
 * removeMessageObject works the other way: it takes an object out of a finished message again.
 */
#include "serverreplyfactory.h"

#include <QCoreApplication>

#include "model/devicecandidate.h"
#include "model/message.h"
#include "model/messagecatalogue.h"

namespace OXTServer {

using OXTCore::COXTMessage;
using OXTCore::COXTObject;
using namespace OXTCore;

namespace {

constexpr qint32 kReplyOperation = 1;

// Every builder gets its message here, directly or through channelsReply() or
// createPopUpNoteMessage(), so none can differ in its Operation.
COXTMessage *reply(qint32 code)
{
    return new COXTMessage(code, kReplyOperation);
}

// A null object leaves no gap: the objects after it move up one place. With a null
// accountHolderView the login answer holds currentAccount, systemView and serverSettings at 0, 1
// and 2, so an index alone does not tell which object is which.
void appendIfPresent(COXTMessage *message, COXTObject *object)
{
    if (object)
        message->appendObject(object);
}

// Shared by the three channel answers, which differ in their code. The request id goes in even
// when there are no channels, so an empty answer still names the request it belongs to.
COXTMessage *channelsReply(qint32 code, uint clientDbRequestId, COXTObject *channelsInfo)
{
    COXTMessage *message = reply(code);
    message->appendParameter(clientDbRequestId);
    appendIfPresent(message, channelsInfo);
    return message;
}

} // namespace

COXTMessage *createLoginRefusedMessage()
{
    return reply(MsgLoginRefused);
}

COXTMessage *createLoginAcceptedMessage(COXTObject *currentAccount, COXTObject *accountHolderView,
                                        COXTObject *systemView, COXTObject *serverSettings)
{
    COXTMessage *message = reply(MsgLoginAccepted);
    for (COXTObject *object : {currentAccount, accountHolderView, systemView, serverSettings})
        appendIfPresent(message, object);
    return message;
}

COXTMessage *createComPortsMessage(const QUuid &requestGuid, const QList<QString> &portNames)
{
    COXTMessage *message = reply(MsgComPorts);
    message->appendParameter(requestGuid);
    // The count precedes the names, so a reader knows how many parameters follow: two ports give
    // the GUID, 2 and two names, an empty list the GUID and 0. The cast keeps the parameter an int
    // whatever type size() returns.
    message->appendParameter(int(portNames.size()));
    for (const QString &name : portNames)
        message->appendParameter(name);
    return message;
}

COXTMessage *createArchiveCodesMessage(uint clientDbRequestId, const QList<COXTObject *> &codesInfos)
{
    COXTMessage *message = reply(MsgArchiveCodes);
    message->appendParameter(clientDbRequestId);
    for (COXTObject *info : codesInfos)
        appendIfPresent(message, info);
    return message;
}

COXTMessage *createArchiveChannelsMessage(uint clientDbRequestId, COXTObject *channelsInfo,
                                          COXTObject *secondChannelsInfo, COXTObject *mediaInfo)
{
    COXTMessage *message = channelsReply(MsgArchiveChannels, clientDbRequestId, channelsInfo);
    // These follow the object channelsReply() may have added; with a null secondChannelsInfo,
    // mediaInfo directly follows channelsInfo.
    appendIfPresent(message, secondChannelsInfo);
    appendIfPresent(message, mediaInfo);
    return message;
}

COXTMessage *createKvt80DeviceCandidateAddedMessage(OXTCore::COXTKVT80DeviceCandidate *candidate)
{
    COXTMessage *message = reply(MsgCandidateAdded);
    appendIfPresent(message, candidate);
    return message;
}

COXTMessage *createKvt80DeviceCandidateRemovedMessage(const QUuid &interactionGuid)
{
    COXTMessage *message = reply(MsgCandidateRemoved);
    message->appendParameter(interactionGuid);
    return message;
}

COXTMessage *createSubdivisionNotRemovedMessage(const QUuid &subdivisionGuid)
{
    COXTMessage *message = reply(MsgSubdivisionRemovalRefused);
    message->appendParameter(subdivisionGuid);
    return message;
}

COXTMessage *createMediaFileMissingMessage(uint requestId, const QUuid &deviceGuid, const QString &fileName)
{
    COXTMessage *message = reply(MsgNoMediaFile);
    message->appendParameter(requestId);
    message->appendParameter(deviceGuid);
    message->appendParameter(fileName);
    return message;
}

COXTMessage *createMediaFileChunkMessage(uint requestId, uint chunkIndex, const QUuid &deviceGuid,
                                         quint8 cameraNumber, const QString &fileName, const QByteArray &chunk)
{
    COXTMessage *message = reply(MsgMediaChunk);
    // Each chunk repeats the request, device, camera and file name beside its index, so it can be
    // matched without remembering an earlier message.
    message->appendParameter(requestId);
    message->appendParameter(chunkIndex);
    message->appendParameter(deviceGuid);
    // quint8 is a character type in C++; the cast passes the camera as a plain number.
    message->appendParameter(int(cameraNumber));
    message->appendParameter(fileName);
    message->appendParameter(chunk);
    return message;
}

COXTMessage *createMediaFileBeginMessage(uint requestId, uint chunkCount)
{
    COXTMessage *message = reply(MsgMediaBegin);
    message->appendParameter(requestId);
    message->appendParameter(chunkCount);
    return message;
}

COXTMessage *createUploadProcessedMessage(const QString &fileName)
{
    COXTMessage *message = reply(MsgUploadProcessed);
    message->appendParameter(fileName);
    return message;
}

COXTMessage *createPopUpNoteMessage(const QString &text)
{
    COXTMessage *message = reply(MsgPopUpNote);
    message->appendParameter(text);
    return message;
}

COXTMessage *createChangeNotKeptNote(const QString &reason, bool applied)
{
    // The context and the English text together are the key of the translation: changing either
    // here without the translation files makes the note appear in English.
    const QString text = applied ? QCoreApplication::translate("ServerDispatcher",
                                                               "The change was made but could not be written to the "
                                                               "disk (%1): the service keeps it once it has saved the "
                                                               "project, and the other managers see it when they log "
                                                               "in again.")
                                 : QCoreApplication::translate("ServerDispatcher",
                                                               "The service refused the change: it cannot keep it on "
                                                               "its disk (%1).");
    // The reason is filled in after the translation, so a translated text must keep its %1 or the
    // reason is lost.
    return createPopUpNoteMessage(text.arg(reason));
}

COXTMessage *createArchiveChannelsForExportMessage(uint clientDbRequestId, COXTObject *channelsInfo)
{
    return channelsReply(MsgArchiveChannelsForExport, clientDbRequestId, channelsInfo);
}

COXTMessage *createIdentificationRequestMessage()
{
    return reply(MsgIdentifyClient);
}

COXTMessage *createServiceIdentificationMessage()
{
    COXTMessage *message = reply(MsgClientIdentification);
    message->appendParameter(QString());
    message->appendParameter(QString());
    return message;
}

COXTMessage *createArchiveChannelsForSelectEventsMessage(uint clientDbRequestId, COXTObject *channelsInfo)
{
    return channelsReply(MsgArchiveChannelsForSelectEvents, clientDbRequestId, channelsInfo);
}

COXTMessage *createSystemInfoMessage(const QString &json)
{
    COXTMessage *message = reply(MsgSystemInfo);
    message->setParameterWeb(json);
    return message;
}

// Compares addresses, not contents: an equal copy of the object stays in the message. After a true
// result the message no longer owns the object.
bool removeMessageObject(COXTMessage *message, const COXTObject *object)
{
    if (!message || !object)
        return false;
    bool found = false;
    // Runs backwards because taking an object shifts those behind it. With A, X, X it takes index
    // 2, then 1; a forward run would take index 1 and step over the second X, which has moved
    // there.
    for (int i = message->objectCount() - 1; i >= 0; --i) {
        if (message->object(i) == object) {
            message->takeObject(i);
            found = true;
        }
    }
    return found;
}

} // namespace OXTServer
