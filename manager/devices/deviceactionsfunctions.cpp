#include "devices/deviceactionsfunctions.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "clientconnection.h"
#include "connectionholder.h"
#include "devconfig/formsetcodes.h"
#include "devices/connectedmirror.h"
#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "model/device.h"
#include "model/message.h"
#include "model/states.h"
#include "model/messagefactory.h"
#include "standins/formdeletedevice.h"

namespace OXTGui {

using OXTClient::CClientConnection;

namespace {

// The offset of a device's "Hiden" flag in change records.
constexpr int kHidenOffset = 104;
constexpr Qt::WindowFlags kCloseButtonOnly = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                             | Qt::WindowCloseButtonHint;

CClientConnection *connectedConnection(const QUuid &connectionGuid)
{
    CClientConnection *connection = OXTClient::CClientConnectionHolder::instance()->getConnection(connectionGuid);
    return connection && connection->state() == CClientConnection::Connected ? connection : nullptr;
}

// Sends the message when the connection is connected; the message goes either way.
void sendTo(const QUuid &connectionGuid, OXTCore::COXTMessage *message)
{
    if (CClientConnection *connection = connectedConnection(connectionGuid))
        connection->sendMessage(message);
    delete message;
}

OXTCore::COXTMessage *hiddenChange(const QUuid &deviceGuid, bool hidden)
{
    OXTCore::COXTMessage *message =
        OXTCore::createChangeMessage(OXTCore::RouteToAllClients, OXTCore::OperationEditDeviceParameters);
    message->appendObject(new OXTCore::COXTChangeInfo(deviceGuid, OXTCore::COXTDevice::ClassID, kHidenOffset, hidden));
    return message;
}

} // namespace

CDeviceActionsFunctions *CDeviceActionsFunctions::s_instance = nullptr;

CDeviceActionsFunctions *CDeviceActionsFunctions::instance()
{
    if (!s_instance)
        s_instance = new CDeviceActionsFunctions;
    return s_instance;
}

void CDeviceActionsFunctions::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

void CDeviceActionsFunctions::callBrigade(const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    sendTo(connectionGuid, OXTCore::createRunKernelType2Message(deviceGuid));
}

void CDeviceActionsFunctions::clearData(const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    sendTo(connectionGuid, OXTCore::createRunKernelType14Message(deviceGuid));
}

void CDeviceActionsFunctions::setDeviceInterview(const QUuid &connectionGuid, const QUuid &deviceGuid, bool on)
{
    sendTo(connectionGuid, OXTCore::createSetDeviceInterviewMessage(deviceGuid, on));
}

void CDeviceActionsFunctions::deleteDevice(const QMap<QUuid, QList<QUuid>> &devices, QWidget *parent)
{
    if (devices.isEmpty())
        return;
    {
        // The first device must be there for the question to be asked.
        CConnectedMirror mirror(devices.firstKey());
        const QList<QUuid> &first = devices.first();
        if (!mirror.isValid() || first.isEmpty() || !mirror.system()->deviceHolder()
            || !mirror.system()->deviceHolder()->device(first.first()))
            return;
    }
    CFormDeleteDevice form(true, parent, kCloseButtonOnly);
    if (form.exec() != QDialog::Accepted)
        return;
    const bool withArchive = form.isDeleteArchive();
    for (auto entry = devices.cbegin(); entry != devices.cend(); ++entry) {
        if (!connectedConnection(entry.key()))
            continue;
        if (withArchive) {
            if (!entry.value().isEmpty())
                sendTo(entry.key(), OXTCore::createDeleteDeviceMessage(entry.value()));
            continue;
        }
        for (const QUuid &device : entry.value()) {
            sendTo(entry.key(), hiddenChange(device, true));
            setDeviceInterview(entry.key(), device, false);
        }
    }
}

void CDeviceActionsFunctions::restoreDevice(const QUuid &connectionGuid, const QUuid &deviceGuid, QWidget *parent)
{
    QPointer<CClientConnection> connection = connectedConnection(connectionGuid);
    if (!connection)
        return;
    QMessageBox box(QMessageBox::Warning, QObject::tr("Warning", "MessageBox"),
                    QObject::tr("Do you really want to restore device?", "DeviceActionsFunctions"),
                    QMessageBox::NoButton, parent);
    QPushButton *yes = box.addButton(QObject::tr("Yes", "MessageBox"), QMessageBox::YesRole);
    box.addButton(QObject::tr("Cancel", "MessageBox"), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() != yes || !connection)
        return;
    OXTCore::COXTMessage *message = hiddenChange(deviceGuid, false);
    connection->sendMessage(message);
    delete message;
}

void CDeviceActionsFunctions::showProperties(const QUuid &, const QUuid &, QWidget *) {}
void CDeviceActionsFunctions::openChannelsSettings(const QUuid &, const QUuid &, QWidget *) {}
void CDeviceActionsFunctions::setCodes(const QUuid &connectionGuid, const QUuid &deviceGuid, QWidget *parent)
{
    CFormSetCodes form(connectionGuid, deviceGuid, parent, kCloseButtonOnly);
    if (form.exec() != QDialog::Accepted)
        return;
    const QStringList chosen{form.getBrigadeCode(), form.getWorkCode(), form.getFieldCode(), form.getClusterCode(),
                             form.getWellCode()};
    QPointer<CClientConnection> connection;
    {
        CConnectedMirror mirror(connectionGuid);
        OXTCore::COXTDevice *device = mirror.isValid() ? mirror.system()->device(deviceGuid) : nullptr;
        auto *state = device ? OXTCore::objectCast<OXTCore::COXTKVT80DeviceState>(device->deviceState()) : nullptr;
        if (!state)
            return;
        const QStringList stored{state->brigadeCode(), state->workCode(), state->fieldCode(), state->clusterCode(),
                                 state->wellCode()};
        if (stored == chosen)
            return;
        connection = mirror.connection();
    }
    OXTCore::COXTMessage *message = OXTCore::createSetDeviceCodesMessage(deviceGuid, chosen.at(0), chosen.at(1),
                                                                         chosen.at(2), chosen.at(3), chosen.at(4));
    if (connection)
        connection->sendMessage(message);
    delete message;
}
void CDeviceActionsFunctions::setTime(const QUuid &, const QUuid &, QWidget *) {}

} // namespace OXTGui
