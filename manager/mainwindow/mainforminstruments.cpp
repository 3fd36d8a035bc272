// The instrument dock (the KVT-80 instruments connected to the chosen
// service, marked used or not), the selectors that follow the connected
// services (the dock's service combo box and the devices tab's subdivision
// filter), and adding a device for an instrument of the dock.

#include "mainform.h"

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
#include "model/stuff.h"
#include "model/system.h"
#include "trends/trendstabwidget.h"
#include "widgets/treecombobox.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;
using OXTCore::COXTKVT80DeviceCandidate;

namespace {

constexpr uint kCandidateClassId = 73;
constexpr uint kUsingFlagPropertyId = 40;
constexpr int kInterviewGuidRole = Qt::UserRole + 1;
constexpr int kFilterRebuildDelayMs = 10;
const QColor kUsedBackground(QStringLiteral("#C0FFC0"));

enum EInstrumentColumn { ColumnUsing, ColumnModel, ColumnSerialNumber, ColumnNetworkAddress };

CClientConnection *connectedConnection(const QUuid &connectionGuid)
{
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    return connection && connection->state() == CClientConnection::Connected ? connection : nullptr;
}

OXTCore::COXTDeviceHolder *deviceHolder(const CMirrorLocker &mirror)
{
    OXTCore::COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
    return system ? system->deviceHolder() : nullptr;
}

// Candidates are looked up by the conversation they came on, whatever the
// map is keyed by.
COXTKVT80DeviceCandidate *candidateOfInteraction(const OXTCore::COXTDeviceHolder *holder, const QUuid &interactionGuid)
{
    if (!holder)
        return nullptr;
    for (COXTKVT80DeviceCandidate *candidate : holder->kvt80DeviceCandidates()) {
        if (candidate && candidate->intercationGuid() == interactionGuid)
            return candidate;
    }
    return nullptr;
}

QString usingText(bool used)
{
    return used ? QObject::tr("Used", "mainformoxtmanager") : QObject::tr("Not used", "mainformoxtmanager");
}

QStandardItem *instrumentItem(const QString &text, const QVariant &sortKey)
{
    auto *item = new QStandardItem(text);
    item->setData(sortKey, Qt::UserRole);
    item->setEditable(false);
    return item;
}

void appendSubdivisionItems(QStandardItem *parent, const OXTCore::COXTSubdivision *subdivision)
{
    auto *item = new QStandardItem(subdivision->name());
    item->setData(QVariant::fromValue(subdivision->objectGuid()), Qt::UserRole);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(Qt::Unchecked);
    parent->appendRow(item);
    for (const OXTCore::COXTSubdivision *child : subdivision->subdivisions())
        appendSubdivisionItems(item, child);
}

} // namespace

QStandardItemModel *COXTManagerMainForm::instrumentModel() const { return m_instrumentModel; }
QComboBox *COXTManagerMainForm::serverConnectionsCombo() const { return ui->comboBoxServerConnections; }
QTreeView *COXTManagerMainForm::instrumentTree() const { return ui->treeViewKVT80TcpServerConnections; }

// ------------------------------------------------------------ instrument rows

void COXTManagerMainForm::addCandidateRow(const COXTKVT80DeviceCandidate *candidate)
{
    if (!candidate || !candidate->serialNumber())
        return;
    const OXTCore::COXTKVT80SerialNumber *serial = candidate->serialNumber();
    const QString used = usingText(candidate->usingFlag());
    const QString hex = serial->toUpperHex();
    QList<QStandardItem *> row{
        instrumentItem(used, used),
        instrumentItem(QString::number(serial->model() >> 8), int(serial->model())),
        instrumentItem(hex, hex),
        instrumentItem(QString::number(candidate->newAddress()), uint(candidate->newAddress())),
    };
    row.first()->setData(QVariant::fromValue(candidate->intercationGuid()), kInterviewGuidRole);
    if (candidate->usingFlag()) {
        for (QStandardItem *item : row)
            item->setData(kUsedBackground, Qt::BackgroundRole);
    }
    m_instrumentModel->appendRow(row);
    // The dock is narrow: its columns fit what they show.
    for (int column = ColumnUsing; column <= ColumnNetworkAddress; ++column)
        ui->treeViewKVT80TcpServerConnections->resizeColumnToContents(column);
}

int COXTManagerMainForm::instrumentRow(const QUuid &interactionGuid) const
{
    for (int row = 0; row < m_instrumentModel->rowCount(); ++row) {
        const QStandardItem *item = m_instrumentModel->item(row, ColumnUsing);
        if (item && item->data(kInterviewGuidRole).toUuid() == interactionGuid)
            return row;
    }
    return -1;
}

QUuid COXTManagerMainForm::currentDockConnectionGuid() const
{
    return ui->comboBoxServerConnections->currentData(Qt::UserRole).toUuid();
}

