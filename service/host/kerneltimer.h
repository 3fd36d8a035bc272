#pragma once

#include <QTimer>
#include <QUuid>

namespace OXTServer {

// A periodic poll of one device (main or trend interview).
class CKernelTimer : public QTimer
{
    Q_OBJECT

public:
    explicit CKernelTimer(const QUuid &deviceGuid) : QTimer(nullptr), m_deviceGuid(deviceGuid) {}

    QUuid deviceGuid() const { return m_deviceGuid; }

private:
    QUuid m_deviceGuid;
};

} // namespace OXTServer
