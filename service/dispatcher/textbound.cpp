/*
 * Measures the longest text in a message and, when it passes the limit, logs the refusal, sends
 * the sender a pop-up note and returns true. False means that the message fits or is exempt.
 */
#include "textbound.h"

#include <QCoreApplication>
#include <QScopedPointer>

#include "dispatcher/serverdispatcher.h"
#include "dispatcher/serverinteractionmanager.h"
#include "dispatcher/serverreplyfactory.h"
#include "model/interactionaccountregistry.h"
#include "model/logger.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
#include "model/objecttexts.h"

namespace OXTServer {

using namespace OXTCore;

bool refusedForLongText(CServerDispatcher &dispatcher, const QUuid &interactionGuid, const COXTMessage *message)
{
    // Before login only the login and the identification answer arrive;
    // their handlers refuse or cut what does not fit. The identification
    // answer (57) is only written to the log, cut, at any time.
    if (message->code() == MsgClientIdentification
        || !CInteractionAccountRegistry::instance()->contains(interactionGuid))
        return false;
    // The exemptions come first, so the texts of an exempt message are not measured at all.
    const int longest = longestTextOf(message);
    // The limit itself is allowed: a text of exactly kMaxTextFieldLength characters passes, one
    // character more is refused.
    if (longest <= kMaxTextFieldLength)
        return false;
    // The manager may be null; the log line then carries an empty address, and the refusal goes on
    // all the same.
    const CServerInteractionManager *manager = dispatcher.serverInteractionManager();
    CLogger::instance()->writeLog(QStringLiteral("CServerDispatcher::processMessage() message %1 from [%2] refused: "
                                                 "a text of %3 characters, more than %4")
                                      .arg(message->code())
                                      .arg(manager ? manager->peerAddress(interactionGuid) : QString())
                                      .arg(longest)
                                      .arg(kMaxTextFieldLength),
                                  CLogger::Main);
    const QString note = QCoreApplication::translate("ServerDispatcher",
                                                     "The service refused the request: one of its texts is longer "
                                                     "than %1 characters.")
                             .arg(kMaxTextFieldLength);
    // The note stays owned here and is deleted on return; sendMessage() gets only a borrowed
    // pointer.
    QScopedPointer<COXTMessage> answer(createPopUpNoteMessage(note));
    dispatcher.sendMessage(answer.data(), interactionGuid, false);
    return true;
}

} // namespace OXTServer
