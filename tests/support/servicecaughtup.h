#pragma once

// Whether the service has handled everything a manager's connection sent so
// far. The service handles one connection's messages in the order they came,
// and holds the later ones while slow work of an earlier one (a password's
// hash, say) runs aside: once it has answered a request sent now, whatever
// was sent before has been applied.

#include "eventwait.h"
#include <QList>
#include <QScopedPointer>
#include <QSignalSpy>
#include <QUuid>
#include <QVariant>
#include <QtTest>

#include "clientconnection.h"
#include "hangbound.h"
#include "model/message.h"
#include "model/messagefactory.h"

namespace OXTTest {

inline bool serviceCaughtUp(OXTClient::CClientConnection *connection, int timeoutMs = kHangMs)
{
    const QUuid request = QUuid::createUuid();
    QSignalSpy answers(connection, &OXTClient::CClientConnection::signalDispatcherGettedAvailableComPorts);
    QScopedPointer<OXTCore::COXTMessage> message(OXTCore::createGetComPortsMessage(request));
    connection->sendMessage(message.data());
    return OXTTest::waitFor(
        [&] {
            for (const QList<QVariant> &answer : qAsConst(answers)) {
                if (answer.at(1).toUuid() == request)
                    return true;
            }
            return false;
        },
        hangBound(timeoutMs));
}

} // namespace OXTTest
