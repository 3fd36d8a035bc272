/*
 * Lets the user pick one server connection and the groups of directories to load. The constructor
 * builds the widgets and then fills the list once from the connection holder, keeping those that
 * are connected and whose account may edit directories. The list is a snapshot: connections that
 * come or go while the dialog is open do not change it. After acceptance the caller reads the guid
 * and the bits; the dialog itself loads nothing.
 */
#include "formselectconnection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "clientconnection.h"
#include "connectionholder.h"
#include "model/accountoperations.h"
#include "model/interactionaccountregistry.h"

namespace OXTGui {

using OXTClient::CClientConnection;

namespace {

// Looks texts up under the context "DialogSelectConnection" instead of the class name, so
// translations must be filed under that context.
QString formText(const char *text)
{
    return QCoreApplication::translate("DialogSelectConnection", text);
}

// The parent owns the box and the layout only places it; the name becomes its object name.
QCheckBox *checkBox(QWidget *parent, QLayout *layout, const char *name, const char *text)
{
    auto *box = new QCheckBox(formText(text), parent);
    box->setObjectName(QLatin1String(name));
    layout->addWidget(box);
    return box;
}

} // namespace

CFormSelectConnection::CFormSelectConnection(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(QStringLiteral("DialogSelectConnection"));
    setWindowTitle(formText("Select connection"));
    resize(500, 177);
    setMinimumWidth(500);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QObject::tr("Choose connection and parameters which need to be loaded",
                                         "FormSelectConnection"),
                             this);
    label->setObjectName(QStringLiteral("labelText"));
    layout->addWidget(label);
    m_connections = new QComboBox(this);
    m_connections->setObjectName(QStringLiteral("comboBoxServerConnections"));
    layout->addWidget(m_connections);
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frameDirectories"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    auto *groups = new QVBoxLayout(frame);
    m_divisions = checkBox(frame, groups, "checkBoxDivisions", "Subdivisions, brigades and works");
    m_geoObjects = checkBox(frame, groups, "checkBoxGeoObjects", "Geo-objects");
    m_devices = checkBox(frame, groups, "checkBoxDevices", "Devices");
    layout->addWidget(frame);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(formText("OK"), this);
    m_ok->setObjectName(QStringLiteral("pushButtonOK"));
    auto *cancel = new QPushButton(formText("Cancel"), this);
    cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because it uses both m_connections and m_ok.
    fillServerConnections();
}

void CFormSelectConnection::fillServerConnections()
{
    m_connections->clear();
    for (const CClientConnection *connection : OXTClient::CClientConnectionHolder::instance()->connections()) {
        // The null test has to stand first, as the other two conditions read from the connection.
        // The account is found by the connection's interactionGuid, while the list stores its
        // guid.
        if (connection && connection->state() == CClientConnection::Connected
            && OXTCore::CInteractionAccountRegistry::instance()->hasAccess(connection->interactionGuid(),
                                                                             OXTCore::OperationEditDirectories))
            m_connections->addItem(connection->name(), QVariant::fromValue(connection->guid()));
    }
    // Sorts by the shown name. The guid is stored in the same item as the name, so the two move
    // together.
    m_connections->model()->sort(0, Qt::AscendingOrder);
    // Has to run before the placeholder is added: with no usable connection the count is 0 here
    // but 1 afterwards, which would enable OK.
    m_ok->setEnabled(m_connections->count() > 0);
    // The placeholder carries a null guid, so getServerConnectionGuid() gives null for it.
    if (m_connections->count() == 0)
        m_connections->addItem(QObject::tr("No available server connections", "stdafx"), QVariant::fromValue(QUuid()));
    // The first item added became the current one and kept that role through the sort. Added as
    // "B", "A", the list would otherwise open on "B" instead of on its first row.
    m_connections->setCurrentIndex(0);
}

QUuid CFormSelectConnection::getServerConnectionGuid() const
{
    return m_connections->currentData().toUuid();
}

QBitArray CFormSelectConnection::getSelectedDirectories() const
{
    // The bit positions are a contract with the caller. Subdivisions and devices ticked without
    // geo-objects gives 1, 0, 1; the boxes start unticked, which gives 0, 0, 0.
    QBitArray groups(3);
    groups.setBit(0, m_divisions->isChecked());
    groups.setBit(1, m_geoObjects->isChecked());
    groups.setBit(2, m_devices->isChecked());
    return groups;
}

} // namespace OXTGui
