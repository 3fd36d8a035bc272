#pragma once

#include <QStandardItem>
#include <QVariant>

namespace OXTGui {

class CDeviceRowsModel;
struct SDeviceCell;

// A cell of the devices table. The roles every cell of it has (its text, tool
// tip, sort key and flags) are kept in the item itself instead of its list
// of roles: a listing makes 26 items a device, and giving each its roles one
// setData() at a time (a search of the list, a copy of it, a new list of the
// changed roles for every call) was a fifth of a listing's time. The item
// answers and takes every role as a QStandardItem does and tells its model
// of a change under the same roles; equal data written again tells nothing.
// Made not editable, with an empty text and tool tip and "" for sort key.
class CDeviceCellItem : public QStandardItem
{
public:
    CDeviceCellItem();
    explicit CDeviceCellItem(const SDeviceCell &cell);
    // With channelsRowOf, a cell of a channels row, whose sort key is the
    // index in that table of the same column's cell of the device row above
    // it as it is when asked (until a sort key of its own is written), and
    // whose text and tool tip are empty.
    explicit CDeviceCellItem(const CDeviceRowsModel *channelsRowOf);

    QVariant data(int role) const override;
    void setData(const QVariant &value, int role) override;
    QStandardItem *clone() const override;

    // Takes over what other shows and keeps, as its row moves into the place
    // of a row that goes; tells no one. other is the same column's cell of a
    // row of the same kind (device, video unit or channels row).
    virtual void takeContentsOf(const CDeviceCellItem &other);

protected:
    CDeviceCellItem(const CDeviceCellItem &other) = default;
    // Its text or tool tip is made when asked for, not kept.
    virtual bool defersShownTexts() const { return false; }
    // The roles and kept members as they are, made texts aside.
    void copyContentsOf(const CDeviceCellItem &other);
    // The member that keeps role (Qt::EditRole comes as Qt::DisplayRole),
    // or null for a role the QStandardItem keeps.
    virtual QVariant *keptRole(int role);
    const QVariant *keptRole(int role) const { return const_cast<CDeviceCellItem *>(this)->keptRole(role); }

private:
    QVariant m_text;
    QVariant m_toolTip;
    QVariant m_sortKey;
    QVariant m_flags;
    const CDeviceRowsModel *m_channelsRowOf = nullptr;
};

// Column 0 of a device row or of its channels row, which also keeps the
// connection's and the device's GUID.
class CDeviceKeyItem : public CDeviceCellItem
{
public:
    CDeviceKeyItem(const QUuid &connectionGuid, const QUuid &deviceGuid, const CDeviceRowsModel *channelsRowOf = nullptr);

    QStandardItem *clone() const override;
    void takeContentsOf(const CDeviceCellItem &other) override;

protected:
    CDeviceKeyItem(const CDeviceKeyItem &other) = default;
    QVariant *keptRole(int role) override;

private:
    QVariant m_connectionGuid;
    QVariant m_deviceGuid;
};

} // namespace OXTGui
