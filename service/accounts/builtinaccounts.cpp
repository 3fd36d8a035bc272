/*
 * Supplies the logins and password hashes of the built-in administrator and guest accounts, and
 * finds accounts at login. Settings are read from an ini file and the environment, then handed to
 * a provider that the account model calls with an account type. An administrator without a
 * configured password gets a random one, left in a file for the operator. At login, accounts are
 * first gathered by name and then told apart by password.
 */
#include "builtinaccounts.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSettings>

#include "model/account.h"
#include "model/accountholder.h"
#include "model/corefunctions.h"
#include "model/logger.h"
#include "model/passwordhash.h"
#include "platform/folders.h"
#include "platform/savefile.h"

#include <memory>
#include <mutex>

namespace OXTServer {

using namespace OXTCore;

namespace {

constexpr int kGeneratedPasswordLength = 20;

// A variable that is unset or holds only spaces gives the fallback. Otherwise the value is
// returned untrimmed, so spaces around a password count as part of it.
QString environmentOr(const QProcessEnvironment &environment, const char *name, const QString &fallback)
{
    const QString value = environment.value(QLatin1String(name));
    return value.trimmed().isEmpty() ? fallback : value;
}

QString generatePassword()
{
    // Leaves out I, O, l, 0 and 1, which are easily misread when the password is copied by hand.
    // The 57 characters that remain give about 5.8 bits each, some 116 bits for 20 characters.
    static const QString alphabet =
        QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
    QString password;
    for (int i = 0; i < kGeneratedPasswordLength; ++i)
        password.append(alphabet.at(QRandomGenerator::system()->bounded(alphabet.size())));
    return password;
}

bool writeOwnerOnlyFile(const QString &path, const QByteArray &bytes)
{
    // The folder may not exist yet when the first configuration is created.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return OXTPlatform::writeFileAtomically(path, bytes, nullptr, true);
}

QString storedForm(const QString &clearPassword, int iterations)
{
    // Zero or a negative count leaves the number of iterations to hashClearPassword's own default.
    return iterations > 0 ? hashClearPassword(clearPassword, iterations) : hashClearPassword(clearPassword);
}

// Gives the stored administrator password: the hash of the configured one, or
// of a fresh random one that is written once for the operator.
class CBuiltInAccountSource
{
public:
    CBuiltInAccountSource(const SBuiltInAccountSettings &settings, const QString &folder, int iterations)
        : m_settings(settings), m_folder(folder), m_iterations(iterations) {}

    SBuiltInAccount account(int accountType)
    {
        if (accountType == AccountTypeAdministrator)
            return {m_settings.administratorLogin, administratorPassword()};
        if (accountType == AccountTypeGuest)
            return {m_settings.guestLogin, guestPassword()};
        return defaultBuiltInAccount(accountType);
    }

private:
    // Without a configured password each call draws a new one and writes the file again, so the
    // hash returned belongs to the file written by that same call.
    QString administratorPassword()
    {
        if (!m_settings.administratorPassword.isEmpty())
            return storedForm(m_settings.administratorPassword, m_iterations);
        const QString clear = generatePassword();
        const QString path = initialAdministratorPasswordFile(m_folder);
        // The file is written before the hash is given out: if that fails, the account gets the
        // unusable hash instead of a password nobody could know. The newline is only in the file
        // and is not part of the hashed password.
        if (!writeOwnerOnlyFile(path, clear.toUtf8() + '\n')) {
            CLogger::instance()->writeLog(
                QStringLiteral("Cannot write the initial administrator password to %1; "
                               "set OXT_ADMIN_PASSWORD and create the configuration again").arg(path));
            return unusablePasswordHash();
        }
        CLogger::instance()->writeLog(
            QStringLiteral("The initial administrator password is in %1").arg(path));
        return storedForm(clear, m_iterations);
    }

    QString guestPassword() const
    {
        // No password is made up for a guest: without a configured one the account gets the
        // unusable hash, not the hash of an empty text.
        if (m_settings.guestPassword.isEmpty())
            return unusablePasswordHash();
        return storedForm(m_settings.guestPassword, m_iterations);
    }

