#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QScopedPointer>
#include <QUuid>
#include <QVariant>
#include <QVector>

class QStandardItem;
class QTimer;

namespace OXTCore {
class COXTDevice;
class COXTSystem;
} // namespace OXTCore

namespace OXTGui {

class CDeviceConnectionsWidget;
class COXTFrontSystem;
struct SDeviceCell;

// The devices tab's live cells: the servers' property changes wait in a
// batch applied at the refresh timer's tick or once the batch is full, each
// under its connection's read lock, and go by the changed property's class
// and id to the updater of the cells that show it.
//
// Cells change quietly: a change notice of each made the tree view lay out
// the row's rich texts and find the row among all of them. What changed is
// noted instead; when the changes of a call are in, the columns are fitted
// to the changed cells, and once in the turn of the event loop the proxy
// sorts and filters again when a sort key changed, or the view lays its
// rows out again when only shown texts did. A burst of full batches is
// applied a slice of the turn at a time, the rest in the turns after.
class CDeviceCellsUpdater
{
public:
    explicit CDeviceCellsUpdater(CDeviceConnectionsWidget *widget);
    ~CDeviceCellsUpdater();

    // Queues one change; a null connection (the timer's tick) or a full
    // batch applies what waits.
    void queueChange(const QUuid &connectionGuid, const QUuid &oxtObjectGuid, uint baseClassId, uint offset,
                     const QVariant &additionalInfo);
    int pendingChanges() const { return m_batchConnections.size(); }
    // Sorting and filtering follow the data: at once, or once in the turn
    // when cells are being changed.
    void invalidateProxy();

    // Cells change quietly while one is open; when the outermost closes, the
    // columns are fitted to what changed and the rows follow it.
    class CChanging
    {
    public:
        explicit CChanging(CDeviceCellsUpdater *updater);
        ~CChanging();
        CChanging(const CChanging &) = delete;
        CChanging &operator=(const CChanging &) = delete;

    private:
        CDeviceCellsUpdater *m_updater;
        bool m_wasBlocked;
    };
    // A cell of a device's row now shows the cell; its text was written
    // when, say, the sort key of its row may have changed.
    void noteChange(const QUuid &connectionGuid, const QUuid &deviceGuid, int column, bool sortKeyChanged);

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
    // When a cell is written: always, or only when its (trimmed) text differs.
    enum class EWhen { Always, TextDiffers, TrimmedTextDiffers };
    // Writes the cell of that column of the device's row; whether it did.
    // keepSortKey leaves the cell's sort key as it is.
    bool setCell(const QUuid &connectionGuid, const QUuid &deviceGuid, int column, const SDeviceCell &cell,
                 EWhen when = EWhen::Always, bool keepSortKey = false);
    void applyDue();
    void applyChunk(int count);
    bool turnHasRoom();
    void changesDone();
    void followChangesOnce();
    void relayoutRows();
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
                                const OXTCore::COXTDevice *device);

    struct SChangedCell
    {
        QUuid connectionGuid;
        QUuid deviceGuid;
        int column = 0;
    };

    CDeviceConnectionsWidget *m_widget = nullptr;
    QList<QUuid> m_batchConnections;
    QList<QUuid> m_batchObjects;
    QList<uint> m_batchClassIds;
    QList<uint> m_batchOffsets;
    QList<QVariant> m_batchInfos;
    // The first changes of the batch that are due: a full batch or a tick
    // came, and the turn had no room left for them.
    int m_due = 0;
    bool m_applying = false;
    // Open CChanging scopes, and what they changed.
    int m_changing = 0;
    QVector<SChangedCell> m_changedCells;
    bool m_invalidateNeeded = false;
    bool m_relayoutNeeded = false;
    // The time this turn has spent applying changes; -1 in a new turn.
    qint64 m_turnSpentNs = -1;
    QScopedPointer<QTimer> m_turnEnd;
    // The rows follow the changes once in a turn, after it.
    QScopedPointer<QTimer> m_follow;
    // The changes due that the last turn had no room for.
    QScopedPointer<QTimer> m_continue;
    // The rows changed in this turn, and since when the view's layout of
    // its rows may be out of date.
    QVector<QPair<QUuid, QUuid>> m_turnRows;
    QElapsedTimer m_rowsLaidOut;
    QScopedPointer<QTimer> m_relayout;
};

} // namespace OXTGui
