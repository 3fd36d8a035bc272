/*
 * Brings a holder's cameras into line with a list freshly read from the unit. For each fresh
 * camera reconcileCameras looks for an equal held one, notes the GUIDs that stay and, once the
 * whole list is through, has the holder delete the rest. The result gathers change records,
 * removed GUIDs and pointers to the added cameras, and the clients' message is built from it with
 * clones. Those pointers still belong to the holder, so the message has to be created before the
 * holder deletes any of these cameras.
 */
#include "camera.h"

#include "changeinfo.h"
#include "messagefactory.h"
#include "properties.h"

#include <QObject>

namespace OXTCore {

// ------------------------------------------------------------------- camera

COXTBaseCameraInfo::~COXTBaseCameraInfo() = default;

bool COXTBaseCameraInfo::isEqual(const COXTBaseCameraInfo *other) const
{
    // The links are compared as a list, so the same links in another order make a different
    // camera. A renamed camera is also unequal: reconciling adds it under the fresh GUID and
    // removes the old one.
    return other && other->m_channel == m_channel && other->m_name == m_name
           && other->m_threadLinkList == m_threadLinkList;
}

QString COXTBaseCameraInfo::displayName() const
{
    QString text = QObject::tr("Channel", "CameraWidget") + QLatin1Char(' ') + QString::number(m_channel);
    // Channel 3 named "Gate" reads "Channel 3 (Gate)" when untranslated; without a name the
    // brackets are left out.
    if (!m_name.isEmpty())
        text += QStringLiteral(" (") + m_name + QLatin1Char(')');
    return text;
}

COXTBaseCameraInfo *COXTBaseCameraInfo::clone() const
{
    auto *copy = new COXTBaseCameraInfo;
    copy->setObjectGuid(objectGuid());
    copy->m_channel = m_channel;
    copy->m_name = m_name;
    copy->m_threadLinkList = m_threadLinkList;
    // Copied although isEqual ignores it, so that the copy carries the current availability.
    copy->m_isAvailable = m_isAvailable;
    return copy;
}

// ------------------------------------------------------------------- holder

COXTBaseCameraHolder::~COXTBaseCameraHolder()
{
    // Called here because the map is a member of this class and is already gone when the base
    // destructor runs.
    deleteOwnedProperties(ClassID);
}

void COXTBaseCameraHolder::addCamera(COXTBaseCameraInfo *camera)
{
    if (!camera)
        return;
    // Looked up before the insert, which would overwrite the old pointer and leak its camera.
    COXTBaseCameraInfo *held = m_cameraList.value(camera->objectGuid(), nullptr);
    // Adding the very object already held must not delete it.
    if (held != camera)
        delete held;
    m_cameraList.insert(camera->objectGuid(), camera);
}

bool COXTBaseCameraHolder::removeCamera(const QUuid &guid)
{
    if (!m_cameraList.contains(guid))
        return false;
    delete m_cameraList.take(guid);
    return true;
}

COXTBaseCameraInfo *COXTBaseCameraHolder::findEqualCamera(const COXTBaseCameraInfo *camera) const
{
    // Goes through the map in GUID order, so the first of several equal cameras is returned. A
    // null argument equals none.
    for (COXTBaseCameraInfo *held : m_cameraList) {
        if (held && held->isEqual(camera))
            return held;
    }
    return nullptr;
}

QMap<int, QUuid> COXTBaseCameraHolder::camerasByChannel() const
{
    QMap<int, QUuid> result;
    for (auto it = m_cameraList.constBegin(); it != m_cameraList.constEnd(); ++it) {
        if (it.value())
            result.insert(it.value()->channel(), it.key());
    }
    return result;
}

QList<QUuid> COXTBaseCameraHolder::removeCamerasExcept(const QList<QUuid> &keep)
{
    // The GUIDs are collected first, as taking entries out during the walk would invalidate the
    // iterator. An empty keep list empties the holder.
    QList<QUuid> removed;
    for (auto it = m_cameraList.constBegin(); it != m_cameraList.constEnd(); ++it) {
        if (!keep.contains(it.key()))
            removed.append(it.key());
    }
    for (const QUuid &guid : removed)
        delete m_cameraList.take(guid);
    return removed;
}

// ----------------------------------------------------------- reconciliation

QList<COXTBaseCameraInfo *> SCameraReconciliation::addedCopies() const
{
    QList<COXTBaseCameraInfo *> copies;
    for (const COXTBaseCameraInfo *camera : added)
        copies.append(camera->clone());
    return copies;
}

COXTMessage *SCameraReconciliation::createCamerasChangedMessage(const QUuid &deviceGuid) const
{
    // A change of availability alone gives no message here; it is reported through the change
    // records.
    if (!camerasChanged())
        return nullptr;
    return OXTCore::createCamerasChangedMessage(deviceGuid, removed, addedCopies());
}

namespace {

// Reads the value from the camera, so the new availability has to be set before the call.
COXTChangeInfo *availabilityChange(const COXTBaseCameraInfo *camera, const QUuid &deviceGuid)
{
    return new COXTChangeInfo(camera->objectGuid(), COXTBaseCameraInfo::ClassID, COXTBaseCameraInfo::IsAvailableId,
                              QVariant(camera->isAvailable()), QVariant::fromValue(deviceGuid));
}

// Keeps the held equal camera, or adds the fresh one; the fresh object is
// either taken into the holder or deleted.
void reconcileOne(COXTBaseCameraHolder *holder, COXTBaseCameraInfo *fresh, const QUuid &deviceGuid,
                  QList<QUuid> &kept, SCameraReconciliation &result)
{
    // Cameras added earlier in the same pass are found too: of two equal entries in the fresh list
    // the first is added and the second deleted.
    COXTBaseCameraInfo *held = holder->findEqualCamera(fresh);
    if (!held) {
        holder->addCamera(fresh);
        kept.append(fresh->objectGuid());
        result.added.append(fresh);
        return;
    }
    kept.append(held->objectGuid());
    if (held->isAvailable() != fresh->isAvailable()) {
        held->setAvailable(fresh->isAvailable());
        result.changes.append(availabilityChange(held, deviceGuid));
    }
    // The held object stays with its GUID, so references by GUID keep working; the fresh GUID is
    // dropped.
    delete fresh;
}

} // namespace

SCameraReconciliation reconcileCameras(COXTBaseCameraHolder *holder, const QList<COXTBaseCameraInfo *> &fresh,
                                       const QUuid &deviceGuid)
{
    SCameraReconciliation result;
    if (!holder) {
        // The fresh objects were handed over in any case, so they are freed even without a holder.
        qDeleteAll(fresh);
        return result;
    }
    QList<QUuid> kept;
    for (COXTBaseCameraInfo *camera : fresh) {
        if (camera)
            reconcileOne(holder, camera, deviceGuid, kept, result);
    }
    // Has to follow the loop: before its end, kept lacks cameras that are still to be matched.
    // Added cameras are in kept as well and so survive.
    result.removed = holder->removeCamerasExcept(kept);
    return result;
}

// ------------------------------------------------------------- registration

void COXTBaseCameraInfo::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTBaseCameraInfo>("COXTBaseCameraInfo");
    addProperty(info, "Channel", ChannelId, &COXTBaseCameraInfo::m_channel, EChange::Yes);
    addProperty(info, "Name", NameId, &COXTBaseCameraInfo::m_name, EChange::Yes);
    addProperty(info, "ThreadLinkList", ThreadLinkListId, &COXTBaseCameraInfo::m_threadLinkList, EChange::No);
    // Change records from availabilityChange carry this same id, 36, as their offset.
    addProperty(info, "IsAvailable", IsAvailableId, &COXTBaseCameraInfo::m_isAvailable, EChange::Yes);
    registerClassInfo(info);
}

void COXTBaseCameraHolder::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTBaseCameraHolder>("COXTBaseCameraHolder");
    addProperty(info, "CameraList", 24, &COXTBaseCameraHolder::m_cameraList, EChange::No);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTBaseCameraInfo)
OXT_REGISTER_CLASS(COXTBaseCameraHolder)

} // namespace OXTCore
