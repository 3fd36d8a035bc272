/*
 * Checks how an account is found from a login and a password digest, and how the administrator and
 * guest accounts are set up from settings, an ini file and environment variables. The installing
 * cases call installBuiltInAccounts, build a holder with createDefault, which takes no arguments,
 * and then log in through accountByLogin. What was installed therefore lives in process-wide
 * state, as do the environment variables, and cleanup resets both after every case. Lookups pass
 * the sha1Hash of the clear password, while the accounts store a salted or iterated form made from
 * it.
 */
#include "accounts/builtinaccounts.h"

#include "model/account.h"
#include "model/accountholder.h"
#include "model/corefunctions.h"
#include "model/passwordhash.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace OXTCore;
using namespace OXTServer;

namespace {

// Passed both to hashClearPassword and to installBuiltInAccounts, so hand-made and installed
// accounts cost the same small number of rounds.
constexpr int kTestIterations = 1000;

// Stores what hashClearPassword makes of the clear text, while the cases look up with sha1Hash of
// it, so a match also shows that the two forms agree.
COXTAccount *account(const QString &login, const QString &clear, int type)
{
    return COXTAccount::create(login, hashClearPassword(clear, kTestIterations), type,
                               COXTAccessTable::createNoAccessTable(), QUuid(), QString());
}

} // namespace

class tst_BuiltInAccounts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void accountByLogin_data();
    void accountByLogin();
    void userDefinedAccountFirst();
    void firstStartGeneratesAdministratorPassword();
    void givenPasswordsAreStoredHashed();
    void settingsFileAndEnvironment();
    void currentAccountKeepsItsOwnTable();

private:
    // One folder for the whole run. Cases that write files use subfolders of their own ("first",
    // "given", "settings"), so a password file left by one is not found by another.
    QTemporaryDir m_dir;
};

void tst_BuiltInAccounts::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("OXT_DATA_DIR", m_dir.path().toUtf8());
}

void tst_BuiltInAccounts::cleanup()
{
    // Runs after failed cases too. Without it the next createDefault could still hand out the
    // accounts of the case before.
    uninstallBuiltInAccounts();
    // A value left here would override the ini file in a later case, as settingsFileAndEnvironment
    // shows for the password.
    for (const char *name : {"OXT_ADMIN_LOGIN", "OXT_ADMIN_PASSWORD", "OXT_GUEST_LOGIN", "OXT_GUEST_PASSWORD"})
        qunsetenv(name);
}

// An empty expected login means that no account may be found.
void tst_BuiltInAccounts::accountByLogin_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");

    QTest::newRow("exact") << "Operator" << "secret" << "Operator";
    // Blanks around the login and its case are ignored, yet the account found reports its stored
    // spelling, "Operator".
    QTest::newRow("other case and blanks") << "  oPERATOR \t" << "secret" << "Operator";
    QTest::newRow("password is case-sensitive") << "operator" << "Secret" << "";
    // The digest is the right one for "Second", so a lookup that matched on the password alone
    // would fail here.
    QTest::newRow("wrong hash, other account has it") << "operator" << "other-secret" << "";
    QTest::newRow("second account") << "second" << "other-secret" << "Second";
    QTest::newRow("unknown login") << "nobody" << "secret" << "";
}

void tst_BuiltInAccounts::accountByLogin()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, expected);

    COXTAccountHolder holder;
    holder.insertUserDefinedAccount(account(QStringLiteral("Operator"), QStringLiteral("secret"), AccountTypeCustom));
    holder.insertUserDefinedAccount(account(QStringLiteral("Second"), QStringLiteral("other-secret"), AccountTypeCustom));
    COXTAccount *found = OXTServer::accountByLogin(&holder, login, sha1Hash(password));
    QCOMPARE(found ? found->login() : QString(), expected);
    // A null holder must give null, even for rows whose login and password are right.
    QVERIFY(!OXTServer::accountByLogin(nullptr, login, sha1Hash(password)));
}

// Login and password are equal in both accounts, and the system one goes in first, so neither a
// difference in data nor the order of insertion can make the user-defined one win.
void tst_BuiltInAccounts::userDefinedAccountFirst()
{
    COXTAccountHolder holder;
    COXTAccount *system = account(QStringLiteral("same"), QStringLiteral("pw"), AccountTypeAdministrator);
    COXTAccount *user = account(QStringLiteral("same"), QStringLiteral("pw"), AccountTypeCustom);
    holder.insertSystemAccount(system);
    holder.insertUserDefinedAccount(user);
    QCOMPARE(OXTServer::accountByLogin(&holder, QStringLiteral("SAME"), sha1Hash(QStringLiteral("pw"))), user);
}