void COXTManagerMainForm::slotComboBoxServerConnectionsIndexChanged(int index)
{
    m_instrumentModel->removeRows(0, m_instrumentModel->rowCount());
    const QUuid connectionGuid = ui->comboBoxServerConnections->itemData(index, Qt::UserRole).toUuid();
    if (connectionGuid.isNull())
        return;
    CClientConnection *connection = connectedConnection(connectionGuid);
    if (!connection)
        return;
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    const OXTCore::COXTDeviceHolder *holder = deviceHolder(mirror);
    if (!holder)
        return;
    for (const COXTKVT80DeviceCandidate *candidate : holder->kvt80DeviceCandidates())
        addCandidateRow(candidate);
}

void COXTManagerMainForm::slotConnectionAddedKvt80DeviceCandidate(const QUuid &connectionGuid,
                                                                  const QUuid &interactionGuid)
{
    if (ui->comboBoxServerConnections->count() == 0 || currentDockConnectionGuid() != connectionGuid)
        return;
    CClientConnection *connection = connectedConnection(connectionGuid);
    if (!connection)
        return;
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    addCandidateRow(candidateOfInteraction(deviceHolder(mirror), interactionGuid));
}

void COXTManagerMainForm::slotConnectionRemovedKvt80DeviceCandidate(const QUuid &connectionGuid,
                                                                    const QUuid &interactionGuid)
{
    if (ui->comboBoxServerConnections->count() == 0 || currentDockConnectionGuid() != connectionGuid)
        return;
    const int row = instrumentRow(interactionGuid);
    if (row >= 0)
        m_instrumentModel->removeRow(row);
}

void COXTManagerMainForm::slotConnectionChangedOXTObject(const QUuid &connectionGuid, const QUuid &objectGuid,
                                                         uint baseClassId, uint offset,
                                                         const QVariant &additionalInfo, const QVariant &oldValue)
{
    Q_UNUSED(objectGuid)
    Q_UNUSED(oldValue)
    if (currentDockConnectionGuid() != connectionGuid || baseClassId != kCandidateClassId
        || !additionalInfo.canConvert<QUuid>() || offset != kUsingFlagPropertyId)
        return;
    CClientConnection *connection = connectedConnection(connectionGuid);
    if (!connection)
        return;
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    const COXTKVT80DeviceCandidate *candidate =
        candidateOfInteraction(deviceHolder(mirror), additionalInfo.value<QUuid>());
    if (!candidate)
        return;
    const int row = instrumentRow(candidate->intercationGuid());
    if (row < 0)
        return;
    const bool used = candidate->usingFlag();
    QStandardItem *first = m_instrumentModel->item(row, ColumnUsing);
    first->setText(usingText(used));
    first->setData(usingText(used), Qt::UserRole);
    for (int column = ColumnUsing; column <= ColumnNetworkAddress; ++column) {
        if (QStandardItem *item = m_instrumentModel->item(row, column))
            item->setData(used ? kUsedBackground : QColor(Qt::white), Qt::BackgroundRole);
    }
}

void COXTManagerMainForm::slotTreeViewKVT80TcpServerConnectionsContextMenuRequested(const QPoint &pos)
{
    QTreeView *tree = ui->treeViewKVT80TcpServerConnections;
    if (!tree->indexAt(pos).isValid())
        return;
    m_instrumentMenu->exec(tree->viewport()->mapToGlobal(pos));
}

// The model row of the first selected instrument, or -1.
int COXTManagerMainForm::selectedInstrumentRow() const
{
    const QModelIndexList selected = ui->treeViewKVT80TcpServerConnections->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return -1;
    return m_instrumentProxy->mapToSource(selected.first()).row();
}

void COXTManagerMainForm::slotActionCopySerialNumber()
{
    const QStandardItem *item = m_instrumentModel->item(selectedInstrumentRow(), ColumnSerialNumber);
    if (item)
        QApplication::clipboard()->setText(item->text());
}

