// The devices tab's interactive side: the row and header menus, showing and
// hiding columns, the channels-row switch, the keys, a channel link opening
// its trend, and the saved header layout.

#include "devices/deviceconnectionswidget.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSettings>
#include <QStandardItemModel>

#include "devices/connectedmirror.h"
#include "devices/devicesconnectionstreeview.h"
#include "model/channel.h"
#include "model/device.h"
#include "model/interactionaccountregistry.h"
#include "model/states.h"
#include "model/stuff.h"
#include "platform/folders.h"
#include "state/connectionfrontsystems.h"
#include "widgets/deviceconnectionssortfilterproxymodel.h"
#include "widgets/boundedtext.h"

namespace OXTGui {

namespace {

// Width in pixels that slotActionShowColumn gives a column whenever its menu entry is toggled, on
// or off. A column dragged to 300, hidden and shown again therefore comes back at 110.
constexpr int kShownColumnWidth = 110;

// Operations of the access table the menu entries follow.
enum ERight {
    // The values go unchanged to hasAccess as operation numbers, so renumbering an entry here
    // silently ties its menu command to another right.
    RightInterview = 12,
    RightEditDevice = 13,
    RightDeleteDevice = 14,
    RightSetTime = 15,
    RightChannelsSettings = 16,
    RightSetCodes = 17,
    RightCallBrigade = 18,
};

bool isVideoUnit(int deviceType)
{
    return deviceType == 5 || deviceType == 6;
}

} // namespace

// loadSettings and saveSettings both take the path from here, and must also agree on the group and
// the key names, or a saved layout is never found again.
QString CDeviceConnectionsWidget::settingsFilePath()
{
    return OXTPlatform::managerFolder(QStringLiteral("ManagerSettings/DevicesConnectionsWidget"));
}

// ------------------------------------------------------------ settings

void CDeviceConnectionsWidget::loadSettings()
{
    QHeaderView *header = m_treeView->header();
    {
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("TreeViewDevicesConnections"));
        // With nothing saved yet the default is an empty byte array; the emptiness check below
        // then leaves the header as it was set up.
        const QVariant stored = settings.value(QStringLiteral("HeaderState"), QByteArray());
        // A saved layout comes back; the columns the operator dragged keep
        // their width, the others still widen as rows arrive.
        if (stored.canConvert<QByteArray>() && !stored.toByteArray().isEmpty()
            && header->restoreState(stored.toByteArray())) {
            // Replaced only once the header state was accepted: the saved column set describes
            // that layout and would mark the wrong columns as dragged if the state was refused.
            m_operatorWidths.clear();
            for (const QVariant &column : settings.value(QStringLiteral("OperatorWidths")).toList())
                m_operatorWidths.insert(column.toInt());
        }
    }
    // The rows listed before the layout came back.
    fitAllColumns();
    // These three lines come after restoreState because a saved state carries section sizes,
    // resize modes and the minimum size of its own and would overwrite them. The minimum is
    // lowered for the whole header so that the key column can shrink to one pixel, and Fixed keeps
    // the operator from dragging it wider.
    header->setMinimumSectionSize(1);
    header->resizeSection(ColumnChannels, 1);
    header->setSectionResizeMode(ColumnChannels, QHeaderView::Fixed);
}

void CDeviceConnectionsWidget::saveSettings()
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("TreeViewDevicesConnections"));
    settings.setValue(QStringLiteral("HeaderState"), m_treeView->header()->saveState());
    // Kept as a list of variants, which loadSettings reads back with toList and toInt. The numbers
    // are logical columns, so moving a column does not change their meaning.
    QVariantList columns;
    for (int column : operatorWidthColumns())
        columns.append(column);
    settings.setValue(QStringLiteral("OperatorWidths"), columns);
}

// ------------------------------------------------------------ selection

QPair<QUuid, QUuid> CDeviceConnectionsWidget::selectedDevice() const
{
    // The view speaks in proxy indexes, whose row numbers depend on sorting and filtering. They
    // must go through mapToSource before they are used on m_model, otherwise the GUIDs of another
    // device would be returned.
    const QModelIndexList rows = m_treeView->selectionModel()->selectedRows(ColumnChannels);
    if (rows.isEmpty())
        return {};
    const QModelIndex source = m_proxy->mapToSource(rows.first());
    const QStandardItem *item = m_model->item(source.row(), ColumnChannels);
    if (!item)
        return {};
    // Both the device row and its channels row keep the two GUIDs in their key cell, so either one
    // being selected gives the same answer. With no selection the pair holds two null GUIDs.
    return {item->data(ConnectionGuidRole).toUuid(), item->data(DeviceGuidRole).toUuid()};
}

