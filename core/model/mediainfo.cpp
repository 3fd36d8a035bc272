/*
 * Builds the tree of a device's recordings: a media info holds date items, and each date item
 * holds its files. Ownership passes down the tree as raw pointers, so the two insert methods guard
 * against holding one pointer twice or losing a replaced one. The class descriptions at the end
 * name the members for the object system.
 */
#include "mediainfo.h"

#include "properties.h"

namespace OXTCore {

COXTMediaInfoItem::~COXTMediaInfoItem() = default;

COXTMediaInfoDateItem::~COXTMediaInfoDateItem()
{
    deleteOwnedProperties(ClassID);
}

// Duplicates are found by pointer, not by content: two separate items with the same file name are
// both kept.
void COXTMediaInfoDateItem::appendItem(COXTMediaInfoItem *item)
{
    if (item && !m_items.contains(item))
        m_items.append(item);
}

COXTMediaInfo::~COXTMediaInfo()
{
    deleteOwnedProperties(ClassID);
}

void COXTMediaInfo::insertDateItem(COXTMediaInfoDateItem *item)
{
    if (!item)
        return;
    // Inserting the item already held for its date must not delete it, hence the comparison before
    // the delete.
    COXTMediaInfoDateItem *held = m_dateItems.value(item->date(), nullptr);
    if (held != item)
        delete held;
    // The key is the item's date at this moment, so set the date first. A later setDate leaves the
    // item under its old key.
    m_dateItems.insert(item->date(), item);
}

void COXTMediaInfoItem::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTMediaInfoItem>("COXTMediaInfoItem");
    addProperty(info, "Filename", 24, &COXTMediaInfoItem::m_filename, EChange::No);
    addProperty(info, "CameraNumber", 28, &COXTMediaInfoItem::m_cameraNumber, EChange::No);
    registerClassInfo(info);
}

void COXTMediaInfoDateItem::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTMediaInfoDateItem>("COXTMediaInfoDateItem");
    addProperty(info, "Date", 24, &COXTMediaInfoDateItem::m_date, EChange::No);
    addProperty(info, "Items", 32, &COXTMediaInfoDateItem::m_items, EChange::No);
    registerClassInfo(info);
}

void COXTMediaInfo::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTMediaInfo>("COXTMediaInfo");
    addProperty(info, "DeviceGuid", 24, &COXTMediaInfo::m_deviceGuid, EChange::No);
    addProperty(info, "DateItems", 40, &COXTMediaInfo::m_dateItems, EChange::No);
    registerClassInfo(info);
    // Signals pass media infos by pointer, also across threads.
    qRegisterMetaType<COXTMediaInfo *>("OXTCore::COXTMediaInfo*");
    // Queued signals look a type up by the name as written, so the short spelling needs its own
    // entry.
    qRegisterMetaType<COXTMediaInfo *>("COXTMediaInfo*");
}

OXT_REGISTER_CLASS(COXTMediaInfoItem)
OXT_REGISTER_CLASS(COXTMediaInfoDateItem)
OXT_REGISTER_CLASS(COXTMediaInfo)

} // namespace OXTCore
