#pragma once

#include <QString>
#include <QUuid>
#include <QVariant>

#include <memory>

class QWidget;

namespace OXTClient {
class CClientConnection;
class CClientSharedDataStorage;
class CMirrorLocker;
} // namespace OXTClient

namespace OXTCore {
class COXTAccountHolder;
class COXTDeviceHolder;
class COXTGeoObjectsHolder;
class COXTMessage;
class COXTObject;
class COXTStuffHolder;
class COXTSystem;
} // namespace OXTCore

namespace OXTGui {

// What the directory windows do the same way with a server connection: find
// it while it is connected, send an edit through it, read its mirror under
// its read lock, and ask or warn the operator.

// The connection under the GUID when it is in state 5 "Connected"; else null.
OXTClient::CClientConnection *connectedConnection(const QUuid &connectionGuid);

// Sends the message when the connection is connected, and deletes it in
// every case; true when it was sent.
bool sendToService(const QUuid &connectionGuid, OXTCore::COXTMessage *message);

// The account logged in through the connected connection is bound to no
// subdivision; false when the connection is not connected.
bool isAccountUnbound(const QUuid &connectionGuid);

// The connection's mirror held under its read lock for the reader's life;
// every accessor is null when a link is missing. With `connectedOnly`, only
// a connection in state 5 is read.
class CDirectoryReader
{
public:
    explicit CDirectoryReader(const QUuid &connectionGuid, bool connectedOnly = true);
    ~CDirectoryReader();
    CDirectoryReader(const CDirectoryReader &) = delete;
    CDirectoryReader &operator=(const CDirectoryReader &) = delete;

    OXTClient::CClientSharedDataStorage *storage() const;
    OXTCore::COXTSystem *system() const;
    OXTCore::COXTStuffHolder *stuffHolder() const;
    OXTCore::COXTDeviceHolder *deviceHolder() const;
    OXTCore::COXTGeoObjectsHolder *geoObjectsHolder() const;
    OXTCore::COXTAccountHolder *accountHolder() const;
    // Releases the lock early; the accessors are null afterwards.
    void release();

private:
    std::unique_ptr<OXTClient::CMirrorLocker> m_locker;
};

// A warning box titled "Warning" with one OK button.
void showDirectoryWarning(QWidget *parent, const QString &text);
// A warning box with "Yes" and "Cancel"; true on Yes.
bool confirmDirectoryRemoval(QWidget *parent, const QString &text);

// A new object to send to the service, kept out of the process's object
// registry: the mirror's copy of it, which may be decoded from the service's
// answer before the message is deleted, must be the one found by its GUID.
void releaseObjectGuid(OXTCore::COXTObject *object);
template <class T>
T *newOutgoingObject()
{
    T *object = new T;
    releaseObjectGuid(object);
    return object;
}

// The sort key of a code: an int when the whole code reads as a decimal
// integer, else the text.
QVariant codeSortKey(const QString &code);

} // namespace OXTGui
