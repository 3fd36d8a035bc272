#pragma once

#include "object.h"

#include <QList>
#include <QUuid>
#include <QVariant>

namespace OXTCore {

class COXTMessage;

// An edit of one property of one live object, carried by a message of code 4.
class COXTChangeInfo : public COXTObject
{
    OXT_OBJECT(COXTChangeInfo, 27, 1)

public:
    COXTChangeInfo();
    COXTChangeInfo(const QUuid &objectGuid, int baseClassId, int offset, const QVariant &value,
                   const QVariant &additionalInfo = QVariant());

    QUuid oxtObjectGuid() const { return m_oxtObjectGuid; }
    void setOxtObjectGuid(const QUuid &guid) { m_oxtObjectGuid = guid; }
    int declaringClassId() const { return m_baseClassId; }
    void setDeclaringClassId(int classId) { m_baseClassId = classId; }
    int offset() const { return m_offset; }
    void setOffset(int offset) { m_offset = offset; }
    QVariant value() const { return m_value; }
    void setValue(const QVariant &value) { m_value = value; }
    QVariant additionalInfo() const { return m_additionalInfo; }
    void setAdditionalInfo(const QVariant &info) { m_additionalInfo = info; }

private:
    QUuid m_oxtObjectGuid;
    int m_baseClassId = 0;
    int m_offset = 0;
    QVariant m_value;
    QVariant m_additionalInfo;
};

// Applies the change records of a code-4 message to the live objects they
// name: one old value per carried object, in order, invalid where nothing was
// applied. A message with parameters is not applied (empty list). The caller
// holds the write lock of the tree the objects belong to.
QList<QVariant> applyChangeInfos(const COXTMessage *message);

// Applies one record; the old value, invalid when nothing was applied.
QVariant applyChangeInfo(const COXTChangeInfo *change);

} // namespace OXTCore
