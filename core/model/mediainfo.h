#pragma once

#include "object.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QUuid>

namespace OXTCore {

// One recorded file of a device's media archive.
class COXTMediaInfoItem : public COXTObject
{
    OXT_OBJECT(COXTMediaInfoItem, 88, 1)

public:
    ~COXTMediaInfoItem() override;

    // The name within the camera's folder.
    QString filename() const { return m_filename; }
    void setFilename(const QString &filename) { m_filename = filename; }
    // The camera number, which names that folder.
    quint8 cameraNumber() const { return m_cameraNumber; }
    void setCameraNumber(quint8 number) { m_cameraNumber = number; }

private:
    QString m_filename;
    quint8 m_cameraNumber = 0;
};

// The recorded files that cover one date, in the order found.
class COXTMediaInfoDateItem : public COXTObject
{
    OXT_OBJECT(COXTMediaInfoDateItem, 89, 1)

public:
    ~COXTMediaInfoDateItem() override;

    QDate date() const { return m_date; }
    void setDate(const QDate &date) { m_date = date; }
    QList<COXTMediaInfoItem *> items() const { return m_items; }
    // Takes the item over; a null one is ignored.
    void appendItem(COXTMediaInfoItem *item);

private:
    QDate m_date;
    QList<COXTMediaInfoItem *> m_items;
};

// A device's recorded video files, date by date.
class COXTMediaInfo : public COXTObject
{
    OXT_OBJECT(COXTMediaInfo, 90, 1)

public:
    ~COXTMediaInfo() override;

    QUuid deviceGuid() const { return m_deviceGuid; }
    void setDeviceGuid(const QUuid &guid) { m_deviceGuid = guid; }
    QMap<QDate, COXTMediaInfoDateItem *> dateItems() const { return m_dateItems; }
    COXTMediaInfoDateItem *dateItem(const QDate &date) const { return m_dateItems.value(date, nullptr); }
    // Takes the item over under its date (a null one is ignored); an item
    // held for the same date is deleted.
    void insertDateItem(COXTMediaInfoDateItem *item);

private:
    QUuid m_deviceGuid;
    QMap<QDate, COXTMediaInfoDateItem *> m_dateItems;
};

} // namespace OXTCore

Q_DECLARE_METATYPE(OXTCore::COXTMediaInfo *)
