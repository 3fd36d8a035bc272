/*
 * Runs a requester against a small HTTP peer on loopback and checks what it signals for good
 * answers, HTTP errors, credentials and a time limit. Peer and requester share the test's thread,
 * so get() has to keep events running until the answer or the limit comes. The tests rely on that:
 * they compare the signals right after get() returns, with no wait of their own. Where a test
 * calls onResult() itself or looks for released replies, it polls instead, bounded by kHangMs. The
 * peer notes the request lines and credentials it receives, which shows what really went over the
 * wire.
 */
#include "eventwait.h"
#include "hangbound.h"
#include "loopback.h"

#include "transport/requester.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

using namespace OXTCore;
using namespace OXTTest;

namespace {

// A small HTTP/1.1 responder on loopback. Paths: /ok answers 200, /missing
// 404, /silent never answers, /protected wants basic credentials user:secret.
class CHttpPeer : public QObject
{
public:
    CHttpPeer()
    {
        // Port 0 lets the system pick a free port, which url() then reads back, so peers never
        // compete for a fixed one.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One newConnection may stand for several waiting sockets, so the queue is emptied
            // here.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                // The socket would otherwise belong to the server. As a child of the peer it lives
                // until the peer goes, so its address stays a unique key in m_pending.
                socket->setParent(this);
                connect(socket, &QIODevice::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }

    QTcpServer server;
    QStringList requests;            // request line of each request
    // Grows in step with requests: the same index in both lists means the same request.
    QStringList authorizations;      // its Authorization header, possibly empty

private:
    // Collects a socket's bytes until the head of a request is whole, notes the request, then
    // answers by path. A request body is not read; GET has none.
    void serve(QTcpSocket *socket)
    {
        QByteArray &pending = m_pending[socket];
        pending += socket->readAll();
        // A read may end anywhere in the head. After "GET /ok HT" there is no blank line yet, end
        // is -1, and the bytes wait in m_pending for the next readyRead.
        const int end = pending.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Splitting at '\n' leaves a '\r' at the end of the lines, hence the trimmed() calls
        // below.
        const QList<QByteArray> lines = pending.left(end).split('\n');
        pending.clear();
        const QByteArray requestLine = lines.value(0).trimmed();
        QByteArray authorization;
        for (const QByteArray &line : lines) {
            // Header names are compared without regard to case, but the value is cut from the
            // untouched line, since Base64 is case-sensitive.
            if (line.toLower().startsWith("authorization:"))
                authorization = line.mid(line.indexOf(':') + 1).trimmed();
        }
        // Noted before the path is looked at, so that a request for /silent counts too.
        requests << QString::fromLatin1(requestLine);
        authorizations << QString::fromLatin1(authorization);
        const QByteArray path = requestLine.split(' ').value(1);
        if (path == "/silent")
            return;
        if (path == "/ok")
            answer(socket, "200 OK", "hello", {});
        else if (path == "/missing")
            answer(socket, "404 Not Found", "missing", {});
        else if (path == "/protected" && authorization == "Basic " + QByteArray("user:secret").toBase64())
            answer(socket, "200 OK", "inside", {});
        else if (path == "/protected")
            answer(socket, "401 Unauthorized", "denied", "WWW-Authenticate: Basic realm=\"unit\"\r\n");
        else
            answer(socket, "400 Bad Request", "", {});
    }
    // extraHeaders must be empty or end in "\r\n", because the blank line that closes the head
    // follows it directly. Content-Length comes from the body: "hello" gives 5.
    static void answer(QTcpSocket *socket, const QByteArray &status, const QByteArray &body,
                       const QByteArray &extraHeaders)
    {
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body);
        // Closes only after the bytes still waiting have been written.
        socket->disconnectFromHost();
    }

    QHash<QTcpSocket *, QByteArray> m_pending;
};

// Consumes the body itself, as the update check does.
class CKeepingRequester : public CRequester
{
public:
    QList<QByteArray> bodies;

protected:
    // Does not call the base method; subclassConsumesBody() checks that signalResponceGetted then
    // stays silent.
    void processResponce(const QByteArray &body) override { bodies << body; }
};

} // namespace

