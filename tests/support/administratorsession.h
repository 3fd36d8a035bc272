/*
 * Logs in and then serves typed views of the objects in the login answer. Call login() first and
 * go on only if it returned true: every accessor reads through answer, which stays null until the
 * acceptance arrives.
 */
#pragma once

// The real service's built-in administrator logged in over loopback, with the
// project as its login answer gave it: the accounts, the system and the
// server settings.

#include <QtTest>

#include <memory>

#include "clientconversation.h"
#include "eventwait.h"
#include "hangbound.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/messagecatalogue.h"
#include "model/serversettings.h"
#include "model/system.h"
#include "serviceprocess.h"

namespace OXTTest {

struct SAdministratorSession
{
    std::unique_ptr<CClientConversation> conversation;
    OXTCore::COXTMessage *answer = nullptr;

    bool login(quint16 port, int timeoutMs)
    {
        conversation = std::make_unique<CClientConversation>(port);
        conversation->login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
        if (!OXTTest::waitFor([this] { return conversation->countOf(OXTCore::MsgLoginAccepted) > 0; },
                              hangBound(timeoutMs)))
            return false;
        // Borrowed pointer: the conversation deletes the message in clear() and in its destructor,
        // so what the accessors return must not outlive either.
        answer = conversation->first(OXTCore::MsgLoginAccepted);
        // Four objects mean that indexes 1 to 3, which the accessors read, exist.
        return answer->objectCount() == 4;
    }
    const OXTCore::COXTAccount *account(const QString &login) const
    {
        // The login is compared exactly, case included; null means that no user-defined account
        // has it.
        for (const OXTCore::COXTAccount *account : accounts()->userDefinedAccounts()) {
            if (account->login() == login)
                return account;
        }
        return nullptr;
    }
    const OXTCore::COXTAccountHolder *accounts() const
    {
        return OXTCore::objectCast<OXTCore::COXTAccountHolder>(answer->object(1));
    }
    const OXTCore::COXTSystem *system() const { return OXTCore::objectCast<OXTCore::COXTSystem>(answer->object(2)); }
    const OXTCore::COXTServerSettings *settings() const
    {
        return OXTCore::objectCast<OXTCore::COXTServerSettings>(answer->object(3));
    }
};

} // namespace OXTTest
