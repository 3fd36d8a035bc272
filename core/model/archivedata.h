#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QUuid>

#include "object.h"

namespace OXTCore {

// Common base of the decoded archive data that the kernels, the upload
// loader, the stores and the managers exchange; deleted through the base.
class COXTBaseArchiveData : public COXTObject
{
    OXT_OBJECT(COXTBaseArchiveData, 74, 1)

public:
    enum EType { PlainArchiveData = 0, KVT80ArchiveData = 1 };
    enum ESourceType { SourceDevice = 0, SourceUploadedFile = 1 };

    ~COXTBaseArchiveData() override = default;

    virtual qint64 dataSize() const { return 0; }
    // The compact form sent with archive answers (not the object-graph JSON).
    virtual QJsonObject toJson() const;

    QUuid deviceGuid() const { return m_deviceGuid; }
    void setDeviceGuid(const QUuid &guid) { m_deviceGuid = guid; }
    qint32 type() const { return m_type; }
    void setType(qint32 type) { m_type = type; }
    qint32 sourceType() const { return m_sourceType; }
    void setSourceType(qint32 sourceType) { m_sourceType = sourceType; }

protected:
    qint32 m_type = PlainArchiveData;

private:
    QUuid m_deviceGuid;
    qint32 m_sourceType = SourceDevice;
};

} // namespace OXTCore

Q_DECLARE_METATYPE(OXTCore::COXTBaseArchiveData *)
