/*
 * Gives the directory windows their shared access to a connection and its mirrored data, along
 * with their message boxes. connectedConnection is the gate for sending, for the account test and,
 * by default, for reading. CDirectoryReader takes the read lock when it is built, and its
 * accessors walk from the storage to the system and on to the holders, passing on null from the
 * first link that is missing. Pointers obtained from it may be used only while it lives and has
 * not been released.
 */
#include "directoryaccess.h"

#include <QMessageBox>
#include <QPushButton>

#include "clientconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/interactionaccountregistry.h"
#include "model/message.h"
#include "model/objectregistry.h"
#include "model/geoobjectsholder.h"
#include "model/system.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;

CClientConnection *connectedConnection(const QUuid &connectionGuid)
{
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    return connection && connection->state() == CClientConnection::Connected ? connection : nullptr;
}

// Takes ownership of the message: the caller must not touch it afterwards, whatever the result. A
// null message returns false without looking for a connection.
bool sendToService(const QUuid &connectionGuid, OXTCore::COXTMessage *message)
{
    CClientConnection *connection = message ? connectedConnection(connectionGuid) : nullptr;
    if (connection)
        connection->sendMessage(message);
    delete message;
    return connection != nullptr;
}

bool isAccountUnbound(const QUuid &connectionGuid)
{
    const CClientConnection *connection = connectedConnection(connectionGuid);
    return connection
        && OXTCore::CInteractionAccountRegistry::instance()->subdivisionGuid(connection->interactionGuid()).isNull();
}

CDirectoryReader::CDirectoryReader(const QUuid &connectionGuid, bool connectedOnly)
{
    const CClientConnection *connection = connectedOnly
        ? connectedConnection(connectionGuid)
        : CClientConnectionHolder::instance()->getConnection(connectionGuid);
    // Without a connection the locker stays null, which makes storage(), and through it the other
    // accessors, return null.
    if (connection)
        m_locker = std::make_unique<CMirrorLocker>(connection->interactionGuid(), CMirrorLocker::EMode::Read);
}

// Defaulted here and not in the header, where CMirrorLocker is only declared: unique_ptr needs the
// complete type to destroy it.
CDirectoryReader::~CDirectoryReader() = default;

OXTClient::CClientSharedDataStorage *CDirectoryReader::storage() const
{
    return m_locker ? m_locker->storage() : nullptr;
}

OXTCore::COXTSystem *CDirectoryReader::system() const
{
    return storage() ? storage()->system() : nullptr;
}

OXTCore::COXTStuffHolder *CDirectoryReader::stuffHolder() const
{
    return system() ? system()->stuffHolder() : nullptr;
}

OXTCore::COXTDeviceHolder *CDirectoryReader::deviceHolder() const
{
    return system() ? system()->deviceHolder() : nullptr;
}

OXTCore::COXTGeoObjectsHolder *CDirectoryReader::geoObjectsHolder() const
{
    return system() ? system()->geoObjectsHolder() : nullptr;
}

OXTCore::COXTAccountHolder *CDirectoryReader::accountHolder() const
{
    return storage() ? storage()->accountHolder() : nullptr;
}

void CDirectoryReader::release()
{
    // Pointers fetched earlier are no longer covered by the lock after this.
    m_locker.reset();
}

void showDirectoryWarning(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QObject::tr("Warning", "MessageBox"), text, QMessageBox::Ok, parent);
    // Plain text keeps a name containing "<" from being rendered as markup.
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(QObject::tr("OK", "MessageBox"));
    box.exec();
}

bool confirmDirectoryRemoval(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QObject::tr("Warning", "MessageBox"), text,
                    QMessageBox::Yes | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Yes)->setText(QObject::tr("Yes", "MessageBox"));
    box.button(QMessageBox::Cancel)->setText(QObject::tr("Cancel", "MessageBox"));
    // Escape or closing the box counts as Cancel, so the removal goes ahead only on an explicit
    // Yes.
    return box.exec() == QMessageBox::Yes;
}

void releaseObjectGuid(OXTCore::COXTObject *object)
{
    if (object)
        OXTCore::CObjectRegistry::instance()->unregisterObject(object->objectGuid(), object);
}

// "007" gives the int 7, so codes 9 and 10 sort by value. "12a", an empty code and "3000000000",
// which is beyond an int, stay text.
QVariant codeSortKey(const QString &code)
{
    bool isNumber = false;
    const int number = code.toInt(&isNumber, 10);
    return isNumber ? QVariant(number) : QVariant(code);
}

} // namespace OXTGui