// Groups the selection by connection and names each device once. If a device row and the channels
// row under it are both selected, they yield the same GUID twice and the second is skipped.
QMap<QUuid, QList<QUuid>> CDeviceConnectionsWidget::selectedDevices() const
{
    QMap<QUuid, QList<QUuid>> devices;
    for (const QModelIndex &row : m_treeView->selectionModel()->selectedRows(ColumnChannels)) {
        const QStandardItem *item = m_model->item(m_proxy->mapToSource(row).row(), ColumnChannels);
        if (!item)
            continue;
        // The lookup creates an empty list the first time a connection turns up, so no separate
        // insertion is needed.
        QList<QUuid> &list = devices[item->data(ConnectionGuidRole).toUuid()];
        const QUuid device = item->data(DeviceGuidRole).toUuid();
        if (!list.contains(device))
            list.append(device);
    }
    return devices;
}

// ------------------------------------------------------------ menus

void CDeviceConnectionsWidget::prepareHeaderMenu()
{
    const QHeaderView *header = m_treeView->header();
    // Counting starts at 1 because column 0 is the one-pixel key column, which is not offered for
    // hiding.
    for (int column = 1; column < ColumnCount; ++column) {
        for (QAction *action : qAsConst(m_columnActions)) {
            if (action->property("Index").toInt() == column)
                action->setChecked(!header->isSectionHidden(column));
        }
    }
    // The header and the rows share one menu, whose actions keep the state of its last opening.
    // These entries are hidden here first, and prepareRowMenu then shows again those that fit the
    // row.
    m_commandActions.at(ActionChannels)->setVisible(false);
    m_commandActions.at(ActionAddDevice)->setVisible(false);
    m_deviceMenu->menuAction()->setVisible(false);
}

// Sets up the shared menu for what lies under the mouse and tells the caller whether to open it. A
// click below the rows returns true with only the columns and the add entry; a row whose
// connection or device can no longer be read returns false, and no menu appears.
bool CDeviceConnectionsWidget::prepareRowMenu(const QModelIndex &proxyIndex)
{
    prepareHeaderMenu();
    m_commandActions.at(ActionAddDevice)->setVisible(true);
    if (!proxyIndex.isValid())
        return true;
    m_deviceMenu->menuAction()->setVisible(true);
    const QModelIndex source = m_proxy->mapToSource(proxyIndex);
    const QStandardItem *item = m_model->item(source.row(), ColumnChannels);
    if (!item)
        return false;
    const QUuid connectionGuid = item->data(ConnectionGuidRole).toUuid();
    const QUuid deviceGuid = item->data(DeviceGuidRole).toUuid();

    // The device pointers taken below belong to the mirror's system, so they are used only while
    // this object lives, which is until the function returns.
    CConnectedMirror mirror(connectionGuid);
    if (!mirror.isValid())
        return false;
    const OXTCore::COXTDevice *device = mirror.system()->deviceHolder()
                                            ? mirror.system()->deviceHolder()->device(deviceGuid)
                                            : nullptr;
    const COXTFrontDevice *frontDevice = mirror.frontSystem()->frontDevice(deviceGuid);
    // Interview info is required here because its active flag is read further down without another
    // check.
    if (!device || !frontDevice || !device->interviewInfo())
        return false;

    const QUuid interaction = mirror.connection()->interactionGuid();
    const OXTCore::CInteractionAccountRegistry *rights = OXTCore::CInteractionAccountRegistry::instance();
    // Rights are granted per interaction, so the same operation may be allowed on one connection
    // and refused on another.
    auto allowed = [rights, &interaction](int operation) { return rights->hasAccess(interaction, operation); };
    auto set = [this](ECommandAction action, bool visible, bool enabled) {
        m_commandActions.at(action)->setVisible(visible);
        m_commandActions.at(action)->setEnabled(enabled);
    };
    // A hidden device swaps its commands: the Hidden entry appears, while Interview and the other
    // commands tied to this flag go away. Missing rights only grey an entry out; they do not
    // remove it.
    const bool hidden = device->hiden();
    const bool active = device->interviewInfo()->active();
    m_commandActions.at(ActionProperties)->setVisible(true);
    m_commandActions.at(ActionProperties)->setEnabled(allowed(RightEditDevice));
    m_commandActions.at(ActionDelete)->setVisible(true);
    m_commandActions.at(ActionDelete)->setEnabled(allowed(RightDeleteDevice));
    m_commandActions.at(ActionInterview)->setChecked(active);
    m_commandActions.at(ActionHidden)->setChecked(hidden);

    if (isVideoUnit(device->deviceType())) {
        // Hidden one by one, since an ordinary device's row may have left them visible at the
        // previous opening.
        for (ECommandAction action :
             {ActionCallBrigade, ActionClearData, ActionChannels, ActionChannelsSettings, ActionSetCodes, ActionSetTime})
            m_commandActions.at(action)->setVisible(false);
        set(ActionInterview, !hidden, allowed(RightInterview));
        set(ActionHidden, hidden, allowed(RightDeleteDevice));
        return true;
    }
    const COXTBaseFrontGraphicsState *graphics = frontDevice->graphicsState();
    if (!graphics)
        return true;
    set(ActionCallBrigade, device->deviceType() == 1 && !hidden, allowed(RightCallBrigade));
    set(ActionClearData, device->deviceType() == 4 && !hidden, allowed(RightDeleteDevice));
    m_commandActions.at(ActionChannels)->setVisible(true);
    // The check mark comes from the front state, and slotActionShowChannelsRow later writes the
    // toggled mark back to it.
    m_commandActions.at(ActionChannels)->setChecked(graphics->showChannelsRow());
    set(ActionInterview, !hidden, allowed(RightInterview));
    set(ActionChannelsSettings, !hidden, allowed(RightChannelsSettings));
    set(ActionSetCodes, !hidden, allowed(RightSetCodes));
    set(ActionSetTime, !hidden, allowed(RightSetTime));
    set(ActionHidden, hidden, allowed(RightDeleteDevice));
    return true;
}

