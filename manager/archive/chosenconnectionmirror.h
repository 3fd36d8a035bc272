#pragma once

#include <QScopedPointer>
#include <QUuid>

namespace OXTClient {
class CMirrorLocker;
} // namespace OXTClient

namespace OXTCore {
class COXTSystem;
} // namespace OXTCore

namespace OXTGui {

// The chosen connection's mirror under its read lock, for as long as the
// handling of one of its notices runs; no system when the connection is not
// the chosen one, not connected, or has no directory.
//
//     CChosenConnectionMirror mirror(connectionGuid, isChosen);
//     if (COXTSystem *system = mirror.system()) ...
class CChosenConnectionMirror
{
public:
    CChosenConnectionMirror(const QUuid &connectionGuid, bool chosen);
    ~CChosenConnectionMirror();
    CChosenConnectionMirror(const CChosenConnectionMirror &) = delete;
    CChosenConnectionMirror &operator=(const CChosenConnectionMirror &) = delete;

    OXTCore::COXTSystem *system() const { return m_system; }

private:
    QScopedPointer<OXTClient::CMirrorLocker> m_locker;
    OXTCore::COXTSystem *m_system = nullptr;
};

} // namespace OXTGui
