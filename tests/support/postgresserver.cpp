#include "postgresserver.h"

#include "sqlrows.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimeZone>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OXTTest {

namespace {

constexpr int kReadyTimeoutMs = 60000;
constexpr int kStopTimeoutMs = 60000;
constexpr int kToolTimeoutMs = 120000;

// The newest server of Debian's layout, or the folder OXT_POSTGRES_BINDIR names.
QString findBinFolder()
{
    const QString chosen = qEnvironmentVariable("OXT_POSTGRES_BINDIR");
    QStringList candidates;
    if (!chosen.isEmpty()) {
        candidates.append(chosen);
    } else {
        QDir versions(QStringLiteral("/usr/lib/postgresql"));
        QStringList names = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
        for (const QString &name : names)
            candidates.append(versions.filePath(name + QStringLiteral("/bin")));
    }
    for (const QString &folder : candidates) {
        if (QFileInfo(folder + QStringLiteral("/postgres")).isExecutable()
            && QFileInfo(folder + QStringLiteral("/initdb")).isExecutable())
            return folder;
    }
    return QString();
}

QString serverAccount()
{
    const QString chosen = qEnvironmentVariable("OXT_POSTGRES_USER");
    return chosen.isEmpty() ? QStringLiteral("postgres") : chosen;
}

// The zone the tests' archive times are in, so that the server's timestamps
// without zone keep the local times the client binds.
QString timeZoneName()
{
    const QString tz = qEnvironmentVariable("TZ");
    if (!tz.isEmpty())
        return tz.startsWith(QLatin1Char(':')) ? tz.mid(1) : tz;
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

} // namespace

// Runs as the server account (when one is set) and gets SIGINT, a fast
// shutdown, when the thread that started it ends.
class CPostgresServer::CServerProcess : public QProcess
{
public:
    CServerProcess(long uid, long gid) : m_uid(uid), m_gid(gid) {}

protected:
    void setupChildProcess() override
    {
        if (m_gid >= 0) {
            ::setgroups(0, nullptr);
            if (::setgid(gid_t(m_gid)) != 0)
                ::_exit(126);
        }
        if (m_uid >= 0 && ::setuid(uid_t(m_uid)) != 0)
            ::_exit(126);
        ::prctl(PR_SET_PDEATHSIG, SIGINT);
    }

private:
    long m_uid;
    long m_gid;
};

CPostgresServer::CPostgresServer()
    : m_binFolder(findBinFolder()),
      m_password(QUuid::createUuid().toString(QUuid::Id128)),
      m_connectionName(QStringLiteral("oxt-postgres-fixture-") + QUuid::createUuid().toString(QUuid::Id128))
{
}

CPostgresServer::~CPostgresServer()
{
    stop();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QString CPostgresServer::unavailableReason()
{
    if (findBinFolder().isEmpty())
        return QStringLiteral("no PostgreSQL server programs (Debian package postgresql) under /usr/lib/postgresql");
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return QStringLiteral("no Qt SQL driver QPSQL (Debian package libqt5sql5-psql)");
    if (::geteuid() == 0 && !::getpwnam(serverAccount().toLocal8Bit().constData()))
        return QStringLiteral("running as root and there is no account \"%1\" to run the server as").arg(serverAccount());
    return QString();
}

QString CPostgresServer::socketFolder() const
{
    return m_root ? m_root->path() : QString();
}

QString CPostgresServer::dataFolder() const
{
    return QDir(socketFolder()).filePath(QStringLiteral("data"));
}

QString CPostgresServer::logText() const
{
    QFile file(QDir(socketFolder()).filePath(QStringLiteral("server.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool CPostgresServer::isRunning() const
{
    return m_server && m_server->state() != QProcess::NotRunning;
}

bool CPostgresServer::runTool(const QString &tool, const QStringList &arguments)
{
    CServerProcess process(m_uid, m_gid);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(socketFolder());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QDir(m_binFolder).filePath(tool), arguments);
    if (!process.waitForFinished(kToolTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        m_error = tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

bool CPostgresServer::initialise()
{
    const QString reason = unavailableReason();
    if (!reason.isEmpty()) {
        m_error = reason;
        return false;
    }
    m_root = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("oxt-pg-XXXXXX")));
    if (!m_root->isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString passwordFile = QDir(socketFolder()).filePath(QStringLiteral("password"));
    QFile file(passwordFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_password.toUtf8() + '\n') <= 0) {
        m_error = QStringLiteral("cannot write ") + passwordFile;
        return false;
    }
    file.close();
    if (::geteuid() == 0) {
        const passwd *account = ::getpwnam(serverAccount().toLocal8Bit().constData());
        m_uid = long(account->pw_uid);
        m_gid = long(account->pw_gid);
        for (const QString &path : {socketFolder(), passwordFile}) {
            if (::chown(QFile::encodeName(path).constData(), uid_t(m_uid), gid_t(m_gid)) != 0) {
                m_error = QStringLiteral("cannot give ") + path + QStringLiteral(" to ") + serverAccount();
                return false;
            }
        }
    }
    ::chmod(QFile::encodeName(socketFolder()).constData(), 0700);
    const bool made = runTool(QStringLiteral("initdb"),
                              {QStringLiteral("-D"), dataFolder(), QStringLiteral("-U"), userName(),
                               QStringLiteral("--pwfile=") + passwordFile, QStringLiteral("-A"),
                               QStringLiteral("scram-sha-256"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                               QStringLiteral("--locale=C"), QStringLiteral("--no-sync")});
    QFile::remove(passwordFile);
    return made;
}

bool CPostgresServer::start()
{
    if (isRunning())
        return true;
    if (!m_initialised && !initialise())
        return false;
    m_server = std::make_unique<CServerProcess>(m_uid, m_gid);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    m_server->setProcessEnvironment(environment);
    m_server->setWorkingDirectory(socketFolder());
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    m_server->setStandardOutputFile(QDir(socketFolder()).filePath(QStringLiteral("server.log")), QIODevice::Append);
    // Only the socket in the private folder: no TCP listener at all.
    m_server->start(QDir(m_binFolder).filePath(QStringLiteral("postgres")),
                    {QStringLiteral("-D"), dataFolder(), QStringLiteral("-k"), socketFolder(), QStringLiteral("-c"),
                     QStringLiteral("listen_addresses="), QStringLiteral("-c"),
                     QStringLiteral("TimeZone=") + timeZoneName(), QStringLiteral("-c"), QStringLiteral("fsync=off"),
                     QStringLiteral("-c"), QStringLiteral("synchronous_commit=off"), QStringLiteral("-c"),
                     QStringLiteral("full_page_writes=off"), QStringLiteral("-c"), QStringLiteral("max_connections=40"),
                     QStringLiteral("-c"), QStringLiteral("shared_buffers=8MB")});
    if (!m_server->waitForStarted(kReadyTimeoutMs)) {
        m_error = QStringLiteral("postgres did not start: ") + m_server->errorString();
        return false;
    }
    if (!waitUntilReady(kReadyTimeoutMs))
        return false;
    if (!m_initialised && !createDatabase())
        return false;
    m_initialised = true;
    return true;
}

QSqlDatabase CPostgresServer::addSession(const QString &name, const QString &database) const
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(socketFolder());
    db.setDatabaseName(database);
    db.setUserName(userName());
    db.setPassword(m_password);
    return db;
}

// Until a session opens: the server answers on its socket only once it can
// take sessions.
bool CPostgresServer::waitUntilReady(int timeoutMs)
{
    const QString name = m_connectionName + QStringLiteral("-probe");
    bool ready = false;
    {
        QSqlDatabase probe = addSession(name, QStringLiteral("postgres"));
        QDeadlineTimer deadline(timeoutMs);
        while (!ready && isRunning() && !deadline.hasExpired()) {
            ready = probe.open();
            if (!ready)
                QTest::qWait(50);
        }
        if (!ready)
            m_error = QStringLiteral("the server did not take sessions: ") + probe.lastError().text()
                      + QStringLiteral("\n") + logText();
        probe.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ready;
}

bool CPostgresServer::createDatabase()
{
    const QString name = m_connectionName + QStringLiteral("-admin");
    bool created = false;
    {
        QSqlDatabase admin = addSession(name, QStringLiteral("postgres"));
        QSqlQuery query(admin);
        created = admin.open() && query.exec(QStringLiteral("CREATE DATABASE %1").arg(databaseName()));
        if (!created)
            m_error = query.lastError().text() + admin.lastError().text();
        admin.close();
    }
    QSqlDatabase::removeDatabase(name);
    return created;
}

bool CPostgresServer::stop()
{
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::database(m_connectionName, false).close();
    if (!isRunning())
        return true;
    ::kill(pid_t(m_server->processId()), SIGINT);
    if (!m_server->waitForFinished(kStopTimeoutMs)) {
        m_server->kill();
        m_server->waitForFinished(kStopTimeoutMs);
        m_error = QStringLiteral("the server did not stop in time");
        return false;
    }
    return true;
}

QSqlDatabase CPostgresServer::connection()
{
    QSqlDatabase db = QSqlDatabase::contains(m_connectionName) ? QSqlDatabase::database(m_connectionName, false)
                                                               : addSession(m_connectionName, databaseName());
    if (!db.isOpen() && !db.open())
        m_error = db.lastError().text();
    return db;
}

bool CPostgresServer::exec(const QString &sql)
{
    QSqlQuery query(connection());
    if (query.exec(sql))
        return true;
    m_error = query.lastError().text();
    return false;
}

QVector<QVariantList> CPostgresServer::rows(const QString &sql, const QVariantList &values)
{
    QVector<QVariantList> result;
    QSqlQuery query(connection());
    if (!query.prepare(sql)) {
        m_error = query.lastError().text();
        return result;
    }
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        m_error = query.lastError().text();
        return result;
    }
    return fetchedRows(query);
}

QVariant CPostgresServer::value(const QString &sql, const QVariantList &values)
{
    const QVector<QVariantList> result = rows(sql, values);
    return result.isEmpty() || result.first().isEmpty() ? QVariant() : result.first().first();
}

} // namespace OXTTest
