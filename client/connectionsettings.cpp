/*
 * Describes connection records and the map that holds them as tables of named properties, through
 * which they pass to and from JSON. Most entries bind a name and a number straight to a member.
 * The password entry instead has its own writer and reader, because one JSON value stands for two
 * members: the clear text and its protected form. These two are set together, by setPassword or by
 * the reader, and the writer relies on that.
 */
#include "connectionsettings.h"

#include <QJsonObject>

#include "model/properties.h"
#include "passwordprotector.h"

namespace OXTClient {

using namespace OXTCore;

COXTConnectionCore::~COXTConnectionCore() = default;

void COXTConnectionCore::setPassword(const QString &password)
{
    m_password = password;
    // Replaces any text kept from the file too; otherwise the writer would prefer the old one and
    // the new password would be lost on save.
    m_storedPassword = OXTClient::protectPassword(password);
}

// The file keeps the password only in its protected form; a clear value from
// an older file is read as it is and protected by the next save. A protected
// value this manager cannot open (its keyring not reachable now) is written
// back as it was read, never replaced by an empty one.
void COXTConnectionCore::addPasswordProperty(SClassInfo *info)
{
    auto *password = new SPropertyInfo;
    password->name = QStringLiteral("Password");
    password->propertyId = 40;
    password->writer = [](SJsonWriteContext &, QJsonObject &entry, const COXTObject *object) {
        // The cast is unchecked, so this property may only be added to the class info of
        // COXTConnectionCore.
        const auto *record = static_cast<const COXTConnectionCore *>(object);
        // An empty stored text follows a clear value: "abc" read from the file leaves it empty, so
        // the save protects m_password. The record is const here, so the result is not kept.
        entry.insert(QStringLiteral("Password"), record->m_storedPassword.isEmpty()
                                                     ? OXTClient::protectPassword(record->m_password)
                                                     : record->m_storedPassword);
    };
    password->reader = [](SJsonReadContext &, const QJsonObject &entry, COXTObject *object) {
        const QJsonValue value = entry.value(QLatin1String("Password"));
        // With the entry absent or not a string, both members stay as they were.
        if (!value.isString())
            return;
        auto *record = static_cast<COXTConnectionCore *>(object);
        record->m_password = OXTClient::unprotectPassword(value.toString());
        // Kept only when recognised as protected, since the writer would put a clear value back
        // unchanged.
        record->m_storedPassword = OXTClient::isProtectedPassword(value.toString()) ? value.toString() : QString();
    };
    info->addProperty(password);
}

void COXTConnectionCore::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTConnectionCore>("COXTConnectionCore");
    addProperty(info, "Name", 24, &COXTConnectionCore::m_name, EChange::No);
    addProperty(info, "Host", 28, &COXTConnectionCore::m_host, EChange::No);
    addProperty(info, "Port", 32, &COXTConnectionCore::m_port, EChange::No);
    addProperty(info, "Login", 36, &COXTConnectionCore::m_login, EChange::No);
    // Its number, 40, falls between Login and AutoConnection.
    addPasswordProperty(info);
    addProperty(info, "AutoConnection", 44, &COXTConnectionCore::m_autoConnection, EChange::No);
    addProperty(info, "AskPassword", 45, &COXTConnectionCore::m_askPassword, EChange::No);
    addProperty(info, "AutoReconnection", 46, &COXTConnectionCore::m_autoReconnection, EChange::No);
    addProperty(info, "ReconnectTimeout", 48, &COXTConnectionCore::m_reconnectTimeout, EChange::No);
    addProperty(info, "ConnectionTimeout", 52, &COXTConnectionCore::m_connectionTimeout, EChange::No);
    addProperty(info, "WaitAnswerTimeout", 56, &COXTConnectionCore::m_waitAnswerTimeout, EChange::No);
    addProperty(info, "WaitWriteDataTimeout", 60, &COXTConnectionCore::m_waitWriteDataTimeout, EChange::No);
    addProperty(info, "AttemptsOfResendData", 64, &COXTConnectionCore::m_attemptsOfResendData, EChange::No);
    addProperty(info, "LoginAnswerTimeout", 68, &COXTConnectionCore::m_loginAnswerTimeout, EChange::No);
    addProperty(info, "IdleCheckInterval", 72, &COXTConnectionCore::m_idleCheckInterval, EChange::No);
    addProperty(info, "IdleCheckAnswerTimeout", 76, &COXTConnectionCore::m_idleCheckAnswerTimeout, EChange::No);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTConnectionCore)

COXTConnectionHolderCore::~COXTConnectionHolderCore() = default;

void COXTConnectionHolderCore::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTConnectionHolderCore>("COXTConnectionHolderCore");
    // The defaulted destructor matches this: it frees the map, not the records its pointers lead
    // to.
    addProperty(info, "ConnectionsMap", 24, &COXTConnectionHolderCore::m_connectionsMap, EChange::No,
                EOwnership::Shared);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTConnectionHolderCore)

} // namespace OXTClient
