#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QUuid>

class QWidget;

namespace OXTGui {

// The device commands of the devices tab and the map: each addresses one
// device by its connection GUID and device GUID and sends its message to the
// service that owns the device; the views follow the service's broadcasts.
// A connection that is missing or not connected gets nothing. Created on
// first use in the GUI thread.
class CDeviceActionsFunctions : public QObject
{
    Q_OBJECT

public:
    static CDeviceActionsFunctions *instance();
    static void destroyInstance();

    void callBrigade(const QUuid &connectionGuid, const QUuid &deviceGuid);
    void clearData(const QUuid &connectionGuid, const QUuid &deviceGuid);
    void setDeviceInterview(const QUuid &connectionGuid, const QUuid &deviceGuid, bool on);
    // Asks first; with "Delete archive" ticked each connection gets one
    // delete of its devices, else each device is hidden and no longer polled
    // (a video unit, which cannot keep its archive, is deleted).
    void deleteDevice(const QMap<QUuid, QList<QUuid>> &devices, QWidget *parent);
    // Asks first; the device's polling is not switched back on.
    void restoreDevice(const QUuid &connectionGuid, const QUuid &deviceGuid, QWidget *parent);
    // The commands over the device-configuration dialogs: each runs its
    // dialog and, once it is accepted, sends what the operator changed.
    void showProperties(const QUuid &connectionGuid, const QUuid &deviceGuid, QWidget *parent);
    void openChannelsSettings(const QUuid &connectionGuid, const QUuid &deviceGuid, QWidget *parent);
    void setCodes(const QUuid &connectionGuid, const QUuid &deviceGuid, QWidget *parent);
    void setTime(const QUuid &connectionGuid, const QUuid &deviceGuid, QWidget *parent);

signals:
    void signalChangedDeviceIcon(const QUuid &connectionGuid, const QUuid &deviceGuid, int iconIndex);

private:
    CDeviceActionsFunctions() = default;
    static CDeviceActionsFunctions *s_instance;
};

} // namespace OXTGui