// With no password in the settings, one is generated and written in clear to a file in the folder,
// while the account keeps just its hash.
void tst_BuiltInAccounts::firstStartGeneratesAdministratorPassword()
{
    const QString folder = m_dir.filePath(QStringLiteral("first"));
    installBuiltInAccounts(SBuiltInAccountSettings(), folder, kTestIterations);
    QScopedPointer<COXTAccountHolder> holder(COXTAccountHolder::createDefault());

    const QString path = initialAdministratorPasswordFile(folder);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The mask leaves three bits to look at: reading by group or others, and writing by others. An
    // empty result means none of them is set.
    QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    // Trimmed, so a line break at the end of the file does not become part of the password.
    const QString clear = QString::fromUtf8(file.readAll()).trimmed();
    QVERIFY(clear.size() >= 16);

    COXTAccount *admin = OXTServer::accountByLogin(holder.data(), QStringLiteral("admin"), sha1Hash(clear));
    QVERIFY(admin);
    QCOMPARE(admin->accountType(), int(AccountTypeAdministrator));
    QVERIFY(isPasswordHash(admin->password()));
    QVERIFY(!admin->password().contains(clear));
    // The guest has no usable password until one is set.
    QVERIFY(!OXTServer::accountByLogin(holder.data(), QStringLiteral("guest"), sha1Hash(QString())));
    // The generated password belongs to the administrator alone and must not open the guest
    // account.
    QVERIFY(!OXTServer::accountByLogin(holder.data(), QStringLiteral("guest"), sha1Hash(clear)));
}

void tst_BuiltInAccounts::givenPasswordsAreStoredHashed()
{
    const QString folder = m_dir.filePath(QStringLiteral("given"));
    SBuiltInAccountSettings settings;
    settings.administratorLogin = QStringLiteral("root");
    settings.administratorPassword = QStringLiteral("admin-pw");
    settings.guestPassword = QStringLiteral("guest-pw");
    installBuiltInAccounts(settings, folder, kTestIterations);
    QScopedPointer<COXTAccountHolder> holder(COXTAccountHolder::createDefault());

    // The password file is for generated passwords; a given one must not be written there.
    QVERIFY(!QFile::exists(initialAdministratorPasswordFile(folder)));
    COXTAccount *admin = OXTServer::accountByLogin(holder.data(), QStringLiteral("ROOT"), sha1Hash(QStringLiteral("admin-pw")));
    QVERIFY(admin);
    QVERIFY(isPasswordHash(admin->password()));
    // The settings name no guest login, so the default "guest" applies.
    COXTAccount *guest = OXTServer::accountByLogin(holder.data(), QStringLiteral("guest"), sha1Hash(QStringLiteral("guest-pw")));
    QVERIFY(guest);
    QCOMPARE(guest->accountType(), int(AccountTypeGuest));
}

void tst_BuiltInAccounts::settingsFileAndEnvironment()
{
    const QString folder = m_dir.filePath(QStringLiteral("settings"));
    QVERIFY(QDir().mkpath(folder));
    QFile ini(QDir(folder).filePath(QStringLiteral("BuiltInAccounts.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The guest section has no password on purpose: the setting must then come out empty.
    ini.write("[Administrator]\nLogin=chief\nPassword=from-file\n[Guest]\nLogin=visitor\n");
    ini.close();

    SBuiltInAccountSettings settings = SBuiltInAccountSettings::fromSettingsFile(folder);
    QCOMPARE(settings.administratorLogin, QStringLiteral("chief"));
    QCOMPARE(settings.administratorPassword, QStringLiteral("from-file"));
    QCOMPARE(settings.guestLogin, QStringLiteral("visitor"));
    QVERIFY(settings.guestPassword.isEmpty());

    qputenv("OXT_ADMIN_PASSWORD", "from-env");
    // A variable holding just blanks counts as unset, so the file's "visitor" stays, whereas
    // "from-env" replaces "from-file".
    qputenv("OXT_GUEST_LOGIN", "   ");
    settings = SBuiltInAccountSettings::fromSettingsFile(folder);
    QCOMPARE(settings.administratorPassword, QStringLiteral("from-env"));
    QCOMPARE(settings.guestLogin, QStringLiteral("visitor"));

    // A folder without the file gives the default logins. OXT_ADMIN_PASSWORD is still set at this
    // point, but the logins do not depend on it.
    settings = SBuiltInAccountSettings::fromSettingsFile(m_dir.filePath(QStringLiteral("none")));
    QCOMPARE(settings.administratorLogin, QStringLiteral("admin"));
    QCOMPARE(settings.guestLogin, QStringLiteral("guest"));
}

void tst_BuiltInAccounts::currentAccountKeepsItsOwnTable()
{
    QScopedPointer<COXTAccount> source(COXTAccount::create(QStringLiteral("u"), QString(), AccountTypeCustom,
                                                           COXTAccessTable::createFullAccessTable(), QUuid(),
                                                           QStringLiteral("d")));
    QScopedPointer<COXTCurrentAccount> current(source->createCurrentAccount());
    // Denying everything on the source after the copy was made shows whether the two share a
    // table: with a shared one, hasAccess(10) would turn false.
    source->accessTable()->denyAll();
    QVERIFY(current->hasAccess(10));
    QCOMPARE(current->description(), QStringLiteral("d"));
}

QTEST_GUILESS_MAIN(tst_BuiltInAccounts)
#include "tst_builtinaccounts.moc"
