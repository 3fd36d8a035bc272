/*
 * Sends operator commands for devices to the service behind each connection. Simple commands build
 * one message and pass it straight to sendTo(); the others first check the device in a
 * CConnectedMirror, run a modal dialog, and then compare or collect what was chosen before
 * sending. A mirror is kept in a short scope and released before a dialog opens or a message goes
 * out, so values needed later are copied out of it. State is looked up again after a dialog,
 * because the connection or the device may have gone while it was open.
 */
#include "devices/deviceactionsfunctions.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "clientconnection.h"
#include "connectionholder.h"
#include "devconfig/formaddchangedevice.h"
#include "devconfig/formchannelssettings.h"
#include "devconfig/formdeletedevice.h"
#include "devconfig/formsettime.h"
#include "devconfig/formsetcodes.h"
#include "devices/connectedmirror.h"
#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "model/device.h"
#include "model/message.h"
#include "model/states.h"
#include "model/messagefactory.h"
#include "model/states.h"

namespace OXTGui {

using OXTClient::CClientConnection;

namespace {

// The offset of a device's "Hiden" flag in change records.
constexpr Qt::WindowFlags kCloseButtonOnly = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                             | Qt::WindowCloseButtonHint;

// Gives null both for an unknown GUID and for a connection in some other state, so callers need a
// single test. The answer holds only for the moment of the call, which is why it is asked again
// after a dialog.
CClientConnection *connectedConnection(const QUuid &connectionGuid)
{
    CClientConnection *connection = OXTClient::CClientConnectionHolder::instance()->getConnection(connectionGuid);
    return connection && connection->state() == CClientConnection::Connected ? connection : nullptr;
}

// Sends the message when the connection is connected; the message goes either way.
void sendTo(const QUuid &connectionGuid, OXTCore::COXTMessage *message)
{
    // Takes over the message: it is deleted below on both paths, so a caller must not touch its
    // pointer after the call and has to build a new message for each send.
    if (CClientConnection *connection = connectedConnection(connectionGuid))
        connection->sendMessage(message);
    delete message;
}

// A device of a connected mirror: a command on no selection, or on a device
// gone meanwhile, opens nothing.
bool isShownDevice(const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    // A null GUID is refused before the mirror is made, so a command on no selection looks up no
    // connection.
    if (deviceGuid.isNull())
        return false;
    CConnectedMirror mirror(connectionGuid);
    // The device pointer is only tested, never returned, since it belongs to the mirror that ends
    // with this function.
    return mirror.isValid() && mirror.system()->device(deviceGuid);
}

// Builds an edit message with one change record that sets the hidden flag: true when
// deleteDevice() keeps the archive, false when restoreDevice() brings the device back. The caller
// owns the returned message.
OXTCore::COXTMessage *hiddenChange(const QUuid &deviceGuid, bool hidden)
{
    OXTCore::COXTMessage *message =
        OXTCore::createChangeMessage(OXTCore::RouteToAllClients, OXTCore::OperationEditDeviceParameters);
    message->appendObject(new OXTCore::COXTChangeInfo(deviceGuid, OXTCore::COXTDevice::ClassID, OXTCore::COXTDevice::HidenPropertyId, hidden));
    return message;
}

} // namespace

CDeviceActionsFunctions *CDeviceActionsFunctions::s_instance = nullptr;

CDeviceActionsFunctions *CDeviceActionsFunctions::instance()
{
    // Nothing guards this test and creation against a second thread, so calls belong in the GUI
    // thread.
    if (!s_instance)
        s_instance = new CDeviceActionsFunctions;
    return s_instance;
}

void CDeviceActionsFunctions::destroyInstance()
{
    // Resetting the pointer lets a later instance() make a new object instead of handing out the
    // deleted one.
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
    // Also the second half of two other commands: deleteDevice() calls it to stop polling a device
    // it hides, and showProperties() when the interview box was changed.
    sendTo(connectionGuid, OXTCore::createSetDeviceInterviewMessage(deviceGuid, on));
}

void CDeviceActionsFunctions::deleteDevice(const QMap<QUuid, QList<QUuid>> &devices, QWidget *parent)
{
    // firstKey() and first() below may not be called on an empty map.
    if (devices.isEmpty())
        return;
    {
        // The first device must be there for the question to be asked.
        CConnectedMirror mirror(devices.firstKey());
        // Only the first device of the first connection is looked up. The others are addressed by
        // GUID alone, and the loop below skips connections that are not connected.
        const QList<QUuid> &first = devices.first();
        if (!mirror.isValid() || first.isEmpty() || !mirror.system()->deviceHolder()
            || !mirror.system()->deviceHolder()->device(first.first()))
            return;
    }
    // Opened after the block above has released its mirror, so the read lock is not held while the
    // operator thinks.
    CFormDeleteDevice form(true, devices, parent, kCloseButtonOnly);
    if (form.exec() != QDialog::Accepted)
        return;
    const bool withArchive = form.isDeleteArchive();
    // A video unit cannot keep its archive, whatever was chosen for the instruments.
    const QMap<QUuid, QList<QUuid>> videoUnits = withArchive ? QMap<QUuid, QList<QUuid>>()
                                                             : CFormDeleteDevice::videoUnits(devices);
    // Each connection is tested again here, since one may have dropped during the dialog; it is
    // skipped and the rest still get their messages. For example, devices A, B and C of one
    // connection, where B is a video unit: with the archive deleted, one message names all three;
    // with it kept, B gets a delete, and A and C each get a hide and an interview-off, five
    // messages in all.
    for (auto entry = devices.cbegin(); entry != devices.cend(); ++entry) {
        if (!connectedConnection(entry.key()))
            continue;
        if (withArchive) {
            if (!entry.value().isEmpty())
                sendTo(entry.key(), OXTCore::createDeleteDeviceMessage(entry.value()));
            continue;
        }
        // value() gives an empty list for a connection without video units, so no delete is sent
        // for it.
        const QList<QUuid> videos = videoUnits.value(entry.key());
        if (!videos.isEmpty())
            sendTo(entry.key(), OXTCore::createDeleteDeviceMessage(videos));
        for (const QUuid &device : entry.value()) {
            if (videos.contains(device))
                continue;
            sendTo(entry.key(), hiddenChange(device, true));
            setDeviceInterview(entry.key(), device, false);
        }
    }
}

void CDeviceActionsFunctions::restoreDevice(const QUuid &connectionGuid, const QUuid &deviceGuid, QWidget *parent)
{
    // The message box runs its own event loop, in which the connection can be destroyed; the
    // QPointer then turns null and the test after exec() sees it.
    QPointer<CClientConnection> connection = connectedConnection(connectionGuid);
    if (!connection)
        return;
    QMessageBox box(QMessageBox::Warning, QObject::tr("Warning", "MessageBox"),
                    QObject::tr("Do you really want to restore device?", "DeviceActionsFunctions"),
                    QMessageBox::NoButton, parent);
    QPushButton *yes = box.addButton(QObject::tr("Yes", "MessageBox"), QMessageBox::YesRole);
    box.addButton(QObject::tr("Cancel", "MessageBox"), QMessageBox::RejectRole);
    box.exec();
    // Only the Yes button counts as consent. Closing the box or pressing Escape leaves some other
    // button or none as the clicked one.
    if (box.clickedButton() != yes || !connection)
        return;
    OXTCore::COXTMessage *message = hiddenChange(deviceGuid, false);
    connection->sendMessage(message);
    delete message;
}

void CDeviceActionsFunctions::showProperties(const QUuid &connectionGuid, const QUuid &deviceGuid, QWidget *parent)
{
    // Null GUIDs would make the dialog an add form.
    if (!isShownDevice(connectionGuid, deviceGuid))
        return;
    CFormAddChangeDevice form(connectionGuid, deviceGuid, parent, kCloseButtonOnly);
    form.setWindowTitle(QObject::tr("Properties", "DeviceActionsFunctions"));
    if (form.exec() != QDialog::Accepted)
        return;
    // Worked out inside the mirror's scope and used after it.
    bool interviewChanged = false;
    {
        // A new mirror, because the one in isShownDevice() ended before the dialog. If the device
        // has gone meanwhile, the method returns here and nothing from the dialog is sent.
        CConnectedMirror mirror(connectionGuid);
        if (!mirror.isValid())
            return;
        COXTFrontDevice *frontDevice = mirror.frontSystem()->frontDevice(deviceGuid);
        if (!frontDevice || !frontDevice->graphicsState())
            return;
        const int icon = form.getIconIndex();
        // The signal goes out only when the icon really differs, so accepting the dialog untouched
        // does not make listeners redraw.
        if (icon != frontDevice->graphicsState()->iconIndex()) {
            frontDevice->graphicsState()->setIconIndex(icon);
            emit signalChangedDeviceIcon(connectionGuid, deviceGuid, icon);
        }
        const OXTCore::COXTDevice *device = mirror.system()->device(deviceGuid);
        // Compared with the state as it is now, not as it was when the dialog opened: if a
        // broadcast has already brought the chosen value, no message is needed.
        interviewChanged = device && device->interviewInfo()
                           && device->interviewInfo()->active() != form.isInterviewEnabled();
    }
    // Sent with the read lock released: the connection's thread applies the
    // service's answers under the write lock.
    if (interviewChanged)
        setDeviceInterview(connectionGuid, deviceGuid, form.isInterviewEnabled());
    // A null message means the form has nothing to send.
    if (OXTCore::COXTMessage *message = form.createMessage())
        sendTo(connectionGuid, message);
}

void CDeviceActionsFunctions::openChannelsSettings(const QUuid &connectionGuid, const QUuid &deviceGuid,
                                                   QWidget *parent)
{
    if (!isShownDevice(connectionGuid, deviceGuid))
        return;
    CFormChannelsSettings form(connectionGuid, deviceGuid, parent, kCloseButtonOnly);
    // The connection is tested before createMessage(), so no message is built for one that was
    // lost during the dialog.
    if (form.exec() != QDialog::Accepted || !connectedConnection(connectionGuid))
        return;
    if (OXTCore::COXTMessage *message = form.createMessage())
        sendTo(connectionGuid, message);
}

void CDeviceActionsFunctions::setCodes(const QUuid &connectionGuid, const QUuid &deviceGuid, QWidget *parent)
{
    if (!isShownDevice(connectionGuid, deviceGuid))
        return;
    CFormSetCodes form(connectionGuid, deviceGuid, parent, kCloseButtonOnly);
    if (form.exec() != QDialog::Accepted)
        return;
    // The order brigade, work, field, cluster, well is relied on three times: here, in the stored
    // list it is compared with, and in at(0) to at(4) of the message. Change all three together.
    const QStringList chosen{form.getBrigadeCode(), form.getWorkCode(), form.getFieldCode(), form.getClusterCode(),
                             form.getWellCode()};
    // Taken from the mirror but used after the mirror is released, hence the QPointer, which turns
    // null if the connection is destroyed.
    QPointer<CClientConnection> connection;
    {
        CConnectedMirror mirror(connectionGuid);
        OXTCore::COXTDevice *device = mirror.isValid() ? mirror.system()->device(deviceGuid) : nullptr;
        auto *state = device ? OXTCore::objectCast<OXTCore::COXTKVT80DeviceState>(device->deviceState()) : nullptr;
        if (!state)
            return;
        const QStringList stored{state->brigadeCode(), state->workCode(), state->fieldCode(), state->clusterCode(),
                                 state->wellCode()};
        // The lists are compared element by element, so one differing code is enough to send all
        // five.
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

void CDeviceActionsFunctions::setTime(const QUuid &connectionGuid, const QUuid &deviceGuid, QWidget *parent)
{
    // Copied out so that the dialog can run with no mirror held; pointers into the mirror must not
    // outlive the block below.
    QDateTime deviceTime;
    bool summerTime = false;
    bool model7 = false;
    {
        CConnectedMirror mirror(connectionGuid);
        const OXTCore::COXTDevice *device = mirror.isValid() ? mirror.system()->device(deviceGuid) : nullptr;
        const auto *state = device ? OXTCore::objectCast<OXTCore::COXTKVT80DeviceState>(device->deviceState()) : nullptr;
        if (!state)
            return;
        deviceTime = state->deviceTime();
        summerTime = state->summerTime();
        model7 = device->deviceType() == OXTCore::DeviceTypeKvt80Model7;
    }
    CFormSetTime form(connectionGuid, deviceGuid, parent, kCloseButtonOnly);
    form.setDateTime(deviceTime);
    form.setAutomaticTimeConversion(summerTime);
    form.setAutomaticTimeConversionEnabled(model7);
    // What the operator saw: a device time outside the editor's range is
    // shown at the nearer end, and leaving it so is no change.
    const QDateTime shown = form.getDateTime();
    if (form.exec() != QDialog::Accepted)
        return;
    // Either change alone sends both values, as the message carries them together: with only the
    // conversion box toggled, the time sent is the one the form shows.
    if (form.getDateTime() == shown && form.isAutomaticTimeConversion() == summerTime)
        return;
    sendTo(connectionGuid, OXTCore::createSetDeviceTimeMessage(deviceGuid, form.getDateTime(),
                                                                form.isAutomaticTimeConversion()));
}

} // namespace OXTGui
