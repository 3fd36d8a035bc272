/*
 * Offers the connections whose account has the operations listed in m_operations and hands back
 * the chosen GUID. Both constructors run the same buildForm() and then adapt it: the one for a
 * device removes the directories frame, the other replaces the text. When any connection comes or
 * goes, refresh() asks for the list again and tries to keep the user's choice.
 */
#include "devconfig/formselectconnection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "connectionholder.h"
#include "devconfig/connectedproject.h"
#include "model/accountoperations.h"
#include "model/kvt80serialnumber.h"
#include "widgets/screenfit.h"

namespace OXTGui {

using OXTClient::CClientConnectionHolder;

namespace {

QString formText(const char *source)
{
    return QCoreApplication::translate("DialogSelectConnection", source);
}

} // namespace

CFormSelectConnection::CFormSelectConnection(const OXTCore::COXTKVT80SerialNumber *serialNumber,
                                             QUuid connectionGuid, QWidget *parent, Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
    , m_operations{OXTCore::OperationAddDevice, OXTCore::OperationLoadData}
    , m_preselected(connectionGuid)
{
    buildForm();
    // Deleting the frame also destroys the three check boxes, which are its children. Their
    // pointers must be nulled with it, because getSelectedDirectories() uses them to tell the two
    // variants apart.
    delete m_frameDirectories;
    m_frameDirectories = nullptr;
    m_divisions = m_geoObjects = m_devices = nullptr;
    // buildForm() leaves the "%1" in the label. It is filled in here, with empty text when there
    // is no serial number.
    m_labelText->setText(m_labelText->text().arg(serialNumber ? serialNumber->toUpperHex() : QString()));
    fillServerConnections();
}

CFormSelectConnection::CFormSelectConnection(QWidget *parent, Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
    , m_operations{OXTCore::OperationEditDirectories}
{
    buildForm();
    // Replaces the whole text, so the placeholder for the serial number does not show in this
    // variant.
    m_labelText->setText(QObject::tr("Choose connection and parameters which need to be loaded",
                                     "FormSelectConnection"));
    fillServerConnections();
}

CFormSelectConnection::~CFormSelectConnection() = default;

void CFormSelectConnection::buildForm()
{
    setObjectName(QStringLiteral("DialogSelectConnection"));
    resizeWithinScreen(this, QSize(500, 177));
    setMinimumWidth(500);
    setMaximumHeight(180);
    setWindowTitle(formText("Select connection"));
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    m_labelText = new QLabel(formText("Add device with serial number %1 to project in connection:"), this);
    m_labelText->setObjectName(QStringLiteral("labelText"));
    m_labelText->setTextFormat(Qt::PlainText);
    m_labelText->setWordWrap(true);
    layout->addWidget(m_labelText);
    m_connections = new QComboBox(this);
    m_connections->setObjectName(QStringLiteral("comboBoxServerConnections"));
    layout->addWidget(m_connections);
    m_frameDirectories = new QFrame(this);
    m_frameDirectories->setObjectName(QStringLiteral("frameDirectories"));
    m_frameDirectories->setFrameShape(QFrame::StyledPanel);
    m_frameDirectories->setFrameShadow(QFrame::Raised);
    auto *frameLayout = new QVBoxLayout(m_frameDirectories);
    frameLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    m_divisions = new QCheckBox(formText("Subdivisions, brigades and works"), m_frameDirectories);
    m_divisions->setObjectName(QStringLiteral("checkBoxDivisions"));
    m_geoObjects = new QCheckBox(formText("Geo-objects"), m_frameDirectories);
    m_geoObjects->setObjectName(QStringLiteral("checkBoxGeoObjects"));
    m_devices = new QCheckBox(formText("Devices"), m_frameDirectories);
    m_devices->setObjectName(QStringLiteral("checkBoxDevices"));
    frameLayout->addWidget(m_divisions);
    frameLayout->addWidget(m_geoObjects);
    frameLayout->addWidget(m_devices);
    layout->addWidget(m_frameDirectories);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_ok = new QPushButton(formText("OK"), this);
    m_ok->setObjectName(QStringLiteral("pushButtonOK"));
    m_cancel = new QPushButton(formText("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    setTabOrder(m_connections, m_ok);
    setTabOrder(m_ok, m_cancel);
    // OK and Cancel go straight to QDialog. Nothing is checked on acceptance, so the state of the
    // OK button is what holds back an acceptance without a qualified connection.
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionSystemInitialized, this,
            &CFormSelectConnection::slotConnectionSystemInitialized);
    connect(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionSystemDeinitialized, this,
            &CFormSelectConnection::slotConnectionSystemDeinitialized);
}

void CFormSelectConnection::fillServerConnections()
{
    // The test uses the function's result and not the combo box's count, since the box may hold a
    // line that says there are no connections.
    if (fillQualifiedConnections(m_connections, m_operations) == 0) {
        m_ok->setEnabled(false);
        return;
    }
    // Connections that came later make the choice possible again.
    m_ok->setEnabled(true);
    // m_preselected is set by the device constructor alone. In the directories variant it is null
    // and the first connection is taken.
    if (!m_preselected.isNull())
        m_connections->setCurrentIndex(m_connections->findData(QVariant::fromValue(m_preselected)));
    else
        m_connections->setCurrentIndex(0);
}

void CFormSelectConnection::refresh()
{
    if (m_connections->count() == 0)
        return;
    // Read before the refill, which replaces the items.
    const QUuid remembered = getServerConnectionGuid();
    fillServerConnections();
    // Restored by GUID because positions shift: when the first of two connections goes, the second
    // moves from row 1 to row 0. If the remembered one is gone, or the line without a GUID was
    // current, the choice made by fillServerConnections() stands.
    const int index = m_connections->findData(QVariant::fromValue(remembered));
    if (!remembered.isNull() && index >= 0)
        m_connections->setCurrentIndex(index);
}

// The GUID is ignored: whichever connection changed, the list is built again from the accounts'
// present rights.
void CFormSelectConnection::slotConnectionSystemInitialized(QUuid)
{
    refresh();
}

void CFormSelectConnection::slotConnectionSystemDeinitialized(QUuid)
{
    refresh();
}

QUuid CFormSelectConnection::getServerConnectionGuid() const
{
    if (m_connections->currentIndex() < 0)
        return QUuid();
    // A line without a GUID converts to a null QUuid, so the caller needs to test just for null.
    return m_connections->currentData().value<QUuid>();
}

QBitArray CFormSelectConnection::getSelectedDirectories() const
{
    // QBitArray starts with its bits false, which is the answer when the boxes were removed.
    // Testing m_divisions covers the other two pointers, because the three are set and nulled
    // together.
    QBitArray bits(3);
    if (m_divisions) {
        bits.setBit(0, m_divisions->isChecked());
        bits.setBit(1, m_geoObjects->isChecked());
        bits.setBit(2, m_devices->isChecked());
    }
    return bits;
}

} // namespace OXTGui
