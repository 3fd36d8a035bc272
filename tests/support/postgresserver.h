#pragma once

// A private PostgreSQL server for one test run: initdb into a temporary
// folder, the server's Unix socket in that folder and no TCP listener, an
// account with a password of its own. The server refuses to run as root, so
// when the tests run as root it runs as an unprivileged account ("postgres"
// by default, OXT_POSTGRES_USER chooses another) that owns the folder. It is
// stopped when the fixture goes, and it ends with the test process if that
// dies first.

#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVector>

#include <memory>

namespace OXTTest {

class CPostgresServer
{
public:
    CPostgresServer();
    ~CPostgresServer();
    CPostgresServer(const CPostgresServer &) = delete;
    CPostgresServer &operator=(const CPostgresServer &) = delete;

    // Empty when the server programs are installed; otherwise why not, for QSKIP.
    static QString unavailableReason();

    // initdb (once) and start; false with error() telling why.
    bool start();
    // A fast shutdown: sessions are cut off, as when the server goes away.
    bool stop();
    bool isRunning() const;
    QString error() const { return m_error; }

    // Where a client connects: the socket folder as host name.
    QString socketFolder() const;
    QString databaseName() const { return QStringLiteral("oxt"); }
    QString userName() const { return QStringLiteral("oxt"); }
    QString password() const { return m_password; }
    QString logText() const;

    // The fixture's own connection (opened on first use, again after a restart).
    QSqlDatabase connection();
    // Runs the statements (several at once, without bound values).
    bool exec(const QString &sql);
    // The rows of a query with "?" values.
    QVector<QVariantList> rows(const QString &sql, const QVariantList &values = {});
    QVariant value(const QString &sql, const QVariantList &values = {});
    // A session of the user on the socket, not opened yet, registered under
    // the name (the caller removes it).
    QSqlDatabase addSession(const QString &name, const QString &database) const;

private:
    bool initialise();
    bool runTool(const QString &tool, const QStringList &arguments);
    bool waitUntilReady(int timeoutMs);
    bool createDatabase();
    QString dataFolder() const;

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_binFolder;
    QString m_password;
    QString m_connectionName;
    QString m_error;
    bool m_initialised = false;
    // The process runs as the server account when the tests run as root.
    class CServerProcess;
    std::unique_ptr<CServerProcess> m_server;
    long m_uid = -1;
    long m_gid = -1;
};

} // namespace OXTTest
