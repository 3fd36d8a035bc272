/*
 * Writes the common fields of archive data as compact JSON and registers the same three fields as
 * object properties.
 */
#include "archivedata.h"

#include "properties.h"

namespace OXTCore {

QJsonObject COXTBaseArchiveData::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("Type"), m_type);
    // QUuid::toString gives the form with braces, so readers of this JSON have to accept them.
    json.insert(QStringLiteral("DeviceGuid"), m_deviceGuid.toString());
    json.insert(QStringLiteral("SourceType"), m_sourceType);
    return json;
}

void COXTBaseArchiveData::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTBaseArchiveData>("COXTBaseArchiveData");
    addProperty(info, "DeviceGuid", 24, &COXTBaseArchiveData::m_deviceGuid, EChange::No);
    addProperty(info, "Type", 40, &COXTBaseArchiveData::m_type, EChange::No);
    addProperty(info, "SourceType", 44, &COXTBaseArchiveData::m_sourceType, EChange::No);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTBaseArchiveData)

} // namespace OXTCore
