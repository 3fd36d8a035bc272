/*
 * Stores the roles common to the table's cells in members and leaves the other roles to
 * QStandardItem. keptRole() is the one place that maps a role to its member; data() and setData()
 * both go through it, and CDeviceKeyItem extends it with the two GUID roles before falling back to
 * the base. A cell of a channels row has no stored sort key at first: data() works it out from the
 * row above until setData() writes one.
 */
#include "devices/devicecellitem.h"

#include <QStandardItemModel>

#include "devices/devicerowcells.h"
#include "devices/devicerowsmodel.h"
#include "devices/deviceconnectionswidget.h"

namespace OXTGui {

namespace {

using W = CDeviceConnectionsWidget;

// QStandardItem keeps an item's flags under this role.
constexpr int FlagsRole = Qt::UserRole - 1;

// Kept as an int, which is the form QStandardItem::flags() reads back through data(). Without a
// stored value it would fall back to its defaults, which allow editing.
QVariant notEditable()
{
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    return int(flags);
}

} // namespace

// QString() makes a valid but empty value, unlike QVariant(), so readers get a string from a cell
// nobody has filled.
CDeviceCellItem::CDeviceCellItem()
    : m_text(QString())
    , m_toolTip(QString())
    , m_sortKey(QString())
    , m_flags(notEditable())
{
}

CDeviceCellItem::CDeviceCellItem(const SDeviceCell &cell)
    : m_text(cell.text)
    , m_toolTip(cell.toolTip)
    , m_sortKey(cell.sortKey)
    , m_flags(notEditable())
{
    if (!cell.runs.isEmpty())
        QStandardItem::setData(QVariant::fromValue(cell.runs), DeviceRowCells::CellRunsRole);
}

CDeviceCellItem::CDeviceCellItem(const CDeviceRowsModel *channelsRowOf)
    : CDeviceCellItem()
{
    // With a null table the cell stays an ordinary one, with an empty string for sort key.
    if (channelsRowOf) {
        m_sortKey = QVariant();
        m_channelsRowOf = channelsRowOf;
    }
}

QVariant *CDeviceCellItem::keptRole(int role)
{
    switch (role) {
    case Qt::DisplayRole:
        return &m_text;
    case Qt::ToolTipRole:
        return &m_toolTip;
    case W::SortKeyRole:
        return &m_sortKey;
    case FlagsRole:
        return &m_flags;
    default:
        return nullptr;
    }
}

QVariant CDeviceCellItem::data(int role) const
{
    if (role == Qt::EditRole)
        role = Qt::DisplayRole;
    // Worked out on each read, so it stays right when rows move. A cell in row 5, column 3 gives
    // the index of the item in row 4, column 3; one in row 0 or outside a model has no device cell
    // and gives an invalid index.
    if (role == W::SortKeyRole && m_channelsRowOf) {
        const QStandardItemModel *rows = model();
        const QModelIndex at = index();
        const QStandardItem *deviceCell = rows && at.isValid() ? rows->item(at.row() - 1, at.column()) : nullptr;
        return QVariant::fromValue(m_channelsRowOf->indexFromItem(deviceCell));
    }
    if (const QVariant *kept = keptRole(role))
        return *kept;
    return QStandardItem::data(role);
}

void CDeviceCellItem::setData(const QVariant &value, int role)
{
    if (role == Qt::EditRole)
        role = Qt::DisplayRole;
    QVariant *kept = keptRole(role);
    if (!kept) {
        QStandardItem::setData(value, role);
        return;
    }
    // The first sort key written ends the derived one and is not compared with anything, as the
    // member held no real value until then. For other writes the types must match too, because
    // QVariant may find 1 and "1" equal.
    if (role == W::SortKeyRole && m_channelsRowOf) {
        m_channelsRowOf = nullptr;
    } else if (value.isValid() && kept->userType() == value.userType() && *kept == value) {
        return;
    }
    *kept = value;
    // An item not yet placed in a model has nobody to tell.
    QStandardItemModel *rows = model();
    const QModelIndex at = index();
    if (!rows || !at.isValid())
        return;
    // What QStandardItem tells of the same change.
    const QVector<int> roles =
        role == Qt::DisplayRole ? QVector<int>{Qt::DisplayRole, Qt::EditRole} : QVector<int>{role};
    emit rows->dataChanged(at, at, roles);
}

QStandardItem *CDeviceCellItem::clone() const
{
    return new CDeviceCellItem(*this);
}

void CDeviceCellItem::copyContentsOf(const CDeviceCellItem &other)
{
    // Brings over the roles kept in the base list; the assignment does not copy the model or the
    // item's place in it.
    QStandardItem::operator=(other);
    m_text = other.m_text;
    m_toolTip = other.m_toolTip;
    m_sortKey = other.m_sortKey;
    m_flags = other.m_flags;
    m_channelsRowOf = other.m_channelsRowOf;
}

void CDeviceCellItem::takeContentsOf(const CDeviceCellItem &other)
{
    copyContentsOf(other);
    // Such a cell's members do not hold what it shows, so its texts and runs are asked for through
    // data() and stored here. This must follow copyContentsOf(), which would overwrite them.
    if (other.defersShownTexts()) {
        m_text = other.data(Qt::DisplayRole);
        m_toolTip = other.data(Qt::ToolTipRole);
        QStandardItem::setData(other.data(DeviceRowCells::CellRunsRole), DeviceRowCells::CellRunsRole);
    }
}

CDeviceKeyItem::CDeviceKeyItem(const QUuid &connectionGuid, const QUuid &deviceGuid,
                               const CDeviceRowsModel *channelsRowOf)
    : CDeviceCellItem(channelsRowOf)
    , m_connectionGuid(connectionGuid)
    , m_deviceGuid(deviceGuid)
{
}

QVariant *CDeviceKeyItem::keptRole(int role)
{
    switch (role) {
    case W::ConnectionGuidRole:
        return &m_connectionGuid;
    case W::DeviceGuidRole:
        return &m_deviceGuid;
    default:
        return CDeviceCellItem::keptRole(role);
    }
}

QStandardItem *CDeviceKeyItem::clone() const
{
    return new CDeviceKeyItem(*this);
}

void CDeviceKeyItem::takeContentsOf(const CDeviceCellItem &other)
{
    CDeviceCellItem::takeContentsOf(other);
    // Only another key item has GUIDs to give; otherwise this item's own stay.
    if (const auto *key = dynamic_cast<const CDeviceKeyItem *>(&other)) {
        m_connectionGuid = key->m_connectionGuid;
        m_deviceGuid = key->m_deviceGuid;
    }
}

} // namespace OXTGui
