/*
 * Lists a connection's KVT-80 instruments with serial number, name and description, and lets the
 * operator change the last two. The constructor makes the columns, fills the rows from the
 * connection's device holder and then sorts by code. An edit goes out as a change message and
 * leaves the row alone. The row is rewritten when the connection holder signals a changed device,
 * so the tree shows what the holder has and not what was typed.
 */
#include "devicestree.h"

#include <QAction>
#include <QCoreApplication>
#include <QItemSelection>
#include <QMenu>
#include <QStandardItemModel>
#include <QTreeView>

#include "connectionholder.h"
#include "directories/directoryaccess.h"
#include "directories/formaddchangestuff.h"
#include "model/changeinfo.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/presentobjects.h"
#include "model/states.h"
#include "model/system.h"

namespace OXTGui {

using OXTClient::CClientConnectionHolder;
using OXTCore::COXTDevice;

namespace {

constexpr int kEditDirectoriesOperation = 19;

QStandardItem *deviceItem(const QString &text)
{
    auto *item = new QStandardItem(text);
    item->setData(int(StuffItemDevice), KindRole);
    // The proxy sorts by SortKeyRole and not by the shown text, so the text is stored under both.
    item->setData(text, SortKeyRole);
    return item;
}

void setCell(QStandardItem *item, const QString &text)
{
    if (!item)
        return;
    item->setText(text);
    // Without the new key a renamed device would stay sorted under its old name.
    item->setData(text, SortKeyRole);
}

// The instrument's serial number, when the device is a KVT-80 instrument that has one.
const OXTCore::COXTKVT80SerialNumber *serialNumberOf(const COXTDevice *device)
{
    const auto *state = device ? OXTCore::objectCast<OXTCore::COXTKVT80DeviceState>(device->deviceState()) : nullptr;
    return state ? state->serialNumber() : nullptr;
}

} // namespace

CDevicesTree::CDevicesTree(QTreeView *view, const QUuid &connectionGuid, QObject *parent)
    : CAbstractTree(view, connectionGuid, parent)
{
    // Without a view there is no action, menu or connection to the holder, and the other methods
    // stop at isIncomplete() or at the missing menu.
    if (!view)
        return;
    m_changeAction = new QAction(QCoreApplication::translate("Actions", "Change device..."), this);
    connect(m_changeAction, &QAction::triggered, this, &CDevicesTree::slotChangeDevice);
    m_menu = new QMenu(view);
    m_menu->addAction(m_changeAction);
    connect(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionChangedOXTObject, this,
            &CDevicesTree::slotGetChangedOXTObjectFromServer);
    // Called from a constructor, these virtual calls run this class's own versions, not those of a
    // further subclass.
    createModel();
    fillTree();
    view->sortByColumn(ColumnCode, Qt::AscendingOrder);
}

CDevicesTree::~CDevicesTree()
{
    // The menu is a child of the view. If the view was destroyed first, the guarded pointer is
    // already null and the delete does nothing.
    delete m_menu.data();
}

void CDevicesTree::createModel()
{
    if (isIncomplete())
        return;
    model()->insertColumns(0, ColumnCount);
    model()->setHorizontalHeaderLabels({QObject::tr("Code", "DirectoriesConstants"),
                                        QObject::tr("Name", "DirectoriesConstants"),
                                        QObject::tr("Description", "DirectoriesConstants")});
}

void CDevicesTree::fillTree()
{
    if (isIncomplete())
        return;
    // Removes the rows only: the columns and header labels made by createModel() stay, which the
    // model's clear() would drop.
    model()->removeRows(0, model()->rowCount());
    CDirectoryReader reader(connectionGuid());
    if (const OXTCore::COXTDeviceHolder *devices = reader.deviceHolder()) {
        for (const COXTDevice *device : OXTCore::presentObjects(devices->devices()))
            appendDeviceRow(device);
    }
    view()->expandAll();
}

void CDevicesTree::appendDeviceRow(const COXTDevice *device)
{
    const OXTCore::COXTKVT80SerialNumber *serial = serialNumberOf(device);
    // A device without a serial number gets no row, so later changes to it find nothing to update.
    if (!serial)
        return;
    QStandardItem *code = deviceItem(serial->toUpperHex());
    // Only the code item gets the GUID, because findItem() and selectedItem() read it from the
    // first column.
    code->setData(QVariant::fromValue(device->objectGuid()), GuidRole);
    const QList<QStandardItem *> row{code, deviceItem(device->deviceName()), deviceItem(device->deviceDescription())};
    setRowNotEditable(row);
    copyKindToRow(row);
    model()->appendRow(row);
}

// Here offset is the id of the one property that changed. A change of both texts therefore takes
// two calls, and an id other than name or description leaves the row as it is.
void CDevicesTree::updateDeviceRow(QStandardItem *first, const COXTDevice *device, uint offset)
{
    // The other cells of the row are reached through the parent, which for a top-level item is the
    // invisible root.
    QStandardItem *parent = first->parent() ? first->parent() : model()->invisibleRootItem();
    if (offset == uint(OXTCore::COXTDevice::DeviceNamePropertyId))
        setCell(parent->child(first->row(), ColumnName), device->deviceName());
    else if (offset == uint(OXTCore::COXTDevice::DeviceDescriptionPropertyId))
        setCell(parent->child(first->row(), ColumnDescription), device->deviceDescription());
}

void CDevicesTree::slotChangeTriggered()
{
    if (sender() == m_changeAction)
        slotChangeDevice();
}

void CDevicesTree::slotChangeDevice()
{
    if (isIncomplete())
        return;
    const QPair<QStandardItem *, QUuid> selected = selectedItem();
    if (!selected.first)
        return;
    QStandardItem *parent = selected.first->parent() ? selected.first->parent() : model()->invisibleRootItem();
    const int row = selected.first->row();
    const QString oldName = parent->child(row, ColumnName) ? parent->child(row, ColumnName)->text() : QString();
    const QString oldDescription =
        parent->child(row, ColumnDescription) ? parent->child(row, ColumnDescription)->text() : QString();
    // The GUID and the old texts are copied before exec(), which runs its own event loop:
    // meanwhile a server change may rewrite the row or a refill may delete it. No item pointer is
    // used after the dialog.
    const QUuid deviceGuid = selected.second;

    CFormAddChangeStuff dialog(connectionGuid(), QUuid(), CFormAddChangeStuff::ModeDevice, view(),
                               Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(QObject::tr("Change device", "DevicesTree"));
    dialog.setName(oldName);
    dialog.setDescription(oldDescription);
    if (dialog.exec() != QDialog::Accepted)
        return;

    OXTCore::COXTMessage *message = OXTCore::createChangeMessage(OXTCore::RouteToAllClients,
                                                                 kEditDirectoriesOperation);
    // Only a text that differs is sent. Renaming "Pump" to "Pump 2" with the description untouched
    // makes one change object; changing both makes two in the same message.
    if (dialog.getName() != oldName)
        message->appendObject(new OXTCore::COXTChangeInfo(deviceGuid, COXTDevice::ClassID, OXTCore::COXTDevice::DeviceNamePropertyId,
                                                          dialog.getName(), QVariant::fromValue(deviceGuid)));
    if (dialog.getDescription() != oldDescription)
        message->appendObject(new OXTCore::COXTChangeInfo(deviceGuid, COXTDevice::ClassID,
                                                          OXTCore::COXTDevice::DeviceDescriptionPropertyId, dialog.getDescription(),
                                                          QVariant::fromValue(deviceGuid)));
    // Accepting the dialog without a change sends nothing, and the message, which nobody has taken
    // over, is deleted here.
    if (message->objectCount() == 0) {
        delete message;
        return;
    }
    sendToService(connectionGuid(), message);
}

void CDevicesTree::slotTreeViewContextMenuRequested(const QPoint &pos)
{
    if (isIncomplete() || !m_menu)
        return;
    const QModelIndex index = view()->indexAt(pos);
    // Over empty space there is nothing to offer: the only entry needs a row.
    if (!index.isValid() || kindAt(index) != StuffItemDevice)
        return;
    m_changeAction->setVisible(true);
    // The position is relative to the viewport, which starts below the header; mapping it from the
    // view itself would open the menu too high.
    m_menu->exec(view()->viewport()->mapToGlobal(pos));
}

void CDevicesTree::slotTreeViewDoubleClicked(const QModelIndex &proxyIndex)
{
    // The index serves only for the kind test; slotChangeDevice() works on the selected row.
    if (!isIncomplete() && kindAt(proxyIndex) == StuffItemDevice)
        slotChangeDevice();
}

void CDevicesTree::slotTreeViewSelectionChanged(const QItemSelection &selected, const QItemSelection &)
{
    ETypeOfStuffItem kind = StuffItemNone;
    // An emptied selection is reported too, as StuffItemNone, so that listeners learn that no
    // device is selected.
    if (selectionKind(selected, kind))
        emit signalChangeTreeSelection(kind);
}

void CDevicesTree::slotGetChangedOXTObjectFromServer(const QUuid &connectionGuid, const QUuid &objectGuid,
                                                     uint baseClassId, uint offset, const QVariant &additionalInfo,
                                                     const QVariant &)
{
    // The holder signals changes for its connections and for other classes of object, so those
    // that do not concern this tree's devices are dropped first.
    if (isIncomplete() || connectionGuid != this->connectionGuid() || baseClassId != uint(COXTDevice::ClassID))
        return;
    if (!additionalInfo.canConvert<QUuid>())
        return;
    const QUuid deviceGuid = additionalInfo.toUuid();
    if (deviceGuid.isNull())
        return;
    CDirectoryReader reader(connectionGuid);
    const OXTCore::COXTDeviceHolder *devices = reader.deviceHolder();
    // The new text is taken from the device in the holder and not from the signal's last argument.
    // If the device is gone or has no row, nothing happens.
    const COXTDevice *device = devices ? devices->device(deviceGuid) : nullptr;
    QStandardItem *first = device ? findItem(objectGuid) : nullptr;
    if (first)
        updateDeviceRow(first, device, offset);
}

} // namespace OXTGui
