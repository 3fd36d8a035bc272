#pragma once

// Another manager in a process of its own (tools/manager-peer), logged in to
// a test's service as its administrator: what it edits reaches the manager
// under test only as the service's notifications, as from another operator.
// command() sends one line and waits for its answer while the test's own
// event loop keeps running.
//
// The test's CMakeLists.txt passes the program's path, e.g.
//   target_compile_definitions(tst_x PRIVATE OXT_MANAGER_PEER="$<TARGET_FILE:oxt-manager-peer>")

#include "eventwait.h"
#include <QProcess>
#include <QStringList>
#include <QtTest>

#include "hangbound.h"
#include "serviceprocess.h"

class CManagerPeer
{
public:
    explicit CManagerPeer(const QString &program) : m_program(program) {}
    ~CManagerPeer()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        if (!m_process.waitForFinished(2000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    CManagerPeer(const CManagerPeer &) = delete;
    CManagerPeer &operator=(const CManagerPeer &) = delete;

    bool start(const CServiceProcess &service, int timeoutMs)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OXT_ADMIN_PASSWORD"), CServiceProcess::adminPassword());
        m_process.setProcessEnvironment(environment);
        m_process.start(m_program, {QStringLiteral("--port"), QString::number(service.clientsPort()),
                                    QStringLiteral("--login"), CServiceProcess::adminLogin()});
        return m_process.waitForStarted(OXTTest::hangBound(timeoutMs)) && nextLine(timeoutMs) == QLatin1String("ready");
    }

    // The fields joined by tabs; the answer line ("ok …" or "error …").
    QString command(const QStringList &fields, int timeoutMs)
    {
        m_process.write(fields.join(QLatin1Char('\t')).toUtf8() + '\n');
        return nextLine(timeoutMs);
    }
    // The GUID an "ok <GUID>" answer carries; null otherwise.
    QUuid added(const QStringList &fields, int timeoutMs)
    {
        const QString line = command(fields, timeoutMs);
        return line.startsWith(QLatin1String("ok ")) ? QUuid(line.mid(3)) : QUuid();
    }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QString nextLine(int timeoutMs)
    {
        // A program of its own, started on a loaded machine: the caller's
        // time only bounds a hang.
        if (!OXTTest::waitFor([this] { return m_process.canReadLine(); }, OXTTest::hangBound(timeoutMs)))
            return QStringLiteral("error no answer");
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    QString m_program;
    QProcess m_process;
};
