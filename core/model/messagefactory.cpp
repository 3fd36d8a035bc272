/*
 * Builds the protocol messages, one function per code. Nearly all start from newMessage(), which
 * takes routing and Operation from the catalogue, and then append parameters in the fixed order of
 * the code's layout; only the change message is assembled directly, from values its caller
 * supplies. Small helpers cover the layouts that several codes share. Parameters carry no names,
 * so their order is the contract with the receiver, and swapping two of the same type would still
 * compile. Lists that are followed by further parameters are preceded by a count, while a list
 * that ends the layout mostly goes without one.
 */
#include "messagefactory.h"

#include "messagecatalogue.h"

#include <QVariant>

namespace OXTCore {

namespace {

// A new message of the code with the routing and Operation of its catalogue row.
COXTMessage *newMessage(int code)
{
    const SMessageCodeInfo *info = findMessageCodeInfo(code);
    // The code must have a catalogue row. Q_ASSERT checks this in debug builds only, so add the
    // row before adding a factory for a new code.
    Q_ASSERT(info);
    // The routing bits share one integer with the code. Code 7 is a broadcast row and becomes 7 |
    // RouteToAllClients, while code 10 stays plain 10.
    const qint32 routing = info->broadcast ? qint32(RouteToAllClients) : 0;
    // Writes the row's Operation, not its required right. The two differ for codes 54 and 63,
    // which go out with 1.
    return new COXTMessage(code | routing, info->operation);
}

// Integers the layouts give as 8-bit values travel as int parameters.
QVariant byteParameter(quint8 value)
{
    // The cast fixes the type held by the variant as int, so a kind of 2 travels as the integer 2
    // and not as a character type.
    return QVariant(int(value));
}

// A null object drops only itself: the message is still created and keeps its parameters, such as
// the parent GUID.
void appendObject(COXTMessage *message, COXTObject *object)
{
    if (object)
        message->appendObject(object);
}

// No count is written for the objects. Null entries are skipped, so fewer objects may arrive than
// the list had entries.
void appendObjects(COXTMessage *message, const TObjectList &objects)
{
    for (COXTObject *object : objects)
        appendObject(message, object);
}

// Writes no count, so on its own it suits only a list that ends the layout. An empty list adds
// nothing.
void appendGuids(COXTMessage *message, const QList<QUuid> &guids)
{
    for (const QUuid &guid : guids)
        message->appendParameter(guid);
}

// A count followed by the GUIDs.
void appendCountedGuids(COXTMessage *message, const QList<QUuid> &guids)
{
    // The count is written for an empty list too, as 0, so that the parameters after it can still
    // be located.
    message->appendParameter(guids.size());
    appendGuids(message, guids);
}

// A count followed by (GUID, period) pairs in key order.
void appendCountedPeriods(COXTMessage *message, const QMap<QUuid, uint> &periods)
{
    // Counts pairs, not parameters: two devices give 2 followed by four values, five parameters in
    // all.
    message->appendParameter(periods.size());
    for (auto it = periods.constBegin(); it != periods.constEnd(); ++it) {
        message->appendParameter(it.key());
        message->appendParameter(it.value());
    }
}

// The GUID becomes the first parameter. Many factories start from this message and append the rest
// of their layout behind it.
COXTMessage *guidMessage(int code, const QUuid &guid)
{
    COXTMessage *message = newMessage(code);
    message->appendParameter(guid);
    return message;
}

// The removal factories pass the removed entry first and its parent second, the reverse of
// objectUnderParentMessage(), where the parent GUID leads.
COXTMessage *twoGuidMessage(int code, const QUuid &first, const QUuid &second)
{
    COXTMessage *message = newMessage(code);
    message->appendParameter(first);
    message->appendParameter(second);
    return message;
}

// The arguments name the object first, but the parent GUID is appended before it.
COXTMessage *objectUnderParentMessage(int code, COXTObject *object, const QUuid &parentGuid)
{
    COXTMessage *message = newMessage(code);
    message->appendParameter(parentGuid);
    appendObject(message, object);
    return message;
}

// Shared by codes 44, 46 and 50, which differ only in the code. Video packets have a longer layout
// of their own.
COXTMessage *uploadPacketMessage(int code, uint uploadId, uint packetIndex, const QByteArray &data)
{
    COXTMessage *message = newMessage(code);
    message->appendParameter(uploadId);
    message->appendParameter(packetIndex);
    message->appendParameter(data);
    return message;
}

// The dates go in as one string list parameter, not one parameter per day, so no count is needed.
COXTMessage *requestForDatesMessage(int code, uint requestId, const QUuid &deviceGuid, const QStringList &dates)
{
    COXTMessage *message = newMessage(code);
    message->appendParameter(requestId);
    message->appendParameter(deviceGuid);
    message->appendParameter(dates);
    return message;
}

} // namespace

// The digest is sent as given. Nothing is hashed here, so the caller has to pass the finished
// digest text and not the password.
COXTMessage *createLoginMessage(const QString &login, const QString &passwordDigest)
{
    COXTMessage *message = newMessage(MsgLogin);
    message->appendParameter(login);
    message->appendParameter(passwordDigest);
    return message;
}

// Does not go through newMessage(), because the catalogue row for code 4 holds the marker -1 as
// its Operation and would always broadcast. The caller supplies both values. The mask protects the
// code: low bits of 3 left in routingBits would turn 4 into 7, the code that adds a device.
COXTMessage *createChangeMessage(qint32 routingBits, int operation)
{
    // Only the bits above the code may route; the code stays a change.
    return new COXTMessage(MsgChange | (routingBits & ~qint32(MessageCodeMask)), operation);
}

COXTMessage *createGetComPortsMessage(const QUuid &requestGuid)
{
    return guidMessage(MsgGetComPorts, requestGuid);
}

COXTMessage *createAddDeviceMessage(COXTObject *device)
{
    COXTMessage *message = newMessage(MsgAddDevice);
    appendObject(message, device);
    return message;
}

COXTMessage *createSetDeviceInterviewMessage(const QUuid &deviceGuid, bool on)
{
    COXTMessage *message = guidMessage(MsgSetDeviceInterview, deviceGuid);
    message->appendParameter(on);
    return message;
}

// The GUIDs are the whole layout, so they need no count. An empty list gives a message without
// parameters.
COXTMessage *createDeleteDeviceMessage(const QList<QUuid> &deviceGuids)
{
    COXTMessage *message = newMessage(MsgDeleteDevice);
    appendGuids(message, deviceGuids);
    return message;
}

COXTMessage *createSetDeviceTimeMessage(const QUuid &deviceGuid, const QDateTime &dateTime, bool automaticConversion)
{
    COXTMessage *message = guidMessage(MsgSetDeviceTime, deviceGuid);
    message->appendParameter(dateTime);
    message->appendParameter(automaticConversion);
    return message;
}

COXTMessage *createChangeChannelSettingsMessage(const QUuid &deviceGuid, const TObjectList &settings)
{
    COXTMessage *message = guidMessage(MsgChangeChannelSettings, deviceGuid);
    appendObjects(message, settings);
    return message;
}

COXTMessage *createSetDeviceCodesMessage(const QUuid &deviceGuid, const QString &brigade, const QString &work,
                                         const QString &field, const QString &cluster, const QString &well)
{
    COXTMessage *message = guidMessage(MsgSetDeviceCodes, deviceGuid);
    // The receiver can tell the five codes apart only by position, so this order must stay. The
    // loop skips none of them, which keeps the later codes in place when an earlier one is empty.
    for (const QString &code : {brigade, work, field, cluster, well})
        message->appendParameter(code);
    return message;
}

COXTMessage *createChannelsChangedMessage(const QUuid &deviceGuid, const QList<QUuid> &removedGuids,
                                          const QList<QUuid> &positionGuids, const TObjectList &channels)
{
    COXTMessage *message = guidMessage(MsgChannelsChanged, deviceGuid);
    // Both GUID lists need their counts, or the end of the first could not be told from the start
    // of the second. One removed channel and three positions give seven parameters: the device, 1,
    // one GUID, 3 and three GUIDs.
    appendCountedGuids(message, removedGuids);
    appendCountedGuids(message, positionGuids);
    appendObjects(message, channels);
    return message;
}

// The message built is MsgCallBrigade, code 14, sent with OperationCallBrigade and without
// broadcast routing.
COXTMessage *createRunKernelType2Message(const QUuid &deviceGuid)
{
    return guidMessage(MsgCallBrigade, deviceGuid);
}

COXTMessage *createAddSubdivisionMessage(COXTObject *subdivision, const QUuid &parentGuid)
{
    return objectUnderParentMessage(MsgAddSubdivision, subdivision, parentGuid);
}

// Unlike the removals of brigades and works, this row is not a broadcast, so the message goes out
// as plain 16 without routing bits.
COXTMessage *createRemoveSubdivisionMessage(const QUuid &subdivisionGuid, const QUuid &parentGuid)
{
    return twoGuidMessage(MsgRemoveSubdivision, subdivisionGuid, parentGuid);
}

COXTMessage *createAddBrigadeMessage(COXTObject *brigade, const QUuid &subdivisionGuid)
{
    return objectUnderParentMessage(MsgAddBrigade, brigade, subdivisionGuid);
}

COXTMessage *createRemoveBrigadeMessage(const QUuid &brigadeGuid, const QUuid &subdivisionGuid)
{
    return twoGuidMessage(MsgRemoveBrigade, brigadeGuid, subdivisionGuid);
}

COXTMessage *createAddWorkMessage(COXTObject *work, const QUuid &subdivisionGuid)
{
    return objectUnderParentMessage(MsgAddWork, work, subdivisionGuid);
}

COXTMessage *createRemoveWorkMessage(const QUuid &workGuid, const QUuid &subdivisionGuid)
{
    return twoGuidMessage(MsgRemoveWork, workGuid, subdivisionGuid);
}

// A field has no parent in this layout, so the message holds the object alone. Clusters and wells
// also name their holder.
COXTMessage *createAddFieldMessage(COXTObject *field)
{
    COXTMessage *message = newMessage(MsgAddField);
    appendObject(message, field);
    return message;
}

COXTMessage *createRemoveFieldMessage(const QUuid &fieldGuid)
{
    return guidMessage(MsgRemoveField, fieldGuid);
}

COXTMessage *createAddClusterMessage(COXTObject *cluster, const QUuid &fieldGuid)
{
    return objectUnderParentMessage(MsgAddCluster, cluster, fieldGuid);
}

COXTMessage *createRemoveClusterMessage(const QUuid &clusterGuid, const QUuid &fieldGuid)
{
    return twoGuidMessage(MsgRemoveCluster, clusterGuid, fieldGuid);
}

COXTMessage *createAddWellMessage(COXTObject *well, const QUuid &holderGuid, quint8 holderKind)
{
    COXTMessage *message = objectUnderParentMessage(MsgAddWell, well, holderGuid);
    // The kind follows the holder GUID as the second parameter and tells whether that GUID is a
    // field or a cluster.
    message->appendParameter(byteParameter(holderKind));
    return message;
}

COXTMessage *createRemoveWellMessage(const QUuid &wellGuid, const QUuid &holderGuid, quint8 holderKind)
{
    // The order is well, holder, holder kind. Here the kind is the third parameter, whereas in the
    // message that adds a well it is the second.
    COXTMessage *message = twoGuidMessage(MsgRemoveWell, wellGuid, holderGuid);
    message->appendParameter(byteParameter(holderKind));
    return message;
}

COXTMessage *createSetGeoObjectCoordinatesMessage(const QUuid &geoObjectGuid, const QList<QPointF> &points,
                                                  quint8 geoKind)
{
    COXTMessage *message = guidMessage(MsgSetGeoObjectCoordinates, geoObjectGuid);
    // The kind has to come before the points, which run uncounted to the end of the message. With
    // no points the message holds only the GUID and the kind.
    message->appendParameter(byteParameter(geoKind));
    for (const QPointF &point : points)
        message->appendParameter(point);
    return message;
}

COXTMessage *createWatchTrendsMessage(const QMap<QUuid, uint> &added, const QList<QUuid> &removed,
                                      const QMap<QUuid, uint> &changed)
{
    COXTMessage *message = newMessage(MsgWatchTrends);
    // All three groups are always written, empty ones as a bare 0. One added, none removed and two
    // changed devices give 3 + 1 + 5 = 9 parameters.
    appendCountedPeriods(message, added);
    appendCountedGuids(message, removed);
    appendCountedPeriods(message, changed);
    return message;
}

// Covers all devices, so unlike the request for archive channels it names no device, only the
// request id and the two dates.
COXTMessage *createGetArchiveCodesMessage(uint requestId, const QDate &begin, const QDate &end)
{
    COXTMessage *message = newMessage(MsgGetArchiveCodes);
    message->appendParameter(requestId);
    message->appendParameter(begin);
    message->appendParameter(end);
    return message;
}

COXTMessage *createGetArchiveChannelsMessage(uint requestId, const QUuid &deviceGuid, const QStringList &dates)
{
    return requestForDatesMessage(MsgGetArchiveChannels, requestId, deviceGuid, dates);
}

COXTMessage *createSetCodesIndicatingAbsenceMessage(quint8 codeKind, const QStringList &codes)
{
    COXTMessage *message = newMessage(MsgSetCodesIndicatingAbsence);
    message->appendParameter(byteParameter(codeKind));
    message->appendParameter(codes);
    return message;
}

COXTMessage *createAddUserMessage(COXTObject *account)
{
    COXTMessage *message = newMessage(MsgAddUser);
    appendObject(message, account);
    return message;
}

COXTMessage *createRemoveUserMessage(const QUuid &accountGuid)
{
    return guidMessage(MsgRemoveUser, accountGuid);
}

COXTMessage *createChangeUserMessage(const QUuid &accountGuid, const QMap<int, bool> &access)
{
    COXTMessage *message = guidMessage(MsgChangeUser, accountGuid);
    // QMap iterates in ascending key order, which gives the promised order of the pairs. They run
    // uncounted to the end: {10: true, 12: false} adds 10, true, 12, false after the account GUID.
    // An empty map leaves the GUID alone.
    for (auto it = access.constBegin(); it != access.constEnd(); ++it) {
        message->appendParameter(it.key());
        message->appendParameter(it.value());
    }
    return message;
}

COXTMessage *createGetMediaFileMessage(uint requestId, const QUuid &deviceGuid, const QString &fileName,
                                       quint8 cameraNumber)
{
    COXTMessage *message = newMessage(MsgGetMediaFile);
    message->appendParameter(requestId);
    message->appendParameter(deviceGuid);
    message->appendParameter(fileName);
    message->appendParameter(byteParameter(cameraNumber));
    return message;
}

// The upload id leads here and in the packet and cancel messages alike, so the caller has to use
// the same id for all messages of one upload. The packet count is sent up front; the packet
// factories do not compare their index with it.
COXTMessage *createUploadBeginMessage(uint uploadId, uint packetCount, const QUuid &deviceGuid,
                                      const QString &fileName)
{
    COXTMessage *message = newMessage(MsgUploadBegin);
    message->appendParameter(uploadId);
    message->appendParameter(packetCount);
    message->appendParameter(deviceGuid);
    message->appendParameter(fileName);
    return message;
}

COXTMessage *createUploadArcPacketMessage(uint uploadId, uint packetIndex, const QByteArray &data)
{
    return uploadPacketMessage(MsgUploadArcPacket, uploadId, packetIndex, data);
}

COXTMessage *createUploadCancelMessage(uint uploadId)
{
    COXTMessage *message = newMessage(MsgUploadCancel);
    message->appendParameter(uploadId);
    return message;
}

COXTMessage *createUploadJsonPacketMessage(uint uploadId, uint packetIndex, const QByteArray &data)
{
    return uploadPacketMessage(MsgUploadJsonPacket, uploadId, packetIndex, data);
}

COXTMessage *createUploadVideoPacketMessage(uint uploadId, uint packetIndex, const QString &fileName,
                                            const QByteArray &data, const QByteArray &deviceIdentification,
                                            quint8 cameraNumber)
{
    COXTMessage *message = newMessage(MsgUploadVideoPacket);
    message->appendParameter(uploadId);
    message->appendParameter(packetIndex);
    // The file name stands between the index and the data, and two more values follow the data, so
    // uploadPacketMessage() cannot be used for this code.
    message->appendParameter(fileName);
    message->appendParameter(data);
    message->appendParameter(deviceIdentification);
    message->appendParameter(byteParameter(cameraNumber));
    return message;
}

COXTMessage *createUploadOxt3PacketMessage(uint uploadId, uint packetIndex, const QByteArray &data)
{
    return uploadPacketMessage(MsgUploadOxt3Packet, uploadId, packetIndex, data);
}

COXTMessage *createDeleteDayDataMessage(const QUuid &deviceGuid, const QDate &date)
{
    COXTMessage *message = guidMessage(MsgDeleteDayData, deviceGuid);
    message->appendParameter(date);
    return message;
}

// The brigade is given by its name and not by a GUID, unlike in the directory messages.
COXTMessage *createDeleteBrigadeDataMessage(const QString &brigadeName)
{
    COXTMessage *message = newMessage(MsgDeleteBrigadeData);
    message->appendParameter(brigadeName);
    return message;
}

COXTMessage *createMoveSubdivisionMessage(const QUuid &subdivisionGuid, const QUuid &oldParentGuid,
                                          const QUuid &newParentGuid)
{
    // The old parent comes before the new one. Both are GUIDs, so the compiler would not notice a
    // swap.
    COXTMessage *message = twoGuidMessage(MsgMoveSubdivision, subdivisionGuid, oldParentGuid);
    message->appendParameter(newParentGuid);
    return message;
}

// Has the same layout as code 31 but is sent with Operation 1. The service still checks
// OperationBrowseArchive, which the catalogue row names separately.
COXTMessage *createGetArchiveChannelsForExportMessage(uint requestId, const QUuid &deviceGuid,
                                                      const QStringList &dates)
{
    return requestForDatesMessage(MsgGetArchiveChannelsForExport, requestId, deviceGuid, dates);
}

COXTMessage *createLinkCheckMessage()
{
    return newMessage(MsgIdentifyClient);
}

// Belongs to a code that is allowed before login, so a connection can identify itself without
// having logged in. The address is passed on as text and is not parsed here.
COXTMessage *createClientIdentificationMessage(const QString &userName, const QString &address)
{
    COXTMessage *message = newMessage(MsgClientIdentification);
    message->appendParameter(userName);
    message->appendParameter(address);
    return message;
}

COXTMessage *createArchiveRequestLogMessage(int type, const QString &objectText, const QString &dateText,
                                            const QString &extraText)
{
    COXTMessage *message = newMessage(MsgArchiveRequestLog);
    message->appendParameter(type);
    message->appendParameter(objectText);
    message->appendParameter(dateText);
    message->appendParameter(extraText);
    return message;
}

// Takes the first and last date instead of a list of days, so it does not share
// requestForDatesMessage() with codes 31 and 54.
COXTMessage *createGetArchiveChannelsForSelectEventsMessage(uint requestId, const QUuid &deviceGuid,
                                                            const QDate &begin, const QDate &end)
{
    COXTMessage *message = newMessage(MsgGetArchiveChannelsForSelectEvents);
    message->appendParameter(requestId);
    message->appendParameter(deviceGuid);
    message->appendParameter(begin);
    message->appendParameter(end);
    return message;
}

// Sent with OperationDeleteData, so changing the codes of a day takes the same right as deleting
// archive data with codes 48 and 49.
COXTMessage *createChangeCodesMessage(const QUuid &deviceGuid, const QDate &date, const QByteArray &codesData,
                                      const QStringList &oldCodes, const QStringList &newCodes)
{
    COXTMessage *message = guidMessage(MsgChangeCodes, deviceGuid);
    message->appendParameter(date);
    message->appendParameter(codesData);
    message->appendParameter(oldCodes);
    message->appendParameter(newCodes);
    return message;
}

COXTMessage *createDeleteArchiveLogMessage(int type, const QString &title, const QString &daysText)
{
    COXTMessage *message = newMessage(MsgDeleteArchiveLog);
    message->appendParameter(type);
    message->appendParameter(title);
    message->appendParameter(daysText);
    return message;
}

COXTMessage *createMakeBackupMessage()
{
    return newMessage(MsgMakeBackup);
}

// The message built is MsgClearMemoryUnit, code 65. Its row uses OperationDeleteDevice, so
// clearing a unit takes the same right as deleting a device.
COXTMessage *createRunKernelType14Message(const QUuid &deviceGuid)
{
    return guidMessage(MsgClearMemoryUnit, deviceGuid);
}

// Its row uses OperationLoadData, the right that also governs the file uploads.
COXTMessage *createReloadArchiveMessage(const QUuid &deviceGuid, const QDate &begin, const QDate &end)
{
    COXTMessage *message = guidMessage(MsgReloadArchive, deviceGuid);
    message->appendParameter(begin);
    message->appendParameter(end);
    return message;
}

COXTMessage *createCamerasChangedMessage(const QUuid &deviceGuid, const QList<QUuid> &removedGuids,
                                         const TObjectList &cameras)
{
    COXTMessage *message = guidMessage(MsgCamerasChanged, deviceGuid);
    // Only the removed GUIDs are counted. The cameras come last as objects, and unlike the channel
    // message this one carries no list of positions.
    appendCountedGuids(message, removedGuids);
    appendObjects(message, cameras);
    return message;
}

} // namespace OXTCore
