/*
 * Applies edits of single properties to live objects. A message's objects go one by one to
 * applyChangeInfo, which finds the target by GUID in the object registry and has it change the
 * property at the record's offset. The old values come back in the order of the objects.
 */
#include "changeinfo.h"

#include "message.h"
#include "objectregistry.h"
#include "properties.h"

namespace OXTCore {

COXTChangeInfo::COXTChangeInfo() = default;

COXTChangeInfo::COXTChangeInfo(const QUuid &objectGuid, int baseClassId, int offset, const QVariant &value,
                               const QVariant &additionalInfo)
    : m_oxtObjectGuid(objectGuid)
    , m_baseClassId(baseClassId)
    , m_offset(offset)
    , m_value(value)
    , m_additionalInfo(additionalInfo)
{
}

QVariant applyChangeInfo(const COXTChangeInfo *change)
{
    QVariant oldValue;
    if (!change)
        return oldValue;
    // The GUID alone picks the target; the record's class id is not consulted here. An unknown
    // GUID leaves the old value invalid.
    COXTObject *target = CObjectRegistry::instance()->object(change->oxtObjectGuid());
    if (target)
        target->changeProperty(change->offset(), change->value(), oldValue);
    return oldValue;
}

QList<QVariant> applyChangeInfos(const COXTMessage *message)
{
    QList<QVariant> oldValues;
    if (!message || message->parameterCount() > 0)
        return oldValues;
    // An object that is no change record casts to null and yields an invalid value, so the results
    // stay aligned with the message's objects.
    for (COXTObject *object : message->objects())
        oldValues.append(applyChangeInfo(objectCast<COXTChangeInfo>(object)));
    return oldValues;
}

void COXTChangeInfo::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTChangeInfo>("COXTChangeInfo");
    addProperty(info, "OxtObjectGuid", 24, &COXTChangeInfo::m_oxtObjectGuid, EChange::No);
    addProperty(info, "BaseClassId", 40, &COXTChangeInfo::m_baseClassId, EChange::No);
    addProperty(info, "Offset", 44, &COXTChangeInfo::m_offset, EChange::No);
    addProperty(info, "Value", 48, &COXTChangeInfo::m_value, EChange::No);
    addProperty(info, "AdditionalInfo", 64, &COXTChangeInfo::m_additionalInfo, EChange::No);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTChangeInfo)

} // namespace OXTCore
