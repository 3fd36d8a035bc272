// The instrument dock (the KVT-80 instruments connected to the chosen
// service, marked used or not), the selectors that follow the connected
// services (the dock's service combo box and the devices tab's subdivision
// filter), and adding a device for an instrument of the dock.

#include "mainform.h"
#include "instrumentdock.h"
#include "mainformtabs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include "clientconnection.h"
#include "connectionholder.h"
#include "devconfig/formaddchangedevice.h"
#include "devices/deviceactionsfunctions.h"
#include "devices/deviceconnectionswidget.h"
#include "devices/newdevice.h"
#include "mainformui.h"
#include "mirrorlocker.h"
#include "model/accountoperations.h"
#include "model/devicecandidate.h"
#include "model/interactionaccountregistry.h"
#include "model/kvt80serialnumber.h"
#include "model/presentobjects.h"
#include "model/stuff.h"
#include "model/system.h"
#include "trends/trendstabwidget.h"
#include "widgets/subdivisionitems.h"
#include "widgets/treecombobox.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;
using OXTCore::COXTKVT80DeviceCandidate;

namespace {

// Passes connection events and menu commands on to the instrument dock, and keeps two selectors in
// step with the services. When a system comes up, goes or is renamed, the service combo box is
// refilled with its index slot disconnected, the earlier choice is found again by guid, and the
// trends tab, if shown, loads or saves its settings. Ticks in the subdivision filter run the other
// way: they change the devices widget's filter set at once and rebuild its rows a moment later,
// one time for a whole branch.
constexpr int kFilterRebuildDelayMs = 10;

} // namespace

// ------------------------------------------------------------ instrument dock

void COXTManagerMainForm::slotComboBoxServerConnectionsIndexChanged(int index)
{
    m_instrumentDock->showConnection(index);
}

void COXTManagerMainForm::slotConnectionAddedKvt80DeviceCandidate(const QUuid &connectionGuid,
                                                                  const QUuid &interactionGuid)
{
    m_instrumentDock->addCandidate(connectionGuid, interactionGuid);
}

void COXTManagerMainForm::slotConnectionRemovedKvt80DeviceCandidate(const QUuid &connectionGuid,
                                                                    const QUuid &interactionGuid)
{
    m_instrumentDock->removeCandidate(connectionGuid, interactionGuid);
}

void COXTManagerMainForm::slotConnectionChangedOXTObject(const QUuid &connectionGuid, const QUuid &objectGuid,
                                                         uint baseClassId, uint offset,
                                                         const QVariant &additionalInfo, const QVariant &oldValue)
{
    Q_UNUSED(objectGuid)
    Q_UNUSED(oldValue)
    m_instrumentDock->changeObject(connectionGuid, baseClassId, offset, additionalInfo);
}

void COXTManagerMainForm::slotTreeViewKVT80TcpServerConnectionsContextMenuRequested(const QPoint &pos)
{
    QTreeView *tree = ui->treeViewKVT80TcpServerConnections;
    // No menu over the empty area below the rows.
    if (!tree->indexAt(pos).isValid())
        return;
    // The position is in viewport coordinates; mapping it through the tree itself would put the
    // menu off by the height of the header.
    m_actionsPart->instrumentMenu()->exec(tree->viewport()->mapToGlobal(pos));
}

void COXTManagerMainForm::slotActionCopySerialNumber()
{
    // Null when no item is selected, and the clipboard then keeps what it had.
    const QStandardItem *item = m_instrumentDock->selectedItem(CMainFormInstrumentDock::ColumnSerialNumber);
    if (item)
        QApplication::clipboard()->setText(item->text());
}

