#pragma once

#include "object.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

namespace OXTCore {

// A crew; the instruments record its Code.
class COXTBrigade : public COXTObject
{
    OXT_OBJECT(COXTBrigade, 13, 1)

public:
    enum : int { NamePropertyId = 24, CodePropertyId = 28, NumberPropertyId = 32 };

    ~COXTBrigade() override;

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString code() const { return m_code; }
    void setCode(const QString &code) { m_code = code; }
    QString number() const { return m_number; }
    void setNumber(const QString &number) { m_number = number; }

private:
    QString m_name;
    QString m_code;
    QString m_number;
};

// A kind of job with its standard time; the instruments record its Code.
class COXTWork : public COXTObject
{
    OXT_OBJECT(COXTWork, 14, 1)

public:
    enum : int { NamePropertyId = 24, CodePropertyId = 28, StandartTimePropertyId = 32 };

    ~COXTWork() override;

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString code() const { return m_code; }
    void setCode(const QString &code) { m_code = code; }
    // Minutes.
    quint32 standartTime() const { return m_standartTime; }
    void setStandartTime(quint32 minutes) { m_standartTime = minutes; }

private:
    QString m_name;
    QString m_code;
    quint32 m_standartTime = 0;
};

// A subdivision of the organisation: its brigades, works and child subdivisions.
class COXTSubdivision : public COXTObject
{
    OXT_OBJECT(COXTSubdivision, 15, 1)

public:
    enum : int { NamePropertyId = 36 };

    ~COXTSubdivision() override;

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QMap<QUuid, COXTSubdivision *> subdivisions() const { return m_subdivisions; }
    QMap<QUuid, COXTBrigade *> brigades() const { return m_brigades; }
    QMap<QUuid, COXTWork *> works() const { return m_works; }

    // Each takes the object over (a null one is ignored); one held under the
    // same GUID is deleted. take* hands an object over to the caller.
    void insertSubdivision(COXTSubdivision *subdivision);
    void insertBrigade(COXTBrigade *brigade);
    void insertWork(COXTWork *work);
    COXTSubdivision *takeSubdivision(const QUuid &guid);
    COXTBrigade *takeBrigade(const QUuid &guid);
    COXTWork *takeWork(const QUuid &guid);

    // Among the descendants only (this subdivision is no candidate).
    COXTSubdivision *findSubdivision(const QUuid &subdivisionGuid) const;
    // Every descendant, depth first, each before its own children.
    QList<COXTSubdivision *> allSubdivisions() const;

    // The brigade's trimmed name, searched here and then below; on no match
    // "<" + code + ">" with found false and null GUIDs.
    QString brigadeNameByCode(const QString &code, bool &found, QUuid &subdivisionGuid, QUuid &brigadeGuid) const;
    // The work's trimmed name among this subdivision's own works.
    QString ownWorkNameByCode(const QString &code, bool &found, QUuid &workGuid) const;
    // The work's name in the named subdivision (this one or a descendant).
    QString workNameByCode(const QString &code, const QUuid &subdivisionGuid, bool &found, QUuid &workGuid) const;

private:
    QMap<QUuid, COXTSubdivision *> m_subdivisions;
    QMap<QUuid, COXTBrigade *> m_brigades;
    QMap<QUuid, COXTWork *> m_works;
    QString m_name;
};

// The top of the staff directory.
class COXTStuffHolder : public COXTObject
{
    OXT_OBJECT(COXTStuffHolder, 16, 1)

public:
    ~COXTStuffHolder() override;

    // A holder with one top-level subdivision and nothing in it.
    static COXTStuffHolder *createDefault();

    QMap<QUuid, COXTSubdivision *> subdivisions() const { return m_subdivisions; }
    void insertSubdivision(COXTSubdivision *subdivision);
    COXTSubdivision *takeSubdivision(const QUuid &guid);

    // Anywhere in the tree.
    COXTSubdivision *findSubdivision(const QUuid &subdivisionGuid) const;
    // The top-level subdivision that is, or holds, the subdivision.
    COXTSubdivision *findTopSubdivision(const QUuid &subdivisionGuid) const;

private:
    QMap<QUuid, COXTSubdivision *> m_subdivisions;
};

} // namespace OXTCore