// Tests build their own peer and requester, so only the application proxy set in initTestCase()
// carries over from one to the next.
class tst_Requester : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void plainGet();
    void credentialsAnswerTheChallenge();
    void wrongCredentialsReportAnError();
    void httpErrorStillDeliversBody();
    void timeLimit();
    void timeoutSetters();
    void subclassConsumesBody();
    void onResultOfAReplyOfOnesOwn();
    void repliesAreReleased();
};

void tst_Requester::initTestCase()
{
    // A proxy configured on the machine must not come between the requester and the loopback peer.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void tst_Requester::plainGet()
{
    CHttpPeer peer;
    CRequester requester;
    QSignalSpy bodies(&requester, &CRequester::signalResponceGetted);
    QSignalSpy errors(&requester, &CRequester::requestError);
    requester.setRequestTimeout(5000);
    requester.get(peer.url("/ok"));
    QCOMPARE(errors.count(), 0);
    QCOMPARE(bodies.count(), 1);
    QCOMPARE(bodies.at(0).at(0).toByteArray(), QByteArray("hello"));
    QCOMPARE(peer.requests, (QStringList{"GET /ok HTTP/1.1"}));
}

void tst_Requester::credentialsAnswerTheChallenge()
{
    CHttpPeer peer;
    CRequester requester;
    requester.setUserAndPassword("user", "secret");
    requester.setRequestTimeout(5000);
    QSignalSpy bodies(&requester, &CRequester::signalResponceGetted);
    QSignalSpy errors(&requester, &CRequester::requestError);
    requester.get(peer.url("/protected"));
    QCOMPARE(errors.count(), 0);
    QCOMPARE(bodies.count(), 1);
    QCOMPARE(bodies.at(0).at(0).toByteArray(), QByteArray("inside"));
    // The first request goes without credentials; the network layer repeats
    // it with the answer to the challenge.
    QCOMPARE(peer.requests.size(), 2);
    QVERIFY(peer.authorizations.at(0).isEmpty());
    QCOMPARE(peer.authorizations.at(1), QString("Basic " + QByteArray("user:secret").toBase64()));
}

void tst_Requester::wrongCredentialsReportAnError()
{
    CHttpPeer peer;
    CRequester requester;
    requester.setUserAndPassword("user", "wrong");
    requester.setRequestTimeout(5000);
    QSignalSpy bodies(&requester, &CRequester::signalResponceGetted);
    QSignalSpy errors(&requester, &CRequester::requestError);
    requester.get(peer.url("/protected"));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toInt(), int(QNetworkReply::AuthenticationRequiredError));
    // The body of the final 401 is still delivered besides the error.
    QCOMPARE(bodies.count(), 1);
}

void tst_Requester::httpErrorStillDeliversBody()
{
    CHttpPeer peer;
    CRequester requester;
    QStringList order;
    // A QCOMPARE that fails in here leaves only the lambda, before the append, so the comparison
    // of order at the end fails as well.
    connect(&requester, &CRequester::requestError, [&](int code) {
        QCOMPARE(code, int(QNetworkReply::ContentNotFoundError));
        order << "error";
    });
    connect(&requester, &CRequester::signalResponceGetted, [&](const QByteArray &body) {
        QCOMPARE(body, QByteArray("missing"));
        order << "body";
    });
    requester.get(peer.url("/missing"));
    QCOMPARE(order, (QStringList{"error", "body"}));
}

