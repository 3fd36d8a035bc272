#pragma once

#include "object.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>
#include <QUuid>

namespace OXTCore {

// Display text of a code that is empty or means that there is no object.
QString absentGeoText();
// Display text of a code without a matching object, or of one without a name.
QString unnamedGeoText(const QString &code);

// The base of fields, clusters and wells: a name, the code the instruments
// record and the points that place the object on the map.
class COXTGeoObject : public COXTObject
{
    OXT_OBJECT(COXTGeoObject, 8, 1)

public:
    // Property ids of Name and of Code, which the codes indicating absence may not take.
    enum : int { NamePropertyId = 24, CodePropertyId = 28 };

    ~COXTGeoObject() override;

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString code() const { return m_code; }
    void setCode(const QString &code) { m_code = code; }
    QList<QPointF> coordinates() const { return m_coordinates; }
    void setCoordinates(const QList<QPointF> &points) { m_coordinates = points; }

    // The name text of a found object: its trimmed Name, or its trimmed code
    // between "<" and ">" when it has no name.
    QString displayText(const QString &trimmedCode) const;

private:
    QString m_name;
    QString m_code;
    QList<QPointF> m_coordinates;
};

class COXTWell : public COXTGeoObject
{
    OXT_OBJECT(COXTWell, 9, 8)

public:
    ~COXTWell() override;
};

// A well pad, in a field or free.
class COXTCluster : public COXTGeoObject
{
    OXT_OBJECT(COXTCluster, 10, 8)

public:
    ~COXTCluster() override;

    QMap<QUuid, COXTWell *> wells() const { return m_wells; }
    // Takes the well over (a null one is ignored); one held under its GUID is deleted.
    void insertWell(COXTWell *well);
    COXTWell *takeWell(const QUuid &guid);

    // By trimmed code; codes compare exactly.
    COXTWell *findWellByCode(const QString &code) const;
    COXTWell *findWell(const QUuid &wellGuid) const { return m_wells.value(wellGuid, nullptr); }
    // "-" for a code that is empty after trimming.
    QString wellNameByCode(const QString &code, bool &found, QUuid &guid) const;

private:
    QMap<QUuid, COXTWell *> m_wells;
};

class COXTField : public COXTGeoObject
{
    OXT_OBJECT(COXTField, 11, 8)

public:
    ~COXTField() override;

    QMap<QUuid, COXTCluster *> clusters() const { return m_clusters; }
    QMap<QUuid, COXTWell *> wells() const { return m_wells; }
    void insertCluster(COXTCluster *cluster);
    void insertWell(COXTWell *well);
    COXTCluster *takeCluster(const QUuid &guid);
    COXTWell *takeWell(const QUuid &guid);

    COXTCluster *findClusterByCode(const QString &code) const;
    COXTCluster *findCluster(const QUuid &clusterGuid) const { return m_clusters.value(clusterGuid, nullptr); }
    // The field's own wells first, then those of its clusters.
    COXTWell *findWellByCode(const QString &code) const;
    COXTWell *findWell(const QUuid &wellGuid) const;
    // clusterGuid is null for a well directly under the field.
    COXTWell *findWellAndCluster(const QUuid &wellGuid, QUuid &clusterGuid) const;

    QString clusterNameByCode(const QString &code, bool &found, QUuid &guid) const;
    // Among the field's own wells only.
    QString wellNameByCode(const QString &code, bool &found, QUuid &guid) const;
    // Among the wells of one of the field's clusters.
    QString wellNameByCodeInCluster(const QString &code, const QUuid &clusterGuid, bool &found, QUuid &guid) const;

private:
    QMap<QUuid, COXTCluster *> m_clusters;
    QMap<QUuid, COXTWell *> m_wells;
};

} // namespace OXTCore
