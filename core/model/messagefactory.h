#pragma once

// Builders of every message the programs send. Each returns a new message
// that the caller owns, with MessageType and Operation as the message
// catalogue gives them and the parameters and objects in the order of the
// code's layout. Objects handed over become the message's; null objects are
// left out.

#include "message.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <type_traits>

namespace OXTCore {

using TObjectList = QList<COXTObject *>;

// A list of objects of a persistent class as the factories take it.
template <class T>
TObjectList toObjectList(const QList<T *> &objects)
{
    static_assert(std::is_base_of<COXTObject, T>::value, "objects of a persistent class");
    TObjectList list;
    list.reserve(objects.size());
    for (T *object : objects)
        list.append(object);
    return list;
}

// 1: log in with the login and the password digest text.
COXTMessage *createLoginMessage(const QString &login, const QString &passwordDigest);
// 4: an empty change message; the caller appends the change records.
COXTMessage *createChangeMessage(qint32 routingBits, int operation);
// 5
COXTMessage *createGetComPortsMessage(const QUuid &requestGuid);
// 7
COXTMessage *createAddDeviceMessage(COXTObject *device);
// 8
COXTMessage *createSetDeviceInterviewMessage(const QUuid &deviceGuid, bool on);
// 9: one parameter per device.
COXTMessage *createDeleteDeviceMessage(const QList<QUuid> &deviceGuids);
// 10
COXTMessage *createSetDeviceTimeMessage(const QUuid &deviceGuid, const QDateTime &dateTime, bool automaticConversion);
// 11
COXTMessage *createChangeChannelSettingsMessage(const QUuid &deviceGuid, const TObjectList &settings);
// 12
COXTMessage *createSetDeviceCodesMessage(const QUuid &deviceGuid, const QString &brigade, const QString &work,
                                         const QString &field, const QString &cluster, const QString &well);
// 13: the GUIDs of the removed channels, the GUIDs of all channels in
// position order and the channels to add or replace.
COXTMessage *createChannelsChangedMessage(const QUuid &deviceGuid, const QList<QUuid> &removedGuids,
                                          const QList<QUuid> &positionGuids, const TObjectList &channels);
// 14
COXTMessage *createRunKernelType2Message(const QUuid &deviceGuid);
// 15 to 20: directory entries of the stuff holder.
COXTMessage *createAddSubdivisionMessage(COXTObject *subdivision, const QUuid &parentGuid);
COXTMessage *createRemoveSubdivisionMessage(const QUuid &subdivisionGuid, const QUuid &parentGuid);
COXTMessage *createAddBrigadeMessage(COXTObject *brigade, const QUuid &subdivisionGuid);
COXTMessage *createRemoveBrigadeMessage(const QUuid &brigadeGuid, const QUuid &subdivisionGuid);
COXTMessage *createAddWorkMessage(COXTObject *work, const QUuid &subdivisionGuid);
COXTMessage *createRemoveWorkMessage(const QUuid &workGuid, const QUuid &subdivisionGuid);
// 21 to 27: geo objects. Holder kind 0 field, 1 cluster; geo kind 0 field,
// 1 cluster, 2 well.
COXTMessage *createAddFieldMessage(COXTObject *field);
COXTMessage *createRemoveFieldMessage(const QUuid &fieldGuid);
COXTMessage *createAddClusterMessage(COXTObject *cluster, const QUuid &fieldGuid);
COXTMessage *createRemoveClusterMessage(const QUuid &clusterGuid, const QUuid &fieldGuid);
COXTMessage *createAddWellMessage(COXTObject *well, const QUuid &holderGuid, quint8 holderKind);
COXTMessage *createRemoveWellMessage(const QUuid &wellGuid, const QUuid &holderGuid, quint8 holderKind);
COXTMessage *createSetGeoObjectCoordinatesMessage(const QUuid &geoObjectGuid, const QList<QPointF> &points,
                                                  quint8 geoKind);
// 28: devices to start watching with their periods (ms), devices no longer
// watched, and watched devices with a new period; each map in key order.
COXTMessage *createWatchTrendsMessage(const QMap<QUuid, uint> &added, const QList<QUuid> &removed,
                                      const QMap<QUuid, uint> &changed);
// 29, 31
COXTMessage *createGetArchiveCodesMessage(uint requestId, const QDate &begin, const QDate &end);
COXTMessage *createGetArchiveChannelsMessage(uint requestId, const QUuid &deviceGuid, const QStringList &dates);
// 33: code kind 2 field, 3 cluster, 4 well.
COXTMessage *createSetCodesIndicatingAbsenceMessage(quint8 codeKind, const QStringList &codes);
// 36 to 38
COXTMessage *createAddUserMessage(COXTObject *account);
COXTMessage *createRemoveUserMessage(const QUuid &accountGuid);
// Pairs (operation, allowed) in ascending operation order.
COXTMessage *createChangeUserMessage(const QUuid &accountGuid, const QMap<int, bool> &access);
// 40
COXTMessage *createGetMediaFileMessage(uint requestId, const QUuid &deviceGuid, const QString &fileName,
                                       quint8 cameraNumber);
// 43 to 47 and 50: file uploads.
COXTMessage *createUploadBeginMessage(uint uploadId, uint packetCount, const QUuid &deviceGuid,
                                      const QString &fileName);
COXTMessage *createUploadArcPacketMessage(uint uploadId, uint packetIndex, const QByteArray &data);
COXTMessage *createUploadCancelMessage(uint uploadId);
COXTMessage *createUploadJsonPacketMessage(uint uploadId, uint packetIndex, const QByteArray &data);
COXTMessage *createUploadVideoPacketMessage(uint uploadId, uint packetIndex, const QString &fileName,
                                            const QByteArray &data, const QByteArray &deviceIdentification,
                                            quint8 cameraNumber);
COXTMessage *createUploadOxt3PacketMessage(uint uploadId, uint packetIndex, const QByteArray &data);
// 48, 49
COXTMessage *createDeleteDayDataMessage(const QUuid &deviceGuid, const QDate &date);
COXTMessage *createDeleteBrigadeDataMessage(const QString &brigadeName);
// 53
COXTMessage *createMoveSubdivisionMessage(const QUuid &subdivisionGuid, const QUuid &oldParentGuid,
                                          const QUuid &newParentGuid);
// 54
COXTMessage *createGetArchiveChannelsForExportMessage(uint requestId, const QUuid &deviceGuid,
                                                      const QStringList &dates);
// 56, from a manager on an idle link: whether the service still answers
// (with a 57).
COXTMessage *createLinkCheckMessage();
// 57: the user name and the IPv4 address text.
COXTMessage *createClientIdentificationMessage(const QString &userName, const QString &address);
// 58
COXTMessage *createArchiveRequestLogMessage(int type, const QString &objectText, const QString &dateText,
                                            const QString &extraText);
// 59
COXTMessage *createGetArchiveChannelsForSelectEventsMessage(uint requestId, const QUuid &deviceGuid,
                                                            const QDate &begin, const QDate &end);
// 61
COXTMessage *createChangeCodesMessage(const QUuid &deviceGuid, const QDate &date, const QByteArray &codesData,
                                      const QStringList &oldCodes, const QStringList &newCodes);
// 62
COXTMessage *createDeleteArchiveLogMessage(int type, const QString &title, const QString &daysText);
// 63
COXTMessage *createMakeBackupMessage();
// 65
COXTMessage *createRunKernelType14Message(const QUuid &deviceGuid);
// 66
COXTMessage *createReloadArchiveMessage(const QUuid &deviceGuid, const QDate &begin, const QDate &end);
// 67: the GUIDs of the removed cameras and the cameras to add.
COXTMessage *createCamerasChangedMessage(const QUuid &deviceGuid, const QList<QUuid> &removedGuids,
                                         const TObjectList &cameras);

// The same for lists of a persistent subclass.
template <class T, class = std::enable_if_t<!std::is_same<T, COXTObject>::value>>
COXTMessage *createChangeChannelSettingsMessage(const QUuid &deviceGuid, const QList<T *> &settings)
{
    return createChangeChannelSettingsMessage(deviceGuid, toObjectList(settings));
}

template <class T, class = std::enable_if_t<!std::is_same<T, COXTObject>::value>>
COXTMessage *createChannelsChangedMessage(const QUuid &deviceGuid, const QList<QUuid> &removedGuids,
                                          const QList<QUuid> &positionGuids, const QList<T *> &channels)
{
    return createChannelsChangedMessage(deviceGuid, removedGuids, positionGuids, toObjectList(channels));
}

template <class T, class = std::enable_if_t<!std::is_same<T, COXTObject>::value>>
COXTMessage *createCamerasChangedMessage(const QUuid &deviceGuid, const QList<QUuid> &removedGuids,
                                         const QList<T *> &cameras)
{
    return createCamerasChangedMessage(deviceGuid, removedGuids, toObjectList(cameras));
}

} // namespace OXTCore
