#pragma once

#include <QList>
#include <QUuid>
#include <QVariant>

namespace OXTCore {
class COXTDevice;
class COXTSystem;
} // namespace OXTCore

namespace OXTGui {

class CDeviceConnectionsWidget;
class COXTFrontSystem;

// The devices tab's live cells: the servers' property changes wait in a
// batch applied at the refresh timer's tick or once the batch is full, each
// under its connection's read lock, and go by the changed property's class
// and id to the updater of the cells that show it. The proxy is
// invalidated once per flush.
class CDeviceCellsUpdater
{
public:
    explicit CDeviceCellsUpdater(CDeviceConnectionsWidget *widget);

    // Queues one change; a null connection (the timer's tick) or a full
    // batch applies what waits.
    void queueChange(const QUuid &connectionGuid, const QUuid &oxtObjectGuid, uint baseClassId, uint offset,
                     const QVariant &additionalInfo);
    int pendingChanges() const { return m_batchConnections.size(); }
    // Sorting and filtering follow the data: at once, or once at the end
    // of a flush.
    void invalidateProxy();

    // The caller holds the connection's read lock.
    void updateInterviewCells(const QUuid &connectionGuid, const OXTCore::COXTSystem *system,
                              const QUuid &deviceGuid);
    void updateArchiveCell(const QUuid &connectionGuid, const OXTCore::COXTSystem *system, const QUuid &deviceGuid);
    void updateDeviceCell(const QUuid &connectionGuid, const OXTCore::COXTSystem *system,
                          const COXTFrontSystem *frontSystem, const QUuid &deviceGuid);
    void updateGeoCells(const QUuid &connectionGuid, const OXTCore::COXTSystem *system);
    void updateBrigadeWorkCells(const QUuid &connectionGuid, const OXTCore::COXTSystem *system,
                                const QUuid &subdivisionGuid);
    void updateVideoUnitRow(const QUuid &connectionGuid, const OXTCore::COXTSystem *system,
                            const QUuid &deviceGuid);

private:
    void applyBatchedChanges();
    void applyChange(const QUuid &connectionGuid, const QUuid &objectGuid, uint baseClassId, uint offset,
                     const QVariant &additionalInfo);
    void dispatchChange(const QUuid &connectionGuid, const OXTCore::COXTSystem *system,
                        const COXTFrontSystem *frontSystem, const QUuid &objectGuid, uint baseClassId, uint offset,
                        const QVariant &additionalInfo);
    void applyDeviceChange(const QUuid &connectionGuid, const OXTCore::COXTSystem *system, const QUuid &deviceGuid,
                           uint offset);
    void applyDeviceStateChange(const QUuid &connectionGuid, const OXTCore::COXTSystem *system,
                                const COXTFrontSystem *frontSystem, uint offset, const QUuid &deviceGuid);
    void updateBrigadeAndWorkOfDevice(const QUuid &connectionGuid, const OXTCore::COXTSystem *system,
                                      const OXTCore::COXTDevice *device);
    void updateGeoCellsOfDevice(const QUuid &connectionGuid, const OXTCore::COXTSystem *system,
                                const OXTCore::COXTDevice *device, bool &changed);

    CDeviceConnectionsWidget *m_widget = nullptr;
    QList<QUuid> m_batchConnections;
    QList<QUuid> m_batchObjects;
    QList<uint> m_batchClassIds;
    QList<uint> m_batchOffsets;
    QList<QVariant> m_batchInfos;
    bool m_flushing = false;
    bool m_invalidatePending = false;
};

} // namespace OXTGui
