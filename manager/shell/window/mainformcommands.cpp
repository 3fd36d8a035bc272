// The main window's commands. The devices and map tabs open and close with
// their (stand-in) pages; the pop-up slots show their texts. Every other
// command belongs to a window or dialog that does not exist yet and does
// nothing until it does.

#include "mainform.h"

#include <QAction>
#include <QDir>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "mainformui.h"
#include "platform/folders.h"
#include "admin/adminwindows.h"
#include "devices/deviceconnectionswidget.h"
#include "standins/graphicssingleton.h"
#include "standins/graphicswidget.h"
#include "widgets/popupnotification.h"

namespace OXTGui {

// ------------------------------------------------------------ tabs

void COXTManagerMainForm::slotActionDevicesConnectionsTab()
{
    // Whether the page sits in tabWidgetMain is the open or closed state: indexOf gives -1 for a
    // page that is not in it, so the same command opens the tab once and closes it the next time.
    if (ui->tabWidgetMain->indexOf(ui->tabDevicesConnections) >= 0) {
        // Settings have to be saved while the widget still exists. The pointer is then set to null
        // because slotAtcionEnableSoundAlarm tests it to learn whether there is a widget to tell.
        m_devicesWidget->saveSettings();
        delete m_devicesWidget;
        m_devicesWidget = nullptr;
        hideTab(ui->tabDevicesConnections);
        return;
    }
    showTab(ui->tabDevicesConnections, QObject::tr("Devices connections", "mainformoxtmanager"));
    m_devicesWidget = new CDeviceConnectionsWidget(this);
    // Index 1 puts the widget second in devicesLayout, behind the item at index 0.
    ui->devicesLayout->insertWidget(1, m_devicesWidget);
    // The widget is built anew at each opening, so the current check state of the action has to be
    // copied into it here; changes made while the tab was closed reached only the action and the
    // settings file.
    m_devicesWidget->setSoundAlarmEnabled(m_actions[ActionEnableSoundAlarm]->isChecked());
    m_devicesWidget->loadSettings();
}

void COXTManagerMainForm::slotActionMapTab()
{
    // Works as a toggle like the devices tab. On closing, mkpath also returns true for a folder
    // that already exists, so only a folder that cannot be created keeps the tab open.
    if (ui->tabWidgetMain->indexOf(ui->tabMap) >= 0) {
        // The tab stays open while its state has nowhere to go.
        if (!QDir().mkpath(OXTPlatform::managerFolder(QStringLiteral("ManagerSettings"))))
            return;
        // The map state belongs to the singleton and not to the widget, so deleting the page does
        // not lose it, and reopening the tab in the same run finds it still in memory.
        CGraphicsSingleton::instance()->save();
        delete m_mapWidget;
        m_mapWidget = nullptr;
        hideTab(ui->tabMap);
        return;
    }
    showTab(ui->tabMap, QObject::tr("Map", "mainformoxtmanager"));
    m_mapWidget = new CGraphicsWidget(this);
    ui->mapLayout->insertWidget(0, m_mapWidget);
    // A zero timer runs slotSetCenter only when control is back in the event loop, after this
    // method has finished placing the widget. With m_mapWidget as the context object, the call is
    // dropped if the widget is deleted first.
    QTimer::singleShot(0, m_mapWidget, &CGraphicsWidget::slotSetCenter);
}

void COXTManagerMainForm::slotActionArchiveTab() {}
void COXTManagerMainForm::slotActionTrendsTab() {}

// ------------------------------------------------------------ pop-ups

void COXTManagerMainForm::slotShowPopUpNotification(const QUuid &connectionGuid, const QString &nameData)
{
    // The pop-up depends on the text alone; the connection it came from has no effect on what is
    // shown.
    Q_UNUSED(connectionGuid)
    m_popUp->setPopupText(nameData);
    m_popUp->showPopup();
}

void COXTManagerMainForm::slotShowPopUpNotificationArchiveIsFullyDownloaded(const QUuid &connectionGuid,
                                                                           const QString &nameData)
{
    // The text is translated before arg fills in %1, so the lookup uses the fixed source string
    // and a translation may move the name. With nameData "A" the first line reads "The data from
    // A".
    slotShowPopUpNotification(connectionGuid,
                              QObject::tr("The data from %1\n was completely processed", "mainformoxtmanager")
                                  .arg(nameData));
}

// ------------------------------------------------------------ sound and the daily timer

void COXTManagerMainForm::slotAtcionEnableSoundAlarm()
{
    // The action's check state is the source of truth; this slot reads it and does not toggle it.
    const bool on = m_actions[ActionEnableSoundAlarm]->isChecked();
    {
        // The inner block ends the life of the QSettings object, whose destructor writes pending
        // changes, so the file is handled before the widget is told.
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("MainSettings/EnableSoundAlarm"), on);
    }
    // Null while the devices tab is closed. The choice is then picked up by
    // slotActionDevicesConnectionsTab when it next builds the widget.
    if (m_devicesWidget) {
        m_devicesWidget->setSoundAlarmEnabled(on);
        if (!on)
            m_devicesWidget->stopAlarmSound();
    }
}

