#pragma once

#include <QUuid>

namespace OXTCore {
class COXTMessage;
} // namespace OXTCore

namespace OXTServer {

class CServerDispatcher;

// Whether the message of a logged-in manager holds a text (a parameter, a
// field of an object it carries, a change record's value) longer than
// kMaxTextFieldLength. Such a message is neither applied nor relayed: its
// sender gets a note (64) that says why, and the log a line that names the
// peer. A name of megabytes would otherwise be stored and sent to every
// manager at every login.
bool refusedForLongText(CServerDispatcher &dispatcher, const QUuid &interactionGuid,
                        const OXTCore::COXTMessage *message);

} // namespace OXTServer