void COXTManagerMainForm::slotActionAddDevice()
{
    const QStandardItem *serial = m_instrumentDock->selectedItem(CMainFormInstrumentDock::ColumnSerialNumber);
    const QStandardItem *model = m_instrumentDock->selectedItem(CMainFormInstrumentDock::ColumnModel);
    if (!serial || !model)
        return;
    // Copied before the form opens, so the serial number is on the clipboard even when the form is
    // cancelled.
    QApplication::clipboard()->setText(serial->text());
    CFormAddChangeDevice form(QUuid(), QUuid(), model->text(), serial->text(), this,
                              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    form.setWindowTitle(QObject::tr("Add device", "mainformoxtmanager"));
    if (form.exec() != QDialog::Accepted)
        return;
    const QUuid deviceGuid = sendNewDevice(form);
    if (deviceGuid.isNull() || !form.isInterviewEnabled())
        return;
    // slotEnableDeviceInterview takes no arguments and reads these two members, so both must be
    // set before it runs.
    m_selectedConnectionGuid = form.getServerConnectionGuid();
    m_selectedDeviceGuid = deviceGuid;
    // Runs from the event loop, after this slot has returned and the form on its stack is gone.
    QTimer::singleShot(0, this, &COXTManagerMainForm::slotEnableDeviceInterview);
}

void COXTManagerMainForm::slotEnableDeviceInterview()
{
    CDeviceActionsFunctions::instance()->setDeviceInterview(m_selectedConnectionGuid, m_selectedDeviceGuid, true);
}

// ------------------------------------------------------------ selectors

void COXTManagerMainForm::refreshSelectors()
{
    m_instrumentDock->refillCombo();
    m_tabs->refreshSubdivisionFilter();
}


// Rebuilds the selectors keeping the dock's service; the list follows only
// when the chosen service is gone or is the only one.
void COXTManagerMainForm::rebuildSelectorsKeepingService(bool deinitialized)
{
    QComboBox *combo = ui->comboBoxServerConnections;
    if (combo->count() == 0)
        return;
    // Read before the refill, which may change the current index.
    const QUuid remembered = m_instrumentDock->currentConnectionGuid();
    // Refilling and setCurrentIndex both move the index, and each move would make the dock show
    // another service. Only this one link is cut; other receivers of the signal still hear it.
    disconnect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &COXTManagerMainForm::slotComboBoxServerConnectionsIndexChanged);
    refreshSelectors();
    // The guid finds the service again even when its position or name has changed; -1 means it is
    // no longer listed.
    const int found = combo->findData(QVariant::fromValue(remembered), Qt::UserRole);
    if (found >= 0)
        combo->setCurrentIndex(found);
    // Called by hand because the slot is still disconnected. If the shown service goes, found is
    // -1 and the dock moves to the current index; if another one goes, the dock stays. A service
    // that comes up as the only entry is shown at once, a second one is not.
    if ((deinitialized && found < 0) || (!deinitialized && combo->count() == 1))
        slotComboBoxServerConnectionsIndexChanged(combo->currentIndex());
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &COXTManagerMainForm::slotComboBoxServerConnectionsIndexChanged);
    // The trends tab reads its trends when a system comes up and keeps them
    // when one goes.
    if (m_trendsTab && m_tabs->isShown(CMainFormTabs::TrendsTab)) {
        if (deinitialized)
            m_trendsTab->saveSettings();
        else
            m_trendsTab->loadSettings(true);
    }
}

void COXTManagerMainForm::slotConnectionSystemInitialized(const QUuid &connectionGuid)
{
    Q_UNUSED(connectionGuid)
    rebuildSelectorsKeepingService(false);
}

void COXTManagerMainForm::slotConnectionChangedName(const QUuid &connectionGuid, const QString &name)
{
    // The selectors carry connection names, so a rename needs the same rebuild as a system that
    // comes up.
    Q_UNUSED(name)
    slotConnectionSystemInitialized(connectionGuid);
}

void COXTManagerMainForm::slotConnectionSystemDeinitialized(const QUuid &connectionGuid)
{
    Q_UNUSED(connectionGuid)
    rebuildSelectorsKeepingService(true);
}

// Connected to the model's itemChanged, so it also runs for check marks set by code, and the loop
// below depends on that.
void COXTManagerMainForm::slotTreeItemPress(QStandardItem *item)
{
    if (!item || !item->data(Qt::UserRole).canConvert<QUuid>())
        return;
    const QUuid guid = item->data(Qt::UserRole).toUuid();
    // Service items carry a null guid from refreshSubdivisionFilter and stop here, so only
    // subdivisions enter the filter.
    if (guid.isNull() || !m_devicesWidget)
        return;
    if (item->checkState() != Qt::Unchecked)
        m_devicesWidget->subdivisionFilter().insert(guid);
    else
        m_devicesWidget->subdivisionFilter().remove(guid);
    m_pressedSubdivisionGuid = guid;
    for (int row = 0; row < item->rowCount(); ++row) {
        // Setting a child's state raises itemChanged and so runs this slot for the child, which
        // passes it on to its own children. A child already in that state raises nothing, and the
        // walk ends at it.
        if (QStandardItem *child = item->child(row))
            child->setCheckState(item->checkState());
    }
    // Each item of the branch starts its own timer, but none fires before the whole walk has
    // returned to the event loop. The first one clears the guid and rebuilds; the others find it
    // null and return. A parent with three changed children gives four timers and one rebuild.
    QTimer::singleShot(kFilterRebuildDelayMs, this, [this]() {
        if (m_pressedSubdivisionGuid.isNull())
            return;
        m_pressedSubdivisionGuid = QUuid();
        // Checked again, as the widget may have gone during the delay.
        if (m_devicesWidget)
            m_devicesWidget->rebuildConnectedRows();
    });
}

} // namespace OXTGui
