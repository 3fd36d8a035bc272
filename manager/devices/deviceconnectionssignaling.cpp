// The Signaling cell and the channels row of a device row follow the state of
// its channels; the alarm sounds when a row's state goes into alarm. The
// refresh timer sets the pace of both.

#include "devices/deviceconnectionswidget.h"

#include <QStandardItemModel>
#include <QTimer>

#include "devices/alarmsound.h"
#include "devices/connectedmirror.h"
#include "devices/devicecellsupdater.h"
#include "devices/devicerowcells.h"
#include "devices/htmlstringfabric.h"
#include "devices/signaling.h"
#include "model/device.h"
#include "model/states.h"
#include "widgets/channelsitemdelegate.h"

namespace OXTGui {

using namespace OXTCore;
using Delegate = CChannelsItemDelegate;

namespace {

// The comparison goes place by place, so the same channels in another order count as a change. Two
// empty lists are equal.
bool sameChannels(const Delegate::SChannelInfoList &a, const Delegate::SChannelInfoList &b)
{
    // The size check also keeps b.at(i) in range in the loop below, which counts by the size of a.
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i))
            return false;
    }
    return true;
}

} // namespace

// Brings one device's two rows in line with its channel holder and writes only what differs from
// the values stored in the items. A null system, an unknown device, a device without state or
// holder, or a missing item ends the call with the cells left as they were.
void CDeviceConnectionsWidget::updateSignaling(const QUuid &connectionGuid, const COXTSystem *system,
                                               const QUuid &deviceGuid)
{
    // Declared first so that it lives until every return and every cell write below falls within
    // its scope.
    const CDeviceCellsUpdater::CChanging changing(m_updater);
    const COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    const COXTBaseDeviceState *state = device ? device->deviceState() : nullptr;
    if (!state)
        return;
    const COXTChannelHolder *holder = state->channelHolder();
    QStandardItem *signaling = findDeviceItem(connectionGuid, deviceGuid, ColumnSignaling);
    if (!holder || !signaling)
        return;
    // A device takes two adjacent rows: the signaling cell sits in the upper one and the channel
    // list in the row right under it, so a signaling cell in row 4 has its channels in row 5.
    QStandardItem *channelsItem = signaling->model()->item(signaling->row() + 1, ColumnChannels);
    if (!channelsItem)
        return;

    const int newState = getChannelHolderSignalingState(holder);
    Delegate::SChannelInfoList newList;
    makeChannelInfoList(holder, newList);
    // The cell itself remembers the last state shown. A role that was never set reads as 0 here,
    // and as false for the pending flag.
    const int oldState = signaling->data(SignalingStateRole).toInt();
    const bool alarmPending = signaling->data(AlarmPendingRole).toBool();
    const bool listChanged =
        !sameChannels(channelsItem->data(Qt::DisplayRole).value<Delegate::SChannelInfoList>(), newList);
    // An alarm that merely persists stops here while the list is unchanged, so repeated updates do
    // not restart the sound.
    if (oldState == newState && !alarmPending && !listChanged)
        return;
    const Delegate::SChannelsDrawInfo drawInfo = channelsItem->data(DrawInfoRole).value<Delegate::SChannelsDrawInfo>();

    // The pending flag forces this branch even when the state is equal. With old and new both
    // SignalingAlarm and the flag set, the sound plays once and the flag is cleared; the next call
    // with the same channels returns early. If the new state is no alarm, the flag is cleared
    // silently.
    if (oldState != newState || alarmPending) {
        if (newState == SignalingAlarm)
            playAlarmSound();
        signaling->setData(false, AlarmPendingRole);
        DeviceRowCells::signalingCell(newState, DeviceRowCells::sortSuffix(objectCast<COXTKVT80DeviceState>(state)))
            .applyTo(signaling);
        signaling->setData(newState, SignalingStateRole);
        // Its sort key tells the state.
        m_updater->noteChange(connectionGuid, deviceGuid, ColumnSignaling, oldState != newState);
    }
    if (listChanged) {
        channelsItem->setData(QVariant::fromValue(newList), Qt::DisplayRole);
        channelsItem->setData(QVariant::fromValue(drawInfo.channelCells.isEmpty() ? Delegate::SChannelsDrawInfo()
                                                                                   : drawInfo),
                              DrawInfoRole);
        m_updater->noteChange(connectionGuid, deviceGuid, ColumnChannels, false);
    }
}

namespace {

// The caller passes in its own mirror, which therefore outlives the returned pointer. Null comes
// back for an invalid mirror, an unknown device or a device without state.
const COXTChannelHolder *currentChannels(const CConnectedMirror &mirror, const QUuid &deviceGuid)
{
    const COXTDevice *device = mirror.isValid() ? mirror.system()->device(deviceGuid) : nullptr;
    const COXTBaseDeviceState *state = device ? device->deviceState() : nullptr;
    return state ? state->channelHolder() : nullptr;
}

} // namespace

// Works from the mirror's present channels and not from the state stored in the cell, so the text
// does not depend on updateSignaling having run.
QString CDeviceConnectionsWidget::signalingToolTip(const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    const CConnectedMirror mirror(connectionGuid);
    const COXTChannelHolder *holder = currentChannels(mirror, deviceGuid);
    return holder ? HTMLStringFabric::makeSignalingToolTip(getChannelHolderSignalingState(holder), holder)
                  : QString();
}

QString CDeviceConnectionsWidget::channelToolTip(const QUuid &connectionGuid, const QUuid &deviceGuid, quint16 code)
{
    const CConnectedMirror mirror(connectionGuid);
    const COXTBaseChannel *channel = findChannelByCode(currentChannels(mirror, deviceGuid), code);
    return channel ? HTMLStringFabric::makeChannelToolTip(channel) : QString();
}

void CDeviceConnectionsWidget::playAlarmSound()
{
    if (m_soundAlarmEnabled)
        m_alarmSound->play();
}

// Does not look at m_soundAlarmEnabled, so a sound already playing can be stopped after the
// setting is turned off.
void CDeviceConnectionsWidget::stopAlarmSound()
{
    m_alarmSound->stop();
}

// The mirror stays in scope for the whole update because the system pointer handed on is taken
// from it.
void CDeviceConnectionsWidget::slotConnectionChangedChannelHolder(const QUuid &connectionGuid,
                                                                  const QUuid &deviceGuid)
{
    const CConnectedMirror mirror(connectionGuid);
    if (mirror.isValid())
        updateSignaling(connectionGuid, mirror.system(), deviceGuid);
}

// A tick enters by the same path as a server's object change, told apart by its null guids and
// zero class and offset.
void CDeviceConnectionsWidget::slotUpdateTimerTimeout()
{
    slotConnectionChangedOXTObject(QUuid(), QUuid(), 0, 0, QVariant(), QVariant());
}

// The slider value is used directly as the timer interval in milliseconds. An equal value returns
// early, so the running countdown is not restarted; going from 1000 to 500 puts the next tick 500
// ms after the change.
void CDeviceConnectionsWidget::slotSpeedSliderValueChanged(int value)
{
    if (value == m_refreshTimer->interval())
        return;
    m_refreshTimer->stop();
    m_refreshTimer->setInterval(value);
    m_refreshTimer->start();
}

} // namespace OXTGui
