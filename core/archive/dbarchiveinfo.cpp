/*
 * Stores, compares and destroys the dated items of a device's archive, and lists the properties
 * under which the four classes are registered. The codes and the channels container share two
 * templates, so both follow the same rules. An item comes in as a raw pointer and belongs to the
 * container's map from then on; it is deleted when another item of its date replaces it, or with
 * the container. Equality goes by content, not by pointer.
 */
#include "dbarchiveinfo.h"

#include "model/properties.h"

namespace OXTCore {

namespace {

// The key is the item's date at the moment of the call. A setDate on a stored item does not move
// it in the map, so the date has to be set before the insert.
template <class Item>
void insertByDate(QMap<QDate, Item *> &items, Item *item)
{
    if (!item)
        return;
    Item *previous = items.value(item->date(), nullptr);
    // Inserting the item that is already stored under its date must not delete it, or the map
    // would keep a dangling pointer. For a date without an item previous is null and the delete
    // does nothing.
    if (previous != item)
        delete previous;
    items.insert(item->date(), item);
}

// Same dates, and byte-equal data for every date.
template <class Item>
bool sameItems(const QMap<QDate, Item *> &own, const QMap<QDate, Item *> &other)
{
    // QMap gives its keys in sorted order, so the order of insertion plays no part. Past this
    // check every date of own is also in other.
    if (own.keys() != other.keys())
        return false;
    for (auto it = own.constBegin(); it != own.constEnd(); ++it) {
        const Item *mine = it.value();
        const Item *theirs = other.value(it.key(), nullptr);
        if (!mine || !theirs) {
            // Two null entries of one date count as equal; a null entry never equals an item.
            if (mine != theirs)
                return false;
            continue;
        }
        if (mine->getData() != theirs->getData())
            return false;
    }
    return true;
}

} // namespace

COXTDBKVT80ArchiveCodesInfo::~COXTDBKVT80ArchiveCodesInfo()
{
    qDeleteAll(m_dateItems);
}

void COXTDBKVT80ArchiveCodesInfo::insertDateItem(COXTDBKVT80ArchiveCodesDateItem *item)
{
    insertByDate(m_dateItems, item);
}

bool COXTDBKVT80ArchiveCodesInfo::isEqual(const COXTDBKVT80ArchiveCodesInfo *other) const
{
    return other && m_deviceGuid == other->m_deviceGuid && sameItems(m_dateItems, other->m_dateItems);
}

COXTDBKVT80ArchiveChannelsInfo::~COXTDBKVT80ArchiveChannelsInfo()
{
    qDeleteAll(m_dateItems);
}

void COXTDBKVT80ArchiveChannelsInfo::insertDateItem(COXTDBKVT80ArchiveChannelsDateItem *item)
{
    insertByDate(m_dateItems, item);
}

bool COXTDBKVT80ArchiveChannelsInfo::isEqual(const COXTDBKVT80ArchiveChannelsInfo *other) const
{
    return other && m_deviceGuid == other->m_deviceGuid && m_deviceType == other->m_deviceType
           && sameItems(m_dateItems, other->m_dateItems);
}

void COXTDBKVT80ArchiveCodesDateItem::createClassInfo()
{
    using I = COXTDBKVT80ArchiveCodesDateItem;
    SClassInfo *info = newClassInfo<I>("COXTDBKVT80ArchiveCodesDateItem");
    addProperty(info, "Date", 24, &I::m_date, EChange::No);
    addProperty(info, "Data", 28, &I::m_data, EChange::No);
    registerClassInfo(info);
}

void COXTDBKVT80ArchiveChannelsDateItem::createClassInfo()
{
    using I = COXTDBKVT80ArchiveChannelsDateItem;
    SClassInfo *info = newClassInfo<I>("COXTDBKVT80ArchiveChannelsDateItem");
    addProperty(info, "Date", 24, &I::m_date, EChange::No);
    addProperty(info, "Data", 28, &I::m_data, EChange::No);
    registerClassInfo(info);
}

void COXTDBKVT80ArchiveCodesInfo::createClassInfo()
{
    using I = COXTDBKVT80ArchiveCodesInfo;
    SClassInfo *info = newClassInfo<I>("COXTDBKVT80ArchiveCodesInfo");
    addProperty(info, "DeviceGuid", 24, &I::m_deviceGuid, EChange::No);
    addProperty(info, "DateItems", 28, &I::m_dateItems, EChange::No);
    registerClassInfo(info);
}

void COXTDBKVT80ArchiveChannelsInfo::createClassInfo()
{
    using I = COXTDBKVT80ArchiveChannelsInfo;
    SClassInfo *info = newClassInfo<I>("COXTDBKVT80ArchiveChannelsInfo");
    addProperty(info, "DeviceGuid", 24, &I::m_deviceGuid, EChange::No);
    addProperty(info, "DeviceType", 28, &I::m_deviceType, EChange::No);
    addProperty(info, "DateItems", 32, &I::m_dateItems, EChange::No);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTDBKVT80ArchiveCodesDateItem)
OXT_REGISTER_CLASS(COXTDBKVT80ArchiveChannelsDateItem)
OXT_REGISTER_CLASS(COXTDBKVT80ArchiveCodesInfo)
OXT_REGISTER_CLASS(COXTDBKVT80ArchiveChannelsInfo)

} // namespace OXTCore
