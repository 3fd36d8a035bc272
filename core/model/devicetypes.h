#pragma once

#include <QList>
#include <QMap>
#include <QString>

namespace OXTCore {

// The translated names of device types and connection types, and the
// connection types each device type allows. Read-only once built.
class CSystemSingleton
{
public:
    // Built on first use, with the translation loaded at that moment.
    static CSystemSingleton *instance();
    static void destroyInstance();

    const QMap<int, QString> &deviceTypeNames() const { return m_deviceTypeNames; }
    const QMap<int, QString> &connectionTypeNames() const { return m_connectionTypeNames; }
    const QMap<int, QList<int>> &allowedConnectionTypes() const { return m_allowedConnectionTypes; }

    QString deviceTypeName(int deviceType) const { return m_deviceTypeNames.value(deviceType); }
    QString connectionTypeName(int connectionType) const { return m_connectionTypeNames.value(connectionType); }
    // Empty for a type that allows none (model 14 VC, unset, unknown).
    QList<int> allowedConnectionTypes(int deviceType) const { return m_allowedConnectionTypes.value(deviceType); }

private:
    CSystemSingleton();

    QMap<int, QString> m_deviceTypeNames;
    QMap<int, QString> m_connectionTypeNames;
    QMap<int, QList<int>> m_allowedConnectionTypes;
};

} // namespace OXTCore
