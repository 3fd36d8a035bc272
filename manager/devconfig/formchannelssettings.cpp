/*
 * Edits the settings of one device's channels on private copies. loadChannels() reads the mirror
 * once under a read lock and hangs the copies on the combo box items, after which the dialog no
 * longer needs the mirror. One editor widget serves the whole list and is pointed at another
 * working copy when the channel changes. accept() checks the copies and createMessage() compares
 * them in pairs, so it has to be called while the dialog still exists. Loss of the connection's
 * system or of the device rejects the dialog.
 */
#include "formchannelssettings.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "clientconnection.h"
#include "connectionholder.h"
#include "devconfig/channelsettingswidgets.h"
#include "devconfig/dialogbuttons.h"
#include "mirrorlocker.h"
#include "model/channel.h"
#include "model/channelsettings.h"
#include "model/device.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/presentobjects.h"
#include "model/states.h"
#include "model/system.h"
#include "widgets/screenfit.h"

using namespace OXTCore;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;

namespace OXTGui {

namespace {

// Serves both as the translation context and as the dialog's object name. With another string the
// lookups in formText() would find no translation and show the source text.
const char *const Form = "DialogChannelsSettings";

QString formText(const char *text)
{
    return QCoreApplication::translate(Form, text);
}

// The pointer travels through the QVariant as a plain integer, so the settings class needs no meta
// type. The item does not own the object: settingsAt() turns the number back and the destructor
// frees it.
QVariant pointerData(COXTBaseChannelSettings *settings)
{
    return QVariant::fromValue(quintptr(settings));
}

} // namespace

CFormChannelsSettings::CFormChannelsSettings(const QUuid &connectionGuid, const QUuid &deviceGuid, QWidget *parent,
                                             Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags), m_connectionGuid(connectionGuid), m_deviceGuid(deviceGuid)
{
    buildForm();
    loadChannels();
    if (m_channel->count() == 0)
        m_ok->setEnabled(false);
    // Connected after loadChannels(), because adding the first item, sorting and choosing row 0
    // change the current index and would call the slot while the list is still being set up.
    connect(m_channel, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormChannelsSettings::slotChannelCurrentIndexChanged);
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    connect(holder, &CClientConnectionHolder::signalConnectionSystemDeinitialized, this,
            &CFormChannelsSettings::slotConnectionSystemDeinitialized);
    connect(holder, &CClientConnectionHolder::signalConnectionDeletedDevice, this,
            &CFormChannelsSettings::slotConnectionDeletedDevice);
}

CFormChannelsSettings::~CFormChannelsSettings()
{
    // The editor goes first because it was handed a pointer to a working copy that the loop below
    // frees. The combo box can still be read here: child widgets are destroyed after this body has
    // run.
    delete m_editor;
    m_editor = nullptr;
    for (int i = 0; i < m_channel->count(); ++i) {
        delete settingsAt(i, ReferenceRole);
        delete settingsAt(i, WorkingCopyRole);
    }
}

void CFormChannelsSettings::buildForm()
{
    setObjectName(QLatin1String(Form));
    setWindowTitle(formText("Channels settings"));
    resizeWithinScreen(this, QSize(250, 77));
    setMinimumSize(0, 0);
    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    auto *rows = new QFormLayout;
    rows->setObjectName(QStringLiteral("formLayout"));
    auto *label = new QLabel(formText("Channel:"), this);
    label->setObjectName(QStringLiteral("labelChannel"));
    m_channel = new QComboBox(this);
    m_channel->setObjectName(QStringLiteral("comboBoxChannel"));
    rows->addRow(label, m_channel);
    outer->addLayout(rows);
    auto *settingsWidget = new QWidget(this);
    settingsWidget->setObjectName(QStringLiteral("widgetChannelSettings"));
    m_settingsLayout = new QVBoxLayout(settingsWidget);
    m_settingsLayout->setObjectName(QStringLiteral("verticalChannelSettingsLayout"));
    m_settingsLayout->setContentsMargins(0, 0, 0, 0);
    m_settingsLayout->setSpacing(0);
    outer->addWidget(settingsWidget);
    const SDialogButtons buttons = dialogButtons(this, Form, "horizontalLayout", "pushButtonOK");
    m_ok = buttons.ok;
    outer->addLayout(buttons.layout);
    // A first order for a form without an editor; loadChannels() puts the editor's inputs between
    // the channel list and OK.
    setTabOrder(m_channel, m_ok);
    setTabOrder(m_ok, buttons.cancel);
}

void CFormChannelsSettings::loadChannels()
{
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(m_connectionGuid);
    if (!connection || connection->state() != CClientConnection::Connected)
        return;
    {
        // The read lock lasts to the end of the block, so the mirror's pointers must not be used
        // after it. A device that is gone or has no channels leaves the list empty, and the
        // constructor then disables OK.
        const CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        const COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
        const COXTDevice *device = system ? system->device(m_deviceGuid) : nullptr;
        const COXTBaseDeviceState *state = device ? device->deviceState() : nullptr;
        const COXTChannelHolder *holder = state ? state->channelHolder() : nullptr;
        if (!holder)
            return;
        for (const COXTBaseChannel *channel : OXTCore::presentObjects(holder->channels())) {
            // Two separate objects per channel: with a shared one an edit would change the
            // reference as well, and createMessage() would find no difference.
            COXTBaseChannelSettings *reference = channel->createSettings();
            COXTBaseChannelSettings *working = channel->createSettings();
            m_channel->addItem(channel->displayName());
            const int index = m_channel->count() - 1;
            m_channel->setItemData(index, pointerData(reference), ReferenceRole);
            m_channel->setItemData(index, pointerData(working), WorkingCopyRole);
        }
    }
    // Sorting moves whole items, so the pointers stay with their names. The current item moves
    // too: with "B" added before "A", "B" is current and ends up in row 1, which is why row 0 is
    // chosen again below.
    m_channel->model()->sort(0, Qt::AscendingOrder);
    if (m_channel->count() == 0)
        return;
    m_channel->setCurrentIndex(0);
    COXTBaseChannelSettings *working = settingsAt(0, WorkingCopyRole);
    // The type of the first channel decides the editor for the whole list. For another type
    // m_editor stays null, and its users test for that.
    if (objectCast<COXTKVT80Model7ChannelSettings>(working))
        m_editor = new CKVT80Model7ChannelSettingsWidget;
    else if (objectCast<COXTKVT80Model14ChannelSettings>(working))
        m_editor = new CKVT80Model14ChannelSettingsWidget;
    if (!m_editor)
        return;
    m_editor->setChannelSettings(working);
    m_settingsLayout->insertWidget(0, m_editor);
    // setTabOrder() links two widgets at a time, so the chain is built step by step: channel list,
    // first input, second input and so on, then OK.
    QWidget *previous = m_channel;
    for (QWidget *input : m_editor->getInputWidgets()) {
        setTabOrder(previous, input);
        previous = input;
    }
    setTabOrder(previous, m_ok);
}

COXTBaseChannelSettings *CFormChannelsSettings::settingsAt(int index, int role) const
{
    // A row of -1 gives an invalid QVariant, whose value is 0 and so a null pointer. Callers have
    // to expect null.
    auto *settings = reinterpret_cast<COXTBaseChannelSettings *>(m_channel->itemData(index, role).value<quintptr>());
    return objectCast<COXTBaseChannelSettings>(settings);
}

COXTMessage *CFormChannelsSettings::createMessage() const
{
    QList<COXTBaseChannelSettings *> changed;
    for (int i = 0; i < m_channel->count(); ++i) {
        const COXTBaseChannelSettings *reference = settingsAt(i, ReferenceRole);
        const COXTBaseChannelSettings *working = settingsAt(i, WorkingCopyRole);
        // The message gets clones because the working copies die with the dialog, while the
        // message is used after that.
        if (reference && working && !reference->isEqual(working))
            changed.append(working->clone());
    }
    if (changed.isEmpty())
        return nullptr;
    return createChangeChannelSettingsMessage(m_deviceGuid, changed);
}

void CFormChannelsSettings::accept()
{
    for (int i = 0; i < m_channel->count(); ++i) {
        const COXTBaseChannelSettings *working = settingsAt(i, WorkingCopyRole);
        // A negative result means that there is nothing to refuse; otherwise it is the position of
        // the faulty value among the editor's inputs. Channels not on display are checked too,
        // since their edits are kept.
        const int field = thresholdOrderFault(settingsAt(i, ReferenceRole), working);
        if (field < 0)
            continue;
        // Done before the message box, so that the slot loads this channel into the editor and the
        // input focused below belongs to the value at fault.
        m_channel->setCurrentIndex(i);
        QMessageBox box(QMessageBox::Warning, QObject::tr("Warning", "MessageBox"),
                        m_channel->itemText(i) + QStringLiteral(": ") + thresholdOrderText(working), QMessageBox::Ok,
                        this);
        // Keeps a channel name with characters such as "<" from being shown as rich text.
        box.setTextFormat(Qt::PlainText);
        box.button(QMessageBox::Ok)->setText(QObject::tr("OK", "MessageBox"));
        box.exec();
        if (m_editor && field < m_editor->getInputWidgets().size()) {
            auto *input = qobject_cast<QAbstractSpinBox *>(m_editor->getInputWidgets().at(field));
            if (input) {
                input->selectAll();
                input->setFocus();
            }
        }
        return;
    }
    CManagerSavedGeometryDialog::accept();
}

void CFormChannelsSettings::slotLoadSettings()
{
    CManagerSavedGeometryDialog::slotLoadSettings();
    // adjustSize() changes both dimensions, so the width is saved before it and put back
    // afterwards. The height that fits the editor is then fixed.
    const int width = this->width();
    adjustSize();
    setFixedHeight(height());
    resizeWithinScreen(this, QSize(width, height()));
}

void CFormChannelsSettings::slotChannelCurrentIndexChanged(int index)
{
    if (!m_editor)
        return;
    if (COXTBaseChannelSettings *working = settingsAt(index, WorkingCopyRole))
        m_editor->setChannelSettings(working);
}

void CFormChannelsSettings::slotConnectionSystemDeinitialized(const QUuid &connectionGuid)
{
    if (connectionGuid == m_connectionGuid)
        reject();
}

void CFormChannelsSettings::slotConnectionDeletedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    if (connectionGuid == m_connectionGuid && deviceGuid == m_deviceGuid)
        reject();
}

} // namespace OXTGui
