#pragma once

#include <climits>

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <QVariant>
#include <QVector>

class QComboBox;
class QDockWidget;
class QSortFilterProxyModel;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QTreeView;

namespace OXTCore {
class COXTDeviceHolder;
class COXTKVT80DeviceCandidate;
} // namespace OXTCore

namespace OXTGui {

class CAppendableRowsModel;
class COXTManagerMainForm;

// The instrument dock of the main window: the KVT-80 instruments connected
// to the service chosen in its combo box, marked used or not. The window's
// slots hand their work here.
class CMainFormInstrumentDock : public QObject
{
    Q_OBJECT

public:
    enum EInstrumentColumn { ColumnUsing, ColumnModel, ColumnSerialNumber, ColumnNetworkAddress };

    CMainFormInstrumentDock(COXTManagerMainForm *window, QComboBox *combo, QTreeView *tree, QDockWidget *dock);
    ~CMainFormInstrumentDock() override;

    QStandardItemModel *model() const;
    QComboBox *combo() const { return m_combo; }
    QTreeView *tree() const { return m_tree; }

    // The columns grow to their texts (all of them fit them until the
    // operator sized them: headerRestored false) and the dock to its columns,
    // its server choice and its title, up to half the window; a dock whose
    // width came back from the last run only grows.
    void fitColumns(bool windowStateRestored, bool headerRestored = false);
    QUuid currentConnectionGuid() const;
    // Refills the combo box with the connected services the account may
    // browse the instruments of.
    void refillCombo();

    void showConnection(int index);
    // The rows of the instruments that come in one turn join the table
    // together at its end; while more keep coming, a fifth of a second apart.
    void addCandidate(const QUuid &connectionGuid, const QUuid &interactionGuid);
    // The rows of the instruments that go in one turn leave it at its end,
    // each run of neighbouring rows at once.
    void removeCandidate(const QUuid &connectionGuid, const QUuid &interactionGuid);
    void changeObject(const QUuid &connectionGuid, uint baseClassId, uint offset, const QVariant &additionalInfo);
    // The cell of the first selected instrument, or null.
    const QStandardItem *selectedItem(int column) const;

private:
    int titleWidth() const;
    void fitCombo();
    // Rows made wait for the end of the turn, out of the table.
    void addCandidateRow(const OXTCore::COXTKVT80DeviceCandidate *candidate);
    void scheduleJoin();
    // The rows of the instruments that came, within budgetMs when it is not
    // negative.
    void makeCandidateRows(qint64 budgetMs);
    // At most that many, in the order they came.
    void joinAddedRows(int most = INT_MAX);
    // The rows added this turn join the table and those gone leave it.
    void applyTurn();
    void forgetRows();
    // The widths the row's cells need, as the style lays their texts out.
    void noteCellWidths(const QList<QStandardItem *> &row);
    // The candidate that came on that conversation, found by its key.
    const OXTCore::COXTKVT80DeviceCandidate *candidateOfInteraction(const OXTCore::COXTDeviceHolder *holder,
                                                                  const QUuid &interactionGuid) const;
    // The Using cell of the conversation's row, in the table or still
    // joining it; null when it has none.
    QStandardItem *usingItem(const QUuid &interactionGuid) const;

    COXTManagerMainForm *m_window = nullptr;
    QComboBox *m_combo = nullptr;
    QTreeView *m_tree = nullptr;
    QDockWidget *m_dock = nullptr;
    CAppendableRowsModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    // By conversation: the Using cell of each row.
    QHash<QUuid, QStandardItem *> m_usingItems;
    // The rows made this turn, in the order their instruments came.
    QVector<QList<QStandardItem *>> m_addedRows;
    // The conversations of the instruments that came, whose rows are still
    // to be made, in the order they came.
    QVector<QUuid> m_candidateOrder;
    QSet<QUuid> m_candidatesToMake;
    // The Using cells of the rows that go at the end of this turn.
    QVector<QStandardItem *> m_leavingRows;
    QTimer *m_turnTimer = nullptr;
    // When added rows last joined the table.
    QElapsedTimer m_lastJoin;
    // The map keys of the shown connection's candidates that are not their
    // conversations (a login answer may key them otherwise), by conversation.
    QHash<QUuid, QUuid> m_otherKeys;
    // The widest cell of each column among the rows: the columns are fitted
    // to it, not to every row the view measures again at each insertion.
    QVector<int> m_cellWidths;
    QHash<QString, int> m_textWidths;
};

} // namespace OXTGui
