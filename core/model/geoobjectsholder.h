#pragma once

#include "geoobject.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace OXTCore {

// The directory of places: fields, free clusters, free wells, and per level
// the codes that only mean that there is no such object.
//
// Name lookups give a display text with a found flag and a GUID: "-" for a
// code that is empty or listed as absent, the trimmed Name of a found object
// (its trimmed code between "<" and ">" when it has none), and the trimmed
// code between "<" and ">" when nothing has it.
class COXTGeoObjectsHolder : public COXTObject
{
    OXT_OBJECT(COXTGeoObjectsHolder, 12, 1)

public:
    ~COXTGeoObjectsHolder() override;

    // Empty maps; each absence list holds the single code "0".
    static COXTGeoObjectsHolder *createDefault();

    QMap<QUuid, COXTField *> fields() const { return m_fields; }
    QMap<QUuid, COXTCluster *> clusters() const { return m_clusters; }
    QMap<QUuid, COXTWell *> wells() const { return m_wells; }
    // Each takes the object over (a null one is ignored); one held under the
    // same GUID is deleted. take* hands an object over to the caller.
    void insertField(COXTField *field);
    void insertCluster(COXTCluster *cluster);
    void insertWell(COXTWell *well);
    COXTField *takeField(const QUuid &guid);
    COXTCluster *takeCluster(const QUuid &guid);
    COXTWell *takeWell(const QUuid &guid);

    QStringList codesIndicatingAbsenceOfField() const { return m_absenceOfField; }
    QStringList codesIndicatingAbsenceOfCluster() const { return m_absenceOfCluster; }
    QStringList codesIndicatingAbsenceOfWell() const { return m_absenceOfWell; }
    void setCodesIndicatingAbsenceOfField(const QStringList &codes) { m_absenceOfField = codes; }
    void setCodesIndicatingAbsenceOfCluster(const QStringList &codes) { m_absenceOfCluster = codes; }
    void setCodesIndicatingAbsenceOfWell(const QStringList &codes) { m_absenceOfWell = codes; }

    // Object lookups; null when nothing matches.
    COXTField *findFieldByCode(const QString &code) const;
    COXTField *findField(const QUuid &fieldGuid) const { return m_fields.value(fieldGuid, nullptr); }
    COXTCluster *findClusterByCode(const QString &code) const;
    COXTWell *findWellByCode(const QString &code) const;
    COXTCluster *findCluster(const QUuid &clusterGuid) const;
    // fieldGuid is null for a free cluster and when nothing is found.
    COXTCluster *findClusterAndField(const QUuid &clusterGuid, QUuid &fieldGuid) const;
    COXTWell *findWell(const QUuid &wellGuid) const;
    // A parent GUID that does not apply is null.
    COXTWell *findWellAndParents(const QUuid &wellGuid, QUuid &fieldGuid, QUuid &clusterGuid) const;

    // Name lookups.
    QString fieldNameByCode(const QString &code, bool &found, QUuid &guid) const;
    QString freeClusterNameByCode(const QString &code, bool &found, QUuid &guid) const;
    QString clusterNameByCode(const QString &code, const QUuid &fieldGuid, bool &found, QUuid &guid) const;
    QString freeWellNameByCode(const QString &code, bool &found, QUuid &guid) const;
    QString wellNameByCode(const QString &code, const QUuid &fieldGuid, const QUuid &clusterGuid, bool &found,
                           QUuid &guid) const;
    // Under a field (its own wells) or a free cluster.
    QString wellNameByCodeUnder(const QString &code, const QUuid &parentGuid, bool &found, QUuid &guid) const;
    // The first field, in GUID order, with a cluster of that code holding a
    // well of that code; "-" when there is none.
    QString fieldNameByClusterAndWellCodes(const QString &clusterCode, const QString &wellCode, bool &found,
                                           QUuid &guid) const;

    // Display names of a recorded code triple; the field is inferred from
    // the other two codes when its own code is absent.
    void geoNamesByCodes(const QString &fieldCode, const QString &clusterCode, const QString &wellCode,
                         QString &fieldText, QString &clusterText, QString &wellText) const;
    // GUIDs of a recorded code triple; an unknown field leaves all unresolved.
    void resolveGeoCodes(const QString &fieldCode, const QString &clusterCode, const QString &wellCode,
                         QUuid &fieldGuid, QUuid &clusterGuid, QUuid &wellGuid) const;

private:
    bool isFieldCodeAbsent(const QString &code) const;
    bool isClusterCodeAbsent(const QString &code) const;
    bool isWellCodeAbsent(const QString &code) const;
    COXTWell *findFreeClusterWell(const QUuid &wellGuid, QUuid &clusterGuid) const;
    void namesUnderField(const QUuid &fieldGuid, const QString &clusterCode, const QString &wellCode,
                         QString &clusterText, QString &wellText) const;
    void namesWithoutField(const QString &clusterCode, const QString &wellCode, QString &clusterText,
                           QString &wellText) const;

    QMap<QUuid, COXTField *> m_fields;
    QMap<QUuid, COXTCluster *> m_clusters;
    QMap<QUuid, COXTWell *> m_wells;
    QList<QString> m_absenceOfField;
    QList<QString> m_absenceOfCluster;
    QList<QString> m_absenceOfWell;
};

} // namespace OXTCore