// Saves, then arms itself again for 24 * 60 * 60 * 1000 = 86400000 ms later, so the next day
// counts from the end of this save. The first call has to come from elsewhere, and each further
// outside call starts another daily chain beside the running one. The timer dies with the window,
// its context object.
void COXTManagerMainForm::slotTimerFormUpdate()
{
    saveConnectionsAndFrontSystems();
    QTimer::singleShot(86400000, this, &COXTManagerMainForm::slotTimerFormUpdate);
}

// ------------------------------------------------------------ not built yet

void COXTManagerMainForm::slotActionDirectories() {}
void COXTManagerMainForm::slotActionArchive() {}
void COXTManagerMainForm::slotActionTrends() {}
void COXTManagerMainForm::slotActionSingleTrends() {}
void COXTManagerMainForm::slotActionHideDevices() {}
void COXTManagerMainForm::slotActionVideoArchive() {}
void COXTManagerMainForm::slotActionVideoPanel() {}
void COXTManagerMainForm::slotActionAddDevice() {}
void COXTManagerMainForm::slotActionCopySerialNumber() {}
void COXTManagerMainForm::slotActionServerSettings()
{
    execServerSettings(this);
}

void COXTManagerMainForm::slotActionCheckUpdate()
{
    execUpdateCheck(this);
}

void COXTManagerMainForm::slotActionLoadDirectories() {}
void COXTManagerMainForm::slotActionAbout() {}
void COXTManagerMainForm::slotActionHelp() {}
void COXTManagerMainForm::slotActionReportError()
{
    execErrorReport(this);
}

// Q_UNUSED in this and the following slots keeps the compiler from warning about parameters that
// have no use yet.
void COXTManagerMainForm::slotComboBoxServerConnectionsIndexChanged(int index) { Q_UNUSED(index) }
void COXTManagerMainForm::slotInstrumentContextMenuRequested(const QPoint &position) { Q_UNUSED(position) }
void COXTManagerMainForm::slotConnectionSystemInitialized(const QUuid &connectionGuid) { Q_UNUSED(connectionGuid) }
void COXTManagerMainForm::slotConnectionSystemDeinitialized(const QUuid &connectionGuid) { Q_UNUSED(connectionGuid) }
void COXTManagerMainForm::slotConnectionChangedName(const QUuid &connectionGuid, const QString &name)
{
    Q_UNUSED(connectionGuid)
    Q_UNUSED(name)
}
void COXTManagerMainForm::slotConnectionAddedKvt80DeviceCandidate(const QUuid &connectionGuid,
                                                                  const QUuid &interactionGuid)
{
    Q_UNUSED(connectionGuid)
    Q_UNUSED(interactionGuid)
}
void COXTManagerMainForm::slotConnectionRemovedKvt80DeviceCandidate(const QUuid &connectionGuid,
                                                                    const QUuid &interactionGuid)
{
    Q_UNUSED(connectionGuid)
    Q_UNUSED(interactionGuid)
}
void COXTManagerMainForm::slotConnectionChangedOXTObject(const QUuid &connectionGuid, const QUuid &objectGuid,
                                                         uint baseClassId, uint offset,
                                                         const QVariant &additionalInfo, const QVariant &oldValue)
{
    Q_UNUSED(connectionGuid)
    Q_UNUSED(objectGuid)
    Q_UNUSED(baseClassId)
    Q_UNUSED(offset)
    Q_UNUSED(additionalInfo)
    Q_UNUSED(oldValue)
}

} // namespace OXTGui