void tst_Requester::timeLimit()
{
    CHttpPeer peer;
    CRequester requester;
    requester.setRequestTimeout(300);
    QStringList order;
    QScopedPointer<QObject> context(new QObject);
    connect(&requester, &CRequester::requestError, context.data(), [&](int code) {
        // Running out of time is reported as code 0, which is QNetworkReply::NoError, and not as a
        // network error; an empty body follows.
        QCOMPARE(code, 0);
        order << "error";
    });
    connect(&requester, &CRequester::signalResponceGetted, context.data(), [&](const QByteArray &body) {
        QVERIFY(body.isEmpty());
        order << "body";
    });
    QElapsedTimer clock;
    clock.start();
    requester.get(peer.url("/silent"));
    const qint64 elapsed = clock.elapsed();
    // The limit is 300 ms: 50 ms are allowed for a timer that fires early, and the wide upper
    // bound for a loaded machine.
    QVERIFY2(elapsed >= 250 && elapsed < 3000, qPrintable(QString::number(elapsed)));
    QCOMPARE(order, (QStringList{"error", "body"}));
    QCOMPARE(peer.requests.size(), 1);

    // The requester is still usable for the next request of its connection.
    context.reset();
    // Deleting the context has cut both lambdas off. Otherwise "hello" would fail their check for
    // an empty body.
    QSignalSpy errors(&requester, &CRequester::requestError);
    QSignalSpy bodies(&requester, &CRequester::signalResponceGetted);
    requester.get(peer.url("/ok"));
    QCOMPARE(bodies.count(), 1);
    QCOMPARE(bodies.at(0).at(0).toByteArray(), QByteArray("hello"));
    QCOMPARE(errors.count(), 0);
}

void tst_Requester::timeoutSetters()
{
    CRequester requester;
    QCOMPARE(requester.requestTimeout(), 0);
    requester.setRequestTimeout(3000);
    QCOMPARE(requester.requestTimeout(), 3000);
    // A negative limit is ignored and 3000 stays, whereas 0 below is accepted and equals the
    // initial value.
    requester.setRequestTimeout(-1);
    QCOMPARE(requester.requestTimeout(), 3000);
    requester.setRequestTimeout(0);
    QCOMPARE(requester.requestTimeout(), 0);
    requester.setRequestTimeout(700);
    requester.resetRequestTimeout();
    QCOMPARE(requester.requestTimeout(), 0);
}

void tst_Requester::subclassConsumesBody()
{
    CHttpPeer peer;
    CKeepingRequester requester;
    QSignalSpy bodies(&requester, &CRequester::signalResponceGetted);
    requester.get(peer.url("/ok"));
    QCOMPARE(requester.bodies, (QList<QByteArray>{"hello"}));
    QCOMPARE(bodies.count(), 0);
}

void tst_Requester::onResultOfAReplyOfOnesOwn()
{
    CHttpPeer peer;
    CRequester requester;
    QSignalSpy bodies(&requester, &CRequester::signalResponceGetted);
    QSignalSpy errors(&requester, &CRequester::requestError);
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(peer.url("/missing"))));
    // With the requester as context, the lambda is disconnected should the requester go first.
    connect(reply, &QNetworkReply::finished, &requester, [&] { requester.onResult(reply); });
    OXT_TRY_COMPARE_WITH_TIMEOUT(bodies.count(), 1, OXTTest::kHangMs);
    QCOMPARE(bodies.at(0).at(0).toByteArray(), QByteArray("missing"));
    // Needs no wait of its own: the error has to be out by the time the body is.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toInt(), int(QNetworkReply::ContentNotFoundError));
}

void tst_Requester::repliesAreReleased()
{
    CHttpPeer peer;
    CRequester requester;
    requester.setRequestTimeout(200);
    requester.get(peer.url("/ok"));
    // Ends by the 200 ms limit, so both a finished reply and one cut short must be released.
    requester.get(peer.url("/silent"));
    QNetworkAccessManager *network = requester.networkManager();
    QVERIFY(network && !network->parent());
    // Replies are children of their manager. They may be deleted only once events run again, so
    // their number is polled down to 0.
    OXT_TRY_COMPARE_WITH_TIMEOUT(network->findChildren<QNetworkReply *>().size(), 0, OXTTest::kHangMs);
}

QTEST_GUILESS_MAIN(tst_Requester)
#include "tst_requester.moc"
