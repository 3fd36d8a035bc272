#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

namespace OXTCore {
class COXTMessage;
class COXTObject;
class COXTKVT80DeviceCandidate;
} // namespace OXTCore

namespace OXTServer {

// Builders of the messages the service originates. Each returns a new message
// (bare code, Operation 1) that the caller sends and deletes; the message owns
// the objects it carries. Null objects of a list are skipped.

OXTCore::COXTMessage *createLoginRefusedMessage();
// Objects in order: current account, account holder view, system view, server settings.
OXTCore::COXTMessage *createLoginAcceptedMessage(OXTCore::COXTObject *currentAccount,
                                                 OXTCore::COXTObject *accountHolderView,
                                                 OXTCore::COXTObject *systemView,
                                                 OXTCore::COXTObject *serverSettings);
OXTCore::COXTMessage *createComPortsMessage(const QUuid &requestGuid, const QList<QString> &portNames);
OXTCore::COXTMessage *createArchiveCodesMessage(uint clientDbRequestId, const QList<OXTCore::COXTObject *> &codesInfos);
OXTCore::COXTMessage *createArchiveChannelsMessage(uint clientDbRequestId, OXTCore::COXTObject *channelsInfo,
                                                   OXTCore::COXTObject *secondChannelsInfo,
                                                   OXTCore::COXTObject *mediaInfo);
OXTCore::COXTMessage *createKvt80DeviceCandidateAddedMessage(OXTCore::COXTKVT80DeviceCandidate *candidate);
OXTCore::COXTMessage *createKvt80DeviceCandidateRemovedMessage(const QUuid &interactionGuid);
OXTCore::COXTMessage *createSubdivisionNotRemovedMessage(const QUuid &subdivisionGuid);
OXTCore::COXTMessage *createMediaFileMissingMessage(uint requestId, const QUuid &deviceGuid, const QString &fileName);
OXTCore::COXTMessage *createMediaFileChunkMessage(uint requestId, uint chunkIndex, const QUuid &deviceGuid,
                                                  quint8 cameraNumber, const QString &fileName,
                                                  const QByteArray &chunk);
OXTCore::COXTMessage *createMediaFileBeginMessage(uint requestId, uint chunkCount);
OXTCore::COXTMessage *createUploadProcessedMessage(const QString &fileName);
// A text the manager shows as a pop-up note (code 64).
OXTCore::COXTMessage *createPopUpNoteMessage(const QString &text);
// The sender's note of a change the service cannot keep on its disk, for
// the reason given: refused before anything was applied, or applied but
// told to nobody.
OXTCore::COXTMessage *createChangeNotKeptNote(const QString &reason, bool applied);
OXTCore::COXTMessage *createArchiveChannelsForExportMessage(uint clientDbRequestId, OXTCore::COXTObject *channelsInfo);
OXTCore::COXTMessage *createIdentificationRequestMessage();
OXTCore::COXTMessage *createArchiveChannelsForSelectEventsMessage(uint clientDbRequestId,
                                                                  OXTCore::COXTObject *channelsInfo);
// The whole payload travels as the ParameterWeb text.
OXTCore::COXTMessage *createSystemInfoMessage(const QString &json);
// The answer to a manager's 56 on an idle link (57), with empty texts: the
// service names nobody.
OXTCore::COXTMessage *createServiceIdentificationMessage();

// Removes every occurrence of the object from the message's Objects without
// deleting it; whether it was there.
bool removeMessageObject(OXTCore::COXTMessage *message, const OXTCore::COXTObject *object);

} // namespace OXTServer
