#pragma once

#include "object.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

namespace OXTCore {

class COXTChangeInfo;
class COXTMessage;

// One camera of a video surveillance unit.
class COXTBaseCameraInfo : public COXTObject
{
    OXT_OBJECT(COXTBaseCameraInfo, 102, 1)

public:
    enum EPropertyId { ChannelId = 24, NameId = 28, ThreadLinkListId = 32, IsAvailableId = 36 };

    ~COXTBaseCameraInfo() override;

    int channel() const { return m_channel; }
    void setChannel(int channel) { m_channel = channel; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QList<QString> threadLinkList() const { return m_threadLinkList; }
    void setThreadLinkList(const QList<QString> &links) { m_threadLinkList = links; }
    bool isAvailable() const { return m_isAvailable; }
    void setAvailable(bool available) { m_isAvailable = available; }

    // Same channel, name and links; availability and GUIDs do not count.
    bool isEqual(const COXTBaseCameraInfo *other) const;
    QString displayName() const;
    // A copy with the same GUID and values (for a message to the clients).
    COXTBaseCameraInfo *clone() const;

private:
    int m_channel = 0;
    QString m_name;
    QList<QString> m_threadLinkList;
    bool m_isAvailable = false;
};

// The cameras of one video surveillance unit.
class COXTBaseCameraHolder : public COXTObject
{
    OXT_OBJECT(COXTBaseCameraHolder, 101, 1)

public:
    ~COXTBaseCameraHolder() override;

    QMap<QUuid, COXTBaseCameraInfo *> cameraList() const { return m_cameraList; }
    COXTBaseCameraInfo *camera(const QUuid &guid) const { return m_cameraList.value(guid, nullptr); }

    // Takes the camera over; a null one is ignored. A camera held under the
    // same GUID is deleted (the holder is its only owner).
    void addCamera(COXTBaseCameraInfo *camera);
    // Deletes the camera; false when it is not held.
    bool removeCamera(const QUuid &guid);
    COXTBaseCameraInfo *findEqualCamera(const COXTBaseCameraInfo *camera) const;
    // Channel -> camera GUID; of cameras sharing a channel the later in GUID order wins.
    QMap<int, QUuid> camerasByChannel() const;
    // Deletes every camera not listed; gives the removed GUIDs in GUID order.
    QList<QUuid> removeCamerasExcept(const QList<QUuid> &keep);

private:
    QMap<QUuid, COXTBaseCameraInfo *> m_cameraList;
};

// What reconciling a holder with a fresh camera list from the unit changed.
struct SCameraReconciliation
{
    // Availability changes of kept cameras (owned by the caller).
    QList<COXTChangeInfo *> changes;
    QList<QUuid> removed;
    // The cameras added to the holder (owned by the holder).
    QList<COXTBaseCameraInfo *> added;

    // Whether the clients need the cameras-changed message.
    bool camerasChanged() const { return !removed.isEmpty() || !added.isEmpty(); }
    // Copies of the added cameras for that message (owned by the caller).
    QList<COXTBaseCameraInfo *> addedCopies() const;
    // The cameras-changed message (code 67) for the clients, or null when
    // nothing was removed or added. The caller owns it.
    COXTMessage *createCamerasChangedMessage(const QUuid &deviceGuid) const;
};

// Reconciles the holder with the unit's cameras, taking the fresh objects
// over: an equal held camera is kept (its availability updated, with a change
// record naming the device), any other fresh camera is added, and held
// cameras that the unit no longer lists are removed.
SCameraReconciliation reconcileCameras(COXTBaseCameraHolder *holder, const QList<COXTBaseCameraInfo *> &fresh,
                                       const QUuid &deviceGuid);

} // namespace OXTCore