void CDeviceConnectionsWidget::slotTreeViewDevicesConnectionsContextMenuRequested(const QPoint &pos)
{
    // The checks run under the read lock; the menu opens after it is released.
    if (prepareRowMenu(m_treeView->indexAt(pos)))
        m_contextMenu->exec(QCursor::pos());
}

void CDeviceConnectionsWidget::slotTreeViewHeaderDevicesConnectionsContextMenuRequested(const QPoint &pos)
{
    // The header has no row under the mouse, so the position is of no use, and the menu is opened
    // at the cursor in screen coordinates.
    Q_UNUSED(pos)
    prepareHeaderMenu();
    m_contextMenu->exec(QCursor::pos());
}

// ------------------------------------------------------------ columns and sorting

void CDeviceConnectionsWidget::slotActionShowColumn()
{
    auto *sender = qobject_cast<QAction *>(this->sender());
    if (!sender)
        return;
    bool anyChecked = false;
    for (const QAction *action : qAsConst(m_columnActions))
        anyChecked = anyChecked || action->isChecked();
    // At least one of the columns stays visible.
    if (!anyChecked) {
        // The click has already cleared the last check mark, so it is put back, and returning here
        // leaves the header untouched.
        sender->setChecked(true);
        return;
    }
    const int column = sender->property("Index").toInt();
    const bool shown = sender->isChecked();
    QHeaderView *header = m_treeView->header();
    // Sized before it is hidden: resizing a hidden section shows it again.
    if (shown)
        header->setSectionHidden(column, false);
    header->resizeSection(column, kShownColumnWidth);
    if (!shown)
        header->setSectionHidden(column, true);
    // The table must not stay sorted by a column nobody can see. If column 3 was sorted descending
    // and is now hidden, the leftmost visible column takes over, still descending.
    if (!shown && header->sortIndicatorSection() == column) {
        const Qt::SortOrder order = header->sortIndicatorOrder();
        const int leftmost = leftmostVisibleColumn();
        if (leftmost >= 0)
            m_treeView->sortByColumn(leftmost, order);
    }
    invalidateProxy();
}

void CDeviceConnectionsWidget::slotTreeViewHeaderSortIndicatorChanged(int logicalIndex, Qt::SortOrder order)
{
    Q_UNUSED(logicalIndex)
    if (order == m_proxy->sortOrder)
        return;
    // Stored before the proxy is invalidated, so that the new sorting already finds the new order.
    // A change of column alone returns above.
    m_proxy->sortOrder = order;
    invalidateProxy();
}

void CDeviceConnectionsWidget::slotTreeViewHorizontalBarValueChanged(int)
{
    // Scrolling normally shifts the pixels already drawn and paints only the uncovered strip; this
    // asks for the whole page to be drawn again.
    m_treeView->viewport()->update();
}

// ------------------------------------------------------------ channels row, icon, trend

