/*
 * Carries stored archive blobs, grouped by device and keyed by date. A date item pairs one day
 * with its bytes, and a container owns the items of one device and hands them out by date, as a
 * list of dates or through const iterators. The bytes are kept as they were given, so nothing here
 * compresses or unpacks them. A caller creates an item, gives it its date and data, and only then
 * inserts it.
 */
#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QUuid>

#include "model/object.h"

namespace OXTCore {

// The stored codes blob (compressed) of one device and date.
class COXTDBKVT80ArchiveCodesDateItem : public COXTObject
{
    OXT_OBJECT(COXTDBKVT80ArchiveCodesDateItem, 69, 1)

public:
    QDate date() const { return m_date; }
    void setDate(const QDate &date) { m_date = date; }
    QByteArray getData() const { return m_data; }
    void setData(const QByteArray &data) { m_data = data; }

private:
    QDate m_date;
    QByteArray m_data;
};

// The stored channels blob (compressed) of one device and date.
class COXTDBKVT80ArchiveChannelsDateItem : public COXTObject
{
    OXT_OBJECT(COXTDBKVT80ArchiveChannelsDateItem, 71, 1)

public:
    QDate date() const { return m_date; }
    void setDate(const QDate &date) { m_date = date; }
    QByteArray getData() const { return m_data; }
    void setData(const QByteArray &data) { m_data = data; }

private:
    QDate m_date;
    QByteArray m_data;
};

// The archive codes of one device for a requested period.
class COXTDBKVT80ArchiveCodesInfo : public COXTObject
{
    OXT_OBJECT(COXTDBKVT80ArchiveCodesInfo, 68, 1)

public:
    ~COXTDBKVT80ArchiveCodesInfo() override;

    QUuid deviceGuid() const { return m_deviceGuid; }
    void setDeviceGuid(const QUuid &guid) { m_deviceGuid = guid; }
    // Null when the date has no item. The item still belongs to this object, so the pointer is
    // good only until the item is replaced or this object is deleted.
    COXTDBKVT80ArchiveCodesDateItem *getDateItem(const QDate &date) const { return m_dateItems.value(date, nullptr); }
    // Takes ownership; an item of the same date is replaced and deleted.
    void insertDateItem(COXTDBKVT80ArchiveCodesDateItem *item);
    // The dates come in ascending order, whatever the order of insertion was.
    QList<QDate> getDates() const { return m_dateItems.keys(); }
    QMap<QDate, COXTDBKVT80ArchiveCodesDateItem *>::const_iterator dateItemsBegin() const
    {
        return m_dateItems.constBegin();
    }
    QMap<QDate, COXTDBKVT80ArchiveCodesDateItem *>::const_iterator dateItemsEnd() const
    {
        return m_dateItems.constEnd();
    }
    // Compares the device and, date by date, the raw bytes. Blobs that unpack to the same content
    // but differ as stored bytes are therefore unequal.
    bool isEqual(const COXTDBKVT80ArchiveCodesInfo *other) const;

private:
    QUuid m_deviceGuid;
    // Owns its items: the destructor deletes every one still stored here.
    QMap<QDate, COXTDBKVT80ArchiveCodesDateItem *> m_dateItems;
};

// The archive channel data of one device for a requested period.
class COXTDBKVT80ArchiveChannelsInfo : public COXTObject
{
    OXT_OBJECT(COXTDBKVT80ArchiveChannelsInfo, 70, 1)

public:
    ~COXTDBKVT80ArchiveChannelsInfo() override;

    QUuid deviceGuid() const { return m_deviceGuid; }
    void setDeviceGuid(const QUuid &guid) { m_deviceGuid = guid; }
    qint32 deviceType() const { return m_deviceType; }
    void setDeviceType(qint32 type) { m_deviceType = type; }
    COXTDBKVT80ArchiveChannelsDateItem *getDateItem(const QDate &date) const { return m_dateItems.value(date, nullptr); }
    // Same rule as for the codes: the item belongs to this object from here on, and an earlier
    // item of its date is deleted.
    void insertDateItem(COXTDBKVT80ArchiveChannelsDateItem *item);
    QList<QDate> getDates() const { return m_dateItems.keys(); }
    QMap<QDate, COXTDBKVT80ArchiveChannelsDateItem *>::const_iterator dateItemsBegin() const
    {
        return m_dateItems.constBegin();
    }
    QMap<QDate, COXTDBKVT80ArchiveChannelsDateItem *>::const_iterator dateItemsEnd() const
    {
        return m_dateItems.constEnd();
    }
    // Unlike the codes comparison, this one also needs equal device types.
    bool isEqual(const COXTDBKVT80ArchiveChannelsInfo *other) const;

private:
    QUuid m_deviceGuid;
    qint32 m_deviceType = 0;
    QMap<QDate, COXTDBKVT80ArchiveChannelsDateItem *> m_dateItems;
};

} // namespace OXTCore

// Lets both pointer types travel in a QVariant. The variant holds the bare pointer and deletes
// nothing, so its receiver has to know who owns the object.
Q_DECLARE_METATYPE(OXTCore::COXTDBKVT80ArchiveChannelsInfo *)
Q_DECLARE_METATYPE(OXTCore::COXTDBKVT80ArchiveCodesInfo *)