    SBuiltInAccountSettings m_settings;
    QString m_folder;
    int m_iterations;
};

// Case and outer spaces do not count: " Admin " matches "admin".
bool loginsMatch(const QString &stored, const QString &given)
{
    return stored.trimmed().toUpper() == given.trimmed().toUpper();
}

// Adds every match instead of stopping at the first, as accounts may share a login.
void appendCandidates(QList<SLoginCandidate> &candidates, const QMap<QUuid, COXTAccount *> &accounts,
                      const QString &login)
{
    for (const COXTAccount *account : accounts) {
        if (account && loginsMatch(account->login(), login))
            candidates.append({account->objectGuid(), account->password()});
    }
}

} // namespace

// The environment wins over the file, and the file over the defaults: with Login=chief in the file
// and OXT_ADMIN_LOGIN=boss, the login is boss. A blank variable leaves the file's value in place.
SBuiltInAccountSettings SBuiltInAccountSettings::fromSettingsFile(const QString &configurationsFolder)
{
    SBuiltInAccountSettings result;
    const QString path = OXTPlatform::joinPath(configurationsFolder, QStringLiteral("BuiltInAccounts.ini"));
    if (QFileInfo::exists(path)) {
        QSettings file(path, QSettings::IniFormat);
        result.administratorLogin = file.value(QStringLiteral("Administrator/Login"), result.administratorLogin).toString();
        result.administratorPassword = file.value(QStringLiteral("Administrator/Password")).toString();
        result.guestLogin = file.value(QStringLiteral("Guest/Login"), result.guestLogin).toString();
        result.guestPassword = file.value(QStringLiteral("Guest/Password")).toString();
    }
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    result.administratorLogin = environmentOr(environment, "OXT_ADMIN_LOGIN", result.administratorLogin);
    result.administratorPassword = environmentOr(environment, "OXT_ADMIN_PASSWORD", result.administratorPassword);
    result.guestLogin = environmentOr(environment, "OXT_GUEST_LOGIN", result.guestLogin);
    result.guestPassword = environmentOr(environment, "OXT_GUEST_PASSWORD", result.guestPassword);
    // environmentOr passes over blank variables but hands back a blank fallback, so an empty Login
    // in the file can still arrive here.
    if (result.administratorLogin.trimmed().isEmpty())
        result.administratorLogin = QStringLiteral("admin");
    if (result.guestLogin.trimmed().isEmpty())
        result.guestLogin = QStringLiteral("guest");
    return result;
}

void installBuiltInAccounts(const SBuiltInAccountSettings &settings, const QString &configurationsFolder,
                            int iterations)
{
    auto source = std::make_shared<CBuiltInAccountSource>(settings, configurationsFolder, iterations);
    // Held by shared pointers, the source and the mutex outlive this function, and copies of the
    // provider use the same pair.
    auto mutex = std::make_shared<std::mutex>();
    setBuiltInAccountProvider([source, mutex](int accountType) {
        // One call at a time: two threads asking for the administrator together could otherwise
        // each write a password file, and the hash kept might not fit the file left behind.
        std::lock_guard<std::mutex> locker(*mutex);
        return source->account(accountType);
    });
}

void uninstallBuiltInAccounts()
{
    setBuiltInAccountProvider(BuiltInAccountProvider());
}

QString initialAdministratorPasswordFile(const QString &configurationsFolder)
{
    return OXTPlatform::joinPath(configurationsFolder, QStringLiteral("InitialAdministratorPassword"));
}

QList<SLoginCandidate> loginCandidates(const COXTAccountHolder *holder, const QString &login)
{
    QList<SLoginCandidate> candidates;
    if (!holder)
        return candidates;
    // User-defined accounts come before system ones, and accountByLogin takes the first that fits,
    // so they win where both login and password are the same.
    appendCandidates(candidates, holder->userDefinedAccounts(), login);
    appendCandidates(candidates, holder->systemAccounts(), login);
    return candidates;
}

// Tries the digest against each account with this login, so accounts that share a login are told
// apart by their passwords. Null when none fits; a null holder gives no candidates, so it is never
// dereferenced in the loop.
COXTAccount *accountByLogin(const COXTAccountHolder *holder, const QString &login, const QString &passwordHash)
{
    for (const SLoginCandidate &candidate : loginCandidates(holder, login)) {
        if (verifyLoginDigest(passwordHash, candidate.storedPassword))
            return holder->account(candidate.accountGuid);
    }
    return nullptr;
}

} // namespace OXTServer