void CDeviceConnectionsWidget::slotActionShowChannelsRow()
{
    const QPair<QUuid, QUuid> selected = selectedDevice();
    OXTClient::CClientConnection *connection =
        OXTClient::CClientConnectionHolder::instance()->getConnection(selected.first);
    if (!connection || connection->state() != OXTClient::CClientConnection::Connected || !frontSystemOf(connection))
        return;
    // The front state belongs to this thread: no lock.
    const COXTFrontDevice *frontDevice = frontSystemOf(connection)->frontDevice(selected.second);
    if (!frontDevice || !frontDevice->graphicsState())
        return;
    // The action has already toggled itself when this slot runs, so its check mark is the wanted
    // state, not the old one.
    frontDevice->graphicsState()->setShowChannelsRow(m_commandActions.at(ActionChannels)->isChecked());
    invalidateProxy();
}

void CDeviceConnectionsWidget::slotChangedDeviceIcon(const QUuid &connectionGuid, const QUuid &deviceGuid, int)
{
    CConnectedMirror mirror(connectionGuid);
    if (!mirror.isValid())
        return;
    // Only this device's cell is refreshed, from the mirror held here; the last argument of the
    // signal is not used.
    m_updater->updateDeviceCell(connectionGuid, mirror.system(), mirror.frontSystem(), deviceGuid);
}

void CDeviceConnectionsWidget::slotOpenTrend(int row, QString channelName)
{
    // The row passed in is the channels row that was clicked, and the device row lies directly
    // above it: a link in row 7 reads its GUIDs from row 6.
    const QStandardItem *item = m_model->item(row - 1, ColumnChannels);
    if (!item)
        return;
    const QUuid connectionGuid = item->data(ConnectionGuidRole).toUuid();
    const QUuid deviceGuid = item->data(DeviceGuidRole).toUuid();
    // If no channel matches, the caption itself is sent as the channel name.
    QString channelText = channelName;
    {
        CConnectedMirror mirror(connectionGuid);
        if (!mirror.isValid())
            return;
        const OXTCore::COXTStuffHolder *stuff = mirror.system()->stuffHolder();
        const OXTCore::COXTDevice *device =
            mirror.system()->deviceHolder() ? mirror.system()->deviceHolder()->device(deviceGuid) : nullptr;
        // Unless the stuff, the device's channels and its subdivision can all be found, no trend
        // is opened.
        if (!stuff || !device || !device->deviceState() || !device->deviceState()->channelHolder()
            || !stuff->findSubdivision(device->subDivisionGuid()))
            return;
        const auto &channels = device->deviceState()->channelHolder()->channels();
        for (const OXTCore::COXTBaseChannel *channel : channels) {
            // The chip's caption is the name or symbol as far as a chip keeps it.
            if (channel
                && (elidedText(channel->name()) == channelName || elidedText(channel->symbol()) == channelName)) {
                // The caption may be cut short or be the symbol, so the full name replaces it. The
                // first match wins when two channels share a caption.
                channelText = channel->name();
                break;
            }
        }
    }
    // Emitted after the block above has let go of the mirror, so whatever the receivers do does
    // not run while it is held.
    emit signalOpenTrend(SFullChannelAddressForTrends(connectionGuid, deviceGuid, channelText));
}

// ------------------------------------------------------------ keys

void CDeviceConnectionsWidget::keyPressEvent(QKeyEvent *event)
{
    // Only the key is compared, not the modifiers, so P exports the statistics with Ctrl or Shift
    // held as well.
    switch (event->key()) {
    case Qt::Key_P:
        exportStatistics();
        break;
    case Qt::Key_Delete:
        slotActionDeleteDevice();
        break;
    case Qt::Key_Menu:
        slotActionDeviceProperties();
        break;
    default:
        // F1, Ctrl+T and the rest belong to the window.
        event->ignore();
        // Leaves before the accept below, which would undo the ignore and keep the key from
        // reaching the parent.
        return;
    }
    event->accept();
}

bool CDeviceConnectionsWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The header press is only observed; the event goes on to the header as usual.
    if (watched == m_treeView->header()->viewport())
        watchHeaderPress(event);
    // P would otherwise start the rows' type-ahead search.
    if (watched == m_treeView && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_P) {
        keyPressEvent(static_cast<QKeyEvent *>(event));
        // Returning true keeps the event from the tree view, so the key is not handled a second
        // time there.
        return true;
    }
    if (watched == m_treeView && event->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
        // The menu key opens Properties of the selected device, as it does
        // where it arrives as a key; the mouse keeps the row menu.
        event->accept();
        slotActionDeviceProperties();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace OXTGui
