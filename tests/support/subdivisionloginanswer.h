#pragma once

// The login answer of a scripted service (scriptedservice.h) to the
// administrator: a project with one subdivision of the given name, no
// devices. The messages are the service's own (its reply factory): whoever
// includes this links the service library.

#include <QByteArray>
#include <QScopedPointer>
#include <QString>
#include <QUuid>

#include "dispatcher/serverreplyfactory.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/jsongraph.h"
#include "model/message.h"
#include "model/serversettings.h"
#include "model/stuff.h"
#include "model/system.h"
#include "serviceprocess.h"

namespace OXTTest {

// Words of a dozen letters, cut to the length.
inline QString longSubdivisionName(int length)
{
    QString name;
    name.reserve(length + 16);
    while (name.size() < length)
        name += QStringLiteral("Subdivision ");
    name.truncate(length);
    return name;
}

inline QByteArray subdivisionLoginAnswer(const QString &name, QUuid *guid = nullptr)
{
    auto *system = new OXTCore::COXTSystem;
    system->setStuffHolder(new OXTCore::COXTStuffHolder);
    system->afterDeserialize();
    auto *subdivision = new OXTCore::COXTSubdivision;
    subdivision->setName(name);
    if (guid)
        *guid = subdivision->objectGuid();
    system->stuffHolder()->insertSubdivision(subdivision);
    auto *current = new OXTCore::COXTCurrentAccount;
    current->setLogin(CServiceProcess::adminLogin());
    current->setAccessTable(OXTCore::COXTAccessTable::createFullAccessTable());
    QScopedPointer<OXTCore::COXTMessage> answer(OXTServer::createLoginAcceptedMessage(
        current, new OXTCore::COXTAccountHolder, system, new OXTCore::COXTServerSettings));
    return OXTCore::objectToJson(answer.data());
}

} // namespace OXTTest
