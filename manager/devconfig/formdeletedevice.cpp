/*
 * Asks for confirmation and settles whether the archive choice is offered at all. The constructor
 * builds the form and then compares the number of selected devices with the number that
 * videoUnits() recognises. That static function needs no dialog, so an opener can use it to split
 * the selection by the same rule.
 */
#include "formdeletedevice.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "clientconnection.h"
#include "connectionholder.h"
#include "devconfig/dialogbuttons.h"
#include "mirrorlocker.h"
#include "model/device.h"
#include "model/system.h"
#include "state/connectionfrontsystems.h"
#include "widgets/screenfit.h"

using namespace OXTCore;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;

namespace OXTGui {

namespace {

const char *const Form = "DialogDeleteDevice";
// QT_TRANSLATE_NOOP just marks the text for the translation tools. The lookup happens later in
// formText(), because no translator is installed yet when static data is initialised.
const char *const Question = QT_TRANSLATE_NOOP("DialogDeleteDevice", "Do you really want to delete device(s)?");

QString formText(const char *text)
{
    return QCoreApplication::translate(Form, text);
}

// Adds up the lists of the connections: two devices on one and one on another give 3.
int deviceCount(const CFormDeleteDevice::TDevices &devices)
{
    int count = 0;
    for (const QList<QUuid> &list : devices)
        count += list.size();
    return count;
}

} // namespace

CFormDeleteDevice::CFormDeleteDevice(bool deleteArchive, const TDevices &devices, QWidget *parent,
                                     Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
{
    setObjectName(QLatin1String(Form));
    setWindowTitle(formText("Delete device"));
    resizeWithinScreen(this, QSize(298, 97));
    setMinimumSize(0, 97);
    // 16777215 is Qt's largest widget size, so the width is unlimited while the equal minimum and
    // maximum keep the height at 97.
    setMaximumSize(16777215, 97);
    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    auto *questionRow = new QHBoxLayout;
    questionRow->setObjectName(QStringLiteral("horizontalLayout"));
    auto *question = new QLabel(formText(Question), this);
    question->setObjectName(QStringLiteral("labelDeleteDevice"));
    question->setAlignment(Qt::AlignCenter);
    questionRow->addWidget(question);
    outer->addLayout(questionRow);
    m_deleteArchive = new QCheckBox(formText("Delete archive"), this);
    m_deleteArchive->setObjectName(QStringLiteral("checkBoxDeleteArchive"));
    outer->addWidget(m_deleteArchive);
    const SDialogButtons buttons = dialogButtons(this, Form, "horizontalLayout_2", "pushButtonOk");
    outer->addLayout(buttons.layout);
    setTabOrder(m_deleteArchive, buttons.ok);
    setTabOrder(buttons.ok, buttons.cancel);

    question->setText(tr("Do you really want to delete device(s)?", "CFormDeleteDevice"));
    m_deleteArchive->setChecked(deleteArchive);
    const int total = deviceCount(devices);
    // Without the test for more than 0 an empty selection would match as 0 == 0 and hide the
    // choice. Two video units among three devices give 2 against 3, so the box stays visible with
    // the caller's preset. A device on a lost connection counts in the total but not as a video
    // unit.
    if (total > 0 && deviceCount(videoUnits(devices)) == total) {
        m_deleteArchive->setChecked(true);
        m_deleteArchive->hide();
    }
}

bool CFormDeleteDevice::isDeleteArchive() const
{
    // Hiding the box does not change its state, so this is true for a selection made up of video
    // units.
    return m_deleteArchive->isChecked();
}

CFormDeleteDevice::TDevices CFormDeleteDevice::videoUnits(const TDevices &devices)
{
    TDevices videos;
    for (auto entry = devices.cbegin(); entry != devices.cend(); ++entry) {
        CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(entry.key());
        if (!connection || connection->state() != CClientConnection::Connected || !frontSystemOf(connection))
            continue;
        // Taken anew in each pass and released at its end, so just one mirror is locked at a time
        // by this loop.
        const CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        const COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
        if (!system || !system->deviceHolder())
            continue;
        for (const QUuid &guid : entry.value()) {
            const COXTDevice *device = system->deviceHolder()->device(guid);
            // A device that has left the mirror is skipped. The entry for a connection is created
            // with its first video unit, so the result holds no empty lists.
            if (device && (device->deviceType() == DeviceTypeVideoreg10 || device->deviceType() == DeviceTypeVideoreg11))
                videos[entry.key()].append(guid);
        }
    }
    return videos;
}

} // namespace OXTGui