void COXTManagerMainForm::slotActionAddDevice()
{
    const int row = selectedInstrumentRow();
    const QStandardItem *serial = m_instrumentModel->item(row, ColumnSerialNumber);
    const QStandardItem *model = m_instrumentModel->item(row, ColumnModel);
    if (!serial || !model)
        return;
    QApplication::clipboard()->setText(serial->text());
    CFormAddChangeDevice form(QUuid(), QUuid(), model->text(), serial->text(), this,
                              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    form.setWindowTitle(QObject::tr("Add device", "mainformoxtmanager"));
    if (form.exec() != QDialog::Accepted)
        return;
    const QUuid deviceGuid = sendNewDevice(form);
    if (deviceGuid.isNull() || !form.isInterviewEnabled())
        return;
    m_selectedConnectionGuid = form.getServerConnectionGuid();
    m_selectedDeviceGuid = deviceGuid;
    QTimer::singleShot(0, this, &COXTManagerMainForm::slotEnableDeviceInterview);
}

void COXTManagerMainForm::slotEnableDeviceInterview()
{
    CDeviceActionsFunctions::instance()->setDeviceInterview(m_selectedConnectionGuid, m_selectedDeviceGuid, true);
}

// ------------------------------------------------------------ selectors

void COXTManagerMainForm::refreshSelectors()
{
    QComboBox *combo = ui->comboBoxServerConnections;
    combo->clear();
    const QMap<QUuid, CClientConnection *> connections = CClientConnectionHolder::instance()->connections();
    for (const CClientConnection *connection : connections) {
        if (connection && connection->state() == CClientConnection::Connected
            && OXTCore::CInteractionAccountRegistry::instance()->hasAccess(
                connection->interactionGuid(), OXTCore::OperationBrowseKvt80Connections))
            combo->addItem(connection->name(), QVariant::fromValue(connection->guid()));
    }
    combo->model()->sort(0, Qt::AscendingOrder);
    if (combo->count() > 0)
        combo->setCurrentIndex(0);
    else
        combo->addItem(QObject::tr("No available server connections", "stdafx"), QVariant::fromValue(QUuid()));
    refreshSubdivisionFilter();
}

void COXTManagerMainForm::refreshSubdivisionFilter()
{
    if (!m_subdivisionModel)
        return;
    m_subdivisionModel->removeRows(0, m_subdivisionModel->rowCount());
    const QMap<QUuid, CClientConnection *> connections = CClientConnectionHolder::instance()->connections();
    for (const CClientConnection *connection : connections) {
        if (!connection || connection->state() != CClientConnection::Connected)
            continue;
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        const OXTCore::COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
        if (!system || !system->stuffHolder())
            continue;
        auto *top = new QStandardItem(connection->name());
        top->setData(QVariant::fromValue(QUuid()), Qt::UserRole);
        top->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        // Built before it joins the model: its children raise no itemChanged.
        for (const OXTCore::COXTSubdivision *subdivision : system->stuffHolder()->subdivisions())
            appendSubdivisionItems(top, subdivision);
        m_subdivisionModel->appendRow(top);
    }
    m_subdivisionModel->sort(0, Qt::AscendingOrder);
    m_subdivisionFilter->setCurrentModelIndex(m_subdivisionModel->index(0, 0));
}

// Rebuilds the selectors keeping the dock's service; the list follows only
// when the chosen service is gone or is the only one.
void COXTManagerMainForm::rebuildSelectorsKeepingService(bool deinitialized)
{
    QComboBox *combo = ui->comboBoxServerConnections;
    if (combo->count() == 0)
        return;
    const QUuid remembered = currentDockConnectionGuid();
    disconnect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &COXTManagerMainForm::slotComboBoxServerConnectionsIndexChanged);
    refreshSelectors();
    const int found = combo->findData(QVariant::fromValue(remembered), Qt::UserRole);
    if (found >= 0)
        combo->setCurrentIndex(found);
    if ((deinitialized && found < 0) || (!deinitialized && combo->count() == 1))
        slotComboBoxServerConnectionsIndexChanged(combo->currentIndex());
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &COXTManagerMainForm::slotComboBoxServerConnectionsIndexChanged);
    // The trends tab reads its trends when a system comes up and keeps them
    // when one goes.
    if (m_trendsTab && ui->tabWidgetMain->indexOf(ui->tabTrends) >= 0) {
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
    Q_UNUSED(name)
    slotConnectionSystemInitialized(connectionGuid);
}

void COXTManagerMainForm::slotConnectionSystemDeinitialized(const QUuid &connectionGuid)
{
    Q_UNUSED(connectionGuid)
    rebuildSelectorsKeepingService(true);
}

void COXTManagerMainForm::slotTreeItemPress(QStandardItem *item)
{
    if (!item || !item->data(Qt::UserRole).canConvert<QUuid>())
        return;
    const QUuid guid = item->data(Qt::UserRole).toUuid();
    if (guid.isNull() || !m_devicesWidget)
        return;
    if (item->checkState() != Qt::Unchecked)
        m_devicesWidget->subdivisionFilter().insert(guid);
    else
        m_devicesWidget->subdivisionFilter().remove(guid);
    m_pressedSubdivisionGuid = guid;
    for (int row = 0; row < item->rowCount(); ++row) {
        if (QStandardItem *child = item->child(row))
            child->setCheckState(item->checkState());
    }
    QTimer::singleShot(kFilterRebuildDelayMs, this, [this]() {
        if (m_pressedSubdivisionGuid.isNull())
            return;
        m_pressedSubdivisionGuid = QUuid();
        if (m_devicesWidget)
            m_devicesWidget->rebuildConnectedRows();
    });
}

} // namespace OXTGui
