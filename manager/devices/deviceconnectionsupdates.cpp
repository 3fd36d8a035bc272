// The devices tab's slots for the servers' broadcasts: each hands its change
// to the cells updater.

#include "devices/deviceconnectionswidget.h"

#include "devices/connectedmirror.h"
#include "devices/devicecellsupdater.h"

namespace OXTGui {

using namespace OXTCore;

void CDeviceConnectionsWidget::invalidateProxy()
{
    m_updater->invalidateProxy();
}

// The last argument is dropped; the updater gets only the additional info. The refresh timer also
// calls this, with null guids and zeros, so the connection guid is not always that of a real
// connection.
void CDeviceConnectionsWidget::slotConnectionChangedOXTObject(const QUuid &connectionGuid,
                                                              const QUuid &oxtObjectGuid, uint baseClassId,
                                                              uint offset, const QVariant &additionalInfo,
                                                              const QVariant &)
{
    m_updater->queueChange(connectionGuid, oxtObjectGuid, baseClassId, offset, additionalInfo);
}

// ------------------------------------------------------------ slots that call an updater

void CDeviceConnectionsWidget::slotConnectionAddedField(const QUuid &connectionGuid, const QUuid &)
{
    // Shared body for field, cluster, well and absence code changes. The updater receives the
    // connection and its system but no object guid, so the refresh is not narrowed to the object
    // that changed. An invalid mirror leaves the cells alone.
    const CConnectedMirror mirror(connectionGuid);
    if (mirror.isValid())
        m_updater->updateGeoCells(connectionGuid, mirror.system());
}

// Removal can share the path of adding because the updater is handed the connection's system as it
// stands now; the removed field's name is not needed.
void CDeviceConnectionsWidget::slotConnectionRemovedField(const QUuid &connectionGuid, const QUuid &fieldGuid,
                                                          const QString &)
{
    slotConnectionAddedField(connectionGuid, fieldGuid);
}

// The cluster guid fills the field's place in the call, which is harmless since that parameter is
// unnamed and unread there.
void CDeviceConnectionsWidget::slotConnectionAddedCluster(const QUuid &connectionGuid, const QUuid &clusterGuid,
                                                          const QUuid &)
{
    slotConnectionAddedField(connectionGuid, clusterGuid);
}

// Neither the cluster's name nor the last guid plays a part in the refresh.
void CDeviceConnectionsWidget::slotConnectionRemovedCluster(const QUuid &connectionGuid, const QUuid &clusterGuid,
                                                            const QString &, const QUuid &)
{
    slotConnectionAddedField(connectionGuid, clusterGuid);
}

// Wells refresh the same geo cells as fields and clusters, so a change to updateGeoCells affects
// all three.
void CDeviceConnectionsWidget::slotConnectionAddedWell(const QUuid &connectionGuid, const QUuid &wellGuid,
                                                       const QUuid &)
{
    slotConnectionAddedField(connectionGuid, wellGuid);
}

void CDeviceConnectionsWidget::slotConnectionRemovedWell(const QUuid &connectionGuid, const QUuid &wellGuid,
                                                         const QString &, const QUuid &, const QUuid &)
{
    slotConnectionAddedField(connectionGuid, wellGuid);
}

// There is no geo object to name here, so a null guid is passed; the called slot ignores it. The
// code type and the codes themselves are not forwarded either.
void CDeviceConnectionsWidget::slotConnectionSettedCodesIndicatingAbsenceOfGeoObject(const QUuid &connectionGuid,
                                                                                     EKVT80CodeType,
                                                                                     const QStringList &)
{
    slotConnectionAddedField(connectionGuid, QUuid());
}

// Shared body for brigades and works, both added and removed. Only the subdivision guid narrows
// the update; the guid of the brigade is ignored.
void CDeviceConnectionsWidget::slotConnectionAddedBrigade(const QUuid &connectionGuid, const QUuid &,
                                                          const QUuid &subdivisionGuid)
{
    const CConnectedMirror mirror(connectionGuid);
    if (mirror.isValid())
        m_updater->updateBrigadeWorkCells(connectionGuid, mirror.system(), subdivisionGuid);
}

// The brigade's name is dropped, and the subdivision guid must stay the third argument, as it is
// the one the called slot reads.
void CDeviceConnectionsWidget::slotConnectionRemovedBrigade(const QUuid &connectionGuid, const QUuid &brigadeGuid,
                                                            const QUuid &subdivisionGuid, const QString &)
{
    slotConnectionAddedBrigade(connectionGuid, brigadeGuid, subdivisionGuid);
}

// The work guid travels in the unread brigade position. Adding work W to subdivision S thus ends
// in updateBrigadeWorkCells for S, with W left out.
void CDeviceConnectionsWidget::slotConnectionAddedWork(const QUuid &connectionGuid, const QUuid &workGuid,
                                                       const QUuid &subdivisionGuid)
{
    slotConnectionAddedBrigade(connectionGuid, workGuid, subdivisionGuid);
}

// Same route as adding a work, again with the subdivision guid deciding what is updated.
void CDeviceConnectionsWidget::slotConnectionRemovedWork(const QUuid &connectionGuid, const QUuid &workGuid,
                                                         const QUuid &subdivisionGuid, const QString &)
{
    slotConnectionAddedBrigade(connectionGuid, workGuid, subdivisionGuid);
}

// Unlike the geo and brigade slots, this one passes the device guid on, so the update is aimed at
// a single device.
void CDeviceConnectionsWidget::slotConnectionChangedInterviewState(const QUuid &connectionGuid,
                                                                   const QUuid &deviceGuid)
{
    const CConnectedMirror mirror(connectionGuid);
    if (mirror.isValid())
        m_updater->updateInterviewCells(connectionGuid, mirror.system(), deviceGuid);
}

// Also aimed at one device. As in the other slots, the mirror is a local that lives until the
// updater returns, since the system pointer comes from it.
void CDeviceConnectionsWidget::slotConnectionChangedCameraHolder(const QUuid &connectionGuid,
                                                                 const QUuid &deviceGuid)
{
    const CConnectedMirror mirror(connectionGuid);
    if (mirror.isValid())
        m_updater->updateVideoUnitRow(connectionGuid, mirror.system(), deviceGuid);
}

} // namespace OXTGui
