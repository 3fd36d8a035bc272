/*
 * Runs the authenticated request connection against a small HTTP server in the same thread and
 * checks which kinds of connection info lead to a login. The info given to the connection decides
 * what user its requester gets at start; send() then takes a URL as its data, and the page body
 * comes back through the response signal. The server records request heads, so a test can also
 * check what was sent.
 */
#include <QtTest>

#include <QTcpServer>
#include <QTcpSocket>

#include "kernels/authrequestconnection.h"
#include "model/connectioninfo.h"
#include "transport/requester.h"

using namespace OXTCore;

// A one-page HTTP server on loopback; with a login set it asks for Basic
// authentication first. It keeps the request heads it saw.
class CPageServer : public QTcpServer
{
public:
    explicit CPageServer(QByteArray body, QByteArray login = QByteArray())
        : m_body(std::move(body))
        , m_login(std::move(login))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied. The
            // socket is the context of the inner connection, which ends with it.
            while (QTcpSocket *socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
    }
    QList<QByteArray> heads;

private:
    void answer(QTcpSocket *socket)
    {
        const QByteArray head = socket->readAll();
        heads.append(head);
        const QByteArray expected = "Authorization: Basic " + m_login.toBase64();
        // The refusal leaves the socket open and announces an empty body, so the client can repeat
        // the request with its login on the same connection; readyRead then brings it back here.
        // Without a login set, the page is given at once.
        if (!m_login.isEmpty() && !head.contains(expected)) {
            socket->write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"unit\"\r\n"
                          "Content-Length: 0\r\n\r\n");
            return;
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
        // Closes only after the written bytes have gone out, so the body is not cut off.
        socket->disconnectFromHost();
    }

    QByteArray m_body;
    QByteArray m_login;
};

class tst_authrequestconnection : public QObject
{
    Q_OBJECT

private slots:
    void missingInfoFailsStart();
    void apiUnitLogsIn();
    void sshUnitGetsNoLogin();
    void stopKeepsRequester();

private:
    // The port is known only after listen(), which was asked for port 0 and lets the system pick a
    // free one.
    static QByteArray url(const CPageServer &server)
    {
        QUrl result;
        result.setScheme(QStringLiteral("http"));
        result.setHost(QStringLiteral("127.0.0.1"));
        result.setPort(server.serverPort());
        result.setPath(QStringLiteral("/Camera/GetAll"));
        return result.toString().toUtf8();
    }
};

void tst_authrequestconnection::missingInfoFailsStart()
{
    CAuthRequestConnection connection(new COXTTcpConnectionInfo);
    // The spy must be in place before start(), because the failure is expected during that call;
    // the count is read with no event loop in between.
    QSignalSpy failed(&connection, &CBaseConnection::signalFailedStart);
    connection.start();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("No information about connection"));
}

void tst_authrequestconnection::apiUnitLogsIn()
{
    CPageServer server("[1,2]", "operator:secret");
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    auto *info = new COXTAPIConnectionInfo;
    info->setUser(QStringLiteral("operator"));
    info->setPassword(QStringLiteral("secret"));
    CAuthRequestConnection connection(info);
    QSignalSpy answers(&connection, &CBaseConnection::signalResponceGetted);
    connection.start();
    QVERIFY(connection.isStarted());
    QCOMPARE(connection.requester()->user(), QStringLiteral("operator"));
    connection.send(url(server));
    // Checked straight after send(), so the call has to return with the answer already delivered,
    // including the round through the 401 reply. A server in the same thread can only reply if
    // events are processed during the wait.
    QCOMPARE(answers.count(), 1);
    QCOMPARE(answers.at(0).at(0).toByteArray(), QByteArray("[1,2]"));
}

void tst_authrequestconnection::sshUnitGetsNoLogin()
{
    CPageServer server("{}");
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // This info carries a user and password too, but they are not meant for HTTP: the requester's
    // user has to stay empty.
    auto *info = new COXTSSHConnectionInfo;
    info->setUser(QStringLiteral("root"));
    info->setPassword(QStringLiteral("pw"));
    CAuthRequestConnection connection(info);
    QSignalSpy answers(&connection, &CBaseConnection::signalResponceGetted);
    connection.start();
    QVERIFY(connection.requester()->user().isEmpty());
    connection.send(url(server));
    QCOMPARE(answers.count(), 1);
    QVERIFY(!server.heads.isEmpty());
    // The server never asks for a login here, so this shows that none is offered unasked in the
    // first request.
    QVERIFY(!server.heads.at(0).contains("Authorization"));
}

void tst_authrequestconnection::stopKeepsRequester()
{
    CAuthRequestConnection connection(new COXTAuthRequestConnectionInfo);
    connection.start();
    // Kept to compare after the restart: stop() must leave the requester in place, and the next
    // start() must reuse it instead of making another.
    CRequester *requester = connection.requester();
    QSignalSpy stopped(&connection, &CBaseConnection::signalStopped);
    connection.stop();
    QCOMPARE(stopped.count(), 1);
    connection.send("http://127.0.0.1:1/"); // stopped: nothing is requested
    connection.start();
    QCOMPARE(connection.requester(), requester);
}

QTEST_GUILESS_MAIN(tst_authrequestconnection)
#include "tst_authrequestconnection.moc"
