#include "serverreplyfactory.h"

#include "model/devicecandidate.h"
#include "model/message.h"

namespace OXTServer {

using OXTCore::COXTMessage;
using OXTCore::COXTObject;

namespace {

constexpr qint32 kReplyOperation = 1;

enum EReplyCode : qint32 {
    CodeLoginRefused = 2,
    CodeLoginAccepted = 3,
    CodeComPorts = 6,
    CodeArchiveCodes = 30,
    CodeArchiveChannels = 32,
    CodeCandidateAdded = 34,
    CodeCandidateRemoved = 35,
    CodeSubdivisionNotRemoved = 39,
    CodeMediaFileMissing = 41,
    CodeMediaFileChunk = 42,
    CodeMediaFileBegin = 51,
    CodeUploadProcessed = 52,
    CodeArchiveChannelsForExport = 55,
    CodeIdentificationRequest = 56,
    CodeArchiveChannelsForSelectEvents = 60,
    CodeSystemInfo = 101,
};

COXTMessage *reply(qint32 code)
{
    return new COXTMessage(code, kReplyOperation);
}

void appendIfPresent(COXTMessage *message, COXTObject *object)
{
    if (object)
        message->appendObject(object);
}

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
    return reply(CodeLoginRefused);
}

COXTMessage *createLoginAcceptedMessage(COXTObject *currentAccount, COXTObject *accountHolderView,
                                        COXTObject *systemView, COXTObject *serverSettings)
{
    COXTMessage *message = reply(CodeLoginAccepted);
    for (COXTObject *object : {currentAccount, accountHolderView, systemView, serverSettings})
        appendIfPresent(message, object);
    return message;
}

COXTMessage *createComPortsMessage(const QUuid &requestGuid, const QList<QString> &portNames)
{
    COXTMessage *message = reply(CodeComPorts);
    message->appendParameter(requestGuid);
    message->appendParameter(int(portNames.size()));
    for (const QString &name : portNames)
        message->appendParameter(name);
    return message;
}

COXTMessage *createArchiveCodesMessage(uint clientDbRequestId, const QList<COXTObject *> &codesInfos)
{
    COXTMessage *message = reply(CodeArchiveCodes);
    message->appendParameter(clientDbRequestId);
    for (COXTObject *info : codesInfos)
        appendIfPresent(message, info);
    return message;
}

COXTMessage *createArchiveChannelsMessage(uint clientDbRequestId, COXTObject *channelsInfo,
                                          COXTObject *secondChannelsInfo, COXTObject *mediaInfo)
{
    COXTMessage *message = channelsReply(CodeArchiveChannels, clientDbRequestId, channelsInfo);
    appendIfPresent(message, secondChannelsInfo);
    appendIfPresent(message, mediaInfo);
    return message;
}

COXTMessage *createKvt80DeviceCandidateAddedMessage(OXTCore::COXTKVT80DeviceCandidate *candidate)
{
    COXTMessage *message = reply(CodeCandidateAdded);
    appendIfPresent(message, candidate);
    return message;
}

COXTMessage *createKvt80DeviceCandidateRemovedMessage(const QUuid &interactionGuid)
{
    COXTMessage *message = reply(CodeCandidateRemoved);
    message->appendParameter(interactionGuid);
    return message;
}

COXTMessage *createSubdivisionNotRemovedMessage(const QUuid &subdivisionGuid)
{
    COXTMessage *message = reply(CodeSubdivisionNotRemoved);
    message->appendParameter(subdivisionGuid);
    return message;
}

COXTMessage *createMediaFileMissingMessage(uint requestId, const QUuid &deviceGuid, const QString &fileName)
{
    COXTMessage *message = reply(CodeMediaFileMissing);
    message->appendParameter(requestId);
    message->appendParameter(deviceGuid);
    message->appendParameter(fileName);
    return message;
}

COXTMessage *createMediaFileChunkMessage(uint requestId, uint chunkIndex, const QUuid &deviceGuid,
                                         quint8 cameraNumber, const QString &fileName, const QByteArray &chunk)
{
    COXTMessage *message = reply(CodeMediaFileChunk);
    message->appendParameter(requestId);
    message->appendParameter(chunkIndex);
    message->appendParameter(deviceGuid);
    message->appendParameter(int(cameraNumber));
    message->appendParameter(fileName);
    message->appendParameter(chunk);
    return message;
}

COXTMessage *createMediaFileBeginMessage(uint requestId, uint chunkCount)
{
    COXTMessage *message = reply(CodeMediaFileBegin);
    message->appendParameter(requestId);
    message->appendParameter(chunkCount);
    return message;
}

COXTMessage *createUploadProcessedMessage(const QString &fileName)
{
    COXTMessage *message = reply(CodeUploadProcessed);
    message->appendParameter(fileName);
    return message;
}

COXTMessage *createArchiveChannelsForExportMessage(uint clientDbRequestId, COXTObject *channelsInfo)
{
    return channelsReply(CodeArchiveChannelsForExport, clientDbRequestId, channelsInfo);
}

COXTMessage *createIdentificationRequestMessage()
{
    return reply(CodeIdentificationRequest);
}

COXTMessage *createArchiveChannelsForSelectEventsMessage(uint clientDbRequestId, COXTObject *channelsInfo)
{
    return channelsReply(CodeArchiveChannelsForSelectEvents, clientDbRequestId, channelsInfo);
}

COXTMessage *createSystemInfoMessage(const QString &json)
{
    COXTMessage *message = reply(CodeSystemInfo);
    message->setParameterWeb(json);
    return message;
}

bool removeMessageObject(COXTMessage *message, const COXTObject *object)
{
    if (!message || !object)
        return false;
    bool found = false;
    for (int i = message->objectCount() - 1; i >= 0; --i) {
        if (message->object(i) == object) {
            message->takeObject(i);
            found = true;
        }
    }
    return found;
}

} // namespace OXTServer
