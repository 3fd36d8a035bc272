#pragma once

#include <QObject>
#include <QUuid>
#include <QVariant>

class QComboBox;
class QDockWidget;
class QSortFilterProxyModel;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace OXTCore {
class COXTKVT80DeviceCandidate;
} // namespace OXTCore

namespace OXTGui {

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

    QStandardItemModel *model() const { return m_model; }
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
    void addCandidate(const QUuid &connectionGuid, const QUuid &interactionGuid);
    void removeCandidate(const QUuid &connectionGuid, const QUuid &interactionGuid);
    void changeObject(const QUuid &connectionGuid, uint baseClassId, uint offset, const QVariant &additionalInfo);
    // The cell of the first selected instrument, or null.
    const QStandardItem *selectedItem(int column) const;

private:
    int titleWidth() const;
    void fitCombo();
    void addCandidateRow(const OXTCore::COXTKVT80DeviceCandidate *candidate);
    int instrumentRow(const QUuid &interactionGuid) const;

    COXTManagerMainForm *m_window = nullptr;
    QComboBox *m_combo = nullptr;
    QTreeView *m_tree = nullptr;
    QDockWidget *m_dock = nullptr;
    QStandardItemModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
};

} // namespace OXTGui
